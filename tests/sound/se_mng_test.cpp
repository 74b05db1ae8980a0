// The sound-effect manager with a recording device: voices, handles, frame limits,
// takeovers, looping plays and volumes.
#include <gtest/gtest.h>

#include "sound/fake_device.h"
#include "sound/se_mng.h"

using namespace soundtest;

// Each test gets its own device and manager, so handles start at 0 and the log's m and s numbers
// at 1.
class SeMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = MakeRef<FakeDevice>();
        se = MakeRef<QLibSeMng>();
        se->Attach(device.Get());
    }
    // Declared before se, so se is destroyed first and this reference keeps the device alive until
    // then.
    ref_ptr<FakeDevice> device;
    ref_ptr<QLibSeMng> se;
};

// A count of 0 still makes one voice. A count of 3 loads the file once and duplicates that voice
// twice, so 1 + 3 gives the 4 expected.
TEST_F(SeMngTest, RegisterLoadsOnceAndDuplicates) {
    se->Register(1, "se/a", 0);
    EXPECT_EQ(device->mems.size(), 1u);
    se->Register(2, "se/b", 3);
    EXPECT_EQ(device->mems.size(), 4u);
    EXPECT_TRUE(device->log.Has("m2 LoadByName se/b"));
    EXPECT_EQ(device->log.lines.back(), "m2 Duplicate");
}

// The refused second play still returns OK and uses up no number, so the play after Update gets
// handle 1, not 2.
TEST_F(SeMngTest, HandlesCountUpAndOneStartPerFrame) {
    se->Register(1, "se/a", 2);
    int32_t h = 99;
    EXPECT_EQ(se->Play(1, false, &h), QLIB_S_OK);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(se->Play(1, false, &h), QLIB_S_OK);
    EXPECT_EQ(h, -1);  // once per frame
    se->Update();
    EXPECT_EQ(se->Play(1, false, &h), QLIB_S_OK);
    EXPECT_EQ(h, 1);
    EXPECT_TRUE(se->IsPlayingHandle(0));
    EXPECT_TRUE(se->IsPlayingId(1));
    EXPECT_EQ(se->Play(7, false, &h), QLIB_E_FAIL);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(se->StopId(7), QLIB_E_FAIL);
}

// With both voices busy the third play stops m1, the one started first, and reuses it under a new
// handle. The count stays 2 because the old play is replaced.
TEST_F(SeMngTest, TheOldestVoiceIsTakenOver) {
    se->Register(1, "se/a", 2);
    for (int i = 0; i < 9; ++i) se->Update();  // frame 10
    int32_t h0, h1, h2;
    se->Play(1, false, &h0);
    se->Update();
    se->Play(1, false, &h1);
    se->Update();
    device->log.Clear();
    se->Play(1, false, &h2);
    EXPECT_EQ(h2, 2);
    EXPECT_EQ(device->log.lines, (std::vector<std::string>{"m1 Stop", "m1 SetVolume 0", "m1 Play 0"}));
    EXPECT_FALSE(se->IsPlayingHandle(h0) && se->GetPlayingCount() == 3);
    EXPECT_EQ(se->GetPlayingCount(), 2u);
}

TEST_F(SeMngTest, EndedPlaysAreTidiedAtUpdate) {
    se->Register(1, "se/a", 1);
    int32_t h;
    se->Play(1, false, &h);
    // Acts as a sound that ran out; the manager drops it only in Update, so the count just below
    // is still 1.
    device->mems[0]->playing = false;
    EXPECT_EQ(se->GetPlayingCount(), 1u);
    se->Update();
    EXPECT_EQ(se->GetPlayingCount(), 0u);
    EXPECT_FALSE(se->IsPlayingHandle(h));
}

// A looping play opens its own stream by name, hence s2 beside the registered m1. Neither Update,
// even with the stream ended, nor StopId removes it.
TEST_F(SeMngTest, LoopingPlaysStayUntilStoppedByHandle) {
    se->Register(1, "se/loop", 1);
    int32_t h;
    ASSERT_EQ(se->Play(1, true, &h), QLIB_S_OK);
    EXPECT_TRUE(device->log.Has("s2 LoadByName se/loop"));
    EXPECT_TRUE(device->log.Has("s2 Play 1"));
    device->streams[0]->playing = false;
    se->Update();
    se->StopId(1);
    EXPECT_EQ(se->GetPlayingCount(), 1u);
    se->StopHandle(h);
    EXPECT_EQ(se->GetPlayingCount(), 0u);
    EXPECT_TRUE(device->log.Has("s2 ~"));
    device->log.missing.insert("se/none");
    EXPECT_EQ(se->PlayByName("se/none", false, &h), QLIB_E_FAIL);
    EXPECT_EQ(h, -1);
}

// The two volumes combine as shares of 10000, not as a sum: 9000 * 8000 / 10000 = 7200, and 7200 -
// 10000 = -2800.
TEST_F(SeMngTest, VolumesCombineAndPanIsAnswered) {
    se->Register(1, "se/a", 1);
    se->SetVolume(-1000);
    se->SetVolume2(-2000);
    int32_t h;
    se->Play(1, false, &h);
    EXPECT_EQ(se->GetHandleVolume(h), -2800);
    se->SetVolume(0);
    EXPECT_EQ(se->GetHandleVolume(h), -2000);
    // A handle's own volume replaces the combined one: -500 is read back although SetVolume2 is
    // still at -2000.
    se->SetHandleVolume(h, -500);
    EXPECT_EQ(se->GetHandleVolume(h), -500);
    se->SetHandlePan(h, 1200);
    EXPECT_EQ(se->GetHandlePan(h), 1200);
    EXPECT_EQ(se->GetHandlePan(h + 1), 0);
    EXPECT_EQ(se->GetHandleVolume(h + 1), 0);
}

TEST_F(SeMngTest, DisabledPlaysGetAHandleAndNoSound) {
    se->Register(1, "se/a", 1);
    se->SetEnabled(false);
    device->log.Clear();
    int32_t h;
    se->Play(1, false, &h);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(device->log.Has("m1 Play 0"));
    se->Update();
    EXPECT_EQ(se->GetPlayingCount(), 0u);
}

// Clear keeps id 1 registered: it plays again on m1 without a second Register.
TEST_F(SeMngTest, ClearFreesTheVoicesAndRestartsHandles) {
    se->Register(1, "se/a", 1);
    int32_t h;
    se->Play(1, false, &h);
    se->StopAll();
    se->Play(1, false, &h);
    se->Clear();
    se->Attach(device.Get());
    se->Update();
    device->log.Clear();
    se->Play(1, false, &h);
    EXPECT_EQ(h, 0);
    // The voice was free again: it started without a takeover stop.
    EXPECT_FALSE(device->log.Has("m1 Stop"));
    EXPECT_TRUE(device->log.Has("m1 Play 0"));
}

// Without a device Play by id still returns OK, but PlayByName fails.
TEST(SeMngNoDevice, RegisterAndPlayStaySilent) {
    auto se = MakeRef<QLibSeMng>();
    EXPECT_EQ(se->Register(1, "se/a", 2), QLIB_S_OK);
    int32_t h;
    EXPECT_EQ(se->Play(1, false, &h), QLIB_S_OK);
    EXPECT_FALSE(se->IsPlayingHandle(h));
    se->Update();
    EXPECT_EQ(se->GetPlayingCount(), 0u);
    EXPECT_EQ(se->PlayByName("x", false, &h), QLIB_E_FAIL);
}
