// The script machine: slots, ids, the interpreter and the handler walk.
#include "vm/vm.h"

#include "enemy/squad.h"
#include <cstdarg>
#include <cstdio>
#include "vm/vmcutscene.h"

#include "character/chr.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "vm/vmint.h"

#include <climits>
#include <cmath>
#include <cstring>

// Holds the script slots and runs the word code of the scripts in them. A script takes a slot with
// vmAlloc, gets its image from vmStart and is then advanced by vmRun, which feeds one opcode at a
// time to execute until the script ends, waits, must retry or has used up its jumps. The one-hot
// state word in each slot steers all this: commands change it and vmRun reads it after every step.
// vmJumpToHandler redirects a script from outside through the region table at the head of its
// image. vmResetAll has to come first, since it fills the free stack.
lvVm g_vmSlots[VM_SLOTS];

namespace {
u8 s_free[VM_SLOTS];  // free slot numbers, the top last
// Zero until vmResetAll runs, so vmAlloc returns 0 before that.
i32 s_freeCount;
// Starts at 1 because a serial of 0 in slot 0 would make id 0, which means no script.
u32 s_serial = 1;

constexpr u32 PROP_TYPE_CHR = 8;
constexpr u32 ID_SERIAL_MASK = 0xFFFFFF;
// An absolute tolerance: near 1.0 neighbouring floats lie further apart than this, so there the
// comparison amounts to exact equality.
constexpr f32 FEQ_TOLERANCE = 9.9999997e-10f;

// Stack words carry no type; this reinterprets the bits, while OP_ITOF converts the value.
f32 asFloat(u32 w) {
    f32 f;
    std::memcpy(&f, &w, 4);
    return f;
}

void freeStackReset() {
    for (i32 i = 0; i < VM_SLOTS; ++i) s_free[i] = static_cast<u8>(i);
    s_freeCount = VM_SLOTS;
}

// Takes slot `slot` out of the free stack, keeping the others' order; 0 when it was not free.
bool freeStackTake(i32 slot) {
    for (i32 i = 0; i < s_freeCount; ++i) {
        if (s_free[i] != slot) continue;
        // Closes the gap: taking slot 1 out of 0, 1, 2, 3 moves two bytes down and leaves 0, 2, 3.
        std::memmove(s_free + i, s_free + i + 1, static_cast<size_t>(s_freeCount - i - 1));
        --s_freeCount;
        return true;
    }
    return false;
}

// Leaves the id to the caller. The stack words and the later variables keep their old contents: sp
// 0 and the key 0 in vars[0] put them out of use.
void clearRecord(lvVm* vm, PropRecord* owner) {
    vmSetState(vm, 0);
    vm->flags = 0;
    vm->pc = 0;
    vm->sp = 0;
    vm->base = 0;
    vm->depth = 0;
    vm->yieldCount = 0;
    vm->code = nullptr;
    vm->length = 0;
    vm->vars[0].key = 0;
    vm->subScript = 0;
    vm->speech = nullptr;
    vm->speechQueue = nullptr;
    vm->speechOption = -1;
    vm->timeMark = -1;
    vm->soundHandle = -1;
    vm->dbl = 1.0;
    vm->owner = owner ? owner->handle : 0;
}

// Fails the script with a log line: a broken image or an operand the machine refuses.
void vmFault(lvVm* vm, const char* what) {
    // Logged before the state changes; pc has usually moved past the opcode, and perhaps its
    // operand, by now.
    logPrintf("vm %08x: %s at pc %d\n", vm->id, what, vm->pc);
    vmFail(vm);
}

// Kept out of line so that the inlined fetch stays a compare and a load on its usual path.
[[gnu::noinline, gnu::cold]] bool fetchPastTheEnd(lvVm* vm, u32* out) {
    vmFault(vm, "operand past the end of the image");
    *out = 0;
    return false;
}

// The operand at pc, pc moved past it; a script whose image ends first fails.
inline bool fetch(lvVm* vm, u32* out) {
    if (vm->pc < 0 || vm->pc >= vm->length) [[unlikely]]
        return fetchPastTheEnd(vm, out);
    *out = vm->code[vm->pc++];
    return true;
}

// A jump target in 0..length; a refused one leaves pc after the operand.
void jumpTo(lvVm* vm, u32 target) {
    const i32 t = static_cast<i32>(target);
    // A target equal to the length is allowed and ends the script: vmRun sees pc at the end and
    // marks it finished.
    if (t >= 0 && t <= vm->length) vm->pc = t;
}

i32 idiv(i32 a, i32 b) {
    if (b == 0) return 0;
    // The true quotient, 2147483648, does not fit an i32, and the division would be undefined
    // behaviour.
    if (a == INT_MIN && b == -1) return INT_MIN;
    return a / b;
}

u32 ftoi(f32 f) {
    // NaN and values outside the integer range give the integer-indefinite word.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return 0x80000000u;
    return static_cast<u32>(static_cast<i32>(f));
}

// Calls command `index` after the guard; 1 when the call moved pc (one jump).
i32 callCommand(lvVm* vm, i32 index) {
    if (index < 0 || index >= VM_COMMAND_COUNT) {
        vmFault(vm, "command index outside the table");
        return 0;
    }
    // Most rows have no guard: the guard's call is made only for those that do.
    const VmCommand& row = g_vmCommands[index];
    // A row also counts as guarded when it shares its function with row 32, even if its own guard
    // word is 0.
    const bool guarded = row.guard || row.fn.get() == g_vmCommands[32].fn.get();
    if (guarded && !vmCommandGuard(vm, index)) {
        // Goes back over the opcode and its operand, so the same call is made again on the next
        // run: with the opcode at 10 and the operand at 11, pc returns from 12 to 10. This relies
        // on both callers, OP_CMD and OP_FIXED, being two words long.
        vm->pc -= 2;
        // A state that the guard itself has set, such as a failure, is kept. RETRY ends this run,
        // and vmRun turns it back into RUNNING on the way out.
        if (vmGetState(vm) == VM_STATE_RUNNING) vmSetState(vm, VM_STATE_RETRY);
        return 0;
    }
    const i32 after = vm->pc;
    row.fn(vm);
    return vm->pc != after ? 1 : 0;
}

// Skips an inline text: NUL-terminated, zero-padded to whole words, inside the image.
void skipText(lvVm* vm) {
    i32 pc = vm->pc;
    for (; pc < vm->length; ++pc) {
        const u32 w = vm->code[pc];
        // Looks for a zero byte anywhere in the word. A five-letter text takes two words and stops
        // at the second; a four-letter one fills its word and needs a whole zero word after it.
        if (!(w & 0xFF) || !(w & 0xFF00) || !(w & 0xFF0000) || !(w & 0xFF000000)) break;
    }
    if (pc >= vm->length) {
        vmFault(vm, "inline text runs past the end of the image");
        vm->pc = vm->length;
        return;
    }
    vm->pc = pc + 1;
    // Called for its side effect: a stale owner handle is cleared. The result is not used.
    vmGetOwnerProp(vm);
}

// Executes one opcode; the number of jumps it counts.
i32 execute(lvVm* vm, u32 op) {
    u32 x = 0, y = 0;
    switch (op) {
    case OP_PUSH:
        if (fetch(vm, &x)) vmPush(vm, x);
        return 0;
    case OP_CMD:
        if (!fetch(vm, &x)) return 0;
        return callCommand(vm, static_cast<i32>(x));
    case OP_JUMP:
        if (!fetch(vm, &x)) return 0;
        jumpTo(vm, x);
        return 1;
    case OP_TEXT:
        skipText(vm);
        return 0;
    case OP_POP:
    case OP_POPB:
        vmPop(vm);
        return 0;
    case OP_CONST:
        if (!fetch(vm, &x)) return 0;
        if (x >= static_cast<u32>(VM_CONSTANT_COUNT)) {
            vmFault(vm, "constant index outside the table");
            return 0;
        }
        vmPush(vm, g_vmConstants.words[x]);
        return 0;
    case OP_LOAD: {
        if (!fetch(vm, &x)) return 0;
        const i32 s = static_cast<i32>(x);
        vmPush(vm, s >= 0 && s < vm->sp ? vm->stack[s] : 0);
        return 0;
    }
    case OP_STORE: {
        if (!fetch(vm, &x)) return 0;
        const i32 s = static_cast<i32>(x);
        // Popped before the range check, so the word that held the value is no longer a valid
        // target.
        const u32 v = vmPop(vm);
        if (s >= 0 && s < vm->sp) vm->stack[s] = v;
        return 0;
    }
    case OP_ITOF:
        vmPushFloat(vm, static_cast<f32>(static_cast<i32>(vmPop(vm))));
        return 0;
    case OP_FTOI:
        vmPush(vm, ftoi(asFloat(vmPop(vm))));
        return 0;
    case OP_LOCALS: {
        if (!fetch(vm, &x)) return 0;
        const i32 n = static_cast<i32>(x);
        // This limit fails the script without a log line.
        if (vm->sp + n >= VM_LOCALS_LIMIT) {
            vmFail(vm);
        } else if (vm->sp + n < 0) {
            vmFault(vm, "negative reserve below the stack");
        } else {
            // The words may still hold values popped earlier; reserved locals must start at 0.
            for (i32 i = vm->sp; i < vm->sp + n; ++i) vm->stack[i] = 0;
            vm->sp += n;
        }
        return 0;
    }
    case OP_INEG:
        vmPush(vm, 0u - vmPop(vm));
        return 0;
    case OP_FNEG:
        vmPushFloat(vm, -asFloat(vmPop(vm)));
        return 0;
    case OP_BOOL:
        vmPush(vm, vmPop(vm) != 0);
        return 0;
    case OP_FBOOL: {
        const f32 f = asFloat(vmPop(vm));
        // Both zeros and NaN give 0.
        vmPush(vm, (f < 0.0f || f > 0.0f) ? 1 : 0);
        return 0;
    }
    case OP_NOT:
        vmPush(vm, vmPop(vm) == 0);
        return 0;
    case OP_JZ:
    case OP_JNZ: {
        if (!fetch(vm, &x)) return 0;
        const u32 v = vmPop(vm);
        // One test serves both opcodes: OP_JZ jumps on zero, OP_JNZ on anything else. The step
        // counts as a jump even when the branch is not taken.
        if ((op == OP_JZ) == (v == 0)) jumpTo(vm, x);
        return 1;
    }
    case OP_DROP: {
        if (!fetch(vm, &x)) return 0;
        const i32 r = vm->sp - static_cast<i32>(x);
        if (r >= 0 && r <= VM_STACK_WORDS - 1) vm->sp = r;
        return 0;
    }
    case OP_FIXED: {
        if (!fetch(vm, &x)) return 0;
        if (x >= static_cast<u32>(VM_FIXED_CALLS)) {
            vmFault(vm, "fixed call outside the table");
            return 0;
        }
        // The call goes through callCommand with the index found for the function, so a guarded
        // command is guarded here as well.
        const i32 index = vmCommandIndexOf(g_vmCommands[VM_FIXED_CALL_TABLE[x]].fn);
        if (index < 0) {
            vmFail(vm);
            return 0;
        }
        return callCommand(vm, index);
    }
    case OP_CALL: {
        if (!fetch(vm, &x) || !fetch(vm, &y)) return 0;
        jumpTo(vm, y);
        // The operand counts the two words of OP_FRAME as well as the arguments. With base 0 and
        // sp 3, OP_FRAME pushes 0 and return pc 40, one argument brings sp to 6, and a count of 3
        // sets base to 3: the saved base is at stack[3], the return pc at stack[4] and the
        // argument at stack[5].
        const i32 b = vm->sp - static_cast<i32>(x);
        if (b >= 0 && b <= vm->sp) {
            vm->base = b;
            ++vm->depth;
        }
        return 1;
    }
    case OP_RET: {
        // Pops in the reverse order of OP_FRAME, so locals and arguments must be dropped first.
        // Both pops come before base changes, because base is what bounds them. On an empty frame
        // the fallback reads as -1 and the old pc or base stays.
        const i32 pc = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
        const i32 b = static_cast<i32>(vmPopOr(vm, 0xFFFFFFFFu));
        if (pc >= 0 && pc <= vm->length) vm->pc = pc;
        if (b >= 0 && b <= vm->sp) vm->base = b;
        if (vm->depth > 0) --vm->depth;
        return 1;
    }
    case OP_FRAME:
        if (!fetch(vm, &x)) return 0;
        // Opens a call: the caller's base, then the return pc from the operand. OP_RET and the
        // climb in vmJumpToHandler both depend on this layout.
        vmPush(vm, static_cast<u32>(vm->base));
        vmPush(vm, x);
        return 0;
    case OP_END:
        vmSetState(vm, VM_STATE_FINISHED);
        return 0;
    case OP_SETLOCAL: {
        if (!fetch(vm, &x)) return 0;
        const u32 v = vmPop(vm);
        const i32 s = vm->base + static_cast<i32>(x);
        if (s >= 0 && s < vm->sp) vm->stack[s] = v;
        return 0;
    }
    case OP_GETLOCAL: {
        if (!fetch(vm, &x)) return 0;
        const i32 s = vm->base + static_cast<i32>(x);
        vmPush(vm, s >= 0 && s < vm->sp ? vm->stack[s] : 0);
        return 0;
    }
    case OP_SETREL: {
        if (!fetch(vm, &x)) return 0;
        const i32 k = static_cast<i32>(x);
        const u32 v = vmPop(vm);
        // The + 1 makes up for the pop above, so k counts from the same place as in OP_GETREL:
        // with sp 10 and k 3 both reach stack[7]. k 1 would name the popped value itself, hence
        // the minimum of 2.
        const i32 s = vm->sp - k + 1;
        if (k >= 2 && s >= vm->base) vm->stack[s] = v;
        return 0;
    }
    case OP_GETREL: {
        if (!fetch(vm, &x)) return 0;
        const i32 k = static_cast<i32>(x);
        const i32 s = vm->sp - k;
        vmPush(vm, k >= 1 && s >= vm->base ? vm->stack[s] : 0);
        return 0;
    }
    case OP_NOP:
        return 0;
    default:
        break;
    }
    // Two operands: b is popped first.
    const u32 b = vmPop(vm), a = vmPop(vm);
    const i32 ia = static_cast<i32>(a), ib = static_cast<i32>(b);
    const f32 fa = asFloat(a), fb = asFloat(b);
    switch (op) {
    // Add, subtract and multiply work on the unsigned words, where overflow wraps; the ordering
    // tests below use the signed views.
    case OP_IADD: vmPush(vm, a + b); break;
    case OP_ISUB: vmPush(vm, a - b); break;
    case OP_IMUL: vmPush(vm, a * b); break;
    case OP_IDIV: vmPush(vm, static_cast<u32>(idiv(ia, ib))); break;
    case OP_FADD: vmPushFloat(vm, fa + fb); break;
    case OP_FSUB: vmPushFloat(vm, fa - fb); break;
    case OP_FMUL: vmPushFloat(vm, fa * fb); break;
    case OP_FDIV: vmPushFloat(vm, fa / fb); break;
    case OP_IEQ: vmPush(vm, ia == ib); break;
    case OP_INE: vmPush(vm, ia != ib); break;
    case OP_IGT: vmPush(vm, ia > ib); break;
    case OP_IGE: vmPush(vm, ia >= ib); break;
    case OP_ILT: vmPush(vm, ia < ib); break;
    case OP_ILE: vmPush(vm, ia <= ib); break;
    case OP_FEQ: vmPush(vm, std::fabs(fa - fb) < FEQ_TOLERANCE); break;
    // Written as the negation of OP_FEQ, so that NaN compares as not equal.
    case OP_FNE: vmPush(vm, !(std::fabs(fa - fb) < FEQ_TOLERANCE)); break;
    case OP_FGT: vmPush(vm, fa > fb); break;
    case OP_FGE: vmPush(vm, fa >= fb); break;
    case OP_FLT: vmPush(vm, fa < fb); break;
    case OP_FLE: vmPush(vm, fa <= fb); break;
    case OP_AND: vmPush(vm, a != 0 && b != 0); break;
    case OP_OR: vmPush(vm, a != 0 || b != 0); break;
    default: break;
    }
    return 0;
}

}  // namespace

