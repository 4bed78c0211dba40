// Item choices and bound values, and the rebuild of a live panel keeping selection,
// scroll position and choices.
#include "widget_fixture.h"

#include "core/mem.h"

namespace {

i32 g_changes;
void countChange(Widget*, WidgetItem*) { ++g_changes; }

const char* const NAMES[] = {"Low", "Medium", "High", "Ultra"};

}  // namespace

class ItemChoices : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_changes = 0;
        bound = 2;
        testScreenBuild(0) = [this](Widget*) {
            widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
            item = widgetAddItem("Detail", 1, 0, 5.0f, nullptr, nullptr);
            for (const char* n : NAMES) widgetAddChoice(n);
            itemBindIndex(&bound);
            item->changeFn = countChange;
        };
        panel = widgetCreate(root, screen(0), WIDGET_SCREEN);
        ASSERT_NE(panel, nullptr);
    }

    i32 bound = 2;
    WidgetItem* item = nullptr;
    Widget* panel = nullptr;
};

TEST_F(ItemChoices, BoundToTwoIsSilentAndNextSoundsOnceWritesAndCallsBack) {
    EXPECT_EQ(item->choice, 2);
    EXPECT_EQ(item->initialChoice, 2);
    EXPECT_STREQ(itemCurrentChoice(item)->text, "High");
    EXPECT_EQ(soundRecordCount(), 0);
    EXPECT_EQ(g_changes, 0);
    EXPECT_EQ(item->choiceCount, 4);
    itemNextChoice(item);
    EXPECT_EQ(item->choice, 3);
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(g_changes, 1);
    ASSERT_EQ(soundRecordCount(), 1);
    EXPECT_EQ(soundRecordAt(0), guiUiSounds[2]);
    EXPECT_EQ(soundRecordAt(0), 2884);
    itemSetChoice(item, 3);  // no change: nothing more
    EXPECT_EQ(soundRecordCount(), 1);
    EXPECT_EQ(g_changes, 1);
}

TEST_F(ItemChoices, NextAndPreviousWrapAndSkipMarkedChoices) {
    itemSetChoice(item, 3);
    itemNextChoice(item);
    EXPECT_EQ(item->choice, 0);
    itemPrevChoice(item);
    EXPECT_EQ(item->choice, 3);
    itemChoiceAt(item, 0)->flags |= 1;
    itemChoiceAt(item, 1)->flags |= 1;
    itemNextChoice(item);
    EXPECT_EQ(item->choice, 2);
    itemPrevChoice(item);
    EXPECT_EQ(item->choice, 3);  // from 2 back past 1 and 0
    itemChoiceAt(item, 2)->flags |= 1;
    itemNextChoice(item);        // every other one skipped: stays
    EXPECT_EQ(item->choice, 3);
    EXPECT_EQ(bound, 3);
}

TEST_F(ItemChoices, NumericItemStopsAtItsRange) {
    itemSetRange(item, 0, 10, 5);
    itemSetChoice(item, 10);
    EXPECT_EQ(itemCurrentChoice(item), nullptr);
    EXPECT_EQ(item->choiceValue, -1);
    itemNextChoice(item);
    EXPECT_EQ(item->choice, 10);
    itemPrevChoice(item);
    itemPrevChoice(item);
    EXPECT_EQ(item->choice, 0);
    itemPrevChoice(item);
    EXPECT_EQ(item->choice, 0);
    EXPECT_EQ(bound, 0);
}

TEST_F(ItemChoices, GreyedItemIgnoresNextAndPrevious) {
    item->flags |= WI_GREYED;
    itemNextChoice(item);
    itemPrevChoice(item);
    EXPECT_EQ(item->choice, 2);
    EXPECT_EQ(soundRecordCount(), 0);
}

TEST_F(ItemChoices, ClosingPanelCallsBackButDoesNotWrite) {
    widgetSetState(panel, WS_CLOSING);
    itemNextChoice(item);
    EXPECT_EQ(item->choice, 3);
    EXPECT_EQ(g_changes, 1);
    EXPECT_EQ(bound, 2);
}

