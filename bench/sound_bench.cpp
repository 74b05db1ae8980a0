// Sound: decoding 60 s of Ogg Vorbis and of IMA ADPCM, mixing 16 playing buffers with
// volume and pan, and the main thread's refill step with 16 streamed sounds; each as a
// multiple of real time (x_realtime). The Ogg case also times libvorbisfile reading the
// same bytes from memory on its own, interleaved, and reports our decoder's time over
// it (ratio_to_vorbisfile).
#include <benchmark/benchmark.h>

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "core/interface_mng.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "sound/pcm_converter.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_decoder_ogg.h"
#include "sound/pcm_device.h"
#include "sound/pcm_stream.h"
#include "sound/sound_factories.h"
#include "sound/vorbis_encoder.h"

namespace {

// Shared by the generated music, the expected decoded lengths and the mixer, so these change
// together. The refill benchmark's 2205 frames per step also assume this rate.
constexpr uint32_t kRate = 44100;

// Music-like stereo: a few drifting tones and a little noise.
std::vector<int16_t> Music(uint32_t seconds) {
    // Interleaved left and right, so the size is twice the frame count: 60 seconds give 5,292,000
    // samples. Code that needs frames divides by 2.
    std::vector<int16_t> s(size_t(kRate) * seconds * 2);
    // A fixed seed gives the same noise, and so the same input to the encoders, in each run.
    std::mt19937 rng(7);
    for (size_t i = 0; i < s.size() / 2; ++i) {
        const double t = double(i) / kRate;
        // The amplitudes add up to at most 6000 + 3000 + 1500 + 500 = 11000, well within 16 bits,
        // so the casts below cannot overflow.
        const double v = 6000 * std::sin(2 * M_PI * 220 * t) +
                         3000 * std::sin(2 * M_PI * (330 + 20 * std::sin(t)) * t) +
                         1500 * std::sin(2 * M_PI * 1760 * t) + double(int(rng() % 1000) - 500);
        s[2 * i] = int16_t(v);
        s[2 * i + 1] = int16_t(v * 0.8);
    }
    return s;
}

const std::vector<uint8_t>& Ogg60() {
    // Encoded once, on the first call. The callers fetch it before their timed loops, so encoding
    // is not measured.
    static const std::vector<uint8_t> b = [] {
        const auto m = Music(60);
        return QLibEncodeOggVorbis(m.data(), uint32_t(m.size() / 2), 2, kRate, 0.4f);
    }();
    return b;
}

const std::vector<uint8_t>& Ima60() {
    static const std::vector<uint8_t> b = [] {
        const auto m = Music(60);
        const std::vector<uint8_t> data = QLibEncodeImaAdpcm(m.data(), uint32_t(m.size() / 2), 2, 2048);
        // Low byte first, as RIFF requires, whatever the byte order of the machine. Bits above the
        // lowest 16 are dropped, which put32 relies on for its two halves.
        auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); };
        auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) { put16(v, x & 0xFFFF), put16(v, x >> 16); };
        const uint32_t spb = QLibImaSamplesPerBlock(2048, 2);
        std::vector<uint8_t> f;
        f.insert(f.end(), {'R', 'I', 'F', 'F'});
        // The size after this field: "WAVE" (4), the fmt header and body (8 + 20), the fact header
        // and body (8 + 4), the data header (8) and the data. A change to any chunk must be
        // repeated in this sum.
        put32(f, uint32_t(4 + 8 + 20 + 8 + 4 + 8 + data.size()));
        f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(f, 20);
        // The 16 common fmt bytes: the IMA ADPCM tag, channels, sample rate, bytes per second,
        // block size and 4 bits per sample. The product 2048 * 44100 = 90,316,800 still fits in 32
        // bits before the division.
        put16(f, 0x11), put16(f, 2), put32(f, kRate), put32(f, 2048 * kRate / spb), put16(f, 2048), put16(f, 4);
        // The extension: its own length of 2 bytes, then the samples per block. Together with the
        // 16 bytes above this makes the declared 20.
        put16(f, 2), put16(f, spb);
        f.insert(f.end(), {'f', 'a', 'c', 't'});
        put32(f, 4);
        // Frames per channel. ADPCM data comes in whole blocks and cannot show by itself where the
        // sound ends in the last one, while BM_DecodeIma60s expects exactly 60 seconds.
        put32(f, uint32_t(m.size() / 2));
        f.insert(f.end(), {'d', 'a', 't', 'a'});
        put32(f, uint32_t(data.size()));
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }();
    return b;
}