// ---- State ------------------------------------------------------------------------------------

void vmSetWait(lvVm* vm, u64 waitBit, u32 argument) {
    vm->waitArg = argument;
    vmSetState(vm, waitBit);
}
// The bit is added to the state, not put in its place. RUNNING with FAILED no longer equals
// RUNNING, which is what stops vmRun.
void vmFail(lvVm* vm) { vmSetState(vm, vmGetState(vm) | VM_STATE_FAILED); }

// The mask covers the RETRY bit too; it leaves out RUNNING, FAILED and FINISHED.
bool vmStateIsWaiting(const lvVm* vm) { return (vmGetState(vm) & VM_STATE_WAIT_MASK) != 0; }

// ---- Slots and ids ----------------------------------------------------------------------------

void vmResetAll() {
    for (lvVm& vm : g_vmSlots) {
        vmSetState(&vm, 0);
        vm.id = 0;
    }
    freeStackReset();
    s_serial = 1;
    vmWaitsReset();
    vmCommandsInit();
}

u32 vmAlloc(PropRecord* owner) { return vmAllocWithId(owner, 0); }

// With id 0 the top free slot and the next serial are used: the first script after a reset gets
// slot 49 and id 0x31000001. Any other id is restored as given, and whatever script holds its slot
// is freed. Returns 0 when no slot is free or the id is refused.
u32 vmAllocWithId(PropRecord* owner, u32 id) {
    if (s_freeCount <= 0) return 0;
    i32 slot;
    if (id == 0) {
        slot = s_free[--s_freeCount];
        id = static_cast<u32>(slot) << 24 | (s_serial & ID_SERIAL_MASK);
        ++s_serial;
    } else {
        slot = static_cast<i32>(id >> 24);
        if (slot >= VM_SLOTS || !(id & ID_SERIAL_MASK)) {
            logPrintf("vmAllocWithId: refused id %08x\n", id);
            return 0;
        }
        if (g_vmSlots[slot].id) vmFree(g_vmSlots[slot].id);
        // Needed even after the vmFree above, which has just put the slot back on the free stack.
        freeStackTake(slot);
        // Keeps later serials above the restored one: id 0x03000010 moves the counter to at least
        // 17.
        if (s_serial <= (id & ID_SERIAL_MASK)) s_serial = (id & ID_SERIAL_MASK) + 1;
    }
    lvVm* vm = &g_vmSlots[slot];
    clearRecord(vm, owner);
    vm->id = id;
    return id;
}

