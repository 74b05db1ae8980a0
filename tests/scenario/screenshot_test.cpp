// Screenshot names, qualities, option texts and the shutter sound, with a fixed clock
// and a system that writes the option text as the file.
#include <algorithm>
#include <filesystem>

#include "common/fixed_wall_clock.h"
#include "core/command_string.h"
#include "fake_sc_system.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

constexpr int64_t kShotTime = 1428883199;  // 2015-04-12 23:59:59 UTC

// The clock stands still unless a test moves it, so file names and the time field can be compared
// as exact text. The shots go to a temporary folder.
class ScreenshotTest : public ScenarioTest {
protected:
    ref_ptr<FakeScSystem> fake = MakeRef<FakeScSystem>();
    TempFolder shots;
    qlibtest::FixedWallClock clock{kShotTime, "UTC"};

    void SetUp() override {
        fake->Install();
        fake->shotFolder = shots.Root();
        // These texts end up in the exif tag: productname_a as description and software,
        // manufacture as maker, manufactureURL as artist, productname inside the user comment.
        // Their values differ, so a mix-up of fields would show.
        system->CreateString("app/productname_a")->Set("Demo");
        system->CreateString("app/manufacture")->Set("Maker");
        system->CreateString("app/copyright")->Set("(c) Maker");
        system->CreateString("app/manufactureURL")->Set("https://maker.example/");
        system->CreateString("app/productname")->Set("デモ");
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // The order of a directory_iterator is unspecified, so the names are sorted before a test
        // compares them.
        for (const auto& e : std::filesystem::directory_iterator(shots.Root())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    IQCDBNode* Config() { return player->GetConfigCDB(); }
};

// The name is built from date, time and a counter: 150412, 235959 and 0 give
// cap150412_2359590.jpg.
TEST_F(ScreenshotTest, NameOptionsAndSound) {
    EXPECT_EQ(player->TakeScreenshot(), QLIB_S_OK);
    ASSERT_EQ(fake->shots.size(), 1u);
    EXPECT_EQ(fake->shots[0].path, shots.Root() + "/cap150412_2359590.jpg");
    EXPECT_EQ(fake->shots[0].options,
              "<jpeg quality=50 baseline=enable method=float>"
              "<exif description=\"'Demo' screenshot.\" maker=\"Maker\" software=\"Demo\" copyright=\"(c) Maker\""
              " artist=\"https://maker.example/\" usercomment=\"この画像は「デモ」のスクリーンキャプチャーです。\""
              " time=1428883199>");
    EXPECT_EQ(fake->sounds, std::vector<std::string>{"se/sys_shot"});
    // The option text is one the writer reads whole.
    auto tags = ParseCommandString(fake->shots[0].options);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].Get("usercomment"), "この画像は「デモ」のスクリーンキャプチャーです。");
}

// Twelve shots take the counter past one digit, to 10 and 11. The expected names are sorted as
// text like those of Files, which puts 10 and 11 before 2.
TEST_F(ScreenshotTest, ShotsOfOneSecondNeverReplaceEachOther) {
    for (int i = 0; i < 12; ++i) EXPECT_EQ(player->TakeScreenshot(), QLIB_S_OK);
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) expected.push_back("cap150412_235959" + std::to_string(i) + ".jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(fake->sounds.size(), 12u);
    // The next second starts at 0 again.
    clock.Advance(1);
    player->TakeScreenshot();
    EXPECT_EQ(fake->shots.back().path, shots.Root() + "/cap150413_0000000.jpg");
}

TEST_F(ScreenshotTest, YearsOfTheFirstDecadeKeepTheirZero) {
    clock.Set(1104635045);  // 2005-01-02 03:04:05 UTC
    player->TakeScreenshot();
    EXPECT_EQ(fake->shots.back().path, shots.Root() + "/cap050102_0304050.jpg");
    EXPECT_EQ(QLibScenario::ScreenshotName(kShotTime, 7), "cap150412_2359597.jpg");
}

TEST_F(ScreenshotTest, EnableSettingAndQualities) {
    // Only 1 enables the shot. With 0 or 2 the call still returns success but writes nothing and
    // plays no sound.
    for (int32_t enable : {0, 2}) {
        Config()->CreateLong("system/printscreen_enable")->Set(enable);
        EXPECT_EQ(player->TakeScreenshot(), QLIB_S_OK);
    }
    EXPECT_TRUE(fake->shots.empty());
    EXPECT_TRUE(fake->sounds.empty());
    Config()->CreateLong("system/printscreen_enable")->Set(1);
    struct Case {
        const char* setting;
        int32_t quality;
    } cases[] = {{"economy", 20}, {"standard", 50}, {"fine", 80}, {"s.fine", 100}, {"Fine", 100}, {"", 100}};
    // The names are compared exactly: "fine" gives 80, but "Fine" matches none of them and gets
    // 100.
    for (const Case& c : cases) {
        Config()->CreateString("system/jpeg_quality")->Set(c.setting);
        player->TakeScreenshot();
        auto tags = ParseCommandString(fake->shots.back().options);
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags[0].Get("quality"), std::to_string(c.quality)) << c.setting;
    }
}

// The option text is checked by parsing it back. An unescaped quote in the maker would end that
// field early and spoil the ones after it, so software is checked too.
TEST_F(ScreenshotTest, QuotesInTheApplicationTextsStayInTheirField) {
    system->CreateString("app/manufacture")->Set("The \"Best\" Maker\\");
    player->TakeScreenshot();
    auto tags = ParseCommandString(fake->shots.back().options);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].Get("maker"), "The \"Best\" Maker\\");
    EXPECT_EQ(tags[1].Get("software"), "Demo");
    // A double-byte character whose second byte is a backslash is left whole.
    system->CreateString("app/productname")->Set("\x83\x5C");  // "ソ"
    player->TakeScreenshot();
    tags = ParseCommandString(fake->shots.back().options);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].Get("usercomment"), "この画像は「\x83\x5C」のスクリーンキャプチャーです。");
}

TEST_F(ScreenshotTest, FailedWriteIsReportedAndSilent) {
    fake->failShots = true;
    EXPECT_NE(player->TakeScreenshot(), QLIB_S_OK);
    // The fake records the attempt even though it fails. The sound belongs to a successful write,
    // so none is played.
    EXPECT_EQ(fake->shots.size(), 1u);
    EXPECT_TRUE(fake->sounds.empty());
    // Without system services there is nothing to take.
    QLibIfSingleton<IQScSystem>::Set(IQScSystem::IID, nullptr);
    EXPECT_NE(player->TakeScreenshot(), QLIB_S_OK);
}

}  // namespace
