// The headless harness of the game's widgets: everything a window or a button of the
// game takes from the running program, faked so that widget tests run without a window.
//
//   GameWidgetTest   a root job drawing into a small target (registered as the
//                    process-wide root job), the frame clock, a scripted mouse and
//                    keyboard, the game's screen size set to the target's size, and a
//                    current application whose frame step is the fixture's Frame, so
//                    modal runners (message box, yes/no question) step the harness.
//   FakeBgMng        the image manager, fed with in-memory pictures by name; records
//                    every name asked for.
//   FakeSeMng        the sound-effect manager; records the effects played.
//   PartsPicture     builds a picture with a pattern strip and layers ("%text",
//                    "%zoom", state names ...) in its information tree, as the game's
//                    parts files carry them.
//   The font maker is the sprite tests' fake: single-byte glyphs 10 x 20, double-byte
//   20 x 20, line spacing from the font description.
//
// Frame() runs one frame (16 ms unless told otherwise). The input stays as the frame
// saw it until the next frame or the next scripted change, which first turns the
// edges into steady states (down -> held, pressed -> held, released -> idle), as the
// real devices do between two polls; code that runs between frames (a modal loop)
// thus reads what the last poll reported. OnFrame, when set, runs before each frame:
// tests of modal runners script their input there. A run of more than frameLimit frames fails
// the test and throws, so a modal loop that never ends cannot hang the suite.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fake_bg_mng.h"
#include "common/null_se_mng.h"
#include "common/system_log_capture.h"
#include "common/temp_folder.h"
#include "core/app_base.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/game_env.h"
#include "game/popup_mng.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "sound/se_mng.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_fakes.h"
#include "sprite/text_fake_font.h"
#include "storage/cdb_node.h"
#include "tools/parts_picture_builder.h"

namespace gametest {

using FakeBgMng = qlibtest::FakeBgMng;

class FakeSeMng : public qlibtest::NullSeMng {
public:
    HRESULT PlayByName(const char* file, bool, int32_t* handle) override {
        byName.push_back(file ? file : "");
        if (handle) *handle = -1;
        return QLIB_S_OK;
    }
    HRESULT Play(int32_t id, bool, int32_t* handle) override {
        played.push_back(id);
        if (handle) *handle = -1;
        return QLIB_S_OK;
    }

    std::vector<int32_t> played;
    std::vector<std::string> byName;
};

// The keyboard fake that also answers "was anything newly pressed": a key in its
// pressed state or a mouse button going down, as the last poll reports it.
class HarnessInput : public FakeInput {
public:
    bool AnyPressed() override {
        for (const auto& [code, state] : states)
            if (state & 0x1) return true;
        if (mouse)
            for (uint32_t b : mouse->buttons)
                if (b & QLIB_MOUSE_DOWN) return true;
        return false;
    }
    FakeMouse* mouse = nullptr;
};

// The current application of the harness: its frame step is the fixture's frame.
class HarnessApp : public QLibAppBase {
public:
    void DoFrame() override {
        if (step) step();
        QLibAppBase::DoFrame();
    }
    std::function<void()> step;
};

// A picture with a pattern strip and named layers in its information tree.
using partspic::PartsPicture;

// The common windows' frame of the tests: 100 x 60, text area {20, 20, 80, 40} (60 x 20,
// so 40 pixels of frame across and down), middle {30, 25, 70, 35}. The border is red and
// the middle white, so a composed window shows where it grew. More layers may be added.
inline PartsPicture CommonWindowPicture() {
    PartsPicture p(100, 60);
    p.Layer("%text", RECT{20, 20, 80, 40}).Layer("%zoom", RECT{30, 25, 70, 35}).Colour([](int32_t x, int32_t y) {
        return (x >= 30 && x < 70 && y >= 25 && y < 35) ? 0xFFFFFFFFu : 0xFFC00000u;
    });
    return p;
}

// The common buttons' sheet of the tests: two 40 x 20 looks (off, on) holding the parts
// "yes" {0, 0, 20, 15}, "no" {20, 0, 40, 15} and "ok" {0, 0, 20, 15}.
inline ref_ptr<IQBg> CommonButtonsPicture() {
    return PartsPicture(80, 20)
        .Strip(40, 20, 2)
        .Layer("off", RECT{0, 0, 40, 20})
        .Layer("on", RECT{0, 0, 40, 20})
        .Layer("%parts", RECT{0, 0, 20, 15}, "yes")
        .Layer("%parts", RECT{20, 0, 40, 15}, "no")
        .Layer("%parts", RECT{0, 0, 20, 15}, "ok")
        .Build();
}

using qlibtest::SystemLogCapture;

inline SIZE PictureSizeOf(IQBg* picture) {
    SIZE s{0, 0};
    if (picture) picture->GetSize(&s.cx, &s.cy);
    return s;
}

class GameWidgetTest : public SpriteFixture {
protected:
    static constexpr int32_t kScreenW = 640, kScreenH = 480;

