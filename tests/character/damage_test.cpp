// Damage: the table and falloff, the gates of damageApply, character damage with its cries
// and death, explosions and destructible props.
#include "model/obinstance_fixture.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aidamage.h"
#include "game/game.h"
#include "model/ob.h"
#include "player/player.h"
#include "player/playerdamage.h"
#include "props/destructhooks.h"
#include "props/destructible.h"
#include "props/motion.h"
#include "props/prop.h"
#include "weapon/shot.h"
#include "weapon/shotexplode.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Feeds hand-built hit records to the damage code and checks the health, shields, cries, flags and
// prop looks that come out against worked numbers. A fixture test usually spawns characters or
// props, fills a record through hit or shot, passes it to damageApply or to one narrower step, and
// reads the victim afterwards. The damage code takes game mode, clock, skill and body sounds from
// globals, so the fixture sets these before a test and puts the game setup and sounds back after
// it. Cries are captured by a recorder callback into a vector that is emptied before each fixture
// test.
constexpr i32 DEF_HUMAN = 0, DEF_BARREL = 40;

// One cry as reported by the damage code. Kind 2 is a pain cry, expected with range 15, and kind
// 82 a death cry, expected with range 25.
struct Cry {
    const PropRecord* speaker;
    i32 sound, kind;
    f32 range;
};
// These lists live at namespace scope because the recorder lambdas capture nothing and so cannot
// reach members of the fixture. They outlive a test, which is why SetUp has to clear them.
std::vector<Cry> s_cries;
std::vector<i32> s_playerCalls;
std::vector<i32> s_aiCalls;

// Gives the tests a running one-player story game with a known skill, clock and random seed, a
// character definition and a speech set of its own. Tests change the globals freely, since the
// next SetUp assigns them again.
class DamageTest : public ObInstanceFixture {
protected:
    GameSetup savedSetup_{};
    ChrSpeechSet speech_{};
    // The body table is global, so its own speech set is kept here while body 0 points at speech_.
    Ptr32<ChrSpeechSet> savedSpeech_;

    // The base fixture goes first, and the game setup is saved before any field of it is
    // overwritten, or TearDown would restore the test's values.
    void SetUp() override {
        ObInstanceFixture::SetUp();
        savedSetup_ = g_gameSetupCurrent;
        propRegistryClear();
        propReset();
        g_gameState = GAME_STATE_PLAYING;
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.playerCount = 1;
        // Mode 2 is the story game, where a hit by one AI on another is scaled by 0.3. Tests of
        // the other rules switch to mode 1.
        g_gameSetupCurrent.gameMode = 2;
        g_gameSetupCurrent.skill = 1;
        g_gameSetupCurrent.flags = 0;
        gameApplySkill();
        chrAllocRecords();
        PropDef* d = propGetDef(DEF_HUMAN);
        d->type = PROP_TYPE_CHR;
        d->model = makeModel(2);
        d->model->scale = 1.0f;
        d->modelName = nullptr;
        // damageApply does nothing in a frame of zero ticks, as GatesOfObjects checks, so the
        // frame must have a length for hits to count.
        gameTicks = 1;
        // The clock starts well past the 30-tick gap between pain cries, so the first hit of a
        // test is free to cry out.
        gameLevelTicks = 1000;
        randSeed(7);
        g_damageMode = 0;
        g_damageInvulnerable = 0;
        savedSpeech_ = g_chrBodies[0].speechSet;
        // Pain sounds are 600 to 602 and death sounds 700 and 701, with the other slots zero. The
        // number alone then tells a test which list a cry was picked from, and that no empty slot
        // was chosen.
        for (i32 i = 0; i < 18; ++i) speech_.sounds[i] = static_cast<i16>(i < 3 ? 600 + i : 0);
        for (i32 i = 0; i < 6; ++i) speech_.sounds2[i] = static_cast<i16>(i < 2 ? 700 + i : 0);
        g_chrBodies[0].speechSet = &speech_;
        s_cries.clear();
        s_playerCalls.clear();
        s_aiCalls.clear();
        damageSetCryRecorderForTests([](const PropRecord* p, i32 sound, i32 kind, f32 range) {
            s_cries.push_back({p, sound, kind, range});
        });
        playerSetDamageCallRecorderForTests([](i32 kind, f32, f32) { s_playerCalls.push_back(kind); });
        aiSetDamageCallRecorderForTests([](i32 kind, PropRecord*, f32) { s_aiCalls.push_back(kind); });
    }
    // Undoes SetUp before the base fixture is torn down. The speech set has to be put back because
    // speech_ dies with this object and body 0 would be left pointing at freed memory.
    void TearDown() override {
        damageSetCryRecorderForTests(nullptr);
        playerSetDamageCallRecorderForTests(nullptr);
        aiSetDamageCallRecorderForTests(nullptr);
        g_chrBodies[0].speechSet = savedSpeech_;
        chrActiveClear();
        chrLevelEnd();
        propRegistryClear();
        g_gameState = 0;
        g_gameSetupCurrent = savedSetup_;
        g_damageMode = 0;
        ObInstanceFixture::TearDown();
    }

