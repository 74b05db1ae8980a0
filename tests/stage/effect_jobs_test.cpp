// The effect jobs stepped over frames of a manual clock: the continual sound and its
// fades, the auto-mute of a sound while a speaker talks, the layer and screen shake,
// and the distortion grid and its fades.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/temp_folder.h"
#include "image/alpha_map.h"
#include "sprite/sprite_bg.h"
#include "stage/effect_fakes.h"
#include "stage/effect_se.h"
#include "stage/effect_shake.h"
#include "stage/effect_yugami.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"
#include "tools/window_check_util.h"

namespace {

// Drives each effect job through its life by hand: Start configures and attaches it, Frame
// advances the clock by the given milliseconds, and Setup with a null entry tells it that its
// entry has ended. Jobs change state in frames, not inside that call, so the tests spend extra
// short frames on transitions before they check a fade or a detach. Results are read from the
// fakes, the layer positions, or the values published in the entry. The shake formula, the
// distortion grid and the speaker matching are also checked directly, without a job.
class EffectJobs : public EffectFixture {
protected:
    // Makes the job, tells it its command and owner, sets it up and attaches it as the
    // director does.
    template <class T>
    ref_ptr<T> Start(IQCDBNode* entry, const char* command) {
        ref_ptr<T> job(new T);
        job->SetId(command, owner.Get());
        // Setup comes before AddChild, so the job has its parameters when its first frame runs.
        // Results of Setup, such as the distortion sprite or the total time, can be checked before
        // any frame.
        job->Setup(entry, player->page.Get());
        stage->AddChild(job.Get(), 0);
        return job;
    }
    int32_t CtrlId(IQCDBNode* entry) { return entry->CreateLong("usr/ctrl_id")->Get(); }
};

TEST_F(EffectJobs, SoundFadesInPlaysAndFadesOutWhenItsEntryEnds) {
    IQCDBNode* entry = StoreEntry(
        "rain", MakeEntry("se", {{"file", "rain"}, {"vol", "-1000"}, {"fadein", "100"}, {"fadeout", "200"}}).Get());
    ref_ptr<Effect_Se> job = Start<Effect_Se>(entry, "se");
    EXPECT_EQ(job->GetState(), Effect_Se::kStart);
    Frame(16);
    EXPECT_EQ(se->With("play"), std::vector<std::string>{"play se/rain"});
    // The fade-in begins at -7000, the silent floor, so the sound is started and silenced within
    // the same frame.
    EXPECT_EQ(se->volumes[100], -7000);
    EXPECT_EQ(CtrlId(entry), 100);
    EXPECT_EQ(job->GetState(), Effect_Se::kFadeIn);
    // 50 of the 100 ms have passed, so the volume must lie strictly between the floor and the
    // target of -1000.
    Frame(50);
    EXPECT_GT(se->volumes[100], -7000);
    EXPECT_LT(se->volumes[100], -1000);
    // Four frames of 30 ms bring the fade to 170 ms, well past its 100 ms, and leave a frame for
    // the change to the playing state.
    for (int i = 0; i < 4; ++i) Frame(30);
    EXPECT_EQ(se->volumes[100], -1000);
    EXPECT_EQ(job->GetState(), Effect_Se::kPlaying);

    // The entry ends: one frame to leave the playing state, then the fade-out clock runs.
    job->Setup(nullptr, player->page.Get());
    Frame(16);
    Frame(16);
    EXPECT_EQ(job->GetState(), Effect_Se::kFadeOut);
    // Half of the 200 ms fade-out has run here; the 150 ms that follow take it to 250 ms and so to
    // the floor.
    Frame(100);
    EXPECT_LT(se->volumes[100], -1000);
    EXPECT_GT(se->volumes[100], -7000);
    Frame(150);
    EXPECT_EQ(se->volumes[100], -7000);
    // The published handle is withdrawn as soon as the floor is reached, one frame before the
    // sound is stopped and the job detaches.
    EXPECT_EQ(CtrlId(entry), -1);
    Frame(16);
    EXPECT_FALSE(job->IsAttached());
    // The whole list is compared, so a second stop of the same handle would fail the test as well.
    EXPECT_EQ(se->With("stop"), std::vector<std::string>{"stop 100"});
}

TEST_F(EffectJobs, SoundStoppedDuringItsFadeInFadesOutFromWhereItWas) {
    IQCDBNode* entry =
        StoreEntry("s", MakeEntry("se", {{"file", "a"}, {"vol", "0"}, {"fadein", "1000"}, {"fadeout", "0"}}).Get());
    ref_ptr<Effect_Se> job = Start<Effect_Se>(entry, "se");
    Frame(16);
    // Half of the 1000 ms fade-in, so the stop arrives while the volume is still between -7000 and
    // 0.
    Frame(500);
    const int32_t reached = se->volumes[100];
    EXPECT_GT(reached, -7000);
    EXPECT_LT(reached, 0);
    job->Setup(nullptr, nullptr);
    Frame(16);  // fade-in sees the stop
    Frame(16);  // stopping
    Frame(16);  // fade-out with time 0: silent floor at once
    EXPECT_EQ(se->volumes[100], -7000);
    Frame(16);
    EXPECT_FALSE(job->IsAttached());
}

TEST_F(EffectJobs, CarriedOverSoundAfterALoadStaysIdleButALoopRestarts) {
    // A one-shot "se" entry carried over (lifetime 1) by a fresh job: not configured,
    // it stays idle and keeps publishing -1; ending it closes at once.
    IQCDBNode* once = StoreEntry("once", MakeEntry("se", {{"file", "a"}}, 1).Get());
    ref_ptr<Effect_Se> idle = Start<Effect_Se>(once, "se");
    Frame(16);
    Frame(16);
    EXPECT_TRUE(se->With("play").empty());
    // With -1 published, others that look up this entry's handle find no sound to act on.
    EXPECT_EQ(CtrlId(once), -1);
    idle->Setup(nullptr, nullptr);
    Frame(16);
    EXPECT_FALSE(idle->IsAttached());

    // A looping entry whose sound does not play is started again.
    IQCDBNode* loop = StoreEntry("env_se", MakeEntry("se_loop", {{"file", "wind"}, {"fadeout", "700"}}, 3).Get());
    ref_ptr<Effect_Se> job = Start<Effect_Se>(loop, "se_loop");
    Frame(16);
    EXPECT_EQ(se->With("play"), std::vector<std::string>{"play se/wind loop"});
    // The fade-out time is taken from the entry on this path too, so a restarted loop can still
    // end with its 700 ms fade.
    EXPECT_EQ(job->GetStopFadeTime(), 700);
}

TEST_F(EffectJobs, SoundFileNamesStayInsideTheSoundFolder) {
    // Covers climbing at the start and in the middle, a rooted path, a drive path and an empty
    // name. Each must be refused before the sound manager is asked, so the log holds no play at
    // all.
    for (const char* name : {"../secret", "/etc/passwd", "a/../../b", "C:\\x", ""}) {
        se->log.clear();
        IQCDBNode* entry = StoreEntry("bad", MakeEntry("se", {{"file", name}}).Get());
        ref_ptr<Effect_Se> job = Start<Effect_Se>(entry, "se");
        Frame(16);
        EXPECT_TRUE(se->With("play").empty()) << name;
        EXPECT_EQ(job->GetHandle(), -1) << name;
        // A job that never got a handle must still end; otherwise a bad name would leave it on the
        // stage for good.
        job->Setup(nullptr, nullptr);
        for (int i = 0; i < 4; ++i) Frame(16);
        EXPECT_FALSE(job->IsAttached()) << name;
    }
    // A plain subfolder is allowed, so the check may not simply reject every slash.
    IQCDBNode* entry = StoreEntry("ok", MakeEntry("se", {{"file", "sub/door"}}).Get());
    ref_ptr<Effect_Se> job = Start<Effect_Se>(entry, "se");
    Frame(16);
    EXPECT_EQ(se->With("play"), std::vector<std::string>{"play se/sub/door"});
}

TEST(SpeakerText, NamesSeparatedByFullWidthAtSigns) {
    const std::string at = "\x81\x97";  // "＠"
    EXPECT_TRUE(SpeakerTextNames(("A" + at + "B").c_str(), "B"));
    EXPECT_TRUE(SpeakerTextNames(("A" + at + "B").c_str(), "A"));
    // The match is on whole names: the text holds "A" and "B", and joining them across the
    // separator does not count.
    EXPECT_FALSE(SpeakerTextNames(("A" + at + "B").c_str(), "AB"));
    EXPECT_TRUE(SpeakerTextNames("", ""));
    EXPECT_FALSE(SpeakerTextNames("A", ""));
    // A trailing separator leaves an empty last name, so the empty name matches here although it
    // does not match plain "A".
    EXPECT_TRUE(SpeakerTextNames(("A" + at).c_str(), ""));
    // "\x97" after a trail byte 0x81 is no separator: the characters stay whole.
    EXPECT_FALSE(SpeakerTextNames("\x81\x81\x97\x40", "\x81"));
}

TEST_F(EffectJobs, AutoMuteLowersTheTargetWhileTheSpeakerTalks) {
    IQCDBNode* bgm = StoreEntry("rain", MakeEntry("se_loop", {{"file", "rain"}}, 2).Get());
    // No sound job runs for "rain" in this test, so the handle it would publish is written by hand
    // and marked as playing. The fader finds its target through this value.
    bgm->CreateLong("usr/ctrl_id")->Set(7);
    se->playing.insert(7);
    IQCDBNode* entry = StoreEntry("mute", MakeEntry("se_auto_mute", {{"target_id", "rain"}, {"true_name", "B"}}).Get());
    // The literal is split because B is a hexadecimal digit: written in one piece, the escape \x97
    // would swallow it.
    player->page->CreateString("text/true_name")
        ->Set(
            "A\x81\x97"
            "B");
    ref_ptr<SEAutoFader> job = Start<SEAutoFader>(entry, "se_auto_mute");
    Frame(16);  // applies the rest volume and starts the muting ramp
    EXPECT_EQ(job->GetPhase(), 1);
    // The ramp takes a second, so 500 ms leave the volume part of the way down, and 600 more take
    // it past the end.
    Frame(500);
    EXPECT_LT(se->volumes[7], 0);
    EXPECT_GT(se->volumes[7], -7000);
    Frame(600);
    EXPECT_EQ(se->volumes[7], -7000);

    // Next page: nobody talks; the target comes back over a second.
    player->page->CreateString("text/true_name")->Set("");
    // A lifetime of 1 tells the job that this is the same entry on a later page, so the running
    // fader is kept and not set up afresh.
    entry->CreateLong("sys/lifetime")->Set(1);
    job->Setup(entry, player->page.Get());
    Frame(16);
    EXPECT_EQ(job->GetPhase(), 0);
    Frame(1100);
    EXPECT_EQ(se->volumes[7], 0);

    // While the target does not play nothing is set; ending restores full volume.
    se->playing.erase(7);
    // The log is cleared after the handle leaves the playing set, so a "vol" entry could only come
    // from the frame that follows.
    se->log.clear();
    Frame(16);
    EXPECT_TRUE(se->With("vol").empty());
    se->playing.insert(7);
    // A value the fader would not leave there itself, so the 0 checked below must come from the
    // restore at its end.
    se->volumes[7] = -3000;
    job->Setup(nullptr, nullptr);
    Frame(16);
    EXPECT_FALSE(job->IsAttached());
    EXPECT_EQ(se->volumes[7], 0);
}

struct OffsetCase {
    int32_t t, amplitude, period, phase, edge;
    float expected;
};

TEST(ShakeWave, SineAndEdgeWaves) {
    // The wave is taken at (t + phase) / period of a turn. With a period of 400, t = 100 is a
    // quarter turn and gives the full 10, and t = 50 with phase 50 reaches the same point. A
    // negative time rests at 0, where the plain sine would give -10.
    const OffsetCase cases[] = {
        {0, 10, 400, 0, 1, 0.0f},
        {100, 10, 400, 0, 1, 10.0f},
        {200, 10, 400, 0, 1, 0.0f},
        {300, 10, 400, 0, 1, -10.0f},
        {50, 10, 400, 50, 1, 10.0f},
        {100, 10, 400, 0, 0, 10.0f},
        {300, 10, 400, 0, 0, -10.0f},
        {123, 10, 0, 0, 0, 0.0f},
        {123, 10, 0, 0, 3, 0.0f},
        // A period too short to split into quarters rests instead of dividing by zero.
        {5, 10, 3, 0, 2, 0.0f},
        {5, 10, -3, 0, 2, 0.0f},
        {-100, 10, 400, 0, 1, 0.0f},
    };
    for (const OffsetCase& c : cases)
        EXPECT_NEAR(ShakeOffset(c.t, c.amplitude, c.period, c.phase, c.edge, 1.0f), c.expected, 0.01f)
            << c.t << " " << c.period << " " << c.edge;
    // Larger edges give straighter flanks: at an eighth of the period the edge wave
    // is nearer the triangle's half amplitude.
    EXPECT_LT(std::fabs(ShakeOffset(50, 10, 400, 0, 50, 1.0f) - 5.0f),
              std::fabs(ShakeOffset(50, 10, 400, 0, 1, 1.0f) - 5.0f));
    // The last argument scales the offset: the peak of 10 becomes 5. The layer shake passes its
    // decay envelope here.
    EXPECT_NEAR(ShakeOffset(100, 10, 400, 0, 0, 0.5f), 5.0f, 0.01f);
    // The largest amplitude and edge together must not overflow into infinity or NaN, as the
    // result is turned into a pixel position.
    EXPECT_TRUE(std::isfinite(ShakeOffset(100, INT32_MAX, 400, 0, INT32_MAX, 1.0f)));
}

TEST_F(EffectJobs, BlockingShakeOfALayerLastsASecondAndPutsTheLayerBack) {
    QLibSprite* bg = Add(stage.Get(), new QLibSprite);
    bg->SetPosition(30, 40, 0);  // a layer moved away from y 0 returns there
    owner->layers["bg"] = bg;
    // "10,100" is an amplitude of 10 and a period of 100 ms. No time is given, so the shake falls
    // back to 1000 ms.
    ref_ptr<IQCDBNode> line = MakeEntry("shake", {{"target", "bg"}, {"x", "10,100"}, {"y", "0"}, {"edge", "0"}});
    ref_ptr<Effect_ShakeLayer> job = Start<Effect_ShakeLayer>(line.Get(), "shake");
    EXPECT_EQ(job->GetTotalTime(), 1000);
    Frame(16);  // starts the clock
    Frame(25);  // a quarter period in
    // 25 of 100 ms is the sine's peak, so x is 30 + 10: the offset is added to where the layer
    // stood, not set in its place.
    EXPECT_EQ(int32_t(bg->GetPosition()[0]), 40);
    EXPECT_EQ(int32_t(bg->GetPosition()[1]), 40);
    int frames = 0;
    // The limit of 200 frames turns a shake that never ends into a failed check instead of a hang.
    while (job->IsAttached() && frames < 200) {
        Frame(16);
        ++frames;
    }
    EXPECT_FALSE(job->IsAttached());
    EXPECT_GE(frames * 16 + 25, 1000);
    // The first 16 ms frame only starts the clock and is not counted. Up to three frames are
    // granted for passing the end, restoring the layer and detaching.
    EXPECT_LE(frames * 16 + 25, 1000 + 3 * 16);
    EXPECT_EQ(int32_t(bg->GetPosition()[0]), 30);
    EXPECT_EQ(int32_t(bg->GetPosition()[1]), 40);
}

TEST_F(EffectJobs, ContinualShakeDecaysAndNeverEndsByItself) {
    QLibSprite* st1 = Add(stage.Get(), new QLibSprite);
    QLibSprite* st4 = Add(stage.Get(), new QLibSprite);
    owner->layers["st1"] = st1;
    owner->layers["st4"] = st4;
    IQCDBNode* entry = StoreEntry(
        "q", MakeEntry("shake", {{"id", "q"}, {"target", "st"}, {"time", "0,500,0"}, {"x", "100,400,100"}}).Get());
    ref_ptr<Effect_ShakeLayer> job = Start<Effect_ShakeLayer>(entry, "shake");
    EXPECT_EQ(job->GetTotalTime(), 0);
    Frame(16);
    Frame(250);  // t = 250: envelope 0.5, sine at (250 + 100) / 400 of a turn
    // The envelope is 1 - 250 / 500 = 0.5 and the sine stands at 350 / 400 of a turn, about
    // -0.707. The offset is therefore about -35.4, which truncates to -35.
    const float expected = ShakeOffset(250, 100, 400, 100, 0, 0.5f);
    EXPECT_EQ(int32_t(st1->GetPosition()[0]), int32_t(expected));
    EXPECT_EQ(int32_t(st4->GetPosition()[0]), int32_t(expected));
    // Now t is 550, past the 500 ms decay, so the layer is at rest although the job goes on.
    Frame(300);
    EXPECT_EQ(int32_t(st1->GetPosition()[0]), 0);
    for (int i = 0; i < 20; ++i) Frame(100);
    EXPECT_TRUE(job->IsAttached());

    // On a later page the running layer shake makes that page change its planes
    // without a captured fade.
    entry->CreateLong("sys/lifetime")->Set(1);
    job->Setup(entry, player->page.Get());
    EXPECT_EQ(player->page->CreateLong("page_setting/scene_fade/dynamic")->Get(), 1);
    job->Setup(nullptr, nullptr);
    Frame(16);
    EXPECT_FALSE(job->IsAttached());
}

TEST_F(EffectJobs, TotalTimeIsLimitedByTheDecay) {
    IQCDBNode* entry =
        StoreEntry("q", MakeEntry("shake", {{"id", "q"}, {"target", "sc"}, {"time", "2000,500,0"}}).Get());
    ref_ptr<Effect_ShakeLayer> job = Start<Effect_ShakeLayer>(entry, "shake");
    // The smaller of 2000 and 500 wins, since nothing moves once the decay is over. A total of 0
    // is not raised to the decay, as the continual shake shows.
    EXPECT_EQ(job->GetTotalTime(), 500);
}

TEST_F(EffectJobs, ScreenShakeMovesTheSourceRectangleAndRestsDuringRequests) {
    ref_ptr<IQCDBNode> line = MakeEntry("shake", {{"target", "sc"}, {"time", "300"}, {"y", "8,100"}});
    ref_ptr<Effect_ShakeLayer> job = Start<Effect_ShakeLayer>(line.Get(), "shake");
    Frame(16);
    Frame(25);
    ASSERT_FALSE(display->sources.empty());
    // A quarter of the 100 ms period gives the full 8. The rectangle is shifted, not resized: the
    // bottom goes to 1200 + 8.
    EXPECT_EQ(display->sources.back().top, 8);
    EXPECT_EQ(display->sources.back().bottom, 1208);
    EXPECT_EQ(display->sources.back().right, 1600);
    player->requestRunning = true;
    // At t = 125 the wave is at its peak again, so a top of 0 can only come from the running
    // request.
    Frame(100);
    EXPECT_EQ(display->sources.back().top, 0);
    player->requestRunning = false;
    while (job->IsAttached()) Frame(50);
    // The shake must leave the whole 1600 by 1200 picture selected, given as an explicit
    // rectangle; otherwise the screen would stay shifted after the job has gone.
    const RECT last = display->sources.back();
    EXPECT_EQ(last.left, 0);
    EXPECT_EQ(last.top, 0);
    EXPECT_EQ(last.right, 1600);
    EXPECT_EQ(last.bottom, 1200);
}

// Under the fixture: the grid's clock counts on the frame clock (without one it reports it).
TEST_F(EffectJobs, DistortionGridCountsBordersAndMotion) {
    QLibEffectDistortion::DistortionPlugin grid(200, 200, 1.0f, 1.0f);
    grid.BuildGrid(400, 300);
    EXPECT_EQ(grid.GetColumns(), 3);
    // Points lie at y 0, 200 and 300. The height is no multiple of 200, so the last row is pulled
    // in to the lower edge.
    EXPECT_EQ(grid.GetRows(), 3);
    ASSERT_EQ(grid.GetPoints().size(), 9u);
    EXPECT_EQ(grid.GetPoints()[8].baseX, 400);
    EXPECT_EQ(grid.GetPoints()[8].baseY, 300);
    bool innerMoved = false;
    for (int32_t t : {0, 1000, 12345, 99999}) {
        grid.MovePoints(t);
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 3; ++i) {
                // Points are stored row by row, so with three columns the index is j * 3 + i.
                const DistortionPoint& p = grid.GetPoints()[size_t(j * 3 + i)];
                // Border points may slide along their edge but not leave it, or the picture's rim
                // would be pulled inwards. Only the middle point is free on both axes.
                if (i == 0 || i == 2) {
                    EXPECT_EQ(p.x, p.baseX);
                }
                if (j == 0 || j == 2) {
                    EXPECT_EQ(p.y, p.baseY);
                }
                if (i == 1 && j == 1 && (p.x != p.baseX || p.y != p.baseY)) innerMoved = true;
                // No point strays more than 100, half of the 200 cell.
                EXPECT_LE(std::abs(p.x - p.baseX), 100);
                EXPECT_LE(std::abs(p.y - p.baseY), 100);
            }
    }
    EXPECT_TRUE(innerMoved);

