// The image manager: loads by name through an archive with the fallback chain of
// extensions, the shared picture cache, stream loads and the error messages.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg_loader.h"
#include "image/bg_mng.h"
#include "image/image_factories.h"
#include "image/jpeg_loader.h"
#include "image/jpeg_saver.h"
#include "image/png_loader.h"
#include "image/png_saver.h"
#include "image_test_util.h"
#include "platform/message_box.h"
#include "storage/archive_creator.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

using namespace imagetest;

namespace {

using qlibtest::TempFolder;

// A picture of w x h whose pixel (x, y) is (x * 40, y * 40, seed), opaque.
ref_ptr<IQBg> Picture(int32_t w, int32_t h, uint32_t seed) {
    ref_ptr<IQBg> bg = NewBg(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Px(bg.Get(), x, y) = Pixel(uint32_t(x * 40), uint32_t(y * 40), seed, 0);
    return bg;
}

std::vector<uint8_t> Encode(IQBgSaver* saver, IQBg* bg) {
    auto s = MakeRef<QLibMemStream>();
    EXPECT_GE(saver->Save(s.Get(), bg, nullptr), 0);
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    s->Read(v.data(), uint32_t(v.size()));
    return v;
}

// A 24-bit BMP of w x h, bottom row first, every pixel the given B, G, R.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<uint8_t> f(54 + stride * uint32_t(h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    f[26] = 1;
    f[28] = 24;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f[54 + stride * uint32_t(y) + uint32_t(x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return f;
}

// The file with its declared size changed to w x h and as many bytes after its image
// as a whole file of that size could take at the least: a PNG's IHDR (its checksum
// kept right) and a skipped chunk before IEND, a JPEG's frame header and bytes after
// its end.
std::vector<uint8_t> Declaring(std::vector<uint8_t> f, uint32_t w, uint32_t h) {
    auto putBe = [](std::vector<uint8_t>& v, size_t at, uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * (bytes - 1 - i)));
    };
    const size_t padding = size_t(w) * h * 4 / 512 + (64u << 10);
    if (f.size() > 33 && f[1] == 'P') {
        putBe(f, 16, w, 4);
        putBe(f, 20, h, 4);
        putBe(f, 29, uint32_t(crc32(0, &f[12], 17)), 4);
        std::vector<uint8_t> chunk(12 + padding, 'p');
        putBe(chunk, 0, uint32_t(padding), 4);
        std::memcpy(&chunk[4], "tEXt", 4);
        putBe(chunk, 8 + padding, uint32_t(crc32(0, &chunk[4], uInt(4 + padding))), 4);
        f.insert(f.end() - 12, chunk.begin(), chunk.end());
        return f;
    }
    for (size_t i = 2; i + 9 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xC0) {
            putBe(f, i + 5, h, 2);
            putBe(f, i + 7, w, 2);
            break;
        }
    f.resize(f.size() + padding, 0);
    return f;
}

class BgMngTest : public ::testing::Test {
protected:
    static int Register() {
        RegisterCDBFactoryRows();
        RegisterArchiveFactoryRows();
        QLibAddImageFactoryRows();
        QLibAddPictureFileFactoryRows();
        QLibAddImageMngFactoryRows();
        return 0;
    }

    void SetUp() override {
        ASSERT_FALSE(m_dir.Root().empty());
        m_png = Encode(MakeRef<QLibPNGSaver>().Get(), Picture(4, 3, 1).Get());
        m_pgx = Encode(MakeRef<QLibPNGSaver>().Get(), Picture(2, 2, 2).Get());
        m_jpg = Encode(MakeRef<QLibJPEGSaver>().Get(), Picture(8, 8, 3).Get());
        const std::vector<uint8_t> bmp = Bmp(3, 2, 10, 20, 30);
        const std::vector<uint8_t> bad(64, 0x5A);
        const std::vector<uint8_t> hugePng = Declaring(m_png, 16384, 16384);
        const std::vector<uint8_t> hugeJpg = Declaring(m_jpg, 16384, 8192);
        struct Entry {
            const char* name;
            const std::vector<uint8_t>* bytes;
        } entries[] = {
            {"bg/a.png", &m_png},  {"bg/b.png.pgx", &m_pgx},  {"bg/c.pgx", &m_pgx},      {"bg/d.jpg", &m_jpg},
            {"bg/e.bmp", &bmp},    {"bg/bad.png", &bad},      {"bg/bad.bmp", &bad},      {"bg/x.gif", &m_png},
            {"bg/Up.PNG", &m_png}, {"bg/huge.png", &hugePng}, {"bg/huge.jpg", &hugeJpg},
        };
        m_archive = m_dir.Root() + "/data.qac";
        ref_ptr<QLibFileStream> out = MakeRef<QLibFileStream>();
        ASSERT_TRUE(out->Open(m_archive.c_str(), "wb"));
        ref_ptr<QLibArchiveCreator110> c = MakeRef<QLibArchiveCreator110>();
        ASSERT_EQ(c->Begin(out.Get(), nullptr, 0), 0);
        for (const Entry& e : entries)
            ASSERT_EQ(c->AddMemory(e.name, e.bytes->data(), uint32_t(e.bytes->size()), 0), 0) << e.name;
        ASSERT_EQ(c->Finish(nullptr), 0);
        out->Close();

        ASSERT_EQ(CreateObject(QLibBgMng::CLSID, m_bgMng), QLIB_S_OK);
        ASSERT_TRUE(m_bgMng);
        m_bgMng->SetBasePath((m_archive + "/").c_str());
    }

