#include "bg/bg_internal.h"

#include "bg/bgstream.h"
#include "core/maths.h"
#include "props/prop.h"
#include "props/proprayspan.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr i32 BG_TRACK_STEPS = 100;
// Every crossing of well-formed portal data moves forward along the ray, so a walk meets
// each room at most a few times; bad data could otherwise cycle for ever.
constexpr i32 BG_RAY_STEPS = 4 * BG_MAX_ROOMS;
constexpr i32 BG_SWEEP_ROOMS = 200;

i32 s_sweepRooms[BG_SWEEP_ROOMS];

bool bgFinite(const Vector3* v) { return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z); }

bool bgBoxesOverlap(const f32* a, const f32* b) {
    return a[0] <= b[3] && a[3] >= b[0] && a[1] <= b[4] && a[4] >= b[1] && a[2] <= b[5] && a[5] >= b[2];
}

// The point lies on the outer side of no edge, in the plane chosen by the normal.
bool bgPointInPortal(const Portal* p, const f32 pt[3]) {
    const i32 n = p->vertexCount;
    if (n <= 0) return true;
    const f32* nm = p->normal;
    i32 i, j;
    if (nm[0] < -0.57f) { i = 1; j = 2; }
    else if (nm[0] > 0.57f) { i = 2; j = 1; }
    else if (nm[2] < -0.57f) { i = 0; j = 1; }
    else if (nm[2] > 0.57f) { i = 1; j = 0; }
    else if (nm[1] < -0.57f) { i = 2; j = 0; }
    else { i = 0; j = 2; }
    const f32* v = p->verts();
    for (i32 e = 0, a = n - 1; e < n; a = e++) {
        const f32* pa = v + a * 3;
        const f32* pb = v + e * 3;
        if ((pt[j] - pa[j]) * (pb[i] - pa[i]) + (pt[i] - pa[i]) * (pa[j] - pb[j]) > 0.0f) return false;
    }
    return true;
}

// Repeated portal steps from `room`; fn(room) runs for each room before stepping out of it
// and may stop the walk by answering false.
template <class Fn> i32 bgTrack(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded, Fn fn) {
    Vector3 p = *from, d = *delta;
    i32 prev = 0;
    for (i32 step = 0; step < BG_TRACK_STEPS; ++step) {
        if (!fn(room)) return room;
        Vector3 point, remain;
        const i32 next = bgPortalStep(&p, &d, room, prev, unbounded, &point, &remain);
        if (next == room) return room;
        p = point;
        if (!unbounded) d = remain;
        prev = room;
        room = next;
    }
    return room;
}

}  // namespace

i32 bgPortalStep(const Vector3* from, const Vector3* delta, i32 room, i32 prevRoom, i32 unbounded,
                 Vector3* outPoint, Vector3* outRemain) {
    if (!bgFinite(delta) || (delta->x == 0.0f && delta->y == 0.0f && delta->z == 0.0f)) return room;
    if (room >= 251 || !bgRoomValid(room)) return room;
    i32 count = 0;
    const i32* ids = bgRoomPortals(g_bg.rooms[room], &count);
    if (count < 1) return room;
    f32 best = FLT_MAX;
    i32 result = room;
    f32 cross[3] = {0, 0, 0};
    const f32 fp[3] = {from->x, from->y, from->z}, dp[3] = {delta->x, delta->y, delta->z};
    for (i32 k = 0; k < count; ++k) {
        const Portal* p = g_bg.portals[ids[k]];
        const i32 other = p->roomA == room ? p->roomB : p->roomA;
        if (other == prevRoom) continue;
        const f32 dn = p->normal[0] * dp[0] + p->normal[1] * dp[1] + p->normal[2] * dp[2];
        if (p->roomA == room ? !(dn > 0.0f) : !(dn < 0.0f)) continue;
        f32 t = 0.0f;
        if (p->vertexCount > 0) {
            const f32* v = p->verts();
            t = (v[0] - fp[0]) * p->normal[0] + (v[1] - fp[1]) * p->normal[1] + (v[2] - fp[2]) * p->normal[2];
        }
        if (t != 0.0f && (t > 0.0f) != (dn > 0.0f)) continue;
        if (!unbounded && std::fabs(t) > std::fabs(dn)) continue;
        const f32 s = t / dn;
        const f32 off[3] = {s * dp[0], s * dp[1], s * dp[2]};
        const f32 d2 = off[0] * off[0] + off[1] * off[1] + off[2] * off[2];
        if (d2 > best) continue;
        const f32 pt[3] = {fp[0] + off[0], fp[1] + off[1], fp[2] + off[2]};
        if (!bgPointInPortal(p, pt)) continue;
        best = d2;
        result = other;
        std::memcpy(cross, pt, sizeof cross);
    }
    if (result != room) {
        if (outRemain && !unbounded)
            *outRemain = {fp[0] + dp[0] - cross[0], fp[1] + dp[1] - cross[1], fp[2] + dp[2] - cross[2]};
        if (outPoint) *outPoint = {cross[0], cross[1], cross[2]};
    }
    return result;
}