    // Slot 0 is the player in these one-player games, and the tests use higher slots for AI
    // characters. Health and its maximum are set to 1 so that an amount reads directly as a
    // fraction of full health. Returns null when the spawn fails.
    PropRecord* spawn(i32 slot, f32 x = 0.0f, f32 z = 0.0f) {
        PropRecord* o = chrSpawn(0, 0, slot, x, 0, z, 0, -1, 0, 0, 0);
        if (o) {
            ChrRecord* c = chrRecordOf(o);
            // Behaviours are stored as one bit per number, so this is behaviour 3. It also
            // replaces whatever the spawn chose, which keeps the silent behaviour 7 out of tests
            // that expect cries.
            c->behaviour[0] = 1u << 3;
            o->health = o->maxHealth = 1.0f;
        }
        return o;
    }
    // Builds a record on top of damageInit, which leaves damageType at -1, so the given amount is
    // what counts. Tests that want the table's amount set damageType and call
    // damageApplyWithFalloff instead. The attacker doubles as the source, and the default zone 2
    // is an ordinary body hit of location class 1.
    static DamageRecord hit(PropRecord* victim, PropRecord* attacker, i32 projType, f32 amount, i32 zone = 2) {
        DamageRecord r;
        damageInit(&r);
        r.victim = victim;
        r.attacker = r.source = attacker;
        r.projType = projType;
        r.amount = amount;
        r.hitZone = zone;
        return r;
    }
};

// ---- The table ------------------------------------------------------------------------------------

