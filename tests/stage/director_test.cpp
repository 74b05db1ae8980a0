/*
 * Checks a director's life from opening to destruction, and the transition helpers that step
 * frames and drive the scene fader. The tests open a director through the fixture, change its
 * layers, windows or handlers, and then read back the director, the sprite tree and the player.
 * Attaching to and leaving the stage are checked after a Step, because the tree is brought up to
 * date by running frames. Starting adds the request handlers to the player, and both ending and
 * destroying the director must take them away again. Message boxes are captured where a failure is
 * expected to raise one.
 */
#include "director_fixture.h"
#include "platform/message_box.h"
#include "stage/cross_fade.h"

using namespace directortest;

namespace {

class DirectorCoreTest : public DirectorFixture {};

}  // namespace

TEST_F(DirectorCoreTest, OpenMakesTheStandardLayers) {
    // The cast gives the null pointer a type: the fixture's function returns the same director
    // type it is passed, and a bare nullptr has none to deduce.
    OpenDirector(static_cast<QLibScDirector*>(nullptr), false);
    EXPECT_TRUE(director->IsOpen());
    ASSERT_NE(director->GetStageSprite(), nullptr);
    EXPECT_EQ(director->GetStageSprite()->GetParent(), root.Get());
    ASSERT_EQ(director->GetLayerCount(), 3);
    EXPECT_STREQ(director->GetLayerName(0), "bg");
    EXPECT_STREQ(director->GetLayerName(1), "cg");
    EXPECT_STREQ(director->GetLayerName(2), "ov");
    EXPECT_EQ(director->GetLayerAt(0)->GetPriority(), 0);
    EXPECT_EQ(director->GetLayerAt(1)->GetPriority(), 12);
    EXPECT_EQ(director->GetLayerAt(2)->GetPriority(), 15);
    // Indexes just outside 0 to 2 give null, so callers can probe without checking the count
    // first.
    EXPECT_EQ(director->GetLayerName(-1), nullptr);
    EXPECT_EQ(director->GetLayerName(3), nullptr);
    EXPECT_GE(frames, 2);
}

