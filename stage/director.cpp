// The director's life cycle, its named layers, its windows, the empty hooks and the
// error report.
#include "stage/director.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/callback.h"
#include "core/diagnostics.h"
#include "sound/sc_music_mng.h"
#include "sound/sc_voice_mng.h"
#include "sprite/root_job.h"
#include "stage/transition.h"

// RegisterRequests pairs these names with its handler table by index, so both must keep the same
// order and length.
const char* const QLibScDirector::kRequestNames[8] = {"win_hide",       "quit",         "skip_to_menu", "autoplay",
                                                      "autoplay_begin", "autoplay_end", "history",      "mute"};

QLibScDirector::QLibScDirector() = default;

QLibScDirector::~QLibScDirector() {
    // Nothing may call into this director once it is gone: the handlers leave the
    // player and the per-frame job forgets its owner.
    UnregisterRequests();
    if (m_managerJob) m_managerJob->Detach();
    m_managerJob.Release();
    m_menuWindow.Release();
    m_textWindow.Release();
    m_layers.clear();
    m_player.Release();
    m_stage.Release();
    m_pageState.reset();
    m_effectState.reset();
    m_planeState.reset();
    // m_standMng is only a plain pointer to what m_standJob holds, so it is cleared before that
    // reference goes.
    m_standMng = nullptr;
    m_standJob.Release();
    m_musicMng.Release();
    m_voiceMng.Release();
}

// Opening an open director closes it first. The new stage must exist before OnOpen runs, because
// SetLayer gives a layer a parent only when m_stage is set; m_open turns true last.
HRESULT QLibScDirector::Open() {
    if (m_open) Close();
    WaitFrame();
    CreateStageSprite();
    if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(m_stage.Get(), 0);
    if (m_managerJob) m_managerJob->Detach();
    m_managerJob.Reset(new ManagerJob(this));
    m_stage->AddChild(m_managerJob.Get(), 0);
    WaitFrame();
    OnOpen();
    m_open = true;
    return QLIB_S_OK;
}

// The job is detached before it is closed, so it can no longer reach the director. OnClose runs
// while the stage is still there. m_stage is closed but not released, which is why Start tests
// m_open as well as m_stage. What Start made is left to End.
HRESULT QLibScDirector::Close() {
    if (m_managerJob) {
        m_managerJob->Detach();
        m_managerJob->Close();
        m_managerJob.Release();
    }
    m_open = false;
    OnClose();
    if (m_stage) m_stage->Close();
    return QLIB_S_OK;
}

HRESULT QLibScDirector::Start(IQScPlayer* player) {
    // The stand manager and the jobs of a started director live under the stage
    // sprite, which only an open director has.
    if (!m_open || !m_stage) {
        QLibErrorChannel().Printf("%s", "シナリオディレクターが開かれていません");
        return QLIB_E_FAIL;
    }
    if (!player) return QLIB_E_FAIL;
    // The checks above come first, so a refused Start leaves a running player and its managers as
    // they were.
    if (m_player) End();
    m_player.Reset(player);
    m_voiceMng.Attach(new QLibScVoiceMng(player));
    m_musicMng.Reset(new QLibScMusicMng);
    // The music manager hangs under the root job and not the stage, so closing the stage does not
    // reach it and End closes it itself.
    if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(m_musicMng.Get(), 0);
    CreateStandMng();
    RegisterRequests(player);
    return QLIB_S_OK;
}

// The handlers go first, so no request arrives while the effects and managers they may use are
// being taken down.
HRESULT QLibScDirector::End() {
    UnregisterRequests();
    EndEffects();
    m_voiceMng.Release();
    if (m_musicMng) {
        m_musicMng->Close();
        m_musicMng.Release();
    }
    DropStandMng();
    m_player.Release();
    return QLIB_S_OK;
}

void QLibScDirector::RegisterRequests(IQScPlayer* player) {
    using Handler = QLIB_SC_SEQ_RESULT (QLibScDirector::*)(const char*, const char*, IQScPlayer*);
    static const Handler handlers[8] = {
        &QLibScDirector::OnWinHide,  &QLibScDirector::OnQuit,          &QLibScDirector::OnSkipToMenu,
        &QLibScDirector::OnAutoPlay, &QLibScDirector::OnAutoPlayBegin, &QLibScDirector::OnAutoPlayEnd,
        &QLibScDirector::OnHistory,  &QLibScDirector::OnMute,
    };
    // Kept apart from m_player, which SetPlayer may exchange for a while; the handlers must be
    // removed from the player that got them.
    m_requestPlayer.Reset(player);
    for (int i = 0; i < 8; ++i) {
        // A pointer to a virtual member dispatches virtually: a derived director's
        // override is the one that runs.
        ref_ptr<QLibScRequestHandler> cb(
            new QLibClassCallBackProc_mr3<QLibScDirector, QLIB_SC_SEQ_RESULT, const char*, const char*, IQScPlayer*>(
                this, handlers[i]));
        player->RegisterRequest(kRequestNames[i], cb.Get());
    }
}

