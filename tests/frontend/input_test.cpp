// Menu keys, navigation and the pointer on level 101, driven by scripted host input through
// whole frames; and the front end's per-controller input records with their menu slots and
// value records.
#include "widget_fixture.h"

#include "core/ctrl.h"
#include "core/lang.h"
#include "frontend/frontendinput.h"

#include <cstring>

namespace {

constexpr u8 KEY_DOWN_ARROW = 0xD0;

constexpr auto keyDown = flowKeyDown;
constexpr auto keyUp = flowKeyUp;
FlowInput mouseButton(bool down) {
    FlowInput in;
    (down ? in.buttonsDown : in.buttonsUp) = {0};
    return in;
}

void scrolledList(i32 n, u32 flags = 0) {
    widgetBeginPanel(flags, "", 60.0f, nullptr, nullptr);
    widgetAddItem("Title", 100, WI_UNSELECTABLE, 10.0f, nullptr, nullptr);
    widgetBeginScrollFixed(40.0f, 0);
    for (i32 i = 0; i < n; ++i) widgetAddItem("Row", i, 0, 10.0f, nullptr, nullptr);
    widgetEndScrollArea();
}

i32 s_itemSelects, s_panelSelects;

}  // namespace

class WidgetInputTest : public WidgetTest {
protected:
    Widget* open(std::function<void(Widget*)> build, i32 n = 0) {
        testScreenBuild(n) = std::move(build);
        widgetOpenScreen(root, screen(n));
        Widget* w = shown();
        runUntilOpen(w);
        runFrames(2);
        return w;
    }
    void pointAt(f32 x, f32 y) {
        guiCurrentContext = 0;
        guiSetCursorPixel(x, y);
    }
    void TearDown() override {
        for (u8 k : {KEY_DOWN_ARROW, KEY_RETURN}) flowInputApply(keyUp(k));
        WidgetTest::TearDown();
    }
};

// A held key fires on the press, after 0.37 s and then every 0.1 s; with the default style's
// layout flag 0x800 select fires only on the press.
TEST_F(WidgetInputTest, HeldKeysRepeatAfterTheirDelayAndSelectOnlyOnThePress) {
    Widget* w = open([](Widget*) { scrolledList(40); });
    ASSERT_TRUE(widgetStyleFlags(w) & MLS_NO_ACTION_REPEAT);
    struct Case { u8 key; u32 fired; std::vector<int> frames; };
    const Case cases[] = {{KEY_DOWN_ARROW, 0x20000, {0, 22, 28, 34, 40, 46, 52, 58}},
                          {KEY_RETURN, 0x100000, {0}}};
    for (const Case& c : cases) {
        std::vector<int> seen;
        for (int f = 0; f < 60; ++f) {
            runFrames({f == 0 ? keyDown(c.key) : FlowInput{}});
            if (w->keysPressed & c.fired) seen.push_back(f);
            EXPECT_TRUE(w->keysHeld & (c.fired >> 16)) << f;
        }
        EXPECT_EQ(seen, c.frames) << int(c.key);
        runFrames({keyUp(c.key)});
        EXPECT_TRUE(w->keysHeld & (c.fired << 0)) << "released";  // held bit n + 16
        runFrames(1);
    }
    EXPECT_EQ(w->selectedId, 8);  // eight steps down
}

