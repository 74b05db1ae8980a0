// Dialogs of the user-interface layer: the state behind a Dialog object and how each
// frame draws it with Dear ImGui.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/folders.h"
#include "platform/imgui/ui_context.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "platform/text_wrap.h"

namespace platform {
namespace {

std::string Utf8(const char* cp932) {
    std::string s = Cp932ToUtf8(cp932 ? cp932 : "");
    NeedGlyphs(s);
    return s;
}

// Cuts a UTF-8 text to at most limit CP932 bytes, on a character boundary.
void CutToCp932(std::string* utf8, int32_t limit) {
    if (limit <= 0) return;
    while (!utf8->empty() && int32_t(Utf8ToCp932(*utf8).size()) > limit) {
        size_t end = utf8->size() - 1;
        while (end > 0 && (uint8_t((*utf8)[end]) & 0xC0) == 0x80) --end;
        utf8->resize(end);
    }
}

int EditCallback(ImGuiInputTextCallbackData* data) {
    auto* c = static_cast<ControlState*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && c->limit > 0) {
        std::string s(data->Buf, size_t(data->BufTextLen));
        const size_t before = s.size();
        CutToCp932(&s, c->limit);
        if (s.size() != before) {
            data->DeleteChars(int(s.size()), int(before - s.size()));
            data->BufDirty = true;
        }
    }
    return 0;
}

class LayerDialog final : public Dialog {
public:
    explicit LayerDialog(std::shared_ptr<DialogState> state) : m_state(std::move(state)) {}
    ~LayerDialog() override { m_state->closed = true; }

    bool PollEvent(DialogEvent* event) override {
        if (m_state->events.empty()) return false;
        if (event) *event = m_state->events.front();
        m_state->events.pop_front();
        return true;
    }
    void SetText(int32_t id, const char* cp932) override {
        if (ControlState* c = Change(id)) {
            c->text = Utf8(cp932);
            CutToCp932(&c->text, c->limit);
        }
    }
    std::string GetText(int32_t id) override {
        if (ControlState* c = m_state->Find(id)) return Utf8ToCp932(c->text.c_str());
        return {};
    }
    void Enable(int32_t id, bool enable) override {
        if (ControlState* c = Change(id)) c->enabled = enable;
    }
    bool IsEnabled(int32_t id) override {
        ControlState* c = m_state->Find(id);
        return c && c->enabled;
    }
    void SetFocus(int32_t id) override {
        if (ControlState* c = Change(id)) c->focusRequest = true;
    }
    void SetCheck(int32_t id, int32_t state) override {
        ControlState* c = Change(id);
        if (!c) return;
        if (c->desc.kind == ControlKind::RadioButton && state == kChecked)
            CheckRadio(*m_state, *c);
        else
            c->check = state;
    }
    int32_t GetCheck(int32_t id) override {
        ControlState* c = m_state->Find(id);
        return c ? c->check : kUnchecked;
    }
    void LimitText(int32_t id, int32_t bytes) override {
        if (ControlState* c = Change(id)) {
            c->limit = bytes;
            CutToCp932(&c->text, bytes);
        }
    }
    void SetReadOnly(int32_t id, bool readOnly) override {
        if (ControlState* c = Change(id)) c->readOnly = readOnly;
    }
    std::string GetComposition() override {
        UiLayer* layer = LayerFor(m_owner, false);
        return layer && m_state->focused ? Utf8ToCp932(layer->Composition()) : std::string();
    }
    int32_t AddString(int32_t id, const char* cp932) override {
        ControlState* c = Change(id);
        if (!c) return -1;
        c->items.push_back(Utf8(cp932));
        return int32_t(c->items.size()) - 1;
    }
    void ResetContent(int32_t id) override {
        if (ControlState* c = Change(id)) {
            c->items.clear();
            c->selection = -1;
        }
    }
    int32_t GetCount(int32_t id) override {
        ControlState* c = m_state->Find(id);
        return c ? int32_t(c->items.size()) : 0;
    }
    void SetCurSel(int32_t id, int32_t index) override {
        if (ControlState* c = Change(id)) c->selection = index >= 0 && index < int32_t(c->items.size()) ? index : -1;
    }
    int32_t GetCurSel(int32_t id) override {
        ControlState* c = m_state->Find(id);
        return c ? c->selection : -1;
    }
    void SetRange(int32_t id, int32_t minimum, int32_t maximum) override {
        ControlState* c = Change(id);
        if (!c) return;
        c->minimum = std::min(minimum, maximum);
        c->maximum = std::max(minimum, maximum);
        c->pos = std::clamp(c->pos, c->minimum, c->maximum);
    }
    void SetSteps(int32_t id, int32_t line, int32_t page) override {
        if (ControlState* c = Change(id)) {
            c->line = std::max(1, line);
            c->page = std::max(1, page);
        }
    }
    void SetPos(int32_t id, int32_t pos) override {
        if (ControlState* c = Change(id)) c->pos = std::clamp(pos, c->minimum, c->maximum);
    }
    int32_t GetPos(int32_t id) override {
        ControlState* c = m_state->Find(id);
        return c ? c->pos : 0;
    }
    void SetTic(int32_t id, int32_t pos) override {
        if (ControlState* c = Change(id)) c->tics.push_back(pos);
    }
    void SetPage(int32_t index) override {
        ++m_state->version;
        if (index < 0 || index >= int32_t(m_state->desc.pages.size())) return;
        m_state->page = index;
        m_state->pageRequest = true;
    }
    int32_t GetPage() override { return m_state->page; }
    void Show(bool show) override {
        ++m_state->version;
        m_state->visible = show;
    }
    bool IsVisible() override { return m_state->visible; }
    void SetPosition(int32_t x, int32_t y) override {
        ++m_state->version;
        m_state->requestedPos = ImVec2(float(x), float(y));
        m_state->moveRequest = true;
    }
    ScreenRect GetRect() override { return m_state->rect; }
    ScreenRect GetControlRect(int32_t id) override {
        ControlState* c = m_state->Find(id);
        return c ? c->rect : ScreenRect{};
    }

