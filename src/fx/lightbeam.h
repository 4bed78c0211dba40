// Light beams: shafts of light fixed to a part of a model (a lamp, a window). A model part
// lists its beam descriptors (list E); an object keeps one beam record per descriptor (its
// fifth world list) and places it in the world from the part's bone and the object's matrix
// when it is set up and every frame. Nothing draws the records; their owners may read them.
// The effect system keeps one further record of its own, built from a fixed block at every
// effect reset.
#pragma once
#include "core/maths.h"
#include "core/ptr32.h"
#include "core/types.h"

struct PropRecord;

struct FxLightBeamDesc {          // 48 bytes, inside model files
    u32 word0;
    i32 word1;                    // -1: no texture row
    Vector3 position;             // in the bone's space
    Vector3 direction;
    f32 length;
    f32 width;
    u32 colours[2];               // packed, red in the top byte
};
static_assert(sizeof(FxLightBeamDesc) == 48);

struct FxLightBeam {              // 32 bytes
    Ptr32<const FxLightBeamDesc> desc;
    Vector3 position;             // world
    Vector3 direction;            // world
    f32 scale;
};
static_assert(sizeof(FxLightBeam) == 32);

void fxLightBeamInit(FxLightBeam* beam, const FxLightBeamDesc* desc);
// The object's beam records, in the order of its model's parts and each part's descriptors:
// update 0 (set-up) links each to its descriptor, update 1 (every frame) starts again from the
// descriptor's place through the part's bone; both then through the object's matrix.
void fxLightBeamPlace(PropRecord* object, i32 update);
// The object's beam record `index` (in that order), or null.
FxLightBeam* fxLightBeamOf(const PropRecord* object, i32 index);
// The effect system's own record.
const FxLightBeam* fxLightBeamDefault();

void fxLightBeamAllocate();   // after the effect-object pool is made
void fxLightBeamReset();      // the effect system's record from its fixed block
void fxLightBeamTick();
void fxLightBeamDraw();
