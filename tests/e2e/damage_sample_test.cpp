// Damage on the sample level, run headless with the whole sample data set: a head shot kills
// the first guard with its death cry and he falls and leaves a body; an explosion by the oil
// barrel hurts the second in its first wave, lights the barrel's fuse once (the barrel then goes
// off) and leaves the crate behind the wall alone; a blast reaches characters only within two
// thirds of its radius; props in two rooms are hurt once per step however many there are.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/time.h"
#include "core/rand.h"
#include "anim/anim.h"
#include "bg/bg.h"
#include "game/game.h"
#include "lv/lvservices.h"
#include "props/propbodystandin.h"
#include "props/destructible.h"
#include "model/obinstance.h"
#include "fx/fxglassblast.h"
#include "props/prop.h"

#include <iterator>
#include <vector>

namespace {

// A seed of the main generator with which the killing body shot draws the fall face down.
constexpr u32 DEATH_FACE_DOWN_SEED = 4;

constexpr u32 tag(char a, char b, char c, char d) {
    return static_cast<u32>(a) | static_cast<u32>(b) << 8 | static_cast<u32>(c) << 16 | static_cast<u32>(d) << 24;
}

struct Cry {
    const PropRecord* speaker;
    i32 kind;
};
std::vector<Cry> s_cries;
std::vector<DamageRecord> s_applied;
std::vector<const PropRecord*> s_bodiesFrom;
std::vector<std::pair<const PropRecord*, bool>> s_glassBlasts;

class DamageSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        s_cries.clear();
        s_applied.clear();
        s_bodiesFrom.clear();
        s_glassBlasts.clear();
        bodyCreateSetListenerForTests([](PropRecord* p) { s_bodiesFrom.push_back(p); });
        fxGlassBlastSetRecorderForTests([](const PropRecord* p, f32, bool boxed) { s_glassBlasts.push_back({p, boxed}); });
        damageSetCryRecorderForTests([](const PropRecord* p, i32, i32 kind, f32) { s_cries.push_back({p, kind}); });
        damageSetRecorderForTests([](const DamageRecord* r, u32 died) {
            if (!died) s_applied.push_back(*r);
        });
    }
    void TearDown() override {
        bodyCreateSetListenerForTests(nullptr);
        fxGlassBlastSetRecorderForTests(nullptr);
        damageSetCryRecorderForTests(nullptr);
        damageSetRecorderForTests(nullptr);
        FlowTest::TearDown();
    }

    // A shooter in slot 0, where the player would stand.
    static PropRecord* spawnShooter() { return chrSpawn(0, 0, 0, 10.0f, 1.0f, 5.0f, 90.0f, -1, 0, 0, 0); }

    static DamageRecord explosionAt(Vector3* centre, f32 radius, PropRecord* attacker) {
        DamageRecord ex;
        damageInit(&ex);
        ex.hitPos = centre;
        ex.distance = radius;
        ex.power = 1.0f;
        ex.projType = ex.originType = DAMAGE_PROJ_EXPLOSION;
        ex.attacker = ex.source = attacker;
        return ex;
    }

    static i32 hitsOn(const PropRecord* p) {
        i32 n = 0;
        for (const DamageRecord& r : s_applied) n += r.victim.get() == p;
        return n;
    }
};

