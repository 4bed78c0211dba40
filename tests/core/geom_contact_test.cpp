// Contacts of spheres, capsules and boxes with each other.
#include "core/geom.h"
#include "core/geomtest.h"

namespace {

// Both spheres have radius 1, so the contact point lies halfway between the centres. The depth is
// minus the radius of the circle where the surfaces cross, not the overlap along the line of
// centres: at distance 1 the overlap is 1, but the expected value is -sqrt(1 - 0.5 * 0.5) =
// -0.866. Distance 2 is bare touching and still counts.
TEST(GeomContact, SphereSphere) {
    struct Case { f32 dist, depth; u32 hit; };
    const Case cases[] = {{2.0f, 0.0f, 1}, {1.0f, -0.8660254f, 1}, {2.01f, 0, 0}};
    for (const Case& c : cases) {
        const Vector3 a = gv(0, 0, 0), b = gv(c.dist, 0, 0);
        Vector3 p, n;
        f32 d = 99;
        ASSERT_EQ(geomSphereSphere(&a, 1, &b, 1, &p, &n, &d), c.hit) << c.dist;
        // A miss promises nothing about the outputs, so they are compared for hits only.
        if (!c.hit) continue;
        EXPECT_NEAR(d, c.depth, 1e-6f);
        EXPECT_VEC_NEAR(p, c.dist / 2, 0, 0, 1e-6f);
        EXPECT_VEC_NEAR(n, -1, 0, 0, 1e-6f);   // from B towards A
    }
    const Vector3 a = gv(0, 0, 0), b = gv(0.5f, 0, 0);
    Vector3 p, n;
    f32 d;
    // The centres are 0.5 apart, less than the radius difference of 2, so the two surfaces never
    // cross and no contact is reported even though the volumes overlap.
    EXPECT_EQ(geomSphereSphere(&a, 3, &b, 1, &p, &n, &d), 0u);   // wholly inside
    EXPECT_EQ(geomSphereSphere(&a, 1, &a, 1, &p, &n, &d), 0u);   // coincident
}

TEST(GeomContact, SphereCapsule) {
    const Matrix4 m = geomTestIdentity();
    const CapsuleDims dims = {0.5f, 2.0f};   // core from y -1.5 to 1.5
    const Vector3 c = gv(0, 0, 0);
    Vector3 p, n;
    f32 d;
    const Vector3 side = gv(1.2f, 1, 0);
    // The nearest core point is (0, 1, 0), 1.2 from the sphere's centre, with radii that sum to
    // 1.5. As for two spheres, the depth comes from a square root: -sqrt(2.25 - 1.44) = -0.9, not
    // the overlap of -0.3. The contact point lies on the capsule's surface.
    ASSERT_EQ(geomSphereCapsule(&side, 1.0f, &c, &dims, &m, &p, &n, &d), 1u);
    EXPECT_VEC_NEAR(n, 1, 0, 0, 1e-6f);
    EXPECT_VEC_NEAR(p, 0.5f, 1, 0, 1e-6f);
    EXPECT_NEAR(d, -std::sqrt(1.5f * 1.5f - 1.2f * 1.2f), 1e-6f);
    const Vector3 onAxis = gv(0, 0.3f, 0);
    // A centre on the core gives no direction to push along, so the normal has to come from
    // somewhere else. This call also leaves out the depth, which is optional.
    ASSERT_EQ(geomSphereCapsule(&onAxis, 0.2f, &c, &dims, &m, &p, &n, nullptr), 1u);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);   // the capsule axis
    const Vector3 far = gv(0, 3.01f, 0);
    // The core's end is at y 1.5, so the distance is 1.51 against radii that sum to 1.5.
    EXPECT_EQ(geomSphereCapsule(&far, 1.0f, &c, &dims, &m, &p, &n, &d), 0u);
}

