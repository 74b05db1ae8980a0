// Continual effects: storing, replacing, marking, ageing and the scope rule.
#include <gtest/gtest.h>

#include "checkpoint_fixture.h"

namespace sctest {
namespace {

// Checks how continual effects live under effect/continual in the page tree and when they are
// removed. An effect records the frame count, run depth and big label it was started under.
// PruneContinualEffects compares these with the current state: an effect from another run depth
// stays, while one of the same depth goes when its frame has returned or has moved to another big
// label. A mark carries an effect over one such change. Most records are filled by hand through
// AddEffect and pruned directly; the last test leaves the pruning to the run loop.
class ContinualEffectsTest : public StateTest {
protected:
    // Adds an effect as BuildPage leaves it in an effect line.
    void AddEffect(const char* id, int32_t level, int32_t runDepth, const char* bigLabel) {
        ref_ptr<IQCDBNode> e = CreateCDBNode();
        e->CreateString("command")->Set("shake");
        e->CreateString("sys/label")->Set(bigLabel);
        e->CreateLong("sys/lifetime")->Set(0);
        e->CreateLong("sys/stack_level")->Set(level);
        e->CreateLong("sys/exec_count")->Set(runDepth);
        sp->AddContinualEffect(id, e.Get());
    }
    // Looks the effect up afresh and gives null when it is gone, since pruning or replacing may
    // remove the node an earlier pointer named.
    IQCDBNode* Effect(const char* id) {
        return sp->GetPageCDB()->FindNode((std::string("effect/continual/") + id).c_str());
    }
};

TEST_F(ContinualEffectsTest, AddReplacesRemoveAndMark) {
    ref_ptr<IQCDBNode> first = CreateCDBNode();
    first->CreateString("command")->Set("a");
    first->CreateString("param")->Set("x");
    sp->AddContinualEffect("fx", first.Get());
    ref_ptr<IQCDBNode> second = CreateCDBNode();
    second->CreateString("command")->Set("b");
    sp->AddContinualEffect("fx", second.Get());
    ASSERT_NE(Effect("fx"), nullptr);
    EXPECT_EQ(Text(Effect("fx"), "command"), "b");
    EXPECT_EQ(Effect("fx")->GetData("param"), nullptr);  // replaced completely

    // An unknown id is accepted, but the mark must not create an entry for it.
    EXPECT_EQ(sp->MarkContinualEffect("missing"), QLIB_S_OK);
    EXPECT_EQ(Effect("missing"), nullptr);
    sp->MarkContinualEffect("fx");
    EXPECT_EQ(GetCDBLong(Effect("fx"), "sys/continual")->Get(), 1);

    EXPECT_EQ(sp->RemoveContinualEffect("fx"), QLIB_S_OK);
    EXPECT_EQ(Effect("fx"), nullptr);
    EXPECT_EQ(sp->RemoveContinualEffect("fx"), QLIB_S_OK);
}

TEST_F(ContinualEffectsTest, StepAgesEveryEffect) {
    AddEffect("a", 1, 1, "@s");
    ref_ptr<IQCDBNode> bare = CreateCDBNode();
    sp->AddContinualEffect("b", bare.Get());
    for (int i = 0; i < 3; ++i) sp->StepContinualEffects();
    EXPECT_EQ(GetCDBLong(Effect("a"), "sys/lifetime")->Get(), 3);
    // An effect without a lifetime counts up from 0, so three steps give 3 here too.
    EXPECT_EQ(GetCDBLong(Effect("b"), "sys/lifetime")->Get(), 3);
}

TEST_F(ContinualEffectsTest, ScopeRule) {
    struct Case {
        const char* name;
        int32_t level, runDepth;  // where the effect was started
        const char* label;
        bool kept;
    };
    // Now: two frames, run depth 1, big label "@main".
    const Case cases[] = {
        {"returned from a gosub", 3, 1, "@main", false},
        {"started in an outer frame", 1, 1, "@other", true},
        {"same depth, same big label", 2, 1, "@main", true},
        {"same depth, jumped to another big label", 2, 1, "@other", false},
        {"another run depth (inner)", 3, 2, "@x", true},
        {"another run depth (outer)", 2, 0, "@other", true},
    };
    sp->SetRunDepth(1);
    sp->Push("@start");
    sp->Push("@main", "sub");
    for (const Case& c : cases) AddEffect(c.name, c.level, c.runDepth, c.label);
    ref_ptr<IQCDBNode> bare = CreateCDBNode();  // no system items: exec_count reads 0
    sp->AddContinualEffect("bare", bare.Get());
    sp->PruneContinualEffects();
    for (const Case& c : cases) EXPECT_EQ(Effect(c.name) != nullptr, c.kept) << c.name;
    EXPECT_NE(Effect("bare"), nullptr);
    EXPECT_EQ(GetCDBLong(Effect("bare"), "sys/exec_count")->Get(), 0);
}

TEST_F(ContinualEffectsTest, MarkSurvivesOneScopeChange) {
    sp->SetRunDepth(1);
    sp->Push("@main");
    sp->Push("&sub");
    AddEffect("fx", 2, 1, "&sub");
    AddEffect("plain", 2, 1, "&sub");
    sp->MarkContinualEffect("fx");
    sp->PopFrame();  // the gosub returns
    sp->PruneContinualEffects();
    EXPECT_EQ(Effect("plain"), nullptr);
    ASSERT_NE(Effect("fx"), nullptr);
    // After the pop, level 2 is above the single remaining frame, which removes "plain". The mark
    // is spent to save "fx", which is rewritten to belong to that frame: level 1, label "@main".
    EXPECT_EQ(GetCDBLong(Effect("fx"), "sys/continual")->Get(), 0);
    EXPECT_EQ(GetCDBLong(Effect("fx"), "sys/stack_level")->Get(), 1);
    EXPECT_EQ(Text(Effect("fx"), "sys/label"), "@main");
    // Jumping to another big label at that depth now removes it.
    sp->m_frames.back().label.bigLabel = "@next";
    sp->PruneContinualEffects();
    EXPECT_EQ(Effect("fx"), nullptr);
}

TEST_F(ContinualEffectsTest, NoFrameLeftRemovesTheRunsEffects) {
    sp->SetRunDepth(1);
    AddEffect("marked", 1, 1, "@main");
    AddEffect("level0", 0, 1, "@main");
    AddEffect("nested", 1, 2, "@main");
    sp->MarkContinualEffect("marked");
    sp->PruneContinualEffects();  // the stack is empty: nothing to move to
    // Without a frame a mark cannot save an effect, and level 0 equals the frame count but has no
    // big label to match. The nested one belongs to run depth 2 and is left alone.
    EXPECT_EQ(Effect("marked"), nullptr);
    EXPECT_EQ(Effect("level0"), nullptr);
    EXPECT_NE(Effect("nested"), nullptr);
}

// Through the run loop: an effect started inside a gosub ends with the gosub, one
// started in the calling frame survives the return.
TEST_F(ContinualEffectsTest, GosubInARunningScenario) {
    // Plays "outer", enters "&sub" for "inner", then returns to "*back" and plays "after", so the
    // second page is the only one inside the gosub.
    ref_ptr<IQStream> csv = MemStream(Csv({{"%line%", "%seq%", "%text%"},
                                           {"1", "@main", ""},
                                           {"2", "", "outer"},
                                           {"3", Q("$gosub sub,back"), ""},
                                           {"4", "*back", ""},
                                           {"5", "", "after"},
                                           {"6", "&sub", ""},
                                           {"7", "", "inner"},
                                           {"8", "$return", ""}}));
    ASSERT_EQ(sp->AppendFile(csv.Get(), "g.csv"), QLIB_S_OK);
    std::vector<std::vector<std::string>> seen;
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
    director->onPlay = [&](IQCDBNode* page) {
        std::string text = Text(page, "text/text");
        // The gosub adds a frame, so "inner" is stored one level above "outer" and lies above the
        // stack after the return.
        int32_t level = int32_t(sp->GetFrames().size());
        std::string big = sp->GetCurrentFrame() ? sp->GetCurrentFrame()->label.bigLabel : "";
        if (text == "outer") AddEffect("outer", level, sp->GetRunDepth(), big.c_str());
        if (text == "inner") AddEffect("inner", level, sp->GetRunDepth(), big.c_str());
        std::vector<std::string> ids;
        if (IQCDBNode* effects = page->FindNode("effect/continual")) {
            QLibCDBEnum* it = effects->BeginChild();
            while (IQCDBNode* e = effects->NextChild(it)) ids.push_back(e->GetName());
            effects->EndChild(it);
        }
        seen.push_back(ids);
        return QLIB_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(sp->NewGame("main"), QLIB_S_OK);
    ASSERT_EQ(sp->Run(director.Get()), QLIB_S_OK);
    ASSERT_EQ(director->Texts(), (std::vector<std::string>{"outer", "inner", "after"}));
    // The page handed to onPlay shows the live tree, so "inner" is listed in the same call that
    // adds it.
    EXPECT_EQ(seen[1], (std::vector<std::string>{"inner", "outer"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"outer"}));
}

}  // namespace
}  // namespace sctest
