// The sample level's checkpoint, played headless: the player opens the yard door, kills the
// guard and takes the pickup, disables a pad link beside the one the level keeps closed, then
// steps onto the steps, where the level action takes the checkpoint. After more changes a retry from the checkpoint must give back
// the world as it was then; a second retry gives the same again.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "enemy/spawngen.h"
#include "enemy/aicore.h"
#include "enemy/ai.h"
#include "enemy/aidamage.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "enemy/squad.h"
#include "core/time.h"
#include "game/save.h"
#include "game/saverecords.h"
#include "levels/lv60.h"
#include "lv/lvaction.h"
#include "mkdata/sample_mission.h"
#include "vm/vm.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/door.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/propaction.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "mkdata/sample_props.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct DoorSeen {
    u32 handle;
    i32 kind;
    bool open;
};

struct BodySeen {
    u32 handle;
    bool asleep;
    f32 x, y, z;
    f32 speed;
};

struct ChrSeen {
    u32 handle;
    bool dead;
    f32 x, z;
};

// What the comparison looks at.
struct World {
    f32 x = 0, z = 0;
    i32 weapon = 0;
    u32 gunOwned[23] = {};
    u32 ammoTotal = 0;
    std::vector<DoorSeen> doors;
    i32 loosePickups = 0;
    std::vector<ChrSeen> chrs;
    std::vector<BodySeen> bodies;
    std::vector<std::pair<u32, i32>> timedScripts;  // characters' scripts waiting on the clock: id, frames left
    std::vector<u32> disabledLinks;
    u32 objectives[LV_OBJECTIVES] = {};
    u64 flags = 0;
    std::vector<std::vector<i32>> generators;  // spawned, alive, removed, state
};

World look() {
    World w;
    const PlayerRecord* p = playerGet(0);
    const PropRecord* o = p ? p->chrProp.get() : nullptr;
    const ChrRecord* c = chrRecordOf(o);
    if (o) w.x = o->position[0], w.z = o->position[2];
    if (c) {
        w.weapon = c->weapon;
        std::memcpy(w.gunOwned, c->gunOwned, sizeof w.gunOwned);
        for (u32 a : c->ammo) w.ammoTotal += a;
        for (i32 t = 0; t < 13; ++t) w.ammoTotal += gunLoadedAmmo(c, t);
    }
    for (i32 i = 0; i < propCount(); ++i) {
        const PropRecord* q = propGetByIndex(i);
        if (!q || (q->flags & PROP_FLAG_FREE)) continue;
        if (const DoorRecord* d = doorOf(q)) w.doors.push_back({q->handle, d->kind, d->state != DOOR_CLOSED});
        if (const PickupRecord* r = pickupOf(q))
            if (r->state != PICKUP_TAKEN && r->state != PICKUP_FREED) ++w.loosePickups;
        if (q->type != PROP_TYPE_CHR && q->motion && motionGetProp(q->motion) == q) {
            const Vector3* v = motionGetVelocity(q->motion);
            w.bodies.push_back({q->handle, motionIsAsleep(q->motion), q->position[0], q->position[1], q->position[2],
                                v ? std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z) : 0.0f});
        }
    }
    ChrRecord* records = chrRecords();
    for (i32 i = 1; records && i < chrRecordCount(); ++i) {
        const PropRecord* co = records[i].obj.get();
        if (co) w.chrs.push_back({co->handle, aiBehaviourIs(&records[i], AIB_DEAD), co->position[0], co->position[2]});
    }
    for (i32 i = 0; i < g_pads.linkCount; ++i)
        if (!(g_pads.links[i].word & PAD_LINK_ENABLED)) w.disabledLinks.push_back(static_cast<u32>(i));
    for (const lvVm& v : g_vmSlots)
        if (v.id && v.owner && vmGetState(&v) == VM_WAIT_TIME)
            w.timedScripts.push_back({v.id, static_cast<i32>(v.waitArg) - static_cast<i32>(gameLevelTicks)});
    std::memcpy(w.objectives, g_lvObjectives, sizeof w.objectives);
    w.flags = 0;
    for (u32 b = 0; b < 64; ++b) w.flags |= static_cast<u64>(aiGlobalFlagTest(b)) << b;
    for (i32 i = 0; i < spawnGeneratorCount(); ++i) {
        const SpawnGeneratorState* r = spawnGeneratorRow(i);
        w.generators.push_back({r->spawned, r->alive, r->removed, r->state});
    }
    return w;
}

