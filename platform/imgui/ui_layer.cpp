// The user-interface layer on Dear ImGui: the font atlas, the per-window contexts, the
// input feed and routing, the menu bar and the renderer on SDL_RenderGeometry.
//
// The input feed is our own rather than the library's SDL back end: that back end reads
// the mouse position and buttons from SDL's global state at each new frame, which would
// lose queued events (a press and release within one frame, replayed input) and could
// not tell which events the engine must not see.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "platform/clock.h"
#include "platform/imgui/ui_context.h"
#include "platform/imgui/ui_glyphs.h"
#include "platform/imgui/ui_layer.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"

namespace platform {
namespace {

// ---- Font atlas ---------------------------------------------------------------------

UiGlyphs& SharedGlyphs() {
    static UiGlyphs glyphs(LoadJapaneseUiFont, kUiFontPixels);
    return glyphs;
}

// What a context holds before its first frame: never built, never drawn with.
ImFontAtlas* PlaceholderAtlas() {
    static ImFontAtlas* atlas = new ImFontAtlas;
    return atlas;
}

// ---- Contexts -----------------------------------------------------------------------

// The library counts every allocation in the context that is current, from any thread:
// the atlas build on the worker reads the current context and writes to it. A context
// is therefore never freed while a build runs; a layer that goes then leaves its context
// here, and the next frame of any layer frees it once no build runs (one still here when
// the program ends is left to the end of the process).
std::vector<ImGuiContext*>& RetiredContexts() {
    static auto* retired = new std::vector<ImGuiContext*>;  // reachable to the end: never a leak
    return *retired;
}

void FreeRetiredContexts() {
    if (RetiredContexts().empty() || SharedGlyphs().Building()) return;
    for (ImGuiContext* context : RetiredContexts()) ImGui::DestroyContext(context);
    RetiredContexts().clear();
}

void RetireContext(ImGuiContext* context) {
    context->IO.Fonts = PlaceholderAtlas();  // the atlas it drew with goes with its layer
    RetiredContexts().push_back(context);
    FreeRetiredContexts();
}

// ---- Layers -------------------------------------------------------------------------

std::map<HWND, std::unique_ptr<UiLayer>>& Layers() {
    static std::map<HWND, std::unique_ptr<UiLayer>> layers;
    return layers;
}

UiLayer* g_imeLayer = nullptr;  // the layer whose frame is being built

void ImePosition(int x, int y) {
    if (g_imeLayer) g_imeLayer->SetImePosition(x, y);
}

const char* GetClipboard(void*) {
    static std::string text;
    char* t = SDL_GetClipboardText();
    text = t ? t : "";
    SDL_free(t);
    return text.c_str();
}

void SetClipboard(void*, const char* text) { SDL_SetClipboardText(text); }

bool g_altArmed = false;  // Alt went down, and no other key after it that this processing saw

// Removes the "&" mnemonic marks ("&&" stays one "&") and splits off the shortcut text;
// mnemonicAt (when given) is the byte offset of the marked character in the label, or
// npos when none is marked.
void MenuLabel(const std::string& cp932, std::string* label, std::string* shortcut, size_t* mnemonicAt = nullptr) {
    std::string text = Cp932ToUtf8(cp932);
    shortcut->clear();
    if (size_t tab = text.find('\t'); tab != std::string::npos) {
        *shortcut = text.substr(tab + 1);
        text.resize(tab);
    }
    label->clear();
    if (mnemonicAt) *mnemonicAt = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                label->push_back('&');
                ++i;
            } else if (mnemonicAt && *mnemonicAt == std::string::npos && i + 1 < text.size()) {
                *mnemonicAt = label->size();
            }
            continue;
        }
        label->push_back(text[i]);
    }
}

// Moves the menu window being built to x. The library places a submenu by its own rule
// when its Begin runs; the move comes right after it, so what Begin has drawn and the
// rectangles it laid out move along.
void MoveMenuWindow(float x) {
    ImGuiWindow* w = GImGui->CurrentWindow;
    const float dx = IM_FLOOR(x) - w->Pos.x;
    if (dx == 0.0f) return;
    ImGui::SetWindowPos(ImVec2(w->Pos.x + dx, w->Pos.y));
    for (ImRect* r : {&w->ClipRect, &w->InnerRect, &w->InnerClipRect, &w->WorkRect, &w->ParentWorkRect,
                      &w->ContentRegionRect, &w->OuterRectClipped}) {
        r->Min.x += dx;
        r->Max.x += dx;
    }
    ImDrawList* dl = w->DrawList;
    for (ImDrawVert& v : dl->VtxBuffer) v.pos.x += dx;
    for (ImDrawCmd& c : dl->CmdBuffer) {
        c.ClipRect.x += dx;
        c.ClipRect.z += dx;
    }
    for (ImVec4& c : dl->_ClipRectStack) {
        c.x += dx;
        c.z += dx;
    }
    dl->_CmdHeader.ClipRect.x += dx;
    dl->_CmdHeader.ClipRect.z += dx;
}

// Underlines the character at byte offset `at` of a label drawn at textPos in the list of
// the menu (or bar) that holds the label: once an item's submenu is open, the library's
// current window is the submenu, where the line would be clipped away.
void UnderlineMnemonic(ImDrawList* list, const std::string& label, size_t at, ImVec2 textPos, bool enabled) {
    if (at == std::string::npos || at >= label.size()) return;
    const char* begin = label.c_str();
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, begin + at, begin + label.size());
    if (n <= 0) return;
    const float x0 = textPos.x + ImGui::CalcTextSize(begin, begin + at).x;
    const float x1 = x0 + ImGui::CalcTextSize(begin + at, begin + at + n).x;
    const float y = IM_FLOOR(textPos.y + ImGui::GetFontSize() * 0.94f);
    list->AddLine(ImVec2(x0, y), ImVec2(x1, y), ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled));
}

