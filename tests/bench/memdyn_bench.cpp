// The purgeable heap's search for a hole is bounded: on a heap cut into many blocks whose
// holes are all too small, an allocation walks at most 20 blocks and then evicts, so its
// cost stays flat however many blocks the heap holds (compare the three block counts),
// and a few times the cost of an allocation that finds its hole at the rover.
#include "bench/bench_memory.h"
#include "core/mem.h"

#include <benchmark/benchmark.h>

static void memdynBenchHeap() {
    benchFreshGameMemory();
    memDynamicReset();
}

// Fills the heap with blocks of `blockSize` bytes (header included) and frees every other
// one, leaving holes of one block: a request for two blocks fits in none of them. Each
// allocation then evicts the block after the rover's hole, and the heap stays cut up.
static void BM_MemDynamicFragmented(benchmark::State& state) {
    memdynBenchHeap();
    const u32 blockSize = static_cast<u32>(state.range(0));
    const u32 blocks = MEMDYNAMIC_SIZE / blockSize - 1;  // the last block would wrap the rover
    void* kept[MEMDYNAMIC_SIZE / 64];
    for (u32 i = 0; i < blocks; ++i)
        kept[i] = memDynamicAlloc(blockSize - 32, MEMDYNAMIC_PURGEABLE, nullptr, nullptr);
    for (u32 i = 0; i < blocks; i += 2) memDynamicFree(kept[i]);
    for (auto _ : state)
        benchmark::DoNotOptimize(memDynamicAlloc(2 * blockSize - 32, MEMDYNAMIC_PURGEABLE, nullptr, nullptr));
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_MemDynamicFragmented)->Arg(64)->Arg(512)->Arg(4096);

// The rover rests on a hole that is large enough: no search, no eviction.
static void BM_MemDynamicHoleAtRover(benchmark::State& state) {
    memdynBenchHeap();
    for (auto _ : state) {
        void* p = memDynamicAlloc(96, MEMDYNAMIC_PURGEABLE, nullptr, nullptr);
        benchmark::DoNotOptimize(p);
        memDynamicFree(p);
    }
}
BENCHMARK(BM_MemDynamicHoleAtRover);
