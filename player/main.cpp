// The game program.
#include "game/shell/player_main.h"
#include "platform/termination_watch.h"

int main(int argc, char** argv) {
    // A termination request's end is watched until the process is gone, its exit included.
    platform::TerminationWatch::KeepToTheEnd();
    return RunPlayer(argc, argv);
}
