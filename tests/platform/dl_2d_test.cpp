// The 2D, world-space, quad, particle and streak writers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "platform/dl_fixture.h"

namespace {

class Dl2D : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        tex = renderTexture(64, 32);
        currentCamera = nullptr;  // particles face down -z at their own size
    }
    void TearDown() override {
        currentCamera = nullptr;
        DlDevice::TearDown();
    }
    i32 tex = -1;

    struct V { f32 x, y, z, w; u32 colour; };
    // Screen vertex i of the last draw (format 130 or 146: x, y, z, w, colour).
    static V screenVertex(u32 i) {
        const NullDraw& d = lastDraw();
        u32 n = d.firstVertex + i;
        return {d.vertexFloat(n, 0), d.vertexFloat(n, 4), d.vertexFloat(n, 8), d.vertexFloat(n, 12),
                d.vertexWord(n, 16)};
    }
};

TEST_F(Dl2D, RectanglesAreStripsFromTheTopLeftWithTheirColourOrders) {
    const u32 rgba = 0x11223344u;     // red 11, green 22, blue 33, alpha 44
    const u32 console = 0x44332211u;  // alpha 44, blue 33, green 22, red 11
    const u32 argb = 0x44112233u;
    EXPECT_EQ(dlRgbaToArgb(rgba), argb);
    EXPECT_EQ(dlConsoleToArgb(console), argb);

    struct Case {
        const char* name;
        std::function<void()> draw;
        u32 format;
        f32 z;
        u32 colours[4];
    };
    const u32 c1 = 0x7F010203u, c2 = 0x7F040506u, c3 = 0x7F070809u;
    const Case cases[] = {
        {"RectF", [&] { dlDrawRectF(10, 20, 30, 40, rgba); }, 0x44, 0.001f, {argb, argb, argb, argb}},
        {"Rect", [&] { dlDrawRect(10, 20, 30, 40, rgba); }, 0x44, 0.001f, {argb, argb, argb, argb}},
        {"RectSwapped", [&] { dlDrawRectSwapped(10, 20, 30, 40, 0x44332211u); }, 0x44, 0.001f,
         {argb, argb, argb, argb}},
        {"RectGradF", [&] { dlDrawRectGradF(10, 20, 30, 40, console, c1, c2, c3); }, 0x44, 0.001f,
         {argb, dlConsoleToArgb(c1), dlConsoleToArgb(c2), dlConsoleToArgb(c3)}},
        {"VavRectF", [&] { dlDrawVavRectF(10, 20, 30, 40, 0, 0, 16, 16, rgba); }, 0x144, 0.001f,
         {argb, argb, argb, argb}},
        {"VavRect", [&] { dlDrawVavRect(10, 20, 30, 40, 0, 0, 16, 16, rgba); }, 0x144, 0.001f,
         {argb, argb, argb, argb}},
        {"VavRect3ColF", [&] { dlDrawVavRect3ColF(10, 20, 30, 40, 0, 0, 16, 16, console, c1, c2); }, 0x144,
         0.001f, {argb, dlConsoleToArgb(c1), dlConsoleToArgb(c2), dlConsoleToArgb(c1)}},
        {"VavRect4ColF", [&] { dlDrawVavRect4ColF(10, 20, 30, 40, 0.5f, 0, 0, 16, 16, console, c1, c2, c3); },
         0x144, 0.5f, {argb, dlConsoleToArgb(c1), dlConsoleToArgb(c2), dlConsoleToArgb(c3)}},
        {"VavRectZ", [&] { dlDrawVavRectZ(10, 20, 30, 40, 0.25f, 0, 0, 16, 16, rgba); }, 0x144, 0.25f,
         {argb, argb, argb, argb}},
    };
    for (const Case& c : cases) {
        c.draw();
        const NullDraw& d = lastDraw();
        EXPECT_EQ(d.primitive, static_cast<u32>(GFXPT_TRIANGLESTRIP)) << c.name;
        EXPECT_EQ(d.primitiveCount, 2u) << c.name;
        EXPECT_EQ(d.fvf, c.format) << c.name;
        const f32 xs[4] = {10, 30, 10, 30}, ys[4] = {20, 20, 40, 40};
        for (u32 i = 0; i < 4; ++i) {
            V v = screenVertex(i);
            EXPECT_EQ(v.x, xs[i]) << c.name << " " << i;
            EXPECT_EQ(v.y, ys[i]) << c.name << " " << i;
            EXPECT_FLOAT_EQ(v.z, c.z) << c.name;
            EXPECT_EQ(v.w, 1.0f) << c.name;
            EXPECT_EQ(v.colour, c.colours[i]) << c.name << " corner " << i;
        }
    }
}

