// Panel layout: percent geometry per item for rows, placement modes, scrolled areas,
// separators, centring in a band and a panel ended twice.
#include "widget_fixture.h"

#include "core/lang.h"

namespace {

// Builds small panels and compares the items they end up with against percent geometry worked out
// by hand. A test first stores a callback in a screen's build slot; widgetCreate then runs it, and
// the widgetAdd calls inside go to the panel being built, without being handed it. Once
// widgetCreate returns, the finished item list and the panel's own fields are read. The style set,
// the root's band and the item pool are shared, so tests that change the style or the band put
// them back.
struct Geometry {
    i32 kind;
    f32 x, y, width, height;
    // Floats are compared exactly; the expected values are small whole numbers, which a float
    // holds without rounding.
    bool operator==(const Geometry&) const = default;
};

// Lets a failed comparison print the numbers of each item.
std::ostream& operator<<(std::ostream& o, const Geometry& g) {
    return o << "{" << g.kind << ", " << g.x << ", " << g.y << ", " << g.width << ", " << g.height << "}";
}

// Follows the list order, so separators (kind 9) and spacers (kind 10) appear between the ordinary
// items (kind 7) where they were added.
std::vector<Geometry> geometry(const Widget* w) {
    std::vector<Geometry> out;
    for (const WidgetItem* it = w->items; it; it = it->next) out.push_back({it->kind, it->x, it->y, it->width, it->height});
    return out;
}

// A layout style with insets, so the row span and the panel's top and bottom space show.
void defineInsetStyle() {
    menuStyleDefineLayout(1, -1);
    // Left 2, top 3, right 4 and bottom 5. A panel 60 wide therefore has items at x 2 with a span
    // of 60 - 2 - 4 = 54, the first at y 3, and 5 added under the last.
    menuStyleSetInsets(2.0f, 3.0f, 4.0f, 5.0f);
    menuStyleDefineSet(1, -1);
    menuStyleSetLayoutId(-1, 1);
    menuStyleSetColourId(-1, -1);
    menuStyleEndDefinitions();
}

}  // namespace

using WidgetLayout = WidgetTest;

