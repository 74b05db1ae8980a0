/*
 * Keeps one plain pointer to the scenario player and reads its four trees through it.
 */
#include "game/game_player.h"

#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"

namespace {

IQScPlayer* g_player = nullptr;

// The member pointer selects the getter, so the null test for all four trees stands here once.
IQCDBNode* PlayerTree(IQCDBNode* (IQScPlayer::*tree)()) { return g_player ? (g_player->*tree)() : nullptr; }

}  // namespace

void SetScenarioPlayer(IQScPlayer* player) { g_player = player; }

IQScPlayer* GetScenarioPlayer() { return g_player; }

IQCDBNode* GameSystemTree() { return PlayerTree(&IQScPlayer::GetSystemCDB); }
IQCDBNode* GameLocalTree() { return PlayerTree(&IQScPlayer::GetLocalCDB); }
IQCDBNode* GamePageTree() { return PlayerTree(&IQScPlayer::GetPageCDB); }
IQCDBNode* GameConfigTree() { return PlayerTree(&IQScPlayer::GetConfigCDB); }
