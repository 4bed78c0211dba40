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

u8* hudKeptRect(u8* out, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 argb) {
    // dlQuadVertices2D takes the colour in console order.
    return dlQuadVertices2D(out, x0, y0, x1, y1, tu0, tv0, tu1, tv1, argb << 8 | argb >> 24);
}

bool hudKeptSpriteDraw(HudKeptRect* k, i32 texture, f32 x0, f32 y0, f32 x1, f32 y1, u32 argb) {
    if (!hudKeptUsable()) return false;
    // The texture's scales stand for its size: they are 1 / (16 x its size).
    f32 c, t;
    std::memcpy(&c, &argb, 4);
    std::memcpy(&t, &texture, 4);
    const f32 key[10] = {x0, y0, x1, y1, t, 0.0f, c, g_state.texelScaleU, g_state.texelScaleV, g_state.screenW};
    bool fresh;
    if (!hudKeptHold(&k->quads.range, 6, &fresh)) return false;
    if (fresh || k->quads.quads != 1 || std::memcmp(k->key, key, sizeof key) != 0) {
        const i16 tw = static_cast<i16>(dlGetTextureWidth(texture) * 16), th = static_cast<i16>(dlGetTextureHeight(texture) * 16);
        hudKeptRect(k->quads.last, x0, y0, x1, y1, 0, 0, tw, th, argb);
        k->quads.quads = 1;
        std::memcpy(k->key, key, sizeof key);
        dlKeptWrite(static_cast<u32>(k->quads.range.first), k->quads.last, 6);
    }
    return dlDrawKept(static_cast<u32>(k->quads.range.first), 6);
}
