// Requests, macros called by the director, event replays and the pending load.
#include "core/app_base.h"
#include "core/callback.h"
#include "platform/message_box.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

using Handler = QLibFunctionCallBackProc<QLIB_SC_SEQ_RESULT(const char*, const char*, IQScPlayer*)>;
using Texts = std::vector<std::string>;

// Lets the tests post and dispatch without a real run. DispatchRequest serves a request at run
// depth 1 and at no other depth tried here, so SetUp sets that depth by hand.
class Requests : public ScenarioTest {
protected:
    Texts calls;
    // Makes a handler that logs each call as "name:param" and returns the given result. It
    // captures the fixture by pointer, so it may be called only while the fixture lives.
    ref_ptr<Handler> Recorder(QLIB_SC_SEQ_RESULT result = QLIB_SC_SEQ_CONTINUE) {
        return MakeRef<Handler>([this, result](const char* name, const char* param, IQScPlayer*) {
            // Appending a null param would be undefined, so this relies on the player handing over
            // an empty text when null was posted.
            calls.push_back(std::string(name) + ":" + param);
            return result;
        });
    }
    void SetUp() override {
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        player->SetRunDepth(1);  // as inside the outermost run
    }
    // Runs even after a failed ASSERT in a test, so the depth set by hand is back at 0 in either
    // case.
    void TearDown() override { player->SetRunDepth(0); }
};

TEST_F(Requests, PostingAndDispatching) {
    auto a = Recorder();
    // EXIT differs from the CONTINUE of an idle dispatch, so the result below can come only from
    // this handler.
    auto b = Recorder(QLIB_SC_SEQ_EXIT);
    player->RegisterRequest("a", a.Get());
    player->RegisterRequest("b", b.Get());

    // Nothing pending: CONTINUE.
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    // The later post replaces the earlier one; a null parameter is the empty text.
    player->PostRequest("a", "1");
    player->PostRequest("b", nullptr);
    EXPECT_STREQ(player->GetPendingRequest(), "b");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(calls, Texts{"b:"});
    // Dispatching uses the request up; a second dispatch would find nothing.
    EXPECT_EQ(player->GetPendingRequest(), nullptr);

    // A name without handler is posted and yields ERROR (and says so).
    platform::MessageBoxCapture boxes;
    player->PostRequest("none", "x");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_ERROR);
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    // Only the outermost run dispatches.
    player->PostRequest("a", "deep");
    // Too deep, and further down too shallow: both dispatches return CONTINUE like an idle one,
    // but the request stays pending until the depth is 1 again.
    player->SetRunDepth(2);
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    EXPECT_STREQ(player->GetPendingRequest(), "a");
    player->SetRunDepth(0);
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    player->SetRunDepth(1);
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    // One "a:deep" after three dispatches shows that the two at the wrong depth did not call the
    // handler.
    EXPECT_EQ(calls, (Texts{"b:", "a:deep"}));

    player->PostRequest("a", "dropped");
    EXPECT_EQ(player->ClearPendingRequest(), QLIB_S_OK);
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    // The CONTINUE above would also come from a served request, so the unchanged count is what
    // proves that the request was dropped.
    EXPECT_EQ(calls.size(), 2u);
}

// A request nobody serves (a misspelled name in a script or a menu) is not dropped
// silently: the error channel names it, once per name however often it comes.
TEST_F(Requests, AnUnservedNameIsReportedOnceWithItsName) {
    auto a = Recorder();
    player->RegisterRequest("save", a.Get());
    platform::MessageBoxCapture boxes;
    // Three posts of "sav" and two of "laod" must give two boxes, in the order in which the names
    // first came up. The served "save" between them must not make "sav" be reported afresh.
    for (const char* name : {"sav", "save", "sav", "laod", "sav", "laod"}) {
        player->PostRequest(name, "1");
        EXPECT_EQ(player->DispatchRequest(), std::string(name) == "save" ? QLIB_SC_SEQ_CONTINUE : QLIB_SC_SEQ_ERROR)
            << name;
        // An unserved request is used up as well; left pending, it would fail again at each
        // dispatch.
        EXPECT_EQ(player->GetPendingRequest(), nullptr) << name;
    }
    EXPECT_EQ(calls, Texts{"save:1"});
    const auto seen = boxes.Boxes();
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].text.find("(sav)"), std::string::npos) << seen[0].text;
    EXPECT_NE(seen[1].text.find("(laod)"), std::string::npos) << seen[1].text;
}

