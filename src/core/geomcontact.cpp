// Contacts of spheres and capsules with spheres, capsules, boxes, collision polygons and
// glass panes.
#include <cmath>

#include "core/geomint.h"
#include "core/mathutil.h"
#include "core/geomtypes.h"
#include "platform/win32_log.h"

using namespace geomv;

namespace {

// The core is the segment swept by the radius to make the capsule. halfHeight includes the round
// cap, hence the subtraction: 36 with a radius of 16 puts the ends 20 from the centre. Row 1 of
// the matrix is the capsule's axis and must have unit length for the ends to land there.
void capsuleCore(const Vector3* c, const CapsuleDims* dims, const Matrix4* m, Vector3* top,
                 Vector3* bottom) {
    const f32 k = dims->halfHeight - dims->radius;
    *top = madd(*c, row(m, 1), k);
    *bottom = madd(*c, row(m, 1), -k);
}

// The last gate before outputs are written in the functions below: a division by a vanishing
// length shows up here as an infinity or NaN and turns into no contact.
bool contactFinite(const Vector3& p, const Vector3& n, f32 depth) {
    return finite(p) && finite(n) && finite(depth);
}

struct CoreEdge {
    Vector3 corePoint;
    // Points from the edge to the core, so scaling it to unit length gives a normal that pushes
    // the capsule away from the edge.
    Vector3 diff;   // corePoint - edgePoint
    f32 d2;
};

// Closest points of the core (top -> bottom) and an edge, by the clamped method.
CoreEdge coreEdgeClosest(const Vector3& top, const Vector3& bottom, const Vector3& e0,
                         const Vector3& e1) {
    const Vector3 u = sub(bottom, top), v = sub(e1, e0), w = sub(top, e0);
    f32 sc, tc;
    // The solver gets the dot products alone and returns a fraction along each segment, sc from
    // top to bottom and tc from e0 to e1.
    geomSegmentClosestPoints(dot(u, u), dot(u, v), dot(v, v), dot(u, w), dot(v, w), &sc, &tc);
    CoreEdge r;
    r.corePoint = madd(top, u, sc);
    r.diff = sub(r.corePoint, madd(e0, v, tc));
    r.d2 = lenSq(r.diff);
    return r;
}

// Points are `stride` floats apart, but the depths are packed one after another.
void putContact(f32* outPoints, i32 stride, f32* outDepths, i32 n, const Vector3& p, f32 depth) {
    put(outPoints + n * stride, p);
    outDepths[n] = depth;
}

}  // namespace

// Places the contact on the plane of the circle where the two surfaces meet. The normal points
// from B to A, and each output may be null.
u32 geomSphereSphere(const Vector3* cA, f32 rA, const Vector3* cB, f32 rB, Vector3* outPoint,
                     Vector3* outNormal, f32* outDepth) {
    const Vector3 d = sub(*cB, *cA);
    const f32 L2 = lenSq(d);
    const f32 rs = rA + rB;
    if (!(L2 <= rs * rs)) return 0;
    // The circle's plane as a fraction of the way from cA to cB. Radii of 5 and 5 at distance 6
    // give k = 0.5. Coincident centres divide by zero, and the infinity or NaN fails the range
    // test below.
    const f32 k = ((rA * rA - rB * rB) / L2 + 1.0f) * 0.5f;
    if (!(k >= 0.0f && k <= 1.0f)) return 0;
    // The squared radius of that circle. In the same example it is 25 - 0.25 * 36 = 16, so the
    // depth comes out as -4: it is minus the circle's radius and not the overlap of 4 + 0 along
    // the centre line by construction.
    const f32 h2 = rA * rA - k * k * L2;
    if (!(h2 >= 0.0f)) return 0;
    const Vector3 p = madd(*cA, d, k);
    const Vector3 n = scale(d, -1.0f / std::sqrt(L2));
    const f32 depth = -mathSqrtSafe(h2);
    if (!contactFinite(p, n, depth)) return 0;
    if (outPoint) *outPoint = p;
    if (outNormal) *outNormal = n;
    if (outDepth) *outDepth = depth;
    return 1;
}