    static void CheckRadio(DialogState& d, ControlState& c) {
        // The group: the radio buttons of the page from the last group start up to the next.
        size_t first = 0;
        const size_t self = size_t(&c - d.controls.data());
        for (size_t i = 0; i <= self; ++i) {
            const ControlState& o = d.controls[i];
            if (o.page_index == c.page_index && o.desc.kind == ControlKind::RadioButton && o.desc.groupStart) first = i;
        }
        for (size_t i = first; i < d.controls.size(); ++i) {
            ControlState& o = d.controls[i];
            if (o.page_index != c.page_index || o.desc.kind != ControlKind::RadioButton) continue;
            if (i > first && i != self && o.desc.groupStart) break;
            o.check = kUnchecked;
        }
        c.check = kChecked;
    }

    HWND m_owner = nullptr;

private:
    // The control a setter changes, or null; the dialog counts the change either way.
    ControlState* Change(int32_t id) {
        ++m_state->version;
        return m_state->Find(id);
    }

    std::shared_ptr<DialogState> m_state;
};

void FillControls(DialogState& d) {
    for (size_t p = 0; p < d.desc.pages.size(); ++p)
        for (const ControlDesc& desc : d.desc.pages[p].controls) {
            ControlState c;
            c.desc = desc;
            c.text = Utf8(desc.text.c_str());
            c.page_index = p;
            d.controls.push_back(std::move(c));
        }
    for (const ControlDesc& desc : d.desc.buttons) {
        ControlState c;
        c.desc = desc;
        c.desc.kind = ControlKind::Button;
        c.text = Utf8(desc.text.c_str());
        c.page_index = size_t(-1);
        d.controls.push_back(std::move(c));
    }
    d.titleUtf8 = Utf8(d.desc.title.c_str());
    for (const DialogPage& page : d.desc.pages) NeedGlyphs(Cp932ToUtf8(page.title));
}

// A modal dialog (a box, a question) that opens in a window the window manager has not
// shown yet reaches nobody there: what it says is on standard error too, as a box's in a
// window of its own is, while it waits to be seen.
void TellWhileUnseen(HWND owner, const DialogState& state) {
    if (!state.desc.modal || !owner || !owner->IsMapPending()) return;
    std::string text;
    for (const ControlState& c : state.controls)
        if (c.page_index != size_t(-1) && c.desc.kind == ControlKind::Label && !c.desc.text.empty())
            text += (text.empty() ? "" : "\n") + c.desc.text;
    MessageBoxToStandardError(state.desc.title.c_str(), text.c_str());
}

std::unique_ptr<Dialog> Open(HWND owner, std::shared_ptr<DialogState> state) {
    UiLayer* layer = LayerFor(owner, true);
    if (!layer) return nullptr;
    TellWhileUnseen(owner, *state);
    layer->AddDialog(state);
    auto dialog = std::make_unique<LayerDialog>(std::move(state));
    dialog->m_owner = owner;
    return dialog;
}

std::string ParentFolder(const std::string& folder) {
    std::filesystem::path p(folder);
    return p.has_parent_path() && p.parent_path() != p ? p.parent_path().string() : folder;
}

}  // namespace