void expectSame(const World& want, const World& got, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_NEAR(got.x, want.x, 0.05f);
    EXPECT_NEAR(got.z, want.z, 0.05f);
    EXPECT_EQ(got.weapon, want.weapon);
    EXPECT_EQ(std::memcmp(got.gunOwned, want.gunOwned, sizeof want.gunOwned), 0);
    EXPECT_EQ(got.ammoTotal, want.ammoTotal);
    ASSERT_EQ(got.doors.size(), want.doors.size());
    for (size_t i = 0; i < want.doors.size(); ++i) {
        EXPECT_EQ(got.doors[i].handle, want.doors[i].handle) << i;
        EXPECT_EQ(got.doors[i].open, want.doors[i].open) << i;
    }
    EXPECT_EQ(got.loosePickups, want.loosePickups);
    ASSERT_EQ(got.chrs.size(), want.chrs.size());
    for (size_t i = 0; i < want.chrs.size(); ++i) {
        EXPECT_EQ(got.chrs[i].handle, want.chrs[i].handle) << i;
        EXPECT_EQ(got.chrs[i].dead, want.chrs[i].dead) << i;
        EXPECT_NEAR(got.chrs[i].x, want.chrs[i].x, 0.5f) << i;
        EXPECT_NEAR(got.chrs[i].z, want.chrs[i].z, 0.5f) << i;
    }
    ASSERT_EQ(got.bodies.size(), want.bodies.size());
    for (size_t i = 0; i < want.bodies.size(); ++i) {
        EXPECT_EQ(got.bodies[i].handle, want.bodies[i].handle) << "body " << i;
        EXPECT_EQ(got.bodies[i].asleep, want.bodies[i].asleep) << "body " << i;
        EXPECT_NEAR(got.bodies[i].x, want.bodies[i].x, 0.05f) << "body " << i;
        EXPECT_NEAR(got.bodies[i].y, want.bodies[i].y, 0.05f) << "body " << i;
        EXPECT_NEAR(got.bodies[i].z, want.bodies[i].z, 0.05f) << "body " << i;
        if (!want.bodies[i].asleep) {
            EXPECT_NEAR(got.bodies[i].speed, want.bodies[i].speed, 0.5f) << "body " << i;
        }
    }
    EXPECT_EQ(got.disabledLinks, want.disabledLinks);
    // The level clock starts again at the retry: a waiting script keeps the frames it had left
    // (the retry's look comes one frame later than the checkpoint's).
    ASSERT_EQ(got.timedScripts.size(), want.timedScripts.size());
    for (size_t i = 0; i < want.timedScripts.size(); ++i) {
        EXPECT_EQ(got.timedScripts[i].first, want.timedScripts[i].first);
        EXPECT_NEAR(got.timedScripts[i].second, want.timedScripts[i].second, 1) << "script " << i;
    }
    for (i32 i = 0; i < LV_OBJECTIVES; ++i) EXPECT_EQ(got.objectives[i], want.objectives[i]) << "objective " << i;
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.generators, want.generators);
}

class CheckpointSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    static PropRecord* doorOfKind(i32 kind) {
        for (i32 i = 0; i < propCount(); ++i) {
            PropRecord* q = propGetByIndex(i);
            const DoorRecord* d = q && !(q->flags & PROP_FLAG_FREE) ? doorOf(q) : nullptr;
            if (d && d->kind == kind) return q;
        }
        return nullptr;
    }
    // The sample level two frames in, and the vm of its running level action (whose code the
    // tests' own scripts borrow: code a loaded script holds).
    void startWithTheLevelAction(const lvVm** action) {
        startLevel(setupFor(SAMPLE_LEVEL));
        runFrames(2);
        for (const LevelAction& a : g_lvActions)
            if (a.machine && vmLookup(a.machine)) *action = vmLookup(a.machine);
    }
    // The first live object of a prop type and definition.
    static PropRecord* objectOf(u32 type, i32 def) {
        for (i32 i = 0; i < propCount(); ++i) {
            PropRecord* q = propGetByIndex(i);
            if (q && !(q->flags & PROP_FLAG_FREE) && q->type == type && q->def == def) return q;
        }
        return nullptr;
    }
    void retryFromCheckpoint() {
        gameRetryLevel(1);
        ASSERT_EQ(g_gameRetryFromCheckpoint, 1);
        restartLevel();
        runFrames(2);
    }
};

