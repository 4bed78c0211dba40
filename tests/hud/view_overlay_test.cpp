// The view overlays of the reticle kinds as the null device recorded them, the screen-effect
// requests they make and the sight's gauges.
#include "hud/hud_fixture.h"

#include "fx/screenfx.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "player/playerframing.h"

#include <cmath>
#include <cstring>

namespace {

class ViewOverlayTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        savedMode_ = p0->moveMode;
        cam_ = p0->view;
        savedFov_ = cam_->fov;
        savedZoom_ = cam_->zoomFov;
    }
    void TearDown() override {
        if (p0) p0->moveMode = savedMode_;
        if (cam_) {
            cam_->fov = savedFov_;
            cam_->zoomFov = savedZoom_;
        }
        HudTest::TearDown();
    }
    std::vector<Rect> overlay(i32 kind) {
        g_hudPlayers[0].reticleKind = kind;
        currentPlayer = p0;
        currentCamera = p0->view;
        viewSetCurrent(&p0->view->viewport);
        nullOutputClearCalls();
        hudDrawViewOverlay();
        return recordedRects();
    }
    u32 savedMode_ = 0;
    CameraRecord* cam_ = nullptr;
    f32 savedFov_ = 60.0f, savedZoom_ = 60.0f;
};

TEST_F(ViewOverlayTest, BlackBandsTakeFifteenPercentOfTheView) {
    const Viewport& v = viewOf(p0);
    ASSERT_EQ(v.height, 480);
    const std::vector<Rect> r = overlay(HUD_KIND_BLACK_BARS);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].y1 - r[0].y0, 72.0f);
    EXPECT_EQ(r[1].y1 - r[1].y0, 73.0f);  // to the last row inclusive
    EXPECT_EQ(r[1].y0, f32(v.y1 - 72));
    EXPECT_EQ(r[2].x1 - r[2].x0, 1.0f);
    EXPECT_EQ(r[0].argb, dlRgbaToArgb(0x7Fu));
    EXPECT_TRUE(overlay(HUD_KIND_INVENTORY).empty());
    EXPECT_TRUE(overlay(HUD_KIND_CUTSCENE).empty());
}

// The scope is drawn only while the player looks through something; its box is the view's
// height across, stretched by the screen's width over 512 (640: 300 pixels either side).
TEST_F(ViewOverlayTest, ScopeBoxFollowsTheScreenWidth) {
    const Viewport& v = viewOf(p0);
    p0->moveMode = 0;
    const u32 camFlags = cam_->flags;
    cam_->flags &= ~0x4u;
    EXPECT_TRUE(overlay(HUD_KIND_SCOPE).empty());
    p0->moveMode = 0x100;
    const std::vector<Rect> r = overlay(HUD_KIND_SCOPE);
    cam_->flags = camFlags;
    ASSERT_GE(r.size(), 5u);
    const i32 cx = v.x0 + v.halfWidth, cy = v.y0 + v.halfHeight, rr = v.height / 2;
    const i32 rx = static_cast<i32>(f32(rr) * f32(dlScreenWidth()) / 512.0f);
    EXPECT_EQ(r[0].x1, f32(cx - rx + 1));  // black left of the box
    EXPECT_EQ(r[1].y1, f32(cy - rr + 1));  // above
    EXPECT_EQ(r[2].x0, f32(cx + rx));      // right
    EXPECT_EQ(r[3].y0, f32(cy + rr));      // below
    EXPECT_EQ(r.back().x0, f32(cx - rx));  // the cross-hair's bar across the box
    EXPECT_EQ(r.back().y0, f32(cy - 2));
    EXPECT_EQ(r.back().argb, dlRgbaToArgb(0x64u));
}

// Kinds 13 and 14 follow the zoom; with no zoom (both fields of view 60) nothing is added.
TEST_F(ViewOverlayTest, ZoomTintsStayFiniteWithoutAZoom) {
    ScreenFx* fx = fxScreenGetCurrent();
    ASSERT_NE(fx, nullptr);
    struct Case { i32 kind; f32 fov, zoom; i32 w10, w8, w24; };
    const Case cases[] = {
        {13, 60.0f, 60.0f, 0, 0, 0},     // no zoom: no division by 0
        {13, 40.0f, 20.0f, 63, 0, 10},   // half way to the full zoom
        {14, 20.0f, 20.0f, 0, 127, 20},  // fully zoomed
        {13, 10.0f, 20.0f, 127, 0, 20},  // past the full zoom: clamped
        {14, 70.0f, 20.0f, 0, 0, 0},     // wider than unzoomed: clamped to 0
    };
    for (const Case& c : cases) {
        std::memset(fx->word, 0, sizeof fx->word);
        cam_->fov = c.fov;
        cam_->zoomFov = c.zoom;
        currentCamera = cam_;
        g_hudPlayers[0].reticleKind = c.kind;
        hudScreenEffects(&g_hudPlayers[0]);
        EXPECT_EQ(fx->word[10], c.w10) << c.kind << " " << c.fov;
        EXPECT_EQ(fx->word[8], c.w8) << c.kind << " " << c.fov;
        EXPECT_EQ(fx->word[24], c.w24) << c.kind << " " << c.fov;
    }
    std::memset(fx->word, 0, sizeof fx->word);
    g_hudPlayers[0].reticleKind = HUD_KIND_DIM;
    g_hudPlayers[0].reticleValue = 90.0f;
    hudScreenEffects(&g_hudPlayers[0]);
    EXPECT_EQ(fx->word[3], 45);
}

