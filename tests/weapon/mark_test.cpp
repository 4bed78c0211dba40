// Fire sprites on the null device under one camera with an identity view-projection: the
// ring and its lists, the tick's ageing and motion, the view rules, the frame and colour
// tables, the clip and room tests, the corner order of the quad and the owner faults.
#include <gtest/gtest.h>

#include "fx/fxview.h"
#include "fx/screendistort.h"
#include "player/player.h"
#include "weapon/mark.h"

namespace {

// Exercises the fire-sprite ring by adding marks, running markTick and markDraw, then reading back
// the lists, the record fields and the recorded quads. The Marks fixture resets the ring, makes
// one room visible, sets one tick per frame and clears currentPlayer, so each case starts from the
// same state. Most drawing cases take a mark from live(), change its age, flags, room or roll
// directly, and draw again. Reading the recorded quads also empties the record, so every read
// covers only the draws since the last one.
i32 listLength(FireSprite* head) {
    i32 n = 0;
    // The cap of 1000 lies well above the ring's 400 records, so a list wrongly linked into a
    // cycle gives a failed count instead of a hang.
    for (FireSprite* m = head; m && n < 1000; m = m->next.get()) ++n;
    return n;
}

class Marks : public FxViewFixture {
protected:
    void SetUp() override {
        FxViewFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on to use a camera that may not be set up.
        if (HasFatalFailure()) return;
        savedPlayer_ = currentPlayer;
        currentPlayer = nullptr;
        markInit();
        cam_->roomVisible[ROOM] = 1;
        ticks(1);
        markDrawnForTests(nullptr, 1);
    }
    void TearDown() override {
        currentPlayer = savedPlayer_;
        FxViewFixture::TearDown();
    }
    // The integer and float tick counts describe the same frame and have to be changed together.
    static void ticks(i32 n) {
        gameTicks = n;
        gameTicksF = static_cast<f32>(n);
    }
    // A world mark in front of the camera, ticked once so that it is live.
    static FireSprite* live(i32 type, f32 lifetime = 1.0f) {
        const Vector3 at = {0, 0, 0.5f}, still = {0, 0, 0};
        FireSprite* m = markAddWorld(type, ROOM, &at, &still, 1.0f, 0.0f, lifetime);
        // Setting the flag by hand stands in for markTick, so the age stays at 0 and no motion is
        // applied before the test sets its own values.
        m->flags |= MARK_LIVE;
        return m;
    }
    static i32 drawn() {
        // Discards quads recorded by earlier draws, so the count returned is that of this markDraw
        // alone.
        markDrawnForTests(nullptr, 1);
        markDraw();
        return markDrawnForTests(nullptr, 1);
    }
    static constexpr i32 ROOM = 1;
    PlayerRecord* savedPlayer_ = nullptr;
};

}  // namespace

TEST_F(Marks, TheRingRecyclesItsOldestRecordAfterUnlinkingIt) {
    FireSprite* first = markAdd(1, ROOM);
    // Starts at 1 because `first` already took a record; the last of these adds fills the ring and
    // wraps the cursor to 0.
    for (i32 i = 1; i < MARK_RING_SIZE; ++i) markAdd(1, ROOM);
    EXPECT_EQ(markCursor(), 0);
    EXPECT_EQ(listLength(markTypeHead(1)), MARK_RING_SIZE);
    FireSprite* next = markAdd(2, ROOM);
    EXPECT_EQ(next, first) << "the 401st mark takes the first one's record";
    EXPECT_EQ(listLength(markTypeHead(1)), MARK_RING_SIZE - 1);
    EXPECT_EQ(markTypeHead(2), next);
    // The reused record now links into type 2's list, so if it had not been unlinked first, a walk
    // of type 1 would still reach it.
    for (FireSprite* m = markTypeHead(1); m; m = m->next.get()) ASSERT_NE(m, first);
}

