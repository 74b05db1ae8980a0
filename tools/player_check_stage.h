// What the player checks look at on the stage: where a sprite is on the screen, whether
// a scene fade runs, the story's text window and choice when they are shown, popup notices,
// the page's voice, where the stands stand. Shared by player_check's steps (tools/player_check_*.h).
#pragma once
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "game/avg_director.h"
#include "game/choice_window.h"
#include "game/common_yes_no.h"
#include "game/game_env.h"
#include "game/popup_mng.h"
#include "game/text_window.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/gd3d9.h"
#include "shell/scene_fader.h"
#include "sound/sc_voice_mng.h"
#include "sprite/button.h"
#include "sprite/root_job.h"
#include "stage/director.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "tools/find_job.h"

namespace playercheck {

using jobtree::FindJob;
using jobtree::FindJobs;

// The rectangle a sprite and its sprites below it were last drawn in (screen
// coordinates): the position and size of those shown, or the corners of a transformed one.
inline void AddBounds(QLibJob* job, RECT* r) {
    if (auto* sprite = dynamic_cast<QLibSprite*>(job)) {
        const SpriteDrawState* s = sprite->GetDrawState();
        if (s->valid && s->visible && s->width > 0 && s->height > 0 && !s->transform) {
            const auto left = int32_t(s->x - s->originX), top = int32_t(s->y - s->originY);
            r->left = std::min(r->left, left), r->top = std::min(r->top, top);
            r->right = std::max(r->right, left + s->width), r->bottom = std::max(r->bottom, top + s->height);
        } else if (s->valid && s->visible && s->width > 0 && s->height > 0) {
            for (const auto& corner : s->corners) {
                r->left = std::min(r->left, int32_t(corner[0]));
                r->top = std::min(r->top, int32_t(corner[1]));
                r->right = std::max(r->right, int32_t(corner[0]) + 1);
                r->bottom = std::max(r->bottom, int32_t(corner[1]) + 1);
            }
        }
    }
    std::vector<QLibJob*> children;
    job->AppendChildren(&children);
    for (QLibJob* child : children) AddBounds(child, r);
}

// The centre of a sprite not drawn yet (a page shown in this frame is drawn at its end):
// the driver refuses to click or point there, rather than at the screen's corner.
inline constexpr POINT kNowhere{INT32_MIN, INT32_MIN};

// Where the sprite is on the screen: the rectangle its draw states cover, or else the
// points (every fourth pixel) its hit test takes.
inline RECT ScreenRect(QLibSprite* sprite) {
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    AddBounds(sprite, &r);
    if (r.left <= r.right) return r;
    const SIZE screen = GetGameScreenSize();
    for (int32_t y = 0; y < screen.cy; y += 4) {
        for (int32_t x = 0; x < screen.cx; x += 4) {
            const POINT p{x, y};
            if (!sprite->HitTest(&p)) continue;
            r.left = std::min(r.left, x), r.top = std::min(r.top, y);
            r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
        }
    }
    return r.left > r.right ? RECT{} : r;
}

inline POINT ScreenCentre(QLibSprite* sprite) {
    const RECT r = ScreenRect(sprite);
    if (r.right <= r.left || r.bottom <= r.top) return kNowhere;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The game's yes/no question, open and drawn with its yes button (the question is
// attached in one frame and drawn at its end), else null.
inline AvgCommonYesNo* OpenQuestion() {
    AvgCommonYesNo* box = FindJob<AvgCommonYesNo>(QLibGetRootJob());
    if (!box || !box->IsAttached() || box->IsEffectRunning() || !box->GetYesButton()) return nullptr;
    return ScreenCentre(box->GetYesButton()) == kNowhere ? nullptr : box;
}

inline bool Fading() {
    IQSceneFader* fader = GetStageSceneFader();
    return fader && fader->IsFading();
}

// Whether the back buffer shows one colour only (the black before the opening, the white
// between the opening and the title).
inline bool Uniform(QLibApp* app) {
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    IQDrawTarget* target = display ? display->GetDrawTarget() : nullptr;
    IQBg* bg = target ? target->GetBg() : nullptr;
    if (!bg) return true;
    const int32_t w = bg->GetSizePtr()->cx, h = bg->GetSizePtr()->cy;
    const uint32_t first = bg->GetPixels()[0] & 0xFFFFFFu;
    for (int32_t y = 0; y < h; y += 3)
        for (int32_t x = 0; x < w; x += 3)
            if ((bg->GetPixels()[size_t(y) * size_t(bg->GetPitch() / 4) + size_t(x)] & 0xFFFFFFu) != first)
                return false;
    return true;
}

// The text window of the running game when its page is shown (text in it, no window
// effect running), else null.
inline AVG_TextWindow* ShownTextWindow(QLibJob* root) {
    AVG_TextWindow* text = FindJob<AVG_TextWindow>(root);
    if (!text || !text->IsAttached() || text->GetLastText().empty() || text->IsEffectRunning()) return nullptr;
    return text;
}

// The characters a text sprite holds (CP932), as it lays them out.
inline std::string ShownText(QLibTextSprite* text) {
    std::string out;
    if (!text) return out;
    for (const TextCharEntry& e : text->GetEntries()) {
        if (!e.IsBody()) continue;
        if (e.code > 0xFF) out += char(e.code >> 8);
        out += char(e.code & 0xFF);
    }
    return out;
}

// A popup notice (such as the one after an autosave) on the screen: it goes away on its
// own after a while, so screenshots wait for it.
inline bool PopupShown(QLibJob* root) {
    AvgPopupWindow* popup = FindJob<AvgPopupWindow>(root);
    return popup && popup->IsAttached() && popup->IsVisible();
}

// Where a shown notice covers a shown button of the screen, as "notice l,t-r,b over button
// l,t-r,b"; empty when no notice covers any button.
inline std::string NoticeOverButton(QLibJob* root) {
    auto drawn = [](QLibSprite* sprite) {
        RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        AddBounds(sprite, &r);
        return r.left < r.right && r.top < r.bottom ? r : RECT{};
    };
    auto text = [](const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    std::vector<AvgPopupWindow*> notices;
    std::vector<QLibUIButton*> buttons;
    FindJobs(root, &notices);
    FindJobs(root, &buttons);
    for (AvgPopupWindow* notice : notices) {
        const RECT n = drawn(notice);
        if (!notice->IsAttached() || n.right <= n.left) continue;
        for (QLibUIButton* button : buttons) {
            const RECT b = drawn(button);
            if (button->IsAttached() && b.left < b.right && n.left < b.right && b.left < n.right && n.top < b.bottom &&
                b.top < n.bottom)
                return "notice " + text(n) + " over button " + text(b);
        }
    }
    return "";
}

// How long a reader listens to a page's voice at most before reading on.
inline constexpr uint32_t kListenMs = 1500;

// Whether the page's voice plays.
inline bool VoicePlaying(AVG_TextWindow* text) {
    auto* director = dynamic_cast<QLibScDirector*>(text->GetDirector());
    QLibScVoiceMng* voices = director ? director->GetVoiceMng() : nullptr;
    return voices && voices->IsPlaying();
}

// The stands the page shows, in slot order, each as its character's name and the left
// edge of its picture on the screen: "mitsuki 20 shiori 420" (empty without stands).
inline std::string StandPlaces(AVG_TextWindow* text) {
    auto* director = dynamic_cast<QLibScDirector*>(text->GetDirector());
    QLibStandMng* stands = director ? director->GetStandMng() : nullptr;
    std::string out;
    if (!stands) return out;
    for (const QLibStandMng::StandRecord& r : stands->GetRecords()) {
        if (!r.layer || !r.layer->IsVisible()) continue;
        RECT drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        AddBounds(r.layer.Get(), &drawn);
        if (drawn.left >= drawn.right) continue;
        out += (out.empty() ? "" : " ") + r.name + " " + std::to_string(drawn.left);
    }
    return out;
}

// The characters whose stands the stage shows, in the order they are drawn (the last one
// covers the others where they overlap): "shiori mitsuki kaito" (empty without stands).
inline std::string StandDrawingOrder(QLibJob* root) {
    AVG_TextWindow* text = FindJob<AVG_TextWindow>(root);
    auto* director = text ? dynamic_cast<QLibScDirector*>(text->GetDirector()) : nullptr;
    QLibStandMng* stands = director ? director->GetStandMng() : nullptr;
    QLibSprite* stage = director ? director->GetStageSprite() : nullptr;
    std::string out;
    if (!stands || !stage) return out;
    std::vector<QLibJob*> children;
    stage->AppendChildren(&children);
    for (QLibJob* child : children)
        for (const QLibStandMng::StandRecord& r : stands->GetRecords())
            if (r.layer.Get() == child && r.layer->IsVisible()) out += (out.empty() ? "" : " ") + r.name;
    return out;
}

inline AVG_MenuWindow* OpenChoice(QLibJob* root) {
    AVG_MenuWindow* menu = FindJob<AVG_MenuWindow>(root);
    if (!menu || !menu->IsAttached() || menu->GetEntries().empty() || menu->IsDecided() || menu->IsEffectRunning())
        return nullptr;
    return menu;
}

}  // namespace playercheck
