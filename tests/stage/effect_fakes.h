// Fakes of the effect tests: a sound-effect manager that records what it is asked, a
// player (the director tests' one, with request state and macro calls under the
// test's control), a display with a
// mode size that records the source rectangles, and a fixture that installs them on
// the stage fixture's frame clock and root job.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/null_se_mng.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "scenario/scenario_player.h"
#include "sound/se_mng.h"
#include "stage/director_fixture.h"
#include "stage/sc_effect.h"
#include "stage/stage_fakes.h"
#include "storage/cdb_node.h"

// Lets effect jobs run without sound or display devices and keeps what they asked for, so a test
// can read it back. EffectFixture publishes the sound manager and display through the interface
// singletons, while the player and the layers are reached through the owner that each job is
// given. MakeEntry builds the data of an effect, StoreEntry files it in the player's page, and the
// frames stepped by a test then drive the jobs under the stage sprite. TearDown closes that sprite
// before it withdraws the fakes, so jobs can still reach them while they end.
class RecordingSeMng : public qlibtest::NullSeMng {
public:
    HRESULT PlayByName(const char* file, bool loop, int32_t* handle) override {
        // The request is logged before the outcome is decided, so a refused play also shows up in
        // the log.
        log.push_back(std::string("play ") + file + (loop ? " loop" : ""));
        if (failPlay) {
            // A failed play hands back -1 and uses up no number, so the next successful one still
            // gets the handle that was due.
            if (handle) *handle = -1;
            return QLIB_E_FAIL;
        }
        // Handles count up from 100 in each fresh manager, which is why tests can name the first
        // sound outright, as in "stop 100".
        const int32_t h = nextHandle++;
        playing.insert(h);
        if (handle) *handle = h;
        return QLIB_S_OK;
    }
    // Playing by number fails, so a job gets a handle from this fake through PlayByName alone.
    HRESULT Play(int32_t, bool, int32_t*) override { return QLIB_E_FAIL; }
    HRESULT StopHandle(int32_t handle) override {
        log.push_back("stop " + std::to_string(handle));
        // The handle leaves the playing set but keeps its entry in volumes, so a test can still
        // read the last volume after the stop.
        playing.erase(handle);
        return QLIB_S_OK;
    }
    bool IsPlayingHandle(int32_t handle) override { return playing.count(handle) != 0; }
    HRESULT SetHandleVolume(int32_t handle, int32_t volume) override {
        volumes[handle] = volume;
        log.push_back("vol " + std::to_string(handle) + " " + std::to_string(volume));
        return QLIB_S_OK;
    }
    // A handle whose volume was never set reads as 0, which is full volume on this scale, not
    // silence. The count check keeps a mere query from adding an entry to the map.
    int32_t GetHandleVolume(int32_t handle) override { return volumes.count(handle) ? volumes[handle] : 0; }

    // The log's entries starting with prefix.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& s : log)
            if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
        return out;
    }

    std::vector<std::string> log;
    std::set<int32_t> playing;
    std::map<int32_t, int32_t> volumes;
    int32_t nextHandle = 100;
    bool failPlay = false;
};

// The director tests' player, also telling whether a request handler runs and
// recording the macros it is asked to run.
class FakeEffectPlayer : public directortest::FakePlayer {
public:
    bool IsRequestRunning() override { return requestRunning; }
    HRESULT CallMacro(IQScDirector* director, const char* label, const char* a1, const char* a2, const char* a3,
                      const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
                      const char* a9) override {
        calledWithDirector = director != nullptr;
        macroLabels.push_back(label ? label : "");
        // The arguments become strings here, so all nine must be non-null; an unused one has to be
        // passed as an empty string. Only the label may be null.
        macroArgs.push_back({a1, a2, a3, a4, a5, a6, a7, a8, a9});
        // The hook runs last, so it already finds this call in macroLabels and macroArgs.
        if (onMacro) onMacro();
        return QLIB_S_OK;
    }

    bool requestRunning = false;
    bool calledWithDirector = false;
    std::vector<std::string> macroLabels;
    std::vector<std::array<std::string, 9>> macroArgs;
    std::function<void()> onMacro;
};

class FakeEffectOwner : public QLibUnknown<QLibScEffectOwner> {
public:
    IQScPlayer* GetEffectPlayer() override { return player; }
    QLibSprite* GetEffectLayer(const char* name) override {
        // A null name is looked up as the empty name, and a layer that was not registered gives
        // null. The map holds plain pointers, so the test must keep the sprites alive.
        auto it = layers.find(name ? name : "");
        return it == layers.end() ? nullptr : it->second;
    }
    IQScPlayer* player = nullptr;
    std::map<std::string, QLibSprite*> layers;
};

class ModeDisplay : public FakeDisplay {
public:
    HRESULT GetMode(int32_t* w, int32_t* h, int32_t*, uint8_t*) override {
        if (w) *w = width;
        if (h) *h = height;
        return QLIB_S_OK;
    }
    HRESULT SetSourceRect(const RECT* r) override {
        // A null rectangle is recorded as all zeros, so it can be told apart from an explicit
        // full-screen rectangle of 0, 0, 1600, 1200.
        sources.push_back(r ? *r : RECT{});
        return QLIB_S_OK;
    }
    int32_t width = 1600, height = 1200;
    std::vector<RECT> sources;
};

// Builds an effect line / continual entry: command, "param" items, lifetime.
inline ref_ptr<IQCDBNode> MakeEntry(const std::string& command, const std::map<std::string, std::string>& params,
                                    int32_t lifetime = 0) {
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    node->CreateString("command")->Set(command.c_str());
    IQCDBNode* p = node->GetNode("param");
    // Parameters are stored as text even when they are numbers, such as "-1000", so the jobs' own
    // parsing is exercised too.
    for (const auto& [k, v] : params) p->CreateString(k.c_str())->Set(v.c_str());
    node->CreateLong("sys/lifetime")->Set(lifetime);
    return node;
}

class EffectFixture : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        InitRoot(64, 48);
        // The root job must exist before it is registered, hence InitRoot comes first.
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        se.Reset(new RecordingSeMng);
        QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, se.Get());
        display.Reset(new ModeDisplay);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        player.Reset(new FakeEffectPlayer);
        owner.Reset(new FakeEffectOwner);
        owner->player = player.Get();
        stage.Reset(new QLibSprite);
        root->AddChild(stage.Get(), 0);
        // One frame passes before the test body, so the stage is already attached when jobs are
        // added to it.
        Frame();
    }
    void TearDown() override {
        // Closing takes effect over a frame, so one is run while the sound, display and player
        // fakes are still in place.
        stage->Close();
        Frame();
        stage.Release();
        // The singletons are emptied here so that no pointer to this test's fakes is left for the
        // next test.
        QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, nullptr);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        owner.Release();
        player.Release();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        StageFixture::TearDown();
    }
    // Puts the entry into the player's page as "effect/continual/<id>" and returns it.
    IQCDBNode* StoreEntry(const std::string& id, IQCDBNode* entry) {
        player->AddContinualEffect(id.c_str(), entry);
        // The result is the node found in the page, so values a job publishes there, such as
        // "usr/ctrl_id", can be read through it. The page owns it.
        return player->page->FindNode(("effect/continual/" + id).c_str());
    }

    ref_ptr<RecordingSeMng> se;
    ref_ptr<ModeDisplay> display;
    ref_ptr<FakeEffectPlayer> player;
    ref_ptr<FakeEffectOwner> owner;
    ref_ptr<QLibSprite> stage;
};
