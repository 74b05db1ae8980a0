// The keyboard as the engine reads it: one state per Win32 virtual-key code (0-255),
// with a "down now" bit (0x8000) and a "pressed since the last read" bit (0x0001) that a
// read of that key consumes, as GetAsyncKeyState answers. The window layer feeds the
// table from its key events (KeyDown/KeyUp with the code VirtualKeyFromScancode gives);
// the logical input reads it once per frame. The generic Shift, Ctrl and Alt codes
// (0x10-0x12) are down while either of their left and right keys (0xA0-0xA5) is.
// Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace platform {

class KeyStateTable {
public:
    void KeyDown(uint8_t vk);
    void KeyUp(uint8_t vk);
    // Every key up (focus lost); pending presses stay for their next read.
    void ReleaseAll();
    // 0x8000 when down, | 0x0001 when pressed since the last read of this key.
    uint16_t GetAsyncKeyState(uint8_t vk);
    // Whether the key is down (nothing consumed).
    bool IsDown(uint8_t vk) const { return m_down[vk]; }

private:
    void Refresh(uint8_t generic, uint8_t left, uint8_t right);
    bool m_down[256] = {};
    bool m_pressed[256] = {};
};

// The process-wide table.
KeyStateTable& Keyboard();

// Scancodes are the window system's numbering of the keys by place (the USB usage
// numbers SDL uses); key codes say what a key types on the current layout (the
// character it types without modifiers, or a code of its own for a key that types none).
constexpr int kScancodeCount = 512;

// The virtual-key code of a key, 0 for keys without one. Character keys follow the
// layout the window system reports: a key has the code of the character it types (the
// US and JIS codes of the punctuation keys), the digit row keeps its digits, and a key
// whose character has no code (or whose code another key took) gets the code of its US
// place or a free punctuation code, so that every key of any layout can be watched.
uint8_t VirtualKeyFromScancode(int scancode);
// The virtual key that types c on the current layout (VkKeyScanA's key byte), 0 when none.
uint8_t VirtualKeyForChar(char c);
// Reads the layout again (the window layer calls it when the keymap changes).
void RefreshKeyLayout();
// The table of VirtualKeyFromScancode for a layout given as keycodeOf(scancode).
std::array<uint8_t, kScancodeCount> BuildVirtualKeyTable(const std::function<int32_t(int)>& keycodeOf);

}  // namespace platform
