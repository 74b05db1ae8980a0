// The engine history screen: the list job's loading, list coordinates, scroll, sprite
// band, navigation, closing and voices, and the director's ShowHistory around it
// (windows, fades, screen replay, the current page rebuilt on close).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/fake_bg_mng.h"
#include "director_fixture.h"
#include "image/bg_mng.h"
#include "sprite/text_fake_font.h"
#include "stage/history_screen.h"
#include "storage/cdb_node.h"

namespace {

using namespace directortest;

using PictureShelf = qlibtest::FakeBgMng;

// A picture of w x h with layers "name" -> rect in its information tree (and a strip of
// frames frames wide when frames > 0).
ref_ptr<IQBg> PictureWithLayers(int32_t w, int32_t h, const std::vector<std::pair<std::string, RECT>>& layers,
                                int32_t frames = 0) {
    ref_ptr<IQBg> bg = MakePicture(
        w, h, [](int32_t x, int32_t) { return 0xFF406080u + uint32_t(x % 7); }, true);
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (frames > 0) {
        tree->CreateLong("PgxInfo/width")->Set(w / frames);
        tree->CreateLong("PgxInfo/height")->Set(h);
        tree->CreateLong("PgxInfo/num")->Set(frames);
    }
    for (const auto& [name, r] : layers) {
        IQCDBDataLongArray* a = tree->CreateLongArray(("LayerInfo/" + name + "/0/rect").c_str());
        a->Set(r.left, 0), a->Set(r.top, 1), a->Set(r.right, 2), a->Set(r.bottom, 3);
    }
    IUnknown* raw = nullptr;
    EXPECT_NE(tree->SaveToBuffer(&raw), 0);
    ref_ptr<IQBuffer> saved;
    saved.Reset(static_cast<IQBuffer*>(raw));
    if (raw) raw->Release();
    EXPECT_EQ(bg->SetAttachment("info", saved.Get()), QLIB_S_OK);
    return bg;
}

// The text area is 415 wide: 400 pixels of text (20 full-width glyphs of the fake font)
// between the margins of 10 and 5.
constexpr RECT kTextArea{20, 10, 435, 210};

void AddHistoryPictures(PictureShelf* shelf) {
    shelf->pictures["pic/parts/history/history_base.png"] =
        PictureWithLayers(480, 240,
                          {{"%text", kTextArea},
                           {"%up", RECT{450, 10, 470, 30}},
                           {"%down", RECT{450, 190, 470, 210}},
                           {"%exit", RECT{450, 215, 470, 235}},
                           {"%play", RECT{420, 215, 440, 235}},
                           {"%pick_up", RECT{450, 40, 470, 60}},
                           {"%pick_down", RECT{450, 160, 470, 180}}});
    for (const char* b : {"up", "down", "exit", "play"})
        shelf->pictures[std::string("pic/parts/history/history_btn_") + b + ".png"] = PictureWithLayers(120, 20, {}, 6);
    shelf->pictures["pic/parts/history/history_slider_pick.png"] = PictureWithLayers(80, 20, {}, 4);
    shelf->pictures["pic/parts/history/history_select.png"] =
        PictureWithLayers(30, 30, {{"%zoom", RECT{10, 10, 20, 20}}});
}

// A history node of n pages (page i: name "N<i>", text "T<i>", voice "v<i>" where
// voiced(i)), with "info/max" max and "info/num" num.
ref_ptr<IQCDBNode> HistoryNode(int32_t max, int32_t num, const std::function<bool(int32_t)>& voiced = nullptr) {
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    node->CreateLong("info/max")->Set(max);
    node->CreateLong("info/num")->Set(num);
    for (int32_t i = 0; i < num; ++i) {
        IQCDBNode* page = node->GetNode(("history/" + std::to_string(i)).c_str());
        page->CreateString("text/name")->Set(("N" + std::to_string(i)).c_str());
        page->CreateString("text/text")->Set(("T" + std::to_string(i)).c_str());
        if (voiced && voiced(i)) page->CreateString("text/voice")->Set(("v" + std::to_string(i)).c_str());
        page->CreateLong("page_setting/voice_setting/volume")->Set(i * 10);
        page->CreateLong("plane/bg/no")->Set(i / 2 + 1);  // pages 2k and 2k+1 share a background
    }
    return node;
}

// The list job with its voices recorded instead of played.
class RecordingHistoryJob : public HisotryTextJob {
public:
    using HisotryTextJob::HisotryTextJob;
    std::vector<std::string> played;

protected:
    void PlayVoice(const HistoryEntry& entry) override { played.push_back(entry.voice); }
};

// An input whose hold time the test sets.
class HoldInput : public ScriptedInput {
public:
    int32_t GetHoldTime(uint32_t) override { return holdTime; }
    int32_t holdTime = 0;
};

class HistoryScreenTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        holdInput.Reset(new HoldInput);
        input.Reset(holdInput.Get());
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
        shelf.Reset(new PictureShelf);
        AddHistoryPictures(shelf.Get());
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, shelf.Get());
        fonts.Reset(new FakeTextFontMaker);
        RegisterFontMaker(fonts.Get());
    }
    void TearDown() override {
        if (job) {
            job->Close();
            job.Release();
        }
        DirectorFixture::TearDown();
        RegisterFontMaker(nullptr);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
    }
    RecordingHistoryJob* Open(IQCDBNode* history) {
        job.Reset(new RecordingHistoryJob(player.Get(), history));
        root->AddChild(job.Get(), 10001);
        return job.Get();
    }
    // Presses a logical button for one frame.
    void Tap(uint32_t code) {
        input->Hit(code);
        Step();
        input->ReleaseAll();
    }

    ref_ptr<HoldInput> holdInput;
    ref_ptr<PictureShelf> shelf;
    ref_ptr<FakeTextFontMaker> fonts;
    ref_ptr<RecordingHistoryJob> job;
};

