// The remote-camera view: the rolling interference and the monitor picture for each camera
// state, in one and two players' views, as the null device recorded it.
#include "hud/hud_fixture.h"

#include "host/draw_coverage.h"

#include "core/gui.h"
#include "core/rand.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

class CameraViewTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        savedPlayers_ = g_gameRunningPlayers;
        g_gameRunningPlayers = 1;
        viewSetCurrent(&p0->view->viewport);
    }
    void TearDown() override {
        g_gameRunningPlayers = savedPlayers_;
        guiSprites[4].textureId = savedDot_;
        guiSprites[30].textureId = savedEdge_;
        HudTest::TearDown();
    }
    static std::vector<i32> sums() {
        const i32* s = hudNoiseRowSums();
        return std::vector<i32>(s, s + 2048);
    }
    static i32 total() {
        const std::vector<i32> s = sums();
        return std::accumulate(s.begin(), s.end(), 0);
    }
    static u32 argb(u32 rgba) { return dlRgbaToArgb(rgba); }
    // The untextured rectangles in drawing order, those of the batched rows (quads of six
    // vertices in a triangle list, as its indices take them) one by one.
    static std::vector<Rect> picture(i32 state) {
        nullOutputClearCalls();
        hudDrawCameraViewForTests(state);
        std::vector<Rect> out;
        for (const NullDraw& d : nullDraws()) {
            if (d.textures[0]) continue;
            const std::vector<DrawCoverage::Vtx> v = DrawCoverage::listed(d);
            if (d.primitive == GFXPT_TRIANGLESTRIP && v.size() == 4)
                out.push_back({v[0].x, v[0].y, v[3].x, v[3].y, v[0].colour, d.scissor});
            if (d.primitive == GFXPT_TRIANGLELIST && v.size() % 6 == 0)
                for (size_t q = 0; q < v.size(); q += 6)
                    out.push_back({v[q].x, v[q].y, v[q + 5].x, v[q + 5].y, v[q].colour, d.scissor});
        }
        return out;
    }
    // What the interference does to each pixel row r (from the view's top), in order: a black
    // row of half the row above's sum, one of its own sum, one of half the row below's (sums up
    // to 127, the first row has none above, the last none below); those of no alpha, which
    // leave the row as it is, are not drawn.
    using RowAlphas = std::vector<std::vector<u32>>;
    static RowAlphas plainRows(const Viewport& v) {
        const i32* sum = hudNoiseRowSums();
        const auto a = [&](i32 y) { return static_cast<u32>(std::min(sum[y % 2048], 127)); };
        RowAlphas out(static_cast<size_t>(v.y1 - v.y0));
        for (i32 y = v.y0; y < v.y1; ++y) {
            std::vector<u32>& row = out[static_cast<size_t>(y - v.y0)];
            if (y - 1 >= v.y0 && a(y - 1) / 2) row.push_back(a(y - 1) / 2);
            if (a(y)) row.push_back(a(y));
            if (y + 1 < v.y1 && a(y + 1) / 2) row.push_back(a(y + 1) / 2);
        }
        return out;
    }
    // The same as drawn: the `n` rects of `r` from `first`, in drawing order, each row's
    // alphas as they reach it; false when one of them is not a view-wide black row of the view.
    static bool drawnRows(const std::vector<Rect>& r, size_t first, size_t n, const Viewport& v, RowAlphas* out) {
        out->assign(static_cast<size_t>(v.y1 - v.y0), {});
        if (first + n > r.size()) return false;
        for (size_t i = first; i < first + n; ++i) {
            const Rect& q = r[i];
            if (q.x0 != f32(v.x0) || q.x1 != f32(v.x1 + 1) || (q.argb & 0xFFFFFFu) || q.y1 - q.y0 != 1.0f ||
                q.y0 < f32(v.y0) || q.y0 >= f32(v.y1))
                return false;
            (*out)[static_cast<size_t>(q.y0) - static_cast<size_t>(v.y0)].push_back(q.alpha());
        }
        return true;
    }
    static size_t alphaCount(const RowAlphas& rows) {
        size_t n = 0;
        for (const auto& r : rows) n += r.size();
        return n;
    }
    // A picture: each row's grey level after its black rows, blended as 8-bit channels are,
    // from a background that differs row by row.
    static std::vector<u32> blended(const RowAlphas& rows) {
        std::vector<u32> out;
        for (size_t y = 0; y < rows.size(); ++y) {
            u32 level = static_cast<u32>((y * 37 + 11) % 256);
            for (u32 a : rows[y]) level = (level * (255 - a) + 127) / 255;
            out.push_back(level);
        }
        return out;
    }
    // The switched-on picture of the sample view's rows y0 .. y1 (and the view it was drawn in).
    std::vector<Rect> pictureOfRows(i32 y0, i32 y1, Viewport* view) {
        *view = viewOf(p0);
        view->y0 = y0;
        view->y1 = y1;
        view->height = y1 - y0 + 1;
        viewSetCurrent(view);
        std::vector<Rect> r = picture(0);
        viewSetCurrent(&p0->view->viewport);
        return r;
    }
    // The dot: a textured quad ten pixels wide.
    static const NullDraw* dotDraw() {
        for (const NullDraw& d : nullDraws())
            if (d.primitive == GFXPT_TRIANGLESTRIP && d.vertexCount == 4 && d.textures[0] &&
                d.vertexFloat(d.firstVertex + 3, 0) - d.vertexFloat(d.firstVertex, 0) == 10.0f)
                return &d;
        return nullptr;
    }
    i32 savedPlayers_ = 1;
    i32 savedDot_ = guiSprites[4].textureId;
    i32 savedEdge_ = guiSprites[30].textureId;
};