TEST(DamageTable, FalloffAndAmounts) {
    struct Case {
        i32 type, projType;
        f32 distance, want;
    };
    // Falloff is a base raised to the square root of the distance: for type 12 at 16 that is 0.875
    // to the 4th, about 0.586. A distance of zero or less must give 1, because the square root of
    // -3 is not a number and would spoil the health it is multiplied into.
    const Case cases[] = {
        {12, 1, 16.0f, std::pow(0.875f, 4.0f)},  // base^sqrt(distance)
        {12, 1, 0.0f, 1.0f},
        {13, 1, -3.0f, 1.0f},
        {12, DAMAGE_PROJ_EXPLOSION, 16.0f, 1.0f},  // explosions never fall off
        {3, 1, 16.0f, 1.0f},                       // base exactly 1
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(damageFalloff(c.type, c.projType, c.distance), c.want) << c.type << " " << c.distance;
    // The table amount of type 12 is 1, so the result equals the falloff itself.
    EXPECT_FLOAT_EQ(damageGetAmountProp(12, 1, 16.0f), std::pow(0.875f, 4.0f) * 1.0f);
    // At distance 0 the falloff is 1, so this and the next check read the plain table values.
    EXPECT_FLOAT_EQ(damageGetImpactStrength(6, 1, 0.0f), 1.2f);
    EXPECT_FLOAT_EQ(damageGetAmountCol7(7, 1, 0.0f), 0.1f);
    // Types outside the table do no damage rather than read past it.
    for (i32 type : {-1, 23, 1000, -77}) {
        EXPECT_EQ(damageGetAmountProp(type, 1, 4.0f), 0.0f) << type;
        EXPECT_EQ(damageGetAmount(nullptr, type, 1, 4.0f, 1), 0.0f) << type;
    }
}

TEST(DamageTable, ZoneAndLocationClasses) {
    // Both tables are indexed by hit zone, 0 to 22. Zone 3, used below for head hits, has zone
    // class 0 and location class 4.
    const i32 zoneClass[23] = {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 0, 0};
    const i32 location[23] = {7, 7, 1, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 6, 6, 1, 5, 5, 1, 7, 4, 4};
    for (i32 z = 0; z < 23; ++z) {
        EXPECT_EQ(damageZoneClass(z), zoneClass[z]) << z;
        EXPECT_EQ(damageHitLocationClass(z), location[z]) << z;
    }
    // Zones outside 0 to 22 fall back to class 1 in both lookups. 23 is the first value past the
    // end and -1 is what damageInit stores for no zone.
    EXPECT_EQ(damageZoneClass(40), 1);
    EXPECT_EQ(damageHitLocationClass(23), 1);
    EXPECT_EQ(damageHitLocationClass(-1), 1);
}

TEST(DamageRecordTest, InitAndShot) {
    DamageRecord r;
    // Filling the record with a non-zero pattern first proves that damageInit writes the checked
    // fields, rather than the memory happening to hold zeros.
    std::memset(&r, 0x5A, sizeof r);
    damageInit(&r);
    EXPECT_EQ(r.originType, -1);
    EXPECT_EQ(r.projType, -1);
    EXPECT_EQ(r.damageType, -1);
    EXPECT_EQ(r.hitZone, -1);
    EXPECT_EQ(r.hitClass, 0);
    EXPECT_EQ(r.cry, 1u);
    EXPECT_EQ(r.amount, 0.0f);
    EXPECT_EQ(r.hitPos.get(), nullptr);
    static PropRecord owner;
    // Static storage starts zeroed, so the shot fields not assigned below are zero and not random.
    static ProjectileRecord shot;
    shot.type = 12;
    shot.weaponId = 12;
    shot.kind = 3;
    shot.ownerObj = &owner;
    shot.travelSq = 256.0f;
    damageFromShot(&r, &shot);
    EXPECT_EQ(r.attacker.get(), &owner);
    EXPECT_EQ(r.source.get(), &owner);
    EXPECT_EQ(r.originType, 12);
    EXPECT_EQ(r.shotKind, 3u);
    // The shot keeps its travel squared: the falloff takes the distance itself.
    EXPECT_FLOAT_EQ(r.distance, 16.0f);
    EXPECT_FLOAT_EQ(damageGetAmountProp(r.damageType, r.projType, r.distance), std::pow(0.875f, 4.0f));
}

// ---- The gates --------------------------------------------------------------------------------------

TEST_F(DamageTest, GatesOfObjects) {
    const f32 pos[3] = {0, 0, 0};
    PropRecord* p = propCreate(DEF_HUMAN + 1, pos, pos, 0, 0);
    ASSERT_NE(p, nullptr);
    // Any type but a character's would do: the prop must take the object path of damageApply,
    // where health is lowered without shields, cries or death.
    p->type = 1;
    p->health = 1.0f;
    static i32 handled;
    handled = 0;
    // The handler counts its calls in a static because a lambda without captures can still use
    // one. The count is reset above since the static keeps its value if the test runs twice in one
    // process.
    p->damageHandler = [](void*) { ++handled; };
    DamageRecord r = hit(p, nullptr, 1, 0.4f);
    damageApply(&r);
    EXPECT_EQ(p->health, 1.0f) << "not damageable";
    // The flag lets a hit through to an object that does not carry the damageable bit 0x10 itself.
    r.flags = DAMAGE_FLAG_ANY_OBJECT;
    damageApply(&r);
    EXPECT_FLOAT_EQ(p->health, 0.6f) << "no hit position: the handler is passed by";
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(p->frameFlags & 0x40);
    static Vector3 at;
    // With a hit position present the handler takes the hit in place of the plain health loss.
    // Health stays at 0.6 here, which the later result confirms: 0.6 - 2.0 = -1.4.
    r.hitPos = &at;
    damageApply(&r);
    EXPECT_EQ(handled, 1);
    // Now the object itself is damageable, so the record no longer needs its flag. The hit
    // position is cleared as well, or the handler would take this hit too.
    p->flags |= 0x10;
    r.flags = 0;
    r.hitPos = nullptr;
    r.amount = 2.0f;
    damageApply(&r);
    EXPECT_FLOAT_EQ(p->health, -1.4f) << "object health has no floor";
    gameTicks = 0;
    damageApply(&r);
    EXPECT_FLOAT_EQ(p->health, -1.4f) << "paused";
}

// ---- Characters ------------------------------------------------------------------------------------

TEST_F(DamageTest, CharacterCases) {
    // One hit on a fresh trio of characters. A damageType of -1 means the amount is given directly
    // instead of being read from the table.
    struct Case {
        const char* what;
        i32 mode;              // game mode
        bool victimIsPlayer, attackerIsPlayer;
        i32 projType, damageType, zone;
        f32 shield;
        u32 flags;
        f32 wantHealth, wantShield;
    };
    const f32 dealt = g_skillTuning.factor[DAMAGE_SKILL_DEALT], taken = g_skillTuning.factor[DAMAGE_SKILL_TAKEN];
    // The expected loss on the player is 0.1 scaled by the skill's factor for damage taken. A head
    // hit does not kill a player outright, unlike the guard in the first row.
    const f32 taken01 = 1.0f - 0.1f * taken;
    const Case cases[] = {
        {"story head hit by a player kills", 2, false, true, 1, 3, 3, 0, 0, 0.0f, 0},
        {"the same on a player", 2, true, false, 1, 3, 3, 0, 0, taken01, 0},
        {"outside story games the table gives nothing", 1, false, true, 1, 3, 3, 0, 0, 1.0f, 0},
        {"shield first", 2, false, false, -1, -1, 2, 0.3f, 0, 0.8f, 0.0f},
        {"one-hit kill outside story", 1, false, false, -1, -1, 2, 0.0f, 1u << 2, 0.0f, 0},
    };
    (void)dealt;
    for (const Case& c : cases) {
        g_gameSetupCurrent.gameMode = c.mode;
        g_gameSetupCurrent.flags = c.flags;
        chrAllocRecords();
        PropRecord* player = spawn(0, 0, 0);
        PropRecord* guard = spawn(1, 2, 0);
        PropRecord* other = spawn(2, 4, 0);
        ASSERT_TRUE(player && guard && other);
        PropRecord* victim = c.victimIsPlayer ? player : guard;
        PropRecord* attacker = c.attackerIsPlayer ? player : other;
        damageChrState(victim)->shield = c.shield;
        DamageRecord r = hit(victim, attacker, c.projType, 0.0f, c.zone);
        // These are the two ways into the damage code: from the table with falloff when a type is
        // set, or with a ready amount.
        if (c.damageType >= 0) {
            r.damageType = c.damageType;
            damageApplyWithFalloff(&r);
        } else {
            // In the shield row 0.5 / 0.3 is about 1.667, which the 0.3 scale turns back into 0.5.
            // The shield of 0.3 absorbs its part and the remaining 0.2 leaves health at 0.8.
            r.amount = c.mode == 2 ? 0.5f / 0.3f : 0.5f;  // AI on AI deals 0.3 in story games
            // On its own 0.01 would leave health at 0.99, so a result of 0 can come from nothing
            // but the one-hit-kill flag.
            if (c.flags) r.amount = 0.01f;
            damageApply(&r);
        }
        EXPECT_NEAR(victim->health, c.wantHealth, 1e-5f) << c.what;
        EXPECT_NEAR(damageChrState(victim)->shield, c.wantShield, 1e-6f) << c.what;
        EXPECT_EQ(chrGetHealth(victim), victim->health) << c.what;
    }
}

TEST_F(DamageTest, AiOnAiAndPositiveOneHitKills) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    // An ordinary hit between AI characters is scaled, 0.5 * 0.3 = 0.15, leaving 0.85. The
    // unscaled hit that follows takes the full 0.5, leaving 0.35.
    DamageRecord r = hit(b, a, 1, 0.5f);
    damageApply(&r);
    EXPECT_FLOAT_EQ(b->health, 1.0f - 0.15f);
    DamageRecord full = hit(b, a, DAMAGE_PROJ_AI_FULL, 0.5f);
    damageApply(&full);
    EXPECT_FLOAT_EQ(b->health, 0.35f) << "type 21 is not scaled";
    g_gameSetupCurrent.gameMode = 1;
    g_gameSetupCurrent.flags = 1u << 2;
    // One-hit kill needs an amount above zero, or harmless contacts would kill as well.
    DamageRecord zero = hit(b, a, 1, 0.0f);
    damageApply(&zero);
    EXPECT_FLOAT_EQ(b->health, 0.35f) << "a zero hit does not kill";
}

