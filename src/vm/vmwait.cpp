// Waits, the global script tick and the game flow's entry points.
#include "vm/vm.h"

#include "boss/boss.h"
#include "character/chr.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "game/gameticks.h"
#include "anim/streamanim.h"
#include "bg/bgstream.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "hud/hud.h"
#include "hud/ingamemenu.h"
#include "player/player.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/soundwin32.h"
#include "props/prop.h"
#include "vm/vmchrint.h"
#include "vm/vmint.h"
#include "vm/vmcutscene.h"
#include "world/pad.h"

// The answered state stays until a VM_WAIT_PROMPT test consumes it and returns this to 0.
u32 g_vmPromptState;  // 0 none, 1 asked, 2 answered

namespace {
// Holds one handle at a time, and 0 means no request is pending.
u32 s_despawn;  // prop handle of the character to remove at the next global tick
u32 s_promptAnswer = 1;     // an answer handed over without the question box
bool s_promptAnswerGiven;   // it replaces the box's own answer once

// Waits that a skipped cutscene releases early.
constexpr u64 VM_SKIP_RELEASES = 0x3D361FE94Eull;
// A mask of several step bits, among them 0x800, the turning bit, so a character that is still
// turning has not arrived.
constexpr u32 CHR_STEP_ARRIVING = 0x83A;
constexpr u32 CHR_STEP_SCRIPTED_ANIM = 0x200;
constexpr u32 CHR_STEP_TURNING = 0x800;
constexpr u32 CHR_BEHAVIOUR_RUN_SCRIPTS_HIGH = 1u << 1;  // behaviour 33
constexpr u32 CHR_FLAG2_SCRIPT_ANSWER = 0x8000;

ChrRecord* ownerChr(lvVm* vm) { return chrRecordOf(vmGetOwnerProp(vm)); }

// Both the current and the pending behaviour must be exactly this one bit. A queued change to
// another behaviour therefore keeps the wait going, and a null character gives false.
bool runsScripts(const ChrRecord* c) {
    return c && c->behaviour[1] == CHR_BEHAVIOUR_RUN_SCRIPTS_HIGH && c->behaviour[0] == 0 &&
           c->pendingBehaviour[1] == CHR_BEHAVIOUR_RUN_SCRIPTS_HIGH && c->pendingBehaviour[0] == 0;
}

// A script without an owner counts as arrived, so its wait cannot hang on a character that is
// gone.
bool arrived(lvVm* vm) {
    const ChrRecord* c = ownerChr(vm);
    return !c || !(c->step & CHR_STEP_ARRIVING);
}

// Overwrites the top slot so that the stack depth stays the same; only an empty stack grows by
// one.
void replaceTop(lvVm* vm, u32 value) {
    if (vm->sp > 0) vm->stack[vm->sp - 1] = value;
    else vmPush(vm, value);
}

constexpr u32 PROP_DRAWN_COUNT = 0xFFFF;
constexpr u32 PROP_DRAWN_FLAG = 0x2000000;

// The owner prop of the script named by a wait's argument; null when either is gone.
const PropRecord* scriptOwnerProp(u32 id) {
    lvVm* other = vmLookup(id);
    return other ? vmGetOwnerProp(other) : nullptr;
}

// The argument is an absolute level tick, not a duration: with 600 the test fails at tick 599 and
// passes from 600 on. Both sides are compared as signed values.
bool clockReached(u32 argument) { return static_cast<i32>(gameLevelTicks) >= static_cast<i32>(argument); }

// The sub-script runs inside its parent's wait; once it is no longer active it is freed. Its
// failure is its own: the parent goes on.
bool subScriptEnded(lvVm* vm) {
    const u32 sub = vm->subScript;
    if (vmLookup(sub)) {
        // The sub-script gets its own wait test first and runs only when that allows it. This
        // nests, since its wait may itself be for a sub-script.
        if (vmUpdateWait(sub)) vmRun(sub);
        if (vmIsActive(sub)) return false;
        vmFree(sub);
    }
    // Cleared on both paths, also when the id no longer resolves, so the parent keeps no stale id.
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
        // The lookup comes first: a script that is gone ends the wait, and its variable is not
        // read.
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
        // Asked again on every test, because a request is dropped while another one is pending.
        // The wait itself never ends.
        vmRequestDespawn(vmGetOwnerProp(vm));
        return false;
    case VM_WAIT_ARRIVAL:
        return arrived(vm);
    case VM_WAIT_ARRIVAL_TIMED:
        // Arrival is tested before the clock, so a character that arrives on the last tick does
        // not have its route stopped.
        if (arrived(vm)) return true;
        if (!clockReached(vm->waitArg)) return false;
        vmChrStopRouteHere(vmGetOwnerProp(vm));  // time is up: the walk ends where it is
        return true;
    case VM_WAIT_SQUAD:
        return vmSquadWaitDone(vm);
    case VM_WAIT_SQUAD_MEMBER_ANIM:
        return vmSquadMemberAnimDone(vm);
    case VM_WAIT_SCRIPTED_ANIM: {
        const ChrRecord* c = ownerChr(vm);
        return !c || !(c->step & CHR_STEP_SCRIPTED_ANIM);
    }
    case VM_WAIT_TURN: {
        const ChrRecord* c = ownerChr(vm);
        return !c || !(c->step & CHR_STEP_TURNING);
    }
    case VM_WAIT_RUN_SCRIPTS:
        return runsScripts(ownerChr(vm));  // without an owner: never
    case VM_WAIT_RUN_SCRIPTS_ANSWER: {
        const ChrRecord* c = ownerChr(vm);
        if (!runsScripts(c)) return false;
        // The answer must be on the stack before the script resumes. The character is non-null
        // here, as runsScripts rejects null.
        replaceTop(vm, (c->flags2 & CHR_FLAG2_SCRIPT_ANSWER) ? 1u : 0u);
        return true;
    }
    case VM_WAIT_SPEECH: {
        const ChrSpeechBlock* speaker = static_cast<const ChrSpeechBlock*>(vm->speech.get());
        if (!(bossIsFastForwarding() || !speaker || chrSpeechIsIdle(speaker))) return false;
        vm->speech = nullptr;
        return true;
    }
    case VM_WAIT_VOICE:
        return soundFreeVoiceCount() >= 1;
    case VM_WAIT_STREAM_ANIM: {
        const i32 status = streamanimStatus(vm->waitArg);
        if (status == 0) return true;
        // Any status other than 0 and -3 repeats the request on each test; -3 is only polled.
        if (status != -3) streamanimRequest(vm->waitArg, 0);
        return false;
    }
    case VM_WAIT_BLOCK: {
        const i32 block = static_cast<i32>(vm->waitArg);
        // While the streamer is busy no load is started, only this block's readiness is asked.
        // Once it is idle, a missing block is requested and a later test sees the result.
        if (bgStreamIsBusy()) return bgStreamIsBlockReady(block) != 0;
        if (bgStreamIsBlockLoaded(block)) return true;
        bgStreamLoadBlock(block, 0);
        return false;
    }
    case VM_WAIT_PROP_DRAWN: {
        const PropRecord* p = scriptOwnerProp(vm->waitArg);
        return !p || (p->viewMask & PROP_DRAWN_COUNT) != 0;
    }
    case VM_WAIT_PROP_NOT_DRAWN: {
        const PropRecord* p = scriptOwnerProp(vm->waitArg);
        // Not the exact opposite of the drawn wait: a mask of 0x2000000 has no low bits, so that
        // wait goes on, and the flag keeps this one going too.
        return !p || !(p->viewMask & (PROP_DRAWN_COUNT | PROP_DRAWN_FLAG));
    }
    case VM_WAIT_MUSIC:
        return musicIsTrackReady(static_cast<i32>(vm->waitArg)) != 0;
    case VM_WAIT_SUBTITLE:
        return bossIsFastForwarding() || !hudIsSubtitleShowing(true);
    case VM_WAIT_SOUND:
        return soundIsHeld(vm->waitArg) || !soundIsActive(vm->waitArg);
    case VM_WAIT_CUTSCENE_READY:
        return vmCutsceneParticipantsReady(vm);
    case VM_WAIT_CONVERSATION_READY:
        return vmConversationReady(vm);
    case VM_WAIT_CAMERA_APPLIED:
        return vmScriptCameraApply() != 0;
    case VM_WAIT_CAMERA_CURRENT:
        return vmScriptCameraMakeCurrent() != 0;
    case VM_WAIT_SPEECH_QUEUE:
        return bossIsFastForwarding() || !vm->speechQueue ||
               vmSpeechQueueDone(static_cast<const VmSpeechQueue*>(vm->speechQueue.get()));
    case VM_WAIT_PROMPT:
        // An answer alone is not enough; the box must also have closed.
        if (g_vmPromptState != 2 || gamePromptIsOpen()) return false;
        // A handed-over answer takes precedence over the menu's, and clearing its flag below makes
        // the next prompt read the menu again.
        replaceTop(vm, s_promptAnswerGiven ? s_promptAnswer : static_cast<u32>(ingamemenuGetAnswer()));
        s_promptAnswerGiven = false;
        g_vmPromptState = 0;
        return true;
    case VM_WAIT_PLAYER_PAD: {
        const PlayerRecord* p = playerGetActive();
        return !p || !p->chrProp || playerGetPad(p) == static_cast<i32>(vm->waitArg);
    }
    case VM_WAIT_PLAYER_ZONE: {
        const PlayerRecord* p = playerGetActive();
        if (!p || !p->chrProp) return true;
        const i32 pad = playerGetPad(p);
        // A negative pad keeps the script waiting and is not looked up.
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


void vmPromptAnswered(u32 answer) {
    s_promptAnswer = answer;
    s_promptAnswerGiven = true;
    g_vmPromptState = 2;
}

// The stored answer value needs no reset, since it is read only while its flag is set.
void vmWaitsReset() {
    s_despawn = 0;
    g_vmPromptState = 0;
    s_promptAnswerGiven = false;
    vmWaitListsReset();
    vmCutsceneReset();
    vmScriptCameraReset();
}

// Returns 1 when the caller should run the script now, 0 while it waits, is gone or had already
// failed.
i32 vmUpdateWait(u32 id) {
    lvVm* vm = vmLookup(id);
    if (!vm || (vmGetState(vm) & VM_STATE_FAILED)) return 0;
    vmGetOwnerProp(vm);
    // A test that moved the script into another state (a wait list's end function) leaves it
    // there.
    if ((vmGetState(vm) & VM_SKIP_RELEASES) && vmIsSkippedCutsceneScript(vm) && vmJumpToHandler(id, 2)) return 1;
    const u64 kind = vmGetState(vm);
    if (kind != VM_STATE_RUNNING && waitDone(vm) && vmGetState(vm) == kind) vmSetState(vm, VM_STATE_RUNNING);
    // Read again because the test may have changed the state. A script that fails during this
    // update still gives 1 once; later calls return 0 at the top.
    const u64 s = vmGetState(vm);
    return s == VM_STATE_RUNNING || (s & VM_STATE_FAILED) ? 1 : 0;
}

void vmRequestDespawn(PropRecord* owner) {
    // The first request wins until the next global tick. The handle is kept instead of the
    // pointer, so the prop is looked up afresh when it is removed.
    if (owner && !s_despawn) s_despawn = owner->handle;
}

void vmGlobalTick() {
    if (s_despawn) {
        if (PropRecord* p = vmPropFromHandle(s_despawn)) chrDespawn(p);
        // Cleared even when the handle no longer resolves, otherwise later requests would be
        // blocked.
        s_despawn = 0;
    }
    vmCutsceneGlobalTick();
}

void vmMake() { vmCommandsInit(); }
void vmResetAfter() { vmReset(); }
void vmLevelRestart() { vmResetAll(); }
void vmUpdate() { vmGlobalTick(); }
