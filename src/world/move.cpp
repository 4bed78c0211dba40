#include "world/move.h"

#include "bg/bg.h"
#include "character/chrmove.h"
#include "core/geom.h"
#include "core/maths.h"
#include "core/time.h"
#include "enemy/aipad.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propmove.h"
#include "world/floor.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A gathered wall with its end points in x-z (a, then b) and their box, read by every sweep
// of the move without going back to the edge.
struct GatheredWall {
    WallEdge* edge;
    PropRecord* owner;
    f32 ax, az, bx, bz;
    f32 ex, ez;             // b - a
    f32 e2;                 // ex^2 + ez^2
    f32 x0, z0, x1, z1;
};

GatheredWall s_walls[MOVE_MAX_WALLS];
i32 s_wallCount;
i32 s_roomWallEnd;          // the gathered walls before it are the rooms', those after the near objects'
f32 s_slideNx, s_slideNz;   // the latest slide contact's normal

// Takes a wall that meets the gather's box unless its flags or layers leave it out; false once
// the gathered list is full.
bool gatherWall(WallEdge* w, PropRecord* owner, u32 mask, i32 skip800) {
    if (static_cast<i32>(w->flags) < 0) return true;
    if (skip800 && (w->flags & WALL_EDGE_SKIPPABLE)) return true;
    if (w->layerMask && !(w->layerMask & mask)) return true;
    if (s_wallCount >= MOVE_MAX_WALLS) return false;
    const f32 ax = w->a[0], az = w->a[2], bx = w->b[0], bz = w->b[2];
    const f32 ex = bx - ax, ez = bz - az;
    s_walls[s_wallCount++] = {w,  owner, ax, az, bx, bz, ex, ez, ex * ex + ez * ez, ax < bx ? ax : bx,
                              az < bz ? az : bz, ax < bx ? bx : ax, az < bz ? bz : az};
    return true;
}

void gatherList(PropRecord* owner, i32 count, Ptr32<u8>* list, u32 mask, const f32 box[6], i32 skip800) {
    for (i32 i = 0; list && i < count; ++i) {
        WallEdge* w = reinterpret_cast<WallEdge*>(list[i].get());
        // The box first: most of a room's walls are far from a move.
        if (!w || !(w->xMin < box[3] && box[0] < w->xMax && w->zMin < box[5] && box[2] < w->zMax && w->a[1] < box[4] &&
                    box[1] < w->b[1]))
            continue;
        if (!gatherWall(w, owner, mask, skip800)) return;
    }
}

// The boxes of a room's walls side by side (x from, z from, x to, z to, y from, y to), so that
// a gather tests them without visiting each wall: kept for the rooms gathered from last, each
// known by its wall list and the level image it came from. A room's walls lie in the level
// image and do not move; a missing wall has a box that meets nothing.
constexpr i32 BOX_ROOMS = 8, BOX_WALLS = 512, BOX_GROUP = 16;
struct RoomWallBoxes {
    const Ptr32<u8>* list;
    i32 count;
    u32 serial;
    u32 lastUse;
    f32 x0[BOX_WALLS], z0[BOX_WALLS], x1[BOX_WALLS], z1[BOX_WALLS], y0[BOX_WALLS], y1[BOX_WALLS];
    // The box round each run of BOX_GROUP walls in list order: a room's list runs along its
    // geometry, so a move's box meets few runs.
    f32 group[BOX_WALLS / BOX_GROUP][6];
};
RoomWallBoxes s_roomBoxes[BOX_ROOMS];
u32 s_roomBoxClock;

const RoomWallBoxes* roomWallBoxes(Ptr32<u8>* list, i32 count) {
    if (!list || count <= 0 || count > BOX_WALLS) return nullptr;
    const u32 serial = bgLoadSerial();
    RoomWallBoxes* oldest = &s_roomBoxes[0];
    for (RoomWallBoxes& b : s_roomBoxes) {
        if (b.list == list && b.count == count && b.serial == serial) {
            b.lastUse = ++s_roomBoxClock;
            return &b;
        }
        if (b.lastUse < oldest->lastUse) oldest = &b;
    }
    RoomWallBoxes& b = *oldest;
    // Rounded up to whole fours, the rows past the count meeting nothing.
    for (i32 i = 0; i < ((count + 3) & ~3); ++i) {
        const WallEdge* w = i < count ? reinterpret_cast<const WallEdge*>(list[i].get()) : nullptr;
        if (!w) {
            b.x0[i] = b.z0[i] = b.y0[i] = FLT_MAX;
            b.x1[i] = b.z1[i] = b.y1[i] = -FLT_MAX;
            continue;
        }
        b.x0[i] = w->xMin, b.z0[i] = w->zMin, b.x1[i] = w->xMax, b.z1[i] = w->zMax;
        b.y0[i] = w->a[1], b.y1[i] = w->b[1];
    }
    for (i32 g = 0; g * BOX_GROUP < count; ++g) {
        f32* u = b.group[g];
        u[0] = u[1] = u[2] = FLT_MAX;
        u[3] = u[4] = u[5] = -FLT_MAX;
        for (i32 i = g * BOX_GROUP; i < (g + 1) * BOX_GROUP && i < count; ++i) {
            // Rows with a NaN in them meet nothing and widen nothing.
            if (!(b.x0[i] <= b.x1[i] && b.z0[i] <= b.z1[i] && b.y0[i] <= b.y1[i])) continue;
            u[0] = std::fmin(u[0], b.x0[i]), u[1] = std::fmin(u[1], b.y0[i]), u[2] = std::fmin(u[2], b.z0[i]);
            u[3] = std::fmax(u[3], b.x1[i]), u[4] = std::fmax(u[4], b.y1[i]), u[5] = std::fmax(u[5], b.z1[i]);
        }
    }
    b.list = list;
    b.count = count;
    b.serial = serial;
    b.lastUse = ++s_roomBoxClock;
    return &b;
}

