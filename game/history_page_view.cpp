/*
 * Builds the backlog's scrolling page list from the history tree and runs the enlarged view of a
 * page's picture. The constructor lays out the background, makes one page per history entry with
 * its stored picture, and hands the container to the base list before scrolling to the first page.
 * Pages send their events back through a callback into this view. In each frame Update lets the
 * list work first, then ZoomStep polls the visible pages and moves one zoom through idle, growing,
 * shown and fading. Without a history the constructor stops early, so later code has to cope with
 * null members.
 */
#include "game/history_page_view.h"

#include <cstdio>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/game_env.h"
#include "game/history_page_frame.h"
#include "game/parts_picture.h"
#include "image/jpeg_saver.h"
#include "scenario/scenario_player.h"
#include "shell/display.h"
#include "shell/draw_target.h"
#include "sprite/font.h"
#include "sprite/root_job.h"
#include "storage/stream.h"

namespace {

const char kViewPicture[] = "pic/parts/history/history.png";
const char kUpPicture[] = "pic/parts/history/btn_up.png";
const char kDownPicture[] = "pic/parts/history/btn_down.png";
const char kTrackPicture[] = "pic/parts/history/scr_base.png";
const char kThumbPicture[] = "pic/parts/history/scr_pick.png";

// A fixed view over bytes that another object owns; it keeps that owner alive, so a
// page's worker can read the picture whatever becomes of the tree it came from.
class HeldMemStream final : public QLibMemStream {
public:
    // The base class gets only the address and size; the reference in m_owner is what keeps those
    // bytes valid for as long as the stream lives.
    HeldMemStream(const void* memory, uint32_t size, ref_ptr<IUnknown> owner)
        : QLibMemStream(memory, size), m_owner(std::move(owner)) {}

private:
    ref_ptr<IUnknown> m_owner;
};

// A read-only stream over the bytes of the Binary item "thumbnail" of node, or empty.
ref_ptr<IQStream> ThumbnailStream(IQCDBNode* snapshot) {
    IQCDBData* item = snapshot ? snapshot->GetData("thumbnail") : nullptr;
    // The type is checked first because the static_cast below is valid for a Binary item only.
    if (!item || item->GetType() != QLIB_CDB_BINARY) return {};
    auto* binary = static_cast<IQCDBDataBinary*>(item);
    ref_ptr<IUnknown> owner;
    // The buffer object is fetched before the data pointer, so the bytes already have an owner
    // when their address is handed on.
    if (QLibFailed(binary->GetBuffer(owner.OutPtr())) || !owner) return {};
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (QLibFailed(binary->GetData(&data, &size)) || !data) return {};
    return ref_ptr<IQStream>(new HeldMemStream(data, size, owner));
}

IQCDBNode* FindIndexed(IQCDBNode* tree, const char* format, int32_t index) {
    char path[48];
    // The longest path built here, "history/" with an eleven-character number, fits well within
    // the 48 bytes. tree must not be null.
    std::snprintf(path, sizeof path, format, index);
    return tree->FindNode(path);
}

// The picture the screen is drawn into: the display's, else the published root job's.
IQBg* BackBufferPicture() {
    IQDrawTarget* target = nullptr;
    if (IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay)) target = display->GetDrawTarget();
    if (!target) {
        ref_ptr<IUnknown> published;
        if (IQInterfaceMng* mng = QLibGetInterfaceMng()) mng->GetInstance(IID_QLibRootJob, published.OutPtr());
        if (auto* root = dynamic_cast<QLibRootJob*>(published.Get())) target = root->GetDrawTarget();
    }
    return target ? target->GetBg() : nullptr;
}

// Only the name is filled in; the status is the record given to a scroll button or the scroll
// pick.
AvgUICallbackStatus Record(const char* name) {
    AvgUICallbackStatus status;
    status.name = name;
    return status;
}

}  // namespace

