// player_check <outdir> [options] -- <player arguments>: runs the player (RunPlayer, as
// the `player` program does) on a game and plays it as a user would, through a job in
// the player's root job that pushes mouse and keyboard events into the window:
//
//   opening      waits until the brand picture rests on the screen
//   title        waits until the title rests, clicks the start button
//   name         types the protagonist's names into the name dialog, presses Enter
//   pages        clicks every page once its text is shown and the stage rests
//   choice       answers the choice with the item --choice names
//   title_again  waits until the title is back after the ending
//   quit         closes the window and answers the question before exit with yes
//
// Options:
//   --family <utf8> --given <utf8>   the names typed (default 山田 太郎)
//   --choice <n>                     the choice item taken (default 1)
//   --pages <n,n,...>                the pages captured as page<n> (default 1,2)
//   --limit <ms>                     the longest run (default 45000)
//
// It writes into outdir: <point>_backbuffer.png and <point>_window.png at opening,
// title, name, page<n>, choice, end (the last page) and title_again; log.txt (what it
// saw and did: every page's text as CP932 bytes, "names <family> <given>" as the
// game stored them, the choice taken); marks.txt (where each point lies in the audio
// that SDL's disk audio driver captures when SDL_DISKAUDIOFILE is set).
// Exits with the player's exit code when the whole run was played and every capture was
// written, 1 when a step failed, 3 when the run took too long.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/string_util.h"
#include "game/avg_director.h"
#include "game/choice_window.h"
#include "game/common_yes_no.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/text_window.h"
#include "game/shell/app_class.h"
#include "game/shell/player_main.h"
#include "game/screens/title_parts.h"
#include "game/wait_cursor.h"
#include "shell/scene_fader.h"
#include "stage/transition.h"
#include "tools/player_check_driver.h"

