/*
 * Tests the manager that keeps the stands of a page: page nodes go in, and records, layers, queues
 * of entering and leaving names, and timed moves come out. Apply sets and marks the stands of a
 * page and queues the rest as leaving; ArrangeStands then turns the queues into moves, which Frame
 * runs. The mode decides how: "stmove" slides and fades, while "scene" and "history" place stands
 * at once. FinishMoves ends the moves up to a given level and leaves higher ones running, and a
 * finished move is cleared away by the following frame.
 */
#include "stage/stand_mng.h"

#include <string>
#include <vector>

#include "core/string_util.h"
#include "sprite/sprite.h"
#include "stage_fakes.h"
#include "storage/cdb_node.h"

namespace {

// A manager whose scene fade the test switches.
class TestStandMng : public QLibStandMng {
public:
    TestStandMng() : QLibStandMng(nullptr) {}
    bool IsSceneFading() override { return fading; }
    void OnMoveStart(const char* name) override { started.push_back(name); }
    void OnMoveEnd(const char* name, bool early) override {
        // " early" marks a move that was cut short by FinishMoves, as against one that ran out by
        // itself.
        ended.push_back(std::string(name) + (early ? " early" : ""));
        QLibStandMng::OnMoveEnd(name, early);
    }
    bool fading = false;
    std::vector<std::string> started, ended;
};

// The defaults let a test name just what it varies, as in {0, "A"}. An empty name stands for a
// slot without a stand.
struct StandSpec {
    int32_t slot;
    const char* name;
    const char* cloth = "a";
    int32_t face = 0;
};

// A page node with stands in "plane/stand/%d".
ref_ptr<IQCDBNode> MakePage(const std::vector<StandSpec>& stands) {
    ref_ptr<IQCDBNode> page = CreateCDBNode();
    for (const StandSpec& s : stands) {
        // GetNode creates the missing nodes along the path, so the page needs no setup before its
        // first stand.
        IQCDBNode* n = page->GetNode(QLibFormatString("plane/stand/%d", s.slot).c_str());
        n->CreateString("name")->Set(s.name);
        n->CreateString("cloth")->Set(s.cloth);
        n->CreateLong("face")->Set(s.face);
    }
    return page;
}

// Unlike GetNode this creates nothing: a slot that is not on the page gives null, which Apply
// skips and CompareStand receives as it is.
IQCDBNode* StandNode(IQCDBNode* page, int32_t slot) {
    return page->FindNode(QLibFormatString("plane/stand/%d", slot).c_str());
}

class StandMngTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        InitRoot(1600, 1200);  // the screen the arrangement's numbers are made for
        stage = Add(root.Get(), new QLibSprite);
        mng.Reset(new TestStandMng);
        stage->AddChild(mng.Get(), 0);
        Frame();
    }
    void TearDown() override {
        // The manager sits in the tree under the root, so the test lets go of it before the base
        // fixture tears that tree down.
        mng.Release();
        StageFixture::TearDown();
    }
    ref_ptr<QLibSprite> NewSprite() {
        ref_ptr<QLibSprite> s(new QLibSprite);
        s->SetSize(10, 20);
        return s;
    }
    // Applies a page as the director does: mark and set each named stand, then queue
    // the others.
    void Apply(IQCDBNode* page, uint32_t time = 0) {
        mng->SetHidden(false);
        // Marks must be cleared before the loop and read after it: a record left unmarked by this
        // page is what RemoveUnmarked queues as leaving.
        mng->ClearMarks();
        for (int32_t i = 0; i < 10; ++i) {
            IQCDBNode* n = StandNode(page, i);
            if (!n) continue;
            const std::string name = n->CreateString("name")->Get();
            if (name.empty()) continue;
            // The temporary reference ends with this statement, so the sprite lives on only if the
            // manager's side holds one of its own.
            mng->Set(NewSprite().Get(), i, time, n);
            mng->Mark(name.c_str());
        }
        mng->RemoveUnmarked();
    }
    bool Compare(IQCDBNode* page) {
        mng->BeginCompare();
        // All ten slots are passed, empty ones as null, and the verdict is collected by
        // EndCompare. The comparison is against the records of the last applied page, so repeated
        // calls do not influence each other.
        for (int32_t i = 0; i < 10; ++i) mng->CompareStand(i, StandNode(page, i));
        return mng->EndCompare();
    }
    // Gives null for a name without a record. X uses the result unchecked, so it may be asked only
    // for stands on the stage.
    QLibScLayer* Layer(const char* name) {
        QLibStandMng::StandRecord* r = mng->FindRecord(name);
        return r ? r->layer.Get() : nullptr;
    }
    int32_t X(const char* name) { return int32_t(Layer(name)->GetPosition()[0]); }
    // Writes a move's path as text, one entry per point, with "-" for a point that has no
    // position. The named move must exist, since at() throws otherwise.
    std::vector<std::string> Points(const char* name) {
        std::vector<std::string> out;
        IQCDBNode* path = mng->GetMoves().at(name).path.Get();
        const int32_t num = GetCDBLong(path, "move/num")->Get();
        for (int32_t i = 0; i < num; ++i) {
            IQCDBData* d = path->GetData(QLibFormatString("move/%d/pos", i).c_str());
            if (!d) {
                out.push_back("-");
                continue;
            }
            auto* pos = static_cast<IQCDBDataLongArray*>(d);
            out.push_back(std::to_string(pos->Get(0)) + "," + std::to_string(pos->Get(1)));
        }
        return out;
    }

    QLibSprite* stage = nullptr;
    ref_ptr<TestStandMng> mng;
};

