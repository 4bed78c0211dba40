// Matrices, vectors and quaternions: conventions, identities and the exact
// element layouts the callers build on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/maths.h"

namespace {

constexpr f32 PI = 3.1415927f;
constexpr f32 HALF_PI = 1.5707964f;
// Default absolute tolerance of the comparisons below, about 170 times the spacing of f32 values
// at 1.0. Tests with larger translations or longer chains of operations pass a wider one.
constexpr f32 TOL = 2e-5f;

Matrix4 identity() {
    Matrix4 m;
    mtxIdentity(&m);
    return m;
}

::testing::AssertionResult matNear(const Matrix4& a, const Matrix4& b, f32 tol = TOL) {
    // The test is written as not (difference <= tol) so that a NaN counts as a mismatch;
    // difference > tol would be false for NaN and let it pass. With tol 0 the values must be
    // equal.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult vecNear(const Vector3& a, const Vector3& b, f32 tol = TOL) {
    // A NaN makes its comparison false, so it falls through to the failure.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// q and -q are the same rotation.
::testing::AssertionResult quatSameRotation(const Quaternion& a, const Quaternion& b,
                                            f32 tol = TOL) {
    // One sign s applies to all four components: b may be negated as a whole, but a result with
    // only some signs flipped is a different rotation and fails.
    auto near = [&](f32 s) {
        return std::fabs(a.x - s * b.x) <= tol && std::fabs(a.y - s * b.y) <= tol &&
               std::fabs(a.z - s * b.z) <= tol && std::fabs(a.w - s * b.w) <= tol;
    };
    if (near(1.0f) || near(-1.0f)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", "
                                         << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
                                         << ", " << b.w << ")";
}

// Lets the tests write easy numbers: (1, 2, 3, 4) has length sqrt(30), about 5.477, and becomes
// roughly (0.183, 0.365, 0.548, 0.730).
Quaternion unitQuat(f32 x, f32 y, f32 z, f32 w) {
    Quaternion q = {x, y, z, w};
    quatNormalize(&q);
    return q;
}

// The point is taken by value because mtxTransformPoint overwrites its argument; callers keep
// their original for the comparison.
Vector3 transformed(const Matrix4& m, Vector3 p) {
    mtxTransformPoint(&m, &p);
    return p;
}

// A general affine matrix: rotation, non-uniform scale and translation.
Matrix4 affineSample(f32 ax, f32 ay, f32 az, f32 sx, f32 sy, f32 sz, f32 tx, f32 ty, f32 tz) {
    Matrix4 r, s;
    mtxTranslationEuler(&r, tx, ty, tz, ax, ay, az);
    mtxScaling(&s, sx, sy, sz);
    Matrix4 m;
    // The left matrix applies first, so the scale works along the unturned axes and leaves the
    // translation as given. Swapping the operands would scale tx, ty and tz too.
    mtxMul(&m, &s, &r);
    return m;
}

}  // namespace

// ---- Builders and conventions ----

TEST(Maths, RotationsTurnByTheRightHandRule) {
    // Two perpendicular inputs per axis pin down both sine terms. Checking only +Y to +Z about X
    // would miss a wrong sign in the row that turns +Z.
    struct Case {
        const char* name;
        void (*build)(Matrix4*, f32);
        Vector3 in, out;
    };
    const Case cases[] = {
        {"X: +Y to +Z", mtxRotationX, {0, 1, 0}, {0, 0, 1}},
        {"X: +Z to -Y", mtxRotationX, {0, 0, 1}, {0, -1, 0}},
        {"Y: +Z to +X", mtxRotationY, {0, 0, 1}, {1, 0, 0}},
        {"Y: +X to -Z", mtxRotationY, {1, 0, 0}, {0, 0, -1}},
        {"Z: +X to +Y", mtxRotationZ, {1, 0, 0}, {0, 1, 0}},
        {"Z: +Y to -X", mtxRotationZ, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        c.build(&m, HALF_PI);
        EXPECT_TRUE(vecNear(transformed(m, c.in), c.out)) << c.name;
        EXPECT_EQ(m.m[15], 1.0f) << c.name;
        EXPECT_EQ(m.m[12], 0.0f) << c.name;
    }
}

// With row vectors, elements 0 to 2 are the image of +X, 4 to 6 that of +Y and 8 to 10 that of +Z.
// A Y turn takes +X to (c, 0, -s), hence -s at 2 and s at 8. Equality is exact, so the builders
// must store the plain sine and cosine.
TEST(Maths, RotationElementsAreWhereCallersReadThem) {
    const f32 a = 0.3f, c = std::cos(a), s = std::sin(a);
    Matrix4 m;
    mtxRotationY(&m, a);
    EXPECT_EQ(m.m[0], c);
    EXPECT_EQ(m.m[2], -s);
    EXPECT_EQ(m.m[8], s);
    EXPECT_EQ(m.m[10], c);
    mtxRotationX(&m, a);
    EXPECT_EQ(m.m[5], c);
    EXPECT_EQ(m.m[6], s);
    EXPECT_EQ(m.m[9], -s);
    mtxRotationZ(&m, a);
    EXPECT_EQ(m.m[1], s);
    EXPECT_EQ(m.m[4], -s);
}

TEST(Maths, EulerIsZThenXThenY) {
    const f32 angles[][3] = {{0.3f, -1.1f, 2.0f}, {-2.5f, 0.7f, -0.4f}, {HALF_PI, 0.5f, 0.25f}};
    for (const auto& a : angles) {
        Matrix4 rx, ry, rz, t, expect, m;
        mtxRotationX(&rx, a[0]);
        mtxRotationY(&ry, a[1]);
        mtxRotationZ(&rz, a[2]);
        // Builds the reference from single turns: Z times X first, then that times Y. As the left
        // operand acts first, a point turns about Z, then X, then Y.
        mtxMul(&t, &rz, &rx);
        mtxMul(&expect, &t, &ry);
        mtxRotationEuler(&m, a[0], a[1], a[2]);
        EXPECT_TRUE(matNear(m, expect)) << a[0] << " " << a[1] << " " << a[2];

        mtxTranslationEuler(&m, 1, 2, 3, a[0], a[1], a[2]);
        // Only the translation is replaced in the reference, so the second comparison also proves
        // that the combined builder uses the same rotation.
        mtxSetTranslation(&expect, 1, 2, 3);
        EXPECT_TRUE(matNear(m, expect));
    }
}

TEST(Maths, TranslationAndScaleBuilders) {
    Matrix4 m;
    // The quarter turn takes (0, 0, 1) to (1, 0, 0), and adding (4, 5, 6) gives (5, 5, 6). Moving
    // first would give another point.
    mtxTranslationRotY(&m, 4, 5, 6, HALF_PI);
    EXPECT_TRUE(vecNear(transformed(m, {0, 0, 1}), {5, 5, 6}));   // turn first, then move

    mtxTranslation(&m, 1, 2, 3);
    // Adding accumulates, (1, 2, 3) becoming (2, 3, 4), while mtxSetTranslation below discards
    // what was there.
    mtxAddTranslation(&m, 1, 1, 1);
    EXPECT_TRUE(vecNear(transformed(m, {0, 0, 0}), {2, 3, 4}));
    EXPECT_EQ(mtxSetTranslation(&m, 7, 8, 9), &m);
    EXPECT_TRUE(vecNear(transformed(m, {1, 1, 1}), {8, 9, 10}));

    // Post-scaling is the product with the scale on the right, so it acts after the matrix and
    // scales the translation as well: (5, 6, 7) becomes (10, 18, 28).
    Matrix4 a = affineSample(0.2f, 0.4f, -0.6f, 1, 1, 1, 5, 6, 7), s, expect;
    mtxScaling(&s, 2, 3, 4);
    mtxMul(&expect, &a, &s);
    mtxPostScale(&a, 2, 3, 4);
    EXPECT_TRUE(matNear(a, expect));

    mtxScalingUniform(&m, 2.5f);
    EXPECT_EQ(m.m[0], 2.5f);
    EXPECT_EQ(m.m[5], 2.5f);
    EXPECT_EQ(m.m[10], 2.5f);
    EXPECT_EQ(m.m[15], 1.0f);
}

// mtxRotationAxis and its sine-cosine form turn against the single-axis builders, so +a about Z
// matches mtxRotationZ of -a. mtxRotationAxisAtPoint turns with them. Code that moves from one to
// the other must negate the angle.
TEST(Maths, AxisRotationTurnsTheOtherWay) {
    const Vector3 z = {0, 0, 1};
    for (f32 a : {0.4f, -1.3f, 2.9f}) {
        Matrix4 m, expect;
        mtxRotationAxis(&m, &z, a);
        mtxRotationZ(&expect, -a);
        EXPECT_TRUE(matNear(m, expect)) << a;

        mtxRotationAxisSinCos(&m, &z, std::sin(a), std::cos(a));
        EXPECT_TRUE(matNear(m, expect)) << a;

        // About the origin no translation appears, so the result can be compared with a plain
        // rotation.
        const Vector3 origin = {0, 0, 0};
        mtxRotationAxisAtPoint(&m, a, &z, &origin);
        mtxRotationZ(&expect, a);
        EXPECT_TRUE(matNear(m, expect)) << a;
    }
}

TEST(Maths, AxisRotationAtPointKeepsThePoint) {
    // Gives the axis (1, 1, 1) unit length; each component is about 0.577.
    const f32 k = 1.0f / std::sqrt(3.0f);
    const Vector3 axis = {k, k, k}, p = {3, -2, 5};
    Matrix4 m;
    mtxRotationAxisAtPoint(&m, 1.2f, &axis, &p);
    // Points on the axis must not move. The tolerance is wider because the compensating
    // translation is built from coordinates of up to 5, which adds rounding.
    EXPECT_TRUE(vecNear(transformed(m, p), p, 1e-4f));
    // A point one step along the axis from p stays on the axis too.
    const Vector3 q = {p.x + k, p.y + k, p.z + k};
    EXPECT_TRUE(vecNear(transformed(m, q), q, 1e-4f));
    // About +Y a point one unit along +Z from p turns toward +X, like mtxRotationY.
    const Vector3 y = {0, 1, 0};
    mtxRotationAxisAtPoint(&m, HALF_PI, &y, &p);
    EXPECT_TRUE(vecNear(transformed(m, {p.x, p.y, p.z + 1}), {p.x + 1, p.y, p.z}, 1e-4f));
}

TEST(Maths, PerspectiveMapsNearToZeroAndFarToOne) {
    struct Case { f32 aspect, fov, zn, zf; };
    const Case cases[] = {{1.3333334f, 1.0471976f, 0.01f, 10.0f}, {1.0f, 0.8f, 1.0f, 1000.0f}};
    for (const Case& c : cases) {
        Matrix4 m;
        mtxPerspective(&m, c.aspect, c.fov, c.zn, c.zf);
        EXPECT_EQ(m.m[15], 0.0f);
        // Element 11 at -1 and element 15 at 0 make w equal to -z, so points in front of the
        // camera, at negative z, get a positive w.
        EXPECT_EQ(m.m[11], -1.0f);
        // The field of view is vertical: 1.0471976 is 60 degrees, so element 5 is 1 / tan(30
        // degrees), about 1.732, and an aspect of 4:3 brings element 0 to about 1.299.
        EXPECT_NEAR(m.m[5], 1.0f / std::tan(c.fov / 2), 1e-5f);
        EXPECT_NEAR(m.m[0], m.m[5] / c.aspect, 1e-5f);
        f32 out[4];
        const Vector3 nearPt = {0, 0, -c.zn}, farPt = {0, 0, -c.zf};
        mtxTransformPoint4(&m, &nearPt, out);
        // Depth reaches the 0 to 1 range only after the division by w.
        EXPECT_NEAR(out[2] / out[3], 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(out[3], c.zn);   // w = -z
        mtxTransformPoint4(&m, &farPt, out);
        EXPECT_NEAR(out[2] / out[3], 1.0f, 1e-5f);
    }
}

TEST(Maths, OrthoMapsTheBoxOntoClipSpace) {
    Matrix4 m;
    // The arguments are the lower x and y, the upper x and y, then the near and far distances. The
    // distances are positive while the view looks down -z, so near 1 and far 101 are the planes z
    // = -1 and z = -101.
    mtxOrtho(&m, -4, -3, 8, 6, 1, 101);
    f32 out[4];
    const Vector3 lo = {-4, -3, -1}, hi = {8, 6, -101};
    mtxTransformPoint4(&m, &lo, out);
    EXPECT_NEAR(out[0], -1, 1e-5f);
    EXPECT_NEAR(out[1], -1, 1e-5f);
    EXPECT_NEAR(out[2], 0, 1e-5f);
    // An orthographic w stays 1, so the outputs can be compared without dividing.
    EXPECT_EQ(out[3], 1.0f);
    mtxTransformPoint4(&m, &hi, out);
    EXPECT_NEAR(out[0], 1, 1e-5f);
    EXPECT_NEAR(out[1], 1, 1e-5f);
    EXPECT_NEAR(out[2], 1, 1e-5f);
}

TEST(Maths, LookAtPutsTheTargetDownMinusZ) {
    const Vector3 eye = {1, 2, 3}, target = {4, 6, 3}, up = {0, 1, 0};
    Matrix4 m;
    mtxLookAt(&m, &eye, &target, &up);
    EXPECT_TRUE(vecNear(transformed(m, eye), {0, 0, 0}));
    // The target lies (3, 4, 0) from the eye, a distance of 5, and so lands 5 units down -z.
    EXPECT_TRUE(vecNear(transformed(m, target), {0, 0, -5}, 1e-4f));
    // A determinant of 1 rules out a mirrored or scaled view.
    EXPECT_NEAR(mtxDeterminant3(&m), 1.0f, 1e-5f);
    // A point above the eye lands in the upper half of the view.
    EXPECT_GT(transformed(m, {1, 3, 3}).y, 0.0f);

    Matrix4 dir;
    // The same view given as an eye and a direction: (3, 4, 0) is target minus eye, and it need
    // not have unit length.
    mtxLookDir(&dir, 1, 2, 3, 3, 4, 0, 0, 1, 0);
    EXPECT_TRUE(matNear(m, dir));
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

// A zero direction cannot be normalised, and a plain division by its length would spread NaN
// through the matrix. The elements that hold the view direction come out as 0 instead.
TEST(Maths, LookDirWithZeroDirectionStaysFinite) {
    Matrix4 m;
    mtxLookDir(&m, 1, 2, 3, 0, 0, 0, 0, 1, 0);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.m[i])) << i;
    EXPECT_EQ(m.m[2], 0.0f);
    EXPECT_EQ(m.m[6], 0.0f);
    EXPECT_EQ(m.m[10], 0.0f);
}

TEST(Maths, FramesFromOneVectorAreOrthonormal) {
    const f32 k = 1.0f / std::sqrt(2.0f);
    // The vectors cover the general case and the poles where an auxiliary axis would be parallel
    // to v. The last one has x = 0.9995, beyond the 0.999 limit of mtxFromUpVector but inside the
    // 0.9999 limit of mtxFromXVector.
    const Vector3 vs[] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {k, k, 0}, {0, 0, -1}, {0.6f, 0, 0.8f},
                          {0.9995f, 0.0316188f, 0}};
    for (const Vector3& v : vs) {
        for (int kind = 0; kind < 3; ++kind) {
            Matrix4 m;
            // The row that must equal v: row 1 for the up-vector and re-aiming forms, row 0 for
            // the X form.
            int fixedRow = 1;
            if (kind == 0) mtxFromUpVector(&m, &v);
            if (kind == 1) {
                mtxFromXVector(&m, &v);
                fixedRow = 0;
            }
            if (kind == 2) {
                // mtxReaimY works on an existing frame. The translation of 9 is there to show that
                // it is cleared, as the check of element 12 below requires.
                m = affineSample(0.3f, 0.2f, 0.1f, 1, 1, 1, 9, 9, 9);
                mtxReaimY(&m, &v);
            }
            Vector3 r[3] = {{m.m[0], m.m[1], m.m[2]}, {m.m[4], m.m[5], m.m[6]},
                            {m.m[8], m.m[9], m.m[10]}};
            EXPECT_TRUE(vecNear(r[fixedRow], v)) << kind;
            Matrix4 t, p;
            // A matrix times its transpose is the identity just when its rows have unit length and
            // are perpendicular. A mirrored frame would also pass, so the determinant is checked
            // separately.
            mtxTranspose(&t, &m);
            mtxMul(&p, &m, &t);
            EXPECT_TRUE(matNear(p, identity(), 1e-4f)) << kind << " v " << v.x << "," << v.y;
            EXPECT_NEAR(mtxDeterminant3(&m), 1.0f, 1e-4f) << kind;
            EXPECT_EQ(m.m[12], 0.0f);
            EXPECT_EQ(m.m[7], 0.0f);
            EXPECT_EQ(m.m[15], 1.0f);
        }
    }
}

TEST(Maths, FramesFromOneVectorPickTheirAuxiliaryAxis) {
    struct Case { void (*build)(Matrix4*, const Vector3*); Vector3 v, row0, row1, row2; };
    // For mtxFromUpVector the expected row 0 is v x auxiliary: (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    // For mtxFromXVector row 1 is auxiliary x v: (1, 0, 0) x (0, 0, 1) = (0, -1, 0). In both, row
    // 2 is row 0 x row 1. Changing an auxiliary axis or a limit would roll the frames around v.
    const Case cases[] = {
        {mtxFromUpVector, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},    // auxiliary +X
        {mtxFromUpVector, {1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},    // |x| > 0.999: +Z
        {mtxFromUpVector, {-1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {mtxFromXVector, {0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},     // auxiliary +X
        {mtxFromXVector, {1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},    // x > 0.9999: -Z
        {mtxFromXVector, {-1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // x < -0.9999: +Z
    };
    for (const Case& c : cases) {
        Matrix4 m;
        c.build(&m, &c.v);
        EXPECT_TRUE(vecNear({m.m[0], m.m[1], m.m[2]}, c.row0)) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_TRUE(vecNear({m.m[4], m.m[5], m.m[6]}, c.row1)) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_TRUE(vecNear({m.m[8], m.m[9], m.m[10]}, c.row2)) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(Maths, ReaimYKeepsTheOldForwardWherePossible) {
    Matrix4 m = identity();
    const Vector3 v = {0, 0.8f, 0.6f};
    // Row 2 has a dot product of 0.6 with v. Taking 0.6 * v away leaves (0, -0.48, 0.64), of
    // length 0.8, and dividing gives (0, -0.6, 0.8).
    mtxReaimY(&m, &v);
    // old row 2 (0,0,1) orthogonalised against v, normalised: (0,-0.6,0.8)
    EXPECT_TRUE(vecNear({m.m[8], m.m[9], m.m[10]}, {0, -0.6f, 0.8f}));
    EXPECT_TRUE(vecNear({m.m[0], m.m[1], m.m[2]}, {1, 0, 0}));

    // v along the old row 2: the old row 0 is used, negated for the opposite direction.
    const Vector3 back = {0, 0, -1};
    // Starts again from the identity, because the first call has already replaced the old rows.
    m = identity();
    mtxReaimY(&m, &back);
    EXPECT_TRUE(vecNear({m.m[8], m.m[9], m.m[10]}, {-1, 0, 0}));
}

TEST(Maths, FromForward) {
    Matrix4 m;
    // The direction need not have unit length: (3, 0, 4) has length 5 and gives row 2 as (0.6, 0,
    // 0.8). Row 0 is then +Y x row 2.
    const Vector3 d = {3, 0, 4};
    mtxFromForward(&m, &d);
    EXPECT_TRUE(vecNear({m.m[8], m.m[9], m.m[10]}, {0.6f, 0, 0.8f}));
    EXPECT_TRUE(vecNear({m.m[4], m.m[5], m.m[6]}, {0, 1, 0}));
    EXPECT_TRUE(vecNear({m.m[0], m.m[1], m.m[2]}, {0.8f, 0, -0.6f}));
    EXPECT_EQ(m.m[15], 1.0f);

    // A direction this short, about 0.00014, counts as none, and the result is exactly the
    // identity.
    const Vector3 tiny = {1e-4f, 0, 1e-4f};
    mtxFromForward(&m, &tiny);
    EXPECT_TRUE(matNear(m, identity(), 0.0f));
}

TEST(Maths, FromRows) {
    const Vector3 a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9};
    Matrix4 m;
    // The filler makes any element that mtxFromRows fails to write stand out, above all the last
    // column and the translation row, which the caller does not supply.
    std::memset(&m, 0x7f, sizeof(m));
    mtxFromRows(&m, &a, &b, &c);
    const f32 expect[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expect[i]) << i;
}

TEST(Maths, IdentityArrayAndCopies) {
    Matrix4 ms[3];
    std::memset(ms, 0x55, sizeof(ms));
    mtxIdentityArray(ms, 3);
    for (const Matrix4& m : ms) EXPECT_TRUE(matNear(m, identity(), 0.0f));
    Matrix4 src = affineSample(1, 2, 3, 1, 2, 3, 4, 5, 6);
    // Copies to two of the three matrices; the third must still be the identity, which shows that
    // the count is respected.
    mtxCopyToArray(ms, &src, 2);
    EXPECT_EQ(std::memcmp(&ms[0], &src, 64), 0);
    EXPECT_EQ(std::memcmp(&ms[1], &src, 64), 0);
    EXPECT_TRUE(matNear(ms[2], identity(), 0.0f));
    Matrix4 d;
    mtxCopy(&d, &src);
    EXPECT_EQ(std::memcmp(&d, &src, 64), 0);
}

// ---- Products ----

TEST(Maths, MulAppliesTheLeftMatrixFirst) {
    // The origin moves to (1, 0, 0) and the quarter turn carries it to (0, 1, 0). In the other
    // order the turn leaves the origin in place and it ends at (1, 0, 0).
    Matrix4 t, r, m;
    mtxTranslation(&t, 1, 0, 0);
    mtxRotationZ(&r, HALF_PI);
    mtxMul(&m, &t, &r);   // move, then turn
    EXPECT_TRUE(vecNear(transformed(m, {0, 0, 0}), {0, 1, 0}));
    mtxMul(&m, &r, &t);   // turn, then move
    EXPECT_TRUE(vecNear(transformed(m, {0, 0, 0}), {1, 0, 0}));
}

TEST(Maths, MulAllowsTheDestinationToBeAnOperand) {
    const Matrix4 a = affineSample(0.1f, 0.2f, 0.3f, 1, 2, 1, 3, 4, 5);
    const Matrix4 b = affineSample(-0.4f, 0.5f, 1.6f, 2, 1, 1, -1, 0, 2);
    Matrix4 ab;
    mtxMul(&ab, &a, &b);

    // Writing the result straight into an operand would destroy elements still needed for later
    // ones. Zero tolerance demands the same values as with a separate destination, for the left
    // operand, the right one and both at once.
    Matrix4 x = a;
    mtxMul(&x, &x, &b);
    EXPECT_TRUE(matNear(x, ab, 0.0f));
    x = b;
    mtxMul(&x, &a, &x);
    EXPECT_TRUE(matNear(x, ab, 0.0f));

    Matrix4 aa, sq = a;
    mtxMul(&aa, &a, &a);
    mtxMul(&sq, &sq, &sq);
    EXPECT_TRUE(matNear(sq, aa, 0.0f));

    x = b;
    // mtxPreMul puts its argument on the left, so x becomes a * x.
    mtxPreMul(&x, &a);
    EXPECT_TRUE(matNear(x, ab, 0.0f));
}

TEST(Maths, MulMatchesTheSumDefinition) {
    Matrix4 a, b, m;
    for (int i = 0; i < 16; ++i) {
        // Small whole numbers keep each product and sum exact in f32, so the test can ask for
        // equality whatever order the terms are added in.
        a.m[i] = static_cast<f32>(i + 1);
        b.m[i] = static_cast<f32>((i * 7) % 5 - 2);
    }
    mtxMul(&m, &a, &b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
            EXPECT_EQ(m.m[4 * i + j], s) << i << "," << j;
        }
}

TEST(Maths, ArrayProducts) {
    const Matrix4 pre = affineSample(0.1f, 0, 0, 1, 1, 1, 1, 0, 0);
    const Matrix4 post = affineSample(0, 0.7f, 0, 2, 2, 2, 0, 3, 0);
    Matrix4 src[2] = {affineSample(0.5f, 0.5f, 0.5f, 1, 1, 1, 0, 0, 1),
                      affineSample(-1, 0, 2, 1, 3, 1, 4, 4, 4)};
    Matrix4 dst[2], one, two;
    // Each result is pre * src[i] * post. The default tolerance allows for the three factors being
    // grouped in another order, which rounds differently.
    mtxMulArrayBetween(dst, src, &pre, &post, 2);
    for (int i = 0; i < 2; ++i) {
        mtxMul(&one, &pre, &src[i]);
        mtxMul(&two, &one, &post);
        EXPECT_TRUE(matNear(dst[i], two)) << i;
    }
    Matrix4 expect[2];
    // The expected products are made first, as the in-place call overwrites the sources.
    for (int i = 0; i < 2; ++i) mtxMul(&expect[i], &src[i], &post);
    mtxMulArray(src, src, &post, 2);   // in place
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(matNear(src[i], expect[i], 0.0f)) << i;
}

TEST(Maths, VectorTransforms) {
    const Matrix4 m = affineSample(0.4f, -0.9f, 1.3f, 1, 1, 1, 10, 20, 30);
    const Vector3 p = {1.5f, -2, 0.25f};

    Vector3 v = p;
    EXPECT_EQ(mtxTransformPoint(&m, &v), &m);
    // A direction is turned without the translation, so the two results differ by exactly the
    // matrix's (10, 20, 30), within rounding.
    Vector3 r = p;
    mtxRotateVector(&m, &r);
    EXPECT_TRUE(vecNear(v, {r.x + 10, r.y + 20, r.z + 30}));

    f32 out4[4];
    mtxTransformPoint4(&m, &p, out4);
    EXPECT_TRUE(vecNear({out4[0], out4[1], out4[2]}, v));
    EXPECT_EQ(out4[3], 1.0f);

    // The fourth component must come through untouched; 7.5 is a value that neither a point's 1
    // nor a direction's 0 would produce.
    const f32 in4[4] = {p.x, p.y, p.z, 7.5f};
    mtxRotateVector4(&m, in4, out4);
    EXPECT_TRUE(vecNear({out4[0], out4[1], out4[2]}, r));
    EXPECT_EQ(out4[3], 7.5f);

    mtxInvRotateVector(&m, &r);   // orthonormal: transpose undoes the turn
    EXPECT_TRUE(vecNear(r, p));

    // Column form = the transposed 3x3 part plus the translation.
    Matrix4 t;
    mtxTranspose(&t, &m);
    Vector3 c = p, expect = p;
    mtxTransformPointColumn(&m, &c);
    mtxRotateVector(&t, &expect);
    EXPECT_TRUE(vecNear(c, {expect.x + 10, expect.y + 20, expect.z + 30}));
}

TEST(Maths, TransposeInPlace) {
    Matrix4 m, t;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<f32>(i);
    // The separate result is taken first to serve as the reference for the in-place call. Element
    // 4 * row + column swaps with 4 * column + row, so element 14 receives the old 11.
    mtxTranspose(&t, &m);
    mtxTranspose(&m, &m);
    EXPECT_TRUE(matNear(m, t, 0.0f));
    EXPECT_EQ(m.m[1], 4.0f);
    EXPECT_EQ(m.m[4], 1.0f);
    EXPECT_EQ(m.m[14], 11.0f);
}

TEST(Maths, InverseAffineTimesMatrixIsIdentity) {
    // Covers no change, a rigid motion, uneven scales and a mirror, whose determinant is -1. A
    // negative determinant is still invertible and must not be taken for singular.
    const Matrix4 cases[] = {
        identity(),
        affineSample(0.3f, -0.2f, 1.1f, 1, 1, 1, 5, -6, 7),
        affineSample(2.0f, 0.5f, -2.5f, 2, 0.5f, 3, -100, 40, 0.5f),
        affineSample(HALF_PI, 0, 0, -1, 1, 1, 1, 2, 3),   // a mirror
    };
    for (const Matrix4& m : cases) {
        Matrix4 inv, p;
        f32 d = mtxInverseAffine(&inv, &m);
        EXPECT_NEAR(d, mtxDeterminant3(&m), 1e-5f);
        // Both orders are checked, since the translation part goes through a different sum in
        // each.
        mtxMul(&p, &m, &inv);
        EXPECT_TRUE(matNear(p, identity(), 1e-4f));
        mtxMul(&p, &inv, &m);
        EXPECT_TRUE(matNear(p, identity(), 1e-4f));
        EXPECT_EQ(inv.m[3], 0.0f);
        EXPECT_EQ(inv.m[15], 1.0f);

        // In place the result must match exactly, so the source may not be read after it has been
        // partly overwritten.
        Matrix4 same = m;   // in place
        mtxInverseAffine(&same, &same);
        EXPECT_TRUE(matNear(same, inv, 0.0f));
    }
}

TEST(Maths, InverseAffineOfSingularLeavesTheDestination) {
    struct Case { f32 sx, sy, sz; };
    // The last case could be inverted on paper, but its determinant is only about 1e-9 and counts
    // as singular. Callers must check for a return of 0, because the destination then still holds
    // its old contents.
    const Case cases[] = {{0, 1, 1}, {1, 1, 0}, {1e-3f, 1e-3f, 1e-3f}};
    for (const Case& c : cases) {
        Matrix4 m, dst;
        mtxScaling(&m, c.sx, c.sy, c.sz);
        mtxSetTranslation(&m, 1, 2, 3);
        // A known byte pattern lets memcmp prove that not a single byte was written.
        std::memset(&dst, 0x3c, sizeof(dst));
        Matrix4 before = dst;
        EXPECT_EQ(mtxInverseAffine(&dst, &m), 0.0f);
        EXPECT_EQ(std::memcmp(&dst, &before, sizeof(dst)), 0);
    }
}

TEST(Maths, Determinant3IsTheTripleProductOfRows) {
    Matrix4 m;
    mtxScaling(&m, 2, 3, 4);
    m.m[12] = 100;   // translation plays no part
    EXPECT_EQ(mtxDeterminant3(&m), 24.0f);
    // One negated axis flips the sign, which is how the frame tests tell a mirror from a rotation.
    mtxScaling(&m, 1, -1, 1);
    EXPECT_EQ(mtxDeterminant3(&m), -1.0f);
}

// ---- Quaternions ----

TEST(Maths, QuaternionToMatrixAndBack) {
    // The first four are the identity and the half turns, where w is 0. The others make w or a
    // different vector component dominate, so that the way back to a quaternion meets different
    // cases.
    const Quaternion qs[] = {
        {0, 0, 0, 1},  {1, 0, 0, 0},  {0, 1, 0, 0},  {0, 0, 1, 0},
        unitQuat(1, 2, 3, 4), unitQuat(-0.3f, 0.1f, 0.9f, -0.2f), unitQuat(0.7f, 0.7f, 0.1f, 0.05f),
        unitQuat(0.1f, -0.9f, 0.05f, 0.3f), unitQuat(0.2f, 0.1f, -0.8f, 0.01f),
    };
    for (const Quaternion& q : qs) {
        Matrix4 m;
        quatToMtx(&m, &q);
        Quaternion back;
        mtxToQuat(&back, &m);
        // The matrix does not record the quaternion's sign, so the way back may give either q or
        // -q.
        EXPECT_TRUE(quatSameRotation(back, q));
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_EQ(m.m[14], 0.0f);

        // Any non-zero multiple gives the same matrix.
        const Quaternion big = {q.x * 3, q.y * 3, q.z * 3, q.w * 3};
        Matrix4 m3;
        quatToMtx(&m3, &big);
        EXPECT_TRUE(matNear(m3, m));
    }
}

TEST(Maths, QuaternionTurnsLikeTheMatrixBuilders) {
    struct Case { Vector3 axis; void (*build)(Matrix4*, f32); };
    // The Y axis has length 2 on purpose, to show that the axis is normalised.
    const Case cases[] = {{{1, 0, 0}, mtxRotationX}, {{0, 2, 0}, mtxRotationY}, {{0, 0, 1}, mtxRotationZ}};
    for (const Case& c : cases) {
        for (f32 a : {0.5f, -2.2f, PI}) {
            // quatFromAxisAngle normalises the axis it is given in place, as the length check
            // below shows, so the table's constant is copied first.
            Vector3 axis = c.axis;
            Quaternion q;
            quatFromAxisAngle(&q, &axis, a);
            EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-6f);
            Matrix4 fromQ, expect;
            quatToMtx(&fromQ, &q);
            c.build(&expect, a);
            EXPECT_TRUE(matNear(fromQ, expect)) << a;

            const Vector3 p = {0.3f, -1.2f, 2.0f};
            Vector3 rq;
            quatRotateVector(&q, &p, &rq);
            // Turning a vector by the quaternion directly must agree with the matrix path.
            EXPECT_TRUE(vecNear(rq, transformed(expect, p)));

            Vector3 outAxis;
            f32 outAngle;
            quatToAxisAngle(&q, &outAxis, &outAngle);
            Quaternion again;
            quatFromAxisAngle(&again, &outAxis, outAngle);
            EXPECT_TRUE(quatSameRotation(again, q));
        }
    }
}

TEST(Maths, QuaternionToAxisAngleOfIdentity) {
    Quaternion q;
    quatIdentity(&q);
    Vector3 axis;
    f32 angle;
    // At w = 1 the sine of the half angle is 0, and dividing the vector part by it would give NaN.
    quatToAxisAngle(&q, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(vecNear(axis, {0, 0, 0}));   // s taken as 1: the vector part itself
    // Rounding can leave w just above 1, outside the domain of the arc cosine; the angle must
    // still be 0 and not NaN.
    const Quaternion overOne = {0, 0, 0, 1.0000002f};
    quatToAxisAngle(&overOne, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
}

TEST(Maths, QuaternionProductTurnsTheRightOperandFirst) {
    const Quaternion a = unitQuat(0.2f, 0.5f, -0.1f, 0.8f), b = unitQuat(-0.6f, 0.1f, 0.3f, 0.4f);
    Quaternion ab;
    quatMul(&ab, &a, &b);
    Matrix4 ma, mb, mab, expect;
    quatToMtx(&ma, &a);
    quatToMtx(&mb, &b);
    quatToMtx(&mab, &ab);
    // The order is reversed on purpose: quatMul(a, b) turns by b first, while mtxMul applies its
    // left operand first, so the matching product is mb * ma.
    mtxMul(&expect, &mb, &ma);
    EXPECT_TRUE(matNear(mab, expect));

    Quaternion conj, id;
    quatConjugate(&conj, &a);
    EXPECT_EQ(conj.x, -a.x);
    EXPECT_EQ(conj.w, a.w);
    // For a unit quaternion the conjugate is the inverse, so the product is the identity.
    quatMul(&id, &a, &conj);
    EXPECT_TRUE(quatSameRotation(id, {0, 0, 0, 1}));

    Quaternion alias = a;   // out may be an operand
    quatMul(&alias, &alias, &b);
    EXPECT_EQ(std::memcmp(&alias, &ab, sizeof(ab)), 0);
}

TEST(Maths, SlerpEndsAreCopies) {
    const Quaternion a = unitQuat(0.1f, 0.2f, 0.3f, 0.9f);
    const Quaternion b = unitQuat(-0.5f, 0.1f, -0.3f, -0.8f);   // the long way round from a
    Quaternion out;
    // The dot product of a and b is negative, so the short way leads toward -b. The ends must
    // still be byte copies of the inputs, which means the sign flip may not show at t = 1.
    quatSlerp(&a, &b, 0.0f, &out);
    EXPECT_EQ(std::memcmp(&out, &a, sizeof(a)), 0);
    quatSlerp(&a, &b, 1.0f, &out);
    EXPECT_EQ(std::memcmp(&out, &b, sizeof(b)), 0);   // b itself, not -b
}

TEST(Maths, SlerpMidpoints) {
    Vector3 z = {0, 0, 1};
    Quaternion id, q90, q45, out;
    quatIdentity(&id);
    quatFromAxisAngle(&q90, &z, HALF_PI);
    quatFromAxisAngle(&q45, &z, HALF_PI / 2);
    quatSlerp(&id, &q90, 0.5f, &out);
    EXPECT_TRUE(quatSameRotation(out, q45));
    // quatSameRotation accepts both signs, so this check is what fixes the result on the side of
    // the first input.
    EXPECT_GT(out.w, 0.0f);

    // The shorter arc: -q90 is the same rotation, the midpoint stays 45 degrees.
    const Quaternion neg = {-q90.x, -q90.y, -q90.z, -q90.w};
    quatSlerp(&id, &neg, 0.5f, &out);
    EXPECT_TRUE(quatSameRotation(out, q45));
    EXPECT_GT(out.w, 0.0f);

    // A third of the way must be 30 degrees. A straight blend, normalised, would give about 29.3,
    // so this catches interpolation at an uneven rate, which the midpoint cannot.
    Quaternion q30;
    quatFromAxisAngle(&q30, &z, HALF_PI / 3);
    quatSlerp(&id, &q90, 1.0f / 3.0f, &out);
    EXPECT_TRUE(quatSameRotation(out, q30));

    // Between q and -q: b' = q, the result is q.
    const Quaternion q = unitQuat(0.3f, -0.4f, 0.5f, 0.6f);
    const Quaternion nq = {-q.x, -q.y, -q.z, -q.w};
    quatSlerp(&q, &nq, 0.5f, &out);
    // Compared component by component, since the sign matters here: the result must be q, not -q.
    // After the flip the angle between the inputs is 0, so a division by its sine must be avoided.
    EXPECT_TRUE(vecNear({out.x, out.y, out.z}, {q.x, q.y, q.z}, 1e-6f));
    EXPECT_NEAR(out.w, q.w, 1e-6f);
}

TEST(Maths, BlendInterpolatesRotationAndTranslation) {
    Matrix4 a, b, out;
    mtxTranslationRotY(&a, 0, 0, 0, 0.0f);
    mtxTranslationRotY(&b, 10, 20, 30, HALF_PI);
    mtxBlend(&a, &b, &out, 0.0f);
    EXPECT_TRUE(matNear(out, a));
    mtxBlend(&a, &b, &out, 1.0f);
    EXPECT_TRUE(matNear(out, b));
    // Halfway, the translation is (5, 10, 15) and the turn 45 degrees. Averaging the matrix
    // elements instead would shrink the axes.
    mtxBlend(&a, &b, &out, 0.5f);
    Matrix4 expect;
    mtxTranslationRotY(&expect, 5, 10, 15, HALF_PI / 2);
    EXPECT_TRUE(matNear(out, expect));
    // This comes last because it overwrites the input a.
    mtxBlend(&a, &b, &a, 0.5f);   // out may be an operand
    EXPECT_TRUE(matNear(a, expect));
}

// ---- Euler decomposition ----

TEST(Maths, EulerRoundTrips) {
    // The X angles stay within a quarter turn and Y and Z within a half turn either way. Outside
    // that range another set of angles describes the same matrix, and the decomposition need not
    // return the one put in.
    const f32 angles[][3] = {
        {0, 0, 0},          {0.3f, 0.2f, 0.1f},     {-1.2f, 2.8f, -3.0f},   {1.5f, -0.5f, 2.5f},
        {-1.5f, 3.1f, 0.7f}, {0.01f, -3.1f, 3.1f},  {1.0f, 0, 0},           {0, 1.0f, 0},
        {0, 0, 1.0f},
    };
    for (const auto& a : angles) {
        Matrix4 m;
        mtxRotationEuler(&m, a[0], a[1], a[2]);
        f32 ax, ay, az;
        mtxToEuler(&m, &ax, &ay, &az);
        EXPECT_NEAR(ax, a[0], 1e-4f);
        EXPECT_NEAR(ay, a[1], 1e-4f);
        EXPECT_NEAR(az, a[2], 1e-4f);
    }
}

TEST(Maths, EulerAtGimbalLockRebuildsTheMatrix) {
    const f32 angles[][3] = {
        {HALF_PI, 0.4f, 1.1f}, {HALF_PI, -2.0f, 0.3f}, {-HALF_PI, 0.4f, 1.1f}, {-HALF_PI, 2.5f, -0.9f},
    };
    for (const auto& a : angles) {
        Matrix4 m, again;
        mtxRotationEuler(&m, a[0], a[1], a[2]);
        f32 ax, ay, az;
        mtxToEuler(&m, &ax, &ay, &az);
        // With X at a quarter turn, Y and Z turn about the same line and only their combination
        // can be recovered. The decomposition sets Y to 0 and puts the rest in Z, so the test
        // compares the rebuilt matrices and not the angles.
        EXPECT_EQ(ay, 0.0f);
        EXPECT_NEAR(std::fabs(ax), HALF_PI, 1e-6f);
        mtxRotationEuler(&again, ax, ay, az);
        EXPECT_TRUE(matNear(again, m, 1e-4f)) << a[0] << " " << a[1] << " " << a[2];
    }
}

TEST(Maths, EulerOutputsMayBeNull) {
    Matrix4 m;
    mtxRotationEuler(&m, 0.25f, 0.5f, 0.75f);
    f32 ay = 0;
    // Each output can be left out on its own, and the one asked for must not depend on the others.
    mtxToEuler(&m, nullptr, &ay, nullptr);
    EXPECT_NEAR(ay, 0.5f, 1e-5f);
    mtxToEuler(&m, nullptr, nullptr, nullptr);
}

TEST(Maths, MatrixToQuatChoosesTheLargestDiagonal) {
    // Traces at or below 0 for each axis of a half turn, and the tie rule.
    struct Case { Vector3 axis; f32 angle; };
    // The trace of a rotation is 1 + 2 * cos(angle): -1 for a half turn and about -0.6 for 2.5
    // radians. With no positive trace, w is small and a poor divisor, so the largest diagonal
    // element has to be used.
    const Case cases[] = {
        {{1, 0, 0}, PI}, {{0, 1, 0}, PI}, {{0, 0, 1}, PI}, {{0.6f, 0.8f, 0}, 2.5f}, {{0, 0.6f, 0.8f}, 3.0f},
    };
    for (const Case& c : cases) {
        Vector3 axis = c.axis;
        Quaternion q, back;
        quatFromAxisAngle(&q, &axis, c.angle);
        Matrix4 m;
        quatToMtx(&m, &q);
        mtxToQuat(&back, &m);
        EXPECT_TRUE(quatSameRotation(back, q)) << c.axis.x << c.axis.y << c.axis.z;
    }
}

// ---- Directions, headings and boxes ----

TEST(Maths, DirToAngles) {
    struct Case { Vector3 dir; f32 pitch, yaw; };
    // Angles are in degrees, with yaw measured from +Z toward +X. An x of 0.0005 would really be
    // about 0.029 degrees; the expected 0 or 180 shows that so small an x is treated as none.
    const Case cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, 0, -1}, 0, 180},
        {{0.0005f, 0, 1}, 0, 0},
        {{-0.0005f, 0, -1}, 0, 180},
        {{1, 0, 0}, 0, 90},
        {{-1, 0, 0}, 0, -90},
        {{0, 1.5f, 1}, 0, 0},       // |y| > 1: pitch 0
        {{0, 1, 0}, 90, 0},
        {{0, -0.5f, 0.8660254f}, -30, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output that is never written fails.
        f32 pitch = -1, yaw = -1;
        vecDirToAngles(&c.dir, &pitch, &yaw);
        EXPECT_NEAR(pitch, c.pitch, 1e-4f) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
        EXPECT_NEAR(yaw, c.yaw, 1e-4f) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
    }
    f32 yaw = 0;
    const Vector3 d = {1, 0, 0};
    // The pitch pointer may be null when only the yaw is wanted.
    vecDirToAngles(&d, nullptr, &yaw);
    EXPECT_NEAR(yaw, 90, 1e-4f);
}

TEST(Maths, AnglesToDirRoundTrips) {
    // The pitches stay within 90 degrees and the yaws within 180, where each direction has one
    // pair of angles. For 30 and 45 the vector is about (0.612, 0.5, 0.612).
    const f32 cases[][2] = {{0, 0}, {30, 45}, {-60, 170}, {10, -100}};
    for (const auto& c : cases) {
        Vector3 v;
        EXPECT_EQ(vecAnglesToDir(&v, c[0], c[1]), &v);
        EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-5f);
        f32 pitch, yaw;
        vecDirToAngles(&v, &pitch, &yaw);
        EXPECT_NEAR(pitch, c[0], 1e-3f);
        EXPECT_NEAR(yaw, c[1], 1e-3f);
    }
}

TEST(Maths, YawToIsAHeadingFromZeroTo360) {
    struct Case { Vector3 from, to; f32 yaw; };
    // Height is ignored, as the target 3 units up shows. From (1, 0, 1) to (0, 0, 2) the step is
    // (-1, 0, 1), which is -45 degrees and is returned as 315.
    const Case cases[] = {
        {{5, 0, 5}, {-5, 0, 5}, 270},   // straight down -x
        {{0, 0, 0}, {1, 0, 0}, 90},
        {{0, 0, 0}, {0, 3, 2}, 0},
        {{0, 0, 0}, {0, 0, -2}, 180},
        {{1, 0, 1}, {0, 0, 2}, 315},
    };
    for (const Case& c : cases) EXPECT_NEAR(vecYawTo(&c.from, &c.to), c.yaw, 1e-4f);
}

TEST(Maths, BoxGrowsPointByPoint) {
    f32 box[6];
    // An empty box holds the largest f32 as its minimum and the most negative as its maximum, so
    // the first point replaces both without a special case. Until a point is added the minimum
    // exceeds the maximum.
    boxReset(box);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box[i], 3.4028235e38f);
        EXPECT_EQ(box[3 + i], -3.4028235e38f);
    }
    const Vector3 pts[] = {{1, 5, -2}, {-3, 6, 0}, {2, -1, -4}};
    for (const Vector3& p : pts) boxAddPoint(box, &p);
    // Three minimums, then three maximums. They come from different points: the x minimum from the
    // second, the z minimum from the third.
    const f32 expect[6] = {-3, -1, -4, 2, 6, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], expect[i]) << i;
}
