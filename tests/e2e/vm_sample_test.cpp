// Level-state commands on the sample level's people: a character's upper point, its current
// animation, and removal by the spawn definitions' removal group.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "datakit/script.h"
#include "lv/lvaction.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "world/pad.h"
#include "character/chrmove.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmcutscene.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "game/stats.h"
#include "hud/hud.h"
#include "vm/vmint.h"
#include "vm/vmconvstandin.h"
#include "weapon/gundef.h"
#include "core/view.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <string>
#include <vector>

namespace {

class VmSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    // Runs one assembled script to its end; the script's id.
    u32 run(const datakit::ScriptBuilder& b) {
        std::string error;
        const std::vector<u32> image = b.build(&error);
        EXPECT_FALSE(image.empty()) << error;
        static u32 low[4096];  // static storage lies below 4 GiB, where records may point
        std::memcpy(low, image.data(), image.size() * 4);
        const u32 id = vmAlloc(nullptr);
        vmStartCode(id, low, static_cast<i32>(image.size()));
        vmRun(id);
        return id;
    }
    // The sample level two and a half seconds in, the player put on the steps into the second
    // room, where the level action takes its checkpoint and then plays its short scene.
    void upTheSteps() {
        startLevel(setupFor(10));
        runFrames(150);
        const PadRecord* steps = padFindById(1003);
        ASSERT_NE(steps, nullptr);
        chrSetCurrentPad(playerGet(0)->chrProp, padGetNumber(steps));
    }
    // The cutscene is over, its skip handler left its mark on the script's stack and the guard
    // is given back.
    static void expectSkippedBy(u32 id, u32 mark, const ChrRecord* guard) {
        ASSERT_EQ(vmIsCutsceneRunning(), 0u);
        const lvVm* vm = vmLookup(id);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(vm->stack[vm->sp - 1], mark) << "the skip handler ended it";
        EXPECT_FALSE(guard->flags2 & 0x4) << "the guard is given back";
    }
    static f32 word(const lvVm* vm, i32 i) {
        f32 f;
        std::memcpy(&f, &vm->stack[i], 4);
        return f;
    }
};

TEST_F(VmSampleLevel, ScriptsReadThePeopleAndRemoveThemByTheirGroup) {
    startLevel(setupFor(10));
    runFrames(40);  // past the first blend: one animation plays
    ChrRecord* guard = &chrRecords()[1];
    ChrRecord* porter = &chrRecords()[2];
    PropRecord* g = guard->obj.get();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(porter->obj.get(), nullptr);
    const i32 h = static_cast<i32>(g->handle);
    const i32 anim = static_cast<i32>(g->model->trackA.animId);

    u32 id = run(datakit::ScriptBuilder().cmd(99, {h}).cmd(447, {h, anim}).cmd(447, {h, anim + 1}));
    const lvVm* vm = vmLookup(id);
    ASSERT_EQ(vm->sp, 5);
    EXPECT_FLOAT_EQ(word(vm, 2), g->position[0] + g->centreOffset[0]);  // x on top of the three
    EXPECT_FLOAT_EQ(word(vm, 1), g->position[1] + g->centreOffset[1] + 0.75f * g->halfExtents[1]);
    EXPECT_FLOAT_EQ(word(vm, 0), g->position[2] + g->centreOffset[2]);
    EXPECT_EQ(vm->stack[3], 1u) << "its current animation";
    EXPECT_EQ(vm->stack[4], 0u);

    // the default key names nobody of this level; group 3 is the porter's alone
    run(datakit::ScriptBuilder().cmd(441));
    EXPECT_NE(porter->obj.get(), nullptr);
    EXPECT_NE(guard->obj.get(), nullptr);
    run(datakit::ScriptBuilder().cmd(442, {3}));
    EXPECT_EQ(porter->obj.get(), nullptr) << "removed";
    EXPECT_EQ(guard->obj.get(), g);
    runFrames(5);
    EXPECT_EQ(guard->obj.get(), g);
}

// The level action of the sample level: the first objective shows at once; once both people are
// in play the time is noted and the first objective completed; the player on the steps takes
// the checkpoint and completes the second.
TEST_F(VmSampleLevel, TheLevelActionKeepsItsVariablesAndObjectives) {
    startLevel(setupFor(10));
    runFrames(2);
    EXPECT_EQ(lvVarGetInt(0), 1);
    EXPECT_EQ(objGetState(0), 1u);
    EXPECT_EQ(objGetState(1), 0u);
    EXPECT_EQ(objFind("find_the_key"), 1);
    // The yard's people are awaited in a sub-script loaded from its own file on the first tick.
    const lvVm* action = nullptr;
    for (const LevelAction& a : g_lvActions)
        if (vmLookup(a.machine) && vmGetScriptId(a.machine) == 5) action = vmLookup(a.machine);
    ASSERT_NE(action, nullptr) << "the level's own action, script 5";
    ASSERT_NE(g_vmScripts[10].code.get(), nullptr) << "waits.vms in its row";
    bool waitedOnTheSubScript = false;
    for (i32 i = 0; i < 148; ++i) {
        runFrames(1);
        waitedOnTheSubScript |= vmLookup(action->id) == action && vmGetState(action) == VM_WAIT_SUBSCRIPT;
    }
    EXPECT_TRUE(waitedOnTheSubScript);
    EXPECT_EQ(action->subScript, 0u) << "the sub-script ended and was freed";
    for (const lvVm& vm : g_vmSlots)
        EXPECT_FALSE(vm.id && vm.code.get() == g_vmScripts[10].code.get()) << "no vm left on the sub-script";
    EXPECT_NE(chrFindByTag(21), nullptr) << "the guard is in play";
    EXPECT_NE(chrFindByTag(37), nullptr) << "the porter is in play";
    EXPECT_EQ(objGetState(0), 2u);
    EXPECT_EQ(objGetState(1), 1u);
    // both were there when the wait began, 1.5 s after the mark
    EXPECT_GE(lvVarGetFloat(1), 1.5f);
    EXPECT_LT(lvVarGetFloat(1), 1.6f);
    EXPECT_EQ(lvVarGetInt(0), 1);
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    chrSetCurrentPad(playerGet(0)->chrProp, padGetNumber(steps));
    runFrames(3);
    EXPECT_EQ(lvVarGetInt(0), 2);
    EXPECT_EQ(objGetState(1), 2u);
    for (i32 i = 0; i < 4; ++i) EXPECT_FALSE(vmWaitLists()[i].owner) << "no wait list left: " << i;
}