// Does not touch base, depth or the variables, so it expects a record fresh from vmAlloc;
// variables set between the two calls survive.
void vmStart(u32 id, const VmScript* script) {
    lvVm* vm = vmLookup(id);
    if (!vm || !script || !script->code) return;
    vm->code = script->code;
    vm->length = script->length;
    vmSetState(vm, VM_STATE_RUNNING);
    // Past the end (a broken image started from code) the first run finishes it.
    const i64 pc = script->length >= 2 ? 2 + 5 * static_cast<i64>(script->code[1]) : script->length;
    vm->pc = pc < script->length ? static_cast<i32>(pc) : script->length;
    vm->sp = 0;
    vm->yieldCount = 0;
    vm->messagePriority = 2;
    vm->speechOption = -1;
}

void vmStartCode(u32 id, u32* code, i32 length) {
    if (!code || !length) return;
    // The local row may go once vmStart has copied the pointer and length, but the code words
    // themselves must outlive the script.
    const VmScript s{code, length};
    vmStart(id, &s);
}

void vmLaunchScriptById(u32 id, i32 scriptId) {
    // Row 0 is never launched. A row with nothing loaded leaves the slot allocated but not
    // running.
    if (scriptId < 1 || scriptId >= VM_SCRIPT_ROWS || !g_vmScripts[scriptId].code) return;
    vmStart(id, &g_vmScripts[scriptId]);
}

