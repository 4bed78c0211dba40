// Rays, segments and lines against boxes, triangles, planes, spheres and cylinders, and
// the 2D line and triangle tests.
#include <cmath>

#include "core/geomint.h"
#include "core/mathutil.h"
#include "core/util.h"

using namespace geomv;

// Intersects rays and lines with solid and flat shapes, returning 1 or a hit count when they meet
// and 0 when they do not. Most functions find a parameter t along the direction, reject hits
// behind the origin, then check that the point lies within the shape. The oriented box builds its
// interval by clipping one axis after another, and the cylinder given by two end points picks the
// nearest hit from the general cylinder solver. Comparisons are often written negated so that NaN
// counts as a miss.
u32 geomAabbSegmentTest(const Vector3* o, const Vector3* d, const Vector3* mn, const Vector3* mx) {
    if (!finite(*o) || !finite(*d)) return 0;
    f32 g[3], nearK[3], farK[3];
    for (i32 k = 0; k < 3; ++k) {
        const f32 dk = at(*d, k), ok = at(*o, k);
        f32 a, b;
        if (dk >= 0.0f) {
            // a and b are the distances to the two faces measured along the direction of travel,
            // so a negative value is a face already behind the origin. If both are negative the
            // box is behind on this axis.
            a = at(*mx, k) - ok;
            b = at(*mn, k) - ok;
        } else {
            a = ok - at(*mx, k);
            b = ok - at(*mn, k);
        }
        if (a < 0.0f && b < 0.0f) return 0;
        // Each slab is crossed from nearK / g to farK / g. A zero g needs no special case: with
        // near -1 and far 1 the products behave like an interval from minus to plus infinity. Only
        // the start of the path is bounded; nothing compares the entry with the end point o + d.
        g[k] = std::fabs(dk);
        nearK[k] = a < b ? a : b;
        farK[k] = a < b ? b : a;
    }
    // The running entry as a fraction (N / G), compared by cross-multiplying.
    f32 entryN, entryG;
    if (g[1] * nearK[0] <= g[0] * nearK[1]) {
        // The first slab is left before the second is entered, so there is no overlap.
        if (g[1] * farK[0] < g[0] * nearK[1]) return 0;
        entryN = nearK[1];
        entryG = g[1];
    } else {
        if (farK[1] * g[0] < g[1] * nearK[0]) return 0;
        entryN = nearK[0];
        entryG = g[0];
    }
    // If the z slab is entered last, it must be entered before the earlier exit of the other two.
    // Otherwise it is enough that z is not left before the entry found so far.
    if (g[2] * entryN < entryG * nearK[2]) {
        f32 exitX, exitG;
        if (g[1] * farK[0] < farK[1] * g[0]) {
            exitX = farK[0];
            exitG = g[0];
        } else {
            exitX = farK[1];
            exitG = g[1];
        }
        if (exitX * g[2] < exitG * nearK[2]) return 0;
    } else {
        if (farK[2] * entryG < g[2] * entryN) return 0;
    }
    return 1;
}

u32 geomRayAabbEntry(const Vector3* o, const Vector3* d, const Vector3* mn, const Vector3* mx,
                     Vector3* outPoint, Vector3* outNormal) {
    if (!finite(*o) || !finite(*d)) return 0;
    bool inside = true;
    f32 plane[3], t[3];
    for (i32 k = 0; k < 3; ++k) {
        const f32 ok = at(*o, k);
        // Stays -1 when the origin is within the slab or the ray cannot move towards it.
        t[k] = -1.0f;
        if (ok < at(*mn, k)) {
            plane[k] = at(*mn, k);
            inside = false;
        } else if (ok > at(*mx, k)) {
            plane[k] = at(*mx, k);
            inside = false;
        } else {
            continue;
        }
        if (at(*d, k) != 0.0f) t[k] = (plane[k] - ok) / at(*d, k);
    }
    if (inside) {
        *outPoint = *o;
        *outNormal = make(0.0f, 0.0f, 0.0f);
        return 1;
    }
    // The box is entered at the last of the candidate planes. For the box 0..1, o = (-1,-3,0.5)
    // and d = (1,2,0), t is 1 on x and 1.5 on y; at 1.5 the point is (0.5,0,0.5), on the face with
    // normal (0,-1,0).
    i32 axis = 0;
    if (t[1] > t[axis]) axis = 1;
    if (t[2] > t[axis]) axis = 2;
    if (!(t[axis] >= 0.0f)) return 0;
    Vector3 p = madd(*o, *d, t[axis]);
    for (i32 k = 0; k < 3; ++k) {
        if (k == axis) continue;
        // Also rejects a ray that starts outside a slab and runs parallel to it, since that
        // coordinate never changes.
        if (!(at(p, k) >= at(*mn, k) && at(p, k) <= at(*mx, k))) return 0;
    }
    at(p, axis) = plane[axis];   // exactly on the entry face
    *outPoint = p;
    Vector3 n = make(0.0f, 0.0f, 0.0f);
    at(n, axis) = plane[axis] == at(*mn, axis) ? -1.0f : 1.0f;
    *outNormal = n;
    return 1;
}

