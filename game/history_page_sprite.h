// AvgHistoryPageSprite: one page of the backlog's page list. It stands on a page frame
// (AVGHistoryPageWindow over "pic/parts/history/page.png") as tall as its text needs and
// shows the speaker's name and the text as one rendered picture, a small picture of the
// screen as it looked on that page, a voice button when the page had a voice and a
// resume button when the game can be resumed from it.
//
// The small picture comes from a JPEG byte stream (stored by the scenario player, or for
// the newest page made by the page view). The prepare call (main thread) lays the page
// out and takes the picture from HistoryThumbnailCache when it is there; otherwise the
// worker decodes the stream, resizes it to the "%thumb" layer with Lanczos and inserts
// it into the cache. Cached pictures are shared and never drawn on: a page whose CG
// the game conceals ("cg/%d/conceal" of the table tree) shows a copy of its own with
// the conceal picture over it, and its enlarged picture is concealed the same way.
// A conceal entry whose picture cannot be had draws nothing.
//
// Events through the item callback, with the page index as the value: "voice" (voice
// button), "screenupdate" (a click on the frame), "load" (the resume button, or a double
// click on the frame of a page that can resume). While the pointer rests on the small
// picture for more than kZoomDelay ms the page asks for its enlarged view (QueryFlag);
// kUnzoomDelay ms after it has left, it stops asking.
//
// The stream is read only under the page's stream lock (the worker, and the main
// thread's CreateContentSprite), so its position is never shared.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "game/history_page_frame.h"
#include "game/list_parts.h"
#include "game/pt_button.h"
#include "image/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_attrib.h"
#include "storage/stream.h"

class IQBgLoader;
class IQCDBNode;
class IQScPlayer;

// Stored pictures larger than this on either side are refused (the player stores
// pictures of the screen's size or less).
constexpr int32_t kMaxHistoryPictureSide = 4096;

// Decodes a stored page picture (plain JPEG) from the stream's start with loader: 0 and
// the picture, or 0x80004005 (out untouched) for anything that is not a JPEG picture
// of at most kMaxHistoryPictureSide on each side.
HRESULT DecodeHistoryPicture(IQBgLoader* loader, IQStream* stream, ref_ptr<IQBg>* out);

class AvgHistoryPageSprite : public AvgListParts {
public:
    // Hover times: more than kZoomDelay over the picture asks for the zoom, more than
    // kUnzoomDelay away stops asking.
    static constexpr int32_t kZoomDelay = 600;
    static constexpr int32_t kUnzoomDelay = 150;
    // Sprites of the page are children with these priorities.
    static constexpr int32_t kFramePriority = 0;
    static constexpr int32_t kPartPriority = 1;
    static constexpr int32_t kButtonPriority = 2;

    // index: the page's number in the history (0 newest); page: its page node (read at
    // once, not kept); stored: its JPEG stream or null; canResume: whether a resume
    // button is offered. player (may be null: the running game's scenario player) gives
    // the names for the text markup and the table tree for the conceal pictures.
    AvgHistoryPageSprite(int32_t index, IQCDBNode* page, IQStream* stored, AvgUICallback callback, bool canResume,
                         IQScPlayer* player = nullptr);
    ~AvgHistoryPageSprite() override;

    void Update() override;
    // Out of the job tree (scrolled far from the view) the page sees no pointer: it
    // stops asking for its zoom at once instead of keeping a request it can no longer
    // take back.
    void OnEnd() override;
    // The frame's size (the sprite's own without a frame).
    void GetSize(int32_t* width, int32_t* height) override;
    using QLibSprite::GetSize;

    // Layout: text, frame size, thumbnail place, buttons, and the cached picture.
    void RequestRealize() override;
    bool CanRealize() override;
    // Worker thread: decode, resize, insert into the cache.
    void RealizeContent() override;
    // Main thread after the worker: conceal drawing, then the thumbnail shows the picture.
    void OnRealized() override;
    bool QueryFlag() override { return m_zoomRequested; }
    // The thumbnail's rectangle in the coordinates of the page's parent; 0x80004005 for
    // a null rectangle, else 0.
    int32_t GetContentRect(RECT* rect) override;
    // Gives target (a picture sprite) the stored picture decoded at full size, concealed
    // when the page's CG is. 0, or 0x80004005 without a stored picture, when it does not
    // decode, or when target is not a picture sprite.
    int32_t CreateContentSprite(QLibSprite* target) override;
    // The stored picture decoded from its start: 0, or 0x80004005 (out untouched).
    // Takes the stream lock.
    HRESULT DecodeThumbnail(ref_ptr<IQBg>* out);

    // The page key of a page node: "label.line".
    static std::string PageKeyOf(IQCDBNode* page);
    // The shown text of a page: name + "：" + text, or the text alone without a name.
    static std::string PageTextOf(const char* name, const char* text);
    // The font of the page text.
    static FontDesc PageFont();

    int32_t GetPageIndex() const { return m_pageIndex; }
    const std::string& GetPageKey() const { return m_pageKey; }
    const std::string& GetText() const { return m_text; }
    const std::string& GetName() const { return m_name; }
    bool HasVoice() const { return m_hasVoice; }
    bool CanResume() const { return m_canResume; }
    int32_t GetCgNumber() const { return m_cgNumber; }
    bool IsPictureReady() const { return m_pictureReady; }
    // Whether the shown picture carries the conceal picture.
    bool IsConcealed() const { return m_concealed; }
    AVGHistoryPageWindow* GetFrame() { return m_frame.Get(); }
    // The small picture's and the text's sprites: null until the page is prepared.
    QLibSpriteBg* GetThumbnailSprite() { return m_thumbnail.Get(); }
    QLibSpriteBg* GetTextSprite() { return m_textSprite.Get(); }
    AVGPtButton* GetVoiceButton() { return m_voiceButton.Get(); }
    AVGPtButton* GetResumeButton() { return m_resumeButton.Get(); }
    // The picture the thumbnail shows (or will show once realized).
    IQBg* GetPagePicture() { return m_pagePicture.Get(); }
    IQStream* GetStoredPicture() { return m_stored.Get(); }

private:
    IQScPlayer* Player();
    // The conceal picture of the page's CG, or empty: none named, a name that leaves
    // "pic/", or a picture that cannot be loaded (reported; the page is then shown as
    // the game's other screens show it, without the conceal drawing).
    ref_ptr<IQBg> ConcealPicture();
    // picture, or a copy of it with the conceal picture drawn over it.
    ref_ptr<IQBg> Concealed(IQBg* picture);
    void ShowPicture(IQBg* picture);

    ref_ptr<IQBg> m_pagePicture;
    std::string m_pageKey;
    int32_t m_pageIndex = 0;
    std::string m_text;
    std::string m_name;
    bool m_hasVoice = false;
    bool m_canResume = false;
    int32_t m_cgNumber = 0;
    ref_ptr<AVGHistoryPageWindow> m_frame;
    ref_ptr<IQStream> m_stored;
    std::mutex m_streamLock;
    ref_ptr<QLibSpriteBg> m_thumbnail;
    ref_ptr<QLibSpriteBg> m_textSprite;
    bool m_pictureReady = false;
    bool m_concealed = false;
    QLibTimeCounter m_hover;
    bool m_zoomRequested = false;
    ref_ptr<AVGPtButton> m_voiceButton;
    ref_ptr<AVGPtButton> m_resumeButton;
    IQScPlayer* m_player = nullptr;
};
