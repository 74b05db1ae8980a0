// AvgDirector::SetupFonts: the game's font settings from the description files.
#include "game/avg_director.h"

void AvgDirector::SetupFonts() {}