// A command of an open menu (the left column, a full-width space, carries its check or
// radio mark); true when it was chosen. The library greys a shortcut always, which a
// highlighted item's colour all but hides: the shortcut is drawn here instead, in its
// column, in the label's colour while the item is highlighted (by the pointer or, lit,
// by the keys).
bool MenuCommand(ImDrawList* list, const std::string& label, const std::string& shortcut, bool enabled, bool lit) {
    ImGuiWindow* window = GImGui->CurrentWindow;
    ImGuiMenuColumns& columns = window->DC.MenuColumns;
    const float shortcutWidth = shortcut.empty() ? 0.0f : ImGui::CalcTextSize(shortcut.c_str()).x;
    // The column is declared as the library declares it for a shortcut it draws itself.
    if (shortcutWidth > 0) columns.DeclColumns(0, 0, shortcutWidth, 0);
    const ImVec2 at = window->DC.CursorPos;
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool pressed = ImGui::MenuItemEx(label.c_str(), "\xE3\x80\x80", nullptr, false, enabled);
    if (shortcutWidth > 0) {
        // Where the library puts it: right-aligned when the menu is wider than its columns.
        const float stretch = std::max(0.0f, avail - float(std::max(columns.TotalWidth, columns.NextTotalWidth)));
        const bool highlighted = enabled && (lit || ImGui::IsItemHovered());
        ImGui::BeginDisabled(!enabled);
        const ImU32 colour = ImGui::GetColorU32(highlighted ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        ImGui::EndDisabled();
        list->AddText(ImVec2(at.x + float(columns.OffsetShortcut) + stretch, at.y), colour, shortcut.c_str());
    }
    return pressed;
}

// A menu label (UTF-8) as it fits in width: whole when it does, else as many of its
// characters as fit with "…" after them.
std::string FittedLabel(const std::string& label, float width) {
    if (ImGui::CalcTextSize(label.c_str()).x <= width) return label;
    static const char kEllipsis[] = "\xE2\x80\xA6";
    const float room = width - ImGui::CalcTextSize(kEllipsis).x;
    const char* begin = label.c_str();
    const char* end = begin + label.size();
    size_t fits = 0;
    for (const char* at = begin; at < end;) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, at, end);
        if (n <= 0 || ImGui::CalcTextSize(begin, at + n).x > room) break;
        at += n;
        fits = size_t(at - begin);
    }
    return label.substr(0, fits) + kEllipsis;
}

// The upper-case letter or digit a key types for a mnemonic, 0 for any other key.
char MnemonicKey(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return char('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return char('0' + (sym - SDLK_0));
    return 0;
}

void NeedMenuGlyphs(const std::vector<MenuItem>& items) {
    NeedGlyphs("\xE2\x80\xA6");  // the end of a shortened label
    for (const MenuItem& m : items) {
        NeedGlyphs(Cp932ToUtf8(m.text));
        NeedMenuGlyphs(m.items);
    }
}

// Whether the cursor of the active text field, as drawn elapsedMs ago, is drawn the other
// way now: the library shows it for 0.8 s of every 1.2 s (and steadily for a moment after
// each key).
bool CursorBlinked(const ImGuiContext& g, uint32_t elapsedMs) {
    if (!g.IO.ConfigInputTextCursorBlink) return false;
    auto shown = [](float t) { return t <= 0.0f || ImFmod(t, 1.20f) <= 0.80f; };
    const float then = g.InputTextState.CursorAnim;
    return shown(then) != shown(then + float(elapsedMs) / 1000.0f);
}

}  // namespace

void UiVertexPositions(const ImDrawVert* vertices, int count, std::vector<float>* xy) {
    xy->resize(size_t(std::max(count, 0)) * 2);
    float* out = xy->data();
    for (int i = 0; i < count; ++i)
        for (float c : {vertices[i].pos.x, vertices[i].pos.y}) {
            const float half = std::round(c * 2.0f) * 0.5f;
            *out++ = std::fabs(c - half) < kUiSnap ? half : c;
        }
}

namespace {

uint64_t HashDrawData(const ImDrawData* data) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    if (!data) return 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* l = data->CmdLists[i];
        mix(l->VtxBuffer.Data, size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
        mix(l->IdxBuffer.Data, size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& c : l->CmdBuffer) mix(&c.ClipRect, sizeof(c.ClipRect));
    }
    return h;
}

// The window pixels that the draw data's triangles can reach (a pixel more on each side
// for the smoothed edges); empty when nothing is drawn.
ScreenRect DrawnBounds(const ImDrawData* data) {
    float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            l = std::min(l, v.pos.x);
            t = std::min(t, v.pos.y);
            r = std::max(r, v.pos.x);
            b = std::max(b, v.pos.y);
        }
    if (l > r || t > b) return ScreenRect{};
    return ScreenRect{int32_t(std::floor(l)) - 1, int32_t(std::floor(t)) - 1, int32_t(std::ceil(r)) + 1,
                      int32_t(std::ceil(b)) + 1};
}

class ImGuiMenuBackend final : public MenuBackend {
public:
    void SetMenu(HWND window, MenuHandle menu) override {
        if (UiLayer* l = LayerFor(window, menu != nullptr)) l->SetMenu(std::move(menu));
    }
    MenuHandle GetMenu(HWND window) override {
        UiLayer* l = LayerFor(window, false);
        return l ? l->GetMenu() : nullptr;
    }
    void EndMenu(HWND window) override {
        if (UiLayer* l = LayerFor(window, false)) l->EndMenu();
    }
    bool IsMenuOpen(HWND window) override {
        UiLayer* l = LayerFor(window, false);
        return l && l->IsMenuOpen();
    }
    void ActivateMenuBar(HWND window, char mnemonic) override {
        if (UiLayer* l = LayerFor(window, false)) l->ActivateMenuBar(mnemonic);
    }
    int32_t MenuBarHeight(HWND window) override {
        UiLayer* l = LayerFor(window, false);
        return l && l->GetMenu() ? kMenuBarHeight : 0;
    }
    bool FindItemRect(HWND window, const char* cp932Text, ScreenRect* out) override {
        UiLayer* l = LayerFor(window, false);
        std::string label, shortcut;
        MenuLabel(cp932Text ? cp932Text : "", &label, &shortcut);
        return l && l->FindItemRect(label, out);
    }
};

ImGuiMenuBackend g_menuBackend;
MenuBackend* g_menus = &g_menuBackend;

}  // namespace

void NeedGlyphs(const std::string& utf8) { SharedGlyphs().Need(utf8); }

void EndUiGlyphBuild() { SharedGlyphs().Wait(); }

MenuBackend& Menus() { return *g_menus; }

MenuBackend* SetMenuBackend(MenuBackend* backend) {
    MenuBackend* previous = g_menus;
    g_menus = backend ? backend : &g_menuBackend;
    return previous == &g_menuBackend ? nullptr : previous;
}

UiLayer* LayerFor(HWND window, bool create) {
    if (!window) return nullptr;
    auto it = Layers().find(window);
    if (it != Layers().end()) return it->second.get();
    if (!create || !window->GetNativeHandle()) return nullptr;
    auto layer = std::make_unique<UiLayer>(window);
    UiLayer* raw = layer.get();
    Layers()[window] = std::move(layer);
    SetWindowOverlay(window, raw);
    return raw;
}

void ForgetUiLayer(HWND window) {
    auto it = Layers().find(window);
    if (it == Layers().end()) return;
    SetWindowOverlay(window, nullptr);
    Layers().erase(it);
}

namespace {

// The layer of the window an input event belongs to (null: none, or not an input event).
UiLayer* LayerOf(const SDL_Event& e) {
    Uint32 id = 0;
    switch (e.type) {
        case SDL_MOUSEMOTION: id = e.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
        case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: id = e.key.windowID; break;
        case SDL_TEXTINPUT: id = e.text.windowID; break;
        case SDL_TEXTEDITING: id = e.edit.windowID; break;
        case SDL_WINDOWEVENT: id = e.window.windowID; break;
        default: return nullptr;
    }
    for (auto& [hwnd, layer] : Layers())
        if (layer->GetSdlId() == id) return layer.get();
    return nullptr;
}

}  // namespace

