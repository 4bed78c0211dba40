// The frame limiter: each timeTickStart busy-waits until 1/61 s has passed since the
// previous reading. Real time per iteration should be about 16.4 ms, and the CPU time
// the same (a wait that slept would show far less CPU time than real time).
#include "core/time.h"

#include <benchmark/benchmark.h>

static void BM_TimeTickStartFramePacing(benchmark::State& state) {
    timeInit();
    timeTickStart();
    for (auto _ : state) timeTickStart();
    state.counters["frameStep"] = frameStep;
}
BENCHMARK(BM_TimeTickStartFramePacing)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