ControlState* DialogState::Find(int32_t id) {
    if (id == 0) return nullptr;
    for (ControlState& c : controls)
        if (c.desc.id == id) return &c;
    return nullptr;
}

std::unique_ptr<Dialog> CreateDialog(HWND owner, const DialogDesc& desc) {
    auto state = std::make_shared<DialogState>();
    state->desc = desc;
    if (state->desc.pages.empty()) state->desc.pages.emplace_back();
    FillControls(*state);
    return Open(owner, std::move(state));
}

std::unique_ptr<Dialog> CreateMessageBox(HWND owner, const char* caption, const char* text,
                                         const std::vector<MessageBoxButton>& buttons, int32_t defaultId,
                                         int32_t cancelId, bool captionBar) {
    DialogDesc desc;
    desc.title = caption ? caption : "";
    desc.modal = true;
    desc.captionBar = captionBar;
    DialogPage page;
    ControlDesc label;
    label.kind = ControlKind::Label;
    label.text = text ? text : "";
    page.controls.push_back(label);
    desc.pages.push_back(page);
    for (const MessageBoxButton& b : buttons) {
        ControlDesc button;
        button.kind = ControlKind::Button;
        button.id = b.id;
        button.text = b.text;
        button.sameLine = !desc.buttons.empty();
        desc.buttons.push_back(button);
    }
    desc.defaultButton = defaultId;
    desc.cancelButton = cancelId;
    auto state = std::make_shared<DialogState>();
    state->desc = desc;
    FillControls(*state);
    state->box = true;
    return Open(owner, std::move(state));
}

