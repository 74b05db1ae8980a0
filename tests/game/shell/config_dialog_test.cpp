// The configuration sheet on a fake dialog: what each page's controls show of the
// configuration tree, what they store, and what OK, Apply and Cancel keep.
#include "game/shell/config_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "common/deep_folder.h"
#include "common/system_log_capture.h"
#include "common/temp_folder.h"
#include "common/write_fault.h"
#include "game/shell/config_fakes.h"
#include "game/shell/config_pages.h"
#include "game/shell/config_savedest.h"
#include "platform/file_replace.h"
#include "platform/message_box.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "shell/app_settings.h"
#include "shell/special_folder.h"
#include "storage/host_path.h"

namespace {

namespace fs = std::filesystem;
using configtest::FakeDialog;

class ConfigSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A save destination chosen on the sheet (the documents folder) is made in a home
        // of the test's own, never in the home of the user who runs the tests.
        const char* home = getenv("HOME");
        keptHome = home ? std::optional<std::string>(home) : std::nullopt;
        fs::create_directories(temp.Path("user"));
        setenv("HOME", temp.Path("user").c_str(), 1);
        player = MakeRef<configtest::ConfigPlayer>();
        folders.SetCompanyAndProduct("Maker", "Product");
        root = temp.Path("root");
        fs::create_directories(root);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        settings.SetPath(temp.Path("config.cfg"));
        settings.WriteProfileKey("config/savedest", root.c_str());
        game = temp.Path("game") + "/";
        fs::create_directories(game);
    }

    void TearDown() override {
        if (keptHome)
            setenv("HOME", keptHome->c_str(), 1);
        else
            unsetenv("HOME");
    }

    ConfigDialogEnv Env() {
        ConfigDialogEnv env;
        env.player = player.Get();
        env.specialFolder = &folders;
        env.settings = &settings;
        env.gameFolder = game;
        env.probe = &probe;
        env.layout = KeyboardLayout::Us;
        env.createDialog = [this](const platform::DialogDesc& desc) {
            auto d = std::make_unique<FakeDialog>(desc);
            sheet = d.get();
            return std::unique_ptr<platform::Dialog>(std::move(d));
        };
        env.showError = [this](const std::string& text) { errors.push_back(text); };
        env.openFolder = [this](const std::string& folder) {
            opened.push_back(folder);
            return OpenFolderRefusal(openResult, folder);
        };
        env.failedOpenings = [this] {
            std::vector<std::string> reasons;
            reasons.swap(failedLater);
            return reasons;
        };
        env.pickFolder = [this](const std::string&) { return picked; };
        env.ticks = [this] { return ticks; };
        env.playSe = [this](const char* se) { sounds.push_back(se); };
        env.playVoice = [this](const char* voice, const char* speaker) {
            sounds.push_back(std::string(voice) + " " + speaker);
        };
        env.fontFaces = [] { return std::vector<std::string>{"Noto Sans", "DejaVu Sans", "IPAGothic"}; };
        env.diskUsage = [] { return int64_t(2048); };
        env.refreshTextWindow = [this](bool fonts) { refreshes.push_back(fonts ? "fonts" : "alpha"); };
        env.isFullScreen = [this] { return fullScreen; };
        env.setFullScreen = [this](bool full) {
            modeSwitches.push_back(full ? "full" : "window");
            fullScreen = full;
        };
        return env;
    }

    // Opens the sheet at a page and shows page (initialising it).
    void Open(const char* start = nullptr) {
        dialog = std::make_unique<AVGConfigDlg>(Env());
        ASSERT_TRUE(dialog->Open(start));
        ASSERT_NE(sheet, nullptr);
    }
    // Opens the sheet at the system page; *heard counts what the program hears of a new
    // save folder.
    void OpenHearing(int* heard) {
        ConfigDialogEnv env = Env();
        env.saveDestinationChanged = [heard] { ++*heard; };
        dialog = std::make_unique<AVGConfigDlg>(std::move(env));
        ASSERT_TRUE(dialog->Open("system"));
    }
    // Picks a folder with 参照... and applies it with 適用.
    void PickAndApply(const std::string& folder) {
        picked = folder;
        sheet->Click(1406);
        dialog->Step();
        sheet->Click(kConfigApply);
    }
    void Show(int32_t page) {
        sheet->ShowPage(page);
        dialog->Step();
    }
    void Step() { dialog->Step(); }
    IQCDBNode* Config() { return player->config.Get(); }
    std::string Str(const char* key) {
        IQCDBDataString* s = Config()->CreateString(key);
        return s->Get() ? s->Get() : "";
    }
    int32_t Long(const char* key) { return Config()->CreateLong(key)->Get(); }
    void SetStr(const char* key, const char* v) { Config()->CreateString(key)->Set(v); }
    void SetLong(const char* key, int32_t v) { Config()->CreateLong(key)->Set(v); }

    qlibtest::TempFolder temp;
    std::optional<std::string> keptHome;
    ref_ptr<configtest::ConfigPlayer> player;
    QLibSpecialFolder folders;
    ConfigInfo settings;
    configtest::ScriptedProbe probe;
    std::string root, game, picked;
    uint32_t ticks = 0;
    bool fullScreen = false;
    FakeDialog* sheet = nullptr;
    std::unique_ptr<AVGConfigDlg> dialog;
    std::vector<std::string> errors, opened, sounds, refreshes, modeSwitches, failedLater;
    platform::OpenFolderResult openResult = platform::OpenFolderResult::Started;
};

TEST(KeyNameListTest, TheLayoutDecidesThePunctuationKeysAndF11IsNeverOffered) {
    struct Case {
        KeyboardLayout layout;
        size_t count;
        std::vector<int32_t> present, absent;
    };
    const Case cases[] = {
        {KeyboardLayout::Us, 100, {192, 187, 222}, {223}},
        {KeyboardLayout::Japanese, 101, {192, 186, 223}, {}},
        {KeyboardLayout::Other, 89, {}, {192, 187, 186}},
    };
    for (const Case& c : cases) {
        const std::vector<KeyName> keys = BuildKeyNameList(c.layout);
        EXPECT_EQ(keys.size(), c.count);
        EXPECT_EQ(keys[0].code, 0);
        EXPECT_STREQ(keys[0].name, "");
        auto find = [&](int32_t code) -> const KeyName* {
            for (const KeyName& k : keys)
                if (k.code == code) return &k;
            return nullptr;
        };
        EXPECT_EQ(find(122), nullptr);
        ASSERT_NE(find(123), nullptr);
        EXPECT_STREQ(find(123)->name, "F12");
        for (int32_t code : c.present) EXPECT_NE(find(code), nullptr) << code;
        for (int32_t code : c.absent) EXPECT_EQ(find(code), nullptr) << code;
    }
    // On a Japanese keyboard 192 is "@" and 186 ":"; on a US one 192 is the grave accent.
    for (const KeyName& k : BuildKeyNameList(KeyboardLayout::Japanese)) {
        if (k.code == 192) {
            EXPECT_STREQ(k.name, "@");
        }
    }
    for (const KeyName& k : BuildKeyNameList(KeyboardLayout::Us)) {
        if (k.code == 192) {
            EXPECT_STREQ(k.name, "`");
        }
    }
}

TEST_F(ConfigSheetTest, TheStartPageIsShownAfterTheFirstPageWasInitialised) {
    struct Case {
        const char* name;
        int32_t page;
    };
    for (const Case& c : {Case{"sound", 4}, Case{nullptr, 0}, Case{"Sound", 0}, Case{"system", 3}, Case{"input", 2},
                          Case{"control", 1}, Case{"view", 0}}) {
        Open(c.name);
        EXPECT_EQ(sheet->page, c.page) << (c.name ? c.name : "null");
        EXPECT_TRUE(AVGConfigPropPage::GetPage(0)->IsInitialised());
        EXPECT_TRUE(AVGConfigPropPage::GetPage(c.page)->IsInitialised());
        for (int32_t other = 1; other < 5; ++other) {
            if (other != c.page) {
                EXPECT_FALSE(AVGConfigPropPage::GetPage(other)->IsInitialised());
            }
        }
        dialog->Close();
        for (int32_t key = 0; key < 5; ++key) EXPECT_EQ(AVGConfigPropPage::GetPage(key), nullptr);
    }
    EXPECT_EQ(player->log.front(), "snapshot");
}