namespace {

// A segment straight up or down meets only portals that lean (normal y not 0): the rest face
// it edge-on, and a portal step passes them by, so from a room without such a portal the
// walk stays where it starts. A normal that is not finite leaves the step to decide.
bool bgRoomHasOnlyUprightPortals(i32 room) {
    i32 count = 0;
    const i32* ids = bgRoomPortals(g_bg.rooms[room], &count);
    for (i32 k = 0; k < count; ++k) {
        const f32* n = g_bg.portals[ids[k]]->normal;
        if (n[1] != 0.0f || !std::isfinite(n[0]) || !std::isfinite(n[2])) return false;
    }
    return true;
}

// Which rooms have only upright portals, found once for each level: the portals and their
// normals are the level image's and do not change.
struct UprightRooms {
    u32 serial;  // bgLoadSerial() when found; 0: never
    bool on = true;
    u8 upright[251];
};
UprightRooms s_upright;

bool bgStaysInRoomUpright(i32 room, const Vector3* delta) {
    if (delta->x != 0.0f || delta->z != 0.0f || room < 1 || room >= 251 || !bgRoomValid(room)) return false;
    if (!s_upright.on) return bgRoomHasOnlyUprightPortals(room);
    if (s_upright.serial != bgLoadSerial()) {
        s_upright.serial = bgLoadSerial();
        for (i32 r = 1; r < 251; ++r) s_upright.upright[r] = bgRoomValid(r) && bgRoomHasOnlyUprightPortals(r) ? 1 : 0;
    }
    return s_upright.upright[room] != 0;
}

}  // namespace

void bgUprightRoomsKeptEnable(bool on) {
    s_upright.on = on;
    s_upright.serial = 0;
}

i32 bgFindRoomAlongSegment(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded) {
    if (g_bg.portalCount == 0 || room == 0 || bgStaysInRoomUpright(room, delta)) return room;
    return bgTrack(from, room, delta, unbounded, [](i32) { return true; });
}

i32 bgIsRoomOnSegment(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded, i32 target) {
    bool met = false;
    bgTrack(from, room, delta, unbounded, [&](i32 r) {
        if (r == target) met = true;
        return !met;
    });
    return met ? 1 : 0;
}

i32 bgSegmentRoomsReady(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded, i32* outLastRoom) {
    if (outLastRoom) *outLastRoom = -1;
    bool ready = true;
    auto check = [&](i32 r) {
        const i32 b = bgRoomZone(r);
        if (bgStreamIsOn() && !bgStreamIsBlockReady(b)) {
            ready = false;
            return false;
        }
        if (outLastRoom) *outLastRoom = r;
        return true;
    };
    if (g_bg.portalCount == 0) {
        check(room);
        return ready ? 1 : 0;
    }
    bgTrack(from, room, delta, unbounded, check);
    return ready ? 1 : 0;
}

namespace {

struct RayHit {
    PropRecord* prop;
    Vector3 point, normal;
    void* face;
};

PropRecord* bgRayWalk(i32 mode, i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                      Vector3* outNormal, i32* outEndRoom, void** outFace, u32 exclude, i32 a8, i32 a9, i32 a10) {
    f32 len2 = delta->x * delta->x + delta->y * delta->y + delta->z * delta->z;
    if (!std::isfinite(len2)) len2 = 0.0f;
    const f32 limit = unbounded ? FLT_MAX : len2;
    if (len2 < 1e-07f) return nullptr;
    f32 best = limit;
    RayHit hit = {nullptr, {0, 0, 0}, {0, 0, 0}, nullptr};
    i32 current = room;
    // Each room's test commits its own nearest hit (the model's record, the body part) from the
    // ray's full limit: the records of the best are kept before a later room is tested and put
    // back when that room's hit is not taken.
    PropRayHitMemory kept;
    bool unkept = false, beyond = false;
    // Every room is tested along the same ray: its span is made once.
    PropRaySpan along;
    if (mode == 1) along = PropRaySpan(start, delta);
    if (room != 0) {
        Vector3 p = *start, d = *delta;
        i32 prev = 0;
        for (i32 step = 0; step < BG_RAY_STEPS; ++step) {
            Vector3 pt = {0, 0, 0}, nm = {0, 0, 0};
            void* face = nullptr;
            PropRecord* got = mode == 0
                                  ? propRayTestRoomWorld(current, start, delta, unbounded, &pt, &nm, &face, exclude)
                                  : propRayTestRoomAlong(current, start, delta, unbounded, &pt, &nm, static_cast<u32>(a8),
                                                         static_cast<u32>(a9),
                                                         reinterpret_cast<void*>(static_cast<uptr>(a10)), &along);
            if (got) {
                const f32 dx = pt.x - start->x, dy = pt.y - start->y, dz = pt.z - start->z;
                const f32 d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < best && d2 < limit) {
                    best = d2;
                    hit = {got, pt, nm, face};
                    unkept = true;
                } else if (beyond) {
                    propRayHitRestore(&kept);
                }
            }
            Vector3 cross, remain;
            const i32 next = bgPortalStep(&p, &d, current, prev, unbounded, &cross, &remain);
            if (next == current) break;
            const f32 cx = cross.x - start->x, cy = cross.y - start->y, cz = cross.z - start->z;
            if (cx * cx + cy * cy + cz * cz > best) break;
            if (unkept) {
                propRayHitKeep(&kept);
                unkept = false;
                beyond = true;
            }
            p = cross;
            if (!unbounded) d = remain;
            prev = current;
            current = next;
        }
    }
    if (outEndRoom) *outEndRoom = current;
    if (!(best < limit) || !hit.prop) return nullptr;
    if (beyond && mode == 1) propRayTrimGlass(reinterpret_cast<void*>(static_cast<uptr>(a10)), best);
    if (outFace) *outFace = mode == 0 ? hit.face : nullptr;
    if (outPoint) *outPoint = hit.point;
    if (outNormal) {
        const f32 l = std::sqrt(hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y + hit.normal.z * hit.normal.z);
        *outNormal = l > 0.0f ? Vector3{hit.normal.x / l, hit.normal.y / l, hit.normal.z / l} : hit.normal;
    }
    return hit.prop;
}

}  // namespace

