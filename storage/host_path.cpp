#include "storage/host_path.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "core/sjis.h"

namespace {

// One converter per thread, opened on first use.
class Cp932ToUtf8 {
public:
    Cp932ToUtf8() : m_cd(iconv_open("UTF-8", "CP932")) {}
    ~Cp932ToUtf8() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Cp932ToUtf8(const Cp932ToUtf8&) = delete;
    Cp932ToUtf8& operator=(const Cp932ToUtf8&) = delete;

    bool Convert(const std::string& in, std::string& out) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.assign(in.size() * 3 + 4, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
        out.resize(out.size() - dstLeft);
        return true;
    }

private:
    iconv_t m_cd;
};

}  // namespace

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
    thread_local Cp932ToUtf8 converter;
    std::string utf8;
    if (converter.Convert(path, utf8)) return utf8;
    return path;
}