TEST_F(DamageSampleLevel, HeadShotKillsAndTheBarrelBlastHurtsInWaves) {
    startLevel(setupFor(10));
    runFrames(30);
    ChrRecord* guardA = &chrRecords()[1];
    ChrRecord* guardB = &chrRecords()[2];
    ASSERT_NE(guardA->obj.get(), nullptr);
    ASSERT_NE(guardB->obj.get(), nullptr);
    PropRecord* barrel = lvFindTagged(static_cast<i32>(tag('B', 'R', 'L', '1')));
    PropRecord* crate = lvFindTagged(static_cast<i32>(tag('C', 'R', 'T', '2')));
    ASSERT_NE(barrel, nullptr);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(barrel->damageHandler.get(), reinterpret_cast<void (*)(void*)>(damageDestructible));
    EXPECT_EQ(destructState(barrel)->flags, 0x25u);

    // A shooter in slot 0 fires a head shot of damage type 3 at guard A.
    PropRecord* shooter = chrSpawn(0, 0, 0, 10.0f, 1.0f, 5.0f, 90.0f, -1, 0, 0, 0);
    ASSERT_NE(shooter, nullptr);
    DamageRecord shot;
    damageInit(&shot);
    shot.victim = guardA->obj;
    shot.attacker = shot.source = shooter;
    shot.projType = shot.originType = 1;
    shot.damageType = 3;
    shot.hitZone = 3;
    shot.distance = 2.0f;
    damageApplyWithFalloff(&shot);
    EXPECT_EQ(chrGetHealth(guardA->obj.get()), 0.0f);
    EXPECT_TRUE(guardA->moveMode & CHR_MOVE_DYING);
    EXPECT_EQ(guardA->pendingBehaviour[0], 1u << 2) << "the dead behaviour is requested";
    i32 deathCries = 0;
    for (const Cry& c : s_cries) deathCries += c.speaker == guardA->obj.get() && c.kind == 82;
    EXPECT_EQ(deathCries, 1);
    runFrames(2);

    // An explosion a metre in front of the barrel, run frame by frame.
    s_applied.clear();
    static Vector3 centre;
    centre = {barrel->position[0] + barrel->centreOffset[0], barrel->position[1] + barrel->centreOffset[1],
              barrel->position[2] + barrel->centreOffset[2] - 1.0f};
    DamageRecord ex;
    damageInit(&ex);
    ex.hitPos = &centre;
    ex.distance = 10.0f;
    ex.power = 1.0f;
    ex.projType = ex.originType = DAMAGE_PROJ_EXPLOSION;
    ex.attacker = ex.source = shooter;
    const f32 healthB = chrGetHealth(guardB->obj.get());
    const f32 crateHealth = crate->health;
    i32 step = 0, fuseLit = 0;
    std::vector<i32> hitsOnB;
    for (i32 t = 0; t < 90; ++t) {
        gameTicks = 1;
        const i32 before = step;
        const bool fuseBefore = propGetCallback(barrel, PROP_CALLBACK_EARLY_UPDATE) != nullptr;
        damageArea(&step, &ex, static_cast<f32>(t) / 60.0f);
        fuseLit += !fuseBefore && propGetCallback(barrel, PROP_CALLBACK_EARLY_UPDATE) != nullptr;
        if (step != before) {
            for (const DamageRecord& r : s_applied) {
                if (r.victim.get() != guardB->obj.get()) continue;
                EXPECT_EQ(before % 5, 0) << "characters only on the first step of a wave";
                EXPECT_EQ(r.flags & DAMAGE_FLAG_FIRST_WAVE, before == 0 ? DAMAGE_FLAG_FIRST_WAVE : 0u);
                hitsOnB.push_back(before);
            }
            s_applied.clear();
        }
    }
    EXPECT_LT(chrGetHealth(guardB->obj.get()), healthB) << "guard B is hurt by the blast";
    EXPECT_EQ(hitsOnB, (std::vector<i32>{0, 5, 10})) << "full power, then 0.15 and 0.05";
    EXPECT_EQ(fuseLit, 1) << "the barrel's fuse is lit once";
    EXPECT_EQ(crate->health, crateHealth) << "the wall shields the crate";
    // The rooms' own glass took the blast once, on the first step, within the blast's box.
    i32 roomBlasts = 0;
    for (const auto& [object, boxed] : s_glassBlasts) {
        EXPECT_EQ(object->type, PROP_TYPE_ROOM);
        EXPECT_TRUE(boxed);
        roomBlasts += object->type == PROP_TYPE_ROOM;
    }
    EXPECT_EQ(roomBlasts, 3) << "rooms 2, 3 and 4 meet the box";

    // The lit fuse runs out in the frames that follow: the barrel goes off and is spent.
    runFrames(12);
    EXPECT_EQ(barrel->health, 0.0f);
    ASSERT_NE(barrel->model.get(), nullptr);
    EXPECT_FALSE(barrel->model->partMask & DESTRUCT_LOOK_INTACT);
    EXPECT_TRUE(barrel->model->partMask & DESTRUCT_LOOK_DAMAGED);
    EXPECT_EQ(barrel->damageHandler.get(), nullptr) << "a spent barrel takes no more hits";
    EXPECT_EQ(propGetCallback(barrel, PROP_CALLBACK_EARLY_UPDATE), nullptr);
}

