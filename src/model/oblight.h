// Instance lighting: before an object's model is drawn it gets an ambient colour and three
// lights (key and fill from the level's emitter lights and the sky, the third from the
// brightest dynamic light), handed to the device meshes as the instance's light constants.
#pragma once
#include "core/types.h"

struct ModelInstance;

// One light of a set: a point light's position or a directional light's direction.
struct LightRecord {
    f32 position[3];
    f32 pad;
    f32 colour[3];
    u32 kind;  // 0 point, 1 directional
};
static_assert(sizeof(LightRecord) == 32);

struct LightSet {
    LightRecord lights[3];
};
static_assert(sizeof(LightSet) == 96);

// Colour and level, 0..1.
struct AmbientColour {
    f32 red, green, blue, level;
};

void obSetupLighting(ModelInstance* instance);
void obGetObjectLighting(ModelInstance* instance, AmbientColour* out);
