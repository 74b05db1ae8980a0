// The menu bar's keyboard: keys pressed in turn on a bar shaped as the game's (two titles
// marked with the same letter, a submenu, separators, greyed items and a greyed title),
// and where the lit title, the open menus, their highlights and the chosen command end up.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/imgui/menu_nav.h"

namespace {

using platform::Menu;
using platform::MenuItem;
using platform::MenuNav;

MenuItem Command(const char* text, uint32_t id, bool grayed = false) {
    MenuItem m;
    m.text = text;
    m.id = id;
    m.grayed = grayed;
    return m;
}

MenuItem Separator() {
    MenuItem m;
    m.kind = MenuItem::Kind::Separator;
    return m;
}

MenuItem Submenu(const char* text, std::vector<MenuItem> items, bool grayed = false) {
    MenuItem m;
    m.kind = MenuItem::Kind::Submenu;
    m.text = text;
    m.items = std::move(items);
    m.grayed = grayed;
    return m;
}

// 0 ゲーム(&G)   新規(&N) 1 | 中断(&B) 2 greyed | --- | スキップ(&S) 3
// 1 セーブ(&S)   セーブ画面(&S) 10 | クイックセーブ(&Q) > [no.1 11, no.2 12] | セーブ設定(&C) 13
// 2 ロード(&L)   ロード画面(&L) 20
// 3 サウンド(&S) 消音(&M) 30 | 音楽(&M) 31 | 音量(&V) 32
// 4 ヘルプ(&H)   バージョン情報(&A) 40
// 5 ツール(&T)   greyed
Menu Bar() {
    Menu bar;
    bar.items = {
        Submenu("ゲーム(&G)",
                {Command("新規(&N)", 1), Command("中断(&B)", 2, true), Separator(), Command("スキップ(&S)", 3)}),
        Submenu("セーブ(&S)", {Command("セーブ画面(&S)", 10),
                               Submenu("クイックセーブ(&Q)", {Command("no.1", 11), Command("no.2", 12)}),
                               Command("セーブ設定(&C)", 13)}),
        Submenu("ロード(&L)", {Command("ロード画面(&L)", 20)}),
        Submenu("サウンド(&S)", {Command("消音(&M)", 30), Command("音楽(&M)", 31), Command("音量(&V)", 32)}),
        Submenu("ヘルプ(&H)", {Command("バージョン情報(&A)", 40)}),
        Submenu("ツール(&T)", {Command("何か(&X)", 50)}, true),
    };
    return bar;
}

// The state as text: "-" when the bar is left, "<title>" while a title is lit alone,
// "<title>:<highlight>[><highlight>...]" with menus open.
std::string State(const MenuNav& nav) {
    if (!nav.Active()) return "-";
    std::string s = std::to_string(nav.Title());
    for (size_t i = 0; i < nav.Open().size(); ++i) s += (i == 0 ? ":" : ">") + std::to_string(nav.Open()[i]);
    return s;
}

// Plays keys: "alt" (Alt alone), "alt+X" (Alt with a letter, through the window's
// processing), "left", "right", "up", "down", "enter", "esc", a single letter typed
// while the bar has the keyboard, or "follow" (the mouse opened セーブ's quick-save
// submenu, no.1 under the pointer). Returns the state and the chosen command ids.
std::string Play(const std::vector<std::string>& keys, std::vector<uint32_t>* chosen) {
    using Key = MenuNav::Key;
    static const std::map<std::string, Key> kKeys = {{"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up},
                                                     {"down", Key::Down}, {"enter", Key::Enter}, {"esc", Key::Escape}};
    const Menu bar = Bar();
    MenuNav nav;
    for (const std::string& k : keys) {
        MenuNav::Outcome out;
        if (k == "alt")
            nav.Activate(bar, 0);
        else if (k.rfind("alt+", 0) == 0)
            nav.Activate(bar, k[4]);
        else if (const auto key = kKeys.find(k); key != kKeys.end())
            out = nav.Press(bar, key->second);
        else if (k == "follow")
            nav.Follow(1, {1}, 0);
        else if (k.size() == 1)
            out = nav.Letter(bar, k[0]);
        else
            ADD_FAILURE() << "no key " << k;
        if (out.chosen) chosen->push_back(out.id);
    }
    return State(nav);
}

TEST(MenuNav, KeysMoveTheLitTitleTheOpenMenusAndTheirHighlights) {
    const struct Case {
        std::vector<std::string> keys;
        std::string state;
        std::vector<uint32_t> chosen;
    } cases[] = {
        // Alt lights the first title and leaves the bar again; Escape on a lit title leaves.
        {{"alt"}, "0", {}},
        {{"alt", "alt"}, "-", {}},
        {{"alt", "esc"}, "-", {}},
        // Down or Enter opens the lit title's menu at its first item, Up at its last.
        {{"alt", "down"}, "0:0", {}},
        {{"alt", "enter"}, "0:0", {}},
        {{"alt", "up"}, "0:3", {}},
        // The first Escape closes the menu and leaves its title lit, the second leaves.
        {{"alt", "down", "esc"}, "0", {}},
        {{"alt", "down", "esc", "esc"}, "-", {}},
        // Up and Down skip separators and greyed items, and wrap around.
        {{"alt", "down", "down"}, "0:3", {}},
        {{"alt", "down", "down", "down"}, "0:0", {}},
        {{"alt", "down", "up"}, "0:3", {}},
        // Enter chooses the highlighted item and leaves the bar.
        {{"alt", "down", "enter"}, "-", {1}},
        {{"alt", "down", "down", "enter"}, "-", {3}},
        // Left and Right light the neighbour title (wrapping, the greyed one skipped);
        // with a menu open, they open the neighbour's menu.
        {{"alt", "right"}, "1", {}},
        {{"alt", "left"}, "4", {}},
        {{"alt", "right", "right", "right", "right", "right"}, "0", {}},
        {{"alt", "down", "right"}, "1:0", {}},
        {{"alt", "down", "left"}, "4:0", {}},
        // Right on a submenu's item opens it; Left and Escape close it again; Right on
        // one of its commands opens the next title's menu.
        {{"alt", "right", "down", "down", "right"}, "1:1>0", {}},
        {{"alt", "right", "down", "down", "enter"}, "1:1>0", {}},
        {{"alt", "right", "down", "down", "right", "left"}, "1:1", {}},
        {{"alt", "right", "down", "down", "right", "esc"}, "1:1", {}},
        {{"alt", "right", "down", "down", "right", "down", "enter"}, "-", {12}},
        {{"alt", "right", "down", "down", "right", "right"}, "2:0", {}},
        // Alt with a letter: a title of its own opens; two titles share S, and each S
        // lights the next of them until Enter or Down opens it.
        {{"alt+L"}, "2:0", {}},
        {{"alt+S"}, "1", {}},
        {{"alt+S", "S"}, "3", {}},
        {{"alt+S", "S", "S"}, "1", {}},
        {{"alt+S", "alt+S"}, "3", {}},
        {{"alt+S", "S", "down"}, "3:0", {}},
        {{"alt", "L"}, "2:0", {}},
        {{"alt+T"}, "-", {}},
        {{"alt+Z"}, "-", {}},
        // In an open menu a letter reaches its items: the item of its own is chosen or
        // opened; two items sharing it take the highlight in turn; no item, nothing.
        {{"alt+S", "enter", "C"}, "-", {13}},
        {{"alt+S", "enter", "Q"}, "1:1>0", {}},
        {{"alt+S", "enter", "S"}, "-", {10}},
        {{"alt+S", "S", "enter", "M"}, "3:1", {}},
        {{"alt+S", "S", "enter", "M", "M"}, "3:0", {}},
        {{"alt+S", "S", "enter", "M", "enter"}, "-", {31}},
        {{"alt+S", "S", "enter", "V"}, "-", {32}},
        {{"alt+L", "Z"}, "2:0", {}},
        // A letter marking a greyed item does nothing.
        {{"alt", "down", "B"}, "0:0", {}},
        // The keys go on from where the mouse left the menus.
        {{"follow"}, "1:1>0", {}},
        {{"follow", "down"}, "1:1>1", {}},
        {{"follow", "esc"}, "1:1", {}},
        {{"follow", "esc", "esc"}, "1", {}},
        {{"follow", "esc", "esc", "esc"}, "-", {}},
        // Keys do nothing while the bar is left.
        {{"down", "enter", "S"}, "-", {}},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& k : c.keys) what += k + " ";
        std::vector<uint32_t> chosen;
        EXPECT_EQ(Play(c.keys, &chosen), c.state) << what;
        EXPECT_EQ(chosen, c.chosen) << what;
    }
}

// A title's mnemonic is marked in its label: an "&" in the shortcut text after the tab
// marks nothing. Greyed titles are never marked.
TEST(MenuNav, OnlyAUsableTitlesLabelCarriesItsMnemonic) {
    Menu bar = Bar();
    bar.items.push_back(Submenu("表示\tCtrl+&V", {Command("全画面(&F)", 60)}));
    const struct {
        char letter;
        bool marked;
    } cases[] = {{'L', true}, {'S', true}, {'T', false}, {'Z', false}, {'V', false}};
    for (const auto& c : cases) {
        EXPECT_EQ(MenuNav::HasTitle(bar, c.letter), c.marked) << c.letter;
        MenuNav nav;
        nav.Activate(bar, c.letter);
        EXPECT_EQ(nav.Active(), c.marked) << c.letter;
    }
}

// A bar changed under the keyboard (a submenu gone, fewer items) never leads the
// keys to an item that is not there.
TEST(MenuNav, ABarChangedUnderTheKeyboardIsLeftRatherThanMisread) {
    const Menu bar = Bar();
    MenuNav nav;
    nav.Follow(1, {1}, 1);
    Menu smaller = bar;
    smaller.items[1].items.resize(1);  // the quick-save submenu gone
    EXPECT_EQ(nav.Items(smaller, 1), nullptr);
    EXPECT_EQ(nav.Highlighted(smaller), nullptr);
    EXPECT_FALSE(nav.Press(smaller, MenuNav::Key::Enter).chosen);
    nav.Press(smaller, MenuNav::Key::Down);
    EXPECT_FALSE(nav.Active());
}

}  // namespace
