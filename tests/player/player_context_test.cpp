// The player's context actions on the sample level: the slots offered at the ladder up to the
// ledge, at the door and on a ladder; the blockers; the automatic counters; the body held on
// a ladder or a hang edge; and the ladder taken by walking into it.
#include "player/player_fixture.h"

#include "character/chrmove.h"
#include "anim/anim.h"
#include "camera/camera.h"
#include "core/ctrl.h"
#include "game/stats.h"
#include "host/input.h"
#include "hud/hudprompts.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_walkway.h"
#include "player/playeranim.h"
#include "player/playercontext.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "hud/hudinventory.h"
#include "lv/lvplace.h"
#include "weapon/gundef.h"
#include "world/edges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {


class PlayerContext : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        gameTicks = 1;
        gameTicksF = 1.0f;
        ASSERT_EQ(edgeCount(EDGE_LIST_LADDERS), 3) << "the sample ladders, room 1's first";
        ladder_ = edgeAt(EDGE_LIST_LADDERS, 0);
    }
    void TearDown() override {
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    // Stands the player at a point looking along (lx, lz).
    void place(f32 x, f32 y, f32 z, f32 lx, f32 lz) {
        const Vector3 at = {x, y, z};
        playerSetPosition(r_, &at, 0);
        r_->pos = at;
        r_->lookDir = {lx, 0.0f, lz};
        r_->facing = p_->yaw = std::atan2(lx, lz) * 57.295776f;
        r_->moveMode = PLAYER_MOVE_NORMAL;
        r_->flags = 0;
        r_->flags2 = 0;
        r_->actionAnim = 0;
        r_->aiming = 0;
        r_->fidgetTimer = 0.0f;
        r_->psi.power = -1;
    }
    std::array<u32, PLAYER_ACTION_SLOTS> find() {
        std::array<u32, PLAYER_ACTION_SLOTS> s{};
        playerFindActions(2, s.data());
        return s;
    }
    WallEdge* ladder_ = nullptr;
};

using mkdata::SAMPLE_LADDER_A;
using mkdata::SAMPLE_LADDER_B;

TEST_F(PlayerContext, TheLadderIsOfferedFacingItFromBelowAndWithTheBackToItOnTop) {
    const f32 x = 0.5f * (SAMPLE_LADDER_A[0] + SAMPLE_LADDER_B[0]), z = SAMPLE_LADDER_A[2];
    const f32 c707 = 0.707f, s707 = std::sqrt(1.0f - c707 * c707);
    struct Case {
        const char* what;
        f32 y, dz, lx, lz;
        u32 slot10;
    };
    const Case cases[] = {
        {"below, facing it", 0.0f, 0.6f, 0.0f, -1.0f, PLAYER_ACT_LADDER_ON_BOTTOM},
        {"below, back to it", 0.0f, 0.6f, 0.0f, 1.0f, 0},
        {"below, behind the ladder", 0.0f, -0.6f, 0.0f, -1.0f, 0},
        {"half way: ties go to the bottom", 1.5f, 0.6f, 0.0f, -1.0f, PLAYER_ACT_LADDER_ON_BOTTOM},
        {"on top, flush", 3.0f, -0.6f, 0.0f, 1.0f, PLAYER_ACT_LADDER_ON_TOP},
        {"on top, 0.03 below its top", 2.97f, -0.6f, 0.0f, 1.0f, PLAYER_ACT_LADDER_ON_TOP_FLUSH},
        {"on top, looking along at c = 0.707", 3.0f, -0.6f, s707, c707, PLAYER_ACT_LADDER_ON_TOP},
        {"on top, looking along at c = 0.7", 3.0f, -0.6f, std::sqrt(1.0f - 0.49f), 0.7f, 0},
        {"too far", 0.0f, 1.3f, 0.0f, -1.0f, 0},
    };
    for (const Case& k : cases) {
        place(x, k.y, z + k.dz, k.lx, k.lz);
        const auto s = find();
        EXPECT_EQ(s[PLAYER_SLOT_AUTO], k.slot10) << k.what;
        EXPECT_EQ(playerCandidateEdge(), k.slot10 ? ladder_ : nullptr) << k.what;
    }
}

TEST_F(PlayerContext, OnALadderItsLengthChoosesLetGoOrJumpOff) {
    struct Case {
        f32 length;
        u32 slot1;
    };
    const Case cases[] = {{0.5f, PLAYER_ACT_LADDER_LET_GO}, {0.55f, PLAYER_ACT_LADDER_LET_GO},
                          {0.56f, PLAYER_ACT_LADDER_JUMP_OFF}, {0.44f, PLAYER_ACT_LADDER_JUMP_OFF},
                          {0.0f, PLAYER_ACT_LADDER_JUMP_OFF}};
    for (const Case& k : cases) {
        const f32 a[3] = {2.0f, 0.0f, 5.0f}, b[3] = {2.0f + k.length, 3.0f, 5.0f};
        WallEdge* e = edgeAdd(EDGE_LIST_LADDERS, 0, 0x20, a, b);
        ASSERT_NE(e, nullptr);
        place(2.2f, 1.0f, 5.575f, 0.0f, -1.0f);
        r_->moveMode = PLAYER_MOVE_LADDER;
        r_->flags = PLAYER_FLAG_LADDER;
        r_->edge = e;
        const auto s = find();
        EXPECT_EQ(s[PLAYER_SLOT_USE], k.slot1) << k.length;
        EXPECT_EQ(s[PLAYER_SLOT_STANCE], 0u) << "no stance on a ladder";
    }
}

