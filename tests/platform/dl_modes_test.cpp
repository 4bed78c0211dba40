// Blend, depth, colour-write and cull modes, scissor, viewport, clears and targets.
#include "platform/dl_fixture.h"

namespace {

// Checks the drawing-state calls on a null device: each test sets a mode, rectangle or target and
// compares the outcome with a table of expected values. Results are read in three places: the
// state cache through gfxstateGet, the device itself through g_dev, and the calls and draws the
// null output records. Cached states reach the device on a flush, so a test that reads render
// states from g_dev flushes first. Many setters return the mode that was current before, and the
// tests use this to prove what was stored.
class DlModes : public DlDevice {
protected:
    // The base class must run first: it resets the log, frame state and game memory that the
    // device is then built on. createDevice ends by clearing the recorded calls, so a test's
    // counts leave out those made during creation.
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
    }
    // Copies the matching records in the order they were made, so the result stays usable while
    // later calls add to the recorded list.
    static std::vector<NullCall> calls(NullCallKind kind) {
        std::vector<NullCall> out;
        for (const NullCall& c : nullOutputCalls())
            if (c.kind == kind) out.push_back(c);
        return out;
    }
};

TEST_F(DlModes, BlendModesSetTheirFourStates) {
    // The last four fields are the values expected on the device. Mode 0 turns blending off but
    // still sets both factors and the operation, so all four are checked for it too.
    struct Case { i32 mode; u32 src, dest, enable, op; };
    // Some modes share all four states: 15 with 1, 16 with 2, 19 with 10 and 27 with 9. For these
    // pairs only the mode number read back tells them apart.
    const Case cases[] = {
        {0, GFXBLEND_SRCALPHA, GFXBLEND_ZERO, 0, GFXBLENDOP_ADD},
        {1, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA, 1, GFXBLENDOP_ADD},
        {2, GFXBLEND_SRCALPHA, GFXBLEND_ONE, 1, GFXBLENDOP_ADD},
        {3, GFXBLEND_SRCALPHA, GFXBLEND_ONE, 1, GFXBLENDOP_REVSUBTRACT},
        {6, GFXBLEND_DESTALPHA, GFXBLEND_INVDESTALPHA, 1, GFXBLENDOP_ADD},
        {8, GFXBLEND_DESTALPHA, GFXBLEND_ONE, 1, GFXBLENDOP_ADD},
        {9, GFXBLEND_DESTALPHA, GFXBLEND_ONE, 1, GFXBLENDOP_REVSUBTRACT},
        {27, GFXBLEND_DESTALPHA, GFXBLEND_ONE, 1, GFXBLENDOP_REVSUBTRACT},
        {10, GFXBLEND_DESTCOLOR, GFXBLEND_SRCALPHA, 1, GFXBLENDOP_ADD},
        {19, GFXBLEND_DESTCOLOR, GFXBLEND_SRCALPHA, 1, GFXBLENDOP_ADD},
        {11, GFXBLEND_ZERO, GFXBLEND_INVSRCALPHA, 1, GFXBLENDOP_ADD},
        {14, GFXBLEND_ONE, GFXBLEND_ZERO, 1, GFXBLENDOP_ADD},
        {15, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA, 1, GFXBLENDOP_ADD},
        {16, GFXBLEND_SRCALPHA, GFXBLEND_ONE, 1, GFXBLENDOP_ADD},
        {24, GFXBLEND_ONE, GFXBLEND_ONE, 1, GFXBLENDOP_ADD},
        {25, GFXBLEND_ZERO, GFXBLEND_SRCCOLOR, 1, GFXBLENDOP_ADD},
        {28, GFXBLEND_DESTCOLOR, GFXBLEND_ONE, 1, GFXBLENDOP_ADD},
    };
    for (const Case& c : cases) {
        dlSetBlendMode(13);  // changes no state: the next mode applies in full
        EXPECT_EQ(dlSetBlendMode(c.mode), 13);
        // The checks below read the device and not the cache, so the pending states have to be
        // sent first.
        gfxstateFlush();
        EXPECT_EQ(g_dev->renderState(GFXRS_SRCBLEND), c.src) << c.mode;
        EXPECT_EQ(g_dev->renderState(GFXRS_DESTBLEND), c.dest) << c.mode;
        EXPECT_EQ(g_dev->renderState(GFXRS_ALPHABLENDENABLE), c.enable) << c.mode;
        EXPECT_EQ(g_dev->renderState(GFXRS_BLENDOP), c.op) << c.mode;
        EXPECT_EQ(dlGetBlendMode(), c.mode);
    }
    // These numbers have no states of their own: they become the current mode but leave the blend
    // states alone.
    for (i32 mode : {4, 5, 7, 12, 13, 17, 18, 20, 21, 22, 23, 26}) {
        // Mode 25 is set first because no other mode in the table above has its factor pair, ZERO
        // and SRCCOLOR. If one of these modes wrote factors of its own, the pair would change.
        dlSetBlendMode(25);
        dlSetBlendMode(mode);
        EXPECT_EQ(dlGetBlendMode(), mode);
        EXPECT_EQ(gfxstateGet(RS_SRCBLEND), static_cast<u32>(GFXBLEND_ZERO)) << mode;
        EXPECT_EQ(gfxstateGet(RS_DESTBLEND), static_cast<u32>(GFXBLEND_SRCCOLOR)) << mode;
    }
}

