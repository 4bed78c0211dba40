// The reactions of the AI core: the default handler's blows, sightings and blasts, the
// reaction to a shot (burning, flinching), the switch's firing reset, the own per-frame
// callback and the player's second pad.
#include "enemy/aitest.h"

#include "anim/animhitreact.h"
#include "character/damage.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "game/stats.h"
#include "player/player.h"
#include "player/psi.h"
#include "weapon/shot.h"

namespace {

class AiReactTest : public AiTest {};

// Records that game records point to live below 4 GiB.
Vector3 s_at, s_dir, s_down;
ChrSpawnDef s_def;

TEST_F(AiReactTest, ABlowOnTheBodyBleedsOnlyAboveItsThreshold) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    s_at = {0.0f, 1.0f, 0.0f};
    s_dir = {1.0f, 0.0f, 0.0f};
    struct Case {
        f32 amount;
        u32 kind;
        f32 blood;  // statistic 28 gained
    };
    const Case cases[] = {{0.4f, 0, 0.0f}, {1.0f, 0, 0.2f}, {1.0f, 0x8, 0.0f}};
    g_gameState = GAME_STATE_PLAYING;  // statistics count only in play
    for (const Case& k : cases) {
        c->kind = k.kind;
        DamageRecord d{};
        d.victim = c->obj;
        d.amount = k.amount;
        d.hitPos = &s_at;
        d.hitNormal = &s_dir;
        const f32 before = statsGet(28, 0);
        shotEmitterSpawnsForTests(nullptr, 0, 1);
        EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_IMPACT, &d, 0), 0);
        EXPECT_NEAR(statsGet(28, 0) - before, k.blood, 1e-5f) << k.amount << " " << k.kind;
        // The impact emitter starts with the drops.
        i32 spawned[4] = {};
        const i32 n = shotEmitterSpawnsForTests(spawned, 4, 1);
        EXPECT_EQ(n, k.blood > 0.0f ? 1 : 0) << k.amount << " " << k.kind;
        if (n == 1) {
            EXPECT_EQ(spawned[0], SHOT_EMITTER_IMPACT);
        }
        EXPECT_FLOAT_EQ(d.amount, k.amount * 0.1f);
    }
    g_gameState = GAME_STATE_LOADING;
    // Knocked down and struck from above: the blow counts more.
    aiSetBehaviourBit(c, AIB_KNOCKED_DOWN);
    aiApplyPendingBehaviour(c->obj.get());
    s_down = {0.0f, -1.0f, 0.0f};
    DamageRecord d{};
    d.amount = 1.0f;
    d.hitNormal = &s_down;
    aiSendMessage(c->obj.get(), AIMSG_IMPACT, &d, 0);
    EXPECT_FLOAT_EQ(d.amount, 0.25f);
}

TEST_F(AiReactTest, ThePlayersSightingCountsBetweenAThirdOfASecondAndThreeSightingTimes) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    g_skillTuning.factor[18] = 1.0f;
    struct Case {
        i32 ago;  // ticks since the previous sighting
        i32 answer;
    };
    const Case cases[] = {{19, 0}, {21, -1}, {180, -1}, {181, 0}};
    for (const Case& k : cases) {
        gameLevelTicks = 1000;
        c->ticks2768[0] = c->ticks2768[1] = 1000 - k.ago;
        // The pre-handler moves the last sighting into the previous one first.
        EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_PLAYER_SEES, nullptr, 0), k.answer) << k.ago;
        EXPECT_EQ(c->ticks2768[1], 1000);
    }
    c->kind = 0x8;
    c->ticks2768[1] = 900;
    EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_PLAYER_SEES, nullptr, 0), 0) << "kinds that are never seen";
    gameLevelTicks = 0;
}

