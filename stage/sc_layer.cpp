/*
 * Runs a layer's change from one picture to the next. SetSprite puts the new picture in and notes
 * the alpha of both, Update moves the two alphas along the clock each frame, and FinishChange
 * closes the old picture and makes the incoming one current. A new picture, the end of the time
 * and the start or end of the layer all pass through FinishChange, so at most two pictures are
 * held.
 */
#include "stage/sc_layer.h"

#include <algorithm>

#include "core/if_singleton.h"
#include "shell/display.h"
#include "sprite/root_job.h"
#include "sprite/sprite_matrix.h"
#include "stage/ease.h"

bool operator==(const PlaneInfo& a, const PlaneInfo& b) {
    // Only the low byte of alpha is compared, so -1 equals 255.
    return a.x == b.x && a.y == b.y && uint8_t(a.alpha) == uint8_t(b.alpha) && a.zoomX == b.zoomX && a.zoomY == b.zoomY;
}

QLibScLayer::QLibScLayer() { SetFlags(1); }

QLibScLayer::~QLibScLayer() = default;

uint8_t QLibScLayer::IncomingAlphaAt(uint32_t T, int32_t e, uint8_t target) {
    const int32_t t90 = int32_t(double(T) * 0.9);
    if (t90 > 0 && e < t90) {
        const int32_t eased = Ease(1, t90, e, 0, target);
        // The eased value is raised by a fifth and capped: with a target of 200, an eased 100
        // gives 120, and the target is reached once the eased value passes about 167.
        return uint8_t(std::min<int32_t>(target, int32_t(1.2 * double(eased))));
    }
    return target;
}

uint8_t QLibScLayer::CurrentAlphaAt(uint32_t T, int32_t e, uint8_t full) {
    const int32_t t50 = int32_t(double(T) * 0.5);
    const int32_t t30 = int32_t(double(T) * 0.3);
    if (e < t30) return full;
    if (t50 > 0 && e < t30 + t50) return uint8_t(std::min<int32_t>(full, Ease(3, t50, e - t30, full, 0)));
    return 0;
}

HRESULT QLibScLayer::SetSprite(QLibSprite* sprite, uint32_t time) {
    // Keeps the picture alive while FinishChange lets go of the outgoing one, which may be this
    // same sprite.
    ref_ptr<QLibSprite> hold(sprite);
    FinishChange();
    // Tested after the finish, so handing over the picture that is just fading in completes its
    // change and starts no other.
    if (sprite == m_current.Get()) return QLIB_S_OK;
    m_changeTime = time;
    if (time == 0) {
        // The closed picture is let go at once: kept as current, a layer rejoining the
        // tree would attach it again.
        if (m_current) {
            m_current->Close();
            m_current.Release();
        }
        if (sprite) {
            m_current = hold;
            AddChild(sprite, 0);
        }
    } else {
        m_clock.Start(0, 0);
        if (sprite) {
            m_incoming = hold;
            AddChild(sprite, 0);
        }
        m_changing = true;
    }
    // Update overwrites the sprites' alphas during the fade, so the values it fades from and to
    // are noted here.
    m_currentAlpha = m_current ? m_current->GetAlpha() : 0;
    m_incomingAlpha = m_incoming ? m_incoming->GetAlpha() : 0;
    return QLIB_S_OK;
}

HRESULT QLibScLayer::FinishChange() {
    if (!m_changing) return QLIB_S_OK;
    m_clock.Start(int32_t(m_changeTime), 0);
    if (m_current) {
        m_current->Close();
        m_current.Release();
    }
    if (m_incoming) {
        m_current = std::move(m_incoming);
        m_incoming.Release();
        // The last Update may have stopped short of the target, above all when the change is cut
        // off early.
        m_current->SetAlpha(m_incomingAlpha);
    }
    m_changeTime = 0;
    m_changing = false;
    return QLIB_S_OK;
}

bool QLibScLayer::IsChanging() { return m_clock.GetTime() < int32_t(m_changeTime); }

void QLibScLayer::Update() {
    QLibSprite::Update();
    if (!IsChanging()) {
        FinishChange();
        return;
    }
    if (m_incoming) {
        const int32_t e = m_clock.GetTime();
        if (e >= 0) m_incoming->SetAlpha(IncomingAlphaAt(m_changeTime, e, m_incomingAlpha));
    }
    if (m_current) {
        const int32_t e = m_clock.GetTime();
        if (e >= int32_t(double(m_changeTime) * 0.3))
            m_current->SetAlpha(CurrentAlphaAt(m_changeTime, e, m_currentAlpha));
    }
}

int32_t QLibScLayer::ScreenHeight(QLibJob* job) {
    int32_t w = 0, h = 0;
    if (IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay)) display->GetLogicalSize(&w, &h, nullptr);
    if (h <= 0 && job) {
        if (auto* root = dynamic_cast<QLibRootJob*>(job->GetRoot()))
            if (const SIZE* s = root->GetScreenSize()) h = s->cy;
    }
    return h > 0 ? h : 1200;
}

HRESULT QLibScLayer::SetPlaneInfo(const PlaneInfo* info) {
    if (!info) return QLIB_S_OK;
    m_planeInfo = *info;
    // While a change runs the values belong to the picture coming in: the outgoing one
    // keeps its place while it fades out, and the incoming one fades in to the alpha
    // given here.
    QLibSprite* target = m_incoming ? m_incoming.Get() : m_current.Get();
    if (!target) return QLIB_S_OK;
    int32_t w = 0, h = 0;
    target->GetSize(&w, &h);
    // On a screen 1200 high, a picture 800 high with y 50 gets its top edge at 50 + 1200 - 800 =
    // 450.
    target->SetPosition(info->x, info->y + ScreenHeight(this) - h, 0);
    // Set on the sprite, the alpha would be overwritten by the next Update; as the fade's target
    // it lasts.
    if (target == m_incoming.Get())
        m_incomingAlpha = uint8_t(info->alpha);
    else
        target->SetAlpha(uint8_t(info->alpha));
    if (info->zoomX != 4096 || info->zoomY != 4096) {
        QLibSpriteMatrix matrix;
        matrix.SetScale(float(info->zoomX) / 4096.0f, float(info->zoomY) / 4096.0f);
        matrix.Build(target);
    }
    return QLIB_S_OK;
}

void QLibScLayer::OnStart() {
    QLibSprite::OnStart();
    FinishChange();
    // OnEnd closes the current picture but keeps the reference, so a layer that starts again can
    // attach it here.
    if (m_current && !m_current->IsAttached()) AddChild(m_current.Get(), 0);
}

void QLibScLayer::OnEnd() {
    FinishChange();
    if (m_current) m_current->Close();
    QLibSprite::OnEnd();
}
