// Until thrown debris pieces are built: the calls are counted.
#include "props/propdebris.h"

namespace {
i32 s_debris, s_hook;
}  // namespace

void propSpawnDebris(i32, const Vector3*, const Vector3*, i32, f32) { ++s_debris; }
i32 propExplosionHook(const Vector3*, f32) {
    ++s_hook;
    return 0;
}
i32 propSpawnDebrisCallsForTests() { return s_debris; }
i32 propExplosionHookCallsForTests() { return s_hook; }
