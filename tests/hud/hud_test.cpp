// The HUD on a running story level (level 10 started by the flow fixture on the null
// device): which passes each view's draw runs under every gate, what the fade, the
// letterbox, the caption and the demo line draw, the update's per-player steps, the room
// map's flag and box, and the debug-menu hooks.
#include "hud/hud_fixture.h"

#include "camera/camera.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "datakit/strings.h"
#include "game/gameticks.h"
#include "hud/debugmenu.h"
#include "hud/hud.h"
#include "hud/ingamemenu.h"
#include "host/null/null_output.h"
#include "platform/win32_main.h"
#include "props/prop.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

// ---- The draw's gates -------------------------------------------------------------------------

TEST_F(HudTest, EachGateStopsTheDrawWhereItShould) {
    // A row makes one change to a common starting state and lists the four passes expected after
    // it. The flags are nested: once one is false, the later ones in the row are false too,
    // because a gate that stops the draw also stops whatever follows it.
    struct Case {
        const char* what;
        // Runs after the starting state is set up and just before the draw, so it can change the
        // player's record or the globals and have the last word.
        std::function<void(PlayerRecord*)> set;
        bool overlays;   // the overlay pass (fade, subtitle, hint line, menu box) ran
        bool elements;   // the view overlay of the kind and what follows it
        bool notices;
        bool prompts;    // the weapon row and the action prompts
    };
    const Case cases[] = {
        {"ordinary", [](PlayerRecord*) {}, true, true, true, true},
        {"game state 3", [](PlayerRecord*) { g_gameState = 3; }, false, false, false, false},
        {"ending 0x4000", [](PlayerRecord*) { g_gameSetupCurrent.result |= 0x4000; }, true, false, false, false},
        {"completed", [](PlayerRecord*) { g_gameSetupCurrent.result |= GAME_RESULT_COMPLETED; }, true, false, false,
         false},
        {"failed", [](PlayerRecord*) { g_gameSetupCurrent.result |= GAME_RESULT_FAILED; }, true, false, false, false},
        {"pause menu", [](PlayerRecord*) { g_ingamemenuPauseFlag = 1; }, true, false, false, false},
        {"cutscene override", [](PlayerRecord*) { camSetOverride(CAM_OVERRIDE_CUTSCENE); }, true, false, false, false},
        {"kind -1", [](PlayerRecord* p) { kindOf(p, HUD_KIND_NONE); }, true, false, false, false},
        {"kind 5", [](PlayerRecord* p) { kindOf(p, HUD_KIND_SCOPE); }, true, true, false, false},
        {"kind 7", [](PlayerRecord* p) { kindOf(p, HUD_KIND_SIGHT); }, true, true, false, false},
        {"kind 9", [](PlayerRecord* p) { kindOf(p, HUD_KIND_REMOTE_CAMERA); }, true, true, true, false},
        {"kind 10", [](PlayerRecord* p) { kindOf(p, HUD_KIND_BLACK_BARS); }, true, true, true, false},
        {"clock paused", [](PlayerRecord*) { clock(0); }, true, true, true, false},
        {"move mode 32", [](PlayerRecord* p) { p->moveMode = 32; }, true, true, true, false},
        {"move mode 0x100", [](PlayerRecord* p) { p->moveMode = 0x100; }, true, true, true, false},
        {"move mode 0x80", [](PlayerRecord* p) { p->moveMode = 0x80; }, true, true, true, false},
    };
    for (const Case& c : cases) {
        // The rows overwrite these three values, so they are saved here and put back after the
        // checks. Kind, notice, fade and clock need no saving because the next lines set them
        // afresh for the next row.
        const i32 state = g_gameState;
        const u32 result = g_gameSetupCurrent.result, mode = p0->moveMode;
        // The starting state gives the passes something to draw: an ordinary kind, a notice, a
        // half fade and a running clock. A pass that is missing afterwards was therefore stopped
        // by the row's gate and not by a lack of content. The order matters, since the "clock
        // paused" row calls clock(0) over the clock(1) set here.
        kindOf(p0, HUD_KIND_ORDINARY);
        showNotice(0, 2);
        hudSetFade(0.5f);
        clock(1);
        c.set(p0);
        const Drawn d = draw(p0);
        // The fade has no name in the list of passes, so it is looked up as a rectangle covering
        // the view. Together with the menu box it stands for the overlay pass.
        EXPECT_EQ(d.fade(viewOf(p0)) != nullptr, c.overlays) << c.what;
        EXPECT_EQ(d.ran("hudMenuDraw"), c.overlays) << c.what;
        EXPECT_EQ(d.ran("hudDrawViewOverlay"), c.elements) << c.what;
        EXPECT_EQ(d.ran("hudDrawNotice"), c.notices) << c.what;
        EXPECT_EQ(d.ran("hudDrawPrompts"), c.prompts) << c.what;
        g_gameState = state;
        g_gameSetupCurrent.result = result;
        p0->moveMode = mode;
        g_ingamemenuPauseFlag = 0;
        // Without clearing the pause flag and this override, the rows after "pause menu" and
        // "cutscene override" would lose their view overlay for the wrong reason.
        camSetOverride(0);
    }
}

