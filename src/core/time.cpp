#include "core/time.h"

#include "core/mathutil.h"
#include "platform/win32_timer.h"

#include <cmath>

i32 frameStep = -1;
f32 frameStepF = -1.0f;
i32 gameTicks = -1;
f32 gameTicksF = -1.0f;
i32 timePause = 0;
i32 timeLastPause = 0;
f32 realTicksF = 0.0f;
i32 realTicks = 0;
i32 tickHistory[TIME_HISTORY_SIZE];
u32 stepTotal = 0;
u32 gameLevelTicks = 0;

f32 sineTable[SINE_TABLE_SIZE];

static Timer s_frameTimer;

static bool timeNoState() { return false; }
static void timeNoPauseChange(i32) {}
TimeHooks timeHooks = {timeNoState, timeNoState, timeNoPauseChange};

// ---- Frame step and pause -------------------------------------------------------------

void timeInit() { TimerInit(&s_frameTimer); }

void timeTickStart() {
    bool fastForwarding = timeHooks.fastForwarding();
    // Fast-forwarding runs many ticks per frame: no frame limit, only a reading.
    TimerWait(&s_frameTimer, fastForwarding ? 0.0f : TIME_FRAME_MIN_SECONDS);
    timeTickApply(s_frameTimer.elapsed, timeHooks.cutsceneRunning(), fastForwarding);
}

void timeTickApply(f64 elapsed, bool cutsceneRunning, bool fastForwarding) {
    for (i32 i = 0; i < TIME_HISTORY_SIZE - 1; i++) tickHistory[i] = tickHistory[i + 1];

    i32 previous = tickHistory[TIME_HISTORY_SIZE - 1];
    realTicksF += elapsed * TIME_TICKS_PER_SECOND;
    realTicks = static_cast<i32>(realTicksF);
    frameStep = realTicks - previous;
    tickHistory[TIME_HISTORY_SIZE - 1] = realTicks;

    bool smoothCutscene = cutsceneRunning && !fastForwarding;
    if (smoothCutscene) {
        if (frameStep > TIME_STEP_MAX_CUTSCENE) frameStep = TIME_STEP_MAX_CUTSCENE;
    } else if (frameStep > TIME_STEP_MAX) {
        frameStep = TIME_STEP_MAX;
    }
    if (frameStep == 0) frameStep = 1;

    frameStepF = static_cast<f32>(frameStep);
    if (fastForwarding) {
        frameStep *= 2;
        frameStepF = static_cast<f32>(frameStep);
    }

    if (timePause == -1) {
        frameStep = gameTicks = 1;
        frameStepF = gameTicksF = 1.0f;
        timePause = 0;
    } else if (timePause != 0) {
        gameTicks = 0;
        gameTicksF = 0.0f;
    } else {
        gameTicks = frameStep;
        if (smoothCutscene && elapsed < 1.0) {
            // Cutscenes move by the measured time, not whole ticks, so they play smoothly.
            gameTicksF = frameStepF = mathClamp(static_cast<f32>(elapsed * TIME_TICKS_PER_SECOND), 0.7f, 7.0f);
        } else {
            gameTicksF = static_cast<f32>(frameStep);
        }
    }

    if (timePause != timeLastPause) {
        timeHooks.pauseChanged(timePause);
        timeLastPause = timePause;
    }

    stepTotal += static_cast<u32>(frameStep);
}

void timeTickEnd() {}

// Hook of the pause for a console service; nothing to tell on this platform.
static void timePauseHook(i32) {}

i32 timeSetPause(i32 on) {
    timePauseHook(-1);
    if (on != 0) {
        timePause = 1;
        return on;
    }
    i32 previous = timePause;
    if (timePause != 0) timePause = -1;
    return previous;
}

i32 timeIsPaused() { return timePause != 0 ? 1 : 0; }

// ---- Wall clock ---------------------------------------------------------------------------

void rtcInit() {}

u32 rtcGetTime() { return 0; }

// ---- Game clock ---------------------------------------------------------------------------

