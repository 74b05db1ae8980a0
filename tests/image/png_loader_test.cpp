/*
 * Tests a PNG loader and saver on pictures built in memory, then on PNG files found on the
 * machine. A PngShape describes a picture, MakePng has libpng encode it, and LoadPng decodes the
 * bytes and returns a result code and a picture, whose pixels are compared as 32-bit values packed
 * by Bgra. The damage tests patch a good file at fixed byte offsets and repair the header checksum
 * where the changed field itself is to be judged. The saver tests walk the written chunks by hand,
 * load the file back, and try output streams that are too small.
 */
#include "image/png_loader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/png_saver.h"
#include "picture_file_test_util.h"

using namespace pftest;

namespace {

// Writes a PNG with libpng itself (independent of the writer under test).
struct PngShape {
    uint32_t width = 2;
    uint32_t height = 2;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    // Passed to libpng by pointer with no length check: there must be height rows, each as long as
    // width, depth and colour type demand. Samples of 16 bits are big-endian.
    std::vector<std::vector<uint8_t>> rows;  // raw rows as libpng expects them
    std::vector<png_color> palette;
    // May be shorter than the palette; entries past its end count as opaque.
    std::vector<uint8_t> trnsAlpha;  // palette tRNS
    // A separate flag, because a trnsColour of all zeros is itself a valid transparent colour.
    bool trnsGrey = false;
    png_color_16 trnsColour{};
    // Chunk name and payload. Names must have four characters, as MakePng copies five bytes
    // including the terminator.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunksBefore, chunksAfter;
    bool interlace = false;
    // Also the descriptive chunks a picture may carry (gamma, colour space, background,
    // significant bits, physical size, offsets, calibration, scale, time, texts),
    // which change nothing the loader gives.
    bool descriptive = false;
};

// libpng delivers the file in many small pieces, in order, so each one is appended. The I/O
// pointer is the vector that MakePng registers.
void WriteVec(png_structp png, png_bytep data, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + n);
}

