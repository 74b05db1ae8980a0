/*
 * Supplies the sprites that the save screen places: title, thumbnail with an enlarged view,
 * preview panel, sort button and name plate. The title and the thumbnail animate by themselves: a
 * counter holds a phase and the time spent in it, and Update works out scale and alpha from the
 * two. A thumbnail needs its position, then its size, then its picture, because each step reads
 * what the one before stored. Its enlarged view hangs under the root job, outside the sprite's own
 * children, and is built when it first fades in.
 */
#include "game/screens/save_sprites.h"

#include <cmath>

#include "core/if_singleton.h"
#include "core/string_util.h"
#include "game/font_sets.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/save_scan.h"
#include "game/screens/save_folder_info.h"
#include "image/bg_info.h"
#include "image/lanczos.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "sprite/root_job.h"
#include "sprite/sprite_factories.h"
#include "sprite/sprite_matrix.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

// Both times are read on one counter: the zoom is done at 400, while the alpha goes on rising
// until 1000.
constexpr int32_t kTitleTime = 1000;
constexpr int32_t kTitleZoomTime = 400;

std::string SavePicture(const char* name) { return std::string(kSave2Folder) + name; }

ref_ptr<IQBg> SavePartsPicture(const char* name) { return LoadPartsPicture(SavePicture(name).c_str()); }

// A description with no fixed pitch and 10 pixels between lines.
FontDesc FontOf(const GUID& text, const GUID& ruby) {
    FontDesc font;
    font.pitch = 0;
    font.lineSpacing = 10;
    font.textSetting = text;
    font.rubySetting = ruby;
    return font;
}

// The text of a "cg/N/conceal" table entry, or empty.
std::string ConcealPicture(int32_t cgNumber) {
    IQScPlayer* player = GetScenarioPlayer();
    IQCDBNode* table = player ? player->GetTableCDB() : nullptr;
    IQCDBDataString* item = GetCDBString(table, QLibFormatString("cg/%d/conceal", cgNumber).c_str());
    const char* text = item ? item->Get() : nullptr;
    // A std::string must not be built from a null pointer. Callers take an empty result as no
    // cover.
    return text ? text : "";
}

}  // namespace

ref_ptr<QLibTextSprite> MakeSaveTextSprite(const RECT& place, const FontDesc& font, QLibSprite* parent,
                                           int32_t priority) {
    ref_ptr<QLibTextSprite> text = MakeRef<QLibTextSprite>();
    text->SetPosition(place.left, place.top, 0);
    text->SetSize(RectWidth(place), RectHeight(place));
    text->SetFont(font);
    text->StoreDefaultAttrib();
    if (parent) parent->AddChild(text.Get(), priority);
    return text;
}

// Tries the forms in order, so they should run from the fullest to the shortest, and leaves the
// chosen one in the sprite. The last is taken without measuring: when the first two of three run
// over, the third is shown and returned even if it is too long as well. A null sprite or an empty
// list gives an empty string.
std::string ShowFirstFitting(QLibTextSprite* text, const std::vector<std::string>& forms) {
    if (!text || forms.empty()) return {};
    for (const std::string& form : forms) {
        text->Clear();
        text->AddText(form.c_str(), nullptr);
        // Compares addresses, not texts, so the loop variable has to stay a reference; a copy
        // would not match the last element.
        if (&form == &forms.back()) return form;
        if (QLibSucceeded(text->Layout()) && text->GetLines().size() <= 1 && !text->IsOverflow() &&
            text->GetFittingChars() == text->GetAllChars())
            return form;
    }
    return {};
}

FontDesc SaveListFont() { return FontOf(kFontSetCommon16, kFontSetCommon16); }

// The name plate and the quick-save picker write with the common 12 / 10 settings.
FontDesc SavePlateFont() { return FontOf(kFontSetCommon12, kFontSetCommon10); }

// ---------------------------------------------------------------------------------------

