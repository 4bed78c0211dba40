/*
 * Queues functions to be called later and runs them once enough level ticks have passed.
 * delayedCallAdd turns seconds into ticks, 60 to the second, and appends an entry to a packed
 * array. Each delayedCallTick measures the ticks since an entry's stamp, calls what is due, and
 * afterwards drops the finished entries.
 */
#include "core/timedcb.h"

#include "core/time.h"

DelayedCall delayedCalls[MAX_DELAYED_CALLS];
i32 delayedCallCount = 0;

// Truncated toward zero; a value beyond the integer range saturates and NaN gives 0, where
// the bare conversion would be undefined.
static i32 delayedCallTicks(f32 ticks) {
    if (!(ticks == ticks)) return 0;
    if (ticks >= 2147483647.0f) return 2147483647;
    if (ticks <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<i32>(ticks);
}

i32 delayedCallAdd(i32 kind, f32 seconds, u32 arg, DelayedCallFn fn) {
    if (delayedCallCount >= MAX_DELAYED_CALLS) return -1;
    i32 index = delayedCallCount++;
    DelayedCall* call = &delayedCalls[index];
    call->kind = kind;
    call->arg = arg;
    call->fn = fn;
    call->stamp = gameLevelTicks;
    call->counter = 0;
    call->period = 0.0f;
    if (kind == DELAYEDCALL_ONCE) {
        call->counter = delayedCallTicks(seconds * TIME_TICKS_PER_SECOND);
    } else if (kind == DELAYEDCALL_REPEAT) {
        call->period = seconds * TIME_TICKS_PER_SECOND;
    }
    return index;
}

void delayedCallClear() { delayedCallCount = 0; }

void delayedCallTick() {
    // The count is read on every round: entries that a callback adds run in this pass.
    for (i32 i = 0; i < delayedCallCount; i++) {
        DelayedCall* call = &delayedCalls[i];
        u32 now = gameLevelTicks;
        // The unsigned difference stays right when the tick counter wraps: stamp 0xFFFFFFFE and
        // now 1 give 3.
        i32 elapsed = static_cast<i32>(now - call->stamp);
        call->stamp = now;
        if (call->kind == DELAYEDCALL_ONCE) {
            call->counter -= elapsed;
            if (call->counter <= 0) {
                call->fn(call->arg);
                call->kind = DELAYEDCALL_FINISHED;
            }
        } else if (call->kind == DELAYEDCALL_REPEAT) {
            call->counter += elapsed;
            if (static_cast<f32>(call->counter) >= call->period) {
                call->fn(call->arg);
                // Ticks beyond the period carry over: period 30 and counter 32 leave 2. An entry
                // is called at most once per pass, however late it is.
                call->counter = delayedCallTicks(static_cast<f32>(call->counter) - call->period);
            }
        }
    }
    // Going backwards, the entry moved into a gap comes from the part already checked, so one pass
    // removes every finished entry.
    for (i32 i = delayedCallCount - 1; i >= 0; i--) {
        if (delayedCalls[i].kind != DELAYEDCALL_FINISHED) continue;
        delayedCallCount--;
        if (i != delayedCallCount) delayedCalls[i] = delayedCalls[delayedCallCount];
    }
}
