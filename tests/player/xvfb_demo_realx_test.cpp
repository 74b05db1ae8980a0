// The demo game played with real X input: an X server (Xvfb) with a stacking window
// manager (openbox), and every click, key and typed name sent through the X server's
// XTEST extension by xdotool (tools/player_check --input real), so the input takes the
// way a person's does: the window manager's frame, the window system's events and SDL's
// translation of them. Every click is an instant one (xdotool click: the press and the
// release back to back). The run walks the opening, the title, the name entry (typed),
// the pages, the system menu by a right click (the pointer resting on a command must
// focus it), a save and its load through that menu, Print Screen (a screenshot and its
// shutter sound), the choice and its ending, and a quick save and quick load by their keys.
// Screenshots are compared with the approved pictures in tests/data/approved/demo_realx/
// (scripts/approve-player-shots "XvfbDemoRealX.*"). Skipped where Xvfb is not installed;
// fails when the window manager or xdotool is missing (scripts/install-deps --tests installs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "approval.h"
#include "audio_match.h"
#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "tools/player_check_audio.h"

namespace {

using namespace xvfb;
namespace pc = playercheck;

constexpr int32_t kWidth = 800, kHeight = 600;

// The family and given names typed (UTF-8): 山田 太郎.
const std::string kFamily = "\xE5\xB1\xB1\xE7\x94\xB0", kGiven = "\xE5\xA4\xAA\xE9\x83\x8E";

// The desktop-like session of these runs, with keys for the names typed.
fs::path WriteSession(const fs::path& out) { return playerrun::WriteNamesSession(out, kFamily + kGiven); }

bool Logged(const std::string& log, const std::string& line) {
    for (const std::string& l : playerrun::LogLines(log, ""))
        if (l == line) return true;
    return false;
}

// How far a save's picture (a smaller copy of the screen) is from a capture of the whole
// screen: the mean difference of their channels (0-255), each of the picture's pixels
// against the mean of the capture's pixels it stands for.
double MeanDifferenceFromShrunk(IQBg* picture, IQBg* capture) {
    const int32_t w = picture->GetSizePtr()->cx, h = picture->GetSizePtr()->cy;
    const int32_t cw = capture->GetSizePtr()->cx, ch = capture->GetSizePtr()->cy;
    if (w <= 0 || h <= 0 || w > cw || h > ch) return 255;
    double sum = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double mean[3] = {0, 0, 0};
            int32_t n = 0;
            for (int32_t cy = y * ch / h; cy < (y + 1) * ch / h; ++cy)
                for (int32_t cx = x * cw / w; cx < (x + 1) * cw / w; ++cx, ++n)
                    for (int32_t c = 0; c < 3; ++c) mean[c] += (At(capture, cx, cy) >> (8 * c)) & 0xFF;
            for (int32_t c = 0; c < 3; ++c)
                sum += std::abs(double((At(picture, x, y) >> (8 * c)) & 0xFF) - mean[c] / std::max(n, 1));
        }
    return sum / (3.0 * w * h);
}