TEST_F(Dl2D, FilledShapesUnbindTheTextureAndTheOthersKeepIt) {
    dlSetTexture(tex);
    dlDrawRectGradF(0, 0, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(g_state.stageTextures[0], tex);
    dlDrawVavRect(0, 0, 1, 1, 0, 0, 16, 16, 0);
    EXPECT_EQ(g_state.stageTextures[0], tex);
    EXPECT_EQ(lastDraw().textures[0], emGetEntry(tex)->texture.get());
    dlDrawRectF(0, 0, 1, 1, 0);
    EXPECT_EQ(g_state.stageTextures[0], -1);
    EXPECT_EQ(lastDraw().textures[0], nullptr);
    dlSetTexture(tex);
    dlDrawLineI(1, 2, 3, 4, 0x11223344u);
    EXPECT_EQ(g_state.stageTextures[0], -1);
    EXPECT_EQ(lastDraw().primitive, static_cast<u32>(GFXPT_LINELIST));
    EXPECT_EQ(lastDraw().primitiveCount, 1u);
    EXPECT_EQ(screenVertex(1).x, 3.0f);
    EXPECT_EQ(screenVertex(1).z, 0.0f) << "lines lie at depth 0";
    EXPECT_EQ(screenVertex(0).colour, 0x44112233u);
}

TEST_F(Dl2D, QuadsAndStripsWriteTheirCornersInOrder) {
    dlDrawQuad2D(1, 2, 3, 4, 5, 6, 7, 8, 0x7F000011u, 0x7F000022u, 0x7F000033u, 0x7F000044u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(screenVertex(i).x, 1.0f + 2 * i);
        EXPECT_EQ(screenVertex(i).colour, 0x7F000000u | (0x11u * (i + 1)) << 16);
    }

    dlSetTexture(tex);  // 64 x 32: texel scales 1/1024 and 1/512
    struct El { DlStripVertex v; DlStripTexel t; };
    const El strip[3] = {{{0x11223344u, 1, 2}, {0x10000, 16}},
                         {{0x55667788u, 3, 4}, {32, 48}},
                         {{0x99AABBCCu, 5, 6}, {-8, 0}}};
    dlDrawStrip2D(strip, 3, 1);
    const NullDraw& d = lastDraw();
    EXPECT_EQ(d.fvf, 0x144u);
    EXPECT_EQ(d.primitiveCount, 1u);
    EXPECT_EQ(screenVertex(2).x, 5.0f);
    EXPECT_EQ(screenVertex(2).colour, 0xCC99AABBu);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex, 20), 8.0f / 1024.0f) << "the low 16 bits";
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex, 24), 24.0f / 512.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 2, 20), 0.0f);

    const DlStripVertex plain[3] = {{0x000000FFu, 7, 8}, {0x000000FFu, 9, 10}, {0x000000FFu, 11, 12}};
    dlDrawStrip2D(plain, 3, 0);
    EXPECT_EQ(lastDraw().fvf, 0x44u);
    EXPECT_EQ(screenVertex(1).x, 9.0f);
    EXPECT_EQ(screenVertex(2).y, 12.0f);
}

TEST_F(Dl2D, QuadWritersAppendTwoTrianglesToTheOpenPrimitive) {
    const f32 a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0}, dd[3] = {0, 1, 0};
    dlBeginQuads(146, 0, 4, tex);
    dlQuadVtxColVav(a, 1, 0, 0, b, 2, 1, 0, c, 3, 1, 1, dd, 4, 0, 1);
    dlEnd();
    const NullDraw& d = lastDraw();
    ASSERT_EQ(d.primitiveCount, 2u);
    const u32 order[6] = {1, 2, 4, 2, 4, 3};  // (A, B, D) and (B, D, C)
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(d.vertexWord(d.firstVertex + i, 12), order[i]) << i;

    dlBeginQuads(146, 2, 4, DL_TEX_KEEP);
    dlQuadVtx2D(10, 20, 30, 40, 0, 0, 16, 16, 0x000000FFu);
    dlEnd();
    const f32 xs[6] = {10, 30, 10, 10, 30, 30}, ys[6] = {20, 20, 40, 40, 20, 40};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(screenVertex(i).x, xs[i]) << i;
        EXPECT_EQ(screenVertex(i).y, ys[i]) << i;
        EXPECT_EQ(screenVertex(i).colour, 0xFF000000u);
    }
}

