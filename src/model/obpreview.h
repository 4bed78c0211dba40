// Model previews: fixed three-light rigs for models shown outside the world lighting.
#pragma once
#include "core/types.h"

struct ModelInstance;
struct PropRecord;

struct ModelPreviewRecord {
    f32 ambient[3];
    f32 colour[3][3];
    f32 yaw[3];            // radians
    f32 pitch[3];
    f32 distance[3];
};
static_assert(sizeof(ModelPreviewRecord) == 84);

constexpr i32 OB_PREVIEW_RIGS = 4;

i32 obPreviewReset(i32 index);
// The rig an object uses (its 16-bit preview index), -1 for none.
i32 obPreviewRigOf(const PropRecord* object);
// The owner's rig lights the instance: its three lights around the object's centre and its
// ambient colour become the instance's light constants. Nothing for an index outside the table.
void obPreviewLights(ModelInstance* instance, i32 view);
// Three opaque, middle and translucent draws with the previews' own depth and blend modes.
void obDrawPreview(ModelInstance* instance, i32 argument);
// Turns rig `index` with controller 0's right stick (5 degrees a frame at full tilt); two
// buttons set every light of the rig to one of two fixed angles.
void obPreviewRotate(i32 index);
ModelPreviewRecord* obPreviewRig(i32 index);   // null outside the table
// The rig's light positions around `centre` (3 x 3 floats) and directions.
void obPreviewLightPositions(i32 index, const f32 centre[3], f32 positions[3][3], f32 directions[3][3]);
