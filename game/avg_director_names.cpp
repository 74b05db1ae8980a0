// AvgDirector::RunNameEntry: the protagonist's names through the name-entry dialog.
#include "game/avg_director.h"

void AvgDirector::RunNameEntry() {}
