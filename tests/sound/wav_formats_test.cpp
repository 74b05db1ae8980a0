// The compressed WAVE formats besides IMA ADPCM: IEEE float (also extensible), A-law,
// mu-law, MS ADPCM and MPEG layer 3, each written by the tests' own writers (MPEG with
// libmp3lame), decoded and compared with the PCM they came from; their seeking and
// looping; and the one log line of a format that still does not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/system_log_capture.h"
#include "common/temp_folder.h"
#include "core/diagnostics.h"
#include "platform/text_encoding.h"
#include "sound/pcm_converter.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_load.h"
#include "sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Reads in pieces that end inside a stereo frame.
constexpr int32_t kOddPiece = 9998;

// Signal to noise ratio of out against the source, in dB.
double Snr(const std::vector<int16_t>& src, const std::vector<int16_t>& out) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(src.size(), out.size()); ++i) {
        signal += double(src[i]) * src[i];
        noise += double(out[i] - src[i]) * (out[i] - src[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

constexpr WaveKind kKinds[] = {WaveKind::Float32, WaveKind::Float64, WaveKind::ExtensibleFloat,
                               WaveKind::ALaw,    WaveKind::MuLaw,   WaveKind::MsAdpcm,
                               WaveKind::Mp3};

// Decoding starts at any block of these; the rest start again from the beginning.
bool SeeksToItsBlock(WaveKind kind) { return kind == WaveKind::MsAdpcm; }

}  // namespace

// The code points of the companding laws that pin their tables: zero, the smallest
// and the largest steps of either sign.
TEST(WavFormats, CompandedBytesDecodeToTheirLevels) {
    struct Case {
        uint16_t tag;
        uint8_t byte;
        int16_t level;
    } cases[] = {
        {7, 0xFF, 0}, {7, 0x7F, 0},  {7, 0xFE, 8},  {7, 0x7E, -8},    {7, 0x80, 32124},  {7, 0x00, -32124},
        {6, 0xD5, 8}, {6, 0x55, -8}, {6, 0xD4, 24}, {6, 0xAA, 32256}, {6, 0x2A, -32256},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        PutChunk(chunks, "fmt ", FmtBody(c.tag, 1, 8000, 8, 1));
        PutChunk(chunks, "data", Bytes{c.byte});
        QLibPcmDecorder d;
        ASSERT_EQ(OpenBytes(d, Riff(chunks)), QLIB_S_FALSE) << c.tag;
        EXPECT_EQ(d.GetFormat()->bitsPerSample, 16);
        const auto out = ReadAll(d, kOddPiece);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.level) << c.tag << " " << int(c.byte);
    }
}

TEST(WavFormats, EachFormatDecodesToThePcmItCameFrom) {
    for (WaveKind kind : kKinds) {
        for (uint32_t channels : {1u, 2u}) {
            SCOPED_TRACE(std::string(KindName(kind)) + " " + std::to_string(channels) + "ch");
            const auto src = Sine(20000, channels, 22050, 440, 12000);
            const Bytes file = CompressedWav(kind, src, channels, 22050);
            QLibPcmDecorder d;
            ASSERT_EQ(OpenBytes(d, file), QLIB_S_FALSE);
            EXPECT_FALSE(d.IsPassthrough());
            EXPECT_EQ(d.GetFormat()->formatTag, QLIB_WAVE_FORMAT_PCM);
            EXPECT_EQ(d.GetFormat()->channels, channels);
            EXPECT_EQ(d.GetFormat()->samplesPerSec, 22050u);
            EXPECT_EQ(d.GetFormat()->blockAlign, 2 * channels);
            EXPECT_EQ(d.GetTotalSamples(), 20000u);  // the fact chunk's count
            // Odd read sizes cross every conversion's edge.
            const auto out = ReadAll(d, 4002 * int32_t(channels));
            ASSERT_EQ(out.size(), src.size());
            switch (kind) {
                case WaveKind::Float32:
                case WaveKind::Float64:
                case WaveKind::ExtensibleFloat: EXPECT_EQ(out, src); break;
                case WaveKind::ALaw:
                case WaveKind::MuLaw:
                    // Within one step of the law's segment: 1/16 of the level, and the
                    // smallest step near zero.
                    for (size_t i = 0; i < src.size(); ++i)
                        ASSERT_LE(std::abs(out[i] - src[i]), std::abs(src[i]) / 16 + 16) << i;
                    break;
                case WaveKind::MsAdpcm: EXPECT_GT(Snr(src, out), 30.0); break;
                case WaveKind::Mp3:
                    // The tag's delay and padding are dropped: the samples line up.
                    EXPECT_GT(Snr(src, out), 20.0);
                    break;
            }
        }
    }
}

// An independent decoder agrees sample for sample: sox reads the same files (our own
// writers' output; the round trips above share the decoding steps with those writers, so
// a fault in both would not show there).
TEST(WavFormats, SoxDecodesTheSameSamples) {
    ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0)
        << "sox is not installed (scripts/install-deps --tests)";
    qlibtest::TempFolder folder("qlib-sox");
    ASSERT_FALSE(folder.Root().empty()) << "no temporary folder";
    auto src = Sine(5000, 2, 22050, 440, 12000);
    for (size_t i = 0; i < src.size(); ++i) src[i] = int16_t(src[i] + int((i * 7919) % 2000) - 1000);
    for (WaveKind kind : {WaveKind::MsAdpcm, WaveKind::ALaw, WaveKind::MuLaw, WaveKind::Float32}) {
        SCOPED_TRACE(KindName(kind));
        const Bytes file = CompressedWav(kind, src, 2, 22050);
        const std::string wav = folder.Path("in.wav"), raw = folder.Path("out.raw");
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        // -D: no dither when float becomes 16-bit.
        ASSERT_EQ(std::system(("sox -D '" + wav + "' -t raw -e signed -b 16 '" + raw + "'").c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<int16_t> theirs(src.size() + 1);
        in.read(reinterpret_cast<char*>(theirs.data()), long(theirs.size() * 2));
        theirs.resize(size_t(in.gcount()) / 2);
        QLibPcmDecorder d;
        ASSERT_EQ(OpenBytes(d, file), QLIB_S_FALSE);
        EXPECT_EQ(ReadAll(d, kOddPiece), theirs);
    }
}

// Seek: a block format starts at the first sample of the block holding the sample, the
// others at the sample itself (a stream format by decoding again from the beginning).
// A loop start inside the data restarts exactly there in every format.
TEST(WavFormats, SeekAndLoopLandWhereTheFormatAllows) {
    for (WaveKind kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        const uint32_t frames = 12000;
        const auto src = Sine(frames, 1, 22050, 300, 10000);
        QLibPcmDecorder d;
        ASSERT_EQ(OpenBytes(d, CompressedWav(kind, src, 1, 22050)), QLIB_S_FALSE);
        const auto whole = ReadAll(d, kOddPiece);
        ASSERT_EQ(whole.size(), frames);
        const uint32_t spb = QLibMsAdpcmSamplesPerBlock(256, 1);
        for (uint32_t target : {0u, 1234u, 7777u}) {
            d.Seek(target);
            const auto after = ReadN(d, 2 * 100);
            ASSERT_EQ(after.size(), 100u);
            const uint32_t from = SeeksToItsBlock(kind) ? target / spb * spb : target;
            EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + from)) << target;
        }
        // A whole pass, then the loop from inside the data, twice over.
        d.Seek(0);
        d.SetLoopFrom(true, 5000);
        const auto looped = ReadN(d, int32_t(2 * (frames + 2 * (frames - 5000) + 300)));
        ASSERT_EQ(looped.size(), frames + 2 * (frames - 5000) + 300);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), looped.begin()));
        for (uint32_t pass = 0; pass < 2; ++pass) {
            const size_t at = frames + pass * (frames - 5000);
            EXPECT_TRUE(std::equal(whole.begin() + 5000, whole.end(), looped.begin() + long(at))) << pass;
        }
        // A loop start past the end stops instead of looping on nothing.
        d.Seek(0);
        d.SetLoopFrom(true, frames + 10);
        EXPECT_EQ(ReadN(d, 2 * int32_t(frames + 500)).size(), frames);
    }
}

