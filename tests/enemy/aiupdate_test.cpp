// The AI update of one character, the global tick (level functions, shooters, guard-post rows,
// the steering-turn holder) and the movement services.
#include "enemy/aitest.h"

#include "camera/camera.h"
#include "model/obinstance.h"
#include "player/player.h"

#include <cmath>

namespace {

// Adds the player side to the fixture: a case may hang a spawned prop on player 0, so the player
// records are taken down before the base teardown clears the prop registry.
class AiUpdateTest : public AiTest {
protected:
    void TearDown() override {
        // The player record may be absent, hence the check. Its prop pointer is cut first, so the
        // player teardown does not meet a prop that a case spawned.
        if (playerGet(0)) playerGet(0)->chrProp = nullptr;
        playerLevelEnd();
        AiTest::TearDown();
    }
    // A level whose descriptor is part of the program, for the global tick.
    LevelDescriptor* fixedLevel() {
        // The set-up level and the running level are moved together. The base TearDown restores
        // both and invalidates the descriptor, so no case has to undo this.
        g_gameSetupCurrent.level = g_gameRunningLevel = 66;
        return lvGetDescriptor(66);
    }
};

TEST_F(AiUpdateTest, AFrameWithoutTicksOnlyRunsTheVisualUpdate) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    aiSetBehaviourBit(c, AIB_COWER);
    // A non-zero start lets one value show both outcomes: it stays 1.0 through the frame without
    // ticks and drops to 0 at the switch.
    c->behaviourTime = 1.0f;
    setTicks(0);
    aiUpdate(c->obj.get());
    EXPECT_FLOAT_EQ(c->behaviourTime, 1.0f);
    EXPECT_EQ(curWord(c), aiBit(AIB_RETURN)) << "the request waits";
    EXPECT_TRUE(heard().empty());
    setTicks(2);
    aiUpdate(c->obj.get());
    EXPECT_EQ(curWord(c), aiBit(AIB_COWER));
    EXPECT_FLOAT_EQ(c->behaviourTime, 0.0f) << "the switch starts the behaviour's time";
    aiUpdate(c->obj.get());
    EXPECT_FLOAT_EQ(c->behaviourTime, 2.0f / 60.0f) << "advanced by the frame's seconds";
}

// Each case gets its own character in a fresh slot, so no state carries over. The row for AIB_DEAD
// says not killed because it starts dead; the check therefore accepts the dead word for it as
// well.
TEST_F(AiUpdateTest, TheDeadFlagKillsUnlessHeldOrKnockedDown) {
    struct Case {
        i32 behaviour;
        bool killed;
    };
    const Case cases[] = {{AIB_RETURN, true}, {AIB_HELD, false}, {AIB_KNOCKED_DOWN, false}, {AIB_DEAD, false}};
    i32 slot = 1;
    for (const Case& k : cases) {
        ChrRecord* c = spawn(slot++, 0.0f, 0.0f, k.behaviour);
        c->moveMode |= CHR_MOVE_DYING;
        aiUpdate(c->obj.get());
        EXPECT_EQ(curWord(c) == aiBit(AIB_DEAD), k.killed || k.behaviour == AIB_DEAD) << k.behaviour;
    }
}

// Blocked links are disabled only while their character runs its own update.
bool s_linkEnabledDuringUpdate[2];
// Samples the first two links from inside aiUpdate, at the pre-update message. That is the only
// way to see the disabled state, since the links are enabled again by the time the call returns.
i32 linkWatcher(PropRecord*, u32 code, void*, i32) {
    if (code == AIMSG_PRE_UPDATE)
        for (i32 i = 0; i < 2; ++i) s_linkEnabledDuringUpdate[i] = g_pads.links[i].word & PAD_LINK_ENABLED;
    return 0;
}