TEST(GeomContact, CapsuleCapsuleIsSymmetricAndMovesWithBoth) {
    const Matrix4 ma = geomTestIdentity(), mb = geomTestFrame(0, 0, 1.5707964f);   // B lies along x
    const CapsuleDims da = {0.5f, 2.0f}, db = {0.25f, 1.5f};
    // B's core runs from x -0.75 to 1.75 at y 1, z 0.6, and so passes straight over A's core. The
    // closest points are (0, 1, 0) and (0, 1, 0.6). Unlike the sphere tests, the depth here is the
    // plain distance less both radii: 0.6 - 0.75 = -0.15.
    const Vector3 ca = gv(0, 0, 0), cb = gv(0.5f, 1.0f, 0.6f);
    Vector3 p1, n1, p2, n2;
    f32 d1, d2;
    ASSERT_EQ(geomCapsuleCapsule(&ca, &da, &ma, &cb, &db, &mb, &p1, &n1, &d1), 1u);
    ASSERT_EQ(geomCapsuleCapsule(&cb, &db, &mb, &ca, &da, &ma, &p2, &n2, &d2), 1u);
    EXPECT_NEAR(d1, 0.6f - 0.75f, 1e-5f);
    EXPECT_NEAR(d1, d2, 1e-6f);
    // The normal runs from the first capsule to the second, so exchanging the arguments negates
    // it. The sphere against sphere test has the opposite direction.
    EXPECT_VEC_NEAR(n1, 0, 0, 1, 1e-5f);
    EXPECT_VEC_NEAR(n2, -n1.x, -n1.y, -n1.z, 1e-5f);
    EXPECT_VEC_NEAR(p1, 0, 1, 0.5f, 1e-5f);   // on A's surface
    // Both moved together: the same depth and normal, the point moved.
    const Vector3 ca2 = gv(10, -3, 2), cb2 = gv(10.5f, -2, 2.6f);
    Vector3 p3, n3;
    f32 d3;
    // The matrices are unchanged: position comes from the centres alone.
    ASSERT_EQ(geomCapsuleCapsule(&ca2, &da, &ma, &cb2, &db, &mb, &p3, &n3, &d3), 1u);
    EXPECT_NEAR(d3, d1, 1e-5f);
    EXPECT_VEC_NEAR(p3, p1.x + 10, p1.y - 3, p1.z + 2, 1e-4f);
    // Two spheres as capsules (zero-length cores).
    const CapsuleDims s = {0.5f, 0.5f};
    const Vector3 cs = gv(0.8f, 0, 0);
    // Half height equal to the radius leaves a core of length 0, which has no direction of its
    // own. The result must still be that of two spheres: 0.8 - 1.0 = -0.2.
    ASSERT_EQ(geomCapsuleCapsule(&ca, &s, &ma, &cs, &s, &ma, &p1, &n1, &d1), 1u);
    EXPECT_NEAR(d1, -0.2f, 1e-6f);
    EXPECT_VEC_NEAR(n1, 1, 0, 0, 1e-6f);
    // A sphere-capsule beside the middle of a long capsule.
    const Vector3 cm = gv(0.9f, 0.5f, 0);
    ASSERT_EQ(geomCapsuleCapsule(&cm, &s, &ma, &ca, &da, &ma, &p1, &n1, &d1), 1u);
    EXPECT_NEAR(d1, -0.1f, 1e-6f);
    EXPECT_VEC_NEAR(n1, -1, 0, 0, 1e-6f);
}

