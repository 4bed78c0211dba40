#include "player/playeraim.h"

// Stand-in until aiming is built: the aim stays at the view centre.
void playerGetAimOffset(const PlayerRecord*, f32* x, f32* y) {
    if (x) *x = 0.0f;
    if (y) *y = 0.0f;
}