TEST_F(PlayerContext, BlockersClearTheSlotsAndSomePowersKeepTheirOffer) {
    auto filled = [] {
        std::array<u32, PLAYER_ACTION_SLOTS> s;
        for (i32 k = 0; k < PLAYER_ACTION_SLOTS; ++k) s[k] = 10 + k;
        s[PLAYER_SLOT_POWER] = PLAYER_ACT_POWER_USE;
        return s;
    };
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    struct Case {
        const char* what;
        i32 ticks, power;
        u32 pendingAnim;
        u32 reason, slot9;
    };
    const Case cases[] = {
        {"nothing in force", 1, 2, 0, 0, PLAYER_ACT_POWER_USE},
        {"a paused frame clears even charm", 0, 2, 0, PLAYER_BLOCK_PAUSED, 0},
        {"a pending action keeps charm", 1, 2, 54, PLAYER_BLOCK_ALIGNED, PLAYER_ACT_POWER_USE},
        {"a pending action clears telekinesis", 1, 0, 54, PLAYER_BLOCK_ALIGNED, 0},
        {"a pending action clears the attack power", 1, 7, 54, PLAYER_BLOCK_ALIGNED, 0},
    };
    for (const Case& k : cases) {
        gameTicks = k.ticks;
        r_->psi.power = k.power;
        r_->actionAnim = k.pendingAnim;
        auto s = filled();
        EXPECT_EQ(playerActionsApplyBlockers(2, s.data()), k.reason) << k.what;
        EXPECT_EQ(s[PLAYER_SLOT_POWER], k.slot9) << k.what;
        for (i32 i = 0; i < PLAYER_ACTION_SLOTS; ++i) {
            if (k.reason && i != PLAYER_SLOT_POWER) {
                EXPECT_EQ(s[i], 0u) << k.what << " slot " << i + 1;
            }
        }
        EXPECT_EQ(playerActionsFree(2), k.reason == 0) << k.what;
    }
    r_->actionAnim = 0;
    gameTicks = 1;
}

TEST_F(PlayerContext, AutomaticCountersFireAfterTheirTicksAndABreakResets) {
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    r_->moveStick[0] = 1.0f;
    r_->moveStick[1] = 0.0f;
    i32 fired = 0;
    for (i32 t = 1; t <= 20; ++t) fired += playerAutoActionDue(PLAYER_ACT_HANG_GROUND);
    EXPECT_EQ(fired, 0) << "20 ticks of push";
    EXPECT_TRUE(playerAutoActionDue(PLAYER_ACT_HANG_GROUND)) << "the 21st";
    for (i32 t = 1; t <= 15; ++t) playerAutoActionDue(PLAYER_ACT_HANG_GROUND);
    r_->moveStick[0] = 0.3f;
    EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_HANG_GROUND)) << "the stick let go";
    r_->moveStick[0] = 1.0f;
    for (i32 t = 1; t <= 20; ++t) EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_HANG_GROUND)) << "counting afresh " << t;
    // The ladder: three ticks pushing towards it.
    place(7.25f, 0.0f, 3.1f, 0.0f, -1.0f);
    ASSERT_EQ(find()[PLAYER_SLOT_AUTO], PLAYER_ACT_LADDER_ON_BOTTOM);
    r_->worldStick = {0.0f, 0.0f, -1.0f};
    EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_LADDER_ON_BOTTOM));
    EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_LADDER_ON_BOTTOM));
    EXPECT_TRUE(playerAutoActionDue(PLAYER_ACT_LADDER_ON_BOTTOM));
    r_->worldStick = {0.0f, 0.0f, 1.0f};
    for (i32 t = 0; t < 5; ++t) EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_LADDER_ON_BOTTOM)) << "pulling away";
    // Held animations on the ladder: off the top with the stick up, off the bottom down.
    r_->moveStick[0] = 0.0f;
    r_->moveStick[1] = 0.8f;
    playerSetAnim(309, 0.0f);
    EXPECT_EQ(playerAutoActionDue(PLAYER_ACT_LADDER_OFF_TOP), animGetData(309) != nullptr);
    EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_LADDER_OFF_BOTTOM));
    r_->aiming = 1;
    EXPECT_FALSE(playerAutoActionDue(PLAYER_ACT_LADDER_OFF_TOP)) << "never while aiming";
}