// Decodes everything; returns the PCM bytes (checked by the caller).
uint64_t DecodeAll(IQPcmDecoder& d, const std::vector<uint8_t>& file) {
    auto stream = MakeRef<QLibMemStream>(file.data(), uint32_t(file.size()));
    // A failed open yields 0 bytes, which the caller's length check reports as an error.
    if (d.Open(stream.Get()) < 0) return 0;
    // Kept between calls so that a measurement does not include allocating it after the first use.
    // It is shared, so two threads must not decode through this function at once.
    static std::vector<uint8_t> buf(65536);
    uint64_t total = 0;
    // Ends at 0 and at a negative result alike; an error halfway shows as a total that is too
    // short.
    for (int32_t got; (got = d.Read(buf.data(), int32_t(buf.size()))) > 0;) total += uint64_t(got);
    d.Close();
    return total;
}

// A read position over memory that it does not own. pos stays within 0 to size: MemRead clamps and
// MemSeek refuses, so size - pos cannot wrap around.
struct MemSource {
    const uint8_t* data;
    size_t size, pos;
};
size_t MemRead(void* p, size_t a, size_t b, void* s) {
    auto* m = static_cast<MemSource*>(s);
    // At the end of the data this becomes 0, which the library takes as end of file.
    const size_t n = std::min(a * b, m->size - m->pos);
    std::memcpy(p, m->data + m->pos, n);
    m->pos += n;
    return n / a;
}
int MemSeek(void* s, ogg_int64_t off, int whence) {
    auto* m = static_cast<MemSource*>(s);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->size);
    // A refused seek leaves the position as it was. Seeking to exactly size is allowed, since the
    // library goes to the end and asks MemTell for the length.
    if (base + off < 0 || base + off > int64_t(m->size)) return -1;
    m->pos = size_t(base + off);
    return 0;
}
long MemTell(void* s) { return long(static_cast<MemSource*>(s)->pos); }

uint64_t PlainVorbisfile(const std::vector<uint8_t>& file) {
    MemSource src{file.data(), file.size(), 0};
    OggVorbis_File vf;
    // There is no close callback because the caller owns the bytes. With seek and tell given, the
    // source counts as seekable. After a failed open vf must not be used or cleared, hence the
    // direct return.
    if (ov_open_callbacks(&src, &vf, nullptr, 0, ov_callbacks{&MemRead, &MemSeek, nullptr, &MemTell}) != 0) return 0;
    static std::vector<char> buf(65536);
    uint64_t total = 0;
    int section;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, the layout whose byte
    // count can be compared with DecodeAll's.
    for (long got; (got = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &section)) > 0;) total += uint64_t(got);
    ov_clear(&vf);
    return total;
}

