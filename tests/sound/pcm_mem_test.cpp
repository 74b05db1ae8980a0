// The device's two kinds of sound and its silent stand-ins; in-memory sounds loaded,
// played, duplicated and levelled through the mixer.
#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "sound/device_fixture.h"
#include "sound/pcm_load.h"
#include "sound/pcm_mem.h"
#include "storage/test_util.h"

using namespace soundtest;

TEST_F(SoundDeviceTest, WithoutOutputEverySoundIsSilent) {
    // Tests run with SDL's dummy driver, which plays nothing: the device stays closed.
    EXPECT_EQ(device->Init(nullptr), QLIB_E_FAIL);
    EXPECT_FALSE(device->IsAvailable());
    ref_ptr<IQPcmMem> mem = NewMem();
    ASSERT_TRUE(mem);
    // The two silent kinds report different volumes: an in-memory sound gives -10000, the bottom
    // of the range, while the stream further down gives 0.
    EXPECT_EQ(mem->GetVolume(), -10000);
    EXPECT_FALSE(mem->IsPlaying());
    // Loading and playing report success although nothing is read, so callers need no special path
    // for a machine without sound.
    EXPECT_EQ(mem->LoadByName("nothing", nullptr), QLIB_S_OK);
    EXPECT_EQ(mem->Play(true), QLIB_S_OK);
    ref_ptr<IQPcmMem> copy;
    EXPECT_EQ(mem->Duplicate(&copy), QLIB_S_OK);
    EXPECT_TRUE(copy);
    EXPECT_NE(copy.Get(), mem.Get());
    ref_ptr<IQPcmStream> stream = NewStream();
    EXPECT_EQ(stream->GetVolume(), 0);
    EXPECT_EQ(stream->PlayFrom(true, 5), QLIB_S_OK);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(stream->GetLength(), 0u);
    EXPECT_EQ(device->GetRegistrySize(), 0u);
    device->Tick();  // no job root: nothing happens
}

TEST_F(SoundDeviceTest, InMemorySoundPlaysOnceOrLooping) {
    Open();
    ref_ptr<IQPcmMem> s = NewMem();
    EXPECT_EQ(s->Play(false), QLIB_E_FAIL);  // nothing loaded
    // 4410 mono frames of 2 bytes make the 8820 bytes checked below, and last 100 ms at 44100 Hz.
    ASSERT_EQ(s->Load(MemStream(PcmWav(1, 44100, 16, Samples16(Sine(4410, 1, 44100, 441, 10000)))).Get(), nullptr),
              QLIB_S_OK);
    EXPECT_EQ(s->GetSize(), 8820u);
    EXPECT_EQ(s->GetFrequency(), 44100u);
    ASSERT_EQ(s->Play(false), QLIB_S_OK);
    EXPECT_TRUE(s->IsPlaying());
    auto out = Run(200);
    // The output is interleaved stereo, so the second half of the 200 ms starts at sample 2 *
    // 4410. A sine of amplitude 10000 has an RMS of 10000 / sqrt(2), about 7071; after the sound
    // ends the level must be 0.
    EXPECT_NEAR(Rms(out.data(), 4410, 0), 10000 / std::sqrt(2.0), 20);
    EXPECT_NEAR(Rms(out.data() + 2 * 4410, 4410, 0), 0, 1);
    EXPECT_FALSE(s->IsPlaying());
    // Playing again after the end needs no new load. The 100 ms sound can keep the full level over
    // 200 ms only by wrapping without a gap.
    ASSERT_EQ(s->Play(true), QLIB_S_OK);
    out = Run(200);
    EXPECT_NEAR(Rms(out, 1), 10000 / std::sqrt(2.0), 20);
    EXPECT_TRUE(s->IsPlaying());
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(SoundDeviceTest, VolumePanAndMasterVolume) {
    Open();
    ref_ptr<IQPcmMem> s = NewMem();
    ASSERT_EQ(s->Load(MemStream(PcmWav(1, 44100, 16, Samples16(Sine(4410, 1, 44100, 441, 10000)))).Get(), nullptr),
              QLIB_S_OK);
    // The interface returns only the sound's own volume; the level after the master volume is
    // visible in the mixer buffer, hence the cast.
    auto* buffer = static_cast<QLibPcmMem*>(s.Get())->GetBuffer();
    s->SetVolume(-1000);
    EXPECT_EQ(buffer->GetVolume(), -1000);
    device->SetMasterVolume(-2000);
    // ((-1000 + 10000) * (-2000 + 10000)) / 10000 - 10000
    EXPECT_EQ(buffer->GetVolume(), -2800);
    // The master volume changes the buffer alone. The sound keeps its own -1000, so a later master
    // change can start from it again.
    EXPECT_EQ(s->GetVolume(), -1000);
    s->SetPan(-2000);
    s->Play(true);
    auto out = Run(100);
    // Volumes are hundredths of a decibel: -2800 is -28 dB, a factor of about 0.04, so 7071
    // becomes about 281. Pan -2000 leaves the left channel alone and takes 20 dB off the right, a
    // factor of 0.1.
    const double full = 10000 / std::sqrt(2.0) * std::pow(10.0, -2800 / 2000.0);
    EXPECT_NEAR(Rms(out, 0), full, 5);
    EXPECT_NEAR(Rms(out, 1), full * 0.1, 2);
    // Unload: volume back to 0, pan kept, nothing plays.
    s->Unload();
    EXPECT_EQ(s->GetVolume(), 0);
    EXPECT_EQ(s->GetPan(), -2000);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Play(false), QLIB_E_FAIL);
    // A sound released before its device leaves the registry.
    const size_t before = device->GetRegistrySize();
    s.Release();
    EXPECT_EQ(device->GetRegistrySize(), before - 1);
    // Nothing is checked here: the call must simply get through with the released sound gone from
    // the registry.
    device->SetMasterVolume(-100);
}

