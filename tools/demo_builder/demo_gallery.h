// The pictures of the demo's gallery screen (pic/parts/memory/ and the screen's
// backgrounds): the window with its layout layers (tabs, completion figures, the list of
// thumbnails and its scroll controls, the character indicators, the music player's
// buttons and title line, the close button), the buttons' looks, the thumbnail frames,
// the digits of the completion figures, the two character indicators, the dark
// background behind the gallery and the white one after a scene replay.
#pragma once
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// Needs the fonts of StartFonts.
bool BuildGalleryPictures(DemoBuild* build);

}  // namespace demo_builder
