// Geometry and collision queries: free functions over floats.
//
// Conventions every caller relies on:
// - A shape's frame is a Matrix4 whose rows 0..2 are its local X, Y and Z axes in world
//   space; its centre is passed apart and the translation elements are never read.
// - A capsule's axis is row 1; its core runs centre -/+ (halfHeight - radius) * row1.
// - Axis-aligned boxes are six floats, min x, y, z then max x, y, z, or two Vector3.
// - A plane is (nx, ny, nz, w); the kept (inner) side has n.p + w >= 0.
// - A contact is a point, a unit normal and a depth: below 0 the shapes overlap by that
//   much, 0 is touching. Each call says where its point lies and which way its normal
//   points.
// - Multi-contact calls write point i at outPoints + i * pointStride floats, its depth at
//   outDepths[i], and one shared normal (that of the last contact written).
// Nothing allocates; the polygon calls borrow one 4 KB scratch block for the call.
// NaN or infinite input gives no hit and no contact.
#pragma once
#include "core/maths.h"

struct ModelPolygon;
struct ModelCollision;
struct FxGlassPane;

// ---- Shapes and query records ----------------------------------------------------------

struct CapsuleDims {                 // 8 bytes
    f32 radius;
    f32 halfHeight;                  // half the whole length, end caps included
};
static_assert(sizeof(CapsuleDims) == 8);

struct CapsuleQuery {                // 64 bytes
    Vector3 top;                     // core end at +row1
    Vector3 centre;
    f32 radius;
    Vector3 bottom;
    Vector3 boxMin;
    Vector3 boxMax;
};
static_assert(sizeof(CapsuleQuery) == 64);

struct BoxQuery {                    // 280 bytes
    Vector3 centre;
    Vector3 half;
    f32 radius;                      // |half|
    f32 planes[6][4];                // inward: -row i through the + face, then +row i through the - face
    Vector3 corners[8];              // GEOM_BOX_CORNER_SIGNS order
    Vector3 boxMin;
    Vector3 boxMax;
    Vector3 axes[3];                 // hx*row0, hy*row1, hz*row2
};
static_assert(sizeof(BoxQuery) == 280);

struct RayQuery {                    // 40 bytes
    Vector3 origin;
    Vector3 dir;
    Vector3 invDir;                  // 1/d per component, 0 where d is exactly 0
    f32 maxT;                        // polygon tests shorten it to each accepted hit
};
static_assert(sizeof(RayQuery) == 40);

struct SphereSweepQuery {            // 56 bytes
    u32 isStatic;
    Vector3 start;
    Vector3 delta;                   // not written when static
    f32 radius;
    Vector3 boxMin;
    Vector3 boxMax;
};
static_assert(sizeof(SphereSweepQuery) == 56);

struct ClipPolygon {                 // 8 bytes
    Ptr32<Vector3> points;           // caller-owned
    i32 count;
};
static_assert(sizeof(ClipPolygon) == 8);

// Corner k of an oriented box is centre + sx*hx*row0 + sy*hy*row1 + sz*hz*row2.
extern const i8 GEOM_BOX_CORNER_SIGNS[8][3];
// The three corners joined to corner k by an edge.
extern const u8 GEOM_BOX_CORNER_NEIGHBOURS[8][3];

constexpr f32 GEOM_FAR = 3.4028235e38f;
constexpr i32 GEOM_CLIP_MAX_POINTS = 128;   // the plane clip's per-vertex distance buffer
constexpr i32 GEOM_SCRATCH_BYTES = 4096;

// ---- Query records and bounding tests --------------------------------------------------

void geomCapsuleQueryInit(CapsuleQuery* out, const Vector3* centre, const CapsuleDims* dims,
                          const Matrix4* frame);
u32 geomCapsuleQueryOverlapsBox(const CapsuleQuery* q, const f32 box[6]);
void geomBoxQueryInit(BoxQuery* out, const Vector3* centre, const Vector3* half,
                      const Matrix4* frame);
