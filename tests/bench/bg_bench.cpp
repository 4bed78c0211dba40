// The background's walkers: the portal walk over the sample level and over a grid of 250
// rooms, a floor-height query and a ray walk across ten rooms. None of them allocates: the
// "allocs" counter counts heap allocations and game-memory bytes taken inside the loop.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/view.h"
#include "datakit/bglevel.h"
#include "model/obhit_kit.h"
#include "model/obinstance.h"
#include "platform/win32_frame.h"
#include "props/prop.h"
#include "world/floor.h"

// The sample's description is the one mkdata writes; its one source file is built in here.
#include "mkdata/sample_bg.cpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>


namespace {

CameraRecord* bgBenchLevel(const std::vector<uint8_t>& image) {
    benchFreshGameMemory();
    g_currentMode = {640, 480, 60};
    viewInit();
    viewReset();
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
    std::memcpy(copy, image.data(), image.size());
    camMake();
    CameraRecord* cam = camAlloc(1);
    obInstancesInit();  // the room objects take instances of their models
    propReset();
    bgLoadLevelImage(copy, static_cast<u32>(image.size()));
    bgResetRooms();
    viewSetCurrent(&cam->viewport);
    currentCamera = cam;
    return cam;
}

void bgBenchLook(CameraRecord* cam, Vector3 eye, Vector3 target) {
    camSetMode(cam, CAM_MODE_FULLSCREEN);
    camPlaceAt(cam, &eye, 0);
    const Vector3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const f32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    cam->lookDirection = {d.x / l, d.y / l, d.z / l};
    camUpdate();
}

// Counts what the loop allocated: heap allocations and game-memory bytes.
struct AllocWatch {
    u64 heap = benchAllocCount();
    u32 free = memGetSharedFree();
    double count() const { return static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree()); }
};

// A grid of rooms, 10 units square, portals to the +x and +z neighbours.
std::vector<uint8_t> bgBenchGrid(int nx, int nz) {
    datakit::BgLevelDesc level;
    level.textureRows = {{1, 0}};
    level.materials = {{0, 0, 0}};
    auto id = [&](int x, int z) { return z * nx + x + 1; };
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x) {
            std::vector<datakit::BgOpening> open;
            if (x > 0) open.push_back({0, 3, 7, 0, 3});
            if (x + 1 < nx) open.push_back({1, 3, 7, 0, 3});
            level.rooms.push_back(datakit::bgBoxRoom({10.0f * x, 0, 10.0f * z}, {10.0f * x + 10, 4, 10.0f * z + 10}, 0, 0, open));
        }
    auto portal = [&](int a, int b, datakit::Vec3 n, std::vector<datakit::Vec3> v) {
        datakit::BgPortalDesc p;
        p.roomA = a;
        p.roomB = b;
        p.normal = n;
        p.verts = std::move(v);
        level.portals.push_back(p);
        const int pid = static_cast<int>(level.portals.size());
        level.rooms[static_cast<size_t>(a - 1)].portals.push_back(pid);
        level.rooms[static_cast<size_t>(b - 1)].portals.push_back(pid);
    };
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x) {
            const float px = 10.0f * x + 10, pz = 10.0f * z + 10;
            if (x + 1 < nx)
                portal(id(x, z), id(x + 1, z), {1, 0, 0}, {{px, 0, pz - 7}, {px, 3, pz - 7}, {px, 3, pz - 3}, {px, 0, pz - 3}});
            if (z + 1 < nz)
                portal(id(x, z), id(x, z + 1), {0, 0, 1}, {{10.0f * x + 3, 0, pz}, {10.0f * x + 7, 0, pz}, {10.0f * x + 7, 3, pz}, {10.0f * x + 3, 3, pz}});
        }
    return datakit::writeBgLevel(level);
}

void BM_BgPortalWalkSample(benchmark::State& state) {
    CameraRecord* cam = bgBenchLevel(datakit::writeBgLevel(mkdata::sampleBackground()));
    // The sample's rooms wait for their blocks; the walk crosses resident rooms only.
    for (i32 r = 1; r <= bgRoomCount(); ++r) bgRoomGet(r)->flags &= ~ROOM_FLAG_NOT_RESIDENT;
    bgBenchLook(cam, {1.0f, 2.5f, 5.0f}, {30.0f, 2.0f, 5.0f});
    AllocWatch watch;
    for (auto _ : state) bgVisibilityUpdate();
    state.counters["allocs"] = watch.count();
    state.counters["deepest"] = cam->maxDepth;
}
BENCHMARK(BM_BgPortalWalkSample);

