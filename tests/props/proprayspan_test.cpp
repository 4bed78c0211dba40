// The object walk's box test against its ray span: the lane form (with its quick refusal of
// boxes beside the span) answers as the one-axis form, bit for bit, for spans cut anywhere
// and boxes on and about the span's ends.
#include "props/proprayspan.h"

#include "core/test_lcg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(PropRaySpanTest, TheLaneTestAnswersAsThePlainForm) {
    TestLcg lcg{4242};
    auto next = [&lcg]() { return lcg.next(); };
    auto rnd = [&lcg](f32 lo, f32 hi) { return lcg.in(lo, hi); };
    auto record = std::make_unique<PropRecord>();
    PropRecord* p = record.get();
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    i32 met = 0, missed = 0;
    for (i32 n = 0; n < 300000; ++n) {
        Vector3 from = {rnd(-50.0f, 50.0f), rnd(-5.0f, 5.0f), rnd(-50.0f, 50.0f)};
        Vector3 delta = {rnd(-20.0f, 20.0f), rnd(-4.0f, 4.0f), rnd(-20.0f, 20.0f)};
        // Axes the ray does not move along, and very short rays.
        if (n % 7 == 0) delta.y = 0.0f;
        if (n % 11 == 0) delta.x = -0.0f;
        if (n % 13 == 0) delta = {delta.x * 1e-4f, delta.y * 1e-4f, delta.z * 1e-4f};
        PropRaySpan span(&from, &delta);
        const f32 len2 = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        if (n % 3 == 1) span.cut(len2 * rnd(0.0f, 1.0f), len2);
        if (n % 29 == 0) span.open = true;
        // A box about a point of the ray near the span's ends or anywhere on it, then moved
        // off it by a little or a lot.
        const f32 t = n % 4 == 0 ? span.tmax : n % 4 == 1 ? 0.0f : rnd(-0.5f, 1.5f);
        const f32 half[3] = {rnd(0.0f, 2.0f), rnd(0.0f, 2.0f), rnd(0.0f, 2.0f)};
        const f32 shift = n % 5 == 0 ? 1e-3f : n % 5 == 1 ? 1e-5f : rnd(0.0f, 3.0f);
        for (i32 k = 0; k < 3; ++k) {
            const f32 at = (&from.x)[k] + (&delta.x)[k] * t;
            const f32 side = (next() & 1) ? 1.0f : -1.0f;
            p->position[k] = at + side * (half[k] + PropRaySpan::PAD + shift * rnd(0.0f, 1.0f));
            p->centreOffset[k] = (n % 9 == 0) ? rnd(-0.5f, 0.5f) : 0.0f;
            p->position[k] -= p->centreOffset[k];
            p->halfExtents[k] = half[k];
        }
        const bool plain = span.meetsPlain(p);
        ASSERT_EQ(span.meets(p), plain) << "case " << n;
        (plain ? met : missed)++;
    }
    // Both answers are well represented.
    EXPECT_GT(met, 20000);
    EXPECT_GT(missed, 30000);
}

}  // namespace
