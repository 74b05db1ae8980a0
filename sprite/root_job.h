// QLibRootJob: the root of the job tree and the frame pipeline. Once per frame the
// display calls ProcessFrame, which
//   1. walks the tree in pre-order (each job, then its children in ascending
//      priority), processes every job and collects the sprites in draw order, the UI
//      sprites and the layers;
//   2. (with drawing on and a draw target) updates every sprite's draw state against
//      its parent's and marks the old and new areas of changed drawing sprites dirty
//      in their layer's target;
//   3. runs the focus and input pass over the UI sprites, topmost first;
//   4. redraws only the dirty rectangles, layer by layer.
// GetCurrentTarget is then the picture to present and GetDirtyRects what changed in it
// this frame or the one before. Without a draw target the root job only walks the tree
// (a plain job runner).
//
// A layer is opened by a sprite effector reporting JobFlags::Layer | LayerTarget:
// every sprite collected after it in the frame draws into its target.
//
// Focus, focus limit and capture are plain pointers; the job tree clears them when
// their job leaves (OnJobLeaving). While a capture is set the focus is frozen. A modal
// job (a question, a box, a menu) that leaves tells the mouse the pointer moved
// (IQMouse::MarkMoved): the next frame takes the pointer's place as a move would, so
// the button or list row under a pointer at rest is the one pointed at again.
//
// The per-frame arrays keep their capacity, so a steady frame allocates nothing.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/callback.h"
#include "core/guid.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "shell/draw_target.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "shell/root_job.h"
#include "sprite/sprite.h"

class QLibUISprite;
class QLibSpriteEffector;

// Logical keys of the input pass.
namespace FocusKeys {
enum : uint32_t { Up = 0x1000, Down = 0x1001, Left = 0x1002, Right = 0x1003 };
}

class QLibRootJob : public QLibJob, public QLibFrameRoot {
public:
    static constexpr GUID CLSID = CLSID_QLibRootJob;

    // One collected job of the frame; sprite / ui / layer are the job as those
    // classes, or null.
    struct FrameEntry {
        QLibJob* job = nullptr;
        uint32_t flags = 0;
        QLibSprite* sprite = nullptr;
        QLibUISprite* ui = nullptr;
    };
    // One layer of the frame: the entries first..last (indices into the drawables;
    // first = -1 when it has none), drawn into target unless skipped.
    struct FrameLayer {
        QLibSpriteEffector* job = nullptr;
        int32_t first = -1;
        int32_t last = -1;
        bool skip = false;
        ref_ptr<IQDrawTarget> target;
    };

    QLibRootJob();
    ~QLibRootJob() override;

    virtual HRESULT SetDrawEnable(bool enable);
    virtual bool IsDrawEnabled();
    // One frame. E_FAIL (nothing done) when called from inside a frame.
    HRESULT ProcessFrame() override;
    // Creates the root draw target of the size and the three regions; marks it all
    // dirty. A failure code (and no target) when the target cannot be made.
    HRESULT Initialize(const SIZE* size) override;
    // The root target's size, or null without a target.
    virtual const SIZE* GetScreenSize();
    virtual HRESULT SetDrawTarget(IQDrawTarget* target, bool clearDirty);
    virtual IQDrawTarget* GetDrawTarget();
    HRESULT SetInputDevices(IQMouse* mouse, IQInput* input) override;
    // Stores each device that is set, with a reference added.
    virtual HRESULT GetInputDevices(IQMouse** mouse, IQInput** input);
    HRESULT CloseAll() override;
    HRESULT SetScreenRects(const RECT* window, const RECT* screen) override;
    virtual HRESULT GetScreenRects(RECT* window, RECT* screen);

    virtual QLibUISprite* GetFocus();
    // 0, or E_FAIL when the sprite is of another root, hidden, locked or disabled, or
    // outside the focus limit. Does nothing (0) while a capture is set.
    virtual HRESULT SetFocus(QLibUISprite* sprite);
    virtual HRESULT SetFocusLimit(QLibJob* job);
    virtual QLibJob* GetFocusLimit();
    // Focuses the sprite and pins the focus to it; null releases. E_FAIL when it
    // cannot be focused or another sprite holds the capture.
    virtual HRESULT SetCapture(QLibUISprite* sprite);
    virtual QLibUISprite* GetCapture();
    // The barrier of a stop of the game's input from outside the job tree (QLibInputStop:
    // the menu bar has the keyboard, a dialog of the player is up), or null when the stop
    // ends. The focus the barrier drops is kept, and given back when the stop ends unless
    // something else has the focus by then: the game's windows get the keyboard back as
    // they had it.
    void SetInputStop(QLibJob* barrier);
    // Whether the left button goes down (in this frame's mouse state) while the pointer is
    // on a disabled UI sprite, as the last input pass found it: the sprite takes the click
    // and does nothing, so it is no click on whatever lies below (the page's advance).
    bool IsClickOnDisabled();
    // Whether the sprite has the focus because the end of an input stop gave it back (it
    // had it before the stop), or because a closing question, box or menu left the pointer
    // on it, not because the user or the game moved it there: its widget shows the focus
    // but plays no sound for it. Until the focus moves.
    bool IsFocusGivenBack(const QLibUISprite* sprite) const;