// All the metadata has to be set before png_write_info, which writes what precedes the image. If
// libpng fails, the test is marked failed and the result is an empty vector.
std::vector<uint8_t> MakePng(const PngShape& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, so this must be in place
    // before the calls below that can fail.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed to write the fixture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteVec, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trnsAlpha.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(s.trnsAlpha.data()), int(s.trnsAlpha.size()), nullptr);
    // Grey transparency is one sample value, not a table, so the alpha array stays null and the
    // colour struct carries it.
    if (s.trnsGrey) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&s.trnsColour));
    png_text texts[2] = {};
    char pcalParam[] = "1.5";
    png_charp pcalParams[] = {pcalParam};
    if (s.descriptive) {
        png_set_gAMA(png, info, 1.0 / 2.2);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        // All zeros suits every colour type: index 0 for a palette, black for the rest.
        png_color_16 background{};
        png_set_bKGD(png, info, &background);
        // For a palette picture sBIT describes the 8-bit palette entries, whatever the index
        // depth. Otherwise it may not exceed the sample depth, so 1-bit grey gets 1.
        const png_byte significant = png_byte(s.colourType == PNG_COLOR_TYPE_PALETTE ? 8 : s.bitDepth);
        png_color_8 bits{significant, significant, significant, significant, significant};
        png_set_sBIT(png, info, &bits);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        png_set_oFFs(png, info, 3, 4, PNG_OFFSET_PIXEL);
        png_set_pCAL(png, info, "depth", 0, 255, PNG_EQUATION_LINEAR, 1, "m", pcalParams);
        png_set_sCAL_s(png, info, PNG_SCALE_METER, "0.25", "0.25");
        png_time stamp{2024, 5, 6, 7, 8, 9};
        png_set_tIME(png, info, &stamp);
        // One text is stored plain and the other compressed, so both a tEXt and a zTXt chunk
        // appear in the file.
        texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[0].key = const_cast<png_charp>("Title");
        texts[0].text = const_cast<png_charp>("a picture");
        texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        texts[1].key = const_cast<png_charp>("Comment");
        texts[1].text = const_cast<png_charp>("made for the loader's tests");
        png_set_text(png, info, texts, 2);
    }
    std::vector<png_unknown_chunk> unknown;
    auto addChunks = [&](const auto& list, int where) {
        for (const auto& c : list) {
            png_unknown_chunk u{};
            std::memcpy(u.name, c.first.c_str(), 5);
            u.data = const_cast<png_bytep>(c.second.data());
            u.size = c.second.size();
            u.location = png_byte(where);
            unknown.push_back(u);
        }
    };
    // The location decides which call writes the chunk: png_write_info puts these between the
    // palette and the image data, and png_write_end puts the next list after it.
    addChunks(s.chunksBefore, PNG_HAVE_PLTE);
    addChunks(s.chunksAfter, PNG_AFTER_IDAT);
    if (!unknown.empty()) {
        // With this setting, writing does not hinge on the safe-to-copy bit in a chunk's name.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, unknown.data(), int(unknown.size()));
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // Rows are complete picture rows even for an interlaced file; libpng picks the pixels of each
    // pass out of them.
    for (auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    if (s.interlace) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Also checks on each call that the stream ends up at position 0, so the damaged files test that
// rule for failed loads too.
Loaded LoadPng(const std::vector<uint8_t>& bytes, const char* options = nullptr) {
    auto loader = MakeRef<QLibPNGLoader>();
    if (options) loader->SetOptions(options);
    auto s = StreamOf(bytes);
    Loaded r = Load(loader.Get(), s.Get());
    EXPECT_EQ(s->Tell(), 0u);
    return r;
}

// Recomputes the CRC of the IHDR chunk after a header field was changed.
void FixIhdrCrc(std::vector<uint8_t>& v) {
    // Offset 12 skips the 8 signature bytes and the 4-byte length. The CRC covers type and data, 4
    // + 13 = 17 bytes, and is stored big-endian at offsets 29 to 32.
    const uint32_t crc = uint32_t(crc32(0, &v[12], 17));
    v[29] = uint8_t(crc >> 24);
    v[30] = uint8_t(crc >> 16);
    v[31] = uint8_t(crc >> 8);
    v[32] = uint8_t(crc);
}

// Row first, then column; x and y must lie inside the picture, as nothing checks them.
uint32_t At(IQBg* bg, int x, int y) { return bg->GetRows()[y][x]; }

// Blue goes in the lowest byte: Bgra(30, 20, 10, 0) is 0x000A141E. Arguments must be at most 255,
// or they spill into the next channel.
uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

// Each case is loaded twice, plain and with descriptive chunks. Pictures without alpha are
// expected to have 0 in the top byte, not 255.
TEST(PngLoader, ColourTypesAndDepths) {
    struct Case {
        const char* what;
        PngShape shape;
        bool alpha;
        std::vector<uint32_t> pixels;  // row-major
    };
    std::vector<Case> cases;
    {
        PngShape s;
        // The file stores red first, so 10, 20, 30 becomes Bgra(30, 20, 10, 0).
        s.rows = {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}};
        cases.push_back({"8-bit RGB",
                         s,
                         false,
                         {Bgra(30, 20, 10, 0), Bgra(60, 50, 40, 0), Bgra(90, 80, 70, 0), Bgra(120, 110, 100, 0)}});
    }
    {
        PngShape s;
        s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        s.rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 255}};
        cases.push_back(
            {"RGBA", s, true, {Bgra(3, 2, 1, 4), Bgra(7, 6, 5, 8), Bgra(11, 10, 9, 12), Bgra(15, 14, 13, 255)}});
    }
    {
        PngShape s;
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        s.rows = {{0, 1}, {2, 0}};
        cases.push_back(
            {"palette", s, false, {Bgra(0, 0, 255, 0), Bgra(0, 255, 0, 0), Bgra(255, 0, 0, 0), Bgra(0, 0, 255, 0)}});
        // Two alpha values for three colours: index 0 gets 128, index 1 gets 0, and index 2 has
        // none and must come out as 255. The case above holds its own copy of s.
        s.trnsAlpha = {128, 0};
        cases.push_back({"palette with tRNS",
                         s,
                         true,
                         {Bgra(0, 0, 255, 128), Bgra(0, 255, 0, 0), Bgra(255, 0, 0, 255), Bgra(0, 0, 255, 128)}});
    }
    {
        PngShape s;
        s.bitDepth = 16;
        // Each sample is two bytes, high byte first, and the high byte is the expected result:
        // 0x1234 gives 0x12, and the second pixel's 1,2 3,4 5,6 gives 1, 3, 5.
        s.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 1, 2, 3, 4, 5, 6}, std::vector<uint8_t>(12, 0xFF)};
        cases.push_back(
            {"16-bit RGB",
             s,
             false,
             {Bgra(0x9A, 0x56, 0x12, 0), Bgra(5, 3, 1, 0), Bgra(255, 255, 255, 0), Bgra(255, 255, 255, 0)}});
    }
    {
        PngShape s;
        s.colourType = PNG_COLOR_TYPE_GRAY;
        s.rows = {{0, 128}, {200, 255}};
        cases.push_back({"8-bit grey",
                         s,
                         false,
                         {Bgra(0, 0, 0, 0), Bgra(128, 128, 128, 0), Bgra(200, 200, 200, 0), Bgra(255, 255, 255, 0)}});
        PngShape one = s;
        one.bitDepth = 1;
        // Pixels fill a byte from the top bit down, so 0x40 is 0, 1 and six unused bits. A sample
        // of 1 must be widened to 255.
        one.rows = {{0x40}, {0x80}};  // 0 1 / 1 0
        cases.push_back({"1-bit grey",
                         one,
                         false,
                         {Bgra(0, 0, 0, 0), Bgra(255, 255, 255, 0), Bgra(255, 255, 255, 0), Bgra(0, 0, 0, 0)}});
        PngShape trns = s;
        trns.trnsGrey = true;
        // Matches the second pixel exactly, so that one gets alpha 0 but keeps its grey of 128,
        // while the others become opaque.
        trns.trnsColour.gray = 128;
        cases.push_back(
            {"grey with tRNS",
             trns,
             true,
             {Bgra(0, 0, 0, 255), Bgra(128, 128, 128, 0), Bgra(200, 200, 200, 255), Bgra(255, 255, 255, 255)}});
    }
    {
        PngShape s;
        s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.rows = {{10, 20, 30, 40}, {50, 60, 70, 80}};
        cases.push_back({"grey+alpha",
                         s,
                         true,
                         {Bgra(10, 10, 10, 20), Bgra(30, 30, 30, 40), Bgra(50, 50, 50, 60), Bgra(70, 70, 70, 80)}});
        PngShape s16 = s;
        s16.bitDepth = 16;
        // The low bytes 1 to 8 must vanish, which leaves the same pixels as the 8-bit case.
        s16.rows = {{10, 1, 20, 2, 30, 3, 40, 4}, {50, 5, 60, 6, 70, 7, 80, 8}};
        cases.push_back({"16-bit grey+alpha",
                         s16,
                         true,
                         {Bgra(10, 10, 10, 20), Bgra(30, 30, 30, 40), Bgra(50, 50, 50, 60), Bgra(70, 70, 70, 80)}});
    }
    {
        PngShape s;
        s.width = 3;
        s.height = 3;
        // At 3 x 3, Adam7 passes 2 and 3 are empty, since they start at column 4 and row 4, so the
        // loader has to cope with passes that hold no pixels.
        s.interlace = true;
        s.rows = {
            {1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}};
        std::vector<uint32_t> px;
        // The samples run from 1 to 27, so pixel i starts at 3 * i + 1: pixel 4 is 13, 14, 15 in
        // file order.
        for (int i = 0; i < 9; ++i)
            px.push_back(Bgra(uint32_t(3 * i + 3), uint32_t(3 * i + 2), uint32_t(3 * i + 1), 0));
        cases.push_back({"interlaced RGB", s, false, px});
    }
    for (const Case& c : cases) {
        auto bytes = MakePng(c.shape);
        Loaded r = LoadPng(bytes);
        // Fatal on failure, because the checks below dereference r.bg.
        ASSERT_EQ(r.hr, QLIB_S_OK) << c.what;
        EXPECT_EQ(r.bg->HasAlpha(), c.alpha) << c.what;
        EXPECT_EQ(PixelsOf(r.bg.Get()), c.pixels) << c.what;
        // The loader skips the descriptive chunks: with them the picture is the same.
        PngShape described = c.shape;
        described.descriptive = true;
        Loaded same = LoadPng(MakePng(described));
        ASSERT_EQ(same.hr, QLIB_S_OK) << c.what << " with descriptive chunks";
        EXPECT_EQ(same.bg->HasAlpha(), c.alpha) << c.what << " with descriptive chunks";
        EXPECT_EQ(PixelsOf(same.bg.Get()), c.pixels) << c.what << " with descriptive chunks";
        BgLoadInfo info;
        auto s = StreamOf(bytes);
        ASSERT_EQ(MakeRef<QLibPNGLoader>()->GetInfo(s.Get(), &info), QLIB_S_OK) << c.what;
        EXPECT_EQ(info.width, int32_t(c.shape.width));
        // GetInfo is held to the colour type alone. For the two tRNS cases it must report no
        // alpha, although the loaded picture has it.
        EXPECT_EQ(info.hasAlpha, (c.shape.colourType & PNG_COLOR_MASK_ALPHA) != 0) << c.what;
        EXPECT_EQ(s->Tell(), 0u);
    }
}

