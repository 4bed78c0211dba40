// The panel box: one rounded-corner sprite mirrored into the four corners of a box, its edge
// texels stretched along the sides and over the middle.
#include "hud/hud.h"

#include "core/gui.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

namespace {

constexpr i32 SPRITE_PANEL_CORNER = 477;  // "hudrectcorner"

}  // namespace

// The colour comes in the vertex order alpha, blue, green, red (from the high byte). Three
// strips (top, middle, bottom), each down the four columns in turn: its corner on the band's
// first row, then on its second. They share every state, so they go out as one primitive of
// three runs, each still a draw of its own.
void hudDrawPanel(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner) {
    const i32 texture = guiGetSpriteTexture(SPRITE_PANEL_CORNER);
    const TextureEntry* entry = texture >= 0 ? emGetEntry(texture) : nullptr;
    const i32 w = entry ? entry->usedWidth : 0;
    if (x1 - x0 < 2 * corner) x1 = x0 + 2 * corner;
    if (y1 - y0 < 2 * corner) y1 = y0 + 2 * corner;
    const u32 argb = dlConsoleToArgb(colour);
    dlBeginRuns(2, 146, 2, 24, texture);
    // Texel 0.5 at the box's edges, W + 0.5 inside the corners, in sixteenths.
    const f32 edge = dlTexelU(8), inner = dlTexelU(static_cast<i16>(16 * w + 8));
    const f32 edgeV = dlTexelV(8), innerV = dlTexelV(static_cast<i16>(16 * w + 8));
    const f32 xs[4] = {f32(x0), f32(x0 + corner), f32(x1 - corner), f32(x1)};
    const f32 us[4] = {edge, inner, inner, edge};
    const DlStripBand bands[3] = {{f32(y0), innerV, f32(y0 + corner), edgeV},
                                  {f32(y0 + corner), edgeV, f32(y1 - corner), edgeV},
                                  {f32(y1), innerV, f32(y1 - corner), edgeV}};
    dlStripBandsUv(4, xs, us, bands, 3, 1.0f, argb);
    dlEnd();
}
