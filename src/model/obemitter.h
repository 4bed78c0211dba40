// Model emitters: the level's emitter light table (every emitter of every instance, the
// rows before the light tree is built are static), the sky light, and the per-part emitter
// pass (intensity, flares and glows).
#pragma once
#include "core/types.h"
#include "core/ptr32.h"

struct ModelInstance;
struct ModelPart;

struct ModelEmitter {
    u32 kind;              // 0 flare, 1 steady light, 2 flickering light, 3 glow
    u8 flags;              // 0x4 the level's sky light, 0x10 fill-only light
    u8 pad5[3];
    i32 textureRow;        // sprite texture row, -1 none
    i16 style;
    i16 directional;
    f32 unread[15];
    f32 points[5][3];      // p0 centre (the light position), p1..p4 corners
    f32 direction[3];
    u32 colour;            // red, green, blue in the top three bytes
    f32 sizeFactor;
    f32 coneCos;
    f32 innerRadius;
    f32 radius;
    u8 baseIntensity;
    u8 intensity;
    u8 flickerState;
    u8 pad171;
    u8 visibility[4];      // smoothed per view
};
static_assert(sizeof(ModelEmitter) == 176);
static_assert(offsetof(ModelEmitter, points) == 76);
static_assert(offsetof(ModelEmitter, colour) == 148);
static_assert(offsetof(ModelEmitter, radius) == 164);
static_assert(offsetof(ModelEmitter, baseIntensity) == 168);

constexpr u8 OB_EMROW_FILL = 0x1;
constexpr u8 OB_EMROW_DIRECTIONAL = 0x2;
constexpr u8 OB_EMROW_PART_MASKED = 0x4;
constexpr u8 OB_EMROW_MOVED = 0x8;

struct EmitterLightRow {
    f32 position[3];
    f32 radiusSq;
    u8 flags;              // OB_EMROW_*
    i8 direction[3];       // x 127
    Ptr32<ModelEmitter> emitter;
    u32 partMask;
    Ptr32<ModelInstance> instance;  // 0: free (with a part index other than -1)
    i32 partIndex;
};
static_assert(sizeof(EmitterLightRow) == 36);
static_assert(offsetof(EmitterLightRow, emitter) == 20);
static_assert(offsetof(EmitterLightRow, instance) == 28);

constexpr i32 OB_EMITTER_ROWS = 350;

struct EmitterLightTable {
    EmitterLightRow rows[OB_EMITTER_ROWS];
    i32 count;
    i32 firstDynamic;
};

struct SkyLight {
    f32 direction[3];
    f32 colour[3];
    u32 kind;              // 1 directional
};

EmitterLightTable* obEmitterLightTable();
const SkyLight* obSkyLight();

// Level reset and restart: no rows, no sky light. The first dynamic index stays: the light
// tree is built only at a new level, and the room objects register again first.
void obEmitterLightsReset();
// A new level, before its objects register: every row counts as dynamic until the tree is built.
void obEmitterLightsNewLevel();
// The light tree was built over the rows so far: they are static from now on.
void obEmitterLightsMarkStatic();
i32 obAddEmitterLight(ModelEmitter* emitter, ModelInstance* instance, i32 partIndex, u32 partMask);  // row or -1
void obSetSkyLight(const ModelEmitter* emitter);
// Moves the dynamic rows to their emitters' places this frame: the emitter's centre through
// the object's matrix (after the part's bone matrix, when the instance has one); flag
// OB_EMROW_MOVED when the place changed.
void obUpdateAttachments();

// While a part is drawn, obDrawEmitters (model/obdrawcb.h) updates the intensity of its
// emitters and shows their flares and glows: `view` takes the part's points to clip space,
// `model` to world space (null: the part lies in world space); `idBase` tells the draw
// slots of one view apart in the flare sources. A flare takes word 0 of its texture row; a
// row outside the model's texture rows is logged once and the style's sprite is used.
// Flickering emitters start an effect generator when their object is made.
void obSpawnEmitterEffects(ModelInstance* instance);
