// The fight (behaviour 0): the reactions to the player's blows, blocking, the choice of the
// fighting style, the ranged fighter's bands and the hand-over of a fight to the alarm.
#include "enemy/aitest.h"

#include "character/damage.h"
#include "enemy/aicombat.h"
#include "enemy/aigun.h"
#include "enemy/aiint.h"
#include "enemy/aisense.h"

#include <cstring>

namespace {

class AiCombatTest : public AiTest {
protected:
    f32 savedReaction_ = 0.0f;
    void SetUp() override {
        AiTest::SetUp();
        savedReaction_ = g_skillTuning.factor[SKILL_REACTION];
    }
    void TearDown() override {
        g_skillTuning.factor[SKILL_REACTION] = savedReaction_;
        AiTest::TearDown();
    }
    static constexpr i32 SKILL_REACTION = 14;
    // The fighter with the player (slot 0) as its target.
    ChrRecord* fighter(i32 slot, f32 x, f32 z) {
        ChrRecord* c = spawn(slot, x, z, AIB_FIGHT, false);
        if (c) c->target = chrSpawn(0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
        return c;
    }
};

// A melee request as the player's strike sends it: row in word 7, kind in word 8, extra
// seconds in word 9.
struct MeleeRequest {
    u32 w[10];
};
MeleeRequest s_request;

TEST_F(AiCombatTest, APlayersBlowPlaysTheRowsBlockOrHitAndAnyOtherKindPlaysNothing) {
    ChrRecord* c = fighter(1, 0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    struct Case {
        u32 row, kind;
        i32 answer, anim;
    };
    const Case cases[] = {
        {3, 0, -1, 454},    // kick_player blocked: e_block_01
        {1, 2, -1, 591},    // punch_straight_left lands: punchheadf (one hit animation)
        {14, 2, -1, 1295},  // hit1: ugh1
        {15, 0, -1, 1289},  // hit2 blocked: def2
        {3, 1, 0, 0},       // kind 1: nothing
        {0, 2, 0, 0},       // the empty row
    };
    for (const Case& k : cases) {
        aiCombatClearReaction(c);
        c->step = 1;
        std::memset(&s_request, 0, sizeof s_request);
        s_request.w[7] = k.row;
        s_request.w[8] = k.kind;
        EXPECT_EQ(aiCombatHandler(c->obj.get(), AIMSG_PLAYER_MELEE, &s_request, 0), k.answer) << k.row << " " << k.kind;
        EXPECT_EQ(aiCombatBlock(c)->reactionAnim, k.anim) << k.row << " " << k.kind;
        EXPECT_EQ(c->step, k.anim ? AI_COMBAT_REACTION_STEP : 1u) << k.row << " " << k.kind;
    }
    // A row with two hit animations plays one of them; a row with one always its first.
    bool sawFirst = false, sawSecond = false;
    s_request.w[8] = 2;
    for (i32 i = 0; i < 40; ++i) {
        s_request.w[7] = 5;
        aiCombatHandler(c->obj.get(), AIMSG_PLAYER_MELEE, &s_request, 0);
        sawFirst = sawFirst || aiCombatBlock(c)->reactionAnim == 593;
        sawSecond = sawSecond || aiCombatBlock(c)->reactionAnim == 594;
    }
    for (i32 i = 0; i < 10; ++i) {
        s_request.w[7] = 2;
        aiCombatHandler(c->obj.get(), AIMSG_PLAYER_MELEE, &s_request, 0);
        EXPECT_EQ(aiCombatBlock(c)->reactionAnim, 591);
    }
    EXPECT_TRUE(sawFirst && sawSecond);
    EXPECT_EQ(aiCombatHandler(c->obj.get(), AIMSG_PLAYER_MELEE, nullptr, 0), 0) << "a null request";
}

TEST_F(AiCombatTest, AHitWithoutAPartIsBlockedByChanceAndNeverWithAReactionFactorOfZero) {
    ChrRecord* c = fighter(1, 0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    c->weapon = 5;  // armed: the ranged style's thresholds
    auto blocked = [&](i32 tries) {
        i32 n = 0;
        for (i32 i = 0; i < tries; ++i) {
            DamageRecord d{};
            d.hitZone = 0;
            if (aiCombatHandler(c->obj.get(), AIMSG_DAMAGE, &d, 0) == -1) {
                ++n;
                EXPECT_EQ(d.hitZone, 1) << "a blocked hit gets a part";
            }
        }
        return n;
    };
    g_skillTuning.factor[SKILL_REACTION] = 0.0f;
    EXPECT_EQ(blocked(200), 0);
    g_skillTuning.factor[SKILL_REACTION] = 1.0f;
    const i32 n = blocked(200);
    EXPECT_GT(n, 40);
    EXPECT_LT(n, 200);
    // A hit on a part is never blocked.
    DamageRecord d{};
    d.hitZone = 3;
    for (i32 i = 0; i < 50; ++i) EXPECT_EQ(aiCombatHandler(c->obj.get(), AIMSG_DAMAGE, &d, 0), 0);
    // The block counter starts again after five quiet seconds, else counts up.
    c->timers[3] = 6.0f;
    d.hitZone = 0;
    while (aiCombatHandler(c->obj.get(), AIMSG_DAMAGE, &d, 0) != -1) d.hitZone = 0;
    EXPECT_EQ(aiCombatBlock(c)->blockCounter, 1u);
    EXPECT_EQ(c->timers[3], 0.0f);
}

TEST_F(AiCombatTest, TheStyleFollowsTheWeaponAndTheKind) {
    ChrRecord* c = fighter(1, 0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    c->weapon = 0;
    c->handB.gunProp = nullptr;
    EXPECT_EQ(aiGetFightStyle(c->obj.get()), AI_STYLE_HAND_TO_HAND) << "unarmed";
    c->weapon = 5;
    EXPECT_EQ(aiGetFightStyle(c->obj.get()), AI_STYLE_RANGED) << "with a pistol";
    c->kind |= 0x200;
    EXPECT_EQ(aiGetFightStyle(c->obj.get()), AI_STYLE_EVASIVE) << "an evasive kind with a gun";
    c->kind &= ~0x200u;
    c->weapon = 0;
    c->handB.gunProp = c->target;  // a weapon prop in hand B counts as armed
    EXPECT_EQ(aiGetFightStyle(c->obj.get()), AI_STYLE_RANGED);
}

TEST_F(AiCombatTest, TheRangedFighterChoosesItsBandAndKeepsMovingUntilWellInside) {
    ChrRecord* c = fighter(1, 0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    struct Case {
        u32 from;
        f32 dist;
        i32 close;
        i32 changed;
        u32 to;
    };
    const Case cases[] = {
        {0, 15.0f, 0, 1, 6},   // run closer
        {0, 11.0f, 0, 1, 5},   // walk closer
        {0, 5.0f, 0, 1, 1},    // hold and shoot
        {0, 1.0f, 0, 1, 8},    // a player too close: back off
        {0, 5.0f, 1, 1, 8},    // a hand-over's close flag counts as no distance
        {5, 9.7f, 0, 0, 5},    // walking in: not yet 0.6 inside the band
        {5, 9.0f, 0, 1, 1},
        {8, 2.6f, 0, 0, 8},    // backing off: not yet 0.6 past 2.3
        {8, 3.0f, 0, 1, 1},
        {6, 15.0f, 0, 0, 6},   // already running
        {6, 11.0f, 0, 0, 6},   // a runner keeps running through the walk band
    };
    for (const Case& k : cases) {
        c->step = k.from;
        EXPECT_EQ(aiRangedChooseBand(c, k.dist, k.close), k.changed) << k.from << " " << k.dist;
        EXPECT_EQ(c->step, k.to) << k.from << " " << k.dist;
    }
    // A target that is no player is held at close range instead.
    c->target = spawn(2, 1.0f, 0.0f, AIB_RETURN, false)->obj;
    c->step = 0;
    EXPECT_EQ(aiRangedChooseBand(c, 1.0f, 0), 1);
    EXPECT_EQ(c->step, 1u);
    EXPECT_GE(aiCombatBlock(c)->stepWait, 1.5f);
    EXPECT_LT(aiCombatBlock(c)->stepWait, 3.5f);
}

TEST_F(AiCombatTest, ALostTargetWaitsUnlessTheFighterMayStillFire) {
    ChrRecord* c = fighter(1, 0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    c->step = 1;
    c->flags1 |= AI_FLAGS1_MAY_FIRE;
    EXPECT_EQ(aiRangedLostTarget(c, 0), 0);
    c->flags1 &= ~AI_FLAGS1_MAY_FIRE;
    EXPECT_EQ(aiRangedLostTarget(c, 1), 0) << "still sensed";
    EXPECT_EQ(aiRangedLostTarget(c, 0), 1);
    EXPECT_EQ(c->step, 14u);
    EXPECT_GE(aiCombatBlock(c)->stepWait, 0.75f);
    EXPECT_LT(aiCombatBlock(c)->stepWait, 1.75f);
}

// A change of fire mode A restarts the pacing only while no mode B is set; a change of B always
// does, and setting the same mode again keeps the pacing. The guns' aim model is the burst
// request (B before A) with the fire block's shot pair.
TEST_F(AiCombatTest, FireModeChangesRestartThePacingAndTheBurstRequestIsTheAimModel) {
    ChrRecord* c = fighter(1, 0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    PropRecord* o = c->obj.get();
    struct Case {
        bool b;       // mode B (else A)
        i32 mode;
        u8 stateAfter;
        const char* what;
    };
    const Case cases[] = {
        {false, 4, 0, "A changed without B"},
        {false, 4, 2, "A again: kept"},
        {true, 0x14, 0, "B changed"},
        {false, 8, 2, "A changed under B: kept"},
        {true, 0x14, 2, "B again: kept"},
        {true, 4, 0, "B changed again"},
    };
    for (const Case& k : cases) {
        aiSetFireState(&c->fire, 2);
        if (k.b) aiSetFireModeB(o, k.mode, 1.0f, 2.0f);
        else aiSetFireModeA(o, k.mode, 1.0f, 2.0f);
        EXPECT_EQ(c->fire.state, k.stateAfter) << k.what;
    }

    aiGunSetAimForTests(nullptr);
    u32 kind = 0;
    f32 param = 0.0f;
    aiSetBurstA(o, 2, 3.0f);
    AiShotRecord* record = chrGetAimRecord(o, &kind, &param);
    ASSERT_EQ(record, reinterpret_cast<AiShotRecord*>(c->fire.lastPair));
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(param, 3.0f);
    aiSetBurstB(o, 0x800, 4.0f);
    chrGetAimRecord(o, &kind, &param);
    EXPECT_EQ(kind, 0x800u) << "B before A";
    EXPECT_EQ(param, 4.0f);
    EXPECT_EQ(chrGetAimRecord(nullptr, &kind, &param), nullptr);
}

}  // namespace
