#include "hud/hud.h"

// Stand-ins until the HUD draws: nothing is shown.
void hudLevelReset() {}
void hudPreload() {}
void hudResetAfter() {}
void hudPlayerUpdate() {}
void hudShowMap(i32) {}
void hudDrawPre() {}
void hudDrawOverlay() {}
void hudDrawScreen() {}
void hudDrawWorld() {}
void hudDrawGlobal() {}
void hudSetFade(f32) {}
void hudMenuUpdate() {}
void* hudAddNotice(i32, i32, const char*, f32) { return nullptr; }
