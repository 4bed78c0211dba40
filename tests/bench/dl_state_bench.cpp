// What a draw costs in render states and vertex-buffer locks:
// - a flush sends only the rows whose final request differs from the device: a flush
//   after requests that were switched back sends nothing, one after N real changes
//   sends N (the stage-texture bindings are sent in both; 0 rows: a flush of nothing but
//   those bindings);
// - successive primitives share a dynamic buffer, locked with no-overwrite, and only a
//   full (or fresh) buffer is discarded: a pass of primitives that share their buffer
//   against the same pass with every lock forced to discard.
// Measured on the null device, whose draw records what it drew. A discard costs the null
// device no more than any other lock (a driver would stall or rename the buffer), so the
// counters show the difference: discards per pass of 64 primitives.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "host/common/host_internal.h"
#include "host/gfx.h"
#include "host/null/null_output.h"
#include "platform/device_helper.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_gfxstate.h"

namespace {

// The null device with the frame driver's callbacks; one that another benchmark of this
// program made already is used as it is.
bool dlStateBenchDevice() {
    static bool made = false;
    if (g_dev || made) return g_dev != nullptr;
    made = true;
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    const std::filesystem::path source = ORVANE_BENCH_SOURCE_DIR;  // wherever the benchmarks run from
    std::error_code ec;
    std::filesystem::current_path(source / "data", ec);  // the effect files
    return winTestMakeDevice(true) == nullptr;
}

// Requests on the first `rows` rows, then a flush. `changed`: every request differs from
// what the device holds (each pass toggles the value); otherwise each row is switched
// away and back before the flush, so the list is empty again.
void flushPass(i32 rows, bool changed, u32 pass) {
    for (i32 r = 0; r < rows; ++r) {
        u32 current = RenderStates[r].m_Current;
        if (changed) {
            gfxstateSet(r, current ^ (1u + (pass & 1)));
        } else {
            gfxstateSet(r, current ^ 1u);
            gfxstateSet(r, current);
        }
    }
    gfxstateFlush();
}

// Changed: every request reaches the device; otherwise the flush finds nothing to send.
template <bool Changed>
void BM_GfxstateFlush(benchmark::State& state) {
    if (!dlStateBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    gfxstateApplyAll();
    i32 rows = static_cast<i32>(state.range(0));
    u32 pass = 0;
    for (auto _ : state) flushPass(rows, Changed, pass++);
    state.SetItemsProcessed(state.iterations() * rows);
    gfxstateReset();
    gfxstateApplyAll();
}
BENCHMARK_TEMPLATE(BM_GfxstateFlush, false)->Name("BM_GfxstateFlushSwitchedBack")->Arg(0)->Arg(1)->Arg(8)->Arg(RS_COUNT);
BENCHMARK_TEMPLATE(BM_GfxstateFlush, true)->Name("BM_GfxstateFlushChanged")->Arg(1)->Arg(8)->Arg(RS_COUNT);

// 64 screen triangles of format 130, one primitive each, into buffer 3.
// discard: every reservation finds the buffer fresh, as after a reset or a full buffer.
// Returns how many of its reservations discarded the buffer.
u32 primitivePass(bool discard) {
    u32 discards = 0;
    for (int i = 0; i < 64; ++i) {
        if (discard) g_dynVb[3].fresh = 1;
        dlBegin(3, 130, 2, 3, -1);
        if (g_dynVb[3].vb->lastLockFlags() == GFXLOCK_DISCARD) ++discards;
        for (int k = 0; k < 3; ++k) {
            dlVertexScreen(static_cast<f32>(i + k), static_cast<f32>(k), 0.001f);
            dlVertexColour(0x7F7F7F7Fu);
        }
        dlEnd();
    }
    nullOutputClearCalls();  // the recording would grow without end
    return discards;
}

void runPrimitives(benchmark::State& state, bool discard) {
    if (!dlStateBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    g_dynVb[3].fresh = 1;
    u32 locksBefore = g_dynVb[3].vb->lockCount();
    u64 discards = 0;
    for (auto _ : state) discards += primitivePass(discard);
    const double passes = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 64);
    state.counters["locks/pass"] = static_cast<double>(g_dynVb[3].vb->lockCount() - locksBefore) / passes;
    state.counters["discards/pass"] = static_cast<double>(discards) / passes;
}

void BM_DlPrimitivesShareTheirBuffer(benchmark::State& state) { runPrimitives(state, false); }
BENCHMARK(BM_DlPrimitivesShareTheirBuffer);

void BM_DlPrimitivesEachDiscarding(benchmark::State& state) { runPrimitives(state, true); }
BENCHMARK(BM_DlPrimitivesEachDiscarding);

}  // namespace
