// The sample data set's profile through the game: listed, loaded into profile 0, a story
// level's end folded into it, saved, and found again as a next run finds it.
#include "game/game.h"
#include "game/stats.h"
#include "host/null_files.h"
#include "platform/tempdir.h"
#include "platform/win32_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// mkdata's own sources are not in a library; the sample profile's writer is one small file.
#include "mkdata/sample_profiles.cpp"

namespace {

std::vector<std::string> listed() {
    std::vector<std::string> names;
    profileEnumerate(&names, [](void* c, const char* n) { static_cast<std::vector<std::string>*>(c)->push_back(n); });
    return names;
}

TEST(SampleProfile, LoadsPlaysAndSavesAcrossRuns) {
    hostNullFilesFresh();
    TempDir dir;
    std::string error;
    ASSERT_TRUE(mkdataSampleProfiles(".", &error)) << error;
    const GameSetup setup = g_gameSetupCurrent;
    const i32 state = g_gameState, level = g_gameRunningLevel, players = g_gameRunningPlayers;
    const i32 preset = g_skillTuning.preset;

    statsInit();
    ASSERT_EQ(listed(), (std::vector<std::string>{"Marlow", "Sample"}));
    PlayerProfile* p = statsBindProfile(0, "Sample", nullptr);
    ASSERT_TRUE(p);
    ASSERT_EQ(saveFileRead("profiles/Sample/", p, sizeof *p), static_cast<i32>(sizeof *p));
    EXPECT_EQ(p->stats.progress[PROFILE_MASK_COMPLETED], 3u);
    EXPECT_EQ(statsCutsceneSeen(20), 1u);
    EXPECT_EQ(p->stats.group[0].level[0].v[1], 1.0f);

    // level 60 completed again at the first skill preset
    gameSetupDefaults(&g_gameSetupCurrent);
    g_gameSetupCurrent.playerCount = 1;
    g_gameSetupCurrent.level = 60;
    g_gameSetupCurrent.result = GAME_RESULT_COMPLETED;
    g_gameRunningLevel = 60;
    g_gameRunningPlayers = 1;
    g_gameState = GAME_STATE_PLAYING;
    g_skillTuning.preset = 0;
    statsClearAll();
    statsAdd(STAT_LEVEL_TIME, 0, 4000.0f);
    gameStoreProgress();
    ASSERT_EQ(saveFileWrite(SAVE_DEVICE, "Sample", p, sizeof *p), 0);

    hostFileNullClearProfilesRoot();  // the next run
    statsInit();
    ASSERT_EQ(listed(), (std::vector<std::string>{"Marlow", "Sample"}));
    PlayerProfile* q = statsBindProfile(0, "Sample", nullptr);
    ASSERT_EQ(saveFileRead("profiles/Sample/", q, sizeof *q), static_cast<i32>(sizeof *q));
    const f32* r = q->stats.group[0].level[0].v;
    EXPECT_EQ(r[0], 2.0f);     // played
    EXPECT_EQ(r[1], 2.0f);     // completed
    EXPECT_EQ(r[5], 4000.0f);  // best time
    EXPECT_EQ(r[4], 9400.0f);  // total time

    statsInit();
    hostFileNullClearProfilesRoot();
    g_gameSetupCurrent = setup;
    g_gameState = state;
    g_gameRunningLevel = level;
    g_gameRunningPlayers = players;
    g_skillTuning.preset = preset;
}

}  // namespace