bool bgRayMeetsObjects(i32 room, const Vector3* start, const Vector3* delta, i32 a8, i32 a9) {
    f32 len2 = delta->x * delta->x + delta->y * delta->y + delta->z * delta->z;
    if (!std::isfinite(len2)) len2 = 0.0f;
    if (len2 < 1e-07f || room == 0) return false;
    // bgRayWalk's rooms up to its first hit: until then its best is the whole segment's.
    PropRaySpan along(start, delta);
    Vector3 p = *start, d = *delta;
    i32 current = room, prev = 0;
    for (i32 step = 0; step < BG_RAY_STEPS; ++step) {
        if (propRayMeetsRoom(current, start, delta, static_cast<u32>(a8), static_cast<u32>(a9), &along)) return true;
        Vector3 cross, remain;
        const i32 next = bgPortalStep(&p, &d, current, prev, 0, &cross, &remain);
        if (next == current) break;
        const f32 cx = cross.x - start->x, cy = cross.y - start->y, cz = cross.z - start->z;
        if (cx * cx + cy * cy + cz * cz > len2) break;
        p = cross;
        d = remain;
        prev = current;
        current = next;
    }
    return false;
}

PropRecord* bgRayCastWorld(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                           Vector3* outNormal, i32* outEndRoom, void** outFace, u32 excludeTypes) {
    return bgRayWalk(0, room, start, delta, unbounded, outPoint, outNormal, outEndRoom, outFace, excludeTypes, 0, 0, 0);
}

PropRecord* bgRayCastObjects(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                             Vector3* outNormal, i32* outEndRoom, i32 a8, i32 a9, i32 a10) {
    return bgRayWalk(1, room, start, delta, unbounded, outPoint, outNormal, outEndRoom, nullptr, 0, a8, a9, a10);
}

i32 bgSweepSphere(i32, const Vector3* from, const Vector3* delta, f32 radius, i32 a5, u32* hit, i32 a7, i32 a8,
                  i32 a9) {
    const f32 f[3] = {from->x, from->y, from->z};
    const f32 t[3] = {from->x + delta->x, from->y + delta->y, from->z + delta->z};
    f32 box[6];
    for (i32 k = 0; k < 3; ++k) {
        box[k] = (f[k] < t[k] ? f[k] : t[k]) - radius;
        box[3 + k] = (f[k] > t[k] ? f[k] : t[k]) + radius;
    }
    i32 n = bgQueryRoomsInBox(0, box, s_sweepRooms, BG_SWEEP_ROOMS);
    if (bgStreamIsOn()) {
        const i32* wanted = bgStreamWanted();
        for (i32 i = 0; i < n;) {
            const i32 r = s_sweepRooms[i];
            const i32 b = bgRoomZone(r);
            if (r != 0 && !(b >= 0 && b < BG_MAX_BLOCKS && wanted[b])) s_sweepRooms[i] = s_sweepRooms[--n];
            else ++i;
        }
    }
    for (i32 i = 0; i < n; ++i) propSweepRoom(s_sweepRooms[i], from, delta, radius, a5, hit, a7, a8, a9);
    return hit && hit[0] ? 1 : 0;
}

namespace {

struct BgBoxQuery {
    const f32* box;
    struct Entry {
        i16 room;
        u8 overlaps;
    } found[BG_MAX_ROOMS + 8];
    i32 count;
};

void bgOfferRoom(BgBoxQuery* q, i32 r) {
    if (!bgRoomValid(r) || q->count >= BG_MAX_ROOMS + 8) return;
    RoomInfo& info = g_bg.rooms[r];
    if (info.flags & ROOM_FLAG_VISIT) return;
    info.flags |= ROOM_FLAG_VISIT;
    q->found[q->count++] = {static_cast<i16>(r), static_cast<u8>(bgBoxesOverlap(info.boxA, q->box))};
}

i32 bgTreeLeaf(const Vector3*, const Vector3*, void* arg, i32 count, const u16* ids) {
    BgBoxQuery* q = static_cast<BgBoxQuery*>(arg);
    for (i32 i = 0; i < count; ++i) bgOfferRoom(q, ids[i]);
    return 0;
}

}  // namespace

// The tree lists a room in every leaf its box reaches; the visit marks report it once.
i32 bgFindRoomsInBox(const f32 box[6], i32* out, i32 max) {
    BgBoxQuery q;
    q.box = box;
    q.count = 0;
    if (g_bg.roomTree.nodes) {
        const Vector3 mn = {box[0], box[1], box[2]}, mx = {box[3], box[4], box[5]};
        kdtreeQueryBox(&g_bg.roomTree, &mn, &mx, bgTreeLeaf, &q);
    } else {
        for (i32 r = 1; r <= g_bg.roomCount; ++r) bgOfferRoom(&q, r);
    }
    i32 n = 0;
    for (i32 i = 0; i < q.count; ++i) {
        g_bg.rooms[q.found[i].room].flags &= ~ROOM_FLAG_VISIT;
        if (q.found[i].overlaps && n < max) out[n++] = q.found[i].room;
    }
    return n;
}

i32 bgQueryRoomsInBox(i32, const f32 box[6], i32* out, i32 max) {
    if (!g_bg.rooms) return 0;
    return bgFindRoomsInBox(box, out, max);
}

i32 bgCountRoomsInBox(i32 a1, const f32 box[6]) {
    i32 out[50];
    return bgQueryRoomsInBox(a1, box, out, 50);
}

