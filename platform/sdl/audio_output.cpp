// The mixer through an SDL2 audio device, and the periodic window message on SDL timers.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/audio_device.h"

namespace platform {
namespace {

class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput(SDL_AudioDeviceID device, std::shared_ptr<AudioMixer> mixer, std::string driver)
        : m_device(device), m_mixer(std::move(mixer)), m_driver(std::move(driver)) {}
    ~SdlAudioOutput() override {
        SDL_CloseAudioDevice(m_device);  // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* GetDriverName() override { return m_driver.c_str(); }

    static void Callback(void* user, Uint8* stream, int len) {
        auto* mixer = static_cast<AudioMixer*>(user);
        mixer->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
    }

private:
    SDL_AudioDeviceID m_device;
    std::shared_ptr<AudioMixer> m_mixer;
    std::string m_driver;
};

std::string g_openError;  // why the last Open found no sound

// On a machine without a sound card libasound reports each step of SDL's failed probe
// on standard error, eight lines at every start, before SDL goes on without sound. Its
// reports are kept from the terminal (the reason SDL gives is in LastOpenError): the
// handler is the library's process-wide one, and SDL loads the same library.
extern "C" void QuietAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    static const bool done = [] {
        if (void* lib = dlopen("libasound.so.2", RTLD_NOW)) {
            using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
            if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler")))
                set(&QuietAlsaReport);
            // The library stays loaded: the handler is kept in it.
        }
        return true;
    }();
    (void)done;
}

}  // namespace

std::string AudioOutput::LastOpenError() { return g_openError; }

std::unique_ptr<AudioOutput> AudioOutput::Open(std::shared_ptr<AudioMixer> mixer) {
    if (!mixer) return nullptr;
    g_openError.clear();
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_openError =
            reinterpret_cast<const char*>(u8"SDLの音声機能を初期化できません: ") + std::string(SDL_GetError());
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0) {
        g_openError = reinterpret_cast<const char*>(u8"サウンドドライバーがありません(SDLのダミードライバー)");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = int(mixer->GetRate());
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = mixer.get();
    // No changes allowed: SDL converts whatever the hardware wants from this format.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        g_openError = reinterpret_cast<const char*>(u8"音声装置を開けません: ") + std::string(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mixer->SetPeriod(have.samples ? have.samples : 1024);
    auto out = std::make_unique<SdlAudioOutput>(device, std::move(mixer), driver);
    SDL_PauseAudioDevice(device, 0);
    return out;
}

// Timer callbacks run on SDL's timer thread; they find their state through a table so
// that a timer removed while its callback runs never touches freed memory.
struct PeriodicMessage::Impl {
    HWND window;
    uint32_t message;
    uintptr_t id;
    std::atomic<bool> pending{false};
    std::atomic<uint32_t> waited{0};  // ticks since the message was posted
    SDL_TimerID timer = 0;
    uintptr_t key = 0;
};

namespace {
std::mutex g_timerLock;
std::map<uintptr_t, PeriodicMessage::Impl*>& Timers() {
    static std::map<uintptr_t, PeriodicMessage::Impl*> timers;
    return timers;
}
uintptr_t g_nextKey = 1;

Uint32 TimerTick(Uint32 interval, void* param) {
    std::lock_guard<std::mutex> lock(g_timerLock);
    auto it = Timers().find(reinterpret_cast<uintptr_t>(param));
    if (it == Timers().end()) return 0;
    PeriodicMessage::Impl* t = it->second;
    // A message nobody acknowledged for a second (a hook that took it, a queue that was
    // emptied) is posted again, so the ticks never stop for good.
    if (!t->pending.exchange(true) || ++t->waited >= 1000 / (interval ? interval : 1)) {
        t->waited = 0;
        PostMessage(t->window, t->message, t->id, 0);
    }
    return interval;
}
}  // namespace

PeriodicMessage::PeriodicMessage(HWND window, uint32_t message, uintptr_t id, uint32_t periodMs)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->window = window;
    m_impl->message = message;
    m_impl->id = id;
    if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return;
    {
        std::lock_guard<std::mutex> lock(g_timerLock);
        m_impl->key = g_nextKey++;
        Timers()[m_impl->key] = m_impl.get();
    }
    m_impl->timer = SDL_AddTimer(periodMs ? periodMs : 1, &TimerTick, reinterpret_cast<void*>(m_impl->key));
}

PeriodicMessage::~PeriodicMessage() {
    if (m_impl->key == 0) return;
    {
        std::lock_guard<std::mutex> lock(g_timerLock);
        Timers().erase(m_impl->key);
    }
    if (m_impl->timer) SDL_RemoveTimer(m_impl->timer);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

void PeriodicMessage::Acknowledge() {
    m_impl->waited.store(0);
    m_impl->pending.store(false);
}
bool PeriodicMessage::IsRunning() const { return m_impl->timer != 0; }

}  // namespace platform
