/*
 * Produces the points a character steers through, one per call, by chaining pull-style sources. A
 * RouteStream joins a callback to its context and can hold one point read ahead. padRouteNext is
 * such a callback and turns a character's pad route into points, while the follower draws points
 * from a source stream and shifts each one towards a straighter path. routeFollowNext has the
 * callback's shape too, so a follower can itself feed a stream. Cursor, stream and follower each
 * carry state between calls and must be initialised before the first one.
 */
#include "world/route.h"

#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "core/maths.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr u32 ROUTE_DOOR_NEED = PAD_LINK_ENABLED | PAD_LINK_SLOW;
// Limits how many links of a pad the follower tests for a straight run.
constexpr i32 ROUTE_NEIGHBOUR_LINKS = 20;

// Leaves out untouched when the number has no pad.
bool fillFromPad(RoutePoint* out, i32 number) {
    const PadRecord* p = padGetByNumber(number);
    if (!p) return false;
    out->x = p->x;
    out->y = p->y;
    out->z = p->z;
    out->size = padGetSize(p);
    out->pad = number;
    return true;
}

// A leg between two different pads that crosses a door or slow link.
bool legCrossesDoor(i32 a, i32 b) {
    return a >= 0 && b >= 0 && a != b && padFindLinkMasked(a, b, ROUTE_DOOR_NEED, PAD_LINK_EXCLUDED);
}

}  // namespace

// ---- Streams ------------------------------------------------------------------------------------

void routeStreamInit(RouteStream* s, RouteNextFn next, void* context) {
    s->next = next;
    s->context = context;
    s->hasPeeked = 0;
}

// A point read ahead by routeStreamPeek is handed out first, so peeking never loses or reorders
// points. A stream without a callback counts as empty.
i32 routeStreamNext(RouteStream* s, RoutePoint* out) {
    if (!s->next) return 0;
    if (s->hasPeeked) {
        *out = s->peeked;
        s->hasPeeked = 0;
        return 1;
    }
    return s->next(s->context, out);
}

i32 routeStreamPeek(RouteStream* s, RoutePoint* out) {
    if (!s->next) return 0;
    if (!s->hasPeeked) {
        // A failed read isn't remembered, so the source is asked again on the next call.
        if (!s->next(s->context, &s->peeked)) return 0;
        s->hasPeeked = 1;
    }
    *out = s->peeked;
    return 1;
}

// ---- The pad route stream -------------------------------------------------------------------------

void routeCursorInit(PadRouteCursor* cursor, PropRecord* prop) {
    cursor->prop = prop;
    // Read once; from here on the cursor moves along the route by itself, even if the character
    // stands still.
    cursor->nextPad = chrGetCurrentPad(prop);
    cursor->started = 0;
}

i32 padRouteNext(void* context, RoutePoint* out) {
    PadRouteCursor* c = static_cast<PadRouteCursor*>(context);
    ChrRecord* chr = chrRecordOf(c->prop);
    if (c->nextPad < 0 || !chr) return 0;
    // The route advances from the cursor's pad, not from where the character stands.
    const i32 current = chr->curPad;
    chr->curPad = c->nextPad;
    const i32 answer = chrRouteAdvance(c->prop, chr, 0);
    chr->curPad = current;
    // Stored even when the call goes on to return 0: the follower reads the pad from there to tell
    // ROUTE_POINT_TARGET from an ordinary end.
    out->pad = answer;
    c->nextPad = answer;
    if (!c->started) {
        c->started = 1;
        if (answer != ROUTE_POINT_TARGET && !chrIsAtPadOrLink(c->prop, answer)) {
            // Off the route's first leg: go back to the current pad first.
            c->nextPad = current;
            return fillFromPad(out, current) ? 1 : 0;
        }
    }
    // The return to the current pad above leaves before this, so that extra point doesn't use up a
    // count.
    if (i32* counter = chrRouteCounter(c->prop))
        if (*counter > 0) --*counter;
    if (out->pad < 0) return 0;
    return fillFromPad(out, out->pad) ? 1 : 0;
}