TEST_F(CameraViewTest, InterferenceRollsOnlyWhenStepped) {
    randSeed(1);
    hudNoiseReset();
    EXPECT_EQ(total(), 0);
    hudNoiseStep();
    const std::vector<i32> first = sums();
    i32 sum = 0;
    for (i32 v : first) {
        EXPECT_GE(v, 0);
        sum += v;
    }
    EXPECT_GT(sum, 2048);  // 2048 bands of 0..4, one row each: about two per band
    EXPECT_LT(sum, 4 * 2048);
    hudNoiseStep();
    EXPECT_NE(sums(), first);
    EXPECT_EQ(total(), sum);  // the bands keep their intensities
    // The update steps it only while a view of kind 9 watches a camera that is on; no
    // camera is watched here, so the picture shows the last rows as they were.
    const std::vector<i32> before = sums();
    kindOf(p0, HUD_KIND_REMOTE_CAMERA);
    update(p0);
    EXPECT_EQ(sums(), before);
}

TEST_F(CameraViewTest, OnePlayerSeesTheFramedMonitor) {
    const Viewport& v = viewOf(p0);
    const i32 mx = static_cast<i32>(v.width * 0.03f), my = static_cast<i32>(v.height * 0.15f);
    const i32 left = v.x0 + mx, right = v.x1 - mx, top = v.y0 + my, bottom = v.y1 - my;
    // Switched on: the dim cover, three rows of interference per pixel row, the frame.
    randSeed(3);
    hudNoiseReset();
    hudNoiseStep();
    const RowAlphas expected = plainRows(v);
    const size_t interference = alphaCount(expected);
    ASSERT_GT(interference, static_cast<size_t>(v.y1 - v.y0));
    ASSERT_LT(interference, static_cast<size_t>(3 * (v.y1 - v.y0) - 2));  // some rows have no alpha
    std::vector<Rect> r = picture(0);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].argb, argb(0x1e1e1e64u));
    EXPECT_EQ(r[0].x1, f32(v.x1 + 1));
    ASSERT_GT(r.size(), 1 + interference + 5);
    RowAlphas drawn;
    ASSERT_TRUE(drawnRows(r, 1, interference, v, &drawn)) << "a black row for each alpha";
    EXPECT_EQ(drawn, expected) << "each pixel row darkened by its three rows in their order";
    const Rect* frame = &r[1 + interference];
    EXPECT_EQ(frame[0].argb, argb(0x7Fu));
    EXPECT_EQ(frame[0].y1, f32(top + 1));
    EXPECT_EQ(frame[3].x0, f32(right));
    EXPECT_EQ(frame[4].argb, argb(0x1e3c1e28u));
    EXPECT_EQ(frame[4].x0, f32(left));
    EXPECT_EQ(frame[4].y1, f32(bottom + 1));
    const size_t scans = static_cast<size_t>((bottom - top + 2) / 3);
    size_t seen = 0;
    for (size_t i = 1 + interference + 5; i < r.size(); ++i) seen += r[i].argb == argb(0x0Au) && r[i].y1 - r[i].y0 == 1.0f;
    EXPECT_EQ(seen, scans);
    // Alerted: no interference, the alert cover over the screen.
    r = picture(2);
    EXPECT_EQ(r[0].argb, argb(0x7Fu));
    EXPECT_EQ(r[5].argb, argb(0x1Eu));
}

