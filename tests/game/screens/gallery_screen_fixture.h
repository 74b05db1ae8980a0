// The gallery screen tests' harness: the screens' harness with a scenario player whose table
// and global trees the tests fill, the gallery's layout picture (memory.png with every
// layer the screen, its lists and its music control place things by) and small parts
// pictures for its buttons.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/stub_sc_player.h"
#include "game/game_player.h"
#include "screens_fixture.h"

namespace galleryscreentest {

// Where the music control's buttons and title go on the 640 x 480 test screen.
constexpr RECT kBgmButton[4] = {{20, 420, 60, 450}, {70, 420, 110, 450}, {120, 420, 160, 450}, {170, 420, 210, 450}};
constexpr RECT kBgmTitle{220, 420, 600, 450};

// A 40 x 30 parts sheet of two looks (off, on) with the parts names given, each the
// whole frame.
inline ref_ptr<IQBg> ButtonSheet(std::initializer_list<const char*> parts) {
    gametest::PartsPicture p(80, 30);
    p.Strip(40, 30, 2).Layer("off", RECT{0, 0, 40, 30}).Layer("on", RECT{0, 0, 40, 30});
    for (const char* name : parts) p.Layer("%parts", RECT{0, 0, 40, 30}, name);
    return p.Colour([](int32_t x, int32_t) { return x < 40 ? 0xFF4060A0u : 0xFFE0C060u; }).Build();
}

// The stub player with its new games and replayed events in the event log
// ("newgame", "event <label> ismemory=<n>"); onEvent runs inside the replay.
// A new game starts from a copy of newGameLocal, as the player's new game starts from the
// scenario's initial local tree; variables are kept by name.
class RecordingPlayer : public qlibtest::StubScPlayer {
public:
    HRESULT NewGame(const char* label) override {
        if (log) log->Add(std::string("newgame") + (label ? std::string(" ") + label : ""));
        local = MakeRef<QLibCDBNode>();
        local->CopyFrom(newGameLocal.Get());
        return QLIB_S_OK;
    }
    int32_t GetVariable(const char* name) override {
        const auto it = variables.find(name ? name : "");
        return it == variables.end() ? 0 : it->second;
    }
    void SetVariable(const char* name, int32_t value) override { variables[name ? name : ""] = value; }
    HRESULT RunEvent(IQScDirector* director, const char* label, bool) override {
        IQCDBDataLong* mark = GetCDBLong(system.Get(), "avg/memory/ismemory");
        if (log)
            log->Add(std::string("event ") + (label ? label : "") +
                     " ismemory=" + std::to_string(mark ? mark->Get() : -1) + (director ? "" : " without director"));
        if (onEvent) onEvent();
        return QLIB_S_OK;
    }
    screenstest::EventLog* log = nullptr;
    std::function<void()> onEvent;
    ref_ptr<IQCDBNode> newGameLocal = MakeRef<QLibCDBNode>();
    std::map<std::string, int32_t> variables;
};

// The harness keyboard that also reports the harness mouse's pointer, as the real
// input does.
class PointerInput : public gametest::HarnessInput {
public:
    const POINT* GetMousePos() override { return mouse ? mouse->GetPos() : &pos; }
    bool IsMouseMoved() override { return mouse && mouse->IsMoved(); }
};

class GalleryScreenTest : public screenstest::ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        input.Reset(new PointerInput);
        input->mouse = mouse.Get();
        root->SetInputDevices(mouse.Get(), input.Get());
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        SetScenarioPlayer(player.Get());
        player->log = &log;
        gametest::PartsPicture layout(kScreenW, kScreenH);
        for (int32_t i = 0; i < 4; ++i) layout.Layer("%btn_bgm", kBgmButton[i]);
        layout.Layer("%bgm_title", kBgmTitle);
        LayoutLayers(layout);
        AddPicture("pic/parts/memory/memory.png", layout.Build());
        AddPicture("pic/parts/memory/btn_bgm.png", ButtonSheet({"prev", "play", "stop", "next"}));
    }
    // Scripted frames: Observe runs each frame; once the scene fader has been idle
    // (neither prepared nor fading) for three frames, the next action runs. An action
    // may hold the script for `wait` frames, running `during` (with the frames left) in
    // each.
    void StartScript() {
        onFrame = [this] {
            Observe();
            if (wait > 0) {
                --wait;
                if (during) during(wait);
                return;
            }
            during = nullptr;
            if (display->fader->IsFading() || display->fader->prepared) {
                idle = 0;
                return;
            }
            if (++idle < 3 || next >= actions.size()) return;
            idle = 0;
            actions[next++]();
        };
    }
    virtual void Observe() {}
    std::function<void()> ClickAt(int32_t x, int32_t y) {
        return [this, x, y] {
            MoveMouse(x, y);
            MouseDown();
        };
    }
    std::function<void()> Up() {
        return [this] { MouseUp(); };
    }
    std::function<void()> Key(uint32_t code) {
        return [this, code] { Press(code); };
    }

    void TearDown() override {
        SetScenarioPlayer(nullptr);
        ScreensTest::TearDown();
    }
    // Further layers of the layout picture (the screen's tests add theirs).
    virtual void LayoutLayers(gametest::PartsPicture&) {}

    void Track(int32_t number, const char* file, int32_t volume, int32_t start, const char* title) {
        IQCDBNode* node = player->table->GetNode(("music/" + std::to_string(number)).c_str());
        node->CreateString("filename")->Set(file);
        node->CreateLong("volume")->Set(volume);
        node->CreateLong("start_pos")->Set(start);
        node->CreateString("title")->Set(title);
    }
    void Cg(int32_t number, const char* file, const char* thumbnail = nullptr, const char* type = nullptr) {
        IQCDBNode* node = player->table->GetNode(("cg/" + std::to_string(number)).c_str());
        node->CreateString("filename")->Set(file);
        if (thumbnail) node->CreateString("thumbnail")->Set(thumbnail);
        if (type) node->CreateString("type")->Set(type);
    }
    // A picture of one colour, registered under name.
    void Picture(const std::string& name, int32_t w, int32_t h, uint32_t colour) {
        AddPicture(name, gametest::PartsPicture(w, h).Colour([colour](int32_t, int32_t) { return colour; }).Build());
    }

    ref_ptr<RecordingPlayer> player = MakeRef<RecordingPlayer>();
    std::vector<std::function<void()>> actions;
    size_t next = 0;
    int idle = 0;
    int wait = 0;
    std::function<void(int)> during;
};

}  // namespace galleryscreentest
