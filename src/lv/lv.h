// The level framework: the fixed hook lists that run every module's level lifecycle, chosen
// by the kind of level that runs, and the running game's player count.
#pragma once
#include "core/types.h"

// Level kinds of the running level.
enum LvKind : i32 {
    LVKIND_STORY = 0,    // every other level, 102 included where a list names no exception
    LVKIND_MENUS = 1,    // 101
    LVKIND_BOOT = 2,     // 103
    LVKIND_CREDITS = 3,  // 104
};
LvKind lvKind();
i32 lvIsCutsceneMode();  // flag bit 29 of the current setup

// Human players (views) of the running game.
u32 lvGetNumPlayers();

// Start of a new level.
void lvResetBefore();
void lvResetBeforeModules();
void lvPreload();
void lvResetAfter();
void lvLevelSetupReset();
// Restart of the running level.
void lvRestartBefore();
void lvRestartBeforeModules();
void lvRestartAfter();
void lvLevelSetupRestart();
void lvRecalcSpecialWallsInLevel();
// Per tick.
void lvEarlyUpdate();
void lvModuleUpdate();
void lvCameraUpdate();
void lvPlayerUpdate();
void lvLateUpdate();
// Draw passes.
void lvDrawPrePass();
void lvDrawAll();
void lvDrawOverlays();
void lvDrawHud();
// Level end.
void lvEnd();

// The special walls of the level's room objects, for the player's movement.
struct PropSubObject;
constexpr i32 LV_WALLS_A = 30;   // flag 0x20
constexpr i32 LV_WALLS_B = 150;  // flag 0x8
constexpr i32 LV_WALLS_C = 250;  // any of 0x180
struct LvSpecialWalls {
    PropSubObject* a[LV_WALLS_A];
    PropSubObject* b[LV_WALLS_B];
    PropSubObject* c[LV_WALLS_C];
    i32 countA, countB, countC;
};
extern LvSpecialWalls g_lvSpecialWalls;

// Every hook the lists call is reported by name while a trace function is set (tests).
typedef void (*LvTraceFn)(const char* hook);
void lvSetTrace(LvTraceFn fn);
void lvTrace(const char* hook);
