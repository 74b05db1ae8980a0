// What the display asks of the root of the job tree each frame. The root job itself
// belongs to the sprite layer; it implements this beside its job interface and is
// registered under IID_QLibRootJob (class {6d0c70e4-81ee-44a4-9be0-e7fb5ebd5ebb}).
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "image/geometry.h"

class IQDrawTarget;
class IQMultiRects;

constexpr GUID CLSID_QLibRootJob = MakeGUID("{6d0c70e4-81ee-44a4-9be0-e7fb5ebd5ebb}");

class QLibFrameRoot {
public:
    virtual ~QLibFrameRoot() = default;
    // Makes the draw target of the logical screen size.
    virtual void Initialize(int32_t width, int32_t height) = 0;
    // Runs the jobs and draws the changed parts of the frame into the draw target.
    virtual void ProcessFrame() = 0;
    // Where the frame lands in the window (D) and which part of the picture fills it (S).
    virtual void SetScreenRects(const RECT& destination, const RECT& source) = 0;
    virtual IQDrawTarget* GetCurrentTarget() = 0;
    // The dirty set of the frame just drawn.
    virtual IQMultiRects* GetDirtyRects() = 0;
    virtual void CloseAll() = 0;
};