AvgHistoryPageview::AvgHistoryPageview(IQScPlayer* player, IQCDBNode* history, IQBg* screenPicture) {
    m_zoomCounter.Start(0, ZoomIdle);
    m_zoomedIndex = -1;
    // m_items stays null on this path, which is why ZoomStep and the destructor test it.
    if (!history) return;
    m_history = ref_ptr<IQCDBNode>(history);

    SetStepsPerPage(10);
    SetStepScrollTime(kStepScrollTime);
    SetJumpScrollTime(kJumpScrollTime);
    SetGaps(10, 10);
    SetBottomUp(true);
    SetColumns(0);
    const SIZE screen = GetGameScreenSize();
    SetListClipRect(RECT{0, 0, screen.cx, screen.cy});

    const ref_ptr<IQBg> layout = LoadPartsPicture(kViewPicture);
    const RECT area = LayerRectOrEmpty(layout.Get(), "%pagearea");
    SetListRect(area);
    // The layout is laid on black: the page behind the backlog never shows through the
    // list's gaps.
    ref_ptr<IQBg> opaque;
    if (layout) {
        const SIZE size = PictureSize(layout.Get());
        opaque = CreateBg(size.cx, size.cy, false, false);
        // If drawing fails the half-made picture is dropped, and then the header strip below is
        // left out too.
        if (opaque && QLibFailed(opaque->Blt(layout.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0))) opaque.Reset();
    }
    m_background = NewPictureSprite();
    if (opaque) m_background->SetBg(opaque.Get());
    AddChild(m_background.Get(), 0);
    // The pages scroll within the whole screen; the layout's header above the list area
    // (title and rule) is drawn over them across the list's width.
    if (opaque && area.top > 0 && area.right > area.left) {
        // Copies the layout's top part over the list's width: an area from 40 to 760 with top 60
        // gives a strip 720 by 60, placed at (40, 0). The test above keeps out strips with no
        // width or height.
        ref_ptr<IQBg> strip = CreateBg(area.right - area.left, area.top, false, false);
        const RECT source{area.left, 0, area.right, area.top};
        if (strip && !QLibFailed(strip->Blt(opaque.Get(), 0, 0, 255, &source, nullptr, nullptr, 0))) {
            m_header = NewPictureSprite();
            m_header->SetBg(strip.Get());
            m_header->SetPosition(area.left, 0, 0);
            AddChild(m_header.Get(), kHeaderPriority);
        }
    }

    // A nonzero "%memory%" takes the resume button from every page below, even those with a
    // snapshot.
    m_replay = player && player->GetVariable("%memory%") != 0;

    // The callback holds a bare pointer to this view, so no page may send an event after the view
    // is gone.
    const AvgUICallback callback = [this](const AvgUICallbackStatus& status) { PushEvent(status); };
    m_items = MakeRef<PageContainer>();
    IQCDBDataLong* num = GetCDBLong(history, "info/num");
    // A missing or negative number counts as no pages.
    const int32_t count = num && num->Get() > 0 ? num->Get() : 0;
    m_items->Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        IQCDBNode* page = FindIndexed(history, "history/%d", i);
        if (!page) continue;  // the player writes every page; a gap stays an empty entry
        ref_ptr<IQStream> stored;
        bool canResume = false;
        if (i == 0) {
            // The newest page has no snapshot in the tree, so its picture is made from the screen.
            // Older pages are shifted by one: page 3 takes "save/2".
            stored = EncodeScreenPicture(screenPicture);
        } else if (IQCDBNode* snapshot = FindIndexed(history, "save/%d", i - 1)) {
            // Resuming depends on the snapshot alone: one without a usable thumbnail still offers
            // it and merely has no stored picture.
            canResume = true;
            stored = ThumbnailStream(snapshot);
        }
        if (m_replay) canResume = false;
        m_items->SetItem(i, new AvgHistoryPageSprite(i, page, stored.Get(), callback, canResume, player));
    }

    // The source is set once the container is filled, and before ScrollTo and Arrange, so that
    // both work with the real pages.
    SetItemSource(new QLibClassCallBackProc_mr0<AvgHistoryPageview, AvgListItemContainer*>(
        this, &AvgHistoryPageview::GetContainer));
    ScrollTo(0);
    Arrange();

    const RECT up = LayerRectOrEmpty(layout.Get(), "%btn_up");
    AddScrollButton(up.left, up.top, LoadPartsPicture(kUpPicture).Get(), Record("btn_up"));
    const RECT down = LayerRectOrEmpty(layout.Get(), "%btn_down");
    AddScrollButton(down.left, down.top, LoadPartsPicture(kDownPicture).Get(), Record("btn_down"));

    m_scrollTrack = NewPictureSprite();
    if (const ref_ptr<IQBg> track = LoadPartsPicture(kTrackPicture)) m_scrollTrack->SetBg(track.Get());
    const RECT base = LayerRectOrEmpty(layout.Get(), "%scr_base");
    m_scrollTrack->SetPosition(base.left, base.top, 0);
    AddChild(m_scrollTrack.Get(), 0);

    SetScrollPick(LoadPartsPicture(kThumbPicture).Get(), LayerRectOrEmpty(layout.Get(), "%scr_area"),
                  Record("scr_pick"));

    m_zoomCounter.Start(0, ZoomIdle);
    m_zoomedIndex = -1;
}