// Rows: A, unselectable, B, a row of three, a row of two, unselectable.
TEST_F(WidgetInputTest, NavigationWrapsSkipsUnselectableRowsAndClampsColumns) {
    Widget* w = open([](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("A", 1, 0, 5.0f, nullptr, nullptr);
        widgetAddItem("-", 2, WI_UNSELECTABLE, 5.0f, nullptr, nullptr);
        widgetAddItem("B", 3, 0, 5.0f, nullptr, nullptr);
        widgetBeginRow(1, 0, 0);
        for (i32 id : {10, 11, 12}) widgetAddItemEx("C", id, 0, 10.0f, 5.0f, nullptr, nullptr);
        widgetEndRow();
        widgetBeginRow(1, 0, 0);
        for (i32 id : {20, 21}) widgetAddItemEx("D", id, 0, 10.0f, 5.0f, nullptr, nullptr);
        widgetEndRow();
        widgetAddItem("-", 30, WI_UNSELECTABLE, 5.0f, nullptr, nullptr);
    });
    ASSERT_EQ(w->selectedId, 1);
    struct Step { u32 key; i32 id; };
    const Step steps[] = {{0x10000, 20}, {0x10000, 10}, {0x80000, 11}, {0x80000, 12}, {0x20000, 21},
                          {0x80000, 20}, {0x40000, 21}, {0x20000, 1}, {0x20000, 3}};
    for (const Step& s : steps) {
        soundRecordClear();
        w->keysPressed = s.key;
        widgetNavigate(w);
        EXPECT_EQ(w->selectedId, s.id) << std::hex << s.key;
        EXPECT_EQ(soundRecordCount(), 1) << s.id;
        EXPECT_EQ(widgetSelectedItem(w)->id, s.id);
    }

    // One selectable row among unselectable ones: a move comes back, without a sound.
    Widget* lone = open([](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("-", 1, WI_UNSELECTABLE, 5.0f, nullptr, nullptr);
        widgetAddItem("A", 2, 0, 5.0f, nullptr, nullptr);
        widgetAddItem("-", 3, WI_UNSELECTABLE, 5.0f, nullptr, nullptr);
    }, 1);
    ASSERT_NE(lone, w);
    for (u32 key : {0x10000u, 0x20000u, 0x40000u, 0x80000u}) {
        soundRecordClear();
        lone->keysPressed = key;
        widgetNavigate(lone);
        EXPECT_EQ(lone->selectedId, 2);
        EXPECT_EQ(soundRecordCount(), 0);
    }
}

TEST_F(WidgetInputTest, LeftAndRightStepAChoiceItemAndSelectActivatesIt) {
    Widget* w = open([](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("Mode", 1, 0, 5.0f, nullptr, nullptr);
        widgetSetChoiceValue(0x100400, 2.0f);
        for (const char* t : {"a", "b", "c"}) widgetAddChoice(t);
    });
    WidgetItem* item = widgetFindItem(w, 1);
    struct Step { u32 key; i32 choice; };
    const Step steps[] = {{0x80000, 1}, {0x40000, 0}, {0x40000, 2}, {0x100000, 0}};
    for (const Step& s : steps) {
        w->keysPressed = s.key;
        widgetNavigate(w);
        widgetActivate(w);
        EXPECT_EQ(item->choice, s.choice) << std::hex << s.key;
    }
}

// The pointer: speed grows while the mouse moves and falls back when it rests; the cursor
// moves once a frame whatever the controller mask holds.
TEST_F(WidgetInputTest, PointerSpeedGrowsWithMovementAndMovesOncePerFrame) {
    Widget* w = open([](Widget*) { scrolledList(3); });
    GuiContext& ctx = guiContexts[0];
    ctx.pointerMode = 1;
    FlowInput move;
    move.dx = 16;
    struct Case { u32 mask; };
    for (const Case& c : {Case{1u}, Case{0xFu}}) {
        pointAt(100.0f, 100.0f);
        runFrames(1);  // the mouse at rest
        EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 0.625f);
        w->controllerMask = c.mask;
        const f32 before = ctx.cursorUnits[0];
        runFrames({move});
        w->controllerMask = c.mask;   // the panel is not rebuilt, but keep it explicit
        const f32 dx = ctrlMouseDeltaX();
        EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 0.625f + 0.0256f) << c.mask;
        EXPECT_NEAR(ctx.cursorUnits[0] - before, (0.625f + 0.0256f) * dx, 1e-4f) << c.mask;
        runFrames({move});
        EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 0.625f + 2 * 0.0256f) << c.mask;
    }
    for (int i = 0; i < 100; ++i) runFrames({move});
    EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 2.25f);
    EXPECT_LE(ctx.cursorPixels[0], ctx.cursorRect[2]);   // clamped into the cursor rectangle
    EXPECT_TRUE(ctx.flags & GUI_CONTEXT_CLAMPED);
}