u32 geomBoxQueryOverlapsBox(const BoxQuery* q, const f32 box[6]);
void geomRayQueryInit(RayQuery* out, const Vector3* origin, const Vector3* dir, f32 maxT);
// The ray between parameters 0 and maxT meets the box (grazing counts).
// The ray from 0 to maxT meets the box (axis x opens the interval, then z, then y); in the
// header, as the collision walks test a box at every node.
inline u32 geomRayQueryOverlapsBox(const RayQuery* ray, const f32 box[6]) {
    const Vector3& o = ray->origin;
    const f32 maxT = ray->maxT;
    f32 nearT, farT;
    if (ray->dir.x == 0.0f) {
        if (!(o.x >= box[0] && o.x <= box[3])) return 0;
        nearT = 0.0f;
        farT = maxT;
    } else {
        const f32 t1 = (box[0] - o.x) * ray->invDir.x, t2 = (box[3] - o.x) * ray->invDir.x;
        nearT = t1 < t2 ? t1 : t2;
        farT = t1 < t2 ? t2 : t1;
        if (!(farT >= 0.0f) || !(nearT <= maxT)) return 0;
    }
    const f32 oz[2] = {o.z, o.y}, dz[2] = {ray->dir.z, ray->dir.y}, iz[2] = {ray->invDir.z, ray->invDir.y};
    const i32 lo[2] = {2, 1};
    for (i32 n = 0; n < 2; ++n) {
        const f32 oj = oz[n], dj = dz[n], inv = iz[n];
        const f32 bl = box[lo[n]], bh = box[lo[n] + 3];
        if (dj == 0.0f) {
            if (!(oj >= bl && oj <= bh)) return 0;
            if (n == 1) return nearT <= farT ? 1u : 0u;
            continue;
        }
        const f32 t1 = (bl - oj) * inv, t2 = (bh - oj) * inv;
        const f32 nearJ = t1 < t2 ? t1 : t2, farJ = t1 < t2 ? t2 : t1;
        if (!(nearJ <= farJ)) return 0;   // NaN
        if (farJ < farT) {
            farT = farJ;
            if (farT < 0.0f) return 0;
        }
        if (nearJ > nearT) {
            if (nearJ > maxT) return 0;
            nearT = nearJ;
        }
        if (farT < nearT) return 0;
    }
    return nearT <= farT ? 1u : 0u;
}
void geomSphereSweepInit(SphereSweepQuery* out, const Vector3* start, const Vector3* delta,
                         f32 radius);
u32 geomSphereSweepOverlapsBox(const SphereSweepQuery* q, const f32 box[6]);
u32 geomPointInAabb(const Vector3* p, const Vector3* min, const Vector3* max);
u32 geomAabbOverlap(const Vector3* aMin, const Vector3* aMax, const Vector3* bMin,
                    const Vector3* bMax);

// ---- Distances and closest points ------------------------------------------------------

// u unit; outClosest may be null.
f32 geomPointLineDistSq(const Vector3* p, const Vector3* a, const Vector3* u, Vector3* outClosest);
// t in [0, 1]; either out may be null.
f32 geomPointSegmentDistSq(const Vector3* p, const Vector3* a, const Vector3* b,
                           Vector3* outClosest, f32* outT);
f32 geomSegmentSegmentDistSq(const Vector3* a0, const Vector3* a1, const Vector3* b0,
                             const Vector3* b1, Vector3* outA, Vector3* outB);
// Signed distance of the segment from the plane through q with unit normal n: 0 when it
// crosses (both outs then get the crossing).
f32 geomSegmentPlaneNearest(const Vector3* p0, const Vector3* p1, const Vector3* q,
                            const Vector3* n, Vector3* outSegmentPoint, Vector3* outPlanePoint);
// Smallest squared distance from p to the polygon's edges; the edge as indices into the
// polygon's vertex list (the closing edge is count - 1 -> 0).
f32 geomPointModelPolyEdgeDistSq(const Vector3* p, const void* vertices, const ModelCollision* mesh,
                                 const Vector3* meshOrigin, u32 compressed,
                                 const ModelPolygon* poly, Vector3* outClosest,
                                 i32* outEdgeStart, i32* outEdgeEnd);
// Clamped closest parameters of segments P + s*u and E + t*v from a = u.u, b = u.v,
// c = v.v, d = u.w, e = v.w with w = P - E.
void geomSegmentClosestPoints(f32 a, f32 b, f32 c, f32 d, f32 e, f32* outSc, f32* outTc);
// Lines pa + alpha*ua and pb + beta*ub (unit directions); parallel lines give 0, 0.
void geomLineClosestApproach(const Vector3* pa, const Vector3* ua, const Vector3* pb,
                             const Vector3* ub, f32* outAlpha, f32* outBeta);

// ---- Rays, segments and lines against primitives ---------------------------------------
// Rays run from the origin along the direction for t >= 0, unbounded unless stated.