// ---- The smoothing follower -----------------------------------------------------------------------

void routeFollowInit(RouteFollow* f, f32 radius, const Vector3* from, i32 currentPad, const Vector3* to,
                     i32 targetNumber, RouteStream* source) {
    f->source = source;
    f->radius = radius;
    f->prev[0] = from->x, f->prev[1] = from->y, f->prev[2] = from->z;
    f->target[0] = to->x, f->target[1] = to->y, f->target[2] = to->z;
    f->finished = 0;
    f->door = 0;
    f->direct = 0;
    f->current = RoutePoint{to->x, to->y, to->z, targetNumber, ROUTE_POINT_SIZE};
    const f32 dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
    // 2.25 is 1.5 squared, which saves the square root.
    if (dx * dx + dy * dy + dz * dz < 2.25f) {
        // Close by: go straight there when a test move meets nothing on the way.
        MoveContext ctx;
        moveContextLoad(&ctx, -1);
        // The move gets a copy of the target, as it takes the end point by non-const pointer. Any
        // change, hit or push rules out the direct way.
        Vector3 end = *to;
        const i32 r = floorMoveCore(&ctx, from, &end, ROUTE_BODY_HEIGHT, radius, nullptr, nullptr, 0,
                                    MOVE_GATHER_SKIP_800, 0, 0);
        if (!(r & (MOVE_CHANGED | MOVE_HIT | MOVE_PUSHED))) f->direct = 1;
    }
    if (!f->direct) {
        if (!source || !routeStreamNext(source, &f->current)) {
            f->direct = 1;
        } else if (currentPad != -1 && f->current.pad >= 0 && f->current.pad != currentPad &&
                   legCrossesDoor(currentPad, f->current.pad)) {
            // Remembered so that routeFollowNext won't cut across the first point when the leg
            // into it passes a door.
            f->door = 1;
        }
    }
    if (f->direct) {
        // Keeps ROUTE_POINT_TARGET if the source left it, as routeFollowNext then returns 0 for
        // this point.
        const i32 number = f->current.pad == ROUTE_POINT_TARGET ? ROUTE_POINT_TARGET : targetNumber;
        f->current = RoutePoint{to->x, to->y, to->z, number, ROUTE_POINT_SIZE};
    }
}

