// Projectiles on the sample level, run frame by frame on the null device with the whole
// sample data set: a shot of the player's gun flies through the frames' early tick until its
// look-ahead meets room 1's wall, whose texture answers with sound class 3, and the impact
// alerts the AI; the pool keeps its records across the frames.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrmove.h"
#include "character/damage.h"
#include "character/chrrecord.h"
#include "enemy/aicombat.h"
#include "enemy/aicore.h"
#include "enemy/aigun.h"
#include "enemy/eventpostwatch.h"
#include "fx/fxobj.h"
#include "lv/lvservices.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_models.h"
#include "player/player.h"
#include "player/playerview.h"
#include "props/prop.h"
#include "sound/soundrecord.h"
#include "weapon/shot.h"
#include "weapon/shotexplode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;
constexpr i32 PISTOL_FIRE_SOUND = 2826, RELOAD_SOUND = 2846;   // 2820 + the pistol's gun 6

std::vector<u32>& postedKinds() {
    static std::vector<u32> kinds;
    return kinds;
}
struct Posted {
    Vector3 at;
    f32 radius;
};
std::vector<Posted>& postedAlerts() {
    static std::vector<Posted> alerts;
    return alerts;
}

PropRecord* s_wall = nullptr;
Vector3 s_wallPoint;
i32 s_steps = 0;
// What the wall's hit record said, read at the hit: later rays of the frames (the people's sight)
// write the record again.
struct WallHit {
    i32 soundClass, decals, texture, surface;
};
WallHit s_wallHit;

// Flies the shot as a bullet does: one traced step per frame, stopping at what it meets.
void flyToWall(ProjectileRecord* r) {
    const Vector3 step = {r->vel.x * gameTicksF, r->vel.y * gameTicksF, r->vel.z * gameTicksF};
    Vector3 p, n;
    ++s_steps;
    if (PropRecord* hit = shotTraceSegment(r, &step, &p, &n, 0)) {
        s_wall = hit;
        s_wallPoint = p;
        s_wallHit = {shotHitSoundClass(), shotHitTakesDecals(), shotHitTexture(), shotHitSurface()};
        shotAlertImpact(r, hit->type, &p, 8.0f);
        shotFree(r);
        return;
    }
    r->pos = {r->pos.x + step.x, r->pos.y + step.y, r->pos.z + step.z};
}

// The corridor's guard with the pistol, or null.
ChrRecord* armedGuard() {
    for (i32 i = 0; i < aiActiveCount(); ++i)
        if (aiActiveAt(i)->weapon == PISTOL) return aiActiveAt(i);
    return nullptr;
}

// What a fight asks of the firing control before each frame: a shot at the target, whatever
// the guard's pose.
void orderShot(ChrRecord* guard) {
    guard->flags1 |= AI_FLAGS1_MAY_FIRE;
    guard->flags2 |= 0x80000000u;
}

class ShotSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        postedKinds().clear();
        postedAlerts().clear();
        eventPostSetWatchForTests([](const Vector3* at, u32 kind, f32 radius, f32) {
            postedKinds().push_back(kind);
            postedAlerts().push_back({*at, radius});
        });
    }
    void TearDown() override {
        eventPostSetWatchForTests(nullptr);
        aiGunSetAimForTests(nullptr);
        shotSetUpdateForTests(3, nullptr);
        FlowTest::TearDown();
    }
    // Level 10 ten frames in, with the corridor's armed guard and the player found.
    void startWithTheGuard() {
        startLevel(setupFor(10));
        runFrames(10);
        guard_ = armedGuard();
        ASSERT_TRUE(guard_) << "the corridor's armed guard";
        gunman_ = guard_->obj.get();
        player_ = playerGet(0);
        ASSERT_TRUE(player_ && player_->chrProp);
    }
    // The player set down at `at`, facing `facing` degrees, standing on the floor there. The
    // placement alone keeps the floor he left (a player standing still keeps his last floor), so
    // he would sink to its height: in the corridor, a metre below its floor.
    void placePlayer(const Vector3& at, f32 facing) {
        player_->pos = at;
        player_->facing = facing;
        playerPlaceAtRecord(player_);
        ChrRecord* c = chrRecordOf(player_->chrProp.get());
        ASSERT_TRUE(chrProbeFloor(player_->chrProp.get())) << "a floor under the player";
        ChrMoveState* standing = chrMoveState(c->slot);
        standing->floorY = c->floorHeight;
        standing->floorFace = c->floor;
    }
    // The guard who notices the player leaves his round and turns on him (the level's doing);
    // the gun's own tests send him back to his post, where the firing control alone works his
    // gun at the target the test gives him.
    void guardBackAtHisPost() {
        for (i32 f = 0; f < 300 && !guardSentToFight(); ++f) runFrames(1);
        aiReturnToDefaultBehaviour(guard_);
    }
    // The level's code has sent the guard from his round to the fight (asked or begun).
    bool guardSentToFight() const {
        const auto fight = aiMask(AIB_FIGHT);
        return (guard_->pendingBehaviour[0] == fight.lo && guard_->pendingBehaviour[1] == fight.hi) ||
               aiBehaviourIs(guard_, AIB_FIGHT);
    }
    // The player 6 m west of the guard facing him, and the guard back at his post with the player
    // as the target he tracks.
    void guardAtHisPostTracking6mWest() {
        placePlayer({gunman_->position[0] - 6.0f, gunman_->position[1], gunman_->position[2]}, 90.0f);
        runFrames(2);
        guardBackAtHisPost();
        trackThePlayer(guard_);
    }
    // The guard tracks the player where he stands, as his sight remembers him.
    void trackThePlayer(ChrRecord* guard) {
        guard->target = player_->chrProp.get();
        guard->targetKind = 1;
        for (i32 k = 0; k < 3; ++k) guard->targetPos[k] = player_->chrProp->position[k];
    }
    ChrRecord* guard_ = nullptr;
    PropRecord* gunman_ = nullptr;
    PlayerRecord* player_ = nullptr;
};

