// The user-interface layer of one window: its Dear ImGui context, the menu bar it shows,
// its dialogs, the input it was offered and the routing decisions for the next events.
// Internal to platform/imgui.
#pragma once
#include <SDL.h>
#include <imgui.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/imgui/menu_nav.h"
#include "platform/presenter.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_menu.h"

namespace platform {

constexpr float kUiFontPixels = 16.0f;
constexpr float kUiFramePadY = 3.0f;
// The menu bar's height: one line of text with the frame padding above and below.
constexpr int32_t kMenuBarHeight = int32_t(kUiFontPixels + 2 * kUiFramePadY);

// Makes sure the font atlas has the glyphs of a UTF-8 text (rebuilt before the next frame).
void NeedGlyphs(const std::string& utf8);
// Waits for a font atlas build still on its worker, as exit does. The worker is
// detached: an end by _exit (the termination watch's) leaves no thread of it unjoined. A
// process calls this before it forks, so that the child does not wait for a build that
// is not in it.
void EndUiGlyphBuild();

// The vertex positions handed to the renderer (x, y pairs): a coordinate within kUiSnap of
// a whole or half pixel is put on it. The library offsets a line's edges from its middle
// by a normal scaled with the processor's approximate reciprocal square root, whose error
// differs between processors; the edges of a one-pixel line then lie a hair inside or
// outside whole pixels, where the software renderer's rounding of edges decides whether
// the line draws none, one or two pixels.
constexpr float kUiSnap = 1.0f / 256.0f;
void UiVertexPositions(const ImDrawVert* vertices, int count, std::vector<float>* xy);

struct ControlState {
    ControlDesc desc;
    std::string text;  // UTF-8
    bool enabled = true;
    bool readOnly = false;
    int32_t limit = 0;
    int32_t check = kUnchecked;
    std::vector<std::string> items;  // UTF-8
    int32_t selection = -1;
    int32_t minimum = 0, maximum = 100, pos = 0, line = 1, page = 10;
    std::vector<int32_t> tics;
    size_t page_index = 0;
    bool focusRequest = false;
    ScreenRect rect{};  // client coordinates, as last drawn
    // A message box's text as it shows, for the width, the lines and the font (its glyphs
    // as many as then) it was made for.
    std::string shown;
    float shownWidth = -1;
    size_t shownLines = 0;
    const ImFont* shownFont = nullptr;
    int shownGlyphs = 0;
};

struct DialogState {
    DialogDesc desc;
    std::string titleUtf8;
    std::vector<ControlState> controls;  // pages' controls, then the buttons
    std::deque<DialogEvent> events;
    bool visible = true;
    bool closed = false;   // its Dialog object is gone
    uint32_t version = 0;  // counts the program's changes to the dialog
    int32_t page = 0;
    bool pageRequest = false;
    bool moveRequest = false;
    ImVec2 requestedPos{0, 0};
    ScreenRect rect{};
    bool focused = false;
    bool listOpen = false;  // one of its drop-down lists was open when its last build ended
    // The text field that lost the keyboard in this frame to nothing (an Enter that pressed
    // nothing, a click on no control): it takes the keyboard back.
    ControlState* leftField = nullptr;
    // A message box: the lines of its text wrap inside a width that suits the window.
    bool box = false;
    // The folder picker's state (a picker only).
    bool picker = false;
    std::string pickerFolder;  // UTF-8 absolute path shown in the list
    std::vector<std::string> pickerEntries;
    bool pickerListed = false;
    std::function<bool(const std::string&)> pickerAccept;  // whether OK may take a path (UTF-8)

    ControlState* Find(int32_t id);
};

class UiLayer final : public WindowOverlay {
public:
    explicit UiLayer(HWND window);
    ~UiLayer() override;

    bool Prepare() override;
    void Draw(void* renderer, int32_t width, int32_t height, const ScreenRect& within) override;
    void RendererGone(void* renderer) override;
    bool Touches(const ScreenRect& rect) const override;
    ScreenRect DrawnArea() const override { return m_hasDrawData ? m_drawnBounds : ScreenRect{}; }

