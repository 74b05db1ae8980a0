// A backlog page: its text, height, buttons and events, the hover that asks for the
// zoom, its picture decoded on the worker and shared through the thumbnail cache, the
// game's conceal pictures, and stored pictures that do not decode.
#include "game/history_page_sprite.h"

#include <gtest/gtest.h>

#include <thread>

#include "game/list_parts_workers.h"
#include "history_page_fixture.h"
#include "platform/clock.h"

namespace {

using namespace gametest;

class HistoryPageSpriteTest : public HistoryPageTestBase {
protected:
    AvgHistoryPageSprite* NewPage(const PageFacts& facts, IQStream* stored = nullptr, bool canResume = false,
                                  int32_t index = 3) {
        ref_ptr<IQCDBNode> node = PageNode(facts);
        auto* page = new AvgHistoryPageSprite(
            index, node.Get(), stored, [this](const AvgUICallbackStatus& s) { events.push_back(s); }, canResume,
            player.Get());
        return Add(root.Get(), page);
    }
    // The list's part: prepare, worker, then OnRealized on the main thread.
    void Realize(AvgHistoryPageSprite* page) {
        page->RequestRealize();
        // The pool takes one realize at a time: the last page's worker may still be on its
        // way out after that page was joined (a busy machine).
        for (int i = 0; i < 5000 && workers.Pending() != 0; ++i) platform::SleepMilliSeconds(1);
        ASSERT_EQ(workers.Pending(), 0u);
        if (page->RealizeStart(workers)) {
            for (int i = 0; i < 2000 && page->GetRealizeState() != RealizeState::Done; ++i)
                platform::SleepMilliSeconds(1);
            ASSERT_EQ(page->GetRealizeState(), RealizeState::Done);
            page->OnRealized();
            page->SetRealizeState(RealizeState::Joined);
            page->JoinRealize();
        }
    }
    IQBg* Shown(AvgHistoryPageSprite* page) {
        IQBg* picture = nullptr;
        page->GetThumbnailSprite()->GetBg(&picture, nullptr);
        if (picture) picture->Release();  // the sprite still holds it
        return picture;
    }
    std::vector<std::string> EventNames() {
        std::vector<std::string> names;
        for (const AvgUICallbackStatus& s : events) names.push_back(s.name);
        return names;
    }