TEST_F(PlayerContext, ClimbAndVaultHeightsAndAFenceWithoutFloorBehind) {
    // Edges on room 1's open floor (clear of the steps up to room 2), facing -z: the player
    // stands 0.4 in front of them looking +z.
    // The climb probe finds the ground below a low edge's top; the vault probe the ground
    // beyond the fence, or nothing under a fence below the room.
    struct Case {
        const char* what;
        f32 y, z, height;
        u32 flags;
        u32 slot10, slot1;
    };
    const Case cases[] = {
        {"climb 0.46", 0.0f, 4.0f, 0.46f, EDGE_FLAG_CLIMBABLE, PLAYER_ACT_CLIMB_UP, 0},
        {"climb 0.5", 0.0f, 4.0f, 0.5f, EDGE_FLAG_CLIMBABLE, PLAYER_ACT_CLIMB_UP, 0},
        {"climb 0.54: the ground is more than 0.5 below its top", 0.0f, 4.0f, 0.54f, EDGE_FLAG_CLIMBABLE, 0, 0},
        {"climb 0.56: no such height", 0.0f, 4.0f, 0.56f, EDGE_FLAG_CLIMBABLE, 0, 0},
        {"climb 2.3: no such height", 0.0f, 4.0f, 2.3f, EDGE_FLAG_CLIMBABLE, 0, 0},
        {"climb 1.0: nothing on top", 0.0f, 4.0f, 1.0f, EDGE_FLAG_CLIMBABLE, 0, 0},
        {"not a climbable edge", 0.0f, 4.0f, 0.5f, 0, 0, 0},
        {"vault 0.95 onto the same floor", 0.0f, 4.0f, 0.95f, EDGE_FLAG_FENCE, PLAYER_ACT_VAULT, 0},
        {"vault 1.05 is too high", 0.0f, 4.0f, 1.05f, EDGE_FLAG_FENCE, 0, 0},
        {"vault 0.94 is too low", 0.0f, 4.0f, 0.94f, EDGE_FLAG_FENCE, 0, 0},
        {"no floor behind the fence: a vault with a fall", -5.0f, 4.0f, 1.0f, EDGE_FLAG_FENCE, 0, PLAYER_ACT_VAULT_DROP},
    };
    for (const Case& k : cases) {
        edgeClear();
        const f32 a[3] = {2.5f, k.y, k.z}, b[3] = {4.5f, k.y + k.height, k.z};
        ASSERT_NE(edgeAdd(EDGE_LIST_CLIMB, 0, k.flags, a, b), nullptr);
        place(3.5f, k.y, k.z - 0.4f, 0.0f, 1.0f);
        const auto s = find();
        EXPECT_EQ(s[PLAYER_SLOT_AUTO], k.slot10) << k.what;
        EXPECT_EQ(s[PLAYER_SLOT_USE], k.slot1) << k.what;
    }
}

TEST_F(PlayerContext, TheBodyIsHeldInFrontOfTheLadder) {
    place(7.1f, 1.2f, 3.5f, 0.0f, -1.0f);
    r_->moveMode = PLAYER_MOVE_LADDER;
    r_->edge = ladder_;
    r_->edgeNeighbour = nullptr;
    r_->edgeBlend = 0.25f;
    f32 stick[2] = {0.0f, -1.0f};
    Vector3 out{};
    playerMovemodeLadderHang(&out, stick, 0.0f);
    EXPECT_NEAR(out.x, 7.1f, 1e-4f);
    EXPECT_NEAR(out.z, SAMPLE_LADDER_A[2] + 0.575f, 1e-4f);
    EXPECT_NEAR(out.y, 1.2f, 1e-4f);
    EXPECT_TRUE(r_->flags & PLAYER_FLAG_LADDER);
    EXPECT_EQ(stick[1], -1.0f) << "a ladder has no end zones";
    EXPECT_EQ(r_->edgeBlend, 0.25f);
}

TEST_F(PlayerContext, HangingEndsZeroThePushAndCornersCarryOver) {
    edgeClear();
    const f32 a0[3] = {2.0f, 2.0f, 5.0f}, b0[3] = {2.6f, 2.0f, 5.0f};
    WallEdge* shortEdge = edgeAdd(EDGE_LIST_HANG, 0, 0, a0, b0);
    place(2.3f, 0.5f, 4.95f, 0.0f, 1.0f);  // the face's outward normal is -z
    r_->moveMode = PLAYER_MOVE_HANG;
    r_->edge = shortEdge;
    ModelInstance* m = p_->model;
    for (AnimTrack* t : {&m->trackA, &m->trackB})
        for (f32& v : t->root) v = 0.0f;
    // A 0.6 face is end zone everywhere: both pushes towards its closed ends are zeroed.
    for (f32 x : {2.05f, 2.25f, 2.35f, 2.55f}) {
        r_->pos = {x, 0.5f, 4.95f};
        f32 towardsB[2] = {0.0f, -1.0f}, towardsA[2] = {0.0f, 1.0f};
        Vector3 out{};
        playerMovemodeLadderHang(&out, x > 2.3f ? towardsB : towardsA, 0.0f);
        EXPECT_EQ(x > 2.3f ? towardsB[1] : towardsA[1], 0.0f) << x;
        EXPECT_NEAR(out.z, 4.95f, 1e-4f) << x;
    }
    // A corner: face 1 along +x (normal -z), face 2 from its end along -z (normal -x).
    edgeClear();
    const f32 a1[3] = {2.0f, 2.0f, 5.0f}, b1[3] = {4.0f, 2.0f, 5.0f}, b2[3] = {4.0f, 2.0f, 3.0f};
    WallEdge* f1 = edgeAdd(EDGE_LIST_HANG, 0, 0, a1, b1);
    WallEdge* f2 = edgeAdd(EDGE_LIST_HANG, 0, 0, b1, b2);
    ASSERT_EQ(f1->nextB.get(), f2);
    const void* linked = nullptr;
    ASSERT_EQ(bgFaceNextLinkedDefault(r_->eyeRoom, f1, 1, &linked, nullptr), 1);
    r_->edge = f1;
    r_->pos = {3.8f, 0.5f, 4.95f};
    f32 stick[2] = {0.0f, -1.0f};
    Vector3 out{};
    playerMovemodeLadderHang(&out, stick, 0.0f);
    EXPECT_EQ(r_->edge.get(), f1) << "not past the end yet";
    EXPECT_EQ(r_->edgeNeighbour.get(), f2);
    EXPECT_NEAR(r_->edgeBlend, (0.45f - 0.2f) / 0.9f, 1e-4f);
    // Facing into face 1 is 360, into face 2 90: the short way is +90 (not -270).
    EXPECT_NEAR(r_->facing, 360.0f + 90.0f * r_->edgeBlend, 1e-3f) << "blended the short way";
    EXPECT_NEAR(p_->yaw, r_->facing, 1e-5f);
    r_->pos = {4.1f, 0.5f, 4.95f};
    playerMovemodeLadderHang(&out, stick, 0.0f);
    EXPECT_EQ(r_->edge.get(), f2) << "pushed past the end: carried over";
    EXPECT_EQ(r_->edgeNeighbour.get(), f1);
    EXPECT_NEAR(out.x, 4.0f - 0.05f, 1e-4f) << "0.05 out from the new face";
    // A face without length leaves the body where it is.
    const f32 p0[3] = {6.0f, 2.0f, 6.0f};
    r_->edge = edgeAdd(EDGE_LIST_HANG, 0, 0, p0, p0);
    r_->pos = {6.2f, 0.5f, 6.3f};
    playerMovemodeLadderHang(&out, stick, 0.0f);
    EXPECT_EQ(out.x, 6.2f);
    EXPECT_EQ(out.z, 6.3f);
}