    IQDrawTarget* GetCurrentTarget() override;
    IQMultiRects* GetDirtyRects() override;
    bool FrameHadLayers() override { return !m_layers.empty(); }

    QLibJob* GetRoot() override { return this; }
    HRESULT SetParent(QLibJob* parent, int32_t priority) override;
    void OnStart() override {}
    void Update() override {}
    void OnEnd() override {}
    void MicroThreadMain() override {}
    void OnJobLeaving(QLibJob* job) override;

    // (x, y) lies in the logical screen rectangle given by SetScreenRects.
    bool IsOnScreen(int32_t x, int32_t y) const;
    // The focus a direction key gives when nothing is focused, or null.
    QLibUISprite* FindFirstFocus();
    // The nearest focusable sprite from the focus in direction 2, 4, 6 or 8, or null.
    QLibUISprite* FindNearestFocus(int32_t direction);
    // The sprite is one of the UI sprites collected in this frame.
    bool IsFrameUISprite(const QLibUISprite* sprite) const;
    // J is inside the focus limit (always, without a limit).
    bool IsInsideFocusLimit(QLibJob* job);

    // The lists of the last frame (valid until the next ProcessFrame).
    const std::vector<FrameEntry>& GetDrawables() const { return m_drawables; }
    const std::vector<FrameEntry>& GetUISprites() const { return m_uiSprites; }
    const std::vector<FrameEntry>& GetAllJobs() const { return m_allJobs; }
    const std::vector<FrameLayer>& GetLayers() const { return m_layers; }

private:
    void CollectJob(QLibJob* job);
    void WalkFrame();
    void DirtyPass();
    void InputPass();
    void DrawPass();
    struct Box {
        int32_t left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0, cx = 0, cy = 0;
    };
    bool FocusBox(const FrameEntry& e, Box* box);

    std::vector<FrameEntry> m_drawables;
    std::vector<FrameEntry> m_uiSprites;
    std::vector<FrameEntry> m_allJobs;
    std::vector<FrameLayer> m_layers;
    std::vector<FrameLayer> m_prevLayers;
    std::vector<FrameLayer> m_keptLayers;
    std::vector<QLibJob*> m_walkStack;
    std::vector<QLibJob*> m_held;
    bool m_rootLayerOpenedNow = false;
    ref_ptr<QLibMultiRects> m_dirtyRects;
    ref_ptr<QLibMultiRects> m_drawnRects;
    ref_ptr<QLibMultiRects> m_prevDrawnRects;
    bool m_drawEnabled = true;
    ref_ptr<IQDrawTarget> m_drawTarget;
    ref_ptr<IQInput> m_input;
    ref_ptr<IQMouse> m_mouse;
    QLibUISprite* m_focus = nullptr;
    QLibJob* m_focusLimit = nullptr;
    QLibUISprite* m_capture = nullptr;
    QLibJob* m_inputStop = nullptr;
    QLibUISprite* m_stoppedFocus = nullptr;  // the focus the input stop dropped
    QLibUISprite* m_givenBack = nullptr;     // the focus the end of the stop gave back
    bool m_pointerOnDisabled = false;        // the last input pass found the pointer on a disabled sprite
    bool m_pointerAnew = false;              // a modal job left: the next move is the pointer's place
    bool m_clearDirty = true;
    RECT m_windowRect{};
    RECT m_screenRect{};
    bool m_inFrame = false;
};

// The process-wide root job (registered under IID_QLibRootJob), or null.
QLibRootJob* QLibGetRootJob();
// A draw target of the size, made by class through the interface manager (or directly
// when no manager makes one); empty when it cannot be created.
ref_ptr<IQDrawTarget> QLibCreateDrawTarget(const SIZE* size);
