#include "player/playerstruck.h"

// Stand-ins until the player reacts to struck objects and holds them by its powers.
void playerStruckByProp(PropRecord*, f32, f32, const Vector3*, const Vector3*) {}
bool playerIsPowerOnProp(i32, i32, const PropRecord*) { return false; }
