#include "world/floor.h"

#include "bg/bg.h"
#include "core/maths.h"
#include "props/prop.h"

#include <cfloat>
#include <cmath>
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

namespace {

// The x-z bounds of a face query: the point widened by the radius.
struct FaceQuery {
    const Vector3* pos;
    f32 radius;
    f32 xLo, xHi, zLo, zHi;
    FaceQuery(const Vector3* p, f32 r) : pos(p), radius(r), xLo(p->x - r), xHi(p->x + r), zLo(p->z - r), zHi(p->z + r) {}
};

// Whether the face lies under the query's point and could be below `below` (a flat face at or
// above it is refused before its edges are read), with its height there.
inline bool faceHeightAt(const FloorFace* f, u32 mask, const FaceQuery& q, f32 below, f32* outH) {
    if (!f || f->vertexCount < 3) return false;
    // The face's own box (in its head, beside the count) rules out most faces before their
    // vertices are read.
    if (q.xHi < f->xMin || q.xLo > f->xMax || q.zHi < f->zMin || q.zLo > f->zMax) return false;
    if (f->layerMask && !(f->layerMask & mask)) return false;
    const Vector3* pos = q.pos;
    const FloorVertex* v0 = floorVertex(f, 0);
    const bool flat = (f->flags & FLOOR_FACE_FLAT) != 0;
    if (flat && !(v0->y < below)) return false;
    for (u32 k = 0; k < f->vertexCount; ++k) {
        const FloorVertex* v = floorVertex(f, k);
        if ((pos->x - v->x) * v->ez - (pos->z - v->z) * v->ex < -q.radius) return false;
    }
    f32 h = v0->y;
    if (!flat) {
        // The plane through the second, third and first vertices, solved for y.
        const FloorVertex *a = floorVertex(f, 1), *b = floorVertex(f, 2), *c = v0;
        const f32 e1[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
        const f32 e2[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
        const f32 n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[1] == 0.0f) return false;
        h = a->y - (n[0] * (pos->x - a->x) + n[2] * (pos->z - a->z)) / n[1];
    }
    *outH = h;
    return true;
}

}  // namespace

f32 floorFaceListHeight(i32 count, Ptr32<u8>* faces, u32 mask, const Vector3* pos, f32 radius, void** outFace) {
    f32 best = -FLT_MAX;
    const FloorFace* found = nullptr;
    const FaceQuery q(pos, radius);
    for (i32 i = 0; faces && i < count; ++i) {
        const FloorFace* f = reinterpret_cast<const FloorFace*>(faces[i].get());
        f32 h;
        if (faceHeightAt(f, mask, q, pos->y, &h) && h > best && h < pos->y) {
            best = h;
            found = f;
        }
    }
    if (outFace) *outFace = const_cast<FloorFace*>(found);
    return best;
}

namespace {

// The faces of a room's floor over one point of the ground plane with their heights there, in
// the room's list order. The queries of one placement (the drop to the floor, the room of the
// eyes, the floor under the feet) ask the same x, z at several heights; each height is then
// answered from the column without walking the faces again. A room's faces lie in the level
// image and do not move, so a column is known by its face list, the image and the point.
constexpr i32 COLUMN_SLOTS = 4, COLUMN_FACES = 8;
struct FloorColumn {
    const Ptr32<u8>* faces;
    i32 count;
    u32 serial;
    u32 xBits, zBits;
    u32 lastUse;
    i32 n;                              // -1: more faces than kept; the walk answers
    const FloorFace* face[COLUMN_FACES];
    f32 h[COLUMN_FACES];
};
FloorColumn s_columns[COLUMN_SLOTS];
u32 s_columnClock;
bool s_columnsOn = true;

u32 floatBits(f32 v) {
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
}

const FloorColumn* floorColumn(Ptr32<u8>* faces, i32 count, const Vector3* pos) {
    const u32 serial = bgLoadSerial(), xb = floatBits(pos->x), zb = floatBits(pos->z);
    FloorColumn* oldest = &s_columns[0];
    for (FloorColumn& c : s_columns) {
        if (c.xBits == xb && c.zBits == zb && c.faces == faces && c.count == count && c.serial == serial) {
            c.lastUse = ++s_columnClock;
            return &c;
        }
        if (c.lastUse < oldest->lastUse) oldest = &c;
    }
    FloorColumn& c = *oldest;
    c.faces = faces, c.count = count, c.serial = serial, c.xBits = xb, c.zBits = zb;
    c.lastUse = ++s_columnClock;
    c.n = 0;
    const FaceQuery q(pos, 0.0f);
    for (i32 i = 0; faces && i < count; ++i) {
        const FloorFace* f = reinterpret_cast<const FloorFace*>(faces[i].get());
        f32 h;
        if (!faceHeightAt(f, FLOOR_ROOM_LAYERS, q, INFINITY, &h)) continue;
        if (c.n == COLUMN_FACES) {
            c.n = -1;
            break;
        }
        c.face[c.n] = f, c.h[c.n] = h;
        ++c.n;
    }
    return &c;
}

// The room's floor faces under a point (radius 0), through its column: the same answer as the
// walk, since the height limit is the only part of the walk that depends on y. A flat face at
// infinity (or not a number) is left out of the column, and the walk refuses it at every height.
f32 roomFaceHeight(i32 count, Ptr32<u8>* faces, const Vector3* pos, void** outFace) {
    const FloorColumn* c =
        s_columnsOn && std::isfinite(pos->x) && std::isfinite(pos->z) ? floorColumn(faces, count, pos) : nullptr;
    if (!c || c->n < 0) return floorFaceListHeight(count, faces, FLOOR_ROOM_LAYERS, pos, 0.0f, outFace);
    f32 best = -FLT_MAX;
    const FloorFace* found = nullptr;
    for (i32 i = 0; i < c->n; ++i)
        if (c->h[i] > best && c->h[i] < pos->y) best = c->h[i], found = c->face[i];
    if (outFace) *outFace = const_cast<FloorFace*>(found);
    return best;
}

}  // namespace

void floorColumnsEnable(bool on) {
    s_columnsOn = on;
    for (FloorColumn& c : s_columns) c = FloorColumn{};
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
    const f32 h = radius == 0.0f ? roomFaceHeight(count, faces, pos, &face)
                                 : floorFaceListHeight(count, faces, FLOOR_ROOM_LAYERS, pos, radius, &face);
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
