// Level 101 started by the flow fixture, the kit initialised as the front end does, and a
// root on controller 0 with a table of test screens whose builds each test can set.
#pragma once
#include "boss/flow_fixture.h"

#include <functional>

#include "core/gui.h"
#include "frontend/frontend.h"
#include "frontend/widget.h"
#include "sound/soundrecord.h"

constexpr i32 TEST_SCREEN_COUNT = 6;

inline std::function<void(Widget*)>& testScreenBuild(i32 n) {
    static std::function<void(Widget*)> builds[TEST_SCREEN_COUNT];
    return builds[n];
}
inline i32& testScreenUpdates(i32 n) {
    static i32 counts[TEST_SCREEN_COUNT];
    return counts[n];
}

template <i32 N> void testScreenBuildSlot(Widget* w) {
    if (testScreenBuild(N)) testScreenBuild(N)(w);
    else widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
}
template <i32 N> i32 testScreenUpdateSlot(Widget* w) {
    ++testScreenUpdates(N);
    return widgetIsActive(w);
}

inline const ScreenClass* testScreens() {
    static const ScreenClass rows[TEST_SCREEN_COUNT] = {
        {testScreenBuildSlot<0>, testScreenUpdateSlot<0>, nullptr, nullptr},
        {testScreenBuildSlot<1>, testScreenUpdateSlot<1>, nullptr, nullptr},
        {testScreenBuildSlot<2>, testScreenUpdateSlot<2>, nullptr, nullptr},
        {testScreenBuildSlot<3>, testScreenUpdateSlot<3>, nullptr, nullptr},
        {testScreenBuildSlot<4>, testScreenUpdateSlot<4>, nullptr, nullptr},
        {testScreenBuildSlot<5>, testScreenUpdateSlot<5>, nullptr, nullptr},
    };
    return rows;
}

class WidgetTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        for (i32 n = 0; n < TEST_SCREEN_COUNT; ++n) {
            testScreenBuild(n) = nullptr;
            testScreenUpdates(n) = 0;
        }
        startLevel(setupFor(LEVEL_MENUS));
        widgetKitInit(WIDGET_KIT_EFFECTS | WIDGET_KIT_TEXTURE);
        screenStackInit(&stack, 0);
        root = guiContextInitFirst(nullptr, &stack, nullptr);
        ASSERT_NE(root, nullptr);
        // The front end's tick drives the test root as it drives its own menus.
        g_frontend.root = root;
        g_frontend.state = FRONTEND_MENUS;
        g_frontend.mode = 2;
        soundRecordClear();
    }
    void TearDown() override {
        for (i32 n = 0; n < TEST_SCREEN_COUNT; ++n) testScreenBuild(n) = nullptr;
        FlowTest::TearDown();
    }

    static const ScreenClass* screen(i32 n) { return &testScreens()[n]; }
    Widget* shown() const { return root->focus; }
    // Runs frames until w is open (at most `limit`); the number run.
    int runUntilOpen(Widget* w, int limit = 60) {
        int n = 0;
        while (w->state != WS_OPEN && n < limit) runFrames(1), ++n;
        return n;
    }

    ScreenStack stack;
    Widget* root = nullptr;
};
