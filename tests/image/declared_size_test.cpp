// Picture files whose headers declare far more than the file holds: a reader refuses
// them without taking the memory the declaration asks for. Each load runs in a child
// process whose peak address space is measured (tests/common/memory_growth.h).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/memory_growth.h"
#include "image/jpeg_loader.h"
#include "image/png_loader.h"
#include "jpeg_test_util.h"
#include "picture_file_test_util.h"

using namespace pftest;

namespace {

// Far below what any of the declarations below would take.
constexpr int64_t kAllowedGrowthKiB = 48 * 1024;

void PutU32Be(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// One PNG chunk: length, type, data, CRC. declared: the length written (the data
// given may be shorter: the file is cut there).
void PutChunk(std::vector<uint8_t>& v, const char* type, const std::vector<uint8_t>& data, uint32_t declared) {
    PutU32Be(v, declared);
    const size_t typeAt = v.size();
    v.insert(v.end(), type, type + 4);
    v.insert(v.end(), data.begin(), data.end());
    if (declared == data.size()) PutU32Be(v, uint32_t(crc32(0, &v[typeAt], uInt(4 + data.size()))));
}

// A 1 x 1 RGB PNG up to its header, then (after the image when afterImage) a chunk of
// the given type that declares `declared` bytes and holds a dozen.
std::vector<uint8_t> PngWithHugeChunk(const char* type, uint32_t declared, bool afterImage) {
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(v, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}, 13);
    if (afterImage) {
        const uint8_t raw[4] = {0, 10, 20, 30};
        uLongf size = compressBound(sizeof raw);
        std::vector<uint8_t> packed(size);
        compress(packed.data(), &size, raw, sizeof raw);
        packed.resize(size);
        PutChunk(v, "IDAT", packed, uint32_t(packed.size()));
    }
    PutChunk(v, type, std::vector<uint8_t>(12, 'a'), declared);
    return v;
}

// A small baseline JPEG whose frame header is changed to declare side x side pixels.
std::vector<uint8_t> JpegDeclaring(uint16_t side, int components) {
    std::vector<uint8_t> pixels(size_t(16 * 16 * components), 0x80);
    std::vector<uint8_t> v = jpegtest::Encode(pixels, 16, 16, components, 75, true, JDCT_ISLOW);
    for (size_t i = 2; i + 9 < v.size(); ++i) {
        if (v[i] == 0xFF && v[i + 1] == 0xC0) {
            v[i + 5] = v[i + 7] = uint8_t(side >> 8);
            v[i + 6] = v[i + 8] = uint8_t(side);
            return v;
        }
    }
    ADD_FAILURE() << "the encoder wrote no baseline frame header";
    return v;
}

bool Refused(IQBgLoader* loader, const std::vector<uint8_t>& bytes) {
    auto s = StreamOf(bytes);
    return Load(loader, s.Get()).hr != QLIB_S_OK;
}

TEST(DeclaredSizes, PicturesThatDeclareMoreThanTheyHoldAreRefusedWithLittleMemory) {
    // The same files with honest sizes load: what refuses the others is the size.
    for (const char* type : {"tEXt", "abCd"}) {
        std::vector<uint8_t> honest = PngWithHugeChunk(type, 12, true);
        PutChunk(honest, "IEND", {}, 0);
        EXPECT_FALSE(Refused(MakeRef<QLibPNGLoader>().Get(), honest)) << type;
    }
    for (int components : {1, 3}) EXPECT_FALSE(Refused(MakeRef<QLibJPEGLoader>().Get(), JpegDeclaring(16, components)));

    constexpr uint32_t kQuarterGiB = 256u << 20;
    const struct {
        const char* what;
        std::function<bool()> load;
    } cases[] = {
        {"PNG text chunk",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("tEXt", kQuarterGiB, false)); }},
        {"PNG compressed text chunk",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("zTXt", kQuarterGiB, false)); }},
        {"PNG international text chunk",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("iTXt", kQuarterGiB, false)); }},
        {"PNG colour profile",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("iCCP", kQuarterGiB, false)); }},
        {"PNG text chunk of 2 GiB",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("tEXt", 0x7FFFFFF0u, false)); }},
        {"PNG attachment after the image",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("tinf", kQuarterGiB, true)); }},
        {"PNG unknown chunk after the image",
         [] { return Refused(MakeRef<QLibPNGLoader>().Get(), PngWithHugeChunk("abCd", kQuarterGiB, true)); }},
        {"JPEG grey, 12000 x 12000 in a few hundred bytes",
         [] { return Refused(MakeRef<QLibJPEGLoader>().Get(), JpegDeclaring(12000, 1)); }},
        {"JPEG colour, 12000 x 12000 in a few hundred bytes",
         [] { return Refused(MakeRef<QLibJPEGLoader>().Get(), JpegDeclaring(12000, 3)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qlibtest::MemoryGrowth g = qlibtest::MeasureMemoryGrowth(c.load);
        ASSERT_TRUE(g.measured) << g.failure;
        EXPECT_TRUE(g.result) << "loaded";
        EXPECT_LT(g.addressKiB, kAllowedGrowthKiB) << "address space grew by " << g.addressKiB << " KiB";
        EXPECT_LT(g.residentKiB, kAllowedGrowthKiB) << "resident memory grew by " << g.residentKiB << " KiB";
    }
}

// A whole, valid PNG of side x side black RGBA pixels (its image data packed as tight
// as deflate goes), followed by a skipped chunk of padding bytes.
std::vector<uint8_t> BlackPng(uint32_t side, uint32_t padding) {
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutU32Be(ihdr, side);
    PutU32Be(ihdr, side);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(v, "IHDR", ihdr, 13);
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    const std::vector<uint8_t> row(size_t(side) * 4 + 1, 0);
    std::vector<uint8_t> packed, out(1 << 16);
    for (uint32_t y = 0; y < side; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    PutChunk(v, "IDAT", packed, uint32_t(packed.size()));
    PutChunk(v, "tEXt", std::vector<uint8_t>(padding, 'p'), padding);
    PutChunk(v, "IEND", {}, 0);
    return v;
}

// Whole files of pictures whose decoded size passes the limit (8192 x 8192 pixels
// take 256 MiB) are refused from their headers, before the picture is allocated or a
// row decoded: the reader says why with its result, and memory stays as it was. The
// same files at a size within the limit load (the size alone refuses the others).
TEST(DeclaredSizes, APictureLargerThanTheLimitIsRefusedBeforeItIsDecoded) {
    const std::vector<uint8_t> png = BlackPng(8192, 256u << 10);
    std::vector<uint8_t> jpeg = JpegDeclaring(8192, 3);
    jpeg.resize(jpeg.size() + (256u << 10), 0);
    const struct {
        const char* what;
        ref_ptr<IQBgLoader> loader;
        const std::vector<uint8_t>* file;
    } cases[] = {
        {"PNG", MakeRef<QLibPNGLoader>(), &png},
        {"JPEG", MakeRef<QLibJPEGLoader>(), &jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qlibtest::MemoryGrowth g = qlibtest::MeasureMemoryGrowth([&] {
            auto s = StreamOf(*c.file);
            const HRESULT hr = Load(c.loader.Get(), s.Get()).hr;
            if (hr != QLIB_E_TOO_LARGE) std::fprintf(stderr, "the reader gave %08x\n", unsigned(hr));
            return hr == QLIB_E_TOO_LARGE && s->Tell() == 0;
        });
        ASSERT_TRUE(g.measured) << g.failure;
        EXPECT_TRUE(g.result) << "not refused for its size (see above), or the stream was left elsewhere";
        EXPECT_LT(g.addressKiB, kAllowedGrowthKiB) << "address space grew by " << g.addressKiB << " KiB";
        EXPECT_LT(g.residentKiB, kAllowedGrowthKiB) << "resident memory grew by " << g.residentKiB << " KiB";
    }
    // Within the limit: 4096 x 4096 (64 MiB) loads.
    const Loaded small = Load(MakeRef<QLibPNGLoader>().Get(), StreamOf(BlackPng(4096, 0)).Get());
    EXPECT_EQ(small.hr, QLIB_S_OK);
    EXPECT_TRUE(FitsPictureLimit(8192, 4096));
    EXPECT_FALSE(FitsPictureLimit(8192, 4097));
}

// A stream over a file's bytes that notes what the reader asks of it: the sum of the
// lengths asked for and the largest single request.
class RequestCountingStream : public QLibMemStream {
public:
    uint32_t Read(void* buffer, uint32_t count) override {
        requested += count;
        largest = std::max<uint64_t>(largest, count);
        return QLibMemStream::Read(buffer, count);
    }
    uint64_t requested = 0;
    uint64_t largest = 0;
};

// Every ancillary chunk type of PNG and its extensions (APNG, the GIF conversion
// chunks, stereo, fractal parameters, HDR metadata, the signature chunk).
constexpr const char* kAncillaryTypes[] = {"bKGD", "cHRM", "cICP", "cLLi", "dSIG", "eXIf", "fRAc", "gAMA",
                                           "gIFg", "gIFt", "gIFx", "hIST", "iCCP", "iTXt", "mDCv", "oFFs",
                                           "pCAL", "pHYs", "sBIT", "sCAL", "sPLT", "sRGB", "sTER", "tEXt",
                                           "tIME", "tRNS", "zTXt", "acTL", "fcTL", "fdAT"};

// A file of a few dozen bytes whose one chunk declares up to 2.5 GB (the largest
// length PNG allows, and one beyond it): whatever its type and wherever it stands,
// the loader refuses the file having asked the stream for little more than the file
// holds and without taking the declared memory.
TEST(DeclaredSizes, AHugeAncillaryChunkOfAnyTypeIsRefusedReadingLittleAndTakingLittle) {
    constexpr uint64_t kAllowedRequestBytes = 64 * 1024;
    for (const char* type : kAncillaryTypes) {
        for (const uint32_t declared : {0x7FFFFFFFu, 0xA0000000u}) {
            for (const bool afterImage : {false, true}) {
                SCOPED_TRACE(std::string(type) + (afterImage ? " after the image" : " before the image") +
                             ", declaring " + std::to_string(declared) + " bytes");
                const std::vector<uint8_t> file = PngWithHugeChunk(type, declared, afterImage);
                const qlibtest::MemoryGrowth g = qlibtest::MeasureMemoryGrowth([&] {
                    auto s = MakeRef<RequestCountingStream>();
                    s->Write(file.data(), uint32_t(file.size()));
                    s->Seek(0);
                    const bool refused = Load(MakeRef<QLibPNGLoader>().Get(), s.Get()).hr != QLIB_S_OK;
                    const bool little = s->requested <= kAllowedRequestBytes && s->largest <= kAllowedRequestBytes;
                    if (!little)
                        std::fprintf(stderr,
                                     "the loader asked for %llu bytes (at most %llu at once) of a %zu-byte file\n",
                                     static_cast<unsigned long long>(s->requested),
                                     static_cast<unsigned long long>(s->largest), file.size());
                    return refused && little;
                });
                ASSERT_TRUE(g.measured) << g.failure;
                EXPECT_TRUE(g.result) << "loaded, or asked the stream for far more than the file holds (see above)";
                EXPECT_LT(g.addressKiB, kAllowedGrowthKiB) << "address space grew by " << g.addressKiB << " KiB";
                EXPECT_LT(g.residentKiB, kAllowedGrowthKiB) << "resident memory grew by " << g.residentKiB << " KiB";
            }
        }
    }
}

}  // namespace
