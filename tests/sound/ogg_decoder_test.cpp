// The Ogg Vorbis decoder over engine streams: format, length, seeks with wrap, looping
// reads, and damaged or cut data that must end rather than hang.
#include <gtest/gtest.h>

#include "sound/pcm_decoder_ogg.h"
#include "sound/sound_test_util.h"

using namespace soundtest;

namespace {

const Bytes& MonoOgg() {  // 0.5 s of 440 Hz at 22050 Hz
    static const Bytes b = EncodeOgg(Sine(11025, 1, 22050, 440, 12000), 1, 22050);
    return b;
}
const Bytes& StereoOgg() {
    static const Bytes b = EncodeOgg(Sine(30000, 2, 44100, 300, 10000), 2, 44100);
    return b;
}

int32_t ReadCount(IQPcmDecoder& d, int32_t bytes) {
    std::vector<uint8_t> buf(static_cast<size_t>(bytes));
    return d.Read(buf.data(), bytes);
}

}  // namespace

TEST(OggDecoder, FormatAndLength) {
    QLibPcmDecorderOgg d;
    ASSERT_EQ(d.Open(MemStream(MonoOgg()).Get()), QLIB_S_OK);
    const QLibWaveFormat* f = d.GetFormat();
    EXPECT_EQ(f->formatTag, 1);
    EXPECT_EQ(f->channels, 1);
    EXPECT_EQ(f->samplesPerSec, 22050u);
    EXPECT_EQ(f->bitsPerSample, 16);
    EXPECT_EQ(f->blockAlign, 2);
    EXPECT_EQ(f->avgBytesPerSec, 44100u);
    EXPECT_EQ(f->extraSize, 18);
    EXPECT_EQ(d.BytesForSeconds(4), 8u * 22050);
    EXPECT_EQ(d.GetLength(), 11025u);
    // Non-looping: everything, then 0.
    int32_t total = 0, got;
    while ((got = ReadCount(d, 4096)) > 0) total += got;
    EXPECT_EQ(total, 11025 * 2);
    EXPECT_EQ(ReadCount(d, 4096), 0);
    d.Close();
    EXPECT_EQ(d.GetLength(), 0u);
    EXPECT_EQ(ReadCount(d, 16), 0);
}

TEST(OggDecoder, LoopingReadsFillEveryRequest) {
    QLibPcmDecorderOgg d;
    ASSERT_EQ(d.Open(MemStream(StereoOgg()).Get()), QLIB_S_OK);
    d.SetLoop(true);
    EXPECT_EQ(ReadCount(d, 4 * 100000), 4 * 100000);  // 3.3 times the data
    // Loop settings survive Close and Open; SetLoop puts the start back to 0.
    d.SetLoopFrom(true, 44100);
    d.Close();
    ASSERT_EQ(d.Open(MemStream(StereoOgg()).Get()), QLIB_S_OK);
    // A loop start at or past the end: the read ends instead of seeking back forever.
    EXPECT_EQ(ReadCount(d, 4 * 100000), 4 * 30000);
    d.SetLoop(true);
    d.Seek(0);
    EXPECT_EQ(ReadCount(d, 4 * 70000), 4 * 70000);
}

TEST(OggDecoder, SeekWrapsOnLoopingDecoders) {
    QLibPcmDecorderOgg d;
    ASSERT_EQ(d.Open(MemStream(StereoOgg()).Get()), QLIB_S_OK);
    std::vector<int16_t> whole(60000);
    ASSERT_EQ(d.Read(whole.data(), 120000), 120000);
    auto at = [&](uint32_t seekTo) {
        d.Seek(seekTo);
        int16_t f[2];
        d.Read(f, 4);
        return f[0];
    };
    // Not looping: a seek past the end lands at the end.
    d.Seek(40000);
    EXPECT_EQ(ReadCount(d, 16), 0);
    // Looping with start 10000: 40000 -> 10000 + (30000 mod 20000) = 20000.
    d.SetLoopFrom(true, 10000);
    EXPECT_NEAR(at(40000), whole[2 * 20000], 2);
    EXPECT_NEAR(at(1234), whole[2 * 1234], 2);
}

TEST(OggDecoder, DamagedAndCutDataEnds) {
    const Bytes& ogg = StereoOgg();
    // Not Ogg at all.
    QLibPcmDecorderOgg d0;
    EXPECT_EQ(d0.Open(MemStream(Bytes(100, 7)).Get()), QLIB_E_FAIL);
    EXPECT_EQ(d0.Open(nullptr), QLIB_E_FAIL);
    // Cut anywhere, and with bytes flipped in the audio pages: opening fails or reading
    // ends, looping or not.
    for (size_t cut = 0; cut < ogg.size(); cut += ogg.size() / 23 + 1) {
        QLibPcmDecorderOgg d;
        if (d.Open(MemStream(Bytes(ogg.begin(), ogg.begin() + long(cut))).Get()) < 0) continue;
        d.SetLoop(true);
        EXPECT_LE(ReadCount(d, 4 * 200000), 4 * 200000);
    }
    for (size_t at = 4000; at < ogg.size(); at += 997) {
        Bytes bad = ogg;
        for (size_t k = 0; k < 64 && at + k < bad.size(); ++k) bad[at + k] ^= 0x5A;
        QLibPcmDecorderOgg d;
        if (d.Open(MemStream(bad).Get()) < 0) continue;
        d.SetLoop(true);
        EXPECT_LE(ReadCount(d, 4 * 200000), 4 * 200000);
        d.SetLoop(false);
        while (ReadCount(d, 65536) > 0) {}
    }
}
