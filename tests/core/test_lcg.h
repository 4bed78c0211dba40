// The seeded generator the randomised tests draw their cases from: the same seed gives the
// same cases on every run and machine.
#pragma once
#include "core/types.h"

struct TestLcg {
    u32 seed;
    // The next 24 bits.
    u32 next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    // A float in [lo, hi).
    f32 in(f32 lo, f32 hi) { return lo + (hi - lo) * static_cast<f32>(next()) / 16777216.0f; }
};
