#include "world/floor.h"

#include "bg/bg.h"
#include "core/maths.h"
#include "props/prop.h"

#include <algorithm>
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

// Whether (px, pz) lies beyond the edge from v by more than the radius.
[[gnu::always_inline]] inline bool beyondEdge(f32 px, f32 pz, const FloorVertex* v, f32 radius) {
    return (px - v->x) * v->ez - (pz - v->z) * v->ex < -radius;
}

// A box of the ground plane every point of which lies within each edge of a face: a point in it
// that the face's own box takes needs none of the edges read.
struct FaceInner {
    f32 x0, z0, x1, z1;
};

// Whether the face lies under the query's point and could be below `below` (a flat face at or
// above it is refused before its edges are read), with its height there. A point in the face's
// inner box (asked at radius 0 only) lies within the edges.
[[gnu::always_inline]] inline bool faceHeightAt(const FloorFace* f, u32 mask, const FaceQuery& q, f32 below, f32* outH,
                                                const FaceInner* inner = nullptr) {
    if (!f || f->vertexCount < 3) return false;
    // The face's own box (in its head, beside the count) rules out most faces before their
    // vertices are read.
    if (q.xHi < f->xMin || q.xLo > f->xMax || q.zHi < f->zMin || q.zLo > f->zMax) return false;
    if (f->layerMask && !(f->layerMask & mask)) return false;
    const Vector3* pos = q.pos;
    const FloorVertex* v0 = floorVertex(f, 0);
    const bool flat = (f->flags & FLOOR_FACE_FLAT) != 0;
    if (flat && !(v0->y < below)) return false;
    if (!(inner && pos->x >= inner->x0 && pos->x <= inner->x1 && pos->z >= inner->z0 && pos->z <= inner->z1))
        for (u32 k = 0; k < f->vertexCount; ++k)
            if (beyondEdge(pos->x, pos->z, floorVertex(f, k), q.radius)) return false;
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

// Adds the face to the column when it lies over the query's point (false, with n = -1, once the
// column is full). The height limit is the only part of the walk that depends on y: a flat face
// at infinity (or not a number) is refused at every height, so it stays out.
[[gnu::always_inline]] inline bool columnTake(FloorFaceColumn* c, const FloorFace* f, u32 mask, const FaceQuery& q,
                                              PropRecord* owner, const FaceInner* inner = nullptr) {
    f32 h;
    if (!faceHeightAt(f, mask, q, INFINITY, &h, inner)) return true;
    if (c->n == FLOOR_COLUMN_FACES) {
        c->n = -1;
        return false;
    }
    c->face[c->n] = f, c->h[c->n] = h, c->owner[c->n] = owner;
    ++c->n;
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

// The faces of each room's floor list sorted into a small grid over the x-z bounds of their
// boxes, built once for each level (on the first query after a load) in fixed tables. A cell
// lists, ascending, every face whose box reaches into it, so a point's cell holds every face
// whose box holds the point, in list order: a walk over the cell answers as the walk over the
// list at radius 0. A cell's coordinate only grows with the point's, so a face's first and
// last cells bound every point of its box. A room whose list differs from the one it was built
// from (another model), or that the tables could not hold, has no grid and is walked.
constexpr i32 FACE_GRID_SIDE = 8;
constexpr i32 FACE_GRID_LEAST = 8;  // a room with fewer faces is walked as quickly
constexpr i32 FACE_GRID_CELLS = (BG_MAX_ROOMS + 1) * FACE_GRID_SIDE * FACE_GRID_SIDE;
constexpr i32 FACE_GRID_IDS = 65536;
struct FaceGridRoom {
    const Ptr32<u8>* faces;  // the list it was built from; null: no grid
    i32 count;
    const Ptr32<u8>* innerFaces;  // the list its faces' inner boxes were made for; null: none
    i32 innerCount, inner0;       // and the first of them in s_faceInner
    f32 x0, z0, invX, invZ;
    i32 nx, nz;
    i32 cell0;               // the room's first entry in s_faceGridStart
};
struct FaceGrid {
    u32 serial;  // bgLoadSerial() when built; 0: never
    bool on = true;
    i32 least = FACE_GRID_LEAST;
    FaceGridRoom room[BG_MAX_ROOMS + 1];
    u32 start[FACE_GRID_CELLS + 1];
    u16 ids[FACE_GRID_IDS];
};
FaceGrid s_faceGrid;
constexpr i32 FACE_INNER_BOXES = 16384;
FaceInner s_faceInner[FACE_INNER_BOXES];

inline i32 faceGridCoord(f32 v, f32 origin, f32 inv, i32 side) {
    const f32 c = (v - origin) * inv;
    if (!(c > 0.0f)) return 0;
    return c >= static_cast<f32>(side) ? side - 1 : static_cast<i32>(c);
}

const FloorFace* listFace(const Ptr32<u8>* faces, i32 i) { return reinterpret_cast<const FloorFace*>(faces[i].get()); }

// A face's cells along one axis: a bound that is not a number lets the face's box test pass
// on that side at any point, so the face then runs to the grid's edge.
void faceGridSpan(f32 lo, f32 hi, f32 origin, f32 inv, i32 side, i32* a, i32* b) {
    *a = lo == lo ? faceGridCoord(lo, origin, inv, side) : 0;
    *b = hi == hi ? faceGridCoord(hi, origin, inv, side) : side - 1;
}

void faceGridBuildRoom(i32 room, u32* used, i32* cells) {
    FaceGridRoom& g = s_faceGrid.room[room];
    g.faces = nullptr;
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    if (!faces || count < s_faceGrid.least || count > 65535) return;
    f32 lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    i32 usable = 0;
    for (i32 i = 0; i < count; ++i) {
        const FloorFace* f = listFace(faces, i);
        if (!f || f->vertexCount < 3) continue;
        ++usable;
        const f32 b[4] = {f->xMin, f->zMin, f->xMax, f->zMax};
        for (i32 k = 0; k < 4; ++k)
            if (std::isfinite(b[k])) lo[k & 1] = std::min(lo[k & 1], b[k]), hi[k & 1] = std::max(hi[k & 1], b[k]);
    }
    // About two faces a cell, the cells as square as the bounds allow.
    const f32 ex = hi[0] > lo[0] ? hi[0] - lo[0] : 0.0f, ez = hi[1] > lo[1] ? hi[1] - lo[1] : 0.0f;
    i32 nx = 1, nz = 1;
    if (usable > 2 && ex > 0.0f && ez > 0.0f && std::isfinite(ex * ez)) {
        const f32 side = std::sqrt(ex * ez / (static_cast<f32>(usable) * 0.5f));
        nx = std::clamp(static_cast<i32>(ex / side + 0.5f), 1, FACE_GRID_SIDE);
        nz = std::clamp(static_cast<i32>(ez / side + 0.5f), 1, FACE_GRID_SIDE);
    }
    const i32 cellCount = nx * nz;
    if (*cells + cellCount > FACE_GRID_CELLS) return;
    g.x0 = lo[0] <= hi[0] ? lo[0] : 0.0f, g.z0 = lo[1] <= hi[1] ? lo[1] : 0.0f;
    g.invX = ex > 0.0f ? static_cast<f32>(nx) / ex : 0.0f;
    g.invZ = ez > 0.0f ? static_cast<f32>(nz) / ez : 0.0f;
    g.nx = nx, g.nz = nz;
    u32 counts[FACE_GRID_SIDE * FACE_GRID_SIDE] = {};
    u32 total = 0;
    for (i32 pass = 0; pass < 2; ++pass) {
        for (i32 i = 0; i < count; ++i) {
            const FloorFace* f = listFace(faces, i);
            if (!f || f->vertexCount < 3) continue;
            i32 x0, x1, z0, z1;
            faceGridSpan(f->xMin, f->xMax, g.x0, g.invX, nx, &x0, &x1);
            faceGridSpan(f->zMin, f->zMax, g.z0, g.invZ, nz, &z0, &z1);
            for (i32 z = z0; z <= z1; ++z)
                for (i32 x = x0; x <= x1; ++x) {
                    const i32 c = z * nx + x;
                    if (pass == 0) ++counts[c], ++total;
                    else s_faceGrid.ids[s_faceGrid.start[*cells + c] + counts[c]++] = static_cast<u16>(i);
                }
        }
        if (pass == 1) break;
        if (*used + total > static_cast<u32>(FACE_GRID_IDS)) return;
        for (i32 c = 0; c < cellCount; ++c) {
            s_faceGrid.start[*cells + c + 1] = s_faceGrid.start[*cells + c] + counts[c];
            counts[c] = 0;
        }
    }
    g.cell0 = *cells;
    *cells += cellCount;
    *used += total;
    g.faces = faces, g.count = count;
}

// Whether every point of the box lies within each edge of the face. An edge's test only grows or
// only falls with each coordinate of the point (each step of it rounds monotonically), so the
// box's corner nearest the edge's outside answers for the whole box.
bool faceInnerHolds(const FloorFace* f, const FaceInner& b) {
    for (u32 k = 0; k < f->vertexCount; ++k) {
        const FloorVertex* v = floorVertex(f, k);
        if (beyondEdge(v->ez < 0.0f ? b.x1 : b.x0, v->ex > 0.0f ? b.z1 : b.z0, v, 0.0f)) return false;
    }
    return true;
}

// The largest of a few boxes shrunk about the middle of the face's own box that lies within its
// edges; an empty box (no point in it) when none does.
FaceInner faceInnerOf(const FloorFace* f) {
    const FaceInner none = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    if (!f || f->vertexCount < 3) return none;
    const f32 cx = (f->xMin + f->xMax) * 0.5f, cz = (f->zMin + f->zMax) * 0.5f;
    const f32 hx = (f->xMax - f->xMin) * 0.5f, hz = (f->zMax - f->zMin) * 0.5f;
    if (!std::isfinite(cx) || !std::isfinite(cz) || !std::isfinite(hx) || !std::isfinite(hz) || hx < 0.0f || hz < 0.0f)
        return none;
    for (f32 t : {1.0f, 0.95f, 0.85f, 0.7f, 0.55f, 0.4f, 0.25f, 0.12f, 0.05f}) {
        const FaceInner b = {cx - hx * t, cz - hz * t, cx + hx * t, cz + hz * t};
        if (faceInnerHolds(f, b)) return b;
    }
    return none;
}

void faceInnerBuildRoom(i32 room, i32* used) {
    FaceGridRoom& g = s_faceGrid.room[room];
    g.innerFaces = nullptr;
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    if (!faces || count <= 0 || count > FACE_INNER_BOXES - *used) return;
    for (i32 i = 0; i < count; ++i) s_faceInner[*used + i] = faceInnerOf(listFace(faces, i));
    g.innerFaces = faces, g.innerCount = count, g.inner0 = *used;
    *used += count;
}

void faceGridBuild() {
    s_faceGrid.serial = bgLoadSerial();
    u32 used = 0;
    i32 cells = 0, inner = 0;
    s_faceGrid.start[0] = 0;
    const i32 rooms = std::min(bgRoomCount(), BG_MAX_ROOMS);
    for (i32 room = 0; room <= BG_MAX_ROOMS; ++room) s_faceGrid.room[room].faces = s_faceGrid.room[room].innerFaces = nullptr;
    for (i32 room = 1; room <= rooms; ++room) {
        faceGridBuildRoom(room, &used, &cells);
        faceInnerBuildRoom(room, &inner);
    }
}


// The faces of a room's floor list over (x, z) added to a column (floorFaceListColumn's
// answer): with the grids on, a room with a grid walks the faces of the point's cell (ascending
// indices into the list: every face whose box holds the point), and the faces' inner boxes spare
// reading their edges; else the list is walked.
bool roomFaceListColumn(i32 room, i32 count, Ptr32<u8>* faces, f32 x, f32 z, FloorFaceColumn* c) {
    if (!s_faceGrid.on || room < 1 || room > BG_MAX_ROOMS || !std::isfinite(x) || !std::isfinite(z))
        return floorFaceListColumn(count, faces, FLOOR_ROOM_LAYERS, x, z, nullptr, c);
    if (s_faceGrid.serial != bgLoadSerial()) faceGridBuild();
    const FaceGridRoom& g = s_faceGrid.room[room];
    const FaceInner* inner = g.innerFaces && g.innerFaces == faces && g.innerCount == count ? &s_faceInner[g.inner0] : nullptr;
    const bool grid = count >= s_faceGrid.least && g.faces && g.faces == faces && g.count == count;
    if (!grid && !inner) return floorFaceListColumn(count, faces, FLOOR_ROOM_LAYERS, x, z, nullptr, c);
    if (c->n < 0) return false;
    const Vector3 at = {x, 0.0f, z};
    const FaceQuery q(&at, 0.0f);
    if (!grid) {
        for (i32 i = 0; i < count; ++i)
            if (!columnTake(c, listFace(faces, i), FLOOR_ROOM_LAYERS, q, nullptr, &inner[i])) return false;
        return true;
    }
    const i32 cell = g.cell0 + faceGridCoord(z, g.z0, g.invZ, g.nz) * g.nx + faceGridCoord(x, g.x0, g.invX, g.nx);
    for (u32 k = s_faceGrid.start[cell]; k < s_faceGrid.start[cell + 1]; ++k) {
        const u16 i = s_faceGrid.ids[k];
        if (!columnTake(c, listFace(faces, i), FLOOR_ROOM_LAYERS, q, nullptr, inner ? &inner[i] : nullptr)) return false;
    }
    return true;
}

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

const FloorColumn* floorColumn(i32 room, Ptr32<u8>* faces, i32 count, const Vector3* pos) {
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
    FloorFaceColumn got;
    got.n = 0;
    roomFaceListColumn(room, count, faces, pos->x, pos->z, &got);
    static_assert(COLUMN_FACES == FLOOR_COLUMN_FACES);
    c.n = got.n;
    for (i32 i = 0; i < got.n; ++i) c.face[i] = got.face[i], c.h[i] = got.h[i];
    return &c;
}

// The room's floor faces under a point (radius 0), through its column: the same answer as the
// walk, since the height limit is the only part of the walk that depends on y. A flat face at
// infinity (or not a number) is left out of the column, and the walk refuses it at every height.
f32 roomFaceHeight(i32 room, i32 count, Ptr32<u8>* faces, const Vector3* pos, void** outFace) {
    const FloorColumn* c =
        s_columnsOn && std::isfinite(pos->x) && std::isfinite(pos->z) ? floorColumn(room, faces, count, pos) : nullptr;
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

void floorFaceGridEnable(bool on, i32 leastFaces) {
    s_faceGrid.on = on;
    s_faceGrid.least = std::max(leastFaces, 1);
    s_faceGrid.serial = 0;
    // The kept columns may hold faces found through the grids as they were.
    for (FloorColumn& c : s_columns) c = FloorColumn{};
}

i32 floorFaceGridCellsForTests(i32 room) {
    if (s_faceGrid.serial != bgLoadSerial()) faceGridBuild();
    const FaceGridRoom* g = room >= 1 && room <= BG_MAX_ROOMS ? &s_faceGrid.room[room] : nullptr;
    return g && g->faces ? g->nx * g->nz : 0;
}

bool floorFaceInnerBoxForTests(i32 room, i32 face, f32 out[4]) {
    if (s_faceGrid.serial != bgLoadSerial()) faceGridBuild();
    const FaceGridRoom* g = s_faceGrid.on && room >= 1 && room <= BG_MAX_ROOMS ? &s_faceGrid.room[room] : nullptr;
    if (!g || !g->innerFaces || face < 0 || face >= g->innerCount) return false;
    const FaceInner& b = s_faceInner[g->inner0 + face];
    out[0] = b.x0, out[1] = b.z0, out[2] = b.x1, out[3] = b.z1;
    return b.x0 <= b.x1 && b.z0 <= b.z1;
}

bool floorRoomFaceColumn(i32 room, f32 x, f32 z, FloorFaceColumn* c) {
    c->n = 0;
    Ptr32<u8>* faces = nullptr;
    const i32 count = room >= 1 && room <= bgRoomCount() ? bgRoomFloorFaces(room, &faces) : 0;
    return roomFaceListColumn(room, count, faces, x, z, c);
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
    const f32 h = radius == 0.0f ? roomFaceHeight(room, count, faces, pos, &face)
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
    for (i32 i = 0; faces && i < count; ++i)
        if (!columnTake(c, reinterpret_cast<const FloorFace*>(faces[i].get()), mask, q, owner)) return false;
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

// The entry of the first of the column's highest heights below y; -1 when none.
inline i32 columnBelow(const FloorFaceColumn& c, f32 y) {
    f32 best = -FLT_MAX;
    i32 found = -1;
    for (i32 i = 0; i < c.n; ++i)
        if (c.h[i] > best && c.h[i] < y) best = c.h[i], found = i;
    return found;
}

// Gathers the spot's index-th room's own floor faces over the spot and its objects' floors.
[[gnu::noinline]] void spotGather(FloorSpot* s, i32 index) {
    FloorSpotRoom& r = s->room[index];
    const i32 room = s->rooms[index];
    Ptr32<u8>* faces = nullptr;
    const i32 count = bgRoomFloorFaces(room, &faces);
    r.faceColumn.n = 0;
    roomFaceListColumn(room, count, faces, s->x, s->z, &r.faceColumn);
    propFloorColumnAt(room, s->x, s->z, &r.objectColumn);
    s->gathered |= 1u << index;
}

// spotRoomHeight for a room with more floors over the spot than its columns keep: the walks.
[[gnu::noinline]] f32 spotRoomHeightWalked(FloorSpot* s, i32 index, f32 y, const FloorFace** outFace,
                                           PropRecord** outOwner, bool props) {
    FloorSpotRoom& r = s->room[index];
    const Vector3 pos = {s->x, y, s->z};
    const FloorFace* face = nullptr;
    f32 h = -FLT_MAX;
    if (r.faceColumn.n >= 0) {
        const i32 k = columnBelow(r.faceColumn, y);
        if (k >= 0) h = r.faceColumn.h[k], face = r.faceColumn.face[k];
    } else {
        Ptr32<u8>* faces = nullptr;
        const i32 count = bgRoomFloorFaces(s->rooms[index], &faces);
        void* f = nullptr;
        h = floorFaceListHeight(count, faces, FLOOR_ROOM_LAYERS, &pos, 0.0f, &f);
        face = static_cast<const FloorFace*>(f);
    }
    if (h > s_bestHeight) {
        s_bestHeight = h;
        s_bestRoom = s->rooms[index];
    }
    PropRecord* owner = nullptr;
    if (props) {
        if (r.objectColumn.n >= 0) {
            const i32 k = columnBelow(r.objectColumn, y);
            if (k >= 0 && r.objectColumn.h[k] > h)
                h = r.objectColumn.h[k], face = r.objectColumn.face[k], owner = r.objectColumn.owner[k];
        } else {
            void* propFace = nullptr;
            PropRecord* propOwner = nullptr;
            const f32 ph = propFloorHeight(s->rooms[index], &pos, &propFace, &propOwner);
            if (ph > h) h = ph, face = static_cast<const FloorFace*>(propFace), owner = propOwner;
        }
    }
    *outOwner = owner;
    *outFace = face;
    return h;
}

// roomHeight at radius 0 for the spot's index-th room (one of the level's rooms), from its
// columns: the height, and its face and owner through outFace and outOwner. The objects' floors
// continue the faces' search from the room's own height: the first of the objects' highest
// replaces it only when higher, as roomHeight takes them.
[[gnu::always_inline]] inline f32 spotRoomHeight(FloorSpot* s, i32 index, f32 y, const FloorFace** outFace,
                                                 PropRecord** outOwner, bool props) {
    if (!((s->gathered >> index) & 1)) spotGather(s, index);
    const FloorSpotRoom& r = s->room[index];
    if ((r.faceColumn.n | (props ? r.objectColumn.n : 0)) < 0)
        return spotRoomHeightWalked(s, index, y, outFace, outOwner, props);
    const FloorFace* face = nullptr;
    f32 h = -FLT_MAX;
    for (i32 i = 0; i < r.faceColumn.n; ++i)
        if (r.faceColumn.h[i] > h && r.faceColumn.h[i] < y) h = r.faceColumn.h[i], face = r.faceColumn.face[i];
    if (h > s_bestHeight) {
        s_bestHeight = h;
        s_bestRoom = s->rooms[index];
    }
    PropRecord* owner = nullptr;
    if (props)
        for (i32 i = 0; i < r.objectColumn.n; ++i)
            if (r.objectColumn.h[i] > h && r.objectColumn.h[i] < y)
                h = r.objectColumn.h[i], face = r.objectColumn.face[i], owner = r.objectColumn.owner[i];
    *outOwner = owner;
    *outFace = face;
    return h;
}

// The spot's rooms below a box over its point (widened by a radius other than 0 and the spot's)
// reaching up to top, as bgFindRoomsBelowBox lists them.
i32 spotRoomsBelow(const FloorSpot* s, f32 radius, f32 y, f32 top, i32 index[FLOOR_QUERY_ROOMS]) {
    const f32 box[6] = {s->x - radius, y, s->z - radius, s->x + radius, top, s->z + radius};
    return bgRoomsLyingBelowBox(s->rooms, s->roomCount, box, index, FLOOR_QUERY_ROOMS);
}

}  // namespace

bool floorSpotBegin(FloorSpot* s, f32 x, f32 z, f32 radius) {
    if (!std::isfinite(x) || !std::isfinite(z) || !(radius >= 0.0f)) return false;
    s->x = x, s->z = z, s->radius = radius;
    s->roomCount = bgColumnSpotRooms(x, z, radius, &s->rooms, s->own, FLOOR_SPOT_ROOMS, s->leastTop, s->leastTopReach);
    if (s->roomCount < 0 || s->roomCount > FLOOR_SPOT_ROOMS) return false;
    s->gathered = 0;
    return true;
}

f32 floorSpotGetHeight(FloorSpot* s, f32 y, f32 up, void** outFace, PropRecord** outOwner) {
    const f32 top = y + up;
    s_bestHeight = -FLT_MAX;
    s_bestRoom = 0;
    f32 best = -FLT_MAX;
    const FloorFace* bestFace = nullptr;
    PropRecord* bestOwner = nullptr;
    // The rooms below the box, as spotRoomsBelow picks them at radius 0, in their order.
    for (i32 i = 0; i < s->roomCount; ++i) {
        if (!(s->leastTop[i] <= top)) continue;
        const FloorFace* face;
        PropRecord* owner;
        const f32 h = spotRoomHeight(s, i, top, &face, &owner, true);
        if (h > best) best = h, bestFace = face, bestOwner = owner;
    }
    if (outFace) *outFace = const_cast<FloorFace*>(bestFace);
    if (outOwner) *outOwner = bestOwner;
    return best;
}

namespace {

[[gnu::always_inline]] inline i32 spotFindRoom(FloorSpot* s, f32 y, f32 up, f32 radius) {
    if (!(radius <= s->radius)) {
        const Vector3 pos = {s->x, y, s->z};
        return floorFindRoom(&pos, up, radius);
    }
    const f32 top = y + up;
    s_bestHeight = -FLT_MAX;
    s_bestRoom = 0;
    f32 best = -FLT_MAX;
    i32 room = 0;
    const f32* least = radius == 0.0f ? s->leastTop : radius == s->radius ? s->leastTopReach : nullptr;
    i32 index[FLOOR_QUERY_ROOMS];
    const i32 n = least ? s->roomCount : spotRoomsBelow(s, radius, y, top, index);
    for (i32 k = 0; k < n; ++k) {
        const i32 i = least ? k : index[k];
        if (least && !(least[i] <= top)) continue;
        const FloorFace* face;
        PropRecord* owner;
        const f32 h = spotRoomHeight(s, i, top, &face, &owner, false);
        if (h > best) best = h, room = s->rooms[i];
    }
    if (room == 0) return 0;
    const Vector3 from = {s->x, best, s->z};
    const Vector3 delta = {0.0f, y - best, 0.0f};
    room = bgFindRoomAlongSegment(&from, room, &delta, 0);
    if (room > 0) s_foundHeight = best;
    return room;
}

[[gnu::always_inline]] inline f32 spotRoomHeightOwner(FloorSpot* s, i32 room, f32 y, void** outFace,
                                                      PropRecord** outOwner) {
    for (i32 i = 0; i < s->roomCount; ++i)
        if (s->rooms[i] == room) {
            const FloorFace* face;
            PropRecord* owner;
            const f32 h = spotRoomHeight(s, i, y, &face, &owner, true);
            if (outFace) *outFace = const_cast<FloorFace*>(face);
            if (outOwner) *outOwner = owner;
            return h;
        }
    const Vector3 pos = {s->x, y, s->z};
    return floorRoomHeightOwner(room, &pos, 0.0f, outFace, outOwner, 0);
}

}  // namespace

i32 floorSpotFindRoom(FloorSpot* s, f32 y, f32 up, f32 radius) { return spotFindRoom(s, y, up, radius); }

f32 floorSpotRoomHeightOwner(FloorSpot* s, i32 room, f32 y, void** outFace, PropRecord** outOwner) {
    return spotRoomHeightOwner(s, room, y, outFace, outOwner);
}

i32 floorSpotStand(FloorSpot* s, f32 eyeY, f32 up, f32 radius, f32 feetY, f32* outHeight, void** outFace,
                   PropRecord** outOwner) {
    if (radius != s->radius) {
        const i32 room = spotFindRoom(s, eyeY, up, radius);
        *outHeight = spotRoomHeightOwner(s, room, feetY, outFace, outOwner);
        return room;
    }
    // spotFindRoom over the rooms below the spot's square, keeping where the best room lies.
    const f32 top = eyeY + up;
    s_bestHeight = -FLT_MAX;
    s_bestRoom = 0;
    f32 best = -FLT_MAX;
    i32 at = -1;
    for (i32 i = 0; i < s->roomCount; ++i) {
        if (!(s->leastTopReach[i] <= top)) continue;
        const FloorFace* face;
        PropRecord* owner;
        const f32 h = spotRoomHeight(s, i, top, &face, &owner, false);
        if (h > best) best = h, at = i;
    }
    if (at < 0 || s->rooms[at] == 0) {
        // No room: room 0 has no floors.
        *outHeight = -FLT_MAX;
        *outFace = nullptr;
        *outOwner = nullptr;
        return 0;
    }
    const Vector3 from = {s->x, best, s->z};
    const Vector3 delta = {0.0f, eyeY - best, 0.0f};
    const i32 room = bgFindRoomAlongSegment(&from, s->rooms[at], &delta, 0);
    if (room > 0) s_foundHeight = best;
    if (room != s->rooms[at]) {
        *outHeight = spotRoomHeightOwner(s, room, feetY, outFace, outOwner);
        return room;
    }
    const FloorFace* face;
    PropRecord* owner;
    *outHeight = spotRoomHeight(s, at, feetY, &face, &owner, true);
    *outFace = const_cast<FloorFace*>(face);
    *outOwner = owner;
    return room;
}
