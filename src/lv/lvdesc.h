// The level descriptor: what a level holds and which per-level callbacks it runs.
#pragma once
#include "core/types.h"

struct SaveContext;

struct LevelObjective {         // an entry of the descriptor's objective list
    u32 state;                  // 0 hidden, 1 shown, 2 completed, 3 failed
    Ptr32<const char> name;
};

typedef void (*LevelCallbackFn)();
typedef void (*LevelPostStartFn)(u32 restoreCanRun);
typedef void (*LevelCheckpointFn)(SaveContext* context);

// 68 words; words not named here are zero.
struct LevelDescriptor {
    u32 chrWord0;                       // 128
    i32 weaponSet;                      // -1 none
    Ptr32<i32> spawnTypes;              // six words; word 0 the level's default character type
    Ptr32<void> placementRows;  i32 placementCount;
    Ptr32<void> pickupRows;     i32 pickupCount;
    Ptr32<void> doorRows;       i32 doorCount;
    Ptr32<void> spawnPadRows;   i32 spawnPadCount;
    Ptr32<void> chrRows2;       i32 chrRows2Count;
    Ptr32<void> padGroups;      i32 padGroupCount;
    i32 chapter;
    Ptr32<void> padLinkRows;    i32 padLinkCount;
    Ptr32<void> zoneDoorRows;   i32 zoneDoorCount;
    Ptr32<void> cupboardRows;   i32 cupboardCount;
    Ptr32<void> flockRows;      i32 flockCount;
    u32 words24[2];
    Ptr32<void> type1000000Rows; i32 type1000000Count;
    Ptr32<void> callbackRows;   i32 callbackCount;
    Ptr32<void> rows30;         i32 rows30Count;
    u32 footstepSet;
    i32 levelNumberWord;                // -1 by default
    Fn32<LevelCheckpointFn> checkpointHook;
    u32 startTimeOfDay;
    u32 word36;
    Ptr32<void> terminalSet;
    Ptr32<void> objectHook;
    Ptr32<void> paneHook;
    Ptr32<void> alarmCallback;
    Fn32<LevelPostStartFn> postStart;
    Ptr32<void> zoneGroups;     i32 zoneGroupCount;
    Ptr32<void> updateList;     i32 updateCount;
    Ptr32<void> spawnDefs;      i32 spawnDefCount;
    Ptr32<void> preloadRows;    i32 preloadCount;
    Ptr32<void> type512Rows;    i32 type512Count;
    Ptr32<void> fxGenRows;      i32 fxGenCount;
    Ptr32<void> weatherList;    i32 weatherCount;
    Ptr32<void> switchRows;     i32 switchCount;
    Ptr32<void> introCameras;   i32 introCameraCount;
    Ptr32<void> motionRows;     i32 motionCount;
    Ptr32<LevelObjective> objectives; i32 objectiveCount;
    Fn32<LevelCallbackFn> preloadCallback;
    Fn32<LevelCallbackFn> levelStart;
    Fn32<LevelCallbackFn> levelTick;
    Ptr32<const char> dataFileName;
};
static_assert(sizeof(LevelDescriptor) == 272);
static_assert(offsetof(LevelDescriptor, postStart) == 41 * 4);
static_assert(offsetof(LevelDescriptor, introCameras) == 58 * 4);
static_assert(offsetof(LevelDescriptor, objectives) == 62 * 4);
static_assert(offsetof(LevelDescriptor, dataFileName) == 67 * 4);

// The running level's descriptor, or null when the level has none.
LevelDescriptor* lvGetDescriptor(i32 level);
void lvPreloadLevel();  // the level's part of lvPreload
