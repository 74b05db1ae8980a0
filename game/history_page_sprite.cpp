/*
 * Turns one recorded history node into a list page with text, a small picture and buttons.
 * Construction reads the node and makes a placeholder frame; RequestRealize makes the other
 * sprites and asks the thumbnail cache; on a miss RealizeContent decodes and resizes on the
 * worker, and OnRealized shows the result. That order alone hands m_pagePicture from one thread to
 * the other, while m_streamLock guards just the stored stream. Both the small and the enlarged
 * picture pass through Concealed before a sprite gets them. Update turns button states and hover
 * time into events and the zoom request.
 */
#include "game/history_page_sprite.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/font_sets.h"
#include "game/game_player.h"
#include "game/history_thumbnail_cache.h"
#include "game/parts_picture.h"
#include "image/jpeg_loader.h"
#include "image/lanczos.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "sprite/font.h"
#include "sprite/text_sprite.h"
#include "stage/text_markup.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

const char kPagePicture[] = "pic/parts/history/page.png";
const char kVoicePicture[] = "pic/parts/history/btn_voice.png";
const char kResumePicture[] = "pic/parts/history/btn_load_p.png";

// An empty picture (every pixel 0) of picture's size.
ref_ptr<IQBg> BlankLike(IQBg* picture) {
    const SIZE size = PictureSize(picture);
    return CreateBg(size.cx, size.cy, false, false);
}

// The place comes from the layer's top left corner in the layout picture; the layer's width and
// height are not used.
ref_ptr<AVGPtButton> MakeButton(IQBg* layout, const char* layer, const char* picture) {
    ref_ptr<AVGPtButton> button = MakeRef<AVGPtButton>(LoadPartsPicture(picture).Get(), "", ButtonType::Push, true);
    const RECT r = LayerRectOrEmpty(layout, layer);
    button->SetPosition(r.left, r.top, 0);
    return button;
}

}  // namespace

// The stream goes back to its start before each step, because the step before may have moved it.
// The size is checked from GetInfo, ahead of Load, so an oversized picture is refused before its
// pixels are decoded. The output is written once, after everything has succeeded.
HRESULT DecodeHistoryPicture(IQBgLoader* loader, IQStream* stream, ref_ptr<IQBg>* out) {
    if (!loader || !stream || !out) return QLIB_E_FAIL;
    // The stored pictures are plain JPEG; other forms the reader knows are not tried.
    loader->SetOptions("<jgx force=jpeg>");
    stream->Seek(0);
    if (QLibFailed(loader->CanLoad(stream))) return QLIB_E_FAIL;
    stream->Seek(0);
    BgLoadInfo info;
    if (QLibFailed(loader->GetInfo(stream, &info)) || info.width <= 0 || info.height <= 0 ||
        info.width > kMaxHistoryPictureSide || info.height > kMaxHistoryPictureSide)
        return QLIB_E_FAIL;
    stream->Seek(0);
    IQBg* raw = nullptr;
    if (QLibFailed(loader->Load(stream, &raw, false)) || !raw) {
        // raw is a bare pointer, so a picture handed over by a failed Load has to be released by
        // hand. On success AdoptRef takes over that reference instead.
        if (raw) raw->Release();
        return QLIB_E_FAIL;
    }
    *out = AdoptRef(raw);
    return QLIB_S_OK;
}

AvgHistoryPageSprite::AvgHistoryPageSprite(int32_t index, IQCDBNode* page, IQStream* stored, AvgUICallback callback,
                                           bool canResume, IQScPlayer* player)
    : AvgListParts(std::move(callback)), m_pageIndex(index), m_canResume(canResume), m_player(player) {
    const ref_ptr<IQBg> layout = LoadPartsPicture(kPagePicture);
    m_pageKey = PageKeyOf(page);
    // The name must be read before the next line, which builds the shown text from it.
    m_name = ReadCDBText(page, treepath::kTextName);
    m_text = PageTextOf(m_name.c_str(), ReadCDBText(page, treepath::kTextText).c_str());
    m_frame = MakeRef<AVGHistoryPageWindow>(layout.Get(), ButtonType::Push, true);
    // A placeholder size: GetSize reports the frame's size, so the page counts as 1 by 1 until
    // RequestRealize has measured the text.
    m_frame->SetSize(1, 1);
    m_stored = ref_ptr<IQStream>(stored);
    m_cgNumber = ReadCDBLong(page, treepath::kPlaneCgNo);
    m_hasVoice = !ReadCDBText(page, treepath::kTextVoice).empty();
    // Phase 0 means the pointer is away from the small picture, phase 1 that it is over it; Update
    // restarts the counter when this changes.
    m_hover.Start(0, 0);
    AddChild(m_frame.Get(), kFramePriority);
}

