// Level actions: a level script run until its end condition holds, for the per-level code.
#pragma once
#include "core/types.h"

struct PlayerRecord;

constexpr i32 LV_ACTION_POOL = 7;

// End conditions.
constexpr u32 LV_ACTION_LEAVE_START = 1;   // the player moves off its start or changes mode
constexpr u32 LV_ACTION_ZONE_GROUP = 2;    // the player stands in zone group `argument`
constexpr u32 LV_ACTION_LEVEL_ENDED = 3;
constexpr u32 LV_ACTION_TALK_NEAR = 4;     // `argument` points to a talk record
constexpr u32 LV_ACTION_TALK = 5;
constexpr u32 LV_ACTION_CUTSCENE = 6;      // never; may not start while a cutscene runs
constexpr u32 LV_ACTION_NEVER = 7;
constexpr u32 LV_ACTION_FLAG_CLEAR = 8;    // global flag `argument` is clear

constexpr u32 LV_ACTION_HOLD_IN_CUTSCENE = 1;  // the script waits while a cutscene runs
constexpr u32 LV_ACTION_END_IN_CUTSCENE = 2;   // a cutscene ends the action

// End reasons passed to onEnd.
constexpr u32 LV_ACTION_END_CONDITION = 0;
constexpr u32 LV_ACTION_END_FINISHED = 1;
constexpr u32 LV_ACTION_END_REPLACED = 2;
constexpr u32 LV_ACTION_END_FAILED = 3;
constexpr u32 LV_ACTION_END_STOPPED = 4;

typedef void (*LvActionEndFn)(u32 reason);

struct LevelAction {
    u32 script;           // script id still to launch; 0 once launched
    u32 type;             // end condition 1..8
    u32 argument;
    u32 machine;          // the running script's machine id, 0 none
    f32 start[3];         // where the player's character stood at the launch
    Fn32<LvActionEndFn> onEnd;
    u32 flags;
};
static_assert(sizeof(LevelAction) == 36);

// Talk record of end conditions 4 and 5.
struct LvTalkRecord {
    f32 radius;
    u32 tag;
    i32 sound;
    u32 words[2];
    Fn32<i32 (*)(LvTalkRecord*)> test;  // 0 not yet, 1 holds, 2 holds and the line is queued
};
static_assert(sizeof(LvTalkRecord) == 24);

extern LevelAction g_lvActions[LV_ACTION_POOL];

void lvActionPoolClear();
LevelAction* lvActionStart(u32 script, u32 type, u32 argument, u32 flags, LvActionEndFn onEnd);
LevelAction* lvActionStartSimple(u32 script, u32 type, u32 argument, LvActionEndFn onEnd);
void lvActionInit(LevelAction* a, u32 script, u32 type, u32 argument, LvActionEndFn onEnd);
i32 lvActionAllocSlot();  // a free pool record's index, -1 when all are in use
i32 lvActionUpdate(LevelAction* a, PlayerRecord* player);  // 1 while running
void lvActionEnd(LevelAction* a, u32 reason);
void lvActionEndAll();
LevelAction* lvActionFindByVm(u32 machine);