// A thumb drag stops the cursor (both speeds 0); moving again eases it up step by step
// instead of jumping back to the resting speed.
TEST_F(WidgetInputTest, PointerEasesUpAfterAThumbDrag) {
    open([](Widget*) { scrolledList(3); });
    GuiContext& ctx = guiContexts[0];
    ctx.pointerMode = 1;
    runFrames(1);
    ctx.cursorSpeed[0] = ctx.cursorSpeed[1] = 0.0f;
    FlowInput move;
    move.dx = 16;
    runFrames({move});
    EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 0.0256f);
    runFrames({move});
    EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 2 * 0.0256f);
    runFrames(1);  // at rest: the resting speed
    EXPECT_FLOAT_EQ(ctx.cursorSpeed[0], 0.625f);
}

// Hovering: the item under the cursor is selected (smallest x, then smallest y); over
// nothing the selection is cleared and select runs only the panel's own callback; an item
// wholly outside the scrolled area cannot be hovered.
TEST_F(WidgetInputTest, PointerHoverOrderAndNothingUnderTheCursor) {
    s_itemSelects = s_panelSelects = 0;
    Widget* w = open([](Widget*) {
        widgetBeginPanel(0, "", 60.0f, [](Widget*) { ++s_panelSelects; }, nullptr);
        widgetAddItem("Title", 100, WI_UNSELECTABLE, 10.0f, nullptr, nullptr);
        widgetBeginScrollFixed(40.0f, 0);
        for (i32 i = 0; i < 8; ++i) widgetAddItem("Row", i, 0, 10.0f, [](Widget*) { ++s_itemSelects; }, nullptr);
        widgetEndScrollArea();
    });
    guiContexts[0].pointerMode = 1;
    WidgetItem* second = widgetFindItem(w, 1);
    pointAt((second->clip[0] + second->clip[2]) * 0.5f, (second->clip[1] + second->clip[3]) * 0.5f);
    runFrames(1);
    EXPECT_EQ(w->selectedId, 1);
    EXPECT_NEAR(w->cursorFraction[1], 0.5f, 0.01f);

    // Overlapping rectangles: the smallest x wins, then (x within 0.001) the smallest y.
    WidgetItem* a = widgetFindItem(w, 2);
    WidgetItem* b = widgetFindItem(w, 3);
    const f32 cx = guiContexts[0].cursorPixels[0], cy = guiContexts[0].cursorPixels[1];
    const f32 base = second->clip[0];   // left of every item's own rectangle
    const f32 ra[4] = {base - 20, cy - 5, cx + 5, cy + 5}, rb[4] = {base - 30, cy - 3, cx + 5, cy + 5};
    std::memcpy(a->clip, ra, sizeof ra);
    std::memcpy(b->clip, rb, sizeof rb);
    widgetPointerUpdate(w);
    EXPECT_EQ(w->selectedId, 3);
    b->clip[0] = a->clip[0] + 0.0005f;
    widgetPointerUpdate(w);
    EXPECT_EQ(w->selectedId, 2);  // equal x: a starts higher
    runFrames(1);                 // clipping puts the rectangles back

    // Scrolled so that row 0 lies wholly above the area, over the title: not hovered.
    widgetSetScrollTarget(w, 15.0f);
    widgetScrollSnap(w);
    runFrames(1);
    WidgetItem* first = widgetFindItem(w, 0);
    EXPECT_TRUE(first->flags & WI_CLIPPED);
    f32 r[4];
    widgetItemPixelRect(w, first, r);
    pointAt(r[0] + 4.0f, (r[1] + r[3]) * 0.5f);
    runFrames(1);
    EXPECT_EQ(w->selectedId, -1);
    EXPECT_EQ(widgetSelectedItem(w), nullptr);
    const FlowInput click = mouseButton(true), unclick = mouseButton(false);
    runFrames({click, unclick});
    EXPECT_EQ(s_panelSelects, 1);
    EXPECT_EQ(s_itemSelects, 0);
}

