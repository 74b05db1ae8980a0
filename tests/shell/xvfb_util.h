// Helpers of the checks that run a tool in a real X server (Xvfb): finding programs,
// running a tool from tools/ with the dummy video driver lifted, and reading back the
// PNG files it wrote.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/png_loader.h"
#include "storage/stream.h"

namespace xvfb {

namespace fs = std::filesystem;

inline bool OnPath(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

inline ref_ptr<IQBg> LoadPng(const fs::path& path) {
    ref_ptr<IQBg> out;
    ref_ptr<QLibFileStream> stream(new QLibFileStream);
    if (!stream->Open(path.c_str(), "rb")) return out;
    ref_ptr<QLibPNGLoader> loader(new QLibPNGLoader);
    IQBg* picture = nullptr;
    if (loader->Load(stream.Get(), &picture, false) == QLIB_S_OK) out.Attach(picture);
    return out;
}

inline uint32_t At(IQBg* bg, int32_t x, int32_t y) {
    return bg->GetPixels()[size_t(y) * size_t(bg->GetPitch() / 4) + size_t(x)] & 0xFFFFFFu;
}

// Whether a pixel is dark: text, marks and lines of the menus.
inline bool DarkPixel(uint32_t p) { return std::max({p >> 16, (p >> 8) & 0xFF, p & 0xFF}) < 0x60; }

// The longest run of dark pixels on one row in the lower part of a menu item, below the
// middle strokes of its characters: a letter's underline is as wide as the letter.
inline int UnderlineRun(IQBg* shot, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int best = 0;
    for (int32_t y = (top + bottom) / 2 + 3; y < bottom; ++y) {
        int run = 0;
        for (int32_t x = left; x < right; ++x) {
            run = DarkPixel(At(shot, x, y)) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

// The dark pixels of a menu item from tenths of its width on, where its shortcut stands.
inline int DarkPixelsFrom(IQBg* shot, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tenths) {
    int dark = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left + (right - left) * tenths / 10; x < right; ++x) dark += DarkPixel(At(shot, x, y));
    return dark;
}

// Number of pixels whose colours differ (pictures of one size), in rows [top, bottom)
// (all rows by default).
inline size_t Differences(IQBg* a, IQBg* b, int32_t top = 0, int32_t bottom = INT32_MAX) {
    size_t differ = 0;
    const int32_t w = a->GetSizePtr()->cx, h = std::min(a->GetSizePtr()->cy, bottom);
    for (int32_t y = top; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) differ += At(a, x, y) != At(b, x, y);
    return differ;
}

// Each channel within tol.
inline bool Near(uint32_t a, uint32_t b, int tol) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tol) return false;
    }
    return true;
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tool's path beside this test program's build folder, or empty when not built.
inline fs::path ToolPath(const char* name) {
    const fs::path tool = fs::canonical("/proc/self/exe").parent_path() / ".." / ".." / "tools" / name;
    return fs::exists(tool) ? tool : fs::path();
}

// A fresh output folder for this process.
inline fs::path OutputFolder(const char* prefix) {
    const fs::path out = fs::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    return out;
}

// The back buffer a check wrote as <prefix>backbuffer.png, once it is width x height
// and the window read back (<prefix>window.png) shows exactly it; empty, with the
// failure recorded, otherwise.
inline ref_ptr<IQBg> LoadCapture(const fs::path& out, const std::string& prefix, int32_t width, int32_t height) {
    ref_ptr<IQBg> back = LoadPng(out / (prefix + "backbuffer.png"));
    ref_ptr<IQBg> window = LoadPng(out / (prefix + "window.png"));
    if (!back || !window) {
        ADD_FAILURE() << prefix << ": capture missing";
        return ref_ptr<IQBg>();
    }
    for (IQBg* picture : {back.Get(), window.Get()}) {
        if (picture->GetSizePtr()->cx != width || picture->GetSizePtr()->cy != height) {
            ADD_FAILURE() << prefix << ": " << picture->GetSizePtr()->cx << " x " << picture->GetSizePtr()->cy;
            return ref_ptr<IQBg>();
        }
    }
    EXPECT_EQ(Differences(back.Get(), window.Get()), 0u) << prefix;
    return back;
}

// The command that runs what follows it in an X server of its own (scripts/xvfb-session):
// the server picks a free display and says which, so suites started side by side never
// race for one display number. server (words without quotes: they are split at spaces)
// is the server's arguments, the screen among them ("-screen 0 1280x1024x24").
inline std::string XvfbSession(const std::string& server) {
    return "'" QLIB_TEST_DATA "/../../scripts/xvfb-session' -s \"" + server + "\" ";
}

// Runs tool <out> [extra] in an X server of its own (XvfbSession) with its output in
// out/log.txt; the wait status. extra is passed through the shell as it stands; server
// goes to Xvfb after its screen. No time limit: the tools count frames, and their
// watchdog (tools/check_guard.h) ends a run whose frames stop.
inline int RunTool(const fs::path& tool, const fs::path& out, const std::string& extra = std::string(),
                   const std::string& server = std::string()) {
    // The tests run with the dummy video driver; the child must use the X server.
    const std::string command = "env -u SDL_VIDEODRIVER LSAN_OPTIONS=suppressions=" QLIB_TEST_DATA "/lsan.supp " +
                                XvfbSession("-screen 0 1280x1024x24" + (server.empty() ? "" : " " + server)) + "'" +
                                tool.string() + "' '" + out.string() + "'" + extra + " >'" +
                                (out / "log.txt").string() + "' 2>&1";
    return std::system(command.c_str());
}

// The check tool's path, once Xvfb is installed and the tool built; empty, with the
// failure recorded and what is missing said, otherwise.
inline fs::path XvfbTool(const char* name) {
    if (!OnPath("Xvfb")) {
        ADD_FAILURE() << "Xvfb not installed (scripts/install-deps --tests installs it)";
        return fs::path();
    }
    const fs::path tool = ToolPath(name);
    if (tool.empty()) ADD_FAILURE() << name << " not built";
    return tool;
}

// Success when the run RunTool waited for exited with status 0; its log otherwise.
inline ::testing::AssertionResult RanCleanly(int status, const fs::path& out) {
    if (!WIFEXITED(status))
        return ::testing::AssertionFailure() << "the run did not exit\n" << ReadAll(out / "log.txt");
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status) << "\n"
                                             << ReadAll(out / "log.txt");
    return ::testing::AssertionSuccess();
}

}  // namespace xvfb
