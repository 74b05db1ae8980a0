// Continual effects with the real interpreter: a small story's effect cells become
// entries in the pages, the player ages and prunes them, and the director's effect
// table follows them page by page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director_fixture.h"
#include "scenario/scenario_player.h"
#include "stage/effect_fakes.h"
#include "storage/stream.h"

namespace {

using directortest::DirectorFixture;

// A director that plays a page by running its effects and noting, per page, the jobs
// its effect table holds.
class EffectsOnlyDirector : public QLibScDirector {
public:
    QLIB_SC_SEQ_RESULT PlayPage() override {
        IQCDBNode* page = GetPlayer()->GetPageCDB();
        RunContinualEffects(page);
        IQCDBDataString* text = GetCDBString(page, "text/text");
        Seen seen{text ? text->Get() : "", FindEffect("r"), FindEffect("q")};
        pages.push_back(seen);
        return QLIB_SC_SEQ_CONTINUE;
    }
    struct Seen {
        std::string text;
        QLibScEffect* r;
        QLibScEffect* q;
    };
    std::vector<Seen> pages;
};

class ContinualEffectsRun : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        se.Reset(new RecordingSeMng);
        QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, se.Get());
    }
    void TearDown() override {
        DirectorFixture::TearDown();
        QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, nullptr);
    }
    ref_ptr<RecordingSeMng> se;
};

TEST_F(ContinualEffectsRun, EntriesFollowTheScriptAcrossPagesAndLabels) {
    const std::string csv =
        "%line%,%seq%,%effect%,%text%\r\n"
        "1,@p,,\r\n"
        "2,,<se file=rain id=r><shake id=q target=bg x=5>,one\r\n"
        "3,,<continue id=r>,two\r\n"
        "4,$go q,,\r\n"
        "5,@q,,\r\n"
        "6,,,three\r\n"
        "7,,<stop id=r>,four\r\n"
        "8,,,five\r\n";
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> real = MakeRef<QLibScenario>();
    ASSERT_EQ(real->Open(system.Get(), false), QLIB_S_OK);
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    stream->Write(csv.data(), uint32_t(csv.size()));
    stream->Seek(0);
    ASSERT_EQ(real->AppendFile(stream.Get(), "story"), QLIB_S_OK);
    EffectsOnlyDirector* d = OpenDirector(new EffectsOnlyDirector, false);
    ASSERT_EQ(real->NewGame("p"), QLIB_S_OK);
    real->Run(d);

    ASSERT_EQ(d->pages.size(), 5u);
    const auto& p = d->pages;
    EXPECT_EQ(p[0].text, "one");
    ASSERT_NE(p[0].r, nullptr);
    ASSERT_NE(p[0].q, nullptr);
    // Carried over: the same jobs.
    EXPECT_EQ(p[1].r, p[0].r);
    EXPECT_EQ(p[1].q, p[0].q);
    // Another label at the same depth: the shake's entry is pruned and its job ended;
    // the sound was marked to continue and keeps its job.
    EXPECT_EQ(p[2].text, "three");
    EXPECT_EQ(p[2].q, nullptr);
    EXPECT_EQ(p[2].r, p[0].r);
    // Stopped on its page: ended by that page's sweep.
    EXPECT_EQ(p[3].r, nullptr);
    EXPECT_EQ(p[4].r, nullptr);
    EXPECT_EQ(se->With("play"), std::vector<std::string>{"play se/rain"});
    real->Close();
}

}  // namespace
