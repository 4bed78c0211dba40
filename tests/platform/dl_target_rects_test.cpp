// A change of render target leaves the device (and every draw after it) with the rectangles
// the draw list means: the target's used square and the view's depth range going in, the
// view's own viewport and the whole screen coming back, whatever the device held before.
#include <cstring>

#include "platform/dl_fixture.h"

namespace {

class DlTargetRects : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
    }
    static bool sameViewport(const GfxViewport& a, const GfxViewport& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static bool sameRect(const GfxRect& a, const GfxRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(DlTargetRects, TargetsGoInAndComeBackWithTheirRectangles) {
    struct Case {
        i32 w, h;                    // the texture's used size
        i32 vx, vy, vw, vh;          // the view's viewport before
        f32 minZ, maxZ;
        i32 sl, st, sr, sb;          // the view's scissor before (inclusive)
    };
    const Case cases[] = {
        {256, 256, 0, 0, 640, 480, 0.0f, 1.0f, 0, 0, 639, 479},     // the whole screen, a square texture
        {256, 256, 0, 0, 640, 480, 0.25f, 0.75f, 0, 0, 639, 479},   // the view's depth range goes with it
        {200, 100, 0, 0, 640, 480, 0.0f, 1.0f, 0, 0, 639, 479},     // used size below a power of two
        {256, 128, 10, 20, 300, 200, 0.0f, 1.0f, 10, 20, 309, 219}, // a partial view and scissor
        {64, 64, 0, 0, 640, 480, 0.0f, 0.5f, 5, 5, 100, 100},
    };
    for (const Case& c : cases) {
        const i32 t = renderTexture(c.w, c.h);
        ASSERT_GE(t, 0);
        dlSetViewport(c.vx, c.vy, c.vw, c.vh, c.minZ, c.maxZ);
        dlSetScissor(c.sl, c.st, c.sr, c.sb);
        GfxViewport view = {};
        g_dev->GetViewport(&view);

        dlSetRenderTarget(t);
        const GfxViewport inside = {0, 0, static_cast<u32>(c.w), static_cast<u32>(c.h), c.minZ, c.maxZ};
        const GfxRect whole = {0, 0, c.w, c.h};
        GfxViewport vp = {};
        GfxRect sc = {};
        g_dev->GetViewport(&vp);
        g_dev->GetScissorRect(&sc);
        EXPECT_TRUE(sameViewport(vp, inside)) << c.w << "x" << c.h << " depth " << c.minZ << ".." << c.maxZ;
        EXPECT_TRUE(sameRect(sc, whole)) << c.w << "x" << c.h << ": " << sc.right << "," << sc.bottom;
        dlDrawRect(0, 0, 10, 10, 0x7F0000FFu);
        EXPECT_TRUE(sameViewport(lastDraw().viewport, inside)) << c.w;
        EXPECT_TRUE(sameRect(lastDraw().scissor, whole)) << c.w;
        i32 l, tp, r, b;
        dlGetScissor(&l, &tp, &r, &b);
        EXPECT_EQ(r, c.w - 1);
        EXPECT_EQ(b, c.h - 1);

        dlSetRenderTarget(-1);
        const GfxRect screen = {0, 0, 640, 480};
        g_dev->GetViewport(&vp);
        g_dev->GetScissorRect(&sc);
        EXPECT_TRUE(sameViewport(vp, view)) << c.vx << "," << c.vy << " " << c.vw << "x" << c.vh;
        EXPECT_TRUE(sameRect(sc, screen));
        dlDrawRect(0, 0, 10, 10, 0x7F0000FFu);
        EXPECT_TRUE(sameViewport(lastDraw().viewport, view)) << c.vw;
        EXPECT_TRUE(sameRect(lastDraw().scissor, screen)) << c.vw;
        dlGetScissor(&l, &tp, &r, &b);
        EXPECT_EQ(r, 639);
        EXPECT_EQ(b, 479);
    }
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
}

}  // namespace
