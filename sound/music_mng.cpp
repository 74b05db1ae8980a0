/*
 * Keeps a list of music entries with the newest at the front, while older ones sound on behind it
 * until their fade ends. A new play request stops the old front, is pushed and started on the
 * attached device, and is pruned again if it got no sound. Stopping clears the front's active
 * mark, whereas switching music off only fades the sound, so a track still listed can be started
 * again. Finished entries stay listed until the next prune.
 */
#include "sound/music_mng.h"

namespace {

// Equal names, ignoring the case of the ASCII letters A-Z only.
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

}  // namespace

QLibMusicMng::~QLibMusicMng() {
    m_playing.clear();
    m_tracks.clear();
    m_device.Release();
}

HRESULT QLibMusicMng::Attach(IQPcmDevice* device) {
    Clear();
    m_device.Reset(device);
    return QLIB_S_OK;
}

// Drops the sounds at once, without a fade, and forgets the registered names too, so tracks must
// be registered again after Attach.
HRESULT QLibMusicMng::Clear() {
    m_device.Release();
    m_tracks.clear();
    m_playing.clear();
    m_volume = m_fadeVolume = 0;
    m_enabled = true;
    return QLIB_S_OK;
}

HRESULT QLibMusicMng::GetDevice(ref_ptr<IQPcmDevice>* out) {
    if (!m_device || !out) return QLIB_E_FAIL;
    *out = m_device;
    return QLIB_S_OK;
}

HRESULT QLibMusicMng::Register(int32_t id, const char* name) {
    if (name)
        m_tracks[id] = name;
    else
        m_tracks.erase(id);
    return QLIB_S_OK;
}

// A number with no registered name counts as a request for silence: the current track fades out
// over fadeOut and the result is QLIB_S_OK.
HRESULT QLibMusicMng::PlayById(int32_t id, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                               int32_t loopStart) {
    auto it = m_tracks.find(id);
    if (it == m_tracks.end()) return Stop(fadeOut);
    return PlayByName(it->second.c_str(), loop, fadeIn, fadeOut, start, loopStart);
}

HRESULT QLibMusicMng::PlayByName(const char* name, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                                 int32_t loopStart) {
    if (!name) return QLIB_E_FAIL;
    PlayEntry e{true, loop, start, loopStart, {}, name, {}, false};
    // Computed before Play changes the list. A stopped front has active cleared, so asking for its
    // name again starts a new entry even while the old one still fades.
    const bool current = !m_playing.empty() && m_playing.front().active && SameName(m_playing.front().fileName, name);
    return Play(std::move(e), current, fadeIn, fadeOut);
}

HRESULT QLibMusicMng::PlayStream(IQStream* stream, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                                 int32_t loopStart) {
    if (!stream) return QLIB_E_FAIL;
    PlayEntry e{true, loop, start, loopStart, {}, {}, {}, false};
    e.sourceStream.Reset(stream);
    const bool current =
        !m_playing.empty() && m_playing.front().active && m_playing.front().sourceStream.Get() == stream;
    return Play(std::move(e), current, fadeIn, fadeOut);
}

// With three entries already listed the oldest is dropped first, so three remain after the push. A
// failed start leaves the new entry without a sound: Update removes it and the caller gets the
// error, but the previous track has already been told to fade.
HRESULT QLibMusicMng::Play(PlayEntry entry, bool current, int32_t fadeIn, int32_t fadeOut) {
    // The same track as the current one: nothing restarts.
    if (current) {
        Update();
        return QLIB_S_OK;
    }
    while (m_playing.size() >= 3) m_playing.pop_back();
    StopFront(fadeOut, false);
    m_playing.push_front(std::move(entry));
    const HRESULT r = StartFront(fadeIn);
    Update();
    return r;
}

// Also runs when music is switched back on, so it must cope with an empty list and with a front
// that was stopped meanwhile; both count as success and start nothing.
HRESULT QLibMusicMng::StartFront(int32_t fadeIn) {
    if (m_playing.empty()) return QLIB_S_OK;
    if (!m_enabled) {
        FadeOutFront(0);
        return QLIB_S_OK;
    }
    PlayEntry& e = m_playing.front();
    if (!e.active) return QLIB_S_OK;
    // Any earlier sound of this entry is let go, so a track switched back on during its fade
    // starts over from startPosition.
    e.sound.Release();
    e.fadingOut = false;
    // Playing needs a device; without one the entry stays silent and is dropped.
    if (!m_device) return QLIB_E_FAIL;
    m_device->CreatePcmStream(&e.sound);
    if (!e.sound) return QLIB_E_FAIL;
    HRESULT r = e.sourceStream ? e.sound->Load(e.sourceStream.Get(), nullptr)
                               : e.sound->LoadByName(e.fileName.c_str(), nullptr);
    if (QLibFailed(r)) {
        e.sound.Release();
        return r;
    }
    e.sound->SetVolume(CombinedVolume());
    e.sound->SetFadeIn(uint32_t(fadeIn));
    e.sound->Seek(uint32_t(e.startPosition));
    if (e.loopStart != -1 && e.loop)
        r = e.sound->PlayFrom(true, e.loopStart);
    else
        r = e.sound->Play(e.loop);
    if (QLibFailed(r)) {
        e.sound.Release();
        return r;
    }
    return QLIB_S_OK;
}