namespace {

// The cell of a coordinate, clamped to the grid (the rounding is monotone, so a box and a room
// that overlap share a cell).
i32 bgColumnCell(f32 v, f32 min, f32 inv) {
    const f32 c = (v - min) * inv;
    if (!(c > 0.0f)) return 0;
    return c >= static_cast<f32>(BG_COLUMN_CELLS - 1) ? BG_COLUMN_CELLS - 1 : static_cast<i32>(c);
}

// The least top of a box with the x-z extent of b under which a room lies in a column query:
// box A overlaps the box run down without limit, and box C reaches up to the box's top (the
// floors it can stand on lie below): the x-z tests, then box A's and box C's bottoms, both at
// or under the top. Not a number when no top will do (a bottom that is not a number is under
// none).
inline f32 bgColumnTop(const f32* a, const f32* c, const f32 b[6]) {
    const bool across = a[0] <= b[3] && a[3] >= b[0] && a[4] >= -FLT_MAX && a[2] <= b[5] && a[5] >= b[2] &&
                        c[0] <= b[3] && c[3] >= b[0] && c[2] <= b[5] && c[5] >= b[2];
    return !across || std::isnan(a[1]) || std::isnan(c[1]) ? NAN : std::max(a[1], c[1]);
}

// The rooms of one column query.
bool bgColumnKeeps(i32 r, const f32 box[6]) {
    const RoomInfo& info = g_bg.rooms[r];
    return bgColumnTop(info.boxA, info.boxC, box) <= box[4];
}

// The rooms of the cells x0..x1 by z0..z1 that `keep` accepts, each once, ascending, added to
// out[0..*n). A room that finds the list full is left out; the answer is then false.
template <class T, class Keep> bool bgMergeCells(i32 x0, i32 x1, i32 z0, i32 z1, T* out, i32* n, i32 max, Keep keep) {
    const BgColumnGrid& g = g_bg.columns;
    bool all = true;
    for (i32 z = z0; z <= z1; ++z)
        for (i32 x = x0; x <= x1; ++x) {
            const i32 cell = z * BG_COLUMN_CELLS + x;
            for (u32 i = g.start[cell]; i < g.start[cell + 1]; ++i) {
                const i32 r = g.ids[i];
                i32 at = *n;
                while (at > 0 && out[at - 1] > r) --at;
                if (at > 0 && out[at - 1] == r) continue;
                if (*n >= max) {
                    all = false;
                    continue;
                }
                if (!keep(r)) continue;
                for (i32 k = *n; k > at; --k) out[k] = out[k - 1];
                out[at] = static_cast<T>(r);
                ++*n;
            }
        }
    return all;
}

}  // namespace

