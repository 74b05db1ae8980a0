// The player on the real system services: the logical input fed by the keyboard table,
// the root job's focus and a mouse, the display's back buffer written as a screenshot
// and read back, the sound managers' volumes, the application's frame periods and the
// display's screen mode.
#include "stage/system_services.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/fixed_wall_clock.h"
#include "common/temp_folder.h"
#include "image/jpeg_loader.h"
#include "platform/keyboard.h"
#include "platform/message_box.h"
#include "scenario/sc_buttons.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "sound/se_mng.h"
#include "sound/sound_factories.h"
#include "sound/sound_startup.h"
#include "stage_fakes.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace {

// The comma expression runs both registrations during static initialization, before any test body
// starts. The constant itself only holds the 0 at its end.
const int kSoundRowsAdded = (QLibAddSoundFactoryRows(), RegisterCDBFactoryRows(), 0);

// One second before midnight, so a time read in another zone, or rounded up, would show in the
// date as well as in the time.
constexpr int64_t kShotTime = 1428883199;  // 2015-04-12 23:59:59 UTC

// A display over the fixture's root job: its target is the back buffer, and the mode
// is what was last requested.
class ModeDisplay : public FakeDisplay {
public:
    HRESULT SetMode(int32_t w, int32_t h, int32_t bits, uint8_t full) override {
        // Takes every mode without checking it and turns any non-zero full flag into true. The
        // count lets a test tell one request from several.
        mode = {w, h, bits, full != 0};
        ++requests;
        return QLIB_S_OK;
    }
    HRESULT GetMode(int32_t* w, int32_t* h, int32_t* bits, uint8_t* full) override {
        *w = mode.width;
        *h = mode.height;
        *bits = mode.bitsPerPixel;
        *full = mode.fullScreen;
        return QLIB_S_OK;
    }
    IQDrawTarget* GetDrawTarget() override { return target; }
    QLibScScreenMode mode{64, 48, 32, false};
    int requests = 0;
    // A plain pointer that holds no reference. SetUp points it at the root job's current target,
    // so what a test paints there is what a screenshot captures.
    IQDrawTarget* target = nullptr;
};

class TestApp : public QLibApp {
public:
    bool IsActive() override { return active; }
    bool active = true;
};

// The text of an ASCII tag of the first IFD of a JPEG's EXIF segment, or "".
std::string ExifText(const std::string& jpeg, uint16_t wanted) {
    // The length 6 is needed: built from the bare literal, the string would end at the first NUL
    // and match any "Exif". The TIFF header starts right after these six bytes, and the offsets
    // read below count from there.
    const size_t at = jpeg.find(std::string("Exif\0\0", 6));
    if (at == std::string::npos) return "";
    const std::string tiff = jpeg.substr(at + 6);
    // The bytes go through uint8_t first, because a plain char of 0x80 or more could be negative
    // and its sign bits would spoil the OR.
    auto u16 = [&](size_t o) { return uint16_t(uint8_t(tiff[o]) | uint8_t(tiff[o + 1]) << 8); };
    auto u32 = [&](size_t o) { return uint32_t(u16(o)) | uint32_t(u16(o + 2)) << 16; };
    // Only little-endian TIFF data ("II") is read; big-endian data gives "".
    if (tiff.size() < 8 || tiff.compare(0, 2, "II") != 0) return "";
    const uint32_t ifd = u32(4);
    const uint16_t count = u16(ifd);
    for (uint16_t i = 0; i < count; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag at 0, type at 2, value
        // count at 4, value or offset at 8. With the directory at 8, entry 1 starts at 8 + 2 + 12
        // = 22.
        const size_t entry = ifd + 2 + size_t(i) * 12;
        // Type 2 is ASCII; the same tag stored with another type is passed over.
        if (u16(entry) != wanted || u16(entry + 2) != 2) continue;
        const uint32_t n = u32(entry + 4);
        // A value of up to four bytes sits in the entry itself; a longer one is found through an
        // offset from the TIFF header.
        const size_t offset = n <= 4 ? entry + 8 : u32(entry + 8);
        // The count includes the closing NUL, which is dropped: a 19-character date is stored with
        // n = 20. A count of 0 gives "" instead of wrapping round.
        return tiff.substr(offset, n ? n - 1 : 0);
    }
    return "";
}

class SystemServicesTest : public StageFixture {
protected:
    qlibtest::TempFolder dir;
    ref_ptr<QLibInput> input;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<ModeDisplay> display;
    ref_ptr<TestApp> app;
    ref_ptr<IQCDBNode> system;
    ref_ptr<QLibScenario> player;
    qlibtest::FixedWallClock wallClock{kShotTime, "UTC"};

