// What the real-window checks (window_check, sprite_check) share: writing pictures and
// the window's read-back as PNG files, reporting a failed step, and running the
// application around a check.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "image/bg.h"
#include "image/png_saver.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/draw_target.h"
#include "shell/root_job.h"
#include "storage/stream.h"
#include "tools/check_guard.h"

namespace windowcheck {

// The name the messages start with.
inline const char*& ToolName() {
    static const char* name = "check";
    return name;
}

inline bool Fail(const char* step) {
    std::fprintf(stderr, "%s: %s failed\n", ToolName(), step);
    checkguard::SetStep(std::string("after failing: ") + step);
    return false;
}

inline bool SavePng(IQBg* picture, const std::string& path) {
    ref_ptr<QLibFileStream> stream(new QLibFileStream);
    if (!stream->Open(path.c_str(), "wb")) return false;
    ref_ptr<QLibPNGSaver> saver(new QLibPNGSaver);
    const bool ok = saver->Save(stream.Get(), picture, nullptr) == QLIB_S_OK;
    if (stream->Flush() != 0 || !ok) return false;
    checkguard::NoteScreenshot(path);
    return true;
}

// Reads the window back through the presenter and writes it as a PNG.
inline bool SaveWindow(QLibDisplayDx9* display, const std::string& path, int32_t* width, int32_t* height) {
    platform::Presenter* presenter = display->GetSoftwarePresenter();
    if (!presenter) return false;
    std::vector<uint32_t> pixels;
    if (!presenter->ReadPixels(&pixels, width, height)) return false;
    ref_ptr<QLibBg> shot(new QLibBg);
    if (shot->Create(*width, *height, false, false) != QLIB_S_OK) return false;
    for (int32_t y = 0; y < *height; ++y)
        std::memcpy(shot->GetPixels() + size_t(y) * size_t(shot->GetPitch() / 4), &pixels[size_t(y) * size_t(*width)],
                    size_t(*width) * 4);
    return SavePng(shot.Get(), path);
}

// Writes the back buffer to path + "_backbuffer.png" and the window read back to
// path + "_window.png".
inline bool Capture(QLibDisplayDx9* display, const std::string& path) {
    checkguard::SetStep("capture " + path);
    IQDrawTarget* target = display->GetDrawTarget();
    if (!target || !target->GetBg()) return Fail("drawing the back buffer");
    if (!SavePng(target->GetBg(), path + "_backbuffer.png")) return Fail("writing the back buffer");
    int32_t w = 0, h = 0;
    if (!SaveWindow(display, path + "_window.png", &w, &h)) return Fail("reading the window back");
    return true;
}

// Initializes the application with a window of the given title and size (0: the
// default size); its display, or null (the failing step reported) when the window or the
// software presenter is missing.
inline QLibDisplayDx9* OpenWindow(QLibApp* app, const char* title, int32_t width = 0, int32_t height = 0) {
    AppInfo info;
    info.title = title;
    if (width > 0 && height > 0) {
        info.width = width;
        info.height = height;
    }
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    if (!app->GetWindow()) {
        Fail("creating the window");
        return nullptr;
    }
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!display || !display->GetSoftwarePresenter()) {
        Fail("creating the display");
        return nullptr;
    }
    return display;
}

// Runs run(app, outdir) in a new application and terminates it; the exit code.
inline int RunApp(bool (*run)(QLibApp*, const std::string&), const std::string& outdir) {
    if (!platform::VideoAvailable()) {
        std::fprintf(stderr, "%s: no video driver\n", ToolName());
        return 1;
    }
    checkguard::Install(ToolName(), outdir);
    bool ok = false;
    ref_ptr<QLibApp> app(new QLibApp);
    try {
        ok = run(app.Get(), outdir);
    } catch (const QLibAppQuitException&) {
        ok = Fail("running frames (quit requested)");
    }
    app->Terminate();
    return ok ? 0 : 1;
}

// The main of a check program that takes one output folder: the library's factory rows,
// an interface manager, then run in a new application; the exit code (2 for bad usage).
inline int CheckMain(int argc, char** argv, const char* name, void (*addFactoryRows)(),
                     bool (*run)(QLibApp*, const std::string&)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir>\n", name);
        return 2;
    }
    addFactoryRows();
    QLibInterfaceMng mng;
    ToolName() = name;
    return RunApp(run, argv[1]);
}

// A frame root that draws into its own back buffer: what a check's root needs besides
// its ProcessFrame. m_fresh is set when the buffer is created, for the first frame to
// mark the whole of it dirty.
class DrawnRoot : public QLibJob, public QLibFrameRoot {
public:
    HRESULT Initialize(const SIZE* size) override {
        m_target.Reset(new QLibDrawTarget2D);
        m_target->Create(size);
        m_fresh = true;
        return QLIB_S_OK;
    }
    HRESULT SetScreenRects(const RECT*, const RECT*) override { return QLIB_S_OK; }
    HRESULT SetInputDevices(IQMouse*, IQInput*) override { return QLIB_S_OK; }
    IQDrawTarget* GetCurrentTarget() override { return m_target.Get(); }
    IQMultiRects* GetDirtyRects() override { return m_target ? m_target->GetMultiRects() : nullptr; }
    bool FrameHadLayers() override { return true; }
    HRESULT CloseAll() override { return QLIB_S_OK; }

protected:
    ref_ptr<QLibDrawTarget2D> m_target;
    bool m_fresh = false;
};

// RunApp with root as the application's frame root while it runs.
inline int RunAppWithRoot(DrawnRoot* root, bool (*run)(QLibApp*, const std::string&), const std::string& outdir) {
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root));
    const int code = RunApp(run, outdir);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    return code;
}

}  // namespace windowcheck
