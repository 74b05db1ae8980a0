/*
 * Shows that a saved JGX file is an ordinary JPEG preview that carries the whole PGX stream, cut
 * up, in its APP3 (0xE3) segments. The first tests give hand-made segment lists to JPEGStream,
 * which must present the payloads of one marker as a single stream, also when the data is damaged
 * or the source runs dry. The later tests save pictures and read the same bytes back as a plain
 * JPEG, through the JPEG loader and through the JGX loader, or take the segments apart to check
 * their sizes and the preview's quality.
 */
#include <gtest/gtest.h>

#include "image/jgx_loader.h"
#include "image/jgx_saver.h"
#include "image/jgx_stream.h"
#include "image/jpeg_loader.h"
#include "image/pgx.h"
#include "jpeg_test_util.h"
#include "picture_file_test_util.h"

using namespace pftest;

namespace {

// SOI, then segments given as (marker, payload), then SOS and a little scan data.
std::vector<uint8_t> Markers(const std::vector<std::pair<int, std::vector<uint8_t>>>& segs) {
    std::vector<uint8_t> f = {0xFF, 0xD8};
    for (const auto& s : segs) {
        f.push_back(0xFF);
        f.push_back(uint8_t(s.first));
        // The length field is big-endian and counts its own two bytes, so a 10-byte payload is
        // stored with length 00 0C.
        const size_t len = s.second.size() + 2;
        f.push_back(uint8_t(len >> 8));
        f.push_back(uint8_t(len));
        f.insert(f.end(), s.second.begin(), s.second.end());
    }
    // The scan data holds two bare 0xE3 bytes; a walk that took them for a marker would find more
    // APP3 data than was put in.
    f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x02, 0xE3, 0xE3, 0xFF, 0xD9});
    return f;
}

// The values wrap at 256. Neighbouring payloads are given ranges that continue each other, so a
// lost byte or a wrong order shows up in one comparison.
std::vector<uint8_t> Seq(uint8_t from, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(from + i);
    return v;
}

TEST(JpegStream, JoinsThePayloadsOfOneMarker) {
    auto file = Markers({{0xE3, Seq(0, 10)}, {0xE0, Seq(100, 7)}, {0xE3, Seq(10, 20)}});
    // The JPEG starts at offset 4 of the source, so segment positions must be counted from where
    // the source stood and not from 0.
    file.insert(file.begin(), 4, 0xEE);
    auto src = StreamOf(file, 4);
    auto js = MakeRef<JPEGStream>(src.Get(), uint16_t(0xE3));
    EXPECT_EQ(src->Tell(), 4u);
    EXPECT_EQ(js->GetSize(), 30u);
    // From 5, a read of 15 takes the last 5 bytes of the first payload and the first 10 of the
    // second, stepping over the 0xE0 segment between them.
    js->Seek(5);
    std::vector<uint8_t> buf(15);
    EXPECT_EQ(js->Read(buf.data(), 15), 15u);
    EXPECT_EQ(buf, Seq(5, 15));
    // Reading has to move the source, so its position must be put back. The JPEGStream keeps a
    // position of its own, now 5 + 15 = 20, which leaves 10 of the 30 bytes for the next read.
    EXPECT_EQ(src->Tell(), 4u);
    EXPECT_EQ(js->Tell(), 20u);
    EXPECT_EQ(js->Read(buf.data(), 15), 10u);
    EXPECT_EQ(js->Read(buf.data(), 15), 0u);
    EXPECT_EQ(js->Seek(100), 30u);
    EXPECT_EQ(js->Write(buf.data(), 3), 0u);
    EXPECT_EQ(src->Tell(), 4u);
}

TEST(JpegStream, StopsAtDamage) {
    // A length below 2 ends the walk: the APP3 after it is not seen.
    auto bad = Markers({{0xE3, Seq(0, 4)}});
    const std::vector<uint8_t> tail(bad.begin() + 2 + 8, bad.end());
    // Keeps SOI (2 bytes) and the first segment (marker 2, length 2, payload 4). The APP1 added
    // next claims length 1, less than the length field itself takes.
    bad.resize(2 + 8);
    bad.insert(bad.end(), {0xFF, 0xE1, 0x00, 0x01});
    auto more = Markers({{0xE3, Seq(50, 4)}});
    bad.insert(bad.end(), more.begin() + 2, more.end());
    auto s1 = StreamOf(bad);
    EXPECT_EQ(MakeRef<JPEGStream>(s1.Get(), uint16_t(0xE3))->GetSize(), 4u);

    // A segment that runs past the end of the data is not taken.
    auto cut = Markers({{0xE3, Seq(0, 4)}, {0xE3, Seq(0, 40)}});
    // The second segment needs 4 + 40 bytes but only 20 are left, so the size stays at the 4 bytes
    // of the first payload.
    cut.resize(2 + 8 + 20);
    auto s2 = StreamOf(cut);
    EXPECT_EQ(MakeRef<JPEGStream>(s2.Get(), uint16_t(0xE3))->GetSize(), 4u);

    // Not a JPEG: no segments, nothing to read.
    auto s3 = StreamOf(Seq(0, 40));
    auto js = MakeRef<JPEGStream>(s3.Get(), uint16_t(0xE3));
    uint8_t b[4];
    EXPECT_EQ(js->Read(b, 4), 0u);
    EXPECT_EQ(MakeRef<JPEGStream>()->Read(b, 4), 0u);
}

