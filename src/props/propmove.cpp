// Characters moving among objects: the near list of characters and solid objects around a
// move, the sweep of the mover's circle against them and the push out of what it sank into.
#include "props/propmove.h"
#include "props/propcontacts.h"

#include "character/chrmove.h"
#include "core/geom.h"
#include "core/maths.h"
#include "core/rand.h"
#include "model/obinstance.h"
#include "props/propint.h"
#include "world/move.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr u32 PROPDEF_COLLIDES_ALWAYS = 0x2;     // definition: walls that always count
constexpr u32 PROPDEF_COLLIDES_GEOMETRY = 0x4;   // definition: walls only for moves that ask
constexpr u32 PROPDEF_PUSH_ASKED = 0x2000;       // left out of the near list unless asked
constexpr u32 PROP_TYPE_MOVING_FOOTPRINT = 0x400000;
constexpr f32 CHR_CIRCLE_FACTOR = 0.55f;         // characters meet each other at 0.55 of their radius
// Added to the distance to an edge so that the point lands beyond it and not on it.
constexpr f32 PROP_EXIT_MARGIN = 0.02f;

// The near list is shared: propGatherNearMover refills it, and the sweep, the push and
// propNearMeeting read it until the next gather. It holds bare pointers, so its objects must stay
// live meanwhile.
PropRecord* s_near[PROP_NEAR_MAX];
i32 s_nearCount;
PropNearRoomLog* s_roomLog;

// The search comes before the capacity test, so a room already noted does not mark a filled log as
// full.
void logRoom(PropNearRoomLog* log, i32 room) {
    for (i32 i = 0; i < log->n; ++i)
        if (log->rooms[i] == room) return;
    if (log->n < PROP_NEAR_LOG_ROOMS) log->rooms[log->n++] = room;
    else log->full = true;
}

WallEdge* faceAt(const PropRecord* p, i32 i) {
    return reinterpret_cast<WallEdge*>(static_cast<Ptr32<u8>*>(p->faces.get())[i].get());
}

// A wall without layer bits counts for every model state. One with bits needs a model whose
// partMask shares at least one of them, so an object without a model loses such walls.
bool faceShown(const PropRecord* p, const WallEdge* w) {
    const ModelInstance* in = p->model.get();
    return w && (!w->layerMask || (in && (w->layerMask & in->partMask)));
}

// A move without a character (chr -1) has no mover.
PropRecord* moverProp(const MoveContext* ctx) { return ctx && ctx->chr >= 0 ? chrSlotProp(ctx->chr) : nullptr; }

}  // namespace

void propGatherNearMover(MoveContext* ctx, const f32 box[6], const i32* rooms, i32 roomCount, i32 withGeometry,
                         u32 typeMask, i32 withAsked, i32 skip800) {
    // Each gather starts afresh, and bits from an earlier propNearMeeting no longer match the
    // entries afterwards.
    s_nearCount = 0;
    const PropRecord* mover = moverProp(ctx);
    for (i32 r = 0; r < roomCount; ++r) {
        if (s_roomLog) logRoom(s_roomLog, rooms[r]);
        i32 count = 0;
        PropRecord* const* list = propCollisionList(rooms[r], &count);
        for (i32 i = 0; list && i < count; ++i) {
            PropRecord* p = list[i];
            // The mover is left out so that it cannot hit or push itself.
            if (!p || p == mover || !propRecordLive(p) || (p->type & typeMask)) continue;
            const bool chr = p->type == PROP_TYPE_CHR;
            const bool walls = p->faceCount > 0 && p->faces;
            // Objects without walls take part only as characters or moving footprints, whatever
            // their definition says: it is not read for the others.
            if (!chr && !walls && p->type != PROP_TYPE_MOVING_FOOTPRINT) continue;
            const u32 df = propDefFlagsOf(p->def);
            if ((df & PROPDEF_PUSH_ASKED) && !withAsked && p->type != PROP_TYPE_MOVING_FOOTPRINT) continue;
            const bool solid = (df & PROPDEF_COLLIDES_ALWAYS) || (withGeometry && (df & PROPDEF_COLLIDES_GEOMETRY));
            if (!chr && !solid) continue;
            if (!propBoxMeets(p, box)) continue;
            bool listed = false;
            // An object can stand in the collision lists of several rooms, so it is looked up
            // before it is added again.
            for (i32 k = 0; k < s_nearCount && !listed; ++k) listed = s_near[k] == p;
            if (listed) continue;
            // The walls are handed over before the capacity test, so an object that finds the list
            // full still blocks through its walls, though the sweep and the push do not see it.
            if (walls && !chr) floorGatherWalls(ctx, p, box, skip800);
            if (s_nearCount < PROP_NEAR_MAX) s_near[s_nearCount++] = p;
        }
    }
}

