#include "player/player.h"

// Stand-in until the player's aiming modes are built.
void playerSetAimMode(PropRecord*, i32, f32) {}
