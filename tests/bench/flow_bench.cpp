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

#include "bench/alloc_count.h"
#include "player/chr_standins.h"
#include "player/playeraim.h"
#include "player/playeranim.h"
#include "player/playercamera.h"
#include "player/playerint.h"
#include "player/readable.h"
#include "core/ctrl.h"
#include "boss/boss.h"
#include "camera/camera.h"
#include "camera/camzone.h"
#include "core/view.h"
#include "hud/hud.h"
#include "hud/hudinventory.h"
#include "hud/hudprompts.h"
#include "hud/terminals/term.h"
#include "player/player.h"
#include "character/chrrecord.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include <vector>
#include "boss/sched.h"
#include "game/game.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/gfx.h"
#include "host/null/null_output.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"
#include "core/rand.h"
#include "core/time.h"
#include <ctime>
#include "vm/vm.h"
#include "vm/script_cutscene.h"
#include "vm/vmanimcmds.h"
#include "vm/vmspeechcmds.h"
#include "sound/sounddefs.h"
#include "anim/anim.h"
#include "host/input.h"
#include "platform/win32_main.h"
#include "character/chrmove.h"
#include "character/damage.h"
#include "enemy/aicore.h"
#include "world/pad.h"
#include <cstring>
#include "player/psitk.h"
#include "props/motion.h"
#include "props/prop.h"

#include <vector>

#include "bench/alloc_count.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "game/save.h"
#include "game/saverecords.h"
#include "levels/levels.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include <chrono>
#include <utility>