TEST_F(DamageSampleLevel, AGuardShotToDeathFallsAndLeavesABody) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* guard = chrRecords()[1].obj.get();
    ASSERT_NE(guard, nullptr);
    PropRecord* shooter = spawnShooter();
    ASSERT_NE(shooter, nullptr);
    auto bodyShot = [&] {
        DamageRecord shot;
        damageInit(&shot);
        shot.victim = guard;
        shot.attacker = shot.source = shooter;
        shot.projType = shot.originType = 1;
        shot.damageType = 8;
        shot.hitZone = 6;
        shot.distance = 3.0f;
        damageApplyWithFalloff(&shot);
    };
    // Body shots of damage type 8 a frame apart until he drops; the last one is fired with the
    // generator where the death it draws is the fall face down, the death that leaves a body.
    i32 shots = 0;
    while (shots < 40) {
        const f32 before = chrGetHealth(guard);
        if (before <= 0.0f) break;
        const f32 q = before - g_damageTable.row[8][5] * g_skillTuning.factor[DAMAGE_SKILL_DEALT];
        if (q <= 1e-4f) randSeed(DEATH_FACE_DOWN_SEED);
        bodyShot();
        ++shots;
        runFrames(1);
    }
    EXPECT_GT(shots, 1) << "one body shot does not kill";
    ASSERT_EQ(chrGetHealth(guard), 0.0f);
    EXPECT_TRUE(chrRecordOf(guard)->moveMode & CHR_MOVE_DYING);
    EXPECT_EQ(guard->killCount, 1u);
    i32 deathCries = 0;
    for (const Cry& c : s_cries) deathCries += c.speaker == guard && c.kind == 82;
    EXPECT_EQ(deathCries, 1);
    const AnimTrack* t = animCurrentTrack(guard);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->animId, 96u) << "deathfacedown1";
    const f32 at[3] = {guard->position[0], guard->position[1], guard->position[2]};
    // He falls through his death animation and leaves a body where he lay.
    for (i32 f = 0; f < 120 && s_bodiesFrom.empty(); ++f) runFrames(1);
    ASSERT_EQ(s_bodiesFrom.size(), 1u);
    EXPECT_EQ(s_bodiesFrom[0], guard);
    runFrames(60);
    EXPECT_EQ(s_bodiesFrom.size(), 1u) << "the body is handed over once";
    const PropRecord* body = nullptr;
    PropRecord* props = propGetArray();
    for (i32 i = 0; i < PROP_MAX && !body; ++i)
        if (!(props[i].flags & PROP_FLAG_FREE) && props[i].type == BODY_PROP_TYPE) body = &props[i];
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->position[0], at[0], 1.5f);
    EXPECT_NEAR(body->position[2], at[2], 1.5f);
}

TEST_F(DamageSampleLevel, BlastReachesCharactersWithinTwoThirdsOfItsRadius) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* guard = chrRecords()[2].obj.get();
    ASSERT_NE(guard, nullptr);
    struct Case {
        f32 distance;
        bool hurt;
    };
    // Radius 6: characters up to 3.96 (aimed at 1.5 above their feet).
    guard->health = 100.0f;  // he lives through all three
    for (const Case c : {Case{4.3f, false}, Case{3.6f, true}, Case{1.0f, true}}) {
        s_applied.clear();
        static Vector3 centre;
        centre = {guard->position[0] - c.distance, guard->position[1] + 1.5f, guard->position[2]};
        DamageRecord ex = explosionAt(&centre, 6.0f, nullptr);
        const f32 before = chrGetHealth(guard);
        i32 step = 0;
        gameTicks = 1;
        damageArea(&step, &ex, 0.0f);
        EXPECT_EQ(hitsOn(guard), c.hurt ? 1 : 0) << c.distance;
        if (!c.hurt) continue;
        const f32 q = c.distance / (6.0f * 0.66f);
        const f32 full = 1.0f - q * q;  // power 1, before the random 0.8..1
        EXPECT_LT(chrGetHealth(guard), before) << c.distance;
        for (const DamageRecord& r : s_applied)
            if (r.victim.get() == guard) {
                EXPECT_GE(r.amount, full * 0.8f - 1e-5f) << c.distance;
                EXPECT_LE(r.amount, full + 1e-5f) << c.distance;
            }
    }
}

