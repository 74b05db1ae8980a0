// The debugger output of the engine: text goes to standard error, converted from the
// engine's CP932 to UTF-8 (whatever standard error is: a terminal, a pipe or a file).
// Each call is written in one piece (thread-safe).
//
// Like a debugger's output window, it is for whoever asks for it: the program-wide debug
// channel writes only when the environment variable QLIB_DEBUG_OUTPUT is set to a value
// other than "" and "0" (DebugOutputRequested).
#pragma once
#include <cstddef>

namespace platform {

void DebugOutput(const char* text);
void DebugOutput(const char* text, size_t length);

// Whether the user asked for the debug output (QLIB_DEBUG_OUTPUT, read once).
bool DebugOutputRequested();

}  // namespace platform