// The quad writer's two triangles are the vertex writers' bytes, corner by corner, for odd
// values in every word.
TEST_F(Dl2D, QuadsAreTheVertexWritersBytes) {
    struct Case { f32 x0, y0, x1, y1; i16 tu0, tv0, tu1, tv1; u32 rgba; };
    const Case cases[] = {
        {10, 20, 30.5f, 40, 0, 0, 1024, 512, 0x11223344u},
        {-3, 1079, 1919, -0.25f, 16, 16, -16, 8191, 0xFFFFFFFFu},
        {0, 0, 0, 0, -8, 32767, -32768, 7, 0x7F80007Fu},
    };
    dlSetTexture(tex);
    for (const Case& c : cases) {
        dlBeginQuads(146, 2, 4, DL_TEX_KEEP);
        dlQuadVtx2D(c.x0, c.y0, c.x1, c.y1, c.tu0, c.tv0, c.tu1, c.tv1, c.rgba);
        dlEnd();
        const std::vector<u8> fast = lastDraw().vertices;
        const f32 xs[6] = {c.x0, c.x1, c.x0, c.x0, c.x1, c.x1}, ys[6] = {c.y0, c.y0, c.y1, c.y1, c.y0, c.y1};
        const i16 us[6] = {c.tu0, c.tu1, c.tu0, c.tu0, c.tu1, c.tu1}, vs[6] = {c.tv0, c.tv0, c.tv1, c.tv1, c.tv0, c.tv1};
        dlBeginQuads(146, 2, 4, DL_TEX_KEEP);
        for (i32 i = 0; i < 6; ++i) {
            dlVertexScreen(xs[i], ys[i], 0.001f);
            dlVertexColour(dlRgbaToArgb(c.rgba));
            dlVertexTexel(us[i], vs[i]);
        }
        dlEnd();
        EXPECT_EQ(fast, lastDraw().vertices) << c.x0;
        EXPECT_EQ(fast.size(), static_cast<size_t>(DL_QUAD_2D_BYTES));
    }
}

// A strip of four corners of their own colours and texels is the vertex writers' bytes, plain
// and textured.
TEST_F(Dl2D, CornerStripsAreTheVertexWritersBytes) {
    const f32 xs[4] = {-3, 1919.5f, 0, 7}, ys[4] = {1079, -0.25f, 33, 0};
    const i16 us[4] = {0, -8, 32767, -32768}, vs[4] = {16, 8191, -16, 7};
    const u32 console[4] = {0x44332211u, 0xFFFFFFFFu, 0x7F00807Fu, 0x00000000u};
    dlSetTexture(tex);
    for (const bool textured : {false, true}) {
        if (textured)
            dlDrawVavQuadF(0.5f, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], us[0], vs[0], us[1], vs[1], us[2],
                           vs[2], us[3], vs[3], console[0], console[1], console[2], console[3]);
        else
            dlDrawQuad2D(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], console[0], console[1], console[2],
                         console[3]);
        const std::vector<u8> fast = lastDraw().vertices;
        dlBegin(2, textured ? 146 : 130, 2, 4, DL_TEX_KEEP);
        for (i32 i = 0; i < 4; ++i) {
            dlVertexScreen(xs[i], ys[i], textured ? 0.5f : 0.001f);
            dlVertexColour(dlConsoleToArgb(console[i]));
            if (textured) dlVertexTexel(us[i], vs[i]);
        }
        dlEnd();
        EXPECT_EQ(fast, lastDraw().vertices) << textured;
        EXPECT_EQ(fast.size(), static_cast<size_t>(4 * (textured ? 28 : 20)));
    }
}

// The row writer lays each row's quad down as the quad writer does, word for word, also for
// rows past the room of the primitive (dropped) and for negative and large rows.
TEST_F(Dl2D, RowQuadsAreTheQuadWritersVerticesAndStopAtTheRoom) {
    const i32 ys[] = {0, 7, -3, 1079, 2047, 16777000, 8, 9};
    const u32 argb[] = {0x01000000u, 0x7F000000u, 0x40000000u, 0x3F123456u, 1u, 0x7F000000u, 2u, 3u};
    constexpr i32 N = 8;
    for (const i32 room : {N, 5}) {  // a primitive with room for all, and one for five quads
        dlBeginQuads(130, 2, room * 4, -1);
        for (i32 i = 0; i < N; ++i)
            dlQuadVtx2DFlat(12.0f, static_cast<f32>(ys[i]), 1901.0f, static_cast<f32>(ys[i] + 1), 0.001f, argb[i]);
        dlEnd();
        const std::vector<u8> expected = lastDraw().vertices;
        const u32 expectedCount = lastDraw().vertexCount;
        dlBeginQuads(130, 2, room * 4, -1);
        dlQuadRows2DFlat(12.0f, 1901.0f, 0.001f, ys, argb, N);
        dlEnd();
        EXPECT_EQ(lastDraw().vertexCount, expectedCount) << room;
        EXPECT_EQ(lastDraw().vertexCount, static_cast<u32>(room * 6)) << room;
        EXPECT_EQ(lastDraw().vertices, expected) << room;
    }
}

