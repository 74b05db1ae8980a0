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

std::string ReadDeviceLog() {
    QLibDeviceLog().Close();
    std::ifstream in(QLibDeviceLog().GetPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(SoftwareRasteriserName, MesaRasterisersInAnyCase) {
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

TEST(PresenterChoice, ASoftwareRasteriserIsRefusedAndTheLogSaysWhatDraws) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "presenter_choice_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string previous = QLibLogFile::GetFolder();
    QLibDeviceLog().Close();
    QLibLogFile::SetFolder(folder.string());

    auto software = std::make_unique<FakePresenter>();
    software->renderer = "opengl: llvmpipe (LLVM 15.0.6, 256 bits)";
    software->glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    GD3D9 refused;
    EXPECT_FALSE(refused.InitWith(std::move(software), {{800, 600, 32, 60}}));
    EXPECT_EQ(refused.GetPresenter(), nullptr);

    auto card = std::make_unique<FakePresenter>();
    card->renderer = "opengl: AMD Radeon RX 6600";
    card->glRenderer = "AMD Radeon RX 6600";
    GD3D9 taken;
    EXPECT_TRUE(taken.InitWith(std::move(card), {{800, 600, 32, 60}}));
    EXPECT_NE(taken.GetPresenter(), nullptr);

    const std::string log = ReadDeviceLog();
    QLibLogFile::SetFolder(previous);
    std::filesystem::remove_all(folder);
    EXPECT_NE(log.find(platform::Cp932ToUtf8(
                  "・Direct3D9の初期化...中止: ソフトウェアラスタライザ(opengl: llvmpipe (LLVM 15.0.6, 256 bits))")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(platform::Cp932ToUtf8("・Direct3D9の初期化...完了\r\n・描画: opengl: AMD Radeon RX 6600\r\n")),
              std::string::npos)
        << log;
}
