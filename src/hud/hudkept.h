// HUD pieces kept from frame to frame in the drawing layer's kept buffer: most of the HUD's
// small pictures are the same each frame, and a draw from kept vertices costs far less than
// one whose vertices are written again. What is kept is redrawn exactly as it was built.
#pragma once
#include "core/types.h"
#include "platform/win32_dl.h"

// A range of the kept buffer, good while the buffer's generation is the one it was taken in.
struct HudKeptRange {
    i32 first = -1;
    u32 capacity = 0;
    u32 generation = 0;
};

// Room for n vertices; false when the buffer has none (the caller draws the plain way). *fresh
// says the range was taken anew: what it held before is gone.
bool hudKeptHold(HudKeptRange* r, u32 n, bool* fresh);

// Whether the kept pieces may be drawn now: the buffer exists and no primitive is being
// recorded; false also while tests ask for the plain way.
bool hudKeptUsable();
void hudKeptPlainForTests(bool plain);

// A few textured quads of the screen format (a sprite, a meter's bars) kept with the vertices
// last written to their range.
constexpr u32 HUD_KEPT_QUADS_MAX = 8;
struct HudKeptQuads {
    HudKeptRange range;
    u32 quads = 0;
    alignas(16) u8 last[HUD_KEPT_QUADS_MAX * DL_QUAD_2D_BYTES];
};

// One textured rectangle (a sprite) kept: its quad is built again only when the rectangle, its
// texture, its colour or the texture's scales change.
struct HudKeptRect {
    HudKeptQuads quads;
    f32 key[10];
};
// The bound texture `texture` over the rectangle with all of its texels (hudKeptRect's quad, the
// colour A8R8G8B8); false, with nothing drawn, when it cannot be drawn from the kept buffer.
bool hudKeptSpriteDraw(HudKeptRect* k, i32 texture, f32 x0, f32 y0, f32 x1, f32 y1, u32 argb);

// The two triangles of an upright rectangle, top-left, top-right, bottom-left, then bottom-left,
// top-right, bottom-right (as the four-corner strip of the rectangle gives them), at the 2D
// depth with the bound texture's texel scales; the colour A8R8G8B8.
u8* hudKeptRect(u8* out, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 argb);
