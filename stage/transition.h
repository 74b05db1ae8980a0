// Frame steps and scene transitions for the stage and the game. Every wait of the
// director steps whole frames of the current application; a quit request surfaces from
// these steps as QLibAppQuitException. The transitions drive the display's scene
// fader: PrepareTransition freezes the screen on the current picture, the stage is
// changed underneath, then RunTransition (waits) or StartTransition (returns at once)
// mixes the frozen picture into the new stage with a fade plug-in.
//
// Fade plug-ins are handed over as new objects (count 0 is fine): the scene fader
// takes its own reference, and a plug-in that no fader takes is released here.
// Without a current application the frame steps do nothing and the transitions
// return at once; without a scene fader they only step their frames.
#pragma once
#include <cstdint>

class IQFaderPlugin;
class IQSceneFader;

// One frame step of the current application (nothing without one).
void WaitFrame();
// Whether there is an application to step frames of.
bool HasCurrentApp();
// The display's scene fader, or null.
IQSceneFader* GetStageSceneFader();
// A frame, the scene fader's Prepare, another frame.
void PrepareTransition();
// A frame, the fader started with the plug-in for ms, a frame, then frames while it
// is fading.
void RunTransition(IQFaderPlugin* fader, uint32_t ms);
// A frame, the fader started with the plug-in for ms, one more frame; returns without
// waiting for the fade.
void StartTransition(IQFaderPlugin* fader, uint32_t ms);