TEST_F(AiUpdateTest, BlockedLinksAreOffDuringTheOwnUpdateAndStaleHandlesGo) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    ChrRecord* b = spawn(2, 20.0f, 0.0f, AIB_RETURN);
    ChrRecord* d = spawn(3, 30.0f, 0.0f, AIB_RETURN);
    // The link index is word 17 of the object's type record.
    reinterpret_cast<u32*>(b)[17] = 0;
    reinterpret_cast<u32*>(d)[17] = 1;
    // One flipped bit gives a handle that no longer equals the live one of b, as if the object had
    // been replaced since the handle was stored.
    const u32 stale = b->obj->handle ^ 1;
    c->linkHandles[0] = b->obj->handle;
    c->linkHandles[1] = stale;
    c->linkHandles[2] = d->obj->handle;
    c->msgHandler = linkWatcher;
    // Current and target pad must differ here. When they are equal the update releases the links,
    // which is what the second half of the case checks.
    c->curPad = 0;
    c->destPad = 3;
    aiUpdate(c->obj.get());
    EXPECT_FALSE(s_linkEnabledDuringUpdate[0]);
    EXPECT_FALSE(s_linkEnabledDuringUpdate[1]);
    EXPECT_TRUE(g_pads.links[0].word & PAD_LINK_ENABLED) << "given back after the update";
    EXPECT_TRUE(g_pads.links[1].word & PAD_LINK_ENABLED);
    EXPECT_EQ(c->linkHandles[0], b->obj->handle);
    EXPECT_EQ(c->linkHandles[1], 0u) << "a stale handle is dropped";
    EXPECT_EQ(c->linkHandles[2], d->obj->handle);
    // At the route's target pad the links are given back for good.
    c->destPad = c->curPad;
    // The handler sees link 0 enabled this time, so the release comes before the pre-update
    // message and not at the end of the update.
    aiUpdate(c->obj.get());
    EXPECT_TRUE(s_linkEnabledDuringUpdate[0]);
    EXPECT_EQ(c->linkHandles[0], 0u);
    EXPECT_EQ(c->linkHandles[2], 0u);
}

// A character removed during its own update: the later steps leave its record alone, and the
// links it had disabled are given back from the handles read before the dispatch.
i32 removingHandler(PropRecord* object, u32 code, void*, i32) {
    if (code == AIMSG_PRE_UPDATE) {
        ChrRecord* chr = chrRecordOf(object);
        // Changing the handle makes the object fail a comparison with the handle taken earlier.
        // With the stored link handle zeroed too, the record can no longer tell which link to
        // enable again.
        object->handle ^= 0x1;  // the object is freed and reused
        chr->linkHandles[0] = 0;
    }
    return 0;
}

TEST_F(AiUpdateTest, ACharacterRemovedDuringItsUpdateGivesItsLinksBack) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    ChrRecord* b = spawn(2, 20.0f, 0.0f, AIB_RETURN);
    reinterpret_cast<u32*>(b)[17] = 2;
    c->linkHandles[0] = b->obj->handle;
    c->msgHandler = removingHandler;
    c->curPad = 0;
    c->destPad = 3;
    c->flags1 = 0;
    aiUpdate(c->obj.get());
    EXPECT_TRUE(g_pads.links[2].word & PAD_LINK_ENABLED);
}

TEST_F(AiUpdateTest, TheEleventhShooterOfAFrameIsNotNoted) {
    LevelDescriptor* d = fixedLevel();
    ASSERT_NE(d, nullptr);
    // Notes 100 to 110. The tenth, 109, lands at index 9 and 110 is dropped, so the list keeps the
    // earliest shooters.
    for (u32 i = 0; i < 11; ++i) aiNoteShooter(100 + i);
    EXPECT_EQ(aiShooterCount(0), 10);
    EXPECT_EQ(aiShooterAt(0, 9), 109u);
    // List 0 belongs to the current frame and list 1 to the one before; the tick moves the ten
    // entries from 0 to 1.
    aiGlobalTick();
    EXPECT_EQ(aiShooterCount(0), 0) << "a fresh list for the new frame";
    EXPECT_EQ(aiShooterCount(1), 10) << "last frame's shooters";
}

i32 s_calls[3];
void levelFn0() { ++s_calls[0]; }
void levelFn1() { ++s_calls[1]; }
void levelFn2() { ++s_calls[2]; }

// The case edits a descriptor that outlives it, so the table and count are kept and put back at
// the end. The checks after the edit are EXPECTs, which carry on after a failure and so still
// reach the restore.
TEST_F(AiUpdateTest, OneLevelFunctionRunsPerFrameInTurn) {
    LevelDescriptor* d = fixedLevel();
    ASSERT_NE(d, nullptr);
    static Fn32<LevelUpdateFn> fns[3] = {levelFn0, levelFn1, levelFn2};
    const auto keepList = d->aiTickTable;
    const i32 keepCount = d->aiTickCount;
    d->aiTickCount = 0;
    aiGlobalTick();
    EXPECT_EQ(aiLevelFunctionIndex(), 0) << "no functions: the index stays";
    d->aiTickTable = fns;
    d->aiTickCount = 3;
    s_calls[0] = s_calls[1] = s_calls[2] = 0;
    // Four ticks over three functions run 0, 1, 2, 0. The first is called twice, and the index is
    // left at 1, the next one due.
    for (i32 i = 0; i < 4; ++i) aiGlobalTick();
    EXPECT_EQ(s_calls[0], 2);
    EXPECT_EQ(s_calls[1], 1);
    EXPECT_EQ(s_calls[2], 1);
    EXPECT_EQ(aiLevelFunctionIndex(), 1);
    d->aiTickTable = keepList;
    d->aiTickCount = keepCount;
}

