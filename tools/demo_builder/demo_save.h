// The pictures of the save and load screen and of the quick-save slot picker, under
// "parts/save2/", laid out for the demo's 800 x 600 screen: the background, the layout
// picture whose layers place everything (title, close and up buttons, the folder's
// name plate, the sort buttons, the list with its scroll controls and the information
// panel), the entries of both lists, the panel's buttons and pictures, the sort
// buttons and the name plates.
#pragma once
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// The save list's geometry on the screen: entries of kSaveEntryW x kSaveEntryH in two
// columns from (kSaveListX, kSaveListY), kSaveGap apart, five rows in view.
constexpr int32_t kSaveListX = 20, kSaveListY = 96, kSaveEntryW = 236, kSaveEntryH = 86, kSaveGap = 6;

// Needs the fonts of StartFonts.
bool BuildSavePictures(DemoBuild* build);

}  // namespace demo_builder
