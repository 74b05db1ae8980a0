// A sound device on a mixer without output, a manual clock, and the 50 ms step of the
// device's timer done by hand: render 50 ms, then tick.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/interface_mng.h"
#include "platform/clock.h"
#include "sound/pcm_device.h"
#include "sound/sound_factories.h"
#include "sound/sound_test_util.h"
#include "storage/stream_mng.h"

class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLibAddSoundFactoryRows();
        RegisterArchiveFactoryRows();  // the stream manager
        ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
        device = MakeRef<QLibPcmDevice>();
    }
    void TearDown() override {
        device.Release();
        if (QLibGetInterfaceMng()) QLibReleaseInterfaceMng();
    }
    void Open(uint32_t rate = 44100) {
        device->SetPrimaryFormat(16, rate, 2);
        ASSERT_EQ(device->InitWithoutOutput(), QLIB_S_OK);
    }
    // Renders ms of output in steps of the timer; returns interleaved stereo.
    std::vector<int16_t> Run(uint32_t ms, uint32_t stepMs = QLibPcmDevice::kTickMs) {
        std::vector<int16_t> out;
        const uint32_t rate = device->GetMixer()->GetRate();
        for (uint32_t t = 0; t < ms; t += stepMs) {
            const uint32_t frames = rate * stepMs / 1000;
            const size_t at = out.size();
            out.resize(at + size_t(frames) * 2);
            device->GetMixer()->Mix(out.data() + at, frames);
            clock.Advance(stepMs);
            device->Tick();
        }
        return out;
    }
    ref_ptr<IQPcmMem> NewMem() {
        ref_ptr<IQPcmMem> s;
        device->CreatePcmMem(&s);
        return s;
    }
    ref_ptr<IQPcmStream> NewStream() {
        ref_ptr<IQPcmStream> s;
        device->CreatePcmStream(&s);
        return s;
    }

    platform::ManualClock clock{1000};
    ref_ptr<QLibPcmDevice> device;
};
