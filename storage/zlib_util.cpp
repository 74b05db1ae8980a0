#include "storage/zlib_util.h"

#include <zlib.h>

#include <cstring>

#include "core/diagnostics.h"

namespace {

enum class Direction { kInflate, kDeflate };

// One loop for both directions. Output goes straight into the destination; once it
// is full (or when only measuring) a small window on the stack takes what follows,
// which either shows that the output does not fit or is only counted.
uint32_t RunZlib(Direction dir, const void* source, uint32_t sourceLength, void* destination, uint32_t capacity) {
    if (!source && sourceLength > 0) return 0;
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    const int init = dir == Direction::kInflate ? inflateInit(&strm) : deflateInit(&strm, Z_DEFAULT_COMPRESSION);
    if (init != Z_OK) return 0;
    auto end = [&]() { dir == Direction::kInflate ? inflateEnd(&strm) : deflateEnd(&strm); };
    strm.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    strm.avail_in = sourceLength;

    const bool limited = destination != nullptr || capacity != 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    uint8_t window[8192];  // small: callers may run on small (micro-thread) stacks
    for (;;) {
        const uint64_t room = destination ? capacity - total : 0;
        const bool direct = room > 0;
        strm.next_out = direct ? out + total : window;
        strm.avail_out = direct ? static_cast<uInt>(room) : sizeof(window);
        const uInt offered = strm.avail_out;
        const int ret = dir == Direction::kInflate ? inflate(&strm, Z_FINISH) : deflate(&strm, Z_FINISH);
        if (ret != Z_STREAM_END && ret != Z_OK && ret != Z_BUF_ERROR) {
            end();
            return 0;
        }
        const uint32_t produced = offered - strm.avail_out;
        if (limited && total + produced > capacity) {
            end();
            QLibErrorChannel().Printf("データ出力先メモリが不足しています。");
            return 0;
        }
        total += produced;
        if (total > UINT32_MAX) {
            end();
            return 0;
        }
        if (ret == Z_STREAM_END) {
            end();
            return static_cast<uint32_t>(total);
        }
        // With all input given and Z_FINISH, output room left over means the
        // library cannot go on (input that ends early): stop instead of asking again.
        if (strm.avail_out != 0) {
            end();
            return 0;
        }
    }
}

}  // namespace

uint32_t InflateToBuffer(const void* source, uint32_t sourceLength, void* destination, uint32_t capacity) {
    return RunZlib(Direction::kInflate, source, sourceLength, destination, capacity);
}

uint32_t DeflateToBuffer(const void* source, uint32_t sourceLength, void* destination, uint32_t capacity) {
    return RunZlib(Direction::kDeflate, source, sourceLength, destination, capacity);
}
