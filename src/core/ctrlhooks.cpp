// The controller module's calls into other modules, and the neutral behaviour of those not
// built yet.
#include "core/ctrlhooks.h"

#include "game/game.h"

namespace {
// Stands for profile 0's options block until the profiles keep one: all words 0 (vibration
// off, sensitivity 0, empty binding lists), as a cleared profile holds them.
u32 s_profileSettings[415];
}  // namespace

i32 ctrlHookGameState() { return gameGetState(); }
void ctrlHookButtonHistory(u32 pressed, u32 held) { gameButtonHistory(pressed, held); }
void ctrlHookInputFrame() { gameInputTick(); }
void ctrlHookQuitLevel() { gameQuitLevel(); }
void ctrlHookDemoEnd(i32) {}  // empty on this platform
void ctrlHookSettingsChanged() {}
u32* ctrlHookProfileSettings() { return s_profileSettings; }
bool ctrlHookControlMapWord(i32, u32*) { return false; }