TEST_F(ShotSampleLevel, APlayersShotMeetsRoomOnesWallAndAlertsTheGuards) {
    startLevel(setupFor(10));
    runFrames(10);
    ASSERT_TRUE(shotPool);
    PlayerRecord* player = playerGet(0);
    ASSERT_TRUE(player && player->chrProp);
    PropRecord* shooter = player->chrProp.get();
    ASSERT_EQ(shooter->room, 1) << "the player starts in room 1";

    s_wall = nullptr;
    s_steps = 0;
    shotSetUpdateForTests(3, flyToWall);
    const Vector3 start = {shooter->position[0], shooter->position[1] + 1.5f, shooter->position[2]};
    const Vector3 west = {-1, 0, 0};
    ProjectileRecord* r = shotFire(3, nullptr, &start, &west, nullptr, shooter, chrRecordOf(shooter),
                                   SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->room, 1);
    runFrames(20);
    ASSERT_EQ(s_wall, bgRoomGetProp(1)) << "after " << s_steps << " steps";
    EXPECT_NEAR(s_wallPoint.x, 0.0f, 1e-3f);
    EXPECT_EQ(s_wallHit.soundClass, static_cast<i32>(mkdata::SAMPLE_WALL_SOUND_CLASS));
    EXPECT_EQ(s_wallHit.decals, 1);
    EXPECT_GE(s_wallHit.texture, 0);
    EXPECT_EQ(s_wallHit.surface, 0) << "an ordinary wall";
    ASSERT_EQ(postedKinds().size(), 1u);
    EXPECT_EQ(postedKinds()[0], 0x2000u);
    EXPECT_EQ(r->type, -1) << "freed at the wall";
    EXPECT_EQ(shotChainFront[0], shotSlotOf(r));
}

// The player beside the corridor's armed guard fires across the corridor: a bullet aimed at
// the guard's chest is stopped by him before the wall behind him (and a hit on a person posts
// no impact alert); one aimed a step past him meets the concrete wall, which answers with its
// surface and sound class, and its alert reaches the guard.
TEST_F(ShotSampleLevel, TheTracesFindTheGuardInFrontOfTheWallAndTheWallBesideHim) {
    ASSERT_NO_FATAL_FAILURE(startWithTheGuard());
    PropRecord* gunman = gunman_;
    PlayerRecord* p = player_;
    ASSERT_EQ(gunman->room, 5) << "in the corridor";
    // On the guard's north side, near the corridor's z = 7 wall, facing south past him to the z = 3 wall.
    placePlayer({gunman->position[0], gunman->position[1], std::min(gunman->position[2] + 1.5f, 6.6f)}, 180.0f);
    runFrames(1);
    PropRecord* shooter = p->chrProp.get();
    struct Case {
        f32 across;  // x offset of the aim from the guard
        bool meetsGuard;
    };
    for (const Case c : {Case{0.0f, true}, Case{1.2f, false}}) {
        SCOPED_TRACE(testing::Message() << "aimed " << c.across << " past the guard");
        postedAlerts().clear();
        const Vector3 start = {gunman->position[0] + c.across, gunman->position[1] + 1.2f, shooter->position[2]};
        const Vector3 south = {0, 0, -1};
        ProjectileRecord* r = shotFire(3, nullptr, &start, &south, nullptr, shooter, chrRecordOf(shooter),
                                       SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->room, 5);
        const Vector3 across = {0, 0, -(start.z - 2.0f)};  // the whole way to past the wall
        Vector3 at, n;
        PropRecord* hit = shotTraceSegment(r, &across, &at, &n, 0);
        ASSERT_TRUE(hit);
        if (c.meetsGuard) {
            EXPECT_EQ(hit, gunman) << "the guard stands in front of the wall";
            EXPECT_GT(at.z, 3.0f + 0.5f);
        } else {
            EXPECT_EQ(hit, bgRoomGetProp(5)) << "the corridor's wall";
            EXPECT_NEAR(at.z, 3.0f, 1e-3f);
            EXPECT_NEAR(n.z, 1.0f, 1e-3f) << "facing back at the shooter";
            EXPECT_EQ(shotHitSoundClass(), static_cast<i32>(mkdata::SAMPLE_WALL_SOUND_CLASS)) << "bare concrete";
            EXPECT_EQ(shotHitSurface(), 0) << "an ordinary wall";
            EXPECT_EQ(shotHitTakesDecals(), 1);
        }
        shotAlertImpact(r, hit->type, &at, 3.5f);
        if (c.meetsGuard) {
            EXPECT_TRUE(postedAlerts().empty()) << "a hit person is hurt, not alerted";
        } else {
            ASSERT_EQ(postedAlerts().size(), 1u);
            const Posted& a = postedAlerts()[0];
            const f32 dx = gunman->position[0] - a.at.x, dz = gunman->position[2] - a.at.z;
            EXPECT_LT(dx * dx + dz * dz, a.radius * a.radius) << "the guard is within the alert";
        }
        shotFree(r);
    }
}