// Hits of origin 0 count as consecutive while each comes within 5 s of the last; the time
// since the last hit grows with the level clock, and a gas does not restart it.
TEST_F(DamageTest, ConsecutiveHitsCountWithinFiveSecondsOfTheLast) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    // The health is large so that the victim survives the whole series; a dying character would no
    // longer take hits.
    b->health = b->maxHealth = 100.0f;
    const DamageChrState* st = damageChrState(b);
    // Moves the level clock to the given tick, lands one weak hit and returns the run length. Kind
    // 0 gives an ordinary projectile of origin 0, while any other kind is used as both projectile
    // type and origin.
    const auto shoot = [&](u32 atTick, i32 kind = 0) {
        gameLevelTicks = atTick;
        DamageRecord r = hit(b, a, kind ? kind : 1, 0.01f);
        r.originType = kind;
        damageApply(&r);
        return st->hitCount;
    };
    EXPECT_EQ(shoot(1000), 1);
    EXPECT_EQ(shoot(1000 + 2 * 60), 2) << "2 s later";
    EXPECT_FLOAT_EQ(damageChrSecondsSinceHit(st), 0.0f);
    // Moves the clock without a hit, from 1120 to 1300: 180 ticks at 60 per second are 3 seconds.
    gameLevelTicks += 3 * 60;
    EXPECT_FLOAT_EQ(damageChrSecondsSinceHit(st), 3.0f);
    // The limit is inclusive: 1420 - 1120 is 300 ticks, exactly 5 seconds, and the run goes on.
    // The next hit comes 360 ticks later and starts again at 1.
    EXPECT_EQ(shoot(1120 + 5 * 60), 3) << "exactly 5 s later";
    EXPECT_EQ(shoot(1420 + 6 * 60), 1) << "6 s later: a new run";
    // The gas lands at 2020, and the time since the last hit is still measured from 1780: 240
    // ticks, or 4 seconds.
    shoot(1780 + 4 * 60, DAMAGE_PROJ_GAS);
    EXPECT_EQ(st->hitCount, 0) << "a hit of another origin ends the run";
    EXPECT_FLOAT_EQ(damageChrSecondsSinceHit(st), 4.0f) << "the gas did not restart the time";
    // The clock is now behind the tick of the last hit. The elapsed time must come out large and
    // not negative, or an old hit would join a new run.
    gameLevelTicks = 10;  // the level restarted
    EXPECT_GT(damageChrSecondsSinceHit(st), 5.0f) << "the last hit is long past";
}

TEST_F(DamageTest, HeadShotKillsWithOneDeathCry) {
    PropRecord* player = spawn(0, 0, 0);
    PropRecord* guard = spawn(1, 2, 0);
    // The amount is left at 0 because damageApplyWithFalloff takes it from the table. The kill
    // comes from zone 3, the head, hit by a player in a story game.
    DamageRecord r = hit(guard, player, 1, 0.0f, 3);
    r.damageType = 3;
    damageApplyWithFalloff(&r);
    EXPECT_EQ(guard->health, 0.0f);
    ChrRecord* c = chrRecordOf(guard);
    EXPECT_TRUE(c->moveMode & CHR_MOVE_DYING);
    EXPECT_EQ(c->pendingBehaviour[0], 1u << 2) << "behaviour 2 is requested";
    EXPECT_EQ(guard->killCount, 1u);
    ASSERT_EQ(s_cries.size(), 1u);
    EXPECT_EQ(s_cries[0].kind, 82);
    EXPECT_FLOAT_EQ(s_cries[0].range, 25.0f);
    EXPECT_TRUE(s_cries[0].sound == 700 || s_cries[0].sound == 701);
    // Hitting the dead counts statistics only.
    DamageRecord again = hit(guard, player, 1, 0.5f);
    // Health is raised by hand to show that the dying flag, and not empty health, is what keeps a
    // second hit from counting. Otherwise 0.5 would take the 0.2 and cause a second cry.
    guard->health = 0.2f;
    damageApply(&again);
    EXPECT_FLOAT_EQ(guard->health, 0.2f);
    EXPECT_EQ(s_cries.size(), 1u);
}

