// Projectile lights and muzzle effects. Muzzle lights, flashes, quads and smoke are not shown
// yet: they are accepted and forgotten, and no projectile lights a model.
#include "weapon/shotlight.h"

#include "fx/fxlight.h"

namespace {
FxLightEntry s_entries[FX_NEAREST_LIGHTS];
i32 s_muzzleLightsOn = 1;
}  // namespace

void shotNearestLights(i32, i32, const f32*, i32, FxLightEntry* out[3]) {
    for (i32 i = 0; i < FX_NEAREST_LIGHTS; ++i) s_entries[i] = FxLightEntry{0, -1, {}, {}, {}, 0.0f};
    for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) out[i] = &s_entries[i];
}

void shotFlashColour(i32, f32 out[3]) { out[0] = out[1] = out[2] = 0.0f; }

i32 shotEnableMuzzleLights(i32 on) {
    const i32 old = s_muzzleLightsOn;
    s_muzzleLightsOn = on;
    return old;
}

void shotAddMuzzleLight(PropRecord*, u32) {}
void shotAddFlash(const Vector3*, u32) {}
void shotGunSmoke(u32, const Vector3*, const Vector3*, f32, i32, i32) {}
void shotLightsTick() {}
void shotEffectsRestart() {}
void shotMuzzleQuadsDraw() {}
void shotDrawTrails() {}
