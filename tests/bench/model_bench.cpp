// Model instances and materials: the per-frame draw-state reset over a full pool of 40-part
// models (one override set on each), and the stage-0 texture of 200 frame-list materials at
// the same tick (cached) and at a new tick every run. Neither allocates.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"

#include "core/mem.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "model/obtexture.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Times two per-frame model calls over large fixed sets, with all game memory taken before the
// timed loops. Each benchmark first calls the level reset below, which starts game memory afresh
// before the instance pool and prop definitions are set up, so nothing carries over from an
// earlier benchmark. The heap counter is read after set-up and again after the loop, so the
// reported difference covers the timed work only.
void modelBenchLevel() {
    benchFreshGameMemory();
    memdbReset(0);
    memsbReset(0);
    obInstancesInit();
    propDefsClear();
}

// Returns a pointer into the middle of the block, not its start: the parts lie directly before the
// header, so with 40 parts the header begins 40 * MODEL_PART_SIZE bytes in. Everything but
// partCount stays zero.
ModelHeader* modelOfParts(i32 parts) {
    const u32 bytes = static_cast<u32>(parts) * MODEL_PART_SIZE + sizeof(ModelHeader);
    u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    std::memset(block, 0, bytes);
    auto* h = reinterpret_cast<ModelHeader*>(block + static_cast<u32>(parts) * MODEL_PART_SIZE);
    h->partCount = parts;
    return h;
}

void BM_ObResetInstanceDrawState(benchmark::State& state) {
    modelBenchLevel();
    PropDef* d = propGetDef(10);
    d->model = modelOfParts(40);
    const i32 n = obInstanceCapacity();
    // One creation for each slot of the capacity, so the timed loop can walk the pool by index
    // from 0 to n - 1.
    for (i32 i = 0; i < n; ++i) obCreateInstance(nullptr, d);
    ModelInstance* pool = obInstancePool();
    const u64 heap = benchAllocCount();
    for (auto _ : state) {
        for (i32 i = 0; i < n; ++i) {
            // Set again before every reset, so each reset meets freshly set modes. The measured
            // time therefore covers both calls.
            obSetInstanceDrawModes(&pool[i], 3, 0, 4, 1);
            obResetInstanceDrawState(&pool[i]);
        }
        benchmark::ClobberMemory();
    }
    state.counters["heap allocations"] = static_cast<double>(benchAllocCount() - heap);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ObResetInstanceDrawState);

// Arg 0: every lookup at the tick of the cached answer; 1: the tick moves on every run.
void BM_ObMaterialRowTexture(benchmark::State& state) {
    modelBenchLevel();
    constexpr i32 MATERIALS = 200, ENTRIES = 8;
    // One row more than ENTRIES, for the end marker: rows 0 to 7 carry textures 100 to 107 and row
    // 8 carries MODEL_ROW_END.
    auto* rows = static_cast<ModelTextureRow*>(memAlloc((ENTRIES + 1) * sizeof(ModelTextureRow), MEM_LEVEL));
    for (i32 k = 0; k < ENTRIES; ++k) rows[k] = {static_cast<u32>(100 + k), 0, 0, OB_TEXROW_USED};
    rows[ENTRIES].texture = MODEL_ROW_END;
    auto* mats = static_cast<ModelMaterial*>(memAlloc(MATERIALS * sizeof(ModelMaterial), MEM_LEVEL));
    std::memset(mats, 0, MATERIALS * sizeof(ModelMaterial));
    for (i32 i = 0; i < MATERIALS; ++i) {
        auto* list = static_cast<MaterialFrameList*>(
            memAlloc(MATERIAL_FRAME_LIST_HEAD + ENTRIES * sizeof(MaterialFrameEntry), MEM_LEVEL));
        list->count = ENTRIES;
        list->tick = -1;
        // Periods run from 2.0 to 3.99, so the lists differ from one another, and the last entry's
        // 1.75 lies inside even the shortest.
        list->period = 2.0f + 0.01f * static_cast<f32>(i);
        for (i32 k = 0; k < ENTRIES; ++k) list->entries[k] = {0.25f * static_cast<f32>(k), static_cast<u32>(k)};
        mats[i].stage[0] = static_cast<i32>(reinterpret_cast<uptr>(list));
        mats[i].flags = OB_MAT_ANIMATED0;
    }
    const bool newTick = state.range(0) != 0;
    // Differs from the -1 stored in each list, so no list starts out with an answer for the
    // current tick.
    stepTotal = 1;
    const u64 heap = benchAllocCount();
    i64 sum = 0;
    for (auto _ : state) {
        // Moved once before the batch, so all 200 lists are asked at a tick they have not yet
        // answered for.
        if (newTick) ++stepTotal;
        for (i32 i = 0; i < MATERIALS; ++i) sum += obMaterialRowTexture(&mats[i], rows);
        benchmark::DoNotOptimize(sum);
    }
    // stepTotal is global, so it is put back to 0 for whatever runs next in the process.
    stepTotal = 0;
    state.counters["heap allocations"] = static_cast<double>(benchAllocCount() - heap);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MATERIALS);
    state.SetLabel(newTick ? "new tick" : "same tick");
}
BENCHMARK(BM_ObMaterialRowTexture)->Arg(0)->Arg(1);

}  // namespace
