// The AI's population work on a level of 54 characters spawned at pads. BM_AiCullActive: 30
// of them active (none of them kept by its behaviour, none near a player or seen), the cap of 8
// retires 22; each iteration first refills the list. BM_AiDoorCrowding: the crowding table
// rebuilt over 50 active characters each with a route step to its next pad, then 100 answers
// from the cached table. Both should cost under 1% of BM_FrameSampleLevel; both report the heap
// allocations made while they ran.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aipopulation.h"
#include "game/game.h"
#include "props/prop.h"
#include "world/pad.h"

#include <benchmark/benchmark.h>

namespace {

PadRecord s_pads[CHR_RECORDS];
ChrRecord* s_chrs[CHR_RECORDS];

void populationLevel() {
    benchChrDefinitionLevel(true);
    benchChrPads(s_pads, 2.0f);
    chrAllocRecords();
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* c = chrSpawn(0, 0, slot, 0, 0, 0, 0, 1000 + slot, 1, slot, 0);
        s_chrs[slot] = c ? chrRecordOf(c) : nullptr;
    }
    gameLevelTicks = 1000;
}

void populationEnd() {
    chrActiveClear();
    g_pads = {};
    g_gameState = 0;
}

// The first n characters active, each in behaviour 4 with nothing pending.
void activate(i32 n) {
    chrActiveClear();
    const AiBehaviourMask b = aiMask(4);
    for (i32 slot = 0; slot < n; ++slot) {
        ChrRecord* c = s_chrs[slot];
        if (!c) continue;
        c->behaviour[0] = c->pendingBehaviour[0] = b.lo;
        c->behaviour[1] = c->pendingBehaviour[1] = b.hi;
        aiActiveAdd(c);
    }
}

void BM_AiCullActive(benchmark::State& state) {
    populationLevel();
    const auto allocs = benchAllocCount();
    i32 left = 0;
    for (auto _ : state) {
        activate(30);  // a few hundred nanoseconds: cheaper than pausing the clock
        aiCullActive();
        left = aiActiveCount();
    }
    state.counters["active after"] = left;
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    populationEnd();
}
BENCHMARK(BM_AiCullActive)->Unit(benchmark::kMicrosecond);

void BM_AiDoorCrowding(benchmark::State& state) {
    populationLevel();
    activate(50);
    for (i32 slot = 0; slot < 50; ++slot)
        if (ChrRecord* c = s_chrs[slot]) {
            c->curPad = slot;  // standing on its pad
            c->nextPad = (slot + 1) % 50;
        }
    const auto allocs = benchAllocCount();
    f32 sum = 0.0f;
    for (auto _ : state) {
        aiDoorCrowdingReset();
        for (i32 k = 0; k < 101; ++k) sum += aiDoorCrowding(k % 50);  // one rebuild, 100 cached
        benchmark::DoNotOptimize(sum);
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    populationEnd();
}
BENCHMARK(BM_AiDoorCrowding)->Unit(benchmark::kMicrosecond);

}  // namespace