    // A width that is not a multiple of the cell: a narrower last column at x = w.
    QLibEffectDistortion::DistortionPlugin narrow(200, 200, 1.0f, 1.0f);
    narrow.BuildGrid(450, 200);
    EXPECT_EQ(narrow.GetColumns(), 4);
    // The columns stand at 0, 200, 400 and 450, and index 3 is the last point of the first row.
    EXPECT_EQ(narrow.GetPoints()[3].baseX, 450);

    // Without circling (rate 0) a point moves only by the pulsing radius along y.
    QLibEffectDistortion::DistortionPlugin still(200, 200, 0.0f, 1.0f);
    still.BuildGrid(400, 400);
    still.MovePoints(5000);
    // Index 4 is the centre of the 3 by 3 grid, the one point that neither border rule holds
    // still.
    const DistortionPoint& centre = still.GetPoints()[4];
    EXPECT_EQ(centre.x, centre.baseX);
    // The sum is formed in floating point and then truncated, so the expected value repeats that
    // order to agree to the pixel.
    EXPECT_EQ(centre.y, int32_t(centre.radius + float(centre.baseY)));

    // Degenerate cells are drawn at the smallest cell size, never divided by.
    QLibEffectDistortion::DistortionPlugin tiny(0, -5, 1.0f, 1.0f);
    tiny.BuildGrid(64, 48);
    EXPECT_EQ(tiny.GetColumns(), 64 / QLibEffectDistortion::kMinCell + 1);
}

