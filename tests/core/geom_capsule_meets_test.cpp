// The segment and capsule test asked only whether they meet answers as the full test does.
#include "core/geom.h"
#include "core/geomtest.h"

#include <random>

namespace {

// Random segments round random capsules (cores of every length, a point among them, and
// segments that start inside, end inside, graze or pass beside), on both sides of the cores.
TEST(GeomSegmentCapsule, WhetherItMeetsIsTheFullTestsAnswer) {
    std::mt19937 rng(132);
    std::uniform_real_distribution<f32> u(-1.0f, 1.0f);
    i32 met = 0, cases = 0;
    for (i32 i = 0; i < 40000; ++i, ++cases) {
        const Vector3 a = gv(u(rng), u(rng), u(rng));
        const f32 len = i % 7 == 0 ? 0.0f : 1.5f * (u(rng) + 1.0f);
        const Vector3 b = gv(a.x + len * u(rng), a.y + len * u(rng), a.z + len * u(rng));
        const f32 r = 0.05f + 0.5f * (u(rng) + 1.0f);
        const f32 reach = i % 3 == 0 ? 0.8f : 3.0f;
        const Vector3 from = gv(reach * u(rng), reach * u(rng), reach * u(rng));
        const Vector3 to = i % 11 == 0 ? from : gv(reach * u(rng), reach * u(rng), reach * u(rng));
        Vector3 p, n;
        f32 t;
        const u32 full = geomSegmentCapsule(&from, &to, &a, &b, r * r, &p, &n, &t);
        ASSERT_EQ(geomSegmentCapsule(&from, &to, &a, &b, r * r, nullptr, nullptr, nullptr), full) << "case " << i;
        // Any one output asked for is the full test.
        ASSERT_EQ(geomSegmentCapsule(&from, &to, &a, &b, r * r, nullptr, nullptr, &t), full) << "case " << i;
        met += full ? 1 : 0;
    }
    EXPECT_GT(met, cases / 8);
    EXPECT_LT(met, cases * 4 / 5);
}

}  // namespace