AvgHistoryPageSprite::~AvgHistoryPageSprite() {
    // The worker writes this page's picture: it must be over before the members go.
    JoinRealize();
}

std::string AvgHistoryPageSprite::PageKeyOf(IQCDBNode* page) {
    const std::string label = ReadCDBText(page, treepath::kExecPtrLabel);
    char line[32];
    std::snprintf(line, sizeof line, ".%d", ReadCDBLong(page, treepath::kExecPtrLineno));
    std::string key = label + line;
    // Pages of the rows that continue a line share its number: their row in the file
    // tells them apart (pages recorded without it keep the line's key).
    if (IQCDBData* row = page ? page->GetData(treepath::kExecPtrRow) : nullptr;
        row && row->GetType() == QLIB_CDB_LONG) {
        std::snprintf(line, sizeof line, ":%d", static_cast<IQCDBDataLong*>(row)->Get());
        key += line;
    }
    return key;
}

std::string AvgHistoryPageSprite::PageTextOf(const char* name, const char* text) {
    const std::string body = text ? text : "";
    if (!name || !*name) return body;
    return std::string(name) + "：" + body;
}

FontDesc AvgHistoryPageSprite::PageFont() {
    FontDesc font;
    font.pitch = 0;
    font.lineSpacing = 8;
    font.textSetting = kFontSetHistory;
    font.rubySetting = kFontSetCommon10;
    font.textFace = "ＭＳ Ｐ明朝";
    font.rubyFace = "ＭＳ Ｐ明朝";
    return font;
}

// A player given at construction wins; otherwise the running one is looked up at each call, so the
// result may be null and is not kept.
IQScPlayer* AvgHistoryPageSprite::Player() { return m_player ? m_player : GetScenarioPlayer(); }

void AvgHistoryPageSprite::GetSize(int32_t* width, int32_t* height) {
    if (m_frame)
        m_frame->GetSize(width, height);
    else
        QLibSprite::GetSize(width, height);
}

void AvgHistoryPageSprite::RequestRealize() {
    if (IsRealizeRequested()) return;  // laid out once
    const ref_ptr<IQBg> layout = LoadPartsPicture(kPagePicture);
    const RECT textRect = LayerRectOrEmpty(layout.Get(), "%text");
    // The picture and text sprites are made here, not with the page: a long backlog
    // makes all its pages at once and prepares them a few at a time.
    m_thumbnail = NewPictureSprite();
    AddChild(m_thumbnail.Get(), kPartPriority);
    m_textSprite = NewPictureSprite();
    AddChild(m_textSprite.Get(), kPartPriority);

    // The text, as wide as "%text" and as tall as it needs (at least "%text").
    ref_ptr<QLibTextSprite> text = MakeRef<QLibTextSprite>();
    text->SetFont(PageFont());
    text->SetLayoutMode(false, true);
    text->SetMargins(2, 2, 2, 2);
    text->SetUserValue(3);
    text->SetSize(RectWidth(textRect), RectHeight(textRect));
    ExpandTextMarkup(text.Get(), m_text.c_str(), Player());
    text->ShowAll();
    text->Layout();
    IQBg* rendered = nullptr;
    // This starting height stays when rendering fails, and the frame then keeps the height of its
    // pattern.
    int32_t textHeight = RectHeight(textRect);
    if (QLibSucceeded(text->RenderToBg(&rendered)) && rendered) {
        ref_ptr<IQBg> picture = AdoptRef(rendered);
        m_textSprite->SetBg(picture.Get());
        textHeight = PictureSize(picture.Get()).cy;
    } else if (rendered) {
        rendered->Release();
    }
    m_textSprite->SetPosition(textRect.left, textRect.top, 0);

    const RECT pattern = PatternRect(layout.Get(), 0);
    // Only the text part grows: a pattern 200 high with a "%text" of 60 and rendered text of 110
    // gives a frame 250 high. The width stays that of the pattern.
    m_frame->SetSize(RectWidth(pattern), RectHeight(pattern) - RectHeight(textRect) + textHeight);

    const RECT thumb = LayerRectOrEmpty(layout.Get(), "%thumb");
    m_thumbnail->SetPosition(thumb.left, thumb.top, 0);
    // The target the worker resizes into, so it needs the exact size of "%thumb". When decoding
    // fails, this empty picture is what OnRealized shows.
    m_pagePicture = CreateBg(RectWidth(thumb), RectHeight(thumb), false, false);

    if (m_hasVoice) {
        m_voiceButton = MakeButton(layout.Get(), "%btn_voice", kVoicePicture);
        AddChild(m_voiceButton.Get(), kButtonPriority);
    }
    if (m_canResume) {
        m_resumeButton = MakeButton(layout.Get(), "%btn_load", kResumePicture);
        AddChild(m_resumeButton.Get(), kButtonPriority);
    }

    ref_ptr<IQBg> cached;
    // On a hit the picture is shown at once. m_pictureReady then makes RealizeContent and
    // OnRealized return early, so nothing is decoded and the conceal picture is not drawn a second
    // time.
    if (GetHistoryThumbnailCache().Lookup(m_pageKey, &cached)) {
        m_pagePicture = cached;
        ShowPicture(m_pagePicture.Get());
        m_pictureReady = true;
    }
    // The base call stays last: CanRealize waits for the request, so the worker cannot start
    // before m_pagePicture and m_pictureReady are set.
    AvgListParts::RequestRealize();
}

