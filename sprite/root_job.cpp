/*
 * Runs the frame for a tree of jobs and repaints only what changed. ProcessFrame walks the tree,
 * where CollectJob fills flat lists, groups the sprites into layers and calls each job's Process.
 * DirtyPass then updates the draw states and marks changed areas in the regions of the layer
 * targets, InputPass follows, and DrawPass paints those regions from the bottom layer up. The
 * passes share the lists and rely on the references in m_held, which last for one frame.
 * Initialize makes the regions without which nothing is marked or painted.
 */
#include "sprite/root_job.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "core/diagnostics.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "sprite/sprite_effector.h"
#include "sprite/ui_sprite.h"

namespace {

// dynamic_cast<T*> from a job, remembered by the job's dynamic type: the answer (none,
// or the distance from the job to its T part) depends on nothing else, and the frame
// asks it for every collected job. The key also holds where the job part lies in the
// whole object, so that an object with two job parts could not mix them up.
template <class T>
T* JobCast(QLibJob* job) {
    struct Known {
        const std::type_info* type = nullptr;
        ptrdiff_t jobOffset = 0;
        ptrdiff_t castOffset = 0;
        bool is = false;
    };
    static constexpr size_t kSlots = 256;  // probed linearly; past that, plain casts
    static Known known[kSlots];            // the frame runs on the main thread only
    const std::type_info* type = &typeid(*job);
    const ptrdiff_t jobOffset = reinterpret_cast<char*>(job) - static_cast<char*>(dynamic_cast<void*>(job));
    size_t slot = (reinterpret_cast<uintptr_t>(type) >> 4) % kSlots;
    for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
        Known& k = known[slot];
        if (k.type == type && k.jobOffset == jobOffset)
            return k.is ? reinterpret_cast<T*>(reinterpret_cast<char*>(job) + k.castOffset) : nullptr;
        // Slots are never emptied, so the first free one on the probe path proves that this type
        // is not in the table yet.
        if (k.type) continue;
        T* cast = dynamic_cast<T*>(job);
        k = Known{type, jobOffset, cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(job) : 0,
                  cast != nullptr};
        return cast;
    }
    return dynamic_cast<T*>(job);
}

}  // namespace

QLibRootJob* QLibGetRootJob() {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return nullptr;
    ref_ptr<IUnknown> root;
    if (QLibFailed(mng->GetInstance(IID_QLibRootJob, root.OutPtr()))) return nullptr;
    // The pointer comes without a reference, as root gives its own back on return; the caller must
    // not release it.
    return dynamic_cast<QLibRootJob*>(root.Get());
}

QLibRootJob::QLibRootJob() {
    // Room set aside, not limits: clear() keeps the storage for the next frame. The three layer
    // lists change places by swap, so each needs the same room.
    m_drawables.reserve(100000);
    m_uiSprites.reserve(10000);
    m_allJobs.reserve(10000);
    m_layers.reserve(100);
    m_prevLayers.reserve(100);
    m_keptLayers.reserve(100);
    m_walkStack.reserve(10000);
    m_held.reserve(10000);
}

QLibRootJob::~QLibRootJob() {
    // Comes first because it runs further frames, which still use the members let go below.
    CloseAll();
    m_focus = nullptr;
    m_capture = nullptr;
    m_focusLimit = nullptr;
    m_mouse.Release();
    m_input.Release();
    m_layers.clear();
    m_prevLayers.clear();
    m_keptLayers.clear();
    m_drawTarget.Release();
    m_dirtyRects.Release();
    m_drawnRects.Release();
    m_prevDrawnRects.Release();
}

HRESULT QLibRootJob::SetDrawEnable(bool enable) {
    m_drawEnabled = enable;
    return QLIB_S_OK;
}

bool QLibRootJob::IsDrawEnabled() { return m_drawEnabled; }

HRESULT QLibRootJob::SetParent(QLibJob*, int32_t) { return QLIB_E_FAIL; }

// ---- frame

