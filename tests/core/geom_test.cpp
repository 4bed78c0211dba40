// Query records, bounding tests, distances and rays against primitives.
#include <limits>

#include "core/geom.h"
#include "core/geomtest.h"

namespace {

// Ordered comparisons with NaN are false, so a bounding test has to be phrased so that a false
// comparison means no overlap.
const f32 NaN = std::numeric_limits<f32>::quiet_NaN();

TEST(GeomRecords, BoxQueryOfAxisAlignedCube) {
    const Matrix4 m = geomTestIdentity();
    const Vector3 c = gv(0, 0, 0), h = gv(1, 1, 1);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &m);
    // These three corners pin part of the numbering: corner 0 is (-, +, +), corner 1 is (+, +, +)
    // and corner 7 is (-, -, -). Zero tolerance is possible because the frame is the identity.
    EXPECT_VEC_NEAR(q.corners[0], -1, 1, 1, 0);
    EXPECT_VEC_NEAR(q.corners[1], 1, 1, 1, 0);
    EXPECT_VEC_NEAR(q.corners[7], -1, -1, -1, 0);
    // A plane is a normal and an offset whose value is positive inside. Plane 0 gives 1 - x, which
    // is 1 at the centre and 0 on the +x face; plane 3 gives x + 1 for the opposite face.
    const f32 plane0[4] = {-1, 0, 0, 1}, plane3[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q.planes[0][i], plane0[i]);
        EXPECT_FLOAT_EQ(q.planes[3][i], plane3[i]);
    }
    // The radius reaches from the centre to a corner, sqrt(1 + 1 + 1) for half extents of 1.
    EXPECT_FLOAT_EQ(q.radius, std::sqrt(3.0f));
    EXPECT_VEC_NEAR(q.boxMin, -1, -1, -1, 0);
    EXPECT_VEC_NEAR(q.boxMax, 1, 1, 1, 0);
}

TEST(GeomRecords, BoxQueryPlanesHoldExactlyTheRotatedBox) {
    const Matrix4 m = geomTestFrame(0.3f, 0.7f, -0.4f);
    const Vector3 c = gv(2, -1, 5), h = gv(0.5f, 1.5f, 2.0f);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &m);
    // Each corner lies on three planes at once, where rounding can give a slightly negative value,
    // hence the slack of 1e-4.
    auto inside = [&](const Vector3& p) {
        for (auto& pl : q.planes)
            if (pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3] < -1e-4f) return false;
        return true;
    };
    // Together with the outside points below, this shows the planes are neither too tight nor too
    // loose.
    for (const Vector3& k : q.corners) EXPECT_TRUE(inside(k));
    EXPECT_TRUE(inside(c));
    // Beyond each face along its own axis.
    for (int i = 0; i < 3; ++i) {
        // The box's axis i is stored in elements 4i to 4i + 2 of the matrix.
        const Vector3 r = {m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]};
        // One percent past the face is enough to beat the slack: the smallest half extent, 0.5,
        // gives a point 0.005 outside.
        const f32 d = (&h.x)[i] * 1.01f;
        EXPECT_FALSE(inside(gv(c.x + r.x * d, c.y + r.y * d, c.z + r.z * d)));
        EXPECT_FALSE(inside(gv(c.x - r.x * d, c.y - r.y * d, c.z - r.z * d)));
    }
    // The AABB encloses every corner.
    for (const Vector3& k : q.corners) EXPECT_TRUE(geomPointInAabb(&k, &q.boxMin, &q.boxMax));
}

TEST(GeomRecords, CapsuleWithHalfHeightOfItsRadiusIsASphere) {
    const Matrix4 m = geomTestIdentity();
    const Vector3 c = gv(1, 2, 3);
    // The half height includes the round end, so a half height equal to the radius leaves a core
    // of zero length and both ends fall on the centre.
    const CapsuleDims d = {0.5f, 0.5f};
    CapsuleQuery q;
    geomCapsuleQueryInit(&q, &c, &d, &m);
    EXPECT_VEC_NEAR(q.top, 1, 2, 3, 0);
    EXPECT_VEC_NEAR(q.bottom, 1, 2, 3, 0);
    EXPECT_VEC_NEAR(q.boxMin, 0.5f, 1.5f, 2.5f, 0);
    EXPECT_VEC_NEAR(q.boxMax, 1.5f, 2.5f, 3.5f, 0);
}