TEST_F(SoundDeviceTest, DuplicateCopiesTheSamples) {
    Open();
    ref_ptr<IQPcmMem> s = NewMem();
    ref_ptr<IQPcmMem> copy;
    EXPECT_EQ(s->Duplicate(&copy), QLIB_E_FAIL);
    EXPECT_FALSE(copy);
    // 400 bytes of 8-bit stereo are 200 frames, which become 400 output frames at twice the rate.
    // Silence is 128 in 8-bit PCM, so 0xC0 plays as (192 - 128) * 256 = 16384, and frame 500 is
    // past the end.
    ASSERT_EQ(s->Load(MemStream(PcmWav(2, 22050, 8, Bytes(400, 0xC0))).Get(), nullptr), QLIB_S_OK);
    const size_t registered = device->GetRegistrySize();
    ASSERT_EQ(s->Duplicate(&copy), QLIB_S_OK);
    EXPECT_EQ(device->GetRegistrySize(), registered);  // copies are not registered
    // A copy reports size 0 even though it holds samples and plays below, so its size cannot tell
    // whether it is loaded.
    EXPECT_EQ(copy->GetSize(), 0u);
    EXPECT_EQ(copy->GetFrequency(), 22050u);
    copy->Play(false);
    auto out = Run(50);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[2 * 500], 0);
}

TEST_F(SoundDeviceTest, LoadChoosesTheDecoderByContent) {
    Open();
    ref_ptr<IQPcmMem> s = NewMem();
    // Ogg Vorbis data is found by its first bytes, whatever the name.
    const Bytes ogg = EncodeOgg(Sine(8000, 2, 44100, 500, 9000), 2, 44100);
    ASSERT_EQ(s->Load(MemStream(ogg).Get(), nullptr), QLIB_S_OK);
    // The size counts decoded 16-bit samples, not the bytes of the compressed file.
    EXPECT_EQ(s->GetSize(), 8000u * 4);
    // IMA ADPCM through the converter, in one conversion.
    ASSERT_EQ(s->Load(MemStream(ImaWav(Sine(300, 1, 22050, 500, 9000), 1, 22050, 256, 300)).Get(), nullptr), QLIB_S_OK);
    EXPECT_EQ(s->GetSize(), 600u);
    // Something undecodable fails and leaves the loaded sound alone.
    EXPECT_EQ(s->Load(MemStream(Bytes(64, 'x')).Get(), nullptr), QLIB_E_FAIL);
    // The old sound is replaced only once the new data has decoded, so it still has its size and
    // plays.
    EXPECT_EQ(s->GetSize(), 600u);
    EXPECT_EQ(s->Play(false), QLIB_S_OK);
}