// A source that delivers only the first limit bytes of its content.
class TruncatedReads : public QLibMemStream {
public:
    explicit TruncatedReads(uint32_t limit) : m_limit(limit) {}
    // Set once the JPEGStream has listed its segments, so that the limit hits the payload reads
    // and not that walk.
    bool armed = false;
    uint32_t Read(void* b, uint32_t n) override {
        const uint32_t pos = Tell();
        if (!armed) return QLibMemStream::Read(b, n);
        // This must come before the subtraction below: m_limit - pos is unsigned and would wrap
        // for a position past the limit.
        if (pos >= m_limit) return 0;
        return QLibMemStream::Read(b, std::min(n, m_limit - pos));
    }

private:
    uint32_t m_limit;
};

TEST(JpegStream, ShortSourceReadStopsTheRead) {
    const auto file = Markers({{0xE3, Seq(0, 10)}, {0xE3, Seq(10, 10)}});
    auto src = MakeRef<TruncatedReads>(uint32_t(2 + 4 + 5));  // the first payload delivers 5 bytes
    src->Write(file.data(), uint32_t(file.size()));
    src->Seek(0);
    auto js = MakeRef<JPEGStream>(src.Get(), uint16_t(0xE3));
    ASSERT_EQ(js->GetSize(), 20u);
    src->armed = true;
    std::vector<uint8_t> buf(20, 0xAA);
    // The first payload starts at offset 6 and the source ends at 11. Read returns the 5 bytes it
    // got, not the 20 asked for or the 20 that GetSize promises.
    EXPECT_EQ(js->Read(buf.data(), 20), 5u);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5), Seq(0, 5));
}

std::vector<uint8_t> SaveJgx(IQBg* bg, const char* options = nullptr) {
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(MakeRef<QLibJGXSaver>()->Save(s.Get(), bg, options), 1);
    return BytesOf(s.Get());
}

TEST(Jgx, RoundTripThroughTheJpegReader) {
    // Odd sides show the rounding of the preview: 101 x 51 halves to 50 x 25.
    ref_ptr<IQBg> bg = Pattern(101, 51, true, 11);
    bg->SetAttachment("k", BufferOf("value").Get());
    bg->SetAttachment("z", BufferOf(std::string(300, 'q')).Get());
    const auto file = SaveJgx(bg.Get());

    int w = 0, h = 0;
    EXPECT_FALSE(jpegtest::Decode(file, &w, &h).empty());  // any JPEG decoder shows the preview
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 25);

    auto s = StreamOf(file);
    auto loader = MakeRef<QLibJPEGLoader>();
    EXPECT_EQ(loader->CanLoad(s.Get()), QLIB_S_OK);
    // The JPEG loader finds the embedded PGX stream by itself and returns the full picture with
    // its alpha and attachments, not the preview.
    Loaded r = Load(loader.Get(), s.Get());
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(s->Tell(), 0u);
    EXPECT_TRUE(r.bg->HasAlpha());
    EXPECT_EQ(PixelsOf(r.bg.Get()), PixelsOf(bg.Get()));
    EXPECT_EQ(Attachment(r.bg.Get(), "k"), "value");
    EXPECT_EQ(Attachment(r.bg.Get(), "z"), std::string(300, 'q'));

    BgLoadInfo info;
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), QLIB_S_OK);  // the JPEG frame: the preview
    EXPECT_EQ(info.width, 50);
    auto jgx = MakeRef<QLibJGXLoader>();
    ASSERT_EQ(jgx->GetInfo(s.Get(), &info), QLIB_S_OK);
    EXPECT_EQ(info.width, 101);
    EXPECT_EQ(info.height, 51);
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(s->Tell(), 0u);

    loader->SetOptions("<jgx force=jpeg>");
    Loaded preview = Load(loader.Get(), s.Get());
    ASSERT_EQ(preview.hr, QLIB_S_OK);
    EXPECT_EQ(preview.bg->GetSizePtr()->cx, 50);
    EXPECT_FALSE(preview.bg->HasAlpha());
}