// Kind -1 keeps the overlays; a script cutscene's kind 23 ends the draw after the menu box.
TEST_F(HudTest, OverlayPassRunsItsStepsInOrderAndStopsAtTheCutsceneKind) {
    hudSetFade(0.5f);
    kindOf(p0, HUD_KIND_NONE);
    Drawn d = draw(p0);
    // The vectors are compared whole, so a pass that is added, missing or out of order fails the
    // test, not just one that was looked for.
    const std::vector<std::string> overlay = {"hudDrawMeter", "hudDrawSubtitle", "hudDrawMessage", "hudMenuDraw",
                                              "playerHeadOverlay"};
    EXPECT_EQ(d.passes, overlay);

    kindOf(p0, HUD_KIND_CUTSCENE);
    d = draw(p0);
    EXPECT_EQ(d.passes, (std::vector<std::string>{"hudDrawSubtitle", "hudDrawMessage", "hudMenuDraw"}));
    // Kind 23 drops the meter and the head overlay but still shows the fade, which is found among
    // the rectangles because it is not a named pass.
    EXPECT_NE(d.fade(viewOf(p0)), nullptr);

    // A paused clock: no meter, subtitle or hint line.
    kindOf(p0, HUD_KIND_NONE);
    clock(0);
    d = draw(p0);
    EXPECT_EQ(d.passes, (std::vector<std::string>{"hudMenuDraw", "playerHeadOverlay"}));
}

TEST_F(HudTest, GunModelIsHiddenForTheScopeSightAndDimKinds) {
    for (i32 k : {-1, 0, 1, 5, 7, 9, 11, 23}) {
        kindOf(p0, k);
        // hudShowsGunModel takes no argument and answers for the current player, so the global has
        // to point at the record whose kind was just changed.
        currentPlayer = p0;
        EXPECT_EQ(hudShowsGunModel(), k != 5 && k != 7 && k != 11) << k;
    }
    // Asked while the loop's last kind, 23, is still set on the player.
    EXPECT_TRUE(hudIsInputFree(0));
}

// ---- The intro caption ---------------------------------------------------------------------------