TEST_F(CheckpointSample, ARetryGivesBackTheWorldAsTheCheckpointSawIt) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(150);
    PlayerRecord* player = playerGet(0);
    ASSERT_NE(player, nullptr);
    PropRecord* me = player->chrProp.get();
    ASSERT_NE(me, nullptr);

    // The yard door opens, the guard dies, the pickup is taken, a link is closed.
    PropRecord* yard = doorOfKind(DOOR_KIND_DOUBLE_SLIDE);
    ASSERT_NE(yard, nullptr);
    doorOpen(yard, 0);
    ChrRecord* guard = &chrRecords()[1];
    ASSERT_NE(guard->obj.get(), nullptr);
    DamageRecord kill;
    damageInit(&kill);
    kill.victim = guard->obj.get();
    kill.attacker = me;
    aiKill(&kill);
    // Two guns lie in the first room: one is taken, the other stays where it lies.
    const Vector3 near = {me->position[0] + 1.0f, me->position[1], me->position[2]};
    const Vector3 far = {me->position[0] + 2.0f, me->position[1], me->position[2] + 1.0f};
    PropRecord* pickup = pickupCreate(0, PICKUP_KIND_WEAPON, 1, &near, 0, 1, 10, -1, 0, 0);
    ASSERT_NE(pickup, nullptr);
    ASSERT_NE(pickupCreate(0, PICKUP_KIND_WEAPON, 1, &far, 0, 1, 10, -1, 0, 0), nullptr);
    ASSERT_EQ(pickupTryTake(pickup, me), 1);
    ASSERT_GT(g_pads.linkCount, 2);
    // The level's start closed the way up the gallery's ladder; one more link is closed here.
    const i32 ladder = padFindLinkIndex(1015, 1016);
    ASSERT_GE(ladder, 0);
    EXPECT_FALSE(g_pads.links[ladder].word & PAD_LINK_ENABLED) << "closed by the level's start";
    padLinkDisable(1);
    runFrames(10);

    // Up the steps: the level action takes the checkpoint.
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    const Vector3 at = {steps->x, steps->y, steps->z};
    playerSetPosition(player, &at, 1);
    chrSetCurrentPad(me, padGetNumber(steps));
    // The world is looked at one frame after the checkpoint, when the level action has
    // completed the objective that follows it: the lamp on its chain swings on meanwhile.
    for (i32 f = 0; f < 10 && !saveCanRestore(1); ++f) runFrames(1);
    ASSERT_EQ(saveCanRestore(1), 1u) << "the checkpoint was taken";
    runFrames(1);
    const World atCheckpoint = look();
    i32 awake = 0;
    for (const BodySeen& b : atCheckpoint.bodies) awake += b.asleep ? 0 : 1;
    EXPECT_GE(atCheckpoint.bodies.size(), 6u) << "the crates and the lamp";
    EXPECT_EQ(awake, 1) << "the lamp swings, the crates lie still";
    EXPECT_FALSE(atCheckpoint.timedScripts.empty()) << "the corridor guard waits on his round";
    ASSERT_EQ(atCheckpoint.doors.size(), 3u);  // the yard door, the vent and the store door
    EXPECT_TRUE(atCheckpoint.doors[0].open || atCheckpoint.doors[1].open);
    ASSERT_FALSE(atCheckpoint.chrs.empty());
    EXPECT_TRUE(atCheckpoint.chrs[0].dead);
    EXPECT_EQ(atCheckpoint.loosePickups, 2);  // the far gun and the level's pistol by the start
    EXPECT_GE(atCheckpoint.ammoTotal, 10u);

    // More happens after it: the vent opens, the player walks back, the links change.
    if (PropRecord* vent = doorOfKind(DOOR_KIND_VENT)) doorOpen(vent, 0);
    const PadRecord* start = padFindById(1001);
    ASSERT_NE(start, nullptr);
    const Vector3 back = {start->x, start->y, start->z};
    playerSetPosition(player, &back, 1);
    EXPECT_EQ(atCheckpoint.disabledLinks, (std::vector<u32>{1u, static_cast<u32>(ladder)}));
    padLinkEnable(1);
    padLinkDisable(2);
    padLinkEnable(ladder);
    runFrames(20);

    retryFromCheckpoint();
    expectSame(atCheckpoint, look(), "the first retry");
    EXPECT_FALSE(g_pads.links[ladder].word & PAD_LINK_ENABLED) << "the ladder's link is closed again";
    for (const BodySeen& b : atCheckpoint.bodies) {
        const PropRecord* q = propFindByHandle(b.handle);
        const MotionRecord* r = q ? motionGet(q->motion) : nullptr;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->expiryFrame, 0) << "a body without an expiry comes back without one";
    }
    runFrames(30);
    retryFromCheckpoint();
    expectSame(atCheckpoint, look(), "the second retry");
}

// A script waiting 100 frames still waits 100 frames after the restore although the level
// tick counter restarted; records that cannot be made again are read to their end.
TEST_F(CheckpointSample, AWaitingScriptKeepsItsDistanceAndBadRecordsKeepTheStreamInStep) {
    const lvVm* action = nullptr;
    startWithTheLevelAction(&action);
    ASSERT_NE(action, nullptr) << "the level action runs";
    const u32 ticksBefore = gameLevelTicks;
    gameLevelTicks = 500;
    const u32 id = vmAlloc(nullptr);
    lvVm* vm = vmLookup(id);
    ASSERT_NE(vm, nullptr);
    vm->code = action->code;
    vm->length = action->length;
    vm->pc = 1;
    vmSetWait(vm, VM_WAIT_TIME, gameLevelTicks + 100);
    static u32 stranger[4] = {0, 0, 0, 0};  // code no loaded script holds

    u8 stream[4096];
    SaveContext save = {1, stream, 0, sizeof stream};
    u32 slot = id;
    saveSyncVm(&slot, &save);
    const u32 oneRecord = save.bytes;
    saveSyncVm(&slot, &save);  // the same again: restored while the first holds its slot
    u32 marker = 0xC0FFEEu;
    saveField(&save, &marker);
    vm->code = stranger;
    saveSyncVm(&slot, &save);
    saveField(&save, &marker);
    vmFree(id);

    gameLevelTicks = 0;  // the restart
    SaveContext restore = {0, stream, save.bytes, save.bytes};
    u32 first = 0, second = 7, third = 7, seen = 0;
    saveSyncVm(&first, &restore);
    EXPECT_EQ(restore.bytes, save.bytes - oneRecord);
    ASSERT_EQ(first, id) << "made again under its id";
    EXPECT_EQ(vmLookup(first)->waitArg, 100u);
    EXPECT_TRUE(vmIsWaiting(first));
    saveSyncVm(&second, &restore);
    EXPECT_EQ(second, 0u) << "its slot is in use";
    saveField(&restore, &seen);
    EXPECT_EQ(seen, 0xC0FFEEu);
    seen = 0;
    vmFree(first);
    saveSyncVm(&third, &restore);
    EXPECT_EQ(third, 0u) << "code no script holds is not trusted";
    EXPECT_EQ(vmLookup(id), nullptr);
    saveField(&restore, &seen);
    EXPECT_EQ(seen, 0xC0FFEEu);
    EXPECT_FALSE(saveExhausted(&restore));
    gameLevelTicks = ticksBefore;
}

