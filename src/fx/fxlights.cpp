// The effects module's lights for the model lighting. No effect gives light and no light
// sample is kept until the effect lights are built: every entry is empty.
#include "fx/fxlight.h"

namespace {
FxLightEntry s_objectLights[FX_NEAREST_LIGHTS];
FxLightEntry s_powerLights[FX_NEAREST_LIGHTS_OUT];

void fxEmptyLights(FxLightEntry* entries, i32 count, FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]) {
    for (i32 i = 0; i < count; ++i) entries[i] = FxLightEntry{0, -1, {}, {}, {}, 0.0f};
    for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) out[i] = &entries[i];
}
}  // namespace

void fxObjNearestLights(i32, i32, const f32*, i32, FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]) {
    fxEmptyLights(s_objectLights, FX_NEAREST_LIGHTS, out);
}

void fxCollectPowerLights(PropRecord*, i32, const f32*, i32, FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]) {
    fxEmptyLights(s_powerLights, FX_NEAREST_LIGHTS_OUT, out);
}

i32 fxObjectLightSample(PropRecord*, f32*) { return 0; }
