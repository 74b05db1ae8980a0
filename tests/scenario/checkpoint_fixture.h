// Shared set-up of the backlog, checkpoint and continual-effect tests: a player whose
// frames, snapshots and page node the tests can reach.
#pragma once
#include <string>

#include "scenario/checkpoint.h"
#include "scenario_fixture.h"

namespace sctest {

class StatePlayer : public QLibScenario {
public:
    using QLibScenario::m_frames;
    using QLibScenario::m_pageInfo;
    using QLibScenario::PopFrame;
    // Pushes a frame whose current label is big + "." + sub (or big alone).
    ExecFrame* Push(const std::string& big, const std::string& sub = "", int32_t line = 0) {
        ExecFrame* frame = PushFrame();
        frame->label.bigLabel = big;
        frame->label.subName = sub;
        frame->label.fullName = sub.empty() ? big : big + "." + sub;
        frame->line = line;
        return frame;
    }
};

class StateTest : public ScenarioTest {
protected:
    ref_ptr<StatePlayer> sp = MakeRef<StatePlayer>();

    void SetUp() override {
        ASSERT_EQ(sp->Open(system.Get(), false), QLIB_S_OK);
        ASSERT_EQ(sp->NewGame(nullptr), QLIB_S_OK);
        // A game that has shown a page with text already (a new game has no uid yet).
        sp->GetLocalCDB()->CreateString("game/save/uid")->Set("UID0");
    }
    void TearDown() override { sp->Close(); }

public:
    static std::string Text(IQCDBNode* node, const char* path) {
        IQCDBDataString* s = node ? GetCDBString(node, path) : nullptr;
        return s ? s->Get() : "<none>";
    }

protected:
    static ref_ptr<IQCDBNode> Page(const std::string& text, const std::string& voice = "",
                                   const std::string& trueName = "", const std::string& name = "") {
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        page->CreateString("text/text")->Set(text.c_str());
        if (!voice.empty()) page->CreateString("text/voice")->Set(voice.c_str());
        if (!trueName.empty()) page->CreateString("text/true_name")->Set(trueName.c_str());
        if (!name.empty()) page->CreateString("text/name")->Set(name.c_str());
        return page;
    }
    // What the run loop does for one page with text: a checkpoint on the page node of
    // the previous page (marked "C<text>"), the page is recorded, a new save uid.
    void PlayLine(const std::string& text, bool endsEntry = true) {
        sp->GetPageCDB()->CreateString("mark")->Set(("C" + text).c_str());
        sp->Checkpoint("");
        ref_ptr<IQCDBNode> page = Page(text);
        sp->AddHistoryPage(page.Get(), endsEntry);
        // Distinct uids without waiting for the wall clock.
        static int serial = 0;
        sp->GetLocalCDB()->CreateString("game/save/uid")->Set(("UID" + std::to_string(++serial)).c_str());
    }
};

}  // namespace sctest
