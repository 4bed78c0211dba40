// A body on the sample level: placed a unit above a pad it falls, lands with its landing
// animation and lies on the floor in its lying pose.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "props/body.h"
#include "props/prop.h"
#include "world/pad.h"

namespace {

constexpr i32 ANIM_FALL = 346, ANIM_LAND = 348, ANIM_LYING_FIRST = 102, ANIM_LYING_LAST = 104;

class BodySample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    static i32 anim(PropRecord* p) {
        const AnimTrack* t = animCurrentTrack(p);
        return t ? static_cast<i32>(t->animId) : -1;
    }
};

TEST_F(BodySample, ABodyAboveAPadFallsAndLands) {
    startLevel(setupFor(10));
    runFrames(2);
    const PadRecord* pad = padFindById(1002);
    ASSERT_NE(pad, nullptr);
    const Vector3 at = {pad->x, pad->y + 1.0f, pad->z};
    PropRecord* b = bodyCreateEx(0, -1, 0, &at, 0.0f, 0.0f, 0.0f, 0, nullptr, 8, 1, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(bodyOf(b), nullptr);
    bool fell = false, landed = false, lying = false;
    f32 lowest = at.y;
    for (i32 k = 0; k < 120 && !lying; ++k) {
        runFrames(1);
        ASSERT_NE(bodyOf(b), nullptr) << k;
        fell = fell || anim(b) == ANIM_FALL;
        landed = landed || anim(b) == ANIM_LAND;
        lying = anim(b) >= ANIM_LYING_FIRST && anim(b) <= ANIM_LYING_LAST;
        lowest = b->position[1] < lowest ? b->position[1] : lowest;
    }
    EXPECT_TRUE(fell);
    EXPECT_TRUE(landed);
    EXPECT_TRUE(lying);
    EXPECT_NEAR(b->position[1], pad->y, 0.06f);
    EXPECT_GE(lowest, pad->y - 0.06f);
    EXPECT_EQ(bodyOf(b)->drop.state, BODY_LYING);
}

}  // namespace
