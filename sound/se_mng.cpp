/*
 * Plays effects from pools of prepared voices, and loops and named files from streams made on
 * demand, with both kinds in one table from handle to voice. A start takes a free voice of the
 * pool, or else the oldest, gives it a new handle and enters it in the table; a stop takes it out
 * again. Update has to run every frame: it removes voices that have ended, which frees them for
 * reuse, and lets each effect start again. Calls with an unknown handle do nothing or return a
 * neutral value.
 */
#include "sound/se_mng.h"

QLibSeMng::~QLibSeMng() {
    m_playing.clear();
    m_effects.clear();
    m_device.Release();
}

// Clear runs first, so volumes and the enabled flag set earlier return to their defaults. An
// effect registered without a device has no sounds and needs a new Register after this.
HRESULT QLibSeMng::Attach(IQPcmDevice* device) {
    Clear();
    m_device.Reset(device);
    return QLIB_S_OK;
}

HRESULT QLibSeMng::Clear() {
    m_nextHandle = 0;
    m_frame = 1;
    m_volume = m_volume2 = 0;
    m_enabled = true;
    m_playing.clear();
    // Handles start again at 0: no voice may keep a mark of before, or it would stay in
    // use forever (it is no longer in the playing table that Update tidies).
    for (auto& [id, effect] : m_effects)
        for (auto& v : effect.voices) {
            v->inUse = false;
            v->handle = -1;
        }
    m_device.Release();
    return QLIB_S_OK;
}

HRESULT QLibSeMng::GetDevice(ref_ptr<IQPcmDevice>* out) {
    if (!m_device || !out) return QLIB_E_FAIL;
    *out = m_device;
    return QLIB_S_OK;
}

// Registering a number again replaces its pool; an old voice that still sounds stays in the
// playing table under its handle until it ends or is stopped.
HRESULT QLibSeMng::Register(int32_t id, const char* file, int32_t voices) {
    EffectInfo& e = m_effects[id];
    e.voices.clear();
    e.file = file ? file : "";
    const int32_t n = voices < 1 ? 1 : voices;
    for (int32_t i = 0; i < n; ++i) e.voices.push_back(MakeRef<PlayingInfo>());
    if (!m_device) return QLIB_S_OK;  // without a device the voices stay silent
    ref_ptr<IQPcmMem> first;
    m_device->CreatePcmMem(&first);
    if (!first) return QLIB_S_OK;
    first->LoadByName(e.file.c_str(), nullptr);
    e.voices[0]->sound = first;
    for (int32_t i = 1; i < n; ++i) {
        ref_ptr<IQPcmMem> copy;
        first->Duplicate(&copy);
        e.voices[size_t(i)]->sound = copy;
    }
    return QLIB_S_OK;
}

HRESULT QLibSeMng::StartVoice(const ref_ptr<PlayingInfo>& play, int32_t* handle) {
    play->frameStamp = m_frame;
    play->inUse = true;
    play->handle = int32_t(m_nextHandle++);
    // When disabled or without a sound, the voice still gets a handle and a table entry, so
    // callers need no special case; the next Update removes it unless it loops.
    if (m_enabled && play->sound) {
        play->sound->SetVolume(QLibCombineVolume(play->volume, m_volume));
        play->sound->Play(play->loop);
    }
    m_playing[uint32_t(play->handle)] = play;
    if (handle) *handle = play->handle;
    return QLIB_S_OK;
}

void QLibSeMng::StopVoice(const ref_ptr<PlayingInfo>& play) {
    ref_ptr<PlayingInfo> keep = play;  // the table's entry may be the last holder
    keep->inUse = false;
    if (keep->sound && keep->sound->IsPlaying()) keep->sound->Stop();
    auto it = m_playing.find(uint32_t(keep->handle));
    // StopId also passes voices that never started, whose handle is -1. The entry is erased only
    // if it really holds this voice, so another voice's entry is left alone.
    if (it != m_playing.end() && it->second.Get() == keep.Get()) m_playing.erase(it);
}

QLibSeMng::PlayingInfo* QLibSeMng::Find(int32_t handle) {
    auto it = m_playing.find(uint32_t(handle));
    return it == m_playing.end() ? nullptr : it->second.Get();
}

HRESULT QLibSeMng::Play(int32_t id, bool loop, int32_t* handle) {
    if (handle) *handle = -1;
    auto it = m_effects.find(id);
    if (it == m_effects.end()) return QLIB_E_FAIL;
    EffectInfo& e = it->second;
    // A loop takes neither a pool voice nor the one start per frame.
    if (loop) return PlayByName(e.file.c_str(), true, handle);
    // A second start in the same frame succeeds but leaves the handle at -1.
    if (e.playedThisFrame) return QLIB_S_OK;
    e.playedThisFrame = true;
    for (auto& v : e.voices) {
        if (!v->inUse) {
            v->volume = m_volume2;
            return StartVoice(v, handle);
        }
    }
    // Every voice sounds: the oldest start is taken over.
    ref_ptr<PlayingInfo> oldest = e.voices.front();
    // The lowest frame stamp wins; among equal stamps the first in the pool is taken.
    for (auto& v : e.voices)
        if (v->frameStamp < oldest->frameStamp) oldest = v;
    // Must come before StartVoice overwrites the handle: if handle 3 became 7 with the old entry
    // left in, calls with 3 would still reach the new sound.
    StopVoice(oldest);
    return StartVoice(oldest, handle);
}

