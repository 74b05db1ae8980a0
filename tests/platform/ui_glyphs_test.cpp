// The user-interface font atlas: one build on a worker holds every character the engine's
// texts can carry, so typing and new dialogs never rebuild it; a character from outside
// that set is built behind the frames that need it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/imgui/ui_context.h"
#include "platform/imgui/ui_glyphs.h"

namespace {

using platform::UiGlyphs;

// Texts reach the layer as UTF-8 (narrow literals here are the engine's CP932).
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

constexpr char32_t kHangul = U'한';  // outside CP932

TEST(UiGlyphs, TheCharacterSetIsAllOfCp932) {
    const std::vector<ImWchar> chars = platform::Cp932Characters();
    EXPECT_GT(chars.size(), 7000u);
    EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end()));
    // ASCII, half-width kana, kana, level-1 and level-2 kanji, NEC row 13, IBM extensions.
    for (uint32_t c : {U'A', U'ｱ', U'あ', U'設', U'鬱', U'①', U'髙', U'纊'})
        EXPECT_TRUE(std::binary_search(chars.begin(), chars.end(), ImWchar(c))) << std::hex << c;
    EXPECT_FALSE(std::binary_search(chars.begin(), chars.end(), ImWchar(kHangul)));
}

// Frames until the worker is done (a bounded number of them).
std::shared_ptr<ImFontAtlas> SettleBuilds(UiGlyphs& glyphs) {
    std::shared_ptr<ImFontAtlas> atlas = glyphs.ForFrame();
    for (int i = 0; i < 20000 && glyphs.Building(); ++i) {
        platform::SleepMilliSeconds(2);
        atlas = glyphs.ForFrame();
    }
    EXPECT_FALSE(glyphs.Building()) << "the build on the worker never finished";
    return atlas;
}

bool ShowsAll(const UiGlyphs& glyphs, const ImFontAtlas& atlas, std::u32string_view text) {
    for (char32_t c : text)
        if (!glyphs.Has(c) || !atlas.Fonts[0]->FindGlyphNoFallback(ImWchar(c))) return false;
    return true;
}

TEST(UiGlyphs, EveryFrameShowsItsTextsAndTypingNeverRebuilds) {
    const std::vector<char> font = platform::LoadJapaneseUiFont();
    ASSERT_FALSE(font.empty()) << "the IPA Gothic font is not installed (fonts-ipafont-gothic)";
    UiGlyphs glyphs([font] { return font; }, platform::kUiFontPixels);
    glyphs.Prepare();  // with the window
    EXPECT_TRUE(glyphs.Building());
    // The menu bar's texts at the first frame, then dialogs and a name typed one character
    // at a time: each frame shows its text, whether the whole atlas was done or not.
    const char8_t* texts[] = {u8"ファイル設定", u8"文字サイズ", u8"キャラ別音声調節", u8"鬱", u8"髙橋", u8"①②", u8"ｱｲ"};
    const std::u32string shown[] = {U"ファイル設定", U"文字サイズ", U"キャラ別音声調節", U"鬱", U"髙橋", U"①②", U"ｱｲ"};
    for (size_t i = 0; i < std::size(texts); ++i) {
        glyphs.Need(U8(texts[i]));
        const std::shared_ptr<ImFontAtlas> atlas = glyphs.ForFrame();
        ASSERT_TRUE(atlas && atlas->IsBuilt());
        EXPECT_TRUE(ShowsAll(glyphs, *atlas, shown[i])) << U8(texts[i]);
    }
    const std::shared_ptr<ImFontAtlas> whole = SettleBuilds(glyphs);
    EXPECT_EQ(glyphs.BuildsStarted(), 1);
    EXPECT_LE(glyphs.QuickBuilds(), 1);
    // Once the whole atlas is in use, nothing of CP932 builds again.
    const uint64_t generation = glyphs.Generation();
    glyphs.Need(U8(u8"鷹野澄香晴雨宿纊"));
    EXPECT_EQ(glyphs.ForFrame(), whole);
    EXPECT_EQ(glyphs.Generation(), generation);
    EXPECT_EQ(glyphs.BuildsStarted(), 1);
    EXPECT_TRUE(ShowsAll(glyphs, *whole, U"鷹野澄香晴雨宿纊"));
}

TEST(UiGlyphs, ACharacterFromOutsideIsBuiltBehindTheFrame) {
    const std::vector<char> font = platform::LoadJapaneseUiFont();
    ASSERT_FALSE(font.empty()) << "the IPA Gothic font is not installed (fonts-ipafont-gothic)";
    UiGlyphs glyphs([font] { return font; }, platform::kUiFontPixels);
    const std::shared_ptr<ImFontAtlas> whole = SettleBuilds(glyphs);
    ASSERT_TRUE(whole && whole->IsBuilt());
    glyphs.Need(U8(u8"é한"));  // Latin-1 is in the first build; Hangul is not in CP932
    EXPECT_EQ(glyphs.ForFrame(), whole) << "the frame does not wait for the new build";
    EXPECT_EQ(glyphs.BuildsStarted(), 2);
    const std::shared_ptr<ImFontAtlas> now = SettleBuilds(glyphs);
    EXPECT_NE(now, whole);
    EXPECT_TRUE(glyphs.Has(kHangul));
    EXPECT_TRUE(glyphs.Has(U'設'));
    glyphs.Need(U8(u8"한é設"));
    EXPECT_EQ(glyphs.ForFrame(), now);
    EXPECT_EQ(glyphs.BuildsStarted(), 2);
}

TEST(UiGlyphs, WithoutAFontTheLibrarysOwnFontDraws) {
    UiGlyphs glyphs([] { return std::vector<char>(); }, platform::kUiFontPixels);
    const std::shared_ptr<ImFontAtlas> atlas = glyphs.ForFrame();
    ASSERT_TRUE(atlas && atlas->IsBuilt());
    EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback(ImWchar('A')), nullptr);
}

// The threads of this process.
int ThreadCount() {
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return ec ? -1 : count;
}

// A process that ends by _exit (as the termination watch ends the player) once a font
// worker is done, before the main thread took what it made, leaves no thread of it
// unjoined: the thread sanitizer fails such an end as a thread leak (its exit status).
// The workers start in a child of their own, which waits until the worker's thread is
// gone (counting its looks) and ends at once.
TEST(UiGlyphs, AnEndByExitOnceTheWorkersAreDoneLeavesNoThreadBehind) {
    const struct {
        const char* what;
        void (*start)();
    } cases[] = {
        {"the menu font's atlas build",
         [] {
             static auto* glyphs = new UiGlyphs([] { return std::vector<char>(); }, platform::kUiFontPixels);
             glyphs->Prepare();
         }},
        {"the glyph warm-up", [] { platform::WarmUpGlyphs(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(120);
            // A thread made and joined first: the sanitizer's own thread, which comes with
            // the first one, is then counted before.
            std::thread([] {}).join();
            const int before = ThreadCount();
            if (before <= 0) ::_exit(10);
            c.start();
            for (int look = 0; look < 100000 && ThreadCount() > before; ++look) ::usleep(1000);
            ::_exit(ThreadCount() == before ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
        // 10: /proc/self/task could not be read; 11: the worker never ended; another status:
        // the sanitizer's report (above) of a thread left unjoined.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
