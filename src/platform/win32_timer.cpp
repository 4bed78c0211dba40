#include "platform/win32_timer.h"

#include "core/util.h"
#include "host/win.h"
#include "platform/win32_log.h"

#include <cstring>

namespace {

constexpr u32 CPU_FEATURE_TSC = 1u << 4;

f64 timerNow(const Timer* t) {
    if (t->useTsc) return static_cast<f64>(hostReadTimeStampCounter()) / t->ticksPerSecond;
    i64 count = 0;
    hostQueryPerformanceCounter(&count);
    return static_cast<f64>(count) / t->ticksPerSecond;
}

}  // namespace

f64 cpuFrequency() {
    // A speed of 0 would give a counter of no ticks per second: calibrate instead.
    u32 mhz = 0;
    if (hostRegReadDword(HOST_HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz",
                         &mhz) &&
        mhz != 0)
        return static_cast<f64>(mhz) * 1000000.0;

    u32 t0 = hostTickCount();
    u64 c0 = hostReadTimeStampCounter();
    u32 t1;
    do {
        t1 = hostTickCount();
    } while (t1 - t0 < 100);
    u64 c1 = hostReadTimeStampCounter();
    return static_cast<f64>(c1 - c0) * 1000.0 / static_cast<f64>(static_cast<u32>(t1 - t0));
}

void TimerInit(Timer* timer) {
    std::memset(timer, 0, sizeof *timer);
    timer->useTsc = (hostCpuFeatureFlags() & CPU_FEATURE_TSC) ? 1 : 0;
    winLogWrite(strFormat("TimerInit\n"));
    if (!timer->useTsc) {
        i64 freq = 0, count = 0;
        hostQueryPerformanceFrequency(&freq);
        timer->ticksPerSecond = static_cast<f64>(freq);
        hostQueryPerformanceCounter(&count);
        timer->start = static_cast<f64>(count) / timer->ticksPerSecond;
        winLogWrite(strFormat("using QueryPerformanceCounter\n"));
        return;
    }
    timer->ticksPerSecond = cpuFrequency();
    timer->start = static_cast<f64>(hostReadTimeStampCounter()) / timer->ticksPerSecond;
    timer->tickCountAtInit = hostTickCount();
    timer->tscAtInit = hostReadTimeStampCounter();
    winLogWrite(strFormat("using rdtsc %ld\n", static_cast<long>(static_cast<i32>(static_cast<u32>(timer->tscAtInit)))));
}

// A counter may read below its previous reading (another core, a virtual machine): such a
// step counts as no time passed and the wait counts on from the new reading, so it still
// ends once `seconds` have passed and the elapsed time is never negative. Without a step
// back the elapsed time is exactly the difference of the two readings.
void TimerWait(Timer* timer, f32 seconds) {
    f64 runStart = timer->last;  // the first reading of the current run without a step back
    f64 reading = timer->last;
    f64 counted = 0.0;           // time counted in the runs before it
    f64 elapsed;
    do {
        f64 now = timerNow(timer) - timer->start;
        if (now < reading) {
            counted += reading - runStart;
            runStart = now;
        }
        reading = now;
        elapsed = counted + (now - runStart);
    } while (elapsed < seconds);
    timer->last = reading;
    timer->elapsed = elapsed;
}
