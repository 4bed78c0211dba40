// The drawing layer's hot paths: a render-state request costs a comparison and at most
// a list link, and primitives go straight into locked dynamic buffers that are only
// discarded when full. Measured on the null device (its draw records what it drew, so
// the primitive numbers are an upper bound of the layer's own cost).
#include <benchmark/benchmark.h>

#include "bench_device.h"
#include "host/gfx.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_gfxstate.h"

namespace {

bool dlBenchDevice() { return benchDevice(); }

void BM_GfxstateSetAndBack(benchmark::State& state) {
    gfxstateReset();
    u32 v = 0;
    for (auto _ : state) {
        v += gfxstateSet(RS_ZFUNC, GFXCMP_ALWAYS);
        v += gfxstateSet(RS_ZFUNC, GFXCMP_LESSEQUAL);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_GfxstateSetAndBack);

void BM_DlBlendModeSwitch(benchmark::State& state) {
    if (!dlBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    i32 m = 0;
    for (auto _ : state) {
        m += dlSetBlendMode(1);
        m += dlSetBlendMode(2);
        benchmark::DoNotOptimize(m);
    }
    gfxstateFlush();
}
BENCHMARK(BM_DlBlendModeSwitch);

// 100 coloured, textured screen quads into one primitive: the vertex writes and the
// buffer's lock with no-overwrite, then one draw.
void BM_DlQuadBatch(benchmark::State& state) {
    if (!dlBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        dlBeginQuads(146, 2, 400, DL_TEX_KEEP);
        for (int i = 0; i < 100; ++i) dlQuadVtx2D(i, i, i + 8.0f, i + 8.0f, 0, 0, 16, 16, 0x7F7F7F7Fu);
        dlEnd();
        nullOutputClearCalls();  // the recording would grow without end
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["locks"] = static_cast<double>(g_dynVb[7].vb->lockCount());
}
BENCHMARK(BM_DlQuadBatch);

}  // namespace
