// No projectile gives light until the projectile types are built: every entry is empty.
#include "weapon/shotlight.h"

#include "fx/fxlight.h"

namespace {
FxLightEntry s_entries[FX_NEAREST_LIGHTS];
}

void shotNearestLights(i32, i32, const f32*, i32, FxLightEntry* out[3]) {
    for (i32 i = 0; i < FX_NEAREST_LIGHTS; ++i) s_entries[i] = FxLightEntry{0, -1, {}, {}, {}, 0.0f};
    for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) out[i] = &s_entries[i];
}

void shotFlashColour(i32, f32 out[3]) { out[0] = out[1] = out[2] = 0.0f; }