// The weapon set's guns by script (the sample set: 0 the pistol, 1 the rifle).
// Command 366 tells whether the character owns the set's gun; 363 gives the set's gun with its
// rounds in reserve and leaves the weapon in hand; 370 makes the rounds of the set gun's
// ammunition the count: in the clip first, at most a clip, while that gun is the one in hand, the
// rest in reserve, the reserve's old rounds gone. A game that does not arm the player from his
// start point leaves him unarmed: the level action then gives him nothing either.
TEST_F(VmSampleLevel, ScriptsGiveTheWeaponSetsGunsAndSetTheirRounds) {
    startLevel(setupFor(10));
    runFrames(2);
    PropRecord* me = playerGet(0)->chrProp.get();
    ChrRecord* c = chrRecordOf(me);
    ASSERT_NE(c, nullptr);
    const i32 h = static_cast<i32>(me->handle);
    constexpr i32 PISTOL = 5, RIFLE = 3;
    EXPECT_EQ(c->weapon, 0) << "unarmed";
    EXPECT_EQ(c->gunOwned[PISTOL], 0u);
    EXPECT_EQ(c->gunOwned[RIFLE], 0u) << "no rifle from the level action";
    for (const auto& [index, owned] : {std::pair{0, 0u}, std::pair{1, 0u}, std::pair{2, 0u}, std::pair{-1, 0u}}) {
        const lvVm* vm = vmLookup(run(datakit::ScriptBuilder().cmd(366, {h, index})));
        ASSERT_TRUE(vm && vm->sp == 1);
        EXPECT_EQ(vm->stack[0], owned) << "set entry " << index;
    }
    const GunDef* pistol = gunDef(heldWeaponGun(PISTOL, 1));
    const GunDef* rifle = gunDef(heldWeaponGun(RIFLE, 1));
    ASSERT_TRUE(pistol && rifle);
    const i32 type = pistol->ammoType, clip = pistol->magazine;
    ASSERT_GT(clip, 5);
    ASSERT_NE(rifle->ammoType, type);

    struct Case {
        const char* what;
        i32 inHand, index, count;
        i32 loaded, reserve;  // of the pistol's ammunition afterwards
    };
    const Case cases[] = {
        {"the pistol in hand, part of a clip", PISTOL, 0, 5, 5, 0},
        {"the pistol in hand, more than a clip", PISTOL, 0, clip + 12, clip, 12},
        {"the pistol in hand, a negative count", PISTOL, 0, -3, 0, 0},
        {"the rifle in hand: all into reserve", RIFLE, 0, 7, 2, 7},
        {"bare hands: all into reserve", 0, 0, 7, 2, 7},
        {"the rifle's rounds leave the pistol's alone", PISTOL, 1, 7, 2, 3},
        {"an index past the set", PISTOL, 2, 7, 2, 3},
        {"a negative index", PISTOL, -1, 7, 2, 3},
    };
    for (const Case& k : cases) {
        c->weapon2 = k.inHand;
        c->handB.loaded[type] = 2;
        c->ammo[type] = 3;
        run(datakit::ScriptBuilder().cmd(370, {h, k.index, k.count}));
        EXPECT_EQ(c->handB.loaded[type], k.loaded) << k.what;
        EXPECT_EQ(c->ammo[type], static_cast<u32>(k.reserve)) << k.what;
    }

    c->gunOwned[RIFLE] = 0;
    c->ammo[rifle->ammoType] = 0;
    const i32 weapon = c->weapon;
    run(datakit::ScriptBuilder().cmd(363, {h, 1, 7}));
    EXPECT_NE(c->gunOwned[RIFLE], 0u);
    EXPECT_EQ(vmLookup(run(datakit::ScriptBuilder().cmd(366, {h, 1})))->stack[0], 1u) << "owned now";
    EXPECT_EQ(c->ammo[rifle->ammoType], 7u);
    EXPECT_EQ(c->weapon, weapon) << "given, not chosen";
    run(datakit::ScriptBuilder().cmd(363, {h, 1}));
    EXPECT_EQ(c->ammo[rifle->ammoType], 17u) << "ten rounds when the script names none";
    const std::vector<u32> owned(c->gunOwned, c->gunOwned + 23);
    run(datakit::ScriptBuilder().cmd(363, {h, 2, 7}));
    EXPECT_EQ(std::vector<u32>(c->gunOwned, c->gunOwned + 23), owned) << "nothing past the set";
}

}  // namespace