// Division-free slab test.
u32 geomAabbSegmentTest(const Vector3* origin, const Vector3* dir, const Vector3* min,
                        const Vector3* max);
// Either winding; outNormal = (c - a) x (b - a), not normalised.
u32 geomRayTriangle(const Vector3* origin, const Vector3* dir, const Vector3* a, const Vector3* b,
                    const Vector3* c, Vector3* outPoint, Vector3* outNormal);
// The plane n.x = d.
u32 geomRayPlane(const Vector3* n, f32 d, const Vector3* origin, const Vector3* dir,
                 Vector3* outPoint);
// dir unit; outNormal = point - centre (length r).
u32 geomRaySphere(const Vector3* origin, const Vector3* dir, const Vector3* centre, f32 radiusSq,
                  Vector3* outPoint, Vector3* outNormal);
// Flat-capped cylinder of the given length centred on centre along axis: hits in the
// order top cap, bottom cap, side; t in units of dir. Returns 0..2.
i32 geomRayCylinder(const Vector3* origin, const Vector3* dir, const Vector3* centre,
                    const Vector3* axis, f32 radiusSq, f32 length, f32 outT[2],
                    Vector3 outPoints[2], Vector3 outNormals[2]);
u32 geomRaySegmentCylinder(const Vector3* origin, const Vector3* dir, const Vector3* end0,
                           const Vector3* end1, f32 radiusSq, Vector3* outPoint,
                           Vector3* outNormal);
void geomCylinderRadialNormal(Vector3* out, const Vector3* e1, const Vector3* e2,
                              const Vector3* centre, const Vector3* point);
// The entry of the segment origin + t * length * dir (dir unit, t in [0, 1]) into the sphere:
// the point and t; an origin inside is its own entry (t 0).
u32 geomSegmentSphere(const Vector3* centre, f32 radius, const Vector3* origin, const Vector3* dir, f32 length,
                      Vector3* outPoint, f32* outFraction);
// The entry of the segment from -> to into the capsule of core a -> b: the point, the unit
// normal away from the core and the fraction t along the segment (0 from inside). Any out may be null.
u32 geomSegmentCapsule(const Vector3* from, const Vector3* to, const Vector3* a, const Vector3* b, f32 radiusSq,
                       Vector3* outPoint, Vector3* outNormal, f32* outT);
// Whether the segment from + t d (dd = |d|^2) surely misses the capsule of core a -> b: it
// passes the core's middle farther than 2 (h^2 + r^2) >= (h + r)^2 allows, h the half core.
// Inline, without a root or a division: callers testing many capsules reject most here.
inline bool geomSegmentMissesCapsule(const Vector3& from, const Vector3& d, f32 dd, const Vector3& a, const Vector3& b,
                                     f32 radiusSq) {
    const f32 ax = b.x - a.x, ay = b.y - a.y, az = b.z - a.z;
    const f32 mx = a.x + 0.5f * ax - from.x, my = a.y + 0.5f * ay - from.y, mz = a.z + 0.5f * az - from.z;
    const f32 reach = 2.0f * (0.25f * (ax * ax + ay * ay + az * az) + radiusSq);
    const f32 md = mx * d.x + my * d.y + mz * d.z, mm = mx * mx + my * my + mz * mz;
    if (md <= 0.0f) return mm > reach;
    if (md >= dd) return mm - 2.0f * md + dd > reach;
    return mm * dd - md * md > reach * dd;
}
// The first side hit (t >= 0) of a ray with an upright cylinder about centre's x and z whose
// height lies in [yMin, yMax]; the normal is horizontal. No caps.
u32 geomRayVerticalCylinder(const Vector3* origin, const Vector3* dir, const Vector3* centre, f32 radiusSq, f32 yMin,
                            f32 yMax, Vector3* outPoint, Vector3* outNormal);
// Entry into an axis-aligned box by its candidate planes: the point and a normal of -1 or
// +1 on the entry axis; an origin inside the box is its own entry point (normal 0).
u32 geomRayAabbEntry(const Vector3* origin, const Vector3* dir, const Vector3* min, const Vector3* max,
                     Vector3* outPoint, Vector3* outNormal);
