// The doors' per-frame update: 45 doors, half of them moving back and forth, scanning 54
// characters (two players' and 52 others) each frame. Compare with BM_FrameSampleLevel: the
// doors should cost under 2% of its frame. Reports the heap allocations made while it ran.
#include "bench/alloc_count.h"
#include "bench/bench_chrgrid.h"

#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/time.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/door.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

ChrRecord s_chrs[54];

void doorBenchLevel(PropRecord** doors) {
    benchPropLevelBegin();
    doorMake();
    doorPoolAlloc();
    benchPlaceChrGrid(s_chrs, 0);
    for (i32 i = 0; i < DOOR_POOL_SIZE; ++i) {
        u32 row[31] = {};
        const f32 extent = 1.0f, speed = 0.02f, none = -1.0f, range = 1.5f;
        row[3] = 8;
        row[5] = static_cast<u32>(-5);
        row[7] = static_cast<u32>(-1);
        row[8] = i % 3 == 0 ? (1u << 10) : 0;  // a third open by themselves
        std::memcpy(&row[6], &extent, 4);
        std::memcpy(&row[10], &speed, 4);
        std::memcpy(&row[16], &range, 4);
        std::memcpy(&row[25], &none, 4);
        std::memcpy(&row[26], &none, 4);
        const DoorCreateArg arg = {row, 0};
        const f32 at[3] = {static_cast<f32>(i % 9) * 3.0f + 1.5f, 0.0f, static_cast<f32>(i / 9) * 3.0f + 1.5f};
        doors[i] = propCreateOfType(4, 1, at, nullptr, &arg, 0, 0);
    }
}

void BM_DoorUpdate(benchmark::State& state) {
    PropRecord* doors[DOOR_POOL_SIZE];
    doorBenchLevel(doors);
    gameTicks = 1;
    gameTicksF = 1.0f;
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        ++gameLevelTicks;
        for (i32 i = 0; i < DOOR_POOL_SIZE; ++i) {
            DoorRecord* d = doorOf(doors[i]);
            // Half the doors keep moving: each turns round at either end.
            if (i % 2 == 0 && (d->state == DOOR_OPEN || d->state == DOOR_CLOSED)) doorActivate(doors[i], nullptr);
            doorUpdate(doors[i]);
        }
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
}
BENCHMARK(BM_DoorUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
