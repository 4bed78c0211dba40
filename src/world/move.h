// Characters moving against the level: vertical cylinders (a radius and a height standing on
// a foot point) whose moves slide along the walls of the rooms and objects around them, are
// pushed out of what they sink into, and are placed on the floor.
#pragma once
#include "core/maths.h"
#include "core/types.h"
#include "props/prop.h"

// Result bits of the steps, ORed by the entries.
constexpr i32 MOVE_ON_FLOOR = 1;    // the placement snapped the foot onto a floor
constexpr i32 MOVE_CHANGED = 2;
constexpr i32 MOVE_HIT = 4;         // a wall, object or character
constexpr i32 MOVE_PUSHED = 8;      // the start was pushed out of a penetration

constexpr i32 MOVE_MAX_WALLS = 64;  // gathered per move; the rest are dropped
constexpr i32 MOVE_QUERY_ROOMS = 30;
constexpr f32 MOVE_CLIMB = 0.69f;   // floors up to this far above the foot are climbed

constexpr u32 MOVE_GATHER_NO_ROOM_WALLS = 0x4;
constexpr u32 MOVE_GATHER_SKIP_800 = 0x8;     // leaves out walls flagged WALL_EDGE_SKIPPABLE

constexpr u32 WALL_EDGE_SKIPPABLE = 0x800;
constexpr u32 WALL_EDGE_SPECIAL = 0x40;       // in the flags word's low byte
// Flag 0x20 of the flag word (word 1) means what the face's list makes of it: on a room's
// wall edge a slide edge, a slope the player slides down after letting go; on a special wall
// (ladders, climbs and jump-downs: a wall face whose A.y, word 3, is the bottom and B.y,
// word 6, the top) a ladder; on a climbing edge of the level's lists (world/edges.h) a soft
// landing. Every record keeps its flags in word 1.
constexpr u32 WALL_EDGE_SLIDE = 0x20;
constexpr i32 SPECIAL_WALL_BOTTOM_WORD = 3, SPECIAL_WALL_FLAGS_WORD = 1, SPECIAL_WALL_TOP_WORD = 6;
constexpr u32 SPECIAL_WALL_LADDER = 0x20, SPECIAL_WALL_JUMP_DOWN = 0x80, SPECIAL_WALL_CLIMB = 0x100;
constexpr u32 PROP_FLAG_MOVE_WALLS = 0x40;    // the object's walls push characters out

// The working copy of a character's movement state.
struct MoveContext {
    i32 chr;                // -1: a move without a character
    i32 room;
    f32 floorY;
    Ptr32<void> floorFace;
    u32 charContact;
    i32 charHit;
    u32 blocked;
    u32 floorFlags;
};

struct MoveContact {
    Ptr32<void> slideContact;       // wall edge or object
    f32 slideNx, slideNz;
    f32 slideFraction;              // 1.0: free
    Ptr32<PropRecord> slideOwner;
    Ptr32<void> pushContact;
    f32 pushNx, pushNz;
    f32 pushDistance;
    Ptr32<PropRecord> pushOwner;
    Ptr32<void> floorFace;
};
static_assert(sizeof(MoveContact) == 44);

// An entry of a room or object model's second face list.
struct WallEdge {
    u32 layerMask;          // 0: every layer
    u32 flags;              // negative: ignored; WALL_EDGE_*
    f32 a[3];               // bottom point
    f32 b[3];               // top point: the wall spans a.y..b.y along a..b in x-z
    f32 xMin, zMin, xMax, zMax;
    u32 cameraSetup;
    Ptr32<WallEdge> nextA;  // the neighbouring edge at the a end
    Ptr32<WallEdge> nextB;
};
static_assert(sizeof(WallEdge) == 60);
static_assert(offsetof(WallEdge, nextA) == 0x34);

// ---- First family: one slide -----------------------------------------------------------------
// The entries answer the MOVE_* bits of their cores (MOVE_ON_FLOOR: standing on a floor at the
// end; MOVE_HIT: a wall, object or character was met).
i32 floorMoveChr(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius, Vector3* outSlide,
                  MoveContact* contact, i32 withChars, u32 gatherFlags);
