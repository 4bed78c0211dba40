// One frame of the front end's menus in texture mode: the tick (its state, the widget
// update, the backdrop's flips, the paint request) and the draw, which paints the backdrop,
// a screen of ten items and the pointer into the menu texture and shows it. The null
// device's draw recording is off, so the figure is the game's own work. Beside it, the listing
// of 30 profile folders that the profile screen does.
#include "bench/bench_memory.h"
#include <benchmark/benchmark.h>

#include "alloc_count.h"
#include "bench_device.h"
#include "bench_folder.h"
#include "datakit/profile.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/rtpaint.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/backdrop.h"
#include "frontend/credits.h"
#include "frontend/frontend.h"
#include "frontend/levelselect.h"
#include "frontend/profilescreen.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/stats.h"
#include "host/null/file_null.h"
#include "host/null/null_output.h"
#include "host/win.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"
#include "platform/win32_main.h"

namespace {

void buildTen(Widget*) {
    widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
    for (i32 i = 0; i < 10; ++i) widgetAddItem("Option", i, 0, 6.0f, nullptr, nullptr);
}
const ScreenClass TEN = {buildTen, nullptr, nullptr, nullptr};

// One front-end frame in texture mode with `screen` open.
void frontendFrames(benchmark::State& state, const ScreenClass* screen) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    benchFreshGameMemory();
    memdbReset(MEMDB_FRONTEND);
    memsbReset(MEMSB_FRONTEND);
    emReset();   // the texture table, in the level memory just emptied
    if (g_currentMode.width == 0) g_currentMode = {640, 480, 60};
    textReset();
    viewInit();
    viewReset();
    g_gameSetupCurrent.level = g_gameRunningLevel = LEVEL_MENUS;
    widgetKitInit(WIDGET_KIT_EFFECTS | WIDGET_KIT_TEXTURE);
    static ScreenStack stack;
    screenStackInit(&stack, 0);
    g_frontend.root = guiContextInitFirst(nullptr, &stack, nullptr);
    g_frontend.languageCopy = static_cast<u32>(winLanguage);
    g_frontend.state = FRONTEND_MENUS;
    frontendSetMode(2);
    backdropReset();
    widgetOpenScreen(g_frontend.root, screen);
    frameStepF = 1.0f;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    for (int i = 0; i < 1000; ++i) {   // the screen opens, the texture is painted, the panels flip
        rtpaintClear();
        memsbFrameReset();
        frontendTick();
        frontendDraw();
    }
    Widget* shown = g_frontend.root->focus;
    // One frame recorded: what the frame really draws, so a screen that paints nothing shows.
    nullOutputClearCalls();
    nullOutputRecord(NULL_RECORD_DRAWS);
    rtpaintClear();
    memsbFrameReset();
    frontendTick();
    frontendDraw();
    state.counters["draws"] = static_cast<double>(nullDraws().size());
    nullOutputRecord(0);
    nullOutputClearCalls();
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) {
        ++stepTotal;
        rtpaintClear();
        memsbFrameReset();
        frontendTick();
        frontendDraw();
        nullOutputClearCalls();  // the device's list of calls would grow without end
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - before);
    state.counters["items"] = shown ? static_cast<double>(shown->itemCount) : 0.0;
    state.counters["textureMode"] = static_cast<double>(guiContexts[0].textureMode);
    nullOutputRecord(recording);
    nullOutputClearCalls();
    guiSetRenderModeAll(0, 0);
    g_frontend.root = nullptr;
    memReset();
}
void BM_FrontendFrameTextureMode(benchmark::State& state) { frontendFrames(state, &TEN); }
BENCHMARK(BM_FrontendFrameTextureMode);

// The level select's frame: the carousel draws its four entries into the menu texture. The
// carousel lists what profile 0 has reached: here the first five levels, one of them on show.
void BM_CarouselDraw(benchmark::State& state) {
    static ProfileNameEntry entry;
    const PlayerProfile saved = g_profiles[0];
    g_profiles[0].nameEntry = &entry;
    g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] = 0xF;
    g_frontend.carouselSelection = 0;
    g_frontend.carouselDirection = CAROUSEL_STILL;
    frontendFrames(state, &frontendScreenTable[SCREEN_LEVEL_SELECT]);
    CarouselEntry entries[CAROUSEL_INDICES];
    i32 scroll[CAROUSEL_INDICES], scrollCount = 0;
    state.counters["entries"] = static_cast<double>(carouselContents(entries, scroll, &scrollCount));
    g_profiles[0] = saved;
}
BENCHMARK(BM_CarouselDraw);

// One credits frame: the backdrop's tick and the page step, then the draw of the backdrop, a
// full page (the first page of pairs) and the veils.
void BM_CreditsFrame(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    benchFreshGameMemory();
    memdbReset(MEMDB_FRONTEND);
    memsbReset(MEMSB_FRONTEND);
    emReset();
    if (g_currentMode.width == 0) g_currentMode = {640, 480, 60};
    textReset();
    viewInit();
    viewReset();
    g_gameSetupCurrent.level = g_gameRunningLevel = LEVEL_CREDITS;
    creditsReset();
    frameStepF = 1.0f;
    const u32 recording = nullOutputRecording();
    nullOutputRecord(0);
    g_credits.first = creditsPageEnd(0) + 1;   // a page of pairs, at full strength
    g_credits.clock = 1.5f;
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) {
        ++stepTotal;
        memsbFrameReset();
        if (g_credits.clock > 2.5f) g_credits.clock = 1.5f;   // stays on the full page
        creditsTick();
        creditsDraw();
        nullOutputClearCalls();
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - before);
    nullOutputRecord(recording);
    nullOutputClearCalls();
    memReset();
}
BENCHMARK(BM_CreditsFrame);

}  // namespace

// ---- Listing the profiles ---------------------------------------------------------------------

namespace {

// The profile screen's list filled from 30 profile folders on the null host (under 5 ms).
void BM_ProfileEnumerate30(benchmark::State& state) {
    BenchFolder folder;
    hostInit(0, nullptr);
    hostFileNullReset();
    hostFileNullClearProfilesRoot();
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Player %02d", i);
        if (!datakit::writeProfile("profiles", name, datakit::ProfileDesc{})) {
            state.SkipWithError("cannot write the profiles");
            return;
        }
    }
    for (auto _ : state) {
        const i32 n = profileListFill();
        if (n != 30) {
            state.SkipWithError("not every profile was listed");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
    hostFileNullClearProfilesRoot();
}
BENCHMARK(BM_ProfileEnumerate30)->Unit(benchmark::kMillisecond);

}  // namespace