// Ends what the script still holds before giving the slot back. The id and state must stay valid
// until those steps are done, since they look the script up by id and choose by state.
void vmFree(u32 id) {
    lvVm* vm = vmLookup(id);
    if (!vm) return;
    if (vm->flags & VM_FLAG_CONVERSATION) vmEndConversation(id, 1);
    if (vmCutsceneState()->script == id) vmCutsceneEnd();
    if (vm->subScript) {
        const u32 sub = vm->subScript;
        // Cleared before the nested call, so that coming back to this script does not free the
        // same sub-script again.
        vm->subScript = 0;
        if (sub != id) vmFree(sub);
    }
    // waitArg holds the record's address only in this state; other waits keep numbers or ids
    // there.
    if (vmGetState(vm) == VM_WAIT_LIST) vmWaitListRelease(reinterpret_cast<void*>(static_cast<uptr>(vm->waitArg)), id);
    if (vmGetState(vm) == VM_WAIT_PROMPT) g_vmPromptState = 0;  // nobody waits for the answer now
    if (vm->speechQueue) {
        vmSpeechQueueRelease(vm->speechQueue);
        vm->speechQueue = nullptr;
    }
    vmSetState(vm, 0);
    vm->id = 0;
    // The slot goes on top and is the next to be reused; its new id carries a new serial, so old
    // ids fail in vmLookup.
    if (s_freeCount < VM_SLOTS) s_free[s_freeCount++] = static_cast<u8>(vm - g_vmSlots);
}

