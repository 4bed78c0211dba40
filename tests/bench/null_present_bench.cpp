// Frames of a 640x480 null device: a present hands the frame over without copying or
// allocating its colour buffer, whether the next frame clears the whole back buffer first or
// only a part of it. "allocations/frame" must read 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/alloc_count.h"
#include "host/gfx.h"
#include "host/null/null_output.h"
#include "host/null_device_helper.h"

namespace {

void nullPresentFrames(benchmark::State& state, bool wholeClear) {
    std::unique_ptr<GfxOutput> output;
    std::unique_ptr<GfxDevice> device;
    GfxCaps caps = {};
    hostTestNullDevice(640, 480, caps, GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &output, &device);
    const GfxRect part = {100, 100, 200, 200};
    auto frame = [&] {
        device->BeginScene();
        device->Clear(wholeClear ? 0 : 1, wholeClear ? nullptr : &part, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER,
                      0xFF204060u, 1.0f, 0);
        device->EndScene();
        device->Present();
    };
    for (int i = 0; i < 4; ++i) frame();  // the recording reaches its size
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) frame();
    state.counters["allocations/frame"] =
        static_cast<double>(benchAllocCount() - before) / static_cast<double>(state.iterations());
    device.reset();
    output.reset();
    nullOutputClearCalls();
}

void BM_NullPresentAfterWholeClear(benchmark::State& state) { nullPresentFrames(state, true); }
BENCHMARK(BM_NullPresentAfterWholeClear);

void BM_NullPresentAfterPartClear(benchmark::State& state) { nullPresentFrames(state, false); }
BENCHMARK(BM_NullPresentAfterPartClear);

}  // namespace
