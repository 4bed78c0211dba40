// The high-resolution timer waits by spinning on counter reads, never sleeping or
// yielding: its precision is that of the counter. Measured for both sources (the
// time-stamp counter and the performance counter): the cost of one reading (a wait of
// 0), and how far a 1 ms wait overshoots. A spinning wait shows CPU time equal to real
// time; a sleeping one would show far less.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/win32_timer.h"

namespace {

// arg 1: time-stamp counter, 0: performance counter
void timerBenchInit(Timer* t, bool tsc) {
    if (tsc) unsetenv("ORVANE_CPU_NO_TSC");
    else setenv("ORVANE_CPU_NO_TSC", "1", 1);
    TimerInit(t);
    unsetenv("ORVANE_CPU_NO_TSC");
}

void BM_TimerReading(benchmark::State& state) {
    Timer t;
    timerBenchInit(&t, state.range(0) != 0);
    for (auto _ : state) {
        TimerWait(&t, 0.0f);
        benchmark::DoNotOptimize(t.last);
    }
    state.SetLabel(t.useTsc ? "rdtsc" : "performance counter");
}
BENCHMARK(BM_TimerReading)->Arg(1)->Arg(0);

void BM_TimerWaitOneMillisecond(benchmark::State& state) {
    Timer t;
    timerBenchInit(&t, state.range(0) != 0);
    TimerWait(&t, 0.0f);
    f64 overshoot = 0.0, worst = 0.0;
    for (auto _ : state) {
        TimerWait(&t, 0.001f);
        f64 over = t.elapsed - 0.001;
        overshoot += over;
        if (over > worst) worst = over;
    }
    state.counters["overshoot_us"] =
        benchmark::Counter(overshoot * 1e6 / static_cast<f64>(state.iterations()));
    state.counters["worst_overshoot_us"] = benchmark::Counter(worst * 1e6);
    state.SetLabel(t.useTsc ? "rdtsc" : "performance counter");
}
BENCHMARK(BM_TimerWaitOneMillisecond)->Arg(1)->Arg(0)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