// A script cutscene on the sample level: the guard is taken out of its behaviour, the player
// presses the skip key, the screen fades to black over 30 ticks, the script's skip handler ends
// the cutscene, the guard is given back and the fade returns.
TEST_F(VmSampleLevel, AScriptCutsceneHoldsTheGuardAndIsSkippedWithTheFade) {
    startLevel(setupFor(10));
    runFrames(40);
    ChrRecord* guard = &chrRecords()[1];
    ASSERT_NE(guard->obj.get(), nullptr);
    const u32 tag = static_cast<const u32*>(guard->def.get())[0];
    datakit::ScriptBuilder b;
    b.region("from", "to", "skipped", 4, VM_REGION_SKIP)
        .label("from")
        .cmd(71, {1, tag})
        .cmd(78, {20.0f})
        .label("to")
        .cmd(72)
        .push(1)
        .op(OP_END)
        .label("skipped")
        .cmd(72)
        .push(0x5151)
        .op(OP_END);
    const u32 id = run(b);
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_CUTSCENE_READY);
    EXPECT_EQ(vmIsCutsceneRunning(), 1u);
    auto frame = [&](const FlowInput& in) {
        runFrames(std::vector<FlowInput>{in});
        if (vmUpdateWait(id)) vmRun(id);
    };
    for (i32 i = 0; i < 60 && vmGetState(vmLookup(id)) != VM_WAIT_TIME; ++i) frame({});
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_TIME) << "the guard settled into the scripts";
    EXPECT_TRUE(guard->flags2 & 0x4) << "held for the cutscene";
    EXPECT_EQ(guard->behaviour[1], 2u) << "driven by the scripts";
    EXPECT_EQ(vmCutsceneState()->skipState, 1);

    frame(flowKeyDown(28));
    frame(flowKeyUp(28));
    EXPECT_EQ(vmCutsceneState()->skipState, 2) << "the enter key skips";
    f32 most = 0.0f;
    bool drawn = false;
    for (i32 i = 0; i < 40 && vmIsCutsceneRunning(); ++i) {
        frame({});
        most = std::max(most, vmCutsceneState()->fade);
        if (!drawn && most >= 0.3f) {
            drawn = true;
            // Half way: the black rectangle over the view and the turned icon over it, with the
            // depth and blend modes of the caller given back.
            Viewport& v = playerGetActive()->view->viewport;
            viewSetCurrent(&v);
            nullOutputRecord(nullOutputRecording() | NULL_RECORD_DRAWS);
            nullOutputClearCalls();
            dlSetDepthMode(1);
            dlSetBlendMode(0);
            vmDrawSkipOverlay();
            EXPECT_EQ(dlGetDepthMode(), 1);
            EXPECT_EQ(dlGetBlendMode(), 0);
            const u32 alpha = static_cast<u32>(vmCutsceneState()->fade * 128.0f + 0.5f);
            ASSERT_EQ(nullDraws().size(), 2u);
            const NullDraw& rect = nullDraws()[0];
            EXPECT_EQ(rect.vertexFloat(rect.firstVertex, 0), f32(v.x0));
            EXPECT_EQ(rect.vertexFloat(rect.firstVertex + 3, 0), f32(v.x1 + 1));
            EXPECT_EQ(rect.vertexFloat(rect.firstVertex + 3, 4), f32(v.y1 + 1));
            EXPECT_EQ(rect.vertexWord(rect.firstVertex, 16), alpha << 24);
            const NullDraw& icon = nullDraws()[1];
            EXPECT_EQ(icon.vertexCount, 4u);
            EXPECT_EQ(icon.vertexWord(icon.firstVertex, 16), alpha << 24 | 0x7F7F7Fu);
            // The icon turns with the real clock, so its corners are checked against its centre
            // rather than against fixed places: a square in the view's bottom right corner.
            f32 cx = 0.0f, cy = 0.0f;
            for (u32 k = 0; k < 4; ++k) {
                cx += icon.vertexFloat(icon.firstVertex + k, 0) * 0.25f;
                cy += icon.vertexFloat(icon.firstVertex + k, 4) * 0.25f;
            }
            EXPECT_LT(cx, f32(v.x1 + 1)) << "bottom right";
            EXPECT_GT(cx, f32(v.x1 - 32));
            EXPECT_LT(cy, f32(v.y1 + 1));
            EXPECT_GT(cy, f32(v.y1 - 32));
            const f32 r0 = std::hypot(icon.vertexFloat(icon.firstVertex, 0) - cx,
                                      icon.vertexFloat(icon.firstVertex, 4) - cy);
            EXPECT_GT(r0, 1.0f);
            for (u32 k = 1; k < 4; ++k)
                EXPECT_NEAR(std::hypot(icon.vertexFloat(icon.firstVertex + k, 0) - cx,
                                       icon.vertexFloat(icon.firstVertex + k, 4) - cy),
                            r0, 1.5f)
                    << "corner " << k;
        }
    }
    EXPECT_TRUE(drawn);
    EXPECT_EQ(most, 1.0f);
    expectSkippedBy(id, 0x5151u, guard);
    for (i32 i = 0; i < 40 && vmCutsceneState()->skipState != 0; ++i) frame({});
    EXPECT_EQ(vmCutsceneState()->skipState, 0);
    EXPECT_EQ(vmCutsceneState()->fade, 0.0f);
}