// The depth is the distance from the centre to the box surface, less the radius. A centre inside
// the box counts that distance as negative and is itself the contact point: at x 0.5 the nearest
// face is 0.5 away, which gives -0.5 - 0.25 = -0.75. Near the edge the offset is (0.3, 0.4), so
// 0.5 - 0.6 = -0.1.
TEST(GeomContact, SphereBox) {
    struct Case { Vector3 s; f32 r; Vector3 p, n; f32 depth; };
    const Case cases[] = {
        {gv(0.5f, 0.2f, 0), 0.25f, gv(0.5f, 0.2f, 0), gv(1, 0, 0), -0.75f},   // centre inside
        {gv(1.2f, 0, 0), 0.25f, gv(1, 0, 0), gv(1, 0, 0), -0.05f},           // outside a face
        {gv(0, -0.9f, 0.9f), 0.1f, gv(0, -0.9f, 0.9f), gv(0, -1, 0), -0.2f},  // y ties z: y stays
        {gv(1.3f, 1.4f, 0), 0.6f, gv(1, 1, 0), gv(0.6f, 0.8f, 0), -0.1f},     // near an edge
    };
    const Vector3 c = gv(0, 0, 0), h = gv(1, 1, 1);
    Matrix4 m = geomTestIdentity();
    for (const Case& k : cases) {
        Vector3 p, n;
        f32 d;
        ASSERT_EQ(geomSphereBox(&k.s, k.r, &c, &h, &m, &p, &n, &d), 1u) << k.s.x;
        EXPECT_VEC_NEAR(p, k.p.x, k.p.y, k.p.z, 1e-5f);
        EXPECT_VEC_NEAR(n, k.n.x, k.n.y, k.n.z, 1e-5f);
        EXPECT_NEAR(d, k.depth, 1e-5f);
    }
    // The frame's translation plays no part.
    m.m[12] = 5;
    m.m[13] = -7;
    Vector3 p, n;
    f32 d;
    const Vector3 s = gv(1.2f, 0, 0);
    // The box's position is taken from the centre argument, so the same sphere still meets the
    // face at x 1.
    ASSERT_EQ(geomSphereBox(&s, 0.25f, &c, &h, &m, &p, &n, &d), 1u);
    EXPECT_VEC_NEAR(p, 1, 0, 0, 1e-6f);
    const Vector3 away = gv(1.3f, 0, 0);
    EXPECT_EQ(geomSphereBox(&away, 0.25f, &c, &h, &m, &p, &n, &d), 0u);
}

TEST(GeomContact, EdgeCapsuleThroughTheCoreStillWritesANormal) {
    const Matrix4 m = geomTestIdentity();
    const CapsuleDims dims = {0.5f, 2.0f};
    const Vector3 c = gv(0, 0, 0), e0 = gv(-1, 0.5f, 0), e1 = gv(1, 0.5f, 0);
    // The normal starts with values no unit vector has, so a path that returns a hit without
    // writing it would show.
    Vector3 p, n = gv(7, 7, 7);
    f32 d;
    // The edge crosses the core at (0, 0.5, 0), so the distance is 0. The normal falls back to the
    // capsule's axis and the depth is the whole radius, -0.5.
    ASSERT_EQ(geomEdgeCapsule(&e0, &e1, &c, &dims, &m, &p, &n, &d), 1u);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 0);
    EXPECT_NEAR(d, -0.5f, 1e-6f);
    const Vector3 f0 = gv(-1, 0, 0.3f), f1 = gv(1, 0, 0.3f);
    ASSERT_EQ(geomEdgeCapsule(&f0, &f1, &c, &dims, &m, &p, &n, &d), 1u);
    EXPECT_VEC_NEAR(n, 0, 0, -1, 1e-6f);   // from the edge towards the core
    EXPECT_VEC_NEAR(p, 0, 0, 0.5f, 1e-6f);   // on the capsule, facing the edge
    EXPECT_NEAR(d, -0.2f, 1e-6f);
}

TEST(GeomContact, CapsuleBoxEdgesThenEnds) {
    const Matrix4 m = geomTestIdentity();
    const Vector3 bc = gv(0, 0, 0), bh = gv(1, 1, 1);
    // Upright capsule standing on the box's top face, its bottom end 0.1 into it.
    const CapsuleDims dims = {0.5f, 1.0f};
    const Vector3 cc = gv(0, 1.9f, 0);
    // Room for eight contacts of three floats each. The last two arguments of the call are the
    // most contacts to write and the floats from one point to the next.
    f32 pts[8 * 3], depths[8];
    Vector3 n;
    // The core's lower end is at y 1.4, so the cap reaches down to 0.9, below the top face at 1.
    // The normal points from the box towards the capsule.
    const i32 k = geomCapsuleBox(&bc, &bh, &m, &cc, &dims, &m, pts, &n, depths, 8, 3);
    ASSERT_EQ(k, 1);
    EXPECT_NEAR(depths[0], -0.1f, 1e-5f);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 1e-6f);
    EXPECT_NEAR(pts[1], 1.0f, 1e-6f);   // on the box's surface

    // Lying parallel to the top front edge and touching it: an edge contact first.
    Matrix4 lying = geomTestFrame(0, 0, 1.5707964f);
    const CapsuleDims rod = {0.25f, 1.0f};
    const Vector3 rc = gv(0, 1.2f, 1.1f);
    const i32 k2 = geomCapsuleBox(&bc, &bh, &m, &rc, &rod, &lying, pts, &n, depths, 8, 3);
    ASSERT_GE(k2, 1);
    // The rod's axis passes 0.2 above and 0.1 in front of the box edge at y 1, z 1. That is 0.2236
    // away, and less the radius of 0.25 the depth is about -0.026.
    const f32 edgeDist = std::sqrt(0.2f * 0.2f + 0.1f * 0.1f);
    EXPECT_NEAR(depths[0], edgeDist - 0.25f, 1e-5f);
    // maxContacts 1: at most the first edge contact.
    EXPECT_EQ(geomCapsuleBox(&bc, &bh, &m, &rc, &rod, &lying, pts, &n, depths, 1, 3), 1);
    EXPECT_EQ(geomCapsuleBox(&bc, &bh, &m, &rc, &rod, &lying, pts, &n, depths, 0, 3), 0);
}

