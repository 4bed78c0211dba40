// Device meshes: building the meshes of a 5,000-triangle model (conversion, welding,
// attribute sort, vertex cache and fetch order, the managed copy), and drawing 100 parts
// on the null device with its draw recording off, so the counters show the drawer's own
// allocations (none) and draw calls (one per part and pass).
#include <benchmark/benchmark.h>

#include "bench/alloc_count.h"
#include "bench_device.h"
#include "core/mem.h"
#include "datakit/model_mesh.h"
#include "host/gfxx_mesh.h"
#include "host/null/null_output.h"
#include "platform/mesh_place.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"

namespace {

bool meshBenchMemory() {
    static bool made = false;
    if (!made) {
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        made = true;
    }
    return benchDevice();
}

datakit::ModelDesc meshBenchModel(int rows, int cols, int rowsPerPart) {
    datakit::ModelDesc m = datakit::gridModel(rows, cols, rowsPerPart, 2, true);
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}, {-1, OB_MAT_TEXTURE_INDEX, 0}};
    return m;
}

void BM_MeshBuild5000Triangles(benchmark::State& state) {
    if (!meshBenchMemory()) {
        state.SkipWithError("no device");
        return;
    }
    ModelHeader* h = meshTestPlace(meshBenchModel(50, 50, 5));
    u32 faces = 0;
    for (auto _ : state) {
        MeshRecord* r = meshBuildForModel(h);
        if (r) faces = r->mesh->GetNumFaces();
        state.PauseTiming();
        resmanClean();
        meshLevelRelease();
        state.ResumeTiming();
    }
    state.counters["faces"] = faces;
}
BENCHMARK(BM_MeshBuild5000Triangles)->Unit(benchmark::kMillisecond);

void BM_MeshDraw100Parts(benchmark::State& state) {
    if (!meshBenchMemory()) {
        state.SkipWithError("no device");
        return;
    }
    ModelHeader* h = meshTestPlace(meshBenchModel(100, 4, 1));
    ModelInstance* inst = meshTestInstance(h, 100);
    meshCreateForModel(h, 0);
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    for (u32 p = 0; p < 100; ++p) meshDrawPart(inst, p, 0, 0, 0);  // warm: buffers made once
    const u32 drawsBefore = nullOutputDrawsSeen();
    for (auto _ : state)
        for (u32 p = 0; p < 100; ++p) meshDrawPart(inst, p, 0, 0, 0);
    state.counters["draws_per_frame"] = (nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    // Ten more frames, counted alone (the benchmark's own loop may allocate).
    const u64 allocsBefore = benchAllocCount();
    for (int f = 0; f < 10; ++f)
        for (u32 p = 0; p < 100; ++p) meshDrawPart(inst, p, 0, 0, 0);
    state.counters["allocs_in_10_frames"] = static_cast<double>(benchAllocCount() - allocsBefore);
    nullOutputRecord(recording);
    resmanClean();
    meshLevelRelease();
}
BENCHMARK(BM_MeshDraw100Parts);

}  // namespace