void QLibRootJob::CollectJob(QLibJob* job) {
    // Read once, before Process: the later passes use this copy even if the job changes its flags
    // during the frame.
    const uint32_t flags = job->GetFlags();
    FrameEntry entry{job, flags, nullptr, nullptr};
    if (flags & (JobFlags::Sprite | JobFlags::UI)) {
        entry.sprite = JobCast<QLibSprite>(job);
        if (flags & JobFlags::UI) entry.ui = JobCast<QLibUISprite>(job);
    }
    m_allJobs.push_back(entry);
    if ((flags & JobFlags::Sprite) && entry.sprite) {
        const int32_t index = int32_t(m_drawables.size());
        m_drawables.push_back(entry);
        bool openedNow = false;
        // The first sprite opens the root layer. Sprite A, effector E and sprite B at 0, 1 and 2
        // give a root layer 0..0 and a layer 1..2 for E. Later sprites join the newest layer, even
        // when they are not below E in the tree.
        if (m_layers.empty()) {
            FrameLayer root;
            root.first = root.last = index;
            root.target = m_drawTarget;
            m_layers.push_back(std::move(root));
            openedNow = true;
        }
        if ((flags & JobFlags::Layer) && (flags & JobFlags::LayerTarget)) {
            if (auto* effector = JobCast<QLibSpriteEffector>(job)) {
                // An effector that comes first has no sprite beneath it, so the root layer stays
                // but is marked empty.
                if (openedNow) m_layers[0].first = m_layers[0].last = -1;
                effector->SetParentTarget(m_layers.back().target.Get());
                if (flags & JobFlags::CachedLayer)
                    for (FrameLayer& l : m_layers) l.skip = true;
                FrameLayer layer;
                layer.job = effector;
                layer.first = index;
                layer.target = effector->GetTargetRef();
                m_layers.push_back(std::move(layer));
            }
        }
        m_layers.back().last = index;
    }
    if ((flags & JobFlags::UI) && entry.ui) m_uiSprites.push_back(entry);
    job->Process();
}

void QLibRootJob::WalkFrame() {
    // Pre-order: the job, then each child subtree in ascending priority. Children are
    // read after the job's processing, so what it adds or removes counts this frame.
    // Every visited job is held until the frame ends.
    m_walkStack.clear();
    m_walkStack.push_back(this);
    while (!m_walkStack.empty()) {
        QLibJob* job = m_walkStack.back();
        m_walkStack.pop_back();
        // The root was pushed without a reference, so holding it would release one too many at the
        // end.
        if (job != this) m_held.push_back(job);  // referenced when it was pushed
        CollectJob(job);
        const size_t mark = m_walkStack.size();
        job->AppendChildren(&m_walkStack);
        // Children A, B, C become C, B, A on the stack, so A is popped first and its subtree goes
        // before B. They are referenced while waiting, since A's Process may detach B.
        std::reverse(m_walkStack.begin() + ptrdiff_t(mark), m_walkStack.end());
        for (size_t i = mark; i < m_walkStack.size(); ++i) m_walkStack[i]->AddRef();
    }
}

HRESULT QLibRootJob::ProcessFrame() {
    // A frame asked for from inside a frame (a job's update) would pull the lists from
    // under the walk; it is refused.
    if (m_inFrame) return QLIB_E_FAIL;
    m_allJobs.clear();
    m_drawables.clear();
    m_uiSprites.clear();
    // With L0 and L1 from the last two frames, m_keptLayers gets L0, m_prevLayers L1, and m_layers
    // is empty. DirtyPass needs their targets alive, as a sprite's previous draw state can name
    // one of them.
    m_keptLayers.swap(m_prevLayers);  // the layers of the two frames before stay alive
    m_prevLayers.swap(m_layers);
    m_layers.clear();
    m_inFrame = true;
    WalkFrame();
    if (m_drawEnabled && m_drawTarget) {
        // Type 1 gets all three passes, type 2 is marked but not painted here, and other types get
        // input only. With drawing disabled even input is left out.
        const uint32_t type = m_drawTarget->GetType();
        if ((type == 1 || type == 2) && m_dirtyRects) DirtyPass();
        InputPass();
        if (type == 1 && m_dirtyRects) DrawPass();
    }
    m_keptLayers.clear();
    // The lists hold plain pointers, so no job is let go before the passes are over. m_inFrame is
    // still set, so a job destroyed here cannot start a frame.
    for (QLibJob* job : m_held) job->Release();
    m_held.clear();
    m_inFrame = false;
    return QLIB_S_OK;
}