    std::vector<AvgUICallbackStatus> events;
    AvgListWorkers workers{1};
};

TEST_F(HistoryPageSpriteTest, TextNameAndKey) {
    PageFacts facts;
    facts.label = "chapter2";
    facts.line = 12;
    facts.name = "ミナ";
    facts.text = "こんにちは";
    AvgHistoryPageSprite* page = NewPage(facts);
    EXPECT_EQ(page->GetText(), "ミナ：こんにちは");
    EXPECT_EQ(page->GetName(), "ミナ");
    EXPECT_EQ(page->GetPageKey(), "chapter2.12");
    EXPECT_EQ(page->GetPageIndex(), 3);
    // Pages of rows that continue line 12 share its number; their rows tell them apart.
    facts.row = 40;
    EXPECT_EQ(NewPage(facts)->GetPageKey(), "chapter2.12:40");
    facts.row = 41;
    EXPECT_EQ(NewPage(facts)->GetPageKey(), "chapter2.12:41");
    facts.row = -1;
    facts.name.clear();
    EXPECT_EQ(NewPage(facts)->GetText(), "こんにちは");
    // A page node without items: key ".0", empty text, no voice, no CG.
    ref_ptr<IQCDBNode> empty = MakeRef<QLibCDBNode>();
    ref_ptr<AvgHistoryPageSprite> bare(new AvgHistoryPageSprite(0, empty.Get(), nullptr, {}, false, player.Get()));
    EXPECT_EQ(bare->GetPageKey(), ".0");
    EXPECT_EQ(bare->GetText(), "");
    EXPECT_FALSE(bare->HasVoice());
    EXPECT_EQ(bare->GetCgNumber(), 0);
    EXPECT_EQ(empty->GetData("text/text"), nullptr);  // the page node is only read
}

TEST_F(HistoryPageSpriteTest, HeightFollowsTheText) {
    // Before its prepare call the page stands on a 1 x 1 frame.
    AvgHistoryPageSprite* page = NewPage(PageFacts{});
    int32_t w = 0, h = 0;
    page->GetSize(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);

    auto heightOf = [&](const std::string& text) {
        PageFacts facts;
        facts.text = text;
        AvgHistoryPageSprite* p = NewPage(facts);
        p->RequestRealize();
        int32_t pw = 0, ph = 0;
        p->GetSize(&pw, &ph);
        EXPECT_EQ(pw, kPageW);
        int32_t tx = 0, ty = 0;
        p->GetTextSprite()->GetPosition(&tx, &ty);
        EXPECT_EQ(tx, kTextRect.left);
        EXPECT_EQ(ty, kTextRect.top);
        return ph;
    };
    EXPECT_EQ(heightOf("short"), kPageH);
    const int32_t two = heightOf("one\\ntwo"), three = heightOf("one\\ntwo\\nthree"),
                  four = heightOf("one\\ntwo\\nthree\\nfour");
    EXPECT_GT(three, two);
    EXPECT_EQ(four - three, three - two);  // each line adds its own height
    EXPECT_GE(two, kPageH);
    // A long line wraps at the "%text" width (136 - 4 of margins: 13 letters a line).
    EXPECT_EQ(heightOf(std::string(30, 'x')), three);
}

TEST_F(HistoryPageSpriteTest, ButtonsOnlyWhereThePageHasThem) {
    PageFacts plain;
    AvgHistoryPageSprite* none = NewPage(plain);
    none->RequestRealize();
    EXPECT_EQ(none->GetVoiceButton(), nullptr);
    EXPECT_EQ(none->GetResumeButton(), nullptr);

    PageFacts voiced;
    voiced.voice = "v_001";
    AvgHistoryPageSprite* both = NewPage(voiced, nullptr, true);
    both->RequestRealize();
    ASSERT_NE(both->GetVoiceButton(), nullptr);
    ASSERT_NE(both->GetResumeButton(), nullptr);
    int32_t x = 0, y = 0;
    both->GetVoiceButton()->GetPosition(&x, &y);
    EXPECT_EQ(x, kVoiceRect.left);
    EXPECT_EQ(y, kVoiceRect.top);
    both->GetResumeButton()->GetPosition(&x, &y);
    EXPECT_EQ(x, kLoadRect.left);
    EXPECT_EQ(y, kLoadRect.top);
    both->GetThumbnailSprite()->GetPosition(&x, &y);
    EXPECT_EQ(x, kThumbRect.left);
    EXPECT_EQ(y, kThumbRect.top);
    both->RequestRealize();  // a second prepare call adds nothing
    EXPECT_TRUE(both->IsRealizeRequested());
}

TEST_F(HistoryPageSpriteTest, ClicksBecomeEvents) {
    PageFacts facts;
    facts.voice = "v_001";
    AvgHistoryPageSprite* page = NewPage(facts, nullptr, true, 7);
    page->SetListIndex(2);
    page->RequestRealize();
    Frame();

    page->GetVoiceButton()->SetOn(true);
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "voice");
    EXPECT_EQ(events[0].values, std::vector<int32_t>{7});
    EXPECT_EQ(events[0].index, 2);
    EXPECT_FALSE(page->GetVoiceButton()->IsOn());

    // A click on the frame (away from the buttons and the picture).
    events.clear();
    MoveMouse(100, 50);
    input->pos = POINT{100, 50};
    MouseDown();
    Frame();
    MouseUp();
    Frames(2);
    EXPECT_EQ(EventNames(), std::vector<std::string>{"screenupdate"});

    // The resume button and a double click in the same frame give one "load".
    events.clear();
    page->GetResumeButton()->SetOn(true);
    page->GetFrame()->OnDoubleClick();
    Frame();
    EXPECT_EQ(EventNames(), std::vector<std::string>{"load"});
    EXPECT_EQ(events[0].values, std::vector<int32_t>{7});

    // A locked frame reports nothing.
    events.clear();
    page->GetFrame()->SetLock(true);
    page->GetFrame()->OnDoubleClick();
    Frame();
    EXPECT_TRUE(events.empty());
}

TEST_F(HistoryPageSpriteTest, DoubleClickWithoutResumeSendsNoLoad) {
    AvgHistoryPageSprite* page = NewPage(PageFacts{}, nullptr, false);
    page->RequestRealize();
    Frame();
    page->GetFrame()->OnDoubleClick();
    Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(page->GetResumeButton(), nullptr);
}

TEST_F(HistoryPageSpriteTest, HoverAsksForTheZoomAfterItsDelay) {
    AvgHistoryPageSprite* page = NewPage(PageFacts{});
    page->SetPosition(100, 100, 0);
    Realize(page);
    Frames(2);
    input->pos = POINT{100 + kThumbRect.left + 10, 100 + kThumbRect.top + 10};
    Frame();  // the pointer arrives: the hover time starts at 0
    Frame(600);
    EXPECT_FALSE(page->QueryFlag());  // 600 ms is not yet more than 600
    Frame(1);
    EXPECT_TRUE(page->QueryFlag());

    input->pos = POINT{5, 5};
    Frame();
    Frame(150);
    EXPECT_TRUE(page->QueryFlag());  // 150 ms away keeps the request
    Frame(1);
    EXPECT_FALSE(page->QueryFlag());
}