// gatherList over a room's walls through their box rows: four box tests at a time, then the
// walls they keep taken in order.
void gatherRoomWalls(PropRecord* owner, i32 count, Ptr32<u8>* list, u32 mask, const f32 box[6], i32 skip800) {
    const RoomWallBoxes* b = roomWallBoxes(list, count);
    if (!b) {
        gatherList(owner, count, list, mask, box, skip800);
        return;
    }
#if defined(__SSE2__)
    const __m128 bx0 = _mm_set1_ps(box[0]), by0 = _mm_set1_ps(box[1]), bz0 = _mm_set1_ps(box[2]);
    const __m128 bx1 = _mm_set1_ps(box[3]), by1 = _mm_set1_ps(box[4]), bz1 = _mm_set1_ps(box[5]);
#endif
    for (i32 base = 0; base < count; base += 4) {
        if (base % BOX_GROUP == 0) {
            const f32* u = b->group[base / BOX_GROUP];
            if (!(u[0] < box[3] && box[0] < u[3] && u[2] < box[5] && box[2] < u[5] && u[1] < box[4] && box[1] < u[4])) {
                base += BOX_GROUP - 4;
                continue;
            }
        }
#if defined(__SSE2__)
        __m128 m = _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(&b->x0[base]), bx1), _mm_cmplt_ps(bx0, _mm_loadu_ps(&b->x1[base])));
        m = _mm_and_ps(m, _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(&b->z0[base]), bz1),
                                     _mm_cmplt_ps(bz0, _mm_loadu_ps(&b->z1[base]))));
        m = _mm_and_ps(m, _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(&b->y0[base]), by1),
                                     _mm_cmplt_ps(by0, _mm_loadu_ps(&b->y1[base]))));
        u32 bits = static_cast<u32>(_mm_movemask_ps(m));
#else
        u32 bits = 0;
        for (i32 k = 0; k < 4; ++k) {
            const i32 i = base + k;
            if (b->x0[i] < box[3] && box[0] < b->x1[i] && b->z0[i] < box[5] && box[2] < b->z1[i] && b->y0[i] < box[4] &&
                box[1] < b->y1[i])
                bits |= 1u << k;
        }
#endif
        while (bits) {
            const i32 k = __builtin_ctz(bits);
            bits &= bits - 1;
            if (!gatherWall(reinterpret_cast<WallEdge*>(list[base + k].get()), owner, mask, skip800)) return;
        }
    }
}

// The walls of a prop meet a move when their layer mask is 0 or shares a bit with the mask
// of the prop's model instance.
u32 layersOf(const PropRecord* prop) {
    const ModelInstance* in = prop ? prop->model.get() : nullptr;
    return in ? in->partMask : 0;
}

void gatherRoom(i32 room, const f32 box[6], i32 skip800) {
    PropRecord* owner = bgRoomGetProp(room);
    gatherRoomWalls(owner, bgRoomWallCount(room, 1), bgRoomWallList(room, 1), layersOf(owner), box, skip800);
}

// A wall lies wholly outside the box [x0, x1] x [z0, z1] in x-z, by its end points. The
// boxes are widened by BOX_MARGIN beyond the distance that matters, so that rounding in the
// exact tests never meets a wall passed over.
constexpr f32 BOX_MARGIN = 0.01f;
inline bool outsideBox(const GatheredWall& g, f32 x0, f32 z0, f32 x1, f32 z1) {
    return g.x1 < x0 || g.x0 > x1 || g.z1 < z0 || g.z0 > z1;
}

// The wall's unit normal towards its inner side, in x-z.
void wallNormal(const WallEdge& w, f32* nx, f32* nz) {
    const f32 ex = w.b[0] - w.a[0], ez = w.b[2] - w.a[2];
    const f32 l = std::sqrt(ex * ex + ez * ez);
    *nx = l > 0.0f ? ez / l : 0.0f;
    *nz = l > 0.0f ? -ex / l : 0.0f;
}

// The first of the gathered walls that keep(i) lets through met by the circle's sweep.
template <typename Keep>
f32 firstWallHit(const Vector3* from, f32 radius, const f32 delta[2], MoveContact* contact, Keep keep) {
    f32 best = 1.0f;
    const GatheredWall* found = nullptr;
    f32 n[2] = {0, 0};
    // The sweep meets a wall's line only when the start lies over the wall; from beyond an end
    // it meets that end point, which then has to lie in the swept circle's box: an end point
    // outside it is passed by unswept.
    const f32 reach = radius + BOX_MARGIN;
    const f32 x1 = from->x + delta[0], z1 = from->z + delta[1];
    const f32 sx0 = (from->x < x1 ? from->x : x1) - reach, sx1 = (from->x < x1 ? x1 : from->x) + reach;
    const f32 sz0 = (from->z < z1 ? from->z : z1) - reach, sz1 = (from->z < z1 ? z1 : from->z) + reach;
    auto outside = [&](f32 px, f32 pz) { return px < sx0 || px > sx1 || pz < sz0 || pz > sz1; };
    const GeomCircleStep2d step = geomCircleStep2d(from->x, from->z, radius, delta[0], delta[1]);
    for (i32 i = 0; step.moves && i < s_wallCount; ++i) {
        if (!keep(i)) continue;
        const GatheredWall& g = s_walls[i];
        f32 normal[2] = {0, 0};
        const f32 f = geomCircleStepSegment2d(step, g.ax, g.az, g.bx, g.bz, g.ex, g.ez, g.e2, normal, outside);
        if (f < best) {
            best = f;
            found = &s_walls[i];
            n[0] = normal[0];
            n[1] = normal[1];
        }
    }
    if (contact) {
        contact->slideContact = found ? found->edge : nullptr;
        contact->slideOwner = found ? found->owner : nullptr;
        contact->slideNx = n[0];
        contact->slideNz = n[1];
        contact->slideFraction = best;
    }
    return best;
}

// std::fmin and std::fmax in line (a NaN gives way to the other value); they may differ from
// the library's only in the sign of a zero, which the boxes' comparisons do not see.
inline f32 lesserOf(f32 a, f32 b) { return a < b || b != b ? a : b; }
inline f32 greaterOf(f32 a, f32 b) { return a > b || b != b ? a : b; }

void boxAround(const Vector3* from, const Vector3* to, f32 widen, f32 height, f32 box[6]) {
    box[0] = lesserOf(from->x, to->x) - widen;
    box[1] = from->y;
    box[2] = lesserOf(from->z, to->z) - widen;
    box[3] = greaterOf(from->x, to->x) + widen;
    box[4] = from->y + height;
    box[5] = greaterOf(from->z, to->z) + widen;
}

