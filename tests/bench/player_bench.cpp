// One tick of the player's on-foot movement in a face-dense room: a kit-made box room whose
// floor area is crossed by a zig-zag of 200 wall faces, the player in cover on a cover wall
// that continues over 15 linked cover faces. The mover gathers the walls around the move, the
// cover faces are marked and released each tick. "allocs" counts the heap allocations and the
// game-memory bytes taken inside the loop (0). Compare with BM_FrameSampleLevel: the budget
// is 1% of it.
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
#include "player/playerint.h"
#include "player/playerstation.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/move.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int DENSE_WALLS = 200;
constexpr int COVER_FACES = 15;

datakit::BgLevelDesc denseRoom() {
    datakit::BgLevelDesc level;
    level.textureRows = {{datakit::SAMPLE_TEXTURE_CHECKER, 0}};
    level.materials = {{0, 0, 0}};
    datakit::BgRoomDesc room = datakit::bgBoxRoom({0, 0, 0}, {20, 4, 20}, 0, 0);
    // A zig-zag of short faces along z = 5 .. 5.2, where the player stands in cover.
    for (int i = 0; i < DENSE_WALLS; ++i) {
        datakit::WallEdgeDesc e;
        const float x0 = 0.05f * static_cast<float>(i), x1 = x0 + 0.05f;
        e.a = {x0, 0, i % 2 ? 5.0f : 5.2f};
        e.b = {x1, 2, i % 2 ? 5.2f : 5.0f};
        room.model.parts[0].walls.push_back(e);
    }
    level.rooms.push_back(room);
    level.rooms[0].portals = {};
    return level;
}

// The face-dense room loaded into fresh level memory.
void loadDenseRoom() {
    benchFreshGameMemory();
    const std::vector<uint8_t> image = datakit::writeBgLevel(denseRoom());
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
    std::memcpy(copy, image.data(), image.size());
    bgLoadLevelImage(copy, static_cast<u32>(image.size()));
    bgResetRooms();
}

void BM_PlayerMoveNormal(benchmark::State& state) {
    loadDenseRoom();
    for (i32 r = 1; r <= bgRoomCount(); ++r)
        if (PropRecord* p = bgRoomGetProp(r)) p->flags |= PROP_FLAG_MOVE_WALLS;

    static WallEdge cover[COVER_FACES];
    BenchPlayer& bp = benchPlayer();
    PlayerRecord& player = bp.player;
    PropRecord& body = bp.body;
    ModelInstance& instance = bp.instance;
    ChrRecord& chr = bp.chr;
    // The cover wall at z = 5 facing -z (the player on its -z side), continued to both sides.
    for (int i = 0; i < COVER_FACES; ++i) {
        WallEdge& e = cover[i];
        e = WallEdge{};
        e.flags = PLAYER_WALL_COVER;
        const float x = 2.0f + static_cast<float>(i);
        e.a[0] = x + 1.0f, e.a[1] = 0.0f, e.a[2] = 5.0f;
        e.b[0] = x, e.b[1] = 2.0f, e.b[2] = 5.0f;
        if (i > 0) e.nextB = &cover[i - 1];
        if (i + 1 < COVER_FACES) e.nextA = &cover[i + 1];
    }
    bp.bind();
    player.flags = PLAYER_FLAG_COVER;
    player.edge = &cover[COVER_FACES / 2];
    player.walkSpeed = 3.0f;
    player.headMargin = 0.1f;
    player.eyeHeight = player.eyeHeightTarget = 1.6f;
    player.radius = 0.5f;
    const Vector3 start = {9.5f, 0.0f, 4.45f};
    const f32 stick[2] = {0.0f, 1.0f}, fwd[2] = {0.0f, 1.0f}, side[2] = {-1.0f, 0.0f};
    instance.trackA.rootDelta[0] = 0.03f;
    f32 sum = 0.0f;
    const u64 heap = benchAllocCount();
    const u32 free = memGetSharedFree();
    for (auto _ : state) {
        player.pos = start;
        std::memcpy(body.position, &start, sizeof body.position);
        chr.floorHeight = 0.0f;
        player.moveMode = PLAYER_MOVE_NORMAL;
        player.flags = PLAYER_FLAG_COVER;
        Vector3 n = start;
        playerMovemodeNormal(&n, stick, 0.02f, side, fwd, 0.0f);
        sum += player.pos.x;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree());
    state.counters["walls"] = static_cast<double>(floorGatheredCount());
    if (player.moveMode != PLAYER_MOVE_NORMAL) state.SkipWithError("the player lost the floor");
    bp.restore();
    bgLevelEnd();
}
BENCHMARK(BM_PlayerMoveNormal);

// One tick of the walk to a stand point across the same face-dense room: the body steps towards
// a point 3 units ahead through the zig-zag's floor area. Budget: 0.3% of BM_FrameSampleLevel.
void BM_PlayerWalkToPoint(benchmark::State& state) {
    loadDenseRoom();
    BenchPlayer& bp = benchPlayer();
    PlayerRecord& player = bp.player;
    PropRecord& body = bp.body;
    ChrRecord& chr = bp.chr;
    bp.bind();
    player.walkSpeed = 3.0f;
    player.headMargin = 0.1f;
    player.eyeHeight = player.eyeHeightTarget = 1.6f;
    player.radius = 0.5f;
    chr.handB.gun = -1;  // bare hands: no weapon change under way
    const Vector3 start = {5.0f, 0.0f, 3.5f};
    const f32 point[3] = {5.0f, 0.0f, 6.5f};
    const f32 stick[2] = {0.0f, 0.0f};
    f32 sum = 0.0f;
    const u64 heap = benchAllocCount();
    const u32 free = memGetSharedFree();
    for (auto _ : state) {
        player.pos = start;
        std::memcpy(body.position, &start, sizeof body.position);
        body.yaw = player.facing = 0.0f;
        chr.floorHeight = 0.0f;
        player.moveMode = PLAYER_MOVE_NORMAL;
        playerEnterStation(PLAYER_MOVE_NORMAL, 0, point, 0.0f, nullptr, 0.0f, 3.4028235e38f, nullptr);
        Vector3 n = start;
        playerMovemodeWalkToPoint(&n, stick);
        sum += player.pos.z;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree());
    if (player.moveMode != PLAYER_MOVE_WALK_TO || sum <= 0.0f) state.SkipWithError("the walk did not step");
    bp.restore();
    bgLevelEnd();
}
BENCHMARK(BM_PlayerWalkToPoint);

}  // namespace