namespace {

void bgBuildColumnCells() {
    BgColumnGrid& g = g_bg.columns;
    g.built = false;
    if (g_bg.roomCount < 1 || !g_bg.rooms) return;
    f32 lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (i32 r = 1; r <= g_bg.roomCount; ++r) {
        const f32* a = g_bg.rooms[r].boxA;
        if (!std::isfinite(a[0]) || !std::isfinite(a[2]) || !std::isfinite(a[3]) || !std::isfinite(a[5])) return;
        lo[0] = std::fmin(lo[0], a[0]), lo[1] = std::fmin(lo[1], a[2]);
        hi[0] = std::fmax(hi[0], a[3]), hi[1] = std::fmax(hi[1], a[5]);
    }
    g.minX = lo[0], g.minZ = lo[1];
    g.invX = hi[0] > lo[0] ? BG_COLUMN_CELLS / (hi[0] - lo[0]) : 0.0f;
    g.invZ = hi[1] > lo[1] ? BG_COLUMN_CELLS / (hi[1] - lo[1]) : 0.0f;
    // Counted per cell first, then filled in room order, so every cell lists its rooms ascending.
    u16 counts[BG_COLUMN_CELLS * BG_COLUMN_CELLS] = {};
    u32 total = 0;
    for (i32 pass = 0; pass < 2; ++pass) {
        for (i32 r = 1; r <= g_bg.roomCount; ++r) {
            const f32* a = g_bg.rooms[r].boxA;
            const i32 x0 = bgColumnCell(a[0], g.minX, g.invX), x1 = bgColumnCell(a[3], g.minX, g.invX);
            const i32 z0 = bgColumnCell(a[2], g.minZ, g.invZ), z1 = bgColumnCell(a[5], g.minZ, g.invZ);
            for (i32 z = z0; z <= z1; ++z)
                for (i32 x = x0; x <= x1; ++x) {
                    const i32 cell = z * BG_COLUMN_CELLS + x;
                    if (pass == 0) ++counts[cell], ++total;
                    else g.ids[g.start[cell] + counts[cell]++] = static_cast<u8>(r);
                }
        }
        if (pass == 1) break;
        if (total > static_cast<u32>(BG_COLUMN_IDS)) return;
        g.start[0] = 0;
        for (i32 c = 0; c < BG_COLUMN_CELLS * BG_COLUMN_CELLS; ++c) {
            g.start[c + 1] = static_cast<u16>(g.start[c] + counts[c]);
            counts[c] = 0;
        }
    }
    g.built = true;
}

// The spots' grid: each cell of the column grid cut into BG_SPOT_SPLIT x BG_SPOT_SPLIT finer
// cells. Where, for every point of a piece of a fine cell, the square of half-side BG_SPOT_REACH
// around it meets the same cells of the column grid, the piece keeps the rooms of those cells as
// bgRoomsOfColumnCells lists them (none, too) and, for each room whose least tops (bgColumnTop
// over the point and over the square) are the same all over the piece, those tops: a spot there
// reads them instead of working them out (the other rooms' are worked out). A fine cell is one
// piece, or two along an axis where the square's side crosses a side of the column grid's cells
// inside it: the cut is the least coordinate with the upper piece's cells. A fine cell's points
// lie strictly between two floats found by stepping until the cell's own coordinate rule puts
// them outside it (the cells on the grid's rim run out without bound); as the rounding of x - r
// and x + r only grows with x, the tests at those two bounds hold for every point between.
constexpr i32 BG_SPOT_SPLIT = 8;
constexpr i32 BG_SPOT_SIDE = BG_COLUMN_CELLS * BG_SPOT_SPLIT;
constexpr i32 BG_SPOT_LIST = 16;      // rooms a piece keeps at most
constexpr i32 BG_SPOT_ENTRIES = 49152;
constexpr i32 BG_SPOT_CUTS = 8192;
struct BgSpotPiece {
    u16 first;  // the first of its rooms' entries
    u8 count;
    u8 kept;    // 0: the column query answers
};
struct BgSpotCut {
    f32 x, z;                 // the least coordinates of the upper pieces; +inf: not cut
    BgSpotPiece piece[4];     // by (x >= cut x) + 2 (z >= cut z)
};
struct BgSpotCell {
    u16 cut;                  // its cut, when cutAt
    u8 cutAt;
    BgSpotPiece piece;        // the whole cell's, when not cut
};
struct BgSpotGrid {
    bool built, on = true;
    f32 invX, invZ;
    BgSpotCell cells[BG_SPOT_SIDE * BG_SPOT_SIDE];
    BgSpotCut cuts[BG_SPOT_CUTS];
    u8 rooms[BG_SPOT_ENTRIES];
    u8 mixed[BG_SPOT_ENTRIES];        // bit 0, 1: the room's top over the point, the square differs over the piece
    f32 tops[BG_SPOT_ENTRIES][2];     // over the point, over the square
};
BgSpotGrid s_spots;

i32 bgSpotCoord(f32 v, f32 min, f32 inv) {
    const f32 c = (v - min) * inv;
    if (!(c > 0.0f)) return 0;
    return c >= static_cast<f32>(BG_SPOT_SIDE - 1) ? BG_SPOT_SIDE - 1 : static_cast<i32>(c);
}

// Floats below and above every coordinate of fine cell i (without bound on the rim).
bool bgSpotBounds(i32 i, f32 min, f32 inv, f32* below, f32* above) {
    f32 lo = -INFINITY, hi = INFINITY;
    if (i > 0) {
        lo = min + static_cast<f32>(i) / inv;
        for (i32 k = 0; k < 64 && bgSpotCoord(lo, min, inv) >= i; ++k) lo = std::nextafter(lo, -INFINITY);
        if (!std::isfinite(lo) || bgSpotCoord(lo, min, inv) >= i) return false;
    }
    if (i < BG_SPOT_SIDE - 1) {
        hi = min + static_cast<f32>(i + 1) / inv;
        for (i32 k = 0; k < 64 && bgSpotCoord(hi, min, inv) <= i; ++k) hi = std::nextafter(hi, INFINITY);
        if (!std::isfinite(hi) || bgSpotCoord(hi, min, inv) <= i) return false;
    }
    *below = lo, *above = hi;
    return lo < hi;
}

// The column grid's cells from the side at v - r to the side at v + r.
struct BgSpotSpan {
    i32 first, last;
    bool operator==(const BgSpotSpan& o) const { return first == o.first && last == o.last; }
};
BgSpotSpan bgSpotSpanAt(f32 v, f32 r, f32 min, f32 inv) { return {bgColumnCell(v - r, min, inv), bgColumnCell(v + r, min, inv)}; }

// Finite floats in the order of their values, and back.
u32 bgFloatOrder(f32 v) {
    const u32 b = __builtin_bit_cast(u32, v);
    return (b & 0x80000000u) ? ~b : b | 0x80000000u;
}
f32 bgFloatOfOrder(u32 k) { return __builtin_bit_cast(f32, (k & 0x80000000u) ? k & 0x7FFFFFFFu : ~k); }

// One axis of a fine cell: its bounds and one or two pieces of the same span, split at cut
// (+inf when whole); false when the spans take more than two values.
struct BgSpotAxis {
    bool ok;
    f32 lo, hi, cut;
    BgSpotSpan span[2];
};
BgSpotAxis bgSpotAxisOf(i32 i, f32 r, f32 min, f32 fineInv, f32 inv) {
    BgSpotAxis a{};
    a.cut = INFINITY;
    if (!bgSpotBounds(i, min, fineInv, &a.lo, &a.hi)) return a;
    // The cell's first and last points (-FLT_MAX and FLT_MAX on the rim).
    const f32 p0 = std::nextafter(a.lo, INFINITY), p1 = std::nextafter(a.hi, -INFINITY);
    a.span[0] = bgSpotSpanAt(p0, r, min, inv), a.span[1] = bgSpotSpanAt(p1, r, min, inv);
    if (a.span[0] == a.span[1]) {
        a.ok = true;
        return a;
    }
    // The spans only grow with v: the points with the last point's span are those from the cut.
    u32 below = bgFloatOrder(p0), at = bgFloatOrder(p1);
    while (at - below > 1) {
        const u32 mid = below + (at - below) / 2;
        if (bgSpotSpanAt(bgFloatOfOrder(mid), r, min, inv) == a.span[1]) at = mid;
        else below = mid;
    }
    a.cut = bgFloatOfOrder(at);
    a.ok = bgSpotSpanAt(bgFloatOfOrder(below), r, min, inv) == a.span[0];
    return a;
}

// bgColumnTop for every box of half-side r around a point strictly between (x0, z0) and
// (x1, z1), when it is the same for all of them.
bool bgColumnTopOver(const f32* a, const f32* c, f32 x0, f32 x1, f32 z0, f32 z1, f32 r, f32* top) {
    // The ranges of the box's sides: x - r within [loX0, loX1], x + r within [hiX0, hiX1].
    const f32 loX0 = x0 - r, loX1 = x1 - r, hiX0 = x0 + r, hiX1 = x1 + r;
    const f32 loZ0 = z0 - r, loZ1 = z1 - r, hiZ0 = z0 + r, hiZ1 = z1 + r;
    const bool always = a[0] <= hiX0 && a[3] >= loX1 && a[2] <= hiZ0 && a[5] >= loZ1 && c[0] <= hiX0 &&
                        c[3] >= loX1 && c[2] <= hiZ0 && c[5] >= loZ1 && a[4] >= -FLT_MAX;
    const bool never = a[0] > hiX1 || a[3] < loX0 || a[2] > hiZ1 || a[5] < loZ0 || c[0] > hiX1 || c[3] < loX0 ||
                       c[2] > hiZ1 || c[5] < loZ0 || !(a[4] >= -FLT_MAX);
    *top = NAN;
    if (always && !never) *top = std::isnan(a[1]) || std::isnan(c[1]) ? NAN : std::max(a[1], c[1]);
    return never || always;
}

// Keeps the rooms of the column cells of one piece, strictly between (x0, z0) and (x1, z1).
BgSpotPiece bgSpotKeepPiece(const BgSpotSpan& sx, const BgSpotSpan& sz, f32 x0, f32 x1, f32 z0, f32 z1, u32* used) {
    BgSpotGrid& s = s_spots;
    BgSpotPiece piece{};
    u8 list[BG_SPOT_LIST];
    i32 n = 0;
    if (!bgMergeCells(sx.first, sx.last, sz.first, sz.last, list, &n, BG_SPOT_LIST, [](i32) { return true; }) ||
        *used + static_cast<u32>(n) > static_cast<u32>(BG_SPOT_ENTRIES))
        return piece;
    const f32 r = BG_SPOT_REACH;
    for (i32 k = 0; k < n; ++k) {
        const RoomInfo& info = g_bg.rooms[list[k]];
        const bool atPoint = bgColumnTopOver(info.boxA, info.boxC, x0, x1, z0, z1, 0.0f, &s.tops[*used + k][0]);
        const bool overSquare = bgColumnTopOver(info.boxA, info.boxC, x0, x1, z0, z1, r, &s.tops[*used + k][1]);
        s.mixed[*used + k] = static_cast<u8>((atPoint ? 0 : 1) | (overSquare ? 0 : 2));
        s.rooms[*used + k] = list[k];
    }
    piece.first = static_cast<u16>(*used), piece.count = static_cast<u8>(n), piece.kept = 1;
    *used += static_cast<u32>(n);
    return piece;
}

void bgBuildSpotGrid() {
    BgSpotGrid& s = s_spots;
    s.built = false;
    const BgColumnGrid& g = g_bg.columns;
    if (!g.built || !(g.invX > 0.0f) || !(g.invZ > 0.0f)) return;
    s.invX = g.invX * static_cast<f32>(BG_SPOT_SPLIT), s.invZ = g.invZ * static_cast<f32>(BG_SPOT_SPLIT);
    if (!std::isfinite(s.invX) || !std::isfinite(s.invZ)) return;
    const f32 r = BG_SPOT_REACH;
    // Each axis's bounds, cuts and spans once: per fine row and column.
    BgSpotAxis ax[BG_SPOT_SIDE], az[BG_SPOT_SIDE];
    for (i32 i = 0; i < BG_SPOT_SIDE; ++i) {
        ax[i] = bgSpotAxisOf(i, r, g.minX, s.invX, g.invX);
        az[i] = bgSpotAxisOf(i, r, g.minZ, s.invZ, g.invZ);
    }
    u32 used = 0, cuts = 0;
    for (i32 fz = 0; fz < BG_SPOT_SIDE; ++fz)
        for (i32 fx = 0; fx < BG_SPOT_SIDE; ++fx) {
            BgSpotCell& sc = s.cells[fz * BG_SPOT_SIDE + fx];
            sc = BgSpotCell{};
            const BgSpotAxis &a = ax[fx], &b = az[fz];
            if (!a.ok || !b.ok) continue;
            const bool cutX = a.cut != INFINITY, cutZ = b.cut != INFINITY;
            if (!cutX && !cutZ) {
                sc.piece = bgSpotKeepPiece(a.span[0], b.span[0], a.lo, a.hi, b.lo, b.hi, &used);
                continue;
            }
            if (cuts == static_cast<u32>(BG_SPOT_CUTS)) continue;
            BgSpotCut& cut = s.cuts[cuts];
            cut.x = a.cut, cut.z = b.cut;
            // The lower piece lies below the cut; the upper from it, strictly above the float before it.
            for (i32 k = 0; k < 4; ++k) {
                const i32 ix = k & 1, iz = k >> 1;
                cut.piece[k] = BgSpotPiece{};
                if ((ix && !cutX) || (iz && !cutZ)) continue;
                const f32 x0 = ix ? std::nextafter(a.cut, -INFINITY) : a.lo, x1 = cutX && !ix ? a.cut : a.hi;
                const f32 z0 = iz ? std::nextafter(b.cut, -INFINITY) : b.lo, z1 = cutZ && !iz ? b.cut : b.hi;
                cut.piece[k] = bgSpotKeepPiece(a.span[ix], b.span[iz], x0, x1, z0, z1, &used);
            }
            sc.cut = static_cast<u16>(cuts++), sc.cutAt = 1;
        }
    s.built = true;
}

}  // namespace

