// Oriented box against a convex collision polygon or glass pane: four candidate axes,
// then the polygon clipped by the box or the box's edges clipped by the polygon's sides.
#include <cmath>

#include "core/geomint.h"
#include "core/geomtypes.h"
#include "platform/win32_log.h"

using namespace geomv;

namespace {

// The flag belongs to the caller, one per message, so a polygon that fails on each query fills the
// log with one line and not thousands.
void logOnce(bool* logged, const char* text) {
    if (*logged) return;
    *logged = true;
    logPrintf("%s", text);
}

bool s_clipInLogged = false;
bool s_clipOutLogged = false;

// The plane clip with the room `cap` that out's array has.
u32 clipPolygonPlane(ClipPolygon* out, const f32 plane[4], ClipPolygon* in, i32 cap) {
    const i32 n = in->count;
    if (n <= 0) return 0;
    // delta below has room for GEOM_CLIP_MAX_POINTS values, so a larger polygon must be turned
    // away before the loop; it is treated as wholly clipped.
    if (n > GEOM_CLIP_MAX_POINTS) {
        logOnce(&s_clipInLogged, "geom: polygon of more than 128 vertices not clipped\n");
        in->count = 0;
        return 0;
    }
    const Vector3* v = in->points;
    const Vector3 pn = make(plane[0], plane[1], plane[2]);
    f32 delta[GEOM_CLIP_MAX_POINTS];
    bool allIn = true, allOut = true;
    for (i32 i = 0; i < n; ++i) {
        delta[i] = dot(pn, v[i]) + plane[3];
        // Written as negated comparisons so that a NaN distance clears both flags. Such a polygon
        // goes through the full clip, where the NaN vertex counts as outside.
        if (!(delta[i] >= 0.0f)) allIn = false;
        if (!(delta[i] < 0.0f)) allOut = false;
    }
    if (allIn) return 0;
    if (allOut) {
        in->count = 0;
        return 0;
    }
    Vector3* o = out->points;
    i32 count = 0;
    auto append = [&](const Vector3& p) {
        if (count < cap) o[count++] = p;
        else logOnce(&s_clipOutLogged, "geom: clipped polygon beyond its buffer, points dropped\n");
    };
    for (i32 i = 0, j = n - 1; i < n; j = i++) {
        const bool inI = delta[i] >= 0.0f, inJ = delta[j] >= 0.0f;
        // The edge from j to i crosses the plane, and its crossing goes in before vertex i, which
        // keeps the winding. The fraction runs from v[i]: with delta[i] = 1 and delta[j] = -3 it
        // is 1 / 4, a quarter of the way to v[j]. One distance is negative and the other is not,
        // so the divisor isn't zero.
        if (inI != inJ) {
            append(madd(v[i], sub(v[j], v[i]), delta[i] / (delta[i] - delta[j])));
        }
        if (inI) append(v[i]);
    }
    out->count = count;
    return 1;
}

// The polygon in a clipped by six planes in turn, alternating with b; returns the one that
// holds the result (count 0 when nothing is left).
const ClipPolygon* clipBySixPlanes(ClipPolygon* a, ClipPolygon* b, const f32 planes[6][4]) {
    ClipPolygon* cur = a;
    ClipPolygon* other = b;
    for (i32 k = 0; k < 6 && cur->count > 0; ++k) {
        // The buffers swap only after a clip that wrote to `other`. When the plane cut nothing,
        // the polygon stays where it is and the next plane reads it from there.
        if (clipPolygonPlane(other, planes[k], cur, GEOM_CLIP_MAX_POINTS)) {
            ClipPolygon* t = cur;
            cur = other;
            other = t;
        }
    }
    return cur;
}

// A polygon for the box tests: its vertices (at most 127, in the scratch block), normal
// and the flag of a one-sided polygon.
struct BoxPolyInput {
    Vector3* verts;
    i32 count;
    Vector3 n;
    u32 oneSided;
};

// Looks for the axis of least overlap among the polygon normal and the three box axes, and leaves
// with 0 at the first one that separates the shapes. The winning axis decides what is clipped: a
// box axis clips the polygon by the box, the polygon normal clips box edges by the polygon's
// sides. in.verts must be the start of `scratch`, and its contents are reordered or overwritten
// here.
i32 boxPolyContacts(const BoxQuery* B, BoxPolyInput& in, u8* scratch, f32* outPoints,
                    f32* outDepths, Vector3* outNormal, i32 maxContacts) {
    if (!finite(B->centre) || !finite(B->half) || maxContacts <= 0) return 0;
    Vector3 n = in.n;
    f32 w = -dot(n, in.verts[0]);
    // Polygon axis.
    const f32 dist = dot(n, B->centre) + w;
    // The box's reach along the normal. No half extents are applied here, so B->axes must already
    // be scaled by them.
    const f32 r = std::fabs(dot(n, B->axes[0])) + std::fabs(dot(n, B->axes[1])) +
                  std::fabs(dot(n, B->axes[2]));
    // Overlaps are negative gaps: a centre 3 from the plane with a reach of 5 gives -2, and a
    // positive value means separation. The negated test also stops on NaN.
    f32 best = std::fabs(dist) - r;
    if (!(best <= 0.0f)) return 0;
    i32 ref = -1;   // -1 the polygon, else the box axis
    bool flip = dist < 0.0f;
    // A two-sided polygon seen from behind is turned round. Normal, offset and vertex order must
    // change together, because the side planes built further down face inward only while the
    // winding agrees with n. A one-sided polygon keeps its winding and carries `flip` to the
    // reference plane instead.
    if (flip && !in.oneSided) {
        n = neg(n);
        w = -w;
        for (i32 a = 0, b = in.count - 1; a < b; ++a, --b) {
            const Vector3 t = in.verts[a];
            in.verts[a] = in.verts[b];
            in.verts[b] = t;
        }
        flip = false;
    }
    // Box axes.
    for (i32 i = 0; i < 3; ++i) {
        // Planes 3 to 5 supply the box axes as directions, and the vertices are measured from the
        // box centre, so the box covers -h to h on each.
        const Vector3 axis = make(B->planes[i + 3][0], B->planes[i + 3][1], B->planes[i + 3][2]);
        const f32 h = at(B->half, i);
        f32 lo = GEOM_FAR, hi = -GEOM_FAR;
        for (i32 k = 0; k < in.count; ++k) {
            const f32 x = dot(sub(in.verts[k], B->centre), axis);
            if (x < lo) lo = x;
            if (x > hi) hi = x;
        }
        if (lo > h || hi < -h) return 0;
        // The two ways out along this axis. With h = 1 and vertices from 0.8 to 3, sLo is -0.2 and
        // sHi is -4, so the overlap is 0.2 and the polygon lies on the positive side, leaving
        // `flip` false.
        const f32 sLo = lo - h, sHi = -h - hi;
        const f32 s = sLo > sHi ? sLo : sHi;
        // The greatest value is the shallowest overlap. The strict comparison lets the polygon
        // normal win a tie, then the earlier box axis.
        if (s > best) {
            best = s;
            ref = i;
            flip = sLo < sHi;
        }
    }

    i32 count = 0;
    if (ref >= 0) {
        // Scratch: vertices and the first buffer in the first 2,040 bytes, the second after.
        ClipPolygon bufA = {in.verts, in.count};
        // The first buffer is the vertex array itself, so the second has to start beyond the 128
        // points that a clip may write there.
        ClipPolygon bufB = {reinterpret_cast<Vector3*>(scratch + 2040), 0};
        const ClipPolygon* cur = clipBySixPlanes(&bufA, &bufB, B->planes);
        if (cur->count <= 0) return 0;
        f32 plane[4];
        // The reference plane is the box face on the polygon's side, with its normal pointing into
        // the box. If that is the face opposite plane ref + 3, the plane is mirrored across the
        // box: a value t becomes 2h - t. With h = 1, a vertex at 0.8 on the axis has t = 1.8 and
        // so 0.2 inside the opposite face.
        const f32* pr = B->planes[ref + 3];
        if (flip) {
            plane[0] = pr[0]; plane[1] = pr[1]; plane[2] = pr[2]; plane[3] = pr[3];
        } else {
            plane[0] = -pr[0]; plane[1] = -pr[1]; plane[2] = -pr[2];
            plane[3] = 2.0f * at(B->half, ref) - pr[3];
        }
        const Vector3* pts = cur->points;
        for (i32 k = 0; k < cur->count; ++k)
            count = geomContactAdd(maxContacts, outPoints, outDepths, &pts[k], plane, count, 1);
        *outNormal = make(plane[0], plane[1], plane[2]);
        return count;
    }

    // The polygon is the reference.
    const f32 plane[4] = {flip ? -n.x : n.x, flip ? -n.y : n.y, flip ? -n.z : n.z, flip ? -w : w};
    const Vector3 pn = make(plane[0], plane[1], plane[2]);
    bool behind[8];
    bool any = false;
    for (i32 k = 0; k < 8; ++k) {
        behind[k] = dot(pn, B->corners[k]) + plane[3] < 0.0f;
        any = any || behind[k];
    }
    if (!any) return 0;
    // The side planes reuse the space of the second clip buffer, which this path doesn't need.
    f32(*sides)[4] = reinterpret_cast<f32(*)[4]>(scratch + 2040);   // 127 planes: 2,032 bytes
    for (i32 k = 0, j = in.count - 1; k < in.count; j = k++) {
        // Points into the polygon when the winding is counter-clockwise about n. It is left
        // unnormalised, since the segment clip uses just the signs and ratios of the distances.
        const Vector3 sn = cross(n, sub(in.verts[k], in.verts[j]));
        sides[k][0] = sn.x; sides[k][1] = sn.y; sides[k][2] = sn.z;
        sides[k][3] = -dot(sn, in.verts[j]);
    }
    for (i32 c = 0; c < 8; ++c) {
        if (!behind[c]) continue;
        // Each edge that leaves a corner behind the plane is cut to the prism over the polygon.
        // The polygon's own plane isn't among the cutters: an end in front of it has a positive
        // distance and is refused by geomContactAdd. An edge with both corners behind is met
        // twice, and its repeated points merge there.
        for (i32 e = 0; e < 3; ++e) {
            Vector3 p0 = B->corners[c], p1 = B->corners[GEOM_BOX_CORNER_NEIGHBOURS[c][e]];
            bool kept = true;
            for (i32 k = 0; k < in.count && kept; ++k) kept = geomClipSegmentPlane(&p0, &p1, sides[k]);
            if (!kept) continue;
            count = geomContactAdd(maxContacts, outPoints, outDepths, &p0, plane, count, 0);
            count = geomContactAdd(maxContacts, outPoints, outDepths, &p1, plane, count, 0);
        }
    }
    // With no contact kept, the caller's normal is left as it was.
    if (count > 0) *outNormal = pn;
    return count;
}

}  // namespace