TEST_F(HudTest, IntroDrawsOnlyTheShotCaption) {
    // One track segment with one key, linked by raw pointers: the setup points at the segment and
    // the segment at the key. Static storage starts zeroed, so the fields not set below are 0.
    static CamTrackKey key = {};
    static CamTrackSegment segment = {};
    static CameraSetup setup = {};
    segment.keys = &key;
    segment.keyCount = 1;
    segment.holdSeconds = 1.0f;
    segment.captionText = TEXT_CAPTION;
    setup.mode = CAM_MODE_TRACK;
    setup.table = reinterpret_cast<u8*>(&segment);
    setup.segmentCount = 1;
    CameraRecord* view = p0->view;
    CameraSetup* savedSetup = view->setup;
    const i32 savedSegment = view->trackSegment;
    // The view borrows the test's setup for the two draws only. The table holds a single segment,
    // so the index must be 0 to stay inside it; the old setup and index go back before the results
    // are checked.
    view->setup = &setup;
    view->trackSegment = 0;
    // A visible fade and full bars are set on purpose. If the intro flag failed to cut the draw
    // short, they would show up as a fade rectangle or as extra draws.
    hudSetFade(0.5f);
    hudSetLetterbox(1.0f);
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_INTRO;
    const Drawn with = draw(p0);
    // The view reaches this segment through the setup, so changing it in place is enough for the
    // second draw to find no caption.
    segment.captionText = 0;
    const Drawn without = draw(p0);
    g_gameSetupCurrent.flags &= ~GAMESETUP_FLAG_INTRO;
    view->setup = savedSetup;
    view->trackSegment = savedSegment;

    EXPECT_GT(with.draws, 0u);
    EXPECT_TRUE(with.passes.empty());
    EXPECT_EQ(with.fade(viewOf(p0)), nullptr);
    EXPECT_EQ(without.draws, 0u);  // no caption: nothing at all, not even the fade or the bars
}

// ---- Fade ------------------------------------------------------------------------------------------

TEST_F(HudTest, FadeStepsAndAlphas) {
    struct Case {
        const char* what;
        f32 opacity;       // set at once first
        bool timed;        // then hudFadeTo(seconds, brightness) at level tick 10
        f32 seconds, brightness;
        // Counted from tick 10 at 60 ticks a second, so a two-second fade ends at 120.
        i32 ticksLater;    // level clock of the draw
        i32 frameStep;
        i32 alpha;         // -1: no fade drawn
        f32 opacityAfter;
    };
    // The half-way row: opacity 0.5 fades to 0 over 2 s, which is 120 ticks. After 60 of them it
    // is 0.25, and 0.25 × 128 gives alpha 32. With the clock paused the alpha has a floor:
    // opacities 0, 0.5 and 1 give 32, 80 and 128, which is 32 + 96 × opacity. A clear screen is
    // therefore dimmed while paused but draws no fade while running.
    const Case cases[] = {
        {"0 s applies at the next draw", 0.0f, true, 0.0f, 0.0f, 0, 1, 128, 1.0f},
        {"half-way of 0.5 -> 0 over 2 s", 0.5f, true, 2.0f, 1.0f, 60, 1, 32, 0.25f},
        {"the end", 0.5f, true, 2.0f, 1.0f, 120, 1, -1, 0.0f},
        {"past the end", 0.5f, true, 2.0f, 1.0f, 500, 1, -1, 0.0f},
        {"clear while paused", 0.0f, false, 0.0f, 0.0f, 0, 0, 32, 0.0f},
        {"black while paused", 1.0f, false, 0.0f, 0.0f, 0, 0, 128, 1.0f},
        {"half while paused", 0.5f, false, 0.0f, 0.0f, 0, 0, 80, 0.5f},
        {"negative seconds keep the target", 0.0f, true, -1.0f, 0.0f, 0, 1, 128, 1.0f},
    };
    for (const Case& c : cases) {
        // The level clock is pinned before the fade begins, so the start tick is 10 for every row
        // and the elapsed time is exactly ticksLater, however long the level has already run.
        gameLevelTicks = 10;
        // The setter takes a brightness while the table holds opacities, and one is 1 minus the
        // other: opacity 0.25 is brightness 0.75.
        hudSetFade(1.0f - c.opacity);
        if (c.timed) hudFadeTo(c.seconds, c.brightness);
        gameLevelTicks = static_cast<u32>(10 + c.ticksLater);
        clock(c.frameStep);
        const Drawn d = draw(p0);
        const Rect* r = d.fade(viewOf(p0));
        if (c.alpha < 0) {
            EXPECT_EQ(r, nullptr) << c.what;
        } else {
            EXPECT_NE(r, nullptr) << c.what;
            // EXPECT_NE does not leave the test when it fails, so the pointer is checked again
            // before it is read.
            if (r) {
                EXPECT_EQ(static_cast<i32>(r->alpha()), c.alpha) << c.what;
            }
        }
        // Read after the draw because the draw is what moves a timed fade on; hudFadeTo alone only
        // sets it up.
        EXPECT_FLOAT_EQ(hudGetFadeOpacity(), c.opacityAfter) << c.what;
    }
}