TEST_F(ConfigSheetTest, StoredValuesSetTheControlsAndChangesAreStored) {
    SetStr("view/screen", "window");
    SetStr("view/screen_effect", "fast");  // no such choice
    SetStr("view/text_speed", "normal");
    SetLong("view/textwindow_alpha", 128);
    SetStr("view/textfont", "IPAGothic");
    SetLong("view/textsize_adj", 3);
    SetStr("control/message_skip", "readonly");
    SetLong("control/autoplay_speed", -2);
    SetLong("control/history_num", 200);
    SetLong("control/bypass_conf_save", 0);
    SetLong("control/bypass_conf_load", 1);
    SetStr("control/right_button", "autoplay");
    SetStr("sound/music_over_voice", "down");
    SetLong("sound/bgm", -4);
    SetLong("sound/name/紗希", -7);
    SetStr("system/jpeg_quality", "s.fine");
    Open();
    for (int32_t page = 1; page < 5; ++page) Show(page);

    EXPECT_EQ(sheet->Shown(1100), "ウィンドウモード");
    EXPECT_EQ(sheet->controls[1101].selection, -1);
    EXPECT_EQ(sheet->Shown(1102), "通常");
    EXPECT_EQ(sheet->controls[1103].pos, 128);
    EXPECT_EQ(sheet->controls[1103].maximum, 255);
    EXPECT_EQ(sheet->controls[1103].line, 16);
    // The faces in byte order; the stored one chosen.
    EXPECT_EQ(sheet->controls[1104].items, (std::vector<std::string>{"DejaVu Sans", "IPAGothic", "Noto Sans"}));
    EXPECT_EQ(sheet->Shown(1104), "IPAGothic");
    EXPECT_EQ(sheet->controls[1105].pos, 1);
    EXPECT_EQ(sheet->controls[1105].tics, std::vector<int32_t>{0});
    EXPECT_EQ(sheet->controls[1200].check, platform::kChecked);
    EXPECT_EQ(sheet->controls[1201].pos, -2);
    EXPECT_EQ(sheet->Shown(1204), "多い(200)");
    EXPECT_EQ(sheet->controls[1207].check, platform::kChecked);
    EXPECT_EQ(sheet->controls[1208].check, platform::kUnchecked);
    EXPECT_EQ(sheet->Shown(1302), "オートプレイ");
    EXPECT_EQ(sheet->Shown(1504), "下げる");
    EXPECT_EQ(sheet->controls[1501].pos, -4);
    EXPECT_EQ(sheet->controls[1501].minimum, -10);
    EXPECT_EQ(sheet->controls[1511].pos, -7);
    EXPECT_EQ(sheet->Shown(1410), "スーパーファイン");
    EXPECT_EQ(sheet->controls[1402].text, "セーブデータのディスク使用量：　　　　2.00 KB");

    sheet->Choose(1101, 0);
    sheet->Choose(1102, 0);
    sheet->Slide(1105, 2, false);
    sheet->Click(1200);
    sheet->Choose(1204, 0);
    sheet->Click(1207);
    sheet->Click(1208);
    sheet->Choose(1303, 5);
    sheet->Slide(1501, 0, true);
    sheet->Slide(1512, -3, true);
    sheet->Click(1009);
    sheet->Choose(1010, 2);
    sheet->Choose(1400, 5);
    Step();
    EXPECT_EQ(Str("view/screen_effect"), "high");
    EXPECT_EQ(Str("view/text_speed"), "high");
    EXPECT_EQ(Long("view/textsize_adj"), 4);
    EXPECT_EQ(Str("control/message_skip"), "all");
    EXPECT_EQ(Long("control/history_num"), 20);
    EXPECT_EQ(Long("control/bypass_conf_save"), 1);
    EXPECT_EQ(Long("control/bypass_conf_load"), 0);
    EXPECT_EQ(Str("control/middle_button"), "mute_switch");
    EXPECT_EQ(Long("sound/bgm"), 0);
    EXPECT_EQ(Long("sound/name/美空"), -3);
    EXPECT_EQ(Long("system/save_use_trashbox"), 1);
    EXPECT_EQ(Str("system/resume_on_boot"), "confirm");
    EXPECT_EQ(Str("system/cpu_share"), "max");
    EXPECT_EQ(refreshes, std::vector<std::string>{"fonts"});  // the size change rebuilds the fonts
}

TEST_F(ConfigSheetTest, OddStoredSizesTruncateTowardZero) {
    SetLong("view/textsize_adj", -3);
    Open();
    EXPECT_EQ(sheet->controls[1105].pos, -1);
    sheet->Slide(1103, 64, true);
    Step();
    EXPECT_EQ(Long("view/textwindow_alpha"), 64);
    EXPECT_EQ(refreshes, std::vector<std::string>{"alpha"});
}

TEST_F(ConfigSheetTest, ApplyThenCancelRestoresTheSnapshotWithoutSaving) {
    SetStr("view/text_speed", "normal");
    Open();
    sheet->Choose(1102, 0);
    sheet->Click(kConfigApply);
    Step();
    EXPECT_EQ(Str("view/text_speed"), "high");
    EXPECT_TRUE(dialog->Step());
    sheet->Click(platform::kDialogCancel);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    EXPECT_TRUE(dialog->IsCancelled());
    EXPECT_EQ(Str("view/text_speed"), "normal");
    EXPECT_EQ(player->log, (std::vector<std::string>{"snapshot", "requests off", "requests on", "clear request",
                                                     "apply cancelled"}));
}

TEST_F(ConfigSheetTest, OkKeepsTheChangesAndSavesTheGlobalData) {
    SetStr("view/text_speed", "normal");
    Open();
    sheet->Choose(1102, 0);
    sheet->Click(platform::kDialogOk);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    EXPECT_EQ(Str("view/text_speed"), "high");
    EXPECT_EQ(player->log.back(), "save global");
}

// A quit while the sheet is open ends its frames by an exception (DoModal) or destroys
// the sheet unclosed: either way the edits nobody confirmed are undone and not saved.
TEST_F(ConfigSheetTest, AQuitWhileTheSheetIsOpenCancelsItsEdits) {
    struct QuitException {};
    for (const bool throughDoModal : {true, false}) {
        SCOPED_TRACE(throughDoModal ? "DoModal" : "destroyed open");
        SetStr("view/text_speed", "normal");
        player->log.clear();
        ConfigDialogEnv env = Env();
        int frames = 0;
        env.runWhile = [&](const std::function<bool()>& step) {
            while (step()) {
                if (++frames == 1) sheet->Choose(1102, 0);  // the user edits...
                if (frames == 3) throw QuitException{};     // ...and the program quits
            }
            return true;
        };
        dialog = std::make_unique<AVGConfigDlg>(env);
        if (throughDoModal) {
            EXPECT_THROW(dialog->DoModal(nullptr), QuitException);
        } else {
            ASSERT_TRUE(dialog->Open(nullptr));
            sheet->Choose(1102, 0);
            dialog->Step();
            EXPECT_EQ(Str("view/text_speed"), "high");
        }
        dialog.reset();
        EXPECT_EQ(Str("view/text_speed"), "normal");
        EXPECT_EQ(player->log, (std::vector<std::string>{"snapshot", "requests off", "requests on", "clear request",
                                                         "apply cancelled"}));
    }
}

// Only the screen mode waits for 適用: every other change is stored and felt at once, so
// it leaves the button as it was, on every page. A change of the screen mode makes it
// available, and Apply takes it away until the next.
TEST_F(ConfigSheetTest, OnlyTheScreenModeMakesApplyAvailable) {
    SetStr("view/screen", "window");
    picked = root;
    const struct {
        int32_t page;
        std::function<void(FakeDialog*)> change;
        bool applies;
    } cases[] = {
        {0, [](FakeDialog* s) { s->Choose(1102, 0); }, false},         // a list
        {0, [](FakeDialog* s) { s->Choose(1104, 2); }, false},         // the font
        {0, [](FakeDialog* s) { s->Slide(1103, 64, true); }, false},   // a slider
        {1, [](FakeDialog* s) { s->Click(1200); }, false},             // a check box
        {2, [](FakeDialog* s) { s->Choose(1318, 3); }, false},         // a key
        {2, [](FakeDialog* s) { s->Click(1390); }, false},             // the key defaults
        {3, [](FakeDialog* s) { s->Click(1403); }, false},             // a save destination
        {3, [](FakeDialog* s) { s->Click(1406); }, false},             // a folder picked
        {4, [](FakeDialog* s) { s->Slide(1500, -3, false); }, false},  // a volume
        {0, [](FakeDialog* s) { s->Choose(1100, 1); }, true},          // the screen mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        Open();
        Show(c.page);
        EXPECT_FALSE(sheet->IsEnabled(kConfigApply));
        c.change(sheet);
        Step();
        Step();  // posted resets arrive one step later
        EXPECT_EQ(sheet->IsEnabled(kConfigApply), c.applies);
        EXPECT_EQ(dialog->IsChanged(), c.applies);
        if (c.applies) {
            sheet->Click(kConfigApply);
            Step();
            EXPECT_FALSE(sheet->IsEnabled(kConfigApply));
        }
        sheet->Click(platform::kDialogCancel);
        Step();
        dialog->Close();
    }
}

// The font list offers the face in use even when the installed faces lack its name.
TEST_F(ConfigSheetTest, TheFontFieldShowsTheFaceInUse) {
    for (const char* face : {"ＭＳ ゴシック", "IPAGothic"}) {
        SetStr("view/textfont", face);
        Open();
        EXPECT_EQ(sheet->Shown(1104), face);
        EXPECT_EQ(sheet->controls[1104].items.size(), std::string(face) == "IPAGothic" ? 3u : 4u);
        dialog->Close();
    }
}

// Choosing a face stores it and rebuilds the text window's fonts; other lists refresh
// nothing.
TEST_F(ConfigSheetTest, ChoosingAFaceRebuildsTheTextWindowFonts) {
    SetStr("view/textfont", "IPAGothic");
    Open();
    sheet->Choose(1102, 0);
    Step();
    EXPECT_TRUE(refreshes.empty());
    sheet->Choose(1104, 2);
    Step();
    EXPECT_EQ(Str("view/textfont"), "Noto Sans");
    EXPECT_EQ(refreshes, std::vector<std::string>{"fonts"});
}

TEST_F(ConfigSheetTest, TheScreenModeSwitchesOnApplyOnlyWhenItDiffers) {
    SetStr("view/screen", "window");
    Open();
    EXPECT_FALSE(sheet->IsEnabled(kConfigApply));
    sheet->Choose(1100, 0);  // "window" while windowed: no switch
    sheet->Click(kConfigApply);
    Step();
    EXPECT_TRUE(modeSwitches.empty());
    sheet->Choose(1100, 1);
    Step();
    EXPECT_TRUE(sheet->IsEnabled(kConfigApply));
    EXPECT_EQ(Str("view/screen"), "full32");
    EXPECT_TRUE(modeSwitches.empty());
    sheet->Click(kConfigApply);
    Step();
    EXPECT_EQ(modeSwitches, std::vector<std::string>{"full"});
}

