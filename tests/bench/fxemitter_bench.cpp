// Particle emitters: full rings updated once per frame, and drawn in four views on the null
// device (draw recording off). The arguments are the emitter count and the ring size. The
// level's dynamic heap (512 KB) holds 100 rings of 70 particles or 10 rings of 500; the case
// of 100 rings of 500 (2.6 MB of particles) runs on a larger heap of its own.
#include "bench/bench_memory.h"
#include <benchmark/benchmark.h>

#include <cstring>

#include "alloc_count.h"
#include "bench_device.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/fxemitter.h"
#include "fx/fxobj.h"
#include "fx/streak.h"
#include "game/game.h"
#include "host/null/null_output.h"
#include "levels/levels.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

namespace {

FxEmitterDesc s_desc;
FxEmitterSetup s_setup;
CameraRecord* s_camera = nullptr;
Viewport s_viewport;

// `emitters` persistent emitters with full rings of `ring` particles, 6 units before a
// camera looking down +z.
void emitterBenchSetUp(i32 emitters, i32 ring) {
    // A level an earlier benchmark left running goes with the memory: the floor probes of the
    // sample's emitters would walk its rooms.
    bgLevelEnd();
    benchFreshGameMemory();
    sineTableInit();
    const u32 rings = static_cast<u32>(emitters) * static_cast<u32>(ring + 2) * sizeof(FxParticle);
    memDynamicResetSized(rings + rings / 4 > MEMDYNAMIC_SIZE ? rings + rings / 4 : MEMDYNAMIC_SIZE);
    g_gameRunningPlayers = 1;
    s_camera = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
    std::memset(s_camera, 0, sizeof *s_camera);
    s_camera->matrices[0] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0}};
    s_camera->matrices[1] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    s_camera->viewProjection = &s_camera->matrices[0];
    s_camera->view = s_camera->cameraToWorld = s_camera->projection = &s_camera->matrices[1];
    s_camera->effectScale = 1.0f;
    currentCamera = s_camera;
    viewSetRect(&s_viewport, 0, 0, 639, 479);
    g_viewCurrent = &s_viewport;
    fxObjResetAfter();
    emReset();
    fxEmitterDescBegin(&s_desc, FXE_KIND_SPRITES, 1, 0, 1.0f, emNewEntry(16, 16, nullptr), 0, 0);
    fxEmitterDescSetColour(0xFFC08000u, 0x40404000u, 0x10101000u, 0.8f, 0, 0.1f, 0.6f);
    fxEmitterDescSetSize(20, 5, 60, 10, 1, 0);
    fxEmitterDescSetSpin(0, 6.28f, 1, 0.5f);
    fxEmitterDescSetMotion(0.2f, 0.5f, 2.0f, 0.5f);
    fxEmitterDescSetTurbulence(0.5f);
    fxEmitterSetupBegin(&s_setup, &s_desc, FXE_SHAPE_DISC, 0, 1.5f, 0.5f, 0.2f);
    fxEmitterSetupSetRate(1, 0, static_cast<f32>(ring - 1), 0);
    s_setup.cycle = 1;
    for (i32 i = 0; i < emitters; ++i) {
        const Vector3 at = {static_cast<f32>(i % 10) * 0.4f - 2.0f, static_cast<f32>(i / 10) * 0.3f - 1.5f, 6.0f};
        const Vector3 up = {0, 1, 0};
        fxEmitterSpawn(nullptr, &s_setup, FXE_ALWAYS_VISIBLE, &at, &up);
    }
    for (i32 f = 0; f < 70; ++f) fxEmitterUpdateAll(1.0f / 60.0f);  // every ring full
}

void BM_FxEmitterUpdate(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    emitterBenchSetUp(static_cast<i32>(state.range(0)), static_cast<i32>(state.range(1)));
    i64 particles = 0;
    for (FxEmitter* e = fxEmitterFirstActive(); e; e = e->next) particles += e->count;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) fxEmitterUpdateAll(1.0f / 60.0f);
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["heap_allocs"] = static_cast<double>(allocs);
    fxObjLevelEnd();
}
BENCHMARK(BM_FxEmitterUpdate)->Args({100, 70})->Args({10, 500})->Args({100, 500})->Unit(benchmark::kMicrosecond);

void BM_FxEmitterDraw(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    emitterBenchSetUp(static_cast<i32>(state.range(0)), static_cast<i32>(state.range(1)));
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    auto frame = [] {
        for (i32 view = 0; view < 4; ++view) {
            s_camera->index = view;
            fxEmitterDrawAll();
        }
        nullOutputClearCalls();  // as a frame's end does: the null device's call list stays bounded
    };
    frame();  // the device's buffers reach their size once
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) frame();
    state.counters["heap_allocs"] = static_cast<double>(benchAllocCount() - heap);
    nullOutputRecord(recording);
    s_camera->index = 0;
    fxObjLevelEnd();
}
BENCHMARK(BM_FxEmitterDraw)->Args({100, 70})->Args({10, 500})->Args({100, 500})->Unit(benchmark::kMicrosecond);

// The sample level's effects as its frames run them: the vent's steam, the ripple ring and the
// lamp's spark bursts with their streaks and glow, ticked, updated and drawn in one view (draw
// recording off). Compare with BM_FrameSampleLevel: these should cost under 1.5% of its frame.
void BM_FxSampleEffects(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    emitterBenchSetUp(0, 2);
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    s_camera->index = 0;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    fxStreakReset();
    sampleEffectsStart();
    auto frame = [] {
        sampleEffectsTick(1.0f / 60.0f);
        fxEmitterUpdateAll(1.0f / 60.0f);
        gameTicks = 1;
        fxStreakTick();
        fxEmitterDrawAll();
        fxStreakDrawAll();
        nullOutputClearCalls();  // as a frame's end does: the null device's call list stays bounded
    };
    for (i32 f = 0; f < 100; ++f) frame();  // every ring made and a burst flown
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) frame();
    state.counters["heap_allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["emitters"] = static_cast<double>(fxEmitterActiveCount());
    nullOutputRecord(recording);
    fxObjLevelEnd();
}
BENCHMARK(BM_FxSampleEffects)->Iterations(900)->Unit(benchmark::kMicrosecond);

}  // namespace
