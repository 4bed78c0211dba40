// Characters: what the game flow asks of the character module.
#pragma once
#include "core/types.h"

struct PropRecord;

void chrMake();
// The character type's model-matrix handler (type 8, slot 2), registered at every prop restart.
u32 chrMatrixHandler(PropRecord* chrProp, uptr arg);
void chrLevelReset();
void chrLevelReset2();
void chrLevelReset3();
void chrLevelRestart();
void chrRestartAfter();
void chrPreload();
void chrUpdate();
void chrLevelEnd();
void chrLevelEnd2();
void chrCopyPoseMatrices();
// The floor face a character stands on, null when none.
void* chrGetFloorInfo(PropRecord* chrProp);
// The health of a character object; above 0 while it lives.
f32 chrGetHealth(const PropRecord* chrProp);

// What the script machine asks of characters.
PropRecord* chrFindByTag(u32 tag);     // the first live character with the tag, or null
PropRecord* chrFindById(i32 key);      // the first live character whose spawn key is key
u32 chrCurrentScript(PropRecord* chr); // its first runnable script id, or 0
i32 chrIsScriptReady(PropRecord* chr);
i32 chrTakeForScript(PropRecord* chr, u32 scriptId);  // 0 ready, 1 switching, 2 refused, 3 held
void chrDespawn(PropRecord* chr);
void chrPlaceLevel();  // the level's characters from its spawn definitions
i32 chrIsAtPad(const PropRecord* chrProp, i32 pad);
PropRecord* chrActiveFirst();                          // the active list, null-ended
PropRecord* chrActiveNext(const PropRecord* chrProp);
void* chrInventoryAddProp(void* inventory, PropRecord* object);
void* chrGetInventory(PropRecord* chrProp);
const void* chrGetSpawnDef(const PropRecord* chrProp);  // the spawn definition it came from
void routeLinkSetRow(void* link, const void* row);
void chrStandardUpdate();                              // the default round-robin update

// Whether the character wants the gun pose for an animation it starts (0 until the
// character's animation choice is built).
i32 chrAnimWantsGunPose(PropRecord* object, i32 id);

// A speaker's speech state: its queue of lines, the voice playing, timers and flags (20
// words; the speech code lays them out).
struct ChrSpeechBlock {
    u32 words[20];
};
static_assert(sizeof(ChrSpeechBlock) == 80);
void chrSpeechReset(ChrSpeechBlock* block, u32 owner);
void chrSpeechUpdate(ChrSpeechBlock* block, PropRecord* character);  // character null: no speaker