TEST_F(ConfigSheetTest, KeyAssignmentsRefuseKeysInUseAndDefaultsIgnoreConflicts) {
    SetLong("control/keyconf_qsave", 112);        // F1
    SetLong("control/keyconf_qload", 116);        // F5
    SetLong("control/keyconf_push", 27);          // ESC, the menu's default
    SetLong("control/keyconf_menu", 13);          // Enter, the push key's default
    SetLong("control/second/keyconf_push", 122);  // F11: not in the list
    Open("input");
    EXPECT_EQ(sheet->controls[1310].items.size(), 100u);
    EXPECT_EQ(sheet->Shown(1318), "F1");
    EXPECT_EQ(sheet->controls[1320].selection, -1);

    auto indexOf = [&](const char* name) {
        const auto& items = sheet->controls[1319].items;
        return int32_t(std::find(items.begin(), items.end(), name) - items.begin());
    };
    sheet->Choose(1319, indexOf("F1"));  // held by the quick save: springs back
    Step();
    EXPECT_EQ(Long("control/keyconf_qload"), 116);
    EXPECT_EQ(sheet->Shown(1319), "F5");
    sheet->Choose(1318, 0);  // no key, twice: accepted
    sheet->Choose(1319, 0);
    Step();
    EXPECT_EQ(Long("control/keyconf_qsave"), 0);
    EXPECT_EQ(Long("control/keyconf_qload"), 0);
    sheet->Choose(1329, indexOf("Q"));
    Step();
    EXPECT_EQ(Long("control/second/keyconf_qload"), 'Q');

    sheet->Click(ConfigIds::KeyDefaults);
    Step();  // the resets are posted: they arrive at the next step
    EXPECT_EQ(Long("control/keyconf_push"), 27);
    Step();
    const int32_t mains[10] = {13, 27, 32, 17, 9, 80, 8, 44, 112, 116};
    const int32_t seconds[10] = {0, 96, 0, 107, 109, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Config()->GetNode("control")->CreateLong(KeyAssignments()[size_t(i)].key)->Get(), mains[i]);
        EXPECT_EQ(Config()->GetNode("control")->CreateLong(KeyAssignments()[size_t(10 + i)].key)->Get(), seconds[i]);
    }
    EXPECT_EQ(sheet->Shown(1310), "Enter");
    EXPECT_EQ(sheet->Shown(1311), "ESC");
    EXPECT_EQ(sheet->Shown(1321), "num 0");
    EXPECT_EQ(sheet->controls[1320].selection, 0);
    EXPECT_EQ(sheet->Shown(1324), "num -");
}

TEST_F(ConfigSheetTest, ReleasingAVolumeSliderPlaysItsTestSound) {
    Open("sound");
    sheet->Slide(1502, -3, false);
    Step();
    EXPECT_TRUE(sounds.empty());
    sheet->Slide(1502, -2, true);
    ticks = 56;
    sheet->Slide(1503, -1, true);
    Step();
    ticks = 57;
    sheet->Slide(1503, -2, true);
    sheet->Slide(1511, -2, true);
    Step();
    EXPECT_EQ(sounds, (std::vector<std::string>{"se/chime_home", "sys_kaho_test 紗希", "sys_tova_test 美空",
                                                "sys_kaho_test 紗希"}));
    EXPECT_EQ(Long("sound/se"), -2);
}

// The per-speaker volumes follow the game's speakers: a slider each, labelled with the
// name, storing "sound/name/<name>" and playing the speaker's own voice; the voice
// slider plays the speakers' voices in turn by the clock.
TEST_F(ConfigSheetTest, TheSpeakerVolumesAreTheGamesSpeakers) {
    const std::vector<ConfigSpeaker> speakers = {{"栞", "shiori_002"}, {"美月", "mitsuki_001"}, {"海斗", ""}};
    SetLong("sound/name/美月", -4);
    ConfigDialogEnv env = Env();
    env.speakers = [&] { return speakers; };
    dialog = std::make_unique<AVGConfigDlg>(env);
    ASSERT_TRUE(dialog->Open("sound"));
    // The page lists the three, labelled, and no other speaker.
    std::vector<std::string> labels;
    for (const platform::ControlDesc& c : sheet->desc.pages[ConfigPage::Sound].controls)
        if (c.kind == platform::ControlKind::Label && c.text.size() > 1 && c.text.back() == ':')
            labels.push_back(c.text);
    EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
              (std::vector<std::string>{"栞:", "美月:", "海斗:"}));
    EXPECT_EQ(sheet->Find(ConfigIds::FirstSpeaker + 3), nullptr);
    EXPECT_EQ(sheet->controls[ConfigIds::FirstSpeaker + 1].pos, -4);
    sheet->Slide(ConfigIds::FirstSpeaker, -6, true);
    sheet->Slide(ConfigIds::FirstSpeaker + 2, -1, true);  // no voice of its own: silent
    for (uint32_t t : {0u, 57u, 114u, 171u}) {
        ticks = t;
        sheet->Slide(1503, -1, true);
        Step();
    }
    EXPECT_EQ(Long("sound/name/栞"), -6);
    EXPECT_EQ(Long("sound/name/海斗"), -1);
    EXPECT_EQ(sounds,
              (std::vector<std::string>{"shiori_002 栞", "shiori_002 栞", "mitsuki_001 美月", "shiori_002 栞"}));
    EXPECT_FALSE(Config()->GetNode("sound/name")->FindChild("紗希"));
}

TEST(DiskUsageTextTest, KilobytesMegabytesGigabytes) {
    const std::pair<int64_t, const char*> cases[] = {
        {1048575, "1024.00 KB"}, {1048576, "1.0 MB"}, {2147483648LL, "2.0 GB"}, {-2048, "-2.00 KB"}, {0, "0.00 KB"}};
    for (const auto& [bytes, tail] : cases) {
        const std::string text = DiskUsageText(bytes);
        EXPECT_EQ(text, std::string("セーブデータのディスク使用量：　　　　") + tail) << bytes;
    }
}

TEST(FolderTextTest, TheCutNeverSplitsADoubleByteCharacter) {
    const std::string ascii(300, 'a');
    EXPECT_EQ(Cp932FitLength(ascii, 260), 260u);
    // A double-byte character starting at byte 260 is dropped whole.
    std::string wide = std::string(259, 'a') + "\x82\xA0" + "bb";
    EXPECT_EQ(Cp932FitLength(wide, 260), 259u);
    // A trail byte of 0x80 or above at byte 260 completes its character at 259-260.
    std::string trail = std::string(258, 'a') + "\x82\xA0" + "cc";
    EXPECT_EQ(Cp932FitLength(trail, 260), 260u);
    // Half-width katakana are single bytes.
    std::string kana = std::string(259, 'a') + "\xB1\xB2";
    EXPECT_EQ(Cp932FitLength(kana, 260), 260u);
}

TEST_F(ConfigSheetTest, ThePastedFolderIsCutAndOpenOpensWhatTheFieldHolds) {
    Open("system");
    sheet->Type(1407, std::string(259, 'a') + "\x82\xA0" + std::string(40, 'b'));
    Step();
    EXPECT_EQ(sheet->controls[1407].text, std::string(259, 'a'));
    sheet->Type(1407, root);
    sheet->Click(1408);
    sheet->Click(1411);
    Step();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], root);
    EXPECT_EQ(opened[1], folders.GetScreenshotPath(""));
}

// 開く and 保存フォルダを開く tell the player in one line why no folder was shown: when the
// opener is missing, when the folder is, and when the opener failed after it had started
// (reported at the sheet's next step). A folder shown says nothing.
TEST_F(ConfigSheetTest, AFolderThatCannotBeShownSaysWhy) {
    struct Case {
        const char* what;
        platform::OpenFolderResult result;
        bool failsLater;
        const char* reason;  // in the one line the player gets, or null for none
    };
    const Case cases[] = {
        {"shown", platform::OpenFolderResult::Started, false, nullptr},
        {"no opener", platform::OpenFolderResult::NoOpener, false, "（xdg-open が見つかりません）"},
        {"no folder", platform::OpenFolderResult::NotAFolder, false, "（フォルダがありません）"},
        {"the opener failed", platform::OpenFolderResult::Started, true, "（xdg-open が失敗しました）"},
    };
    for (const Case& c : cases) {
        for (uint32_t button : {1408u, 1411u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(button));
            Open("system");
            openResult = c.result;
            errors.clear();
            opened.clear();
            sheet->Type(1407, root);
            sheet->Click(button);
            Step();
            ASSERT_EQ(opened.size(), 1u);
            if (c.failsLater) failedLater.push_back(OpenFolderRefusal(std::nullopt, opened[0]));
            Step();
            if (!c.reason) {
                EXPECT_TRUE(errors.empty());
            } else {
                ASSERT_EQ(errors.size(), 1u);
                const std::string& e = errors[0];
                EXPECT_EQ(e.rfind("フォルダを開けませんでした", 0), 0u) << e;
                EXPECT_NE(e.find(c.reason), std::string::npos) << e;
                EXPECT_NE(e.find(DisplayFolderText(opened[0])), std::string::npos) << e;
                EXPECT_EQ(e.find('\n'), std::string::npos) << e;
            }
            dialog->Close();
        }
    }
}

TEST_F(ConfigSheetTest, TheDestinationGroupFollowsTheSetting) {
    Open("system");
    EXPECT_EQ(sheet->controls[1405].check, platform::kChecked);
    EXPECT_TRUE(sheet->IsEnabled(1406));
    EXPECT_TRUE(sheet->IsEnabled(1407));
    EXPECT_EQ(sheet->controls[1407].text, root);  // '/' separators, none at the end
    dialog->Close();

    settings.WriteProfileKey("config/savedest", "<mygame>");
    Open("system");
    EXPECT_EQ(sheet->controls[1403].check, platform::kChecked);
    EXPECT_EQ(sheet->controls[1405].check, platform::kUnchecked);
    EXPECT_FALSE(sheet->IsEnabled(1406));
    EXPECT_FALSE(sheet->IsEnabled(1407));
    EXPECT_TRUE(sheet->IsEnabled(1404));
}

