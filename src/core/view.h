// Viewports: a rectangle of the screen with its derived sizes and depth range.
#pragma once
#include "core/types.h"

struct Viewport {
    i32 x0, x1, centreX, width, halfWidth;
    i32 y0, y1, centreY, height, halfHeight;
    f32 widthFraction, heightFraction;
    u32 splitH, splitV;
    f32 depthRange, depthBase, depthScale;
};
static_assert(sizeof(Viewport) == 68);

void viewInit();
void viewReset();
void viewSetRect(Viewport* vp, i32 x0, i32 y0, i32 x1, i32 y1);