// At point blank the shot leaves the muzzle already past the guard: the first trace, from the
// shooter's eye to the muzzle, finds him before the shot's own step could. The shooter's own
// body is no target of that trace unless the shot may hit its owner (0x100).
TEST_F(ShotSampleLevel, AtPointBlankTheTraceFromTheEyeFindsTheGuardAndNeverTheShooter) {
    ASSERT_NO_FATAL_FAILURE(startWithTheGuard());
    PropRecord* gunman = gunman_;
    PlayerRecord* p = player_;
    placePlayer({gunman->position[0], gunman->position[1], gunman->position[2] + 0.7f}, 180.0f);
    runFrames(1);
    PropRecord* shooter = p->chrProp.get();
    f32 eye[3];
    ASSERT_TRUE(playerGetEyePosition(p, eye));
    const Vector3 south = {0, 0, -1}, step = {0, 0, -0.3f};
    Vector3 at, n;
    // The muzzle on the guard's far side at his chest's height.
    const Vector3 past = {gunman->position[0], gunman->position[1] + 1.1f, gunman->position[2] - 0.5f};
    ProjectileRecord* r = shotFire(3, nullptr, &past, &south, nullptr, shooter, chrRecordOf(shooter),
                                   SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(shotTraceSegment(r, &step, &at, &n, 0), gunman) << "the guard between the eye and the muzzle";
    EXPECT_GT(at.z, past.z);
    shotFree(r);
    // The muzzle behind and below the shooter's eye: the trace from the eye goes through his
    // own body, which it passes whether or not the shot may hit its owner later.
    const Vector3 behind = {eye[0], eye[1] - 0.6f, eye[2] + 0.4f}, north = {0, 0, 1};
    for (const u32 flags : {0u, SHOT_FLAG_HITS_OWNER}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        r = shotFire(3, nullptr, &behind, &north, nullptr, shooter, chrRecordOf(shooter), SHOT_SOURCE_PLAYER_GUN,
                     0, flags, 0);
        ASSERT_TRUE(r);
        const Vector3 tiny = {0, 0, 0.05f};
        PropRecord* hit = shotTraceSegment(r, &tiny, &at, &n, 0);
        EXPECT_EQ(hit == shooter, flags != 0) << (hit ? hit->type : -1);
        EXPECT_FALSE(shotTraceStep(r, &tiny, &at, &n, 0) == shooter) << "the step test never meets the shooter";
        shotFree(r);
    }
}

// A shot fired down into the storehall's puddle meets the water, a surface of kind 19, and goes
// on from just behind it, as a bullet does, to the floor beneath, an ordinary surface.
TEST_F(ShotSampleLevel, AShotIntoThePuddleMeetsTheWaterThenTheFloorBeneath) {
    startLevel(setupFor(10));
    runFrames(10);
    PlayerRecord* p = playerGet(0);
    ASSERT_TRUE(p && p->chrProp);
    const mkdata::SampleFlatFace& puddle = mkdata::SAMPLE_PUDDLE;
    const f32 x = (puddle.x0 + puddle.x1) * 0.5f, z = (puddle.z0 + puddle.z1) * 0.5f;
    p->pos = {x, 1.0f, puddle.z0 - 0.5f};
    playerPlaceAtRecord(p);
    runFrames(1);
    PropRecord* shooter = p->chrProp.get();
    ASSERT_EQ(shooter->room, 6) << "in the storehall";
    const Vector3 above = {x, 2.0f, z}, down = {0, -1, 0};
    ProjectileRecord* r = shotFire(3, nullptr, &above, &down, nullptr, shooter, chrRecordOf(shooter),
                                   SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->room, 6);
    const Vector3 fall = {0, -2.0f, 0};
    Vector3 at, n;
    ASSERT_EQ(shotTraceSegment(r, &fall, &at, &n, 0), bgRoomGetProp(6));
    EXPECT_NEAR(at.y, puddle.y, 1e-3f) << "the water's face";
    EXPECT_NEAR(n.y, 1.0f, 1e-3f);
    EXPECT_EQ(shotHitSurface(), static_cast<i32>(mkdata::SAMPLE_SURFACE_WATER));
    r->pos = {at.x - n.x * 0.05f, at.y - n.y * 0.05f, at.z - n.z * 0.05f};
    shotModelLookAhead(r);
    ASSERT_EQ(shotTraceSegment(r, &fall, &at, &n, 0), bgRoomGetProp(6));
    EXPECT_NEAR(at.y, 1.0f, 1e-3f) << "the storehall's floor";
    EXPECT_EQ(shotHitSurface(), 0);
    shotFree(r);
}

TEST_F(ShotSampleLevel, AViewPlayersTracerShowsFromTheMuzzleInItsViewAndFromTheAimElsewhere) {
    startLevel(setupFor(10));
    runFrames(2);
    PlayerRecord* player = playerGet(0);
    ASSERT_TRUE(player && player->chrProp && player->view);
    currentCamera = player->view.get();
    const u32 m = 1u << (currentCamera->index & 15);
    PropRecord* shooter = player->chrProp.get();
    const Vector3 eye = {shooter->position[0], shooter->position[1] + 1.6f, shooter->position[2]};
    const Vector3 muzzle = {eye.x + 0.3f, eye.y - 0.3f, eye.z}, dir = {0, 0, 1};
    ProjectileRecord* r = shotFire(2, &muzzle, &eye, &dir, nullptr, shooter, chrRecordOf(shooter),
                                   SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(shotFiredByViewPlayer(r), 1);
    for (i32 slot = 0; slot < 4; ++slot) ASSERT_TRUE(r->fx[slot]) << slot;
    EXPECT_EQ(r->fx[0]->viewMask, m);
    EXPECT_EQ(r->fx[2]->viewMask, m);
    EXPECT_EQ(r->fx[1]->viewMask, ~m & 0xFFFFu);
    EXPECT_EQ(r->fx[3]->viewMask, ~m & 0xFFFFu);
    EXPECT_FLOAT_EQ(r->fx[0]->position.x, muzzle.x) << "the own view sees it leave the muzzle";
    EXPECT_FLOAT_EQ(r->fx[1]->position.x, eye.x);
    EXPECT_FLOAT_EQ(r->fx[3]->rate, 1.0f);
    // An enemy's shot is not the view player's.
    r->fireSource = SHOT_SOURCE_ENEMY_GUN;
    EXPECT_EQ(shotFiredByViewPlayer(r), 0);
}

TEST_F(ShotSampleLevel, ARestartEmptiesThePool) {
    startLevel(setupFor(10));
    runFrames(2);
    const Vector3 start = {5, 2, 5}, dir = {0, 0, 1};
    for (i32 i = 0; i < 5; ++i) shotFire(3, nullptr, &start, &dir, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    ProjectileRecord* pool = shotPool;
    restartLevel();
    runFrames(2);
    EXPECT_EQ(shotPool, pool) << "a restart keeps the pool";
    for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) EXPECT_EQ(shotPool[i].type, -1) << i;
    EXPECT_EQ(shotChainFront[0], 19);
}

namespace {
std::vector<const PropRecord*>& blastVictims() {
    static std::vector<const PropRecord*> v;
    return v;
}
}  // namespace

TEST_F(ShotSampleLevel, ABulletStrikesTheWallWithItsEffectsAndABlastHurtsInWaves) {
    startLevel(setupFor(10));
    runFrames(10);
    PlayerRecord* player = playerGet(0);
    ASSERT_TRUE(player && player->chrProp && player->view);
    PropRecord* shooter = player->chrProp.get();
    shotSoundsForTests(nullptr, 0, 1);
    const i32 puffs = fxObjLiveCount(2), sparks = fxObjLiveCount(0);
    // The bullet's own handler flies it to room 1's west wall.
    const Vector3 start = {shooter->position[0], shooter->position[1] + 1.5f, shooter->position[2]};
    const Vector3 west = {-1, 0, 0};
    ProjectileRecord* r = shotFire(3, nullptr, &start, &west, nullptr, shooter, chrRecordOf(shooter),
                                   SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
    ASSERT_TRUE(r);
    for (i32 f = 0; f < 30 && r->type != -1; ++f) runFrames(1);
    EXPECT_EQ(r->type, -1) << "spent on the wall";
    EXPECT_GT(fxObjLiveCount(2), puffs) << "the plain wall's smoke puff";
    EXPECT_GT(fxObjLiveCount(0), sparks) << "and its sparks";
    i32 heard[32];
    const i32 n = shotSoundsForTests(heard, 32, 1);
    ASSERT_GE(n, 1);
    const i32* list = shotImpactSoundList(static_cast<i32>(mkdata::SAMPLE_WALL_SOUND_CLASS));
    bool listed = false;
    for (i32 k = 0; list && list[k]; ++k) listed = listed || list[k] == heard[0];
    EXPECT_TRUE(listed) << heard[0] << " is one of the wall's class sounds";

    // A blast beside the player: the fireball, the blast sound, the shake, and damage in waves.
    blastVictims().clear();
    damageSetRecorderForTests([](const DamageRecord* d, u32 died) {
        if (!died && d->projType == DAMAGE_PROJ_EXPLOSION) blastVictims().push_back(d->victim.get());
    });
    const Vector3 beside = {shooter->position[0] + 1.0f, shooter->position[1] + 0.5f, shooter->position[2]};
    const i32 fireballs = fxObjLiveCount(26) + fxObjLiveCount(27);
    player->view->shakeTime = 0.0f;
    ProjectileRecord* blast = shotExplode(0, 3, &beside, nullptr, nullptr, nullptr);
    ASSERT_TRUE(blast);
    EXPECT_EQ(fxObjLiveCount(26) + fxObjLiveCount(27), fireballs + 1);
    EXPECT_GT(player->view->shakeTime, 0.0f) << "a player within 5.5 units shakes";
    EXPECT_FLOAT_EQ(player->rumble, 2.75f);
    i32 blastSound = 0;
    shotSoundsForTests(&blastSound, 1, 1);
    EXPECT_TRUE(blastSound >= 2800 && blastSound <= 2805) << blastSound;
    runFrames(40);
    damageSetRecorderForTests(nullptr);
    i32 hits = 0;
    for (const PropRecord* v : blastVictims()) hits += v == shooter;
    EXPECT_GE(hits, 1) << "the player stands in range";
    EXPECT_EQ(blast->type, SHOT_TYPE_EXPLOSION) << "the record lives on for 2.1 s";
}

// The armed guard down the corridor, given the player as the target it tracks, fires its
// pistol on the AI's orders: each shot spends a round with the pistol's fire sound and leaves
// as a bullet with its tracer, flying at the player; the emptied magazine reloads with its
// sound, and the story game tops the reserve up.
TEST_F(ShotSampleLevel, TheGuardsPistolFiresTracerBulletsAtItsTargetAndReloads) {
    ASSERT_NO_FATAL_FAILURE(startWithTheGuard());
    ChrRecord* guard = guard_;
    PropRecord* gunman = gunman_;
    PlayerRecord* p = player_;
    guardAtHisPostTracking6mWest();
    const i32 magazine = guard->handB.loaded[PISTOL_AMMO];
    const u32 reserve = guard->ammo[PISTOL_AMMO];
    ASSERT_GT(magazine, 0);
    soundRecordClear();
    i32 shots = 0, traced = 0, atTarget = 0, reloadedAt = -1;
    for (i32 f = 0; f < 400 && reloadedAt < 0; ++f) {
        const i32 before = guard->handB.loaded[PISTOL_AMMO];
        // The guard closes in on his target: the player keeps 6 m ahead of him.
        placePlayer({gunman->position[0] - 6.0f, gunman->position[1], gunman->position[2]}, 90.0f);
        trackThePlayer(guard);
        orderShot(guard);
        runFrames(1);
        const i32 after = guard->handB.loaded[PISTOL_AMMO];
        if (after == before - 1) {
            ++shots;
            for (i32 k = 0; k < SHOT_POOL_SIZE; ++k) {
                const ProjectileRecord& r = shotPool[k];
                if (r.type < 0 || r.ownerObj.get() != gunman || r.age > 0.02f) continue;
                traced += r.fx[0] || r.fx[2];
                const Vector3 to = {p->chrProp->position[0] - gunman->position[0], 0.0f,
                                    p->chrProp->position[2] - gunman->position[2]};
                const f32 along = (r.vel.x * to.x + r.vel.z * to.z) /
                                  (std::sqrt(r.vel.x * r.vel.x + r.vel.z * r.vel.z) * std::sqrt(to.x * to.x + to.z * to.z));
                atTarget += along > 0.9f;
            }
        } else if (after > before) {
            reloadedAt = f;
        }
    }
    EXPECT_EQ(shots, magazine) << "one round a shot until the magazine is empty";
    EXPECT_EQ(traced, shots) << "every bullet with its tracer";
    EXPECT_EQ(atTarget, shots) << "flying at the player";
    ASSERT_GE(reloadedAt, 0) << "the empty magazine reloads";
    EXPECT_EQ(guard->handB.loaded[PISTOL_AMMO], magazine);
    EXPECT_EQ(guard->ammo[PISTOL_AMMO], reserve) << "the story game tops the reserve up";
    i32 fired = 0, reloadSounds = 0;
    for (i32 i = 0; i < soundRecordCount(); ++i) {
        fired += soundRecordAt(i) == PISTOL_FIRE_SOUND;
        reloadSounds += soundRecordAt(i) == RELOAD_SOUND;
    }
    EXPECT_EQ(fired, shots) << "the pistol's fire sound for each shot";
    EXPECT_EQ(reloadSounds, 1) << "and the reload's";
}

// The guard's gun hangs in his hand and is posed with him: at 3 m and at 6 m from the player he
// shoots from its muzzle, at his hand's height beside him, and the shot's smoke rises there. The
// close target lies well inside the gun's aiming cone, so no shot is held back.
TEST_F(ShotSampleLevel, TheGuardShootsFromHisGunsMuzzleAtHisHandWithItsSmoke) {
    constexpr i32 GUN_SMOKE_TEMPLATE = 14;  // the smoke of muzzle kind 0
    ASSERT_NO_FATAL_FAILURE(startWithTheGuard());
    ChrRecord* guard = guard_;
    PropRecord* gunman = gunman_;
    placePlayer({gunman->position[0] - 6.0f, gunman->position[1], gunman->position[2]}, 90.0f);
    runFrames(2);
    guardBackAtHisPost();
    for (const f32 dist : {3.0f, 6.0f}) {
        SCOPED_TRACE(testing::Message() << "the player " << dist << " m off");
        placePlayer({gunman->position[0] - dist, gunman->position[1], gunman->position[2]}, 90.0f);
        runFrames(2);
        trackThePlayer(guard);
        PropRecord* gun = guard->handB.gunProp.get();
        ASSERT_TRUE(gun) << "the pistol's model in his hand";
        shotEmitterSpawnsForTests(nullptr, 0, 1);
        i32 shotAt = -1;
        for (i32 f = 0; f < 120 && shotAt < 0; ++f) {
            guard->handB.loaded[PISTOL_AMMO] = 8;
            orderShot(guard);
            runFrames(1);
            if (guard->handB.loaded[PISTOL_AMMO] < 8) shotAt = f;
        }
        ASSERT_GE(shotAt, 0) << "the guard shot";
        EXPECT_FALSE(gun->flags & PROP_FLAG_NOT_DRAWN) << "the gun is posed with its holder";
        const f32* m = guard->handB.muzzle;
        const f32 up = m[1] - gunman->position[1];
        const f32 dx = m[0] - gunman->position[0], dz = m[2] - gunman->position[2];
        const f32 height = gunman->halfExtents[1] * 2.0f;
        EXPECT_GT(up, 0.5f * height) << "the muzzle at his hand, not at his feet";
        EXPECT_LT(up, height);
        EXPECT_GT(dx * dx + dz * dz, 0.01f) << "held out from his body";
        EXPECT_LT(dx * dx + dz * dz, 1.0f);
        i32 spawned[32];
        const i32 n = std::min(shotEmitterSpawnsForTests(spawned, 32, 1), 32);
        EXPECT_NE(std::find(spawned, spawned + n, GUN_SMOKE_TEMPLATE), spawned + n) << "the gun's smoke";
        for (i32 k = 0; k < SHOT_POOL_SIZE; ++k) {
            const ProjectileRecord& r = shotPool[k];
            if (r.type < 0 || r.ownerObj.get() != gunman || r.age > 0.02f) continue;
            EXPECT_NEAR(r.origin.y, m[1], 1e-3f) << "the bullet leaves the muzzle";
        }
    }
}

// The firing control paces the guard's shots by his fire mode: without an order he holds fire;
// a paced mode (fire 1 s, pause 2 s) shoots only in its firing spells, and its variant that
// pauses first holds fire for the first 2 s. The frames on which a round went, from the first
// order; the orders stop after `frames`.
TEST_F(ShotSampleLevel, TheFiringControlShootsOnOrdersInTheFireModesSpells) {
    ASSERT_NO_FATAL_FAILURE(startWithTheGuard());
    ChrRecord* guard = guard_;
    guardAtHisPostTracking6mWest();
    guard->flags2 |= 0x80000000u;
    auto shotFrames = [&](i32 frames, bool order) {
        std::vector<i32> at;
        for (i32 f = 0; f < frames; ++f) {
            guard->handB.loaded[PISTOL_AMMO] = 8;  // no reload breaks the spells
            if (order) guard->flags1 |= AI_FLAGS1_MAY_FIRE;
            runFrames(1);
            if (guard->handB.loaded[PISTOL_AMMO] < 8) at.push_back(f);
            EXPECT_FALSE(guard->flags1 & AI_FLAGS1_MAY_FIRE) << "the order is taken every frame";
        }
        return at;
    };
    EXPECT_TRUE(shotFrames(120, false).empty()) << "no order, no shot";

    aiSetFireModeA(gunman_, 0x4, 1.0f, 2.0f);
    std::vector<i32> at = shotFrames(230, true);
    ASSERT_FALSE(at.empty());
    EXPECT_LE(at.front(), 60) << "the first spell";
    i32 inFirst = 0, inPause = 0, inSecond = 0;
    for (i32 f : at) (f <= 61 ? inFirst : f < 180 ? inPause : inSecond) += 1;
    EXPECT_GE(inFirst, 1);
    EXPECT_EQ(inPause, 0) << "the 2 s pause after the first second";
    EXPECT_GE(inSecond, 1) << "the second spell";
    EXPECT_EQ(guard->fire.state, 1) << "firing";

    runFrames(1);  // no order: the pacing starts over
    EXPECT_EQ(guard->fire.state, 0);
    aiSetFireModeA(gunman_, 0x14, 1.0f, 2.0f);
    at = shotFrames(200, true);
    ASSERT_FALSE(at.empty());
    EXPECT_GE(at.front(), 119) << "the pause comes first";
    EXPECT_LE(at.front(), 180) << "then the spell";
    aiSetFireModeA(gunman_, 0, 0.0f, 0.0f);
}

}  // namespace

namespace {

// Fires the corridor guard's pistol on the player 6 units west of him with the aim of `aim`
// until the magazine is spent and 1 s more, while the bullets land; counts the rounds, the impact
// sounds of walls and props, the hits on bodies, and the sparks and smoke puffs made.
struct Volley {
    i32 fired = 0, wallSounds = 0, bodyHits = 0, sparks = 0, puffs = 0;
};
template <class Frame> Volley fireVolley(ChrRecord* guard, PlayerRecord* p, const AiGunAimForTests& aim, Frame frame) {
    Volley v;
    PropRecord* gunman = guard->obj.get();
    p->pos = {gunman->position[0] - 6.0f, gunman->position[1], gunman->position[2]};
    p->facing = 90.0f;
    playerPlaceAtRecord(p);
    // A round that misses him may fly on through the doorways and meet a shielded guard in the
    // rooms beyond, whose shield takes it without a body's sound: without shields every body a
    // round meets is heard.
    for (i32 i = 0; i < chrRecordCount(); ++i) chrRecords()[i].flags3 &= ~0x1000u;
    aiGunSetAimForTests(&aim);
    guard->target = p->chrProp.get();
    guard->targetKind = 1;
    for (i32 k = 0; k < 3; ++k) guard->targetPos[k] = p->chrProp->position[k];
    shotSoundsForTests(nullptr, 0, 1);
    i32 lastSparks = fxObjLiveCount(0), lastPuffs = fxObjLiveCount(2), after = -1;
    for (i32 f = 0; f < 400 && after < 60; ++f) {
        const i32 before = guard->handB.loaded[PISTOL_AMMO];
        if (guard->target) {
            // The guard closes in on his target: the player keeps 6 m ahead of him.
            p->pos = {gunman->position[0] - 6.0f, gunman->position[1], gunman->position[2]};
            playerPlaceAtRecord(p);
            for (i32 k = 0; k < 3; ++k) guard->targetPos[k] = p->chrProp->position[k];
            orderShot(guard);
        }
        frame();
        const i32 now = guard->handB.loaded[PISTOL_AMMO];
        v.fired += now == before - 1;
        if (now == 0 && after < 0) {
            after = 0;
            guard->target = nullptr;  // the spent magazine ends the volley
        }
        if (after >= 0) ++after;
        const i32 sparks = fxObjLiveCount(0), puffs = fxObjLiveCount(2);
        v.sparks += std::max(0, sparks - lastSparks);
        v.puffs += std::max(0, puffs - lastPuffs);
        lastSparks = sparks;
        lastPuffs = puffs;
    }
    guard->target = nullptr;
    i32 heard[64];
    const i32 n = std::min(shotSoundsForTests(heard, 64, 1), 64);
    for (i32 i = 0; i < n; ++i) {
        if (heard[i] == 2971) {
            ++v.bodyHits;
            continue;
        }
        bool listed = false;
        for (i32 c = 0; c < SHOT_SOUND_CLASSES && !listed; ++c)
            for (const i32* l = shotImpactSoundList(c); l && *l && !listed; ++l) listed = *l == heard[i];
        v.wallSounds += listed;
    }
    return v;
}

}  // namespace

// The corridor's guard shoots at the player with a poor aim: every round is rolled a miss and
// thrown off the aim point by at least the player's size, mostly up or down (the angle of the
// throw lies within 50 degrees of the vertical), so at 6 m some still meet his body; the others
// fly on and strike the walls beyond him, each with its surface's impact sound and the plain
// wall's sparks and smoke.
TEST_F(ShotSampleLevel, TheGuardsMissesStrikeTheWallsBeyondThePlayerWithSparksSmokeAndSounds) {
    ASSERT_NO_FATAL_FAILURE(startWithTheGuard());
    ChrRecord* guard = guard_;
    PlayerRecord* p = player_;
    placePlayer({gunman_->position[0] - 6.0f, gunman_->position[1], gunman_->position[2]}, 90.0f);
    guardBackAtHisPost();
    const i32 magazine = guard->handB.loaded[PISTOL_AMMO];
    ASSERT_GT(magazine, 0);
    const AiGunAimForTests poor = {1, 0.0f, 0.1f, 0, 1};  // below 0.25 every rolled pellet misses
    const Volley v = fireVolley(guard, p, poor, [this] { runFrames(1); });
    EXPECT_EQ(v.fired, magazine);
    EXPECT_EQ(v.bodyHits + v.wallSounds, v.fired) << "each struck him or a wall with its sound";
    EXPECT_GT(v.wallSounds, 0) << "some flew past him";
    EXPECT_GE(v.sparks, v.wallSounds) << "with sparks";
    EXPECT_GT(v.puffs, 0) << "and smoke";
}

// A blast a metre in front of the oil barrel in the hall: its fireball and a shake for the player
// standing by, damage in waves, and the barrel, its fuse lit by the blast, going off in turn with
// a fireball of its own and then spent.
TEST_F(ShotSampleLevel, ABlastAtTheBarrelSetsItOffAndShakesAndHurtsThePlayerInWaves) {
    startLevel(setupFor(10));
    runFrames(30);
    constexpr i32 BARREL_TAG = 'B' | 'R' << 8 | 'L' << 16 | '1' << 24;
    PropRecord* barrel = lvFindTagged(BARREL_TAG);
    ASSERT_TRUE(barrel) << "the hall's oil barrel";
    PlayerRecord* p = playerGet(0);
    ASSERT_TRUE(p && p->chrProp && p->view);
    const Vector3 blastAt = {barrel->position[0], barrel->position[1] + 0.5f, barrel->position[2] - 1.0f};
    p->pos = {blastAt.x, barrel->position[1], blastAt.z - 2.0f};
    p->facing = 0.0f;
    playerPlaceAtRecord(p);
    runFrames(2);
    PropRecord* player = p->chrProp.get();
    blastVictims().clear();
    damageSetRecorderForTests([](const DamageRecord* d, u32 died) {
        if (!died && d->projType == DAMAGE_PROJ_EXPLOSION) blastVictims().push_back(d->victim.get());
    });
    const i32 fireballs = fxObjLiveCount(26) + fxObjLiveCount(27);
    p->view->shakeTime = 0.0f;
    ProjectileRecord* blast = shotExplode(0, 3, &blastAt, nullptr, player, nullptr);
    ASSERT_TRUE(blast);
    EXPECT_EQ(fxObjLiveCount(26) + fxObjLiveCount(27), fireballs + 1) << "the blast's fireball";
    EXPECT_GT(p->view->shakeTime, 0.0f) << "the player two metres off shakes";
    i32 most = fireballs + 1, framesToSpent = -1;
    for (i32 f = 0; f < 60; ++f) {
        runFrames(1);
        most = std::max(most, fxObjLiveCount(26) + fxObjLiveCount(27));
        if (framesToSpent < 0 && barrel->health == 0.0f) framesToSpent = f;
    }
    damageSetRecorderForTests(nullptr);
    EXPECT_GE(framesToSpent, 0) << "the barrel went off";
    EXPECT_GE(most, fireballs + 2) << "with a fireball of its own";
    i32 hits = 0;
    for (const PropRecord* v : blastVictims()) hits += v == player;
    EXPECT_GE(hits, 2) << "the player is hurt in more than one wave";
}