void BM_BgPortalWalk250Rooms(benchmark::State& state) {
    CameraRecord* cam = bgBenchLevel(bgBenchGrid(25, 10));
    bgBenchLook(cam, {2.0f, 2.0f, 5.0f}, {240.0f, 1.5f, 5.0f});
    AllocWatch watch;
    for (auto _ : state) bgVisibilityUpdate();
    state.counters["allocs"] = watch.count();
    state.counters["deepest"] = cam->maxDepth;
    i32 seen = 0;
    for (i32 r = 1; r <= bgRoomCount(); ++r) seen += cam->roomRects[r].depth >= 0;
    state.counters["rooms"] = seen;
}
BENCHMARK(BM_BgPortalWalk250Rooms);

void BM_BgFloorHeight(benchmark::State& state) {
    bgBenchLevel(datakit::writeBgLevel(mkdata::sampleBackground()));
    const Vector3 p = {15.0f, 3.0f, 5.0f};
    AllocWatch watch;
    for (auto _ : state) benchmark::DoNotOptimize(floorGetHeight(&p, 0.05f, 0.2f, nullptr, nullptr, 0, 1));
    state.counters["allocs"] = watch.count();
}
BENCHMARK(BM_BgFloorHeight);

void BM_BgRayWalkTenRooms(benchmark::State& state) {
    bgBenchLevel(bgBenchGrid(10, 1));
    const Vector3 from = {2.0f, 1.5f, 5.0f}, delta = {96.0f, 0.0f, 0.0f};
    AllocWatch watch;
    i32 end = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bgRayCastWorld(1, &from, &delta, 0, nullptr, nullptr, &end, nullptr, 0));
    }
    state.counters["allocs"] = watch.count();
    state.counters["endRoom"] = end;
}
BENCHMARK(BM_BgRayWalkTenRooms);

}  // namespace

namespace {

// Forty objects in one room, five rows of eight one-tile models (a lid at height 0.5), and a
// ray sloping down across the room along one row: the box test turns away the other rows, the
// row's lids are tested by the model ray test and the fifth lid along is met.
void BM_PropRayTestRoom(benchmark::State& state) {
    bgBenchLevel(bgBenchGrid(1, 1));
    datakit::ModelDesc d;
    datakit::ModelPartDesc part;
    part.normals = part.colours = false;
    obhit::addSquare(part, 0, 0.5f, 0.3f);
    part.centre = {0.0f, 0.5f, 0.0f};
    part.halfExtents = {0.3f, 0.05f, 0.3f};
    d.parts.push_back(part);
    propDefSetModel(1, obhit::loadModelBytes(datakit::writeModel(d)));
    propGetDef(1)->defFlags = 1;  // hit by rays
    PropRecord* expected = nullptr;
    for (i32 i = 0; i < 40; ++i) {
        const f32 at[3] = {1.0f + static_cast<f32>(i % 8), 0.0f, 1.5f + static_cast<f32>(i / 8)};
        PropRecord* p = propCreate(1, at, nullptr, 0, 0);
        if (!p) break;
        p->flags |= 0x20;
        p->room = p->rooms[0] = 1;
        p->roomCount = 1;
        p->centreOffset[1] = 0.5f;
        p->halfExtents[0] = p->halfExtents[2] = 0.3f;
        p->halfExtents[1] = 0.05f;
        if (i == 8 * 2 + 4) expected = p;
    }
    propRebuildRoomLists();
    const Vector3 from = {0.2f, 1.0f, 3.5f}, delta = {9.6f, -1.0f, 0.0f};
    Vector3 point, normal;
    if (propRayTestRoom(1, &from, &delta, 0, &point, &normal, 0, 0, nullptr) != expected || !expected) {
        state.SkipWithError("the ray does not meet the fifth lid of its row");
        return;
    }
    AllocWatch watch;
    for (auto _ : state)
        benchmark::DoNotOptimize(propRayTestRoom(1, &from, &delta, 0, &point, &normal, 0, 0, nullptr));
    state.counters["allocs"] = watch.count();
}
BENCHMARK(BM_PropRayTestRoom);

}  // namespace
