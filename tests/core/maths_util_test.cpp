// Scalar maths helpers: the exact results callers rely on, and the inputs that
// must not hang or fail (out of range, NaN, infinite, huge).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/maths.h"
#include "core/mathutil.h"

namespace {
// INF and NaN stand for the non-finite inputs used below. NaN compares unequal even to itself, so
// those results are checked with std::isnan instead of EXPECT_EQ.
constexpr f32 INF = std::numeric_limits<f32>::infinity();
const f32 NaN = std::numeric_limits<f32>::quiet_NaN();
}  // namespace

TEST(MathUtil, SafeRootsAndArcs) {
    // A negative input gives 0 where a plain root would give NaN. EXPECT_EQ treats -0.0 and 0.0 as
    // equal, so the sign of a zero result is not pinned here.
    EXPECT_EQ(mathSqrtSafe(-4.0f), 0.0f);
    EXPECT_EQ(mathSqrtSafe(0.0f), 0.0f);
    EXPECT_EQ(mathSqrtSafe(-0.0f), 0.0f);
    EXPECT_EQ(mathSqrtSafe(9.0f), 3.0f);
    EXPECT_TRUE(std::isnan(mathSqrtSafe(NaN)));   // passed on to the root unchanged

    // 6 / sqrt(4) = 3. A zero or negative second argument gives an infinity with the sign of the
    // first, so callers must cope with an infinite result.
    EXPECT_EQ(mathDivSqrt(6.0f, 4.0f), 3.0f);
    EXPECT_EQ(mathDivSqrt(2.0f, 0.0f), INF);
    EXPECT_EQ(mathDivSqrt(-2.0f, -1.0f), -INF);

    // 1.0000001f is just above 1, where plain acos returns NaN. Out-of-range inputs give the
    // result for the nearest end of -1..1.
    EXPECT_EQ(mathAcosSafe(1.0000001f), 0.0f);
    EXPECT_FLOAT_EQ(mathAcosSafe(-3.0f), 3.1415927f);
    EXPECT_FLOAT_EQ(mathAsinSafe(-2.0f), -1.5707964f);
    EXPECT_FLOAT_EQ(mathAsinSafe(5.0f), 1.5707964f);
    EXPECT_FLOAT_EQ(mathAsinSafe(0.5f), std::asin(0.5f));
}

TEST(MathUtil, SignsAndAbsolute) {
    struct Case { f32 x, sign, abs; };
    // Zero of either sign counts as positive, so mathSign gives -1 or 1 here and not 0.
    const Case cases[] = {
        {-2.5f, -1, 2.5f}, {3, 1, 3}, {0, 1, 0}, {-0.0f, 1, 0}, {-INF, -1, INF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mathSign(c.x), c.sign) << c.x;
        EXPECT_EQ(mathAbs(c.x), c.abs) << c.x;
        // -0.0f compares equal to 0, so the check above cannot tell them apart; the sign bit has
        // to be read directly.
        EXPECT_FALSE(std::signbit(mathAbs(c.x))) << c.x;
    }
    EXPECT_EQ(mathSign(NaN), 1.0f);
    EXPECT_TRUE(std::isnan(mathAbs(-NaN)));
}