using PointList = std::vector<std::string>;

}  // namespace

TEST_F(StandMngTest, PlaneInfoReadsTypedItemsOnly) {
    ref_ptr<IQCDBNode> n = CreateCDBNode();
    PlaneInfo info;
    // A null node yields the defaults: no offset, full alpha and zoom 4096, which is scale 1.
    ReadPlaneInfo(nullptr, &info);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.alpha, 255);
    EXPECT_EQ(info.zoomX, 4096);
    // The second argument is the index: 0 holds x, 1 holds y.
    n->CreateLongArray("pos")->Set(10, 0);
    n->CreateLongArray("pos")->Set(-20, 1);
    n->CreateLong("alpha")->Set(0x1280);
    n->CreateString("zoom")->Set("8192,8192");  // wrong type: ignored
    ReadPlaneInfo(n.Get(), &info);
    EXPECT_EQ(info.x, 10);
    EXPECT_EQ(info.y, -20);
    EXPECT_EQ(info.alpha, 0x80) << "only the low byte counts";
    EXPECT_EQ(info.zoomX, 4096);
    EXPECT_EQ(info.zoomY, 4096);
    EXPECT_EQ(ReadPlaneInfo(n.Get(), nullptr), QLIB_S_OK);
}

// A null previous page counts as one without stands, and so does a page whose only stand has an
// empty name. If both pages have stands, or neither has, the mode stays "stmove".
TEST_F(StandMngTest, SelectModeSwitchesToSceneWhenOnlyOnePageHasStands) {
    auto withStand = MakePage({{0, "A"}});
    auto without = MakePage({});
    auto unnamed = MakePage({{2, ""}});
    struct Case {
        IQCDBNode *page, *prev;
        int32_t mode;
    } cases[] = {
        {withStand.Get(), without.Get(), QLibStandMng::kScene},
        {without.Get(), withStand.Get(), QLibStandMng::kScene},
        {withStand.Get(), nullptr, QLibStandMng::kScene},
        {withStand.Get(), withStand.Get(), QLibStandMng::kStMove},
        {without.Get(), unnamed.Get(), QLibStandMng::kStMove},
    };
    for (const Case& c : cases) {
        // Each case starts from the default mode; otherwise a kStMove row could see kScene left by
        // the row before it.
        mng->ResetMode();
        mng->SelectMode(c.page, c.prev);
        EXPECT_EQ(mng->GetMode(), c.mode);
    }
    mng->SetMode("history");
    EXPECT_EQ(mng->GetMode(), QLibStandMng::kHistory);
    mng->SetMode("Scene");
    EXPECT_EQ(mng->GetMode(), QLibStandMng::kHistory) << "names are exact";
}

