// The opening: the brand picture while the brand voice plays, then a fade to a blank
// (black) screen, which is where the title's first cross fade starts.
//
//   cross fade to the brand picture                  900 ms
//   the voice plays to its end                       (cannot be skipped)
//   wait, ended by any key or mouse button           1400 ms
//   cross fade to the blank screen                   900 ms, 200 ms when skipped
//   blank                                            300 ms
//
// A missing picture or voice leaves the opening with what it has (no voice: the voice
// wait takes one frame). It steps the current application's frames and returns with
// the scene fader prepared on the blank screen. Main thread only.
#pragma once
#include <cstdint>

namespace opening {
constexpr const char* kBrandPicture = "parts/title/brand_logo.png";
constexpr const char* kBrandVoice = "sys_tova01.ogg";
constexpr uint32_t kBrandFadeMs = 900;
constexpr int32_t kWaitMs = 1400;
constexpr uint32_t kBlankFadeMs = 900;
constexpr uint32_t kSkippedBlankFadeMs = 200;
constexpr int32_t kBlankMs = 300;
// The blank screen between the brand picture and the title, and behind the title: dark,
// so that the window never flashes white while the title comes in.
constexpr uint32_t kBlankColour = 0xFF000000u;
}  // namespace opening

// Plays the opening; true when the user cut the wait short.
bool RunOpening();
