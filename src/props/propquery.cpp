// What the background walkers ask of the objects listed in a room: rays, sweeps and floors,
// the room's own object first; and the characters seen from a point.
#include "props/propint.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "character/chrrayhit.h"
#include "fx/fxglassstandin.h"
#include "model/obcontact.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "props/propmirror.h"
#include "props/proprayspan.h"
#include "props/motioncontact.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 PROPDEF_RAY_MODEL = 0x1;           // the model is hit by rays
constexpr u32 PROPDEF_COLLISION_BITS = 0x6;      // collision geometry
constexpr u32 PROP_FLAG_RAYS = 0x20;
constexpr u32 PROP_FLAG_BODIES = 0x40;
constexpr u32 PROP_TYPES_PASS_WORLD_RAYS = 0x70; // first-person guns, weapons and pickups
constexpr u32 PROP_TYPES_NO_GLASS = PROP_TYPE_CHR | 0x800 | 0x1000;
constexpr u32 RAY_SKIP_DOWN_CHRS = 0x4;
constexpr u32 RAY_SKIP_PLACEMENT_FLAG = 0x8;
constexpr u32 RAY_SKIP_HELD_CHRS = 0x200;
constexpr u32 PLACEMENT_FLAG_RAYS_PASS = 0x20000000;
constexpr u32 SWEEP_SKIP_MARKED = 0x2;
constexpr u32 PROP_MARK_NO_SWEEP = 0x2;

bool roomValid(i32 room) { return room >= 1 && room <= bgRoomCount(); }

f32 dist2(const Vector3& a, const Vector3* b) {
    const f32 x = a.x - b->x, y = a.y - b->y, z = a.z - b->z;
    return x * x + y * y + z * z;
}

u32 placementFlags(const PropRecord* p) {
    const u32* row = static_cast<const u32*>(p->placement.get());
    return row ? row[1] : 0;
}

WallEdge* faceAt(const PropRecord* p, i32 i) {
    return reinterpret_cast<WallEdge*>(static_cast<Ptr32<u8>*>(p->faces.get())[i].get());
}

// The room object's model, when it is hit by rays: a hit nearer than best becomes the best
// and the last model hit.
bool rayRoomObject(PropRecord* roomProp, const Vector3* from, const Vector3* delta, i32 unbounded, u32 typeMask,
                   GlassHitList* glass, f32* best, Vector3* point, Vector3* normal) {
    if (!roomProp || !roomProp->model || !(roomProp->flags & PROP_FLAG_RAYS) || (roomProp->type & typeMask))
        return false;
    bool hit = false;
    Vector3 p, n;
    if (obRayHitModel(roomProp->model, from, delta, unbounded, &p, &n, 0) && dist2(p, from) < *best) {
        *best = dist2(p, from);
        *point = p, *normal = n;
        obCommitLastHit();
        hit = true;
    }
    if (glass && fxGlassRayTest(roomProp, from, delta, unbounded, glass, &p, &n, best)) {
        *point = p, *normal = n;
        hit = true;
    }
    return hit;
}

}  // namespace

// ---- Rays ---------------------------------------------------------------------------------------

PropRecord* propRayTestRoom(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                            Vector3* outNormal, u32 typeMask, u32 rayFlags, void* glassOut) {
    PropRaySpan along(from, delta);
    return propRayTestRoomAlong(room, from, delta, unbounded, outPoint, outNormal, typeMask, rayFlags, glassOut, &along);
}