i32 floorMoveChrCore(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius, Vector3* outSlide,
                      MoveContact* contact, i32 withChars, u32 gatherFlags, i32 a10, i32 a11);
i32 floorMoveCore(MoveContext* ctx, const Vector3* from, Vector3* to, f32 height, f32 radius, Vector3* outSlide,
                  MoveContact* contact, i32 withChars, u32 gatherFlags, i32 a10, i32 a11);

// ---- Second family: extra slide legs and a stuck check for players ------------------------------
i32 floorMoveChrAlt(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius, MoveContact* contact,
                     i32 write, u32 gatherFlags);
i32 floorMoveChrAltCore(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius,
                         MoveContact* contact, i32 write, u32 gatherFlags, i32 a9, u32 stuckFlags);
i32 floorMoveAltCore(MoveContext* ctx, const Vector3* from, Vector3* to, f32 height, f32 radius,
                     MoveContact* contact, i32 write, u32 gatherFlags, i32 a9, u32 stuckFlags);

// The context of a character (its record's movement state), or a clear one for chr -1.
void moveContextLoad(MoveContext* ctx, i32 chr);
void moveContextStore(const MoveContext* ctx);

// ---- Steps ------------------------------------------------------------------------------------
void floorGatherWalls(MoveContext* ctx, PropRecord* prop, const f32 box[6], i32 skip800);
void floorGatherAround(MoveContext* ctx, const f32 box[6], i32 moving, u32 flags, i32 a5, i32 a6, i32 a7);
void floorGatherForMove(MoveContext* ctx, const Vector3* from, const Vector3* to, f32 height, f32 radius,
                        u32 flags, i32 a6, i32 a7);
// The gather for several probes from one height (the probes of a fan): one gather over the
// box round all their starts and ends (lo, hi, at the probes' height), with each probe's share
// of it noted in fan. The bits of the probes whose share is what their own floorGatherForMove
// (flags 0) would take: their boxes lie within the fan's, they reach the rooms that box
// reaches and the lists have room left; 0: each probe gathers alone (the others must, after
// the sharing probes have slid). Under key (a character's slot, below MOVE_KEPT_KEYS; others
// gather plainly) the rooms reached and their walls are kept from one call to the next while
// the box stays within a wider box kept beside them; the objects are gathered afresh each time.
constexpr i32 MOVE_KEPT_KEYS = 64;
constexpr i32 MOVE_FAN_PROBES = 4;
struct MoveProbeFan {
    i32 count;
    MoveContext* ctx;
    f32 box[MOVE_FAN_PROBES][6];        // each probe's own gather box
    u32 near[MOVE_FAN_PROBES];          // the near objects each probe's own gather lists, by entry
    u8 wallNear[MOVE_MAX_WALLS];        // the near entry of each gathered object wall
};
u32 floorGatherForProbes(i32 key, MoveContext* ctx, const Vector3* lo, const Vector3* hi, const Vector3* starts,
                         const Vector3* ends, i32 count, f32 height, f32 radius, MoveProbeFan* fan);
// What a probe's slide met: floorCollideSlide's answer (no slide out, no character) and the
// slide part of its contact.
struct MoveProbeSlide {
    bool hit;
    f32 fraction, nx, nz;
    void* contact;          // wall edge or object
    PropRecord* owner;
    Vector3 stop;
};
// Probe i of a fan gathered by floorGatherForProbes: floorCollideSlide (no options) from from
// towards to through the walls and near objects of its own share alone, as after its own gather.
void floorProbeFanSlide(const MoveProbeFan& fan, i32 i, const Vector3* from, const Vector3* to, f32 radius,
                        MoveProbeSlide* out);
