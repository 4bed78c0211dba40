/*
 * Checks which hooks the level code calls for each kind of level (play, menus, cutscene, boot,
 * credits), and in what order, from preload and reset through updates and drawing to level end and
 * restart. A test starts a level, clears the flow trace, calls one entry point and compares the
 * recorded hook names with its list. The clearing matters because the start itself records hooks;
 * tests about the reset clear before the start instead. The later tests check state directly: wall
 * lists, the pause button, the tick callbacks and the level result.
 */
#include "boss/flow_fixture.h"

#include "core/ctrl.h"
#include "hud/ingamemenu.h"
#include "lv/lvservices.h"
#include "props/prop.h"

#include <algorithm>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using LvLists = FlowTest;

// Appends the lists in the order given and drops no duplicates, so a joined list can still be
// compared with a trace hook by hook.
Strings join(std::initializer_list<Strings> parts) {
    Strings out;
    for (const Strings& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The credits level preloads these four and nothing more; the other kinds add their own hooks
// after them.
const Strings PRELOAD_ALWAYS = {"textPreload", "guiPreload", "emPreloadBlank", "lvPreloadLevel"};
// Shared by the play level and the menus. Boot and credits load none of it.
const Strings PRELOAD_WORLD = {"pdaPreload", "waterPreload", "cloudPreload", "weatherPreload", "debrisPreload",
                               "flarePreload", "playerPreload", "bgPreloadLevelFile", "padPreload", "gunPreload",
                               "chrPreload", "clothPreload"};

// Keeps the ordinary setup of the level and changes only the flag and the flow row, so the same
// level number can be started as play or as a cutscene.
GameSetup cutsceneSetup(i32 level) {
    GameSetup s = FlowTest::setupFor(level);
    s.flags |= GAMESETUP_FLAG_CUTSCENE;
    s.flowRow = 0;
    return s;
}

TEST_F(LvLists, PreloadOfEachKind) {
    struct Case {
        i32 level;
        Strings hooks;
    };
    const Case cases[] = {
        {SAMPLE_LEVEL, join({PRELOAD_ALWAYS, PRELOAD_WORLD, {"footstepPreload", "hudPreload"}})},
        {LEVEL_MENUS, join({PRELOAD_ALWAYS, PRELOAD_WORLD, {"hudPreload", "frontendPreload"}})},
        {LEVEL_BOOT, join({PRELOAD_ALWAYS, {"bootPreload"}})},
        {LEVEL_CREDITS, PRELOAD_ALWAYS},
    };
    for (const Case& c : cases) {
        startLevel(setupFor(c.level));
        flowTrace().clear();
        lvPreload();
        EXPECT_EQ(traced(), c.hooks) << c.level;
    }
}

// Only the first eight hooks and the last one of each branch are compared; what runs between them
// is left open here. The slice stops before lvTagClear, which is why its last element is the
// branch's own final hook.
TEST_F(LvLists, ResetAfterBranches) {
    const Strings logged = {"textReset()", "guiReset()", "debugMenuReset()", "ingamemenuReset()"};
    struct Case {
        GameSetup setup;
        Strings head;   // the first hooks after the logged four
        std::string last;
    };
    const Case cases[] = {
        {setupFor(SAMPLE_LEVEL), {"memdbReset(3)", "memsbReset(3)", "animLevelReset2(0)", "statsClearAll"},
         "lvResetPlayerMarks"},
        {cutsceneSetup(60), {"memdbReset(2)", "memsbReset(2)", "camAlloc(0) mode 16", "animLevelReset"},
         "screenfxResetAfter"},
        {setupFor(LEVEL_CREDITS), {"memdbReset(3)", "memsbReset(3)", "playerReset", "creditsResetAfter"}, "musicReset"},
        {setupFor(LEVEL_BOOT),
         {"memdbReset(MEMDB_FRONTEND)", "memsbReset(MEMSB_FRONTEND)", "playerReset()", "musicReset()"},
         "loadingReset()"},
        {setupFor(LEVEL_MENUS), {"memdbReset(2)", "memsbReset(2)", "camAlloc(0) mode 16", "animLevelReset"},
         "frontendResetAfter"},
    };
    for (const Case& c : cases) {
        // Cleared before the start, not after it, because the hooks under test run during the
        // start.
        flowTrace().clear();
        startLevel(c.setup);
        const Strings t = traced("textReset()", "lvTagClear");
        // The comparisons below read four logged hooks and four of the head, so a trace shorter
        // than eight would send the iterators past its end.
        ASSERT_GE(t.size(), 8u) << c.setup.level;
        EXPECT_EQ(Strings(t.begin(), t.begin() + 4), logged) << c.setup.level;
        EXPECT_EQ(Strings(t.begin() + 4, t.begin() + 8), c.head) << c.setup.level;
        EXPECT_EQ(t.back(), c.last) << c.setup.level;
    }
}

// The menus reset like a cutscene level, with the information device reset straight after
// the cutscenes and the in-game and front-end menus last.
TEST_F(LvLists, MenusResetAfterIsTheCutsceneBranchWithTheirOwnHooks) {
    flowTrace().clear();
    startLevel(cutsceneSetup(60));
    const Strings cutscene = traced("memdbReset(2)", "lvTagClear");
    flowTrace().clear();
    startLevel(setupFor(LEVEL_MENUS));
    // The expected list is built from the recorded cutscene run, so a hook added to both branches
    // needs no change here, while one added to a single branch makes the test fail.
    Strings expected = cutscene;
    auto at = std::find(expected.begin(), expected.end(), "cutsceneResetAfter");
    // Inserting at at + 1 is valid only if the hook was found; with end() it would step outside
    // the vector.
    ASSERT_NE(at, expected.end());
    expected.insert(at + 1, "pdaResetAfter");
    expected.push_back("ingamemenuReset");
    expected.push_back("frontendResetAfter");
    EXPECT_EQ(traced("memdbReset(2)", "lvTagClear"), expected);
}

TEST_F(LvLists, CutsceneBranchTakesAFullScreenCamera) {
    startLevel(cutsceneSetup(60));
    ASSERT_NE(currentCamera, nullptr);
    EXPECT_EQ(currentCamera->mode, CAM_MODE_FULLSCREEN);
    EXPECT_EQ(currentCamera->viewport.x0, 0);
    EXPECT_EQ(currentCamera->viewport.y0, 0);
    // The corners are inclusive: 0 to 639 and 0 to 479 cover 640 by 480 pixels.
    EXPECT_EQ(currentCamera->viewport.x1, 639);
    EXPECT_EQ(currentCamera->viewport.y1, 479);
    EXPECT_EQ(currentCamera->viewport.depthScale, 256.0f);
    EXPECT_EQ(playerGetActive(), nullptr);
}

TEST_F(LvLists, LateUpdateOfEachKind) {
    // Kept apart from the play list because the order differs as well as the content: here
    // weatherTick comes before waterTick and shotTick leads, while in play water comes first and
    // shotTick follows aiLateTick.
    const Strings frontend = {"shotTick", "cutsceneTick", "fxgenTick", "weatherTick", "waterTick", "fxobjTick",
                              "propTick", "soundTick", "markUpdate", "hwmusicUpdate", "delayedCallTick"};
    const Strings play = {"bgLateTick", "obAsyncPakService", "fxgenTick", "waterTick", "weatherTick",
                          "fxgenLateTick", "footstepTick", "arcTick", "psifxTick", "dripTick", "trailTick",
                          "propTick", "gunTick", "fxobjTick", "aiLateTick", "shotTick", "soundTick", "hwmusicUpdate",
                          "delayedCallTick", "soundPadUpdate"};
    struct Case {
        GameSetup setup;
        Strings hooks;
    };
    const Case cases[] = {
        {setupFor(SAMPLE_LEVEL), play},
        {cutsceneSetup(60), join({{"bgLateTick"}, frontend})},
        {setupFor(LEVEL_MENUS), join({{"bgLateTick"}, frontend})},
        {setupFor(LEVEL_CREDITS), {"creditsTick", "propTick", "soundTick", "hwmusicUpdate"}},
        {setupFor(LEVEL_BOOT), {"soundTick", "hwmusicUpdate", "bootTick"}},
    };
    writeSampleStrings();
    for (const Case& c : cases) {
        startLevel(c.setup);
        flowTrace().clear();
        lvLateUpdate();
        EXPECT_EQ(traced(), c.hooks) << c.setup.level;
    }
}

TEST_F(LvLists, EarlyUpdateOfEachKind) {
    // Boot runs these three and stops. The other kinds go on from here, and musicUpdate moves with
    // the kind: in the middle of the play list, but last for credits and menus.
    const Strings always = {"randFxHold", "screenfxUpdate", "gameStateUpdate"};
    struct Case {
        GameSetup setup;
        Strings hooks;
    };
    const Case cases[] = {
        {setupFor(SAMPLE_LEVEL),
         join({always, {"propAssignRooms", "cloudUpdate", "bgBuildRoomLists", "camRemoteViewTick", "musicUpdate",
                        "pdaUpdate", "propStreamUpdate", "lvModuleUpdate", "terminalUpdate", "alarmUpdate",
                        "debrisUpdate", "vmUpdate", "debrisSimulate", "weatherUpdate", "aiEarlyTick", "propUpdate",
                        "chrEarlyLevelTick", "shotUpdate", "decalUpdate", "gunUpdate", "vtxlightUpdate", "markUpdate"}})},
        {setupFor(LEVEL_CREDITS), join({always, {"propStreamUpdate", "propUpdate", "musicUpdate"}})},
        {setupFor(LEVEL_BOOT), always},
        {setupFor(LEVEL_MENUS),
         join({always, {"propAssignRooms", "bgBuildRoomLists", "propStreamUpdate", "propUpdate", "vtxlightUpdate",
                        "cutsceneUpdate", "shotUpdate", "frontendUpdate", "musicUpdate"}})},
    };
    for (const Case& c : cases) {
        startLevel(c.setup);
        flowTrace().clear();
        lvEarlyUpdate();
        EXPECT_EQ(traced(), c.hooks) << c.setup.level;
    }
}

TEST_F(LvLists, LevelEndOfEachKind) {
    // The common tail of a level end. What a kind adds is closed before it, and memEnd comes last,
    // after the hooks that end the individual systems.
    const Strings always = {"streamAnimFlush", "cloudLevelEnd", "chrLevelEnd2", "waterLevelEnd", "pickupLevelEnd",
                            "chrLevelEnd", "propLevelEnd", "cutsceneLevelEnd", "fxobjLevelEnd", "flareLevelEnd",
                            "soundLevelEnd", "frontendLevelEnd", "packfileCloseLevelFiles", "memDynamicEnd", "memEnd"};
    // Play and menus both end with this part; the menus put frontendEnd between it and the common
    // tail. Credits and boot share only hwmusicEnd and playerLevelEnd with it.
    const Strings story = {"memstreamblockRestart", "hwmusicEnd", "gunLevelEnd", "gunEndStub", "gunEndStub2", "playerLevelEnd",
                           "padLevelEnd",
                           "soundPadLevelEnd", "bgLevelEnd", "obLevelEnd2", "ingamemenuClose", "decalLevelEnd",
                           "weatherLevelEnd", "pdaLevelEnd"};
    struct Case {
        i32 level;
        Strings hooks;
    };
    const Case cases[] = {
        {SAMPLE_LEVEL, join({story, always})},
        {LEVEL_MENUS, join({story, {"frontendEnd"}, always})},
        {LEVEL_CREDITS, join({{"hwmusicEnd", "playerLevelEnd", "creditsEnd"}, always})},
        {LEVEL_BOOT, join({{"hwmusicEnd", "playerLevelEnd"}, always})},
    };
    for (const Case& c : cases) {
        startLevel(setupFor(c.level));
        flowTrace().clear();
        endLevel(false);
        EXPECT_EQ(traced(), c.hooks) << c.level;
    }
}

TEST_F(LvLists, RestartAfterACutsceneReloadsAndACheckpointRetryRestarts) {
    startLevel(cutsceneSetup(60));
    // The retry only chooses the play mode; restartLevel then acts on it. That is why the mode is
    // checked between the two calls.
    gameRetryLevel(0);  // play mode 0 (the cutscene) becomes 1
    EXPECT_EQ(g_gamePlayMode, PLAYMODE_RELOAD);
    flowTrace().clear();
    restartLevel();
    for (const char* h : {"packfileClosePeriod(0)", "frontendLevelReset", "preloadPass2Clear", "preloadRestartExec",
                          "preloadPass2Exec", "chrLevelReset", "playerReset", "lvVarsRestart"})
        EXPECT_EQ(count(h), 1) << h;
    // These belong to the ordinary restart, so a count of 0 shows that the reload took its own
    // branch and did not run both.
    for (const char* h : {"chrRestartAfter", "playerInitAll", "statsRestart", "frontendLevelRestart"})
        EXPECT_EQ(count(h), 0) << h;

    gameRetryLevel(1);  // no checkpoint can be restored: from the level start
    EXPECT_EQ(g_gamePlayMode, PLAYMODE_NORMAL);
    EXPECT_EQ(g_gameRetryFromCheckpoint, 0);
    flowTrace().clear();
    restartLevel();
    for (const char* h : {"chrRestartAfter", "aiRestartAfter", "playerInitAll", "statsRestart", "textRestart",
                          "frontendLevelRestart", "obLevelRestart"})
        EXPECT_EQ(count(h), 1) << h;
    // The reverse check: hooks counted once in the reload above must not run when the level
    // restarts in place.
    for (const char* h : {"preloadRestartExec", "playerReset", "packfileClosePeriod(0)"}) EXPECT_EQ(count(h), 0) << h;
    EXPECT_EQ(traced().back(), "gunWarmModels");
}

TEST_F(LvLists, ClosingCutsceneInPlaceTakesAFullScreenCamera) {
    startLevel(setupFor(SAMPLE_LEVEL));
    // The mode is set by hand, so restartLevel takes the closing branch without a cutscene having
    // to be played first.
    g_gamePlayMode = PLAYMODE_CLOSING;
    flowTrace().clear();
    restartLevel();
    // With a single argument the slice runs from that hook to the end of the trace. The full
    // screen camera has to be allocated after lvRestartCameras, and the saved sections are
    // restored before the level is placed and its props set up.
    EXPECT_EQ(traced("lvRestartCameras(0)"), (Strings{"lvRestartCameras(0)", "camAlloc(0) mode 16", "lvTagClear",
                                                       "propJetSlotsReset", "saveRestoreSection(1,5,3,2,4,6,7)",
                                                       "lvPlaceLevel", "propSetupLevel", "gunWarmModels"}));
    ASSERT_NE(currentCamera, nullptr);
    EXPECT_EQ(currentCamera->mode, CAM_MODE_FULLSCREEN);
}

TEST_F(LvLists, Level102UpdatesNoCameraAndNoPlayer) {
    startLevel(setupFor(LEVEL_SPECIAL2));
    ASSERT_NE(playerGet(0), nullptr);
    // Player and camera are both set, so the empty trace below comes from the kind of level and
    // not from having nothing to update.
    currentPlayer = playerGet(0);
    currentCamera = playerGetView(currentPlayer);
    flowTrace().clear();
    lvCameraUpdate();
    lvPlayerUpdate();
    EXPECT_TRUE(traced().empty());
}

TEST_F(LvLists, PlayerUpdateOfTheActivePlayer) {
    startLevel(setupFor(SAMPLE_LEVEL));
    currentPlayer = playerGet(0);
    currentCamera = playerGetView(currentPlayer);
    flowTrace().clear();
    lvPlayerUpdate();
    // The menu and pause hooks come before playerTick, and the camera is updated before the HUD
    // and the visibility.
    EXPECT_EQ(traced(), (Strings{"ingamemenuButtons", "lvPauseButton", "ingamemenuUpdate", "ingamemenuTakeInput",
                                 "playerTick", "playerUpdateHeldProps", "camUpdate", "gunPlayerUpdate",
                                 "markPlayerUpdate", "hudUpdate", "bgVisibilityUpdate"}));
    // a record not in play only ticks; no player at all runs nothing
    currentPlayer->playerNum = -1;
    flowTrace().clear();
    lvPlayerUpdate();
    // Of the eleven hooks above just these two remain: the menus, camera, marks, HUD and
    // visibility are all skipped when playerNum is -1.
    EXPECT_EQ(traced(), (Strings{"playerTick", "gunPlayerUpdate"}));
    currentPlayer = nullptr;
    flowTrace().clear();
    lvPlayerUpdate();
    EXPECT_TRUE(traced().empty());
}

TEST_F(LvLists, DrawAllOfEachKindAndItsCameraConditions) {
    startLevel(setupFor(SAMPLE_LEVEL));
    currentCamera = playerGetView(playerGet(0));
    ASSERT_NE(currentCamera, nullptr);
    flowTrace().clear();
    lvDrawAll();
    Strings t = traced();
    // a player camera (flags 0x4013): shadows, no texture, no snap
    for (const char* h : {"trailDraw", "dynlightDraw", "shadowDraw", "screenfxDraw", "flareDraw", "psifxDrawOther",
                          "camDrawTint", "hudDrawWorldBars"})
        EXPECT_EQ(count(h), 1) << h;
    // The player camera has no snap flag yet, so the guns and late marks stay out; the next step
    // adds that flag alone and expects both.
    for (const char* h : {"psifxDraw", "markDrawLate", "gunDraw"}) EXPECT_EQ(count(h), 0) << h;
    EXPECT_EQ(t.front(), "propPrepareDraw");

    currentCamera->flags |= CAM_FLAG_SNAP;  // the guns draw in a view that snaps
    flowTrace().clear();
    lvDrawAll();
    EXPECT_EQ(count("markDrawLate"), 1);
    EXPECT_EQ(count("gunDraw"), 1);
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_INTRO;  // but not while the intro cameras run
    flowTrace().clear();
    lvDrawAll();
    EXPECT_EQ(count("gunDraw"), 0);
    // Taken off again so that the texture case below does not run under the intro condition.
    g_gameSetupCurrent.flags &= ~GAMESETUP_FLAG_INTRO;

    // Assigned rather than OR-ed, so the snap flag added above is dropped together with the rest
    // of the player camera's flags.
    currentCamera->flags = CAM_FLAG_IN_USE | CAM_FLAG_ENABLED | CAM_FLAG_TEXTURE;  // render to texture
    flowTrace().clear();
    lvDrawAll();
    for (const char* h : {"trailDraw", "dynlightDraw", "shadowDraw", "screenfxDraw", "flareDraw", "gunDraw",
                          "psifxDrawOther", "camDrawTint"})
        EXPECT_EQ(count(h), 0) << h;
    // psifxDraw and psifxDrawOther trade places: the player view drew the second and not the
    // first, a texture view does the opposite.
    EXPECT_EQ(count("psifxDraw"), 1);

    startLevel(setupFor(LEVEL_BOOT));
    flowTrace().clear();
    lvDrawAll();
    EXPECT_EQ(traced(), (Strings{"bootDraw"}));
}

TEST_F(LvLists, HudPassByGameState) {
    startLevel(setupFor(SAMPLE_LEVEL));
    struct Case {
        i32 state;
        Strings hooks;
    };
    // The HUD stays on screen after the level has ended, the loading overlay covers build and
    // countdown, and the remaining states draw nothing.
    const Case cases[] = {
        {GAME_STATE_PLAYING, {"hudDrawScreen"}},  {GAME_STATE_ENDED, {"hudDrawScreen"}},
        {GAME_STATE_BUILD, {"guiDrawLoadingOverlay"}}, {GAME_STATE_COUNTDOWN, {"guiDrawLoadingOverlay"}},
        {GAME_STATE_FADING, {}}, {3, {}}, {4, {}},
    };
    for (const Case& c : cases) {
        // Written directly, so one started level serves all the states without having to be played
        // through them.
        g_gameState = c.state;
        flowTrace().clear();
        lvDrawHud();
        EXPECT_EQ(traced(), c.hooks) << c.state;
    }
    startLevel(setupFor(LEVEL_MENUS));
    // The same state draws the HUD in the play level, so the empty trace is due to the menus
    // level.
    g_gameState = GAME_STATE_PLAYING;
    flowTrace().clear();
    lvDrawHud();
    EXPECT_TRUE(traced().empty());
}

TEST_F(LvLists, SpecialWallListsStopAtTheirCapacity) {
    startLevel(setupFor(SAMPLE_LEVEL));
    static PropSubObject walls[40 + 160 + 3];
    static Ptr32<PropSubObject> list[40 + 160 + 3];
    // Wall 0 carries both bits. If 0x8 were tested first it would go to list B, and list A would
    // begin with walls[1].
    for (int i = 0; i < 40; ++i) walls[i].flags = i == 0 ? 0x28 : 0x20;   // 0x20 wins over 0x8
    for (int i = 40; i < 200; ++i) walls[i].flags = 0x8;
    walls[200].flags = 0x100;
    walls[201].flags = 0x80;
    walls[202].flags = 0x1;                                                  // not special
    for (int i = 0; i < 203; ++i) list[i] = &walls[i];
    const f32 origin[3] = {0, 0, 0};
    PropRecord* room = propCreate(974, origin, nullptr, 0, 0);
    PropRecord* other = propCreate(975, origin, nullptr, 0, 0);
    ASSERT_NE(room, nullptr);
    // The scan picks records by this type; the door below gets the same 203 walls and differs in
    // type.
    room->type = PROP_TYPE_ROOM;
    room->subObjects = list;
    room->subObjectCount = 203;
    other->type = 4;  // a door with the same list is not a room object
    other->subObjects = list;
    other->subObjectCount = 203;
    lvRecalcSpecialWallsInLevel();
    EXPECT_EQ(g_lvSpecialWalls.countA, LV_WALLS_A);
    EXPECT_EQ(g_lvSpecialWalls.countB, LV_WALLS_B);
    // Walls 200 and 201 go here, one for each of the bits 0x100 and 0x80. Counting the door's copy
    // of the list would add the same two again.
    EXPECT_EQ(g_lvSpecialWalls.countC, 2);
    EXPECT_EQ(g_lvSpecialWalls.a[0], &walls[0]);
    // Entries keep the order of the room's list, so wall 200 is c[0] and wall 201 is c[1].
    EXPECT_EQ(g_lvSpecialWalls.c[1], &walls[201]);
    propReset();
    // With the props gone a second scan must give zero, which shows that it starts its counts
    // afresh and does not add to the old ones.
    lvRecalcSpecialWallsInLevel();
    EXPECT_EQ(g_lvSpecialWalls.countA + g_lvSpecialWalls.countB + g_lvSpecialWalls.countC, 0);
}

using LvServices = FlowTest;

TEST_F(LvServices, PauseButtonWorksForAPlayerWithoutACharacter) {
    startLevel(setupFor(SAMPLE_LEVEL));
    ASSERT_EQ(g_gameState, GAME_STATE_PLAYING);
    currentPlayer = playerGet(0);
    ASSERT_EQ(currentPlayer->chrProp.get(), nullptr);
    ASSERT_EQ(g_gameSetupCurrent.gameMode, 2);
    // The record is looked up through the pad map, and presses are written straight into it, in
    // place of real input.
    CtrlRecord& r = ctrlRecords[ctrlPadMap[0]];
    r.pressed = JOY_ESCAPE;
    lvPauseButton();
    // Taking a button means clearing its bit in pressed, so code that reads the record later does
    // not react to the same press.
    EXPECT_EQ(r.pressed & JOY_ESCAPE, 0u);  // the pause menu took the button
    EXPECT_TRUE(ingamemenuIsOpen());
    ingamemenuReset();                      // the buttons wait while the menu is shown
    r.pressed = JOY_START;
    lvPauseButton();
    EXPECT_EQ(r.pressed & JOY_START, 0u);   // the information device took it
    g_gameState = GAME_STATE_ENDED;         // no pause once the level has ended
    r.pressed = JOY_ESCAPE;
    lvPauseButton();
    // The bit is still set: a refused press is left in the record and not swallowed.
    EXPECT_EQ(r.pressed, JOY_ESCAPE);
    r.pressed = 0;
    currentPlayer = nullptr;
    g_gameState = GAME_STATE_PLAYING;
    lvPauseButton();  // no player: nothing to do
}

TEST_F(LvServices, TickListKeepsOneEntryPerCallbackAndItsOrder) {
    lvTickClear();
    // Static, like second below, because the callbacks are plain function pointers: a lambda
    // converts to one only if it captures nothing, and it may still use static variables.
    static Strings calls;
    calls.clear();
    static LvTickFn second;
    LvTickFn a = [] { calls.push_back("a"); };
    LvTickFn b = [] {
        calls.push_back("b");
        lvTickRemove(second);  // removed while the list runs: not called later in that run
    };
    second = [] { calls.push_back("c"); };
    EXPECT_EQ(lvTickAdd(a), 1);
    // A callback already in the list is refused with 0 and no second entry is made; removing one
    // that is not there also gives 0.
    EXPECT_EQ(lvTickAdd(a), 0);
    EXPECT_EQ(lvTickAdd(b), 1);
    EXPECT_EQ(lvTickAdd(second), 1);
    EXPECT_EQ(lvTickRemove(a), 1);
    EXPECT_EQ(lvTickRemove(a), 0);
    // The slots go from a, b, c to empty, b, c and back to a, b, c. Had the new entry been put at
    // the end, b would run before a.
    EXPECT_EQ(lvTickAdd(a), 1);  // into the freed first slot
    lvTickRun();
    // b removes the third callback before its turn, so the running list has to look at each slot
    // when it reaches it and not work from an earlier copy.
    EXPECT_EQ(calls, (Strings{"a", "b"}));
    EXPECT_EQ(lvTickHas(second), 0);
    // The list is global, so callbacks left in it would still be there for the next test.
    lvTickClear();
}

TEST_F(LvServices, LevelEndsOnlyOnce) {
    startLevel(setupFor(SAMPLE_LEVEL));
    lvLevelFailed();
    EXPECT_EQ(g_gameState, GAME_STATE_ENDED);
    EXPECT_EQ(lvLevelRunning(), 0);
    lvLevelComplete();
    // The first result stands: completing after a failure changes nothing. Masking with both bits
    // also catches the case where the completed bit is set beside the failed one.
    EXPECT_EQ(g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED), GAME_RESULT_FAILED);
}

}  // namespace
