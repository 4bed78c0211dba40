// Rays and points against collision polygons and glass panes, tested in each polygon's
// own 2D projection.
#include <cstring>

#include "core/geomint.h"
#include "core/geomtypes.h"

using namespace geomv;

namespace {

// Sign classes of one edge walk: every cross <= 0, every cross > 0.
struct CrossWalk {
    // Both flags start true and can only be cleared, so the order of the edges does not matter. A
    // cross of exactly 0, a point on the edge line, clears allPositive but not allNonPositive.
    bool allNonPositive = true;
    bool allPositive = true;
    void add(f32 c) {
        if (c > 0.0f) allNonPositive = false;
        if (!(c > 0.0f)) allPositive = false;
    }
};

// A hit point in 16-bit mesh units, truncated toward zero and held to the i16 range
// (a point beyond it lies outside every vertex anyway).
i32 meshUnits(f32 world, f32 origin) {
    // A mesh unit is 1/1024 of a world unit: world 2.5 with origin 1.0 gives 1536.
    const f32 x = (world - origin) * 1024.0f;
    // The range is enforced before the cast, since converting an out-of-range float to an integer
    // is undefined. The negated test also sends NaN to -32768.
    if (!(x > -32768.0f)) return -32768;
    if (!(x < 32767.0f)) return 32767;
    return static_cast<i32>(x);
}

void rawVertex(const GeomModelPoly* p, i32 k, i32 out[3]) {
    i16 raw[3];
    // Compressed vertices are 8 bytes apart with three i16 coordinates first. The copy avoids any
    // alignment demand on the buffer, and the index must already be known to be non-negative.
    std::memcpy(raw, static_cast<const u8*>(p->vertices) + 8 * static_cast<iptr>(p->indices[k]),
                sizeof raw);
    out[0] = raw[0]; out[1] = raw[1]; out[2] = raw[2];
}

// Cross products in 64 bits: the same signs as 32-bit ones wherever those do not overflow.
template <class Visit> void modelPolyWalk(const GeomModelPoly* p, f32 hu, f32 hv, Visit visit) {
    const i32 n = p->count;
    if (p->compressed) {
        // The point is moved into mesh units instead of the vertices into world units, so the
        // vertices stay exact and the signs of the crosses carry no rounding error.
        const i64 iu = meshUnits(hu, at(*p->origin, p->u)), iv = meshUnits(hv, at(*p->origin, p->v));
        i32 prev[3], cur[3];
        // The walk starts at the last vertex, so the first edge visited is the closing one.
        rawVertex(p, n - 1, prev);
        for (i32 k = 0; k < n; ++k) {
            rawVertex(p, k, cur);
            const i64 c = (iu - prev[p->u]) * static_cast<i64>(cur[p->v] - prev[p->v]) -
                          (iv - prev[p->v]) * static_cast<i64>(cur[p->u] - prev[p->u]);
            // Only the sign is passed on, so the visitor must not read a size from it.
            visit(c > 0 ? 1.0f : (c < 0 ? -1.0f : 0.0f));
            std::memcpy(prev, cur, sizeof prev);
        }
        return;
    }
    Vector3 prev = geomModelPolyVertex(p, n - 1);
    for (i32 k = 0; k < n; ++k) {
        const Vector3 cur = geomModelPolyVertex(p, k);
        visit((hu - at(prev, p->u)) * (at(cur, p->v) - at(prev, p->v)) -
              (hv - at(prev, p->v)) * (at(cur, p->u) - at(prev, p->u)));
        prev = cur;
    }
}

}  // namespace

u32 geomInsideFloat(const Vector3* verts, i32 count, i32 u, i32 v, f32 hu, f32 hv) {
    // An empty outline counts as containing every point, and the return keeps the next line from
    // indexing before the array.
    if (count < 1) return 1;
    const Vector3* prev = &verts[count - 1];
    for (i32 k = 0; k < count; ++k) {
        const Vector3* cur = &verts[k];
        // Negative when the point is to the left of prev -> cur with u to the right and v up. For
        // the edge (0,0) to (1,0) and the point (0.5,0.5) it is 0.5*0 - 0.5*1 = -0.5, so an
        // outline running counter-clockwise contains the point.
        const f32 c = (hu - at(*prev, u)) * (at(*cur, v) - at(*prev, v)) -
                      (hv - at(*prev, v)) * (at(*cur, u) - at(*prev, u));
        // Written negated so that NaN is refused too; a point exactly on an edge passes.
        if (!(c <= 0.0f)) return 0;
        prev = cur;
    }
    return 1;
}

u32 geomModelPolyInside(const GeomModelPoly* p, f32 hu, f32 hv) {
    CrossWalk w;
    // Visits every edge even after one has failed, since the walk has no early exit.
    modelPolyWalk(p, hu, hv, [&](f32 c) { w.add(c); });
    return w.allNonPositive ? 1u : 0u;
}

