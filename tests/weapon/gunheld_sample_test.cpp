// The gun in the player's hand on the sample level: the third-person model made when the gun is
// drawn keeps its model instance frame after frame, is posed at the hand's bone and draws; raised,
// it is held before the chest, and its aim follows the posed barrel.
#include "boss/flow_fixture.h"
#include "e2e/aim_raise.h"
#include "e2e/sample_run.h"

#include <cmath>

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "host/null/null_output.h"
#include "mkdata/sample_props.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1, RIFLE = 3, RIFLE_AMMO = 4;
constexpr i32 FIRST_HAND_BONE = 8, SECOND_HAND_BONE = 12;  // the gun of hand 1 hangs on the second

class HeldGunSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    // The pistol given on the sample level and raised on the aim button, posed in the hand.
    void raisePistol(PlayerRecord** player, ChrRecord** character) { raiseGun(PISTOL, PISTOL_AMMO, player, character); }
    void raiseGun(i32 weapon, i32 ammo, PlayerRecord** player, ChrRecord** character) {
        startLevel(setupFor(10));
        runFrames(10);
        PlayerRecord* p = playerGet(0);
        ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
        ASSERT_TRUE(chr && chr->obj && chr->obj->model);
        ASSERT_TRUE(raiseWithAimHeld(p, chr, weapon, ammo, 11, [&](const FlowInput& in) { runFrames({in}); }));
        runFrames(20);  // the gun's pose blended in
        const PropRecord* tp = chr->handB.gunProp.get();
        ASSERT_TRUE(tp && tp->model && tp->model->boneMatrices && (tp->flags & PROP_FLAG_POSED));
        *player = p;
        *character = chr;
    }
    // Recorded draws of one frame.
    size_t drawsOfOneFrame() {
        nullOutputRecord(NULL_RECORD_DRAWS);
        nullOutputClearCalls();
        runFrames(1);
        const size_t n = nullDraws().size();
        nullOutputRecord(0);
        return n;
    }
};

