// The game module: the setup of the running game and the level-change words.
#pragma once
#include "core/types.h"

struct GameSetup {              // 37 words, copied whole
    i32 playerCount;            // human players
    i32 playerCount2;
    i32 botCount;
    i32 teamCount;
    u8 slots[48];               // bytes 16..63: team list, character types, teams
    i32 word16;
    i32 level;                  // 101 menus, 103 boot sequence, 104 credits; story levels below 100
    i32 gameMode;               // 2 story, 1 deathmatch, 0 menus and credits
    i32 word19;
    i32 skill;
    i32 placement;
    u32 flags;
    u32 result;
    i32 timeLimit;
    i32 killLimit;
    i32 words26[3];
    i32 demoNumber;
    i32 word30;
    u8 teamPresence[8];
    i32 word33;
    i32 startPoint;
    i32 flowRow;
    i32 storyLevel;
};
static_assert(sizeof(GameSetup) == 148);

constexpr u32 GAMESETUP_FLAG_CUTSCENE = 1u << 29;  // game-flow mode: the level plays a cutscene row

extern GameSetup g_gameSetupCurrent;
extern GameSetup g_gameSetupPending;  // written by gameDeferedReset, copied to current at the level start
extern i32 g_gameLevelChange;  // non-zero (666): the level ends at the end of the frame
extern i32 g_gameRestart;      // 1: the next level start restarts the running level
extern i32 g_gameRunningLevel;
