// The WAVE reader and decoder: PCM passthrough with its "loop" cue, IMA ADPCM from our
// own encoder (whole blocks, fact trimming, short last blocks, loops inside a block),
// and damaged files that must fail cleanly or end, never hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "platform/message_box.h"
#include "sound/pcm_decoder.h"
#include "sound/sound_test_util.h"

using namespace soundtest;

namespace {

// The tag of a WAVE file's data chunk.
constexpr std::string_view kData = "data";

}  // namespace

TEST(WavDecoder, PcmPassesThroughWithFormat) {
    const auto s = Ramp(1000, 2, 5);
    QLibPcmDecorder d;
    ASSERT_EQ(OpenBytes(d, PcmWav(2, 22050, 16, Samples16(s))), QLIB_S_OK);
    EXPECT_TRUE(d.IsPassthrough());
    const QLibWaveFormat* f = d.GetFormat();
    EXPECT_EQ(f->channels, 2);
    EXPECT_EQ(f->samplesPerSec, 22050u);
    EXPECT_EQ(f->blockAlign, 4);
    EXPECT_EQ(d.BytesForSeconds(4), 4u * 22050 * 4);
    EXPECT_EQ(ReadAll(d), s);
    EXPECT_EQ(d.Read(std::vector<uint8_t>(64).data(), 64), 0);
    // 4000 data bytes at 88200 bytes/s: 45 ms, halved for two channels.
    EXPECT_EQ(d.GetLength(), 22u);
    d.Seek(500);
    EXPECT_EQ(ReadN(d, 4)[0], 505);
}

TEST(WavDecoder, LoopCueMarksTheRestart) {
    const auto s = Ramp(200, 2, 0);
    QLibPcmDecorder d;
    // Two cues labelled "loop": the later one in the cue chunk wins.
    ASSERT_EQ(OpenBytes(d, PcmWav(2, 44100, 16, Samples16(s), {{1, 50, "loop"}, {2, 120, "loop"}, {3, 10, "x"}})),
              QLIB_S_OK);
    d.SetLoop(true);
    const auto out = ReadN(d, 300 * 4);
    ASSERT_EQ(out.size(), 600u);
    EXPECT_EQ(out[2 * 199], 199);
    EXPECT_EQ(out[2 * 200], 120);
    EXPECT_EQ(out[2 * 280], 120);
    // Without a "loop" cue, from sample 0; an explicit start overrides.
    QLibPcmDecorder plain;
    ASSERT_EQ(OpenBytes(plain, PcmWav(2, 44100, 16, Samples16(s))), QLIB_S_OK);
    plain.SetLoop(true);
    EXPECT_EQ(ReadN(plain, 201 * 4)[2 * 200], 0);
    plain.SetLoopFrom(true, 150);
    EXPECT_EQ(ReadN(plain, 200 * 4)[2 * 199], 150);  // frames 1..199, then the new start
}

TEST(WavDecoder, LoopStartPastTheEndEndsTheRead) {
    QLibPcmDecorder d;
    ASSERT_EQ(OpenBytes(d, PcmWav(1, 44100, 16, Samples16(Ramp(100, 1)))), QLIB_S_OK);
    d.SetLoopFrom(true, 100);
    EXPECT_EQ(d.Read(std::vector<uint8_t>(1000).data(), 1000), 200);
    EXPECT_EQ(d.Read(std::vector<uint8_t>(1000).data(), 1000), 0);
}

