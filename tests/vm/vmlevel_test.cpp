// Commands of level state, time, values and objectives, the checkpoint, sub-scripts, level
// actions and spawn waits with their wait lists.
#include "vmtest.h"

#include "game/game.h"
#include "hud/hud.h"
#include "levels/lvscriptcmds.h"
#include "lv/lvaction.h"
#include "lv/lvservices.h"

#include <cmath>
#include <utility>

namespace {

class LevelCommands : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        std::memset(g_vmScripts, 0, sizeof g_vmScripts);
        std::memset(g_lvObjectives, 0, sizeof g_lvObjectives);
        lvActionPoolClear();
    }
    void TearDown() override {
        std::memset(g_vmScripts, 0, sizeof g_vmScripts);
        lvVarsReset();
        g_gameSetupCurrent.result = 0;
    }
    void load(i32 row, const ScriptBuilder& b) {
        std::string error;
        const std::vector<u32> code = b.build(&error);
        ASSERT_FALSE(code.empty()) << error;
        g_vmScripts[row] = VmScript{vmTestLowCopy(code), static_cast<i32>(code.size())};
    }
    static f32 word(u32 id, i32 fromTop) {
        const lvVm* vm = vmLookup(id);
        f32 f;
        std::memcpy(&f, &vm->stack[vm->sp - 1 - fromTop], 4);
        return f;
    }
    // Runs a script that has just one command and its arguments to its end.
    u32 runOnce(const ScriptBuilder& b) {
        const u32 id = start(b);
        vmRun(id);
        return id;
    }
};

TEST_F(LevelCommands, LevelVariablesByIndexAndType) {
    static u32 values[3];
    static u8 types[3] = {0, 1, 0};
    lvVarsInit(values, 3, types);
    runOnce(ScriptBuilder().cmd(204, {0, 42}).cmd(203, {1, 2.5f}).cmd(204, {1, 9}).cmd(203, {0, 7.0f}).cmd(204, {3, 5}).op(OP_END));
    EXPECT_EQ(lvVarGetInt(0), 42);
    EXPECT_EQ(lvVarGetFloat(1), 2.5f);
    struct Case {
        int row, index;
        u32 want;
    };
    const Case cases[] = {
        {201, 0, 42u}, {202, 0, 42u}, {201, 1, 0u}, {201, 5, 0u}, {201, -1, 0u}, {200, 0, 0u},
        {200, 1, 0x40200000u},  // 2.5f
    };
    for (const Case& c : cases) {
        const u32 id = runOnce(ScriptBuilder().cmd(c.row, {c.index}));
        EXPECT_EQ(top(id), c.want) << c.row << " " << c.index;
    }
    // without an argument the index is -1: nothing
    const u32 id = runOnce(ScriptBuilder().cmd(201));
    EXPECT_EQ(top(id), 0u);
}

TEST_F(LevelCommands, ClockTimesAndTheWaitUntilAnAbsoluteTime) {
    gameLevelTicks = 300;
    u32 id = runOnce(ScriptBuilder().cmd(321).cmd(90));
    EXPECT_FLOAT_EQ(topFloat(id), 5.0f);
    EXPECT_EQ(vmLookup(id)->stack[0], 300u);
    struct Case {
        f32 seconds;
        u32 at;
        i32 endsAt300;
    };
    const Case cases[] = {{2.0f, 120, 1}, {6.0f, 360, 0}, {NAN, 0x80000000u, 1}, {1e30f, 0x80000000u, 1}};
    for (const Case& c : cases) {
        id = start(ScriptBuilder().cmd(89, {c.seconds}).op(OP_END));
        EXPECT_EQ(vmRun(id), 1);
        ASSERT_EQ(state(id), VM_WAIT_TIME);
        EXPECT_EQ(vmLookup(id)->waitArg, c.at) << c.seconds;
        EXPECT_EQ(vmUpdateWait(id), c.endsAt300) << c.seconds;
    }
}