TEST_F(HistoryScreenTest, LoadsTwelveEntriesThenThreePerFrameInListCoordinates) {
    ref_ptr<IQCDBNode> history = HistoryNode(20, 20);
    RecordingHistoryJob* j = Open(history.Get());
    const int32_t row = j->GetRowHeight();
    ASSERT_GT(row, 0);  // name line plus five wrapped lines of the sample
    EXPECT_EQ(j->GetTextArea().left, kTextArea.left);
    EXPECT_EQ(j->GetTextArea().bottom, kTextArea.bottom);
    std::vector<int32_t> counts;
    for (int i = 0; i < 5; ++i) {
        Step();
        counts.push_back(j->GetLoadedCount());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{12, 15, 18, 20, 20}));
    const auto& e = j->GetEntries();
    ASSERT_EQ(e.size(), 20u);
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(e[size_t(i)].pageIndex, i);
        EXPECT_EQ(e[size_t(i)].height, row);
        EXPECT_EQ(e[size_t(i)].top, -(i + 1) * row) << i;
        EXPECT_EQ(e[size_t(i)].name, "N" + std::to_string(i));
        EXPECT_EQ(e[size_t(i)].text, "T" + std::to_string(i));
        EXPECT_EQ(e[size_t(i)].volume, i * 10);
    }
}

TEST_F(HistoryScreenTest, PageCountBeyondTheListAndEmptyBacklogReadNothingOutside) {
    // "info/num" above "info/max": the list holds max entries and loading stops there.
    ref_ptr<IQCDBNode> over = HistoryNode(3, 6);
    RecordingHistoryJob* j = Open(over.Get());
    Step(3);
    EXPECT_EQ(j->GetLoadedCount(), 3);
    EXPECT_EQ(j->GetEntries().size(), 3u);
    Tap(0x1000);
    Tap(0x1000);
    Tap(0x1000);
    Tap(0x1000);
    EXPECT_EQ(j->GetIndex(), 2);  // not above the loaded count - 1
    job->Close();

    // An empty backlog: no entry exists, the index stays 0, keys do nothing, the screen
    // still closes.
    ref_ptr<IQCDBNode> empty = HistoryNode(0, 0);
    j = Open(empty.Get());
    Step(30);
    Tap(0x1000);
    Tap(0x1001);
    EXPECT_EQ(j->GetIndex(), 0);
    EXPECT_EQ(j->GetLoadedCount(), 0);
    EXPECT_EQ(j->GetScrollPosition(), 0);
    EXPECT_FALSE(j->IsClosing());
    Tap(0x10000020);
    EXPECT_TRUE(j->IsClosing());
}

