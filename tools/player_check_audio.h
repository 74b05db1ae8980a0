// Reading what SDL's disk audio driver wrote while the player ran (SDL_AUDIODRIVER=disk,
// SDL_DISKAUDIOFILE=<file>): raw 16-bit stereo frames at the mixer's rate, in the order
// they were mixed. The player check notes the file's size at the moments it cares about
// (marks); the test measures the sound between two marks: its overall level and the
// level of single tones (a Goertzel filter), so that a music loop and a voice of known
// pitches can be told apart in the mix.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace playercheck {

// The mixer's format (platform/audio_device.h: 16-bit stereo, 44100 Hz by default).
constexpr uint32_t kAudioRate = 44100;
constexpr uint32_t kAudioFrameBytes = 4;

// The level of silence and of anything quieter than it, in dB below full scale.
constexpr double kSilenceDb = -120.0;

struct Pcm {
    std::vector<int16_t> samples;  // interleaved left, right
    uint32_t rate = kAudioRate;
    size_t Frames() const { return samples.size() / 2; }
};

inline bool ReadDiskAudio(const std::filesystem::path& path, Pcm* pcm) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pcm->samples.resize(bytes.size() / kAudioFrameBytes * 2);
    for (size_t i = 0; i < pcm->samples.size(); ++i) {
        const auto lo = uint8_t(bytes[i * 2]), hi = uint8_t(bytes[i * 2 + 1]);
        pcm->samples[i] = int16_t(uint16_t(lo | (hi << 8)));
    }
    return true;
}

// The frames [from, to) clamped to what was captured, as a mono mix in -1..1.
inline std::vector<double> Mono(const Pcm& pcm, size_t from, size_t to) {
    std::vector<double> out;
    to = std::min(to, pcm.Frames());
    for (size_t f = from; f < to; ++f)
        out.push_back((double(pcm.samples[f * 2]) + double(pcm.samples[f * 2 + 1])) / 65536.0);
    return out;
}

inline double ToDb(double amplitude) { return amplitude > 1e-6 ? 20.0 * std::log10(amplitude) : kSilenceDb; }

// Root-mean-square level of the frames [from, to) in dB below full scale.
inline double LevelDb(const Pcm& pcm, size_t from, size_t to) {
    const std::vector<double> x = Mono(pcm, from, to);
    if (x.empty()) return kSilenceDb;
    double sum = 0;
    for (double v : x) sum += v * v;
    return ToDb(std::sqrt(sum / double(x.size())));
}

// The amplitude of the tone of hz in the frames [from, to), in dB below full scale (a
// full-scale sine gives 0 dB). The frames are windowed (Hann), so that a neighbouring
// tone a few hundred hertz away adds next to nothing.
inline double ToneDb(const Pcm& pcm, size_t from, size_t to, double hz) {
    const std::vector<double> x = Mono(pcm, from, to);
    if (x.size() < 16) return kSilenceDb;
    const double pi = 3.14159265358979323846;
    const double w = 2.0 * pi * hz / double(pcm.rate);
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    const double n = double(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / (n - 1));
        windowSum += hann;
        const double s = x[i] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return ToDb(2.0 * std::sqrt(std::max(power, 0.0)) / windowSum);
}

// Marks: "<name> <bytes of the audio file>" lines, which the player check writes when
// it reaches a point of the run; the frame each one names.
using Marks = std::map<std::string, size_t>;

inline std::string MarkLine(const std::string& name, const std::filesystem::path& audio) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(audio, ec);
    return name + " " + std::to_string(ec ? 0 : bytes) + "\n";
}

inline Marks ReadMarks(const std::filesystem::path& path) {
    Marks marks;
    std::ifstream in(path);
    std::string name;
    size_t bytes = 0;
    while (in >> name >> bytes) marks[name] = bytes / kAudioFrameBytes;
    return marks;
}

inline size_t Frames(double seconds) { return size_t(seconds * double(kAudioRate)); }

}  // namespace playercheck
