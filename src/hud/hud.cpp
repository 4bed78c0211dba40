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

// Stand-ins until the notices and the question box draw.
void hudAddPickupNotice(i32, const char*, i32) {}
namespace {
u32 s_questionOpen;
}
void hudOpenQuestion(const char*, const char*, const char*) { s_questionOpen = 1; }
u32 hudQuestionIsOpen() { return s_questionOpen; }
