// The panel builder: a fresh panel of n items in rows of three and a scrolled area, built
// and freed (layout once per item: linear in n), and one rebuild of a 40-item panel with
// choices, which is what a panel rebuilt every frame costs.
#include <benchmark/benchmark.h>

#include "core/mem.h"
#include "frontend/widget.h"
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

const ScreenClass ROWS = {buildRows, nullptr, nullptr, nullptr};
const ScreenClass CHOICES = {buildChoices, nullptr, nullptr, nullptr};

// The front-end level's pools, on game memory of its own (no device is needed).
Widget* widgetBenchRoot() {
    static bool made = false;
    if (!made) {
        made = true;
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        if (g_currentMode.width == 0) g_currentMode = {640, 480, 60};
    }
    g_gameSetupCurrent.level = LEVEL_MENUS;
    widgetKitInit(0);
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

}  // namespace
