// Damage: one explosion step over 30 rooms with a full level's objects and characters, and one
// shot hit on a character. Each reports the heap allocations made while it ran (0). Compare with
// BM_FrameSampleLevel: one explosion's step is to stay under 1% of a frame.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"
#include "bg/bg.h"
#include "bg/bgrowlevel.h"
#include "datakit/bglevel.h"

#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/mem.h"
#include "core/time.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// 54 characters in the active list round the blast and the rest of the 600 objects in rows
// across the 30 rooms, a fifth of them taking part in each step.
// Thirty narrow rooms in a row, 15 long: a blast at the middle meets every one of them.
constexpr i32 BENCH_ROOMS = 30;
constexpr f32 BENCH_ROOM_WIDTH = 0.5f;

void damageBenchLevel() {
    benchChrDefinitionLevel(true);
    const std::vector<uint8_t> image = datakit::writeBgLevel(bgTestRowLevel(BENCH_ROOMS, BENCH_ROOM_WIDTH));
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
    std::memcpy(copy, image.data(), image.size());
    bgLoadLevelImage(copy, static_cast<u32>(image.size()));
    bgResetRooms();  // each room gets its own object
    chrAllocRecords();
    chrActiveClear();
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* o = chrSpawn(0, 0, slot, static_cast<f32>(slot % 9), 0, static_cast<f32>(slot / 9), 0, -1, 1, 0, 0);
        if (!o) continue;
        ChrRecord* c = chrRecordOf(o);
        c->behaviour[0] = 1u << 3;
        o->room = 1 + static_cast<i32>(o->position[0] / BENCH_ROOM_WIDTH);
        o->health = o->maxHealth = 1000.0f;
        aiActiveAdd(c);
    }
    propRoomListsReset();
    propRebuildRoomLists();
    const f32 rot[3] = {0, 0, 0};
    // The objects stand in rows across the rooms, each listed in its own room.
    for (i32 i = 0; propGetCount() < PROP_MAX && i < PROP_MAX; ++i) {
        const f32 pos[3] = {(static_cast<f32>(i % BENCH_ROOMS) + 0.5f) * BENCH_ROOM_WIDTH, 1.0f,
                            0.25f + static_cast<f32>(i / BENCH_ROOMS) * 0.45f};
        PropRecord* p = propCreate(1, pos, rot, 0, 0);
        if (!p) break;
        p->flags |= 0x10;
        p->room = 1 + i % BENCH_ROOMS;
        p->levelId = i;
        p->health = 1000.0f;
        propRoomListAdd(0, p->room, p);
    }
    gameTicks = 1;
}

void BM_DamageAreaStep(benchmark::State& state) {
    damageBenchLevel();
    static Vector3 centre = {7.5f, 1.5f, 3.0f};
    DamageRecord ex;
    damageInit(&ex);
    ex.hitPos = &centre;
    ex.distance = 8.0f;
    ex.power = 1.0e-6f;
    ex.projType = DAMAGE_PROJ_EXPLOSION;
    std::uint64_t allocs = 0;
    i32 n = 0;
    for (auto _ : state) {
        // Steps 0..4 of the first wave in turn: characters on the first, props on each.
        i32 step = n++ % 5;
        const auto before = benchAllocCount();
        damageArea(&step, &ex, static_cast<f32>(step * 6) / 60.0f);
        allocs += benchAllocCount() - before;
    }
    state.counters["heap allocs"] = static_cast<double>(allocs);
    const f32 box[6] = {centre.x - ex.distance, centre.y - ex.distance, centre.z - ex.distance,
                        centre.x + ex.distance, centre.y + ex.distance, centre.z + ex.distance};
    i32 rooms[DAMAGE_AREA_ROOMS];
    state.counters["rooms"] = bgQueryRoomsInBox(0, box, rooms, DAMAGE_AREA_ROOMS);
    state.counters["characters"] = aiActiveCount();
    state.counters["objects"] = propGetCount();
    g_gameState = 0;
}
// A whole number of waves' first five steps, so each reading averages the same mix of steps
// (the first, with the characters, costs most).
BENCHMARK(BM_DamageAreaStep)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_DamageChr(benchmark::State& state) {
    damageBenchLevel();
    PropRecord* shooter = chrRecords()[0].obj.get();
    PropRecord* victim = chrRecords()[1].obj.get();
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        victim->health = 1000.0f;
        DamageRecord r;
        damageInit(&r);
        r.victim = victim;
        r.attacker = r.source = shooter;
        r.projType = r.originType = 1;
        r.damageType = 8;
        r.hitZone = 6;
        r.distance = 4.0f;
        const auto before = benchAllocCount();
        damageApplyWithFalloff(&r);
        allocs += benchAllocCount() - before;
        benchmark::DoNotOptimize(victim->health);
    }
    state.counters["heap allocs"] = static_cast<double>(allocs);
    g_gameState = 0;
}
BENCHMARK(BM_DamageChr);

}  // namespace