// The sphere is tested against the nearest core point Q, as if against another sphere of the
// capsule's radius. The contact lies on the capsule's surface and the normal points from the
// capsule to the sphere. outPoint and outNormal must not be null; outDepth may be.
u32 geomSphereCapsule(const Vector3* P, f32 rs, const Vector3* C, const CapsuleDims* dims,
                      const Matrix4* m, Vector3* outPoint, Vector3* outNormal, f32* outDepth) {
    Vector3 top, bottom, Q;
    capsuleCore(C, dims, m, &top, &bottom);
    const f32 r = dims->radius;
    const f32 d2 = geomPointSegmentDistSq(P, &top, &bottom, &Q, nullptr);
    const f32 s = (rs + r) * (rs + r) - d2;
    if (!(s >= 0.0f)) return 0;
    const Vector3 nv = sub(*P, Q);
    const f32 l2 = lenSq(nv);
    // A sphere centre practically on the core gives no direction to normalise, so the capsule's
    // axis is used.
    const Vector3 n = l2 < 1e-5f ? row(m, 1) : scale(nv, 1.0f / std::sqrt(l2));
    const Vector3 p = madd(Q, n, r);
    // Not the linear overlap: radii of 3 and 2 at distance 4 give s = 25 - 16 = 9 and a depth of
    // -3, while the surfaces overlap by 1.
    const f32 depth = -std::sqrt(s);
    if (!contactFinite(p, n, depth)) return 0;
    *outPoint = p;
    *outNormal = n;
    if (outDepth) *outDepth = depth;
    return 1;
}

// Reduces both capsules to their cores and compares the distance between them with the sum of the
// radii. The normal points from A to B and the contact lies on A's surface, so swapping the
// arguments changes both.
u32 geomCapsuleCapsule(const Vector3* cA, const CapsuleDims* dimsA, const Matrix4* frameA,
                       const Vector3* cB, const CapsuleDims* dimsB, const Matrix4* frameB,
                       Vector3* outPoint, Vector3* outNormal, f32* outDepth) {
    Vector3 topA, botA, topB, botB, QA, QB;
    capsuleCore(cA, dimsA, frameA, &topA, &botA);
    capsuleCore(cB, dimsB, frameB, &topB, &botB);
    const f32 d2 = geomSegmentSegmentDistSq(&topA, &botA, &topB, &botB, &QA, &QB);
    const f32 rsum = dimsA->radius + dimsB->radius;
    if (!(rsum * rsum - d2 >= 0.0f)) return 0;
    const Vector3 nv = sub(QB, QA);
    const f32 l2 = lenSq(nv);
    // Cores that touch or cross leave no usable difference, and A's axis takes its place.
    const Vector3 n = l2 < 1e-5f ? row(frameA, 1) : scale(nv, 1.0f / std::sqrt(l2));
    const Vector3 p = madd(QA, n, dimsA->radius);
    // Unlike geomSphereCapsule this is the linear overlap: a distance of 4 with radii of 3 and 2
    // gives -1.
    const f32 depth = mathSqrtSafe(d2) - rsum;
    if (!contactFinite(p, n, depth)) return 0;
    *outPoint = p;
    *outNormal = n;
    if (outDepth) *outDepth = depth;
    return 1;
}