TEST_F(Marks, AMarkIsDrawnOnlyAfterItsFirstTick) {
    const Vector3 at = {0, 0, 0.5f}, still = {0, 0, 0};
    markAddWorld(1, ROOM, &at, &still, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(drawn(), 0);
    markTick();
    EXPECT_EQ(drawn(), 1);
}

TEST_F(Marks, StartAgesAndLifetimesDecideWhenAMarkGoes) {
    const Vector3 at = {0, 0, 0.5f}, still = {0, 0, 0};
    markAddWorld(1, ROOM, &at, &still, 1.0f, -1.0f, 1.0f);  // still negative after a tick
    markTick();
    EXPECT_EQ(markTypeHead(1), nullptr);
    markAddWorld(1, ROOM, &at, &still, 1.0f, 0.0f, 0.0f);   // a lifetime of 0
    markTick();
    EXPECT_EQ(markTypeHead(1), nullptr);
    // A positive start age begins part-way through the frames and colour keys.
    markAddWorld(1, ROOM, &at, &still, 1.0f, 0.5f, 1.0f);
    markTick();
    ASSERT_NE(markTypeHead(1), nullptr);
    MarkDrawnQuad q;
    markDraw();
    ASSERT_EQ(markDrawnForTests(&q, 1), 1);
    // One tick adds 1/60 to the start age of 0.5, and 0.517 * 7 = 3.62 truncates to frame 3.
    EXPECT_EQ(q.sprite, 199 + 3) << "t = 0.517 of 7 frame steps";
}

TEST_F(Marks, EightFramesRunOverTheFirstSevenAndTheColourKeysInterpolate) {
    FireSprite* m = live(1);
    const struct {
        f32 t;
        i32 sprite;
    } cases[] = {{0.0f, 199}, {0.14f, 199}, {0.143f, 200}, {0.5f, 202}, {0.9999f, 205}};
    for (const auto& c : cases) {
        // With a lifetime of 1 the age is t itself. The frame is t * 7 truncated: 0.14 gives 0.98
        // and frame 0, 0.143 gives 1.001 and frame 1, 0.9999 gives 6.9993 and frame 6.
        m->age = c.t;
        MarkDrawnQuad q;
        markDraw();
        ASSERT_EQ(markDrawnForTests(&q, 1), 1);
        EXPECT_EQ(q.sprite, c.sprite) << c.t;
        EXPECT_LT(q.sprite, 206) << "the eighth frame never shows";
    }
    // Type 1 has seven keys: t = 0.5 lands on key 3 (127, 64, 32, 68); t = 0.25 halfway
    // between keys 1 and 2.
    MarkDrawnQuad q;
    m->age = 0.5f;
    markDraw();
    markDrawnForTests(&q, 1);
    // Seven keys make six steps, so 0.5 * 6 = 3 hits a key exactly. The colour is packed with the
    // first component in the low byte and the fourth in the high byte.
    EXPECT_EQ(q.colour, 68u << 24 | 32u << 16 | 64u << 8 | 127u);
    m->age = 0.25f;
    markDraw();
    markDrawnForTests(&q, 1);
    EXPECT_EQ(q.colour, 68u << 24 | 40u << 16 | 72u << 8 | 127u);
}

TEST_F(Marks, TheQuadTurnsByTheRollAndKeepsItsCornerOrder) {
    FireSprite* m = live(1);
    m->roll = 0.0f;
    MarkDrawnQuad q;
    markDraw();
    ASSERT_EQ(markDrawnForTests(&q, 1), 1);
    // Size 300 capped at 120 at the screen centre (320, 240); no turn: c = 120, s = 0.
    const f32 want[8] = {200, 240, 320, 120, 320, 360, 440, 240};
    for (i32 k = 0; k < 8; ++k) EXPECT_NEAR(q.corners[k], want[k], 0.01f) << k;
    // A quarter turn swaps the roles of c and s.
    m->roll = 1.5707964f;
    markDraw();
    markDrawnForTests(&q, 1);
    // Each corner moves one place clockwise on the screen, left to top and top to right, while its
    // index in the array stays the same.
    const f32 turned[8] = {320, 120, 440, 240, 200, 240, 320, 360};
    for (i32 k = 0; k < 8; ++k) EXPECT_NEAR(q.corners[k], turned[k], 0.5f) << k;
}

TEST_F(Marks, HeatHazeDrawsNoQuadButDistortsTheScreen) {
    live(8);
    fxScreenDistortionCountForTests(1);
    EXPECT_EQ(drawn(), 0);
    EXPECT_EQ(fxScreenDistortionCountForTests(1), 1);
    // Off screen it does neither.
    markClear(-1);
    // The identity matrix leaves w at 1, so z = 5 falls outside the clip volume where the usual
    // 0.5 falls inside.
    const Vector3 behind = {0, 0, 5.0f}, still = {0, 0, 0};
    markAddWorld(8, ROOM, &behind, &still, 1.0f, 0.0f, 1.0f)->flags |= MARK_LIVE;
    markDraw();
    EXPECT_EQ(fxScreenDistortionCountForTests(1), 0);
}

TEST_F(Marks, TheViewRulesPickTheOwnersViewOrTheOthers) {
    const u32 b = 1u << (16 + 0);  // this camera's view bit
    const struct {
        u32 flags;
        bool own;   // the own-view condition
        bool shown;
    } cases[] = {
        {MARK_OWN_COPY | b, true, true},   {MARK_OWN_COPY | b, false, false}, {MARK_OWN_COPY, true, false},
        {MARK_HIDE_OWN | b, true, false},  {MARK_HIDE_OWN | b, false, true},  {MARK_HIDE_OWN, true, true},
        {MARK_ALL_VIEWS, true, true},      {MARK_ALL_VIEWS, false, true},     {MARK_ONLY_OWN | b, false, true},
        {MARK_ONLY_OWN, true, false},      {0, true, false},
    };
    FireSprite* m = live(1);
    for (const auto& c : cases) {
        // The assignment replaces the whole flag word, so MARK_LIVE has to be put back or every
        // case would count 0.
        m->flags = c.flags | MARK_LIVE;
        cam_->flags = c.own ? 0x4u : 0u;
        EXPECT_EQ(drawn(), c.shown ? 1 : 0) << std::hex << c.flags << " own " << c.own;
    }
    // A player in movement mode 0x200 or 0x400 breaks the own-view condition.
    PlayerRecord p{};
    p.moveMode = 0x400;
    currentPlayer = &p;
    cam_->flags = 0x4;
    m->flags = MARK_OWN_COPY | b | MARK_LIVE;
    EXPECT_EQ(drawn(), 0);
    // Only the movement mode changes between the two draws, so the mark's return is due to that
    // alone.
    p.moveMode = 0;
    EXPECT_EQ(drawn(), 1);
}

TEST_F(Marks, AnUnseenRoomHidesAMarkUnlessItIsAnOwnViewCopy) {
    FireSprite* m = live(1);
    m->room = 2;
    EXPECT_EQ(drawn(), 0);
    m->room = MARK_ROOM_ALL;
    EXPECT_EQ(drawn(), 1) << "room 273 is always seen";
    m->room = 2;
    // An own-view copy skips the room test but still has to pass the view rules, hence both this
    // camera's bit and camera flag 0x4.
    m->flags = MARK_OWN_COPY | (1u << 16) | MARK_LIVE;
    cam_->flags = 0x4;
    EXPECT_EQ(drawn(), 1);
}

TEST_F(Marks, APausedFrameNeitherAgesNorMovesAndWorldMarksDriftUp) {
    const Vector3 at = {0, 0, 0.5f}, v = {0.6f, 0, 0};
    FireSprite* m = markAddWorld(0, ROOM, &at, &v, 1.0f, 0.5f, 1.0f);
    // With zero ticks the mark does not even become live, so one added during a pause stays
    // undrawn until time moves again.
    ticks(0);
    markTick();
    EXPECT_EQ(m->age, 0.5f);
    EXPECT_EQ(m->position.x, 0.0f);
    EXPECT_FALSE(m->flags & MARK_LIVE);
    ticks(6);
    markTick();
    // Six ticks give dt = 0.1 and t = 0.6, the age after the tick rather than before it. That
    // makes x = 0.06 and y = 1.8 * 0.36 * 0.1 = 0.0648.
    const f32 dt = 6 * 0.016666668f, t = (0.5f + dt) / 1.0f;
    EXPECT_NEAR(m->position.x, 0.6f * dt, 1e-6f);
    EXPECT_NEAR(m->position.y, 1.8f * t * t * dt, 1e-6f) << "style 0's drift of 1.8";
}

TEST_F(Marks, ClearingByOwnerKeepsOtherOwnersAndResetClearsAll) {
    markAlloc(1, MARK_FOLLOWS, 5, -1);
    markAlloc(1, MARK_FOLLOWS, 6, -1);
    markAlloc(1, MARK_WORLD, -1, -1);
    markAlloc(2, MARK_ON_BONES, 5, 1);
    markClear(5);
    ASSERT_EQ(listLength(markTypeHead(1)), 1);
    EXPECT_EQ(markTypeHead(1)->owner, 6) << "owner 5 and ownerless marks go";
    EXPECT_EQ(markChrHead(5, 1), nullptr);
    // Turns the overlay away from 0 first, so that the later check for 0 shows that the full clear
    // resets it.
    markOverlaySpin();
    EXPECT_GT(markOverlayAngle(), 0.0f);
    markClear(-1);
    EXPECT_EQ(markTypeHead(1), nullptr);
    EXPECT_EQ(markCursor(), 0);
    EXPECT_EQ(markOverlayAngle(), 0.0f);
    for (i32 i = 0; i < MARK_RING_SIZE; ++i) EXPECT_EQ(markRing()[i].kind, MARK_FREE);
}

TEST_F(Marks, AMarkWhoseOwnerIsGoneIsReleasedAndABadBoneRemovesIt) {
    for (i32 kind : {MARK_OWN_VIEW, MARK_OTHERS_VIEW, MARK_FOLLOWS}) {
        markClear(-1);
        FireSprite* m = markAlloc(1, kind, 7, -1);  // no character record holds slot 7 here
        // Starts with a view restriction so that the release can be seen to replace the flags: a
        // mark hidden from one view becomes visible in all of them.
        m->flags = MARK_HIDE_OWN | (1u << 16);
        m->age = 0;
        m->lifetime = 1;
        m->velocity = {0, 0, 0};
        markTick();
        EXPECT_EQ(m->kind, MARK_RELEASED) << kind;
        EXPECT_EQ(m->owner, -1);
        EXPECT_EQ(m->flags, MARK_ALL_VIEWS | MARK_LIVE);
        EXPECT_EQ(markTypeHead(1), m) << "it stays on its type list";
    }
    markClear(-1);
    const f32 offset[3] = {0, 0, 0};
    const Vector3 still = {0, 0, 0};
    FireSprite* b = markAlloc(3, MARK_ON_BONES, 7, 0);
    b->boneA = 40;
    b->boneB = -1;
    b->age = 0;
    b->lifetime = 1;
    (void)offset;
    (void)still;
    // Marks on bones hang on a list per character, which this call ticks. Unlike the kinds above,
    // which are released and live on, a mark with a bad bone is freed at once.
    markTickOnChr(7, 0);
    EXPECT_EQ(b->kind, MARK_FREE) << "a bone outside the owner's model";
    EXPECT_EQ(markChrHead(7, 0), nullptr);
}

TEST_F(Marks, TheFlameTypeIsMostlyTwo) {
    i32 seen[4] = {0, 0, 0, 0};
    for (i32 i = 0; i < 1500; ++i) {
        const i32 t = markPickFlameType();
        // The assertion comes before the count because t indexes a four-entry array; type 1 is not
        // among the accepted results.
        ASSERT_TRUE(t == 0 || t == 2 || t == 3) << t;
        ++seen[t];
    }
    EXPECT_GT(seen[2], seen[0]);
    EXPECT_GT(seen[0], seen[3]);
}
