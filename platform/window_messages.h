// Message numbers and parameter constants of the window layer (the Win32 values, so
// that hooks written against them read as their originals).
#pragma once
#include <cstdint>

constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MENUSELECT = 0x011F;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_SIZING = 0x0214;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
// Messages of this layer: the render device lost its contents or was reset.
constexpr uint32_t WM_QLIB_DEVICE_RESET = 0x8001;

// WM_SIZE wParam.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND wParam.
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;
// Hit-test codes (WM_SETCURSOR low word of lParam, WM_NCLBUTTONDBLCLK wParam).
constexpr uint32_t HTCLIENT = 1;
constexpr uint32_t HTLEFT = 10;
constexpr uint32_t HTBOTTOMRIGHT = 17;
// WM_SIZING wParam.
constexpr uint32_t WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6,
                   WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;
// Virtual keys used by the shell.
constexpr uint8_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_RETURN = 0x0D, VK_MENU = 0x12,
                  VK_ESCAPE = 0x1B, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_NUMPAD2 = 0x62,
                  VK_NUMPAD4 = 0x64, VK_NUMPAD6 = 0x66, VK_NUMPAD8 = 0x68, VK_F10 = 0x79, VK_F11 = 0x7A;
// Key messages: a bit of lParam the window system leaves unused, set on the release of
// Alt when another key went down while Alt was held (Alt then does not open the menus).
constexpr intptr_t kKeyAltCombined = intptr_t(1) << 25;
// Style bits.
constexpr uint32_t WS_POPUP = 0x80000000u, WS_VISIBLE = 0x10000000u, WS_CLIPCHILDREN = 0x02000000u,
                   WS_CAPTION = 0x00C00000u, WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u,
                   WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_EX_TOPMOST = 0x8;

constexpr int32_t LoWord(intptr_t v) { return int32_t(uint16_t(uintptr_t(v) & 0xFFFF)); }
constexpr int32_t HiWord(intptr_t v) { return int32_t(uint16_t((uintptr_t(v) >> 16) & 0xFFFF)); }
constexpr int32_t SignedHiWord(intptr_t v) { return int32_t(int16_t((uintptr_t(v) >> 16) & 0xFFFF)); }
constexpr intptr_t MakeLParam(int32_t lo, int32_t hi) {
    return intptr_t((uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)));
}