u32 geomSphereBox(const Vector3* S, f32 r, const Vector3* C, const Vector3* half, const Matrix4* m,
                  Vector3* outPoint, Vector3* outNormal, f32* outDepth) {
    const Vector3 w = sub(*S, *C);
    f32 l[3], q[3];
    bool outside = false;
    // Takes the centre into the box's own axes and clamps it to the half extents, which gives the
    // closest point of the box. If no coordinate had to be clamped, the centre is inside or on the
    // surface.
    for (i32 i = 0; i < 3; ++i) {
        l[i] = dot(w, row(m, i));
        const f32 h = at(*half, i);
        q[i] = l[i];
        if (q[i] > h) { q[i] = h; outside = true; }
        else if (q[i] < -h) { q[i] = -h; outside = true; }
    }
    Vector3 p, n;
    f32 depth;
    if (!outside) {
        // With the centre inside, there is no vector from the surface to it, so the axis of the
        // largest absolute coordinate supplies the normal and the coordinate's sign picks the
        // face. Ties go to the earlier axis. The contact is the sphere's centre, and the depth is
        // the distance to that face plus the radius: a half extent of 10, a coordinate of 8 and a
        // radius of 3 give -5.
        i32 k = std::fabs(l[1]) > std::fabs(l[0]) ? 1 : 0;
        if (std::fabs(l[2]) > std::fabs(l[k])) k = 2;
        n = l[k] > 0.0f ? row(m, k) : neg(row(m, k));
        p = *S;
        depth = -((at(*half, k) - std::fabs(l[k])) + r);
    } else {
        Vector3 qw = make(q[0], q[1], q[2]);
        // The clamped point goes back to world axes, still relative to the box centre, so it can
        // be subtracted from w.
        mtxRotateVector(m, &qw);
        const Vector3 e = sub(w, qw);
        const f32 d2 = lenSq(e);
        if (!(r * r - d2 >= 0.0f)) return 0;
        const f32 el = std::sqrt(d2);
        p = add(*C, qw);
        // A length that rounding has brought to zero makes this non-finite, and contactFinite then
        // refuses the contact.
        n = scale(e, 1.0f / el);
        depth = el - r;
    }
    if (!contactFinite(p, n, depth)) return 0;
    *outPoint = p;
    *outNormal = n;
    *outDepth = depth;
    return 1;
}

// The contact is put on the capsule's surface, a full radius from the core towards the edge, and
// the normal points from the edge to the core. An edge exactly at the radius gives no contact,
// because the comparison is strict.
u32 geomEdgeCapsule(const Vector3* e0, const Vector3* e1, const Vector3* C, const CapsuleDims* dims,
                    const Matrix4* m, Vector3* outPoint, Vector3* outNormal, f32* outDepth) {
    Vector3 top, bottom;
    capsuleCore(C, dims, m, &top, &bottom);
    const f32 r = dims->radius;
    const CoreEdge ce = coreEdgeClosest(top, bottom, *e0, *e1);
    if (!(ce.d2 < r * r)) return 0;
    // An edge through the core has no direction of its own: the capsule axis stands in.
    const Vector3 n = ce.d2 > 1e-7f ? scale(ce.diff, 1.0f / std::sqrt(ce.d2)) : row(m, 1);
    const Vector3 p = madd(ce.corePoint, n, -r);
    const f32 depth = mathSqrtSafe(ce.d2) - r;
    if (!contactFinite(p, n, depth)) return 0;
    *outPoint = p;
    *outNormal = n;
    *outDepth = depth;
    return 1;
}

