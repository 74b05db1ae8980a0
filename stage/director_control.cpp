// The page control record and the page music.
#include "core/if_singleton.h"
#include "sound/music_mng.h"
#include "stage/director.h"

void QLibScDirector::EvalPageFlags(IQCDBNode*) { m_pageControl = PageControl(); }

int32_t QLibScDirector::GetEffectiveSkipMode() {
    const int32_t mode = m_player ? m_player->GetSkipMode() : 0;
    return mode < m_pageControl.skipLimit ? mode : m_pageControl.skipLimit;
}

int32_t QLibScDirector::AutoPlayDelay(const char*) { return 1700; }

void QLibScDirector::OnConfigChanged() {
    if (m_player) EvalPageFlags(m_player->GetPageCDB());
}

IQMusicMng* QLibScDirector::GetMusic() {
    return m_musicOverride ? m_musicOverride : QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID);
}

void QLibScDirector::PlayPageMusic(IQCDBNode*, IQCDBNode*) {}
