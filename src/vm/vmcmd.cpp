// The native command table and the guard asked before every command.
#include "vm/vm.h"

#include "character/chr.h"
#include "vm/vmalarmcmds.h"
#include "vm/vmanimcmds.h"
#include "vm/vmint.h"
#include "vm/vmspeechcmds.h"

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

// Characters carry no model instance yet: nothing blends.
i32 chrModelIsBlending(PropRecord*) { return 0; }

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
    vmAnimCommandsInstall();
    vmSpeechCommandsInstall();
    vmAlarmCommandsInstall();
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

// Characters keep no route yet, so every one stands at its target.
i32 vmChrAtTarget(PropRecord* chr, i32) { return chr ? 1 : 0; }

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
    if (chr && chrCurrentScript(chr)) {
        const bool moving = (flags & VM_GUARD_AT_REST) && !vmChrAtTarget(chr, 1);
        if (moving || (flags & VM_GUARD_READY)) {
            if (!chrIsScriptReady(chr)) {
                if (chrTakeForScript(chr, vm->id) == 2) vmFail(vm);
                return 0;
            }
            // The route back to its own target is started again once routes exist.
            if (moving) return 0;
        }
    }
    if ((flags & VM_GUARD_NO_BLEND) && chr) return chrModelIsBlending(chr) ? 0 : 1;
    return 1;
}