TEST_F(CameraViewTest, TwoPlayersHaveNoFrameAndScanTheWholeView) {
    g_gameRunningPlayers = 2;
    const Viewport& v = viewOf(p0);
    const std::vector<Rect> r = picture(3);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].argb, argb(0x0Au));  // no frame: the scan lines come first
    EXPECT_EQ(r[0].x0, f32(v.x0));
    EXPECT_EQ(r[0].y0, f32(v.y0));
    for (const Rect& q : r) EXPECT_NE(q.argb, argb(0x7Fu));
}

// The cover, the rows, the frame, the tint, the alert cover and the scan lines share one drawing
// state and go down as one triangle list in their order, four small vertices a quad taken by
// the shared indices; each quad is the two triangles the strip of its rectangle's corners makes
// (top left, top right, bottom left; then bottom left, top right, bottom right), all of one
// colour, so it covers the pixels the rectangle drawn on its own covers. In one and two
// players' views, for every camera state.
TEST_F(CameraViewTest, TheMonitorsUntexturedQuadsAreOneListOfTheRectanglesTriangles) {
    randSeed(5);
    hudNoiseReset();
    for (i32 i = 0; i < 20; ++i) hudNoiseStep();
    for (const i32 players : {1, 2})
        for (const i32 state : {0, 1, 2, 3, 4}) {
            g_gameRunningPlayers = players;
            const Viewport& v = viewOf(p0);
            nullOutputClearCalls();
            hudDrawCameraViewForTests(state);
            std::vector<const NullDraw*> flat;  // the untextured draws without texture coordinates
            for (const NullDraw& d : nullDraws())
                if (!d.textures[0] && d.stride < 28) flat.push_back(&d);
            ASSERT_EQ(flat.size(), 1u) << players << " players, state " << state;
            const NullDraw& d = *flat[0];
            ASSERT_EQ(d.primitive, static_cast<u32>(GFXPT_TRIANGLELIST));
            const std::vector<DrawCoverage::Vtx> listed = DrawCoverage::listed(d);
            ASSERT_EQ(listed.size() % 6, 0u);
            const u32 quads = static_cast<u32>(listed.size() / 6);
            EXPECT_EQ(d.stride, 8u);
            EXPECT_EQ(d.vertexCount, 4 * quads) << "four vertices a quad";
            const i32 mx = players == 1 ? static_cast<i32>(v.width * 0.03f) : 0;
            const i32 my = players == 1 ? static_cast<i32>(v.height * 0.15f) : 0;
            const i32 top = v.y0 + my, bottom = v.y1 - my;
            const u32 rows = state == 0 ? static_cast<u32>(alphaCount(plainRows(v))) : 0u;
            const u32 expected = (state == 0 ? 1 + rows : 0) + (players == 1 ? 5 : 0) + (state == 1 || state == 2 ? 1 : 0) +
                                 static_cast<u32>((bottom - top + 2) / 3);
            EXPECT_EQ(quads, expected) << players << " players, state " << state;
            for (u32 q = 0; q < quads; ++q) {
                const DrawCoverage::Vtx* k = &listed[6 * q];
                const bool upright = k[0].x == k[2].x && k[2].x == k[3].x && k[1].x == k[4].x && k[4].x == k[5].x &&
                                     k[0].y == k[1].y && k[1].y == k[4].y && k[2].y == k[3].y && k[3].y == k[5].y &&
                                     k[0].x < k[1].x && k[0].y < k[2].y;
                bool oneColour = true;
                for (u32 j = 1; j < 6; ++j) oneColour = oneColour && k[j].colour == k[0].colour;
                ASSERT_TRUE(upright && oneColour) << players << " players, state " << state << ", quad " << q;
            }
            // The scan lines last, every third row from the screen's top (the views alternate
            // between a framed screen and the whole view).
            const u32 scans = static_cast<u32>((bottom - top + 2) / 3);
            for (u32 i = 0; i < scans; ++i) {
                const DrawCoverage::Vtx& k = listed[6 * (quads - scans + i)];
                ASSERT_EQ(k.y, f32(top + 3 * static_cast<i32>(i))) << players << " players, state " << state;
                ASSERT_EQ(k.colour, argb(0x0Au));
            }
        }
}

