// The measures the player tests take of the captured audio, on signals made here: the
// disk driver's file read back, levels and single tones, and a sound found in a mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "audio_match.h"
#include "shell/xvfb_util.h"
#include "tools/player_check_audio.h"

namespace {

namespace pc = playercheck;
namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

// seconds of a sine of hz at amplitude (full scale 1) in both channels.
pc::Pcm Sine(double hz, double amplitude, double seconds) {
    pc::Pcm pcm;
    const size_t frames = pc::Frames(seconds);
    for (size_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(32767.0 * amplitude * std::sin(2 * kPi * hz * double(i) / pc::kAudioRate)));
        pcm.samples.push_back(v);
        pcm.samples.push_back(v);
    }
    return pcm;
}

void Add(pc::Pcm* to, const pc::Pcm& more, size_t atFrame) {
    for (size_t i = 0; i < more.samples.size() && atFrame * 2 + i < to->samples.size(); ++i)
        to->samples[atFrame * 2 + i] = int16_t(to->samples[atFrame * 2 + i] + more.samples[i]);
}

TEST(AudioMeasure, DiskFileLevelsAndTones) {
    // The disk driver's bytes: little-endian 16-bit frames, left then right.
    const fs::path file = xvfb::OutputFolder("qlib_audio_measure_") / "audio.raw";
    pc::Pcm written = Sine(220, 0.25, 1.0);
    Add(&written, Sine(1320, 0.125, 0.5), pc::Frames(0.5));
    {
        std::ofstream out(file, std::ios::binary);
        for (int16_t s : written.samples) out.put(char(s & 0xFF)).put(char((s >> 8) & 0xFF));
        out.put(0x11);  // a partial frame at the end is not read
    }
    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(file, &pcm));
    ASSERT_EQ(pcm.samples, written.samples);
    fs::remove_all(file.parent_path());

    // A sine of amplitude a has the level a / sqrt 2; its tone measures a.
    EXPECT_NEAR(pc::LevelDb(pcm, 0, pc::Frames(0.5)), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.2);
    EXPECT_NEAR(pc::ToneDb(pcm, 0, pc::Frames(0.3), 220), 20 * std::log10(0.25), 0.5);
    // The second tone only where it plays, and each tone apart from the other.
    EXPECT_LT(pc::ToneDb(pcm, 0, pc::Frames(0.3), 1320), -60);
    EXPECT_NEAR(pc::ToneDb(pcm, pc::Frames(0.6), pc::Frames(0.9), 1320), 20 * std::log10(0.125), 0.5);
    EXPECT_NEAR(pc::ToneDb(pcm, pc::Frames(0.6), pc::Frames(0.9), 220), 20 * std::log10(0.25), 0.5);
    // Ranges past the end and silence.
    EXPECT_EQ(pc::LevelDb(pcm, pc::Frames(5), pc::Frames(6)), pc::kSilenceDb);
    EXPECT_EQ(pc::LevelDb(pc::Pcm{std::vector<int16_t>(2000, 0)}, 0, 1000), pc::kSilenceDb);
}

TEST(AudioMeasure, MarksNameFramesOfTheCapture) {
    const fs::path folder = xvfb::OutputFolder("qlib_audio_marks_");
    { std::ofstream(folder / "audio.raw", std::ios::binary) << std::string(4000, '\0'); }
    std::ofstream(folder / "marks.txt") << pc::MarkLine("title", folder / "audio.raw") << "page1 8000\n";
    const pc::Marks marks = pc::ReadMarks(folder / "marks.txt");
    EXPECT_EQ(marks.at("title"), 1000u);
    EXPECT_EQ(marks.at("page1"), 2000u);
    fs::remove_all(folder);
}

TEST(AudioMeasure, SoundFoundInAMixWhereItPlays) {
    // A "voice": noise shaped like speech bursts; the mix: music (two tones) with the
    // voice from 1.25 s on at a lower level.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.2f);
    std::vector<float> voice(audiomatch::kRate);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = noise(random) * float(0.5 + 0.5 * std::sin(2 * kPi * 4 * double(i) / audiomatch::kRate));
    pc::Pcm mix = Sine(220, 0.3, 3.0);
    Add(&mix, Sine(330, 0.2, 3.0), 0);
    const size_t start = pc::Frames(1.25);
    for (size_t i = 0; i < voice.size() * 4; ++i) {
        const auto v = int16_t(32767.0f * 0.5f * voice[i / 4]);
        mix.samples[(start + i) * 2] = int16_t(mix.samples[(start + i) * 2] + v);
        mix.samples[(start + i) * 2 + 1] = int16_t(mix.samples[(start + i) * 2 + 1] + v);
    }
    const std::vector<float> capture = audiomatch::CaptureMono(mix);
    const audiomatch::Match found = audiomatch::Find(capture, voice, 0.5, 1.8);
    EXPECT_GT(found.correlation, 0.4);
    EXPECT_NEAR(found.seconds, 1.25, 0.002);
    // Not there before it plays.
    EXPECT_LT(audiomatch::Find(capture, voice, 0.0, 0.2).correlation, 0.15);
}

}  // namespace
