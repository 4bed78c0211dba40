// Effect objects: the fixed pool of 100 records with its per-type lists, the type table,
// creation with recycling, the setters, the late-tick update and the draw pass; the preset
// and blast tables and the typed constructors that fill an object from them.
#pragma once
#include "core/maths.h"
#include "core/types.h"

constexpr i32 FX_POOL_SIZE = 100;
constexpr i32 FX_TYPE_COUNT = 38;
constexpr i32 FX_ROOMS_MAX = 6;
constexpr f32 FX_RATE_MAX = 180.0f;

constexpr u32 FXF_CAMERA_BITS = 0xFFFF;
constexpr u32 FXF_UPDATED = 0x10000;
constexpr u32 FXF_FLOOR = 0x20000;
constexpr u32 FXF_SKIP_UNSEEN = 0x40000;
constexpr u32 FXF_ROOMS = 0x80000;
constexpr u32 FXF_HIDDEN = 0x200000;
constexpr u32 FXF_STREAK = 0x800000;
constexpr u32 FXF_RAMP_ALWAYS = 0x1000000;
constexpr u32 FXF_RAMP = 0x2000000;
constexpr u32 FXF_WIND = 0x4000000;
constexpr u32 FXF_JITTER = 0x8000000;
constexpr u32 FXF_SPLASH = 0x10000000;
constexpr u32 FXF_PROP_BOUND = 0x40000000;

struct FxObject {                       // 188 bytes
    i32 type;                           // 0..37, -1 free
    i32 preset;                         // row of the preset table, -1 none
    u32 flags;                          // bits 0..15 camera bits, FXF_*
    f32 age;                            // seconds
    f32 lifetime;                       // 0 or less: no end
    Ptr32<Ptr32<FxObject>> ownerSlot;   // the creator's variable, nulled when the object goes
    Ptr32<u8> extra;                    // the type's own record
    i32 count;                          // elements in use
    Vector3 position;
    f32 floorHeight;
    f32 rate;                           // particles per second, 0..180
    u32 viewMask;                       // bit n: drawn in the view of camera n
    f32 startDelay;
    Vector3 velocity;
    Vector3 velocitySpread;
    Vector3 spreadBias;
    Ptr32<FxObject> prev, next;
    f32 extents[6];
    f32 bounds[6];                      // world min x, y, z, max x, y, z
    i32 roomCount;
    i32 rooms[FX_ROOMS_MAX];
    u32 boundProp;
    Ptr32<struct FxObjInstance> instances;
};
static_assert(sizeof(FxObject) == 188);
static_assert(offsetof(FxObject, position) == 32);
static_assert(offsetof(FxObject, rate) == 48);
static_assert(offsetof(FxObject, viewMask) == 0x34);
static_assert(offsetof(FxObject, next) == 0x64);
static_assert(offsetof(FxObject, bounds) == 128);
static_assert(offsetof(FxObject, rooms) == 156);
static_assert(offsetof(FxObject, instances) == 184);

// A placement of an object owned by its creator: the object is drawn once more under it.
struct FxObjInstance {
    Matrix4 matrix;
    Ptr32<FxObjInstance> next;
    u32 flags;                          // camera bits, FXF_UPDATED, FXF_ROOMS
    i32 roomCount;
    i32 rooms[FX_ROOMS_MAX];
};
static_assert(sizeof(FxObjInstance) == 100);

struct FxObjectType {
    Ptr32<const char> name;
    i32 destroyAtEnd;                   // the update destroys the object at the end of its lifetime
    i32 maxLive;                        // -1: no limit
    u32 extraBytes;
};
static_assert(sizeof(FxObjectType) == 16);
extern const FxObjectType fxObjTypes[FX_TYPE_COUNT];

