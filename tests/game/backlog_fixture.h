// The backlog's test frame: the story windows' harness with the backlog pictures
// registered, a keyboard whose hold times and a mouse whose wheel the tests set, a
// voice job that records instead of playing, a page view standing in for the real one
// (a plain list whose scroll target shows every step), and history trees built in code.
//
// Pictures: history.png 640 x 480 with "%btn_win" at (20, 400), "%modeswitch" at
// (560, 10) and "%close" at (600, 10); log_win.png 200 x 40 with "%btn" layers "prev",
// "next", "play" and "load" 40 pixels apart; the buttons 30 x 20.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "game/backlog_screen.h"
#include "story_fixture.h"

// Names of their own: other fixtures of this test program live in gametest too.
namespace gametest::backlogtest {

class HoldInput : public HarnessInput {
public:
    int32_t GetHoldTime(uint32_t code) override {
        auto it = holds.find(code);
        return it == holds.end() ? 0 : it->second;
    }
    std::map<uint32_t, int32_t> holds;
};

class WheelMouse : public FakeMouse {
public:
    int32_t GetWheel() override { return wheel; }
    int32_t wheel = 0;
};

class RecordingVoiceJob : public HistoryVoiceJob {
public:
    using HistoryVoiceJob::HistoryVoiceJob;
    std::vector<HistoryVoiceEntry> started;
    int stops = 0;

protected:
    bool HasVoices() override { return GetDirector() != nullptr || recordWithoutDirector; }
    bool VoicesPlaying() override { return false; }
    void StartVoice(const HistoryVoiceEntry& e) override { started.push_back(e); }
    void StopAllVoices() override { ++stops; }

public:
    bool recordWithoutDirector = true;
};

// A list of 100000 pixels, one pixel per scroll step, starting in the middle.
class StepPageView : public AvgListControl {
public:
    static constexpr int32_t kMiddle = 50000;
    StepPageView() {
        SetListRect(RECT{0, 0, 100, 100});
        SetListClipRect(RECT{0, 0, 100, 100});
        SetStepsPerPage(100);
        SetJumpScrollTime(0);
        SetContentHeight(100000);
        ScrollTo(kMiddle);
    }
};

// The screen with the recording voice job and the stand-in page view.
class TestScreen : public HistoyScreenJob {
public:
    TestScreen(IQScPlayer* player, IQCDBNode* history, QLibScDirector* director)
        : HistoyScreenJob(player, history, director, new RecordingVoiceJob(director)) {
        voices.Reset(static_cast<RecordingVoiceJob*>(GetVoiceJob()));
    }
    ref_ptr<RecordingVoiceJob> voices;
    int pageViewsMade = 0;

protected:
    ref_ptr<AvgListControl> NewPageView() override {
        ++pageViewsMade;
        return ref_ptr<AvgListControl>(new StepPageView);
    }
};

struct PageFacts {
    std::string name, text, voice;
    std::string command;
    int32_t bg = 0;
};

// A history tree of pages (0 newest); snapshots "save/%d/page" for the given indices.
inline ref_ptr<IQCDBNode> HistoryTree(const std::vector<PageFacts>& pages, const std::vector<int32_t>& snapshots) {
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    tree->CreateLong("info/max")->Set(int32_t(pages.size()));
    tree->CreateLong("info/num")->Set(int32_t(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        IQCDBNode* page = tree->GetNode(("history/" + std::to_string(i)).c_str());
        page->CreateString("text/name")->Set(pages[i].name.c_str());
        page->CreateString("text/true_name")->Set(pages[i].name.c_str());
        page->CreateString("text/text")->Set(pages[i].text.c_str());
        page->CreateString("text/voice")->Set(pages[i].voice.c_str());
        page->CreateLong("page_setting/voice_setting/volume")->Set(int32_t(i));
        if (!pages[i].command.empty()) page->CreateString("sequence/command")->Set(pages[i].command.c_str());
        if (pages[i].bg) page->CreateLong("plane/bg/no")->Set(pages[i].bg);
    }
    for (int32_t s : snapshots) tree->GetNode(("save/" + std::to_string(s) + "/page").c_str())->CreateLong("x")->Set(1);
    return tree;
}

// n plain pages "t0", "t1", ... with voices "v0", "v1", ... and every snapshot.
inline ref_ptr<IQCDBNode> PlainHistory(int32_t n) {
    std::vector<PageFacts> pages;
    std::vector<int32_t> snaps;
    for (int32_t i = 0; i < n; ++i) {
        pages.push_back({"N" + std::to_string(i), "t" + std::to_string(i), "v" + std::to_string(i), "", 0});
        snaps.push_back(i);
    }
    return HistoryTree(pages, snaps);
}

class BacklogTest : public StoryWindowTest {
protected:
    static constexpr RECT kModeRect{560, 10, 590, 30}, kCloseRect{600, 10, 630, 30};

    void SetUp() override {
        StoryWindowTest::SetUp();
        holdInput.Reset(new HoldInput);
        wheelMouse.Reset(new WheelMouse);
        holdInput->mouse = wheelMouse.Get();
        input = holdInput;
        mouse = wheelMouse;
        root->SetInputDevices(mouse.Get(), input.Get());
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        AddBacklogPictures();
    }
    void AddBacklogPictures() {
        PartsPicture layout(640, 480);
        layout.Layer("%btn_win", RECT{20, 400, 220, 440})
            .Layer("%modeswitch", kModeRect)
            .Layer("%close", kCloseRect)
            .Colour([](int32_t, int32_t) { return 0xFF102030u; });
        AddPicture(HistoyScreenJob::kScreenPicture, layout.Build());
        PartsPicture window(200, 40);
        const char* names[4] = {"prev", "next", "play", "load"};
        for (int i = 0; i < 4; ++i) window.Layer("%btn", RECT{10 + 40 * i, 10, 40 + 40 * i, 30}, names[i]);
        AddPicture("pic/parts/history/log_win.png", window.Build());
        PartsPicture sheet(240, 20);
        sheet.Strip(120, 20, 2).Layer("off", RECT{0, 0, 120, 20}).Layer("on", RECT{0, 0, 120, 20});
        for (int i = 0; i < 4; ++i) sheet.Layer("%parts", RECT{30 * i, 0, 30 * i + 30, 20}, names[i]);
        AddPicture("pic/parts/history/log_btn.png", sheet.Build());
        for (const char* name : {"pic/parts/history/btn_mode.png", "pic/parts/history/btn_close.png"})
            AddPicture(name, PartsPicture(60, 20)
                                 .Strip(30, 20, 2)
                                 .Layer("off", RECT{0, 0, 30, 20})
                                 .Layer("on", RECT{0, 0, 30, 20})
                                 .Build());
    }
    // The toolbar's button named name, or null.
    AVGPtButton* ToolbarButton(HistoyScreenJob* s, const char* name) {
        AvgHistoryToolbar* bar = s->GetToolbar();
        for (size_t i = 0; i < bar->GetButtonCount(); ++i)
            if (bar->GetButtonName(i) == name) return bar->GetButton(i);
        return nullptr;
    }
    bool ToolbarEnabled(HistoyScreenJob* s, const char* name) {
        AVGPtButton* b = ToolbarButton(s, name);
        return b && b->IsEnabled();
    }
    void Click(int32_t x, int32_t y) {
        MoveMouse(x, y);
        Frame();
        MouseDown();
        Frame();
        MouseUp();
        Frame();
    }
    // A key pressed for one frame (and released after it).
    void Tap(uint32_t code, int32_t holdMs = 0) {
        holdInput->holds[code] = holdMs;
        Press(code);
        Frame();
        Release(code);
        holdInput->holds.erase(code);
    }
    std::vector<HistoryScreenEvent> Events(HistoyScreenJob* s) {
        std::vector<HistoryScreenEvent> out;
        HistoryScreenEvent e;
        while (s->PopEvent(&e.name, &e.param)) out.push_back(e);
        return out;
    }

    ref_ptr<HoldInput> holdInput;
    ref_ptr<WheelMouse> wheelMouse;
};

}  // namespace gametest::backlogtest