TEST_F(AiReactTest, APsychicBodyWithAChargeSwallowsABlast) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    c->body = 22;
    c->flags3 |= 0x1000;
    s_at = {0.0f, 1.0f, 0.0f};
    DamageRecord d{};
    d.amount = 3.0f;
    d.hitPos = &s_at;
    EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_EXPLOSION_HIT, &d, 0), 0) << "no charge";
    *aiPsiCharge(c) = 0.5f;
    EXPECT_EQ(aiSendMessage(c->obj.get(), AIMSG_EXPLOSION_HIT, &d, 0), 0) << "the chain goes on: the sender sees 0";
    EXPECT_FLOAT_EQ(d.amount, 0.0f);
    EXPECT_FLOAT_EQ(*aiPsiCharge(c), 0.0f);
    EXPECT_FALSE(c->flags3 & 0x1000);
}

i32 incendiaryType() {
    for (i32 i = 0; i < SHOT_TYPES; ++i)
        if (shotTypes[i].flags & 0x200) return i;
    return -1;
}

TEST_F(AiReactTest, AnIncendiaryShotSetsTheCharacterOnFireUnlessItsDefinitionForbids) {
    const i32 fire = incendiaryType();
    ASSERT_GE(fire, 0);
    struct Case {
        u32 defFlags;
        bool burns;
    };
    i32 slot = 1;
    for (const Case& k : {Case{0, true}, Case{0x1000000, false}}) {
        ChrRecord* c = spawn(slot++, 0.0f, 0.0f, AIB_RETURN);
        s_def.w[15] = k.defFlags;
        c->def = &s_def;
        DamageRecord d{};
        d.projType = fire;
        aiOnShot(c->obj.get(), 0, &d);
        EXPECT_EQ(pendWord(c) == aiBit(AIB_ON_FIRE), k.burns) << k.defFlags;
        EXPECT_EQ((c->flags1 & 0x40000) != 0, k.burns);
        EXPECT_EQ(countHeard(AIMSG_HURT) == 0, k.burns) << "a burning character does not flinch";
        heard().clear();
    }
}

// A player holding charm on a character stamps the charm on whoever hears the power message;
// the charmed one also counts its own exposure.
TEST_F(AiReactTest, AHeldCharmOnACharacterStampsTheCharmTick) {
    playerReset();
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN, false);
    ChrRecord* other = spawn(2, 3.0f, 0.0f, AIB_RETURN, false);
    p->psi.power = PSI_CHARM;
    p->psi.owner = p;
    p->powerTarget = c->obj->handle;
    const i32 me = static_cast<i32>(reinterpret_cast<uptr>(c->obj.get()));
    struct Case {
        i32 state;     // the charm handler's step: 1 while held
        i32 stamped;   // the charm tick is the level tick
    };
    for (const Case& k : {Case{0, 0}, Case{1, 1}}) {
        p->psi.state = k.state;
        gameLevelTicks = 500 + k.state;
        c->msgStats[5] = other->msgStats[5] = 0;
        c->msgStats[6] = other->msgStats[6] = 0;
        aiSendMessage(c->obj.get(), AIMSG_PSI, &p->psi, me);
        aiSendMessage(other->obj.get(), AIMSG_PSI, &p->psi, me);
        EXPECT_EQ(static_cast<i32>(c->msgStats[5]), k.stamped ? 501 : 0) << k.state;
        EXPECT_EQ(static_cast<i32>(other->msgStats[5]), k.stamped ? 501 : 0) << "any listener";
        EXPECT_EQ(static_cast<i32>(c->msgStats[6]), k.stamped ? 501 : 0) << "the charmed one's exposure";
    }
    EXPECT_EQ(other->msgStats[6], 0u) << "not the one charmed";
    p->psi.power = -1;
    p->powerTarget = 0;
    gameLevelTicks = 0;
}

// A gun turret whose first word has bit 0 set becomes the target of the fighter it hits.
TEST_F(AiReactTest, ATurretThatHitsAFighterBecomesItsTarget) {
    static u32 turretWords[2][4] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    for (i32 k = 0; k < 2; ++k) {
        PropRecord* turret = propAllocRecord(0, 0);
        ASSERT_NE(turret, nullptr);
        turret->type = 0x200;
        turret->ext = turretWords[k];
        ChrRecord* c = spawn(1 + k, 0.0f, 0.0f, AIB_RETURN);
        DamageRecord d{};
        d.attacker = turret;
        aiOnShot(c->obj.get(), 0, &d);
        EXPECT_EQ(c->target.get() == turret, k == 0) << "turret " << k;
        EXPECT_EQ(pendWord(c) == aiBit(AIB_FIGHT), k == 0) << "turret " << k;
    }
}