TEST_F(ConfigSheetTest, AnUnusableFolderKeepsTheSheetOpenAndTheSettingUnchanged) {
    const std::string before = settings.ReadProfileKey("config/savedest");
    const std::string file = temp.Path("file");
    std::ofstream(file) << "x";
    const std::string readOnly = temp.Path("readonly");
    fs::create_directories(readOnly);
    probe.readOnlyPath = readOnly;
    const std::string removable = temp.Path("usb");
    fs::create_directories(removable);
    probe.removablePath = removable;
    const std::string inside = game + "saves";
    fs::create_directories(inside);
    // An existing folder at a path too long to follow is not called missing.
    const std::string deep = qlibtest::MakeDeepFolder(temp.Root(), 10064);
    ASSERT_FALSE(deep.empty());
    const std::string cases[] = {"relative/path", temp.Path("missing"), file, readOnly, removable, inside, deep};
    for (const std::string& folder : cases) {
        Open("system");
        sheet->Type(1407, folder);
        sheet->Click(platform::kDialogOk);
        EXPECT_TRUE(dialog->Step()) << folder;
        EXPECT_EQ(sheet->page, 3);
        ASSERT_EQ(errors.size(), 1u) << folder;
        EXPECT_NE(errors[0].find("セーブデータの保存先フォルダの指定が無効または存在しないフォルダです。"),
                  std::string::npos);
        // (The field takes 260 bytes of a path: the cut names the cause.)
        EXPECT_NE(errors[0].find("\n\t" + folder.substr(0, 260)), std::string::npos);
        if (folder == deep) {
            EXPECT_NE(errors[0].find("\n指定されたフォルダのパスが長すぎます。この欄には260バイトまでしか入らないため、"
                                     "パスが途中で切れています。"),
                      std::string::npos)
                << errors[0];
        }
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), before);
        errors.clear();
        sheet->Click(platform::kDialogCancel);
        dialog->Step();
        dialog->Close();
    }
}

// Reads a file whole ("" when missing).
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The old user folder of the carry tests: the game's saves, and files that are not
// the game's beside them (the user folder may be the home folder).
const char* const kGameFiles[] = {"SAVEDATA01/save202612011230450.sav",
                                  "SAVEDATA01/inf.dat",
                                  "SAVEDATA10/SAVE202612011230451.SAV",
                                  "QUICKSAVE/qsave01.sav",
                                  "QUICKSAVE/qsave10.sav",
                                  "AUTOSAVE/auto202612011230450.sav",
                                  "AUTOSAVE/abort202612011230450.sav"};
// (The global save is not copied: the player writes its global data into the new folder.)
const char* const kOtherFiles[] = {"gsave.dat",
                                   "notes.txt",
                                   ".bashrc",
                                   "Documents/letter.odt",
                                   "SAVEDATA01/readme.txt",
                                   "SAVEDATA01/save1.sav",
                                   "SAVEDATA01/deep/save202612011230450.sav",
                                   "SAVEDATA11/save202612011230450.sav",
                                   "QUICKSAVE/qsave11.sav",
                                   "QUICKSAVE/qsave00.sav",
                                   "AUTOSAVE/other202612011230450.sav",
                                   "SAVE00/save001.sav"};

TEST(SaveCarryTest, OnlyTheGamesOwnSaveFilesAreCopiedAndNoneIsReplaced) {
    qlibtest::TempFolder temp;
    const std::string from = temp.Path("home"), to = temp.Path("new");
    for (const char* f : kGameFiles) WriteText(from + "/" + f, std::string("old ") + f);
    for (const char* f : kOtherFiles) WriteText(from + "/" + f, "not a save");
    WriteText(to + "/QUICKSAVE/qsave01.sav", "kept");
    const std::vector<std::string> failed = CarrySaveFiles(from, to).failed;
    EXPECT_TRUE(failed.empty());
    for (const char* f : kGameFiles) {
        const std::string expected = std::string(f) == "QUICKSAVE/qsave01.sav" ? "kept" : std::string("old ") + f;
        EXPECT_EQ(ReadText(to + "/" + f), expected) << f;
        EXPECT_EQ(ReadText(from + "/" + f), std::string("old ") + f) << f;  // the old folder keeps its own
    }
    for (const char* f : kOtherFiles) EXPECT_FALSE(fs::exists(to + "/" + f)) << f;
    // Nothing else appeared: no temporary file, no folder of the home tree.
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(to)) files += e.is_regular_file();
    EXPECT_EQ(files, std::size(kGameFiles));
}

TEST(SaveCarryTest, AFileThatCannotBeCopiedIsReported) {
    qlibtest::TempFolder temp;
    const std::string from = temp.Path("old"), to = temp.Path("new");
    WriteText(from + "/QUICKSAVE/qsave02.sav", "slot 2");
    WriteText(from + "/SAVEDATA02/save202612011230450.sav", "save");
    // The new folder has a file where the save folder would go.
    WriteText(to + "/SAVEDATA02", "in the way");
    const std::vector<std::string> failed = CarrySaveFiles(from, to).failed;
    EXPECT_EQ(failed, std::vector<std::string>{"SAVEDATA02/save202612011230450.sav"});
    EXPECT_EQ(ReadText(to + "/QUICKSAVE/qsave02.sav"), "slot 2");
    EXPECT_EQ(ReadText(to + "/SAVEDATA02"), "in the way");
}

// The copies keep the times of the saves (the save lists show and sort by them), as a
// copy with "cp -p" does.
TEST(SaveCarryTest, CopiesKeepTheFilesTimes) {
    qlibtest::TempFolder temp;
    const std::string from = temp.Path("old"), to = temp.Path("new");
    const fs::file_time_type made = fs::file_time_type::clock::now() - std::chrono::hours(30);
    int64_t minutes = 0;
    for (const char* f : kGameFiles) {
        WriteText(from + "/" + f, f);
        fs::last_write_time(from + "/" + f, made + std::chrono::minutes(minutes += 7));
    }
    EXPECT_TRUE(CarrySaveFiles(from, to).failed.empty());
    for (const char* f : kGameFiles) {
        SCOPED_TRACE(f);
        ASSERT_EQ(ReadText(to + "/" + f), f);
        EXPECT_EQ(fs::last_write_time(to + "/" + f), fs::last_write_time(from + "/" + f));
    }
}

// A sanitizer's shadow memory does not fit under a limit of the address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// The kilobytes of address space the process has mapped now.
long MappedKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// A file of three gibibytes with a save's name (sparse: a few marked blocks among holes)
// is copied in bounded blocks: the copy runs in a child whose address space may grow by
// no more than kRoomMiB, far below the file's size, and the child reports how much its
// resident memory grew. The copy has the file's size and bytes, and the saves beside it
// are copied too.
TEST(SaveCarryTest, AFileOfAnySizeIsCopiedInBoundedMemory) {
    constexpr long kRoomMiB = 256;
    constexpr off_t kSize = off_t(3) << 30;
    qlibtest::TempFolder temp;
    const std::string from = temp.Path("old"), to = temp.Path("new");
    const std::string big = "SAVEDATA01/save202612011230450.sav";
    WriteText(from + "/" + big, "");
    WriteText(from + "/QUICKSAVE/qsave01.sav", "slot 1");
    const std::vector<std::pair<off_t, std::string>> marks = {
        {0, "start"}, {off_t(1) << 30, "one gibibyte"}, {kSize - 3, "end"}};
    {
        const int fd = ::open((from + "/" + big).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0) << "no sparse file of 3 GiB can be made here";
        for (const auto& [at, text] : marks)
            ASSERT_EQ(::pwrite(fd, text.data(), text.size(), at), ssize_t(text.size()));
        ::close(fd);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // (Without the limit, under a sanitizer, the resident growth below still tells.)
        if (kAddressSpaceCanBeLimited) {
            const rlim_t limit = rlim_t(MappedKiB() + kRoomMiB * 1024) * 1024;
            const struct rlimit room = {limit, limit};
            if (::setrlimit(RLIMIT_AS, &room) != 0) _exit(3);
        }
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        std::vector<std::string> failed;
        try {
            failed = CarrySaveFiles(from, to).failed;
        } catch (const std::bad_alloc&) {
            _exit(5);
        } catch (...) {
            _exit(6);
        }
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        const std::string report = std::to_string(failed.size()) + " " + std::to_string(grown);
        if (::write(pipeFds[1], report.data(), report.size()) != ssize_t(report.size())) _exit(4);
        _exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[64] = {};
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy ended the process (signal " << WTERMSIG(status)
                                   << "): it did not stay within " << kRoomMiB << " MiB";
    ASSERT_NE(WEXITSTATUS(status), 5) << "the copy ran out of memory within " << kRoomMiB << " MiB";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no limit could be set, 4: no report, 6: an exception";
    ASSERT_GT(got, 0);
    long failures = -1, grownKiB = -1;
    ASSERT_EQ(std::sscanf(buffer, "%ld %ld", &failures, &grownKiB), 2) << buffer;
    EXPECT_EQ(failures, 0);
    EXPECT_LT(grownKiB, 64 * 1024) << "resident memory grew by " << grownKiB << " KiB";

    EXPECT_EQ(fs::file_size(to + "/" + big), uintmax_t(kSize));
    const int fd = ::open((to + "/" + big).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [at, text] : marks) {
        std::string read(text.size(), '\0');
        EXPECT_EQ(::pread(fd, read.data(), read.size(), at), ssize_t(text.size()));
        EXPECT_EQ(read, text) << at;
    }
    // The holes stay holes: the copy takes no more disk than the file it copies.
    struct stat source {
    }, copy{};
    ::fstat(fd, &copy);
    ::close(fd);
    ASSERT_EQ(::stat((from + "/" + big).c_str(), &source), 0);
    EXPECT_LE(copy.st_blocks, source.st_blocks + 2048);
    EXPECT_EQ(ReadText(to + "/QUICKSAVE/qsave01.sav"), "slot 1");
}

// Once the saves are in the new folder, the global data is written into the folder in
// force, then into the new one: a global save the new folder already holds is looked at
// by the player first (which sets another application's aside and tells so).
TEST_F(ConfigSheetTest, TheGlobalDataGoesIntoBothFoldersOnceTheNewOnesGlobalSaveWasChecked) {
    player->writeGlobal = true;
    const std::string globalName = root + "/gsave.dat";
    player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
    WriteText(root + "/gsave.dat", "this game's, older");
    WriteText(root + "/QUICKSAVE/qsave01.sav", "a quick save");
    const std::string chosen = temp.Path("chosen");
    WriteText(chosen + "/gsave.dat", "another game's");
    std::vector<std::string> checked;
    player->onMergeGlobal = [&](const std::string& name) {
        checked.push_back(QLibHostPath(name.c_str()));
        EXPECT_EQ(ReadText(chosen + "/QUICKSAVE/qsave01.sav"), "a quick save");
        EXPECT_EQ(ReadText(chosen + "/gsave.dat"), "another game's");
        fs::rename(chosen + "/gsave.dat", chosen + "/gsave.dat.20261217-004500.other-game");
    };
    Open("system");
    picked = chosen;
    sheet->Click(1406);
    Step();
    sheet->Click(platform::kDialogOk);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    EXPECT_EQ(checked, std::vector<std::string>{chosen + "/gsave.dat"});
    std::vector<std::string> written;
    for (const std::string& name : player->globalWrites) written.push_back(QLibHostPath(name.c_str()));
    EXPECT_EQ(written, (std::vector<std::string>{root + "/gsave.dat", chosen + "/gsave.dat"}));
    EXPECT_EQ(ReadText(root + "/gsave.dat"), "global data");
    EXPECT_EQ(ReadText(chosen + "/gsave.dat"), "global data");
    EXPECT_EQ(ReadText(chosen + "/gsave.dat.20261217-004500.other-game"), "another game's");
}

// A new folder's global save that the player cannot take (a copy of it had to be kept and
// none could be made) refuses the change in one box, with what the player says of it:
// the settings and the global save's name stay the old folder's, and the global data is
// not written into the new one.
TEST_F(ConfigSheetTest, AGlobalSaveTheNewFolderCannotTakeRefusesTheChangeInOneBox) {
    player->writeGlobal = true;
    const std::string globalName = root + "/gsave.dat";
    player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
    player->mergeRefusal = "そのファイルを別の名前で残せませんでした。";
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    Open("system");
    picked = chosen;
    sheet->Click(1406);
    Step();
    sheet->Click(platform::kDialogOk);
    Step();
    ASSERT_EQ(errors.size(), 1u);
    const std::string heading = "セーブデータの保存先を変更できませんでした。保存先は元のフォルダのままです。\n\t";
    EXPECT_EQ(errors[0].compare(0, heading.size(), heading), 0) << errors[0];
    const std::string why = "\n" + player->mergeRefusal;
    EXPECT_EQ(errors[0].compare(errors[0].size() - why.size(), why.size(), why), 0) << errors[0];
    EXPECT_EQ(settings.ReadProfileKey("config/savedest"), root);
    EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()), globalName);
    for (const std::string& name : player->globalWrites)
        EXPECT_EQ(QLibHostPath(name.c_str()).find(chosen), std::string::npos) << name;
    EXPECT_FALSE(fs::exists(chosen + "/gsave.dat"));
    dialog->Close();
}