void bgBuildColumnGrid() {
    bgBuildColumnCells();
    bgBuildSpotGrid();
}

void bgSpotGridEnable(bool on) { s_spots.on = on; }

i32 bgRoomsOfColumnCells(const f32 box[6], const u8** ids, u8* own, i32 max) {
    *ids = nullptr;
    const BgColumnGrid& g = g_bg.columns;
    if (!g.built || !(box[0] <= box[3]) || !(box[2] <= box[5])) return -1;
    const i32 x0 = bgColumnCell(box[0], g.minX, g.invX), x1 = bgColumnCell(box[3], g.minX, g.invX);
    const i32 z0 = bgColumnCell(box[2], g.minZ, g.invZ), z1 = bgColumnCell(box[5], g.minZ, g.invZ);
    if (x0 == x1 && z0 == z1) {
        const i32 cell = z0 * BG_COLUMN_CELLS + x0;
        *ids = &g.ids[g.start[cell]];
        return g.start[cell + 1] - g.start[cell];
    }
    // Several cells: each room once, ascending, as bgFindRoomsBelowBox merges them.
    i32 n = 0;
    if (!bgMergeCells(x0, x1, z0, z1, own, &n, max, [](i32) { return true; })) return -1;
    *ids = own;
    return n;
}

bool bgRoomLiesBelowBox(i32 room, const f32 box[6]) { return bgColumnKeeps(room, box); }

