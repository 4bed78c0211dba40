#include "enemy/ai.h"

#include "character/chrrecord.h"
#include "enemy/aichr.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aisense.h"
#include "enemy/spawngen.h"
#include "enemy/squad.h"
#include "game/game.h"
#include "game/save.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <cstring>

AiPairRecord g_aiPairTable[AI_PAIR_MAX_ROWS];

namespace {
u64 s_globalFlags;
bool s_typePastSlotsLogged = false;

constexpr i32 LEVEL_LAST_STORY = 100;
constexpr i32 AI_SLOTS_MAX = 50;
constexpr i32 ACTIVE_PLAYERS_MAX = 16;
constexpr i32 SAVE_SECTION_AI = 15, SAVE_SECTION_AFTER_A = 9, SAVE_SECTION_AFTER_B = 8, SAVE_SECTION_SQUADS = 11;

bool storyGame() { return g_gameSetupCurrent.gameMode == 2; }
i32 players() { return g_gameSetupCurrent.playerCount; }

void storyReset() {
    aiSetSteerTurnHolder(players());
    aiSetProvoked(0);
    aiStateReset();
    saveRestoreSection(SAVE_SECTION_AI);
}

// The level's character types, as body and type; false for an index past the list or a body
// that cannot be made.
bool levelType(i32 index, i32* body) {
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    const LvSpawnTypeList* t = d ? d->spawnTypes.get() : nullptr;
    if (!t || index >= t->pairCount) return false;
    i32 type = 0;
    lvGetSpawnCharType(index, &type, nullptr);
    *body = type;
    return type >= 0 && type < CHR_BODIES && chrBodyRow(type) && chrBodyRow(type)->model >= 0;
}
i32 levelTypeCount() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    const LvSpawnTypeList* t = d ? d->spawnTypes.get() : nullptr;
    return t && t->pairCount > 0 ? t->pairCount : 0;
}

// Every usable body of the level is made once in the slot of its type and taken apart again.
void storyStart() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    aiSetSlotCount(d ? d->chrRows2Count : 0);
    if (!chrRecords()) return;
    for (i32 i = 0; i < levelTypeCount(); ++i) {
        i32 body = 0;
        if (!levelType(i, &body)) continue;
        const i32 slot = players() + i;
        if (i >= AI_SLOTS_MAX || slot >= chrRecordCount()) {
            // More types than AI slots: the record would lie past the array.
            if (!s_typePastSlotsLogged) logPrintf("aiLevelStart: character type %d has no AI slot\n", i);
            s_typePastSlotsLogged = true;
            continue;
        }
        ChrRecord* chr = &chrRecords()[slot];
        if (chr->obj) continue;  // a character already stands in it
        PropRecord* o = chrSpawn(body, body, slot, 0.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
        if (!o) continue;
        chr->behaviour[0] = chr->behaviour[1] = 0;
        chr->pendingBehaviour[0] = chr->pendingBehaviour[1] = 0;
        o->flags &= ~0x61u;
        chrDropWeapons(chr);
        if (PropRecord* a = chr->attachment.get()) {
            propFree(a);
            chr->attachment = nullptr;
        }
        propFree(o);
        chr->obj = nullptr;
    }
}
}  // namespace

// The level's AI starts afresh: the frame's state, the slot count, the characters' inventories;
// in story games the story state as well.
void aiReset() {
    aiFrameReset();
    squadReset();
    aiSetSlotCount(g_gameSetupCurrent.level > LEVEL_LAST_STORY ? 0 : g_gameSetupCurrent.botCount);
    aiDoorCrowdingReset();
    aiWatchStop();
    if (ChrRecord* records = chrRecords()) {
        for (i32 s = 0; s < players() + aiSlotCount() && s < chrRecordCount(); ++s) {
            chrInventoryReset(&records[s].inventory);
            records[s].flags1 &= ~0x2u;
        }
    }
    std::memset(g_aiPairTable, 0, sizeof g_aiPairTable);
    aiPairRefreshRestart();
    aiSenseStateClear();
    if (storyGame()) storyReset();
}

void aiLevelReset() {
    spawnGeneratorsForget();  // the level memory its rows lay in is gone
    if (g_gameState == 0) return;
    s_globalFlags = 0;
    s_typePastSlotsLogged = false;
    aiReset();
}
void aiRestartAfter() { aiReset(); }

void aiLevelStart() {
    chrActiveClear();
    if (ChrRecord* records = chrRecords()) {
        for (i32 i = 0; i < players() && i < ACTIVE_PLAYERS_MAX && i < chrRecordCount(); ++i)
            if (records[i].obj) aiActiveAdd(&records[i]);
    }
    // The bodies are warmed up and made once as for a fresh start, even during a restart from
    // a checkpoint.
    const u32 restoring = saveIsRestoring();
    saveSetRestoring(0);
    if (storyGame()) {
        for (i32 i = 0; i < levelTypeCount(); ++i) {
            i32 body = 0;
            if (levelType(i, &body)) chrWarmBody(body, body);
        }
    } else if (aiSlotCount() > 0) {
        for (i32 i = 0; i < g_gameSetupCurrent.botCount && players() + i < GAMESETUP_MAX_SLOTS; ++i) {
            const i32 body = g_gameSetupCurrent.charType[players() + i];
            if (body >= 0 && body < CHR_BODIES) chrWarmBody(body, body);
        }
    }
    if (storyGame()) storyStart();
    saveSetRestoring(restoring);
    aiSearchRecordCount();
    aiSearchRecordBuild();
    spawnGeneratorsLevelStart();
    saveRestoreSection(SAVE_SECTION_AFTER_A);
    saveRestoreSection(SAVE_SECTION_AFTER_B);
    saveRestoreSection(SAVE_SECTION_SQUADS);  // the squads find their members among the characters
}

u64 aiGlobalFlagsGet() { return s_globalFlags; }
void aiGlobalFlagsSet(u64 flags) { s_globalFlags = flags; }
u32 aiGlobalFlagTest(u32 bit) { return bit < 64 ? static_cast<u32>(s_globalFlags >> bit & 1) : 0; }
void aiGlobalFlagSet(u32 bit) {
    if (bit < 64) s_globalFlags |= 1ull << bit;
}
void aiGlobalFlagClear(u32 bit) {
    if (bit < 64) s_globalFlags &= ~(1ull << bit);
}
// A character in the script-driven behaviour stops what its scripts had it do: its walk, its
// turn, its scripted animation and the other scripted step bits.
void aiScriptClearActions(PropRecord* chrProp) {
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr || !aiBehaviourIs(chr, AIB_RUN_SCRIPTS)) return;
    constexpr u32 SCRIPTED_STEP_BITS = 0x3AFA;
    if (chr->step & SCRIPTED_STEP_BITS) aiSetBehaviourStep(chr, chr->step & ~SCRIPTED_STEP_BITS);
    chrSetMoveMode(chrProp, CHR_MOVE_STANDING);
}
void aiStoryStart() { aiLevelStart(); }

