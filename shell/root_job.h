// What the display and the application ask of the root of the job tree. The root job
// itself belongs to the sprite layer; it implements this beside its job interface, is
// made by class {6d0c70e4-81ee-44a4-9be0-e7fb5ebd5ebb} and published under
// IID_QLibRootJob.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/result.h"
#include "image/geometry.h"

class IQDrawTarget;
class IQMultiRects;
class IQMouse;
class IQInput;

constexpr GUID CLSID_QLibRootJob = MakeGUID("{6d0c70e4-81ee-44a4-9be0-e7fb5ebd5ebb}");

class QLibFrameRoot {
public:
    virtual ~QLibFrameRoot() = default;
    // Makes the draw target of the logical screen size (a failure code when it
    // cannot be made).
    virtual HRESULT Initialize(const SIZE* size) = 0;
    // Runs the jobs and draws the changed parts of the frame into the draw target.
    virtual HRESULT ProcessFrame() = 0;
    // Where the frame lands in the window and which part of the logical screen fills
    // it; handed on to the mouse's mapping.
    virtual HRESULT SetScreenRects(const RECT* window, const RECT* screen) = 0;
    // The mouse and keyboard of the input pass (null clears).
    virtual HRESULT SetInputDevices(IQMouse* mouse, IQInput* input) = 0;
    virtual IQDrawTarget* GetCurrentTarget() = 0;
    // What changed in the presented picture in this frame or the one before.
    virtual IQMultiRects* GetDirtyRects() = 0;
    // Whether the last frame drew any sprite layer. A frame without one only clears the
    // root target's dirty area, and reports the same area again in every such frame.
    virtual bool FrameHadLayers() = 0;
    virtual HRESULT CloseAll() = 0;
};