// `out` must have room for GEOM_CLIP_MAX_POINTS points whatever the size of the input. On a return
// of 0 the result is in `in`, whose count may have become 0.
u32 geomClipPolygonPlane(ClipPolygon* out, const f32 plane[4], ClipPolygon* in) {
    return clipPolygonPlane(out, plane, in, GEOM_CLIP_MAX_POINTS);
}

// Cuts the segment to the side where the plane value is zero or more. Returns 0 if nothing
// remains; otherwise at most one end has been moved, so calls with several planes can be chained
// on the same two points.
u32 geomClipSegmentPlane(Vector3* p0, Vector3* p1, const f32 plane[4]) {
    const Vector3 n = make(plane[0], plane[1], plane[2]);
    const f32 d0 = dot(n, *p0) + plane[3], d1 = dot(n, *p1) + plane[3];
    if (d0 < 0.0f && d1 < 0.0f) return 0;
    if (d0 >= 0.0f && d1 >= 0.0f) return 1;
    if (!(d0 < 0.0f || d1 < 0.0f)) return 0;   // NaN
    const Vector3 e = sub(*p1, *p0);
    const f32 den = dot(n, e);
    // The divisor is worked out from the edge and not from d1 - d0, so rounding can bring it to
    // zero even though the ends differ in sign.
    if (den == 0.0f) return 0;
    // With d0 = -1 and d1 = 3, den is 4 and the crossing lies 0.25 of the way from p0; p0 moves
    // there because it is the end outside.
    const Vector3 x = madd(*p0, e, -d0 / den);
    if (d0 < 0.0f) *p0 = x;
    else *p1 = x;
    return 1;
}

