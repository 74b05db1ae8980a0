// The quick-save slot picker over real quick saves: what each slot shows, which slots a
// load may choose, where the focus starts, and how a choice or a cancel ends it. The
// harness steps the picker's frames; the test acts from the frame hook.
#include "game/screens/quick_save_picker.h"

#include "common/null_director.h"
#include "common/system_log_capture.h"
#include "game/fake_services.h"
#include "game/game_services.h"
#include "game/save_files.h"
#include "game/text_window.h"
#include "platform/text_encoding.h"
#include "save_widget_fixture.h"
#include "shell/app.h"
#include "storage/host_path.h"

namespace {
using namespace savewidget;

// The application the picker runs in: its user folder is the test's, and it steps the
// harness's frames.
class UserFolderApp : public QLibApp {
public:
    explicit UserFolderApp(const std::string& folder) {
        AppInfo info;
        SetAppInfo(&info, nullptr);
        folderSet = m_specialFolder->SetMode(3, folder.c_str());
    }
    bool IsActive() override { return true; }
    void DoFrame() override {
        if (step) step();
        QLibAppBase::DoFrame();
    }
    std::function<void()> step;
    bool folderSet = false;
};

class QuickSavePickerTest : public SaveWidgetTest {
protected:
    // The screen the column's own place is made for.
    void SetUp() override {
        SaveWidgetTest::SetUp();
        InitRoot(1600, 1200);
        game.Reset(new UserFolderApp(g_user));
        ASSERT_TRUE(game->folderSet) << "the user folder " << g_user << " cannot be set";
        game->step = [this] { Frame(); };
        RegisterCurrentApp(game.Get());
    }
    void TearDown() override {
        RegisterCurrentApp(app.Get());
        game->step = nullptr;
        SaveWidgetTest::TearDown();
    }
    ref_ptr<UserFolderApp> game;
    // The picker's entries under the root job, in slot order.
    std::vector<QSaveDataSelectSprite*> Entries() {
        std::vector<QLibJob*> children;
        root->AppendChildren(&children);
        std::vector<QSaveDataSelectSprite*> out;
        for (QLibJob* job : children)
            if (auto* entry = dynamic_cast<QSaveDataSelectSprite*>(job)) out.push_back(entry);
        return out;
    }
    std::string Qsave(int slot) const {
        char name[32];
        std::snprintf(name, sizeof(name), "/qsave%02d.sav", slot);
        return Folder("QUICKSAVE") + name;
    }
    // Runs the picker; act is called once per frame with the frame number (from 1).
    // Clicks on slots that cannot be loaded are recorded (their files).
    int32_t Pick(bool load, std::function<void(int)> act) {
        int frame = 0;
        onFrame = [&] { act(++frame); };
        const int32_t result = RunQuickSaveSlotPicker(store, load, [this](const std::string& path) {
            unloadableClicks.push_back(path);
            return false;
        });
        onFrame = nullptr;
        return result;
    }
    // A left click released over an entry.
    void ReleaseOver(QSaveDataSelectSprite* entry) {
        int32_t x = 0, y = 0;
        entry->GetPosition(&x, &y);
        Point(x + 10, y + 10);
        input->pos = POINT{x + 10, y + 10};
        Release(1);
    }
    std::vector<std::string> unloadableClicks;
};

// The column as it stands on the screen it was made for; on a smaller screen scaled, rows
// never overlapping, the last one kept on the screen and, when ten rows fit there, above
// the text window's buttons.
TEST(QuickSavePickerPlace, ColumnOnTheScreen) {
    struct Case {
        SIZE screen;
        int32_t height, index, clearFrom;
        POINT at;
    } cases[] = {
        {{1600, 1200}, 48, 0, 1200, {680, 550}},
        {{1600, 1200}, 48, 9, 1200, {680, 550 + 56 * 9}},
        {{1600, 1200}, 48, 9, 900, {680, 550 + 56 * 9}},     // the place made for it, always
        {{800, 600}, 48, 0, 600, {340, 600 - 52 * 9 - 48}},  // 52 apart, moved up to fit
        {{800, 600}, 48, 9, 600, {340, 600 - 48}},
        {{800, 600}, 48, 0, 568, {340, 564 - 52 * 9 - 48}},  // above buttons from 568
        {{800, 600}, 48, 9, 568, {340, 564 - 48}},
        {{800, 600}, 48, 9, 400, {340, 600 - 48}},  // ten do not fit above 400: the screen's edge
        {{800, 600}, 48, 9, 700, {340, 600 - 48}},  // below the screen: the screen's edge
        {{800, 600}, 20, 0, 600, {340, 275}},       // small entries: the scaled place, 28 apart
        {{800, 600}, 20, 9, 600, {340, 275 + 28 * 9}},
        {{800, 600}, 20, 9, 568, {340, 275 + 28 * 9}},
        {{320, 240}, 48, 0, 240, {136, 0}},  // too small for ten: from the top
    };
    for (const Case& c : cases) {
        const POINT at = QuickSavePicker::EntryPosition(c.index, c.screen, c.height, c.clearFrom);
        EXPECT_EQ(at.x, c.at.x) << c.screen.cx << " " << c.index;
        EXPECT_EQ(at.y, c.at.y) << c.screen.cx << " " << c.height << " " << c.index << " " << c.clearFrom;
    }
}

TEST_F(QuickSavePickerTest, SaveModeShowsEverySlotAndTakesTheChosenOne) {
    WriteSave(Qsave(1), "一番目", kNewYear2011 + 5 * 60);
    WriteSave(Qsave(3), "三番目", kNewYear2011);
    std::vector<std::string> titles, dates;
    std::vector<bool> enabled;
    bool firstFocused = false;
    int32_t x = 0, y = 0;
    const int32_t chosen = Pick(false, [&](int frame) {
        std::vector<QSaveDataSelectSprite*> e = Entries();
        if (frame == 3) {
            ASSERT_EQ(e.size(), 10u);
            for (QSaveDataSelectSprite* s : e) {
                titles.push_back(s->GetTitle());
                dates.push_back(s->GetDate());
                enabled.push_back(s->IsEnabled());
            }
            firstFocused = e[0]->IsFocused();
            e[6]->GetPosition(&x, &y);
            e[6]->SetOn(true);  // a click on number 7
        }
    });
    EXPECT_EQ(chosen, 7);
    EXPECT_EQ(titles[0], "一番目");
    EXPECT_EQ(dates[0], "2011/01/01 09:05");
    EXPECT_EQ(titles[1], "データなし");
    EXPECT_EQ(dates[1], "");
    EXPECT_EQ(titles[2], "三番目");
    EXPECT_EQ(enabled, std::vector<bool>(10, true));
    EXPECT_TRUE(firstFocused);
    EXPECT_EQ(x, 680);
    EXPECT_EQ(y, 550 + 56 * 6);
    // The entries are gone afterwards.
    Frames(2);
    EXPECT_TRUE(Entries().empty());
}

// A slot whose file is there but cannot be read holds something the player made: it is
// not shown as empty.
TEST_F(QuickSavePickerTest, AnUnreadableSlotIsNotShownAsEmpty) {
    sctest::WriteFile(Qsave(2), "damaged");
    WriteSave(Qsave(3), "三番目");
    {
        utimbuf times{kNewYear2011 + 300, kNewYear2011 + 300};
        ASSERT_EQ(::utime(QLibHostPath(Qsave(2).c_str()).c_str(), &times), 0);
    }
    // It says that it cannot be read, why and when it was written, as the load screen's
    // entry does; it can be saved over, not loaded.
    for (bool load : {false, true}) {
        std::vector<std::string> titles, dates, whys;
        std::vector<bool> enabled;
        AVGQuickSaveFileInfo scan(store);
        for (int32_t i = 0; i < 3 && scan.FindNext(); ++i) {
            ref_ptr<QSaveDataSelectSprite> entry = MakeRef<QSaveDataSelectSprite>(i, scan, load);
            titles.push_back(entry->GetTitle());
            dates.push_back(entry->GetDate());
            whys.push_back(entry->GetWhy());
            enabled.push_back(entry->IsEnabled());
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"データなし", "読み込めません", "三番目"}));
        EXPECT_EQ(dates[1], "2011/01/01 09:05");
        EXPECT_EQ(whys, (std::vector<std::string>{"", "ファイルが壊れています。（ヘッダーが途中で切れています）", ""}));
        EXPECT_EQ(enabled, (std::vector<bool>{!load, !load, true}));
    }
}

