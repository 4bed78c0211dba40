// Inside the effect-object module: the per-type handler table, the shared steps of the
// constructors and the extra records of the types whose look is their own.
#pragma once
#include "fx/fxobj.h"
#include "platform/win32_fxdraw.h"

typedef void (*FxUpdateFn)(FxObject* object, f32 dt);
typedef void (*FxDrawObjectFn)(FxObject* object, FxObjInstance* instance);
typedef void (*FxDrawListFn)(FxObject* list);

// The per-type handlers (null: the type has no such step yet).
struct FxTypeHandlers {
    Fn32<FxUpdateFn> update;
    Fn32<FxDrawObjectFn> draw;          // one object, or one object under an instance
    Fn32<FxDrawListFn> drawList;        // the whole list, each object tested by the step
};
extern const FxTypeHandlers fxObjHandlers[FX_TYPE_COUNT];
inline FxUpdateFn fxObjUpdater(i32 type) { return fxObjHandlers[type].update; }
inline FxDrawObjectFn fxObjDrawer(i32 type) { return fxObjHandlers[type].draw; }
inline FxDrawListFn fxObjListDrawer(i32 type) { return fxObjHandlers[type].drawList; }

inline const FxPreset* fxObjPreset(const FxObject* o) {
    return o && o->preset >= 0 && o->preset < FX_PRESET_ROWS ? &fxPresets[o->preset] : nullptr;
}

// The rate copy kept in the extra records of the trails (types 14, 15, 29, 30).
void fxObjRateCopy(FxObject* object);

// ---- Extra records of the fixed-look types ------------------------------------------------------
constexpr i32 FX_PUFFS_MAX = 5;
constexpr i32 FX_CLOUD_PUFFS = 23;
constexpr i32 FX_FIREBALL_SPRITES = 3;
constexpr i32 FX_STRAND_POINTS = FXDRAW_ARC_POINTS;

struct FxPuffRecord {                   // type 2
    Vector3 origin;
    f32 turn[FX_PUFFS_MAX];             // rise and spin, degrees
    f32 spare[2];
};
static_assert(sizeof(FxPuffRecord) == 40);

struct FxTracerRecord {                 // type 12: the walker's record and the distance moved
    FxGlowRecord glow;
    f32 distance;
};
static_assert(sizeof(FxTracerRecord) == 32);

struct FxFireballRecord {               // type 26
    u32 row;
    u32 colour;
    f32 size[FX_FIREBALL_SPRITES];
    f32 angle[FX_FIREBALL_SPRITES];     // degrees
    f32 delay[FX_FIREBALL_SPRITES];     // seconds after the start
    Vector3 position[FX_FIREBALL_SPRITES];
};
static_assert(sizeof(FxFireballRecord) == 80);

struct FxCloudRecord {                  // type 27
    u32 row;
    u32 colour;
    f32 size;
    Vector3 position[FX_CLOUD_PUFFS];
    f32 delay[FX_CLOUD_PUFFS];
    f32 puffSize[FX_CLOUD_PUFFS];
    Vector3 drift[FX_CLOUD_PUFFS];
    f32 turn[FX_CLOUD_PUFFS];           // radians
};
static_assert(sizeof(FxCloudRecord) == 840);
static_assert(offsetof(FxCloudRecord, delay) == 288);

// Per strand of a type-33 beam: five values and the cosine and sine of its angle.
struct FxStrandValues {
    f32 angle, width, delay, waves, waveOffset;
    f32 cosine, sine;
};
// Type 33: the walker's record, then the strands' values and the beam.
struct FxBeamRecord {
    FxArcRecord arc;
    FxStrandValues strand[FXDRAW_ARC_SLOTS];
    Vector3 end;
    f32 length;
    Vector3 axisA, axisB;
};
static_assert(sizeof(FxBeamRecord) <= 2452);

struct FxTimerRecord {                  // type 34
    u32 state;                          // 0 idle, 1 started, 2 released
    Vector3 position;
    Vector3 vector;
    f32 countdown;
    f32 value;
    f32 values[3];
    u32 spare;
};
static_assert(sizeof(FxTimerRecord) == 52);

static_assert(sizeof(FxSparkRecord) == 564);
static_assert(sizeof(FxSparkParticleRecord) <= 376);
static_assert(sizeof(FxFlashRecord) == 52);
static_assert(sizeof(FxSmokeLineRecord) == 108);

// ---- Steps of the fixed-look types ----------------------------------------------------------------
void fxObjUpdateType12(FxObject* object, f32 dt);
void fxObjUpdateType13(FxObject* object, f32 dt);
void fxObjUpdateType28(FxObject* object, f32 dt);
void fxObjUpdateType33(FxObject* object, f32 dt);
void fxObjUpdateType34(FxObject* object, f32 dt);
void fxObjDrawType2(FxObject* list);
void fxObjDrawType26(FxObject* object, FxObjInstance* instance);
void fxObjDrawType27(FxObject* object, FxObjInstance* instance);

// Common constructor steps: a record of the type with its extra record (null when the heap
// has none: the object is released), owner, preset, flags, lifetime, count and position.
FxObject* fxObjStart(i32 type, FxOwner* owner, i32 preset, u32 flags, f32 lifetime, i32 count,
                     const Vector3* position);
// Camera bits 0..15 of the cameras in use that see one of the rooms.
u32 fxObjCameraBitsOf(const i32* rooms, i32 count);
// The room query over the object's bounds when it keeps rooms.
void fxObjQueryRooms(FxObject* object);
// "rooms": FXF_ROOMS when more than one player plays.
u32 fxObjRoomsFlag();
// The integer part of n x fxDetailFactor, held to 0..max.
i32 fxObjDetailCount(i32 n, i32 max);

// The fireball light curve: 1 up to f = 0.5, then (1 - f) x 2, 0 outside 0 < f < 1.
f32 fxObjLifeCurve(f32 f);

// ---- Screen-space sprites -------------------------------------------------------------------------
struct FxScreenPoint {
    f32 x, y;                           // pixels of the current viewport
    f32 depth;                          // z / w
    f32 clipZ, w;
};
// The point through the current camera: false outside -guard w..guard w on x and y or
// outside -w < z < w.
bool fxProjectPoint(const Vector3* position, f32 guard, FxScreenPoint* out);
// A quad of half-sizes (pixels) turned by degrees around the point; colour A8R8G8B8.
void fxDrawScreenQuad(i32 texture, const FxScreenPoint* point, f32 halfWidth, f32 halfHeight, f32 degrees, u32 argb,
                      f32 depthBias = 0.0f);

// ---- Floor light ----------------------------------------------------------------------------------
constexpr u32 FX_CHARACTER_TYPE = 8;    // the prop type bit of characters
constexpr f32 FX_FLOOR_PROBE_UP = 1.0f;
constexpr u32 FX_FLOOR_VERTICES_MAX = 64;