TEST(XvfbDemoRealX, PlaysWithRealXInputThroughTheTitleNamesSystemMenuSaveLoadAndAChoice) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_realx_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    // 山田 太郎 typed; Print Screen on page 3 (no voice over the shutter); saved on page 5
    // through the system menu, loaded again through it, then read on to the first choice
    // item's ending, with a quick save on its second page (F1, the fourth slot), read one
    // page on and quick-loaded from that slot (F5).
    const fs::path session = WriteSession(out);
    const playerrun::Run run = playerrun::RunCheck(
        out, game,
        "--input real --pages 5 --choice 1 --limit 110000 --family " + kFamily + " --given " + kGiven +
            " --route opening,title,story:3,shot,story:5,save_menu,load_menu:1,story:9,qsave_keys:4,story:10,"
            "qload_keys:4,story,title_again,quit",
        playerrun::InSession(session));
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_NE(run.output.find("session: keys for the names"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;

    // The names arrived typed key by key, the pointer's rest focused the start button and
    // the menu's commands, the load brought the saved page back, and the story went on to
    // the chosen ending.
    EXPECT_EQ(playerrun::LogLines(run.log, "names "), std::vector<std::string>{"山田 太郎"}) << run.log;
    EXPECT_TRUE(Logged(run.log, "title: hovered start")) << run.log;
    EXPECT_TRUE(Logged(run.log, "system menu: hovered save")) << run.log;
    EXPECT_TRUE(Logged(run.log, "system menu: hovered load")) << run.log;
    const std::vector<std::string> saved = playerrun::LogLines(run.log, "saved ");
    ASSERT_EQ(saved.size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed "), std::vector<std::string>{saved[0].substr(2)}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "choice "), std::vector<std::string>{"1"}) << run.log;
    // Print Screen took a screenshot, and its shutter sounded right after the key.
    const std::vector<std::string> shots = playerrun::LogLines(run.log, "screenshot ");
    ASSERT_EQ(shots.size(), 1u) << run.log;
    EXPECT_EQ(shots[0].substr(0, 3), "cap");
    EXPECT_EQ(shots[0].substr(shots[0].size() - 4), ".jpg");
    {
        pc::Pcm pcm;
        ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
        const pc::Marks marks = pc::ReadMarks(out / "marks.txt");
        ASSERT_TRUE(marks.count("shot")) << "no mark of the key in the audio";
        const double at = double(marks.at("shot")) / pc::kAudioRate;
        const std::vector<float> shutter = audiomatch::DecodeMono(out / "game.work" / "sys_shot.ogg", 1.0);
        ASSERT_FALSE(shutter.empty());
        EXPECT_GT(audiomatch::Find(audiomatch::CaptureMono(pcm), shutter, at - 0.5, at + 2.0).correlation, 0.5);
    }
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    ASSERT_GE(pages.size(), 10u) << run.log;
    EXPECT_EQ(pages.back().substr(pages.back().find(' ') + 1), "―― おわり ――");

    // The quick load resumed on the page its slot's save shows (its text and its picture),
    // the page F1 was pressed on, not on an earlier page of the story.
    const std::vector<std::string> umbrella = {"一本の傘に、≪二人で≫入る。"};
    EXPECT_EQ(playerrun::LogLines(run.log, "quick saved by key "), umbrella) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick save 4 shows "), umbrella) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick loaded by key "), umbrella) << run.log;
    {
        // The picture is a smaller JPEG of the screen, and the rain moves: the page it shows
        // differs from the page resumed by about 7 on average, another page by 30 or more.
        ref_ptr<IQBg> picture = LoadPng(out / "qsave4_picture.png");
        ref_ptr<IQBg> resumed = LoadCapture(out, "qloaded_", kWidth, kHeight);
        ASSERT_TRUE(picture && resumed) << "the quick save's picture or the page resumed is missing";
        EXPECT_LT(MeanDifferenceFromShrunk(picture.Get(), resumed.Get()), 15.0)
            << "the quick save's picture and the page its load resumed differ";
    }

    // What the window showed, as approved: the menus with the hovered command, the page
    // loaded through them, and the screens the instant clicks led to.
    for (const char* name :
         {"title", "title_hover", "page5", "sysmenu_save", "sysmenu_load", "loaded", "choice", "end", "title_again"})
        LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    const fs::path approved = approval::ApprovedFolder("demo_realx");
    const RECT textWindow{0, 390, kWidth, kHeight};  // name plate, text, button labels
    const RECT titleText{180, 140, 620, 300}, startButton{290, 440, 510, 510};
    const RECT menu{395, 265, 585, kHeight};  // the system menu, at the pointer
    approval::CheckShot(out, approved, "title", {4, {titleText, startButton}});
    approval::CheckShot(out, approved, "title_hover", {4, {titleText, startButton}});  // the start button hovered
    approval::CheckShot(out, approved, "name", {0, {RECT{200, 250, 600, 350}, textWindow}});
    approval::CheckShot(out, approved, "sysmenu_save", {0, {menu, textWindow}});
    approval::CheckShot(out, approved, "sysmenu_load", {0, {menu, textWindow}});
    for (const char* name : {"page5", "loaded", "end"}) approval::CheckShot(out, approved, name, {0, {textWindow}});
    approval::CheckShot(out, approved, "choice", {0, {RECT{150, 220, 650, 350}, textWindow}});
    approval::CheckShot(out, approved, "title_again", {4, {titleText, startButton}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// The pixels of two captures that differ outside the rectangles left out, with the first
// such pixel ("none" when they agree).
std::string DifferingPixels(IQBg* a, IQBg* b, const std::vector<RECT>& leftOut, size_t* count) {
    *count = 0;
    std::string first = "none";
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            bool skipped = false;
            for (const RECT& r : leftOut) skipped = skipped || approval::Inside(r, x, y);
            if (skipped || At(a, x, y) == At(b, x, y)) continue;
            if ((*count)++ == 0) first = "first at " + std::to_string(x) + "," + std::to_string(y);
        }
    return first;
}

// The choice 「どうする？」 with three characters on the stage, as played, then quick-saved
// with F1 and quick-loaded with F5 (a click on the first slot of each column, yes to the
// question), then saved and loaded through the load screen with real clicks: each load
// brings the stage back as it was played, the same characters drawn in the same order
// (who covers whom where they overlap), the same pixels outside the choice's buttons and
// the text window.
TEST(XvfbDemoRealX, TheChoicePageLoadedShowsItsStandsAsPlayed) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_stand_order_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 0 --limit 60000 --route story:choice,stands_shot:played,qsave_keys,qload_keys,"
        "stands_shot:quickloaded,save,load:1,stands_shot:loaded,quit",
        playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick loaded by key "), std::vector<std::string>{"(choice)"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed "), std::vector<std::string>{"(choice) with the text window"})
        << run.log;

    // The drawing order: the three of them, as played.
    const std::vector<std::string> played = playerrun::LogLines(run.log, "stand order played ");
    ASSERT_EQ(played.size(), 1u) << run.log;
    EXPECT_EQ(std::count(played[0].begin(), played[0].end(), ' '), 2) << played[0];
    for (const char* loaded : {"quickloaded", "loaded"})
        EXPECT_EQ(playerrun::LogLines(run.log, std::string("stand order ") + loaded + " "), played) << loaded;

    // The pictures, pixel for pixel, but for the choice's buttons (the pointer may rest on
    // one) and the text window.
    ref_ptr<IQBg> asPlayed = LoadCapture(out, "played_", kWidth, kHeight);
    ASSERT_TRUE(asPlayed);
    const std::vector<RECT> leftOut = {RECT{150, 220, 650, 350}, RECT{0, 390, kWidth, kHeight}};
    for (const char* name : {"quickloaded", "loaded"}) {
        ref_ptr<IQBg> asLoaded = LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
        ASSERT_TRUE(asLoaded) << name;
        size_t count = 0;
        const std::string first = DifferingPixels(asPlayed.Get(), asLoaded.Get(), leftOut, &count);
        EXPECT_EQ(count, 0u) << name << ": " << count << " pixels differ from the page as played, " << first;
    }

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// On a page without a voice the text window's VOICE button is greyed: a real click on it
// (the pointer resting there first) leaves the page as it is; a click on the page then
// turns it.
TEST(XvfbDemoRealX, AClickOnTheGreyedVoiceButtonLeavesThePage) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_voice_click_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    // The third page (「…で立ち尽くしていると…」) has no voice.
    const playerrun::Run run = playerrun::RunCheck(out, game, "--input real --pages 3 --route story:3,voice_click,quit",
                                                   playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "voice click: "),
              (std::vector<std::string>{"the voice button greyed", "the page stayed", "a click on the page turned it"}))
        << run.log;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A save that will not load, asked for in a running game through the desktop (a later
// start of the player hands its "load:" over) and through the load screen with real
// clicks: the game's box names the cause and the file, and once it is answered the game
// goes on at the same page; the load screen stays open under the box. A save outside the
// save folders, handed over the same way, is refused with a box that says so with the
// file and the save folder of now.
TEST(XvfbDemoRealX, ASaveThatWillNotLoadIsToldAndTheGameGoesOnAtTheSamePage) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_badload_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game",
        "--input real --pages 0 --limit 60000 --family " + kFamily + " --given " + kGiven +
            " --route story:3,save_menu,story:4,damage,handover:save,badload_menu:1,handover:outside,quit",
        playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "damaged "), std::vector<std::string>{"1"}) << run.log;
    const std::vector<std::string> handed = playerrun::LogLines(run.log, "handover load:n00");
    ASSERT_EQ(handed.size(), 2u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "handover: the later start ended with "),
              (std::vector<std::string>{"0", "0"}))
        << run.log;
    const std::vector<std::string> boxes = playerrun::LogLines(run.log, "box ");
    ASSERT_EQ(boxes.size(), 3u) << run.log;
    const std::string save = platform::Utf8ToCp932(handed[0]), outside = platform::Utf8ToCp932(handed[1]);
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(boxes[i].find("セーブデータを読み込めません。ファイルが壊れています。（ゲームの状態）"), 0u)
            << boxes[i];
        EXPECT_NE(boxes[i].find(save), std::string::npos) << boxes[i];
    }
    EXPECT_EQ(boxes[2].find("ロードできません。セーブデータのフォルダの外にあるファイルはロードできません。"), 0u)
        << boxes[2];
    EXPECT_NE(boxes[2].find(outside), std::string::npos) << boxes[2];
    EXPECT_NE(boxes[2].find("今のセーブデータのフォルダ："), std::string::npos) << boxes[2];
    // The same page each time the box was answered (each step also compares it with the
    // page before the load was asked for).
    const std::vector<std::string> after = playerrun::LogLines(run.log, "after the box ");
    ASSERT_EQ(after.size(), 2u) << run.log;
    EXPECT_FALSE(after[0].empty());
    EXPECT_EQ(after[1], after[0]);
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed after the box "), std::vector<std::string>{after[0]}) << run.log;
    for (const char* shot : {"handover_save_box", "handover_save_after", "badload_box", "badload_screen",
                             "badload_after", "handover_outside_box", "handover_outside_after"})
        EXPECT_TRUE(fs::exists(out / (std::string(shot) + "_window.png"))) << shot;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// While the configuration sheet is open, a button of the game beside it takes neither