TEST(WavDecoder, WalkerSurvivesOddSizesAndLies) {
    const auto s = Ramp(101, 1, 1);
    // An odd chunk before the format is followed by its pad byte.
    Bytes chunks;
    PutChunk(chunks, "junk", Bytes(5, 0xAA));
    PutChunk(chunks, "fmt ", FmtBody(1, 1, 44100, 16, 2));
    PutChunk(chunks, "data", Samples16(s));
    {
        QLibPcmDecorder d;
        ASSERT_EQ(OpenBytes(d, Riff(chunks)), QLIB_S_OK);
        EXPECT_EQ(ReadAll(d), s);
    }
    // A RIFF size 8 too big (a common writer slip), and one far too big: the data plays.
    for (int32_t extra : {8, 1 << 30, -1 << 30}) {
        QLibPcmDecorder d;
        ASSERT_EQ(OpenBytes(d, Riff(chunks, extra)), QLIB_S_OK) << extra;
        EXPECT_EQ(ReadAll(d), s) << extra;
    }
    // A data chunk claiming more than the file holds is cut at the end of the file.
    Bytes lying = Riff(chunks);
    const size_t dataTag = size_t(std::search(lying.begin(), lying.end(), kData.begin(), kData.end()) - lying.begin());
    lying[dataTag + 7] = 0x7F;  // the data size's top byte
    QLibPcmDecorder d;
    ASSERT_EQ(OpenBytes(d, lying), QLIB_S_OK);
    EXPECT_EQ(ReadAll(d).size(), 101u);  // 202 data bytes plus the pad byte: whole frames only
}