// The bar along the lip of the ledge's side: offered from the floor below it, the jump takes it
// and the hands hold it; pushed past its bend the body goes round onto the bent run, and at a
// closed end a hand-over-hand cycle's root travel (1.3 along) never carries the body past the
// end: it stops on it.
TEST_F(PlayerContext, TheBarIsTakenFromBelowGoesRoundItsBendAndHoldsTheBodyAtItsEnds) {
    using mkdata::SAMPLE_BAR_BEND;
    using mkdata::SAMPLE_BAR_END;
    using mkdata::SAMPLE_BAR_START;
    ASSERT_EQ(edgeCount(EDGE_LIST_HANG), 2) << "the bar's two faces";
    WallEdge* side = edgeAt(EDGE_LIST_HANG, 0);
    WallEdge* bend = edgeAt(EDGE_LIST_HANG, 1);
    ASSERT_EQ(side->nextB.get(), bend) << "linked at the bend";
    EXPECT_TRUE(side->flags & EDGE_FLAG_BAR);
    const f32 out1 = SAMPLE_BAR_START[0] - 0.05f;  // the hands' line, 0.05 out from the side
    place(SAMPLE_BAR_START[0] - 0.5f, 0.0f, 1.6f, 1.0f, 0.0f);
    currentPlayer = r_;
    const auto slots = find();
    ASSERT_EQ(slots[PLAYER_SLOT_USE2], static_cast<u32>(PLAYER_ACT_HANG_GROUND)) << "the jump up to the bar";
    ASSERT_TRUE(playerRunAction(PLAYER_ACT_HANG_GROUND, 0.0f, 0.0f));
    for (i32 frame = 0; frame < 300 && (playerInActionAnim() || playerActionRequestPending()); ++frame) runFrames(1);
    runFrames(2);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_HANG) << "hanging from the bar";
    EXPECT_EQ(r_->edge.get(), side);
    EXPECT_NEAR(r_->pos.x, out1, 1e-3f) << "the hands on the bar";

    ModelInstance* m = p_->model;
    const auto rootTravel = [&](const Vector3& world) {
        const Vector3 local = pvTurnByYaw(world, -r_->facing);
        for (AnimTrack* t : {&m->trackA, &m->trackB}) t->root[0] = local.x, t->root[1] = 0.0f, t->root[2] = local.z;
    };
    currentPlayer = r_;
    rootTravel({0.0f, 0.0f, 0.0f});
    // Just past the bend, pushing on: carried round onto the bent run.
    r_->pos = {out1, r_->pos.y, SAMPLE_BAR_BEND[2] - 0.1f};
    f32 push[2] = {0.0f, -1.0f};
    Vector3 out{};
    playerMovemodeLadderHang(&out, push, 0.0f);
    EXPECT_EQ(r_->edge.get(), bend) << "round the bend";
    // Near the bent run's closed end the cycle's root travel runs on past it: the body stops at
    // the end, 0.05 out from it.
    r_->pos = {SAMPLE_BAR_END[0] + 0.1f, r_->pos.y, SAMPLE_BAR_END[2] + 0.2f};
    playerMovemodeLadderHang(&out, push, 0.0f);
    rootTravel({-0.92f, 0.0f, -0.92f});
    f32 pushOn[2] = {0.0f, -1.0f};
    playerMovemodeLadderHang(&out, pushOn, 0.0f);
    EXPECT_EQ(r_->edge.get(), bend);
    EXPECT_EQ(pushOn[1], 0.0f) << "no face beyond: the push is dropped";
    const f32 k = 0.05f * 0.70710677f;
    EXPECT_NEAR(out.x, SAMPLE_BAR_END[0] - k, 1e-3f) << "held at the end, not 1.3 past it";
    EXPECT_NEAR(out.z, SAMPLE_BAR_END[2] + k, 1e-3f) << "held at the end, not 1.3 past it";
    // And at the other end, the ledge's front corner, the same travel the other way.
    r_->edge = side;
    r_->edgeNeighbour = nullptr;
    r_->edgeBlend = 0.0f;
    r_->facing = 90.0f;
    r_->pos = {out1, r_->pos.y, SAMPLE_BAR_START[2] - 0.1f};
    rootTravel({0.0f, 0.0f, 1.3f});
    f32 back[2] = {0.0f, 1.0f};
    playerMovemodeLadderHang(&out, back, 0.0f);
    EXPECT_NEAR(out.z, SAMPLE_BAR_START[2], 1e-4f) << "held at the bar's start";
    EXPECT_NEAR(out.x, out1, 1e-4f);
    rootTravel({0.0f, 0.0f, 0.0f});
}