TEST_F(HistoryPageSpriteTest, ContentRectIsThePictureInTheParentsCoordinates) {
    AvgHistoryPageSprite* page = NewPage(PageFacts{});
    EXPECT_EQ(page->GetContentRect(nullptr), static_cast<int32_t>(QLIB_E_FAIL));
    page->SetPosition(30, 200, 0);
    page->RequestRealize();
    Realize(page);
    RECT r{};
    ASSERT_EQ(page->GetContentRect(&r), 0);
    // The blank picture of the prepare call is shown only after realize; the thumbnail
    // sprite takes its size from the picture it shows.
    EXPECT_EQ(r.left, 30 + kThumbRect.left);
    EXPECT_EQ(r.top, 200 + kThumbRect.top);
    EXPECT_EQ(r.right, 30 + kThumbRect.right);
    EXPECT_EQ(r.bottom, 200 + kThumbRect.bottom);
}

TEST_F(HistoryPageSpriteTest, PictureIsDecodedResizedAndSharedThroughTheCache) {
    ref_ptr<IQStream> first = JpegStream(160, 120, kRed);
    AvgHistoryPageSprite* page = NewPage(PageFacts{}, first.Get());
    Realize(page);
    EXPECT_FALSE(page->IsPictureReady());
    IQBg* shown = Shown(page);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PictureSizeOf(shown).cx, RectWidth(kThumbRect));
    EXPECT_EQ(PictureSizeOf(shown).cy, RectHeight(kThumbRect));
    EXPECT_TRUE(Near(PixelOf(shown, 25, 20), kRed)) << std::hex << PixelOf(shown, 25, 20);
    EXPECT_EQ(GetHistoryThumbnailCache().Find("story.1").Get(), shown);
    EXPECT_GT(static_cast<GatedStream*>(first.Get())->reads.load(), 0);

    // Another page at the same place shows the cached picture from its prepare call on,
    // and its worker reads nothing.
    ref_ptr<IQStream> second = JpegStream(160, 120, kBlue);
    AvgHistoryPageSprite* again = NewPage(PageFacts{}, second.Get());
    again->RequestRealize();
    EXPECT_TRUE(again->IsPictureReady());
    EXPECT_EQ(Shown(again), shown);
    Realize(again);
    EXPECT_EQ(static_cast<GatedStream*>(second.Get())->reads.load(), 0);
    EXPECT_EQ(Shown(again), shown);
}

TEST_F(HistoryPageSpriteTest, ZoomDecodesTheFullPicture) {
    ref_ptr<IQStream> stored = JpegStream(160, 120, kRed);
    AvgHistoryPageSprite* page = NewPage(PageFacts{}, stored.Get());
    ref_ptr<QLibSpriteBg> zoom = MakeRef<QLibSpriteBg>();
    ASSERT_EQ(page->CreateContentSprite(zoom.Get()), 0);
    int32_t w = 0, h = 0;
    zoom->GetSize(&w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    ASSERT_EQ(page->CreateContentSprite(zoom.Get()), 0);  // the stream is read from its start each time
    // Anything but a picture sprite is refused.
    ref_ptr<QLibSprite> plain = MakeRef<QLibSprite>();
    EXPECT_EQ(page->CreateContentSprite(plain.Get()), static_cast<int32_t>(QLIB_E_FAIL));
}

TEST_F(HistoryPageSpriteTest, PagesWithoutAGoodPictureStayBlank) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool stream;
    };
    std::vector<uint8_t> cut = MakeJpeg(160, 120, kRed);
    cut.resize(40);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    const Case cases[] = {
        {"no stream", {}, false},
        {"empty stream", {}, true},
        {"not a picture", png, true},
        {"cut short", cut, true},
        {"too large", MakeJpeg(kMaxHistoryPictureSide + 1, 8, kRed), true},
    };
    int32_t line = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageFacts facts;
        facts.line = ++line;
        ref_ptr<IQStream> stream;
        if (c.stream) stream = ref_ptr<IQStream>(new GatedStream(c.bytes));
        AvgHistoryPageSprite* page = NewPage(facts, stream.Get());
        Realize(page);
        IQBg* shown = Shown(page);
        if (shown) {
            EXPECT_EQ(PixelOf(shown, 25, 20), 0u);
            EXPECT_EQ(PictureSizeOf(shown).cx, RectWidth(kThumbRect));
        }
        EXPECT_EQ(GetHistoryThumbnailCache().Find(page->GetPageKey()).Get(), nullptr);
        ref_ptr<QLibSpriteBg> zoom = MakeRef<QLibSpriteBg>();
        EXPECT_EQ(page->CreateContentSprite(zoom.Get()), static_cast<int32_t>(QLIB_E_FAIL));
        ref_ptr<IQBg> decoded;
        EXPECT_EQ(page->DecodeThumbnail(&decoded), QLIB_E_FAIL);
        EXPECT_EQ(decoded.Get(), nullptr);
    }
}