AvgSaveTitleSprite::AvgSaveTitleSprite(bool load) {
    ref_ptr<IQBg> picture = SavePartsPicture(load ? "title_load.png" : "title_save.png");
    m_picture = NewPictureSprite();
    m_picture->SetBg(picture.Get());
    AddChild(m_picture.Get(), 0);
    m_counter.Start(0, 0);
}

AvgSaveTitleSprite::~AvgSaveTitleSprite() = default;

// Starting the counter again keeps the time between construction and the sprite's start out of the
// animation.
void AvgSaveTitleSprite::OnStart() { m_counter.Start(0, 0); }

// Shrinks from 3 to 1 along a quarter sine wave, fast at first and slowing towards the end. At t =
// 200 the sine is about 0.707, which gives 0.293 * 3 + 0.707, or about 1.59.
float AvgSaveTitleSprite::ScaleAt(int32_t t) {
    if (t >= kTitleZoomTime) return 1.0f;
    if (t < 0) return 3.0f;
    const double e = std::sin(double(t) / kTitleZoomTime * 3.141592 * 0.5);
    return float((1.0 - e) * 3.0 + e);
}

// Rises in a straight line from 80 to 255 and drops the fraction: t = 500 gives 40 + 127.5, stored
// as 167.
uint8_t AvgSaveTitleSprite::AlphaAt(int32_t t) {
    if (t >= kTitleTime) return 255;
    if (t < 0) return 80;
    const double f = double(t) / kTitleTime;
    return uint8_t((1.0 - f) * 80.0 + f * 255.0);
}

void AvgSaveTitleSprite::Update() {
    float scale = 1.0f;
    uint8_t alpha = 255;
    if (m_counter.GetPhase() == 0) {
        int32_t t = m_counter.GetTime();
        // Clamped so that the last animated frame lands on scale 1 and alpha 255, the values phase
        // 1 then keeps.
        if (t > kTitleTime) {
            t = kTitleTime;
            m_counter.Start(0, 1);
        }
        scale = ScaleAt(t);
        alpha = AlphaAt(t);
    }
    if (!m_picture) return;
    m_picture->SetVisible(1);
    m_picture->SetAlpha(alpha);
    QLibSpriteMatrix matrix;
    matrix.SetScale(scale, scale);
    matrix.Build(m_picture.Get());
}

// ---------------------------------------------------------------------------------------

AvgSaveThumbSprite::AvgSaveThumbSprite(bool zoomEnabled) : m_zoomEnabled(zoomEnabled) {
    m_screenSize = GetGameScreenSize();
    m_zoomSize = SIZE{m_screenSize.cx * 19 / 20, m_screenSize.cy * 19 / 20};
    m_zoomState.Start(0, Hidden);
    // In m_hover, phase 0 means that the pointer is over the thumbnail and phase 1 that it is not.
    m_hover.Start(0, 1);
    if (m_zoomEnabled) m_zoomPicture = MakeRef<QLibSpriteBg>();
}

AvgSaveThumbSprite::~AvgSaveThumbSprite() {
    // The enlarged view and its bands live under the root job only while this sprite
    // shows them.
    for (auto& band : m_bands)
        if (band) band->Close();
    if (m_zoomPicture) m_zoomPicture->Close();
}

void AvgSaveThumbSprite::SetThumbSize(int32_t width, int32_t height) {
    int32_t x = 0, y = 0;
    GetPosition(&x, &y);
    m_displayRect = RECT{x, y, x + width, y + height};
    m_displayWidth = width;
    m_displayHeight = height;
}

ref_ptr<IQBg> AvgSaveThumbSprite::Resized(IQBg* source, int32_t width, int32_t height) {
    if (!source || width <= 0 || height <= 0) return {};
    ref_ptr<IQBg> resized = CreateBg(width, height, false, false);
    // One band: a thumbnail is small, and the lists resize several at once on their
    // workers, each of which would otherwise keep a team of threads of its own.
    if (!resized || QLibFailed(LanczosResizeBg(source, resized.Get(), 1))) return {};
    return resized;
}

bool AvgSaveThumbSprite::ShowsUnconcealed(int32_t cgNumber) {
    return cgNumber == 0 || ConcealPicture(cgNumber).empty();
}