// ---- Running ----------------------------------------------------------------------------------

i32 vmRun(u32 id) {
    // Returns 1 while the script should be kept and 0 once it is over. A waiting script returns 1
    // without executing anything.
    lvVm* vm = vmLookup(id);
    if (!vm || !vm->code) return 0;
    if (vm->pc < 0 || vm->pc >= vm->length || vm->length == 0) {
        if (vmGetState(vm) == VM_STATE_RUNNING) vmSetState(vm, VM_STATE_FINISHED);
        return 0;
    }
    if (vmStateIsWaiting(vm)) return 1;
    if (vmGetState(vm) != VM_STATE_RUNNING) return 0;
    const bool skipping = vmIsSkippedCutsceneScript(vm);
    i32 jumps = 0;
    bool stop = false;
    for (;;) {
        // Tried before each instruction, so skippable code is left as soon as pc enters it. Each
        // such jump uses up part of the same allowance as the script's own.
        if (skipping && vmJumpToHandler(id, 2)) {
            ++jumps;
        } else {
            const u32 op = vm->code[vm->pc++];
            if (op >= VM_OPCODE_COUNT) vmFail(vm);
            else jumps += execute(vm, op);
        }
        const bool ended = vm->pc >= vm->length;
        if (ended || vmGetState(vm) != VM_STATE_RUNNING) {
            if (ended) {
                if (vmGetState(vm) == VM_STATE_RUNNING) vmSetState(vm, VM_STATE_FINISHED);
                stop = true;
            }
            const u64 s = vmGetState(vm);
            // A retry lasts only until here: the script is RUNNING again, and its pc still points
            // at the refused command.
            if (s == VM_STATE_RETRY) vmSetState(vm, VM_STATE_RUNNING);
            else if (s & (VM_STATE_FAILED | VM_STATE_FINISHED)) stop = true;
            break;
        }
        // The sixteenth jump ends this run, so a script looping without a wait cannot hang the
        // frame. It stays RUNNING and continues from pc next time.
        if (jumps > 15) {
            ++vm->yieldCount;
            break;
        }
        if (stop) break;
    }
    // Runs that stay under the limit work the count down again, one for each run.
    if (jumps < 16 && vm->yieldCount > 0) --vm->yieldCount;
    return stop ? 0 : 1;
}

