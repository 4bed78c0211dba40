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
// The best room of the latest query and the height of the latest floorFindRoom that found one.
i32 floorLastRoom();
f32 floorLastFoundHeight();