std::unique_ptr<Dialog> CreateFolderPicker(HWND owner, const char* caption, const char* initialFolder,
                                           std::function<bool(const std::string& folder)> acceptable) {
    DialogDesc desc;
    desc.title = caption ? caption : "";
    desc.modal = true;
    desc.width = 480;
    desc.height = 360;
    DialogPage page;
    ControlDesc path;
    path.kind = ControlKind::Edit;
    path.id = kFolderPickerPath;
    path.width = 460;
    page.controls.push_back(path);
    desc.pages.push_back(page);
    ControlDesc ok;
    ok.id = kDialogOk;
    ok.text = "OK";
    ControlDesc cancel;
    cancel.id = kDialogCancel;
    cancel.text = "キャンセル";
    cancel.sameLine = true;
    desc.buttons = {ok, cancel};
    desc.defaultButton = kDialogOk;
    desc.cancelButton = kDialogCancel;
    auto state = std::make_shared<DialogState>();
    state->desc = desc;
    FillControls(*state);
    state->picker = true;
    std::error_code ec;
    std::filesystem::path start = Cp932ToUtf8(initialFolder ? initialFolder : "");
    // No such folder: the user's documents, else the home folder (never the program's own).
    if (!std::filesystem::is_directory(start, ec)) start = DocumentsFolder();
    if (!std::filesystem::is_directory(start, ec)) start = HomeFolder();
    if (!std::filesystem::is_directory(start, ec)) start = std::filesystem::current_path(ec);
    state->pickerFolder = std::filesystem::absolute(start, ec).lexically_normal().string();
    if (state->pickerFolder.size() > 1 && state->pickerFolder.back() == '/') state->pickerFolder.pop_back();
    // Whether OK may take the path: asked of the file system again only for a new path
    // or after a click (a folder made meanwhile), not in every frame drawn while the
    // path field has the keyboard.
    state->pickerAccept = [acceptable = std::move(acceptable), checked = std::string(),
                           ok = false](const std::string& utf8) mutable {
        if (utf8 != checked || ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            checked = utf8;
            std::error_code ec;
            ok = std::filesystem::is_directory(utf8, ec) && (!acceptable || acceptable(Utf8ToCp932(utf8)));
        }
        return ok;
    };
    if (ControlState* c = state->Find(kFolderPickerPath)) c->text = state->pickerFolder;
    NeedGlyphs(state->pickerFolder);
    return Open(owner, std::move(state));
}

void UiLayer::BuildDialogs() {
    // Modal dialogs block everything made before them; the last modal one is on top.
    size_t topModal = m_dialogs.size();
    m_dialogs.erase(std::remove_if(m_dialogs.begin(), m_dialogs.end(),
                                   [](const std::shared_ptr<DialogState>& d) { return d->closed; }),
                    m_dialogs.end());
    for (size_t i = 0; i < m_dialogs.size(); ++i)
        if (m_dialogs[i]->visible && m_dialogs[i]->desc.modal) topModal = i;
    if (topModal < m_dialogs.size()) {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), size, IM_COL32(0, 0, 0, 96));
    }
    for (size_t i = 0; i < m_dialogs.size(); ++i) {
        DialogState& d = *m_dialogs[i];
        d.focused = false;
        if (!d.visible) continue;
        BuildDialog(d, topModal < m_dialogs.size() && i < topModal);
    }
}

// The dialog's pages: a tab bar over them when there are several, the one page's controls
// otherwise.
void UiLayer::BuildPages(DialogState& d) {
    if (d.desc.pages.size() > 1) {
        if (ImGui::BeginTabBar("pages")) {
            for (size_t p = 0; p < d.desc.pages.size(); ++p) {
                const std::string title = Cp932ToUtf8(d.desc.pages[p].title);
                const ImGuiTabItemFlags tf = d.pageRequest && int32_t(p) == d.page ? ImGuiTabItemFlags_SetSelected : 0;
                const bool current = ImGui::BeginTabItem(title.c_str(), nullptr, tf);
                // The tab is found by its title, as a list's items are.
                const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                m_itemRects.push_back({title, ScreenRect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)}});
                if (current) {
                    if (int32_t(p) != d.page && !d.pageRequest) {
                        d.page = int32_t(p);
                        d.events.push_back({DialogEvent::Code::PageChanged, int32_t(p)});
                    }
                    // A page of a given size is a region of its own (controls placed by
                    // position); otherwise the controls follow one another.
                    const bool sized = d.desc.width > 0 && d.desc.height > 0;
                    if (sized)
                        ImGui::BeginChild("page", ImVec2(float(d.desc.width), float(d.desc.height)));
                    else
                        ImGui::BeginGroup();
                    for (ControlState& c : d.controls)
                        if (c.page_index == p) BuildControl(d, c);
                    if (sized)
                        ImGui::EndChild();
                    else
                        ImGui::EndGroup();
                    ImGui::EndTabItem();
                }
            }
            d.pageRequest = false;
            ImGui::EndTabBar();
        }
    } else {
        for (ControlState& c : d.controls)
            if (c.page_index == 0) BuildControl(d, c);
    }
}

