// The scenario player of the running game, as the game's windows reach it: its
// configuration trees, its requests and its director. The application sets it for the
// game run and clears it afterwards; the windows work without one (nothing read is
// set, nothing posted).
#pragma once
#include <cstdint>
#include <string>

#include "storage/cdb_access.h"

class IQScPlayer;

// Not held: the application keeps the player alive while it is set.
void SetScenarioPlayer(IQScPlayer* player);
// The player, or null (no reference added).
IQScPlayer* GetScenarioPlayer();

// The player's trees (system, local, page, configuration); null without a player.
IQCDBNode* GameSystemTree();
IQCDBNode* GameLocalTree();
IQCDBNode* GamePageTree();
IQCDBNode* GameConfigTree();

// Integer and text keys read the way the game reads them, through the create-on-read
// accessors: a missing key is added with 0 or "" and reads so. 0 or "" without a tree.
inline constexpr auto& ReadTreeLong = ReadOrCreateCDBLong;
inline constexpr auto& ReadTreeString = ReadOrCreateCDBText;
