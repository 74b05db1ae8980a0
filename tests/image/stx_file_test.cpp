/*
 * Opens small stand files and checks the pictures, rectangles, options and result codes that come
 * back, then checks BlendThroughMask on its own with hand-worked pixels. The reader tests build an
 * archive with BuildStx, open it from memory or from a temporary file, and ask GetData for a cloth
 * and a face. Opening by path needs the process-wide interface manager, which has to be created
 * first and released afterwards. The cache key test also replaces the reader's picture loader and
 * has to put the default back.
 */
#include "image/stx_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <filesystem>
#include <map>

#include "common/memory_growth.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "core/string_util.h"
#include "image/png_loader.h"
#include "image/png_saver.h"
#include "picture_file_test_util.h"
#include "platform/message_box.h"
#include "storage/archive_creator.h"
#include "storage/stream_mng.h"
#include "stx_fixture.h"

using namespace pftest;
using namespace stxtest;

namespace {

// Rows are the outer index, so y comes first. Nothing checks the range, and the coordinates are
// the picture's own, not the stand's.
uint32_t At(IQBg* bg, int x, int y) { return bg->GetRows()[y][x]; }

TEST(StxFile, OneLayerFaceIsDrawnOntoACopyOfTheBase) {
    auto stream = BuildStx();
    auto stx = MakeRef<QLibStxFile>();
    ASSERT_EQ(stx->Open(stream.Get()), QLIB_S_OK);
    EXPECT_EQ(stx->GetRect().right, 100);
    EXPECT_EQ(stx->GetRect().bottom, 200);
    StxStandData d;
    ASSERT_EQ(stx->GetData("casual", 0, &d, false), QLIB_S_OK);
    EXPECT_TRUE(d.layers.empty());
    EXPECT_EQ(d.option, "eye");
    EXPECT_EQ(d.baseRect.left, 10);
    // The body starts at (10, 20) and the smile covers (12, 22) to (14, 24), so in the base
    // picture the face fills (2, 2) to (4, 4) with the far edges excluded. That makes (3, 3) its
    // last pixel and (4, 4) plain body again.
    EXPECT_EQ(At(d.base.Get(), 0, 0), 0xFF404040u);
    EXPECT_EQ(At(d.base.Get(), 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(d.base.Get(), 3, 3), 0xFFFF0000u);
    EXPECT_EQ(At(d.base.Get(), 4, 4), 0xFF404040u);
}

TEST(StxFile, SeveralLayersBecomePatches) {
    auto stream = BuildStx();
    auto stx = MakeRef<QLibStxFile>();
    ASSERT_EQ(stx->Open(stream.Get()), QLIB_S_OK);
    StxStandData d;
    ASSERT_EQ(stx->GetData("casual", 1, &d, false), QLIB_S_OK);
    EXPECT_EQ(At(d.base.Get(), 2, 2), 0xFF404040u);  // the plain body
    ASSERT_EQ(d.layers.size(), 3u);
    EXPECT_EQ(d.layers[1].picture->GetSizePtr()->cx, 3);
    EXPECT_EQ(At(d.layers[0].picture.Get(), 0, 0), 0xFF00FF00u);
    // Half-transparent blue over the body.
    const uint32_t p = At(d.layers[1].picture.Get(), 0, 0);
    // The exact blend is not pinned down: blue only has to rise above the body's 0x40. Alpha must
    // be full because the body below is opaque.
    EXPECT_GT(p & 0xFF, 0x40u);
    EXPECT_EQ(p >> 24, 0xFFu);
    // eyeC sticks out of the body at the top-left: there the patch stays clear.
    EXPECT_EQ(At(d.layers[2].picture.Get(), 0, 0), 0xFFFFFFFFu);
    // Only the first of the three layers carries an option, and that one is reported for the whole
    // face.
    EXPECT_EQ(d.option, "eye");

    StxStandData single;
    // With the last argument true, only the face's first layer is used, and it is drawn into the
    // base instead of coming back as a patch.
    ASSERT_EQ(stx->GetData("casual", 1, &single, true), QLIB_S_OK);
    EXPECT_TRUE(single.layers.empty());
    EXPECT_EQ(At(single.base.Get(), 2, 2), 0xFF00FF00u);
    // Column 4 is where eyeB begins, right beside eyeA, so this pixel tells the two apart.
    EXPECT_EQ(At(single.base.Get(), 4, 2), 0xFF404040u);  // eyeB not drawn

    StxStandData none;
    ASSERT_EQ(stx->GetData("casual", 4, &none, true), QLIB_S_OK);  // no face layer at all
    EXPECT_TRUE(none.layers.empty());
    EXPECT_EQ(At(none.base.Get(), 2, 2), 0xFF404040u);
}

TEST(StxFile, MissingPiecesFailCleanly) {
    auto stream = BuildStx();
    auto stx = MakeRef<QLibStxFile>();
    ASSERT_EQ(stx->Open(stream.Get()), QLIB_S_OK);
    StxStandData d;
    EXPECT_EQ(stx->GetData("formal", 0, &d, false), QLIB_E_FAIL);  // no such cloth
    EXPECT_EQ(stx->GetData("casual", 9, &d, false), QLIB_E_FAIL);  // no such face
    EXPECT_EQ(stx->GetData("casual", 2, &d, false), QLIB_E_FAIL);  // layer without a file
    EXPECT_EQ(stx->GetData("casual", 3, &d, false), QLIB_E_FAIL);  // layer without a node
    // The same result object went through all four failing calls, so a base left behind by one of
    // them would show here.
    EXPECT_FALSE(d.base);
    // An empty string stands both for a known layer without an option and for an unknown name;
    // callers cannot tell the two apart.
    EXPECT_EQ(stx->GetLayerOption("body"), "");
    EXPECT_EQ(stx->GetLayerOption("smile"), "eye");
    EXPECT_EQ(stx->GetLayerOption("unknown"), "");

    // The archive built next is well formed but its info tree has no StxInfo. The error channel is
    // off just for that Open and has to come back on, or later code would run with it disabled.
    QLibErrorChannel().SetEnabled(false);
    auto bad = BuildStx(false);
    EXPECT_EQ(MakeRef<QLibStxFile>()->Open(bad.Get()), QLIB_E_FAIL);
    QLibErrorChannel().SetEnabled(true);
    auto junk = StreamOf(std::vector<uint8_t>(64, 0x42));
    // Failure codes are negative, so any of them is accepted here.
    EXPECT_LT(MakeRef<QLibStxFile>()->Open(junk.Get()), 0);
    StxStandData e;
    EXPECT_EQ(MakeRef<QLibStxFile>()->GetData("casual", 0, &e, false), QLIB_E_FAIL);  // never opened
}

// A face patch is as large as its layer's rectangle in the file: one larger than a
// picture may be is refused before anything is made for it, and the layer, its entry
// and the stand file are named.
TEST(StxFile, AFacePatchLargerThanAPictureMayBeIsRefusedAndNamed) {
    // The first size is 16384 * 16384 * 4 bytes, exactly 1 GiB. The second exceeds the limit by a
    // single row. In the third each side is 4000000000, which a signed 32-bit subtraction cannot
    // hold.
    const struct {
        const char* what;
        RECT rect;
    } cases[] = {
        {"16384 x 16384 (1 GiB)", {0, 0, 16384, 16384}},
        {"one row past 8192 x 4096", {14, 22, 14 + 8192, 22 + 4097}},
        {"sides beyond 32 bits", {-2000000000, -2000000000, 2000000000, 2000000000}},
    };
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("stx_patch_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Paths open through the process-wide stream manager, for this test only.
    struct Manager {
        Manager() {
            RegisterArchiveFactoryRows();
            made = QLibCreateInterfaceMng() == QLIB_S_OK;
        }
        // A failing ASSERT returns from the test body at once, so the release sits in a
        // destructor. The flag keeps it from releasing a manager that was never made.
        ~Manager() {
            if (made) QLibReleaseInterfaceMng();
        }
        bool made = false;
    } manager;
    ASSERT_TRUE(manager.made);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "chara.stx").string();
        {
            // Only the rectangle in the info tree grows; the stored picture of eyeB stays 3 x 3,
            // so the refusal must come from the rectangle.
            const auto bytes = BytesOf(BuildStx(true, false, &c.rect).Get());
            // The enclosing block drops the writing stream before the file is opened for reading.
            auto f = MakeRef<QLibFileStream>(file.c_str(), "wb");
            ASSERT_EQ(f->Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
        }
        platform::MessageBoxCapture boxes;
        // The work happens in a child, so everything to be checked is folded into the one returned
        // bool: the file opens, the face fails, and neither base nor patches are left.
        const qlibtest::MemoryGrowth g = qlibtest::MeasureMemoryGrowth([&] {
            auto stx = MakeRef<QLibStxFile>();
            StxStandData d;
            return stx->Open(file.c_str()) == QLIB_S_OK && stx->GetData("casual", 1, &d, false) == QLIB_E_FAIL &&
                   !d.base && d.layers.empty();
        });
        ASSERT_TRUE(g.measured) << g.failure;
        EXPECT_TRUE(g.result);
        // The bound is 48 MiB. Even the smallest case would need 8192 * 4097 * 4 bytes, about 128
        // MiB, so a patch allocated before the refusal would exceed it.
        EXPECT_LT(g.addressKiB, 48 * 1024);
        // What the child told, told again here where the boxes are seen.
        auto stx = MakeRef<QLibStxFile>();
        ASSERT_EQ(stx->Open(file.c_str()), QLIB_S_OK);
        StxStandData d;
        EXPECT_EQ(stx->GetData("casual", 1, &d, false), QLIB_E_FAIL);
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        for (const char* part : {"画像が大きすぎます", "eyeB", "b.png"})
            EXPECT_NE(shown[0].text.find(part), std::string::npos) << part << " not in: " << shown[0].text;
        EXPECT_NE(shown[0].text.find(file), std::string::npos) << shown[0].text;
        // The same face shown as one picture needs no patch.
        EXPECT_EQ(stx->GetData("casual", 1, &d, true), QLIB_S_OK);
    }
    std::filesystem::remove_all(dir);
}

TEST(StxFile, RectangleOverride) {
    auto stream = BuildStx(true, true);
    auto stx = MakeRef<QLibStxFile>();
    ASSERT_EQ(stx->Open(stream.Get()), QLIB_S_OK);
    // The rectangle under LayerInfo/%set wins over the 0, 0, 100, 200 that StxInfo still holds.
    EXPECT_EQ(stx->GetRect().left, 1);
    EXPECT_EQ(stx->GetRect().bottom, 4);
}

// The loader signature has no context argument, so calls are gathered in a global that must be
// cleared before each part that compares it.
std::vector<std::string> g_keys;
HRESULT RecordingLoader(IQStream* s, const char* key, int32_t value, IQBg** out) {
    // A null key means the picture is not to be cached. The real loading is still passed on, so
    // GetData gets usable pictures.
    g_keys.push_back(key ? QLibFormatString("%s=%d", key, value) : std::string("(uncached)"));
    return QLibStxFile::LoadPictureDirect(s, key, value, out);
}

TEST(StxFile, CacheKeysForFilesOpenedByPath) {
    const auto dir = std::filesystem::temp_directory_path() / ("stx_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = (dir / "chara.stx").string();
    {
        auto stream = BuildStx();
        const auto bytes = BytesOf(stream.Get());
        auto f = MakeRef<QLibFileStream>(file.c_str(), "wb");
        ASSERT_EQ(f->Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    }
    QLibStxFile::SetPictureLoader(RecordingLoader);
    g_keys.clear();
    // Paths open through the process-wide stream manager.
    RegisterArchiveFactoryRows();
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    auto stx = MakeRef<QLibStxFile>();
    ASSERT_EQ(stx->Open(file.c_str()), QLIB_S_OK);
    StxStandData d;
    ASSERT_EQ(stx->GetData("casual", 0, &d, false), QLIB_S_OK);
    // The key joins the path given to Open with the layer name. The cloth is loaded before the
    // face, and the comparison depends on that order.
    EXPECT_EQ(g_keys, (std::vector<std::string>{"[" + file + ":body]=5", "[" + file + ":smile]=5"}));

    g_keys.clear();
    auto stream = BuildStx();
    auto fromStream = MakeRef<QLibStxFile>();
    ASSERT_EQ(fromStream->Open(stream.Get()), QLIB_S_OK);
    ASSERT_EQ(fromStream->GetData("casual", 0, &d, false), QLIB_S_OK);
    // A file opened from a stream has no path to build a key from.
    EXPECT_EQ(g_keys, (std::vector<std::string>{"(uncached)", "(uncached)"}));
    // Without this reset, later tests would go on recording into g_keys.
    QLibStxFile::SetPictureLoader(nullptr);
    // The reader that was opened by path is let go before the manager it was opened through.
    stx.Release();
    QLibReleaseInterfaceMng();
    std::filesystem::remove_all(dir);
}

TEST(BlendThroughMask, PerPixelOpacityInsideTheIntersection) {
    ref_ptr<IQBg> dst = Solid(4, 4, 0x00000000, true);
    ref_ptr<IQBg> src = Solid(4, 4, 0xFFFFFFFF, true);
    // The explicit length is needed because the first byte is zero; without it the string would
    // end there and the mask would be empty.
    ref_ptr<IQBuffer> mask = BufferOf(std::string("\x00\x80\xFF\x40", 4));
    // The mask covers one row, 4 wide, at (1, 1) in dst coordinates; src at (1, 0).
    ASSERT_TRUE(
        BlendThroughMask(dst.Get(), RECT{0, 0, 4, 4}, mask.Get(), RECT{1, 1, 5, 2}, src.Get(), RECT{1, 0, 5, 4}));
    EXPECT_EQ(At(dst.Get(), 0, 1), 0u);
    EXPECT_EQ(At(dst.Get(), 1, 1), 0u);           // m 0
    // Each channel, alpha included, becomes d + 2 * floor((s - d) * m / 512). Even a mask byte of
    // 255 therefore stops at 254 and does not quite reach the source.
    EXPECT_EQ(At(dst.Get(), 2, 1), 0x7E7E7E7Eu);  // 2 * floor(255 * 128 / 512) = 126
    EXPECT_EQ(At(dst.Get(), 3, 1), 0xFEFEFEFEu);  // 2 * floor(255 * 255 / 512) = 254
    // This pixel lies inside both pictures but one row above the mask, so it stays untouched.
    EXPECT_EQ(At(dst.Get(), 3, 0), 0u);
    // Falling: d 255, s 0, m 128: 255 + 2 * floor(-32640 / 512) = 255 - 128 = 127.
    ref_ptr<IQBg> white = Solid(1, 1, 0xFFFFFFFF, true);
    ref_ptr<IQBg> black = Solid(1, 1, 0, true);
    ref_ptr<IQBuffer> full = BufferOf("\x80");
    ASSERT_TRUE(
        BlendThroughMask(white.Get(), RECT{0, 0, 1, 1}, full.Get(), RECT{0, 0, 1, 1}, black.Get(), RECT{0, 0, 1, 1}));
    EXPECT_EQ(At(white.Get(), 0, 0), 0x7F7F7F7Fu);
    // A mask shorter than its rectangle is refused.
    EXPECT_FALSE(
        BlendThroughMask(dst.Get(), RECT{0, 0, 4, 4}, mask.Get(), RECT{0, 0, 4, 2}, src.Get(), RECT{0, 0, 4, 4}));
    // Placements larger than the pictures are cut to them.
    ref_ptr<IQBuffer> big = BufferOf(std::string(100, '\xFF'));
    EXPECT_TRUE(
        BlendThroughMask(dst.Get(), RECT{0, 0, 10, 10}, big.Get(), RECT{0, 0, 10, 10}, src.Get(), RECT{0, 0, 10, 10}));
}

}  // namespace
