// What the files of level 60's module share.
#pragma once
#include "character/chr.h"
#include "levels/lv60.h"
#include "lv/lvaction.h"


constexpr const char* LV60_DATA_FILE = "data/q7rozera.raw";
constexpr i32 LV60_PLAYER_VOICE = 2603;
constexpr i32 LV60_CELL_ROOM = 1;   // the isolation cell: the level's first room
constexpr u32 LV60_MONITOR_MOTION = lv60Tag("MONI");  // the hanging monitors' motion row

// A float's bits, as the level's tables and the props' state words keep them.
inline u32 lv60FloatBits(f32 f) { return __builtin_bit_cast(u32, f); }


// The player's character says a line after `delay` seconds (15.0, priority 7).
void lv60PlayerSay(i32 line, f32 delay, ChrSpeechCallback callback);
// A character says a line to the player's character.
void lv60ChrSay(PropRecord* chr, i32 line, f32 loudness, u32 priority, u32 flags, ChrSpeechCallback callback);
bool lv60PlayerAtPad(i32 padId);
i32 lv60PlayerZone();                 // the zone of the player's pad, -1 none
i32 lv60ChrZone(const PropRecord* chr);
LevelAction* lv60StartScript(u32 script, u32 type, u32 argument, LvActionEndFn onEnd);
void lv60InstallFunctions();          // the level's entries of the level data's tables
f32 lv60StaminaStep(f32 stamina, f32 speedSq);
i32 lv60PlayerVoice();