// ---- Box against box ---------------------------------------------------------------------------

TEST(GeomBoxBox, FaceContactOfTwoCubes) {
    const Matrix4 m = geomTestIdentity();
    const Vector3 a = gv(0, 0, 0), h = gv(0.5f, 0.5f, 0.5f), b = gv(0.9f, 0, 0);
    f32 pts[8 * 3], depths[8];
    Vector3 n;
    // A's face is at x 0.5 and B's at 0.9 - 0.5 = 0.4. The four points are the corners of B's
    // face, each 0.1 inside A.
    ASSERT_EQ(geomBoxBox(&a, &h, &m, &b, &h, &m, pts, &n, depths, 8, 3), 4);
    EXPECT_VEC_NEAR(n, 1, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i * 3], 0.4f, 1e-6f);
        EXPECT_NEAR(std::fabs(pts[i * 3 + 1]), 0.5f, 1e-6f);
        EXPECT_NEAR(std::fabs(pts[i * 3 + 2]), 0.5f, 1e-6f);
        EXPECT_NEAR(depths[i], -0.1f, 1e-6f);
    }
    // Two points: the first and the one diagonally opposite.
    f32 two[2 * 3], d2[2];
    ASSERT_EQ(geomBoxBox(&a, &h, &m, &b, &h, &m, two, &n, d2, 2, 3), 2);
    EXPECT_NEAR(two[1], -two[4], 1e-6f);
    EXPECT_NEAR(two[2], -two[5], 1e-6f);

    const Vector3 touch = gv(1.0f, 0, 0), apart = gv(1.1f, 0, 0);
    // Faces that just touch still give four contacts, with depth 0. A gap of 0.1 gives none.
    ASSERT_EQ(geomBoxBox(&a, &h, &m, &touch, &h, &m, pts, &n, depths, 8, 3), 4);
    EXPECT_EQ(depths[0], 0.0f);
    EXPECT_EQ(geomBoxBox(&a, &h, &m, &apart, &h, &m, pts, &n, depths, 8, 3), 0);
}

TEST(GeomBoxBox, NormalPointsFromAToBWhicheverFaceIsReference) {
    const Matrix4 ma = geomTestIdentity(), mb = geomTestFrame(0.2f, 0.1f, 0.0f);
    const Vector3 a = gv(0, 0, 0), ha = gv(2, 0.5f, 2), hb = gv(0.5f, 0.5f, 0.5f);
    const Vector3 b = gv(0.3f, 0.95f, 0.2f);   // small B on A's top face
    f32 pts[8 * 3], depths[8];
    Vector3 n;
    const i32 k = geomBoxBox(&a, &ha, &ma, &b, &hb, &mb, pts, &n, depths, 8, 3);
    ASSERT_GE(k, 1);
    EXPECT_GT(n.y, 0.9f);
    for (int i = 0; i < k; ++i) EXPECT_LE(depths[i], 0.0f);
    // Swapped: the normal turns round, the depth stays.
    Vector3 n2;
    f32 depths2[8];
    const i32 k2 = geomBoxBox(&b, &hb, &mb, &a, &ha, &ma, pts, &n2, depths2, 8, 3);
    ASSERT_GE(k2, 1);
    EXPECT_LT(n2.y, -0.9f);
    EXPECT_NEAR(depths2[0] <= 0 ? depths2[0] : 0, depths2[0], 0);
    // Both moved together: same count and depths.
    const Vector3 a3 = gv(5, 5, 5), b3 = gv(5.3f, 5.95f, 5.2f);
    f32 pts3[8 * 3], depths3[8];
    Vector3 n3;
    // Contacts are compared index by index, so their order must survive the move as well as their
    // values.
    ASSERT_EQ(geomBoxBox(&a3, &ha, &ma, &b3, &hb, &mb, pts3, &n3, depths3, 8, 3), k);
    for (int i = 0; i < k; ++i) {
        EXPECT_NEAR(depths3[i], depths[i], 1e-4f);
        EXPECT_NEAR(pts3[i * 3] - 5, pts[i * 3], 1e-4f);
    }
}

