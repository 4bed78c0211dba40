// The head-up display: its level hooks, passes, notices and fade.
#pragma once
#include "core/types.h"

void hudLevelReset();
void hudPreload();
void hudResetAfter();
void hudPlayerUpdate();
void hudShowMap(i32 on);
void hudDrawPre();
void hudDrawOverlay();
void hudDrawScreen();
void hudDrawWorld();
void hudDrawGlobal();
void hudSetFade(f32 brightness);  // 1 clear, 0 black, at once
void hudMenuUpdate();  // the message menus, once per tick while the level is played
// Adds a notice of a kind (2, 3, 4, 5 or 7) for a player; null when it cannot be shown.
void* hudAddNotice(i32 player, i32 kind, const char* text, f32 delay);
void hudAddPickupNotice(i32 player, const char* text, i32 kind);
void hudOpenQuestion(const char* text, const char* second, const char* third);
u32 hudQuestionIsOpen();
