// Game memory: period and arena allocations are pointer bumps (a few ns, independent of
// the size), a local block is freed by a bump, the purgeable heap stays cheap on a full
// heap because its hole search is bounded, and a new level costs one zeroing pass over what
// level and local memory have handed out.
#include "bench/bench_memory.h"
#include "core/mem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

static void memBenchLevel() {
    benchFreshGameMemory();
}

// Each run takes one batch of allocations (at most 4 MB) from a fresh level, so that the
// untimed resets between the runs stay few and small.
static void BM_MemAllocLevel(benchmark::State& state) {
    memBenchLevel();
    const u32 size = static_cast<u32>(state.range(0));
    const u32 rounded = (size + 15) & ~15u;
    const u32 batch = std::min<u32>(1024, std::max<u32>(1, (4u << 20) / rounded));
    for (auto _ : state) {
        state.PauseTiming();
        memReset();
        state.ResumeTiming();
        for (u32 i = 0; i < batch; ++i) benchmark::DoNotOptimize(memAlloc(size, MEM_LEVEL));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
    state.SetLabel(std::to_string(batch) + " allocations a run");
}
BENCHMARK(BM_MemAllocLevel)->Arg(16)->Arg(4096)->Arg(1 << 20)->Iterations(1000);

static void BM_MemLocalAllocFree(benchmark::State& state) {
    memBenchLevel();
    for (auto _ : state) {
        void* p = memAllocAlign(64, 1000, MEM_LOCAL);
        benchmark::DoNotOptimize(p);
        memFree(p);
    }
}
BENCHMARK(BM_MemLocalAllocFree);

static void BM_MemdbAlloc(benchmark::State& state) {
    memBenchLevel();
    memdbReset(3);
    memsbReset(3);
    const u32 perFrame = memdbGetHalfSize() / 64;
    u32 n = 0;
    for (auto _ : state) {
        if (++n == perFrame) {
            n = 0;
            memdbFlip();
        }
        benchmark::DoNotOptimize(memdbAlloc(64));
    }
}
BENCHMARK(BM_MemdbAlloc);

static void BM_MemsbAlloc(benchmark::State& state) {
    memBenchLevel();
    memdbReset(3);
    memsbReset(3);
    const bool aligned = state.range(0) != 0;
    // The arena's size depends on the game mode a previous benchmark left behind.
    const u32 perFrame = memsbGetSize() / 256;  // 100 bytes, rounded and aligned
    u32 n = 0;
    for (auto _ : state) {
        if (++n == perFrame) {
            n = 0;
            memsbFrameReset();
        }
        benchmark::DoNotOptimize(aligned ? memsbAlloc64(100) : memsbAlloc(100));
    }
}
BENCHMARK(BM_MemsbAlloc)->Arg(0)->Arg(1);

// Purgeable blocks of mixed sizes on a heap that is always full: every allocation evicts.
static void* s_benchOwners[256];
static void BM_MemDynamicAllocFullHeap(benchmark::State& state) {
    memBenchLevel();
    memDynamicReset();
    u32 seed = 1;
    unsigned k = 0;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        k = (k + 1) % 256;
        if (s_benchOwners[k]) memDynamicFree(s_benchOwners[k]);
        s_benchOwners[k] = memDynamicAlloc(64 + (seed >> 16) % 16384, MEMDYNAMIC_PURGEABLE, &s_benchOwners[k], nullptr);
        benchmark::DoNotOptimize(s_benchOwners[k]);
    }
}
BENCHMARK(BM_MemDynamicAllocFullHeap);

// A reset zeroes all that level and local memory ever handed out: here the whole region.
static void BM_MemReset(benchmark::State& state) {
    memBenchLevel();
    memAlloc(memGetSharedFree(), MEM_LEVEL);
    for (auto _ : state) memReset();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (MEM_BUFFER_SIZE - MEM_ETERNAL_SIZE));
}
BENCHMARK(BM_MemReset)->Unit(benchmark::kMillisecond);