// The desktop's list of saves is built anew once per change of folder, when the sheet has
// closed and the player has applied the settings: built earlier, it named the automatic
// saves of the old folder, where the player still looked for them.
TEST_F(ConfigSheetTest, TheProgramHearsOfTheNewFolderAfterThePlayerHasAppliedIt) {
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    std::vector<std::string> heard;
    for (const int32_t confirm : {platform::kDialogOk, kConfigApply}) {
        SCOPED_TRACE(confirm);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        ConfigDialogEnv env = Env();
        env.saveDestinationChanged = [&] { heard.push_back(player->log.empty() ? "" : player->log.back()); };
        dialog = std::make_unique<AVGConfigDlg>(std::move(env));
        ASSERT_TRUE(dialog->Open("system"));
        picked = chosen;
        sheet->Click(1406);
        Step();
        sheet->Click(confirm);
        dialog->Step();
        EXPECT_TRUE(heard.empty());
        dialog->Close();
        EXPECT_EQ(heard, std::vector<std::string>{"save global"});
        heard.clear();
        // A sheet that changes nothing tells nothing.
        env = Env();
        env.saveDestinationChanged = [&] { heard.push_back("again"); };
        dialog = std::make_unique<AVGConfigDlg>(std::move(env));
        ASSERT_TRUE(dialog->Open("system"));
        dialog->Close();
        EXPECT_TRUE(heard.empty());
    }
}

TEST_F(ConfigSheetTest, AUsableFolderIsStoredAndTheSavesAreCopiedThereOnConfirmation) {
    for (const char* f : kGameFiles) WriteText(root + "/" + f, std::string("old ") + f);
    for (const char* f : kOtherFiles) WriteText(root + "/" + f, "not a save");
    const std::string chosen = temp.Path("chosen");
    WriteText(chosen + "/SAVEDATA01/save202612011230450.sav", "kept");

    // OK and 適用 both confirm the change.
    for (const int32_t confirm : {platform::kDialogOk, kConfigApply}) {
        SCOPED_TRACE(confirm);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        fs::remove_all(chosen + "/QUICKSAVE");
        Open("system");
        picked = chosen;
        sheet->Click(1406);
        Step();
        EXPECT_EQ(sheet->controls[1407].text, chosen);
        sheet->Click(confirm);
        EXPECT_EQ(dialog->Step(), confirm == kConfigApply);
        dialog->Close();
        // The save the new folder has another file of the name of stays behind, and is told.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("元のフォルダに残しています"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("\n\tSAVEDATA01/save202612011230450.sav"), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find("qsave10.sav"), std::string::npos) << errors[0];
        errors.clear();
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), chosen);
        EXPECT_EQ(folders.GetMode(), 3);
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), chosen + "/");
        EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()), chosen + "/gsave.dat");
        EXPECT_EQ(ReadText(chosen + "/QUICKSAVE/qsave10.sav"), "old QUICKSAVE/qsave10.sav");
        EXPECT_EQ(ReadText(chosen + "/SAVEDATA01/save202612011230450.sav"), "kept");
        EXPECT_EQ(ReadText(root + "/SAVEDATA01/save202612011230450.sav"), "old SAVEDATA01/save202612011230450.sav");
        for (const char* f : kOtherFiles) EXPECT_FALSE(fs::exists(chosen + "/" + f)) << f;
    }
    // The write test left nothing behind.
    for (const std::string& p : probe.created) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(ConfigSheetTest, CancelCopiesNothing) {
    for (const char* f : kGameFiles) WriteText(root + "/" + f, std::string("old ") + f);
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    // A radio button switches the folder at once, a typed folder waits for the apply:
    // neither copies anything when the sheet is cancelled.
    Open("system");
    picked = chosen;
    sheet->Click(1406);
    Step();
    sheet->Click(platform::kDialogCancel);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    EXPECT_TRUE(fs::is_empty(chosen));

    const std::string home = temp.Path("home");
    fs::create_directories(home);
    const char* oldHome = getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    Open("system");
    sheet->Click(1403);
    Step();
    EXPECT_EQ(folders.GetMode(), 1);
    sheet->Click(platform::kDialogCancel);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(home)) files += e.is_regular_file();
    EXPECT_EQ(files, 0u);
    if (oldHome)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(ConfigSheetTest, ARadioButtonSwitchesTheFolderAtOnceAndWritesTheSettingOnApply) {
    const std::string home = temp.Path("home");
    fs::create_directories(home);
    const char* oldHome = getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const std::string before = settings.ReadProfileKey("config/savedest");
    Open("system");
    sheet->Click(1403);
    Step();
    EXPECT_EQ(folders.GetMode(), 1);
    EXPECT_FALSE(sheet->IsEnabled(1407));
    EXPECT_FALSE(sheet->IsEnabled(1406));
    EXPECT_EQ(sheet->controls[1407].text + "/", QLibHostPath(folders.GetPath("").c_str()));
    // Cancel leaves the setting alone and puts the folder in use back with it.
    sheet->Click(platform::kDialogCancel);
    dialog->Step();
    dialog->Close();
    EXPECT_EQ(settings.ReadProfileKey("config/savedest"), before);
    EXPECT_EQ(folders.GetMode(), 3);
    EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), root + "/");

    Open("system");
    sheet->Click(1403);
    sheet->Click(platform::kDialogOk);
    dialog->Step();
    dialog->Close();
    EXPECT_EQ(settings.ReadProfileKey("config/savedest"), "<mygame>");
    if (oldHome)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A destination clicked (or even applied) and then cancelled is undone: the saves go on
// into the folder the sheet opened with, which the setting names, so that the next start
// finds what is saved afterwards. Nothing is copied back and the program hears of no
// change. The same when the program quits while the sheet is open.
TEST_F(ConfigSheetTest, CancelPutsBackTheSaveFolderTheSheetOpenedWith) {
    // The standard folders lie in the test's own home.
    ScopedEnv data("XDG_DATA_HOME", temp.Path("user") + "/.local/share");
    ScopedEnv config("XDG_CONFIG_HOME", temp.Path("user") + "/.config");
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    WriteText(root + "/SAVEDATA01/save202612011230450.sav", "old save");
    const std::string globalName = root + "/gsave.dat";
    player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
    const struct {
        const char* what;
        std::function<void()> choose;
        bool quit;  // the program quits instead of a click on キャンセル
    } cases[] = {
        {"マイドキュメント", [&] { sheet->Click(1403); }, false},
        {"[保存したゲーム]", [&] { sheet->Click(1404); }, false},
        {"picked and applied", [&] { PickAndApply(chosen); }, false},
        {"マイドキュメント, then a quit", [&] { sheet->Click(1403); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = settings.ReadProfileKey("config/savedest");
        ASSERT_EQ(before, root);
        int heard = 0;
        OpenHearing(&heard);
        c.choose();
        Step();
        ASSERT_NE(QLibHostPath(folders.GetPath("").c_str()), root + "/") << "the click switched nothing";
        if (c.quit) {
            dialog.reset();  // what a quit while the sheet is open does
        } else {
            sheet->Click(platform::kDialogCancel);
            EXPECT_FALSE(dialog->Step());
            dialog->Close();
        }
        EXPECT_EQ(folders.GetMode(), 3);
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), root + "/");
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), before);
        EXPECT_EQ(player->system->CreateString("global_savedata/filename")->Get(), globalName);
        EXPECT_EQ(heard, 0);
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_EQ(ReadText(root + "/SAVEDATA01/save202612011230450.sav"), "old save");
        errors.clear();
    }
}

