#include "hud/debugmenu.h"

u32 g_debugSwitch1;
u32 g_debugSwitch2;
u32 g_debugSwitch3 = 1;

namespace {
u32 s_mode;       // stays 0: nothing sets it
u32 s_value;      // the value hook
}  // namespace

// There is no start-up option reader: the switches take the options' defaults.
void debugMenuReset() {
    g_debugSwitch1 = 0;
    g_debugSwitch2 = 0;
    g_debugSwitch3 = 1;
}

bool debugMenuPlayerModeActive() {
    return s_mode == 1 || s_mode == 3 || s_mode == 7 || s_mode == 11 || s_mode == 12;
}
bool debugMenuCameraModeActive() { return s_mode == 3 || s_mode == 8 || s_mode == 9; }
bool debugMenuActive() { return debugMenuPlayerModeActive() || debugMenuCameraModeActive(); }
u32 debugMenuGetValue() { return s_value; }

// No list menu is ever shown.
void debugMenuTick() {}
void debugMenuDraw() {}
