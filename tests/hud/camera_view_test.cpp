// The remote-camera view: the rolling interference and the monitor picture for each camera
// state, in one and two players' views, as the null device recorded it.
#include "hud/hud_fixture.h"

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
    // vertices in a triangle list) one by one.
    static std::vector<Rect> picture(i32 state) {
        nullOutputClearCalls();
        hudDrawCameraViewForTests(state);
        std::vector<Rect> out;
        for (const NullDraw& d : nullDraws()) {
            if (d.textures[0]) continue;
            const u32 a = d.firstVertex;
            if (d.primitive == GFXPT_TRIANGLESTRIP && d.vertexCount == 4)
                out.push_back({d.vertexFloat(a, 0), d.vertexFloat(a, 4), d.vertexFloat(a + 3, 0),
                               d.vertexFloat(a + 3, 4), d.vertexWord(a, 16), d.scissor});
            if (d.primitive == GFXPT_TRIANGLELIST && d.vertexCount % 6 == 0)
                for (u32 q = a; q < a + d.vertexCount; q += 6)
                    out.push_back({d.vertexFloat(q, 0), d.vertexFloat(q, 4), d.vertexFloat(q + 5, 0),
                                   d.vertexFloat(q + 5, 4), d.vertexWord(q, 16), d.scissor});
        }
        return out;
    }
    // The interference's rows in drawing order: half the row's sum above and below it, the
    // sum on it (the first row has none above, the last none below); rows of no alpha are
    // not drawn.
    struct Row {
        f32 y;
        u32 alpha;
    };
    static std::vector<Row> interference(const Viewport& v) {
        std::vector<Row> out;
        const i32* sum = hudNoiseRowSums();
        for (i32 y = v.y0; y < v.y1; ++y) {
            const u32 a = static_cast<u32>(std::min(sum[y % 2048], 127)), half = a / 2;
            if (y - 1 >= v.y0 && half) out.push_back({f32(y - 1), half});
            if (a) out.push_back({f32(y), a});
            if (y + 1 < v.y1 && half) out.push_back({f32(y + 1), half});
        }
        return out;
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
    const std::vector<Row> expected = interference(v);
    ASSERT_GT(expected.size(), static_cast<size_t>(v.y1 - v.y0));
    ASSERT_LT(expected.size(), static_cast<size_t>(3 * (v.y1 - v.y0) - 2));  // some rows have no alpha
    std::vector<Rect> r = picture(0);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].argb, argb(0x1e1e1e64u));
    EXPECT_EQ(r[0].x1, f32(v.x1 + 1));
    const size_t interference = expected.size();
    ASSERT_GT(r.size(), 1 + interference + 5);
    for (size_t i = 0; i < interference; ++i) {
        ASSERT_EQ(r[1 + i].y0, expected[i].y) << i;
        ASSERT_EQ(r[1 + i].argb, expected[i].alpha << 24) << i;
        ASSERT_EQ(r[1 + i].x0, f32(v.x0));
        ASSERT_EQ(r[1 + i].x1, f32(v.x1 + 1));
    }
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
    const std::vector<i32> s = sums();
    Viewport tall = viewOf(p0);
    tall.y0 = 0;
    tall.y1 = 2199;
    tall.height = 2200;
    viewSetCurrent(&tall);
    const std::vector<Rect> r = picture(0);
    viewSetCurrent(&p0->view->viewport);
    // The rows as the table gives them, row r taking the sums of row r mod 2048.
    const std::vector<Row> expected = interference(tall);
    ASSERT_GT(r.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(r[1 + i].y0, expected[i].y) << i;
        ASSERT_EQ(r[1 + i].argb, expected[i].alpha << 24) << i;
    }
    const Row last = expected.back();
    EXPECT_GE(last.y, 2197.0f);
    // They go out in draws of 3000 rows (the vertex buffer's 18,000 vertices), the rest in
    // one more, each row a quad of six vertices.
    viewSetCurrent(&tall);
    nullOutputClearCalls();
    hudDrawCameraViewForTests(0);
    viewSetCurrent(&p0->view->viewport);
    std::vector<u32> lists;
    for (const NullDraw& d : nullDraws())
        if (!d.textures[0] && d.primitive == GFXPT_TRIANGLELIST) lists.push_back(d.vertexCount);
    ASSERT_GT(expected.size(), 3000u);
    const size_t full = expected.size() / 3000, rest = expected.size() % 3000;
    ASSERT_GE(lists.size(), full + (rest ? 1 : 0));
    for (size_t i = 0; i < full; ++i) EXPECT_EQ(lists[i], 18000u) << i;
    if (rest) {
        EXPECT_EQ(lists[full], rest * 6) << "the interference's last draw";
    }
}

}  // namespace
