// The object core's per-tick work: the collision room lists rebuilt over a full array of 600
// props (a fifth of them in two to four rooms) after one settling rebuild. Reports the heap
// allocations made while it ran.
#include "bench/alloc_count.h"

#include "core/mem.h"
#include "game/game.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

namespace {

void propsBenchLevel() {
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    g_gameSetupCurrent.level = 10;
    propRegistryClear();
    propReset();
    propGetDef(1)->defFlags = 1;  // collides
    for (i32 i = 0; i < PROP_MAX; ++i) {
        PropRecord* p = propCreate(1, nullptr, nullptr, 0, 0);
        if (!p) break;
        p->type = 1;
        const i32 rooms = i % 5 == 0 ? 2 + i % 3 : 1;
        p->roomCount = static_cast<i8>(rooms);
        for (i32 k = 0; k < rooms; ++k) p->rooms[k] = 1 + (i * 7 + k) % (PROP_ROOM_LISTS - 1);
        p->room = p->rooms[0];
    }
}

void BM_PropRebuildRoomLists(benchmark::State& state) {
    propsBenchLevel();
    propRebuildRoomLists();  // settles the capacities
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        propRebuildRoomLists();
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    state.counters["pool words"] = propRoomPoolUsed();
}
BENCHMARK(BM_PropRebuildRoomLists)->Unit(benchmark::kMicrosecond);

}  // namespace