// the pointer resting on it nor a click (the game reads the pointer's position itself,
// past the dialog); once the sheet is cancelled, the same move focuses the button.
TEST(XvfbDemoRealX, TheConfigurationSheetKeepsTheGamesButtonsFromThePointer) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_sheet_hover_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const playerrun::Run run =
        playerrun::RunCheck(out, game, "--input real --pages 2 --route opening,title,story:2,sheet_hover,quit",
                            playerrun::InSession(WriteSession(out)));
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(playerrun::LogLines(run.log, "sheet: hover reached").empty()) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "sheet: closed, hovered ").size(), 1u) << run.log;

    // The sheet over the page, the button under the pointer drawn as at rest.
    const RECT textWindow{0, 390, kWidth, kHeight};
    approval::CheckShot(out, approval::ApprovedFolder("demo_realx"), "sheet_hover",
                        {0, {RECT{90, 45, 710, 555}, textWindow}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// At the choice, the text's font is changed through the system menu's "設定" (a right
// click on the text window, the font list of the sheet's first page, OK): the window
// shows what it showed before, now in the new font, and whichever answer is taken, the
// next page starts with its own text, not with the question before the choice.
TEST(XvfbDemoRealX, AFontChangeAtTheChoiceLeavesTheNextPageItsOwnText) {
    struct Case {
        int32_t choice;
        int32_t face;          // the face taken, counted after the one in use
        const char* nextPage;  // what the first page after the answer shows
    } cases[] = {
        {1, 1, "栞は少し驚いて、それから笑った。"},
        {2, 2, "雨の中へ走り出す。背中に声が届いた。"},
    };
    const std::string lineBefore = "どうする？";
    std::vector<std::string> faces;
    for (const Case& c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice));
        const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_font_", playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        const playerrun::Run run =
            playerrun::RunCheck(out, out / "game",
                                "--input real --pages 0 --choice " + std::to_string(c.choice) +
                                    " --route story:choice,font:" + std::to_string(c.face) + ",story,quit",
                                playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
        ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
        ASSERT_EQ(run.code, 0) << run.output;

        // What the window showed page by page, before the choice and after the answer.
        std::vector<std::string> before, after;
        bool answered = false;
        for (const std::string& line : playerrun::LogLines(run.log, "")) {
            if (line == "choice " + std::to_string(c.choice)) answered = true;
            if (line.rfind("shows ", 0) == 0) (answered ? after : before).push_back(line.substr(line.find(' ', 6) + 1));
        }
        ASSERT_FALSE(before.empty()) << run.log;
        ASSERT_FALSE(after.empty()) << run.log;
        EXPECT_EQ(before.back(), lineBefore);
        // The face changed, and the window at the choice shows what it showed before.
        const std::vector<std::string> face = playerrun::LogLines(run.log, "font ");
        ASSERT_EQ(face.size(), 1u) << run.log;
        faces.push_back(face[0]);
        EXPECT_EQ(playerrun::LogLines(run.log, "font: shown "), playerrun::LogLines(run.log, "font: before "))
            << run.log;
        // The first page after the answer starts with its own text, and no later page
        // brings the line back.
        EXPECT_EQ(after.front(), c.nextPage) << run.log;
        for (const std::string& page : after) EXPECT_EQ(page.find(lineBefore), std::string::npos) << page;
        // And the story read on to its end.
        const std::string last = playerrun::LogLines(run.log, "page ").back();
        EXPECT_EQ(last.substr(last.find(' ') + 1), "―― おわり ――");

        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
    // Two faces, one for each answer.
    EXPECT_NE(faces.front(), faces.back());
}

// Quick clicks on the story beside the name dialog leave its field the keyboard: the
// names and Tab typed right after them reach the dialog's fields, and none of the clicks
// and keys reaches the game behind it. The second time round (ゲーム → 新規ゲーム → はい
// after three pages) the pages are read, where Tab reaching the game would skip them on
// to the next choice: once the names are taken, the story goes on from the next page.
TEST(XvfbDemoRealX, NamesTypedAfterQuickClicksBesideTheNameDialogReachItsFields) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_names_beside_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const playerrun::Run run =
        playerrun::RunCheck(out, game,
                            "--input real --names beside --pages 5 --family " + kFamily + " --given " + kGiven +
                                " --route story:3,menubar_question:yes,story:6,quit",
                            playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: keys for the names"), std::string::npos) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "beside the name dialog: "),
              std::vector<std::string>(2, "in their fields, the game where it was"))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "names "), std::vector<std::string>(2, "山田 太郎")) << run.log;
    // Every page in turn, twice: the first before the dialog, the next two after it.
    std::vector<std::string> pages;
    for (const std::string& p : playerrun::LogLines(run.log, "page ")) pages.push_back(p.substr(p.find(' ') + 1));
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round)
        expected.insert(expected.end(), {"その日は、朝から雲が低かった。", "放課後、急に雨が降り出した。",
                                         "昇降口＜しょうこうぐち＞で立ち尽くしていると、誰かが隣に並んだ。"});
    EXPECT_EQ(pages, expected) << run.log;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// "<name> <left> <top> <right> <bottom>" lines of a log, by name.
