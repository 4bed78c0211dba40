// Effect objects: the record, the preset rows its drawing reads, and the module's level
// hooks and pass.
#pragma once
#include "core/maths.h"
#include "core/types.h"

constexpr u32 FXF_UPDATED = 0x10000;
constexpr u32 FXF_HIDDEN = 0x200000;

struct FxObject {                       // 188 bytes
    i32 type;                           // 0..37, -1 free
    i32 preset;                         // row of the preset table, -1 none
    u32 flags;                          // bits 0..15 camera bits, FXF_*
    f32 age;                            // seconds
    f32 lifetime;
    Ptr32<Ptr32<FxObject>> ownerSlot;
    Ptr32<u8> extra;                    // the type's own record
    i32 count;                          // elements in use
    Vector3 position;
    f32 floorHeight;
    f32 rate;
    u32 viewMask;                       // bit n: drawn in the view of camera n
    f32 startDelay;
    Vector3 velocity;
    Vector3 velocitySpread;
    Vector3 spreadBias;
    Ptr32<FxObject> prev, next;
    f32 extents[6];
    f32 bounds[6];
    i32 roomCount;
    i32 rooms[6];
    u32 boundProp;
    Ptr32<void> instances;
};
static_assert(sizeof(FxObject) == 188);
static_assert(offsetof(FxObject, viewMask) == 0x34);
static_assert(offsetof(FxObject, next) == 0x64);

struct FxPreset {                       // 36 words
    i32 texture;                        // UI sprite row, -1 none
    i32 blend;
    i32 count;                          // also the ring size of trails
    u32 colour;                         // A << 24 | B << 16 | G << 8 | R, 127 full
    f32 lifetime;                       // "life end"
    f32 fadeIn;
    f32 fadeOut;                        // "fade start" of the trails
    f32 w7, w8, w9, w10, w11, w12;
    f32 width;                          // w13
    f32 rest[22];
};
static_assert(sizeof(FxPreset) == 144);

constexpr i32 FX_PRESET_ROWS = 137;
extern FxPreset fxPresets[FX_PRESET_ROWS];  // constant rows, written by the preset table

// 0 when the object is not to be drawn in the view whose camera bits are viewBits.
u32 fxObjVisibleInView(const FxObject* object, u32 viewBits);
// A camera-facing sprite of width x height (in 1/360 world units) turned by angle
// (radians) at a world position; colour A8R8G8B8.
void fxDrawWorldSprite(i32 texture, const Vector3* position, f32 width, f32 height, f32 angle, u32 colour, f32 depth);

struct PropRecord;
// The effects drawn with an object after its translucent model pass.
void fxDrawObjectExtras(PropRecord* object, i32 argument);

void fxobjResetAfter();
void fxobjRestartAfter();
void fxobjTick();
void fxobjDraw();
void fxobjLevelEnd();