TEST_F(QuickSavePickerTest, LoadModeOffersOnlyUsedSlots) {
    WriteSave(Qsave(4), "四番目");
    std::vector<bool> enabled;
    bool fourthFocused = false;
    const int32_t chosen = Pick(true, [&](int frame) {
        std::vector<QSaveDataSelectSprite*> e = Entries();
        if (frame == 3) {
            for (QSaveDataSelectSprite* s : e) enabled.push_back(s->IsEnabled());
            fourthFocused = e[3]->IsFocused();
            // A left release over a disabled entry keeps the picker open.
            Point(690, 560);
            input->pos = POINT{690, 560};
            Release(1);
        }
        if (frame == 6) e[3]->SetOn(true);
    });
    EXPECT_EQ(chosen, 4);
    std::vector<bool> expected(10, false);
    expected[3] = true;
    EXPECT_EQ(enabled, expected);
    EXPECT_TRUE(fourthFocused);
}

// In a quick load, a click on a slot whose file is there but cannot be loaded says why,
// as the load screen's load does: a box with the cause and the file and one line in the
// system log, for each click; the column stays, and another slot can be chosen. The keys
// pass the slot over. A click on an empty slot tells nothing.
TEST_F(QuickSavePickerTest, AClickOnASlotThatCannotBeLoadedSaysWhyAndTheColumnStays) {
    sctest::WriteFile(Qsave(2), "damaged");
    WriteSave(Qsave(3), "三番目");
    qlibtest::SystemLogCapture log;
    gametest::FakeServices services;
    services.folder = store.userFolder();
    InstallQuickSavePicker(services);
    std::vector<size_t> boxesAt;
    bool thirdFocused = false;
    onFrame = [&, frame = 0]() mutable {
        std::vector<QSaveDataSelectSprite*> e = Entries();
        if (e.size() != 10) return;
        ++frame;
        if (frame == 3) {
            thirdFocused = e[2]->IsFocused();
            ReleaseOver(e[1]);  // the unreadable slot
        }
        if (frame == 6) {
            boxesAt.push_back(services.messages.size());
            ReleaseOver(e[1]);  // again
        }
        if (frame == 9) {
            boxesAt.push_back(services.messages.size());
            ReleaseOver(e[0]);  // an empty slot
        }
        if (frame == 12) {
            boxesAt.push_back(services.messages.size());
            e[2]->SetOn(true);
        }
    };
    EXPECT_EQ(game::SelectQuickSaveSlot(services, game::SaveLoadMode::Load), 3);
    onFrame = nullptr;
    EXPECT_TRUE(thirdFocused);
    EXPECT_EQ(boxesAt, (std::vector<size_t>{1, 2, 2}));
    const std::string why = "セーブデータを読み込めません。ファイルが壊れています。（ヘッダーが途中で切れています）";
    const std::string file = game::ShownPath(Qsave(2));
    ASSERT_EQ(services.messages.size(), 2u);
    for (const std::string& box : services.messages) EXPECT_EQ(box, why + "\n" + file);
    const std::string text = log.Text();
    const std::string line = platform::Cp932ToUtf8(why + " " + file);
    size_t lines = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << text;
    EXPECT_EQ(text.find(platform::Cp932ToUtf8("qsave01")), std::string::npos) << text;
    EXPECT_TRUE(services.asked.empty());
}