TEST_F(WidgetLayout, PercentGeometryPerItem) {
    defineInsetStyle();
    struct Case {
        const char* name;
        std::function<void(Widget*)> build;
        std::vector<Geometry> items;
        f32 height;  // the panel's
    };
    const Case cases[] = {
        {"width 0 outside rows takes the whole span",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 1, 0, 5.0f, nullptr, nullptr);
             // The width of 10 has no effect outside a row: the item still comes out 54 wide.
             widgetAddItemEx(nullptr, 2, 0, 10.0f, 6.0f, nullptr, nullptr);
         },
         {{7, 2, 3, 54, 5}, {7, 2, 8, 54, 6}}, 3 + 11 + 5},
        {"in a row the first keeps its width, width 0 takes the rest",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetBeginRow(0, 0, 0);
             widgetAddItemEx(nullptr, 1, 0, 20.0f, 5.0f, nullptr, nullptr);
             // The second item starts at 2 + 20 = 22 and gets 54 - 20 = 34. The row is as tall as
             // its tallest item, 7, so the next item lies at 3 + 7 = 10.
             widgetAddItemEx(nullptr, 2, 0, 0.0f, 7.0f, nullptr, nullptr);
             widgetEndRow();
             widgetAddItem(nullptr, 3, 0, 4.0f, nullptr, nullptr);
         },
         {{7, 2, 3, 20, 5}, {7, 22, 3, 34, 7}, {7, 2, 10, 54, 4}}, 3 + 7 + 4 + 5},
        {"perRow 2 starts a new row after two items",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetBeginRow(1, 0, 2);
             // The third item goes back to x 2, one row lower at 3 + 5 = 8, and the two rows add
             // 10 to the height.
             for (i32 i = 0; i < 3; ++i) widgetAddItemEx(nullptr, i, 0, 10.0f, 5.0f, nullptr, nullptr);
             widgetEndRow();
         },
         {{7, 2, 3, 10, 5}, {7, 12, 3, 10, 5}, {7, 2, 8, 10, 5}}, 3 + 10 + 5},
        {"0x4000 puts a separator before every selectable row but the first",
         [](Widget*) {
             // The separators are items of height 0, so they lengthen the list but not the panel.
             widgetBeginPanel(WP_SEPARATORS, "", 60.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 1, 0, 5.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 2, 0, 5.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 3, 0, 5.0f, nullptr, nullptr);
         },
         {{7, 2, 3, 54, 5}, {9, 2, 8, 54, 0}, {7, 2, 8, 54, 5}, {9, 2, 13, 54, 0}, {7, 2, 13, 54, 5}}, 3 + 15 + 5},
        {"kind 1 with 5 rows and 3 items is three items tall",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 9, 0, 2.0f, nullptr, nullptr);
             // Positions inside the area start again from 0, while the left inset still applies.
             // The panel grows by the smaller of 5 rows and 3 items, 3 * 4 = 12.
             widgetBeginScrollRows(0.0f, 5);
             for (i32 i = 0; i < 3; ++i) widgetAddItem(nullptr, i, 0, 4.0f, nullptr, nullptr);
             widgetEndScrollArea();
         },
         {{7, 2, 3, 54, 2}, {7, 2, 0, 54, 4}, {7, 2, 4, 54, 4}, {7, 2, 8, 54, 4}}, 3 + 2 + 12 + 5},
        {"kind 2 with 5 rows and 3 items stays five items tall",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 9, 0, 2.0f, nullptr, nullptr);
             // Here the area keeps its 5 rows of 4, so 20 is added although the items fill only
             // 12.
             widgetBeginScrollFixed(0.0f, 5);
             for (i32 i = 0; i < 3; ++i) widgetAddItem(nullptr, i, 0, 4.0f, nullptr, nullptr);
             widgetEndScrollArea();
         },
         {{7, 2, 3, 54, 2}, {7, 2, 0, 54, 4}, {7, 2, 4, 54, 4}, {7, 2, 8, 54, 4}}, 3 + 2 + 20 + 5},
        {"a sized area of kind 1 is no taller than its content",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             // The size of 30 is an upper limit: three items of 4 need 12, and 12 is what the
             // panel gets.
             widgetBeginScrollRows(30.0f, 0);
             for (i32 i = 0; i < 3; ++i) widgetAddItem(nullptr, i, 0, 4.0f, nullptr, nullptr);
             widgetEndScrollArea();
         },
         {{7, 2, 0, 54, 4}, {7, 2, 4, 54, 4}, {7, 2, 8, 54, 4}}, 3 + 12 + 5},
        {"widgetEndPanel twice adds the bottom space once",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetAddItem(nullptr, 1, 0, 5.0f, nullptr, nullptr);
             // The other builds leave this call out and still get the bottom space, so a panel is
             // also ended after its callback. Ending it again must not add another 5.
             widgetEndPanel();
             widgetEndPanel();
         },
         {{7, 2, 3, 54, 5}}, 3 + 5 + 5},
        {"spacers and style spacers",
         [](Widget*) {
             widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
             widgetAddSpacer(1.0f);
             widgetAddStyleSpacer();
         },
         {{10, 2, 3, 54, 1}, {10, 2, 4, 54, 2}}, 3 + 3 + 5},
    };
    // Must come before the panels are created, since their insets come from the selected set.
    menuStyleSelectSet(1);
    for (const Case& c : cases) {
        testScreenBuild(0) = c.build;
        Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(geometry(w), c.items) << c.name;
        EXPECT_EQ(w->height, c.height) << c.name;
        widgetDestroy(w);
    }
    menuStyleSelectSet(-1);
    // Each panel was destroyed in the loop, so an item still in use here would be a leak.
    EXPECT_EQ(widgetItemsInUse(), 0);
}

TEST_F(WidgetLayout, ScrolledAreaTopAndBottomAndItemFlags) {
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        widgetAddItem(nullptr, 9, WI_UNSELECTABLE, 2.0f, nullptr, nullptr);
        // The item above is 2 tall, so the area runs from 2 to 2 + 2 * 4 = 10 while its four items
        // need 16. The row count of 5 includes the unselectable item.
        widgetBeginScrollFixed(0.0f, 2);
        for (i32 i = 0; i < 4; ++i) widgetAddItem(nullptr, i, 0, 4.0f, nullptr, nullptr);
        widgetEndScrollArea();
    };
    Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
    EXPECT_EQ(w->scrollTop, 2.0f);
    EXPECT_EQ(w->scrollBottom, 10.0f);
    EXPECT_EQ(w->scrollContent, 16.0f);
    EXPECT_EQ(w->rowCount, 5);
    EXPECT_FALSE(w->items->flags & WI_SCROLLED);
    EXPECT_TRUE(w->items->next->flags & WI_SCROLLED);
    // The mask includes WI_PENDING, so this also checks that the flag is clear once the build is
    // done. An item alone in its row touches both edges of the span.
    EXPECT_EQ(w->items->flags & (WI_SPAN_LEFT | WI_SPAN_RIGHT | WI_PENDING), WI_SPAN_LEFT | WI_SPAN_RIGHT);
    EXPECT_EQ(w->selectedId, 0);  // key mode: the first selectable item
}

