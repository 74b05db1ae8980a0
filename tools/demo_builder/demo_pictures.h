// The demo's pictures, drawn by code and written below build->workDir / "pic" under
// the names the game and the demo's tables load them by.
#pragma once
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

bool BuildDemoPictures(DemoBuild* build);

}  // namespace demo_builder
