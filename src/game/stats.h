// Statistics and player profiles: what the game flow asks of them.
#pragma once
#include "core/types.h"

struct PlayerProfile;

void statsInit();         // start-up: both profiles and the name table cleared
void statsClearAll();     // the level's statistics rows zeroed
void statsRestart();
void statsComputeDerived();
u32 statsProfileInUse(u32 i);
// Binds a name to profile i (0 or 1); the profile, or null when it cannot be bound.
PlayerProfile* statsBindProfile(u32 i, const char* name, void* nameEntry);
void statsBindStatsForPlayers(i32 players);
// The seen-cutscene bits of profile 0 (one per game-flow row).
u32 statsCutsceneSeen(i32 flowRow);
void statsMarkCutsceneSeen(i32 flowRow);
// The level's outcome for every human player: the result flags and the progression row done.
void statsStoreLevelResult(i32 level, u32 result);
void statsMarkProgress(u32 player, i32 progressRow);