// A character's own scripts come back on its lists under their ids, the one waiting on a time
// still that far from now, the one waiting on a wait list with its block again; a block the
// restore cannot have fails its script cleanly.
TEST_F(CheckpointSample, ACharactersScriptsAndTheirWaitListComeBackWithTheRetry) {
    const lvVm* action = nullptr;
    startWithTheLevelAction(&action);
    ASSERT_NE(action, nullptr) << "the level action runs";
    ChrRecord* guard = nullptr;
    for (i32 i = 1; i < chrRecordCount() && !guard; ++i)
        if (chrRecords()[i].obj) guard = &chrRecords()[i];
    ASSERT_NE(guard, nullptr);
    const u32 guardHandle = guard->obj->handle;
    VmChrScripts* lists = aiScriptLists(guard);
    for (i32 i = 0; i < lists->runningCount; ++i) vmFree(lists->running[i]);
    for (i32 i = 0; i < lists->waitingCount; ++i) vmFree(lists->waiting[i]);
    std::memset(lists, 0, sizeof *lists);

    auto script = [&]() {
        const u32 id = vmAlloc(guard->obj.get());
        lvVm* vm = vmLookup(id);
        vm->code = action->code;
        vm->length = action->length;
        vm->pc = 1;
        return id;
    };
    const u32 timed = script(), listed = script();
    vmSetWait(vmLookup(timed), VM_WAIT_TIME, gameLevelTicks + 100);
    VmWaitList* block = vmWaitListAlloc(listed, nullptr, nullptr, 0x55);
    ASSERT_NE(block, nullptr);
    block->entries[0] = {0x5A5A5A5Au, 0};  // nobody of this tag is ever made
    block->count = 1;
    block->deadline = gameLevelTicks + 300;
    vmSetWait(vmLookup(listed), VM_WAIT_LIST, static_cast<u32>(reinterpret_cast<uptr>(block)));
    lists->waiting[lists->waitingCount++] = timed;
    lists->waiting[lists->waitingCount++] = listed;
    const i32 timedLeft = static_cast<i32>(vmLookup(timed)->waitArg) - static_cast<i32>(gameLevelTicks);
    const i32 deadlineLeft = block->deadline - static_cast<i32>(gameLevelTicks);
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    runFrames(40);

    retryFromCheckpoint();
    PropRecord* again = nullptr;
    u32 h = guardHandle;
    again = propResolveHandle(&h);
    ASSERT_NE(again, nullptr) << "the guard is made again under its handle";
    VmChrScripts* back = aiScriptLists(chrRecordOf(again));
    ASSERT_NE(back, nullptr);
    const u32 ticksSinceRestore = 2;  // the frames the retry ran
    ASSERT_NE(vmLookup(timed), nullptr);
    ASSERT_NE(vmLookup(listed), nullptr);
    EXPECT_EQ(static_cast<i32>(vmLookup(timed)->waitArg) - static_cast<i32>(gameLevelTicks),
              timedLeft - static_cast<i32>(ticksSinceRestore));
    EXPECT_TRUE(vmIsWaiting(timed));
    ASSERT_EQ(vmGetState(vmLookup(listed)), VM_WAIT_LIST) << "still waiting for its people";
    const VmWaitList* list = reinterpret_cast<const VmWaitList*>(static_cast<uptr>(vmLookup(listed)->waitArg));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->owner, listed);
    EXPECT_EQ(list->count, 1u);
    EXPECT_EQ(list->entries[0].tag, 0x5A5A5A5Au);
    EXPECT_EQ(list->user, 0x55u);
    EXPECT_EQ(list->deadline - static_cast<i32>(gameLevelTicks), deadlineLeft - static_cast<i32>(ticksSinceRestore));
    i32 listedOnce = 0;
    for (i32 i = 0; i < back->waitingCount; ++i) listedOnce += back->waiting[i] == timed || back->waiting[i] == listed;
    for (i32 i = 0; i < back->runningCount; ++i) listedOnce += back->running[i] == timed || back->running[i] == listed;
    EXPECT_EQ(listedOnce, 2) << "each script on the guard's lists once";

    // With the pool of four taken by others the waiting script fails, the stream stays in step.
    u8 stream[4096];
    SaveContext save = {1, stream, 0, sizeof stream};
    u32 slot = listed;
    saveSyncVm(&slot, &save);
    u32 marker = 0xC0FFEEu;
    saveField(&save, &marker);
    u32 others[VM_WAIT_LISTS] = {};
    for (u32& o : others) o = vmAlloc(nullptr);  // before the slot of the saved one is free
    vmFree(listed);
    for (u32 o : others) ASSERT_NE(vmWaitListAlloc(o, nullptr, nullptr, 0), nullptr);
    SaveContext restore = {0, stream, save.bytes, save.bytes};
    u32 made = 0, seen = 0;
    saveSyncVm(&made, &restore);
    saveField(&restore, &seen);
    EXPECT_EQ(seen, 0xC0FFEEu) << "the block's 88 bytes were read all the same";
    ASSERT_NE(vmLookup(made), nullptr);
    EXPECT_TRUE(vmHasFailed(made));
    for (u32 o : others) vmFree(o);
}