void UiLayer::BuildDialog(DialogState& d, bool blocked) {
    const ImGuiIO& io = ImGui::GetIO();
    const float top = float(m_window->GetClientTop());
    if (d.moveRequest) {
        ImGui::SetNextWindowPos(ImVec2(d.requestedPos.x, d.requestedPos.y + top));
        d.moveRequest = false;
    } else if (d.desc.x >= 0 && d.desc.y >= 0) {
        ImGui::SetNextWindowPos(ImVec2(float(d.desc.x), float(d.desc.y) + top), ImGuiCond_Appearing);
    } else {
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, (io.DisplaySize.y + top) * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (!d.desc.captionBar) flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove;
    if (d.desc.width > 0 && d.desc.height > 0) {
        // A property sheet's size is its pages' size: the tab bar above and the button row
        // below come on top of it.
        const float extra = d.desc.pages.size() > 1 ? 2 * ImGui::GetFrameHeightWithSpacing() : 0.0f;
        ImGui::SetNextWindowContentSize(ImVec2(float(d.desc.width), float(d.desc.height) + extra));
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
    } else {
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
    }
    char id[32];
    std::snprintf(id, sizeof id, "##dialog%p", static_cast<void*>(&d));
    const std::string name = d.titleUtf8 + id;
    if ((d.desc.modal || d.desc.holdsWindow) && !blocked) {
        // The modal dialog on top, or one that holds the window, keeps the focus (its own
        // popups, such as an open combo box, may have it).
        ImGuiWindow* self = ImGui::FindWindowByName(name.c_str());
        ImGuiWindow* nav = GImGui->NavWindow;
        if (!self || !nav || (nav->RootWindow != self && !(nav->Flags & ImGuiWindowFlags_Popup)))
            ImGui::SetNextWindowFocus();
    }
    bool open = true;
    // A dialog that a modal one blocks takes no input, its close box included; its window
    // stays opaque (only its contents are greyed), so the picture under it never shows.
    if (blocked) flags |= ImGuiWindowFlags_NoInputs;
    const bool shown = ImGui::Begin(name.c_str(), d.desc.cancelButton && d.desc.captionBar ? &open : nullptr, flags);
    ImGui::BeginDisabled(blocked);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    d.rect = ScreenRect{int32_t(pos.x), int32_t(pos.y - top), int32_t(pos.x + size.x), int32_t(pos.y + size.y - top)};
    m_hitRects.push_back(ScreenRect{int32_t(pos.x), int32_t(pos.y), int32_t(pos.x + size.x), int32_t(pos.y + size.y)});
    if (shown) {
        d.focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !blocked;
        if (d.picker) BuildPicker(d);
        BuildPages(d);
        bool first = true;
        for (ControlState& c : d.controls) {
            if (c.page_index != size_t(-1)) continue;
            if (!first) ImGui::SameLine();
            first = false;
            BuildControl(d, c);
            // The picker's buttons are found by their labels too, as its folders are.
            if (d.picker) {
                const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                m_itemRects.push_back({c.text, ScreenRect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)}});
            }
        }
        // Enter presses the default button (a text field lets go of the keyboard on Enter),
        // Esc the cancel button. An Enter that presses nothing (the default button is
        // disabled), or a click that takes no control (the caption, a label, the window a
        // modal dialog blocks), gives the field it came from the keyboard back, as a
        // desktop dialog's field keeps it.
        // Enter and Esc on an open drop-down list are the list's: they close it and press
        // no button of the dialog.
        if (d.focused && !ImGui::IsAnyItemActive() && !d.listOpen) {
            bool pressed = false;
            if (d.desc.defaultButton && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
                ControlState* b = d.Find(d.desc.defaultButton);
                pressed = b && b->enabled;
                if (pressed) d.events.push_back({DialogEvent::Code::Clicked, d.desc.defaultButton});
            }
            if (d.leftField && !pressed) {
                // The library makes it active in the frame after the next.
                d.leftField->focusRequest = true;
                m_fieldComing = 2;
            }
            if (d.desc.cancelButton && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
                d.events.push_back({DialogEvent::Code::Clicked, d.desc.cancelButton});
        }
        d.leftField = nullptr;
        d.listOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    }
    ImGui::EndDisabled();
    ImGui::End();
    if (!open) d.events.push_back({DialogEvent::Code::Clicked, d.desc.cancelButton});
}

