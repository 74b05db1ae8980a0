/*
 * Rewrites separators in place, then converts to UTF-8 when a byte of 0x80 or above was seen, so
 * plain ASCII paths skip the conversion; a null path counts as an empty one.
 */
#include "storage/host_path.h"

#include "core/sjis.h"
#include "platform/text_encoding.h"

std::string QLibHostPath(const char* enginePath) {
    std::string path = enginePath ? enginePath : "";
    bool ascii = true;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x80) ascii = false;
        if (sjis::IsLeadByte(static_cast<uint8_t>(c)) && i + 1 < path.size()) {
            ++i;  // the trail byte may equal '\' and is not a separator
            continue;
        }
        if (c == '\\') path[i] = '/';
    }
    if (ascii) return path;
    std::string utf8;
    if (platform::Cp932ToUtf8Exact(path, &utf8)) return utf8;
    return path;
}
