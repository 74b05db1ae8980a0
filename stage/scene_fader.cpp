/*
 * Covers a stage change with a picture of the old scene, then runs a fade plug-in over the new
 * stage. Prepare makes the effector and its plug-in and Start hands over the fade plug-in; from
 * then on m_frame, raised once per BeginDraw, decides what Update and Draw do. Update must run
 * before the first BeginDraw, because the capture is taken from the parent picture that Update
 * stored.
 */
#include "stage/scene_fader.h"

#include "core/engine_factories.h"
#include "core/interface_mng.h"
#include "sprite/root_job.h"
#include "sprite/sprite_factories.h"

namespace {

// Null when the factory gives no IQBg; a null picture gives a new bitmap with nothing copied into
// it.
ref_ptr<IQBg> CopyOf(IQBg* picture) {
    ref_ptr<IQBg> out;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> made;
        mng->CreateInstance(QLibBg::CLSID, made.OutPtr());
        if (auto* bg = dynamic_cast<IQBg*>(made.Get())) out.Reset(bg);
    }
    if (out && picture) out->CopyFrom(picture);
    return out;
}

QLibRootJob* RootOf(IQDisplay* display) {
    return display ? dynamic_cast<QLibRootJob*>(display->GetRootJob()) : nullptr;
}

}  // namespace

EfSceneFaderPlugin::~EfSceneFaderPlugin() = default;

void EfSceneFaderPlugin::SetFader(IQFaderPlugin* fader, uint32_t ms) {
    ref_ptr<IQFaderPlugin> keep(fader);
    m_fader = keep;
    // Back at frame 0, the next Update hands over the old scene and starts the clock anew.
    m_frame = 0;
    m_total = ms;
    m_elapsed = 0;
}

uint32_t EfSceneFaderPlugin::GetCaps() { return m_fader ? m_fader->GetEffectorFlags() : 0xe001; }

void EfSceneFaderPlugin::Attach(QLibSpriteEffector* effector) {
    m_effector = effector;
    m_drawsSinceAttach = 0;
    if (m_effector) {
        m_effector->SetEffectEnable(true);
        m_effector->SetCacheMode(true);
    }
}

void EfSceneFaderPlugin::Detach() {
    if (m_fader) m_fader->End();
    if (m_effector) {
        m_effector->SetCacheMode(false);
        m_effector->SetEffectEnable(false);
    }
    m_captured.Release();
}

bool EfSceneFaderPlugin::Update(IQBg* parent) {
    m_lastParent = parent;
    // Without a fade plug-in nothing is timed; Draw keeps showing the captured picture.
    if (!m_fader) return true;
    if (m_frame == 0) {
        if (!m_captured) m_captured = CopyOf(parent);
        m_fader->SetOldScene(m_total, m_captured.Get());
        m_clock.Start(0, 0);
        return true;
    }
    // The captured picture has been drawn twice by now. The clock starts again after SetNewScene,
    // and once more at frame 3, so that the time spent preparing is not taken from the fade.
    if (m_frame == 2) {
        m_fader->SetNewScene(m_total, m_captured.Get(), parent);
        m_captured.Release();
        m_clock.Start(0, 0);
    }
    if (m_frame == 3) m_clock.Start(0, 0);
    const int32_t now = m_clock.GetTime();
    // A negative time cast to unsigned would become huge, be cut to m_total and end the fade at
    // once.
    uint32_t e = static_cast<uint32_t>(now < 0 ? 0 : now);
    if (e > m_total) e = m_total;
    m_elapsed = e;
    m_fader->Update(m_total, e, parent);
    return m_total > e;
}

void EfSceneFaderPlugin::BeginDraw(IQBg*, IQBg*) {
    if (m_drawsSinceAttach == 0) m_captured = CopyOf(m_lastParent);
    ++m_drawsSinceAttach;
    if (m_fader) {
        if (m_frame == 0 && m_effector) m_effector->SetCacheMode(false);
        ++m_frame;
    }
}

void EfSceneFaderPlugin::Draw(IQBg* dest, const RECT* clip, IQBg* parent) {
    // BeginDraw has already raised m_frame, so the third draw is the first one made by the fade
    // plug-in.
    if (m_fader && m_frame > 2) {
        m_fader->Draw(dest, clip, parent);
    } else if (dest && m_captured) {
        dest->Blt(m_captured.Get(), 0, 0, 255, nullptr, nullptr, clip, 0);
    }
}

QLibSceneFader::~QLibSceneFader() {
    m_plugin.Release();
    m_effector.Release();
}

void QLibSceneFader::Prepare() {
    QLibRootJob* root = RootOf(m_display);
    if (!root) return;
    // An effector that is still attached keeps its plug-in, and m_prepared stays as it was.
    if (m_effector && m_effector->IsAttached()) return;
    ref_ptr<QLibSpriteEffector> effector;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> made;
        mng->CreateInstance(QLibSpriteEffector::CLSID, made.OutPtr());
        if (auto* e = dynamic_cast<QLibSpriteEffector*>(made.Get())) effector.Reset(e);
    }
    if (!effector) return;
    m_effector = effector;
    m_plugin.Reset(new EfSceneFaderPlugin);
    m_effector->SetPlugin(m_plugin.Get());
    root->AddChild(m_effector.Get(), 10000);
    m_prepared = true;
}

void QLibSceneFader::Start(IQFaderPlugin* fader, uint32_t ms) {
    ref_ptr<IQFaderPlugin> hold(fader);  // a plug-in that nobody keeps goes when unused
    // Cleared before the checks, so it ends up false even when no fade can start.
    m_prepared = false;
    if (!RootOf(m_display) || !m_effector || !m_plugin) return;
    m_plugin->SetFader(fader, ms);
}

void QLibSceneFader::Stop() {
    if (m_effector) m_effector->Close();
}

bool QLibSceneFader::IsFading() { return m_effector && m_effector->IsAttached(); }

void QLibAddStageFactoryRows() {
    QLibAddSpriteFactoryRows();
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibSceneFader>(37),
    };
    QLibAddEngineFactoryRows(rows);
}