// The scroll bar under the pointer: the track jumps, the thumb drags, both within the scroll
// range; a list that fits has no bar parts and no hot ids.
TEST_F(WidgetInputTest, PointerBarTrackJumpAndDragStayInRangeAndFittingListsHaveNoBar) {
    Widget* w = open([](Widget*) { scrolledList(10); });
    guiContexts[0].pointerMode = 1;
    WidgetBarGeometry g;
    ASSERT_EQ(widgetBarGeometry(w, &g), 1);
    const f32 barX = (g.bar[0] + g.bar[2]) * 0.5f;
    struct Case { f32 y; i32 hot; };
    const Case cases[] = {{(g.up[1] + g.up[3]) * 0.5f, -3}, {(g.down[1] + g.down[3]) * 0.5f, -4},
                          {(g.thumb[1] + g.thumb[3]) * 0.5f, -2}, {g.track[3] - 1.0f, -5}};
    for (const Case& c : cases) {
        pointAt(barX, c.y);
        runFrames(1);
        EXPECT_EQ(w->selectedId, c.hot) << c.y;
        EXPECT_EQ(widgetSelectedItem(w), nullptr);
    }
    const FlowInput click = mouseButton(true), unclick = mouseButton(false);
    // Select held on the down arrow scrolls by the style's step while the list is at rest.
    pointAt(barX, (g.down[1] + g.down[3]) * 0.5f);
    runFrames({click, FlowInput{}});   // the scroll keys read the hot part of the frame before
    EXPECT_EQ(w->selectedId, -4);
    EXPECT_FLOAT_EQ(w->scrollTarget, w->scrollStep);
    runFrames({unclick});
    widgetResetScroll(w);
    // Select in the track near its end: the list jumps at once, clamped to its range.
    pointAt(barX, g.track[3] - 1.0f);
    runFrames(1);
    runFrames({click, unclick});
    EXPECT_FLOAT_EQ(w->scrollTarget, widgetScrollRange(w));
    EXPECT_FLOAT_EQ(w->scrollOffset, widgetScrollRange(w));

    // Drag the thumb far up: clamped at 0, the cursor held by the brakes.
    runFrames(2);
    widgetBarGeometry(w, &g);
    pointAt(barX, (g.thumb[1] + g.thumb[3]) * 0.5f);
    runFrames({click});
    EXPECT_EQ(w->drag, -2);
    FlowInput drag;
    drag.dy = -400;
    runFrames({drag, drag});
    EXPECT_EQ(w->scrollTarget, 0.0f);
    EXPECT_EQ(w->scrollOffset, 0.0f);
    EXPECT_EQ(guiContexts[0].brakes[0], 1.0f);
    runFrames({unclick, FlowInput{}});
    EXPECT_EQ(w->drag, -1);

    Widget* fits = open([](Widget*) { scrolledList(3); }, 1);
    guiContexts[0].pointerMode = 1;
    EXPECT_EQ(widgetBarGeometry(fits, &g), 0);
    for (f32 y : {fits->clip[1] + 2.0f, (fits->clip[1] + fits->clip[3]) * 0.5f, fits->clip[3] - 2.0f}) {
        pointAt(fits->clip[2] - 2.0f, y);
        runFrames(1);
        EXPECT_GE(fits->selectedId, -1) << y;
    }
}

// ---- Front-end input records ----------------------------------------------------------------

using FrontendInputTest = WidgetTest;

TEST_F(FrontendInputTest, DirectionsRepeatEveryThirteenFramesAfterARelease) {
    ASSERT_EQ(frontendInputCurrent, &frontendInputs[0]);
    runFrames(1);  // released: the counter is 12
    std::vector<int> steps;
    for (int f = 1; f <= 40; ++f) {
        runFrames({f == 1 ? keyDown(KEY_DOWN_ARROW) : FlowInput{}});
        if (frontendInputCurrent->flags & FI_DOWN) steps.push_back(f);
        EXPECT_TRUE(frontendInputCurrent->flags & FI_HELD_DOWN);
    }
    runFrames({keyUp(KEY_DOWN_ARROW)});
    EXPECT_EQ(steps, (std::vector<int>{1, 14, 27, 40}));
    EXPECT_FALSE(frontendInputCurrent->flags & FI_HELD_DOWN);
}