void QLibRootJob::DirtyPass() {
    std::swap(m_drawnRects, m_prevDrawnRects);
    m_drawnRects->Clear();
    for (size_t i = 0; i < m_layers.size(); ++i) {
        FrameLayer& layer = m_layers[i];
        if (layer.skip) continue;
        if (i > 0 && layer.job) {
            // Going upward, the layer below has already marked its changes when its region is
            // passed on.
            const FrameLayer& below = m_layers[i - 1];
            IQMultiRects* region = (!below.skip && below.target) ? below.target->GetMultiRects() : nullptr;
            layer.job->InvalidateLayer(region);
        }
        if (layer.first < 0) continue;
        IQDrawTarget* target = layer.target.Get();
        for (int32_t k = layer.first; k <= layer.last; ++k) {
            const FrameEntry& e = m_drawables[size_t(k)];
            // The walk lists a parent before its children, so its state is already updated, unless
            // its layer is skipped.
            const SpriteDrawState* parentState = nullptr;
            if (QLibJob* parent = e.job->GetParent())
                if (parent->GetFlags() & JobFlags::Sprite)
                    if (auto* ps = JobCast<QLibSprite>(parent)) parentState = ps->GetDrawState();
            // Also called for sprites that draw nothing, because their children build on their
            // state.
            const bool changed = e.sprite->UpdateDrawState(parentState, target);
            if (!changed || !(e.flags & JobFlags::Draws)) continue;
            // Old and new place both need repainting: a move from x 0..10 to 20..30 uncovers the
            // first and covers the second.
            for (const SpriteDrawState* s : {e.sprite->GetDrawState(), e.sprite->GetPrevDrawState()})
                if (s->target)
                    if (QLibMultiRects* region = s->target->GetMultiRects()) region->AddSprite(s);
        }
    }
}

void QLibRootJob::DrawPass() {
    if (m_layers.empty()) {
        QLibMultiRects* region = m_drawTarget->GetMultiRects();
        if (region && region->GetCount() != 0) {
            const int32_t count = region->GetCount();
            const RECT* rects = region->GetRects();
            if (m_clearDirty)
                for (int32_t r = 0; r < count; ++r) m_drawTarget->Clear(&rects[r]);
            m_drawnRects->AddRects(region);
        }
    }
    for (size_t i = 0; i < m_layers.size(); ++i) {
        FrameLayer& layer = m_layers[i];
        IQDrawTarget* target = layer.target.Get();
        QLibMultiRects* region = target ? target->GetMultiRects() : nullptr;
        const int32_t count = region ? region->GetCount() : 0;
        if (count == 0 || layer.skip || !target) {
            if (layer.first >= 0)
                for (int32_t k = layer.first; k <= layer.last; ++k) {
                    const FrameEntry& e = m_drawables[size_t(k)];
                    if (!(e.flags & JobFlags::Draws)) continue;
                    // The pair is called even when nothing is painted, so a drawing sprite gets it
                    // once in every DrawPass.
                    e.sprite->BeginDraw();
                    e.sprite->EndDraw();
                }
            continue;
        }
        const RECT* rects = region->GetRects();
        if (i == 0 && m_clearDirty)
            for (int32_t r = 0; r < count; ++r) target->Clear(&rects[r]);
        IQBg* picture = target->GetBg();
        if (layer.first >= 0)
            for (int32_t k = layer.first; k <= layer.last; ++k) {
                const FrameEntry& e = m_drawables[size_t(k)];
                if (!(e.flags & JobFlags::Draws)) continue;
                const SpriteDrawState* state = e.sprite->GetDrawState();
                e.sprite->BeginDraw();
                // Going sprite by sprite keeps the order inside each rectangle: later sprites
                // cover earlier ones.
                if (state->visible)
                    for (int32_t r = 0; r < count; ++r) e.sprite->Draw(picture, state, &rects[r]);
                e.sprite->EndDraw();
            }
        // Only the top layer's region counts as drawn. It is noted before the clearing below,
        // which with a single layer empties this same region.
        if (i + 1 == m_layers.size()) m_drawnRects->AddRects(region);
        if (i == 0)
            region->Clear();
        else if (layer.job)
            layer.job->FinishLayer();
    }
    // Covers two frames: if frame 1 draws A, frame 2 B and frame 3 nothing, this holds A and B
    // after frame 2 and B alone after frame 3.
    m_dirtyRects->Clear();
    m_dirtyRects->AddRects(m_drawnRects.Get());
    m_dirtyRects->AddRects(m_prevDrawnRects.Get());
}

// ---- set-up

namespace {

ref_ptr<QLibMultiRects> MakeRegion(const RECT& area) {
    ref_ptr<QLibMultiRects> r(new QLibMultiRects);
    const SIZE cell{16, 32};
    r->Init(&area, &cell);
    return r;
}

}  // namespace

