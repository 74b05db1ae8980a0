// The sound effect jobs of the effect lines.
//
// Effect_Se plays the sound of a continual "se" or "se_loop" entry: it fades the sound
// in from -7000 (the fades' silent floor, in 1/100 dB) to the entry's "vol", keeps it
// while the entry lasts and fades it out when the entry ends. It publishes the sound's
// handle in its entry as "usr/ctrl_id" (-1 while none plays) and starts a stopped
// "se_loop" sound again (after a load, say). It is resident, so it finishes its
// fade-out after the director has let go of it.
//
// SEAutoFader ("se_auto_mute") lowers another continual sound (found by the handle its
// entry publishes) to -7000 while a given speaker talks on the current page, and brings
// it back when the speaker is silent, each over one second.
#pragma once
#include <cstdint>
#include <string>

#include "core/counter.h"
#include "stage/sc_effect.h"

class Effect_Se : public QLibScEffect {
public:
    // States (the timer's phase).
    enum : int32_t { kIdle = 0, kStart = 2, kFadeIn = 3, kPlaying = 4, kStopping = 5, kFadeOut = 6 };
    static constexpr int32_t kSilentFloor = -7000;

    Effect_Se();

    void Setup(IQCDBNode* entry, IQCDBNode* page) override;
    void OnStart() override;
    void Update() override;
    void OnEnd() override;

    // The fade-out time the job uses when its entry ends ("se_stop" sets it).
    void SetStopFadeTime(int32_t ms) { m_fadeOutTime = ms; }
    int32_t GetStopFadeTime() const { return m_fadeOutTime; }
    int32_t GetState() const { return m_timer.GetPhase(); }
    int32_t GetHandle() const { return m_handle; }
    const std::string& GetFile() const { return m_file; }

private:
    void Apply(int32_t volume);
    void PublishHandle(int32_t handle);

    std::string m_file;
    std::string m_id;
    int32_t m_targetVolume = 0;
    int32_t m_currentVolume = 0;
    int32_t m_fadeInTime = 0;
    int32_t m_fadeOutTime = 1000;
    bool m_loop = false;
    int32_t m_handle = -1;
    QLibTimeCounter m_timer;
    bool m_stopRequested = false;
};

class SEAutoFader : public QLibScEffect {
public:
    static constexpr int32_t kRampTime = 1000;

    void Setup(IQCDBNode* entry, IQCDBNode* page) override;
    void Update() override;
    void OnEnd() override;

    // 0 restored or restoring, 1 muted or muting.
    int32_t GetPhase() const { return m_timer.GetPhase(); }

private:
    QLibTimeCounter m_timer;
    std::string m_trueName;
    std::string m_targetId;
    int32_t m_targetHandle = -1;
    int32_t m_restVolume = 0;
    int32_t m_currentVolume = 0;
    int32_t m_requestedPhase = 2;  // 2: nothing pending
};

// True when one of the "＠"-separated names of the speaker text (empty pieces kept) is
// the name, byte for byte. The split keeps double-byte characters whole.
bool SpeakerTextNames(const char* speakers, const std::string& name);