TEST_F(DamageTest, PainCriesKeepTheirGapAndDeathCriesTheirWord) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    // A new pain cry needs more than 30 ticks since the last. After the one at 1000, the hits at
    // 1010 and 1030 stay silent and 1031 cries; after that, 1040 is silent and 1062, 31 ticks on,
    // cries.
    for (i32 t : {0, 10, 30, 31, 40, 62}) {
        gameLevelTicks = 1000 + static_cast<u32>(t);
        DamageRecord r = hit(b, a, 1, 0.01f);
        damageApply(&r);
    }
    // 1000 (more than 30 after the start), then 1031, then 1062.
    ASSERT_EQ(s_cries.size(), 3u);
    for (const Cry& c : s_cries) {
        EXPECT_EQ(c.kind, 2);
        EXPECT_FLOAT_EQ(c.range, 15.0f);
        EXPECT_TRUE(c.sound >= 600 && c.sound <= 602) << c.sound;
    }
    s_cries.clear();
    // Even scaled by 0.3 this deals 1.5, more than the victim has left. Character health stops at
    // 0, while that of a plain object goes below.
    DamageRecord silent = hit(b, a, 1, 5.0f);
    silent.cry = 0;
    damageApply(&silent);
    EXPECT_EQ(b->health, 0.0f);
    EXPECT_TRUE(s_cries.empty()) << "the cry word suppresses the death cry";
    // Gas hurts silently.
    PropRecord* c = spawn(3, 6, 0);
    DamageRecord gas = hit(c, a, DAMAGE_PROJ_GAS, 0.01f);
    damageApply(&gas);
    EXPECT_TRUE(s_cries.empty());
}

// The character's own answers: message 1 refuses the hit, message 2 spends it itself (the cries
// still come), message 2018 silences the death cry but not the death.
TEST_F(DamageTest, MessagesRefuseSpendAndSilenceHits) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    // Static so that the handler, which captures nothing, can read the answers chosen for each
    // row.
    static i32 s_answer[3];
    s_answer[0] = s_answer[1] = s_answer[2] = 0;
    chrRecordOf(b)->msgHandler = [](PropRecord*, u32 code, void*, i32) -> i32 {
        return code == 1 ? s_answer[0] : code == 2 ? s_answer[1] : code == 2018 ? s_answer[2] : 0;
    };
    struct Case {
        const char* what;
        i32 answer1, answer2, answer2018;
        f32 amount, wantHealth;
        i32 wantPain, wantDeath;
        bool dies;
    };
    // The row that kills must stay last, because the same victim serves every row and remains in
    // the dying state. Its 10 * 0.3 = 3 is more than full health, and a killing hit gives no pain
    // cry.
    const Case cases[] = {
        {"message 1 answering -1 refuses the hit", -1, 0, 0, 0.5f, 1.0f, 0, 0, false},
        {"message 2 non-zero spends the hit, the pain cry still comes", 0, 7, 0, 0.5f, 1.0f, 1, 0, false},
        {"an ordinary hit", 0, 0, 0, 0.5f, 1.0f - 0.15f, 1, 0, false},
        {"message 2018 answering -1: a silent death", 0, 0, -1, 10.0f, 0.0f, 0, 0, true},
    };
    for (const Case& c : cases) {
        s_answer[0] = c.answer1, s_answer[1] = c.answer2, s_answer[2] = c.answer2018;
        // Refills the victim so that each row's expected health starts from 1 and not from the
        // previous row.
        b->health = 1.0f;
        gameLevelTicks += 100;  // past the cry gap
        s_cries.clear();
        DamageRecord r = hit(b, a, 1, c.amount);
        damageApply(&r);
        EXPECT_NEAR(b->health, c.wantHealth, 1e-6f) << c.what;
        i32 pain = 0, death = 0;
        for (const Cry& cry : s_cries) pain += cry.kind == 2, death += cry.kind == 82;
        EXPECT_EQ(pain, c.wantPain) << c.what;
        EXPECT_EQ(death, c.wantDeath) << c.what;
        EXPECT_EQ((chrRecordOf(b)->moveMode & CHR_MOVE_DYING) != 0, c.dies) << c.what;
    }
}

// A head hit marks the hat the victim wears; a body hit leaves it alone.
TEST_F(DamageTest, HeadHitsMarkTheWornHeadProp) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    // The barrel definition serves as a hat here; what matters is the attachment, not the kind of
    // prop.
    PropDef* d = propGetDef(DEF_BARREL);
    d->type = 1;
    d->model = makeModel(1);
    d->modelName = nullptr;
    const f32 pos[3] = {3, 1.8f, 0}, rot[3] = {0, 0, 0};
    PropRecord* hat = propCreate(DEF_BARREL, pos, rot, 0, 0);
    ASSERT_NE(hat, nullptr);
    chrRecordOf(b)->attachment = hat;
    for (const i32 zone : {6, 3}) {
        // Cleared on each pass, so that a set bit 0x40 can only come from the zone being tried.
        hat->frameFlags = 0;
        DamageRecord r = hit(b, a, 1, 0.0f, zone);
        damageClassifyHit(&r);
        EXPECT_EQ((hat->frameFlags & 0x40) != 0, zone == 3) << zone;
        if (zone == 3) {
            ASSERT_NE(r.push.get(), nullptr) << "a head hit always has a push vector";
            EXPECT_EQ(r.push->x, 0.0f);
        }
    }
    chrRecordOf(b)->attachment = nullptr;
}

