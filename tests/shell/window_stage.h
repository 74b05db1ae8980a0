// The window side of a test of the menu bar: a manual clock, a started frame counter, a
// window on a fake native window, an 800 x 600 display and the input, each registered as
// its singleton from Start until Stop. A fixture derives from it (after the interface
// manager is up) so that its tests use the members by name.
#pragma once
#include <memory>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "platform/clock.h"
#include "shell/display.h"
#include "shell/fakes.h"
#include "shell/input.h"
#include "shell/window.h"

namespace qlibtest {

class WindowStage {
protected:
    void StartWindowStage() {
        clock = std::make_unique<platform::ManualClock>(1000);
        counter.Reset(new QLibCounter);
        counter->Reset(0);
        counter->Tick();
        QLibIfSingleton<IQCounter>::Set(IID_IQCounter, counter.Get());
        auto n = std::make_unique<FakeNativeWindow>();
        native = n.get();
        window.Reset(new QLibWindow);
        window->AdoptNative(std::move(n));
        QLibIfSingleton<IQWindow>::Set(IID_IQWindow, window.Get());
        display.Reset(new QLibDisplayDx9);
        display->SetMode(800, 600, 32, 0);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        input.Reset(new QLibInput);
        QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
    }
    void StopWindowStage() {
        if (window) window->SetMenubar(nullptr, nullptr);
        QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        QLibIfSingleton<IQWindow>::Set(IID_IQWindow, nullptr);
        QLibIfSingleton<IQCounter>::Set(IID_IQCounter, nullptr);
        window.Release();
        display.Release();
        input.Release();
        counter.Release();
        native = nullptr;
        clock.reset();
    }

    std::unique_ptr<platform::ManualClock> clock;
    ref_ptr<QLibCounter> counter;
    FakeNativeWindow* native = nullptr;
    ref_ptr<QLibWindow> window;
    ref_ptr<QLibDisplayDx9> display;
    ref_ptr<QLibInput> input;
};

}  // namespace qlibtest