// A character's AI words come back with the retry as they stood: its home (the respawn and
// return place), its drug and shake block, its slow clock, and its remembered target with the
// tick it was set at as far back from now as it was; a target never set stays never set.
TEST_F(CheckpointSample, ACharactersHomeDrugAndRememberedTargetComeBackWithTheRetry) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(2);
    ChrRecord* porter = nullptr;
    ChrRecord* guard = nullptr;
    for (i32 i = 1; i < chrRecordCount(); ++i) {
        ChrRecord* c = &chrRecords()[i];
        if (!c->obj || chrIsPlayer(c)) continue;
        if (!guard) guard = c;
        else if (!porter) porter = c;
    }
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(porter, nullptr);
    const u32 guardHandle = guard->obj->handle, porterHandle = porter->obj->handle;
    gameLevelTicks = 900;
    guard->homeValid = 1;
    guard->homePadIdx = padGetNumber(padFindById(1002));
    guard->homePos[0] = 8.5f, guard->homePos[1] = 1.0f, guard->homePos[2] = 5.25f;
    guard->homeYaw = 135.0f;
    guard->homeWalkSpeed = 1.25f;
    guard->defWord168 = 0x168u;
    guard->aiWords[0] = 0xA1u;
    guard->drugLevel = 0.75f, guard->drugKind = 48, guard->drugSource = porterHandle;
    for (i32 k = 0; k < 5; ++k) guard->shake[k] = 0.5f + static_cast<f32>(k);
    guard->slowClock = 3.5f;
    guard->targetPad = padGetNumber(padFindById(1005));
    guard->targetPos[0] = 17.0f, guard->targetPos[1] = 1.0f, guard->targetPos[2] = 7.0f;
    guard->targetTime = 880;  // 20 ticks ago
    porter->targetTime = 0;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    runFrames(20);

    gameRetryLevel(1);
    ASSERT_EQ(g_gameRetryFromCheckpoint, 1);
    restartLevel();
    u32 h = guardHandle;
    const ChrRecord* g = chrRecordOf(propResolveHandle(&h));
    ASSERT_NE(g, nullptr) << "the guard is made again under its handle";
    EXPECT_EQ(g->homeValid, 1);
    EXPECT_EQ(g->homePadIdx, padGetNumber(padFindById(1002)));
    EXPECT_EQ(g->homePos[0], 8.5f);
    EXPECT_EQ(g->homePos[2], 5.25f);
    EXPECT_EQ(g->homeYaw, 135.0f);
    EXPECT_EQ(g->homeWalkSpeed, 1.25f);
    EXPECT_EQ(g->defWord168, 0x168u);
    EXPECT_EQ(g->aiWords[0], 0xA1u);
    EXPECT_EQ(g->drugLevel, 0.75f);
    EXPECT_EQ(g->drugKind, 48u);
    EXPECT_EQ(g->drugSource, porterHandle);
    for (i32 k = 0; k < 5; ++k) EXPECT_EQ(g->shake[k], 0.5f + static_cast<f32>(k)) << k;
    EXPECT_EQ(g->slowClock, 3.5f);
    EXPECT_EQ(g->targetPad, padGetNumber(padFindById(1005)));
    EXPECT_EQ(g->targetPos[0], 17.0f);
    EXPECT_EQ(g->targetPos[2], 7.0f);
    EXPECT_EQ(g->targetTime, static_cast<i32>(gameLevelTicks) - 20) << "set 20 ticks before the checkpoint";
    h = porterHandle;
    const ChrRecord* p = chrRecordOf(propResolveHandle(&h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->targetTime, 0) << "never set";
}

