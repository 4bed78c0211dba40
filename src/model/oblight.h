// Instance lighting: before an object's model is drawn it gets an ambient colour and three
// lights (key and fill from the level's emitter lights and the sky, the third from the
// brightest dynamic light), handed to the device meshes as the instance's light constants.
#pragma once
#include "core/types.h"

struct ModelInstance;
struct FxLightEntry;

// One light of a set: a point light's position or a directional light's direction.
struct LightRecord {
    f32 position[3];
    f32 pad;
    f32 colour[3];
    u32 kind;  // OB_LIGHT_POINT or OB_LIGHT_DIRECTIONAL
};
static_assert(sizeof(LightRecord) == 32);

constexpr u32 OB_LIGHT_POINT = 0;
constexpr u32 OB_LIGHT_DIRECTIONAL = 1;

struct LightSet {
    LightRecord lights[3];  // key, fill, brightest dynamic light
};
static_assert(sizeof(LightSet) == 96);

// Colour and level, 0..1.
struct AmbientColour {
    f32 red, green, blue, level;
};

// Object per-frame word bits (and the same bits of the previous frame's copy).
constexpr u32 OB_FRAME_AMBIENT_DONE = 1u << 24;
constexpr u32 OB_FRAME_LIGHTS_MOVED = 1u << 27;
constexpr u32 OB_FRAME_LIGHTS_DONE = 1u << 29;

constexpr i32 OB_LIGHT_LIST = 5;            // entries of a collector's sorted list

// Once per frame per object, before its model is drawn: ambient colour and three lights into
// the instance's light constants.
void obSetupLighting(ModelInstance* instance);
// The object's ambient colour and level for this frame (sight checks, events, effects).
void obGetObjectLighting(ModelInstance* instance, AmbientColour* out);

// Sorted insert into a collector's list of five (by distance key, empty entries last). When
// the candidate goes in, *candidate receives the entry that fell off the end, for reuse.
void obNearestLightsInsert(FxLightEntry* list[OB_LIGHT_LIST], FxLightEntry** candidate);
// Keeps the entries whose room is reached from `room` along the segment to their position,
// compacted to the front, at most maxCount; the others become empty.
void obNearestLightsCull(FxLightEntry* list[OB_LIGHT_LIST], const f32 position[3], i32 room, i32 maxCount,
                         i32 ignored);
