// The harness of the title and opening tests: the game widgets' harness plus a scene
// fader that records what it is asked and fades for the frame time it was given, a
// recording music manager and a sound device whose voices play until the test ends
// them. Every event goes into one log with the harness time (ms since the fixture
// started) in front: "0 music play music/BGM90 ...", "32 prepare", "48 fade 1500",
// "2000 voice play voice/sys_tova02.ogg".
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/if_singleton.h"
#include "game/widget_harness.h"
#include "shell/scene_fader.h"
#include "sound/fake_device.h"
#include "sound/music_mng.h"
#include "sprite/root_job.h"
#include "stage/director_fixture.h"

namespace screenstest {

struct EventLog {
    std::vector<std::string> lines;
    uint32_t now = 0;
    void Add(const std::string& what) { lines.push_back(std::to_string(now) + " " + what); }
    // The lines whose event (after the time) begins with prefix, without their times.
    std::vector<std::string> Events(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            const std::string e = l.substr(l.find(' ') + 1);
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        }
        return out;
    }
    // The time of the n-th event that begins with prefix, or -1.
    int64_t TimeOf(const std::string& prefix, int n = 0) const {
        for (const std::string& l : lines) {
            const size_t blank = l.find(' ');
            if (l.compare(blank + 1, prefix.size(), prefix) == 0 && n-- == 0) return std::stoll(l.substr(0, blank));
        }
        return -1;
    }
};

class RecordingFader : public QLibUnknown<IQSceneFader> {
public:
    explicit RecordingFader(EventLog* log) : m_log(log) {}
    void Prepare() override {
        m_log->Add("prepare");
        prepared = true;
    }
    void Start(IQFaderPlugin* plugin, uint32_t ms) override {
        ref_ptr<IQFaderPlugin> hold(plugin);
        m_log->Add("fade " + std::to_string(ms));
        prepared = false;
        remaining = ms;
    }
    void Stop() override { remaining = 0; }
    bool IsPrepared() override { return prepared; }
    bool IsFading() override { return remaining > 0; }
    void SetDisplay(IQDisplay*) override {}
    void Tick(uint32_t ms) { remaining = remaining > ms ? remaining - ms : 0; }

    bool prepared = false;
    uint32_t remaining = 0;

private:
    EventLog* m_log;
};

// The display of the harness: it hands out the recording fader.
class RecordingDisplay : public FakeDisplay {
public:
    IQSceneFader* GetSceneFader() override { return fader.Get(); }
    ref_ptr<RecordingFader> fader;
};

// The stage tests' music manager, its calls also in the event log ("music play ...",
// "music stop 4000").
class LoggingMusic : public directortest::RecordingMusic {
public:
    explicit LoggingMusic(EventLog* log) : m_log(log) {}
    HRESULT PlayByName(const char* name, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                       int32_t loopStart) override {
        RecordingMusic::PlayByName(name, loop, fadeIn, fadeOut, start, loopStart);
        m_log->Add("music " + calls.back());
        return QLIB_S_OK;
    }
    HRESULT Stop(int32_t fadeOut) override {
        RecordingMusic::Stop(fadeOut);
        m_log->Add("music " + calls.back());
        return QLIB_S_OK;
    }

private:
    EventLog* m_log;
};

class ScreensTest : public gametest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        display.Reset(new RecordingDisplay);
        display->fader.Reset(new RecordingFader(&log));
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        music.Reset(new LoggingMusic(&log));
        QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, music.Get());
        device.Reset(new soundtest::FakeDevice);
        QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, device.Get());
        app->step = [this] { AppFrame(); };
    }
    void TearDown() override {
        QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, nullptr);
        QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, nullptr);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        GameWidgetTest::TearDown();
    }

    // One frame of the application: the voices' and the fader's time moves on, then
    // the harness frame.
    void AppFrame() {
        LogVoices();
        Frame(frameMs);
        log.now += frameMs;
        display->fader->Tick(frameMs);
    }
    // Logs voices that started or stopped since the last frame.
    void LogVoices() {
        for (size_t i = 0; i < device->streams.size(); ++i) {
            soundtest::FakeStream* s = device->streams[i];
            const bool alive = device->log.alive.count(s) != 0;
            if (i >= voiceStates.size()) voiceStates.push_back(false);
            const bool playing = alive && s->playing;
            if (playing && !voiceStates[i]) log.Add("voice play " + s->file);
            voiceStates[i] = playing;
        }
    }
    // The playing voice streams.
    std::vector<soundtest::FakeStream*> PlayingVoices() {
        std::vector<soundtest::FakeStream*> out;
        for (soundtest::FakeStream* s : device->streams)
            if (device->log.alive.count(s) && s->playing) out.push_back(s);
        return out;
    }
    // The first job of type T directly under the root job.
    template <class T>
    T* FindUnderRoot() {
        std::vector<QLibJob*> children;
        QLibJobEnum* e = root->BeginEnum();
        while (QLibJob* j = root->NextEnum(e)) children.push_back(j);
        root->EndEnum(e);
        for (QLibJob* j : children)
            if (T* t = dynamic_cast<T*>(j)) return t;
        return nullptr;
    }

    EventLog log;
    ref_ptr<RecordingDisplay> display;
    ref_ptr<LoggingMusic> music;
    ref_ptr<soundtest::FakeDevice> device;
    std::vector<bool> voiceStates;
    uint32_t frameMs = 16;
};

}  // namespace screenstest
