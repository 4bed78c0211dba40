// Bands joined into one strip by repeated vertices against the same bands drawn as runs of
// their own: the same fragments on every pixel, in the same order, with the same facing.
#include <random>
#include <vector>

#include "host/draw_coverage.h"
#include "platform/dl_fixture.h"

namespace {

class DlStripJoin : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        tex = renderTexture(64, 32);
    }
    i32 tex = -1;
};

struct Boxes {
    struct One {
        i32 columns, count;
        f32 x[6], u[6];
        DlStripBand bands[4];
        u32 argb;
    };
    std::vector<One> boxes;
};

TEST_F(DlStripJoin, JoinedBandsCoverEveryPixelAsTheBandsDrawnAlone) {
    std::mt19937 rng(1234);
    auto coord = [&](f32 lo, f32 hi) {
        const f32 v = std::uniform_real_distribution<f32>(lo, hi)(rng);
        // Whole pixels most of the time (the boxes' own corners), halves and odd fractions too.
        switch (rng() % 4) {
        case 0: case 1: return std::floor(v);
        case 2: return std::floor(v) + 0.5f;
        default: return v;
        }
    };
    dlSetTexture(tex);
    size_t covered = 0;
    for (i32 round = 0; round < 400; ++round) {
        Boxes set;
        const i32 n = 1 + static_cast<i32>(rng() % 4);
        for (i32 b = 0; b < n; ++b) {
            Boxes::One o{};
            o.columns = 1 + static_cast<i32>(rng() % 6);
            o.count = 1 + static_cast<i32>(rng() % 4);
            f32 x = coord(-8.0f, 60.0f);
            for (i32 c = 0; c < o.columns; ++c) {
                o.x[c] = x;
                x += rng() % 5 == 0 ? -coord(0.0f, 10.0f) : coord(0.0f, 14.0f);  // now and then folding back
                o.u[c] = std::uniform_real_distribution<f32>(0.0f, 1.0f)(rng);
            }
            for (i32 k = 0; k < o.count; ++k)
                o.bands[k] = {coord(-4.0f, 50.0f), std::uniform_real_distribution<f32>(0.0f, 1.0f)(rng),
                              coord(-4.0f, 50.0f), std::uniform_real_distribution<f32>(0.0f, 1.0f)(rng)};
            o.argb = static_cast<u32>(rng());
            set.boxes.push_back(o);
        }
        auto drawn = [&](bool joined) {
            const size_t before = draws().size();
            i32 room = 0;
            for (const Boxes::One& o : set.boxes) room += o.count * (2 * o.columns + 2);
            if (joined) {
                dlBegin(2, 146, 2, room, DL_TEX_KEEP);
                for (const Boxes::One& o : set.boxes) dlStripBandsJoined(o.columns, o.x, o.u, o.bands, o.count, 1.0f, o.argb);
            } else {
                dlBeginRuns(2, 146, 2, room, DL_TEX_KEEP);
                for (size_t b = 0; b < set.boxes.size(); ++b) {
                    const Boxes::One& o = set.boxes[b];
                    if (b) dlNextRun();
                    dlStripBandsUv(o.columns, o.x, o.u, o.bands, o.count, 1.0f, o.argb);
                }
            }
            dlEnd();
            return std::vector<NullDraw>(draws().begin() + static_cast<std::ptrdiff_t>(before), draws().end());
        };
        const std::vector<NullDraw> alone = drawn(false), joined = drawn(true);
        i32 vertices = -2;
        for (const Boxes::One& o : set.boxes) vertices += o.count * (2 * o.columns + 2);
        if (vertices > 2) {  // a lone band of one column is two vertices: no triangle, no draw
            ASSERT_EQ(joined.size(), 1u) << round;
            EXPECT_EQ(joined[0].vertexCount, static_cast<u32>(vertices)) << round;
        }
        for (const f32 offset : {0.0f, 0.5f}) {
            DrawCoverage a(80, 64, offset), b(80, 64, offset);
            a.addAll(alone);
            b.addAll(joined);
            EXPECT_EQ(a.differences(b), 0u) << "round " << round << " offset " << offset;
            EXPECT_EQ(a.fragments, b.fragments) << round;
            covered += a.fragments;
        }
    }
    EXPECT_GT(covered, 100000u);  // the cases draw something
}

}  // namespace