    bool Route(const SDL_Event& e);
    // Whether the event must wait for the layer's next frame before it is routed (see
    // UiEventWaits).
    bool MustWait(const SDL_Event& e) const;
    void SetMenu(MenuHandle menu);
    void EndMenu() { m_closeMenus = true; }
    void ActivateMenuBar(char mnemonic) {
        m_activate = m_menu != nullptr;
        m_activateKey = mnemonic;
    }
    // Whether the bar has the keyboard: a title lit or a menu open.
    bool IsMenuOpen() const { return m_menuLoop; }
    const MenuHandle& GetMenu() const { return m_menu; }
    bool FindItemRect(const std::string& utf8, ScreenRect* out) const;
    void AddDialog(const std::shared_ptr<DialogState>& dialog);

    HWND GetWindow() const { return m_window; }
    Uint32 GetSdlId() const { return m_sdlId; }
    void SetImePosition(int x, int y);
    const std::string& Composition() const { return m_composition; }
    // How many frames the layer has built (a frame at rest is not built again).
    uint32_t BuiltFrames() const { return m_builtFrames; }
    // Whether a modal dialog, or a dialog that holds the window, is shown.
    bool HoldsWindow() const { return TopHolder() != nullptr; }
    // See UiKeyboardState.
    std::string KeyboardState() const;

private:
    // What a frame is built from besides the input: while none of it changes, no input
    // came and the last frames came out alike, the next frame would be the same again.
    struct BuiltFrom {
        uint32_t menu = 0;  // m_menuVersion
        const ImFontAtlas* atlas = nullptr;
        int width = 0, height = 0;
        uint64_t dialogs = 0;  // the dialogs there are and their versions
        bool operator==(const BuiltFrom&) const = default;
    };

    bool Visible() const;
    // Whether the frame would come out as the last one did, so that it need not be built.
    bool Settled(const BuiltFrom& from) const;
    // The modal dialog on top (the last one opened that is shown), or null.
    DialogState* TopModal() const;
    // The last dialog opened that is shown and holds the window (a modal one or one that
    // holds the window while modeless), or null: the game and the menu bar take no input.
    DialogState* TopHolder() const;
    void ApplyPending();
    void BuildMenuBar();
    // The items of an open menu (and of its open submenus); true when one of its
    // submenus is open.
    bool BuildMenuItems(const std::vector<MenuItem>& items, ImGuiID menuId, size_t depth);
    // How wide the labels of a menu at depth may be for the menu to fit the window (a
    // submenu beside the menu it opens from); wider ones are shortened.
    float MenuLabelRoom(const std::vector<MenuItem>& items, size_t depth) const;
    // Works out where the open menus go in the next frame.
    void PlaceMenus();
    // A key for the bar while it has the keyboard; false when the bar does not take it.
    bool MenuKey(const SDL_Event& e);
    // What the frame left open: the keyboard's model follows the mouse, and the window
    // hears of the highlight, the end of the menu loop and the chosen command.
    void FollowMenus();
    void FinishMenuLoop();
    void BuildDialogs();
    void BuildDialog(DialogState& d, bool blocked);
    void BuildPages(DialogState& d);
    void BuildControl(DialogState& d, ControlState& c);
    void BuildPicker(DialogState& d);
    bool InsideLayer(int x, int y) const;
    void Post(uint32_t id, WPARAM wParam, LPARAM lParam);

    HWND m_window;
    Uint32 m_sdlId = 0;
    ImGuiContext* m_context = nullptr;
    MenuHandle m_menu;
    std::vector<std::shared_ptr<DialogState>> m_dialogs;

