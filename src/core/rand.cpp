#include "core/rand.h"

#include <cmath>

// Used until the first seeding: "ORVN" in the low word, 0 in the high word.
u64 randState = 0x4F52564Eu;
u32 randFxState = 0;
u32 randFxSaved = 0;
f32 noiseTable[NOISE_TABLE_SIZE];

static constexpr u32 RAND_MULTIPLIER = 214013u;
static constexpr u32 RAND_INCREMENT = 2531011u;

void randSeed(u32 n) {
    randState = (u64)n + 1u;
    randFxState = 0;
    randFxSaved = 0;
}

u32 randNext() {
    randState = randState * RAND_MULTIPLIER + RAND_INCREMENT;
    return (u32)randState;
}

i32 randRange(i32 lo, i32 hi) {
    u32 span = (u32)hi - (u32)lo + 1u;
    // A span of 0 is the whole 32-bit range (or hi one below lo): reducing modulo 2^32
    // changes nothing, where the division would trap.
    if (span == 0) return (i32)(randNext() + (u32)lo);
    return (i32)(randNext() % span + (u32)lo);
}

u32 randStateLow() {
    return (u32)randState;
}

u32 randFxNext() {
    randFxState = randFxState * RAND_MULTIPLIER + RAND_INCREMENT;
    return (randFxState >> 16) & 0x7FFFu;
}

f32 randFxFloat() {
    return (f32)randFxNext() * 3.051851e-5f;
}

void randFxHold(i32 running) {
    if (running != 0)
        randFxSaved = randFxState;
    else
        randFxState = randFxSaved;
}

f32 noiseValue(i32 n) {
    u32 u = (u32)n;
    u ^= u << 13;
    u32 t = (u * u * 15731u + 789221u) * u - 771171059u;
    i32 v = (i32)(1u - (t & 0x7FFFFFFFu));
    return (f32)v * 9.313226e-10f;
}

f32 noiseSmooth(i32 n) {
    u32 u = (u32)n;
    return noiseValue((i32)(u - 1u)) / 4.0f + noiseValue((i32)(u + 1u)) / 4.0f + noiseValue(n) / 2.0f;
}

// Truncation toward zero. Expressions in data files feed this, so NaN and values beyond
// the i32 range give the processor's "integer indefinite" (the most negative value)
// instead of undefined behaviour.
static i32 noiseTrunc(f32 x) {
    if (!(x > -2147483904.0f && x < 2147483648.0f))
        return (i32)0x80000000u;
    return (i32)x;
}

f32 noiseInterp(f32 x) {
    i32 i = noiseTrunc(x);
    f32 f = x - (f32)i;
    u32 u = (u32)i;
    f32 a = noiseSmooth((i32)(u - 1u));
    f32 b = noiseSmooth(i);
    f32 c = noiseSmooth((i32)(u + 1u));
    f32 d = noiseSmooth((i32)(u + 2u));
    f32 p = (d - c) - (a - b);
    f32 q = (a - b) - p;
    f32 r = c - a;
    return p * f * f * f + q * f * f + r * f + b;
}

f32 noiseOctaves(f32 x, f32 persistence, i32 octaves) {
    f32 sum = 0.0f;
    f32 weight = 0.0f;
    f32 frequency = 1.0f;
    f32 amplitude = 1.0f;
    for (i32 k = 0; k < octaves; k++) {
        sum += (noiseInterp(x * frequency) + 1.0f) * amplitude;
        weight += amplitude;
        frequency *= 2.0f;
        amplitude *= persistence;
    }
    return sum / weight;
}

void noiseTableInit() {
    for (i32 k = 0; k < NOISE_TABLE_SIZE; k++)
        noiseTable[NOISE_TABLE_SIZE - 1 - k] = noiseOctaves((f32)k * 0.010526316f * 48.0f, 0.5f, 1);
}

f32 noiseTableSample(f32 x) {
    // Written so that NaN lands on 0 instead of indexing outside the table.
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    f32 f = (f32)(NOISE_TABLE_SIZE - 1) * x;
    i32 i = (i32)std::floor(f);
    i32 j = (i32)std::ceil(f);
    f32 frac = f - (f32)i;
    return (1.0f - frac) * noiseTable[i] + frac * noiseTable[j];
}