// A stored setting past the list (a default of 8 with three choices): no entry, and next
// and previous start again inside the list.
TEST_F(ItemChoices, IndexPastTheChoicesGivesNoEntryAndSteppingComesBackIn) {
    itemSetChoice(item, 8);
    EXPECT_EQ(itemCurrentChoice(item), nullptr);
    EXPECT_EQ(item->choiceValue, -1);
    EXPECT_EQ(bound, 8);
    itemNextChoice(item);
    EXPECT_EQ(item->choice, 0);
    itemSetChoice(item, -3);
    itemPrevChoice(item);
    EXPECT_EQ(item->choice, 3);
    EXPECT_EQ(itemChoiceAt(item, 4), nullptr);
    EXPECT_EQ(itemChoiceAt(nullptr, 0), nullptr);
    itemChoiceAt(item, 1)->value = 77;
    itemSetChoice(item, 1);
    EXPECT_EQ(item->choiceValue, 77);
}

TEST_F(ItemChoices, FullChoicePoolRefusesWithOneLogLine) {
    testScreenBuild(1) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("Many", 1, 0, 5.0f, nullptr, nullptr);
        for (i32 i = 0; i < ITEM_CHOICE_POOL_SIZE; ++i) widgetAddChoice("x");
    };
    Widget* w = widgetCreate(root, screen(1), WIDGET_SCREEN);
    EXPECT_EQ(w->items->choiceCount, ITEM_CHOICE_POOL_SIZE - 4);
    EXPECT_EQ(itemChoicesInUse(), ITEM_CHOICE_POOL_SIZE);
    logFlush();
    const std::string log = TempDir::read("orvane_pc.log");
    const size_t at = log.find("all 750 choice entries are in use");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find("all 750 choice entries", at + 1), std::string::npos);
    widgetDestroy(w);
    EXPECT_EQ(itemChoicesInUse(), 4);
}

using WidgetRebuild = WidgetTest;

// A list of twelve 4-unit items in a scrolled area showing four, scrolled half-way with
// item 4 selected: after a rebuild item 4 is still selected at the same screen position and
// the choice item keeps its chosen entry.
TEST_F(WidgetRebuild, KeepsSelectionPlaceAndChoices) {
    static i32 rows = 12;
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem("Title", 100, WI_UNSELECTABLE, 3.0f, nullptr, nullptr);
        widgetBeginScrollFixed(0.0f, 4);
        for (i32 i = 0; i < rows; ++i) {
            widgetAddItem("Row", i, 0, 4.0f, nullptr, nullptr);
            if (i == 4 || i == 9) {
                widgetAddChoice("a");
                widgetAddChoice("b");
                widgetAddChoice("c");
            }
        }
        widgetEndScrollArea();
    };
    widgetOpenScreen(root, screen(0));
    Widget* w = shown();
    runUntilOpen(w);
    WidgetItem* four = widgetFindItem(w, 4);
    widgetSelectItem(w, four);
    itemSetChoice(four, 2);
    itemSetChoice(widgetFindItem(w, 9), 1);
    // Scrolled part-way, with item 4 far enough inside the visible 16 that keeping the
    // selection in view leaves the scroll alone.
    w->scrollOffset = w->scrollTarget = 8.0f;
    const f32 onScreen = four->y - w->scrollOffset;
    const i32 items = widgetItemsInUse(), choices = itemChoicesInUse();

    rows = 14;  // two more rows: item 4's y is unchanged, but the panel is new
    widgetRequestRebuild(w);
    runFrames(1);
    WidgetItem* again = widgetSelectedItem(w);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, 4);
    EXPECT_FLOAT_EQ(again->y - w->scrollOffset, onScreen);
    EXPECT_FLOAT_EQ(again->y - w->scrollTarget, onScreen);
    EXPECT_EQ(again->choice, 2);
    EXPECT_EQ(widgetFindItem(w, 9)->choice, 1);
    EXPECT_EQ(again->lastChoice, 2);  // taken silently
    EXPECT_EQ(soundRecordCount(), 0);
    EXPECT_EQ(widgetItemsInUse(), items + 2);
    EXPECT_EQ(itemChoicesInUse(), choices);
    EXPECT_EQ(w->state, WS_OPEN);
    EXPECT_TRUE(w->stateFlags & WSF_SHOWN);
    EXPECT_FALSE(w->stateFlags & WSF_REBUILD);
    rows = 12;
}