// The generators' counts come back with the retry, their timers do not: the hall's relief,
// made once and gone at the checkpoint, comes again at once after the retry (its flag is back),
// where it would have waited five seconds; a relief made after the checkpoint is forgotten.
TEST_F(CheckpointSample, TheGeneratorsCountsComeBackButNotTheirTimers) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(2);
    aiGlobalFlagSet(mkdata::SAMPLE_RELIEF_FLAG);
    runFrames(1);
    PropRecord* relief = chrFindByTag(mkdata::SAMPLE_TAG_RELIEF);
    ASSERT_NE(relief, nullptr);
    chrRemove(relief);
    runFrames(1);
    const ChrSpawnDef* def = spawnGeneratorFindDef(mkdata::SAMPLE_TAG_RELIEF);
    const SpawnGeneratorState* row = spawnGeneratorRowOfDef(def);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spawned, 1);
    EXPECT_EQ(row->removed, 1);
    EXPECT_GT(row->timer, 4.9f) << "the next one waits";
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    const std::vector<std::vector<i32>> seen = look().generators;
    runFrames(310);
    ASSERT_NE(chrFindByTag(mkdata::SAMPLE_TAG_RELIEF), nullptr) << "the second, five seconds on";
    retryFromCheckpoint();
    const SpawnGeneratorState* back = spawnGeneratorRowOfDef(spawnGeneratorFindDef(mkdata::SAMPLE_TAG_RELIEF));
    ASSERT_NE(back, nullptr);
    std::vector<std::vector<i32>> now = look().generators;
    ASSERT_EQ(now.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
        if (i != static_cast<size_t>(spawnGeneratorIndexOfDef(def))) EXPECT_EQ(now[i], seen[i]) << i;
    EXPECT_EQ(back->spawned, 2) << "the one counted at the checkpoint and the one made at once after it";
    EXPECT_EQ(back->removed, 1);
    EXPECT_NE(chrFindByTag(mkdata::SAMPLE_TAG_RELIEF), nullptr);
    aiGlobalFlagClear(mkdata::SAMPLE_RELIEF_FLAG);
}

// A squad of the guard and the porter on its way to a pad comes back with the retry: the same
// handle, id, side and order, its members joined to the same people and told the same; a squad
// made after the checkpoint is gone. A damaged squads' section leaves no member without people.
TEST_F(CheckpointSample, SquadsComeBackWithTheirMembersAndOrders) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(2);
    PropRecord* guard = chrFindByTag(21);
    PropRecord* porter = chrFindByTag(37);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(porter, nullptr);
    SquadRecord* s = squadCreateOnSide(SQUAD_SIDE_ENEMY, 0x59524431);
    ASSERT_NE(s, nullptr);
    squadAddMember(guard, s, 1);
    squadAddMember(porter, s, 2);
    squadGoToPad(s, padGetNumber(padFindById(1002)), SQUAD_ORDER_RUN);
    squadAddTarget(&s->targets, playerGet(0)->chrProp);
    s->damageFactor = 0.5f;
    const u32 handle = s->handle, orderId = s->order.id, guardHandle = guard->handle, porterHandle = porter->handle;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    EXPECT_GT(saveGetHeader()->sections[11].bytes, 0u) << "the squads have a section";
    SquadRecord* later = squadCreateOnSide(SQUAD_SIDE_FRIEND, 0x4C415445);
    ASSERT_NE(later, nullptr);
    const u32 laterHandle = later->handle;
    runFrames(10);

    for (i32 round = 0; round < 2; ++round) {
        gameRetryLevel(1);
        ASSERT_EQ(g_gameRetryFromCheckpoint, 1);
        restartLevel();
        const SquadRecord* r = squadFind(handle);
        ASSERT_NE(r, nullptr) << "round " << round;
        EXPECT_EQ(squadFind(laterHandle), nullptr) << "made after the checkpoint";
        EXPECT_EQ(r->id, 0x59524431u);
        EXPECT_EQ(r->side, SQUAD_SIDE_ENEMY);
        EXPECT_EQ(r->damageFactor, 0.5f);
        ASSERT_NE(r->currentOrder, nullptr);
        EXPECT_EQ(r->currentOrder, &r->order) << "its own order block";
        EXPECT_EQ(r->order.id, orderId);
        EXPECT_EQ(r->order.kind, SQUAD_ORDER_GOTO_PAD);
        EXPECT_EQ(r->targets.targetCount, 1);
        ASSERT_EQ(r->memberCount, 2);
        u32 h = guardHandle;
        PropRecord* g = propResolveHandle(&h);
        h = porterHandle;
        PropRecord* p = propResolveHandle(&h);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(squadOfChr(g), r);
        EXPECT_EQ(squadOfChr(p), r);
        EXPECT_EQ(squadMemberOf(g)->role, 1);
        EXPECT_EQ(squadMemberOf(p)->role, 2);
        EXPECT_EQ(*squadOrderCounter(), orderId + 1) << "the next order gets a new id";
        SquadRecord* fresh = squadCreateOnSide(SQUAD_SIDE_FRIEND, 0x4E455733);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh->handle & 0x1FFFFFFu, handle & 0x1FFFFFFu) << "serials run on past the restored one";
        runFrames(2);
    }

    // A section cut short inside its squad: the squad is read as none, and the members left
    // without a squad are let go.
    SaveContext save{1, nullptr, 0, SAVE_BUFFER_SIZE};
    squadSyncCheckpoint(&save);
    std::vector<u8> bytes(save.bytes);
    SaveContext out{1, bytes.data(), 0, static_cast<u32>(bytes.size())};
    squadSyncCheckpoint(&out);
    // The head, every member's handle, the two members, the squad count and the squad's first
    // three words.
    const u32 cut = 4 * 7 + 4 * SQUAD_MEMBER_RECORDS + 2 * 4 * 15 + 4 * 4;
    ASSERT_LT(cut, bytes.size());
    SaveContext in{0, bytes.data(), cut, cut};
    squadSyncCheckpoint(&in);
    EXPECT_TRUE(in.fault & SAVE_FAULT_EXHAUSTED);
    EXPECT_EQ(squadFind(handle), nullptr);
    u32 h = guardHandle;
    EXPECT_EQ(squadOfChr(propResolveHandle(&h)), nullptr);
    for (i32 i = 0; i < SQUAD_MEMBER_RECORDS; ++i) EXPECT_EQ(squadMemberRecords()[i].character, 0u) << i;
}

