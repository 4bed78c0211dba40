// Until explosions are built: explosions and detonations are only counted.
#include "weapon/shotexplode.h"

namespace {
i32 s_explodeCalls, s_detonateCalls;
}

void shotExplode(i32, i32, const Vector3*, const Vector3*, PropRecord*, PropRecord*) { ++s_explodeCalls; }
void shotDetonateNearby(const Vector3*, f32, PropRecord*) { ++s_detonateCalls; }
i32 shotExplodeCallsForTests() { return s_explodeCalls; }
i32 shotDetonateNearbyCallsForTests() { return s_detonateCalls; }
