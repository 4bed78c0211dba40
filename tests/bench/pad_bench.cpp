// Pad route searches: across the sample level (zone tier, then the pad tier in each zone)
// and across a kit-made graph of 2,000 pads in 40 zones. Neither allocates: the "allocs"
// counter counts heap allocations and game-memory bytes taken inside the loop.
#include "bench/alloc_count.h"
#include "bg/bg.h"
#include "core/mem.h"
#include "datakit/pad.h"
#include "game/game.h"
#include "world/pad.h"

// The sample's pad description is the one mkdata writes (its background comes from bg_bench).
#include "mkdata/sample_bg.h"
#include "mkdata/sample_pads.cpp"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

struct PadAllocWatch {
    u64 heap = benchAllocCount();
    u32 free = memGetSharedFree();
    double count() const { return static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree()); }
};

void padBenchLoad(const datakit::PadFileDesc& f, bool withBackground) {
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    if (withBackground) {
        const std::vector<uint8_t> image = datakit::writeBgLevel(mkdata::sampleBackground());
        u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
        std::memcpy(copy, image.data(), image.size());
        bgLoadLevelImage(copy, static_cast<u32>(image.size()));
        bgResetRooms();
    }
    const std::vector<uint8_t> bytes = datakit::writePadFile(f);
    g_gameRunningLevel = 0;
    padLoadImage(bytes.data(), static_cast<i32>(bytes.size()), 0);
    padBuildLevel();
}

void BM_PadRouteSample(benchmark::State& state) {
    padBenchLoad(mkdata::samplePads(), true);
    i16 zoneLinks[16], inner[16];
    i32 total = 0;
    PadAllocWatch watch;
    for (auto _ : state) {
        const i32 nz = padSearchZones(0, 8, zoneLinks, 16);
        total += nz + padSearchInZone(0, 3, inner, 16) + padSearchInZone(5, 8, inner, 16);
        benchmark::DoNotOptimize(total);
    }
    state.counters["allocs"] = watch.count();
    if (total == 0) state.SkipWithError("no route across the sample level");
    bgLevelEnd();
}
BENCHMARK(BM_PadRouteSample);

void BM_PadRouteGrid2000(benchmark::State& state) {
    padBenchLoad(datakit::padGridGraph(40, 50), false);
    i16 zoneLinks[64], inner[64];
    i32 total = 0;
    PadAllocWatch watch;
    for (auto _ : state) {
        total += padSearchZones(0, 1999, zoneLinks, 64) + padSearchInZone(1950, 1999, inner, 64);
        benchmark::DoNotOptimize(total);
    }
    state.counters["allocs"] = watch.count();
    if (total == 0) state.SkipWithError("no route across the grid");
}
BENCHMARK(BM_PadRouteGrid2000);

}  // namespace