    // Menu loop.
    bool m_menuLoop = false;    // the bar has the keyboard (a title lit or a menu open)
    bool m_activate = false;    // activate the bar at the next frame (keyboard)
    char m_activateKey = 0;     // its mnemonic; 0: Alt alone
    bool m_closeMenus = false;  // close every menu at the next frame
    MenuNav m_nav;              // the lit title and the open menus, as the keyboard sees them
    bool m_navChanged = false;  // keys changed them: the library's open menus follow
    bool m_navKeys = false;     // the keyboard moved last: the pointer hides until it moves
    bool m_altAlone = false;    // Alt went down while the bar had the keyboard, nothing after it
    ImVec2 m_pointer{-FLT_MAX, -FLT_MAX};
    ImVec2 m_framePointer{-FLT_MAX, -FLT_MAX};  // where the last frame built saw the pointer
    // The open chain the library drew (the title, then the item of each open submenu),
    // last frame and in this one, and the item under the pointer in each open menu.
    std::vector<int> m_drawnChain, m_frameChain, m_frameHover;
    std::vector<int> m_wantChain;  // the chain the keys asked for in this frame
    size_t m_openFrom = 0;         // its first menu not open yet
    uint32_t m_highlight = 0xFFFFFFFF;
    bool m_frameMenuOpen = false;
    uint32_t m_chosen = 0;
    bool m_hasChoice = false;

    std::vector<std::pair<std::string, ScreenRect>> m_itemRects;  // menu items drawn this frame

    // The open menus, one per level: the item that opened it, where the library put it
    // and how wide, where it goes (-1: where the library puts it), where it shows and
    // where its labels end (as last laid out).
    struct MenuPlace {
        ImGuiID id = 0;
        float x = 0, width = 0;
        float placeX = -1.0f;
        float shownX = 0, labelsEnd = 0;
    };
    std::vector<MenuPlace> m_frameMenus;  // built this frame
    std::vector<MenuPlace> m_menuPlaces;  // for the next frame

    // Input.
    struct PendingEvent {
        SDL_Event event;
        bool taken = false;  // whether the layer took it (keys, text)
    };
    std::deque<PendingEvent> m_pending;
    std::vector<ScreenRect> m_hitRects;  // window coordinates, as last drawn
    std::vector<float> m_positions;      // a draw list's vertex positions, as handed to the renderer
    bool m_captureAll = false;
    bool m_wantKeyboard = false;
    bool m_engineButton[8] = {};
    bool m_layerButton[8] = {};
    std::vector<bool> m_engineKey = std::vector<bool>(SDL_NUM_SCANCODES, false);
    std::vector<bool> m_layerKey = std::vector<bool>(SDL_NUM_SCANCODES, false);
    std::string m_composition;  // UTF-8
    ImVec2 m_imePos{0, 0};
    bool m_textInput = false;
    int m_fieldComing = 0;      // frames until a dialog's field has the keyboard back
    int32_t m_activeField = 0;  // the id of the control whose field was active in the last frame
    uint32_t m_lastTicks = 0;

    // Output.
    uint64_t m_lastHash = 0;
    ScreenRect m_drawnBounds;    // what the last built frame's vertices cover (window pixels)
    BuiltFrom m_builtFrom;       // what the last built frame was made of
    uint32_t m_menuVersion = 0;  // counts the bars set
    uint32_t m_builtFrames = 0;
    int m_sameFrames = 0;  // built frames in a row whose picture did not change
    bool m_wasVisible = false;
    bool m_hasDrawData = false;
    SDL_Renderer* m_texRenderer = nullptr;
    SDL_Texture* m_fontTexture = nullptr;
    std::shared_ptr<ImFontAtlas> m_frameAtlas;  // the atlas the last frame was built with
    std::shared_ptr<ImFontAtlas> m_texAtlas;    // the atlas m_fontTexture was made from
};

// The layer of a window; made on first use when create is set.
UiLayer* LayerFor(HWND window, bool create);

// Contexts of layers that went while the font was being built, not yet freed (for tests).
size_t RetiredUiContexts();

}  // namespace platform
