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
        // Room for every vertex of the joined strip but `fewer`.
        auto drawn = [&](bool joined, i32 fewer = 0) {
            const size_t before = draws().size();
            i32 room = -2 - fewer;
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
            // Without room for the last vertex the strip is written vertex by vertex, up to it.
            const std::vector<NullDraw> cut = drawn(true, 1);
            ASSERT_EQ(cut.size(), 1u) << round;
            EXPECT_EQ(cut[0].vertices, std::vector<u8>(joined[0].vertices.begin(), joined[0].vertices.end() - 28))
                << round;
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

// Four-corner pieces (and longer even ones) joined one after another against each piece drawn
// as a strip of its own.
TEST_F(DlStripJoin, JoinedPiecesCoverEveryPixelAsThePiecesDrawnAlone) {
    std::mt19937 rng(99);
    auto coord = [&](f32 lo, f32 hi) {
        const f32 v = std::uniform_real_distribution<f32>(lo, hi)(rng);
        return rng() % 3 ? std::floor(v) : v;
    };
    dlSetTexture(tex);
    size_t covered = 0;
    for (i32 round = 0; round < 400; ++round) {
        struct Piece {
            i32 n;
            f32 x[8], y[8], u[8], v[8];
            u32 argb;
        };
        std::vector<Piece> pieces(1 + rng() % 8);
        for (Piece& p : pieces) {
            p.n = rng() % 4 ? 4 : 2 * static_cast<i32>(1 + rng() % 4);
            for (i32 i = 0; i < p.n; ++i) {
                p.x[i] = coord(-6.0f, 70.0f), p.y[i] = coord(-6.0f, 56.0f);
                p.u[i] = std::uniform_real_distribution<f32>(0.0f, 1.0f)(rng);
                p.v[i] = std::uniform_real_distribution<f32>(0.0f, 1.0f)(rng);
            }
            if (p.n == 4 && rng() % 2) {  // a rectangle, as the bars are
                p.x[2] = p.x[0], p.x[3] = p.x[1], p.y[1] = p.y[0], p.y[3] = p.y[2];
            }
            p.argb = static_cast<u32>(rng());
        }
        const size_t before = draws().size();
        for (const Piece& p : pieces) {
            dlBegin(2, 146, 2, p.n, DL_TEX_KEEP);
            dlVerticesScreenUv(p.n, p.x, p.y, p.u, p.v, 1.0f, p.argb);
            dlEnd();
        }
        const std::vector<NullDraw> alone(draws().begin() + static_cast<std::ptrdiff_t>(before), draws().end());
        i32 room = -2;
        for (const Piece& p : pieces) room += p.n + 2;
        dlBegin(2, 146, 2, room, DL_TEX_KEEP);
        for (const Piece& p : pieces) dlStripJoinedUv(p.n, p.x, p.y, p.u, p.v, 1.0f, p.argb);
        dlEnd();
        if (room <= 2) continue;  // one piece of two vertices: no triangle, no draw either way
        ASSERT_EQ(draws().size(), before + alone.size() + 1) << round;
        EXPECT_EQ(draws().back().vertexCount, static_cast<u32>(room)) << round;
        const std::vector<NullDraw> joined(draws().end() - 1, draws().end());
        for (const f32 offset : {0.0f, 0.5f}) {
            DrawCoverage a(80, 64, offset), b(80, 64, offset);
            a.addAll(alone);
            b.addAll(joined);
            EXPECT_EQ(a.differences(b), 0u) << "round " << round << " offset " << offset;
            covered += a.fragments;
        }
        // Without room for the last vertex the pieces are written vertex by vertex, up to it.
        dlBegin(2, 146, 2, room - 1, DL_TEX_KEEP);
        for (const Piece& p : pieces) dlStripJoinedUv(p.n, p.x, p.y, p.u, p.v, 1.0f, p.argb);
        dlEnd();
        if (room - 1 > 2)
            EXPECT_EQ(draws().back().vertices,
                      std::vector<u8>(joined[0].vertices.begin(), joined[0].vertices.end() - 28))
                << round;
    }
    EXPECT_GT(covered, 100000u);
}

}  // namespace