void clearSlide(MoveContact* c) {
    c->slideContact = nullptr;
    c->slideNx = c->slideNz = 0.0f;
    c->slideFraction = 1.0f;
    c->slideOwner = nullptr;
}

void copySlide(MoveContact* to, const MoveContact& from) {
    to->slideContact = from.slideContact;
    to->slideNx = from.slideNx;
    to->slideNz = from.slideNz;
    to->slideFraction = from.slideFraction;
    to->slideOwner = from.slideOwner;
}

void copyPush(MoveContact* to, const MoveContact& from) {
    to->pushContact = from.pushContact;
    to->pushNx = from.pushNx;
    to->pushNz = from.pushNz;
    to->pushDistance = from.pushDistance;
    to->pushOwner = from.pushOwner;
}

bool differXZ(const Vector3& a, const Vector3& b) { return a.x != b.x || a.z != b.z; }

}  // namespace

// ---- Contexts ---------------------------------------------------------------------------------

void moveContextLoad(MoveContext* ctx, i32 chr) {
    *ctx = MoveContext{};
    ctx->chr = chr;
    const ChrMoveState* s = chr == -1 ? nullptr : chrMoveState(chr);
    if (!s) return;
    ctx->room = chrGetRoom(chr);
    ctx->blocked = s->blocked;
    ctx->floorY = s->floorY;
    ctx->floorFace = s->floorFace;
    ctx->floorFlags = s->floorFlags;
    ctx->charContact = s->charContact;
    ctx->charHit = s->charHit;
}

void moveContextStore(const MoveContext* ctx) {
    ChrMoveState* s = ctx->chr == -1 ? nullptr : chrMoveState(ctx->chr);
    if (!s) return;
    s->blocked = ctx->blocked;
    s->floorY = ctx->floorY;
    s->floorFace = ctx->floorFace;
    s->floorFlags = ctx->floorFlags;
    s->charContact = ctx->charContact;
    s->charHit = ctx->charHit;
}

// ---- Gathering --------------------------------------------------------------------------------

void floorGatherWalls(MoveContext*, PropRecord* prop, const f32 box[6], i32 skip800) {
    if (!prop) return;
    const i32 room = prop->def - BG_ROOM_PROP_BASE;
    if (prop->type == PROP_TYPE_ROOM && room >= 1 && room <= bgRoomCount() && bgRoomGetProp(room) == prop) {
        gatherRoom(room, box, skip800);
        return;
    }
    gatherList(prop, prop->faceCount, static_cast<Ptr32<u8>*>(prop->faces.get()), layersOf(prop), box, skip800);
}

namespace {

void gatherInRooms(MoveContext* ctx, const f32 box[6], const i32* rooms, i32 n, i32 moving, u32 flags, i32 a5) {
    s_wallCount = 0;
    if (ctx->blocked) moving = 1;
    if (!(flags & MOVE_GATHER_NO_ROOM_WALLS))
        for (i32 i = 0; i < n; ++i) gatherRoom(rooms[i], box, (flags & MOVE_GATHER_SKIP_800) != 0);
    s_roomWallEnd = s_wallCount;
    propGatherNearMover(ctx, box, rooms, n, moving, 0, a5, (flags & MOVE_GATHER_SKIP_800) != 0);
}

}  // namespace

void floorGatherAround(MoveContext* ctx, const f32 box[6], i32 moving, u32 flags, i32 a5, i32 a6, i32 a7) {
    i32 rooms[MOVE_QUERY_ROOMS];
    const i32 n = bgFindRoomsInBoxD(ctx->room, box, rooms, MOVE_QUERY_ROOMS);
    (void)a6, (void)a7;
    gatherInRooms(ctx, box, rooms, n, moving, flags, a5);
}

void floorGatherForMove(MoveContext* ctx, const Vector3* from, const Vector3* to, f32 height, f32 radius,
                        u32 flags, i32 a6, i32 a7) {
    f32 box[6];
    boxAround(from, to, 2.0f * radius, height, box);
    floorGatherAround(ctx, box, differXZ(*from, *to) ? 1 : 0, flags, a6, a7, 0);
}

// ---- Kept room walls ------------------------------------------------------------------------
// A character probing from about the same spot frame after frame gathers the same room walls
// and searches the same rooms each time. The rooms a box a margin wider than the gather's
// reaches, and their walls that meet it, are kept under the character's key; a gather whose
// box lies inside the kept box at the same heights takes them from there, passing over the
// kept walls its own box does not meet, in each list's order: the walls each room's list would
// give. Only room walls are kept (they lie in the level image and do not move); the objects and
// their walls are gathered afresh every time.

