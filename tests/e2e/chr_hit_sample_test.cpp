// The body hit test of the shots against the sample level's guards, as the level start loads
// and poses them: a ray through a guard meets his flesh (the parts' triangles) wherever it
// meets his parts' capsules, from his hips to the top of his head; the kept bounds of the
// bodies find what the plain part test finds.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chr.h"
#include "character/chrrayhit.h"
#include "bg/bg.h"
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "core/test_lcg.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class SampleBodyHits : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
};

TEST_F(SampleBodyHits, AShotMeetsAGuardsFleshWhereverItMeetsHisCapsules) {
    startLevel(setupFor(10));
    runFrames(30);
    for (i32 g = 1; g <= 2; ++g) {
        PropRecord* guard = chrRecords()[g].obj.get();
        ASSERT_NE(guard, nullptr) << g;
        ASSERT_TRUE(guard->flags & PROP_FLAG_POSED) << g;
        const f32 yaw = guard->yaw * 0.017453292f;
        const Vector3 ahead = {std::sin(yaw), 0, std::cos(yaw)}, side = {std::cos(yaw), 0, -std::sin(yaw)};
        // A level shot from 3 in front of him at `height` above his feet, `across` to his side.
        auto shoot = [&](f32 height, f32 across, u32 flags, Vector3* at) {
            const Vector3 aim = {guard->position[0] + side.x * across, guard->position[1] + height,
                                 guard->position[2] + side.z * across};
            const Vector3 from = {aim.x + 3 * ahead.x, aim.y, aim.z + 3 * ahead.z};
            const Vector3 d = {-6 * ahead.x, 0, -6 * ahead.z};
            Vector3 n;
            return chrRayHitTest(guard, &from, &d, nullptr, 1, at, &n, flags);
        };
        // The guards run their rounds, legs swinging: the shots go through hips, trunk and head.
        for (f32 h = 0.9f; h < 1.8f; h += 0.05f) {
            for (f32 across : {-0.06f, 0.0f, 0.06f}) {
                SCOPED_TRACE(testing::Message() << "guard " << g << " height " << h << " across " << across);
                Vector3 capsule{}, flesh{};
                ASSERT_EQ(shoot(h, across, 0, &capsule), 1);
                ASSERT_EQ(shoot(h, across, CHR_RAY_TRIANGLES, &flesh), 1);
                const f32 dx = flesh.x - capsule.x, dz = flesh.z - capsule.z;
                EXPECT_LT(std::sqrt(dx * dx + dz * dz), 0.08f);
                EXPECT_NEAR(flesh.y, guard->position[1] + h, 1e-3f);
            }
        }
        // Above his head and beside him the shot passes.
        Vector3 p;
        EXPECT_EQ(shoot(2.0f, 0.0f, CHR_RAY_TRIANGLES, &p), 0);
        EXPECT_EQ(shoot(1.3f, 0.4f, CHR_RAY_TRIANGLES, &p), 0);
    }
}

struct ShotAnswer {
    const PropRecord* hit;
    u32 point[3], normal[3];
    u32 handle;
    i32 part;
    ModelHitRecord model;
    bool operator==(const ShotAnswer& o) const {
        return hit == o.hit && std::memcmp(point, o.point, sizeof point) == 0 &&
               std::memcmp(normal, o.normal, sizeof normal) == 0 && handle == o.handle && part == o.part &&
               std::memcmp(&model, &o.model, sizeof model) == 0;
    }
};

ShotAnswer answer(const PropRecord* hit, const Vector3& p, const Vector3& n) {
    ShotAnswer a{};
    a.hit = hit;
    std::memcpy(a.point, &p, sizeof a.point);
    std::memcpy(a.normal, &n, sizeof a.normal);
    chrGetCommittedHit(&a.handle, &a.part);
    obGetLastHit(&a.model);
    return a;
}

// The hit records start from the same state for both tests of a shot.
void clearHitRecords() {
    chrSetCommittedHit(0, 0);
    ModelHitRecord none{};
    obSaveLastHit(&none);
}