// Eight rows at a time (where the processor has AVX2) and four at a time lay down the same
// bytes as the quad writer, over runs that end inside and at the ends of eight-row blocks,
// with the primitive's room cutting them at and between blocks, in several calls into one
// primitive.
TEST_F(Dl2D, RowQuadsEightOrFourAtATimeAreTheQuadWritersVertices) {
    u32 seed = 12345u;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    struct Case {
        i32 n, room, calls;
    };
    const Case cases[] = {{1, 1, 1},   {8, 8, 1},    {9, 9, 1},    {9, 8, 1},   {16, 17, 1}, {17, 17, 1},
                          {17, 16, 1}, {25, 30, 1},  {100, 100, 3}, {100, 57, 2}, {333, 333, 4}, {64, 9, 1}};
    for (const i32 width : {8, 4}) {
        dlQuadRowsWidthForTests(width);
        for (const Case& c : cases) {
            std::vector<i32> ys(static_cast<size_t>(c.n));
            std::vector<u32> argb(ys.size());
            for (i32 i = 0; i < c.n; ++i) {
                ys[static_cast<size_t>(i)] = static_cast<i32>(next() % 40000u) - 20000 + (i % 7 == 3 ? 16777000 : 0);
                argb[static_cast<size_t>(i)] = next();
            }
            const f32 x0 = static_cast<f32>(next() % 50u), x1 = 1919.0f + static_cast<f32>(next() % 3u);
            dlBeginQuads(130, 2, c.room * 4, -1);
            for (i32 i = 0; i < c.n; ++i)
                dlQuadVtx2DFlat(x0, static_cast<f32>(ys[static_cast<size_t>(i)]), x1,
                                static_cast<f32>(ys[static_cast<size_t>(i)] + 1), 0.001f, argb[static_cast<size_t>(i)]);
            dlEnd();
            const std::vector<u8> expected = lastDraw().vertices;
            dlBeginQuads(130, 2, c.room * 4, -1);
            for (i32 k = 0, from = 0; k < c.calls; ++k) {
                const i32 to = k + 1 == c.calls ? c.n : c.n * (k + 1) / c.calls;
                dlQuadRows2DFlat(x0, x1, 0.001f, ys.data() + from, argb.data() + from, to - from);
                from = to;
            }
            dlEnd();
            const u32 shown = static_cast<u32>(std::min(c.n, c.room) * 6);
            EXPECT_EQ(lastDraw().vertexCount, shown) << width << " " << c.n << " " << c.room;
            EXPECT_EQ(lastDraw().vertices, expected) << width << " " << c.n << " " << c.room;
        }
    }
    dlQuadRowsWidthForTests(0);
}

// Screen vertices written from (x, y) pairs are the bytes the vertex-by-vertex writers give,
// and past the primitive's room they drop as those do (whole vertices kept).
TEST_F(Dl2D, ScreenVerticesFromPairsAreTheVertexWritersBytes) {
    const f32 xy[] = {0, 0, 255, 0, 0, 255.5f, -3, 7, 1919, 1079, 12, 40, 4, 4};
    constexpr i32 N = 7;
    for (const i32 room : {N + 1, N, 4}) {  // more room than needed, just enough, and too little
        dlBegin(4, 130, 2, room, -1);
        for (i32 i = 0; i < N; ++i) {
            dlVertexScreen(xy[2 * i], xy[2 * i + 1], 0.0f);
            dlVertexColour(0x80112233u);
        }
        dlEnd();
        const std::vector<u8> expected = lastDraw().vertices;
        const u32 expectedCount = lastDraw().vertexCount;
        dlBegin(4, 130, 2, room, -1);
        dlVerticesScreenXY(N, xy, 0.0f, 0x80112233u);
        dlEnd();
        EXPECT_EQ(lastDraw().vertexCount, expectedCount) << room;
        EXPECT_EQ(lastDraw().vertices, expected) << room;
    }
}

