// The call points of the HUD elements that are not drawn yet: the panels and
// prompts, the message menus and the inventory overlay. Each does nothing and answers
// neutrally, so the HUD passes keep their order around them.
#include "hud/hud.h"

void hudPromptsReset() {}
void hudPromptsUpdate() {}
void hudDrawPrompts() {}
void hudDrawMeter() {}
void hudDrawPortraits() {}
void hudDrawCameraIndicator() {}

void hudLevelReset() {}
void hudMenuUpdate() {}
void hudMenuDraw() {}
namespace {
u32 s_questionOpen;
}
void hudOpenQuestion(const char*, const char*, const char*) { s_questionOpen = 1; }
u32 hudQuestionIsOpen() { return s_questionOpen; }

bool hudInventoryIsOpen() { return false; }
void hudInventoryUpdate() {}
void hudInventoryDraw() {}