u32 geomSlabClipEnter(f32 o, f32 d, f32 lo, f32 hi, f32* tEnter, f32* tExit) {
    // A parallel ray leaves the interval as it is: it is within the slab for its whole length or
    // not at all.
    if (d == 0.0f) return o >= lo && o <= hi ? 1u : 0u;
    f32 t0 = (lo - o) / d, t1 = (hi - o) / d;
    if (t0 > t1) {
        const f32 t = t0;
        t0 = t1;
        t1 = t;
    }
    // The interval is narrowed in place, so the caller sets it up once and passes it on for each
    // axis. With o = -3, d = 2 and the slab -1..1, the crossing is 1..2.
    if (t0 > *tEnter) *tEnter = t0;
    if (t1 < *tExit) *tExit = t1;
    return *tEnter <= *tExit ? 1u : 0u;
}

u32 geomRayBoxEntry(const Vector3* o, const Vector3* d, const Vector3* centre, const Vector3* half,
                    const Matrix4* frame, f32* outT) {
    const Vector3 w = sub(*o, *centre);
    // Starting at 0 rejects boxes behind the origin and makes a ray that starts inside report t =
    // 0.
    f32 tEnter = 0.0f, tExit = GEOM_FAR;
    for (i32 k = 0; k < 3; ++k) {
        const Vector3& r = row(frame, k);
        // Projecting onto the frame's rows turns the box into three slabs around 0. The rows must
        // have unit length for half to be in world units.
        if (!geomSlabClipEnter(dot(w, r), dot(*d, r), -at(*half, k), at(*half, k), &tEnter, &tExit))
            return 0;
    }
    if (!finite(tEnter)) return 0;
    *outT = tEnter;
    return 1;
}

u32 geomRayTriangle(const Vector3* o, const Vector3* d, const Vector3* a, const Vector3* b,
                    const Vector3* c, Vector3* outPoint, Vector3* outNormal) {
    // Left unnormalised: the length cancels in t, and the caller receives a normal as long as
    // twice the triangle's area.
    const Vector3 n = cross(sub(*c, *a), sub(*b, *a));
    const f32 den = dot(n, *d);
    if (den == 0.0f) return 0;
    const f32 t = (dot(n, *a) - dot(n, *o)) / den;
    if (!(t >= 0.0f)) return 0;
    const Vector3 p = madd(*o, *d, t);
    // A point inside has the cross products of all three edges facing the same way, so the other
    // two are compared with this one; either winding works.
    const Vector3 r = cross(sub(*b, *a), sub(*b, p));
    if (!(dot(cross(sub(*c, *b), sub(*c, p)), r) >= 0.0f)) return 0;
    if (!(dot(cross(sub(*a, *c), sub(*a, p)), r) >= 0.0f)) return 0;
    if (!finite(p)) return 0;
    if (outPoint) *outPoint = p;
    if (outNormal) *outNormal = n;
    return 1;
}

u32 geomRayPlane(const Vector3* n, f32 d, const Vector3* o, const Vector3* v, Vector3* outPoint) {
    // The plane is the set of x with dot(n, x) = d. Rays meeting it from either side count.
    const f32 den = dot(*n, *v);
    if (den == 0.0f) return 0;
    const f32 t = (d - dot(*n, *o)) / den;
    if (!(t >= 0.0f)) return 0;
    const Vector3 p = madd(*o, *v, t);
    if (!finite(p)) return 0;
    *outPoint = p;
    return 1;
}