// The loader does not clear a new picture, whose memory may be what a dropped picture of
// its size left: every pixel still comes from the file, in every colour type that gets a
// filler byte or its alpha from the loader's transforms and in every pass of an
// interlaced file.
TEST(PngLoader, EveryPixelComesFromTheFileInMemoryADroppedPictureLeft) {
    constexpr uint32_t w = 200, h = 180;  // 144,000 bytes of pixels: mapped, not from the heap
    struct Case {
        const char* what;
        int colourType;
        bool interlace;
    } cases[] = {{"RGB", PNG_COLOR_TYPE_RGB, false},
                 {"interlaced RGB", PNG_COLOR_TYPE_RGB, true},
                 {"interlaced RGBA", PNG_COLOR_TYPE_RGB_ALPHA, true},
                 {"grey", PNG_COLOR_TYPE_GRAY, false},
                 {"interlaced grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, true}};
    for (const Case& c : cases) {
        PngShape s;
        s.width = w;
        s.height = h;
        s.colourType = c.colourType;
        s.interlace = c.interlace;
        const bool colour = (c.colourType & PNG_COLOR_MASK_COLOR) != 0;
        const bool alpha = (c.colourType & PNG_COLOR_MASK_ALPHA) != 0;
        std::vector<uint32_t> expected;
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<uint8_t> row;
            for (uint32_t x = 0; x < w; ++x) {
                // The casts wrap modulo 256: at x = 199, y = 179 blue is 378 - 256 = 122.
                const uint8_t r = uint8_t(x), g = uint8_t(y), b = uint8_t(x + y), a = uint8_t(x * y + 1);
                if (colour) {
                    row.insert(row.end(), {r, g, b});
                } else {
                    row.push_back(r);
                }
                if (alpha) row.push_back(a);
                // Without alpha the top byte must be 0, so a filler byte left unwritten would show
                // up as 0xAB from the dropped picture.
                expected.push_back(colour ? Bgra(b, g, r, alpha ? a : 0) : Bgra(r, r, r, alpha ? a : 0));
            }
            s.rows.push_back(row);
        }
        // Encoded before the picture below is dropped, so that this work cannot take the memory it
        // frees.
        const std::vector<uint8_t> file = MakePng(s);
        const uint32_t* dropped = nullptr;
        {
            ref_ptr<IQBg> before = MakeRef<QLibBg>();
            ASSERT_EQ(before->Create(int32_t(w), int32_t(h), true, false), QLIB_S_OK);
            before->Fill(0xABABABAB, nullptr);
            // Kept for comparing addresses only; the picture goes away at the closing brace, so
            // this must not be dereferenced afterwards.
            dropped = before->GetPixels();
        }
        Loaded r = LoadPng(file);
        ASSERT_EQ(r.hr, QLIB_S_OK) << c.what;
        // Confirms the premise of the test: in fresh memory, a pixel the loader missed would not
        // show the old fill.
        EXPECT_EQ(r.bg->GetPixels(), dropped) << c.what << ": not decoded into the dropped picture's memory";
        EXPECT_EQ(PixelsOf(r.bg.Get()), expected) << c.what;
    }
}

TEST(PngLoader, AlphaOption) {
    PngShape rgba;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.width = rgba.height = 1;
    rgba.rows = {{1, 2, 3, 77}};
    // Disabling alpha changes only what HasAlpha reports; the file's alpha byte, 77, stays in the
    // pixel.
    Loaded off = LoadPng(MakePng(rgba), "<png alpha=disable>");
    ASSERT_EQ(off.hr, QLIB_S_OK);
    EXPECT_FALSE(off.bg->HasAlpha());
    EXPECT_EQ(At(off.bg.Get(), 0, 0), Bgra(3, 2, 1, 77));

    PngShape rgb;
    rgb.width = rgb.height = 1;
    rgb.rows = {{1, 2, 3}};
    // Enabling alpha on an RGB file sets the flag but leaves the filler at 0, so the pixel does
    // not become opaque.
    Loaded on = LoadPng(MakePng(rgb), "<png alpha=enable>");
    ASSERT_EQ(on.hr, QLIB_S_OK);
    EXPECT_TRUE(on.bg->HasAlpha());
    EXPECT_EQ(At(on.bg.Get(), 0, 0), Bgra(3, 2, 1, 0));

    // The value is matched by case: "Enable" has no effect, and the RGB picture stays without
    // alpha.
    Loaded other = LoadPng(MakePng(rgb), "<png alpha=Enable>");
    EXPECT_FALSE(other.bg->HasAlpha());
}

TEST(PngLoader, TinfChunksAfterTheImageOnly) {
    PngShape s;
    s.width = s.height = 1;
    s.rows = {{1, 2, 3}};
    // Builds a payload of name, zero byte, data. The first zero ends the name, so the data may
    // contain zeros of its own.
    auto chunk = [](const std::string& name, const std::string& data) {
        std::vector<uint8_t> v(name.begin(), name.end());
        v.push_back(0);
        v.insert(v.end(), data.begin(), data.end());
        return v;
    };
    s.chunksBefore = {{"tinf", chunk("early", "x")}};
    // Of these four only "a" and "b" become attachments. The second has no zero byte to end a name
    // and the third is of another type; both are passed over without failing the load.
    s.chunksAfter = {{"tinf", chunk("a", "")},
                     {"tinf", std::vector<uint8_t>{'n', 'o', 'n', 'u', 'l'}},
                     {"abCd", {1, 2, 3}},
                     {"tinf", chunk("b", std::string("1\0"
                                                     "2",
                                                     3))}};
    Loaded r = LoadPng(MakePng(s));
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(AttachmentCount(r.bg.Get()), 2);
    // An attachment with empty data still exists, unlike "early" below, which is reported as
    // missing.
    EXPECT_EQ(Attachment(r.bg.Get(), "a"), "");
    // The literal is split so that the 2 is not read as part of the octal escape, and the length 3
    // is given because the data contains a zero.
    EXPECT_EQ(Attachment(r.bg.Get(), "b"), std::string("1\0"
                                                       "2",
                                                       3));
    EXPECT_EQ(Attachment(r.bg.Get(), "early"), "<missing>");
}

TEST(PngLoader, DamagedFilesFail) {
    PngShape s;
    s.width = 8;
    s.height = 8;
    s.rows.assign(8, std::vector<uint8_t>(24, 0x5A));
    const auto good = MakePng(s);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    // The 20 bytes are the 12 of IEND, the 4 of the IDAT checksum and the last 4 of the compressed
    // data.
    cases.push_back({"cut in IDAT", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size()) - 20)});
    // 33 bytes are the 8 of the signature plus a whole IHDR chunk of 4 + 4 + 13 + 4.
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 33)});
    auto badCrc = good;
    badCrc[29] ^= 0xFF;  // IHDR CRC
    cases.push_back({"IHDR CRC", badCrc});
    auto zeroWidth = good;
    // Width is the big-endian number at offsets 16 to 19, height the one at 20 to 23. The checksum
    // is then repaired, so the refusal has to come from the zero itself.
    std::memset(&zeroWidth[16], 0, 4);
    FixIhdrCrc(zeroWidth);
    cases.push_back({"zero width", zeroWidth});
    auto garbage = good;
    // Starts at 33 + 8 = 41, past the IDAT length and type, and stops before the 12-byte IEND, so
    // the chunk layout stays intact.
    for (size_t i = 41; i < garbage.size() - 12; ++i) garbage[i] ^= 0x37;  // IDAT data
    cases.push_back({"IDAT garbage", garbage});
    auto huge = good;
    huge[16] = 0x00;
    huge[17] = 0x01;  // width 65536 + 8
    FixIhdrCrc(huge);
    cases.push_back({"too wide", huge});
    {
        // A header that claims 16000 x 16000 in a file of a few hundred bytes.
        auto claim = good;
        claim[16] = 0;
        claim[17] = 0;
        // 0x3E80 is 16000. At 4 bytes a pixel such a picture would take 1,024,000,000 bytes.
        claim[18] = 0x3E;
        claim[19] = 0x80;
        claim[20] = 0;
        claim[21] = 0;
        claim[22] = 0x3E;
        claim[23] = 0x80;
        FixIhdrCrc(claim);
        cases.push_back({"far more pixels than the data can hold", claim});
    }
    for (const auto& c : cases) {
        Loaded r = LoadPng(c.second);
        EXPECT_EQ(r.hr, QLIB_E_FAIL) << c.first;
        EXPECT_FALSE(r.bg) << c.first;
    }
    // One byte short of the 8-byte PNG signature.
    auto s2 = StreamOf(std::vector<uint8_t>(good.begin(), good.begin() + 7));
    EXPECT_EQ(MakeRef<QLibPNGLoader>()->CanLoad(s2.Get()), QLIB_E_FAIL);
    auto s3 = StreamOf(std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(MakeRef<QLibPNGLoader>()->CanLoad(s3.Get()), QLIB_E_FAIL);
    EXPECT_EQ(s3->Tell(), 0u);
    auto s4 = StreamOf(good, 0);
    EXPECT_EQ(MakeRef<QLibPNGLoader>()->CanLoad(s4.Get()), QLIB_S_OK);
    EXPECT_EQ(s4->Tell(), 0u);
}