TEST_F(DlModes, ConstantAlphaLoadsTheTextureFactorForModes15To23) {
    dlSetBlendAlpha(64);
    dlSetBlendMode(2);
    EXPECT_EQ(gfxstateGet(RS_TEXTUREFACTOR), 0u) << "mode 2 does not load it";
    dlSetBlendMode(15);
    // The constant alpha is doubled and put in the top byte: 64 gives 128, and 100 below gives
    // 200.
    EXPECT_EQ(gfxstateGet(RS_TEXTUREFACTOR), 128u << 24);
    dlSetBlendAlpha(100);
    // The mode is already 15, yet setting it again must load the new alpha. A shortcut that
    // skipped an unchanged mode would leave 128 in the factor.
    EXPECT_EQ(dlSetBlendMode(15), 15);
    EXPECT_EQ(gfxstateGet(RS_TEXTUREFACTOR), 200u << 24);
    EXPECT_EQ(dlGetBlendAlpha(), 100);
}

TEST_F(DlModes, DepthModesSetDepthAlphaTestAndStencil) {
    struct Case { i32 mode; u32 zfunc, zwrite; bool alphaTest, stencil; };
    const Case cases[] = {
        {0, GFXCMP_ALWAYS, 0, false, true},     {1, GFXCMP_ALWAYS, 1, false, true},
        {2, GFXCMP_LESSEQUAL, 0, false, false}, {3, GFXCMP_GREATER, 0, false, false},
        {4, GFXCMP_LESSEQUAL, 1, false, true},  {5, GFXCMP_LESSEQUAL, 1, true, true},
        {7, GFXCMP_GREATER, 1, false, true},
    };
    for (const Case& c : cases) {
        // Mode 6 changes no state but becomes the current number, so the mode under test counts as
        // a change and applies in full.
        dlSetDepthMode(6);
        // Depth is switched off by hand so that the check for 1 below proves the mode itself turns
        // it on.
        gfxstateSet(RS_ZENABLE, 0);
        EXPECT_EQ(dlSetDepthMode(c.mode), 6);
        EXPECT_EQ(gfxstateGet(RS_ZENABLE), 1u);
        EXPECT_EQ(gfxstateGet(RS_ZFUNC), c.zfunc) << c.mode;
        EXPECT_EQ(gfxstateGet(RS_ZWRITEENABLE), c.zwrite) << c.mode;
        EXPECT_EQ(gfxstateGet(RS_ALPHATESTENABLE), c.alphaTest ? 1u : 0u) << c.mode;
        EXPECT_EQ(gfxstateGet(RS_STENCILENABLE), c.stencil ? 1u : 0u) << c.mode;
        // Only mode 5 tests alpha; it otherwise expects the same states as mode 4.
        if (c.alphaTest) {
            EXPECT_EQ(gfxstateGet(RS_ALPHAFUNC), static_cast<u32>(GFXCMP_GREATEREQUAL));
            EXPECT_EQ(gfxstateGet(RS_ALPHAREF), 96u);
        }
        // With the function ALWAYS the reference value cannot reject a pixel; what the stencil
        // setup does is write zero where pixels pass.
        if (c.stencil) {
            EXPECT_EQ(gfxstateGet(RS_STENCILFUNC), static_cast<u32>(GFXCMP_ALWAYS));
            EXPECT_EQ(gfxstateGet(RS_STENCILREF), 255u);
            EXPECT_EQ(gfxstateGet(RS_STENCILPASS), static_cast<u32>(GFXSTENCILOP_ZERO));
        }
    }
    // No mode in the table uses NEVER, so it would be overwritten if -1 or 6 touched the depth
    // function.
    gfxstateSet(RS_ZFUNC, GFXCMP_NEVER);
    // Both calls return 7, the last mode of the loop: -1 leaves even the stored number alone,
    // while 6 replaces it, as the final check shows.
    EXPECT_EQ(dlSetDepthMode(-1), 7);
    EXPECT_EQ(dlSetDepthMode(6), 7);
    EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_NEVER)) << "-1 and 6 change nothing";
    EXPECT_EQ(dlGetDepthMode(), 6);
}

