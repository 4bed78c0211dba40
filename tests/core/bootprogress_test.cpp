// The loading bar: phase layout, geometry and segment levels at given fractions, and when
// it redraws and presents a frame of its own.
#include "core/fonttest.h"
#include "core/time.h"
#include "core/view.h"

#include <unistd.h>

#include <cmath>

namespace {

class LoadingBar : public FontDevice {
protected:
    void SetUp() override {
        FontDevice::SetUp();
        bootProgressResetForTests();
        savedStep_ = frameStepF;
        frameStepF = 15.0f;  // a rate of 0.25: every level reaches its target in one draw
    }
    void TearDown() override {
        frameStepF = savedStep_;
        bootProgressResetForTests();
        FontDevice::TearDown();
    }
    static void waitFrame() { usleep(20000); }
    // Stops the bar's timer and sets it to read `seconds`: its counter rate is so high that
    // the counter itself adds nothing, and the reading is then minus the start.
    static void clockAt(f64 seconds) {
        g_bootProgress.timer.ticksPerSecond = 1e300;
        g_bootProgress.timer.start = -seconds;
    }
    static u32 presents() { return nullOutputPresents(); }
    // The 23 segment alphas of the last draw, leftmost first.
    static std::vector<u32> alphas() {
        const std::vector<SeenQuad> q = rectQuads();
        std::vector<u32> a(BOOT_SEGMENT_COUNT, 999);
        if (q.size() < 1u + BOOT_SEGMENT_COUNT) return a;
        for (i32 i = 0; i < BOOT_SEGMENT_COUNT; ++i)  // drawn from the right
            a[BOOT_SEGMENT_COUNT - 1 - i] = q[q.size() - BOOT_SEGMENT_COUNT + i].argb >> 24;
        return a;
    }
    f32 savedStep_ = 0.0f;
};

TEST_F(LoadingBar, SequencesLayThePhasesOut) {
    bootProgressBeginSequence(0);
    const BootProgress& b = g_bootProgress;
    const f32 starts[5] = {0.0f, 1.0f / 3, 2.0f / 3, 5.0f / 6, 0.93333f};
    const f32 widths[5] = {1.0f / 3, 1.0f / 3, 1.0f / 6, 0.1f, 0.066667f};
    const i32 phases[5] = {0, 1, 2, 4, 5};
    for (i32 i = 0; i < 5; ++i) {
        EXPECT_NEAR(b.phaseStart[phases[i]], starts[i], 1e-4) << phases[i];
        EXPECT_NEAR(b.phaseWidth[phases[i]], widths[i], 1e-4) << phases[i];
    }
    EXPECT_FLOAT_EQ(b.phaseStart[6], 1.0f);
    EXPECT_FLOAT_EQ(b.phaseWidth[6], 0.0f);

    bootProgressBeginSequence(1);
    const i32 restart[3] = {3, 4, 5};
    const f32 rs[3] = {0.0f, 0.5f, 0.8f}, rw[3] = {0.5f, 0.3f, 0.2f};
    for (i32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.phaseStart[restart[i]], rs[i], 1e-5);
        EXPECT_NEAR(b.phaseWidth[restart[i]], rw[i], 1e-5);
    }
    EXPECT_FLOAT_EQ(b.phaseStart[1], 0.0f);                 // not in the list: starts at 0
    EXPECT_NEAR(b.phaseWidth[1], 1.0f / 3, 1e-5);          // and keeps its last width
}

TEST_F(LoadingBar, GeometryAndColoursFollowTheScreen) {
    const BootProgressGeometry g = bootProgressGeometry(640, 480);
    EXPECT_EQ(g.segment, 7);
    EXPECT_EQ(g.gap, 2);
    EXPECT_EQ(g.x0, 80);
    EXPECT_EQ(g.y0, 416);
    const BootProgressGeometry h = bootProgressGeometry(1024, 768);
    EXPECT_EQ(h.segment, 12);
    EXPECT_EQ(h.gap, 4);
    EXPECT_EQ(h.x0, 128);
    EXPECT_EQ(bootProgressSegmentColour(0), 0x7F7F7F7Fu);
    EXPECT_EQ(bootProgressSegmentColour(22), 0x0060687Fu);

    bootProgressBeginSequence(0);
    bootProgressSetPhase(1);
    bootProgressEnable(1);
    bootProgressSet(0.5f);
    const std::vector<SeenQuad> q = rectQuads();
    ASSERT_EQ(q.size(), 1u + BOOT_SEGMENT_COUNT);
    EXPECT_FLOAT_EQ(q[0].x0, 80.0f);  // the dark band under the bar
    EXPECT_FLOAT_EQ(q[0].x1, 80.0f + 23 * 9);
    EXPECT_FLOAT_EQ(q[0].y0, 416.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 480.0f);
    EXPECT_EQ(q[0].argb, 0x80000000u);
    const SeenQuad& rightmost = q[1];
    EXPECT_FLOAT_EQ(rightmost.x0, 80.0f + 22 * 9);
    EXPECT_FLOAT_EQ(rightmost.x1, 80.0f + 22 * 9 + 7);
    EXPECT_FLOAT_EQ(rightmost.y1, 424.0f);
    EXPECT_EQ(rightmost.argb & 0xFFFFFF, 0x006068u);
    EXPECT_EQ(presents(), 1u);
    EXPECT_EQ(nullOutputCount(NULLCALL_CLEAR), 1u);
}

