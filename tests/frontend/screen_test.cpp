// Screens over frames: opening, switching, going back, the stack and its cut, the opening
// and closing timings, the key block of a switch and back held while a screen opens.
#include "widget_fixture.h"

#include "core/ctrl.h"

namespace {

std::vector<const ScreenClass*> stackRows(const ScreenStack& s) {
    std::vector<const ScreenClass*> rows;
    for (i32 i = 0; i < s.count; ++i) rows.push_back(s.rows[i]);
    return rows;
}

}  // namespace


using WidgetScreens = WidgetTest;

// The default style waits 0.2 s, opens in 0.2 s and closes in 0.2 s; fades follow the
// square root of the openness while opening and the openness while closing.
TEST_F(WidgetScreens, OpensAfterItsDelayAndClosesOutOverItsClosingTime) {
    widgetOpenScreen(root, screen(0));
    Widget* a = shown();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, WS_WAITING);
    EXPECT_EQ(a->fade, 0.0f);
    runFrames(6);   // 0.1 s
    EXPECT_EQ(a->state, WS_WAITING);
    EXPECT_EQ(testScreenUpdates(0), 0);  // a waiting screen's own update does not run
    runFrames(6);   // 0.2 s: opening starts
    ASSERT_EQ(a->state, WS_OPENING);
    runFrames(3);   // 0.05 s of 0.2
    EXPECT_NEAR(a->openness, 0.25f, 1e-4f);
    EXPECT_NEAR(a->fade, 0.5f, 1e-4f);
    EXPECT_GT(testScreenUpdates(0), 0);
    runFrames(9);
    EXPECT_EQ(a->state, WS_OPEN);
    EXPECT_EQ(a->fade, 1.0f);

    widgetOpenScreen(root, screen(1));
    Widget* b = shown();
    ASSERT_NE(b, a);
    EXPECT_EQ(a->state, WS_CLOSING);
    runFrames(6);
    EXPECT_NEAR(a->openness, 0.5f, 1e-4f);
    EXPECT_NEAR(a->fade, 0.5f, 1e-4f);
    runFrames(7);
    EXPECT_EQ(widgetFindChild(root, screen(0)), nullptr);  // closed out and destroyed
    EXPECT_EQ(root->firstChild.get(), b);
    EXPECT_EQ(widgetCount(), 2);
}

TEST_F(WidgetScreens, SwitchingBackAtHalfOpennessTurnsAround) {
    widgetOpenScreen(root, screen(0));
    Widget* a = shown();
    runUntilOpen(a);
    widgetOpenScreen(root, screen(1));
    runFrames(6);
    ASSERT_EQ(a->state, WS_CLOSING);
    ASSERT_NEAR(a->openness, 0.5f, 1e-4f);
    widgetOpenScreen(root, screen(0));
    EXPECT_EQ(shown(), a);  // the same widget, not a new one
    EXPECT_EQ(a->state, WS_OPENING);
    EXPECT_NEAR(a->openness, 0.5f, 1e-4f);
    EXPECT_NEAR(a->stateTimer, 0.1f, 1e-4f);
    runFrames(3);
    EXPECT_NEAR(a->openness, 0.75f, 1e-4f);
    runFrames(3);
    EXPECT_EQ(a->state, WS_OPEN);
}

