// The native command table and the guard asked before every command.
#include "vm/vm.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "enemy/aicore.h"
#include "props/prop.h"
#include "vm/vmchrint.h"
#include "vm/vmalarmcmds.h"
#include "vm/vmanimcmds.h"
#include "vm/vmint.h"
#include "vm/vmpowercmds.h"
#include "vm/vmspeechcmds.h"
#include "vm/vmweaponcmds.h"

#include <cmath>

#include <utility>

VmCommand g_vmCommands[VM_COMMAND_COUNT];
// The constant table of opcode 6 follows the command table.
const VmConstantTable g_vmConstants = VM_CONSTANTS;

namespace {

bool s_filled;

// A row whose subsystem is not built yet: it takes its arguments and leaves a neutral result,
// so the script's stack stays as a real command would leave it.
template <i32 I> void vmStandInCommand(lvVm* vm) {
    constexpr VmCommandInfo info = VM_COMMAND_INFO[I];
    i32 pops = info.pops;
    if (info.variadic) {
        const i32 n = static_cast<i32>(vmPop(vm));
        --pops;
        if (n > 0) pops += n;
    }
    // Never past the frame's words: a count of a broken script drops only what is there.
    const i32 have = vmFrameWords(vm);
    vm->sp -= pops < have ? (pops > 0 ? pops : 0) : have;
    for (i32 i = 0; i < info.pushes; ++i) vmPush(vm, 0);
}

// The stand-ins are listed by a pack expansion into an array, not a fold over the table:
// a fold of every command nests deeper than some compilers allow.
template <i32... I> struct StandIns {
    static constexpr VmCommandFn fns[] = {&vmStandInCommand<I>...};
};
template <i32... I> const VmCommandFn* standInTable(std::integer_sequence<i32, I...>) { return StandIns<I...>::fns; }
const VmCommandFn* standIns() { return standInTable(std::make_integer_sequence<i32, VM_COMMAND_COUNT>{}); }

void fillStandIns() {
    const VmCommandFn* fns = standIns();
    for (i32 i = 0; i < VM_COMMAND_COUNT; ++i) g_vmCommands[i] = VmCommand{fns[i], VM_COMMAND_INFO[i].guard};
}

// A character whose model instance is still blending between two animations.
i32 chrModelIsBlending(PropRecord* chr) { return chr->model ? animIsBlending(chr->model.get()) : 0; }

// The walk a command with flag 1 interrupted is taken up again for the character's own
// script: the route to its target (and point), then the turn to its target facing.
void resumeRoute(lvVm* cur, PropRecord* chrProp) {
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return;
    if (!vmChrAtTarget(chrProp, 0)) {
        f32 point[3];
        const bool follows = chrFollowsPoint(chr);
        if (follows) __builtin_memcpy(point, chrRoutePoint(chr), sizeof point);
        vmChrStartRoute(cur, chrProp, chr->destPad, follows ? point : nullptr);
        if (chr->step & VM_STEP_ROUTE) aiSetBehaviourStep(chr, chr->step | VM_STEP_ROUTE_BACK);
    }
    const f32 facing = chrFinalFacing(chr);
    if (std::fabs(facing + 1.0f) >= 0.0001f) {
        chrSetTurnTarget(chr, facing);
        aiSetBehaviourStep(chr, chr->step | VM_STEP_TURNING);
    }
}

}  // namespace

void vmCommandsInit() {
    if (s_filled) return;
    s_filled = true;
    fillStandIns();
    vmFlowCommandsInstall();
    vmLevelCommandsInstall();
    vmCutsceneCommandsInstall();
    vmCameraCommandsInstall();
    vmLevelOneCommandsInstall();
    vmChrMoveCommandsInstall();
    vmChrStateCommandsInstall();
    vmSquadCommandsInstall();
    vmChrAnimCommandsInstall();
    vmAnimCommandsInstall();
    vmSpeechCommandsInstall();
    vmAlarmCommandsInstall();
    vmPowerCommandsInstall();
    vmWeaponCommandsInstall();
}

void vmCommandInstall(i32 index, VmCommandFn fn) {
    vmCommandsInit();
    if (index >= 0 && index < VM_COMMAND_COUNT && fn) g_vmCommands[index].fn = fn;
}

bool vmCommandIsStandIn(i32 index) {
    return index >= 0 && index < VM_COMMAND_COUNT && g_vmCommands[index].fn.get() == standIns()[index];
}

i32 vmCommandIndexOf(VmCommandFn fn) {
    if (!fn) return -1;
    for (i32 i = 0; i < VM_COMMAND_COUNT; ++i)
        if (g_vmCommands[i].fn.get() == fn) return i;
    return -1;
}

u32 vmCommandFlagsForAnim(lvVm* vm, u32 flags) {
    const i32 words = vmFrameWords(vm);
    const u32 options = words >= 5 ? vm->stack[vm->sp - 5] : 0;
    f32 blend = 0.25f;
    if (words >= 3) __builtin_memcpy(&blend, &vm->stack[vm->sp - 3], 4);
    if (options & 0x30) flags &= ~VM_GUARD_AT_REST;
    if (blend < 0.001f && blend > -0.001f) flags &= ~VM_GUARD_NO_BLEND;
    return flags;
}

i32 vmCommandGuard(lvVm* vm, i32 index) {
    u32 flags = g_vmCommands[index].guard;
    if (g_vmCommands[index].fn.get() == g_vmCommands[32].fn.get()) flags = vmCommandFlagsForAnim(vm, flags);
    if (!(flags & (VM_GUARD_AT_REST | VM_GUARD_READY | VM_GUARD_NO_BLEND))) return 1;
    PropRecord* chr = vmPeekChrProp(vm);
    lvVm* cur = chr ? vmLookup(chrCurrentScript(chr)) : nullptr;
    if (cur) {
        const bool moving = (flags & VM_GUARD_AT_REST) && !vmChrAtTarget(chr, 1);
        if (moving || (flags & VM_GUARD_READY)) {
            if (!chrIsScriptReady(chr)) {
                if (chrTakeForScript(chr, vm->id) == 2) vmFail(vm);
                return 0;
            }
            if (moving) {
                resumeRoute(cur, chr);
                return 0;
            }
        }
    }
    if ((flags & VM_GUARD_NO_BLEND) && chr) return chrModelIsBlending(chr) ? 0 : 1;
    return 1;
}
