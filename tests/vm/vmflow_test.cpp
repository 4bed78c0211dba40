// Commands of script flow, time, randomness, variables and flags, and the stand-in rows.
#include "vmtest.h"

#include "core/rand.h"
#include "enemy/ai.h"

#include <set>

namespace {

using Commands = VmFixture;

// Seconds become ticks at 60 per second with the fraction cut off: 0.01 s is 0.6 ticks and so 0.
// The script still gives up the frame for a wait of 0 ticks, but the wait ends on the same tick.
TEST_F(Commands, TimedWaitsCountLevelTicks) {
    struct Case {
        f32 seconds;
        u32 ticks;
    };
    // A negative time is not clamped: -60 wraps as an unsigned number, and added to tick 100 it
    // stores a deadline of 40.
    const Case cases[] = {{0.5f, 30}, {0.01f, 0}, {2.0f, 120}, {-1.0f, static_cast<u32>(-60)}};
    for (const Case& c : cases) {
        gameLevelTicks = 100;
        ScriptBuilder b;
        b.cmd(78, {c.seconds}).push(1).op(OP_END);
        const u32 id = start(b);
        EXPECT_EQ(vmRun(id), 1);
        ASSERT_EQ(state(id), VM_WAIT_TIME) << c.seconds;
        EXPECT_EQ(vmLookup(id)->waitArg, 100 + c.ticks) << c.seconds;
        gameLevelTicks = 100 + c.ticks - 1;
        // A wait of 0 has no earlier tick to test, and the wrapped negative count is far above
        // 1000, so for that case only the stored deadline is checked.
        if (c.ticks > 0 && c.ticks < 1000) {
            EXPECT_EQ(vmUpdateWait(id), 0) << c.seconds;
        }
        gameLevelTicks = 100 + c.ticks;
        if (c.ticks < 1000) {
            EXPECT_EQ(vmUpdateWait(id), 1) << c.seconds;
            EXPECT_EQ(vmRun(id), 0);
            EXPECT_EQ(top(id), 1u);
        }
    }
}

// Command 171 sets the mark and 173 waits until the given time after it. The mark is at tick 10,
// so 1.5 s end at 10 + 90 = 100, which has passed at tick 130, and the script runs on without
// yielding.
TEST_F(Commands, WaitSinceAMarkThatIsAlreadyOldDoesNotWait) {
    ScriptBuilder b;
    b.cmd(171).cmd(78, {2.0f}).cmd(173, {1.5f}).push(7).op(OP_END);
    const u32 id = start(b);
    gameLevelTicks = 10;
    EXPECT_EQ(vmRun(id), 1);
    gameLevelTicks = 130;
    ASSERT_EQ(vmUpdateWait(id), 1);
    EXPECT_EQ(vmRun(id), 0);  // the mark is 2 s old: 1.5 s are over
    EXPECT_EQ(top(id), 7u);

    ScriptBuilder c;
    c.cmd(171).cmd(173, {1.5f}).op(OP_END);
    const u32 id2 = start(c);
    gameLevelTicks = 200;
    vmRun(id2);
    EXPECT_EQ(state(id2), VM_WAIT_TIME);
    // Here the mark was set on this very tick, so the full wait remains: 200 + 90 = 290.
    EXPECT_EQ(vmLookup(id2)->waitArg, 290u);
}

// Both ends can be drawn. When the upper bound is one below the lower, the range holds 3 - 4 + 1 =
// 0 values, and the result is the lower bound.
TEST_F(Commands, RandomRangeAndItsEmptySpan) {
    struct Case {
        i32 lo, hi;
        i32 min, max;
    };
    const Case cases[] = {{5, 5, 5, 5}, {-3, 3, -3, 3}, {4, 3, 4, 4}, {0, -1, 0, 0}};
    for (const Case& c : cases) {
        // The draws are random, so each pair is tried 20 times, each time on a freshly reset
        // machine.
        for (int n = 0; n < 20; ++n) {
            vmResetAll();
            ScriptBuilder b;
            b.cmd(16, {c.lo, c.hi}).op(OP_END);
            const u32 id = start(b);
            vmRun(id);
            const i32 v = static_cast<i32>(top(id));
            EXPECT_GE(v, c.min) << c.lo << ".." << c.hi;
            EXPECT_LE(v, c.max) << c.lo << ".." << c.hi;
        }
    }
    ScriptBuilder f;
    f.cmd(14).op(OP_END);
    const u32 id = start(f);
    vmRun(id);
    EXPECT_GE(topFloat(id), 0.0f);
    EXPECT_LE(topFloat(id), 1.0f);
}

// Each target pushes its own number, so the top of the stack tells which one was taken; 0 would
// mean that the script fell through without a jump.
TEST_F(Commands, RandomJumpTakesEachWeightedTarget) {
    // A fixed seed makes the counts below the same in every run.
    randSeed(1);
    int counts[3] = {};
    for (int n = 0; n < 400; ++n) {
        vmResetAll();
        // pairs (1.0, a), (0.0, z), (1.0, b): the targets are pcs, pushed from their labels
        ScriptBuilder h;
        // The pairs are pushed last to first, and each weight after its target, so that the weight
        // is popped first. The count that follows is in words, 6 for three pairs.
        h.opTo(OP_PUSH, "b").pushFloat(1.0f).opTo(OP_PUSH, "z").pushFloat(0.0f).opTo(OP_PUSH, "a").pushFloat(1.0f)
            .push(6).op(OP_CMD, {2})
            .push(0).op(OP_END).label("a").push(1).op(OP_END).label("b").push(2).op(OP_END).label("z").push(3).op(OP_END);
        const u32 id = start(h);
        vmRun(id);
        const u32 v = top(id);
        // Also keeps the index inside counts: the target with weight 0 pushes 3, and taking it
        // even once ends the test here.
        ASSERT_LT(v, 3u) << listing();
        ++counts[v];
        EXPECT_EQ(vmLookup(id)->sp, 1);  // every pair was popped
    }
    EXPECT_EQ(counts[0], 0);  // the weights sum to 1: some target is always taken
    // Two equal weights share 400 runs, about 200 each; 150 leaves room for chance.
    EXPECT_GT(counts[1], 150);
    EXPECT_GT(counts[2], 150);
}

// The call opens a new frame above the 9, and that frame holds nothing but the count. The command
// has to stop at the frame's base, take no jump and let the script go on to push 5.
TEST_F(Commands, RandomJumpWithACountBeyondTheFrame) {
    ScriptBuilder b;
    b.push(9).opTo(OP_CALL, "f", {0}).label("f").push(1000000).op(OP_CMD, {2}).push(5).op(OP_END);
    const u32 id = start(b);
    EXPECT_EQ(vmRun(id), 0);
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(vm->stack[0], 9u);  // below the frame: untouched
    EXPECT_EQ(top(id), 5u);
}

// A second write under the same key replaces the first, so 'K' reads 42. Key 0 stores nothing, and
// both it and the unset 'Q' read 0.
TEST_F(Commands, VariablesOfTheCaller) {
    ScriptBuilder b;
    b.cmd(22, {'K', 41}).cmd(22, {'K', 42}).cmd(22, {0, 5}).cmd(23, {'K'}).cmd(23, {0}).cmd(23, {'Q'}).op(OP_END);
    const u32 id = start(b);
    vmRun(id);
    const lvVm* vm = vmLookup(id);
    ASSERT_EQ(vm->sp, 3);
    EXPECT_EQ(vm->stack[0], 42u);
    EXPECT_EQ(vm->stack[1], 0u);
    EXPECT_EQ(vm->stack[2], 0u);
}

TEST_F(Commands, GlobalFlagsAndTheirWaits) {
    // The flags are global and outlive a script, so they are cleared before the test and again at
    // its end.
    aiLevelReset();
    ScriptBuilder b;
    // The script stops three times: at 205 until flag 7 is set, at 206 until flag 3 is clear, and
    // at 86, which pushes its result and then yields. The resets of 3 and the reads in between
    // leave 1, 0, 0, 0 on the stack.
    b.cmd(198, {3}).cmd(198, {64}).cmd(198, {-1}).cmd(197, {3}).cmd(197, {64}).cmd(205, {7}).cmd(199, {3}).cmd(197, {3})
        .cmd(206, {3}).cmd(86, {7}).push(9).op(OP_END);
    const u32 id = start(b);
    EXPECT_EQ(vmRun(id), 1);
    EXPECT_EQ(aiGlobalFlagTest(3), 1u);
    EXPECT_EQ(aiGlobalFlagTest(64), 0u);  // outside the word: no effect, reads 0
    EXPECT_EQ(state(id), VM_WAIT_FLAG_SET);
    EXPECT_EQ(vmUpdateWait(id), 0);
    // Set from outside the script, since it is stopped in its wait and cannot set the flag itself.
    aiGlobalFlagSet(7);
    EXPECT_EQ(vmUpdateWait(id), 1);
    EXPECT_EQ(vmRun(id), 1);
    EXPECT_EQ(state(id), VM_WAIT_FLAG_CLEAR);
    EXPECT_EQ(vmUpdateWait(id), 1);  // flag 3 is already clear
    EXPECT_EQ(vmRun(id), 1);         // 86 yields the rest of the frame
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(state(id), VM_STATE_RUNNING);
    ASSERT_EQ(vm->sp, 4);
    EXPECT_EQ(vm->stack[0], 1u);
    EXPECT_EQ(vm->stack[1], 0u);
    EXPECT_EQ(vm->stack[2], 0u);
    EXPECT_EQ(vm->stack[3], 0u);  // 86: flag 7 is set
    EXPECT_EQ(vmRun(id), 0);  // the next frame goes on after 86
    EXPECT_EQ(top(id), 9u);
    aiLevelReset();
}

// The clock gives seconds, 600 / 60 = 10.0. The wait stores its deadline as command 78 does, 600 +
// 60 = 660, but in a state of its own.
TEST_F(Commands, WaitSkippableAndTheClock) {
    gameLevelTicks = 600;
    ScriptBuilder b;
    b.cmd(172).cmd(79, {1.0f}).op(OP_END);
    const u32 id = start(b);
    vmRun(id);
    EXPECT_FLOAT_EQ(topFloat(id), 10.0f);
    EXPECT_EQ(state(id), VM_WAIT_TIME_SKIP);
    EXPECT_EQ(vmLookup(id)->waitArg, 660u);
}

// Every row that is still a stand-in leaves the stack as the real command would.
TEST_F(Commands, StandInRowsKeepTheStackBalanced) {
    vmCommandsInit();
    for (const VmCommandInfo& c : VM_COMMAND_INFO) {
        if (!vmCommandIsStandIn(c.index)) continue;
        vmResetAll();
        ScriptBuilder b;
        // A marker below the arguments: if a row pops more than its table entry says, this word is
        // lost or moved.
        b.push(0xAAAA);
        if (c.variadic) {
            // A variadic row gets three words and a count of 3, and all four must be gone
            // afterwards.
            for (int i = 0; i < 3; ++i) b.push(0);
            b.push(3);
        } else {
            for (int i = 0; i < c.pops; ++i) b.push(0);
        }
        b.op(OP_CMD, {c.index}).op(OP_END);
        const u32 id = start(b);
        vmRun(id);
        const lvVm* vm = vmLookup(id);
        EXPECT_EQ(vm->sp, 1 + c.pushes) << c.index << " " << c.name;
        EXPECT_EQ(vm->stack[0], 0xAAAAu) << c.index << " " << c.name;
        EXPECT_EQ(vmHasFailed(id), 0) << c.name;
    }
    // a variadic count beyond the frame drops what is there and nothing below it
    ScriptBuilder v;
    // The called frame holds one word below the count of 50, so only that word and the count may
    // go.
    v.push(0xBBBB).opTo(OP_CALL, "f", {0}).label("f").push(1).push(50).op(OP_CMD, {73}).op(OP_END);
    const u32 id = start(v);
    vmRun(id);
    EXPECT_EQ(vmLookup(id)->sp, 1);
    EXPECT_EQ(vmLookup(id)->stack[0], 0xBBBBu);
}

// The guard counts add up to 463 + 22 + 5 + 2 = 492, the whole table, so no row has another guard
// value. Adding a row or changing a guard means changing these numbers too.
TEST_F(Commands, TheTableHasEveryRowWithItsGuard) {
    vmCommandsInit();
    int byGuard[8] = {};
    std::set<VmCommandFn> distinct;
    for (int i = 0; i < VM_COMMAND_COUNT; ++i) {
        EXPECT_EQ(VM_COMMAND_INFO[i].index, i);
        ASSERT_TRUE(g_vmCommands[i].fn) << i;
        // Two rows sharing one function would make the set smaller, and vmCommandIndexOf could no
        // longer tell them apart.
        distinct.insert(g_vmCommands[i].fn.get());
        ++byGuard[g_vmCommands[i].guard & 7];
        EXPECT_EQ(vmCommandIndexOf(g_vmCommands[i].fn), i);
    }
    EXPECT_EQ(distinct.size(), 492u);  // the fixed calls find their row by function
    EXPECT_EQ(byGuard[0], 463);
    EXPECT_EQ(byGuard[2], 22);
    EXPECT_EQ(byGuard[3], 5);
    EXPECT_EQ(byGuard[7], 2);
    EXPECT_EQ(g_vmConstants.words[0], 1u);
    EXPECT_EQ(g_vmConstants.words[20], 25u);
    EXPECT_EQ(g_vmConstants.words[21], 0u);
}

}  // namespace