TEST_F(LevelCommands, VectorsAndStackWords) {
    // two equal points: no direction, no NaN
    u32 id = runOnce(ScriptBuilder().cmd(343, {1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f}));
    for (i32 i = 0; i < 3; ++i) EXPECT_EQ(word(id, i), 0.0f) << i;
    id = runOnce(ScriptBuilder().cmd(343, {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 4.0f}));
    EXPECT_FLOAT_EQ(word(id, 0), 0.6f);  // x on top
    EXPECT_FLOAT_EQ(word(id, 2), 0.8f);
    id = runOnce(ScriptBuilder().cmd(98));  // an empty frame: three zeros
    ASSERT_EQ(vmLookup(id)->sp, 3);
    for (i32 i = 0; i < 3; ++i) EXPECT_EQ(word(id, i), 0.0f);
    id = runOnce(ScriptBuilder().cmd(98, {2.0f, 4.0f, 6.0f, 4.0f, 0.0f, -6.0f}));
    EXPECT_FLOAT_EQ(word(id, 0), 3.0f);
    EXPECT_FLOAT_EQ(word(id, 1), 2.0f);
    EXPECT_FLOAT_EQ(word(id, 2), 0.0f);
    id = runOnce(ScriptBuilder().push(5).push(6).cmd(269).cmd(421).cmd(448).cmd(449).cmd(452).cmd(226).cmd(420));
    const lvVm* vm = vmLookup(id);
    ASSERT_EQ(vm->sp, 6);
    EXPECT_EQ(vm->stack[0], 5u);
    EXPECT_EQ(vm->stack[1], 0u);
    EXPECT_EQ(word(id, 3), 0.5f);
    EXPECT_EQ(word(id, 2), 1.0f);
    EXPECT_EQ(word(id, 1), 1.0f);
    EXPECT_EQ(top(id), 66109u);
}

TEST_F(LevelCommands, ObjectivesInsideTheTenOnly) {
    g_lvObjectives[2] = 2;
    runOnce(ScriptBuilder().cmd(467, {1}).cmd(469, {2}).cmd(469, {3}).cmd(468, {4}).cmd(467, {10}).cmd(469, {-1}));
    EXPECT_EQ(g_lvObjectives[1], 1u);
    EXPECT_EQ(g_lvObjectives[2], 2u);  // completed stays completed
    EXPECT_EQ(g_lvObjectives[3], 3u);
    EXPECT_EQ(g_lvObjectives[4], 2u);
}

TEST_F(LevelCommands, TheCheckpointCommandShowsItsLineUnlessTheLevelHasEnded) {
    for (u32 result : {0u, 0x4000u, 0x8000u, 0x10000u}) {
        hudResetNotices(0);
        g_gameSetupCurrent.result = result;
        const u32 id = start(ScriptBuilder().cmd(403).push(1).op(OP_END));
        EXPECT_EQ(vmRun(id), 1) << "it gives up the frame";
        EXPECT_EQ(vmLookup(id)->sp, 0);
        i32 lines = 0;
        for (const HudNotice& n : g_hudPlayers[0].notices) lines += n.flags && n.kind == HUD_NOTICE_PICKUP;
        EXPECT_EQ(lines, result ? 0 : 1) << std::hex << result;
        EXPECT_EQ(vmRun(id), 0);
        EXPECT_EQ(top(id), 1u);
    }
    hudResetNotices(0);
}

TEST_F(LevelCommands, SubScriptsRunInsideTheirParentsWait) {
    load(9, ScriptBuilder().cmd(78, {0.5f}).cmd(198, {40}).op(OP_END));
    const u32 parent = start(ScriptBuilder().cmd(317, {9}).cmd(198, {41}).op(OP_END));
    EXPECT_EQ(vmRun(parent), 1);
    ASSERT_EQ(state(parent), VM_WAIT_SUBSCRIPT);
    const u32 child = vmLookup(parent)->subScript;
    ASSERT_NE(child, 0u);
    EXPECT_EQ(vmLookup(parent)->waitArg, child);
    for (gameLevelTicks = 0; gameLevelTicks < 30; ++gameLevelTicks) EXPECT_EQ(vmUpdateWait(parent), 0);
    EXPECT_EQ(vmUpdateWait(parent), 1);  // the child ran on and ended in this frame
    EXPECT_EQ(vmLookup(child), nullptr);
    EXPECT_EQ(vmLookup(parent)->subScript, 0u);
    EXPECT_EQ(vmRun(parent), 0);
    EXPECT_FALSE(vmHasFailed(parent));
}

