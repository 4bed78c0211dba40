// Until the projectile pool and its type table are built: explosions and detonations are only
// counted, and no type has flags or a hurt flash.
#include "weapon/shotexplode.h"

namespace {
i32 s_explodeCalls, s_detonateCalls;
}

void shotExplode(i32, i32, const Vector3*, const Vector3*, PropRecord*, PropRecord*) { ++s_explodeCalls; }
void shotDetonateNearby(const Vector3*, f32, PropRecord*) { ++s_detonateCalls; }
bool shotTypeHurtFlash(i32, f32*, f32*) { return false; }
i32 shotExplodeCallsForTests() { return s_explodeCalls; }
i32 shotDetonateNearbyCallsForTests() { return s_detonateCalls; }
