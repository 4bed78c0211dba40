// Flat quads (four 8-byte vertices a quad through the shared index list) against the same
// rectangles drawn the plain way, six 20-byte vertices a quad of format 130: the same fragments
// on every pixel in the same order; the layout, the indices and the ring of vertices; drops
// past the count; and the plain way while recording.
#include <algorithm>
#include <random>
#include <vector>

#include "host/draw_coverage.h"
#include "platform/dl_fixture.h"

namespace {

class DlFlat : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
    }
    void TearDown() override {
        dlFlatPlainForTests(false);
        dlFlatRowsWidthForTests(0);
        DlDevice::TearDown();
    }
    struct Quad {
        i32 x0, y0, x1, y1;
        u32 argb;
    };
    struct Rows {
        i32 x0, x1;
        std::vector<i32> ys;
        std::vector<u32> argb;
    };
    // One draw of `count` quads: rectangles and runs of rows taking turns as listed.
    static std::vector<NullDraw> drawn(bool plain, i32 count, const std::vector<Quad>& quads,
                                       const std::vector<Rows>& rows) {
        dlFlatPlainForTests(plain);
        const size_t before = nullDraws().size();
        dlBeginFlatQuads(count);
        for (size_t i = 0; i < std::max(quads.size(), rows.size()); ++i) {
            if (i < quads.size()) dlFlatQuad(quads[i].x0, quads[i].y0, quads[i].x1, quads[i].y1, quads[i].argb);
            if (i < rows.size())
                dlFlatQuadRows(rows[i].x0, rows[i].x1, rows[i].ys.data(), rows[i].argb.data(),
                               static_cast<i32>(rows[i].ys.size()));
        }
        dlEndFlatQuads();
        dlFlatPlainForTests(false);
        return std::vector<NullDraw>(nullDraws().begin() + static_cast<std::ptrdiff_t>(before), nullDraws().end());
    }
};

// Random rectangles (some empty, some upside down, some reaching off the screen) and runs of
// one-pixel rows (of every length about the eight-row blocks), written eight rows at a time
// and one at a time: each pixel takes the fragments the plain quads give it, in their order.
TEST_F(DlFlat, QuadsCoverEveryPixelAsThePlainQuads) {
    std::mt19937 rng(4711);
    const auto in = [&](i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); };
    size_t covered = 0;
    for (const i32 width : {8, 1})
        for (i32 round = 0; round < 150; ++round) {
            dlFlatRowsWidthForTests(width);
            std::vector<Quad> quads(static_cast<size_t>(in(0, 6)));
            for (Quad& q : quads) {
                q = {in(-20, 90), in(-20, 70), in(-20, 90), in(-20, 70), static_cast<u32>(rng())};
                if (rng() % 3) q.x1 = q.x0 + in(0, 40), q.y1 = q.y0 + in(0, 30);
            }
            std::vector<Rows> rows(static_cast<size_t>(in(0, 4)));
            i32 count = static_cast<i32>(quads.size());
            for (Rows& r : rows) {
                r.x0 = in(-10, 40), r.x1 = r.x0 + in(0, 60);
                r.ys.resize(static_cast<size_t>(in(0, 27)));
                for (i32& y : r.ys) y = in(-3, 66);
                for (size_t i = 0; i < r.ys.size(); ++i) r.argb.push_back(static_cast<u32>(rng()));
                count += static_cast<i32>(r.ys.size());
            }
            const std::vector<NullDraw> plain = drawn(true, count, quads, rows);
            const std::vector<NullDraw> flat = drawn(false, count, quads, rows);
            if (!count) {
                EXPECT_TRUE(flat.empty()) << round;
                continue;
            }
            ASSERT_EQ(flat.size(), 1u) << round;
            ASSERT_EQ(plain.size(), 1u) << round;
            EXPECT_EQ(flat[0].vertexCount, static_cast<u32>(4 * count)) << round;
            EXPECT_EQ(flat[0].indices.size(), static_cast<size_t>(6 * count)) << round;
            EXPECT_EQ(plain[0].vertexCount, static_cast<u32>(6 * count)) << round;
            EXPECT_EQ(DrawCoverage::listed(flat[0]).size(), DrawCoverage::listed(plain[0]).size()) << round;
            std::uint64_t fragments = 0;
            EXPECT_EQ(coverageDifferences(96, 80, plain, flat, &fragments), 0u) << "width " << width << " round " << round;
            covered += fragments;
        }
    EXPECT_GT(covered, 100000u);  // the cases draw something
}