// Finds the region covering the script's position, in the current frame or a caller's, and moves
// the script to its handler. Returns 1 when it did. The search works on copies of pc, base and
// depth, so the script's own frame stays untouched when nothing is found.
i32 vmJumpToHandler(u32 id, i32 kind) {
    lvVm* vm = vmLookup(id);
    if (!vm || !vm->code) return 0;
    const u32 mask = (kind == 0 || kind == 1) ? VM_REGION_INTERRUPT : kind == 2 ? (VM_REGION_SKIP | VM_REGION_NOSKIP) : 0;
    // Images started from code (not through the loader) may claim more regions than they hold.
    u32 n = vm->length >= 2 ? vm->code[1] : 0;
    // Limits the count to whole regions inside the image: a length of 14 words has room for (14 -
    // 2) / 5 = 2.
    if (vm->length >= 2 && n > static_cast<u32>(vm->length - 2) / 5) n = static_cast<u32>(vm->length - 2) / 5;
    const VmRegion* regions = reinterpret_cast<const VmRegion*>(vm->code.get() + 2);
    i32 pc = vm->pc, base = vm->base, depth = vm->depth;
    const VmRegion* found = nullptr;
    for (;;) {
        const u32 p = static_cast<u32>(pc);
        for (u32 i = 0; i < n; ++i) {
            const VmRegion& r = regions[i];
            // An interrupt needs pc beyond the region's first word, a skip does not: for a region
            // 20 to 30, pc 20 matches only a skip, while 21 to 30 match both.
            const bool covers = kind < 2 ? (r.first < p && p <= r.last) : (r.first <= p && p <= r.last);
            // No break here: when regions overlap, the last matching one in the table wins.
            if (covers && (r.flags & mask)) found = &r;
        }
        if (found || depth < 1) break;
        // Climb to the caller's frame: its base at stack[base], the return pc above it.
        if (base + 1 >= vm->sp) break;
        const i32 upPc = static_cast<i32>(vm->stack[base + 1]);
        const i32 upBase = static_cast<i32>(vm->stack[base]);
        if (upPc < 0 || upPc > vm->length || upBase < 0 || upBase > base) break;
        pc = upPc;
        base = upBase;
        --depth;
    }
    // A no-skip region takes part in the search so that it can win it and hold the skip back.
    if (found && (kind != 2 || (found->flags & VM_REGION_SKIP))) {
        vm->depth = depth;
        vm->base = base;
        vm->pc = static_cast<i32>(found->handler);
        // Drops the frames of unfinished calls and gives the handler the stack height that its
        // region states, counted from the frame where it was found.
        const i32 sp = base + static_cast<i32>(found->stackSize);
        if (sp > VM_STACK_WORDS) {
            vm->sp = VM_STACK_WORDS;
            vmFault(vm, "handler stack above the stack's size");
            return 0;
        }
        vm->sp = sp;
        // Replaces any wait, so a sleeping script wakes in its handler.
        vmSetState(vm, VM_STATE_RUNNING);
        return 1;
    }
    // Without a handler, an interrupt of kind 0 simply cuts the wait short. Waits on a sub-script,
    // a global flag or another script's variable are exempt and go on.
    if (kind == 0 && vmStateIsWaiting(vm) && !(vm->state[0] & (0x80000000u | 0x400000u | 0x200000u | 0x80u)))
        vmSetState(vm, VM_STATE_RUNNING);
    return 0;
}