namespace {

// A track bar: the thumb, the page keys, the end of a drag, and the tick marks.
void BuildTrackBar(DialogState& d, ControlState& c) {
    const ControlDesc& s = c.desc;
    const float width = float(s.width);
    if (width > 0) ImGui::SetNextItemWidth(width);
    int v = c.pos;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A track bar shows its thumb, not its number (the thumb would cover it).
    if (ImGui::SliderInt("##track", &v, c.minimum, c.maximum, "",
                         ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput) &&
        v != c.pos) {
        c.pos = v;
        d.events.push_back({DialogEvent::Code::Changed, s.id});
    }
    if (ImGui::IsItemFocused() && !ImGui::IsItemActive()) {
        const int keys[4] = {ImGui::GetKeyIndex(ImGuiKey_PageUp), ImGui::GetKeyIndex(ImGuiKey_PageDown), 0, 0};
        int step = 0;
        if (ImGui::IsKeyPressed(keys[0])) step = -c.page;
        if (ImGui::IsKeyPressed(keys[1])) step = c.page;
        if (step) {
            c.pos = std::clamp(c.pos + step, c.minimum, c.maximum);
            d.events.push_back({DialogEvent::Code::Changed, s.id});
            d.events.push_back({DialogEvent::Code::TrackEnded, s.id});
        }
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) d.events.push_back({DialogEvent::Code::TrackEnded, s.id});
    // Tick marks in the bottom edge of the bar, below the thumb (which keeps two
    // pixels from the frame), where the thumb stands at that position.
    const ImVec2 size = ImGui::GetItemRectSize();
    // (The library's slider: 2 pixels of padding, a thumb of one step's share of
    // the bar but at least GrabMinSize.)
    const float pad = 2.0f, bar = size.x - 2.0f * pad;
    const float grab = std::max(bar / float(c.maximum - c.minimum + 1), ImGui::GetStyle().GrabMinSize);
    if (c.maximum > c.minimum)
        for (int32_t t : c.tics) {
            const float x =
                IM_FLOOR(at.x + pad + grab * 0.5f + (bar - grab) * float(t - c.minimum) / float(c.maximum - c.minimum));
            ImGui::GetWindowDrawList()->AddLine(ImVec2(x, at.y + size.y - 3), ImVec2(x, at.y + size.y),
                                                ImGui::GetColorU32(ImGuiCol_Text));
        }
}

// A message box's text, its lines wrapped to about thirty full-width characters, or to
// less in a window too narrow for them: the box keeps a margin of the window on each
// side. It shows no more lines than leave the box, its caption and its buttons inside
// the window (top: where the client area starts in the layer's display; captionBar: the
// box shows its caption bar).
void BuildBoxText(ControlState& c, float top, bool captionBar) {
    constexpr float kMargin = 16.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float window = display.x - 2 * (style.WindowPadding.x + kMargin);
    const float width = std::max(kUiFontPixels * 4, std::min(kUiFontPixels * kBoxTextColumns / 2, window));
    // Above and below the text: the margins, the caption bar, the padding, the button row.
    const float around = 2 * kMargin + (captionBar ? ImGui::GetFrameHeight() : 0.0f) + 2 * style.WindowPadding.y +
                         style.ItemSpacing.y + ImGui::GetFrameHeight();
    const float lineHeight = std::max(1.0f, ImGui::GetTextLineHeight());
    const size_t lines = size_t(std::max(0.0f, (display.y - top - around) / lineHeight));
    ImFont* font = ImGui::GetFont();
    if (width != c.shownWidth || lines != c.shownLines || font != c.shownFont || font->Glyphs.Size != c.shownGlyphs) {
        const float size = ImGui::GetFontSize();
        c.shown = FitText(c.text, width, lines, [font, size](std::string_view ch) {
            return font->CalcTextSizeA(size, FLT_MAX, 0.0f, ch.data(), ch.data() + ch.size()).x;
        });
        c.shownWidth = width;
        c.shownLines = lines;
        c.shownFont = font;
        c.shownGlyphs = font->Glyphs.Size;
        NeedGlyphs(c.shown);
    }
    ImGui::TextUnformatted(c.shown.c_str());
}

// A group box: its frame with the caption set into the top edge.
void BuildGroupBox(const ControlState& c) {
    const ControlDesc& s = c.desc;
    const float width = float(s.width);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = kUiFontPixels * 0.5f;
    dl->AddRect(ImVec2(p.x, p.y + h), ImVec2(p.x + width, p.y + float(s.height)), ImGui::GetColorU32(ImGuiCol_Border));
    dl->AddRectFilled(ImVec2(p.x + 6, p.y),
                      ImVec2(p.x + 10 + ImGui::CalcTextSize(c.text.c_str()).x, p.y + kUiFontPixels),
                      ImGui::GetColorU32(ImGuiCol_WindowBg));
    dl->AddText(ImVec2(p.x + 8, p.y), ImGui::GetColorU32(ImGuiCol_Text), c.text.c_str());
}

}  // namespace