// Brightness outside 0..1 is stored as given (the black test keeps its rule) but the alpha
// cannot wrap: brightness -1 draws black, not a clear screen.
TEST_F(HudTest, FadeAlphaIsClampedAndLongFadesDoNotOverflow) {
    hudSetFade(-1.0f);
    EXPECT_TRUE(hudIsScreenBlack());
    Drawn d = draw(p0);
    ASSERT_NE(d.fade(viewOf(p0)), nullptr);
    EXPECT_EQ(d.fade(viewOf(p0))->alpha(), 128u);
    // Brightness 2 means opacity -1. The running clock draws no fade for it, and the paused clock
    // draws the same alpha of 32 as for a clear screen instead of something lower.
    hudSetFade(2.0f);
    EXPECT_FALSE(hudIsScreenBlack());
    EXPECT_EQ(draw(p0).fade(viewOf(p0)), nullptr);
    clock(0);
    d = draw(p0);
    ASSERT_NE(d.fade(viewOf(p0)), nullptr);
    EXPECT_EQ(d.fade(viewOf(p0))->alpha(), 32u);

    // A fade of a thousand years runs from the opacity now and is still running a second later.
    clock(1);
    gameLevelTicks = 1000;
    hudSetFade(1.0f);
    // 3.2e10 s is about 1.9e12 ticks, far more than a 32-bit count can hold. Sixty ticks into it
    // the opacity is about 3e-11, which is why the checks ask for a value above 0 but below 1e-6.
    hudFadeTo(3.2e10f, 0.0f);
    gameLevelTicks = 1060;
    // The result is not needed; the draw is made to bring the opacity up to tick 1060.
    draw(p0);
    EXPECT_GT(hudGetFadeOpacity(), 0.0f);
    EXPECT_LT(hudGetFadeOpacity(), 1e-6f);
}

// The timed step measures the level clock, so a fade stands still while the game is paused.
TEST_F(HudTest, TimedFadeFreezesWhilePaused) {
    hudSetFade(1.0f);
    hudFadeTo(1.0f, 0.0f);
    // From clear to black in 60 ticks, 20 frames of one tick reach about a third. The bounds 0.2
    // and 0.5 stand for 12 to 30 ticks and leave room for a frame that runs more or fewer.
    runFrames(20);
    const f32 running = hudGetFadeOpacity();
    EXPECT_GT(running, 0.2f);
    EXPECT_LT(running, 0.5f);
    timeSetPause(1);
    runFrames(20);
    EXPECT_FLOAT_EQ(hudGetFadeOpacity(), running);
    timeSetPause(0);
    // About 40 ticks of the fade are left, so 60 frames run past its end and the opacity must stop
    // at exactly 1.
    runFrames(60);
    EXPECT_FLOAT_EQ(hudGetFadeOpacity(), 1.0f);
    EXPECT_TRUE(hudIsScreenBlack());
}

// ---- Letterbox -------------------------------------------------------------------------------------

TEST_F(HudTest, LetterboxBarsCoverTheViewsTopAndBottom) {
    const Viewport& v = viewOf(p0);
    struct Case {
        f32 amount;
        i32 h;
    };
    // The bars grow with the amount up to 60 rows in this view: 0.5 gives 30, and 0.01 gives 0.6,
    // cut down to 0. Both bars are one row taller than h, so even the 0.01 case still draws two
    // bars of a single row.
    for (const Case& c : {Case{0.5f, 30}, Case{0.01f, 0}, Case{1.0f, 60}}) {
        hudSetLetterbox(c.amount);
        const Drawn d = draw(p0);
        ASSERT_EQ(d.rects.size(), 2u) << c.amount;
        // The bottom bar is drawn first. The view's x1 and y1 are its last pixel, while a
        // rectangle's far edge lies one past it, hence the + 1 in the expected values.
        const Rect& bottom = d.rects[0];
        const Rect& top = d.rects[1];
        EXPECT_EQ(bottom.x0, f32(v.x0));
        EXPECT_EQ(bottom.y0, f32(v.y1 - c.h)) << c.amount;
        EXPECT_EQ(bottom.x1, f32(v.x1 + 1));
        EXPECT_EQ(bottom.y1, f32(v.y1 + 1));
        EXPECT_EQ(top.y0, f32(v.y0));
        EXPECT_EQ(top.y1, f32(v.y0 + c.h + 1)) << c.amount;
        EXPECT_EQ(top.x1, f32(v.x1 + 1));
        // The top byte, 0x80, is alpha 128, the same value the fade has when the screen is fully
        // black.
        EXPECT_EQ(top.argb, 0x80000000u);
        EXPECT_EQ(bottom.argb, 0x80000000u);
    }
    // Zero is a case of its own: no rectangle is drawn, where a tiny amount such as 0.01 would
    // still give the one-row bars.
    hudSetLetterbox(0.0f);
    EXPECT_TRUE(draw(p0).rects.empty());
}