// Stack kind 0 keeps the selected row index with each screen it passes.
TEST_F(WidgetScreens, StackCutReopenAndBack) {
    auto list = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        for (i32 i = 0; i < 5; ++i) widgetAddItem(nullptr, i, 0, 5.0f, nullptr, nullptr);
    };
    for (i32 n = 0; n < 4; ++n) testScreenBuild(n) = list;
    widgetOpenScreen(root, screen(0));
    widgetSelectIndex(shown(), 3);
    widgetOpenScreen(root, screen(1));
    widgetOpenScreen(root, screen(2));
    EXPECT_EQ(stackRows(stack), (std::vector<const ScreenClass*>{screen(0), screen(1)}));
    EXPECT_EQ(stack.cursors[0], 3);

    widgetOpenScreen(root, screen(2));  // the shown screen: the stack stays as it was
    EXPECT_EQ(stackRows(stack), (std::vector<const ScreenClass*>{screen(0), screen(1)}));
    EXPECT_EQ(shown()->row.get(), screen(2));

    widgetOpenScreen(root, screen(3));
    widgetOpenScreen(root, screen(0));  // deeper in the stack: cut back to it
    EXPECT_EQ(stackRows(stack), std::vector<const ScreenClass*>{});
    runFrames(30);

    widgetOpenScreen(root, screen(1));
    widgetOpenScreen(root, screen(2));
    widgetBack(root);
    EXPECT_EQ(shown()->row.get(), screen(1));
    widgetBack(root);
    EXPECT_EQ(shown()->row.get(), screen(0));
    EXPECT_EQ(shown()->selectedRow, 3);   // the same widget, turned around while it closed
    EXPECT_EQ(stack.count, 0);

    runFrames(30);
    widgetBack(root);  // empty stack: every screen closes and none opens
    ASSERT_NE(root->firstChild.get(), nullptr);
    EXPECT_EQ(root->firstChild->state, WS_CLOSING);
    runFrames(13);
    EXPECT_EQ(root->firstChild.get(), nullptr);
    EXPECT_EQ(widgetCount(), 1);
}

TEST_F(WidgetScreens, BackRestoresTheSavedRowOfTheScreenBelow) {
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        for (i32 i = 0; i < 6; ++i) widgetAddItem(nullptr, 10 + i, 0, 5.0f, nullptr, nullptr);
    };
    widgetOpenScreen(root, screen(0));
    runFrames(30);
    widgetSelectIndex(shown(), 4);
    widgetOpenScreen(root, screen(1));
    runFrames(30);  // screen 0 is gone
    widgetBack(root);
    ASSERT_EQ(shown()->row.get(), screen(0));
    EXPECT_EQ(shown()->selectedId, 14);
    EXPECT_EQ(shown()->selected->highlight, 1.0f);
}

TEST_F(WidgetScreens, SwitchBlocksTheNineKeysForAFifthOfASecond) {
    GuiContext& ctx = guiContexts[0];
    for (f32& t : ctx.repeatTimers) t = 0.3f;
    widgetSwitchScreen(root, screen(0), -1);
    for (f32 t : ctx.repeatTimers) EXPECT_EQ(t, -0.2f);
}

// Back cannot close a screen that is still opening: while it is below the input threshold
// its update consumes the back button on its controller.
TEST_F(WidgetScreens, BackHeldWhileAScreenOpensIsConsumedUntilItIsOpen) {
    widgetOpenScreen(root, screen(0));
    Widget* a = shown();
    FlowInput hold;
    hold.down = {KEY_ESCAPE};
    runFrames({hold});
    int frames = 1;
    while (a->state != WS_OPEN && frames < 60) {
        EXPECT_EQ(ctrlButtonsHeld(0) & JOY_ESCAPE, 0u) << "frame " << frames;
        EXPECT_NE(ctrlRecords[0].held & JOY_ESCAPE, 0u);  // held all along
        runFrames(1), ++frames;
    }
    ASSERT_EQ(a->state, WS_OPEN);
    EXPECT_GE(frames, 24);
    runFrames(1);
    EXPECT_NE(ctrlButtonsHeld(0) & JOY_ESCAPE, 0u);
    FlowInput release;
    release.up = {KEY_ESCAPE};
    runFrames({release});
}

// A closing child is destroyed by its own update while its parent walks the children: the
// sibling after it is still updated in the same frame.
TEST_F(WidgetScreens, ChildAfterOneThatClosesOutIsStillUpdated) {
    widgetOpenScreen(root, screen(0));
    runFrames(30);
    widgetOpenScreen(root, screen(1));
    Widget* b = shown();
    runFrames(12);  // screen 0 is at openness 0 after this frame's update
    const int before = testScreenUpdates(1);
    const f32 timer = b->stateTimer;
    runFrames(1);
    EXPECT_EQ(widgetFindChild(root, screen(0)), nullptr);
    EXPECT_GT(testScreenUpdates(1) + (b->stateTimer != timer), before);
}