// A cutscene of the player: a double made from the player character plays its part while the
// player is out of sight and inert, and the player is put where the double ended.
TEST_F(VmSampleLevel, ThePlayersDoublePlaysItsPartAndThePlayerStandsWhereItEnded) {
    startLevel(setupFor(10));
    runFrames(40);
    PlayerRecord* player = playerGet(0);
    PropRecord* pc = player->chrProp.get();
    ASSERT_NE(pc, nullptr);
    const u32 tag = static_cast<const u32*>(chrRecordOf(pc)->def.get())[0];
    playerEnterFirstPerson(player);
    runFrames(1);
    ASSERT_EQ(playerIsFirstPerson(player), 1u);
    const u32 id = run(datakit::ScriptBuilder().cmd(71, {1, tag}).cmd(78, {1.0f}).cmd(72).push(1).op(OP_END));
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_CUTSCENE_READY);
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u) << "the global tick makes it";
    // What the player was about to do when the scene takes it.
    PadLink* held = g_pads.linkCount > 0 ? &g_pads.links[0] : nullptr;
    player->actionAnim = 77;
    player->flags |= PLAYER_FLAG_DOOR;
    player->psi.inUse = 1;
    player->psi.flags |= PSI_FLAG_BUSY;
    player->padLink = held;
    auto frame = [&] {
        runFrames(1);
        if (vmLookup(id) && vmUpdateWait(id)) vmRun(id);
    };
    for (i32 i = 0; i < 10 && vmGetState(vmLookup(id)) != VM_WAIT_TIME; ++i) frame();
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_TIME) << "the cutscene started";
    PropRecord* d = vmPropFromHandle(vmCutsceneState()->doubleHandle);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d, pc);
    const ChrRecord* dc = chrRecordOf(d);
    const u32* w = static_cast<const u32*>(dc->def.get());
    EXPECT_EQ(w[0], tag);
    EXPECT_EQ(w[1], 896u);
    EXPECT_EQ(static_cast<i32>(w[2]), chrRecordOf(pc)->curPad);
    EXPECT_EQ(w[3], static_cast<u32>(chrRecordOf(pc)->body));
    EXPECT_EQ(static_cast<i32>(w[4]), -1) << "no weapon of the level's set in hand";
    EXPECT_EQ(w[6], 2048u);
    EXPECT_EQ(w[7], 2u);
    EXPECT_EQ(static_cast<i32>(w[8]), -2);
    EXPECT_EQ(static_cast<i32>(w[9]), -2);
    EXPECT_EQ(static_cast<i32>(w[10]), -1);
    EXPECT_EQ(vmIsCutsceneDouble(d), 1u);
    EXPECT_EQ(vmIsCutsceneDouble(pc), 0u);
    EXPECT_EQ(vmGetPlayerProp(player), d);
    EXPECT_EQ(vmChrIsInertPlayer(pc), 1u);
    EXPECT_EQ(d->flags & 0x61u, 0x61u) << "the double is shown";
    EXPECT_EQ(playerIsFirstPerson(player), 0u) << "the player left first person";
    EXPECT_EQ(vmCutsceneState()->wasFirstPerson, 1u) << "and it is remembered";
    EXPECT_TRUE(pc->flags & PROP_FLAG_HIDDEN) << "the player is not";
    EXPECT_NEAR(d->position[0], pc->position[0], 1e-4f) << "it began where the player stood";
    EXPECT_NEAR(d->position[2], pc->position[2], 1e-4f);
    EXPECT_EQ(player->moveMode, PLAYER_MOVE_NORMAL) << "the player is brought to rest";
    EXPECT_EQ(player->actionAnim, 0u);
    EXPECT_FALSE(player->flags & PLAYER_FLAG_DOOR);
    EXPECT_EQ(player->psi.inUse, 0u);
    EXPECT_FALSE(player->psi.flags & PSI_FLAG_BUSY);
    EXPECT_EQ(player->padLink.get(), nullptr);
    EXPECT_EQ(dc->genRow.get(), nullptr) << "no generator counts it";
    // Scripts reach the player's part by its tag: the double.
    const u32 finder = run(datakit::ScriptBuilder().cmd(17, {tag}));
    ASSERT_EQ(vmLookup(finder)->sp, 1);
    EXPECT_EQ(vmLookup(finder)->stack[0], d->handle);
    vmFree(finder);

    // The double walks off to another pad during the scene.
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    chrTeleportToPad(d, padGetNumber(steps), nullptr, 90.0f, 0);
    const f32 endAt[3] = {d->position[0], d->position[1], d->position[2]};
    // It ends facing its way turned by the root of what it plays at that moment.
    f32 endYaw = 0.0f;
    for (i32 i = 0; i < 120 && vmIsCutsceneRunning(); ++i) {
        runFrames(1);
        endYaw = d->yaw;
        if (const AnimTrack* t = animCurrentTrack(d); t && t->animId)
            if (const f32 root = animRootYawAt(animGetData(static_cast<i32>(t->animId)), t->time); root >= 0.0f)
                endYaw += root;
        endYaw -= std::floor(endYaw / 360.0f) * 360.0f;
        if (vmLookup(id) && vmUpdateWait(id)) vmRun(id);
    }
    ASSERT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_NEAR(player->facing, endYaw, 1e-3f);
    EXPECT_NEAR(pc->yaw, endYaw, 1e-3f);
    EXPECT_EQ(playerIsFirstPerson(player), 1u) << "back in first person, as before the scene";
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u);
    EXPECT_EQ(vmPropFromHandle(d->handle), nullptr) << "the double is gone";
    EXPECT_FALSE(pc->flags & PROP_FLAG_HIDDEN);
    EXPECT_EQ(vmGetPlayerProp(player), pc);
    EXPECT_EQ(vmChrIsInertPlayer(pc), 0u);
    EXPECT_NEAR(pc->position[0], endAt[0], 1e-3f) << "the player stands where the double ended";
    EXPECT_NEAR(pc->position[2], endAt[2], 1e-3f);
    EXPECT_EQ(chrRecordOf(pc)->curPad, padGetNumber(steps));
}

