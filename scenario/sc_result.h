// The result of sequence commands, request handlers and the director's page play.
#pragma once
#include <cstdint>

enum QLIB_SC_SEQ_RESULT : int32_t {
    QLIB_SC_SEQ_ERROR = 0,     // failed, or no handler; callers go on as with CONTINUE
    QLIB_SC_SEQ_CONTINUE = 1,  // go on
    QLIB_SC_SEQ_EXIT = 2,      // leave the scenario run ("exit/code" of the system tree holds the code)
};