TEST_F(ViewOverlayTest, GaugesWanderInsideTheirRangeWhileTheClockRuns) {
    HudPlayerState& s = g_hudPlayers[0];
    s.reticleKind = HUD_KIND_SIGHT;
    s.gaugeShown[0] = s.gaugeShown[1] = s.gaugeTarget[0] = s.gaugeTarget[1] = 0.5f;
    currentPlayer = p0;
    clock(0);
    hudGaugeStep();
    EXPECT_EQ(s.gaugeTarget[0], 0.5f);  // paused: nothing moves
    clock(1);
    frameStep = 1;
    bool moved = false;
    for (i32 i = 0; i < 600; ++i) {
        hudGaugeStep();
        for (i32 g = 0; g < 2; ++g) {
            EXPECT_GE(s.gaugeTarget[g], 0.0f);
            EXPECT_LE(s.gaugeTarget[g], 1.0f);
            EXPECT_GE(s.gaugeShown[g], 0.0f);
            EXPECT_LE(s.gaugeShown[g], 1.0f);
        }
        moved |= s.gaugeShown[0] != 0.5f;
    }
    EXPECT_TRUE(moved);
    // With the aim at the centre the targets stay within 0.15 of the middle.
    EXPECT_NEAR(s.gaugeTarget[0], 0.5f, 0.15f);
    EXPECT_NEAR(s.gaugeTarget[1], 0.5f, 0.15f);
}

}  // namespace

namespace {

// The goggles: the wait for a flash counts game ticks only; once it has passed, every draw
// moves the level by 256 / ramp up to 128 and back down to 0, and a new wait is drawn.
TEST_F(ViewOverlayTest, GogglesFlickerWaitsOnTheClockAndStepsPerDraw) {
    hudGogglesResetForTests();
    const HudGoggles& g = *hudGogglesState();
    clock(1);
    overlay(25);
    ASSERT_GE(g.delay, 480);
    ASSERT_LE(g.delay, 780);
    ASSERT_GE(g.ramp, 6);
    ASSERT_LE(g.ramp, 48);
    EXPECT_EQ(g.elapsed, 0);
    clock(0);
    for (i32 i = 0; i < 50; ++i) overlay(25);
    EXPECT_EQ(g.elapsed, 0);  // paused: the wait stands still
    clock(5);
    while (g.elapsed <= g.delay) {
        EXPECT_EQ(g.level, 0);
        overlay(25);
    }
    const i32 step = static_cast<i32>(256.0f / static_cast<f32>(g.ramp));
    const i32 first = g.level;
    EXPECT_GE(first, step);
    clock(0);  // once started the flash moves per draw, paused or not
    overlay(25);
    EXPECT_EQ(g.level, first + step > 128 ? 128 : first + step);
    i32 draws = 0;
    while (g.delay != -1 && draws < 200) {
        overlay(25);
        ++draws;
        EXPECT_GE(g.level, 0);
        EXPECT_LE(g.level, 128);
    }
    EXPECT_EQ(g.delay, -1);
    EXPECT_EQ(g.level, 0);
    EXPECT_LE(draws, 2 * (g.ramp / 2 + 2));
}

}  // namespace

