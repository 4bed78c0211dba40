/*
 * Keeps the screen's dimensions and a current viewport, and sends that viewport to the display
 * layer. viewInit must follow the choice of display mode and come before viewReset, which copies
 * its figures, and viewSetRect, which divides by them. The setters change only the record; nothing
 * reaches the display until viewApply.
 */
#include "core/view.h"

#include "platform/win32_dl.h"
#include "platform/win32_frame.h"

ViewScreen g_viewScreen;
Viewport g_viewFull;
Viewport* g_viewCurrent = &g_viewFull;

static u32 viewOnePlayer() { return 1; }
static bool viewNoCamera(ViewCamera*) { return false; }
// The defaults report one player and no camera. viewSetRect calls playerCount without a null test,
// so a replacement must be a real function.
ViewHooks viewHooks = {viewOnePlayer, viewNoCamera};

namespace {
Viewport s_viewSaved;
}  // namespace

void viewInit() {
    i32 w = g_currentMode.width, h = g_currentMode.height;
    g_viewScreen = {0, w - 1, w >> 1, w, w >> 1, 0, h - 1, h >> 1, h, h >> 1};
}

void viewReset() {
    Viewport& v = g_viewFull;
    const ViewScreen& s = g_viewScreen;
    v.x0 = s.x0;
    v.x1 = s.x1;
    v.centreX = s.centreX;
    v.width = s.width;
    v.halfWidth = s.halfWidth;
    v.y0 = s.y0;
    v.y1 = s.y1;
    v.centreY = s.centreY;
    v.height = s.height;
    v.halfHeight = s.halfHeight;
    v.widthFraction = 1.0f;
    v.heightFraction = 1.0f;
    v.splitH = v.splitV = 0;
    v.depthBase = VIEW_FULL_DEPTH_BASE;
    v.depthRange = VIEW_FULL_DEPTH_RANGE;
    v.depthScale = VIEW_FULL_DEPTH_SCALE;
    g_viewCurrent = &g_viewFull;
}

void viewSetCurrent(Viewport* vp) {
    // Null is ignored, which keeps the current pointer usable by the functions that follow it
    // unchecked.
    if (vp) g_viewCurrent = vp;
}

// Both corners are inclusive, hence the + 1: x0 320 and x1 639 give width 320, centre 480 and, on
// a 640-wide screen, fraction 0.5.
void viewSetRect(Viewport* vp, i32 x0, i32 y0, i32 x1, i32 y1) {
    vp->x0 = x0;
    vp->x1 = x1;
    vp->centreX = (x0 + x1 + 1) >> 1;
    vp->width = x1 - x0 + 1;
    vp->halfWidth = vp->width >> 1;
    vp->y0 = y0;
    vp->y1 = y1;
    vp->centreY = (y0 + y1 + 1) >> 1;
    vp->height = y1 - y0 + 1;
    vp->halfHeight = vp->height >> 1;
    vp->widthFraction = static_cast<f32>(vp->width) / static_cast<f32>(g_viewScreen.width);
    vp->heightFraction = static_cast<f32>(vp->height) / static_cast<f32>(g_viewScreen.height);
    // The split flags follow the number of players and not the rectangle, so a full-screen
    // rectangle also gets them with two players.
    u32 split = viewHooks.playerCount() > 1 ? 1 : 0;
    vp->splitH = vp->splitV = split;
}

void viewSetRectCurrent(i32 x0, i32 y0, i32 x1, i32 y1) { viewSetRect(g_viewCurrent, x0, y0, x1, y1); }

void viewSetDepth(Viewport* vp, f32 base, f32 range, f32 scale) {
    vp->depthBase = base;
    vp->depthRange = range;
    vp->depthScale = scale;
}

void viewSetDepthCurrent(f32 base, f32 range, f32 scale) { viewSetDepth(g_viewCurrent, base, range, scale); }

f32 viewMinZ(const Viewport* vp) { return 1.0f - vp->depthBase * (1.0f / VIEW_DEPTH_UNIT); }

// Depth is counted down from 1: base 0 with a range of one VIEW_DEPTH_UNIT gives a minimum of 1
// and a maximum of 0, so the minimum is the larger.
f32 viewMaxZ(const Viewport* vp) {
    return 1.0f - (vp->depthRange + vp->depthBase) * (1.0f / VIEW_DEPTH_UNIT);
}

void viewApply(const Viewport* vp) {
    dlSetViewport(vp->x0, vp->y0, vp->width, vp->height, viewMinZ(vp), viewMaxZ(vp));
}

void viewApplyCurrent() { viewApply(g_viewCurrent); }

void viewSave() { s_viewSaved = *g_viewCurrent; }

// Exchanges contents, not pointers: the saved values land in whichever viewport is current now,
// and a second call undoes the first.
void viewSwapSaved() {
    Viewport t = *g_viewCurrent;
    *g_viewCurrent = s_viewSaved;
    s_viewSaved = t;
}

void viewToScreen(f32 out[2], const f32 in[2]) {
    const Viewport* v = g_viewCurrent;
    // Maps -1..1 onto the viewport with y pointing up: at 640x480 full screen, (0, 0) gives (320,
    // 240) and (1, 1) gives (640, 0).
    f32 x = static_cast<f32>(v->halfWidth) * in[0] + static_cast<f32>(v->centreX);
    f32 y = -static_cast<f32>(v->halfHeight) * in[1] + static_cast<f32>(v->centreY);
    out[0] = x;
    out[1] = y;
}

void viewToScreen3(f32 out[3], const f32 in[2]) {
    viewToScreen(out, in);
    out[2] = 0.001f;
}