// MPEG data without a fact chunk: its length is known only at the end of the data, and
// a loop wraps there.
TEST(WavFormats, Mp3WithoutFactPlaysToTheEndOfItsData) {
    const auto src = Sine(9000, 2, 22050, 500, 9000);
    Bytes file = CompressedWav(WaveKind::Mp3, src, 2, 22050);
    // Remove the fact chunk (12 bytes after the fmt chunk) and fix the RIFF size.
    const size_t fmtEnd = 12 + 8 + (file[16] | (file[17] << 8));
    ASSERT_EQ(std::string(file.begin() + long(fmtEnd), file.begin() + long(fmtEnd) + 4), "fact");
    file.erase(file.begin() + long(fmtEnd), file.begin() + long(fmtEnd) + 12);
    const uint32_t riff = uint32_t(file.size() - 8);
    std::memcpy(file.data() + 4, &riff, 4);
    QLibPcmDecorder d;
    ASSERT_EQ(OpenBytes(d, file), QLIB_S_FALSE);
    EXPECT_EQ(d.GetTotalSamples(), QLibPcmDecorder::kUnknownLength);
    const auto whole = ReadAll(d, kOddPiece);
    EXPECT_NEAR(double(whole.size() / 2), 9000.0, 1152.0);
    d.Seek(0);
    d.SetLoop(true);
    const auto looped = ReadN(d, int32_t(2 * (whole.size() + 2000)));
    ASSERT_EQ(looped.size(), whole.size() + 2000);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 2000, looped.begin() + long(whole.size())));
}

