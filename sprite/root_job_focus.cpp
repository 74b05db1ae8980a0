// The root job's focus, focus limit and capture, and the per-frame input pass.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "shell/mouse.h"
#include "sprite/root_job.h"
#include "sprite/ui_sprite.h"

namespace {

// GetState answers with a bit mask, and this is the bit the direction keys are tested with, so a
// held key moves the focus again at each repeat.
constexpr uint32_t kPressed = 0x10;  // a new press or an auto-repeat

bool Pressed(IQInput* input, uint32_t key) { return (input->GetState(key) & kPressed) != 0; }

}  // namespace

// Climbs from the job through its parents, so the limit job itself counts as inside, and so does
// everything below it at any depth. Once a limit is set, a null job is outside.
bool QLibRootJob::IsInsideFocusLimit(QLibJob* job) {
    if (!m_focusLimit) return true;
    for (QLibJob* j = job; j; j = j->GetParent())
        if (j == m_focusLimit) return true;
    return false;
}

// Compares pointers only and never looks into the sprite, so a link whose sprite may be gone can
// be checked here before it is followed.
bool QLibRootJob::IsFrameUISprite(const QLibUISprite* sprite) const {
    if (!sprite) return false;
    for (const FrameEntry& e : m_uiSprites)
        if (e.ui == sprite) return true;
    return false;
}

QLibUISprite* QLibRootJob::GetFocus() { return m_focus; }
QLibJob* QLibRootJob::GetFocusLimit() { return m_focusLimit; }
QLibUISprite* QLibRootJob::GetCapture() { return m_capture; }

// Under a capture this returns success without moving anything, which is why SetCapture and
// SetInputStop compare m_focus afterwards instead of trusting the result alone. A refused sprite
// leaves the old focus in place, with no callback run.
HRESULT QLibRootJob::SetFocus(QLibUISprite* sprite) {
    if (m_capture) return QLIB_S_OK;
    if (!sprite) {
        m_givenBack = nullptr;
        if (QLibUISprite* old = m_focus) {
            // Cleared before the callback, so OnUnfocus already finds no focus. When the focus
            // passes to another sprite, the old one is still m_focus during its OnUnfocus.
            m_focus = nullptr;
            old->OnUnfocus();
        }
        return QLIB_S_OK;
    }
    const SpriteDrawState* s = sprite->GetDrawState();
    if (sprite->GetRoot() != this || s->uiFlags != 0 || !s->visible || !IsInsideFocusLimit(sprite)) return QLIB_E_FAIL;
    // Each accepted move wipes the given-back mark, so a caller that wants it must set it after
    // SetFocus returns. The sprite that already has the focus gets no shortcut: it receives
    // OnUnfocus and then OnFocus again.
    m_givenBack = nullptr;
    if (m_focus) m_focus->OnUnfocus();
    m_focus = sprite;
    sprite->OnFocus();
    return QLIB_S_OK;
}

HRESULT QLibRootJob::SetFocusLimit(QLibJob* job) {
    // Stored first, because the test that follows must judge the focus by the new limit.
    m_focusLimit = job;
    if (job && m_focus && !IsInsideFocusLimit(m_focus)) SetFocus(nullptr);
    return QLIB_S_OK;
}

HRESULT QLibRootJob::SetCapture(QLibUISprite* sprite) {
    if (!sprite) {
        // Releasing leaves the focus where it is; it merely becomes movable again.
        m_capture = nullptr;
        return QLIB_S_OK;
    }
    if (!m_capture) {
        // The focus has to move before m_capture is set, since SetFocus does nothing under a
        // capture. Asking again for the sprite that holds the capture skips this and succeeds.
        SetFocus(sprite);
        if (m_focus != sprite) return QLIB_E_FAIL;
    } else if (m_capture != sprite) {
        return QLIB_E_FAIL;
    }
    m_capture = sprite;
    return QLIB_S_OK;
}

