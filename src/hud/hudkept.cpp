#include "hud/hudkept.h"

#include <cstring>

namespace {
bool s_plain;
}  // namespace

bool hudKeptHold(HudKeptRange* r, u32 n, bool* fresh) {
    *fresh = false;
    if (r->first >= 0 && r->generation == dlKeptGeneration() && n <= r->capacity) return true;
    // Taken with room to grow a little, so that a piece that changes size seldom takes again.
    const u32 room = (n + 63u) & ~63u;
    const i32 first = dlKeptTake(room);
    r->generation = dlKeptGeneration();
    r->first = first;
    r->capacity = first >= 0 ? room : 0;
    *fresh = true;
    return first >= 0;
}

bool hudKeptUsable() { return !s_plain && !g_state.recording; }
void hudKeptPlainForTests(bool plain) { s_plain = plain; }

bool hudKeptQuadsDraw(HudKeptQuads* k, const u8* vertices, u32 quads) {
    if (quads > HUD_KEPT_QUADS_MAX || !hudKeptUsable()) return false;
    if (!quads) return true;
    bool fresh;
    if (!hudKeptHold(&k->range, quads * 6, &fresh)) return false;
    const u32 bytes = quads * DL_QUAD_2D_BYTES;
    if (fresh || k->quads != quads || std::memcmp(k->last, vertices, bytes) != 0) {
        std::memcpy(k->last, vertices, bytes);
        k->quads = quads;
        dlKeptWrite(static_cast<u32>(k->range.first), vertices, quads * 6);
    }
    return dlDrawKept(static_cast<u32>(k->range.first), quads * 6);
}

u8* hudKeptRect(u8* out, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 argb) {
    // dlQuadVertices2D takes the colour in console order.
    return dlQuadVertices2D(out, x0, y0, x1, y1, tu0, tv0, tu1, tv1, argb << 8 | argb >> 24);
}

bool hudKeptRectDraw(HudKeptRect* k, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 argb) {
    if (!hudKeptUsable()) return false;
    f32 c, t0, t1;
    std::memcpy(&c, &argb, 4);
    const u32 uv0 = static_cast<u16>(tu0) | static_cast<u32>(static_cast<u16>(tv0)) << 16;
    const u32 uv1 = static_cast<u16>(tu1) | static_cast<u32>(static_cast<u16>(tv1)) << 16;
    std::memcpy(&t0, &uv0, 4);
    std::memcpy(&t1, &uv1, 4);
    const f32 key[10] = {x0, y0, x1, y1, t0, t1, c, g_state.texelScaleU, g_state.texelScaleV, g_state.screenW};
    bool fresh;
    if (!hudKeptHold(&k->quads.range, 6, &fresh)) return false;
    if (fresh || k->quads.quads != 1 || std::memcmp(k->key, key, sizeof key) != 0) {
        hudKeptRect(k->quads.last, x0, y0, x1, y1, tu0, tv0, tu1, tv1, argb);
        k->quads.quads = 1;
        std::memcpy(k->key, key, sizeof key);
        dlKeptWrite(static_cast<u32>(k->quads.range.first), k->quads.last, 6);
    }
    return dlDrawKept(static_cast<u32>(k->quads.range.first), 6);
}