AvgHistoryPageview::~AvgHistoryPageview() {
    // No page's worker may still read a stored picture once the view is gone.
    if (m_items)
        m_items->ForEach([](int32_t, AvgHistoryPageSprite* page) {
            if (page) page->JoinRealize();
        });
    // The cache is static and would otherwise keep its stretched pictures after the backlog
    // closes.
    HistoryPageFrameCache::Clear();
    m_items.Reset();
    m_zoomSprite.Reset();
    m_scrollTrack.Reset();
    m_background.Reset();
    m_history.Reset();
}

AvgListItemContainer* AvgHistoryPageview::GetContainer() { return m_items.Get(); }

// Returns a stream in every case. When no saver or no screen picture can be had it is empty, and
// the newest page then fails to decode and keeps its empty thumbnail.
ref_ptr<IQStream> AvgHistoryPageview::EncodeScreenPicture(IQBg* screenPicture) {
    ref_ptr<IQStream> stream(new QLibMemStream);
    ref_ptr<IQBgSaver> saver;
    if (QLibFailed(CreateObject(QLibJPEGSaver::CLSID, saver)) || !saver) return stream;
    ref_ptr<IQBg> picture(screenPicture);
    if (!picture) {
        IQBg* back = BackBufferPicture();
        const SIZE full = PictureSize(back);
        // A screen of 1280 by 720 is stored as 640 by 360. A side of 1 halves to 0 and ends in the
        // empty stream.
        const SIZE half{full.cx / 2, full.cy / 2};
        if (!back || half.cx <= 0 || half.cy <= 0) return stream;
        picture = CreateBg(half.cx, half.cy, false, false);
        if (!picture) return stream;
        picture->Blt(back, 0, 0, 255, nullptr, &half, nullptr, 0);
    }
    saver->Save(stream.Get(), picture.Get(), kScreenJpegOptions);
    return stream;
}

// Moves from a to b quickly at first and slows to a stop at kZoomTime. With 150 ms left, f is 1 -
// 22500 / 90000 = 0.75, so 100 to 200 gives 175. Times outside the range return a or b exactly.
int32_t AvgHistoryPageview::ZoomValue(int32_t a, int32_t b, int32_t t) {
    if (a == b || t < 0) return a;
    if (t >= kZoomTime) return b;
    const float d = static_cast<float>(t - kZoomTime);
    // 90000 is 300 squared, so f starts from 0 only with a kZoomTime of 300; change the two
    // together, here and in FadeAlpha, or the motion starts with a jump.
    const float f = 1.0f - d * d / 90000.0f;
    return static_cast<int32_t>(static_cast<float>(a) * (1.0f - f) + static_cast<float>(b) * f);
}

// Follows the same curve downwards from 255 to 0: with 150 ms left, 255 * 0.25 is cut to 63. The
// limits are tested first, so the cast to a byte stays in range.
uint8_t AvgHistoryPageview::FadeAlpha(int32_t t) {
    if (t >= kZoomTime) return 0;
    if (t < 0) return 255;
    const float d = static_cast<float>(t - kZoomTime);
    const float f = 1.0f - d * d / 90000.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(255.0f * (1.0f - f)));
}

void AvgHistoryPageview::Update() {
    // The list goes first, so ZoomStep reads the visible range as this frame's scrolling has left
    // it.
    AvgListControl::Update();
    ZoomStep();
}

