// Commands of script flow, time, randomness, variables and flags.
#include "vm/vm.h"

#include "boss/boss.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/rand.h"
#include "enemy/ai.h"
#include "game/gameticks.h"
#include "lv/lvaction.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vmcutscene.h"
#include "vm/vmint.h"

#include <cstring>

namespace {

// Implements script commands that jump at random, wait, read the clock, and handle variables,
// flags and characters. Each takes its arguments from the calling script's stack and pushes any
// result back there; the install function at the end binds them to their places in the shared
// command table. Waiting does not block: a command records a wait kind and its argument, such as a
// deadline in level ticks, and returns. Some commands put a character's script to wait instead of
// the caller.
constexpr f32 RAND_UNIT = 2.3283064e-10f;  // 2^-32
// The inverse of the 60 ticks per second in secondsToTicks: 90 ticks read as 1.5 seconds.
constexpr f32 SECONDS_PER_TICK = 0.016666668f;

// Stack words are untyped, so the bits are copied, not converted: 0x3F800000 gives 1.0.
f32 asFloat(u32 w) {
    f32 f;
    std::memcpy(&f, &w, 4);
    return f;
}

i32 levelClock() { return static_cast<i32>(gameLevelTicks); }

constexpr u32 CHR_STEP_PAUSED = 0x1000;

// Seconds as level ticks, truncated toward zero; NaN and values out of range give 0.
i32 secondsToTicks(f32 seconds) {
    const f32 t = seconds * 60.0f;
    // Written as a negated range test because NaN fails both comparisons and so lands here too.
    // The bound is the largest float below 2^31; converting anything beyond the range of i32 would
    // be undefined.
    if (!(t > -2147483520.0f && t < 2147483520.0f)) return 0;
    return static_cast<i32>(t);
}

// Puts the caller into the retry state without moving pc: it goes on after the command next frame.
void yieldFrame(lvVm* vm) {
    // Only a running script is changed, so a wait or failure already set is not overwritten.
    if (vmGetState(vm) == VM_STATE_RUNNING) vmSetState(vm, VM_STATE_RETRY);
}

void vmRandomJump(lvVm* vm) {
    const i32 n = static_cast<i32>(vmPop(vm));
    f32 total = 0.0f, last = 0.0f;
    for (i32 i = 0; i < n; i += 2) {
        const i32 at = vm->sp - 1 - i;
        if (at < vm->base) {
            // Below the frame every remaining weight repeats the last one read.
            total += last * static_cast<f32>((n - i + 1) / 2);
            break;
        }
        last = asFloat(vm->stack[at]);
        total += last;
    }
    const f32 r = static_cast<f32>(randNext()) * RAND_UNIT;
    // Rounds an odd count up to a whole pair: n = 4 gives 2 and n = 5 gives 3.
    i32 pairs = (n - 1) / 2 + 1;
    // Pairs beyond the frame's words pop nothing and weigh nothing.
    const i32 inFrame = vmFrameWords(vm) / 2 + 1;
    if (pairs > inFrame) pairs = inFrame;
    const f32 scale = 1.0f / total;
    f32 running = 0.0f;
    i32 chosen = -1;
    bool haveChoice = false;
    // The loop goes on after the choice, because the remaining pairs must still come off the
    // stack.
    for (i32 i = 0; i < pairs; ++i) {
        const f32 weight = asFloat(vmPop(vm));
        const i32 target = static_cast<i32>(vmPop(vm));
        running += weight * scale;
        // The strict comparison keeps a pair of weight zero from being chosen: it leaves the sum
        // where the pair before had already failed.
        if (!haveChoice && running > r) {
            chosen = target;
            haveChoice = true;
        }
    }
    // Without a choice, or with a target outside the script, pc stays put and the script carries
    // on after the command.
    if (haveChoice && chosen >= 0 && chosen < vm->length) vm->pc = chosen;
}

// The deadline is absolute: 1.5 seconds asked for at tick 600 ends at tick 690.
void waitOn(lvVm* script, PropRecord* chr, f32 seconds) {
    aiScriptClearActions(chr);
    vmSetWait(script, VM_WAIT_TIME, static_cast<u32>(levelClock() + secondsToTicks(seconds)));
}

void vmChrWaitFor(lvVm* vm) {
    PropRecord* chr = nullptr;
    lvVm* script = vmPopChrScript(vm, &chr);
    const f32 seconds = vmPopFloat(vm, 0.0f);
    if (script && seconds > 0.0f) waitOn(script, chr, seconds);
}

// Unlike vmChrWaitFor, this accepts zero seconds and also marks the character's step as paused.
// Both arguments are popped before the tests, so the stack stays balanced when there is no script.
void vmChrPauseFor(lvVm* vm) {
    PropRecord* chr = nullptr;
    lvVm* script = vmPopChrScript(vm, &chr);
    const f32 seconds = vmPopFloat(vm, 0.0f);
    if (!script || seconds < 0.0f) return;
    waitOn(script, chr, seconds);
    if (ChrRecord* c = chrRecordOf(chr)) c->step |= CHR_STEP_PAUSED;
}

// The first character's script waits on variable key of the second one's script. A key of zero
// starts no wait. The paused bit is cleared, so this wait replaces an earlier pause.
void vmChrWaitForVar(lvVm* vm) {
    PropRecord* a = nullptr;
    lvVm* sa = vmPopChrScript(vm, &a);
    lvVm* sb = vmPopChrScript(vm, nullptr);
    const u32 key = vmPop(vm);
    if (!sa || !sb || !key) return;
    aiScriptClearActions(a);
    if (ChrRecord* c = chrRecordOf(a)) c->step &= ~CHR_STEP_PAUSED;
    vmSetWait(sa, VM_WAIT_VAR, sb->id);
    sa->waitArg2 = key;
}

void vmRandomFloat(lvVm* vm) { vmPushFloat(vm, static_cast<f32>(randNext()) * RAND_UNIT); }
void vmRandomInt(lvVm* vm) { vmPush(vm, randNext()); }

// Both ends are included: lo = 3 and hi = 6 give a span of 4, and a draw of 10 yields 3 + 10 % 4 =
// 5.
void vmRandomRange(lvVm* vm) {
    const u32 lo = vmPop(vm), hi = vmPop(vm);
    const u32 span = hi - lo + 1;
    // An empty span (hi = lo - 1, or the whole 32-bit range) has nothing to divide by.
    vmPush(vm, span ? lo + randNext() % span : lo);
}

void vmFindChr(lvVm* vm) { vmPushProp(vm, vmFindChrByTag(vmPop(vm))); }
void vmFindChrById(lvVm* vm) { vmPushProp(vm, chrFindById(static_cast<i32>(vmPop(vm)))); }

void vmGetPlayerChr(lvVm* vm) {
    const PlayerRecord* p = playerGet(0);
    vmPushProp(vm, p ? p->chrProp.get() : nullptr);
}

void vmChrSetVar(lvVm* vm) {
    lvVm* s = vmPopChrScript(vm, nullptr);
    const u32 key = vmPop(vm), value = vmPop(vm);
    if (s) vmSetVar(s->id, key, value);
}

// Pushes 0 when the character has no script, so the caller finds a result word either way.
void vmChrGetVar(lvVm* vm) {
    lvVm* s = vmPopChrScript(vm, nullptr);
    const u32 key = vmPop(vm);
    vmPush(vm, s ? vmGetVar(s->id, key) : 0);
}

void vmSetVarCmd(lvVm* vm) {
    const u32 key = vmPop(vm), value = vmPop(vm);
    vmSetVar(vm->id, key, value);
}

void vmGetVarCmd(lvVm* vm) { vmPush(vm, vmGetVar(vm->id, vmPop(vm))); }

void vmWaitForChrScript(lvVm* vm) {
    lvVm* s = vmPopChrScript(vm, nullptr);
    if (!s) return;
    // A script waiting for its own end would never get there, so it reports the error and gives up
    // just this frame.
    if (s == vm) {
        vmError(vm->id, "vm tried to wait for itself!");
        yieldFrame(vm);
        return;
    }
    vmSetWait(vm, VM_WAIT_SCRIPT, s->id);
}

void vmWait(lvVm* vm) {
    const f32 seconds = vmPopFloat(vm, 0.0f);
    vmSetWait(vm, VM_WAIT_TIME, static_cast<u32>(levelClock() + secondsToTicks(seconds)));
}

void vmWaitSkippable(lvVm* vm) {
    const f32 seconds = vmPopFloat(vm, 0.0f);
    // Tested after the pop, so that fast-forwarding drops the wait but still consumes the
    // argument.
    if (bossIsFastForwarding()) return;
    vmSetWait(vm, VM_WAIT_TIME_SKIP, static_cast<u32>(levelClock() + secondsToTicks(seconds)));
}

void vmGlobalFlagIsClearYield(lvVm* vm) {
    const u32 bit = vmPopOr(vm, 0xFFFFFFFFu);
    vmPush(vm, aiGlobalFlagTest(bit) ? 0 : 1);
    // Giving up the frame after the push lets a script loop on this test without spinning inside
    // one frame.
    yieldFrame(vm);
}

void vmChrDespawn(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    if (!chr) return;
    // A script despawning its own character goes into a wait kind instead, so the character is not
    // removed in the middle of the script's own command.
    if (vm->owner && chr->handle == vm->owner) vmSetWait(vm, VM_WAIT_DESPAWN, 0);
    else chrDespawn(chr);
}

void vmSetTimeMark(lvVm* vm) { vm->timeMark = levelClock(); }
void vmGetTime(lvVm* vm) { vmPushFloat(vm, static_cast<f32>(levelClock()) * SECONDS_PER_TICK); }

// Counts from the mark, so time already spent is included. With a mark at tick 600 and 2 seconds
// the deadline is 720: reached at 650 it waits 70 ticks, at 730 not at all.
void vmWaitSinceMark(lvVm* vm) {
    const f32 seconds = vmPopFloat(vm, 0.0f);
    const i32 deadline = vm->timeMark + secondsToTicks(seconds);
    if (deadline > levelClock()) vmSetWait(vm, VM_WAIT_TIME, static_cast<u32>(deadline));
}

// Rewrites the type and argument of the level action that runs this script; without one, the two
// words are just consumed.
void vmSetActionEnd(lvVm* vm) {
    const u32 type = vmPop(vm), argument = vmPop(vm);
    if (LevelAction* a = lvActionFindByVm(vm->id)) {
        a->type = type;
        a->argument = argument;
    }
}

void vmGlobalFlagIsSet(lvVm* vm) { vmPush(vm, aiGlobalFlagTest(vmPop(vm))); }
void vmGlobalFlagSet(lvVm* vm) { aiGlobalFlagSet(vmPop(vm)); }
void vmGlobalFlagClear(lvVm* vm) { aiGlobalFlagClear(vmPop(vm)); }
void vmWaitGlobalFlagSet(lvVm* vm) { vmSetWait(vm, VM_WAIT_FLAG_SET, vmPop(vm)); }
void vmWaitGlobalFlagClear(lvVm* vm) { vmSetWait(vm, VM_WAIT_FLAG_CLEAR, vmPop(vm)); }

// Replaces only the function and leaves the rest of the table row as it was.
void install(i32 index, VmCommandFn fn) { g_vmCommands[index].fn = fn; }

}  // namespace

void vmFlowCommandsInstall() {
    install(2, vmRandomJump);
    install(3, vmChrWaitFor);
    install(4, vmChrPauseFor);
    install(5, vmChrWaitForVar);
    install(14, vmRandomFloat);
    install(15, vmRandomInt);
    install(16, vmRandomRange);
    install(17, vmFindChr);
    install(18, vmFindChrById);
    install(19, vmGetPlayerChr);
    install(20, vmChrSetVar);
    install(21, vmChrGetVar);
    install(22, vmSetVarCmd);
    install(23, vmGetVarCmd);
    install(77, vmWaitForChrScript);
    install(78, vmWait);
    install(79, vmWaitSkippable);
    install(86, vmGlobalFlagIsClearYield);
    install(140, vmChrDespawn);
    install(171, vmSetTimeMark);
    install(172, vmGetTime);
    install(173, vmWaitSinceMark);
    install(196, vmSetActionEnd);
    install(197, vmGlobalFlagIsSet);
    install(198, vmGlobalFlagSet);
    install(199, vmGlobalFlagClear);
    install(205, vmWaitGlobalFlagSet);
    install(206, vmWaitGlobalFlagClear);
}
