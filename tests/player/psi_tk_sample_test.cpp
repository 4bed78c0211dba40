// Telekinesis played on the sample level through the real frame loop: the player grips a crate
// that lies on the floor, lifts it, drops it, throws it, and pushes the store door open.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "core/ctrl.h"
#include "core/maths.h"
#include "core/time.h"
#include "datakit/script.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "player/playeraim.h"
#include "player/psi.h"
#include "player/psitk.h"
#include "props/door.h"
#include "props/pickup.h"
#include "props/motion.h"
#include "props/propmirror.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "vm/vm.h"
#include "vm/vmtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr i32 CRATE_DEF = 12;
constexpr u32 STORE_DOOR_TAG = 'S' | 'T' << 8 | 'R' << 16 | '1' << 24;

class TkSample : public PlayerSample {
protected:
    static constexpr u8 KEY_POWER = 0x13, KEY_AIM = 0x26;  // R, L
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();

        bindMoveKeys(r_);
        ctrlBindKeyToButton(KEY_POWER, JOY_R);
        ctrlBindKeyToButton(KEY_AIM, JOY_L);
        runFrames(3);
        r_ = playerGet(0);
        p_ = r_->chrProp;
        psiSelectPower(&r_->psi, PSI_TELEKINESIS);
    }
    void TearDown() override {
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    // The crate with a body nearest the player, once the falling crates have come to rest.
    PropRecord* restingCrate() {
        PropRecord* best = nullptr;
        f32 bestD = 1e9f;
        PropRecord* a = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i) {
            if (a[i].def != CRATE_DEF || !a[i].motion || motionGetProp(a[i].motion) != &a[i]) continue;
            const f32 dx = a[i].position[0] - p_->position[0], dz = a[i].position[2] - p_->position[2];
            if (a[i].position[1] > 0.5f) continue;  // not the stacked ones
            if (dx * dx + dz * dz < bestD) best = &a[i], bestD = dx * dx + dz * dz;
        }
        return best;
    }
    // The player stands some units from the object on its -x side, facing it, in the aim stance.
    void standBefore(const PropRecord* o, f32 distance) {
        const f32 x = o->position[0] - distance, z = o->position[2];
        const Vector3 at = {x, p_->position[1], z};
        playerSetPosition(r_, &at, 1);
        r_->facing = p_->yaw = 90.0f;
        std::vector<FlowInput> in(10);
        in[0] = flowKeyDown(KEY_AIM);
        runFrames(in);
    }
    void grip(PropRecord* o) {
        currentPlayer = r_;
        playerSetPowerTarget(o);
    }
    void hold(i32 frames) {
        std::vector<FlowInput> in(static_cast<size_t>(frames));
        in[0] = flowKeyDown(KEY_POWER);
        runFrames(in);
    }
    // The power button let go, with the throw axis (the look's vertical axis) as given.
    void release(f32 axis4, i32 frames) {
        std::vector<FlowInput> in(static_cast<size_t>(frames));
        in[0] = flowKeyUp(KEY_POWER);
        // A count of the mouse gives a tenth of the axis over the divisor the profile's sensitivity sets.
        in[0].dy = static_cast<i32>(-axis4 * 10.0f * ctrlMouseDivisor());
        runFrames(in);
    }
    // The first live object of a type (and, when given, a definition).
    static PropRecord* firstOf(u32 type, i32 def = -1) {
        PropRecord* a = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i)
            if (propIsLive(&a[i]) && a[i].type == type && (def < 0 || a[i].def == def)) return &a[i];
        return nullptr;
    }
    CtrlRecord* pad() const { return &ctrlRecords[ctrlPadMap[r_->controller]]; }
    // Every character but the players far away.
    void clearTheRoom() {
        for (i32 i = playerGetCount(); i < chrRecordCount(); ++i)
            if (PropRecord* o = chrRecords()[i].obj.get()) o->position[1] = 500.0f;
    }
    void settle(PropRecord* o) {
        for (i32 i = 0; i < 600 && !motionIsAsleep(o->motion); ++i) runFrames(1);
    }
    static PropRecord* storeDoor() {
        PropRecord* a = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i)
            if (propIsLive(&a[i]) && doorOf(&a[i]) && doorOf(&a[i])->linkId == STORE_DOOR_TAG) return &a[i];
        return nullptr;
    }
    // The scan's marker on the object, waited for over up to `frames` frames; null when none came.
    const PlayerTargetMarker* markerOn(const PropRecord* o, i32 frames) {
        for (i32 frame = 0; frame < frames; ++frame) {
            runFrames(1);
            for (i32 i = 0; i < playerTargetMarkerCount(); ++i)
                if (playerTargetMarkers()[i].handle == o->handle) return &playerTargetMarkers()[i];
        }
        return nullptr;
    }
    // A flick of the look past the threshold in the marker's direction on the screen (the
    // screen's y runs against the look's), which takes the marked object as the target.
    void flickTowards(const PlayerTargetMarker* marker) {
        std::vector<FlowInput> in(4);
        in[0].dx = static_cast<i32>(marker->dirX * 20.0f * ctrlMouseDivisor());
        in[0].dy = static_cast<i32>(-marker->dirY * 20.0f * ctrlMouseDivisor());
        runFrames(in);
    }
};