PropRecord* propRayTestRoomAlong(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded,
                                 Vector3* outPoint, Vector3* outNormal, u32 typeMask, u32 rayFlags, void* glassOut,
                                 PropRaySpan* along) {
    if (!roomValid(room)) return nullptr;
    GlassHitList* glass = static_cast<GlassHitList*>(glassOut);
    Vector3 dir = *delta;
    const f32 len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    f32 best = unbounded ? FLT_MAX : len2;
    PropRecord* winner = nullptr;
    Vector3 bestPoint = {0, 0, 0}, bestNormal = {0, 0, 0};
    PropRecord* roomProp = bgRoomGetProp(room);
    if (rayRoomObject(roomProp, from, delta, unbounded, typeMask, glass, &best, &bestPoint, &bestNormal))
        winner = roomProp;
    // Objects are tested against the ray cut at the best hit so far: one whose box lies wholly
    // beyond it cannot be hit nearer.
    PropRaySpan span = *along;
    if (winner) span.cut(best, len2);
    else span.open = unbounded != 0;
    i32 count = 0;
    PropRecord* const* list = propCollisionList(room, &count);
    for (i32 i = 0; list && i < count; ++i) {
        PropRecord* p = list[i];
        // Its box first (most objects of a room lie beside the ray), then the cheap tests of the
        // record itself, before its handle and its definition are looked up: each test only
        // refuses, so their order does not change what is tested. What hangs on the best hit is
        // tested without limit; what the best hangs on is passed.
        if (!p || p == roomProp) continue;
        const bool onBest = winner && p->parentModel && p->parentModel == winner->model;
        if (!onBest && !span.meets(p)) continue;
        if ((p->type & typeMask) || !(p->flags & PROP_FLAG_RAYS) || !p->model) continue;
        if (winner && winner->parentModel && winner->parentModel == p->model) continue;
        if (!propRecordLive(p) || !(propDefFlagsOf(p->def) & PROPDEF_RAY_MODEL)) continue;
        if ((rayFlags & RAY_SKIP_PLACEMENT_FLAG) && (placementFlags(p) & PLACEMENT_FLAG_RAYS_PASS)) continue;
        const f32 limit = onBest ? FLT_MAX : best;
        Vector3 hp, hn;
        i32 hit = 0;
        if (p->type == PROP_TYPE_CHR) {
            if ((rayFlags & RAY_SKIP_DOWN_CHRS) && propChrIsDown(p)) continue;
            if ((rayFlags & RAY_SKIP_HELD_CHRS) && propChrIsHeld(p)) continue;
            hit = chrRayHitTest(p, from, &dir, 0, 1, &hp, &hn, 2);
        } else {
            hit = obRayHitModel(p->model, from, delta, onBest ? 1 : unbounded, &hp, &hn, 0);
        }
        if (hit && dist2(hp, from) < limit) {
            best = dist2(hp, from);
            winner = p;
            bestPoint = hp, bestNormal = hn;
            if (p->type == PROP_TYPE_CHR) chrCommitHitPart(p->handle);
            else obCommitLastHit();
            if (glass) fxGlassTrimHits(glass, best);
            span.cut(best, len2);
        }
        if (glass && !(p->type & PROP_TYPES_NO_GLASS) &&
            fxGlassRayTest(p, from, delta, unbounded, glass, &hp, &hn, &best)) {
            winner = p;
            bestPoint = hp, bestNormal = hn;
            span.cut(best, len2);
        }
    }
    if (!winner) {
        // Never cut: the box round the whole ray, when this room worked it out, serves the next.
        if (span.reached && !along->reached) *along = span;
        return nullptr;
    }
    if (outPoint) *outPoint = bestPoint;
    if (outNormal) *outNormal = bestNormal;
    return winner;
}

bool propRayMeetsRoom(i32 room, const Vector3* from, const Vector3* delta, u32 typeMask, u32 rayFlags,
                      PropRaySpan* along) {
    if (!roomValid(room)) return false;
    Vector3 dir = *delta;
    const f32 len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    // The nearest-hit test's steps up to its first hit, each hit taken when it lies within the
    // segment, as that test takes its first.
    PropRecord* roomProp = bgRoomGetProp(room);
    if (roomProp && roomProp->model && (roomProp->flags & PROP_FLAG_RAYS) && !(roomProp->type & typeMask) &&
        obRayMeetsModel(roomProp->model, from, delta, 0, 0, len2))
        return true;
    PropRaySpan span = *along;
    span.open = false;
    i32 count = 0;
    PropRecord* const* list = propCollisionList(room, &count);
    for (i32 i = 0; list && i < count; ++i) {
        PropRecord* p = list[i];
        if (!p || p == roomProp || (p->type & typeMask) || !(p->flags & PROP_FLAG_RAYS) || !p->model) continue;
        if (!span.meets(p)) continue;
        if (!propRecordLive(p) || !(propDefFlagsOf(p->def) & PROPDEF_RAY_MODEL)) continue;
        if ((rayFlags & RAY_SKIP_PLACEMENT_FLAG) && (placementFlags(p) & PLACEMENT_FLAG_RAYS_PASS)) continue;
        if (p->type == PROP_TYPE_CHR) {
            if ((rayFlags & RAY_SKIP_DOWN_CHRS) && propChrIsDown(p)) continue;
            if ((rayFlags & RAY_SKIP_HELD_CHRS) && propChrIsHeld(p)) continue;
            Vector3 hp, hn;
            if (chrRayHitTest(p, from, &dir, 0, 1, &hp, &hn, 2) && dist2(hp, from) < len2) return true;
        } else if (obRayMeetsModel(p->model, from, delta, 0, 0, len2)) {
            return true;
        }
    }
    if (span.reached && !along->reached) *along = span;
    return false;
}

