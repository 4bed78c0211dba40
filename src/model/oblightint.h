// The steps of the instance lighting, for the lighting's own files, its tests and benchmarks.
#pragma once
#include "model/oblight.h"

struct PropRecord;

constexpr i32 OB_LIT_RECORDS = 30;           // emitter lights weighed per object
constexpr i32 OB_KEY_MERGE = 4;              // the strongest lights merged into the key light
constexpr i32 OB_DYNAMIC_CANDIDATES = 9;     // shots (with the muzzle light), effects, powers: 3 each
constexpr f32 OB_LIGHT_SMOOTH_PER_TICK = 0.2f;
constexpr f32 OB_DIRECTIONAL_DISTANCE = 10000.0f;  // where a directional light stands as a point
constexpr f32 OB_COLOUR_BYTE_SCALE = 1.0f / 32640.0f;  // colour byte x intensity byte to 0..2

// One emitter light weighed for an object.
struct ObLitRecord {
    f32 position[3];
    f32 distance;
    f32 w0;        // falloff / distance
    f32 w1;        // w0 cubed x intensity: the key light's weight
    f32 w2;        // falloff x intensity: the colour's weight
    u32 colour;    // red, green, blue in the top three bytes
    u32 fill;      // a fill-only light
};

void obComputeLighting(ModelInstance* instance, PropRecord* object, const f32 position[3], LightSet* set,
                       AmbientColour* ambient);
void obAmbientColour(ModelInstance* instance, PropRecord* object, AmbientColour* out);
void obBlendLights(ModelInstance* instance, PropRecord* object, const f32 position[3], LightSet* set,
                   const AmbientColour* ambient);
// 1 when lights 0 and 1 were worked out afresh, 0 when the stored ones stand.
i32 obChooseLights(const f32 position[3], i32 instanceIndex, PropRecord* object, LightSet* set);
i32 obGatherStaticLights(LightSet* set, const f32 position[3], PropRecord* object, ModelInstance* instance);
// 0 when lightRoom is one of the rooms or is reached from one of them along the segment from
// position by delta; 1 when it is blocked.
i32 obLightReachable(const u16* rooms, i32 roomCount, const f32 position[3], const f32 delta[3], i32 lightRoom);
// The record's colour bytes x weight x its w2 into a light colour.
void obLightFromColour(f32 out[3], u32 colour, f32 weight);
// Sums the chosen records' weights (w1 when byKey, else w0) into a light: the weighted colour,
// standing at the weighted distance toward the weighted position. Returns the summed weight.
f32 obLightAccumulate(LightRecord* light, const ObLitRecord* records, const i32* chosen, i32 count, bool byKey,
                      const f32 position[3]);
void obLightBlendToward(LightRecord* light, f32 f, const LightRecord* old, const f32 position[3]);
i32 obMinIndex(const f32* values, i32 count);
void obApplyTint(const ModelInstance* instance, AmbientColour* colour);
// The shot collector's three entries, the third replaced by the muzzle light while the
// object's first-person gun fires.
void obShotLights(PropRecord* object, const f32 position[3], i32 room, FxLightEntry* out[3]);