TEST_F(HudTest, LetterboxEasesInDuringACutsceneAndOutOtherwise) {
    // The marker is set on the player and not in the HUD state, because the update copies it from
    // there before the letterbox can react to it.
    playerSetHudMarkerForTests(0, HUD_KIND_CUTSCENE, 1.0f);
    clock(2);
    // An update at clock 2 adds 2/60, so 14 of them give 28/60, which is 14/30. The 20 that follow
    // would take the sum to 34/30, and the amount must stop at exactly 1.
    for (int i = 1; i <= 14; ++i) update(p0);
    EXPECT_NEAR(hudGetLetterbox(), 14.0f / 30.0f, 1e-5f);
    for (int i = 0; i < 20; ++i) update(p0);
    EXPECT_EQ(hudGetLetterbox(), 1.0f);

    // Bars set outside a cutscene slide out over one second of game time.
    playerSetHudMarkerForTests(0, HUD_KIND_ORDINARY, 1.0f);
    hudSetLetterbox(1.0f);
    clock(1);
    for (int i = 0; i < 30; ++i) update(p0);
    EXPECT_NEAR(hudGetLetterbox(), 0.5f, 1e-4f);
    // With a frame step of 0 the update still runs but must leave the bars where they are.
    clock(0);
    update(p0);
    EXPECT_NEAR(hudGetLetterbox(), 0.5f, 1e-4f);
    clock(1);
    // Thirty updates would use up the remaining half. The extra one absorbs rounding, so the
    // result is clamped to exactly 0 instead of ending a little above it.
    for (int i = 0; i < 31; ++i) update(p0);
    EXPECT_EQ(hudGetLetterbox(), 0.0f);
}

// ---- The reset, the update and several players -----------------------------------------------------

TEST_F(HudTest, ResetClearsThePlayersStateAndMakesTheOverlaysClear) {
    // Each of these is moved away from its cleared value first, since a reset that did nothing
    // would otherwise pass. Brightness 0 is a black screen, so the opacity has to come back from 1
    // to 0.
    g_hudPlayers[0].cameraOption = 2;
    showNotice(0, 2);
    // The head points into the player's own notice array, so it has to be dropped together with
    // the notices it refers to.
    g_hudPlayers[0].noticeHead = &g_hudPlayers[0].notices[0];
    g_hudBarsUsed = 5;
    g_hudEjectedRing = 3;
    hudSetFade(0.0f);
    hudSetLetterbox(1.0f);
    hudReset();
    EXPECT_EQ(g_hudPlayers[0].cameraOption, 0);
    EXPECT_EQ(g_hudPlayers[0].notices[0].flags, 0u);
    EXPECT_EQ(g_hudPlayers[0].noticeHead.get(), nullptr);
    EXPECT_EQ(g_hudBarsUsed, 0);
    EXPECT_EQ(g_hudEjectedRing, 0);
    EXPECT_EQ(hudGetFadeOpacity(), 0.0f);
    EXPECT_EQ(hudGetLetterbox(), 0.0f);
}