void propRayHitKeep(PropRayHitMemory* out) {
    static_assert(sizeof out->model == sizeof(ModelHitRecord));
    ModelHitRecord h;
    obGetLastHit(&h);
    std::memcpy(out->model, &h, sizeof h);
    chrGetCommittedHit(&out->chrHandle, &out->chrPart);
}

void propRayHitRestore(const PropRayHitMemory* kept) {
    ModelHitRecord h;
    std::memcpy(&h, kept->model, sizeof h);
    obSaveLastHit(&h);
    chrSetCommittedHit(kept->chrHandle, kept->chrPart);
}

void propRayTrimGlass(void* glassOut, f32 best) {
    if (glassOut) fxGlassTrimHits(static_cast<GlassHitList*>(glassOut), best);
}

i32 propRayTestFaces(PropRecord* prop, const Vector3* from, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                     Vector3* outNormal, void** outFace) {
    if (!prop || prop->faceCount <= 0 || !prop->faces) return 0;
    const ModelInstance* in = prop->model.get();
    f32 lo[3], hi[3];
    for (i32 k = 0; k < 3; ++k) {
        const f32 s = (&from->x)[k], e = s + (&delta->x)[k];
        lo[k] = s < e ? s : e;
        hi[k] = s < e ? e : s;
    }
    f32 best = unbounded ? FLT_MAX : delta->x * delta->x + delta->y * delta->y + delta->z * delta->z;
    bool found = false;
    for (i32 i = 0; i < prop->faceCount; ++i) {
        WallEdge* w = faceAt(prop, i);
        if (!w || (w->layerMask && !(in && (w->layerMask & in->partMask)))) continue;
        if (!unbounded && (w->xMax < lo[0] || w->xMin > hi[0] || w->zMax < lo[2] || w->zMin > hi[2] ||
                           w->b[1] < lo[1] || w->a[1] > hi[1]))
            continue;
        // The vertical quad a.bottom, b.bottom, b.top, a.top as two triangles, front faces only.
        const Vector3 q[4] = {{w->a[0], w->a[1], w->a[2]},
                              {w->b[0], w->a[1], w->b[2]},
                              {w->b[0], w->b[1], w->b[2]},
                              {w->a[0], w->b[1], w->a[2]}};
        f32 nx = w->b[2] - w->a[2], nz = w->a[0] - w->b[0];
        const f32 nl = std::sqrt(nx * nx + nz * nz);
        if (!(nl > 0.0f)) continue;
        nx /= nl, nz /= nl;
        const f32 facing = nx * delta->x + nz * delta->z;
        if (facing > 0.0f || facing == 0.0f) continue;
        // The plane through a with normal n; then inside the quad's extent.
        const f32 t = ((w->a[0] - from->x) * nx + (w->a[2] - from->z) * nz) / facing;
        if (t < 0.0f || (!unbounded && t > 1.0f)) continue;
        const Vector3 p = {from->x + delta->x * t, from->y + delta->y * t, from->z + delta->z * t};
        const f32 ex = w->b[0] - w->a[0], ez = w->b[2] - w->a[2];
        const f32 e2 = ex * ex + ez * ez;
        const f32 u = ((p.x - w->a[0]) * ex + (p.z - w->a[2]) * ez) / e2;
        if (u < 0.0f || u > 1.0f || p.y < q[0].y || p.y > q[2].y) continue;
        const f32 d = dist2(p, from);
        if (!(d < best)) continue;
        best = d;
        found = true;
        if (outPoint) *outPoint = p;
        if (outNormal) *outNormal = {nx, 0.0f, nz};
        if (outFace) *outFace = w;
    }
    return found ? 1 : 0;
}

