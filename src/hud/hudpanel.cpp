// The panel box: one rounded-corner sprite mirrored into the four corners of a box, its edge
// texels stretched along the sides and over the middle.
#include "hud/hud.h"
#include "hud/hudint.h"

#include "core/gui.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

#include <cstring>

namespace {

constexpr i32 SPRITE_PANEL_CORNER = 477;  // "hudrectcorner"
constexpr i32 PANEL_VERTICES = 28;        // three bands of eight and the two joins between them

i32 s_cornerWidth = 0;  // the corner sprite's used width, taken when the strip begins

}  // namespace

void hudPanelsBegin(i32 count) {
    const i32 texture = guiGetSpriteTexture(SPRITE_PANEL_CORNER);
    const TextureEntry* entry = texture >= 0 ? emGetEntry(texture) : nullptr;
    s_cornerWidth = entry ? entry->usedWidth : 0;
    dlBegin(2, 146, 2, count > 0 ? count * (PANEL_VERTICES + 2) - 2 : 0, texture);
}

// The colour comes in the vertex order alpha, blue, green, red (from the high byte). Three
// bands (top, middle, bottom), each down the four columns in turn: its corner on the band's
// first row, then on its second; all of them joined into the one strip.
void hudPanelAdd(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner) {
    const i32 w = s_cornerWidth;
    if (x1 - x0 < 2 * corner) x1 = x0 + 2 * corner;
    if (y1 - y0 < 2 * corner) y1 = y0 + 2 * corner;
    const u32 argb = dlConsoleToArgb(colour);
    // Texel 0.5 at the box's edges, W + 0.5 inside the corners, in sixteenths.
    const f32 edge = dlTexelU(8), inner = dlTexelU(static_cast<i16>(16 * w + 8));
    const f32 edgeV = dlTexelV(8), innerV = dlTexelV(static_cast<i16>(16 * w + 8));
    const f32 xs[4] = {f32(x0), f32(x0 + corner), f32(x1 - corner), f32(x1)};
    const f32 us[4] = {edge, inner, inner, edge};
    const DlStripBand bands[3] = {{f32(y0), innerV, f32(y0 + corner), edgeV},
                                  {f32(y0 + corner), edgeV, f32(y1 - corner), edgeV},
                                  {f32(y1), innerV, f32(y1 - corner), edgeV}};
    dlStripBandsJoined(4, xs, us, bands, 3, 1.0f, argb);
}

void hudPanelsEnd() { dlEnd(); }

void hudPanelAddKept(HudKeptPanel* k, i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner) {
    constexpr u32 STRIDE = 28;
    static_assert(sizeof k->vertices == PANEL_VERTICES * STRIDE);
    const f32 su = g_state.texelScaleU, sv = g_state.texelScaleV, w = g_state.screenW;
    const bool join = g_state.vertexCount > 0;
    const u32 argb = dlConsoleToArgb(colour);
    if (k->valid && k->x0 == x0 && k->y0 == y0 && k->x1 == x1 && k->y1 == y1 && k->corner == corner &&
        k->cornerWidth == s_cornerWidth && k->texelU == su && k->texelV == sv && k->screenW == w &&
        g_state.writeStride == STRIDE) {
        if (k->argb != argb) {
            for (i32 i = 0; i < PANEL_VERTICES; ++i) std::memcpy(k->vertices + i * STRIDE + 16, &argb, 4);
            k->argb = argb;
        }
        const u32 joined = join ? 2 : 0;  // as the strip joins its boxes: the last vertex and this box's first repeated
        u8* p = g_state.writePtr;
        if (p && static_cast<size_t>(g_state.writeEnd - p) >= (PANEL_VERTICES + joined) * STRIDE) {
            if (join) {
                std::memcpy(p, p - STRIDE, STRIDE);
                std::memcpy(p + STRIDE, k->vertices, STRIDE);
            }
            std::memcpy(p + joined * STRIDE, k->vertices, sizeof k->vertices);
            g_state.writePtr = p + (PANEL_VERTICES + joined) * STRIDE;
            g_state.vertexCount += static_cast<i32>(PANEL_VERTICES + joined);
            return;
        }
        if (join) {
            dlRepeatLastVertex();
            dlWriteVertices(k->vertices, 1);
        }
        dlWriteVertices(k->vertices, PANEL_VERTICES);
        return;
    }
    // Built afresh: its vertices are kept as they were written.
    const i32 before = g_state.vertexCount;
    const u32 dropped = g_state.writeDropped;
    hudPanelAdd(x0, y0, x1, y1, colour, corner);
    k->valid = g_state.writePtr && g_state.writeDropped == dropped && g_state.writeStride == STRIDE &&
               g_state.vertexCount - before == PANEL_VERTICES + (join ? 2 : 0);
    if (!k->valid) return;
    std::memcpy(k->vertices, g_state.writePtr - sizeof k->vertices, sizeof k->vertices);
    k->x0 = x0, k->y0 = y0, k->x1 = x1, k->y1 = y1, k->corner = corner, k->cornerWidth = s_cornerWidth;
    k->texelU = su, k->texelV = sv, k->screenW = w, k->argb = argb;
}

void hudDrawPanel(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner) {
    hudPanelsBegin(1);
    hudPanelAdd(x0, y0, x1, y1, colour, corner);
    hudPanelsEnd();
}

void hudDrawPanels(const HudPanelBox* boxes, i32 count) {
    if (count <= 0) return;
    hudPanelsBegin(count);
    for (i32 i = 0; i < count; ++i) {
        const HudPanelBox& b = boxes[i];
        hudPanelAdd(b.x0, b.y0, b.x1, b.y1, b.colour, b.corner);
    }
    hudPanelsEnd();
}