namespace {

constexpr i32 KEPT_WALLS = 48;          // rooms fuller than this near the box are not kept
constexpr i32 KEPT_ROOMS = 4;
constexpr i32 KEPT_PORTALS = 6;
constexpr f32 KEPT_MARGIN = 0.75f;

struct RoomWalls {
    PropRecord* owner;
    u32 mask;
    Ptr32<u8>* list;
    i32 count;
    bool operator==(const RoomWalls& o) const {
        return owner == o.owner && mask == o.mask && list == o.list && count == o.count;
    }
};
RoomWalls roomWallsOf(i32 room) {
    PropRecord* owner = bgRoomGetProp(room);
    const ModelPart* p = bgRoomGetModel(room);
    Ptr32<u8>* list = p ? reinterpret_cast<Ptr32<u8>*>(p->listB.get()) : nullptr;
    return {owner, layersOf(owner), list, p && p->listB && p->countB > 0 ? p->countB : 0};
}

struct KeptWalls {
    u32 serial;
    i32 room;               // 0: nothing kept
    bool built;             // the walls are taken
    bool full;              // too many rooms, portals or walls to keep: gather plainly
    f32 box[6];
    i32 nRooms;             // the rooms the kept box reaches, in the rooms' search order
    i32 rooms[KEPT_ROOMS];
    // The portals of those rooms that the kept box meets: a box within it that meets every
    // one of them reaches the same rooms in the same order.
    i32 nPortals;
    f32 portal[KEPT_PORTALS][6];
    RoomWalls of[KEPT_ROOMS];
    i32 first[KEPT_ROOMS + 1];  // each room's walls, in its list's order
    alignas(16) f32 x0[KEPT_WALLS], z0[KEPT_WALLS], x1[KEPT_WALLS], z1[KEPT_WALLS];
    GatheredWall walls[KEPT_WALLS];
};
KeptWalls s_kept[MOVE_KEPT_KEYS];
u32 s_keptTaken, s_keptStarted;     // for the tests: gathers taken from kept walls, kept boxes made

KeptWalls* keptOf(i32 key) { return key >= 0 && key < MOVE_KEPT_KEYS ? &s_kept[key] : nullptr; }

// The room search's portal test.
inline bool boxesOverlap(const f32* a, const f32* b) {
    return a[0] <= b[3] && a[3] >= b[0] && a[1] <= b[4] && a[4] >= b[1] && a[2] <= b[5] && a[5] >= b[2];
}

// The kept box holds the gather's box: the same room and level image, the same heights, and
// the box within it in x and z, so that a portal or wall the box meets the kept box meets.
inline bool keptHolds(const KeptWalls& k, i32 room, const f32 box[6]) {
    return k.room == room && k.room != 0 && k.serial == bgLoadSerial() && k.box[1] == box[1] && k.box[4] == box[4] &&
           k.box[0] <= box[0] && k.box[2] <= box[2] && box[3] <= k.box[3] && box[5] <= k.box[5];
}

// Every portal the room search could pass through from the kept box, box meets as well.
inline bool keptReachesAsBox(const KeptWalls& k, const f32 box[6]) {
    for (i32 i = 0; i < k.nPortals; ++i)
        if (!boxesOverlap(k.portal[i], box)) return false;
    return true;
}

// Calls take(box of portal) for each portal of the listed rooms; false for a portal id the
// level does not have.
template <typename Take>
bool eachPortal(const i32* rooms, i32 n, Take take) {
    for (i32 r = 0; r < n; ++r) {
        const RoomInfo* info = bgRoomGet(rooms[r]);
        const i32* p = info ? info->portals.get() : nullptr;
        const i32 count = p && p[0] > 0 ? p[0] : 0;
        for (i32 i = 0; i < count; ++i) {
            const PortalState* st = bgPortalState(p[1 + i]);
            if (!st) return false;
            take(st->box);
        }
    }
    return true;
}

// Narrows the kept box short of a portal that box does not meet, on a side where they part
// (they part in x or z: the kept box has box's heights).
void keptClip(f32 k[6], const f32 box[6], const f32 a[6]) {
    auto between = [](f32 lo, f32 hi) {
        const f32 m = lo + 0.5f * (hi - lo);
        return m >= lo && m < hi ? m : lo;
    };
    if (a[0] > box[3]) k[3] = std::fmin(k[3], between(box[3], a[0]));
    else if (a[3] < box[0]) k[0] = std::fmax(k[0], -between(-box[0], -a[3]));
    else if (a[2] > box[5]) k[5] = std::fmin(k[5], between(box[5], a[2]));
    else if (a[5] < box[2]) k[2] = std::fmax(k[2], -between(-box[2], -a[5]));
}

// A kept box round box for room: widened by the margin, then narrowed short of each portal
// the wider box meets and box does not, so that it reaches the rooms box reaches. Nothing is
// kept for a box that is not finite or a room outside the level's.
void keptStart(KeptWalls* k, i32 room, const f32 box[6]) {
    k->room = 0;
    f32 kb[6] = {box[0] - KEPT_MARGIN, box[1], box[2] - KEPT_MARGIN, box[3] + KEPT_MARGIN, box[4], box[5] + KEPT_MARGIN};
    for (f32 v : kb)
        if (!(v - v == 0.0f)) return;
    if (room < 1 || room > bgRoomCount() || room >= 251) return;
    ++s_keptStarted;
    k->serial = bgLoadSerial();
    k->room = room;
    k->built = false;
    k->full = true;
    i32 found[KEPT_ROOMS + 1];
    i32 n = 0;
    for (i32 pass = 0; pass < 4; ++pass) {
        n = bgFindRoomsInBoxD(room, kb, found, KEPT_ROOMS + 1);
        if (n > KEPT_ROOMS) return;
        bool narrowed = false;
        if (!eachPortal(found, n, [&](const f32* a) {
                if (boxesOverlap(a, kb) && !boxesOverlap(a, box)) keptClip(kb, box, a), narrowed = true;
            }))
            return;
        if (!narrowed) {
            k->nPortals = 0;
            bool fits = true;
            eachPortal(found, n, [&](const f32* a) {
                if (!boxesOverlap(a, kb)) return;
                if (k->nPortals == KEPT_PORTALS) fits = false;
                else std::memcpy(k->portal[k->nPortals++], a, sizeof k->portal[0]);
            });
            if (!fits || n < 1) return;
            for (i32 i = 0; i < 6; ++i) k->box[i] = kb[i];
            k->nRooms = n;
            for (i32 i = 0; i < n; ++i) k->rooms[i] = found[i];
            k->full = false;
            return;
        }
    }
}

// Each kept room's walls that meet the kept box, through the room's own gather.
void keptBuild(KeptWalls* k) {
    k->built = true;
    i32 n = 0;
    for (i32 r = 0; r < k->nRooms && !k->full; ++r) {
        const RoomWalls rw = roomWallsOf(k->rooms[r]);
        s_wallCount = 0;
        gatherRoomWalls(rw.owner, rw.count, rw.list, rw.mask, k->box, 0);
        k->of[r] = rw;
        k->first[r] = n;
        k->full = n + s_wallCount > KEPT_WALLS;
        for (i32 i = 0; i < s_wallCount && !k->full; ++i) {
            const WallEdge* w = s_walls[i].edge;
            k->walls[n] = s_walls[i];
            k->x0[n] = w->xMin, k->z0[n] = w->zMin, k->x1[n] = w->xMax, k->z1[n] = w->zMax;
            ++n;
        }
    }
    k->first[k->nRooms] = n;
}

// The kept room's walls that box meets, in their order (their heights met the same box
// already), after those gathered before.
void keptTake(const KeptWalls& k, i32 r, const f32 box[6]) {
    const i32 end = k.first[r + 1];
    i32 i = k.first[r];
#if defined(__SSE2__)
    const __m128 bx0 = _mm_set1_ps(box[0]), bz0 = _mm_set1_ps(box[2]);
    const __m128 bx1 = _mm_set1_ps(box[3]), bz1 = _mm_set1_ps(box[5]);
    for (; i + 4 <= end; i += 4) {
        __m128 m = _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(&k.x0[i]), bx1), _mm_cmplt_ps(bx0, _mm_loadu_ps(&k.x1[i])));
        m = _mm_and_ps(m, _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(&k.z0[i]), bz1),
                                     _mm_cmplt_ps(bz0, _mm_loadu_ps(&k.z1[i]))));
        u32 bits = static_cast<u32>(_mm_movemask_ps(m));
        while (bits) {
            const i32 at = i + __builtin_ctz(bits);
            bits &= bits - 1;
            s_walls[s_wallCount++] = k.walls[at];
        }
    }
