// Runs tools/director_check in a real X server (Xvfb) on a copy of the demo story with
// two background pictures written by the test: the story plays to its end along both
// menu branches through the engine's plain windows, with clicks as a user would make
// them. The pages played, the menu answers and the screenshots (first pages, a scene
// fade half-way, the menu) are checked. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/demo_story.h"
#include "shell/xvfb_util.h"
#include "tools/window_check_util.h"

namespace {

using namespace xvfb;

constexpr uint32_t kEntrance = 0x3060A0, kStreet = 0x507060, kSky = 0x8090C0, kEvent = 0x906050;

// A flat picture of one colour with a lighter band, written as PNG.
bool WritePicture(const fs::path& path, uint32_t colour) {
    ref_ptr<IQBg> bg(new QLibBg);
    if (bg->Create(800, 600, false, false) != QLIB_S_OK) return false;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            bg->GetPixels()[y * (bg->GetPitch() / 4) + x] = (y >= 40 && y < 60) ? 0xE0E0E0u : colour;
    return windowcheck::SavePng(bg.Get(), path.string());
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The copy of the demo story: the background and event tables name PNG files, which
// the test writes into "pic".
bool MakeGame(const fs::path& game) {
    const fs::path demo = fs::path(QLIB_TEST_DATA) / ".." / ".." / "demo" / "scenario";
    std::error_code ec;
    fs::create_directories(game / "pic", ec);
    fs::copy(demo, game / "scenario", fs::copy_options::recursive, ec);
    if (ec) return false;
    // The table names the pictures with their extension, as the image manager needs.
    const std::string table = ReadBytes(game / "scenario" / "_bg.csv");
    for (const char* name : {"bg_entrance.png,", "bg_rain_street.png,", "bg_evening_sky.png,"})
        if (table.find(name) == std::string::npos) return false;
    return WritePicture(game / "pic" / "bg_entrance.png", kEntrance) &&
           WritePicture(game / "pic" / "bg_rain_street.png", kStreet) &&
           WritePicture(game / "pic" / "bg_evening_sky.png", kSky) &&
           WritePicture(game / "pic" / "ev_umbrella.png", kEvent) &&
           WritePicture(game / "pic" / "ev_run.png", kEvent) &&
           WritePicture(game / "pic" / "ev_umbrella_b.png", kEvent) &&
           WritePicture(game / "pic" / "ev_clear_sky.png", kEvent);
}

TEST(XvfbDirector, DemoStoryPlaysToItsEndAlongBothMenuBranches) {
    const fs::path tool = XvfbTool("director_check");
    ASSERT_FALSE(tool.empty());
    const fs::path out = OutputFolder("qlib_xvfb_director_");
    const fs::path game = out / "game";
    ASSERT_TRUE(MakeGame(game));
    // The copy has the story's tables, backgrounds and event pictures but none of its
    // stand pictures: each stand the story names is reported missing.
    const std::string missing = reinterpret_cast<const char*>(u8"STXファイルがオープンできません");
    ::setenv("QLIB_CHECK_EXPECTED_BOX", missing.c_str(), 1);
    const int status = RunTool(tool, out, " '" + game.string() + "'");
    ::unsetenv("QLIB_CHECK_EXPECTED_BOX");
    ASSERT_TRUE(RanCleanly(status, out));

    const std::vector<std::string>& opening = DemoOpeningPages();
    const std::vector<std::string> share = {"栞は少し驚いて、それから笑った。",
                                            "一本の傘に、≪二人で≫入る。",
                                            "遠くで雷が鳴った。栞の肩が、小さく跳ねる。",
                                            "「……びっくりした。＜湊＠名＞くん、笑わないでよ」",
                                            "ふと、去年の春を思い出した。あの日も雨だった。",
                                            "雨上がりの空に、薄く虹がかかっていた。",
                                            "「また明日ね」"};
    const std::vector<std::string> run = {"雨の中へ走り出す。背中に声が届いた。",
                                          "「栞さん、また明日！」",
                                          "「おい＜湊＠名＞、傘も差さずにどこ行くんだよ！」",
                                          "「……ったく。風邪ひくなよ」",
                                          "ふと、去年の春を思い出した。あの日も雨だった。",
                                          "雨はまだ、やみそうになかった。"};
    const std::vector<std::string> ending = {"―― おわり ――", "result 0"};
    std::vector<std::string> first = opening, second = opening;
    first.push_back("menu 1");
    second.push_back("menu 2");
    first.insert(first.end(), share.begin(), share.end());
    second.insert(second.end(), run.begin(), run.end());
    first.insert(first.end(), ending.begin(), ending.end());
    second.insert(second.end(), ending.begin(), ending.end());
    EXPECT_EQ(ReadBytes(out / "pages1.txt"), Lines(first));
    EXPECT_EQ(ReadBytes(out / "pages2.txt"), Lines(second));

    // Every screenshot reached the window as drawn.
    for (const char* name : {"page1", "page2", "fade", "menu", "end1", "end2"}) {
        ASSERT_TRUE(LoadCapture(out, std::string(name) + "_", 800, 600)) << name;
    }
    ref_ptr<IQBg> page1 = LoadPng(out / "page1_backbuffer.png");
    ref_ptr<IQBg> fade = LoadPng(out / "fade_backbuffer.png");
    ref_ptr<IQBg> menu = LoadPng(out / "menu_backbuffer.png");
    ref_ptr<IQBg> end1 = LoadPng(out / "end1_backbuffer.png");
    ref_ptr<IQBg> end2 = LoadPng(out / "end2_backbuffer.png");
    // The first page shows its background above the text panel, and the panel with
    // text in it (light pixels on the dark panel).
    EXPECT_TRUE(Near(At(page1.Get(), 400, 200), kEntrance, 4)) << std::hex << At(page1.Get(), 400, 200);
    size_t light = 0;
    for (int32_t y = 410; y < 480; ++y)
        for (int32_t x = 40; x < 760; ++x) light += (At(page1.Get(), x, y) & 0xFF) > 0xC0;
    EXPECT_GT(light, 200u);
    // Half-way through the first scene fade the background is neither black nor whole.
    const uint32_t mid = At(fade.Get(), 400, 200);
    EXPECT_FALSE(Near(mid, 0, 8)) << std::hex << mid;
    EXPECT_FALSE(Near(mid, kEntrance, 8)) << std::hex << mid;
    // The menu's rows cover the background at the middle of the screen.
    EXPECT_FALSE(Near(At(menu.Get(), 170, 215), kEntrance, 4));
    EXPECT_TRUE(Near(At(menu.Get(), 60, 215), kEntrance, 4));
    // The first branch ends under the clearing sky, the second on the street.
    EXPECT_TRUE(Near(At(end1.Get(), 400, 200), kSky, 4)) << std::hex << At(end1.Get(), 400, 200);
    EXPECT_TRUE(Near(At(end2.Get(), 400, 200), kStreet, 4)) << std::hex << At(end2.Get(), 400, 200);

    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