    void SetUp() override {
        StageFixture::SetUp();
        counter->Reset(10000);  // past the input's 200 ms mute of a fresh clock
        counter->Tick();
        InitRoot(64, 48);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        platform::Keyboard().ReleaseAll();
        // Reads every key code once and drops the result, so that a press remembered from an
        // earlier test is used up here and not in the first Step.
        for (int i = 0; i < 256; ++i) platform::Keyboard().GetAsyncKeyState(uint8_t(i));
        input.Reset(new QLibInput);
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        mouse.Reset(new FakeMouse);
        QLibIfSingleton<IQMouse>::Set(IID_IQMouse, mouse.Get());
        display.Reset(new ModeDisplay);
        display->root = root.Get();
        // Needs InitRoot to have run, since the target belongs to the root job.
        display->target = root->GetCurrentTarget();
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        app.Reset(new TestApp);
        AppInfo info;
        info.maker = "maker";
        info.product = "product";
        app->SetAppInfo(&info, nullptr);
        // Makes the temporary folder the user folder, which is where the tests look for the
        // screenshot and automatic save folders.
        ASSERT_TRUE(app->GetSpecialFolder()->SetMode(3, dir.Root().c_str()));
        RegisterCurrentApp(app.Get());
        QLibStartSound(nullptr);
        // Started after the input, mouse, display, application and sound are in place, and before
        // the player is opened. TearDown stops things in the opposite order.
        QLibStartScenarioServices();

        system = CreateCDBNode();
        std::filesystem::create_directories(dir.Path("scenario"));
        system->CreateString("folder/scenario")->Set(dir.Path("scenario").c_str());
        // Both name keys hold "Demo", the name expected in the screenshot's description.
        system->CreateString("app/productname_a")->Set("Demo");
        system->CreateString("app/productname")->Set("Demo");
        player = MakeRef<QLibScenario>();
        ASSERT_EQ(player->Open(system.Get(), false), QLIB_S_OK);
    }
    void TearDown() override {
        // The player closes while the services and the sound still run. The registrations are then
        // cleared because the objects behind them belong to this one test, and the next test
        // installs its own.
        player->Close();
        player.Release();
        QLibStopScenarioServices();
        QLibStopSound();
        RegisterCurrentApp(nullptr);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        QLibIfSingleton<IQMouse>::Set(IID_IQMouse, nullptr);
        QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        platform::Keyboard().ReleaseAll();
        StageFixture::TearDown();
    }
    // One frame as the application runs it: the input polls, then the job tree.
    void Step() {
        clock.Advance(16);
        counter->Tick();
        // The input polls before the job tree runs, so a key put down before Step is seen by the
        // jobs in that same frame.
        input->Update(true);
        root->ProcessFrame();
    }
    // Taps a key: down for one frame, then up for one frame. The states of the down
    // frame are returned for the buttons asked.
    std::map<uint32_t, uint32_t> Tap(uint8_t key, std::initializer_list<uint32_t> buttons) {
        platform::Keyboard().KeyDown(key);
        Step();
        std::map<uint32_t, uint32_t> states;
        // Read before the key goes up, as the second Step polls the input again. That second Step
        // also lets the input see the release, so a later tap of the same key counts as a new
        // press.
        for (uint32_t b : buttons) states[b] = input->GetState(b);
        platform::Keyboard().KeyUp(key);
        Step();
        return states;
    }
    IQCDBNode* Config() { return player->GetConfigCDB(); }
    std::vector<std::string> Shots() const {
        std::vector<std::string> names;
        const std::string folder = dir.Path("screenshot");
        // The folder need not exist before the first screenshot; that counts as no files. The
        // order of the names is unspecified, so compare the whole list only when one file is
        // expected.
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(SystemServicesTest, KeysReachTheLogicalButtonsAndCanBeRebound) {
    auto pressed = [](uint32_t s) { return (s & 1) != 0; };
    auto s = Tap(13, {ScButton::Advance});  // Enter
    EXPECT_TRUE(pressed(s[ScButton::Advance]));
    s = Tap(0x1B, {ScButton::Menu, ScButton::Cancel});  // Escape
    EXPECT_TRUE(pressed(s[ScButton::Menu]));
    EXPECT_TRUE(pressed(s[ScButton::Cancel]));
    s = Tap(0x70, {ScButton::QuickSave});  // F1
    EXPECT_TRUE(pressed(s[ScButton::QuickSave]));

    // F2 for the quick save: F1 stops at once.
    Config()->CreateLong("control/keyconf_qsave")->Set(0x71);
    // Changing the tree is not enough for the keys: this call carries the new binding over to the
    // input.
    player->ApplySystemConfig(false);
    EXPECT_TRUE(pressed(Tap(0x71, {ScButton::QuickSave})[ScButton::QuickSave]));
    EXPECT_FALSE(pressed(Tap(0x70, {ScButton::QuickSave})[ScButton::QuickSave]));
    // Back to the defaults.
    player->ResetConfig();
    player->ApplySystemConfig(false);
    EXPECT_TRUE(pressed(Tap(0x70, {ScButton::QuickSave})[ScButton::QuickSave]));
    EXPECT_FALSE(pressed(Tap(0x71, {ScButton::QuickSave})[ScButton::QuickSave]));
}

TEST_F(SystemServicesTest, ObserveJobReadsTheSkipKeysInTheFrame) {
    platform::Keyboard().KeyDown(13);
    Step();
    EXPECT_EQ(player->GetSkipMode(), 1);
    Step();  // held: no new press
    EXPECT_EQ(player->GetSkipMode(), 0);
    platform::Keyboard().KeyUp(13);
    platform::Keyboard().KeyDown(0x10);  // Shift
    Step();
    EXPECT_EQ(player->GetSkipMode(), 2);
    platform::Keyboard().KeyDown(0x11);  // Ctrl
    Step();
    // Shift is still down here, so 3 is what the two keys held together give.
    EXPECT_EQ(player->GetSkipMode(), 3);
    platform::Keyboard().KeyUp(0x10);
    platform::Keyboard().KeyUp(0x11);
    Step();
    EXPECT_EQ(player->GetSkipMode(), 0);
}

TEST_F(SystemServicesTest, PrintScreenWritesAJpegWithItsExifTime) {
    // A back buffer with a left and a right half.
    IQBg* back = display->target->GetBg();
    ASSERT_NE(back, nullptr);
    uint32_t* p = back->GetPixels();
    // The pitch is in bytes and a pixel takes four, so this is the row step in pixels.
    const int32_t pitch = back->GetPitch() / 4;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) p[y * pitch + x] = x < 32 ? 0xFFFF0000u : 0xFF0000FFu;

    Tap(44, {});  // Print Screen
    // The name is "cap", the date as yymmdd, "_", the time as hhmmss and a final number: 150412,
    // 235959, then 0 for the first shot of that second.
    ASSERT_EQ(Shots(), std::vector<std::string>{"cap150412_2359590.jpg"});
    const std::string path = dir.Path("screenshot/cap150412_2359590.jpg");
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 0x0132 is the EXIF date and time, 0x010E the image description.
    EXPECT_EQ(ExifText(bytes, 0x0132), "2015:04:12 23:59:59");
    EXPECT_EQ(ExifText(bytes, 0x010E), "'Demo' screenshot.");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("screenshot")),
                            std::filesystem::directory_iterator()),
              1);

    // The picture reads back with the two halves.
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    ASSERT_TRUE(file->Open(path.c_str(), "rb"));
    IQBg* decoded = nullptr;
    ASSERT_EQ(MakeRef<QLibJPEGLoader>()->Load(file.Get(), &decoded, false), QLIB_S_OK);
    ref_ptr<IQBg> picture;
    picture.Attach(decoded);
    ASSERT_EQ(picture->GetSizePtr()->cx, 64);
    ASSERT_EQ(picture->GetSizePtr()->cy, 48);
    // JPEG is lossy, so each colour channel may differ by up to 24. The loop covers shifts 0, 8
    // and 16 and leaves alpha out. Both sample points lie 24 pixels from the colour edge at x =
    // 32.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
        return true;
    };
    EXPECT_TRUE(near(Px(picture.Get(), 8, 24), 0xFF0000u));
    EXPECT_TRUE(near(Px(picture.Get(), 56, 24), 0x0000FFu));

    // A second shot in the same second takes the next name.
    Tap(44, {});
    // The wall clock is fixed and Step does not move it, so both shots carry the same time and
    // only the final number differs.
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("screenshot/cap150412_2359591.jpg")));
}

