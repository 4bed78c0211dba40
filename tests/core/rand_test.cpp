#include "core/rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The expected sequences are worked out here with plain 64-bit and 32-bit arithmetic,
// independently of the generator's code.
static u64 lcg64(u64 s) { return s * 214013ull + 2531011ull; }
static u32 lcg32(u32 s) { return s * 214013u + 2531011u; }

TEST(Rand, SequenceFromSeedOne) {
    randSeed(1);
    EXPECT_EQ(randState, 2u);
    const u32 expected[] = {2959037u, 1914723980u, 1585885983u, 3313746278u, 4079776401u};
    EXPECT_EQ(expected[0], 2u * 214013u + 2531011u);
    u64 s = 2;
    for (u32 e : expected) {
        s = lcg64(s);
        EXPECT_EQ(randNext(), e);
        EXPECT_EQ(randState, s);             // the high word is carried, not dropped
        EXPECT_EQ(randStateLow(), e);        // the demo check word
    }
}

TEST(Rand, SeedIsSixtyFourBit) {
    randSeed(0xFFFFFFFFu);
    EXPECT_EQ(randState, 0x100000000ull);
    EXPECT_EQ(randStateLow(), 0u);
    EXPECT_EQ(randNext(), 2531011u);
    EXPECT_EQ(randState >> 32, 214013u);
    EXPECT_EQ(randState, 0x343FD00269EC3ull);
}

TEST(Rand, SeedResetsEffectsStream) {
    randSeed(7);
    for (int i = 0; i < 5; i++) randFxNext();
    randFxHold(1);
    randSeed(0);
    EXPECT_EQ(randFxState, 0u);
    EXPECT_EQ(randFxSaved, 0u);
}

TEST(Rand, RangeIsInclusiveAndAdvances) {
    randSeed(1);
    EXPECT_EQ(randRange(5, 5), 5);
    EXPECT_EQ(randState, lcg64(2));
    EXPECT_EQ(randRange(5, 5), 5);
    EXPECT_EQ(randState, lcg64(lcg64(2)));

    randSeed(1);
    EXPECT_EQ(randRange(0, 9), (i32)(2959037u % 10u));
    EXPECT_EQ(randRange(-3, 3), (i32)(1914723980u % 7u) - 3);
    EXPECT_EQ(randRange(100, 199), (i32)(1585885983u % 100u) + 100);

    // The whole 32-bit range (and hi one below lo) would divide by 0: no reduction at all.
    randSeed(1);
    EXPECT_EQ(randRange(INT32_MIN, INT32_MAX), (i32)(2959037u + 0x80000000u));
    EXPECT_EQ(randRange(0, -1), (i32)1914723980u);

    randSeed(99);
    for (int i = 0; i < 1000; i++) {
        i32 v = randRange(-10, 10);
        ASSERT_GE(v, -10);
        ASSERT_LE(v, 10);
    }
}

TEST(RandFx, FifteenBitStream) {
    randSeed(0);
    const u32 expected[] = {38u, 7719u, 21238u, 2437u, 8855u};
    EXPECT_EQ(expected[0], (2531011u >> 16) & 0x7FFFu);
    u32 s = 0;
    for (u32 e : expected) {
        s = lcg32(s);
        EXPECT_EQ(randFxNext(), e);
        EXPECT_EQ(randFxState, s);
    }
    // The effects stream never touches the game sequence.
    EXPECT_EQ(randState, 1u);
}

// The state that the next step turns into `next` (214013 is odd, so it has an inverse).
static u32 fxStateBefore(u32 next) {
    u32 inv = 214013u;
    for (int i = 0; i < 5; i++) inv *= 2u - 214013u * inv;
    return (next - 2531011u) * inv;
}

TEST(RandFx, FloatScale) {
    randSeed(0);
    EXPECT_FLOAT_EQ(randFxFloat(), 38.0f * 3.051851e-5f);
    randFxState = fxStateBefore(0x7FFF0000u);
    EXPECT_NEAR(randFxFloat(), 1.0f, 1e-4f);
    EXPECT_EQ(randFxState, 0x7FFF0000u);
    randFxState = fxStateBefore(0x8000FFFFu);   // bit 31 is not part of the value
    EXPECT_EQ(randFxFloat(), 0.0f);
}

TEST(RandFx, HoldRepeatsWhilePaused) {
    // From seed 0 the stream runs 38, 7719, 21238, 2437, 8855.
    randSeed(0);
    randFxHold(1);                       // running frame
    EXPECT_EQ(randFxNext(), 38u);
    EXPECT_EQ(randFxNext(), 7719u);
    randFxHold(1);                       // last running frame saves the state here
    EXPECT_EQ(randFxNext(), 21238u);
    randFxHold(0);                       // first paused frame: back to the saved state
    EXPECT_EQ(randFxNext(), 21238u);
    EXPECT_EQ(randFxNext(), 2437u);
    randFxHold(0);                       // second paused frame: the same values again
    EXPECT_EQ(randFxNext(), 21238u);
    EXPECT_EQ(randFxNext(), 2437u);
    randFxHold(1);                       // running again: the saved sequence goes on
    EXPECT_EQ(randFxNext(), 8855u);
}