TEST_F(DlModes, AlphaDepthTestSetsItsStatesAndForcesTheNextDepthMode) {
    dlSetDepthMode(4);
    // The return value is the depth mode in force before, 4. The stored mode then becomes -1,
    // which matches no real mode, so a later dlSetDepthMode cannot take its number for the current
    // one.
    EXPECT_EQ(dlSetAlphaDepthTest(4, 200, 0, 0, 2, 1), 4);
    EXPECT_EQ(dlGetDepthMode(), -1);
    EXPECT_EQ(gfxstateGet(RS_ALPHATESTENABLE), 1u);
    // The reference is held within limits: 200 arrives as 254, and -3 in the loop below arrives as
    // 0.
    EXPECT_EQ(gfxstateGet(RS_ALPHAREF), 254u);
    EXPECT_EQ(gfxstateGet(RS_ALPHAFUNC), static_cast<u32>(GFXCMP_LESSEQUAL));
    EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_LESSEQUAL));
    EXPECT_EQ(gfxstateGet(RS_ZWRITEENABLE), 1u);

    // Function number 4 is missing here because the call above has already covered it with
    // LESSEQUAL.
    struct Case { i32 alphaTest; u32 func; };
    const Case cases[] = {{1, GFXCMP_NEVER}, {2, GFXCMP_ALWAYS}, {3, GFXCMP_LESS}, {5, GFXCMP_EQUAL},
                          {6, GFXCMP_GREATEREQUAL}, {7, GFXCMP_GREATER}, {8, GFXCMP_NOTEQUAL}};
    for (const Case& c : cases) {
        dlSetAlphaDepthTest(c.alphaTest, -3, 0, 0, 3, 0);
        EXPECT_EQ(gfxstateGet(RS_ALPHAFUNC), c.func) << c.alphaTest;
        EXPECT_EQ(gfxstateGet(RS_ALPHAREF), 0u);
        EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_LESS));
    }
    // The expected values are those left by the last pass of the loop: NOTEQUAL from case 8 and
    // LESS from depth test 3.
    dlSetAlphaDepthTest(9, 10, 0, 0, 4, 0);
    EXPECT_EQ(gfxstateGet(RS_ALPHAFUNC), static_cast<u32>(GFXCMP_NOTEQUAL)) << "9 leaves the function";
    EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_LESS)) << "4 leaves the depth test";
    dlSetAlphaDepthTest(0, 10, 0, 0, 0, 0);
    EXPECT_EQ(gfxstateGet(RS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_ALWAYS));

    // The previous number applies in full again.
    dlSetDepthMode(4);
    // The call before this left ALWAYS with depth writes off, so LESSEQUAL and 1 can only come
    // from mode 4 being applied again, although 4 was also the last mode set by number.
    EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_LESSEQUAL));
    EXPECT_EQ(gfxstateGet(RS_ZWRITEENABLE), 1u);
}