// Narrows the parameter interval [*tEnter, *tExit] of a ray to one slab lo <= o + t*d <= hi;
// 0 when it empties.
u32 geomSlabClipEnter(f32 origin, f32 dir, f32 lo, f32 hi, f32* tEnter, f32* tExit);
// Entry parameter (0 from inside) of a ray into an oriented box.
u32 geomRayBoxEntry(const Vector3* origin, const Vector3* dir, const Vector3* centre,
                    const Vector3* half, const Matrix4* frame, f32* outT);
// flags bit 0: a is an infinite line; bit 1: b is.
u32 geomLineIntersect2d(const f32 a0[2], const f32 a1[2], const f32 b0[2], const f32 b1[2],
                        f32 out[2], u32 flags);
// Either winding, with a margin of 0.005.
u32 geomPointInTriangle2d(f32 px, f32 py, f32 ax, f32 ay, f32 bx, f32 by, f32 cx, f32 cy);

// ---- Rays and points against collision polygons ----------------------------------------
// vertices: the mesh's vertex data (f32 x4 or, compressed, i16 x4 per vertex).

// A hit within [0, maxT] shortens maxT to it.
u32 geomRayQueryModelPoly(RayQuery* ray, const void* vertices, const ModelCollision* mesh,
                          const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly,
                          u32 oneSided, Vector3* outPoint, Vector3* outNormal);
u32 geomPointInModelPoly(const Vector3* p, const void* vertices, const ModelCollision* mesh,
                         const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly);
u32 geomPointInPane(const Vector3* p, const FxGlassPane* pane);
// outDistSq is written for any plane hit ahead, also one then rejected as too far.
u32 geomRayPane(const Vector3* origin, const Vector3* dir, f32 maxDistSq, const FxGlassPane* pane,
                Vector3* outPoint, f32* outDistSq);

// ---- Sphere and capsule contacts ---------------------------------------------------------

// Point: the centre of the circle where the surfaces meet; normal from B to A; depth:
// minus that circle's radius.
u32 geomSphereSphere(const Vector3* centreA, f32 radiusA, const Vector3* centreB, f32 radiusB,
                     Vector3* outPoint, Vector3* outNormal, f32* outDepth);
// Point on the capsule's surface; normal from the capsule towards the sphere.
u32 geomSphereCapsule(const Vector3* centre, f32 radius, const Vector3* capsuleCentre,
                      const CapsuleDims* dims, const Matrix4* capsuleFrame, Vector3* outPoint,
                      Vector3* outNormal, f32* outDepth);
// Point on A's surface; normal from A towards B.
u32 geomCapsuleCapsule(const Vector3* centreA, const CapsuleDims* dimsA, const Matrix4* frameA,
                       const Vector3* centreB, const CapsuleDims* dimsB, const Matrix4* frameB,
                       Vector3* outPoint, Vector3* outNormal, f32* outDepth);
// Normal from the box towards the sphere.
u32 geomSphereBox(const Vector3* centre, f32 radius, const Vector3* boxCentre,
                  const Vector3* boxHalf, const Matrix4* boxFrame, Vector3* outPoint,
                  Vector3* outNormal, f32* outDepth);
// Normal from the edge towards the core; point on the capsule's surface.
u32 geomEdgeCapsule(const Vector3* edgeStart, const Vector3* edgeEnd, const Vector3* capsuleCentre,
                    const CapsuleDims* dims, const Matrix4* capsuleFrame, Vector3* outPoint,
                    Vector3* outNormal, f32* outDepth);
// Twelve edges, then the two end caps; normals from the box towards the capsule.
i32 geomCapsuleBox(const Vector3* boxCentre, const Vector3* boxHalf, const Matrix4* boxFrame,
                   const Vector3* capsuleCentre, const CapsuleDims* dims,
                   const Matrix4* capsuleFrame, f32* outPoints, Vector3* outNormal,
                   f32* outDepths, i32 maxContacts, i32 pointStride);
i32 geomCapsuleQueryModelPoly(const CapsuleQuery* q, f32* outPoints, f32* outDepths,
                              Vector3* outNormal, u32 oneSided, i32 maxContacts, i32 pointStride,
                              const void* vertices, const ModelCollision* mesh,
                              const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly);
// One depth: the shallowest penetration among the contacts.
i32 geomCapsuleQueryPane(f32* outPoints, f32* outDepth, Vector3* outNormal, i32 maxContacts,
                         i32 pointStride, const FxGlassPane* pane, const CapsuleQuery* q);

// ---- Box against box ---------------------------------------------------------------------