TEST_F(DamageTest, SilentBehaviourAndBodiesWithoutSounds) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    chrRecordOf(b)->behaviour[0] = 1u << 7;
    DamageRecord r = hit(b, a, 1, 0.0f);
    // Calls the death step directly, so the silence is the behaviour's doing and does not depend
    // on how much damage was dealt.
    damageDie(&r, 1);
    EXPECT_TRUE(s_cries.empty()) << "behaviour 7 dies silently";
    EXPECT_TRUE(chrRecordOf(b)->moveMode & CHR_MOVE_DYING);
    // A body with no pain or death sounds stays quiet instead of picking among none.
    std::memset(&speech_, 0, sizeof speech_);
    PropRecord* c = spawn(3, 6, 0);
    DamageRecord pain = hit(c, a, 1, 0.01f);
    damageApply(&pain);
    DamageRecord death = hit(c, a, 1, 5.0f);
    damageApply(&death);
    EXPECT_TRUE(s_cries.empty());
    EXPECT_EQ(c->health, 0.0f);
}

TEST_F(DamageTest, HitZonesWithoutAPartAndOutOfRange) {
    PropRecord* a = spawn(1, 0, 0);
    PropRecord* b = spawn(2, 3, 0);
    struct Case {
        i32 zone, wantClass;
    };
    // No part was hit by the last ray: the body, class 1; codes above 22 likewise.
    for (const Case c : {Case{-1, 1}, Case{40, 1}, Case{3, 4}, Case{14, 6}, Case{0, 7}}) {
        // The expected classes follow the location table: zone 3 gives 4, zone 14 gives 6 and zone
        // 0 gives 7.
        DamageRecord r = hit(b, a, 1, 0.0f, c.zone);
        damageClassifyHit(&r);
        EXPECT_EQ(r.hitClass, c.wantClass) << c.zone;
    }
    DamageRecord none = hit(b, a, -1, 0.0f, 3);
    damageClassifyHit(&none);
    EXPECT_EQ(none.hitClass, 0) << "no projectile type: not classified";
}

TEST_F(DamageTest, HandicapRowIsClamped) {
    g_gameSetupCurrent.gameMode = 1;
    g_gameSetupCurrent.flags = 1u << 24;
    PropRecord* player = spawn(0, 0, 0);
    // Enough health to live through the four hits, which together take about 1.35, so that no loss
    // is cut short by death.
    player->health = 10.0f;
    struct Case {
        i32 row;
        f32 factor;
    };
    // Rows below the range act like its lowest row and rows above it like row 6, while row 3 is
    // neutral. For row 99 the loss is 0.1 * 6.1917391, about 0.619.
    for (const Case c : {Case{-3, 0.16150552f}, Case{3, 1.0f}, Case{6, 6.1917391f}, Case{99, 6.1917391f}}) {
        // The hook captures nothing, so it reads the row from a static.
        static i32 s_row;
        s_row = c.row;
        g_damageHandicapHook = [](i32) { return s_row; };
        // The player is not healed between rows, so each loss is measured as a difference.
        const f32 before = player->health;
        DamageRecord r = hit(player, nullptr, 1, 0.1f);
        damageApply(&r);
        EXPECT_NEAR(before - player->health, 0.1f * c.factor, 1e-6f) << c.row;
    }
    // The hook is global and the fixture does not reset it, so it has to be removed here before
    // other tests run.
    g_damageHandicapHook = nullptr;
}

TEST_F(DamageTest, SkillValues) {
    struct Case {
        i32 mode, skill;
        f32 playerMax, playerSkill, chrSkill;
    };
    for (const Case c : {Case{2, 0, 1.0f, 20.0f, 0.0f}, Case{2, 1, 1.0f, 11.0f, 0.0f}, Case{2, 2, 1.0f, 8.0f, 0.0f},
                         Case{1, 1, 2.0f, 1.6f, 1.6f}}) {
        g_gameSetupCurrent.gameMode = c.mode;
        g_gameSetupCurrent.skill = c.skill;
        // The values follow the setup fields at once; gameApplySkill is not called again after
        // they change.
        EXPECT_EQ(damagePlayerMaxHealth(), c.playerMax);
        EXPECT_EQ(damagePlayerSkillValue(), c.playerSkill);
        EXPECT_EQ(damageChrSkillValue(), c.chrSkill);
    }
    g_gameSetupCurrent.gameMode = 1;
    PropRecord* player = spawn(0, 0, 0);
    g_gameSetupCurrent.skill = 0;
    EXPECT_EQ(damageChrMaxHealth(player), 3.0f);
    g_gameSetupCurrent.skill = 2;
    EXPECT_EQ(damageChrMaxHealth(player), 2.0f);
}

// ---- Explosions --------------------------------------------------------------------------------

TEST_F(DamageTest, ExplosionStepsWavesAndDetonation) {
    DamageRecord ex;
    damageInit(&ex);
    static Vector3 centre = {0, 0, 0};
    ex.hitPos = &centre;
    ex.distance = 5.0f;
    ex.power = 1.0f;
    ex.projType = DAMAGE_PROJ_EXPLOSION;
    i32 step = 0;
    // The counter runs on across tests, so just its growth is compared.
    const i32 detonations = shotDetonateNearbyCallsForTests();
    gameTicks = 1;
    std::vector<i32> stepsAt;
    for (i32 t = 0; t <= 100; ++t) {
        const i32 before = step;
        // The explosion is advanced frame by frame with its age in seconds. The step counter
        // belongs to the caller, and damageArea moves it on when the next step is due.
        damageArea(&step, &ex, static_cast<f32>(t) / 60.0f);
        if (step != before) stepsAt.push_back(t);
    }
    EXPECT_EQ(shotDetonateNearbyCallsForTests() - detonations, 1) << "once, in the frame that reaches tick 9";
    ASSERT_GE(stepsAt.size(), 10u);
    // The first ten steps come 6 ticks apart, starting in frame 0: at 0, 6, 12 and so on up to 54.
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(stepsAt[i], static_cast<i32>(i) * 6) << i;
}