    // Load through the manager into a held pointer.
    ref_ptr<IQBg> Load(const char* name, HRESULT expect = QLIB_S_OK) {
        IQBg* out = nullptr;
        EXPECT_EQ(m_bgMng->Load(name, &out, 0), expect) << name;
        ref_ptr<IQBg> r;
        if (out) {
            r.Reset(out);
            out->Release();
        }
        return r;
    }
    bool Cached(const std::string& key) {
        IQBg* out = nullptr;
        if (QLibFailed(m_bgMng->Lookup(key.c_str(), &out))) return false;
        out->Release();
        return true;
    }
    std::string Key(const char* name) const { return m_archive + "/" + name; }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
    TempFolder m_dir;
    std::string m_archive;
    std::vector<uint8_t> m_png, m_pgx, m_jpg;
    ref_ptr<IQBgMng> m_bgMng;
    platform::MessageBoxCapture m_boxes;
};

TEST_F(BgMngTest, LoadsThroughTheArchiveAndCaches) {
    ref_ptr<IQBg> a = Load("bg/a.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetSizePtr()->cx, 4);
    EXPECT_EQ(a->GetSizePtr()->cy, 3);
    EXPECT_EQ(Px(a.Get(), 2, 1) & 0xFFFFFF, Pixel(80, 40, 1, 0));
    // The second load returns the same object; keys carry the base path.
    ref_ptr<IQBg> again = Load("bg/a.png");
    EXPECT_EQ(again.Get(), a.Get());
    EXPECT_TRUE(Cached(Key("bg/a.png")));
    EXPECT_FALSE(Cached("bg/a.png"));
    // Extensions ignore case, keys do not.
    ref_ptr<IQBg> up = Load("bg/Up.PNG");
    ASSERT_TRUE(up);
    EXPECT_TRUE(Cached(Key("bg/Up.PNG")));
    EXPECT_FALSE(Cached(Key("bg/up.png")));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(BgMngTest, FallbackChain) {
    // a.png missing -> a.png.pgx, cached under the name opened.
    ref_ptr<IQBg> b = Load("bg/b.png");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSizePtr()->cx, 2);
    EXPECT_TRUE(Cached(Key("bg/b.png.pgx")));
    EXPECT_FALSE(Cached(Key("bg/b.png")));
    // .bmp missing -> .jpg.
    ref_ptr<IQBg> d = Load("bg/d.bmp");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetSizePtr()->cx, 8);
    EXPECT_TRUE(Cached(Key("bg/d.jpg")));
    // .pgx names are read by the PNG reader.
    ref_ptr<IQBg> c = Load("bg/c.pgx");
    ASSERT_TRUE(c);
    ref_ptr<IQBg> e = Load("bg/e.bmp");
    ASSERT_TRUE(e);
    EXPECT_EQ(Px(e.Get(), 0, 0) & 0xFFFFFF, Pixel(10, 20, 30, 0));
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Nothing anywhere: the whole chain, then one message naming the first name.
    EXPECT_FALSE(Load("bg/none.png", QLIB_E_FAIL));
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, "ファイルがオープンできません (bg/none.png)");
    m_boxes.Clear();
    EXPECT_FALSE(Load("bg/none.pgx", QLIB_E_FAIL));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "ファイルがオープンできません (bg/none)");
}

