// Model drawing: 200 posed objects of a four-part model with geometry in every pass, each
// drawn in the three passes of a view on the null device (draw recording off).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_device.h"
#include "core/mem.h"
#include "datakit/model_mesh.h"
#include "host/null/null_output.h"
#include "model/obdraw.h"
#include "platform/mesh_place.h"
#include "platform/win32_dl.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"
#include "props/prop.h"

namespace {

// Measures the processor cost of submitting many small models through obDrawInstance. A described
// model is placed in game memory once and shared by all the instances, each of which gets its own
// prop record as owner. One run makes 600 draw calls to the model code, 200 for each pass, with
// the blend and depth modes set beforehand. The null output's draw count is read around the loop
// to report how many draws a run produced.
constexpr int OBDRAW_BENCH_OBJECTS = 200;

datakit::ModelDesc obDrawBenchModel() {
    datakit::ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}, {-1, OB_MAT_TEXTURE_INDEX | 0x800, 0}};
    const int8_t kinds[3] = {0, 3, 0};
    for (int i = 0; i < 4; ++i) {
        datakit::ModelPartDesc p;
        p.bone = static_cast<int8_t>(i);
        // Chains the parts 0, 1, 2, 3 through their sibling links; -1 ends the chain.
        p.sibling = static_cast<int8_t>(i < 3 ? i + 1 : -1);
        const float x = static_cast<float>(i);
        // Two unit quads for each pass, stacked in y and placed at x = i, make 24 primitives in
        // the whole model. Pass 1 uses kind 3, the others kind 0.
        for (int pass = 0; pass < 3; ++pass)
            for (int k = 0; k < 2; ++k) {
                const float y = static_cast<float>(k);
                p.passes[pass].push_back(datakit::stripPrimitive(
                    k, kinds[pass], datakit::quadStrip({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}, 0x80808080u)));
            }
        m.parts.push_back(p);
    }
    m.flags = 7;
    return m;
}

void BM_ObDrawInstance200ThreePasses(benchmark::State& state) {
    static bool memory = false;
    // The library may call this function more than once while it settles the iteration count; game
    // memory is initialised on the first call only.
    if (!memory) {
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        memory = true;
    }
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    ModelHeader* h = meshTestPlace(obDrawBenchModel());
    ModelInstance* instances[OBDRAW_BENCH_OBJECTS];
    for (ModelInstance*& in : instances) {
        in = meshTestInstance(h, 4);
        in->blendMode = in->depthMode = 255;
        auto* o = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
        // Cleared first, so the fields not set below are zero.
        std::memset(o, 0, sizeof *o);
        o->flags = 0x200000;  // posed this frame
        o->viewMatrixMask = 0xFFFF;
        o->model = in;
        in->owner = o;
    }
    meshCreateForModel(h, 0);
    // The former recording setting is kept and put back after the loop, so other benchmarks on the
    // null output are not affected.
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    dlSetBlendMode(1);
    dlSetDepthMode(4);
    const u32 drawsBefore = nullOutputDrawsSeen();
    for (auto _ : state)
        for (int pass = 0; pass < 3; ++pass)
            for (ModelInstance* in : instances) obDrawInstance(in, pass, 0, 0);
    // An average over the runs, so the figure does not depend on the iteration count. The unsigned
    // difference stays right even if the counter wraps once.
    state.counters["draws_per_frame"] = (nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    nullOutputRecord(recording);
    resmanClean();
    meshLevelRelease();
}
BENCHMARK(BM_ObDrawInstance200ThreePasses)->Unit(benchmark::kMillisecond);

}  // namespace
