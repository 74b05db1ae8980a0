// The fixed decorations of the save and load screen: the title that zooms in when the
// screen opens, a save's thumbnail (with an enlarged view that opens while the pointer
// rests on it), the preview panel that frames a thumbnail, the sort-order buttons and
// the name plate of the open folder. Pictures come from "parts/save2/". Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "game/save_scan.h"
#include "image/bg.h"
#include "sprite/box_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

// Where the screen's pictures live.
constexpr char kSave2Folder[] = "parts/save2/";

// The fonts of the save list entries (common 16) and of the name plates (common 12 / 10).
FontDesc SaveListFont();
FontDesc SavePlateFont();
// A text sprite at place with font, attached under parent (when given) at priority.
ref_ptr<QLibTextSprite> MakeSaveTextSprite(const RECT& place, const FontDesc& font, QLibSprite* parent,
                                           int32_t priority);
// Puts into text (emptied first) the first of forms that its layout places whole on one
// line of its area, or the last of them when none fits; returns the one shown.
std::string ShowFirstFitting(QLibTextSprite* text, const std::vector<std::string>& forms);

// "title_load.png" or "title_save.png", zooming from 3x to full size over 400 ms and
// fading in over 1000 ms each time it joins a live tree.
class AvgSaveTitleSprite : public QLibSprite {
public:
    explicit AvgSaveTitleSprite(bool load);
    ~AvgSaveTitleSprite() override;

    void OnStart() override;
    void Update() override;

    // Scale and opacity at t ms after the start (t above 1000 counts as 1000).
    static float ScaleAt(int32_t t);
    static uint8_t AlphaAt(int32_t t);

    QLibSpriteBg* GetPictureSprite() { return m_picture.Get(); }
    int32_t GetPhase() const { return m_counter.GetPhase(); }

private:
    QLibTimeCounter m_counter;
    ref_ptr<QLibSpriteBg> m_picture;
};

// A thumbnail resized into its area; it keeps the picture it was given (its source) only
// with zoom, for the enlarged view. With zoom, resting the pointer on it for more than
// 700 ms fades in (300 ms) an enlarged view of the picture over the whole screen with
// translucent black bands around it; once the pointer has been away for more than
// 200 ms the view fades out (200 ms).
class AvgSaveThumbSprite : public QLibSpriteBg {
public:
    static constexpr int32_t kHoverDelay = 700;
    static constexpr int32_t kFadeInTime = 300;
    static constexpr int32_t kLeaveDelay = 200;
    static constexpr int32_t kFadeOutTime = 200;
    static constexpr int32_t kViewPriority = 1010;
    // The size the game saves thumbnails in.
    static constexpr int32_t kSavedWidth = 800;
    static constexpr int32_t kSavedHeight = 600;

    enum ZoomPhase : int32_t { FadingIn = 0, Shown = 1, FadingOut = 2, Hidden = 3 };

    explicit AvgSaveThumbSprite(bool zoomEnabled);
    ~AvgSaveThumbSprite() override;

    void Update() override;

    // The area at the current position.
    void SetThumbSize(int32_t width, int32_t height);
    // Shows picture resized to the area; a CG whose "cg/N/conceal" table entry names a
    // picture gets that picture drawn over it first (the enlarged view never shows it).
    virtual void SetThumbnail(IQBg* picture, int32_t cgNumber);
    // Shows a picture already resized to the area (made by Resized, on any thread), with
    // source as the enlarged view's picture (which may be null without zoom).
    void SetResizedThumbnail(IQBg* source, IQBg* shown);
    // source resized to width x height; empty for an empty size. Any thread; the work
    // stays on the calling thread.
    static ref_ptr<IQBg> Resized(IQBg* source, int32_t width, int32_t height);
    // True when a CG number shows its picture as it is (no conceal picture is drawn
    // over it in the list).
    static bool ShowsUnconcealed(int32_t cgNumber);