// A folder that 開く cannot open is told through the error channel, and the system log has
// it once, whether the window layer or the headless default shows the box.
TEST(ConfigDialogOfTheGame, AFolderThatDoesNotOpenIsOneLineOfTheLog) {
    qlibtest::TempFolder temp;
    const std::string missing = temp.Path("no such folder");
    const ConfigDialogEnv env = ConfigDialogEnv::FromApp();
    const platform::MessageBoxSink windowLayer = [](const char* caption, const char* text, void*) {
        platform::EchoMessageBox(caption, text);  // as the window layer hands it on
    };
    for (const platform::MessageBoxSink& sink : {windowLayer, platform::MessageBoxSink()}) {
        SCOPED_TRACE(sink ? "in the window" : "without a window");
        qlibtest::SystemLogCapture log;
        platform::MessageBoxSink kept = platform::SetMessageBoxSink(sink);
        const std::string why = env.openFolder(missing);
        if (!why.empty()) env.showError(why);
        platform::SetMessageBoxSink(std::move(kept));
        ASSERT_EQ(why.rfind("フォルダを開けませんでした", 0), 0u) << why;
        const std::string logged = platform::Utf8ToCp932(log.Text());
        const size_t first = logged.find("フォルダを開けませんでした");
        ASSERT_NE(first, std::string::npos) << logged;
        EXPECT_EQ(logged.find("フォルダを開けませんでした", first + 1), std::string::npos) << logged;
    }
}

// The folder the sheet opened with cannot be had any more when the sheet is cancelled (a
// file has taken its name): the game goes on saving into the folder clicked, and the
// setting names that one, so that the next start finds those saves; the player is told.
// A global save of the game's own there joins the global data first, as at a change.
TEST_F(ConfigSheetTest, ACancelThatCannotPutTheFolderBackKeepsTheSettingWithTheFolderInUse) {
    ScopedEnv data("XDG_DATA_HOME", temp.Path("user") + "/.local/share");
    std::vector<std::string> merged;
    player->onMergeGlobal = [&](const std::string& name) { merged.push_back(QLibHostPath(name.c_str())); };
    Open("system");
    sheet->Click(1403);
    Step();
    ASSERT_EQ(folders.GetMode(), 1);
    const std::string inUse = QLibHostPath(folders.GetPath("").c_str());
    fs::remove_all(root);
    WriteText(root, "a file where the folder was");
    sheet->Click(platform::kDialogCancel);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    EXPECT_EQ(folders.GetMode(), 1);
    EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), inUse);
    EXPECT_EQ(settings.ReadProfileKey("config/savedest"), "<mygame>");
    EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()), inUse + "gsave.dat");
    EXPECT_EQ(merged, std::vector<std::string>{inUse + "gsave.dat"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("セーブデータの保存先を元に戻せませんでした。"), std::string::npos) << errors[0];
    EXPECT_EQ(ReadText(root), "a file where the folder was");
}

// The same cancel also leaves the desktop's entries naming the folder the sheet opened
// with, where the game no longer saves: the program hears of the folder in use once, as
// it does for a confirmed change, whether the change was only clicked or already applied.
// The same cancel on a disk that fails the settings' write: the folder in use stays, and
// the box says too that config.cfg could not take it, why, and that the next start uses
// the folder config.cfg names.
TEST_F(ConfigSheetTest, ACancelThatCannotPutTheFolderBackNorWriteItSaysWhy) {
    ScopedEnv data("XDG_DATA_HOME", temp.Path("user") + "/.local/share");
    Open("system");
    sheet->Click(1403);
    Step();
    ASSERT_EQ(folders.GetMode(), 1);
    fs::remove_all(root);
    WriteText(root, "a file where the folder was");
    {
        qlibtest::WriteFault fault(platform::WriteStep::kReplaceWrite, EIO);
        sheet->Click(platform::kDialogCancel);
        EXPECT_FALSE(dialog->Step());
        dialog->Close();
    }
    EXPECT_EQ(folders.GetMode(), 1);
    EXPECT_EQ(ConfigInfo(settings.GetPath().c_str()).ReadProfileKey("config/savedest"), root);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("セーブデータの保存先を元に戻せませんでした。"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("このフォルダを設定ファイルに保存できませんでした。ファイルに書き込めませんでした。"
                             "ディスクの読み書きでエラーが起きました。"),
              std::string::npos)
        << errors[0];
}

TEST_F(ConfigSheetTest, ACancelThatCannotPutTheFolderBackTellsTheProgramOfTheFolderInUse) {
    ScopedEnv data("XDG_DATA_HOME", temp.Path("user") + "/.local/share");
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    const struct {
        const char* what;
        std::function<void()> choose;
    } cases[] = {
        {"マイドキュメント clicked", [&] { sheet->Click(1403); }},
        {"picked and applied", [&] { PickAndApply(chosen); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        settings.WriteProfileKey("config/savedest", root.c_str());
        int heard = 0;
        OpenHearing(&heard);
        c.choose();
        Step();
        const std::string inUse = QLibHostPath(folders.GetPath("").c_str());
        ASSERT_NE(inUse, root + "/") << "the change switched nothing";
        fs::remove_all(root);
        WriteText(root, "a file where the folder was");
        sheet->Click(platform::kDialogCancel);
        EXPECT_FALSE(dialog->Step());
        dialog->Close();
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), inUse);
        EXPECT_EQ(heard, 1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("セーブデータの保存先を元に戻せませんでした。"), std::string::npos) << errors[0];
        errors.clear();
    }
}

// What the settings say while the saves are copied to a new destination: the folder they
// come from, to the end of the copy, so that a run ended there leaves the settings naming
// the folder that holds them. No note of a copy under way is written.
const ConfigInfo* g_settingsSeen = nullptr;
std::string g_copyingInto;
std::vector<std::pair<std::string, std::string>> g_seenDuringCopy;  // (savedest, savedest_from)
void NoteSettingsDuringCopy(const std::string& folder) {
    if (!g_settingsSeen || folder.compare(0, g_copyingInto.size(), g_copyingInto) != 0) return;
    g_seenDuringCopy.emplace_back(g_settingsSeen->ReadProfileKey("config/savedest"),
                                  g_settingsSeen->ReadProfileKey("config/savedest_from"));
}

TEST_F(ConfigSheetTest, WhileTheSavesAreCopiedTheSettingsNameTheFolderTheyComeFrom) {
    ScopedEnv data("XDG_DATA_HOME", temp.Path("user") + "/.local/share");
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    WriteText(root + "/SAVEDATA01/save202612011230450.sav", "a save");
    WriteText(root + "/QUICKSAVE/qsave01.sav", "a quick save");
    const struct {
        const char* what;
        std::function<void()> choose;
        int32_t confirm;
        std::string setting;
        std::function<std::string()> into;  // the new user folder (native, '/' at the end)
    } cases[] = {
        {"picked, OK",
         [&] {
             picked = chosen;
             sheet->Click(1406);
         },
         platform::kDialogOk, chosen, [&] { return chosen + "/"; }},
        {"マイドキュメント, 適用", [&] { sheet->Click(1403); }, kConfigApply, "<mygame>",
         [&] { return QLibHostPath(folders.GetPath("").c_str()); }},
    };
    g_settingsSeen = &settings;
    platform::SetFolderSyncObserver(NoteSettingsDuringCopy);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        settings.WriteProfileKey("config/savedest", root.c_str());
        Open("system");
        c.choose();
        Step();
        g_copyingInto = c.into();
        g_seenDuringCopy.clear();
        sheet->Click(c.confirm);
        dialog->Step();
        dialog->Close();
        EXPECT_TRUE(errors.empty());
        ASSERT_FALSE(g_seenDuringCopy.empty()) << "nothing was copied";
        for (const auto& [dest, from] : g_seenDuringCopy) {
            EXPECT_EQ(dest, root);
            EXPECT_EQ(from, "");
        }
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), c.setting);
        EXPECT_EQ(settings.ReadProfileKey("config/savedest_from"), "");
        EXPECT_EQ(ReadText(g_copyingInto + "QUICKSAVE/qsave01.sav"), "a quick save");
    }
    platform::SetFolderSyncObserver(nullptr);
    g_settingsSeen = nullptr;
}

// The saves of the property test below, in the folder the sheet opens with.
const char* const kSavesKept[] = {"SAVEDATA01/save202612011230450.sav", "SAVEDATA02/inf.dat",
                                  "AUTOSAVE/auto202612011230450.sav", "QUICKSAVE/qsave01.sav"};
std::vector<std::string> g_violations;
std::string g_newestGlobal;
// At every sync of a folder (each file that takes its name, each write of the settings):
// the folder the settings name holds every save and the newest global save.
void CheckTheFolderNamed(const std::string& folder) {
    if (!g_settingsSeen) return;
    const std::string named = g_settingsSeen->ReadProfileKey("config/savedest") + "/";
    for (const char* f : kSavesKept)
        if (ReadText(named + f) != std::string("save ") + f)
            g_violations.push_back("after a sync of " + folder + ", " + named + " lacks " + f);
    if (ReadText(named + "gsave.dat") != g_newestGlobal)
        g_violations.push_back("after a sync of " + folder + ", " + named + " lacks the newest global save");
}

// However the sheet goes (OK, 適用 then キャンセル, 適用 then another folder), the settings
// name, at every file written, a folder that holds every save and the newest global save:
// the new folder is named only once everything is there, and a cancel names the folder
// it puts back, which kept everything.
TEST_F(ConfigSheetTest, AtEveryStepOfAChangeTheSettingsNameAFolderWithEverySaveAndTheNewestGlobalSave) {
    player->writeGlobal = true;
    const std::string first = temp.Path("first"), second = temp.Path("second");
    const struct {
        const char* what;
        std::function<void()> run;
        std::string named;  // at the end
    } cases[] = {
        {"picked, OK",
         [&] {
             PickAndApply(first);
             Step();
             sheet->Click(platform::kDialogOk);
             Step();
         },
         first},
        {"picked, 適用, キャンセル",
         [&] {
             PickAndApply(first);
             Step();
             sheet->Click(platform::kDialogCancel);
             Step();
         },
         root},
        {"picked, 適用, another picked, OK",
         [&] {
             PickAndApply(first);
             Step();
             PickAndApply(second);
             Step();
             sheet->Click(platform::kDialogOk);
             Step();
         },
         second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(first);
        fs::remove_all(second);
        fs::create_directories(first);
        fs::create_directories(second);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        settings.WriteProfileKey("config/savedest", root.c_str());
        player->system->CreateString("global_savedata/filename")->Set((root + "/gsave.dat").c_str());
        // The global data in memory is newer than the file in the folder.
        WriteText(root + "/gsave.dat", "global data, older");
        player->globalImage = g_newestGlobal = std::string("global data of ") + c.what;
        for (const char* f : kSavesKept) WriteText(root + "/" + f, std::string("save ") + f);
        g_violations.clear();
        Open("system");
        // (The folder in force holds the global data the player writes before anything.)
        ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
        g_settingsSeen = &settings;
        platform::SetFolderSyncObserver(CheckTheFolderNamed);
        c.run();
        dialog->Close();
        platform::SetFolderSyncObserver(nullptr);
        g_settingsSeen = nullptr;
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), c.named);
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), c.named + "/");
        EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()),
                  c.named + "/gsave.dat");
        for (const std::string& v : g_violations) ADD_FAILURE() << v;
        CheckTheFolderNamed("(the end)");
        for (const std::string& v : g_violations) ADD_FAILURE() << v;
    }
}