// ---- Queries ----------------------------------------------------------------------------------

i32 vmHasFailed(u32 id) {
    const lvVm* vm = vmLookup(id);
    // A stale id counts as failed here and as waiting in vmIsWaiting, but as not active in
    // vmIsActive.
    return !vm || (vmGetState(vm) & VM_STATE_FAILED) ? 1 : 0;
}
i32 vmIsWaiting(u32 id) {
    const lvVm* vm = vmLookup(id);
    return !vm || vmStateIsWaiting(vm) ? 1 : 0;
}
i32 vmIsActive(u32 id) {
    const lvVm* vm = vmLookup(id);
    if (!vm) return 0;
    const u64 s = vmGetState(vm);
    // Tested first because vmFail leaves the earlier bits in place: a script that failed while
    // waiting still carries its wait bit.
    if (s & VM_STATE_FAILED) return 0;
    return s == VM_STATE_RUNNING || s == VM_STATE_RETRY || (s & VM_STATE_WAIT_MASK) ? 1 : 0;
}
i32 vmIsRunning(u32 id) { return vmIsActive(id); }
u32 vmGetFlags(u32 id) {
    const lvVm* vm = vmLookup(id);
    return vm ? vm->flags : 0;
}
void vmSetFlags(u32 id, u32 flags) {
    if (lvVm* vm = vmLookup(id)) vm->flags = flags;
}
u32 vmIsPatrol(u32 id) { return vmGetFlags(id) & VM_FLAG_PATROL; }
i32 vmGetScriptId(u32 id) {
    const lvVm* vm = vmLookup(id);
    return vm ? vmFindScriptByCode(vm->code) : -1;
}

// Overwrites the key's value or appends a new pair. When all ten entries hold other keys, the
// value is silently dropped.
void vmSetVar(u32 id, u32 key, u32 value) {
    lvVm* vm = vmLookup(id);
    // Key 0 ends the list: it names no variable.
    if (!vm || key == 0) return;
    for (i32 i = 0; i < VM_VARS; ++i) {
        VmVar& v = vm->vars[i];
        if (v.key == key) {
            v.value = value;
            return;
        }
        if (v.key == 0) {
            v.key = key;
            v.value = value;
            // Moves the end mark along: the entries behind it may hold keys of the slot's previous
            // script. A full list has no mark, and the loops stop at the array's end.
            if (i + 1 < VM_VARS) vm->vars[i + 1].key = 0;
            return;
        }
    }
}

