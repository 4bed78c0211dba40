// The event service with a full pool against 54 characters in range, the alarm service with
// eight zones, and forty flocking creatures. Compare with BM_FrameSampleLevel: together these
// are to stay under 4% of its frame.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "character/chr.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "props/flock.h"
#include "world/pad.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

PadRecord s_pads[CHR_RECORDS];

// Every listener back to its script, so that each measured frame decides the same pairs.
void eventBenchBehaviours() {
    const AiBehaviourMask m = aiMask(AIB_RUN_SCRIPTS);
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* c = aiActiveAt(i);
        c->behaviour[0] = c->pendingBehaviour[0] = m.lo;
        c->behaviour[1] = c->pendingBehaviour[1] = m.hi;
    }
}

void eventBenchLevel() {
    benchChrDefinitionLevel(true);
    for (i32 i = 0; i < CHR_RECORDS; ++i)
        s_pads[i] = {1000 + i, PAD_FLAG_ACTIVE, 0, 0, static_cast<f32>(i % 9), 0.0f, static_cast<f32>(i / 9), 0.0f, 3};
    g_pads = {};
    g_pads.main = s_pads;
    g_pads.mainCount = CHR_RECORDS;
    chrAllocRecords();
    chrActiveClear();
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* o = chrSpawn(0, 0, slot, static_cast<f32>(slot % 9), 0, static_cast<f32>(slot / 9), 0, 1000 + slot, 1, slot, 0);
        ChrRecord* c = chrRecordOf(o);
        if (!c) continue;
        const AiBehaviourMask m = aiMask(AIB_RUN_SCRIPTS);
        c->behaviour[0] = c->pendingBehaviour[0] = m.lo;
        c->behaviour[1] = c->pendingBehaviour[1] = m.hi;
        c->curPad = slot;
        c->senseRange = 50.0f;
        c->viewCos = -1.0f;
        o->room = 1;
        o->flags &= ~0x100u;
        aiActiveAdd(c);
    }
    gameTicks = 1;
}

void fillPool() {
    eventReset();
    const u32 kinds[] = {0x100, 0x8000, 0x2, 0x4, 0x200, 0x400000, 0x8};
    for (i32 i = 0; i < EVENT_POOL; ++i) {
        const Vector3 p = {static_cast<f32>(i % 9) + 0.5f, 1.0f, static_cast<f32>(i % 6) + 0.5f};
        eventPost(EVENT_NONE, &p, i % CHR_RECORDS, kinds[i % 7], 20.0f, -1.0f);
    }
}

// A fixed count of frames: the listeners' attention carries over from frame to frame, so a
// timed run would measure other frames each time.
void BM_EventTick(benchmark::State& state) {
    eventBenchLevel();
    std::uint64_t allocs = 0, rays = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillPool();
        eventBenchBehaviours();
        eventRaysCastTake();
        state.ResumeTiming();
        const auto before = benchAllocCount();
        ++gameLevelTicks;
        eventTick();
        allocs += benchAllocCount() - before;
        rays += static_cast<std::uint64_t>(eventRaysCastTake());
        ++frames;
    }
    state.counters["heap allocs"] = static_cast<double>(allocs);
    state.counters["rays per frame"] = frames ? static_cast<double>(rays) / static_cast<double>(frames) : 0.0;
    chrActiveClear();
    g_pads = {};
    g_gameState = 0;
}
BENCHMARK(BM_EventTick)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_AlarmTick(benchmark::State& state) {
    eventBenchLevel();
    static PadGroup groups[8];
    for (i32 i = 0; i < 8; ++i) groups[i] = {0, ALARM_GROUP_FLAG, 1, {i}};
    padGroupsSet(groups, 8);
    alarmLevelInit();
    for (i32 i = 0; i < 8; i += 2) alarmSetState(alarmGetZone(i), i % 4 ? ALARM_INVESTIGATE : ALARM_RAISED);
    alarmSetZoneFlags(alarmGetZone(0), ALARM_KEEP_ALIVE);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const auto before = benchAllocCount();
        ++gameLevelTicks;
        alarmTick();
        allocs += benchAllocCount() - before;
    }
    state.counters["heap allocs"] = static_cast<double>(allocs);
    padGroupsSet(nullptr, 0);
    chrActiveClear();
    g_pads = {};
    g_gameState = 0;
}
BENCHMARK(BM_AlarmTick)->Unit(benchmark::kMicrosecond);

// Ten seconds of forty creatures: their states and places drift from frame to frame, so the
// frames are counted, not timed, and every run measures the same ones.
void BM_FlockUpdate(benchmark::State& state) {
    benchChrDefinitionLevel(true);
    static PropRecord* props = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord) * FLOCK_POOL, MEM_LEVEL));
    std::memset(props, 0, sizeof(PropRecord) * FLOCK_POOL);
    flockPoolAlloc();
    eventReset();
    gameTicks = 1;
    u32 row[10] = {};
    for (i32 i = 0; i < FLOCK_POOL; ++i) {
        props[i].handle = 1 + static_cast<u32>(i);
        props[i].position[0] = static_cast<f32>(i % 8) * 0.5f;
        props[i].position[2] = static_cast<f32>(i / 8) * 0.5f;
        row[9] = static_cast<u32>(i % 3);
        flockCreate(&props[i], row);
        flockSetState(&props[i], i % 2 ? FLOCK_FLOCK : FLOCK_WANDER);
    }
    const Vector3 p = {1.0f, 0.0f, 1.0f};
    eventPost(EVENT_NONE, &p, -1, 0x4, 1.0f, -1.0f);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const auto before = benchAllocCount();
        ++gameLevelTicks;
        for (i32 i = 0; i < FLOCK_POOL; ++i) flockUpdate(&props[i], 0);
        allocs += benchAllocCount() - before;
    }
    state.counters["heap allocs"] = static_cast<double>(allocs);
    flockPoolReset();
    g_gameState = 0;
}
BENCHMARK(BM_FlockUpdate)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
