// Moving bodies on the sample level, run headless from the level start: the crates placed
// in the air fall, three of them into a stack, all come to rest and sleep, and stay put.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "core/time.h"
#include "props/motion.h"
#include "props/prop.h"

#include <cmath>
#include <vector>

namespace {

constexpr f32 CRATE_HEIGHT = 1.12f;

class MotionSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
    }
    // The placed objects that have a body, in array order.
    static std::vector<PropRecord*> bodies() {
        std::vector<PropRecord*> out;
        PropRecord* a = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i)
            if (motionGetProp(a[i].motion) == &a[i]) out.push_back(&a[i]);
        return out;
    }
    static bool allAsleep(const std::vector<PropRecord*>& ps) {
        for (PropRecord* p : ps)
            if (!motionIsAsleep(p->motion)) return false;
        return true;
    }
};

TEST_F(MotionSampleLevel, CratesFallStackAndSleep) {
    const std::vector<PropRecord*> crates = bodies();
    ASSERT_EQ(crates.size(), 5u);
    f32 startY[5];
    for (int k = 0; k < 5; ++k) startY[k] = crates[k]->position[1];
    int frames = 0;
    runFrames(1);
    EXPECT_EQ(motionAwakeCount(), 5);  // the level wakes them on its first tick
    while (frames < 300 && !(frames > 30 && allAsleep(crates))) {
        runFrames(1);
        ++frames;
    }
    // Within five seconds everything lies still; the stack by the far wall has settled too.
    ASSERT_TRUE(allAsleep(crates)) << frames;
    EXPECT_EQ(motionAwakeCount(), 0);
    f32 rest[5][3];
    for (int k = 0; k < 5; ++k) {
        const PropRecord* p = crates[k];
        EXPECT_LT(p->position[1], startY[k]) << k;
        const f32 level = p->position[1] / CRATE_HEIGHT;
        EXPECT_NEAR(p->position[1], std::round(level) * CRATE_HEIGHT, 0.02f) << k;
        for (int a = 0; a < 3; ++a) rest[k][a] = p->position[a];
    }
    // The first three stand on each other, one crate higher each.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(crates[k]->position[1], k * CRATE_HEIGHT, 0.02f) << k;
    for (int k = 1; k < 3; ++k) {
        EXPECT_NEAR(crates[k]->position[0], crates[0]->position[0], 0.5f);
        EXPECT_NEAR(crates[k]->position[2], crates[0]->position[2], 0.5f);
    }
    for (int i = 0; i < 60; ++i) runFrames(1);
    for (int k = 0; k < 5; ++k)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(crates[k]->position[a], rest[k][a], 0.01f) << k;
}

}  // namespace