bool AvgHistoryPageSprite::CanRealize() { return AvgListParts::CanRealize() && IsRealizeRequested(); }

// Runs on the worker, so it touches no sprite; it only fills or replaces m_pagePicture and leaves
// showing it to OnRealized.
void AvgHistoryPageSprite::RealizeContent() {
    if (m_pictureReady || !m_stored) return;
    HistoryThumbnailCache& cache = GetHistoryThumbnailCache();
    ref_ptr<IQBg> cached;
    // Asked again because another page with the same key may have filled the cache since
    // RequestRealize; a hit saves the decoding.
    if (cache.Lookup(m_pageKey, &cached)) {
        m_pagePicture = cached;
        return;
    }
    ref_ptr<IQBg> decoded;
    if (QLibFailed(DecodeThumbnail(&decoded))) return;
    // One band on this worker: a thumbnail is small, and a parallel team started from
    // the list's worker would spin on the processors the frames need.
    if (!m_pagePicture || QLibFailed(LanczosResizeBg(decoded.Get(), m_pagePicture.Get(), 1))) return;
    // Inserted before any conceal drawing, so the cache holds the plain picture. A failed decode
    // or resize returned earlier and leaves no entry behind.
    cache.Insert(m_pagePicture.Get(), m_pageKey);
}

// The worker reports no result, so this also runs its course after a failed decode.
void AvgHistoryPageSprite::OnRealized() {
    if (m_pictureReady || !m_thumbnail || !m_pagePicture) return;
    ShowPicture(m_pagePicture.Get());
}

void AvgHistoryPageSprite::ShowPicture(IQBg* picture) {
    // The cache's picture is shared: a concealed page shows a copy of its own.
    m_pagePicture = Concealed(picture);
    m_thumbnail->SetBg(m_pagePicture.Get());
}

ref_ptr<IQBg> AvgHistoryPageSprite::ConcealPicture() {
    // CG number 0 means there is no CG to look up, so the table is not asked.
    if (m_cgNumber == 0) return {};
    IQScPlayer* player = Player();
    IQCDBNode* table = player ? player->GetTableCDB() : nullptr;
    char path[32];
    std::snprintf(path, sizeof path, "cg/%d/conceal", m_cgNumber);
    const std::string name = ReadCDBText(table, path);
    if (name.empty()) return {};
    const std::string picture = ConfinedDataPath("pic", name);  // a name from the table stays below "pic/"
    if (picture.empty()) {
        QLibSystemLog().Printf("バックログの隠し画像の名前を使えません: %s", name.c_str());
        return {};
    }
    return LoadPartsPicture(picture.c_str());  // reports a picture it cannot load
}

// Gives one of three results: the same picture when there is nothing to conceal, a private copy
// with the conceal picture on it, or empty when the copy cannot be made. Callers must be ready for
// the empty one.
ref_ptr<IQBg> AvgHistoryPageSprite::Concealed(IQBg* picture) {
    const ref_ptr<IQBg> conceal = ConcealPicture();
    if (!conceal || !picture) return ref_ptr<IQBg>(picture);
    m_concealed = true;
    // Without room for the copy nothing is shown rather than the concealed picture.
    ref_ptr<IQBg> copy = BlankLike(picture);
    if (!copy || QLibFailed(copy->CopyFrom(picture))) return {};
    const SIZE size = PictureSize(picture);
    // The picture's own size is passed as the drawing size, so one conceal picture covers both the
    // thumbnail and the full-size view.
    copy->Blt(conceal.Get(), 0, 0, 255, nullptr, &size, nullptr, 0);
    return copy;
}

