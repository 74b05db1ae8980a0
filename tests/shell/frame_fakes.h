// A root job that fills its back buffer with a pattern each frame and marks a chosen
// rectangle dirty, and a presenter that records what it is given.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "core/job.h"
#include "platform/presenter.h"
#include "shell/draw_target.h"
#include "shell/root_job.h"

// Stands in for the root job in frame tests. The log keeps the order of init, frame and close
// calls, while the fields choose what the next frame marks dirty.
class FakeRoot : public QLibJob, public QLibFrameRoot {
public:
    HRESULT Initialize(const SIZE* size) override {
        const int32_t width = size->cx, height = size->cy;
        // Each call replaces the target, so pointers to the old target's background or dirty set
        // must not be kept across it.
        target.Reset(new QLibDrawTarget2D);
        target->Create(size);
        fresh = true;
        log.push_back("init " + std::to_string(width) + "x" + std::to_string(height));
        return QLIB_S_OK;
    }
    HRESULT ProcessFrame() override {
        log.push_back("frame");
        QLibMultiRects* dirty = target->GetMultiRects();
        // Cleared first, so the set describes this frame alone, even when there is no background
        // and the frame ends early. Such a frame is logged but not counted in frames, and fresh
        // stays set for the next one.
        dirty->Clear();
        IQBg* bg = target->GetBg();
        if (!bg) return QLIB_S_OK;
        const SIZE* s = bg->GetSizePtr();
        // The pattern depends on the position alone, so a test can work out any pixel: (2, 1)
        // gives 14 + 13 = 27, stored as 0xFF00001B.
        for (int32_t y = 0; y < s->cy; ++y)
            for (int32_t x = 0; x < s->cx; ++x)
                bg->GetPixels()[size_t(y) * (bg->GetPitch() / 4) + x] = 0xFF000000u | uint32_t(x * 7 + y * 13);
        ++frames;
        if (fresh) dirty->AddRect(nullptr);  // a new target is dirty all over
        fresh = false;
        // nextDirty is added again in each frame until the test clears hasDirty.
        if (hasDirty) dirty->AddRect(&nextDirty);
        return QLIB_S_OK;
    }
    HRESULT SetScreenRects(const RECT* d, const RECT* s) override {
        dest = *d;
        source = *s;
        return QLIB_S_OK;
    }
    HRESULT SetInputDevices(IQMouse* m, IQInput* i) override {
        mouse = m;
        input = i;
        return QLIB_S_OK;
    }
    IQDrawTarget* GetCurrentTarget() override { return target.Get(); }
    // Null until Initialize has made a target.
    IQMultiRects* GetDirtyRects() override { return target ? target->GetMultiRects() : nullptr; }
    bool FrameHadLayers() override { return true; }
    HRESULT CloseAll() override {
        log.push_back("close");
        return QLIB_S_OK;
    }

    ref_ptr<QLibDrawTarget2D> target;
    std::vector<std::string> log;
    bool hasDirty = false;
    bool fresh = false;
    RECT nextDirty{};
    RECT dest{}, source{};
    uint32_t frames = 0;
    IQMouse* mouse = nullptr;
    IQInput* input = nullptr;
};

// Keeps a copy of the frame in memory, so a test can compare its pixels with the source. The fail
// fields make single steps refuse, and calls are logged before a failure is reported where a log
// exists.
class FakePresenter : public platform::Presenter {
public:
    bool IsAccelerated() const override { return false; }
    std::string RendererName() const override { return renderer; }
    // Applies the platform's own name check to glRenderer; the renderer field has no effect on it.
    bool IsSoftwareRasteriser() const override { return platform::IsSoftwareRasteriserName(glRenderer); }
    std::string renderer = "fake";
    std::string glRenderer;
    bool SetFrameSize(int32_t w, int32_t h) override {
        // With failFrames at 2, two calls fail and the third succeeds. A failed call leaves the
        // old size and pixels in place.
        if (failFrames > 0) {
            --failFrames;
            return false;
        }
        width = w;
        height = h;
        frame.assign(size_t(w) * h, 0);
        return true;
    }
    void GetFrameSize(int32_t* w, int32_t* h) const override {
        *w = width;
        *h = height;
    }
    // The pixels start at the corner of r, not of the frame: for r at (10, 20), pixels[0] lands in
    // column 10 of row 20. SetFrameSize must have made a frame that holds r, as nothing is clipped
    // here.
    bool Upload(const uint32_t* pixels, int32_t pitch, const platform::ScreenRect& r) override {
        uploads.push_back(r);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                frame[size_t(y) * width + x] = pixels[size_t(y - r.top) * (pitch / 4) + (x - r.left)];
        return true;
    }
    bool Present(const platform::ScreenRect& s, const platform::ScreenRect& d, bool l) override {
        // Recorded before the result is known, so presents counts attempts, failed ones included.
        presents.push_back({s, d});
        linear = l;
        return !failPresent;
    }
    bool PresentChanged(const platform::ScreenRect& s, const platform::ScreenRect& d, bool l,
                        const std::vector<platform::ScreenRect>& c, bool overlay) override {
        // Grows one box around all parts: 0, 0, 10, 10 and 50, 40, 60, 45 give 0, 0, 60, 45. An
        // empty list adds nothing to changed but still adds an entry to changedParts, so the two
        // may differ in length.
        if (!c.empty()) {
            platform::ScreenRect b = c[0];
            for (const platform::ScreenRect& r : c)
                b = platform::ScreenRect{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                                         std::max(b.bottom, r.bottom)};
            changed.push_back(b);
        }
        changedParts.push_back(c);
        overlayChanges.push_back(overlay);
        // Going through Present means that presents also grows and failPresent applies here too.
        return Present(s, d, l);
    }
    bool PresentWhite() override {
        ++whites;
        return true;
    }
    void MarkDeviceLost() override { lost = true; }
    bool IsDeviceLost() const override { return lost; }
    bool Reset() override {
        // Counts failed attempts as well; after one, the device stays lost and a later call can
        // still recover it.
        ++resets;
        if (failReset) return false;
        lost = false;
        return true;
    }
    bool ReadPixels(std::vector<uint32_t>*, int32_t*, int32_t*) override { return false; }
    bool MayShowNow() const override { return !notNow; }

    int32_t width = 0, height = 0;
    std::vector<uint32_t> frame;
    std::vector<platform::ScreenRect> uploads;
    std::vector<std::pair<platform::ScreenRect, platform::ScreenRect>> presents;
    std::vector<platform::ScreenRect> changed;  // the bounds of the window parts that PresentChanged named
    std::vector<std::vector<platform::ScreenRect>> changedParts;  // the parts themselves
    std::vector<bool> overlayChanges;                             // whether PresentChanged was told the overlay changed
    bool linear = false, lost = false, failPresent = false, failReset = false;
    bool notNow = false;  // too soon after the last frame shown
    int whites = 0, resets = 0;
    int failFrames = 0;  // so many frame textures cannot be made
};