TEST_F(WidgetScreens, ThirtyFirstStackEntryIsRefused) {
    for (i32 i = 0; i < SCREEN_STACK_SIZE; ++i) {
        stack.rows[i] = screen(5);
        stack.cursors[i] = -1;
    }
    stack.count = SCREEN_STACK_SIZE;
    widgetSwitchScreen(root, screen(0), -1);
    widgetOpenScreen(root, screen(1));  // would push screen 0 as a 31st entry
    EXPECT_EQ(stack.count, SCREEN_STACK_SIZE);
    EXPECT_EQ(shown()->row.get(), screen(1));
    logFlush();
    EXPECT_NE(TempDir::read("orvane_pc.log").find("screen stack is full"), std::string::npos);
}

TEST_F(WidgetScreens, ThirtyFirstWidgetIsRefusedAndLogged) {
    std::vector<Widget*> made;
    for (i32 i = 0; i < WIDGET_POOL_SIZE; ++i) made.push_back(widgetCreate(root, screen(0), WIDGET_SCREEN));
    EXPECT_EQ(made.back(), nullptr);  // the root holds one of the thirty
    made.pop_back();
    for (Widget* w : made) EXPECT_NE(w, nullptr);
    EXPECT_EQ(widgetCount(), WIDGET_POOL_SIZE);
    EXPECT_EQ(widgetSwitchScreen(root, screen(1), -1), nullptr);
    logFlush();
    const std::string log = TempDir::read("orvane_pc.log");
    const std::string line = "all 30 widgets are in use";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);  // once, not per refusal
}

TEST_F(WidgetScreens, FrontendTickRunsItsRootsTree) {
    widgetOpenScreen(root, screen(0));
    runFrames(30);
    EXPECT_EQ(shown()->state, WS_OPEN);
    g_frontend.root = nullptr;  // no tree: nothing runs
    const int updates = testScreenUpdates(0);
    runFrames(2);
    EXPECT_EQ(testScreenUpdates(0), updates);
    g_frontend.root = root;
}

TEST_F(WidgetScreens, KitInitTwiceTakesFreshPoolsAndTheLastFlags) {
    WidgetItem* first = widgetItemPool;
    widgetKitInit(WIDGET_KIT_EFFECTS);
    EXPECT_NE(widgetItemPool, first);
    EXPECT_EQ(widgetItemPoolSize, WIDGET_ITEMS_FRONTEND);
    EXPECT_EQ(widgetKitFlags, WIDGET_KIT_EFFECTS);
    EXPECT_EQ(widgetCount(), 0);
    EXPECT_EQ(guiContexts[0].root.get(), nullptr);
    const u32 masks[WIDGET_KEY_SLOTS] = {0x80000, 0x100000, 0x200000, 0x400000, 0x40000, 0x20000, 0x10, 0x40, 0x40000};
    for (i32 i = 0; i < WIDGET_KEY_SLOTS; ++i) EXPECT_EQ(widgetKeyMasks[i], masks[i]) << i;
    for (const GuiContext& c : guiContexts) {
        EXPECT_EQ(c.layoutArea[2], 640.0f);
        EXPECT_EQ(c.cursorUnits[0], 50.0f);
    }
    root = guiContextInitFirst(nullptr, &stack, nullptr);
}

// The scripted input reaches the game as the host delivers it: keys as controller buttons,
// typed characters through the WM_CHAR queue.
TEST_F(WidgetScreens, ScriptedInputReachesControllersAndTheTypedQueue) {
    winCharQueueClear();
    FlowInput in;
    in.down = {0xC8};  // up arrow
    in.chars = "ab";
    runFrames({in});
    EXPECT_NE(ctrlRecords[0].held & JOY_CURSOR_UP, 0u);
    EXPECT_EQ(winCharQueuePop(), static_cast<u32>('a'));
    EXPECT_EQ(winCharQueuePop(), static_cast<u32>('b'));
    EXPECT_EQ(winCharQueuePop(), 0u);
    FlowInput up;
    up.up = {0xC8};
    runFrames({up});
    EXPECT_EQ(ctrlRecords[0].held & JOY_CURSOR_UP, 0u);
}