    // Opacity of the view t ms into the fade-in / fade-out.
    static uint8_t FadeInAlpha(int32_t t);
    static uint8_t FadeOutAlpha(int32_t t);

    int32_t GetZoomPhase() const { return m_zoomState.GetPhase(); }
    QLibSpriteBg* GetZoomPicture() { return m_zoomPicture.Get(); }
    QLibSpriteBox* GetBand(int32_t i) { return (i >= 0 && i < 4) ? m_bands[i].Get() : nullptr; }
    // The enlarged view's picture (null without zoom).
    IQBg* GetSource() { return m_source.Get(); }
    SIZE GetZoomSize() const { return m_zoomSize; }

private:
    void LayoutZoomView();

    RECT m_displayRect{};
    int32_t m_displayWidth = 0, m_displayHeight = 0;
    SIZE m_zoomSize{};
    SIZE m_screenSize{};
    QLibTimeCounter m_zoomState;
    QLibTimeCounter m_hover;
    ref_ptr<IQBg> m_source;
    bool m_zoomEnabled = false;
    ref_ptr<QLibSpriteBg> m_zoomPicture;
    ref_ptr<IQBg> m_zoomBg;  // the stretched picture, made once per source
    ref_ptr<QLibSpriteBox> m_bands[4];
};

// The information panel's picture: "btn_inf_thumb.png" with a zooming thumbnail at its
// "%thumb" layer, or a plain picture, or nothing.
class AvgSavePreviewThumb : public QLibSprite {
public:
    AvgSavePreviewThumb(IQBg* thumbnail, int32_t cgNumber);
    explicit AvgSavePreviewThumb(IQBg* picture);
    AvgSavePreviewThumb();
    ~AvgSavePreviewThumb() override;

    AvgSaveThumbSprite* GetThumb() { return m_thumb.Get(); }
    QLibSpriteBg* GetPicture() { return m_picture.Get(); }
    QLibSpriteBg* GetFrame() { return m_frame.Get(); }

private:
    ref_ptr<AvgSaveThumbSprite> m_thumb;
    ref_ptr<QLibSpriteBg> m_picture;
    ref_ptr<QLibSpriteBg> m_frame;
};

// One sort button of "btn_sort.png": kind "default", "update" or "name" with the part
// of that name in normal order and reversePartName in reverse order.
class AvgSaveSortButton : public AVGPtButton {
public:
    AvgSaveSortButton(const std::string& kindName, const std::string& reversePartName, bool normalOrder);
    ~AvgSaveSortButton() override;

    void SetNormalOrder(bool normal);
    bool IsNormalOrder() const { return m_normalOrder; }
    // 0 "default", 2 "update", 4 "name" (0 for any other kind), +1 in reverse order.
    int32_t GetSortCode() const;
    // A release that was not cancelled happened and was not yet taken.
    bool IsPushed() const { return m_pushed; }
    void ClearPushed() { m_pushed = false; }
    const std::string& GetKindName() const { return m_kindName; }

    void OnRelease(bool cancelled, bool byMouse) override;

private:
    std::string m_kindName;
    std::string m_reversePartName;
    bool m_pushed = false;
    bool m_normalOrder = true;
};

// The name plate of a folder: the system plate with "クイックセーブ" or "オートセーブ"
// for -10 and -11, else the ordinary plate with the folder's name.
class FoldenameWin : public QLibSprite {
public:
    FoldenameWin(const SaveStore& store, int32_t folderIndex);
    ~FoldenameWin() override;
    void Update() override {}

    const std::string& GetName() const { return m_name; }
    QLibSpriteBg* GetPlate() { return m_plate.Get(); }
    QLibTextSprite* GetText() { return m_text.Get(); }

private:
    ref_ptr<QLibSpriteBg> m_plate;
    ref_ptr<QLibTextSprite> m_text;
    std::string m_name;
};