TEST_F(DirectorCoreTest, LayerRegistry) {
    OpenDirector(static_cast<QLibScDirector*>(nullptr), false);
    IQScLayer* bg = director->GetLayer("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->GetParent(), director->GetStageSprite());

    // A second layer under the same name replaces the entry, and the replaced layer
    // leaves the stage instead of drawing on unreachable.
    Step();  // the layers join the stage
    // Holds the old layer alive after the registry drops it, so its detachment can still be
    // examined below.
    ref_ptr<IQScLayer> keepOld(bg);
    EXPECT_EQ(director->AddLayer("bg", 5), QLIB_S_OK);
    IQScLayer* bg2 = director->GetLayer("bg");
    ASSERT_NE(bg2, nullptr);
    EXPECT_NE(bg2, bg);
    // Still three, because the name was already there: adding under a known name replaces and does
    // not append.
    EXPECT_EQ(director->GetLayerCount(), 3);
    Step();
    EXPECT_FALSE(keepOld->IsAttached());
    EXPECT_EQ(bg2->GetPriority(), 5);

    // A layer that already has a parent keeps it.
    ref_ptr<QLibScLayer> placed(new QLibScLayer);
    root->AddChild(placed.Get(), 7);
    // The layer gets its name in the registry but is not moved to the stage; its parent stays the
    // root.
    director->SetLayer("zz", placed.Get(), 99);
    Step();
    EXPECT_EQ(placed->GetParent(), root.Get());
    EXPECT_STREQ(director->GetLayerName(3), "zz");

    // Removing closes the layer and erases the name; unknown names change nothing.
    EXPECT_EQ(director->RemoveLayer("cg"), QLIB_S_OK);
    EXPECT_EQ(director->RemoveLayer("nothing"), QLIB_S_OK);
    EXPECT_EQ(director->GetLayer("cg"), nullptr);
    // bg, cg, ov and zz made four, less cg gives three. Removing the unknown name also returns OK.
    EXPECT_EQ(director->GetLayerCount(), 3);

    // "st..." names are stand slots, never map entries (no stand manager: none).
    director->SetLayer("stage", placed.Get(), 0);
    // "stage" merely begins with "st", and that is enough to keep it out of the map, so ordinary
    // layers need names with another beginning.
    EXPECT_EQ(director->GetLayer("stage"), nullptr);
    EXPECT_EQ(director->GetLayer(nullptr), nullptr);
}

TEST_F(DirectorCoreTest, WindowsOnTheStage) {
    OpenDirector(static_cast<QLibScDirector*>(nullptr), false);
    ref_ptr<FakeTextWindow> text(new FakeTextWindow);
    ref_ptr<FakeMenuWindow> menu(new FakeMenuWindow);
    director->SetTextWindow(text.Get());
    director->SetMenuWindow(menu.Get());
    Step();
    EXPECT_EQ(director->GetTextWindow(), text.Get());
    EXPECT_EQ(director->GetMenuWindow(), menu.Get());
    EXPECT_EQ(text->GetParent(), director->GetStageSprite());
    // A higher priority number than the standard layers have, which use 0, 12 and 15.
    EXPECT_EQ(text->GetPriority(), 100);
    EXPECT_FALSE(menu->IsAttached()) << "the choice window is placed only while a menu runs";

    // Null takes the window out of the director and off the stage. The local reference keeps the
    // object alive for the last check.
    director->SetTextWindow(nullptr);
    director->SetMenuWindow(nullptr);
    Step();
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    EXPECT_EQ(director->GetMenuWindow(), nullptr);
    EXPECT_FALSE(text->IsAttached());
}

TEST_F(DirectorCoreTest, StartNeedsAnOpenDirector) {
    // Must exist before Start is called, so that the error box is caught and can be counted.
    platform::MessageBoxCapture boxes;
    // A director that was never opened: Start has to fail before it stores the player or adds any
    // handler.
    director.Reset(new QLibScDirector);
    EXPECT_EQ(director->Start(player.Get()), QLIB_E_FAIL);
    EXPECT_EQ(director->GetPlayer(), nullptr);
    EXPECT_FALSE(player->HasRequest("quit"));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(DirectorCoreTest, StartAndEnd) {
    OpenDirector();
    EXPECT_EQ(director->GetPlayer(), player.Get());
    ASSERT_NE(director->GetVoiceMng(), nullptr);
    ASSERT_NE(director->GetMusicMng(), nullptr);
    EXPECT_EQ(director->GetMusicMng()->GetParent(), root.Get());
    // The same name table is walked after End, so a request added to it is checked for both
    // registration and removal.
    for (const char* name : QLibScDirector::kRequestNames) EXPECT_TRUE(player->HasRequest(name)) << name;

    player->PostRequest("quit", "");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_EXIT);

    Step();
    // An own reference, since the director's getter returns null after End and the manager's
    // detachment must still be checked.
    ref_ptr<QLibScMusicMng> music(director->GetMusicMng());
    EXPECT_EQ(director->End(), QLIB_S_OK);
    Step();
    EXPECT_EQ(director->GetPlayer(), nullptr);
    EXPECT_EQ(director->GetVoiceMng(), nullptr);
    EXPECT_EQ(director->GetMusicMng(), nullptr);
    EXPECT_FALSE(music->IsAttached());
    // Nothing of the ended director stays callable through the player.
    for (const char* name : QLibScDirector::kRequestNames) EXPECT_FALSE(player->HasRequest(name)) << name;
}

namespace {
// A derived director whose "quit" handler answers otherwise.
class StayingDirector : public QLibScDirector {
public:
    // Returns CONTINUE where the base handler returns EXIT, so the result alone shows which of the
    // two ran.
    QLIB_SC_SEQ_RESULT OnQuit(const char*, const char*, IQScPlayer*) override {
        ++quits;
        return QLIB_SC_SEQ_CONTINUE;
    }
    int quits = 0;
};
}  // namespace

TEST_F(DirectorCoreTest, HandlersDispatchToTheDerivedDirector) {
    // The raw pointer is only borrowed; the fixture's director reference owns the object and keeps
    // it valid for the count.
    StayingDirector* d = OpenDirector(new StayingDirector);
    player->PostRequest("quit", "");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(d->quits, 1);
}

TEST_F(DirectorCoreTest, DestroyedDirectorLeavesNoHandlers) {
    OpenDirector();
    director->Close();
    // Dropping the last reference without End must still remove the handlers, or the player would
    // later call into a destroyed object.
    director.Release();  // never ended
    EXPECT_FALSE(player->HasRequest("quit"));
    // A request nobody serves any more is said, with its name.
    platform::MessageBoxCapture boxes;
    player->PostRequest("quit", "");
    EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_ERROR);
    // Stops the test here if there is no box, since the next line reads the first one.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("(quit)"), std::string::npos) << boxes.Boxes()[0].text;
}

