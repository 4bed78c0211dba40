// The message menus with the run-time question, and the in-game GUI's states, bands and
// screens.
#include "hud/hud_fixture.h"

#include "core/ctrl.h"
#include "core/gui.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "game/save.h"
#include "hud/hudinventory.h"
#include "hud/hudmenu.h"
#include "hud/ingamemenu.h"
#include "lv/lvservices.h"
#include "sound/soundrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test starts with no menu open, the clock running and a frame step of 1, so one call of
// input() is one tick of the menu.
class MenuTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        hudMenuReset();
        timeSetPause(0);
        frameStepF = 1.0f;
        currentPlayer = p0;
    }
    void TearDown() override {
        hudMenuReset();
        ingamemenuReset();
        HudTest::TearDown();
    }
    // One tick of the menu with these buttons pressed and held and the stick's vertical axis.
    static void input(u32 pressed, u32 held = 0, f32 axis = 0.0f) {
        // The pad is overwritten as a whole on each call, so input(0) is a full release. A pressed
        // button also counts as held, as on a real pad, and the consumed bits are cleared so that
        // an earlier update cannot swallow this press.
        CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
        pad.pressed = pressed;
        pad.held = held | pressed;
        pad.consumed = 0;
        pad.axis[2] = axis;
        hudMenuUpdate();
    }
    static void ask() { gameAskQuestion("Use the lift?", "Yes", "No"); }
    static i32 selected() { return hudMenuState().selected; }
    static bool paused() { return timePause == 1; }
};

TEST_F(MenuTest, QuestionEdgeCases) {
    ask();
    ASSERT_TRUE(gamePromptIsOpen());
    EXPECT_TRUE(paused());
    EXPECT_EQ(selected(), 2) << "the first answer, past the title and the separator";
    input(0, JOY_UP1);
    EXPECT_EQ(selected(), 3) << "up from the first answer wraps to the second";
    // The release is needed between two pushes: a direction that stays held moves again only after
    // 16 ticks.
    input(0);
    input(0, JOY_DOWN1);
    EXPECT_EQ(selected(), 2) << "down from the second answer wraps to the first";
    input(0);
    // Tells the two up buttons apart: JOY_UP1 moves the selection, while JOY_UP2 must leave the
    // menu in phase 1, where it waits for a choice.
    input(JOY_UP2);
    EXPECT_EQ(hudMenuState().phase, 1) << "JOY_UP2 chooses nothing";
    input(0, JOY_DOWN1);  // to the second answer
    ASSERT_EQ(selected(), 3);
    // The box is brought to full alpha first, so the number of updates it needs to fade out after
    // the choice is fixed.
    for (i32 i = 0; i < 20; ++i) input(0);  // alpha up to 127
    ASSERT_EQ(hudMenuState().alpha, 127);
    input(JOY_DOWN2);
    EXPECT_EQ(hudMenuState().phase, 2);
    for (i32 i = 0; i < 10; ++i) input(0);
    EXPECT_TRUE(gamePromptIsOpen()) << "still fading after 10 updates";
    // The answer reads as 1 while the box fades and goes back to 0 once it has closed, so a caller
    // has to pick it up before the last update.
    EXPECT_EQ(ingamemenuGetAnswer(), 1);
    input(0);
    EXPECT_FALSE(gamePromptIsOpen()) << "closed after 11 updates";
    EXPECT_EQ(ingamemenuGetAnswer(), 0);
    EXPECT_FALSE(paused());
}

TEST_F(MenuTest, HeldStickRepeatsEvery16TicksAndReleaseMovesAtOnce) {
    ask();
    std::vector<i32> moves;
    i32 last = selected();
    // With two answers a move flips the selection, so a change from the last value marks a move.
    // Held for 40 ticks the stick moves it at 0, 16 and 32; the next would come at 48.
    for (i32 t = 0; t < 40; ++t) {
        input(0, 0, -1.0f);
        if (selected() != last) moves.push_back(t);
        last = selected();
    }
    EXPECT_EQ(moves, (std::vector<i32>{0, 16, 32}));
    // Centring the stick drops what is left of the repeat delay. Without it the push on the next
    // line would still be waiting for tick 48.
    input(0, 0, 0.0f);  // back to the centre
    input(0, 0, -1.0f);
    EXPECT_NE(selected(), last) << "the next push moves at once";
}

TEST_F(MenuTest, ASecondQuestionIsInertAndDoesNotPause) {
    ask();
    // The first question paused the clock. The pause is lifted by hand so that the second question
    // would give itself away if it paused too.
    timeSetPause(0);
    gameAskQuestion("Another?", "A", "B");
    EXPECT_FALSE(paused());
    EXPECT_STREQ(ingameMenuDefs[INGAME_MENU_QUESTION].rows[0].text.get(), "Use the lift?");
}

