// Pad route searches: across the sample level (zone tier, then the pad tier in each zone)
// and across a kit-made graph of 2,000 pads in 40 zones; a character's move against the
// walls of the sample level. None allocates: the "allocs" counter counts heap allocations
// and game-memory bytes taken inside the loop.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"
#include "bg/bg.h"
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "enemy/aimovehelp.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "datakit/pad.h"
#include "game/game.h"
#include "props/prop.h"
#include "world/move.h"
#include "world/pad.h"

// The sample's pad description is the one mkdata writes (its background comes from bg_bench).
#include "mkdata/sample_bg.h"
#include "mkdata/sample_pads.cpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>

namespace {

struct PadAllocWatch {
    u64 heap = benchAllocCount();
    u32 free = memGetSharedFree();
    double count() const { return static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree()); }
};

void padBenchLoad(const datakit::PadFileDesc& f, bool withBackground) {
    benchFreshGameMemory();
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

// A guard in room 2 of the sample level walking into the corner at (20, 10): both walls are
// met, the move slides along one and is held by the other, then is placed on the floor.
void BM_MoveAgainstWalls(benchmark::State& state) {
    padBenchLoad(mkdata::samplePads(), true);
    for (i32 r = 1; r <= bgRoomCount(); ++r)
        if (PropRecord* p = bgRoomGetProp(r)) p->flags |= PROP_FLAG_MOVE_WALLS;
    const f32 savedTicks = gameTicksF;
    const i32 savedPlayers = g_gameRunningPlayers;
    gameTicksF = 1.0f;
    g_gameRunningPlayers = 1;
    chrSlotsClear();
    const f32 at[3] = {19.5f, 1, 9.5f};
    chrBindSlot(1, propCreate(1, at, nullptr, 0, 0));
    chrSetRoom(1, 2);
    const Vector3 from = {19.5f, 1, 9.5f};
    f32 sum = 0;
    PadAllocWatch watch;
    for (auto _ : state) {
        Vector3 to = {19.7f, 1, 9.8f};
        MoveContact contact;
        floorMoveChrAlt(1, &from, &to, 1.8f, 0.35f, &contact, 1, 0);
        sum += to.x + to.z;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs"] = watch.count();
    if (chrMoveState(1)->blocked != 1) state.SkipWithError("the walls were not met");
    chrSlotsClear();
    gameTicksF = savedTicks;
    g_gameRunningPlayers = savedPlayers;
    bgLevelEnd();
}
BENCHMARK(BM_MoveAgainstWalls);

// A guard in room 2 of the sample level probing ahead towards the wall at z = 10: the three
// probes of the obstacle avoidance against the room's walls and a ring of ten crates around it.
// Walking (range(0) 1), the guard steps 0.05 a probe (a walk of 1.5 a second at 30 probes a
// second) to and fro along 3.0 across the ring, turning as it goes, so that the walls kept from
// earlier probes are gathered again as the kept box is left.
void BM_ChrProbeMove(benchmark::State& state) {
    padBenchLoad(mkdata::samplePads(), true);
    propReset();
    for (i32 r = 1; r <= bgRoomCount(); ++r)
        if (PropRecord* p = bgRoomGetProp(r)) p->flags |= PROP_FLAG_MOVE_WALLS;
    const i32 savedPlayers = g_gameRunningPlayers;
    g_gameRunningPlayers = 1;
    chrSlotsClear();
    const f32 at[3] = {18.0f, 1, 8.0f};
    PropRecord* o = propCreate(1, at, nullptr, 0, 0);
    static ChrRecord chr;
    chr = ChrRecord{};
    chr.obj = o;
    chr.slot = 1;
    o->type |= PROP_TYPE_CHR;
    o->ext = &chr;
    o->room = 2;
    o->yaw = 0.0f;
    chrBindSlot(1, o);
    chrSetRoom(1, 2);
    // The crates collide, so the rooms list them.
    PropDef* def = propGetDef(1);
    const u32 savedFlags = def->defFlags;
    def->defFlags |= 1;
    for (i32 i = 0; i < 10; ++i) {
        const f32 a = static_cast<f32>(i) * 0.6283f;
        const f32 c[3] = {18.0f + 1.2f * std::sin(a), 1.4f, 8.0f + 1.2f * std::cos(a)};
        PropRecord* crate = propCreate(1, c, nullptr, 0, 0);
        crate->halfExtents[0] = crate->halfExtents[1] = crate->halfExtents[2] = 0.2f;
        crate->room = 2;
        propAssignRooms(crate);
    }
    propRebuildRoomLists();
    i32 found = 0, step = 0;
    const bool walking = state.range(0) != 0;
    PadAllocWatch watch;
    for (auto _ : state) {
        if (walking) {
            const i32 at = step < 60 ? step : 120 - step;
            step = (step + 1) % 120;
            o->position[0] = 16.5f + 0.05f * static_cast<f32>(at);
            o->yaw = static_cast<f32>(at % 20) * 1.5f;
        }
        aiProbeAhead(1, o);
        found += chr.probes[0].distSq >= 0.0f ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["allocs"] = watch.count();
    if (!found) state.SkipWithError("the probe ahead met nothing");
    def->defFlags = savedFlags;
    chrSlotsClear();
    g_gameRunningPlayers = savedPlayers;
    bgLevelEnd();
}
BENCHMARK(BM_ChrProbeMove)->Arg(0)->Arg(1)->ArgName("walking");

}  // namespace
