// The scenario player of the running game, as the game's windows reach it: its
// configuration trees, its requests and its director. The application sets it for the
// game run and clears it afterwards; the windows work without one (nothing read is
// set, nothing posted).
#pragma once

class IQScPlayer;

// Not held: the application keeps the player alive while it is set.
void SetScenarioPlayer(IQScPlayer* player);
// The player, or null (no reference added).
IQScPlayer* GetScenarioPlayer();