TEST_F(HistoryPageSpriteTest, ConcealedPagesStayConcealedWithoutChangingTheCache) {
    Conceal(5, "parts/history/conceal.png");
    PageFacts facts;
    facts.cg = 5;
    ref_ptr<IQStream> stored = JpegStream(160, 120, kRed);
    AvgHistoryPageSprite* page = NewPage(facts, stored.Get());
    Realize(page);
    EXPECT_TRUE(page->IsConcealed());
    IQBg* shown = Shown(page);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PixelOf(shown, 25, 20), kGreen);
    // The cache keeps the picture as decoded; every page conceals a copy of its own.
    ref_ptr<IQBg> cached = GetHistoryThumbnailCache().Find("story.1");
    ASSERT_NE(cached.Get(), nullptr);
    EXPECT_NE(cached.Get(), shown);
    EXPECT_TRUE(Near(PixelOf(cached.Get(), 25, 20), kRed));

    AvgHistoryPageSprite* again = NewPage(facts, JpegStream(160, 120, kRed).Get());
    again->RequestRealize();
    EXPECT_TRUE(again->IsPictureReady());
    EXPECT_EQ(PixelOf(Shown(again), 25, 20), kGreen);
    EXPECT_TRUE(Near(PixelOf(cached.Get(), 25, 20), kRed));

    // The enlarged picture is concealed too.
    ref_ptr<QLibSpriteBg> zoom = MakeRef<QLibSpriteBg>();
    ASSERT_EQ(page->CreateContentSprite(zoom.Get()), 0);
    IQBg* big = nullptr;
    zoom->GetBg(&big, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(PictureSizeOf(big).cx, 160);
    EXPECT_EQ(PixelOf(big, 80, 60), kGreen);
    big->Release();

    // A page of another CG, or a CG without a conceal picture, shows its picture.
    PageFacts other;
    other.line = 2;
    other.cg = 6;
    AvgHistoryPageSprite* open = NewPage(other, JpegStream(160, 120, kRed).Get());
    Realize(open);
    EXPECT_FALSE(open->IsConcealed());
    EXPECT_TRUE(Near(PixelOf(Shown(open), 25, 20), kRed));
}

TEST_F(HistoryPageSpriteTest, ConcealEntryWithoutAPictureDrawsNothing) {
    // Names that leave "pic/" are not even asked for; a missing picture is reported.
    const char* names[] = {"../secret.png", "/etc/conceal.png", "parts/history/missing.png", "c:/x.png", "0"};
    int32_t cg = 10, line = 10;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Conceal(++cg, name);
        PageFacts facts;
        facts.cg = cg;
        facts.line = ++line;
        AvgHistoryPageSprite* page = NewPage(facts, JpegStream(160, 120, kRed).Get());
        Realize(page);
        EXPECT_FALSE(page->IsConcealed());
        EXPECT_TRUE(Near(PixelOf(Shown(page), 25, 20), kRed));
    }
    for (const std::string& asked : bgMng->loads) {
        EXPECT_EQ(asked.find(".."), std::string::npos) << asked;
        EXPECT_EQ(asked.find("etc"), std::string::npos) << asked;
        EXPECT_EQ(asked.find(':'), std::string::npos) << asked;
    }
}

TEST_F(HistoryPageSpriteTest, FreeingAPageWaitsForItsWorker) {
    ref_ptr<IQStream> stored = JpegStream(160, 120, kRed);
    auto* gated = static_cast<GatedStream*>(stored.Get());
    gated->Close();
    ref_ptr<AvgHistoryPageSprite> page(
        new AvgHistoryPageSprite(0, PageNode(PageFacts{}).Get(), stored.Get(), {}, false, player.Get()));
    page->RequestRealize();
    ASSERT_TRUE(page->RealizeStart(workers));
    for (int i = 0; i < 2000 && !gated->waiting; ++i) platform::SleepMilliSeconds(1);
    ASSERT_TRUE(gated->waiting.load());
    std::thread opener([&] {
        platform::SleepMilliSeconds(30);
        gated->Open();
    });
    page.Reset();  // waits until the worker is through
    opener.join();
    EXPECT_EQ(GetHistoryThumbnailCache().Size(), 1u);
}

}  // namespace
