// Fire sprites, bullets and explosions in the benchmark row of rooms: 400 live marks of mixed
// kinds ticked and drawn in two views; 20 bullets striking room 1's wall in one frame with
// their impact effects; one explosion frame (the blast and its record's first update), to
// compare with BM_FrameSampleLevel (under 1% of it). No heap allocation in any of them.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "alloc_count.h"
#include "bench_device.h"
#include "bench_fxrow.h"
#include "fx/fxemitter.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "weapon/mark.h"
#include "weapon/shot.h"
#include "weapon/shotexplode.h"

namespace {

Viewport s_viewport;

void oneTick() {
    gameTicks = 1;
    gameTicksF = 1.0f;
}

void BM_MarkTickDraw400(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    CameraRecord* cam = benchFxRowSetUp(&s_viewport);
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    for (i32 r = 1; r <= 4; ++r) cam->roomVisible[r] = 1;
    cam->flags = 0x4;
    markInit();
    const Vector3 up = {0, 0.3f, 0};
    auto place = [](i32 i) {
        return Vector3{static_cast<f32>(i % 20) * 0.2f - 2.0f, static_cast<f32>(i / 20) * 0.15f - 1.5f, 6.0f};
    };
    // World marks of every style, near-layer rows, heat haze and own-view copies.
    for (i32 i = 0; i < MARK_RING_SIZE; ++i) {
        const Vector3 p = place(i);
        FireSprite* m = markAddWorld(i % MARK_TYPES, 1 + i % 4, &p, &up, 1.0f, 0.0f, 100.0f);
        if (i % 5 == 1) m->flags = MARK_OWN_COPY | (1u << 16);
        if (i % 5 == 2) m->flags = MARK_HIDE_OWN | (1u << 17);
    }
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    auto frame = [cam, place] {
        oneTick();
        markTick();
        for (i32 view = 0; view < 2; ++view) {
            cam->index = view;
            markDraw();
        }
        for (i32 i = 0; i < MARK_RING_SIZE; ++i) {  // the same moment and place through the run
            markRing()[i].age = 1.0f;
            markRing()[i].position = place(i);
        }
        nullOutputClearCalls();  // as a present would: the near layer's viewport calls are logged
    };
    frame();  // the device's buffers reach their size
    const std::uint64_t heap = benchAllocCount();
    markDrawnForTests(nullptr, 1);
    for (auto _ : state) frame();
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["quads_per_frame"] = markDrawnForTests(nullptr, 1) / static_cast<double>(state.iterations());
    state.counters["heap_allocs"] = static_cast<double>(allocs);
    nullOutputRecord(recording);
    cam->index = 0;
    fxObjLevelEnd();
    if (allocs) {
        static char msg[96];
        std::snprintf(msg, sizeof msg, "the tick or the draw allocated from the heap (%llu)",
                      static_cast<unsigned long long>(allocs));
        state.SkipWithError(msg);
    }
}
BENCHMARK(BM_MarkTickDraw400)->Unit(benchmark::kMicrosecond);

void BM_ShotBulletBurst(benchmark::State& state) {
    benchFxRowSetUp(&s_viewport);
    fxEmitterInit();
    shotLevelReset();
    oneTick();
    // Twenty bullets half a unit before room 1's wall at z = 10: each meets it this frame.
    auto frame = [] {
        for (i32 i = 0; i < 20; ++i) {
            const Vector3 p = {1.0f + static_cast<f32>(i) * 0.4f, 1.0f + static_cast<f32>(i % 4) * 0.5f, 9.5f};
            const Vector3 d = {0, 0, 1};
            ProjectileRecord* r = shotCreate(3, &p, &d, 1.0f, nullptr, nullptr, 0, 0, 1, 0, -1, 0.0f);
            r->fromSource = 0;
            r->vel = d;
            shotModelLookAhead(r);
        }
        gameLevelTicks += 5;  // past the impact emitter's rate limit
        shotTick();
    };
    frame();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) frame();
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["heap_allocs"] = static_cast<double>(allocs);
    shotPool = nullptr;
    fxObjLevelEnd();
    if (allocs) state.SkipWithError("the bullets allocated from the heap");
}
BENCHMARK(BM_ShotBulletBurst)->Unit(benchmark::kMicrosecond);

void BM_ShotExplosionFrame(benchmark::State& state) {
    benchFxRowSetUp(&s_viewport);
    fxEmitterInit();
    shotLevelReset();
    oneTick();
    const Vector3 at = {5, 1, 5}, up = {0, 1, 0};
    auto frame = [&] {
        ProjectileRecord* r = shotExplode(0, 3, &at, &up, nullptr, nullptr);
        shotTick();
        shotFree(r);
    };
    frame();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) frame();
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["heap_allocs"] = static_cast<double>(allocs);
    shotPool = nullptr;
    fxObjLevelEnd();
    if (allocs) state.SkipWithError("the explosion allocated from the heap");
}
BENCHMARK(BM_ShotExplosionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
