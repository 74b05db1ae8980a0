#include <SDL.h>

#include <vector>

#include "platform/keyboard.h"

namespace platform {

void KeyStateTable::Refresh(uint8_t generic, uint8_t left, uint8_t right) {
    m_down[generic] = m_down[left] || m_down[right];
}

void KeyStateTable::KeyDown(uint8_t vk) {
    if (!m_down[vk]) m_pressed[vk] = true;
    m_down[vk] = true;
    uint8_t generic = 0;
    if (vk == 0xA0 || vk == 0xA1) generic = 0x10;
    if (vk == 0xA2 || vk == 0xA3) generic = 0x11;
    if (vk == 0xA4 || vk == 0xA5) generic = 0x12;
    if (generic) {
        if (!m_down[generic]) m_pressed[generic] = true;
        m_down[generic] = true;
    }
}

void KeyStateTable::KeyUp(uint8_t vk) {
    m_down[vk] = false;
    Refresh(0x10, 0xA0, 0xA1);
    Refresh(0x11, 0xA2, 0xA3);
    Refresh(0x12, 0xA4, 0xA5);
}

void KeyStateTable::ReleaseAll() {
    for (bool& d : m_down) d = false;
}

uint16_t KeyStateTable::GetAsyncKeyState(uint8_t vk) {
    uint16_t r = m_down[vk] ? 0x8000 : 0;
    if (m_pressed[vk]) r |= 1;
    m_pressed[vk] = false;
    return r;
}

KeyStateTable& Keyboard() {
    static KeyStateTable table;
    return table;
}

namespace {

// Keys whose code does not depend on the layout: keys that type no character (or a
// control character), the keypad, and the two extra keys of ISO and JIS keyboards.
uint8_t FixedKey(int scancode) {
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return uint8_t(0x70 + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return uint8_t(0x7C + (scancode - SDL_SCANCODE_F13));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return uint8_t(0x61 + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
        case SDL_SCANCODE_RETURN: return 0x0D;
        case SDL_SCANCODE_ESCAPE: return 0x1B;
        case SDL_SCANCODE_BACKSPACE: return 0x08;
        case SDL_SCANCODE_TAB: return 0x09;
        case SDL_SCANCODE_SPACE: return 0x20;
        case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;  // JIS \ _ (VK_OEM_102), whatever it types
        case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;  // JIS yen (VK_OEM_5)
        case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
        case SDL_SCANCODE_INTERNATIONAL2: return 0x15;  // kana
        case SDL_SCANCODE_INTERNATIONAL4: return 0x1C;  // convert
        case SDL_SCANCODE_INTERNATIONAL5: return 0x1D;  // no convert
        case SDL_SCANCODE_LANG1: return 0x15;
        case SDL_SCANCODE_CAPSLOCK: return 0x14;
        case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
        case SDL_SCANCODE_SCROLLLOCK: return 0x91;
        case SDL_SCANCODE_PAUSE: return 0x13;
        case SDL_SCANCODE_INSERT: return 0x2D;
        case SDL_SCANCODE_HOME: return 0x24;
        case SDL_SCANCODE_PAGEUP: return 0x21;
        case SDL_SCANCODE_DELETE: return 0x2E;
        case SDL_SCANCODE_END: return 0x23;
        case SDL_SCANCODE_PAGEDOWN: return 0x22;
        case SDL_SCANCODE_RIGHT: return 0x27;
        case SDL_SCANCODE_LEFT: return 0x25;
        case SDL_SCANCODE_DOWN: return 0x28;
        case SDL_SCANCODE_UP: return 0x26;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
        case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
        case SDL_SCANCODE_KP_MINUS: return 0x6D;
        case SDL_SCANCODE_KP_PLUS: return 0x6B;
        case SDL_SCANCODE_KP_ENTER: return 0x0D;
        case SDL_SCANCODE_KP_0: return 0x60;
        case SDL_SCANCODE_KP_PERIOD: return 0x6E;
        case SDL_SCANCODE_KP_EQUALS: return 0x92;  // VK_OEM_NEC_EQUAL
        case SDL_SCANCODE_KP_COMMA: return 0x6C;
        case SDL_SCANCODE_APPLICATION: return 0x5D;
        case SDL_SCANCODE_HELP: return 0x2F;
        case SDL_SCANCODE_SELECT: return 0x29;
        case SDL_SCANCODE_EXECUTE: return 0x2B;
        case SDL_SCANCODE_CLEAR: return 0x0C;
        case SDL_SCANCODE_CANCEL: return 0x03;
        case SDL_SCANCODE_LCTRL: return 0xA2;
        case SDL_SCANCODE_LSHIFT: return 0xA0;
        case SDL_SCANCODE_LALT: return 0xA4;
        case SDL_SCANCODE_LGUI: return 0x5B;
        case SDL_SCANCODE_RCTRL: return 0xA3;
        case SDL_SCANCODE_RSHIFT: return 0xA1;
        case SDL_SCANCODE_RALT: return 0xA5;
        case SDL_SCANCODE_RGUI: return 0x5C;
        default: return 0;
    }
}

// The code of the punctuation key at a position of the US keyboard.
uint8_t UsPositionKey(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_GRAVE: return 0xC0;
        case SDL_SCANCODE_MINUS: return 0xBD;
        case SDL_SCANCODE_EQUALS: return 0xBB;
        case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
        case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
        case SDL_SCANCODE_BACKSLASH: return 0xDC;
        case SDL_SCANCODE_NONUSHASH: return 0xDC;
        case SDL_SCANCODE_SEMICOLON: return 0xBA;
        case SDL_SCANCODE_APOSTROPHE: return 0xDE;
        case SDL_SCANCODE_COMMA: return 0xBC;
        case SDL_SCANCODE_PERIOD: return 0xBE;
        case SDL_SCANCODE_SLASH: return 0xBF;
        default: return 0;
    }
}

// The punctuation key that types c (unshifted) on US and JIS keyboards.
uint8_t PunctuationKey(int32_t c, bool colonKey) {
    switch (c) {
        case ';': return colonKey ? 0xBB : 0xBA;  // JIS keeps ":" on a key of its own (VK_OEM_1)
        case ':': return 0xBA;
        case '=':
        case '+': return 0xBB;
        case ',': return 0xBC;
        case '-': return 0xBD;
        case '.': return 0xBE;
        case '/': return 0xBF;
        case '`':
        case '@': return 0xC0;
        case '[': return 0xDB;
        case '\\': return 0xDC;
        case ']': return 0xDD;
        case '\'':
        case '^': return 0xDE;
        default: return 0;
    }
}

bool IsCharacter(int32_t keycode) { return keycode > 0x20 && keycode != 0x7F && !(keycode & SDLK_SCANCODE_MASK); }

std::array<uint8_t, kScancodeCount> g_table{};
std::array<int32_t, kScancodeCount> g_keycodes{};
bool g_tableBuilt = false;

void EnsureTable() {
    if (!g_tableBuilt) RefreshKeyLayout();
}

}  // namespace

std::array<uint8_t, kScancodeCount> BuildVirtualKeyTable(const std::function<int32_t(int)>& keycodeOf) {
    std::array<uint8_t, kScancodeCount> table{};
    std::array<int32_t, kScancodeCount> key{};
    bool colonKey = false;
    for (int sc = 0; sc < kScancodeCount; ++sc) {
        key[size_t(sc)] = keycodeOf(sc);
        colonKey |= key[size_t(sc)] == ':';
    }
    // Letters and digits first: a key that types a letter has that letter's code, the
    // digit row keeps its digits whatever it types (as on French keyboards), and a
    // letter key that types a letter of another script keeps the letter of its place.
    std::vector<int> punctuation;
    for (int sc = 0; sc < kScancodeCount; ++sc) {
        uint8_t& vk = table[size_t(sc)];
        const int32_t k = key[size_t(sc)];
        if ((vk = FixedKey(sc)) != 0) continue;
        if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
            vk = uint8_t(sc == SDL_SCANCODE_0 ? '0' : '1' + (sc - SDL_SCANCODE_1));
        else if (k >= 'a' && k <= 'z')
            vk = uint8_t(k - 'a' + 'A');
        else if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z && !(k > 0 && k < 0x80 && IsCharacter(k)))
            vk = uint8_t('A' + (sc - SDL_SCANCODE_A));
        else if (UsPositionKey(sc) || (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z))
            punctuation.push_back(sc);
    }
    // Punctuation keys take the code of the character they type; a key whose character
    // has no code, or whose code another key took, takes the code of its US position or
    // else a free punctuation code, so that no key is dead and no two share a code.
    bool used[256] = {};
    std::vector<int> rest;
    for (int sc : punctuation) {
        const int32_t k = key[size_t(sc)];
        const uint8_t vk = IsCharacter(k) && k < 0x80 ? PunctuationKey(k, colonKey) : 0;
        if (vk && !used[vk]) {
            table[size_t(sc)] = vk;
            used[vk] = true;
        } else {
            rest.push_back(sc);
        }
    }
    std::vector<int> homeless;
    for (int sc : rest) {
        // A key at the place of the US grave key that types nothing is the JIS
        // half-width/full-width key, which switches the input method (0: layout unknown).
        const int32_t k = key[size_t(sc)];
        const uint8_t vk = sc == SDL_SCANCODE_GRAVE && k != 0 && !IsCharacter(k) ? 0xF3 : UsPositionKey(sc);
        if (vk && (vk == 0xF3 || !used[vk])) {
            table[size_t(sc)] = vk;
            used[vk] = true;
        } else {
            homeless.push_back(sc);
        }
    }
    static constexpr uint8_t spare[] = {0xDF, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE};
    for (int sc : homeless) {
        for (uint8_t vk : spare) {
            if (used[vk]) continue;
            table[size_t(sc)] = vk;
            used[vk] = true;
            break;
        }
    }
    return table;
}

void RefreshKeyLayout() {
    // Without the video layer SDL knows no layout: the keys keep their US places until
    // it is up (nothing here starts it).
    const bool known = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    for (int sc = 0; sc < kScancodeCount; ++sc)
        g_keycodes[size_t(sc)] = known ? int32_t(SDL_GetKeyFromScancode(SDL_Scancode(sc))) : 0;
    g_table = BuildVirtualKeyTable([](int sc) { return g_keycodes[size_t(sc)]; });
    g_tableBuilt = known;
}

uint8_t VirtualKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= kScancodeCount) return 0;
    EnsureTable();
    return g_table[size_t(scancode)];
}

uint8_t VirtualKeyForChar(char c) {
    EnsureTable();
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (int sc = 0; sc < kScancodeCount; ++sc)
        if (g_keycodes[size_t(sc)] == int32_t(uint8_t(c)) && g_table[size_t(sc)]) return g_table[size_t(sc)];
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return uint8_t(c);
    if (c == ' ') return 0x20;
    return PunctuationKey(uint8_t(c), false);
}

}  // namespace platform
