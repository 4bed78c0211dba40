// What the character core asks of the AI core beyond its update: the guard-post rows, the AI
// groups, the story target chooser and the rotating slot.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 AI_GUARD_POSTS = 100;
struct AiGuardPost {
    i32 pad;
    u32 handle;
};
void aiGuardPostAdd(i32 pad, u32 handle);  // refused (logged once) when all rows are used
void aiGuardPostsClear();
i32 aiGuardPostCount();
const AiGuardPost* aiGuardPostAt(i32 index);

void aiGroupsAdd(PropRecord* object);
// Takes the character out of each AI group whose bit is set in mask (bits 0..19).
void aiGroupsRemove(PropRecord* object, u32 mask);
// Tests: the calls of aiGroupsRemove so far and the last mask (no group table yet).
i32 aiGroupsRemoveCallsForTests(u32* lastMask);
const char* aiBehaviourName(u32 lo, u32 hi);  // empty for none
PropRecord* aiChooseStoryTarget(PropRecord* object, PropRecord* fallback, i32 spare);
i32 aiSenseCurrentTarget(PropRecord* object, u32 flags);
i32 aiOnShot(PropRecord* object, i32 hand, void* shot);
void aiLocomotionAnim(PropRecord* object);
void aiGlobalTick();
i32 aiSendMessage(PropRecord* object, i32 code, void* argPtr, i32 arg);  // 0: not handled
// aiSendMessage(object, the look message, null, 0) with the character's record at hand: the
// look point asks it of every character every frame.
struct ChrRecord;
i32 aiSendLookMessage(ChrRecord* chr, PropRecord* object);
// The AI slot that does the costly work this frame; the global tick moves it on.
i32 aiRotatingSlot();
void aiSetRotatingSlot(i32 slot);