TEST_F(BgMngTest, FailuresAndMessages) {
    // No reader for the extension: failure without a message.
    EXPECT_FALSE(Load("bg/x.gif", QLIB_E_FAIL));
    EXPECT_FALSE(Load("bg/noext", QLIB_E_FAIL));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // A corrupt file: the reader's message, and its fallbacks are not tried.
    EXPECT_FALSE(Load("bg/bad.png", QLIB_E_FAIL));
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("ファイルが異常です CanLoad (8", 0), 0u) << boxes[0].text;
    // It names the archive and the entry, as the log names a damaged entry.
    const std::string where = "\nゲームデータ(" + m_archive + ")のbg/bad.png";
    EXPECT_EQ(boxes[0].text.size(), std::string("ファイルが異常です CanLoad (80004005)").size() + where.size());
    EXPECT_TRUE(boxes[0].text.ends_with(where)) << boxes[0].text;
    EXPECT_FALSE(Cached(Key("bg/bad.png")));
    // Loads without the cache.
    IQBg* out = nullptr;
    EXPECT_EQ(m_bgMng->LoadUncached("bg/missing.png", &out), QLIB_E_FAIL);
    ASSERT_EQ(m_bgMng->LoadUncached("bg/a.png", &out), QLIB_S_OK);
    ASSERT_NE(out, nullptr);
    out->Release();
    EXPECT_FALSE(Cached(Key("bg/a.png")));
    // A stream no reader takes: 0 and nothing loaded (uncached), failure (cached).
    const std::vector<uint8_t> junk(40, 0x11);
    auto js = MakeRef<QLibMemStream>(junk.data(), uint32_t(junk.size()));
    out = nullptr;
    EXPECT_EQ(m_bgMng->LoadUncachedStream(js.Get(), &out), QLIB_S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_bgMng->LoadFromStream(js.Get(), &out, "junk", 0), QLIB_E_FAIL);
    EXPECT_EQ(out, nullptr);
}

// A whole file of a picture whose decoded size passes the limit is refused from its
// header, before anything is allocated for it: the message says so with its size and
// names the archive and the entry.
TEST_F(BgMngTest, APictureLargerThanTheLimitIsRefusedByItsSize) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"bg/huge.png", "画像が大きすぎます (16384x16384、1024MB、上限128MB)"},
        {"bg/huge.jpg", "画像が大きすぎます (16384x8192、512MB、上限128MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        EXPECT_FALSE(Load(c.name, QLIB_E_FAIL));
        const auto boxes = m_boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, std::string(c.text) + "\nゲームデータ(" + m_archive + ")の" + c.name);
        EXPECT_FALSE(Cached(Key(c.name)));
    }
    // Through a stream, without a name.
    const std::vector<uint8_t> huge = Declaring(m_png, 16384, 16384);
    auto s = MakeRef<QLibMemStream>(huge.data(), uint32_t(huge.size()));
    IQBg* out = nullptr;
    m_boxes.Clear();
    EXPECT_EQ(m_bgMng->LoadUncachedStream(s.Get(), &out), QLIB_E_FAIL);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "画像が大きすぎます (16384x16384、1024MB、上限128MB)");
    // Each reader says so with its result, the stream where it was.
    const std::vector<uint8_t> jpeg = Declaring(m_jpg, 16384, 16384);
    const struct {
        const char* what;
        ref_ptr<IQBgLoader> reader;
        const std::vector<uint8_t>* file;
    } readers[] = {{"PNG", MakeRef<QLibPNGLoader>(), &huge}, {"JPEG", MakeRef<QLibJPEGLoader>(), &jpeg}};
    for (const auto& r : readers) {
        SCOPED_TRACE(r.what);
        auto in = MakeRef<QLibMemStream>(r.file->data(), uint32_t(r.file->size()));
        EXPECT_EQ(r.reader->Load(in.Get(), &out, false), QLIB_E_TOO_LARGE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(in->Tell(), 0u);
    }
}