// floorGatherForMove (flags 0) for one probe, its room walls kept under key as above.
void floorGatherForProbe(i32 key, MoveContext* ctx, const Vector3* from, const Vector3* to, f32 height, f32 radius);
// How many of those gathers took kept walls, and how many kept boxes were made, since the start.
void floorKeptGatherCountsForTests(u32* taken, u32* started);
i32 floorGatheredCount();
const WallEdge* floorGatheredWall(i32 i);
WallEdge* floorNearestWall(const Vector3* p, f32 radius, MoveContact* contact);
f32 floorFirstWallHit(const Vector3* from, f32 radius, const f32 delta[2], MoveContact* contact);
i32 floorCollideSlide(MoveContext* ctx, const Vector3* from, Vector3* to, f32 height, f32 radius,
                      Vector3* outSlide, MoveContact* contact, i32 withChars, i32 a9);
i32 floorPushOut(MoveContext* ctx, const Vector3* start, f32 height, f32 radius, Vector3* outPoint,
                 MoveContact* contact, i32 setBlocked, i32 a8);
i32 floorPlace(MoveContext* ctx, const Vector3* from, Vector3* to, f32 radius, MoveContact* contact, i32 write);
void floorLatestSlideNormal(f32* nx, f32* nz);
void floorSetLatestSlideNormal(f32 nx, f32 nz);

// ---- Sweeps against listed objects and characters -------------------------------------------
struct MoveSweepHit {
    PropRecord* object;
    f32 nx, nz;
    f32 fraction;               // of the way from..to
};
// A circle of the radius from `from` to `to` against the boxes of the objects whose vertical
// span overlaps from.y .. from.y + height: MOVE_CHANGED on a hit, with to moved to the
// earliest fraction; 0 otherwise.
i32 floorSweepProps(const Vector3* from, Vector3* to, f32 height, f32 radius, PropRecord* const* objects, i32 count,
                    MoveSweepHit* outHit);
// The objects' boxes made once for several sweeps past the same objects (the probes of one
// fan): the same answers as floorSweepProps over the list they were made from, while the
// objects stay where they are. False when the list is longer than the boxes hold.
constexpr i32 MOVE_SWEEP_BOXES = 32;
struct MoveSweepBoxes {
    i32 n;
    PropRecord* object[MOVE_SWEEP_BOXES];
    f32 x0[MOVE_SWEEP_BOXES], z0[MOVE_SWEEP_BOXES], x1[MOVE_SWEEP_BOXES], z1[MOVE_SWEEP_BOXES];
    f32 y0[MOVE_SWEEP_BOXES], y1[MOVE_SWEEP_BOXES];
};
bool floorSweepBoxesMake(MoveSweepBoxes* out, PropRecord* const* objects, i32 count);
// Writes the box of o into entry k (the count is the caller's to raise once it keeps it).
inline void floorSweepBoxSet(MoveSweepBoxes* out, i32 k, PropRecord* o) {
    const f32 cx = o->position[0] + o->centreOffset[0], cy = o->position[1] + o->centreOffset[1],
              cz = o->position[2] + o->centreOffset[2];
    out->object[k] = o;
    out->x0[k] = cx - o->halfExtents[0], out->x1[k] = cx + o->halfExtents[0];
    out->z0[k] = cz - o->halfExtents[2], out->z1[k] = cz + o->halfExtents[2];
    out->y0[k] = cy - o->halfExtents[1], out->y1[k] = cy + o->halfExtents[1];
}
i32 floorSweepBoxes(const Vector3* from, Vector3* to, f32 height, f32 radius, const MoveSweepBoxes& boxes,
                    MoveSweepHit* outHit);
// The same against characters as circles (radius the larger of their x and z half extents);
// the slide part of contact takes a hit nearer than the fraction already there.
i32 floorSweepCharacters(const Vector3* from, Vector3* to, f32 height, f32 radius, PropRecord* const* props, i32 count,
                         MoveContact* contact);

// ---- Wall-edge neighbours ---------------------------------------------------------------------
i32 bgWallEdgeAngle(const WallEdge* edge, i32 side, f32* outAngle);
i32 bgWallEdgeFollow(i32 a1, const WallEdge* edge, i32 side, const WallEdge** outNeighbour, f32* outLength,
                     f32 limit1, f32 limit2);