TEST(PngSaver, RoundTripWithAttachments) {
    for (bool alpha : {false, true}) {
        ref_ptr<IQBg> bg = Pattern(13, 7, alpha, 4);
        // Gives the chunk length checked below: 4 for the name, 1 for the zero byte and 120 of
        // data make 125. The empty "a" makes 1 + 1 = 2.
        std::string info(120, 'i');
        bg->SetAttachment("info", BufferOf(info).Get());
        bg->SetAttachment("a", BufferOf("").Get());
        auto s = MakeRef<QLibMemStream>();
        ASSERT_EQ(MakeRef<QLibPNGSaver>()->Save(s.Get(), bg.Get(), "anything"), QLIB_S_OK);
        auto bytes = BytesOf(s.Get());
        // Walk the chunks: IHDR ... IDAT ... tinf(125) tinf(2) IEND.
        std::vector<std::pair<std::string, uint32_t>> chunks;
        // Starts after the signature. A chunk takes 12 bytes besides its data: length, type and
        // checksum at 4 each.
        for (size_t at = 8; at + 12 <= bytes.size();) {
            const uint32_t len = uint32_t(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
            chunks.push_back({std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8), len});
            at += 12 + len;
        }
        // Keeps the index size() - 4 used below in range.
        ASSERT_GE(chunks.size(), 5u);
        EXPECT_EQ(chunks[0].first, "IHDR");
        // The ninth data byte of IHDR, after width, height and depth, at offset 25: 6 is RGBA and
        // 2 is RGB.
        EXPECT_EQ(bytes[8 + 8 + 9], alpha ? 6 : 2);  // colour type
        // Counted from the end, because the number of IDAT chunks before this one is not fixed.
        EXPECT_EQ(chunks[chunks.size() - 4].first, "IDAT");
        EXPECT_EQ(chunks[chunks.size() - 3], std::make_pair(std::string("tinf"), 2u));  // "a" sorts first
        EXPECT_EQ(chunks[chunks.size() - 2], std::make_pair(std::string("tinf"), 125u));
        EXPECT_EQ(chunks.back().first, "IEND");

        Loaded r = LoadPng(bytes);
        ASSERT_EQ(r.hr, QLIB_S_OK);
        EXPECT_EQ(r.bg->HasAlpha(), alpha);
        EXPECT_EQ(PixelsOf(r.bg.Get()), PixelsOf(bg.Get()));
        EXPECT_EQ(Attachment(r.bg.Get(), "info"), info);
        EXPECT_EQ(Attachment(r.bg.Get(), "a"), "");
    }
}