// Primitives opened as runs of one state reach the device as a draw each, with the vertices
// and states one primitive per draw would give them; a run left empty is no draw.
TEST_F(Dl2D, RunsOfOnePrimitiveAreADrawEachWithTheirOwnVertices) {
    const f32 xs[4] = {10, 30, 10, 30}, ys[4] = {20, 20, 40, 40}, us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    dlSetTexture(tex);
    const size_t before = draws().size();
    dlBeginRuns(2, 146, 2, 12, DL_TEX_KEEP);
    dlVerticesScreenUv(4, xs, ys, us, vs, 0.001f, 0x11111111u);
    dlNextRun();
    dlNextRun();  // empty
    const f32 x8[4] = {0, 1, 2, 3};
    dlStripColumnsUv(4, x8, us, 5.0f, 0.25f, 6.0f, 0.75f, 0.5f, 0x22222222u);
    dlEnd();
    ASSERT_EQ(draws().size(), before + 2);
    const NullDraw a = draws()[before];  // copies: the draw below adds to the list
    const NullDraw b = draws()[before + 1];
    EXPECT_EQ(a.primitive, static_cast<u32>(GFXPT_TRIANGLESTRIP));
    EXPECT_EQ(a.vertexCount, 4u);
    EXPECT_EQ(a.primitiveCount, 2u);
    EXPECT_EQ(b.vertexCount, 8u);
    EXPECT_EQ(b.primitiveCount, 6u);
    EXPECT_EQ(b.firstVertex, a.firstVertex + 4);
    EXPECT_EQ(a.textures[0], b.textures[0]);
    EXPECT_NE(a.textures[0], nullptr);
    EXPECT_EQ(0, std::memcmp(a.renderStates, b.renderStates, sizeof a.renderStates));
    EXPECT_EQ(a.program, b.program);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(a.vertexFloat(a.firstVertex + i, 0), xs[i]);
        EXPECT_EQ(a.vertexWord(a.firstVertex + i, 16), 0x11111111u);
    }
    // Down each column: row a, then row b.
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(b.vertexFloat(b.firstVertex + i, 0), x8[i / 2]) << i;
        EXPECT_EQ(b.vertexFloat(b.firstVertex + i, 4), i % 2 ? 6.0f : 5.0f) << i;
        EXPECT_EQ(b.vertexFloat(b.firstVertex + i, 24), i % 2 ? 0.75f : 0.25f) << i;
        EXPECT_EQ(b.vertexWord(b.firstVertex + i, 16), 0x22222222u) << i;
    }
    // The same strips opened one by one: the same vertices.
    dlBegin(2, 146, 2, 4, DL_TEX_KEEP);
    dlVerticesScreenUv(4, xs, ys, us, vs, 0.001f, 0x11111111u);
    dlEnd();
    const NullDraw& one = lastDraw();
    EXPECT_EQ(std::vector<u8>(one.vertices.begin(), one.vertices.begin() + 4 * one.stride),
              std::vector<u8>(a.vertices.begin(), a.vertices.begin() + 4 * a.stride));
}