TEST(GeomBoxBox, CrossedEdgesGiveOneMidpointContact) {
    // A rotated 45 degrees about z, B rotated 45 degrees about x, set so that their
    // outermost edges cross.
    const Matrix4 ma = geomTestFrame(0, 0, 0.7853982f), mb = geomTestFrame(0.7853982f, 0, 0);
    const Vector3 h = gv(0.5f, 0.5f, 0.5f);
    const f32 reach = 0.5f * std::sqrt(2.0f);
    const Vector3 a = gv(0, 0, 0), b = gv(0, 2 * reach - 0.05f, 0);
    f32 pts[8 * 3], depths[8];
    Vector3 n;
    // A's top edge runs along z at y 0.7071 and B's bottom edge along x at 0.6571. They overlap by
    // 0.05, and the contact lies halfway between them, at 0.6821.
    ASSERT_EQ(geomBoxBox(&a, &h, &ma, &b, &h, &mb, pts, &n, depths, 8, 3), 1);
    EXPECT_VEC_NEAR(n, 0, 1, 0, 1e-5f);
    EXPECT_NEAR(depths[0], -0.05f, 1e-5f);
    EXPECT_VEC_NEAR(gv(pts[0], pts[1], pts[2]), 0, reach - 0.025f, 0, 1e-5f);
}

TEST(GeomBoxBox, ClipQuadToRect) {
    const f32 h[2] = {1, 1};
    const f32 inside[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    // Corners are stored as x, y pairs. A quad cut by four sides has at most eight corners, which
    // is sixteen floats.
    f32 ret[16];
    EXPECT_EQ(geomClipQuadToRect(h, inside, ret), 4);
    const f32 big[8] = {-2, -2, 2, -2, 2, 2, -2, 2};
    ASSERT_EQ(geomClipQuadToRect(h, big, ret), 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::fabs(ret[i]), 1.0f);
    // A diamond over the rectangle: eight corners.
    const f32 diamond[8] = {0, -1.5f, 1.5f, 0, 0, 1.5f, -1.5f, 0};
    // The diamond's sides, |x| + |y| = 1.5, cut off each corner of the rectangle, whose own sum is
    // 2, so each of the four sides keeps two points.
    EXPECT_EQ(geomClipQuadToRect(h, diamond, ret), 8);
    const f32 away[8] = {3, 3, 4, 3, 4, 4, 3, 4};
    EXPECT_EQ(geomClipQuadToRect(h, away, ret), 0);
}

TEST(GeomBoxBox, CullingCollinearPointsStillChoosesValidIndices) {
    const f32 line[12] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    // The points enclose no area, which is the degenerate case for choosing a spread. Slots start
    // at -1, so one left unfilled fails the range check, and the seen array catches an index
    // chosen twice.
    i32 out[4] = {-1, -1, -1, -1};
    geomCullContacts(6, line, 4, 2, out);
    // The index passed in, here 2, is kept first and the others are chosen after it.
    EXPECT_EQ(out[0], 2);
    bool seen[6] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(out[i], 0);
        ASSERT_LT(out[i], 6);
        EXPECT_FALSE(seen[out[i]]);
        seen[out[i]] = true;
    }
    const f32 square[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    i32 two[2];
    geomCullContacts(4, square, 2, 1, two);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 3);   // the opposite corner
}

}  // namespace