u32 geomPaneInside(const GeomPane* p, f32 hu, f32 hv) {
    // Needs at least one vertex, which geomPaneOpen has checked before the callers here get this
    // far.
    Vector3 prev = geomPaneVertex(p, p->count - 1);
    for (i32 k = 0; k < p->count; ++k) {
        const Vector3 cur = geomPaneVertex(p, k);
        const f32 c = (hu - at(prev, p->u)) * (at(cur, p->v) - at(prev, p->v)) -
                      (hv - at(prev, p->v)) * (at(cur, p->u) - at(prev, p->u));
        if (!(c <= 0.0f)) return 0;
        prev = cur;
    }
    return 1;
}

u32 geomRayQueryModelPoly(RayQuery* ray, const void* vertices, const ModelCollision* mesh,
                          const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly,
                          u32 oneSided, Vector3* outPoint, Vector3* outNormal) {
    GeomModelPoly p;
    if (!geomModelPolyOpen(&p, vertices, mesh, meshOrigin, compressed, poly)) return 0;
    const Vector3& o = ray->origin;
    const Vector3& d = ray->dir;
    const f32 den = dot(p.normal, d);
    if (den == 0.0f) return 0;
    // One-sided polygons are hit only by rays travelling against the normal.
    if (oneSided && !(den < 0.0f)) return 0;
    const Vector3 last = geomModelPolyVertex(&p, p.count - 1);
    // The normal comes from bytes and need not be exactly unit length; its length cancels in this
    // quotient.
    const f32 t = (dot(p.normal, last) - dot(p.normal, o)) / den;
    // maxT is the nearest hit so far, so a polygon further along the ray is dropped before the
    // edge walk. An equal distance still passes.
    if (!(t >= 0.0f && t <= ray->maxT)) return 0;
    const f32 hu = at(o, p.u) + t * at(d, p.u);
    const f32 hv = at(o, p.v) + t * at(d, p.v);
    CrossWalk w;
    modelPolyWalk(&p, hu, hv, [&](f32 c) { w.add(c); });
    // A two-sided polygon may be wound either way as seen in its projection, so all crosses on one
    // side are enough.
    const bool inside = oneSided ? w.allNonPositive : (w.allNonPositive || w.allPositive);
    if (!inside) return 0;
    const Vector3 hit = madd(o, d, t);
    // Needed after the walk, because NaN crosses count there as non-positive.
    if (!finite(hit)) return 0;
    // Shortened only once every test has passed, so running the same ray over many polygons leaves
    // the nearest hit in the outputs.
    ray->maxT = t;
    if (outPoint) *outPoint = hit;
    if (outNormal) *outNormal = p.normal;
    return 1;
}

u32 geomPointInModelPoly(const Vector3* pt, const void* vertices, const ModelCollision* mesh,
                         const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly) {
    GeomModelPoly p;
    if (!geomModelPolyOpen(&p, vertices, mesh, meshOrigin, compressed, poly)) return 0;
    // Only the projection is tested; how far the point lies from the polygon's plane plays no
    // part.
    return geomModelPolyInside(&p, at(*pt, p.u), at(*pt, p.v));
}

u32 geomPointInPane(const Vector3* pt, const FxGlassPane* pane) {
    GeomPane p;
    if (!geomPaneOpen(&p, pane)) return 0;
    // As with model polygons, distance from the pane's plane is ignored.
    return geomPaneInside(&p, at(*pt, p.u), at(*pt, p.v));
}

u32 geomRayPane(const Vector3* o, const Vector3* d, f32 maxDistSq, const FxGlassPane* pane,
                Vector3* outPoint, f32* outDistSq) {
    GeomPane p;
    if (!geomPaneOpen(&p, pane)) return 0;
    const f32 den = dot(*d, p.normal);
    if (den == 0.0f) return 0;
    const Vector3 v0 = geomPaneVertex(&p, 0);
    const f32 t = (dot(p.normal, v0) - dot(p.normal, *o)) / den;
    if (!(t >= 0.0f)) return 0;
    // d may have any length: d = (0,0,2) with t = 3 gives 4 * 9 = 36, a distance of 6.
    const f32 distSq = lenSq(*d) * t * t;
    // Written before the range and outline tests, so the caller can receive a distance even when
    // the result is 0.
    if (outDistSq) *outDistSq = distSq;
    if (!(distSq <= maxDistSq)) return 0;
    const Vector3 hit = madd(*o, *d, t);
    if (!finite(hit)) return 0;
    if (!geomPaneInside(&p, at(hit, p.u), at(hit, p.v))) return 0;
    if (outPoint) *outPoint = hit;
    return 1;
}
