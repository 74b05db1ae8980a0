#include "game/game_player.h"

namespace {
IQScPlayer* g_player = nullptr;
}

void SetScenarioPlayer(IQScPlayer* player) { g_player = player; }

IQScPlayer* GetScenarioPlayer() { return g_player; }