bool RouteUiEvent(const SDL_Event& e) {
    UiLayer* layer = LayerOf(e);
    return layer && layer->Route(e);
}

bool UiEventWaits(const SDL_Event& e) {
    const UiLayer* layer = LayerOf(e);
    return layer && layer->MustWait(e);
}

bool UiHoldsInput() {
    for (const auto& [hwnd, layer] : Layers())
        if (layer->HoldsWindow() || layer->IsMenuOpen()) return true;
    return false;
}

bool UiFontBuilding() { return SharedGlyphs().Building(); }

std::string UiKeyboardState() {
    std::string state;
    for (const auto& [hwnd, layer] : Layers()) state += layer->KeyboardState();
    return state;
}

size_t RetiredUiContexts() { return RetiredContexts().size(); }

bool PrepareUiFrame(HWND window) {
    UiLayer* l = LayerFor(window, false);
    return l && l->Prepare();
}

LRESULT DefaultMenuProcessing(HWND window, uint32_t id, WPARAM wParam, LPARAM lParam) {
    switch (id) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wParam == VK_MENU) {
                if (!(lParam & (LPARAM(1) << 30))) g_altArmed = true;
            } else {
                g_altArmed = false;
                const bool mnemonic = ((wParam >= '0' && wParam <= '9') || (wParam >= 'A' && wParam <= 'Z')) &&
                                      id == WM_SYSKEYDOWN && (lParam & (LPARAM(1) << 29));
                if ((wParam == VK_F10 || mnemonic) && window)
                    window->Send(WM_SYSCOMMAND, SC_KEYMENU, mnemonic ? LPARAM(wParam) : 0);
            }
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Alt alone toggles the menus: not after another key that went down while
            // Alt was held, even one the engine took for itself (Alt+Enter).
            if (wParam == VK_MENU && g_altArmed && !(lParam & kKeyAltCombined) && window)
                window->Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
            if (wParam == VK_MENU) g_altArmed = false;
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_KEYMENU && window) {
                const char key = char(lParam >= 'a' && lParam <= 'z' ? lParam - 'a' + 'A' : lParam);
                Menus().ActivateMenuBar(window, (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ? key : 0);
            }
            return 0;
        default: return 0;
    }
}

// ---- UiLayer --------------------------------------------------------------------------