TEST_F(TkSample, TheCrateRisesWhileHeldAndFallsBackWhenLetGo) {
    PropRecord* crate = restingCrate();
    ASSERT_NE(crate, nullptr);
    settle(crate);
    standBefore(crate, 3.0f);
    const f32 rest = crate->position[1];
    r_->powerAim = {0.8f, 0.6f, 0.0f};  // the look raised towards the crate
    grip(crate);
    const f32 before = r_->psi.energy;
    hold(120);
    EXPECT_GT(crate->tkStrength, 0.0f);
    EXPECT_TRUE(crate->frameFlags & PROP_FRAME_POWER_HELD);
    EXPECT_GT(crate->position[1], rest + 0.5f) << "lifted towards the hold point";
    EXPECT_GE(motionJointFind(PSI_TK_JOINT_KEY), 0);
    EXPECT_NEAR(before - r_->psi.energy, 0.03f * 2.0f, 0.01f) << "0.03 per second";
    release(0.0f, 1);
    EXPECT_LT(motionJointFind(PSI_TK_JOINT_KEY), 0) << "the joint goes with the grip";
    settle(crate);
    EXPECT_NEAR(crate->position[1], rest, 0.05f) << "it fell back to rest";
    EXPECT_EQ(propGetCallback(crate, PSI_TK_SLOT_DECAY), nullptr) << "the decay removed itself";
    EXPECT_EQ(crate->tkStrength, 0.0f);
}

TEST_F(TkSample, ACrateReleasedWithTheAxisUpIsThrownAwayFromThePlayer) {
    PropRecord* crate = restingCrate();
    ASSERT_NE(crate, nullptr);
    settle(crate);
    standBefore(crate, 3.0f);
    r_->powerAim = {0.8f, 0.6f, 0.0f};
    grip(crate);
    hold(60);
    const f32 x0 = crate->position[0];
    release(1.0f, 1);
    const Vector3* v = motionGetVelocity(crate->motion);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(motionGetFlags(crate->motion) & MOTION_THROWN);
    // 20 units a second horizontally, away from the player (towards +x here); the step of the
    // release frame may already have turned a little of it.
    EXPECT_GT(v->x, 15.0f);
    EXPECT_NEAR(std::hypot(v->x, v->z), 20.0f, 3.0f);
    runFrames(10);
    EXPECT_GT(crate->position[0], x0 + 1.0f);
}

// A cutscene that begins, or the script command that clears the power target, takes a held crate
// away at once, the button still down: the grip ends and the crate falls back to rest.
TEST_F(TkSample, ACutsceneOrTheClearingCommandMakesTheHeldCrateFall) {
    static u32 code[64];
    const struct {
        const char* name;
        datakit::ScriptBuilder script;
    } cases[] = {{"a cutscene begins", datakit::ScriptBuilder().cmd(71, {0}).cmd(72).op(OP_END)},
                 {"command 470", datakit::ScriptBuilder().cmd(470).op(OP_END)}};
    for (const auto& c : cases) {
        PropRecord* crate = restingCrate();
        ASSERT_NE(crate, nullptr);
        settle(crate);
        standBefore(crate, 3.0f);
        const f32 rest = crate->position[1];
        r_->powerAim = {0.8f, 0.6f, 0.0f};
        grip(crate);
        hold(60);
        ASSERT_GE(motionJointFind(PSI_TK_JOINT_KEY), 0) << c.name;
        ASSERT_TRUE(playerIsTelekinesisActive(r_)) << c.name;
        std::string error;
        const std::vector<u32> image = c.script.build(&error);
        ASSERT_FALSE(image.empty()) << error;
        ASSERT_LE(image.size(), std::size(code));
        std::memcpy(code, image.data(), image.size() * 4);
        const u32 id = vmAlloc(nullptr);
        vmStartCode(id, code, static_cast<i32>(image.size()));
        vmRun(id);
        EXPECT_EQ(r_->powerTarget, 0u) << c.name;
        EXPECT_LT(motionJointFind(PSI_TK_JOINT_KEY), 0) << c.name << ": the grip ends at once";
        EXPECT_FALSE(crate->frameFlags & PROP_FRAME_POWER_HELD) << c.name;
        EXPECT_EQ(r_->psi.inUse, 0u) << c.name;
        vmFree(id);
        release(0.0f, 1);
        settle(crate);
        EXPECT_NEAR(crate->position[1], rest, 0.05f) << c.name << ": it fell back to rest";
    }
}