// Normal from A towards B; 0 when separated.
i32 geomBoxBox(const Vector3* centreA, const Vector3* halfA, const Matrix4* frameA,
               const Vector3* centreB, const Vector3* halfB, const Matrix4* frameB,
               f32* outPoints, Vector3* outNormal, f32* outDepths, i32 maxContacts,
               i32 pointStride);
// The quad (four 2D points) clipped to -h0 < x < h0, -h1 < y < h1: at most 8 points.
i32 geomClipQuadToRect(const f32 h[2], const f32 quad[8], f32 ret[16]);
// m indices of the n 2D points spread around their centroid, the first i0.
void geomCullContacts(i32 n, const f32* points, i32 m, i32 i0, i32* outIndices);

// ---- Box against polygon -----------------------------------------------------------------

// 1 when out received the clipped polygon; 0 when all was kept (out untouched) or all
// removed (in's count set to 0). At most GEOM_CLIP_MAX_POINTS points either way.
u32 geomClipPolygonPlane(ClipPolygon* out, const f32 plane[4], ClipPolygon* in);
// 0 when the segment lies wholly on the removed side; else clips it in place.
u32 geomClipSegmentPlane(Vector3* p0, Vector3* p1, const f32 plane[4]);
// Points 4 floats apart; a point within 0.1 of one kept replaces it when deeper.
i32 geomContactAdd(i32 maxCount, f32* points, f32* depths, const Vector3* p, const f32 plane[4],
                   i32 count, u32 flip);
// Points are always 4 floats apart (stride is not read); normal from the polygon towards
// the box.
i32 geomBoxQueryModelPoly(const BoxQuery* q, f32* outPoints, f32* outDepths, Vector3* outNormal,
                          u32 oneSided, i32 maxContacts, i32 stride, const void* vertices,
                          const ModelCollision* mesh, const Vector3* meshOrigin, u32 compressed,
                          const ModelPolygon* poly);
i32 geomBoxQueryPane(const BoxQuery* q, f32* outPoints, f32* outDepths, Vector3* outNormal,
                     i32 maxContacts, i32 stride, const FxGlassPane* pane);

// The pane clipped by six planes, as points (one within squared distance 0.05 of a point
// already taken is skipped); depth: the largest corner distance <= 0 from the pane's plane
// turned to face the centre, tested only when the centre is nearer that plane than |half|.
i32 geomBoxQueryPaneSimple(f32* outPoints, f32* outDepth, Vector3* outNormal, i32 maxPoints,
                           i32 pointStride, const FxGlassPane* pane, const f32 planes[6][4],
                           const Vector3 corners[8], const Vector3* centre, const Vector3* half);

// The model collision tests reach the box-polygon test through this slot.
typedef i32 (*GeomBoxPolyFn)(const BoxQuery*, f32*, f32*, Vector3*, u32, i32, i32, const void*,
                             const ModelCollision*, const Vector3*, u32, const ModelPolygon*);
extern const GeomBoxPolyFn geomBoxPolySlot;

// ---- Swept spheres and circle sweeps -----------------------------------------------------
// Times run from 0 (start of the step) to 1 (its end).

// polygons: the mesh's polygon array (neighbours of the edge smoothing).
u32 geomSphereSweepQueryModelPoly(const SphereSweepQuery* q, const void* vertices,
                                  const ModelCollision* mesh, const Vector3* meshOrigin,
                                  u32 compressed, const ModelPolygon* polygons,
                                  const ModelPolygon* poly, u32 oneSided, Vector3* outPoint,
                                  Vector3* outNormal, f32* outDepth, f32* outT, u32 noEdges);
// Static sphere; the point and depth are written before the inside test decides.
u32 geomSphereModelPoly(const SphereSweepQuery* q, const void* vertices, const ModelCollision* mesh,
                        const Vector3* meshOrigin, u32 compressed, const ModelPolygon* polygons,
                        const ModelPolygon* poly, u32 oneSided, Vector3* outPoint,
                        Vector3* outNormal, f32* outDepth, u32 noEdges);
// Moving sphere; *inOutT bounds the time and receives the contact's.
u32 geomSphereSweepModelPoly(const SphereSweepQuery* q, const void* vertices,
                             const ModelCollision* mesh, const Vector3* meshOrigin, u32 compressed,
                             const ModelPolygon* poly, u32 oneSided, Vector3* outPoint,
                             Vector3* outNormal, f32* outDepth, f32* inOutT, u32 noEdges);