UiLayer::UiLayer(HWND window) : m_window(window) {
    m_sdlId = SDL_GetWindowID(static_cast<SDL_Window*>(window->GetNativeHandle()));
    // The atlas is built behind the window's first frames; each frame takes the newest.
    SharedGlyphs().Prepare();
    m_context = ImGui::CreateContext(PlaceholderAtlas());
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
    io.BackendPlatformName = "qlib";
    io.BackendRendererName = "qlib_sdl_geometry";
    io.SetClipboardTextFn = SetClipboard;
    io.GetClipboardTextFn = GetClipboard;
    io.ImeSetInputScreenPosFn = ImePosition;
    const struct {
        ImGuiKey key;
        int code;
    } keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},
        {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
        {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
        {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
        {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},
        {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
        {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},
        {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
        {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},
        {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},
        {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},
        {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    for (const auto& k : keys) io.KeyMap[k.key] = k.code;
    // A held key repeats as the window system repeats it (see ApplyPending), never by the
    // library's own clock: that counts a frame's time as time the key was held, and on a
    // machine too busy to keep up one tap of Tab, its release a frame behind the press,
    // would move on by two or three fields.
    io.KeyRepeatDelay = FLT_MAX;
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsLight(&style);
    style.FramePadding = ImVec2(6.0f, kUiFramePadY);
    style.DisplaySafeAreaPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.FrameBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    // Drop-down lists and menus are opaque, as the dialogs are: the controls and the
    // picture under them never show through (the light style's popups are a little
    // translucent).
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;
    // Lines are drawn as whole pixels, as the system's own menus and boxes draw them: a
    // thin smoothed line is a textured strip whose two triangles the software renderer
    // samples a row apart, which draws separators as two offset halves.
    style.AntiAliasedLines = false;
    m_lastTicks = MilliSeconds();
    // Text input (and with it the input method) runs only while a text field wants it,
    // so that an input method never takes the game's keys.
    SDL_StopTextInput();
}

UiLayer::~UiLayer() {
    if (m_textInput) SDL_StopTextInput();
    if (m_fontTexture) SDL_DestroyTexture(m_fontTexture);
    RetireContext(m_context);
    for (auto& d : m_dialogs) d->visible = false;
}

void UiLayer::SetMenu(MenuHandle menu) {
    if (menu) NeedMenuGlyphs(menu->items);
    if (!menu && m_menuLoop) m_closeMenus = true;
    m_menu = std::move(menu);
    ++m_menuVersion;
    m_window->SetClientTop(m_menu ? kMenuBarHeight : 0);
}

bool UiLayer::FindItemRect(const std::string& utf8, ScreenRect* out) const {
    for (const auto& [label, rect] : m_itemRects)
        if (label == utf8) {
            if (out) *out = rect;
            return true;
        }
    return false;
}

namespace {
ScreenRect LastItemRect() {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return ScreenRect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)};
}
}  // namespace

void UiLayer::AddDialog(const std::shared_ptr<DialogState>& dialog) { m_dialogs.push_back(dialog); }

void UiLayer::SetImePosition(int x, int y) {
    m_imePos = ImVec2(float(x), float(y));
    SDL_Rect r{x, y, 1, int(kUiFontPixels)};
    SDL_SetTextInputRect(&r);
}

bool UiLayer::Visible() const {
    if (m_menu) return true;
    for (const auto& d : m_dialogs)
        if (d->visible && !d->closed) return true;
    return false;
}

DialogState* UiLayer::TopModal() const {
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it)
        if ((*it)->visible && !(*it)->closed && (*it)->desc.modal) return it->get();
    return nullptr;
}

DialogState* UiLayer::TopHolder() const {
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it)
        if ((*it)->visible && !(*it)->closed && ((*it)->desc.modal || (*it)->desc.holdsWindow)) return it->get();
    return nullptr;
}

void UiLayer::Post(uint32_t id, WPARAM wParam, LPARAM lParam) { PostMessage(m_window, id, wParam, lParam); }

bool UiLayer::InsideLayer(int x, int y) const {
    for (const ScreenRect& r : m_hitRects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

bool UiLayer::Route(const SDL_Event& e) {
    const bool active = Visible();
    if (active) {
        m_pending.push_back({e});
    }
    switch (e.type) {
        case SDL_MOUSEMOTION: return active && (m_captureAll || InsideLayer(e.motion.x, e.motion.y));
        case SDL_MOUSEBUTTONDOWN: {
            const int b = e.button.button & 7;
            const bool take = active && (m_captureAll || InsideLayer(e.button.x, e.button.y));
            (take ? m_layerButton : m_engineButton)[b] = true;
            return take;
        }
        case SDL_MOUSEBUTTONUP: {
            // A release goes where its press went (to the game when the press came before
            // the layer took the mouse).
            const int b = e.button.button & 7;
            const bool layer = m_layerButton[b] && !m_engineButton[b];
            m_engineButton[b] = m_layerButton[b] = false;
            return layer;
        }
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            return active && (m_captureAll || InsideLayer(x, y));
        }
        case SDL_KEYDOWN: {
            const size_t s = size_t(e.key.keysym.scancode);
            if (s >= m_engineKey.size()) return false;
            if (e.key.repeat && m_engineKey[s]) return false;  // a key the game holds repeats for it
            bool take = active && (m_wantKeyboard || m_menuLoop || m_activate);
            // Alt with a title's letter opens the bar at that title: the letter is the
            // bar's, never the game's, and Alt let go after it no longer toggles the bar.
            if (!take && active && m_menu && !TopHolder() && (e.key.keysym.mod & KMOD_ALT) &&
                !(e.key.keysym.mod & KMOD_CTRL)) {
                const char letter = MnemonicKey(e.key.keysym.sym);
                if (letter && MenuNav::HasTitle(*m_menu, letter)) {
                    ActivateMenuBar(letter);
                    g_altArmed = false;
                    // The activation is all it does.
                    m_pending.pop_back();
                    m_layerKey[s] = true;
                    return true;
                }
            }
            if (active) m_pending.back().taken = take;  // the bar acts only on keys it took
            (take ? m_layerKey : m_engineKey)[s] = true;
            return take;
        }
        case SDL_KEYUP: {
            const size_t s = size_t(e.key.keysym.scancode);
            if (s >= m_engineKey.size()) return false;
            const bool layer = m_layerKey[s] && !m_engineKey[s];
            m_engineKey[s] = m_layerKey[s] = false;
            if (active) m_pending.back().taken = layer;
            return layer;
        }
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            if (active) m_pending.back().taken = m_wantKeyboard;
            return active && m_wantKeyboard;
        case SDL_WINDOWEVENT:
            // A modal dialog disables the window under it: the close box answers the
            // dialog as its own close box does (Cancel) and never reaches the engine.
            // The other window events concern the engine too.
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                if (DialogState* modal = TopModal()) {
                    if (modal->desc.cancelButton)
                        modal->events.push_back({DialogEvent::Code::Clicked, modal->desc.cancelButton});
                    return true;
                }
            return false;
        default: return false;
    }
}

bool UiLayer::MustWait(const SDL_Event& e) const {
    if (e.type != SDL_MOUSEBUTTONDOWN) return false;
    for (const PendingEvent& p : m_pending)
        if (p.taken && (p.event.type == SDL_KEYDOWN || p.event.type == SDL_KEYUP || p.event.type == SDL_TEXTINPUT ||
                        p.event.type == SDL_TEXTEDITING))
            return true;
    return false;
}

void UiLayer::ApplyPending() {
    ImGuiIO& io = ImGui::GetIO();
    bool buttonChanged[8] = {};
    std::vector<bool> keyChanged(SDL_NUM_SCANCODES, false);
    bool anyButtonChanged = false;
    while (!m_pending.empty()) {
        const SDL_Event& e = m_pending.front().event;
        const bool taken = m_pending.front().taken;
        // Keys and text that came after a press or release wait for the frame that has
        // seen it: the field the click made active is the one they are typed into. So do
        // they while a field takes the keyboard back (a field takes no text in the frame
        // that makes it active).
        if ((anyButtonChanged || m_fieldComing > 0) &&
            (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING))
            return;
        switch (e.type) {
            case SDL_MOUSEMOTION:
                m_navKeys = false;
                m_pointer = io.MousePos = ImVec2(float(e.motion.x), float(e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                              : e.button.button == SDL_BUTTON_RIGHT  ? 1
                              : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                     : -1;
                if (b < 0) break;
                // A press beside a modal dialog (or one that holds the window) lands on the
                // window it blocks: it changes nothing, and the dialog's field keeps the
                // keyboard (an open popup of the dialog still closes).
                if (e.type == SDL_MOUSEBUTTONDOWN && TopHolder() && !InsideLayer(e.button.x, e.button.y) &&
                    GImGui->OpenPopupStack.Size == 0) {
                    m_pointer = io.MousePos = ImVec2(float(e.button.x), float(e.button.y));
                    break;
                }
                // A press that comes with a move of the pointer finds nothing under the
                // pointer from the last frame: the item found there then lay elsewhere.
                // (A tab takes a press only when no other item was found under the pointer
                // in the frame before; so it takes a quick click from elsewhere, as a button
                // and a list's item do, instead of only lighting up.)
                if (e.type == SDL_MOUSEBUTTONDOWN &&
                    (float(e.button.x) != m_framePointer.x || float(e.button.y) != m_framePointer.y))
                    GImGui->HoveredId = 0;
                // A press and its release within one frame would be lost: the release waits.
                if (buttonChanged[b]) return;
                buttonChanged[b] = anyButtonChanged = true;
                m_navKeys = false;
                m_pointer = io.MousePos = ImVec2(float(e.button.x), float(e.button.y));
                // A click leaves a lit title; on a title, it opens that title's menu.
                if (e.type == SDL_MOUSEBUTTONDOWN && m_nav.Active() && m_nav.Open().empty()) m_nav.Leave();
                io.MouseDown[b] = e.type == SDL_MOUSEBUTTONDOWN;
                break;
            }
            case SDL_MOUSEWHEEL:
                io.MouseWheel += float(e.wheel.y);
                io.MouseWheelH += float(e.wheel.x);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const size_t s = size_t(e.key.keysym.scancode);
                if (s >= keyChanged.size()) break;
                if (keyChanged[s]) return;
                keyChanged[s] = true;
                // The bar's keys go to the bar alone.
                if (taken && MenuKey(e)) break;
                if (s < IM_ARRAYSIZE(io.KeysDown)) {
                    // A press of a key that is down (the window system's repeat) is a press
                    // anew in this frame.
                    if (e.type == SDL_KEYDOWN && io.KeysDown[s]) io.KeysDownDuration[s] = -1.0f;
                    io.KeysDown[s] = e.type == SDL_KEYDOWN;
                }
                // Tab takes the keyboard to the next field, which becomes active in the next
                // frame and takes no text in that one: what is typed right after waits.
                if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_TAB && m_wantKeyboard)
                    m_fieldComing = std::max(m_fieldComing, 2);
                const Uint16 mod = e.key.keysym.mod;
                io.KeyShift = (mod & KMOD_SHIFT) != 0;
                io.KeyCtrl = (mod & KMOD_CTRL) != 0;
                io.KeyAlt = (mod & KMOD_ALT) != 0;
                break;
            }
            case SDL_TEXTINPUT:
                NeedGlyphs(e.text.text);
                io.AddInputCharactersUTF8(e.text.text);
                m_composition.clear();
                break;
            case SDL_TEXTEDITING:
                m_composition = e.edit.text;
                NeedGlyphs(m_composition);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    m_altAlone = false;
                    for (bool& k : io.KeysDown) k = false;
                    for (bool& b : io.MouseDown) b = false;
                    io.KeyShift = io.KeyCtrl = io.KeyAlt = false;
                } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    m_pointer = io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                }
                break;
            default: break;
        }
        m_pending.pop_front();
    }
}

