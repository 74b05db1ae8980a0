#include "platform/text_encoding.h"

#include <errno.h>
#include <iconv.h>

#include <utility>

namespace platform {
namespace {

// Converts with iconv; an unconvertible or incomplete input byte is replaced by '?'
// and skipped, so the rest of the text still comes through.
size_t Utf8Length(const char* p, size_t left) {
    size_t n = 1;
    while (n < left && n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// A lead byte with a byte in the trail range after it is one character, even unmapped.
size_t Cp932Length(const char* p, size_t left) {
    unsigned char b = static_cast<unsigned char>(p[0]);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead && left >= 2 && static_cast<unsigned char>(p[1]) >= 0x40) return 2;
    return 1;
}

// True when every byte is ASCII, which both encodings write the same.
bool IsAscii(std::string_view in) {
    for (char c : in)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string Convert(const char* to, const char* from, std::string_view in) {
    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    std::string out;
    if (in.empty()) return out;
    // Most paths and names are ASCII: they need no converter (opening one costs more than
    // reading a save's header, and threads opening them wait on each other).
    if (IsAscii(in)) return std::string(in);
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: pass ASCII through and mark everything else.
        for (char c : in) out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
        return out;
    }
    out.reserve(in.size() * 3 / 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, size_t(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: drop one source character and mark it.
            out += '?';
            size_t skip = fromUtf8 ? Utf8Length(src, srcLeft) : Cp932Length(src, srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, size_t(dst - buf));
    iconv_close(cd);
    return out;
}

// One strict converter per thread, opened on first use: file names are converted often.
class ExactCp932ToUtf8 {
public:
    ExactCp932ToUtf8() : m_cd(iconv_open("UTF-8", "CP932")) {}
    ~ExactCp932ToUtf8() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    ExactCp932ToUtf8(const ExactCp932ToUtf8&) = delete;
    ExactCp932ToUtf8& operator=(const ExactCp932ToUtf8&) = delete;

    bool Convert(std::string_view in, std::string* out) {
        if (IsAscii(in)) {
            *out = std::string(in);
            return true;
        }
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string result(in.size() * 3 + 4, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = result.data();
        size_t dstLeft = result.size();
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
        result.resize(result.size() - dstLeft);
        *out = std::move(result);
        return true;
    }

private:
    iconv_t m_cd;
};

}  // namespace

bool Cp932ToUtf8Exact(std::string_view cp932, std::string* out) {
    thread_local ExactCp932ToUtf8 converter;
    return out && converter.Convert(cp932, out);
}

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932); }
std::string Utf8ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }

}  // namespace platform
