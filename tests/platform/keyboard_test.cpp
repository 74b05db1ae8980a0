/*
 * Checks how physical key places (SDL scancodes) turn into one-byte virtual key codes under
 * different keyboard layouts. Layout turns a small map of scancode to typed character into the
 * lookup function that BuildVirtualKeyTable takes, so the US, JIS, German and French cases run
 * without a real keyboard or a window. The resulting tables are indexed by scancode and compared
 * with expected codes, then scanned for punctuation codes that clash and for missing letters. The
 * last test instead asks SDL for its layout, so it needs a working video driver and a refresh
 * before its lookups.
 */
#include "platform/keyboard.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/window.h"

namespace {

// A layout as SDL reports it: letters and digits in their US places unless replaced,
// the punctuation keys as given, and every other key typing no character.
std::function<int32_t(int)> Layout(std::map<int, int32_t> keys) {
    // The map is captured by copy, so the returned function stays usable after the parameter is
    // gone.
    return [keys](int sc) -> int32_t {
        // The layout's own entries come first, so they can override the letter and digit defaults
        // below: German Y gives 'z', not 'y'.
        if (auto it = keys.find(sc); it != keys.end()) return it->second;
        if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'a' + (sc - SDL_SCANCODE_A);
        // SDL numbers the digit places 1 to 9 and then 0, so 0 follows 9 and cannot share this
        // arithmetic; it has its own line next.
        if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
        if (sc == SDL_SCANCODE_0) return '0';
        if (sc == SDL_SCANCODE_RETURN) return '\r';
        if (sc == SDL_SCANCODE_SPACE) return ' ';
        // SDL marks such keycodes with bit 30, which puts them far above any character: F1,
        // scancode 0x3A, becomes 0x4000003A.
        return SDL_SCANCODE_TO_KEYCODE(sc);
    };
}

// Each entry pairs a key place with the character it types without Shift. Letters and digits are
// absent because Layout fills them in.
const std::map<int, int32_t> kUs = {
    {SDL_SCANCODE_GRAVE, '`'},       {SDL_SCANCODE_MINUS, '-'},        {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'},
    {SDL_SCANCODE_SEMICOLON, ';'},   {SDL_SCANCODE_APOSTROPHE, '\''},  {SDL_SCANCODE_COMMA, ','},
    {SDL_SCANCODE_PERIOD, '.'},      {SDL_SCANCODE_SLASH, '/'},
};

// JIS 106: the grave place holds the input-method key, which types nothing.
const std::map<int, int32_t> kJis = {
    {SDL_SCANCODE_MINUS, '-'},       {SDL_SCANCODE_EQUALS, '^'},       {SDL_SCANCODE_INTERNATIONAL3, '\\'},
    {SDL_SCANCODE_LEFTBRACKET, '@'}, {SDL_SCANCODE_RIGHTBRACKET, '['}, {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, ':'},  {SDL_SCANCODE_BACKSLASH, ']'},    {SDL_SCANCODE_COMMA, ','},
    {SDL_SCANCODE_PERIOD, '.'},      {SDL_SCANCODE_SLASH, '/'},        {SDL_SCANCODE_INTERNATIONAL1, '\\'},
};

// German: letters outside ASCII on punctuation places, "-" where the US slash is.
const std::map<int, int32_t> kGerman = {
    {SDL_SCANCODE_GRAVE, '^'},
    {SDL_SCANCODE_MINUS, 0xDF /* sharp s */},
    {SDL_SCANCODE_EQUALS, 0xB4},
    {SDL_SCANCODE_LEFTBRACKET, 0xFC},
    {SDL_SCANCODE_RIGHTBRACKET, '+'},
    {SDL_SCANCODE_BACKSLASH, '#'},
    {SDL_SCANCODE_SEMICOLON, 0xF6},
    {SDL_SCANCODE_APOSTROPHE, 0xE4},
    {SDL_SCANCODE_COMMA, ','},
    {SDL_SCANCODE_PERIOD, '.'},
    {SDL_SCANCODE_SLASH, '-'},
    {SDL_SCANCODE_Y, 'z'},
    {SDL_SCANCODE_Z, 'y'},
    {SDL_SCANCODE_NONUSBACKSLASH, '<'},
};

// French: letters moved, the digit row types punctuation, "m" where the US semicolon is.
const std::map<int, int32_t> kFrench = {
    {SDL_SCANCODE_A, 'q'},           {SDL_SCANCODE_Q, 'a'},
    {SDL_SCANCODE_W, 'z'},           {SDL_SCANCODE_Z, 'w'},
    {SDL_SCANCODE_M, ','},           {SDL_SCANCODE_SEMICOLON, 'm'},
    {SDL_SCANCODE_1, '&'},           {SDL_SCANCODE_2, 0xE9},
    {SDL_SCANCODE_6, '-'},           {SDL_SCANCODE_GRAVE, 0xB2},
    {SDL_SCANCODE_MINUS, ')'},       {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LEFTBRACKET, '^'}, {SDL_SCANCODE_RIGHTBRACKET, '$'},
    {SDL_SCANCODE_BACKSLASH, '*'},   {SDL_SCANCODE_APOSTROPHE, 0xF9},
    {SDL_SCANCODE_COMMA, ';'},       {SDL_SCANCODE_PERIOD, ':'},
    {SDL_SCANCODE_SLASH, '!'},
};

// The punctuation codes the logical input watches.
bool Watched(uint8_t vk) { return (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2; }

TEST(KeyboardTable, KeysWithoutCharacters) {
    const auto table = platform::BuildVirtualKeyTable(Layout(kUs));
    // The keypad rows keep their own codes, so keypad 0 is 0x60 while the 0 of the digit row is
    // '0' (0x30). Scancode 0, the unknown key, maps to 0, meaning no key.
    const struct {
        int scancode;
        uint8_t vk;
    } rows[] = {{SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_F1, 0x70},   {SDL_SCANCODE_F12, 0x7B},
                {SDL_SCANCODE_F24, 0x87},    {SDL_SCANCODE_KP_0, 0x60}, {SDL_SCANCODE_KP_8, 0x68},
                {SDL_SCANCODE_UP, 0x26},     {SDL_SCANCODE_LALT, 0xA4}, {SDL_SCANCODE_KP_EQUALS, 0x92},
                {SDL_SCANCODE_SPACE, 0x20},  {SDL_SCANCODE_UNKNOWN, 0}};
    for (const auto& r : rows) EXPECT_EQ(table[size_t(r.scancode)], r.vk) << r.scancode;
    // Before the window system reports a layout, keys keep their US places.
    const auto unknown = platform::BuildVirtualKeyTable([](int) { return 0; });
    EXPECT_EQ(unknown[SDL_SCANCODE_GRAVE], 0xC0);
    EXPECT_EQ(unknown[SDL_SCANCODE_SEMICOLON], 0xBA);
    EXPECT_EQ(unknown[SDL_SCANCODE_Q], 'Q');
    // One below and one past the valid scancodes: both must give 0 instead of indexing outside the
    // table.
    EXPECT_EQ(platform::VirtualKeyFromScancode(-1), 0);
    EXPECT_EQ(platform::VirtualKeyFromScancode(platform::kScancodeCount), 0);
}

// Each layout's character keys get the codes that layout gives them, and every
// punctuation key has a watched code of its own.
TEST(KeyboardTable, CharacterKeysFollowTheLayout) {
    // The same character can need a different code on another layout: ';' is 0xBA on US but 0xBB
    // on JIS, where ':' takes 0xBA. A digit place keeps its digit code whatever it types, so
    // French 6, which types '-', stays '6' and does not become 0xBD.
    const struct {
        const char* name;
        const std::map<int, int32_t>* keys;
        std::vector<std::pair<int, uint8_t>> expect;
    } layouts[] = {
        {"US",
         &kUs,
         {{SDL_SCANCODE_GRAVE, 0xC0},
          {SDL_SCANCODE_MINUS, 0xBD},
          {SDL_SCANCODE_EQUALS, 0xBB},
          {SDL_SCANCODE_LEFTBRACKET, 0xDB},
          {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
          {SDL_SCANCODE_BACKSLASH, 0xDC},
          {SDL_SCANCODE_SEMICOLON, 0xBA},
          {SDL_SCANCODE_APOSTROPHE, 0xDE},
          {SDL_SCANCODE_COMMA, 0xBC},
          {SDL_SCANCODE_SLASH, 0xBF},
          {SDL_SCANCODE_A, 'A'},
          {SDL_SCANCODE_0, '0'}}},
        {"JIS",
         &kJis,
         {{SDL_SCANCODE_GRAVE, 0xF3},
          {SDL_SCANCODE_MINUS, 0xBD},
          {SDL_SCANCODE_EQUALS, 0xDE},
          {SDL_SCANCODE_INTERNATIONAL3, 0xDC},
          {SDL_SCANCODE_LEFTBRACKET, 0xC0},
          {SDL_SCANCODE_RIGHTBRACKET, 0xDB},
          {SDL_SCANCODE_SEMICOLON, 0xBB},
          {SDL_SCANCODE_APOSTROPHE, 0xBA},
          {SDL_SCANCODE_BACKSLASH, 0xDD},
          {SDL_SCANCODE_INTERNATIONAL1, 0xE2},
          {SDL_SCANCODE_SLASH, 0xBF}}},
        {"German",
         &kGerman,
         {{SDL_SCANCODE_SLASH, 0xBD},
          {SDL_SCANCODE_RIGHTBRACKET, 0xBB},
          {SDL_SCANCODE_Y, 'Z'},
          {SDL_SCANCODE_Z, 'Y'},
          {SDL_SCANCODE_SEMICOLON, 0xBA},
          {SDL_SCANCODE_NONUSBACKSLASH, 0xE2}}},
        {"French",
         &kFrench,
         {{SDL_SCANCODE_A, 'Q'},
          {SDL_SCANCODE_SEMICOLON, 'M'},
          {SDL_SCANCODE_M, 0xBC},
          {SDL_SCANCODE_1, '1'},
          {SDL_SCANCODE_6, '6'},
          {SDL_SCANCODE_EQUALS, 0xBB},
          {SDL_SCANCODE_PERIOD, 0xBA}}},
    };
    // The grave place is not in this list: JIS expects 0xF3 there, which Watched rejects.
    const int punctuation[] = {SDL_SCANCODE_MINUS,        SDL_SCANCODE_EQUALS,    SDL_SCANCODE_LEFTBRACKET,
                               SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_SEMICOLON,
                               SDL_SCANCODE_APOSTROPHE,   SDL_SCANCODE_COMMA,     SDL_SCANCODE_PERIOD,
                               SDL_SCANCODE_SLASH};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const auto table = platform::BuildVirtualKeyTable(Layout(*l.keys));
        // The casts to int make a mismatch print as numbers rather than as raw characters.
        for (const auto& [sc, vk] : l.expect) EXPECT_EQ(int(table[size_t(sc)]), int(vk)) << "scancode " << sc;
        // Starts empty for each layout, since different layouts may reuse a code but two of these
        // places within one layout may not.
        std::set<uint8_t> seen;
        for (int sc : punctuation) {
            // French puts 'M' on the semicolon place, so that place is exempt from the punctuation
            // checks.
            if (table[size_t(sc)] >= 'A' && table[size_t(sc)] <= 'Z') continue;  // a letter on this layout
            EXPECT_TRUE(Watched(table[size_t(sc)])) << "scancode " << sc << " -> " << int(table[size_t(sc)]);
            // insert reports false in second when the code is already in the set, which exposes
            // two places sharing one code.
            EXPECT_TRUE(seen.insert(table[size_t(sc)]).second) << "scancode " << sc << " shares its code";
        }
        // Every letter has its key.
        std::set<uint8_t> letters;
        // The whole table is scanned, not just the letter places, because a letter can sit
        // elsewhere: French types ',' on the M place and has its 'M' on the semicolon place.
        for (int sc = 0; sc < platform::kScancodeCount; ++sc)
            if (table[size_t(sc)] >= 'A' && table[size_t(sc)] <= 'Z') letters.insert(table[size_t(sc)]);
        EXPECT_EQ(letters.size(), 26u);
    }
}

// On the layout SDL reports (the dummy driver's is the US one) the key left of 1 is
// a watched key, and the "-" key is found by what it types.
TEST(KeyboardTable, TheReportedLayoutIsUsed) {
    // GTEST_FAIL returns from the test, so nothing below runs without video, and a missing driver
    // counts as a failure instead of a skip.
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    // Must precede the lookups, which are expected to answer from the layout SDL reports.
    platform::RefreshKeyLayout();
    EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_GRAVE), 0xC0);
    EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_SEMICOLON), 0xBA);
    EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_SCANCODE_A), 'A');
    // These go the other way, from a typed character to its code; lowercase 'a' gives the same 'A'
    // as its key place does above.
    EXPECT_EQ(platform::VirtualKeyForChar('-'), 0xBD);
    EXPECT_EQ(platform::VirtualKeyForChar('a'), 'A');
    EXPECT_EQ(platform::VirtualKeyForChar('`'), 0xC0);
}

}  // namespace
