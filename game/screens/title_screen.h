// The title screen: the title picture and its buttons over the opening's blank screen,
// with the title music and voice. It runs until a code is chosen and returns it:
//
//   1  the start button, or the command "newgame"
//   3  the command "continue" (resume the interrupted game)
//   4  the load button (shown when the button sheet has a third part), or the command
//      "load": the caller opens the load screen
//   6  the command "loadfile" (the save named by "titlescreen/commandparam")
//   8  the gallery button (shown when the button sheet has a second part), or the
//      command "gallery"
//
// Commands come through the scenario player's system tree: while the title runs,
// "titlescreen/exec" is 1 and whoever forwards a command (the application's frame
// step, the menu bar) writes its name into "titlescreen/commandname" and its parameter
// into "titlescreen/commandparam". A command read in the same frame as a press of the
// start button wins over the press. The title leaves with the scene fader prepared on
// its last picture, so the caller's transition starts from it; its music plays on.
// Main thread only; it steps the current application's frames.
#pragma once
#include <cstdint>
#include <functional>

namespace title {
constexpr int32_t kNewGame = 1;
constexpr int32_t kContinue = 3;
constexpr int32_t kLoadScreen = 4;
constexpr int32_t kLoadFile = 6;
constexpr int32_t kGallery = 8;

constexpr const char* kLayoutPicture = "pic/parts/title/title.png";
constexpr const char* kTitlePicture = "pic/parts/title/title.jpg";
constexpr const char* kMusic = "music/BGM90";
constexpr int32_t kMusicLoopStart = 93334;
constexpr const char* kVoice = "sys_tova02.ogg";

constexpr const char* kExecKey = "titlescreen/exec";
constexpr const char* kCommandNameKey = "titlescreen/commandname";
constexpr const char* kCommandParamKey = "titlescreen/commandparam";

// The cross fade into the title: the first time (from the opening) and later.
constexpr uint32_t kFirstFadeMs = 1500;
constexpr uint32_t kLaterFadeMs = 600;
}  // namespace title

// The title code of a command name ("newgame", "continue", "load", "loadfile",
// "gallery"), else 0.
int32_t TitleCommandCode(const char* name);

// Shows the title until a code is chosen. previousCode is 0 the first time after the
// opening, else the code the caller handled last (it only picks the short timings).
// refreshMenu, when given, runs once the title accepts commands, so a menu bar can
// offer the title's items. Without a current application it returns 0 at once.
int32_t RunTitleScreen(int32_t previousCode, const std::function<void()>& refreshMenu = {});
