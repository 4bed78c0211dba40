// Level services kept by the game flow: the level tick list, level variables, level
// actions, tags, objective states, the calls that end a level, and the pause button.
#pragma once
#include "core/types.h"

constexpr i32 LV_TICK_SLOTS = 25;
constexpr i32 LV_OBJECTIVES = 10;

typedef void (*LvTickFn)();

struct LevelTickList {
    Fn32<LvTickFn> slots[LV_TICK_SLOTS];  // null: free; 32-bit so the checkpoint keeps 100 bytes
    i32 count;                      // the running count
};
extern LevelTickList g_lvTicks;

i32 lvTickAdd(LvTickFn fn);     // 0 when already listed; 1 otherwise, even when the list is full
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
// Checkpoint parts of the level state: the installed variables (count x 4 bytes), the tick
// list (25 x 4 bytes) and the ten objective states (40 bytes).
struct SaveContext;
void lvVarsSave(SaveContext* ctx);
void lvTickSave(SaveContext* ctx);
void objSave(SaveContext* ctx);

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
i32 objFindByName(const char* key);  // -1 when no objective row holds the key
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

// The alarm system's answer of the level's response table for a kind in a zone: the value of
// the best scoring row (11 + a random amount below 10 for the zone itself, 1 + one for any
// zone); *found 0 (and 0) when no row scores. Zones -5 and -6 ask once more as zone -4.
i32 lvAlarmResponse(i32 zone, i32 kind, i32* found);

// The start point of a player: a random one among the level's start rows that pass the
// placement filter and carry the asked kind bits, one nobody stands at when there is one;
// -1 when the level has none.
i32 lvPickStartPad(u32 kindBits);

// The character message chain asks the character's own message hook (of its spawn
// definition) first: true when that answer ends the chain (*answer holds it), false when the
// chain goes on (no hook, or it answered 0 or -2).
typedef i32 (*LvChrMessageHookFn)(PropRecord* chr, i32 message, u32 arg, u32* out);
bool lvChrMessageHookAnswers(LvChrMessageHookFn hook, PropRecord* chr, i32 message, u32 arg, u32* out, i32* answer);
// The message handler a character takes from a spawn definition with a message hook: it asks
// the definition's hook with the message's data word.
constexpr i32 CHR_DEF_MESSAGE_HOOK_WORD = 0x68 / 4;
i32 lvChrDefMessageHook(PropRecord* chr, u32 message, void* data, i32 arg);
// The hostility of a character towards another: the spawn definition's own test when it has
// one, else 2 (hostile) only when the other is the primary player's character, 0 otherwise.
typedef u32 (*LvChrHostilityFn)(PropRecord* chr, PropRecord* other);
u32 lvChrHostility(LvChrHostilityFn test, PropRecord* chr, PropRecord* other);

// The level's hooks by level number that the game answers for the characters.
void gameChrRemoveHook(PropRecord* chrProp);   // just before a character is removed
PropRecord* gameEvictCandidate();              // null: the spawner chooses

void saveCheckpointNow();  // a checkpoint of the running level at once, without the notice

// Items, characters and the notices of the level.
void gameGiveItems(PropRecord* chrProp, u32 mask);
void gameChrSpawned(PropRecord* chrProp);
void gameChrHook(PropRecord* chrProp);
void gameCheckpointReached();
void gameAskQuestion(const char* text, const char* second, const char* third);
i32 gameModeTest();