TEST_F(LevelCommands, ASubScriptsFailureIsItsOwnAndASecondOneIsRefused) {
    load(9, ScriptBuilder().word(60));  // an opcode outside the table: fails
    const u32 parent = start(ScriptBuilder().cmd(317, {9}).push(3).op(OP_END));
    vmRun(parent);
    EXPECT_EQ(vmUpdateWait(parent), 1);
    EXPECT_EQ(vmRun(parent), 0);
    EXPECT_FALSE(vmHasFailed(parent));
    EXPECT_EQ(top(parent), 3u);

    load(10, ScriptBuilder().cmd(78, {5.0f}).op(OP_END));
    const u32 p2 = start(ScriptBuilder().cmd(317, {10}).op(OP_END));
    vmRun(p2);
    const u32 child = vmLookup(p2)->subScript;
    // A second start while one runs changes nothing and does not wait.
    lvVm* vm = vmLookup(p2);
    vmSetState(vm, VM_STATE_RUNNING);
    const u32 p3 = start(ScriptBuilder().cmd(317, {10}).push(8).op(OP_END));
    vmLookup(p3)->subScript = child;
    EXPECT_EQ(vmRun(p3), 0);
    EXPECT_EQ(top(p3), 8u);
    EXPECT_EQ(vmLookup(p3)->subScript, child);

    // A patrol parent's child is a patrol script too.
    const u32 patrol = start(ScriptBuilder().cmd(317, {10}).op(OP_END));
    vmSetFlags(patrol, VM_FLAG_PATROL);
    vmRun(patrol);
    EXPECT_EQ(vmGetFlags(vmLookup(patrol)->subScript), VM_FLAG_PATROL);
}

TEST_F(LevelCommands, LaunchingALevelActionTakesAPoolRecord) {
    const u32 id = start(ScriptBuilder().cmd(318, {9, 7, 0}).push(2).op(OP_END));
    EXPECT_EQ(vmRun(id), 1);  // it gives up the frame
    EXPECT_EQ(vmLookup(id)->sp, 0);
    EXPECT_EQ(g_lvActions[0].script, 9u);
    EXPECT_EQ(g_lvActions[0].type, 7u);
    for (i32 i = 1; i < LV_ACTION_POOL; ++i) lvActionInit(&g_lvActions[i], 9, 7, 0, nullptr);
    const u32 full = start(ScriptBuilder().cmd(318, {9, 7, 0}).op(OP_END));
    vmRun(full);
    EXPECT_TRUE(vmHasFailed(full));
}

TEST_F(LevelCommands, SpawnListsKeepEightAndTheirOptionalMarks) {
    // 10 tags: the first eight popped (the last eight pushed) are kept.
    ScriptBuilder b;
    b.push(0x11).push(0x22);
    for (u32 t = 1; t <= 8; ++t) b.push(0xA000 + t);
    b.push(10).op(OP_CMD, {287}).op(OP_END);
    u32 id = start(b);
    EXPECT_EQ(vmRun(id), 1);
    ASSERT_EQ(state(id), VM_WAIT_LIST);
    VmWaitList* list = reinterpret_cast<VmWaitList*>(static_cast<uptr>(vmLookup(id)->waitArg));
    ASSERT_EQ(list, &vmWaitLists()[0]);
    EXPECT_EQ(list->owner, id);
    ASSERT_EQ(list->count, 8u);
    EXPECT_EQ(list->entries[0].tag, 0xA008u);
    EXPECT_EQ(list->entries[7].tag, 0xA001u);
    EXPECT_EQ(vmLookup(id)->sp, 0) << "the two extra words are consumed";
    EXPECT_EQ(list->deadline, 100);

    // A "====" B: A required, B optional; neither spawns.
    struct Case {
        const char* what;
        std::vector<u32> words;  // in pop order after n
        bool fails;
    };
    const Case cases[] = {
        {"A ==== B, both missing", {0x41414141u, 0x3D3D3D3Du, 0x42424242u}, true},
        {"==== B, B missing", {0x3D3D3D3Du, 0x42424242u}, false},
    };
    for (const Case& c : cases) {
        vmResetAll();
        gameLevelTicks = 0;
        std::vector<u32> args = {static_cast<u32>(c.words.size())};
        args.insert(args.end(), c.words.begin(), c.words.end());
        id = start(ScriptBuilder().cmdArgs(287, args).push(1).op(OP_END));
        vmRun(id);
        gameLevelTicks = 100;
        EXPECT_EQ(vmUpdateWait(id), 0) << c.what;
        EXPECT_EQ(vmIsTagPending(0x42424242u), 1u) << c.what;
        gameLevelTicks = 101;
        EXPECT_EQ(vmUpdateWait(id), 1) << c.what;
        EXPECT_EQ(vmHasFailed(id) != 0, c.fails) << c.what;
        EXPECT_EQ(vmWaitLists()[0].owner, 0u) << c.what << ": released";
        EXPECT_EQ(vmIsTagPending(0x42424242u), 0u) << c.what;
    }
}

