// The gallery screen: six tabs of thumbnail lists (the event pictures and the scenes,
// each in the three categories 'K', 'T' and 'H'), a completion figure per tab, two
// character indicators for the first two picture categories, the music player and a
// close button, all laid out by the layers of "pic/parts/memory/memory.png".
//
// Build(tab) creates and places every sprite, starts the music (track 1), fades the
// screen in over 700 ms and starts the six figures counting up. Run() then takes the
// user's choices until Escape, the right button or the close button leave it:
//   - a picture thumbnail with something seen opens the picture viewer (700 ms fades
//     out and back); one with nothing seen does nothing;
//   - a seen scene is replayed from its label with a director of its own (the music
//     fades out over 2000 ms, the replay runs with "avg/memory/ismemory" set to 1 in
//     the system tree, a 1200 ms fade to white ends it) and the gallery comes back
//     with the picture categories' figures refreshed and the music started again;
//   - a press on another tab's button switches the visible list with a 400 ms fade.
// Leaving the screen does not stop the music. What was seen is read from the global
// save data, never written by the screen.
//
// The screen draws nothing itself: every sprite is under the root job and held by the
// screen; TearDown (or releasing the screen) takes them away. Main thread only; it
// steps the current application's frames.
#pragma once
#include <cstdint>
#include <functional>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/result.h"
#include "game/pt_button.h"
#include "game/screens/gallery_indicators.h"
#include "game/screens/gallery_lists.h"
#include "game/screens/gallery_music.h"
#include "scenario/tree_paths.h"
#include "sprite/sprite_bg.h"

class AvgListControl;
class IQScDirector;

namespace memscreen {

constexpr int32_t kTabCount = 6;
constexpr int32_t kLetterCount = 3;
constexpr int32_t kLetters[kLetterCount] = {'K', 'T', 'H'};
constexpr int32_t kIndicatorCount = 2;

constexpr const char* kBackgroundPicture = "pic/bg/b.png";
constexpr const char* kLayoutPicture = gallery::kLayoutPicture;
constexpr const char* kTabPicture = "pic/parts/memory/btn_memories.png";
constexpr const char* kClosePicture = "pic/parts/memory/btn_close.png";
constexpr const char* kWhitePicture = "pic/bg/w.png";
constexpr const char* kReplayKey = treepath::kAvgMemoryIsmemory;

constexpr uint32_t kOpenFadeMs = 700;
constexpr uint32_t kViewerFadeMs = 700;
constexpr uint32_t kTabFadeMs = 400;
constexpr int32_t kReplayMusicFadeMs = 2000;
constexpr uint32_t kWhiteFadeMs = 1200;
// The figures count up over 400 ms, 140 ms longer for each tab after the first.
constexpr int32_t kCountMs = 400, kCountStepMs = 140;

// Menu-bar states: during a scene replay and back in the gallery.
constexpr int32_t kMenuReplay = 6;
constexpr int32_t kMenuGallery = 2;

}  // namespace memscreen

class AVGMemoryScreen : public QLibObject {
public:
    using DirectorFactory = std::function<ref_ptr<IQScDirector>()>;
    using MenuStateHandler = std::function<void(int32_t state)>;

    AVGMemoryScreen();
    ~AVGMemoryScreen() override;

    // Builds and fades in the screen on tab (0 .. 5; another number opens tab 0).
    // Fails only without a scenario player.
    virtual HRESULT Build(int32_t tab);
    // Runs until the user leaves the screen; the scene fader is left prepared on the
    // gallery's last picture.
    virtual HRESULT Run();
    // Takes every sprite out of the tree and drops the screen's references.
    virtual void TearDown();

    // Shows the viewer for one thumbnail (the caller fades out before and in after).
    void WatchCG(const CgData& data);

    // What makes the director of a scene replay (a new game director without it) and
    // what receives the menu-bar states (nothing without it).
    void SetDirectorFactory(DirectorFactory factory) { m_newDirector = std::move(factory); }
    void SetMenuStateHandler(MenuStateHandler handler) { m_menuState = std::move(handler); }

    int32_t GetCurrentTab() const { return m_currentTab; }
    AVGPtButton* GetTabButton(int32_t tab) { return ValidTab(tab) ? m_tabs[tab].Get() : nullptr; }
    AVGPtButton* GetCloseButton() { return m_close.Get(); }
    // The list of a tab (CG lists for 0 .. 2, scene lists for 3 .. 5).
    AvgListControl* GetTabList(int32_t tab);
    MemThumbCgListMenu* GetCgList(int32_t i) {
        return i >= 0 && i < memscreen::kLetterCount ? m_cgLists[i].Get() : nullptr;
    }
    MemThumbEvListMenu* GetEvList(int32_t i) {
        return i >= 0 && i < memscreen::kLetterCount ? m_evLists[i].Get() : nullptr;
    }
    PercSprite* GetFigure(int32_t tab) { return ValidTab(tab) ? m_figures[tab].Get() : nullptr; }
    PercCharIndicator* GetIndicator(int32_t i) {
        return i >= 0 && i < memscreen::kIndicatorCount ? m_indicators[i].Get() : nullptr;
    }
    MemoryBtnControl* GetMusic() { return m_music.Get(); }

    static bool ValidTab(int32_t tab) { return tab >= 0 && tab < memscreen::kTabCount; }

protected:
    // Adds the screen's sprites to the root job (true) or takes them out (false); the
    // sprites keep their state in between.
    void Show(bool visible);
    // One "push" of the current tab's list, when there is one.
    void TakeChoice();
    void ReplayScene(int32_t event);
    void SwitchTabs();
    void SetMenuState(int32_t state);

private:
    ref_ptr<QLibSpriteBg> m_background;
    ref_ptr<QLibSpriteBg> m_window;
    ref_ptr<AVGPtButton> m_tabs[memscreen::kTabCount];
    ref_ptr<AVGPtButton> m_close;
    ref_ptr<MemThumbCgListMenu> m_cgLists[memscreen::kLetterCount];
    ref_ptr<MemThumbEvListMenu> m_evLists[memscreen::kLetterCount];
    ref_ptr<PercSprite> m_figures[memscreen::kTabCount];
    ref_ptr<PercCharIndicator> m_indicators[memscreen::kIndicatorCount];
    ref_ptr<MemoryBtnControl> m_music;
    int32_t m_currentTab = 0;
    bool m_built = false;
    DirectorFactory m_newDirector;
    MenuStateHandler m_menuState;
};