TEST_F(DlModes, ColourWriteModesAreWriteMasks) {
    struct Case { i32 mode; u32 mask, enable; };
    // Bits set in the mask are withheld from writing. 0xFF000000 protects alpha and leaves the
    // three colour channels, 7; 0x00FFFFFF protects colour and leaves alpha, 8; zero protects
    // nothing, 15.
    const Case cases[] = {{0, 0xFFFFFFFFu, 0}, {1, 0xFF000000u, 7}, {2, 0, 15}, {3, 0x00FFFFFFu, 8}};
    i32 previous = dlSetColourWriteMode(2);
    EXPECT_EQ(previous, 2) << "the zero mask of a new device writes everything";
    for (const Case& c : cases) {
        EXPECT_EQ(dlSetColourWriteMode(c.mode), previous);
        EXPECT_EQ(g_state.writeMask, c.mask) << c.mode;
        EXPECT_EQ(gfxstateGet(RS_COLORWRITEENABLE), c.enable) << c.mode;
        previous = c.mode;
    }
    dlSetWriteMask(0x00000001u);
    // One low bit is enough to withhold red, green and blue together, so only alpha, 8, is still
    // written.
    EXPECT_EQ(gfxstateGet(RS_COLORWRITEENABLE), 8u);
    EXPECT_EQ(dlSetColourWriteMode(2), 0) << "any other mask reads as mode 0";
}

TEST_F(DlModes, CullModesAreReadBackFromTheCache) {
    EXPECT_EQ(dlGetCullMode(), 0);
    // Each setter returns the mode it replaces, so the calls here give 0, 1 and 2 in turn while
    // the modes go 1, 2, 0.
    EXPECT_EQ(dlSetCullMode(1), 0);
    EXPECT_EQ(gfxstateGet(RS_CULLMODE), static_cast<u32>(GFXCULL_CW));
    EXPECT_EQ(dlSetCullMode(2), 1);
    EXPECT_EQ(gfxstateGet(RS_CULLMODE), static_cast<u32>(GFXCULL_CCW));
    EXPECT_EQ(dlSetCullMode(0), 2);
    EXPECT_EQ(gfxstateGet(RS_CULLMODE), static_cast<u32>(GFXCULL_NONE));
    EXPECT_EQ(dlGetCullMode(), 0);
}