// The frame's shots against the characters as they walk their rounds: the body hit test with
// its kept model and pose bounds answers as the plain test that tries every part by its capsule
// first: the same object, the same point and normal to the bit and the same part remembered,
// through the room walk of a bullet and for each body alone, the bodies posed anew by the
// animation between the rounds.
TEST_F(SampleBodyHits, TheKeptBoundsFindWhatThePlainPartTestFinds) {
    struct PlainOff {
        ~PlainOff() { chrRayHitPlainForTests(false); }
    } plainOff;
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* me = playerGet(0)->chrProp.get();
    ASSERT_NE(me, nullptr);
    std::vector<PropRecord*> bodies;
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot)
        if (PropRecord* c = chrSlotProp(slot); c && c != me && c->model && c->model->model) bodies.push_back(c);
    ASSERT_GE(bodies.size(), 2u);
    TestLcg rng{50};
    auto unit = [&rng] { return rng.in(-1.0f, 1.0f); };
    constexpr u32 EXCLUDE = 2 | 16;  // as a bullet's step
    i32 shots = 0, walkHits = 0, bodyHits = 0, posedRounds = 0;
    for (i32 round = 0; round < 12; ++round) {
        runFrames(7);  // the animation poses the bodies anew
        for (PropRecord* b : bodies) posedRounds += (b->flags & PROP_FLAG_POSED) != 0;
        for (i32 s = 0; s < 60; ++s, ++shots) {
            PropRecord* target = bodies[static_cast<size_t>(s) % bodies.size()];
            // From a point round the body, through its chest or limbs or close beside them, on
            // past it; some shots end inside the body.
            const Vector3 aim = {target->position[0] + 0.45f * unit(), target->position[1] + 1.0f + 0.85f * unit(),
                                 target->position[2] + 0.45f * unit()};
            Vector3 dir = {unit(), 0.4f * unit(), unit()};
            const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            if (!(len > 0.2f)) continue;
            const f32 back = 1.5f + 2.0f * rng.in(0.0f, 1.0f);
            const Vector3 from = {aim.x - back * dir.x / len, aim.y - back * dir.y / len, aim.z - back * dir.z / len};
            const f32 reach = s % 5 ? 2.0f : 0.9f + 0.1f * unit();
            const Vector3 delta = {reach * (aim.x - from.x), reach * (aim.y - from.y), reach * (aim.z - from.z)};
            SCOPED_TRACE(testing::Message() << "round " << round << " shot " << s);
            // Alone against the body, the box skipped and tested.
            for (i32 noBox : {1, 0}) {
                ShotAnswer got[2];
                for (i32 plain = 0; plain < 2; ++plain) {
                    chrRayHitPlainForTests(plain != 0);
                    clearHitRecords();
                    Vector3 p{}, n{};
                    const i32 hit = chrRayHitTest(target, &from, &delta, nullptr, noBox, &p, &n, CHR_RAY_TRIANGLES);
                    if (hit) chrCommitHitPart(target->handle);
                    got[plain] = answer(hit ? target : nullptr, p, n);
                }
                ASSERT_TRUE(got[0] == got[1]) << "noBoxTest " << noBox;
                bodyHits += got[0].hit != nullptr;
            }
            // Through the room walk, as a bullet's step traces it from wherever it stands.
            const Vector3 chest = {target->position[0], target->position[1] + 1.0f, target->position[2]};
            const Vector3 toFrom = {from.x - chest.x, from.y - chest.y, from.z - chest.z};
            const i32 room = bgFindRoomAlongSegment(&chest, target->room, &toFrom, 0);
            ShotAnswer walk[2];
            i32 ends[2];
            for (i32 plain = 0; plain < 2; ++plain) {
                chrRayHitPlainForTests(plain != 0);
                clearHitRecords();
                Vector3 p{}, n{};
                PropRecord* hit = bgRayCastObjects(room, &from, &delta, 0, &p, &n, &ends[plain],
                                                   static_cast<i32>(EXCLUDE), 32, 0);
                walk[plain] = answer(hit, p, n);
            }
            ASSERT_TRUE(walk[0] == walk[1]);
            EXPECT_EQ(ends[0], ends[1]);
            walkHits += walk[0].hit && walk[0].hit->type == PROP_TYPE_CHR;
        }
    }
    // The bodies were posed (tested in detail) and the shots met them often, but not always.
    EXPECT_GT(posedRounds, 12);
    EXPECT_GT(bodyHits, shots / 4);
    EXPECT_LT(bodyHits, 2 * shots - shots / 8);
    EXPECT_GT(walkHits, shots / 8);
}

}  // namespace