HRESULT QLibSeMng::PlayByName(const char* file, bool loop, int32_t* handle) {
    if (handle) *handle = -1;
    if (!m_device || !file) return QLIB_E_FAIL;
    // This voice belongs to no pool; the playing table alone keeps it alive after the return.
    auto play = MakeRef<PlayingInfo>();
    play->loop = loop;
    play->inUse = true;
    play->volume = m_volume2;
    ref_ptr<IQPcmStream> sound;
    m_device->CreatePcmStream(&sound);
    if (!sound) return QLIB_E_FAIL;
    const HRESULT r = sound->LoadByName(file, nullptr);
    if (QLibFailed(r)) return r;
    play->sound = sound;
    return StartVoice(play, handle);
}

HRESULT QLibSeMng::StopHandle(int32_t handle) {
    auto it = m_playing.find(uint32_t(handle));
    if (it != m_playing.end()) StopVoice(it->second);
    return QLIB_S_OK;
}

bool QLibSeMng::IsPlayingHandle(int32_t handle) {
    PlayingInfo* p = Find(handle);
    return p && p->sound && p->sound->IsPlaying();
}

// Reaches the pool's voices only. Loops of the same effect run outside the pool and are stopped by
// handle or by StopAll.
HRESULT QLibSeMng::StopId(int32_t id) {
    auto it = m_effects.find(id);
    if (it == m_effects.end()) return QLIB_E_FAIL;
    const std::vector<ref_ptr<PlayingInfo>> voices = it->second.voices;
    for (auto& v : voices) StopVoice(v);
    return QLIB_S_OK;
}

bool QLibSeMng::IsPlayingId(int32_t id) {
    auto it = m_effects.find(id);
    if (it == m_effects.end()) return false;
    for (auto& v : it->second.voices)
        if (v->sound && v->sound->IsPlaying()) return true;
    return false;
}

// Ends because StopVoice erases the entry of each voice, which relies on a voice's handle being
// equal to its key.
HRESULT QLibSeMng::StopAll() {
    while (!m_playing.empty()) StopHandle(int32_t(m_playing.begin()->first));
    return QLIB_S_OK;
}

// Affects later starts only: sounds that run go on, and a loop started while disabled stays
// silent.
HRESULT QLibSeMng::SetEnabled(bool on) {
    m_enabled = on;
    return QLIB_S_OK;
}

HRESULT QLibSeMng::SetVolume(int32_t volume) {
    if (volume == m_volume) return QLIB_S_OK;
    m_volume = volume;
    // Worked out from each voice's own volume, so repeated changes do not add up.
    for (auto& [h, p] : m_playing)
        if (p->sound) p->sound->SetVolume(QLibCombineVolume(p->volume, m_volume));
    return QLIB_S_OK;
}

HRESULT QLibSeMng::SetVolume2(int32_t volume) {
    m_volume2 = volume;
    return QLIB_S_OK;
}

HRESULT QLibSeMng::SetHandleVolume(int32_t handle, int32_t volume) {
    if (PlayingInfo* p = Find(handle)) {
        p->volume = volume;
        if (p->sound) p->sound->SetVolume(QLibCombineVolume(volume, m_volume));
    }
    return QLIB_S_OK;
}

// Asks the sound, which is given the combined volume, so the result can differ from the value
// passed to SetHandleVolume.
int32_t QLibSeMng::GetHandleVolume(int32_t handle) {
    PlayingInfo* p = Find(handle);
    return p && p->sound ? p->sound->GetVolume() : 0;
}

HRESULT QLibSeMng::SetHandlePan(int32_t handle, int32_t pan) {
    if (PlayingInfo* p = Find(handle)) {
        p->pan = pan;
        if (p->sound) p->sound->SetPan(pan);
    }
    return QLIB_S_OK;
}

int32_t QLibSeMng::GetHandlePan(int32_t handle) {
    PlayingInfo* p = Find(handle);
    return p ? p->pan : 0;
}

HRESULT QLibSeMng::Update() {
    ++m_frame;
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        // Taken before StopVoice can erase the current entry; erasing from a std::map leaves
        // iterators to other entries valid.
        auto next = std::next(it);
        ref_ptr<PlayingInfo> p = it->second;
        if (!p->loop && (!p->sound || !p->sound->IsPlaying())) StopVoice(p);
        it = next;
    }
    for (auto& [id, e] : m_effects) e.playedThisFrame = false;
    return QLIB_S_OK;
}