TEST(GeomRecords, SphereSweepBelowTheThresholdIsStatic) {
    // The slow movement of 0.00005 is below the threshold and the fast one is far above it.
    const Vector3 s = gv(0, 0, 0), slow = gv(0.00005f, 0, 0), fast = gv(2, -1, 0);
    SphereSweepQuery q;
    geomSphereSweepInit(&q, &s, &slow, 1.0f);
    EXPECT_EQ(q.isStatic, 1u);
    // A static sweep is bounded by the sphere at its start alone, the centre plus and minus the
    // radius.
    EXPECT_VEC_NEAR(q.boxMin, -1, -1, -1, 0);
    EXPECT_VEC_NEAR(q.boxMax, 1, 1, 1, 0);
    geomSphereSweepInit(&q, &s, &fast, 1.0f);
    EXPECT_EQ(q.isStatic, 0u);
    // The bounds cover the sphere at both ends of the move. In x the centre goes from 0 to 2,
    // giving -1 to 3; in y it goes from 0 to -1, giving -2 to 1.
    EXPECT_VEC_NEAR(q.boxMin, -1, -2, -1, 0);
    EXPECT_VEC_NEAR(q.boxMax, 3, 1, 1, 0);
}

TEST(GeomBounds, BoxesSharingAFaceEdgeOrCornerOverlap) {
    struct Case { Vector3 bMin, bMax; u32 overlap; };
    const Vector3 aMin = gv(0, 0, 0), aMax = gv(1, 1, 1);
    // Bounds are closed, so shared boundaries count as overlap while a gap of 0.0001 does not. A
    // NaN bound must give no overlap.
    const Case cases[] = {
        {gv(1, 0, 0), gv(2, 1, 1), 1},        // face
        {gv(1, 1, 0), gv(2, 2, 1), 1},        // edge
        {gv(1, 1, 1), gv(2, 2, 2), 1},        // corner
        {gv(1.0001f, 0, 0), gv(2, 1, 1), 0},  // apart
        {gv(NaN, 0, 0), gv(2, 1, 1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geomAabbOverlap(&aMin, &aMax, &c.bMin, &c.bMax), c.overlap) << c.bMin.x;
        // Swapping the boxes must not change the answer, including when the NaN sits in the other
        // argument.
        EXPECT_EQ(geomAabbOverlap(&c.bMin, &c.bMax, &aMin, &aMax), c.overlap) << c.bMin.x;
        // The record's query takes a box as six floats, the minimum corner followed by the
        // maximum.
        const f32 box[6] = {c.bMin.x, c.bMin.y, c.bMin.z, c.bMax.x, c.bMax.y, c.bMax.z};
        BoxQuery q;
        // Centre and half extents of 0.5 describe the same cube as aMin to aMax, so the record
        // must agree with the plain test.
        const Vector3 centre = gv(0.5f, 0.5f, 0.5f), half = gv(0.5f, 0.5f, 0.5f);
        const Matrix4 m = geomTestIdentity();
        geomBoxQueryInit(&q, &centre, &half, &m);
        EXPECT_EQ(geomBoxQueryOverlapsBox(&q, box), c.overlap);
    }
    const Vector3 onFace = gv(1, 0.5f, 0.5f);
    // The boundary belongs to the box for points too.
    EXPECT_EQ(geomPointInAabb(&onFace, &aMin, &aMax), 1u);
}

TEST(GeomBounds, RayRecordAgainstBox) {
    struct Case { Vector3 o, d; f32 maxT; u32 hit; const char* what; };
    const f32 box[6] = {0, 0, 0, 1, 1, 1};
    // Distance limits are inclusive: from z = -5 the cube is entered at 5, so a limit of 5.0 hits
    // and 4.9 misses. Where a direction component is zero, the start itself must lie within that
    // slab, which is what separates the first two cases.
    const Case cases[] = {
        {gv(1, -5, 0.5f), gv(0, 1, 0), 100, 1, "x exactly on max.x, along y"},
        {gv(1.001f, -5, 0.5f), gv(0, 1, 0), 100, 0, "just outside the x slab"},
        {gv(0.5f, 0.5f, -5), gv(0, 0, 1), 100, 1, "straight through"},
        {gv(0.5f, 0.5f, 5), gv(0, 0, 1), 100, 0, "pointing away"},
        {gv(0.5f, 0.5f, -5), gv(0, 0, 1), 4.9f, 0, "entry beyond maxT"},
        {gv(0.5f, 0.5f, -5), gv(0, 0, 1), 5.0f, 1, "entry exactly at maxT"},
        {gv(-1, -1, -1), gv(1, 1, 1), 100, 1, "diagonal"},
        {gv(-1, 2, -1), gv(1, 0, 1), 100, 0, "above, level"},
        {gv(5, 0.5f, 0.5f), gv(-1, 0.001f, 0), 100, 1, "from +x"},
        {gv(0.5f, 0.5f, 0.5f), gv(0, 0, 0), 1, 1, "zero direction inside"},
        {gv(NaN, 0.5f, 0.5f), gv(1, 0, 0), 100, 0, "NaN origin"},
        {gv(0.5f, 0.5f, -5), gv(0, NaN, 1), 100, 0, "NaN direction"},
    };
    for (const Case& c : cases) {
        RayQuery r;
        geomRayQueryInit(&r, &c.o, &c.d, c.maxT);
        EXPECT_EQ(geomRayQueryOverlapsBox(&r, box), c.hit) << c.what;
    }
    RayQuery r;
    const Vector3 o = gv(0, 0, 0), d = gv(2, 0, -4);
    geomRayQueryInit(&r, &o, &d, 1);
    // The record stores reciprocals, 1 / 2 and 1 / -4. A zero component is stored as 0 instead of
    // infinity, so that axis can't be settled by the reciprocal alone.
    EXPECT_VEC_NEAR(r.invDir, 0.5f, 0, -0.25f, 0);
}

TEST(GeomBounds, DivisionFreeSlabTest) {
    struct Case { Vector3 o, d; u32 hit; const char* what; };
    const Vector3 mn = gv(0, 0, 0), mx = gv(1, 1, 1);
    // The direction is not an end point: the first case hits 5 direction lengths away. For
    // "crosses y before x enters", y is inside from 1/3 to 2/3 but x only from 1 to 2, so they
    // never coincide. For "x exit and z entry meet at an edge", x is inside from 1 to 2 and z from
    // 2 to 3, and the single shared value 2 is a hit.
    const Case cases[] = {
        {gv(0.5f, 0.5f, -5), gv(0, 0, 1), 1, "through"},
        {gv(1.5f, 0.5f, -5), gv(0, 0, 1), 0, "beside"},
        {gv(0.5f, 0.5f, 5), gv(0, 0, 1), 0, "behind"},
        {gv(0.5f, 0.5f, 0.5f), gv(0, 0, 1), 1, "inside"},
        {gv(0.5f, 0.5f, 0.5f), gv(0, 0, 0), 1, "inside, no direction"},
        {gv(-1, -1, -1), gv(1, 1, 1), 1, "diagonal"},
        {gv(-1, -1, 0.5f), gv(1, 3, 0), 0, "crosses y before x enters"},
        {gv(-1, 0, 0.5f), gv(1, 1, 0), 1, "grazes the corner edge"},
        {gv(2, 2, 2), gv(1, 1, 1), 0, "away"},
        {gv(-1, 0.5f, 3.1f), gv(1, 0, -1), 0, "z enters after x exits"},
        {gv(-1, 0.5f, 3), gv(1, 0, -1), 1, "x exit and z entry meet at an edge"},
        {gv(-1, 0.5f, 1.5f), gv(1, 0, -1), 1, "enters through the corner"},
        {gv(NaN, 0.5f, 0.5f), gv(1, 0, 0), 0, "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(geomAabbSegmentTest(&c.o, &c.d, &mn, &mx), c.hit) << c.what;
}

// The slab test and the ray record answer alike for unbounded rays.
TEST(GeomBounds, SlabTestsAgreeOnRandomRays) {
    u32 seed = 12345;
    // The fixed seed makes each run test the same rays, with coordinates spread from -3 to 3.
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f * 6.0f - 3.0f;
    };
    // The box is off centre and uneven, so mixing up two axes or two signs would change answers.
    const Vector3 mn = gv(-0.5f, -0.25f, -1), mx = gv(0.75f, 0.5f, 0.5f);
    const f32 box[6] = {mn.x, mn.y, mn.z, mx.x, mx.y, mx.z};
    int hits = 0;
    for (int i = 0; i < 5000; ++i) {
        const Vector3 o = gv(rnd(), rnd(), rnd()), d = gv(rnd(), rnd(), rnd());
        RayQuery r;
        // The record needs a distance limit, while the slab test takes none. This one is so large
        // that it should not decide any case.
        geomRayQueryInit(&r, &o, &d, 1e30f);
        const u32 a = geomAabbSegmentTest(&o, &d, &mn, &mx), b = geomRayQueryOverlapsBox(&r, box);
        EXPECT_EQ(a, b) << o.x << " " << o.y << " " << o.z << " / " << d.x << " " << d.y << " " << d.z;
        // Both functions return 0 or 1, so adding the result counts the hits.
        hits += a;
    }
    // Two functions that never reported a hit would also agree, so a fair number of hits is
    // required.
    EXPECT_GT(hits, 100);
}

// ---- Distances -----------------------------------------------------------------------------

TEST(GeomDist, PointSegment) {
    const Vector3 a = gv(0, 0, 0), b = gv(2, 0, 0);
    struct Case { Vector3 p; f32 d2, t; Vector3 c; };
    // Points past an end are clamped to it. (3, 1, 0) projects to 1.5 along the segment, t becomes
    // 1 and the squared distance to (2, 0, 0) is 1 + 1 = 2.
    const Case cases[] = {
        {gv(3, 1, 0), 2.0f, 1.0f, gv(2, 0, 0)},
        {gv(1, 2, 0), 4.0f, 0.5f, gv(1, 0, 0)},
        {gv(-1, 0, 1), 2.0f, 0.0f, gv(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Vector3 cl;
        f32 t;
        EXPECT_FLOAT_EQ(geomPointSegmentDistSq(&c.p, &a, &b, &cl, &t), c.d2);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_VEC_NEAR(cl, c.c.x, c.c.y, c.c.z, 1e-6f);
    }
    const Vector3 p = gv(1, 1, 1);
    // The starting value of -1 shows that t is written even for a segment of no length.
    f32 t = -1;
    // With both ends equal the answer is the distance to that point, 1 + 1 + 1 = 3. The closest
    // point is optional and may be null.
    EXPECT_FLOAT_EQ(geomPointSegmentDistSq(&p, &a, &a, nullptr, &t), 3.0f);
    EXPECT_EQ(t, 0.0f);
}

TEST(GeomDist, SegmentSegment) {
    struct Case { Vector3 a0, a1, b0, b1; f32 d2; Vector3 pa, pb; const char* what; };
    // For parallel segments many pairs are equally near, so the expected points also fix which
    // pair is returned. In "corner region" both parameters are clamped: the nearest points are the
    // end of a and the start of b, and 2 * 2 + 1 * 1 = 5.
    const Case cases[] = {
        {gv(-1, 0, 0), gv(1, 0, 0), gv(0, -1, 0), gv(0, 1, 0), 0, gv(0, 0, 0), gv(0, 0, 0), "crossing"},
        {gv(0, 0, 0), gv(1, 0, 0), gv(0, 1, 0), gv(1, 1, 0), 1, gv(0, 0, 0), gv(0, 1, 0), "parallel"},
        {gv(0, 0, 0), gv(1, 0, 0), gv(1, 1, 0), gv(0, 1, 0), 1, gv(1, 0, 0), gv(1, 1, 0), "antiparallel"},
        {gv(-1, 0, 0), gv(1, 0, 0), gv(0, 1, 2), gv(0, 1, 1), 2, gv(0, 0, 0), gv(0, 1, 1), "skew, end of b"},
        {gv(0, 0, 0), gv(1, 0, 0), gv(3, 0, 1), gv(3, 0, 5), 5, gv(1, 0, 0), gv(3, 0, 1), "corner region"},
        {gv(0, 0, 0), gv(0, 0, 0), gv(1, -1, 0), gv(1, 1, 0), 1, gv(0, 0, 0), gv(1, 0, 0), "point and segment"},
    };
    for (const Case& c : cases) {
        Vector3 pa, pb;
        // The result is the squared distance, and the two points must match it as well.
        EXPECT_NEAR(geomSegmentSegmentDistSq(&c.a0, &c.a1, &c.b0, &c.b1, &pa, &pb), c.d2, 1e-5f) << c.what;
        EXPECT_VEC_NEAR(pa, c.pa.x, c.pa.y, c.pa.z, 1e-5f);
        EXPECT_VEC_NEAR(pb, c.pb.x, c.pb.y, c.pb.z, 1e-5f);
    }
}

// The region method against a brute-force search over both parameters.
TEST(GeomDist, SegmentSegmentMatchesSampledMinimum) {
    u32 seed = 99;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f * 4.0f - 2.0f;
    };
    // The ends are random, so most pairs are skew and both clamped and unclamped answers can
    // occur.
    for (int i = 0; i < 200; ++i) {
        const Vector3 a0 = gv(rnd(), rnd(), rnd()), a1 = gv(rnd(), rnd(), rnd());
        const Vector3 b0 = gv(rnd(), rnd(), rnd()), b1 = gv(rnd(), rnd(), rnd());
        Vector3 pa, pb;
        const f32 d2 = geomSegmentSegmentDistSq(&a0, &a1, &b0, &b1, &pa, &pb);
        f32 best = 1e30f;
        // Both loops include 0 and 100, so the ends of the segments are sampled along with the
        // inside.
        for (int s = 0; s <= 100; ++s)
            for (int t = 0; t <= 100; ++t) {
                const f32 fs = s / 100.0f, ft = t / 100.0f;
                const Vector3 p = gv(a0.x + (a1.x - a0.x) * fs, a0.y + (a1.y - a0.y) * fs, a0.z + (a1.z - a0.z) * fs);
                const Vector3 q = gv(b0.x + (b1.x - b0.x) * ft, b0.y + (b1.y - b0.y) * ft, b0.z + (b1.z - b0.z) * ft);
                const f32 dd = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
                best = std::min(best, dd);
            }
        // No sample can be nearer than the true minimum, so the computed value may exceed the best
        // sample only by rounding.
        EXPECT_LE(d2, best + 1e-4f);
        // The best sample may miss the true nearest point by part of a grid step, so the other
        // direction needs a much wider margin.
        EXPECT_GE(d2, best - 0.05f);
        // Checks that the returned points really are that far apart, which the distance alone
        // would not reveal.
        const f32 between = (pa.x - pb.x) * (pa.x - pb.x) + (pa.y - pb.y) * (pa.y - pb.y) + (pa.z - pb.z) * (pa.z - pb.z);
        EXPECT_NEAR(between, d2, 1e-3f);
    }
}

TEST(GeomDist, ClampedClosestPointsOfParallelSegmentsStayFinite) {
    // Segment 1 from (0,0,0) along x by 2; segment 2 from (1,1,0) along x by 2.
    // u = v = (2, 0, 0), w = (-1, -1, 0): the start projects before segment 2, so t is
    // clamped to 0 and s becomes the point of segment 1 nearest segment 2's start.
    f32 sc, tc;
    // The arguments are the dot products u.u, u.v, v.v, u.w and v.w. Here 4 * 4 - 4 * 4 = 0, so
    // the general solution would divide by zero. With t held at 0, s is 2 / 4 = 0.5.
    geomSegmentClosestPoints(4, 4, 4, -2, -2, &sc, &tc);
    EXPECT_FLOAT_EQ(sc, 0.5f);
    EXPECT_FLOAT_EQ(tc, 0.0f);
    // A zero-length first segment never divides by zero.
    geomSegmentClosestPoints(0, 0, 4, 0, 2, &sc, &tc);
    // Only finiteness is required of the degenerate inputs; the values themselves are left open.
    EXPECT_TRUE(std::isfinite(sc));
    EXPECT_TRUE(std::isfinite(tc));
    // Now the second segment has no length, so v.v and the products with v are zero.
    geomSegmentClosestPoints(4, 0, 0, 0, 0, &sc, &tc);
    EXPECT_TRUE(std::isfinite(sc) && std::isfinite(tc));
}

TEST(GeomDist, SegmentPlaneNearest) {
    // The plane is given by a point on it and its normal, here the ground plane y = 0.
    const Vector3 q = gv(0, 0, 0), n = gv(0, 1, 0);
    Vector3 s, p;
    const Vector3 a0 = gv(0, 2, 0), a1 = gv(0, -1, 0);
    // The ends lie on opposite sides, so the segment crosses the plane, the distance is 0 and both
    // points are the crossing.
    EXPECT_EQ(geomSegmentPlaneNearest(&a0, &a1, &q, &n, &s, &p), 0.0f);
    EXPECT_VEC_NEAR(s, 0, 0, 0, 1e-6f);
    EXPECT_VEC_NEAR(p, 0, 0, 0, 1e-6f);
    const Vector3 b0 = gv(1, 2, 0), b1 = gv(0, 3, 0);
    // Without a crossing the nearer end decides. b0 at height 2 beats b1 at height 3, and p is the
    // foot of the perpendicular below it.
    EXPECT_EQ(geomSegmentPlaneNearest(&b0, &b1, &q, &n, &s, &p), 2.0f);
    EXPECT_VEC_NEAR(s, 1, 2, 0, 0);
    EXPECT_VEC_NEAR(p, 1, 0, 0, 0);
    const Vector3 c0 = gv(0, -3, 0), c1 = gv(0, -2, 1);
    // The distance is signed but nearness goes by size: of -3 and -2, the end at -2 is chosen.
    EXPECT_EQ(geomSegmentPlaneNearest(&c0, &c1, &q, &n, &s, &p), -2.0f);
    EXPECT_VEC_NEAR(s, 0, -2, 1, 0);
}

TEST(GeomDist, LineClosestApproach) {
    // The first line is the x axis; the second runs along y at x = 3, z = 1. They are nearest at
    // (3, 0, 0) and (3, 0, 1), which is 3 along the first and 2 along the second from its start at
    // y = -2.
    const Vector3 pa = gv(0, 0, 0), ua = gv(1, 0, 0), pb = gv(3, -2, 1), ub = gv(0, 1, 0);
    f32 al, be;
    geomLineClosestApproach(&pa, &ua, &pb, &ub, &al, &be);
    EXPECT_FLOAT_EQ(al, 3.0f);
    EXPECT_FLOAT_EQ(be, 2.0f);
    // Parallel lines have no single nearest pair, so both parameters are defined as 0.
    geomLineClosestApproach(&pa, &ua, &pb, &ua, &al, &be);
    EXPECT_EQ(al, 0.0f);
    EXPECT_EQ(be, 0.0f);
}

// ---- Rays against primitives ------------------------------------------------------------------

TEST(GeomRay, Triangle) {
    const Vector3 a = gv(0, 0, 0), b = gv(1, 0, 0), c = gv(0, 1, 0);
    Vector3 p, n;
    const Vector3 o = gv(0.25f, 0.25f, 5), d = gv(0, 0, -1);
    ASSERT_EQ(geomRayTriangle(&o, &d, &a, &b, &c, &p, &n), 1u);
    EXPECT_VEC_NEAR(p, 0.25f, 0.25f, 0, 1e-6f);
    // The normal is opposite to (b - a) x (c - a), which is +z here, so for this ray it points
    // along the direction of travel and not back at the start.
    EXPECT_VEC_NEAR(n, 0, 0, -1, 0);
    const Vector3 up = gv(0, 0, 1), below = gv(0.25f, 0.25f, -5);
    EXPECT_EQ(geomRayTriangle(&below, &up, &a, &b, &c, &p, &n), 1u);   // either winding
    const Vector3 vtx = gv(1, 0, 5);
    // Both outputs are optional, and a corner belongs to the triangle.
    EXPECT_EQ(geomRayTriangle(&vtx, &d, &a, &b, &c, nullptr, nullptr), 1u);   // through a vertex
    // 0.6 + 0.6 exceeds 1, so the point is beyond the slanted edge though inside the triangle's
    // bounding square.
    const Vector3 out = gv(0.6f, 0.6f, 5);
    EXPECT_EQ(geomRayTriangle(&out, &d, &a, &b, &c, nullptr, nullptr), 0u);
    // This ray lies in the triangle's plane and would run across it, yet a ray parallel to the
    // plane is never a hit.
    const Vector3 inPlane = gv(-1, 0.1f, 0), along = gv(1, 0, 0);
    EXPECT_EQ(geomRayTriangle(&inPlane, &along, &a, &b, &c, nullptr, nullptr), 0u);
    EXPECT_EQ(geomRayTriangle(&o, &up, &a, &b, &c, nullptr, nullptr), 0u);   // behind
}

TEST(GeomRay, PlaneAndSphere) {
    const Vector3 n = gv(0, 1, 0), o = gv(0, 5, 0), down = gv(0, -1, 0), side = gv(1, 0, 0);
    Vector3 p;
    // The plane is the set of points whose dot product with n is 2, that is y = 2, 3 below the
    // start.
    ASSERT_EQ(geomRayPlane(&n, 2.0f, &o, &down, &p), 1u);
    EXPECT_VEC_NEAR(p, 0, 2, 0, 0);
    EXPECT_EQ(geomRayPlane(&n, 2.0f, &o, &side, &p), 0u);
    // The plane y = 7 is above a ray going down, so the crossing would be behind it.
    EXPECT_EQ(geomRayPlane(&n, 7.0f, &o, &down, &p), 0u);

    const Vector3 c = gv(0, 0, 0), from = gv(-5, 0, 0), inside = gv(0.5f, 0, 0);
    Vector3 nn;
    // The size is the squared radius: 4 means a radius of 2, so the entry is at x = -2.
    ASSERT_EQ(geomRaySphere(&from, &side, &c, 4.0f, &p, &nn), 1u);
    EXPECT_VEC_NEAR(p, -2, 0, 0, 1e-6f);
    // The normal is the hit minus the centre and is not scaled to length 1; callers that need a
    // unit normal must divide by the radius.
    EXPECT_VEC_NEAR(nn, -2, 0, 0, 1e-6f);
    ASSERT_EQ(geomRaySphere(&inside, &side, &c, 4.0f, &p, &nn), 1u);
    EXPECT_VEC_NEAR(p, 2, 0, 0, 1e-6f);   // the exit
    const Vector3 past = gv(5, 0, 0);
    EXPECT_EQ(geomRaySphere(&past, &side, &c, 4.0f, &p, &nn), 0u);
}

TEST(GeomRay, CylinderParallelAndAcross) {
    // The axis gives only a direction. The results below put the caps at y = 2 and y = -2 and the
    // side 1 from the axis.
    const Vector3 m = gv(0, 0, 0), axis = gv(0, 2, 0);   // any length
    f32 t[2];
    Vector3 pts[2], nrm[2];
    const Vector3 o = gv(0.5f, -5, 0), up = gv(0, 1, 0);
    // The return value is the number of crossings, and for a ray along the axis the farther one
    // comes first: from y = -5 the top cap is at 7 and the bottom at 3.
    ASSERT_EQ(geomRayCylinder(&o, &up, &m, &axis, 1.0f, 4.0f, t, pts, nrm), 2);
    EXPECT_FLOAT_EQ(t[0], 7.0f);   // top cap first
    EXPECT_VEC_NEAR(nrm[0], 0, 1, 0, 1e-6f);
    EXPECT_FLOAT_EQ(t[1], 3.0f);
    EXPECT_VEC_NEAR(nrm[1], 0, -1, 0, 1e-6f);
    const Vector3 rim = gv(1, -5, 0);
    // A parallel ray exactly on the side surface counts as a miss.
    EXPECT_EQ(geomRayCylinder(&rim, &up, &m, &axis, 1.0f, 4.0f, t, pts, nrm), 0);

    const Vector3 side = gv(-5, 0.5f, 0), across = gv(2, 0, 0);
    ASSERT_EQ(geomRayCylinder(&side, &across, &m, &axis, 1.0f, 4.0f, t, pts, nrm), 2);
    // The side is met 4 units away and the direction has length 2, so t is 2. Here the nearer
    // crossing comes first, unlike the parallel case, so a caller wanting the entry has to compare
    // the two values.
    EXPECT_FLOAT_EQ(t[0], 2.0f);   // in units of the direction's length
    EXPECT_VEC_NEAR(pts[0], -1, 0.5f, 0, 1e-5f);
    EXPECT_VEC_NEAR(nrm[0], -1, 0, 0, 1e-5f);
    EXPECT_FLOAT_EQ(t[1], 3.0f);

    // Slanted: enters through the side, leaves through the top cap.
    const Vector3 s = gv(-2.5f, 0, 0), dir = gv(1, 1, 0);
    // The side is met at t = 1.5, where y = 1.5 is still below the cap, and the top cap at t = 2,
    // where x = -0.5. The cap takes slot 0 although it is the later crossing.
    const i32 n = geomRayCylinder(&s, &dir, &m, &axis, 1.0f, 4.0f, t, pts, nrm);
    ASSERT_EQ(n, 2);
    EXPECT_VEC_NEAR(nrm[0], 0, 1, 0, 1e-5f);
    EXPECT_NEAR(pts[0].y, 2.0f, 1e-5f);
    EXPECT_VEC_NEAR(nrm[1], -1, 0, 0, 1e-5f);

    Vector3 p, nn;
    const Vector3 e0 = gv(0, -2, 0), e1 = gv(0, 2, 0);
    // This form takes the two ends of the axis in place of a middle, direction and length, and
    // returns just the entry.
    ASSERT_EQ(geomRaySegmentCylinder(&side, &across, &e0, &e1, 1.0f, &p, &nn), 1u);
    EXPECT_VEC_NEAR(p, -1, 0.5f, 0, 1e-5f);
}

TEST(GeomRay, LineIntersect2dAndTriangle2d) {
    const f32 a0[2] = {0, 0}, a1[2] = {1, 0}, b0[2] = {2, -1}, b1[2] = {2, 1};
    f32 out[2];
    // The lines cross at (2, 0), outside the first segment, which ends at x = 1. With a last
    // argument of 0 that is refused; with 1 it is accepted.
    EXPECT_EQ(geomLineIntersect2d(a0, a1, b0, b1, out, 0), 0u);
    ASSERT_EQ(geomLineIntersect2d(a0, a1, b0, b1, out, 1), 1u);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_EQ(geomLineIntersect2d(a0, a1, a0, a1, out, 3), 0u);   // parallel

    // Triangle (0,0), (1,0), (0,1): the hypotenuse edge x + y = 1.
    const f32 off = 1.0f / std::sqrt(2.0f);
    // The offset (off, off) has length 1, so the multiples are true distances from the edge. A
    // point 0.004 outside still counts as inside and one 0.006 outside does not, which fixes the
    // tolerance between them.
    EXPECT_EQ(geomPointInTriangle2d(0.5f + 0.004f * off, 0.5f + 0.004f * off, 0, 0, 1, 0, 0, 1), 1u);
    EXPECT_EQ(geomPointInTriangle2d(0.5f + 0.006f * off, 0.5f + 0.006f * off, 0, 0, 1, 0, 0, 1), 0u);
    EXPECT_EQ(geomPointInTriangle2d(0.2f, 0.2f, 0, 0, 0, 1, 1, 0), 1u);   // other winding
}

TEST(GeomRay, EntryIntoBoxes) {
    const Vector3 mn = gv(0, 0, 0), mx = gv(1, 1, 1);
    struct Case { Vector3 o, d; u32 hit; Vector3 p, n; };
    // A start inside the box is its own entry point and has no face to report, so its normal is
    // zero. In the second case the ray comes down from y = 3 and meets the top face at y = 1.
    const Case cases[] = {
        {gv(-2, 0.5f, 0.5f), gv(1, 0, 0), 1, gv(0, 0.5f, 0.5f), gv(-1, 0, 0)},
        {gv(0.5f, 3, 0.25f), gv(0, -2, 0), 1, gv(0.5f, 1, 0.25f), gv(0, 1, 0)},
        {gv(0.5f, 0.5f, 0.5f), gv(1, 0, 0), 1, gv(0.5f, 0.5f, 0.5f), gv(0, 0, 0)},   // inside
        {gv(-2, 1.5f, 0.5f), gv(1, 0, 0), 0, gv(0, 0, 0), gv(0, 0, 0)},
        {gv(2, 0.5f, 0.5f), gv(1, 0, 0), 0, gv(0, 0, 0), gv(0, 0, 0)},                // behind
    };
    for (const Case& c : cases) {
        Vector3 p, n;
        ASSERT_EQ(geomRayAabbEntry(&c.o, &c.d, &mn, &mx, &p, &n), c.hit) << c.o.x << " " << c.o.y;
        // A miss has no meaningful point or normal to compare.
        if (!c.hit) continue;
        EXPECT_VEC_NEAR(p, c.p.x, c.p.y, c.p.z, 1e-6f);
        EXPECT_VEC_NEAR(n, c.n.x, c.n.y, c.n.z, 0);
    }
    // An oriented box: the same unit cube turned a quarter about y answers alike.
    const Matrix4 turn = geomTestFrame(0, 1.5707964f, 0);
    // A cube maps onto itself under a quarter turn, so the expected answers can be read off the
    // unturned one.
    const Vector3 centre = gv(0.5f, 0.5f, 0.5f), half = gv(0.5f, 0.5f, 0.5f);
    const Vector3 o = gv(-2, 0.5f, 0.5f), d = gv(2, 0, 0), inside = gv(0.6f, 0.5f, 0.4f);
    f32 t = -1;
    ASSERT_EQ(geomRayBoxEntry(&o, &d, &centre, &half, &turn, &t), 1u);
    // The parameter is in units of the direction: the face is 2 away and the direction has length
    // 2.
    EXPECT_NEAR(t, 1.0f, 1e-6f);
    ASSERT_EQ(geomRayBoxEntry(&inside, &d, &centre, &half, &turn, &t), 1u);
    EXPECT_EQ(t, 0.0f);
    const Vector3 away = gv(-2, 2, 0.5f);
    EXPECT_EQ(geomRayBoxEntry(&away, &d, &centre, &half, &turn, &t), 0u);
    // The interval is both input and output, so successive slabs can narrow one range.
    f32 t0 = 0, t1 = 10;
    EXPECT_EQ(geomSlabClipEnter(5, 0, 0, 1, &t0, &t1), 0u);   // parallel, outside
    // Starting at -1 with speed 1, the slab from 0 to 1 is entered at 1 and left at 2, which cuts
    // the range 0 to 10 down at both ends.
    EXPECT_EQ(geomSlabClipEnter(-1, 1, 0, 1, &t0, &t1), 1u);
    EXPECT_EQ(t0, 1.0f);
    EXPECT_EQ(t1, 2.0f);
}

}  // namespace
