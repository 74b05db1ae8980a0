// The choice menu.
#include "stage/director.h"

QLIB_SC_SEQ_RESULT QLibScDirector::ShowMenu(IQCDBNode*) { return QLIB_SC_SEQ_CONTINUE; }
