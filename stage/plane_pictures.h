// Picture work of the stage planes: fitting pictures to the screen, the blurred
// background of zoom mode, the close-up stand file, the overlay text of a
// page, the placement of a plane picture and the letterbox band picture. The director
// (director_planes.cpp) builds its plane sprites with these.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "stage/sc_layer.h"

class QLibSprite;

// The stage's screen size: the display's logical size, else the root job's screen.
void GetStageScreenSize(int32_t* width, int32_t* height);

// A picture of the screen's shape that is smaller than the screen, resampled (Lanczos-3)
// to width x height without alpha; any other picture as it is (also when resampling
// fails).
ref_ptr<IQBg> FitPictureToScreen(IQBg* picture, int32_t width, int32_t height);
// Whether FitPictureToScreen resamples the picture at that screen size.
bool NeedsScreenFit(IQBg* picture, int32_t width, int32_t height);

// The blurred background of zoom mode: the middle 10/13 of the picture, halved, blurred
// (radius 7) and enlarged back to the picture's size. Empty when it cannot be made.
ref_ptr<IQBg> MakeFocusOutBg(IQBg* picture);

// file with postfix put before its last "." (unchanged without a "." or a postfix).
std::string InsertViewPostfix(const std::string& file, const char* postfix);
// The close-up stand file of path: "l_" before the part after the last '/' or '\'.
std::string CloseUpStandPath(const std::string& path);

// A page's overlay: "file[,x[,y[,alpha]]]" (blanks after a "," are skipped).
struct OverlayPlace {
    std::string file;
    int32_t x = 0, y = 0, alpha = 255;
};
OverlayPlace ParseOverlayText(const char* text);

// The default zoom of a picture from its table text. Empty or non-numeric text counts
// as 1.0 (a factor of 0 would black the picture out); so does a negative value.
float ReadDefZoom(const char* text);

// Places a plane picture by its plane values and default zoom: a picture sprite gets
// a new picture of its own size with its picture drawn scaled and centred (offset by
// x, y when offsetMoves), any other sprite a scale about its middle. Nothing happens
// when nothing asks for it (zoom 1 and, with offsetMoves, no offset).
void FitPlaneSprite(QLibSprite* sprite, const PlaneInfo& info, float defZoom, bool offsetMoves, int32_t screenWidth,
                    int32_t screenHeight);

// The softness width of a rule fade from its "range": a negative range inverts the
// rule; only the low 8 bits of the width count, and a width of 0 counts as 1.
uint8_t FadeSoftness(int32_t range, bool* invert);

// Height of the letterbox bands of zoom mode.
constexpr int32_t kZoomBandHeight = 75;
// A transparent width x height picture with the two black bands.
ref_ptr<IQBg> MakeZoomBandPicture(int32_t width, int32_t height);
