// What the script machine's files share among themselves.
#pragma once
#include "vm/vm.h"

bool vmStateIsWaiting(const lvVm* vm);
// This script runs the current cutscene and the cutscene is being skipped.
bool vmIsSkippedCutsceneScript(const lvVm* vm);
void vmWaitsReset();  // the waits' and cutscenes' level state

// The commands of script flow, time, randomness, variables and flags, installed over the
// table's stand-ins.
void vmFlowCommandsInstall();

// The commands of level state, time, values, objectives, spawn waits and sub-scripts.
void vmLevelCommandsInstall();
void vmLevelOneCommandsInstall();
bool vmWaitListSettled(lvVm* vm);  // the wait-list test of the wait kind
// The spawn-list reader: n tags (\"====\" flips the optional flag) into a wait list.
void vmReadSpawnList(lvVm* vm, VmWaitList* list, i32 n);
void vmWaitListsReset();

// Script cutscenes, conversations, speech queues and the script camera (their state is
// cleared by vmResetAll).
struct CameraSetup;
void vmCutsceneReset();
void vmCutsceneCommandsInstall();
void vmCutsceneGlobalTick();
bool vmCutsceneParticipantsReady(lvVm* vm);  // the test of wait bit 9
bool vmConversationReady(lvVm* vm);          // the test of wait bit 33
void vmConversationAddChr(lvVm* vm, VmWaitList* list, PropRecord* chr, u32 user);
void vmConversationStarted(lvVm* vm, VmWaitList* list, u32 success, u32 user);
void vmScriptCameraReset();
void vmCameraCommandsInstall();
CameraSetup* vmScriptCameraSetup(u32 apply);  // the back set-up; with apply it becomes the applied one
u32 vmScriptCameraApply();                     // the test of wait bit 16
u32 vmScriptCameraMakeCurrent();               // the test of wait bit 25
CameraSetup* vmScriptCameraStored();           // taken once by the cutscene end
const CameraSetup* vmScriptCameraApplied();
void vmScriptCameraSetViewModeArg(i32 arg);
i32 vmScriptCameraViewModeArg();