TEST_F(WidgetLayout, PlacementModeOneAddsTheGapAndTheTextHeight) {
    testScreenBuild(0) = [](Widget*) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        // Mode 1 makes the label the item's height 2 plus the gap 2 plus the text height. Centring
        // then leaves half of the spare 4 above the text, hence textY 2.
        widgetSetItemPlacement(1, 2.0f, 1, 0);
        widgetAddItem("Options", 1, WI_CENTRE_Y, 2.0f, nullptr, nullptr);
        // Back to mode 0, so the second item keeps its plain height of 3.
        widgetSetItemPlacement(0, 0.0f, 1, 0);
        widgetAddItem("Quit", 2, WI_ALIGN_RIGHT | WI_WRAP, 3.0f, nullptr, nullptr);
    };
    Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
    const WidgetItem* a = w->items;
    const WidgetItem* b = a->next;
    const f32 th = guiTextHeight(a->font, "Options", 0.0f);
    // A text height of 0 would let the sums below pass without testing anything.
    EXPECT_GT(th, 0.0f);
    EXPECT_EQ(a->textHeight, th);
    EXPECT_FLOAT_EQ(a->labelHeight, 4.0f + th);
    EXPECT_FLOAT_EQ(a->textY, 2.0f);
    EXPECT_TRUE(a->flags & WI_ADD_TEXT_HEIGHT);
    EXPECT_EQ(a->font, 24);
    EXPECT_FLOAT_EQ(b->y, 4.0f + th);
    EXPECT_EQ(b->labelHeight, 3.0f);
    EXPECT_EQ(b->align, 1);
    // The flag is turned into `align` and removed. The text keeps 1.5 from each side, which gives
    // the right edge at 58.5 and a wrap width of 57.
    EXPECT_FALSE(b->flags & WI_ALIGN_RIGHT);
    EXPECT_FLOAT_EQ(b->textX, 60.0f - 1.5f);
    EXPECT_FLOAT_EQ(b->wrapWidth, 60.0f - 3.0f);
}

TEST_F(WidgetLayout, CentringInABandAndPlacement) {
    struct Case {
        i32 bandTop, bandBottom;
        f32 y;
    };
    // The panel is 10 tall and y is (top + bottom - 10) / 2, with a bottom of 0 counting as 100.
    // So 20 and 60 give 35, and 30 and 0 give (30 + 100 - 10) / 2 = 60.
    const Case cases[] = {{20, 60, 35.0f}, {0, 0, 45.0f}, {30, 0, 60.0f}, {0, 50, 20.0f}};
    for (const Case& c : cases) {
        // Set before the panel is created, because the panel takes its band from the root.
        root->bandTop = c.bandTop;
        root->bandBottom = c.bandBottom;
        testScreenBuild(0) = [](Widget* w) {
            widgetBeginPanel(0, "", 40.0f, nullptr, nullptr);
            widgetAddItem(nullptr, 1, 0, 10.0f, nullptr, nullptr);
            widgetCentre(w);
        };
        Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
        EXPECT_EQ(w->bandTop, c.bandTop);
        EXPECT_EQ(w->y, c.y) << c.bandTop << " " << c.bandBottom;
        EXPECT_EQ(w->x, 30.0f);
        EXPECT_EQ(w->placedY, c.y);
        // One percent of the height is 4.8 pixels here, so y 35 lies at pixel 168.
        EXPECT_FLOAT_EQ(w->pixel[1], c.y * 4.8f);
        widgetDestroy(w);
    }
    root->bandTop = root->bandBottom = 0;
}

