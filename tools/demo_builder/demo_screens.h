// The pictures and files of the player's own screens, written under the names the
// player loads them by: the window's icon, the brand picture of the opening, the title screen (its
// picture, the layout picture whose "%button" layers place the start and gallery buttons,
// and the buttons' two looks), and the fonts (the description files of the common,
// text, ruby, name, menu and backlog fonts, and the picture glyphs they and the
// director add: the heart and the long dash).
#pragma once
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// The layout of the title screen on the 800 x 600 screen: where the start button's
// top-left corner goes, its size, and how far below it the gallery button is.
constexpr int32_t kTitleButtonX = 300, kTitleButtonY = 452, kTitleButtonW = 200, kTitleButtonH = 48;
constexpr int32_t kTitleButtonStep = 60;

// Needs the fonts of StartFonts.
bool BuildScreenPictures(DemoBuild* build);
// The font description files and their glyph pictures.
bool BuildFontFiles(DemoBuild* build);

}  // namespace demo_builder