TEST_F(Requests, EnablingAndDisabling) {
    auto a = Recorder();
    player->RegisterRequest("a", a.Get());
    EXPECT_TRUE(player->AreRequestsEnabled());
    player->PostRequest("a", "before");
    // Switching requests off stops new posts but keeps the one already pending: "before" is still
    // dispatched, and "while off" neither replaces it nor follows it.
    player->EnableRequests(false);
    EXPECT_FALSE(player->AreRequestsEnabled());
    player->PostRequest("a", "while off");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(calls, Texts{"a:before"});
    player->EnableRequests(true);

    // The disabled flag belongs to a registered entry, so an unknown name cannot be given one.
    EXPECT_EQ(player->SetRequestDisabled("unknown", true), QLIB_E_FAIL);
    EXPECT_FALSE(player->IsRequestDisabled("unknown"));
    EXPECT_EQ(player->SetRequestDisabled("a", true), QLIB_S_OK);
    EXPECT_TRUE(player->IsRequestDisabled("a"));
    player->PostRequest("a", "disabled");
    // A post under a disabled name is ignored at once, not held back until the name is enabled.
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    // Registering again clears the flag; registering null removes the entry.
    player->RegisterRequest("a", a.Get());
    EXPECT_FALSE(player->IsRequestDisabled("a"));
    player->RegisterRequest("nothing", nullptr);
    player->RegisterRequest("a", nullptr);
    // Fails as for the unknown name above, which shows that registering null took the entry away.
    EXPECT_EQ(player->SetRequestDisabled("a", true), QLIB_E_FAIL);
}

TEST_F(Requests, HandlerPostingDuringItsCall) {
    // Counts the handler's calls, not nested ones. The first call alone posts again, which keeps
    // the test from going on without end.
    int depth = 0;
    auto self = MakeRef<Handler>([&](const char*, const char* param, IQScPlayer* p) {
        calls.push_back(param);
        EXPECT_TRUE(p->IsRequestRunning());
        if (++depth == 1) {
            p->PostRequest("self", "again");
            EXPECT_EQ(p->GetPendingRequest(), nullptr);  // invisible while the handler runs
            // A dispatch from inside a handler does nothing. Were the new request served here, it
            // would no longer be pending after the outer dispatch.
            EXPECT_EQ(p->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
        }
        return QLIB_SC_SEQ_CONTINUE;
    });
    player->RegisterRequest("self", self.Get());
    player->PostRequest("self", "first");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->IsRequestRunning());
    // The request posted by the handler shows up once the handler has returned; finishing "first"
    // must not wipe it.
    EXPECT_STREQ(player->GetPendingRequest(), "self");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(calls, (Texts{"first", "again"}));
}

TEST_F(Requests, PendingLoad) {
    // A made-up address that is never followed. It shows that a failing GetPendingLoad leaves the
    // output pointer untouched.
    IQStream* out = reinterpret_cast<IQStream*>(0x1);
    EXPECT_FALSE(player->HasPendingLoad());
    EXPECT_EQ(player->GetPendingLoad(&out), QLIB_E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IQStream*>(0x1));
    ref_ptr<IQStream> first = MemStream("1");
    ref_ptr<IQStream> second = MemStream("2");
    player->SetPendingLoad(first.Get());
    player->SetPendingLoad(second.Get());
    // An ASSERT, since after a failure the pointer would still be the made-up one and Release
    // would be called on it.
    ASSERT_EQ(player->GetPendingLoad(&out), QLIB_S_OK);
    EXPECT_EQ(out, second.Get());
    // GetPendingLoad hands out a reference of its own, which the caller has to release.
    out->Release();
    player->SetPendingLoad(nullptr);
    EXPECT_FALSE(player->HasPendingLoad());
    player->SetPendingLoad(first.Get());
    EXPECT_EQ(player->ClearPendingLoad(), QLIB_S_OK);
    EXPECT_FALSE(player->HasPendingLoad());
}

