// Finding a sound file in the captured audio: the file is decoded, both are brought to
// one mono rate (and their differences of neighbouring samples taken, so that the bass of
// music weighs little), and the file's opening second is slid along a stretch of the capture;
// the best normalised correlation tells whether (and where) the sound played. Music or
// other sounds mixed in lower the figure but leave its peak far above that of a stretch
// where the sound did not play (near 0).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "sound/pcm_decoder_ogg.h"
#include "storage/stream.h"
#include "tools/player_check_audio.h"

namespace audiomatch {

// The rate both are compared at.
constexpr uint32_t kRate = 11025;

// The file's samples as mono at kRate (empty when it cannot be decoded).
inline std::vector<float> DecodeMono(const std::filesystem::path& path, double maxSeconds) {
    std::vector<float> out;
    ref_ptr<QLibFileStream> stream(new QLibFileStream);
    if (!stream->Open(path.c_str(), "rb")) return out;
    ref_ptr<QLibPcmDecorderOgg> decoder(new QLibPcmDecorderOgg);
    if (QLibFailed(decoder->Open(stream.Get()))) return out;
    const QLibWaveFormat* f = decoder->GetFormat();
    const uint32_t channels = std::max<uint32_t>(1, f->channels), rate = f->samplesPerSec;
    if (f->bitsPerSample != 16 || rate == 0) return out;
    std::vector<float> mono;
    std::vector<int16_t> buffer(4096 * channels);
    for (;;) {
        const int32_t got = decoder->Read(buffer.data(), int32_t(buffer.size() * 2));
        if (got <= 0) break;
        const size_t frames = size_t(got) / 2 / channels;
        for (size_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (uint32_t c = 0; c < channels; ++c) sum += float(buffer[i * channels + c]);
            mono.push_back(sum / float(channels) / 32768.0f);
        }
        if (double(mono.size()) > maxSeconds * rate) break;
    }
    // Linear interpolation to kRate.
    const double step = double(rate) / kRate;
    for (double at = 0; at + 1 < double(mono.size()); at += step) {
        const size_t i = size_t(at);
        const double t = at - double(i);
        out.push_back(float(mono[i] * (1 - t) + mono[i + 1] * t));
    }
    return out;
}

// The capture as mono at kRate (averages of four frames).
inline std::vector<float> CaptureMono(const playercheck::Pcm& pcm) {
    static_assert(playercheck::kAudioRate == kRate * 4);
    std::vector<float> out(pcm.Frames() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (size_t k = 0; k < 4; ++k)
            sum += float(pcm.samples[(i * 4 + k) * 2]) + float(pcm.samples[(i * 4 + k) * 2 + 1]);
        out[i] = sum / 8.0f / 32768.0f;
    }
    return out;
}

struct Match {
    double correlation = 0;  // 0..1
    double seconds = 0;      // where in the capture the sound starts
};

// The differences of neighbouring samples: what is compared. Low tones (the bass of
// music) shrink to a fraction, speech and noise keep most of their strength.
inline std::vector<float> Differences(const std::vector<float>& x) {
    std::vector<float> d;
    for (size_t i = 1; i < x.size(); ++i) d.push_back(x[i] - x[i - 1]);
    return d;
}

// The best match of sound starting anywhere in [fromSeconds, toSeconds) of capture.
inline Match Find(const std::vector<float>& wholeCapture, const std::vector<float>& wholeSound, double fromSeconds,
                  double toSeconds) {
    Match best;
    const std::vector<float> capture = Differences(wholeCapture), sound = Differences(wholeSound);
    if (sound.empty()) return best;
    double soundEnergy = 0;
    for (float v : sound) soundEnergy += double(v) * v;
    const auto from = size_t(std::max(0.0, fromSeconds) * kRate);
    const auto to = size_t(std::max(0.0, toSeconds) * kRate);
    for (size_t lag = from; lag < to && lag + sound.size() <= capture.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < sound.size(); ++i) {
            const double x = capture[lag + i];
            dot += x * sound[i];
            energy += x * x;
        }
        if (energy <= 0 || soundEnergy <= 0) continue;
        const double c = dot / std::sqrt(energy * soundEnergy);
        if (c > best.correlation) best = Match{c, double(lag) / kRate};
    }
    return best;
}

}  // namespace audiomatch
