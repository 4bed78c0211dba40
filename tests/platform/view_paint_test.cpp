// Viewports applied to the device, and render-texture paint requests.
#include "core/rtpaint.h"
#include "core/view.h"
#include "game/game.h"
#include "platform/dl_fixture.h"

namespace {

// Checks how the drawing layer's state and the device behave around a paint request and when a
// viewport is applied. A test adds the callback under an id and runs that id; the callback
// snapshots the state in force during the paint. The test then compares the snapshot, the null
// output's log of calls and the state left afterwards. Each test starts with an empty request
// list, a zeroed snapshot and level 1.
class PaintRequests : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        rtpaintClear();
        g_gameSetupCurrent = GameSetup{};
        g_gameSetupCurrent.level = 1;
        seen_ = {};
    }
    void TearDown() override {
        // The request list and the game setup are globals that outlive the fixture, so both are
        // reset here too.
        rtpaintClear();
        g_gameSetupCurrent = GameSetup{};
        DlDevice::TearDown();
    }

    struct Seen {
        i32 calls, id;
        u32 arg;
        i32 target, colourMode, depthMode;
        u32 scissor[4];
        GfxSurface* depth;
    };
    // Static because the callback is a plain function pointer with no fixture object to write to.
    static Seen seen_;
    static void paint(i32 id, u32 arg) {
        ++seen_.calls;
        seen_.id = id;
        seen_.arg = arg;
        seen_.target = g_state.renderTarget;
        // Setting the mode also answers the one in force before, which is how it is read here.
        seen_.colourMode = dlSetColourWriteMode(2);
        seen_.depthMode = dlGetDepthMode();
        for (int i = 0; i < 4; ++i) seen_.scissor[i] = g_state.scissor[i];
        seen_.depth = g_dev->currentDepthStencil();
    }
};
PaintRequests::Seen PaintRequests::seen_;

TEST_F(PaintRequests, TheListHoldsSixteenAndAnUnknownIdPaintsNothing) {
    // Ids 0 to 16 make seventeen requests for sixteen places, so id 16 must find nothing to run.
    for (i32 i = 0; i < 17; ++i) rtpaintAdd(i, paint, 0, static_cast<u32>(i));
    EXPECT_EQ(rtpaintCount(), 16);
    rtpaintRun(16);
    EXPECT_EQ(seen_.calls, 0) << "the seventeenth was ignored";
    nullOutputClearCalls();
    rtpaintRun(99);
    EXPECT_EQ(seen_.calls, 0);
    EXPECT_TRUE(nullOutputCalls().empty());
    rtpaintClear();
    EXPECT_EQ(rtpaintCount(), 0);
}

TEST_F(PaintRequests, ATexturePaintsInsideItsOwnTargetAndStatesComeBack) {
    // These settings differ from what the paint should see, so both the switch and the restoration
    // show.
    i32 t = renderTexture(128, 64);
    dlSetScissor(5, 6, 100, 200);
    dlSetDepthMode(4);
    dlSetColourWriteMode(1);
    rtpaintAdd(t, paint, 0, 77);
    nullOutputClearCalls();
    rtpaintRun(t);
    ASSERT_EQ(seen_.calls, 1);
    EXPECT_EQ(seen_.id, t);
    EXPECT_EQ(seen_.arg, 77u);
    EXPECT_EQ(seen_.target, t);
    EXPECT_EQ(seen_.colourMode, 2);
    EXPECT_EQ(seen_.depthMode, 0);
    // The right and bottom edges are the texture's 128 and 64, not the 100 and 200 set above.
    EXPECT_EQ(seen_.scissor[2], 128u);
    EXPECT_EQ(seen_.scissor[3], 64u);
    EXPECT_NE(seen_.depth, nullptr);
    ASSERT_EQ(nullOutputCount(NULLCALL_CLEAR), 1u);
    for (const NullCall& c : nullOutputCalls())
        if (c.kind == NULLCALL_CLEAR) {
            EXPECT_EQ(c.flags, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER);
            EXPECT_EQ(c.argb, 0u);
            EXPECT_EQ(c.c, 128);
        }
    EXPECT_EQ(g_state.renderTarget, -1);
    EXPECT_EQ(dlGetDepthMode(), 4);
    EXPECT_EQ(dlSetColourWriteMode(2), 1);
    i32 l, tp, r, b;
    dlGetScissor(&l, &tp, &r, &b);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(b, 200);
}

TEST_F(PaintRequests, TheFrontEndClearsColourOnlyWithoutADepthBuffer) {
    g_gameSetupCurrent.level = 101;
    GfxSurface* depth = g_dev->currentDepthStencil();
    rtpaintAdd(RTPAINT_BACKBUFFER, paint, 0, 1);
    nullOutputClearCalls();
    rtpaintRun(RTPAINT_BACKBUFFER);
    ASSERT_EQ(seen_.calls, 1);
    EXPECT_EQ(seen_.target, -1) << "the back buffer";
    EXPECT_EQ(seen_.depth, nullptr);
    EXPECT_EQ(seen_.scissor[2], 640u);
    for (const NullCall& c : nullOutputCalls()) {
        if (c.kind == NULLCALL_CLEAR) {
            EXPECT_EQ(c.flags, GFXCLEAR_TARGET);
        }
    }
    // The depth buffer is taken off only for the paint; the same surface must be bound again.
    EXPECT_EQ(g_dev->currentDepthStencil(), depth);

    // The request is still listed after its first run, so it can run again under another setup.
    g_gameSetupCurrent.level = 5;
    g_gameSetupCurrent.flags = 1u << 29;  // no players
    rtpaintRun(RTPAINT_BACKBUFFER);
    EXPECT_EQ(seen_.depth, nullptr);
    EXPECT_EQ(g_dev->currentDepthStencil(), depth);
}

TEST_F(PaintRequests, AViewportIsAppliedWithItsDepthRange) {
    viewInit();
    viewReset();
    viewApplyCurrent();
    GfxViewport vp;
    g_dev->GetViewport(&vp);
    EXPECT_EQ(vp.width, 640u);
    EXPECT_EQ(vp.height, 480u);
    EXPECT_FLOAT_EQ(vp.minZ, 65534.0f / 8388608.0f);
    EXPECT_FLOAT_EQ(vp.maxZ, 1.0f);
    Viewport v = {};
    // The corners are inclusive: 639 - 320 + 1 = 320 wide, 239 - 0 + 1 = 240 high.
    viewSetRect(&v, 320, 0, 639, 239);
    viewSetDepth(&v, 0.0f, 4194304.0f, 256.0f);
    viewApply(&v);
    g_dev->GetViewport(&vp);
    EXPECT_EQ(vp.x, 320u);
    EXPECT_EQ(vp.width, 320u);
    EXPECT_EQ(vp.height, 240u);
    EXPECT_FLOAT_EQ(vp.minZ, 1.0f);
    EXPECT_FLOAT_EQ(vp.maxZ, 0.5f);
    // The range runs backwards here, and the scale is maxZ less minZ: 0.5 - 1.0 = -0.5.
    EXPECT_FLOAT_EQ(g_state.depthScale, -0.5f);
}

}  // namespace