PropRecord* propRayTestRoomWorld(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded,
                                 Vector3* outPoint, Vector3* outNormal, void** outFace, u32 typeMask) {
    if (!roomValid(room)) return nullptr;
    const RoomInfo* r = bgRoomGet(room);
    if (!r || (r->flags & ROOM_FLAG_NOT_RESIDENT)) return nullptr;
    f32 best = unbounded ? FLT_MAX : delta->x * delta->x + delta->y * delta->y + delta->z * delta->z;
    PropRecord* winner = nullptr;
    Vector3 bp = {0, 0, 0}, bn = {0, 0, 0};
    void* bf = nullptr;
    // The room's own object answers with its model's collision, floors and ceilings included.
    PropRecord* roomProp = bgRoomGetProp(room);
    if (rayRoomObject(roomProp, from, delta, unbounded, typeMask, nullptr, &best, &bp, &bn)) winner = roomProp;
    i32 count = 0;
    PropRecord* const* list = propCollisionList(room, &count);
    for (i32 i = 0; list && i < count; ++i) {
        PropRecord* p = list[i];
        // An object without wall faces cannot be hit: skipped before its definition is looked up.
        if (!p || p == roomProp || p->faceCount <= 0 || !p->faces || !propRecordLive(p)) continue;
        if (!(propDefFlagsOf(p->def) & PROPDEF_COLLISION_BITS) || !(p->flags & PROP_FLAG_RAYS) ||
            (p->flags & PROP_FLAG_POSE_FROZEN) || (p->type & (typeMask | PROP_TYPES_PASS_WORLD_RAYS)))
            continue;
        Vector3 hp, hn;
        void* face = nullptr;
        if (!propRayTestFaces(p, from, delta, unbounded, &hp, &hn, &face)) continue;
        const f32 d = dist2(hp, from);
        if (!(d < best)) continue;
        best = d;
        winner = p;
        bp = hp, bn = hn, bf = face;
    }
    if (!winner) return nullptr;
    if (outPoint) *outPoint = bp;
    if (outNormal) *outNormal = bn;
    if (outFace) *outFace = bf;
    return winner;
}

// ---- Sweeps and floors ----------------------------------------------------------------------------

i32 propSweepRoom(i32 room, const Vector3* from, const Vector3* delta, f32 radius, i32 typeMask, u32* hit, i32, i32,
                  i32 sweepFlags) {
    if (!roomValid(room) || !hit) return 0;
    const i32 kind = 0;
    PropRecord* other = nullptr;
    MotionContactList* list = reinterpret_cast<MotionContactList*>(hit);
    i32 any = 0;
    PropRecord* roomProp = bgRoomGetProp(room);
    if (roomProp && roomProp->model && (roomProp->flags & (PROP_FLAG_RAYS | PROP_FLAG_BODIES)))
        any |= obSweepSphereModel(roomProp->model, from, delta, radius, kind, other, list, 1, 0) ? 1 : 0;
    i32 count = 0;
    PropRecord* const* props = propCollisionList(room, &count);
    for (i32 i = 0; props && i < count; ++i) {
        PropRecord* p = props[i];
        if (!p || p == roomProp || !p->model || !propRecordLive(p)) continue;
        if ((static_cast<u32>(sweepFlags) & SWEEP_SKIP_MARKED) && (p->marks & PROP_MARK_NO_SWEEP)) continue;
        if (!(p->flags & (PROP_FLAG_RAYS | PROP_FLAG_BODIES)) || (p->flags & PROP_FLAG_POSE_FROZEN) ||
            (p->type & static_cast<u32>(typeMask)))
            continue;
        any |= obSweepSphereModel(p->model, from, delta, radius, kind, other, list, 1, 0) ? 1 : 0;
    }
    return any;
}

namespace {

// Whether a listed object's floors are stood on, and the layers of its faces that count.
inline bool objectFloorsCount(const PropRecord* p, u32* mask) {
    if (!p || p->floorPolyCount <= 0 || !p->floorPolys || !propRecordLive(p)) return false;
    if (!(propDefFlagsOf(p->def) & PROPDEF_COLLISION_BITS) || !(p->flags & PROP_FLAG_BODIES)) return false;
    const ModelInstance* in = p->model.get();
    *mask = in ? in->partMask : 0;
    return true;
}

// The floor height of one listed object below point, or -FLT_MAX with *outFace null.
inline f32 objectFloorHeight(PropRecord* p, const Vector3* point, void** outFace) {
    *outFace = nullptr;
    u32 mask = 0;
    if (!objectFloorsCount(p, &mask)) return -FLT_MAX;
    return floorFaceListHeight(p->floorPolyCount, static_cast<Ptr32<u8>*>(p->floorPolys.get()), mask, point, 0.0f,
                               outFace);
}

// The objects of a room's list that have floors of their own, in the list's order, taken
// from the list as it was at one layout and length of the pool and one serial of the
// collision copies: while all three hold, the list holds the same objects and none of the
// others has gained a floor.
constexpr i32 FLOOR_OBJECTS_MAX = 15;
struct RoomFloorObjects {
    u32 layout;
    i32 listCount;
    u32 serial;
    i32 n;  // -1: more than the list holds (the room's whole list is walked)
    PropRecord* objects[FLOOR_OBJECTS_MAX];
};
RoomFloorObjects s_floorObjects[PROP_ROOM_LISTS];
u32 s_floorSerial = 1;

[[gnu::always_inline]] inline const RoomFloorObjects& roomFloorObjects(i32 room, PropRecord* const* list, i32 count) {
    RoomFloorObjects& f = s_floorObjects[room];
    const u32 layout = g_propRoomLists.layout;
    if (f.layout == layout && f.listCount == count && f.serial == s_floorSerial) return f;
    f.layout = layout;
    f.listCount = count;
    f.serial = s_floorSerial;
    f.n = 0;
    for (i32 i = 0; i < count; ++i) {
        PropRecord* p = list[i];
        if (!p || p->floorPolyCount <= 0 || !p->floorPolys) continue;
        if (f.n == FLOOR_OBJECTS_MAX) {
            f.n = -1;
            break;
        }
        f.objects[f.n++] = p;
    }
    return f;
}

}  // namespace

