// Shared fakes of the director tests: a player whose trees, skip mode and reports the
// test controls (the real request table of the scenario player underneath), a text
// window and a choice window that record what they are asked, a music manager that
// records its calls, an input whose buttons the test presses, and a fixture with a
// frame-stepping application over a real root job and a manual clock.
//
// Frames: the fixture's application is the current application, so every WaitFrame
// of the director steps it: the clock moves by frameMs, the frame counter ticks, the
// root job runs its jobs, and the test's per-frame hook (onFrame) runs, where a test
// scripts clicks, requests or a decision for the menu window.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "sound/music_mng.h"
#include "sprite/script_window.h"
#include "stage/director.h"
#include "stage/transition.h"
#include "stage_fakes.h"
#include "storage/cdb_node.h"

namespace directortest {

// The scenario player with test-held trees. Requests use the player's own table;
// the run depth is 1 so that DispatchRequest serves them.
class FakePlayer : public QLibScenario {
public:
    FakePlayer() {
        system = CreateCDBNode();
        config = CreateCDBNode();
        table = CreateCDBNode();
        local = CreateCDBNode();
        global = CreateCDBNode();
        page = CreateCDBNode();
        SetRunDepth(1);
    }
    IQCDBNode* GetSystemCDB() override { return system.Get(); }
    IQCDBNode* GetConfigCDB() override { return config.Get(); }
    IQCDBNode* GetTableCDB() override { return table.Get(); }
    IQCDBNode* GetLocalCDB() override { return local.Get(); }
    IQCDBNode* GetGlobalCDB() override { return global.Get(); }
    IQCDBNode* GetPageCDB() override { return page.Get(); }
    IQCDBNode* GetPrevPageCDB() override { return prevPage.Get(); }
    int32_t GetSkipMode() override { return skipMode; }
    void ReportError(const char* text) override { errors.push_back(text ? text : ""); }
    HRESULT MakeThumbnailQuiet() override {
        ++thumbnails;
        return QLIB_S_OK;
    }
    HRESULT AddHistoryPage(IQCDBNode*, bool endsEntry) override {
        history.push_back(endsEntry);
        return QLIB_S_OK;
    }
    HRESULT ShowHistory() override {
        ++historyShown;
        return QLIB_S_OK;
    }
    bool HasPendingLoad() override { return pendingLoad; }
    // Whether a handler is registered under the name.
    bool HasRequest(const std::string& name) const { return m_requests.count(name) != 0; }
    // Makes the current page the previous one and starts a new empty page.
    IQCDBNode* NextPage() {
        prevPage = page;
        page = CreateCDBNode();
        return page.Get();
    }

    ref_ptr<IQCDBNode> system, config, table, local, global, page, prevPage;
    int32_t skipMode = 0;
    std::vector<std::string> errors;
    std::vector<bool> history;
    int thumbnails = 0;
    int historyShown = 0;
    bool pendingLoad = false;
};

// The scenario windows' contracts on a plain UI sprite, recording the calls.
class FakeTextWindow : public QLibScTextWindow {
public:
    void SetupPage(const char* name, const char*, const char*, int32_t) override {
        calls.push_back(std::string("setup ") + (name ? name : ""));
    }
    void SetText(const char* t) override {
        text = t ? t : "";
        calls.push_back("text " + text);
    }
    void ClearText() override {
        text.clear();
        calls.push_back("clear");
    }
    void SetTextVisible(bool v) override { textVisible = v; }
    bool IsTextVisible() override { return textVisible; }
    bool IsTextOverflow() override { return false; }
    bool IsNameOverflow() override { return false; }
    std::string text;
    bool textVisible = true;
    std::vector<std::string> calls;
};

class FakeMenuWindow : public QLibScMenuWindow {
public:
    void Setup(IQCDBNode*) override { ++setups; }
    bool IsDecided() override { return decided; }
    HRESULT StartEffect(const char* name) override {
        effects.push_back(name ? name : "");
        return QLibScMenuWindow::StartEffect(name);
    }
    int setups = 0;
    bool decided = false;
    std::vector<std::string> effects;
};

// A music manager that records PlayByName, Stop and the fade volume.
class RecordingMusic : public QLibUnknown<IQMusicMng> {
public:
    HRESULT Attach(IQPcmDevice*) override { return QLIB_S_OK; }
    HRESULT Clear() override { return QLIB_S_OK; }
    HRESULT GetDevice(ref_ptr<IQPcmDevice>*) override { return QLIB_E_FAIL; }
    HRESULT Register(int32_t, const char*) override { return QLIB_S_OK; }
    HRESULT PlayById(int32_t, bool, int32_t, int32_t, int32_t, int32_t) override { return QLIB_S_OK; }
    HRESULT PlayStream(IQStream*, bool, int32_t, int32_t, int32_t, int32_t) override { return QLIB_S_OK; }
    HRESULT PlayByName(const char* name, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                       int32_t loopStart) override {
        calls.push_back("play " + std::string(name ? name : "") + " loop=" + std::to_string(loop) +
                        " in=" + std::to_string(fadeIn) + " out=" + std::to_string(fadeOut) +
                        " start=" + std::to_string(start) + " looppos=" + std::to_string(loopStart));
        return QLIB_S_OK;
    }
    HRESULT Stop(int32_t fadeOut) override {
        calls.push_back("stop " + std::to_string(fadeOut));
        return QLIB_S_OK;
    }
    bool IsPlaying() override { return false; }
    HRESULT SetEnabled(bool) override { return QLIB_S_OK; }
    HRESULT SetVolume(int32_t v) override {
        volume = v;
        return QLIB_S_OK;
    }
    HRESULT SetFadeVolume(int32_t v) override {
        fadeVolume = v;
        return QLIB_S_OK;
    }
    bool IsEnabled() override { return true; }
    int32_t GetVolume() override { return volume; }
    int32_t GetFadeVolume() override { return fadeVolume; }
    HRESULT Update() override { return QLIB_S_OK; }
    int32_t GetPosition() override { return 0; }
    HRESULT GetLevels(PcmLevelInfo*) override { return QLIB_E_FAIL; }
    uint32_t GetLength() override { return 0; }