f32 distance(const f32* a, const f32* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

// The pistol taken from its pickup by the start and chosen: the model in the hand is made once,
// keeps the same live instance for the frames after (drawing it used to free it as the worn
// copy of itself), hangs at the hand's bone and adds its draws to the frame.
TEST_F(HeldGunSample, ThePistolTakenFromItsPickupStaysPosedInTheHandAndDraws) {
    startLevel(setupFor(10));
    runFrames(10);
    PlayerRecord* p = playerGet(0);
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    ASSERT_TRUE(chr && chr->obj && chr->obj->model);
    p->pos = {8.0f, 0.0f, 5.0f};  // the pickup's pad
    playerPlaceAtRecord(p);
    runFrames(10);
    ASSERT_TRUE(chr->gunOwned[PISTOL]) << "the pistol picked up";
    chr->weapon = PISTOL;
    PropRecord* tp = nullptr;
    for (i32 f = 0; f < 60 && !tp; ++f) {
        runFrames(1);
        const i32 state = p->gunHand[1].state;
        if (state == GUN_STATE_READY || state == GUN_STATE_LOWERED) tp = chr->handB.gunProp.get();
    }
    ASSERT_TRUE(tp) << "the pistol drawn, with a model in the hand";
    ASSERT_EQ(tp->def, mkdata::SAMPLE_DEF_PISTOL);
    ModelInstance* const instance = tp->model.get();
    ASSERT_TRUE(instance && instance->model);

    for (i32 f = 1; f <= 30; ++f) {
        runFrames(1);
        SCOPED_TRACE(testing::Message() << "frame " << f << " after the draw");
        ASSERT_EQ(chr->handB.gunProp.get(), tp) << "the same prop in the hand";
        ASSERT_TRUE(propIsLive(tp));
        ASSERT_EQ(tp->model.get(), instance) << "the same instance";
        ASSERT_TRUE(instance->model) << "still a model's instance";
        EXPECT_FALSE(tp->flags & PROP_FLAG_HIDDEN);
        EXPECT_TRUE(tp->flags & PROP_FLAG_POSED) << "its matrix made this frame";
        EXPECT_EQ(tp->parentPart, SECOND_HAND_BONE);
        const ModelInstance* body = chr->obj->model.get();
        ASSERT_TRUE(instance->boneMatrices && body->boneMatrices);
        const f32* gun = reinterpret_cast<const Matrix4*>(instance->boneMatrices.get())[0].m + 12;
        const f32* hand = reinterpret_cast<const Matrix4*>(body->boneMatrices.get())[SECOND_HAND_BONE].m + 12;
        EXPECT_LT(distance(gun, hand), 0.3f) << "the gun's origin by the hand's bone";
        EXPECT_TRUE(tp->viewMask & 0xfu) << "seen in the player's view";
    }

    const size_t shown = drawsOfOneFrame();
    tp->flags |= PROP_FLAG_HIDDEN;
    const size_t hidden = drawsOfOneFrame();
    tp->flags &= ~PROP_FLAG_HIDDEN;
    EXPECT_GT(shown, hidden) << "the pistol in the hand is among the frame's draws";
    EXPECT_EQ(drawsOfOneFrame(), shown) << "and draws again when shown";
}

// Raised, the pistol is held out in both hands before the chest, on the body's centre line:
// third-person bullets leave its muzzle along the aim taken from the eyes, so a gun held out
// from one shoulder sent them past the side of a slim target aimed at dead centre.
TEST_F(HeldGunSample, ThePistolRaisedIsHeldInBothHandsBeforeTheChestUnderTheEyes) {
    PlayerRecord* p = nullptr;
    ChrRecord* chr = nullptr;
    raisePistol(&p, &chr);
    if (HasFatalFailure()) return;
    const ModelInstance* body = chr->obj->model.get();
    ASSERT_TRUE(body->boneMatrices);
    // Bone matrices are in the body's own frame: x across it, y up from its feet, z ahead.
    const f32* left = reinterpret_cast<const Matrix4*>(body->boneMatrices.get())[FIRST_HAND_BONE].m + 12;
    const f32* right = reinterpret_cast<const Matrix4*>(body->boneMatrices.get())[SECOND_HAND_BONE].m + 12;
    EXPECT_LT(distance(left, right), 0.08f) << "the two hands together on the grip";
    EXPECT_LT(std::fabs(right[0]), 0.05f) << "before the middle of the chest";
    EXPECT_GT(right[2], 0.4f) << "held out ahead";

    // The muzzle in the world, taken back into the body's frame.
    gunMuzzlePoint(&chr->handB, 0);
    const PropRecord* c = chr->obj.get();
    const f32 yaw = c->yaw * 0.017453292f;
    const f32 dx = chr->handB.muzzle[0] - c->position[0], dz = chr->handB.muzzle[2] - c->position[2];
    const f32 across = dx * std::cos(yaw) - dz * std::sin(yaw), ahead = dx * std::sin(yaw) + dz * std::cos(yaw);
    const f32 up = chr->handB.muzzle[1] - c->position[1];
    EXPECT_LT(std::fabs(across), 0.05f) << "the muzzle on the centre line";
    EXPECT_GT(ahead, 0.5f);
    EXPECT_LT(up, p->eye.y - c->position[1]) << "below the eyes";
    EXPECT_GT(up, p->eye.y - c->position[1] - 0.35f) << "and not far below them";
}

// The third-person gun's aim follows its pose: the posed barrel's forward axis turned by the
// gun's yaw, so a rifle held tilted looks along its barrel, not level along the body's heading.
TEST_F(HeldGunSample, TheMuzzlesAimIsThePosedBarrelTurnedByTheGunsYaw) {
    PlayerRecord* p = nullptr;
    ChrRecord* chr = nullptr;
    raisePistol(&p, &chr);
    if (HasFatalFailure()) return;
    PropRecord* tp = chr->handB.gunProp.get();
    Matrix4* bone = reinterpret_cast<Matrix4*>(tp->model->boneMatrices.get());
    struct Case {
        f32 pitch, yaw;  // degrees: the barrel's tilt in the pose, the gun's heading
    };
    for (const Case k : {Case{0.0f, 0.0f}, Case{30.0f, 0.0f}, Case{-20.0f, 90.0f}, Case{45.0f, -135.0f}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << k.pitch << ", yaw " << k.yaw);
        const f32 a = k.pitch * 0.017453292f, y = k.yaw * 0.017453292f;
        // The barrel (+z) tilted about x by the pitch; rows are the pose's axes.
        mtxIdentity(bone);
        bone->m[5] = std::cos(a), bone->m[6] = std::sin(a);
        bone->m[9] = -std::sin(a), bone->m[10] = std::cos(a);
        tp->yaw = k.yaw;
        Vector3 d = {0, 0, 0};
        gunMuzzleAim(&chr->handB, &d);
        EXPECT_NEAR(d.x, std::cos(a) * std::sin(y), 1e-4f);
        EXPECT_NEAR(d.y, -std::sin(a), 1e-4f) << "tilted as the barrel is";
        EXPECT_NEAR(d.z, std::cos(a) * std::cos(y), 1e-4f);
    }
}

// The rifle raised plays its own aim grid from the rifle's pack, which the level opens for its
// weapon set: held out in both hands like the pistol but up before the eyes, so the muzzle is
// higher than the pistol's.
TEST_F(HeldGunSample, TheRifleRaisedPlaysItsOwnAimGridHeldUpBeforeTheEyes) {
    constexpr u32 RIFLE_AIM_GRID = 615;  // "sniperubix"
    PlayerRecord* p = nullptr;
    ChrRecord* chr = nullptr;
    raiseGun(RIFLE, RIFLE_AMMO, &p, &chr);
    if (HasFatalFailure()) return;
    ASSERT_NE(animGetData(RIFLE_AIM_GRID), nullptr) << "the rifle's pack is open for the level's weapon set";
    const ModelInstance* body = chr->obj->model.get();
    EXPECT_EQ(body->gunPose.poseAnim, RIFLE_AIM_GRID);
    const f32* left = reinterpret_cast<const Matrix4*>(body->boneMatrices.get())[FIRST_HAND_BONE].m + 12;
    const f32* right = reinterpret_cast<const Matrix4*>(body->boneMatrices.get())[SECOND_HAND_BONE].m + 12;
    EXPECT_LT(distance(left, right), 0.08f) << "the two hands together on the stock";

    gunMuzzlePoint(&chr->handB, 0);
    const PropRecord* c = chr->obj.get();
    const f32 yaw = c->yaw * 0.017453292f;
    const f32 dx = chr->handB.muzzle[0] - c->position[0], dz = chr->handB.muzzle[2] - c->position[2];
    const f32 across = dx * std::cos(yaw) - dz * std::sin(yaw), ahead = dx * std::sin(yaw) + dz * std::cos(yaw);
    const f32 up = chr->handB.muzzle[1] - c->position[1], eyes = p->eye.y - c->position[1];
    EXPECT_LT(std::fabs(across), 0.05f) << "the muzzle on the centre line";
    EXPECT_GT(ahead, 0.5f);
    EXPECT_GT(up, eyes - 0.15f) << "up before the eyes";
    EXPECT_LT(up, eyes + 0.05f);
}