TEST_F(QuickSavePickerTest, CancelsWithoutAChoice) {
    // No quick saves at all: only cancelling ends a load; no entry has the focus.
    std::filesystem::remove_all(Folder("QUICKSAVE"));
    bool anyFocused = true;
    const uint32_t cancels[] = {QLIB_INPUT_CANCEL, 2, 1};
    for (uint32_t code : cancels) {
        const int32_t result = Pick(true, [&](int frame) {
            if (frame == 3) {
                anyFocused = false;
                for (QSaveDataSelectSprite* s : Entries()) anyFocused = anyFocused || s->IsFocused();
                input->pos = POINT{5, 5};  // outside the column
                Release(code);
            }
        });
        EXPECT_EQ(result, -1) << code;
        EXPECT_FALSE(anyFocused);
    }
}

// A director whose only part is its text window.
class TextWindowDirector : public qlibtest::NullDirector {
public:
    QLibScTextWindow* GetTextWindow() override { return window; }
    QLibScTextWindow* window = nullptr;
};

// On an 800 x 600 screen whose text window has its buttons along the bottom (from y 568),
// the ten rows stand above the buttons, none over another: the buttons stay in view
// instead of showing through the last row.
TEST_F(QuickSavePickerTest, TheColumnLeavesTheTextWindowButtonsInView) {
    constexpr int32_t kButtonTop = 568;
    InitRoot(800, 600);
    PartsPicture layout(800, 600);
    layout.Layer("%text", RECT{56, 452, 744, 556}).Layer("%textwin", RECT{0, 420, 800, 600});
    for (int i = 0; i < 7; ++i) layout.Layer("%menubtn", RECT{368 + 60 * i, kButtonTop, 424 + 60 * i, 590});
    AddPicture("pic/parts/frame/textframe.png", layout.Build());
    PartsPicture buttons(840, 22);
    buttons.Strip(420, 22, 2).Layer("off", RECT{0, 0, 420, 22}).Layer("on", RECT{0, 0, 420, 22});
    const char* names[7] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};
    for (int i = 0; i < 7; ++i) buttons.Layer("%parts", RECT{60 * i, 0, 60 * i + 56, 22}, names[i]);
    AddPicture("pic/parts/frame/frm_buttons.png", buttons.Build());
    ref_ptr<AVG_TextWindow> window = MakeRef<AVG_TextWindow>(nullptr);
    root->AddChild(window.Get(), 10);
    window->ShowBackgroundAndButtons();
    Frame();
    TextWindowDirector director;
    director.window = window.Get();
    player->director = &director;

    std::vector<RECT> rows;
    const int32_t result = Pick(false, [&](int frame) {
        if (frame != 3) return;
        for (QSaveDataSelectSprite* e : Entries()) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            e->GetPosition(&x, &y);
            e->GetSize(&w, &h);
            rows.push_back(RECT{x, y, x + w, y + h});
        }
        input->pos = POINT{5, 5};
        Release(QLIB_INPUT_CANCEL);
    });
    player->director = nullptr;
    window->Close();
    EXPECT_EQ(result, -1);
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].top, i == 0 ? 0 : rows[i - 1].bottom) << "row " << i + 1;
        EXPECT_LE(rows[i].bottom, kButtonTop) << "row " << i + 1 << " over the buttons";
    }
}

TEST_F(QuickSavePickerTest, InstalledAsTheQuickSaveChooser) {
    gametest::FakeServices services;
    InstallQuickSavePicker(services);
    onFrame = [&] {
        std::vector<QSaveDataSelectSprite*> e = Entries();
        if (e.size() == 10 && e[1]->IsFocused() == false && frames > 3) e[1]->SetOn(true);
    };
    EXPECT_EQ(game::SelectQuickSaveSlot(services, game::SaveLoadMode::Save), 2);
    onFrame = nullptr;
}

}  // namespace