// Tries the twelve box edges against the capsule, then the two cap spheres against the box; the
// second step finds a capsule resting on the middle of a face, away from the edges. Contacts
// aren't merged, so neighbouring edges can report nearly the same point. There is a single normal,
// that of the last contact added, so a cap's replaces an edge's.
i32 geomCapsuleBox(const Vector3* bc, const Vector3* half, const Matrix4* bf, const Vector3* cc,
                   const CapsuleDims* dims, const Matrix4* cf, f32* outPoints, Vector3* outNormal,
                   f32* outDepths, i32 maxContacts, i32 pointStride) {
    // Box edges as corner signs (x, y, z), start then end.
    static const i8 edges[12][2][3] = {
        {{-1, -1, -1}, {-1, -1, +1}}, {{-1, -1, +1}, {+1, -1, +1}},
        {{+1, -1, +1}, {+1, -1, -1}}, {{+1, -1, -1}, {-1, -1, -1}},
        {{-1, +1, -1}, {-1, +1, +1}}, {{-1, +1, +1}, {+1, +1, +1}},
        {{+1, +1, +1}, {+1, +1, -1}}, {{+1, +1, -1}, {-1, +1, -1}},
        {{-1, -1, -1}, {-1, +1, -1}}, {{-1, -1, +1}, {-1, +1, +1}},
        {{+1, -1, +1}, {+1, +1, +1}}, {{+1, -1, -1}, {+1, +1, -1}},
    };
    i32 n = 0;
    if (maxContacts <= 0) return 0;
    Vector3 axes[3];
    // The axes carry the half extents, so a corner is the centre plus or minus each of them
    // according to its signs.
    for (i32 i = 0; i < 3; ++i) axes[i] = scale(row(bf, i), at(*half, i));
    auto corner = [&](const i8 s[3]) {
        Vector3 p = *bc;
        for (i32 i = 0; i < 3; ++i) p = madd(p, axes[i], s[i]);
        return p;
    };
    Vector3 p, nrm;
    f32 depth;
    // The limit is tested before each shape, so a full list ends the search and later edges and
    // caps go untried.
    for (i32 e = 0; e < 12 && n < maxContacts; ++e) {
        const Vector3 a = corner(edges[e][0]), b = corner(edges[e][1]);
        if (geomEdgeCapsule(&a, &b, cc, dims, cf, &p, &nrm, &depth)) {
            putContact(outPoints, pointStride, outDepths, n++, p, depth);
            *outNormal = nrm;
        }
    }
    Vector3 top, bottom;
    capsuleCore(cc, dims, cf, &top, &bottom);
    const Vector3* ends[2] = {&top, &bottom};
    for (i32 k = 0; k < 2 && n < maxContacts; ++k) {
        if (geomSphereBox(ends[k], dims->radius, bc, half, bf, &p, &nrm, &depth)) {
            putContact(outPoints, pointStride, outDepths, n++, p, depth);
            *outNormal = nrm;
        }
    }
    return n;
}

namespace {

// The capsule-polygon plan over a polygon whose vertices are floats in `verts`.
struct CapsulePolyPlan {
    const CapsuleQuery* q;
    const Vector3* verts;
    i32 count;
    i32 u, v;
    Vector3 n;
    f32 sTop, sBot;
};

// Edge contacts, then end caps, then the crossing (see geomCapsuleQueryModelPoly).
i32 capsulePolyContacts(const CapsulePolyPlan& pl, f32* outPoints, f32* outDepths,
                        Vector3* outNormal, i32 maxContacts, i32 stride) {
    const CapsuleQuery* q = pl.q;
    const f32 r = q->radius;
    const Vector3 u = sub(q->bottom, q->top);
    i32 n = 0;
    // Starting from the last vertex makes the first pass test the closing edge.
    const Vector3* prev = &pl.verts[pl.count - 1];
    for (i32 k = 0; k < pl.count; ++k) {
        const Vector3* cur = &pl.verts[k];
        const CoreEdge ce = coreEdgeClosest(q->top, q->bottom, *prev, *cur);
        if (ce.d2 < r * r && n < maxContacts) {
            Vector3 nrm;
            f32 dist;
            if (ce.d2 <= 1.1920929e-07f) {
                // The core meets the edge, so their difference has no direction; the cross product
                // gives one at right angles to both.
                nrm = cross(u, sub(*cur, *prev));
                const f32 l2 = lenSq(nrm);
                // A core with no length or one along the edge: the face normal stands in.
                nrm = l2 > 1e-7f ? scale(nrm, 1.0f / std::sqrt(l2)) : pl.n;
                // The squared distance is practically zero here and stands for the distance
                // itself, which leaves the point on the core and the depth at about -r.
                dist = ce.d2;
            } else {
                dist = std::sqrt(ce.d2);
                nrm = scale(ce.diff, 1.0f / dist);
            }
            // Steps back from the core by the true distance, so the contact lies on the polygon's
            // edge and not on the capsule's surface as in geomEdgeCapsule.
            const Vector3 p = madd(ce.corePoint, nrm, -dist);
            const f32 depth = dist - r;
            if (contactFinite(p, nrm, depth)) {
                putContact(outPoints, stride, outDepths, n++, p, depth);
                *outNormal = nrm;
            }
        }
        prev = cur;
    }
    const Vector3* ends[2] = {&q->top, &q->bottom};
    const f32 sEnd[2] = {pl.sTop, pl.sBot};
    for (i32 k = 0; k < 2 && n < maxContacts; ++k) {
        // A cap counts when its centre is in front of the plane by no more than the radius. An end
        // behind the plane is left to the crossing test below.
        if (!(sEnd[k] > 0.0f && sEnd[k] <= r)) continue;
        // The cap's furthest point towards the plane. With r = 16 and a distance of 10 it lies 6
        // behind the plane, and the depth is -6.
        const Vector3 foot = madd(*ends[k], pl.n, -r);
        if (!geomInsideFloat(pl.verts, pl.count, pl.u, pl.v, at(foot, pl.u), at(foot, pl.v))) continue;
        putContact(outPoints, stride, outDepths, n++, foot, sEnd[k] - r);
        *outNormal = pl.n;
    }
    // The ends lie on opposite sides, so the core pierces the plane. One distance is strictly
    // negative, which keeps a + b above zero. With sTop = 6 and sBot = -2, the crossing is 6 / 8
    // of the way down from the top.
    if (n < maxContacts && ((pl.sTop >= 0.0f) != (pl.sBot >= 0.0f))) {
        const f32 a = std::fabs(pl.sTop), b = std::fabs(pl.sBot);
        const Vector3 P = madd(q->top, u, a / (a + b));
        if (finite(P) && geomInsideFloat(pl.verts, pl.count, pl.u, pl.v, at(P, pl.u), at(P, pl.v))) {
            putContact(outPoints, stride, outDepths, n++, P,
                       (pl.sTop < pl.sBot ? pl.sTop : pl.sBot) - r);
            *outNormal = pl.n;
        }
    }
    return n;
}

// Checked before any plane distance is formed, because NaN would slip through the early
// rejections, whose comparisons would all be false.
bool capsuleQueryFinite(const CapsuleQuery* q) {
    return finite(q->top) && finite(q->bottom) && finite(q->centre) && finite(q->radius);
}

}  // namespace

