// Why a file the player writes (a save, the global save) could not be written, told in
// the player's words from what its folder says now. The saves, the global save and the
// trash that takes deleted saves share these texts. Paths are engine paths (CP932, '\'
// or '/').
#pragma once
#include <string>

namespace writeproblem {

// The word for the folder in the causes: the save data's folder unless named otherwise.
inline constexpr const char kSaveFolder[] = "セーブデータのフォルダ";

// True when a folder exists but the user may not list it or reach the files in it.
bool FolderRefusesReading(const std::string& enginePath);

// Why a write of the file failed, as its folder tells it now: the user may not use or
// write the folder, a read-only file system, too little room left on the disk, a file
// where a folder should be, something other than a file at the file's name, or no such
// folder (a folder that is not there is judged where it would be made: by the nearest
// folder above it); empty when the folder tells nothing. folder names the folder in the
// causes that speak of it.
std::string WhyNotWritten(const std::string& enginePath, const char* folder = kSaveFolder);

}  // namespace writeproblem
