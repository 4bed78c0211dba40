// The wait kinds of the script machine on a script without an owner: which end at once, which
// never end by themselves, and the side effects of ending.
#include "vmtest.h"

#include "boss/boss.h"

namespace {

using Waits = VmFixture;

TEST_F(Waits, KindsWithoutAnOwnerOrPlayer) {
    struct Case {
        const char* what;
        u64 kind;
        bool ends;
    };
    const Case cases[] = {
        {"arrival", VM_WAIT_ARRIVAL, true},
        {"scripted animation", VM_WAIT_SCRIPTED_ANIM, true},
        {"turn", VM_WAIT_TURN, true},
        {"cutscene participants", VM_WAIT_CUTSCENE_READY, true},
        {"script-driven behaviour", VM_WAIT_RUN_SCRIPTS, false},  // without an owner: never
        {"script-driven answer", VM_WAIT_RUN_SCRIPTS_ANSWER, false},
        {"speech", VM_WAIT_SPEECH, true},
        {"arrival or time", VM_WAIT_ARRIVAL_TIMED, true},
        {"conversation participants", VM_WAIT_CONVERSATION_READY, true},
        {"speech queue", VM_WAIT_SPEECH_QUEUE, true},
        {"prompt not answered", VM_WAIT_PROMPT, false},
        {"despawn", VM_WAIT_DESPAWN, false},
    };
    for (const Case& c : cases) {
        const u32 id = start(ScriptBuilder().push(1).op(OP_END));
        vmSetWait(vmLookup(id), c.kind, 0x7FFFFFFF);
        bool ended = false;
        for (i32 frame = 0; frame < 5 && !ended; ++frame) ended = vmUpdateWait(id) == 1;
        EXPECT_EQ(ended, c.ends) << c.what;
        EXPECT_EQ(state(id), ended ? VM_STATE_RUNNING : c.kind) << c.what;
        vmFree(id);
    }
}

TEST_F(Waits, ThePromptAnswerReplacesTheTopWord) {
    const u32 id = start(ScriptBuilder().push(9).op(OP_END));
    vmRun(id);
    lvVm* vm = vmLookup(id);
    vm->sp = 1;
    g_vmPromptState = 1;
    vmSetWait(vm, VM_WAIT_PROMPT, 0);
    EXPECT_EQ(vmUpdateWait(id), 0);
    vmPromptAnswered(2);
    EXPECT_EQ(vmUpdateWait(id), 1);
    EXPECT_EQ(top(id), 2u);
    EXPECT_EQ(g_vmPromptState, 0u);

    // A script freed while it waits for the answer gives the prompt back.
    const u32 other = start(ScriptBuilder().op(OP_END));
    g_vmPromptState = 1;
    vmSetWait(vmLookup(other), VM_WAIT_PROMPT, 0);
    vmFree(other);
    EXPECT_EQ(g_vmPromptState, 0u);
    g_vmPromptState = 2;
    vmResetAll();
    EXPECT_EQ(g_vmPromptState, 0u);
}

TEST_F(Waits, TheTimedWaitEndsInTheFirstFrameAtItsTick) {
    const u32 id = start(ScriptBuilder().op(OP_END));
    vmSetWait(vmLookup(id), VM_WAIT_TIME, 600);
    gameLevelTicks = 599;
    EXPECT_EQ(vmUpdateWait(id), 0);
    gameLevelTicks = 601;  // a frame of two ticks passes 600
    EXPECT_EQ(vmUpdateWait(id), 1);
    const u32 arrival = start(ScriptBuilder().op(OP_END));
    vmSetWait(vmLookup(arrival), VM_WAIT_ARRIVAL_TIMED, 700);
    EXPECT_EQ(vmUpdateWait(arrival), 1) << "no owner: arrived";
}

}  // namespace
