// What hits leave and what blows up, in the projectile fixture's kit-made rooms: the impact
// effects by surface and type with their rate limits, the hit statistics and helpers,
// bullet flight to the end of its life, into walls and through surfaces of kind 19, and
// explosions with their kinds, shake, records and damage.
#include <gtest/gtest.h>

#include "weapon/shottest.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "fx/fxcalllog.h"
#include "fx/fxemitter.h"
#include "fx/glass.h"
#include "game/game.h"
#include "game/stats.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/shotexplode.h"
#include "weapon/shotprop.h"

#include <vector>

namespace {

// Returns the emitter numbers asked for since the last call, in the order they were asked, and
// empties the log as it reads it. A call whose result is dropped is therefore a reset, and two
// calls in a row give an empty second list.
std::vector<i32> emitterAsks() {
    i32 out[64];
    const i32 n = shotEmitterSpawnsForTests(out, 64, 1);
    // The count is held to the size of the buffer, so a log that reports more than 64 entries
    // can't make the vector read past the end of out.
    return std::vector<i32>(out, out + (n < 64 ? n : 64));
}

std::vector<i32> sounds() {
    i32 out[32];
    const i32 n = shotSoundsForTests(out, 32, 1);
    return std::vector<i32>(out, out + (n < 32 ? n : 32));
}

// Stages the saved hit that the impact code reads its surface and texture from, in place of a real
// ray test. The indices are -1 because no polygon was struck. Texture -1 means an untextured hit,
// while 0 is a real texture.
void lastHit(i32 surface, i32 texture) {
    ModelHitRecord h = {};
    h.part = h.pass = h.batch = h.polygon = -1;
    h.texture = texture;
    h.materialType = static_cast<u32>(surface);
    obSaveLastHit(&h);
}

// Adds to the projectile fixture a level clock that the tests move by hand, emptied logs and a
// wall to hit. The rate limits measure against gameLevelTicks, so a test opens or closes them by
// adding ticks rather than by waiting.
class ShotEffects : public ShotFixture {
protected:
    void SetUp() override {
        ShotFixture::SetUp();
        savedLevelTicks_ = gameLevelTicks;
        gameLevelTicks = 1000;
        // The three logs outlive a test. What earlier tests or the base SetUp left in them must
        // go, or the first count in a test would include it.
        fxCallLogClear();
        emitterAsks();
        sounds();
        wall_ = bgRoomGetProp(1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use wall_
        // without checking it for null.
        ASSERT_TRUE(wall_);
    }
    void TearDown() override {
        gameLevelTicks = savedLevelTicks_;
        // The saved hit is global as well. It goes back to surface 0 without a texture, so the
        // next test doesn't inherit a staged surface.
        lastHit(0, -1);
        ShotFixture::TearDown();
    }
    static i32 live(i32 type) { return fxObjLiveCount(type); }
    // The preset families make type N with alpha blending and N + 1 with the others.
    static i32 family(i32 type) { return fxObjLiveCount(type) + fxObjLiveCount(type + 1); }
    // Looks at type N first, so with both types live it returns N's newest even if an object of N
    // + 1 is younger. The tests call it with a single live object in the family, where this makes
    // no difference.
    static FxObject* newestOfFamily(i32 type) {
        FxObject* o = fxObjNewestOfType(type);
        return o ? o : fxObjNewestOfType(type + 1);
    }
    u32 savedLevelTicks_ = 0;
    PropRecord* wall_ = nullptr;
};

}  // namespace

// ---- Impact effects -----------------------------------------------------------------------------------
TEST_F(ShotEffects, TheSurfaceTableMakesItsEffects) {
    const Vector3 p = {5, 2, 9.9f}, n = {0, 0, -1}, d = {0, 0, 1};
    struct Case {
        i32 surface, type;
        i32 sparks, puffs, bursts4, preset4, bursts16, water, emitter;
    };
    // Columns from sparks on are expected counts, except preset4, where -1 means there is no
    // preset to check. For example {21, 3, 0, 0, 1, 126, 0, 0, 0} says that type 3 on surface 21
    // makes one burst of family 4 with preset 126 and nothing else. The rows with surface 0 show
    // the shot's type choosing the result: type 3 gives sparks and a puff, type 29 a puff and a
    // burst with preset 45.
    const Case cases[] = {
        {1, 3, 0, 0, 0, -1, 0, 1, 0},   {19, 3, 0, 0, 0, -1, 0, 1, 0},  {3, 3, 0, 0, 0, -1, 0, 0, 0},
        {4, 3, 0, 0, 0, -1, 0, 0, 0},   {5, 3, 1, 0, 0, -1, 0, 0, 0},   {9, 3, 0, 0, 0, -1, 1, 0, 0},
        {11, 3, 0, 0, 0, -1, 0, 0, 1},  {12, 3, 0, 0, 0, -1, 0, 0, 1},  {15, 3, 1, 0, 0, -1, 0, 0, 0},
        {20, 3, 0, 0, 0, -1, 0, 0, 0},  {21, 3, 0, 0, 1, 126, 0, 0, 0}, {0, 3, 1, 1, 0, -1, 0, 0, 0},
        {0, 29, 0, 1, 1, 45, 0, 0, 0},  {0, 30, 0, 1, 1, 47, 0, 0, 0},  {0, 42, 0, 1, 1, 47, 0, 0, 0},
        {0, 31, 0, 1, 1, 48, 0, 0, 0},  {0, 32, 0, 1, 1, 46, 0, 0, 0},  {0, 33, 0, 1, 1, 49, 0, 0, 0},
        {-1, 3, 0, 0, 0, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Pool and logs are emptied for each row, so the counts below are those of one impact and
        // not a running total.
        fxObjRestartAfter();
        fxCallLogClear();
        emitterAsks();
        gameLevelTicks += 100;  // past every rate limit
        lastHit(c.surface, -1);
        shotImpactEffects(c.type, wall_, &p, &n, &d, nullptr);
        const std::vector<i32> asks = emitterAsks();
        EXPECT_EQ(live(0), c.sparks) << c.surface << "/" << c.type;
        EXPECT_EQ(live(2), c.puffs) << c.surface << "/" << c.type;
        EXPECT_EQ(family(4), c.bursts4) << c.surface << "/" << c.type;
        // Without a live burst newestOfFamily returns null. The count above has already reported
        // the missing burst, so the preset check is skipped rather than reading through null.
        if (c.preset4 >= 0 && family(4)) {
            EXPECT_EQ(newestOfFamily(4)->preset, c.preset4) << c.type;
        }
        EXPECT_EQ(family(16), c.bursts16) << c.surface;
        EXPECT_EQ(fxCallLogCount("fxWaterSplash"), c.water) << c.surface;
        EXPECT_EQ(static_cast<i32>(asks.size()), c.emitter) << c.surface;
        if (c.emitter) {
            EXPECT_EQ(asks[0], 10);
        }
        EXPECT_EQ(fxCallLogCount("fxDecalAddImpact"), 0) << "the texture takes no decals";
    }
}

TEST_F(ShotEffects, BurstsSpanRoomsOnlyWhenSeveralPlayersPlay) {
    const Vector3 p = {5, 2, 9.9f}, n = {0, 0, -1}, d = {0, 0, 1};
    for (i32 players : {1, 2}) {
        g_gameRunningPlayers = players;
        // Clearing the pool makes the newest burst the one from this round. The clock stands still
        // between the rounds and both must still make a burst, so this burst isn't held back by a
        // rate limit.
        fxObjRestartAfter();
        lastHit(21, -1);
        shotImpactEffects(3, wall_, &p, &n, &d, nullptr);
        ASSERT_EQ(family(4), 1);
        // With one player the flag must be clear, with two it must be set. Comparing two booleans
        // checks both directions in one line.
        EXPECT_EQ((newestOfFamily(4)->flags & FXF_ROOMS) != 0, players != 1) << players;
    }
    g_gameRunningPlayers = 1;
}

TEST_F(ShotEffects, ImpactEmittersAreRateLimitedToMoreThanThreeFrames) {
    const Vector3 p = {5, 2, 9.9f}, n = {0, 0, -1}, d = {0, 0, 1};
    lastHit(11, -1);
    const struct {
        u32 gap;
        size_t asks;
    } cases[] = {{3, 1}, {4, 2}};
    for (const auto& c : cases) {
        // A hundred ticks clear the limit left by the round before, so the first impact always
        // asks. The second comes 3 or 4 ticks later: at 3 it is refused and the total stays 1, at
        // 4 it passes and the total is 2.
        gameLevelTicks += 100;
        shotImpactEffects(3, wall_, &p, &n, &d, nullptr);
        gameLevelTicks += c.gap;
        shotImpactEffects(3, wall_, &p, &n, &d, nullptr);
        EXPECT_EQ(emitterAsks().size(), c.asks) << c.gap;
    }
}

TEST_F(ShotEffects, DustNeedsATexturedHitAndForPlayersShotsASingleViewAndAPause) {
    const Vector3 p = {5, 2, 9.9f}, n = {0, 0, -1}, d = {0, 0, 1};
    static PropRecord shooter;
    static PlayerRecord player;
    // The records are static and keep their contents if the test is run again in the same process,
    // so the shooter starts from a blank one.
    shooter = PropRecord{};
    shooter.ownerPlayer = &player;
    // Surface 4 makes no sparks, puffs or bursts of its own in the table test, which leaves the
    // dust as the effect to watch.
    lastHit(4, -1);
    shotImpactEffects(5, wall_, &p, &n, &d, nullptr);
    EXPECT_EQ(family(9), 0) << "no texture, no dust";
    lastHit(4, 0);
    shotImpactEffects(5, wall_, &p, &n, &d, nullptr);
    EXPECT_EQ(family(9), 1) << "type 5 always makes dust on a textured hit";
    // The second impact falls on the same tick and still makes dust, so the pause doesn't apply to
    // type 5.
    shotImpactEffects(5, wall_, &p, &n, &d, nullptr);
    EXPECT_EQ(family(9), 2);
    fxObjRestartAfter();
    shotImpactEffects(3, wall_, &p, &n, &d, nullptr);
    EXPECT_EQ(family(9), 0) << "other types need a player's shot";
    gameLevelTicks += 21;
    shotImpactEffects(3, wall_, &p, &n, &d, &shooter);
    EXPECT_EQ(family(9), 1);
    EXPECT_EQ(newestOfFamily(9)->preset, 96);
    gameLevelTicks += 20;
    shotImpactEffects(3, wall_, &p, &n, &d, &shooter);
    EXPECT_EQ(family(9), 1) << "20 frames is not more than 20";
    // This is 21 ticks after the last dust, past the limit, so the player count alone can refuse
    // the next shot. The shot after it succeeds on the same tick with one player, which shows that
    // a refused shot doesn't restart the pause.
    gameLevelTicks += 1;
    g_gameRunningPlayers = 2;
    shotImpactEffects(3, wall_, &p, &n, &d, &shooter);
    EXPECT_EQ(family(9), 1) << "split screens make no dust for players' shots";
    g_gameRunningPlayers = 1;
    shotImpactEffects(3, wall_, &p, &n, &d, &shooter);
    EXPECT_EQ(family(9), 2);
    // The long gap rules out the pause as the reason for the missing dust, leaving the type's
    // flag.
    gameLevelTicks += 100;
    shotImpactEffects(0, wall_, &p, &n, &d, &shooter);
    EXPECT_EQ(family(9), 2) << "type 0 carries the no-dust flag 0x40000";
}

namespace {
// Adds two characters in room 1, made from bodies_, and cleared statistics. chrs_ works on the
// array that the fixture holds, so leave() has to run before the base TearDown takes the rooms
// down.
class ShotChrHits : public ShotEffects {
protected:
    void SetUp() override {
        ShotEffects::SetUp();
        ASSERT_TRUE(chrs_.enter(bodies_, 2));
        for (PropRecord& b : bodies_) b.room = 1;
        statsClearAll();
    }
    void TearDown() override {
        chrs_.leave();
        ShotEffects::TearDown();
    }
    PropRecord bodies_[2];
    ShotChrs chrs_;
};
}  // namespace

TEST_F(ShotChrHits, CharacterHitsSplashAndOnlyOthersShowTheFlipbook) {
    const Vector3 p = {5, 1.5f, 5}, n = {0, 0, -1}, d = {0, 0, 1};
    static PlayerRecord player;
    // Body 0 becomes a player's character and body 1 stays without an owner. The counts below are
    // running totals, so an unchanged number means that the last hit added nothing.
    bodies_[0].ownerPlayer = &player;
    shotImpactEffects(3, &bodies_[1], &p, &n, &d, nullptr);
    EXPECT_EQ(fxCallLogCount("fxHitSplashAdd"), 1);
    ASSERT_EQ(live(25), 1);
    EXPECT_EQ(fxObjNewestOfType(25)->preset, 44);
    shotImpactEffects(3, &bodies_[0], &p, &n, &d, nullptr);
    EXPECT_EQ(fxCallLogCount("fxHitSplashAdd"), 2);
    EXPECT_EQ(live(25), 1) << "a player's character gets no flipbook";
    shotImpactEffects(6, &bodies_[1], &p, &n, &d, nullptr);
    EXPECT_EQ(fxCallLogCount("fxHitSplashAdd"), 2) << "type 6 carries flag 0x2: no splash";
    EXPECT_EQ(live(0) + live(2), 0) << "no surface effects on bodies";
}

TEST_F(ShotChrHits, HitsNeverOutnumberShotsAndSomeKindsCountApart) {
    g_gameState = GAME_STATE_PLAYING;  // statistics count only in play
    ProjectileRecord* r = shotAlloc(3);
    r->ownerChr = &chrRecords()[0];
    chrRecords()[1].kind = 0x8;  // one of 0x492fc8a8
    // One shot fired sets the cap. The first hit takes the hit count from 0 to 1. The second finds
    // hits equal to shots and changes neither that count nor stat 20, which is kept for the
    // special kinds.
    statsSet(STAT_SHOTS, 0, 1.0f);
    shotCountHit(r, &bodies_[1]);
    EXPECT_EQ(statsGet(STAT_SHOTS_HIT, 0), 1.0f);
    EXPECT_EQ(statsGet(20, 0), 1.0f);
    shotCountHit(r, &bodies_[1]);
    EXPECT_EQ(statsGet(STAT_SHOTS_HIT, 0), 1.0f) << "stat 6 stays at stat 5";
    EXPECT_EQ(statsGet(20, 0), 1.0f);
    r->flags |= SHOT_FLAG_NO_HIT_STAT;
    // With five shots fired and one hit counted the cap no longer stands in the way, so an
    // unchanged count can come only from the flag.
    statsSet(STAT_SHOTS, 0, 5.0f);
    shotCountHit(r, &bodies_[1]);
    EXPECT_EQ(statsGet(STAT_SHOTS_HIT, 0), 1.0f);
}

TEST_F(ShotEffects, TheSmallHelpers) {
    // shotRandomFrom: k = trunc(3x + 2); k when 5, else k + random mod (5 - k). Large x
    // would give a negative modulus: k is held to 5.
    for (i32 i = 0; i < 50; ++i) {
        // At x = 0, k is 2 and the random part is taken mod 3, which gives 2, 3 or 4. The loop
        // repeats the draw because a single one could hide a bad range.
        const i32 a = shotRandomFrom(0.0f);
        EXPECT_TRUE(a >= 2 && a <= 4) << a;
        EXPECT_EQ(shotRandomFrom(1.0f), 5);
        // Here 3 * 7.5 + 2 is 24.5, cut to 24 and then held to 5.
        EXPECT_EQ(shotRandomFrom(7.5f), 5);
    }
    Vector3 v = {3, 0, 4};
    shotSafeNormalise(&v);
    EXPECT_NEAR(v.x, 0.6f, 1e-6f);
    EXPECT_NEAR(v.z, 0.8f, 1e-6f);
    // This vector is too short to give a reliable direction. The result must have unit length and
    // no negative x or y, but the test leaves open which direction is chosen.
    Vector3 tiny = {1e-4f, 0, 0};
    shotSafeNormalise(&tiny);
    EXPECT_NEAR(tiny.x * tiny.x + tiny.y * tiny.y + tiny.z * tiny.z, 1.0f, 1e-5f);
    EXPECT_GE(tiny.x, 0.0f);
    EXPECT_GE(tiny.y, 0.0f);
    EXPECT_EQ(shotNoSpecialHit(nullptr, wall_), 0);
    lastHit(12, -1);
    EXPECT_EQ(shotSurfaceOfHit(0, wall_), 12);
    // The saved hit still says 12, yet without an object the answer is -1. The record counts only
    // together with something that was hit.
    EXPECT_EQ(shotSurfaceOfHit(0, nullptr), -1);
}

TEST_F(ShotEffects, AStopPaneSpendsTheShotOnTheGlass) {
    ProjectileRecord* r = shotAlloc(3);
    r->damageScale = 1.0f;
    GlassHitList* list = fxGlassHitList();
    list->count = 2;
    // The stop mark is what takes the damage scale from 1 to 0. The logged call carries 3 and 2,
    // which match the shot's type and the list's count, so the panes are still broken by a shot
    // that ends there.
    list->stop = 1;
    shotBreakGlass(r, list);
    EXPECT_EQ(r->damageScale, 0.0f);
    const FxCallEntry* e = fxCallLogLast("fxGlassApplyHits");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->a, 3);
    EXPECT_EQ(e->b, 2);
}

// ---- Bullet flight --------------------------------------------------------------------------------------
namespace {
// Makes a type 3 shot with an exact step. The velocity is written again after shotCreate so that
// the test's own value counts, and the look-ahead has to follow so that it works from that
// velocity. Velocity is distance per tick: 0.05 moves a bullet from z = 2 to 2.05 in one shotTick.
ProjectileRecord* bullet(Vector3 pos, Vector3 vel, i32 room = 1) {
    ProjectileRecord* r = shotCreate(3, &pos, &vel, 1.0f, nullptr, nullptr, 0, 0, room, 0, -1, 0.0f);
    r->fromSource = 0;
    r->vel = vel;
    shotModelLookAhead(r);
    return r;
}
}  // namespace

TEST_F(ShotEffects, AStillBulletGoesAtOnceAndAnOldOneWithoutImpact) {
    ProjectileRecord* still = bullet({5, 2, 5}, {0, 0, 0});
    shotTick();
    EXPECT_EQ(still->type, -1);
    ProjectileRecord* r = bullet({5, 2, 2}, {0, 0, 0.05f});
    // The object and the record refer to each other, through the slot's address on one side and
    // fx[2] on the other. Both links are needed to see what the bullet's end does to them.
    FxObject* trail = fxObjCreateType2(&r->fx[2], &r->pos);
    r->fx[2] = trail;
    ASSERT_TRUE(trail);
    // Each tick adds 1/60 s, so the age goes from 1.97 to 1.987 and then to 2.003, on either side
    // of the two-second life.
    r->age = 1.97f;
    shotTick();
    ASSERT_EQ(r->type, 3) << "1.987 s";
    EXPECT_NEAR(r->pos.z, 2.05f, 1e-5f);
    shotTick();
    EXPECT_EQ(r->type, -1) << "2.003 s";
    EXPECT_EQ(trail->type, 2) << "the trail fades, it is not destroyed";
    // The back link must be cut, because the trail outlives the bullet and the record's slot can
    // be handed out again.
    EXPECT_EQ(trail->ownerSlot.get(), nullptr);
    // The one object counted is the trail itself, which is of type 2 like a puff.
    EXPECT_EQ(live(0) + live(2), 1) << "no impact effects";
}

TEST_F(ShotEffects, ABulletIntoTheWallLeavesItsEffectsAndSound) {
    // A step of 1.0 from z = 9.5 would end at 10.5, so the wall is crossed within a single tick.
    ProjectileRecord* r = bullet({5, 2, 9.5f}, {0, 0, 1.0f});
    r->fireSource = SHOT_SOURCE_PLAYER_GUN;
    // The object in slot 0 goes with the bullet, unlike the trail in slot 2. It has the same type
    // as the puff, so if it survived, the count of type 2 below would be 2.
    FxObject* flash = fxObjCreateType2(&r->fx[0], &r->pos);
    r->fx[0] = flash;
    shotTick();
    EXPECT_EQ(r->type, -1);
    EXPECT_EQ(live(0), 1) << "sparks of the 'other' surface";
    EXPECT_EQ(live(2), 1) << "the puff; the slot-0 object was destroyed";
    const std::vector<i32> s = sounds();
    ASSERT_EQ(s.size(), 1u) << "the impact sound of the wall's class";
    EXPECT_GT(s[0], 0);
    ASSERT_FALSE(events().empty());
    EXPECT_FLOAT_EQ(events().back().radius, 3.5f);
    EXPECT_EQ(shotDetonateNearbyCallsForTests() > 0, true);
}

TEST_F(ShotEffects, AShotThroughSurfaceLetsTheBulletFlyOnWithItsAgeReset) {
    ModelInstance* in = wall_->model.get();
    ASSERT_TRUE(in && in->model && in->model->materials);
    std::vector<u8> saved;
    ModelMaterial* m = in->model->materials.get();
    i32 count = 0;
    while (m[count].frame != MODEL_ROW_END && count < 64) ++count;
    // The materials belong to the model and not to this instance, so the change reaches whatever
    // else uses the model. The old types are kept to be put back.
    for (i32 i = 0; i < count; ++i) {
        saved.push_back(m[i].type);
        m[i].type = 19;
    }
    ProjectileRecord* r = bullet({5, 2, 9.5f}, {0, 0, 1.0f});
    // The age starts away from zero so that the reset can be seen.
    r->age = 1.5f;
    shotTick();
    // The types are restored before the first assertion on the result, since a fatal failure there
    // would leave the test with the model still changed.
    for (i32 i = 0; i < count; ++i) m[i].type = saved[static_cast<size_t>(i)];
    ASSERT_EQ(r->type, 3) << "kind 19 is shot through";
    // A full step would have ended at 10.5. The bullet is instead set down just beyond the
    // surface, and its origin moves there too, so the next stretch of flight is measured from the
    // far side.
    EXPECT_NEAR(r->pos.z, 10.05f, 1e-4f);
    EXPECT_EQ(r->age, 0.0f) << "another two seconds";
    EXPECT_EQ(r->origin.z, r->pos.z);
}

TEST_F(ShotEffects, AStepThroughGlassBreaksThePanesFirst) {
    ProjectileRecord* r = bullet({5, 2, 9.5f}, {0, 0, 1.0f});
    // One pane is put in the list by hand. The tick must use the list up as well as break the
    // pane, or the next step would break it again.
    fxGlassHitList()->count = 1;
    shotTick();
    EXPECT_EQ(fxCallLogCount("fxGlassApplyHits"), 1);
    EXPECT_EQ(r->type, -1) << "then the wall";
    EXPECT_EQ(fxGlassHitList()->count, 0u);
}

// ---- Explosions -------------------------------------------------------------------------------------------
namespace {
class ShotBlasts : public ShotEffects {
protected:
    void SetUp() override {
        ShotEffects::SetUp();
        savedPlayer_ = playerGet(0);
    }
    PlayerRecord* savedPlayer_ = nullptr;
};
}  // namespace

TEST_F(ShotBlasts, InstantKindsBlastWithoutARecordAndTheTableIsGuarded) {
    const Vector3 at = {5, 1, 5};
    const i32 before = shotExplodeCallsForTests();
    // A null result doesn't mean that nothing happened. This kind still counts as an explosion and
    // makes its sound and emitters, but takes no record.
    EXPECT_EQ(shotExplode(11, 3, &at, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(shotExplodeCallsForTests(), before + 1);
    const std::vector<i32> s = sounds();
    ASSERT_EQ(s.size(), 1u);
    // The sound may be any of six neighbouring numbers, so the test checks the range and not one
    // value.
    EXPECT_TRUE(s[0] >= 2800 && s[0] <= 2805) << s[0];
    EXPECT_EQ(emitterAsks(), (std::vector<i32>{1, 3, 2}));
    EXPECT_EQ(chain(2).size(), 20u);
    // Slots 50 to 69 are the twenty explosion records. All of them must still be free, in step
    // with the 20 entries of the chain above.
    for (i32 slot = 50; slot < 70; ++slot) EXPECT_EQ(shotPool[slot].type, -1);
    // 26 and -1 lie just past the two ends of the table, whose last kind is 25. The emitter log
    // was emptied by the check above, so the empty list below speaks for these two calls.
    EXPECT_EQ(shotExplode(26, 3, &at, nullptr, nullptr, nullptr), nullptr) << "outside the table";
    EXPECT_EQ(shotExplode(-1, 3, &at, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(emitterAsks().empty());
}

TEST_F(ShotBlasts, KindZeroMakesAFireballRecordThatLivesPastTwoSeconds) {
    const Vector3 at = {5, 1, 5}, up = {0, 1, 0};
    ProjectileRecord* r = shotExplode(0, 3, &at, &up, nullptr, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, SHOT_TYPE_EXPLOSION);
    EXPECT_NEAR(r->pos.y, 1.1f, 1e-6f) << "0.1 out along the normal";
    EXPECT_EQ(live(26) + live(27), 1) << "fireball row 1 only";
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().kind, 8u);
    EXPECT_FLOAT_EQ(events().back().radius, 15.0f * 5.4f);
    // One tick takes the age to 2.087 and the next to 2.103, on either side of the 2.1 s limit.
    r->age = 2.07f;
    shotTick();
    EXPECT_EQ(r->type, SHOT_TYPE_EXPLOSION) << "2.087 s";
    shotTick();
    EXPECT_EQ(r->type, -1) << "gone after 2.1 s";
}

TEST_F(ShotBlasts, KindSeventeenIsHarmlessAndTheOldestExplosionIsRecycled) {
    const Vector3 at = {5, 1, 5};
    ProjectileRecord* r = shotExplode(17, 3, &at, nullptr, nullptr, nullptr);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->flags & SHOT_FLAG_HARMLESS);
    EXPECT_EQ(emitterAsks(), (std::vector<i32>{31, 30, 29}));
    // Twenty more: the first explosion's record is taken and its damage stops.
    for (i32 i = 0; i < 20; ++i) shotExplode(0, 3, &at, nullptr, nullptr, nullptr);
    // With twenty records, the first blast holds one and nineteen more fill the rest, so the
    // twentieth has to take the oldest, which is r. The pointer stays usable because the records
    // sit in a fixed pool, and it now reads the new blast's kind.
    EXPECT_NE(r->kind, 17);
}

TEST_F(ShotBlasts, TheBurstsFollowTheirKinds) {
    const Vector3 at = {5, 1, 5}, wallN = {0, 0, -1};
    // Lists are compared in order and with repeats, so kind 15 must ask for 28 twice before 27 and
    // 26. An empty list, as for kind 0, means that the blast must ask for no emitter at all.
    const struct {
        i32 kind;
        std::vector<i32> asks;
    } cases[] = {
        {6, {30, 29}}, {10, {1, 3, 2}}, {12, {6, 4, 5}}, {13, {11, 13}}, {16, {31, 30, 29}},
        {18, {32, 34, 33}}, {19, {35}}, {21, {9, 7, 8}}, {22, {30, 29}}, {25, {31, 30, 29}},
        {15, {28, 28, 27, 26}}, {0, {}},
    };
    for (const auto& c : cases) {
        emitterAsks();
        shotExplode(c.kind, 3, &at, nullptr, nullptr, nullptr);
        EXPECT_EQ(emitterAsks(), c.asks) << c.kind;
    }
    shotExplode(24, 3, &at, nullptr, nullptr, nullptr);
    EXPECT_EQ(emitterAsks(), (std::vector<i32>{37})) << "no normal: the flat floor's burst";
    // Kind 24 chooses by the normal: none gives 37, and the level normal of a wall gives 38.
    shotExplode(24, 3, &at, &wallN, nullptr, nullptr);
    EXPECT_EQ(emitterAsks(), (std::vector<i32>{38}));
    shotExplode(14, 3, &at, nullptr, nullptr, nullptr);
    const std::vector<i32> k14 = emitterAsks();
    ASSERT_EQ(k14.size(), 7u);
    // Each of the first five asks may be 22 or 23, so they are checked as a choice. The last two
    // are fixed.
    for (i32 i = 0; i < 5; ++i) EXPECT_TRUE(k14[static_cast<size_t>(i)] == 22 || k14[static_cast<size_t>(i)] == 23);
    EXPECT_EQ(k14[5], 20);
    EXPECT_EQ(k14[6], 21);
}

TEST_F(ShotBlasts, TheEmitterSetHasItsThirtySixTemplatesWithTheirSpriteRows) {
    i32 built = 0;
    // The numbering has gaps, so the highest number lies above the count of templates: 38 exists
    // while 12 and 36 are null. Callers have to check for null even inside the range.
    for (i32 n = 0; n < SHOT_EMITTER_TEMPLATES; ++n) built += shotEmitterTemplate(n) != nullptr;
    EXPECT_EQ(built, 36);
    EXPECT_EQ(shotEmitterTemplate(12), nullptr);
    EXPECT_EQ(shotEmitterTemplate(36), nullptr);
    // A sample of the templates. Sprites may be shared, as 183 is by templates 1 and 10, so a
    // sprite number doesn't identify its template.
    const struct {
        i32 n, sprite;
    } rows[] = {{1, 183}, {2, 136}, {3, 217}, {6, 197}, {10, 183}, {13, 215}, {14, 198}, {18, 182}, {20, 141},
                {21, 142}, {22, 139}, {24, 148}, {25, 153}, {26, 140}, {27, 144}, {38, 139}};
    for (const auto& r : rows) {
        FxEmitterSetup* s = shotEmitterTemplate(r.n);
        ASSERT_TRUE(s && s->desc) << r.n;
        EXPECT_EQ(s->desc->texture, r.sprite) << r.n;
    }
    EXPECT_TRUE(shotEmitterTemplate(3)->glow);
    EXPECT_TRUE(shotEmitterTemplate(11)->glow);
    EXPECT_FALSE(shotEmitterTemplate(1)->glow);
}

TEST_F(ShotBlasts, AFreedObjectIsForgottenByTheExplosionsThatNameIt) {
    // A barrel's record may be handed out again while its explosion still spreads damage:
    // the release of the object clears every live record's words that name it.
    static PropRecord barrel, shooter, other;
    barrel = shooter = other = PropRecord{};
    const Vector3 at = {5, 1, 5};
    ProjectileRecord* r = shotExplode(0, 3, &at, nullptr, &shooter, &barrel);
    ASSERT_TRUE(r);
    // A second record of another type names the barrel as its target and a third object as its
    // owner. It shows that the release covers bullets as well as explosions and clears field by
    // field, leaving a record's other links alone.
    ProjectileRecord* aimed = shotAlloc(3);
    aimed->target = &barrel;
    aimed->ownerObj = &other;
    EXPECT_EQ(r->hitObject.get(), &barrel);
    shotDetachFromObject(&barrel);
    EXPECT_EQ(r->hitObject.get(), nullptr);
    EXPECT_EQ(r->sourceObj.get(), &shooter) << "only the freed object is forgotten";
    EXPECT_EQ(aimed->target.get(), nullptr);
    EXPECT_EQ(aimed->ownerObj.get(), &other);
    // Releasing the shooter as well leaves the explosion with no object to credit, which is the
    // state the tick below has to cope with.
    shotDetachFromObject(&shooter);
    EXPECT_EQ(r->ownerObj.get(), nullptr);
    EXPECT_EQ(r->sourceObj.get(), nullptr);
    shotTick();  // the "none" paths: the damage goes on uncredited
    EXPECT_EQ(r->type, SHOT_TYPE_EXPLOSION);
}