// One grip frame on each kind of object the level has: the decay it leaves in slot 6 and what the
// frame costs.
TEST_F(TkSample, EachKindOfObjectGetsItsOwnGripAndCost) {
    PropRecord* crate = restingCrate();
    ASSERT_NE(crate, nullptr);
    r_->psi.level[PSI_TELEKINESIS] = 2;
    ChrRecord* guard = &chrRecords()[1];
    ASSERT_NE(guard->obj.get(), nullptr);
    const struct {
        const char* name;
        PropRecord* object;
        PropCallbackFn decay;
        f32 costPerTick;
    } cases[] = {
        {"a crate with a body", crate, psiTkDecayBody, 0.0005f},
        {"a table without one", firstOf(1, 14), psiTkWobbleProp, 0.0005f},
        {"a wardrobe", firstOf(0x200000), psiTkWobbleProp, 0.0005f},
        {"a door", firstOf(4), psiTkDecayDoor, 0.0005f},
        {"a weapon pickup", firstOf(64), psiTkDecayPickup, 0.0005f},
        {"a lever", firstOf(PROP_TYPE_SWITCH), psiTkDecaySwitch, 0.0005f},
        {"a guard at level 2, running (the limp rate)", guard->obj.get(), nullptr, 0.000833f},
    };
    gameTicks = 1;
    for (const auto& c : cases) {
        ASSERT_NE(c.object, nullptr) << c.name;
        c.object->tkStrength = 0.0f;
        grip(c.object);
        r_->psi.energy = 1.0f;
        r_->psi.inUse = 0;
        psiTelekinesis(&r_->psi, 1, psiPowerDef(PSI_TELEKINESIS));
        EXPECT_EQ(r_->psi.inUse, 1u) << c.name;
        EXPECT_NEAR(1.0f - r_->psi.energy, c.costPerTick, 1e-6f) << c.name;
        EXPECT_NEAR(c.object->tkStrength, PSI_TK_GAIN, 1e-6f) << c.name;
        EXPECT_TRUE(c.object->frameFlags & PROP_FRAME_POWER_HELD) << c.name;
        if (c.decay) {
            EXPECT_EQ(propGetCallback(c.object, PSI_TK_SLOT_DECAY), c.decay) << c.name;
        }
        psiTelekinesis(&r_->psi, 0, psiPowerDef(PSI_TELEKINESIS));
        EXPECT_EQ(r_->psi.inUse, 0u) << c.name;
    }
    EXPECT_TRUE(aiBehaviourIs(guard, AIB_HELD) || aiWord(guard->pendingBehaviour) == aiBit(AIB_HELD))
        << "the guard is held out of its behaviour";
    EXPECT_EQ(guard->pendingParams[0], 1u) << "its telekinesis words: held";
    EXPECT_EQ(guard->pendingParams[1], 0u) << "and not knocked out";
}

// A character whose current animation is of the running class costs a third as much to hold.
TEST_F(TkSample, AGuardInARunningAnimationCostsLessToHold) {
    r_->psi.level[PSI_TELEKINESIS] = 2;
    PropRecord* guard = chrRecords()[1].obj.get();
    ASSERT_NE(guard, nullptr);
    const AnimTrack* track = animCurrentTrack(guard);
    ASSERT_NE(track, nullptr);
    const i32 anim = static_cast<i32>(track->animId);
    const u8 saved = animGetClass(anim);
    gameTicks = 1;
    for (const auto& [cls, cost] : {std::pair{0u, 0.0025f}, std::pair{2u, 0.000833f}}) {
        animSetClass(anim, saved >> 4, cls);
        grip(guard);
        r_->psi.energy = 1.0f;
        r_->psi.inUse = 0;
        psiTelekinesis(&r_->psi, 1, psiPowerDef(PSI_TELEKINESIS));
        EXPECT_NEAR(1.0f - r_->psi.energy, cost, 1e-6f) << "class " << cls;
        psiTelekinesis(&r_->psi, 0, psiPowerDef(PSI_TELEKINESIS));
    }
    animSetClass(anim, saved >> 4, saved & 15);
}

