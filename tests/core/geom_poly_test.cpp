// Rays, spheres, capsules and boxes against collision polygons and glass panes.
#include <limits>

#include "core/geom.h"
#include "core/geomtest.h"
#include "core/scratch.h"

namespace {

// A 2 x 2 square at y = 0 (normal +y) in a float and a compressed mesh.
class GeomPoly : public testing::TestWithParam<bool> {
protected:
    // Both squares must be added before build(). The mesh origin is away from zero while the tests
    // give their points in world space, and each test runs once for each vertex format.
    GeomPoly() : mesh(GetParam(), gv(0.25f, 0, -0.5f)) {
        square = geomTestSquare(mesh, 0.0f);
        far = geomTestSquare(mesh, -3.0f);
        mesh.build();
    }
    // The query is passed by pointer because a hit shortens its maxT. Tests that reuse one query
    // therefore see the effect of the earlier hit.
    u32 ray(RayQuery* r, i32 poly, u32 oneSided, Vector3* p = nullptr, Vector3* n = nullptr) {
        return geomRayQueryModelPoly(r, mesh.vertices(), mesh.mesh(), mesh.origin(), mesh.compressed(),
                                     mesh.poly(poly), oneSided, p, n);
    }
    u32 inside(const Vector3& p) {
        return geomPointInModelPoly(&p, mesh.vertices(), mesh.mesh(), mesh.origin(), mesh.compressed(),
                                    mesh.poly(square));
    }
    GeomTestMesh mesh;
    i32 square, far;
};

TEST_P(GeomPoly, RayHitsShortenMaxT) {
    const Vector3 o = gv(0.3f, 2, 0.2f), d = gv(0, -1, 0);
    RayQuery r;
    geomRayQueryInit(&r, &o, &d, 2.0f);   // the hit lies exactly at maxT
    Vector3 p, n;
    // The ray starts 2 above the square and maxT is 2, so the limit itself counts as a hit.
    ASSERT_EQ(ray(&r, square, 1, &p, &n), 1u);
    EXPECT_EQ(r.maxT, 2.0f);
    EXPECT_VEC_NEAR(p, 0.3f, 0, 0.2f, 1e-6f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    // The far square would be met at t 5. The first hit has left maxT at 2, which is how the
    // nearest polygon wins when several are tried with one query.
    EXPECT_EQ(ray(&r, far, 1), 0u);   // farther than the hit taken
    const Vector3 up = gv(0, 1, 0), below = gv(0.3f, -1, 0.2f);
    RayQuery back;
    geomRayQueryInit(&back, &below, &up, 10);
    EXPECT_EQ(ray(&back, square, 1), 0u);   // from behind, one-sided
    // The refused one-sided attempt left the query usable, so the same one can be tried again
    // two-sided. It hits after a distance of 1.
    EXPECT_EQ(ray(&back, square, 0), 1u);
    EXPECT_FLOAT_EQ(back.maxT, 1.0f);
}

TEST_P(GeomPoly, PointsOnEdgesAndCornersAreInside) {
    struct Case { Vector3 p; u32 in; };
    // The boundary belongs to the polygon. The misses lie 0.01 outside, about ten steps of the
    // compressed grid, so both vertex formats agree on them.
    const Case cases[] = {
        {gv(0, 0, 0), 1}, {gv(1, 0, 0.5f), 1}, {gv(1, 0, 1), 1}, {gv(-1, 0, -1), 1},
        {gv(1.01f, 0, 0), 0}, {gv(0, 0, -1.01f), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(inside(c.p), c.in) << c.p.x << " " << c.p.z;
    // A ray through the corner counts too.
    const Vector3 o = gv(1, 1, 1), d = gv(0, -1, 0);
    RayQuery r;
    geomRayQueryInit(&r, &o, &d, 5);
    EXPECT_EQ(ray(&r, square, 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(FloatAndCompressed, GeomPoly, testing::Values(false, true));

TEST(GeomPolyCompressed, HitsAreTruncatedToTheMeshGrid) {
    GeomTestMesh m(true, gv(0, 0, 0));
    const i32 sq = geomTestSquare(m, 0.0f);
    m.build();
    // 1/2048 beyond the +x edge is still on the edge in mesh units.
    const Vector3 o = gv(1.0f + 1.0f / 2048.0f, 1, 0), d = gv(0, -1, 0);
    RayQuery r;
    geomRayQueryInit(&r, &o, &d, 5);
    // In units of 1/1024 the hit is at 1024.5, which truncates to 1024, the edge itself.
    EXPECT_EQ(geomRayQueryModelPoly(&r, m.vertices(), m.mesh(), m.origin(), 1, m.poly(sq), 1, nullptr,
                                    nullptr), 1u);
    // Two whole units out gives 1026, which truncation cannot bring back to the edge.
    const Vector3 o2 = gv(1.0f + 2.0f / 1024.0f, 1, 0);
    geomRayQueryInit(&r, &o2, &d, 5);
    EXPECT_EQ(geomRayQueryModelPoly(&r, m.vertices(), m.mesh(), m.origin(), 1, m.poly(sq), 1, nullptr,
                                    nullptr), 0u);
}

TEST(GeomPolyData, BadPolygonsAreRefused) {
    GeomTestMesh m;
    const i32 sq = geomTestSquare(m, 0.0f);
    m.build();
    const Vector3 o = gv(0, 1, 0), d = gv(0, -1, 0);
    ModelPolygon* p = m.poly(sq);
    // Each broken field is undone from this copy before the next is tried, so each refusal has a
    // single cause.
    const ModelPolygon good = *p;
    // A new query is made for each attempt, since a hit would shorten maxT for the next one. The
    // ray is two-sided, so facing cannot be what refuses it.
    auto hits = [&]() {
        RayQuery r;
        geomRayQueryInit(&r, &o, &d, 5);
        return geomRayQueryModelPoly(&r, m.vertices(), m.mesh(), m.origin(), 0, p, 0, nullptr, nullptr);
    };
    ASSERT_EQ(hits(), 1u);
    p->vertexCount = -4;
    EXPECT_EQ(hits(), 0u);
    p->vertexCount = 0;
    EXPECT_EQ(hits(), 0u);
    *p = good;
    p->axes = 3;   // u axis 3
    EXPECT_EQ(hits(), 0u);
    *p = good;
    // This byte belongs to the mesh's index data and not to the polygon record, so restoring the
    // record would not undo it. That is why this case comes last.
    m.indexBytes()[p->indexOffset + 2] = -1;
    EXPECT_EQ(hits(), 0u);
}

TEST(GeomPane, RayAndPointTests) {
    GeomTestPane pane({gv(-1, 0, 1), gv(1, 0, 1), gv(1, 2, 1), gv(-1, 2, 1)});   // faces +z
    const Vector3 o = gv(0, 1, 4), d = gv(0, 0, -2);
    Vector3 p;
    f32 dist = -1;
    // Distances here are squared. The pane is 3 from the origin, so dist is 9, whatever the length
    // of the direction, which is 2 here. The limit is on the same scale: 100 allows the hit and
    // 8.9 refuses it.
    ASSERT_EQ(geomRayPane(&o, &d, 100, pane.get(), &p, &dist), 1u);
    EXPECT_VEC_NEAR(p, 0, 1, 1, 1e-6f);
    EXPECT_FLOAT_EQ(dist, 9.0f);
    dist = -1;
    EXPECT_EQ(geomRayPane(&o, &d, 8.9f, pane.get(), &p, &dist), 0u);
    EXPECT_FLOAT_EQ(dist, 9.0f);   // written though the hit is too far
    // The first point is 6 in front of the pane's plane and still counts as inside: only its
    // position across the pane is tested, not its distance from it.
    const Vector3 in = gv(0.5f, 0.5f, 7), out = gv(1.5f, 0.5f, 1);
    EXPECT_EQ(geomPointInPane(&in, pane.get()), 1u);
    EXPECT_EQ(geomPointInPane(&out, pane.get()), 0u);
    // An impossible vertex count is refused before it can lead to reads past the pane's vertices.
    pane.get()->vertexCount = 5000;
    EXPECT_EQ(geomPointInPane(&in, pane.get()), 0u);
}

// ---- Spheres -------------------------------------------------------------------------------

class GeomSphere : public testing::Test {
protected:
    // The second square is centred at x 2 and so shares the first one's edge at x 1. No neighbour
    // entries are recorded in this mesh.
    GeomSphere() {
        square = geomTestSquare(mesh, 0.0f);
        neighbour = geomTestSquare(mesh, 0.0f, 2.0f, 0.0f);
        mesh.build();
    }
    // Sets up a new query for each call and tests only the first square. A zero step d makes it a
    // static overlap test, with t 0 and a negative depth; a real step gives the time of first
    // touch.
    u32 sweep(const Vector3& s, const Vector3& d, f32 r, u32 oneSided, Vector3* p, Vector3* n,
              f32* depth, f32* t, u32 noEdges = 0) {
        SphereSweepQuery q;
        geomSphereSweepInit(&q, &s, &d, r);
        return geomSphereSweepQueryModelPoly(&q, mesh.vertices(), mesh.mesh(), mesh.origin(), 0,
                                             mesh.polys(), mesh.poly(square), oneSided, p, n, depth, t,
                                             noEdges);
    }
    GeomTestMesh mesh;
    i32 square, neighbour;
};

TEST_F(GeomSphere, StaticSphereOverAndUnderAFace) {
    const Vector3 zero = gv(0, 0, 0);
    Vector3 p, n;
    f32 depth, t;
    ASSERT_EQ(sweep(gv(0.2f, 0.5f, 0.1f), zero, 1.0f, 1, &p, &n, &depth, &t), 1u);
    EXPECT_EQ(t, 0.0f);
    EXPECT_NEAR(depth, -0.5f, 1e-6f);
    EXPECT_VEC_NEAR(p, 0.2f, 0, 0.1f, 1e-6f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    // With the centre 0.5 below the face, the signed distance is -0.5 and the depth -0.5 - 1 =
    // -1.5, so the push leads back out through the front. Two-sided, the normal turns and the
    // depth is 0.5 - 1 = -0.5.
    ASSERT_EQ(sweep(gv(0.2f, -0.5f, 0.1f), zero, 1.0f, 1, &p, &n, &depth, &t), 1u);
    EXPECT_NEAR(depth, -1.5f, 1e-6f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);   // one-sided: no flip
    ASSERT_EQ(sweep(gv(0.2f, -0.5f, 0.1f), zero, 1.0f, 0, &p, &n, &depth, &t), 1u);
    EXPECT_NEAR(depth, -0.5f, 1e-6f);
    EXPECT_VEC_NEAR(n, 0, -1, 0, 0);
}

TEST_F(GeomSphere, StaticSphereAtAnEdge) {
    const Vector3 zero = gv(0, 0, 0);
    Vector3 p, n;
    f32 depth, t;
    // Beyond the -x edge (no neighbour there): an edge contact.
    ASSERT_EQ(sweep(gv(-1.3f, 0.4f, 0), zero, 1.0f, 1, &p, &n, &depth, &t), 1u);
    EXPECT_VEC_NEAR(p, -1, 0, 0, 1e-6f);
    EXPECT_VEC_NEAR(n, -0.6f, 0.8f, 0, 1e-5f);
    EXPECT_NEAR(depth, -0.5f, 1e-5f);
    EXPECT_EQ(sweep(gv(-1.3f, 0.4f, 0), zero, 1.0f, 1, &p, &n, &depth, &t, 1), 0u);   // noEdges
}

TEST_F(GeomSphere, EdgeSharedWithACoplanarNeighbourIsAFace) {
    // The square's +x edge is its edge 2 (vertex 2 -> 3); the entry in position 1 names
    // polygon 1, the coplanar neighbour.
    GeomTestMesh m;
    const i32 a = geomTestSquare(m, 0.0f);
    geomTestSquare(m, 0.0f, 2.0f, 0.0f);
    m.neighbour(a, 0);
    m.neighbour(a, 2);
    m.build();
    SphereSweepQuery q;
    const Vector3 c = gv(1.3f, 0.4f, 0), zero = gv(0, 0, 0);
    geomSphereSweepInit(&q, &c, &zero, 1.0f);
    Vector3 p, n;
    f32 depth;
    // The centre is 0.3 past the shared edge and 0.4 above it. An edge contact would tilt the
    // normal and catch a sphere rolling over the seam, so a coplanar neighbour makes it a face
    // contact: straight up, with depth 0.4 - 1 = -0.6.
    ASSERT_EQ(geomSphereModelPoly(&q, m.vertices(), m.mesh(), m.origin(), 0, m.polys(), m.poly(a), 1, &p,
                                  &n, &depth, 0), 1u);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    EXPECT_NEAR(depth, -0.6f, 1e-6f);
    // Neighbour entries that name polygons beyond the mesh are not read.
    m.mesh()->polygonCount = 1;
    ASSERT_EQ(geomSphereModelPoly(&q, m.vertices(), m.mesh(), m.origin(), 0, m.polys(), m.poly(a), 1, &p,
                                  &n, &depth, 0), 1u);
    EXPECT_VEC_NEAR(n, 0.6f, 0.8f, 0, 1e-5f);
}

TEST_F(GeomSphere, MovingSphereMeetsTheFace) {
    Vector3 p, n;
    f32 depth, t;
    // The sphere touches when its centre is at y 0.5, after 1 of the 2 units of travel, so t is
    // 0.5. A moving contact is reported at first touch, hence depth 0.
    ASSERT_EQ(sweep(gv(0, 1.5f, 0), gv(0, -2, 0), 0.5f, 1, &p, &n, &depth, &t), 1u);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_EQ(depth, 0.0f);
    EXPECT_VEC_NEAR(p, 0, 0, 0, 1e-6f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    // This step ends with the centre at y 1 and the sphere's lowest point still 0.5 above the
    // face.
    EXPECT_EQ(sweep(gv(0, 1.5f, 0), gv(0, -0.5f, 0), 0.5f, 1, &p, &n, &depth, &t), 0u);   // stops short
    EXPECT_EQ(sweep(gv(0, -1.5f, 0), gv(0, 2, 0), 0.5f, 1, &p, &n, &depth, &t), 0u);     // from behind
}

TEST_F(GeomSphere, MovingSphereReachesAnEdgeOrAVertex) {
    Vector3 p, n;
    f32 depth, t;
    // Sliding down past the +z edge, 0.3 outside it.
    ASSERT_EQ(sweep(gv(0, 1, 1.3f), gv(0, -2, 0), 0.5f, 1, &p, &n, &depth, &t), 1u);
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t, (1.0f - 0.4f) / 2.0f, 1e-5f);
    EXPECT_NEAR(n.z, 0.6f, 1e-4f);
    // Past a corner diagonally: the vertex branch.
    const f32 off = 0.3f / std::sqrt(2.0f);
    ASSERT_EQ(sweep(gv(1 + off, 1, 1 + off), gv(0, -2, 0), 0.5f, 1, &p, &n, &depth, &t), 1u);
    EXPECT_VEC_NEAR(p, 1, 0, 1, 1e-5f);
    EXPECT_NEAR(t, 0.3f, 1e-5f);
}

TEST(GeomSphereSweepEdge, NeverTouchesWhenMovingAway) {
    const Vector3 s = gv(0, 1, 0), d = gv(0, 1, 0), a = gv(-1, 0, 0), b = gv(1, 0, 0);
    f32 tBest = 1.0f;
    Vector3 p;
    EXPECT_EQ(geomSphereSweepEdge(&s, &d, 0.5f, &a, &b, &tBest, &p), 0u);
    const Vector3 toward = gv(0, -2, 0);
    // The centre starts 1 above the edge and touches it at 0.5, a quarter of the way through the
    // step of 2.
    ASSERT_EQ(geomSphereSweepEdge(&s, &toward, 0.5f, &a, &b, &tBest, &p), 1u);
    EXPECT_NEAR(tBest, 0.25f, 1e-6f);
    EXPECT_VEC_NEAR(p, 0, 0, 0, 1e-6f);
}

TEST(GeomPane, SweepAndCapsuleAgainstAPane) {
    GeomTestPane pane({gv(-1, 0, 0), gv(1, 0, 0), gv(1, 2, 0), gv(-1, 2, 0)});   // faces +z
    const Vector3 s = gv(0, 1, 2), d = gv(0, 0, -4);
    Vector3 p, n;
    f32 depth, t = 1.0f;
    // t goes in as 1, the whole step. The sphere touches with its centre at z 0.5, after 1.5 of 4
    // units.
    ASSERT_EQ(geomSphereSweepPane(&s, &d, 0.5f, pane.get(), 1, &p, &n, &depth, &t, 0), 1u);
    EXPECT_FLOAT_EQ(t, 1.5f / 4.0f);
    EXPECT_VEC_NEAR(n, 0, 0, 1, 1e-6f);

    const Matrix4 m = geomTestFrame(1.5707964f, 0, 0);   // axis along z
    const CapsuleDims dims = {0.25f, 1.0f};
    const Vector3 c = gv(0, 1, 0.9f);   // the lower end 0.15 from the pane
    CapsuleQuery q;
    geomCapsuleQueryInit(&q, &c, &dims, &m);
    f32 pts[4 * 3], one;
    // The core reaches 0.75 either side of the centre, so its lower end is at z 0.15 and the depth
    // is 0.15 - 0.25 = -0.1. The other end is too far away to add a contact.
    const i32 k = geomCapsuleQueryPane(pts, &one, &n, 4, 3, pane.get(), &q);
    ASSERT_EQ(k, 1);
    EXPECT_NEAR(one, -0.1f, 1e-5f);
    EXPECT_VEC_NEAR(n, 0, 0, 1, 1e-6f);
}

// ---- Capsules and boxes against polygons --------------------------------------------------------

TEST(GeomCapsulePoly, EndCapEdgeAndCrossingContacts) {
    GeomTestMesh m;
    const i32 sq = geomTestSquare(m, 0.0f);
    m.build();
    const Matrix4 up = geomTestIdentity();
    const CapsuleDims dims = {0.5f, 1.5f};   // core 2 long
    // Builds a new query for each position. The contact points are dropped; the cases below look
    // at the count, depths and normal.
    auto run = [&](const Vector3& c, u32 oneSided, f32* depths, Vector3* n) {
        CapsuleQuery q;
        geomCapsuleQueryInit(&q, &c, &dims, &up);
        f32 pts[8 * 3];
        return geomCapsuleQueryModelPoly(&q, pts, depths, n, oneSided, 8, 3, m.vertices(), m.mesh(),
                                         m.origin(), 0, m.poly(sq));
    };
    f32 depths[8];
    Vector3 n;
    // Standing on the square, its lower end 0.3 above: one end-cap contact.
    ASSERT_EQ(run(gv(0, 1.3f, 0), 1, depths, &n), 1);
    EXPECT_NEAR(depths[0], -0.2f, 1e-6f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    // Wholly behind a one-sided polygon: nothing.
    EXPECT_EQ(run(gv(0, -2.6f, 0), 1, depths, &n), 0);
    // Through the square: the crossing contact.
    ASSERT_EQ(run(gv(0, 0.2f, 0), 1, depths, &n), 1);
    EXPECT_NEAR(depths[0], -0.8f - 0.5f, 1e-5f);
    // Below, not one-sided: the polygon turns to face it.
    ASSERT_EQ(run(gv(0, -1.3f, 0), 0, depths, &n), 1);
    EXPECT_VEC_NEAR(n, 0, -1, 0, 0);
    EXPECT_NEAR(depths[0], -0.2f, 1e-6f);
    // Every scratch block is back.
    void* all = bossScratchAlloc(BOSS_SCRATCH_BLOCKS);
    EXPECT_NE(all, nullptr);
    bossScratchFree(all);
}

TEST(GeomBoxPoly, BoxRestingOnALargePolygon) {
    GeomTestMesh m;
    const i32 big = geomTestSquare(m, 0.0f, 0, 0, 5.0f);
    const i32 tri = m.polygon({m.vertex(gv(-0.2f, 0, 0.2f)), m.vertex(gv(0.2f, 0, 0.2f)),
                               m.vertex(gv(0, 0, -0.2f))}, nullptr);
    m.build();
    (void)tri;
    const Matrix4 id = geomTestIdentity();
    const Vector3 c = gv(0, 0.45f, 0), h = gv(0.5f, 0.5f, 0.5f);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &id);
    f32 pts[8 * 4], depths[8];
    Vector3 n;
    // The box's bottom is at y -0.05, and its four lower corners become the contacts. Points are
    // four floats apart here, so x is at i * 4 and z at i * 4 + 2.
    const i32 k = geomBoxQueryModelPoly(&q, pts, depths, &n, 1, 8, 4, m.vertices(), m.mesh(), m.origin(),
                                        0, m.poly(big));
    ASSERT_EQ(k, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(depths[i], -0.05f, 1e-5f);
        EXPECT_NEAR(std::fabs(pts[i * 4]), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(pts[i * 4 + 2]), 0.5f, 1e-5f);
    }
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);   // from the polygon towards the box
}

TEST(GeomBoxPoly, BoxCornerIntoAFloor) {
    GeomTestMesh m;
    const i32 big = geomTestSquare(m, 0.0f, 0, 0, 5.0f);
    m.build();
    // The cube turned so that its diagonal (1, 1, 1) stands vertical: one corner down.
    const f32 k3 = 1.0f / std::sqrt(3.0f);
    Vector3 up = gv(k3, k3, k3);
    Matrix4 turn, f;
    mtxFromUpVector(&turn, &up);
    mtxTranspose(&f, &turn);   // rows: the cube's axes in world space
    // Half the cube's diagonal, 0.866: the distance from its centre to the lowest corner.
    const f32 reach = 0.5f * std::sqrt(3.0f);
    const Vector3 c = gv(0, reach - 0.05f, 0), h = gv(0.5f, 0.5f, 0.5f);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &f);
    // Checks the setup before the query: if the frame were turned the wrong way, no corner would
    // point straight down and the contact below would mean nothing.
    f32 lowest = 1e9f;
    for (const Vector3& k : q.corners) lowest = std::min(lowest, k.y);
    ASSERT_NEAR(lowest, -0.05f, 1e-4f);
    f32 pts[8 * 4], depths[8];
    Vector3 n;
    const i32 k = geomBoxQueryModelPoly(&q, pts, depths, &n, 1, 8, 4, m.vertices(), m.mesh(), m.origin(),
                                        0, m.poly(big));
    ASSERT_EQ(k, 1);
    EXPECT_NEAR(depths[0], -0.05f, 1e-4f);
    // The contact is the box's corner itself, below the floor, and not its projection onto the
    // polygon.
    EXPECT_NEAR(pts[1], -0.05f, 1e-4f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
}

TEST(GeomBoxPoly, SmallPolygonInsideABox) {
    GeomTestMesh m;
    // A tilted triangle under the box's bottom face, poking up into it.
    const i32 tri = m.polygon({m.vertex(gv(-0.3f, 0.1f, 0.3f)), m.vertex(gv(0.3f, 0.1f, 0.3f)),
                               m.vertex(gv(0, 0.25f, -0.3f))}, nullptr);
    m.build();
    const Matrix4 id = geomTestIdentity();
    const Vector3 c = gv(0, 0.55f, 0), h = gv(0.5f, 0.5f, 0.5f);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &id);
    f32 pts[8 * 4], depths[8];
    Vector3 n;
    // The bottom face is at y 0.05 and the triangle's corners at 0.1, 0.1 and 0.25, so the depths
    // are -0.05, -0.05 and -0.2. The normal still points from the polygon to the box, although the
    // box supplies the reference face.
    const i32 k = geomBoxQueryModelPoly(&q, pts, depths, &n, 1, 8, 4, m.vertices(), m.mesh(), m.origin(),
                                        0, m.poly(tri));
    // The box's bottom face is the reference: the triangle's corners, each with its
    // height above that face as the depth.
    ASSERT_EQ(k, 3);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    for (int i = 0; i < k; ++i) EXPECT_NEAR(depths[i], -(pts[i * 4 + 1] - 0.05f), 1e-5f);
    // A triangle within the x slab but above the box: refused on box axis 1.
    GeomTestMesh m2;
    const i32 hi = m2.polygon({m2.vertex(gv(-0.2f, 2, 0)), m2.vertex(gv(0.2f, 2, 0)),
                               m2.vertex(gv(0, 3, 0))}, nullptr);
    m2.build();
    // Tested two-sided, so the triangle's facing cannot be the reason for the refusal. The box's
    // top is at y 1.05 and the triangle starts at 2.
    EXPECT_EQ(geomBoxQueryModelPoly(&q, pts, depths, &n, 0, 8, 4, m2.vertices(), m2.mesh(), m2.origin(),
                                    0, m2.poly(hi)), 0);
}

TEST(GeomBoxPoly, ClipAndContactList) {
    static Vector3 in[4], out[8];   // static storage: the records point below 4 GiB
    in[0] = gv(0, 0, 0); in[1] = gv(1, 0, 0); in[2] = gv(1, 1, 0); in[3] = gv(0, 1, 0);
    // Each record holds its points and a count. The clip may change the source's count too, so the
    // order of the calls below matters.
    ClipPolygon pin = {in, 4}, pout = {out, 0};
    const f32 onPlane[4] = {0, 0, 1, 0};   // every vertex on it
    // A polygon lying in the plane also returns 0, but the source keeps its count. That tells it
    // apart from one clipped away entirely, where the source's count drops to 0.
    EXPECT_EQ(geomClipPolygonPlane(&pout, onPlane, &pin), 0u);
    EXPECT_EQ(pin.count, 4);
    EXPECT_EQ(pout.count, 0);
    // A plane is a normal and an offset, and the side where the sum is positive is kept: here -x +
    // 0.5 >= 0.
    const f32 half[4] = {-1, 0, 0, 0.5f};   // keeps x <= 0.5
    ASSERT_EQ(geomClipPolygonPlane(&pout, half, &pin), 1u);
    EXPECT_EQ(pout.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_LE(out[i].x, 0.5f);
    // Every vertex has x - 5 below 0, so nothing is left. This empties the source and therefore
    // has to follow the other clips of it.
    const f32 none[4] = {1, 0, 0, -5};
    EXPECT_EQ(geomClipPolygonPlane(&pout, none, &pin), 0u);
    EXPECT_EQ(pin.count, 0);

    // More points than the clip's buffers hold: refused, nothing written.
    static Vector3 many[200], room[GEOM_CLIP_MAX_POINTS];
    for (int i = 0; i < 200; ++i) many[i] = gv(std::cos(i * 0.0314f), std::sin(i * 0.0314f), 0);
    ClipPolygon pmany = {many, 200}, proom = {room, 0};
    EXPECT_EQ(geomClipPolygonPlane(&proom, half, &pmany), 0u);
    EXPECT_EQ(pmany.count, 0);
    EXPECT_EQ(proom.count, 0);

    Vector3 a = gv(-1, 0, 0), b = gv(1, 0, 0);
    const f32 keepPos[4] = {1, 0, 0, 0};
    // The segment is cut in place: the end on the negative side moves to the crossing at x 0.
    ASSERT_EQ(geomClipSegmentPlane(&a, &b, keepPos), 1u);
    EXPECT_VEC_NEAR(a, 0, 0, 0, 0);

    f32 pts[2 * 4], depths[2];
    const f32 floor[4] = {0, 1, 0, 0};
    const Vector3 p1 = gv(0, -0.1f, 0), p2 = gv(0.05f, -0.15f, 0), p3 = gv(1, -0.1f, 0),
                  p4 = gv(2, -0.1f, 0), above = gv(3, 0.1f, 0);
    // Each call returns the new count, which must be passed to the next one. The list has room for
    // two contacts.
    i32 n = geomContactAdd(2, pts, depths, &p1, floor, 0, 0);
    n = geomContactAdd(2, pts, depths, &p2, floor, n, 0);   // 0.05 away and deeper: replaces
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(depths[0], -0.15f);
    EXPECT_FLOAT_EQ(pts[0], 0.05f);
    // This point is in front of the plane, so it is no contact and the count stays as it was.
    n = geomContactAdd(2, pts, depths, &above, floor, n, 0);
    EXPECT_EQ(n, 1);
    // A full unit from the stored contact, so it is added as the second instead of replacing the
    // first. The next point finds no room and is dropped.
    n = geomContactAdd(2, pts, depths, &p3, floor, n, 0);
    n = geomContactAdd(2, pts, depths, &p4, floor, n, 0);
    EXPECT_EQ(n, 2);   // full
}

TEST(GeomBoxPoly, PaneTurnsToFaceTheBox) {
    GeomTestPane pane({gv(-2, -2, 0), gv(2, -2, 0), gv(2, 2, 0), gv(-2, 2, 0)});   // faces +z
    const Matrix4 id = geomTestIdentity();
    const Vector3 c = gv(0, 0, -0.4f), h = gv(0.5f, 0.5f, 0.5f);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &id);
    f32 pts[8 * 4], depths[8];
    Vector3 n;
    // The box's centre is behind the pane, but its front face reaches z 0.1, through to the other
    // side. With the pane turned towards the centre, that is a depth of 0.1.
    const i32 k = geomBoxQueryPane(&q, pts, depths, &n, 8, 4, pane.get());
    ASSERT_EQ(k, 4);
    EXPECT_VEC_NEAR(n, 0, 0, -1, 0);   // from the turned pane towards the box
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(depths[i], -0.1f, 1e-5f);
}

TEST(GeomBoxPoly, PaneClippedByTheBoxAsPoints) {
    GeomTestPane pane({gv(-2, -2, 0), gv(2, -2, 0), gv(2, 2, 0), gv(-2, 2, 0)});   // faces +z
    const Matrix4 id = geomTestIdentity();
    const Vector3 c = gv(0, 0, -0.4f), h = gv(0.5f, 0.5f, 0.5f);
    BoxQuery q;
    geomBoxQueryInit(&q, &c, &h, &id);
    f32 pts[8 * 3], depth = 99;
    Vector3 n;
    // Here the points are the pane cut to the box's outline, so they lie in the pane's plane, and
    // one depth serves them all. The corners at z 0.1 are 0.1 behind the turned pane; those at z
    // -0.9 are in front of it and do not count.
    ASSERT_EQ(geomBoxQueryPaneSimple(pts, &depth, &n, 8, 3, pane.get(), q.planes, q.corners, &c, &h), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(pts[i * 3]), 0.5f, 1e-6f);
        EXPECT_NEAR(pts[i * 3 + 2], 0.0f, 1e-6f);
    }
    EXPECT_VEC_NEAR(n, 0, 0, -1, 0);   // turned to face the centre
    EXPECT_NEAR(depth, -0.1f, 1e-5f);   // the largest corner distance at or below 0
    const Vector3 farC = gv(0, 0, -2);
    // The planes and corners are still those of the touching box, so the refusal comes from the
    // centre and half extents alone: 2 away against a reach of 0.5.
    EXPECT_EQ(geomBoxQueryPaneSimple(pts, &depth, &n, 8, 3, pane.get(), q.planes, q.corners, &farC, &h), 0);
}

TEST(GeomSphereSweepSphere, FirstTouchOfTwoMovingSpheres) {
    const Vector3 a = gv(0, 0, 0), b = gv(4, 0, 0), da = gv(2, 0, 0), db = gv(-2, 0, 0), still = gv(0, 0, 0);
    f32 t = -1;
    // The gap between the surfaces is 4 - 1 = 3 and the spheres close it at 2 + 2 = 4 per step, so
    // they touch at 0.75.
    ASSERT_EQ(geomSphereSweepSphere(&a, &da, 0.5f, &b, &db, 0.5f, &t), 1u);
    EXPECT_FLOAT_EQ(t, 0.75f);
    const Vector3 near = gv(0.8f, 0, 0);
    // The distance of 0.8 is less than the radii together, so two spheres at rest that already
    // overlap report time 0.
    ASSERT_EQ(geomSphereSweepSphere(&a, &still, 0.5f, &near, &still, 0.5f, &t), 1u);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(geomSphereSweepSphere(&a, &db, 0.5f, &b, &da, 0.5f, &t), 0u);      // apart
    const Vector3 slow = gv(0.5f, 0, 0);
    EXPECT_EQ(geomSphereSweepSphere(&a, &slow, 0.5f, &b, &still, 0.5f, &t), 0u);  // short of it
}

// ---- Circles ---------------------------------------------------------------------------------

TEST(GeomCircle, WallsAreHitFromTheirFrontOnly) {
    f32 n[2] = {0, 0};
    // The result is the fraction of the step that can be taken, and 1 means nothing is in the way.
    // The circle touches the wall at x 1 once its centre has moved 0.5 of 2, so 0.25.
    EXPECT_FLOAT_EQ(geomCircleSweepSegment2d(0, 0, 0.5f, 2, 0, 1, 1, 1, -1, n), 0.25f);
    EXPECT_FLOAT_EQ(n[0], -1.0f);
    EXPECT_FLOAT_EQ(n[1], 0.0f);
    // The same wall with its ends exchanged faces the other way. The order of the end points
    // decides which side blocks.
    EXPECT_EQ(geomCircleSweepSegment2d(0, 0, 0.5f, 2, 0, 1, -1, 1, 1, n), 1.0f);
    EXPECT_EQ(geomCircleSweepSegment2d(0, 0, 0.5f, 0, 0, 1, 1, 1, -1, n), 1.0f);   // no step
    EXPECT_EQ(geomCircleSweepSegment2d(0.8f, 0, 0.5f, 2, 0, 1, 1, 1, -1, n), 0.0f);   // overlapping
    // Past the wall's end: its end point as a point.
    const f32 f = geomCircleSweepSegment2d(0, 1.3f, 0.5f, 2, 0, 1, 1, 1, -1, n);
    EXPECT_NEAR(f, (1.0f - 0.4f) / 2.0f, 1e-5f);
}

TEST(GeomCircle, PointsAheadBlockPointsBehindDoNot) {
    f32 n[2];
    // The point is already inside the circle and ahead, so no movement is left. The next one is as
    // deep inside but behind, and must not block, or a circle that overlaps a point could not move
    // away from it.
    EXPECT_EQ(geomCircleSweepPoint2d(0, 0, 1, 1, 0, 0.5f, 0, n), 0.0f);
    EXPECT_EQ(geomCircleSweepPoint2d(0, 0, 1, 1, 0, -0.5f, 0, n), GEOM_FAR);
    EXPECT_EQ(geomCircleSweepPoint2d(0, 0, 1, 1, 0, 3, 1.5f, n), GEOM_FAR);
    // The result of 2 is longer than the step of 1, so this function does not cap its answer at
    // one step. GEOM_FAR stands for no contact.
    EXPECT_FLOAT_EQ(geomCircleSweepPoint2d(0, 0, 1, 1, 0, 3, 0, n), 2.0f);
    EXPECT_FLOAT_EQ(n[0], -1.0f);
    // Against a circle the result is a fraction of the step again: the gap is 3 - 1 = 2 and the
    // step 4, so 0.5. A step too short to reach, or no step, gives 1.
    EXPECT_FLOAT_EQ(geomCircleSweepCircle2d(0, 0, 0.5f, 4, 0, 3, 0, 0.5f, n), 0.5f);
    EXPECT_EQ(geomCircleSweepCircle2d(0, 0, 0.5f, 1, 0, 3, 0, 0.5f, n), 1.0f);
    EXPECT_EQ(geomCircleSweepCircle2d(0, 0, 0.5f, 0, 0, 3, 0, 0.5f, n), 1.0f);
}

}  // namespace
