// A small deterministic synthesiser for the demo game's sounds: oscillators with
// envelopes, noise from a fixed-seed generator, and a tracker-like score renderer for
// short music loops (melody, chords, bass). The same input gives the same samples on
// every run and machine (no clocks, no global random state).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demosynth {

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// Attack, decay and release in seconds; sustain as a level 0..1 of the peak.
struct Envelope {
    double attack = 0.01;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.1;
};

// A mono buffer of float samples at a fixed rate.
struct Buffer {
    uint32_t rate = 44100;
    std::vector<float> samples;

    explicit Buffer(uint32_t r = 44100, size_t frames = 0) : rate(r), samples(frames, 0.0f) {}
    size_t Frames() const { return samples.size(); }
};

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteFrequency(int note);

// Adds one note into `out` from `start` seconds: `length` seconds held, then the
// release. Frequency glides linearly to `slideTo` over the note when it is positive.
// Parts past the buffer's end wrap to its start when `wrap` (a seamless loop), else
// they are dropped.
void AddTone(Buffer& out, double start, double length, double frequency, Wave wave, const Envelope& env, double gain,
             bool wrap = false, double slideTo = 0.0);

// One voice of a score: notes as MIDI numbers, 0 for a rest; each step is `stepBeats`
// beats long and a note holds `holdSteps` steps.
struct Track {
    std::vector<int> notes;
    double stepBeats = 0.5;
    double holdSteps = 1.0;
    Wave wave = Wave::Triangle;
    Envelope env;
    double gain = 0.2;
};

struct Score {
    double tempo = 96;  // beats per minute
    int beats = 16;     // loop length in beats
    std::vector<Track> tracks;
};

// Renders a score as exactly `beats` beats of samples; releases past the end wrap to
// the start, so the buffer loops without a click (or are dropped without `wrap`, for
// a piece that does not repeat).
Buffer RenderScore(const Score& score, uint32_t rate, bool wrap = true);

// Limits the peak to `peak` (scaling down only) and converts to 16-bit samples,
// duplicated into `channels` interleaved channels.
std::vector<int16_t> ToPcm16(const Buffer& in, uint32_t channels, float peak = 0.85f);

// A short "babble": syllable-like pitched bursts whose rhythm and melody follow the
// bytes of `text`, standing in for a voice where speech synthesis is not available.
// About 0.12 s a syllable (counting two-byte characters as one), 0.4..6 s long.
Buffer Babble(const std::string& text, double basePitch, uint32_t rate);

}  // namespace demosynth
