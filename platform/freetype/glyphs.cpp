#include "platform/glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// One FreeType library for the process; every FreeType and fontconfig call of this
// file runs under its lock.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

constexpr const char* kFallbackFamily = "IPAGothic";

// The standard faces the games name (CP932, as this file's literals are compiled) and
// the installed families for them.
struct FaceAlias {
    const char* name;
    const char* family;
};
constexpr FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS Gothic", "IPAGothic"},        {"MS PGothic", "IPAPGothic"},
    {"MS Mincho", "IPAMincho"},     {"MS PMincho", "IPAPMincho"},      {"ＭＳ ＵＩ Gothic", "IPAPGothic"},
};

// Names compared without ASCII case and without blanks.
std::string Folded(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
    bool mono = false;
};

// Matches a family through fontconfig (Japanese hint). When requireName is set, the
// match counts only when one of the font's family names is the one asked for.
bool MatchFamily(const std::string& family, bool requireName, FontFile* out) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        bool named = !requireName;
        FcChar8* name = nullptr;
        std::string first;
        const std::string wanted = Folded(family);
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            std::string n = reinterpret_cast<const char*>(name);
            if (i == 0) first = n;
            if (Folded(n) == wanted) named = true;
        }
        if (named) {
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            int spacing = FC_PROPORTIONAL;
            FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
            *out = {reinterpret_cast<const char*>(file), index, first, spacing == FC_MONO || spacing == FC_DUAL};
            ok = true;
        }
    }
    FcPatternDestroy(match);
    return ok;
}

// The font file for an engine face name; the gothic face for a name nothing matches.
bool FindFont(std::string_view cp932Name, FontFile* out) {
    std::string utf8 = Cp932ToUtf8(cp932Name);
    std::string family;
    for (const FaceAlias& a : kAliases)
        if (Folded(a.name) == Folded(cp932Name)) family = a.family;
    if (family.empty() && !utf8.empty() && MatchFamily(utf8, true, out)) return true;
    if (family.empty() && !utf8.empty()) {
        static std::set<std::string> reported;
        if (reported.insert(utf8).second) {
            // The debug output takes engine (CP932) text.
            std::string note =
                "font \"" + std::string(cp932Name) + "\" is not installed; using " + kFallbackFamily + "\n";
            DebugOutput(note.c_str());
        }
    }
    if (family.empty()) family = kFallbackFamily;
    if (MatchFamily(family, true, out)) return true;
    return MatchFamily(family, false, out);  // whatever Japanese font fontconfig offers
}

int32_t Scale(long units, long numerator, long denominator) {
    if (denominator <= 0) return 0;
    return static_cast<int32_t>(std::lround(double(units) * double(numerator) / double(denominator)));
}

class FreeTypeFace final : public GlyphFace {
public:
    ~FreeTypeFace() override {
        std::lock_guard<std::mutex> lock(Lock());
        if (m_face) FT_Done_Face(m_face);
    }

    bool Open(const FontFile& file, int32_t cellHeight) {
        FT_Library lib = Library();
        if (!lib || FT_New_Face(lib, file.path.c_str(), file.index, &m_face) != 0) {
            m_face = nullptr;
            return false;
        }
        if (!FT_IS_SCALABLE(m_face)) return false;
        m_family = file.family;
        long upem = m_face->units_per_EM > 0 ? m_face->units_per_EM : 1000;
        long asc = m_face->ascender, desc = -m_face->descender, avg = 0;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                asc = os2->usWinAscent;
                desc = os2->usWinDescent;
            }
            avg = os2->xAvgCharWidth;
        }
        if (asc + desc <= 0) {
            asc = upem * 88 / 100;
            desc = upem - asc;
        }
        // The cell height covers ascent and descent; the em follows from it.
        int32_t ppem = std::max<int32_t>(1, Scale(cellHeight, upem, asc + desc));
        if (FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(ppem)) != 0) return false;
        m_metrics.ascent = Scale(asc, ppem, upem);
        m_metrics.descent = Scale(desc, ppem, upem);
        m_metrics.height = m_metrics.ascent + m_metrics.descent;
        m_metrics.internalLeading = std::max(0, m_metrics.height - ppem);
        m_metrics.maxCharWidth = Scale(m_face->max_advance_width, ppem, upem);
        m_metrics.aveCharWidth = avg > 0 ? Scale(avg, ppem, upem) : m_metrics.maxCharWidth / 2;
        m_metrics.fixedPitch = file.mono || FT_IS_FIXED_WIDTH(m_face);
        m_metrics.coversJapanese = FT_Get_Char_Index(m_face, 0x3042) != 0 && FT_Get_Char_Index(m_face, 0x65E5) != 0;
        return true;
    }

    const GlyphTextMetrics& Metrics() const override { return m_metrics; }
    const std::string& FamilyName() const override { return m_family; }

    bool Render(uint32_t codePoint, GlyphBitmap* out) override {
        std::lock_guard<std::mutex> lock(Lock());
        FT_UInt index = FT_Get_Char_Index(m_face, codePoint);
        if (index == 0 && codePoint != 0) return false;
        if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO) != 0)
            return false;
        FT_GlyphSlot slot = m_face->glyph;
        out->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
        out->bits.clear();
        out->blackBoxX = out->blackBoxY = out->pitch = 0;
        out->originX = out->originY = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
        }
        const FT_Bitmap& bm = slot->bitmap;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP || bm.width == 0 || bm.rows == 0) return true;  // no ink
        if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
        out->blackBoxX = static_cast<int32_t>(bm.width);
        out->blackBoxY = static_cast<int32_t>(bm.rows);
        out->originX = slot->bitmap_left;
        out->originY = slot->bitmap_top;
        out->pitch = ((out->blackBoxX + 31) >> 3) & ~3;
        out->bits.assign(size_t(out->pitch) * size_t(out->blackBoxY), 0);
        const size_t rowBytes = (bm.width + 7) >> 3;
        for (unsigned y = 0; y < bm.rows; ++y) {
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            std::memcpy(&out->bits[size_t(y) * size_t(out->pitch)], src, rowBytes);
        }
        return true;
    }

