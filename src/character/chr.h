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
void chrHoldForCutscene(PropRecord* chr, i32 taken);
void chrReleaseFromCutscene(PropRecord* chr);
u32 chrHoldForConversation(PropRecord* chr);     // the conversation's placeholder script, 0 none
void chrReleaseFromConversation(PropRecord* chr);
void chrDespawn(PropRecord* chr);
void chrPlaceLevel();  // the level's characters from its spawn definitions
i32 chrIsAtPad(const PropRecord* chrProp, i32 pad);
PropRecord* chrActiveFirst();                          // the active list, null-ended
PropRecord* chrActiveNext(const PropRecord* chrProp);
void* chrInventoryAddProp(void* inventory, PropRecord* object);
void* chrGetInventory(PropRecord* chrProp);
const void* chrGetSpawnDef(const PropRecord* chrProp);  // the spawn definition it came from
// The props the character holds: the guns of its two hands and its attached object (slots 0..2),
// each null when there is none.
constexpr i32 CHR_HELD_PROPS = 3;
PropRecord* chrHeldProp(const PropRecord* chrProp, i32 slot);
void routeLinkSetRow(void* link, const void* row);

// Whether the character wants the gun pose for an animation it starts.
i32 chrAnimWantsGunPose(PropRecord* object, i32 id);

// ---- Speech ---------------------------------------------------------------------------------
struct ChrSpeechBlock;
// Notified of a line's progress: 0 waiting, 1 started, 2 playing, 3 finished, 4 stopped,
// 5 dropped from the queue, 6 refused.
typedef void (*ChrSpeechCallback)(ChrSpeechBlock* block, i32 code, u32 arg);

// One queued line (15 words).
struct ChrSpeechLine {
    u32 textId;                         // 0 none
    i32 soundId;                        // below 1: a text-only line
    u32 priority;                       // of the subtitle
    u32 flags;                          // CHR_LINE_*
    i32 voice;                          // a voice prepared by the caller, -1 none
    f32 range;                          // the largest float: everywhere
    f32 delay;                          // seconds before it may start
    Fn32<ChrSpeechCallback> callback;
    u32 cbArg;
    Ptr32<const void> syncKeys;         // lip-sync keys, null none
    Ptr32<ChrSpeechLine> next;          // in the queue, or the next free line
    u32 addressee;                      // handle of the character spoken to, 0 none
    u32 nameTextId;                     // 0: the speaker's own name
    u32 colour;
    f32 duration;                       // without a sound; below 0: the text's duration
};
static_assert(sizeof(ChrSpeechLine) == 60);

// A speaker's speech state: its queue and the current line (20 words).
struct ChrSpeechBlock {
    Ptr32<ChrSpeechLine> queue;
    i32 voice;                          // -1 none
    u32 textId, colour, priority, nameTextId;
    f32 timer;                          // seconds left; -1 after the voice ended early
    f32 range;
    u32 owner;                          // handle of the speaker, 0 none
    f32 speakerPos[3];
    u32 cbArg;
    Fn32<ChrSpeechCallback> callback;
    f32 level;                          // mouth level, 1 at the start
    Ptr32<const void> syncKeys;
    f32 mouthScale;
    i32 event;                          // the addressee event, -1 none
    u32 flags;                          // CHR_SPEECH_*
    i32 retries;                        // frames spent waiting for the voice
};
static_assert(sizeof(ChrSpeechBlock) == 80);
void chrSpeechReset(ChrSpeechBlock* block, u32 owner);
void chrSpeechUpdate(ChrSpeechBlock* block, PropRecord* character);  // character null: no speaker