// Adds a point to a list spaced four floats apart and returns the new count, which the caller must
// carry into the next call. Depths are zero or negative, deeper being lower. `flip` is for planes
// whose positive side is the penetrating one.
i32 geomContactAdd(i32 maxCount, f32* points, f32* depths, const Vector3* p, const f32 plane[4],
                   i32 count, u32 flip) {
    f32 d = plane[0] * p->x + plane[1] * p->y + plane[2] * p->z + plane[3];
    if (flip) d = -d;
    if (!(d <= 0.0f) || !finite(*p)) return count;
    for (i32 i = 0; i < count; ++i) {
        f32* q = points + 4 * i;
        const f32 dx = q[0] - p->x, dy = q[1] - p->y, dz = q[2] - p->z;
        // Points closer than 0.1 are one contact, and the deeper one stays: -0.5 replaces -0.2.
        // The search comes before the capacity test, so a full list can still have a point
        // deepened.
        if (dx * dx + dy * dy + dz * dz < 0.01f) {
            if (d < depths[i]) {
                put(q, *p);
                depths[i] = d;
            }
            return count;
        }
    }
    if (count >= maxCount) return maxCount;
    put(points + 4 * count, *p);
    depths[count] = d;
    return count + 1;
}

i32 geomBoxQueryModelPoly(const BoxQuery* q, f32* outPoints, f32* outDepths, Vector3* outNormal,
                          u32 oneSided, i32 maxContacts, i32 stride, const void* vertices,
                          const ModelCollision* mesh, const Vector3* meshOrigin, u32 compressed,
                          const ModelPolygon* poly) {
    (void)stride;
    // `stride` has no effect: the points come out four floats apart, as geomContactAdd lays them
    // out.
    GeomModelPoly mp;
    if (!geomModelPolyOpen(&mp, vertices, mesh, meshOrigin, compressed, poly)) return 0;
    GeomScratch scratch;
    if (!scratch.p) return 0;
    BoxPolyInput in;
    in.verts = static_cast<Vector3*>(scratch.p);
    in.count = mp.count;
    in.n = mp.normal;
    in.oneSided = oneSided;
    // The vertices are copied because boxPolyContacts reverses and clips them in place.
    for (i32 k = 0; k < mp.count; ++k) in.verts[k] = geomModelPolyVertex(&mp, k);
    return boxPolyContacts(q, in, static_cast<u8*>(scratch.p), outPoints, outDepths, outNormal,
                           maxContacts);
}

