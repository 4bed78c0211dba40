// A body on the sample level: placed a unit above a pad it falls, lands with its landing
// animation and lies on the floor in its lying pose; carried by the player and put down; and
// thrown about as a ragdoll until it lies still.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playercontext.h"
#include "props/body.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/pad.h"

#include <cmath>

namespace {

constexpr i32 ANIM_FALL = 346, ANIM_LAND = 348, ANIM_LYING_FIRST = 102, ANIM_LYING_LAST = 104;

class BodySample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    static i32 anim(PropRecord* p) {
        const AnimTrack* t = animCurrentTrack(p);
        return t ? static_cast<i32>(t->animId) : -1;
    }
    // A body dropped a unit above pad 1002 and lying there in its lying pose, the level running.
    PropRecord* lyingBody(u32 flags = 0) {
        startLevel(setupFor(10));
        runFrames(2);
        const PadRecord* pad = padFindById(1002);
        if (!pad) return nullptr;
        const Vector3 at = {pad->x, pad->y + 1.0f, pad->z};
        PropRecord* b = bodyCreate(0, -1, &at, 0.0f, 0.0f, 0.0f, flags, nullptr, 8, 0);
        for (i32 k = 0; b && k < 120 && !(anim(b) >= ANIM_LYING_FIRST && anim(b) <= ANIM_LYING_LAST); ++k) runFrames(1);
        EXPECT_TRUE(b && anim(b) >= ANIM_LYING_FIRST && anim(b) <= ANIM_LYING_LAST) << "in its lying pose";
        return b;
    }
    // Plays `id` on the body and runs frames until it has finished.
    void playOut(PropRecord* b, i32 id) {
        animPlay(b, id, 0.0f, 1.0f);
        for (i32 k = 0; k < 120 && !animHasFinished(b->model); ++k) runFrames(1);
    }
};