// Upright rectangles, plain and textured (at a depth of their own, or at the 2D depth with the
// bound texture kept): the bytes the vertex-by-vertex writers give their four corners from the
// top left.
TEST_F(Dl2D, RectanglesAreTheVertexWritersBytes) {
    struct Case { f32 x0, y0, x1, y1, z; i16 tu0, tv0, tu1, tv1; u32 rgba; };
    const Case cases[] = {
        {10, 20, 30.5f, 40, 0.001f, 0, 0, 1024, 512, 0x11223344u},
        {-3, 1079, 1919, -0.25f, 1.0f, 16, 16, -16, 8191, 0xFFFFFFFFu},
        {0, 0, 0, 0, 0.5f, -8, 32767, -32768, 7, 0x7F00007Fu},
    };
    // The four-colour rectangle given one colour at every corner (in the console order) takes the
    // rectangle's writer: its bytes are still the corners written one by one.
    enum Kind { PLAIN, TEXTURED_AT_DEPTH, TEXTURED_KEPT, FOUR_CORNERS_ONE_COLOUR };
    dlSetTexture(tex);
    for (const Case& c : cases) {
        for (const Kind kind : {PLAIN, TEXTURED_AT_DEPTH, TEXTURED_KEPT, FOUR_CORNERS_ONE_COLOUR}) {
            const bool textured = kind != PLAIN;
            const u32 console = __builtin_bswap32(c.rgba);
            if (kind == PLAIN) dlDrawRectF(c.x0, c.y0, c.x1, c.y1, c.rgba);
            if (kind == TEXTURED_AT_DEPTH) dlDrawVavRectZ(c.x0, c.y0, c.x1, c.y1, c.z, c.tu0, c.tv0, c.tu1, c.tv1, c.rgba);
            if (kind == TEXTURED_KEPT) dlDrawVavRectF(c.x0, c.y0, c.x1, c.y1, c.tu0, c.tv0, c.tu1, c.tv1, c.rgba);
            if (kind == FOUR_CORNERS_ONE_COLOUR)
                dlDrawVavRect4ColF(c.x0, c.y0, c.x1, c.y1, c.z, c.tu0, c.tv0, c.tu1, c.tv1, console, console, console,
                                   console);
            const std::vector<u8> fast = lastDraw().vertices;
            const f32 z = kind == TEXTURED_AT_DEPTH || kind == FOUR_CORNERS_ONE_COLOUR ? c.z : 0.001f;
            const f32 xs[4] = {c.x0, c.x1, c.x0, c.x1}, ys[4] = {c.y0, c.y0, c.y1, c.y1};
            const i16 us[4] = {c.tu0, c.tu1, c.tu0, c.tu1}, vs[4] = {c.tv0, c.tv0, c.tv1, c.tv1};
            dlBegin(2, textured ? 146 : 130, 2, 4, DL_TEX_KEEP);
            for (i32 i = 0; i < 4; ++i) {
                dlVertexScreen(xs[i], ys[i], z);
                dlVertexColour(dlRgbaToArgb(c.rgba));
                if (textured) dlVertexTexel(us[i], vs[i]);
            }
            dlEnd();
            EXPECT_EQ(fast, lastDraw().vertices) << c.x0 << " kind " << kind;
            EXPECT_EQ(fast.size(), static_cast<size_t>(4 * (textured ? 28 : 20)));
        }
    }
}

// Bands of strips across shared columns are the strips written one band at a time, each band a
// draw of its own: with columns fewer and more than are worked out at once, odd values in every
// word, and room for all or for only part of them.
TEST_F(Dl2D, BandsAcrossSharedColumnsAreTheStripsWrittenBandByBand) {
    const f32 x[10] = {10, 18, 21.5f, 26, -3, 1919, 0.25f, 640, 7, 8};
    const f32 u[10] = {0.0078125f, 0.5f, 0.5f, 0.0078125f, 1.0f, -2.0f, 0.125f, 3.0f, 0.75f, 0.0f};
    const DlStripBand bands[3] = {{10.0f, 0.5f, 18.0f, 0.0078125f}, {18.0f, 0.0078125f, 32.5f, 0.0078125f},
                                  {40.0f, 0.5f, 32.0f, -1.0f}};
    dlSetTexture(tex);
    struct Case { i32 columns, bands; };
    for (const Case c : {Case{4, 3}, Case{1, 2}, Case{8, 3}, Case{10, 3}, Case{3, 1}}) {
        for (const i32 spare : {0, -3}) {  // room for every vertex, and three short of it
            const i32 room = 2 * c.columns * c.bands + spare;
            const auto drawn = [&](bool plain) {
                const size_t before = draws().size();
                dlBeginRuns(2, 146, 2, room, DL_TEX_KEEP);
                if (plain) {
                    for (i32 b = 0; b < c.bands; ++b) {
                        if (b) dlNextRun();
                        dlStripColumnsUv(c.columns, x, u, bands[b].ya, bands[b].va, bands[b].yb, bands[b].vb, 1.0f,
                                         0x8123ABCDu);
                    }
                } else {
                    dlStripBandsUv(c.columns, x, u, bands, c.bands, 1.0f, 0x8123ABCDu);
                }
                dlEnd();
                std::vector<std::vector<u8>> out;
                for (size_t i = before; i < draws().size(); ++i) out.push_back(draws()[i].vertices);
                return out;
            };
            const std::vector<std::vector<u8>> plain = drawn(true);
            EXPECT_EQ(drawn(false), plain) << c.columns << " columns, " << c.bands << " bands, room " << room;
            if (spare == 0) {
                EXPECT_EQ(plain.size(), static_cast<size_t>(c.columns > 1 ? c.bands : 0)) << c.columns;
            }
        }
    }
}