TEST_F(MenuTest, QuestionTextsAreCopiedCutAndNullIsEmpty) {
    // The title has 399 characters, and 255 of them are kept.
    char title[400];
    std::memset(title, 'x', sizeof title - 1);
    title[sizeof title - 1] = 0;
    char answer[16] = "Go on";
    gameAskQuestion(title, answer, nullptr);
    // Both buffers are changed after the call. The rows must still show the old text, which proves
    // that they hold copies and not the caller's pointers.
    std::strcpy(answer, "changed");
    title[0] = 'y';
    const MenuItemRow* rows = ingameMenuDefs[INGAME_MENU_QUESTION].rows;
    EXPECT_EQ(std::strlen(rows[0].text.get()), 255u);
    EXPECT_EQ(rows[0].text.get()[0], 'x');
    EXPECT_STREQ(rows[2].text.get(), "Go on");
    EXPECT_STREQ(rows[3].text.get(), "");
    viewSetCurrent(&p0->view->viewport);
    hudMenuDraw();  // draws with the null text as empty
}

TEST_F(MenuTest, AMenuWithoutSelectableRowsKeepsItsSelection) {
    // Static, because the tear-down resets the menu after the test body has returned, and a menu
    // opened on local rows could then refer to memory that is gone.
    static MenuItemRow rows[3] = {
        {"A", MENU_ROW_TITLE, nullptr}, {nullptr, MENU_ROW_SEPARATOR, nullptr}, {"B", MENU_ROW_TITLE, nullptr}};
    static MenuDef def;
    // Three rows with the selection starting at row 1, the separator. No row can be selected, so
    // the search for the next one has to give up after going round and leave the selection at 1.
    def = {3, 1, rows, 0};
    hudMenuOpen(&def);
    EXPECT_EQ(selected(), 1);
    input(0, JOY_DOWN1);
    EXPECT_EQ(selected(), 1);
    input(JOY_DOWN2);
    EXPECT_EQ(hudMenuState().phase, 1) << "a title row is not chosen";
}

TEST_F(MenuTest, TheQuestionClosesTheOverlayAndKeepsTheClockPaused) {
    // The overlay already holds the pause, and closing it normally starts the clock. The question
    // therefore has to close the overlay and still end up with the clock paused.
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    ASSERT_TRUE(ingamemenuIsInventoryOpen());
    ask();
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    EXPECT_TRUE(paused()) << "the box holds the clock";
}

class GuiTest : public MenuTest {
protected:
    static void step(f32 seconds) {
        // The whole time is passed in one update instead of many frames: step(0.1f) is a single
        // update with a frame step of 6.
        frameStepF = seconds * 60.0f;
        currentPlayer = playerGetActive();
        ingamemenuUpdate();
    }
};

TEST_F(GuiTest, OpeningBandsAndClosingTimes) {
    viewSetCurrent(&p0->view->viewport);
    const Viewport v = p0->view->viewport;
    ingamemenuShowPause();
    ASSERT_EQ(ingamemenuState(), INGAME_MENU_OPENING);
    EXPECT_TRUE(paused());
    step(0.1f);
    EXPECT_NEAR(ingamemenuFadeFraction(), 0.6f, 1e-5f);
    viewSetCurrent(&p0->view->viewport);
    // Rectangles recorded earlier are dropped, so the search below sees only those of this one
    // draw.
    nullOutputClearCalls();
    currentCamera = p0->view;
    ingamemenuDraw();
    bool band = false;
    // Looks for a black rectangle that starts in the view's top left corner, whatever its alpha.
    // If several match, the last one decides. In a view 480 high, 6 % is 28.8, cut to 28, and
    // heights from 27 to 29 pass.
    for (const Rect& r : recordedRects())
        if (r.x0 == f32(v.x0) && r.y0 == f32(v.y0) && (r.argb & 0xffffffu) == 0)
            band = std::abs((r.y1 - r.y0) - static_cast<f32>(static_cast<i32>(0.06f * v.height))) <= 1.0f;
    EXPECT_TRUE(band) << "the top band is 6 % of the view";
    step(0.4f);
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_OPEN);
    ingamemenuClose();
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING);
    ingamemenuClose();
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING) << "closing again is inert";
    // Closing takes half a second. Half-way through, the menu still counts as open, and the clock
    // is released only when it has closed.
    step(0.25f);
    EXPECT_TRUE(ingamemenuIsOpen());
    step(0.25f);
    EXPECT_FALSE(ingamemenuIsOpen());
    EXPECT_FALSE(paused());
    ingamemenuClose();
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSED) << "close when closed is inert";
}