// ---- Destructible props ------------------------------------------------------------------------

class DestructTest : public DamageTest {
protected:
    PropRecord* barrel_ = nullptr;
    std::vector<i32> calls_;
    // Adds a barrel at (5, 0, 5) once the base fixture has cleared the prop registry; created
    // earlier, it would be lost.
    void SetUp() override {
        DamageTest::SetUp();
        PropDef* d = propGetDef(DEF_BARREL);
        d->type = 1;
        d->model = makeModel(1);
        d->modelName = nullptr;
        const f32 pos[3] = {5, 0, 5}, rot[3] = {0, 0, 0};
        barrel_ = propCreate(DEF_BARREL, pos, rot, 0, 0);
        ASSERT_NE(barrel_, nullptr);
        ASSERT_NE(barrel_->model.get(), nullptr);
        // Puts the barrel's centre at (5, 0.5, 5), the point that counts as its own centre in the
        // explosion test.
        barrel_->centreOffset[1] = 0.5f;
        static std::vector<i32>* s_calls;
        // The recorder captures nothing and the list is a member, so a static pointer links them.
        // It must be set anew for each test, since each test has its own fixture object.
        s_calls = &calls_;
        destructSetCallRecorderForTests([](i32 kind, const PropRecord*, f32) { s_calls->push_back(kind); });
    }
    void TearDown() override {
        destructSetCallRecorderForTests(nullptr);
        DamageTest::TearDown();
    }
    // The part mask of the model shows which look is visible: intact, damaged or destroyed.
    u32 look() const { return barrel_->model->partMask; }
    // Props react through their damage handler, which damageApply calls when there is a hit
    // position. The record keeps a pointer to it, so the vector must outlive the record.
    DamageRecord shot(i32 projType, f32 amount, Vector3* at) {
        DamageRecord r = hit(barrel_, nullptr, projType, amount);
        r.hitPos = at;
        return r;
    }
};

TEST_F(DestructTest, ExplosiveBarrelFusesOnceThenExplodes) {
    destructSetup(barrel_, DESTRUCT_EXPLOSIVE | DESTRUCT_TOPPLES | DESTRUCT_DEBRIS_0, 0.0f);
    EXPECT_TRUE(look() & DESTRUCT_LOOK_INTACT);
    static Vector3 side = {5.3f, 0.5f, 5.0f}, centre = {5.0f, 0.5f, 5.0f};
    DamageRecord atCentre = shot(DAMAGE_PROJ_EXPLOSION, 0.3f, &centre);
    damageApply(&atCentre);
    EXPECT_EQ(barrel_->health, 1.0f) << "a hit at its own centre is ignored";
    // This hit lies 0.3 beside the centre, so it counts: 1.0 - 0.3 = 0.7, and the fuse is lit
    // instead of the barrel exploding at once.
    DamageRecord blast = shot(DAMAGE_PROJ_EXPLOSION, 0.3f, &side);
    damageApply(&blast);
    EXPECT_FLOAT_EQ(barrel_->health, 0.7f);
    EXPECT_EQ(destructState(barrel_)->fuse, DESTRUCT_FUSE_TICKS);
    EXPECT_NE(propGetCallback(barrel_, PROP_CALLBACK_EARLY_UPDATE), nullptr);
    damageApply(&blast);
    EXPECT_FLOAT_EQ(barrel_->health, 0.7f) << "ignored while the fuse runs";
    EXPECT_EQ(destructState(barrel_)->fuse, DESTRUCT_FUSE_TICKS);
    const i32 explosions = shotExplodeCallsForTests();
    gameTicks = 2;
    // Three calls of 2 ticks burn 6 of the 7 fuse ticks; the fourth passes the end and sets off
    // the explosion. Health then drops from 0.7 to 0 without a further hit.
    for (i32 i = 0; i < 3; ++i) destructFuseTick(barrel_, 0);
    EXPECT_EQ(shotExplodeCallsForTests(), explosions) << "7 ticks not yet run out";
    destructFuseTick(barrel_, 0);
    EXPECT_EQ(shotExplodeCallsForTests(), explosions + 1);
    EXPECT_EQ(barrel_->health, 0.0f);
    EXPECT_FALSE(look() & DESTRUCT_LOOK_INTACT);
    EXPECT_TRUE(look() & DESTRUCT_LOOK_DAMAGED);
    EXPECT_EQ(barrel_->damageHandler.get(), nullptr);
    EXPECT_EQ(propGetCallback(barrel_, PROP_CALLBACK_EARLY_UPDATE), nullptr);
    // debris kind 0 and the topple
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0], 0);
    EXPECT_EQ(calls_[1], 2);
}