// A rectangle given for the coming loads: the segments share its width three to one with
// their gaps and take its height; an empty one gives the screen's own place back.
TEST_F(LoadingBar, AGivenRectangleHoldsTheBar) {
    bootProgressSetRect(60, 429, 392, 8);
    const BootProgressGeometry g = bootProgressGeometry(640, 480);
    EXPECT_EQ(g.segment, 12);
    EXPECT_EQ(g.gap, 5);
    EXPECT_EQ(g.x0, 60);
    EXPECT_EQ(g.y0, 429);
    EXPECT_EQ(g.height, 8);

    bootProgressSetRect(100, 200, 230, 20);
    bootProgressBeginSequence(0);
    bootProgressSetPhase(1);
    bootProgressEnable(1);
    bootProgressSet(0.5f);
    const std::vector<SeenQuad> q = rectQuads();
    ASSERT_EQ(q.size(), 1u + BOOT_SEGMENT_COUNT);
    EXPECT_FLOAT_EQ(q[0].x0, 100.0f);
    EXPECT_FLOAT_EQ(q[0].x1, 100.0f + 23 * 10);
    EXPECT_FLOAT_EQ(q[0].y0, 200.0f);
    const SeenQuad& rightmost = q[1];
    EXPECT_FLOAT_EQ(rightmost.x0, 100.0f + 22 * 10);
    EXPECT_FLOAT_EQ(rightmost.x1, 100.0f + 22 * 10 + 7);
    EXPECT_FLOAT_EQ(rightmost.y0, 200.0f);
    EXPECT_FLOAT_EQ(rightmost.y1, 220.0f);

    bootProgressSetRect(0, 0, 0, 8);
    const BootProgressGeometry d = bootProgressGeometry(640, 480);
    EXPECT_EQ(d.x0, 80);
    EXPECT_EQ(d.y0, 416);
    EXPECT_EQ(d.height, BOOT_SEGMENT_HEIGHT);
}

TEST_F(LoadingBar, SegmentsLightUpToTheFraction) {
    bootProgressBeginSequence(0);
    bootProgressSetPhase(1);
    bootProgressEnable(1);
    bootProgressSet(0.5f);  // overall 0.5: segments 0..11
    std::vector<u32> a = alphas();
    for (i32 k = 0; k <= 8; ++k) EXPECT_EQ(a[k], 128u) << k;
    for (i32 k = 12; k < BOOT_SEGMENT_COUNT; ++k) EXPECT_EQ(a[k], 16u) << k;
    // The leading edge: the three rightmost lit segments glow at three phases.
    const f32 edge[3] = {2.0f / 3, 1.0f, 4.0f / 3};
    for (i32 i = 0; i < 3; ++i) {
        const f32 level = (std::sin(edge[i] * 6.2831853f) + 1.0f) * 0.5f;
        EXPECT_NEAR(static_cast<f32>(a[11 - i]), std::trunc(level * 112 + 16), 1.0f) << 11 - i;
    }

    // Past 1.0 of the last phase every segment is fully lit at once, whatever the rate.
    frameStepF = 1.0f;
    waitFrame();
    nullOutputClearCalls();
    bootProgressSetPhase(5);
    bootProgressSet(3.0f);
    EXPECT_FLOAT_EQ(g_bootProgress.lastSet, 1.0f);
    a = alphas();
    for (i32 k = 0; k < BOOT_SEGMENT_COUNT; ++k) EXPECT_EQ(a[k], 128u) << k;

    // Going back clears the levels: the lit part ramps up again from nothing.
    waitFrame();
    nullOutputClearCalls();
    bootProgressSetPhase(0);
    bootProgressSet(0.3f);  // overall 0.1: segments 0..2, all on the leading edge
    a = alphas();
    EXPECT_LT(a[0], 40u);
    EXPECT_EQ(a[5], 16u);
}

