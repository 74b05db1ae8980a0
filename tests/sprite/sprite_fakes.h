// Fakes for the sprite tests: a mouse and a keyboard that tests script frame by frame,
// a sprite that records its draw calls, a UI sprite that records its hooks, and a
// fixture with the interface manager, the sprite classes' factories, a frame clock
// and a root job drawing into a small target.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/fake_mouse.h"
#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "platform/clock.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "sprite/root_job.h"
#include "sprite/sprite.h"
#include "sprite/sprite_factories.h"
#include "sprite/ui_sprite.h"

class FakeInput : public QLibUnknown<IQInput> {
public:
    HRESULT Init(IQWindow*) override { return QLIB_S_OK; }
    HRESULT Clear() override { return QLIB_S_OK; }
    HRESULT RemoveButton(uint32_t) override { return QLIB_S_OK; }
    HRESULT ResetBindings() override { return QLIB_S_OK; }
    HRESULT AddButton(uint32_t, int32_t) override { return QLIB_S_OK; }
    HRESULT BindKey(uint32_t, uint32_t) override { return QLIB_S_OK; }
    HRESULT SetRepeat(int32_t, int32_t) override { return QLIB_S_OK; }
    uint32_t GetState(uint32_t code) override {
        auto it = states.find(code);
        return it == states.end() ? 0 : it->second;
    }
    bool IsTriggered(uint32_t code) override { return (GetState(code) & 0x10) != 0; }
    int32_t GetHoldTime(uint32_t) override { return 0; }
    bool AnyPressed() override { return false; }
    bool AnyChanged() override { return false; }
    HRESULT SetState(uint32_t code, uint32_t state) override {
        states[code] = state;
        return QLIB_S_OK;
    }
    const POINT* GetMousePos() override { return &pos; }
    bool IsMouseMoved() override { return false; }
    HRESULT Block() override { return QLIB_S_OK; }
    bool IsBlocked() override { return false; }
    HRESULT Update(bool) override { return QLIB_S_OK; }
    // Presses key for one frame (state 0x111).
    void Press(uint32_t key) { states[key] = 0x111; }

    std::map<uint32_t, uint32_t> states;
    POINT pos{};
};

// A drawing sprite that writes "<name>.begin", "<name>.draw l,t,r,b" and "<name>.end"
// into a shared log.
class RecordingSprite : public QLibSprite {
public:
    RecordingSprite(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {
        SetFlags(JobFlags::Sprite | JobFlags::Draws);
    }
    void BeginDraw() override { log->push_back(name + ".begin"); }
    void Draw(IQBg*, const SpriteDrawState*, const RECT* r) override {
        log->push_back(name + ".draw " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                       std::to_string(r->right) + "," + std::to_string(r->bottom));
    }
    void EndDraw() override { log->push_back(name + ".end"); }

    std::string name;
    std::vector<std::string>* log;
};

// A UI sprite that records its hooks ("<name>.focus", "<name>.unfocus",
// "<name>.input <flags> <mouse?> <keys?>").
class RecordingUISprite : public QLibUISprite {
public:
    RecordingUISprite(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void OnFocus() override { log->push_back(name + ".focus"); }
    void OnUnfocus() override { log->push_back(name + ".unfocus"); }
    bool OnInput(uint32_t flags, IQMouse* mouse, IQInput* input) override {
        if (logInput)
            log->push_back(name + ".input " + std::to_string(flags) + (mouse ? " m" : " -") + (input ? " k" : " -"));
        lastFlags = flags;
        lastFocused = IsFocused();
        return false;
    }

    std::string name;
    std::vector<std::string>* log;
    bool logInput = false;
    uint32_t lastFlags = 0;
    bool lastFocused = false;  // whether it had the focus in its last OnInput
};

class SpriteFixture : public ::testing::Test {
protected:
    static int Register() {
        QLibAddSpriteFactoryRows();
        return 0;
    }
    void SetUp() override {
        counter = new QLibCounter;
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter);
        counter->Tick();
        root.Reset(new QLibRootJob);
    }
    void TearDown() override {
        root.Release();
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, nullptr);
    }
    // A root job drawing into a width x height target, with the screen rectangle set.
    void InitRoot(int32_t width, int32_t height) {
        const SIZE size{width, height};
        ASSERT_EQ(root->Initialize(&size), QLIB_S_OK);
        const RECT screen{0, 0, width, height};
        root->SetScreenRects(&screen, &screen);
    }
    void Frame(uint32_t ms = 16) {
        clock.Advance(ms);
        counter->Tick();
        root->ProcessFrame();
    }
    template <class T>
    T* Add(QLibJob* parent, T* job, int32_t priority = 0) {
        ref_ptr<T> hold(job);
        parent->AddChild(job, priority);
        kept.push_back(ref_ptr<QLibJob>(hold));
        return job;
    }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
    platform::ManualClock clock{1000};
    QLibCounter* counter = nullptr;
    ref_ptr<QLibRootJob> root;
    std::vector<ref_ptr<QLibJob>> kept;
    std::vector<std::string> log;
};
