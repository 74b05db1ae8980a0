// The backlog screen's pictures, under "pic/parts/history/": the background with the
// layout layers of both modes (history.png), the toolbar's window and buttons of the
// one-page mode (log_win.png, log_btn.png), the mode and close buttons, the page card
// of the list mode with its voice and resume buttons, and the list's scroll buttons,
// track and thumb.
#pragma once
#include "image/geometry.h"
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// The layout on the 800 x 600 screen (history.png's layers).
constexpr RECT kBacklogToolbar{456, 372, 776, 412};    // "%btn_win"
constexpr RECT kBacklogModeButton{600, 16, 688, 48};   // "%modeswitch"
constexpr RECT kBacklogCloseButton{696, 16, 784, 48};  // "%close"
constexpr RECT kBacklogPageArea{56, 60, 696, 588};     // "%pagearea"

// Needs the fonts of StartFonts.
bool BuildBacklogPictures(DemoBuild* build);

}  // namespace demo_builder