TEST_F(HudTest, UpdateCopiesTheMarkerAndCountsTheCameraDelayDown) {
    playerSetHudMarkerForTests(0, 13, 0.25f);
    // The delay is in seconds and one update at clock 2 takes off 2/60: 0.05 becomes about 0.0167.
    // The second update would make it negative, so it has to stop at 0.
    g_hudPlayers[0].cameraInputDelay = 0.05f;
    clock(2);
    update(p0);
    EXPECT_EQ(g_hudPlayers[0].reticleKind, 13);
    EXPECT_EQ(g_hudPlayers[0].reticleValue, 0.25f);
    EXPECT_NEAR(g_hudPlayers[0].cameraInputDelay, 0.05f - 2.0f / 60.0f, 1e-6f);
    update(p0);
    EXPECT_EQ(g_hudPlayers[0].cameraInputDelay, 0.0f);
}

// Starts the level again with two players and gives each a view of its own, so tests can tell
// state kept per player from state that both views share, such as the fade.
class HudTwoPlayers : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A failed ASSERT returns only from the function it stands in. Without these checks the
        // set-up would go on with players that were not created.
        if (HasFatalFailure()) return;
        start(2);
        if (HasFatalFailure()) return;
        p1 = playerGet(1);
        ASSERT_NE(p1, nullptr);
        // Split screen: player 0 on the top half, player 1 on the bottom half.
        p1->view = camAlloc(1);
        ASSERT_NE(p1->view.get(), nullptr);
        const i32 w = g_viewScreen.width, h = g_viewScreen.height;
        // The rectangles include their last row and column, so the halves meet without sharing a
        // row: with a height of 480 they are rows 0 to 239 and 240 to 479.
        viewSetRect(&p0->view->viewport, 0, 0, w - 1, h / 2 - 1);
        viewSetRect(&p1->view->viewport, 0, h / 2, w - 1, h - 1);
    }
    PlayerRecord* p1 = nullptr;
};

TEST_F(HudTwoPlayers, TheNoticeStepRunsOncePerPlayerUpdate) {
    // The trace still holds what the set-up ran, so it is emptied first. Three frames with two
    // players then give exactly six steps.
    flowTrace().clear();
    runFrames(3);
    EXPECT_EQ(std::count(flowTrace().begin(), flowTrace().end(), "hudNoticeStep"), 6);
}

// Each view shows its own player's notices, not the first player's.
TEST_F(HudTwoPlayers, EachViewDrawsItsOwnPlayersNotices) {
    showNotice(1, 2);
    showNotice(1, HUD_NOTICE_PICKUP);
    // The notice in slot 0 is copied to slot 1 and slot 0 then gets another kind, which leaves
    // player 1 with two different notices and player 0 with none.
    g_hudPlayers[1].notices[1] = g_hudPlayers[1].notices[0];
    g_hudPlayers[1].notices[0].kind = 3;
    EXPECT_EQ(draw(p0).count("hudDrawNotice"), 0);
    EXPECT_EQ(draw(p1).count("hudDrawNotice"), 2);
    // Both views show the one fade.
    hudSetFade(0.5f);
    EXPECT_NE(draw(p0).fade(viewOf(p0)), nullptr);
    EXPECT_NE(draw(p1).fade(viewOf(p1)), nullptr);
}

// A record not in play has no HUD state: its update and draw are skipped, not written
// outside the four states.
TEST_F(HudTwoPlayers, APlayerNotInPlayIsSkipped) {
    // The four states have the indices 0 to 3: -1 lies just below them, 4 just above and 1000 far
    // outside.
    for (i32 num : {-1, 4, 1000}) {
        p1->playerNum = num;
        hudSetFade(0.5f);
        flowTrace().clear();
        update(p1);
        EXPECT_EQ(std::count(flowTrace().begin(), flowTrace().end(), "hudNoticeStep"), 0) << num;
        const Drawn d = draw(p1);
        EXPECT_EQ(d.draws, 0u) << num;
        EXPECT_TRUE(d.passes.empty()) << num;
        currentPlayer = p1;
        // With no HUD state to read a kind from, the answer falls back to showing the gun.
        EXPECT_TRUE(hudShowsGunModel());
    }
    p1->playerNum = 1;
}

// ---- Demo blink ----------------------------------------------------------------------------------