// A cutscene of the player that fails at its deadline (a required participant never comes)
// takes its double away and leaves the player where it stood, in sight.
TEST_F(VmSampleLevel, AFailedCutsceneOfThePlayerLeavesThePlayerWhereItStood) {
    startLevel(setupFor(10));
    runFrames(40);
    PropRecord* pc = playerGet(0)->chrProp.get();
    ASSERT_NE(pc, nullptr);
    const u32 tag = static_cast<const u32*>(chrRecordOf(pc)->def.get())[0];
    // Off the centre of its pad, where the double is made.
    const PadRecord* pad = padGetByNumber(chrRecordOf(pc)->curPad);
    ASSERT_NE(pad, nullptr);
    const Vector3 off = {pad->x + 1.0f, pc->position[1], pad->z + 0.75f};
    playerSetPosition(playerGet(0), &off, 1);
    runFrames(1);
    const f32 at[3] = {pc->position[0], pc->position[1], pc->position[2]};
    ASSERT_GT(std::hypot(at[0] - pad->x, at[2] - pad->z), 0.5f);
    const u32 id = run(datakit::ScriptBuilder().cmd(71, {2, tag, 0x4E4F424F}).cmd(72).push(1).op(OP_END));
    for (i32 i = 0; i < 5; ++i) {
        runFrames(1);
        if (vmLookup(id) && vmUpdateWait(id)) vmRun(id);
    }
    ASSERT_NE(vmCutsceneState()->doubleHandle, 0u) << "the double is made while the scene waits";
    for (i32 i = 0; i < 260 && vmIsCutsceneRunning(); ++i) {
        runFrames(1);
        if (vmLookup(id) && vmUpdateWait(id)) vmRun(id);
    }
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_TRUE(vmHasFailed(id));
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u);
    EXPECT_FALSE(pc->flags & PROP_FLAG_HIDDEN);
    EXPECT_NEAR(pc->position[0], at[0], 0.05f) << "the player was not moved to the double's pad";
    EXPECT_NEAR(pc->position[2], at[2], 0.05f);
}

// With every AI slot taken no double can be made: at the start deadline the player's row
// counts as an absent participant, so an optional one lets the cutscene start without it and
// the player is left alone.
TEST_F(VmSampleLevel, WithoutRoomForADoubleTheCutsceneStartsWithoutThePlayer) {
    startLevel(setupFor(10));
    runFrames(40);
    PropRecord* pc = playerGet(0)->chrProp.get();
    ASSERT_NE(pc, nullptr);
    i32 filled = 0;
    while (filled < 64 && aiAllocSlot(nullptr, -1, 0, 0, 1, 0, 0) >= 0) ++filled;
    ASSERT_LT(filled, 64);
    const u32 tag = static_cast<const u32*>(chrRecordOf(pc)->def.get())[0];
    const u32 id =
        run(datakit::ScriptBuilder().cmd(71, {2, 0x3D3D3D3D, tag}).cmd(78, {1.0f}).cmd(72).push(1).op(OP_END));
    i32 frames = 0;
    for (; frames < 260 && vmGetState(vmLookup(id)) == VM_WAIT_CUTSCENE_READY; ++frames) {
        runFrames(1);
        if (vmLookup(id) && vmUpdateWait(id)) vmRun(id);
    }
    EXPECT_GT(frames, 150) << "it waited for a double until the deadline";
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_TIME) << "then it started";
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u);
    EXPECT_EQ(vmCutsceneState()->rows[0].handle, 0u);
    EXPECT_FALSE(chrRecordOf(pc)->flags2 & 0x4) << "the player is not held";
    EXPECT_FALSE(pc->flags & PROP_FLAG_HIDDEN);
}