std::map<std::string, RECT> Rects(const std::vector<std::string>& lines) {
    std::map<std::string, RECT> rects;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string name;
        RECT r{};
        if (in >> name >> r.left >> r.top >> r.right >> r.bottom) rects[name] = r;
    }
    return rects;
}

// The menu bar and the configuration sheet with the pointer and the keys of X. The game
// menu opened by a click: スクリーンキャプチャー highlighted by the pointer resting on it,
// and again by Down and Up with the pointer away, shows its shortcut (PrintScreen) in
// the highlighted label's dark colour, not greyed into the highlight, and its marked
// letter underlined; the open menu's title keeps its underline too. Then the sheet opened
// from the menu: its font list (over the text size's slider) and, on the 入力 page, the
// first key's list (over the keys below), each opened by a click, hide what is under
// them: with the controls under a list and beside it changed, the list's rows look
// exactly as before while the page beside the list shows the change.
TEST(XvfbDemoRealX, MenusAndDropDownListsAsDrawnUnderThePointerAndTheKeys) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_popups_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game", "--input real --pages 2 --route story:2,menubar_lit_item,sheet_lists,quit",
        playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;

    // The highlighted item, lit by the pointer and by the keys, and the open menu's title.
    const std::map<std::string, RECT> menu = Rects(playerrun::LogLines(run.log, "menu rect "));
    ASSERT_EQ(menu.size(), 3u) << run.log;
    const struct {
        const char* picture;
        const char* rect;
        bool shortcut;  // the item's shortcut is shown (highlighted)
    } items[] = {
        {"menu_pointer", "item", true},
        {"menu_keys", "keys", true},
        {"menu_pointer", "title", false},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.rect);
        ref_ptr<IQBg> shot = LoadPng(out / (std::string(c.picture) + "_menus.png"));
        ASSERT_TRUE(shot);
        const RECT& box = menu.at(c.rect);
        ASSERT_TRUE(box.right - box.left > 20 && box.bottom - box.top > 10 && box.right <= shot->GetSizePtr()->cx &&
                    box.bottom <= shot->GetSizePtr()->cy);
        // Highlighted: a blue face left of the label.
        const uint32_t face = At(shot.Get(), box.left + 2, box.top + 2);
        EXPECT_GT(int(face & 0xFF), int(face >> 16) + 0x10) << std::hex << face;
        EXPECT_GE(UnderlineRun(shot.Get(), box.left, box.top, box.right, box.bottom), 7);
        if (c.shortcut) {
            EXPECT_GE(DarkPixelsFrom(shot.Get(), box.left, box.top, box.right, box.bottom, 7), 40);
        }
    }

    // Each list's rows unchanged by what changed under them, the page beside changed.
    const std::map<std::string, RECT> lists = Rects(playerrun::LogLines(run.log, "list "));
    EXPECT_EQ(lists.size(), 2u) << run.log;
    for (const auto& [name, r] : lists) {
        SCOPED_TRACE(name);
        ref_ptr<IQBg> before = LoadPng(out / ("list_" + name + "_a_window.png"));
        ref_ptr<IQBg> after = LoadPng(out / ("list_" + name + "_b_window.png"));
        ASSERT_TRUE(before && after);
        ASSERT_GT(r.right - r.left, 100);
        ASSERT_GT(r.bottom - r.top, 40);
        size_t inside = 0, outside = 0;
        for (int32_t y = 0; y < before->GetSizePtr()->cy; ++y)
            for (int32_t x = 0; x < before->GetSizePtr()->cx; ++x) {
                const bool differ = At(before.Get(), x, y) != At(after.Get(), x, y);
                (x >= r.left && x < r.right && y >= r.top && y < r.bottom ? inside : outside) += differ;
            }
        EXPECT_GT(outside, 200u) << "the controls under the list did not change";
        EXPECT_EQ(inside, 0u) << "the controls under the list show through it";
    }

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// The native path of a file URI.
std::string PathOfUri(const std::string& uri) {
    std::string path;
    for (size_t i = 7; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            path += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return uri.rfind("file://", 0) == 0 ? path : std::string();
}

// A save, then the save folder changed through the sheet with real clicks (ゲーム →
// 設定 → システム → フォルダを指定する → 参照... → a new folder → OK → OK): the
// desktop's list, read as the desktop reads it, then names the saves of the new folder,
// the copied save among them, and nothing of the folder before.
TEST(XvfbDemoRealX, TheDesktopsListFollowsTheSavesToANewFolder) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_desktop_dest_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const std::string folderName =
        "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE4\xBF\x9D\xE5\xAD\x98\xE5\x85\x88";  // 新しい保存先
    const playerrun::Run run = playerrun::RunCheck(out, out / "game",
                                                   "--input real --pages 0 --family " + kFamily + " --given " + kGiven +
                                                       " --route story:3,save,story:4,savedest:" + folderName + ",quit",
                                                   playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    const std::vector<std::string> changed = playerrun::LogLines(run.log, "save destination ");
    ASSERT_EQ(changed.size(), 1u) << run.log;
    const size_t arrow = changed[0].find(" -> ");
    ASSERT_NE(arrow, std::string::npos) << changed[0];
    const std::string before = changed[0].substr(0, arrow), after = changed[0].substr(arrow + 4);
    ASSERT_EQ(after.rfind(before, 0), 0u) << "the new folder is made inside the one before: " << changed[0];
    ASSERT_NE(after.find(folderName), std::string::npos) << changed[0];

    // The save was made in the folder before and copied into the new one.
    std::vector<std::string> copies;
    for (const auto& entry : fs::recursive_directory_iterator(after))
        if (entry.path().extension() == ".sav" && entry.path().parent_path().filename() == "SAVEDATA01")
            copies.push_back(entry.path().string());
    ASSERT_EQ(copies.size(), 1u) << after;

    // The desktop's list names the copy, and every save it names lies in the new folder.
    const std::string xbel = ReadAll(out / "recently-used.xbel");
    const std::vector<std::string> uris = playerrun::ListedUris(xbel);
    std::vector<std::string> paths;
    for (const std::string& uri : uris) paths.push_back(PathOfUri(uri));
    EXPECT_NE(std::find(paths.begin(), paths.end(), copies[0]), paths.end()) << xbel;
    for (const std::string& path : paths) EXPECT_EQ(path.rfind(after, 0), 0u) << path << "\n" << xbel;

    // What the user saw: the picker with the new folder chosen, the sheet naming it.
    for (const char* shot : {"savedest_picker_window.png", "savedest_sheet_window.png"})
        EXPECT_TRUE(fs::exists(out / shot)) << shot;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// The folder the player keeps its logs in under a home: the one holding the device.log
// every start writes (empty when there is none).
fs::path LogFolderUnder(const fs::path& home) {
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(home, ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "device.log") return e->path().parent_path();
    return {};
}

// The save folder changed through the sheet with real clicks to a new, empty folder
// before the story's first automatic save; then the automatic save before the choice
// and the interrupted game of ゲーム中断 (yes) are both written into the new folder's
// AUTOSAVE, which nothing made before them: the menu bar lists the automatic save
// right after it was made and offers the interrupted game on the title, and the system
// log has no failed save.
TEST(XvfbDemoRealX, AfterAChangeToAnEmptyFolderTheAutosaveAndTheInterruptedGameAreSavedThereAndListed) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_dest_autosave_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const std::string folderName = "\xE7\xA9\xBA\xE3\x81\xAE\xE4\xBF\x9D\xE5\xAD\x98\xE5\x85\x88";  // 空の保存先
    const playerrun::Run run =
        playerrun::RunCheck(out, out / "game",
                            "--input real --pages 0 --family " + kFamily + " --given " + kGiven +
                                " --route story:3,savedest:" + folderName +
                                ",story:choice,menubar_autosaves,story:8,abort_menu,title_again,menubar_autosaves,quit",
                            playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    EXPECT_EQ(run.code, 0) << run.output << run.log;
    const std::vector<std::string> changed = playerrun::LogLines(run.log, "save destination ");
    ASSERT_EQ(changed.size(), 1u) << run.log;
    const size_t arrow = changed[0].find(" -> ");
    ASSERT_NE(arrow, std::string::npos) << changed[0];
    const fs::path after = changed[0].substr(arrow + 4);
    ASSERT_NE(after.string().find(folderName), std::string::npos) << changed[0];

    // Listed on the menu bar: the automatic save at once, the interrupted game on the title.
    // (最後のオートセーブ loads only from a game, not from the title.)
    EXPECT_EQ(playerrun::LogLines(run.log, "menubar autosaves: "),
              (std::vector<std::string>{"1 listed, the last one enabled", "1 listed, the last one grey"}))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "menubar interrupted game: "), (std::vector<std::string>{"grey", "enabled"}))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "aborted").size(), 1u) << run.log;

    // Both files in the new folder's AUTOSAVE.
    std::vector<std::string> autos, aborts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(after / "AUTOSAVE", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("auto", 0) == 0 && e.path().extension() == ".sav") autos.push_back(name);
        if (name.rfind("abort", 0) == 0 && e.path().extension() == ".sav") aborts.push_back(name);
    }
    EXPECT_FALSE(ec) << "no AUTOSAVE in the new folder " << after << ": " << ec.message();
    EXPECT_EQ(autos.size(), 1u) << after;
    EXPECT_EQ(aborts.size(), 1u) << after;

    // No failed save in the system log (which is made only for a first line).
    const fs::path logFolder = LogFolderUnder(out / "home");
    ASSERT_FALSE(logFolder.empty()) << "the player's log folder (its device.log) is not under " << out / "home";
    const std::string logs =
        fs::exists(logFolder / "system.log") ? platform::Utf8ToCp932(ReadAll(logFolder / "system.log")) : "";
    for (const char* failed : {"オートセーブできませんでした", "中断したゲームをセーブできませんでした"})
        EXPECT_EQ(logs.find(failed), std::string::npos) << failed << "\n" << logs;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// Another save destination clicked on the sheet (ゲーム → 設定 → システム → a standard