TEST_F(AiUpdateTest, AGuardRowOnThePlayersPadMarksItsGuardSeenOnce) {
    ASSERT_NE(fixedLevel(), nullptr);
    playerReset();
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    PropRecord* po = chrSpawn(0, 0, 0, 4.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
    ASSERT_NE(po, nullptr);
    p->chrProp = po;
    static CameraRecord view;
    p->view = &view;
    ChrRecord* player = chrRecordOf(po);
    player->curPad = 1;  // the pad at x 4 it stands on
    ChrRecord* guard = spawn(1, 12.0f, 0.0f, AIB_GUARD_POST);
    aiGuardPostsClear();
    aiGuardPostAdd(2, guard->obj->handle);  // a post elsewhere
    aiGuardPostAdd(1, guard->obj->handle);
    // Cleared so that bit 0 can only come from the tick. The player's current pad is 1, which
    // matches the second row added and leaves the row for pad 2 alone.
    guard->obj->prevViewMask = 0;
    aiGlobalTick();
    EXPECT_TRUE(guard->obj->prevViewMask & 1) << "seen in the player's view";
    ASSERT_EQ(aiGuardPostCount(), 1) << "the row is used up";
    EXPECT_EQ(aiGuardPostAt(0)->pad, 2);
    guard->obj->prevViewMask = 0;
    aiGlobalTick();
    EXPECT_FALSE(guard->obj->prevViewMask & 1);
    p->view = nullptr;
}

TEST_F(AiUpdateTest, TheHundredAndFirstGuardRowIsRefused) {
    aiGuardPostsClear();
    // The handles run from 1000 to 1100 and name no spawned object. The hundredth row, index 99,
    // holds 1099, and 1100 is turned away without replacing an earlier row.
    for (i32 i = 0; i < 101; ++i) aiGuardPostAdd(i % 4, 1000u + static_cast<u32>(i));
    EXPECT_EQ(aiGuardPostCount(), 100);
    EXPECT_EQ(aiGuardPostAt(99)->handle, 1099u);
}

// A slot qualifies when flag 0x1 is clear, or when 0x400 is set beside it. The search starts after
// the present holder: from 1 it skips 2 and takes 3, and from 3 it wraps round to 1.
TEST_F(AiUpdateTest, TheSteeringHolderIsTheNextQualifyingSlotWrappingOnce) {
    ASSERT_NE(fixedLevel(), nullptr);
    ChrRecord* a = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    ChrRecord* b = spawn(2, 4.0f, 0.0f, AIB_RETURN);
    ChrRecord* c = spawn(3, 8.0f, 0.0f, AIB_RETURN);
    b->flags3 |= 0x1;  // steering held: passed by
    c->flags3 |= 0x1 | 0x400;  // held, but with a steering flag
    aiSetSteerTurnHolder(1);
    aiChooseSteerTurn();
    EXPECT_EQ(aiSteerTurnHolder(), 3);
    aiChooseSteerTurn();
    EXPECT_EQ(aiSteerTurnHolder(), 1) << "wrapped to the first qualifying slot";
    // Now all three slots have 0x1 without 0x400, so the search must end after one round and keep
    // the old holder.
    a->flags3 |= 0x1;
    c->flags3 &= ~0x400u;
    aiChooseSteerTurn();
    EXPECT_EQ(aiSteerTurnHolder(), 1) << "none qualifies: unchanged";
}

TEST_F(AiUpdateTest, TheRotatingSlotRunsOverTheAiSlots) {
    ASSERT_NE(fixedLevel(), nullptr);
    spawn(1, 0.0f, 0.0f, AIB_RETURN);
    spawn(2, 4.0f, 0.0f, AIB_RETURN);
    // Player 0 takes slot 0, so the rotation starts at 1. The two spawns raised the AI slot count
    // to 2, which gives the sequence 1, 2, 1.
    aiFrameReset();
    EXPECT_EQ(aiRotatingSlot(), 1);
    aiGlobalTick();
    EXPECT_EQ(aiRotatingSlot(), 2);
    aiGlobalTick();
    EXPECT_EQ(aiRotatingSlot(), 1);
}

// ---- Movement ----------------------------------------------------------------------------------------

f32 s_turnAnswer = 0.0f;
// Writes the turn in degrees through the argument and answers -1 to have it applied; other
// messages get 0.
i32 turnAnswerer(PropRecord*, u32 code, void* argPtr, i32) {
    if (code != AIMSG_TURN) return 0;
    *static_cast<f32*>(argPtr) = s_turnAnswer;
    return -1;
}

TEST_F(AiUpdateTest, TheTurnIsCutToTheHeadingAndSmallAnsweredTurnsAreDropped) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_PURSUE, false);
    PropRecord* o = c->obj.get();
    c->flags2 |= 0x200;  // busy: the default handler gives no turn, the turn rate does
    o->yaw = o->yaw2 = 0.0f;
    // A point 10 away at a heading of 5 degrees. Sine goes to x and cosine to z, so heading 0
    // looks along +z; the factor is pi / 180.
    c->aiPos[0] = 10.0f * std::sin(5.0f * 0.017453292f);
    c->aiPos[2] = 10.0f * std::cos(5.0f * 0.017453292f);
    aiTurnService(o);
    EXPECT_NEAR(c->moveTurnDiff, 5.0f, 1e-3f);
    EXPECT_NEAR(o->yaw2, 5.0f, 1e-3f) << "6.5 degrees cut to the 5 of the heading";
    o->yaw = o->yaw2 = 0.0f;
    c->aiPos[0] = 10.0f, c->aiPos[2] = 10.0f;
    aiTurnService(o);
    EXPECT_NEAR(o->yaw2, 6.5f, 1e-3f) << "a whole step towards 45 degrees";
    // An answer of -1 applies the handler's turn only above 0.1 x ticks.
    c->msgHandler = turnAnswerer;
    // With two ticks the threshold is 0.2 degrees: the answer of 0.1 is dropped and 0.3 is applied
    // in full.
    setTicks(2);
    o->yaw = o->yaw2 = 0.0f;
    s_turnAnswer = 0.05f * 2.0f;
    aiTurnService(o);
    EXPECT_FLOAT_EQ(o->yaw2, 0.0f);
    s_turnAnswer = 0.3f;
    aiTurnService(o);
    EXPECT_FLOAT_EQ(o->yaw2, 0.3f);
}