private:
    FT_Face m_face = nullptr;
    GlyphTextMetrics m_metrics;
    std::string m_family;
};

// Whether the worker WarmUpGlyphs started still runs, and the process that started it:
// a forked child holds a copy of the flag, not the thread.
std::atomic<bool> g_warmingUp{false};
std::atomic<pid_t> g_warmUpOwner{0};

// Returns once the worker is done, in the process that started it.
void WaitForWorker() {
    if (g_warmUpOwner.load() == ::getpid()) g_warmingUp.wait(true);
}

// The worker is detached: once it has said it is done it touches nothing of the
// program's, so that an end by _exit (the termination watch's, a forked child's) leaves
// no thread unjoined behind, whenever it comes. Exit waits for it, since it works in the
// font library and configuration that exit takes down. Made after the library's lock,
// so that it goes first at exit and the worker can still take that lock.
struct WarmUpWorker {
    ~WarmUpWorker() { WaitForWorker(); }
};

WarmUpWorker& Worker() {
    Lock();
    static WarmUpWorker worker;
    return worker;
}

}  // namespace

void WarmUpGlyphs() {
    Worker();
    static std::once_flag started;
    std::call_once(started, [] {
        g_warmingUp.store(true);
        g_warmUpOwner.store(::getpid());
        const auto warmUp = [] {
            {
                std::lock_guard<std::mutex> lock(Lock());
                Library();
                FontFile file;
                MatchFamily(kFallbackFamily, false, &file);  // reads fontconfig's caches
            }
            g_warmingUp.store(false);
            g_warmingUp.notify_all();
        };
        try {
            std::thread(warmUp).detach();
        } catch (const std::system_error&) {
            warmUp();  // no thread to be had: the first face would have done the same
        }
    });
}

void EndGlyphWarmUp() { WaitForWorker(); }

void WaitForGlyphWarmUp() { WaitForWorker(); }

std::unique_ptr<GlyphFace> GlyphFace::Open(std::string_view cp932FaceName, int32_t cellHeight) {
    if (cellHeight <= 0 || cellHeight > 4096) return nullptr;
    // A face waits for the warm-up anyway (it holds the library's lock).
    WaitForWorker();
    auto face = std::make_unique<FreeTypeFace>();
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(Lock());
        FontFile file;
        ok = FindFont(cp932FaceName, &file) && face->Open(file, cellHeight);
    }
    if (!ok) return nullptr;  // the face closes itself under the lock
    return face;
}

std::vector<GlyphFamily> ListJapaneseFamilies(int32_t cellHeight) {
    WaitForWorker();  // as a face does
    std::vector<std::string> families;
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FcInit()) return {};
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* name = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name)
                    families.emplace_back(reinterpret_cast<const char*>(name));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    std::vector<GlyphFamily> out;
    for (const std::string& family : families) {
        std::string cp932 = Utf8ToCp932(family);
        if (cp932.empty() || cp932[0] == '@') continue;
        auto face = GlyphFace::Open(cp932, cellHeight);
        if (!face) continue;
        out.push_back({cp932, face->Metrics().fixedPitch, face->Metrics()});
    }
    return out;
}

uint32_t Cp932CodeToUnicode(uint16_t code) {
    if (code < 0x80) return code;
    char in[2];
    size_t inLen = 0;
    if (code < 0x100) {
        in[inLen++] = static_cast<char>(code);
    } else {
        in[inLen++] = static_cast<char>(code >> 8);
        in[inLen++] = static_cast<char>(code & 0xFF);
    }
    thread_local iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = in;
    size_t srcLeft = inLen;
    unsigned char buf[8];
    char* dst = reinterpret_cast<char*>(buf);
    size_t dstLeft = sizeof buf;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0 || sizeof buf - dstLeft != 4) return 0;
    return uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
}

}  // namespace platform