TEST_F(FrontendInputTest, StickPastHalfCountsAsADirection) {
    CtrlRecord& rec = ctrlRecords[ctrlPadMap[0]];
    const CtrlRecord saved = rec;
    rec.deadZone = 0.0f;
    struct Case { f32 y; bool up; };
    for (const Case& c : {Case{0.5f, false}, Case{0.51f, true}, Case{-0.51f, false}}) {
        rec.axis[2] = c.y;
        frontendInputReadKeys(0);
        EXPECT_EQ((frontendInputCurrent->flags & FI_HELD_UP) != 0, c.up) << c.y;
    }
    rec = saved;
}

TEST_F(FrontendInputTest, ButtonsPressedAreHiddenWhileTheContextIsBlocked) {
    runFrames({keyDown(KEY_RETURN)});
    ASSERT_TRUE(ctrlButtonsPressed(0) & JOY_ENTER);
    guiContext()->flags |= GUI_CONTEXT_KEYS_BLOCKED;
    EXPECT_EQ(frontendButtonsPressed(0), 0u);
    guiContext()->flags &= ~GUI_CONTEXT_KEYS_BLOCKED;
    EXPECT_TRUE(frontendButtonsPressed(0) & JOY_ENTER);
    runFrames({keyUp(KEY_RETURN)});
}

TEST_F(FrontendInputTest, ValueRecordsWrapOrClampAndTurnIntoText) {
    struct SetCase { u8 flags; i32 in, out; };
    const SetCase sets[] = {{0, 4, 0}, {0, -1, 3}, {0, 2, 2}, {VALUE_CLAMP, 4, 3}, {VALUE_CLAMP, -1, 0}};
    static i32 changes, lastOld;
    for (const SetCase& c : sets) {
        ValueRecord v{};
        v.value = 1, v.min = 0, v.max = 3, v.flags = c.flags;
        v.onChange = [](ValueRecord*, i32 old) { ++changes, lastOld = old; };
        changes = 0;
        valueSet(&v, c.in);
        EXPECT_EQ(v.value, c.out) << int(c.flags) << " " << c.in;
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(lastOld, 1);
    }

    static const char* const literal = "Loud";
    static const ValueChoice choices[] = {{0, 745}, {1, Ptr32<const char>(literal).raw()}, {2, 0}};
    struct TextCase { i32 value; u8 flags; const char* unit; bool withChoices; std::string want; };
    const TextCase texts[] = {
        {98304, VALUE_FIXED, nullptr, false, "1.500"}, {98304, VALUE_FIXED, "m", false, "1.500 m"},
        {7, 0, nullptr, false, "7"},                    {7, 0, "dB", false, "7 dB"},
        {0, 0, nullptr, true, textGet(745)},            {1, 0, nullptr, true, "Loud"},
        {2, 0, nullptr, true, "2"},
    };
    for (const TextCase& c : texts) {
        ValueRecord v{};
        v.value = c.value, v.flags = c.flags, v.unit = c.unit;
        if (c.withChoices) v.choices = choices;
        EXPECT_EQ(std::string(valueText(&v)), c.want) << c.value;
    }
    ValueRecord literalChoice{};
    literalChoice.value = 1;
    literalChoice.choices = choices;
    EXPECT_EQ(valueText(&literalChoice), literal);
}

namespace {

i32 s_wanted[FRONTEND_MENU_SLOTS];
i32 s_opens;
void buildItems(FrontendMenuSlot* slot) {
    const i32 n = s_wanted[slot - frontendInputCurrent->slotBlock.get()];
    for (i32 i = 0; i < n; ++i)
        if (FrontendMenuItem* it = frontendMenuAddItem(slot)) it->id = static_cast<u16>(i);
}
void countOpen(FrontendMenuSlot*) { ++s_opens; }
const FrontendMenuDef s_def = {buildItems, nullptr, 3, nullptr, countOpen};

}  // namespace

