/*
 * Runs two kinds of sound job that meet through a handle. In Effect_Se, Setup arms kStart or
 * records a stop request, and Update carries the sound through fade-in, playing and fade-out,
 * using the phase of m_timer as its state. The handle it gets is written to the entry as
 * "usr/ctrl_id". SEAutoFader reads that value again on each update to find the sound it must lower
 * or restore, so it follows a sound that was restarted under a new handle.
 */
#include "stage/effect_se.h"

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/sjis.h"
#include "scenario/tree_paths.h"
#include "sound/se_mng.h"
#include "stage/ease.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

IQSeMng* SeMng() { return QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID); }

}  // namespace

Effect_Se::Effect_Se() { SetResident(); }

// A missing entry does not cut a sound that is under way: it only sets m_stopRequested, which
// Update looks at in kFadeIn and kPlaying. A request made during kStart therefore still starts the
// sound and then fades it out.
void Effect_Se::Setup(IQCDBNode* entry, IQCDBNode*) {
    if (!entry) {
        if (m_timer.GetPhase() == kIdle)
            Close();
        else
            m_stopRequested = true;
        return;
    }
    const std::string command = EffectCommandOf(entry);
    // Parameters are taken at lifetime 0, or later when a "se_loop" handle no longer plays. Other
    // calls leave them alone, so a value from SetStopFadeTime holds until the next configuration
    // reads "fadeout" again.
    bool configure = EffectLifetime(entry) == 0;
    if (!configure && command == "se_loop") {
        IQSeMng* se = SeMng();
        configure = se && !se->IsPlayingHandle(m_handle);
    }
    if (configure) {
        // The name comes from page data that a save file carries: it must stay a name
        // inside "se/".
        const std::string name = EffectParamText(entry, "file");
        if (IsConfinedDataName(name)) {
            m_file = "se/" + name;
        } else {
            m_file.clear();
            QLibSystemLog().Printf("効果音のファイル名が不正です(%s)", name.c_str());
        }
        m_targetVolume = EffectParamInt(entry, "vol");
        m_fadeInTime = EffectParamInt(entry, "fadein");
        m_fadeOutTime = EffectParamInt(entry, "fadeout");
        if (command == "se")
            m_loop = false;
        else if (command == "se_loop")
            m_loop = true;
        m_timer.Start(0, kStart);
    }
    m_id = entry->GetName();
}

void Effect_Se::OnStart() {
    m_handle = -1;
    m_stopRequested = false;
}

void Effect_Se::OnEnd() {
    if (m_handle != -1)
        if (IQSeMng* se = SeMng()) se->StopHandle(m_handle);
}

void Effect_Se::Apply(int32_t volume) {
    if (IQSeMng* se = SeMng()) se->SetHandleVolume(m_handle, volume);
}

void Effect_Se::PublishHandle(int32_t handle) {
    // The entry is looked up by name for each write, so one that has gone is skipped instead of
    // being reached through an old pointer.
    if (IQCDBNode* entry = FindEntry(m_id))
        if (IQCDBDataLong* item = entry->CreateLong("usr/ctrl_id")) item->Set(handle);
}

void Effect_Se::Update() {
    const int32_t t = m_timer.GetTime();
    switch (m_timer.GetPhase()) {
        case kIdle: PublishHandle(-1); break;
        case kStart: {
            int32_t handle = -1;
            IQSeMng* se = SeMng();
            // With no manager, no file name or a failed play the handle is -1, yet the job goes on
            // through its states and so ends in the usual way.
            if (!se || m_file.empty() || se->PlayByName(m_file.c_str(), m_loop, &handle) < 0) handle = -1;
            m_handle = handle;
            // The sound is silenced before the first fade step; otherwise it would be heard at its
            // starting volume until the next Update.
            Apply(kSilentFloor);
            m_timer.Start(0, kFadeIn);
            PublishHandle(m_handle);
            break;
        }
        case kFadeIn:
            // m_currentVolume keeps the last fade step here, so the fade-out goes down from the
            // level reached and not from the full target.
            if (m_stopRequested) {
                m_timer.Start(0, kStopping);
            } else if (t >= m_fadeInTime) {
                // The target is set exactly once the time is up. A "fadein" of 0 lands here on the
                // first update, without a ramp.
                m_currentVolume = m_targetVolume;
                Apply(m_currentVolume);
                m_timer.Start(0, kPlaying);
            } else {
                m_currentVolume = Ease(3, m_fadeInTime, t, kSilentFloor, m_targetVolume);
                Apply(m_currentVolume);
            }
            break;
        case kPlaying:
            if (m_stopRequested) m_timer.Start(0, kStopping);
            break;
        case kStopping: m_timer.Start(0, kFadeOut); break;
        case kFadeOut:
            if (t < m_fadeOutTime) {
                Apply(Ease(3, m_fadeOutTime, t, m_currentVolume, kSilentFloor));
            } else {
                m_currentVolume = kSilentFloor;
                Apply(m_currentVolume);
                m_timer.Start(0, kIdle);
                // The job closes only after the fade has reached the silent floor; OnEnd then
                // stops the handle.
                Close();
                PublishHandle(-1);
            }
            break;
        default: break;
    }
}