// Uses shown as it is, without scaling it or drawing a cover. The source serves the enlarged view,
// so no reference to it is kept when zooming is off.
void AvgSaveThumbSprite::SetResizedThumbnail(IQBg* source, IQBg* shown) {
    if (!shown) return;
    m_source = m_zoomEnabled ? ref_ptr<IQBg>(source) : ref_ptr<IQBg>();
    m_zoomBg.Reset();
    SetBg(shown);
}

void AvgSaveThumbSprite::SetThumbnail(IQBg* picture, int32_t cgNumber) {
    if (!picture) return;
    m_source = m_zoomEnabled ? ref_ptr<IQBg>(picture) : ref_ptr<IQBg>();
    m_zoomBg.Reset();
    ref_ptr<IQBg> shown(picture);
    const std::string conceal = cgNumber != 0 ? ConcealPicture(cgNumber) : std::string();
    if (!conceal.empty()) {
        const SIZE size = PictureSize(picture);
        // The cover is drawn on a copy, because drawing on the picture itself would change it for
        // the caller.
        ref_ptr<IQBg> copy = CreateBg(size.cx, size.cy, false, false);
        const std::string overlayPath = ConfinedDataPath("pic", conceal);  // a table name stays below "pic/"
        if (overlayPath.empty())
            QLibSystemLog().Printf("セーブデータのサムネイルを隠す画像の名前を使えません: %s", conceal.c_str());
        ref_ptr<IQBg> overlay = overlayPath.empty() ? ref_ptr<IQBg>() : LoadPartsPicture(overlayPath.c_str());
        if (copy && !QLibFailed(copy->CopyFrom(picture))) {
            if (overlay) {
                const SIZE saved{kSavedWidth, kSavedHeight};
                copy->Blt(overlay.Get(), 0, 0, 255, nullptr, &saved, nullptr, 0);
            }
            shown = copy;
        }
    }
    // Needs the size stored by SetThumbSize; if that is not positive or the scaling fails, the
    // sprite keeps its current picture.
    ref_ptr<IQBg> resized = Resized(shown.Get(), m_displayWidth, m_displayHeight);
    if (resized) SetBg(resized.Get());
}

// Rises fast and flattens out. The divisor has to be the square of kFadeInTime for the curve to
// start at 0; 90000 fits a time of 300, where t = 150 gives 255 * (1 - 22500 / 90000), stored as
// 191.
uint8_t AvgSaveThumbSprite::FadeInAlpha(int32_t t) {
    if (t < 0) return 0;
    if (t >= kFadeInTime) return 255;
    const double d = double(t - kFadeInTime);
    return uint8_t(255.0 * (1.0 - d * d / 90000.0));
}

// Falls fast and flattens out. Here 40000 fits a kFadeOutTime of 200, where t = 100 gives 255 *
// 10000 / 40000, stored as 63. A change of either time needs its divisor changed too.
uint8_t AvgSaveThumbSprite::FadeOutAlpha(int32_t t) {
    if (t < 0) return 255;
    if (t >= kFadeOutTime) return 0;
    const double d = double(t - kFadeOutTime);
    return uint8_t(255.0 * d * d / 40000.0);
}

