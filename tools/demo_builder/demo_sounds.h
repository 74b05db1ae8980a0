// The demo's sounds: music, sound effects and voices, written below
// build->workDir / "sound" with paths the demo's tables name ("sound/bgm/...").
#pragma once
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// True when every sound was written; failures are added to build->errors.
bool BuildDemoSounds(DemoBuild* build);

}  // namespace demo_builder