#endif
    for (; i < end; ++i)
        if (k.x0[i] < box[3] && box[0] < k.x1[i] && k.z0[i] < box[5] && box[2] < k.z1[i]) s_walls[s_wallCount++] = k.walls[i];
}

}  // namespace

namespace {

// Whether the kept walls under k serve box in room, a kept box made for it first when they do
// not.
bool keptServes(KeptWalls* k, i32 room, const f32 box[6]) {
    if (!k) return false;
    if (!keptHolds(*k, room, box)) {
        keptStart(k, room, box);
        if (!keptHolds(*k, room, box)) return false;
    }
    return !k->full;
}

// The rooms the room search finds for a box from ctx's room: the kept box's when the box lies
// within it and meets every portal it meets.
i32 roomsFor(const KeptWalls* k, bool held, const MoveContext* ctx, const f32 box[6], i32* out) {
    if (!held || !keptReachesAsBox(*k, box)) return bgFindRoomsInBoxD(ctx->room, box, out, MOVE_QUERY_ROOMS);
    for (i32 i = 0; i < k->nRooms; ++i) out[i] = k->rooms[i];
    return k->nRooms;
}

// gatherInRooms (flags 0) for box and the rooms it reaches, the rooms' walls taken from the
// kept ones when k holds them: each room one the kept box reaches (the rooms a box within it
// reaches are among those), its list unchanged since.
void gatherFor(KeptWalls* k, bool held, MoveContext* ctx, const f32 box[6], const i32* rooms, i32 n, i32 moving) {
    bool kept = held;
    if (kept && !k->built) keptBuild(k);
    i32 at[MOVE_QUERY_ROOMS];
    for (i32 i = 0; kept && !k->full && i < n; ++i) {
        at[i] = -1;
        for (i32 r = 0; r < k->nRooms && at[i] < 0; ++r)
            if (k->rooms[r] == rooms[i]) at[i] = r;
        kept = at[i] >= 0 && roomWallsOf(rooms[i]) == k->of[at[i]];
    }
    if (!kept || k->full) {
        gatherInRooms(ctx, box, rooms, n, moving, 0, 0);
        return;
    }
    ++s_keptTaken;
    s_wallCount = 0;
    for (i32 i = 0; i < n; ++i) keptTake(*k, at[i], box);
    s_roomWallEnd = s_wallCount;
    propGatherNearMover(ctx, box, rooms, n, ctx->blocked ? 1 : moving, 0, 0, 0);
}

}  // namespace

u32 floorGatherForProbes(i32 key, MoveContext* ctx, const Vector3* lo, const Vector3* hi, const Vector3* starts,
                         const Vector3* ends, i32 count, f32 height, f32 radius, MoveProbeFan* fan) {
    if (count < 1 || count > MOVE_FAN_PROBES) return 0;
    f32 box[6];
    boxAround(lo, hi, 2.0f * radius, height, box);
    const i32 moving = differXZ(*lo, *hi) ? 1 : 0;
    // A probe's own gather takes what of the fan's meets its box when its box lies within the
    // fan's at the same heights and it takes the same objects (moving or not) as the fan.
    u32 shared = 0;
    for (i32 i = 0; i < count; ++i) {
        f32* b = fan->box[i];
        boxAround(&starts[i], &ends[i], 2.0f * radius, height, b);
        if (b[1] == box[1] && b[4] == box[4] && b[0] >= box[0] && b[2] >= box[2] && b[3] <= box[3] && b[5] <= box[5] &&
            (differXZ(starts[i], ends[i]) ? 1 : 0) == moving)
            shared |= 1u << i;
    }
    if (!shared) return 0;
    KeptWalls* k = keptOf(key);
    const bool held = keptServes(k, ctx->room, box);
    i32 rooms[MOVE_QUERY_ROOMS], own[MOVE_QUERY_ROOMS];
    const i32 n = roomsFor(k, held, ctx, box, rooms);
    // ... and when it reaches the same rooms: a larger box may reach a room past a portal (and
    // the objects listed there) that a probe alone does not.
    for (i32 i = 0; n > 1 && i < count; ++i) {
        if (!(shared >> i & 1u)) continue;
        const i32 m = roomsFor(k, held, ctx, fan->box[i], own);
        if (m != n || std::memcmp(own, rooms, sizeof(i32) * static_cast<u32>(n)) != 0) shared &= ~(1u << i);
    }
    if (!shared) return 0;
    gatherFor(k, held, ctx, box, rooms, n, moving);
    // Full lists may have dropped what a probe's own gather keeps.
    const i32 near = propNearCount();
    if (!(s_wallCount < MOVE_MAX_WALLS && near < PROP_NEAR_MAX)) return 0;
    for (i32 i = 0; i < count; ++i) fan->near[i] = near > 0 ? propNearMeeting(fan->box[i]) : 0u;
    // An object's walls were gathered just before it was listed near: each object wall's entry.
    for (i32 w = s_roomWallEnd, j = 0; w < s_wallCount; ++w) {
        while (j < near && propNearGet(j) != s_walls[w].owner) ++j;
        if (j == near) return 0;
        fan->wallNear[w] = static_cast<u8>(j);
    }
    fan->count = count;
    fan->ctx = ctx;
    return shared;
}

