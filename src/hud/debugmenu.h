// What the game sees of the debug menu: the debug switches, the mode tests, the value hook
// and the list menu's tick and draw. Nothing opens the menu or sets the mode word.
#pragma once
#include "core/types.h"

extern u32 g_debugSwitch1;
extern u32 g_debugSwitch2;
extern u32 g_debugSwitch3;

void debugMenuReset();              // every level reset
bool debugMenuPlayerModeActive();   // modes 1, 3, 7, 11, 12
bool debugMenuCameraModeActive();   // modes 3, 8, 9
bool debugMenuActive();
u32 debugMenuGetValue();
void debugMenuTick();
void debugMenuDraw();