// The sample data's script cutscene of the player and the guard: the letterbox and the camera
// come up, the skip key fades it out to black, the skip handler ends it, the guard is given
// back and the player stands where the double ended.
TEST_F(VmSampleLevel, TheSampleCutsceneOfThePlayerAndTheGuardIsSkipped) {
    constexpr i32 ROW = 14;
    startLevel(setupFor(10));
    runFrames(40);
    vmLoadScript(ROW, "vm/scripts/cutscene.raw");
    ASSERT_NE(g_vmScripts[ROW].code.get(), nullptr);
    ChrRecord* guard = chrRecordOf(chrFindByTag(21));
    ASSERT_NE(guard, nullptr);
    const u32 id = vmAlloc(nullptr);
    vmLaunchScriptById(id, ROW);
    vmRun(id);
    auto frame = [&](const FlowInput& in) {
        runFrames(std::vector<FlowInput>{in});
        if (vmLookup(id) && vmUpdateWait(id)) vmRun(id);
    };
    for (i32 i = 0; i < 20 && vmGetState(vmLookup(id)) != VM_WAIT_TIME; ++i) frame({});
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_TIME) << "the scene started and its first camera is up";
    PropRecord* d = vmPropFromHandle(vmCutsceneState()->doubleHandle);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(guard->flags2 & 0x4) << "the guard is held";
    for (i32 i = 0; i < 30; ++i) frame({});
    EXPECT_EQ(hudGetLetterbox(), 1.0f);
    PropRecord* pc = playerGet(0)->chrProp.get();
    EXPECT_TRUE(pc->flags & PROP_FLAG_HIDDEN);

    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    chrTeleportToPad(d, padGetNumber(steps), nullptr, 90.0f, 0);
    const f32 endAt[3] = {d->position[0], d->position[1], d->position[2]};
    frame(flowKeyDown(28));
    frame(flowKeyUp(28));
    EXPECT_EQ(vmCutsceneState()->skipState, 2) << "the enter key skips";
    f32 most = 0.0f;
    for (i32 i = 0; i < 60 && vmIsCutsceneRunning(); ++i) {
        frame({});
        most = std::max(most, vmCutsceneState()->fade);
    }
    EXPECT_EQ(most, 1.0f);
    expectSkippedBy(id, 0x5C1Bu, guard);
    EXPECT_EQ(hudGetLetterbox(), 0.0f);
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u);
    EXPECT_FALSE(pc->flags & PROP_FLAG_HIDDEN);
    EXPECT_NEAR(pc->position[0], endAt[0], 1e-3f) << "the player stands where the double ended";
    EXPECT_NEAR(pc->position[2], endAt[2], 1e-3f);
    for (i32 i = 0; i < 40 && vmCutsceneState()->skipState != 0; ++i) frame({});
    EXPECT_EQ(vmCutsceneState()->fade, 0.0f) << "and the view fades back in";
}

// A conversation of the guard and the porter: both are held in the scripts while it runs; one
// drawn out of the scripts ends it with stop, unless the script keeps a knocked-out one.
TEST_F(VmSampleLevel, AConversationHoldsItsPeopleUntilOneIsDrawnOut) {
    startLevel(setupFor(10));
    runFrames(40);
    ChrRecord* guard = &chrRecords()[1];
    ChrRecord* porter = &chrRecords()[2];
    ASSERT_NE(guard->obj.get(), nullptr);
    ASSERT_NE(porter->obj.get(), nullptr);
    const u32 g = static_cast<const u32*>(guard->def.get())[0];
    const u32 p = static_cast<const u32*>(porter->def.get())[0];
    struct Case {
        u32 options;   // of command 74
        i32 behaviour; // the guard is put into
        bool ends;
    };
    for (const Case& c : {Case{0, AIB_PURSUE, true}, Case{0x10, AIB_KNOCKED_OUT, false}}) {
        // The conversation's camera: the view plays animation camera track 2.
        const u32 id =
            run(datakit::ScriptBuilder().cmd(74, {3, c.options, g, p}).cmd(275, {2}).cmd(78, {20.0f}).cmd(75).op(OP_END));
        auto frame = [&] {
            runFrames(1);
            if (vmUpdateWait(id)) vmRun(id);
        };
        for (i32 i = 0; i < 60 && vmGetState(vmLookup(id)) != VM_WAIT_TIME; ++i) frame();
        ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_TIME) << "both settled into the scripts";
        i32 rows = 0;
        vmConversationRows(&rows);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(vmConversationGetVm(guard->obj.get()), id);
        EXPECT_TRUE(porter->flags2 & 0x1000);
        EXPECT_TRUE(porter->flags2 & 0x40000000) << "marked without flag 0x100";
        const CameraRecord* view = playerGetView(playerGet(0));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->mode, 27u) << "the animation camera";
        EXPECT_EQ(view->animTrack, 2);
        EXPECT_EQ(view->animTime, 0.0f);

        aiSetBehaviourBit(guard, c.behaviour);
        frame();
        frame();
        vmConversationRows(&rows);
        const lvVm* vm = vmLookup(id);
        if (c.ends) {
            EXPECT_EQ(rows, 0);
            EXPECT_EQ(vmGetState(vm), VM_STATE_FINISHED);
            EXPECT_TRUE(vm->flags & VM_FLAG_CONVERSATION_STOPPED);
            EXPECT_FALSE(porter->flags2 & 0x1000) << "given back";
        } else {
            EXPECT_EQ(rows, 2) << "a knocked-out one is kept with flag 0x200";
            vmEndConversation(id, 0);
            vmConversationRows(&rows);
            EXPECT_EQ(rows, 0);
        }
        vmFree(id);
        runFrames(5);
    }
}