TEST(MathUtil, Clamps) {
    struct Case { f32 x, lo, hi, out; };
    const Case cases[] = {
        {5, 0, 1, 1}, {-5, 0, 1, 0}, {0.5f, 0, 1, 0.5f}, {0.5f, 2, 1, 2},   // lo wins
        {1, 0, 1, 1}, {INF, -1, 1, 1}, {-INF, -1, 1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(mathClamp(c.x, c.lo, c.hi), c.out) << c.x;
    // This pins only that NaN does not get through, not which value replaces it.
    EXPECT_FALSE(std::isnan(mathClamp(NaN, 0, 1)));

    EXPECT_EQ(mathClampInt(7, 0, 5), 5);
    EXPECT_EQ(mathClampInt(-7, 0, 5), 0);
    EXPECT_EQ(mathClampInt(3, 0, 5), 3);
    EXPECT_EQ(mathClampInt(3, 9, 5), 9);
}

TEST(MathUtil, AngleDiffDegrees) {
    struct Case { f32 a, b, out; };
    // The result is b - a shifted by whole turns into (-180, 180]: from 170 to -170 is -340, and
    // one turn more gives 20. Half a turn comes out as +180 in both directions. The inputs are
    // whole numbers that f32 holds exactly, so EXPECT_EQ works even after 1000 turns.
    const Case cases[] = {
        {170, -170, 20}, {-170, 170, -20}, {0, 180, 180}, {0, -180, 180}, {0, 540, 180},
        {0, -540, 180},  {10, 10, 0},      {359, 1, 2},   {0, 720, 0},    {0, -181, 179},
        {0, 36010, 10},  {0, -36010, -10}, {0, 360 * 1000 + 90, 90},
    };
    for (const Case& c : cases) EXPECT_EQ(mathAngleDiffDeg(c.a, c.b), c.out) << c.a << " " << c.b;
}

TEST(MathUtil, AngleDiffRadians) {
    EXPECT_EQ(mathAngleDiffRad(0, 3.1415927f), 3.1415927f);    // pi itself stays
    EXPECT_EQ(mathAngleDiffRad(0, -3.1415927f), 3.1415927f);
    // -6 plus one turn is about 0.283. The tolerances widen with the input: near 1000 turns, about
    // 6283, neighbouring f32 values are already 2^-11 apart.
    EXPECT_NEAR(mathAngleDiffRad(3.0f, -3.0f), 6.2831855f - 6.0f, 1e-6f);
    EXPECT_NEAR(mathAngleDiffRad(0, 5 * 6.2831855f + 0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(mathAngleDiffRad(0, -1000 * 6.2831855f - 0.5f), -0.5f, 1e-2f);
}

TEST(MathUtil, AngleDiffEndsOnNonFiniteAndHugeInput) {
    // Stepping one turn per round never ends on these: past 2^33 a step no
    // longer changes the value, and an infinity stays infinite.
    const f32 huge[] = {1e10f, -1e10f, 3.4e38f, -3.4e38f};
    for (f32 b : huge) {
        f32 d = mathAngleDiffDeg(0, b);
        // The lower end is excluded and the upper end included, the same half-open range as for
        // small inputs.
        EXPECT_GT(d, -180.0f) << b;
        EXPECT_LE(d, 180.0f) << b;
        f32 r = mathAngleDiffRad(0, b);
        EXPECT_GT(r, -3.1415927f) << b;
        EXPECT_LE(r, 3.1415927f) << b;
    }
    // 2^33 degrees = 23860929 turns and 152 degrees.
    EXPECT_EQ(mathAngleDiffDeg(0, 8589934592.0f), 152.0f);
    // An infinite difference has no remainder, so NaN is the answer; callers that may pass one
    // must check for it.
    EXPECT_TRUE(std::isnan(mathAngleDiffDeg(0, INF)));
    EXPECT_TRUE(std::isnan(mathAngleDiffDeg(-INF, 0)));
    EXPECT_TRUE(std::isnan(mathAngleDiffDeg(0, NaN)));
    EXPECT_TRUE(std::isnan(mathAngleDiffRad(INF, 0)));
}

TEST(MathUtil, Wrap) {
    struct Case { f32 x, lo, hi, out; };
    // The range includes lo but not hi, so 360 becomes 0 and 180 becomes -180. The width is hi -
    // lo: 2.5 in 1..2 drops by 1 to 1.5.
    const Case cases[] = {
        {370, 0, 360, 10}, {-10, 0, 360, 350}, {360, 0, 360, 0}, {0, 0, 360, 0},
        {725, 0, 360, 5},  {-190, -180, 180, 170}, {180, -180, 180, -180}, {2.5f, 1, 2, 1.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(mathWrap(c.x, c.lo, c.hi), c.out) << c.x;
}

TEST(MathUtil, WrapDiffTakesTheShortestStep) {
    struct Case { f32 a, b, lo, hi, out; };
    // With d = b - a and r = hi - lo, the smallest in size of d, d - r and d + r is taken: 350 to
    // 10 has d = -340, and d + r = 20 wins. Unlike mathAngleDiffDeg, half a range can come out
    // with either sign.
    const Case cases[] = {
        {350, 10, 0, 360, 20},
        {10, 350, 0, 360, -20},
        {0, 180, 0, 360, -180},    // 180 and -180 tie: the later candidate wins
        {180, 0, 0, 360, 180},     // -180 and 180 tie: d + r wins
        {5, 7, 0, 10, 2},
        {9, 1, 0, 10, 2},
        {1, 9, 0, 10, -2},
        {0, 0, 0, 360, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mathWrapDiff(c.a, c.b, c.lo, c.hi), c.out) << c.a << " -> " << c.b;
}

TEST(MathUtil, WrapLerpAndStep) {
    // The blend follows the shortest difference and is then wrapped: 350 + 0.5 * 20 = 360, which
    // becomes 0.
    EXPECT_EQ(mathWrapLerp(350, 10, 0.5f, 0, 360), 0.0f);
    EXPECT_EQ(mathWrapLerp(350, 10, 0.25f, 0, 360), 355.0f);
    EXPECT_EQ(mathWrapLerp(10, 350, 1.0f, 0, 360), 350.0f);
    EXPECT_EQ(mathWrapLerp(20, 40, 0.0f, 0, 360), 20.0f);

    EXPECT_EQ(mathWrapStep(350, 10, 15, 0, 360), 5.0f);    // passes b: no stop
    // The shorter way from 10 to 350 is downwards, so 10 - 15 = -5, which wraps to 355.
    EXPECT_EQ(mathWrapStep(10, 350, 15, 0, 360), 355.0f);
    EXPECT_EQ(mathWrapStep(10, 10, 5, 0, 360), 15.0f);     // no difference: +1
}

TEST(MathUtil, BoxesTouchingCounts) {
    const f32 a[6] = {0, 0, 0, 2, 2, 2};
    struct Case { f32 b[6]; u32 overlap, contains; };
    // Each box is three minimums followed by three maximums. Shared faces count for both tests,
    // which is why a box contains itself.
    const Case cases[] = {
        {{0, 0, 0, 2, 2, 2}, 1, 1},           // itself
        {{1, 1, 1, 3, 3, 3}, 1, 0},
        {{2, 0, 0, 3, 2, 2}, 1, 0},           // face to face
        {{2.01f, 0, 0, 3, 2, 2}, 0, 0},
        {{0.5f, 0.5f, 0.5f, 1, 1, 1}, 1, 1},
        {{0, 0, -1, 2, 2, -0.5f}, 0, 0},      // apart on z only
        {{-1, -1, -1, 3, 3, 3}, 1, 0},        // b holds a
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mathBoxOverlap(a, c.b), c.overlap) << c.b[0] << " " << c.b[2];
        // Overlap must not depend on argument order; containment does, as the last case shows.
        EXPECT_EQ(mathBoxOverlap(c.b, a), c.overlap);
        EXPECT_EQ(mathBoxContains(a, c.b), c.contains) << c.b[0] << " " << c.b[2];
    }
    // Rectangles are two minimums, then two maximums; r and touch share only the corner (1, 1).
    const f32 r[4] = {0, 0, 1, 1}, touch[4] = {1, 1, 2, 2}, apart[4] = {1.5f, 0, 2, 1};
    EXPECT_EQ(mathRectOverlap2d(r, touch), 1u);
    EXPECT_EQ(mathRectOverlap2d(r, apart), 0u);
}

TEST(MathUtil, PackNormal111110) {
    struct Case { Vector3 v; u32 out; };
    // x fills bits 0-10, y bits 11-21 and z bits 22-31. Components are scaled by 1023 or 511 and
    // kept as two's complement, so -1 in x is 2048 - 1023 = 1025 and in z is 1024 - 511 = 513.
    const Case cases[] = {
        {{0, 0, 1}, 511u << 22},
        {{1, 0, 0}, 1023u},
        {{-1, 0, 0}, 1025u},                  // 11-bit field of -1023
        {{0, 1, 0}, 1023u << 11},
        {{0, -1, 0}, 1025u << 11},
        {{0, 0, -1}, 513u << 22},             // 10-bit field of -511
        {{0.5f, 0.5f, 0}, 511u | (511u << 11)},   // 511.5 truncates to 511
        {{-0.0009f, 0, 0}, 0u},               // truncation toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(mathPackNormal111110(&c.v), c.out) << c.v.x << "," << c.v.y << "," << c.v.z;
}

TEST(MathUtil, LowestSetBit) {
    struct Case { u32 x, bit; };
    // 0x0c is binary 1100, so its lowest set bit is 2. Zero has none and gives 32, which is not a
    // valid shift count for a u32.
    const Case cases[] = {{1, 0}, {2, 1}, {0x80000000u, 31}, {0x0c, 2}, {0xffffffffu, 0}, {0, 32}};
    for (const Case& c : cases) EXPECT_EQ(mathLowestSetBit(c.x), c.bit) << c.x;
}
