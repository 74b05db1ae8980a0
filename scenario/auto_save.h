// Automatic saves: time-stamped save records in the player's autosave folder, named
// "<prefix>YYYYMMDDhhmmss<digit>.sav" after the local time ("auto" for the kind
// "autosave", "abort" for "abort", "etc" for any other kind), pruned per kind to the
// count in the system item "savedata/history/<kind>". A record takes the first digit of
// its second that no file has when it is renamed into place, never replacing a file
// (another player's of a shared folder, made meanwhile).
#pragma once
#include <cstdint>
#include <string>

namespace autosave {

// The wall clock the names are made from, as 100 ns ticks since 1601 (UTC); null
// restores platform::FileTimeNow. Tests fix it; the local time follows TZ.
void SetClock(uint64_t (*now)());
uint64_t Now();

// The file name for a kind, a file time and a digit 0-9 (local time of the file time).
std::string FileName(const char* kind, uint64_t fileTime, int digit);

}  // namespace autosave