// A tap leaves the strength below both noise thresholds; held on, the grip is heard quietly and
// then loudly.
TEST_F(TkSample, ATapIsHeardByNobodyAndALongGripByTheRoom) {
    PropRecord* table = firstOf(1, 14);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->motion, 0u) << "an object without a body keeps its own event";
    standBefore(table, 2.5f);
    grip(table);
    hold(1);
    release(0.0f, 1);
    EXPECT_NEAR(table->tkStrength, PSI_TK_GAIN, 0.0011f);
    EXPECT_EQ(eventFindBySource(table, 0xFFFFFFFFu), EVENT_NONE) << "a tap makes no noise";
    i32 quiet = -1, loud = -1;
    std::vector<FlowInput> in(1);
    in[0] = flowKeyDown(KEY_POWER);
    runFrames(in);
    for (i32 f = 1; f < 600 && loud < 0; ++f) {
        runFrames(1);
        const u32 ev = eventFindBySource(table, 0xFFFFFFFFu);
        const u32 kind = ev == EVENT_NONE ? 0 : eventGetKind(ev);
        if (kind == PSI_TK_NOISE_QUIET && quiet < 0) quiet = f;
        if (kind == PSI_TK_NOISE_LOUD) loud = f;
    }
    EXPECT_GT(quiet, 0) << "heard quietly first";
    EXPECT_GT(loud, quiet) << "then loudly";
    EXPECT_GT(table->tkStrength, PSI_TK_NOISE_STRONG);
    release(0.0f, 1);
}

// The push towards a point: the pull is capped (lower for a light body, whose climb is damped),
// gravity is always countered, and a body that moves across the line is slowed.
TEST_F(TkSample, ThePushTowardsAPointIsCappedAndCountersGravity) {
    PropRecord* crate = restingCrate();
    ASSERT_NE(crate, nullptr);
    settle(crate);
    const u32 h = crate->motion;
    const f32 q = motionGetInvMass(h);
    ASSERT_GT(q, 0.0f);
    const u32 flags = motionGetFlags(h);
    const f32 k = q * 1.0f * 0.6f * 60.0f;
    const struct {
        const char* name;
        Vector3 offset, velocity;
        u32 light;
        Vector3 expectDv;
    } cases[] = {
        {"far: the pull is capped", {100, 0, 0}, {0, 0, 0}, 0, {q * 360 * q, q * 9.8f * q, 0}},
        {"far and light", {100, 0, 0}, {0, 0, 0}, MOTION_CHR_IGNORES, {q * 30 * q, q * 9.8f * q, 0}},
        {"up and light: the climb is damped", {0, 100, 0}, {0, 0, 0}, MOTION_CHR_IGNORES,
         {0, (q * 30 * 0.17f + q * 9.8f) * q, 0}},
        {"near: in proportion", {0.01f, 0, 0}, {0, 0, 0}, 0, {0.01f * k * q, q * 9.8f * q, 0}},
        {"moving across: slowed", {0.01f, 0, 0}, {0, 0, 2}, 0, {0.01f * k * q, q * 9.8f * q, -2 * k * 0.15f * q}},
    };
    gameTicks = 1;
    for (const auto& c : cases) {
        motionSetFlags(h, c.light ? flags | c.light : flags & ~MOTION_CHR_IGNORES);
        motionSetVelocity(h, &c.velocity);
        const Vector3 to = {crate->position[0] + c.offset.x, crate->position[1] + c.offset.y,
                            crate->position[2] + c.offset.z};
        psiTkMovePropTo(crate, &to, 1, 0.6f);
        const Vector3 v = *motionGetVelocity(h);
        EXPECT_NEAR(v.x - c.velocity.x, c.expectDv.x, 1e-4f) << c.name;
        EXPECT_NEAR(v.y - c.velocity.y, c.expectDv.y, 1e-4f) << c.name;
        EXPECT_NEAR(v.z - c.velocity.z, c.expectDv.z, 1e-4f) << c.name;
    }
    motionSetFlags(h, flags);
    static PropRecord bare;
    bare = PropRecord{};
    const Vector3 to = {1, 1, 1};
    psiTkMovePropTo(&bare, &to, 1, 0.6f);  // a prop without a body: nothing to push
    EXPECT_EQ(bare.motion, 0u);
}