// Level 60's hanging monitor keeps where its action list had got to: a retry from a checkpoint
// marks the done and finished actions of its list made again, and the others not.
TEST_F(CheckpointSample, AMonitorsActionListComesBackAsFarAsItHadGot) {
    startLevel(setupFor(60));
    runFrames(2);
    PropRecord* monitor = lvFindTagged(static_cast<i32>(lv60Tag("MON1")));
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(propActionBlockOf(monitor), nullptr);
    const u32 handle = monitor->handle;
    PropAction* first = propActionBlockOf(monitor)->firstAction.get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next.get(), nullptr);
    first->actionFlags |= PROP_ACTION_DONE | PROP_ACTION_FINISHED;  // the wobble has run
    first->next->actionFlags |= PROP_ACTION_FINISHED;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    first->next->next->actionFlags |= PROP_ACTION_DONE;  // after the checkpoint

    gameRetryLevel(1);
    restartLevel();
    runFrames(2);
    monitor = propFindByHandle(handle);
    ASSERT_NE(monitor, nullptr) << "made again under its handle";
    first = propActionBlockOf(monitor) ? propActionBlockOf(monitor)->firstAction.get() : nullptr;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->actionFlags & 0x6u, 0x6u);
    EXPECT_EQ(first->next->actionFlags & 0x6u, PROP_ACTION_FINISHED);
    EXPECT_EQ(first->next->next->actionFlags & 0x6u, 0u);
    EXPECT_EQ(first->actionFlags & PROP_ACTION_KEEP, 0u) << "only the two bits come from the stream";
}


// A checkpoint taken while the gallery's watchman is halfway up its ladder files him at his pad
// under the behaviour he climbs for (the climb's state is not kept): after the retry he stands
// at that pad on its floor, goes on home and climbs the ladder again.
TEST_F(CheckpointSample, AClimberComesBackAtHisPadUnderTheBehaviourHeClimbsFor) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(2);
    PropRecord* o = chrFindByTag(mkdata::SAMPLE_TAG_WATCHMAN);
    ASSERT_NE(o, nullptr);
    ChrRecord* chr = chrRecordOf(o);
    for (i32 f = 0; f < 1800 && !(aiBehaviourIs(chr, AIB_SPECIAL_WALL) && o->position[1] > 2.5f); ++f) runFrames(1);
    ASSERT_TRUE(aiBehaviourIs(chr, AIB_SPECIAL_WALL)) << "on the ladder";
    ASSERT_GT(o->position[1], 2.5f) << "halfway up";
    const u32 handle = o->handle;
    const i32 pad = chr->curPad;
    const u32 savedLo = chr->savedBehaviour[0], savedHi = chr->savedBehaviour[1];
    ASSERT_NE(savedLo | savedHi, 0u) << "the climb keeps the behaviour it came from";
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    runFrames(30);
    // Looked at as the restart leaves him, before the AI frame hands him to the ladder again.
    gameRetryLevel(1);
    ASSERT_EQ(g_gameRetryFromCheckpoint, 1);
    restartLevel();
    PropRecord* back = nullptr;
    for (i32 f = 0; f < 5 && !(back = chrFindByTag(mkdata::SAMPLE_TAG_WATCHMAN)); ++f) runFrames(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->handle, handle);
    ChrRecord* c = chrRecordOf(back);
    EXPECT_FALSE(aiBehaviourIs(c, AIB_SPECIAL_WALL)) << "the climb itself is not kept";
    // Made again by his generator (behaviour 3), he is switched to what he climbed for.
    EXPECT_EQ(c->pendingBehaviour[0], savedLo);
    EXPECT_EQ(c->pendingBehaviour[1], savedHi);
    const PadRecord* at = padGetByNumber(pad);
    ASSERT_NE(at, nullptr);
    EXPECT_LT(std::hypot(back->position[0] - at->x, back->position[2] - at->z), 0.5f) << "at his pad";
    EXPECT_NEAR(back->position[1], at->y, 0.1f) << "on its floor, not in the air";
    bool climbed = false;
    for (i32 f = 0; f < 1800 && !(climbed && std::fabs(back->position[1] - 4.5f) < 0.05f && !aiBehaviourIs(c, AIB_SPECIAL_WALL));
         ++f) {
        runFrames(1);
        climbed = climbed || aiBehaviourIs(c, AIB_SPECIAL_WALL);
    }
    EXPECT_TRUE(climbed || std::fabs(at->y - 4.5f) < 0.05f) << "he takes the ladder again";
    EXPECT_NEAR(back->position[1], 4.5f, 0.05f) << "and reaches the gallery";
}

}  // namespace

