/*
 * Drives the game flow's own functions and then looks at what they left in the bound profiles and
 * the controller. The later cases bind profile 0, put the flow globals into a running level with
 * playing(), let the flow act and read the profile back. StatsKeep wraps each case, because the
 * profiles and the flow globals are shared by the whole process.
 */
#include "boss/flow_fixture.h"

#include "core/ctrl.h"
#include "game/stats.h"
#include "game/stats_keep.h"

#include <cstring>
#include <memory>

namespace {

// The game flow with the profiles the start-up bound: a level's end, a cutscene's end and
// the vibration switch reach profile 0.
class ProfileFlow : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Taken before statsInit() touches the profiles and given back before the base TearDown,
        // the reverse of the set-up order.
        keep_ = std::make_unique<StatsKeep>();
        statsInit();
    }
    void TearDown() override {
        keep_.reset();
        FlowTest::TearDown();
    }
    void playing(i32 level, u32 result) {
        g_gameSetupCurrent = setupFor(level);
        g_gameSetupCurrent.result = result;
        g_gameRunningLevel = level;
        g_gameRunningPlayers = 1;
        g_gameState = GAME_STATE_PLAYING;
    }

private:
    std::unique_ptr<StatsKeep> keep_;
};

TEST_F(ProfileFlow, StartUpBindsTheProfiles) {
    char* argv[] = {const_cast<char*>("")};
    bossSetArgs(1, argv);
    bossSetupFromCommandLine(1, argv);
    ASSERT_TRUE(statsProfileInUse(0));
    ASSERT_TRUE(statsProfileInUse(1));
    EXPECT_STREQ(g_profiles[1].nameEntry->name, "Player 2");
    EXPECT_STREQ(g_profiles[0].nameEntry->name, "Player 1");
    EXPECT_EQ(g_profiles[0].controls.version, 1);
    EXPECT_EQ(g_profiles[0].options[PROFILE_OPT_VIBRATION], 1u);
}

TEST_F(ProfileFlow, CompletedStoryLevelFoldsIntoProfileZero) {
    ASSERT_TRUE(statsBindProfile(0, "Player 1", nullptr));
    ProfileStatsBlock& stats = g_profiles[0].stats;
    stats.progress[PROFILE_MASK_COMPLETED] = 0;
    playing(67, GAME_RESULT_COMPLETED);
    statsClearAll();
    statsAdd(STAT_LEVEL_TIME, 0, 600.0f);
    gameLevelEnded();
    EXPECT_EQ(g_gameState, GAME_STATE_ENDED);
    EXPECT_EQ(stats.progress[PROFILE_MASK_COMPLETED], 1u << 1);  // level 67's progression row
    const ProfileLevelRecord& r = stats.group[g_skillTuning.preset].level[1];
    EXPECT_EQ(r.v[0], 1.0f);
    EXPECT_EQ(r.v[1], 1.0f);
    EXPECT_EQ(r.v[5], 600.0f);

    // a failed level counts as played, marks nothing
    stats.progress[PROFILE_MASK_COMPLETED] = 0;
    // playing() is needed again because the level's end above left the state at ENDED.
    playing(60, GAME_RESULT_FAILED);
    // The result is stored here and the level's end follows, yet v[0] below is expected to be 1,
    // not 2: one play is folded once.
    gameStoreLevelResult();
    gameLevelEnded();
    EXPECT_EQ(stats.progress[PROFILE_MASK_COMPLETED], 0u);
    EXPECT_EQ(stats.group[g_skillTuning.preset].level[0].v[0], 1.0f);
    EXPECT_EQ(stats.group[g_skillTuning.preset].level[0].v[1], 0.0f);
}

TEST_F(ProfileFlow, SeenCutscenesAndVibration) {
    ASSERT_TRUE(statsBindProfile(0, "Player 1", nullptr));
    playing(60, 0);
    g_profiles[0].stats.progress[0] = g_profiles[0].stats.progress[1] = 0;
    EXPECT_EQ(gameCutsceneSeen(33), 0);
    gameMarkCutsceneSeen(33);
    EXPECT_EQ(gameCutsceneSeen(33), 1);
    // Cutscene 33 is 32 + 1, so its mark is bit 1 of the second word and the first word stays
    // empty.
    EXPECT_EQ(g_profiles[0].stats.progress[1], 1u << 1);
    EXPECT_EQ(g_profiles[0].stats.progress[0], 0u);

    g_profiles[0].options[PROFILE_OPT_VIBRATION] = 1;
    ctrlSetRumble(0, 50);
    EXPECT_EQ(ctrlGetRumble(0), 50);
    g_profiles[0].options[PROFILE_OPT_VIBRATION] = 0;
    ctrlSetRumble(0, 50);
    EXPECT_EQ(ctrlGetRumble(0), 0);
}

}  // namespace