void propNearLogRooms(PropNearRoomLog* log) { s_roomLog = log; }

namespace {
// Flag bits outside this set may change without making a snapshot count as out of date.
constexpr u32 SEEN_FLAGS = PROP_FLAG_FREE | PROP_FLAG_MOVE_WALLS;
// The snapshot copies model, type and flags as three adjacent words, and the box as a run starting
// at halfExtents. These checks stop the build if the record's layout no longer allows that.
static_assert(offsetof(PropRecord, model) == 4 && offsetof(PropRecord, type) == 8 && offsetof(PropRecord, flags) == 12);
static_assert(offsetof(PropRecord, centreOffset) == offsetof(PropRecord, halfExtents) + 12 &&
              offsetof(PropRecord, position) == offsetof(PropRecord, centreOffset) + 12);

u32 layersOfProp(const PropRecord* p) {
    const ModelInstance* in = p->model.get();
    return in ? in->partMask : 0;
}

// The objects the gathers read further than their type and walls.
bool takenFurther(const PropRecord* p) {
    return p->type == PROP_TYPE_CHR || p->type == PROP_TYPE_MOVING_FOOTPRINT || (p->faceCount > 0 && p->faces);
}

// Both the recording and the comparison read through this function, so they cannot drift apart in
// what they look at. A field added here needs a place in PropSeen and a test in propListAsSeen.
void seeFurther(const PropRecord* p, u32* def, u32* defFlags, u32* motion, u32* layers, f32* radius) {
    *def = p->def, *defFlags = propDefFlagsOf(p->def), *motion = p->motion, *layers = layersOfProp(p);
    *radius = p->type == PROP_TYPE_CHR ? propChrRadius(p) : 0.0f;
}
}  // namespace

void propSeeList(PropRecord* const* list, i32 count, PropSeen* out) {
    for (i32 i = 0; i < count; ++i) {
        PropRecord* p = list[i];
        PropSeen& s = out[i];
        // Clearing first leaves the fields of null and lightly read objects at zero. It also sets
        // head[3] to zero, which the vector comparison relies on, as its mask clears that lane.
        s = PropSeen{};
        s.p = p;
        if (!p) continue;
        std::memcpy(s.head, reinterpret_cast<const u8*>(p) + offsetof(PropRecord, model), sizeof(u32) * 3);
        s.head[2] &= SEEN_FLAGS;
        // Eight words cover three half extents, three centre offsets and the position's x and y.
        // The position's z does not fit and is kept by itself.
        std::memcpy(s.box, p->halfExtents, sizeof s.box);
        std::memcpy(&s.z, &p->position[2], sizeof s.z);
        s.handle = p->handle, s.faces = p->faces.raw(), s.faceCount = p->faceCount;
        if (takenFurther(p)) seeFurther(p, &s.def, &s.defFlags, &s.motion, &s.layers, &s.chrRadius);
    }
}