TEST_F(LevelCommands, WaitListRecordsRunOut) {
    u32 ids[VM_WAIT_LISTS];
    for (u32& id : ids) {
        id = start(ScriptBuilder().cmd(287, {1, 0x41414141}).op(OP_END));
        vmRun(id);
        EXPECT_EQ(state(id), VM_WAIT_LIST);
    }
    // a fifth: fails with its count and tags left on the stack
    const u32 fifth = start(ScriptBuilder().cmd(287, {2, 0x43434343, 0x44444444}).op(OP_END));
    vmRun(fifth);
    EXPECT_TRUE(vmHasFailed(fifth));
    EXPECT_EQ(vmLookup(fifth)->sp, 3);
    EXPECT_EQ(vmWaitListAlloc(0x05000009u, nullptr, nullptr, 0), nullptr) << "a stale id";
    // freeing a script returns its record, and a record whose script is gone is taken again
    vmFree(ids[1]);
    EXPECT_EQ(vmWaitLists()[1].owner, 0u);
    const u32 other = start(ScriptBuilder().op(OP_END));
    EXPECT_EQ(vmWaitListAlloc(other, nullptr, nullptr, 0), &vmWaitLists()[1]);
}

TEST_F(LevelCommands, AnEndFunctionThatMovesTheStateKeepsIt) {
    const u32 id = start(ScriptBuilder().op(OP_END));
    VmWaitList* list = vmWaitListAlloc(
        id, nullptr, [](lvVm* vm, VmWaitList*, u32 success, u32 user) {
            EXPECT_EQ(success, 1u);
            EXPECT_EQ(user, 77u);
            vmSetWait(vm, VM_WAIT_TIME, 50);
        },
        77);
    ASSERT_NE(list, nullptr);
    vmSetWait(vmLookup(id), VM_WAIT_LIST, static_cast<u32>(reinterpret_cast<uptr>(list)));
    EXPECT_EQ(vmUpdateWait(id), 0);  // an empty list settles at once, into the new wait
    EXPECT_EQ(state(id), VM_WAIT_TIME);
    EXPECT_EQ(list->owner, 0u);
}

TEST_F(LevelCommands, ConversationsReadTheirParticipantsAndOptions) {
    // n = 3, options 5: flags 0x20 and 0x80 set, the other six cleared; two tags read
    const u32 id = start(ScriptBuilder().cmd(74, {3, 5, 0x41414141, 0x42424242}).push(1).op(OP_END));
    vmSetFlags(id, 0x1000 | 0x40);
    EXPECT_EQ(vmRun(id), 1);
    const lvVm* vm = vmLookup(id);
    EXPECT_EQ(vm->flags & 0x1FE0u, 0x20u | 0x80u);
    EXPECT_TRUE(vm->flags & VM_FLAG_CONVERSATION);
    EXPECT_EQ(vm->messagePriority, 4);
    ASSERT_EQ(state(id), VM_WAIT_LIST);
    const VmWaitList* list = reinterpret_cast<const VmWaitList*>(static_cast<uptr>(vm->waitArg));
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->entries[0].tag, 0x41414141u);
    EXPECT_EQ(list->entries[1].tag, 0x42424242u);

    // from a patrol script: refused, and no record is taken
    const u32 patrol = start(ScriptBuilder().cmd(73, {1, 0x41414141}).op(OP_END));
    vmSetFlags(patrol, VM_FLAG_PATROL);
    vmRun(patrol);
    EXPECT_TRUE(vmHasFailed(patrol));
    EXPECT_EQ(vmWaitLists()[1].owner, 0u);
}

}  // namespace

// ---- Characters, squads, packs and the commands of one level ----------------------------------


