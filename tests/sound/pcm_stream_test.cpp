// Streamed sounds driven by the device's timer steps: the ring refills without gaps or
// overwrites (also with late ticks), fades move between 60 and 100 percent of the way
// from silence, sounds that do not loop end by counting, and levels are read at the
// play cursor.
#include <gtest/gtest.h>

#include "sound/device_fixture.h"
#include "sound/pcm_stream.h"

using namespace soundtest;

namespace {

// Values 1..30000 repeating: every sample says where it came from.
std::vector<int16_t> Counting(uint32_t frames, uint32_t channels) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) s[size_t(i) * channels + c] = int16_t(1 + i % 30000);
    return s;
}

// The left channel of the output from its first sound on.
std::vector<int16_t> LeftFromStart(const std::vector<int16_t>& out) {
    std::vector<int16_t> left;
    size_t i = 0;
    while (i < out.size() / 2 && out[2 * i] == 0) ++i;
    for (; i < out.size() / 2; ++i) left.push_back(out[2 * i]);
    return left;
}

}  // namespace

class StreamTest : public SoundDeviceTest {
protected:
    QLibPcmStream* Load(const Bytes& file) {
        stream = NewStream();
        EXPECT_EQ(stream->Load(MemStream(file).Get(), nullptr), QLIB_S_OK);
        return static_cast<QLibPcmStream*>(stream.Get());
    }
    ref_ptr<IQPcmStream> stream;
};

TEST_F(StreamTest, SteadyPlayDeliversEverySampleInOrder) {
    struct Case {
        uint32_t rate, channels;
        uint32_t stepMs;
    } cases[] = {{11025, 1, 50}, {44100, 2, 50}, {22050, 2, 450}};  // the last: every tick 400 ms late
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        TearDown();
        SetUp();
        Open(c.rate);  // the mixer at the sound's rate: output frames are source frames
        const uint32_t frames = c.rate * 12;
        const auto src = Counting(frames, c.channels);
        QLibPcmStream* s = Load(PcmWav(uint16_t(c.channels), c.rate, 16, Samples16(src)));
        ASSERT_EQ(s->Play(false), QLIB_S_OK);
        const auto left = LeftFromStart(Run(14000, c.stepMs));
        ASSERT_GE(left.size(), size_t(frames));
        for (uint32_t i = 0; i < frames; ++i) ASSERT_EQ(left[i], src[size_t(i) * c.channels]) << "frame " << i;
        for (size_t i = frames; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << "after the end " << i;
        EXPECT_FALSE(s->IsPlaying());
    }
}