TEST_F(GuiTest, PauseWhileOpenInTheLevelEndState) {
    const i32 state = g_gameState;
    // The ended state is needed only while the menu opens. The state is then put back and the
    // pause lifted by hand, and the next update must pause the clock again.
    g_gameState = GAME_STATE_ENDED;
    ingamemenuOpen();
    g_gameState = state;
    timeSetPause(0);
    step(0.1f);
    EXPECT_TRUE(paused());
}

TEST_F(GuiTest, NoPauseScreenOverTheQuestion) {
    ask();
    ingamemenuShowPause();
    EXPECT_FALSE(ingamemenuIsOpen());
}

TEST_F(GuiTest, StartWithoutTheDeviceLeavesPlayRunning) {
    ingamemenuOpenPda();
    EXPECT_FALSE(paused());
}

TEST_F(GuiTest, GameOverItemsWithAndWithoutACheckpoint) {
    // The screen takes the focus during an update, so one step comes before the items are counted.
    // A result of -1 means that no screen had the focus.
    auto items = [&]() {
        ingamemenuShowGameOver();
        step(0.1f);
        Widget* screen = widgetDeepestFocus(ingamemenuGetRoot());
        return screen ? screen->itemCount : -1;
    };
    saveDiscard();
    ASSERT_FALSE(saveCanRestore(1));
    EXPECT_EQ(items(), 2);
    // Closes the first game-over screen, so the second count comes from a screen built after the
    // checkpoint was taken.
    ingamemenuReset();
    saveTakeCheckpoint();
    if (saveCanRestore(1)) {
        EXPECT_EQ(items(), 3);
    }
    saveDiscard();
}

TEST_F(GuiTest, RestartFromTheMenuClosesItAndRebuildsTheLevel) {
    ingamemenuShowGameOver();
    soundRecordClear();
    ingamemenuRestartLevel();
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING);
    EXPECT_EQ(g_gameState, GAME_STATE_BUILD);
}

// The pause screen and its confirmations on the in-game root: their items, cancel and back to
// the pause menu, and what each confirm does.
class PauseTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The confirmations change the game state, the result and the restart flag. They are put
        // back afterwards so that the change ends with the test.
        savedState_ = g_gameState;
        savedResult_ = g_gameSetupCurrent.result;
        soundRecordClear();
    }
    void TearDown() override {
        g_gameState = savedState_;
        g_gameSetupCurrent.result = savedResult_;
        g_gameRestart = 0;
        GuiTest::TearDown();
    }
    static Widget* shown() { return widgetDeepestFocus(ingamemenuGetRoot()); }
    static const ScreenClass* shownRow() { return shown() ? shown()->row.get() : nullptr; }
    static std::vector<i32> ids(const Widget* w) {
        std::vector<i32> out;
        // Only text items are collected, in the order in which the screen links them; a null
        // widget gives an empty list.
        for (const WidgetItem* it = w ? w->items.get() : nullptr; it; it = it->next)
            if (it->kind == ITEM_TEXT) out.push_back(it->id);
        return out;
    }
    static void choose(i32 id) {
        Widget* w = shown();
        ASSERT_NE(w, nullptr);
        // Selects the item and calls the screen's own select function, so the tests reach what an
        // item does without going through the pad.
        w->selectedId = id;
        w->selectFn(w);
    }
    // The pause screen shown, then its item for a confirmation chosen.
    static Widget* openConfirm(i32 pauseItem) {
        ingamemenuShowPause();
        // Longer than the opening takes, so the menu is fully open before an item is chosen. The
        // shorter step after the choice is enough for the confirmation to take the focus.
        step(0.6f);
        choose(pauseItem);
        step(0.1f);
        return shown();
    }
    // A widget keeps a pointer to its row in this table, so screens are told apart by comparing
    // addresses.
    static const ScreenClass* row(i32 n) { return &frontendScreenTable[n]; }

private:
    i32 savedState_ = 0;
    u32 savedResult_ = 0;
};

