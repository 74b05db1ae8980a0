// player_check's gallery steps:
//
//   gallery  at the title, clicks the gallery button; once the gallery rests, captures
//            it (gallery), logs every list's completion and open thumbnails ("seen cg
//            K 100 1", "seen scenes H 0 0") and which picture thumbnails of the first tab
//            are open ("thumbs K 1 0": a 1 per unlocked thumbnail); clicks the first unlocked
//            one and captures the viewer at rest (viewer), clicks the picture for its
//            next variant (viewer_variant) and leaves the viewer with Escape (with none
//            open: "no thumbnail is open", and no viewer); back in
//            the gallery (gallery_back), switches to the first scene tab (scenes), clicks the music
//            player's "next" button (music, with its title shown), then the close
//            button; done once the title is back.
//
//   gallery_scene:<letter>
//            at the title, clicks the gallery button; in the gallery, clicks the scene
//            tab of the letter (K, T or H) and, once its list rests, captures it
//            (scenes_<letter>) and clicks its first open scene ("replay <letter>"); done
//            once the replay shows its first page, which a "story" step then reads on
//            (a scene list with none open fails the run)
//   gallery_again
//            waits until the gallery is back after a replay, with no text window left,
//            and at rest; captures it (gallery_again_<letter>) and logs "gallery again
//            after <letter>"
//   gallery_close
//            clicks the gallery's close button; done once the title is back ("title
//            after the gallery")
//
// Every capture also marks the audio (marks.txt), as does the click on the title's
// gallery button (gallery_click), so a test can look for the track the gallery plays.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "game/screens/cg_viewer.h"
#include "game/screens/gallery_lists.h"
#include "game/screens/gallery_music.h"
#include "game/screens/memory_screen.h"
#include "game/screens/title_parts.h"
#include "game/text_window.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class GallerySteps {
public:
    void Register(StepRegistry* steps) {
        steps->Add("gallery", [this](Driver* d, const std::string&) {
            m_d = d;
            return [this] { return Step(); };
        });
        steps->Add("gallery_scene", [this](Driver* d, const std::string& arg) {
            m_d = d;
            const char letter = arg.empty() ? 'K' : arg[0];
            return [this, letter] {
                Tick();
                return Scene(letter);
            };
        });
        steps->Add("gallery_again", [this](Driver* d, const std::string&) {
            m_d = d;
            return [this] {
                Tick();
                return Again();
            };
        });
        steps->Add("gallery_close", [this](Driver* d, const std::string&) {
            m_d = d;
            return [this] {
                Tick();
                return CloseGallery();
            };
        });
    }