// Without a selection the scroll position is restored, clamped to what the content allows:
// a list that fits stays at the top.
TEST_F(WidgetRebuild, FittingListStaysAtTheTop) {
    static i32 rows = 10;
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetBeginScrollFixed(0.0f, 5);
        for (i32 i = 0; i < rows; ++i) widgetAddItem(nullptr, i, 0, 4.0f, nullptr, nullptr);
        widgetEndScrollArea();
    };
    Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
    widgetSelectItem(w, nullptr);
    w->scrollOffset = w->scrollTarget = 12.0f;
    widgetRebuild(w);
    EXPECT_EQ(w->scrollOffset, 12.0f);
    EXPECT_EQ(w->selected.get(), nullptr);
    rows = 3;
    widgetRebuild(w);
    EXPECT_EQ(w->scrollOffset, 0.0f);
    EXPECT_EQ(w->scrollTarget, 0.0f);
    rows = 10;
}

TEST_F(WidgetRebuild, SelectionThatIsGoneLeavesNoneAndTheTop) {
    static i32 first = 0;
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetBeginScrollFixed(0.0f, 2);
        for (i32 i = first; i < 8; ++i) widgetAddItem(nullptr, i, 0, 4.0f, nullptr, nullptr);
        widgetEndScrollArea();
    };
    Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
    widgetSelectId(w, 1);
    w->scrollOffset = w->scrollTarget = 4.0f;
    first = 2;
    widgetRebuild(w);
    EXPECT_EQ(w->selected.get(), nullptr);
    EXPECT_EQ(w->selectedId, -1);
    EXPECT_EQ(w->scrollOffset, 0.0f);
    first = 0;
}

// What flag 0x20000 does each frame: 300 rebuilds take no memory and leave the pools as
// they were; the children built from rows are rebuilt, not created again.
TEST_F(WidgetRebuild, EveryFrameRebuildsLeaveMemoryAndPoolsUnchanged) {
    static i32 value = 1;
    testScreenBuild(0) = [](Widget* w) {
        widgetBeginPanel(WP_REBUILD_EACH_FRAME, "", 60.0f, nullptr, nullptr);
        for (i32 i = 0; i < 20; ++i) {
            widgetAddItem("Row", i, 0, 4.0f, nullptr, nullptr);
            widgetAddChoice("off");
            widgetAddChoice("on");
            itemBindIndex(&value);
        }
        widgetCreate(w, screen(1), WIDGET_OVERLAY);
    };
    widgetOpenScreen(root, screen(0));
    runFrames(2);
    const u32 free = memGetSharedFree();
    const i32 widgets = widgetCount(), items = widgetItemsInUse(), choices = itemChoicesInUse();
    EXPECT_EQ(widgets, 3);
    EXPECT_EQ(items, 20);
    EXPECT_EQ(choices, 40);
    runFrames(300);
    EXPECT_EQ(memGetSharedFree(), free);
    EXPECT_EQ(widgetCount(), widgets);
    EXPECT_EQ(widgetItemsInUse(), items);
    EXPECT_EQ(itemChoicesInUse(), choices);
    EXPECT_EQ(shown()->state, WS_OPEN);
    EXPECT_EQ(shown()->firstChild->state, WS_OPEN);
    EXPECT_EQ(soundRecordCount(), 0);
}