TEST_F(DlModes, ScissorEdgesAreClampedMendedAndSentOnChange) {
    // The right and bottom edges go in as the last pixel included and are stored one past it, so
    // 639 becomes 640.
    struct Case { i32 l, t, r, b; GfxRect stored; };
    // The right edge plus one is compared with the left. For 10 to 5 that is 6, left of 10, so the
    // columns open to 0 to 640; for 10 to 9 it is 10, an empty span that grows to 11. In the last
    // case 701 is clamped to 640, equals the left edge and grows to 641, one past the target.
    const Case cases[] = {
        {10, 10, 5, 20, {0, 10, 640, 21}},    // reversed columns: the whole width
        {10, 10, 9, 20, {10, 10, 11, 21}},    // zero width grows one pixel
        {-5, -5, 700, 500, {0, 0, 640, 480}},
        {20, 30, 10, 29, {0, 30, 640, 31}},
        {0, 0, 639, 479, {0, 0, 640, 480}},
        {640, 480, 700, 500, {640, 480, 641, 481}},
    };
    for (const Case& c : cases) {
        // A different scissor first makes every case a real change; an unchanged one is not sent
        // to the device.
        dlSetScissor(1, 1, 2, 2);
        dlSetScissor(c.l, c.t, c.r, c.b);
        GfxRect dev;
        g_dev->GetScissorRect(&dev);
        EXPECT_EQ(dev.left, c.stored.left) << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(dev.top, c.stored.top);
        EXPECT_EQ(dev.right, c.stored.right) << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(dev.bottom, c.stored.bottom);
        i32 l, t, r, b;
        dlGetScissor(&l, &t, &r, &b);
        // The getter gives back inclusive edges, one less than stored, so its values can be passed
        // straight to dlSetScissor.
        EXPECT_EQ(r, c.stored.right - 1);
        EXPECT_EQ(b, c.stored.bottom - 1);
        // Read and set again: unchanged, and nothing is sent.
        u32 sent = nullOutputCount(NULLCALL_SET_SCISSOR);
        dlSetScissor(l, t, r, b);
        EXPECT_EQ(nullOutputCount(NULLCALL_SET_SCISSOR), sent);
    }
    // Each output pointer may be null; this call only has to return.
    dlGetScissor(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(DlModes, ViewportsAreClippedToTheTargetAndKeepTheDepthRange) {
    dlSetScissor(10, 10, 100, 100);
    u32 sent = nullOutputCount(NULLCALL_SET_SCISSOR);
    // The part left of the target is cut off and not shifted: -10 to 90 becomes 0 to 90, width 90.
    // Downwards, 20 to 1020 is cut at 480, height 460. The depth range is kept as a scale, 0.75 -
    // 0.25 = 0.5, and an offset, 0.25.
    dlSetViewport(-10, 20, 100, 1000, 0.25f, 0.75f);
    GfxViewport vp;
    g_dev->GetViewport(&vp);
    EXPECT_EQ(vp.x, 0u);
    EXPECT_EQ(vp.y, 20u);
    EXPECT_EQ(vp.width, 90u);
    EXPECT_EQ(vp.height, 460u);
    EXPECT_FLOAT_EQ(vp.minZ, 0.25f);
    EXPECT_FLOAT_EQ(vp.maxZ, 0.75f);
    EXPECT_FLOAT_EQ(g_state.depthScale, 0.5f);
    EXPECT_FLOAT_EQ(g_state.depthOffset, 0.25f);
    EXPECT_EQ(nullOutputCount(NULLCALL_SET_SCISSOR), sent + 1) << "a partial scissor is sent again";

    dlSetScissor(0, 0, 639, 479);
    // Counted again after the scissor change, so that only what the viewport call sends is
    // compared.
    sent = nullOutputCount(NULLCALL_SET_SCISSOR);
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    EXPECT_EQ(nullOutputCount(NULLCALL_SET_SCISSOR), sent) << "a whole-target scissor is not";
}

// The first argument of dlClearRect picks the buffers: 0 clears colour and depth, 2 colour alone.
// Right and bottom are exclusive here, unlike the scissor's, so 40 stays 40 and 700 is clamped to
// 640.
TEST_F(DlModes, ClearsClampTheirRectangleAndChooseTheirBuffers) {
    dlClearRect(0, -5, -5, 700, 500, 0xFF112233u);
    dlClearRect(2, 10, 20, 30, 40, 0x80000000u);
    dlClearColourRect(1, 2, 3, 4, 0x11223344u);
    dlClearDepthRect(-1, 5, 1000, 6);
    std::vector<NullCall> c = calls(NULLCALL_CLEAR);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].a, 0);
    EXPECT_EQ(c[0].c, 640);
    EXPECT_EQ(c[0].d, 480);
    EXPECT_EQ(c[0].flags, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER);
    EXPECT_EQ(c[0].argb, 0xFF112233u);
    EXPECT_EQ(c[1].flags, GFXCLEAR_TARGET);
    EXPECT_EQ(c[1].a, 10);
    EXPECT_EQ(c[1].d, 40);
    // The alpha byte moves from the bottom to the top: 0x11223344 becomes 0x44112233.
    EXPECT_EQ(c[2].argb, 0x44112233u) << "RGBA turned into A8R8G8B8";
    EXPECT_EQ(c[2].flags, GFXCLEAR_TARGET);
    EXPECT_EQ(c[3].flags, GFXCLEAR_ZBUFFER);
    EXPECT_EQ(c[3].a, 0);
    EXPECT_EQ(c[3].c, 640);
    EXPECT_FLOAT_EQ(c[3].z, 1.0f);
}

