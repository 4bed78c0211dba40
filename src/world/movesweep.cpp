// Circle sweeps of a moving body against listed objects' boxes and against characters, for
// the movement probes and the object core's collision of a move.
#include "world/move.h"

#include "core/geom.h"
#include "core/maths.h"
#include "props/prop.h"

#include <cmath>

namespace {

bool spanOverlaps(const Vector3* from, f32 height, f32 lo, f32 hi) { return lo < from->y + height && from->y < hi; }

// Entry fraction of the circle (x, z, r) moving by (dx, dz) into the box [x0, x1] x [z0, z1];
// a start inside counts only when the move heads further in. 1.0 when none.
f32 sweepBox(f32 x, f32 z, f32 r, f32 dx, f32 dz, f32 x0, f32 z0, f32 x1, f32 z1, f32* n) {
    x0 -= r, z0 -= r, x1 += r, z1 += r;
    if (x > x0 && x < x1 && z > z0 && z < z1) {
        const f32 cx = (x0 + x1) * 0.5f - x, cz = (z0 + z1) * 0.5f - z;
        if (cx * dx + cz * dz <= 0.0f) return 1.0f;
        const f32 l = std::sqrt(dx * dx + dz * dz);
        n[0] = l > 0.0f ? -dx / l : 0.0f;
        n[1] = l > 0.0f ? -dz / l : 0.0f;
        return 0.0f;
    }
    f32 tEnter = 0.0f, tExit = 1.0f, nx = 0.0f, nz = 0.0f;
    const f32 starts[2] = {x, z}, deltas[2] = {dx, dz}, lows[2] = {x0, z0}, highs[2] = {x1, z1};
    for (i32 a = 0; a < 2; ++a) {
        if (deltas[a] == 0.0f) {
            if (starts[a] <= lows[a] || starts[a] >= highs[a]) return 1.0f;
            continue;
        }
        f32 t0 = (lows[a] - starts[a]) / deltas[a], t1 = (highs[a] - starts[a]) / deltas[a];
        f32 side = -1.0f;
        if (t0 > t1) {
            const f32 t = t0;
            t0 = t1, t1 = t;
            side = 1.0f;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            nx = a == 0 ? side : 0.0f;
            nz = a == 1 ? side : 0.0f;
        }
        if (t1 < tExit) tExit = t1;
        if (tEnter > tExit) return 1.0f;
    }
    if (tEnter >= 1.0f) return 1.0f;
    n[0] = nx, n[1] = nz;
    return tEnter;
}

// The sweep's bounds in x-z and its nearest box so far.
struct BoxSweep {
    const Vector3* from;
    f32 height, radius, dx, dz;
    f32 sx0, sx1, sz0, sz1;
    f32 best = 1.0f, bestN[2] = {0, 0};
    PropRecord* hit = nullptr;
    BoxSweep(const Vector3* f, const Vector3* to, f32 h, f32 r) : from(f), height(h), radius(r) {
        dx = to->x - f->x, dz = to->z - f->z;
        // A box wholly beside the sweep's own bounds cannot be entered: it is passed over unswept.
        sx0 = (dx < 0.0f ? f->x + dx : f->x) - r, sx1 = (dx < 0.0f ? f->x : f->x + dx) + r;
        sz0 = (dz < 0.0f ? f->z + dz : f->z) - r, sz1 = (dz < 0.0f ? f->z : f->z + dz) + r;
    }
    // The boxes in their order: a later box must enter strictly earlier to take the hit.
    void take(const MoveSweepBoxes& b) {
        f32 n[2] = {0, 0};
        for (i32 i = 0; i < b.n; ++i) {
            if (b.x1[i] < sx0 || b.x0[i] > sx1 || b.z1[i] < sz0 || b.z0[i] > sz1) continue;
            if (!spanOverlaps(from, height, b.y0[i], b.y1[i])) continue;
            const f32 f = sweepBox(from->x, from->z, radius, dx, dz, b.x0[i], b.z0[i], b.x1[i], b.z1[i], n);
            if (f < best) best = f, hit = b.object[i], bestN[0] = n[0], bestN[1] = n[1];
        }
    }
    i32 finish(Vector3* to, MoveSweepHit* outHit) const {
        if (!hit) return 0;
        to->x = from->x + dx * best;
        to->z = from->z + dz * best;
        if (outHit) *outHit = MoveSweepHit{hit, bestN[0], bestN[1], best};
        return MOVE_CHANGED;
    }
};

// The boxes of objects[0..count) that are there, as many as the boxes hold; the number of
// list entries read.
i32 makeBoxes(MoveSweepBoxes* out, PropRecord* const* objects, i32 count) {
    out->n = 0;
    i32 i = 0;
    for (; i < count && out->n < MOVE_SWEEP_BOXES; ++i) {
        PropRecord* o = objects ? objects[i] : nullptr;
        if (!o) continue;
        floorSweepBoxSet(out, out->n++, o);
    }
    return i;
}

}  // namespace

bool floorSweepBoxesMake(MoveSweepBoxes* out, PropRecord* const* objects, i32 count) {
    const i32 read = makeBoxes(out, objects, count);
    for (i32 i = read; i < count; ++i)
        if (objects && objects[i]) return false;
    return true;
}

i32 floorSweepBoxes(const Vector3* from, Vector3* to, f32 height, f32 radius, const MoveSweepBoxes& boxes,
                    MoveSweepHit* outHit) {
    BoxSweep s(from, to, height, radius);
    s.take(boxes);
    return s.finish(to, outHit);
}

i32 floorSweepProps(const Vector3* from, Vector3* to, f32 height, f32 radius, PropRecord* const* objects, i32 count,
                    MoveSweepHit* outHit) {
    BoxSweep s(from, to, height, radius);
    MoveSweepBoxes boxes;
    for (i32 at = 0; at < count;) {
        at += makeBoxes(&boxes, objects ? objects + at : nullptr, count - at);
        s.take(boxes);
    }
    return s.finish(to, outHit);
}

i32 floorSweepCharacters(const Vector3* from, Vector3* to, f32 height, f32 radius, PropRecord* const* props, i32 count,
                         MoveContact* contact) {
    const f32 dx = to->x - from->x, dz = to->z - from->z;
    f32 best = contact ? contact->slideFraction : 1.0f, n[2] = {0, 0};
    PropRecord* hit = nullptr;
    f32 hitN[2] = {0, 0};
    for (i32 i = 0; i < count; ++i) {
        PropRecord* o = props ? props[i] : nullptr;
        if (!o) continue;
        const f32 cy = o->position[1] + o->centreOffset[1];
        if (!spanOverlaps(from, height, cy - o->halfExtents[1], cy + o->halfExtents[1])) continue;
        const f32 r = std::fmax(o->halfExtents[0], o->halfExtents[2]);
        const f32 ox = o->position[0] - from->x, oz = o->position[2] - from->z;
        // Two bodies that already touch may part: only a move towards the other is stopped.
        if (ox * dx + oz * dz <= 0.0f) continue;
        const f32 f = geomCircleSweepCircle2d(from->x, from->z, radius, dx, dz, o->position[0], o->position[2], r, n);
        if (f < best) best = f, hit = o, hitN[0] = n[0], hitN[1] = n[1];
    }
    if (!hit) return 0;
    to->x = from->x + dx * best;
    to->z = from->z + dz * best;
    if (contact) {
        contact->slideContact = hit;
        contact->slideNx = hitN[0];
        contact->slideNz = hitN[1];
        contact->slideFraction = best;
        contact->slideOwner = hit;
    }
    return MOVE_CHANGED;
}