TEST_F(PlayerContext, WalkingIntoTheLadderTakesItAndWClimbsOntoTheLedge) {
    bindMoveKeys(r_);
    runFrames(2);
    // Room 1's ladder up to the ledge, climbed from +z, and the storehall's long one up to the
    // gantry, climbed from -z: from a few steps before the foot, then W to the top.
    struct Case {
        const char* what;
        i32 ladder;
        const f32 *a, *b;
        f32 side;  // the side of the ladder the player comes from, along z
    };
    const Case cases[] = {
        {"room 1's ladder", 0, SAMPLE_LADDER_A, SAMPLE_LADDER_B, 1.0f},
        {"the gantry's ladder", 2, mkdata::SAMPLE_GANTRY_LADDER_A, mkdata::SAMPLE_GANTRY_LADDER_B, -1.0f},
    };
    for (const Case& c : cases) {
        const void* ladder = edgeAt(EDGE_LIST_LADDERS, c.ladder);
        const f32 tx = 0.5f * (c.a[0] + c.b[0]), tz = c.a[2];
        place(tx, c.a[1], tz + 0.8f * c.side, 0.0f, -c.side);
        ASSERT_NE(playerGetView(r_), nullptr);
        // Each frame the key that walks the most towards the foot of the ladder.
        u8 key = 0;
        bool taken = false;
        for (i32 frame = 0; frame < 40 && !taken; ++frame) {
            key = frameTowards(tx, tz, key);
            if (r_->moveMode == PLAYER_MOVE_LADDER) taken = true;
        }
        EXPECT_TRUE(taken) << c.what << " at " << r_->pos.x << ", " << r_->pos.z;
        EXPECT_TRUE(r_->flags & PLAYER_FLAG_LADDER) << c.what;
        EXPECT_EQ(r_->edge.get(), ladder) << c.what;
        // Held still on it, the HUD shows the ladder's button prompt (let go or jump off) of
        // the slot the ladder offers.
        FlowInput still;
        if (key) still.up = {key};
        runFrames({still});
        key = 0;
        runFrames(60);  // a query every 0.3 s, then 20 frames of fading in
        EXPECT_EQ(r_->moveMode, PLAYER_MOVE_LADDER) << c.what;
        u32 offered = 0;
        for (u32 slot : r_->actionSlots)
            if (slot == PLAYER_ACT_LADDER_LET_GO || slot == PLAYER_ACT_LADDER_JUMP_OFF) offered = slot;
        ASSERT_NE(offered, 0u) << c.what << ": the ladder's action in its slot";
        bool shown = false;
        for (const HudPrompt& prompt : hudPromptState()->prompts)
            shown |= prompt.state == PROMPT_SHOWN && prompt.text == playerPromptText(offered) && prompt.text != 0;
        EXPECT_TRUE(shown) << c.what << ": the prompt of action " << offered;
        EXPECT_FALSE(hudPromptsHidden()) << c.what;
        // W climbs it, a rung of 0.5 a step, the hands taking turns.
        FlowInput w;
        w.down = {KEY_W};
        runFrames({w});
        f32 highest = r_->pos.y;
        bool leftHand = false, rightHand = false;
        for (i32 frame = 0; frame < 1500 && r_->moveMode == PLAYER_MOVE_LADDER; ++frame) {
            runFrames(1);
            if (r_->moveMode == PLAYER_MOVE_LADDER) highest = std::max(highest, r_->pos.y);
            leftHand |= animIsCurrent(p_, 305) != 0;
            rightHand |= animIsCurrent(p_, 306) != 0;
        }
        EXPECT_GE(highest, c.a[1] + 1.5f) << c.what << ": climbed";
        EXPECT_LE(highest, c.b[1]) << c.what;
        EXPECT_TRUE(leftHand && rightHand) << c.what << ": the hands take turns";
        // At the flush top the player steps off onto the upper floor.
        for (i32 frame = 0; frame < 300 && playerInActionAnim(); ++frame) runFrames(1);
        EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL)
            << c.what << " at " << r_->pos.x << ", " << r_->pos.y << ", " << r_->pos.z;
        EXPECT_FALSE(r_->flags & PLAYER_FLAG_LADDER) << c.what;
        EXPECT_NEAR(r_->pos.y, c.b[1], 0.05f) << c.what << ": on the upper floor";
        EXPECT_LT((r_->pos.z - c.a[2]) * c.side, 0.0f) << c.what << ": beyond the ladder, on top";
        FlowInput up;
        up.up = {KEY_W};
        runFrames({up});
    }
}