void AvgSaveThumbSprite::Update() {
    QLibSpriteBg::Update();
    // Read before the hover test, so a fade started below shows from the next call on.
    const int32_t phase = m_zoomState.GetPhase();
    const int32_t t = m_zoomState.GetTime();
    if (m_zoomEnabled) {
        POINT pointer{-1, -1};
        if (IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput))
            if (const POINT* p = input->GetMousePos()) pointer = *p;
        const bool over = HitTest(&pointer);
        // Entering or leaving restarts m_hover, so a quick pass over the thumbnail opens nothing.
        // Fades start from Hidden or Shown alone: if the pointer leaves during the fade-in, that
        // fade finishes first, and the fade-out follows once kLeaveDelay has passed too.
        if (over) {
            if (m_hover.GetPhase() == 1)
                m_hover.Start(0, 0);
            else if (m_hover.GetTime() > kHoverDelay && phase == Hidden)
                m_zoomState.Start(0, FadingIn);
        } else {
            if (m_hover.GetPhase() == 0)
                m_hover.Start(0, 1);
            else if (m_hover.GetTime() > kLeaveDelay && phase == Shown)
                m_zoomState.Start(0, FadingOut);
        }
    }
    uint8_t alpha = 255;
    bool visible = false;
    switch (phase) {
        case FadingIn:
            // Comes before the alpha and visibility are set below, because the first fade-in frame
            // is what creates the bands.
            if (m_zoomEnabled) LayoutZoomView();
            visible = true;
            alpha = FadeInAlpha(t);
            if (t > kFadeInTime) m_zoomState.Start(0, Shown);
            break;
        case Shown: visible = true; break;
        case FadingOut:
            visible = true;
            alpha = FadeOutAlpha(t);
            if (t > kFadeOutTime) m_zoomState.Start(0, Hidden);
            break;
        default: break;
    }
    if (!m_zoomEnabled) return;
    if (m_zoomPicture) {
        m_zoomPicture->SetAlpha(alpha);
        m_zoomPicture->SetVisible(visible);
    }
    for (auto& band : m_bands)
        if (band) {
            band->SetAlpha(alpha);
            band->SetVisible(visible);
        }
}

// The bands and the stretched picture are made once per thumbnail and kept while the
// view fades in (the view does not change from frame to frame).
void AvgSaveThumbSprite::LayoutZoomView() {
    QLibRootJob* root = QLibGetRootJob();
    const int32_t sw = m_screenSize.cx, sh = m_screenSize.cy;
    // The four bands fill the margin around the enlarged view. On a 1280 x 720 screen the view is
    // 1216 x 684, so mx is 32 and my is 18: the top and bottom bands span the full width, and the
    // side bands fill the height between them.
    const int32_t mx = (sw - m_zoomSize.cx) / 2, my = (sh - m_zoomSize.cy) / 2;
    const RECT places[4] = {{0, 0, sw, my}, {0, sh - my, sw, sh}, {0, my, mx, sh - my}, {sw - mx, my, sw, sh - my}};
    for (int32_t i = 0; i < 4; ++i) {
        if (!m_bands[i]) {
            m_bands[i] = MakeRef<QLibSpriteBox>();
            m_bands[i]->SetColor(uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0x50));
        }
        m_bands[i]->SetPosition(places[i].left, places[i].top, 0);
        m_bands[i]->SetSize(RectWidth(places[i]), RectHeight(places[i]));
        // This runs on each fade-in frame; the parent test keeps a band from being added twice.
        if (root && !m_bands[i]->GetParent()) root->AddChild(m_bands[i].Get(), kViewPriority);
    }
    if (!m_zoomPicture) return;
    // Setting a thumbnail resets m_zoomBg, which makes this run again. If CreateBg fails, it stays
    // null and the next fade-in frame retries.
    if (!m_zoomBg && m_source && m_zoomSize.cx > 0 && m_zoomSize.cy > 0) {
        m_zoomBg = CreateBg(m_zoomSize.cx, m_zoomSize.cy, false, false);
        if (m_zoomBg) m_zoomBg->Blt(m_source.Get(), 0, 0, 255, nullptr, &m_zoomSize, nullptr, 2);
        m_zoomPicture->SetBg(m_zoomBg.Get());
    }
    m_zoomPicture->SetPosition(sw / 2 - m_zoomSize.cx / 2, sh / 2 - m_zoomSize.cy / 2, 0);
    if (root && !m_zoomPicture->GetParent()) root->AddChild(m_zoomPicture.Get(), kViewPriority);
}

// ---------------------------------------------------------------------------------------