TEST_F(PauseTest, ItemsCancelAndBack) {
    ingamemenuShowPause();
    step(0.6f);
    ASSERT_EQ(shownRow(), row(SCREEN_PAUSE));
    EXPECT_EQ(ids(shown()), (std::vector<i32>{86, 87, 88, 89, 90}));
    EXPECT_STREQ(widgetFindItem(shown(), 87)->text.get(), textGet(336));
    struct Case { i32 item, row, message, text; };
    // The confirmations number their items in threes: message, cancel, confirm. Row 17 has 74, 75
    // and 76, row 18 starts at 77, and so on, so message + 1 is cancel and message + 2 confirm.
    const Case cases[] = {{87, 17, 74, 336}, {88, 18, 77, 335}, {89, 19, 80, 343}, {90, 20, 83, 6513}};
    for (const Case& c : cases) {
        choose(c.item);
        step(0.1f);
        ASSERT_EQ(shownRow(), row(c.row)) << c.item;
        EXPECT_EQ(ids(shown()), (std::vector<i32>{c.message, c.message + 1, c.message + 2})) << c.row;
        EXPECT_STREQ(widgetFindItem(shown(), c.message)->text.get(), textGet(c.text)) << c.row;
        choose(c.message + 1);   // cancel
        step(0.1f);
        ASSERT_EQ(shownRow(), row(SCREEN_PAUSE)) << "cancel on row " << c.row;
        choose(c.item);
        step(0.1f);
        // The second way out of the same confirmation: the back function has to lead to the pause
        // screen just as the cancel item does.
        shown()->backFn(shown());
        step(0.1f);
        ASSERT_EQ(shownRow(), row(SCREEN_PAUSE)) << "back on row " << c.row;
    }
    EXPECT_EQ(soundRecordCount(), 0) << "opening and leaving the confirmations is silent";
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_OPEN);
    shown()->backFn(shown());
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING) << "back on the pause screen resumes";
    step(0.6f);
    EXPECT_FALSE(paused());
}

TEST_F(PauseTest, ResumeClosesTheMenu) {
    ingamemenuShowPause();
    step(0.6f);
    choose(86);
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING);
    EXPECT_EQ(soundRecordCount(), 0);
}

// Retry and restart play the choose sound once and rebuild the level; quitting marks the end
// as left from the menu and leaves the level.
TEST_F(PauseTest, ConfirmsRetryRestartAndQuit) {
    struct Case { i32 item, confirm, sounds, restart; u32 flag; };
    // The confirm ids are the third of each group: 74 + 2, 77 + 2 and 80 + 2. Item 89 is the odd
    // one out: it plays no sound and asks for no restart, but sets the bit 0x1000000 in the
    // result.
    const Case cases[] = {{87, 76, 1, 1, 0}, {88, 79, 1, 1, 0}, {89, 82, 0, 0, 0x1000000u}};
    for (const Case& c : cases) {
        // The previous round left the menu closing and the game in the build state, so the menu,
        // the state, the restart flag and the result are set back before the next item.
        ingamemenuReset();
        g_gameState = GAME_STATE_PLAYING;
        g_gameRestart = 0;
        g_gameSetupCurrent.result = 0;
        openConfirm(c.item);
        // Cleared after the confirmation has opened, so the count covers only what the confirm
        // itself plays.
        soundRecordClear();
        choose(c.confirm);
        EXPECT_EQ(soundRecordCount(), c.sounds) << c.item;
        if (c.sounds) {
            EXPECT_EQ(soundRecordAt(0), guiUiSounds[1]) << c.item;
        }
        EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING) << c.item;
        EXPECT_EQ(g_gameState, GAME_STATE_BUILD) << c.item;
        EXPECT_EQ(g_gameRestart, c.restart) << c.item;
        EXPECT_EQ(g_gameSetupCurrent.result & 0x1000000u, c.flag) << c.item;
    }
}

TEST_F(PauseTest, ExitConfirmEndsTheProgramWithZero) {
    openConfirm(90);
    ASSERT_EQ(shownRow(), row(20));
    // The choice runs in a child process, so ending the program there does not end the test run.
    // 85 is the confirm item of row 20, whose message is 83.
    EXPECT_EXIT(choose(85), ::testing::ExitedWithCode(0), "");
}

// The confirmation no pause item opens asks about resuming, and its confirm resumes.
TEST_F(PauseTest, TheFirstItemsConfirmationResumes) {
    ingamemenuShowPause();
    step(0.6f);
    // No pause item leads to row 16, so it is opened directly on the root. Its ids keep to the
    // pattern of three, which makes 73 the confirm.
    widgetOpenScreen(ingamemenuGetRoot(), row(16));
    step(0.1f);
    ASSERT_EQ(shownRow(), row(16));
    EXPECT_EQ(ids(shown()), (std::vector<i32>{71, 72, 73}));
    choose(73);
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_CLOSING);
}

}  // namespace