u32 geomRaySphere(const Vector3* o, const Vector3* d, const Vector3* c, f32 radiusSq,
                  Vector3* outPoint, Vector3* outNormal) {
    const Vector3 w = sub(*o, *c);
    const f32 b = dot(w, *d);
    // The quadratic's leading coefficient is left out, so the direction must have unit length.
    // From 5 units away towards a sphere with radiusSq 4, disc = 25 - 21 = 4 and t0 = 5 - 2 = 3.
    const f32 disc = b * b - (lenSq(w) - radiusSq);
    if (!(disc >= 0.0f)) return 0;
    const f32 s = std::sqrt(disc);
    const f32 t0 = -b - s, t1 = s - b;
    f32 t;
    // An origin inside the sphere has a negative t0 and gets the exit point instead.
    if (t0 >= 0.0f) t = t0;
    else if (t1 >= 0.0f) t = t1;
    else return 0;
    const Vector3 p = madd(*o, *d, t);
    if (!finite(p)) return 0;
    if (outPoint) *outPoint = p;
    // Points outward with the radius as its length, not 1.
    if (outNormal) *outNormal = sub(p, *c);
    return 1;
}

void geomCylinderRadialNormal(Vector3* out, const Vector3* e1, const Vector3* e2,
                              const Vector3* centre, const Vector3* point) {
    const Vector3 w = sub(*point, *centre);
    // Keeps only the part across the axis. Almost on the axis it is left unscaled, as its
    // direction would be mostly rounding noise.
    Vector3 r = add(scale(*e1, dot(w, *e1)), scale(*e2, dot(w, *e2)));
    const f32 l2 = lenSq(r);
    if (l2 > 1e-7f) r = scale(r, 1.0f / std::sqrt(l2));
    *out = r;
}

i32 geomRayCylinder(const Vector3* o, const Vector3* d, const Vector3* m, const Vector3* axisIn,
                    f32 radiusSq, f32 length, f32 outT[2], Vector3 outPoints[2],
                    Vector3 outNormals[2]) {
    Vector3 axis = *axisIn;
    const f32 al = lenSq(axis);
    if (!(al > 0.0f) || !finite(*o) || !finite(*d)) return 0;
    axis = scale(axis, 1.0f / std::sqrt(al));
    Vector3 e1, e2;
    vecBasisFromNormal(&e1, &e2, &axis, 1);
    const f32 H = length * 0.5f;

    Vector3 delta = make(dot(*d, e1), dot(*d, e2), dot(*d, axis));
    const f32 dl = lenSq(delta);
    if (!(dl > 0.0f)) return 0;
    // Everything below works with a unit direction, and record turns distances back into multiples
    // of d: with d of length 4, 8 units along become t = 8 * 0.25 = 2.
    const f32 lambda = 1.0f / std::sqrt(dl);
    delta = scale(delta, lambda);
    const Vector3 w = sub(*o, *m);
    const Vector3 rho = make(dot(w, e1), dot(w, e2), dot(w, axis));

    i32 hits = 0;
    auto record = [&](f32 tDelta, const Vector3* capNormal) {
        const f32 t = tDelta * lambda;
        outT[hits] = t;
        outPoints[hits] = madd(*o, *d, t);
        if (capNormal) outNormals[hits] = *capNormal;
        else geomCylinderRadialNormal(&outNormals[hits], &e1, &e2, m, &outPoints[hits]);
        ++hits;
    };
    const Vector3 up = axis, down = neg(axis);
    const f32 radialSq = rho.x * rho.x + rho.y * rho.y;

    // Almost along the axis, A approaches 0 and the side equation cannot be divided by it, so only
    // the caps count.
    if (std::fabs(delta.z) >= 0.999999f) {
        if (radialSq < radiusSq) {
            record((H - rho.z) / delta.z, &up);
            record((-H - rho.z) / delta.z, &down);
        }
        return hits;
    }
    const f32 A = delta.x * delta.x + delta.y * delta.y;
    const f32 B = rho.x * delta.x + rho.y * delta.y;
    const f32 disc = B * B - (radialSq - radiusSq) * A;
    // Almost across the axis the cap planes cannot be divided by delta.z; the ray either runs
    // between them or misses.
    if (std::fabs(delta.z) <= 1e-6f) {
        if (!(std::fabs(rho.z) <= H) || !(disc >= 0.0f)) return 0;
        if (disc > 0.0f) {
            const f32 s = std::sqrt(disc);
            record((-B - s) / A, nullptr);
            record((s - B) / A, nullptr);
        } else {
            record(-B / A, nullptr);
        }
        return hits;
    }
    const f32 tTop = (H - rho.z) / delta.z, tBottom = (-H - rho.z) / delta.z;
    auto capInside = [&](f32 t) {
        const f32 x = rho.x + t * delta.x, y = rho.y + t * delta.y;
        // Strict, so a point exactly on the rim is left to the side roots.
        return x * x + y * y < radiusSq;
    };
    if (capInside(tTop)) record(tTop, &up);
    if (capInside(tBottom)) record(tBottom, &down);
    // Two cap hits are all a line can have, and the output arrays hold two.
    if (hits == 2) return 2;
    // Without a real side root a cap hit can only come from rounding; it still stands.
    if (!(disc >= 0.0f)) return hits;
    // Side roots belong to an endless cylinder; only those between the two cap planes are on this
    // one.
    const f32 lo = tTop < tBottom ? tTop : tBottom, hi = tTop < tBottom ? tBottom : tTop;
    f32 roots[2];
    i32 rootCount = 0;
    if (disc == 0.0f) {
        roots[rootCount++] = -B / A;
    } else {
        const f32 s = std::sqrt(disc);
        roots[rootCount++] = (-B - s) / A;
        roots[rootCount++] = (s - B) / A;
    }
    for (i32 i = 0; i < rootCount && hits < 2; ++i)
        if (roots[i] >= lo && roots[i] <= hi) record(roots[i], nullptr);
    return hits;
}

