/*
 * Mixes sounds by adding notes into a mono float buffer. AddTone does all the mixing, adding
 * oscillator value times envelope level times gain at each frame; RenderScore and Babble size a
 * buffer first, because AddTone does not grow it, and then work out the start, length and pitch of
 * each note. Sums may pass 1.0 while notes pile up, so ToPcm16 comes last and scales the finished
 * mix. Phase and noise state belong to a single AddTone call, so no note depends on another.
 */
#include "tools/demo_builder/synth.h"

#include <algorithm>
#include <cmath>

namespace demosynth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Envelope level at `t` seconds into a note held for `length` seconds.
double EnvelopeAt(const Envelope& env, double t, double length) {
    // The level while the key is down. With sustain 0.7 and decay 0.1, a point 0.05 s into the
    // decay gives 1 - 0.3 * 0.5 = 0.85.
    auto held = [&](double u) {
        if (u < env.attack) return env.attack > 0 ? u / env.attack : 1.0;
        u -= env.attack;
        if (u < env.decay) return 1.0 - (1.0 - env.sustain) * (env.decay > 0 ? u / env.decay : 1.0);
        return env.sustain;
    };
    if (t < length) return held(t);
    if (env.release <= 0) return 0.0;
    const double fade = 1.0 - (t - length) / env.release;
    // The release starts from the level reached at `length`, not from sustain, so a note cut off
    // during its attack does not jump.
    return fade > 0 ? held(length) * fade : 0.0;
}

// Takes the phase in cycles, not radians, and uses its fraction only. Noise ignores the phase and
// advances `noise` instead, so its frequency argument has no effect.
double Oscillator(Wave wave, double phase, uint32_t& noise) {
    const double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine: return std::sin(2 * kPi * p);
        case Wave::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        case Wave::Square: return p < 0.5 ? 0.6 : -0.6;
        case Wave::Saw: return 2 * p - 1;
        case Wave::Noise:
            // Unsigned overflow is the generator's modulus. The low bits of such a generator
            // repeat quickly, so the top 24 are used: 0..2^24-1 over 2^23, less 1, gives -1 up to
            // just below 1.
            noise = noise * 1664525u + 1013904223u;
            return static_cast<double>(noise >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
    return 0.0;
}

}  // namespace

// The 12.0 keeps the division fractional: note 60 gives 440 * 2^(-0.75), about 261.6 Hz.
double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

void AddTone(Buffer& out, double start, double length, double frequency, Wave wave, const Envelope& env, double gain,
             bool wrap, double slideTo) {
    const size_t frames = out.Frames();
    if (frames == 0 || length <= 0) return;
    const double rate = out.rate;
    const auto first = static_cast<int64_t>(std::llround(start * rate));
    const auto count = static_cast<int64_t>(std::ceil((length + env.release) * rate));
    // Mixing in the start frame gives noise bursts at different times different samples, still
    // repeatable.
    uint32_t noise = 0x9e3779b9u ^ static_cast<uint32_t>(first);
    double phase = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        int64_t at = first + i;
        if (at < 0) continue;
        if (at >= static_cast<int64_t>(frames)) {
            if (!wrap) break;
            // The remainder also handles a tail longer than the whole buffer, which goes round
            // more than once.
            at %= static_cast<int64_t>(frames);
        }
        const double t = i / rate;
        // The glide ends with the held part; the release stays at `slideTo`.
        const double f = slideTo > 0 ? frequency + (slideTo - frequency) * std::min(1.0, t / length) : frequency;
        // Phase is summed step by step because the frequency may change; computing it as f * t
        // would bend the pitch wrongly during a glide.
        phase += f / rate;
        out.samples[static_cast<size_t>(at)] +=
            static_cast<float>(gain * EnvelopeAt(env, t, length) * Oscillator(wave, phase, noise));
    }
}