TEST_F(StandMngTest, SetCreatesHiddenLayersUnderTheStageSortedBySlot) {
    auto page = MakePage({{3, "B"}, {1, "A"}, {5, ""}});
    Apply(page.Get());
    // Three slots but two records: the empty name in slot 5 makes none. The records come out by
    // slot, 1 before 3, not in the order the page was built.
    ASSERT_EQ(mng->GetRecords().size(), 2u);
    EXPECT_EQ(mng->GetRecords()[0].name, "A");
    EXPECT_EQ(mng->GetRecords()[1].name, "B");
    EXPECT_EQ(Layer("A")->GetParent(), stage);
    EXPECT_FALSE(Layer("A")->IsVisible()) << "new stands wait for their move in \"stmove\"";
    EXPECT_EQ(mng->GetLayer(3), Layer("B"));
    EXPECT_EQ(mng->GetLayer(5), nullptr);
    // The newcomers are queued by name until ArrangeStands gives them their moves.
    EXPECT_EQ(mng->GetEntered(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(StandNode(page.Get(), 1)->FindNode("plane_info")) << "reading the plane values creates the node";

    // In "scene" mode a new stand shows at once.
    mng->SetMode("scene");
    auto next = MakePage({{1, "A"}, {3, "B"}, {0, "C"}});
    Apply(next.Get());
    EXPECT_TRUE(Layer("C")->IsVisible());
    EXPECT_EQ(mng->GetRecords()[0].name, "C");

    // A stand moving to another slot keeps its layer and is sorted again.
    QLibScLayer* b = Layer("B");
    // B goes from slot 3 to 0 and C from 0 to 4, so the order becomes B, A, C. The layer must stay
    // the same object, or the picture on it would be lost with the move.
    auto moved = MakePage({{1, "A"}, {0, "B"}, {4, "C"}});
    Apply(moved.Get());
    EXPECT_EQ(Layer("B"), b);
    EXPECT_EQ(mng->GetRecords()[0].name, "B");
    EXPECT_EQ(mng->GetRecords()[2].name, "C");
}

TEST_F(StandMngTest, ComparisonRulesPerMode) {
    auto first = MakePage({{0, "A", "a", 1}});
    Apply(first.Get());
    EXPECT_FALSE(Compare(first.Get()));

    auto newcomer = MakePage({{0, "A", "a", 1}, {1, "B"}});
    EXPECT_FALSE(Compare(newcomer.Get())) << "a new character alone is no change in \"stmove\"";
    auto face = MakePage({{0, "A", "a", 2}});
    EXPECT_TRUE(Compare(face.Get()));
    auto cloth = MakePage({{0, "A", "b", 1}});
    EXPECT_TRUE(Compare(cloth.Get()));
    auto moved = MakePage({{0, "A", "a", 1}});
    // The first page has no position, which reads as 0, so x = 5 alone makes the difference here.
    StandNode(moved.Get(), 0)->GetNode("plane_info")->CreateLongArray("pos")->Set(5, 0);
    EXPECT_TRUE(Compare(moved.Get()));

    mng->SetMode("history");
    EXPECT_TRUE(Compare(newcomer.Get())) << "a new name counts in \"history\"";
    auto empty = MakePage({});
    EXPECT_TRUE(Compare(empty.Get())) << "an unseen record counts in \"history\"";
    // The same page is unchanged in "history", which shows that the two results above come from
    // the names and not from the mode itself.
    EXPECT_FALSE(Compare(first.Get()));
    mng->SetMode("scene");
    EXPECT_TRUE(Compare(first.Get())) << "\"scene\" always counts as a change";
}

TEST_F(StandMngTest, RemoveUnmarkedQueuesEachNameOnceAndHidesInSceneMode) {
    auto page = MakePage({{0, "A"}, {1, "B"}});
    mng->SetMode("scene");
    Apply(page.Get());
    auto onlyA = MakePage({{0, "A"}});
    Apply(onlyA.Get());
    // B is unmarked a second time here, yet must not be queued twice.
    Apply(onlyA.Get());
    EXPECT_EQ(mng->GetLeaving(), (std::vector<std::string>{"B"}));
    // In "scene" mode the layer is hidden as soon as it is queued, before any arrangement or
    // frame.
    EXPECT_FALSE(Layer("B")->IsVisible());
    EXPECT_TRUE(Layer("A")->IsVisible());
}

// A name still queued as leaving when the stage is reset must not make a later stand
// of that name leave.
TEST_F(StandMngTest, ResetForgetsLeavingStands) {
    auto page = MakePage({{0, "A"}});
    Apply(page.Get());
    // An empty page leaves A unmarked, which puts it in the leaving queue.
    Apply(MakePage({}).Get());
    ASSERT_EQ(mng->GetLeaving().size(), 1u);
    mng->Reset();
    EXPECT_TRUE(mng->GetLeaving().empty());
    EXPECT_TRUE(mng->GetEntered().empty());
    mng->SetMode("scene");
    Apply(page.Get());
    mng->ArrangeStands();
    // Gives a leftover leaving entry time to act: it would take the new record away during these
    // frames.
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(Layer("A"), nullptr) << "the new stand stays on stage";
    EXPECT_TRUE(Layer("A")->IsVisible());
}

// A stand that comes back on a page while it is still leaving stays on the stage and
// moves back to its place.
TEST_F(StandMngTest, AStandBackWhileLeavingStays) {
    const struct {
        const char* what;
        bool effectMove;  // an effect line's level-2 move on the page it leaves
    } cases[] = {{"its own leaving move, ended by the page turn", false}, {"a level-2 move", true}};
    for (const auto& c : cases) {
        // The cases share one manager, so each has to start from an empty stage.
        mng->Reset();
        auto both = MakePage({{0, "A"}, {1, "B"}});
        Apply(both.Get());
        mng->ArrangeStands();
        // Ends the entering moves at once, so that A and B stand at -400 and 400 before the page
        // turns.
        mng->FinishMoves(1);
        Frame();
        Apply(MakePage({{1, "B"}}).Get());
        mng->ArrangeStands();
        // This replaces A's leaving move. Being level 2, it survives FinishMoves(1) and is still
        // running when A comes back.
        if (c.effectMove) mng->AddMove("A", "-400,0|-600,0", "1000", 2, 0);
        mng->FinishMoves(1);  // the next page turn
        Apply(both.Get());
        EXPECT_TRUE(mng->GetLeaving().empty()) << c.what;
        mng->ArrangeStands();
        // The first frame starts the clocks; the other three add 1200 ms, more than the
        // arrangement's 700 ms and the 1000 ms of the level-2 move.
        for (int i = 0; i < 4; ++i) Frame(400);
        ASSERT_NE(mng->FindRecord("A"), nullptr) << c.what << ": removed although on the page";
        EXPECT_TRUE(Layer("A")->IsVisible()) << c.what;
        EXPECT_EQ(Layer("A")->GetAlpha(), 255) << c.what;
        // In the other case A's place belongs to the level-2 move, so the arrangement's -400 is
        // not expected there.
        if (!c.effectMove) {
            EXPECT_EQ(X("A"), -400) << c.what;
        }
        EXPECT_FALSE(mng->HasMoves()) << c.what;
    }
}

TEST_F(StandMngTest, ArrangementOfASecondStand) {
    auto one = MakePage({{0, "A"}});
    Apply(one.Get());
    mng->ArrangeStands();
    // A lone stand belongs at 0 and also starts there, so its move changes nothing but the alpha.
    EXPECT_EQ(Points("A"), (PointList{"0,0", "0,0"}));
    mng->FinishMoves(1);
    Frame();
    EXPECT_TRUE(mng->GetMoves().empty());

    auto two = MakePage({{0, "A"}, {1, "B"}});
    Apply(two.Get());
    mng->ArrangeStands();
    // Two stands take the ends of the spread, -400 and 400. A starts from where it stands; B
    // starts 500 further out than its place, at 900.
    EXPECT_EQ(Points("A"), (PointList{"0,0", "-400,0"}));
    EXPECT_EQ(Points("B"), (PointList{"900,0", "400,0"})) << "slides in from its side";
    EXPECT_EQ(mng->GetMoves().at("B").kind, QLibStandMng::kEntering);
    EXPECT_EQ(mng->started, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(mng->GetEntered().empty());

    // The moves wait for the scene fade, then take 700 ms.
    mng->fading = true;
    // Time spent waiting does not count: after these 200 ms the moves still begin at 0.
    Frame(100);
    Frame(100);
    EXPECT_FALSE(Layer("B")->IsVisible()) << "the newcomer stays hidden until its move starts";
    mng->fading = false;
    Frame(16);  // starts the clocks
    Frame(350);
    EXPECT_TRUE(Layer("B")->IsVisible());
    EXPECT_LT(X("A"), 0);
    EXPECT_GT(X("A"), -400);
    // 350 * 255 / 700 is 127.5, cut to 127.
    EXPECT_EQ(Layer("B")->GetAlpha(), 127) << "half way: 350 / 700 of 255";
    Frame(350);
    EXPECT_EQ(X("A"), -400);
    EXPECT_EQ(X("B"), 400);
    EXPECT_EQ(Layer("B")->GetAlpha(), 255);
    EXPECT_FALSE(mng->HasMoves());
}

// The page's effect lines give a stand a move before the page's stands are arranged;
// the frames between (the scene's transition) may be slow enough on a busy machine for
// the move to end before the arrangement. Either way the stand stays where the move
// takes it, and the next page arranges it again.
TEST_F(StandMngTest, AStandMovedBeforeTheArrangementKeepsTheMovesPlace) {
    const struct {
        const char* what;
        // The move lasts 600 ms, so 100 leaves it running and 800 lets it end before the
        // arrangement.
        uint32_t framesBefore;  // ms of the one frame between the move's start and the arrangement
    } cases[] = {{"the move still runs", 100}, {"the move has ended", 800}};
    for (const auto& c : cases) {
        mng->Reset();
        auto three = MakePage({{0, "A"}, {1, "B"}, {2, "C"}});
        Apply(three.Get());
        mng->ArrangeStands();
        mng->FinishMoves(1);
        Frame();
        ASSERT_EQ(X("B"), 0) << c.what;
        mng->AddMove("B", "0,0|900,0", "600", 2, 0);
        Frame();  // starts the move
        Frame(c.framesBefore);
        Apply(three.Get());
        mng->ArrangeStands();
        EXPECT_EQ(mng->GetMoves().count("A"), 1u) << c.what;
        // B may have no move left when its own has already ended, so the level is checked only if
        // there is one.
        if (mng->GetMoves().count("B") != 0) {
            EXPECT_EQ(mng->GetMoves().at("B").level, 2) << c.what << ": the arrangement replaced the move";
        }
        // The first frame starts the arrangement's clocks and the next two give 800 ms, enough for
        // its 700 ms and for the rest of B's move.
        for (int i = 0; i < 3; ++i) Frame(400);
        EXPECT_EQ(X("B"), 900) << c.what;
        EXPECT_EQ(X("A"), -400) << c.what;
        EXPECT_FALSE(mng->HasMoves()) << c.what;

        Apply(three.Get());
        mng->ArrangeStands();
        // The held place is good for one page only: B now starts from 900 and returns to the
        // middle place of three, 0.
        EXPECT_EQ(Points("B"), (PointList{"900,0", "0,0"})) << c.what << ": the next page arranges it again";
    }
}

TEST_F(StandMngTest, ASingleStandReplacedByAnother) {
    Apply(MakePage({{0, "A"}}).Get());
    mng->ArrangeStands();
    mng->FinishMoves(1);
    Frame();
    Apply(MakePage({{0, "B"}}).Get());
    mng->ArrangeStands();
    // Both stands belong at the centre, so neither slides: one fades out while the other fades in
    // on the same spot.
    EXPECT_EQ(Points("A"), (PointList{"0,0", "0,0"}));
    EXPECT_EQ(mng->GetMoves().at("A").kind, QLibStandMng::kLeaving);
    EXPECT_EQ(Points("B"), (PointList{"0,0", "0,0"}));
    EXPECT_EQ(mng->GetMoves().at("B").kind, QLibStandMng::kEntering);
    Frame();
    // 700 ms is the full time of the moves; the extra frame after it clears the finished ones
    // away.
    Frame(700);
    Frame();
    EXPECT_EQ(mng->FindRecord("A"), nullptr) << "the leaving record goes at the end of its move";
    EXPECT_TRUE(mng->GetLeaving().empty());
    EXPECT_EQ(Layer("B")->GetAlpha(), 255);
}

TEST_F(StandMngTest, SceneAndHistoryModesPlaceStandsAtOnce) {
    mng->SetMode("scene");
    Apply(MakePage({{0, "A"}, {1, "B"}, {2, "C"}}).Get());
    mng->ArrangeStands();
    // No frame has run yet: the arrangement itself puts the layers in place, and the one-point
    // paths merely repeat that place.
    EXPECT_EQ(X("A"), -400);
    EXPECT_EQ(X("B"), 0);
    EXPECT_EQ(X("C"), 400);
    EXPECT_EQ(Points("C"), (PointList{"400,0"}));
    mng->fading = true;
    Frame();
    EXPECT_TRUE(mng->HasMoves()) << "one-point moves wait for the scene fade";
    mng->fading = false;
    Frame();
    Frame();
    EXPECT_FALSE(mng->HasMoves());

    mng->SetMode("history");
    Apply(MakePage({{0, "A"}}).Get());
    mng->ArrangeStands();
    // "history" gives its one-point move a time of 300, but the move does not wait for it, as the
    // frame below shows.
    EXPECT_EQ(GetCDBLong(mng->GetMoves().at("A").path.Get(), "move/0/time")->Get(), 300);
    // B has left the page and turns invisible within the arrangement; its record goes with the
    // next frame.
    EXPECT_EQ(Layer("B")->GetAlpha(), 0);
    mng->fading = true;
    Frame();
    EXPECT_FALSE(mng->HasMoves()) << "history moves end at the next frame, fade or not";
    EXPECT_EQ(mng->FindRecord("B"), nullptr);
}

TEST_F(StandMngTest, AddMoveParsesPointsAndTime) {
    Apply(MakePage({{0, "A"}}).Get());
    // Points are split at "|" and coordinates at the comma, and spaces are skipped. A token
    // without a comma keeps its place in the path but has no position, so the count stays at 4.
    // The time reads past leading blanks and the sign and stops at the letters, giving 250.
    mng->AddMove("A", "10,20|x|-5, 7|30", "  +250ms", 2, 0);
    EXPECT_EQ(Points("A"), (PointList{"10,20", "-", "-5,7", "-"})) << "a token without a comma still counts";
    EXPECT_EQ(GetCDBLong(mng->GetMoves().at("A").path.Get(), "move/2/time")->Get(), 250);
    EXPECT_EQ(mng->GetMoves().at("A").level, 2);
    // 16777216 is 2^24, the limit up to which a float holds each whole number exactly.
    mng->AddMove("A", "99999999999,-99999999999|1,1", "99999999999", 2, 0);
    EXPECT_EQ(Points("A"), (PointList{"16777216,-16777216", "1,1"})) << "cut to what stays exact";
    Frame();
    Frame(1000);
    EXPECT_GT(X("A"), 16000000) << "a huge time barely moves";
    // An empty string still counts as one token, hence one point without a position. AddMove
    // replaces a move whatever the levels, even 2 by 1, whereas an arrangement leaves a level-2
    // move alone.
    mng->AddMove("A", "", "", 1, 0);
    EXPECT_EQ(Points("A"), (PointList{"-"}));
    EXPECT_EQ(mng->GetMoves().at("A").level, 1) << "replaces the earlier move";
}

TEST(StandSpline, EndsAndMiddle) {
    const float two[] = {0.0f, 1.0f};
    mv_bspline line(two, 2, 1.0f, 0.0f);
    // The ends are compared exactly, not roughly, because a move has to finish on its last point
    // without rounding.
    EXPECT_EQ(line.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(line.Evaluate(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(line.Evaluate(0.5f), 0.5f);
    EXPECT_LT(line.Evaluate(0.1f), 0.1f) << "eases in";
    const float three[] = {0.0f, 1.0f, 1.0f};
    // The third argument scales the result: the last control value 1 becomes 200. The inner value
    // only pulls the curve, so half way is still below 200.
    mv_bspline curve(three, 3, 200.0f, 0.0f);
    EXPECT_EQ(curve.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 200.0f);
    EXPECT_LT(curve.Evaluate(0.5f), 200.0f) << "does not pass through the inner point";
}

TEST_F(StandMngTest, ThreePointMoveEndsExactlyOnItsLastPoint) {
    mng->SetMode("scene");
    Apply(MakePage({{0, "A"}}).Get());
    mng->ArrangeStands();
    Frame();
    Frame();
    mng->AddMove("A", "0,0|200,0|200,100", "500", 2, 0);
    Frame();  // starts
    std::vector<int32_t> xs;
    // After 600 ms x is still short of 200, so the 500 is not the time of the whole path. The loop
    // further down allows up to 1200 ms in all.
    for (int i = 0; i < 6; ++i) {
        Frame(100);
        xs.push_back(X("A"));
    }
    // x may stand still but must never run backwards on the way to 200.
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);
    EXPECT_GT(xs.back(), 0);
    EXPECT_LT(xs.back(), 200);
    for (int i = 0; i < 6 && mng->HasMoves(); ++i) Frame(100);
    EXPECT_FALSE(mng->HasMoves());
    EXPECT_EQ(X("A"), 200);
    EXPECT_EQ(int32_t(Layer("A")->GetPosition()[1]), 100);
    // One entry only: the one-point move from the arrangement was over before this path started
    // and left none.
    EXPECT_EQ(mng->ended, (std::vector<std::string>{"A"}));
}

TEST_F(StandMngTest, FinishMovesByLevelAndWaitLevel) {
    mng->SetMode("scene");
    Apply(MakePage({{0, "A"}, {1, "B"}}).Get());
    mng->ArrangeStands();
    // Replaces the one-point move that the arrangement gave B, so A keeps a level-1 move and B has
    // a level-2 one.
    mng->AddMove("B", "0,0|50,50", "1000", 2, 0);
    mng->FinishMoves(1);
    EXPECT_EQ(X("A"), -400);
    Frame();
    EXPECT_EQ(mng->GetMoves().count("A"), 0u);
    EXPECT_EQ(mng->GetMoves().count("B"), 1u) << "the effect line's move (level 2) keeps running";
    // The wait must outlast a frame in which no move ends; B's is still running here.
    mng->SetWaitLevel(5);
    Frame();
    EXPECT_EQ(mng->GetWaitLevel(), 5);
    mng->FinishMoves(2);
    // FinishMoves puts the stand on its last point straight away; the log entry and the end of the
    // wait follow with the next frame.
    EXPECT_EQ(X("B"), 50);
    Frame();
    EXPECT_EQ(mng->ended, (std::vector<std::string>{"A early", "B early"}));
    EXPECT_EQ(mng->GetWaitLevel(), 0) << "the end of a move ends the wait";
}

// A move for a character who is not on the stage would never end: it must not keep a
// page waiting.
TEST_F(StandMngTest, MoveOfAnAbsentCharacterDoesNotHoldTheWait) {
    Apply(MakePage({{0, "A"}}).Get());
    mng->AddMove("Nobody", "0,0|10,0", "100", 2, 0);
    // The move already does not count as running here, and the next arrangement drops it from the
    // list as well.
    EXPECT_FALSE(mng->HasMoves());
    mng->ArrangeStands();
    EXPECT_EQ(mng->GetMoves().count("Nobody"), 0u);
    mng->FinishMoves(5);
    Frame();
    EXPECT_FALSE(mng->HasMoves());
}

// In "history" mode a path of several points ends on its last point at once.
TEST_F(StandMngTest, HistoryModeEndsPathsOnTheirLastPoint) {
    mng->SetMode("history");
    Apply(MakePage({{0, "A"}}).Get());
    mng->ArrangeStands();
    Frame();
    mng->AddMove("A", "0,0|30,10|60,0", "500", 2, 0);
    // Neither the scene fade nor the 500 ms delays the end in this mode, and the log shows no "
    // early" because nothing cut the move short.
    mng->fading = true;
    Frame();
    EXPECT_FALSE(mng->HasMoves());
    EXPECT_EQ(X("A"), 60);
    EXPECT_EQ(mng->ended, (std::vector<std::string>{"A"}));
}

// The stands that remain are spread from -400 to 400 in slot order, the step being
// 800 / (count - 1) in whole units, whatever the screen; a game on a narrower screen
// scales the spread to its width.
TEST_F(StandMngTest, ArrangementOfOneToFiveStands) {
    const char* const names[5] = {"A", "B", "C", "D", "E"};
    // With four stands the step is 800 / 3 = 266, giving -400, -134, 132 and 398, so the last one
    // falls 2 short of 400. Width 800 halves each place: 398 becomes 199. A single stand has no
    // step and goes to 0.
    const struct {
        int32_t width;
        std::vector<std::vector<int32_t>> expected;
    } screens[] = {
        {1600, {{0}, {-400, 400}, {-400, 0, 400}, {-400, -134, 132, 398}, {-400, -200, 0, 200, 400}}},
        {800, {{0}, {-200, 200}, {-200, 0, 200}, {-200, -67, 66, 199}, {-200, -100, 0, 100, 200}}},
    };
    mng->SetMode("scene");
    for (const auto& screen : screens) {
        // The root is 800 wide in both rounds, so a spread of 400 in the first proves that only
        // SetArrangeWidth scales it.
        InitRoot(800, 600);  // the places do not follow the screen by themselves
        mng->SetArrangeWidth(screen.width);
        for (size_t n = 1; n <= 5; ++n) {
            std::vector<StandSpec> specs;
            // Slots in reverse name order: the arrangement follows the slots.
            for (size_t i = 0; i < n; ++i) specs.push_back({int32_t(i), names[n - 1 - i]});
            // For three stands this puts C in slot 0, B in 1 and A in 2; the names that were there
            // before change places from one count to the next.
            Apply(MakePage(specs).Get());
            mng->ArrangeStands();
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(X(names[n - 1 - i]), screen.expected[n - 1][i])
                    << screen.width << " wide, " << n << " stands, slot " << i;
            // Level 5 ends every move made here, so the next count starts with the stands at rest.
            mng->FinishMoves(5);
            Frame();
            Frame();
        }
    }
}
