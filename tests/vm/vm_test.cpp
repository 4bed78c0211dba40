// The script machine: ids, opcodes, stack and frames, the jump limit and the handler walk.
#include "vmtest.h"

#include <climits>
#include <cmath>

namespace {

using Machine = VmFixture;

// The word that holds the bits of `f`, as a script stores a float.
u32 w(f32 f) { return datakit::scriptFloat(f); }

// An id holds the slot in its top 8 bits and a serial below. The slots are 0 to 49 and 49 is
// handed out first. The serial grows with each allocation, whatever the slot, so an id kept after
// a free no longer matches when its slot is used again.
TEST_F(Machine, IdsComeFromTheTopOfTheFreeStackWithOneSerialCounter) {
    const u32 first = vmAlloc(nullptr);
    EXPECT_EQ(first, 49u << 24 | 1);
    vmFree(first);
    const u32 again = vmAlloc(nullptr);
    EXPECT_EQ(again, 49u << 24 | 2);  // the same slot, a new serial
    EXPECT_EQ(vmLookup(first), nullptr);  // the stale id names nothing
    EXPECT_NE(vmLookup(again), nullptr);
    EXPECT_EQ(vmAlloc(nullptr), 48u << 24 | 3);
    EXPECT_EQ(vmLookup(0), nullptr);
    EXPECT_EQ(vmLookup(50u << 24 | 1), nullptr);
    // neutral answers for an invalid id
    EXPECT_EQ(vmHasFailed(first), 1);
    // A dead id reads as failed and waiting but not active, so callers get an answer without
    // looking the machine up first.
    EXPECT_EQ(vmIsWaiting(first), 1);
    EXPECT_EQ(vmIsActive(first), 0);
    EXPECT_EQ(vmGetScriptId(first), -1);
}

TEST_F(Machine, AllocationWithAnIdRestoresItsSlotAndRaisesTheSerial) {
    // The given serial 40 lifts the shared counter, so the next allocation gets 41. Without that,
    // a later machine could receive an id already in use.
    EXPECT_EQ(vmAllocWithId(nullptr, 7u << 24 | 40), 7u << 24 | 40);
    EXPECT_EQ(vmAlloc(nullptr), 49u << 24 | 41);
    EXPECT_EQ(vmAllocWithId(nullptr, 50u << 24 | 5), 0u);   // no slot 50
    EXPECT_EQ(vmAllocWithId(nullptr, 255u << 24 | 5), 0u);
    // all 50 slots: 2 taken, 48 more, then none
    for (int i = 0; i < 48; ++i) EXPECT_NE(vmAlloc(nullptr), 0u) << i;
    // The two refused ids took no slot: 7 and 49 are in use, and exactly 48 more could be had.
    EXPECT_EQ(vmAlloc(nullptr), 0u);
}

TEST_F(Machine, OperationsPopTheSecondOperandFirst) {
    struct Case {
        const char* what;
        u32 a, b, op, result;
    };
    // `a` is pushed first, so it is the left operand: 5 - 7 is -2. Division by zero gives 0, and
    // INT_MIN / -1 gives INT_MIN, a case C++ leaves undefined. Float equality has a tolerance,
    // which accepts a difference of 1e-10 but not 2e-9. The logical operations give 0 or 1, so `or
    // 0 5` is 1, not 5.
    const Case cases[] = {
        {"7 / 2", 7, 2, OP_IDIV, 3},
        {"-7 / 2", static_cast<u32>(-7), 2, OP_IDIV, static_cast<u32>(-3)},
        {"7 / 0", 7, 0, OP_IDIV, 0},
        {"INT_MIN / -1", 0x80000000u, static_cast<u32>(-1), OP_IDIV, 0x80000000u},
        {"5 - 7", 5, 7, OP_ISUB, static_cast<u32>(-2)},
        {"3 * -4", 3, static_cast<u32>(-4), OP_IMUL, static_cast<u32>(-12)},
        {"-1 < 0", static_cast<u32>(-1), 0, OP_ILT, 1},
        {"2 >= 3", 2, 3, OP_IGE, 0},
        {"feq at 1e-10", w(0.0f), w(1e-10f), OP_FEQ, 1},
        {"feq at 2e-9", w(0.0f), w(2e-9f), OP_FEQ, 0},
        {"fne NaN", w(NAN), w(0.0f), OP_FNE, 1},
        {"fne equal", w(1.5f), w(1.5f), OP_FNE, 0},
        {"1.0 - 3.0", w(1.0f), w(3.0f), OP_FSUB, w(-2.0f)},
        {"1.0 / 4.0", w(1.0f), w(4.0f), OP_FDIV, w(0.25f)},
        {"2.0 > 1.0", w(2.0f), w(1.0f), OP_FGT, 1},
        {"and 3 0", 3, 0, OP_AND, 0},
        {"or 0 5", 0, 5, OP_OR, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from empty machines, so neither slots nor stack words carry over.
        vmResetAll();
        ScriptBuilder b;
        b.push(c.a).push(c.b).op(c.op).op(OP_END);
        const u32 id = start(b);
        EXPECT_EQ(vmRun(id), 0) << c.what;
        EXPECT_EQ(top(id), c.result) << c.what << "\n" << listing();
        // Two words popped and one pushed; a missing pop would leave more.
        EXPECT_EQ(vmLookup(id)->sp, 1) << c.what;
    }
}

TEST_F(Machine, ConversionsAndTests) {
    struct Case {
        const char* what;
        u32 value, op, result;
    };
    // Conversion to an integer cuts towards zero: -2.7 gives -2. NaN and values outside the i32
    // range give 0x80000000, and the machine has to settle that itself because the C++ cast is
    // undefined there. -0.0 has its sign bit set, so `fbool` must compare it as a float to get 0.
    const Case cases[] = {
        {"ftoi -2.7", w(-2.7f), OP_FTOI, static_cast<u32>(-2)},
        {"ftoi 2.9", w(2.9f), OP_FTOI, 2},
        {"ftoi NaN", w(NAN), OP_FTOI, 0x80000000u},
        {"ftoi 3e9", w(3e9f), OP_FTOI, 0x80000000u},
        {"ftoi -3e9", w(-3e9f), OP_FTOI, 0x80000000u},
        {"itof -3", static_cast<u32>(-3), OP_ITOF, w(-3.0f)},
        {"fbool -0.0", w(-0.0f), OP_FBOOL, 0},
        {"fbool 0.5", w(0.5f), OP_FBOOL, 1},
        {"bool 9", 9, OP_BOOL, 1},
        {"not 0", 0, OP_NOT, 1},
        {"ineg 4", 4, OP_INEG, static_cast<u32>(-4)},
        {"fneg 1.5", w(1.5f), OP_FNEG, w(-1.5f)},
    };
    for (const Case& c : cases) {
        vmResetAll();
        ScriptBuilder b;
        b.push(c.value).op(c.op).op(OP_END);
        const u32 id = start(b);
        vmRun(id);
        EXPECT_EQ(top(id), c.result) << c.what;
    }
}

TEST_F(Machine, TheStackDropsThe101stPushAndPopsZeroOnAnEmptyFrame) {
    ScriptBuilder b;
    // One push more than the stack's 100 words. The overflow does not fail the script: the word is
    // lost and execution goes on after it.
    for (u32 i = 1; i <= 101; ++i) b.push(i);
    b.op(OP_NOP).op(OP_END);
    const u32 id = start(b);
    vmRun(id);
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(vm->sp, 100);
    EXPECT_EQ(vm->stack[99], 100u);        // the 101st word was dropped
    EXPECT_EQ(vm->pc, static_cast<i32>(image.size()));  // its operand was still skipped
    EXPECT_EQ(state(id), VM_STATE_FINISHED);

    // Inside a call, pops stop at the frame's base: the caller's words stay.
    ScriptBuilder c;
    c.push(11).push(22).opTo(OP_CALL, "f", {0}).label("f").op(OP_IADD).op(OP_END);
    const u32 id2 = start(c);
    vmRun(id2);
    const lvVm* vm2 = vmLookup(id2);
    // The call passes 0 words, so its frame begins at the current top, above 11 and 22.
    EXPECT_EQ(vm2->base, 2);
    EXPECT_EQ(vm2->stack[0], 11u);
    EXPECT_EQ(vm2->stack[1], 22u);
    EXPECT_EQ(vm2->stack[2], 0u);  // 0 + 0 from the empty frame
    EXPECT_EQ(vm2->sp, 3);
}

TEST_F(Machine, LocalsUpTo69WordsFromAnEmptyStack) {
    struct Case {
        i32 n;
        bool fails;
    };
    // 69 is the largest count accepted from an empty stack. A negative count fails rather than
    // moving the top down.
    const Case cases[] = {{69, false}, {70, true}, {0, false}, {-1, true}};
    for (const Case& c : cases) {
        vmResetAll();
        ScriptBuilder b;
        b.op(OP_LOCALS, {static_cast<u32>(c.n)}).op(OP_END);
        const u32 id = start(b);
        // The run answers 0 for the failing counts too, so only vmHasFailed tells the two outcomes
        // apart.
        EXPECT_EQ(vmRun(id), 0) << c.n;
        EXPECT_EQ(vmHasFailed(id), c.fails ? 1 : 0) << c.n;
        if (!c.fails) {
            EXPECT_EQ(vmLookup(id)->sp, c.n);
        }
    }
}

TEST_F(Machine, SixteenJumpsAFrameThenAYield) {
    // A counter in local 0 counts to 20; every conditional jump counts, taken or not.
    ScriptBuilder b;
    b.op(OP_LOCALS, {1})
        .label("loop")
        .op(OP_GETLOCAL, {0})
        .push(1)
        .op(OP_IADD)
        .op(OP_SETLOCAL, {0})
        .op(OP_GETLOCAL, {0})
        .push(20)
        .op(OP_ILT)
        .opTo(OP_JNZ, "loop")
        .op(OP_END);
    const u32 id = start(b);
    // Each pass adds 1 and makes one jump, so the limit of 16 stops the run with 16 in the local.
    // The 1 returned means that the script has more to do. This keeps a long loop from holding up
    // the frame.
    EXPECT_EQ(vmRun(id), 1);
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(vm->stack[0], 16u);
    EXPECT_EQ(vm->yieldCount, 1);
    EXPECT_EQ(state(id), VM_STATE_RUNNING);
    // The second run has its own 16 jumps and needs four: three are taken, and the one at 20 falls
    // through to the end. Finishing under the limit puts yieldCount back to 0.
    EXPECT_EQ(vmRun(id), 0);  // the last four jumps, then the end
    EXPECT_EQ(vm->stack[0], 20u);
    EXPECT_EQ(vm->yieldCount, 0);
    EXPECT_EQ(state(id), VM_STATE_FINISHED);
}

TEST_F(Machine, EndsOfAScript) {
    ScriptBuilder noEnd;
    // Running past the last word counts as a normal end, not as a failure.
    noEnd.push(1).push(2);
    const u32 a = start(noEnd);
    EXPECT_EQ(vmRun(a), 0);  // off the end in the same run
    EXPECT_EQ(state(a), VM_STATE_FINISHED);
    EXPECT_EQ(vmIsActive(a), 0);
    EXPECT_EQ(vmHasFailed(a), 0);

    struct Case {
        const char* what;
        std::vector<u32> code;
    };
    // Opcodes and table indexes out of range, an operand cut off by the end of the code, and a
    // text with no zero byte in its words. Constant 1154 is still valid in the next test, so 1155
    // is the first one outside.
    const Case faults[] = {
        {"opcode 52", {52}},
        {"command 492", {OP_CMD, 492}},
        {"constant 1155", {OP_CONST, 1155}},
        {"fixed call 14", {OP_FIXED, 14}},
        {"operand past the end", {OP_PUSH}},
        {"text without its end", {OP_TEXT, 0x41414141, 0x42424242}},
    };
    for (const Case& c : faults) {
        ScriptBuilder b;
        // The words go in raw, so the image can hold operands that are missing or out of range.
        for (u32 word : c.code) b.word(word);
        const u32 id = start(b);
        // A fault also ends the run with 0, as a normal finish does.
        EXPECT_EQ(vmRun(id), 0) << c.what;
        EXPECT_EQ(vmHasFailed(id), 1) << c.what << "\n" << listing();
    }
}

TEST_F(Machine, TextConstantsAndTheFixedCallTable) {
    ScriptBuilder b;
    // The text is stepped over and leaves nothing on the stack. The fixed call uses up both fives,
    // so only the three constants remain.
    b.text("hello").op(OP_CONST, {1}).op(OP_CONST, {20}).push(5).push(5).op(OP_FIXED, {6}).op(OP_CONST, {1154}).op(OP_END);
    const u32 id = start(b);
    EXPECT_EQ(vmRun(id), 0) << listing();
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(state(id), VM_STATE_FINISHED);
    ASSERT_EQ(vm->sp, 3);  // fixed call 6 is command 3, which took its two words
    EXPECT_EQ(vm->stack[0], 0x800000u);
    EXPECT_EQ(vm->stack[1], 25u);
    EXPECT_EQ(vm->stack[2], 0u);
}

TEST_F(Machine, VariablesKeepTenKeys) {
    const u32 id = vmAlloc(nullptr);
    vmSetVar(id, 0, 5);  // key 0 ends the list: ignored
    EXPECT_EQ(vmGetVar(id, 0), 0u);
    // Keys 1 to 10 fill the list, and the eleventh is dropped without an error. A key already in
    // the list can still be changed when it is full.
    for (u32 k = 1; k <= 11; ++k) vmSetVar(id, k, k * 10);
    EXPECT_EQ(vmGetVar(id, 10), 100u);
    EXPECT_EQ(vmGetVar(id, 11), 0u);  // no room for an eleventh
    vmSetVar(id, 4, 7);
    EXPECT_EQ(vmGetVar(id, 4), 7u);
}

// A script that waits in a timed wait inside the code the regions cover.
ScriptBuilder waitingIn(const std::vector<std::pair<u32, const char*>>& regions) {
    ScriptBuilder b;
    // The regions all cover the same code and ask for a stack of 3 words. The handlers push 1 or
    // 2, so the top of the stack shows which one ran.
    for (const auto& [flags, handler] : regions) b.region("from", "to", handler, 3, flags);
    b.label("from").op(OP_NOP).cmd(78, {10.0f}).label("to").op(OP_NOP).op(OP_END);
    b.label("h1").push(1).op(OP_END).label("h2").push(2).op(OP_END);
    return b;
}

TEST_F(Machine, HandlerWalkTakesTheLastCoveringRegion) {
    // Both regions cover the waiting instruction. The later one wins, as an inner region listed
    // after its outer one, so h2 runs and leaves 2.
    const u32 id = start(waitingIn({{VM_REGION_INTERRUPT, "h1"}, {VM_REGION_INTERRUPT, "h2"}}));
    EXPECT_EQ(vmRun(id), 1);
    ASSERT_EQ(state(id), VM_WAIT_TIME);
    EXPECT_EQ(vmJumpToHandler(id, 0), 1);
    EXPECT_EQ(state(id), VM_STATE_RUNNING);
    EXPECT_EQ(vmLookup(id)->sp, 3);  // base 0 + the region's stack size
    vmRun(id);
    EXPECT_EQ(top(id), 2u) << listing();
}

TEST_F(Machine, InterruptWithoutARegion) {
    const u32 a = start(waitingIn({}));
    vmRun(a);
    EXPECT_EQ(vmJumpToHandler(a, 1), 0);
    EXPECT_EQ(state(a), VM_WAIT_TIME);  // kind 1 does not wake it
    EXPECT_EQ(vmJumpToHandler(a, 0), 0);
    EXPECT_EQ(state(a), VM_STATE_RUNNING);  // kind 0 does
}

TEST_F(Machine, SkipsAreBlockedByAnInnerRegionThatMayNotBeSkipped) {
    const u32 skippable = start(waitingIn({{VM_REGION_SKIP, "h1"}}));
    vmRun(skippable);
    EXPECT_EQ(vmJumpToHandler(skippable, 2), 1);

    // Kind 2 is the skip. The outer region would allow it, but the later one forbids it. The
    // refusal also leaves the timed wait as it was, so the script does not wake early.
    const u32 blocked = start(waitingIn({{VM_REGION_SKIP, "h1"}, {VM_REGION_NOSKIP, "h2"}}));
    vmRun(blocked);
    EXPECT_EQ(vmJumpToHandler(blocked, 2), 0);
    EXPECT_EQ(state(blocked), VM_WAIT_TIME);
}

TEST_F(Machine, HandlerWalkClimbsToTheCallersFrame) {
    // The region covers the return address in the caller; the wait is inside the callee.
    ScriptBuilder b;
    b.region("main", "back", "handler", 1, VM_REGION_INTERRUPT)
        .label("main")
        .push(7)
        .opTo(OP_FRAME, "back")
        .opTo(OP_CALL, "callee", {2})
        .label("back")
        .op(OP_END)
        .label("handler")
        .push(99)
        .op(OP_END)
        .label("callee")
        .cmd(78, {5.0f})
        .op(OP_RET);
    const u32 id = start(b);
    EXPECT_EQ(vmRun(id), 1);
    const lvVm* vm = vmLookup(id);
    // The 7 is word 0 and the frame takes words 1 and 2. The call counts those two as its own, so
    // the callee's base is 3 - 2 = 1.
    ASSERT_EQ(vm->depth, 1) << listing();
    EXPECT_EQ(vm->base, 1);
    // The wait itself lies outside the region, so the walk goes on to the caller through the saved
    // frame. It drops the callee and cuts the stack to the caller's base plus the region's size, 0
    // + 1. The 7 therefore survives beneath the handler's 99.
    EXPECT_EQ(vmJumpToHandler(id, 0), 1);
    EXPECT_EQ(vm->depth, 0);
    EXPECT_EQ(vm->base, 0);
    EXPECT_EQ(vm->sp, 1);
    vmRun(id);
    EXPECT_EQ(top(id), 99u);
    EXPECT_EQ(vm->stack[0], 7u);
}

TEST_F(Machine, CallAndReturnRestoreTheCallersFrame) {
    ScriptBuilder b;
    b.push(5).opTo(OP_FRAME, "back").push(3).opTo(OP_CALL, "twice", {3}).label("back").op(OP_END);
    // With 5 in word 0 and the frame in words 1 and 2, the argument 3 is word 3, which is local 2
    // from base 1. It becomes 6 and is then dropped. That drop is required: `ret` expects the
    // frame's two words on top.
    b.label("twice").op(OP_GETLOCAL, {2}).push(2).op(OP_IMUL).op(OP_SETLOCAL, {2}).op(OP_DROP, {1}).op(OP_RET);
    const u32 id = start(b);
    EXPECT_EQ(vmRun(id), 0) << listing();
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(state(id), VM_STATE_FINISHED);
    EXPECT_EQ(vm->base, 0);
    EXPECT_EQ(vm->depth, 0);
    EXPECT_EQ(vm->sp, 1);
    EXPECT_EQ(vm->stack[0], 5u);
}

TEST_F(Machine, AFrameWalkStopsAtABrokenFrame) {
    // depth 1 but nothing of a frame on the stack: the walk finds nothing and reads nothing.
    ScriptBuilder b;
    // The call has no `frame` before it, so depth grows without a saved return address. The region
    // is kept clear of the wait, which forces the walk on to the missing caller.
    b.region("@0", "@1", "h", 0, VM_REGION_INTERRUPT).opTo(OP_CALL, "f", {0}).label("f").cmd(78, {5.0f}).label("h").op(OP_END);
    const u32 id = start(b);
    vmRun(id);
    ASSERT_EQ(vmLookup(id)->depth, 1);
    // Kind 1 does not wake a waiting script when it finds no handler, so the wait must still be in
    // place.
    EXPECT_EQ(vmJumpToHandler(id, 1), 0);
    EXPECT_EQ(state(id), VM_WAIT_TIME);
}

TEST_F(Machine, TheAnimationCommandsGuardDependsOnItsOptionsAndBlend) {
    // In these cases bit 2 is always set. Bit 1 is added unless the options hold 0x10 or 0x20;
    // 0x40 does not matter. Bit 4 is added for a blend of 0.25 or 0.5, but not for one as near to
    // zero as 0.0005 or -0.0001. Options 0 with blend 0.25 therefore give 2 + 1 + 4 = 7.
    struct Case {
        u32 options;
        f32 blend;
        u32 flags;
    };
    // read in place: the option word 5th from the top, the blend time 3rd
    const Case cases[] = {{0x10, 0.0f, 2}, {0, 0.25f, 7}, {0x20, 0.5f, 6}, {0, 0.0005f, 3}, {0x40, -0.0001f, 3}};
    for (const Case& c : cases) {
        const u32 id = vmAlloc(nullptr);
        lvVm* vm = vmLookup(id);
        // Pushed in this order, the options end up deepest and the last word on top, as the
        // command finds its arguments.
        const u32 words[5] = {c.options, w(1.0f), w(c.blend), 54, 0xFFFFFFFFu};
        for (u32 word : words) vmPush(vm, word);
        EXPECT_EQ(vmCommandFlagsForAnim(vm, 7), c.flags) << c.options << " " << c.blend;
        // The guard only looks: the five words must still be there for the command itself.
        EXPECT_EQ(vm->sp, 5);
        vmFree(id);
    }
    const u32 id = vmAlloc(nullptr);
    EXPECT_EQ(vmCommandFlagsForAnim(vmLookup(id), 7), 7u);  // an empty frame: no options, blend 0.25
}

}  // namespace