// Keys walk the player into the low wall at the back of room 1, pushing into it vaults it onto
// the floor behind; pushing on into the dock beyond climbs it onto its top.
TEST_F(PlayerContext, PushingIntoTheLowWallVaultsItAndIntoTheDockClimbsIt) {
    using mkdata::SAMPLE_DOCK;
    using mkdata::SAMPLE_LOW_WALL;
    bindMoveKeys(r_);
    runFrames(2);
    const f32 x = 0.5f * (SAMPLE_LOW_WALL.x0 + SAMPLE_LOW_WALL.x1);
    place(x, 0.0f, SAMPLE_LOW_WALL.z - 1.5f, 0.0f, 1.0f);
    u8 key = 0;
    bool vaulted = false;
    f32 nearest = 1e9f;
    for (i32 frame = 0; frame < 240 && !vaulted; ++frame) {
        key = frameTowards(x, SAMPLE_DOCK.z0, key);
        if (r_->pos.z < SAMPLE_LOW_WALL.z) nearest = std::min(nearest, SAMPLE_LOW_WALL.z - r_->pos.z);
        vaulted = animIsCurrent(p_, 403) != 0;   // "jumpfence"
    }
    ASSERT_TRUE(vaulted) << "at " << r_->pos.x << ", " << r_->pos.z << " slot10 " << r_->actionSlots[9];
    EXPECT_GT(nearest, 0.2f) << "the wall holds the body back until the vault";
    for (i32 frame = 0; frame < 120 && playerInActionAnim(); ++frame) key = frameTowards(x, SAMPLE_DOCK.z0, key);
    EXPECT_GT(r_->pos.z, SAMPLE_LOW_WALL.z) << "over the wall";
    EXPECT_NEAR(r_->pos.y, 0.0f, 1e-3f) << "on the floor behind it";
    bool climbed = false;
    for (i32 frame = 0; frame < 300 && !climbed; ++frame) {
        key = frameTowards(x, SAMPLE_DOCK.z1, key);
        climbed = !playerInActionAnim() && std::fabs(r_->pos.y - SAMPLE_DOCK.y) < 1e-3f;
    }
    EXPECT_TRUE(climbed) << "at " << r_->pos.x << ", " << r_->pos.y << ", " << r_->pos.z << " mode " << r_->moveMode;
    EXPECT_GT(r_->pos.z, SAMPLE_DOCK.z0) << "on the dock";
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
}

TEST_F(PlayerContext, TheConsoleStepsPastTheStickThresholdOnceEveryThreeTenths) {
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    r_->moveMode = PLAYER_MOVE_CONSOLE;
    r_->hudWord = 9;
    const i32 start = playerConsoleOption(r_);
    playerWatcherConsoleTick(0.0f, 0.19f);
    EXPECT_EQ(playerConsoleOption(r_), start) << "below 0.2";
    playerWatcherConsoleTick(0.0f, 0.2f);
    const i32 next = playerConsoleOption(r_);
    EXPECT_NE(next, start) << "0.2 steps";
    EXPECT_TRUE(next == 0 || next == 1) << "only the two options the console offers";
    for (i32 t = 0; t < 17; ++t) playerWatcherConsoleTick(0.0f, 1.0f);
    EXPECT_EQ(playerConsoleOption(r_), next) << "held for 17 ticks: still cooling down";
    playerWatcherConsoleTick(0.0f, 1.0f);
    playerWatcherConsoleTick(0.0f, -1.0f);
    EXPECT_EQ(playerConsoleOption(r_), start) << "after 0.3 s the stick steps again";
    for (i32 t = 0; t < 18; ++t) playerWatcherConsoleTick(0.0f, 0.0f);
    playerWatcherConsoleTick(0.0f, -1.0f);
    EXPECT_EQ(playerConsoleOption(r_), next) << "backwards wraps to the other option";
    r_->hudWord = 0;
    for (i32 t = 0; t < 30; ++t) playerWatcherConsoleTick(0.0f, 1.0f);
    EXPECT_EQ(playerConsoleOption(r_), next) << "not on the console panel";
}

