/*
 * Plays the gallery's tracks through the shared music manager and keeps the buttons and the title
 * line in step. The constructor creates the sprites, reads the track map and then calls Play,
 * which needs both. From then on m_current, looked up in m_tracks, selects the track: Next and
 * Prev move it between a Stop and a Play, and Update turns button presses into these calls.
 */
#include "game/screens/gallery_music.h"

#include <cstdlib>

#include "core/if_singleton.h"
#include "game/font_sets.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "scenario/scenario_player.h"
#include "sound/music_mng.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

// The order must match kPrev to kNext: one index picks the part name, the "%btn_bgm" layer and the
// case in Update.
const char* const kButtonParts[MemoryBtnControl::kButtonCount] = {"prev", "play", "stop", "next"};

// The number a child's name starts with; 0 without leading digits.
int32_t TrackNumber(const char* name) {
    if (!name) return 0;
    const long n = std::strtol(name, nullptr, 10);
    // Where long is wider than 32 bits, a number outside the int32_t range becomes 0, which
    // ReadMusicTracks skips.
    return n > INT32_MAX || n < INT32_MIN ? 0 : int32_t(n);
}

// The title line: the common 20 font with the common 10 font for ruby, a fixed advance
// of 40 per double-byte character, one line as wide as the text with a 2-pixel margin.
ref_ptr<IQBg> RenderTitle(const std::string& title) {
    ref_ptr<QLibTextSprite> text = MakeRef<QLibTextSprite>();
    FontDesc font;
    font.pitch = 40;
    font.lineSpacing = 10;
    font.textSetting = kFontSetCommon20;
    font.rubySetting = kFontSetCommon10;
    text->SetFont(font);
    text->SetLayoutMode(true, true);
    text->SetMargins(2, 2, 2, 2);
    text->SetSize(4, 4);
    text->AddTaggedText(title.c_str());
    IQBg* raw = nullptr;
    const HRESULT hr = text->RenderToBg(&raw);
    // Adopted before the result is checked, so a picture handed back along with a failure is still
    // released.
    ref_ptr<IQBg> picture = AdoptRef(raw);
    return QLibFailed(hr) ? ref_ptr<IQBg>() : picture;
}

}  // namespace

std::map<int32_t, MusicTrack> ReadMusicTracks(IQCDBNode* table) {
    std::map<int32_t, MusicTrack> tracks;
    IQCDBNode* music = table ? table->FindNode("music") : nullptr;
    if (!music) return tracks;
    QLibCDBEnum* e = music->BeginChild();
    while (IQCDBNode* child = music->NextChild(e)) {
        const int32_t number = TrackNumber(child->GetName());
        if (number == 0) continue;
        // Creates the track or reuses the one already stored under this number. All four fields
        // are assigned, so nothing of an earlier child remains. The map's key order is the playing
        // order of Next and Prev.
        MusicTrack& track = tracks[number];
        track.filename = ReadCDBText(child, "filename");
        track.volume = ReadCDBLong(child, "volume");
        track.startPos = ReadCDBLong(child, "start_pos");
        track.title = ReadCDBText(child, "title");
    }
    music->EndChild(e);
    return tracks;
}

MemoryBtnControl::MemoryBtnControl() {
    ref_ptr<IQBg> layout = LoadPartsPicture(kLayoutPicture);
    ref_ptr<IQBg> sheet = LoadPartsPicture(kButtonsPicture);
    for (int32_t i = 0; i < kButtonCount; ++i) {
        m_buttons[i].Reset(new AVGPtButton(sheet.Get(), kButtonParts[i], ButtonType::Push, true));
        RECT place{};
        FindLayerRect(layout.Get(), "%btn_bgm", i, &place);
        m_buttons[i]->SetPosition(place.left, place.top, 0);
        AddChild(m_buttons[i].Get(), 0);
    }
    m_title = NewPictureSprite();
    FindLayerRect(layout.Get(), "%bgm_title", 0, &m_titleRect);
    m_title->SetPosition(m_titleRect.left, m_titleRect.top, 0);
    AddChild(m_title.Get(), 0);

    IQScPlayer* player = GetScenarioPlayer();
    m_tracks = ReadMusicTracks(player ? player->GetTableCDB() : nullptr);
    m_current = 1;
    // Has to stay last: Play uses the track map, the title sprite and the buttons set up above.
    Play();
}

MemoryBtnControl::~MemoryBtnControl() = default;

void MemoryBtnControl::Play() {
    const auto found = m_tracks.find(m_current);
    if (found == m_tracks.end()) return;
    const MusicTrack& track = found->second;
    const std::string path = ConfinedDataPath("music", track.filename);  // a table name stays below "music/"
    if (path.empty()) QLibSystemLog().Printf("音楽ファイルの名前を使えません: %s", track.filename.c_str());
    IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID);
    if (music && !path.empty()) {
        music->SetFadeVolume(track.volume);
        music->PlayByName(path.c_str(), true, 0, 0, track.startPos, -1);
    }
    if (!track.title.empty()) ShowTitle(track.title);
    m_buttons[kPlay]->SetEnable(false);
    m_buttons[kStop]->SetEnable(true);
}

void MemoryBtnControl::ShowTitle(const std::string& title) {
    ref_ptr<IQBg> picture = RenderTitle(title);
    // When rendering fails, the title shown before stays.
    if (picture) m_title->SetBg(picture.Get());
}

// Leaves m_current alone, so a later Play starts the same track again from its start position.
void MemoryBtnControl::Stop(int32_t fadeMs) {
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->Stop(fadeMs);
    m_buttons[kPlay]->SetEnable(true);
    m_buttons[kStop]->SetEnable(false);
}

void MemoryBtnControl::Next() {
    Stop(kButtonStopFadeMs);
    auto found = m_tracks.find(m_current);
    if (found == m_tracks.end()) return;
    // With tracks 1, 3 and 7, next from 3 gives 7, and next from 7 reaches the end and wraps to 1.
    // A single track wraps to itself and starts again.
    ++found;
    if (found == m_tracks.end()) found = m_tracks.begin();
    m_current = found->first;
    Play();
}

void MemoryBtnControl::Prev() {
    Stop(kButtonStopFadeMs);
    auto found = m_tracks.find(m_current);
    if (found == m_tracks.end()) return;
    // The wrap comes before the decrement, because stepping back from begin() is undefined. With
    // tracks 1, 3 and 7, prev from 1 moves to the end and then back to 7.
    if (found == m_tracks.begin()) found = m_tracks.end();
    --found;
    m_current = found->first;
    Play();
}

void MemoryBtnControl::Update() {
    QLibSprite::Update();
    for (int32_t i = 0; i < kButtonCount; ++i) {
        if (!m_buttons[i]->IsOn()) continue;
        // Set off before acting, so one press acts once.
        m_buttons[i]->SetOn(false);
        switch (i) {
            case kPrev: Prev(); break;
            case kPlay: Play(); break;
            case kStop: Stop(kButtonStopFadeMs); break;
            case kNext: Next(); break;
        }
        // Leaves the loop, while the breaks above leave only the switch. Another button that is on
        // keeps its state until the next Update.
        break;
    }
}
