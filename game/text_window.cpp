/*
 * Builds the message window as a tree of sprites under one container and drives it frame by frame.
 * The constructor places the parts by rectangles read from a layout picture; after that SetupPage
 * fills in the name and SetText appends to the page text, both through the same markup expander.
 * The given strings are also kept beside the sprites, so that ApplyFontSettings can clear the
 * window and play them again in new fonts. OnEffect ends the reveal, moves the wait cursor to the
 * end of the text and hands a pressed button to RunCommand, which leaves the work to the scenario
 * player or to a value in its local tree.
 */
#include "game/text_window.h"

#include <deque>

#include "core/string_util.h"
#include "game/font_sets.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/window_pictures.h"
#include "image/bg_info.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_factories.h"

namespace {

constexpr const char* kLayoutPicture = "pic/parts/frame/textframe.png";
constexpr const char* kBandPicture = "pic/parts/frame/textwin.png";
constexpr const char* kNamePlatePicture = "pic/parts/frame/namewin.png";
constexpr const char* kButtonsPicture = "pic/parts/frame/frm_buttons.png";
constexpr int32_t kBandWidth = 1600;
constexpr int32_t kPageTextSpeed = 50;
constexpr int32_t kPageTextFade = 250;
constexpr int32_t kNameLineSpacing = 10;

// Does not use the player, so a window without one can still show text.
HRESULT DefaultExpander(QLibTextSprite* sprite, const char* text, IQScPlayer*) {
    sprite->AddTaggedText(text);
    return QLIB_S_OK;
}

// Gives 0 when there is no font maker, no such setting or no cell size, so GetLinePitch can add
// two results without checking them.
int32_t CellHeight(const GUID& setting) {
    ref_ptr<IQFontMaker> maker = GetFontMaker();
    if (!maker) return 0;
    IQFont* raw = nullptr;
    if (QLibFailed(maker->GetSetting(setting, &raw, nullptr)) || !raw) return 0;
    // AdoptRef takes over the reference that came with raw, so no return below has to release it.
    ref_ptr<IQFont> font = AdoptRef(raw);
    const SIZE* cell = font->GetCellSize();
    return cell ? cell->cy : 0;
}

// The line spacing is the gap between lines and not the pitch: callers pass the pitch less the
// text size.
FontDesc MakeFontDesc(int32_t lineSpacing, const GUID& first, const GUID& second) {
    FontDesc desc;
    desc.pitch = 0;
    desc.lineSpacing = lineSpacing;
    desc.textSetting = first;
    desc.rubySetting = second;
    return desc;
}

// Revealed: every character shown, or none that can be (a text area without size lays
// nothing out, and its reveal would never end).
bool IsRevealed(const QLibTextSprite* text) {
    if (text->IsAllShown()) return true;
    // While a layout is still requested, the laidOut marks tested below may be out of date, so the
    // text does not count as revealed yet.
    if (text->IsLayoutRequested()) return false;
    for (const TextCharEntry& e : text->GetEntries())
        if (e.IsBody() && e.laidOut) return false;
    return true;
}

// A rectangle of the layout picture as stored: a place on the screen, which the layout
// picture need not cover. {0, 0, 0, 0} without it.
RECT LayoutRect(IQBg* layout, const char* name, int32_t index) {
    RECT r{0, 0, 0, 0};
    if (layout) QLibBgInfo(layout).GetLayerRect(name, index, &r);
    return r;
}

// Width and height of a layout rectangle; an inverted one has no size.
int32_t Extent(int32_t from, int32_t to) { return to > from ? to - from : 0; }

// Falls back to a plain sprite when the factory gives none, so callers use the result without a
// null check.
ref_ptr<QLibSpriteBg> NewSpriteBg() {
    ref_ptr<QLibSpriteBg> sprite = CreateSpriteBg();
    if (!sprite) sprite = MakeRef<QLibSpriteBg>();
    return sprite;
}

}  // namespace

// m_expander must not become null, because Expand calls it unchecked.
void AVG_TextWindow::SetMarkupExpander(MarkupExpander expander) { m_expander = expander ? expander : DefaultExpander; }

