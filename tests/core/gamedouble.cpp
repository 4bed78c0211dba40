// What the core tests stand in for the game: the game setup words core reads, the boss entry
// points the platform layer calls and the profile's settings block the controller reads. The
// core tests link core, the platform and the null host, and no game library.
#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/gamesetup.h"

GameSetup g_gameSetupCurrent;
GameSetup g_gameSetupPending;
i32 g_gameRestart;
i32 g_gameRunningLevel = LEVEL_BOOT;
i32 g_gameLevelChange;

int bossMain(int, char**) { return 0; }
void bossFrame() {}
void cpuMainInit() {}
void cpuMainEnd() {}
void bossScreenResized(i32, i32) {}
void bossActivated() {}
void bossDeactivated() {}

namespace {
u32 s_profileSettings[CTRL_PROFILE_SETTINGS_WORDS];
u32* profileSettings() { return s_profileSettings; }
const bool s_hooked = (ctrlHooks.profileSettings = profileSettings, true);
}  // namespace
