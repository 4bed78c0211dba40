// Enemy AI: its level hooks, the story flag word and the character-pair table.
#pragma once
#include "core/gamesetup.h"
#include "core/types.h"

void aiLevelReset();    // a new level (and a restart in game state 1)
void aiReset();         // the AI's reset
void aiRestartAfter();  // the game flow's restart hook: the reset
void aiLevelStart();    // once the level's objects exist
void aiEarlyTick();  // the level hooks of the AI frame (enemy/aicore.h)
void aiLateTick();

struct PropRecord;

void aiUpdate(PropRecord* object);  // the AI update of one character (enemy/aicore.h)

// The level's 64-bit story flag word, shared by scripts and the per-level code.
u32 aiGlobalFlagTest(u32 bit);  // 0 or 1; 0 for a bit outside 0..63
void aiGlobalFlagSet(u32 bit);  // no effect for a bit outside 0..63
void aiGlobalFlagClear(u32 bit);
u64 aiGlobalFlagsGet();          // the whole 64-bit word (checkpoints)
void aiGlobalFlagsSet(u64 flags);
void aiScriptClearActions(PropRecord* chr);  // stops a scripted character's action
void aiStoryStart();  // the level start of the AI, from the placement

// ---- The character-pair table ----------------------------------------------------------------
// One row for every unordered pair of character slots, caching the last line-of-sight test
// between the two (enemy/aisense.h keeps it current, one ray per frame).

constexpr i32 AI_PAIR_STORY_SLOTS = 54;
constexpr i32 AI_PAIR_MAX_ROWS = AI_PAIR_STORY_SLOTS * (AI_PAIR_STORY_SLOTS - 1) / 2;

struct AiPairRecord {   // 16 bytes
    u16 sight[2];       // visibility lo -> hi and hi -> lo: 0xffff clear, else the blocked
                        // fraction (squared distance to the block over the squared distance, x 65535)
    i32 testTick;       // level tick of the last test: negative when its result went into
                        // the first half-word, positive when into the second
    i32 changeTick;     // level tick at which the pair last became fully clear or stopped being so
    u32 flags;          // AI_PAIR_RELEVANT: the refresh keeps the pair current
};
static_assert(sizeof(AiPairRecord) == 16);
static_assert(offsetof(AiPairRecord, testTick) == 4);
static_assert(offsetof(AiPairRecord, changeTick) == 8);

// The table keeps the story size in every game type. In line: the sight queries read it for
// every pair of characters they walk.
extern AiPairRecord g_aiPairTable[AI_PAIR_MAX_ROWS];

// The slots the table covers: 54 in story mode, else the human players plus 1.
inline i32 aiPairSlotCount() {
    return g_gameSetupCurrent.gameMode == 2 ? AI_PAIR_STORY_SLOTS : g_gameSetupCurrent.playerCount + 1;
}
// The row of the unordered pair (a, b): row hi x (hi - 1) / 2 + lo; null for a slot paired
// with itself or a slot outside aiPairSlotCount() (the dimension bounds the lookups, so a slot
// past it, a bot outside story games, has no row).
inline AiPairRecord* aiPairRecord(i32 a, i32 b) {
    const i32 lo = a < b ? a : b, hi = a < b ? b : a;
    if (lo < 0 || lo == hi || hi >= aiPairSlotCount()) return nullptr;
    return &g_aiPairTable[hi * (hi - 1) / 2 + lo];
}
