// The frame loop while the player skips a script cutscene: the extra ticks leave out the
// whole draw half and the frame limiter's wait, so one frame runs many ticks. A normal frame
// runs one tick, draws, and waits for 1/61 s. Both run the sample level (a story level in
// normal play) on the null device; "ticks/frame" shows the catch-up and items_per_second the
// ticks per second of real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "boss/boss.h"
#include "boss/sched.h"
#include "frontend/boot.h"
#include "game/game.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/gfx.h"
#include "host/null/null_output.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"
#include "vm/vm.h"

namespace {

constexpr i32 SKIPPED_TICKS = 600;  // ten seconds of a cutscene run through in one frame

// A null device (shared with the drawing benchmarks when they made one first), the module
// start-up once, and the sample level started in a folder of its own with no files.
bool flowBenchWorld() {
    static int made = 0;
    if (made) return made > 0;
    made = -1;
    setenv("ORVANE_HOST", "null", 1);
    if (!g_dev) {
        hostInit(0, nullptr);
        std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
        std::error_code ec;
        std::filesystem::current_path(source / "data", ec);  // the effect files
        appInit(false, false, false);
        appSetCallbackDeviceCreated(winOnDeviceCreated);
        appSetCallbackDeviceReset(winOnDeviceReset);
        appSetCallbackDeviceLost(winOnDeviceLost);
        appSetCallbackDeviceDestroyed(winOnDeviceDestroyed);
        if (hrFailed(appCreateWindow("Orvane", nullptr, nullptr, nullptr, -1, -1))) return false;
        AppDeviceSettings wanted = {};
        wanted.behaviorFlags = GFX_CREATE_MIXED_VERTEXPROCESSING;
        wanted.deviceType = GFX_DEVTYPE_HAL;
        wanted.pp.backBufferWidth = 640;
        wanted.pp.backBufferHeight = 480;
        wanted.pp.backBufferFormat = GFXFMT_A8R8G8B8;
        wanted.pp.fullScreenRefreshRate = 60;
        AppMatchOptions match = {};
        match.windowed = match.vertexProcessing = match.backBufferFormat = match.refreshRate = APP_MT_PRESERVE_INPUT;
        match.resolution = APP_MT_CLOSEST_TO_INPUT;
        AppDeviceSettings valid = wanted;
        if (hrFailed(appFindValidDeviceSettings(&valid, &wanted, &match))) return false;
        if (hrFailed(appCreateDeviceFromSettings(&valid, true)) || !g_dev) return false;
    }
    static const std::string folder = "/tmp/orvane-bench-flow-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::current_path(folder, ec);
    if (ec) return false;
    std::atexit([] {
        std::error_code gone;
        std::filesystem::remove_all(folder, gone);
    });
    bossMakeAll();
    GameSetup s;
    gameSetupDefaults(&s);
    s.level = BOOT_SAMPLE_LEVEL;
    s.playerCount = s.playerCount2 = 1;
    g_gameSetupPending = s;
    g_gameRestart = 0;
    cpuMainInit();
    made = g_gameState == GAME_STATE_PLAYING ? 1 : -1;
    return made > 0;
}

void runFrames(benchmark::State& state, i32 skippedTicks) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    const u32 first = g_bossTickCount;
    for (auto _ : state) {
        vmStandInPoseSkip(0, skippedTicks);
        bossFrame();
        nullOutputClearCalls();  // the null device's recording would grow without end
    }
    vmStandInPoseSkip(0, 0);
    const u32 ticks = g_bossTickCount - first;
    state.SetItemsProcessed(static_cast<i64>(ticks));
    state.counters["ticks/frame"] = static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["levelChange"] = g_gameLevelChange;
}

void BM_BossFrameNormal(benchmark::State& state) { runFrames(state, 0); }
BENCHMARK(BM_BossFrameNormal)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BossFrameSkippingCutscene(benchmark::State& state) { runFrames(state, SKIPPED_TICKS); }
BENCHMARK(BM_BossFrameSkippingCutscene)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