void floorProbeFanSlide(const MoveProbeFan& fan, i32 i, const Vector3* from, const Vector3* to, f32 radius,
                        MoveProbeSlide* out) {
    const f32* b = fan.box[i];
    const u32 near = fan.near[i];
    // The gathered walls the probe's own gather takes: a room's, and a near object's the
    // probe's box meets, where the wall meets the box (its heights met the fan's already).
    auto own = [&](i32 w) {
        if (w >= s_roomWallEnd && !(near >> fan.wallNear[w] & 1u)) return false;
        const WallEdge* e = s_walls[w].edge;
        return e->xMin < b[3] && b[0] < e->xMax && e->zMin < b[5] && b[2] < e->zMax;
    };
    const f32 delta[2] = {to->x - from->x, to->z - from->z};
    // Only the slide part is read.
    MoveContact c;
    firstWallHit(from, radius, delta, &c, own);
    if (near) propSweepCircleNear(fan.ctx, from, radius, delta, &c, near);
    out->stop = *to;
    if (!(c.slideFraction < 1.0f)) {
        out->hit = false;
        clearSlide(&c);
    } else {
        out->hit = true;
        out->stop.x = from->x + delta[0] * c.slideFraction;
        out->stop.z = from->z + delta[1] * c.slideFraction;
        out->stop.y = from->y;
        s_slideNx = c.slideNx;
        s_slideNz = c.slideNz;
    }
    out->contact = c.slideContact;
    out->owner = c.slideOwner;
    out->nx = c.slideNx, out->nz = c.slideNz;
    out->fraction = c.slideFraction;
}

void floorGatherForProbe(i32 key, MoveContext* ctx, const Vector3* from, const Vector3* to, f32 height, f32 radius) {
    f32 box[6];
    boxAround(from, to, 2.0f * radius, height, box);
    KeptWalls* k = keptOf(key);
    const bool held = keptServes(k, ctx->room, box);
    i32 rooms[MOVE_QUERY_ROOMS];
    const i32 n = roomsFor(k, held, ctx, box, rooms);
    gatherFor(k, held, ctx, box, rooms, n, differXZ(*from, *to) ? 1 : 0);
}

void floorKeptGatherCountsForTests(u32* taken, u32* started) {
    *taken = s_keptTaken;
    *started = s_keptStarted;
}

i32 floorGatheredCount() { return s_wallCount; }
const WallEdge* floorGatheredWall(i32 i) { return i >= 0 && i < s_wallCount ? s_walls[i].edge : nullptr; }

// ---- Wall queries -----------------------------------------------------------------------------

WallEdge* floorNearestWall(const Vector3* p, f32 radius, MoveContact* contact) {
    const f32 limit = radius * radius + 1.1920929e-07f;
    f32 best = limit;
    // Only walls that come within the radius can push: the others are passed over unmeasured.
    const f32 reach = radius + BOX_MARGIN;
    const f32 nx0 = p->x - reach, nx1 = p->x + reach, nz0 = p->z - reach, nz1 = p->z + reach;
    const GatheredWall* found = nullptr;
    for (i32 i = 0; i < s_wallCount; ++i) {
        const GatheredWall& g = s_walls[i];
        if (outsideBox(g, nx0, nz0, nx1, nz1)) continue;
        if (!g.owner || !(g.owner->flags & PROP_FLAG_MOVE_WALLS)) continue;
        const f32 ex = g.ex, ez = g.ez;
        const f32 px = p->x - g.ax, pz = p->z - g.az;
        if (ez * px - ex * pz < 0.0f) continue;  // behind the wall
        const f32 e2 = ex * ex + ez * ez;
        f32 t = e2 > 0.0f ? (px * ex + pz * ez) / e2 : 0.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        const f32 dx = px - ex * t, dz = pz - ez * t, d2 = dx * dx + dz * dz;
        if (d2 <= best) {
            best = d2;
            found = &g;
        }
    }
    if (contact) {
        contact->pushContact = found ? found->edge : nullptr;
        contact->pushOwner = found ? found->owner : nullptr;
        contact->pushNx = contact->pushNz = 0.0f;
        if (found) wallNormal(*found->edge, &contact->pushNx, &contact->pushNz);
        contact->pushDistance = found ? std::sqrt(best) : radius;
    }
    return found ? found->edge : nullptr;
}

f32 floorFirstWallHit(const Vector3* from, f32 radius, const f32 delta[2], MoveContact* contact) {
    return firstWallHit(from, radius, delta, contact, [](i32) { return true; });
}

void floorLatestSlideNormal(f32* nx, f32* nz) {
    *nx = s_slideNx;
    *nz = s_slideNz;
}

void floorSetLatestSlideNormal(f32 nx, f32 nz) {
    s_slideNx = nx;
    s_slideNz = nz;
}

// ---- Slide, push-out and placement ------------------------------------------------------------

i32 floorCollideSlide(MoveContext* ctx, const Vector3* from, Vector3* to, f32 height, f32 radius,
                      Vector3* outSlide, MoveContact* contact, i32 withChars, i32 a9) {
    const f32 delta[2] = {to->x - from->x, to->z - from->z};
    MoveContact c{};
    floorFirstWallHit(from, radius, delta, &c);
    if (withChars && ctx->chr >= 0) {
        chrSetWantedMove(ctx->chr, delta[0], delta[1]);
        // The effect generators and breakable glass near the move react to it once the
        // effects module builds them.
    }
    const f32 wallFraction = c.slideFraction;
    // An empty near list meets nothing.
    const i32 hitChr = propNearCount() > 0 ? propSweepCircleNear(ctx, from, radius, delta, &c) : -1;
    const i32 chrHit = c.slideFraction < wallFraction ? hitChr : -1;
    (void)a9;
    i32 result = 0;
    if (!(c.slideFraction < 1.0f)) {
        if (withChars) ctx->blocked = 0;
        if (outSlide) *outSlide = *to;
        clearSlide(&c);
    } else {
        result = MOVE_CHANGED | MOVE_HIT;
        if (withChars) {
            ctx->blocked = 1;
            // The object met is told who touched it.
            PropRecord* touched = c.slideOwner.get();
            PropRecord* mover = chrSlotProp(ctx->chr);
            if (touched && mover && propHasCallback(touched, PROP_CALLBACK_TOUCHED))
                propCallSlot(touched, PROP_CALLBACK_TOUCHED, static_cast<i32>(reinterpret_cast<uptr>(mover)));
        }
        const f32 f = c.slideFraction, nx = c.slideNx, nz = c.slideNz;
        if (!outSlide) {
            to->x = from->x + delta[0] * f;
            to->z = from->z + delta[1] * f;
            to->y = from->y;
        } else {
            f32 tx = nz, tz = -nx;
            f32 along = tx * delta[0] + tz * delta[1];
            if (along < 0.0f) tx = -tx, tz = -tz, along = -along;
            // A little of the normal keeps repeated slides from sinking into the wall.
            tx += 0.001f * nx;
            tz += 0.001f * nz;
            const f32 t2 = tx * tx + tz * tz;
            const f32 s = t2 > 0.0f ? (1.0f - f) * along / t2 : 0.0f;
            to->x = from->x + delta[0] * f;
            to->z = from->z + delta[1] * f;
            floorCollideSlide(ctx, from, to, height, radius, nullptr, nullptr, 0, a9);
            *outSlide = {to->x + tx * s, to->y, to->z + tz * s};
        }
        s_slideNx = nx;
        s_slideNz = nz;
    }
    if (chrHit >= 0 && result) {
        ctx->charContact = 1;
        ctx->charHit = chrHit;
        aiCharacterContact(ctx->chr, chrHit);
    } else {
        ctx->charContact = 0;
    }
    if (contact) copySlide(contact, c);
    return result;
}