// The monitor drawn with its quads as four small vertices through the shared indices puts on
// every pixel the fragments it put there drawn as six vertices of format 130 a quad, in the same
// order: over many frames of the interference, views of many sizes and places, one and two
// players and every camera state. Its vertex bytes are a little over a quarter of theirs.
TEST_F(CameraViewTest, TheMonitorOfFlatQuadsCoversEveryPixelAsTheMonitorOfPlainQuads) {
    u32 seed = 2026u;
    const auto next = [&](u32 n) { return ((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    const Viewport saved = viewOf(p0);
    size_t fragments = 0, flatBytes = 0, plainBytes = 0;
    const auto bytes = [](const std::vector<NullDraw>& draws) {
        size_t n = 0;
        for (const NullDraw& d : draws) n += d.stride < 28 ? d.vertices.size() : 0;  // the rectangles' draws
        return n;
    };
    randSeed(9);
    hudNoiseReset();
    for (i32 round = 0; round < 16; ++round) {
        const i32 steps = static_cast<i32>(next(40));
        for (i32 i = 0; i < steps; ++i) hudNoiseStep();
        for (const i32 players : {1, 2})
            for (const i32 state : {0, 1, 2, 3, 4}) {
                g_gameRunningPlayers = players;
                // Mostly small views anywhere on the screen, now and then the sample's own.
                Viewport view = saved;
                if (round % 8 != 7) {
                    view.x0 = static_cast<i32>(next(300)), view.y0 = static_cast<i32>(next(200));
                    view.width = 1 + static_cast<i32>(next(260)), view.height = 1 + static_cast<i32>(next(180));
                    view.x1 = view.x0 + view.width - 1, view.y1 = view.y0 + view.height - 1;
                    view.halfWidth = view.width / 2, view.halfHeight = view.height / 2;
                }
                viewSetCurrent(&view);
                std::vector<NullDraw> drawn[2];
                for (const bool plain : {true, false}) {
                    dlFlatPlainForTests(plain);
                    nullOutputClearCalls();
                    hudDrawCameraViewForTests(state);
                    drawn[plain ? 0 : 1] = nullDraws();
                }
                dlFlatPlainForTests(false);
                viewSetCurrent(&p0->view->viewport);
                std::uint64_t n = 0;
                EXPECT_EQ(coverageDifferences(640, 480, drawn[0], drawn[1], &n), 0u)
                    << "round " << round << ", " << players << " players, state " << state << ", view " << view.x0 << " "
                    << view.y0 << " " << view.width << " x " << view.height;
                fragments += n;
                plainBytes += bytes(drawn[0]);
                flatBytes += bytes(drawn[1]);
            }
    }
    EXPECT_GT(fragments, 1000000u);  // the cases draw something
    EXPECT_LT(flatBytes * 10, plainBytes * 3) << flatBytes << " bytes against " << plainBytes;
}

// The four corner pieces go down as one textured list; each of its quads holds the corners,
// texture coordinates and colour of the strip the rectangle drawn on its own makes, as the
// same two triangles.
TEST_F(CameraViewTest, TheCornerPiecesAreOneListOfTheRectanglesTriangles) {
    i32 edge = -1;
    emCreateRenderTexture(64, 32, &edge);  // not square: the pieces' u and v scales differ
    ASSERT_GE(edge, 0);
    guiSprites[30].textureId = edge;
    const Viewport& v = viewOf(p0);
    const i32 mx = static_cast<i32>(v.width * 0.03f), my = static_cast<i32>(v.height * 0.15f);
    const i32 left = v.x0 + mx, right = v.x1 - mx, top = v.y0 + my, bottom = v.y1 - my;
    nullOutputClearCalls();
    hudDrawCameraViewForTests(3);
    const NullDraw* list = nullptr;
    for (const NullDraw& d : nullDraws())
        if (d.stride == 28 && d.primitive == GFXPT_TRIANGLELIST && d.vertexCount == 24 && d.textures[0]) list = &d;
    ASSERT_NE(list, nullptr);
    const std::vector<u8> drawn = list->vertices;
    const auto* texture = list->textures[0];
    const i32 w = dlGetTextureWidth(edge) * 16, h = dlGetTextureHeight(edge) * 16;
    struct Piece {
        i32 x0, y0, x1, y1;
        i16 u0, v0, u1, v1;
    };
    const i16 W = static_cast<i16>(w), H = static_cast<i16>(h);
    const Piece pieces[4] = {{left - 2, top - 2, left + 40, top + 40, 16, 16, W, H},
                             {right - 38, top - 2, right + 2, top + 40, W, 16, 16, H},
                             {left - 2, bottom - 40, left + 40, bottom + 2, 16, H, W, 16},
                             {right - 38, bottom - 40, right + 2, bottom + 2, W, H, 16, 16}};
    for (i32 i = 0; i < 4; ++i) {
        const Piece& k = pieces[i];
        nullOutputClearCalls();
        dlSetTexture(edge);
        dlDrawVavRect(k.x0, k.y0, k.x1, k.y1, k.u0, k.v0, k.u1, k.v1, 0x7Fu);
        ASSERT_EQ(nullDraws().size(), 1u);
        const NullDraw& strip = nullDraws()[0];
        ASSERT_EQ(strip.primitive, static_cast<u32>(GFXPT_TRIANGLESTRIP));
        EXPECT_EQ(strip.textures[0], texture);
        // Strip corners 0 1 2 3 (TL TR BL BR) as list vertices 0 1 2 | 2 1 3.
        const u32 order[6] = {0, 1, 2, 2, 1, 3};
        for (u32 q = 0; q < 6; ++q)
            EXPECT_EQ(std::vector<u8>(drawn.begin() + (6 * i + q) * 28, drawn.begin() + (6 * i + q + 1) * 28),
                      std::vector<u8>(strip.vertex(strip.firstVertex + order[q]), strip.vertex(strip.firstVertex + order[q]) + 28))
                << "piece " << i << ", vertex " << q;
    }
}

TEST_F(CameraViewTest, TheDotBlinksOnceASecond) {
    i32 id = -1;
    emCreateRenderTexture(16, 16, &id);
    guiSprites[4].textureId = id;
    ASSERT_GE(id, 0);
    const u32 savedTicks = gameLevelTicks;
    struct Case { u32 ticks; u32 alpha; };
    const Case cases[] = {{0, 0x7F}, {29, 0x7F}, {30, 0}, {59, 0}, {60, 0x7F}, {125, 0x7F}};
    for (const Case& c : cases) {
        gameLevelTicks = c.ticks;
        nullOutputClearCalls();
        hudDrawCameraViewForTests(3);
        const NullDraw* dot = dotDraw();
        ASSERT_NE(dot, nullptr) << c.ticks;
        EXPECT_EQ(dot->vertexWord(dot->firstVertex, 16), argb(0x7F000000u | c.alpha)) << c.ticks;
    }
    gameLevelTicks = savedTicks;
    // Switched on or alerted: the status line without the dot.
    for (i32 state : {0, 1, 2}) {
        nullOutputClearCalls();
        hudDrawCameraViewForTests(state);
        EXPECT_EQ(dotDraw(), nullptr) << state;
    }
}

// A screen taller than the 2048 rows of sums takes the table's rows again from row 2048.
TEST_F(CameraViewTest, RowsPastTheTableWrapToItsStart) {
    randSeed(3);
    hudNoiseReset();
    for (i32 i = 0; i < 7; ++i) hudNoiseStep();
    Viewport tall;
    const std::vector<Rect> r = pictureOfRows(0, 2599, &tall);
    // The rows as the table gives them, row r taking the sums of row r mod 2048.
    const RowAlphas plain = plainRows(tall);
    RowAlphas drawn;
    const size_t count = alphaCount(plain);
    ASSERT_TRUE(drawnRows(r, 1, count, tall, &drawn));
    EXPECT_EQ(drawn, plain);
    EXPECT_EQ(blended(drawn), blended(plain));
    for (size_t y = 2049; y < 2598; ++y) ASSERT_EQ(drawn[y], drawn[y - 2048]) << "row " << y << " is row " << y - 2048;
    // With the cover before them and the frame's four bands, the screen's tint and the scan
    // lines after them (one drawing state) they go out in draws of DL_FLAT_QUADS_MAX quads,
    // the rest in one more, each a quad of four vertices taken as two triangles, and no other
    // untextured draw.
    viewSetCurrent(&tall);
    nullOutputClearCalls();
    hudDrawCameraViewForTests(0);
    viewSetCurrent(&p0->view->viewport);
    std::vector<u32> lists;
    size_t strips = 0;
    for (const NullDraw& d : nullDraws()) {
        if (!d.textures[0] && d.primitive == GFXPT_TRIANGLELIST) {
            lists.push_back(static_cast<u32>(d.indices.size()));
            EXPECT_EQ(d.vertexCount * 6, d.indices.size() * 4);
        }
        strips += !d.textures[0] && d.primitive == GFXPT_TRIANGLESTRIP;
    }
    const i32 top = static_cast<i32>(2600 * 0.15f), bottom = 2599 - top;
    const size_t scans = static_cast<size_t>((bottom - top + 2) / 3);
    const size_t quads = 1 + count + 5 + scans;
    EXPECT_EQ(r.size(), quads);
    const size_t most = DL_FLAT_QUADS_MAX;
    ASSERT_GT(quads, most);
    const size_t full = quads / most, rest = quads % most;
    ASSERT_EQ(lists.size(), full + (rest ? 1 : 0));
    for (size_t i = 0; i < full; ++i) EXPECT_EQ(lists[i], 6 * most) << i;
    if (rest) {
        EXPECT_EQ(lists[full], rest * 6) << "the monitor's last draw";
    }
    EXPECT_EQ(strips, 0u);
}

// The bands as the effects stream gives them, stepped one by one as written (each adds its
// intensity to its row, then moves on and wraps): the row sums the HUD keeps are theirs at
// every step, the bands moved eight at a time (where the processor has AVX2) and four at a time.
TEST_F(CameraViewTest, TheRowSumsAreThoseOfTheBandsSteppedOneByOne) {
    for (const i32 width : {8, 4})
    for (u32 seed : {1u, 3u, 77u}) {
        hudCameraVectorWidthForTests(width);
        randSeed(seed);
        hudNoiseReset();
        randSeed(seed);
        std::vector<f32> speed(2048), position(2048);
        std::vector<i32> intensity(2048);
        for (i32 i = 0; i < 2048; ++i) {
            speed[i] = randFxFloat() * 1.5f;
            position[i] = static_cast<f32>(i);
            intensity[i] = static_cast<i32>(randFxNext() % 5u);
        }
        for (i32 step = 0; step < 300; ++step) {
            std::vector<i32> expected(2048, 0);
            for (i32 i = 0; i < 2048; ++i) {
                expected[static_cast<size_t>(position[i])] += intensity[i];
                position[i] += speed[i];
                if (position[i] >= 2048.0f) position[i] -= 2048.0f;
            }
            hudNoiseStep();
            ASSERT_EQ(sums(), expected) << "seed " << seed << " step " << step << " width " << width;
        }
    }
    hudCameraVectorWidthForTests(0);
}

// The rows go down layer by layer, not row by row: every pixel row still meets its three in
// their order, so the picture is the one the rows drawn one pixel row at a time make. Views of
// one to a few rows, views that start below the screen's top, and views past the table and
// past the rows one pass keeps (4096), after different numbers of steps; the rows sorted eight
// at a time (where the processor has AVX2) and four at a time.
TEST_F(CameraViewTest, TheLayeredRowsMakeThePictureOfRowByRowRows) {
    struct Case {
        i32 y0, y1, steps;
    };
    const Case cases[] = {{0, 1, 3},     {0, 2, 3},     {5, 8, 9},     {0, 479, 1},   {100, 579, 40}, {0, 1079, 200},
                          {7, 2200, 12}, {2040, 2070, 5}, {0, 4097, 30}, {3, 8200, 70}, {1, 17, 0},     {9, 26, 400}};
    for (const i32 width : {8, 4})
    for (const Case& c : cases) {
        hudCameraVectorWidthForTests(width);
        randSeed(static_cast<u32>(c.steps));
        hudNoiseReset();
        for (i32 i = 0; i < c.steps; ++i) hudNoiseStep();
        Viewport view;
        const std::vector<Rect> r = pictureOfRows(c.y0, c.y1, &view);
        const RowAlphas plain = plainRows(view);
        RowAlphas drawn;
        const size_t n = alphaCount(plain);
        ASSERT_TRUE(drawnRows(r, 1, n, view, &drawn)) << c.y0 << ".." << c.y1;
        EXPECT_EQ(drawn, plain) << c.y0 << ".." << c.y1;
        // Then the frame, its top band first: no other row of interference.
        ASSERT_GT(r.size(), 1 + n);
        EXPECT_EQ(r[1 + n].argb, argb(0x7Fu)) << c.y0 << ".." << c.y1;
        EXPECT_EQ(r[1 + n].y0, f32(c.y0)) << c.y0 << ".." << c.y1;
        EXPECT_EQ(blended(drawn), blended(plain)) << c.y0 << ".." << c.y1;
    }
    hudCameraVectorWidthForTests(0);
}

}  // namespace