struct FxPreset {                       // 36 words
    i32 texture;                        // w0: UI sprite row, -1 none
    i32 blend;                          // w1: 1 alpha, 2 additive
    i32 count;                          // w2: particles; also the ring size of trails
    u32 colour;                         // w3: A << 24 | B << 16 | G << 8 | R, 127 full
    f32 lifetime;                       // w4
    f32 fadeIn;                         // w5
    f32 fadeOut;                        // w6: the last seconds of the life
    f32 reach;                          // w7: extra reach time of bursts; tail offset of streaks
    f32 size;                           // w8: 1/360 world units
    f32 size2;                          // w9
    f32 batchSize[2];                   // w10, w11
    f32 depthOffset;                    // w12
    f32 width;                          // w13: spawn jitter, line width, size spread, ring radius
    f32 growth;                         // w14: drawn size = (1 + age x growth) x size
    f32 growth2;                        // w15
    f32 spin;                           // w16: degrees per second range
    f32 gravity;                        // w17
    f32 velocity[3];                    // w18..w20
    f32 velocitySpread[3];              // w21..w23
    f32 spreadBias[3];                  // w24..w26
    f32 wobble[3];                      // w27..w29
    f32 friction;                       // w30
    f32 restitution;                    // w31
    u32 spare[4];                       // w32..w35
};
static_assert(sizeof(FxPreset) == 144);
static_assert(offsetof(FxPreset, gravity) == 68);
static_assert(offsetof(FxPreset, friction) == 120);

constexpr i32 FX_PRESET_ROWS = 137;
extern FxPreset fxPresets[FX_PRESET_ROWS];  // the preset table (rows stay at their numbers)

// An explosion fireball row; the colour keeps red in the high byte.
struct FxBlastRow {
    u32 cloud;                          // 1: the puff cloud (type 27), 0: the flipbook (type 26)
    u32 colour;                         // R << 24 | G << 16 | B << 8 | A, 127 full
    f32 size;
    f32 flare;                          // above 0: a lens flare
    f32 lifetime;                       // type 26
    f32 delay2, delay3;                 // start of the second and third sprites
};
static_assert(sizeof(FxBlastRow) == 28);
constexpr i32 FX_BLAST_ROWS = 19;
extern const FxBlastRow fxBlastRows[FX_BLAST_ROWS];

extern f32 fxDetailFactor;              // scales the particle counts: split screens draw fewer

// ---- Pool ---------------------------------------------------------------------------------------
void fxObjResetAfter();
void fxObjRestartAfter();
FxObject* fxObjCreate(i32 type, i32 wantExtra);   // null only for a type outside 0..37
void fxObjDestroy(FxObject* object);              // null and free records are ignored
FxObject* fxObjOldestOfType(i32 type);
i32 fxObjTypeHasLive(i32 type);
FxObject* fxObjPool();                             // the 100 records, null before the first reset
i32 fxObjLiveCount(i32 type);
FxObject* fxObjNewestOfType(i32 type);

void fxObjSetPosition(FxObject* object, const Vector3* position);
void fxObjSetStartDelay(FxObject* object, f32 seconds);
void fxObjSetViewMask(FxObject* object, u32 mask);
void fxObjSetVelocity(FxObject* object, const Vector3* velocity);
void fxObjSetVelocitySpread(FxObject* object, const Vector3* spread);
void fxObjSetSpreadBias(FxObject* object, const Vector3* bias);
void fxObjSetFloorHeight(FxObject* object, f32 height);
void fxObjSetInstances(FxObject* object, FxObjInstance* first);
void fxObjSetRate(FxObject* object, f32 rate);
void fxObjMoveTo(FxObject* object, const Vector3* position);
i32 fxObjAllEmitted(const FxObject* object);

u32 fxObjIsVisible(const FxObject* object, u32 cameraBit);
u32 fxObjInstanceIsVisible(const FxObject* object, const FxObjInstance* instance, u32 cameraBit);
// The drawing test of the platform walkers: fxObjIsVisible with the current view's camera bit.
u32 fxObjVisibleInView(const FxObject* object, u32 viewBits);

void fxObjUpdateAll();
void fxObjDrawAll();
void fxObjLevelEnd();
void fxObjDrawBounds();                  // debug: crosses and boxes of room-limited objects
extern i32 fxObjShowBounds;              // off

// The light list of the fireballs is stale after a creation, destruction or reset.
extern i32 fxObjLightListDirty;

// ---- Constructors ---------------------------------------------------------------------------------
typedef Ptr32<FxObject> FxOwner;
FxObject* fxObjCreateType0(FxOwner* owner, const Vector3* position, const Vector3* bias);
FxObject* fxObjCreateType1(FxOwner* owner, u32 kind, const Vector3* position, const Vector3* bias);
FxObject* fxObjCreateType2(FxOwner* owner, const Vector3* position);
FxObject* fxObjCreateType3(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* velocity,
                           u32 viewMask);
FxObject* fxObjCreateType4(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* bias,
                           f32 floorHeight);
FxObject* fxObjCreateType7(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* bias,
                           f32 floorHeight);
