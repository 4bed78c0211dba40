// One 640 x 480 movie frame: unpacking its packed bytes and decoding them into a locked
// dynamic texture, against the frame period of a 30 fps movie (33.3 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "datakit/movie.h"
#include "host/common/backend.h"
#include "host/gfx.h"
#include "host/win.h"
#include "mpeg/movie.h"

namespace {

// Measures the playback path of a single movie frame without a real display. A generated test
// picture is encoded and packed once; each run then unpacks it into a reused plain buffer and
// decodes that buffer straight into the memory of a locked texture. The device comes from the null
// backend, and one frame size is shared by the encoder, the buffer, the texture and the decoder,
// which must agree on it.
constexpr u32 W = 640, H = 480;

const std::vector<u8>& packedFrame() {
    // Built on the first call and kept, so the encoding cost stays out of the timed loop even when
    // the library calls the benchmark function several times.
    static const std::vector<u8> packed = datakit::moviePack(datakit::movieEncodeFrame(datakit::movieTestFrame(W, H, 3), W, H));
    return packed;
}

void BM_MovieFrameUnpackAndDecode(benchmark::State& state) {
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    GfxPresentParameters pp = {};
    pp.backBufferWidth = W;
    pp.backBufferHeight = H;
    pp.backBufferFormat = GFXFMT_A8R8G8B8;
    // Declared before the device, which holds a plain pointer to it: locals are destroyed in
    // reverse order, so the device goes first.
    std::unique_ptr<GfxOutput> output(hostNullBackend()->createOutput(pp));
    GfxCaps caps = {};
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    auto device = std::make_unique<GfxDevice>(output.get(), caps, pp, GFX_CREATE_MIXED_VERTEXPROCESSING);
    GfxTexture* texture = nullptr;
    if (!hrSucceeded(device->CreateTexture(W, H, 1, GFXUSAGE_DYNAMIC, GFXFMT_X8R8G8B8, GFXPOOL_DEFAULT, &texture))) {
        state.SkipWithError("no texture");
        return;
    }
    const std::vector<u8>& packed = packedFrame();
    std::vector<u8> unpacked(movieFrameBytes(W, H));
    for (auto _ : state) {
        movieUnpack(packed.data(), static_cast<u32>(packed.size()), unpacked.data(), static_cast<u32>(unpacked.size()));
        GfxLockedRect locked = {};
        texture->LockRect(0, &locked, nullptr, GFXLOCK_DISCARD);
        // The pitch is rounded down to a multiple of 4, the size of a pixel: 2560 stays 2560,
        // while 2562 would become 2560.
        movieDecode(unpacked.data(), W, H, static_cast<u32*>(locked.bits), static_cast<u32>(locked.pitch) & ~3u);
        texture->UnlockRect(0);
        benchmark::DoNotOptimize(locked.bits);
    }
    texture->Release();
    state.counters["frame_budget_ms"] = 1000.0 / 30.0;
}
BENCHMARK(BM_MovieFrameUnpackAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace
