/*
 * Checks the cache that stands before the device's render states. gfxstateSet notes a request and
 * returns the one before it, gfxstateFlush sends the rows whose request differs from the value
 * last sent, and gfxstateApplyAll sends the table's current values and drops what was pending. A
 * flush also binds the stage textures, even with no row dirty. The tests write to g_dev directly
 * to plant values the cache does not know of, then read them back to see what a flush really sent.
 * Each test creates its device first, which leaves the cache clean.
 */
#include "platform/dl_fixture.h"

namespace {

class GfxStateCache : public DlDevice {};

// Pairs of device state and start value, in the order of the RS_ indices: row i is compared with
// RenderStates[i], so a state added to the table needs its row at the same place here.
const u32 START_STATES[RS_COUNT][2] = {
    {GFXRS_ALPHABLENDENABLE, 1}, {GFXRS_ALPHAFUNC, GFXCMP_GREATER}, {GFXRS_ALPHAREF, 96},
    {GFXRS_ALPHATESTENABLE, 0},  {GFXRS_BLENDOP, GFXBLENDOP_ADD},   {GFXRS_COLORWRITEENABLE, 15},
    {GFXRS_CULLMODE, GFXCULL_NONE}, {GFXRS_DESTBLEND, GFXBLEND_ZERO}, {GFXRS_FOGENABLE, 0},
    {GFXRS_SPECULARENABLE, 0},   {GFXRS_SRCBLEND, GFXBLEND_SRCALPHA}, {GFXRS_STENCILENABLE, 0},
    {GFXRS_STENCILFUNC, GFXCMP_ALWAYS}, {GFXRS_STENCILZFAIL, GFXSTENCILOP_KEEP},
    {GFXRS_STENCILFAIL, GFXSTENCILOP_KEEP}, {GFXRS_STENCILPASS, GFXSTENCILOP_KEEP}, {GFXRS_STENCILREF, 0},
    {GFXRS_TEXTUREFACTOR, 0},    {GFXRS_WRAP0, 0}, {GFXRS_WRAP1, 0}, {GFXRS_WRAP2, 0}, {GFXRS_WRAP3, 0},
    {GFXRS_ZENABLE, 1},          {GFXRS_ZFUNC, GFXCMP_LESSEQUAL}, {GFXRS_ZWRITEENABLE, 1},
};

TEST_F(GfxStateCache, TheDeviceStartsWithTheTableAfterApplyAll) {
    createDevice();
    for (int i = 0; i < RS_COUNT; ++i) {
        EXPECT_EQ(RenderStates[i].m_D3DRS, START_STATES[i][0]) << i;
        EXPECT_EQ(g_dev->renderState(START_STATES[i][0]), START_STATES[i][1]) << i;
        EXPECT_EQ(gfxstateGet(i), START_STATES[i][1]) << i;
    }
    EXPECT_EQ(gfxstateIsDirty(), 0);
}

TEST_F(GfxStateCache, OnlyTheFinalRequestThatDiffersReachesTheDevice) {
    createDevice();
    // A value behind the cache's back shows whether the flush sent the row.
    g_dev->SetRenderState(GFXRS_ZFUNC, 99);
    EXPECT_EQ(gfxstateSet(RS_ZFUNC, GFXCMP_ALWAYS), GFXCMP_LESSEQUAL);
    EXPECT_EQ(gfxstateIsDirty(), 1);
    gfxstateSet(RS_ZFUNC, GFXCMP_LESSEQUAL);  // back to what the device holds
    EXPECT_EQ(gfxstateIsDirty(), 0);
    gfxstateFlush();
    EXPECT_EQ(g_dev->renderState(GFXRS_ZFUNC), 99u) << "a row set and set back is not sent";

    EXPECT_EQ(gfxstateSet(RS_SRCBLEND, GFXBLEND_ONE), GFXBLEND_SRCALPHA);
    // The value returned is the last request, ONE, although it was never sent and the device still
    // holds SRCALPHA.
    EXPECT_EQ(gfxstateSet(RS_SRCBLEND, GFXBLEND_DESTCOLOR), GFXBLEND_ONE);
    gfxstateSet(RS_STENCILREF, 7);
    gfxstateFlush();
    EXPECT_EQ(g_dev->renderState(GFXRS_SRCBLEND), GFXBLEND_DESTCOLOR);
    EXPECT_EQ(g_dev->renderState(GFXRS_STENCILREF), 7u);
    EXPECT_EQ(RenderStates[RS_SRCBLEND].m_Current, GFXBLEND_DESTCOLOR);
    EXPECT_EQ(gfxstateIsDirty(), 0);
    // A row that was sent must also be unlinked from the list of pending rows.
    EXPECT_EQ(RenderStates[RS_SRCBLEND].next, nullptr);
}

TEST_F(GfxStateCache, AFlushBindsTheStageTexturesAndTheirAddressing) {
    createDevice();
    i32 t = renderTexture(64, 64);  // render textures clamp
    ASSERT_GE(t, 0);
    g_state.stageTextures[0] = t;
    g_state.stageTextures[1] = -1;
    // MIRROR is neither of the modes an entry can ask for here, so CLAMP afterwards must have come
    // from the flush.
    g_dev->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_MIRROR);
    gfxstateFlush();  // nothing dirty
    EXPECT_EQ(g_dev->texture(0), emGetEntry(t)->texture.get());
    EXPECT_EQ(g_dev->samplerState(0, GFXSAMP_ADDRESSU), GFXTADDRESS_CLAMP);
    EXPECT_EQ(g_dev->samplerState(0, GFXSAMP_ADDRESSV), GFXTADDRESS_CLAMP);
    EXPECT_EQ(g_dev->texture(1), nullptr);