// What cannot be carried to the new folder leaves the folder in force as it was: the old
// folder gone or not readable, a save folder that is no folder, a save that is a link (to
// a file outside the save folders, never copied), a save that cannot be read. The player
// is told why; the settings, the folder in use and the global save's name stay; the
// sheet stays open to try again or cancel.
TEST_F(ConfigSheetTest, ASaveThatCannotBeCarriedKeepsTheFolderInForceAndTellsWhy) {
    const std::string chosen = temp.Path("chosen");
    const std::string secret = temp.Path("outside/secret.txt");
    WriteText(secret, "not a save");
    const std::string globalName = root + "/gsave.dat";
    const struct {
        const char* what;
        std::function<void()> spoil;  // after the sheet opened
        const char* told;
        std::function<void()> mend;  // what the player does before OK again (none: キャンセル)
    } cases[] = {
        {"the old folder is gone", [&] { fs::remove_all(root); }, "フォルダがありません。", nullptr},
        {"a save folder is a file", [&] { WriteText(root + "/SAVEDATA03", "a file"); }, "フォルダではありません。",
         [&] { fs::remove(root + "/SAVEDATA03"); }},
        {"a quick save is a link", [&] { fs::create_symlink(secret, root + "/QUICKSAVE/qsave02.sav"); },
         "通常のファイルではありません（リンクなど）。", [&] { fs::remove(root + "/QUICKSAVE/qsave02.sav"); }},
        {"a save folder is a link",
         [&] {
             WriteText(temp.Path("outside/SAVEDATA04/save202612011230450.sav"), "elsewhere");
             fs::create_symlink(temp.Path("outside/SAVEDATA04"), root + "/SAVEDATA04");
         },
         "フォルダではありません。", nullptr},
        {"a save that is a folder", [&] { fs::create_directories(root + "/AUTOSAVE/auto202612011230459.sav"); },
         "通常のファイルではありません（リンクなど）。", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        WriteText(root + "/QUICKSAVE/qsave01.sav", "a quick save");
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
        player->globalWrites.clear();
        Open("system");
        c.spoil();
        PickAndApply(chosen);
        EXPECT_TRUE(dialog->Step());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("保存先は変更していません。"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.told), std::string::npos) << errors[0];
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), root);
        EXPECT_EQ(player->system->CreateString("global_savedata/filename")->Get(), globalName);
        EXPECT_TRUE(player->globalWrites.empty());
        EXPECT_FALSE(fs::exists(chosen + "/QUICKSAVE/qsave02.sav"));
        for (const auto& e : fs::recursive_directory_iterator(chosen))
            if (e.is_regular_file()) {
                EXPECT_NE(ReadText(e.path().string()), "not a save") << e.path();
            }
        errors.clear();
        if (c.mend) {
            // The cause mended, OK tries again and the change is made.
            c.mend();
            sheet->Click(platform::kDialogOk);
            EXPECT_FALSE(dialog->Step());
            dialog->Close();
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_EQ(settings.ReadProfileKey("config/savedest"), chosen);
            EXPECT_EQ(ReadText(chosen + "/QUICKSAVE/qsave01.sav"), "a quick save");
            settings.WriteProfileKey("config/savedest", root.c_str());
            continue;
        }
        sheet->Click(platform::kDialogCancel);
        EXPECT_FALSE(dialog->Step());
        dialog->Close();
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), root);
        EXPECT_EQ(player->system->CreateString("global_savedata/filename")->Get(), globalName);
        if (fs::is_directory(root)) {
            EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), root + "/");
        }
    }
}

// Every file below root (relative path and bytes; a link as "-> " and its target).
std::map<std::string, std::string> FilesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string relative = e.path().lexically_relative(root).string();
        if (e.is_symlink())
            files[relative] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            files[relative] = ReadText(e.path().string());
    }
    return files;
}

// A new folder that holds other files of the names of the player's saves: the copy
// replaces nothing, so those saves stay in the old folder. The player is told which and
// why, in a box and one line of the system log, as a failed copy is, before the change is
// made; then the change goes on. No file of either folder changes; the new one gets the
// other saves. A file there with the very bytes of the save (a copy made before) is no
// other file.
TEST_F(ConfigSheetTest, SavesOfNamesTheNewFolderHoldsAreToldAndStayInTheOldFolder) {
    const std::string chosen = temp.Path("chosen");
    const std::string globalName = root + "/gsave.dat";
    player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
    WriteText(globalName, "the global data");
    for (const char* f : kGameFiles) WriteText(root + "/" + f, std::string("mine ") + f);
    // Theirs: two of the names with other bytes, one with the same bytes, and another save.
    const std::vector<std::string> theirs = {"QUICKSAVE/qsave01.sav", "SAVEDATA10/SAVE202612011230451.SAV"};
    for (const std::string& f : theirs) WriteText(chosen + "/" + f, "theirs " + f);
    WriteText(chosen + "/AUTOSAVE/auto202612011230450.sav", "mine AUTOSAVE/auto202612011230450.sav");
    WriteText(chosen + "/SAVEDATA02/save202612011230459.sav", "another save of theirs");
    const auto oldFiles = FilesBelow(root), newFiles = FilesBelow(chosen);
    ConfigDialogEnv env = Env();
    env.showError = ConfigDialogEnv::FromApp().showError;
    dialog = std::make_unique<AVGConfigDlg>(std::move(env));
    ASSERT_TRUE(dialog->Open("system"));
    std::vector<std::string> shown;
    std::string namedAtTheBox;
    qlibtest::SystemLogCapture log;
    platform::MessageBoxSink kept = platform::SetMessageBoxSink([&](const char* caption, const char* text, void*) {
        shown.push_back(text);
        namedAtTheBox = settings.ReadProfileKey("config/savedest");
        platform::EchoMessageBox(caption, text);  // as the window layer hands it on
    });
    PickAndApply(chosen);
    EXPECT_TRUE(dialog->Step());
    platform::SetMessageBoxSink(std::move(kept));
    ASSERT_EQ(shown.size(), 1u);
    const std::string& box = shown[0];
    EXPECT_NE(box.find("同じ名前の別のファイルがあるため"), std::string::npos) << box;
    EXPECT_NE(box.find("元のフォルダに残しています"), std::string::npos) << box;
    EXPECT_NE(box.find(root), std::string::npos) << box;
    EXPECT_NE(box.find(chosen), std::string::npos) << box;
    for (const std::string& f : theirs) EXPECT_NE(box.find("\n\t" + f), std::string::npos) << f << " in " << box;
    EXPECT_EQ(box.find("auto202612011230450.sav"), std::string::npos) << box;
    EXPECT_EQ(box.find("qsave10.sav"), std::string::npos) << box;
    EXPECT_EQ(namedAtTheBox, root) << "told after the change was made";
    // One line of the log, naming the saves and the old folder.
    const std::string logged = platform::Utf8ToCp932(log.Text());
    const size_t line = logged.find("同じ名前の別のファイルがあるため");
    ASSERT_NE(line, std::string::npos) << log.Text();
    EXPECT_EQ(logged.find("同じ名前の別のファイルがあるため", line + 1), std::string::npos) << log.Text();
    const std::string first = logged.substr(line, logged.find('\n', line) - line);
    for (const std::string& named : {root, theirs[0], theirs[1]})
        EXPECT_NE(first.find(named), std::string::npos) << named << " not in " << first;
    // The change is made; no file of either folder changed, and the new one has every
    // other save.
    EXPECT_EQ(settings.ReadProfileKey("config/savedest"), chosen);
    EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()), chosen + "/gsave.dat");
    sheet->Click(platform::kDialogOk);
    EXPECT_FALSE(dialog->Step());
    dialog->Close();
    EXPECT_EQ(FilesBelow(root), oldFiles);
    const auto after = FilesBelow(chosen);
    for (const auto& [name, bytes] : newFiles) EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", bytes) << name;
    for (const char* f : kGameFiles) {
        if (!newFiles.count(f)) {
            EXPECT_EQ(ReadText(chosen + "/" + f), std::string("mine ") + f) << f;
        }
    }
}

// Settings that cannot be written could not name the new folder, nor note it for the
// next start while the saves are copied there: the change is refused before anything is
// copied, the player is told why, and the folder in force stays.
TEST_F(ConfigSheetTest, SettingsThatCannotBeWrittenRefuseTheChangeBeforeTheCopy) {
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    WriteText(root + "/QUICKSAVE/qsave01.sav", "a quick save");
    settings.SetWritable(false);
    dialog = std::make_unique<AVGConfigDlg>(Env());
    ASSERT_TRUE(dialog->Open("system"));
    PickAndApply(chosen);
    dialog->Step();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("設定ファイルに書き込めないため"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(root), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(chosen + "/QUICKSAVE/qsave01.sav"));
    settings.SetWritable(true);
    EXPECT_EQ(settings.ReadProfileKey("config/savedest"), root);
    EXPECT_EQ(settings.ReadProfileKey("config/savedest_copying"), "");
}