private:
    enum Phase { kTitle, kGallery, kViewer, kVariant, kBack, kScenes, kMusic, kClose, kDone };

    // Counts the frames since the last action and notes a fade.
    void Tick() {
        ++m_frames;
        if (Fading()) m_sawFade = true;
    }

    bool Step() {
        Tick();
        switch (m_phase) {
            case kTitle: return Title();
            case kGallery: return Gallery();
            case kViewer: return Viewer();
            case kVariant: return Variant();
            case kBack: return Back();
            case kScenes: return Scenes();
            case kMusic: return Music();
            case kClose: return Close();
            default: return true;
        }
    }

    // A rest of the screen with no fade running.
    bool Resting() { return m_d->RestFor(400) && !Fading(); }
    // The screen after the last click: a fade has run (when one is due), some frames
    // have passed and the screen rests.
    bool Settled(bool fade = true) { return (!fade || m_sawFade) && m_frames > 10 && Resting(); }

    template <class T>
    T* Shown() {
        T* job = FindJob<T>(m_d->Root());
        return job && job->IsAttached() ? job : nullptr;
    }

    void ClickOn(QLibSprite* sprite, const char* what) {
        const POINT c = ScreenCentre(sprite);
        m_d->Log(std::string("click ") + what + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        m_d->Click(c.x, c.y);
        Acted();
    }
    // A step that cannot go on ends the run's check as failed.
    bool Fail(const char* why) {
        m_d->Log(why);
        m_d->ok = false;
        return true;
    }
    // "<label> <letter> 1 0 ...": a 1 for each thumbnail of the list that is open; *first
    // (when given) the first open one.
    void LogOpen(const char* label, MemThumbListMenu* list, MemThumbItem** first) {
        std::string open = std::string(label) + " " + std::string(1, char(list->GetTypeLetter()));
        auto* items = list->GetThumbContainer();
        for (int32_t i = 0; i < items->GetCount(); ++i) {
            MemThumbItem* item = items->GetTypedItem(i);
            const bool unlocked = item && !item->IsLocked();
            open += unlocked ? " 1" : " 0";
            if (unlocked && first && !*first) *first = item;
        }
        m_d->Log(open);
    }
    // Every list of the gallery, shown or not, as the gallery counts it: "seen cg K 100 1"
    // and "seen scenes H 0 0" (its letter, its completion in per cent, a 1 for each open
    // thumbnail), the picture lists first, each kind in the order of its tabs.
    void LogSeen() {
        std::vector<MemThumbCgListMenu*> pictures;
        std::vector<MemThumbEvListMenu*> scenes;
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children) {
            if (auto* l = dynamic_cast<MemThumbCgListMenu*>(j)) pictures.push_back(l);
            if (auto* l = dynamic_cast<MemThumbEvListMenu*>(j)) scenes.push_back(l);
        }
        for (MemThumbListMenu* list : pictures) LogList("cg", list);
        for (MemThumbListMenu* list : scenes) LogList("scenes", list);
    }
    void LogList(const char* kind, MemThumbListMenu* list) {
        std::string line = std::string("seen ") + kind + " " + std::string(1, char(list->GetTypeLetter())) + " " +
                           std::to_string(list->GetCompletion());
        auto* items = list->GetThumbContainer();
        for (int32_t i = 0; i < items->GetCount(); ++i) {
            MemThumbItem* item = items->GetTypedItem(i);
            line += item && !item->IsLocked() ? " 1" : " 0";
        }
        m_d->Log(line);
    }
    void Acted() {
        m_frames = 0;
        m_sawFade = false;
    }

    bool Title() {
        if (ClickGalleryButton()) m_phase = kGallery;
        return false;
    }
    // The title's gallery button clicked, once the title shows it at rest.
    bool ClickGalleryButton() {
        TitleButtonManager* buttons = Shown<TitleButtonManager>();
        AvgTitleButton* gallery = buttons ? buttons->GetButton(1) : nullptr;
        if (!gallery || gallery->GetAppearPhase() != TitleButtonPhase::Shown || !Resting()) return false;
        ClickOn(gallery, "gallery button");
        m_d->Mark("gallery_click");
        return true;
    }

    // The list of the first picture tab, shown and at rest.
    bool Gallery() {
        MemThumbCgListMenu* list = Shown<MemThumbCgListMenu>();
        if (!list || !list->IsVisible() || !Shown<MemoryBtnControl>() || Shown<cgview::MotherSp>() || !Settled())
            return false;
        m_d->Capture("gallery");
        LogSeen();
        MemThumbItem* first = nullptr;
        LogOpen("thumbs", list, &first);
        if (!first) {
            // Nothing of the first tab was seen: no viewer to open, on to the scenes.
            m_d->Log("no thumbnail is open");
            m_phase = kBack;
            return false;
        }
        ClickOn(first, "thumbnail");
        m_phase = kViewer;
        return false;
    }

    bool Viewer() {
        if (!Shown<cgview::MotherSp>() || !Settled()) return false;
        m_d->Capture("viewer");
        const SIZE screen = GetGameScreenSize();
        m_d->Log("click picture");
        m_d->Click(screen.cx / 2, screen.cy / 4);  // above the strip of variant buttons
        Acted();
        m_phase = kVariant;
        return false;
    }

    bool Variant() {
        if (!Shown<cgview::MotherSp>() || !Settled()) return false;
        m_d->Capture("viewer_variant");
        m_d->Log("escape");
        m_d->Key(SDL_SCANCODE_ESCAPE);
        Acted();
        m_phase = kBack;
        return false;
    }

    // Back in the gallery: the first scene tab.
    bool Back() {
        MemThumbCgListMenu* list = Shown<MemThumbCgListMenu>();
        if (!list || Shown<cgview::MotherSp>() || !Settled()) return false;
        m_d->Capture("gallery_back");
        // The scene tabs are the fourth to sixth of the tab buttons.
        const std::vector<AVGPtButton*> tabs = Tabs();
        if (tabs.size() < 4) return Fail("no scene tab");
        ClickOn(tabs[3], "scene tab");
        m_phase = kScenes;
        return false;
    }

    bool Scenes() {
        MemThumbEvListMenu* list = nullptr;
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children)
            if (auto* l = dynamic_cast<MemThumbEvListMenu*>(j); l && l->IsVisible()) list = l;
        if (!list || !Settled()) return false;
        m_d->Capture("scenes");
        LogOpen("scenes", list, nullptr);
        MemoryBtnControl* music = Shown<MemoryBtnControl>();
        if (!music) return false;
        m_d->Log("track " + std::to_string(music->GetCurrentTrack()));
        ClickOn(music->GetButton(MemoryBtnControl::kNext), "next track");
        m_phase = kMusic;
        return false;
    }

    bool Music() {
        MemoryBtnControl* music = Shown<MemoryBtnControl>();
        if (!music || !Settled(false)) return false;
        m_d->Log("track " + std::to_string(music->GetCurrentTrack()));
        m_d->Capture("music");
        if (!ClickClose()) return Fail("no close button");
        m_phase = kClose;
        return false;
    }
    // The gallery's close button clicked; false when there is none.
    bool ClickClose() {
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children)
            if (auto* b = dynamic_cast<AVGPtButton*>(j); b && j->GetPriority() == 2) {
                ClickOn(b, "close");
                return true;
            }
        return false;
    }

    bool Close() {
        if (!TitleAfterGallery()) return false;
        m_phase = kDone;
        return true;
    }
    // The title back and at rest after the gallery's close button ("title after the
    // gallery" logged).
    bool TitleAfterGallery() {
        TitleButtonManager* buttons = Shown<TitleButtonManager>();
        AvgTitleButton* start = buttons ? buttons->GetButton(0) : nullptr;
        if (!start || start->GetAppearPhase() != TitleButtonPhase::Shown || !Settled()) return false;
        m_d->Log("title after the gallery");
        return true;
    }

    // The gallery's tab buttons in the order the screen added them: the picture tabs,
    // then the scene tabs, each in the order of the letters.
    std::vector<AVGPtButton*> Tabs() {
        std::vector<AVGPtButton*> buttons;
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children)
            if (auto* b = dynamic_cast<AVGPtButton*>(j); b && j->GetPriority() == 102) buttons.push_back(b);
        return buttons;
    }
    // The scene list of the letter when it is the one shown.
    MemThumbEvListMenu* SceneListShown(char letter) {
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children)
            if (auto* l = dynamic_cast<MemThumbEvListMenu*>(j);
                l && l->IsAttached() && l->IsVisible() && l->GetTypeLetter() == letter)
                return l;
        return nullptr;
    }
    // The gallery on the screen: its music player and a list shown, no viewer, no page.
    bool GalleryUp() {
        AVG_TextWindow* text = FindJob<AVG_TextWindow>(m_d->Root());
        return Shown<MemoryBtnControl>() && !Shown<cgview::MotherSp>() && !(text && text->IsAttached());
    }

    // gallery_scene: the gallery (from the title when it is not up), the scene tab of
    // the letter, its first open scene; done once the replay's first page is shown.
    bool Scene(char letter) {
        switch (m_scenePhase) {
            case kSceneGallery:
                // The gallery opens with a fade; one already up is only waited on to rest.
                m_sceneFade = !GalleryUp();
                if (!m_sceneFade || ClickGalleryButton()) m_scenePhase = kSceneWaitGallery;
                return false;
            case kSceneWaitGallery: {
                if (!GalleryUp() || !Settled(m_sceneFade)) return false;
                if (SceneListShown(letter)) {
                    m_sceneFade = false;
                    m_scenePhase = kSceneList;
                    return false;
                }
                const std::vector<AVGPtButton*> tabs = Tabs();
                const int32_t* at =
                    std::find(memscreen::kLetters, memscreen::kLetters + memscreen::kLetterCount, int32_t(letter));
                const size_t tab = size_t(memscreen::kLetterCount + (at - memscreen::kLetters));
                if (at == memscreen::kLetters + memscreen::kLetterCount || tabs.size() <= tab) {
                    m_scenePhase = kSceneGallery;
                    return Fail("no scene tab for the letter");
                }
                ClickOn(tabs[tab], "scene tab");
                m_sceneFade = true;  // the lists change places under a fade
                m_scenePhase = kSceneList;
                return false;
            }
            case kSceneList: {
                MemThumbEvListMenu* list = SceneListShown(letter);
                if (!list || !GalleryUp() || !Settled(m_sceneFade)) return false;
                const std::string name(1, letter);
                m_d->Capture("scenes_" + name);
                MemThumbItem* first = nullptr;
                LogOpen("scene list", list, &first);
                if (!first) {
                    m_scenePhase = kSceneGallery;
                    return Fail("no scene of the tab is open");
                }
                m_d->Log("replay " + name);
                ClickOn(first, "scene");
                m_replayed = letter;
                m_scenePhase = kSceneReplay;
                return false;
            }
            default:
                if (!ShownTextWindow(m_d->Root())) return false;
                m_scenePhase = kSceneGallery;
                return true;
        }
    }

    // gallery_again: the gallery back after a replay, at rest.
    bool Again() {
        if (!GalleryUp() || !Settled(false)) return false;
        const std::string name(1, m_replayed);
        m_d->Capture("gallery_again_" + name);
        m_d->Log("gallery again after " + name);
        return true;
    }

    // gallery_close: the close button, then the title.
    bool CloseGallery() {
        if (!m_closing) {
            if (!GalleryUp() || !Settled(false)) return false;
            if (!ClickClose()) return Fail("no close button");
            m_closing = true;
            return false;
        }
        if (!TitleAfterGallery()) return false;
        m_closing = false;
        return true;
    }

    enum ScenePhase { kSceneGallery, kSceneWaitGallery, kSceneList, kSceneReplay };

    Driver* m_d = nullptr;
    Phase m_phase = kTitle;
    ScenePhase m_scenePhase = kSceneGallery;
    char m_replayed = '?';     // the letter of the last scene replayed
    bool m_sceneFade = false;  // the scene step waits for a fade after its last click
    bool m_closing = false;
    int32_t m_frames = 0;
    bool m_sawFade = false;
};

// Adds the gallery's steps (their state lives as long as the program).
inline void RegisterGallerySteps(StepRegistry* steps) {
    static GallerySteps gallery;
    gallery.Register(steps);
}

}  // namespace playercheck
