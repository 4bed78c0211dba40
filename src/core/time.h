// Game time: the frame step and game ticks of 1/60 second, pause, the 24-hour game
// clock, the 2048-entry sine table and the (inert) section profiler hooks.
#pragma once
#include "core/types.h"

constexpr i32 TIME_TICKS_PER_SECOND = 60;
constexpr i32 TIME_HISTORY_SIZE = 5;
constexpr f32 TIME_FRAME_MIN_SECONDS = 0.016393442f;  // 1/61: frames are at least this far apart
constexpr i32 TIME_STEP_MAX = 5;
constexpr i32 TIME_STEP_MAX_CUTSCENE = 7;

// ---- Time words (written once per frame by timeTickStart, and by demo playback) -------
// The step words hold -1 until the first timeTickStart.
extern i32 frameStep;      // ticks of this frame: 1..5, 1..7 in a script cutscene, doubled while fast-forwarding
extern f32 frameStepF;     // frameStep as a float, or the smooth cutscene value
extern i32 gameTicks;      // frameStep while running, 0 while paused, 1 on the frame that leaves a pause
extern f32 gameTicksF;     // gameTicks as a float, or the smooth cutscene value
extern i32 timePause;      // 0 running, 1 paused, -1 resuming (consumed by the next timeTickStart)
extern i32 timeLastPause;  // timePause as seen at the previous timeTickStart
extern f32 realTicksF;     // real time since start-up in ticks
extern i32 realTicks;      // realTicksF truncated: a free-running tick clock
extern i32 tickHistory[TIME_HISTORY_SIZE];  // the last five realTicks values, oldest first
extern u32 stepTotal;      // sum of all frame steps
// Game ticks since the level started: advanced by the game flow once per tick (so it stands
// still while paused), 0 again after a restart; demo playback overwrites it.
extern u32 gameLevelTicks;

// ---- Frame step and pause -------------------------------------------------------------
// What the frame step reads of the game and tells it, filled in by the game at start-up.
// Without the game: no cutscene, no fast-forward, and a pause change tells no one.
struct TimeHooks {
    bool (*cutsceneRunning)();       // a script cutscene is in progress
    bool (*fastForwarding)();        // a skipped cutscene is being fast-forwarded
    void (*pauseChanged)(i32 paused);  // music and sounds follow the pause
};
extern TimeHooks timeHooks;

void timeInit();       // once at start-up: the high-resolution timer
void timeTickStart();  // once per frame: waits for the frame limit, then publishes the time words
void timeTickEnd();    // end-of-tick hook of the profiler; changes no time word
// Everything timeTickStart does after its wait, for `elapsed` measured seconds and the two
// states it reads (a script cutscene in progress, a skipped cutscene being fast-forwarded).
void timeTickApply(f64 elapsed, bool cutsceneRunning, bool fastForwarding);
// on != 0 pauses and returns on; on == 0 turns a pause into resuming and returns the
// previous pause value.
i32 timeSetPause(i32 on);
i32 timeIsPaused();  // 1 while paused or resuming

// ---- Wall clock ---------------------------------------------------------------------------
void rtcInit();
u32 rtcGetTime();  // always 0 on this platform (random seed, profile time stamp)

// ---- Game clock ---------------------------------------------------------------------------
// Normalised: 0 <= seconds < 60, 0 <= minutes < 60, 0 <= hours < 24.
struct GameClock {
    i8 hours;
    i8 minutes;
    f32 seconds;
};
static_assert(sizeof(GameClock) == 8);

void timeClockSet(GameClock* clock, i32 hours, i32 minutes, f32 seconds);
void timeClockCopy(GameClock* dst, const GameClock* src);
void timeClockAdd(GameClock* dst, const GameClock* src);
void timeClockSub(GameClock* dst, const GameClock* src);
void timeClockAddHMS(GameClock* clock, i32 hours, i32 minutes, f32 seconds);
void timeClockTick(GameClock* clock);  // advances by gameTicksF / 60 seconds
// Clock-hand angles in radians.
void timeClockAngles(const GameClock* clock, f32* hour, f32* minute, f32* second);

// ---- Sine table ---------------------------------------------------------------------------
constexpr i32 SINE_TABLE_SIZE = 2048;           // one full turn
constexpr i32 SINE_TABLE_MASK = SINE_TABLE_SIZE - 1;
constexpr i32 SINE_TABLE_COS_OFFSET = 512;      // a quarter turn
constexpr f32 SINE_TABLE_PER_RADIAN = 325.9493f;

extern f32 sineTable[SINE_TABLE_SIZE];

void sineTableInit();  // first step of start-up
// (integer part of radians * 325.9493 + 0.5) & 2047; an angle too large for an integer
// gives index 0.
i32 sineTableIndex(f32 radians);
f32 sineTableSin(f32 radians);
f32 sineTableCos(f32 radians);  // entry (index + 512) & 2047

// ---- Section profiler (no section is timed on this platform) ---------------------------------
void profileReset();
void profileRestart();
void profileFrame();
