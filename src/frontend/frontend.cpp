#include "frontend/frontend.h"

#include "frontend/widget.h"

// Stand-ins until the front end runs: no screen is open and no input record is kept.
void frontendMake() {}
void frontendPreload() {}
u32 g_frontendSetUp;

// Set once the front end has been set up; nothing clears it.
void frontendResetAfter() { g_frontendSetUp = 1; }
void frontendLevelReset() {}
void frontendLevelRestart() {}
void frontendLevelEnd() { widgetKitLevelEnd(); }
void frontendLevelEnd3() {}
// The menu tree of controller 0, when the level has one.
void frontendUpdate() {
    if (Widget* root = guiContexts[0].root) widgetUpdate(root);
}
void frontendDraw() {}
void frontendDrawScreens() {}
void frontendInputSelect(u32) {}
void frontendResetFromGame() {}
u32 frontendEscapePressed() { return 0; }
void frontendProgressHook(u32) {}
