// The pictures and files of the player's own screens, written under the names the
// player loads them by: the window's icon, the brand picture of the opening, the title screen (its
// picture, the layout picture whose "%button" layers place the start, gallery and load
// buttons, and the buttons' two looks), and the fonts (the description files of the common,
// text, ruby, name, menu and backlog fonts, and the picture glyphs they and the
// director add: the heart and the long dash).
#pragma once
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// The layout of the title screen on the 800 x 600 screen: where the start button's
// top-left corner goes, its size, and the step down to the next button. The buttons
// stand start, load, gallery from the top.
constexpr int32_t kTitleButtonX = 300, kTitleButtonY = 380, kTitleButtonW = 200, kTitleButtonH = 48;
constexpr int32_t kTitleButtonStep = 60;
// The row of each button (its "%parts" and "%button" index: start, gallery, load).
constexpr int32_t kTitleButtonRows[3] = {0, 2, 1};

// Needs the fonts of StartFonts.
bool BuildScreenPictures(DemoBuild* build);
// The font description files and their glyph pictures.
bool BuildFontFiles(DemoBuild* build);

}  // namespace demo_builder
