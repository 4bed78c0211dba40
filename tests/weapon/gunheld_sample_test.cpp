// The gun in the player's hand on the sample level: the third-person model made when the gun is
// drawn keeps its model instance frame after frame, is posed at the hand's bone and draws.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include <cmath>

#include "character/chrrecord.h"
#include "host/null/null_output.h"
#include "mkdata/sample_props.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

namespace {

constexpr i32 PISTOL = 5;
constexpr i32 SECOND_HAND_BONE = 12;  // the bone the gun of hand 1 hangs on

class HeldGunSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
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