// More props in two rooms than the already-hit list holds: each is hurt at most once a step,
// the ones past the list not at all, and nothing is written past it.
TEST_F(DamageSampleLevel, PropsInTwoRoomsAreHurtOncePerStep) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* barrel = lvFindTagged(static_cast<i32>(tag('B', 'R', 'L', '1')));
    ASSERT_NE(barrel, nullptr);
    std::vector<PropRecord*> straddling;
    const f32 rot[3] = {0, 0, 0};
    for (i32 i = 0; i < 45; ++i) {
        const f32 pos[3] = {20.6f + 0.02f * static_cast<f32>(i % 9), 1.0f, 4.2f + 0.3f * static_cast<f32>(i / 9)};
        PropRecord* p = propCreate(barrel->def, pos, rot, 0, 0);
        ASSERT_NE(p, nullptr) << i;
        p->flags |= 0x10;
        p->motion = 0;
        p->levelId = 5 * (1000 + i);
        p->room = 3;
        p->roomCount = 2;
        p->rooms[0] = 2, p->rooms[1] = 3;
        p->health = 100.0f;
        for (i32 k = 0; k < 2; ++k) propRoomListAdd(0, p->rooms[k], p);
        straddling.push_back(p);
    }
    static Vector3 centre = {19.0f, 2.0f, 5.0f};
    DamageRecord ex = explosionAt(&centre, 8.0f, nullptr);
    i32 step = 0;
    gameTicks = 1;
    s_applied.clear();
    damageArea(&step, &ex, 0.0f);
    i32 hurt = 0;
    for (PropRecord* p : straddling) {
        const i32 n = hitsOn(p);
        EXPECT_LE(n, 1);
        hurt += n;
    }
    EXPECT_EQ(hurt, DAMAGE_AREA_HIT_LIST);
}

// Each step of a wave hurts the motionless objects whose level id leaves that step as its
// remainder (a negative id only on step 0, where its remainder is 0), and only within reach.
TEST_F(DamageSampleLevel, EachStepHurtsTheObjectsOfItsLevelIds) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* barrel = lvFindTagged(static_cast<i32>(tag('B', 'R', 'L', '1')));
    ASSERT_NE(barrel, nullptr);
    struct Case {
        i32 levelId;
        i32 step;  // -1: none of the five
    } cases[] = {
        {0, 0}, {1, 1}, {4, 4}, {6, 1}, {9, 4}, {10, 0}, {-5, 0}, {-1, -1}, {-7, -1}, {-2147483647 - 1, -1},
        {2147483647, 2}, {-20, 0},
    };
    const f32 rot[3] = {0, 0, 0};
    std::vector<PropRecord*> props;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const f32 pos[3] = {26.0f + 0.3f * static_cast<f32>(i % 4), 1.0f, 4.4f + 0.4f * static_cast<f32>(i / 4)};
        PropRecord* p = propCreate(barrel->def, pos, rot, 0, 0);
        ASSERT_NE(p, nullptr) << i;
        p->flags |= 0x10;
        p->motion = 0;
        p->levelId = cases[i].levelId;
        p->room = 3;
        p->roomCount = 1;
        p->rooms[0] = 3;
        p->health = 100.0f;
        propRoomListAdd(0, 3, p);
        props.push_back(p);
    }
    static Vector3 centre = {25.0f, 1.5f, 5.0f};
    // Two of step 0's objects, their centres just inside and just outside the blast's reach.
    PropRecord* rim[2] = {};
    for (i32 k = 0; k < 2; ++k) {
        const f32 pos[3] = {0, 0, 0};
        rim[k] = propCreate(barrel->def, pos, rot, 0, 0);
        ASSERT_NE(rim[k], nullptr);
        PropRecord* p = rim[k];
        p->position[0] = centre.x + (k ? 3.02f : 2.98f) - p->centreOffset[0];
        p->position[1] = centre.y - p->centreOffset[1];
        p->position[2] = centre.z - p->centreOffset[2];
        p->flags |= 0x10;
        p->motion = 0;
        p->levelId = 0;
        p->room = 3, p->roomCount = 1, p->rooms[0] = 3;
        p->health = 100.0f;
        propRoomListAdd(0, 3, p);
    }
    DamageRecord ex = explosionAt(&centre, 3.0f, nullptr);
    ex.power = 1.0e-6f;
    gameTicks = 1;
    i32 step = 0;
    for (i32 sub = 0; sub < 5; ++sub) {
        s_applied.clear();
        damageArea(&step, &ex, static_cast<f32>(sub * 6) / 60.0f);
        ASSERT_EQ(step, sub + 1);
        for (size_t i = 0; i < props.size(); ++i)
            EXPECT_EQ(hitsOn(props[i]), cases[i].step == sub ? 1 : 0)
                << "level id " << cases[i].levelId << " on step " << sub;
        EXPECT_EQ(hitsOn(rim[0]), sub == 0 ? 1 : 0) << "just inside the reach, step " << sub;
        EXPECT_EQ(hitsOn(rim[1]), 0) << "just outside the reach, step " << sub;
    }
}

}  // namespace

