// Effect-object drawing: the effects module's draw pass hands each type list here, and
// these routines turn an object's own record into geometry: ballistic sparks and
// particles, crossed ribbons for trails, polylines and arcs, flashes, glow streaks,
// segment streaks, smoke lines and shards; two more (a projected quad and a tapered beam)
// are called by effect code directly. Every texture is a UI sprite row.
//
// The type records below are laid out as the effects module fills them; counts are held
// to what the record has room for.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct FxObject;

constexpr i32 FXDRAW_SPARKS_MAX = 46;
constexpr i32 FXDRAW_PARTICLES_MAX = 30;
constexpr i32 FXDRAW_POLYLINE_MAX = 34;
constexpr i32 FXDRAW_POLYLINE_CHUNK = 17;
constexpr i32 FXDRAW_ARC_SLOTS = 8;          // the core and seven strands
constexpr i32 FXDRAW_ARC_POINTS = 16;
constexpr i32 FXDRAW_SEGMENTS_MAX = 63;
constexpr i32 FXDRAW_TIMED_SEGMENTS_MAX = 133;
constexpr i32 FXDRAW_SMOKE_MAX = 20;
constexpr i32 FXDRAW_SHARDS_MAX = 40;
constexpr i32 FXDRAW_SHARD_MATRICES = 14;
constexpr i32 FXDRAW_TRAIL_EXTRA = 692;      // bytes of a type 29/30 record
constexpr i32 FXDRAW_FIXED_TRAIL_EXTRA = 316;  // bytes of a type 14/15 record

struct FxSparkRecord {                   // type 0: exactly the type's 564 bytes
    Vector3 origin;
    Vector3 velocity[FXDRAW_SPARKS_MAX];
};
static_assert(sizeof(FxSparkRecord) == 564);
struct FxSparkParticleRecord {           // type 1
    u32 kind;                            // row of the spark colour table
    Vector3 origin;
    Vector3 velocity[FXDRAW_PARTICLES_MAX];
};
struct FxPolylineRecord {                // type 32
    Vector3 position[FXDRAW_POLYLINE_MAX];
    Vector3 sideA[FXDRAW_POLYLINE_MAX];
    Vector3 sideB[FXDRAW_POLYLINE_MAX];
    u32 spare;
    u32 colour[FXDRAW_POLYLINE_MAX];     // console order
    i32 texture;                         // texture-table index
    f32 width[FXDRAW_POLYLINE_MAX];
};
struct FxArcPoint {
    Vector3 position;
    u32 alpha;
};
struct FxArcSlot {
    u32 count;
    FxArcPoint points[FXDRAW_ARC_POINTS];
    f32 start;
};
struct FxArcRecord {                     // type 33
    u32 slots;
    FxArcSlot slot[FXDRAW_ARC_SLOTS];
    u32 colourFirst, colourOther;        // console order
    Vector3 sideA, sideB;
};
struct FxFlashRecord {                   // type 13
    u32 kind;                            // row of the flash table
    Vector3 velocity;
    Vector3 direction;
    Vector3 sideA, sideB;
};
static_assert(sizeof(FxFlashRecord) == 52);
struct FxGlowRecord {                    // type 12
    u32 kind;
    Vector3 origin;
    Vector3 velocity;
};
struct FxSegment {
    Vector3 start;
    u32 spare0;
    Vector3 end;
    u32 spare1;
};
static_assert(sizeof(FxSegment) == 32);
struct FxSegmentRecord {                 // types 4, 5
    FxSegment segment[FXDRAW_SEGMENTS_MAX];
};
struct FxTimedSegmentRecord {            // types 6, 7
    FxSegment segment[FXDRAW_TIMED_SEGMENTS_MAX];
    f32 start[FXDRAW_TIMED_SEGMENTS_MAX];
};
struct FxSmokeLineRecord {               // type 28
    u32 kind;
    Vector3 origin;
    Vector3 direction;
    f32 angle[FXDRAW_SMOKE_MAX];         // degrees
};
static_assert(sizeof(FxSmokeLineRecord) == 108);
struct FxShardPiece {
    Vector3 offset;
    u32 spare;
    f32 size[2];
    f32 start;
    u32 matrix;
};
struct FxShardRecord {                   // types 9, 10, 11
    FxShardPiece piece[FXDRAW_SHARDS_MAX];
    Matrix4 matrices[FXDRAW_SHARD_MATRICES];
    i32 texture;                         // texture-table index
    u32 colour;                          // console order
};

// Each takes the first object of its type list and walks the list.
void fxdrawSparks(FxObject* list);
void fxdrawSparkParticles(FxObject* list);
void fxdrawTrailPoints(FxObject* list);
void fxdrawTrail(FxObject* list);
void fxdrawPolyline(FxObject* list);
void fxdrawArcs(FxObject* list);
void fxdrawFlash(FxObject* list);
void fxdrawGlowStreak(FxObject* list);
void fxdrawSegments(FxObject* list);
void fxdrawTimedSegments(FxObject* list);
void fxdrawSmokeLine(FxObject* list);
void fxdrawShards(FxObject* list);
void fxdrawNothing(FxObject* list);      // types 23, 24
void fxdrawNothing2(FxObject* list);     // type 37

// The walkers under the names the effect-object draw pass gives its platform steps.
inline void fxPlatDrawType0(FxObject* list) { fxdrawSparks(list); }
inline void fxPlatDrawType1(FxObject* list) { fxdrawSparkParticles(list); }
inline void fxPlatDrawType12(FxObject* list) { fxdrawGlowStreak(list); }
inline void fxPlatDrawType13(FxObject* list) { fxdrawFlash(list); }
inline void fxPlatDrawType28(FxObject* list) { fxdrawSmokeLine(list); }
inline void fxPlatDrawType32(FxObject* list) { fxdrawPolyline(list); }
inline void fxPlatDrawType33(FxObject* list) { fxdrawArcs(list); }
f32 fxdrawViewDepth(const Vector3* point);

// Four screen points (x, y, depth 0..1) in texture order: top left, top right, bottom left,
// bottom right (u, v from (0, 0) to (1, 1)); one colour in console order.
void dlDrawProjectedQuad(i32 ignored0, i32 ignored1, u32 colour, const f32* p0, const f32* p1, const f32* p2,
                         const f32* p3);
void dlDrawBeam(const Vector3* origin, const Vector3* direction, const Vector3* sideA, const Vector3* sideB, f32 length,
                f32 width, f32 angle, u32 colour, const f32 fractions[4]);

// The trail records' byte offsets for a ring of n positions (types 29, 30 and 14, 15).
struct FxTrailLayout {
    u32 positions, times, sideA, sideB, span, colour, fade;
    u32 ring;                            // the ring size used (held to what the record fits)
};
FxTrailLayout fxdrawTrailLayout(i32 ringSize, bool perPointSides);
