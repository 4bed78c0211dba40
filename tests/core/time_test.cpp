#include "core/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// Puts the clock words back to a running game at real tick 0.
void resetTimeWords() {
    realTicksF = 0.0f;
    realTicks = 0;
    for (i32& h : tickHistory) h = 0;
    stepTotal = 0;
    timePause = 0;
    timeLastPause = 0;
}

class FrameStep : public ::testing::Test {
protected:
    void SetUp() override { resetTimeWords(); }
    void TearDown() override { resetTimeWords(); }
};

}  // namespace

TEST(SineTable, KeyEntries) {
    sineTableInit();
    EXPECT_EQ(sineTable[0], 0.0f);
    EXPECT_EQ(sineTable[512], 1.0f);
    EXPECT_NEAR(sineTable[1024], 0.0f, 1e-6f);
    EXPECT_EQ(sineTable[1536], -1.0f);
    EXPECT_NEAR(sineTable[256], std::sqrt(0.5f), 1e-6f);
}

TEST(SineTable, IndexRoundsHalfUpThenTruncatesTowardZero) {
    struct Case { f32 radians; i32 index; };
    const Case cases[] = {
        {0.0f, 0},
        {0.001f, 0},         // 0.826 truncates to 0
        {0.002f, 1},         // 1.152
        {0.7853982f, 256},   // a quarter of a half turn
        {1.5707964f, 512},
        {3.1415927f, 1024},
        {6.2831855f, 0},     // 2048 wraps
        {-1.5707964f, 1537}, // -511.5 truncates toward zero to -511, not -512
        {-0.3f, 1951},       // -97
        {100.0f, 1875},      // 32595 & 2047
        {1e30f, 0},          // beyond the integer range
        {std::numeric_limits<f32>::infinity(), 0},
        {-std::numeric_limits<f32>::infinity(), 0},
        {std::numeric_limits<f32>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sineTableIndex(c.radians), c.index) << c.radians;
}

TEST(SineTable, CosineReadsAQuarterTurnOn) {
    sineTableInit();
    EXPECT_EQ(sineTableCos(0.0f), 1.0f);
    EXPECT_EQ(sineTableSin(1.5707964f), 1.0f);
    EXPECT_EQ(sineTableCos(3.1415927f), -1.0f);       // index 1024 + 512
    EXPECT_EQ(sineTableCos(-1.5707964f), sineTable[1]);  // (1537 + 512) & 2047 = 1
}

TEST_F(FrameStep, StepsAndClamps) {
    struct Case {
        f64 elapsed;
        bool cutscene, fastForward;
        i32 frameStep;
        f32 frameStepF;
        f32 gameTicksF;
    };
    const Case cases[] = {
        {0.055, false, false, 3, 3.0f, 3.0f},
        {0.001, false, false, 1, 1.0f, 1.0f},    // a step of 0 becomes 1
        {10.0, false, false, 5, 5.0f, 5.0f},     // a stall is clamped to 5
        {10.0, true, false, 7, 7.0f, 7.0f},      // 7 in a cutscene; a stall of 1 s or more is not smoothed
        {0.5, true, false, 7, 7.0f, 7.0f},       // smoothed: 30 ticks clamped to 7.0
        {0.0425, true, false, 2, 2.55f, 2.55f},  // smoothed: the measured 2.55 ticks
        {0.001, true, false, 1, 0.7f, 0.7f},     // smoothed value held at 0.7 from below
        {0.055, false, true, 6, 6.0f, 6.0f},     // fast-forward doubles
        {10.0, true, true, 10, 10.0f, 10.0f},    // fast-forward: clamp 5 even in a cutscene, then doubled
        {0.0, false, true, 2, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        resetTimeWords();
        timeTickApply(c.elapsed, c.cutscene, c.fastForward);
        SCOPED_TRACE(testing::Message() << c.elapsed << " cutscene " << c.cutscene << " ff " << c.fastForward);
        EXPECT_EQ(frameStep, c.frameStep);
        EXPECT_EQ(gameTicks, c.frameStep);
        EXPECT_FLOAT_EQ(frameStepF, c.frameStepF);
        EXPECT_FLOAT_EQ(gameTicksF, c.gameTicksF);
        EXPECT_EQ(stepTotal, static_cast<u32>(c.frameStep));
    }
}

TEST_F(FrameStep, FractionsOfATickCarryOverAndHistoryKeepsTheLastFive) {
    // 1.5 ticks per frame: real ticks 1, 3, 4, 6, 7, 9.
    const i32 steps[] = {1, 2, 1, 2, 1, 2};
    for (i32 expected : steps) {
        timeTickApply(0.025, false, false);
        EXPECT_EQ(frameStep, expected);
    }
    EXPECT_EQ(realTicks, 9);
    EXPECT_FLOAT_EQ(realTicksF, 9.0f);
    const i32 history[TIME_HISTORY_SIZE] = {3, 4, 6, 7, 9};
    for (i32 i = 0; i < TIME_HISTORY_SIZE; i++) EXPECT_EQ(tickHistory[i], history[i]) << i;
    EXPECT_EQ(stepTotal, 9u);
}

TEST_F(FrameStep, PauseStopsGameTicksAndResumeGivesOneTick) {
    EXPECT_EQ(timeSetPause(0), 0);  // running: nothing changes
    EXPECT_EQ(timePause, 0);
    EXPECT_EQ(timeIsPaused(), 0);

    EXPECT_EQ(timeSetPause(5), 5);
    EXPECT_EQ(timePause, 1);
    EXPECT_EQ(timeIsPaused(), 1);
    timeTickApply(10.0, true, false);
    EXPECT_EQ(frameStep, 7);
    EXPECT_EQ(gameTicks, 0);
    EXPECT_EQ(gameTicksF, 0.0f);
    EXPECT_EQ(timeLastPause, 1);
    timeTickApply(0.055, false, false);
    EXPECT_EQ(frameStep, 3);
    EXPECT_EQ(gameTicks, 0);

    EXPECT_EQ(timeSetPause(0), 1);  // the previous value
    EXPECT_EQ(timePause, -1);
    EXPECT_EQ(timeIsPaused(), 1);   // still paused until the next frame
    EXPECT_EQ(timeSetPause(0), -1);
    EXPECT_EQ(timePause, -1);

    u32 before = stepTotal;
    timeTickApply(10.0, false, false);  // the frame that leaves the pause is one tick, whatever the stall
    EXPECT_EQ(frameStep, 1);
    EXPECT_EQ(gameTicks, 1);
    EXPECT_EQ(frameStepF, 1.0f);
    EXPECT_EQ(gameTicksF, 1.0f);
    EXPECT_EQ(timePause, 0);
    EXPECT_EQ(timeLastPause, 0);
    EXPECT_EQ(stepTotal, before + 1);

    timeTickApply(0.055, false, false);
    EXPECT_EQ(frameStep, 3);
    EXPECT_EQ(gameTicks, 3);
}

TEST_F(FrameStep, PauseAndResumeBeforeAnyFrameGivesOneTick) {
    timeSetPause(1);
    timeSetPause(0);
    timeTickApply(0.055, false, false);
    EXPECT_EQ(frameStep, 1);
    EXPECT_EQ(gameTicks, 1);
    EXPECT_EQ(timePause, 0);
}

TEST_F(FrameStep, RealTimerPacesFramesAndClampsAStall) {
    timeInit();
    timeTickStart();
    auto start = std::chrono::steady_clock::now();
    timeTickStart();
    timeTickStart();
    auto spent = std::chrono::steady_clock::now() - start;
    // Each frame waits until 1/61 s has passed since the previous reading. The margin is
    // wide because the counter's frequency is calibrated over 100 ms, which a busy machine
    // can skew; without the wait the two calls would take microseconds.
    EXPECT_GE(std::chrono::duration<f64>(spent).count(), 2 * 0.016393442 * 0.5);
    EXPECT_GE(frameStep, 1);
    EXPECT_LE(frameStep, TIME_STEP_MAX);

    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    timeTickStart();
    EXPECT_EQ(frameStep, 5);
    EXPECT_EQ(gameTicks, 5);
    EXPECT_EQ(tickHistory[TIME_HISTORY_SIZE - 1], realTicks);
}

TEST(Rtc, WallClockReadsZero) {
    rtcInit();
    EXPECT_EQ(rtcGetTime(), 0u);
}

namespace {

void expectClock(const GameClock& c, i32 h, i32 m, f32 s) {
    EXPECT_EQ(c.hours, h);
    EXPECT_EQ(c.minutes, m);
    EXPECT_FLOAT_EQ(c.seconds, s);
}

bool isNormalised(const GameClock& c) {
    return c.seconds >= 0.0f && c.seconds < 60.0f && c.minutes >= 0 && c.minutes < 60 && c.hours >= 0 &&
           c.hours < 24;
}

}  // namespace

TEST(GameClockTest, SetNormalisesInOrder) {
    struct Case { i32 h, m; f32 s; i32 eh, em; f32 es; };
    const Case cases[] = {
        {0, 0, 3600.0f, 1, 0, 0.0f},
        {23, 59, 60.0f, 0, 0, 0.0f},
        {25, 61, -1.0f, 2, 0, 59.0f},   // -1 s takes a minute back before the minutes carry
        {-1, -1, 0.0f, 22, 59, 0.0f},
        {0, 0, -0.5f, 23, 59, 59.5f},
        {10, 200, 0.0f, 13, 20, 0.0f},  // carries beyond a byte do not wrap
        {0, -3000, 0.0f, 22, 0, 0.0f},
        {2147483647, 0, 0.0f, 7, 0, 0.0f},
        {0, 0, 90061.0f, 1, 1, 1.0f},   // a day and 1:01:01
    };
    for (const Case& c : cases) {
        GameClock clock;
        timeClockSet(&clock, c.h, c.m, c.s);
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s);
        expectClock(clock, c.eh, c.em, c.es);
    }
}

TEST(GameClockTest, NormalisationEndsOnNonFiniteAndHugeSeconds) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 values[] = {inf, -inf, std::numeric_limits<f32>::quiet_NaN(), 1e30f, -1e30f,
                          std::numeric_limits<f32>::max(), 1e7f};
    for (f32 s : values) {
        GameClock clock;
        timeClockSet(&clock, 5, 6, s);
        EXPECT_TRUE(isNormalised(clock)) << s;
    }
    GameClock clock;
    timeClockSet(&clock, 5, 6, inf);
    expectClock(clock, 5, 6, 0.0f);  // a non-finite time counts as 0 seconds
    timeClockSet(&clock, 5, 6, 7.0f);
    timeClockAddHMS(&clock, 0, 0, std::numeric_limits<f32>::quiet_NaN());
    expectClock(clock, 5, 6, 0.0f);
}