// A quad is its four corners (top left, top right, bottom left, bottom right: x and y in 16 bits,
// then the colour) and the indices 0 1 2 2 1 3 from its first; coordinates past 16 bits are
// moved in to the limit, eight rows at a time as one at a time. Draws follow each other through
// the vertex ring; quads past the count are dropped; the plain way goes through format 130.
TEST_F(DlFlat, AQuadIsFourSmallVerticesAndTheSharedIndicesOfItsTwoTriangles) {
    const auto word = [](i32 x, i32 y) { return static_cast<u32>(static_cast<u16>(x)) | static_cast<u32>(y) << 16; };
    const std::vector<NullDraw> one = drawn(false, 1, {{3, 5, 40000, -40000, 0x7F102030u}}, {});
    ASSERT_EQ(one.size(), 1u);
    const NullDraw& d = one[0];
    EXPECT_EQ(d.stride, 8u);
    EXPECT_EQ(d.fvf, 0u);
    ASSERT_EQ(d.elements.size(), 2u);
    EXPECT_EQ(d.elements[0].usage, GFXDECLUSAGE_POSITIONT);
    EXPECT_EQ(d.elements[0].type, GFXDECLTYPE_SHORT2);
    EXPECT_EQ(d.elements[1].usage, GFXDECLUSAGE_COLOR);
    EXPECT_EQ(d.elements[1].offset, 4u);
    EXPECT_EQ(d.effect, "_default_notex");
    EXPECT_EQ(d.textures[0], nullptr);
    EXPECT_EQ(d.primitive, static_cast<u32>(GFXPT_TRIANGLELIST));
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 2, 1, 3}));
    const u32 first = static_cast<u32>(d.baseVertex);
    const u32 corners[4] = {word(3, 5), word(32767, 5), word(3, -32768 & 0xFFFF), word(32767, -32768 & 0xFFFF)};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(d.vertexWord(first + k, 0), corners[k]) << k;
        EXPECT_EQ(d.vertexWord(first + k, 4), 0x7F102030u) << k;
    }

    // Rows far off in both directions, eight at a time and one at a time, give the same bytes.
    Rows far{-70000, 70000, {}, {}};
    for (i32 i = 0; i < 21; ++i) {
        far.ys.push_back(i % 3 == 0 ? 32767 - i : i % 3 == 1 ? -32768 - i : 100 * i - 1000);
        far.argb.push_back(0x01000000u * static_cast<u32>(i + 1));
    }
    std::vector<u8> bytes[2];
    for (const i32 width : {8, 1}) {
        dlFlatRowsWidthForTests(width);
        const std::vector<NullDraw> r = drawn(false, 21, {}, {far});
        ASSERT_EQ(r.size(), 1u);
        bytes[width == 8 ? 0 : 1] = r[0].vertices;
        for (i32 i = 0; i < 21; ++i) {
            const u32 v = static_cast<u32>(r[0].baseVertex) + 4 * static_cast<u32>(i);
            const i32 y = std::clamp(far.ys[static_cast<size_t>(i)], -32768, 32767);
            const i32 y1 = std::clamp(far.ys[static_cast<size_t>(i)] + 1, -32768, 32767);
            EXPECT_EQ(r[0].vertexWord(v, 0), word(-32768, y & 0xFFFF)) << width << " row " << i;
            EXPECT_EQ(r[0].vertexWord(v + 3, 0), word(32767, y1 & 0xFFFF)) << width << " row " << i;
            EXPECT_EQ(r[0].vertexWord(v + 2, 4), far.argb[static_cast<size_t>(i)]) << width << " row " << i;
        }
    }
    EXPECT_EQ(bytes[0], bytes[1]);
    dlFlatRowsWidthForTests(0);

    // Draws one after another through the ring: each from where the last ended (or the next
    // 32-byte boundary: up to three vertices on), back at the start once a draw would not fit,
    // its indices always from the list's start. Every draw's quads lie on the same boundaries.
    const u32 start = static_cast<u32>(drawn(false, 1, {{0, 0, 1, 1, 1u}}, {})[0].baseVertex);
    u32 next = start + 4;
    i32 restarts = 0;
    for (i32 k = 0; k < 6; ++k) {
        const i32 n = DL_FLAT_QUADS_MAX / 3 + k;
        std::vector<Quad> qs(static_cast<size_t>(n), Quad{1, 2, 3, 4, 5u});
        const std::vector<NullDraw> r = drawn(false, n, qs, {});
        ASSERT_EQ(r.size(), 1u);
        const u32 base = static_cast<u32>(r[0].baseVertex);
        const bool fits = next + 3 + 4 * static_cast<u32>(n) <= 4 * static_cast<u32>(DL_FLAT_QUADS_MAX) + 3;
        restarts += !fits;
        EXPECT_GE(base, fits ? next : 0u) << k;
        EXPECT_LE(base, (fits ? next : 0u) + 3) << k;
        EXPECT_EQ(base % 4, start % 4) << k;
        EXPECT_EQ(r[0].indices.size(), static_cast<size_t>(6 * n)) << k;
        EXPECT_EQ(r[0].indices.back(), static_cast<u32>(4 * n - 1)) << k;
        next = base + 4 * static_cast<u32>(n);
    }
    EXPECT_GE(restarts, 1);

    // Past the count (or past a full draw) quads are dropped; none asked draws nothing.
    const std::vector<NullDraw> cut = drawn(false, 2, {{0, 0, 5, 5, 1u}, {1, 1, 6, 6, 2u}, {2, 2, 7, 7, 3u}},
                                            {{0, 9, {1, 2, 3}, {4u, 5u, 6u}}});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].primitiveCount, 4u);
    EXPECT_EQ(DrawCoverage::listed(cut[0])[6].colour, 4u) << "the first rectangle, then the first row";
    std::vector<Quad> many(static_cast<size_t>(DL_FLAT_QUADS_MAX) + 3, Quad{1, 2, 3, 4, 5u});
    EXPECT_EQ(drawn(false, DL_FLAT_QUADS_MAX + 3, many, {})[0].primitiveCount, static_cast<u32>(2 * DL_FLAT_QUADS_MAX));
    EXPECT_TRUE(drawn(false, 0, {{0, 0, 5, 5, 1u}}, {}).empty());

    // A draw left open goes out when the next one begins.
    const size_t before = draws().size();
    dlBeginFlatQuads(1);
    dlFlatQuad(0, 0, 2, 2, 7u);
    dlBeginFlatQuads(1);
    dlFlatQuad(0, 0, 3, 3, 8u);
    dlEndFlatQuads();
    ASSERT_EQ(draws().size(), before + 2);
    EXPECT_EQ(DrawCoverage::listed(draws()[before]).front().colour, 7u);
    EXPECT_EQ(DrawCoverage::listed(draws()[before + 1]).front().colour, 8u);

    // The plain way: format 130, six vertices a quad at depth 0.001.
    const std::vector<NullDraw> plain = drawn(true, 1, {{3, 5, 9, 8, 0x7F102030u}}, {});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].fvf, static_cast<u32>(FVF_XYZRHW | FVF_DIFFUSE));
    EXPECT_EQ(plain[0].vertexCount, 6u);
    EXPECT_EQ(plain[0].vertexFloat(plain[0].firstVertex, 8), 0.001f);
}

// While a primitive is being recorded the quads are written as format 130 into the recording,
// and the record draws them.
TEST_F(DlFlat, WhileRecordingTheQuadsGoIntoTheRecordAsFormat130) {
    g_memDisplayLists[0].cursor = 0;
    DlRecord r = {};
    const size_t before = draws().size();
    dlRecordBegin(&r, 0);
    dlBeginFlatQuads(2);
    dlFlatQuad(0, 0, 4, 4, 0x11223344u);
    const i32 ys[1] = {7};
    const u32 argb[1] = {0x55667788u};
    dlFlatQuadRows(1, 9, ys, argb, 1);
    dlEndFlatQuads();
    dlRecordEnd(&r);
    EXPECT_EQ(draws().size(), before) << "recording draws nothing";
    EXPECT_EQ(r.format, 130u);
    EXPECT_EQ(r.vertexCount, 12u);
    dlRecordDraw(&r);
    const std::vector<DrawCoverage::Vtx> v = DrawCoverage::listed(lastDraw());
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, 0x11223344u);
    EXPECT_EQ(v[11].y, 8.0f);
    EXPECT_EQ(v[11].colour, 0x55667788u);
}

}  // namespace