// Orients the polygon, rejects capsules clear of its plane and hands the rest to
// capsulePolyContacts. Returns the number of contacts, 0 also when the query isn't finite, the
// polygon can't be opened or no scratch block is had. pointStride counts floats.
i32 geomCapsuleQueryModelPoly(const CapsuleQuery* q, f32* outPoints, f32* outDepths,
                              Vector3* outNormal, u32 oneSided, i32 maxContacts, i32 pointStride,
                              const void* vertices, const ModelCollision* mesh,
                              const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly) {
    GeomModelPoly mp;
    if (maxContacts <= 0 || !capsuleQueryFinite(q)) return 0;
    if (!geomModelPolyOpen(&mp, vertices, mesh, meshOrigin, compressed, poly)) return 0;
    GeomScratch scratch;
    if (!scratch.p) return 0;
    Vector3* verts = static_cast<Vector3*>(scratch.p);   // 127 vertices at most: 1,524 bytes
    CapsulePolyPlan pl;
    pl.q = q;
    pl.verts = verts;
    pl.count = mp.count;
    pl.u = mp.u;
    pl.v = mp.v;
    pl.n = mp.normal;
    // The plane's offset, so a signed distance is dot(n, point) - off. Negating n means negating
    // off as well.
    f32 off = dot(pl.n, geomModelPolyVertex(&mp, mp.count - 1));
    pl.sTop = dot(pl.n, q->top) - off;
    pl.sBot = dot(pl.n, q->bottom) - off;
    const f32 r = q->radius;
    // A two-sided polygon first turns to face a capsule centred behind it, so that one
    // wholly behind it is tested like one in front.
    if (oneSided || dot(pl.n, q->centre) - off >= 0.0f) {
        // Clear if both ends are more than a radius in front, or both behind. For a one-sided
        // polygon, the second half lets a capsule whose core has wholly passed through go without
        // contact.
        if ((pl.sTop > r && pl.sBot > r) || (pl.sTop < 0.0f && pl.sBot < 0.0f)) return 0;
        for (i32 k = 0; k < mp.count; ++k) verts[k] = geomModelPolyVertex(&mp, k);
    } else {
        pl.n = neg(pl.n);
        off = -off;
        pl.sTop = dot(pl.n, q->top) - off;
        pl.sBot = dot(pl.n, q->bottom) - off;
        if ((pl.sTop > r && pl.sBot > r) || (pl.sTop < 0.0f && pl.sBot < 0.0f)) return 0;
        for (i32 k = 0; k < mp.count; ++k) verts[k] = geomModelPolyVertex(&mp, mp.count - 1 - k);
        // The reversed vertices wind the other way on the same projection: swapping its
        // axes keeps the inside test's sign.
        pl.u = mp.v;
        pl.v = mp.u;
    }
    return capsulePolyContacts(pl, outPoints, outDepths, outNormal, maxContacts, pointStride);
}