i32 geomBoxQueryPane(const BoxQuery* q, f32* outPoints, f32* outDepths, Vector3* outNormal,
                     i32 maxContacts, i32 stride, const FxGlassPane* pane) {
    (void)stride;
    GeomPane gp;
    if (!geomPaneOpen(&gp, pane)) return 0;
    GeomScratch scratch;
    if (!scratch.p) return 0;
    BoxPolyInput in;
    in.verts = static_cast<Vector3*>(scratch.p);
    in.count = gp.count;
    in.n = gp.normal;
    // A pane counts as two-sided, so a box centred behind it is handled as if in front.
    in.oneSided = 0;
    for (i32 k = 0; k < gp.count; ++k) in.verts[k] = geomPaneVertex(&gp, k);
    return boxPolyContacts(q, in, static_cast<u8*>(scratch.p), outPoints, outDepths, outNormal,
                           maxContacts);
}

// A cheaper pane test: the pane is clipped by the box with no search for the best axis, the normal
// is the pane's, and one depth serves all the points. pointStride counts floats.
i32 geomBoxQueryPaneSimple(f32* outPoints, f32* outDepth, Vector3* outNormal, i32 maxPoints,
                           i32 pointStride, const FxGlassPane* pane, const f32 planes[6][4],
                           const Vector3 corners[8], const Vector3* centre, const Vector3* half) {
    GeomPane gp;
    if (maxPoints <= 0 || !geomPaneOpen(&gp, pane)) return 0;
    Vector3 n = gp.normal;
    f32 d = dot(n, geomPaneVertex(&gp, 0));
    f32 s = dot(n, *centre) - d;
    if (!finite(s)) return 0;
    // Normal and offset turn together to face the box centre. The vertices can keep their order,
    // since clipping by the box planes doesn't depend on winding.
    if (s < 0.0f) {
        n = neg(n);
        d = -d;
        s = -s;
    }
    // Compares with the sphere round the box: half extents of 3, 4 and 12 give a radius of 13, and
    // a pane at least that far away can't touch.
    if (!(s < std::sqrt(lenSq(*half)))) return 0;
    GeomScratch scratch;
    if (!scratch.p) return 0;
    u8* block = static_cast<u8*>(scratch.p);
    ClipPolygon bufA = {reinterpret_cast<Vector3*>(block), gp.count};
    ClipPolygon bufB = {reinterpret_cast<Vector3*>(block + 2040), 0};
    for (i32 k = 0; k < gp.count; ++k) bufA.points[k] = geomPaneVertex(&gp, k);
    const ClipPolygon* cur = clipBySixPlanes(&bufA, &bufB, planes);
    i32 count = 0;
    for (i32 k = 0; k < cur->count && count < maxPoints; ++k) {
        const Vector3& p = cur->points[k];
        bool near = false;
        for (i32 j = 0; j < count && !near; ++j) {
            const f32* q = outPoints + j * pointStride;
            const f32 dx = q[0] - p.x, dy = q[1] - p.y, dz = q[2] - p.z;
            // Here the first of two close points stays, within about 0.22, because the points have
            // no depths of their own to compare.
            near = dx * dx + dy * dy + dz * dz < 0.05f;
        }
        if (near || !finite(p)) continue;
        put(outPoints + count * pointStride, p);
        ++count;
    }
    if (count == 0) return 0;
    f32 depth = 0.0f;
    bool any = false;
    for (i32 k = 0; k < 8; ++k) {
        const f32 e = dot(n, corners[k]) - d;
        // Among the corners on or behind the pane, takes the one nearest to it: distances of -0.5,
        // -2 and 1 give a depth of -0.5. With no corner behind, the depth stays 0.
        if (e <= 0.0f && (!any || e > depth)) {
            depth = e;
            any = true;
        }
    }
    *outDepth = depth;
    *outNormal = n;
    return count;
}

// The initialiser must match GeomBoxPolyFn exactly, so the parameters of geomBoxQueryModelPoly,
// the ignored stride included, can't change without that type.
const GeomBoxPolyFn geomBoxPolySlot = geomBoxQueryModelPoly;