u32 geomRaySegmentCylinder(const Vector3* o, const Vector3* d, const Vector3* end0,
                           const Vector3* end1, f32 radiusSq, Vector3* outPoint,
                           Vector3* outNormal) {
    const Vector3 m = scale(add(*end0, *end1), 0.5f);
    // From the middle to one end, so the full length is twice this. Coinciding ends give a zero
    // axis, which the solver reports as no hits.
    const Vector3 axis = sub(*end1, m);
    const f32 L = 2.0f * std::sqrt(lenSq(axis));
    f32 t[2];
    Vector3 pts[2], nrm[2];
    const i32 n = geomRayCylinder(o, d, &m, &axis, radiusSq, L, t, pts, nrm);
    i32 best = -1;
    // The solver's hits can lie behind the origin and are not sorted by t, so the smallest
    // non-negative one is chosen here.
    for (i32 i = 0; i < n; ++i)
        if (t[i] >= 0.0f && (best < 0 || t[i] < t[best])) best = i;
    if (best < 0 || !finite(pts[best]) || !finite(nrm[best])) return 0;
    *outPoint = pts[best];
    *outNormal = nrm[best];
    return 1;
}

u32 geomLineIntersect2d(const f32 a0[2], const f32 a1[2], const f32 b0[2], const f32 b1[2],
                        f32 out[2], u32 flags) {
    const f32 ex = a1[0] - a0[0], ey = a1[1] - a0[1];
    const f32 fx = b1[0] - b0[0], fy = b1[1] - b0[1];
    const f32 den = ex * fy - fx * ey;
    // Parallel lines, overlapping ones included, and zero-length inputs give no intersection.
    if (den == 0.0f) return 0;
    const f32 dy = a0[1] - b0[1], dx = a0[0] - b0[0];
    // s runs along the first line and t along the second. For (0,0)-(4,0) against (1,-1)-(1,1),
    // den = 8, s = 2/8 = 0.25 and t = 4/8 = 0.5, meeting at (1,0). Flag 1 lifts the 0..1 limit on
    // s, flag 2 the one on t.
    const f32 s = (dy * fx - dx * fy) / den;
    if (!(flags & 1) && !(s >= 0.0f && s <= 1.0f)) return 0;
    const f32 t = (dy * ex - dx * ey) / den;
    if (!(flags & 2) && !(t >= 0.0f && t <= 1.0f)) return 0;
    const f32 x = a0[0] + s * ex, y = a0[1] + s * ey;
    if (!finite(x) || !finite(y)) return 0;
    out[0] = x;
    out[1] = y;
    return 1;
}

u32 geomPointInTriangle2d(f32 px, f32 py, f32 ax, f32 ay, f32 bx, f32 by, f32 cx, f32 cy) {
    const f32 pts[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
    bool allBelow = true, allAbove = true;
    for (i32 i = 0; i < 3; ++i) {
        const f32* P = pts[i];
        const f32* Q = pts[(i + 1) % 3];
        const f32 Ex = P[0] - Q[0], Ey = P[1] - Q[1];
        // Dividing by the edge length makes this a signed distance, so points up to 0.005 outside
        // an edge still pass. Two equal corners give 0/0, and the NaN clears both flags.
        const f32 delta = (Ey * (px - P[0]) - Ex * (py - P[1])) / mathSqrtSafe(Ex * Ex + Ey * Ey);
        if (!(delta < 0.005f)) allBelow = false;
        if (!(delta > -0.005f)) allAbove = false;
    }
    return allBelow || allAbove ? 1u : 0u;
}