// Starting a stop only records the barrier. The focus is dropped later, when InputPass meets the
// barrier as a modal entry above it, and that sprite waits in m_stoppedFocus until null arrives
// here.
void QLibRootJob::SetInputStop(QLibJob* barrier) {
    m_inputStop = barrier;
    if (barrier) return;
    QLibUISprite* kept = std::exchange(m_stoppedFocus, nullptr);
    if (kept && !m_focus && SetFocus(kept) == QLIB_S_OK && m_focus == kept) m_givenBack = kept;
}

bool QLibRootJob::IsClickOnDisabled() {
    return m_pointerOnDisabled && m_mouse && (m_mouse->GetButton(0) & (QLIB_MOUSE_DOWN | QLIB_MOUSE_DOUBLE)) != 0;
}

bool QLibRootJob::IsFocusGivenBack(const QLibUISprite* sprite) const {
    return sprite && sprite == m_focus && sprite == m_givenBack;
}

void QLibRootJob::OnJobLeaving(QLibJob* job) {
    // The capture goes first: while it is set the focus cannot be cleared, and a
    // leaving job must not stay behind as the focus.
    if (m_capture && static_cast<QLibJob*>(m_capture) == job) SetCapture(nullptr);
    // This runs the leaving job's own OnUnfocus, so the job must still be intact when it reports
    // that it leaves.
    if (m_focus && static_cast<QLibJob*>(m_focus) == job) SetFocus(nullptr);
    if (m_focusLimit == job) SetFocusLimit(nullptr);
    // A stop that goes without ending (its job closed) gives nothing back.
    if (m_inputStop == job) {
        m_inputStop = nullptr;
        m_stoppedFocus = nullptr;
    }
    if (m_stoppedFocus && static_cast<QLibJob*>(m_stoppedFocus) == job) m_stoppedFocus = nullptr;
    if (m_givenBack && static_cast<QLibJob*>(m_givenBack) == job) m_givenBack = nullptr;
    // A question, box or menu that closes uncovers the screen under a pointer that may
    // not move again: the next frame takes the pointer's place as a move would, so that
    // the list entry or button under it has the focus (and a right click finds it).
    if ((job->GetFlags() & JobFlags::Modal) && m_mouse) {
        m_mouse->MarkMoved();
        // Stays set until an InputPass sees the mouse as moved, which may be later than the next
        // call.
        m_pointerAnew = true;
    }
}

// Gives the entry's box in whole pixels, or false when a coordinate is not finite or lies beyond
// 1e9. That bound keeps the casts within int32, and for transformed corners also the width (at
// most 2e9) and the sums for the centre. Corners (10,5), (50,25), (30,45) and (-10,25) give left
// -10, top 5, width 60, height 40 and centre (20,25).
bool QLibRootJob::FocusBox(const FrameEntry& e, Box* box) {
    const SpriteDrawState* s = e.ui->GetDrawState();
    if (s->transform) {
        float minX = s->corners[0][0], maxX = minX, minY = s->corners[0][1], maxY = minY;
        for (int i = 1; i < 4; ++i) {
            minX = std::fmin(minX, s->corners[i][0]);
            maxX = std::fmax(maxX, s->corners[i][0]);
            minY = std::fmin(minY, s->corners[i][1]);
            maxY = std::fmax(maxY, s->corners[i][1]);
        }
        if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY) ||
            std::fabs(minX) > 1e9f || std::fabs(maxX) > 1e9f || std::fabs(minY) > 1e9f || std::fabs(maxY) > 1e9f)
            return false;
        box->left = int32_t(minX);
        box->top = int32_t(minY);
        box->width = int32_t(maxX - minX);
        box->height = int32_t(maxY - minY);
    } else {
        if (!std::isfinite(s->x) || !std::isfinite(s->y) || std::fabs(s->x) > 1e9f || std::fabs(s->y) > 1e9f)
            return false;
        box->left = int32_t(s->x);
        box->top = int32_t(s->y);
        e.ui->GetSize(&box->width, &box->height);
    }
    box->right = box->left + box->width;
    box->bottom = box->top + box->height;
    box->cx = (box->right + box->left) / 2;
    box->cy = (box->bottom + box->top) / 2;
    return true;
}

