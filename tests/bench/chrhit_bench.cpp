// The characters' body hit tests and speech queues on a crowd of 54: every character wears the
// kit figure (23 parts) in its bind pose. BM_ChrRayHitTest runs one shot's segment, slanting
// through the crowd, against every character: with the object box first (as shots do) and
// against every body's parts (the box skipped), by capsules or by triangles. A frame with 20
// shots should cost under 2% of BM_FrameSampleLevel. BM_ChrSpeechUpdate serves 54 speech blocks
// that each hold a playing line (ten of them with a second one waiting). Both report the heap allocations made
// while they ran.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "character/chr.h"
#include "character/chrrayhit.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "datakit/figure.h"
#include "game/game.h"
#include "model/obhit_kit.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

#include <benchmark/benchmark.h>

namespace {

PadRecord s_pads[CHR_RECORDS];
PropRecord* s_crowd[CHR_RECORDS];

// 54 characters a unit and a half apart, 9 to a row.
void crowdLevel(bool figures) {
    benchChrDefinitionLevel(true);
    benchChrPads(s_pads, 1.5f);
    chrAllocRecords();
    ModelHeader* figure = figures ? obhit::loadModelBytes(datakit::writeModel(datakit::figureModel())) : nullptr;
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* c = chrSpawn(0, 0, slot, 0, 0, 0, 0, 1000 + slot, 1, slot, 0);
        s_crowd[slot] = c;
        if (!c || !figures || !c->model) continue;
        auto* bones = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * datakit::FIGURE_BONES, MEM_LEVEL));
        mtxIdentityArray(bones, datakit::FIGURE_BONES);
        c->model->model = figure;
        c->model->boneMatrices = reinterpret_cast<f32*>(bones);
        c->flags |= PROP_FLAG_POSED;
        c->flags &= ~PROP_FLAG_NOT_DRAWN;
        c->halfExtents[0] = c->halfExtents[2] = 0.3f;
        c->halfExtents[1] = 0.9f;
        c->centreOffset[0] = c->centreOffset[2] = 0.0f;
        c->centreOffset[1] = 0.9f;
    }
}

void crowdEnd() {
    g_pads = {};
    g_gameState = 0;
}

// range(0): 0 the box first, 1 every body's parts; range(1): 0 capsules, 1 triangles.
void BM_ChrRayHitTest(benchmark::State& state) {
    crowdLevel(true);
    const i32 noBox = static_cast<i32>(state.range(0));
    const u32 flags = state.range(1) ? CHR_RAY_TRIANGLES : 0u;
    // Chest high, slanting across the rows from one corner of the crowd to the other.
    const Vector3 from = {-2.0f, 1.45f, -1.0f}, to = {14.0f, 1.45f, 8.5f};
    const Vector3 delta = {to.x - from.x, to.y - from.y, to.z - from.z};
    const auto allocs = benchAllocCount();
    i32 hits = 0;
    for (auto _ : state) {
        for (PropRecord* c : s_crowd) {
            if (!c) continue;
            Vector3 point, normal;
            hits += chrRayHitTest(c, &from, &delta, &to, noBox, &point, &normal, flags);
        }
        benchmark::ClobberMemory();
    }
    const auto heap = benchAllocCount() - allocs;  // before the counters' own
    state.counters["bodies hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["heap allocs"] = static_cast<double>(heap);
    crowdEnd();
}
BENCHMARK(BM_ChrRayHitTest)
    ->ArgNames({"noBox", "triangles"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_ChrSpeechUpdate(benchmark::State& state) {
    crowdLevel(false);
    chrSpeechPoolReset();
    chrSpeechClockReset();
    gameTicks = 1;
    gameTicksF = 1.0f;
    ChrSpeechBlock* blocks[CHR_RECORDS] = {};
    // A silent line for each character, and a second one waiting behind it while the pool of 64
    // lasts: every block is busy for the whole run.
    auto fill = [](ChrSpeechBlock* b, i32 slot) {
        for (i32 k = 0; k < (slot < CHR_SPEECH_LINES - CHR_RECORDS ? 2 : 1); ++k)
            chrSpeechQueueLine(b, 0, static_cast<u32>(100 + slot * 2 + k), 0, CHR_SPEECH_EVERYWHERE, 1,
                               static_cast<f32>(k), nullptr, 0, nullptr, nullptr, -1, 0, 0, 1.0e9f);
    };
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        blocks[slot] = s_crowd[slot] ? chrSpeechBlockOf(s_crowd[slot]) : nullptr;
        if (blocks[slot]) fill(blocks[slot], slot);
    }
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        ++gameLevelTicks;
        for (i32 slot = 0; slot < CHR_RECORDS; ++slot)
            if (blocks[slot]) chrSpeechUpdate(blocks[slot], s_crowd[slot]);
        benchmark::ClobberMemory();
    }
    i32 busy = 0;
    for (ChrSpeechBlock* b : blocks) busy += b && chrSpeechIsBusy(b) ? 1 : 0;
    const auto heap = benchAllocCount() - allocs;  // before the counters' own
    state.counters["busy blocks"] = busy;
    state.counters["heap allocs"] = static_cast<double>(heap);
    for (ChrSpeechBlock* b : blocks)
        if (b) chrSpeechStop(b);
    gameTicks = 0;
    crowdEnd();
}
BENCHMARK(BM_ChrSpeechUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