// Macros called by the director, and event replays.
class NestedRuns : public ScenarioTest {
protected:
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
    void SetUp() override {
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        // The blank row ends "main" before "mac". Without that end the run would go on into the
        // macro page by itself, and the tests count that page once, from the call.
        ASSERT_EQ(Append("main", {{"%line%", "%seq%", "%text%"},
                                  {"1", "@main", ""},
                                  {"2", "", "outer one"},
                                  {"3", "", "outer two"},
                                  {"", "", ""},
                                  {"10", "@mac", ""},
                                  {"11", "", "macro page"},
                                  {"", "", ""}}),
                  QLIB_S_OK);
    }
    Texts Args() {
        Texts a;
        for (int n = 1; n <= 9; ++n) {
            IQCDBDataString* s = GetCDBString(player->GetLocalCDB(), ("define/arg" + std::to_string(n)).c_str());
            a.push_back(s ? s->Get() : "<none>");
        }
        return a;
    }
};

TEST_F(NestedRuns, MacroArgumentsAndRestoredState) {
    std::vector<Texts> seen;
    std::vector<int32_t> depths;
    bool called = false;
    // Gets the pages of the outer run and those of the macro alike, because the macro is called
    // with a null director and then plays on the running one. The page text tells them apart.
    director->onPlay = [&](IQCDBNode* page) {
        std::string text = GetCDBString(page, "text/text")->Get();
        if (text == "macro page") {
            seen.push_back(Args());
            depths.push_back(player->GetRunDepth());
            EXPECT_FALSE(player->GetCheckpointsEnabled());
        } else if (!called) {
            // Set before the call, so that the second outer page does not call the macro again.
            called = true;
            for (int n = 1; n <= 9; ++n)
                player->GetLocalCDB()->CreateString(("define/arg" + std::to_string(n)).c_str())->Set("old");
            // Frame count and row are noted as plain numbers, to be compared with what the player
            // reports once the macro is over.
            const size_t frames = player->GetFrames().size();
            const auto* current = player->GetCurrentFrame();
            const int32_t row = current->row;
            EXPECT_EQ(player->CallMacro(nullptr, "mac", "x", "y", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
                      QLIB_S_OK);
            EXPECT_EQ(player->GetFrames().size(), frames);
            EXPECT_EQ(player->GetCurrentFrame()->row, row);
            EXPECT_EQ(player->GetRunDepth(), 1);
            EXPECT_EQ(player->GetDirector(), director.Get());
            EXPECT_TRUE(player->GetCheckpointsEnabled());
            // The arguments are emptied after the call, not put back: the "old" values are lost.
            EXPECT_EQ(Args(), Texts(9, ""));
            // A missing label changes nothing.
            EXPECT_EQ(player->CallMacro(nullptr, "missing", "z", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
                      QLIB_S_OK);
            EXPECT_EQ(player->GetFrames().size(), frames);
            EXPECT_EQ(player->GetRunDepth(), 1);
        }
        return QLIB_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    ASSERT_EQ(seen.size(), 1u);
    // Arguments passed as null arrive as empty texts and replace the "old" values set before the
    // call.
    EXPECT_EQ(seen[0], (Texts{"x", "y", "", "", "", "", "", "", ""}));
    EXPECT_EQ(depths, std::vector<int32_t>{2});
    EXPECT_EQ(director->Texts(), (Texts{"outer one", "macro page", "outer two"}));
}

// With a director of its own a macro needs no run around it: it is framed by Start and End like a
// full run, and the player lets go of the director afterwards.
TEST_F(NestedRuns, MacroWithOwnDirectorOutsideARun) {
    ASSERT_EQ(player->CallMacro(director.Get(), "mac", "a", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
              QLIB_S_OK);
    EXPECT_EQ(director->Texts(), Texts{"macro page"});
    EXPECT_EQ(director->calls.front().what, "Start");
    EXPECT_EQ(director->calls.back().what, "End");
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_TRUE(player->IsStopped());
}

// During a replay %memory% is 1 when the last argument is true and 2 when it is false. Afterwards
// it is 0, so the 7 set beforehand does not come back.
TEST_F(NestedRuns, EventReplaySetsMemory) {
    std::vector<int32_t> memory;
    director->onPlay = [&](IQCDBNode*) {
        memory.push_back(player->GetVariable("%memory%"));
        EXPECT_EQ(player->GetRunDepth(), 1);
        return QLIB_SC_SEQ_CONTINUE;
    };
    player->SetVariable("%memory%", 7);
    ASSERT_EQ(player->RunEvent(director.Get(), "mac", true), QLIB_S_OK);
    ASSERT_EQ(player->RunEvent(director.Get(), "mac", false), QLIB_S_OK);
    EXPECT_EQ(memory, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(player->GetVariable("%memory%"), 0);
    EXPECT_TRUE(player->GetCheckpointsEnabled());
    EXPECT_EQ(player->GetRunDepth(), 0);
}

// A quit raised by a frame step inside a macro or an event replay unwinds through
// it: the player is left as it was before the nested run began.
class QuitAfterFrames : public QLibAppBase {
public:
    int frames = 0;
    int quitAt = 5;
    void DoFrame() override {
        // Tested for equality, so an application asks to quit once unless its counter is set back
        // to 0.
        if (++frames == quitAt) RequestQuit(0);
        QLibAppBase::DoFrame();
    }
};

// Adds a label that never ends by itself and an application that quits at its fifth frame, so
// leaving the nested run depends on the quit exception alone.
class NestedQuit : public NestedRuns {
protected:
    ref_ptr<QuitAfterFrames> app = MakeRef<QuitAfterFrames>();
    void SetUp() override {
        NestedRuns::SetUp();
        // A label that jumps to itself without a page: only frame steps end it.
        ASSERT_EQ(Append("spin", {{"%line%", "%seq%", "%text%"}, {"1", "@spin", ""}, {"2", "$go spin", ""}}),
                  QLIB_S_OK);
        RegisterCurrentApp(app.Get());
    }
    void TearDown() override { RegisterCurrentApp(nullptr); }
    // The state expected after the exception, for both kinds of nested run. The arguments are
    // checked for macros alone, as an event replay is given none.
    void ExpectRestored(bool macro) {
        EXPECT_EQ(player->GetRunDepth(), 0);
        EXPECT_EQ(player->GetDirector(), nullptr);
        EXPECT_TRUE(player->GetCheckpointsEnabled());
        EXPECT_EQ(player->GetVariable("%memory%"), 0);
        if (macro) {
            EXPECT_EQ(Args(), Texts(9, ""));
        }
    }
};

TEST_F(NestedQuit, OutsideARun) {
    // Pass 0 calls a macro, pass 1 replays an event.
    for (int event = 0; event < 2; ++event) {
        SCOPED_TRACE(event);
        app->frames = 0;
        if (event)
            EXPECT_THROW(player->RunEvent(director.Get(), "spin", true), QLibAppQuitException);
        else
            EXPECT_THROW(player->CallMacro(director.Get(), "spin", "a", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
                         QLibAppQuitException);
        EXPECT_EQ(app->frames, 5);
        ExpectRestored(!event);
        // Nothing was running before the call, so no frame may be left over.
        EXPECT_TRUE(player->GetFrames().empty());
        // The quit request stays with the application: a new one for what follows.
        app = MakeRef<QuitAfterFrames>();
        // Far beyond what the short "main" run needs, so no quit cuts it off.
        app->quitAt = 1000000;
        RegisterCurrentApp(app.Get());
        // The player runs again as usual.
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
        EXPECT_EQ(player->GetRunDepth(), 0);
        // Back to an application with the default quitAt of 5 for the next pass.
        app = MakeRef<QuitAfterFrames>();
        RegisterCurrentApp(app.Get());
    }
}

TEST_F(NestedQuit, InsideARun) {
    for (int event = 0; event < 2; ++event) {
        SCOPED_TRACE(event);
        // Also marks whether the nested run was started: -1 until the first page stores its row.
        int32_t outerRow = -1;
        director->onPlay = [&](IQCDBNode*) {
            if (outerRow >= 0) return QLIB_SC_SEQ_CONTINUE;
            outerRow = player->GetCurrentFrame()->row;
            // Frames already counted in the outer run must not bring the quit forward; the five
            // are counted from here, inside "spin".
            app->frames = 0;
            if (event)
                player->RunEvent(nullptr, "spin", false);
            else
                player->CallMacro(nullptr, "spin", "a", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
            return QLIB_SC_SEQ_CONTINUE;
        };
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        EXPECT_THROW(player->Run(director.Get()), QLibAppQuitException);
        // The exception passes through the outer run as well, so depth and director are those of a
        // player that is not running.
        ExpectRestored(!event);
        // The outer run's frames came back.
        ASSERT_EQ(player->GetFrames().size(), 1u);
        EXPECT_EQ(player->GetCurrentFrame()->row, outerRow);
        app = MakeRef<QuitAfterFrames>();
        RegisterCurrentApp(app.Get());
    }
}

}  // namespace
