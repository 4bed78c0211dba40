// The body hit test of the shots against the sample level's guards, as the level start loads
// and poses them: a ray through a guard meets his flesh (the parts' triangles) wherever it
// meets his parts' capsules, from his hips to the top of his head.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chr.h"
#include "character/chrrayhit.h"
#include "character/chrrecord.h"
#include "props/prop.h"

#include <cmath>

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

}  // namespace
