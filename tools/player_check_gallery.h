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
// Every capture also marks the audio (marks.txt), so a test can look for the track the
// gallery plays.
#pragma once
#include <string>
#include <vector>

#include "game/screens/cg_viewer.h"
#include "game/screens/gallery_lists.h"
#include "game/screens/gallery_music.h"
#include "game/screens/title_parts.h"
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
    }

private:
    enum Phase { kTitle, kGallery, kViewer, kVariant, kBack, kScenes, kMusic, kClose, kDone };

    bool Step() {
        ++m_frames;
        if (Fading()) m_sawFade = true;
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
        TitleButtonManager* buttons = Shown<TitleButtonManager>();
        AvgTitleButton* gallery = buttons ? buttons->GetButton(1) : nullptr;
        if (!gallery || gallery->GetAppearPhase() != TitleButtonPhase::Shown || !Resting()) return false;
        ClickOn(gallery, "gallery button");
        m_phase = kGallery;
        return false;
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
        AVGPtButton* tab = nullptr;
        // The scene tabs are the fourth to sixth of the tab buttons: the ones left of
        // the close button, in the order the screen added them.
        std::vector<AVGPtButton*> buttons;
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children)
            if (auto* b = dynamic_cast<AVGPtButton*>(j); b && j->GetPriority() == 102) buttons.push_back(b);
        if (buttons.size() >= 4) tab = buttons[3];
        if (!tab) return Fail("no scene tab");
        ClickOn(tab, "scene tab");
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
        std::vector<QLibJob*> children;
        m_d->Root()->AppendChildren(&children);
        for (QLibJob* j : children)
            if (auto* b = dynamic_cast<AVGPtButton*>(j); b && j->GetPriority() == 2) {
                ClickOn(b, "close");
                m_phase = kClose;
                return false;
            }
        return Fail("no close button");
    }

    bool Close() {
        TitleButtonManager* buttons = Shown<TitleButtonManager>();
        AvgTitleButton* start = buttons ? buttons->GetButton(0) : nullptr;
        if (!start || start->GetAppearPhase() != TitleButtonPhase::Shown || !Settled()) return false;
        m_d->Log("title after the gallery");
        m_phase = kDone;
        return true;
    }

    Driver* m_d = nullptr;
    Phase m_phase = kTitle;
    int32_t m_frames = 0;
    bool m_sawFade = false;
};

// Adds the gallery's steps (their state lives as long as the program).
inline void RegisterGallerySteps(StepRegistry* steps) {
    static GallerySteps gallery;
    gallery.Register(steps);
}

}  // namespace playercheck