bool UiLayer::Prepare() {
    if (!Visible()) {
        m_pending.clear();
        m_hitRects.clear();
        m_captureAll = m_wantKeyboard = false;
        m_nav.Leave();
        m_activate = false;
        if (m_menuLoop) {
            m_menuLoop = false;
            m_highlight = 0xFFFFFFFF;
            Post(WM_MENUSELECT, WPARAM(0xFFFF) << 16, 0);
            Post(WM_EXITMENULOOP, 0, 0);
        }
        if (m_textInput) {
            SDL_StopTextInput();
            m_textInput = false;
        }
        const bool erase = m_wasVisible;  // one more picture without the layer
        m_wasVisible = false;
        m_hasDrawData = false;
        // What comes next is new on the screen, even when it looks as it did before.
        m_lastHash = 0;
        return erase;
    }
    m_wasVisible = true;
    std::shared_ptr<ImFontAtlas> atlas = SharedGlyphs().ForFrame();
    FreeRetiredContexts();
    int w = 0, h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(m_window->GetNativeHandle()), &w, &h);
    uint64_t dialogs = m_dialogs.size();
    for (const auto& d : m_dialogs)
        dialogs = (dialogs * 1099511628211ull) ^ (reinterpret_cast<uintptr_t>(d.get()) + d->version * 4u +
                                                  (d->visible ? 1u : 0u) + (d->closed ? 2u : 0u));
    const BuiltFrom from{m_menuVersion, atlas.get(), std::max(w, 1), std::max(h, 1), dialogs};
    ImGui::SetCurrentContext(m_context);
    // A bar that nobody touches stays as it was drawn: the last frame's draw data serves.
    if (Settled(from)) return false;
    ++m_builtFrames;
    // After a change or input the library may take frames to follow (a page switch, a
    // window's size): the count of frames alike starts again.
    const bool fresh = !(from == m_builtFrom) || !m_pending.empty();
    m_builtFrom = from;
    m_frameAtlas = std::move(atlas);
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts = m_frameAtlas.get();
    io.DisplaySize = ImVec2(float(from.width), float(from.height));
    const uint32_t now = MilliSeconds();
    io.DeltaTime = std::max(0.001f, float(now - m_lastTicks) / 1000.0f);
    m_lastTicks = now;
    m_hasChoice = false;
    // The bar goes to the keyboard (Alt, F10 or Alt with a letter), unless a dialog
    // holds the window.
    if (m_activate && m_menu && !TopHolder()) {
        m_nav.Activate(*m_menu, m_activateKey);
        m_navChanged = m_navKeys = true;
    }
    m_activate = false;
    if (m_closeMenus) {
        m_nav.Leave();
        m_navChanged = true;
        m_closeMenus = false;
    }
    ApplyPending();
    // While the keyboard leads, the pointer resting over a menu neither highlights nor
    // opens anything.
    io.MousePos = m_navKeys ? ImVec2(-FLT_MAX, -FLT_MAX) : m_pointer;
    m_framePointer = io.MousePos;

    g_imeLayer = this;
    if (m_fieldComing > 0) --m_fieldComing;
    ImGui::NewFrame();
    m_hitRects.clear();
    m_itemRects.clear();
    m_frameMenuOpen = false;
    m_activeField = 0;
    BuildMenuBar();
    BuildDialogs();
    if (!m_composition.empty() && m_wantKeyboard) {
        // The input method's composition, drawn where the text field's cursor is.
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        const ImVec2 size = ImGui::CalcTextSize(m_composition.c_str());
        const ImVec2 p = m_imePos;
        fg->AddRectFilled(p, ImVec2(p.x + size.x + 2, p.y + size.y + 2), IM_COL32(255, 255, 225, 255));
        fg->AddText(ImVec2(p.x + 1, p.y + 1), IM_COL32(0, 0, 0, 255), m_composition.c_str());
        fg->AddLine(ImVec2(p.x + 1, p.y + size.y + 1), ImVec2(p.x + size.x + 1, p.y + size.y + 1),
                    IM_COL32(0, 0, 0, 255));
    }
    ImGui::Render();
    g_imeLayer = nullptr;
    m_hasDrawData = true;

    FinishMenuLoop();

    m_wantKeyboard = false;
    for (const auto& d : m_dialogs)
        if (d->visible && !d->closed) m_wantKeyboard |= d->focused;
    // A dialog that holds the window takes every event of it.
    const bool holds = TopHolder() != nullptr;
    m_wantKeyboard |= holds;
    m_captureAll = m_menuLoop || holds;
    // Text typed before a field that takes the keyboard back has it is kept for it.
    const bool wantText = io.WantTextInput || m_fieldComing > 0;
    if (wantText != m_textInput) {
        if (wantText)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
        m_textInput = wantText;
        if (!wantText) m_composition.clear();
    }
    m_drawnBounds = DrawnBounds(ImGui::GetDrawData());
    const uint64_t hash = HashDrawData(ImGui::GetDrawData()) ^ reinterpret_cast<uintptr_t>(m_frameAtlas.get());
    const bool changed = hash != m_lastHash;
    m_lastHash = hash;
    m_sameFrames = changed || fresh ? 0 : m_sameFrames + 1;
    return changed;
}

bool UiLayer::Touches(const ScreenRect& rect) const {
    if (!m_hasDrawData) return false;
    const ScreenRect& b = m_drawnBounds;
    return rect.left < b.right && b.left < rect.right && rect.top < b.bottom && b.top < rect.bottom;
}

std::string UiLayer::KeyboardState() const {
    const ImGuiContext& g = *m_context;
    std::string state = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID
                            ? "field " + std::to_string(m_activeField) + " active"
                            : "no field active";
    state += m_textInput ? ", text on" : ", text off";
    state += m_wantKeyboard ? ", the keys taken" : ", the keys not taken";
    if (m_fieldComing > 0) state += ", a field coming";
    state += ", focused: ";
    state += g.NavWindow ? g.NavWindow->Name : "none";
    return state;
}

bool UiLayer::Settled(const BuiltFrom& from) const {
    // Two frames alike in a row: the library has placed and sized its windows. An open
    // menu or a held button may change with time alone, and a text field with the
    // keyboard where its cursor blinks; a dialog changes only by input or by the program,
    // which counts its changes (a folder picker counts the folder it goes to, which it
    // lists in the next frame).
    if (m_sameFrames < 2 || !m_hasDrawData || !(from == m_builtFrom) || !m_pending.empty()) return false;
    if (m_menuLoop || m_activate || m_closeMenus || !m_composition.empty()) return false;
    for (const auto& d : m_dialogs)
        if (d->visible && !d->closed && (d->pageRequest || d->moveRequest || !d->events.empty())) return false;
    const ImGuiContext& g = *m_context;
    if (g.OpenPopupStack.Size > 0) return false;
    for (bool down : g.IO.MouseDown)
        if (down) return false;
    if (g.ActiveId != 0) return g.ActiveId == g.InputTextState.ID && !CursorBlinked(g, MilliSeconds() - m_lastTicks);
    return !m_textInput;
}

