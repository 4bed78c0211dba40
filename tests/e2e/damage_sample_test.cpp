// Damage on the sample level, run headless with the whole sample data set: a head shot kills
// the first guard with its death cry, and an explosion by the oil barrel hurts the second in
// its first wave, lights the barrel's fuse once and leaves the crate behind the wall alone.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/time.h"
#include "lv/lvservices.h"
#include "props/destructible.h"
#include "props/prop.h"

#include <vector>

namespace {

constexpr u32 tag(char a, char b, char c, char d) {
    return static_cast<u32>(a) | static_cast<u32>(b) << 8 | static_cast<u32>(c) << 16 | static_cast<u32>(d) << 24;
}

struct Cry {
    const PropRecord* speaker;
    i32 kind;
};
std::vector<Cry> s_cries;
std::vector<DamageRecord> s_applied;

class DamageSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        s_cries.clear();
        s_applied.clear();
        damageSetCryRecorderForTests([](const PropRecord* p, i32, i32 kind, f32) { s_cries.push_back({p, kind}); });
        damageSetRecorderForTests([](const DamageRecord* r, u32 died) {
            if (!died) s_applied.push_back(*r);
        });
    }
    void TearDown() override {
        damageSetCryRecorderForTests(nullptr);
        damageSetRecorderForTests(nullptr);
        FlowTest::TearDown();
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
}

}  // namespace