TEST_F(Dl2D, WorldQuadsScaleTheirCoordinatesByTheUsedFraction) {
    appShutdown();
    createDevice(4);  // a 48 x 24 texture is 64 x 32 inside
    i32 t = -1;
    emCreateRenderTextureExFmt(48, 24, nullptr, &t, EM_FMT_A8R8G8B8);
    const f32 p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    dlDrawVavQuad3D(t, p[0], p[1], p[2], p[3], 0x7F0000FFu, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    const NullDraw& d = lastDraw();
    EXPECT_EQ(d.fvf, 0x142u);
    EXPECT_EQ(d.textures[0], emGetEntry(t)->texture.get());
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 3, 16), 0.75f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 3, 20), 0.75f);
    EXPECT_EQ(d.vertexWord(d.firstVertex, 12), 0x7FFF0000u);
    dlDrawQuad3D(p[0], p[1], p[2], p[3], 0, 0, 0, 0x44332211u);
    EXPECT_EQ(lastDraw().fvf, 0x42u);
    EXPECT_EQ(lastDraw().vertexWord(lastDraw().firstVertex + 3, 12), 0x44112233u);
}

TEST_F(Dl2D, ParticlesFaceTheCameraWithTheirSizeAndAngle) {
    dlBeginParticles(-1, tex);
    EXPECT_EQ(g_state.vertexCapacity, 6000);
    EXPECT_EQ(g_state.format, 146);
    dlParticleQuad(10, 20, 30, 0x80112233u, 2.0f, 0.0f);
    dlParticleQuad(0, 0, 0, 0x80112233u, 1.0f, 1.5707964f);
    dlEnd();
    const NullDraw& d = lastDraw();
    ASSERT_EQ(d.primitiveCount, 4u);
    // A = p - r - u, B = p - r + u, C = p + r + u, D = p + r - u, written (A, B, D), (B, D, C).
    const f32 expect[6][2] = {{8, 18}, {8, 22}, {12, 18}, {8, 22}, {12, 18}, {12, 22}};
    const f32 uv[6][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (u32 i = 0; i < 6; ++i) {
        u32 n = d.firstVertex + i;
        EXPECT_FLOAT_EQ(d.vertexFloat(n, 0), expect[i][0]) << i;
        EXPECT_FLOAT_EQ(d.vertexFloat(n, 4), expect[i][1]) << i;
        EXPECT_FLOAT_EQ(d.vertexFloat(n, 8), 30.0f);
        EXPECT_EQ(d.vertexWord(n, 12), 0x80112233u);
        EXPECT_FLOAT_EQ(d.vertexFloat(n, 16), uv[i][0]);
        EXPECT_FLOAT_EQ(d.vertexFloat(n, 20), uv[i][1]);
    }
    // Turned a quarter: the corner A is p - r - u with r = (0, 1, 0) and u = (-1, 0, 0).
    EXPECT_NEAR(d.vertexFloat(d.firstVertex + 6, 0), 1.0f, 1e-6);
    EXPECT_NEAR(d.vertexFloat(d.firstVertex + 6, 4), -1.0f, 1e-6);

    EXPECT_EQ(dlSetParticleConstMode(1), 0);
    dlBeginParticles(2, tex);
    EXPECT_EQ(g_state.format, 18);
    EXPECT_EQ(g_state.vertexCapacity, 12);
    dlParticleQuadNoCol(0, 0, 0, 320.0f, 0.0f);  // divided by 320: one unit
    dlEnd();
    EXPECT_EQ(lastDraw().fvf, 0x102u);
    EXPECT_FLOAT_EQ(lastDraw().vertexFloat(lastDraw().firstVertex, 0), -1.0f);
    EXPECT_EQ(dlSetParticleConstMode(0), 1);
    EXPECT_FLOAT_EQ(g_state.particleSizeDivisor, 1.0f);
}

TEST_F(Dl2D, StreaksAreWidenedAcrossTheScreenAndCollapseAtZeroLength) {
    dlBeginStreaks(2, tex, 0.5f);
    EXPECT_FLOAT_EQ(g_state.streakWidth, 0.5f);
    dlStreakQuad(0, 0, 0, 4, 0, 0, 0x7F332211u);  // along the screen's right
    dlStreakQuad(1, 2, 3, 1, 2, 3, 0x7F332211u);
    dlEnd();
    const NullDraw& d = lastDraw();
    ASSERT_EQ(d.primitiveCount, 4u);
    // d = (4, 0, 0): a = 2, b = 0, o = up x 2 = (0, 2, 0).
    const f32 expect[6][2] = {{0, 2}, {4, 2}, {4, -2}, {4, 2}, {4, -2}, {0, -2}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + i, 0), expect[i][0]) << i;
        EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + i, 4), expect[i][1]) << i;
        EXPECT_EQ(d.vertexWord(d.firstVertex + i, 12), 0x7F112233u);
    }
    for (u32 i = 6; i < 12; ++i) {
        EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + i, 0), 1.0f);
        EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + i, 4), 2.0f);
        EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + i, 8), 3.0f);
    }
    EXPECT_EQ(dlGetScaleFactor(), 1.0f);
}

