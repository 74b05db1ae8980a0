// The scenario voice manager: cells split at "＠", volumes from the configuration, the
// player's-name variant, unsafe names, and the music ramp's curve.
#include <gtest/gtest.h>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "platform/clock.h"
#include "sound/fake_device.h"
#include "sound/music_mng.h"
#include "sound/sc_music_mng.h"
#include "sound/sc_voice_mng.h"
#include "storage/cdb_node.h"
#include "tests/common/unconfined_names.h"

using namespace soundtest;

TEST(VoiceCells, SplitAtTheFullWidthAt) {
    using V = std::vector<std::string>;
    EXPECT_EQ(QLibScVoiceMng::SplitCell("a＠＠b"), (V{"a", "", "b"}));
    EXPECT_EQ(QLibScVoiceMng::SplitCell("a＠"), (V{"a"}));
    EXPECT_EQ(QLibScVoiceMng::SplitCell(""), (V{""}));
    EXPECT_EQ(QLibScVoiceMng::SplitCell(nullptr), (V{""}));
    // "＠" is 0x81 0x97: a character ending in 0x81 followed by 0x97... must not split.
    // "‐" (0x81 0x5D) then "\x97" alone: the pair 0x81 0x97 never starts on a boundary here.
    EXPECT_EQ(QLibScVoiceMng::SplitCell("\x88\x81\x97x"), (V{"\x88\x81\x97x"}));
    EXPECT_EQ(QLibScVoiceMng::SplitCell("声＠音"), (V{"声", "音"}));
}

class VoiceMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = MakeRef<FakeDevice>();
        config = MakeRef<QLibCDBNode>();
        local = MakeRef<QLibCDBNode>();
        voices = std::make_unique<QLibScVoiceMng>(config.Get(), local.Get());
        voices->SetDevice(device.Get());
    }
    ref_ptr<FakeDevice> device;
    ref_ptr<QLibCDBNode> config, local;
    std::unique_ptr<QLibScVoiceMng> voices;
};

TEST_F(VoiceMngTest, VolumesFromTheVoiceStepTheOffsetAndTheSpeaker) {
    config->CreateLong("sound/voice")->Set(-2);
    config->CreateLong("sound/name/X")->Set(-4);
    voices->Load("a＠b", "X＠Y", 0);
    ASSERT_EQ(voices->GetVoiceCount(), 2u);
    auto* a = static_cast<FakeStream*>(voices->GetVoice(0));
    auto* b = static_cast<FakeStream*>(voices->GetVoice(1));
    EXPECT_EQ(a->file, "voice/a");
    EXPECT_EQ(a->volume, -984);
    EXPECT_EQ(b->volume, -200);
    EXPECT_FALSE(voices->IsPlaying());
    voices->Play();
    EXPECT_TRUE(a->playing && b->playing);
    EXPECT_TRUE(device->log.Has("s1 Play 0"));
    EXPECT_TRUE(voices->IsPlaying());
}

// A voice name from a page never opens a file outside "voice/"; the other names of
// the same cell still load.
TEST_F(VoiceMngTest, NamesThatWouldLeaveTheVoiceFolderAreRefused) {
    for (const std::string& bad : qlibtest::UnconfinedDataNames()) {
        device->log.Clear();
        voices->Load(("v001＠" + bad).c_str(), "", 0);
        ASSERT_EQ(voices->GetVoiceCount(), 1u) << bad;
        EXPECT_EQ(static_cast<FakeStream*>(voices->GetVoice(0))->file, "voice/v001") << bad;
        for (const std::string& line : device->log.lines)
            EXPECT_EQ(line.find("LoadByName voice/v001"), line.find("LoadByName")) << bad << ": " << line;
    }
    for (const char* good : {"dir.v/abc", "声/a.ogg"}) {
        voices->Load(good, "", 0);
        ASSERT_EQ(voices->GetVoiceCount(), 1u) << good;
        EXPECT_EQ(static_cast<FakeStream*>(voices->GetVoice(0))->file, std::string("voice/") + good);
    }
}

TEST_F(VoiceMngTest, SpeakerRules) {
    config->CreateLong("sound/voice")->Set(3);  // counts as 0
    config->CreateString("sound/name/S")->Set("-4");
    config->CreateLong("sound/name/その他")->Set(-12);  // counts as -10
    voices->Load("a＠b", "S", -100);
    ASSERT_EQ(voices->GetVoiceCount(), 2u);
    // A speaker key that is not a number: the others' volume applies.
    EXPECT_EQ(static_cast<FakeStream*>(voices->GetVoice(0))->volume, QLibCombineVolume(-5000, -100));
    // A file beyond the speakers takes no speaker volume.
    EXPECT_EQ(static_cast<FakeStream*>(voices->GetVoice(1))->volume, -100);
}