namespace {

using playercheck::Driver;
using playercheck::FindJob;

struct Options {
    std::string out;
    std::string family = "\xE5\xB1\xB1\xE7\x94\xB0";  // 山田 (UTF-8)
    std::string given = "\xE5\xA4\xAA\xE9\x83\x8E";   // 太郎
    int32_t choice = 1;
    std::set<int32_t> pages{1, 2};
    uint32_t limitMs = 45000;
    std::vector<const char*> playerArgs;
};

// The rectangle a sprite and its sprites below it were last drawn in (screen
// coordinates): the position and size of those shown, or the corners of a transformed one.
void AddBounds(QLibJob* job, RECT* r) {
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

// Where the sprite is on the screen: the rectangle its draw states cover, or else the
// points (every fourth pixel) its hit test takes.
RECT ScreenRect(QLibSprite* sprite) {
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

POINT ScreenCentre(QLibSprite* sprite) {
    const RECT r = ScreenRect(sprite);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool Fading() {
    IQSceneFader* fader = GetStageSceneFader();
    return fader && fader->IsFading();
}

// Whether the back buffer shows one colour only (the black before the opening, the white
// between the opening and the title).
bool Uniform(QLibApp* app) {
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

// The text window of the running game when it waits for the reader (its text shown, no
// window effect running), else null.
AVG_TextWindow* WaitingTextWindow(QLibJob* root) {
    AVG_TextWindow* text = FindJob<AVG_TextWindow>(root);
    if (!text || !text->IsAttached() || !text->IsTextVisible() || text->IsEffectRunning()) return nullptr;
    return text;
}

AVG_MenuWindow* OpenChoice(QLibJob* root) {
    AVG_MenuWindow* menu = FindJob<AVG_MenuWindow>(root);
    if (!menu || !menu->IsAttached() || menu->GetEntries().empty() || menu->IsDecided() || menu->IsEffectRunning())
        return nullptr;
    return menu;
}

// The script of a run from the opening to the title after the ending, and the quit.
class Script {
public:
    Script(Driver* driver, const Options& options) : d(driver), o(options) {}

    void Build() {
        d->Add("opening", [this] { return Opening(); });
        d->Add("title", [this] { return Title(); });
        d->Add("name", [this] { return Names(); });
        d->Add("story", [this] { return Story(); });
        d->Add("title_again", [this] { return TitleAgain(); });
        d->Add("quit", [this] { return Quit(); });
    }

private:
    // The brand picture at rest.
    bool Opening() {
        if (!d->RestFor(400) || Uniform(d->App()) || Fading()) return false;
        d->Capture("opening");
        return true;
    }

    // The title at rest (another picture than the opening's), then a click on its start
    // button.
    bool Title() {
        if (m_clicked) return true;
        QLibSprite* button = TitleButton();
        if (!button || !d->RestFor(400) || Uniform(d->App()) || Fading()) return false;
        d->Capture("title");
        const POINT c = ScreenCentre(button);
        d->Log("start button at " + std::to_string(c.x) + "," + std::to_string(c.y));
        d->Click(c.x, c.y);
        m_clicked = true;
        return false;  // done on the next frame, once the click is complete
    }

    // The name dialog: the family name typed over what the field holds, Tab, the given
    // name, Enter.
    bool Names() {
        IQCDBNode* system = GameSystemTree();
        const bool open = system && ReadTreeLong(system, "win_dialog/active") == 1;
        switch (m_nameStep) {
            case 0:
                if (!open || !d->RestFor(300)) return false;
                d->Log("name dialog open");
                d->Key(SDL_SCANCODE_A, KMOD_LCTRL);
                break;
            case 1: d->Type(o.family.c_str()); break;
            case 2: d->Key(SDL_SCANCODE_TAB); break;
            case 3: d->Key(SDL_SCANCODE_A, KMOD_LCTRL); break;
            case 4: d->Type(o.given.c_str()); break;
            case 5:
                if (!d->RestFor(300)) return false;
                d->Capture("name");
                d->Key(SDL_SCANCODE_RETURN);
                break;
            default:
                if (open) return false;
                IQCDBNode* local = GameLocalTree();
                d->Log("names " + ReadTreeString(local, "namemod/current/last") + " " +
                       ReadTreeString(local, "namemod/current/first"));
                return true;
        }
        ++m_nameStep;
        return false;
    }

    // Pages and the choice until the story ends (no text window any more).
    bool Story() {
        QLibJob* root = d->Root();
        if (AVG_MenuWindow* menu = OpenChoice(root)) {
            if (!d->RestFor(300) || Fading()) return false;
            d->Capture("choice");
            const auto& entries = menu->GetEntries();
            size_t row = 0;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == o.choice) row = i;
            d->Log("choice " + std::to_string(entries[row].id));
            const POINT c = ScreenCentre(entries[row].button.Get());
            d->Click(c.x, c.y);
            return false;
        }
        AVG_TextWindow* text = WaitingTextWindow(root);
        if (!text) {
            m_cursorZero = 0;
            // The story has ended once its director has closed after pages were read.
            return m_pages > 0 && !FindJob<AVG_TextWindow>(root);
        }
        // The wait cursor animates on its own: the rest ignores it, and the capture waits
        // for its first frame, which then has been drawn.
        AvgWaitCursor* cursor = text->GetWaitCursor();
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        if (!d->RestFor(250) || Fading()) return false;
        if (cursor && cursor->GetFrame() != 0) {
            m_cursorZero = 0;
            return false;
        }
        if (++m_cursorZero < 2) return false;
        m_cursorZero = 0;
        ++m_pages;
        d->Log("page " + std::to_string(m_pages) + " " + text->GetLastText());
        if (o.pages.count(m_pages)) d->Capture("page" + std::to_string(m_pages));
        d->Capture("end");  // the last page's stays
        const POINT c = ScreenCentre(text->GetPageText());
        d->IgnoreWhileResting(RECT{});
        d->Click(c.x, c.y);
        return false;
    }

    // The title after the ending.
    bool TitleAgain() {
        if (!TitleButton() || !d->RestFor(400) || Fading() || Uniform(d->App())) return false;
        d->Capture("title_again");
        return true;
    }

    // The close box, then yes to the question before exit.
    bool Quit() {
        if (!m_closed) {
            d->CloseWindow();
            m_closed = true;
            return false;
        }
        AvgCommonYesNo* question = FindJob<AvgCommonYesNo>(d->Root());
        if (!question || !question->IsAttached() || question->IsEffectRunning() || !d->RestFor(200)) return false;
        d->Capture("quit");
        const POINT c = ScreenCentre(question->GetYesButton());
        d->Click(c.x, c.y);
        return true;
    }

    // The title's start button once it has appeared.
    QLibSprite* TitleButton() {
        AvgTitleButton* button = FindJob<AvgTitleButton>(d->Root());
        return button && button->IsAttached() && button->GetAppearPhase() == 1 ? button : nullptr;
    }

    Driver* d;
    const Options& o;
    bool m_clicked = false, m_closed = false;
    int32_t m_nameStep = 0, m_pages = 0, m_cursorZero = 0;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    if (argc < 2) return false;
    o->out = argv[1];
    int i = 2;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--family") {
            o->family = v;
        } else if (a == "--given") {
            o->given = v;
        } else if (a == "--choice") {
            o->choice = std::atoi(v.c_str());
        } else if (a == "--limit") {
            o->limitMs = uint32_t(std::atoi(v.c_str()));
        } else if (a == "--pages") {
            o->pages.clear();
            for (size_t at = 0; at < v.size();) {
                size_t comma = v.find(',', at);
                if (comma == std::string::npos) comma = v.size();
                o->pages.insert(std::atoi(v.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else {
            return false;
        }
    }
    o->playerArgs.push_back(argv[0]);
    for (++i; i < argc; ++i) o->playerArgs.push_back(argv[i]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: player_check <outdir> [--family s] [--given s] [--choice n] [--pages n,n] [--limit ms] "
                     "-- <player arguments>\n");
        return 2;
    }
    ref_ptr<Driver> driver;
    std::unique_ptr<Script> script;
    PlayerHooks hooks;
    hooks.onStarted = [&](AppClass* app) {
        driver.Reset(new Driver(app, options.out, options.limitMs));
        script = std::make_unique<Script>(driver.Get(), options);
        script->Build();
        QLibGetRootJob()->AddChild(driver.Get(), 20000);
    };
    const int code = RunPlayer(int(options.playerArgs.size()), options.playerArgs.data(), hooks);
    if (!driver) {
        std::fprintf(stderr, "player_check: the player never started\n");
        return 1;
    }
    driver->Log("player exit code " + std::to_string(code));
    driver->WriteFiles();
    const bool ok = driver->ok && driver->Finished();
    return ok ? code : 1;
}