// Let go with the throw axis up, the crate flies at the nearest guard in the cone: slowly (the
// unit direction) when it is near, at twice its distance when that is above 10; at 0.5 it drops.
TEST_F(TkSample, AThrowAimsAtTheNearestGuardInTheCone) {
    PropRecord* crate = restingCrate();
    ASSERT_NE(crate, nullptr);
    settle(crate);
    standBefore(crate, 2.0f);
    clearTheRoom();
    PropRecord* guard = chrRecords()[1].obj.get();
    ASSERT_NE(guard, nullptr);
    const struct {
        const char* name;
        f32 distance, axis;
        i32 throwKind;  // -1 none, 0 the unit direction, 1 twice the distance
    } cases[] = {{"a guard 3 m away", 3.0f, 1.0f, 0}, {"a guard 8 m away", 8.0f, 1.0f, 1},
                 {"the axis at 0.5", 8.0f, 0.5f, -1}};
    for (const auto& c : cases) {
        r_->powerAim = {1.0f, 0.0f, 0.0f};
        grip(crate);
        hold(20);
        ASSERT_TRUE(r_->psi.inUse) << c.name;
        Vector3 from;
        propGetCentre(&from, p_);
        guard->position[0] = from.x + c.distance - guard->centreOffset[0];
        guard->position[1] = from.y - guard->centreOffset[1];
        guard->position[2] = from.z + 0.3f - guard->centreOffset[2];
        const f32 d = std::hypot(c.distance, 0.3f);
        const Vector3 before = *motionGetVelocity(crate->motion);
        pad()->axis[4] = c.axis;
        currentPlayer = r_;
        psiTelekinesis(&r_->psi, 0, psiPowerDef(PSI_TELEKINESIS));
        pad()->axis[4] = 0.0f;
        const Vector3 v = *motionGetVelocity(crate->motion);
        if (c.throwKind < 0) {
            EXPECT_EQ(v.x, before.x) << c.name << ": dropped, not thrown";
            EXPECT_FALSE(motionGetFlags(crate->motion) & MOTION_THROWN) << c.name;
        } else {
            EXPECT_EQ(v.y, 0.0f) << c.name;
            EXPECT_NEAR(std::hypot(v.x, v.z), c.throwKind ? 2.0f * d : 1.0f, 0.02f) << c.name;
            EXPECT_NEAR(v.z / v.x, 0.3f / c.distance, 0.01f) << c.name << ": towards the guard";
        }
        release(0.0f, 1);
        guard->position[1] = 500.0f;
        settle(crate);
    }
}

// Held on, the lever is pulled once, on the frame the grip's strength (decaying all the while, the
// held lever being kept active) reaches 0.024; the grip keeps it held, so it is not pulled again,
// and once let go the grip decays and frees it.
TEST_F(TkSample, ALeverIsPulledOnceWhenTheGripReachesItsStrength) {
    PropRecord* lever = firstOf(PROP_TYPE_SWITCH);
    ASSERT_NE(lever, nullptr);
    SwitchRecord* sw = switchOf(lever);
    ASSERT_NE(sw, nullptr);
    sw->flags |= 0x1000u;  // the target scan offers only switches marked for the powers
    standBefore(lever, 2.5f);
    grip(lever);
    const i32 on = sw->on;
    std::vector<FlowInput> in(1);
    in[0] = flowKeyDown(KEY_POWER);
    runFrames(in);
    i32 pulled = -1, pulls = 0, last = on;
    f32 strengthBefore = 0.0f, strengthAt = 0.0f;
    for (i32 f = 1; f < 240; ++f) {
        const f32 s0 = lever->tkStrength;
        runFrames(1);
        if (sw->on != last) {
            ++pulls;
            last = sw->on;
            if (pulled < 0) {
                pulled = f, strengthBefore = s0, strengthAt = lever->tkStrength;
                EXPECT_TRUE(sw->flags & 0x8000u) << "held by the power";
            }
        }
    }
    EXPECT_EQ(pulls, 1) << "pulled once while held";
    EXPECT_GT(pulled, 40) << "the grip's decay runs all the while: well over 16 frames";
    EXPECT_LT(pulled, 90);
    EXPECT_LT(strengthBefore, 0.024f);
    EXPECT_GE(strengthAt, 0.024f - 1e-6f);
    release(0.0f, 1);
    for (i32 f = 0; f < 600 && propGetCallback(lever, PSI_TK_SLOT_DECAY); ++f) runFrames(1);
    EXPECT_EQ(propGetCallback(lever, PSI_TK_SLOT_DECAY), nullptr) << "the decay removed itself";
    EXPECT_FALSE(sw->flags & 0x8000u) << "let go once the grip has decayed";
}

