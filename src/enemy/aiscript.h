// Scripted characters: the hand-over of a character to the level scripts and back, its two
// script lists and their per-frame service.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ChrRecord;
struct VmChrScripts;

constexpr u32 AI_FLAGS2_SUSPENDED = 0x8;
constexpr u32 AI_FLAGS2_SCRIPT_HELD = 0x4;
constexpr u32 AI_FLAGS2_IN_CONVERSATION = 0x1000;
constexpr u32 AI_FLAGS2_CONVERSATION_MARK = 0x40000000;
constexpr u32 AI_SCRIPT_STEP_ENTERED = 0x1;

VmChrScripts* aiScriptLists(ChrRecord* chr);  // the lists kept in the record; null without one

// 0 ready, 1 not yet (a switch may have been asked for), 2 refused, 3 a player holds it and the
// script wants it even so.
i32 aiScriptTake(PropRecord* object, u32 scriptId);
i32 aiScriptIsReady(PropRecord* object);
void aiScriptHold(PropRecord* object, u32 mode);  // mode 0: a new held script; 1: the first runnable
void aiScriptHoldEnd(PropRecord* object);
// Held for a cutscene: unless taken, a held script of its own (or the busy flag on its current one).
void aiScriptHoldForCutscene(PropRecord* object, i32 taken);
u32 aiConversationJoin(PropRecord* object);   // the placeholder script, 0 none
i32 aiConversationLeave(PropRecord* object);
void aiScriptRelease(PropRecord* object);
u32 aiScriptFirstRunnable(PropRecord* object);
void aiScriptClearLists(ChrRecord* chr);       // every listed script is freed
void aiScriptListService(PropRecord* object);  // once per frame from behaviour 33's update