// An unset variable and a stale id both read as 0, the same as a variable set to 0.
u32 vmGetVar(u32 id, u32 key) {
    const lvVm* vm = vmLookup(id);
    if (!vm || key == 0) return 0;
    for (const VmVar& v : vm->vars) {
        if (v.key == 0) break;
        if (v.key == key) return v.value;
    }
    return 0;
}

PropRecord* vmPropFromHandle(u32 handle) {
    if (!handle) return nullptr;
    PropRecord* props = propGetArray();
    const u32 index = handle >> PROP_HANDLE_SHIFT;
    if (!props || index >= static_cast<u32>(PROP_MAX)) return nullptr;
    PropRecord* p = &props[index];
    // The index only finds the record; comparing the whole handle rejects one whose record now
    // carries another.
    return p->handle == handle ? p : nullptr;
}

PropRecord* vmGetOwnerProp(lvVm* vm) {
    if (!vm->owner) return nullptr;
    PropRecord* p = vmPropFromHandle(vm->owner);
    if (!p) vm->owner = 0;
    return p;
}

ChrRecord* vmGetOwnerChr(u32 id) {
    lvVm* vm = vmLookup(id);
    if (!vm) return nullptr;
    PropRecord* p = vmGetOwnerProp(vm);
    return p && p->type == PROP_TYPE_CHR ? static_cast<ChrRecord*>(p->ext.get()) : nullptr;
}

// Diagnostic messages of scripts and commands go nowhere.
namespace {
VmErrorWatchFn s_errorWatch;
}
// The sink writes nothing; tests may watch what reaches it.
void vmError(u32 id, const char* format, ...) {
    if (!s_errorWatch) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s_errorWatch(id, text);
}
void vmSetErrorWatchForTests(VmErrorWatchFn fn) { s_errorWatch = fn; }

// ---- Arguments --------------------------------------------------------------------------------

i32 vmFrameWords(const lvVm* vm) { return vm->sp > vm->base ? vm->sp - vm->base : 0; }


namespace {
PropRecord* chrPropOf(lvVm* vm, u32 handle) {
    // All ones, -1 to a script, stands for the script's own owner.
    PropRecord* p = handle == 0xFFFFFFFFu ? vmGetOwnerProp(vm) : vmPropFromHandle(handle);
    return p && p->type == PROP_TYPE_CHR ? p : nullptr;
}
ChrRecord* chrOf(PropRecord* p) { return p ? static_cast<ChrRecord*>(p->ext.get()) : nullptr; }
}  // namespace

PropRecord* vmPopChrProp(lvVm* vm) {
    if (vm->sp <= vm->base) return nullptr;
    return chrPropOf(vm, vmPop(vm));
}
PropRecord* vmPeekChrProp(lvVm* vm) {
    // Without this test the read would reach into the caller's frame, or before the stack when it
    // is empty.
    if (vm->sp <= vm->base) return nullptr;
    return chrPropOf(vm, vm->stack[vm->sp - 1]);
}
ChrRecord* vmPopChr(lvVm* vm) { return chrOf(vmPopChrProp(vm)); }
ChrRecord* vmPeekChr(lvVm* vm) { return chrOf(vmPeekChrProp(vm)); }

lvVm* vmPopChrScript(lvVm* vm, PropRecord** outChr) {
    PropRecord* chr = vmPopChrProp(vm);
    // Set even when the result is null, so the caller can tell a missing character from one
    // without a live script.
    if (outChr) *outChr = chr;
    return chr ? vmLookup(chrCurrentScript(chr)) : nullptr;
}

void vmPushProp(lvVm* vm, PropRecord* prop) {
    if (vm->sp >= VM_STACK_WORDS) return;
    if (!prop) vmPush(vm, 0);
    else if (vm->owner && prop->handle == vm->owner) vmPush(vm, 0xFFFFFFFFu);
    else vmPush(vm, prop->handle);
}

// A squad handle (0 on an empty frame): the live, active squad that still carries it.
void* vmPopSquad(lvVm* vm) { return squadFind(vmPopOr(vm, 0)); }