void AvgHistoryPageSprite::Update() {
    AvgListParts::Update();
    bool resume = false;
    if (m_voiceButton && m_voiceButton->IsOn()) {
        NotifyEvent("voice", m_pageIndex);
        // Switched off once the event is sent, so one press gives one event instead of one in each
        // frame.
        m_voiceButton->SetOn(false);
    }
    if (m_resumeButton && m_resumeButton->IsOn()) {
        resume = true;
        m_resumeButton->SetOn(false);
    }
    if (m_frame && !m_frame->IsLocked()) {
        if (m_frame->IsOn()) {
            NotifyEvent("screenupdate", m_pageIndex);
            m_frame->SetOn(false);
        }
        // PopEvent stands first in the condition, so the event is taken off even on a page that
        // cannot resume; in the other order it would stay waiting there.
        if (m_frame->PopEvent() == PtEvent::DoubleClick && m_canResume) resume = true;
    }
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    const POINT* mouse = input ? input->GetMousePos() : nullptr;
    if (mouse && m_thumbnail && m_thumbnail->HitTest(mouse)) {
        // The counter restarts only on a change, so its time is how long the pointer has been in
        // or out. A pointer that leaves for 100 ms and returns keeps the zoom, as 100 is not above
        // kUnzoomDelay.
        if (m_hover.GetPhase() != 1) m_hover.Start(0, 1);
        if (m_hover.GetTime() > kZoomDelay) m_zoomRequested = true;
    } else {
        if (m_hover.GetPhase() != 0) m_hover.Start(0, 0);
        if (m_hover.GetTime() > kUnzoomDelay) m_zoomRequested = false;
    }
    // The button and the double click share one flag, so both in one frame send a single "load",
    // after the page's other events.
    if (resume) NotifyEvent("load", m_pageIndex);
}

void AvgHistoryPageSprite::OnEnd() {
    AvgListParts::OnEnd();
    m_zoomRequested = false;
    m_hover.Start(0, 0);
}

int32_t AvgHistoryPageSprite::GetContentRect(RECT* rect) {
    if (!rect) return static_cast<int32_t>(QLIB_E_FAIL);
    int32_t w = 0, h = 0;
    if (m_thumbnail) m_thumbnail->GetSize(&w, &h);
    *rect = RECT{0, 0, w, h};
    int32_t x = 0, y = 0;
    if (m_thumbnail) {
        // Two shifts, first by the thumbnail's place in the page, then by the page's place: a 160
        // by 90 thumbnail at (20, 30) in a page at (100, 400) gives left 120, top 430, right 280,
        // bottom 520.
        m_thumbnail->GetPosition(&x, &y);
        *rect = RECT{rect->left + x, rect->top + y, rect->right + x, rect->bottom + y};
    }
    GetPosition(&x, &y);
    *rect = RECT{rect->left + x, rect->top + y, rect->right + x, rect->bottom + y};
    return 0;
}

int32_t AvgHistoryPageSprite::CreateContentSprite(QLibSprite* target) {
    if (!m_stored) return static_cast<int32_t>(QLIB_E_FAIL);
    auto* sprite = dynamic_cast<QLibSpriteBg*>(target);
    if (!sprite) return static_cast<int32_t>(QLIB_E_FAIL);
    ref_ptr<IQBg> picture;
    // Decodes on the calling thread and waits for the stream lock if the worker is reading the
    // same picture.
    if (QLibFailed(DecodeThumbnail(&picture))) return static_cast<int32_t>(QLIB_E_FAIL);
    // The enlarged picture hides what the small one hides.
    picture = Concealed(picture.Get());
    if (!picture) return static_cast<int32_t>(QLIB_E_FAIL);
    sprite->SetBg(picture.Get());
    return 0;
}

HRESULT AvgHistoryPageSprite::DecodeThumbnail(ref_ptr<IQBg>* out) {
    if (!m_stored || !out) return QLIB_E_FAIL;
    ref_ptr<IQBgLoader> loader;
    // Each call makes its own loader, so the worker and the main thread share no decoder state.
    // The lock is taken afterwards and covers just the reading of the stream.
    if (QLibFailed(CreateObject(QLibJPEGLoader::CLSID, loader)) || !loader) return QLIB_E_FAIL;
    std::lock_guard<std::mutex> lock(m_streamLock);
    return DecodeHistoryPicture(loader.Get(), m_stored.Get(), out);
}