void UiLayer::BuildControl(DialogState& d, ControlState& c) {
    const ControlDesc& s = c.desc;
    if (s.x >= 0 && s.y >= 0)
        ImGui::SetCursorPos(
            ImVec2(float(s.x) + ImGui::GetStyle().WindowPadding.x, float(s.y) + ImGui::GetStyle().WindowPadding.y));
    else if (s.sameLine && c.page_index != size_t(-1))
        ImGui::SameLine();
    ImGui::PushID(&c);
    ImGui::BeginDisabled(!c.enabled);
    if (c.focusRequest) {
        ImGui::SetKeyboardFocusHere();
        c.focusRequest = false;
    }
    const float width = float(s.width);
    switch (s.kind) {
        case ControlKind::Label:
            if (d.box)
                BuildBoxText(c, float(m_window->GetClientTop()), d.desc.captionBar);
            else
                ImGui::TextUnformatted(c.text.c_str());
            break;
        case ControlKind::Button:
            if (ImGui::Button(c.text.c_str(),
                              ImVec2(width > 0 ? width : std::max(80.0f, ImGui::CalcTextSize(c.text.c_str()).x + 16),
                                     float(s.height))))
                d.events.push_back({DialogEvent::Code::Clicked, s.id});
            break;
        case ControlKind::Edit: {
            if (width > 0) ImGui::SetNextItemWidth(width);
            ImGuiInputTextFlags f = ImGuiInputTextFlags_CallbackEdit;
            if (c.readOnly) f |= ImGuiInputTextFlags_ReadOnly;
            if (s.password) f |= ImGuiInputTextFlags_Password;
            if (ImGui::InputText("##edit", &c.text, f, EditCallback, &c))
                d.events.push_back({DialogEvent::Code::Changed, s.id});
            if (ImGui::IsItemActive()) m_activeField = s.id;
            if (ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                               ((ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1)) &&
                                                (d.desc.modal || d.desc.holdsWindow ||
                                                 ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows)))))
                d.leftField = &c;
            break;
        }
        case ControlKind::CheckBox: {
            bool v = c.check == kChecked;
            if (ImGui::Checkbox(c.text.c_str(), &v)) {
                c.check = v ? kChecked : kUnchecked;
                d.events.push_back({DialogEvent::Code::Clicked, s.id});
            }
            break;
        }
        case ControlKind::RadioButton:
            if (ImGui::RadioButton(c.text.c_str(), c.check == kChecked)) {
                LayerDialog::CheckRadio(d, c);
                d.events.push_back({DialogEvent::Code::Clicked, s.id});
            }
            break;
        case ControlKind::ComboBox: {
            if (width > 0) ImGui::SetNextItemWidth(width);
            const char* preview =
                c.selection >= 0 && c.selection < int32_t(c.items.size()) ? c.items[size_t(c.selection)].c_str() : "";
            if (ImGui::BeginCombo("##combo", preview)) {
                for (size_t i = 0; i < c.items.size(); ++i) {
                    ImGui::PushID(int(i));
                    const bool chosen = ImGui::Selectable(c.items[i].c_str(), int32_t(i) == c.selection);
                    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                    m_itemRects.push_back(
                        {c.items[i], ScreenRect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)}});
                    if (chosen && int32_t(i) != c.selection) {
                        c.selection = int32_t(i);
                        d.events.push_back({DialogEvent::Code::Changed, s.id});
                    }
                    ImGui::PopID();
                }
                // Enter takes the item the keys lit (the library's own step) and otherwise
                // closes the list, as Esc does.
                if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                    ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
                    ImGui::CloseCurrentPopup();
                ImGui::EndCombo();
            }
            break;
        }
        case ControlKind::TrackBar: BuildTrackBar(d, c); break;
        case ControlKind::GroupBox: BuildGroupBox(c); break;
    }
    if (s.kind != ControlKind::GroupBox) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const int32_t top = m_window->GetClientTop();
        c.rect = ScreenRect{int32_t(a.x), int32_t(a.y) - top, int32_t(b.x), int32_t(b.y) - top};
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