TEST_F(BgMngTest, QuietLoadsFailWithoutAMessage) {
    // Missing along the whole chain, or corrupt: the same failure as Load, no message.
    for (const char* name : {"bg/none.png", "bg/none.pgx", "bg/bad.png"}) {
        IQBg* out = nullptr;
        EXPECT_EQ(m_bgMng->LoadQuietly(name, &out, 0), QLIB_E_FAIL) << name;
        EXPECT_EQ(out, nullptr) << name;
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // A picture that loads is loaded and cached as Load does, through the fallbacks too.
    IQBg* out = nullptr;
    ASSERT_EQ(m_bgMng->LoadQuietly("bg/d.bmp", &out, 0), QLIB_S_OK);
    ASSERT_NE(out, nullptr);
    ref_ptr<IQBg> quiet(out);
    out->Release();
    EXPECT_EQ(quiet->GetSizePtr()->cx, 8);
    EXPECT_TRUE(Cached(Key("bg/d.jpg")));
    EXPECT_EQ(Load("bg/d.bmp").Get(), quiet.Get());
    // The reports are the quiet load's alone: Load still reports.
    EXPECT_FALSE(Load("bg/none.png", QLIB_E_FAIL));
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(BgMngTest, StreamLoadsUseTheKeyAsGiven) {
    auto s = MakeRef<QLibMemStream>(m_png.data(), uint32_t(m_png.size()));
    IQBg* first = nullptr;
    ASSERT_EQ(m_bgMng->LoadFromStream(s.Get(), &first, "stand/one", 0), QLIB_S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Cached("stand/one"));
    IQBg* second = nullptr;
    ASSERT_EQ(m_bgMng->LoadFromStream(s.Get(), &second, "stand/one", 0), QLIB_S_OK);
    EXPECT_EQ(second, first);
    first->Release();
    second->Release();
    // Register and Lookup take keys unchanged.
    ref_ptr<IQBg> own = Picture(5, 5, 9);
    EXPECT_EQ(m_bgMng->Register("mine", own.Get(), 0), QLIB_S_OK);
    IQBg* found = nullptr;
    ASSERT_EQ(m_bgMng->Lookup("mine", &found), QLIB_S_OK);
    EXPECT_EQ(found, own.Get());
    found->Release();
}

TEST_F(BgMngTest, CacheLimitAndSharing) {
    {
        ref_ptr<IQBg> a = Load("bg/a.png");
        ASSERT_TRUE(a);
    }
    EXPECT_TRUE(Cached(Key("bg/a.png")));
    // Every manager shares the one cache registered under IQIfCash1.
    ref_ptr<IQBgMng> other;
    ASSERT_EQ(CreateObject(QLibBgMng::CLSID, other), QLIB_S_OK);
    IQBg* out = nullptr;
    ASSERT_EQ(other->Lookup(Key("bg/a.png").c_str(), &out), QLIB_S_OK);
    out->Release();
    ref_ptr<IQIfCash1> cache;
    ASSERT_EQ(QLibGetInterfaceMng()->GetInstance(IQIfCash1::IID, cache.OutPtr()), QLIB_S_OK);
    EXPECT_EQ(cache->GetLimit(), QLibBgMng::kCacheLimit);
    EXPECT_EQ(cache.Get(), static_cast<QLibBgMng*>(m_bgMng.Get())->GetCache());

    // Limit 0: what only the cache holds goes at the next load; held pictures stay.
    ref_ptr<IQBg> held = Load("bg/c.pgx");
    EXPECT_EQ(m_bgMng->SetCacheLimit(0), QLIB_S_OK);
    EXPECT_TRUE(Cached(Key("bg/a.png")));  // no trim yet
    ref_ptr<IQBg> e = Load("bg/e.bmp");
    EXPECT_FALSE(Cached(Key("bg/a.png")));
    EXPECT_TRUE(Cached(Key("bg/c.pgx")));
    // ClearCache drops everything and leaves the limit at 0.
    EXPECT_EQ(m_bgMng->ClearCache(), QLIB_S_OK);
    EXPECT_FALSE(Cached(Key("bg/c.pgx")));
    EXPECT_EQ(cache->GetLimit(), 0u);
}

TEST_F(BgMngTest, BasePath) {
    EXPECT_EQ(m_bgMng->SetBasePath(nullptr), QLIB_S_OK);
    EXPECT_FALSE(Load("bg/a.png", QLIB_E_FAIL));
    m_boxes.Clear();
    ref_ptr<IQBg> full = Load(Key("bg/a.png").c_str());
    EXPECT_TRUE(full);
    EXPECT_EQ(m_bgMng->SetBasePath(""), QLIB_S_OK);
    // Long names are handled whole (no fixed-size parts).
    std::string longName = "bg/" + std::string(600, 'n') + ".png";
    EXPECT_FALSE(Load(longName.c_str(), QLIB_E_FAIL));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_NE(m_boxes.Boxes()[0].text.find(std::string(600, 'n')), std::string::npos);
}

TEST(BgNameParts, Split) {
    struct Case {
        const char* name;
        const char *drive, *folder, *file, *ext;
    } cases[] = {
        {"a.png", "", "", "a", ".png"},
        {"bg/a.png.pgx", "", "bg/", "a.png", ".pgx"},
        {"C:\\x\\y.z\\file", "C:", "\\x\\y.z\\", "file", ""},
        {"dir.d/.hidden", "", "dir.d/", "", ".hidden"},
        // A double-byte character whose trail byte is '\' stays in the file name.
        {"bg/\x95\x5C.bmp", "", "bg/", "\x95\x5C", ".bmp"},
    };
    for (const Case& c : cases) {
        BgNameParts p = SplitBgName(c.name);
        EXPECT_EQ(p.drive, c.drive) << c.name;
        EXPECT_EQ(p.folder, c.folder) << c.name;
        EXPECT_EQ(p.file, c.file) << c.name;
        EXPECT_EQ(p.ext, c.ext) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(BgMngTest, StandFileLayersGoThroughTheRegisteredManager) {
    auto s = MakeRef<QLibMemStream>(m_png.data(), uint32_t(m_png.size()));
    IQBg* out = nullptr;
    // No registered manager yet: the direct reads, nothing cached.
    ASSERT_EQ(QLibBgMngStandPictureLoader(s.Get(), "[x.stx:face]", 5, &out), QLIB_S_OK);
    ASSERT_NE(out, nullptr);
    out->Release();
    EXPECT_FALSE(Cached("[x.stx:face]"));

    ASSERT_EQ(QLibGetInterfaceMng()->RegisterInstance(IQBgMng::IID, m_bgMng.Get()), QLIB_S_OK);
    s->Seek(0);
    out = nullptr;
    ASSERT_EQ(QLibBgMngStandPictureLoader(s.Get(), "[x.stx:face]", 5, &out), QLIB_S_OK);
    out->Release();
    EXPECT_TRUE(Cached("[x.stx:face]"));
    // Without a key: uncached; a stream no reader takes fails.
    s->Seek(0);
    out = nullptr;
    ASSERT_EQ(QLibBgMngStandPictureLoader(s.Get(), nullptr, 0, &out), QLIB_S_OK);
    out->Release();
    const std::vector<uint8_t> junk(40, 0x11);
    auto js = MakeRef<QLibMemStream>(junk.data(), uint32_t(junk.size()));
    out = nullptr;
    EXPECT_EQ(QLibBgMngStandPictureLoader(js.Get(), nullptr, 0, &out), QLIB_E_FAIL);
    EXPECT_EQ(out, nullptr);
    QLibGetInterfaceMng()->RegisterInstance(IQBgMng::IID, nullptr);
}

}  // namespace

namespace {

// The manager's cache against a cache that trims before every load, under random
// stream loads, holds, releases and limits: the same names stay cached after
// every step.
TEST_F(BgMngTest, LoadsEvictWhatATrimBeforeEveryLoadEvicts) {
    const std::vector<uint8_t> png = Encode(MakeRef<QLibPNGSaver>().Get(), Picture(4, 4, 1).Get());  // 64 bytes
    auto* mng = static_cast<QLibBgMng*>(m_bgMng.Get());
    ref_ptr<QLibIfCash> reference = MakeRef<QLibIfCash>();
    reference->SetLimit(mng->GetCache()->GetLimit());
    std::mt19937 rng(77);
    constexpr int kKeys = 12;
    std::vector<ref_ptr<IQBg>> heldByMng(kKeys), heldByRef(kKeys);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int k = int(rng() % kKeys);
        const std::string key = "k" + std::to_string(k);
        switch (rng() % 8) {
            case 0: {
                const uint32_t limits[] = {0, 64 * 3, 64 * 6, 64 * 9, 1u << 20};
                const uint32_t limit = limits[rng() % 5];
                mng->SetCacheLimit(limit);
                reference->SetLimit(limit);
                break;
            }
            case 1:
                heldByMng[size_t(k)].Reset();
                heldByRef[size_t(k)].Reset();
                break;
            default: {
                const bool hold = rng() % 3 == 0;
                auto stream = MakeRef<QLibMemStream>(png.data(), uint32_t(png.size()));
                IQBg* got = nullptr;
                ASSERT_EQ(mng->LoadFromStream(stream.Get(), &got, key.c_str(), 0), QLIB_S_OK);
                ref_ptr<IQBg> mine(got);
                got->Release();
                reference->Trim();
                IUnknown* found = nullptr;
                ref_ptr<IQBg> theirs;
                if (QLibSucceeded(reference->Lookup(key.c_str(), &found))) {
                    theirs.Reset(static_cast<IQBg*>(found));
                    found->Release();
                } else {
                    theirs = Picture(4, 4, 1);
                    reference->Register(key.c_str(), theirs.Get(), 64, 0);
                }
                if (hold) {
                    heldByMng[size_t(k)] = mine;
                    heldByRef[size_t(k)] = theirs;
                }
                break;
            }
        }
        for (int j = 0; j < kKeys; ++j) {
            const std::string name = "k" + std::to_string(j);
            ASSERT_EQ(mng->GetCache()->Contains(name.c_str()), reference->Contains(name.c_str())) << name;
        }
    }
}

}  // namespace