TEST(GameClockTest, AddSubAndTick) {
    GameClock a, b;
    timeClockSet(&a, 23, 59, 59.5f);
    timeClockSet(&b, 0, 0, 1.0f);
    timeClockAdd(&a, &b);
    expectClock(a, 0, 0, 0.5f);

    timeClockSub(&a, &b);
    expectClock(a, 23, 59, 59.5f);

    timeClockSet(&b, 12, 30, 30.0f);
    GameClock c;
    timeClockCopy(&c, &b);
    timeClockSub(&c, &b);
    expectClock(c, 0, 0, 0.0f);

    timeClockAddHMS(&a, 1, 1, 1.0f);
    expectClock(a, 1, 1, 0.5f);

    f32 savedTicks = gameTicksF;
    gameTicksF = 30.0f;
    timeClockSet(&a, 23, 59, 59.75f);
    timeClockTick(&a);
    expectClock(a, 0, 0, 0.25f);
    gameTicksF = 0.0f;  // paused: the clock stands still
    timeClockTick(&a);
    expectClock(a, 0, 0, 0.25f);
    gameTicksF = savedTicks;
}

TEST(GameClockTest, HandAngles) {
    GameClock clock;
    timeClockSet(&clock, 3, 15, 30.9f);
    f32 hour, minute, second;
    timeClockAngles(&clock, &hour, &minute, &second);
    EXPECT_FLOAT_EQ(minute, 15 * 0.10471976f);
    EXPECT_FLOAT_EQ(second, 30 * 0.10471976f);  // whole seconds only
    EXPECT_FLOAT_EQ(hour, 3 * 0.5235988f + minute * 0.083333336f);
}
