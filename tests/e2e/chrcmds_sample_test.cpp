// The character and squad commands of the scripts on the sample level's two people: queries
// over missing, stale and wrong handles, routes to pads and their waits, turns and facings,
// flags, health, the nearest listed character, the scripted animation's placement, and squads.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chr.h"
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "core/gamesetup.h"
#include "datakit/script.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "enemy/aiscript.h"
#include "enemy/chrscriptreact.h"
#include "enemy/event.h"
#include "enemy/spawngen.h"
#include "enemy/squad.h"
#include "game/gameticks.h"
#include "game/save.h"
#include "levels/levels.h"
#include "mkdata/sample_mission.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmchrint.h"
#include "vm/vmchranim.h"
#include "anim/anim.h"
#include "model/obinstance.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using datakit::ScriptBuilder;

constexpr u32 tag4(char a, char b, char c, char d) {
    return static_cast<u32>(a) << 24 | static_cast<u32>(b) << 16 | static_cast<u32>(c) << 8 | static_cast<u32>(d);
}
constexpr u32 GUARD_TAG = 21, PORTER_TAG = 37;

u32* lowCopy(const std::vector<u32>& image) {
    static u32 pool[1 << 15];
    static size_t used;
    if (used + image.size() > sizeof pool / 4) used = 0;
    u32* p = pool + used;
    std::memcpy(p, image.data(), image.size() * 4);
    used += (image.size() + 3) & ~size_t(3);
    return p;
}

f32 asF(u32 w) {
    f32 f;
    std::memcpy(&f, &w, 4);
    return f;
}

class ChrCommands : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
        runFrames(40);
        guard = chrRecords()[1].obj.get();
        porter = chrRecords()[2].obj.get();
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(porter, nullptr);
    }
    // The script ends with an end opcode, so that a wait in its last command is kept.
    static u32 startScript(PropRecord* owner, ScriptBuilder b) {
        std::string error;
        const std::vector<u32> image = b.op(OP_END).build(&error);
        EXPECT_FALSE(image.empty()) << error;
        const u32 id = vmAlloc(owner);
        vmStartCode(id, lowCopy(image), static_cast<i32>(image.size()));
        return id;
    }
    // A level script (no owner) run at once; its id. The finished scripts of earlier calls are
    // freed, so that the slots last.
    static u32 run(const ScriptBuilder& b) {
        static std::vector<u32> earlier;
        for (u32 e : earlier)
            if (vmLookup(e) && st(e) == VM_STATE_FINISHED) vmFree(e);
        earlier.clear();
        const u32 id = startScript(nullptr, b);
        vmRun(id);
        earlier.push_back(id);
        return id;
    }
    // The words a one-command level script leaves, bottom first.
    static std::vector<u32> words(i32 index, std::initializer_list<datakit::ScriptArg> args) {
        const u32 id = run(ScriptBuilder().cmd(index, args));
        const lvVm* vm = vmLookup(id);
        std::vector<u32> out(vm->stack, vm->stack + vm->sp);
        vmFree(id);
        return out;
    }
    static u32 word(i32 index, std::initializer_list<datakit::ScriptArg> args) {
        const std::vector<u32> w = words(index, args);
        return w.empty() ? 0xDEADBEEFu : w.back();
    }
    // The character in the script-driven behaviour, with a script of its own that runs from its
    // AI update; the script's id.
    u32 ownScript(PropRecord* chr, const ScriptBuilder& b) {
        for (i32 i = 0; i < 20 && !aiScriptIsReady(chr); ++i) {
            chrTakeForScript(chr, 0);
            runFrames(1);
        }
        EXPECT_TRUE(aiScriptIsReady(chr));
        const u32 id = startScript(chr, b);
        vmChrScriptAdd(aiScriptLists(chrRecordOf(chr)), id);
        return id;
    }
    // Frames with a level script run after each.
    void frames(i32 n, u32 levelScript = 0) {
        for (i32 i = 0; i < n; ++i) {
            runFrames(1);
            if (levelScript && vmUpdateWait(levelScript)) vmRun(levelScript);
        }
    }
    // A script that waits for ever, 100 seconds at a time.
    static ScriptBuilder idle() { return ScriptBuilder().label("l").cmd(78, {100.0f}).opTo(OP_JUMP, "l"); }
    static u64 st(u32 id) {
        const lvVm* v = vmLookup(id);
        return v ? vmGetState(v) : 0;
    }
    static i32 padId(const PropRecord* chr) { return vmPadIdOf(chrRecordOf(chr)->curPad); }
    static i32 handleOf(const PropRecord* p) { return static_cast<i32>(p->handle); }
    static void place(PropRecord* chr, f32 x, f32 z) {
        chr->position[0] = x;
        chr->position[2] = z;
    }

    PropRecord* guard = nullptr;
    PropRecord* porter = nullptr;
};

// A level patrol (a row of the level's patrol table) starts the scripts its program names for
// the character, each listed and flagged as the patrol's; a program without the leading word
// 10 starts nothing; -2 and an unknown patrol only clear the character's scripts.
TEST_F(ChrCommands, APatrolStartsTheScriptsItsProgramNames) {
    LevelDescriptor* d = lvSharedDescriptor();
    ASSERT_NE(d, nullptr);
    LvPadGroupRow* const savedRows = d->padGroups.get();
    const i32 savedCount = d->padGroupCount;
    static LvPadGroupRow row;
    ChrRecord* gc = chrRecordOf(guard);
    VmChrScripts* lists = aiScriptLists(gc);
    auto listed = [&] { return lists->runningCount + lists->waitingCount; };
    std::string error;
    std::vector<u32> inlineScript = {10, static_cast<u32>(-200)};
    const std::vector<u32> code = idle().op(OP_END).build(&error);
    ASSERT_FALSE(code.empty()) << error;
    inlineScript.insert(inlineScript.end(), code.begin(), code.end());
    const u32 none = static_cast<u32>(-1);
    struct Case {
        const char* what;
        std::vector<u32> program;
        i32 started;
    };
    const Case cases[] = {
        {"two shared scripts", {10, 4, 6}, 2},
        {"a negative word is passed over", {10, none, 4}, 1},
        {"no leading word 10", {9, 4}, 0},
        {"the leading word alone", {10}, 0},
        {"at most five listed", {10, 4, 4, 4, 4, 4, 4, 4}, 5},
        {"the rest of the words as one script", inlineScript, 1},
    };
    for (const Case& c : cases) {
        row = {};
        row.w[0] = 77;
        row.w[3] = static_cast<u32>(reinterpret_cast<uptr>(lowCopy(c.program)));
        row.w[4] = static_cast<u32>(c.program.size());
        d->padGroups = &row;
        d->padGroupCount = 1;
        aiSetPatrol(guard, 77);
        EXPECT_EQ(aiPatrolOf(guard), 77) << c.what;
        ASSERT_EQ(listed(), c.started) << c.what;
        for (i32 i = 0; i < lists->runningCount; ++i) {
            EXPECT_TRUE(vmIsActive(lists->running[i])) << c.what;
            EXPECT_NE(vmGetFlags(lists->running[i]) & VM_FLAG_PATROL, 0u) << c.what;
        }
    }
    row.w[0] = 78;  // the guard's last patrol is not in the table now
    aiSetPatrol(guard, 77);
    EXPECT_EQ(listed(), 0) << "an unknown patrol clears the scripts";
    row.w[0] = 77;
    aiSetPatrol(guard, 77);
    ASSERT_GT(listed(), 0);
    aiSetPatrol(guard, -2);
    EXPECT_EQ(listed(), 0) << "-2 releases";
    d->padGroups = savedRows;
    d->padGroupCount = savedCount;
}

