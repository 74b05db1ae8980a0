// The software mixer rendered directly: levels in hundredths of a decibel, pan, looping,
// playback frequency, the end of a one-shot buffer and the two-part lock regions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio_device.h"
#include "sound/sound_test_util.h"

using namespace soundtest;
using platform::AudioBuffer;
using platform::AudioFormat;
using platform::AudioMixer;

namespace {

// Drives the mixer by hand: a test writes samples between Lock and Unlock, starts the buffer, asks
// for an exact number of stereo frames and compares them with values worked out from the input.
// Buffer sizes, offsets and positions are in bytes, while rendering counts frames. Playback moves
// on only when Mix runs, so most checks do not depend on time; one test mixes on a second thread
// instead, and the last one opens a real output.
std::unique_ptr<AudioBuffer> Filled(AudioMixer& m, const std::vector<int16_t>& s, uint16_t channels, uint32_t rate) {
    AudioFormat f;
    f.channels = channels;
    f.rate = rate;
    f.bits = 16;
    auto b = m.CreateBuffer(f, uint32_t(s.size() * 2));
    void* p = nullptr;
    uint32_t n = 0;
    // A size of 0 locks the whole buffer. Starting at 0 it cannot wrap, so the second region is
    // not asked for.
    EXPECT_TRUE(b->Lock(0, 0, &p, &n, nullptr, nullptr));
    std::memcpy(p, s.data(), n);
    EXPECT_TRUE(b->Unlock());
    return b;
}

// Frame i has its left sample at out[2 * i] and its right one at out[2 * i + 1], also for mono
// buffers. Playing buffers go on from where the previous call left them.
std::vector<int16_t> Render(AudioMixer& m, uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    m.Mix(out.data(), frames);
    return out;
}

}  // namespace

TEST(AudioMixer, VolumeInHundredthsOfADecibelAndPan) {
    // Gains of the left and right outputs; pan lowers only the other side.
    struct Case {
        int32_t volume, pan;
        double left, right;
    } cases[] = {{0, 0, 1, 1},
                 {-600, 0, 0.501187, 0.501187},
                 {-2000, 0, 0.1, 0.1},
                 {-4000, 0, 0.01, 0.01},
                 {-10000, 0, 0, 0},
                 {500, 0, 1, 1},
                 {0, 2000, 0.1, 1},
                 {0, -600, 1, 0.501187},
                 {0, 10000, 0, 1},
                 {0, -10000, 1, 0},
                 {-2000, 2000, 0.01, 0.1}};
    for (const Case& c : cases) {
        auto m = AudioMixer::Create();
        // One second holds 441 whole cycles, so the loop joins without a jump and the level over
        // the second is the amplitude divided by the square root of 2.
        auto b = Filled(*m, Sine(44100, 1, 44100, 441, 16000), 1, 44100);
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        b->Play(true);
        auto out = Render(*m, 44100);
        const double ref = 16000 / std::sqrt(2.0);
        EXPECT_NEAR(Rms(out, 0) / ref, c.left, 0.002) << c.volume << " " << c.pan;
        EXPECT_NEAR(Rms(out, 1) / ref, c.right, 0.002) << c.volume << " " << c.pan;
    }
}

TEST(AudioMixer, LoopingWrapsAndOneShotStopsAtItsEnd) {
    auto m = AudioMixer::Create();
    auto loop = Filled(*m, Ramp(100, 2, 1), 2, 44100);
    loop->Play(true);
    // 250 frames are two passes of 100 and 50 more: the last frame holds 50, and the cursor stands
    // at frame 50, byte 200 at 4 bytes a frame.
    auto out = Render(*m, 250);
    EXPECT_EQ(out[2 * 0], 1);
    EXPECT_EQ(out[2 * 99], 100);
    EXPECT_EQ(out[2 * 100], 1);
    EXPECT_EQ(out[2 * 249 + 1], 50);
    EXPECT_EQ(loop->GetCurrentPosition(), 50u * 4);
    EXPECT_EQ(loop->GetStatus(), AudioBuffer::kStatusPlaying | AudioBuffer::kStatusLooping);

    // Both buffers are on one mixer; a loop still playing would add to the silence expected after
    // the one-shot's end.
    loop->Stop();
    auto once = Filled(*m, Ramp(100, 2, 1), 2, 44100);
    once->Play(false);
    out = Render(*m, 250);
    EXPECT_EQ(out[2 * 99], 100);
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_EQ(once->GetStatus(), 0u);
}