    void SetUp() override {
        SpriteFixture::SetUp();
        InitRoot(kScreenW, kScreenH);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, root.Get());
        mouse.Reset(new FakeMouse);
        input.Reset(new HarnessInput);
        input->mouse = mouse.Get();
        root->SetInputDevices(mouse.Get(), input.Get());
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        bgMng.Reset(new FakeBgMng);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgMng.Get());
        se.Reset(new FakeSeMng);
        QLibIfSingleton<IQSeMng>::Set(IID_IQSeMng, se.Get());
        fontMaker.Reset(new FakeTextFontMaker);
        RegisterFontMaker(fontMaker.Get());
        app.Reset(new HarnessApp);
        app->step = [this] { Frame(); };
        RegisterCurrentApp(app.Get());
    }
    void TearDown() override {
        if (popups) RegisterPopupMng(nullptr);
        RegisterCurrentApp(nullptr);
        app->step = nullptr;
        RegisterFontMaker(nullptr);
        QLibIfSingleton<IQSeMng>::Set(IID_IQSeMng, nullptr);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
        QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
        root->CloseAll();
        root->ProcessFrame();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        SpriteFixture::TearDown();
    }

    // The popup notices: a 100 x 60 notice frame whose text area is 60 x 20 at (20, 20)
    // (40 pixels of frame across and down), and the manager under the root job,
    // registered until TearDown.
    AvgPopupMng* StartPopups() {
        AddPicture(
            "pic/parts/common/cmn_window.png",
            PartsPicture(100, 60).Layer("%text", RECT{20, 20, 80, 40}).Layer("%zoom", RECT{20, 20, 80, 40}).Build());
        popups.Reset(new AvgPopupMng);
        Add(root.Get(), popups.Get(), 0);
        RegisterPopupMng(popups.Get());
        return popups.Get();
    }

    // One frame of ms milliseconds; see the header comment.
    void Frame(uint32_t ms = 16) {
        if (++frames > frameLimit) {
            ADD_FAILURE() << "more than " << frameLimit << " frames";
            throw std::runtime_error("frame limit");
        }
        Settle();
        if (onFrame) onFrame();
        SpriteFixture::Frame(ms);
        m_unsettled = true;
    }
    // Turns the last frame's edges into steady states (once per frame).
    void Settle() {
        if (!m_unsettled) return;
        m_unsettled = false;
        mouse->moved = false;
        for (uint32_t& b : mouse->buttons) b = (b & (QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD)) ? QLIB_MOUSE_HELD : 0;
        for (auto& [code, state] : input->states) state = (state & 0x100) ? 0x100 : 0;
    }
    void Frames(int n, uint32_t ms = 16) {
        for (int i = 0; i < n; ++i) Frame(ms);
    }
    // Frames until the clock has moved on by at least ms.
    void Run(uint32_t ms, uint32_t step = 16) {
        for (uint32_t t = 0; t < ms; t += step) Frame(step);
    }

    void MouseDown() {
        Settle();
        mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
    }
    void MouseUp() {
        Settle();
        mouse->buttons[0] = QLIB_MOUSE_UP;
    }
    void DoubleClick() {
        Settle();
        mouse->buttons[0] = QLIB_MOUSE_DOUBLE;
    }
    void MoveMouse(int32_t x, int32_t y) {
        Settle();
        mouse->MoveTo(x, y);
    }
    // A key newly pressed in the next frame (it stays held until Release).
    void Press(uint32_t code) {
        Settle();
        input->states[code] = QLIB_INPUT_PRESSED;
    }
    void Release(uint32_t code) {
        Settle();
        input->states[code] = QLIB_INPUT_RELEASED;
    }
    void Hold(uint32_t code) {
        Settle();
        input->states[code] = QLIB_INPUT_HELD;
    }
    // The colour (no alpha) of the root target at (x, y).
    uint32_t At(int32_t x, int32_t y) { return root->GetDrawTarget()->GetBg()->GetRows()[y][x] & 0xFFFFFF; }
    // Registers a picture with the image manager under name.
    void AddPicture(const std::string& name, const ref_ptr<IQBg>& picture) { bgMng->pictures[name] = picture; }

    ref_ptr<FakeMouse> mouse;
    ref_ptr<HarnessInput> input;
    ref_ptr<FakeBgMng> bgMng;
    ref_ptr<FakeSeMng> se;
    ref_ptr<FakeTextFontMaker> fontMaker;
    ref_ptr<HarnessApp> app;
    ref_ptr<AvgPopupMng> popups;  // set by StartPopups
    std::function<void()> onFrame;
    int frames = 0;
    int frameLimit = 2000;

private:
    bool m_unsettled = false;
};

}  // namespace gametest
