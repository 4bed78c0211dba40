#include "world/floor.h"

#include "bg/bg.h"
#include "core/maths.h"
#include "props/prop.h"

#include <cfloat>
#include <cstring>

namespace {
f32 s_bestHeight = -FLT_MAX;
i32 s_bestRoom;
f32 s_foundHeight = -FLT_MAX;

const FloorVertex* floorVertex(const FloorFace* f, u32 i) {
    return reinterpret_cast<const FloorVertex*>(reinterpret_cast<const u8*>(f) + sizeof(FloorFace)) + i;
}

// The room props set their model instance's layer mask to every bit.
constexpr u32 FLOOR_ROOM_LAYERS = 0xFFFFFFFFu;

// The rooms under the query box (x and z widened by radius, y from pos.y to pos.y + up,
// extended down without limit); the query's best height starts again.
i32 floorRoomsUnder(const Vector3* pos, f32 up, f32 radius, i32 rooms[FLOOR_QUERY_ROOMS]) {
    const f32 box[6] = {pos->x - radius, pos->y, pos->z - radius, pos->x + radius, pos->y + up, pos->z + radius};
    s_bestHeight = -FLT_MAX;
    s_bestRoom = 0;
    return bgFindRoomsBelowBox(0, box, rooms, FLOOR_QUERY_ROOMS);
}
}  // namespace

f32 floorFaceListHeight(i32 count, Ptr32<u8>* faces, u32 mask, const Vector3* pos, f32 radius, void** outFace) {
    f32 best = -FLT_MAX;
    const FloorFace* found = nullptr;
    // The face's own box (in its head, beside the count) rules out most faces before their
    // vertices are read.
    const f32 xLo = pos->x - radius, xHi = pos->x + radius, zLo = pos->z - radius, zHi = pos->z + radius;
    for (i32 i = 0; faces && i < count; ++i) {
        const FloorFace* f = reinterpret_cast<const FloorFace*>(faces[i].get());
        if (!f || f->vertexCount < 3) continue;
        if (xHi < f->xMin || xLo > f->xMax || zHi < f->zMin || zLo > f->zMax) continue;
        if (f->layerMask && !(f->layerMask & mask)) continue;
        const FloorVertex* v0 = floorVertex(f, 0);
        const bool flat = (f->flags & FLOOR_FACE_FLAT) != 0;
        if (flat && !(v0->y < pos->y)) continue;
        bool inside = true;
        for (u32 k = 0; k < f->vertexCount && inside; ++k) {
            const FloorVertex* v = floorVertex(f, k);
            inside = !((pos->x - v->x) * v->ez - (pos->z - v->z) * v->ex < -radius);
        }
        if (!inside) continue;
        f32 h = v0->y;
        if (!flat) {
            // The plane through the second, third and first vertices, solved for y.
            const FloorVertex *a = floorVertex(f, 1), *b = floorVertex(f, 2), *c = v0;
            const f32 e1[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
            const f32 e2[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
            const f32 n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
            if (n[1] == 0.0f) continue;
            h = a->y - (n[0] * (pos->x - a->x) + n[2] * (pos->z - a->z)) / n[1];
        }
        if (h > best && h < pos->y) {
            best = h;
            found = f;
        }
    }
    if (outFace) *outFace = const_cast<FloorFace*>(found);
    return best;
}

namespace {

f32 roomHeight(i32 room, const Vector3* pos, f32 radius, void** outFace, u32* outFlags, PropRecord** outOwner,
               i32 noProps) {
    if (outOwner) *outOwner = nullptr;
    if (room < 1 || room > bgRoomCount()) {
        if (outFace) *outFace = nullptr;
        if (outFlags) *outFlags = 0;
        return -FLT_MAX;
    }
    void* face = nullptr;
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    const f32 h = floorFaceListHeight(count, faces, FLOOR_ROOM_LAYERS, pos, radius, &face);
    if (h > s_bestHeight) {
        s_bestHeight = h;
        s_bestRoom = room;
    }
    f32 result = h;
    u32 flags = 0;
    if (!noProps) {
        void* propFace = nullptr;
        PropRecord* owner = nullptr;
        const f32 ph = propFloorHeight(room, pos, &propFace, &owner);
        if (ph > h) {
            result = ph;
            face = propFace;
            if (outOwner) *outOwner = owner;
        }
    }
    if (outFlags) *outFlags = flags;
    if (outFace) *outFace = face;
    return result;
}

f32 heightUnder(const Vector3* pos, f32 up, f32 radius, void** outFace, u32* outFlags, PropRecord** outOwner,
                i32 noProps, i32 useRadius) {
    i32 rooms[FLOOR_QUERY_ROOMS];
    const i32 n = floorRoomsUnder(pos, up, radius, rooms);
    const Vector3 probe = {pos->x, pos->y + up, pos->z};
    f32 best = -FLT_MAX;
    void* bestFace = nullptr;
    u32 bestFlags = 0;
    PropRecord* bestOwner = nullptr;
    for (i32 i = 0; i < n; ++i) {
        void* face = nullptr;
        u32 flags = 0;
        PropRecord* owner = nullptr;
        const f32 h = roomHeight(rooms[i], &probe, useRadius ? radius : 0.0f, &face, &flags, &owner, noProps);
        if (h > best) {
            best = h;
            bestFace = face;
            bestFlags = flags;
            bestOwner = owner;
        }
    }
    if (outFace) *outFace = bestFace;
    if (outFlags) *outFlags = bestFlags;
    if (outOwner) *outOwner = bestOwner;
    return best;
}

}  // namespace

f32 floorRoomHeight(i32 room, const Vector3* pos, f32 radius, void** outFace, u32* outFlags, i32 noProps) {
    return roomHeight(room, pos, radius, outFace, outFlags, nullptr, noProps);
}

f32 floorRoomHeightOwner(i32 room, const Vector3* pos, f32 radius, void** outFace, PropRecord** outOwner, i32 noProps) {
    return roomHeight(room, pos, radius, outFace, nullptr, outOwner, noProps);
}

f32 floorGetHeight(const Vector3* pos, f32 up, f32 radius, void** outFace, u32* outFlags, i32 noProps, i32 useRadius) {
    return heightUnder(pos, up, radius, outFace, outFlags, nullptr, noProps, useRadius);
}

f32 floorGetHeightOwner(const Vector3* pos, f32 up, f32 radius, void** outFace, PropRecord** outOwner, i32 noProps,
                        i32 useRadius) {
    return heightUnder(pos, up, radius, outFace, nullptr, outOwner, noProps, useRadius);
}

i32 floorFindRoom(const Vector3* pos, f32 up, f32 radius) {
    i32 rooms[FLOOR_QUERY_ROOMS];
    const i32 n = floorRoomsUnder(pos, up, radius, rooms);
    const Vector3 probe = {pos->x, pos->y + up, pos->z};
    f32 best = -FLT_MAX;
    i32 room = 0;
    for (i32 i = 0; i < n; ++i) {
        const f32 h = floorRoomHeight(rooms[i], &probe, 0.0f, nullptr, nullptr, 1);
        if (h > best) {
            best = h;
            room = rooms[i];
        }
    }
    if (room == 0) return 0;
    const Vector3 from = {pos->x, best, pos->z};
    const Vector3 delta = {0.0f, pos->y - best, 0.0f};
    room = bgFindRoomAlongSegment(&from, room, &delta, 0);
    if (room > 0) s_foundHeight = best;
    return room;
}

i32 floorLastRoom() { return s_bestRoom; }
f32 floorLastFoundHeight() { return s_foundHeight; }
