// The object core's per-tick work: the collision room lists rebuilt over a full array of 600
// props (a fifth of them in two to four rooms) after one settling rebuild, and the three
// passes of a tick over 600 props of which 150 are active, 20 of those attached. Each
// reports the heap allocations made while it ran.
#include "bench/alloc_count.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/view.h"
#include "core/mem.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "game/game.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void propsBenchLevel() {
    bgLevelEnd();  // no rooms of a level an earlier benchmark left
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    g_gameSetupCurrent.level = 10;
    propRegistryClear();
    propReset();
    propGetDef(1)->defFlags = 1;  // collides
    for (i32 i = 0; i < PROP_MAX; ++i) {
        PropRecord* p = propCreate(1, nullptr, nullptr, 0, 0);
        if (!p) break;
        p->type = 1;
        const i32 rooms = i % 5 == 0 ? 2 + i % 3 : 1;
        p->roomCount = static_cast<i8>(rooms);
        for (i32 k = 0; k < rooms; ++k) p->rooms[k] = 1 + (i * 7 + k) % (PROP_ROOM_LISTS - 1);
        p->room = p->rooms[0];
    }
}

void BM_PropRebuildRoomLists(benchmark::State& state) {
    propsBenchLevel();
    propRebuildRoomLists();  // settles the capacities
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        propRebuildRoomLists();
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    state.counters["pool words"] = propRoomPoolUsed();
}
BENCHMARK(BM_PropRebuildRoomLists)->Unit(benchmark::kMicrosecond);

// 600 props of one-part models with two bones: every fourth always active (150), twenty of
// those hanging on the first active prop.
void propsPassesLevel() {
    bgLevelEnd();  // no rooms of a level an earlier benchmark left
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    g_gameSetupCurrent.level = 10;
    memdbReset(3);
    memsbReset(3);
    obInstancesInit();
    propRegistryClear();
    propReset();
    const u32 bytes = MODEL_PART_SIZE + sizeof(ModelHeader);
    u8* block = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
    std::memset(block, 0, bytes);
    auto* h = reinterpret_cast<ModelHeader*>(block + MODEL_PART_SIZE);
    h->partCount = 1;
    h->skin = 2;
    propDefSetModel(1, h);
    propDefSetModel(2, h);
    propGetDef(1)->defFlags = 0x200;
    PropRecord* parent = nullptr;
    i32 attached = 0;
    for (i32 i = 0; i < PROP_MAX; ++i) {
        PropRecord* p = propCreate(i % 4 == 0 ? 1 : 2, nullptr, nullptr, 0, 0);
        if (!p) break;
        if (i % 4 != 0) continue;
        if (!parent) parent = p;
        else if (attached < 20 && p->model) {
            propAttach(p, parent->model, 0, 0);
            ++attached;
        }
    }
}

void BM_PropPasses(benchmark::State& state) {
    propsPassesLevel();
    gameTicks = 1;
    memsbFrameReset();
    propUpdate();
    propTick();
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        memdbFlip();
        memsbFrameReset();
        propUpdate();
        propTick();
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
}
BENCHMARK(BM_PropPasses)->Unit(benchmark::kMicrosecond);

// The draw pass's object side for four views over 600 props in 250 rooms: the best rooms,
// the draw lists on the shared pool and the cull of the rooms each view's room walk reaches
// (no device draws). `seen` is the rooms a view reaches in a hundred: the game's walk stops at
// the portals it cannot see through, so a view of a 250-room level reaches a few dozen rooms
// (20: fifty rooms, a different fifty for each view); 100 is the worst case of every room
// reached by every view.
void propDrawRoomsBench(benchmark::State& state, i32 seen) {
    propsPassesLevel();
    gameTicks = 1;
    memsbFrameReset();
    propUpdate();
    PropRecord* props = propGetArray();
    for (i32 i = 0; i < propGetCount(); ++i) {
        PropRecord* p = &props[i];
        p->room = p->rooms[0] = 1 + i % 250;
        p->roomCount = 1;
        p->position[0] = static_cast<f32>(i % 20) * 0.05f - 0.5f;
        p->position[1] = static_cast<f32>(i % 7) * 0.05f - 0.2f;
        p->halfExtents[0] = p->halfExtents[1] = p->halfExtents[2] = 0.1f;
    }
    auto* cams = static_cast<CameraRecord*>(memAlloc(4 * sizeof(CameraRecord), MEM_LEVEL));
    std::memset(cams, 0, 4 * sizeof *cams);
    auto* vp = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4), MEM_LEVEL));
    mtxIdentity(vp);
    for (i32 v = 0; v < 4; ++v) {
        CameraRecord* cam = &cams[v];
        cam->index = v;
        cam->viewProjection = vp;
        cam->view = vp;
        for (i32 r = 1; r <= 250; ++r) {
            const bool reached = (r * 100 / 251 + v * 25) % 100 < seen;
            cam->roomRects[r] = {reached ? r % 5 : -1, 0, 0, 640, 480};
            cam->roomVisible[r] = reached ? 1 : 0;
        }
    }
    Viewport view{};
    viewSetRect(&view, 0, 0, 639, 479);
    Viewport* saved = g_viewCurrent;
    viewSetCurrent(&view);
    const auto allocs = benchAllocCount();
    i64 culled = 0;
    for (auto _ : state) {
        // The early tick lays the pool out for its collision lists (left empty here): each
        // frame's first view lists its objects again.
        propRoomListsBegin(PROP_ROOM_LISTS_COLLISION);
        propRoomListsEnd(PROP_ROOM_LISTS_COLLISION);
        for (i32 v = 0; v < 4; ++v) {
            CameraRecord* cam = &cams[v];
            currentCamera = cam;
            propPickDrawRooms();
            propBuildRoomLists();
            for (i32 r = 1; r <= 250; ++r)
                if (cam->roomRects[r].depth >= 0) {
                    propCullRoom(r);
                    i32 count = 0;
                    propRoomDrawList(r, &count);
                    culled += count;
                }
        }
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    state.counters["culls/frame"] = static_cast<double>(culled) / static_cast<double>(state.iterations());
    currentCamera = nullptr;
    viewSetCurrent(saved);
}

void BM_PropDrawRooms(benchmark::State& state) { propDrawRoomsBench(state, 20); }
BENCHMARK(BM_PropDrawRooms)->Unit(benchmark::kMicrosecond);
void BM_PropDrawRoomsAllReached(benchmark::State& state) { propDrawRoomsBench(state, 100); }
BENCHMARK(BM_PropDrawRoomsAllReached)->Unit(benchmark::kMicrosecond);

}  // namespace
