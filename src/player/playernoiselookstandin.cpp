// Stand-in until the player's aim pose looks at noises: the player does not turn.
#include "player/playernoiselook.h"

void playerLookAtNoise(PropRecord*, i32, const Vector3*) {}
void playerStartNoiseLook(PropRecord*) {}
void playerEndNoiseLook(PropRecord*) {}
