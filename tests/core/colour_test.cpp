#include "core/colour.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/rand.h"

TEST(Colour, BlendsAndScales) {
    struct Case { const char* what; u32 got; u32 expected; };
    const Case cases[] = {
        {"lerp half", colLerp(0xFF000080u, 0x00FF0000u, 0.5f), 0x7F7F0040u},
        {"lerp t=1 gives a", colLerp(0x12345678u, 0x9ABCDEF0u, 1.0f), 0x12345678u},
        {"lerp t=0 gives b", colLerp(0x12345678u, 0x9ABCDEF0u, 0.0f), 0x9ABCDEF0u},
        {"lerp quarter", colLerp(0x10203040u, 0x50607080u, 0.25f), 0x40506070u},
        {"lerp truncates", colLerp(0x01010101u, 0x00000000u, 0.5f), 0x00000000u},
        {"lerp 0.999", colLerp(0xFFFFFFFFu, 0x00000000u, 0.999f), 0xFEFEFEFEu},
        {"lerpRGB keeps a's low byte", colLerpRGB(0xFF000080u, 0x00FF0000u, 0.5f), 0x7F7F0080u},
        {"lerpRGB t=0", colLerpRGB(0x000000AAu, 0x445566BBu, 0.0f), 0x445566AAu},
        {"scaleAlpha half", colScaleAlpha(0x11223380u, 0.5f), 0x11223340u},
        {"scaleAlpha truncates", colScaleAlpha(0x112233FFu, 0.3f), 0x1122334Cu},
        {"scaleAlpha zero", colScaleAlpha(0xFFFFFFFFu, 0.0f), 0xFFFFFF00u},
        {"scaleRGB half", colScaleRGB(0xFF804080u, 0.5f), 0x7F402080u},
        {"scaleRGB one", colScaleRGB(0xFF804081u, 1.0f), 0xFF804081u},
        // L = trunc(0.212671·48 + 0.71516·32 + 0.072169·16) = trunc(34.25) = 34 = 0x22.
        {"desaturate grey", colDesaturate(0x80102030u, 0.0f), 0x80222222u},
        {"desaturate half", colDesaturate(0x80102030u, 0.5f), 0x80192129u},
        {"desaturate keeps", colDesaturate(0x80102030u, 1.0f), 0x80102030u},
        {"desaturate keeps 2", colDesaturate(0xFFFF00FFu, 1.0f), 0xFFFF00FFu},
        // Byte 1 weighs most: a colour with only byte 1 set turns mostly grey-bright.
        {"desaturate byte1", colDesaturate(0x00006400u, 0.0f), 0x00474747u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what << std::hex << " got 0x" << c.got;
}

static void expectVec(const Vector3& v, f32 x, f32 y, f32 z, f32 tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(Curve, CatmullRomEndsAndMidpoint) {
    const Vector3 p0 = {-1, 5, 2}, p1 = {0, 1, 0}, p2 = {3, -2, 4}, p3 = {9, 9, 9};
    Vector3 out;
    curveCatmullRom(&out, 0.0f, &p0, &p1, &p2, &p3);
    EXPECT_EQ(out.x, p1.x); EXPECT_EQ(out.y, p1.y); EXPECT_EQ(out.z, p1.z);
    curveCatmullRom(&out, 1.0f, &p0, &p1, &p2, &p3);
    EXPECT_EQ(out.x, p2.x); EXPECT_EQ(out.y, p2.y); EXPECT_EQ(out.z, p2.z);
    // At t = 0.5 the weights are -1/16, 9/16, 9/16, -1/16.
    curveCatmullRom(&out, 0.5f, &p0, &p1, &p2, &p3);
    expectVec(out, (-(-1.0f) + 9 * 0.0f + 9 * 3.0f - 9.0f) / 16.0f,
              (-5.0f + 9 * 1.0f + 9 * -2.0f - 9.0f) / 16.0f,
              (-2.0f + 0.0f + 9 * 4.0f - 9.0f) / 16.0f);

    struct Case { f32 t, a, b, c, d, expected; };
    const Case cases[] = {
        {0.0f, 7, 1, 2, 7, 1.0f},
        {1.0f, 7, 1, 2, 7, 2.0f},
        {0.5f, 0, 1, 2, 3, 1.5f},       // points on a line stay on it
        {0.25f, 0, 1, 2, 3, 1.25f},
        {0.5f, 0, 0, 1, 0, 0.5625f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(curveCatmullRomScalar(c.t, c.a, c.b, c.c, c.d), c.expected, 1e-6f) << c.t;

    const f32 q0[2] = {0, 0}, q1[2] = {1, 10}, q2[2] = {2, 20}, q3[2] = {3, 30};
    f32 o2[2];
    curveCatmullRom2(o2, 0.25f, q0, q1, q2, q3);
    EXPECT_NEAR(o2[0], 1.25f, 1e-6f);
    EXPECT_NEAR(o2[1], 12.5f, 1e-5f);
}

TEST(Curve, BezierPointsAndTangent) {
    const Vector3 p0 = {0, 0, 0}, p1 = {1, 2, 0}, p2 = {3, 2, 1}, p3 = {4, 0, 5};
    Vector3 out;
    curveBezier(&out, 0.0f, &p0, &p1, &p2, &p3);
    expectVec(out, 0, 0, 0, 0);
    curveBezier(&out, 1.0f, &p0, &p1, &p2, &p3);
    expectVec(out, 4, 0, 5, 0);
    curveBezier(&out, 0.5f, &p0, &p1, &p2, &p3);   // (p0 + 3 p1 + 3 p2 + p3) / 8
    expectVec(out, (0 + 3 + 9 + 4) / 8.0f, (0 + 6 + 6 + 0) / 8.0f, (0 + 0 + 3 + 5) / 8.0f);

    // Tangent: 3 (p1 - p0) at 0, 3 (p3 - p2) at 1, and the slope of the curve between.
    curveBezierTangent(&out, 0.0f, &p0, &p1, &p2, &p3);
    expectVec(out, 3, 6, 0);
    curveBezierTangent(&out, 1.0f, &p0, &p1, &p2, &p3);
    expectVec(out, 3, -6, 12);
    for (f32 t : {0.2f, 0.5f, 0.7f}) {
        Vector3 a, b, g;
        const f32 h = 1e-3f;
        curveBezier(&a, t - h, &p0, &p1, &p2, &p3);
        curveBezier(&b, t + h, &p0, &p1, &p2, &p3);
        curveBezierTangent(&g, t, &p0, &p1, &p2, &p3);
        expectVec(g, (b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h), (b.z - a.z) / (2 * h), 2e-2f);
    }

    const f32 q0[2] = {0, 0}, q1[2] = {0, 4}, q2[2] = {4, 4}, q3[2] = {4, 0};
    f32 o2[2];
    curveBezier2(o2, 0.5f, q0, q1, q2, q3);
    EXPECT_NEAR(o2[0], 2.0f, 1e-6f);
    EXPECT_NEAR(o2[1], 3.0f, 1e-6f);
}

TEST(Curve, BezierPatchGrid) {
    // A control grid laid out evenly reproduces the plane: (u, v) -> (u, v, 0) after
    // the grid's scale. Column j at x = j, row i at y = i.
    Vector3 corners[4] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
    Vector3 inner[12] = {
        {1, 0, 0}, {2, 0, 0},
        {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0},
        {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0},
        {1, 3, 0}, {2, 3, 0},
    };
    Vector3 out;
    curveBezierPatch(&out, 0.25f, 0.75f, corners, inner);
    expectVec(out, 0.75f, 2.25f, 0);
    curveBezierPatch(&out, 1.0f, 0.0f, corners, inner);
    expectVec(out, 3, 0, 0);     // corners[1]
    curveBezierPatch(&out, 1.0f, 1.0f, corners, inner);
    expectVec(out, 3, 3, 0);     // corners[2]
    curveBezierPatch(&out, 0.0f, 1.0f, corners, inner);
    expectVec(out, 0, 3, 0);     // corners[3]

    // One raised control point shows its place in the grid: inner[5] is row 1, column 3,
    // weighted by Bv(1) · Bu(3).
    for (Vector3& p : inner) p.z = 0;
    for (Vector3& p : corners) p.z = 0;
    inner[5].z = 1.0f;
    curveBezierPatch(&out, 0.25f, 0.5f, corners, inner);
    EXPECT_NEAR(out.z, (3 * 0.5f * 0.5f * 0.5f) * (0.25f * 0.25f * 0.25f), 1e-7f);
    inner[5].z = 0.0f;
    inner[10].z = 1.0f;                                   // row 3, column 1
    curveBezierPatch(&out, 0.25f, 0.5f, corners, inner);
    EXPECT_NEAR(out.z, (0.5f * 0.5f * 0.5f) * (3 * 0.75f * 0.75f * 0.25f), 1e-7f);
}

static u32 fxAfter(u32 state, int draws) {
    for (int i = 0; i < draws; i++) state = state * 214013u + 2531011u;
    return state;
}

TEST(Arc, ShapesKeepTheirEnds) {
    randSeed(0);
    arcShapesInit();
    // 15 points per shape, four draws each (angle, then x, y, z offsets).
    EXPECT_EQ(randFxState, fxAfter(0, 32 * 15 * 4));
    for (int s = 0; s < ARC_SHAPE_COUNT; s++) {
        expectVec(arcShapes[s][0], 0, 0, 0, 0);
        expectVec(arcShapes[s][16], 0, 1, 0, 0);
        for (int k = 0; k < ARC_SHAPE_POINTS; k++)
            ASSERT_TRUE(std::isfinite(arcShapes[s][k].x + arcShapes[s][k].y + arcShapes[s][k].z));
    }
    EXPECT_NE(arcShapes[0][8].x, arcShapes[1][8].x);

    // Shape 31 is built first, and its midpoint first of all: from (0, 0.5, 0) with
    // d = (0, -1, 0) the perpendicular is (-1, 0, 0), turned about d to (-cos a, 0, sin a).
    const f32 r1 = 38 * 3.051851e-5f, r2 = 7719 * 3.051851e-5f, r4 = 2437 * 3.051851e-5f;
    const f32 a = r1 * 6.2831855f;
    expectVec(arcShapes[31][8], (r2 - 0.5f) * 8 * 0.15f * -std::cos(a), 0.5f,
              (r4 - 0.5f) * 8 * 0.15f * std::sin(a));

    // The same effects state builds the same shapes.
    Vector3 copy[ARC_SHAPE_POINTS];
    for (int k = 0; k < ARC_SHAPE_POINTS; k++) copy[k] = arcShapes[5][k];
    randSeed(0);
    arcShapesInit();
    for (int k = 0; k < ARC_SHAPE_POINTS; k++) expectVec(arcShapes[5][k], copy[k].x, copy[k].y, copy[k].z, 0);
}

TEST(Arc, RandomShapeIndex) {
    randSeed(0);
    EXPECT_EQ(arcShapeRandom(), (i32)(38 & 31));
    EXPECT_EQ(arcShapeRandom(), (i32)(7719 & 31));
}

// A shape whose point k is (k, k/16, -k): the placement's axes can be read off.
static void arcSetTestShape(int s) {
    for (int k = 0; k < ARC_SHAPE_POINTS; k++) arcShapes[s][k] = {(f32)k, k / 16.0f, -(f32)k};
}

TEST(Arc, PlaceAlongSegment) {
    arcSetTestShape(3);
    // d = (1, 0, 0): p = (0, -1, 0), q = p x d = (0, 0, 1). Output i uses shape point 16 - i.
    const Vector3 from = {0, 0, 0}, to = {2, 0, 0};
    arcPlace(3, 0.5f, &from, &to);
    for (int i = 0; i < ARC_SHAPE_POINTS; i++) {
        f32 m = (f32)(16 - i);
        expectVec(arcPoints[i], 2.0f * i / 16.0f, -m * 0.5f, -m * 0.5f);
    }

    // A zero-length arc collapses onto its point.
    randSeed(0);
    arcShapesInit();
    const Vector3 at = {1.5f, -2.25f, 7.0f};
    arcPlace(12, 3.0f, &at, &at);
    for (int i = 0; i < ARC_SHAPE_POINTS; i++) expectVec(arcPoints[i], at.x, at.y, at.z, 1e-6f);
}

TEST(Arc, PlaceAlongBezier) {
    arcSetTestShape(4);
    // Straight along +z: g = (0, 0, 1), p = (1, 0, 0), q = p x g = (0, -1, 0); output i
    // sits at t = 1 - i/16 with shape point 16 - i.
    const Vector3 p0 = {0, 0, 0}, p1 = {0, 0, 1}, p2 = {0, 0, 2}, p3 = {0, 0, 3};
    arcPlaceBezier(4, 2.0f, &p0, &p1, &p2, &p3);
    for (int i = 0; i < ARC_SHAPE_POINTS; i++) {
        f32 m = (f32)(16 - i);
        expectVec(arcPoints[i], m * 2.0f, m * 2.0f, 3.0f * (1.0f - i / 16.0f));
    }
}