// A watcher switch hands the view to its watcher: the body sits at the console (512) with the
// console panel, the look turns the head at a quarter rate within its limits, the move stick is
// held; used again it gives the view back and the switch turns off.
TEST_F(PlayerContext, AWatcherSwitchHandsTheViewOverAndTheLookTurnsTheHeadWithinItsLimits) {
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    static u32 row[25];
    std::memset(row, 0, sizeof row);
    const f32 limits[4] = {-20.0f, 20.0f, -30.0f, 30.0f};
    row[0] = 77;
    row[2] = 12;  // the crate's model
    std::memcpy(&row[11], limits, sizeof limits);
    const void* args[3] = {row, nullptr, nullptr};
    const f32 at[3] = {3.0f, 2.5f, 8.0f};
    PropRecord* cam = propWatcherCreate(args, at, 0.0f);
    ASSERT_NE(cam, nullptr);
    WatcherRecord* w = propWatcherOf(cam);
    ASSERT_NE(w, nullptr);
    static u32 switchRow[24];
    std::memset(switchRow, 0, sizeof switchRow);
    switchRow[0] = 900;
    switchRow[2] = 12;
    switchRow[14] = switchRow[17] = static_cast<u32>(-1);
    const u32 override[2] = {0, 0};
    const void* block[2] = {switchRow, override};
    SwitchRecord* sw = switchOf(switchCreate(block));
    ASSERT_NE(sw, nullptr);
    sw->target = 77;
    switchActWatcher(sw, p_);
    EXPECT_EQ(sw->on, 1);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_CONSOLE);
    EXPECT_EQ(r_->hudWord, 9u) << "the console panel";
    EXPECT_EQ(w->holder.get(), p_);
    EXPECT_EQ(propWatcherHeldBy(p_), cam);
    // Without a lens point in its definition a quarter of the look turns the head.
    w->yaw = w->pitch = 0.0f;
    r_->lookLatch = 0;
    ASSERT_GT(g_playerAimRateX, 0.0f);
    ASSERT_GT(g_playerAimRateY, 0.0f);
    const f32 look[2] = {1.0f, 0.75f}, move[2] = {0.6f, 0.8f};
    f32 stick[2], turn[2];
    PropDef* def = propGetDef(12);
    const u32 savedFlags = def->defFlags;
    def->defFlags = savedFlags | 0x2u;
    playerUpdateSteering(look, move, stick, turn);
    EXPECT_EQ(w->yaw, 0.0f) << "a definition with a lens point does not turn from the console";
    EXPECT_EQ(w->pitch, 0.0f);
    def->defFlags = savedFlags & ~0x402u;
    playerUpdateSteering(look, move, stick, turn);
    EXPECT_EQ(stick[0], 0.0f) << "the body does not move";
    EXPECT_EQ(stick[1], 0.0f);
    const CameraRecord* view = playerGetView(r_);
    const f32 fov = view && view->fov > 0.0f ? view->fov / 60.0f : 1.0f;
    EXPECT_NEAR(w->yaw, -g_playerAimRateX / 60.0f * fov * 0.25f, 1e-4f);
    EXPECT_NEAR(w->pitch, g_playerAimRateY / 60.0f * fov * 0.25f * 0.5f, 1e-4f) << "0.75 is half the vertical range";
    for (i32 t = 0; t < 2000; ++t) playerUpdateSteering(look, move, stick, turn);
    EXPECT_FLOAT_EQ(w->yaw, -30.0f) << "held at the yaw limit";
    EXPECT_FLOAT_EQ(w->pitch, 20.0f) << "held at the pitch limit";
    // Limits a full turn apart wrap the yaw instead.
    w->yawMin = -180.0f;
    w->yawMax = 180.0f;
    for (i32 t = 0; t < 3000; ++t) playerUpdateSteering(look, move, stick, turn);
    EXPECT_GE(w->yaw, -180.0f);
    EXPECT_LE(w->yaw, 180.0f);
    def->defFlags = savedFlags;
    switchActWatcher(sw, p_);
    EXPECT_EQ(sw->on, 0);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r_->hudWord, 0u);
    EXPECT_EQ(w->holder.get(), nullptr);
}

TEST_F(PlayerContext, InventoryKeysWaitForTheFirstSecondAndTheFreeModes) {
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    const u32 savedTicks = gameLevelTicks;
    gameLevelTicks = 59;
    EXPECT_EQ(playerInventoryKeysAllowed(), 0u) << "the first second of game time";
    gameLevelTicks = 60;
    struct Case {
        u32 mode;
        i32 cupboardState;
        u32 allowed;
    };
    const Case cases[] = {{PLAYER_MOVE_NORMAL, 0, 1},  {PLAYER_MOVE_FALL, 0, 0},     {PLAYER_MOVE_CONSOLE, 0, 0},
                          {PLAYER_MOVE_HANG, 0, 0},    {PLAYER_MOVE_LADDER, 0, 1},   {PLAYER_MOVE_ON_GROUND, 0, 0},
                          {PLAYER_MOVE_CUPBOARD, 1, 0}, {PLAYER_MOVE_CUPBOARD, 2, 1}};
    for (const Case& k : cases) {
        r_->moveMode = k.mode;
        r_->cupboardState = k.cupboardState;
        EXPECT_EQ(playerInventoryKeysAllowed(), k.allowed) << std::hex << k.mode << " " << k.cupboardState;
    }
    r_->inventoryLatch = 1;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    EXPECT_EQ(playerInventoryKeysAllowed(), 1u) << "the d-pad let go clears the latch";
    EXPECT_EQ(r_->inventoryLatch, 0u);
    gameLevelTicks = savedTicks;
}

// The d-pad held while projecting sets the latch: back in the body the inventory stays shut
// until the d-pad is let go.
TEST_F(PlayerContext, TheInventoryLatchHoldsFromTheProjectionUntilTheDpadIsLetGo) {
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    const u32 savedTicks = gameLevelTicks;
    gameLevelTicks = 60;
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    const CtrlRecord saved = pad;
    pad.held = JOY_UP1;
    pad.consumed = 0;
    r_->inventoryLatch = 0;
    r_->flags2 |= PLAYER_FLAG2_SPIRIT;
    EXPECT_EQ(playerInventoryKeysAllowed(), 0u) << "projecting";
    EXPECT_EQ(r_->inventoryLatch, 1u);
    r_->flags2 &= ~PLAYER_FLAG2_SPIRIT;
    EXPECT_EQ(playerInventoryKeysAllowed(), 0u) << "back in the body with the d-pad still held";
    pad.held = 0;
    EXPECT_EQ(playerInventoryKeysAllowed(), 1u) << "let go";
    EXPECT_EQ(r_->inventoryLatch, 0u);
    pad = saved;
    gameLevelTicks = savedTicks;
}

