// Perception: one observer sensing one target with every option, and the pair refresh over
// the level's 54 slots with 30 characters active (one ray at most per call). Each reports the
// heap allocations made while it ran.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "character/chrrecord.h"
#include "core/time.h"
#include "datakit/pad.h"
#include "enemy/aicore.h"
#include "enemy/aisense.h"
#include "game/game.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"

#include <benchmark/benchmark.h>

namespace {

PadRecord s_pads[CHR_RECORDS];

// A player in slot 0 and AI characters after it on a grid, all facing +z.
void senseLevel(i32 active) {
    benchChrDefinitionLevel();
    for (i32 i = 0; i < CHR_RECORDS; ++i)
        s_pads[i] = {1000 + i, PAD_FLAG_ACTIVE, 0, 0, static_cast<f32>(i % 9), 0.0f, static_cast<f32>(i / 9), 0.0f, 3};
    g_pads = {};
    g_pads.main = s_pads;
    g_pads.mainCount = CHR_RECORDS;
    g_gameSetupCurrent.gameMode = 2;
    g_gameSetupCurrent.playerCount = 1;
    sineTableInit();
    chrAllocRecords();
    chrActiveClear();
    playerReset();
    for (i32 slot = 0; slot < active; ++slot) {
        PropRecord* o = chrSpawn(0, 0, slot, static_cast<f32>(slot % 6) * 2.0f, 0.0f, static_cast<f32>(slot / 6) * 2.0f,
                                 0.0f, -1, 1, 0, 0);
        ChrRecord* c = chrRecordOf(o);
        c->senseRange = 20.0f;
        c->viewCos = 0.5f;
        aiActiveAdd(c);
    }
    aiSetSlotCount(CHR_RECORDS - 1);
    playerGet(0)->chrProp = chrRecords()[0].obj;
    gameTicks = 1;
}

void senseLevelEnd() {
    playerGet(0)->chrProp = nullptr;
    playerLevelEnd();
    chrActiveClear();
    g_pads = {};
    g_gameState = 0;
}

void BM_AiSenseTarget(benchmark::State& state) {
    senseLevel(2);
    ChrRecord* observer = &chrRecords()[1];
    PropRecord* target = chrRecords()[0].obj.get();
    target->position[2] = 6.0f;
    observer->target = target;
    aiPairSetVisibility(0, 1, 1, AI_PAIR_CLEAR);
    const auto before = benchAllocCount();
    for (auto _ : state) benchmark::DoNotOptimize(aiSenseTarget(observer->obj.get(), target, 0x7fff, nullptr));
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - before);
    senseLevelEnd();
}
BENCHMARK(BM_AiSenseTarget);

void BM_AiPairRefresh(benchmark::State& state) {
    senseLevel(30);
    i32 most = 0;
    aiPairRaysTake();
    const auto before = benchAllocCount();
    for (auto _ : state) {
        ++gameLevelTicks;
        aiPairRefresh();
        const i32 n = aiPairRaysTake();
        most = n > most ? n : most;
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - before);
    state.counters["most rays a call"] = most;
    senseLevelEnd();
}
BENCHMARK(BM_AiPairRefresh);

}  // namespace