TEST_F(VoiceMngTest, PlayersNameVariantComesFirst) {
    local->CreateLong("namemod/enable")->Set(1);
    device->log.missing = {"voice/abc#", "voice/abc#.wav", "voice/abc#.ogg"};
    voices->Load("abc.ogg＠dir.v/abc＠plain", "", 0);
    const std::vector<std::string> loads = [&] {
        std::vector<std::string> v;
        for (const auto& l : device->log.lines)
            if (l.find("LoadByName") != std::string::npos) v.push_back(l.substr(l.find(' ') + 1));
        return v;
    }();
    EXPECT_EQ(loads, (std::vector<std::string>{"LoadByName voice/abc#", "LoadByName voice/abc.ogg",
                                               "LoadByName voice/dir.v/abc#", "LoadByName voice/plain"}));
    EXPECT_EQ(voices->GetVoiceCount(), 3u);
}

TEST_F(VoiceMngTest, FailuresLengthsAndStop) {
    device->log.missing = {"voice/", "voice/gone"};
    voices->Load("gone＠＠../../x＠ok＠ok2", "", 0);
    ASSERT_EQ(voices->GetVoiceCount(), 2u);
    // The empty name and the one leaving the folder make no sound: ok is s2, ok2 s3.
    EXPECT_FALSE(device->log.Has("s3 LoadByName voice/../../x"));
    EXPECT_TRUE(device->log.Has("s3 LoadByName voice/ok2"));
    static_cast<FakeStream*>(voices->GetVoice(0))->length = 44100;
    static_cast<FakeStream*>(voices->GetVoice(1))->length = 88200;
    EXPECT_EQ(voices->GetLength(), 88200u);
    voices->Play();
    voices->Stop(300);
    EXPECT_FALSE(voices->IsPlaying());
    EXPECT_EQ(voices->GetLength(), 0u);
    EXPECT_TRUE(device->log.Has("s3 SetFadeOut 300"));
    // The stopped voices live on while they fade; the next Load drops the ended ones.
    EXPECT_FALSE(device->log.Has("s3 ~"));
    for (FakeStream* s : device->streams)
        if (device->log.alive.count(s)) s->playing = false;
    voices->Load("", "", 0);
    EXPECT_TRUE(device->log.Has("s3 ~"));
}

// The music ramp on a manual frame clock.
class MusicRampTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
        counter = new QLibCounter;
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter);
        counter->Tick();
        music = MakeRef<QLibMusicMng>();
        ramp = MakeRef<QLibScMusicMng>(music.Get());
    }
    void TearDown() override {
        ramp.Release();
        QLibReleaseInterfaceMng();
    }
    int32_t FrameAt(int32_t ms) {
        clock.Set(uint32_t(ms));
        counter->Tick();
        ramp->Update();
        return music->GetFadeVolume();
    }
    platform::ManualClock clock{0};
    QLibCounter* counter = nullptr;
    ref_ptr<QLibMusicMng> music;
    ref_ptr<QLibScMusicMng> ramp;
};

TEST_F(MusicRampTest, LinearCurveWithTruncation) {
    ramp->FadeVolume(-10000, 0, 1000);
    EXPECT_EQ(music->GetFadeVolume(), 0);  // nothing before the next frame
    EXPECT_EQ(FrameAt(0), -10000);
    EXPECT_EQ(FrameAt(250), -7500);
    EXPECT_EQ(FrameAt(500), -5000);
    EXPECT_EQ(FrameAt(999), -9);
    EXPECT_EQ(FrameAt(1000), 0);
    EXPECT_TRUE(ramp->IsRunning());  // at t = duration the ramp runs one more frame
    FrameAt(1001);
    EXPECT_FALSE(ramp->IsRunning());
    EXPECT_EQ(QLibScMusicMng::ValueAt(0, -3000, 1000, 333), -999);
    EXPECT_EQ(QLibScMusicMng::ValueAt(-500, -500, 10, 99), -500);
    EXPECT_EQ(QLibScMusicMng::ValueAt(0, -3000, 1000, -5), 0);
}

TEST_F(MusicRampTest, FinishFadeAndZeroDuration) {
    ramp->FadeVolume(0, -4000, 2000);
    FrameAt(100);
    ramp->FinishFade();
    EXPECT_EQ(music->GetFadeVolume(), -4000);
    music->SetFadeVolume(-1);
    FrameAt(500);
    EXPECT_EQ(music->GetFadeVolume(), -1);  // nothing sent after FinishFade
    ramp->FadeVolume(-300, -300, 0);
    EXPECT_EQ(FrameAt(500), -300);
    EXPECT_TRUE(ramp->IsRunning());
    FrameAt(501);
    EXPECT_FALSE(ramp->IsRunning());
}
