// The panel builder: a fresh panel of n items in rows of three and a scrolled area, built
// and freed (layout once per item: linear in n), and one rebuild of a 40-item panel with
// choices, which is what a panel rebuilt every frame costs. Then a whole frame of such a
// panel (update, with its clipping, and draw through the menu texture on the null device),
// and the front end's input update of a menu slot of 128 items, which allocates nothing.
#include <benchmark/benchmark.h>

#include "alloc_count.h"
#include "bench_device.h"
#include "core/font.h"
#include "core/mem.h"
#include "core/rtpaint.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontendinput.h"
#include "frontend/widget.h"
#include "host/null/null_output.h"
#include "game/game.h"
#include "platform/win32_frame.h"

namespace {

i32 s_items;
i32 s_bound = 1;

void buildRows(Widget*) {
    widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
    widgetAddItem("Title", 1000, WI_UNSELECTABLE, 5.0f, nullptr, nullptr);
    const i32 inRows = s_items / 2;
    widgetBeginRow(0, 0, 3);
    for (i32 i = 0; i < inRows; ++i) widgetAddItemEx("Cell", i, 0, 0.0f, 4.0f, nullptr, nullptr);
    widgetEndRow();
    widgetBeginScrollFixed(0.0f, 8);
    for (i32 i = inRows; i < s_items; ++i) widgetAddItem("Row", i, 0, 4.0f, nullptr, nullptr);
    widgetEndScrollArea();
}

void buildChoices(Widget*) {
    widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
    widgetBeginScrollFixed(0.0f, 10);
    for (i32 i = 0; i < 40; ++i) {
        widgetAddItem("Option", i, 0, 4.0f, nullptr, nullptr);
        widgetAddChoice("Off");
        widgetAddChoice("On");
        widgetAddChoice("Auto");
        itemBindIndex(&s_bound);
    }
    widgetEndScrollArea();
}

void buildScrolled(Widget*) {
    widgetBeginPanel(WP_REBUILD_EACH_FRAME, "", 60.0f, nullptr, nullptr);
    widgetAddItem("Title", 1000, WI_UNSELECTABLE, 6.0f, nullptr, nullptr);
    widgetBeginScrollFixed(0.0f, 10);
    for (i32 i = 0; i < 40; ++i) widgetAddItem("Option", i, i % 7 == 3 ? WI_GREYED : 0, 4.0f, nullptr, nullptr);
    widgetEndScrollArea();
}

const ScreenClass ROWS = {buildRows, nullptr, nullptr, nullptr};
const ScreenClass SCROLLED = {buildScrolled, nullptr, nullptr, nullptr};
const ScreenClass CHOICES = {buildChoices, nullptr, nullptr, nullptr};

// The front-end level's pools, on game memory of its own (no device is needed).
Widget* widgetBenchRoot(u32 kitFlags = 0) {
    static bool made = false;
    if (!made) {
        made = true;
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        if (g_currentMode.width == 0) g_currentMode = {640, 480, 60};
    }
    g_gameSetupCurrent.level = LEVEL_MENUS;
    widgetKitInit(kitFlags);
    return guiContextInitFirst(nullptr, nullptr, nullptr);
}

void BM_WidgetBuildPanel(benchmark::State& state) {
    Widget* root = widgetBenchRoot();
    s_items = static_cast<i32>(state.range(0));
    for (auto _ : state) {
        Widget* w = widgetCreate(root, &ROWS, WIDGET_SCREEN);
        benchmark::DoNotOptimize(w);
        widgetDestroy(w);
    }
    state.SetComplexityN(state.range(0));
    memReset();
}
BENCHMARK(BM_WidgetBuildPanel)->RangeMultiplier(2)->Range(10, 500)->Complexity(benchmark::oN);

void BM_WidgetRebuildWithChoices(benchmark::State& state) {
    Widget* root = widgetBenchRoot();
    Widget* w = widgetCreate(root, &CHOICES, WIDGET_SCREEN);
    widgetSelectId(w, 20);
    for (auto _ : state) widgetRebuild(w);
    state.counters["items"] = static_cast<double>(w->itemCount);
    memReset();
}
BENCHMARK(BM_WidgetRebuildWithChoices);

// One frame of an open 40-item panel scrolled half-way, rebuilt every frame: the update
// (rebuild, scroll step, clipping, keys) and the draw into the menu texture and onto the
// screen.
void BM_WidgetFrameTextureMode(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    textReset();
    Widget* root = widgetBenchRoot(WIDGET_KIT_TEXTURE);
    guiSetRenderModeAll(1, 0);
    Widget* w = widgetCreate(root, &SCROLLED, WIDGET_SCREEN);
    widgetSetFocus(root, w);
    widgetSetState(w, WS_OPEN);
    widgetSelectId(w, 20);
    widgetSetScrollTarget(w, 60.0f);
    widgetScrollSnap(w);
    frameStepF = 1.0f;
    viewInit();
    viewReset();   // the full-screen viewport the panels clip against
    size_t draws = 0;
    for (auto _ : state) {
        ++stepTotal;
        rtpaintClear();
        widgetUpdate(root);
        widgetPaintToTexture(root, widgetPaintRoot);
        widgetDrawRoot(root);
        draws = nullOutputDrawsSeen();
        nullOutputClearCalls();  // the recording would grow without end
    }
    state.counters["items"] = static_cast<double>(w->itemCount);
    state.counters["draws"] = static_cast<double>(draws);
    guiSetRenderModeAll(0, 0);
    memReset();
}
BENCHMARK(BM_WidgetFrameTextureMode);

FrontendMenuSlot s_slotBlock[4];
void build128(FrontendMenuSlot* slot) {
    for (i32 i = 0; i < FRONTEND_MENU_ITEMS; ++i)
        if (FrontendMenuItem* it = frontendMenuAddItem(slot)) it->id = static_cast<u16>(i), it->x = static_cast<u16>(i);
}
const FrontendMenuDef DEF128 = {build128, nullptr, 0, nullptr, nullptr};

void BM_FrontendInputUpdate128(benchmark::State& state) {
    g_gameSetupCurrent.level = LEVEL_MENUS;
    g_gameSetupCurrent.playerCount = 1;
    frontendInputReset();
    frontendInputs[0].slotBlock = s_slotBlock;
    frontendMenuRequestOpen(0, &DEF128);
    frontendInputUpdate();
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) frontendInputUpdate();
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - before);
    state.counters["items"] = static_cast<double>(frontendInputs[0].stack[0]->itemCount);
    frontendInputClearAll();
}
BENCHMARK(BM_FrontendInputUpdate128);

}  // namespace
