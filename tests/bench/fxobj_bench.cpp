// Effect objects: 100 live objects (sparks, puffs, fireballs, clouds and bolts) updated once
// and drawn in four views on the null device (draw recording off); creation in a full pool;
// 200 model light queries among 15 fireballs in a row of rooms; a full ring of spark streaks.
#include <benchmark/benchmark.h>

#include <cstring>

#include "alloc_count.h"
#include "bench_fxrow.h"
#include "bench_device.h"
#include "bg/bg.h"
#include "bg/bgrowlevel.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/view.h"
#include "datakit/bglevel.h"
#include "fx/fxlight.h"
#include "fx/fxobj.h"
#include "fx/streak.h"
#include "game/game.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"

namespace {

// Times effect objects and streaks with game ticks set by hand. Each benchmark rebuilds the room
// row through fxBenchSetUp, fills the pool or the ring, reads the allocation counter just before
// its timed loop, and ends with fxObjLevelEnd so that the next one starts without its objects. The
// two drawing benchmarks need the null device and put its recording mode back when done.
CameraRecord* s_camera = nullptr;
Viewport s_viewport;

// Must run before anything touches s_camera, which is null until then.
void fxBenchSetUp() { s_camera = benchFxRowSetUp(&s_viewport); }

void BM_FxObjUpdateDraw(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    fxBenchSetUp();
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    const Vector3 vel = {0.02f, 0, 0.05f};
    // Lays the objects on a 10 by 10 grid at depth 6. Object 57 gets x = 7 * 0.4 - 2.0 = 0.8 and y
    // = 5 * 0.3 - 1.5 = 0.
    for (i32 i = 0; i < 100; ++i) {
        const Vector3 p = {static_cast<f32>(i % 10) * 0.4f - 2.0f, static_cast<f32>(i / 10) * 0.3f - 1.5f, 6.0f};
        // The index ranges give 15 objects of type 0, 35 of type 2, 7 of type 27, 15 of type 26
        // and 28 of type 13, 100 in all.
        if (i < 15) fxObjCreateType0(nullptr, &p, nullptr);
        else if (i < 50) fxObjCreateType2(nullptr, &p);
        else if (i < 57) fxObjCreateType27(nullptr, 8, &p);
        else if (i < 72) fxObjCreateType26(nullptr, 1, &p);
        else fxObjCreateType13(nullptr, 0, static_cast<u32>(i % 4), &p, &vel, 0xFFFF);
    }
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    auto frame = [] {
        gameTicks = 1;
        gameTicksF = 1.0f;
        fxObjUpdateAll();
        for (i32 view = 0; view < 4; ++view) {
            s_camera->index = view;
            fxObjDrawAll();
        }
        // Back to the same moment, so every object lives through the run.
        for (i32 t : {0, 2, 13, 26, 27}) {
            // The type list must name each type created above; one left out would go on ageing and
            // the load would change during the run.
            for (FxObject* o = fxObjNewestOfType(t); o; o = o->next) o->age = 0.15f;
        }
    };
    frame();  // the device's buffers reach their size once
    // One frame recorded, for the vertices it hands the device.
    nullOutputClearCalls();
    nullOutputRecord(NULL_RECORD_DRAWS);
    frame();
    u64 vertices = 0;
    for (const NullDraw& d : nullDraws()) vertices += d.vertexCount;
    nullOutputRecord(0);
    nullOutputClearCalls();
    const std::uint64_t heap = benchAllocCount();
    // The device's running count is read as a difference, because with recording off there is no
    // call list to count.
    const u32 drawsBefore = nullOutputDrawsSeen();
    for (auto _ : state) frame();
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws_per_frame"] = (nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    state.counters["heap_allocs"] = static_cast<double>(allocs);
    state.counters["vertices_per_frame"] = static_cast<double>(vertices);
    nullOutputRecord(recording);
    // The frame leaves the camera at view 3.
    s_camera->index = 0;
    fxObjLevelEnd();
    if (allocs) state.SkipWithError("the update or the draw allocated from the heap");
}
BENCHMARK(BM_FxObjUpdateDraw)->Unit(benchmark::kMicrosecond);

void BM_FxObjCreateRecycle(benchmark::State& state) {
    fxBenchSetUp();
    const Vector3 p = {5, 1, 5};
    // No update runs in this benchmark, so nothing ages between the fill and the timed creations.
    for (i32 i = 0; i < FX_POOL_SIZE; ++i) fxObjCreateType1(nullptr, 0, &p, nullptr);
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) benchmark::DoNotOptimize(fxObjCreateType1(nullptr, 1, &p, nullptr));
    state.counters["heap_allocs"] = static_cast<double>(benchAllocCount() - heap);
    fxObjLevelEnd();
}
BENCHMARK(BM_FxObjCreateRecycle);

void BM_FxObjNearestLights(benchmark::State& state) {
    fxBenchSetUp();
    for (i32 i = 0; i < 15; ++i) {
        // The lights run along x from 1 to 36, while z cycles through five values from 2 to 8.
        const Vector3 p = {1.0f + static_cast<f32>(i) * 2.5f, 2.0f, 2.0f + static_cast<f32>(i % 5) * 1.5f};
        FxObject* o = fxObjCreateType26(nullptr, 1, &p);
        // Set directly, since no update runs here to advance it.
        o->age = 0.3f;
    }
    f32 points[200][3];
    i32 rooms[200];
    for (i32 i = 0; i < 200; ++i) {
        points[i][0] = 0.5f + static_cast<f32>(i) * 0.19f;
        points[i][1] = 2.0f;
        points[i][2] = 1.0f + static_cast<f32>(i % 8);
        // Rooms are 10 units long in x and numbered from 1: point 100 has x = 19.5, so it falls in
        // room 2.
        rooms[i] = static_cast<i32>(points[i][0] / 10.0f) + 1;
    }
    FxLightEntry* out[FX_NEAREST_LIGHTS_OUT];
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state)
        for (i32 i = 0; i < 200; ++i) {
            fxObjNearestLights(0, 0, points[i], rooms[i], out);
            // Reads through the first result, so each query must leave a valid entry in out[0].
            benchmark::DoNotOptimize(out[0]->colour[0]);
        }
    state.counters["heap_allocs"] = static_cast<double>(benchAllocCount() - heap);
    fxObjLevelEnd();
}
BENCHMARK(BM_FxObjNearestLights)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// 240 live streaks drawn in one view on the null device (draw recording off).
void BM_FxStreakDraw(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    fxBenchSetUp();
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    fxStreakReset();
    // Sixteen streaks to a row: streak 37 is in column 5 of row 2, at x = -0.9 and y = -1.1.
    for (i32 i = 0; i < FX_STREAKS; ++i)
        fxStreakAdd(1, 0xFFFFFFFFu, static_cast<f32>(i % 16) * 0.3f - 2.4f, static_cast<f32>(i / 16) * 0.2f - 1.5f, 6,
                    0.4f, 0.8f, 0, 1.0f, 0.15f, 1000.0f, 0xFFC080FFu);
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        fxStreakDrawAll();
        nullOutputClearCalls();  // as a frame's end does: the null device's call list stays bounded
    }
    state.counters["heap_allocs"] = static_cast<double>(benchAllocCount() - heap);
    nullOutputRecord(recording);
    fxObjLevelEnd();
}
BENCHMARK(BM_FxStreakDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