void AvgHistoryPageview::ShowZoomed(const RECT& r, uint8_t alpha) {
    if (!m_zoomSprite) return;
    m_zoomSprite->SetPosition(r.left, r.top, 0);
    m_zoomSprite->SetSize(r.right - r.left, r.bottom - r.top);
    // Needed because ZoomStep adds the sprite hidden; the first growing frame makes it visible,
    // already in its place.
    m_zoomSprite->SetVisible(1);
    m_zoomSprite->SetAlpha(alpha);
}

void AvgHistoryPageview::ZoomStep() {
    // Phase and time are read once. A phase started below does not change p, so the switch still
    // handles the old phase and the new one takes effect in the next frame.
    const int32_t p = m_zoomCounter.GetPhase();
    const int32_t t = m_zoomCounter.GetTime();
    const int32_t first = GetFirstVisible(), last = GetLastVisible();
    for (int32_t i = first; m_items && i <= last; ++i) {
        AvgListParts* page = m_items->GetItem(i);
        if (!page) continue;
        // The counter's phase is tested next to p because p still says idle after an earlier page
        // in this loop has started its zoom.
        if (page->QueryFlag()) {
            // One zoom at a time: a second page asking in the same frame waits.
            if (p != ZoomIdle || m_zoomCounter.GetPhase() != ZoomIdle) continue;
            m_zoomedIndex = i;
            ref_ptr<QLibSpriteBg> sprite = NewPictureSprite();
            if (page->CreateContentSprite(sprite.Get()) != 0) return;  // tried again next frame
            m_zoomSprite = sprite;
            AddChild(m_zoomSprite.Get(), kZoomPriority);
            // Hidden until the next frame: the switch below does nothing for the idle phase, and
            // the sprite would show at full size in the wrong place.
            m_zoomSprite->SetVisible(0);
            page->GetContentRect(&m_zoomStart);
            int32_t w = 0, h = 0;
            m_zoomSprite->GetSize(&w, &h);
            const SIZE screen = GetGameScreenSize();
            // Centres the picture: 640 by 360 on a screen of 1280 by 720 starts at (320, 180). A
            // picture larger than the screen gets a negative start and overhangs evenly.
            const int32_t x = (screen.cx - w) / 2, y = (screen.cy - h) / 2;
            m_zoomEnd = RECT{x, y, x + w, y + h};
            m_zoomCounter.Start(0, ZoomGrowing);
        } else if (p == ZoomShown && i == m_zoomedIndex) {
            // The page has stopped asking. This is tested only in the shown phase, so a zoom that
            // has begun to grow always reaches full size before it fades.
            m_zoomCounter.Start(0, ZoomFading);
        }
    }
    // The loop above does not reach a page scrolled out of the visible range, so its zoom is ended
    // here.
    if (m_zoomedIndex != -1 && (m_zoomedIndex < first || m_zoomedIndex > last) && p == ZoomShown) {
        m_zoomCounter.Start(0, ZoomFading);
        ShowZoomed(m_zoomEnd, 255);
        return;
    }
    switch (p) {
        case ZoomGrowing: {
            const int32_t left = ZoomValue(m_zoomStart.left, m_zoomEnd.left, t);
            const int32_t top = ZoomValue(m_zoomStart.top, m_zoomEnd.top, t);
            const int32_t width = ZoomValue(m_zoomStart.right - m_zoomStart.left, m_zoomEnd.right - m_zoomEnd.left, t);
            const int32_t height = ZoomValue(m_zoomStart.bottom - m_zoomStart.top, m_zoomEnd.bottom - m_zoomEnd.top, t);
            ShowZoomed(RECT{left, top, left + width, top + height}, 255);
            // At this time ZoomValue has returned the end values exactly, so the change to the
            // shown phase causes no jump.
            if (t >= kZoomTime) m_zoomCounter.Start(0, ZoomShown);
            break;
        }
        case ZoomShown: ShowZoomed(m_zoomEnd, 255); break;
        case ZoomFading:
            if (m_zoomSprite) m_zoomSprite->SetAlpha(FadeAlpha(t));
            if (t >= kZoomTime) {
                m_zoomedIndex = -1;
                // The alpha is already 0 here. The closed sprite stays in m_zoomSprite until the
                // next zoom replaces it or the view is destroyed.
                if (m_zoomSprite) m_zoomSprite->Close();
                m_zoomCounter.Start(0, ZoomIdle);
            }
            break;
        default: break;
    }
}