// A watcher in the grip is shaken; once the grip is at full strength every frame damages it, and
// with no health left its decay goes. A watcher in state 1 is left alone.
TEST_F(TkSample, AWatcherInTheGripIsDamagedAtFullStrength) {
    static PropRecord cam;
    static u32 record[4];
    cam = PropRecord{};
    cam.type = 512;
    cam.flags = 0x10;  // takes damage
    cam.ext = record;
    propWatcherRestart();
    gameTicks = 1;
    const struct {
        const char* name;
        i32 state;
        f32 strength, health, expectHealth;
        bool decay;
    } cases[] = {
        {"below full strength", 3, 0.029f, 1.0f, 1.0f, true},
        {"at full strength", 3, 0.03f, 1.0f, 0.98f, true},
        {"the last of its health", 3, 0.03f, 0.02f, 0.0f, false},
        {"in state 1", 1, 0.03f, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        propSetCallback(&cam, PSI_TK_SLOT_DECAY, nullptr);
        propWatcherSetState(record, c.state, 0);
        cam.tkStrength = c.strength;
        cam.health = cam.maxHealth = c.health;
        psiTkGrabWatcher(&cam);
        EXPECT_NEAR(cam.health, c.expectHealth, 1e-6f) << c.name;
        EXPECT_EQ(propGetCallback(&cam, PSI_TK_SLOT_DECAY) == psiTkDecayWatcher, c.decay) << c.name;
    }
    EXPECT_EQ(propWatcherGetState(record), 1) << "the watcher in state 1 kept it";
    propWatcherRestart();
}

// With no body record free the gripped pickup is left exactly as it was, and the next grip, with a
// record free again, takes it.
TEST_F(TkSample, APickupGrippedWithTheBodyPoolFullIsLeftAsItWasUntilARecordIsFree) {
    PropRecord* pickup = firstOf(64);
    ASSERT_NE(pickup, nullptr);
    ASSERT_EQ(pickup->motion, 0u);
    PickupRecord* pk = pickupOf(pickup);
    ASSERT_NE(pk, nullptr);
    static PropRecord filler;
    std::vector<u32> taken;
    for (u32 h; (h = motionAlloc(&filler)) != 0;) taken.push_back(h);
    ASSERT_FALSE(taken.empty());
    const PropCallbackFn update = propGetCallback(pickup, PROP_CALLBACK_EARLY_UPDATE);
    const u32 state = pk->state;
    psiTkGrabPickup(pickup);
    EXPECT_EQ(pickup->motion, 0u);
    EXPECT_EQ(propGetCallback(pickup, PSI_TK_SLOT_DECAY), nullptr) << "no decay drives a missing body";
    EXPECT_EQ(propGetCallback(pickup, PROP_CALLBACK_EARLY_UPDATE), update) << "it keeps its update";
    EXPECT_EQ(pk->state, state);
    for (u32 h : taken) motionFree(h);
    psiTkGrabPickup(pickup);
    EXPECT_NE(pickup->motion, 0u);
    EXPECT_EQ(propGetCallback(pickup, PSI_TK_SLOT_DECAY), psiTkDecayPickup);
    EXPECT_EQ(propGetCallback(pickup, PROP_CALLBACK_EARLY_UPDATE), nullptr);
}

// The grip driven directly, frame after frame without the level's own door update: kind 20
// swings both ways within a quarter turn, a locked door stays.
TEST_F(TkSample, AGrippedDoorIsPushedWithinItsLimitsAndALockedOneStays) {
    PropRecord* door = storeDoor();
    ASSERT_NE(door, nullptr);
    DoorRecord* d = doorOf(door);
    ASSERT_EQ(d->kind, DOOR_KIND_HELD);
    CtrlRecord* pad = &ctrlRecords[ctrlPadMap[r_->controller]];
    struct Case {
        const char* name;
        f32 axis;
        u32 locked;
        f32 expectSign;
    } cases[] = {{"pushed one way", 1.0f, 0, 1.0f}, {"and the other", -1.0f, 0, -1.0f}, {"locked", 1.0f, 1, 0.0f}};
    for (const Case& c : cases) {
        d->fraction = 0.0f;
        d->flags = c.locked ? d->flags | DOOR_LOCKED : d->flags & ~DOOR_LOCKED;
        door->tkStrength = 0.0f;
        grip(door);
        gameTicks = 1;
        for (i32 f = 0; f < 2000; ++f) {
            pad->axis[3] = c.axis;
            currentPlayer = r_;
            psiTelekinesis(&r_->psi, f == 0 ? 1 : 2, psiPowerDef(PSI_TELEKINESIS));
        }
        EXPECT_EQ(propGetCallback(door, PSI_TK_SLOT_DECAY), psiTkDecayDoor) << c.name;
        if (c.expectSign == 0.0f) {
            EXPECT_EQ(d->fraction, 0.0f) << c.name;
        } else {
            EXPECT_FLOAT_EQ(d->fraction, c.expectSign * 1.5707964f) << c.name << ": at its limit";
            EXPECT_EQ(d->state, DOOR_CLOSING) << c.name;
        }
        psiTelekinesis(&r_->psi, 0, psiPowerDef(PSI_TELEKINESIS));
        for (i32 f = 0; f < 2000 && propGetCallback(door, PSI_TK_SLOT_DECAY); ++f) psiTkDecayDoor(door, 0);
        EXPECT_EQ(propGetCallback(door, PSI_TK_SLOT_DECAY), nullptr) << c.name;
        EXPECT_EQ(door->tkStrength, 0.0f);
        pad->axis[3] = 0.0f;
    }
    d->flags &= ~DOOR_LOCKED;
}

}  // namespace