// The comparison goes by place, so the same objects in another order count as changed. Floats are
// compared by their bits: 0.0 and -0.0 differ, while an unchanged NaN matches. The seen array must
// hold at least count entries.
bool propListAsSeen(PropRecord* const* list, i32 count, const PropSeen* seen) {
    for (i32 i = 0; i < count; ++i) {
        PropRecord* p = list[i];
        const PropSeen& s = seen[i];
        if (s.p != p) return false;
        if (!p) continue;
        const u8* at = reinterpret_cast<const u8*>(p);
#if defined(__SSE2__)
        // The head (with the flags' unread bits and the marks masked off) and the box, bit for bit.
        auto load = [](const void* q) { return _mm_loadu_si128(static_cast<const __m128i*>(q)); };
        // The load covers 16 bytes from model onwards, one word more than the head. The last lane
        // is masked to zero, and the flags lane keeps the bits of SEEN_FLAGS.
        const __m128i mask = _mm_setr_epi32(-1, -1, static_cast<i32>(SEEN_FLAGS), 0);
        const __m128i d = _mm_or_si128(
            _mm_xor_si128(_mm_and_si128(load(at + offsetof(PropRecord, model)), mask), load(s.head)),
            _mm_or_si128(_mm_xor_si128(load(p->halfExtents), load(&s.box[0])),
                         _mm_xor_si128(load(&p->halfExtents[0] + 4), load(&s.box[4]))));
        // The differences of all three loads are joined by OR, so one changed bit anywhere leaves
        // a nonzero byte. 0xFFFF means that all sixteen bytes were zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) != 0xFFFF) return false;
#else
        u32 head[3], box[8];
        std::memcpy(head, at + offsetof(PropRecord, model), sizeof head);
        head[2] &= SEEN_FLAGS;
        std::memcpy(box, p->halfExtents, sizeof box);
        if (std::memcmp(head, s.head, sizeof head) != 0 || std::memcmp(box, s.box, sizeof box) != 0) return false;
#endif
        u32 z;
        std::memcpy(&z, &p->position[2], sizeof z);
        // XOR gives zero for equal words, so the joined result is zero only when all four fields
        // match.
        if (((z ^ s.z) | (p->handle ^ s.handle) | (p->faces.raw() ^ s.faces) | static_cast<u32>(p->faceCount ^ s.faceCount)) != 0)
            return false;
        // Type, walls and wall count have matched by now, so this gives the same answer as when
        // the snapshot was taken.
        if (!takenFurther(p)) continue;
        u32 def, defFlags, motion, layers;
        f32 radius;
        seeFurther(p, &def, &defFlags, &motion, &layers, &radius);
        if (def != s.def || defFlags != s.defFlags || motion != s.motion || layers != s.layers ||
            std::memcmp(&radius, &s.chrRadius, sizeof radius) != 0)
            return false;
    }
    return true;
}

i32 propNearCount() { return s_nearCount; }
PropRecord* propNearGet(i32 i) { return i >= 0 && i < s_nearCount ? s_near[i] : nullptr; }

// Bit i stands for near entry i: if entries 0 and 3 meet the box the result is 9. The result is
// meant for the entries argument of propSweepCircleNear and holds for the current list.
u32 propNearMeeting(const f32 box[6]) {
    u32 bits = 0;
    for (i32 i = 0; i < s_nearCount && i < 32; ++i)
        if (propBoxMeets(s_near[i], box)) bits |= 1u << i;
    return bits;
}

i32 propSweepCircleNear(MoveContext* ctx, const Vector3* from, f32 radius, const f32 delta[2], MoveContact* out,
                        u32 entries) {
    const PropRecord* mover = moverProp(ctx);
    // For a character mover both circles shrink: two characters of radius 0.4 touch at 0.44 apart
    // instead of 0.8. Against a footprint box just the mover's circle is scaled.
    const f32 f = mover ? CHR_CIRCLE_FACTOR : 1.0f;
    // The search starts from the fraction already in out, so a nearer hit found earlier is kept.
    f32 best = out ? out->slideFraction : 1.0f;
    // The negated test also turns a NaN into 1.
    if (!(best <= 1.0f)) best = 1.0f;
    i32 hitChr = -1;
    bool found = false;
    f32 bn[2] = {0, 0};
    PropRecord* owner = nullptr;
    for (i32 i = 0; i < s_nearCount; ++i) {
        PropRecord* p = s_near[i];
        // An object whose PROP_FLAG_MOVE_WALLS is cleared takes no part. propPushOutOfFootprint
        // uses this to hide an object for a moment.
        if (!(entries >> i & 1u) || !(p->flags & PROP_FLAG_MOVE_WALLS)) continue;
        f32 n[2] = {0, 0};
        f32 t = 1.0f;
        if (p->type == PROP_TYPE_CHR) {
            t = geomCircleSweepCircle2d(from->x, from->z, radius * f, delta[0], delta[1], p->position[0],
                                        p->position[2], propChrRadius(p) * f, n);
        } else if (p->type == PROP_TYPE_MOVING_FOOTPRINT && p->motion) {
            // The four edges of its footprint box.
            const f32 cx = p->position[0] + p->centreOffset[0], cz = p->position[2] + p->centreOffset[2];
            const f32 hx = p->halfExtents[0], hz = p->halfExtents[2];
            const f32 c[4][2] = {{cx - hx, cz - hz}, {cx + hx, cz - hz}, {cx + hx, cz + hz}, {cx - hx, cz + hz}};
            for (i32 e = 0; e < 4; ++e) {
                f32 en[2];
                const f32 te = geomCircleSweepSegment2d(from->x, from->z, radius * f, delta[0], delta[1], c[e][0],
                                                        c[e][1], c[(e + 1) % 4][0], c[(e + 1) % 4][1], en);
                if (te < t) t = te, n[0] = en[0], n[1] = en[1];
            }
        } else {
            // Other objects block through the walls that the gather handed over, so they are not
            // swept here.
            continue;
        }
        // The test is strict, so on a tie the earlier contact stays.
        if (t < best) {
            best = t;
            found = true;
            bn[0] = n[0], bn[1] = n[1];
            owner = p;
            hitChr = p->type == PROP_TYPE_CHR ? chrSlotOfProp(p) : -1;
        }
    }
    // With a null out the character slot is still returned. A footprint also yields -1, so a
    // caller tells it from a miss by the slide fields in out.
    if (found && out) {
        out->slideContact = owner;
        out->slideOwner = owner;
        out->slideNx = bn[0];
        out->slideNz = bn[1];
        out->slideFraction = best;
    }
    return found ? hitChr : -1;
}