namespace {

constexpr i32 SKIPPED_TICKS = 600;  // the skip handler waits ten seconds of the cutscene

// A null device (shared with the drawing benchmarks when they made one first), the effect
// files of the source tree, and the sample data set as the working folder when it was built.
bool flowBenchDevice() {
    setenv("ORVANE_HOST", "null", 1);
    const std::filesystem::path source = ORVANE_BENCH_SOURCE_DIR;  // wherever the benchmarks run from
    std::error_code ec;
    if (!g_dev) {
        hostInit(0, nullptr);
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
    appSetCallbackFrameRender(winOnFrameRender);
    const std::filesystem::path data = ORVANE_SAMPLE_DATA;
    if (std::filesystem::exists(data / "pak")) {
        std::filesystem::current_path(data, ec);
        return !ec;
    }
    // No sample data set: a folder of its own with no files.
    static const std::string folder = "/tmp/orvane-bench-flow-" + std::to_string(getpid());
    std::filesystem::create_directories(folder, ec);
    std::filesystem::current_path(folder, ec);
    if (ec) return false;
    static bool cleanUp = [] {
        return std::atexit([] {
            std::error_code gone;
            std::filesystem::remove_all(folder, gone);
        }) == 0;
    }();
    (void)cleanUp;
    return true;
}

// The game's main on the sample level's command line, then frames of the frame driver
// (the first starts the level) until the level runs.
bool flowBenchStartLevel(const char* number) {
    static char program[] = "orvane", level[8];
    static char* argv[] = {program, level, nullptr};
    std::snprintf(level, sizeof level, "%s", number);
    if (g_frameState != 0) cpuMainEnd();
    g_frameState = 0;
    bossMain(2, argv);
    for (int i = 0; i < 2 && g_frameState != 1; ++i) appRender3DEnvironment();
    return g_frameState == 1 && g_gameState == GAME_STATE_PLAYING;
}

bool flowBenchStartSampleLevel() { return flowBenchStartLevel("10"); }

// The running sample level, started by the first benchmark that wants it and again after a
// level-start benchmark has ended the level it started (the frame driver back in state 0).
bool flowBenchWorld() {
    static int made = 0;
    if (made > 0 && g_frameState == 0) made = 0;
    if (made) return made > 0;
    made = flowBenchDevice() && flowBenchStartSampleLevel() ? 1 : -1;
    return made > 0;
}

void runFrames(benchmark::State& state, i32 skippedTicks) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    // Before each timed frame a cutscene is begun and its skip faded out up to the last tick;
    // the timed frame ends the fade and catches up with the skip handler's `skippedTicks`.
    ScriptCutscene cutscene;
    auto key = [](bool down) {
        static bool devices = false;  // the keyboard and the message callback, as the Win32 entry makes them
        if (!devices) {
            devices = true;
            appSetCallbackMsgProc(winMsgProc);
            CreateInput();
        }
        inputKeyEvent(ScriptCutscene::SKIP_KEY, down);
        HostMsg msg;
        while (hostPeekMessage(&msg, true)) hostDispatchMessage(&msg);
    };
    auto frame = [] {
        bossFrame();
        nullOutputClearCalls();
    };
    u32 ticks = 0;
    for (auto _ : state) {
        if (skippedTicks) {
            state.PauseTiming();
            // The fade back in of the last skip ends first: a skip starts from a running cutscene.
            for (i32 i = 0; i < 120 && vmCutsceneState()->skipState != 0; ++i) frame();
            if (!cutscene.begin(static_cast<f32>(skippedTicks) / 60.0f) || !cutscene.fadeOut(key, frame)) {
                state.SkipWithError("the cutscene was not skipped");
                break;
            }
            state.ResumeTiming();
        }
        const u32 before = g_bossTickCount;
        bossFrame();
        ticks += g_bossTickCount - before;
        nullOutputClearCalls();  // the null device's recording would grow without end
    }
    cutscene.end();
    state.SetItemsProcessed(static_cast<i64>(ticks));
    state.counters["ticks/frame"] = static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["levelChange"] = g_gameLevelChange;
}

void BM_BossFrameNormal(benchmark::State& state) { runFrames(state, 0); }
BENCHMARK(BM_BossFrameNormal)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BossFrameSkippingCutscene(benchmark::State& state) { runFrames(state, SKIPPED_TICKS); }
BENCHMARK(BM_BossFrameSkippingCutscene)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The frame's cost ------------------------------------------------------------------

// The frame timer's clock moves on by exactly 1/60 s at each of its readings (one a frame)
// instead of being waited for; the other clocks read the same time.
struct SteppedClock {
    u64 ns = 0;
    static u64 read(HostClockRead which, void* user) {
        auto* c = static_cast<SteppedClock*>(user);
        if (which == HOST_CLOCK_TIME_STAMP_COUNTER) c->ns += 16666667;
        return c->ns;
    }
};

// Frames of the sample level as the program runs them (the frame driver's frame, then the
// present), the frame limiter's wait stepped through: the CPU time a frame of tick and draw
// submission costs. `recording`: what the null device keeps (NULL_RECORD_*): nothing in a
// headless run, everything in the tests.
void runSampleFrames(benchmark::State& state, u32 recording) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    const u32 recordingBefore = nullOutputRecording();
    nullOutputRecord(recording);
    unsetenv("ORVANE_CPU_NO_TSC");
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    SteppedClock clock;
    clock.ns = static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
    hostSetTestClock(SteppedClock::read, &clock);
    appRender3DEnvironment();  // the first reading under the stepped clock
    const u32 first = g_bossTickCount;
    nullOutputClearCalls();
    // The heap allocations of every frame after the level start, the timed ones and ten more
    // (none without recording).
    const u64 allocsBefore = benchAllocCount();
    for (auto _ : state) appRender3DEnvironment();
    const u32 draws = nullOutputDrawsSeen();
    for (int f = 0; f < 10; ++f) appRender3DEnvironment();
    const u64 allocs = benchAllocCount() - allocsBefore;  // before the counters' own
    state.counters["draws/frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations() + 10);
    hostSetTestClock(nullptr, nullptr);
    nullOutputRecord(recordingBefore);
    state.counters["ticks/frame"] =
        static_cast<double>(g_bossTickCount - first) / static_cast<double>(state.iterations() + 10);
    state.counters["frameStep"] = frameStep;
}

void BM_FrameSampleLevel(benchmark::State& state) { runSampleFrames(state, 0); }
BENCHMARK(BM_FrameSampleLevel)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The sample mission's corridor: the player at the corridor's entrance, both guards of the far
// end active and in view, 600 frames. The heap allocations of those frames are counted by the
// binary's counting allocator; any at all fail the run.
void BM_FrameSampleMissionCorridor(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0)) {
        state.SkipWithError("no flow world");
        return;
    }
    const PropRecord* me = playerGet(0)->chrProp.get();
    const Vector3 before = {me->position[0], me->position[1], me->position[2]};
    const Vector3 corridor = {44.5f, 1.0f, 5.0f};
    playerSetPosition(playerGet(0), &corridor, 1);
    runSampleFrames(state, 0);
    playerSetPosition(playerGet(0), &before, 1);  // the later frames run where they did
    state.counters["active"] = aiActiveCount();
    if (state.counters["allocs/frame"] > 0.0) state.SkipWithError("the frames allocated from the heap");
}
BENCHMARK(BM_FrameSampleMissionCorridor)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The same frames with the draws and pixels the tests keep: what recording costs them.
void BM_FrameSampleLevelRecording(benchmark::State& state) { runSampleFrames(state, NULL_RECORD_ALL); }
BENCHMARK(BM_FrameSampleLevelRecording)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The HUD of four players over the running sample level, on the null device with its draws
// counted, not recorded. Argument 0: each player's update and view draw with the fade
// half-way and the letterbox bars on; 1: the same during the intro cameras, where each view
// draws its shot's caption (the intro draws nothing else). "allocs" counts the heap
// allocations inside the loop (0). Compare with BM_FrameSampleLevel: the budget is 1% of it.
void BM_HudDrawFourPlayers(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0) || !playerGet(0)->view) {
        state.SkipWithError("no flow world");
        return;
    }
    const bool intro = state.range(0) != 0;
    static PlayerRecord players[4];
    CameraRecord* view = playerGet(0)->view;
    for (i32 i = 0; i < 4; ++i) {
        players[i] = *playerGet(0);
        players[i].playerNum = i;
    }
    CameraSetup* savedSetup = view->setup;
    const i32 savedSegment = view->trackSegment, savedPlayers = g_gameRunningPlayers;
    PlayerRecord* savedCurrent = currentPlayer;
    CameraSetup* track = camZoneGet(5);  // the intro's track, whose shots carry captions
    if (intro && track) {
        g_gameSetupCurrent.flags |= GAMESETUP_FLAG_INTRO;
        view->setup = track;
        view->trackSegment = 0;
    }
    g_gameRunningPlayers = 4;
    gameTicks = 1;
    gameTicksF = 1.0f;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    viewSetCurrent(&view->viewport);
    currentCamera = view;
    const u32 drawsBefore = nullOutputDrawsSeen();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        hudSetFade(0.5f);
        hudSetLetterbox(1.0f);
        for (PlayerRecord& p : players) {
            currentPlayer = &p;
            hudUpdate();
            hudDraw();
        }
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws/iteration"] =
        static_cast<double>(nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    g_gameSetupCurrent.flags &= ~GAMESETUP_FLAG_INTRO;
    view->setup = savedSetup;
    view->trackSegment = savedSegment;
    g_gameRunningPlayers = savedPlayers;
    currentPlayer = savedCurrent;
    hudSetFade(1.0f);
    hudSetLetterbox(0.0f);
    nullOutputRecord(recording);
    nullOutputClearCalls();
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["caption"] = intro && track ? 1 : 0;
}
BENCHMARK(BM_HudDrawFourPlayers)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Every notice slot of four players in use (ordinary notices, titles and pickup lines, none
// ending during the run), stepped and drawn in each player's view on the null device with its
// draws counted, not recorded. The queue shows what it shows in play: its three newest shown,
// the others waiting behind them (stepped, not drawn), and every pickup line. "shown" counts
// the notices drawn per player. "allocs" counts the heap allocations inside the loop (0).
// Compare with BM_FrameSampleLevel: the budget is 1% of it.
void BM_HudNoticesFull(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0) || !playerGet(0)->view) {
        state.SkipWithError("no flow world");
        return;
    }
    const i32 savedPlayers = g_gameRunningPlayers;
    g_gameRunningPlayers = 4;
    gameTicks = 1;
    gameTicksF = 1.0f;
    hudSetFade(1.0f);
    static const i32 KINDS[] = {2, 3, 4, 7};
    for (i32 p = 0; p < 4; ++p) {
        hudResetNotices(p);
        for (i32 i = 0; i < HUD_NOTICE_SLOTS; ++i) {
            const i32 kind = KINDS[i % 4];
            HudNotice* n = nullptr;
            if (kind == HUD_NOTICE_PICKUP) {
                hudAddPickupNotice(p, "Picked up: a notice of the benchmark", 0.0f);
                n = &g_hudPlayers[p].notices[i];
            } else {
                n = hudAddNotice(p, kind, "A notice of the benchmark that wraps onto a second line", 0.0f);
            }
            if (n) n->duration = 1.0e9f;
        }
    }
    // The queue brings its notices in as in play, each 0.2 s after the one before.
    for (i32 i = 0; i < 60; ++i) hudNoticeStep();
    i32 shown = 0;
    for (const HudNotice& n : g_hudPlayers[0].notices) shown += (n.flags & HUD_NOTICE_SHOWN) ? 1 : 0;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    CameraRecord* view = playerGet(0)->view;
    viewSetCurrent(&view->viewport);
    const u32 drawsBefore = nullOutputDrawsSeen();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        hudNoticeStep();
        for (i32 p = 0; p < 4; ++p) hudDrawNotices(&g_hudPlayers[p]);
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws/iteration"] =
        static_cast<double>(nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    for (i32 p = 0; p < 4; ++p) hudResetNotices(p);
    g_gameRunningPlayers = savedPlayers;
    nullOutputRecord(recording);
    nullOutputClearCalls();
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["shown"] = shown;
}
BENCHMARK(BM_HudNoticesFull)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The remote-camera monitor of a camera that is switched on, in a 1920 x 1080 view: one
// step of the interference and the picture (three rectangles per pixel row) on null.
void BM_HudCameraInterference1080(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0) || !playerGet(0)->view) {
        state.SkipWithError("no flow world");
        return;
    }
    const i32 savedPlayers = g_gameRunningPlayers;
    g_gameRunningPlayers = 1;
    Viewport view = playerGet(0)->view->viewport;
    view.x0 = view.y0 = 0;
    view.x1 = 1919;
    view.y1 = 1079;
    view.width = 1920;
    view.height = 1080;
    viewSetCurrent(&view);
    hudNoiseReset();
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    const u32 drawsBefore = nullOutputDrawsSeen();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        hudNoiseStep();
        hudDrawCameraViewForTests(0);
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws/iteration"] =
        static_cast<double>(nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    viewSetCurrent(&playerGet(0)->view->viewport);
    g_gameRunningPlayers = savedPlayers;
    nullOutputRecord(recording);
    nullOutputClearCalls();
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_HudCameraInterference1080)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The ammunition row of a 32-round clip (two rows of 16 on the pistol strip) with 9 rounds
// left, pulsing, and all 8 thrown-off cartridges in flight, drawn in the sample level's view
// on null with its draws counted, not recorded. "allocs": heap allocations inside the loop (0).
void BM_HudWeaponRow32(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0) || !playerGet(0)->view) {
        state.SkipWithError("no flow world");
        return;
    }
    static ChrRecord chr;
    std::memset(static_cast<void*>(&chr), 0, sizeof chr);
    chr.handB.gun = 6;
    chr.handB.loaded[1] = 9;
    chr.ammo[1] = 40;
    PlayerRecord* p = playerGet(0);
    PlayerRecord* savedCurrent = currentPlayer;
    currentPlayer = p;
    viewSetCurrent(&p->view->viewport);
    g_hudPlayers[0].reticleValue = 1.0f;
    gameTicks = 0;  // the thrown cartridges stay in flight
    gameTicksF = 0.0f;
    PlayerGunHand hand = p->gunHand[1];
    hand.fired = 1;
    hand.fireMode = 0;
    for (i32 i = 0; i < HUD_EJECTED_SLOTS; ++i) hudDrawWeaponRowForTests(&chr, &hand, &chr.handB, 0, 1, 32);
    hand.fired = 0;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    const u32 drawsBefore = nullOutputDrawsSeen();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) hudDrawWeaponRowForTests(&chr, &hand, &chr.handB, 0, 1, 32);
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws/iteration"] =
        static_cast<double>(nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    std::memset(g_hudEjected, 0, sizeof g_hudEjected);
    currentPlayer = savedCurrent;
    gameTicks = 1;
    gameTicksF = 1.0f;
    nullOutputRecord(recording);
    nullOutputClearCalls();
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_HudWeaponRow32)->Iterations(2000)->Unit(benchmark::kMicrosecond);
// One tick of player record 0 on the running sample level, its character and the 53 others
// stand-ins bound to the level's records (a posed model instance each) so that the level of
// detail walks all of them. "allocs" counts the heap allocations inside the loop (0).
// Compare with BM_FrameSampleLevel: the budget is 2% of it.
void BM_PlayerTick(benchmark::State& state) {
    PlayerRecord* r = flowBenchWorld() ? playerGet(0) : nullptr;
    if (!r || !chrRecords()) {
        state.SkipWithError("no flow world");
        return;
    }
    static ChrStandIns standIns;
    standIns.bind(0);
    for (i32 i : standIns.bound) {
        standIns.bodies[i].position[0] = 3.0f + static_cast<f32>(i % 9) * 4.0f;
        standIns.bodies[i].position[2] = 5.0f;
    }
    ChrRecord* recs = chrRecords();
    PropRecord* savedBody = r->chrProp;
    if (!r->chrProp) r->chrProp = recs[0].obj;
    PlayerRecord* savedCurrent = currentPlayer;
    CameraRecord* savedCamera = currentCamera;
    const i32 savedTicks = gameTicks;
    currentPlayer = r;
    currentCamera = playerGetView(r);
    gameTicks = 1;
    gameTicksF = 1.0f;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) playerTick();
    const std::uint64_t allocs = benchAllocCount() - heap;
    r->chrProp = savedBody;
    const size_t characters = standIns.bound.size();
    standIns.unbind();
    currentPlayer = savedCurrent;
    currentCamera = savedCamera;
    gameTicks = savedTicks;
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_PlayerTick)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The locomotion of one running, strafing player on the running sample level: the driver's
// cycle choice, speed smoothing, turn and cycle speed, then root motion. The power aim is on
// so that the stick at 30 degrees picks the strafe blend ("strafing" 1 when it does). "allocs"
// counts the heap
// allocations inside the loop (0). Compare with BM_FrameSampleLevel: the budget is 0.5% of it.
void BM_PlayerLocomotion(benchmark::State& state) {
    PlayerRecord* r = flowBenchWorld() ? playerGet(0) : nullptr;
    if (!r || !r->chrProp) {
        state.SkipWithError("no flow world");
        return;
    }
    PlayerRecord* savedCurrent = currentPlayer;
    const i32 savedTicks = gameTicks;
    currentPlayer = r;
    gameTicks = 1;
    gameTicksF = 1.0f;
    const u32 savedMode = r->moveMode, savedFlags = r->flags, savedFlags2 = r->flags2;
    r->moveMode = PLAYER_MOVE_NORMAL;
    r->flags = 0;
    r->flags2 |= 0x8000u;  // aiming a power: the stick strafes
    const f32 forward = 0.866f, side = -0.5f;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        playerUpdateMoveAnims(forward, side);
        playerRootMotion();
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["strafing"] = static_cast<double>(playerInStrafeMode());
    r->moveMode = savedMode;
    r->flags = savedFlags;
    r->flags2 = savedFlags2;
    currentPlayer = savedCurrent;
    gameTicks = savedTicks;
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_PlayerLocomotion)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The steering of one player on the running sample level with the stick held forward and to
// the side: the sticks read through the control map, the turning step, the camera focus and
// the camera set-up choice (the aim camera's values), with the configuration lookups of each
// tick. "allocs" counts the heap allocations inside the loop (0). Compare with
// BM_FrameSampleLevel: the budget is 0.5% of it.
void BM_PlayerSteering(benchmark::State& state) {
    PlayerRecord* r = flowBenchWorld() ? playerGet(0) : nullptr;
    if (!r || !r->chrProp || !r->view) {
        state.SkipWithError("no flow world");
        return;
    }
    PlayerRecord* savedCurrent = currentPlayer;
    CameraRecord* savedCamera = currentCamera;
    const i32 savedTicks = gameTicks;
    currentPlayer = r;
    currentCamera = r->view;
    gameTicks = 1;
    gameTicksF = 1.0f;
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[r->controller]];
    const CtrlRecord savedPad = pad;
    pad.axis[1] = 0.5f;
    pad.axis[2] = 0.8f;
    pad.axis[3] = 0.2f;
    const f32 savedFacing = r->facing;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        f32 look[2], move[2];
        playerReadSticks(look, move);
        playerUpdateSteering(look, move, r->moveStick, r->lookOutput);
        playerUpdateCameraFocus(r);
        playerUpdateCameraSetup();
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["aimCamera"] = r->view->setup.get() == camSetupAddress(7) ? 1.0 : 0.0;
    pad = savedPad;
    r->facing = savedFacing;
    currentPlayer = savedCurrent;
    currentCamera = savedCamera;
    gameTicks = savedTicks;
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_PlayerSteering)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// From the game's main to the first frame of the sample level: the module start-up, the
// level start with its loading bar, and that frame. Each run ends the level it started.
void BM_LevelStartSampleLevel(benchmark::State& state) {
    if (!flowBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        if (!flowBenchStartSampleLevel()) {
            state.SkipWithError("the sample level did not start");
            return;
        }
        appRender3DEnvironment();  // its first frame
        state.PauseTiming();
        cpuMainEnd();
        g_frameState = 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStartSampleLevel)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for the medical facility (its budget: 0.5 s).
void BM_LevelStartMedicalFacility(benchmark::State& state) {
    if (!flowBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        if (!flowBenchStartLevel("60")) {
            state.SkipWithError("the medical facility did not start");
            return;
        }
        appRender3DEnvironment();
        state.PauseTiming();
        cpuMainEnd();
        g_frameState = 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStartMedicalFacility)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Moving bodies ---------------------------------------------------------------------

// Crates of the sample set (definition 12) as moving bodies in the running sample level's
// second room (floor at 1): a pile of nx x nz x ny, and jointed ones hanging beside it. The
// world is put back after each measurement, so the other frame benchmarks see the level as
// it was.
struct MotionBenchWorld {
    struct Start {
        PropRecord* prop;
        f32 at[3];
        f32 yaw;
    };
    std::vector<Start> made;

    u32 crate(f32 x, f32 y, f32 z, f32 yaw) {
        const f32 at[3] = {x, y, z}, angles[3] = {0, yaw, 0};
        PropRecord* p = propCreate(12, at, angles, 0, 0);
        if (!p) return 0;
        made.push_back({p, {x, y, z}, yaw});
        const u32 h = motionAlloc(p);
        if (!h) return 0;
        p->motion = h;
        start(made.back());
        return h;
    }
    static void start(const Start& s) {
        PropRecord* p = s.prop;
        for (i32 k = 0; k < 3; ++k) p->position[k] = s.at[k];
        p->rotationMode = 1;
        p->pitch = p->roll = 0.0f;
        p->yaw = p->yaw2 = s.yaw;
        p->room = 2;
        p->roomCount = 1;
        p->rooms[0] = 2;
        motionSleep(p->motion);
        motionStart(p->motion, p, 0.05f, 0.002f, 0.5f, 0.1f, -1, 0);
        motionWake(p->motion);
    }
    void pile(i32 nx, i32 ny, i32 nz) {
        for (i32 y = 0; y < ny; ++y)
            for (i32 x = 0; x < nx; ++x)
                for (i32 z = 0; z < nz; ++z)
                    crate(11.0f + 1.02f * static_cast<f32>(x), 1.0f + 1.12f * static_cast<f32>(y),
                          1.0f + 1.02f * static_cast<f32>(z), 0.0f);
    }
    void settle() { propAssignRooms(); }
    void restore() {
        for (const Start& s : made)
            if (s.prop->motion) start(s);
    }
    ~MotionBenchWorld() {
        for (const Start& s : made) propFree(s.prop);
        propAssignRooms();
    }
};

// One tick of every awake body from the same start each time; contacts and sub-steps are
// reported.
void runMotionTicks(benchmark::State& state, MotionBenchWorld& w) {
    gameTicks = 1;
    gameTicksF = 1.0f;
    w.settle();
    i32 contacts = 0, substeps = 0, awake = 0;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        state.PauseTiming();
        w.restore();
        awake = motionAwakeCount();
        state.ResumeTiming();
        motionUpdate();
        contacts = motionLastContactCount();
        substeps = motionLastSubSteps();
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["contacts"] = contacts;
    state.counters["sub-steps"] = substeps;
    state.counters["awake"] = awake;
    w.restore();
}

// 50 awake crates in a 5 x 5 x 2 pile (about 200 contacts): under 1 ms, no allocation.
void BM_MotionPile50(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    MotionBenchWorld w;
    w.pile(5, 2, 5);
    runMotionTicks(state, w);
}
BENCHMARK(BM_MotionPile50)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Every record in use: a pile filling the pool (about 500 contacts, the pool's size) and ten
// of its crates jointed to the world: under 2 ms a pass.
void BM_MotionFull(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    MotionBenchWorld w;
    w.pile(8, 2, 8);
    while (motionHasFree() && w.crate(11.0f + 1.5f * static_cast<f32>(w.made.size() % 6), 3.5f,
                                      9.0f, 0.3f * static_cast<f32>(w.made.size()))) {
    }
    for (i32 k = 0; k < 10 && k < static_cast<i32>(w.made.size()); ++k) {
        const PropRecord* p = w.made[static_cast<size_t>(k)].prop;
        const Vector3 top = {p->position[0], p->position[1] + 1.2f, p->position[2]};
        motionJointCreate(p->motion, 0, &top);
    }
    runMotionTicks(state, w);
    state.counters["bodies"] = MOTION_MAX - (motionHasFree() ? 2 : 1);
    motionJointsClear();
}
BENCHMARK(BM_MotionFull)->Iterations(100)->Unit(benchmark::kMicrosecond);

// 190 bodies all asleep: the step has nothing to do (under 0.05 ms).
void BM_MotionAsleep(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    MotionBenchWorld w;
    while (w.crate(11.0f + static_cast<f32>(w.made.size() % 8), 1.0f, 1.0f + static_cast<f32>(w.made.size() / 8) * 0.3f,
                   0.0f)) {
    }
    for (const MotionBenchWorld::Start& s : w.made) motionSleep(s.prop->motion);
    gameTicks = 1;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) motionUpdate();
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["awake"] = motionAwakeCount();
}
BENCHMARK(BM_MotionAsleep)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The sample level's own bodies as a frame finds them (the crates, the lamp swinging on its
// joint): one pass each. Compare with BM_FrameSampleLevel: the budget is 3% of it.
void BM_MotionSampleBodies(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    if (motionJointCount() == 0) levelSampleHangChainLamp();  // the pile benchmarks clear the joints
    const i32 savedTicks = gameTicks;
    gameTicks = 1;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) motionUpdate();
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["awake"] = motionAwakeCount();
    state.counters["joints"] = motionJointCount();
    gameTicks = savedTicks;
}
BENCHMARK(BM_MotionSampleBodies)->Iterations(600)->Unit(benchmark::kMicrosecond);

// ---- The AI frame -----------------------------------------------------------------------------

// The sample level filled to 54 characters: the player, the level's people and more of body 0
// at its pads, each going home to another pad. Taken apart again by the destructor.
struct AiBenchCrowd {
    std::vector<i32> slots;
    AiBenchCrowd() {
        const i32 players = g_gameSetupCurrent.playerCount, pads = padGetCount();
        for (i32 slot = players; slot < chrRecordCount() && pads > 0; ++slot) {
            if (chrRecords()[slot].obj) continue;
            const i32 pad = slot % pads;
            ChrRecord* chr = chrRecordOf(chrSpawn(0, 0, slot, 0, 0, 0, 0, padGetIdByNumber(pad), 1, 0, 0));
            if (!chr) continue;
            chrSetAiSide(chr);
            chr->behaviour[0] = chr->pendingBehaviour[0] = 0x40;  // return
            chr->homePad = (pad + 3) % pads;
            aiActiveAdd(chr);
            slots.push_back(slot);
        }
        keptSlots = aiSlotCount();
        aiSetSlotCount(chrRecordCount() - players);
    }
    ~AiBenchCrowd() {
        for (i32 slot : slots) {
            ChrRecord* chr = &chrRecords()[slot];
            aiActiveRemove(chr);
            propFree(chr->obj.get());
            chrBindSlot(slot, nullptr);
            std::memset(static_cast<void*>(chr), 0, sizeof *chr);
        }
        aiSetSlotCount(keptSlots);
    }
    i32 keptSlots = 0;
};

// A 32-bit digest of what the AI frame leaves on its characters: places, headings, behaviour
// words, steps and flags, pads and move points, speeds, head and look points, and the tracks of
// their models. Two builds of the AI frame that read the same digest left the same state.
u32 aiFrameDigest() {
    u32 h = 2166136261u;
    auto mix = [&h](const auto&... fields) {
        auto bytes = [&h](const void* p, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 16777619u;
        };
        (bytes(&fields, sizeof fields), ...);
    };
    for (i32 slot = 0; slot < chrRecordCount(); ++slot) {
        const ChrRecord* c = &chrRecords()[slot];
        const PropRecord* o = c->obj.get();
        if (!o) continue;
        mix(o->position, o->yaw, o->yaw2, o->flags, c->behaviour, c->step, c->flags1, c->flags2, c->flags3,
            c->moveMode, c->curPad, c->nextPad, c->aiPos, c->speedNow, c->moveSpeed2, c->turnDiff, c->moveTurnDiff,
            c->headPos, c->lookPos);
        if (const ModelInstance* in = o->model.get())
            mix(in->trackA.animId, in->trackA.speed, in->trackA.time, in->trackB.animId, in->trackB.speed,
                in->trackB.time, in->blendValue);
    }
    return h;
}

// One AI frame of 54 characters: the AI update of each AI character and the early, global
// and late ticks, without the animation and drawing around them. Compare with
// BM_FrameSampleLevel: the budget is 5% of it. "allocs" counts the heap allocations (0);
// "digest" the state the frames left (the same in every build that changes only their speed).
void BM_AiFrame(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    AiBenchCrowd crowd;
    gameTicks = 1;
    gameTicksF = 1.0f;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        aiEarlyTick();
        for (i32 slot = g_gameSetupCurrent.playerCount; slot < chrRecordCount(); ++slot)
            if (PropRecord* o = chrRecords()[slot].obj.get()) aiUpdate(o);
        aiGlobalTick();
        aiLateTick();
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["characters"] = aiActiveCount();
    state.counters["digest"] = aiFrameDigest();
}
BENCHMARK(BM_AiFrame)->Iterations(600)->Unit(benchmark::kMicrosecond);

// A message through every stage of the chain (pre-handler, own handler, kind handler,
// behaviour handler, default handler) for each of 54 characters.
i32 benchOwnHandler(PropRecord*, u32, void*, i32) { return AIMSG_GO_ON; }
void BM_AiSendMessage(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    AiBenchCrowd crowd;
    std::vector<ChrRecord> kept(chrRecords(), chrRecords() + chrRecordCount());
    for (i32 slot = 0; slot < chrRecordCount(); ++slot) {
        ChrRecord* chr = &chrRecords()[slot];
        chr->msgHandler = benchOwnHandler;
        chr->kind |= 0x40;  // a provoked kind: its kind handler looks at every message
        chr->behaviour[0] = 0x1;  // fighting: a behaviour with a handler
    }
    DamageRecord d{};
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state)
        for (i32 slot = 0; slot < chrRecordCount(); ++slot)
            if (PropRecord* o = chrRecords()[slot].obj.get())
                benchmark::DoNotOptimize(aiSendMessage(o, AIMSG_DAMAGE, &d, 0));
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    for (i32 slot = 0; slot < chrRecordCount(); ++slot) {
        ChrRecord* chr = &chrRecords()[slot];
        chr->msgHandler = kept[static_cast<size_t>(slot)].msgHandler;
        chr->kind = kept[static_cast<size_t>(slot)].kind;
        chr->behaviour[0] = kept[static_cast<size_t>(slot)].behaviour[0];
    }
}
BENCHMARK(BM_AiSendMessage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- Projectiles --------------------------------------------------------------------------
#include "weapon/shot.h"

namespace {

// The bullets trace their step against the room every tick and keep their place, so the
// look-ahead stays stored and each step compares with it.
void shotBenchFly(ProjectileRecord* r) {
    const Vector3 step = {r->vel.x * 0.25f, r->vel.y * 0.25f, r->vel.z * 0.25f};
    Vector3 p, n;
    benchmark::DoNotOptimize(shotTraceSegment(r, &step, &p, &n, 0));
}

// A full pool on the sample level: 20 bullets in room 1 heading for its walls, 30 thrown
// things and 20 explosions, through the early tick. Compare with BM_FrameSampleLevel: the
// budget is 2% of its frame. "allocs" counts the heap allocations inside the loop (0).
void BM_ShotTick70(benchmark::State& state) {
    if (!flowBenchWorld() || !shotPool) {
        state.SkipWithError("no flow world");
        return;
    }
    shotLevelRestart();
    shotSetUpdateForTests(3, shotBenchFly);
    for (i32 i = 0; i < 20; ++i) {
        const Vector3 at = {1.0f + 0.4f * static_cast<f32>(i), 1.5f, 5.0f};
        const Vector3 dir = {i % 2 ? 0.6f : -0.6f, 0.0f, 0.8f};
        shotCreate(3, &at, &dir, 1.0f, nullptr, nullptr, 0, 0, 1, 0, -1, 0.0f);
    }
    for (i32 i = 0; i < 30; ++i) {
        const Vector3 at = {5.0f, 0.5f, 5.0f}, dir = {0, 0, 0};
        shotCreate(45, &at, &dir, 0.0f, nullptr, nullptr, 0, 0, 1, 0, -1, 0.0f);
    }
    for (i32 i = 0; i < 20; ++i) shotAlloc(SHOT_TYPE_EXPLOSION)->room = 1;
    shotTick();  // the look-aheads
    const u64 allocs = benchAllocCount();
    for (auto _ : state) shotTick();
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
    shotSetUpdateForTests(3, nullptr);
    shotLevelRestart();
}
BENCHMARK(BM_ShotTick70)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Allocation when the class is full: each takes the oldest record, releases it and appends
// it; constant time and no heap allocation.
void BM_ShotAllocRecycle(benchmark::State& state) {
    if (!flowBenchWorld() || !shotPool) {
        state.SkipWithError("no flow world");
        return;
    }
    shotLevelRestart();
    for (i32 i = 0; i < 20; ++i) shotAlloc(3);
    const u64 allocs = benchAllocCount();
    for (auto _ : state) benchmark::DoNotOptimize(shotAlloc(3));
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
    shotLevelRestart();
}
BENCHMARK(BM_ShotAllocRecycle)->Unit(benchmark::kNanosecond);

// ---- Checkpoints ------------------------------------------------------------------------------

// The sample level grown to a full house: every character slot holds a character from the
// level's definitions and placed crates bring the props to 300.
bool checkpointBenchWorld() {
    if (!flowBenchWorld()) return false;
    static bool grown = false;
    if (grown) return true;
    grown = true;
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d || !d->spawnDefs || d->spawnDefCount <= 0 || d->placementCount <= 0) return false;
    for (i32 i = 0; i < chrRecordCount(); ++i) {
        const ChrSpawnDef* def = &d->spawnDefs[i % d->spawnDefCount];
        i32 body = 0, type = 0;
        lvGetSpawnCharType(def->i(3), &body, &type);
        if (aiAllocSlot(def, def->i(2), static_cast<u32>(body), static_cast<u32>(type), 1, 0, 0) < 0) break;
    }
    for (i32 i = 0; propCount() < 300 && i < 400; ++i) {
        const f32 pos[3] = {2.0f + static_cast<f32>(i % 20) * 0.4f, 0.0f, 2.0f + static_cast<f32>(i / 20) * 0.4f};
        const f32 rot[3] = {0, 0, 0};
        lvPlaceObject(&d->placementRows[0], pos, rot, 0);
    }
    // Twenty characters with a script of their own waiting a long time (the shared pak's idle
    // script), kept on their waiting lists.
    for (i32 i = 0, scripts = 0; i < chrRecordCount() && scripts < 20; ++i) {
        ChrRecord* c = &chrRecords()[i];
        if (!c->obj || chrIsPlayer(c)) continue;
        const u32 id = vmAlloc(c->obj.get());
        if (!id) break;
        vmLaunchScriptById(id, 4);
        vmSetWait(vmLookup(id), VM_WAIT_TIME, static_cast<u32>(gameLevelTicks) + 100000u);
        VmChrScripts* lists = aiScriptLists(c);
        if (lists->runningCount + lists->waitingCount >= VM_CHR_SCRIPTS) {
            vmFree(id);
            continue;
        }
        lists->waiting[lists->waitingCount++] = id;
        ++scripts;
    }
    return true;
}

void BM_SaveTakeCheckpoint(benchmark::State& state) {
    if (!checkpointBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    saveTakeCheckpoint();  // the first one may settle characters still to be set up
    const u64 allocsBefore = benchAllocCount();
    u32 taken = 0;
    for (auto _ : state) taken += saveTakeCheckpoint();
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocsBefore);
    state.counters["taken"] = static_cast<double>(taken) / static_cast<double>(state.iterations());
    state.counters["bytes"] = saveGetHeader()->size;
    i32 scripts = 0;
    for (i32 i = 0; i < chrRecordCount(); ++i)
        if (chrRecords()[i].obj) scripts += aiScriptLists(&chrRecords()[i])->waitingCount + aiScriptLists(&chrRecords()[i])->runningCount;
    state.counters["scripts"] = scripts;
    state.counters["characters"] = aiSlotCount();
    state.counters["props"] = propCount();
}
BENCHMARK(BM_SaveTakeCheckpoint)->Unit(benchmark::kMicrosecond);

// The placement at an animation's end for every character of the full house in one frame: each
// plays the sample's short walk (animation 78) and is put where it ends, on its floor and its
// nearest pad. The positions go back after each frame so that every frame places them alike.
// The budget is 1% of BM_FrameSampleLevel. In the game only the script commands 34 and 35 place
// an object so, once for each script that runs one in the frame: at most the 50 script machines,
// and on the sample level one (the talk's guard), so this is the worst a frame can hold.
void BM_VmApplyAnimEnd(benchmark::State& state) {
    if (!checkpointBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    constexpr i32 WALK = 78;
    std::vector<PropRecord*> people;
    std::vector<f32> at;
    for (i32 i = 0; i < chrRecordCount(); ++i) {
        PropRecord* o = chrRecords()[i].obj.get();
        if (!o || chrIsPlayer(&chrRecords()[i]) || animPlay(o, WALK, 0.0f, 1.0f) < 0) continue;
        people.push_back(o);
        at.insert(at.end(), o->position, o->position + 3);
    }
    const u64 allocsBefore = benchAllocCount();
    for (auto _ : state) {
        for (PropRecord* o : people) vmApplyAnimEnd(o);
        for (size_t i = 0; i < people.size(); ++i) std::memcpy(people[i]->position, &at[i * 3], 12);
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocsBefore);
    state.counters["characters"] = static_cast<double>(people.size());
}
BENCHMARK(BM_VmApplyAnimEnd)->Unit(benchmark::kMicrosecond);

// Twenty lines through the speech routine of the scripts on the sample level's guard (the
// level's two spoken lines with sounds, in turn), the script's speech queue asked before each to
// prepare the line's voice for the routine to take over. Nothing is allocated once the queue is
// set up. "prepared" is the share of lines whose voice the queue could start: the null audio
// device of the benchmarks starts none.
void BM_ChrSpeakCore(benchmark::State& state) {
    if (!flowBenchWorld()) {
        state.SkipWithError("no flow world");
        return;
    }
    constexpr i32 LINES[2] = {9000, 9001};
    PropRecord* guard = nullptr;
    for (i32 i = 0; i < chrRecordCount() && !guard; ++i)
        if (chrRecords()[i].obj && !chrIsPlayer(&chrRecords()[i])) guard = chrRecords()[i].obj.get();
    const u32 id = vmAlloc(nullptr);
    lvVm* vm = vmLookup(id);
    VmSpeechQueue* queue = vm ? vmSpeechQueueAlloc(id) : nullptr;
    const i32 samples[2] = {soundLevelSample(LINES[0]), soundLevelSample(LINES[1])};
    if (!guard || !queue || samples[0] < 0 || samples[1] < 0) {
        state.SkipWithError("no guard, speech queue or line samples");
        if (vm) vmFree(id);
        return;
    }
    vm->speechQueue = queue;
    queue->count = 2;
    queue->sounds[0] = samples[0], queue->sounds[1] = samples[1];
    i64 prepared = 0, lines = 0;
    const u64 allocsBefore = benchAllocCount();
    for (auto _ : state) {
        for (i32 i = 0; i < 20; ++i) {
            queue->next = i & 1;
            queue->count = queue->next + 1;
            vmSpeechQueuesTick();  // the queue starts the line's voice
            prepared += queue->playing;
            chrSpeakCore(vm, guard, static_cast<u32>(LINES[i & 1]), 15.0f, nullptr, 0, -1.0f);
            ++lines;
        }
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocsBefore);
    state.counters["prepared"] = static_cast<double>(prepared) / static_cast<double>(lines);
    vmFree(id);
}
BENCHMARK(BM_ChrSpeakCore)->Unit(benchmark::kMicrosecond);

// Time spent inside the checkpoint's handlers while a retry restores them: each handler is
// wrapped in a clock for the benchmark. The level restart around the restore is not counted.
double s_restoreSeconds;
SaveHandlerFn s_restoreReal[SAVE_HANDLER_SLOTS];
template <u32 Slot> void timedHandler(SaveContext* ctx) {
    const auto t0 = std::chrono::steady_clock::now();
    s_restoreReal[Slot](ctx);
    if (ctx->mode == 0) s_restoreSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
template <u32... S> void wrapHandlers(std::integer_sequence<u32, S...>) {
    ((s_restoreReal[S] = saveDefaultHandler(S), saveSetHandler(S, s_restoreReal[S] ? timedHandler<S> : nullptr)), ...);
}

void BM_SaveRestore(benchmark::State& state) {
    if (!checkpointBenchWorld() || !saveTakeCheckpoint()) {
        state.SkipWithError("no checkpoint");
        return;
    }
    wrapHandlers(std::make_integer_sequence<u32, SAVE_HANDLER_SLOTS>());
    for (auto _ : state) {
        s_restoreSeconds = 0;
        gameRetryLevel(1);
        // The restart counts down first: frames until the level plays again.
        for (int i = 0; i < 400 && (g_gameState != GAME_STATE_PLAYING || i < 2); ++i) appRender3DEnvironment();
        nullOutputClearCalls();
        state.SetIterationTime(s_restoreSeconds);
    }
    for (u32 s = 0; s < SAVE_HANDLER_SLOTS; ++s) saveSetHandler(s, saveDefaultHandler(s));
    state.counters["playing"] = g_gameState == GAME_STATE_PLAYING;
    state.counters["characters"] = aiSlotCount();
    state.counters["props"] = propCount();
}
BENCHMARK(BM_SaveRestore)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The HUD's edge panels of four players over the running sample level: the prompts (all seven
// shown), the power meter with a selected power, the camera indicator sliding, the portraits
// of the tracked characters (as many as the level's AI answers for, at most 16 a view) and the
// open quick-select overlay, on the null device with its draws counted, not recorded.
// "allocs" counts the heap allocations inside the loop (0). Compare with BM_FrameSampleLevel:
// the budget is 1% of it.
u32 g_benchPromptIds[HUD_PROMPTS] = {11, 12, 13, 14, 15, 16, 17};
void benchPrompts(u32 out[HUD_PROMPTS]) {
    for (i32 i = 0; i < HUD_PROMPTS; ++i) out[i] = g_benchPromptIds[i];
}

void BM_HudPanelsFourPlayers(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0) || !playerGet(0)->view) {
        state.SkipWithError("no flow world");
        return;
    }
    static PlayerRecord players[4];
    CameraRecord* view = playerGet(0)->view;
    for (i32 i = 0; i < 4; ++i) {
        players[i] = *playerGet(0);
        players[i].playerNum = i;
        players[i].psi.power = PSI_HEALING;
    }
    const i32 savedPlayers = g_gameRunningPlayers;
    PlayerRecord* savedCurrent = currentPlayer;
    g_gameRunningPlayers = 4;
    gameTicks = 1;
    gameTicksF = 1.0f;
    hudSetFade(1.0f);
    hudSetPromptSourceForTests(benchPrompts);
    for (i32 i = 0; i < 40; ++i) {
        gameLevelTicks += 1;
        currentPlayer = &players[0];
        hudPromptsUpdate();
    }
    currentPlayer = &players[0];
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    viewSetCurrent(&view->viewport);
    currentCamera = view;
    const u32 drawsBefore = nullOutputDrawsSeen();
    const std::uint64_t heap = benchAllocCount();
    i32 mode = 0;
    for (auto _ : state) {
        mode = (mode + 1) % 3;
        for (PlayerRecord& p : players) {
            currentPlayer = &p;
            gameTicks = 1;
            hudPromptsUpdate();
            hudDrawPrompts();
            hudDrawPowerMeter();
            hudDrawCharacterPortraits();
            hudCameraIndicatorSetMode(mode);
            hudDrawCameraIndicator();
        }
        currentPlayer = &players[0];
        inventoryOverlay()->closeTimer = 1.5f;
        ingamemenuInventoryTick();
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws/iteration"] =
        static_cast<double>(nullOutputDrawsSeen() - drawsBefore) / static_cast<double>(state.iterations());
    ingamemenuCommand(INVENTORY_CLOSE);
    hudSetPromptSourceForTests(nullptr);
    hudPromptsReset();
    g_gameRunningPlayers = savedPlayers;
    currentPlayer = savedCurrent;
    nullOutputRecord(recording);
    nullOutputClearCalls();
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_HudPanelsFourPlayers)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The power update of the primary player holding charm on guard A, its loop sounds, and the
// charm notice of 54 characters, over the running sample level. The notice goes to characters
// with an object (the character update's callers), so the level's live characters take the 54
// notices in turn, each one a message to the character. "allocs" counts the heap allocations
// inside the loop (0). Compare with BM_FrameSampleLevel: the budget is 0.5% of it.
void BM_PsiUpdate(benchmark::State& state) {
    PlayerRecord* p = flowBenchWorld() ? playerGet(0) : nullptr;
    ChrRecord* chrs = chrRecords();
    if (!p || !chrs || !chrs[1].obj) {
        state.SkipWithError("no flow world");
        return;
    }
    PlayerRecord* savedCurrent = currentPlayer;
    const PsiState saved = p->psi;
    currentPlayer = p;
    p->psi.level[PSI_CHARM] = 1;
    psiSelectPower(&p->psi, PSI_CHARM);
    playerSetPowerTarget(chrs[1].obj.get());
    gameTicks = 1;
    gameTicksF = 1.0f;
    ChrRecord* live[CHR_RECORDS];
    i32 liveCount = 0;
    for (i32 i = 0; i < chrRecordCount() && liveCount < CHR_RECORDS; ++i)
        if (chrs[i].obj) live[liveCount++] = &chrs[i];
    ChrRecord* notices[54];
    for (i32 i = 0; i < 54; ++i) notices[i] = live[i % liveCount];
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        ++gameLevelTicks;
        p->psi.energy = 1.0f;
        psiUpdate(&p->psi, 1, 0);
        for (ChrRecord* c : notices) psiCharmNotifyChr(c);
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["charm"] = p->psi.charmStrength;
    state.counters["live"] = liveCount;
    psiUpdate(&p->psi, 0, 0);
    playerClearPowerTarget();
    p->psi = saved;
    currentPlayer = savedCurrent;
}
BENCHMARK(BM_PsiUpdate)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A crate with a body held by telekinesis (the grip, its decay and the hold joint rebuilt) and
// ten more objects decaying after their grip, over the running sample level. "allocs" counts the
// heap allocations inside the loop (0). Compare with BM_FrameSampleLevel: the budget is 0.3% of it.
void BM_TkHold(benchmark::State& state) {
    PlayerRecord* p = flowBenchWorld() ? playerGet(0) : nullptr;
    PropRecord* crate = nullptr;
    PropRecord* loose[10] = {};
    i32 looseCount = 0;
    for (i32 i = 0; p && i < propCount(); ++i) {
        PropRecord* o = propGetByIndex(i);
        if (!o || !propIsLive(o) || o->type != 1) continue;
        if (!crate && o->motion) crate = o;
        else if (!o->motion && looseCount < 10) loose[looseCount++] = o;
    }
    if (!crate) {
        state.SkipWithError("no crate with a body");
        return;
    }
    PlayerRecord* savedCurrent = currentPlayer;
    const PsiState saved = p->psi;
    currentPlayer = p;
    psiSelectPower(&p->psi, PSI_TELEKINESIS);
    playerSetPowerTarget(crate);
    gameTicks = 1;
    gameTicksF = 1.0f;
    const std::uint64_t heap = benchAllocCount();
    i32 event = 1;
    for (auto _ : state) {
        ++gameLevelTicks;
        p->psi.energy = 1.0f;
        psiTelekinesis(&p->psi, event, psiPowerDef(PSI_TELEKINESIS));
        event = 2;
        psiTkDecayBody(crate, 0);
        for (i32 k = 0; k < looseCount; ++k) {
            loose[k]->tkStrength = PSI_TK_FULL;
            psiTkWobbleProp(loose[k], 0);
        }
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    state.counters["loose"] = looseCount;
    psiTelekinesis(&p->psi, 0, psiPowerDef(PSI_TELEKINESIS));
    for (i32 k = 0; k < looseCount; ++k) {
        loose[k]->tkStrength = 0.0f;
        propSetCallback(loose[k], PSI_TK_SLOT_DECAY, nullptr);
    }
    crate->tkStrength = 0.0f;
    propSetCallback(crate, PSI_TK_SLOT_DECAY, nullptr);
    playerClearPowerTarget();
    p->psi = saved;
    currentPlayer = savedCurrent;
}
BENCHMARK(BM_TkHold)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Four terminals of the running sample level painted in one frame, on the null device with
// draws counted, not recorded: the yard office's and three more of the same definition, each
// with its page typing and its window open. Every run starts them from the same state (each as
// freshly installed from one seed of the generator, the definition's icons at their starting
// places, the level clock at one value), whatever ran before it; the yard office's own state,
// the icons, the clock and the generator are given back at the end. Compare with
// BM_FrameSampleLevel: the budget is 3% of its frame. "allocs" counts the heap allocations
// inside the loop (0).
void BM_TermPaint4(benchmark::State& state) {
    PropRecord* real = nullptr;
    for (i32 i = 0; flowBenchWorld() && i < propCount() && !real; ++i)
        if (PropRecord* p = propGetByIndex(i); p && propIsLive(p) && termStateOf(p)) real = p;
    TerminalDef* def = termGetDefinition();
    if (!real || !def) {
        state.SkipWithError("no terminal on the sample level");
        return;
    }
    static PropRecord extra[3];
    static bool extrasMade = false;  // their records are taken once from the level's pool
    static TerminalState realSaved;
    static TerminalIcon iconsSaved[64];
    const i32 icons = def->icons ? (def->iconCount < 64 ? def->iconCount : 64) : 0;
    std::memcpy(&realSaved, termStateOf(real), sizeof realSaved);
    if (icons) std::memcpy(iconsSaved, def->icons.get(), sizeof(TerminalIcon) * static_cast<size_t>(icons));
    const u64 savedRand = randState;
    const u32 savedLevelTicks = gameLevelTicks;
    PropRecord* terms[4] = {real, &extra[0], &extra[1], &extra[2]};
    termRestoreDef(def);
    randSeed(81);
    gameLevelTicks = 1000;
    for (i32 i = 0; i < 4; ++i) {
        PropRecord* t = terms[i];
        if (i > 0 && !extrasMade) {
            *t = *real;
            t->ext = nullptr;
            t->handle = real->handle + static_cast<u32>(i);
        }
        if (TerminalState* s = termStateOf(t)) std::memset(s, 0, sizeof *s);
        termBehaviourInstall(t, real->placement.get());
    }
    extrasMade = true;
    for (PropRecord* t : terms)
        if (TerminalState* s = termStateOf(t)) {
            s->idleTicks = 0;
            if (TerminalPage* page = s->page.get()) page->mask = 3;
        }
    gameTicks = 1;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    nullOutputClearCalls();
    std::uint64_t draws = 0;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        termFrameBegin();
        for (PropRecord* t : terms) {
            TerminalState* s = termStateOf(t);
            if (s && s->typingDone) s->typingDone = 0, s->typed = 0.0f;
            termPropUpdate(t, 0);
            termPropPaint(t, 0);
        }
        // The null device's list of calls grows with every draw: emptied each frame as a frame's
        // end does, so that its growth is not counted as the screens'.
        draws += nullOutputDrawsSeen();
        nullOutputClearCalls();
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws/iteration"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(allocs);
    nullOutputRecord(recording);
    nullOutputClearCalls();
    for (PropRecord& e : extra)
        for (i32 slot : {0, 4, 8, 12}) propSetCallback(&e, slot, nullptr);
    std::memcpy(termStateOf(real), &realSaved, sizeof realSaved);
    if (icons) std::memcpy(def->icons.get(), iconsSaved, sizeof(TerminalIcon) * static_cast<size_t>(icons));
    randState = savedRand;
    gameLevelTicks = savedLevelTicks;
}
BENCHMARK(BM_TermPaint4)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// One terminal's input and hover over a desktop of 32 windows and 64 icons, the cursor
// sweeping across it with the button going down and up.
void BM_TermInput(benchmark::State& state) {
    static TerminalStyle style = {};
    static TerminalZone zones[32];
    static TerminalIcon icons[64];
    static TerminalPage page = {0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, nullptr, nullptr, 0};
    static Ptr32<TerminalPage> pages[1] = {&page};
    static TerminalDef def = {};
    style.hoverDecay = 0.9f;
    style.headerHeight = 12;
    for (i32 i = 0; i < 32; ++i) zones[i] = {(i % 8) * 30, (i / 8) * 60 + 12, (i % 8) * 30 + 40, (i / 8) * 60 + 60, 0, 6000 + i, nullptr};
    for (i32 i = 0; i < 64; ++i) {
        const i32 z = i % 32;
        icons[i] = {z, zones[z].x0 + 10 + (i / 32) * 16, zones[z].y0 + 20, 410, 6000 + (i + 1) % 32, i % 4, 0, 0, 0, 0, 0};
    }
    def = {&style, nullptr, zones, 32, icons, 64, nullptr, nullptr, nullptr, nullptr, nullptr, pages, 1};
    TerminalDef* saved = termSetDefinition(&def);
    termRestoreDef(&def);
    static PropRecord prop;
    prop = {};
    prop.handle = 1u << 22 | 7;
    termBehaviourInstall(&prop, nullptr);
    TerminalState* s = termStateOf(&prop);
    if (!s) {
        termSetDefinition(saved);
        state.SkipWithError("no terminal record");
        return;
    }
    s->page = &page;
    s->idleTicks = 0;
    gameTicks = 1;
    i32 k = 0;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        s->cursorX = static_cast<f32>(4 + (k * 7) % 248);
        s->cursorY = static_cast<f32>(4 + (k * 13) % 248);
        const i32 event = k % 16 == 0 ? 3 : (k % 16 == 8 ? 1 : 2);
        termDragInput(s, event, 1);
        termPropInput(&prop, 1);
        termHoverTick(&prop, 1);
        ++k;
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    termSetDefinition(saved);
    for (i32 slot : {0, 4, 8, 12}) propSetCallback(&prop, slot, nullptr);
}
BENCHMARK(BM_TermInput)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- The player's gun and the projectile lights ---------------------------------------------------
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "fx/fxlight.h"
#include "host/null/null_output.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "weapon/shot.h"
#include "weapon/shotlight.h"

namespace {

constexpr u32 FIRST_PERSON_VIEW = 0x2000000;  // the player's first-person view flag

// The player armed with `weapon` and aiming in first person, its hands run until hand 1 is ready.
bool armPlayer(i32 weapon) {
    PlayerRecord* p = playerGet(0);
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    if (!chr) return false;
    currentPlayer = p;
    chr->gunOwned[weapon] = 1;
    for (u32& a : chr->ammo) a = 40;
    chr->weapon = weapon;
    p->aiming = 1;
    p->flags |= FIRST_PERSON_VIEW;
    gameTicks = 1;
    gameTicksF = 1.0f;
    for (i32 i = 0; i < 200 && p->gunHand[1].state != GUN_STATE_READY; ++i) gunPlayerTick();
    return p->gunHand[1].state == GUN_STATE_READY;
}

void disarmPlayer() {
    PlayerRecord* p = playerGet(0);
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    if (!chr) return;
    chr->weapon = 0;
    p->aiming = 0;
    p->flags &= ~FIRST_PERSON_VIEW;
    for (i32 i = 0; i < 200 && p->gunHand[1].state != GUN_STATE_NONE; ++i) gunPlayerTick();
}

}  // namespace

void BM_GunPlayerTick(benchmark::State& state) {
    if (!flowBenchWorld() || !armPlayer(5)) {
        state.SkipWithError("no armed player on the sample level");
        return;
    }
    const u64 allocs = benchAllocCount();
    for (auto _ : state) gunPlayerTick();
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
    disarmPlayer();
}
BENCHMARK(BM_GunPlayerTick)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// 20 light-giving shots fired by the player's character, 200 queries around them.
void BM_ShotNearestLights(benchmark::State& state) {
    PlayerRecord* p = flowBenchWorld() ? playerGet(0) : nullptr;
    PropRecord* me = p ? p->chrProp.get() : nullptr;
    if (!me || !shotPool) {
        state.SkipWithError("no flow world");
        return;
    }
    shotLevelRestart();
    for (i32 i = 0; i < 20; ++i) {
        const Vector3 at = {me->position[0] + 0.1f * static_cast<f32>(i), me->position[1] + 1.0f, me->position[2]};
        const Vector3 dir = {1, 0, 0};
        shotCreate(26, &at, &dir, 0.0f, me, chrRecordOf(me), 0, 0, me->room, 0, -1, 0.0f);
    }
    FxLightEntry* out[3];
    const u64 allocs = benchAllocCount();
    for (auto _ : state)
        for (i32 q = 0; q < 200; ++q) {
            const f32 at[3] = {me->position[0] + 0.01f * static_cast<f32>(q), me->position[1] + 1.0f, me->position[2] + 0.5f};
            shotNearestLights(0, 0, at, me->room, out);
            benchmark::DoNotOptimize(out[0]);
        }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
    shotLevelRestart();
}
BENCHMARK(BM_ShotNearestLights)->Unit(benchmark::kMicrosecond);

// The first-person pass with the rifle in hand (its scope running), on the null device with
// its draws counted, not recorded; "draws" is what one pass hands to the device.
void BM_GunDrawFirstPerson(benchmark::State& state) {
    if (!flowBenchWorld() || !armPlayer(3) || !playerGet(0)->view) {
        state.SkipWithError("no armed player on the sample level");
        return;
    }
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    // A frame lists, poses and lights the gun in the player's own room as the pass finds it.
    bossFrame();
    CameraRecord* saved = currentCamera;
    currentPlayer = playerGet(0);
    currentCamera = playerGet(0)->view;
    // The scope at rest: zoomed in below 13.5 degrees the pass would draw nothing.
    const f32 savedFov = currentCamera->fov;
    currentCamera->fov = 60.0f;
    nullOutputClearCalls();
    gunDrawFirstPerson();
    state.counters["draws"] = static_cast<double>(nullOutputDrawsSeen());  // of one pass
    nullOutputClearCalls();
    const u64 allocs = benchAllocCount();
    for (auto _ : state) {
        gunDrawFirstPerson();
        nullOutputClearCalls();  // the null device's call log would grow without end
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
    currentCamera->fov = savedFov;
    currentCamera = saved;
    nullOutputRecord(recording);
    disarmPlayer();
}
BENCHMARK(BM_GunDrawFirstPerson)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The player on the running sample level with the pistol raised in room 1, looking down the
// room at a field of crates (enough to bring the objects of its visible rooms to 300, as the
// free object slots allow): the view the target scans measure. The crates go again, the
// player is put back and disarmed when it ends.
struct ScanField {
    static constexpr i32 WANTED = 300;
    PlayerRecord* r = nullptr;
    PlayerRecord* savedCurrent = currentPlayer;
    CameraRecord* savedCamera = currentCamera;
    Vector3 savedPos{};
    f32 savedFacing = 0.0f;
    std::vector<PropRecord*> crates;
    i32 visible = 0;  // objects in the view's visible rooms
    bool ok = false;
    ScanField() {
        r = flowBenchWorld() ? playerGet(0) : nullptr;
        if (!r || !r->chrProp || !r->view || !armPlayer(5)) return;
        savedPos = r->pos;
        savedFacing = r->facing;
        const Vector3 at = {5.0f, 0.0f, 0.8f};
        playerSetPosition(r, &at, 1);
        r->facing = r->turnAngle = r->chrProp->yaw = r->chrProp->yaw2 = 0.0f;
        for (i32 f = 0; f < 3; ++f) {
            bossFrame();
            nullOutputClearCalls();
        }
        const i32 room = r->chrProp->room;
        i32 n = 0;
        propCollisionList(room, &n);
        for (i32 i = 0; n + static_cast<i32>(crates.size()) < WANTED && i < 400; ++i) {
            const f32 pos[3] = {1.0f + 0.45f * static_cast<f32>(i % 18), 0.0f, 3.0f + 0.3f * static_cast<f32>(i / 18)};
            PropRecord* c = propCreate(12, pos, nullptr, 0, 0);
            if (!c) break;
            crates.push_back(c);
        }
        for (i32 f = 0; f < 3; ++f) {
            bossFrame();
            nullOutputClearCalls();
        }
        currentPlayer = r;
        currentCamera = r->view;
        for (i32 k = 0; k < CAM_ROOM_SLOTS; ++k) {
            if (!r->view->roomVisible[k]) continue;
            i32 m = 0;
            propCollisionList(k, &m);
            visible += m;
        }
        gameTicks = 1;
        gameTicksF = 1.0f;
        ok = true;
    }
    // False (the benchmark skipped) without the field.
    bool ready(benchmark::State& state) const {
        if (!ok) state.SkipWithError("no armed player on the sample level");
        return ok;
    }
    // The timed loop of one scan step, the heap allocations inside it counted as "allocs" (0).
    template <typename F> static void run(benchmark::State& state, F step) {
        const std::uint64_t heap = benchAllocCount();
        for (auto _ : state) step();
        state.counters["allocs"] = static_cast<double>(benchAllocCount() - heap);
    }
    ~ScanField() {
        for (PropRecord* c : crates) propFree(c);
        if (r && ok) {
            playerSetPosition(r, &savedPos, 1);
            r->facing = savedFacing;
            disarmPlayer();
        }
        playerTargetReset();
        currentPlayer = savedCurrent;
        currentCamera = savedCamera;
    }
};

// The target scan's collect phase over the crate field, one call per iteration: every object
// of the visible rooms tested, at most 50 listed. "candidates" is what it listed, "visible" the
// objects it walked; "allocs" counts heap allocations inside the loop (0). The budget is 1% of
// BM_FrameSampleLevel.
void BM_PlayerTargetScan(benchmark::State& state) {
    ScanField field;
    if (!field.ready(state)) return;
    ScanField::run(state, [] {
        playerTargetReset();
        playerTargetScan();
    });
    state.counters["candidates"] = playerTargetCandidateCount();
    state.counters["visible"] = field.visible;
}
BENCHMARK(BM_PlayerTargetScan)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The scan's ranking phase over the 50 candidates the collect phase listed in the crate field
// (screen scores, the sort, the eight markers), one call per iteration. Budget: 1% of
// BM_FrameSampleLevel together with the collect phase.
void BM_PlayerTargetScanRank(benchmark::State& state) {
    ScanField field;
    if (!field.ready(state)) return;
    playerTargetReset();
    playerTargetScan();
    const i32 listed = playerTargetCandidateCount();
    ScanField::run(state, [] {
        playerTargetSetPhaseForTests(2);
        playerTargetScan();
    });
    state.counters["candidates"] = listed;
    state.counters["markers"] = playerTargetMarkerCount();
}
BENCHMARK(BM_PlayerTargetScanRank)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The first-person scan's collect step over the crate field, one per iteration: the objects
// near the crosshair, at most 70 entries, sorted. "entries" is what it collected. Budget: 0.5%
// of BM_FrameSampleLevel.
void BM_PlayerFirstPersonScan(benchmark::State& state) {
    ScanField field;
    if (!field.ready(state)) return;
    ScanField::run(state, [] {
        playerTargetReset();
        PropRecord* found = nullptr;
        benchmark::DoNotOptimize(playerFirstPersonTargetScan(0.0f, 0.0f, &found));
    });
    state.counters["entries"] = playerFirstPersonScanEntryCount();
}
BENCHMARK(BM_PlayerFirstPersonScan)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The reading page of the sample level's note, its first page shown at full fade on the null
// device (recording off): the two framed boxes and the page's lines. Budget: 0.3% of
// BM_FrameSampleLevel, no allocation.
void BM_ReadableDrawPage(benchmark::State& state) {
    PlayerRecord* r = flowBenchWorld() ? playerGet(0) : nullptr;
    PropRecord* note = nullptr;
    for (i32 i = 0; r && i < propGetCount() && !note; ++i)
        if (PropRecord* p = propGetByIndex(i); p && propIsLive(p) && p->def == 45) note = p;
    if (!r || !note || !r->view) {
        state.SkipWithError("no note on the sample level");
        return;
    }
    PlayerRecord* savedCurrent = currentPlayer;
    CameraRecord* savedCamera = currentCamera;
    const u32 savedMode = r->moveMode;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    currentPlayer = r;
    currentCamera = r->view;
    gameTicks = 1;
    gameTicksF = 1.0f;
    readableUse(note, 0);
    readableOnArrive(1);
    r->moveMode = PLAYER_MOVE_READING;
    for (i32 i = 0; i < 80; ++i) readableDrawPage();  // faded in
    nullOutputClearCalls();
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) readableDrawPage();
    const std::uint64_t allocs = benchAllocCount() - heap;
    state.counters["draws"] = static_cast<double>(nullOutputDrawsSeen()) / static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(allocs);
    readableExit();
    r->moveMode = savedMode;
    readableReset();
    nullOutputRecord(recording);
    currentPlayer = savedCurrent;
    currentCamera = savedCamera;
}
BENCHMARK(BM_ReadableDrawPage)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// ---- Level 60 ------------------------------------------------------------------------------

#include "character/chrspeech.h"
#include "enemy/ai.h"
#include "levels/lv60.h"
#include "lv/lvservices.h"

namespace {

// Every watch of the medical facility on the tick list (those that finish added back each
// frame), four characters of the running sample level tagged as its guards and doctors.
void BM_Lv60Tick(benchmark::State& state) {
    if (!flowBenchWorld() || !playerGet(0)) {
        state.SkipWithError("no flow world");
        return;
    }
    static const LvTickFn WATCHES[] = {
        lv60Weakness,  lv60Voice,          lv60DoorRemark,  lv60HealHint,      lv60CellWatch,  lv60HealProgress,
        lv60MoveWatch, lv60GuardCheck,     lv60Exit1040,    lv60Pad1002,       lv60Pad1004,    lv60Pad1046,
        lv60Pad1089,   lv60SurgeryReminder, lv60Corridor,   lv60Lift,          lv60MarkTick,
    };
    static const char tags[4][5] = {"GUAR", "FATG", "DOC1", "DOC2"};
    u32 savedTags[4] = {};
    ChrSpawnDef* defs[4] = {};
    for (i32 i = 1, k = 0; i < chrRecordCount() && k < 4; ++i) {
        ChrRecord* c = &chrRecords()[i];
        ChrSpawnDef* d = const_cast<ChrSpawnDef*>(static_cast<const ChrSpawnDef*>(c->def.get()));
        if (!c->obj || !d) continue;
        bool seen = false;
        for (i32 j = 0; j < k; ++j) seen |= defs[j] == d;
        if (seen) continue;
        defs[k] = d;
        savedTags[k] = d->w[0];
        d->w[0] = lv60Tag(tags[k]);
        ++k;
    }
    const i32 savedLevel = g_gameRunningLevel;
    const u64 savedFlags = aiGlobalFlagsGet();
    g_gameRunningLevel = LEVEL_MEDICAL;
    lv60Preload();
    lv60Start();
    gameTicks = 1;
    gameTicksF = 1.0f;
    currentPlayer = playerGet(0);
    i32 tagged = 0;
    for (const auto& t : tags) tagged += chrFindByTag(lv60Tag(t)) ? 1 : 0;
    const std::uint64_t heap = benchAllocCount();
    for (auto _ : state) {
        for (LvTickFn w : WATCHES) lvTickAdd(w);
        lv60Tick();
        lvTickRun();
        lv60CallGuards(2000);
        chrSpeechStop(playerGet(0)->chrProp.get());
    }
    const std::uint64_t allocs = benchAllocCount() - heap;
    lvTickClear();
    aiGlobalFlagsSet(savedFlags);
    g_gameRunningLevel = savedLevel;
    for (i32 k = 0; k < 4; ++k)
        if (defs[k]) defs[k]->w[0] = savedTags[k];
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["tagged"] = tagged;
    if (allocs) state.SkipWithError("the level's tick allocated from the heap");
}
BENCHMARK(BM_Lv60Tick)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- A frame's shots against the characters --------------------------------------------------
#include "bg/bg.h"
#include "character/chrmove.h"
#include "character/chrrayhit.h"
#include "core/mem.h"

namespace {

// Twenty shots of one frame as the bullets trace them on the running sample level: each segment
// walks the rooms it crosses, every listed object's box is tested first and a character's body
// by its parts' triangles (the box skipped). The player fires at each character of the level in
// turn, at the chest and a little beside it, past the target to twice its distance. Its budget
// is 2% of BM_FrameSampleLevel.
//
// The world is its own: the level is started afresh and run a frame on a stepped clock, so the
// player and the characters stand where the level places them, posed as its first frame poses
// them, whatever ran before. The animation gives a body a new pose every frame: the timed
// frames take two fixed poses of each body in turn (the frame's, and the same a millimetre
// higher), so a frame's first shot at a body works out its posed bounds, its later shots read
// them back.
// The timed work, a function of its own so that an instruction count can pick it out.
[[gnu::noinline]] i32 frameShots(i32 room, const Vector3* from, const Vector3* delta, i32 shots, i32 exclude) {
    i32 hits = 0;
    for (i32 s = 0; s < shots; ++s) {
        Vector3 p, n;
        hits += bgRayCastObjects(room, &from[s], &delta[s], 0, &p, &n, nullptr, exclude, 32, 0) != nullptr;
    }
    return hits;
}

void BM_FrameShotsChrHits(benchmark::State& state) {
    if (!flowBenchWorld() || !flowBenchStartSampleLevel() || !playerGet(0) || !playerGet(0)->chrProp.get()) {
        state.SkipWithError("no flow world");
        return;
    }
    const u32 recordingBefore = nullOutputRecording();
    nullOutputRecord(0);
    SteppedClock clock;
    clock.ns = 1000000000ull;
    hostSetTestClock(SteppedClock::read, &clock);
    PropRecord* me = playerGet(0)->chrProp.get();
    PropRecord* targets[CHR_RECORDS] = {};
    i32 count = 0, parts = 0;
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* c = chrSlotProp(slot);
        if (!c || c == me || !c->model || !c->model->model) continue;
        targets[count++] = c;
        parts += c->model->model->partCount;
    }
    // Each body's bones after a frame, and the same pose a millimetre higher, in memory the
    // records can point at.
    appRender3DEnvironment();
    nullOutputClearCalls();
    hostSetTestClock(nullptr, nullptr);
    nullOutputRecord(recordingBefore);
    Ptr32<f32> poses[CHR_RECORDS][2] = {}, framePose[CHR_RECORDS] = {};
    i32 posed = 0;
    for (i32 t = 0; t < count; ++t) {
        ModelInstance* in = targets[t]->model.get();
        framePose[t] = in->boneMatrices;
        poses[t][0] = poses[t][1] = framePose[t];
        const i32 bones = in->model->skin;
        if (bones <= 0 || !in->boneMatrices) continue;
        posed += (targets[t]->flags & PROP_FLAG_POSED) != 0;
        const u32 bytes = static_cast<u32>(bones) * sizeof(Matrix4);
        for (Ptr32<f32>& pose : poses[t]) {
            Matrix4* copy = static_cast<Matrix4*>(memAllocAlign(16, bytes, MEM_LEVEL));
            std::memcpy(copy, in->boneMatrices.get(), bytes);
            if (&pose == &poses[t][1])
                for (i32 b = 0; b < bones; ++b) copy[b].m[13] += 0.001f;
            pose = reinterpret_cast<f32*>(copy);
        }
    }
    if (!count) {
        state.SkipWithError("no character on the sample level");
        return;
    }
    constexpr i32 SHOTS = 20;
    Vector3 from[SHOTS], delta[SHOTS];
    const Vector3 eye = {me->position[0], me->position[1] + 1.5f, me->position[2]};
    for (i32 s = 0; s < SHOTS; ++s) {
        const PropRecord* t = targets[s % count];
        const f32 aside = static_cast<f32>(s / count % 3 - 1) * 0.2f;
        from[s] = eye;
        delta[s] = {(t->position[0] + aside - eye.x) * 2.0f, (t->position[1] + 1.3f - eye.y) * 2.0f,
                    (t->position[2] - eye.z) * 2.0f};
    }
    constexpr u32 EXCLUDE = 2 | 16;  // room objects and the shot's source, as a bullet's step
    const u32 ownerFlags = me->flags;
    me->flags &= ~0x60u;             // the shooter's own body never stops its shot
    i32 hits = 0, frame = 0;
    const u64 allocs = benchAllocCount();
    for (auto _ : state) {
        const i32 pose = frame++ & 1;
        for (i32 t = 0; t < count; ++t) targets[t]->model->boneMatrices = poses[t][pose];
        hits += frameShots(me->room, from, delta, SHOTS, static_cast<i32>(EXCLUDE));
        benchmark::ClobberMemory();
    }
    const u64 heap = benchAllocCount() - allocs;  // before the counters' own
    me->flags = ownerFlags;
    for (i32 t = 0; t < count; ++t) targets[t]->model->boneMatrices = framePose[t];
    state.counters["characters"] = count;
    state.counters["parts"] = parts;
    state.counters["posed"] = posed;
    state.counters["hits/frame"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["heap allocs"] = static_cast<double>(heap);
}
BENCHMARK(BM_FrameShotsChrHits)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