i32 floorPushOut(MoveContext* ctx, const Vector3* start, f32 height, f32 radius, Vector3* outPoint,
                 MoveContact* contact, i32 setBlocked, i32 a8) {
    MoveContact c{};
    floorNearestWall(start, radius, &c);
    if (c.pushContact && propExcusedFromMove(c.pushOwner, ctx)) {
        c.pushContact = nullptr;
        c.pushOwner = nullptr;
        c.pushDistance = radius;
    }
    const MoveContact before = c;
    propPushOutNear(ctx, start, radius, height, &c);
    if (c.pushContact != before.pushContact &&
        (!(c.pushDistance < before.pushDistance) || propExcusedFromMove(c.pushOwner, ctx)))
        copyPush(&c, before);
    i32 result = 0;
    if (!c.pushContact) {
        if (setBlocked) ctx->blocked = 0;
        *outPoint = *start;
    } else {
        result = MOVE_PUSHED | MOVE_CHANGED;
        if (setBlocked) ctx->blocked = 1;
        const f32 depth = radius - c.pushDistance;
        const f32 step = std::fmin(depth, 0.1f * gameTicksF);
        f32 px = c.pushNx * step, pz = c.pushNz * step;
        const PropRecord* owner = c.pushOwner;
        if (owner && (propDefGetFlags(owner->def) & 2) &&
            (std::fabs(c.pushNx * depth) > std::fabs(px) || std::fabs(c.pushNz * depth) > std::fabs(pz))) {
            px = c.pushNx * depth;
            pz = c.pushNz * depth;
        }
        Vector3 target = {start->x + px, start->y, start->z + pz};
        if (floorCollideSlide(ctx, start, &target, height, radius, outPoint, nullptr, 0, a8) & MOVE_HIT)
            floorCollideSlide(ctx, &target, outPoint, height, radius, nullptr, nullptr, 0, a8);
    }
    if (contact) copyPush(contact, c);
    ctx->charContact = 0;
    return result;
}

i32 floorPlace(MoveContext* ctx, const Vector3* from, Vector3* to, f32 radius, MoveContact* contact, i32 write) {
    const Vector3 probe = {to->x, from->y + MOVE_CLIMB, to->z};
    f32 box[6];
    boxAround(from, to, radius + 0.005f, MOVE_CLIMB, box);
    i32 rooms[MOVE_QUERY_ROOMS];
    const i32 n = bgFindRoomsBelowBox(ctx->room, box, rooms, MOVE_QUERY_ROOMS);
    f32 best = -FLT_MAX;
    void* face = nullptr;
    u32 flags = 0;
    for (i32 i = 0; i < n; ++i) {
        void* f = nullptr;
        u32 fl = 0;
        const f32 h = floorRoomHeight(rooms[i], &probe, 0.005f, &f, &fl, 0);
        if (h > best) {
            best = h;
            face = f;
            flags = fl;
        }
    }
    if (write) {
        ctx->floorY = best;
        ctx->floorFace = face;
        ctx->floorFlags = flags;
    }
    if (contact) contact->floorFace = face;
    if (to->y <= best) {
        to->y = best;
        return MOVE_ON_FLOOR;
    }
    return 0;
}

// ---- First family -----------------------------------------------------------------------------

i32 floorMoveCore(MoveContext* ctx, const Vector3* from, Vector3* to, f32 height, f32 radius, Vector3* outSlide,
                  MoveContact* contact, i32 withChars, u32 gatherFlags, i32 a10, i32 a11) {
    const f32 toY = to->y;
    floorGatherForMove(ctx, from, to, height, radius, gatherFlags, a10, a11);
    Vector3 start;
    i32 r = floorPushOut(ctx, from, height, radius, &start, contact, withChars, static_cast<i32>(gatherFlags));
    r |= floorCollideSlide(ctx, &start, to, height, radius, outSlide, contact, withChars,
                           static_cast<i32>(gatherFlags));
    to->y = toY;
    return r | floorPlace(ctx, from, to, radius, contact, withChars);
}

i32 floorMoveChrCore(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius, Vector3* outSlide,
                     MoveContact* contact, i32 withChars, u32 gatherFlags, i32 a10, i32 a11) {
    MoveContext ctx;
    moveContextLoad(&ctx, chr);
    const i32 r = floorMoveCore(&ctx, from, to, height, radius, outSlide, contact, withChars, gatherFlags, a10, a11);
    if (chr != -1) moveContextStore(&ctx);
    return r;
}

i32 floorMoveChr(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius, Vector3* outSlide,
                 MoveContact* contact, i32 withChars, u32 gatherFlags) {
    return floorMoveChrCore(chr, from, to, height, radius, outSlide, contact, withChars, gatherFlags, 0, 0);
}

// ---- Second family ----------------------------------------------------------------------------

