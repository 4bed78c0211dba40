// Level services kept by the game flow: the level tick list, level variables, level
// actions, tags, objective states, the calls that end a level, and the pause button.
#pragma once
#include "core/types.h"

constexpr i32 LV_TICK_SLOTS = 25;
constexpr i32 LV_OBJECTIVES = 10;

typedef void (*LvTickFn)();

struct LevelTickList {
    LvTickFn slots[LV_TICK_SLOTS];  // null: free
    i32 count;                      // the running count
};
extern LevelTickList g_lvTicks;

i32 lvTickAdd(LvTickFn fn);     // 0 when already listed or when the list is full
i32 lvTickRemove(LvTickFn fn);  // 1 when found
i32 lvTickHas(LvTickFn fn);
void lvTickRun();
void lvTickClear();


// Level variables: values, their count and one type byte each (0 integer, 1 float), owned
// by the per-level code that installs them.
void lvVarsInit(void* values, i32 count, u8* types);
void lvVarsReset();
void lvVarsRestart();
i32 lvVarGetInt(i32 i);
void lvVarSetInt(i32 i, i32 v);
f32 lvVarGetFloat(i32 i);
void lvVarSetFloat(i32 i, f32 v);

// Stale-choice table of the per-level code: count, threshold, a further word, then rows.
struct LvStaleRow {
    u32 a, b, age;
};
struct LvStaleTable {
    u32 count;
    u32 threshold;
    u32 word2;
    LvStaleRow rows[1];   // count rows
};
i32 lvPickStale(LvStaleTable* table, u32* a, u32* b);  // -1 when no row has aged enough
void lvStaleReset(LvStaleTable* table);

// Tags: objects registered under four-character tags.
constexpr i32 LV_TAG_SLOTS = 100;
constexpr i32 LV_TAG_NODES = 250;
struct PropRecord;
void lvTagClear();
void lvTagObject(i32 tag, PropRecord* object);
PropRecord* lvFindTagged(i32 tag);
i32 lvCollectTagged(i32 tag, PropRecord** out, i32 max);
void* lvGetTaggedData(i32 tag);
void lvTagRemoveObject(u32 handle);
i32 lvTagNodesInUse();

extern u32 g_lvObjectives[LV_OBJECTIVES];
i32 objFind(const char* name);
u32 objGetState(i32 i);
void objShow(i32 i);
void objComplete(i32 i);
void objFail(i32 i);

void lvLevelComplete();
void lvLevelFailed();
void lvLevelCompleteUnlessBusy();
i32 lvLevelReportsComplete();  // the level's own completion test (per-level code)
i32 lvLevelRunning();   // 1 while neither the completed nor the failed bit is set
i32 lvCanPause();
void lvPauseButton();   // per tick for the active player

void lvRestartCameras(i32 mode);
void lvResetPlayerMarks();
void lvDrawPlayerMarks();

// Items, characters and the notices of the level.
void gameGiveItems(PropRecord* chrProp, u32 mask);
void gameChrSpawned(PropRecord* chrProp);
void gameChrHook(PropRecord* chrProp);
void gameCheckpointReached();
void gameAskQuestion(const char* text, const char* second, const char* third);
i32 gameModeTest();
