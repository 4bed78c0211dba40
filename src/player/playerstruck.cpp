#include "player/playerstruck.h"

// A stand-in until the player reacts to struck objects.
void playerStruckByProp(PropRecord*, f32, f32, const Vector3*, const Vector3*) {}