TEST_F(EffectJobs, DistortionFadesInAndOutAndThenLeaves) {
    IQCDBNode* entry = StoreEntry("w", MakeEntry("yugami", {{"lx", "16"},
                                                            {"ly", "16"},
                                                            {"rad_rate", "100"},
                                                            {"spd_rate", "100"},
                                                            {"fadein_time", "100"},
                                                            {"fadeout_time", "0"}})
                                           .Get());
    ref_ptr<Effect_Yugami> job = Start<Effect_Yugami>(entry, "yugami");
    ASSERT_TRUE(job->GetSprite());
    // The sprite exists right after Setup, but is fully transparent until the fade's clock starts
    // in the first frame.
    EXPECT_EQ(job->GetSprite()->GetAlpha(), 0);
    Frame(16);
    Frame(50);
    EXPECT_GT(job->GetSprite()->GetAlpha(), 0);
    EXPECT_LT(job->GetSprite()->GetAlpha(), 255);
    // The fade is now at 110 of 100 ms; the short frame after it lets the job move on to its full
    // phase.
    Frame(60);
    Frame(16);
    EXPECT_EQ(job->GetPhase(), Effect_Yugami::kFull);
    EXPECT_EQ(job->GetSprite()->GetAlpha(), 255);
    EXPECT_EQ(job->GetSprite()->GetDistortion()->GetColumns(), 64 / 16 + 1);
    QLibEffectDistortion* sprite = job->GetSprite();
    // The extra reference keeps the sprite alive after the job drops it, so that IsAttached can
    // still be asked at the end.
    ref_ptr<QLibEffectDistortion> keep(sprite);

    entry->CreateLong("sys/lifetime")->Set(1);
    job->Setup(entry, nullptr);  // a later page: nothing changes
    EXPECT_EQ(job->GetPhase(), Effect_Yugami::kFull);
    job->Setup(nullptr, nullptr);
    // Unlike the sound job, this one changes its phase within Setup itself, before any frame.
    EXPECT_EQ(job->GetPhase(), Effect_Yugami::kFadeOut);
    Frame(16);
    Frame(16);
    Frame(16);
    EXPECT_FALSE(job->IsAttached());
    EXPECT_FALSE(sprite->IsAttached());
}