TEST(SoundNames, ExtensionFallbacks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(QLibSoundNameCandidates("bgm.wav"), (V{"bgm.wav", "bgm.ogg"}));
    // Extensions compare without regard to case: "bgm.OGG" counts as Ogg already, and only the
    // .wav name is added.
    EXPECT_EQ(QLibSoundNameCandidates("bgm.OGG"), (V{"bgm.OGG", "bgm.wav"}));
    EXPECT_EQ(QLibSoundNameCandidates("se"), (V{"se", "se.wav", "se.ogg"}));
    EXPECT_EQ(QLibSoundNameCandidates("a.mp3"), (V{"a.mp3", "a.wav", "a.ogg"}));
    // A dot in a folder name is no extension, so the endings are appended to the whole path.
    EXPECT_EQ(QLibSoundNameCandidates("dir.v/name"), (V{"dir.v/name", "dir.v/name.wav", "dir.v/name.ogg"}));
    // A trailing dot counts as an empty extension and is replaced, which avoids "x..wav".
    EXPECT_EQ(QLibSoundNameCandidates("x."), (V{"x.", "x.wav", "x.ogg"}));
}

TEST_F(SoundDeviceTest, LoadByNameFindsTheOtherExtension) {
    Open();
    qlibtest::TempFolder dir;
    // Each name exists with one extension only, so the loads below succeed just through the
    // fallbacks. The sizes tell which file was read: 4000 mono frames give 8000 bytes, the WAVE
    // file 100.
    WriteFileBytes(dir.Path("bgm.ogg"), EncodeOgg(Sine(4000, 1, 22050, 500, 9000), 1, 22050));
    WriteFileBytes(dir.Path("se.wav"), PcmWav(1, 22050, 16, Bytes(100, 0)));
    ref_ptr<IQPcmMem> s = NewMem();
    EXPECT_EQ(s->LoadByName((dir.Root() + "/bgm.wav").c_str(), nullptr), QLIB_S_OK);
    EXPECT_EQ(s->GetSize(), 8000u);
    EXPECT_EQ(s->LoadByName((dir.Root() + "/se").c_str(), nullptr), QLIB_S_OK);
    EXPECT_EQ(s->GetSize(), 100u);
    EXPECT_EQ(s->LoadByName((dir.Root() + "/none.wav").c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(s->GetSize(), 100u);
}

// Real sound files of the system, read when they are installed.
TEST_F(SoundDeviceTest, SystemSoundThemesLoad) {
    Open();
    // The .oga names are opened as given; the content then selects the Vorbis decoder.
    const char* files[] = {"/usr/share/sounds/alsa/Front_Center.wav", "/usr/share/sounds/alsa/Noise.wav",
                           "/usr/share/sounds/freedesktop/stereo/bell.oga",
                           "/usr/share/sounds/freedesktop/stereo/complete.oga"};
    int found = 0;
    for (const char* f : files) {
        if (!std::filesystem::exists(f)) continue;
        ++found;
        ref_ptr<IQPcmMem> s = NewMem();
        EXPECT_EQ(s->LoadByName(f, nullptr), QLIB_S_OK) << f;
        // Installed themes differ in length, so only a lower bound is checked.
        EXPECT_GT(s->GetSize(), 1000u) << f;
    }
    // With no file found the test is marked skipped, since a pass would claim a check that did not
    // happen.
    if (!found) GTEST_SKIP() << "no system sound themes installed";
}
