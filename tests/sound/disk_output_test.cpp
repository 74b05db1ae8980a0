// The real output path: SDL's "disk" audio driver writes what the device plays to a
// file, whose levels are measured here; and the periodic timer message that drives the
// refills.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/temp_folder.h"
#include "core/interface_mng.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/fakes.h"
#include "sound/pcm_device.h"
#include "sound/pcm_stream.h"
#include "sound/sound_factories.h"
#include "sound/sound_test_util.h"
#include "storage/test_util.h"

using namespace soundtest;

namespace {

// Amplitude of one frequency in a block of one channel (Goertzel).
double ToneAmplitude(const int16_t* stereo, size_t frames, int channel, double hz, double rate) {
    const double w = 2 * M_PI * hz / rate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = stereo[2 * i + channel] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(frames);
}

}  // namespace

TEST(DiskOutput, MusicAndVoiceAreHeardAtTheirLevels) {
    qlibtest::TempFolder dir;
    const std::string file = dir.Path("capture.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // The fixtures are made before the output opens, which starts the capture.
    const Bytes musicFile = EncodeOgg(Sine(44100 * 3, 2, 44100, 440, 16000), 2, 44100, 0.6f);
    const Bytes voiceFile = PcmWav(1, 22050, 16, Samples16(Sine(22050 * 3, 1, 22050, 1000, 12000)));
    QLibAddSoundFactoryRows();
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    {
        auto device = MakeRef<QLibPcmDevice>();
        if (device->Init(nullptr) != QLIB_S_OK) {
            QLibReleaseInterfaceMng();
            GTEST_SKIP() << "SDL has no disk audio driver";
        }
        EXPECT_STREQ(device->GetDriverName(), "disk");
        EXPECT_TRUE(device->IsAvailable());
        // Music: a 440 Hz stream (Ogg) at -6 dB; voice: a 1000 Hz stream (WAVE) at -12 dB, panned left.
        ref_ptr<IQPcmStream> music, voice;
        device->CreatePcmStream(&music);
        device->CreatePcmStream(&voice);
        ASSERT_EQ(music->Load(MemStream(musicFile).Get(), nullptr), QLIB_S_OK);
        ASSERT_EQ(voice->Load(MemStream(voiceFile).Get(), nullptr), QLIB_S_OK);
        music->SetVolume(-600);
        voice->SetVolume(-1200);
        voice->SetPan(-10000);
        music->Play(true);
        voice->Play(false);
        // The refill steps, done here at the timer's pace.
        for (int i = 0; i < 30; ++i) {
            device->Tick();
            usleep(50000);
        }
        EXPECT_TRUE(music->IsPlaying());
        EXPECT_TRUE(voice->IsPlaying());
        device->Shutdown();
    }
    QLibReleaseInterfaceMng();
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = raw.size() / 4;
    const auto* pcm = reinterpret_cast<const int16_t*>(raw.data());
    // The capture starts with the silence before the first refill step; measure a
    // steady half second from 0.2 s after the sound sets in.
    size_t onset = 0;
    while (onset < frames && pcm[2 * onset] == 0 && pcm[2 * onset + 1] == 0) ++onset;
    const size_t n = 22050;
    ASSERT_GT(frames, onset + 8820 + n);
    const int16_t* block = pcm + 2 * (onset + 8820);
    const double music = 16000 * std::pow(10.0, -600 / 2000.0);
    const double voice = 12000 * std::pow(10.0, -1200 / 2000.0);
    EXPECT_NEAR(ToneAmplitude(block, n, 0, 440, 44100), music, music * 0.05);
    EXPECT_NEAR(ToneAmplitude(block, n, 1, 440, 44100), music, music * 0.05);
    EXPECT_NEAR(ToneAmplitude(block, n, 0, 1000, 44100), voice, voice * 0.05);
    EXPECT_LT(ToneAmplitude(block, n, 1, 1000, 44100), voice * 0.02);  // panned hard left
}

TEST(PeriodicMessage, PostsOneTickUntilAcknowledged) {
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {}
    auto takeTicks = [&] {
        int ticks = 0;
        while (platform::PeekMessage(&m, true))
            if (m.id == WM_TIMER && m.wParam == 7) ++ticks;
        return ticks;
    };
    auto waitTick = [&](int ms) {
        for (int i = 0; i < ms / 5; ++i) {
            if (int n = takeTicks()) return n;
            usleep(5000);
        }
        return 0;
    };
    platform::PeriodicMessage timer(nullptr, WM_TIMER, 7, 5);
    ASSERT_TRUE(timer.IsRunning());
    EXPECT_EQ(waitTick(2000), 1);
    usleep(60000);
    EXPECT_EQ(takeTicks(), 0);  // a busy receiver finds no backlog
    timer.Acknowledge();
    EXPECT_EQ(waitTick(2000), 1);
    // Never acknowledged: after a second (of timer ticks) the message comes again.
    const uint32_t t0 = platform::MilliSeconds();
    EXPECT_EQ(waitTick(6000), 1);
    EXPECT_GE(platform::MilliSeconds() - t0, 900u);
}

// With a window, the device's timer arrives as WM_TIMER through the window's hooks and
// keeps a streamed sound refilled while the messages are pumped.
TEST(DiskOutput, TimerRefillsThroughTheWindowHook) {
    qlibtest::TempFolder dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.Path("capture.raw").c_str(), 1);
    QLibAddSoundFactoryRows();
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    {
        auto window = MakeRef<QLibWindow>();
        window->AdoptNative(std::make_unique<FakeNativeWindow>());
        auto device = MakeRef<QLibPcmDevice>();
        if (device->Init(window.Get()) == QLIB_S_OK) {
            ref_ptr<IQPcmStream> s;
            device->CreatePcmStream(&s);
            ASSERT_EQ(s->Load(MemStream(PcmWav(2, 44100, 16, Samples16(Sine(44100 * 6, 2, 44100, 300, 5000)))).Get(),
                              nullptr),
                      QLIB_S_OK);
            s->Play(false);
            auto* stream = static_cast<QLibPcmStream*>(s.Get());
            for (int i = 0; i < 60; ++i) {
                platform::Message m;
                // The test's window is not a system window: its messages go to it directly.
                while (platform::PeekMessage(&m, true))
                    if (m.window == window->GetHWND()) window->Dispatch(m.id, m.wParam, m.lParam);
                usleep(50000);
            }
            // Over a second played (the output's pace on a busy machine may lag), and more
            // written than the two seconds of the prefill: the timer's steps refilled it.
            EXPECT_TRUE(s->IsPlaying());
            EXPECT_GT(stream->GetPlayed(), uint64_t(44100) * 4);
            EXPECT_GT(stream->GetWritten(), uint64_t(44100) * 4 * 2);
            device->Shutdown();
            EXPECT_FALSE(s->IsPlaying());
        }
    }
    QLibReleaseInterfaceMng();
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}