// Prefers the sprite whose top left corner is nearest the screen's origin, with height weighing
// ten times as much as width: (300,0) scores 90000 and beats (0,100) with 100000. The walk goes
// from the topmost sprite down, so an equal score keeps the upper one.
QLibUISprite* QLibRootJob::FindFirstFocus() {
    QLibUISprite* best = nullptr;
    int64_t bestScore = 0;
    for (size_t i = m_uiSprites.size(); i-- > 0;) {
        const FrameEntry& e = m_uiSprites[i];
        const SpriteDrawState* s = e.ui->GetDrawState();
        if (!s->visible) continue;
        // A visible modal sprite ends the search, and is no candidate itself: whatever lies below
        // it must not get the focus.
        if (e.flags & JobFlags::Modal) break;
        if (s->uiFlags != 0 || !e.ui->GetFocusLinks() || !IsInsideFocusLimit(e.job)) continue;
        Box box;
        if (!FocusBox(e, &box)) continue;
        const int32_t x0 = box.left, y0 = box.top;
        // A plain sprite qualifies when its top left or its bottom right corner is on the screen;
        // for a transformed one only the top left corner of its bounding box is asked.
        const int32_t xEnd = s->transform ? x0 : x0 + box.width, yEnd = s->transform ? y0 : y0 + box.height;
        if (!IsOnScreen(x0, y0) && !IsOnScreen(xEnd, yEnd)) continue;
        const int64_t d = int64_t(x0) * x0 + 10 * int64_t(y0) * y0;
        if (!best || d < bestScore) {
            best = e.ui;
            bestScore = d;
        }
    }
    return best;
}

// Searches in up to four passes, each with a wider cone opening from the focus towards the
// direction (4 left, 6 right, 8 up, 2 down). The first pass that finds anything decides, so a
// sprite nearly straight ahead beats a closer one that only a wider cone reaches.
QLibUISprite* QLibRootJob::FindNearestFocus(int32_t direction) {
    if (!m_focus || m_uiSprites.empty()) return nullptr;
    if (direction != 2 && direction != 4 && direction != 6 && direction != 8) return nullptr;
    Box f;
    {
        FrameEntry fe{m_focus, 0, m_focus, m_focus};
        if (!FocusBox(fe, &f)) return nullptr;
    }
    const float fl = float(f.left), ft = float(f.top), fr = float(f.right), fb = float(f.bottom);
    static constexpr float kSlopes[4] = {0.0005f, 0.5f, 1.0f, 5.0f};
    const bool sideways = direction == 4 || direction == 6;
    for (float slope : kSlopes) {
        // The slope is the sideways spread per pixel of distance, and the vertical tests need its
        // inverse. At 0.5, going right from a box with right 100, top 40 and bottom 60, a corner
        // at x 140 counts between y 20 and 80. Going down, k is 2, and 40 pixels below the box the
        // cone reaches 20 pixels past either side.
        const float k = sideways ? slope : 1.0f / slope;
        QLibUISprite* best = nullptr;
        float bestScore = 0.0f;
        for (size_t i = m_uiSprites.size(); i-- > 0;) {
            const FrameEntry& e = m_uiSprites[i];
            const SpriteDrawState* s = e.ui->GetDrawState();
            if (!s->visible) continue;
            if (e.flags & JobFlags::Modal) break;
            if ((e.flags & JobFlags::MouseBlock) || e.ui == m_focus || s->uiFlags != 0 || !e.ui->GetFocusLinks() ||
                !IsInsideFocusLimit(e.job))
                continue;
            Box c;
            if (!FocusBox(e, &c)) continue;
            // The centre must lie ahead too, so a large sprite that overlaps the focus is not
            // taken just because one corner sticks out on that side.
            bool ahead = false;
            switch (direction) {
                case 6: ahead = c.cx > f.cx; break;
                case 4: ahead = c.cx < f.cx; break;
                case 8: ahead = c.cy < f.cy; break;
                default: ahead = c.cy > f.cy; break;
            }
            if (!ahead) continue;
            const float pts[4][2] = {{float(c.left), float(c.top)},
                                     {float(c.right), float(c.top)},
                                     {float(c.left), float(c.bottom)},
                                     {float(c.right), float(c.bottom)}};
            // One corner inside the cone is enough. Even the narrowest slope widens a little,
            // which lets a neighbour in the same row pass the strict comparisons: 10 pixels on, a
            // top edge of 40 is tested against 39.995.
            bool inCone = false;
            for (const auto& p : pts) {
                const float px = p[0], py = p[1];
                switch (direction) {
                    case 6: inCone = px >= fr && ft - (px - fr) * k < py && py < fb + (px - fr) * k; break;
                    case 4: inCone = px < fl && ft - (fl - px) * k < py && py < fb + (fl - px) * k; break;
                    case 8: inCone = py < ft && py < ft + (px - fl) * k && py < ft - (px - fr) * k; break;
                    default: inCone = py >= fb && py > fb - (px - fl) * k && py > fb + (px - fr) * k; break;
                }
                if (inCone) break;
            }
            if (!inCone) continue;
            // A quarter of the focus's own size is forgiven on each axis: with a focus 100 wide,
            // centres 20 apart count as 0 and centres 60 apart as 35.
            const int32_t ax = std::max(0, std::abs(c.cx - f.cx) - f.width / 4);
            const int32_t ay = std::max(0, std::abs(c.cy - f.cy) - f.height / 4);
            const float fax = float(ax), fay = float(ay);
            // Being off the line costs fifty times as much as distance along it. Going right, a
            // sprite 100 ahead and level scores 10000 and wins over one 30 ahead but 20 off, with
            // 20900.
            const float d = sideways ? 50.0f * fay * fay + fax * fax : 50.0f * fax * fax + fay * fay;
            if (!best || d < bestScore) {
                best = e.ui;
                bestScore = d;
            }
        }
        if (best) return best;
    }
    return nullptr;
}

