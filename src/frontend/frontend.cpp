#include "frontend/frontend.h"

// Stand-ins until the front end runs: no screen is open and no input record is kept.
void frontendMake() {}
void frontendPreload() {}
u32 g_frontendSetUp;

// Set once the front end has been set up; nothing clears it.
void frontendResetAfter() { g_frontendSetUp = 1; }
void frontendLevelReset() {}
void frontendLevelRestart() {}
void frontendLevelEnd() {}
void frontendLevelEnd3() {}
void frontendUpdate() {}
void frontendDraw() {}
void frontendDrawScreens() {}
void frontendInputSelect(u32) {}
void frontendResetFromGame() {}
u32 frontendEscapePressed() { return 0; }
void frontendProgressHook(u32) {}