AVG_TextWindow::AVG_TextWindow(IQScDirector* director) : m_director(director), m_expander(DefaultExpander) {
    m_container = NewSpriteBg();
    AddChild(m_container.Get(), 0);

    m_layout = LoadPartsPicture(kLayoutPicture);
    IQBg* layout = m_layout.Get();
    const RECT nameRect = LayoutRect(layout, "%name", 0);
    const RECT plateRect = LayoutRect(layout, "%namewin", 0);
    const RECT textRect = LayoutRect(layout, "%text", 0);
    const RECT bandRect = LayoutRect(layout, "%textwin", 0);
    // GetLinePitch reads m_layout, so the layout picture has to be loaded before this line. With a
    // pitch of 60 and a text size of 36 the gap is 24.
    const int32_t gap = GetLinePitch() - TextSize();
    const bool blur = ReadTreeLong(GameSystemTree(), treepath::kFontTextBlur) == 1;

    m_nameText = MakeRef<QLibTextSprite>();
    m_nameText->SetFont(MakeFontDesc(kNameLineSpacing, kFontSetName, kFontSetDefaultSecond));
    m_nameText->SetMargins(0, 0, 0, 0);
    // Without the layout picture the rectangle is all zeros and the name area gets no size;
    // IsRevealed has a rule for such texts, so that "text_effect" can still end.
    m_nameText->SetSize(Extent(nameRect.left, nameRect.right), Extent(nameRect.top, nameRect.bottom));
    if (blur) m_nameText->SetBackLayerFont(MakeFontDesc(gap, kFontSetTextBlur, kFontSetRubyBlur));

    m_namePlate = MakeRef<AVG_NameWindow>();
    ref_ptr<IQBg> plate = LoadPartsPicture(kNamePlatePicture);
    m_namePlate->SetFramePicture(plate.Get(), 0);
    m_namePlate->SetVisible(0);

    m_pageText = MakeRef<QLibTextSprite>();
    m_pageText->SetFont(MakeFontDesc(gap, kFontSetText, kFontSetRuby));
    m_pageText->SetMargins(0, 0, 0, 0);
    m_pageText->SetSize(Extent(textRect.left, textRect.right), Extent(textRect.top, textRect.bottom));
    m_pageText->SetJustify(false);
    if (blur) m_pageText->SetBackLayerFont(MakeFontDesc(gap, kFontSetTextBlur, kFontSetRubyBlur));

    m_background = NewSpriteBg();
    if (ref_ptr<IQBg> band = LoadPartsPicture(kBandPicture)) {
        // Only the width is stretched; the band keeps its own height. If this fails, m_background
        // stays an empty sprite that the other methods can still show, hide and fade.
        ref_ptr<IQBg> stretched = CreateZoomBg(band.Get(), nullptr, kBandWidth, PictureSize(band.Get()).cy);
        if (stretched) {
            m_background->SetBg(stretched.Get());
            m_background->SetFrame(0);
        }
    }
    m_background->SetVisible(0);

    m_container->AddChild(m_background.Get(), 0);
    m_container->AddChild(m_pageText.Get(), 5);
    m_container->AddChild(m_namePlate.Get(), 2);
    // The name is handed to the plate and not to the container, so its place is relative to the
    // plate: a name at x 120 and a plate at x 100 on the screen give 20.
    m_namePlate->SetNameSprite(m_nameText, nameRect.left - plateRect.left, nameRect.top - plateRect.top);

    m_pageText->SetTextSpeed(kPageTextSpeed);
    m_pageText->SetCharEffect(ref_ptr<QLibTextSpriteEffector>(), kPageTextFade);
    m_nameText->SetTextSpeed(0);
    m_pageText->StoreDefaultAttrib();
    m_nameText->StoreDefaultAttrib();

    m_waitCursor = MakeRef<AvgWaitCursor>();
    // A child of the page text, because WaitCursorPlace answers in the page text's coordinates.
    m_pageText->AddChild(m_waitCursor.Get(), 100);
    // Has to follow the creation of m_waitCursor, which SetTextVisible uses unchecked.
    SetTextVisible(false);

    // The buttons are stored in id order, so an index into m_buttons is the button's id.
    // GetButton, SetupPage and OnEffect rely on this, and so does the "%menubtn" index further
    // down.
    for (int32_t id = 0; id < TextWindowButton::Count; ++id) {
        ref_ptr<IQBg> parts = LoadPartsPicture(kButtonsPicture);
        auto button = MakeRef<AVG_TextWindowMenuBtn>(parts.Get(), AVG_TextWindowMenuBtn::NameOfId(id));
        button->SetVisible(0);
        m_container->AddChild(button.Get(), 10);
        m_buttons.push_back(button);
    }

    // Writes to the band, the plate and the buttons, so all of them must exist by now.
    ApplyWindowAlpha();

    SetPosition(0, 0, 0);
    m_pageText->SetPosition(textRect.left, textRect.top, 0);
    m_background->SetPosition(bandRect.left, bandRect.top, 0);
    m_namePlate->SetPosition(plateRect.left, plateRect.top, 0);
    for (int32_t id = 0; id < TextWindowButton::Count; ++id) {
        const RECT r = LayoutRect(layout, "%menubtn", id);
        m_buttons[static_cast<size_t>(id)]->SetPosition(r.left, r.top, 0);
    }

    // Records what the fonts were built with, so that ApplyFontSettings lays the page out again
    // only after a real change.
    m_appliedFace = ReadTreeString(GameConfigTree(), treepath::kViewTextfont);
    m_appliedSizeAdjust = ReadTreeLong(GameConfigTree(), treepath::kViewTextsizeAdj);
}