namespace {

// bgColumnSpotRooms from the column query, or from a kept piece with rooms whose tops differ
// over it.
[[gnu::noinline]] i32 bgColumnSpotRoomsWorked(const BgSpotPiece* piece, f32 x, f32 z, f32 radius, const u8** ids, u8* own,
                                              i32 max, f32* leastTop, f32* leastTopReach) {
    if (piece) {
        *ids = &s_spots.rooms[piece->first];
        for (i32 i = 0; i < piece->count; ++i) {
            const u8 mixed = s_spots.mixed[piece->first + i];
            leastTop[i] = s_spots.tops[piece->first + i][0], leastTopReach[i] = s_spots.tops[piece->first + i][1];
            if (!mixed) continue;
            const RoomInfo& info = g_bg.rooms[s_spots.rooms[piece->first + i]];
            if (mixed & 1) {
                const f32 at[6] = {x, 0.0f, z, x, 0.0f, z};
                leastTop[i] = bgColumnTop(info.boxA, info.boxC, at);
            }
            if (mixed & 2) {
                const f32 reach[6] = {x - radius, 0.0f, z - radius, x + radius, 0.0f, z + radius};
                leastTopReach[i] = bgColumnTop(info.boxA, info.boxC, reach);
            }
        }
        return piece->count;
    }
    const f32 reach[6] = {x - radius, 0.0f, z - radius, x + radius, 0.0f, z + radius};
    const i32 n = bgRoomsOfColumnCells(reach, ids, own, max);
    if (n < 0 || n > max) return n;
    const f32 at[6] = {x, 0.0f, z, x, 0.0f, z};
    for (i32 i = 0; i < n; ++i) {
        const RoomInfo& info = g_bg.rooms[(*ids)[i]];
        leastTop[i] = bgColumnTop(info.boxA, info.boxC, at);
        leastTopReach[i] = bgColumnTop(info.boxA, info.boxC, reach);
    }
    return n;
}

}  // namespace

i32 bgColumnSpotRooms(f32 x, f32 z, f32 radius, const u8** ids, u8* own, i32 max, f32* leastTop, f32* leastTopReach) {
    // The rim's pieces run out to the largest floats, not to the infinities.
    if (!(s_spots.built && s_spots.on && radius == BG_SPOT_REACH && max >= BG_SPOT_LIST && std::isfinite(x) &&
          std::isfinite(z)))
        return bgColumnSpotRoomsWorked(nullptr, x, z, radius, ids, own, max, leastTop, leastTopReach);
    const BgColumnGrid& g = g_bg.columns;
    const BgSpotCell& sc =
        s_spots.cells[bgSpotCoord(z, g.minZ, s_spots.invZ) * BG_SPOT_SIDE + bgSpotCoord(x, g.minX, s_spots.invX)];
    const BgSpotCut* cut = sc.cutAt ? &s_spots.cuts[sc.cut] : nullptr;
    const BgSpotPiece& piece = cut ? cut->piece[(x >= cut->x ? 1 : 0) + (z >= cut->z ? 2 : 0)] : sc.piece;
    if (!piece.kept) return bgColumnSpotRoomsWorked(nullptr, x, z, radius, ids, own, max, leastTop, leastTopReach);
    // The tops kept for the whole piece, unless a room's differ over it.
    u8 mixed = 0;
    for (i32 i = 0; i < piece.count; ++i) {
        mixed |= s_spots.mixed[piece.first + i];
        leastTop[i] = s_spots.tops[piece.first + i][0], leastTopReach[i] = s_spots.tops[piece.first + i][1];
    }
    if (mixed) return bgColumnSpotRoomsWorked(&piece, x, z, radius, ids, own, max, leastTop, leastTopReach);
    *ids = &s_spots.rooms[piece.first];
    return piece.count;
}

