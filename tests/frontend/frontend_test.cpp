// The boot sequence (level 103) and the front end (level 101) run in-process from fed
// host keys: the language, the screens and the level change of the boot; the front end's
// states, its level starts, the backdrop and the painted menu texture.
#include "boss/flow_fixture.h"

#include "camera/camera.h"
#include "camera/camfixedview.h"
#include "datakit/datakit.h"
#include "datakit/menuscene.h"
#include "datakit/proptable.h"
#include "core/bootprogress.h"
#include "core/ctrl.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/rand.h"
#include "frontend/backdrop.h"
#include "frontend/boot.h"
#include "frontend/frontend.h"
#include "frontend/menuscene.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/stats.h"
#include "props/prop.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_main.h"

#include <cstring>
#include <set>

namespace {

constexpr u8 KEY_TAB = 15;   // JOY_START in the default bindings

// Both build host key events for runFrames. A braced list runs one frame per event, so a press and
// a release take two frames, which the tick counts below rely on.
constexpr auto press = flowKeyDown;
constexpr auto release = flowKeyUp;
// Counts how often the text stands in the whole log, not just since the last call, so tests
// compare running totals. The flush comes first because lines still buffered would be missing from
// the file.
int logCount(const std::string& text) {
    logFlush();
    const std::string log = TempDir::read("orvane_pc.log");
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// ---- Boot sequence ---------------------------------------------------------------------------

class Boot : public FlowTest {
protected:
    // The strings are written before the level starts, so they are already in place whenever the
    // level loads its text.
    void SetUp() override {
        FlowTest::SetUp();
        writeSampleStrings();
        startLevel(setupFor(LEVEL_BOOT));
    }
};

// Each case starts from no language (-1) and needs a single frame to pick one. Japanese, which has
// no number of its own here, gets 1, the same as US English.
TEST_F(Boot, LanguageFromTheUserLanguage) {
    // The value is copied into a string because a later setenv may invalidate the pointer getenv
    // returned. After the loop the old pointer is only tested for null, to choose between
    // restoring the variable and removing it.
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    struct Case { const char* locale; i32 language; };
    const Case cases[] = {{"en_GB.UTF-8", 0}, {"en_US.UTF-8", 1}, {"de_DE", 3}, {"fr_FR", 2},
                          {"es_ES", 5},       {"it_IT", 4},       {"ja_JP", 1}};
    for (const Case& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        // Puts winLanguage back to -1. Without it the language of the previous case would still be
        // set and the next frame would have nothing to choose.
        loadingReset();
        EXPECT_EQ(winLanguage, -1);
        runFrames(1);
        EXPECT_EQ(winLanguage, c.language) << c.locale;
        EXPECT_EQ(g_frontend.languageCopy, static_cast<u32>(c.language)) << c.locale;
        EXPECT_EQ(g_boot.bootState, 2u) << c.locale;   // the movies played within the tick
        // Indexed by language number, and the sprites do not follow that order: de_DE gives 3 and
        // so 594, it_IT gives 4 and so 593. Both English languages share 591.
        const i32 notices[] = {591, 591, 592, 594, 593, 595};
        EXPECT_EQ(bootNoticeSprite(winLanguage), notices[c.language]);
    }
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

// Every boot tick lays the bar of the coming load of the menus out in its rectangle.
TEST_F(Boot, TheMenusLoadBarLiesInItsRectangle) {
    runFrames(1);
    const BootProgressGeometry g = bootProgressGeometry(dlScreenWidth(), dlScreenHeight());
    EXPECT_EQ(g.x0, 60);
    EXPECT_EQ(g.y0, dlScreenHeight() - 1 - 50);   // the bottom row of the full-screen view
    EXPECT_EQ(g.height, 8);
    // The pitch of a segment is cut to whole pixels: 392 / 23 gives 17, and 17 * 23 = 391, so one
    // pixel of the width stays unused.
    EXPECT_EQ((g.segment + g.gap) * 23, 391);   // 392 wide, in whole segment pitches
    EXPECT_EQ(g_bootProgress.phase, BOOT_PHASE_PRELOAD);
    // The bar is laid out and its phase set while it is still disabled, so a boot tick only
    // prepares it.
    EXPECT_EQ(g_bootProgress.enabled, 0);
    bootProgressResetForTests();
}

// The arguments are 30 ticks of fade and 360 ticks of hold. At 15 the alpha is 127 * 15 / 30 = 63
// after truncation; the hold ends at 30 + 360 = 390, 405 is halfway down again, and from 420 on
// the result stays 0 rather than going negative.
TEST_F(Boot, LogoFadesInHoldsAndFadesOut) {
    struct Case { i32 t, alpha; };
    for (const Case& c : {Case{0, 0}, {15, 63}, {30, 127}, {390, 127}, {405, 63}, {420, 0}, {500, 0}}) {
        // The function reads the tick from g_boot, so the counter is set by hand and no frame is
        // run between the cases.
        g_boot.bootCounter = c.t;
        EXPECT_EQ(bootFadeAlpha(30, 360), c.alpha) << c.t;
    }
}

// Only the logo can be skipped; the level change is asked once, on the tenth leaving tick.
TEST_F(Boot, StartSkipsOnlyTheLogoAndTheMenusAreAskedForOnce) {
    runFrames(1);
    ASSERT_EQ(g_boot.bootState, 2u);
    // The key has no effect on this screen: the state stays 2 and the counter simply advances by
    // the two frames of the press and the release.
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    EXPECT_EQ(g_boot.bootState, 2u);
    EXPECT_EQ(g_boot.bootCounter, 2);
    // Jumps to the end of the screen's time instead of running it out; the next tick moves to the
    // logo and restarts the counter at 0.
    g_boot.bootCounter = BOOT_SCREEN_TICKS;
    runFrames(1);
    EXPECT_EQ(g_boot.bootState, 3u);
    EXPECT_EQ(g_boot.bootCounter, 0);
    runFrames(3);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    EXPECT_GE(g_boot.bootState, 6u);
    EXPECT_EQ(g_boot.bootCounter, 1);   // the release frame was the first leaving tick
    // The level -7 is a marker: if the request on the leaving tick did not fill in the setup, the
    // checks below would still find it.
    g_gameSetupPending.level = -7;
    // Counting starts at 2 because the release frame above was already leaving tick 1. The loop
    // runs on to 20 to show that the request is not repeated on later ticks.
    for (int tick = 2; tick <= 20; ++tick) {
        // Cleared before each frame, so a non-zero value afterwards can only come from that one
        // tick.
        g_gameLevelChange = 0;
        runFrames(1);
        EXPECT_EQ(g_gameLevelChange != 0, tick == BOOT_LEAVE_TICKS) << tick;
        if (tick != BOOT_LEAVE_TICKS) continue;
        const GameSetup& s = g_gameSetupPending;
        EXPECT_EQ(s.level, LEVEL_MENUS);
        EXPECT_EQ(s.flowRow, GAMEFLOW_MENUS_ROW);
        EXPECT_EQ(s.flags, GAMESETUP_FLAG_CUTSCENE);
        EXPECT_EQ(s.charType[0], gameCharTypeFor(0, LEVEL_MENUS));
        EXPECT_EQ(s.charType[1], gameCharTypeFor(1, LEVEL_MENUS));
    }
    g_gameLevelChange = 0;
}

// ---- Front end -----------------------------------------------------------------------------

i32 g_selects;
// Selection callback of the test item; the tests read the counter to tell whether a key press got
// through to the menus.
void countSelect(Widget*) { ++g_selects; }
void itemScreenBuild(Widget*) {
    widgetBeginPanel(0, "", 60.0f, nullptr, nullptr);
    widgetAddItem("Start", 1, 0, 20.0f, countSelect, nullptr);
    widgetEndPanel();
}
// Only the build function is set. The object has static storage because the widget opened from a
// screen keeps a pointer to its row for as long as it lives.
const ScreenClass ITEM_SCREEN = {itemScreenBuild, nullptr, nullptr, nullptr};

// Starts the menus as on the first entry after start-up. A test that needs the state after a game
// calls startLevel once more, since the first start uses up the firstEntry flag.
class Frontend : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeSampleStrings();
        // Must be set before startLevel, which reads it to choose between FRONTEND_FIRST and
        // FRONTEND_BACK.
        g_frontend.firstEntry = 1;   // as after start-up
        startLevel(setupFor(LEVEL_MENUS));
        g_selects = 0;
    }
    // Several tests ask for a level change or switch flow mode on; both are undone here, before
    // the base class tears down, so that the next test does not inherit them.
    void TearDown() override {
        g_gameLevelChange = 0;
        gameFlowDisable();
        FlowTest::TearDown();
    }
    // A screen with one selectable item under the pointer.
    Widget* openItemScreen() {
        Widget* root = frontendGetRoot();
        widgetOpenScreen(root, &ITEM_SCREEN);
        // Gives the screen time to finish opening before its item is measured; the rectangle is
        // used for the pointer right after.
        runFrames(40);
        Widget* w = root->focus;
        if (!w || !w->items) return nullptr;
        // Filled as left, top, right, bottom in pixels. The pointer goes to the centre, the mean
        // of opposite edges, so a Return press selects the item unless something blocks it.
        f32 r[4];
        widgetItemPixelRect(w, w->items, r);
        GuiContext& ctx = guiContexts[0];
        ctx.pointerMode = 1;
        guiSetCursorPixel((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f);
        return w;
    }
};

// The level start alone leaves FRONTEND_FIRST; the first frame opens the profile screen and moves
// on to the title. The keys are blocked only while the menus update under the title, so the flag
// is already clear again when the frame ends.
TEST_F(Frontend, FirstEntryShowsTheTitleOverTheBlockedProfileScreen) {
    EXPECT_EQ(g_frontend.state, FRONTEND_FIRST);
    runFrames(1);
    EXPECT_EQ(g_frontend.state, FRONTEND_TITLE);
    EXPECT_EQ(g_frontend.mode, 2u);
    ASSERT_NE(frontendGetRoot()->focus.get(), nullptr);
    EXPECT_EQ(frontendGetRoot()->focus->row.get(), &frontendScreenTable[SCREEN_PROFILE]);
    EXPECT_EQ(guiContexts[0].flags & GUI_CONTEXT_KEYS_BLOCKED, 0u);   // restored after the update
}

// Every tick puts the camera's fixed-view override words back to their resting values.
TEST_F(Frontend, EveryTickRestsTheFixedViewWords) {
    // 7 differs from both resting values, 0 and 2, so a word the tick failed to write would be
    // found.
    for (f32& w : g_camFixedViewParams) w = 7.0f;
    runFrames(1);
    const f32 rest[CAM_FIXED_VIEW_WORDS] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    for (i32 i = 0; i < CAM_FIXED_VIEW_WORDS; ++i) EXPECT_EQ(g_camFixedViewParams[i], rest[i]) << i;
}

// The Return that leaves the title does not also select what lies under the pointer.
TEST_F(Frontend, TheKeyThatLeavesTheTitleReachesNoMenu) {
    runFrames(1);
    // The pointer now rests on the item, so the first Return could both leave the title and select
    // it. The second press shows that the item really was selectable, which gives the zero count
    // before it its meaning.
    Widget* w = openItemScreen();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(g_frontend.state, FRONTEND_TITLE);
    runFrames({press(KEY_RETURN), release(KEY_RETURN)});
    EXPECT_EQ(g_frontend.state, FRONTEND_MENUS);
    EXPECT_EQ(g_selects, 0);
    runFrames({press(KEY_RETURN), release(KEY_RETURN)});
    EXPECT_EQ(g_selects, 1);
}

TEST_F(Frontend, FiftyIdleSecondsPlayTheAttractTrailerOnce) {
    std::filesystem::create_directories("trailers");
    // The content does not matter: the file only has to exist, and the test counts the log lines
    // that name it rather than watching a picture.
    TempDir::write("trailers/ovfin.raw", "not a movie");
    const std::string played = "movie trailers/ovfin.raw";
    runFrames(1);
    // One frame adds about 0.017 seconds, so 49.99 passes 50 within the next frame.
    g_frontend.timer = 49.99f;
    runFrames(1);
    EXPECT_EQ(logCount(played), 1);
    EXPECT_LT(g_frontend.timer, 0.1f);   // the count starts again
    EXPECT_EQ(g_frontend.state, FRONTEND_TITLE);
    // About one more second, far short of another fifty, so the count in the log must not grow.
    runFrames(60);
    EXPECT_EQ(logCount(played), 1);
    g_frontend.timer = 49.99f;            // a press in the last frame never plays it
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    EXPECT_EQ(g_frontend.state, FRONTEND_MENUS);
    EXPECT_EQ(logCount(played), 1);
}

// Leaving states ignore the menus and fade the loading overlay in over half a second
// before the level change is asked for.
TEST_F(Frontend, LeavingStatesBlockTheMenusAndStartAfterHalfASecond) {
    runFrames(1);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    Widget* w = openItemScreen();
    ASSERT_NE(w, nullptr);
    g_frontend.chosenLevel = 60;
    g_frontend.chosenStart = 3;
    // The timer is set to 0 together with the state because the fade and the start are both
    // measured from it.
    g_frontend.timer = 0.0f;
    g_frontend.state = FRONTEND_START_GAME;
    g_gameSetupPending.level = -7;
    int frames = 0;
    // The limit of 60 frames ends the loop even if the state never changes; the range checks below
    // would then fail instead of the test hanging.
    while (g_frontend.state == FRONTEND_START_GAME && frames < 60) {
        // Return is pressed again and again over the selectable item, so any frame that let the
        // menus through would raise g_selects.
        runFrames({press(KEY_RETURN), release(KEY_RETURN)});
        frames += 2;
    }
    EXPECT_EQ(g_selects, 0);
    // Half a second is 30 frames at 60 a second. Frames are counted in pairs, so the end may be
    // noticed a little late, and the upper bound leaves room for that.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 34);
    EXPECT_EQ(g_frontend.state, FRONTEND_LEAVING);
    EXPECT_EQ(g_gameSetupPending.level, 60);
    EXPECT_EQ(g_gameSetupPending.startPoint, 3);
    // the overlay: black at min(2 x timer, 1)
    g_frontend.timer = 0.25f;
    nullOutputClearCalls();
    // Drawn directly and not through a frame, so the timer keeps its 0.25: the strength is 2 *
    // 0.25 = 0.5 and the alpha 127 * 0.5, cut to 63. Only the top byte of the vertex colour, its
    // alpha, is compared.
    frontendDraw();
    bool half = false;
    for (const NullDraw& d : nullDraws())
        if (d.vertexCount == 4 && d.vertexWord(d.firstVertex, 16) >> 24 == dlRgbaToArgb(63) >> 24) half = true;
    EXPECT_TRUE(half);
}

TEST_F(Frontend, ReturnFromAGameReopensTheMainMenuAndTheExtrasAfterACutscene) {
    struct Case { u32 flags; const ScreenClass* shown; };
    for (const Case& c : {Case{0, &frontendScreenTable[SCREEN_MAIN_MENU]},
                          Case{FRONTEND_RETURN_CREDITS, &frontendScreenTable[SCREEN_MAIN_MENU]},
                          Case{FRONTEND_RETURN_CUTSCENE, &frontendScreenTable[SCREEN_EXTRAS]}}) {
        startLevel(setupFor(LEVEL_MENUS));   // not the first entry: back from a game
        EXPECT_EQ(g_frontend.state, FRONTEND_BACK);
        // Set after the level start and before the first frame, which reads the flags to choose
        // the screen and then clears them.
        g_frontend.returnFlags = c.flags;
        runFrames(1);
        EXPECT_EQ(g_frontend.state, FRONTEND_MENUS);
        EXPECT_EQ(g_frontend.returnFlags, 0u);
        EXPECT_EQ(frontendGetRoot()->focus->row.get(), c.shown) << c.flags;
        const ScreenStack* stack = guiContexts[0].stack;
        ASSERT_GT(stack->count, 0);
        // The top of the stack is the screen that going back leads to: the main menu beneath the
        // extras, the profile screen beneath the main menu.
        EXPECT_EQ(stack->rows[stack->count - 1].get(),
                  c.flags == FRONTEND_RETURN_CUTSCENE ? &frontendScreenTable[SCREEN_MAIN_MENU]
                                                      : &frontendScreenTable[SCREEN_PROFILE]);
    }
    frontendResetFromGame();
    EXPECT_EQ(g_frontend.state, FRONTEND_BACK);
}

TEST_F(Frontend, ALanguageChangeReloadsTheTableNextTick) {
    runFrames(1);
    const i32 before = winLanguage;
    // Picks a language that surely differs from the current one: 3 if that is 2, otherwise 2.
    const u32 other = before == 2 ? 3u : 2u;
    // languageCopy is the request and winLanguage the language in force. Writing the first changes
    // nothing until the next tick compares them, which is why both are put back together at the
    // end.
    g_frontend.languageCopy = other;
    EXPECT_EQ(winLanguage, before);
    runFrames(1);
    EXPECT_EQ(winLanguage, static_cast<i32>(other));
    winLanguage = before;
    g_frontend.languageCopy = static_cast<u32>(before);
}

TEST_F(Frontend, LevelStartsFillTheGameSetup) {
    struct Case {
        const char* call;
        // A plain function pointer, so the lambdas in the table cannot capture anything; that is
        // why they repeat the level and row as literals.
        void (*start)();
        i32 level, flowRow;
        u32 flags;
        i32 levelAfterCutscene, startPoint;
        bool flowMode;
    };
    // Flow row that belongs to level 60. The expected values are taken from the game's own tables,
    // so a negative row here would make the cases below meaningless.
    const i32 row60 = gameProgressFlowIndex(60);
    ASSERT_GE(row60, 0);
    const i32 first = g_levelProgress[0].level;
    const i32 firstRow = gameProgressFlowIndex(first);
    // Start point 0 goes through the level's flow row first and keeps the level itself in
    // storyLevel; another start point, such as 2 or 3, goes straight to level 60 with row -1 and
    // no flags. A row started on its own has the menus as the level that follows.
    const Case cases[] = {
        {"startGame(0, 60)", [] { frontendStartGame(0, 60); }, gameFlowLevel(row60), row60, GAMESETUP_FLAG_CUTSCENE,
         60, 0, true},
        {"startGame(2, 60)", [] { frontendStartGame(2, 60); }, 60, -1, 0, -1, 2, false},
        {"loadLevelEx(-2)", [] { frontendLoadLevelEx(-2, -1, 0); }, gameFlowLevel(firstRow), firstRow,
         GAMESETUP_FLAG_CUTSCENE, first, -1, true},
        {"loadLevelEx(60, -1, 0)", [] { frontendLoadLevelEx(60, -1, 0); }, gameFlowLevel(row60), row60, 0xa0000000u,
         60, 0, false},
        {"loadLevelEx(60, -1, 3)", [] { frontendLoadLevelEx(60, -1, 3); }, 60, -1, 0, 60, 3, false},
        {"loadLevelEx(-1, 5, 0)", [] { frontendLoadLevelEx(-1, 5, 0); }, gameFlowLevel(5), 5, 0xa0000000u,
         LEVEL_MENUS, 0, false},
        {"playCutsceneRow(5)", [] { frontendPlayCutsceneRow(5); }, gameFlowLevel(5), 5, 0xa0000000u, LEVEL_MENUS, 0,
         false},
    };
    for (const Case& c : cases) {
        // An earlier case may have switched flow mode on, and the check of c.flowMode would then
        // see that case's result.
        gameFlowDisable();
        g_frontend.difficultyAnswer = 1;
        g_gameSetupPending.level = -7;
        c.start();
        const GameSetup& s = g_gameSetupPending;
        EXPECT_EQ(s.level, c.level) << c.call;
        EXPECT_EQ(s.flowRow, c.flowRow) << c.call;
        EXPECT_EQ(s.flags, c.flags) << c.call;
        EXPECT_EQ(s.storyLevel, c.levelAfterCutscene) << c.call;
        EXPECT_EQ(s.startPoint, c.startPoint) << c.call;
        EXPECT_EQ(gameFlowIsEnabled() != 0, c.flowMode) << c.call;
        EXPECT_EQ(s.charType[1], gameCharTypeFor(1, c.level)) << c.call;
        // strncmp gives 0 for the call that begins with "play", so the skill is compared for the
        // other starts only; they take it from difficultyAnswer.
        if (std::strncmp(c.call, "play", 4)) {
            EXPECT_EQ(s.skill, 1) << c.call;
        }
    }
    // No frame runs during the loop, so the flag set by a cutscene start is still there to be
    // seen.
    EXPECT_TRUE(g_frontend.returnFlags & FRONTEND_RETURN_CUTSCENE);
}

// Level -1 without a row, and the menus' row 45, name no level: nothing starts.
TEST_F(Frontend, StartsWithoutALevelAreRefused) {
    runFrames(1);
    const u32 state = g_frontend.state;
    // The unary plus turns each lambda into a function pointer. Without it the two would have
    // different types and could not share one initializer list.
    for (auto start : {+[] { frontendLoadLevelEx(-1, -1, 0); }, +[] { frontendPlayCutsceneRow(GAMEFLOW_MENUS_ROW); }}) {
        g_gameSetupPending.level = -7;
        g_gameCountdown = 0;
        start();
        EXPECT_EQ(g_gameSetupPending.level, -7);
        EXPECT_EQ(g_gameCountdown, 0);
    }
    // the cutscene list: ids 0..44 are rows with a cutscene
    testing::internal::CaptureStdout();
    Widget* root = frontendGetRoot();
    // The one-item screen serves as the cutscene list: frontendRequestCutscene only needs a
    // selected item, whose id is overwritten for each case.
    widgetOpenScreen(root, &ITEM_SCREEN);
    runFrames(40);
    testing::internal::GetCapturedStdout();
    Widget* list = root->focus;
    ASSERT_NE(list, nullptr);
    widgetSelectIndex(list, 0);
    ASSERT_NE(widgetSelectedItem(list), nullptr);
    // The two refused ids lie just outside the valid range 0 to 44. The accepted one comes last,
    // and the state is reset before each call so that a change can be traced to that call.
    for (i32 id : {GAMEFLOW_MENUS_ROW, -1, 44}) {
        widgetSelectedItem(list)->id = id;
        g_frontend.state = state;
        frontendRequestCutscene(list);
        EXPECT_EQ(g_frontend.state, id == 44 ? FRONTEND_CUTSCENE : state) << id;
        if (id == 44) {
            EXPECT_EQ(g_frontend.chosenCutsceneRow, 44);
        }
    }
    g_frontend.state = state;
}

// ---- Main menu and quit confirmation -------------------------------------------------------------

std::vector<i32> itemIds(const Widget* w) {
    // Follows the links of the item list, so a comparison with the result checks the order on the
    // screen as well as the ids. A null widget gives an empty list.
    std::vector<i32> ids;
    for (const WidgetItem* it = w ? w->items.get() : nullptr; it; it = it->next) ids.push_back(it->id);
    return ids;
}

TEST_F(Frontend, MainMenuItemsAndItsBack) {
    runFrames(1);
    runFrames({press(KEY_TAB), release(KEY_TAB)});
    Widget* root = frontendGetRoot();
    // Static because the profile is given a pointer to it, and a non-null pointer is what makes
    // profile 0 count as present.
    static ProfileNameEntry entry;
    const bool inUse = statsProfileInUse(0);
    u32& completed = g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED];
    const u32 savedMask = completed;
    const Ptr32<ProfileNameEntry> savedEntry = g_profiles[0].nameEntry;
    // Bit of level 81 in the completed mask. ~bit81 marks everything but that level as completed
    // and bit81 only that level, which shows that this level alone decides about item 3.
    const u32 bit81 = 1u << gameProgressRowIndex(81);
    struct Case { const char* name; bool profile; u32 mask; u32 unlockAll; bool credits; };
    const Case cases[] = {
        {"no profile", false, 0xFFFFFFFFu, 0, false},
        {"profile, level 81 not completed", true, ~bit81, 0, false},
        {"profile, level 81 completed", true, bit81, 0, true},
        {"profile, everything unlocked", true, 0, 1, true},
    };
    for (const Case& c : cases) {
        g_profiles[0].nameEntry = c.profile ? &entry : nullptr;
        completed = c.mask;
        g_gameUnlockAll = c.unlockAll;
        // The item list is made when the screen opens, so the screen is opened anew for each case
        // after the profile, the mask and the unlock switch are set.
        widgetOpenScreen(root, &frontendScreenTable[SCREEN_MAIN_MENU]);
        runFrames(2);
        // Item 3 appears between 8 and 7 when the credits are available. Without a profile it is
        // missing even though each bit of the mask is set.
        std::vector<i32> expected = {1, 2, 4, 5, 6, 8};
        if (c.credits) expected.push_back(3);
        expected.push_back(7);
        EXPECT_EQ(itemIds(root->focus), expected) << c.name;
    }
    g_gameUnlockAll = 0;
    completed = savedMask;
    g_profiles[0].nameEntry = inUse ? savedEntry : Ptr32<ProfileNameEntry>();
    Widget* menu = root->focus;
    ASSERT_NE(menu->backFn.get(), nullptr);
    menu->backFn(menu);
    EXPECT_EQ(root->focus->row.get(), &frontendScreenTable[SCREEN_PROFILE]);
}

TEST_F(Frontend, QuitConfirmationGoesBackOrEndsTheProgramWithOne) {
    runFrames(1);
    Widget* root = frontendGetRoot();
    widgetOpenScreen(root, &frontendScreenTable[SCREEN_MAIN_MENU]);
    runFrames(2);
    Widget* menu = root->focus;
    // Selects item 7 by calling the menu's select function directly, with no key or pointer
    // involved; the quit screen opens in the frames that follow.
    menu->selectedId = 7;
    menu->selectFn(menu);
    runFrames(2);
    Widget* quit = root->focus;
    ASSERT_EQ(quit->row.get(), &frontendScreenTable[SCREEN_QUIT]);
    EXPECT_EQ(itemIds(quit), (std::vector<i32>{2, 3, 4}));
    // With no back function the screen can be left only through its items.
    EXPECT_EQ(quit->backFn.get(), nullptr);
    quit->selectedId = 3;
    quit->selectFn(quit);
    EXPECT_EQ(root->focus->row.get(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    quit->selectedId = 4;
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 1 does not end the
    // test program. The quit widget is used here after the main menu has regained the focus, so it
    // has to outlive that change.
    EXPECT_EXIT(quit->selectFn(quit), ::testing::ExitedWithCode(1), "");
}

// ---- Backdrop --------------------------------------------------------------------------------

class Backdrop : public Frontend {};

TEST_F(Backdrop, WithoutProgressOnlyTheFreePicturesAppear) {
    std::set<i32> seen;
    // The pictures are drawn at random, so many rounds are needed before each free one can be
    // expected to have appeared. The argument -1 chooses for both panels, which must never show
    // the same picture.
    for (int i = 0; i < 10000; ++i) {
        backdropChoose(-1);
        seen.insert(g_backdrop.panels[0].picture);
        seen.insert(g_backdrop.panels[1].picture);
        ASSERT_NE(g_backdrop.panels[0].picture, g_backdrop.panels[1].picture);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(BACKDROP_FREE_PICTURES));
    for (i32 s : seen) EXPECT_LT(s, BACKDROP_FIRST_SPRITE + BACKDROP_FREE_PICTURES) << s;
    // with every level unlocked the others come in
    g_gameUnlockAll = 1;
    const bool inUse = statsProfileInUse(0);
    static ProfileNameEntry entry;
    // The unlock switch is given a profile to work with; the pointer is taken away again below
    // only if it was set here.
    if (!inUse) g_profiles[0].nameEntry = &entry;
    for (int i = 0; i < 1000; ++i) {
        backdropChoose(-1);
        seen.insert(g_backdrop.panels[0].picture);
    }
    if (!inUse) g_profiles[0].nameEntry = nullptr;
    g_gameUnlockAll = 0;
    // The set still holds the free pictures from the first loop, so one more entry is enough to
    // prove that a locked picture came in.
    EXPECT_GT(seen.size(), static_cast<size_t>(BACKDROP_FREE_PICTURES));
}

TEST_F(Backdrop, PanelsRestAfterAResetAndSwapOnceWhenEdgeOn) {
    backdropReset();
    // One tick of the game per call, so the small steps below do not depend on the speed of the
    // test machine.
    frameStepF = 1.0f;
    for (const BackdropPanel& p : g_backdrop.panels) EXPECT_FLOAT_EQ(p.flip, BACKDROP_REST);
    // no flip starts before the value passes 12
    while (g_backdrop.panels[0].flip <= BACKDROP_FLIP_AFTER) {
        const f32 a = g_backdrop.panels[0].flip, b = g_backdrop.panels[1].flip;
        backdropTick();
        ASSERT_GT(g_backdrop.panels[0].flip, a);
        ASSERT_GT(g_backdrop.panels[1].flip, b);
    }
    // crossing 0.5 in one tick swaps the picture exactly once
    BackdropPanel& a = g_backdrop.panels[0];
    // Just under the halfway point, where the panel is edge-on, so one tick crosses it. The other
    // panel is put at 2, well past that point, so that only one swap can add to the use counts.
    a.flip = 0.49f;
    g_backdrop.panels[1].flip = 2.0f;
    u32 uses = 0;
    for (const BackdropPicture& p : g_backdropPictures) uses += p.useCount;
    const i32 before = a.picture;
    backdropTick();
    const i32 after = a.picture;
    EXPECT_NE(after, before);
    EXPECT_NE(after, g_backdrop.panels[1].picture);
    // The second tick is already beyond 0.5 and must not swap again, so the sum of the use counts
    // has risen by exactly one.
    backdropTick();
    EXPECT_EQ(a.picture, after);
    u32 usesAfter = 0;
    for (const BackdropPicture& p : g_backdropPictures) usesAfter += p.useCount;
    EXPECT_EQ(usesAfter, uses + 1);
}

TEST_F(Backdrop, WithNoPictureAvailableAPanelKeepsItsPicture) {
    BackdropPicture saved[BACKDROP_PICTURE_COUNT];
    // Copies the whole table, since both the required levels changed below and the use counts must
    // be the same again for later tests.
    std::memcpy(saved, g_backdropPictures, sizeof saved);
    for (BackdropPicture& p : g_backdropPictures) p.requiredLevel = 60;
    const bool inUse = statsProfileInUse(0);
    if (inUse) g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] = 0;
    const i32 a = g_backdrop.panels[0].picture, b = g_backdrop.panels[1].picture;
    // Tries each panel alone and then both together; with no candidate left, each call has to
    // return without touching a panel.
    backdropChoose(0);
    backdropChoose(1);
    backdropChoose(-1);
    EXPECT_EQ(g_backdrop.panels[0].picture, a);
    EXPECT_EQ(g_backdrop.panels[1].picture, b);
    std::memcpy(g_backdropPictures, saved, sizeof saved);
}

// ---- The menu texture and its presentation -----------------------------------------------------

TEST_F(Frontend, MenuTextureEndsOpaqueAndIsPresentedWithoutTheSceneModel) {
    ASSERT_GE(widgetRenderTexture, 0);
    runFrames(2);
    ASSERT_EQ(g_frontend.mode, 2u);
    nullOutputClearCalls();
    runFrames(1);
    const u32 menu = emGetEntry(widgetRenderTexture)->texture->backendId();
    // This and the pointers below refer into the list of recorded draws, which stays as it is
    // because no further frame is drawn in this test.
    const NullDraw* lastAlpha = nullptr;
    bool backdrop = false, fill = false;
    for (const NullDraw& d : nullDraws()) {
        if (d.target != menu) continue;
        const u32 writes = d.renderStates[GFXRS_COLORWRITEENABLE];
        // Keeps the last draw that writes alpha. It must write nothing else and cover the whole
        // 448 rows with alpha 0x80, so whatever the menus left in that channel is replaced without
        // changing their colours.
        if (writes & GFXCOLORWRITE_ALPHA) lastAlpha = &d;
        if (d.fvf && !(d.fvf & FVF_XYZRHW) && d.vertexCount == 6) backdrop = true;   // the 3D panels
        if (d.vertexCount == 4 && d.vertexWord(d.firstVertex, 16) == dlRgbaToArgb(MENU_TEXTURE_FILL)) fill = true;
    }
    EXPECT_TRUE(fill);
    EXPECT_TRUE(backdrop);
    // the profile screen painted in it: the new-profile entry's icon, and the menus and the
    // pointer (the last draw) blended over what lies below, not copied
    bool icon = false;
    const NullDraw* last = nullptr;
    for (const NullDraw& d : nullDraws()) {
        if (d.target != menu) continue;
        last = &d;
        // The alpha byte is masked off on both sides, so the icon is recognised by its colour
        // whatever its current strength.
        if (d.vertexCount == 4 && (d.vertexWord(d.firstVertex, 16) & 0xFFFFFFu) == (dlRgbaToArgb(0x647f6400u) & 0xFFFFFFu))
            icon = true;
    }
    EXPECT_TRUE(icon);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->renderStates[GFXRS_SRCBLEND], static_cast<u32>(GFXBLEND_SRCALPHA));
    EXPECT_EQ(last->renderStates[GFXRS_DESTBLEND], static_cast<u32>(GFXBLEND_INVSRCALPHA));
    ASSERT_NE(lastAlpha, nullptr);
    EXPECT_EQ(lastAlpha->renderStates[GFXRS_COLORWRITEENABLE], static_cast<u32>(GFXCOLORWRITE_ALPHA));
    EXPECT_EQ(lastAlpha->vertexWord(lastAlpha->firstVertex, 16) >> 24, 0x80u);
    EXPECT_FLOAT_EQ(lastAlpha->vertexFloat(lastAlpha->firstVertex, 0), 0.0f);
    EXPECT_FLOAT_EQ(lastAlpha->vertexFloat(lastAlpha->firstVertex + 3, 4), 448.0f);
    // no scene model in the sample: the whole texture flat over the screen
    bool presented = false;
    for (const NullDraw& d : nullDraws())
        if (d.target == 0 && d.textures[0] == emGetEntry(widgetRenderTexture)->texture.get() &&
            d.vertexWord(d.firstVertex, 16) == dlRgbaToArgb(FRONTEND_PRESENT_COLOUR) &&
            d.vertexFloat(d.firstVertex + 3, 0) == static_cast<f32>(dlScreenWidth()))
            presented = true;
    EXPECT_TRUE(presented);
}


// With the scene object's model the menu texture is shown on its quad, which fills the
// front end camera's view the right way round: the texture's top left at the screen's.
TEST_F(Frontend, TheSceneModelShowsTheMenuTextureOverTheView) {
    std::vector<datakit::PropTableRow> rows = datakit::propTableDefaultRows();
    // Replaces one row of the default table, so the other props keep their usual definitions and
    // only the scene object gains a model.
    rows[datakit::MENU_SCENE_DEF] = {1, "menuscene", datakit::MENU_SCENE_MODEL, 0xFFFF, 0, 0x20000, 0};
    const std::vector<uint8_t> table = datakit::writePropTable(rows);
    std::filesystem::create_directories("prop");
    ASSERT_TRUE(datakit::writeFile(datakit::PROP_TABLE_FILE, table.data(), table.size()));
    ASSERT_TRUE(datakit::writeMenuSceneModel("."));
    // The fixture has already started the level without these files, so it is started again to
    // load the table and the model.
    startLevel(setupFor(LEVEL_MENUS));
    ASSERT_NE(frontendSceneObject(), nullptr);
    ASSERT_NE(frontendSceneObject()->model.get(), nullptr);
    runFrames(1);
    runFrames({press(KEY_RETURN), release(KEY_RETURN)});   // the menus' camera
    runFrames(1);
    nullOutputClearCalls();
    runFrames(1);
    const GfxTexture* menu = emGetEntry(widgetRenderTexture)->texture.get();
    const NullDraw* quad = nullptr;
    for (const NullDraw& d : nullDraws()) {
        if (d.target != 0 || d.textures[0] != menu) continue;
        EXPECT_NE(d.vertexWord(d.firstVertex, 16), dlRgbaToArgb(FRONTEND_PRESENT_COLOUR));  // not the flat one
        quad = &d;
    }
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->vertexCount, 4u);
    // Both matrices are applied to row vectors: element 4 * row + column, with the translation in
    // elements 12 to 14. Multiplying in the other order would give wrong corners.
    const f32* mv = quad->floats("modelview");
    const f32* pr = quad->floats("projection");
    ASSERT_NE(mv, nullptr);
    ASSERT_NE(pr, nullptr);
    // Each corner's texture coordinate (u, v / 0.875) is its place on the screen, left to
    // right and top to bottom.
    for (u32 i = 0; i < 4; ++i) {
        const u32 v = quad->firstVertex + i;
        const f32 p[4] = {quad->vertexFloat(v, 0), quad->vertexFloat(v, 4), quad->vertexFloat(v, 8), 1.0f};
        f32 c[4], k[4];
        // First into eye space with the modelview matrix, then into clip space with the
        // projection; dividing by k[3] below gives positions from -1 to 1.
        for (int j = 0; j < 4; ++j) c[j] = p[0] * mv[j] + p[1] * mv[4 + j] + p[2] * mv[8 + j] + p[3] * mv[12 + j];
        for (int j = 0; j < 4; ++j) k[j] = c[0] * pr[j] + c[1] * pr[4 + j] + c[2] * pr[8 + j] + c[3] * pr[12 + j];
        ASSERT_GT(k[3], 0.0f) << i;   // in front of the eye
        // In these vertices the texture coordinates lie at bytes 16 and 20, where the flat quads
        // carry their colour at 16. The picture ends at v = 0.875, so the division stretches it to
        // 0..1: v = 0.4375 gives t = 0.5, the middle of the screen.
        const f32 u = quad->vertexFloat(v, 16), t = quad->vertexFloat(v, 20) / 0.875f;
        EXPECT_NEAR(k[0] / k[3], u * 2.0f - 1.0f, 0.01f) << i;
        // The sign is turned because t grows downwards and clip space upwards: t = 0 belongs at
        // +1, the top edge.
        EXPECT_NEAR(k[1] / k[3], 1.0f - t * 2.0f, 0.01f) << i;
    }
}


// Row 28 is the root of the three trade-show screens: opening it builds rows 25 to 27 under
// it, each with its own title.
TEST_F(Frontend, TheTradeShowRootBuildsItsThreeScreens) {
    runFrames(1);
    Widget* root = frontendGetRoot();
    widgetOpenScreen(root, &frontendScreenTable[28]);
    runFrames(5);
    // Searched for by its row and not taken from the focus, because the screens built beneath it
    // could hold the focus instead.
    Widget* show = widgetFindChild(root, &frontendScreenTable[28]);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(show->title.get(), nullptr);
    EXPECT_STREQ(show->title.get(), textGet(800));
    // Text ids for rows 25, 26 and 27 in that order; they do not rise with the row, as row 26 has
    // 805 and row 27 has 804.
    const i32 titles[3] = {801, 805, 804};
    for (i32 row = 25; row <= 27; ++row) {
        Widget* w = widgetFindChild(show, &frontendScreenTable[row]);
        ASSERT_NE(w, nullptr) << row;
        ASSERT_NE(w->title.get(), nullptr) << row;
        EXPECT_STREQ(w->title.get(), textGet(titles[row - 25])) << row;
    }
}

}  // namespace
