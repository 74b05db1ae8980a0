#include "platform/imgui/ui_glyphs.h"

#include <fontconfig/fontconfig.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/text_encoding.h"

namespace platform {
namespace {

// What every menu and dialog needs even without the engine's character set: ASCII and
// Latin-1, punctuation, arrows and shapes, the kana, full-width forms.
constexpr ImWchar kBaseRanges[] = {0x0020, 0x00FF, 0x2010, 0x203F, 0x2190, 0x21FF, 0x25A0,
                                   0x25FF, 0x3000, 0x30FF, 0xFF00, 0xFFEF, 0};

std::vector<ImWchar> Merge(const std::vector<ImWchar>& a, const std::vector<ImWchar>& b) {
    std::vector<ImWchar> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

bool Contains(const std::vector<ImWchar>& sorted, ImWchar c) {
    return std::binary_search(sorted.begin(), sorted.end(), c);
}

// The ranges list the atlas takes: pairs of first and last character, then 0.
std::vector<ImWchar> Ranges(const std::vector<ImWchar>& chars) {
    std::vector<ImWchar> ranges;
    for (ImWchar c : chars) {
        if (!ranges.empty() && ranges.back() + 1 == c)
            ranges.back() = c;
        else
            ranges.insert(ranges.end(), {c, c});
    }
    ranges.push_back(0);
    return ranges;
}

struct Result {
    std::shared_ptr<ImFontAtlas> atlas;
    std::vector<ImWchar> chars;
};

Result BuildAtlas(std::shared_ptr<const std::vector<char>> font, std::vector<ImWchar> chars, float pixels) {
    // The atlas keeps pointers to its ranges and to the font's bytes: they live with it.
    struct Holder {
        std::shared_ptr<const std::vector<char>> font;
        std::vector<ImWchar> ranges;
        ImFontAtlas atlas;
    };
    auto holder = std::make_shared<Holder>();
    holder->font = font;
    holder->ranges = Ranges(chars);
    const std::vector<ImWchar>& ranges = holder->ranges;
    std::shared_ptr<ImFontAtlas> atlas(holder, &holder->atlas);
    atlas->TexDesiredWidth = 2048;
    if (!font->empty()) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = 1;
        config.PixelSnapH = true;
        atlas->AddFontFromMemoryTTF(const_cast<char*>(font->data()), int(font->size()), pixels, &config, ranges.data());
    } else {
        ImFontConfig config;
        config.SizePixels = pixels;
        // The library's own font is stored compressed, and its decompressor keeps its
        // state in globals: a build on the worker and a quick one on the main thread must
        // not decompress at once.
        static std::mutex decompressing;
        std::lock_guard<std::mutex> lock(decompressing);
        atlas->AddFontDefault(&config);
    }
    atlas->Build();
    return {std::move(atlas), std::move(chars)};
}

}  // namespace

struct UiGlyphs::Build {
    std::future<Result> result;
    std::vector<ImWchar> chars;
};

std::vector<ImWchar> Cp932Characters() {
    std::vector<ImWchar> out;
    auto add = [&out](const std::string& cp932) {
        std::string utf8;
        if (!Cp932ToUtf8Exact(cp932, &utf8)) return;
        unsigned int c = 0;
        if (ImTextCharFromUtf8(&c, utf8.data(), utf8.data() + utf8.size()) > 0 && c >= 0x20 && c <= 0xFFFF)
            out.push_back(ImWchar(c));
    };
    for (int b = 0x20; b <= 0x7E; ++b) add(std::string(1, char(b)));
    for (int b = 0xA1; b <= 0xDF; ++b) add(std::string(1, char(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) add(std::string{char(lead), char(trail)});
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<char> LoadJapaneseUiFont() {
    std::string path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!std::ifstream(path)) {
        path.clear();
        if (FcInit()) {
            FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                    path = reinterpret_cast<const char*>(file);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
    }
    std::vector<char> font;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    if (size > 0 && size < (std::streamoff(64) << 20)) {
        font.resize(size_t(size));
        in.seekg(0);
        if (!in.read(font.data(), size)) font.clear();
    }
    return font;
}

UiGlyphs::UiGlyphs(std::function<std::vector<char>()> font, float pixels)
    : m_loadFont(std::move(font)), m_pixels(pixels) {
    for (const ImWchar* r = kBaseRanges; *r; r += 2)
        for (ImWchar c = r[0]; c <= r[1]; ++c) m_base.push_back(c);
    m_chars = Merge(m_base, Cp932Characters());
}

UiGlyphs::~UiGlyphs() { Wait(); }

void UiGlyphs::Wait() {
    if (m_build) m_build->result.wait();
}

bool UiGlyphs::Building() const { return m_build != nullptr; }

bool UiGlyphs::Has(uint32_t codepoint) const {
    return codepoint <= 0xFFFF && Contains(m_atlasChars, ImWchar(codepoint));
}

void UiGlyphs::LoadFont() {
    if (!m_font) m_font = std::make_shared<const std::vector<char>>(m_loadFont ? m_loadFont() : std::vector<char>());
}

void UiGlyphs::Prepare() {
    if (!m_atlas && !m_build) Start();
}

void UiGlyphs::Start() {
    LoadFont();
    m_chars = Merge(m_chars, m_missing);
    m_missing.clear();
    m_build = std::make_unique<Build>();
    m_build->chars = m_chars;
    // The worker is detached: it hands its atlas over through the future and touches
    // nothing afterwards. A process that ends by _exit (the termination watch's end, a
    // forked child's) while the build is over but not taken leaves no thread unjoined.
    auto done = std::make_shared<std::promise<Result>>();
    m_build->result = done->get_future();
    const auto build = [done, font = m_font, chars = m_build->chars, pixels = m_pixels] {
        try {
            done->set_value(BuildAtlas(font, chars, pixels));
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    };
    try {
        std::thread(build).detach();
    } catch (const std::system_error&) {
        build();  // no thread to be had: built here, before the frame goes on
    }
    ++m_buildsStarted;
}

void UiGlyphs::Use(std::shared_ptr<ImFontAtlas> atlas, std::vector<ImWchar> chars) {
    m_atlas = std::move(atlas);
    m_atlasChars = std::move(chars);
    ++m_generation;
    std::erase_if(m_wanted, [this](ImWchar c) { return Contains(m_atlasChars, c); });
}

void UiGlyphs::Take() {
    Result r = m_build->result.get();
    m_build.reset();
    Use(std::move(r.atlas), std::move(r.chars));
}

void UiGlyphs::Need(const std::string& utf8) {
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) break;
        p += n;
        if (c < 0x20 || c > 0xFFFF) continue;
        const ImWchar w = ImWchar(c);
        if (!Contains(m_atlasChars, w) && !Contains(m_wanted, w))
            m_wanted.insert(std::upper_bound(m_wanted.begin(), m_wanted.end(), w), w);
        if (!Contains(m_chars, w) && !Contains(m_missing, w))
            m_missing.insert(std::upper_bound(m_missing.begin(), m_missing.end(), w), w);
    }
}

std::shared_ptr<ImFontAtlas> UiGlyphs::ForFrame() {
    if (!m_atlas && !m_build) Start();
    if (m_build && m_build->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) Take();
    if (!m_atlas) {
        // The first frame with something to show, before the whole atlas is done: a small
        // one of the base characters and the texts known so far, built here.
        std::vector<ImWchar> chars = Merge(m_base, m_wanted);
        Result r = BuildAtlas(m_font, chars, m_pixels);
        ++m_quickBuilds;
        Use(std::move(r.atlas), std::move(r.chars));
    }
    // A text the atlas in use cannot show, which the running build will: that build was
    // started with the window, so this waits only in the first moments of the program.
    if (m_build && !m_wanted.empty() &&
        std::any_of(m_wanted.begin(), m_wanted.end(), [this](ImWchar c) { return Contains(m_build->chars, c); }))
        Take();
    // Characters from elsewhere (an input method): built behind this frame; until then
    // the font's fallback glyph stands in.
    if (!m_missing.empty() && !m_build) Start();
    return m_atlas;
}

}  // namespace platform