// A weapon's hot key, the button of its class, chooses it and opens the weapon list on it; the
// keys of the other classes and the key of the weapon already in hand do nothing.
TEST_F(PlayerContext, AWeaponsHotKeyChoosesItButNotTheOneInHand) {
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    const WeaponSet* set = lvGetWeaponSet();
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->count, 1);
    i32 slot = -1;  // the first weapon of the set that a hand can hold, past the bare hands
    for (i32 i = 0; i < set->count && i < 9 && slot < 0; ++i)
        if (set->weapons[i] > 0 && (heldWeaponGun(set->weapons[i], 0) >= 0 || heldWeaponGun(set->weapons[i], 1) >= 0))
            slot = i;
    ASSERT_GE(slot, 0);
    const i32 w = set->weapons[slot];
    ChrRecord* c = chrRecordOf(p_);
    ASSERT_NE(c, nullptr);
    const u32 savedOwned = c->gunOwned[w];
    const i32 savedWeapon = c->weapon;
    const u32 savedTicks = gameLevelTicks;
    gameLevelTicks = 60;
    c->gunOwned[w] = 1;
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[r_->controller]];
    const CtrlRecord saved = pad;
    const u32 key = heldWeapon(w)->stanceClass;   // the button of the weapon's class
    ASSERT_NE(key, 0u);
    pad.consumed = 0;
    ASSERT_FALSE(ingamemenuIsInventoryOpen());
    c->weapon = 0;
    pad.held = pad.pressed = ((JOY_GUN_0 << 1) | (JOY_GUN_0 << 2) | (JOY_GUN_0 << 3) | (JOY_GUN_0 << 4) | (JOY_GUN_0 << 5)) & ~key;
    playerInventoryKeys();
    EXPECT_FALSE(ingamemenuIsInventoryOpen()) << "the keys of the other classes";
    pad.held = pad.pressed = key;
    c->weapon = w;
    playerInventoryKeys();
    EXPECT_FALSE(ingamemenuIsInventoryOpen()) << "the weapon in hand";
    c->weapon = 0;
    playerInventoryKeys();
    EXPECT_TRUE(ingamemenuIsInventoryOpen()) << "its key opens the weapon list on it";
    ingamemenuCommand(INVENTORY_CLOSE);
    pad = saved;
    c->gunOwned[w] = savedOwned;
    c->weapon = savedWeapon;
    gameLevelTicks = savedTicks;
}

TEST_F(PlayerContext, TheUseSlotAtTheWardrobe) {
    // The wardrobe against the sample hall's back wall: used standing, not crouched, and not
    // even looked for while crawling (only a vent is).
    struct Case {
        const char* what;
        f32 x, y, z, lx, lz;
        u32 flags;
        u32 type, slot1, slot3, prompt;
    };
    const Case cases[] = {
        {"the wardrobe", 27.0f, 1.0f, 8.6f, 0.0f, 1.0f, 0, PROP_TYPE_CUPBOARD, PLAYER_ACT_USE, 0, 640},
        {"the wardrobe, crouched", 27.0f, 1.0f, 8.6f, 0.0f, 1.0f, PLAYER_FLAG_CROUCH, PROP_TYPE_CUPBOARD, 0, 0, 0},
        {"the wardrobe, crawling", 27.0f, 1.0f, 8.6f, 0.0f, 1.0f, PLAYER_FLAG_CRAWL, 0, 0, 0, 0},
        {"nothing in reach", 22.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        place(k.x, k.y, k.z, k.lx, k.lz);
        r_->flags = k.flags;
        const auto s = find();
        PropRecord* prop = playerCandidateProp();
        EXPECT_EQ(prop ? prop->type : 0u, k.type) << k.what;
        EXPECT_EQ(s[PLAYER_SLOT_USE], k.slot1) << k.what;
        EXPECT_EQ(s[PLAYER_SLOT_USE2] == PLAYER_ACT_DOOR_PEEK ? PLAYER_ACT_DOOR_PEEK : 0u, k.slot3) << k.what;
        EXPECT_EQ(playerGetPromptText(), k.prompt) << k.what;
        EXPECT_EQ(r_->useCandidate.get(), prop) << k.what;
    }
}

}  // namespace

namespace {

// The handlers whose work lies with melee, the knife and the powers: the barge and the hip
// throw put the body in their mode and leave the aim; the knife does nothing unaimed; the
// return to the body does nothing in the body.
TEST_F(PlayerContext, BargeKnifeAndReturnHandlers) {
    struct Case {
        u32 action, aiming;
        u32 mode;
    };
    const Case cases[] = {
        {PLAYER_ACT_BARGE, 1, PLAYER_MOVE_MELEE},
        {PLAYER_ACT_KNIFE, 1, PLAYER_MOVE_KNIFE},
        {PLAYER_ACT_KNIFE, 0, PLAYER_MOVE_NORMAL},
    };
    for (const Case& k : cases) {
        place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
        r_->aiming = k.aiming;
        r_->meleeLastHit = 7;
        EXPECT_TRUE(playerRunAction(k.action, 0.0f, 0.0f)) << k.action;
        EXPECT_EQ(r_->moveMode, k.mode) << k.action << " aiming " << k.aiming;
        if (k.mode != PLAYER_MOVE_NORMAL) {
            EXPECT_EQ(r_->aiming, 0u) << k.action;
        }
        if (k.action == PLAYER_ACT_BARGE) {
            EXPECT_EQ(r_->meleeLastHit, 0u);
        }
    }
    place(3.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    EXPECT_TRUE(playerRunAction(PLAYER_ACT_RETURN_TO_BODY, 0.0f, 0.0f));  // neither spirit nor possessing
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
}

}  // namespace
