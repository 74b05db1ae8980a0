// The music manager with a recording device: who plays, fades and stops what when the
// pages change.
#include <gtest/gtest.h>

#include "sound/fake_device.h"
#include "sound/music_mng.h"

using namespace soundtest;

class MusicMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = MakeRef<FakeDevice>();
        music = MakeRef<QLibMusicMng>();
        music->Attach(device.Get());
    }
    FakeStream* Last() { return device->streams.back(); }
    const std::vector<std::string>& Log() { return device->log.lines; }
    ref_ptr<FakeDevice> device;
    ref_ptr<QLibMusicMng> music;
};

TEST_F(MusicMngTest, PlayStartsAStreamWithVolumeFadeAndStart) {
    music->SetVolume(-200);
    music->SetFadeVolume(-1000);
    ASSERT_EQ(music->PlayByName("bgm/a", true, 700, 0, 500, -1), QLIB_S_OK);
    const std::vector<std::string> want = {"s1 created",       "s1 LoadByName bgm/a", "s1 SetVolume -1180",
                                           "s1 SetFadeIn 700", "s1 Seek 500",         "s1 Play 1"};
    EXPECT_EQ(Log(), want);
    EXPECT_TRUE(music->IsPlaying());
    // The same name in other ASCII case: nothing restarts.
    device->log.Clear();
    EXPECT_EQ(music->PlayByName("BGM/A", true, 0, 0, 0, -1), QLIB_S_OK);
    EXPECT_TRUE(Log().empty());
    // Volume changes reach the front sound once.
    music->SetVolume(-400);
    music->SetVolume(-400);
    EXPECT_EQ(Log(), (std::vector<std::string>{"s1 SetVolume -1360"}));
}

TEST_F(MusicMngTest, PlayByIdChoosesPlayOrPlayFrom) {
    music->Register(1, "m1");
    music->Register(2, "m2");
    music->Register(3, "m3");
    music->PlayById(1, true, 0, 0, 0, -1);
    EXPECT_TRUE(device->log.Has("s1 Play 1"));
    music->PlayById(2, true, 0, 0, 0, 44100);
    EXPECT_TRUE(device->log.Has("s2 PlayFrom 1 44100"));
    music->PlayById(3, false, 0, 0, 0, 44100);
    EXPECT_TRUE(device->log.Has("s3 Play 0"));
    // A removed track only stops the current one.
    music->Register(3, nullptr);
    music->Register(1, nullptr);
    device->log.Clear();
    EXPECT_EQ(music->PlayById(1, true, 0, 250, 0, -1), QLIB_S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"s3 SetFadeOut 250", "s3 Stop"}));
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(MusicMngTest, AtMostTwoOldTracksFadeOut) {
    for (const char* n : {"t1", "t2", "t3", "t4"}) music->PlayByName(n, true, 0, 2000, 0, -1);
    EXPECT_EQ(music->GetEntryCount(), 3u);
    EXPECT_TRUE(device->log.Has("s1 ~"));  // cut off at once by the fourth play
    EXPECT_FALSE(device->log.Has("s2 ~"));
    EXPECT_TRUE(device->log.Has("s2 SetFadeOut 2000"));
    EXPECT_TRUE(device->log.Has("s3 Stop"));
    // Faded tracks leave at the next Update once their sound has stopped.
    device->streams[1]->playing = false;
    music->Update();
    EXPECT_EQ(music->GetEntryCount(), 2u);
    EXPECT_TRUE(device->log.Has("s2 ~"));
}

TEST_F(MusicMngTest, StopThenTheSameNameStartsAgain) {
    music->PlayByName("a", true, 0, 0, 0, -1);
    music->Stop(1000);
    EXPECT_FALSE(music->IsPlaying());
    music->PlayByName("a", true, 0, 0, 0, -1);
    EXPECT_TRUE(device->log.Has("s2 Play 1"));
    EXPECT_EQ(music->GetEntryCount(), 2u);
}

TEST_F(MusicMngTest, ATrackFadingOutKeepsItsFade) {
    music->PlayByName("a", true, 0, 0, 0, -1);
    music->SetEnabled(false);  // fades the front out over 500 ms, still listed as active
    EXPECT_TRUE(device->log.Has("s1 SetFadeOut 500"));
    device->log.Clear();
    music->PlayByName("a", true, 0, 0, 0, -1);  // still current: nothing happens
    EXPECT_TRUE(Log().empty());
    music->Stop(5000);  // must not stretch or cut the running fade
    music->SetEnabled(true);
    EXPECT_EQ(Log(), std::vector<std::string>{});
}

TEST_F(MusicMngTest, AnExplicitStopShortensARunningFadeButNeverStretchesIt) {
    music->PlayByName("a", true, 0, 0, 0, -1);
    music->Stop(5000);
    device->log.Clear();
    music->Stop(8000);  // longer: the running fade stays
    EXPECT_TRUE(Log().empty());
    music->PlayByName("b", true, 0, 0, 0, -1);  // a new play does not cut the old fade
    EXPECT_FALSE(device->log.Has("s1 SetFadeOut 0"));
    // Stopping the new track at once, then stopping again at once: both apply.
    music->Stop(2000);
    device->log.Clear();
    music->Stop(0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"s2 SetFadeOut 0", "s2 Stop"}));
    // The first track, fading out behind, is not the front: untouched.
    EXPECT_FALSE(device->log.Has("s1 "));
}

TEST_F(MusicMngTest, DisabledPlaysAreForgotten) {
    music->SetEnabled(false);
    EXPECT_EQ(music->PlayByName("b", true, 0, 0, 0, -1), QLIB_S_OK);
    EXPECT_FALSE(device->log.Has("s1 created"));
    EXPECT_EQ(music->GetEntryCount(), 0u);
    music->SetEnabled(true);
    EXPECT_EQ(device->made, 0);
}

TEST_F(MusicMngTest, FailuresLevelsAndNoDevice) {
    device->log.missing.insert("gone");
    EXPECT_EQ(music->PlayByName("gone", true, 0, 0, 0, -1), QLIB_E_FAIL);
    EXPECT_EQ(music->GetEntryCount(), 0u);
    EXPECT_EQ(music->GetLevels(nullptr), QLIB_S_FALSE);
    PcmLevelInfo info;
    info.flags = 0x10;
    info.position = -5;
    EXPECT_EQ(music->GetLevels(&info), QLIB_S_OK);  // nothing playing: unchanged
    EXPECT_EQ(info.position, -5);
    EXPECT_EQ(music->GetPosition(), 0);
    music->PlayByName("ok", true, 0, 0, 0, -1);
    EXPECT_EQ(music->GetLevels(&info), QLIB_S_OK);
    EXPECT_EQ(info.peak10[1], 77);
    EXPECT_EQ(info.position, -5);  // not asked for
    EXPECT_EQ(info.channels, 0);
    EXPECT_EQ(music->GetPosition(), 1234);
    Last()->length = 9000;
    EXPECT_EQ(music->GetLength(), 9000u);
    ref_ptr<IQPcmDevice> d;
    EXPECT_EQ(music->GetDevice(&d), QLIB_S_OK);
    music->Clear();
    EXPECT_EQ(music->GetDevice(&d), QLIB_E_FAIL);
    EXPECT_EQ(music->PlayByName("x", true, 0, 0, 0, -1), QLIB_E_FAIL);
    EXPECT_FALSE(music->IsPlaying());
}
