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

// The notices given, drawn in their order as hudDrawNotice draws them one after another.
struct HudNotice;
void hudDrawNoticeList(const HudNotice* const* list, i32 count);
