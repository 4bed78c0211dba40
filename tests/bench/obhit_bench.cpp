// Ray tests and sphere sweeps against a 2,000-polygon kit model: four parts of 500 raised
// tiles each, with collision trees of byte node boxes. Rays that miss the object's world box,
// that cross the box without meeting a tile, and that hit one; the model rigid (object space)
// and skinned with bones in use (each part in its bone's space). Each run checks its answer
// once before timing and reports the heap allocations made while it ran.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"

#include "core/maths.h"
#include "core/mem.h"
#include "model/obcontact.h"
#include "model/obhit.h"
#include "model/obhit_kit.h"
#include "model/obinstance.h"
#include "props/motioncontact.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr i32 TILES_X = 50, TILES_Z = 40, PARTS = 4;  // 2,000 tiles, 10 rows per part

struct HitBench {
    ModelInstance* inst;
    PropRecord* owner;
    PropRecord* mover;
};

// Tile (i, j) lies at x = i + 0.5, z = j + 0.5, height 0 to 2 in steps of 0.5.
f32 tileHeight(i32 i, i32 j) { return 0.5f * static_cast<f32>((i * 7 + j * 3) % 5); }

HitBench hitBenchLevel(bool skinned) {
    benchFreshGameMemory();
    memdbReset(0);
    memsbReset(0);
    datakit::ModelDesc d;
    d.collisionLeafSize = 4;
    for (i32 k = 0; k < PARTS; ++k) {
        datakit::ModelPartDesc p;
        p.normals = p.colours = false;
        for (i32 j = k * (TILES_Z / PARTS); j < (k + 1) * (TILES_Z / PARTS); ++j)
            for (i32 i = 0; i < TILES_X; ++i)
                obhit::addSquare(p, 0, tileHeight(i, j), 0.4f, true, -1, static_cast<f32>(i) + 0.5f,
                                 static_cast<f32>(j) + 0.5f);
        p.bone = static_cast<int8_t>(k);
        p.centre = {TILES_X * 0.5f, 1.0f, (static_cast<f32>(k) + 0.5f) * (TILES_Z / PARTS)};
        p.halfExtents = {TILES_X * 0.5f, 1.0f, TILES_Z / PARTS * 0.5f};
        if (k + 1 < PARTS) p.sibling = static_cast<int8_t>(k + 1);
        d.parts.push_back(p);
    }
    if (skinned) d.skin = PARTS;
    ModelHeader* h = obhit::loadModelBytes(datakit::writeModel(d));
    HitBench b;
    b.owner = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
    b.mover = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
    std::memset(b.owner, 0, sizeof *b.owner);
    std::memset(b.mover, 0, sizeof *b.mover);
    b.owner->type = 1;
    b.mover->type = 1;
    b.owner->centreOffset[0] = TILES_X * 0.5f;
    b.owner->centreOffset[1] = 1.0f;
    b.owner->centreOffset[2] = TILES_Z * 0.5f;
    b.owner->halfExtents[0] = TILES_X * 0.5f + 0.5f;
    b.owner->halfExtents[1] = 1.5f;
    b.owner->halfExtents[2] = TILES_Z * 0.5f + 0.5f;
    b.inst = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
    std::memset(b.inst, 0, sizeof *b.inst);
    b.inst->owner = b.owner;
    b.inst->model = h;
    b.inst->baseModel = h;
    b.inst->partMask = 0xFFFFFFFFu;
    b.owner->model = b.inst;
    if (skinned) {
        auto* m = static_cast<Matrix4*>(memAlloc(PARTS * sizeof(Matrix4), MEM_LEVEL));
        for (i32 k = 0; k < PARTS; ++k) mtxIdentity(&m[k]);
        b.inst->boneMatrices = reinterpret_cast<f32*>(m);
        b.owner->marks = 1;  // bones in use
    }
    return b;
}

// Arg 0: 0 rigid, 1 skinned. Arg 1: 0 misses the world box, 1 crosses the box between the
// tiles without meeting one, 2 hits a tile in the middle.
void BM_ObRayHitModel(benchmark::State& state) {
    const bool skinned = state.range(0) != 0;
    const i32 kind = static_cast<i32>(state.range(1));
    HitBench b = hitBenchLevel(skinned);
    const Vector3 starts[3] = {{-5, 1, -5}, {0.05f, 0.25f, 0.05f}, {25.5f, 5, 20.5f}};
    const Vector3 deltas[3] = {{-10, 0, -3}, {49.9f, 0, 39.9f}, {0, -10, 0}};
    const Vector3 start = starts[kind], delta = deltas[kind];
    Vector3 p, n;
    const i32 want = kind == 2 ? 1 : 0;
    if (obRayHitModel(b.inst, &start, &delta, 0, &p, &n, 0) != want ||
        (want && (p.y != tileHeight(25, 20) || n.y < 0.99f))) {
        state.SkipWithError("the ray does not meet the model where it should");
        return;
    }
    const u64 heap = benchAllocCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(obRayHitModel(b.inst, &start, &delta, 0, &p, &n, 0));
        benchmark::ClobberMemory();
    }
    state.counters["heap allocations"] = static_cast<double>(benchAllocCount() - heap);
}
BENCHMARK(BM_ObRayHitModel)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"skinned", "ray"});

// Arg 0: 0 rigid, 1 skinned. Arg 1: 0 a sphere dropped onto one tile, 1 a sphere swept
// across the whole model at the height of the tiles at 1.0, touching each of them.
void BM_ObSweepSphereModel(benchmark::State& state) {
    const bool skinned = state.range(0) != 0;
    const bool across = state.range(1) != 0;
    HitBench b = hitBenchLevel(skinned);
    const Vector3 start = across ? Vector3{0.05f, 1.2f, 0.05f} : Vector3{25.5f, 5, 20.5f};
    const Vector3 delta = across ? Vector3{49.9f, 0, 39.9f} : Vector3{0, -10, 0};
    const f32 radius = 0.3f;
    MotionContactList list{};
    motionContactPoolReset();
    const i32 first = obSweepSphereModel(b.inst, &start, &delta, radius, 0, b.mover, &list, 0, 0);
    if (first < 1 || (!across && first != 1)) {
        state.SkipWithError("the sphere does not meet the model where it should");
        return;
    }
    const u64 heap = benchAllocCount();
    for (auto _ : state) {
        list = {};
        motionContactPoolReset();
        benchmark::DoNotOptimize(obSweepSphereModel(b.inst, &start, &delta, radius, 0, b.mover, &list, 0, 0));
        benchmark::ClobberMemory();
    }
    state.counters["heap allocations"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["contacts"] = static_cast<double>(first);
}
BENCHMARK(BM_ObSweepSphereModel)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"skinned", "sweep"});

}  // namespace
