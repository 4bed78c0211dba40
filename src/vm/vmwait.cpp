// Waits, the global script tick and the game flow's entry points.
#include "vm/vm.h"

#include "boss/boss.h"
#include "character/chr.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "game/gameticks.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vmint.h"
#include "world/pad.h"

namespace {
u32 s_despawn;  // prop handle of the character to remove at the next global tick
// No script machine cutscene runs yet. Until one does, the frame loop's tests pose one.
i32 s_poseAge;
i32 s_poseTicks;  // updates left of the posed cutscene

bool clockReached(u32 argument) { return static_cast<i32>(gameLevelTicks) >= static_cast<i32>(argument); }

// The sub-script runs inside its parent's wait; once it is no longer active it is freed. Its
// failure is its own: the parent goes on.
bool subScriptEnded(lvVm* vm) {
    const u32 sub = vm->subScript;
    if (vmLookup(sub)) {
        if (vmUpdateWait(sub)) vmRun(sub);
        if (vmIsActive(sub)) return false;
        vmFree(sub);
    }
    vm->subScript = 0;
    return true;
}

// Whether the wait of `vm` is over. Kinds whose commands are not built yet never end.
bool waitDone(lvVm* vm) {
    switch (vmGetState(vm)) {
    case VM_STATE_RETRY:
        return true;
    case VM_WAIT_TIME:
        return clockReached(vm->waitArg);
    case VM_WAIT_TIME_SKIP:
        return clockReached(vm->waitArg) || bossIsFastForwarding();
    case VM_WAIT_VAR:
        return !vmLookup(vm->waitArg) || vmGetVar(vm->waitArg, vm->waitArg2) != 0;
    case VM_WAIT_SCRIPT: {
        const lvVm* other = vmLookup(vm->waitArg);
        return !other || !vmStateIsWaiting(other);
    }
    case VM_WAIT_FLAG_SET:
        return aiGlobalFlagTest(vm->waitArg) != 0;
    case VM_WAIT_FLAG_CLEAR:
        return aiGlobalFlagTest(vm->waitArg) == 0;
    case VM_WAIT_DESPAWN:
        vmRequestDespawn(vmGetOwnerProp(vm));
        return false;
    case VM_WAIT_PLAYER_PAD: {
        const PlayerRecord* p = playerGetActive();
        return !p || !p->chrProp || playerGetPad(p) == static_cast<i32>(vm->waitArg);
    }
    case VM_WAIT_PLAYER_ZONE: {
        const PlayerRecord* p = playerGetActive();
        if (!p || !p->chrProp) return true;
        const i32 pad = playerGetPad(p);
        return pad >= 0 && padGetZone(padGetByNumber(pad)) == static_cast<i32>(vm->waitArg);
    }
    case VM_WAIT_LIST:
        return vmWaitListSettled(vm);
    case VM_WAIT_SUBSCRIPT:
        return subScriptEnded(vm);
    default:
        return false;
    }
}
}  // namespace

// No cutscene, conversation, speech queue or wait list exists until their commands are built.
bool vmIsSkippedCutsceneScript(const lvVm*) { return false; }
void vmEndConversation(u32, i32) {}
void vmSpeechQueueRelease(void*) {}

void vmWaitsReset() {
    s_despawn = 0;
    vmWaitListsReset();
}

i32 vmUpdateWait(u32 id) {
    lvVm* vm = vmLookup(id);
    if (!vm || (vmGetState(vm) & VM_STATE_FAILED)) return 0;
    vmGetOwnerProp(vm);
    // A test that moved the script into another state (a wait list's end function) leaves it
    // there.
    const u64 kind = vmGetState(vm);
    if (kind != VM_STATE_RUNNING && waitDone(vm) && vmGetState(vm) == kind) vmSetState(vm, VM_STATE_RUNNING);
    const u64 s = vmGetState(vm);
    return s == VM_STATE_RUNNING || (s & VM_STATE_FAILED) ? 1 : 0;
}

void vmRequestDespawn(PropRecord* owner) {
    if (owner && !s_despawn) s_despawn = owner->handle;
}

void vmGlobalTick() {
    if (s_despawn) {
        if (PropRecord* p = vmPropFromHandle(s_despawn)) chrDespawn(p);
        s_despawn = 0;
    }
}

u32 vmIsCutsceneRunning() { return s_poseTicks > 0 ? 1 : 0; }

void vmMake() { vmCommandsInit(); }
void vmResetAfter() { vmReset(); }
void vmLevelRestart() { vmResetAll(); }
void vmUpdate() {
    vmGlobalTick();
    if (s_poseTicks > 0) --s_poseTicks;
}
void vmDrawOverlay() {}
u32 vmCutsceneSkipping() { return s_poseTicks > 0 ? 1 : 0; }
i32 vmCutsceneSkipTick() { return static_cast<i32>(static_cast<i64>(realTicks) - s_poseAge); }
u32 vmIsBlockingCutscene() { return 0; }

void vmStandInPoseSkip(i32 age, i32 ticks) {
    s_poseAge = age;
    s_poseTicks = ticks > 0 ? ticks : 0;
}