namespace {

TEST(LevelStateRows, NoRowOfTheWaitLevelAndStateTablesIsAStandIn) {
    vmCommandsInit();
    const std::pair<int, int> ranges[] = {
        // spawn waits, sub-scripts, level actions and conversation start
        {73, 74}, {275, 275}, {287, 287}, {317, 318}, {402, 403}, {417, 417}, {456, 456}, {485, 485}, {491, 491},
        // level state, time, values and the commands of one level
        {89, 90}, {97, 99}, {157, 157}, {200, 204}, {219, 233}, {235, 235}, {269, 269}, {321, 321}, {343, 343},
        {345, 345}, {347, 354}, {358, 362}, {379, 379}, {387, 387}, {420, 421}, {429, 429}, {434, 437},
        {441, 443}, {447, 452}, {454, 454}, {465, 465}, {467, 469}};
    for (const auto& [from, to] : ranges)
        for (int i = from; i <= to; ++i) EXPECT_FALSE(vmCommandIsStandIn(i)) << "row " << i;
    EXPECT_TRUE(vmCommandIsStandIn(234)) << "a row of another level's code";
}

TEST_F(LevelCommands, TheUpperPointOfACharacterAndNothingWithoutOne) {
    // a character cannot be resolved outside a level: nothing is pushed
    const u32 id = runOnce(ScriptBuilder().push(7).cmd(99, {-1}));
    EXPECT_EQ(vmLookup(id)->sp, 1);
    EXPECT_EQ(top(id), 7u);
}

TEST_F(LevelCommands, TheTrainingGroundsWordsBitsStagesAndBestScores) {
    g_lvTraining = LvTrainingState{};
    g_lvTraining.course = -1;
    g_lvTraining.scriptCounter = 4;
    g_lvTraining.drillRuns = 3;
    u32 id = runOnce(ScriptBuilder().cmd(352, {0x5}).cmd(361, {0x40}).cmd(353, {0x4}).cmd(353, {0x2}).cmd(362, {0x40}).cmd(345).cmd(360));
    const lvVm* vm = vmLookup(id);
    ASSERT_EQ(vm->sp, 5);
    EXPECT_EQ(vm->stack[0], 1u);
    EXPECT_EQ(vm->stack[1], 0u);
    EXPECT_EQ(vm->stack[2], 1u);
    EXPECT_EQ(vm->stack[3], 4u);
    EXPECT_EQ(vm->stack[4], 3u);
    EXPECT_EQ(g_lvTraining.rangeBits, 0x5u);

    struct StageCase {
        int stage, ask, want;
    };
    const StageCase stages[] = {{0, 0, 1}, {-1, 0, 1}, {1, 0, 0}, {1, 2, 1}, {6, 7, 1}, {6, 6, 0}, {2, 1, 0}, {2, 8, 0}};
    for (const StageCase& c : stages) {
        g_lvTrainingStage = c.stage;
        id = runOnce(ScriptBuilder().cmd(434, {c.ask}).cmd(435));
        EXPECT_EQ(vmLookup(id)->stack[0], static_cast<u32>(c.want)) << c.stage << " " << c.ask;
        EXPECT_EQ(top(id), c.stage > 0 ? 1u : 0u) << c.stage;
    }
    g_lvTrainingStage = 0;

    // best scores: only while a range is set up; with the flag only when higher
    id = runOnce(ScriptBuilder().cmd(437, {50, 0}));
    EXPECT_EQ(top(id), 0u) << "no range set up";
    g_lvTraining.course = 1;
    id = runOnce(ScriptBuilder().cmd(437, {50}).cmd(437, {40, 1}).cmd(437, {30, 0}).cmd(436));
    vm = vmLookup(id);
    EXPECT_EQ(vm->stack[0], 1u);
    EXPECT_EQ(vm->stack[1], 0u) << "40 is not above 50";
    EXPECT_EQ(vm->stack[2], 1u) << "stored without the flag";
    EXPECT_EQ(top(id), 30u);
    g_lvTraining = LvTrainingState{};
}

TEST_F(LevelCommands, TheRandomLinesOfOneLevelStayInTheirSets) {
    for (int n = 0; n < 40; ++n) {
        const u32 id = runOnce(ScriptBuilder().cmd(221).cmd(222).cmd(223, {9}).cmd(229).cmd(231));
        const lvVm* vm = vmLookup(id);
        ASSERT_EQ(vm->sp, 5);
        EXPECT_GE(vm->stack[0], 3039u);
        EXPECT_LE(vm->stack[0], 3042u);
        EXPECT_GE(vm->stack[1], 782u);
        EXPECT_LE(vm->stack[1], 785u);
        const u32 d = vm->stack[2];
        EXPECT_TRUE(d == 1181 || d == 1182 || d == 1300) << d;
        // the stale picks: a line id of table A, an index of table C (or -1 once every row is fresh)
        const u32 a = vm->stack[3];
        EXPECT_TRUE(a == 0 || (a >= 3696 && a <= 3707)) << a;
        EXPECT_TRUE(static_cast<i32>(vm->stack[4]) >= -1 && static_cast<i32>(vm->stack[4]) < 6);
    }
    // a pick just made is not made again until the row has aged: six picks of six rows with
    // threshold 4 never repeat within four picks of each other
    lv70PickReset();
    i32 last[4] = {-2, -2, -2, -2};
    for (int n = 0; n < 12; ++n) {
        const i32 k = lv70PickIndexC();
        if (k < 0) continue;
        for (i32 prev : last) EXPECT_NE(k, prev) << n;
        last[n % 4] = k;
    }
    // without a character the first line is 0
    const u32 id = runOnce(ScriptBuilder().cmd(220, {-1}));
    EXPECT_EQ(top(id), 0u);
}

}  // namespace