namespace {

// The typed rows come back from their rows under their handles (the checkpoint taken as a menu
// or a script takes it): the dead camera broken before
// the checkpoint stays broken (made afresh from its row it would be switched off), the hall
// lever keeps its on word, the roster and the wardrobe are made again, the roster as its row
// makes it (unread).
TEST_F(CheckpointSample, TheCameraTheLeverTheRosterAndTheWardrobeComeBackUnderTheirHandles) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(10);
    PropRecord* camera = propWatcherFindById(mkdata::SAMPLE_CAMERA_ID);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(propWatcherOf(camera)->state, WATCHER_OFF) << "no pivot: it starts switched off";
    const u32 cameraHandle = camera->handle;
    propWatcherBreak(camera, 1);
    ASSERT_EQ(propWatcherOf(camera)->state, WATCHER_BROKEN);
    SwitchRecord* lever = nullptr;
    for (i32 i = 0; i < propCount() && !lever; ++i)
        if (SwitchRecord* sw = switchOf(propGetByIndex(i)); sw && sw->id == 7) lever = sw;
    ASSERT_NE(lever, nullptr);
    const u32 leverHandle = lever->prop.get() ? lever->prop->handle : 0;
    lever->on = 1;
    PropRecord* roster = objectOf(0x1000000, mkdata::SAMPLE_DEF_ROSTER);
    ASSERT_NE(roster, nullptr);
    const u32 rosterHandle = roster->handle;
    roster->flags &= ~0x80u;  // read
    PropRecord* wardrobe = objectOf(0x200000, mkdata::SAMPLE_DEF_CABINET);
    ASSERT_NE(wardrobe, nullptr);
    const u32 wardrobeHandle = wardrobe->handle;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    runFrames(1);
    lever->on = 0;
    retryFromCheckpoint();

    camera = propWatcherFindById(mkdata::SAMPLE_CAMERA_ID);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->handle, cameraHandle);
    ASSERT_NE(propWatcherOf(camera), nullptr);
    EXPECT_EQ(propWatcherOf(camera)->state, WATCHER_BROKEN) << "broken, as the checkpoint saw it";
    EXPECT_FLOAT_EQ(camera->health, 0.0f);
    lever = nullptr;
    for (i32 i = 0; i < propCount() && !lever; ++i)
        if (SwitchRecord* sw = switchOf(propGetByIndex(i)); sw && sw->id == 7) lever = sw;
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->prop.get() ? lever->prop->handle : 0, leverHandle);
    EXPECT_EQ(lever->on, 1);
    roster = objectOf(0x1000000, mkdata::SAMPLE_DEF_ROSTER);
    ASSERT_NE(roster, nullptr);
    EXPECT_EQ(roster->handle, rosterHandle);
    EXPECT_NE(roster->flags & 0x4u, 0u) << "a readable again";
    EXPECT_NE(roster->flags & 0x80u, 0u) << "its row alone: unread";
    wardrobe = objectOf(0x200000, mkdata::SAMPLE_DEF_CABINET);
    ASSERT_NE(wardrobe, nullptr);
    EXPECT_EQ(wardrobe->handle, wardrobeHandle);
}

}  // namespace

namespace {

// A character seated at the checkpoint is not kept seated: the retry gives his seat back to its
// motion, drops the link and the seated flag, and he returns to his default behaviour.
TEST_F(CheckpointSample, ASeatedCharacterGetsUpAndHisSeatIsFreedByTheRetry) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(10);
    ChrRecord* guard = &chrRecords()[1];
    ASSERT_NE(guard->obj.get(), nullptr);
    PropRecord* chair = lvFindTagged(static_cast<i32>('C' | 'H' << 8 | 'R' << 16 | '1' << 24));
    ASSERT_NE(chair, nullptr);
    const u32 guardHandle = guard->obj->handle, chairHandle = chair->handle;
    const AiBehaviourMask seated = aiMask(AIB_SEATED);
    guard->behaviour[0] = guard->pendingBehaviour[0] = seated.lo;
    guard->behaviour[1] = guard->pendingBehaviour[1] = seated.hi;
    guard->seat = chairHandle;
    guard->flags2 |= 0x8000u;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    retryFromCheckpoint();

    guard = nullptr;
    for (i32 i = 0; i < chrRecordCount() && !guard; ++i)
        if (chrRecords()[i].obj && chrRecords()[i].obj->handle == guardHandle) guard = &chrRecords()[i];
    ASSERT_NE(guard, nullptr) << "made again under his handle";
    EXPECT_FALSE(aiBehaviourIs(guard, AIB_SEATED)) << "he returned to his default behaviour";
    EXPECT_EQ(guard->seat, 0u);
    EXPECT_EQ(guard->flags2 & 0x8000u, 0u) << "no longer seated";
    chair = propFindByHandle(chairHandle);
    ASSERT_NE(chair, nullptr);
    EXPECT_NE(chair->motion, 0u) << "the seat is a loose object again";
}

}  // namespace
