// The numbered blend, depth, colour-write and cull modes, scissor, viewport, clears,
// render and depth targets, scenes and presentation.
#include <cstring>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/win32_dl_internal.h"
#include "platform/win32_frame.h"
#include "platform/win32_gfxstate.h"

namespace {

// Turns small numbered modes into device render states, and keeps in g_state a record of what was
// last set. The setters return the previous mode or mask so a caller can put it back, and several
// skip the device when the record shows no change, so state sent around them would go unnoticed.
// Render target, viewport and scissor depend on each other: a target change updates the target
// size first, then the scissor, then clips the viewport against that size. Clears, depth targets,
// scenes, presentation and screenshots go straight to the device, except a masked colour clear,
// which is drawn as a rectangle through the same modes.
struct BlendRow {
    i32 mode;
    u32 src, dest, enable, op;
};

// Modes without a row, such as 4, 5 and 7, are still accepted by dlSetBlendMode, which then leaves
// the device's blend states alone. A new row needs a mode from 0 to 31, or BlendIndex passes over
// it.
constexpr BlendRow BLEND_MODES[] = {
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

// The row of each blend mode below 32, -1 for none: the 2D draws change blend mode at most
// draws.
struct BlendIndex {
    // Holds positions in BLEND_MODES, not mode numbers: mode 6 sits in the fifth row, so row[6] is
    // 4. An i8 leaves room for 128 rows.
    i8 row[32];
    constexpr BlendIndex() : row() {
        for (i8& r : row) r = -1;
        // Should a mode appear twice, its first row wins, because a slot already filled is no
        // longer negative.
        for (u32 i = 0; i < sizeof BLEND_MODES / sizeof BLEND_MODES[0]; ++i)
            if (BLEND_MODES[i].mode >= 0 && BLEND_MODES[i].mode < 32 && row[BLEND_MODES[i].mode] < 0)
                row[BLEND_MODES[i].mode] = static_cast<i8>(i);
    }
};
constexpr BlendIndex BLEND_INDEX;

// One depth mode's states. alphaTest and stencil switch on fixed settings written out in
// dlChangeDepthMode rather than held here.
struct DepthRow {
    i32 mode;
    u32 zfunc, zwrite;
    bool alphaTest;
    bool stencil;
};

const DepthRow DEPTH_MODES[] = {
    {0, GFXCMP_ALWAYS, 0, false, true},
    {1, GFXCMP_ALWAYS, 1, false, true},
    {2, GFXCMP_LESSEQUAL, 0, false, false},
    {3, GFXCMP_GREATER, 0, false, false},
    {4, GFXCMP_LESSEQUAL, 1, false, true},
    {5, GFXCMP_LESSEQUAL, 1, true, true},
    {7, GFXCMP_GREATER, 1, false, true},
};

// Indexed by dlSetAlphaDepthTest's alphaTest, 1 to 8. Slot 0 is a filler that is not read, since 0
// turns the test off.
const u32 ALPHA_FUNCS[9] = {0, GFXCMP_NEVER, GFXCMP_ALWAYS, GFXCMP_LESS, GFXCMP_LESSEQUAL,
                            GFXCMP_EQUAL, GFXCMP_GREATEREQUAL, GFXCMP_GREATER, GFXCMP_NOTEQUAL};
const u32 DEPTH_FUNCS[4] = {GFXCMP_ALWAYS, GFXCMP_NEVER, GFXCMP_LESSEQUAL, GFXCMP_LESS};

// In these masks a set bit protects its bit of the target from writing, the reverse of the
// device's write-enable flags.
constexpr u32 MASK_NONE = 0xFFFFFFFFu;   // nothing written
constexpr u32 MASK_COLOUR = 0xFF000000u; // alpha kept
constexpr u32 MASK_ALPHA = 0x00FFFFFFu;  // colour kept

i32 clampi(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
i32 mini(i32 a, i32 b) { return a < b ? a : b; }
i32 maxi(i32 a, i32 b) { return a > b ? a : b; }

i32 targetW() { return static_cast<i32>(g_state.targetWidth); }
i32 targetH() { return static_cast<i32>(g_state.targetHeight); }

// Stores the exclusive rectangle and sends it.
void dlSendScissor(i32 l, i32 t, i32 r, i32 b) {
    // A negative edge wraps when stored as u32 and comes back unchanged through the cast to i32,
    // so comparisons and later sends still agree.
    g_state.scissor[0] = static_cast<u32>(l);
    g_state.scissor[1] = static_cast<u32>(t);
    g_state.scissor[2] = static_cast<u32>(r);
    g_state.scissor[3] = static_cast<u32>(b);
    GfxRect rect = {l, t, r, b};
    DL_CHECK(g_dev->SetScissorRect(&rect), "g_dev->SetScissorRect( &rect )");
}

// The same, sent only when the device holds another: a change of target has already given the
// device the target's whole square.
void dlSendScissorIfHeldDiffers(i32 l, i32 t, i32 r, i32 b) {
    GfxRect held = {};
    g_dev->GetScissorRect(&held);
    if (held.left != l || held.top != t || held.right != r || held.bottom != b) {
        dlSendScissor(l, t, r, b);
        return;
    }
    // The record is brought up to date even when nothing is sent. Otherwise dlSetScissor would
    // compare with the former target's rectangle and could drop a needed change.
    g_state.scissor[0] = static_cast<u32>(l);
    g_state.scissor[1] = static_cast<u32>(t);
    g_state.scissor[2] = static_cast<u32>(r);
    g_state.scissor[3] = static_cast<u32>(b);
}

// Sets the device's viewport unless it holds that one already (as it does after a change of
// target when the viewport is the target's whole square).
void dlSendViewportIfHeldDiffers(const GfxViewport& vp) {
    GfxViewport held = {};
    g_dev->GetViewport(&held);
    // The comparison is by bytes, so depths of 0.0 and -0.0 count as different; that costs one
    // extra call and nothing else.
    if (std::memcmp(&held, &vp, sizeof vp) != 0) DL_CHECK(g_dev->SetViewport(&vp), "g_dev->SetViewport( &vp )");
}

bool dlScissorIsWholeTarget() {
    return g_state.scissor[0] == 0 && g_state.scissor[1] == 0 && g_state.scissor[2] == g_state.targetWidth &&
           g_state.scissor[3] == g_state.targetHeight;
}

// The inverse of the numbering in dlSetCullMode. A device value other than CW or CCW reads as 0,
// no culling.
i32 cullFromState(u32 v) {
    switch (v) {
    case GFXCULL_CW: return 1;
    case GFXCULL_CCW: return 2;
    default: return 0;
    }
}

}  // namespace

// ---- Blend -------------------------------------------------------------------------------

i32 dlSetBlendMode(i32 mode) {
    // Constant alpha is sent only on entering or re-entering modes 15 to 23. This comes before the
    // early return below, so a new alpha takes effect even when the mode stays the same. The shift
    // puts twice the value in the top byte: 127 becomes 0xFE000000, an alpha of 254.
    if (mode >= 15 && mode <= 23 && g_state.constAlphaPending != g_state.constAlphaApplied) {
        g_state.constAlphaApplied = g_state.constAlphaPending;
        gfxstateSet(RS_TEXTUREFACTOR, static_cast<u32>(g_state.constAlphaApplied) << 25);
    }
    i32 old = g_state.blendMode;
    if (mode == old) return old;
    if (mode >= 0 && mode < 32 && BLEND_INDEX.row[mode] >= 0) {
        const BlendRow& r = BLEND_MODES[BLEND_INDEX.row[mode]];
        gfxstateSet(RS_SRCBLEND, r.src);
        gfxstateSet(RS_DESTBLEND, r.dest);
        gfxstateSet(RS_ALPHABLENDENABLE, r.enable);
        gfxstateSet(RS_BLENDOP, r.op);
    }
    // Recorded even for a mode without a row, so the next call with a listed mode differs from it
    // and sends its states.
    g_state.blendMode = mode;
    return old;
}

// Only notes the value; the device sees it at the next dlSetBlendMode call with a mode from 15 to
// 23.
void dlSetBlendAlpha(i32 alpha) { g_state.constAlphaPending = alpha; }
i32 dlGetBlendAlpha() { return g_state.constAlphaPending; }

// ---- Depth -------------------------------------------------------------------------------

i32 dlChangeDepthMode(i32 mode) {
    i32 old = g_state.depthMode;
    // -1 is what dlSetAlphaDepthTest records for custom states. Passing it back changes nothing,
    // as there is no row to restore.
    if (mode == -1 || mode == old) return old;
    for (const DepthRow& r : DEPTH_MODES)
        if (r.mode == mode) {
            // Depth stays enabled even for the ALWAYS modes: with it off the device would not
            // write depth either, and mode 1 relies on that write.
            gfxstateSet(RS_ZENABLE, 1);
            gfxstateSet(RS_ZFUNC, r.zfunc);
            gfxstateSet(RS_ZWRITEENABLE, r.zwrite);
            gfxstateSet(RS_ALPHATESTENABLE, r.alphaTest ? 1 : 0);
            // Function and reference are sent only when the test is on; with mode 5 a pixel needs
            // an alpha of at least 96 out of 255 to be drawn.
            if (r.alphaTest) {
                gfxstateSet(RS_ALPHAFUNC, GFXCMP_GREATEREQUAL);
                gfxstateSet(RS_ALPHAREF, 96);
            }
            gfxstateSet(RS_STENCILENABLE, r.stencil ? 1 : 0);
            if (r.stencil) {
                // The comparison passes everywhere, so each pixel that also passes the depth test
                // has its stencil value set to zero.
                gfxstateSet(RS_STENCILFUNC, GFXCMP_ALWAYS);
                gfxstateSet(RS_STENCILREF, 255);
                gfxstateSet(RS_STENCILPASS, GFXSTENCILOP_ZERO);
            }
            break;
        }
    g_state.depthMode = mode;
    return old;
}

i32 dlGetDepthMode() { return g_state.depthMode; }

i32 dlSetAlphaDepthTest(i32 alphaTest, i32 alphaRef, i32, i32, i32 depthTest, i32 depthWrite) {
    i32 old = g_state.depthMode;
    // The states set here match no numbered mode. Recording -1 makes the next dlChangeDepthMode
    // with a real mode send its full row instead of returning early.
    g_state.depthMode = -1;
    if (alphaTest == 0) {
        gfxstateSet(RS_ALPHATESTENABLE, 0);
    } else {
        gfxstateSet(RS_ALPHATESTENABLE, 1);
        // The reference comes on a 0 to 127 scale and is doubled for the device's 0 to 255: 64
        // gives 128, and 200 is cut to 127 and gives 254.
        gfxstateSet(RS_ALPHAREF, static_cast<u32>(clampi(alphaRef, 0, 127) * 2));
        // An alphaTest outside 1 to 8 still enables the test but keeps the comparison already set;
        // depthTest outside 0 to 3 likewise keeps the depth comparison.
        if (alphaTest >= 1 && alphaTest <= 8) gfxstateSet(RS_ALPHAFUNC, ALPHA_FUNCS[alphaTest]);
    }
    gfxstateSet(RS_ZWRITEENABLE, static_cast<u32>(depthWrite));
    if (depthTest >= 0 && depthTest <= 3) gfxstateSet(RS_ZFUNC, DEPTH_FUNCS[depthTest]);
    return old;
}

// ---- Colour write and cull ---------------------------------------------------------------

u32 dlSetWriteMask(u32 mask) {
    u32 old = g_state.writeMask;
    g_state.writeMask = mask;
    // Writing is all or nothing for each group: one set bit in the top byte stops alpha, and one
    // in the lower 24 stops red, green and blue together. A mask of 0x000000FF therefore leaves
    // only alpha written.
    g_state.alphaWrite = (mask >> 24) == 0 ? GFXCOLORWRITE_ALPHA : 0;
    g_state.colourWrite =
        (mask & 0x00FFFFFFu) == 0 ? (GFXCOLORWRITE_RED | GFXCOLORWRITE_GREEN | GFXCOLORWRITE_BLUE) : 0;
    gfxstateSet(RS_COLORWRITEENABLE, g_state.colourWrite | g_state.alphaWrite);
    return old;
}

i32 dlSetColourWriteMode(i32 mode) {
    static const u32 MASKS[4] = {MASK_NONE, MASK_COLOUR, 0, MASK_ALPHA};
    u32 old = g_state.writeMask;
    // A mode outside 0 to 3 changes nothing, so such a call just reads the current mode.
    if (mode >= 0 && mode <= 3) dlSetWriteMask(MASKS[mode]);
    // Translates the earlier mask back into a mode number. A mask set directly through
    // dlSetWriteMask that is none of the four reads as 0.
    switch (old) {
    case MASK_COLOUR: return 1;
    case 0: return 2;
    case MASK_ALPHA: return 3;
    default: return 0;
    }
}

i32 dlSetCullMode(i32 mode) {
    // The old mode is read from the render state itself, so there is no separate record to keep in
    // step.
    i32 old = cullFromState(gfxstateGet(RS_CULLMODE));
    if (mode != old) {
        // Values outside 0 to 2 go to the device as they are.
        u32 v = static_cast<u32>(mode);
        if (mode >= 0 && mode <= 2) v = static_cast<u32>(mode) + 1;  // NONE, CW, CCW
        gfxstateSet(RS_CULLMODE, v);
    }
    return old;
}

i32 dlGetCullMode() { return cullFromState(gfxstateGet(RS_CULLMODE)); }

// ---- Scissor and viewport ----------------------------------------------------------------

void dlSetScissor(i32 left, i32 top, i32 right, i32 bottom) {
    i32 rect[4];
    // The comparison and the record use the rectangle dlScissorRect produces, not the caller's
    // four numbers.
    dlScissorRect(left, top, right, bottom, rect);
    const i32 l = rect[0], t = rect[1], r = rect[2], b = rect[3];
    if (g_state.scissor[0] == static_cast<u32>(l) && g_state.scissor[1] == static_cast<u32>(t) &&
        g_state.scissor[2] == static_cast<u32>(r) && g_state.scissor[3] == static_cast<u32>(b))
        return;
    dlSendScissor(l, t, r, b);
}


namespace {

void dlApplyViewport(i32 x, i32 y, i32 width, i32 height, f32 minZ, f32 maxZ, bool unlessHeld) {
    // Kept so that dlSetRenderTarget can rebuild the same depth range for a new target: minZ is
    // the offset, maxZ offset plus scale.
    g_state.depthScale = maxZ - minZ;
    g_state.depthOffset = minZ;
    i32 vx = maxi(x, 0), vy = maxi(y, 0);
    // The far edge is clipped first and the clipped origin subtracted after, so a part cut off at
    // the left shortens the width: x -10 and width 100 on a 640 target give 0 and 90. A viewport
    // wholly outside ends with size 0, never negative.
    i32 vw = maxi(mini(x + width, targetW()) - vx, 0);
    i32 vh = maxi(mini(y + height, targetH()) - vy, 0);
    GfxViewport vp = {static_cast<u32>(vx), static_cast<u32>(vy), static_cast<u32>(vw), static_cast<u32>(vh), minZ,
                      maxZ};
    g_state.curViewport = vp;
    if (unlessHeld) dlSendViewportIfHeldDiffers(vp);
    else DL_CHECK(g_dev->SetViewport(&vp), "g_dev->SetViewport( &vp )");
    // A scissor smaller than the target is sent again after the viewport; one covering the whole
    // target needs no second call.
    if (!dlScissorIsWholeTarget())
        dlSendScissor(static_cast<i32>(g_state.scissor[0]), static_cast<i32>(g_state.scissor[1]),
                      static_cast<i32>(g_state.scissor[2]), static_cast<i32>(g_state.scissor[3]));
}

}  // namespace

void dlSetViewport(i32 x, i32 y, i32 width, i32 height, f32 minZ, f32 maxZ) {
    dlApplyViewport(x, y, width, height, minZ, maxZ, false);
}

// ---- Clears ------------------------------------------------------------------------------

void dlClearRect(u32 flags, i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) {
    // Clipped to the current target, whose size dlSetRenderTarget keeps in g_state.
    GfxRect rect = {maxi(x0, 0), maxi(y0, 0), mini(x1, targetW()), mini(y1, targetH())};
    // Bit 2 leaves depth alone. Without it colour and depth are cleared together, and the write
    // mask is not consulted.
    bool colourOnly = (flags & 2) != 0;
    u32 target = colourOnly ? GFXCLEAR_TARGET : GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER;
    if (colourOnly && (!g_state.alphaWrite || !g_state.colourWrite)) {
        // A clear would ignore the write mask: draw the rectangle instead, as a clear
        // would write it (no blending, no culling, no depth test), in the clear's colour.
        i32 depth = dlSetDepthMode(0);
        // Each setter hands back the mode it replaced, and the three are restored in reverse order
        // after the draw.
        i32 blend = dlSetBlendMode(0);
        i32 cull = dlSetCullMode(0);
        // The clear's colour has alpha in the top byte, dlDrawRect's in the lowest: 0xFF102030
        // becomes 0x102030FF.
        dlDrawRect(x0, y0, x1, y1, colour << 8 | colour >> 24);
        dlSetCullMode(cull);
        dlSetBlendMode(blend);
        dlSetDepthMode(depth);
        return;
    }
    DL_CHECK(g_dev->Clear(1, &rect, target, colour, 1.0f, 0),
             "g_dev->Clear( 1, &rect, target, D3DCOLOR_ARGB(a,r,g,b), 1.f, 0 )");
}

void dlClearColourRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) {
    // The opposite rotation: the caller's 0x102030FF becomes 0xFF102030 for the clear.
    dlClearRect(2, x0, y0, x1, y1, colour >> 8 | colour << 24);
}

void dlClearDepthRect(i32 x0, i32 y0, i32 x1, i32 y1) {
    GfxRect rect = {maxi(x0, 0), maxi(y0, 0), mini(x1, targetW()), mini(y1, targetH())};
    DL_CHECK(g_dev->Clear(1, &rect, GFXCLEAR_ZBUFFER, 0, 1.0f, 0),
             "g_dev->Clear( 1, &rect, D3DCLEAR_ZBUFFER , 0, 1.f, 0 )");
}

// ---- Targets -----------------------------------------------------------------------------

void dlSetRenderTarget(i32 index) {
    if (index >= 0) {
        if (!dlTextureValid(index) || !dlTextureEntry(index)->texture) return;
        const TextureEntry* e = dlTextureEntry(index);
        // Only the step away from the screen saves its surface and viewport. Going from one
        // texture to another keeps the first save, so a negative index leads back to the screen
        // from either.
        if (g_state.renderTarget < 0) {
            DL_CHECK(g_dev->GetRenderTarget(0, &g_state.rendertarg), "g_dev->GetRenderTarget( 0, &g_state.rendertarg )");
            DL_CHECK(g_dev->GetViewport(&g_state.viewport), "g_dev->GetViewport( &g_state.viewport )");
        }
        GfxSurface* surf = nullptr;
        if (hrSucceeded(e->texture->GetSurfaceLevel(0, &surf))) {
            DL_CHECK(g_dev->SetRenderTarget(0, surf), "g_dev->SetRenderTarget( 0, surf )");
            // GetSurfaceLevel added a reference and the device holds its own once the surface is
            // set, so this one is given up.
            surf->Release();
        }
        // The size must change before the next two calls, which read it. The scissor then covers
        // the whole target, so dlApplyViewport does not send it a second time.
        g_state.targetWidth = e->usedWidth;
        g_state.targetHeight = e->usedHeight;
        dlSendScissorIfHeldDiffers(0, 0, targetW(), targetH());
        dlApplyViewport(0, 0, targetW(), targetH(), g_state.depthOffset, g_state.depthOffset + g_state.depthScale,
                        true);
        g_state.renderTarget = index;
        return;
    }
    if (g_state.renderTarget < 0) return;
    DL_CHECK(g_dev->SetRenderTarget(0, g_state.rendertarg), "g_dev->SetRenderTarget( 0, g_state.rendertarg )");
    dlSendViewportIfHeldDiffers(g_state.viewport);
    g_state.curViewport = g_state.viewport;
    // Gives back the reference taken by GetRenderTarget when the screen was left.
    if (g_state.rendertarg) g_state.rendertarg->Release();
    g_state.rendertarg = nullptr;
    g_state.targetWidth = static_cast<u32>(dlScreenWidth());
    g_state.targetHeight = static_cast<u32>(dlScreenHeight());
    // The scissor returns to the whole screen, not to what it was before the texture target; a
    // caller wanting the old one must save it.
    dlSendScissorIfHeldDiffers(0, 0, targetW(), targetH());
    g_state.renderTarget = -1;
}

i32 dlGetRenderTarget() { return g_state.renderTarget; }

void dlSetDepthTarget(i32 index) {
    if (index >= 0) {
        if (!dlTextureValid(index) || !dlTextureEntry(index)->texture) return;
        // As with render targets, the original depth surface is saved once, on the first change,
        // and its reference is held until a negative index restores it.
        if (g_state.depthTarget < 0)
            DL_CHECK(g_dev->GetDepthStencilSurface(&g_state.zbuffertarg),
                     "g_dev->GetDepthStencilSurface( &g_state.zbuffertarg )");
        GfxSurface* surf = nullptr;
        if (hrSucceeded(dlTextureEntry(index)->texture->GetSurfaceLevel(0, &surf))) {
            DL_CHECK(g_dev->SetDepthStencilSurface(surf), "g_dev->SetDepthStencilSurface( surf )");
            surf->Release();
        }
        g_state.depthTarget = index;
        return;
    }
    if (g_state.depthTarget < 0) return;
    DL_CHECK(g_dev->SetDepthStencilSurface(g_state.zbuffertarg), "g_dev->SetDepthStencilSurface( g_state.zbuffertarg )");
    if (g_state.zbuffertarg) g_state.zbuffertarg->Release();
    g_state.zbuffertarg = nullptr;
    g_state.depthTarget = -1;
}

// Keeps its surface in savedDepth, apart from the one dlSetDepthTarget saves. Pair it with
// dlRestoreDepth, which gives the reference back.
void dlDetachDepth() {
    if (g_state.savedDepth) return;  // already detached: keep the one reference
    g_dev->GetDepthStencilSurface(&g_state.savedDepth);
    g_dev->SetDepthStencilSurface(nullptr);
}

void dlRestoreDepth() {
    // Nothing to do when no detach came before, or when the device had no depth surface at the
    // time.
    if (!g_state.savedDepth) return;
    g_dev->SetDepthStencilSurface(g_state.savedDepth);
    g_state.savedDepth->Release();
    g_state.savedDepth = nullptr;
}

// ---- Scenes ------------------------------------------------------------------------------

i32 dlBeginScene() { return hrSucceeded(g_dev->BeginScene()) ? 1 : 0; }
void dlEndScene() { g_dev->EndScene(); }
i32 dlPresent() { return hrSucceeded(g_dev->Present()) ? 1 : 0; }

void dlSaveScreenshot(const char* fileName) {
    GfxSurface* rsurf = nullptr;
    if (hrFailed(DL_CHECK(g_dev->GetBackBuffer(0, 0, GFXBACKBUFFER_TYPE_MONO, &rsurf),
                          "g_dev->GetBackBuffer( 0, 0, D3DBACKBUFFER_TYPE_MONO, &rsurf )")))
        return;
    // The back buffer as a 24-bit BMP file, rows from the top.
    u32 w = rsurf->desc().width, h = rsurf->desc().height;
    std::vector<u32> pixels(static_cast<size_t>(w) * h);
    // An empty back buffer or a failed read writes no file, but the surface is still released
    // below.
    if (w && h && g_dev->readRenderTarget(rsurf, pixels.data(), w, h)) {
        std::vector<u8> rgb(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Red sits in bits 16 to 23, so 0xFF102030 gives the bytes 0x10, 0x20, 0x30. Alpha is
            // dropped; stb takes red first and does the BMP's own byte order itself.
            rgb[i * 3 + 0] = static_cast<u8>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<u8>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<u8>(pixels[i]);
        }
        stbi_write_bmp(fileName, static_cast<int>(w), static_cast<int>(h), 3, rgb.data());
    }
    rsurf->Release();
}

void dlSetTextureTarget(i32 texture, i32 target) {
    dlSetTexture(texture);
    dlSetRenderTarget(target);
    emStubFlush();
}

void dlTextureTargetScissored(i32 texture, i32 target, i32 x0, i32 y0, i32 x1, i32 y1) {
    i32 l, t, r, b;
    // Read before the target changes, because dlSetRenderTarget resets the scissor to the whole
    // new target.
    dlGetScissor(&l, &t, &r, &b);
    dlSetTexture(texture);
    dlSetRenderTarget(target);
    dlSetScissor(x0, y0, x1, y1);
    emStubFlush();
    // Only the scissor is put back; the texture and the target stay as set here.
    dlSetScissor(l, t, r, b);
}

// These five have empty bodies: calling them changes no state, and the flag arguments are ignored.
void dlStubFlag(i32) {}
void dlStubFlag2(i32) {}
void dlStubStartup() {}
void dlStubFrame() {}
void dlStubPaint() {}
