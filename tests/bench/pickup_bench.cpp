// The pickups' touch test: 150 pickups (120 placed, 30 dropped) each against 54 characters
// (52 of the AI's and none standing close enough to take one) every frame. Compare with
// BM_FrameSampleLevel: the touch tests should cost under 2% of its frame. The pass form: the
// characters are taken once and each pickup looks at those near it. Reports the heap
// allocations made while it ran.
#include "bench/alloc_count.h"
#include "bench/bench_chrgrid.h"

#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/time.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/pickup.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

ChrRecord s_chrs[54];

void pickupBenchLevel(PropRecord** pickups) {
    benchPropLevelBegin();
    pickupInit();
    pickupResetAfter();
    benchPlaceChrGrid(s_chrs, 5);  // armed: every take is refused after the touch test
    for (i32 i = 0; i < 150; ++i) {
        const Vector3 at = {static_cast<f32>(i % 15) * 1.8f + 0.9f, 0.0f, static_cast<f32>(i / 15) * 1.6f + 0.8f};
        pickups[i] = pickupCreate(i < 120 ? 0u : PICKUP_DROPPED, PICKUP_KIND_WEAPON, 3, &at, 0, 1, 10, 2, 4, 0);
    }
}

void BM_PickupTouch(benchmark::State& state) {
    PropRecord* pickups[150];
    pickupBenchLevel(pickups);
    gameTicks = 1;
    gameTicksF = 1.0f;
    i32 made = 0;
    for (PropRecord* p : pickups) made += p ? 1 : 0;
    const auto allocs = benchAllocCount();
    i32 taken = 0;
    for (auto _ : state) {
        ++gameLevelTicks;
        pickupTouchPassBegin();
        for (PropRecord* p : pickups)
            if (p) taken += pickupCheckTouch(p) >= 0 ? 1 : 0;
        pickupTouchPassEnd();
        benchmark::ClobberMemory();
    }
    const double heap = static_cast<double>(benchAllocCount() - allocs);  // before the counters' own
    state.counters["pickups"] = made;
    state.counters["taken"] = taken;
    state.counters["heap allocs"] = heap;
}
BENCHMARK(BM_PickupTouch)->Unit(benchmark::kMicrosecond);

}  // namespace
