// Segments against spheres and capsules, rays against upright cylinders.
#include "core/geom.h"
#include "core/geomtest.h"

namespace {

TEST(GeomSegmentSphere, EntryPointAndFraction) {
    const Vector3 c = gv(0, 0, 0), o = gv(-5, 0, 0), d = gv(1, 0, 0);
    Vector3 p;
    f32 t = -1;
    // The ray enters the unit sphere at x = -1, 4 units from its start. The result t is a fraction
    // of the length, 4 / 10 = 0.4, not a distance.
    ASSERT_EQ(geomSegmentSphere(&c, 1.0f, &o, &d, 10.0f, &p, &t), 1u);
    EXPECT_VEC_NEAR(p, -1, 0, 0, 1e-5f);
    EXPECT_NEAR(t, 0.4f, 1e-6f);
    // Too short to reach, beside it, pointing away.
    EXPECT_EQ(geomSegmentSphere(&c, 1.0f, &o, &d, 3.9f, &p, &t), 0u);
    // The first start passes the sphere with only 0.01 to spare; the second direction has the
    // sphere behind it.
    const Vector3 beside = gv(-5, 1.01f, 0), away = gv(-1, 0, 0);
    EXPECT_EQ(geomSegmentSphere(&c, 1.0f, &beside, &d, 10.0f, &p, &t), 0u);
    EXPECT_EQ(geomSegmentSphere(&c, 1.0f, &o, &away, 10.0f, &p, &t), 0u);
    // From inside: the origin itself.
    const Vector3 in = gv(0.5f, 0, 0);
    // The start counts as the hit, so the point must come back exactly, with no tolerance.
    ASSERT_EQ(geomSegmentSphere(&c, 1.0f, &in, &d, 1.0f, &p, &t), 1u);
    EXPECT_VEC_NEAR(p, 0.5f, 0, 0, 0);
    EXPECT_EQ(t, 0.0f);
}

TEST(GeomSegmentCapsule, SideCapsAndMisses) {
    // The core runs from y = 0 to y = 2, and the round ends reach beyond it by the radius.
    const Vector3 a = gv(0, 0, 0), b = gv(0, 2, 0);
    Vector3 p, n;
    f32 t;
    struct Case {
        Vector3 from, to;
        u32 hit;
        Vector3 point, normal;
    };
    // In the last case the line passes 0.4 above the core's end, so it meets the cap at x =
    // -sqrt(0.25 - 0.16) = -0.3. The normal is (-0.3, 0.4) / 0.5 = (-0.6, 0.8).
    const Case cases[] = {
        {gv(-2, 1, 0), gv(2, 1, 0), 1, gv(-0.5f, 1, 0), gv(-1, 0, 0)},   // the side
        {gv(0, 5, 0), gv(0, -5, 0), 1, gv(0, 2.5f, 0), gv(0, 1, 0)},     // the top cap
        {gv(0, -5, 0), gv(0, 5, 0), 1, gv(0, -0.5f, 0), gv(0, -1, 0)},   // the bottom cap
        {gv(-2, 1, 0.51f), gv(2, 1, 0.51f), 0, {}, {}},                  // beside
        {gv(-2, 1, 0), gv(-0.6f, 1, 0), 0, {}, {}},                      // stops short
        {gv(-2, 2.4f, 0), gv(2, 2.4f, 0), 1, gv(-0.3f, 2.4f, 0), gv(-0.6f, 0.8f, 0)},  // over the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.x * 100 + c.from.y * 10 + c.from.z);
        // The size argument is the squared radius: 0.25 stands for a radius of 0.5, which is why
        // the side is met at x = -0.5.
        ASSERT_EQ(geomSegmentCapsule(&c.from, &c.to, &a, &b, 0.25f, &p, &n, &t), c.hit);
        // Misses carry empty expectations, so there is nothing to compare.
        if (!c.hit) continue;
        EXPECT_VEC_NEAR(p, c.point.x, c.point.y, c.point.z, 1e-5f);
        EXPECT_VEC_NEAR(n, c.normal.x, c.normal.y, c.normal.z, 1e-5f);
    }
    // From inside the core: at once.
    const Vector3 in = gv(0.1f, 1, 0), out = gv(3, 1, 0);
    // The start is 0.1 from the axis, well within the radius.
    ASSERT_EQ(geomSegmentCapsule(&in, &out, &a, &b, 0.25f, &p, &n, &t), 1u);
    EXPECT_EQ(t, 0.0f);
    // A degenerate core is a sphere.
    const Vector3 from = gv(-2, 0, 0), to = gv(2, 0, 0);
    // Equal ends leave no axis direction to work with. The hit at x = -0.5 is 1.5 along a path of
    // 4, hence 0.375.
    ASSERT_EQ(geomSegmentCapsule(&from, &to, &a, &a, 0.25f, &p, &n, &t), 1u);
    EXPECT_NEAR(t, 0.375f, 1e-6f);
}

TEST(GeomRayVerticalCylinder, SideWithinTheHeights) {
    const Vector3 c = gv(1, 0, 1), d = gv(1, 0, 0);
    Vector3 p, n;
    const Vector3 o = gv(-3, 0.5f, 1);
    // The heights 0 and 2 bound the side, and the normal is horizontal.
    ASSERT_EQ(geomRayVerticalCylinder(&o, &d, &c, 1.0f, 0.0f, 2.0f, &p, &n), 1u);
    EXPECT_VEC_NEAR(p, 0, 0.5f, 1, 1e-5f);
    EXPECT_VEC_NEAR(n, -1, 0, 0, 1e-5f);
    // The first start is above the upper height, the second direction runs parallel to the side
    // and never crosses it, and the third start has already passed the cylinder.
    const Vector3 high = gv(-3, 2.5f, 1), up = gv(0, 1, 0), behind = gv(5, 0.5f, 1);
    EXPECT_EQ(geomRayVerticalCylinder(&high, &d, &c, 1.0f, 0.0f, 2.0f, &p, &n), 0u);
    EXPECT_EQ(geomRayVerticalCylinder(&o, &up, &c, 1.0f, 0.0f, 2.0f, &p, &n), 0u);
    EXPECT_EQ(geomRayVerticalCylinder(&behind, &d, &c, 1.0f, 0.0f, 2.0f, &p, &n), 0u);
    // From inside: the far side.
    const Vector3 in = gv(1, 1, 1);
    // The crossing at x = 0 lies behind the start, so the one at x = 2 is reported.
    ASSERT_EQ(geomRayVerticalCylinder(&in, &d, &c, 1.0f, 0.0f, 2.0f, &p, &n), 1u);
    EXPECT_VEC_NEAR(p, 2, 1, 1, 1e-5f);
}

}  // namespace
