#include "enemy/aihitobject.h"

// Stand-in until the hit reactions: a struck character neither takes damage nor reacts.
void aiHitByObject(PropRecord*, PropRecord*, f32, const Vector3*, const Vector3*, const Vector3*) {}
