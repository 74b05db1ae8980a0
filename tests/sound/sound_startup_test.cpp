// The application's sound start-up: three services made by class GUID, attached and
// registered, also when there is no audio output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/system_log_capture.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"
#include "sound/sound_factories.h"
#include "sound/sound_startup.h"

TEST(SoundStartup, ServicesAreRegisteredWithoutOutput) {
    QLibAddSoundFactoryRows();
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    EXPECT_EQ(QLibStartSound(nullptr), QLIB_E_FAIL);  // the dummy driver plays nothing
    IQPcmDevice* device = QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID);
    IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID);
    IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID);
    ASSERT_TRUE(device && music && se);
    ref_ptr<IQPcmDevice> attached;
    EXPECT_EQ(music->GetDevice(&attached), QLIB_S_OK);
    EXPECT_EQ(attached.Get(), device);
    EXPECT_EQ(se->GetDevice(&attached), QLIB_S_OK);
    EXPECT_EQ(attached.Get(), device);
    // Silent sounds all the way: the game runs on.
    EXPECT_EQ(music->PlayByName("bgm/none", true, 0, 0, 0, -1), QLIB_S_OK);
    EXPECT_FALSE(music->IsPlaying());
    int32_t h;
    EXPECT_EQ(se->Register(1, "se/none", 2), QLIB_S_OK);
    EXPECT_EQ(se->Play(1, false, &h), QLIB_S_OK);
    QLibUpdateSound();
    QLibStopSound();
    EXPECT_EQ(QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID), nullptr);
    QLibReleaseInterfaceMng();
}

// A machine without a sound driver (SDL's dummy driver) plays the game silently and says
// why in one line of system.log, in Japanese.
TEST(SoundStartup, WithoutASoundDriverTheLogSaysWhyInJapanese) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    qlibtest::SystemLogCapture log;
    {
        ref_ptr<QLibPcmDevice> device = MakeRef<QLibPcmDevice>();
        EXPECT_EQ(device->Init(nullptr), QLIB_E_FAIL);
    }
    EXPECT_EQ(log.Text(),
              reinterpret_cast<const char*>(
                  u8"音声出力を開けません(音は鳴りません): サウンドドライバーがありません(SDLのダミードライバー)\r\n"));
}