TEST_F(WidgetLayout, HintSlotsOfAPanel) {
    testScreenBuild(0) = [](Widget*) {
        // The flags already fill the slots for glyphs 0, 1 and 2, and glyph 3 takes the fourth.
        // Setting glyph 0 again replaces its text in place, and glyph 5 finds no slot, so the
        // fourth keeps glyph 3.
        widgetBeginPanel(WP_HINTS | WP_BACK | WP_QUICK_SCROLL, "", 60.0f, nullptr, nullptr);
        widgetSetHint(3, "extra", 1, nullptr);
        widgetSetHint(0, "again", 0, nullptr);  // the slot that has glyph 0
        widgetSetHint(5, "none left", 0, nullptr);
    };
    Widget* w = widgetCreate(root, screen(0), WIDGET_SCREEN);
    EXPECT_EQ(w->hints[0].glyph, 0);
    EXPECT_STREQ(w->hints[0].text, "again");
    EXPECT_EQ(w->hints[1].glyph, 1);
    EXPECT_STREQ(w->hints[1].text, textGet(746));
    EXPECT_EQ(w->hints[2].glyph, 2);
    EXPECT_STREQ(w->hints[2].text, "Quick scroll");
    EXPECT_EQ(w->hints[3].glyph, 3);
}

// A refused add, a full item pool and a fifth nested build leave the outer build intact.
TEST_F(WidgetLayout, FullPoolsAndAFifthBuildLeaveTheOuterBuildIntact) {
    testScreenBuild(0) = [](Widget* w) {
        widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
        for (i32 i = 0; i < WIDGET_ITEMS_FRONTEND; ++i) widgetAddItem(nullptr, i, 0, 1.0f, nullptr, nullptr);
        EXPECT_EQ(widgetAddItem(nullptr, 999, 0, 1.0f, nullptr, nullptr), nullptr);
        // A refused add clears the current item, so the choice below cannot attach itself to the
        // last item that did fit.
        EXPECT_EQ(widgetCurrentItem(), nullptr);
        EXPECT_EQ(widgetAddChoice("lost"), nullptr);  // no current item: nothing
        EXPECT_EQ(widgetAddSeparator(1.0f), nullptr);
        EXPECT_EQ(widgetBuilding(), w);
    };
    Widget* a = widgetCreate(root, screen(0), WIDGET_SCREEN);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->itemCount, WIDGET_ITEMS_FRONTEND);
    // Each item is 1 tall, so the height equals the item count only if the refused adds left it
    // alone.
    EXPECT_EQ(a->height, static_cast<f32>(WIDGET_ITEMS_FRONTEND));
    EXPECT_EQ(widgetBuildDepth, 0);
    // Gives the items back; the nested builds below need room in the same pool.
    widgetDestroy(a);

    // Builds nest through the screens' build slots: 1 opens 2 opens 3 opens 4 opens 5.
    for (i32 n = 1; n <= 4; ++n)
        testScreenBuild(n) = [n](Widget* w) {
            // The callback runs after the loop has moved on, so it holds its own copy of `n`. The
            // child is created between two adds, which shows that the outer build is current again
            // afterwards, even at n = 4, where the fifth build is refused and returns null.
            widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
            widgetAddItem(nullptr, n, 0, 5.0f, nullptr, nullptr);
            Widget* child = widgetCreate(w, screen(n + 1), WIDGET_SCREEN);
            EXPECT_EQ(child == nullptr, n == 4) << n;
            widgetAddItem(nullptr, 10 * n, 0, 5.0f, nullptr, nullptr);  // still this panel's
        };
    Widget* top = widgetCreate(root, screen(1), WIDGET_SCREEN);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(widgetBuildDepth, 0);
    Widget* w = top;
    for (i32 n = 1; n <= 4; ++n) {
        ASSERT_NE(w, nullptr) << n;
        EXPECT_EQ(w->itemCount, 2) << n;
        // The second item was added after the child's build; had it gone to the child, this id and
        // the count of 2 would be wrong.
        EXPECT_EQ(w->items->next->id, 10 * n);
        EXPECT_EQ(w->height, 10.0f) << n;
        EXPECT_EQ(w->state, WS_WAITING);
        w = w->firstChild;
    }
    EXPECT_EQ(w, nullptr);
    // Flushed first so that the messages are in the file when it is read.
    logFlush();
    const std::string log = TempDir::read("orvane_pc.log");
    EXPECT_NE(log.find("all 555 items are in use"), std::string::npos);
    EXPECT_NE(log.find("this build is refused"), std::string::npos);
}