TEST_F(HudTwoPlayers, DemoLineBlinksOnHalfOfTheTicksInTheFirstPlayersViewOnly) {
    // No fade, bar or notice is set, so a draw in a view is taken to be the demo line. The second
    // player's count of 0 over the same 120 rounds shows that an idle HUD adds no draws of its
    // own.
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_DEMO;
    int shown0 = 0, shown1 = 0;
    for (int i = 0; i < 120; ++i) {
        shown0 += draw(p0).draws > 0;
        shown1 += draw(p1).draws > 0;
    }
    // Kinds 7 and 11 hide it.
    kindOf(p0, HUD_KIND_DIM);
    int dimmed = 0;
    for (int i = 0; i < 60; ++i) dimmed += draw(p0).draws > 0;
    g_gameSetupCurrent.flags &= ~GAMESETUP_FLAG_DEMO;
    EXPECT_EQ(shown0, 60);
    EXPECT_EQ(shown1, 0);
    EXPECT_EQ(dimmed, 0);
}

// ---- Room map ------------------------------------------------------------------------------------

TEST_F(HudTest, MapBoxIsStrictAroundThePlayer) {
    static PropRecord body;
    body.position[0] = 10.0f;
    body.position[1] = 1.0f;
    body.position[2] = -5.0f;
    PropRecord* saved = p0->chrProp;
    currentPlayer = p0;
    // This point lies within the box tested below, so here it can only be refused because the
    // player has no character.
    f32 none[3] = {10.0f, 1.5f, -5.0f};
    EXPECT_FALSE(hudInMapBox(none));  // no character: an empty box
    p0->chrProp = &body;
    HudBox b;
    hudMapBox(&b);
    // The box reaches about 10.92 to either side of the player in x and z. In height it runs from
    // the player's own y, 1, to 2 above it.
    EXPECT_FLOAT_EQ(b.x0, 10.0f - 10.924369f);
    EXPECT_FLOAT_EQ(b.y1, 3.0f);
    EXPECT_FLOAT_EQ(b.z1, -5.0f + 10.924369f);
    struct Case {
        f32 p[3];
        bool inside;
    };
    // The edge points take b.x0 and b.z1 from the computed box, so they hit the border exactly and
    // must count as outside. The last row lies just within three borders at once: 20.9 against
    // 20.924, 2.9 against 3 and 5.9 against 5.924.
    const Case cases[] = {
        {{10.0f, 1.5f, -5.0f}, true}, {{b.x0, 1.5f, -5.0f}, false}, {{10.0f, 1.0f, -5.0f}, false},
        {{10.0f, 3.0f, -5.0f}, false}, {{10.0f, 1.5f, b.z1}, false}, {{20.9f, 2.9f, 5.9f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(hudInMapBox(c.p), c.inside) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    // The player's record outlives this check, so it must not keep pointing at the test's own
    // prop.
    p0->chrProp = saved;
}

TEST_F(HudTest, MapFlagIsOnAfterTheLevelStartsAndOffWhenItEnds) {
    EXPECT_TRUE(hudMapShown());
    gameLevelEnded();
    EXPECT_FALSE(hudMapShown());
    restartLevel();
    EXPECT_TRUE(hudMapShown());
}

// ---- Debug menu --------------------------------------------------------------------------------

TEST_F(HudTest, DebugMenuSwitchesAfterAResetAndModesOff) {
    // Switches 1 and 3 start opposite to what the reset should leave, so its effect can be seen.
    // Note that switch 3 comes back as 1, not 0.
    g_debugSwitch1 = 7;
    g_debugSwitch3 = 0;
    debugMenuReset();
    EXPECT_EQ(g_debugSwitch1, 0u);
    EXPECT_EQ(g_debugSwitch2, 0u);
    EXPECT_EQ(g_debugSwitch3, 1u);
    EXPECT_FALSE(debugMenuPlayerModeActive());
    EXPECT_FALSE(debugMenuCameraModeActive());
    EXPECT_FALSE(debugMenuActive());
    EXPECT_EQ(debugMenuGetValue(), 0u);
}

}  // namespace