AVG_TextWindow::~AVG_TextWindow() = default;

AVG_TextWindowMenuBtn* AVG_TextWindow::GetButton(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(m_buttons.size()) ? m_buttons[static_cast<size_t>(id)].Get() : nullptr;
}

int32_t AVG_TextWindow::TextSize() { return m_textSizePath.ReadOrCreateLong(GameSystemTree()); }

int32_t AVG_TextWindow::GetLinePitch() {
    const int32_t pitch = LayerOptionNumber(m_layout.Get(), "%text", 0);
    if (pitch != 0) return pitch;
    return CellHeight(kFontSetText) + CellHeight(kFontSetRuby);
}

void AVG_TextWindow::Expand(QLibTextSprite* sprite, const char* text) {
    // Null adds nothing, while an empty string still goes through the expander.
    if (text) m_expander(sprite, text, GetScenarioPlayer());
}

void AVG_TextWindow::ShowBackgroundAndButtons() {
    m_background->SetVisible(1);
    for (auto& button : m_buttons) button->SetVisible(1);
}

// Clears the name but not the page text, so a page can continue the one before; ClearText has to
// be called first for a fresh one. A null name, true name or voice is stored as an empty string.
void AVG_TextWindow::SetupPage(const char* name, const char* trueName, const char* voice, int32_t voiceVolume) {
    m_nameText->Clear();
    const bool hasName = name && name[0];
    ShowBackgroundAndButtons();
    if (!hasName) {
        if (m_namePlate->IsOpen()) m_namePlate->ClosePlate();
        ApplyPageFonts();
    } else {
        // A plate that is already open stays as it is, so two named pages in a row do not open it
        // again.
        if (!m_namePlate->IsOpen()) m_namePlate->OpenPlate();
        // The fonts are set before the name is expanded, so the name goes into the sprite with the
        // new fonts in place.
        ApplyPageFonts();
        Expand(m_nameText.Get(), name);
    }
    m_lastName = name ? name : "";
    m_lastTrueName = trueName ? trueName : "";
    m_lastVoice = voice ? voice : "";
    m_lastVoiceVolume = voiceVolume;
    m_pageShown = true;
    m_buttons[TextWindowButton::Voice]->SetProperty("enable", m_lastVoice.empty() ? "false" : "true");
}

// Pitch and text size are read again here, so a changed size takes effect with the next page. The
// name also gets the page's gap and ruby font here, in place of the fixed spacing and second font
// it had from the constructor.
void AVG_TextWindow::ApplyPageFonts() {
    const int32_t gap = GetLinePitch() - TextSize();
    m_pageText->SetFont(MakeFontDesc(gap, kFontSetText, kFontSetRuby));
    m_nameText->SetFont(MakeFontDesc(gap, kFontSetName, kFontSetRuby));
}

// Appends: after "A" and then "B" the sprite and m_shownTexts hold both, while m_lastText is only
// "B". Null is recorded as an empty string.
void AVG_TextWindow::SetText(const char* text) {
    Expand(m_pageText.Get(), text);
    m_lastText = text ? text : "";
    m_shownTexts.push_back(m_lastText);
    m_pageShown = true;
}