TEST_F(HistoryScreenTest, OpensOnTheNewestEntryAfterAQuadraticScroll) {
    ref_ptr<IQCDBNode> history = HistoryNode(4, 4);
    RecordingHistoryJob* j = Open(history.Get());
    std::vector<int32_t> positions;
    for (int i = 0; i < 30; ++i) {
        Step();
        positions.push_back(j->GetScrollPosition());
    }
    const HistoryEntry& e0 = j->GetEntries()[0];
    const int32_t target = e0.top + e0.height / 2;  // the middle of entry 0
    EXPECT_EQ(target, -j->GetRowHeight() + j->GetRowHeight() / 2);
    EXPECT_EQ(positions.back(), target);
    // Moves toward the target only, faster at the start (ease-out).
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_LE(positions[i], positions[i - 1]);
    EXPECT_LT(positions[5], target * 3 / 10);  // ahead of a linear scroll after 6 of 25 frames
    EXPECT_GT(j->GetSettleClock().GetTime(), 0);

    // The entry sprite sits centred in the text area, the highlight over it.
    ASSERT_TRUE(e0.sprite);
    int32_t w = 0, h = 0;
    e0.sprite->GetSize(&w, &h);
    const int32_t middle = (kTextArea.top + kTextArea.bottom) / 2;
    EXPECT_EQ(int32_t(e0.sprite->GetPosition()[1]), middle + e0.height / 2 + e0.top - h / 2 - target);
    EXPECT_EQ(int32_t(j->GetHighlightButton()->GetPosition()[1]), e0.top + middle - target);
    int32_t hw = 0, hh = 0;
    j->GetHighlightButton()->GetPartsSprite()->GetSize(&hw, &hh);
    EXPECT_EQ(hw, kTextArea.right - kTextArea.left);
    EXPECT_EQ(hh, e0.height);
}

TEST_F(HistoryScreenTest, KeysMoveTheSelectionAndSpritesFollowTheBand) {
    ref_ptr<IQCDBNode> history = HistoryNode(40, 40);
    RecordingHistoryJob* j = Open(history.Get());
    Step(30);
    struct Case {
        uint32_t key;
        int32_t hold;
        int32_t index;
    };
    const Case cases[] = {
        {0x1000, 0, 1},         // up: one older entry
        {0x10000015, 0, 2},     // page up (the wheel away from the user)
        {0x1000, 1500, 4},      // held over a second: two per repeat
        {0x1001, 0, 3},         // down
        {0x10000016, 1500, 1},  // page down held
        {0x1001, 1500, 0},      // not below 0
    };
    for (const Case& c : cases) {
        holdInput->holdTime = c.hold;
        Tap(c.key);
        EXPECT_EQ(j->GetIndex(), c.index) << std::hex << c.key;
        int32_t value = -1;
        j->GetSlider()->GetValueY(&value);
        EXPECT_EQ(value, c.index);
    }
    holdInput->holdTime = 0;
    // Far entries have no text sprite; jumping there makes theirs and drops the old.
    const auto& e = j->GetEntries();
    EXPECT_TRUE(e[0].sprite);
    EXPECT_FALSE(e[30].sprite);
    for (int i = 0; i < 30; ++i) Tap(0x1000);
    Step(30);
    EXPECT_EQ(j->GetIndex(), 30);
    EXPECT_TRUE(e[30].sprite);
    EXPECT_FALSE(e[0].sprite);
    EXPECT_EQ(j->GetScrollPosition(), e[30].top + e[30].height / 2);
}

TEST_F(HistoryScreenTest, ClosingInputsRaiseTheFlag) {
    ref_ptr<IQCDBNode> history = HistoryNode(2, 2);
    for (uint32_t key : {0x10000020u, 0x1002u, 0x1003u}) {
        RecordingHistoryJob* j = Open(history.Get());
        Step(2);
        EXPECT_FALSE(j->IsClosing());
        Tap(key);
        EXPECT_TRUE(j->IsClosing()) << std::hex << key;
        job->Close();
    }
}

TEST_F(HistoryScreenTest, VoicesReplayOnSettleWhenEnabledAndTheButtonFollowsTheEntry) {
    player->config->CreateString("control/voice_auto_replay")->Set("enable");
    ref_ptr<IQCDBNode> history = HistoryNode(3, 3, [](int32_t i) { return i != 1; });
    RecordingHistoryJob* j = Open(history.Get());
    Step(30);
    EXPECT_EQ(j->played, std::vector<std::string>{"v0"});
    EXPECT_TRUE(j->GetVoiceButton()->IsEnabled());
    Tap(0x1000);
    Step(30);
    EXPECT_EQ(j->played, std::vector<std::string>{"v0"});  // entry 1 has no voice
    EXPECT_FALSE(j->GetVoiceButton()->IsEnabled());
    Tap(0x1000);
    Step(30);
    EXPECT_EQ(j->played, (std::vector<std::string>{"v0", "v2"}));

    // Without the setting nothing plays by itself.
    job->Close();
    player->config->CreateString("control/voice_auto_replay")->Set("disable");
    j = Open(history.Get());
    Step(30);
    EXPECT_TRUE(j->played.empty());
}

