// The keyboard as the engine reads it: one state per Win32 virtual-key code (0-255),
// with a "down now" bit (0x8000) and a "pressed since the last read" bit (0x0001) that a
// read of that key consumes, as GetAsyncKeyState answers. The window layer feeds the
// table from its key events (KeyDown/KeyUp with the code VirtualKeyFromScancode gives);
// the logical input reads it once per frame. The generic Shift, Ctrl and Alt codes
// (0x10-0x12) are down while either of their left and right keys (0xA0-0xA5) is.
// Main thread only.
#pragma once
#include <cstdint>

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

// The virtual-key code of a key of the window system's scancode numbering (the USB
// usage numbers SDL uses), JIS keys included; 0 for keys without one.
uint8_t VirtualKeyFromScancode(int scancode);
// The virtual key that types c on a US/JIS keyboard (VkKeyScanA's key byte), 0 when none.
uint8_t VirtualKeyForChar(char c);

}  // namespace platform