// A cutscene in the seen list cannot be skipped before it has been watched; with flag 1 a skip
// then ends it at once, without a fade.
TEST_F(VmSampleLevel, ASeenCutsceneWithFlagOneEndsAtOnceOnTheSkipKey) {
    startLevel(setupFor(10));
    runFrames(40);
    ProfileStatsBlock* stats = statsGetMainProfileStats();
    ASSERT_NE(stats, nullptr);
    u32& seen = reinterpret_cast<u32*>(stats)[VM_SEEN_WORD];
    const u32 savedSeen = seen;
    seen &= ~1u;  // entry 0 of the list: script 7
    std::string error;
    const std::vector<u32> image =
        datakit::ScriptBuilder().cmd(71, {0}).cmd(120, {1}).cmd(78, {20.0f}).push(1).op(OP_END).build(&error);
    ASSERT_FALSE(image.empty()) << error;
    static u32 low[256];
    std::memcpy(low, image.data(), image.size() * 4);
    const VmScript saved = g_vmScripts[7];
    g_vmScripts[7] = {low, static_cast<i32>(image.size())};
    const u32 id = vmAlloc(nullptr);
    vmLaunchScriptById(id, 7);
    vmRun(id);
    auto frame = [&](const FlowInput& in) {
        runFrames(std::vector<FlowInput>{in});
        if (vmUpdateWait(id)) vmRun(id);
    };
    for (i32 i = 0; i < 10 && vmGetState(vmLookup(id)) != VM_WAIT_TIME; ++i) frame({});
    ASSERT_EQ(vmGetState(vmLookup(id)), VM_WAIT_TIME);

    frame(flowKeyDown(28));
    frame(flowKeyUp(28));
    EXPECT_EQ(vmIsCutsceneRunning(), 1u) << "not watched yet";
    EXPECT_EQ(vmCutsceneState()->skipState, 1);

    seen |= 1u;
    frame(flowKeyDown(28));
    EXPECT_EQ(vmIsCutsceneRunning(), 0u) << "ended in the frame of the key";
    EXPECT_EQ(vmGetState(vmLookup(id)), VM_STATE_FINISHED);
    EXPECT_TRUE(vmGetFlags(id) & VM_FLAG_SKIP_ENDS);
    EXPECT_EQ(vmCutsceneState()->skipState, 0) << "no fade";
    EXPECT_EQ(vmCutsceneState()->fade, 0.0f);
    frame(flowKeyUp(28));
    vmFree(id);
    g_vmScripts[7] = saved;
    seen = savedSeen;
}

// The participant markers against the guard's answers: taken, required and settled rows, a
// guard that is reeling (not yet) or dead (refused).
TEST_F(VmSampleLevel, ParticipantMarkersAgainstTheGuardsAnswers) {
    startLevel(setupFor(10));
    runFrames(40);
    ChrRecord* guard = &chrRecords()[1];
    ASSERT_NE(guard->obj.get(), nullptr);
    const u32 tag = static_cast<const u32*>(guard->def.get())[0];
    constexpr u32 TAKEN = 0x2E2E2E2E, REQUIRED = 0x3D3D3D3D, SETTLED = 0x2E3D2E3D;
    enum Expect { WAITS, STARTS_AT_ONCE, STARTS, FAILS };
    struct Case {
        const char* what;
        std::vector<u32> words;
        i32 behaviour;  // -1 as it is
        Expect expect;
    };
    const Case cases[] = {
        {"asked, not yet entered", {tag}, -1, WAITS},
        {"taken: not asked", {TAKEN, tag}, -1, STARTS_AT_ONCE},
        {"reeling, need not be settled", {SETTLED, tag}, AIB_REELING, STARTS},
        {"reeling, must be settled", {tag}, AIB_REELING, WAITS},
        {"dead and required", {tag}, AIB_DEAD, FAILS},
        {"dead and optional", {REQUIRED, tag}, AIB_DEAD, STARTS},
    };
    static ChrRecord saved;
    std::memcpy(&saved, guard, sizeof saved);
    for (const Case& c : cases) {
        auto force = [&] {
            if (c.behaviour < 0) return;
            guard->behaviour[0] = guard->pendingBehaviour[0] = aiMask(c.behaviour).lo;
            guard->behaviour[1] = guard->pendingBehaviour[1] = aiMask(c.behaviour).hi;
        };
        std::vector<u32> args{static_cast<u32>(c.words.size())};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const u32 id = run(datakit::ScriptBuilder().cmdArgs(71, args).cmd(78, {20.0f}).op(OP_END));
        force();
        const i32 first = vmUpdateWait(id);
        EXPECT_EQ(vmCutsceneState()->rows[0].handle, guard->obj.get()->handle) << c.what;
        force();
        const i32 second = vmUpdateWait(id);
        switch (c.expect) {
        case WAITS: EXPECT_EQ(second, 0) << c.what; break;
        case STARTS_AT_ONCE: EXPECT_EQ(first, 1) << c.what; break;
        case STARTS: EXPECT_EQ(first, 0) << c.what; EXPECT_EQ(second, 1) << c.what;
            EXPECT_FALSE(vmHasFailed(id)) << c.what; break;
        case FAILS: EXPECT_TRUE(vmHasFailed(id)) << c.what;
            EXPECT_EQ(vmIsCutsceneRunning(), 0u) << c.what; break;
        }
        vmFree(id);
        EXPECT_EQ(vmIsCutsceneRunning(), 0u);
        std::memcpy(guard, &saved, sizeof saved);
    }
}

