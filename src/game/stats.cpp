#include "game/stats.h"

// Stand-ins until the statistics and profiles exist: no profile is ever bound, so nothing
// is recorded and no cutscene counts as seen.
void statsInit() {}
void statsClearAll() {}
void statsRestart() {}
void statsComputeDerived() {}
u32 statsProfileInUse(u32) { return 0; }
PlayerProfile* statsBindProfile(u32, const char*, void*) { return nullptr; }
void statsBindStatsForPlayers(i32) {}
u32 statsCutsceneSeen(i32) { return 0; }
void statsMarkCutsceneSeen(i32) {}
void statsStoreLevelResult(i32, u32) {}
void statsMarkProgress(u32, i32) {}
