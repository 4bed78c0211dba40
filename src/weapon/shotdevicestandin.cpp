// Until sticky devices are built: nearby detonations are only counted.
#include "weapon/shotexplode.h"

namespace {
i32 s_detonateCalls;
}  // namespace

void shotDetonateNearby(const Vector3*, f32, PropRecord*) { ++s_detonateCalls; }
i32 shotDetonateNearbyCallsForTests() { return s_detonateCalls; }
