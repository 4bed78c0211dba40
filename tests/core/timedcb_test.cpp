/*
 * Checks the queue of delayed callbacks: when an entry becomes due, how its counter moves, and how
 * slots are refilled when entries finish. Tests queue callbacks with delayedCallAdd, move
 * gameLevelTicks on by hand and run a pass with delayedCallTick, so no real time is involved. The
 * callbacks append their argument to g_calls, which shows which ones ran and in what order. Queue,
 * clock and g_calls are globals, so the fixture resets them before each test.
 */
#include "core/timedcb.h"

#include "core/time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<u32> g_calls;

u32 recordCall(u32 arg) {
    g_calls.push_back(arg);
    return 0;
}

// Queues a once-callback due at once; it must still run in the same pass.
u32 addFollower(u32 arg) {
    g_calls.push_back(arg);
    // Adding 100 tells the follower from its parent in g_calls: 1 queues 101.
    delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, arg + 100, recordCall);
    return 0;
}

class DelayedCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        delayedCallClear();
        gameLevelTicks = 1000;
        g_calls.clear();
    }
    void TearDown() override {
        delayedCallClear();
        gameLevelTicks = 0;
    }
    // Advances the level clock and runs one service pass.
    void tick(u32 ticks) {
        gameLevelTicks += ticks;
        delayedCallTick();
    }
};

}  // namespace

TEST_F(DelayedCallTest, OnceWithZeroSecondsRunsInTheNextPassAndIsRemoved) {
    EXPECT_EQ(delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, 7, recordCall), 0);
    EXPECT_EQ(delayedCallCount, 1);
    delayedCallTick();  // no tick has passed: due anyway
    EXPECT_EQ(g_calls, std::vector<u32>({7}));
    EXPECT_EQ(delayedCallCount, 0);
    tick(10);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(DelayedCallTest, OnceWaitsItsTicks) {
    delayedCallAdd(DELAYEDCALL_ONCE, 1.0f, 1, recordCall);
    // Level time runs at 60 ticks a second, and a once entry counts down from its delay.
    EXPECT_EQ(delayedCalls[0].counter, 60);
    tick(59);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(delayedCalls[0].counter, 1);
    tick(1);
    EXPECT_EQ(g_calls, std::vector<u32>({1}));
    EXPECT_EQ(delayedCallCount, 0);
}

TEST_F(DelayedCallTest, OnceTruncatesSecondsToTicks) {
    delayedCallAdd(DELAYEDCALL_ONCE, 0.259f, 1, recordCall);  // 15.54 ticks
    EXPECT_EQ(delayedCalls[0].counter, 15);
}

TEST_F(DelayedCallTest, RepeatingKeepsTheRemainderTowardsTheNextCall) {
    delayedCallAdd(DELAYEDCALL_REPEAT, 0.5f, 3, recordCall);
    // A repeating entry counts up from 0 towards its period instead: 35 ticks pass the period of
    // 30, run the call and leave 5, and 24 more reach only 29.
    EXPECT_EQ(delayedCalls[0].counter, 0);
    EXPECT_FLOAT_EQ(delayedCalls[0].period, 30.0f);
    tick(35);
    EXPECT_EQ(g_calls, std::vector<u32>({3}));
    EXPECT_EQ(delayedCalls[0].counter, 5);
    tick(24);
    EXPECT_EQ(g_calls.size(), 1u);
    tick(1);
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(delayedCalls[0].counter, 0);
    // A long gap still runs it only once per pass.
    tick(100);
    EXPECT_EQ(g_calls.size(), 3u);
    // One period comes off per pass: 100 - 30 = 70.
    EXPECT_EQ(delayedCalls[0].counter, 70);
    EXPECT_EQ(delayedCallCount, 1);
}

