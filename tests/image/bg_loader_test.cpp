/*
 * Checks the picture codecs through their factories and through files on disk. The first test
 * looks up rows in the engine's factory table and creates an object from each. The others write
 * pictures with SaveBgFile into a temporary folder, then judge the result by loading it back, by
 * looking at what the folder holds, or by running command-line tools. Each test sets up its own
 * data, so their order does not matter.
 */
#include "image/bg_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/temp_folder.h"
#include "core/engine_factories.h"
#include "image/jpeg_saver.h"
#include "image/png_loader.h"
#include "image/png_saver.h"
#include "picture_file_test_util.h"

using namespace pftest;

namespace {

TEST(PictureFiles, FactoryRows) {
    // The rows must be added before the table is read below.
    QLibAddPictureFileFactoryRows();
    const std::pair<int, GUID> want[] = {
        {31, BgCodecClsid::BMPLoader}, {32, BgCodecClsid::JPEGLoader}, {33, BgCodecClsid::JPEGSaver},
        {34, BgCodecClsid::PNGLoader}, {35, BgCodecClsid::PNGSaver},   {36, BgCodecClsid::JGXSaver},
    };
    const auto rows = QLibGetEngineFactoryRows();
    for (const auto& [row, clsid] : want) {
        bool found = false;
        for (const auto& r : rows)
            if (r.row == row) {
                found = true;
                EXPECT_TRUE(GUIDKey(r.clsid) == GUIDKey(clsid)) << row;
                // The test owns the factory that make returns and deletes it. The created object
                // is counted, so it is let go through AddRef and Release instead.
                IQFactory* f = r.make();
                IUnknown* obj = f->CreateObject();
                ASSERT_NE(obj, nullptr) << row;
                obj->AddRef();
                obj->Release();
                delete f;
            }
        // Reported after the whole table has been searched, so a missing row is named and the
        // remaining ones are still checked.
        EXPECT_TRUE(found) << row;
    }
}

using qlibtest::TempFolder;

TEST(PictureFiles, SaveBgFileReplacesOnlyOnSuccess) {
    TempFolder dir;
    const std::string file = dir.Path("shot.png");
    ref_ptr<IQBg> bg = Pattern(5, 4, false);
    auto png = MakeRef<QLibPNGSaver>();
    ASSERT_EQ(SaveBgFile(png.Get(), file.c_str(), bg.Get(), nullptr), QLIB_S_OK);
    auto in = MakeRef<QLibFileStream>(file.c_str(), "rb");
    Loaded r = Load(MakeRef<QLibPNGLoader>().Get(), in.Get());
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(PixelsOf(r.bg.Get()), PixelsOf(bg.Get()));
    // Closed before the next save, because some platforms refuse to replace a file that is still
    // open.
    in->Close();
    const auto size = std::filesystem::file_size(file);
    // A failing save (no element in the options) leaves the old file and no temporary.
    auto jpeg = MakeRef<QLibJPEGSaver>();
    EXPECT_EQ(SaveBgFile(jpeg.Get(), file.c_str(), bg.Get(), ""), QLIB_E_FAIL);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Root())) entries += e.is_regular_file() ? 1 : 0;
    // Only shot.png may remain. A temporary left behind by the failed save would make this 2.
    EXPECT_EQ(entries, 1u);
    // The folder "missing" was not created, so the save has to fail rather than create it.
    EXPECT_EQ(SaveBgFile(jpeg.Get(), dir.Path("missing/x.jpg").c_str(), bg.Get(), nullptr), QLIB_E_FAIL);
}

// External checkers, when installed: pngcheck on our PNG (without attachments: the
// engine's "tinf" chunk name has the reserved bit set, which pngcheck reports), exiftool
// on our EXIF block.
TEST(PictureFiles, ExternalCheckers) {
    TempFolder dir;
    bool ran = false;
    // The shell's "command -v" returns 0 only if the tool is found, so a machine without it passes
    // over this block.
    if (std::system("command -v pngcheck > /dev/null 2>&1") == 0) {
        ran = true;
        ref_ptr<IQBg> bg = Pattern(7, 3, true);
        const std::string file = dir.Path("a.png");
        ASSERT_EQ(SaveBgFile(MakeRef<QLibPNGSaver>().Get(), file.c_str(), bg.Get(), nullptr), QLIB_S_OK);
        EXPECT_EQ(std::system(("pngcheck -q " + file + " > /dev/null").c_str()), 0);
    }
    if (std::system("command -v exiftool > /dev/null 2>&1") == 0) {
        ran = true;
        ref_ptr<IQBg> bg = Pattern(8, 8, false);
        const std::string file = dir.Path("a.jpg");
        ASSERT_EQ(SaveBgFile(MakeRef<QLibJPEGSaver>().Get(), file.c_str(), bg.Get(),
                             "<exif description=desc maker=mk software=sw copyright=cr artist=art usercomment=hi "
                             "time=86400>"),
                  1);
        const std::string out = dir.Path("exif.txt");
        // Three -s switches make exiftool print bare values, one to a line, which allows the
        // comparison with a fixed text below.
        ASSERT_EQ(std::system(("TZ=UTC exiftool -s -s -s -Make -Software -Artist -UserComment -DateTimeOriginal "
                               "-XResolution -Copyright " +
                               file + " > " + out)
                                  .c_str()),
                  0);
        std::ifstream in(out);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The time option counts seconds from the start of 1970: 86400 is 24 * 60 * 60, exactly
        // one day, hence January 2 at midnight. The 72 is not among the options given, so it comes
        // from the saver.
        EXPECT_EQ(all, "mk\nsw\nart\nhi\n1970:01:02 00:00:00\n72\ncr\n");
    }
    // Skipped only when both tools are absent; with one installed, its checks decide the result.
    if (!ran) GTEST_SKIP() << "neither pngcheck nor exiftool is installed";
}

}  // namespace