// Works one point behind the source: p0 is the point to hand out, and the one after it must be
// known to decide how far p0 may shift. When the source runs dry, the target takes the place of
// the next point and the following call delivers it.
i32 routeFollowNext(void* context, RoutePoint* out) {
    RouteFollow* f = static_cast<RouteFollow*>(context);
    if (f->finished) return 0;
    if (f->direct) {
        *out = f->current;
        out->size = ROUTE_POINT_SIZE;
        f->finished = 1;
        return out->pad != ROUTE_POINT_TARGET ? 1 : 0;
    }
    const RoutePoint p0 = f->current;
    if (!f->source || !routeStreamNext(f->source, &f->current)) {
        if (f->current.pad == ROUTE_POINT_TARGET) {
            out->pad = ROUTE_POINT_TARGET;
            f->finished = 1;
            return 0;
        }
        f->current = RoutePoint{f->target[0], f->target[1], f->target[2], f->current.pad, ROUTE_POINT_SIZE};
        f->direct = 1;
    }
    const RoutePoint& next = f->current;
    const bool legDoor = legCrossesDoor(p0.pad, next.pad);
    // Keeps the body within the pad: size 1 and radius 0.3 allow a shift of 0.7, and a pad smaller
    // than the radius allows none.
    f32 cut = std::fmax(p0.size - f->radius, 0.0f);
    bool straight = false;
    const f32 nextPos[3] = {next.x, next.y, next.z};
    if (p0.pad >= 0 && !legDoor && !f->door) {
        i32 links[ROUTE_NEIGHBOUR_LINKS];
        const i32 n = padGetNeighbours(p0.pad, nullptr, links, ROUTE_NEIGHBOUR_LINKS, 0, 0);
        for (i32 i = 0; i < n && !straight; ++i) {
            if (g_pads.links[links[i]].word & PAD_LINK_SLOW) continue;
            // If the previous and the next point both lie in one link's corridor, p0 isn't needed
            // as a corner and may move all the way onto the line.
            if (padLinkCorridorContains(links[i], f->prev, -f->radius) &&
                padLinkCorridorContains(links[i], nextPos, -f->radius)) {
                cut = FLT_MAX;
                straight = true;
            }
        }
    }
    // Move p0 towards the line from the previous steering point to the next point.
    const f32 lx = next.x - f->prev[0], lz = next.z - f->prev[2];
    const f32 qx = p0.x - f->prev[0], qz = p0.z - f->prev[2];
    f32 mx, mz;
    if (qx * (next.x - p0.x) + qz * (next.z - p0.z) < 0.0f) {
        // The previous point lies beyond p0: head on towards the next point.
        mx = next.x - p0.x;
        mz = next.z - p0.z;
    } else {
        const f32 l2 = lx * lx + lz * lz;
        // Fraction of the line at which p0's foot lies. From (0, 0) past p0 (4, 3) to (10, 0) it
        // is 40 / 100 = 0.4, so the foot is (4, 0) and the shift (0, -3); a cut of 0.7 stops it at
        // (4, 2.3).
        const f32 t = l2 > 0.0f ? (qx * lx + qz * lz) / l2 : 0.0f;
        mx = f->prev[0] + lx * t - p0.x;
        mz = f->prev[2] + lz * t - p0.z;
    }
    const f32 m = std::sqrt(mx * mx + mz * mz);
    // As cut is never negative, m is above zero here and the division holds.
    if (m > cut) {
        mx *= cut / m;
        mz *= cut / m;
    }
    const f32 sx = p0.x + mx, sz = p0.z + mz;
    f32 sy = p0.y;
    if (straight) {
        // The shifted point may be far from the pad, so its height is taken from the line instead:
        // 4 along a run of 10 that climbs 2 gives 0.8.
        const f32 l = std::sqrt(lx * lx + lz * lz);
        const f32 dx = sx - f->prev[0], dz = sz - f->prev[2];
        const f32 frac = l > 0.0f ? std::fmin(std::sqrt(dx * dx + dz * dz) / l, 1.0f) : 1.0f;
        sy = f->prev[1] + (next.y - f->prev[1]) * frac;
    }
    *out = RoutePoint{sx, sy, sz, p0.pad, ROUTE_POINT_SIZE};
    // The next shift is measured from this smoothed point, not from where the character really is.
    f->prev[0] = sx, f->prev[1] = sy, f->prev[2] = sz;
    // The leg out of this point is the leg into the next one.
    f->door = legDoor ? 1 : 0;
    return 1;
}

// ---- Helpers -------------------------------------------------------------------------------------

void routeTargetInit(i32* state, i32 a, i32 b, i32 c) {
    // state needs room for four values, and a goes into the last of them.
    state[0] = b;
    state[1] = c;
    state[2] = 0;
    state[3] = a;
}

i32 routeDropToFloor(f32* p) {
    const Vector3 at = {p[0], p[1], p[2]};
    const f32 h = floorGetHeight(&at, ROUTE_BODY_HEIGHT, 0.0f, nullptr, nullptr, 0, 0);
    // -FLT_MAX means no floor was found; p then stays as it was.
    if (h == -FLT_MAX) return 0;
    p[1] = h;
    return 1;
}

// Answers by making the drop, so on success p[1] already holds the floor height.
i32 routeCanDropToFloor(f32* p, i32) { return routeDropToFloor(p); }

// The debug line hook draws nothing in this build, so there is nothing to walk.
void routeDebugDraw(RouteStream*, u32, const Vector3*, f32) {}
