// The temporary files this program's writers leave behind when they are killed in
// the middle of a write: "<target>.<pid>.<n>.tmp" beside the target (see
// file_replace.h and the safe file stream). Paths are native (UTF-8 with '/').
#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Whether a file name has the form of such a temporary file; *pid receives its process.
bool IsWriterTemporaryName(const std::string& name, unsigned long* pid);

// Removes, in folder (not below it), the temporary files of writers whose process is
// gone. Files of a live process (this one or another that may still be writing) stay;
// so does anything that is not a plain file. Returns how many were removed.
size_t RemoveStaleWriterFiles(const std::string& folder);

}  // namespace platform
