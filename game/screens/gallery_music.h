// The gallery's music player: four buttons ("prev", "play", "stop", "next") from
// "pic/parts/memory/btn_bgm.png" and a title line, placed by the layers "%btn_bgm"
// 0 to 3 and "%bgm_title" 0 of "pic/parts/memory/memory.png". It plays the tracks of
// the table tree's "music" node (one child per track, named by its number; "filename"
// below "music/", "volume", "start_pos", "title") one at a time through the
// process-wide music manager, in ascending order of their numbers.
//
// Creating it plays track 1. Playing disables "play" and enables "stop"; stopping does
// the reverse. "next" and "prev" stop with a 300 ms fade and play the neighbour,
// wrapping round at either end. The control does not watch the music manager: tracks
// play looped, so they do not end by themselves. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "game/screens/gallery_thumbs.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

class IQCDBNode;

struct MusicTrack {
    std::string filename;  // below "music/"
    int32_t volume = 0;    // the track's fade volume (hundredths of a decibel)
    int32_t startPos = 0;  // where playing starts
    std::string title;     // may hold text tags
};

// The tracks of a table tree's "music" node by number. A child whose name does not
// start with digits (or reads as 0) is no track; a later child with the same number
// replaces an earlier one. Missing items read as empty or 0.
std::map<int32_t, MusicTrack> ReadMusicTracks(IQCDBNode* table);

class MemoryBtnControl : public QLibSprite {
public:
    static constexpr const char* kLayoutPicture = gallery::kLayoutPicture;
    static constexpr const char* kButtonsPicture = "pic/parts/memory/btn_bgm.png";
    // Button indices, in the order the control looks at them.
    enum : int32_t { kPrev = 0, kPlay, kStop, kNext, kButtonCount };
    // The fade-out of a stop by the buttons.
    static constexpr int32_t kButtonStopFadeMs = 300;

    // Builds the buttons, the title sprite and the track table (from the scenario
    // player's table tree), then plays track 1.
    MemoryBtnControl();
    ~MemoryBtnControl() override;

    // Plays the current track from its start position and shows its title (an empty
    // title leaves the last one shown); nothing when the current number is no track.
    void Play();
    // Stops the music with a fade-out of fadeMs.
    void Stop(int32_t fadeMs);
    // Stop(300), then the next / previous track in order (wrapping), played. Only the
    // stop when the current number is no track.
    void Next();
    void Prev();

    // Acts on the first of prev, play, stop, next that is on, and sets it off.
    void Update() override;

    int32_t GetCurrentTrack() const { return m_current; }
    const std::map<int32_t, MusicTrack>& GetTracks() const { return m_tracks; }
    AVGPtButton* GetButton(int32_t index) {
        return index >= 0 && index < kButtonCount ? m_buttons[index].Get() : nullptr;
    }
    QLibSpriteBg* GetTitleSprite() { return m_title.Get(); }
    const RECT& GetTitleRect() const { return m_titleRect; }

private:
    void ShowTitle(const std::string& title);

    ref_ptr<AVGPtButton> m_buttons[kButtonCount];
    ref_ptr<QLibSpriteBg> m_title;
    RECT m_titleRect{};
    std::map<int32_t, MusicTrack> m_tracks;
    int32_t m_current = 1;
};