TEST_F(AiReactTest, AShotFlinchesUnlessTheHurtIsAnsweredOrATurnPlays) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_INVESTIGATE);
    DamageRecord d{};
    d.projType = 3;
    // Each shot comes long after the last reaction; a flinch asks the handlers first.
    auto shot = [&] {
        c->lastReactionTick = static_cast<i32>(gameLevelTicks) - ANIMHIT_GAP_TICKS;
        aiOnShot(c->obj.get(), 0, &d);
        return countHeard(AIMSG_FLINCH);
    };
    EXPECT_EQ(shot(), 1);
    // A negative flinch value flinches only for the listed projectiles.
    *aiFlinchValue(c) = -1.0f;
    EXPECT_EQ(shot(), 1);
    d.projType = 48;
    EXPECT_EQ(shot(), 2);
    answers().push_back({AIMSG_HURT, -1});
    EXPECT_EQ(shot(), 2);
}

TEST_F(AiReactTest, ASwitchDropsFireModeAAndTheGunStateRequest) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->fire.pose[0] = 3;
    c->fire.count[0] = 4;
    c->fire.countValue[0] = 99;
    c->fire.pose[1] = 2;  // fire mode B stays
    aiSetBehaviourBit(c, AIB_INVESTIGATE);
    aiApplyPendingBehaviour(c->obj.get());
    EXPECT_EQ(c->fire.pose[0], 0);
    EXPECT_EQ(c->fire.count[0], 0);
    EXPECT_EQ(c->fire.countValue[0], 0u);
    EXPECT_EQ(c->fire.pose[1], 2);
}

i32 s_callbackRuns = 0;
void countingCallback(PropRecord*) { ++s_callbackRuns; }
void removingCallback(PropRecord* object) {
    ++s_callbackRuns;
    chrRemove(object);
}

TEST_F(AiReactTest, TheOwnCallbackRunsAfterTheUpdateAndNotForARemovedCharacter) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    s_callbackRuns = 0;
    aiSetFrameCallback(c, countingCallback);
    aiUpdate(c->obj.get());
    EXPECT_EQ(s_callbackRuns, 1);
    // Removed during its update (its own handler removes it when it hears the pre-update).
    ChrRecord* d = spawn(2, 4.0f, 0.0f, AIB_RETURN, false);
    aiSetFrameCallback(d, countingCallback);
    d->msgHandler = [](PropRecord* o, u32 code, void*, i32) -> i32 {
        if (code == AIMSG_PRE_UPDATE) chrRemove(o);
        return 0;
    };
    aiUpdate(d->obj.get());
    EXPECT_EQ(s_callbackRuns, 1);
    // A callback may remove its own character.
    aiSetFrameCallback(c, removingCallback);
    aiUpdate(c->obj.get());
    EXPECT_EQ(s_callbackRuns, 2);
    EXPECT_EQ(c->obj.get(), nullptr);
}

TEST_F(AiReactTest, ThePlayerPadServiceKeepsTheSecondPad) {
    PropRecord* po = chrSpawn(0, 0, 0, 4.2f, 0.0f, 0.0f, 90.0f, -1, 1, 0, 0);
    ASSERT_NE(po, nullptr);
    playerReset();
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    p->chrProp = po;
    ChrRecord* pc = chrRecordOf(po);
    pc->curPad = -1;
    aiSecondPad(pc) = -1;
    aiPlayerPadService();
    EXPECT_EQ(pc->curPad, padFindIndexById(1002));
    EXPECT_GE(aiSecondPad(pc), 0);
    p->chrProp = nullptr;
    playerLevelEnd();
}

}  // namespace