// Seconds are brought into [0, 60) one minute at a time, as the clock always did. Whole
// days change nothing once the hours wrap at 24, so a value past a day is first reduced to
// less than a day: the loops then end for any input.
static constexpr f64 SECONDS_PER_DAY = 86400.0;

// The fields are summed in wide integers so that a large carry cannot wrap the byte fields
// before they are normalised. Seconds that are not a finite number count as 0.
static void timeClockNormalise(GameClock* clock, i64 hours, i64 minutes, f32 seconds) {
    if (!std::isfinite(seconds)) seconds = 0.0f;
    if (std::fabs(seconds) >= SECONDS_PER_DAY)
        seconds = static_cast<f32>(std::fmod(static_cast<f64>(seconds), SECONDS_PER_DAY));
    while (seconds >= 60.0f) {
        seconds -= 60.0f;
        minutes++;
    }
    while (seconds < 0.0f) {
        seconds += 60.0f;
        minutes--;
    }
    // The minute and hour loops of the clock, done as floor division (same results).
    i64 carry = minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60);
    minutes -= carry * 60;
    hours = (hours + carry % 24) % 24;
    if (hours < 0) hours += 24;

    clock->hours = static_cast<i8>(hours);
    clock->minutes = static_cast<i8>(minutes);
    clock->seconds = seconds;
}

void timeClockSet(GameClock* clock, i32 hours, i32 minutes, f32 seconds) {
    timeClockNormalise(clock, hours, minutes, seconds);
}

void timeClockCopy(GameClock* dst, const GameClock* src) {
    dst->hours = src->hours;
    dst->minutes = src->minutes;
    dst->seconds = src->seconds;
}

void timeClockAdd(GameClock* dst, const GameClock* src) {
    timeClockNormalise(dst, static_cast<i64>(dst->hours) + src->hours, static_cast<i64>(dst->minutes) + src->minutes,
                       dst->seconds + src->seconds);
}

void timeClockSub(GameClock* dst, const GameClock* src) {
    timeClockNormalise(dst, static_cast<i64>(dst->hours) - src->hours, static_cast<i64>(dst->minutes) - src->minutes,
                       dst->seconds - src->seconds);
}

void timeClockAddHMS(GameClock* clock, i32 hours, i32 minutes, f32 seconds) {
    timeClockNormalise(clock, static_cast<i64>(clock->hours) + hours, static_cast<i64>(clock->minutes) + minutes,
                       clock->seconds + seconds);
}

void timeClockTick(GameClock* clock) {
    timeClockNormalise(clock, clock->hours, clock->minutes, clock->seconds + gameTicksF / 60.0f);
}

void timeClockAngles(const GameClock* clock, f32* hour, f32* minute, f32* second) {
    *minute = static_cast<f32>(clock->minutes) * 0.10471976f;
    *second = std::floor(clock->seconds) * 0.10471976f;
    *hour = static_cast<f32>(clock->hours) * 0.5235988f + *minute * 0.083333336f;
}

// ---- Sine table ---------------------------------------------------------------------------

void sineTableInit() {
    for (i32 i = 0; i < SINE_TABLE_SIZE; i++)
        sineTable[i] = std::sin(static_cast<f32>(i) * (1.0f / 2048.0f) * 6.2831855f);
}

i32 sineTableIndex(f32 radians) {
    f32 x = radians * SINE_TABLE_PER_RADIAN + 0.5f;
    // The conversion of a value outside the integer range (or NaN) is undefined; the
    // processor's own answer (0x80000000) masks to index 0.
    if (!(x > -2147483648.0f && x < 2147483648.0f)) return 0;
    return static_cast<i32>(x) & SINE_TABLE_MASK;
}

f32 sineTableSin(f32 radians) { return sineTable[sineTableIndex(radians)]; }

f32 sineTableCos(f32 radians) { return sineTable[(sineTableIndex(radians) + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK]; }

// ---- Section profiler ---------------------------------------------------------------------
// Its time source reads 0 here and no section is timed, so there is nothing to keep.

void profileReset() {}
void profileRestart() {}
void profileFrame() {}