i32 bgRoomsLyingBelowBox(const u8* rooms, i32 n, const f32 box[6], i32* index, i32 max) {
    i32 kept = 0;
    for (i32 i = 0; i < n && kept < max; ++i)
        if (bgColumnKeeps(rooms[i], box)) index[kept++] = i;
    return kept;
}

i32 bgFindRoomsBelowBox(i32, const f32 box[6], i32* out, i32 max) {
    f32 down[6];
    std::memcpy(down, box, sizeof down);
    down[1] = -FLT_MAX;
    const BgColumnGrid& g = g_bg.columns;
    if (g.built && max > 0) {
        // A box that is not a box (NaN bounds) overlaps nothing.
        if (!(box[0] <= box[3]) || !(box[2] <= box[5])) return 0;
        const i32 x0 = bgColumnCell(box[0], g.minX, g.invX), x1 = bgColumnCell(box[3], g.minX, g.invX);
        const i32 z0 = bgColumnCell(box[2], g.minZ, g.invZ), z1 = bgColumnCell(box[5], g.minZ, g.invZ);
        if (x0 == x1 && z0 == z1) {
            const i32 cell = z0 * BG_COLUMN_CELLS + x0;
            i32 kept = 0;
            for (u32 i = g.start[cell]; i < g.start[cell + 1] && kept < max; ++i)
                if (bgColumnKeeps(g.ids[i], box)) out[kept++] = g.ids[i];
            return kept;
        }
        // Several cells: each room once, in ascending order like a single cell.
        i32 found[BG_MAX_ROOMS];
        i32 n = 0;
        bgMergeCells(x0, x1, z0, z1, found, &n, BG_MAX_ROOMS, [&](i32 r) { return bgColumnKeeps(r, box); });
        const i32 kept = n < max ? n : max;
        for (i32 i = 0; i < kept; ++i) out[i] = found[i];
        return kept;
    }
    i32 rooms[BG_MAX_ROOMS];
    const i32 n = bgFindRoomsInBox(down, rooms, BG_MAX_ROOMS);
    i32 kept = 0;
    for (i32 i = 0; i < n && kept < max; ++i) {
        const f32* c = g_bg.rooms[rooms[i]].boxC;
        if (c[0] <= box[3] && c[3] >= box[0] && c[2] <= box[5] && c[5] >= box[2] && c[1] <= box[4])
            out[kept++] = rooms[i];
    }
    return kept;
}

namespace {

void bgFlood(i32 room, const f32 box[6], i32* out, i32* n, i32 max) {
    for (i32 i = 0; i < *n; ++i)
        if (out[i] == room) return;
    if (*n >= max) return;
    out[(*n)++] = room;
    if (*n >= max) return;
    i32 count = 0;
    const i32* ids = bgRoomPortals(g_bg.rooms[room], &count);
    for (i32 k = 0; k < count && *n < max; ++k) {
        const Portal* p = g_bg.portals[ids[k]];
        if (!bgBoxesOverlap(g_bg.portalStates[ids[k]].box, box)) continue;
        bgFlood(p->roomA == room ? p->roomB : p->roomA, box, out, n, max);
    }
}

i32 bgFindRoomsInBoxOf(i32 room, const f32 box[6], i32* out, i32 max, bool useD) {
    i32 n = 0;
    if (room > 0 && room < 251 && bgRoomValid(room)) {
        bgFlood(room, box, out, &n, max);
        return n;
    }
    for (i32 r = 1; r <= g_bg.roomCount && n < max; ++r)
        if (bgBoxesOverlap(useD ? g_bg.rooms[r].boxD : g_bg.rooms[r].boxC, box)) out[n++] = r;
    return n;
}

}  // namespace

i32 bgFindRoomsInBoxD(i32 room, const f32 box[6], i32* out, i32 max) {
    return bgFindRoomsInBoxOf(room, box, out, max, true);
}
i32 bgFindRoomsInBoxC(i32 room, const f32 box[6], i32* out, i32 max) {
    return bgFindRoomsInBoxOf(room, box, out, max, false);
}

i32 bgFindRoomsNearPoint(const Vector3* pos, f32 radius, i32* out, i32 max) {
    i32 n = 0;
    const f32 p[3] = {pos->x, pos->y, pos->z};
    for (i32 r = 1; r <= g_bg.roomCount && n < max; ++r) {
        const f32* a = g_bg.rooms[r].boxA;
        bool in = true;
        for (i32 k = 0; k < 3 && in; ++k) in = p[k] >= a[k] - radius && p[k] <= a[3 + k] + radius;
        if (in) out[n++] = r;
    }
    return n;
}

i32 bgFindRoomsAtPoint(const Vector3* pos, i32* out, i32 max) {
    i32 n = 0;
    const f32 p[3] = {pos->x, pos->y, pos->z};
    for (i32 r = 1; r <= g_bg.roomCount && n < max; ++r) {
        const f32* b = g_bg.rooms[r].boxB;
        bool in = true;
        for (i32 k = 0; k < 3 && in; ++k) in = p[k] >= b[k] && p[k] <= b[3 + k];
        if (in) out[n++] = r;
    }
    return n;
}

void bgRoomsOverlapBox(u8* outFlags, const f32 box[6]) {
    for (i32 r = 1; r <= g_bg.roomCount; ++r) outFlags[r - 1] = bgBoxesOverlap(g_bg.rooms[r].boxA, box) ? 1 : 0;
}