namespace {

// The chain of open menus the keyboard's model asks for: the title, then the item of each
// open submenu (empty while only a title is lit).
std::vector<int> NavChain(const MenuNav& nav) {
    if (nav.Open().empty()) return {};
    std::vector<int> chain{nav.Title()};
    chain.insert(chain.end(), nav.Open().begin(), nav.Open().end() - 1);
    return chain;
}

// Whether chain is NavChain(nav), without making it (the open menus ask every frame).
bool IsNavChain(const std::vector<int>& chain, const MenuNav& nav) {
    const std::vector<int>& open = nav.Open();
    if (open.empty()) return chain.empty();
    return chain.size() == open.size() && chain[0] == nav.Title() &&
           std::equal(open.begin(), open.end() - 1, chain.begin() + 1);
}

// Draws the keyboard's highlight behind an item of a list split in two channels (the
// items in channel 1); over it when the list is not split.
void HighlightBehind(ImDrawList* list, bool split, ImVec2 min, ImVec2 max, ImGuiCol colour) {
    if (split) list->ChannelsSetCurrent(0);
    list->AddRectFilled(min, max, ImGui::GetColorU32(colour));
    if (split) list->ChannelsSetCurrent(1);
}

}  // namespace

bool UiLayer::MenuKey(const SDL_Event& e) {
    if (!m_menu || !m_nav.Active()) {
        m_altAlone = false;
        return false;
    }
    const SDL_Scancode code = e.key.keysym.scancode;
    const bool alt = code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT;
    if (e.type == SDL_KEYUP) {
        // Alt pressed and let go with no other key between leaves the bar.
        if (alt && m_altAlone) {
            m_nav.Leave();
            m_navChanged = true;
        }
        if (alt) m_altAlone = false;
        return false;  // the library hears of every release
    }
    m_navKeys = true;
    if (alt) {
        if (!e.key.repeat) m_altAlone = true;
        return true;
    }
    m_altAlone = false;
    using Key = MenuNav::Key;
    MenuNav::Outcome out;
    const SDL_Keycode sym = e.key.keysym.sym;
    switch (code) {
        case SDL_SCANCODE_LEFT: out = m_nav.Press(*m_menu, Key::Left); break;
        case SDL_SCANCODE_RIGHT: out = m_nav.Press(*m_menu, Key::Right); break;
        case SDL_SCANCODE_UP: out = m_nav.Press(*m_menu, Key::Up); break;
        case SDL_SCANCODE_DOWN: out = m_nav.Press(*m_menu, Key::Down); break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: out = m_nav.Press(*m_menu, Key::Enter); break;
        case SDL_SCANCODE_ESCAPE: out = m_nav.Press(*m_menu, Key::Escape); break;
        default:
            // A letter or digit (with Alt or without) marks a title or an item.
            if (e.key.keysym.mod & KMOD_CTRL) break;
            if (const char letter = MnemonicKey(sym)) out = m_nav.Letter(*m_menu, letter);
            break;
    }
    m_navChanged = true;
    if (out.chosen) {
        m_hasChoice = true;
        m_chosen = out.id;
    }
    return true;
}

bool UiLayer::BuildMenuItems(const std::vector<MenuItem>& items, ImGuiID menuId, size_t depth) {
    // Where the menu goes: the place worked out at the end of the last frame when the
    // same menu was open at this level, else where the library put it.
    ImGuiWindow* menuWindow = GImGui->CurrentWindow;
    m_frameMenus.resize(depth);
    m_frameMenus.push_back({menuId, menuWindow->Pos.x, menuWindow->Size.x, -1.0f, menuWindow->Pos.x, 0.0f});
    if (depth < m_menuPlaces.size() && m_menuPlaces[depth].id == menuId && m_menuPlaces[depth].placeX >= 0)
        MoveMenuWindow(m_menuPlaces[depth].placeX);
    m_frameMenus.back().shownX = menuWindow->Pos.x;
    m_frameMenus.back().labelsEnd =
        menuWindow->Pos.x + ImGui::GetStyle().WindowPadding.x + float(menuWindow->DC.MenuColumns.OffsetShortcut);
    m_frameHover.resize(depth + 1);
    m_frameHover[depth] = -1;
    // The item the keyboard highlights, when this is the innermost menu it has open.
    const bool keyboard = m_navKeys && depth + 1 == m_nav.Open().size() && IsNavChain(m_frameChain, m_nav);
    const int lit = keyboard ? m_nav.Open().back() : -1;
    // Submenus the keys opened open here (the chain so far is theirs).
    const bool opening = m_wantChain.size() > depth + 1 && depth + 1 >= m_openFrom &&
                         std::equal(m_frameChain.begin(), m_frameChain.end(), m_wantChain.begin());
    // A column break starts a new column: the items go into the cells of a one-row
    // table with a line between its columns.
    int columns = 1;
    for (size_t i = 1; i < items.size(); ++i) columns += items[i].columnBreak ? 1 : 0;
    const bool table = columns > 1 && ImGui::BeginTable("##columns", columns,
                                                        ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX |
                                                            ImGuiTableFlags_BordersInnerV);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const bool split = lit >= 0 && !table;
    if (split) {
        list->ChannelsSplit(2);
        list->ChannelsSetCurrent(1);
    }
    if (table) ImGui::TableNextColumn();
    const float offsetLabel = float(GImGui->CurrentWindow->DC.MenuColumns.OffsetLabel);
    const float labelRoom = MenuLabelRoom(items, depth) / float(columns);
    bool childOpen = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        if (table && i > 0 && m.columnBreak) ImGui::TableNextColumn();
        ImGui::PushID(int(i));
        std::string label, shortcut;
        size_t mnemonicAt = std::string::npos;
        MenuLabel(m.text, &label, &shortcut, &mnemonicAt);
        // A label too wide for the menu's room shows shortened. The library knows the
        // item by its whole text alone, shortened or not, so that an open submenu stays
        // open while its title's room changes (FindItemRect takes the whole text too).
        const std::string shown = FittedLabel(label, labelRoom);
        const std::string named = shown + "###" + label;
        if (mnemonicAt != std::string::npos && shown != label && mnemonicAt + 3 >= shown.size())
            mnemonicAt = std::string::npos;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        switch (m.kind) {
            case MenuItem::Kind::Separator: ImGui::Separator(); break;
            case MenuItem::Kind::Submenu: {
                const ImGuiID id = ImGui::GetID(named.c_str());
                if (opening && m_wantChain[depth + 1] == int(i)) ImGui::OpenPopupEx(id);
                const float workRight = GImGui->CurrentWindow->WorkRect.Max.x;
                const bool open = ImGui::BeginMenuEx(named.c_str(), "\xE3\x80\x80", !m.grayed);
                // An open submenu's Begin takes over the last item: its entry is worked out
                // as the library lays out a selectable.
                const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
                const float l = IM_FLOOR(spacing.x * 0.5f), u = IM_FLOOR(spacing.y * 0.5f);
                const ScreenRect rect =
                    open ? ScreenRect{int32_t(at.x - l), int32_t(at.y - u), int32_t(workRight + spacing.x - l),
                                      int32_t(at.y + ImGui::GetFontSize() + spacing.y - u)}
                         : LastItemRect();
                m_itemRects.push_back({label, rect});
                if (int(i) == lit && !open)
                    HighlightBehind(list, split, ImVec2(float(rect.left), float(rect.top)),
                                    ImVec2(float(rect.right), float(rect.bottom)), ImGuiCol_HeaderHovered);
                UnderlineMnemonic(list, label, mnemonicAt, ImVec2(at.x + offsetLabel, at.y), !m.grayed);
                if (!open && ImGui::IsItemHovered()) m_frameHover[depth] = int(i);
                if (open) {
                    childOpen = true;
                    m_frameHover[depth] = int(i);
                    m_frameChain.resize(depth + 1);
                    m_frameChain.push_back(int(i));
                    BuildMenuItems(m.items, id, depth + 1);
                    ImGui::EndMenu();
                }
                break;
            }
            case MenuItem::Kind::Command: {
                const bool pressed = MenuCommand(list, named, shortcut, !m.grayed, int(i) == lit);
                if (int(i) == lit)
                    HighlightBehind(list, split, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                    ImGuiCol_HeaderHovered);
                UnderlineMnemonic(list, label, mnemonicAt, ImVec2(at.x + offsetLabel, at.y), !m.grayed);
                if (m.checked) {
                    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                    const ImU32 col = ImGui::GetColorU32(m.grayed ? ImGuiCol_TextDisabled : ImGuiCol_Text);
                    const float h = max.y - min.y;
                    ImDrawList* dl = ImGui::GetWindowDrawList();
                    if (m.radio) {
                        dl->AddCircleFilled(ImVec2(min.x + kUiFontPixels * 0.5f, (min.y + max.y) * 0.5f),
                                            kUiFontPixels * 0.2f, col);
                    } else {
                        const float sz = kUiFontPixels * 0.7f;
                        ImGui::RenderCheckMark(dl, ImVec2(min.x + (kUiFontPixels - sz) * 0.5f, min.y + (h - sz) * 0.5f),
                                               col, sz);
                    }
                }
                m_itemRects.push_back({label, LastItemRect()});
                if (ImGui::IsItemHovered()) m_frameHover[depth] = int(i);
                if (pressed) {
                    m_hasChoice = true;
                    m_chosen = m.id;
                }
                break;
            }
        }
        ImGui::PopID();
    }
    if (split) list->ChannelsMerge();
    if (table) ImGui::EndTable();
    return childOpen;
}