// Aimed at with the power selected, the crate gets a target marker from the scan; a flick of the
// look towards the marker takes it, and the grip then lifts it as in the tests above.
TEST_F(TkSample, AFlickTowardsTheCratesMarkerTakesItForTheGrip) {
    PropRecord* crate = restingCrate();
    ASSERT_NE(crate, nullptr);
    settle(crate);
    clearTheRoom();
    standBefore(crate, 3.0f);
    const f32 rest = crate->position[1];
    const PlayerTargetMarker* marker = markerOn(crate, 60);
    ASSERT_NE(marker, nullptr) << "the scan marks the crate while the player aims";
    EXPECT_EQ(playerGetPowerTarget(r_), nullptr) << "nothing is taken before the flick";
    flickTowards(marker);
    ASSERT_EQ(playerGetPowerTarget(r_), crate);
    r_->powerAim = {0.8f, 0.6f, 0.0f};
    hold(120);
    EXPECT_EQ(playerGetPowerTarget(r_), crate) << "the grip keeps the target";
    EXPECT_GT(crate->position[1], rest + 0.5f);
    release(0.0f, 1);
    settle(crate);
    EXPECT_NEAR(crate->position[1], rest, 0.05f);
}

// A let-go object without a body rocks on its corners: its lift is the height a bottom corner
// reaches after the tilt about x and then z, and each rock spends a little of the grip.
TEST_F(TkSample, ALooseObjectRocksOnItsCornerAsItsGripFades) {
    PropRecord* table = firstOf(1, 14);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->motion, 0u);
    const u32 savedTicks = gameLevelTicks;
    for (const u32 clock : {0u, 7u, 31u, 260u, 1001u}) {
        gameLevelTicks = clock;
        table->tkStrength = PSI_TK_FULL;
        propSetCallback(table, PSI_TK_SLOT_DECAY, psiTkWobbleProp);
        const f32 s = table->tkStrength;
        psiTkWobbleProp(table, 0);
        const f32 a = std::max(2.0f * table->halfExtents[0], 1.0f), b = std::max(2.0f * table->halfExtents[2], 1.0f);
        Matrix4 rx, rz, r;
        mtxRotationX(&rx, s * sineTableSin(0.2f * static_cast<f32>(clock)) / a);
        mtxRotationZ(&rz, s * sineTableCos(0.33f * static_cast<f32>(clock)) / b);
        mtxMul(&r, &rx, &rz);
        Vector3 corner = {table->halfExtents[0], 0.0f, table->halfExtents[2]};
        mtxRotateVector(&r, &corner);
        EXPECT_NEAR(table->tkLift, std::fabs(corner.y), 1e-6f) << "clock " << clock;
        EXPECT_LT(table->tkStrength, s) << "clock " << clock;
    }
    gameLevelTicks = savedTicks;
    table->tkStrength = 0.0f;
    propSetCallback(table, PSI_TK_SLOT_DECAY, nullptr);
}

