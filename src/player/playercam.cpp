#include "player/playercam.h"

// Stand-in until the player cameras are tuned.
void playercamLevelRestart() {}