TEST_F(EffectJobs, DistortionWithoutCellSizeShowsNothing) {
    // One cell side of 0 is enough for no sprite to be made, although the other is valid. The job
    // stays attached without a picture and still ends when told to.
    IQCDBNode* entry = StoreEntry("w", MakeEntry("yugami", {{"lx", "0"}, {"ly", "100"}}).Get());
    ref_ptr<Effect_Yugami> job = Start<Effect_Yugami>(entry, "yugami");
    EXPECT_FALSE(job->GetSprite());
    Frame(16);
    job->Setup(nullptr, nullptr);
    Frame(16);
    EXPECT_FALSE(job->IsAttached());
}

}  // namespace

namespace {

// The distortion drawn by the frame pipeline over a checkerboard: inner cells bend,
// the picture's corners stay, and at alpha 0 the screen is the plain picture again.
TEST_F(EffectJobs, DistortionBendsThePictureBeneathIt) {
    // The fixture's root of 64 by 48 is too small for cells of 80; at 320 by 240 the grid has 5 by
    // 4 points.
    InitRoot(320, 240);
    // Squares of 20 pixels put several colour edges in every 80-pixel cell, so even a small bend
    // changes many pixels.
    ref_ptr<IQBg> board =
        MakePicture(320, 240, [](int32_t x, int32_t y) { return ((x / 20 + y / 20) & 1) ? 0xff2040c0u : 0xffe0c060u; });
    QLibSpriteBg* picture = Add(stage.Get(), new QLibSpriteBg);
    picture->SetBg(board.Get());
    IQCDBNode* entry = StoreEntry("w", MakeEntry("yugami", {{"lx", "80"},
                                                            {"ly", "80"},
                                                            {"rad_rate", "100"},
                                                            {"spd_rate", "100"},
                                                            {"fadein_time", "0"},
                                                            {"fadeout_time", "0"}})
                                           .Get());
    ref_ptr<Effect_Yugami> job = Start<Effect_Yugami>(entry, "yugami");
    // With no fade-in the effect is soon at full strength, and three seconds give the inner points
    // time to move.
    for (int i = 0; i < 30; ++i) Frame(100);
    IQBg* screen = root->GetCurrentTarget()->GetBg();
    // The picture is written for viewing only when this variable is set; the checks do not depend
    // on it.
    if (const char* look = std::getenv("QLIB_LOOK_DIR"))
        windowcheck::SavePng(screen, std::string(look) + "/distortion.png");
    // At least a twentieth of the picture, 3840 pixels, must differ, so a few stray pixels do not
    // pass for a bend.
    EXPECT_GT(DiffCount(screen, board.Get()), 320 * 240 / 20);
    // The corners are held on both axes. The mask drops the alpha byte, so only colour is
    // compared.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}})
        EXPECT_EQ(Px(screen, x, y) & 0xffffff, Px(board.Get(), x, y) & 0xffffff) << x << "," << y;

    job->Setup(nullptr, nullptr);
    for (int i = 0; i < 4; ++i) Frame(16);
    // The target is fetched again after the new frames. Not a single pixel may differ, so no trace
    // of the effect remains.
    EXPECT_EQ(DiffCount(root->GetCurrentTarget()->GetBg(), board.Get()), 0);
}

}  // namespace

