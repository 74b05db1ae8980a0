// Backlog voice replay: the cells split into a queue, voices started one after another
// whenever the output has gone quiet, the job closing itself at the end, and a cleared
// director starting and stopping nothing more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/avg_director.h"
#include "game/history_voice.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;

// A voice output standing in for the director's voice manager: playing while the
// script says so, recording what was loaded and stopped.
class FakeVoiceJob : public HistoryVoiceJob {
public:
    using HistoryVoiceJob::HistoryVoiceJob;
    ~FakeVoiceJob() override { StopVoices(); }

    bool playing = false;
    std::vector<HistoryVoiceEntry> loaded;
    int stops = 0;

protected:
    bool HasVoices() override { return GetDirector() != nullptr; }
    bool VoicesPlaying() override { return playing; }
    void StartVoice(const HistoryVoiceEntry& e) override {
        loaded.push_back(e);
        playing = true;
    }
    void StopAllVoices() override {
        ++stops;
        playing = false;
    }
};

TEST(HistoryVoiceSplit, PiecesAtEveryBar) {
    struct Case {
        const char* cell;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a|b|c", {"a", "b", "c"}},
        {"a||c", {"a", "", "c"}},
        {"|a|", {"", "a", ""}},
        {"", {""}},
        {nullptr, {""}},
        {"v01＠v02|v03", {"v01＠v02", "v03"}},
        // A double-byte character whose second byte is the bar's code is no separator.
        {"\x83\x7C|x", {"\x83\x7C", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(HistoryVoiceJob::SplitPieces(c.cell), c.pieces) << (c.cell ? c.cell : "null");
}

class HistoryVoiceTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        director.Reset(new AvgDirector);
        job.Reset(new FakeVoiceJob(director.Get()));
    }
    // The job reaches its director until it is destroyed (its destructor stops the
    // director's voices), and a job that closed itself may outlive the test's root: as the
    // backlog screen does, the director is taken from the job before the director goes.
    void TearDown() override {
        job->SetDirector(nullptr);
        job.Release();
        GameWidgetTest::TearDown();
        director.Release();
    }
    void Start(const char* voice, const char* speaker, int32_t volume = 0) {
        job->StopVoices();
        job->QueueVoices(voice, speaker, volume);
        if (!job->IsAttached()) Add(root.Get(), job.Get());
    }

    ref_ptr<AvgDirector> director;
    ref_ptr<FakeVoiceJob> job;
};

TEST_F(HistoryVoiceTest, SpeakerPiecesPairedAndTheLastRepeated) {
    using E = std::vector<HistoryVoiceEntry>;
    job->QueueVoices("a|b|c", "X", -3);
    EXPECT_EQ(E(job->GetQueue().begin(), job->GetQueue().end()), (E{{"a", "X", -3}, {"b", "X", -3}, {"c", "X", -3}}));
    job->QueueVoices("a|b|c", "X|Y", 2);
    EXPECT_EQ(E(job->GetQueue().begin(), job->GetQueue().end()), (E{{"a", "X", 2}, {"b", "Y", 2}, {"c", "Y", 2}}));
    job->QueueVoices("a||c", "X|Y|Z|W", 0);
    EXPECT_EQ(E(job->GetQueue().begin(), job->GetQueue().end()), (E{{"a", "X", 0}, {"", "Y", 0}, {"c", "Z", 0}}));
    job->QueueVoices("a|b", "", 0);
    EXPECT_EQ(E(job->GetQueue().begin(), job->GetQueue().end()), (E{{"a", "", 0}, {"b", "", 0}}));
}

TEST_F(HistoryVoiceTest, VoicesStartOneAfterAnotherThenTheJobCloses) {
    Start("a|b|c", "X", 5);
    Frame();
    ASSERT_EQ(job->loaded.size(), 1u);
    EXPECT_EQ(job->loaded[0], (HistoryVoiceEntry{"a", "X", 5}));
    Frames(3);
    EXPECT_EQ(job->loaded.size(), 1u) << "nothing more while a voice plays";
    job->playing = false;
    Frame();
    ASSERT_EQ(job->loaded.size(), 2u) << "the next in the first quiet frame";
    EXPECT_EQ(job->loaded[1].voice, "b");
    job->playing = false;
    Frame();
    ASSERT_EQ(job->loaded.size(), 3u);
    EXPECT_EQ(job->loaded[2].voice, "c");
    EXPECT_TRUE(job->GetQueue().empty());
    Frame();
    EXPECT_TRUE(job->IsAttached()) << "stays while the last voice plays";
    job->playing = false;
    Frame();
    Frame();
    EXPECT_FALSE(job->IsAttached());
    EXPECT_EQ(job->loaded.size(), 3u);

    // Attached again by the next request.
    Start("d", "Y");
    Frame();
    ASSERT_EQ(job->loaded.size(), 4u);
    EXPECT_EQ(job->loaded[3], (HistoryVoiceEntry{"d", "Y", 0}));
}

TEST_F(HistoryVoiceTest, NewRequestStopsAndStartsOver) {
    Start("a|b|c", "X");
    Frame();
    ASSERT_EQ(job->loaded.size(), 1u);
    const int stopsBefore = job->stops;
    Start("p|q", "Y");
    EXPECT_GT(job->stops, stopsBefore);
    EXPECT_FALSE(job->playing) << "the voice that played is stopped at once";
    Frame();
    ASSERT_EQ(job->loaded.size(), 2u);
    EXPECT_EQ(job->loaded[1], (HistoryVoiceEntry{"p", "Y", 0}));
    EXPECT_EQ(job->GetQueue().size(), 1u);
    EXPECT_EQ(job->GetQueue().front().voice, "q");
}

TEST_F(HistoryVoiceTest, ClearedDirectorStartsAndStopsNothing) {
    Start("a|b|c", "X");
    Frame();
    ASSERT_EQ(job->loaded.size(), 1u);
    // The screen leaves: it closes the job and clears the director.
    job->Close();
    job->SetDirector(nullptr);
    Frame();
    EXPECT_EQ(job->GetVoiceMng(), nullptr);
    const int stops = job->stops;
    job->StopVoices();
    job->QueueVoices("x", "Y", 0);
    EXPECT_EQ(job->stops, stops);
    EXPECT_TRUE(job->playing) << "the voice that plays finishes on its own";
    // Even attached, nothing more starts without the output.
    Add(root.Get(), job.Get());
    job->playing = false;
    Frames(3);
    EXPECT_EQ(job->loaded.size(), 1u);
    EXPECT_EQ(job->GetQueue().size(), 1u);
}

TEST_F(HistoryVoiceTest, DirectorWithoutVoiceManager) {
    // The director's own manager is made when it starts a player; before that there is
    // none, so the real output plays nothing and the queue waits.
    ref_ptr<HistoryVoiceJob> plain;
    plain.Reset(new HistoryVoiceJob(director.Get()));
    EXPECT_EQ(plain->GetVoiceMng(), nullptr);
    plain->QueueVoices("a|b", "X", 0);
    Add(root.Get(), plain.Get());
    Frames(2);
    EXPECT_EQ(plain->GetQueue().size(), 2u);
    EXPECT_TRUE(plain->IsAttached());
    plain->Close();
    Frame();
    plain->SetDirector(nullptr);  // as TearDown does for the test's own job
}

}  // namespace
