// A character's script lists as its AI update runs them: waiting and running lists, the held
// character, placeholders, failures and the limit of five.
#include "vmtest.h"

namespace {

class ChrScripts : public VmFixture {
protected:
    VmChrScripts lists{};
    u32 step = 7, previous = 0;
    void tick(bool held = false) { vmChrScriptTick(&lists, held, &step, &previous); }
};

TEST_F(ChrScripts, ASixthScriptIsRefused) {
    for (i32 i = 0; i < 3; ++i) EXPECT_EQ(vmChrScriptAdd(&lists, start(ScriptBuilder().cmd(78, {5.0f}).op(OP_END))), 1);
    tick();  // the three wait now
    EXPECT_EQ(lists.waitingCount, 3);
    for (i32 i = 0; i < 2; ++i) EXPECT_EQ(vmChrScriptAdd(&lists, start(ScriptBuilder().cmd(78, {5.0f}).op(OP_END))), 1);
    EXPECT_EQ(vmChrScriptAdd(&lists, start(ScriptBuilder().op(OP_END))), 0);
    EXPECT_EQ(vmChrScriptCurrent(&lists), lists.running[0]);
}

TEST_F(ChrScripts, WaitsMoveScriptsBetweenTheListsAndEndedOnesAreFreed) {
    const u32 a = start(ScriptBuilder().cmd(78, {0.5f}).push(1).op(OP_END));
    const u32 b = start(ScriptBuilder().cmd(78, {1.0f}).push(2).op(OP_END));
    vmChrScriptAdd(&lists, a);
    vmChrScriptAdd(&lists, b);
    tick();
    ASSERT_EQ(lists.waitingCount, 2);
    EXPECT_EQ(lists.runningCount, 0);
    gameLevelTicks = 30;
    tick();  // a's wait is over: it moves to the running list and runs to its end in the same tick
    EXPECT_EQ(vmLookup(a), nullptr);
    EXPECT_EQ(lists.waitingCount, 1);
    EXPECT_EQ(lists.waiting[0], b);
    EXPECT_EQ(step, 7u);
}

TEST_F(ChrScripts, RemovalMovesTheLastEntryInAndTestsItInTheSamePlace) {
    const u32 a = start(ScriptBuilder().op(OP_END));
    const u32 b = start(ScriptBuilder().cmd(78, {1.0f}).op(OP_END));
    const u32 c = start(ScriptBuilder().op(OP_END));
    for (u32 id : {a, b, c}) vmChrScriptAdd(&lists, id);
    tick();  // a ends: c moves into its place and ends too; b waits
    EXPECT_EQ(vmLookup(a), nullptr);
    EXPECT_EQ(vmLookup(c), nullptr);
    EXPECT_EQ(lists.runningCount, 0);
    ASSERT_EQ(lists.waitingCount, 1);
    EXPECT_EQ(lists.waiting[0], b);
}

TEST_F(ChrScripts, AHeldCharacterRunsOnlyFlagOneScriptsAndPlaceholdersDoNotRun) {
    const u32 plain = start(ScriptBuilder().push(1).op(OP_END));
    const u32 cutscene = start(ScriptBuilder().push(2).op(OP_END));
    const u32 placeholder = start(ScriptBuilder().push(3).op(OP_END));
    vmSetFlags(cutscene, VM_FLAG_IN_CUTSCENE);
    vmSetFlags(placeholder, VM_FLAG_PLACEHOLDER);
    for (u32 id : {plain, cutscene, placeholder}) vmChrScriptAdd(&lists, id);
    tick(true);
    EXPECT_NE(vmLookup(plain), nullptr);
    EXPECT_EQ(vmLookup(cutscene), nullptr);
    EXPECT_NE(vmLookup(placeholder), nullptr);
    EXPECT_EQ(vmLookup(placeholder)->sp, 0) << "not run";
    tick(false);
    EXPECT_EQ(vmLookup(plain), nullptr);
    EXPECT_NE(vmLookup(placeholder), nullptr) << "kept";
    EXPECT_EQ(lists.runningCount, 1);
}

TEST_F(ChrScripts, AFailedScriptSetsTheFailureStep) {
    const u32 bad = start(ScriptBuilder().word(60));
    vmChrScriptAdd(&lists, bad);
    tick();
    EXPECT_EQ(step, VM_CHR_STEP_SCRIPT_FAILED);
    EXPECT_EQ(previous, 7u);
    EXPECT_EQ(vmLookup(bad), nullptr);
    EXPECT_EQ(lists.runningCount, 0);
}

}  // namespace
