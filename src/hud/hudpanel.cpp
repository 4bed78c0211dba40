// The panel box: one rounded-corner sprite mirrored into the four corners of a box, its edge
// texels stretched along the sides and over the middle.
#include "hud/hud.h"

#include "core/gui.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

namespace {

constexpr i32 SPRITE_PANEL_CORNER = 477;  // "hudrectcorner"

struct PanelRow {
    f32 y;
    i16 v;
};

void panelBand(i32 texture, const f32 (&xs)[4], const i16 (&us)[4], PanelRow a, PanelRow b, u32 argb) {
    dlBegin(2, 146, 2, 8, texture);
    // Down each column in turn: its corner on row a, then on row b.
    const f32 x[8] = {xs[0], xs[0], xs[1], xs[1], xs[2], xs[2], xs[3], xs[3]};
    const f32 y[8] = {a.y, b.y, a.y, b.y, a.y, b.y, a.y, b.y};
    const i16 u[8] = {us[0], us[0], us[1], us[1], us[2], us[2], us[3], us[3]};
    const i16 v[8] = {a.v, b.v, a.v, b.v, a.v, b.v, a.v, b.v};
    dlVerticesScreenTexel(8, x, y, u, v, 1.0f, argb);
    dlEnd();
}

}  // namespace

// The colour comes in the vertex order alpha, blue, green, red (from the high byte).
void hudDrawPanel(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner) {
    const i32 texture = guiGetSpriteTexture(SPRITE_PANEL_CORNER);
    const TextureEntry* entry = texture >= 0 ? emGetEntry(texture) : nullptr;
    const i32 w = entry ? entry->usedWidth : 0;
    if (x1 - x0 < 2 * corner) x1 = x0 + 2 * corner;
    if (y1 - y0 < 2 * corner) y1 = y0 + 2 * corner;
    const i16 edge = 8;                                       // texel 0.5, in sixteenths
    const i16 inner = static_cast<i16>(16 * w + 8);           // texel W + 0.5
    const f32 xs[4] = {f32(x0), f32(x0 + corner), f32(x1 - corner), f32(x1)};
    const i16 us[4] = {edge, inner, inner, edge};
    const u32 argb = dlConsoleToArgb(colour);
    panelBand(texture, xs, us, {f32(y0), inner}, {f32(y0 + corner), edge}, argb);
    panelBand(texture, xs, us, {f32(y0 + corner), edge}, {f32(y1 - corner), edge}, argb);
    panelBand(texture, xs, us, {f32(y1), inner}, {f32(y1 - corner), edge}, argb);
}