    std::vector<std::string> calls;
    int32_t volume = 0;
    int32_t fadeVolume = 0;
};

// An input whose button states and "any pressed" the test sets.
class ScriptedInput : public FakeInput {
public:
    bool AnyPressed() override { return anyPressed; }
    // Presses a logical button for the coming frame (cleared by Release or by the test).
    void Hit(uint32_t code) { states[code] = 0x111; }
    void ReleaseAll() { states.clear(); }
    bool anyPressed = false;
};

// A display that hands out the root job and a real scene fader.
class FaderDisplay : public FakeDisplay {
public:
    IQSceneFader* GetSceneFader() override { return fader.Get(); }
    ref_ptr<QLibSceneFader> fader;
};

// The application the director's frames step.
class StepApp : public QLibAppBase {
public:
    std::function<void()> step;
    void DoFrame() override {
        QLibAppBase::DoFrame();
        if (step) step();
    }
};

class DirectorFixture : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        RegisterCDBFactoryRows();
        InitRoot(64, 48);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        app.Reset(new StepApp);
        app->step = [this] {
            ++frames;
            if (onFrame) onFrame(frames);
            Frame(frameMs);
        };
        RegisterCurrentApp(app.Get());
        player.Reset(new FakePlayer);
    }
    // Registers a display whose scene fader is the real one.
    QLibSceneFader* UseSceneFader() {
        display.Reset(new FaderDisplay);
        display->root = root.Get();
        display->fader.Reset(new QLibSceneFader(display.Get()));
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        return display->fader.Get();
    }
    void TearDown() override {
        if (director) {
            director->End();
            if (director->IsOpen()) director->Close();
            director.Release();
        }
        player.Release();
        UnregisterApp();
        QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
        if (display) {
            display->fader->Stop();
            QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        }
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        root->CloseAll();
        root->ProcessFrame();
        StageFixture::TearDown();
    }
    void UnregisterApp() {
        if (GetCurrentApp() == app.Get()) RegisterCurrentApp(nullptr);
    }
    // A director (or a derived one given), opened and started on the fake player.
    template <class D = QLibScDirector>
    D* OpenDirector(D* d = nullptr, bool start = true) {
        if (!d) d = new D;
        director.Reset(d);
        EXPECT_EQ(director->Open(), QLIB_S_OK);
        if (start) {
            EXPECT_EQ(director->Start(player.Get()), QLIB_S_OK);
        }
        return d;
    }
    // Steps n frames of the application.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) WaitFrame();
    }

    ref_ptr<StepApp> app;
    ref_ptr<FaderDisplay> display;
    ref_ptr<FakePlayer> player;
    ref_ptr<QLibScDirector> director;
    ref_ptr<ScriptedInput> input{new ScriptedInput};
    std::function<void(int frame)> onFrame;
    int frames = 0;
    uint32_t frameMs = 16;
};

}  // namespace directortest