// The character queries over no character, a stale handle, a prop that is not a character and
// the guard: the neutral results, and the guard's own values.
TEST_F(ChrCommands, QueriesGiveTheirNeutralResultWithoutACharacter) {
    const i32 g = handleOf(guard);
    PropRecord* crate = lvFindTagged(static_cast<i32>('C' | 'R' << 8 | 'T' << 16 | '1' << 24));
    ASSERT_NE(crate, nullptr);
    const i32 none[] = {0, static_cast<i32>(guard->handle ^ 1u), handleOf(crate)};
    const u32 fmax = datakit::scriptFloat(std::numeric_limits<f32>::max());
    const u32 f0 = datakit::scriptFloat(0.0f);
    struct Case {
        i32 index;
        std::vector<i32> after;  // the arguments after the character
        u32 neutral;
    };
    const Case cases[] = {
        {24, {}, 0xFFFFFFFFu}, {25, {}, 0xFFFFFFFFu}, {26, {}, f0},       {27, {}, 0xFFFFFFFFu},
        {48, {g}, f0},         {49, {1005}, f0},      {51, {}, f0},       {52, {static_cast<i32>('C' | 'R' << 8 | 'T' << 16 | '1' << 24)}, f0},
        {53, {g}, fmax},       {54, {}, fmax},        {55, {}, fmax},     {56, {0, 0, 0}, fmax},
        {57, {}, 0},           {128, {1}, f0},        {130, {}, 0xFFFFFFFFu}, {131, {0}, 0},
        {189, {}, f0},         {190, {}, f0},         {191, {}, f0},      {193, {}, f0},
        {194, {}, f0},         {195, {}, 0xFFFFFFFFu}, {279, {}, 0},      {455, {}, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        for (const i32 h : none) {
            std::vector<u32> args = {static_cast<u32>(h)};
            for (i32 a : c.after) args.push_back(static_cast<u32>(a));
            const u32 id = run(ScriptBuilder().cmdArgs(c.index, args));
            const lvVm* vm = vmLookup(id);
            ASSERT_NE(vm, nullptr);
            ASSERT_EQ(vm->sp, 1) << "command " << c.index << " handle " << h;
            EXPECT_EQ(vm->stack[0], c.neutral) << "command " << c.index << " handle " << h;
            vmFree(id);
        }
    }
    // 192 pushes three zeros, x on top.
    for (const i32 h : none) EXPECT_EQ(words(192, {h}), (std::vector<u32>{f0, f0, f0})) << h;

    // The guard's own values.
    const ChrRecord* gc = chrRecordOf(guard);
    EXPECT_EQ(static_cast<i32>(word(24, {g})), padId(guard));
    EXPECT_EQ(asF(word(26, {g})), guard->yaw);
    EXPECT_EQ(asF(word(189, {g})), guard->position[0]);
    EXPECT_EQ(asF(word(191, {g})), guard->position[2]);
    EXPECT_EQ(words(192, {g}), (std::vector<u32>{datakit::scriptFloat(guard->position[2]),
                                                  datakit::scriptFloat(guard->position[1]),
                                                  datakit::scriptFloat(guard->position[0])}));
    EXPECT_EQ(word(279, {g}), 1u);
    EXPECT_EQ(word(195, {g}), static_cast<u32>(guard->def));
    EXPECT_EQ(static_cast<i32>(word(455, {g})), gc->type);
    EXPECT_EQ(static_cast<i32>(word(130, {g})), padGetZone(padGetByNumber(gc->curPad)));
    EXPECT_EQ(asF(word(53, {g, handleOf(porter)})),
              std::sqrt((guard->position[0] - porter->position[0]) * (guard->position[0] - porter->position[0]) +
                        (guard->position[1] - porter->position[1]) * (guard->position[1] - porter->position[1]) +
                        (guard->position[2] - porter->position[2]) * (guard->position[2] - porter->position[2])));
    EXPECT_EQ(asF(word(53, {g, g})), std::numeric_limits<f32>::max()) << "the same character";
    EXPECT_EQ(word(278, {static_cast<i32>(GUARD_TAG)}), 1u);
    EXPECT_EQ(word(278, {0x7777}), 0u);
}

// Angles between pads in the four directions, and pad ids that name no pad.
TEST_F(ChrCommands, AnglesRunFromZeroAlongZAndWrapBelow360) {
    // 1001 (3, 5) -> 1002 (8, 5): along +x; 1004 (17, 3) -> 1005 (17, 7): along +z.
    EXPECT_FLOAT_EQ(asF(word(50, {1001, 1002})), 90.0f);
    EXPECT_FLOAT_EQ(asF(word(50, {1002, 1001})), 270.0f);
    EXPECT_FLOAT_EQ(asF(word(50, {1004, 1005})), 0.0f);
    EXPECT_FLOAT_EQ(asF(word(50, {1005, 1004})), 180.0f);
    EXPECT_EQ(asF(word(50, {1001, 4242})), 0.0f) << "a pad that does not exist";
    EXPECT_EQ(asF(word(50, {-1, 1002})), 0.0f);
    EXPECT_EQ(asF(word(49, {handleOf(guard), 4242})), 0.0f);
    EXPECT_EQ(word(330, {4242, 0xFFFFFFFF}), 0u) << "no pad shares no flag";
    EXPECT_EQ(word(330, {1001, 0xFFFFFFFF}), 1u);
    const f32 a[3] = {0, 0, 0}, n[3] = {-0.0001f, 0, -1000};
    EXPECT_LT(vmAngleBetween(a, n), 360.0f) << "just left of straight back";
    EXPECT_GE(vmAngleBetween(a, n), 180.0f);
}

// A zone group outside the level's table contains nothing; the sample level has one group.
TEST_F(ChrCommands, ZoneGroupsOutsideTheTableHoldNothing) {
    const i32 g = handleOf(guard);
    EXPECT_EQ(word(131, {g, 0}), 1u) << "the guard stands in zone 0, group 0";
    EXPECT_EQ(word(131, {g, 1}), 0u);
    EXPECT_EQ(word(131, {g, 1000000}), 0u);
    EXPECT_EQ(word(131, {g, -5}), 0u);
    EXPECT_EQ(static_cast<i32>(word(135, {})), 0) << "the player starts in zone 0";
}

// Command 409: whether the character's current pad lies in one of level 81's stage zones, 4 to
// 11 (the sample's pads are in zones 0 to 2: the guard's pad is moved through the zones).
TEST_F(ChrCommands, TheStageZoneTestReadsTheZoneOfTheCurrentPad) {
    const i32 g = handleOf(guard);
    ChrRecord* c = chrRecordOf(guard);
    ASSERT_NE(c, nullptr);
    PadRecord* pad = padGetByNumber(c->curPad);
    ASSERT_NE(pad, nullptr);
    const i16 kept = pad->zone;
    EXPECT_EQ(word(409, {g}), 0u) << "zone " << kept;
    struct Row {
        i16 zone;
        u32 inside;
    };
    for (const Row& row : {Row{3, 0}, Row{4, 1}, Row{7, 1}, Row{11, 1}, Row{12, 0}}) {
        pad->zone = row.zone;
        EXPECT_EQ(word(409, {g}), row.inside) << row.zone;
    }
    pad->zone = kept;
    const i32 curPad = c->curPad;
    c->curPad = -1;
    EXPECT_EQ(word(409, {g}), 0u) << "no current pad";
    c->curPad = curPad;
    EXPECT_EQ(word(409, {0}), 0u) << "no character";
}

// Goto from a level script: the guard's own script waits for the arrival while the level
// script runs on; the guard walks the route and stands on the pad. Onto the pad it stands on:
// one retry frame and no walk; an unknown pad: no move.
TEST_F(ChrCommands, AGotoFromALevelScriptMakesTheCharactersOwnScriptWait) {
    const u32 own = ownScript(guard, idle());
    frames(2);
    ASSERT_EQ(st(own), VM_WAIT_TIME);
    const u32 level = run(ScriptBuilder().cmd(0, {handleOf(guard), 1002}).push(0x77).op(OP_END));
    EXPECT_EQ(st(own), VM_WAIT_ARRIVAL) << "the guard's own script waits";
    ASSERT_NE(vmLookup(level), nullptr);
    EXPECT_EQ(st(level), VM_STATE_FINISHED) << "the level script ran on to its end";
    EXPECT_EQ(vmLookup(level)->stack[vmLookup(level)->sp - 1], 0x77u);
    ChrRecord* gc = chrRecordOf(guard);
    EXPECT_TRUE(gc->step & 0x2) << "walking";
    const f32 startX = guard->position[0];
    for (i32 i = 0; i < 900 && st(own) == VM_WAIT_ARRIVAL; ++i) frames(1);
    EXPECT_NE(st(own), VM_WAIT_ARRIVAL) << "arrived";
    EXPECT_EQ(padId(guard), 1002);
    EXPECT_EQ(vmChrAtTarget(guard, 0), 1) << "where the walk stopped is the pad's point";
    // The point is reached along the floor: from a stair's first step 0.434 across and 0.25 above
    // it (0.5007 away in space), not from 0.51 across.
    {
        const PadRecord* pad = padFindById(1002);
        ASSERT_NE(pad, nullptr);
        f32 kept[3];
        std::memcpy(kept, guard->position, sizeof kept);
        const struct { f32 across, up; i32 at; } cases[] = {{0.434f, 0.25f, 1}, {0.49f, 0.0f, 1}, {0.51f, 0.0f, 0}};
        for (const auto& c : cases) {
            guard->position[0] = pad->x + c.across, guard->position[1] = pad->y + c.up, guard->position[2] = pad->z;
            EXPECT_EQ(vmChrAtTarget(guard, 0), c.at) << c.across << " across, " << c.up << " up";
        }
        std::memcpy(guard->position, kept, sizeof kept);
    }
    EXPECT_LT(guard->position[0], startX - 1.0f) << "it walked back along x";
    EXPECT_FALSE(gc->step & 0x83A);

    // Onto the same pad again: one retry frame, no walk.
    vmSetState(vmLookup(own), VM_STATE_RUNNING);
    run(ScriptBuilder().cmd(0, {handleOf(guard), 1002}));
    EXPECT_EQ(st(own), VM_STATE_RETRY);
    EXPECT_FALSE(gc->step & 0x2);

    // An unknown pad: nothing moves.
    const f32 x = guard->position[0];
    run(ScriptBuilder().cmd(0, {handleOf(guard), 4242}));
    frames(5);
    EXPECT_FALSE(gc->step & 0x2);
    EXPECT_EQ(guard->position[0], x);
}

// Command 1 walks for exactly 60 ticks and then stops where the character is.
TEST_F(ChrCommands, TheTimedGotoStopsAfterSixtyTicks) {
    const u32 own = ownScript(guard, ScriptBuilder().cmd(1, {-1, 1009}).push(0x51).op(OP_END));
    frames(1);
    ASSERT_EQ(st(own), VM_WAIT_ARRIVAL_TIMED);
    const i32 end = static_cast<i32>(vmLookup(own)->waitArg);
    ChrRecord* gc = chrRecordOf(guard);
    i32 stoppedAt = -1;
    for (i32 i = 0; i < 120 && stoppedAt < 0; ++i) {
        frames(1);
        if (!(gc->step & 0x2)) stoppedAt = static_cast<i32>(gameLevelTicks);
    }
    EXPECT_EQ(stoppedAt, end) << "stopped in the frame of the 60th tick";
    EXPECT_EQ(gc->destPad, gc->curPad);
    EXPECT_EQ(chrFinalFacing(gc), -1.0f);
    EXPECT_NE(padId(guard), 1009);
}

// Turns: yaw 360 does nothing, 359.9 turns; command 10's facing on a standing character;
// command 62 with 0 and 360.
TEST_F(ChrCommands, TurnsAndFacings) {
    const u32 own = ownScript(guard, idle());
    frames(1);
    const i32 g = handleOf(guard);
    ChrRecord* gc = chrRecordOf(guard);
    const PadRecord* p2 = padFindById(1002);
    run(ScriptBuilder().cmd(66, {g, 1002, p2->x, p2->y, p2->z, 10.0f}));
    EXPECT_EQ(padId(guard), 1002) << "teleported";
    EXPECT_FLOAT_EQ(guard->position[0], p2->x);
    EXPECT_EQ(guard->yaw, 10.0f);
    run(ScriptBuilder().cmd(61, {g, 360.0f, 1}));
    EXPECT_EQ(guard->yaw, 10.0f);
    run(ScriptBuilder().cmd(61, {g, 359.9f, 1}));
    EXPECT_FLOAT_EQ(guard->yaw, 359.9f) << "mode 1 sets it at once";
    EXPECT_FLOAT_EQ(chrFinalFacing(gc), 359.9f);

    // Mode 0: the controlling script waits for the turn, which the guard then makes.
    run(ScriptBuilder().cmd(61, {g, 90.0f, 0}));
    EXPECT_EQ(st(own), VM_WAIT_TURN);
    for (i32 i = 0; i < 200 && st(own) == VM_WAIT_TURN; ++i) frames(1);
    EXPECT_FLOAT_EQ(guard->yaw, 90.0f);
    EXPECT_FALSE(gc->step & 0x800);

    // Command 10 on the pad it stands on: -1.0 neither turns nor waits; within 0.0001: no wait.
    const i32 here = padId(guard);
    vmSetState(vmLookup(own), VM_STATE_RUNNING);
    u32 s = run(ScriptBuilder().cmd(10, {g, here, -1.0f}));
    EXPECT_NE(st(s), VM_WAIT_TURN);
    EXPECT_FALSE(gc->step & 0x800);
    s = run(ScriptBuilder().cmd(10, {g, here, 90.00001f}));
    EXPECT_NE(st(s), VM_WAIT_TURN);
    s = run(ScriptBuilder().cmd(10, {g, here, 180.0f}));
    EXPECT_EQ(st(s), VM_WAIT_TURN) << "the calling script waits for the turn";
    EXPECT_TRUE(gc->step & 0x800);
    EXPECT_EQ(chrTurnTarget(gc), 180.0f);

    // 62: 360 changes nothing, 0 sets it.
    guard->yaw = guard->yaw2 = 45.0f;
    run(ScriptBuilder().cmd(62, {g, 360.0f}));
    EXPECT_EQ(guard->yaw, 45.0f);
    run(ScriptBuilder().cmd(62, {g, 0.0f}));
    EXPECT_EQ(guard->yaw, 0.0f);
    EXPECT_EQ(chrFinalFacing(gc), 0.0f);
}

// A command with guard flag 1 waits while the character walks and runs in the frame of its
// arrival; an interrupted walk is taken up again rather than refused for ever.
TEST_F(ChrCommands, TheAtRestGuardHoldsACommandUntilTheWalkEnds) {
    const u32 own = ownScript(guard, ScriptBuilder().cmd(0, {-1, 1001}).cmd(61, {-1, 45.0f, 1}).push(0x61).op(OP_END));
    frames(2);
    ChrRecord* gc = chrRecordOf(guard);
    ASSERT_TRUE(gc->step & 0x2);
    // The walk is interrupted: the scripted step bits go while the script waits.
    aiScriptClearActions(guard);
    vmSetState(vmLookup(own), VM_STATE_RUNNING);
    frames(1);
    EXPECT_TRUE(gc->step & 0x2) << "the guard started the walk again";
    for (i32 i = 0; i < 900 && vmLookup(own) && vmIsActive(own); ++i) frames(1);
    EXPECT_EQ(padId(guard), 1001);
    EXPECT_FLOAT_EQ(guard->yaw, 45.0f) << "the turn ran once the guard stood on its pad";
}

// Flags, behaviours, health and patrols.
TEST_F(ChrCommands, FlagWordsHealthAndPatrols) {
    const i32 g = handleOf(guard);
    ChrRecord* gc = chrRecordOf(guard);
    const u32 before[3] = {gc->flags1, gc->flags2, gc->flags3};
    run(ScriptBuilder().cmd(398, {g, 2, 0}).cmd(399, {g, 2, 0}));
    EXPECT_EQ(gc->flags2, before[1]) << "bits 0 change nothing";
    EXPECT_EQ(word(400, {g, 2, 0}), 0u);
    EXPECT_EQ(word(401, {g, 2, 0}), 0u);
    run(ScriptBuilder().cmd(398, {g, 3, 0x50000}));
    EXPECT_EQ(gc->flags3 & 0x50000, 0x50000u);
    EXPECT_EQ(word(400, {g, 3, 0x50000}), 1u);
    EXPECT_EQ(word(400, {g, 3, 0x70000}), 0u) << "not all";
    EXPECT_EQ(word(401, {g, 3, 0x70000}), 0x50000u);
    run(ScriptBuilder().cmd(399, {g, 3, 0x10000}));
    EXPECT_EQ(gc->flags3 & 0x50000, 0x40000u);

    // Health as a fraction, there and back.
    guard->health = guard->maxHealth * 0.5f;
    EXPECT_FLOAT_EQ(asF(word(128, {g, 1})), 0.5f);
    run(ScriptBuilder().cmd(129, {g, 1.0f, 1}));
    EXPECT_FLOAT_EQ(guard->health, guard->maxHealth);
    run(ScriptBuilder().cmd(129, {g, 0.5f, 1}));
    EXPECT_FLOAT_EQ(asF(word(128, {g, 1})), 0.5f);
    EXPECT_FLOAT_EQ(asF(word(128, {g, 0})), guard->maxHealth * 0.5f);

    // 279: a behaviour word of 0 is not alive.
    const u32 b0 = gc->behaviour[0], b1 = gc->behaviour[1];
    gc->behaviour[0] = gc->behaviour[1] = 0;
    EXPECT_EQ(word(279, {g}), 0u);
    gc->behaviour[0] = b0, gc->behaviour[1] = b1;

    // 68 from a level script starts the patrol at once.
    run(ScriptBuilder().cmd(68, {g, 12}));
    EXPECT_EQ(aiPatrolOf(guard), 12);
    EXPECT_FALSE(chrPendingPatrol(gc, nullptr));
    // From the guard's own script: kept for when the script ends, which it does at once; the
    // patrol starts once the guard has no script left.
    const u32 own = ownScript(guard, ScriptBuilder().cmd(68, {-1, 13}).push(0x68).op(OP_END));
    const u32 other = ownScript(guard, idle());
    frames(1);
    i32 pending = 0;
    EXPECT_TRUE(chrPendingPatrol(gc, &pending));
    EXPECT_EQ(pending, 13);
    EXPECT_EQ(aiPatrolOf(guard), 12) << "not while another script runs";
    EXPECT_FALSE(vmLookup(own) && vmIsActive(own)) << "the script finished";
    vmFree(other);
    aiScriptLists(gc)->waitingCount = aiScriptLists(gc)->runningCount = 0;
    frames(1);
    EXPECT_EQ(aiPatrolOf(guard), 13);
    EXPECT_FALSE(chrPendingPatrol(gc, nullptr));

    // 483/484 do nothing on level 75.
    const i32 level = g_gameSetupCurrent.level;
    g_gameSetupCurrent.level = 75;
    run(ScriptBuilder().cmd(483, {g, 1}));
    EXPECT_FALSE(gc->flags2 & 0x4000000);
    g_gameSetupCurrent.level = level;
    run(ScriptBuilder().cmd(484, {g, 1}));
    EXPECT_TRUE(gc->flags2 & 0x4000000);
    EXPECT_FLOAT_EQ(asF(word(188, {g})), 0.5f);
    run(ScriptBuilder().cmd(483, {g, 0}));
    EXPECT_EQ(asF(word(188, {g})), 0.0f);

    // 63 on a character already guarding its post alone changes nothing and sets no wait.
    aiSetBehaviourBit(gc, AIB_GUARD_POST);
    aiApplyPendingBehaviour(guard);
    gc->targetPad = -7;
    run(ScriptBuilder().cmd(63, {g, 1005}));
    EXPECT_EQ(gc->targetPad, -7);
}

// 207 and 208: the nearest listed character within 100 units of the player, the first on a
// tie, -1 when all are farther.
TEST_F(ChrCommands, TheNearestListedCharacter) {
    PropRecord* player = playerGetActive()->chrProp.get();
    const f32 px = player->position[0], pz = player->position[2];
    auto at = [&](PropRecord* c, f32 d) {
        place(c, px + d, pz);
        c->position[1] = player->position[1];
    };
    auto nearest = [&](i32 index) {
        return word(index, {3, static_cast<i32>(PORTER_TAG), 0x7777, static_cast<i32>(GUARD_TAG)});
    };
    at(porter, 90.0f);
    at(guard, 80.0f);
    EXPECT_EQ(nearest(208), GUARD_TAG) << "80 beats 90";
    at(porter, 120.0f);
    at(guard, 90.0f);
    EXPECT_EQ(nearest(208), GUARD_TAG);
    at(guard, 120.0f);
    EXPECT_EQ(nearest(208), 0xFFFFFFFFu) << "both beyond 100 units";
    at(porter, 70.0f);
    at(guard, 70.0f);
    EXPECT_EQ(nearest(207), PORTER_TAG) << "the first found on a tie";
    // A count far above the words given reads only what the frame holds.
    EXPECT_EQ(word(208, {0x7FFFFFFF, static_cast<i32>(GUARD_TAG)}), GUARD_TAG);
    EXPECT_EQ(word(208, {0}), 0xFFFFFFFFu);
}

// The generator count (46) reads the generator's characters in play; removing a key's people
// (441) leaves their generators spent, removing them and resetting the generators (442) makes
// them come again.
TEST_F(ChrCommands, GeneratorCountsAndTheKeysRemovalAndReset) {
    constexpr i32 RELIEF = static_cast<i32>(mkdata::SAMPLE_TAG_RELIEF), PORTER_KEY = 3;
    EXPECT_EQ(word(46, {static_cast<i32>(GUARD_TAG)}), 1u);
    EXPECT_EQ(word(46, {RELIEF}), 0u) << "the relief waits for its flag";
    EXPECT_EQ(word(46, {0x7777}), 0u) << "no such generator";
    aiGlobalFlagSet(mkdata::SAMPLE_RELIEF_FLAG);
    runFrames(1);
    EXPECT_EQ(word(46, {RELIEF}), 1u);
    aiGlobalFlagClear(mkdata::SAMPLE_RELIEF_FLAG);

    const u32 porterHandle = porter->handle;
    EXPECT_EQ(words(442, {PORTER_KEY}).size(), 0u);
    EXPECT_EQ(chrFindByTag(PORTER_TAG), nullptr) << "removed";
    EXPECT_EQ(word(46, {static_cast<i32>(PORTER_TAG)}), 0u);
    EXPECT_EQ(spawnGeneratorNotStarted(PORTER_TAG), 1) << "its generator starts again";
    runFrames(1);
    PropRecord* again = chrFindByTag(PORTER_TAG);
    ASSERT_NE(again, nullptr) << "made again by its generator";
    EXPECT_NE(again->handle, porterHandle);
    EXPECT_EQ(word(46, {static_cast<i32>(PORTER_TAG)}), 1u);
    EXPECT_EQ(words(441, {PORTER_KEY}).size(), 0u);
    runFrames(5);
    EXPECT_EQ(chrFindByTag(PORTER_TAG), nullptr) << "its one spawn is spent";
}

// The script commands' character-side calls without a character: nothing, and nothing waits.
TEST_F(ChrCommands, CommandsWithoutTheirTargetDoNothingAndNeverWait) {
    const i32 g = handleOf(guard);
    ChrRecord* gc = chrRecordOf(guard);
    const u32 own = ownScript(guard, idle());
    frames(1);
    // 12 with a switch that does not exist: the controlling script does not wait.
    run(ScriptBuilder().cmd(12, {g, 4242}));
    EXPECT_EQ(st(own), VM_WAIT_TIME);
    EXPECT_FALSE(vmChrBehaviourIs(gc, AIB_USE_SWITCH));
    // 59 with a speed that is not a number, or 0: unchanged.
    const f32 speed = gc->moveSpeed;
    run(ScriptBuilder().cmd(59, {g, std::numeric_limits<f32>::quiet_NaN()}).cmd(59, {g, 0.0f}));
    EXPECT_EQ(gc->moveSpeed, speed);
    run(ScriptBuilder().cmd(59, {g, 2.5f}));
    EXPECT_EQ(gc->moveSpeed, 2.5f);
    // 45 with a pad that does not exist: the controlling script yields, nothing is investigated.
    run(ScriptBuilder().cmd(45, {g, 4242, 0}));
    EXPECT_EQ(st(own), VM_STATE_RETRY);
    EXPECT_TRUE(vmChrInRunScripts(gc));
    // 13 outside the script-driven behaviour leaves the step alone.
    const u32 step = chrRecordOf(porter)->step;
    run(ScriptBuilder().cmd(13, {handleOf(porter), 1}));
    EXPECT_EQ(chrRecordOf(porter)->step, step);
    // 303 with a huge count reads only what is there.
    const lvVm* vm = vmLookup(run(ScriptBuilder().cmd(303, {0x7FFFFFFF, 0})));
    EXPECT_EQ(vm ? vm->sp : 0, 0);
}

// Command 137: the character calls out: his own event is an alert (kind 16) at him, and a second
// call within half a second changes nothing.
TEST_F(ChrCommands, ACallOutPostsTheCharactersAlertEventAtMostTwiceASecond) {
    ChrRecord* gc = chrRecordOf(guard);
    gc->target = nullptr;
    gc->targetKind = 0;
    const u32 before = gc->words2016[0];
    run(ScriptBuilder().cmd(137, {handleOf(guard)}));
    const u32 handle = gc->words2016[0];
    ASSERT_NE(handle, before);
    const EventRecord* e = eventGet(handle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 16u);
    EXPECT_EQ(e->source, guard->handle);
    const i32 stamp = static_cast<i32>(e->postFrame);
    frames(5);
    run(ScriptBuilder().cmd(137, {handleOf(guard)}));
    EXPECT_EQ(gc->words2016[0], handle);
    EXPECT_EQ(static_cast<i32>(eventGet(handle)->postFrame), stamp) << "not renewed within 0.5 s";
    frames(40);
    run(ScriptBuilder().cmd(137, {handleOf(guard)}));
    ASSERT_NE(eventGet(gc->words2016[0]), nullptr);
    EXPECT_GT(static_cast<i32>(eventGet(gc->words2016[0])->postFrame), stamp) << "renewed after it";
    run(ScriptBuilder().cmd(137, {0x7ffffff}));  // no character: nothing
}

// Command 32: its options turn the character and mark the step; option 16 puts it on the
// nearest pad to where the animation's root ends.
TEST_F(ChrCommands, TheScriptedAnimationTurnsAndPlacesTheCharacter) {
    const u32 own = ownScript(guard, idle());
    frames(1);
    const i32 g = handleOf(guard);
    ChrRecord* gc = chrRecordOf(guard);
    const PadRecord* p1 = padFindById(1001);
    run(ScriptBuilder().cmd(66, {g, 1001, p1->x, p1->y, p1->z, 100.0f}));
    chrSetFinalFacing(gc, 100.0f);
    // chr, anim, blend, speed, options
    run(ScriptBuilder().cmd(32, {g, 54, 0.0f, 1.0f, 2 | 4 | 1}));
    EXPECT_EQ(st(own), VM_WAIT_SCRIPTED_ANIM) << "the guard's script waits for it";
    EXPECT_TRUE(gc->step & 0x200);
    EXPECT_FLOAT_EQ(guard->yaw, 280.0f) << "option 2 wins over 4";
    EXPECT_FLOAT_EQ(chrFinalFacing(gc), 280.0f);
    EXPECT_TRUE(gc->step & 0x2000);
    guard->yaw = guard->yaw2 = 300.0f;
    chrSetFinalFacing(gc, 300.0f);  // facing its target: the rest guard lets the command run
    run(ScriptBuilder().cmd(32, {g, 54, 0.0f, 1.0f, 8}));
    EXPECT_FLOAT_EQ(guard->yaw, 210.0f);
    run(ScriptBuilder().cmd(32, {g, 54, 0.0f, 1.0f, 4}));
    EXPECT_FLOAT_EQ(guard->yaw, 300.0f) << "wrapped below 360";
    // Option 16 from between two pads: the nearest pad is taken.
    const PadRecord* p2 = padFindById(1002);
    guard->position[0] = p2->x + 0.3f, guard->position[2] = p2->z;
    run(ScriptBuilder().cmd(32, {g, 54, 0.0f, 1.0f, 16}));
    EXPECT_EQ(padId(guard), 1002);
    // Options 16 and 32 and a blend of 0 drop the guard's flags 1 and 4.
    const std::vector<u32> args = {static_cast<u32>(g), 54, datakit::scriptFloat(0.0f), datakit::scriptFloat(1.0f), 16};
    lvVm* vm = vmLookup(vmAlloc(nullptr));
    for (i32 i = 0; i < 5; ++i) vm->stack[i] = args[4 - i];  // the chr on top
    vm->sp = 5;
    EXPECT_EQ(vmCommandFlagsForAnim(vm, 7), 2u);
    vm->stack[0] = 0;
    EXPECT_EQ(vmCommandFlagsForAnim(vm, 7), 3u) << "without 16 or 32 the rest guard holds";
}

// Command 30: a character in the scripts plays the animation its own script then waits for,
// animation 54 when the frame names none; blends that are negative or not a number take 0.25;
// a character outside the scripts plays nothing.
TEST_F(ChrCommands, TheScriptedAnimationIsWaitedForUntilItsStepEnds) {
    struct Blend {
        f32 given, used;
    };
    const Blend blends[] = {{-1.0f, 0.25f}, {std::numeric_limits<f32>::quiet_NaN(), 0.25f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
    for (const Blend& b : blends) EXPECT_FLOAT_EQ(vmBlendTime(b.given), b.used) << b.given;

    const u32 own = ownScript(guard, idle());
    frames(1);
    // At rest on a pad, facing its target: the command's guard lets it run.
    const PadRecord* p1 = padFindById(1001);
    run(ScriptBuilder().cmd(66, {handleOf(guard), 1001, p1->x, p1->y, p1->z, 100.0f}));
    chrSetFinalFacing(chrRecordOf(guard), 100.0f);
    run(ScriptBuilder().cmd(30, {handleOf(guard)}));
    ASSERT_NE(animCurrentTrack(guard), nullptr);
    EXPECT_EQ(animCurrentTrack(guard)->animId, static_cast<u32>(VM_DEFAULT_ANIM)) << "the frame named no animation";
    EXPECT_EQ(st(own), VM_WAIT_SCRIPTED_ANIM);
    ChrRecord* gc = chrRecordOf(guard);
    EXPECT_TRUE(gc->step & VM_CHR_STEP_SCRIPTED_ANIM);
    EXPECT_EQ(vmUpdateWait(own), 0) << "still playing";
    aiSetBehaviourStep(gc, gc->step & ~VM_CHR_STEP_SCRIPTED_ANIM);
    EXPECT_EQ(vmUpdateWait(own), 1) << "the step is over: the script runs on";

    const AnimTrack* before = animCurrentTrack(porter);
    const u32 porterAnim = before ? before->animId : 0;
    run(ScriptBuilder().cmd(30, {handleOf(porter), 78, 0.1f, 1.0f}));
    const AnimTrack* after = animCurrentTrack(porter);
    EXPECT_EQ(after ? after->animId : 0, porterAnim) << "the porter is not in the scripts";
    EXPECT_FALSE(chrRecordOf(porter)->step & VM_CHR_STEP_SCRIPTED_ANIM);
}

// Squads: create, find, members by spawn, orders, targets, the busy test and the wait.
TEST_F(ChrCommands, SquadsAreCreatedOrderedAndWaitedOn) {
    const u32 sq = tag4('S', 'Q', '_', '1');
    const u32 handle = word(304, {static_cast<i32>(SQUAD_SIDE_ENEMY), static_cast<i32>(sq)});
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(word(304, {0x1234, static_cast<i32>(sq)}), handle) << "an existing tag whatever the side";
    EXPECT_EQ(word(304, {0x1234, static_cast<i32>(tag4('S', 'Q', '_', '2'))}), 0u) << "an unknown side";
    EXPECT_EQ(word(280, {static_cast<i32>(sq)}), handle);
    const i32 h = static_cast<i32>(handle);
    EXPECT_EQ(word(342, {h}), 1u) << "an empty squad is all in its group";
    EXPECT_EQ(word(305, {h}), 0u);
    EXPECT_EQ(word(337, {0, -1, 5}), 0x7FFFFFFFu) << "no squad";
    EXPECT_EQ(word(337, {h, -7, 5}), 0x7FFFFFFFu) << "a negative group other than -1";
    EXPECT_EQ(word(337, {h, 99, 5}), 0x7FFFFFFFu) << "a group outside the table";
    EXPECT_EQ(word(337, {h, -1, 5}), 0u);
    EXPECT_EQ(squadFind(handle | (0x7F000000u & ~0x01FFFFFFu)), nullptr) << "an index past the squads";
    EXPECT_EQ(word(298, {0}), 1u) << "no squad counts as busy";
    EXPECT_EQ(word(298, {h}), 0u);

    // Both people join through the spawn wait: they are in play already.
    const u32 level = run(ScriptBuilder().cmd(302, {3, h, static_cast<i32>(GUARD_TAG), static_cast<i32>(PORTER_TAG)}));
    frames(3, level);
    SquadRecord* s = squadFind(handle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->memberCount, 2);
    EXPECT_EQ(word(305, {h}), 1u);
    EXPECT_EQ(squadOfChr(guard), s);

    // 288 with the player's tag adds player 0's character.
    PropRecord* player = playerGet(0)->chrProp.get();
    const u32* pdef = static_cast<const u32*>(chrGetSpawnDef(player));
    if (pdef) {
        run(ScriptBuilder().cmd(288, {2, h, static_cast<i32>(pdef[0])}));
        ASSERT_EQ(s->targets.targetCount, 1);
        EXPECT_EQ(s->targets.targets[0], player->handle);
    }
    run(ScriptBuilder().cmd(288, {0x7FFFFFFF, h, static_cast<i32>(GUARD_TAG)}));
    EXPECT_LE(s->targets.targetCount, SQUAD_MAX_TARGETS);
    EXPECT_EQ(word(337, {h, -1, 0x7FFFFFFF}), static_cast<u32>(s->targets.targetCount));
    run(ScriptBuilder().cmd(291, {h}));
    EXPECT_EQ(s->targets.targetCount, 0);

    // An unknown pad leaves the order as it was.
    const SquadOrder before = s->order;
    run(ScriptBuilder().cmd(300, {h, 4242}));
    EXPECT_EQ(s->order.id, before.id);
    EXPECT_EQ(s->state, SQUAD_IDLE);

    // Ordered to pad 1006 and waited on: the members walk there.
    const u32 waiter = run(ScriptBuilder().cmd(300, {h, 1006}).cmd(286, {h}).push(0x286).op(OP_END));
    EXPECT_EQ(st(waiter), VM_WAIT_SQUAD);
    EXPECT_EQ(word(298, {h}), 1u);
    for (i32 i = 0; i < 1200 && vmLookup(waiter) && st(waiter) == VM_WAIT_SQUAD; ++i) frames(1, waiter);
    EXPECT_FALSE(vmLookup(waiter) && st(waiter) == VM_WAIT_SQUAD) << "the order was carried out";
    EXPECT_EQ(padId(guard), 1006);
    EXPECT_EQ(padId(porter), 1006);
    EXPECT_EQ(word(298, {h}), 0u);
    EXPECT_EQ(word(341, {h, 1}), 2u) << "both in zone 1";

    // 286 on a squad that is not busy continues next frame; without a squad: retry.
    u32 w = run(ScriptBuilder().cmd(286, {h}));
    EXPECT_EQ(st(w), VM_WAIT_SQUAD);
    frames(1, w);
    EXPECT_FALSE(vmLookup(w) && st(w) == VM_WAIT_SQUAD);
    w = run(ScriptBuilder().cmd(286, {0}).push(0x99));
    EXPECT_EQ(st(w), VM_STATE_RUNNING) << "retried: it yields the frame and goes on";
    EXPECT_EQ(vmLookup(w)->sp, 0) << "next frame";

    // 302 without a squad: the request is released and the script goes on.
    w = run(ScriptBuilder().cmd(302, {2, 0, static_cast<i32>(GUARD_TAG)}).push(0x302).op(OP_END));
    for (i32 i = 0; i < 4; ++i) EXPECT_NE(vmWaitLists()[i].owner, w) << i;
    // 302 with no free request fails and leaves the tags on the stack.
    u32 holders[VM_WAIT_LISTS];
    for (u32& hl : holders) hl = run(ScriptBuilder().cmd(287, {1, 0x5555}));
    w = run(ScriptBuilder().cmd(302, {2, h, static_cast<i32>(GUARD_TAG)}));
    EXPECT_TRUE(st(w) & VM_STATE_FAILED);
    EXPECT_EQ(vmLookup(w)->sp, 1);
    EXPECT_EQ(vmLookup(w)->stack[0], GUARD_TAG);
    for (u32 hl : holders) vmFree(hl);
}

}  // namespace

namespace {

// The sample scripts of the character commands: the guard obeys its own script, the level's
// part names the nearest person and sends both as a squad into the hall.
TEST_F(ChrCommands, TheSampleScriptsMoveTheGuardAndTheSquad) {
    std::vector<datakit::AssembledScript> scripts;
    std::string error;
    ASSERT_TRUE(datakit::assembleScriptFile(ORVANE_SOURCE_DIR "/data/sample/scripts/chrcmds.vms", &scripts, &error))
        << error;
    auto image = [&](const std::string& name) {
        for (const auto& s : scripts)
            if (s.name == name) return s.image;
        ADD_FAILURE() << name;
        return std::vector<u32>{};
    };
    const std::vector<u32> own = image("yard_guard"), level = image("yard_squad");
    ASSERT_FALSE(own.empty());
    for (i32 i = 0; i < 20 && !aiScriptIsReady(guard); ++i) {
        chrTakeForScript(guard, 0);
        runFrames(1);
    }
    ASSERT_TRUE(aiScriptIsReady(guard));
    const u32 g = vmAlloc(guard);
    vmStartCode(g, lowCopy(own), static_cast<i32>(own.size()));
    vmChrScriptAdd(aiScriptLists(chrRecordOf(guard)), g);
    const u32 l = vmAlloc(nullptr);
    vmStartCode(l, lowCopy(level), static_cast<i32>(level.size()));
    vmRun(l);
    ChrRecord* gc = chrRecordOf(guard);
    bool atFarPadFacingAlong = false;
    u32 flag = 0, health = 0;
    for (i32 i = 0; i < 480; ++i) {
        frames(1, l);
        if (padId(guard) == 1002 && std::fabs(guard->yaw - 90.0f) < 0.01f) atFarPadFacingAlong = true;
        if (vmLookup(g)) flag = vmGetVar(g, tag4('F', 'L', 'A', 'G')), health = vmGetVar(g, tag4('H', 'L', 'T', 'H'));
    }
    EXPECT_TRUE(atFarPadFacingAlong) << "walked to 1002 and turned to 90";
    EXPECT_EQ(vmLookup(g), nullptr) << "the guard's script is over";
    EXPECT_EQ(flag, 1u);
    EXPECT_FLOAT_EQ(asF(health), 0.5f);
    EXPECT_FLOAT_EQ(guard->health, guard->maxHealth * 0.5f);
    EXPECT_TRUE(gc->flags3 & 0x40000);
    EXPECT_EQ(vmGetVar(l, tag4('N', 'E', 'A', 'R')), GUARD_TAG) << "the guard stands by the player";
    // The squad walks into the hall; the level's part ends its wait once both are there.
    const SquadRecord* s = nullptr;
    for (i32 i = 0; i < 120 && !(s && s->memberCount == 2); ++i) {
        frames(1, l);
        s = squadFind(vmGetVar(l, tag4('S', 'Q', 'D', 'H')));
    }
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->memberCount, 2);
    EXPECT_EQ(s->order.kind, SQUAD_ORDER_GOTO_PAD);
    for (i32 i = 0; i < 1200 && vmGetVar(l, tag4('D', 'O', 'N', 'E')) == 0; ++i) frames(1, l);
    EXPECT_EQ(vmGetVar(l, tag4('D', 'O', 'N', 'E')), 1u);
    EXPECT_EQ(padId(guard), 1006);
    EXPECT_EQ(padId(porter), 1006);
    EXPECT_EQ(squadIsBusy(s), 0);
    EXPECT_NEAR(guard->position[0], 23.0f, 1.0f);
}

}  // namespace

namespace {

// The played level: once the level action is over (the player up the steps, then at the
// corridor's entrance), the level gives the yard's guard his own script and sends the guard
// and the porter into the hall as a squad, with nothing handed over by the test.
TEST_F(ChrCommands, InThePlayedLevelTheYardsPeopleObeyTheirScriptsOnceTheLevelActionIsOver) {
    PlayerRecord* player = playerGet(0);
    ASSERT_NE(player, nullptr);
    PropRecord* me = player->chrProp.get();
    auto stand = [&](i32 padId) {
        const PadRecord* p = padFindById(padId);
        ASSERT_NE(p, nullptr) << padId;
        const Vector3 at = {p->x, p->y, p->z};
        playerSetPosition(player, &at, 1);
        chrSetCurrentPad(me, padGetNumber(p));
    };
    // Up the steps until the checkpoint there, then at the corridor's entrance.
    stand(1003);
    for (i32 i = 0; i < 900 && !saveCanRestore(1); ++i) runFrames(1);
    ASSERT_EQ(saveCanRestore(1), 1u) << "the level action saw the player on the steps";
    stand(1010);
    for (i32 i = 0; i < 1800 && !sampleYardGuardScript(); ++i) {
        runFrames(1);
        if (padId(me) != 1010) stand(1010);
    }
    ASSERT_NE(sampleYardGuardScript(), 0u) << "the level action ended and the guard took his script";
    ChrRecord* gc = chrRecordOf(guard);
    bool atFarPadFacingAlong = false;
    for (i32 i = 0; i < 900 && !(gc->flags3 & 0x40000); ++i) {
        runFrames(1);
        if (padId(guard) == 1002 && std::fabs(guard->yaw - 90.0f) < 0.01f) atFarPadFacingAlong = true;
    }
    EXPECT_TRUE(atFarPadFacingAlong) << "walked to 1002 and turned to 90";
    EXPECT_TRUE(gc->flags3 & 0x40000) << "the flag the script sets";
    for (i32 i = 0; i < 120 && guard->health > guard->maxHealth * 0.75f; ++i) runFrames(1);
    EXPECT_FLOAT_EQ(guard->health, guard->maxHealth * 0.5f);
    // The squad's part: both walk into the hall.
    for (i32 i = 0; i < 2400 && !(padId(guard) == 1006 && padId(porter) == 1006); ++i) runFrames(1);
    EXPECT_EQ(padId(guard), 1006);
    EXPECT_EQ(padId(porter), 1006);
    const SquadRecord* s = squadOfChr(guard);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->memberCount, 2);
    EXPECT_EQ(squadOfChr(porter), s);
}

}  // namespace
