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
void vmWaitListsReset();