TEST_F(SystemServicesTest, WithoutTheUsersFolderPrintScreenWritesNothingInTheCurrentFolder) {
    // No user folder chosen: the screenshot path is a bare name, and the current folder
    // (the game's, when the player runs) must not receive it.
    qlibtest::TempFolder game;
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(game.Root());
    app->GetSpecialFolder()->SetCompanyAndProduct("maker", "product");
    // Must exist before the tap, so that the message raised during it is captured.
    platform::MessageBoxCapture boxes;
    Tap(44, {});  // Print Screen
    // The current folder belongs to the whole process, so it is put back before the first
    // expectation and before the temporary folder goes away.
    std::filesystem::current_path(was);
    EXPECT_TRUE(std::filesystem::is_empty(game.Root()));
    EXPECT_TRUE(Shots().empty());
    // The player is told.
    const auto told = boxes.Boxes();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "スクリーンショットを保存できません(cap150412_2359590.jpg)");
}

TEST_F(SystemServicesTest, VolumesReachTheSoundServices) {
    IQPcmDevice* device = QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID);
    IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID);
    IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID);
    ASSERT_TRUE(device && music && se);
    Step();  // the defaults
    EXPECT_EQ(device->GetMasterVolume(), 0);
    EXPECT_EQ(music->GetVolume(), -800);
    EXPECT_EQ(se->GetVolume(), -200);
    Config()->CreateLong("sound/master")->Set(-3);
    Config()->CreateLong("sound/se")->Set(-12);
    // The volumes need no ApplySystemConfig; running a frame is enough to carry the changed values
    // over.
    Step();
    // A setting of -3 gives -450, or 150 a step. The effects at -12 go to -5000, far below the
    // -1800 that 150 a step would give.
    EXPECT_EQ(device->GetMasterVolume(), -450);
    EXPECT_EQ(se->GetVolume(), -5000);
    Config()->CreateLong("sound/mute")->Set(1);
    Step();
    EXPECT_EQ(device->GetMasterVolume(), -10000);
    // Mute acts on the master volume only; the music manager keeps its own value.
    EXPECT_EQ(music->GetVolume(), -800);
}

