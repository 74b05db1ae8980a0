// The save and load screens in the demo game, played under Xvfb by tools/player_check:
// the story is saved at two pages through the game's save screen (first folder, the
// entry for a new save, the question, the notice below the screen's buttons, the folder
// page counting the save on the way out), then the load screen loads the older save and
// the story must go on from that page. Screenshots are compared with the approved
// pictures in tests/data/approved/demo_save/ (scripts/approve-player-shots
// "XvfbDemoSave.*"). Fails where Xvfb is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "approval.h"
#include "image/png_saver.h"
#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "storage/stream.h"
#include "tools/demo_builder/demo_save.h"

namespace {

using namespace xvfb;

constexpr int32_t kWidth = 800, kHeight = 600;

// Paints the rectangles of a capture black: what changes from run to run (the dates of
// the saves) is left out of the comparison.
void Blank(const fs::path& out, const std::string& name, const std::vector<RECT>& areas) {
    const fs::path file = out / (name + "_window.png");
    ref_ptr<IQBg> picture = LoadPng(file);
    ASSERT_TRUE(picture) << file;
    for (const RECT& r : areas)
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) picture->GetRows()[y][x] = 0xFF000000u;
    ref_ptr<QLibFileStream> stream = MakeRef<QLibFileStream>();
    ASSERT_TRUE(stream->Open(file.string().c_str(), "wb"));
    ASSERT_TRUE(QLibSucceeded(MakeRef<QLibPNGSaver>()->Save(stream.Get(), picture.Get(), nullptr)));
}

// The date line of the save list's entry at index (two columns, oldest first).
RECT DateLine(int32_t index) {
    using namespace demo_builder;
    const int32_t x = kSaveListX + (index % 2) * (kSaveEntryW + kSaveGap);
    const int32_t y = kSaveListY + (index / 2) * (kSaveEntryH + kSaveGap);
    return RECT{x + 8, y + 58, x + kSaveEntryW - 4, y + 84};
}