TEST_F(DirectorCoreTest, CloseTakesTheStageAway) {
    OpenDirector(static_cast<QLibScDirector*>(nullptr), false);
    // Taken before Close and used after it, which works because the director keeps the sprite
    // itself until the next Open and only detaches it.
    QLibSprite* stage = director->GetStageSprite();
    ASSERT_NE(director->GetManagerJob(), nullptr);
    EXPECT_EQ(director->Close(), QLIB_S_OK);
    Step();
    EXPECT_FALSE(director->IsOpen());
    EXPECT_EQ(director->GetManagerJob(), nullptr);
    EXPECT_EQ(director->GetLayerCount(), 0);
    EXPECT_EQ(director->GetStageSprite(), stage) << "kept until the next Open";
    EXPECT_FALSE(stage->IsAttached());
}

TEST_F(DirectorCoreTest, HooksAndReports) {
    OpenDirector();
    // The base hook answers 1 for either flag, even with a null sequence.
    EXPECT_EQ(director->ExecSequence(nullptr, true), 1);
    EXPECT_EQ(director->ExecSequence(nullptr, false), 1);
    // The arguments are formatted before the text reaches the player, which records one finished
    // line.
    director->ReportError("bad %s %d", "thing", 3);
    ASSERT_EQ(player->errors.size(), 1u);
    EXPECT_EQ(player->errors[0], "bad thing 3");
    EXPECT_FALSE(director->IsNextPageRequested());
    director->RequestNextPage();
    EXPECT_TRUE(director->IsNextPageRequested());
}

namespace {
class TransitionTest : public DirectorFixture {};
}  // namespace

TEST_F(TransitionTest, FrameStepsAndFades) {
    WaitFrame();
    EXPECT_EQ(frames, 1);
    // Without a scene fader the transitions only step their frames.
    PrepareTransition();
    // One frame from WaitFrame and two from PrepareTransition make 3; RunTransition adds two more.
    // Its 500 ms are not waited out, as there is no fader to wait for.
    EXPECT_EQ(frames, 3);
    RunTransition(new SfCrossFade(4), 500);
    EXPECT_EQ(frames, 5);

    QLibSceneFader* fader = UseSceneFader();
    PrepareTransition();
    EXPECT_TRUE(fader->IsPrepared());
    frames = 0;
    // Steps two frames and leaves the fade running, unlike RunTransition, which comes back only
    // when the fade is over.
    StartTransition(new SfCrossFade(4), 160);
    EXPECT_EQ(frames, 2) << "returns without waiting";
    EXPECT_TRUE(fader->IsFading());
    PrepareTransition();
    // Reset after the preparation, so only the frames of the run itself are counted.
    frames = 0;
    RunTransition(new SfCrossFade(4), 160);
    EXPECT_FALSE(fader->IsFading());
    // The fade needs at least its duration in frames: at 16 ms a frame, for example, 160 ms would
    // take 10.
    EXPECT_GE(frames, 160 / int(frameMs));

    // Without an application nothing steps and nothing waits.
    UnregisterApp();
    // All the frame counts from here must stay 0, even for a fade of 1000 ms.
    frames = 0;
    PrepareTransition();
    RunTransition(new SfCrossFade(4), 1000);
    EXPECT_EQ(frames, 0);
}

TEST_F(DirectorCoreTest, StandLayerNames) {
    OpenDirector();
    // Whatever the stand manager answers, such names never reach the map.
    director->SetLayer("st3", director->GetLayer("bg"), 0);
    EXPECT_EQ(director->GetLayer("st3"), director->GetStandLayer(3));
    // The slot number is read from the character right after "st". A space there ends it at once
    // and gives slot 0, where a plain atoi would skip the space and read 3.
    EXPECT_EQ(director->GetLayer("st 3"), director->GetStandLayer(0));
    // Digits are read up to the first other character, so "12x" means slot 12.
    EXPECT_EQ(director->GetLayer("st12x"), director->GetStandLayer(12));
}