float UiLayer::MenuLabelRoom(const std::vector<MenuItem>& items, size_t depth) const {
    // The menu's own room: the window. A submenu's: the window right of the labels of
    // the menu it opens from (it may cover that menu's shortcuts and arrows, never its
    // labels) or left of that menu, whichever is wider; the window when even that is too
    // narrow to be of use.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float display = ImGui::GetIO().DisplaySize.x;
    float room = display;
    if (depth > 0 && depth - 1 < m_frameMenus.size()) {
        const MenuPlace& parent = m_frameMenus[depth - 1];
        const float beside = std::max(display - parent.labelsEnd, parent.shownX + style.ItemInnerSpacing.x);
        if (beside >= display / 3) room = beside;
    }
    // What a row holds besides its label, as the library lays a menu out: the column of
    // the check mark (a full-width space), the shortcuts' column, the submenu arrow's
    // column, each after a spacing; and the menu's padding.
    float shortcut = 0;
    for (const MenuItem& m : items) {
        if (m.kind != MenuItem::Kind::Command) continue;
        std::string label, keys;
        MenuLabel(m.text, &label, &keys);
        if (!keys.empty()) shortcut = std::max(shortcut, std::ceil(ImGui::CalcTextSize(keys.c_str()).x));
    }
    const float spacing = style.ItemSpacing.x;
    const float others = std::ceil(ImGui::CalcTextSize("\xE3\x80\x80").x) + spacing +
                         (shortcut > 0 ? shortcut + spacing : 0) + spacing + IM_FLOOR(ImGui::GetFontSize() * 1.20f);
    return std::max(0.0f, room - 2 * style.WindowPadding.x - others - 2);
}

void UiLayer::PlaceMenus() {
    // A menu opens under its title, where the library puts it (moved only as far as the
    // window's edge asks). Each submenu opens beside its parent: on the right when it
    // fits there, else on the left, else as far right as the window lets it (over its
    // parent's shortcuts and arrows at most: MenuLabelRoom keeps it that narrow). Only
    // the submenus move; the menus they came from stay where they are.
    std::vector<MenuPlace> row = m_frameMenus;
    m_frameMenus.clear();
    if (!m_frameMenuOpen) row.clear();
    const float width = ImGui::GetIO().DisplaySize.x;
    const float overlap = ImGui::GetStyle().ItemInnerSpacing.x;
    for (size_t i = 0; i < row.size(); ++i) {
        MenuPlace& p = row[i];
        if (i == 0) {
            p.placeX = -1.0f;
            continue;
        }
        const MenuPlace& parent = row[i - 1];
        const float parentX = parent.placeX >= 0 ? parent.placeX : parent.x;
        const float right = parentX + parent.width - overlap, left = parentX - p.width + overlap;
        if (right + p.width <= width)
            p.placeX = right;
        else if (left >= 0)
            p.placeX = left;
        else
            p.placeX = std::max(0.0f, width - p.width);
    }
    m_menuPlaces = std::move(row);
}

