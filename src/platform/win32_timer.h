// High-resolution timer: wall-clock seconds from the best counter the processor offers.
#pragma once
#include "core/types.h"

struct Timer {
    f64 ticksPerSecond;
    f64 start;          // counter reading at initialisation, in seconds
    f64 last;           // seconds since start at the last TimerWait
    f64 elapsed;        // seconds between the last two readings
    u32 useTsc;         // 1: time-stamp counter, 0: performance counter
    u32 tickCountAtInit;
    u64 tscAtInit;
};

void TimerInit(Timer* timer);
// Spins (no sleep, no yield) until `seconds` have passed since the last reading.
void TimerWait(Timer* timer, f32 seconds);
f64 cpuFrequency();