// A null handler under each name removes the registration. Dropping m_requestPlayer afterwards
// makes a second call do nothing, so End followed by the destructor is fine.
void QLibScDirector::UnregisterRequests() {
    if (!m_requestPlayer) return;
    for (const char* name : kRequestNames) m_requestPlayer->RegisterRequest(name, nullptr);
    m_requestPlayer.Release();
}

HRESULT QLibScDirector::OnSaveInfo(IQCDBNode*) { return QLIB_S_OK; }
HRESULT QLibScDirector::OnEnterLabel(const char*) { return QLIB_S_OK; }
HRESULT QLibScDirector::ExecSequence(IQCDBNode*, bool) { return 1; }

// Adding a name that is already registered replaces its layer, and SetLayer closes the old one.
HRESULT QLibScDirector::AddLayer(const char* name, int32_t z) {
    ref_ptr<IQScLayer> layer(new QLibScLayer);
    return SetLayer(name, layer.Get(), z);
}

HRESULT QLibScDirector::RemoveLayer(const char* name) {
    if (GetLayer(name)) SetLayer(name, nullptr, 0);
    return QLIB_S_OK;
}

IQScLayer* QLibScDirector::GetLayer(const char* name) {
    if (!name) return nullptr;
    if (name[0] == 's' && name[1] == 't') {
        // "st<n>": the layer of stand slot n (leading digits; none give 0), never a
        // map entry.
        int32_t slot = 0;
        // The bound keeps a long run of digits from overflowing: "st1234567" stops at slot 123456.
        // Since the two letters alone decide, a name such as "stage" asks for slot 0, so other
        // layers need names that begin differently.
        for (const char* p = name + 2; *p >= '0' && *p <= '9' && slot < 100000; ++p) slot = slot * 10 + (*p - '0');
        return GetStandLayer(slot);
    }
    auto it = m_layers.find(name);
    return it == m_layers.end() ? nullptr : it->second.Get();
}

// The index follows the map's sorted names, not z or the order of adding: the default layers are
// "bg" 0, "cg" 1 and "ov" 2, and a new "aa" shifts them all. The returned text belongs to the map
// entry and lasts only as long as it does.
const char* QLibScDirector::GetLayerName(int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    auto it = m_layers.begin();
    std::advance(it, index);
    return it->first.c_str();
}

IQScLayer* QLibScDirector::GetLayerAt(int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    auto it = m_layers.begin();
    std::advance(it, index);
    return it->second.Get();
}

HRESULT QLibScDirector::SetLayer(const char* name, IQScLayer* layer, int32_t z) {
    // A null name becomes the empty key, as a std::string must not be built from null.
    const std::string key = name ? name : "";
    if (layer) {
        ref_ptr<IQScLayer> hold(layer);
        // A layer that already has a parent stays where it is and its z is ignored. Without a
        // stage the layer is registered but gets no parent.
        if (!layer->IsAttached() && m_stage) m_stage->AddChild(layer, z);
        auto it = m_layers.find(key);
        if (it != m_layers.end()) {
            // The replaced layer leaves the stage; it would otherwise keep drawing
            // with nobody able to reach it.
            if (it->second && it->second.Get() != layer) it->second->Close();
            it->second = hold;
        } else {
            m_layers.emplace(key, hold);
        }
        return QLIB_S_OK;
    }
    // The layer is closed before the erase, which may drop the last reference to it. For a stand
    // name such as "st2" this closes the stand's layer, which the map does not hold.
    if (IQScLayer* found = GetLayer(key.c_str())) found->Close();
    m_layers.erase(key);
    return QLIB_S_OK;
}

HRESULT QLibScDirector::SetTextWindow(QLibScTextWindow* window) {
    if (window) {
        m_textWindow.Reset(window);
        if (m_stage) m_stage->AddChild(window, 100);
    } else if (m_textWindow) {
        m_textWindow->Close();
        m_textWindow.Release();
    }
    return QLIB_S_OK;
}

HRESULT QLibScDirector::SetMenuWindow(QLibScMenuWindow* window) {
    if (window) {
        m_menuWindow.Reset(window);
    } else if (m_menuWindow) {
        m_menuWindow->Close();
        m_menuWindow.Release();
    }
    return QLIB_S_OK;
}

// An override that still wants these three layers has to call this one; the same goes for OnClose,
// which removes them by name.
HRESULT QLibScDirector::OnOpen() {
    AddLayer("bg", 0);
    AddLayer("cg", 12);
    AddLayer("ov", 15);
    return QLIB_S_OK;
}

HRESULT QLibScDirector::OnClose() {
    RemoveLayer("bg");
    RemoveLayer("cg");
    RemoveLayer("ov");
    return QLIB_S_OK;
}

void QLibScDirector::ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formatted once for both routes. The error channel gets the result as an argument of "%s", so
    // a percent sign in the finished text is not read as a format again.
    const std::string text = QLibVFormat(format, args);
    va_end(args);
    if (m_player)
        m_player->ReportError(text.c_str());
    else
        QLibErrorChannel().Printf("%s", text.c_str());
}
