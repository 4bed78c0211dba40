// Floor heights: the highest floor face under a point, among the rooms under a small box
// around it, and the room that floor belongs to. No floor reads as -FLT_MAX.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

constexpr u16 FLOOR_FACE_FLAT = 0x10;
constexpr u16 FLOOR_FACE_SPECIAL = 0x80;
constexpr i32 FLOOR_QUERY_ROOMS = 30;
// A surface kind bodies do not test again once they lie on it.
constexpr u16 FLOOR_KIND_BODY_REST = 2;

// A room model's floor face: vertexCount x 24-byte vertices follow the 36-byte head.
struct FloorFace {
    u32 vertexCount;
    u32 layerMask;             // 0: every layer
    u16 flags;                 // FLOOR_FACE_*
    u16 kind;                  // surface kind: what the floor is made of (FLOOR_KIND_*)
    u8 unused[4];
    f32 weight;                // written by the room set-up
    f32 xMin, zMin, xMax, zMax;
};
static_assert(sizeof(FloorFace) == 36);

struct FloorVertex {
    f32 x, y, z;
    f32 ex, ez;                // unit direction of the edge from this vertex, in x-z
    u32 colour;                // baked light: red in the top byte, then green, blue, alpha
};
static_assert(sizeof(FloorVertex) == 24);

f32 floorGetHeight(const Vector3* pos, f32 up, f32 radius, void** outFace, u32* outFlags, i32 noProps, i32 useRadius);
i32 floorFindRoom(const Vector3* pos, f32 up, f32 radius);
f32 floorRoomHeight(i32 room, const Vector3* pos, f32 radius, void** outFace, u32* outFlags, i32 noProps);
f32 floorFaceListHeight(i32 count, Ptr32<u8>* faces, u32 mask, const Vector3* pos, f32 radius, void** outFace);
// The rooms' floor heights under a point are kept for the few points asked last (on by
// default); switching forgets them. Off, every query walks the faces.
void floorColumnsEnable(bool on);
// The same two queries with the floor's extra word: the object whose floor was found (a prop
// floor; null for a room's own floors), the object a character standing there moves with.
f32 floorRoomHeightOwner(i32 room, const Vector3* pos, f32 radius, void** outFace, PropRecord** outOwner, i32 noProps);
f32 floorGetHeightOwner(const Vector3* pos, f32 up, f32 radius, void** outFace, PropRecord** outOwner, i32 noProps,
                        i32 useRadius);

// Floor faces over one point of the ground plane with their heights there, in the order a walk
// meets them, and the object each belongs to (null for a room's own floors). A walk's answer at
// any height y is the first of the highest of them below y.
constexpr i32 FLOOR_COLUMN_FACES = 8;
struct FloorFaceColumn {
    i32 n;  // -1: more faces than kept; the walk answers
    const FloorFace* face[FLOOR_COLUMN_FACES];
    f32 h[FLOOR_COLUMN_FACES];
    PropRecord* owner[FLOOR_COLUMN_FACES];
};
// Adds the faces of a list over (x, z) (floorFaceListHeight's faces at radius 0); false, with
// n = -1, once more than the column keeps.
bool floorFaceListColumn(i32 count, Ptr32<u8>* faces, u32 mask, f32 x, f32 z, PropRecord* owner, FloorFaceColumn* c);
// A room's own floor faces over (x, z) as floorFaceListColumn finds them in the room's list,
// read from the faces the room's grid keeps for the point's cell (the list is walked where the
// room has no grid, or with the grids off), a face's edges left unread for a point in its inner
// box. The grids and boxes are made once for each level.
bool floorRoomFaceColumn(i32 room, f32 x, f32 z, FloorFaceColumn* c);
// Off, the rooms' lists are walked; a room gets a grid from leastFaces faces on (8 by default).
void floorFaceGridEnable(bool on, i32 leastFaces = 8);
i32 floorFaceGridCellsForTests(i32 room);  // the room's cells; 0: no grid
// The inner box (x0, z0, x1, z1) kept for the room's face-th face: a box every point of which
// lies within the face's edges, so that a point in it is taken without its edges read; false
// when none is kept (with the grids off, or no box lies within the edges).
bool floorFaceInnerBoxForTests(i32 room, i32 face, f32 out[4]);
// The first of the highest faces below y (-FLT_MAX and nulls when none).
f32 floorColumnBelow(const FloorFaceColumn& c, f32 y, void** outFace, PropRecord** outOwner);

// The floor queries of one placement at a point of the ground plane (a drop to the floor, the
// room of the eyes above it, the floor under the feet), asked at several heights: the rooms
// that can lie below the point and the floors of each over it are found once. Each query
// answers as its plain form at the spot's x, z, side results included.
constexpr i32 FLOOR_SPOT_ROOMS = 16;
struct FloorSpotRoom {
    FloorFaceColumn faceColumn, objectColumn;
};
struct FloorSpot {
    f32 x, z, radius;
    const u8* rooms;
    i32 roomCount;
    u32 gathered;              // bit i: the i-th room's floors are gathered
    u8 own[FLOOR_SPOT_ROOMS];  // the rooms of several cells
    // The least top of a box over the point (and widened by radius) below which each room lies.
    f32 leastTop[FLOOR_SPOT_ROOMS], leastTopReach[FLOOR_SPOT_ROOMS];
    FloorSpotRoom room[FLOOR_SPOT_ROOMS];
};
// False when the plain queries must answer: x or z not finite, no column grid of the rooms, or
// too many rooms that can lie below the square of half-side radius around the point.
bool floorSpotBegin(FloorSpot* s, f32 x, f32 z, f32 radius);
// Whether (x, z) is the spot's point, bit for bit.
inline bool floorSpotIsAt(const FloorSpot* s, f32 x, f32 z) {
    return __builtin_bit_cast(u32, x) == __builtin_bit_cast(u32, s->x) && __builtin_bit_cast(u32, z) == __builtin_bit_cast(u32, s->z);
}
// floorGetHeight(x, y, z; up, radius 0, no flags, props, no radius).
f32 floorSpotGetHeight(FloorSpot* s, f32 y, f32 up, void** outFace, PropRecord** outOwner);
// floorFindRoom(x, y, z; up, radius) for a radius up to the spot's.
i32 floorSpotFindRoom(FloorSpot* s, f32 y, f32 up, f32 radius);
// floorRoomHeightOwner(room, x, y, z; radius 0, props).
f32 floorSpotRoomHeightOwner(FloorSpot* s, i32 room, f32 y, void** outFace, PropRecord** outOwner);
// The last two queries of a placement in one: the room floorSpotFindRoom(eyeY, up, radius)
// finds, and floorSpotRoomHeightOwner(that room, feetY) through outHeight, outFace and outOwner
// (none of them null).
i32 floorSpotStand(FloorSpot* s, f32 eyeY, f32 up, f32 radius, f32 feetY, f32* outHeight, void** outFace,
                   PropRecord** outOwner);

// The best room of the latest query and the height of the latest floorFindRoom that found one.
i32 floorLastRoom();
f32 floorLastFoundHeight();
