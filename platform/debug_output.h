// The debugger output of the engine: text goes to standard error. CP932 text is
// converted to UTF-8 when standard error is a terminal; redirected output gets the
// bytes as they are. Each call is written in one piece (thread-safe).
#pragma once
#include <cstddef>

namespace platform {

void DebugOutput(const char* text);
void DebugOutput(const char* text, size_t length);

}  // namespace platform
