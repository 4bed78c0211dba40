// One decision of the player's context actions beside a crowd of climbing edges: 100 ladders,
// 100 hang edges and 100 climb edges around the player in a kit-made box room, the player
// standing at a ladder's foot pushing into it (the automatic counter runs). "allocs" counts
// the heap allocations and game-memory bytes taken inside the loop (0). Compare with
// BM_FrameSampleLevel: the budget is 1% of it.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"
#include "bench/bench_player.h"
#include "bg/bg.h"
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/time.h"
#include "datakit/bglevel.h"
#include "datakit/dds.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playercontext.h"
#include "props/prop.h"
#include "world/edges.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int EDGES_PER_LIST = 100;

void BM_PlayerFindActions(benchmark::State& state) {
    benchFreshGameMemory();
    datakit::BgLevelDesc level;
    level.textureRows = {{datakit::SAMPLE_TEXTURE_CHECKER, 0}};
    level.materials = {{0, 0, 0}};
    level.rooms.push_back(datakit::bgBoxRoom({0, 0, 0}, {20, 4, 20}, 0, 0));
    level.rooms[0].portals = {};
    const std::vector<uint8_t> image = datakit::writeBgLevel(level);
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
    std::memcpy(copy, image.data(), image.size());
    bgLoadLevelImage(copy, static_cast<u32>(image.size()));
    bgResetRooms();
    // Edges on a grid around (10, 0, 10); ladder 0 right in front of the player.
    edgeClear();
    for (int l = 0; l < EDGE_LISTS; ++l)
        for (int i = 0; i < EDGES_PER_LIST; ++i) {
            const float x = 8.0f + 0.4f * static_cast<float>(i % 10), z = 8.0f + 0.4f * static_cast<float>(i / 10);
            const float a[3] = {x + 0.5f, 0.0f, z}, b[3] = {x, l == EDGE_LIST_CLIMB ? 1.0f : 3.0f, z};
            edgeAdd(l, 0, l == EDGE_LIST_CLIMB ? EDGE_FLAG_CLIMBABLE : 0x20, a, b);
        }
    BenchPlayer& bp = benchPlayer();
    bp.bind();
    PlayerRecord& player = bp.player;
    player.standHeight = 1.8f;
    player.radius = 0.4f;
    player.psi.power = -1;
    player.pos = {8.25f, 0.0f, 8.15f};
    player.lookDir = {0.0f, 0.0f, -1.0f};
    player.moveStick[0] = 1.0f;
    player.worldStick = {0.0f, 0.0f, -1.0f};
    std::memcpy(bp.body.position, &player.pos, sizeof bp.body.position);
    u32 slots[PLAYER_ACTION_SLOTS];
    u32 offered = 0, fired = 0;
    const u64 heap = benchAllocCount();
    const u32 free = memGetSharedFree();
    for (auto _ : state) {
        playerFindActions(2, slots);
        offered = slots[PLAYER_SLOT_AUTO];
        fired += playerAutoActionDue(offered) ? 1 : 0;
        benchmark::DoNotOptimize(fired);
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree());
    state.counters["edges"] = static_cast<double>(edgeCount(0) + edgeCount(1) + edgeCount(2));
    if (offered != PLAYER_ACT_LADDER_ON_BOTTOM) state.SkipWithError("the ladder is not offered");
    bp.restore();
    edgeClear();
    bgLevelEnd();
}
BENCHMARK(BM_PlayerFindActions);

}  // namespace