// At 22050 Hz on a 44100 Hz mixer the cursor moves half a source frame per output frame. Output 1
// is (0 + 1000) / 2 = 500, and 8 outputs use up 4 source frames, or 8 bytes.
TEST(AudioMixer, FrequencyResamplesLinearly) {
    auto m = AudioMixer::Create();
    std::vector<int16_t> s;
    for (int i = 0; i < 8; ++i) s.push_back(int16_t(i * 1000));
    auto b = Filled(*m, s, 1, 44100);
    ASSERT_TRUE(b->SetFrequency(22050));
    EXPECT_EQ(b->GetFrequency(), 22050u);
    b->Play(false);
    auto out = Render(*m, 8);
    // Half speed: every second output frame lies half way between two source frames.
    const int16_t want[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3500};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], want[i]) << i;
    EXPECT_EQ(b->GetCurrentPosition(), 4u * 2);
    // A frequency this low is refused, not clamped.
    EXPECT_FALSE(b->SetFrequency(50));

    // A 22050 Hz sound at its own rate plays twice as fast as the mixer's frames.
    auto m2 = AudioMixer::Create();
    auto tone = Filled(*m2, Sine(22050, 1, 22050, 441, 10000), 1, 22050);
    tone->Play(true);
    auto out2 = Render(*m2, 44100);
    int crossings = 0;
    // A 441 Hz tone changes sign twice a cycle, 882 times in the second. Were the buffer's own
    // rate ignored, it would sound an octave higher and give about 1764.
    for (size_t i = 1; i < 44100; ++i) crossings += (out2[2 * (i - 1)] < 0) != (out2[2 * i] < 0);
    EXPECT_NEAR(crossings, 882, 2);
}

TEST(AudioMixer, EightBitAndWideSamplesOnTheSixteenBitScale) {
    auto m = AudioMixer::Create();
    AudioFormat f8{1, 44100, 8};
    auto b8 = m->CreateBuffer(f8, 4);
    void* p;
    uint32_t n;
    ASSERT_TRUE(b8->Lock(0, 0, &p, &n, nullptr, nullptr));
    // Eight-bit samples are unsigned around 0x80 and scale by 256: 0xC0 is (192 - 128) * 256 =
    // 16384, and 0xFF reaches 127 * 256 = 32512, not 32767.
    const uint8_t bytes8[] = {0x80, 0xC0, 0x40, 0xFF};
    std::memcpy(p, bytes8, 4);
    b8->Unlock();
    b8->Play(false);
    auto out = Render(*m, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 16384);
    EXPECT_EQ(out[4], -16384);
    EXPECT_EQ(out[6], 32512);

    AudioFormat f24{1, 44100, 24};
    auto b24 = m->CreateBuffer(f24, 3);
    ASSERT_TRUE(b24->Lock(0, 0, &p, &n, nullptr, nullptr));
    const uint8_t bytes24[] = {0x00, 0x00, 0xC0};  // -0.5 of full scale
    std::memcpy(p, bytes24, 3);
    b24->Unlock();
    b24->Play(false);
    // The 8-bit one-shot played its last frame in the render before, so only the 24-bit buffer is
    // heard. Its bytes, lowest first, are -4194304, which divided by 256 is -16384.
    out = Render(*m, 1);
    EXPECT_EQ(out[0], -16384);
}

TEST(AudioMixer, SilentBuffersAndCursors) {
    auto m = AudioMixer::Create();
    AudioFormat f8{2, 44100, 8};
    auto b = m->CreateBuffer(f8, 400);
    ASSERT_TRUE(b);
    b->Play(true);
    auto out = Render(*m, 100);
    for (int16_t v : out) EXPECT_EQ(v, 0);  // a new 8-bit buffer holds 0x80, not a click
    // A stereo 8-bit frame takes 2 bytes, so 401 bytes would end in half a frame.
    EXPECT_FALSE(m->CreateBuffer(f8, 401));
    EXPECT_FALSE(m->CreateBuffer(AudioFormat{0, 44100, 16}, 400));
    EXPECT_FALSE(m->CreateBuffer(AudioFormat{2, 44100, 12}, 400));
    EXPECT_TRUE(b->SetCurrentPosition(202));
    EXPECT_EQ(b->GetCurrentPosition(), 202u);
    // Positions run from 0 to below the size; 400 is already past the last frame.
    EXPECT_FALSE(b->SetCurrentPosition(400));
}