// Freeing the cutscene's script while the skip fades out ends the cutscene and fades back in.
TEST_F(VmSampleLevel, FreeingTheScriptDuringTheSkipFadeFadesBackIn) {
    startLevel(setupFor(10));
    runFrames(40);
    const u32 id = run(datakit::ScriptBuilder().cmd(71, {0}).cmd(78, {20.0f}).op(OP_END));
    vmUpdateWait(id);
    vmRun(id);
    runFrames({flowKeyDown(28), flowKeyUp(28), FlowInput{}, FlowInput{}});
    ASSERT_EQ(vmCutsceneState()->skipState, 2);
    const f32 fade = vmCutsceneState()->fade;
    EXPECT_GT(fade, 0.0f);
    vmFree(id);
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_EQ(vmCutsceneState()->skipState, 4);
    for (i32 i = 0; i < 40 && vmCutsceneState()->skipState; ++i) runFrames(1);
    EXPECT_EQ(vmCutsceneState()->skipState, 0);
    EXPECT_EQ(vmCutsceneState()->fade, 0.0f);
}

// Two seconds after the checkpoint the level action plays its short cutscene: the guard is
// held, the letterbox shows and the camera looks at him; the skip key fades it out, the
// handler takes the letterbox away and the fade returns.
TEST_F(VmSampleLevel, TheLevelActionsCutsceneAfterTheCheckpointIsSkippedWithTheFade) {
    upTheSteps();
    runFrames(3);
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    for (i32 i = 0; i < 140 && (!vmIsCutsceneRunning() || vmCutsceneStarting()); ++i) runFrames(1);
    ASSERT_EQ(vmIsCutsceneRunning(), 1u);
    ASSERT_EQ(vmCutsceneStarting(), 0u);
    runFrames(2);
    EXPECT_EQ(hudGetLetterbox(), 1.0f);
    const ChrRecord* guard = &chrRecords()[1];
    if (guard->obj) {
        EXPECT_TRUE(guard->flags2 & 0x4) << "held while it plays";
    }
    EXPECT_EQ(vmScriptCameraApplied()->mode, 4u) << "the look-at camera was applied";
    runFrames({flowKeyDown(28), flowKeyUp(28)});
    EXPECT_EQ(vmCutsceneState()->skipState, 2);
    for (i32 i = 0; i < 60 && vmIsCutsceneRunning(); ++i) runFrames(1);
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_EQ(hudGetLetterbox(), 0.0f) << "the skip handler ended it";
    if (guard->obj) {
        EXPECT_FALSE(guard->flags2 & 0x4);
    }
    for (i32 i = 0; i < 40 && vmCutsceneState()->skipState; ++i) runFrames(1);
    EXPECT_EQ(vmCutsceneState()->fade, 0.0f);
}

namespace {

// After the short scene on the steps the guard and the porter have a word in a conversation of
// the level action's sub-script (talk.vms): both are held in it while they speak, then given
// back, and the action goes on to wait for the player at the corridor.
TEST_F(VmSampleLevel, AfterTheSceneTheGuardAndThePorterHaveAWord) {
    upTheSteps();
    for (i32 i = 0; i < 200 && !vmIsCutsceneRunning(); ++i) runFrames(1);
    ASSERT_EQ(vmIsCutsceneRunning(), 1u) << "the scene on the steps";
    for (i32 i = 0; i < 400 && vmIsCutsceneRunning(); ++i) runFrames(1);
    ASSERT_EQ(vmIsCutsceneRunning(), 0u);
    const lvVm* action = nullptr;
    for (const LevelAction& a : g_lvActions)
        if (vmLookup(a.machine) && vmGetScriptId(a.machine) == 5) action = vmLookup(a.machine);
    ASSERT_NE(action, nullptr);
    ChrRecord* guard = &chrRecords()[1];
    ChrRecord* porter = &chrRecords()[2];
    i32 most = 0;
    bool bothHeld = false;
    for (i32 i = 0; i < 900 && vmGetState(action) != VM_WAIT_PLAYER_PAD; ++i) {
        runFrames(1);
        i32 rows = 0;
        vmConversationRows(&rows);
        most = std::max(most, rows);
        bothHeld |= (guard->flags2 & 0x1000) && (porter->flags2 & 0x1000);
    }
    EXPECT_EQ(most, 2) << "both joined the conversation";
    EXPECT_TRUE(bothHeld);
    ASSERT_EQ(vmGetState(action), VM_WAIT_PLAYER_PAD) << "the action waits for the player at the corridor";
    i32 rows = 0;
    vmConversationRows(&rows);
    EXPECT_EQ(rows, 0) << "the conversation ended";
    EXPECT_FALSE(guard->flags2 & 0x1000) << "given back";
    EXPECT_FALSE(porter->flags2 & 0x1000);
    EXPECT_EQ(action->subScript, 0u);
}

}  // namespace
