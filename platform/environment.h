// The process's environment variables: those this program sets for itself alone, and the
// environment the programs it starts get.
//
// The environment is never changed once the program runs: other threads read it at any
// time (fontconfig on the font worker, the C library's time zone), and a read while a
// write moves it can crash. A variable of the program's own is set as the program starts,
// before any thread runs, from an initialiser of the file that needs it.
#pragma once
#include <vector>

namespace platform {

// Sets name=value for this process unless the user set the variable (the user's setting
// wins); a variable it sets is left out of ChildEnvironment. True when it set it.
// Only for static initialisers: it must run before any thread starts.
bool SetOwnEnvironmentVariable(const char* name, const char* value);

// The environment for a program this one starts (for posix_spawn and exec): this
// process's own, less the variables SetOwnEnvironmentVariable set. The pointers stay
// valid while the environment is unchanged, which it is once the program runs.
std::vector<char*> ChildEnvironment();

}  // namespace platform
