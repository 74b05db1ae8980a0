// Sound files whose chunks or tags declare far more than the file holds: the decoder
// opens or refuses them and reads what is there without taking the memory the
// declaration asks for (measured in a child process, tests/common/memory_growth.h).
#include <gtest/gtest.h>

#include <functional>

#include "common/memory_growth.h"
#include "sound/pcm_decoder.h"
#include "sound_test_util.h"

using namespace soundtest;

namespace {

constexpr int64_t kAllowedGrowthKiB = 48 * 1024;

// A WAVE of MPEG layer 3 (format block as the writers put it) whose data is `data`.
Bytes Mp3Wav(const Bytes& data) {
    Bytes extra;
    Put16(extra, 1);
    Put32(extra, 2);
    Put16(extra, 417);
    Put16(extra, 1);
    Put16(extra, 1393);
    Bytes fmt = FmtBody(0x55, 2, 44100, 0, 1, extra);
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

}  // namespace