void propPushOutNear(MoveContext* ctx, const Vector3* point, f32 radius, f32 height, MoveContact* out) {
    const PropRecord* mover = moverProp(ctx);
    const f32 f = mover ? CHR_CIRCLE_FACTOR : 1.0f;
    // b is the distance still left between the point and a pusher. It begins at the full radius
    // and shrinks with each deeper push, so the deepest one wins.
    f32 b = radius;
    PropRecord* pusher = nullptr;
    f32 dir[2] = {0, 0};
    for (i32 i = 0; i < s_nearCount; ++i) {
        PropRecord* p = s_near[i];
        if (!(p->flags & PROP_FLAG_MOVE_WALLS)) continue;
        if (p->type == PROP_TYPE_CHR) {
            const f32 ox = point->x - p->position[0], oz = point->z - p->position[2];
            // Dividing the distance by f has the same effect as scaling both radii. With f 0.55,
            // both radii 0.4 and a distance of 0.33, s is 0.6, which is below 0.8, and b becomes
            // 0.2.
            const f32 s = std::sqrt(ox * ox + oz * oz) / f;
            if (!(s < propChrRadius(p) + b)) continue;
            pusher = p;
            b = s - propChrRadius(p);
            if (s > 0.0f) {
                // s is the scaled distance, so the direction has length f, not 1: 0.55 for a
                // character mover.
                dir[0] = ox / s, dir[1] = oz / s;
            } else {
                // Standing on the same spot: away in a random direction, as long as the other case.
                const f32 a = static_cast<f32>(randNext()) * (6.2831855f / 4294967296.0f);
                dir[0] = std::sin(a) * f, dir[1] = std::cos(a) * f;
            }
        } else if (p->faceCount > 0) {
            PropPush push;
            // The footprint test moves the point it is given. It gets a copy, so the caller's
            // point stays put and just the direction and distance are used.
            Vector3 at = *point;
            if (propPushOutOfFootprint(ctx, p, &at, radius, height, &push) && push.distance < b) {
                pusher = p;
                b = push.distance;
                dir[0] = push.dir[0], dir[1] = push.dir[1];
            }
        }
    }
    if (!out || !pusher) return;
    out->pushContact = pusher;
    out->pushOwner = pusher;
    out->pushNx = dir[0];
    out->pushNz = dir[1];
    out->pushDistance = b;
}