// Leaves active alone, so a track silenced by SetEnabled can be restarted. With a 2000 fade
// running, an explicit stop of 500 replaces it, a stop of 3000 is ignored, and so is a new play
// asking for 500, because it passes shorten as false.
void QLibMusicMng::FadeOutFront(int32_t fadeOut, bool shorten) {
    if (m_playing.empty()) return;
    PlayEntry& e = m_playing.front();
    if (!e.sound || !e.sound->IsPlaying()) return;
    // A track already fading out keeps its fade: a new play must not cut it short, and
    // no stop stretches it; an explicit stop with a shorter time (0: at once) wins.
    if (e.fadingOut && !(shorten && fadeOut < e.fadeOutMs)) return;
    e.sound->SetFadeOut(uint32_t(fadeOut));
    e.sound->Stop();
    e.fadingOut = true;
    e.fadeOutMs = fadeOut;
}

// Clears active even when nothing sounds, so StartFront will not revive the entry when music is
// switched on.
void QLibMusicMng::StopFront(int32_t fadeOut, bool shorten) {
    if (m_playing.empty()) return;
    m_playing.front().active = false;
    FadeOutFront(fadeOut, shorten);
}

HRESULT QLibMusicMng::Stop(int32_t fadeOut) {
    StopFront(fadeOut, true);
    return QLIB_S_OK;
}

// False for a stopped track although its fade may still be running, so later volume changes do not
// reach a stopped sound.
bool QLibMusicMng::IsPlaying() {
    if (m_playing.empty()) return false;
    const PlayEntry& e = m_playing.front();
    return e.active && e.sound && e.sound->IsPlaying();
}

HRESULT QLibMusicMng::SetEnabled(bool on) {
    if (on == m_enabled) return QLIB_S_OK;
    m_enabled = on;
    if (on)
        StartFront(500);
    else
        FadeOutFront(500);
    return QLIB_S_OK;
}

HRESULT QLibMusicMng::SetVolume(int32_t volume) {
    if (volume == m_volume) return QLIB_S_OK;
    m_volume = volume;
    if (IsPlaying()) m_playing.front().sound->SetVolume(CombinedVolume());
    return QLIB_S_OK;
}

HRESULT QLibMusicMng::SetFadeVolume(int32_t volume) {
    if (volume == m_fadeVolume) return QLIB_S_OK;
    m_fadeVolume = volume;
    if (IsPlaying()) m_playing.front().sound->SetVolume(CombinedVolume());
    return QLIB_S_OK;
}

HRESULT QLibMusicMng::Update() {
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        auto next = std::next(it);
        if (!it->sound || !it->sound->IsPlaying()) m_playing.erase(it);
        it = next;
    }
    return QLIB_S_OK;
}

HRESULT QLibMusicMng::GetLevels(PcmLevelInfo* info) {
    if (!info) return QLIB_S_FALSE;
    if (m_playing.empty() || !m_playing.front().sound) return QLIB_S_OK;
    // The sound fills a separate copy, and only the parts whose flag is still set afterwards reach
    // the caller; the other fields of info keep their old values.
    PcmLevelInfo r;
    r.flags = info->flags;
    m_playing.front().sound->GetLevels(&r);
    if (r.flags & PcmLevelInfo::kChannels) info->channels = r.channels;
    if (r.flags & PcmLevelInfo::kCurrent) std::copy(std::begin(r.current), std::end(r.current), info->current);
    if (r.flags & PcmLevelInfo::kAverages) {
        std::copy(std::begin(r.average10), std::end(r.average10), info->average10);
        std::copy(std::begin(r.average50), std::end(r.average50), info->average50);
        std::copy(std::begin(r.average100), std::end(r.average100), info->average100);
    }
    if (r.flags & PcmLevelInfo::kPeaks) {
        std::copy(std::begin(r.peak10), std::end(r.peak10), info->peak10);
        std::copy(std::begin(r.peak50), std::end(r.peak50), info->peak50);
        std::copy(std::begin(r.peak100), std::end(r.peak100), info->peak100);
    }
    if (r.flags & PcmLevelInfo::kPosition) info->position = r.position;
    return QLIB_S_OK;
}

int32_t QLibMusicMng::GetPosition() {
    if (m_playing.empty() || !m_playing.front().sound) return 0;
    PcmLevelInfo info;
    info.flags = PcmLevelInfo::kPosition;
    return GetLevels(&info) == QLIB_S_OK ? info.position : 0;
}

uint32_t QLibMusicMng::GetLength() {
    if (m_playing.empty() || !m_playing.front().sound) return 0;
    return m_playing.front().sound->GetLength();
}