TEST(PngSaver, ShortWritesAndEmptyPicturesFail) {
    ref_ptr<IQBg> bg = Pattern(16, 16, true, 8);
    auto full = MakeRef<QLibMemStream>();
    ASSERT_EQ(MakeRef<QLibPNGSaver>()->Save(full.Get(), bg.Get(), nullptr), QLIB_S_OK);
    // The last limit is one byte less than the complete file, so even losing the final byte must
    // make Save fail.
    for (uint32_t limit : {0u, 8u, 100u, full->GetSize() - 1}) {
        auto s = MakeRef<LimitedStream>(limit);
        EXPECT_EQ(MakeRef<QLibPNGSaver>()->Save(s.Get(), bg.Get(), nullptr), QLIB_E_FAIL) << limit;
    }
    // Create is never called on this picture, so it has no pixels to save.
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(MakeRef<QLibPNGSaver>()->Save(s.Get(), empty.Get(), nullptr), QLIB_E_FAIL);
}

// PNG files that Debian packages install (icons, documentation); skipped when none.
TEST(PngLoader, ReadsInstalledFiles) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // The last root contains the other three, so when fewer than five files turn up a path can be
    // listed twice.
    for (const char* root : {"/usr/share/icons", "/usr/share/doc", "/usr/share/pixmaps", "/usr/share"}) {
        std::filesystem::recursive_directory_iterator it(
            root, std::filesystem::directory_options::skip_permission_denied, ec),
            end;
        // Errors go to ec and are not thrown: a missing root sets it and skips the loop, and the
        // next iterator's constructor resets it.
        for (; !ec && it != end && found.size() < 5; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".png" && it->file_size(ec) < 2000000) {
                const std::string name = it->path().string();
                bool ascii = true;
                // The cast matters where char is signed: bytes from 0x80 up would be negative
                // there and pass as ASCII.
                for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
                if (ascii) found.push_back(it->path());
            }
        if (found.size() >= 5) break;
    }
    if (found.empty()) GTEST_SKIP() << "no PNG files installed";
    for (const auto& path : found) {
        auto file = MakeRef<QLibFileStream>(path.string().c_str(), "rb");
        ASSERT_TRUE(file->IsOpen()) << path;
        auto loader = MakeRef<QLibPNGLoader>();
        EXPECT_EQ(loader->CanLoad(file.Get()), QLIB_S_OK) << path;
        // CanLoad, Load and GetInfo use the same stream in turn with no seek between them here, so
        // each must leave it usable for the next.
        Loaded r = Load(loader.Get(), file.Get());
        EXPECT_EQ(r.hr, QLIB_S_OK) << path;
        BgLoadInfo info;
        ASSERT_EQ(loader->GetInfo(file.Get(), &info), QLIB_S_OK);
        // A failed load is recorded above without ending the test, so the picture may be null here
        // and the remaining files are still tried.
        if (r.bg) {
            EXPECT_EQ(r.bg->GetSizePtr()->cx, info.width) << path;
            EXPECT_EQ(r.bg->GetSizePtr()->cy, info.height) << path;
        }
    }
}

}  // namespace