TEST_F(BodySample, ABodyAboveAPadFallsAndLands) {
    startLevel(setupFor(10));
    runFrames(2);
    const PadRecord* pad = padFindById(1002);
    ASSERT_NE(pad, nullptr);
    const Vector3 at = {pad->x, pad->y + 1.0f, pad->z};
    PropRecord* b = bodyCreateEx(0, -1, 0, &at, 0.0f, 0.0f, 0.0f, 0, nullptr, 8, 1, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(bodyOf(b), nullptr);
    bool fell = false, landed = false, lying = false;
    f32 lowest = at.y;
    for (i32 k = 0; k < 120 && !lying; ++k) {
        runFrames(1);
        ASSERT_NE(bodyOf(b), nullptr) << k;
        fell = fell || anim(b) == ANIM_FALL;
        landed = landed || anim(b) == ANIM_LAND;
        lying = anim(b) >= ANIM_LYING_FIRST && anim(b) <= ANIM_LYING_LAST;
        lowest = b->position[1] < lowest ? b->position[1] : lowest;
    }
    EXPECT_TRUE(fell);
    EXPECT_TRUE(landed);
    EXPECT_TRUE(lying);
    EXPECT_NEAR(b->position[1], pad->y, 0.06f);
    EXPECT_GE(lowest, pad->y - 0.06f);
    EXPECT_EQ(bodyOf(b)->drop.state, BODY_LYING);
}

// Picked up, the body rides on the carrier while it carries; let go as the carrier plays its
// forward pickup, it plays its own matching put-down and its sound, waits for the carrier's
// hold to end, and falls from its drop animation back to lying.
TEST_F(BodySample, ACarriedBodyIsPutDownAndFallsFromItsDrop) {
    PropRecord* b = lyingBody();
    ASSERT_NE(b, nullptr);
    PlayerRecord* pl = playerGet(0);
    ASSERT_TRUE(pl && pl->chrProp);
    PropRecord* me = pl->chrProp.get();
    BodyDropRecord* d = bodyGetDropRecord(b);
    ASSERT_NE(d, nullptr);
    const i32 pose = anim(b);
    d->carrier = me;
    d->state = BODY_PICKED_UP;
    d->carry[0] = b->position[0] + 0.2f, d->carry[1] = b->position[1] + 0.8f, d->carry[2] = b->position[2];
    pl->flags |= PLAYER_FLAG_CARRY;
    gameTicks = 1;
    bodyStateUpdate(b);
    EXPECT_EQ(d->state, BODY_CARRIED);
    EXPECT_NEAR(d->carry[0], 0.2f, 1e-4f);  // now the offset still to move
    EXPECT_NEAR(d->carry[1], 0.8f, 1e-4f);
    bodyStateUpdate(b);
    EXPECT_EQ(d->state, BODY_CARRIED) << "still carried";
    // The carrier lets go during its forward pickup: the put-down by the pose it lies in.
    animPlay(me, 367, 0.0f, 1.0f);
    pl->flags &= ~PLAYER_FLAG_CARRY;
    const f32 yaw = b->yaw;
    bodyStateUpdate(b);
    EXPECT_EQ(d->state, BODY_PUTTING_DOWN);
    EXPECT_EQ(anim(b), pose == ANIM_LYING_FIRST ? 375 : pose == ANIM_LYING_LAST ? 377 : 373) << pose;
    EXPECT_EQ(b->yaw, yaw) << "the forward put-down keeps the heading";
    EXPECT_EQ(d->flags & BODY_DROP_NO_FALL, 0u);
    // The carrier's animation does not hold a body: the put-down ends.
    bodyStateUpdate(b);
    EXPECT_EQ(d->state, BODY_PUT_DOWN_ANIM);
    runFrames(5);
    EXPECT_EQ(d->state, BODY_PUT_DOWN_ANIM) << "waits for its drop";
    playOut(b, 381);
    EXPECT_EQ(d->state, BODY_LYING);
    EXPECT_EQ(d->fallVariant, 0);
    // It falls onto the floor it lies on and lies again.
    for (i32 k = 0; k < 120 && !(anim(b) >= ANIM_LYING_FIRST && anim(b) <= ANIM_LYING_LAST); ++k) runFrames(1);
    EXPECT_GE(anim(b), ANIM_LYING_FIRST);
    EXPECT_LE(anim(b), ANIM_LYING_LAST);
}

// The player's drop action: with open floor ahead the body is dropped in front, facing a wall
// close by taller than the drop it goes down behind; the player is left with empty arms.
TEST_F(BodySample, TheDropActionPutsTheCarriedBodyDownInFrontOrBehindAWall) {
    PropRecord* b = lyingBody();
    ASSERT_NE(b, nullptr);
    PlayerRecord* pl = playerGet(0);
    PropRecord* me = pl->chrProp.get();
    ChrRecord* c = chrRecordOf(me);
    ASSERT_NE(c, nullptr);
    BodyDropRecord* d = bodyGetDropRecord(b);
    struct Case {
        const char* where;
        f32 x;  // the player faces the wall at x = 10
        i32 bodyAnim, playerAnim;
    };
    for (const Case k : {Case{"open floor ahead", 5.0f, 381, 371}, Case{"the wall 0.6 ahead", 9.4f, 382, 372}}) {
        SCOPED_TRACE(k.where);
        pl->pos = {k.x, 0.0f, 3.0f};
        pl->facing = 90.0f;
        playerPlaceAtRecord(pl);
        runFrames(1);
        d->carrier = me;
        d->state = BODY_CARRIED;
        c->target = b;
        pl->flags |= PLAYER_FLAG_CARRY;
        currentPlayer = pl;
        EXPECT_TRUE(playerRunAction(PLAYER_ACT_DROP_BODY, 0.0f, 0.0f));
        EXPECT_EQ(anim(b), k.bodyAnim);
        EXPECT_TRUE(animIsCurrent(me, k.playerAnim));
        EXPECT_FALSE(pl->flags & PLAYER_FLAG_CARRY);
        EXPECT_EQ(c->target.get(), nullptr);
        // Off the shoulder the body goes through its put-down to lying again.
        for (i32 f = 0; f < 200 && d->state != BODY_LYING; ++f) runFrames(1);
        EXPECT_EQ(d->state, BODY_LYING);
    }
}

// The first floor a body lies on: one of the kind bodies lie still on, or none at all, and the
// body is not tested for a fall again; on any other it keeps looking.
TEST_F(BodySample, TheFirstFloorDecidesWhetherALyingBodyLooksForAFallAgain) {
    startLevel(setupFor(10));
    runFrames(2);
    const PadRecord* pad = padFindById(1002);
    ASSERT_NE(pad, nullptr);
    const Vector3 onFloor = {pad->x, pad->y, pad->z};
    void* found = nullptr;
    floorGetHeight(&onFloor, 0.4f, 0.5f, &found, nullptr, 0, 0);
    auto* face = static_cast<FloorFace*>(found);
    ASSERT_NE(face, nullptr);
    const u16 kind = face->kind;
    struct Case {
        u16 kind;
        Vector3 at;
        bool stays;
    };
    for (const Case k : {Case{0, onFloor, false}, Case{FLOOR_KIND_BODY_REST, onFloor, true},
                         Case{0, {500.0f, 0.0f, 500.0f}, true}}) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " at x " << k.at.x);
        face->kind = k.kind;
        PropRecord* b = bodyCreate(0, -1, &k.at, 0.0f, 0.0f, 0.0f, 0, nullptr, 8, 0);
        ASSERT_NE(b, nullptr);
        BodyDropRecord* d = bodyGetDropRecord(b);
        d->flags = BODY_DROP_FIRST_FLOOR;
        gameTicks = 1;
        bodyFallUpdate(b);
        EXPECT_EQ((d->flags & BODY_DROP_NO_FALL) != 0, k.stays);
        EXPECT_FALSE(d->flags & BODY_DROP_FIRST_FLOOR);
    }
    face->kind = kind;
}