i32 floorMoveAltCore(MoveContext* ctx, const Vector3* from, Vector3* to, f32 height, f32 radius,
                     MoveContact* contact, i32 write, u32 gatherFlags, i32 a9, u32 stuckFlags) {
    f32 floorY0 = ctx->floorY;
    void* face0 = ctx->floorFace;
    if (ctx->chr == -1) floorY0 = floorGetHeight(from, height, radius, &face0, nullptr, 0, 0);
    const f32 toY = to->y;
    const f32 wantX = to->x, wantZ = to->z;
    const f32 dx = to->x - from->x, dz = to->z - from->z;
    const i32 g = static_cast<i32>(gatherFlags);

    floorGatherForMove(ctx, from, to, height, radius, gatherFlags, a9, 0);
    Vector3 start, slid;
    i32 r = floorPushOut(ctx, from, height, radius, &start, contact, write, a9);
    r |= floorCollideSlide(ctx, &start, to, height, radius, &slid, contact, write, g);
    const u32 keptContact = ctx->charContact;
    const i32 keptHit = ctx->charHit;

    if (ctx->chr < g_gameRunningPlayers) {
        bool firstNormal = false, thirdLeg = false;
        f32 n1x = 0, n1z = 0;
        if ((r & MOVE_CHANGED) && differXZ(slid, *to)) {
            if (r & MOVE_HIT) {
                floorLatestSlideNormal(&n1x, &n1z);
                firstNormal = true;
            }
            if ((slid.x - to->x) * dx + (slid.z - to->z) * dz > 0.0f) {
                Vector3 slid2;
                const i32 r2 = floorCollideSlide(ctx, to, &slid, height, radius, &slid2, contact, write, g);
                r |= r2;
                const f32 sx = slid2.x - slid.x, sz = slid2.z - slid.z;
                if ((r2 & MOVE_CHANGED) && differXZ(slid2, slid) && sx * dx + sz * dz > 0.0f) {
                    const f32 l = std::sqrt(sx * sx + sz * sz);
                    const f32 ux = sx / l, uz = sz / l;
                    const f32 proj = (wantX - slid.x) * ux + (wantZ - slid.z) * uz;
                    if (proj > 0.0f) {
                        slid2 = {slid.x + ux * proj, slid2.y, slid.z + uz * proj};
                        r |= floorCollideSlide(ctx, &slid, &slid2, height, radius, nullptr, nullptr, 0, g);
                        slid = slid2;
                        thirdLeg = true;
                    }
                }
            }
        }
        *to = {slid.x, toY, slid.z};
        r |= floorPlace(ctx, from, to, radius, contact, write);
        if (!(stuckFlags & 2)) {
            f32 lx, lz;
            floorLatestSlideNormal(&lx, &lz);
            f32 threshold = 1e-05f;
            if ((r & MOVE_HIT) && firstNormal && lx * n1x + lz * n1z < 0.9f) threshold = 0.0001f;
            else if (thirdLeg) threshold = 1e-06f;
            const f32 mx = from->x - to->x, mz = from->z - to->z;
            if (mx * mx + mz * mz < threshold * gameTicksF * gameTicksF && from->y > floorY0 - 2.0f) {
                *to = *from;
                if (face0) {
                    ctx->floorY = floorY0;
                    ctx->floorFace = face0;
                    to->y = floorY0;
                    if (contact) contact->floorFace = face0;
                    if (toY <= to->y) r |= MOVE_ON_FLOOR;
                    else to->y = toY;
                }
            }
        }
    } else {
        if ((r & MOVE_CHANGED) && differXZ(slid, *to))
            r |= floorCollideSlide(ctx, to, &slid, height, radius, nullptr, nullptr, 0, g);
        *to = {slid.x, toY, slid.z};
        r |= floorPlace(ctx, from, to, radius, contact, write);
    }
    if (keptContact && !ctx->charContact) {
        ctx->charContact = keptContact;
        ctx->charHit = keptHit;
    }
    return r;
}

i32 floorMoveChrAltCore(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius,
                        MoveContact* contact, i32 write, u32 gatherFlags, i32 a9, u32 stuckFlags) {
    MoveContext ctx;
    moveContextLoad(&ctx, chr);
    const i32 r = floorMoveAltCore(&ctx, from, to, height, radius, contact, write, gatherFlags, a9, stuckFlags);
    if (chr == -1 || !write) return r;
    moveContextStore(&ctx);
    if (chr >= g_gameRunningPlayers) chrSetFlagBits(chr, CHR_FLAG_MOVED);
    return r;
}

i32 floorMoveChrAlt(i32 chr, const Vector3* from, Vector3* to, f32 height, f32 radius, MoveContact* contact,
                    i32 write, u32 gatherFlags) {
    return floorMoveChrAltCore(chr, from, to, height, radius, contact, write, gatherFlags, 0, 0);
}

// ---- Wall-edge neighbours ---------------------------------------------------------------------

i32 bgWallEdgeAngle(const WallEdge* edge, i32 side, f32* outAngle) {
    const WallEdge* nb = side ? edge->nextB.get() : edge->nextA.get();
    if (!nb) return 0;
    f32 ax, az, bx, bz;
    wallNormal(*edge, &ax, &az);
    wallNormal(*nb, &bx, &bz);
    f32 d = ax * bx + az * bz;
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    *outAngle = std::acos(d) * 57.295776f;
    const f32 mx = (edge->a[0] + edge->b[0]) * 0.5f - nb->a[0], mz = (edge->a[2] + edge->b[2]) * 0.5f - nb->a[2];
    const f32 ex = nb->b[0] - nb->a[0], ez = nb->b[2] - nb->a[2];
    return ez * mx - ex * mz < 0.0f ? 2 : 1;
}

i32 bgWallEdgeFollow(i32, const WallEdge* edge, i32 side, const WallEdge** outNeighbour, f32* outLength,
                     f32 limit1, f32 limit2) {
    *outNeighbour = nullptr;
    f32 angle = 0.0f;
    const i32 kind = bgWallEdgeAngle(edge, side, &angle);
    if (kind == 0 || angle > (kind == 1 ? limit1 : limit2)) return 0;
    const WallEdge* nb = side ? edge->nextB.get() : edge->nextA.get();
    *outNeighbour = nb;
    const f32 ex = nb->b[0] - nb->a[0], ez = nb->b[2] - nb->a[2];
    *outLength = std::sqrt(ex * ex + ez * ez);
    return 1;
}
