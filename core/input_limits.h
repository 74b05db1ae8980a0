// The largest pieces of outside data the player takes in, one place for all of them.
// Each is far above what the game's own files hold, and low enough that a file that
// declares more is refused at once, before anything is read or allocated for it: a
// declared size alone never makes the player read, hold or decode hundreds of
// megabytes, and never keeps it busy for long.
#pragma once
#include <cstdint>

namespace inputlimit {

// A save's information tree (the title, the page and the save ids the save screens
// show): a few kilobytes in the game's saves.
constexpr uint32_t kSaveInfoBytes = 1u << 20;
// A save's game state, packed as stored and unpacked: tens of kilobytes in the game's
// saves, the recent pages of the backlog included.
constexpr uint32_t kSaveBodyBytes = 16u << 20;
// A save's trailer of backlog snapshots, each with its page, its variables and its
// thumbnail: a few megabytes with the largest backlog the game keeps.
constexpr uint32_t kSaveTrailerBytes = 64u << 20;
// A global save: the global variables, the read marks of every label and the
// settings, some hundreds of kilobytes for a long game.
constexpr uint32_t kGlobalSaveBytes = 16u << 20;
// A picture decoded from a file, at four bytes a pixel: 128 MiB, 8192 x 4096 pixels,
// some twenty times the game's largest screen.
constexpr uint64_t kPictureBytes = uint64_t(128) << 20;

}  // namespace inputlimit