void BM_DecodeOgg60s(benchmark::State& state) {
    const auto& file = Ogg60();
    double ours = 0, plain = 0;
    for (auto _ : state) {
        // Both decoders run in each iteration, one after the other, so a change in processor speed
        // affects both and largely cancels out in the ratio.
        QLibPcmDecorderOgg d;
        double t0 = benchutil::Now();
        const uint64_t a = DecodeAll(d, file);
        ours += benchutil::Now() - t0;
        t0 = benchutil::Now();
        const uint64_t b = PlainVorbisfile(file);
        plain += benchutil::Now() - t0;
        // 44100 frames * 60 s * 4 bytes = 10,584,000 bytes. Checked outside both timed spans.
        if (a != uint64_t(kRate) * 60 * 4 || b != a) state.SkipWithError("decoded length differs");
    }
    const double n = double(state.iterations());
    // If a decode takes 0.1 s on average, this is 60 / 0.1 = 600. In the ratio below, a value over
    // 1 means that our decoder is the slower one.
    state.counters["x_realtime"] = 60.0 / (ours / n);
    state.counters["ratio_to_vorbisfile"] = ours / plain;
}
BENCHMARK(BM_DecodeOgg60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeIma60s(benchmark::State& state) {
    const auto& file = Ima60();
    double seconds = 0;
    for (auto _ : state) {
        QLibPcmDecorder d;
        const double t0 = benchutil::Now();
        const uint64_t a = DecodeAll(d, file);
        seconds += benchutil::Now() - t0;
        // The same 10,584,000 bytes as for Ogg, so samples left over from the padding of the last
        // block would be noticed.
        if (a != uint64_t(kRate) * 60 * 4) state.SkipWithError("decoded length differs");
    }
    state.counters["x_realtime"] = 60.0 / (seconds / double(state.iterations()));
}
BENCHMARK(BM_DecodeIma60s)->Unit(benchmark::kMillisecond)->UseRealTime();

// 16 looping buffers of two seconds with volume and pan; arg 1: half of them at 22050 Hz
// (resampled).
void BM_Mix16Buffers10s(benchmark::State& state) {
    auto mixer = platform::AudioMixer::Create(kRate);
    const auto music = Music(2);
    std::vector<std::unique_ptr<platform::AudioBuffer>> buffers;
    for (int i = 0; i < 16; ++i) {
        // With arg 1 the odd buffers declare half the rate over the same samples, so these play
        // for four seconds instead of two.
        platform::AudioFormat f{2, (state.range(0) && i % 2) ? 22050u : kRate, 16};
        auto b = mixer->CreateBuffer(f, uint32_t(music.size() * 2));
        void* p;
        uint32_t n;
        b->Lock(0, 0, &p, &n, nullptr, nullptr);
        // Copies as many bytes as Lock granted, which must not exceed the 352,800 bytes of the
        // music; the buffer was created with that size.
        std::memcpy(p, music.data(), n);
        b->Unlock();
        // Volumes run from 0 down to -1500 and pans from -4000 to 3500, so each buffer is mixed
        // with a different pair of settings.
        b->SetVolume(-100 * i);
        b->SetPan(-4000 + 500 * i);
        b->Play(true);
        buffers.push_back(std::move(b));
    }
    std::vector<int16_t> out(1024 * 2);
    double seconds = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        const double t0 = benchutil::Now();
        // Whole blocks of 1024 frames: 431 of them, or 441,344 frames, slightly more than the 10
        // seconds used for x_realtime.
        for (uint32_t done = 0; done < kRate * 10; done += 1024) {
            mixer->Mix(out.data(), 1024);
            // One left sample per block is enough to show that the mix is not silent, and costs
            // next to nothing.
            peak = std::max<int64_t>(peak, std::abs(out[0]));
        }
        seconds += benchutil::Now() - t0;
    }
    if (peak == 0) state.SkipWithError("silence");
    state.counters["x_realtime"] = 10.0 / (seconds / double(state.iterations()));
}
BENCHMARK(BM_Mix16Buffers10s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main thread's refill step (one 50 ms tick of the device's job root) with 16
// streamed sounds playing, 8 Ogg Vorbis and 8 IMA ADPCM; the audio is rendered between
// the steps but not timed.
void BM_RefillStep16Streams(benchmark::State& state) {
    QLibAddSoundFactoryRows();
    QLibCreateInterfaceMng();
    {
        // The inner block destroys the streams, the device and then this clock before the
        // interface manager is released below. Time moves only through Advance.
        platform::ManualClock clock(1000);
        auto device = MakeRef<QLibPcmDevice>();
        device->InitWithoutOutput();
        std::vector<ref_ptr<IQPcmStream>> sounds;
        for (int i = 0; i < 16; ++i) {
            ref_ptr<IQPcmStream> s;
            device->CreatePcmStream(&s);
            // Odd sounds are Ogg, even ones IMA. The first use of each also encodes it, still
            // before the timed loop.
            const auto& file = i % 2 ? Ogg60() : Ima60();
            s->Load(ref_ptr<IQStream>(MakeRef<QLibMemStream>(file.data(), uint32_t(file.size()))).Get(), nullptr);
            s->Play(true);
            sounds.push_back(s);
        }
        std::vector<int16_t> out(2205 * 2);
        device->Tick();  // starts the jobs: the two-second prefills
        double seconds = 0;
        int64_t steps = 0;
        for (auto _ : state) {
            // 2205 frames are 50 ms at 44100 Hz, matching the clock step below. The two must stay
            // equal, or the streams would be drained at another pace than the clock shows.
            device->GetMixer()->Mix(out.data(), 2205);
            clock.Advance(50);
            const double t0 = benchutil::Now();
            device->Tick();
            seconds += benchutil::Now() - t0;
            ++steps;
        }
        for (auto& s : sounds)
            if (!s->IsPlaying()) state.SkipWithError("a stream stopped");
        state.counters["step_us"] = seconds / double(steps) * 1e6;
        // Each step stands for 0.05 s of sound: at 100 microseconds per step this gives 500.
        state.counters["x_realtime"] = 0.05 * double(steps) / seconds;
    }
    QLibReleaseInterfaceMng();
}
// 400 steps make 20 seconds of sound, far beyond the two-second prefill, so refills are measured,
// and well short of the 60 seconds in the files.
BENCHMARK(BM_RefillStep16Streams)->Iterations(400)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
