// Segments against spheres and capsules, and rays against upright cylinders: the body tests
// of shots and thrown objects.
#include <cmath>

#include "core/geomint.h"

using namespace geomv;

namespace {

// Smallest t in [0, 1] at which from + t * d lies within r of c: -1 when never.
f32 segmentSphereT(const Vector3& from, const Vector3& d, const Vector3& c, f32 rSq) {
    const Vector3 w = sub(from, c);
    const f32 c0 = lenSq(w) - rSq;
    // Comes before the length check, so a start inside the sphere hits at 0 even when the segment
    // has no length.
    if (c0 <= 0.0f) return 0.0f;
    const f32 a = lenSq(d);
    if (!(a > 0.0f)) return -1.0f;
    const f32 b = dot(w, d);
    // Starting outside and not moving closer, the segment can never enter.
    if (b >= 0.0f) return -1.0f;
    const f32 disc = b * b - a * c0;
    if (disc < 0.0f) return -1.0f;
    // The smaller root is the entry, and it is positive because c0 > 0 and b < 0. From x = -5 with
    // d = (10,0,0) and radius 2 around the origin, t = (50 - 20) / 100 = 0.3, at x = -2.
    const f32 t = (-b - std::sqrt(disc)) / a;
    return t <= 1.0f ? t : -1.0f;
}

}  // namespace

u32 geomSegmentSphere(const Vector3* centre, f32 radius, const Vector3* origin, const Vector3* dir, f32 length,
                      Vector3* outPoint, f32* outFraction) {
    if (!finite(*centre) || !finite(*origin) || !finite(*dir) || !finite(radius) || !finite(length)) return 0;
    if (!(length > 0.0f)) return 0;
    // Scaling by length first makes t a fraction of the whole segment, which is why the hit point
    // below uses t * length.
    const f32 t = segmentSphereT(*origin, scale(*dir, length), *centre, radius * radius);
    if (t < 0.0f) return 0;
    if (outPoint) *outPoint = madd(*origin, *dir, t * length);
    if (outFraction) *outFraction = t;
    return 1;
}

u32 geomSegmentCapsule(const Vector3* from, const Vector3* to, const Vector3* a, const Vector3* b, f32 radiusSq,
                       Vector3* outPoint, Vector3* outNormal, f32* outT) {
    const Vector3 d = sub(*to, *from);
    const Vector3 axis = sub(*b, *a);
    const f32 axisSq = lenSq(axis);
    if (geomSegmentMissesCapsule(*from, d, lenSq(d), *a, *b, radiusSq)) return 0;
    // Not a number anywhere fails every comparison above and is refused here.
    if (!finite(*from) || !finite(*to) || !finite(*a) || !finite(*b) || !finite(radiusSq) || radiusSq < 0.0f)
        return 0;
    f32 best = -1.0f;
    // A caller asking only whether it meets has its answer at the first entry found.
    const bool meetsOnly = !outPoint && !outNormal && !outT;
    // The side of the core: the entry into the infinite cylinder, kept when it lies between the ends.
    if (axisSq > 0.0f) {
        const Vector3 w = sub(*from, *a);
        const f32 dd = dot(d, axis), wd = dot(w, axis);
        // Removing the part along the axis reduces the endless cylinder to a circle test.
        const Vector3 dp = sub(d, scale(axis, dd / axisSq));
        const Vector3 wp = sub(w, scale(axis, wd / axisSq));
        const f32 qa = lenSq(dp), qb = dot(wp, dp), qc = lenSq(wp) - radiusSq;
        if (qa > 0.0f && qc > 0.0f) {
            const f32 disc = qb * qb - qa * qc;
            if (disc >= 0.0f && qb < 0.0f) {
                const f32 t = (-qb - std::sqrt(disc)) / qa;
                // Where the entry lies along the core, 0 at a and 1 at b. With a core from (0,0,0)
                // to (0,4,0), radiusSq 1 and a path from (-3,1,0) to (1,1,0), t = (12 - 4) / 16 =
                // 0.5 and s = 4/16 = 0.25.
                const f32 s = (wd + t * dd) / axisSq;
                if (t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f) best = t;
            }
        } else if (qc <= 0.0f) {
            // The start is already within the radius of the axis line. Between the ends it is
            // inside the capsule; past them the path can only enter through a cap.
            const f32 s = wd / axisSq;
            if (s >= 0.0f && s <= 1.0f) best = 0.0f;
        }
    }
    if (meetsOnly && best >= 0.0f) return 1;
    // The two end caps.
    for (const Vector3* end : {a, b}) {
        const f32 t = segmentSphereT(*from, d, *end, radiusSq);
        if (t >= 0.0f && meetsOnly) return 1;
        // The capsule is the union of side and caps, so the earliest entry into one of them is the
        // entry into the whole.
        if (t >= 0.0f && (best < 0.0f || t < best)) best = t;
    }
    if (best < 0.0f) return 0;
    if (meetsOnly) return 1;
    const Vector3 p = madd(*from, d, best);
    Vector3 closest;
    // The nearest core point gives the normal for side and caps alike.
    geomPointSegmentDistSq(&p, a, b, &closest, nullptr);
    Vector3 n = sub(p, closest);
    const f32 nl = lenSq(n);
    // A start exactly on the core has no outward direction, so the normal faces back along the
    // path; if the path has no length either, it stays zero.
    if (nl > 0.0f) n = scale(n, 1.0f / std::sqrt(nl));
    else if (lenSq(d) > 0.0f) n = scale(d, -1.0f / std::sqrt(lenSq(d)));
    if (outPoint) *outPoint = p;
    if (outNormal) *outNormal = n;
    if (outT) *outT = best;
    return 1;
}

u32 geomRayVerticalCylinder(const Vector3* origin, const Vector3* dir, const Vector3* centre, f32 radiusSq, f32 yMin,
                            f32 yMax, Vector3* outPoint, Vector3* outNormal) {
    if (!finite(*origin) || !finite(*dir) || !finite(*centre) || !finite(radiusSq)) return 0;
    const f32 wx = origin->x - centre->x, wz = origin->z - centre->z;
    const f32 a = dir->x * dir->x + dir->z * dir->z;
    // A vertical ray never crosses the side wall, and there are no end caps to hit.
    if (!(a > 0.0f)) return 0;
    const f32 b = wx * dir->x + wz * dir->z;
    const f32 c = wx * wx + wz * wz - radiusSq;
    const f32 disc = b * b - a * c;
    if (disc < 0.0f) return 0;
    const f32 s = std::sqrt(disc);
    // The nearer wall comes first, and if its height is out of range the far wall is tried. With
    // radius 1 around the origin, heights 0..2, origin (-2,4,0) and dir (1,-1,0), t = 1 is at y =
    // 3 and is skipped, while t = 3 hits (1,1,0).
    for (const f32 t : {(-b - s) / a, (s - b) / a}) {
        if (t < 0.0f) continue;
        const Vector3 p = madd(*origin, *dir, t);
        if (p.y < yMin || p.y > yMax) continue;
        if (outPoint) *outPoint = p;
        if (outNormal) {
            Vector3 n = {p.x - centre->x, 0.0f, p.z - centre->z};
            const f32 l = lenSq(n);
            *outNormal = l > 0.0f ? scale(n, 1.0f / std::sqrt(l)) : n;
        }
        return 1;
    }
    return 0;
}
