// The texture table's reuse rules and the console texture conversion.
//
// - A restart takes the render-texture blocks of the same format and size again: its
//   cycle makes no texture ("made" counts the textures a cycle creates), a new level
//   makes every one anew.
// - A texture loaded by id is found again by id: no file read ("reads" per call), against
//   a texture whose entry was freed, which must be read and made again.
// - One conversion at a time in the one emulated graphics memory: against the same
//   conversion with a 4 MiB memory of its own, as each conversion would need otherwise.
//
// On a device of the null backend (its textures live in memory; a GPU's cost of making
// a texture comes on top of what is measured here).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/packfile.h"
#include "game/game.h"
#include "host/common/backend.h"
#include "host/gfx.h"
#include "host/null/file_null.h"
#include "host/null/null_output.h"
#include "host/win.h"
#include "platform/win32_cs.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"

namespace {

constexpr i32 BENCH_SCREEN_W = 640, BENCH_SCREEN_H = 480;

// A null device in g_dev, without conditional non-power-of-two textures, a data folder of
// its own and a fresh level's table; what it replaced comes back at the end.
class EmBenchLevel {
public:
    EmBenchLevel() {
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        hostFileNullReset();
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        packfileInit();
        oldDev_ = g_dev;
        oldCaps_ = g_caps;
        oldMode_ = g_currentMode;
        GfxPresentParameters pp = {};
        pp.backBufferWidth = BENCH_SCREEN_W;
        pp.backBufferHeight = BENCH_SCREEN_H;
        pp.backBufferFormat = GFXFMT_A8R8G8B8;
        output_.reset(hostNullBackend()->createOutput(pp));
        GfxCaps caps = {};
        caps.textureCaps = GFXPTEXTURECAPS_POW2;
        caps.maxTextureWidth = caps.maxTextureHeight = 4096;
        device_ = std::make_unique<GfxDevice>(output_.get(), caps, pp, GFX_CREATE_MIXED_VERTEXPROCESSING);
        g_dev = device_.get();
        g_caps = caps;
        g_currentMode = {BENCH_SCREEN_W, BENCH_SCREEN_H, 60};
        oldDir_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("orvane_em_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "textures");
        std::filesystem::current_path(folder_);
        g_gameRestart = 0;
        emReset();
    }
    ~EmBenchLevel() {
        g_gameRestart = 0;
        emLevelEnd();
        g_dev = oldDev_;
        g_caps = oldCaps_;
        g_currentMode = oldMode_;
        device_.reset();
        output_.reset();
        std::error_code ec;
        std::filesystem::current_path(oldDir_, ec);
        std::filesystem::remove_all(folder_, ec);
    }
    // Between a level end and the next level: the level memory starts again (a zeroing
    // pass over all of it) only when less than 1 MiB of it remains.
    static bool memoryShort() { return memGetSharedFree() < (1u << 20); }
    GfxDevice* device() { return device_.get(); }

private:
    std::unique_ptr<GfxOutput> output_;
    std::unique_ptr<GfxDevice> device_;
    GfxDevice* oldDev_ = nullptr;
    GfxCaps oldCaps_ = {};
    DisplayMode oldMode_ = {};
    std::filesystem::path oldDir_, folder_;
};

// An 8 x 8 A8R8G8B8 DirectDraw Surface file.
std::vector<u8> smallDds() {
    std::vector<u8> f(128 + 8 * 8 * 4, 0x5A);
    auto put = [&](u32 at, u32 v) { std::memcpy(f.data() + at, &v, 4); };
    std::memset(f.data(), 0, 128);
    put(0, 0x20534444);  // "DDS "
    put(4, 124);
    put(8, 0x100F);  // caps, height, width, pitch, pixel format
    put(12, 8);
    put(16, 8);
    put(20, 32);
    put(28, 1);
    put(76, 32);
    put(80, 0x41);  // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1000);
    return f;
}

void writeTextureById(i32 id) {
    char name[32];
    std::snprintf(name, sizeof name, "textures/%06x.dds", static_cast<u32>(id));
    std::vector<u8> f = smallDds();
    FILE* out = std::fopen(name, "wb");
    if (!out) return;
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
}

// The render textures of one level: the three screen textures come with the table, the
// others are asked for here (shadow maps and camera views of a few sizes).
void askRenderTextures(i32 count) {
    for (i32 i = 0; i < count; ++i) {
        i32 out = -1;
        i32 side = 64 << (i % 4);
        emCreateRenderTextureExFmt(side, side, nullptr, &out, i % 2 ? EM_FMT_A8R8G8B8 : EM_FMT_X8R8G8B8);
        benchmark::DoNotOptimize(out);
    }
}

// arg: render textures asked for besides the screen textures.
void BM_EmRestartReusesRenderTextures(benchmark::State& state) {
    EmBenchLevel level;
    const i32 count = static_cast<i32>(state.range(0));
    askRenderTextures(count);
    double made = 0;
    for (auto _ : state) {
        i32 before = g_renderTextureMemCount;
        g_gameRestart = 1;
        emLevelEnd();  // keeps everything for the restart
        g_gameRestart = 0;
        emRestart();
        askRenderTextures(count);
        made += g_renderTextureMemCount - before;
        nullOutputClearCalls();
    }
    state.counters["made"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmRestartReusesRenderTextures)->Arg(0)->Arg(8)->Arg(24);

void BM_EmNewLevelMakesRenderTextures(benchmark::State& state) {
    EmBenchLevel level;
    const i32 count = static_cast<i32>(state.range(0));
    askRenderTextures(count);
    double made = 0;
    for (auto _ : state) {
        emLevelEnd();
        if (EmBenchLevel::memoryShort()) {
            state.PauseTiming();
            memReset();
            state.ResumeTiming();
        }
        emReset();  // a new table in level memory
        askRenderTextures(count);
        made += g_renderTextureMemCount;  // every block of the new level was made anew
        nullOutputClearCalls();
    }
    state.counters["made"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmNewLevelMakesRenderTextures)->Arg(0)->Arg(8)->Arg(24);

// arg: textures by id already in the table; the one asked for is the oldest (found last).
void loadTextures(i32 count) {
    for (i32 id = 1; id <= count; ++id) {
        i32 out = -1;
        emLoadTextureDds(id, nullptr, &out);
    }
}

void BM_EmLoadByIdFoundAgain(benchmark::State& state) {
    EmBenchLevel level;
    const i32 count = static_cast<i32>(state.range(0));
    for (i32 id = 1; id <= count; ++id) writeTextureById(id);
    loadTextures(count);
    u32 reads = hostFileNullReadCount();
    for (auto _ : state) {
        i32 out = -1;
        emLoadTextureDds(1, nullptr, &out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(hostFileNullReadCount() - reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmLoadByIdFoundAgain)->Arg(16)->Arg(1024);

void BM_EmLoadByIdReadAgain(benchmark::State& state) {
    EmBenchLevel level;
    const i32 count = static_cast<i32>(state.range(0));
    for (i32 id = 1; id <= count; ++id) writeTextureById(id);
    loadTextures(count);
    double reads = 0;
    for (auto _ : state) {
        if (EmBenchLevel::memoryShort()) {
            state.PauseTiming();
            emLevelEnd();
            memReset();
            emReset();
            loadTextures(count);
            state.ResumeTiming();
        }
        u32 before = hostFileNullReadCount();
        i32 out = -1;
        // A freed entry forgets its id: the texture is read and made again.
        emLoadTextureDds(1, nullptr, &out);
        emFreeTexture(out);
        reads += hostFileNullReadCount() - before;
        benchmark::DoNotOptimize(out);
    }
    state.counters["reads"] = benchmark::Counter(reads, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmLoadByIdReadAgain)->Arg(16)->Arg(1024);

// A console texture record of that size (the bytes need not be a real image).
std::vector<u8> consoleRecord(u32 side) {
    std::vector<u8> r(CONSOLETEX_TEXELS_OFFSET + static_cast<size_t>(side) * side);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<u8>(i * 31 + 7);
    std::memcpy(r.data() + CONSOLETEX_WIDTH_OFFSET, &side, 4);
    std::memcpy(r.data() + CONSOLETEX_HEIGHT_OFFSET, &side, 4);
    return r;
}

// arg: the texture's side. The indices through the emulated memory kept for every
// conversion...
void BM_CsUnswizzleSharedMemory(benchmark::State& state) {
    const u32 side = static_cast<u32>(state.range(0));
    std::vector<u8> record = consoleRecord(side), rows(static_cast<size_t>(side) * side);
    for (auto _ : state) {
        bool ok = csUnswizzle(record.data() + CONSOLETEX_TEXELS_OFFSET, side, side, rows.data());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_CsUnswizzleSharedMemory)->Arg(64)->Arg(256)->Arg(1024);

// ...and the same conversion with a memory of its own, made and cleared for it.
void BM_CsUnswizzleOwnMemory(benchmark::State& state) {
    const u32 side = static_cast<u32>(state.range(0));
    std::vector<u8> record = consoleRecord(side), rows(static_cast<size_t>(side) * side);
    for (auto _ : state) {
        std::vector<u32> own(GS_MEMORY_WORDS, 0);
        benchmark::DoNotOptimize(own.data());
        bool ok = csUnswizzle(record.data() + CONSOLETEX_TEXELS_OFFSET, side, side, rows.data());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_CsUnswizzleOwnMemory)->Arg(64)->Arg(256)->Arg(1024);

// The whole upload: entry, palette, conversion and the managed texture; the entry is
// freed again, so the table reuses it once its cursor has run out.
void BM_CsUploadConsoleTexture(benchmark::State& state) {
    EmBenchLevel level;
    const u32 side = static_cast<u32>(state.range(0));
    std::vector<u8> record = consoleRecord(side);
    for (auto _ : state) {
        if (g_texturePool->cursor < EM_TABLE_SIZE - 64) {
            // The freed entries' textures go only when the table hands them out again: a
            // new level every 64 textures keeps the device's memory small.
            state.PauseTiming();
            emLevelEnd();
            if (EmBenchLevel::memoryShort()) memReset();
            emReset();
            nullOutputClearCalls();
            state.ResumeTiming();
        }
        i32 out = -1;
        emUploadConsoleTexture(record.data(), nullptr, &out, static_cast<u32>(record.size()));
        emFreeTexture(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_CsUploadConsoleTexture)->Arg(64)->Arg(256);

}  // namespace