TEST_F(Dl2D, AClippedRectangleMovesItsTexelsWithItsEdgesAndATriangleIsOneTriangle) {
    dlSetTexture(tex);  // 64 x 32: texel scales 1/1024 and 1/512
    const u32 c0 = 0x7F000011u, c1 = 0x7F000022u, c2 = 0x7F000033u;
    // 16 sixteenths of u and 8 of v per pixel; the left, top and bottom edges are clipped.
    dlDrawVavRect3ColClipped(0, 0, 100, 100, 0, 0, 1600, 800, c0, c1, c2, 25, 50, 75, 200);
    const NullDraw& d = lastDraw();
    ASSERT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(screenVertex(0).x, 25.0f);
    EXPECT_EQ(screenVertex(0).y, 50.0f);
    EXPECT_EQ(screenVertex(3).x, 75.0f);
    EXPECT_EQ(screenVertex(3).y, 100.0f);
    EXPECT_EQ(screenVertex(3).colour, dlConsoleToArgb(c1));
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex, 20), 408.0f / 1024.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex, 24), 408.0f / 512.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 3, 20), 1208.0f / 1024.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 3, 24), 808.0f / 512.0f);
    size_t before = draws().size();
    dlDrawVavRect3ColClipped(0, 0, 10, 10, 0, 0, 16, 16, c0, c1, c2, 20, 20, 30, 30);
    EXPECT_EQ(draws().size(), before) << "a rectangle outside the clip draws nothing";

    dlDrawVavTri2D(0, 0, 10, 0, 0, 10, 0, 0, 16, 0, 0, 16, 0x11223344u, 0x55667788u, 0x99AABBCCu);
    EXPECT_EQ(lastDraw().primitive, static_cast<u32>(GFXPT_TRIANGLELIST));
    EXPECT_EQ(lastDraw().primitiveCount, 1u);
    EXPECT_EQ(lastDraw().fvf, 0x144u);
    EXPECT_EQ(screenVertex(1).x, 10.0f);
    EXPECT_EQ(screenVertex(1).colour, 0x88556677u);
    EXPECT_EQ(g_state.stageTextures[0], tex) << "the triangle keeps the binding";
}

// The active camera turns particles and streaks into the world and scales their size by
// its projection: here the view's x runs along the world's z and its y along the world's x.
TEST_F(Dl2D, ParticlesAndStreaksFollowTheActiveCamera) {
    static CameraRecord cam;  // static: the record's matrix pointers are 4 bytes wide
    cam = {};
    for (Matrix4& m : cam.matrices) mtxIdentity(&m);
    cam.projection = &cam.matrices[0];
    cam.cameraToWorld = &cam.matrices[6];
    cam.matrices[0].m[0] = 2.0f;
    const f32 c2w[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) cam.matrices[6].m[i] = c2w[i];
    currentCamera = &cam;

    // s = 4 / (1 x 2) = 2: r = (0, 0, 2), u = (2, 0, 0).
    dlBeginParticles(1, tex);
    dlParticleQuad(10, 20, 30, 0x7F000000u, 4.0f, 0.0f);
    dlEnd();
    const NullDraw& d = lastDraw();
    ASSERT_EQ(d.primitiveCount, 2u);
    const f32 corners[6][3] = {{8, 20, 28}, {12, 20, 28}, {8, 20, 32}, {12, 20, 28}, {8, 20, 32}, {12, 20, 32}};
    for (u32 i = 0; i < 6; ++i)
        for (u32 k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + i, 4 * k), corners[i][k]) << i;

    // A streak along the view's x (the world's z) is widened along the view's y (world x).
    dlBeginStreaks(1, tex, 0.5f);
    dlStreakQuad(0, 0, 0, 0, 0, 4, 0x7F000000u);
    dlEnd();
    const NullDraw& s = lastDraw();
    ASSERT_EQ(s.primitiveCount, 2u);
    const f32 streak[6][3] = {{2, 0, 0}, {2, 0, 4}, {-2, 0, 4}, {2, 0, 4}, {-2, 0, 4}, {-2, 0, 0}};
    for (u32 i = 0; i < 6; ++i)
        for (u32 k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.vertexFloat(s.firstVertex + i, 4 * k), streak[i][k]) << i;
}

}  // namespace
