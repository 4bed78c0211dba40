// Inside the HUD: the pass trace that tests read.
#pragma once
#include "core/types.h"

void hudTrace(const char* pass);

// Panel boxes (hudDrawPanel's) drawn as one strip: begun with room for `count` of them, each
// added in turn on top of those before it, the strip drawn at the end. Between the begin and
// the end nothing else may be drawn.
void hudPanelsBegin(i32 count);
void hudPanelAdd(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner);
void hudPanelsEnd();

// A box of such a strip kept with the vertices it was last written with: added again from them
// while its place, corner, texture scales and screen are the same (only recoloured when its
// colour changes), built afresh otherwise.
struct HudKeptPanel {
    i32 x0, y0, x1, y1, corner, cornerWidth;
    f32 texelU, texelV, screenW;
    u32 argb;
    bool valid;
    alignas(16) u8 vertices[28 * 28];
};
void hudPanelAddKept(HudKeptPanel* k, i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, i32 corner);

// The notices given, drawn in their order as hudDrawNotice draws them one after another.
struct HudNotice;
void hudDrawNoticeList(const HudNotice* const* list, i32 count);
// Tests: the lists drawn from what each notice drew last frame (true), or each frame afresh
// one notice after another with each title measured again (false).
void hudNoticesKeptForTests(bool kept);
