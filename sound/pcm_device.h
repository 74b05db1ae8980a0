// QLibPcmDevice: the one way to the audio output. It opens the output (SDL2 through the
// platform mixer) at 16-bit 44100 Hz stereo, keeps the master volume and a registry of
// the sounds it made (to re-apply the master volume and stop them all), makes real or
// silent sounds, and owns a private job root in which streamed sounds refill. That root
// is stepped by a 50 ms timer that posts WM_TIMER to the window given to Init; the
// window's hook runs it on the main thread, never on the audio thread.
//
// Without an audio output (no device, or SDL's dummy driver) Init answers E_FAIL and
// every sound made is a silent one that accepts every call; the game runs on.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/job.h"
#include "platform/audio_device.h"
#include "shell/window.h"
#include "sound/pcm_interfaces.h"

// The device's job root: a plain job runner (no drawing).
class QLibPcmJobRoot : public QLibJob {
public:
    QLibJob* GetRoot() override { return this; }
    HRESULT SetParent(QLibJob*, int32_t) override { return QLIB_E_FAIL; }
    // Processes every job of the tree once.
    void ProcessFrame();
    // Closes every child and lets them leave (their OnEnd runs).
    void CloseAll();
};

class QLibPcmDevice : public QLibUnknown<IQPcmDevice> {
public:
    static constexpr GUID CLSID = MakeGUID("{0de4b913-d369-4da6-b07c-69b41739e3db}");
    static constexpr uint32_t kTickMs = 50;

    QLibPcmDevice();
    ~QLibPcmDevice() override;

    HRESULT Init(IQWindow* window) override;
    HRESULT Shutdown() override;
    HRESULT SetPrimaryFormat(uint32_t bits, uint32_t rate, uint32_t channels) override;
    HRESULT SetMasterVolume(int32_t volume) override;
    int32_t GetMasterVolume() override { return m_masterVolume; }
    HRESULT CreatePcmMem(ref_ptr<IQPcmMem>* out) override;
    HRESULT CreatePcmStream(ref_ptr<IQPcmStream>* out) override;
    HRESULT CreateSoundBuffer(const QLibSoundBufferDesc& desc, std::shared_ptr<platform::AudioBuffer>* out) override;
    QLibJob* GetJobRoot() override { return m_root.Get(); }
    void Unregister(IQPcmBase* sound) override;
    bool IsAvailable() override { return m_mixer != nullptr; }

    // Opens the device on a mixer without audio output or timer: the caller renders the
    // mixer and steps the job root (Tick) itself. For tests and measurements.
    HRESULT InitWithoutOutput();
    // One refill step: processes the private job root.
    void Tick();
    LRESULT OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, QLibWindowCallbackInfo& info);
    platform::AudioMixer* GetMixer() { return m_mixer.get(); }
    // The audio driver's name, or "" without output.
    const char* GetDriverName();
    size_t GetRegistrySize() const { return m_registry.size(); }

private:
    void Register(IQPcmBase* sound) { m_registry.push_back(sound); }
    void StartRoot();

    ref_ptr<IQWindow> m_window;
    ref_ptr<QLibWindowHook> m_hook;
    bool m_hooked = false;
    std::shared_ptr<platform::AudioMixer> m_mixer;
    std::unique_ptr<platform::AudioOutput> m_output;
    std::unique_ptr<platform::PeriodicMessage> m_timer;
    ref_ptr<QLibPcmJobRoot> m_root;
    std::vector<IQPcmBase*> m_registry;
    int32_t m_masterVolume = 0;
    uint32_t m_primaryBits = 16, m_primaryRate = 44100, m_primaryChannels = 2;
};

// The silent sounds of a device without output: every call is accepted, nothing sounds.
template <class I>
class QLibNullPcmBase : public QLibUnknown<I> {
public:
    HRESULT Play(bool) override { return QLIB_S_OK; }
    HRESULT Stop() override { return QLIB_S_OK; }
    HRESULT SetVolume(int32_t) override { return QLIB_S_OK; }
    HRESULT SetFrequency(uint32_t) override { return QLIB_S_OK; }
    HRESULT SetPan(int32_t) override { return QLIB_S_OK; }
    bool IsPlaying() override { return false; }
    uint32_t GetFrequency() override { return 0; }
    int32_t GetPan() override { return 0; }
    HRESULT GetLevels(PcmLevelInfo*) override { return QLIB_S_OK; }
    HRESULT Load(IQStream*, IQPcmDecoder*) override { return QLIB_S_OK; }
    HRESULT LoadByName(const char*, IQPcmDecoder*) override { return QLIB_S_OK; }
};

class QLibNullPcmMem : public QLibNullPcmBase<IQPcmMem> {
public:
    int32_t GetVolume() override { return -10000; }
    HRESULT Unload() override { return QLIB_S_OK; }
    uint32_t GetSize() override { return 0; }
    HRESULT Duplicate(ref_ptr<IQPcmMem>* out) override;
};

class QLibNullPcmStream : public QLibNullPcmBase<IQPcmStream> {
public:
    int32_t GetVolume() override { return 0; }
    HRESULT Seek(uint32_t) override { return QLIB_S_OK; }
    HRESULT PlayFrom(bool, int32_t) override { return QLIB_S_OK; }
    HRESULT StopNow() override { return QLIB_S_OK; }
    HRESULT SetFadeTimes(uint32_t, uint32_t) override { return QLIB_S_OK; }
    HRESULT SetFadeIn(uint32_t) override { return QLIB_S_OK; }
    HRESULT SetFadeOut(uint32_t) override { return QLIB_S_OK; }
    uint32_t GetLength() override { return 0; }
};