TEST(Jgx, PgxIsCutIntoSegmentsOf65533Bytes) {
    // Tune an attachment so that the PGX stream is exactly 65533 and then 65534 bytes.
    ref_ptr<IQBg> bg = Pattern(8, 8, false, 2);
    // Returns the PGX size of bg with an attachment of m bytes. bg keeps that attachment, so the
    // SaveJgx that follows in the loop embeds a stream of exactly this size.
    auto pgxSize = [&](size_t m) {
        bg->SetAttachment("x", BufferOf(std::string(m, 'm')).Get());
        auto s = MakeRef<QLibMemStream>();
        EXPECT_EQ(MakeRef<QLibPGXSaver>()->Save(s.Get(), bg.Get(), nullptr), 1);
        return size_t(s->GetSize());
    };
    const size_t base = pgxSize(0);
    for (size_t target : {size_t(65533), size_t(65534), size_t(3 * 65533 + 7)}) {
        ASSERT_EQ(pgxSize(target - base), target);
        const auto segs = jpegtest::Segments(SaveJgx(bg.Get()));
        std::vector<size_t> app3;
        for (const auto& s : segs)
            if (s.marker == 0xE3) app3.push_back(s.payload.size());
        // A segment's length is at most 65535 and includes its own 2 bytes, which leaves 65533. So
        // 65533 bytes make one segment, 65534 make one full segment and one of 1 byte, and an
        // exact multiple gets no empty segment at the end.
        std::vector<size_t> want(target / 65533, 65533);
        if (target % 65533) want.push_back(target % 65533);
        EXPECT_EQ(app3, want) << target;
    }
}

TEST(Jgx, OnePixelPicturesGetAOnePixelPreview) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}}) {
        ref_ptr<IQBg> bg = Pattern(w, h, true, 5);
        const auto file = SaveJgx(bg.Get());
        int pw = 0, ph = 0;
        jpegtest::Decode(file, &pw, &ph);
        // Halving 1 gives 0, which is raised to 1: a 1 x 9 picture gets a 1 x 4 preview.
        EXPECT_EQ(pw, std::max(1, w / 2));
        EXPECT_EQ(ph, std::max(1, h / 2));
        auto s = StreamOf(file);
        Loaded r = Load(MakeRef<QLibJPEGLoader>().Get(), s.Get());
        ASSERT_EQ(r.hr, QLIB_S_OK);
        EXPECT_EQ(PixelsOf(r.bg.Get()), PixelsOf(bg.Get()));
    }
}

TEST(Jgx, Quality) {
    ref_ptr<IQBg> bg = Pattern(32, 32, false, 5);
    // The preview's quality: 30 by default, "jgx quality", and "jpeg quality" wins.
    auto lumaQ0 = [&](const char* options) {
        const auto segs = jpegtest::Segments(SaveJgx(bg.Get(), options));
        for (const auto& s : segs)
            if (s.marker == 0xDB) return int(s.payload[1]);  // first value of table 0 (8-bit)
        return -1;
    };
    // The table depends on the quality and not on the pixels, so a small flat picture encoded by
    // libjpeg gives the value to expect.
    auto refQ0 = [](int q) {
        std::vector<uint8_t> px(16 * 16 * 3, 100);
        const auto segs = jpegtest::Segments(jpegtest::Encode(px, 16, 16, 3, q, true, JDCT_FLOAT));
        for (const auto& s : segs)
            if (s.marker == 0xDB) return int(s.payload[1]);
        return -1;
    };
    EXPECT_EQ(lumaQ0("<other>"), refQ0(30));
    EXPECT_EQ(lumaQ0("<jgx quality=75>"), refQ0(75));
    // A jgx element without a quality does not fall back to 30: it gives the table of quality 1.
    EXPECT_EQ(lumaQ0("<jgx>"), refQ0(1));
    EXPECT_EQ(lumaQ0("<jgx quality=75><jpeg quality=20>"), refQ0(20));
    // Null options mean 90, while an empty string below is a failure that writes nothing.
    EXPECT_EQ(lumaQ0(nullptr), refQ0(90));
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(MakeRef<QLibJGXSaver>()->Save(s.Get(), bg.Get(), ""), QLIB_E_FAIL);
    EXPECT_EQ(s->GetSize(), 0u);
}

}  // namespace
