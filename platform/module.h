// Loading shared libraries (modules) that offer further class factories.
// Paths are engine paths (CP932, '\' or '/'); they are converted to the file
// system's UTF-8 with '/' here. A path is taken as given: a bare file name means a
// file of the current folder, never a search through the system's library folders.
#pragma once
#include <string>
#include <vector>

namespace platform {

using ModuleHandle = void*;

// Loads the library (or adds a load of one already loaded: the same handle comes
// back then). Null when it cannot be loaded.
ModuleHandle LoadModule(const char* path);
// The address of an exported symbol, or null.
void* GetModuleSymbol(ModuleHandle module, const char* name);
// Gives back one load; the library is unloaded with its last load.
void FreeModule(ModuleHandle module);
// True when the library of that path is loaded in the process (adds no load).
bool IsModuleLoaded(const char* path);

// The files that match a wildcard pattern ('*', '?') in the pattern's folder, as
// engine paths (the pattern's folder followed by the file name), sorted by name.
std::vector<std::string> FindFiles(const char* pattern);

}  // namespace platform
