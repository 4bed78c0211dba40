/*
 * Checks how viewport records derive their sizes, depth limits and screen mapping. The display
 * mode supplies the full-screen size and the base of the fractions, while the calls without a
 * record argument act on whichever record g_viewCurrent points to. A test therefore selects its
 * record first and then reads the results from it.
 */
#include "core/view.h"

#include <gtest/gtest.h>

#include "platform/win32_frame.h"

namespace {

class Views : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_currentMode;
        // The mode must be set before viewInit and viewReset, which derive the screen and
        // full-screen records from it. viewReset also points the current record back at g_viewFull
        // after a test that selected a local one.
        g_currentMode = {640, 480, 60};
        viewInit();
        viewReset();
    }
    void TearDown() override { g_currentMode = saved_; }
    DisplayMode saved_;
};

TEST_F(Views, ARectangleDerivesCentreSizesAndFractions) {
    struct Case { i32 x0, y0, x1, y1; i32 cx, w, hw, cy, h, hh; f32 fw, fh; };
    // Edges are inclusive, so 10 to 14 is 5 pixels wide; halves round down to 2, and the centre is
    // 10 + 2 = 12. A single row has height 1 and half height 0.
    const Case cases[] = {
        {0, 0, 639, 479, 320, 640, 320, 240, 480, 240, 1.0f, 1.0f},
        {0, 0, 319, 239, 160, 320, 160, 120, 240, 120, 0.5f, 0.5f},
        {10, 20, 14, 24, 12, 5, 2, 22, 5, 2, 5.0f / 640, 5.0f / 480},
        {0, 240, 639, 240, 320, 640, 320, 240, 1, 0, 1.0f, 1.0f / 480},
    };
    for (const Case& c : cases) {
        Viewport v = {};
        viewSetRect(&v, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(v.x0, c.x0);
        EXPECT_EQ(v.x1, c.x1);
        EXPECT_EQ(v.centreX, c.cx) << c.x0 << "," << c.x1;
        EXPECT_EQ(v.width, c.w);
        EXPECT_EQ(v.halfWidth, c.hw);
        EXPECT_EQ(v.centreY, c.cy) << c.y0 << "," << c.y1;
        EXPECT_EQ(v.height, c.h);
        EXPECT_EQ(v.halfHeight, c.hh);
        EXPECT_FLOAT_EQ(v.widthFraction, c.fw);
        EXPECT_FLOAT_EQ(v.heightFraction, c.fh);
        EXPECT_EQ(v.splitH, 0u) << "one player";
        EXPECT_EQ(v.splitV, 0u);
    }
}

TEST_F(Views, TheScreenAndTheFullScreenRecord) {
    g_currentMode = {801, 601, 60};
    viewInit();
    EXPECT_EQ(g_viewScreen.x1, 800);
    EXPECT_EQ(g_viewScreen.centreX, 400);
    EXPECT_EQ(g_viewScreen.halfHeight, 300);
    Viewport other = {};
    viewSetCurrent(&other);
    viewReset();
    EXPECT_EQ(g_viewCurrent, &g_viewFull);
    EXPECT_EQ(g_viewFull.width, 801);
    EXPECT_EQ(g_viewFull.y1, 600);
    EXPECT_EQ(g_viewFull.widthFraction, 1.0f);
    EXPECT_EQ(g_viewFull.depthBase, 8323074.0f);
    EXPECT_EQ(g_viewFull.depthRange, -8323074.0f);
    EXPECT_EQ(g_viewFull.depthScale, 256.0f);
    // The limits fit 1 - base/8388608 and 1 - (base + range)/8388608: here 65534/8388608 and 1,
    // and in the next test 0.5 and 0.25.
    EXPECT_FLOAT_EQ(viewMinZ(&g_viewFull), 65534.0f / 8388608.0f);
    EXPECT_FLOAT_EQ(viewMaxZ(&g_viewFull), 1.0f);
}

TEST_F(Views, DepthRectanglesAndScreenMappingWorkOnTheCurrentRecord) {
    Viewport v = {};
    viewSetCurrent(&v);
    viewSetRectCurrent(100, 50, 299, 149);
    viewSetDepthCurrent(4194304.0f, 2097152.0f, 1.0f);
    EXPECT_EQ(v.width, 200);
    EXPECT_FLOAT_EQ(viewMinZ(&v), 0.5f);
    EXPECT_FLOAT_EQ(viewMaxZ(&v), 0.25f);
    // The centre is (200, 100) and the half sizes are 100 and 50. Screen y grows downwards, so (1,
    // 1) maps to x = 200 + 100 and y = 100 - 50.
    const f32 in[2] = {1.0f, 1.0f};
    f32 out[3];
    viewToScreen3(out, in);
    EXPECT_FLOAT_EQ(out[0], 300.0f);
    EXPECT_FLOAT_EQ(out[1], 50.0f);
    EXPECT_FLOAT_EQ(out[2], 0.001f);
    const f32 mid[2] = {-0.5f, 0.0f};
    viewToScreen(out, mid);
    EXPECT_FLOAT_EQ(out[0], 150.0f);
    EXPECT_FLOAT_EQ(out[1], 100.0f);
}

TEST_F(Views, SwappingWithTheSaveSlotTwiceRestoresBothRecords) {
    Viewport a = {}, b = {};
    viewSetRect(&a, 0, 0, 99, 99);
    viewSetRect(&b, 5, 5, 9, 9);
    viewSetCurrent(&a);
    // The slot now holds the 100-wide record, and the assignment then makes the current one 5
    // wide. Each swap exchanges the two, so an even number of swaps leaves a at 5.
    viewSave();
    *g_viewCurrent = b;
    viewSwapSaved();
    EXPECT_EQ(a.width, 100);
    viewSwapSaved();
    EXPECT_EQ(a.width, 5);
    viewSwapSaved();
    viewSwapSaved();
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.x0, 5);
}

}  // namespace
