#include "platform/keyboard.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace {

TEST(KeyboardTable, ScancodesToVirtualKeys) {
    const struct {
        int scancode;
        uint8_t vk;
    } rows[] = {{SDL_SCANCODE_A, 'A'},          {SDL_SCANCODE_Z, 'Z'},           {SDL_SCANCODE_0, '0'},
                {SDL_SCANCODE_9, '9'},          {SDL_SCANCODE_RETURN, 0x0D},     {SDL_SCANCODE_F1, 0x70},
                {SDL_SCANCODE_F12, 0x7B},       {SDL_SCANCODE_F24, 0x87},        {SDL_SCANCODE_KP_0, 0x60},
                {SDL_SCANCODE_KP_8, 0x68},      {SDL_SCANCODE_UP, 0x26},         {SDL_SCANCODE_LALT, 0xA4},
                {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_INTERNATIONAL1, 0xE2},
                {SDL_SCANCODE_INTERNATIONAL3, 0xDC}, {SDL_SCANCODE_KP_EQUALS, 0x92}, {SDL_SCANCODE_SEMICOLON, 0xBB},
                {SDL_SCANCODE_APOSTROPHE, 0xBA}, {SDL_SCANCODE_LEFTBRACKET, 0xC0}, {SDL_SCANCODE_UNKNOWN, 0}};
    for (const auto& r : rows) EXPECT_EQ(platform::VirtualKeyFromScancode(r.scancode), r.vk) << r.scancode;
    EXPECT_EQ(platform::VirtualKeyForChar('-'), 0xBD);
    EXPECT_EQ(platform::VirtualKeyForChar('a'), 'A');
}

}  // namespace