TEST(AudioMixer, LockGivesTwoRegionsAcrossTheEnd) {
    auto m = AudioMixer::Create();
    auto b = Filled(*m, Ramp(10, 1, 0), 1, 44100);
    void *p1, *p2;
    uint32_t n1, n2;
    // The buffer is 20 bytes long. From byte 16 only 4 bytes are left, samples 8 and 9, and the
    // other 4 come from the start, samples 0 and 1.
    ASSERT_TRUE(b->Lock(16, 8, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(static_cast<int16_t*>(p1)[0], 8);
    EXPECT_EQ(static_cast<int16_t*>(p2)[0], 0);
    EXPECT_FALSE(b->Lock(0, 2, nullptr, nullptr, nullptr, nullptr));  // one lock at a time
    static_cast<int16_t*>(p2)[1] = 777;
    ASSERT_TRUE(b->Unlock());
    EXPECT_FALSE(b->Unlock());
    // Byte 2 is sample 1, written above through the second region, so both regions point into the
    // same buffer. This range does not wrap, and the second pointer comes back null.
    ASSERT_TRUE(b->Lock(2, 2, &p1, &n1, &p2, &n2));
    EXPECT_EQ(static_cast<int16_t*>(p1)[0], 777);
    EXPECT_EQ(p2, nullptr);
    b->Unlock();
    EXPECT_FALSE(b->Lock(20, 2, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(b->Lock(0, 22, &p1, &n1, &p2, &n2));
}

TEST(AudioMixer, MixingSumsAndClips) {
    auto m = AudioMixer::Create();
    auto a = Filled(*m, std::vector<int16_t>(20, 20000), 2, 44100);
    auto b = Filled(*m, std::vector<int16_t>(20, 20000), 2, 44100);
    auto c = Filled(*m, std::vector<int16_t>(20, -1000), 2, 44100);
    a->Play(true);
    c->Play(true);
    EXPECT_EQ(Render(*m, 1)[0], 19000);
    b->Play(true);
    // 20000 - 1000 + 20000 = 39000 is held at 32767; a plain 16-bit cast would wrap to a negative
    // value.
    EXPECT_EQ(Render(*m, 1)[0], 32767);
    EXPECT_EQ(m->GetBufferCount(), 3u);
    // Dropping a buffer takes it off the mixer even while it is playing.
    b.reset();
    EXPECT_EQ(m->GetBufferCount(), 2u);
}

// The audio thread mixes while the main thread makes, fills, plays and drops buffers.
TEST(AudioMixer, BuffersComeAndGoWhileTheAudioThreadMixes) {
    auto m = AudioMixer::Create();
    std::atomic<bool> stop{false};
    std::atomic<int> mixes{0};
    std::thread audio([&] {
        std::vector<int16_t> out(512 * 2);
        while (!stop.load()) {
            m->Mix(out.data(), 512);
            ++mixes;
        }
    });
    const auto tone = Sine(2000, 2, 44100, 300, 8000);
    // At least 300 rounds, then more until the audio thread has mixed 50 times, so that the two
    // threads really overlap. The upper bound ends the loop if that thread hardly gets to run.
    for (int round = 0; round < 300 || (mixes.load() < 50 && round < 200000); ++round) {
        auto a = Filled(*m, tone, 2, 44100);
        a->SetFrequency(22050 + round % 3000 * 10);
        a->Play(round % 2 == 0);
        auto b = Filled(*m, tone, 2, 44100);
        b->Play(true);
        void *p1, *p2;
        uint32_t n1, n2;
        // Bytes 1000 to 6999 of the 8000 are overwritten while the buffer is playing, so the audio
        // thread may be reading them.
        if (b->Lock(1000, 6000, &p1, &n1, &p2, &n2)) {
            std::memset(p1, 0, n1);
            if (p2) std::memset(p2, 0, n2);
            b->Unlock();
        }
        b->GetCurrentPosition();
        if (round % 3 == 0) a.reset();  // dropped while playing
    }
    stop = true;
    // The thread uses the mixer and the local flags, so it must end before they go out of scope.
    audio.join();
    EXPECT_GT(mixes.load(), 0);
    EXPECT_EQ(m->GetBufferCount(), 0u);
}

// Where no sound device opens (a machine without a sound card, as the test machines
// are), the output says why and nothing reaches the terminal: libasound's own probe
// reports are kept from standard error. Where one opens, no reason is left over.
TEST(AudioOutput, WithoutASoundCardNothingReachesTheTerminalAndTheReasonIsKept) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Redirects the descriptor itself, since libraries may write to it without going through this
    // program's stderr stream.
    const int saved = dup(2);
    ASSERT_GE(saved, 0) << "standard error could not be kept";
    ASSERT_EQ(dup2(fileno(capture), 2), 2) << "standard error could not be captured";
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // Copied, because the pointer from getenv may not stay valid once the environment is changed.
    const std::string kept = driver ? driver : "";
    unsetenv("SDL_AUDIODRIVER");  // SDL probes the system's drivers, as a player's run does
    std::unique_ptr<platform::AudioOutput> out = platform::AudioOutput::Open(platform::AudioMixer::Create(44100));
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (!kept.empty()) setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    std::string written;
    // Descriptor 2 shared its file offset with the capture, so reading would otherwise start at
    // the end of what was written.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) written += char(c);
    std::fclose(capture);
    // Either outcome can pass: with an open output only the empty reason is checked, not the
    // captured text.
    if (out) {
        EXPECT_EQ(platform::AudioOutput::LastOpenError(), "");
        return;
    }
    EXPECT_NE(platform::AudioOutput::LastOpenError(), "");
    EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
}
