// The level tick list: 25 callbacks per frame, five of them removing themselves and coming back
// before the next frame, with no allocation.
#include "bench/alloc_count.h"
#include "lv/lvservices.h"

#include <benchmark/benchmark.h>

namespace {

volatile u32 s_sum;
bool s_removeFive;

template <int N> void tickFn() {
    s_sum = s_sum + N;
    if (N % 5 == 0 && s_removeFive) lvTickRemove(tickFn<N>);
}

template <int... N> void addAll(std::integer_sequence<int, N...>) { (lvTickAdd(tickFn<N>), ...); }

void BM_LevelTickList(benchmark::State& state) {
    lvTickClear();
    addAll(std::make_integer_sequence<int, LV_TICK_SLOTS>{});
    s_removeFive = true;
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) {
        lvTickRun();
        // The five that removed themselves come back for the next frame (timed too: pausing
        // the clock costs more than the adds).
        addAll(std::integer_sequence<int, 0, 5, 10, 15, 20>{});
    }
    state.counters["allocations"] = static_cast<double>(benchAllocCount() - before);
    s_removeFive = false;
    lvTickClear();
}
BENCHMARK(BM_LevelTickList)->Unit(benchmark::kMicrosecond);

}  // namespace