// Compares whole pieces: "A＠B" matches "A" and "B" but not "A＠B". Null counts as empty text, which
// holds one empty piece and so matches an empty name.
bool SpeakerTextNames(const char* speakers, const std::string& name) {
    const char* p = speakers ? speakers : "";
    const char* start = p;
    for (;;) {
        // The end is handled like a separator, so that the last piece is compared too before the
        // search gives up.
        const bool end = *p == '\0';
        if (end || sjis::CharCodeAt(p) == 0x8197) {  // "＠"
            if (std::string(start, p) == name) return true;
            if (end) return false;
            p = sjis::NextCharPtr(p);
            start = p;
        } else {
            p = sjis::NextCharPtr(p);
        }
    }
}

void SEAutoFader::Setup(IQCDBNode* entry, IQCDBNode* page) {
    if (!entry) {
        Close();
        return;
    }
    m_trueName = EffectParamText(entry, "true_name");
    m_targetId = EffectParamText(entry, "target_id");
    IQCDBDataLong* start = entry->CreateLong("usr/start_vol");
    m_restVolume = start ? start->Get() : 0;
    if (EffectLifetime(entry) == 0) {
        m_restVolume = 0;
        if (start) start->Set(0);
        m_currentVolume = 0;
    }
    IQCDBDataString* speakers = page ? GetCDBString(page, treepath::kTextTrueName) : nullptr;
    const bool talks = SpeakerTextNames(speakers ? speakers->Get() : "", m_trueName);
    // Setup only files a request, and only when it differs from the current phase. Update carries
    // it out, because the new ramp has to start from the volume in force at that moment.
    if (talks && m_timer.GetPhase() == 0)
        m_requestedPhase = 1;
    else if (!talks && m_timer.GetPhase() == 1)
        m_requestedPhase = 0;
}

void SEAutoFader::Update() {
    if (!GetCurrentPage()) return;
    IQCDBNode* target = FindEntry(m_targetId);
    IQCDBDataLong* handle = target ? GetCDBLong(target, "usr/ctrl_id") : nullptr;
    m_targetHandle = handle ? handle->Get() : -1;
    IQSeMng* se = SeMng();
    // While the target is not playing, this return leaves m_requestedPhase pending, so the change
    // is made once the sound is there.
    if (!se || !se->IsPlayingHandle(m_targetHandle)) return;
    const int32_t t = m_timer.GetTime();
    int32_t v = 0;
    if (m_timer.GetPhase() == 0)
        v = Ease(4, kRampTime, t, m_currentVolume, m_restVolume);
    else if (m_timer.GetPhase() == 1)
        v = Ease(4, kRampTime, t, m_currentVolume, Effect_Se::kSilentFloor);
    se->SetHandleVolume(m_targetHandle, v);
    // The phase changes after the volume is set, and v becomes the start of the next ramp, which
    // avoids a jump. If muting has reached -3000 when the speaker stops, the restoring ramp begins
    // at -3000.
    if (m_requestedPhase != 2) {
        m_timer.Start(0, m_requestedPhase);
        m_requestedPhase = 2;
        m_currentVolume = v;
    }
}

void SEAutoFader::OnEnd() {
    if (!GetOwner()) return;
    if (IQSeMng* se = SeMng())
        if (se->IsPlayingHandle(m_targetHandle)) se->SetHandleVolume(m_targetHandle, 0);
}