void UiLayer::BuildMenuBar() {
    m_frameChain.clear();
    m_frameHover.clear();
    if (!m_menu) return;
    const bool blocked = TopHolder() != nullptr;
    if (blocked && m_nav.Active()) {
        m_nav.Leave();
        m_navChanged = true;
    }
    // When the keys changed what is open, the library's open menus follow: those that
    // differ close, the new ones open as they are built.
    m_wantChain.clear();
    if (m_navChanged) {
        m_wantChain = NavChain(m_nav);
        size_t common = 0;
        while (common < m_wantChain.size() && common < m_drawnChain.size() &&
               m_wantChain[common] == m_drawnChain[common])
            ++common;
        if (GImGui->OpenPopupStack.Size > int(common)) ImGui::ClosePopupToLevel(int(common), common == 0);
        m_openFrom = common;
        m_navChanged = false;
    }
    const bool openTitle = !m_wantChain.empty() && m_openFrom == 0;
    const int litTitle = m_nav.Active() && m_nav.Open().empty() ? m_nav.Title() : -1;
    ImGui::BeginDisabled(blocked);
    if (ImGui::BeginMainMenuBar()) {
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        m_hitRects.push_back(
            ScreenRect{int32_t(pos.x), int32_t(pos.y), int32_t(pos.x + size.x), int32_t(pos.y + size.y)});
        ImDrawList* list = ImGui::GetWindowDrawList();
        const bool split = litTitle >= 0;
        if (split) {
            list->ChannelsSplit(2);
            list->ChannelsSetCurrent(1);
        }
        const auto& items = m_menu->items;
        const float barOffsetLabel = float(GImGui->CurrentWindow->DC.MenuColumns.OffsetLabel);
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuItem& m = items[i];
            ImGui::PushID(int(i));
            std::string label, shortcut;
            size_t mnemonicAt = std::string::npos;
            MenuLabel(m.text, &label, &shortcut, &mnemonicAt);
            if (m.kind == MenuItem::Kind::Submenu) {
                if (openTitle && m_wantChain[0] == int(i)) ImGui::OpenPopup(label.c_str());
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const ImGuiID id = ImGui::GetID(label.c_str());
                const bool open = ImGui::BeginMenu(label.c_str(), !m.grayed);
                m_itemRects.push_back({label, LastItemRect()});
                if (int(i) == litTitle)
                    HighlightBehind(list, split, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                    ImGuiCol_HeaderHovered);
                UnderlineMnemonic(
                    list, label, mnemonicAt,
                    ImVec2(at.x + IM_FLOOR(ImGui::GetStyle().ItemSpacing.x * 0.5f) + barOffsetLabel, at.y),
                    !m.grayed && !blocked);
                if (open) {
                    m_frameMenuOpen = true;
                    m_frameChain = {int(i)};
                    BuildMenuItems(m.items, id, 0);
                    ImGui::EndMenu();
                }
            } else if (m.kind == MenuItem::Kind::Command) {
                if (ImGui::MenuItem(label.c_str(), nullptr, m.checked, !m.grayed)) {
                    m_hasChoice = true;
                    m_chosen = m.id;
                }
            }
            ImGui::PopID();
        }
        if (split) list->ChannelsMerge();
        ImGui::EndMainMenuBar();
    }
    ImGui::EndDisabled();
    PlaceMenus();
    FollowMenus();
    // Open menus take the mouse wherever they are.
    if (m_frameMenuOpen)
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_ChildMenu))
                m_hitRects.push_back(ScreenRect{int32_t(w->Pos.x), int32_t(w->Pos.y), int32_t(w->Pos.x + w->Size.x),
                                                int32_t(w->Pos.y + w->Size.y)});
}

void UiLayer::FollowMenus() {
    if (!m_frameChain.empty()) {
        // The mouse leads (or the library opened or closed a menu the keys did not ask
        // for): the model takes the open chain and the item under the pointer.
        if (!m_navKeys || !IsNavChain(m_frameChain, m_nav)) {
            const std::vector<int> chain(m_frameChain.begin() + 1, m_frameChain.end());
            const size_t inner = chain.size();
            m_nav.Follow(m_frameChain[0], chain, inner < m_frameHover.size() ? m_frameHover[inner] : -1);
        }
    } else if (!m_nav.Open().empty()) {
        // The library closed the menus: a click outside them or on the open title.
        m_nav.Leave();
    }
    m_drawnChain = m_frameChain;
    // The keyboard's frame highlight of the library's own navigation never shows.
    GImGui->NavDisableHighlight = true;
}

void UiLayer::FinishMenuLoop() {
    if (!m_menu) m_nav.Leave();
    if (m_nav.Active() && !m_hasChoice) {
        m_menuLoop = true;
        // The highlight: the item's id, 0xFFFF for a submenu or a lit title.
        const MenuItem* item = m_nav.Highlighted(*m_menu);
        const uint32_t highlight = item ? (item->kind == MenuItem::Kind::Submenu ? 0xFFFFu : item->id & 0xFFFFu)
                                   : m_nav.Open().empty() ? 0xFFFFu
                                                          : 0xFFFFFFFFu;
        if (highlight != m_highlight && highlight != 0xFFFFFFFFu) Post(WM_MENUSELECT, WPARAM(highlight), 0);
        m_highlight = highlight;
    } else if (m_menuLoop || m_hasChoice) {
        m_nav.Leave();
        m_menuLoop = false;
        m_highlight = 0xFFFFFFFF;
        Post(WM_MENUSELECT, WPARAM(0xFFFF) << 16, 0);
        Post(WM_EXITMENULOOP, 0, 0);
        if (m_hasChoice && m_chosen) Post(WM_COMMAND, WPARAM(m_chosen), 0);
    }
}

void UiLayer::Draw(void* renderer, int32_t, int32_t, const ScreenRect& within) {
    if (!m_hasDrawData) return;
    SDL_Renderer* r = static_cast<SDL_Renderer*>(renderer);
    ImGui::SetCurrentContext(m_context);
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Valid) return;
    // The font texture, made again for a new renderer or a rebuilt atlas.
    if (m_texRenderer != r || m_texAtlas != m_frameAtlas || !m_fontTexture) {
        if (m_fontTexture && m_texRenderer == r) SDL_DestroyTexture(m_fontTexture);
        m_fontTexture = nullptr;
        unsigned char* pixels = nullptr;
        int tw = 0, th = 0;
        m_frameAtlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
        m_fontTexture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, tw, th);
        if (!m_fontTexture) return;
        SDL_UpdateTexture(m_fontTexture, nullptr, pixels, tw * 4);
        SDL_SetTextureBlendMode(m_fontTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(m_fontTexture, SDL_ScaleModeLinear);
        m_texRenderer = r;
        m_texAtlas = m_frameAtlas;
    }
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(r, &oldClip);
    const bool hadClip = SDL_RenderIsClipEnabled(r);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vtx = list->VtxBuffer.Data;
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        UiVertexPositions(vtx, list->VtxBuffer.Size, &m_positions);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            const ImVec4 c = cmd.ClipRect;
            const SDL_Rect whole{int(c.x), int(c.y), int(c.z - c.x), int(c.w - c.y)};
            const int left = std::max(whole.x, within.left), top = std::max(whole.y, within.top);
            const SDL_Rect clip{left, top, std::min(whole.x + whole.w, within.right) - left,
                                std::min(whole.y + whole.h, within.bottom) - top};
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(r, &clip);
            const ImDrawVert* v = vtx + cmd.VtxOffset;
            const int count = list->VtxBuffer.Size - int(cmd.VtxOffset);
            SDL_RenderGeometryRaw(r, m_fontTexture, m_positions.data() + 2 * size_t(cmd.VtxOffset),
                                  int(2 * sizeof(float)), reinterpret_cast<const SDL_Color*>(&v->col),
                                  int(sizeof(ImDrawVert)), &v->uv.x, int(sizeof(ImDrawVert)), count,
                                  idx + cmd.IdxOffset, int(cmd.ElemCount), int(sizeof(ImDrawIdx)));
        }
    }
    SDL_RenderSetClipRect(r, hadClip ? &oldClip : nullptr);
}

void UiLayer::RendererGone(void* renderer) {
    if (renderer != m_texRenderer) return;
    // The renderer frees its textures itself.
    m_fontTexture = nullptr;
    m_texRenderer = nullptr;
}

}  // namespace platform
