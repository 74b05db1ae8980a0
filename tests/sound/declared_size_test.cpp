// Sound files whose chunks or tags declare far more than the file holds: the decoder
// opens or refuses them and reads what is there without taking the memory the
// declaration asks for (measured in a child process, tests/common/memory_growth.h).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/memory_growth.h"
#include "common/system_log_capture.h"
#include "common/temp_folder.h"
#include "platform/text_encoding.h"
#include "sound/device_fixture.h"
#include "sound/pcm_converter.h"
#include "sound/pcm_decoder.h"
#include "sound_test_util.h"
#include "storage/test_util.h"

using namespace soundtest;

namespace {

constexpr int64_t kAllowedGrowthKiB = 48 * 1024;

// A WAVE of MPEG layer 3 (format block as the writers put it, with the given byte rate)
// whose data is `data`.
Bytes Mp3Wav(const Bytes& data, uint32_t bytesPerSecond = 44100) {
    Bytes extra;
    Put16(extra, 1);
    Put32(extra, 2);
    Put16(extra, 417);
    Put16(extra, 1);
    Put16(extra, 1393);
    Bytes fmt = FmtBody(0x55, 2, 44100, 0, 1, extra);
    std::memcpy(fmt.data() + 8, &bytesPerSecond, 4);
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt);
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// An ID3v2 tag header that declares a tag of `size` bytes (synchsafe: 0x0FFFFFFF, about
// 256 MB, is the most it can say) followed by a few frames of real MPEG data.
Bytes Id3ThenMpeg(uint32_t size) {
    Bytes data = {'I', 'D', '3', 4, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7) data.push_back(uint8_t((size >> shift) & 0x7F));
    const Bytes mpeg = EncodeMp3(Sine(4410, 2, 44100, 440, 8000), 2, 44100);
    data.insert(data.end(), mpeg.begin(), mpeg.end());
    return data;
}

// A PCM WAVE whose chunk of the given tag declares `declared` bytes and holds 16.
Bytes PcmWithHugeChunk(const char* tag, uint32_t declared) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, 2, 44100, 16, 4));
    PutTag(chunks, tag);
    Put32(chunks, declared);
    chunks.insert(chunks.end(), 16, 0x11);
    return Riff(chunks, int32_t(declared) - 16);
}

// A WAVE of ADPCM blocks of blockAlign bytes that declare samplesPerBlock samples each
// (IMA ADPCM, or MS ADPCM with the standard coefficients), with a fact chunk and
// dataBytes of data.
Bytes AdpcmWav(uint16_t tag, uint16_t channels, uint16_t blockAlign, uint16_t samplesPerBlock, size_t dataBytes) {
    Bytes extra;
    if (tag == QLIB_WAVE_FORMAT_MS_ADPCM)
        extra = QLibMsAdpcmFormatExtra(samplesPerBlock);
    else
        Put16(extra, samplesPerBlock);
    Bytes fact;
    Put32(fact, samplesPerBlock);
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(tag, channels, 22050, 4, blockAlign, extra));
    PutChunk(chunks, "fact", fact);
    PutChunk(chunks, "data", Bytes(dataBytes, 0x37));
    return Riff(chunks);
}

// The WAVE found in place of a start-up voice: 124 bytes of IMA ADPCM whose blocks of
// 65535 bytes hold one sample each.
Bytes OneSampleBlocksWav() { return AdpcmWav(QLIB_WAVE_FORMAT_IMA_ADPCM, 1, 65535, 1, 64); }

// Opens the file and reads it to its end; true when that ended (opened or refused).
bool OpenAndRead(const Bytes& file) {
    ref_ptr<QLibPcmDecorder> d = MakeRef<QLibPcmDecorder>();
    if (OpenBytes(*d, file) < 0) return true;
    ReadAll(*d, 10000, 1 << 20);
    return true;
}

TEST(DeclaredSizes, SoundsThatDeclareMoreThanTheyHoldTakeLittleMemory) {
    // Behind an empty tag the MPEG data decodes.
    {
        ref_ptr<QLibPcmDecorder> d = MakeRef<QLibPcmDecorder>();
        ASSERT_GE(OpenBytes(*d, Mp3Wav(Id3ThenMpeg(0))), 0);
        EXPECT_FALSE(ReadAll(*d, 10000, 1 << 20).empty());
    }
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"MPEG data inside an ID3 tag of 256 MB", Mp3Wav(Id3ThenMpeg(0x0FFFFFFF))},
        {"a data chunk of 4 GB", PcmWithHugeChunk("data", 0xFFFFFFF0u)},
        {"a format chunk of 4 GB", PcmWithHugeChunk("fmt ", 0xFFFFFFF0u)},
        {"a cue chunk of 4 GB", PcmWithHugeChunk("cue ", 0xFFFFFFF0u)},
        {"a list chunk of 4 GB", PcmWithHugeChunk("LIST", 0xFFFFFFF0u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qlibtest::MemoryGrowth g = qlibtest::MeasureMemoryGrowth([&] { return OpenAndRead(c.file); });
        ASSERT_TRUE(g.measured) << g.failure;
        EXPECT_TRUE(g.result);
        EXPECT_LT(g.addressKiB, kAllowedGrowthKiB) << "address space grew by " << g.addressKiB << " KiB";
        EXPECT_LT(g.residentKiB, kAllowedGrowthKiB) << "resident memory grew by " << g.residentKiB << " KiB";
    }
}