void UiLayer::BuildPicker(DialogState& d) {
    ControlState* path = d.Find(kFolderPickerPath);
    if (!path) return;
    if (!d.pickerListed) {
        d.pickerEntries.clear();
        std::error_code ec;
        for (std::filesystem::directory_iterator it(d.pickerFolder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            if (it->is_directory(e2)) d.pickerEntries.push_back(it->path().filename().string());
        }
        std::sort(d.pickerEntries.begin(), d.pickerEntries.end());
        for (const std::string& e : d.pickerEntries) NeedGlyphs(e);
        d.pickerListed = true;
    }
    std::string go;
    ImGui::BeginChild("folders", ImVec2(float(d.desc.width), float(d.desc.height) - 60), true);
    if (ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0))
        go = ParentFolder(d.pickerFolder);
    for (const std::string& e : d.pickerEntries) {
        const std::string full = (std::filesystem::path(d.pickerFolder) / e).string();
        const bool clicked = ImGui::Selectable(e.c_str(), path->text == full, ImGuiSelectableFlags_AllowDoubleClick);
        // A folder is found by its name, as a list's items are.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        m_itemRects.push_back({e, ScreenRect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)}});
        if (clicked) {
            path->text = full;
            d.events.push_back({DialogEvent::Code::Changed, kFolderPickerPath});
            if (ImGui::IsMouseDoubleClicked(0)) go = full;
        }
    }
    ImGui::EndChild();
    if (!go.empty()) {
        // The next frame lists the new folder: it counts as a change of the dialog.
        d.pickerFolder = go;
        path->text = go;
        d.pickerListed = false;
        ++d.version;
    }
    if (ControlState* button = d.Find(kDialogOk)) button->enabled = d.pickerAccept(path->text);
}

}  // namespace platform