FxObject* fxObjCreateType9(FxOwner* owner, i32 preset, i32 textureRow, u32 flags, u32 boundProp,
                           const Vector3* velocity, const Vector3* position, f32 radius, f32 floorHeight,
                           i32 maxCount, f32 parameter, u32 colour);
FxObject* fxObjCreateType11(FxOwner* owner, i32 preset, i32 textureRow, u32 flags, u32 boundProp,
                            const Vector3* velocity, const Vector3* position, i32 maxCount, f32 parameter,
                            u32 colour);
FxObject* fxObjCreateType12(FxOwner* owner, u32 kind, const Vector3* position, const Vector3* velocity,
                            u32 viewMask);
FxObject* fxObjCreateType13(FxOwner* owner, i32 ignored, u32 kind, const Vector3* position,
                            const Vector3* velocity, u32 viewMask);
FxObject* fxObjCreateType14(FxOwner* owner, i32 preset, i32 ignored, const Vector3* position,
                            const Vector3* direction, u32 viewMask);
FxObject* fxObjCreateType16(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* bias,
                            f32 floorHeight);
FxObject* fxObjCreateType18(FxOwner* owner, i32 preset, u32 flags, const Vector3* position,
                            const Vector3* velocity, const Vector3* spread, const Vector3* bias, f32 floorHeight);
FxObject* fxObjCreateType20(FxOwner* owner, i32 preset, u32 flags, const Vector3* position);
struct FxGlassBreak;
FxObject* fxObjCreateType22(FxOwner* owner, const FxGlassBreak* glass);
FxObject* fxObjCreateType23(FxOwner* owner, i32 preset, u32 flags, const Vector3* position);
FxObject* fxObjCreateType25(FxOwner* owner, i32 preset, u32 flags, const Vector3* position,
                            const Vector3* direction);
FxObject* fxObjCreateType26(FxOwner* owner, i32 blastRow, const Vector3* position);
FxObject* fxObjCreateType27(FxOwner* owner, i32 blastRow, const Vector3* position);
FxObject* fxObjCreateType28(FxOwner* owner, u32 kind, const Vector3* position, const Vector3* velocity,
                            u32 viewMask);
FxObject* fxObjCreateType29(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, u32 viewMask);
FxObject* fxObjCreateType32(FxOwner* owner, u32 flags, const Vector3* position, u32 viewMask);
FxObject* fxObjCreateType33(FxOwner* owner, u32 flags, const Vector3* start, const Vector3* end, u32 colourFirst,
                            u32 colourSecond, i32 strands, u32 viewMask);
FxObject* fxObjCreateType34(FxOwner* owner, u32 flags, const Vector3* position, const f32 values[3],
                            u32 viewMask);
FxObject* fxObjCreateType35(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, f32 spread);
FxObject* fxObjCreateType36(FxOwner* owner, i32 preset, u32 flags, const Vector3* position, const Vector3* up,
                            const void* parameters);
FxObject* fxObjCreateType37(FxOwner* owner, i32 preset, u32 flags, const Vector3* position,
                            const Vector3* rotation, f32 size, f32 turnRate, f32 value, u32 viewMask);

// Type 13: the velocity per tick, its unit direction and two axes across it.
void fxObjSetType13Direction(FxObject* object, const Vector3* velocity);
// Type 34, the timer a projectile keeps: its place, its start and its release.
void fxObjType34SetPosition(FxObject* object, const Vector3* position);
void fxObjType34Start(FxObject* object, const Vector3* vector);
void fxObjType34Release(FxObject* object, f32 countdown, f32 value);
// A particle velocity of an object made from a preset: base + spread x (random + bias - 0.5).
Vector3 fxObjDrawVelocity(const FxObject* object);

// ---- Sprite helpers -------------------------------------------------------------------------------
// A camera-facing sprite of width x height (1/360 world units, each half held to 250 pixels)
// turned by angle (degrees) at a world position; colour A8R8G8B8; depth bias toward the camera.
void fxDrawWorldSprite(i32 texture, const Vector3* position, f32 width, f32 height, f32 angle, u32 colour, f32 depth);
// An unrotated camera-facing sprite of a UI sprite row; colour A8R8G8B8.
void fxDrawPointSprite(const Vector3* position, f32 width, f32 height, i32 ignored, i32 spriteRow, u32 colour);

struct PropRecord;
// The effects drawn with an object after its translucent model pass.
void fxDrawObjectExtras(PropRecord* object, i32 argument);
