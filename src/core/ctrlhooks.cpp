// The controller module's calls into other modules, and the neutral behaviour of those not
// built yet.
#include "core/ctrlhooks.h"

#include "game/game.h"
#include "game/stats.h"

i32 ctrlHookGameState() { return gameGetState(); }
void ctrlHookButtonHistory(u32 pressed, u32 held) { gameButtonHistory(pressed, held); }
void ctrlHookInputFrame() { gameInputTick(); }
void ctrlHookQuitLevel() { gameQuitLevel(); }
void ctrlHookDemoEnd(i32) {}  // empty on this platform
void ctrlHookSettingsChanged() {}
u32* ctrlHookProfileSettings() { return statsGetProfileSettings(); }
bool ctrlHookControlMapWord(i32, u32*) { return false; }