void propFloorObjectsChanged() { ++s_floorSerial; }

f32 propFloorHeightPlain(i32 room, const Vector3* point, void** outFace, PropRecord** outProp) {
    f32 best = -FLT_MAX;
    void* face = nullptr;
    PropRecord* owner = nullptr;
    i32 count = 0;
    PropRecord* const* list = roomValid(room) ? propCollisionList(room, &count) : nullptr;
    for (i32 i = 0; list && i < count; ++i) {
        void* f = nullptr;
        const f32 h = objectFloorHeight(list[i], point, &f);
        if (f && h > best) {
            best = h;
            face = f;
            owner = list[i];
        }
    }
    if (outFace) *outFace = face;
    if (outProp) *outProp = owner;
    return best;
}

f32 propFloorHeight(i32 room, const Vector3* point, void** outFace, PropRecord** outProp) {
    if (!roomValid(room) || room >= PROP_ROOM_LISTS) return propFloorHeightPlain(room, point, outFace, outProp);
    i32 count = 0;
    PropRecord* const* list = propRoomListOf(room, &count);
    const RoomFloorObjects& objects = roomFloorObjects(room, list, count);
    if (objects.n < 0) return propFloorHeightPlain(room, point, outFace, outProp);
    f32 best = -FLT_MAX;
    void* face = nullptr;
    PropRecord* owner = nullptr;
    for (i32 i = 0; i < objects.n; ++i) {
        void* f = nullptr;
        const f32 h = objectFloorHeight(objects.objects[i], point, &f);
        if (f && h > best) {
            best = h;
            face = f;
            owner = objects.objects[i];
        }
    }
    if (outFace) *outFace = face;
    if (outProp) *outProp = owner;
    return best;
}

void propFloorColumnAt(i32 room, f32 x, f32 z, FloorFaceColumn* out) {
    out->n = 0;
    if (!roomValid(room)) return;
    i32 count = 0;
    PropRecord* const* list = nullptr;
    if (room < PROP_ROOM_LISTS) {
        list = propRoomListOf(room, &count);
        const RoomFloorObjects& objects = roomFloorObjects(room, list, count);
        if (objects.n >= 0) list = objects.objects, count = objects.n;
        else list = propCollisionList(room, &count);
    } else {
        list = propCollisionList(room, &count);
    }
    for (i32 i = 0; list && i < count; ++i) {
        u32 mask = 0;
        if (!objectFloorsCount(list[i], &mask)) continue;
        if (!floorFaceListColumn(list[i]->floorPolyCount, static_cast<Ptr32<u8>*>(list[i]->floorPolys.get()), mask,
                                 x, z, list[i], out))
            return;
    }
}

// ---- Characters seen from a point ---------------------------------------------------------------------

i32 propFindVisibleChrs(const Vector3* point, i32 room, f32 radius, i32 max, PropRecord** out) {
    i32 n = 0;
    for (PropRecord* c = chrActiveFirst(); c; c = chrActiveNext(c)) {
        const Vector3 at = {c->position[0], c->position[1] + 1.0f, c->position[2]};
        if (!(dist2(at, point) <= radius * radius)) continue;
        const Vector3 d = {at.x - point->x, at.y - point->y, at.z - point->z};
        if (bgRayCastWorld(room, point, &d, 0, nullptr, nullptr, nullptr, nullptr, static_cast<u32>(-3))) continue;
        if (n < max && out) out[n] = c;
        ++n;
    }
    return n;
}