u32 geomSphereSweepEdge(const Vector3* start, const Vector3* delta, f32 radius, const Vector3* a,
                        const Vector3* b, f32* inOutTBest, Vector3* outPoint);
u32 geomSphereSweepPane(const Vector3* start, const Vector3* delta, f32 radius,
                        const FxGlassPane* pane, u32 oneSided, Vector3* outPoint,
                        Vector3* outNormal, f32* outDepth, f32* inOutT, u32 noEdges);
// Two moving spheres: the first time in [0, 1] at which they touch (0 when they overlap
// at the start).
u32 geomSphereSweepSphere(const Vector3* startA, const Vector3* deltaA, f32 radiusA,
                          const Vector3* startB, const Vector3* deltaB, f32 radiusB, f32* outT);
// In the x-z plane. Travel distance along the unit direction, GEOM_FAR when none.
f32 geomCircleSweepPoint2d(f32 x, f32 z, f32 radius, f32 ux, f32 uz, f32 px, f32 pz,
                           f32* outNormal2d);
// Fraction of the step, 1.0 when none; walls are hit from their front only.
f32 geomCircleSweepSegment2d(f32 x, f32 z, f32 radius, f32 dx, f32 dz, f32 ax, f32 az, f32 bx,
                             f32 bz, f32* outNormal2d);
f32 geomCircleSweepCircle2d(f32 x, f32 z, f32 radius, f32 dx, f32 dz, f32 cx, f32 cz,
                            f32 cradius, f32* outNormal2d);

// geomCircleSweepSegment2d in two steps, for one circle's step swept against many segments:
// the step's length and direction once, then each segment with its e = b - a and
// e2 = ex * ex + ez * ez (worked out that way). The same answers, to the bit.
struct GeomCircleStep2d {
    f32 x, z, r, dx, dz;
    f32 length, ux, uz;
    bool moves;                      // false: no step (or not a finite one), nothing is met
};
inline GeomCircleStep2d geomCircleStep2d(f32 x, f32 z, f32 r, f32 dx, f32 dz) {
    const f32 l2 = dx * dx + dz * dz;
    const f32 length = l2 <= 0.0f ? 0.0f : __builtin_sqrtf(l2);
    const bool moves = length > 0.0f && length - length == 0.0f;
    return {x, z, r, dx, dz, length, moves ? dx / length : 0.0f, moves ? dz / length : 0.0f, moves};
}
inline f32 geomCircleStepFraction2d(f32 t, f32 length) {
    if (t < length) return t > 0.0f ? t / length : 0.0f;
    return 1.0f;
}
// passBy(px, pz) may answer true for an end point the circle cannot reach (one outside the
// step's swept box), which then answers 1.0 without sweeping it.
template <typename PassBy>
inline f32 geomCircleStepSegment2d(const GeomCircleStep2d& s, f32 ax, f32 az, f32 bx, f32 bz, f32 ex, f32 ez, f32 e2,
                                   f32* outNormal2d, PassBy passBy) {
    if (!s.moves) return 1.0f;
    auto point = [&](f32 px, f32 pz) {
        if (passBy(px, pz)) return 1.0f;
        return geomCircleStepFraction2d(geomCircleSweepPoint2d(s.x, s.z, s.r, s.ux, s.uz, px, pz, outNormal2d), s.length);
    };
    if (!(e2 > 0.0f)) return point(bx, bz);
    if (!(ez * s.dx - ex * s.dz < 0.0f)) return 1.0f;
    const f32 fx = s.x - ax, fz = s.z - az;
    if (!(fx * ez - fz * ex >= 0.0f)) return 1.0f;
    const f32 proj = fx * ex + fz * ez;
    if (proj < 0.0f) return point(ax, az);
    if (proj > e2) return point(bx, bz);
    const f32 el = __builtin_sqrtf(e2);
    const f32 nx = ez / el, nz = -ex / el;
    if (outNormal2d) {
        outNormal2d[0] = nx;
        outNormal2d[1] = nz;
    }
    const f32 d0 = fx * nx + fz * nz;
    const f32 d1 = (fx + s.dx) * nx + (fz + s.dz) * nz;
    if (d0 == d1) return 1.0f;
    if (d1 >= s.r || d0 <= -s.r) return 1.0f;
    if (d0 < s.r) return 0.0f;
    return geomCircleStepFraction2d(d0 - s.r, s.length);
}