namespace {

// The floor lamp of the second room: the first shot cracks it, the second destroys it.
TEST_F(DamageSampleLevel, TheFloorLampBreaksInTwoStages) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* lamp = lvFindTagged(static_cast<i32>(tag('L', 'M', 'P', '1')));
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->model.get(), nullptr);
    EXPECT_EQ(lamp->damageHandler.get(), reinterpret_cast<void (*)(void*)>(damageDestructibleStaged));
    EXPECT_EQ(destructState(lamp)->threshold, 0.5f);
    PropRecord* shooter = spawnShooter();
    static Vector3 at;
    at = {lamp->position[0], lamp->position[1] + 1.6f, lamp->position[2] - 0.22f};
    auto shoot = [&] {
        DamageRecord shot;
        damageInit(&shot);
        shot.victim = lamp;
        shot.attacker = shot.source = shooter;
        shot.projType = shot.originType = 1;
        shot.damageType = 8;  // 0.6 to objects
        shot.hitPos = &at;
        damageApplyWithFalloff(&shot);
    };
    const u32 look = DESTRUCT_LOOK_INTACT | DESTRUCT_LOOK_DAMAGED | DESTRUCT_LOOK_DESTROYED;
    EXPECT_EQ(lamp->model->partMask & look, DESTRUCT_LOOK_INTACT);
    shoot();
    EXPECT_NEAR(lamp->health, 0.4f, 1e-5f);
    EXPECT_EQ(lamp->model->partMask & look, DESTRUCT_LOOK_DAMAGED) << "the shade cracks";
    runFrames(2);
    shoot();
    EXPECT_EQ(lamp->health, 0.0f);
    EXPECT_EQ(lamp->model->partMask & look, DESTRUCT_LOOK_DESTROYED);
    EXPECT_EQ(lamp->damageHandler.get(), nullptr);
}

}  // namespace

namespace {

// What stands between a blast and a character: the rooms' walls shield him, a crate or another
// character in the line does not.
TEST_F(DamageSampleLevel, WallsShieldABlastCratesAndPeopleDoNot) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* guard = chrRecords()[2].obj.get();
    PropRecord* other = chrRecords()[1].obj.get();
    PropRecord* crate = lvFindTagged(static_cast<i32>(tag('C', 'R', 'T', '2')));
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(crate, nullptr);
    guard->health = 100.0f;  // he lives through every case
    // The guard's aim point (1.5 above his feet) and the blast 2.0 apart along x at one height;
    // `between` is checked to stand on that line.
    auto blast = [&](f32 x, f32 aimY, f32 z, i32 room, const PropRecord* between) {
        guard->position[0] = x, guard->position[1] = aimY - 1.5f, guard->position[2] = z;
        guard->room = room;
        static Vector3 centre;
        centre = {x - 2.0f, aimY, z};
        if (between) {
            const Vector3 aim = {x, aimY, z}, d = {-2.0f, 0.0f, 0.0f};
            Vector3 at, n;
            EXPECT_EQ(bgRayCastObjects(room, &aim, &d, 0, &at, &n, nullptr, 0, 0, 0), between)
                << "the line meets what stands between";
        }
        s_applied.clear();
        DamageRecord ex = explosionAt(&centre, 6.0f, nullptr);
        i32 step = 0;
        gameTicks = 1;
        damageArea(&step, &ex, 0.0f);
        return hitsOn(guard);
    };
    EXPECT_EQ(blast(27.0f, 2.5f, 5.0f, 3, nullptr), 1) << "nothing between";
    EXPECT_EQ(blast(11.0f, 2.0f, 1.5f, 2, nullptr), 0) << "the wall between the first two rooms";
    const f32 crateY = crate->position[1] + crate->centreOffset[1];
    EXPECT_EQ(blast(crate->position[0] + 1.0f, crateY, crate->position[2], crate->room, crate), 1) << "a crate between";
    EXPECT_EQ(blast(other->position[0] + 1.0f, other->position[1] + 1.2f, other->position[2], other->room, other), 1)
        << "another character between";
}

}  // namespace