TEST_F(StreamTest, LoopingWrapsToTheLoopStart) {
    Open(22050);
    const auto src = Counting(22050, 1);
    QLibPcmStream* s = Load(PcmWav(1, 22050, 16, Samples16(src)));
    ASSERT_EQ(s->PlayFrom(true, 11025), QLIB_S_OK);
    const auto left = LeftFromStart(Run(3000));
    ASSERT_GT(left.size(), 22050u + 11025 + 100);
    EXPECT_EQ(left[22049], 22050);
    EXPECT_EQ(left[22050], 11026);
    EXPECT_EQ(left[22050 + 11025], 11026);
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(StreamTest, FadeInAndStopFadeOut) {
    Open();
    QLibPcmStream* s = Load(PcmWav(1, 44100, 16, Samples16(Sine(44100 * 5, 1, 44100, 441, 10000))));
    s->SetFadeTimes(1000, 500);
    ASSERT_EQ(s->Play(true), QLIB_S_OK);
    EXPECT_EQ(s->GetBuffer(), nullptr);  // the job starts at the next tick
    device->Tick();
    ASSERT_NE(s->GetBuffer(), nullptr);
    EXPECT_EQ(s->GetBuffer()->GetVolume(), -4000);  // (0 + 10000) * 0.6 - 10000
    Run(500);
    EXPECT_EQ(s->GetBuffer()->GetVolume(), -2000);  // half way: 0.8
    Run(550);
    EXPECT_EQ(s->GetBuffer()->GetVolume(), 0);
    EXPECT_EQ(s->GetFadeState(), 1);
    s->Stop();
    Run(50);  // the step that sees the stop starts the fade
    EXPECT_EQ(s->GetFadeState(), 2);
    EXPECT_EQ(s->GetBuffer()->GetVolume(), 0);
    Run(250);
    EXPECT_EQ(s->GetBuffer()->GetVolume(), -2000);
    Run(300);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(device->GetMixer()->GetBufferCount(), 0u);
}

TEST_F(StreamTest, FadeTimesZeroAndMasterVolume) {
    Open();
    QLibPcmStream* s = Load(PcmWav(1, 44100, 16, Samples16(Sine(44100, 1, 44100, 441, 10000))));
    s->SetVolume(-1000);
    device->SetMasterVolume(-1000);
    ASSERT_EQ(s->Play(true), QLIB_S_OK);
    device->Tick();
    EXPECT_EQ(s->GetBuffer()->GetVolume(), -1900);  // full level at once, with the master
    s->Stop();
    device->Tick();
    EXPECT_TRUE(s->IsPlaying());
    clock.Advance(1);
    device->Tick();  // the second step after the call ends it
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(StreamTest, EightBitRingSilenceIsTheMiddleValue) {
    Open(22050);
    QLibPcmStream* s = Load(PcmWav(1, 22050, 8, Bytes(2205, 0xA0)));
    ASSERT_EQ(s->Play(false), QLIB_S_OK);
    const auto out = Run(1000);
    int loud = 0;
    for (size_t i = 0; i < out.size() / 2; ++i) {
        ASSERT_TRUE(out[2 * i] == 0 || out[2 * i] == 0x20 * 256) << i;
        loud += out[2 * i] != 0;
    }
    EXPECT_EQ(loud, 2205);
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(StreamTest, LevelsAtThePlayCursor) {
    Open();
    Bytes data;
    for (int i = 0; i < 44100 * 2; ++i) Put16(data, uint16_t(int16_t(i % 2 ? -3000 : 1000)));
    QLibPcmStream* s = Load(PcmWav(2, 44100, 16, data));
    PcmLevelInfo info;
    EXPECT_EQ(s->GetLevels(nullptr), QLIB_S_FALSE);
    ASSERT_EQ(s->Play(true), QLIB_S_OK);
    Run(300);
    info.flags = 0x1F;
    ASSERT_EQ(s->GetLevels(&info), QLIB_S_OK);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.current[0], 1000);
    EXPECT_EQ(info.current[1], -3000);
    EXPECT_EQ(info.average10[1], 3000);
    EXPECT_EQ(info.average100[0], 1000);
    EXPECT_EQ(info.peak50[1], 3000);
    EXPECT_EQ(info.current[2], 0);
    EXPECT_GE(info.position, 250);
    EXPECT_LE(info.position, 350);
    // After the end the position no longer grows with the clock.
    s->StopNow();
    PcmLevelInfo after;
    after.flags = 0x1;
    EXPECT_EQ(s->GetLevels(&after), QLIB_S_FALSE);  // no decoder after StopNow
}

TEST_F(StreamTest, PositionStopsWhenTheSoundEnds) {
    Open();
    QLibPcmStream* s = Load(PcmWav(1, 44100, 16, Samples16(Sine(4410, 1, 44100, 441, 5000))));
    ASSERT_EQ(s->Play(false), QLIB_S_OK);
    Run(1000);
    ASSERT_FALSE(s->IsPlaying());
    PcmLevelInfo a, b;
    a.flags = b.flags = 0x1;
    s->GetLevels(&a);
    clock.Advance(5000);
    s->GetLevels(&b);
    EXPECT_EQ(a.position, b.position);
}

TEST_F(StreamTest, OneJobPerStreamAndReleaseEndsAtOnce) {
    Open();
    QLibPcmStream* s = Load(PcmWav(1, 44100, 16, Samples16(Sine(44100, 1, 44100, 441, 5000))));
    ASSERT_EQ(s->Play(true), QLIB_S_OK);
    device->Tick();
    ASSERT_EQ(s->Play(true), QLIB_S_OK);  // replaces the running playback
    device->Tick();
    device->Tick();
    EXPECT_EQ(device->GetJobRoot()->GetChildCount(), 1u);
    EXPECT_EQ(device->GetMixer()->GetBufferCount(), 1u);
    stream.Release();  // the last reference: playback ends at once, the job closes
    EXPECT_EQ(device->GetMixer()->GetBufferCount(), 0u);
    device->Tick();
    EXPECT_EQ(device->GetJobRoot()->GetChildCount(), 0u);
}

TEST_F(StreamTest, NotLoadedAndStopNow) {
    Open();
    ref_ptr<IQPcmStream> s = NewStream();
    EXPECT_EQ(s->Play(false), QLIB_E_FAIL);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Load(MemStream(Bytes(10, 1)).Get(), nullptr), QLIB_E_FAIL);
    ASSERT_EQ(s->Load(MemStream(EncodeOgg(Sine(22050, 2, 44100, 300, 5000), 2, 44100)).Get(), nullptr), QLIB_S_OK);
    EXPECT_EQ(s->GetLength(), 22050u);
    s->Play(false);
    Run(100);
    EXPECT_TRUE(s->IsPlaying());
    s->StopNow();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Play(false), QLIB_E_FAIL);
    device->Shutdown();
    EXPECT_FALSE(device->IsAvailable());
}

TEST_F(StreamTest, ShutdownEndsThePlaybacks) {
    Open();
    QLibPcmStream* s = Load(PcmWav(1, 44100, 16, Samples16(Sine(44100, 1, 44100, 441, 5000))));
    ASSERT_EQ(s->Play(true), QLIB_S_OK);
    Run(200);
    EXPECT_TRUE(s->IsPlaying());
    device->Shutdown();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->GetBuffer(), nullptr);
    device->Tick();
}
