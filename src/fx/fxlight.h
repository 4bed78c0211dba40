// A dynamic light near a point, as the shot and effect light collectors hand it to the
// model lighting: the five-entry nearest lists of those collectors are made of these.
#pragma once
#include "core/types.h"

struct FxLightEntry {
    i32 room;
    i32 index;             // the light's object or slot, -1 for an empty entry
    f32 colour[3];
    f32 direction[3];      // from the lit point toward the light, unit length when finished
    f32 position[3];
    f32 distance;          // squared while the list is sorted, the distance when finished
};
static_assert(sizeof(FxLightEntry) == 48);
static_assert(offsetof(FxLightEntry, colour) == 8);
static_assert(offsetof(FxLightEntry, position) == 32);
static_assert(offsetof(FxLightEntry, distance) == 44);

constexpr i32 FX_NEAREST_LIGHTS = 5;       // the sorted list of a collector
constexpr i32 FX_NEAREST_LIGHTS_OUT = 3;   // the entries a collector hands back

// Collectors: each fills out[0..2] with entries (index -1: no light there).
void fxObjNearestLights(i32 unused0, i32 unused1, const f32 position[3], i32 room,
                        FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]);
struct PropRecord;
void fxCollectPowerLights(PropRecord* object, i32 instanceIndex, const f32 position[3], i32 room,
                          FxLightEntry* out[FX_NEAREST_LIGHTS_OUT]);
// The effects module's light sample at an object: 1 with colour and level in out[0..3].
i32 fxObjectLightSample(PropRecord* object, f32 out[4]);
// The light of the floor under an object (0..1 red, green, blue, alpha): 1 when written,
// 0 when the object's floor no longer holds it (out untouched). No floor: 80/255 grey.
u32 fxObjectFloorLight(PropRecord* object, f32 out[4]);
// The fireballs that give light, rebuilt after the pool changed.
void fxObjBuildLightList();