Buffer RenderScore(const Score& score, uint32_t rate, bool wrap) {
    const double beatSeconds = 60.0 / score.tempo;
    // At the default 96 beats per minute, 16 beats last 10 s, or 441000 frames at 44100. Tempo and
    // stepBeats must not be zero.
    Buffer out(rate, static_cast<size_t>(std::llround(score.beats * beatSeconds * rate)));
    for (const Track& track : score.tracks) {
        const double step = track.stepBeats * beatSeconds;
        const auto steps = static_cast<size_t>(std::llround(score.beats / track.stepBeats));
        if (track.notes.empty()) continue;
        for (size_t i = 0; i < steps; ++i) {
            // A pattern shorter than the score repeats: 8 notes over 32 steps play four times. The
            // empty check above keeps this remainder from dividing by zero.
            const int note = track.notes[i % track.notes.size()];
            if (note <= 0) continue;
            AddTone(out, static_cast<double>(i) * step, step * track.holdSteps, NoteFrequency(note), track.wave,
                    track.env, track.gain, wrap);
        }
    }
    return out;
}

std::vector<int16_t> ToPcm16(const Buffer& in, uint32_t channels, float peak) {
    float top = 0.0f;
    for (float s : in.samples) top = std::max(top, std::fabs(s));
    // One factor for the whole buffer keeps the balance between notes: a top of 1.7 with peak 0.85
    // halves everything. Silence takes the 1.0 branch, so there is no division by zero.
    const float scale = top > peak ? peak / top : 1.0f;
    std::vector<int16_t> out;
    out.reserve(in.Frames() * channels);
    for (float s : in.samples) {
        const auto v = static_cast<int16_t>(std::lround(std::clamp(s * scale, -1.0f, 1.0f) * 32767.0f));
        for (uint32_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

Buffer Babble(const std::string& text, double basePitch, uint32_t rate) {
    // Syllables: one per character (a lead byte >= 0x80 and its trail count as one).
    std::vector<uint8_t> syllables;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == ' ' || c == '\t') continue;
        if (c >= 0x80 && i + 1 < text.size()) {
            syllables.push_back(static_cast<uint8_t>(c ^ static_cast<uint8_t>(text[i + 1])));
            ++i;
        } else {
            syllables.push_back(c);
        }
    }
    constexpr double kSyllable = 0.12;
    // 6.0 / 0.12 is 50, less the two syllables of padding added below, so at most 48 are spoken
    // and the length stays at 6 s.
    const size_t most = static_cast<size_t>(6.0 / kSyllable) - 2;
    if (syllables.size() > most) syllables.resize(most);
    const double seconds = std::max(0.4, (syllables.size() + 2) * kSyllable);
    Buffer out(rate, static_cast<size_t>(std::llround(seconds * rate)));
    const Envelope vowel{0.015, 0.03, 0.75, 0.03};
    const Envelope breath{0.002, 0.02, 0.0, 0.01};
    double t = kSyllable * 0.5;
    for (size_t i = 0; i < syllables.size(); ++i) {
        const uint8_t b = syllables[i];
        // A falling line over the sentence, with a step from each character's byte.
        const double fall = 1.0 - 0.15 * static_cast<double>(i) / static_cast<double>(syllables.size());
        // The byte moves the pitch by up to 12 percent either way: 'a' is 97, 97 % 7 is 6, so the
        // factor is 1.12.
        const double pitch = basePitch * fall * (1.0 + ((b % 7) - 3) * 0.04);
        const double len = kSyllable * (0.55 + (b % 3) * 0.1);
        // Frequency 0 is fine for noise. The vowel starts 0.01 s later, so the two overlap
        // slightly.
        if (b % 4 != 0) AddTone(out, t, 0.015, 0, Wave::Noise, breath, 0.08);  // a consonant
        AddTone(out, t + 0.01, len, pitch, Wave::Triangle, vowel, 0.35, false, pitch * 0.96);
        AddTone(out, t + 0.01, len, pitch * 2.01, Wave::Sine, vowel, 0.12, false, pitch * 1.93);
        t += kSyllable;
    }
    return out;
}

}  // namespace demosynth