ref_ptr<IQDrawTarget> QLibCreateDrawTarget(const SIZE* size) {
    ref_ptr<IQDrawTarget> out;
    if (!size) return out;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> obj;
        if (QLibSucceeded(mng->CreateInstance(QLibDrawTarget2D::CLSID, obj.OutPtr())))
            if (auto* t = dynamic_cast<IQDrawTarget*>(obj.Get())) out.Reset(t);
    }
    if (!out) out.Reset(new QLibDrawTarget2D);  // the class is linked in; no row needed
    // A target lacking its picture or region is dropped, so callers can use both without a test.
    if (QLibFailed(out->Create(size)) || !out->GetBg() || !out->GetMultiRects()) out.Release();
    return out;
}

HRESULT QLibRootJob::Initialize(const SIZE* size) {
    ref_ptr<IQDrawTarget> target = QLibCreateDrawTarget(size);
    // A null size ends here too, so size can be read below. After a failure the former target and
    // regions stay in place.
    if (!target) {
        QLibErrorChannel().Printf("QLibRootJob::Initialize: 描画先を作成できません(%dx%d)", size ? size->cx : 0,
                                  size ? size->cy : 0);
        return QLIB_E_FAIL;
    }
    m_drawTarget = target;
    m_drawTarget->GetMultiRects()->AddRect(nullptr);
    const RECT area{0, 0, size->cx, size->cy};
    m_dirtyRects = MakeRegion(area);
    m_prevDrawnRects = MakeRegion(area);
    m_drawnRects = MakeRegion(area);
    return QLIB_S_OK;
}

const SIZE* QLibRootJob::GetScreenSize() { return m_drawTarget ? m_drawTarget->GetSize() : nullptr; }

HRESULT QLibRootJob::SetDrawTarget(IQDrawTarget* target, bool clearDirty) {
    m_clearDirty = clearDirty;
    if (target && target != m_drawTarget.Get())
        if (QLibMultiRects* region = target->GetMultiRects()) region->AddRect(nullptr);
    if (target != m_drawTarget.Get()) m_drawTarget.Reset(target);
    return QLIB_S_OK;
}

IQDrawTarget* QLibRootJob::GetDrawTarget() { return m_drawTarget.Get(); }

HRESULT QLibRootJob::SetInputDevices(IQMouse* mouse, IQInput* input) {
    m_mouse.Reset(mouse);
    m_input.Reset(input);
    return QLIB_S_OK;
}

HRESULT QLibRootJob::GetInputDevices(IQMouse** mouse, IQInput** input) {
    // The caller must release what it gets. A missing device leaves the caller's pointer untouched
    // and still returns success, so set it to null beforehand.
    if (mouse && m_mouse) {
        m_mouse->AddRef();
        *mouse = m_mouse.Get();
    }
    if (input && m_input) {
        m_input->AddRef();
        *input = m_input.Get();
    }
    return QLIB_S_OK;
}

HRESULT QLibRootJob::CloseAll() {
    const bool enabled = IsDrawEnabled();
    SetDrawEnable(false);
    ProcessFrame();
    std::vector<QLibJob*> children;
    AppendChildren(&children);
    // All are held before the first is closed, since one Close may let go of a sibling.
    for (QLibJob* child : children) child->AddRef();
    for (QLibJob* child : children) child->Close();
    for (QLibJob* child : children) child->Release();
    ProcessFrame();
    SetDrawEnable(enabled);
    return QLIB_S_OK;
}

HRESULT QLibRootJob::SetScreenRects(const RECT* window, const RECT* screen) {
    if (window) m_windowRect = *window;
    if (screen) m_screenRect = *screen;
    // Only the mouse present now gets the mapping; SetInputDevices does not pass it on, so the
    // devices go in first.
    if (m_mouse) m_mouse->SetMapping(&m_windowRect, &m_screenRect);
    return QLIB_S_OK;
}

HRESULT QLibRootJob::GetScreenRects(RECT* window, RECT* screen) {
    if (window) *window = m_windowRect;
    if (screen) *screen = m_screenRect;
    return QLIB_S_OK;
}

IQDrawTarget* QLibRootJob::GetCurrentTarget() {
    // During the walk this is the layer the current job falls into; an effector sees its own,
    // because CollectJob opens the layer before Process.
    if (!m_layers.empty() && m_layers.back().target) return m_layers.back().target.Get();
    return m_drawTarget.Get();
}

IQMultiRects* QLibRootJob::GetDirtyRects() { return m_dirtyRects.Get(); }

bool QLibRootJob::IsOnScreen(int32_t x, int32_t y) const {
    const RECT& r = m_screenRect;
    // The right and bottom edges are outside: with {0, 0, 640, 480}, x = 639 is on the screen and
    // x = 640 is not.
    return r.left < r.right && r.top < r.bottom && r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}
