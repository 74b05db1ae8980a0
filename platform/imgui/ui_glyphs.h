// The font atlas that every window's user-interface layer draws its text with.
//
// The atlas holds every character the engine's text can carry (all of CP932: the menus,
// dialogs and message boxes get their texts from the engine) and is built once on a
// worker thread, started when the first window is made, so neither the first frame nor a
// keystroke waits for it. A frame that comes before it is done gets a small atlas of the
// texts it shows, and waits for the whole one only for a text the small one lacks. A character outside that set (an input method may offer
// one) joins through another build on the worker; until it is done the frame draws the
// font's fallback glyph for it.
//
// Internal to platform/imgui; all calls come from the main thread.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class UiGlyphs {
public:
    // font: gives the contents of a TrueType/OpenType file (called once, before the first build);
    // empty draws with the library's own font (ASCII only). pixels: the font's height.
    UiGlyphs(std::function<std::vector<char>()> font, float pixels);
    ~UiGlyphs();
    // Waits for a build still running; its result is taken as usual afterwards.
    void Wait();
    UiGlyphs(const UiGlyphs&) = delete;
    UiGlyphs& operator=(const UiGlyphs&) = delete;

    // Starts the background build, when none has run yet.
    void Prepare();
    // Marks the characters of a UTF-8 text as needed; builds nothing itself.
    void Need(const std::string& utf8);
    // Before a frame is built: returns the atlas to build it with (never null, always
    // built). Takes a finished build. Before the first one is done it makes a small atlas
    // of the base characters and the texts needed so far; a text that atlas cannot show
    // then waits for the running build.
    std::shared_ptr<ImFontAtlas> ForFrame();

    // For tests and benchmarks.
    uint64_t Generation() const { return m_generation; }   // counts atlases taken into use
    int BuildsStarted() const { return m_buildsStarted; }  // on the worker
    int QuickBuilds() const { return m_quickBuilds; }      // on the calling thread
    bool Building() const;
    bool Has(uint32_t codepoint) const;  // in the atlas now in use

private:
    struct Build;
    void LoadFont();
    void Start();
    void Take();
    void Use(std::shared_ptr<ImFontAtlas> atlas, std::vector<ImWchar> chars);

    std::function<std::vector<char>()> m_loadFont;
    std::shared_ptr<const std::vector<char>> m_font;  // loaded before the first build
    float m_pixels;
    std::vector<ImWchar> m_base;     // sorted: what a small first atlas holds besides the texts
    std::vector<ImWchar> m_chars;    // sorted: what the last build started holds
    std::vector<ImWchar> m_missing;  // needed, not in m_chars
    std::vector<ImWchar> m_wanted;   // needed, not in the atlas in use
    std::shared_ptr<ImFontAtlas> m_atlas;
    std::vector<ImWchar> m_atlasChars;  // sorted: what m_atlas holds
    std::unique_ptr<Build> m_build;
    uint64_t m_generation = 0;
    int m_buildsStarted = 0;
    int m_quickBuilds = 0;
};

// Every character CP932 can encode (single bytes, half-width kana, double-byte codes),
// sorted and without duplicates.
std::vector<ImWchar> Cp932Characters();

// The IPA Gothic font file's contents: where Debian's package puts it, else what
// fontconfig finds for the name; empty when neither has it.
std::vector<char> LoadJapaneseUiFont();

}  // namespace platform
