// The sample mission's frames once the level runs: the player at the corridor's entrance with
// both guards of the far end, 600 frames without one allocation from the C heap (the null
// device keeps no draw records).
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "bench/alloc_count.h"
#include "core/time.h"
#include "game/game.h"
#include "host/null/null_output.h"
#include "lv/lv.h"
#include "character/chr.h"
#include "mkdata/sample_leveldata.h"
#include "mkdata/sample_mission.h"
#include "props/prop.h"

#include <gtest/gtest.h>

namespace {

class SampleMissionFrames : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        recording_ = nullOutputRecording();
        nullOutputRecord(0);
        lvSetTrace(nullptr);  // the fixture's trace of the level's steps keeps strings
    }
    void TearDown() override {
        nullOutputRecord(recording_);
        FlowTest::TearDown();
    }
    static void frames(i32 n) {
        for (i32 i = 0; i < n; ++i) {
            timeTickApply(1.0 / 60.0, false, false);
            bossFrame();
            nullOutputClearCalls();  // no present ends these frames: the call list is the test's to empty
        }
    }
    u32 recording_ = 0;
};

TEST_F(SampleMissionFrames, SixHundredFramesInTheCorridorAllocateNothing) {
    GameSetup setup = setupFor(mkdata::SAMPLE_LEVEL);
    setup.startPoint = 1;  // the corridor's entrance
    startLevel(setup);
    frames(120);  // the level settles: its first frames load what they use
    ASSERT_EQ(g_gameState, GAME_STATE_PLAYING);
    ASSERT_NE(chrFindByTag(mkdata::SAMPLE_TAG_PATROL), nullptr) << "the corridor's guard";
    ASSERT_NE(chrFindByTag(mkdata::SAMPLE_TAG_POST), nullptr) << "the storehall's guard";
    const std::uint64_t before = benchAllocCount();
    frames(600);
    EXPECT_EQ(benchAllocCount() - before, 0u) << "heap allocations over 600 frames";
    EXPECT_EQ(g_gameState, GAME_STATE_PLAYING);
}

}  // namespace