AvgSavePreviewThumb::AvgSavePreviewThumb(IQBg* thumbnail, int32_t cgNumber) {
    ref_ptr<IQBg> framePicture = SavePartsPicture("btn_inf_thumb.png");
    const RECT place = LayerRectOrEmpty(framePicture.Get(), "%thumb");
    m_frame = NewPictureSprite();
    m_frame->SetBg(framePicture.Get());
    AddChild(m_frame.Get(), 0);
    if (!thumbnail) return;
    m_thumb = MakeRef<AvgSaveThumbSprite>(true);
    m_thumb->SetPosition(place.left, place.top, 0);
    m_thumb->SetThumbSize(RectWidth(place), RectHeight(place));
    m_thumb->SetThumbnail(thumbnail, cgNumber);
    AddChild(m_thumb.Get(), 0);
}

// Shows a finished picture with neither frame nor enlarged view; a null one leaves the sprite
// empty.
AvgSavePreviewThumb::AvgSavePreviewThumb(IQBg* picture) {
    if (!picture) return;
    m_picture = NewPictureSprite();
    m_picture->SetBg(picture);
    AddChild(m_picture.Get(), 0);
}

AvgSavePreviewThumb::AvgSavePreviewThumb() = default;
AvgSavePreviewThumb::~AvgSavePreviewThumb() = default;

// ---------------------------------------------------------------------------------------

AvgSaveSortButton::AvgSaveSortButton(const std::string& kindName, const std::string& reversePartName, bool normalOrder)
    : m_kindName(kindName), m_reversePartName(reversePartName), m_normalOrder(!normalOrder) {
    // The initializer stored the opposite direction on purpose: SetNormalOrder returns early on an
    // equal value, and the button would be left without its picture.
    SetNormalOrder(normalOrder);
}

AvgSaveSortButton::~AvgSaveSortButton() = default;

void AvgSaveSortButton::SetNormalOrder(bool normal) {
    if (normal == m_normalOrder) return;
    m_normalOrder = normal;
    ref_ptr<IQBg> picture = SavePartsPicture("btn_sort.png");
    SetParts(picture.Get(), (normal ? m_kindName : m_reversePartName).c_str());
}

// Even codes are normal order and the next odd one is reversed, so "name" reversed gives 5. Kinds
// other than "update" and "name" count as the default key. Keep the numbers equal to those of
// SortOrderOf in the save screen.
int32_t AvgSaveSortButton::GetSortCode() const {
    int32_t code = 0;
    if (m_kindName == "update") code = 2;
    if (m_kindName == "name") code = 4;
    return code + (m_normalOrder ? 0 : 1);
}

void AvgSaveSortButton::OnRelease(bool cancelled, bool byMouse) {
    // Stays set until the page's loop clears it. It is set on the current button too, which is how
    // a second push reverses the order.
    if (!cancelled) m_pushed = true;
    AVGPtButton::OnRelease(cancelled, byMouse);
}

// ---------------------------------------------------------------------------------------

FoldenameWin::FoldenameWin(const SaveStore& store, int32_t folderIndex) {
    ref_ptr<IQBg> picture;
    // The quick and automatic folders have fixed names and a plate of their own, so no stored name
    // is looked up for them.
    if (folderIndex == SaveFolder::Quick || folderIndex == SaveFolder::Auto) {
        picture = SavePartsPicture("foldername_sys.png");
        m_name = folderIndex == SaveFolder::Quick ? "クイックセーブ" : "オートセーブ";
    } else {
        picture = SavePartsPicture("foldername.png");
        // The same default as the folder list, so that a folder whose name file went
        // missing shows (and stores) the name the list would give it.
        const std::string path = GetSaveFolderPath(store, folderIndex, false);
        // An empty path leaves the name empty and the plate blank.
        if (!path.empty()) m_name = FolderNameInfo(path, DefaultFolderName(folderIndex)).name;
    }
    m_plate = MakeRef<QLibSpriteBg>();
    m_plate->SetBg(picture.Get());
    AddChild(m_plate.Get(), 0);
    // The place comes from the plate chosen above, so each picture can position its own text.
    m_text = MakeSaveTextSprite(LayerRectOrEmpty(picture.Get(), "%text"), SavePlateFont(), this, 0);
    m_text->AddText(m_name.c_str(), nullptr);
}

FoldenameWin::~FoldenameWin() = default;