namespace {

// The comma expression runs the registration while globals are initialised, before any test
// starts; the 0 only gives the constant a value.
const int kArchiveRowsAdded = (RegisterArchiveFactoryRows(), 0);

TEST_F(EffectJobs, AlphaMapsLoadFromFilesOrNotAtAll) {
    (void)kArchiveRowsAdded;
    qlibtest::TempFolder dir;
    ref_ptr<IQAlphaMap> rule(new QLibAlphaMap);
    ASSERT_EQ(rule->Create(8, 4), QLIB_S_OK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) rule->GetBits()[y * rule->GetPitch() + x] = uint8_t(x * 32 + y);
    const std::string good = dir.Root() + "/rule.amp";
    {
        // The inner block releases the stream before the file is opened again for reading.
        ref_ptr<QLibFileStream> out(new QLibFileStream);
        ASSERT_TRUE(out->Open(good.c_str(), "wb"));
        ASSERT_EQ(rule->Save(out.Get()), QLIB_S_OK);
        out->Flush();
    }
    ref_ptr<IQAlphaMap> map = LoadAlphaMap(good.c_str());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetSize()->cx, 8);
    EXPECT_EQ(map->GetSize()->cy, 4);
    // Pixel (5, 2) holds 162, a value no other pixel has, so swapped axes or a wrong pitch would
    // show.
    EXPECT_EQ(map->GetBits()[2 * map->GetPitch() + 5], uint8_t(5 * 32 + 2));

    const std::string junk = dir.Root() + "/junk.amp";
    {
        ref_ptr<QLibFileStream> out(new QLibFileStream);
        ASSERT_TRUE(out->Open(junk.c_str(), "wb"));
        // Six bytes are no complete map, so loading has to give up cleanly and return an empty
        // pointer, not a half-filled map.
        out->Write("AMAPxx", 6);
        out->Flush();
    }
    EXPECT_FALSE(LoadAlphaMap(junk.c_str()));
    EXPECT_FALSE(LoadAlphaMap((dir.Root() + "/missing.amp").c_str()));
    EXPECT_FALSE(LoadAlphaMap(nullptr));
}

}  // namespace