// The change's writes of config.cfg meet a failing disk. Once the file has its name it
// names the new folder for the next start, so the run goes on with that folder: a folder
// sync that fails after the rename shows no box and leaves its line in system.log with
// the cause. A write that fails before (the note of the copy, or the destination itself)
// leaves the settings naming the old folder and says why; once the player gives up, the
// run saves into the folder they name.
TEST_F(ConfigSheetTest, TheChangeGoesWithWhatConfigCfgNamesAndAFailedWriteSaysWhy) {
    using platform::WriteStep;
    const std::string chosen = temp.Path("chosen");
    const std::string renameFails =
        "書き終えたファイルを本来の名前に変えられませんでした。ディスクの読み書きでエラーが起きました。";
    const struct {
        const char* what;
        WriteStep step;
        int passes;        // the writes of config.cfg the fault lets through first
        const char* told;  // empty: the change is made
        std::string cause;
    } cases[] = {
        {"only the folder syncs fail", WriteStep::kFolderSync, 0, "",
         "ファイルの名前の変更をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。"},
        {"the note of the copy cannot be renamed", WriteStep::kRename, 0, "設定ファイルに書き込めないため",
         renameFails},
        {"the destination cannot be renamed", WriteStep::kRename, 1, "セーブデータの保存先を変更できませんでした。",
         renameFails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        ASSERT_TRUE(settings.WriteProfileKey("config/savedest", root.c_str()));
        player->system->CreateString("global_savedata/filename")->Set((root + "/gsave.dat").c_str());
        qlibtest::SystemLogCapture log;
        Open("system");
        {
            qlibtest::WriteFault fault(c.step, EIO, c.passes);
            PickAndApply(chosen);
            dialog->Step();
        }
        // A change refused leaves the sheet open: the player gives up.
        if (c.told[0]) {
            sheet->Click(platform::kDialogCancel);
            EXPECT_FALSE(dialog->Step());
        }
        dialog->Close();
        const std::string named = c.told[0] ? root : chosen;
        ConfigInfo onDisk(settings.GetPath().c_str());  // what the next start reads
        EXPECT_EQ(onDisk.ReadProfileKey("config/savedest"), named);
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), named + "/");
        EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()), named + "/gsave.dat");
        const std::string logged = log.Text();
        if (!c.told[0]) {
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_NE(logged.find(platform::Cp932ToUtf8(c.cause) + " " + settings.GetPath()), std::string::npos)
                << logged;
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.told), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(c.cause), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("保存先は元のフォルダのままです。"), std::string::npos) << errors[0];
        }
        errors.clear();
    }
}

// A cancel after 適用 whose write of config.cfg fails: config.cfg still names the folder
// applied, so the run stays there (the saves made after the cancel are where the next
// start looks), the program hears of it as of the change, and one box says why the folder
// could not go back and which folder is in use. A write whose file took its name (only
// the folder's sync failed) puts the folder the sheet opened with back without a box.
TEST_F(ConfigSheetTest, ACancelWhoseSettingsCannotBeWrittenKeepsTheFolderConfigCfgNames) {
    using platform::WriteStep;
    const std::string chosen = temp.Path("chosen");
    const std::string globalName = root + "/gsave.dat";
    const struct {
        const char* what;
        WriteStep step;
        const char* cause;  // empty: the cancel goes through
    } cases[] = {
        {"the temporary file cannot be made", WriteStep::kReplaceCreate, "ディスクの読み書きでエラーが起きました。"},
        {"its write fails", WriteStep::kReplaceWrite,
         "ファイルに書き込めませんでした。ディスクの読み書きでエラーが起きました。"},
        {"its sync fails", WriteStep::kReplaceSync, "ディスクの読み書きでエラーが起きました。"},
        {"the replace fails", WriteStep::kRename,
         "書き終えたファイルを本来の名前に変えられませんでした。ディスクの読み書きでエラーが起きました。"},
        {"only the folder's sync fails", WriteStep::kFolderSync, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        WriteText(root + "/SAVEDATA01/save202612011230450.sav", "old save");
        ASSERT_TRUE(folders.SetMode(3, root.c_str()));
        ASSERT_TRUE(settings.WriteProfileKey("config/savedest", root.c_str()));
        player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
        int heard = 0;
        OpenHearing(&heard);
        PickAndApply(chosen);
        Step();
        ASSERT_TRUE(errors.empty()) << errors[0];
        ASSERT_EQ(ConfigInfo(settings.GetPath().c_str()).ReadProfileKey("config/savedest"), chosen);
        {
            qlibtest::WriteFault fault(c.step, EIO);
            sheet->Click(platform::kDialogCancel);
            EXPECT_FALSE(dialog->Step());
            dialog->Close();
            EXPECT_EQ(fault.Failures(), 1);
        }
        const bool back = !c.cause[0];
        const std::string named = back ? root : chosen;
        ConfigInfo onDisk(settings.GetPath().c_str());  // what the next start reads
        EXPECT_EQ(onDisk.ReadProfileKey("config/savedest"), named);
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), named + "/");
        EXPECT_EQ(QLibHostPath(player->system->CreateString("global_savedata/filename")->Get()), named + "/gsave.dat");
        EXPECT_EQ(heard, back ? 0 : 1);
        if (back) {
            EXPECT_TRUE(errors.empty()) << errors[0];
        } else {
            ASSERT_EQ(errors.size(), 1u);
            for (const std::string& part : std::vector<std::string>{
                     "セーブデータの保存先を元に戻せませんでした。", c.cause, "次のフォルダを引き続き使います。",
                     DisplayFolderText(folders.GetPath("")), platform::Utf8ToCp932(settings.GetPath())})
                EXPECT_NE(errors[0].find(part), std::string::npos) << part << "\n" << errors[0];
        }
        EXPECT_EQ(ReadText(named + "/SAVEDATA01/save202612011230450.sav"), "old save");
        errors.clear();
    }
}

// A request to end the program during the copy ends the copy at once (between blocks):
// nothing half-copied stays, and the folder in force, its setting and the global save's
// name are those the sheet opened with, for the end's writes and the next start.
TEST_F(ConfigSheetTest, ARequestToEndDuringTheCopyLeavesTheFolderInForce) {
    const std::string chosen = temp.Path("chosen");
    fs::create_directories(chosen);
    const std::string globalName = root + "/gsave.dat";
    player->system->CreateString("global_savedata/filename")->Set(globalName.c_str());
    for (const char* f : kGameFiles) WriteText(root + "/" + f, std::string(3 * platform::kCopyBlockBytes, 's'));
    for (const int asks : {0, 1, 3, 5}) {
        SCOPED_TRACE(asks);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        int asked = 0;
        ConfigDialogEnv env = Env();
        env.terminationRequested = [&] { return ++asked > asks; };
        dialog = std::make_unique<AVGConfigDlg>(std::move(env));
        ASSERT_TRUE(dialog->Open("system"));
        PickAndApply(chosen);
        EXPECT_TRUE(dialog->Step());
        EXPECT_EQ(asked, asks + 1) << "the copy went on after the request";
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), root);
        EXPECT_EQ(QLibHostPath(folders.GetPath("").c_str()), root + "/");
        EXPECT_EQ(player->system->CreateString("global_savedata/filename")->Get(), globalName);
        EXPECT_TRUE(player->globalWrites.empty());
        for (const auto& e : fs::recursive_directory_iterator(chosen))
            EXPECT_FALSE(platform::ParseWriterTemporaryName(e.path().filename().string(), nullptr)) << e.path();
        dialog.reset();  // what the quit that follows does
        EXPECT_EQ(settings.ReadProfileKey("config/savedest"), root);
    }
}

// The times a copied save has from the moment it has its name, at every sync of a
// folder of the copy, whether the copy runs to its end or is cut short; a copy cut
// short leaves no temporary file.
std::map<std::string, fs::file_time_type> g_sourceTimes;
std::string g_copiedInto;
std::vector<std::string> g_wrongTimes;
void CheckCopiedTimes(const std::string& folder) {
    if (folder.compare(0, g_copiedInto.size(), g_copiedInto) != 0) return;
    for (const auto& [relative, time] : g_sourceTimes) {
        std::error_code ec;
        const fs::file_time_type copied = fs::last_write_time(g_copiedInto + relative, ec);
        if (!ec && copied != time) g_wrongTimes.push_back(relative);
    }
}

TEST(SaveCarryTest, ACopyHasItsOwnTimesFromTheMomentItHasItsNameAlsoWhenCutShort) {
    qlibtest::TempFolder temp;
    const std::string from = temp.Path("old"), to = temp.Path("new");
    const fs::file_time_type made = fs::file_time_type::clock::now() - std::chrono::hours(30);
    int64_t minutes = 0;
    g_sourceTimes.clear();
    for (const char* f : kGameFiles) {
        WriteText(from + "/" + f, std::string(platform::kCopyBlockBytes + 5, 'x'));
        fs::last_write_time(from + "/" + f, made + std::chrono::minutes(minutes += 7));
        g_sourceTimes[f] = fs::last_write_time(from + "/" + f);
    }
    g_copiedInto = to + "/";
    platform::SetFolderSyncObserver(CheckCopiedTimes);
    for (const int stopAt : {-1, 2, 5, 9}) {
        SCOPED_TRACE(stopAt);
        fs::remove_all(to);
        g_wrongTimes.clear();
        int asked = 0;
        const SaveCarry carry = CarrySaveFiles(from, to, [&] { return stopAt >= 0 && ++asked > stopAt; });
        EXPECT_EQ(carry.stopped, stopAt >= 0);
        EXPECT_TRUE(carry.failed.empty());
        EXPECT_TRUE(g_wrongTimes.empty()) << g_wrongTimes[0] << " had the copy's time";
        size_t copied = 0;
        for (const auto& e : fs::recursive_directory_iterator(to)) {
            if (!e.is_regular_file()) continue;
            EXPECT_FALSE(platform::ParseWriterTemporaryName(e.path().filename().string(), nullptr)) << e.path();
            const std::string relative = e.path().string().substr(to.size() + 1);
            EXPECT_EQ(e.last_write_time(), g_sourceTimes[relative]) << relative;
            ++copied;
        }
        if (stopAt < 0) {
            EXPECT_EQ(copied, std::size(kGameFiles));
        } else {
            EXPECT_LT(copied, std::size(kGameFiles));
        }
    }
    platform::SetFolderSyncObserver(nullptr);
}

}  // namespace
