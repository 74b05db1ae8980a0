#include <SDL.h>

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

uint8_t VirtualKeyFromScancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return uint8_t('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return uint8_t('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return uint8_t(0x70 + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return uint8_t(0x7C + (scancode - SDL_SCANCODE_F13));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return uint8_t(0x61 + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_MINUS: return 0xBD;         // VK_OEM_MINUS
    case SDL_SCANCODE_EQUALS: return 0xDE;        // JIS: the ^ key sits here (VK_OEM_7)
    case SDL_SCANCODE_LEFTBRACKET: return 0xC0;   // JIS @ (VK_OEM_3)
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDB;  // JIS [ (VK_OEM_4)
    case SDL_SCANCODE_BACKSLASH: return 0xDD;     // JIS ] (VK_OEM_6)
    case SDL_SCANCODE_NONUSHASH: return 0xDD;
    case SDL_SCANCODE_SEMICOLON: return 0xBB;     // JIS ; (VK_OEM_PLUS)
    case SDL_SCANCODE_APOSTROPHE: return 0xBA;    // JIS : (VK_OEM_1)
    case SDL_SCANCODE_GRAVE: return 0xF3;         // JIS half/full width
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;  // JIS \ _ (VK_OEM_102)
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

uint8_t VirtualKeyForChar(char c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint8_t(c);
    switch (c) {
    case '-': return 0xBD;
    case ',': return 0xBC;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case ';': return 0xBB;
    case ':': return 0xBA;
    case '@': return 0xC0;
    case '[': return 0xDB;
    case ']': return 0xDD;
    case '^': return 0xDE;
    case ' ': return 0x20;
    default: return 0;
    }
}

}  // namespace platform