TEST(Noise, ValueHashWrapsIn32Bits) {
    struct Case { i32 n; f32 value; };
    const Case cases[] = {
        {0, -1.2817909717559814f},
        {1, -1.2263730764389038f},
        {-1, -0.09987370669841766f},
        {12345, -1.892892599105835f},
        {0x7FFFFFFF, -0.09987370669841766f},
        {std::numeric_limits<i32>::min(), -1.2817909717559814f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(noiseValue(c.n), c.value) << c.n;
    for (i32 n = -500; n < 500; n++) {
        f32 v = noiseValue(n * 7919);
        ASSERT_GT(v, -2.0f);
        ASSERT_LE(v, 1e-9f);
    }
}

TEST(Noise, SmoothWeights) {
    for (i32 n : {-3, 0, 5, 1000}) {
        f32 expected = noiseValue(n - 1) * 0.25f + noiseValue(n + 1) * 0.25f + noiseValue(n) * 0.5f;
        EXPECT_FLOAT_EQ(noiseSmooth(n), expected) << n;
    }
}

static f32 cubicAt(f32 a, f32 b, f32 c, f32 d, f32 f) {
    f32 p = (d - c) - (a - b);
    f32 q = (a - b) - p;
    f32 r = c - a;
    return p * f * f * f + q * f * f + r * f + b;
}

TEST(Noise, InterpTruncatesTowardZero) {
    // At whole numbers the curve passes through the smoothed samples, and it joins up.
    for (i32 i : {-4, 0, 3, 17}) {
        EXPECT_FLOAT_EQ(noiseInterp((f32)i), noiseSmooth(i)) << i;
        EXPECT_NEAR(noiseInterp((f32)i + 0.99999f), noiseSmooth(i + 1), 1e-4f) << i;
    }
    // 2.25 uses the samples around 2; -2.5 uses those around -2 with f = -0.5 (not floor).
    EXPECT_FLOAT_EQ(noiseInterp(2.25f),
                    cubicAt(noiseSmooth(1), noiseSmooth(2), noiseSmooth(3), noiseSmooth(4), 0.25f));
    EXPECT_FLOAT_EQ(noiseInterp(-2.5f),
                    cubicAt(noiseSmooth(-3), noiseSmooth(-2), noiseSmooth(-1), noiseSmooth(0), -0.5f));
}

TEST(Noise, OctavesWeightedMean) {
    EXPECT_FLOAT_EQ(noiseOctaves(3.7f, 0.5f, 1), noiseInterp(3.7f) + 1.0f);
    f32 two = ((noiseInterp(3.7f) + 1.0f) + (noiseInterp(7.4f) + 1.0f) * 0.5f) / 1.5f;
    EXPECT_FLOAT_EQ(noiseOctaves(3.7f, 0.5f, 2), two);
    f32 three = ((noiseInterp(1.5f) + 1.0f) + (noiseInterp(3.0f) + 1.0f) * 0.25f +
                 (noiseInterp(6.0f) + 1.0f) * 0.0625f) / 1.3125f;
    EXPECT_FLOAT_EQ(noiseOctaves(1.5f, 0.25f, 3), three);
}

TEST(Noise, TableIsReversedAndSampled) {
    noiseTableInit();
    EXPECT_FLOAT_EQ(noiseTable[95], noiseSmooth(0) + 1.0f);      // the noise at 0
    EXPECT_NEAR(noiseTable[0], noiseSmooth(48) + 1.0f, 1e-4f);   // the noise at 48
    EXPECT_FLOAT_EQ(noiseTable[95 - 10], noiseOctaves(10.0f * 0.010526316f * 48.0f, 0.5f, 1));

    struct Case { f32 x; f32 expected; };
    const Case cases[] = {
        {-1.0f, noiseTable[0]},
        {0.0f, noiseTable[0]},
        {1.0f, noiseTable[95]},
        {2.0f, noiseTable[95]},
        {std::numeric_limits<f32>::quiet_NaN(), noiseTable[0]},
        {10.0f / 95.0f, noiseTable[10]},
        {47.5f / 95.0f, 0.5f * noiseTable[47] + 0.5f * noiseTable[48]},
    };
    for (const Case& c : cases) EXPECT_NEAR(noiseTableSample(c.x), c.expected, 1e-5f) << c.x;
}