// Formats whose blocks would make one conversion read gigabytes: the header's sizes
// only say how the data is cut; what one conversion takes is bounded by the data there
// is, and blocks that give next to nothing for their size are refused.
TEST(DeclaredSizes, ConversionBlocksAreBoundedByTheData) {
    ASSERT_EQ(OneSampleBlocksWav().size(), 124u);
    const struct {
        const char* what;
        Bytes file;
        bool refused;
    } cases[] = {
        {"IMA ADPCM, one sample in blocks of 65535 bytes (124 bytes)", OneSampleBlocksWav(), true},
        {"IMA ADPCM stereo, one sample in blocks of 65535 bytes",
         AdpcmWav(QLIB_WAVE_FORMAT_IMA_ADPCM, 2, 65535, 1, 200), true},
        {"IMA ADPCM, 16 samples in blocks of 65535 bytes", AdpcmWav(QLIB_WAVE_FORMAT_IMA_ADPCM, 1, 65535, 16, 4000),
         true},
        {"MS ADPCM, two samples in blocks of 65535 bytes", AdpcmWav(QLIB_WAVE_FORMAT_MS_ADPCM, 1, 65535, 2, 200), true},
        {"IMA ADPCM, full blocks of 65535 bytes, 100 bytes of data",
         AdpcmWav(QLIB_WAVE_FORMAT_IMA_ADPCM, 1, 65535, uint16_t(QLibImaSamplesPerBlock(65535, 1)), 100), false},
        {"MPEG layer 3 at a byte rate of 4 GB per second", Mp3Wav(Id3ThenMpeg(0), 0xFFFFFFFFu), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qlibtest::MemoryGrowth g = qlibtest::MeasureMemoryGrowth([&] {
            ref_ptr<QLibPcmDecorder> d = MakeRef<QLibPcmDecorder>();
            const bool refused = OpenBytes(*d, c.file) < 0;
            if (!refused) ReadAll(*d, 10000, 1 << 20);
            return refused == c.refused;
        });
        ASSERT_TRUE(g.measured) << g.failure;
        EXPECT_TRUE(g.result) << (c.refused ? "opened" : "refused");
        EXPECT_LT(g.addressKiB, kAllowedGrowthKiB) << "address space grew by " << g.addressKiB << " KiB";
        EXPECT_LT(g.residentKiB, kAllowedGrowthKiB) << "resident memory grew by " << g.residentKiB << " KiB";
    }
}

}  // namespace

// The refused WAVE, loaded by name as the start-up's voice would be, fails with one line
// in system.log that names it; the device goes on playing the other sounds.
TEST_F(SoundDeviceTest, ARefusedWaveIsLoggedByNameAndTheOthersPlay) {
    Open();
    qlibtest::TempFolder dir;
    ASSERT_FALSE(dir.Root().empty()) << "no temporary folder";
    const std::string bad = dir.Path("sys_start.wav");
    WriteFileBytes(bad, OneSampleBlocksWav());
    WriteFileBytes(dir.Path("music.wav"), PcmWav(1, 44100, 16, Samples16(Sine(44100, 1, 44100, 441, 10000))));
    qlibtest::SystemLogCapture log;
    ref_ptr<IQPcmStream> voice = NewStream();
    ref_ptr<IQPcmMem> effect = NewMem();
    EXPECT_EQ(voice->LoadByName(bad.c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(effect->LoadByName(bad.c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(voice->Play(false), QLIB_E_FAIL);
    ref_ptr<IQPcmStream> music = NewStream();
    ASSERT_EQ(music->LoadByName(dir.Path("music.wav").c_str(), nullptr), QLIB_S_OK);
    ASSERT_EQ(music->Play(false), QLIB_S_OK);
    EXPECT_GT(Rms(Run(600), 0), 1000.0) << "the music is not heard";
    const std::string text = log.Text();
    const std::string line =
        platform::Cp932ToUtf8(std::string("WAVEのブロック指定が不正です(65535バイトのブロックに1サンプル): ") + bad);
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) {
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "logged twice";
    }
}
