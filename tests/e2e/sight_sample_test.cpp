// The sample level's guard looks from its post down the second room and through the opening
// into the first, headless: it notices the player's character standing in the light after the
// delay its distance gives, not behind its back and not through the wall; the pair table casts
// at most one ray a frame.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aisense.h"
#include "game/game.h"
#include "mkdata/sample_sight.h"
#include "player/player.h"
#include "props/prop.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 SIGHT = AI_SENSE_CONE | AI_SENSE_RANGE | AI_SENSE_LIGHT | AI_SENSE_NO_SPOTTING;
constexpr i32 SKILL_NOTICING_DELAY = 39;

class SightSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    // The player's character is put at a place and stands there; its floor is looked up
    // afresh, as the player's own upkeep does once it walks.
    static void stand(PropRecord* o, f32 x, f32 y, f32 z) {
        const Vector3 at = {x, y, z};
        if (PlayerRecord* p = playerGet(0); p && p->chrProp.get() == o) playerSetPosition(p, &at, 1);
        chrProbeFloor(o);
    }
    // Frames of noticing: the seconds until the guard notices (-1 when it did not within the
    // limit) and the most pair rays of any one frame.
    struct Watch {
        f32 noticedAfter = -1.0f;
        i32 mostRays = 0, rays = 0;
    };
    Watch watch(PropRecord* guard, PropRecord* target, f32 limitSeconds) {
        Watch w;
        f32 t = 0.0f;
        aiPairRaysTake();
        while (t < limitSeconds) {
            stand(target, target->position[0], target->position[1], target->position[2]);
            runFrames(1);
            const i32 n = aiPairRaysTake();
            w.mostRays = std::max(w.mostRays, n);
            w.rays += n;
            t += static_cast<f32>(gameTicks) / 60.0f;
            if (aiSenseWithDelay(guard, SIGHT) != 0) {
                w.noticedAfter = t;
                break;
            }
        }
        return w;
    }
};

TEST_F(SightSampleLevel, TheGuardNoticesThePlayerInTheLightAfterItsDelayOnly) {
    startLevel(setupFor(10));
    ChrRecord* guard = &chrRecords()[1];
    ChrRecord* me = &chrRecords()[0];
    PropRecord* g = guard->obj.get();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(me->obj.get(), nullptr);
    runFrames(300);  // home at its post, facing down the room
    ASSERT_NEAR(g->yaw, 270.0f, 1.0f);
    // The guard holds still (handed to its empty script) and watches the player.
    const AiBehaviourMask m = aiMask(AIB_RUN_SCRIPTS);
    guard->behaviour[0] = guard->pendingBehaviour[0] = m.lo;
    guard->behaviour[1] = guard->pendingBehaviour[1] = m.hi;
    guard->target = me->obj.get();
    const f32 range = guard->senseRange;

    // Two places in the first room at the same distance from the guard, both seen through the
    // opening: one on the lit floor, one in the dark corner (the dark one is checked once the
    // player's floor follows a teleport).
    const f32 lit[3] = {1.93f, 0.0f, 3.14f}, dark[3] = {1.5f, 0.0f, 6.0f};
    auto dist2 = [g](const f32* p) {
        const f32 dx = p[0] - g->position[0], dz = p[2] - g->position[2];
        return dx * dx + dz * dz;
    };
    ASSERT_NEAR(std::sqrt(dist2(lit)), std::sqrt(dist2(dark)), 0.05f);
    ASSERT_GT(dark[0], mkdata::SAMPLE_DARK_CORNER.x0);
    ASSERT_LT(dark[2], mkdata::SAMPLE_DARK_CORNER.z1);

    struct Place { const char* what; f32 x, y, z; bool clear; };
    const Place unseen[] = {
        {"through the wall to the first room", 6.0f, 0.0f, 9.0f, false},
        {"behind its back", 19.5f, 1.0f, 4.5f, true},
    };
    for (const Place& p : unseen) {
        stand(me->obj.get(), p.x, p.y, p.z);
        *aiAwareness(guard) = 0.0f;
        const Watch w = watch(g, me->obj.get(), 8.0f);
        EXPECT_LT(w.noticedAfter, 0.0f) << p.what;
        EXPECT_EQ(aiPairCanSee(1, 0) != 0, p.clear) << p.what << ": the pair's cached line";
        EXPECT_LE(w.mostRays, 1) << p.what << ": one pair ray a frame";
        EXPECT_GT(w.rays, 0) << p.what;
    }

    // In the light it is noticed once the awareness reaches its threshold.
    stand(me->obj.get(), lit[0], lit[1], lit[2]);
    *aiAwareness(guard) = 0.0f;
    const f32 d2 = dist2(lit) + std::pow(me->obj->position[1] - g->position[1], 2.0f);
    const f32 threshold = (d2 / range * 0.4f + 0.2f) * g_skillTuning.factor[SKILL_NOTICING_DELAY];
    const Watch w = watch(g, me->obj.get(), threshold + 2.0f);
    EXPECT_NEAR(w.noticedAfter, threshold, 0.1f) << "the noticing delay at this distance";
    EXPECT_LE(w.mostRays, 1);
    EXPECT_EQ(aiPairCanSee(1, 0), 1u);

}

}  // namespace