TEST_F(DestructTest, BulletsOnlyWhereAllowed) {
    destructSetup(barrel_, DESTRUCT_EXPLOSIONS_ONLY, 0.0f);
    static Vector3 side = {5.3f, 0.5f, 5.0f};
    DamageRecord bullet = shot(1, 0.5f, &side);
    damageApply(&bullet);
    EXPECT_EQ(barrel_->health, 1.0f) << "bit 20 ignores bullets";
    DamageRecord blast = shot(DAMAGE_PROJ_EXPLOSION, 0.5f, &side);
    damageApply(&blast);
    EXPECT_FLOAT_EQ(barrel_->health, 0.5f);
    const i32 explosions = shotExplodeCallsForTests();
    DamageRecord crate = shot(1, 2.0f, &side);
    // Setting the same barrel up again without the explosions-only bit lets bullets through. Its
    // health ends at 0 and not below, unlike that of a plain object without a handler.
    destructSetup(barrel_, DESTRUCT_TOPPLES, 0.0f);
    damageApply(&crate);
    EXPECT_EQ(barrel_->health, 0.0f);
    EXPECT_EQ(shotExplodeCallsForTests(), explosions) << "only explosive props explode";
}

TEST_F(DestructTest, StagedLooks) {
    destructSetup(barrel_, 0, 0.5f);
    static Vector3 side = {5.3f, 0.5f, 5.0f};
    // Three equal shots walk through the stages: 1 - 0.35 = 0.65 is above the threshold of 0.5,
    // 0.30 is below it and shows the damaged look, and the third uses up the rest.
    DamageRecord r = shot(1, 0.35f, &side);
    damageApply(&r);
    EXPECT_TRUE(look() & DESTRUCT_LOOK_INTACT) << "above the damaged threshold";
    damageApply(&r);
    EXPECT_TRUE(look() & DESTRUCT_LOOK_DAMAGED);
    EXPECT_FALSE(look() & DESTRUCT_LOOK_INTACT);
    damageApply(&r);
    EXPECT_TRUE(look() & DESTRUCT_LOOK_DESTROYED);
    EXPECT_FALSE(look() & (DESTRUCT_LOOK_INTACT | DESTRUCT_LOOK_DAMAGED));
    EXPECT_EQ(barrel_->health, 0.0f);
    // A destroyed prop gives up its handler, so later hits no longer reach it.
    EXPECT_EQ(barrel_->damageHandler.get(), nullptr);
}

}  // namespace

namespace {

// A prop stacked on a toppling one falls with it; it shows its fallen look only when a moving
// body is free to carry the fall, the variant look when its model has four parts or more.
TEST_F(DestructTest, ToppledTopPartLooksFallenOnlyWithAFreeBody) {
    static std::vector<const PropRecord*> s_toppled;
    // Replaces the fixture's recorder to see which prop topples and how fast; the fixture's
    // TearDown removes this one too. Kinds other than 2 are not topples and are skipped.
    destructSetCallRecorderForTests([](i32 kind, const PropRecord* p, f32 speed) {
        if (kind != 2) return;
        EXPECT_GE(speed, 0.05f);
        EXPECT_LT(speed, 0.06f) << "a bullet's topple is slow";
        s_toppled.push_back(p);
    });
    destructSetup(barrel_, DESTRUCT_TOPPLES, 0.0f);
    const f32 pos[3] = {5, 1, 5}, rot[3] = {0, 0, 0};
    // A second definition with a four-part model, enough parts for the variant look, beside the
    // barrel's model of one part.
    PropDef* d = propGetDef(DEF_BARREL + 1);
    d->type = 1;
    d->model = makeModel(4);
    d->modelName = nullptr;
    struct Case {
        i32 def;
        bool bodyFree;
        u32 fromHit, wantLook;
    };
    for (const Case c : {Case{DEF_BARREL, true, 1, DESTRUCT_LOOK_DESTROYED},
                         Case{DEF_BARREL + 1, true, 1, DESTRUCT_LOOK_TOP_DESTROYED}, Case{DEF_BARREL, false, 1, 0},
                         Case{DEF_BARREL, true, 0, 0}}) {
        PropRecord* top = propCreate(c.def, pos, rot, 0, 0);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(top->model.get(), nullptr);
        // The link makes the topple pass to the prop on top when it comes from a hit. With fromHit
        // 0 the barrel itself topples and the top keeps its look.
        barrel_->stackedProp = top;
        barrel_->floorHeight = 0.25f;
        // Emptied first so that a free body is certain. For the row without one, the loop below
        // takes bodies until motionAlloc returns null.
        motionPoolClear();
        if (!c.bodyFree)
            while (motionAlloc(top)) {
            }
        s_toppled.clear();
        // The look is compared by newly set bits, so whatever parts the model showed before do not
        // matter.
        const u32 lookBefore = top->model->partMask;
        damageTopple(barrel_, c.fromHit, 1);
        // The topple is reported even when no body is free; what is missing then is the fallen
        // look.
        ASSERT_EQ(s_toppled.size(), 1u);
        EXPECT_EQ(s_toppled[0], c.fromHit ? top : barrel_);
        EXPECT_EQ(top->model->partMask & ~lookBefore, c.wantLook) << c.def << " " << c.bodyFree;
        if (c.fromHit) {
            EXPECT_EQ(top->floorHeight, 0.25f) << "the top part takes the prop's height";
        }
        motionPoolClear();
    }
    barrel_->stackedProp = nullptr;
}

}  // namespace
