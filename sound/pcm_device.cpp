/*
 * Ties the mixer, the audio output, the refill timer and the job root together, and makes the
 * sounds that play through them. Init and InitWithoutOutput both begin with Shutdown, so either
 * may be called again on an open device. m_mixer is the switch: while it is set the factory
 * methods make real sounds, otherwise silent ones. With a window, timer messages reach
 * OnWindowMessage, which calls Tick to step the job root.
 */
#include "sound/pcm_device.h"

#include <algorithm>

#include "core/callback.h"
#include "core/diagnostics.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"
#include "sound/pcm_load.h"
#include "sound/pcm_mem.h"
#include "sound/pcm_stream.h"

void QLibPcmJobRoot::ProcessFrame() {
    auto v = MakeFunctionCallback<void(QLibJob*)>([](QLibJob* j) { j->Process(); });
    Walk(this, v.Get());
}

void QLibPcmJobRoot::CloseAll() {
    std::vector<QLibJob*> children;
    QLibJobEnum* h = BeginEnum();
    while (QLibJob* c = NextEnum(h)) children.push_back(c);
    EndEnum(h);
    // The children are gathered first, so no Close runs while the enumeration is open.
    for (QLibJob* c : children) c->Close();
    Process();
}

HRESULT QLibNullPcmMem::Duplicate(ref_ptr<IQPcmMem>* out) {
    if (out) *out = MakeRef<QLibNullPcmMem>();
    return QLIB_S_OK;
}

QLibPcmDevice::QLibPcmDevice() = default;

QLibPcmDevice::~QLibPcmDevice() {
    // Shutdown needs m_window and m_hook to detach the hook, so both are released only afterwards.
    Shutdown();
    m_registry.clear();
    m_hook.Release();
    m_window.Release();
}

void QLibPcmDevice::StartRoot() { m_root = MakeRef<QLibPcmJobRoot>(); }

HRESULT QLibPcmDevice::Init(IQWindow* window) {
    Shutdown();
    m_window.Reset(window);
    auto mixer = platform::AudioMixer::Create(m_primaryRate);
    // The mixer stays local until the output has opened; on failure m_mixer remains null and later
    // sounds are silent.
    m_output = platform::AudioOutput::Open(mixer);
    if (!m_output) {
        // No box: a machine without sound plays the game silently.
        QLibSystemLog().Printf("音声出力を開けません(音は鳴りません): %s",
                               platform::Utf8ToCp932(platform::AudioOutput::LastOpenError()).c_str());
        Shutdown();
        return QLIB_E_FAIL;
    }
    m_mixer = std::move(mixer);
    if (m_window) {
        // The hook object is made once and reused by later Inits; m_hooked records whether it is
        // attached at present.
        if (!m_hook) m_hook = MakeCallback(this, &QLibPcmDevice::OnWindowMessage);
        m_window->AddHook(m_hook.Get());
        m_hooked = true;
        if (HWND hwnd = m_window->GetHWND())
            m_timer = std::make_unique<platform::PeriodicMessage>(hwnd, WM_TIMER, 0, kTickMs);
    }
    StartRoot();
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::InitWithoutOutput() {
    Shutdown();
    m_mixer = platform::AudioMixer::Create(m_primaryRate);
    StartRoot();
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::Shutdown() {
    // Stop may end a sound's registration; walk a copy.
    const std::vector<IQPcmBase*> sounds = m_registry;
    // The copy may still list a sound that an earlier Stop took out of the registry, so each
    // pointer is looked up again before it is used. The registry itself is not emptied here:
    // sounds that outlive the shutdown stay listed.
    for (IQPcmBase* s : sounds)
        if (std::find(m_registry.begin(), m_registry.end(), s) != m_registry.end()) s->Stop();
    // Jobs are closed while the mixer still exists; the output then goes before the mixer it was
    // opened on.
    if (m_root) {
        m_root->CloseAll();
        m_root.Release();
    }
    m_timer.reset();
    if (m_window && m_hook && m_hooked) m_window->RemoveHook(m_hook.Get());
    m_hooked = false;
    m_output.reset();
    m_mixer.reset();
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::SetPrimaryFormat(uint32_t bits, uint32_t rate, uint32_t channels) {
    // The mixer renders 16-bit stereo at the rate it was opened with; the values are kept
    // for the next opening.
    if (bits && rate && channels) {
        m_primaryBits = bits;
        m_primaryRate = rate;
        m_primaryChannels = channels;
    }
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::SetMasterVolume(int32_t volume) {
    if (volume == m_masterVolume) return QLIB_S_OK;
    // Stored before the walk, so a sound that asks for the master volume during SetVolume gets the
    // new one. Each sound is given its own volume back, which leaves its setting unchanged.
    m_masterVolume = volume;
    const std::vector<IQPcmBase*> sounds = m_registry;
    for (IQPcmBase* s : sounds) s->SetVolume(s->GetVolume());
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::CreatePcmMem(ref_ptr<IQPcmMem>* out) {
    if (!out) return QLIB_E_FAIL;
    if (m_mixer) {
        auto s = MakeRef<QLibPcmMem>(this, true);
        // The registry holds plain pointers without a reference, so a sound must call Unregister
        // before it goes away.
        Register(s.Get());
        *out = s;
    } else {
        *out = MakeRef<QLibNullPcmMem>();
    }
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::CreatePcmStream(ref_ptr<IQPcmStream>* out) {
    if (!out) return QLIB_E_FAIL;
    if (m_mixer) {
        auto s = MakeRef<QLibPcmStream>(this, true);
        Register(s.Get());
        *out = s;
    } else {
        *out = MakeRef<QLibNullPcmStream>();
    }
    return QLIB_S_OK;
}

HRESULT QLibPcmDevice::CreateSoundBuffer(const QLibSoundBufferDesc& desc, std::shared_ptr<platform::AudioBuffer>* out) {
    // Only PCM is accepted, so compressed data has to be decoded before it is put in a buffer.
    if (!out || !m_mixer || !desc.format || desc.format->formatTag != QLIB_WAVE_FORMAT_PCM) return QLIB_E_FAIL;
    std::unique_ptr<platform::AudioBuffer> b = m_mixer->CreateBuffer(QLibToAudioFormat(*desc.format), desc.bytes);
    if (!b) return QLIB_E_FAIL;
    *out = std::move(b);
    return QLIB_S_OK;
}

void QLibPcmDevice::Unregister(IQPcmBase* sound) {
    // A sound that is not listed is simply ignored.
    m_registry.erase(std::remove(m_registry.begin(), m_registry.end(), sound), m_registry.end());
}

void QLibPcmDevice::Tick() {
    // There is no root before Init or after Shutdown, and a tick then does nothing.
    if (m_root) m_root->ProcessFrame();
}

LRESULT QLibPcmDevice::OnWindowMessage(HWND, uint32_t message, WPARAM, LPARAM, QLibWindowCallbackInfo&) {
    if (message == WM_TIMER) {
        if (m_timer) m_timer->Acknowledge();
        Tick();
    }
    return 0;
}

// After InitWithoutOutput this is empty although real sounds can be made, so it does not replace
// IsAvailable.
const char* QLibPcmDevice::GetDriverName() { return m_output ? m_output->GetDriverName() : ""; }