// The store door is taken by the power as the crate is: aimed at with telekinesis selected, the
// scan marks it and a flick takes it; the power held with the look pushed to one side swings it
// open, never past its quarter turn, and the other way likewise. Locked, it is no candidate: the
// scan leaves it unmarked, and gripped all the same it never moves and the target is let go.
TEST_F(TkSample, TheStoreDoorIsTakenThroughTheScanAndPushedByThePower) {
    PropRecord* door = storeDoor();
    ASSERT_NE(door, nullptr);
    DoorRecord* d = doorOf(door);
    ASSERT_EQ(d->kind, DOOR_KIND_HELD);
    ASSERT_EQ(d->fraction, 0.0f) << "shut at the start";
    clearTheRoom();
    // In the second room, 3 units in front of the middle of the door's leaf, facing it, aiming.
    const auto faceTheDoor = [&] {
        playerStandAt(r_, {14.45f, 1.0f, 3.0f});
        r_->facing = r_->turnAngle = p_->yaw = p_->yaw2 = 180.0f;
        std::vector<FlowInput> in(10);
        in[0] = flowKeyDown(KEY_AIM);
        runFrames(in);
    };
    // The power held (pressed in the first frame when `press`) with the look's horizontal axis
    // (axis 3) at `axis3`: the least and the greatest fraction of the door over the frames.
    const auto push = [&](f32 axis3, i32 frames, bool press) {
        std::pair<f32, f32> range = {d->fraction, d->fraction};
        for (i32 f = 0; f < frames; ++f) {
            std::vector<FlowInput> in(1);
            if (f == 0 && press) in[0] = flowKeyDown(KEY_POWER);
            in[0].dx = static_cast<i32>(axis3 * 10.0f * ctrlMouseDivisor());
            runFrames(in);
            range = {std::min(range.first, d->fraction), std::max(range.second, d->fraction)};
        }
        return range;
    };
    constexpr f32 LIMIT = 1.5707964f;
    faceTheDoor();
    const PlayerTargetMarker* marker = markerOn(door, 60);
    ASSERT_NE(marker, nullptr) << "the scan marks the door while the player aims";
    flickTowards(marker);
    ASSERT_EQ(playerGetPowerTarget(r_), door);
    const f32 before = r_->psi.energy;
    const auto [low1, high1] = push(1.0f, 120, true);
    EXPECT_EQ(playerGetPowerTarget(r_), door) << "the grip keeps the door";
    EXPECT_GT(door->tkStrength, 0.02f);
    EXPECT_NE(propGetCallback(door, PSI_TK_SLOT_DECAY), nullptr);
    EXPECT_GT(door->loopSound2, 0) << "the door's loop sound plays";
    EXPECT_NEAR(before - r_->psi.energy, 0.03f * 2.0f, 0.01f) << "0.03 per second";
    EXPECT_GE(low1, -0.01f) << "pushed one way only";
    EXPECT_GT(high1, 1.2f) << "swung well open";
    EXPECT_LE(high1, LIMIT) << "never past its quarter turn";
    const auto [low2, high2] = push(-1.0f, 240, false);
    EXPECT_LT(low2, -1.2f) << "swung through and open the other way";
    EXPECT_GE(low2, -LIMIT);
    EXPECT_LE(high2, LIMIT);
    // Let go: the grip fades, its decay and the loop sound go, and the door swings back shut.
    std::vector<FlowInput> up(600);
    up[0] = flowKeyUp(KEY_POWER);
    runFrames(up);
    EXPECT_EQ(propGetCallback(door, PSI_TK_SLOT_DECAY), nullptr);
    EXPECT_EQ(door->tkStrength, 0.0f);
    EXPECT_EQ(door->loopSound2, 0);
    EXPECT_EQ(d->fraction, 0.0f) << "back shut";

    d->flags |= DOOR_LOCKED;
    currentPlayer = r_;
    playerClearPowerTargetOf(r_);
    faceTheDoor();
    EXPECT_EQ(markerOn(door, 60), nullptr) << "a locked door is no candidate";
    grip(door);
    const auto [low3, high3] = push(1.0f, 120, true);
    EXPECT_EQ(low3, 0.0f) << "a locked door never moves";
    EXPECT_EQ(high3, 0.0f);
    EXPECT_NE(playerGetPowerTarget(r_), door) << "and is let go as the target";
    d->flags &= ~DOOR_LOCKED;
}