namespace {

// The ring: 38 vertices, inner ones transparent at 0.4 x 0.25 of the view's height from the
// centre, outer ones in the colour at 0.75 of its width and height; closed on its start.
TEST_F(ViewOverlayTest, RingCirclesTheViewAndClosesOnItsStart) {
    viewSetCurrent(&p0->view->viewport);
    const Viewport& v = viewOf(p0);
    nullOutputClearCalls();
    hudDrawRing(0x7F000060u, 30.0f);
    ASSERT_EQ(nullDraws().size(), 1u);
    const NullDraw& d = nullDraws()[0];
    ASSERT_EQ(d.vertexCount, 38u);
    const auto x = [&](u32 i) { return d.vertexFloat(d.firstVertex + i, 0); };
    const auto y = [&](u32 i) { return d.vertexFloat(d.firstVertex + i, 4); };
    const f32 cx = f32(v.x0 + v.halfWidth), cy = f32(v.y0 + v.halfHeight);
    EXPECT_EQ(x(0), f32(static_cast<i32>(cx + 0.4f * v.height)));  // angle 0: right of the centre
    EXPECT_EQ(y(0), cy);
    EXPECT_EQ(x(1), f32(static_cast<i32>(cx + 0.75f * v.width)));
    EXPECT_NEAR(y(9), f32(static_cast<i32>(cy - 0.75f * v.height * std::sin(80.0f * 0.017453292f))), 1.0f);
    EXPECT_EQ(x(36), x(0));
    EXPECT_EQ(y(37), y(1));
    EXPECT_EQ(d.vertexWord(d.firstVertex, 16) >> 24, 0u);         // inner: alpha 0
    EXPECT_EQ(d.vertexWord(d.firstVertex + 1, 16), dlRgbaToArgb(0x7F000060u));
}

// The four vertex alphas of an untextured quad (top-left, top-right, bottom-left,
// bottom-right) with its corners.
struct Shade {
    f32 x0, y0, x1, y1;
    u32 a[4];
};
std::vector<Shade> shades() {
    std::vector<Shade> out;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4 || d.textures[0]) continue;
        Shade q{d.vertexFloat(d.firstVertex, 0), d.vertexFloat(d.firstVertex, 4), d.vertexFloat(d.firstVertex + 3, 0),
                d.vertexFloat(d.firstVertex + 3, 4), {}};
        for (u32 k = 0; k < 4; ++k) q.a[k] = d.vertexWord(d.firstVertex + k, 16) >> 24;
        out.push_back(q);
    }
    return out;
}

// The sight with gauges: a box of 0.28 of the view's height scaled by the screen's aspect,
// shaded around in two passes (the second darker away from the box), the cross-hair, and
// the gauges' ticks up to their values.
TEST_F(ViewOverlayTest, SightBoxShadesItsSurroundingsAndShowsTheGauges) {
    const Viewport& v = viewOf(p0);
    p0->moveMode = 0x100;
    g_hudPlayers[0].gaugeShown[0] = 0.35f;
    g_hudPlayers[0].gaugeShown[1] = 1.0f;
    overlay(HUD_KIND_SIGHT);
    const std::vector<Shade> q = shades();
    const i32 cx = v.x0 + v.halfWidth, cy = v.y0 + v.halfHeight;
    const i32 hy = static_cast<i32>(480 * 0.28f);
    const i32 hx = static_cast<i32>(480 * 0.28f * f32(dlScreenWidth()) / f32(dlScreenHeight()));
    ASSERT_EQ(dlScreenWidth(), 640);
    EXPECT_EQ(hx, 179);
    ASSERT_GE(q.size(), 17u);
    // Pass 1: eight rectangles in alpha 0x1E; pass 2: the box cleared, then the eight again.
    EXPECT_EQ(q[0].x1, f32(cx - hx));
    EXPECT_EQ(q[0].y1, f32(cy - hy));
    for (i32 i = 0; i < 8; ++i)
        for (u32 a : q[i].a) EXPECT_EQ(a, 0x1Eu) << i;
    EXPECT_EQ(q[8].x0, f32(cx - hx));
    EXPECT_EQ(q[8].x1, f32(cx + hx));
    for (u32 a : q[8].a) EXPECT_EQ(a, 0u);
    const Shade& aboveLeft = q[9];
    EXPECT_EQ(aboveLeft.a[0], 0x6Eu);
    EXPECT_EQ(aboveLeft.a[3], 0x2Bu);  // the corner touching the box
    const Shade& below = q[9 + 5];
    EXPECT_EQ(below.a[0], 0x2Bu);
    EXPECT_EQ(below.a[1], 0x2Bu);
    EXPECT_EQ(below.a[2], 0x6Eu);
    EXPECT_EQ(below.y0, f32(cy + hy));
    EXPECT_EQ(below.y1, f32(v.y1 + 1));
    // The cross-hair's thin line down the box, the ticks: 4 of the first gauge, all 10 of the
    // second, each 10 x 2 pixels in alpha 0x50.
    i32 cross = 0, ticks[2] = {0, 0};
    for (const Shade& s : q) {
        if (s.a[0] == 0x0Fu && s.x0 == f32(cx - 1) && s.y0 == f32(cy - hy) && s.y1 == f32(cy + hy)) ++cross;
        if (s.a[0] == 0x50u && s.x1 - s.x0 == 10.0f && s.y1 - s.y0 == 2.0f) ++ticks[s.x0 == f32(cx - hx + 15) ? 0 : 1];
    }
    EXPECT_EQ(cross, 1);
    EXPECT_EQ(ticks[0], 4);
    EXPECT_EQ(ticks[1], 10);
}