    // The stage keeps the same texture index; only its entry changes, and the next flush has to
    // notice that too.
    emGetEntry(t)->clampU = 0;
    gfxstateFlush();
    EXPECT_EQ(g_dev->samplerState(0, GFXSAMP_ADDRESSU), GFXTADDRESS_WRAP);
}

TEST_F(GfxStateCache, ATwoTextureDeviceBindsOnlyStagesZeroAndOne) {
    createDevice(2);
    i32 t = renderTexture(32, 32);
    GfxTexture* tex = emGetEntry(t)->texture.get();
    g_dev->SetTexture(2, tex);
    for (i32& s : g_state.stageTextures) s = -1;
    g_state.stageTextures[2] = t;
    gfxstateFlush();
    EXPECT_EQ(g_dev->texture(0), nullptr);
    EXPECT_EQ(g_dev->texture(2), tex) << "stage 2 is beyond the device";
}

TEST_F(GfxStateCache, ApplyAllDropsPendingRequestsAndSaveRestoreRequestsAgain) {
    createDevice();
    gfxstateSave();
    gfxstateSet(RS_CULLMODE, GFXCULL_CW);
    gfxstateSet(RS_TEXTUREFACTOR, 0x11);
    gfxstateApplyAll();
    // The pending CW request is gone, and the row reads as the value last sent.
    EXPECT_EQ(gfxstateGet(RS_CULLMODE), static_cast<u32>(GFXCULL_NONE));
    EXPECT_EQ(gfxstateIsDirty(), 0);

    gfxstateSet(RS_ZWRITEENABLE, 0);
    gfxstateFlush();
    // Restoring only makes requests: the device keeps the flushed 0 until the next flush, hence
    // the dirty mark.
    gfxstateRestore();  // asks for the saved 1 again
    EXPECT_EQ(gfxstateGet(RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(gfxstateIsDirty(), 1);
    gfxstateFlush();
    EXPECT_EQ(g_dev->renderState(GFXRS_ZWRITEENABLE), 1u);
}

// A state the device refuses is reported with the cache's own call text, and the row
// still counts as sent: it does not stay on the list to be sent at every draw.
TEST_F(GfxStateCache, ARefusedStateIsReportedAndStillTakenAsSent) {
    createDevice();
    openLog();
    const u32 state = RenderStates[RS_FOGENABLE].m_D3DRS;
    RenderStates[RS_FOGENABLE].m_D3DRS = GFX_RENDER_STATES + 1;  // beyond what the device keeps
    gfxstateSet(RS_FOGENABLE, 1);
    gfxstateFlush();
    EXPECT_EQ(RenderStates[RS_FOGENABLE].m_Current, 1u);
    EXPECT_EQ(gfxstateIsDirty(), 0);
    gfxstateApplyAll();
    // The table is global, so the row gets its real state number back before the checks, for the
    // tests that follow.
    RenderStates[RS_FOGENABLE].m_D3DRS = state;
    std::string log = logText();
    EXPECT_NE(log.find("win32_gfxstate.cpp"), std::string::npos) << log;
    // The flush and gfxstateApplyAll each make their own call, so the refused state is reported
    // with two different texts.
    EXPECT_NE(log.find("'g_dev->SetRenderState( s->m_D3DRS, s->m_Set )'"), std::string::npos) << log;
    EXPECT_NE(log.find("'g_dev->SetRenderState( RenderStates[i].m_D3DRS, RenderStates[i].m_Current )'"),
              std::string::npos)
        << log;
}

}  // namespace
