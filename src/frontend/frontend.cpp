#include "frontend/frontend.h"

#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontendinput.h"
#include "frontend/widget.h"
#include "platform/win32_dl.h"

// Start-up has nothing of the front end to set up yet.
void frontendMake() {}
// The bar, panel-corner and scroll-arrow sprites belong to no level's mask.
void frontendPreload() {
    for (i32 row : {0, 31, 258}) guiLoadSprite(row);
}
u32 g_frontendSetUp;

// Set once the front end has been set up; nothing clears it.
void frontendResetAfter() { g_frontendSetUp = 1; }
void frontendLevelReset() { frontendInputAlloc(); }
void frontendLevelRestart() {
    frontendInputAlloc();
    frontendInputReset();
}
void frontendLevelEnd() {
    frontendInputClearAll();
    widgetKitLevelEnd();
}
void frontendLevelEnd3() {}
// The menu tree of controller 0, when the level has one; in texture mode its paint into the
// menu texture is asked for this frame.
void frontendUpdate() {
    frontendInputCurrent->clock += frameStepF * (1.0f / TIME_TICKS_PER_SECOND);
    frontendInputUpdate();
    Widget* root = guiContexts[0].root;
    if (!root) return;
    widgetUpdate(root);
    if (guiContexts[0].root.get() == root && guiContexts[0].textureMode) widgetPaintToTexture(root, widgetPaintRoot);
}

void frontendDraw() {
    Widget* root = guiContexts[0].root;
    if (!root) return;
    const i32 depth = dlSetDepthMode(0);
    const i32 blend = dlSetBlendMode(1);
    const Viewport* v = g_viewCurrent;
    dlSetScissor(v->x0, v->y0, v->x1, v->y1);
    widgetDrawRoot(root);
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}
void frontendDrawScreens() { frontendMenuDrawAll(); }
void frontendResetFromGame() {}
u32 frontendEscapePressed() { return 0; }
void frontendProgressHook(u32) {}
