// The drawing layer on the sdl backend (OpenGL, Mesa's software renderer): a few
// primitives and 2D writers drawn into a real back buffer and read back.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/common/host_internal.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_dl_fixture.h"

namespace {

constexpr u32 W = 640, H = 480;

class DlSdl : public SdlDlDevice {
protected:
    void SetUp() override {
        SdlDlDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dlTestBeginScreen(0xFF000000u);
    }

    // Ends the scene, reads the back buffer and presents it.
    void finish() {
        px_ = dlTestReadScreen();
        ASSERT_EQ(dlPresent(), 1);
    }
    u32 at(u32 x, u32 y) const { return px_[y * W + x] & 0x00FFFFFFu; }
    static bool near(u32 a, u32 b) { return dlTestNearRgbBy(a, b, 3); }

    std::vector<u32> px_;
};

#define EXPECT_PIXEL(x, y, rgb) EXPECT_PRED2(near, at(x, y), rgb) << "at " << (x) << ", " << (y)

TEST_F(DlSdl, RectanglesCoverTheirPixelsFromTheTopLeft) {
    dlDrawRect(10, 10, 110, 60, 0x7F00007Fu);  // full red in the console scale
    dlDrawRectGradF(200, 100, 300, 200, 0x7F00007Fu, 0x7F007F00u, 0x7F7F0000u, 0x7F7F7F7Fu);
    dlDrawLineI(10, 300, 110, 300, 0x7F7F7F7Fu);
    finish();
    EXPECT_PIXEL(10, 10, 0xFF0000u);
    EXPECT_PIXEL(109, 59, 0xFF0000u);
    EXPECT_PIXEL(110, 59, 0x000000u);
    EXPECT_PIXEL(109, 60, 0x000000u);
    EXPECT_PIXEL(9, 10, 0x000000u);
    // Console-order corners: red top-left, green top-right, blue bottom-left, white bottom-right.
    EXPECT_PRED3(dlTestNearRgbBy, at(200, 100), 0xFF0000u, 12);
    EXPECT_PRED3(dlTestNearRgbBy, at(299, 100), 0x00FF00u, 12);
    EXPECT_PRED3(dlTestNearRgbBy, at(200, 199), 0x0000FFu, 12);
    EXPECT_PRED3(dlTestNearRgbBy, at(299, 199), 0xFFFFFFu, 12);
    EXPECT_PIXEL(60, 300, 0xFFFFFFu);
    EXPECT_PIXEL(60, 302, 0x000000u);
}

TEST_F(DlSdl, BlendModesMixWithTheTarget) {
    dlDrawRect(10, 10, 110, 60, 0x00007F7Fu);  // blue
    dlDrawRect(200, 10, 300, 60, 0x00007F7Fu);
    dlSetBlendMode(1);                         // alpha blending: half green over blue
    dlDrawRect(10, 10, 110, 60, 0x007F0040u);
    dlSetBlendMode(2);                         // additive: red onto blue
    dlDrawRect(200, 10, 300, 60, 0x7F00007Fu);
    dlSetBlendMode(0);
    finish();
    EXPECT_PIXEL(50, 30, 0x00807Eu);
    EXPECT_PIXEL(250, 30, 0xFF00FFu);
}

TEST_F(DlSdl, ClearsAndTexturesFromARenderTarget) {
    i32 t = renderTexture(64, 64);
    ASSERT_GE(t, 0);
    dlSetRenderTarget(t);
    dlClearRect(0, 0, 0, 64, 64, 0xFF00FF00u);
    dlClearRect(0, 0, 0, 32, 64, 0xFFFF0000u);  // left half red
    dlSetRenderTarget(-1);
    dlSetTexture(t);
    dlDrawVavRect(400, 10, 464, 74, 0, 0, 16 * 64, 16 * 64, 0x7F7F7F7Fu);
    dlClearColourRect(500, 200, 520, 220, 0x0000FFFFu);  // RGBA blue
    finish();
    EXPECT_PIXEL(410, 40, 0xFF0000u);
    EXPECT_PIXEL(460, 40, 0x00FF00u);
    EXPECT_PIXEL(510, 210, 0x0000FFu);
    EXPECT_PIXEL(499, 210, 0x000000u);
}

TEST_F(DlSdl, TheScissorLimitsDrawing) {
    if (!g_dev->renderState(GFXRS_SCISSORTESTENABLE))
        GTEST_SKIP() << "the start-up effect leaves the scissor test off";
    dlSetScissor(20, 20, 39, 39);
    dlDrawRect(0, 0, 100, 100, 0x7F00007Fu);
    dlSetScissor(0, 0, W - 1, H - 1);
    finish();
    EXPECT_PIXEL(20, 20, 0xFF0000u);
    EXPECT_PIXEL(39, 39, 0xFF0000u);
    EXPECT_PIXEL(40, 39, 0x000000u);
    EXPECT_PIXEL(19, 30, 0x000000u);
}

}  // namespace
