// Opening a file for a stream without ever waiting on it: a named pipe, a device or a
// socket in place of a file would block the open (a pipe until a writer comes) or the
// reads. Paths are native (UTF-8 with '/').
#pragma once
#include <cstdio>
#include <string>

namespace platform {

// Opens a regular file with an fopen mode ("rb", "wb", "ab", "r+b", ...). Nothing that
// is not a regular file is opened, and the open never blocks: such a path fails with
// errno EINVAL (ENXIO for a pipe without a reader opened for writing). Symbolic links
// are followed unless links says kRefuse: a link at the path then fails with ELOOP, so
// that a file the program writes into its own folder never writes through a link into
// another one. A truncating open ("w" modes) of a file that has other names (hard
// links) never empties it: the name at path is replaced by a new file and the other
// names keep their content; when that cannot be done the open fails with EMLINK. On
// failure errno says why.
enum class Links { kFollow, kRefuse };
std::FILE* OpenRegularFile(const std::string& path, const char* mode, Links links = Links::kFollow);

// Sets a file just opened up for a few small reads at known places (a header, a length):
// no buffer of the C library and no read-ahead of the system, so that a read takes from
// the file only the bytes it asks for. Call before the first read or seek.
void UseSmallReads(std::FILE* file);

}  // namespace platform
