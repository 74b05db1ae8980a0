// The accelerated presenter is refused when OpenGL draws through a software
// rasteriser, and device.log names the renderer that really draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/diagnostics.h"
#include "frame_fakes.h"
#include "platform/presenter.h"
#include "platform/text_encoding.h"
#include "shell/gd3d9.h"

namespace {

// Closes the log before opening it, so that the read does not depend on text still held by the
// writer. Binary mode keeps the \r\n line ends that the expected texts spell out. A file that
// cannot be opened reads as an empty string.
std::string ReadDeviceLog() {
    QLibDeviceLog().Close();
    std::ifstream in(QLibDeviceLog().GetPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(SoftwareRasteriserName, MesaRasterisersInAnyCase) {
    // The AMD row contains "LLVM" and must still give false, so a match on that word alone would
    // be too wide; "LLVMPIPE" must match despite its capitals.
    const struct {
        const char* glRenderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsSoftwareRasteriserName(c.glRenderer), c.software) << c.glRenderer;
}

// device.log names what the player starts on this system, SDL's renderer with the
// graphics driver that draws it, whether it is taken, refused or cannot be made.
TEST(PresenterChoice, ASoftwareRasteriserIsRefusedAndTheLogSaysWhatDraws) {
    // Emptied before use as well as after, since a run that was cut short leaves its folder
    // behind.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "presenter_choice_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string previous = QLibLogFile::GetFolder();
    // lines is the whole expected log, not an excerpt. Only the accepted presenter gets as far as
    // the second line, the listing of the screen modes.
    const struct {
        const char* what;
        const char* renderer;  // null: no renderer could be made
        const char* glRenderer;
        bool taken;
        const char* lines;  // CP932
    } cases[] = {
        {"a software rasteriser", "opengl: llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe (LLVM 15.0.6, 256 bits)", false,
         "・SDLレンダラー(opengl: llvmpipe (LLVM 15.0.6, 256 bits))の初期化...中止: ソフトウェアラスタライザ\r\n"},
        {"a graphics card", "opengl: AMD Radeon RX 6600", "AMD Radeon RX 6600", true,
         "・SDLレンダラー(opengl: AMD Radeon RX 6600)の初期化...完了\r\n・画面モードの列挙\r\n"},
        {"no renderer", nullptr, "", false, "・SDLレンダラー(アクセラレーション)の初期化...失敗\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case compares the complete file, so the log of the case before is closed and then
        // deleted.
        QLibDeviceLog().Close();
        std::filesystem::remove(folder / "device.log");
        QLibLogFile::SetFolder(folder.string());
        // Stays null in the last case, which hands InitWith no presenter at all.
        std::unique_ptr<FakePresenter> presenter;
        if (c.renderer) {
            presenter = std::make_unique<FakePresenter>();
            presenter->renderer = c.renderer;
            presenter->glRenderer = c.glRenderer;
        }
        GD3D9 display;
        EXPECT_EQ(display.InitWith(std::move(presenter), {{800, 600, 32, 60}}), c.taken);
        EXPECT_EQ(display.GetPresenter() != nullptr, c.taken);
        // Read before the folder is put back and while display still exists, so its destructor
        // cannot add to the compared text.
        const std::string log = ReadDeviceLog();
        QLibLogFile::SetFolder(previous);
        EXPECT_EQ(log, platform::Cp932ToUtf8(c.lines));
        EXPECT_EQ(log.find("Direct3D"), std::string::npos) << log;
    }
    std::filesystem::remove_all(folder);
}