// Damaged compressed data ends or goes silent; it never hangs and never reads out of
// its buffers (every cut of every format).
TEST(WavFormats, EveryCutOpensOrFailsCleanly) {
    for (WaveKind kind : kKinds) {
        const Bytes full = CompressedWav(kind, Sine(3000, 2, 22050, 300, 8000), 2, 22050);
        for (size_t cut = 0; cut < full.size(); cut += 37) {
            Bytes b(full.begin(), full.begin() + long(cut));
            QLibPcmDecorder d;
            if (OpenBytes(d, b) < 0) continue;
            d.SetLoop(true);
            std::vector<uint8_t> buf(4096);
            EXPECT_LE(d.Read(buf.data(), 4096), 4096) << KindName(kind) << " " << cut;
            d.SetLoop(false);
            EXPECT_LE(ReadAll(d, kOddPiece).size(), 3000u * 2) << KindName(kind) << " " << cut;
        }
    }
}

// Data shorter than one block is read as the short block it is, once: a block whose
// header is damaged gives nothing and ends the read.
TEST(WavFormats, DataShorterThanOneBlockIsReadOnce) {
    const uint32_t spb = QLibMsAdpcmSamplesPerBlock(256, 1);
    const auto src = Sine(spb, 1, 22050, 300, 9000);
    const Bytes block = QLibEncodeMsAdpcm(src.data(), spb, 1, 256);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        Bytes data(block.begin(), block.begin() + 60);  // 108 samples
        if (damaged) data[0] = 0xFF;                    // no such coefficient pair
        Bytes chunks;
        PutChunk(chunks, "fmt ", FmtBody(2, 1, 22050, 4, 256, QLibMsAdpcmFormatExtra(spb)));
        PutChunk(chunks, "data", data);
        QLibPcmDecorder d;
        ASSERT_GE(OpenBytes(d, Riff(chunks)), 0);
        EXPECT_EQ(ReadAll(d, kOddPiece).size(), damaged ? 0u : 108u);
        d.SetLoop(true);
        d.Seek(0);
        std::vector<uint8_t> buf(4096);
        EXPECT_EQ(d.Read(buf.data(), 4096), damaged ? 0 : 4096);
    }
}

// Vorbis inside WAVE (its layout belongs to an outside codec) does not open; the log
// says so once per file, with the tag and the file's name.
TEST(WavFormats, AFormatThatDoesNotOpenIsLoggedOncePerFile) {
    qlibtest::SystemLogCapture capture;
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(0x674F, 2, 44100, 16, 4, Bytes(4, 0)));
    PutChunk(chunks, "data", Bytes(64, 1));
    const Bytes file = Riff(chunks);
    for (const char* name : {"bgm/vorbis01.wav", "bgm/vorbis01.wav", "voice/v02.wav", "voice/v02.wav"}) {
        QLibLoadingSoundScope loading(name);
        QLibPcmDecorder d;
        EXPECT_LT(OpenBytes(d, file), 0) << name;
    }
    const std::string log = capture.Text();
    for (const char* name : {"bgm/vorbis01.wav", "voice/v02.wav"}) {
        // The log is UTF-8.
        const std::string line =
            platform::Cp932ToUtf8(std::string("変換できないWAVE形式です(形式タグ 0x674F): ") + name);
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged twice: " << name;
    }
}
