// What the window-check tools share: a root job that draws a fixed picture, writing a
// picture or the window as a PNG file, and the program frame (an application whose run
// is the check; the exit code says whether every step worked).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "image/bg.h"
#include "image/png_saver.h"
#include "platform/presenter.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/draw_target.h"
#include "shell/root_job.h"
#include "shell/shell_factories.h"
#include "storage/stream.h"

// The root of the job tree: it processes its jobs each frame and draws the picture
// pixel(x, y, width, height) (0xRRGGBB) into the back buffer when the target is new.
class PictureRoot : public QLibJob, public QLibFrameRoot {
public:
    using Pixel = std::function<uint32_t(int32_t x, int32_t y, int32_t width, int32_t height)>;
    explicit PictureRoot(Pixel pixel) : m_pixel(std::move(pixel)) {}
    void Initialize(int32_t width, int32_t height) override {
        m_target.Reset(new QLibDrawTarget2D);
        SIZE size{width, height};
        m_target->Create(&size);
        m_fresh = true;
    }
    // The top of a live tree: every job of it is processed once per frame.
    QLibJob* GetRoot() override { return this; }
    void ProcessFrame() override {
        ProcessTree(this);
        QLibMultiRects* dirty = m_target->GetMultiRects();
        dirty->Clear();
        IQBg* bg = m_target->GetBg();
        if (!bg || !m_fresh) return;
        const SIZE* s = bg->GetSizePtr();
        for (int32_t y = 0; y < s->cy; ++y) {
            uint32_t* row = bg->GetPixels() + size_t(y) * size_t(bg->GetPitch() / 4);
            for (int32_t x = 0; x < s->cx; ++x) row[x] = 0xFF000000u | m_pixel(x, y, s->cx, s->cy);
        }
        dirty->AddRect(nullptr);
        m_fresh = false;
    }
    void SetScreenRects(const RECT&, const RECT&) override {}
    IQDrawTarget* GetCurrentTarget() override { return m_target.Get(); }
    IQMultiRects* GetDirtyRects() override { return m_target ? m_target->GetMultiRects() : nullptr; }
    void CloseAll() override {}

private:
    static void ProcessTree(QLibJob* job) {
        job->Process();
        std::vector<ref_ptr<QLibJob>> children;
        QLibJobEnum* e = job->BeginEnum();
        while (QLibJob* child = job->NextEnum(e)) children.emplace_back(child);
        job->EndEnum(e);
        for (auto& child : children) ProcessTree(child.Get());
    }

    Pixel m_pixel;
    ref_ptr<QLibDrawTarget2D> m_target;
    bool m_fresh = false;
};

inline bool SavePng(IQBg* picture, const std::string& path) {
    ref_ptr<QLibFileStream> stream(new QLibFileStream);
    if (!stream->Open(path.c_str(), "wb")) return false;
    ref_ptr<QLibPNGSaver> saver(new QLibPNGSaver);
    const bool ok = saver->Save(stream.Get(), picture, nullptr) == QLIB_S_OK;
    return stream->Flush() == 0 && ok;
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

// The program: runs run(app) with the root job drawing pixel; 0 when it answered true,
// 1 when it failed or the video layer is missing, 2 (after the usage line) when the
// arguments were not right.
inline int RunWindowCheck(const char* name, bool argumentsOk, const char* usage, PictureRoot::Pixel pixel,
                          const std::function<bool(QLibApp*)>& run) {
    if (!argumentsOk) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    QLibAddShellFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<PictureRoot> root(new PictureRoot(std::move(pixel)));
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    if (!platform::VideoAvailable()) {
        std::fprintf(stderr, "%s: no video driver\n", name);
        return 1;
    }
    bool ok = false;
    {
        ref_ptr<QLibApp> app(new QLibApp);
        try {
            ok = run(app.Get());
        } catch (const QLibAppQuitException&) {
            std::fprintf(stderr, "%s: running frames (quit requested) failed\n", name);
        }
        if (IQWindow* w = app->GetWindow()) w->SetMenubar(nullptr, nullptr);
        app->Terminate();
    }
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    return ok ? 0 : 1;
}
