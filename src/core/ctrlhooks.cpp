// The controller module's calls into the game, through the hooks the game fills in at
// start-up, and the neutral behaviour of those the game leaves empty.
#include "core/ctrlhooks.h"

namespace {
i32 noGameState() { return 0; }
void noButtonHistory(u32, u32) {}
void noCall() {}
u32* noProfileSettings() { return nullptr; }
}  // namespace

CtrlHooks ctrlHooks = {noGameState, noButtonHistory, noCall, noCall, noProfileSettings};

i32 ctrlHookGameState() { return ctrlHooks.gameState(); }
void ctrlHookButtonHistory(u32 pressed, u32 held) { ctrlHooks.buttonHistory(pressed, held); }
void ctrlHookInputFrame() { ctrlHooks.inputFrame(); }
void ctrlHookQuitLevel() { ctrlHooks.quitLevel(); }
void ctrlHookDemoEnd(i32) {}  // empty on this platform
void ctrlHookSettingsChanged() {}
u32* ctrlHookProfileSettings() { return ctrlHooks.profileSettings(); }
bool ctrlHookControlMapWord(i32, u32*) { return false; }
