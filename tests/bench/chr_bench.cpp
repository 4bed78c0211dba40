// The character core: a level's 54 characters spawned at pads (the objects, records and
// model instances made for them all come from the level's pools and level memory), and a
// character's inventory filled, walked and emptied. Each reports the heap allocations made
// while it ran.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "character/chrpassage.h"
#include "character/chrrecord.h"
#include "core/mem.h"
#include "datakit/pad.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

PadRecord s_pads[CHR_RECORDS];

void chrBenchLevel() {
    benchChrDefinitionLevel();
    benchChrPads(s_pads, 1.0f);
}

void BM_ChrSpawn(benchmark::State& state) {
    chrBenchLevel();
    chrAllocRecords();
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (i32 slot = 0; slot < CHR_RECORDS; ++slot) propFree(chrRecords()[slot].obj.get());
        chrResetRecords();
        state.ResumeTiming();
        const auto before = benchAllocCount();
        for (i32 slot = 0; slot < CHR_RECORDS; ++slot)
            benchmark::DoNotOptimize(chrSpawn(0, 0, slot, 0, 0, 0, 0, 1000 + slot, 1, slot, 0));
        allocs += benchAllocCount() - before;
    }
    state.counters["heap allocs"] = static_cast<double>(allocs);
    g_pads = {};
    g_gameState = 0;
}
BENCHMARK(BM_ChrSpawn)->Unit(benchmark::kMicrosecond);

void BM_ChrInventory(benchmark::State& state) {
    static ChrInventory inv;
    static PropRecord items[CHR_INVENTORY_ENTRIES];
    chrInventoryReset(&inv);
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        for (PropRecord& p : items) chrInventoryAddProp(&inv, &p);
        i32 n = 0;
        chrInventoryIterBegin(&inv);
        while (chrInventoryIterNext(&inv)) ++n;
        benchmark::DoNotOptimize(n);
        chrInventoryClear(&inv);
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
}
BENCHMARK(BM_ChrInventory);

// 75 passages, one with 8 waiters that renew their requests; the service takes one passage a
// frame, so 75 iterations serve each once.
void BM_ChrPassageService(benchmark::State& state) {
    chrBenchLevel();
    chrAllocRecords();
    propReset();
    static PadLink links[PAD_PASSAGES];
    chrPassageReset();
    for (PadLink& l : links) {
        l = {0x40 | PAD_LINK_ENABLED, 0, 1, 1.0f, 1.0f};
        chrPassageForLink(&l);
    }
    ChrRecord* waiters[PASSAGE_LIST];
    for (i32 i = 0; i < PASSAGE_LIST; ++i) {
        chrSpawn(0, 0, 1 + i, 0, 0, 0, 0, 1000 + i, 1, 0, 0);
        waiters[i] = &chrRecords()[1 + i];
        waiters[i]->curPad = i % 2;
        waiters[i]->nextPad = 1 - i % 2;
        chrPassageWait(chrPassageAt(0), waiters[i]);
    }
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        for (ChrRecord* w : waiters) w->flags2 |= 0x2;
        chrPassageService();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    chrPassageReset();
    g_pads = {};
    g_gameState = 0;
}
BENCHMARK(BM_ChrPassageService);

// A route of 40 pads across 3 zones planned from its start and walked to its end, each pad
// handed out and then consumed as the route walk does.
void BM_ChrRouteAdvance(benchmark::State& state) {
    chrBenchLevel();
    g_pads = {};
    datakit::PadFileDesc f = datakit::padGridGraph(3, 14);
    for (datakit::PadDesc& p : f.main) p.flags |= PAD_FLAG_INLIFT;
    const std::vector<uint8_t> image = datakit::writePadFile(f);
    padLoadImage(image.data(), static_cast<i32>(image.size()), 10);
    padBuildLevel();
    chrAllocRecords();
    propReset();
    ChrRecord* chr = &chrRecords()[1];
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 1, 0, 0);
    i32 steps = 0;
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        chr->curPad = 0;
        chr->destPad = 39;
        chrRouteReset(chr);
        for (i32 next; (next = chrRouteAdvance(o, chr, 0)) >= 0; ++steps) {
            chr->curPad = next;
            --chr->zoneStepsLeft;
        }
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    state.counters["pads per route"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    padLoadImage(nullptr, 0, 0);
    g_gameState = 0;
}
BENCHMARK(BM_ChrRouteAdvance)->Unit(benchmark::kMicrosecond);

}  // namespace