// Level 101: the slots of a controller share its 128 items; a fourth slot and one above the
// stack are refused; an index outside 0..3 leaves the current record.
TEST_F(FrontendInputTest, MenuSlotsShareTheItemAreaAndRefuseWhatDoesNotFit) {
    FrontendInput* r = frontendInputCurrent;
    ASSERT_NE(r->slotBlock.get(), nullptr);
    s_opens = 0;
    s_wanted[0] = s_wanted[1] = 100;
    s_wanted[2] = 0;
    frontendMenuRequestOpen(0, &s_def);
    runFrames(1);
    frontendMenuRequestOpen(2, &s_def);   // above the stack: refused
    runFrames(1);
    EXPECT_EQ(r->stackCount, 1u);
    frontendMenuRequestOpen(1, &s_def);
    runFrames(1);
    ASSERT_EQ(r->stackCount, 2u);
    EXPECT_EQ(s_opens, 2);
    EXPECT_EQ(r->stack[0]->cursor, 3u);
    // Processed from the top: slot 1 first with 100, slot 0 gets the 28 left.
    EXPECT_EQ(r->stack[1]->itemCount, 100u);
    EXPECT_EQ(r->stack[0]->itemCount, 28u);
    EXPECT_EQ(r->stack[0]->items.get(), r->itemArea.get() + 100);
    EXPECT_NE(frontendMenuFindItem(r->stack[0], 27), nullptr);
    EXPECT_EQ(frontendMenuFindItem(r->stack[0], 28), nullptr);

    frontendMenuRequestOpen(2, &s_def);
    runFrames(1);
    frontendMenuRequestOpen(3, &s_def);   // a fourth: refused
    runFrames(1);
    EXPECT_EQ(r->stackCount, 3u);
    EXPECT_EQ(s_opens, 3);
    logFlush();
    const std::string log = TempDir::read("orvane_pc.log");
    EXPECT_NE(log.find("cannot open a menu in slot 3"), std::string::npos);
    EXPECT_NE(log.find("cannot open a menu in slot 2"), std::string::npos);
    EXPECT_NE(log.find("items are dropped"), std::string::npos);

    frontendInputSelect(static_cast<u32>(-1));
    frontendInputSelect(4);
    EXPECT_EQ(frontendInputCurrent, r);
    frontendInputSelect(2);
    EXPECT_EQ(frontendInputCurrent, &frontendInputs[2]);
    frontendInputSelect(0);
}

// A restart keeps level memory: the records are cleared but take the same slot blocks.
TEST_F(FrontendInputTest, RestartReusesTheLevelsSlotBlocks) {
    FrontendMenuSlot* before[FRONTEND_INPUT_COUNT];
    for (i32 c = 0; c < FRONTEND_INPUT_COUNT; ++c) {
        before[c] = frontendInputs[c].slotBlock;
        ASSERT_NE(before[c], nullptr) << c;   // every controller on a level above 100
    }
    frontendMenuRequestOpen(0, &s_def);
    s_wanted[0] = 1;
    runFrames(1);
    ASSERT_EQ(frontendInputs[0].stackCount, 1u);
    restartLevel();
    for (i32 c = 0; c < FRONTEND_INPUT_COUNT; ++c) EXPECT_EQ(frontendInputs[c].slotBlock.get(), before[c]) << c;
    EXPECT_EQ(frontendInputs[0].stackCount, 0u);
    EXPECT_EQ(frontendInputs[2].controller, 2u);
}

// A hit of the cursor test is written to the debugger output, two lines.
TEST_F(WidgetInputTest, CursorInRectWritesItsHitsToTheDebuggerOutput) {
    pointAt(100.0f, 50.0f);
    const f32 hit[4] = {90.0f, 40.0f, 110.0f, 60.0f}, miss[4] = {101.0f, 40.0f, 110.0f, 60.0f};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(guiCursorInRect(miss), 0);
    EXPECT_EQ(guiCursorInRect(hit), 1);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Cursor pixel x 100.000000 y 50.000000\nrect 90.000000 40.000000 110.000000 60.000000\n");
}
