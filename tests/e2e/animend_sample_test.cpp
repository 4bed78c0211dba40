// The placement at an animation's end on the sample level's guard: the axes the animation's
// flags let its root travel move, the root-is-target flag that takes the last root key itself,
// and the guard put on its floor and nearest pad with the root motion started again from there.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "vm/vmanimcmds.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

constexpr i32 WALK = 78;  // the sample's short walk
constexpr u32 MOVES_X = 0x4, MOVES_Y = 0x80000000u;            // low flag word
constexpr u32 MOVES_Z = 0x800, ROOT_IS_TARGET = 0x40000;      // high flag word

class AnimEndSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
        runFrames(40);
        guard = chrRecords()[1].obj.get();
        ASSERT_NE(guard, nullptr);
        ASSERT_GE(animPlay(guard, WALK, 0.0f, 1.0f), 0);
        track = animCurrentTrack(guard);
        ASSERT_NE(track, nullptr);
        const AnimData* data = animGetData(WALK);
        ASSERT_NE(data, nullptr);
        const f32 scale = animGetScale(guard);
        animSampleKey(data, 0, 0, &first, scale);
        animSampleKey(data, 0, data->keyCount - 1, &last, scale);
        const u64 flags = animGetFlags(WALK);
        savedLow = static_cast<u32>(flags), savedHigh = static_cast<u32>(flags >> 32);
    }
    void TearDown() override {
        animSetFlags(WALK, savedLow, savedHigh);
        FlowTest::TearDown();
    }
    PropRecord* guard = nullptr;
    AnimTrack* track = nullptr;
    AnimKey first{}, last{};
    u32 savedLow = 0, savedHigh = 0;
};

TEST_F(AnimEndSample, TheFlagsChooseTheAxesOfTheRootsTravel) {
    const f32 travel[3] = {last.pos[0] - first.pos[0], last.pos[1] - first.pos[1], last.pos[2] - first.pos[2]};
    ASSERT_GT(std::fabs(travel[0]) + std::fabs(travel[2]), 0.1f) << "the walk goes somewhere";
    // An object that is not a character: the guard's record with another type.
    PropRecord thing;
    std::memcpy(static_cast<void*>(&thing), guard, sizeof thing);
    thing.type = 1;
    struct Case {
        u32 low, high;
        bool chr;
        bool x, y, z;
    };
    const Case cases[] = {
        {0, 0, false, false, false, false},
        {MOVES_X, 0, false, true, false, false},
        {MOVES_Y, 0, false, false, true, false},
        {0, MOVES_Z, false, false, false, true},
        {0, 0, true, false, true, false},  // a character follows the root's height always
        {MOVES_X, MOVES_Z, true, true, true, true},
    };
    for (const Case& c : cases) {
        animSetFlags(WALK, c.low, c.high);
        const PropRecord* p = c.chr ? guard : &thing;
        f32 out[3];
        vmAnimEndTarget(p, track, animGetScale(guard), out);
        const bool moves[3] = {c.x, c.y, c.z};
        for (i32 i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(out[i], p->position[i] + (moves[i] ? travel[i] : 0.0f))
                << "axis " << i << " low " << c.low << " high " << c.high << " chr " << c.chr;
    }
    animSetFlags(WALK, MOVES_X, ROOT_IS_TARGET | MOVES_Z);
    f32 out[3];
    vmAnimEndTarget(&thing, track, animGetScale(guard), out);
    for (i32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], last.pos[i]) << "the last root key itself, axis " << i;
}

TEST_F(AnimEndSample, TheGuardStandsOnItsNearestPadAndTheRootStartsAgainThere) {
    animSetFlags(WALK, MOVES_X, MOVES_Z);
    const f32 yaw = guard->yaw;
    f32 target[3];
    vmAnimEndTarget(guard, track, animGetScale(guard), target);
    const i32 nearest = padFindNearest(target, 0.0f);
    ASSERT_GE(nearest, 0);
    vmApplyAnimEnd(guard);
    EXPECT_EQ(chrRecordOf(guard)->curPad, nearest) << "on the pad nearest the walk's end";
    EXPECT_NEAR(guard->position[0], target[0], 0.01f);
    EXPECT_NEAR(guard->position[2], target[2], 0.01f);
    EXPECT_FLOAT_EQ(guard->yaw, yaw) << "the facing is kept";
    for (i32 i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(track->root[i], last.pos[i]) << "root motion starts from the end, axis " << i;
        EXPECT_FLOAT_EQ(track->previousRoot[i], last.pos[i]) << i;
        EXPECT_FLOAT_EQ(track->rootDelta[i], 0.0f) << i;
    }
}

}  // namespace