// Leaves the last name, text and voice in place, so the voice button can still repeat the line
// after the page is cleared. The name plate stays open too; CloseEmptyNamePlate deals with that.
void AVG_TextWindow::ClearText() {
    m_pageText->Clear();
    m_nameText->Clear();
    m_shownTexts.clear();
    m_pageShown = false;
}

void AVG_TextWindow::CloseEmptyNamePlate() {
    // Looks at the sprite's entries because m_lastName still holds the old name after ClearText.
    if (m_namePlate->IsOpen() && m_nameText->GetEntries().empty()) m_namePlate->ClosePlate();
}

void AVG_TextWindow::SetTextVisible(bool visible) {
    m_waitCursorShown = visible;
    m_waitCursor->SetVisible(visible ? 1 : 0);
}

bool AVG_TextWindow::IsTextVisible() { return m_waitCursorShown; }

bool AVG_TextWindow::IsTextOverflow() {
    // Overflow is known only from a finished layout, so text that was just added must be laid out
    // before the question.
    m_pageText->Layout();
    return m_pageText->IsOverflow();
}

bool AVG_TextWindow::IsNameOverflow() {
    m_nameText->Layout();
    return m_nameText->IsOverflow();
}

void AVG_TextWindow::ApplyFontSettings() {
    // Comes before the early returns below, so the opacity follows the configuration even when the
    // fonts are unchanged or no page is shown.
    ApplyWindowAlpha();
    const std::string face = ReadTreeString(GameConfigTree(), treepath::kViewTextfont);
    const int32_t sizeAdjust = ReadTreeLong(GameConfigTree(), treepath::kViewTextsizeAdj);
    if (face == m_appliedFace && sizeAdjust == m_appliedSizeAdjust) return;
    m_appliedFace = face;
    m_appliedSizeAdjust = sizeAdjust;
    // A page that has ended (a choice waits under the cleared window) stays cleared: the
    // next page is laid out in the new fonts when it comes, and starts empty.
    if (!m_pageShown) return;
    // Copies: ClearText forgets the shown texts, SetupPage and SetText store their
    // arguments over the members they come from.
    const std::string name = m_lastName, trueName = m_lastTrueName, voice = m_lastVoice;
    const std::vector<std::string> texts = m_shownTexts;
    ClearText();
    const int32_t speed = m_pageText->GetTextSpeed();
    // The texts are queued at speed 0 and then shown whole, since the reader has already seen
    // them; the old speed is put back afterwards so the next page is revealed at its usual pace.
    m_pageText->SetTextSpeed(0);
    SetupPage(name.c_str(), trueName.c_str(), voice.c_str(), m_lastVoiceVolume);
    for (const std::string& text : texts) SetText(text.c_str());
    m_pageText->ShowAll();
    m_pageText->SetTextSpeed(speed);
}

void AVG_TextWindow::ApplyWindowAlpha() {
    IQCDBNode* config = GameConfigTree();
    IQCDBData* item = config ? config->GetData(treepath::kViewTextwindowAlpha) : nullptr;
    // The type is tested because the cast below is valid only for an integer item.
    if (!item || item->GetType() != QLIB_CDB_LONG) return;
    int32_t alpha = static_cast<IQCDBDataLong*>(item)->Get();
    // Clamped before the narrowing to 8 bits, where 300 would otherwise wrap round to 44.
    alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    m_background->SetAlpha(static_cast<uint8_t>(alpha));
    m_namePlate->SetAlpha(static_cast<uint8_t>(alpha));
    // Buttons lose only half the opacity the band loses, so they stay readable on a faint window:
    // alpha 100 gives 255 - 77 = 178, and alpha 0 still gives 128.
    const auto buttonAlpha = static_cast<uint8_t>(255 - (255 - alpha) / 2);
    for (auto& button : m_buttons) button->SetAlpha(buttonAlpha);
}