TEST_F(DelayedCallTest, RemovalMovesTheLastEntryIntoTheGap) {
    EXPECT_EQ(delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, 10, recordCall), 0);
    EXPECT_EQ(delayedCallAdd(DELAYEDCALL_REPEAT, 1.0f, 11, recordCall), 1);
    EXPECT_EQ(delayedCallAdd(DELAYEDCALL_REPEAT, 1.0f, 12, recordCall), 2);
    delayedCallTick();
    EXPECT_EQ(g_calls, std::vector<u32>({10}));
    ASSERT_EQ(delayedCallCount, 2);
    // The last entry, 12, takes the freed slot 0 while 11 stays in slot 1, so an index returned by
    // delayedCallAdd may name another entry after a removal.
    EXPECT_EQ(delayedCalls[0].arg, 12u);
    EXPECT_EQ(delayedCalls[1].arg, 11u);
    g_calls.clear();
    tick(60);
    EXPECT_EQ(g_calls, std::vector<u32>({12, 11}));  // serviced in slot order
}

TEST_F(DelayedCallTest, SeveralFinishedEntriesAreRemovedFromTheBack) {
    const f32 delays[] = {0.0f, 10.0f, 0.0f, 10.0f, 0.0f};
    // Removing from the front would move finished entry 4 into slot 0 after that slot had been
    // dealt with.
    for (u32 i = 0; i < 5; i++) delayedCallAdd(DELAYEDCALL_ONCE, delays[i], i, recordCall);
    delayedCallTick();
    EXPECT_EQ(g_calls, std::vector<u32>({0, 2, 4}));
    ASSERT_EQ(delayedCallCount, 2);
    // Slot 4 goes (it is last), entry 3 moves into slot 2, and from there on into slot 0.
    EXPECT_EQ(delayedCalls[0].arg, 3u);
    EXPECT_EQ(delayedCalls[1].arg, 1u);
}

TEST_F(DelayedCallTest, EntriesAddedByACallbackRunInTheSamePass) {
    delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, 1, addFollower);
    delayedCallTick();
    EXPECT_EQ(g_calls, std::vector<u32>({1, 101}));
    EXPECT_EQ(delayedCallCount, 0);
}

TEST_F(DelayedCallTest, FullQueueRefusesTheCall) {
    for (i32 i = 0; i < MAX_DELAYED_CALLS; i++) EXPECT_EQ(delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, i, recordCall), i);
    EXPECT_EQ(delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, 99, recordCall), -1);
    EXPECT_EQ(delayedCallCount, MAX_DELAYED_CALLS);
    delayedCallTick();
    EXPECT_EQ(g_calls.size(), static_cast<size_t>(MAX_DELAYED_CALLS));
    // The queued arguments run from 0 to MAX_DELAYED_CALLS - 1, so 99 marks the refused call only
    // while the limit is below 100.
    for (u32 arg : g_calls) EXPECT_NE(arg, 99u);
}

TEST_F(DelayedCallTest, NothingBecomesDueWhileTheLevelClockStandsStill) {
    delayedCallAdd(DELAYEDCALL_ONCE, 0.5f, 1, recordCall);
    delayedCallAdd(DELAYEDCALL_REPEAT, 0.5f, 2, recordCall);
    // Passes alone must not use up a delay: 50 of them would exceed the 30 ticks if each counted
    // as one.
    for (int i = 0; i < 50; i++) tick(0);
    EXPECT_TRUE(g_calls.empty());
    tick(30);
    EXPECT_EQ(g_calls, std::vector<u32>({1, 2}));
}

TEST_F(DelayedCallTest, ClearEmptiesTheQueue) {
    delayedCallAdd(DELAYEDCALL_ONCE, 0.0f, 1, recordCall);
    delayedCallAdd(DELAYEDCALL_REPEAT, 0.0f, 2, recordCall);
    delayedCallClear();
    EXPECT_EQ(delayedCallCount, 0);
    tick(10);
    EXPECT_TRUE(g_calls.empty());
}