TEST_F(DlModes, AMaskedColourClearDrawsARectangleAsAClearWould) {
    dlSetColourWriteMode(1);  // colour only: a clear would write the alpha too
    // Blending, depth writes and culling are all set to values that would spoil a plain fill, so
    // the draw must override each of them and put each back afterwards.
    dlSetBlendMode(2);
    dlSetDepthMode(4);
    dlSetCullMode(2);
    size_t before = draws().size();
    dlClearRect(2, 10, 20, 30, 40, 0x80FF0000u);
    EXPECT_EQ(nullOutputCount(NULLCALL_CLEAR), 0u);
    ASSERT_EQ(draws().size(), before + 1);
    const NullDraw& d = lastDraw();
    EXPECT_EQ(d.renderStates[GFXRS_ALPHABLENDENABLE], 0u) << "no blending";
    EXPECT_EQ(d.renderStates[GFXRS_CULLMODE], static_cast<u32>(GFXCULL_NONE));
    EXPECT_EQ(d.renderStates[GFXRS_ZFUNC], static_cast<u32>(GFXCMP_ALWAYS));
    EXPECT_EQ(d.renderStates[GFXRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(d.renderStates[GFXRS_COLORWRITEENABLE], 7u);
    // The colour follows the four position floats, hence byte 16 of the vertex.
    EXPECT_EQ(d.vertexWord(d.firstVertex, 16), 0x80FF0000u) << "the clear's own colour";
    // The fourth vertex is the bottom right corner, so its x and y are the right and bottom of the
    // cleared rectangle.
    EXPECT_EQ(d.vertexFloat(d.firstVertex + 3, 0), 30.0f);
    EXPECT_EQ(d.vertexFloat(d.firstVertex + 3, 4), 40.0f);
    EXPECT_EQ(dlGetBlendMode(), 2);
    EXPECT_EQ(dlGetDepthMode(), 4);
    EXPECT_EQ(dlGetCullMode(), 2);
    // The mode number alone would not show that the state behind it was restored, so the cached
    // blend switch is checked as well.
    EXPECT_EQ(gfxstateGet(RS_ALPHABLENDENABLE), 1u);
}

TEST_F(DlModes, RenderTargetsSwitchSizeViewportAndScissorAndComeBack) {
    i32 t = renderTexture(256, 128);
    GfxSurface* back = g_dev->currentRenderTarget();
    // Taken before the switch: a saved back buffer reference that was not released would show as a
    // higher count at the end.
    u32 live = g_dev->liveResources();
    dlSetRenderTarget(t);
    EXPECT_EQ(g_state.renderTarget, t);
    EXPECT_EQ(g_state.targetWidth, 256u);
    EXPECT_EQ(g_state.targetHeight, 128u);
    // The bound surface is compared through its container, the texture it belongs to, because the
    // table entry holds the texture and not the surface.
    EXPECT_EQ(g_dev->currentRenderTarget()->container(), emGetEntry(t)->texture.get());
    GfxViewport vp;
    g_dev->GetViewport(&vp);
    EXPECT_EQ(vp.width, 256u);
    EXPECT_EQ(vp.height, 128u);
    GfxRect sc;
    g_dev->GetScissorRect(&sc);
    EXPECT_EQ(sc.right, 256);
    EXPECT_EQ(sc.bottom, 128);
    // A draw shows that the output really goes to the texture, beyond what the stored state
    // claims.
    dlDrawRect(0, 0, 10, 10, 0x7F0000FFu);
    EXPECT_EQ(lastDraw().target, emGetEntry(t)->texture->backendId());

    dlSetRenderTarget(-1);
    EXPECT_EQ(g_state.renderTarget, -1);
    EXPECT_EQ(g_dev->currentRenderTarget(), back);
    EXPECT_EQ(g_state.targetWidth, 640u);
    g_dev->GetViewport(&vp);
    EXPECT_EQ(vp.width, 640u);
    EXPECT_EQ(g_state.rendertarg, nullptr);
    EXPECT_EQ(g_dev->liveResources(), live) << "the saved surface reference is given back";

    nullOutputClearCalls();
    dlSetRenderTarget(-1);
    EXPECT_EQ(nullOutputCalls().size(), 0u) << "the back buffer is already the target";
}

TEST_F(DlModes, DepthTargetsSwitchToATextureAndBackToTheSavedSurface) {
    // A table entry whose texture is a depth texture.
    i32 t = renderTexture(256, 128);
    TextureEntry* e = emGetEntry(t);
    GfxTexture* colour = e->texture.get();
    GfxTexture* depthTex = nullptr;
    ASSERT_FALSE(hrFailed(
        g_dev->CreateTexture(256, 128, 1, GFXUSAGE_DEPTHSTENCIL, GFXFMT_D24S8, GFXPOOL_DEFAULT, &depthTex)));
    e->texture = depthTex;
    GfxSurface* back = g_dev->currentDepthStencil();
    ASSERT_NE(back, nullptr);
    // Counted after the depth texture is created, so the comparison at the end covers only
    // references taken by the switches.
    u32 live = g_dev->liveResources();

    dlSetDepthTarget(-1);
    EXPECT_EQ(g_dev->currentDepthStencil(), back) << "the back buffer's depth is already bound";
    dlSetDepthTarget(t);
    EXPECT_EQ(g_state.depthTarget, t);
    ASSERT_NE(g_dev->currentDepthStencil(), nullptr);
    EXPECT_EQ(g_dev->currentDepthStencil()->container(), depthTex);
    dlSetDepthTarget(t);  // a second switch keeps the first saved surface
    // One switch back undoes both switches to the texture, as the saved surface is the one from
    // before the first.
    dlSetDepthTarget(-1);
    EXPECT_EQ(g_state.depthTarget, -1);
    EXPECT_EQ(g_dev->currentDepthStencil(), back);
    EXPECT_EQ(g_state.zbuffertarg, nullptr);
    EXPECT_EQ(g_dev->liveResources(), live) << "the saved surface reference is given back";

    e->texture = colour;
    depthTex->Release();
}

TEST_F(DlModes, AScreenshotIsTheBackBufferAsABmpFile) {
    // The whole back buffer becomes black first, so every pixel outside the small corner has a
    // known value.
    dlClearRect(0, 0, 0, 640, 480, 0xFF000000u);
    dlClearRect(0, 0, 0, 10, 5, 0xFF102030u);  // the top-left corner
    std::string path = ::testing::TempDir() + "orvane_dl_shot_" + std::to_string(getpid()) + ".bmp";
    std::remove(path.c_str());
    dlSaveScreenshot(path.c_str());
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The file header and info header take 54 bytes, followed by 640 * 480 pixels of three bytes.
    // The spare 16 bytes leave room for a slightly longer file, as only a minimum size is
    // required.
    std::vector<u8> bmp(54 + 640 * 480 * 3 + 16);
    size_t n = std::fread(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_GE(n, 54u + 640 * 480 * 3);
    // BMP fields are little-endian, so the lowest byte comes first. Offset 10 holds where the
    // pixels start, 18 the width and 22 the height.
    auto word = [&](size_t at) { return u32(bmp[at]) | u32(bmp[at + 1]) << 8 | u32(bmp[at + 2]) << 16 | u32(bmp[at + 3]) << 24; };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(word(18), 640u);
    EXPECT_EQ(static_cast<i32>(word(22)) < 0 ? -static_cast<i32>(word(22)) : static_cast<i32>(word(22)), 480);
    EXPECT_EQ(bmp[28], 24) << "bits per pixel";
    // Rows of a BMP file run from the bottom unless its height is negative.
    bool topDown = static_cast<i32>(word(22)) < 0;
    // In a bottom-up file picture row 0 is stored last, as row 479. The bytes of a pixel are
    // stored blue, green, red and are put together here as 0xRRGGBB.
    auto pixel = [&](u32 x, u32 y) {
        u32 row = topDown ? y : 479 - y;
        size_t at = word(10) + static_cast<size_t>(row) * 640 * 3 + x * 3;  // 1920 bytes: no padding
        return u32(bmp[at + 2]) << 16 | u32(bmp[at + 1]) << 8 | bmp[at];
    };
    EXPECT_EQ(pixel(0, 0), 0x102030u);
    // Pixel (9, 4) is the last one inside the 10 by 5 clear; the next two checks step one column
    // right and one row down, which catches a flipped picture or an edge off by one.
    EXPECT_EQ(pixel(9, 4), 0x102030u);
    EXPECT_EQ(pixel(10, 4), 0u);
    EXPECT_EQ(pixel(9, 5), 0u);
    EXPECT_EQ(pixel(639, 479), 0u);
}

TEST_F(DlModes, DetachingTheDepthSurfaceKeepsItForTheRestore) {
    GfxSurface* depth = g_dev->currentDepthStencil();
    ASSERT_NE(depth, nullptr);
    dlDetachDepth();
    EXPECT_EQ(g_dev->currentDepthStencil(), nullptr);
    dlDetachDepth();  // a second detach must not lose the kept surface
    dlRestoreDepth();
    EXPECT_EQ(g_dev->currentDepthStencil(), depth);
    // With nothing kept any more, a second restore must leave the bound surface in place and not
    // bind null.
    dlRestoreDepth();
    EXPECT_EQ(g_dev->currentDepthStencil(), depth);
}

TEST_F(DlModes, ScenesAndPresentation) {
    EXPECT_EQ(dlBeginScene(), 1);
    // A scene is already open, so a second begin is refused with 0; it has to be ended before
    // another can start.
    EXPECT_EQ(dlBeginScene(), 0);
    dlEndScene();
    EXPECT_EQ(dlPresent(), 1);
    EXPECT_EQ(nullOutputCount(NULLCALL_PRESENT), 1u);
}

}  // namespace