TEST_F(SystemServicesTest, FramePeriodsScreenModeAndAutoSaveFolder) {
    Config()->CreateString("system/cpu_share")->Set("max");
    Config()->CreateString("view/screen")->Set("full32");
    player->ApplySystemConfig(false);
    EXPECT_EQ(app->GetActivePeriod(), 0u);
    EXPECT_EQ(app->GetInactivePeriod(), 0u);
    // Counted since SetUp, so this also shows that opening the player requested no mode.
    EXPECT_EQ(display->requests, 1);
    EXPECT_TRUE(display->mode.fullScreen);
    EXPECT_EQ(display->mode.bitsPerPixel, 32);
    // The snapshot reads the mode back.
    player->SnapshotConfig();
    EXPECT_STREQ(GetCDBString(Config(), "view/screen")->Get(), "full32");
    Config()->CreateString("system/cpu_share")->Set("-2");
    Config()->CreateString("view/screen")->Set("window");
    player->ApplySystemConfig(false);
    EXPECT_EQ(app->GetActivePeriod(), 50u);
    EXPECT_EQ(app->GetInactivePeriod(), 100u);
    EXPECT_FALSE(display->mode.fullScreen);
    // The automatic saves go to the user folder.
    EXPECT_EQ(player->GetAutoSaveFolder(), dir.Root() + "\\AUTOSAVE\\");
}

TEST_F(SystemServicesTest, CursorMovesOntoANewlyFocusedButton) {
    auto* button = Add(root.Get(), new RecordingUISprite("b", &log));
    button->SetPosition(100, 50, 0);
    button->SetSize(100, 40);
    FocusLinks links;
    button->SetFocusLinks(&links);
    Config()->CreateString("control/mouse_move")->Set("enable");
    Step();
    ASSERT_EQ(button->SetFocus(), QLIB_S_OK);
    Step();
    // The centre of the button: 100 + 100 / 2 = 150 across and 50 + 40 / 2 = 70 down.
    EXPECT_EQ(mouse->pos.x, 150);
    EXPECT_EQ(mouse->pos.y, 70);
    EXPECT_EQ(mouse->hideTimerResets, 1);
    Step();  // the same focus: no second move
    EXPECT_EQ(mouse->hideTimerResets, 1);
}

TEST(FocusCentre, PlainAndTransformedSprites) {
    SpriteDrawState plain;
    plain.x = 10.75f;
    plain.y = -3.5f;
    plain.width = 101;
    plain.height = 41;
    int32_t x = 0, y = 0;
    QLibScSystemServices::FocusCentre(plain, &x, &y);
    // Position and half size are cut to whole numbers before they are added: 10.75 gives 10 and
    // 101 / 2 gives 50, so 60. Adding first would give 61.25 and so 61.
    EXPECT_EQ(x, 10 + 50);
    // The cut goes towards zero: -3.5 gives -3, where rounding down would give -4 and a centre of
    // 16 instead of 17.
    EXPECT_EQ(y, -3 + 20);
    SpriteDrawState turned;
    turned.transform = 1;
    const float corners[4][2] = {{10, 10}, {111, 12}, {9, 50}, {110, 53}};
    for (int i = 0; i < 4; ++i) {
        turned.corners[i][0] = corners[i][0];
        turned.corners[i][1] = corners[i][1];
    }
    QLibScSystemServices::FocusCentre(turned, &x, &y);
    // With a transform the centre is the mean of the four corners: 10 + 111 + 9 + 110 = 240 across
    // and 10 + 12 + 50 + 53 = 125 down, with the fraction dropped.
    EXPECT_EQ(x, 60);  // 240 * 0.25
    EXPECT_EQ(y, 31);  // 125 * 0.25 = 31.25
}

}  // namespace
