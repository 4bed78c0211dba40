// Emitter light rows: moving 50 dynamic rows (after 300 static ones the light tree keeps)
// to their emitters' places, each object turned and each part on a bone, as the object late
// tick does every frame. Nothing allocates.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"

#include "core/maths.h"
#include "core/mem.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr i32 STATIC_ROWS = 300, DYNAMIC_ROWS = 50;

template <class T> T* levelArray(i32 n) {
    T* p = static_cast<T*>(memAlloc(static_cast<u32>(sizeof(T) * n), MEM_LEVEL));
    std::memset(static_cast<void*>(p), 0, sizeof(T) * n);
    return p;
}

void BM_ObUpdateAttachments(benchmark::State& state) {
    benchFreshGameMemory();
    obEmitterLightsNewLevel();
    // One model of one part on bone 1 with one directional emitter.
    u8* block = levelArray<u8>(MODEL_PART_SIZE + sizeof(ModelHeader));
    auto* h = reinterpret_cast<ModelHeader*>(block + MODEL_PART_SIZE);
    h->partCount = 1;
    h->skin = 2;
    ModelPart* part = obPart(h, 0);
    part->bone = 1;
    auto* emitter = levelArray<ModelEmitter>(1);
    emitter->kind = 1;
    emitter->directional = 1;
    emitter->direction[1] = 1.0f;
    emitter->points[0][0] = 0.5f;
    emitter->radius = 4.0f;
    part->emitterCount = 1;
    part->emitters = reinterpret_cast<u8*>(emitter);
    auto* bones = levelArray<Matrix4>(2);
    mtxIdentity(&bones[0]);
    mtxTranslation(&bones[1], 0, 1, 0);

    auto* props = levelArray<PropRecord>(STATIC_ROWS + DYNAMIC_ROWS);
    auto* instances = levelArray<ModelInstance>(STATIC_ROWS + DYNAMIC_ROWS);
    for (i32 i = 0; i < STATIC_ROWS + DYNAMIC_ROWS; ++i) {
        instances[i].model = h;
        instances[i].owner = &props[i];
        instances[i].boneMatrices = bones[0].m;
        props[i].model = &instances[i];
        props[i].rotationMode = 1;
        props[i].yaw = static_cast<f32>(i);
        props[i].position[0] = static_cast<f32>(i);
        obAddEmitterLight(emitter, &instances[i], 0, 0);
        if (i == STATIC_ROWS - 1) obEmitterLightsMarkStatic();
    }
    const u64 heap = benchAllocCount();
    for (auto _ : state) {
        obUpdateAttachments();
        benchmark::ClobberMemory();
    }
    state.counters["heap allocations"] = static_cast<double>(benchAllocCount() - heap);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * DYNAMIC_ROWS);
}
BENCHMARK(BM_ObUpdateAttachments);

}  // namespace
