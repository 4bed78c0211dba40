// Telekinesis played on the sample level through the real frame loop: the player grips a crate
// that lies on the floor, lifts it, drops it, throws it, and pushes the store door open.
#include "player/player_fixture.h"

#include "core/ctrl.h"
#include "enemy/event.h"
#include "player/psi.h"
#include "player/psitk.h"
#include "props/door.h"
#include "props/motion.h"

#include <cmath>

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
        in[0].dy = static_cast<i32>(-axis4 * 40.0f);  // the mouse gives 0.025 of the axis a count
        runFrames(in);
    }
    void settle(PropRecord* o) {
        for (i32 i = 0; i < 600 && !motionIsAsleep(o->motion); ++i) runFrames(1);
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

// A door is never the power target the button reaches (the target test refuses doors), so the
// grip is driven directly: kind 20 swings both ways within a quarter turn, a locked door stays.
TEST_F(TkSample, AGrippedDoorIsPushedWithinItsLimitsAndALockedOneStays) {
    PropRecord* door = nullptr;
    PropRecord* a = propGetArray();
    for (i32 i = 0; i < PROP_MAX && !door; ++i)
        if (propIsLive(&a[i]) && doorOf(&a[i]) && doorOf(&a[i])->linkId == STORE_DOOR_TAG) door = &a[i];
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