TEST(XvfbDemoSave, SavesAtTwoPagesAndLoadsTheOlderSaveWhereTheStoryGoesOn) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_save_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    // Saves on pages 6 and 8, the first loaded, then two more pages read (pages 9 and 10
    // of the run: the saved page again and the one after it).
    const playerrun::Run run = playerrun::RunCheck(
        out, game, "--pages 6 --route story:6,save,story:8,save,load:1,story:10,quit", "", playerrun::kStartNewGame);
    ASSERT_EQ(run.code, 0) << run.output;

    // Two saves; the load brought the first one's page back and the story went on from it
    // as it did the first time.
    const std::vector<std::string> saved = playerrun::LogLines(run.log, "saved ");
    ASSERT_EQ(saved.size(), 2u) << run.log;
    const std::string first = saved[0].substr(saved[0].find(' ') + 1);
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed "), std::vector<std::string>{first}) << run.log;
    std::vector<std::string> texts;  // by page, from page 1
    for (const std::string& line : playerrun::LogLines(run.log, "page "))
        texts.push_back(line.substr(line.find(' ') + 1));
    ASSERT_EQ(texts.size(), 10u) << run.log;
    EXPECT_EQ(texts[5], first);                // page 6
    EXPECT_EQ(texts[8], first);                // page 9: the saved page, loaded
    EXPECT_EQ(texts[9], texts[6]) << run.log;  // page 10: the one that followed it

    // Both notices "セーブしました。" stood clear of the screen's buttons.
    EXPECT_EQ(playerrun::LogLines(run.log, "notice "),
              (std::vector<std::string>{"clear of the buttons", "clear of the buttons"}))
        << run.log;

    // Back on the folder page after each save, the first folder counted it.
    EXPECT_EQ(playerrun::LogLines(run.log, "folder page: "),
              (std::vector<std::string>{"the first folder used", "the first folder used"}))
        << run.log;

    // The screens as approved: the save page of an empty folder (only the new entry), the
    // first save with its notice below the buttons, the load page with both saves (the
    // dates blanked), the story back on the saved page.
    for (const char* name : {"save1_page", "save1_done", "load_page", "loaded"})
        LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    Blank(out, "load_page", {DateLine(0), DateLine(1)});
    Blank(out, "save1_done", {DateLine(1), RECT{548, 316, 784, 340}});  // the entry's and the panel's date
    const fs::path approved = approval::ApprovedFolder("demo_save");
    const RECT heading{0, 0, kWidth, 90};  // title, name plate, buttons and sort buttons
    const RECT list{0, 90, 540, 560};      // the entries' texts
    approval::CheckShot(out, approved, "save1_page", {0, {heading, list}});
    approval::CheckShot(out, approved, "save1_done", {0, {heading, list, RECT{540, 50, kWidth, 560}}});
    approval::CheckShot(out, approved, "load_page", {0, {heading, list}});
    approval::CheckShot(out, approved, "loaded", {0, {RECT{0, 390, kWidth, kHeight}}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// F5 on a page with real X input (xdotool under openbox): the column of the quick-save slots
// stands above the text window's buttons, which stay in view, and its opaque rows show
// nothing of the page beneath them.
TEST(XvfbDemoSave, TheQuickSaveColumnLeavesTheButtonsInViewWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_qslots_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run =
        playerrun::RunCheck(out, game, "--input real --pages 1 --limit 20000 --route story:1,qslots,quit",
                            playerrun::InSession(session), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick-save "), std::vector<std::string>{"column clear of the buttons"})
        << run.log;

    LoadCapture(out, "qslots_", kWidth, kHeight);
    const RECT text{56, 452, 744, 556}, buttons{360, 560, kWidth, 596};  // page text, button labels
    const RECT column{340, 40, 640, 570};                                // the slots' numbers and "データなし"
    approval::CheckShot(out, approval::ApprovedFolder("demo_save"), "qslots", {0, {column, text, buttons}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// Two saves of the first page (before the name entry, which would need keys for the names)
// in the first folder, whose information trees are damaged on disk (the game state after
// them whole), handled with real X input (xdotool under openbox): on the load screen,
// opened through the system menu by a right click, each is an entry without a title whose
// right-click menu offers load, delete and rename; the first is renamed through the
// dialog (the name typed), the second deleted, and the first, loaded through the panel,
// brings its page back.
TEST(XvfbDemoSave, ASaveWhoseInformationIsDamagedLoadsRenamesAndDeletesWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_damaged_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run =
        playerrun::RunCheck(out, game,
                            "--input real --pages 1 --limit 60000 --route "
                            "story:1,save,save,damage_info,rename_menu:1,delete_menu:2,load_menu:1,quit",
                            playerrun::InSession(session), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;

    const std::vector<std::string> saved = playerrun::LogLines(run.log, "saved ");
    ASSERT_EQ(saved.size(), 2u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "damaged the information of "), std::vector<std::string>{"2 saves"})
        << run.log;
    // Both entries: no title, usable, and their menus offer every command.
    EXPECT_EQ(playerrun::LogLines(run.log, "entry "),
              (std::vector<std::string>{"1: title '', opens", "2: title '', opens"}))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "right-click menu:"),
              (std::vector<std::string>{" open delete rename close", " open delete rename close"}))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "renamed "), std::vector<std::string>{"entry 1 to 'Renamed'"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "deleted "), std::vector<std::string>{"entry 2, 1 left"}) << run.log;
    // The renamed save loads: its page is back.
    const std::string first = saved[0].substr(saved[0].find(' ') + 1);
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed "), std::vector<std::string>{first}) << run.log;

    // The load page with the renamed entry as approved (the dates blanked, and the page's
    // end mark in the panel's picture, which bobs: the save caught it wherever it was).
    LoadCapture(out, "renamed_", kWidth, kHeight);
    Blank(out, "renamed", {DateLine(0), DateLine(1), RECT{548, 316, 784, 340}, RECT{652, 222, 676, 246}});
    const fs::path approved = approval::ApprovedFolder("demo_save");
    approval::CheckShot(out, approved, "renamed", {0, {RECT{0, 0, 540, 90}, RECT{0, 90, 540, 560}}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A save folder the player may not read (every right to SAVEDATA01 taken after a save
// into it), with real X input: the load screen, which opens on that folder, says why in
// a box naming the folder instead of showing an empty page; the folder's row says it
// cannot be read, and opening it from there says why again; on the save screen a save
// into it fails with that reason, not as a full disk or a generic failure. The system log
// names the folder. The player runs without the rights that pass over file modes (root
// has them).
TEST(XvfbDemoSave, AFolderThePlayerMayNotReadIsToldOnBothScreensWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_locked_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    ASSERT_TRUE(OnPath("setpriv")) << "setpriv not installed";
    const fs::path game = out / "game";

    const fs::path session = playerrun::WriteOpenboxSession(out);
    // The error box of the folder is the run's to expect (each is written to its output).
    const std::string why = platform::Cp932ToUtf8("フォルダを読む権限がありません。");
    ::setenv("QLIB_CHECK_EXPECTED_BOX", why.c_str(), 1);
    const playerrun::Run run = playerrun::RunCheck(
        out, game,
        "--input real --pages 1 --limit 60000 --route "
        "story:1,save,lock_first_folder,locked_load_menu,locked_save_menu,quit",
        playerrun::InSession(session) + "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- ",
        playerrun::kStartNewGame);
    ::unsetenv("QLIB_CHECK_EXPECTED_BOX");
    // The folder back to its owner, for the checks and the clean-up.
    fs::path folder;
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "SAVEDATA01") folder = e->path();
    if (!folder.empty()) ::chmod(folder.c_str(), 0755);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    ASSERT_FALSE(folder.empty());

    EXPECT_EQ(playerrun::LogLines(run.log, "saved ").size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "locked the first folder").size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "locked page: "), std::vector<std::string>{"0 entries"}) << run.log;
    // Its row, on the load screen and on the save screen.
    EXPECT_EQ(playerrun::LogLines(run.log, "folder row: "),
              (std::vector<std::string>{"[読み取る権限がありません]", "[読み取る権限がありません]"}))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "opened the locked folder").size(), 1u) << run.log;
    // The error box of the load screen opening on it, of its row opened, of the save
    // screen opening on it, each naming the folder; then the game's box of the save.
    const std::string told = "expected message box \"" + platform::Cp932ToUtf8("エラー") +
                             "\": " + platform::Cp932ToUtf8("このフォルダのセーブデータを読み込めません。") + why +
                             "\n" + folder.string() + "\n";
    size_t count = 0;
    for (size_t at = run.output.find(told); at != std::string::npos; at = run.output.find(told, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << run.output;
    const std::vector<std::string> boxes = playerrun::LogLines(run.log, "box ");
    ASSERT_EQ(boxes.size(), 1u) << run.log;
    EXPECT_EQ(boxes[0], "セーブに失敗しました。セーブデータのフォルダを読み書きする権限がありません。" +
                            platform::Utf8ToCp932(folder.string()));

    // The system log names the folder with the reason.
    std::string systemLog;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "system.log") systemLog += ReadAll(e->path());
    EXPECT_NE(systemLog.find(platform::Cp932ToUtf8("フォルダを読む権限がありません。")), std::string::npos)
        << systemLog;
    EXPECT_NE(systemLog.find(folder.string()), std::string::npos) << systemLog;
    const std::string saveFailed = platform::Cp932ToUtf8("セーブデータのフォルダを読み書きする権限がありません。");
    const size_t failedAt = systemLog.find(saveFailed);
    EXPECT_NE(failedAt, std::string::npos) << systemLog;
    // The failed save is one line, with the folder on it.
    if (failedAt != std::string::npos) {
        const size_t start = systemLog.find_last_of("\r\n", failedAt) + 1;
        const std::string line = systemLog.substr(start, systemLog.find_first_of("\r\n", failedAt) - start);
        EXPECT_NE(line.find(platform::Cp932ToUtf8("セーブに失敗しました。")), std::string::npos) << systemLog;
        EXPECT_NE(line.find(folder.string()), std::string::npos) << systemLog;
    }
    for (const char* shot : {"locked_folders", "locked_save_box"})
        EXPECT_TRUE(fs::exists(out / (std::string(shot) + "_window.png"))) << shot;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A quick save whose folder cannot be read any more once the load screen shows it, with
// real X input: the quick-save folder opened on the load screen, its first slot picked,
// every right to QUICKSAVE taken from its owner, then ロードする clicked: instead of the
// question the game's box says why with the file, and the system log has one line of it;
// once the box is answered the load screen is still there, and closing it the game goes
// on at the page it was opened on. The player runs without the rights that pass over file
// modes (root has them).
TEST(XvfbDemoSave, ALoadFromAQuickSaveFolderThatCannotBeReadAnyMoreIsToldWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_lockedq_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    ASSERT_TRUE(OnPath("setpriv")) << "setpriv not installed";
    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 1 --limit 60000 --route story:1,qsave_keys,locked_quick_load_menu,quit",
        playerrun::InSession(session) + "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- ",
        playerrun::kStartNewGame);
    // The folder back to its owner, for the checks and the clean-up.
    fs::path folder;
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "QUICKSAVE") folder = e->path();
    if (!folder.empty()) ::chmod(folder.c_str(), 0755);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    ASSERT_FALSE(folder.empty());

    const std::vector<std::string> saved = playerrun::LogLines(run.log, "quick saved by key ");
    ASSERT_EQ(saved.size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "locked the quick-save folder").size(), 1u) << run.log;
    const std::string file = platform::Utf8ToCp932((folder / "qsave01.sav").string());
    const std::string why = "セーブデータを読み込めません。フォルダを読む権限がありません。";
    const std::vector<std::string> boxes = playerrun::LogLines(run.log, "box ");
    ASSERT_EQ(boxes.size(), 1u) << run.log;
    EXPECT_EQ(boxes[0].rfind(why, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed after the box "), saved) << run.log;
    EXPECT_TRUE(fs::exists(out / "lockedq_box_window.png"));

    // One line in the system log, with the cause and the file.
    std::string systemLog;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "system.log") systemLog += ReadAll(e->path());
    const std::string line = platform::Cp932ToUtf8(why + " " + file);
    const size_t at = systemLog.find(line);
    EXPECT_NE(at, std::string::npos) << systemLog;
    EXPECT_EQ(systemLog.find(platform::Cp932ToUtf8("セーブデータを読み込めません。"), at + 1), std::string::npos)
        << systemLog;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// Quick saves judged alike everywhere, with real X input (xdotool under openbox): the
// first slot's save, whose backlog trailer then declares 64 MiB + 1 (its bytes there, a
// hole), a file of 10 bytes, the save cut to 2,000 bytes and a link to it in the next
// three slots. F5's column shows the three as unreadable with their dates and why, and
// offers only the first; the load screen's entries and panel say the same, the first
// visit telling of the three once; the first slot, loaded from the column, brings its page
// back without its backlog, and the system log says so in one line. The last slot then
// gets a save refused for the longest cause (a game state of 4294967295 bytes): a click
// on it in F5's column says why in a box and one log line, and the column stays; the
// menu bar's quick-load submenu, its entry shortened, lies inside the window beside the
// load menu.
TEST(XvfbDemoSave, DamagedQuickSavesAreJudgedAlikeInTheColumnAndOnTheLoadScreenWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_unreadq_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path session = playerrun::WriteOpenboxSession(out);
    const std::string box = platform::Cp932ToUtf8("読み込めないセーブデータが3個あります。");
    ::setenv("QLIB_CHECK_EXPECTED_BOX", box.c_str(), 1);
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 1 --limit 90000 --route "
        "story:1,qsave_keys,damage_quick_saves,oversize_quick_trailer,qslots_judged,unreadable_quick_menu:2,"
        "unreadable_quick_menu:3,unreadable_quick_menu:4,oversize_quick_state:10,qslot_unreadable_click:10,"
        "menubar_quickload_fits,qload_keys:1,quit",
        playerrun::InSession(session), playerrun::kStartNewGame);
    ::unsetenv("QLIB_CHECK_EXPECTED_BOX");
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "damaged quick saves 2 3 4").size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "oversized the trailer of qsave01.sav").size(), 1u) << run.log;
    // The box of the three, once (the later visits tell nothing new).
    size_t boxes = 0;
    for (size_t at = run.output.find("expected message box"); at != std::string::npos;
         at = run.output.find("expected message box", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 1u) << run.output;

    // F5's column: the title with the date, why on the date's line, both whole.
    const std::vector<std::string> slots = playerrun::LogLines(run.log, "slot ");
    ASSERT_GE(slots.size(), 10u) << run.log;
    EXPECT_NE(slots[0].find(" |  | chosen"), std::string::npos) << slots[0];
    const std::string causes[] = {"ファイルが壊れています。（ヘッダーが途中で切れています）",
                                  "ファイルが壊れています。（", "通常のファイルではありません（リンクなど）。"};
    for (int i = 0; i < 3; ++i) {
        const std::string& slot = slots[size_t(i + 1)];
        EXPECT_EQ(slot.rfind(std::to_string(i + 2) + ": 読み込めません | 20", 0), 0u) << slot;  // its date
        EXPECT_NE(slot.find(" | " + causes[i]), std::string::npos) << slot;
        EXPECT_NE(slot.find(" | not chosen | shown 読み込めません  20"), std::string::npos) << slot;
        EXPECT_EQ(slot.find(", cut"), std::string::npos) << slot;
    }
    EXPECT_EQ(slots[4], "5: データなし |  |  | not chosen | shown データなし, whole / , whole");

    // The load screen's entries and panel, each text whole in its place.
    const std::vector<std::string> entry = playerrun::LogLines(run.log, "unreadable entry: ");
    const std::vector<std::string> panel = playerrun::LogLines(run.log, "unreadable panel: ");
    ASSERT_EQ(entry.size(), 3u) << run.log;
    ASSERT_EQ(panel.size(), 3u) << run.log;
    const std::string title = "読み込めません, whole | ";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry[size_t(i)].rfind(title, 0), 0u) << entry[size_t(i)];
        const std::string date = entry[size_t(i)].substr(title.size());
        EXPECT_NE(date.find("分, whole"), std::string::npos) << entry[size_t(i)];
        EXPECT_EQ(panel[size_t(i)].rfind(title + date + " | " + causes[i], 0), 0u) << panel[size_t(i)];
        EXPECT_NE(panel[size_t(i)].find(", whole", title.size() + date.size()), std::string::npos) << panel[size_t(i)];
        // The column judged it alike.
        const std::string& slot = slots[size_t(i + 1)];
        const std::string cause = panel[size_t(i)].substr(title.size() + date.size() + 3);
        EXPECT_NE(slot.find(" | " + cause.substr(0, cause.rfind(", whole")) + " | "), std::string::npos)
            << slot << " / " << cause;
    }
    for (const char* shot : {"qslots_judged", "unreadable_quick2", "unreadable_quick3", "unreadable_quick4",
                             "qslot_unreadable_box", "qslot_unreadable_after", "menubar_quickload_fits"})
        EXPECT_TRUE(fs::exists(out / (std::string(shot) + "_window.png"))) << shot;

    // The click on the last slot in F5's column: a box with why and the file, once, and
    // the column stayed.
    EXPECT_EQ(playerrun::LogLines(run.log, "oversized the game state of qsave10.sav").size(), 1u) << run.log;
    const std::string longest = "ゲームの状態が大きすぎます。（4294967295バイト、上限16777216バイト）";
    const std::vector<std::string> shownBoxes = playerrun::LogLines(run.log, "box ");
    ASSERT_EQ(shownBoxes.size(), 1u) << run.log;
    EXPECT_EQ(shownBoxes[0].rfind("セーブデータを読み込めません。" + longest, 0), 0u) << shownBoxes[0];
    EXPECT_NE(shownBoxes[0].find("qsave10.sav"), std::string::npos) << shownBoxes[0];
    EXPECT_EQ(playerrun::LogLines(run.log, "the column stays after the box").size(), 1u) << run.log;
    // The menu bar's quick loads with that cause inside the window, beside the load menu.
    EXPECT_EQ(playerrun::LogLines(run.log, "menubar keys: the quick loads inside the window, beside ロード").size(), 1u)
        << run.log;

    // The first slot loads without its backlog: its page is back, and the log says so once.
    const std::vector<std::string> saved = playerrun::LogLines(run.log, "quick saved by key ");
    ASSERT_EQ(saved.size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick loaded by key "), saved) << run.log;
    std::string systemLog;
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "system.log") systemLog += ReadAll(e->path());
    const std::string leftOut = platform::Cp932ToUtf8(
        "バックログの記録を読み込めないため、バックログなしでロードしました。バックログの記録が大きすぎます。（"
        "67108865バイト、上限67108864バイト） ");
    const size_t at = systemLog.find(leftOut);
    EXPECT_NE(at, std::string::npos) << systemLog;
    EXPECT_EQ(systemLog.find(leftOut, at + 1), std::string::npos) << systemLog;
    EXPECT_NE(systemLog.find("qsave01.sav", at), std::string::npos) << systemLog;
    // The click's one line, with the cause and the file.
    const std::string refused = platform::Cp932ToUtf8("セーブデータを読み込めません。" + longest + " ");
    const size_t told = systemLog.find(refused);
    EXPECT_NE(told, std::string::npos) << systemLog;
    EXPECT_EQ(systemLog.find(refused, told + 1), std::string::npos) << systemLog;
    EXPECT_NE(systemLog.find("qsave10.sav", told), std::string::npos) << systemLog;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A folder of 30,000 saves of an earlier year (every player's after New Year), with real
// X input: its row on the folder page and the panel each show the count and the whole
// date on one line of their place (the row's narrower place in figures).
TEST(XvfbDemoSave, AFolderOfManySavesOfAnEarlierYearShowsItsWholeDate) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_widest_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 1 --limit 60000 --route story:1,save,fill_first_folder,folders_menu,quit",
        playerrun::InSession(session), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    const std::vector<std::string> filled = playerrun::LogLines(run.log, "filled the first folder: ");
    ASSERT_EQ(filled.size(), 1u) << run.log;
    const std::string year = filled[0].substr(filled[0].size() - 7, 4);
    EXPECT_EQ(playerrun::LogLines(run.log, "folder row: "),
              std::vector<std::string>{"[30000個]最終使用:" + year + "年12月"})
        << run.log;
    for (const char* place : {"folder row shown: ", "folder panel shown: "}) {
        const std::vector<std::string> shown = playerrun::LogLines(run.log, place);
        ASSERT_EQ(shown.size(), 1u) << run.log;
        EXPECT_EQ(shown[0].rfind("[30000個]", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find(year), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("12"), std::string::npos) << shown[0];
        const std::string end = ", one line";
        EXPECT_EQ(shown[0].compare(shown[0].size() - std::min(shown[0].size(), end.size()), end.size(), end), 0)
            << shown[0];
    }
    EXPECT_TRUE(fs::exists(out / "folders_window.png"));
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// Three quick saves, the third deleted on the load screen with real X input (xdotool under
// openbox, through its right-click menu): the quick saves' page shows its ten slots before
// and at once after, the third an empty slot where its save was.
TEST(XvfbDemoSave, ADeletedQuickSaveLeavesItsSlotEmptyAtOnceWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_qdelete_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 1 --limit 90000 --route story:1,qsave_keys:1,qsave_keys:2,qsave_keys:3,"
        "delete_quick_menu:3,quit",
        playerrun::InSession(session), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick saved by key ").size(), 3u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick page: "),
              std::vector<std::string>{"10 entries, 10 shown, 3 saves, 7 empty"})
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick page after the delete: "),
              std::vector<std::string>{"10 entries, 10 shown, 2 saves, 8 empty, slot 3 disable"})
        << run.log;
    EXPECT_TRUE(fs::exists(out / "quick_deleted_window.png"));
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A folder of 30,000 saves on the save screen with real X input: where the entry for a new
// save would be, an entry says the folder is full with the count and the limit, each line
// whole in its place; clicked, the panel says it too and where to save instead, and
// offers no save.
TEST(XvfbDemoSave, AFullFolderSaysSoWhereTheEntryForANewSaveWouldBeWithRealXInput) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_full_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 1 --limit 60000 --route story:1,save,fill_first_folder,full_folder_save_menu,quit",
        playerrun::InSession(session), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    ASSERT_EQ(playerrun::LogLines(run.log, "filled the first folder: ").size(), 1u) << run.log;
    const std::string full = "このフォルダはいっぱいです, whole | 30000個（上限1000個）, whole";
    EXPECT_EQ(playerrun::LogLines(run.log, "full entry: "), std::vector<std::string>{"full | " + full}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "new entries: "), std::vector<std::string>{"0"}) << run.log;
    const std::vector<std::string> panel = playerrun::LogLines(run.log, "full panel: ");
    ASSERT_EQ(panel.size(), 1u) << run.log;
    EXPECT_EQ(panel[0].rfind(full + " | 1つのフォルダにセーブできるのは1000個までです。", 0), 0u) << panel[0];
    const std::string end = ", whole | save button hidden";
    EXPECT_EQ(panel[0].compare(panel[0].size() - std::min(panel[0].size(), end.size()), end.size(), end), 0)
        << panel[0];
    EXPECT_TRUE(fs::exists(out / "full_folder_window.png"));
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
