// The interfaces of scene transitions: a fade plug-in decides how the screen moves from
// the old scene to the new one; the scene fader (owned by the display) freezes the
// screen on the old scene while the stage changes and then runs a plug-in over the
// frames that follow. The fader's class lives above the shell; the display makes it by
// class GUID through the interface manager, so the shell needs only these interfaces.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/object.h"
#include "image/bg.h"

class IQDisplay;

// A fade plug-in. Calling order, as the scene fader makes it: SetOldScene once (first
// frame after Start), Update every later frame, SetNewScene once (third frame, before
// that frame's Update), Draw from the third frame on (once per drawn rectangle), End
// once when the fade leaves the screen. current is the picture of the stage under the
// fade; dest is the picture the screen shows.
class IQFaderPlugin : public IUnknown {
public:
    // Capability bits handed to the sprite effector that shows the fade.
    virtual uint32_t GetEffectorFlags() = 0;
    virtual void SetOldScene(uint32_t totalMs, IQBg* oldScene) = 0;
    virtual void SetNewScene(uint32_t totalMs, IQBg* oldScene, IQBg* current) = 0;
    // elapsedMs never exceeds totalMs when the scene fader calls it.
    virtual void Update(uint32_t totalMs, uint32_t elapsedMs, IQBg* current) = 0;
    virtual void End() = 0;
    virtual void Draw(IQBg* dest, const RECT* clip, IQBg* current) = 0;
};

// The display's scene fader. Prepare before changing the stage (the screen freezes on
// the current picture), Start after it (the frames that follow show the fade).
class IQSceneFader : public IUnknown {
public:
    virtual void Prepare() = 0;
    // Takes the plug-in (a new object with count 0 is fine) and runs it for ms.
    virtual void Start(IQFaderPlugin* fader, uint32_t ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsPrepared() = 0;
    virtual bool IsFading() = 0;
    // The display that owns the fader (not owned); set by the display right after it
    // made the fader.
    virtual void SetDisplay(IQDisplay* display) = 0;
};

constexpr GUID CLSID_QLibSceneFader = MakeGUID("{3f0a9c52-6d1e-4b8a-9e57-2c64d0b1a7e3}");