// The factor for 61, 1.0 and 1.4 is about 1.42. Two negative inputs give the same positive factor,
// and a zero in either place gives the neutral 1.
TEST_F(AiUpdateTest, SpeedMatchByTheCyclesDisplacement) {
    EXPECT_FLOAT_EQ(aiSpeedMatch(61, 1.0f, 1.4f), 61.0f * 1.4f / 60.06006f);
    EXPECT_FLOAT_EQ(aiSpeedMatch(61, -1.0f, -1.4f), 61.0f * 1.4f / 60.06006f);
    EXPECT_FLOAT_EQ(aiSpeedMatch(61, 1.0f, 0.0f), 1.0f) << "no demand";
    EXPECT_FLOAT_EQ(aiSpeedMatch(61, 0.0f, 1.4f), 1.0f) << "no displacement: no division by it";
}

TEST_F(AiUpdateTest, AFallClampsItsSpeed) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_PURSUE, false);
    PropRecord* o = c->obj.get();
    c->moveMode |= CHR_MOVE_FALLING;
    o->position[1] = 50.0f;
    o->velocity[0] = 0.1f, o->velocity[2] = 0.0f;
    setTicks(2);
    // Thirty steps of two ticks are enough to reach the limit of -0.2, and the start height of 50
    // leaves room for the drop.
    for (i32 i = 0; i < 30; ++i) aiFallStep(o);
    EXPECT_FLOAT_EQ(c->fallSpeed, -0.2f);
    EXPECT_TRUE(c->moveMode & CHR_MOVE_FALLING) << "nothing below: still falling";
    // Animation 320 has a lower limit. A single step brings the speed from -0.2 straight to -0.12,
    // so the clamp also slows a fall that is already faster.
    o->model->trackA.animId = 320;  // sliding
    aiFallStep(o);
    EXPECT_FLOAT_EQ(c->fallSpeed, -0.12f);
}

TEST_F(AiUpdateTest, NoRootMotionOnStillGroundMovesNothingButTheSpeedStillRamps) {
    ChrRecord* c = spawn(1, 2.0f, 3.0f, AIB_PURSUE, false);
    PropRecord* o = c->obj.get();
    // With no root displacement the position must stay at (2, 3), while the speed still climbs by
    // one step of 0.25 from 0 towards 1.4.
    o->model->trackA.rootDelta[0] = o->model->trackA.rootDelta[1] = o->model->trackA.rootDelta[2] = 0.0f;
    c->moveSpeed = 1.4f;
    c->speedNow = 0.0f;
    c->speedAccel = 0.25f;
    chrSetMoveMode(o, CHR_MOVE_FORWARDS);
    aiMoveByAnimation(o);
    EXPECT_FLOAT_EQ(o->position[0], 2.0f);
    EXPECT_FLOAT_EQ(o->position[2], 3.0f);
    EXPECT_FLOAT_EQ(c->speedNow, 0.25f);
}

}  // namespace
