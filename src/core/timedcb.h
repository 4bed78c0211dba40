// Timed callbacks: run a function once after a delay or repeatedly at a period, counted
// in level ticks (so they stand still while the game is paused). Cleared at every level
// start and restart, serviced once per tick by the late level tick.
#pragma once
#include "core/types.h"

constexpr i32 MAX_DELAYED_CALLS = 75;

enum DelayedCallKind : i32 {
    DELAYEDCALL_ONCE = 0,
    DELAYEDCALL_REPEAT = 1,
    DELAYEDCALL_FINISHED = 2,  // removed at the end of the service pass
};

typedef u32 (*DelayedCallFn)(u32 arg);

struct DelayedCall {
    i32 kind;          // DelayedCallKind
    i32 counter;       // once: ticks still to wait; repeating: ticks since the last call
    u32 stamp;         // level tick counter at the last service (or when added)
    f32 period;        // repeating: period in ticks
    u32 arg;
    DelayedCallFn fn;
};

// Used entries are packed at the front; removal moves the last entry into the gap, so an
// index returned by delayedCallAdd does not stay valid.
extern DelayedCall delayedCalls[MAX_DELAYED_CALLS];
extern i32 delayedCallCount;

// Returns the entry's index, or -1 (nothing queued) when all 75 are in use.
i32 delayedCallAdd(i32 kind, f32 seconds, u32 arg, DelayedCallFn fn);
void delayedCallClear();
void delayedCallTick();
