#include "platform/win32_aipair.h"

#include "enemy/ai.h"
#include "game/game.h"

#include <gtest/gtest.h>
#include <climits>

namespace {

class AiPairs : public ::testing::Test {
protected:
    // The AI's level reset runs while a level loads; in game state 0 it leaves everything alone.
    void SetUp() override {
        saved_ = g_gameSetupCurrent;
        savedState_ = g_gameState;
        g_gameState = GAME_STATE_LOADING;
        aiLevelReset();
    }
    void TearDown() override {
        g_gameSetupCurrent = saved_;
        aiLevelReset();
        g_gameState = savedState_;
    }
    static void setMode(i32 mode, i32 players) {
        g_gameSetupCurrent.gameMode = mode;
        g_gameSetupCurrent.playerCount = players;
    }
    GameSetup saved_;
    i32 savedState_ = 0;
};

TEST_F(AiPairs, CountAndSizeFollowTheSlots) {
    struct Case { i32 mode, players, slots, pairs; u32 bytes; };
    const Case cases[] = {
        {2, 1, 54, 1431, 22896},  // story mode: 54 slots whatever the players
        {2, 4, 54, 1431, 22896},
        {1, 1, 2, 1, 16},
        {1, 4, 5, 10, 160},
        {0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        setMode(c.mode, c.players);
        EXPECT_EQ(aiPairSlotCount(), c.slots) << c.mode << "/" << c.players;
        EXPECT_EQ(aiPairCount(), c.pairs) << c.mode << "/" << c.players;
        EXPECT_EQ(aiPairTableSize(), c.bytes) << c.mode << "/" << c.players;
    }
}

// Rows of unordered pairs: both orders give one row, distinct pairs distinct rows, and the
// last pair of a story table is its last row.
TEST_F(AiPairs, RowsOfUnorderedPairs) {
    setMode(2, 1);
    AiPairRecord* first = aiPairRecord(0, 1);
    struct Case { i32 a, b, row; };
    const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {0, 2, 1}, {2, 1, 2}, {3, 0, 3}, {53, 52, 1430}, {0, 53, 1378}};
    for (const Case& c : cases) EXPECT_EQ(aiPairRecord(c.a, c.b) - first, c.row) << c.a << "," << c.b;
}

// The tick of the last test reads the same from both ends; which end matches depends on the
// half-word the result went into, never both, and neither before a test.
TEST_F(AiPairs, LastTestTickAndOrder) {
    setMode(2, 1);
    struct Case { i32 a, b, stored; u32 tick; u32 matchesAB, matchesBA; };
    const Case cases[] = {
        {3, 7, -120, 120, 1, 0},   // first half-word: the lower slot's end matches
        {3, 7, 120, 120, 0, 1},    // second half-word: the higher slot's end
        {9, 2, -5, 5, 0, 1},
        {9, 2, 0, 0, 0, 0},        // no test yet
        {0, 1, INT_MIN, 0x80000000u, 1, 0},
    };
    for (const Case& c : cases) {
        aiPairRecord(c.a, c.b)->testTick = c.stored;
        EXPECT_EQ(aiPairLastTestTick(c.a, c.b), c.tick) << c.stored;
        EXPECT_EQ(aiPairLastTestTick(c.b, c.a), c.tick) << c.stored;
        EXPECT_EQ(aiPairLastTestMatches(c.a, c.b), c.matchesAB) << c.a << "," << c.b << " " << c.stored;
        EXPECT_EQ(aiPairLastTestMatches(c.b, c.a), c.matchesBA) << c.b << "," << c.a << " " << c.stored;
    }
    aiPairRecord(4, 11)->changeTick = 777;
    EXPECT_EQ(aiPairChangeTick(11, 4), 777);
    EXPECT_EQ(aiPairChangeTick(4, 10), 0);
    g_gameState = 0;
    aiLevelReset();  // outside any level the table is left as it is
    EXPECT_EQ(aiPairChangeTick(4, 11), 777);
    g_gameState = GAME_STATE_LOADING;
    aiLevelReset();  // a new level starts with no test stored
    EXPECT_EQ(aiPairLastTestTick(3, 7), 0u);
    EXPECT_EQ(aiPairChangeTick(4, 11), 0);
}

}  // namespace
