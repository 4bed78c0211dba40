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

bool floorFaceListColumn(i32 count, Ptr32<u8>* faces, u32 mask, f32 x, f32 z, PropRecord* owner, FloorFaceColumn* c) {
    if (c->n < 0) return false;
    const Vector3 at = {x, 0.0f, z};
    const FaceQuery q(&at, 0.0f);
    for (i32 i = 0; faces && i < count; ++i) {
        const FloorFace* f = reinterpret_cast<const FloorFace*>(faces[i].get());
        f32 h;
        // The height limit is the only part of the walk that depends on y: a flat face at
        // infinity (or not a number) is refused at every height, so it stays out.
        if (!faceHeightAt(f, mask, q, INFINITY, &h)) continue;
        if (c->n == FLOOR_COLUMN_FACES) {
            c->n = -1;
            return false;
        }
        c->face[c->n] = f, c->h[c->n] = h, c->owner[c->n] = owner;
        ++c->n;
    }
    return true;
}

f32 floorColumnBelow(const FloorFaceColumn& c, f32 y, void** outFace, PropRecord** outOwner) {
    f32 best = -FLT_MAX;
    i32 found = -1;
    for (i32 i = 0; i < c.n; ++i)
        if (c.h[i] > best && c.h[i] < y) best = c.h[i], found = i;
    if (outFace) *outFace = found >= 0 ? const_cast<FloorFace*>(c.face[found]) : nullptr;
    if (outOwner) *outOwner = found >= 0 ? c.owner[found] : nullptr;
    return best;
}

namespace {

// roomHeight at radius 0 for the spot's index-th room, from its columns.
f32 spotRoomHeight(FloorSpot* s, i32 index, f32 y, void** outFace, PropRecord** outOwner, i32 noProps) {
    const i32 room = s->rooms[index];
    const Vector3 pos = {s->x, y, s->z};
    if (room < 1 || room > bgRoomCount())
        return roomHeight(room, &pos, 0.0f, outFace, nullptr, outOwner, noProps);
    if (outOwner) *outOwner = nullptr;
    FloorSpotRoom& r = s->room[index];
    if (!r.faces) {
        Ptr32<u8>* faces = nullptr;
        const i32 count = bgRoomFloorFaces(room, &faces);
        r.faceColumn.n = 0;
        floorFaceListColumn(count, faces, FLOOR_ROOM_LAYERS, s->x, s->z, nullptr, &r.faceColumn);
        r.faces = 1;
    }
    void* face = nullptr;
    f32 h;
    if (r.faceColumn.n >= 0) {
        h = floorColumnBelow(r.faceColumn, y, &face, nullptr);
    } else {
        Ptr32<u8>* faces = nullptr;
        const i32 count = bgRoomFloorFaces(room, &faces);
        h = floorFaceListHeight(count, faces, FLOOR_ROOM_LAYERS, &pos, 0.0f, &face);
    }
    if (h > s_bestHeight) {
        s_bestHeight = h;
        s_bestRoom = room;
    }
    f32 result = h;
    if (!noProps) {
        if (!r.objects) {
            propFloorColumnAt(room, s->x, s->z, &r.objectColumn);
            r.objects = 1;
        }
        void* propFace = nullptr;
        PropRecord* owner = nullptr;
        const f32 ph = r.objectColumn.n >= 0 ? floorColumnBelow(r.objectColumn, y, &propFace, &owner)
                                             : propFloorHeight(room, &pos, &propFace, &owner);
        if (ph > h) {
            result = ph;
            face = propFace;
            if (outOwner) *outOwner = owner;
        }
    }
    if (outFace) *outFace = face;
    return result;
}

// The spot's rooms below the box, as bgFindRoomsBelowBox lists them.
i32 spotRoomsBelow(const FloorSpot* s, const f32 box[6], i32 index[FLOOR_QUERY_ROOMS]) {
    i32 n = 0;
    for (i32 i = 0; i < s->roomCount && n < FLOOR_QUERY_ROOMS; ++i)
        if (bgRoomLiesBelowBox(s->rooms[i], box)) index[n++] = i;
    return n;
}

}  // namespace

bool floorSpotBegin(FloorSpot* s, f32 x, f32 z, f32 radius) {
    if (!std::isfinite(x) || !std::isfinite(z) || !(radius >= 0.0f)) return false;
    s->x = x, s->z = z, s->radius = radius;
    const f32 box[6] = {x - radius, 0.0f, z - radius, x + radius, 0.0f, z + radius};
    s->roomCount = bgRoomsOfColumnCells(box, &s->rooms, s->own, FLOOR_SPOT_ROOMS);
    if (s->roomCount < 0 || s->roomCount > FLOOR_SPOT_ROOMS) return false;
    for (i32 i = 0; i < s->roomCount; ++i) s->room[i].faces = s->room[i].objects = 0;
    return true;
}

f32 floorSpotGetHeight(FloorSpot* s, f32 y, f32 up, void** outFace, PropRecord** outOwner) {
    const f32 box[6] = {s->x, y, s->z, s->x, y + up, s->z};
    s_bestHeight = -FLT_MAX;
    s_bestRoom = 0;
    i32 index[FLOOR_QUERY_ROOMS];
    const i32 n = spotRoomsBelow(s, box, index);
    f32 best = -FLT_MAX;
    void* bestFace = nullptr;
    PropRecord* bestOwner = nullptr;
    for (i32 i = 0; i < n; ++i) {
        void* face = nullptr;
        PropRecord* owner = nullptr;
        const f32 h = spotRoomHeight(s, index[i], y + up, &face, &owner, 0);
        if (h > best) best = h, bestFace = face, bestOwner = owner;
    }
    if (outFace) *outFace = bestFace;
    if (outOwner) *outOwner = bestOwner;
    return best;
}

i32 floorSpotFindRoom(FloorSpot* s, f32 y, f32 up, f32 radius) {
    if (!(radius <= s->radius)) {
        const Vector3 pos = {s->x, y, s->z};
        return floorFindRoom(&pos, up, radius);
    }
    const f32 box[6] = {s->x - radius, y, s->z - radius, s->x + radius, y + up, s->z + radius};
    s_bestHeight = -FLT_MAX;
    s_bestRoom = 0;
    i32 index[FLOOR_QUERY_ROOMS];
    const i32 n = spotRoomsBelow(s, box, index);
    f32 best = -FLT_MAX;
    i32 room = 0;
    for (i32 i = 0; i < n; ++i) {
        const f32 h = spotRoomHeight(s, index[i], y + up, nullptr, nullptr, 1);
        if (h > best) best = h, room = s->rooms[index[i]];
    }
    if (room == 0) return 0;
    const Vector3 from = {s->x, best, s->z};
    const Vector3 delta = {0.0f, y - best, 0.0f};
    room = bgFindRoomAlongSegment(&from, room, &delta, 0);
    if (room > 0) s_foundHeight = best;
    return room;
}

f32 floorSpotRoomHeightOwner(FloorSpot* s, i32 room, f32 y, void** outFace, PropRecord** outOwner) {
    for (i32 i = 0; i < s->roomCount; ++i)
        if (s->rooms[i] == room) return spotRoomHeight(s, i, y, outFace, outOwner, 0);
    const Vector3 pos = {s->x, y, s->z};
    return floorRoomHeightOwner(room, &pos, 0.0f, outFace, outOwner, 0);
}