i32 propPushOutOfFootprint(MoveContext* ctx, PropRecord* prop, Vector3* point, f32 radius, f32 height,
                           PropPush* out) {
    // These values stand whenever 0 is returned: no direction, the full radius left and no pusher.
    out->dir[0] = out->dir[1] = 0.0f;
    out->distance = radius;
    out->pusher = nullptr;
    if (!(propDefGetFlags(prop->def) & PROPDEF_COLLIDES_ALWAYS) || prop->faceCount <= 0 || !prop->faces) return 0;
    const f32 lo = point->y, hi = point->y + height;
    // Walls take part when they overlap the mover's height, with a[1] read as the bottom and b[1]
    // as the top. With the point at y 0 and height 1.8, a wall ending at 0 or starting at 1.8 is
    // left out.
    auto takesPart = [&](const WallEdge* w) { return faceShown(prop, w) && w->a[1] < hi && w->b[1] > lo; };
    // Inside when more edges on the +x side run towards +z than towards -z.
    i32 up = 0, down = 0;
    for (i32 i = 0; i < prop->faceCount; ++i) {
        const WallEdge* w = faceAt(prop, i);
        if (!takesPart(w)) continue;
        const f32 z1 = w->a[2], z2 = w->b[2];
        // Counting an end at exactly the point's z as below makes a corner shared by two edges
        // count once. It also drops edges with equal z at both ends, so the division below has a
        // nonzero divisor.
        if ((z1 <= point->z) == (z2 <= point->z)) continue;
        const f32 x = w->a[0] + (point->z - z1) * (w->b[0] - w->a[0]) / (z2 - z1);
        if (x < point->x) continue;
        if (z1 < z2) ++up;
        else ++down;
    }
    // For a square from 0 to 2 whose right side runs towards +z, a point inside meets just that
    // side and gives 1 against 0. A point to its left meets both sides and gives 1 against 1, so
    // it is outside.
    if (up <= down) return 0;
    propDoorBlocksMover(prop, ctx);
    // The three nearest edges in front of the point.
    struct Exit {
        f32 d, nx, nz;
    } exits[3];
    i32 n = 0;
    for (i32 i = 0; i < prop->faceCount; ++i) {
        const WallEdge* w = faceAt(prop, i);
        if (!takesPart(w)) continue;
        // The edge direction turned by a quarter gives the outward side for this winding: an edge
        // from (2,0) to (2,2) has normal (1,0).
        f32 nx = w->b[2] - w->a[2], nz = w->a[0] - w->b[0];
        const f32 l = std::sqrt(nx * nx + nz * nz);
        if (!(l > 0.0f)) continue;
        nx /= l, nz /= l;
        // This is the distance along the normal to the edge's line. For that edge and a point at x
        // 1.5 it is 0.5. Edges that the point is already on or beyond give zero or less and offer
        // no exit.
        const f32 d = (w->a[0] - point->x) * nx + (w->a[2] - point->z) * nz;
        if (!(d > 0.0f)) continue;
        // Insertion into a list kept nearest first. Once three are held, at starts at 3, one past
        // the end: a nearer edge pushes the last one out, and a farther one stays at 3 and is
        // dropped.
        i32 at = n < 3 ? n++ : 3;
        while (at > 0 && exits[at - 1].d > d) {
            if (at < 3) exits[at] = exits[at - 1];
            --at;
        }
        if (at < 3) exits[at] = {d, nx, nz};
    }
    if (n == 0) return 0;
    // The object is hidden from the moves below, as its own walls would otherwise stop each
    // attempt to leave it. Just this bit is saved, and it must be put back before any return.
    const u32 saved = prop->flags & PROP_FLAG_MOVE_WALLS;
    prop->flags &= ~PROP_FLAG_MOVE_WALLS;
    bool taken = false;
    for (i32 i = 0; i < n && !taken; ++i) {
        Vector3 to = {point->x + (exits[i].d + PROP_EXIT_MARGIN) * exits[i].nx, point->y,
                      point->z + (exits[i].d + PROP_EXIT_MARGIN) * exits[i].nz};
        // Each attempt runs on its own copy of the context, so fields written during a failed one
        // do not carry over to the next or to the caller.
        MoveContext probe = ctx ? *ctx : MoveContext{};
        Vector3 reached = to;
        // An exit counts when the slide there with a tenth of the radius meets nothing. The point
        // then takes the full target, 0.02 beyond the edge, and not the place the slide reports.
        if (!(floorCollideSlide(&probe, point, &reached, height, radius * 0.1f, nullptr, nullptr, 0, 0) & MOVE_HIT)) {
            *point = to;
            taken = true;
        }
    }
    prop->flags |= saved;
    if (!taken) return 0;
    // The direction runs from the object's position to the new point, not along the normal of the
    // edge used. If the two coincide it stays zero.
    f32 dx = point->x - prop->position[0], dz = point->z - prop->position[2];
    const f32 l = std::sqrt(dx * dx + dz * dz);
    if (l > 0.0f) dx /= l, dz /= l;
    out->dir[0] = dx, out->dir[1] = dz;
    out->distance = radius * 0.1f;
    out->pusher = prop;
    return 1;
}

i32 propExcusedFromMove(const PropRecord*, const MoveContext*) { return 0; }

// Doors tell their state once they carry it: until then no door is closing, so none blocks.
i32 propDoorBlocksMover(PropRecord* door, MoveContext*) { return door && door->type == PROP_TYPE_DOOR ? 0 : 0; }
