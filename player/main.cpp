// The game program.
#include "game/shell/player_main.h"

int main(int argc, char** argv) { return RunPlayer(argc, argv); }