// A format and no data chunk the walk reaches (one lies inside another chunk, or past
// the end of the RIFF): the file opens in its format and gives nothing.
TEST(WavDecoder, AFormatWithoutDataOpensAndGivesNothing) {
    const Bytes pcm = Samples16(Sine(441, 2, 44100, 440, 8000));
    const Bytes ima = ImaWav(Sine(2000, 1, 22050, 300, 8000), 1, 22050, 256, 2000);
    // The IMA ADPCM file's fmt and fact chunks, without its data.
    const size_t imaData = size_t(std::search(ima.begin(), ima.end(), kData.begin(), kData.end()) - ima.begin());
    const Bytes imaHead(ima.begin() + 12, ima.begin() + long(imaData));
    const Bytes imaBody(ima.begin() + long(imaData) + 8, ima.end());
    auto inside = [](const char* outer, const Bytes& head, const Bytes& data) {
        Bytes in, chunks = head;
        PutChunk(in, "data", data);
        PutChunk(chunks, outer, in);
        return Riff(chunks);
    };
    Bytes pcmHead;
    PutChunk(pcmHead, "fmt ", FmtBody(1, 2, 44100, 16, 4));
    Bytes pastRiffEnd = pcmHead;
    PutChunk(pastRiffEnd, "data", pcm);
    const struct {
        const char* what;
        Bytes file;
        uint16_t tag;
    } cases[] = {
        {"PCM, data inside a junk chunk", inside("junk", pcmHead, pcm), 1},
        {"PCM, data inside a LIST chunk", inside("LIST", pcmHead, pcm), 1},
        {"PCM, data past the RIFF's end", Riff(pastRiffEnd, -int32_t(8 + pcm.size())), 1},
        {"IMA ADPCM, data inside a junk chunk", inside("junk", imaHead, imaBody), 0x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLibPcmDecorder d;
        ASSERT_GE(OpenBytes(d, c.file), 0);
        EXPECT_EQ(d.IsPassthrough(), c.tag == 1);
        EXPECT_EQ(d.GetFormat()->formatTag, 1);
        EXPECT_EQ(d.GetFormat()->channels, c.tag == 1 ? 2 : 1);
        EXPECT_EQ(d.GetLength(), 0u);
        EXPECT_TRUE(ReadAll(d).empty());
        d.SetLoop(true);
        d.Seek(0);
        EXPECT_EQ(d.Read(std::vector<uint8_t>(4096).data(), 4096), 0);
    }
}

TEST(WavDecoder, BadFilesFailToOpen) {
    // Damaged IMA ADPCM data is reported through the error channel.
    platform::MessageBoxCapture boxes;
    Bytes shortFmt;
    PutChunk(shortFmt, "fmt ", Bytes(12, 1));
    PutChunk(shortFmt, "data", Bytes(8, 0));
    Bytes zeroAlign;
    PutChunk(zeroAlign, "fmt ", FmtBody(1, 2, 44100, 16, 0));
    PutChunk(zeroAlign, "data", Bytes(8, 0));
    Bytes zeroChannels;
    PutChunk(zeroChannels, "fmt ", FmtBody(1, 0, 44100, 16, 0));
    Bytes oddBits;
    PutChunk(oddBits, "fmt ", FmtBody(1, 1, 44100, 12, 2));
    Bytes unknown;
    PutChunk(unknown, "fmt ", FmtBody(0x674F, 2, 44100, 16, 4));  // Vorbis in WAVE: nobody converts it
    Bytes imaNoSpb;
    PutChunk(imaNoSpb, "fmt ", FmtBody(0x11, 1, 44100, 4, 256, {0, 0}));
    Bytes imaShortFmt;
    PutChunk(imaShortFmt, "fmt ", FmtBody(0x11, 1, 44100, 4, 256));
    Bytes imaAlign0;
    PutChunk(imaAlign0, "fmt ", FmtBody(0x11, 1, 44100, 4, 0, {0xF9, 1}));
    Bytes imaTooMany;
    PutChunk(imaTooMany, "fmt ", FmtBody(0x11, 1, 44100, 4, 256, {0, 2}));  // 512 samples in 256 bytes
    const Bytes files[] = {Riff(shortFmt),
                           Riff(zeroAlign),
                           Riff(zeroChannels),
                           Riff(oddBits),
                           Riff(unknown),
                           Riff(imaNoSpb),
                           Riff(imaShortFmt),
                           Riff(imaAlign0),
                           Riff(imaTooMany),
                           Bytes{'R', 'I', 'F', 'F'},
                           Bytes{},
                           PcmWav(1, 44100, 16, {}).size() ? Bytes(40, 0) : Bytes{}};
    for (size_t i = 0; i < std::size(files); ++i) {
        QLibPcmDecorder d;
        EXPECT_LT(OpenBytes(d, files[i]), 0) << i;
        EXPECT_EQ(d.Read(std::vector<uint8_t>(16).data(), 16), 0) << i;
        d.Seek(10);
        EXPECT_EQ(d.GetLength(), 0u);
    }
}

TEST(WavDecoder, EveryCutOfAFileOpensOrFailsCleanly) {
    // A cut IMA ADPCM block is reported through the error channel.
    platform::MessageBoxCapture boxes;
    const Bytes full = PcmWav(2, 44100, 16, Samples16(Ramp(64, 2)), {{1, 10, "loop"}});
    const Bytes ima = ImaWav(Sine(3000, 2, 44100, 300, 8000), 2, 44100, 512, 3000);
    for (const Bytes* file : {&full, &ima}) {
        for (size_t cut = 0; cut < file->size(); cut += 3) {
            Bytes b(file->begin(), file->begin() + long(cut));
            QLibPcmDecorder d;
            if (OpenBytes(d, b) < 0) continue;
            d.SetLoop(true);
            std::vector<uint8_t> buf(4096);
            // A looping read either fills the request or ends: it must return.
            const int32_t got = d.Read(buf.data(), 4096);
            EXPECT_TRUE(got == 4096 || got < 4096) << cut;
            d.SetLoop(false);
            ReadAll(d);
        }
    }
}

TEST(ImaAdpcm, RoundTripFollowsTheSource) {
    for (uint32_t channels : {1u, 2u}) {
        const auto src = Sine(20000, channels, 44100, 440, 12000);
        QLibPcmDecorder d;
        ASSERT_EQ(OpenBytes(d, ImaWav(src, channels, 44100, 256 * channels, 20000)), QLIB_S_FALSE);
        EXPECT_FALSE(d.IsPassthrough());
        EXPECT_EQ(d.GetFormat()->bitsPerSample, 16);
        EXPECT_EQ(d.GetFormat()->blockAlign, 2 * channels);
        const auto out = ReadAll(d, 7777 * 2 * int32_t(channels));
        ASSERT_EQ(out.size(), src.size());
        double err = 0;
        for (size_t i = 0; i < src.size(); ++i) err += std::abs(out[i] - src[i]);
        EXPECT_LT(err / double(src.size()), 120.0) << channels;  // ADPCM error of a 12000 sine
    }
}

TEST(ImaAdpcm, FactTrimsTheLastBlock) {
    // The short last block of an IMA ADPCM file is reported through the error channel.
    platform::MessageBoxCapture boxes;
    // 505 samples per block of 256 bytes (mono).
    const uint32_t spb = QLibImaSamplesPerBlock(256, 1);
    ASSERT_EQ(spb, 505u);
    struct Case {
        uint32_t frames;
        int64_t fact;
        size_t want;
    } cases[] = {
        {10 * 505, 10 * 505, 10 * 505},  // whole blocks stay whole
        {10 * 505 + 5, 10 * 505 + 5, 10 * 505 + 5},
        {1000, 5000, 1010},  // a fact larger than the data ends with the data
        {1000, -1, 1010},    // no fact: the blocks decide
        {300, 300, 300},     // a sound inside one conversion still reads
    };
    for (const Case& c : cases) {
        QLibPcmDecorder d;
        ASSERT_GE(OpenBytes(d, ImaWav(Ramp(c.frames, 1), 1, 22050, 256, c.fact)), 0);
        EXPECT_EQ(ReadAll(d).size(), c.want) << c.frames << " " << c.fact;
    }
}

TEST(ImaAdpcm, RiffSizeTooBigStillPlays) {
    Bytes file = ImaWav(Sine(1500, 1, 22050, 300, 9000), 1, 22050, 256, 1500);
    const uint32_t riff = uint32_t(file.size() - 8 + 8);
    std::memcpy(file.data() + 4, &riff, 4);
    QLibPcmDecorder d;
    ASSERT_GE(OpenBytes(d, file), 0);
    EXPECT_EQ(ReadAll(d).size(), 1500u);
    d.SetLoop(true);
    EXPECT_EQ(ReadN(d, 2 * 4000).size(), 4000u);
}

TEST(ImaAdpcm, ShortLastBlockEnds) {
    Bytes file = ImaWav(Sine(2000, 1, 22050, 300, 9000), 1, 22050, 256, 2000);
    // Cut the data in the middle of the last block and fix the sizes.
    file.erase(file.end() - 100, file.end());
    const uint32_t riff = uint32_t(file.size() - 8);
    std::memcpy(file.data() + 4, &riff, 4);
    const size_t dataAt = file.size() - (4 * 256 - 100) - 4;
    const uint32_t dataSize = 4 * 256 - 100;
    std::memcpy(file.data() + dataAt, &dataSize, 4);
    QLibPcmDecorder d;
    ASSERT_GE(OpenBytes(d, file), 0);
    const auto out = ReadAll(d);
    // Three whole blocks, then the header sample and 8 per 4 bytes of the short block.
    EXPECT_EQ(out.size(), 3u * 505 + 1 + (156 - 4) / 4 * 8);
    d.SetLoop(true);
    d.Seek(0);
    EXPECT_EQ(ReadN(d, 100000).size(), 50000u);
}

TEST(ImaAdpcm, LoopStartsInsideABlockAndSeekGoesToItsBlock) {
    const auto src = Sine(3000, 1, 22050, 200, 10000);
    QLibPcmDecorder d;
    ASSERT_GE(OpenBytes(d, ImaWav(src, 1, 22050, 256, 3000)), 0);
    const auto whole = ReadAll(d);
    d.Seek(0);
    d.SetLoopFrom(true, 1234);
    const auto looped = ReadN(d, 2 * (3000 + 500));
    ASSERT_EQ(looped.size(), 3500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(looped[3000 + i], whole[1234 + i]) << i;
    // Seek lands on the first sample of the block that holds the sample.
    d.SetLoop(false);
    d.Seek(1234);
    EXPECT_EQ(ReadN(d, 2)[0], whole[1010]);
    // A loop start at or past the end stops instead of looping forever.
    d.Seek(0);
    d.SetLoopFrom(true, 3000);
    EXPECT_EQ(ReadN(d, 2 * 5000).size(), 3000u);
}

TEST(RingBuffer, WrapsAndRefusesWhenFull) {
    QLibRingBuffer r(8);
    const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    uint8_t out[8];
    EXPECT_EQ(r.AddData(a, 6), 6);
    EXPECT_EQ(r.Read(out, 4), 4);
    EXPECT_EQ(r.AddData(a, 6), 6);  // wraps
    EXPECT_EQ(r.GetCount(), 8);
    EXPECT_EQ(r.Read(out, 8), 8);
    const uint8_t want[8] = {5, 6, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(out, want, 8), 0);
    r.AddData(a, 6);
    r.AddData(a, 6);
    EXPECT_EQ(r.GetCount(), 8);
}