POINT AVG_TextWindow::WaitCursorPlace(const QLibTextSprite& text) {
    // The layout's cursor is where the next character would go: after the last character,
    // on its line, unless the text ends in a line break or a ruby reading, whose entries
    // have no place of their own (the cursor then falls to the top-left corner, over the
    // first character). The wait cursor stands after the last character all the same, at
    // its line's width as the layout would put it.
    const std::deque<TextCharEntry>& entries = text.GetEntries();
    if (entries.empty() || entries.back().IsBody()) return *text.GetCursor();
    size_t last = entries.size();
    // Walks back to the last character that has a place. For "A", "B" and a line break it starts
    // at index 2 and stops at 1. If none is found, the unsigned index wraps to its largest value,
    // which the next test catches.
    while (last-- > 0 && !(entries[last].IsBody() && entries[last].laidOut)) {}
    if (last >= entries.size()) return *text.GetCursor();  // no character laid out
    for (const TextLineRecord& line : text.GetLines())
        if (line.first <= last && last <= line.last) return POINT{line.width, entries[last].rect.top};
    return *text.GetCursor();
}

void AVG_TextWindow::OnEffect(int32_t /*elapsed*/) {
    const std::string& effect = GetEffectName();
    if (!effect.empty()) {
        if (effect == "text_effect") {
            if (IsRevealed(m_nameText.Get()) && IsRevealed(m_pageText.Get())) {
                ClearEffect();
            } else if (IsEffectDone()) {
                // The effect was marked done before the reveal finished, so the rest of the page
                // is shown in one step.
                m_pageText->ShowAll();
                m_namePlate->SetEffectDone();
                ClearEffect();
            }
        } else {
            // "open", "close" and any other name: the director fades the whole window.
            ClearEffect();
        }
    }

    if (m_historyActivePath.ReadOrCreateLong(GameLocalTree()) != 0 &&
        (!m_nameText->IsAllShown() || !m_pageText->IsAllShown())) {
        m_pageText->ShowAll();
        m_namePlate->SetEffectDone();
    }

    if (!IsVisible() && m_windowHidePath.ReadOrCreateLong(GamePageTree()) != 0) {
        m_background->SetVisible(1);
        if (m_namePlate->IsOpen()) m_namePlate->ClosePlate();
    }

    if (IsTextVisible()) {
        const POINT cursor = WaitCursorPlace(*m_pageText);
        int32_t width = 0, height = 0;
        m_waitCursor->GetSize(&width, &height);
        // Centres the cursor on the text height: a cursor 48 high with text size 36 moves up by 6,
        // and one 24 high moves down by 6.
        m_waitCursor->SetPosition(cursor.x, cursor.y - (height - TextSize()) / 2, 0);
    }

    for (int32_t id = 0; id < static_cast<int32_t>(m_buttons.size()); ++id) {
        AVG_TextWindowMenuBtn* button = m_buttons[static_cast<size_t>(id)].Get();
        uint32_t type = ButtonType::Push;
        button->GetType(&type, nullptr);
        // Toggle buttons keep their state and are not commands of this loop. If GetType leaves
        // type untouched, the button counts as a push button.
        if (type == ButtonType::Toggle || !button->IsOn()) continue;
        // Switched off before the command runs, so one press gives one command and not one per
        // frame. The break then limits a frame to a single command; another pressed button stays
        // on for a later frame.
        button->SetOn(false);
        RunCommand(id);
        break;
    }
}

void AVG_TextWindow::RunCommand(int32_t id) {
    IQScPlayer* player = GetScenarioPlayer();
    // OnEffect has already released the button, so without a player the press is dropped and not
    // kept for later.
    if (!player) return;
    switch (id) {
        case TextWindowButton::Menu: player->PostRequest("system", nullptr); break;
        case TextWindowButton::QSave: player->PostRequest("qsave", nullptr); break;
        case TextWindowButton::QLoad: player->PostRequest("qload", nullptr); break;
        case TextWindowButton::Log: player->PostRequest("history", nullptr); break;
        case TextWindowButton::Skip: player->PostRequest("skip_to_menu", "start"); break;
        case TextWindowButton::Voice:
            // Outside the backlog the line is repeated by a request whose parameter joins voice,
            // true name and volume, such as "v001|A|80". While the backlog is active no request is
            // posted; a 1 is left in the local tree instead.
            if (ReadTreeLong(player->GetLocalCDB(), treepath::kSystemHistoryActive) == 0) {
                const std::string param =
                    m_lastVoice + "|" + m_lastTrueName + QLibFormatString("|%d", int(m_lastVoiceVolume));
                player->PostRequest("repvoc", param.c_str());
            } else if (IQCDBNode* local = player->GetLocalCDB()) {
                if (IQCDBDataLong* play = local->CreateLong("system/history/input/voiceplay")) play->Set(1);
            }
            break;
        default: break;
    }
}