// Put down with the backward pickup the body turns about; laid to rest it stays put (state 5).
TEST_F(BodySample, ABackwardPutDownTurnsTheBodyAndALaidBodyRests) {
    PropRecord* b = lyingBody();
    ASSERT_NE(b, nullptr);
    PropRecord* me = playerGet(0)->chrProp.get();
    BodyDropRecord* d = bodyGetDropRecord(b);
    const i32 pose = anim(b);
    d->carrier = me;
    d->state = BODY_CARRIED;
    animPlay(me, 368, 0.0f, 1.0f);
    const f32 yaw = b->yaw;
    gameTicks = 1;
    bodyStateUpdate(b);
    EXPECT_EQ(d->state, BODY_PUTTING_DOWN);
    EXPECT_EQ(anim(b), pose == ANIM_LYING_FIRST ? 376 : pose == ANIM_LYING_LAST ? 378 : 374) << pose;
    EXPECT_NEAR(std::fmod(b->yaw - yaw + 360.0f, 360.0f), 180.0f, 1e-3f);
    bodyStateUpdate(b);
    playOut(b, 383);
    EXPECT_EQ(d->state, BODY_PUT_DOWN_STILL);
}

// A turn still to make is made at its rate, in steps, to the last degree, and then the rate goes.
TEST_F(BodySample, ALyingBodyMakesItsTurnAtItsRate) {
    PropRecord* b = lyingBody();
    ASSERT_NE(b, nullptr);
    BodyDropRecord* d = bodyGetDropRecord(b);
    const f32 yaw = b->yaw;
    d->turnRate = 720.0f;  // degrees over one play of its pose
    d->turnLeft = 30.0f;
    gameTicks = 1;
    bodyFallUpdate(b);
    EXPECT_GT(d->turnLeft, 0.0f) << "one step is not the whole turn";
    EXPECT_LT(d->turnLeft, 30.0f);
    for (i32 k = 0; k < 200 && d->turnLeft != 0.0f; ++k) bodyFallUpdate(b);
    EXPECT_EQ(d->turnLeft, 0.0f);
    EXPECT_EQ(d->turnRate, 0.0f);
    EXPECT_NEAR(std::fmod(b->yaw - yaw + 360.0f, 360.0f), 30.0f, 1e-3f);
}

// Grabbed by telekinesis a body becomes a ragdoll; left alone and still for three seconds it
// lies again. One that falls below every room is freed.
TEST_F(BodySample, ARagdollLiesAgainAfterThreeStillSecondsOrIsFreedBelowTheLevel) {
    PropRecord* b = lyingBody();
    ASSERT_NE(b, nullptr);
    BodyDropRecord* d = bodyGetDropRecord(b);
    ASSERT_TRUE(bodyOf(b)->flags & BODY_EVENT_DONE);
    bodyStartRagdoll(b);
    EXPECT_EQ(d->state, BODY_RAGDOLL);
    EXPECT_EQ(d->stillSeconds, 0.0f);
    runFrames(170);  // under three seconds
    EXPECT_EQ(d->state, BODY_RAGDOLL);
    runFrames(20);
    EXPECT_EQ(d->state, BODY_LYING);
    EXPECT_TRUE(d->flags & BODY_DROP_NO_FALL);
    bodyStartRagdoll(b);
    b->position[1] = -500.0f;
    const u32 handle = b->handle;
    runFrames(1);
    EXPECT_TRUE((b->flags & PROP_FLAG_FREE) || b->handle != handle) << "fallen out of the level";
}

}  // namespace
