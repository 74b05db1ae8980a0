#include "game/game_player.h"

#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"

namespace {

IQScPlayer* g_player = nullptr;

IQCDBNode* PlayerTree(IQCDBNode* (IQScPlayer::*tree)()) { return g_player ? (g_player->*tree)() : nullptr; }

}  // namespace

void SetScenarioPlayer(IQScPlayer* player) { g_player = player; }

IQScPlayer* GetScenarioPlayer() { return g_player; }

IQCDBNode* GameSystemTree() { return PlayerTree(&IQScPlayer::GetSystemCDB); }
IQCDBNode* GameLocalTree() { return PlayerTree(&IQScPlayer::GetLocalCDB); }
IQCDBNode* GamePageTree() { return PlayerTree(&IQScPlayer::GetPageCDB); }
IQCDBNode* GameConfigTree() { return PlayerTree(&IQScPlayer::GetConfigCDB); }

int32_t ReadTreeLong(IQCDBNode* tree, const char* path) {
    IQCDBDataLong* item = tree ? tree->CreateLong(path) : nullptr;
    return item ? item->Get() : 0;
}

std::string ReadTreeString(IQCDBNode* tree, const char* path) {
    IQCDBDataString* item = tree ? tree->CreateString(path) : nullptr;
    const char* text = item ? item->Get() : nullptr;
    return text ? text : "";
}