// With three or four players the sight skips its shading and its box is the whole view.
TEST_F(ViewOverlayTest, ThreePlayersSightHasNoShadingAndFillsTheView) {
    const Viewport& v = viewOf(p0);
    p0->moveMode = 0x100;
    const i32 saved = g_gameRunningPlayers;
    g_gameRunningPlayers = 3;
    overlay(HUD_KIND_SIGHT);
    const std::vector<Shade> q = shades();
    g_gameRunningPlayers = saved;
    ASSERT_FALSE(q.empty());
    for (const Shade& s : q) EXPECT_NE(s.a[0], 0x1Eu);
    // The first stroke is the thin line across the whole view's height.
    EXPECT_EQ(q[0].y0, f32(v.y0));
    EXPECT_EQ(q[0].y1, f32(v.y1));
    EXPECT_EQ(q[0].a[0], 0x0Fu);
}

// The sight sets the margins to its box for the left gun's row when the left hand holds
// something; the HUD draw gives them back.
TEST_F(ViewOverlayTest, SightMarginsFollowTheLeftHand) {
    p0->moveMode = 0x100;
    const i32 savedState = p0->gunHand[0].state;
    p0->gunHand[0].state = 0;
    overlay(HUD_KIND_SIGHT);
    EXPECT_EQ(g_hudMargins.left, HUD_MARGIN);
    EXPECT_EQ(g_hudMargins.bottom, HUD_MARGIN);
    p0->gunHand[0].state = 1;
    overlay(HUD_KIND_SIGHT);
    const Viewport& v = viewOf(p0);
    const i32 hy = static_cast<i32>(480 * 0.28f), hx = 179;
    EXPECT_EQ(g_hudMargins.left, v.halfWidth - hx + 20);
    EXPECT_EQ(g_hudMargins.right, v.x1 - 20 - (v.x0 + v.halfWidth + hx) + 20);
    EXPECT_EQ(g_hudMargins.bottom, v.y1 - 20 - (v.y0 + v.halfHeight + hy) + 20);
    playerSetHudMarkerForTests(0, HUD_KIND_SIGHT, 1.0f);
    draw(p0);
    EXPECT_EQ(g_hudMargins.left, HUD_MARGIN);
    EXPECT_EQ(g_hudMargins.right, HUD_MARGIN);
    p0->gunHand[0].state = savedState;
}

// The centred sight: its box of 0.8 of the height around the view's centre, a lighter
// shade and no cross-hair or gauges.
TEST_F(ViewOverlayTest, CentredSightHasNoGauges) {
    p0->moveMode = 0x100;
    overlay(15);
    const std::vector<Shade> q = shades();
    ASSERT_GE(q.size(), 8u);
    for (i32 i = 0; i < 8; ++i) EXPECT_EQ(q[i].a[0], 0x2Du);
    for (const Shade& s : q) {
        EXPECT_NE(s.a[0], 0x0Fu);
        EXPECT_NE(s.a[0], 0x50u);
    }
}

// The framed window: shaded all over while the framing is not active, else around the
// player's framing rectangle; nothing with three players.
TEST_F(ViewOverlayTest, FramedWindowShadesAroundTheFraming) {
    const Viewport& v = viewOf(p0);
    playerSetFramingForTests(false, nullptr);
    overlay(24);
    std::vector<Shade> q = shades();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].a[0], 0x0Fu);
    EXPECT_EQ(q[1].a[0], 40u);
    EXPECT_EQ(q[1].x1, f32(v.x1 + 1));
    const i32 window[4] = {200, 150, 440, 330};
    playerSetFramingForTests(true, window);
    overlay(24);
    q = shades();
    playerSetFramingForTests(false, nullptr);
    ASSERT_EQ(q.size(), 17u);
    EXPECT_EQ(q[3].x0, 200.0f);  // above the window
    EXPECT_EQ(q[3].y1, 150.0f);
    EXPECT_EQ(q[8].x1, 440.0f);  // the window cleared in the second pass
    EXPECT_EQ(q[8].a[0], 0u);
    const Shade& right = q[9 + 4];
    EXPECT_EQ(right.x0, 440.0f);
    EXPECT_EQ(right.a[0], 0x2Bu);  // the corners on the window inner, the others outer
    EXPECT_EQ(right.a[1], 40u);
    EXPECT_EQ(right.a[2], 0x2Bu);
    EXPECT_EQ(right.a[3], 40u);
    const i32 saved = g_gameRunningPlayers;
    g_gameRunningPlayers = 3;
    overlay(24);
    EXPECT_TRUE(shades().empty());
    g_gameRunningPlayers = saved;
}

}  // namespace