// folder), then キャンセル: the saves go on into the folder the sheet opened with. A save
// made afterwards is there, and the next start, which looks where the settings say, loads
// it from its load screen.
TEST(XvfbDemoRealX, ACancelledDestinationKeepsTheSavesWhereTheNextStartLooks) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_dest_cancel_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run first = playerrun::RunCheck(out, out / "game",
                                                     "--input real --pages 0 --family " + kFamily + " --given " +
                                                         kGiven + " --route story:3,savedest_cancel,story:4,save,quit",
                                                     playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(first.output.find("session: window manager up"), std::string::npos) << first.output;
    ASSERT_EQ(first.code, 0) << first.output << first.log;
    const std::vector<std::string> clicked = playerrun::LogLines(first.log, "save destination clicked ");
    ASSERT_EQ(clicked.size(), 1u) << first.log;
    const size_t arrow = clicked[0].find(" -> ");
    ASSERT_NE(arrow, std::string::npos) << clicked[0];
    const std::string before = clicked[0].substr(0, arrow), other = clicked[0].substr(arrow + 4);
    ASSERT_NE(before, other) << "the click switched no folder";
    EXPECT_EQ(playerrun::LogLines(first.log, "save destination after cancel "), std::vector<std::string>{before})
        << first.log;
    const std::vector<std::string> saved = playerrun::LogLines(first.log, "saved ");
    ASSERT_EQ(saved.size(), 1u) << first.log;
    const std::string savedText = saved[0].substr(saved[0].find(' ') + 1);

    // The save lies in the folder the sheet opened with, none in the one clicked.
    auto savesIn = [](const std::string& folder) {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".sav" && it->path().parent_path().filename() == "SAVEDATA01")
                found.push_back(it->path().string());
        return found;
    };
    EXPECT_EQ(savesIn(before).size(), 1u) << before;
    EXPECT_TRUE(savesIn(other).empty()) << other;

    // The next start loads it from its load screen, on the page it was made on.
    const playerrun::Run second = playerrun::RunCheck(out, out / "game", "--pages 0 --route story:1,load_earlier,quit",
                                                      "", playerrun::kStartNewGame);
    ASSERT_EQ(second.code, 0) << second.output << second.log;
    EXPECT_EQ(playerrun::LogLines(second.log, "resumed "), std::vector<std::string>{savedText}) << second.log;

    EXPECT_TRUE(fs::exists(out / "savedest_cancel_sheet_window.png"));
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// The configuration sheet's 適用 and tabs under real clicks. A face taken from the font
// list and another key for the first assignment leave 適用 unavailable (they are felt at
// once and have nothing to apply); the screen mode makes it available, and 適用 takes it
// away again. A quick click on another tab (the pointer's move and the click in one go,
// as from a person's quick hand) opens it at once, right after Escape closed a list and
// right after 適用: the click is not spent on lighting the tab.
TEST(XvfbDemoRealX, ApplyWaitsForTheScreenModeAndTabsOpenWithOneQuickClick) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_sheet_tabs_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run =
        playerrun::RunCheck(out, out / "game", "--input real --pages 2 --route story:2,sheet_tabs,quit",
                            playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "sheet_tabs: apply after "),
              (std::vector<std::string>{"font off", "key off", "screen on", "applying off"}))
        << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "sheet_tabs: tab after "),
              (std::vector<std::string>{"escape 入力", "apply システム"}))
        << run.log;
    // The pages the one click opened, and 適用 lit after the screen mode's change (the
    // window as shown, the sheet over the page).
    for (const char* name : {"tabs_after_escape", "tabs_apply_lit", "tabs_after_apply"}) {
        ref_ptr<IQBg> shot = LoadPng(out / (std::string(name) + "_window.png"));
        ASSERT_TRUE(shot) << name;
        EXPECT_EQ(shot->GetSizePtr()->cx, kWidth) << name;
    }

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