// Lets the pointer choose the focus first, then the direction keys if the pointer did not, and
// last hands the input to each UI sprite, topmost first. The sprites thus see the focus as this
// frame's pointer and keys left it.
void QLibRootJob::InputPass() {
    // The key part reads this only when the pointer part made no SetFocus call, so it is still the
    // current focus there.
    QLibUISprite* const f0 = m_focus;
    QLibUISprite* hovered = nullptr;
    bool mouseHandled = false;
    m_pointerOnDisabled = false;
    // The first pass that sees the move a closing box marked: the pointer's place taken.
    const bool anew = m_pointerAnew && m_mouse && m_mouse->IsMoved();
    if (anew) m_pointerAnew = false;
    if (m_mouse && !m_uiSprites.empty()) {
        const POINT* pos = m_mouse->GetPos();
        for (size_t i = m_uiSprites.size(); i-- > 0;) {
            const FrameEntry& e = m_uiSprites[i];
            const SpriteDrawState* s = e.ui->GetDrawState();
            if (!s->visible) continue;
            // Nothing beneath a visible modal sprite can be hovered, and the modal sprite itself
            // does not take the pointer here.
            if (e.flags & JobFlags::Modal) break;
            if (!IsInsideFocusLimit(e.job)) continue;
            if (s->uiFlags != 0) {
                // A disabled widget under the pointer (a greyed button) covers what lies
                // below it: it takes the pointer, and a click on it, and does nothing. Only
                // one that is drawn there: faded out (alpha 0) or clipped away it covers
                // nothing.
                if ((s->uiFlags & UIFlags::Disabled) && s->alpha != 0 && pos && e.ui->HitTest(pos)) {
                    m_pointerOnDisabled = true;
                    break;
                }
                continue;
            }
            if (!pos || !e.ui->HitTest(pos)) continue;
            // Such a sprite covers those below it but is not hovered itself, so hovered stays
            // null.
            if (e.flags & JobFlags::MouseBlock) break;
            hovered = e.ui;
            // The pointer moved onto it, or the left button went down on it: a click under
            // a pointer at rest (a screen that opened beneath it) reaches the widget too.
            const bool pressed = (m_mouse->GetButton(0) & (QLIB_MOUSE_DOWN | QLIB_MOUSE_DOUBLE)) != 0;
            // With the pointer at rest and no press the sprite is only noted as hovered. The keys
            // stay in charge and can move the focus away from under the pointer.
            if (m_mouse->IsMoved() || pressed) {
                SetFocus(e.ui);
                // The place taken after a box closed: the user moved nothing, so the
                // focus comes silently, as one given back.
                if (anew && !pressed && m_focus == e.ui) m_givenBack = e.ui;
                mouseHandled = true;
            }
            break;
        }
    }
    if (m_input && !mouseHandled) {
        IQInput* input = m_input.Get();
        if (!f0) {
            // With no focus, whichever direction key is pressed just brings in the first focus;
            // its direction does not matter.
            for (uint32_t key : {FocusKeys::Left, FocusKeys::Right, FocusKeys::Up, FocusKeys::Down}) {
                if (!Pressed(input, key)) continue;
                if (QLibUISprite* first = FindFirstFocus()) SetFocus(first);
                break;
            }
        } else if (!hovered && !f0->GetFocusLinks()) {
            // A focus without links cannot be left by key, so it goes as soon as the pointer is on
            // no sprite that can be hovered.
            SetFocus(nullptr);
        } else if (const FocusLinks* links = f0->GetFocusLinks()) {
            struct Word {
                const FocusLink* link;
                uint32_t key;
                int32_t direction;
            };
            const Word words[4] = {{&links->left, FocusKeys::Left, 4},
                                   {&links->right, FocusKeys::Right, 6},
                                   {&links->up, FocusKeys::Up, 8},
                                   {&links->down, FocusKeys::Down, 2}};
            for (const Word& w : words) {
                // A link that stays passes the turn to the next key, while the first pressed key
                // with another link ends the loop, target or not. Left and Up together therefore
                // follow left, unless the left link is kStay.
                if (w.link->code == FocusLink::kStay || !Pressed(input, w.key)) continue;
                const FocusLink link = *w.link;
                QLibUISprite* target = nullptr;
                int32_t search = 0;
                switch (link.code) {
                    // Only kNearest searches in the key's own direction; the four fixed codes can
                    // send, say, the Down key searching to the left.
                    case FocusLink::kNearest: search = w.direction; break;
                    case FocusLink::kLeft: search = 4; break;
                    case FocusLink::kRight: search = 6; break;
                    case FocusLink::kUp: search = 8; break;
                    case FocusLink::kDown: search = 2; break;
                    case FocusLink::kToSprite:
                        // Only a sprite of this frame's tree: a stale link moves nothing.
                        if (IsFrameUISprite(link.sprite)) target = link.sprite;
                        break;
                    default: break;
                }
                if (search) target = FindNearestFocus(search);
                if (target) SetFocus(target);
                break;
            }
        }
    }
    if (m_mouse && m_focus && !m_focus->GetFocusLinks()) m_mouse->ResetHideTimer();

    QLibUISprite* const f1 = m_focus;
    bool reached = false;
    IQMouse* mouse = m_mouse.Get();
    for (size_t i = m_uiSprites.size(); i-- > 0;) {
        const FrameEntry& e = m_uiSprites[i];
        uint32_t flags = e.ui->GetDrawState()->uiFlags;
        // Set before the modal test, so a modal sprite that has the focus itself, or lies below
        // it, does not take it away.
        if (e.ui == f1) reached = true;
        if ((e.flags & JobFlags::Modal) && !reached && m_focus) {
            QLibUISprite* const dropped = m_focus;
            SetFocus(nullptr);
            // Only the focus dropped by the stop's barrier is remembered; one dropped by another
            // modal job is not given back. Under a capture SetFocus changes nothing, hence the
            // look at m_focus.
            if (e.job == m_inputStop && !m_focus) m_stoppedFocus = dropped;
        }
        // Added to the copy handed to OnInput only; the sprite's draw state keeps its own flags.
        if (m_focusLimit && !IsInsideFocusLimit(e.job)) flags |= UIFlags::Locked;
        // A sprite without focus links gets no key input, just the mouse.
        e.ui->OnInput(flags, mouse, e.ui->GetFocusLinks() ? m_input.Get() : nullptr);
    }
}
