// What a bullet's impact reads of the hit record when the trace ends on something that is no
// model polygon: a character's body (the walk commits only the body part) or a pane of glass
// that stops the ray. The record another ray committed before (here a made-up polygon of shoot-
// through surface 19 with a texture) must not become the impact's surface, texture or sound.
#include <gtest/gtest.h>

#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"
#include "weapon/shottest.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "fx/glass.h"
#include "model/obhit.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/shot.h"

#include <cstring>
#include <vector>

namespace {

constexpr i32 SOUND_BODY_HIT = 2971;

// A record of an unrelated ray: a polygon of surface 19 (shot through) with texture 0.
ModelHitRecord unrelatedRecord(PropRecord* of) {
    ModelHitRecord h = {};
    h.instance = of ? of->model : nullptr;
    h.part = h.pass = h.batch = h.polygon = 0;
    h.texture = 0;
    h.materialType = 19;
    return h;
}

void expectNamesOnly(const ModelHitRecord& h, const PropRecord* hit) {
    EXPECT_EQ(h.instance.get(), hit->model.get()) << "the record names what was hit";
    EXPECT_EQ(h.part, -1);
    EXPECT_EQ(h.polygon, -1);
    EXPECT_EQ(h.texture, -1) << "no texture: no decal, dust or texture sound";
    EXPECT_EQ(static_cast<i32>(h.materialType), -1) << "no surface kind";
}

std::vector<i32> heardSounds() {
    i32 out[32];
    const i32 n = shotSoundsForTests(out, 32, 1);
    return std::vector<i32>(out, out + (n < 32 ? n : 32));
}

// The kit's room 1 with its wall at z = 10 in front of a bullet.
class ShotPaneRecord : public ShotFixture {
protected:
    void SetUp() override {
        ShotFixture::SetUp();
        wall_ = bgRoomGetProp(1);
        ASSERT_TRUE(wall_ && wall_->model);
        heardSounds();
        fxGlassHitList()->count = 0;
    }
    void TearDown() override {
        fxGlassHitList()->count = 0;
        ModelHitRecord none;
        std::memset(&none, 0xff, sizeof none);
        none.instance = nullptr;
        obSaveLastHit(&none);
        ShotFixture::TearDown();
    }
    ProjectileRecord* bullet() {
        const Vector3 pos = {5, 2, 9.5f}, vel = {0, 0, 1.0f};
        ProjectileRecord* r = shotCreate(3, &pos, &vel, 1.0f, nullptr, nullptr, 0, 0, 1, 0, -1, 0.0f);
        if (!r) return nullptr;
        r->fromSource = 0;
        r->vel = vel;
        shotModelLookAhead(r);
        return r;
    }
    PropRecord* wall_ = nullptr;
};

}  // namespace

// A bullet that meets a listed pane at the point its trace ends reads the pane's record (the
// pane's object, no polygon): no surface, so no wall effects and no flight through a surface of
// kind 19, and the sound of no texture's class. The same bullet without the pane reads the wall.
TEST_F(ShotPaneRecord, ABulletStoppedByAPaneReadsThePaneNotTheLastCommittedPolygon) {
    // Where the wall stops the step.
    ProjectileRecord* probe = bullet();
    ASSERT_TRUE(probe);
    const Vector3 step = {0, 0, 1.0f};
    Vector3 at, n;
    ASSERT_EQ(shotTraceSegment(probe, &step, &at, &n, 1), wall_);
    shotFree(probe);
    struct Case {
        bool pane;
        const char* what;
    };
    for (const Case c : {Case{false, "the wall"}, Case{true, "a pane on the wall"}}) {
        SCOPED_TRACE(c.what);
        ProjectileRecord* r = bullet();
        ASSERT_TRUE(r);
        const ModelHitRecord stale = unrelatedRecord(wall_);
        obSaveLastHit(&stale);
        GlassHitList* list = fxGlassHitList();
        list->count = 0;
        if (c.pane) {
            list->count = 1;
            list->entries[0] = {};
            list->entries[0].object = wall_;
            list->entries[0].point = at;
            // A pane a little nearer that the step also crossed is only listed.
            list->entries[1] = list->entries[0];
            list->entries[1].point.z -= 0.1f;
            list->count = 2;
        }
        shotUpdateBullet(r);
        EXPECT_EQ(r->type, -1) << "spent, not flown through as the stale surface 19 would have it";
        if (c.pane) {
            expectNamesOnly(r->lastHit, wall_);
            EXPECT_EQ(shotHitSurface(), -1);
            EXPECT_EQ(shotHitSoundClass(), 0) << "no texture: the ricochets' list";
        } else {
            EXPECT_EQ(r->lastHit.texture, 0) << "the wall's own polygon";
            EXPECT_EQ(r->lastHit.polygon >= 0, true);
            EXPECT_EQ(static_cast<i32>(r->lastHit.materialType), 0) << "the wall's ordinary surface";
        }
        EXPECT_EQ(heardSounds().size(), 1u) << "one impact sound";
    }
}

// The corridor's guard shot from 1.5 m: the bullet's copy of the record, and the record itself,
// name his body and no polygon, whatever ray committed last.
class ShotChrRecordSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
};

TEST_F(ShotChrRecordSample, ABulletIntoAGuardKeepsARecordOfHisBodyNotOfTheLastRay) {
    startLevel(setupFor(10));
    runFrames(10);
    PlayerRecord* p = playerGet(0);
    ASSERT_TRUE(p && p->chrProp);
    PropRecord* shooter = p->chrProp.get();
    PropRecord* guard = nullptr;
    for (i32 i = 0; i < aiActiveCount() && !guard; ++i)
        if (PropRecord* o = aiActiveAt(i)->obj.get(); o && o != shooter && o->model) guard = o;
    ASSERT_TRUE(guard);
    PropRecord* elsewhere = bgRoomGetProp(1);
    ASSERT_TRUE(elsewhere && elsewhere->model);
    gameTicks = 1;
    gameTicksF = 1.0f;
    heardSounds();
    const Vector3 start = {guard->position[0], guard->position[1] + 1.2f, guard->position[2] + 1.5f};
    const Vector3 south = {0, 0, -1};
    ProjectileRecord* r = shotFire(3, nullptr, &start, &south, nullptr, shooter, chrRecordOf(shooter),
                                   SHOT_SOURCE_PLAYER_GUN, 0, 0, 0);
    ASSERT_TRUE(r);
    r->fromSource = 0;  // the step from the muzzle only
    r->room = guard->room;
    shotModelLookAhead(r);
    const ModelHitRecord stale = unrelatedRecord(elsewhere);
    for (i32 f = 0; f < 60 && r->type != -1; ++f) {
        obSaveLastHit(&stale);
        shotUpdateBullet(r);
    }
    ASSERT_EQ(r->type, -1);
    const std::vector<i32> heard = heardSounds();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], SOUND_BODY_HIT) << "the bullet met the guard";
    expectNamesOnly(r->lastHit, guard);
    ModelHitRecord now;
    obGetLastHit(&now);
    expectNamesOnly(now, guard);
}