i32 geomCapsuleQueryPane(f32* outPoints, f32* outDepth, Vector3* outNormal, i32 maxContacts,
                         i32 pointStride, const FxGlassPane* pane, const CapsuleQuery* q) {
    *outDepth = -GEOM_FAR;
    GeomPane gp;
    if (maxContacts <= 0 || !capsuleQueryFinite(q) || !geomPaneOpen(&gp, pane)) return 0;
    const f32 r = q->radius;
    const Vector3 n = gp.normal;
    const f32 off = dot(n, geomPaneVertex(&gp, gp.count - 1));
    const f32 sTop = dot(n, q->top) - off, sBot = dot(n, q->bottom) - off;
    // The pane's normal is used as it stands and isn't turned towards the capsule, so a core
    // wholly behind it gives no contact.
    if ((sTop > r && sBot > r) || (sTop < 0.0f && sBot < 0.0f)) return 0;
    i32 count = 0;
    // Doesn't test the capacity itself; both callers below check the count first. The shared depth
    // is the negative one nearest zero: -5 followed by -2 leaves -2. A contact of exactly zero
    // depth is counted but doesn't change it.
    auto add = [&](const Vector3& p, f32 depth) {
        put(outPoints + count * pointStride, p);
        ++count;
        if (depth < 0.0f && depth > *outDepth) *outDepth = depth;
        *outNormal = n;
    };
    Vector3 prev = geomPaneVertex(&gp, gp.count - 1);
    for (i32 k = 0; k < gp.count; ++k) {
        const Vector3 cur = geomPaneVertex(&gp, k);
        const CoreEdge ce = coreEdgeClosest(q->top, q->bottom, prev, cur);
        if (ce.d2 < r * r && count < maxContacts) {
            // When the core touches the edge, the tiny difference stays unscaled, so the step of r
            // along it hardly moves the point off the core.
            const Vector3 dir = ce.d2 > 1e-7f ? scale(ce.diff, 1.0f / std::sqrt(ce.d2)) : ce.diff;
            const Vector3 p = madd(ce.corePoint, dir, -r);
            const f32 depth = mathSqrtSafe(ce.d2) - r;
            if (contactFinite(p, n, depth)) add(p, depth);
        }
        prev = cur;
    }
    const Vector3* ends[2] = {&q->top, &q->bottom};
    const f32 sEnd[2] = {sTop, sBot};
    const f32 sOther[2] = {sBot, sTop};
    for (i32 k = 0; k < 2 && count < maxContacts; ++k) {
        // Of the two caps, the one nearer the pane counts, and both do when they are level to
        // within 0.01: distances of 3 and 9 keep one, 3 and 3.005 keep both.
        if (!(sEnd[k] > 0.0f && sEnd[k] <= r && sEnd[k] <= sOther[k] + 0.01f)) continue;
        const Vector3 foot = madd(*ends[k], n, -r);
        if (!geomPaneInside(&gp, at(foot, gp.u), at(foot, gp.v))) continue;
        add(foot, sEnd[k] - r);
    }
    return count;
}