TEST_F(LoadingBar, RedrawsAtMostOncePerFrameTime) {
    bootProgressBeginSequence(0);
    bootProgressSetPhase(1);
    bootProgressEnable(1);
    bootProgressSet(0.1f);  // never drawn before: drawn at once, and the bar's timer starts
    ASSERT_EQ(presents(), 1u);
    clockAt(0.0);
    bootProgressSet(0.2f);  // the same instant: held back
    EXPECT_EQ(presents(), 1u);
    EXPECT_FLOAT_EQ(g_bootProgress.lastSet, 0.2f);
    clockAt(BOOT_REDRAW_SECONDS * 0.9);
    bootProgressSet(0.25f);  // still within one frame time of the first draw
    EXPECT_EQ(presents(), 1u);
    clockAt(BOOT_REDRAW_SECONDS * 1.1);
    bootProgressSet(0.3f);
    EXPECT_EQ(presents(), 2u);
    EXPECT_FLOAT_EQ(g_bootProgress.lastDrawn, 0.3f);

    // A run of calls 2 ms apart redraws every frame time, counted from the last draw:
    // nine calls (18 ms) pass between draws, so 50 calls give 5 draws.
    nullOutputClearCalls();
    const f64 t0 = BOOT_REDRAW_SECONDS * 1.1;
    f32 f = 0.3f;
    for (i32 i = 1; i <= 50; ++i) {
        clockAt(t0 + 0.002 * i);
        bootProgressSet(f += 0.0001f);
    }
    EXPECT_EQ(presents(), 5u);
}

TEST_F(LoadingBar, DisabledItRedrawsOnlyAChangedFraction) {
    bootProgressBeginSequence(0);
    bootProgressSetPhase(1);
    bootProgressEnable(0);
    bootProgressSet(0.4f);
    EXPECT_EQ(presents(), 1u);
    waitFrame();
    bootProgressSet(0.4f);
    EXPECT_EQ(presents(), 1u);
    bootProgressSet(0.5f);
    EXPECT_EQ(presents(), 2u);
    bootProgressEnable(1);
    waitFrame();
    bootProgressSet(0.5f);
    EXPECT_EQ(presents(), 3u);
}

// The level start's loaders report into their phases: the bar presents frames from inside
// them and only moves forward from one loader to the next.
TEST_F(LoadingBar, ThePreloadPassesAdvanceTheBarThroughTheirPhases) {
    textPreload();  // three font textures, none of them in this data folder
    ASSERT_EQ(preloadGetCount(), 3);
    bootProgressBeginSequence(0);
    const BootProgress& b = g_bootProgress;

    preloadExec();
    EXPECT_GE(presents(), 1u);  // the first third at least
    EXPECT_EQ(b.phase, BOOT_PHASE_PRELOAD);
    EXPECT_FLOAT_EQ(b.lastSet, 1.0f);
    EXPECT_EQ(b.enabled, 0);    // switched off again at its end
    const f32 start = b.phaseStart[BOOT_PHASE_PRELOAD], width = b.phaseWidth[BOOT_PHASE_PRELOAD];
    EXPECT_GE(b.overallLastDrawn, start + width / 3.0f - 1e-5f);
    EXPECT_LE(b.overallLastDrawn, start + width + 1e-5f);
    const f32 afterPreload = b.overallLastDrawn;

    waitFrame();
    const u32 before = presents();
    preloadPass2Exec();  // the texture pass: nothing queued, its start is drawn
    EXPECT_GT(presents(), before);
    EXPECT_EQ(b.phase, BOOT_PHASE_TEXTURES);
    EXPECT_GE(b.overallLastDrawn, b.phaseStart[BOOT_PHASE_TEXTURES] - 1e-5f);
    EXPECT_GT(b.overallLastDrawn, afterPreload);
    EXPECT_EQ(b.enabled, 0);
}

TEST_F(LoadingBar, TheFrameHasItsOwnViewportAndRestoresTheCurrentOne) {
    Viewport mine{};
    viewSetRect(&mine, 10, 10, 99, 99);
    viewSetCurrent(&mine);
    bootProgressEnable(1);
    bootProgressSet(0.5f);
    EXPECT_EQ(g_viewCurrent, &mine);
    bool fullScreen = false;
    for (const NullCall& c : nullOutputCalls())
        if (c.kind == NULLCALL_SET_VIEWPORT && c.a == 0 && c.b == 0 && c.c == 640 && c.d == 480) fullScreen = true;
    EXPECT_TRUE(fullScreen);
    viewSetCurrent(&g_viewFull);
}

}  // namespace