TEST_F(HistoryScreenTest, EntrySpriteShowsTheNameLineOnlyWhenThereIsAName) {
    ref_ptr<IQCDBNode> history = HistoryNode(1, 1);
    RecordingHistoryJob* j = Open(history.Get());
    HistoryEntry named, unnamed;
    named.name = "A";
    named.text = unnamed.text = "B";
    ref_ptr<QLibTextSprite> a = j->CreateEntrySprite(named), b = j->CreateEntrySprite(unnamed);
    a->Layout();
    b->Layout();
    EXPECT_EQ(a->GetLines().size(), 2u);
    EXPECT_EQ(b->GetLines().size(), 1u);
    int32_t w = 0, h = 0;
    a->GetSize(&w, &h);
    EXPECT_EQ(w, kTextArea.right - kTextArea.left);
}

// ---- ShowHistory ----

// A director whose list job is the recording one, and which records UpdatePlanes.
class HistoryDirector : public QLibScDirector {
public:
    HRESULT UpdatePlanes(IQCDBNode* page) override {
        updated.push_back(page ? page->CreateLong("plane/bg/no")->Get() : -1);
        return QLIB_S_OK;
    }
    ref_ptr<HisotryTextJob> NewHistoryJob(IQCDBNode* history) override {
        lastJob.Reset(new RecordingHistoryJob(GetPlayer(), history));
        return ref_ptr<HisotryTextJob>(lastJob.Get());
    }
    std::vector<int32_t> updated;
    ref_ptr<RecordingHistoryJob> lastJob;
};

TEST_F(HistoryScreenTest, ShowHistoryHidesTheWindowsUntilClosedAndRebuildsTheCurrentPage) {
    UseSceneFader();
    HistoryDirector* d = OpenDirector(new HistoryDirector);
    ref_ptr<FakeTextWindow> text(new FakeTextWindow);
    d->SetTextWindow(text.Get());
    player->page->CreateLong("plane/bg/no")->Set(99);
    ref_ptr<IQCDBNode> history = HistoryNode(5, 5);
    bool seenHidden = false;
    int32_t priority = 0;
    onFrame = [&](int frame) {
        if (!d->lastJob) return;
        if (d->lastJob->IsAttached()) priority = d->lastJob->GetPriority();
        seenHidden |= !text->IsVisible();
        if (frame == 120) input->Hit(0x10000020);
        if (frame == 121) input->ReleaseAll();
    };
    EXPECT_EQ(d->ShowHistory(history.Get(), 0), QLIB_S_OK);
    EXPECT_TRUE(seenHidden);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(priority, 900);  // the last frames ran with the list back at fade priority
    EXPECT_FALSE(d->lastJob->IsAttached());
    EXPECT_EQ(d->updated, std::vector<int32_t>{99});  // no replay: only the current page
    EXPECT_FALSE(display->fader->IsFading());
}

TEST_F(HistoryScreenTest, ScreenReplayShowsTheSettledPageAndSkipsEqualPlanes) {
    UseSceneFader();
    player->config->CreateString("control/screen_replay")->Set("enable");
    HistoryDirector* d = OpenDirector(new HistoryDirector);
    player->page->CreateLong("plane/bg/no")->Set(99);
    ref_ptr<IQCDBNode> history = HistoryNode(6, 6);
    // Frames: settle on 0, move to 1 (same background as 0), settle, then to 2 and
    // quickly on to 4 (only 4 is replayed), then close.
    onFrame = [&](int frame) {
        input->ReleaseAll();
        if (frame == 150 || frame == 250 || frame == 252 || frame == 254) input->Hit(0x1000);
        if (frame == 400) input->Hit(0x10000020);
    };
    d->ShowHistory(history.Get(), 0);
    // Page 0: bg 1; page 1 shares it (no fade); page 4: bg 3; then the current page.
    EXPECT_EQ(d->updated, (std::vector<int32_t>{1, 3, 99}));
}

TEST_F(HistoryScreenTest, ClosingDuringAReplayFadeStopsItAndCloses) {
    UseSceneFader();
    player->config->CreateString("control/screen_replay")->Set("enable");
    HistoryDirector* d = OpenDirector(new HistoryDirector);
    ref_ptr<IQCDBNode> history = HistoryNode(2, 2);
    int replayFrame = -1;
    onFrame = [&](int frame) {
        input->ReleaseAll();
        if (replayFrame < 0 && !d->updated.empty()) replayFrame = frame;
        if (replayFrame > 0 && frame == replayFrame + 4) input->Hit(0x10000020);
    };
    d->ShowHistory(history.Get(), 0);
    ASSERT_GT(replayFrame, 0);
    EXPECT_EQ(d->updated.size(), 2u);  // the replayed page and the current one
    EXPECT_FALSE(display->fader->IsFading());
    EXPECT_LT(frames, replayFrame + 60);  // the 500 ms fade did not run to its end first
}

}  // namespace
