// The yard office's terminal on the sample level, run headless from fed input: the player walks
// up, uses it, arrives at the screen, the mouse moves the cursor, a click opens the gate log's
// window, the action button leaves. The screen's draws go into its 256 x 256 target with scan
// lines and a border; a checkpoint brings the screen back as it was.
#include "core/lang_fresh.h"
#include "boss/flow_fixture.h"
#include "e2e/pad_input.h"
#include "e2e/sample_run.h"

#include "camera/camera.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "game/game.h"
#include "game/save.h"
#include "host/input.h"
#include "host/null/null_output.h"
#include "hud/terminals/term.h"
#include "levels/levels.h"
#include "mkdata/sample_leveldata.h"
#include "mkdata/sample_props.h"
#include "platform/win32_main.h"
#include "character/chrrecord.h"
#include "player/player.h"
#include "core/fonttest.h"
#include "platform/win32_em.h"
#include "props/prop.h"
#include "props/watcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

namespace {

class TerminalSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    void TearDown() override {
        inputPadSet(nullptr);
        FlowTest::TearDown();
    }
    // The sample level run for `frames`, and its terminal with its record.
    void startAtTerminal(i32 frames, PropRecord** t, TerminalState** s) {
        startLevel(setupFor(mkdata::SAMPLE_LEVEL));
        runFrames(frames);
        *t = terminal();
        ASSERT_NE(*t, nullptr) << "the yard office's terminal is placed";
        *s = termStateOf(*t);
        ASSERT_NE(*s, nullptr);
    }
    // The same past the level's opening, with the data set's texts.
    void startWithTextsAtTerminal(PropRecord** t, TerminalState** s) {
        winLanguage = 0;
        textLoadLanguageFresh();
        startAtTerminal(150, t, s);
    }
    static PropRecord* terminal() {
        for (i32 i = 0; i < propCount(); ++i) {
            PropRecord* p = propGetByIndex(i);
            if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_TERMINAL) return p;
        }
        return nullptr;
    }
    // Frames with these pad buttons held and the left stick's forward push.
    void pad(u32 buttons, i32 frames = 1, f32 forward = 0.0f) {
        padHold(buttons, 0.0f, forward);
        runFrames(frames);
    }
    static void place(f32 x, f32 z, f32 facing) {
        PlayerRecord* r = playerGet(0);
        PropRecord* c = r->chrProp.get();
        r->pos = {x, c->position[1], z};
        c->position[0] = x, c->position[2] = z;
        c->yaw = c->yaw2 = r->facing = r->turnAngle = facing;
    }
    // Walk up: from 2.4 units away, facing the screen, a step a frame until it is offered for
    // use; the frames walked.
    i32 walkUp(PropRecord* t) {
        PlayerRecord* r = playerGet(0);
        i32 walked = 0;
        for (f32 x = 2.8f; r->useCandidate.get() != t && walked < 120; x -= 0.03f, ++walked) {
            place(x, 4.0f, 270.0f);
            pad(0);
        }
        return walked;
    }
    // Used as the player's use action does (the level's player takes no pad input here), then
    // the frames until the player has arrived at the screen.
    void useAndArrive(PropRecord* t) {
        PlayerRecord* r = playerGet(0);
        propGetCallback(t, PROP_CALLBACK_USE)(t, static_cast<i32>(r->chrProp->handle));
        pad(0);
        for (i32 k = 0; k < 240 && termGetActive() != t; ++k) pad(0);
    }
    // A click of the left mouse button where the cursor is.
    void click() {
        FlowInput press, release;
        press.buttonsDown = {0};
        release.buttonsUp = {0};
        runFrames({FlowInput{}, press, FlowInput{}, release, FlowInput{}});
    }
    // Draws into a texture target (not the back buffer).
    static size_t screenDraws() {
        size_t n = 0;
        for (const NullDraw& d : nullDraws()) n += d.target != 0;
        return n;
    }
    // The border's top line: a segment of a line list into the target from (0, 0) to (255, 0).
    static bool borderDrawn() {
        for (const NullDraw& d : nullDraws()) {
            if (!d.target || d.primitive != GFXPT_LINELIST) continue;
            for (u32 v = d.firstVertex; v + 1 < d.firstVertex + d.vertexCount; v += 2) {
                const f32 x0 = d.vertexFloat(v, 0), y0 = d.vertexFloat(v, 4);
                const f32 x1 = d.vertexFloat(v + 1, 0), y1 = d.vertexFloat(v + 1, 4);
                if (x0 < 1.0f && y0 < 1.0f && x1 > 254.0f && y1 < 1.0f) return true;
            }
        }
        return false;
    }
    // A draw the full screen wide: the scan lines, gradient and fills.
    static size_t fullWidthStrips() {
        size_t n = 0;
        for (const NullDraw& d : nullDraws()) {
            if (!d.target || (d.primitive != GFXPT_TRIANGLESTRIP && d.primitive != GFXPT_TRIANGLELIST)) continue;
            f32 lo = 1e9f, hi = -1e9f;
            for (u32 v = d.firstVertex; v < d.firstVertex + d.vertexCount; ++v)
                lo = std::min(lo, d.vertexFloat(v, 0)), hi = std::max(hi, d.vertexFloat(v, 0));
            if (lo < 1.0f && hi > 255.0f) ++n;
        }
        return n;
    }
};

TEST_F(TerminalSample, WalkUpUseClickTheWindowOpenAndLeave) {
    winLanguage = 0;
    textLoadLanguageFresh();
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    runFrames(150);  // past the opening, which holds the player's controls
    PropRecord* t = terminal();
    ASSERT_NE(t, nullptr) << "the yard office's terminal is placed";
    TerminalState* s = termStateOf(t);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(termTagOf(s), mkdata::SAMPLE_TAG_TERMINAL);
    EXPECT_EQ(termScreenTextureCount(), 2) << "the level asks for one screen: two textures";
    ASSERT_NE(s->page.get(), nullptr) << "its install handler opened the desktop";
    EXPECT_NE(std::string(s->pageText).find("YARD OFFICE"), std::string::npos) << s->pageText;
    EXPECT_TRUE(termIsActive(nullptr));

    PlayerRecord* r = playerGet(0);
    const i32 walked = walkUp(t);
    ASSERT_EQ(r->useCandidate.get(), t) << "after " << walked << " frames the terminal is offered, player at "
                                         << r->pos.x << "," << r->pos.z;
    EXPECT_GT(walked, 1) << "the player walked";
    EXPECT_EQ(r->actionSlots[0], 38u) << "the use action is offered";
    useAndArrive(t);
    ASSERT_EQ(termGetActive(), t) << "arrived: the terminal is active";
    EXPECT_EQ(r->moveMode, 0x200000u);
    EXPECT_EQ(r->stationMessage, 578u);
    EXPECT_FALSE(termIsActive(nullptr));
    i32 sprite = 0, kind = 0;
    EXPECT_EQ(termGetHint(&sprite, &kind), 652);
    EXPECT_EQ(kind, 49);
    // The reading view: the eye halfway from the player's feet to the screen's centre, 0.4
    // above the terminal's origin (its desk top), turning towards that centre.
    pad(0);
    const CameraRecord* view = r->view.get();
    ASSERT_NE(view, nullptr);
    const Vector3 screen = {t->position[0], t->position[1] + mkdata::SAMPLE_TERMINAL_SCREEN_HEIGHT, t->position[2]};
    EXPECT_NEAR(view->position.x, (r->pos.x + screen.x) * 0.5f, 1e-3f);
    EXPECT_NEAR(view->position.y, (r->pos.y + screen.y) * 0.5f, 1e-3f);
    EXPECT_NEAR(view->position.z, (r->pos.z + screen.z) * 0.5f, 1e-3f);
    EXPECT_GT(view->position.y, r->pos.y + 0.5f) << "above the floor, not at the player's feet";

    // The screen paints into its texture: scan lines, the gradient and the border.
    nullOutputClearCalls();
    pad(0);
    EXPECT_GT(screenDraws(), 5u);
    EXPECT_TRUE(borderDrawn());
    EXPECT_GE(fullWidthStrips(), 3u);
    // Painted on two frames running, the second time it is the nearest and owns slot 0.
    bool slot0 = false;
    for (i32 k = 0; k < 120 && !slot0; ++k) {
        s->screenTexture = -1;
        pad(0);
        slot0 = s->screenTexture == termScreenTexture(0);
    }
    EXPECT_TRUE(slot0) << "the nearest terminal owns slot 0";

    // The mouse moves the cursor.
    const f32 x0 = s->cursorX;
    FlowInput move;
    move.dx = 40;
    runFrames({move});
    EXPECT_GT(s->cursorX, x0);

    // A click on the gate log's icon opens its window.
    s->cursorX = 32.0f, s->cursorY = 212.0f;
    click();
    TerminalPage* desk = s->page.get();
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->mask & 2u, 2u) << "the window is open";

    // The action button leaves.
    EXPECT_EQ(r->actionSlots[7], 49u) << "the action button's slot leaves the terminal";
    termExit(1);
    pad(0, 2);
    EXPECT_EQ(termGetActive(), nullptr);
    EXPECT_NE(r->moveMode, 0x200000u);
    EXPECT_TRUE(termIsActive(nullptr));
}

TEST_F(TerminalSample, ACheckpointBringsTheScreenBack) {
    PropRecord* t = nullptr;
    TerminalState* s = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAtTerminal(2, &t, &s));
    runFrames(300);  // the note is typed out
    TerminalDef* def = termGetDefinition();
    ASSERT_NE(def, nullptr);
    TerminalPage* desk = s->page.get();
    desk->mask = 3;
    def->icons.get()[0].label = 6102;
    s->cursorX = 77.0f, s->cursorY = 99.0f;
    s->hovered = &def->icons.get()[0];
    char text[200];
    std::memcpy(text, s->pageText, sizeof text);
    const f32 box[4] = {s->box[0], s->box[1], s->box[2], s->box[3]};
    const u32 typed = s->typingDone;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);

    // Later: the window shut, the cursor elsewhere, the icon renamed back.
    desk->mask = 1;
    def->icons.get()[0].label = 6103;
    s->cursorX = 10.0f;
    runFrames(5);
    gameRetryLevel(1);
    ASSERT_EQ(g_gameRetryFromCheckpoint, 1);
    restartLevel();
    runFrames(1);

    PropRecord* t2 = terminal();
    ASSERT_NE(t2, nullptr);
    TerminalState* s2 = termStateOf(t2);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->cursorX, 77.0f);
    EXPECT_EQ(s2->cursorY, 99.0f);
    EXPECT_EQ(s2->page.get(), desk);
    EXPECT_STREQ(s2->pageText, text);
    for (i32 k = 0; k < 4; ++k) EXPECT_EQ(s2->box[k], box[k]) << k;
    EXPECT_EQ(s2->typingDone, typed);
    EXPECT_EQ(desk->mask, 3u) << "the page's windows";
    EXPECT_EQ(def->icons.get()[0].label, 6102) << "the icon's run-time label";
}

}  // namespace

namespace {

// Draws of the map's model into a screen texture: indexed meshes into a target.
size_t meshDrawsIntoScreens() {
    size_t n = 0;
    for (const NullDraw& d : nullDraws()) n += d.target != 0 && !d.indices.empty();
    return n;
}

TEST_F(TerminalSample, TheYardMapOpensAtTheTerminalAndWalksToTheNextRoom) {
    PropRecord* t = nullptr;
    TerminalState* s = nullptr;
    ASSERT_NO_FATAL_FAILURE(startWithTextsAtTerminal(&t, &s));
    PropRecord* map = termMapObject(0);
    ASSERT_NE(map, nullptr) << "the level's map object is made at the reset";
    EXPECT_EQ(map->def, mkdata::SAMPLE_DEF_MAP);
    ASSERT_NE(termMapMarker(0), nullptr);
    EXPECT_NE(termMapObject(1), nullptr) << "one map for each mode slot";
    EXPECT_NE(map->flags & PROP_FLAG_HIDDEN, 0u) << "never listed in the world's rooms";

    EXPECT_EQ(termMapShow(t), 0u) << "no terminal is active: the mode cannot open";
    termSetActive(t, 0);
    PropRecord far = *t;
    far.position[0] = 500.0f, far.position[2] = -300.0f;
    EXPECT_EQ(termMapShow(&far), 0u) << "outside every location";
    EXPECT_EQ(termModeIsOpen(0), 0u);

    ASSERT_EQ(termMapShow(t), 1u);
    EXPECT_EQ(termModeIsOpen(0), 1u);
    EXPECT_EQ(termModeSelect(0), &g_termMapMode);
    TermMapState* m = termMapState();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->location, 0) << "the terminal stands in the yard";
    ASSERT_EQ(m->neighbourCount, 1) << "the yard reaches the hall only";
    EXPECT_EQ(m->neighbours[0].location, 1);
    EXPECT_EQ(m->input, 2) << "opens browsing";
    for (i32 k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(termMapMarker(0)->position[k], (t->position[k] + t->centreOffset[k]) * 0.02f) << k;
    i32 sprite = 0, kind = 0;
    termGetHint(&sprite, &kind);
    EXPECT_EQ(kind, 52) << "the action button now closes the map";

    nullOutputClearCalls();
    pad(0, 2);
    EXPECT_EQ(m->ready, 1);
    EXPECT_FLOAT_EQ(s->cursorX, 128.0f) << "the cursor is held in the middle";
    EXPECT_GT(meshDrawsIntoScreens(), 0u) << "the map's model is drawn into the screen";
    EXPECT_NE(map->prevFrameFlags & 0x102u, 0u) << "kept active while shown";

    // A push away from the hall does nothing; a push towards it walks there.
    auto stick = [&](f32 x, f32 y, i32 frames) {
        padHold(0, x, y);
        runFrames(frames);
    };
    stick(0.0f, 0.0f, 12);  // past the opening cooldown
    f32 hx = m->neighbours[0].x, hy = m->neighbours[0].y, cx = 0.0f, cy = 0.0f;
    ASSERT_GT(hx, -1.0e5f) << "the hall is on screen";
    (void)cx, (void)cy;
    // The stick's y is up, the screen's down.
    const f32 dx = hx - 128.0f, dy = hy - 128.0f, len = std::sqrt(dx * dx + dy * dy);
    ASSERT_GT(len, 1.0f);
    stick(-dx / len, dy / len, 2);
    EXPECT_EQ(m->location, 0) << "pushed away from every neighbour";
    stick(0.0f, 0.0f, 2);
    stick(dx / len, -dy / len, 2);
    EXPECT_EQ(m->location, 1) << "pushed towards the hall";
    EXPECT_EQ(m->neighbourCount, 2);
    stick(0.0f, 0.0f, 2);

    // Idle in the browser: after three seconds the first hint fades in, after six the second.
    m->idleTicks = 0, m->hint = 0, m->hintAlpha = 0;
    stick(0.0f, 0.0f, 185);
    EXPECT_EQ(m->hint, 4511);
    EXPECT_GT(m->hintAlpha, 0);
    stick(0.0f, 0.0f, 240);
    EXPECT_EQ(m->hint, 4512);

    termModeClose(0, 0);
    EXPECT_EQ(termModeIsOpen(0), 0u);
    termSetActive(nullptr, 0);
}

TEST_F(TerminalSample, ACheckpointMakesTheMapObjectsAgain) {
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    runFrames(2);
    ASSERT_NE(termMapObject(0), nullptr);
    const u32 map = termMapObject(0)->handle, marker = termMapMarker(1)->handle;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    runFrames(3);
    gameRetryLevel(1);
    ASSERT_EQ(g_gameRetryFromCheckpoint, 1);
    restartLevel();
    runFrames(1);
    ASSERT_NE(termMapObject(0), nullptr);
    EXPECT_EQ(termMapObject(0)->handle, map);
    EXPECT_EQ(termMapObject(0)->def, mkdata::SAMPLE_DEF_MAP);
    ASSERT_NE(termMapMarker(1), nullptr);
    EXPECT_EQ(termMapMarker(1)->handle, marker);
}

}  // namespace

namespace {

i32 refuseUse(PropRecord*) { return 0; }

TEST_F(TerminalSample, TheUseGateRefusesAndSomeDesksStandTheUserFartherOrAtTheSide) {
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    runFrames(2);
    PropRecord* t = terminal();
    ASSERT_NE(t, nullptr);
    PlayerRecord* r = playerGet(0);
    ChrRecord* chr = chrRecordOf(r->chrProp.get());
    ASSERT_NE(chr, nullptr);
    const i32 user = static_cast<i32>(r->chrProp->handle);
    TerminalDef* def = termGetDefinition();
    ASSERT_NE(def, nullptr);

    def->useGate = refuseUse;
    r->stationMessage = 0;
    r->stationMode = 0;
    termActivate(t, user);
    EXPECT_EQ(r->stationMode, 0u) << "a refused use starts no walk";
    EXPECT_EQ(r->stationMessage, 0u);
    EXPECT_EQ(chr->word2708, 0u) << "and leaves the user's events alone";
    def->useGate = nullptr;

    struct Row {
        u16 def;
        f32 distance, turn;
    };
    const Row rows[] = {{mkdata::SAMPLE_DEF_TERMINAL, 1.1f, 0.0f}, {695, 1.75f, 0.0f}, {827, 1.1f, 90.0f},
                        {862, 1.1f, 90.0f}, {918, 1.1f, 90.0f}};
    for (const Row& row : rows) {
        PropRecord desk = *t;
        desk.def = row.def;
        termActivate(&desk, user);
        const f32 h = (t->yaw + row.turn) * 0.017453292f;
        EXPECT_NEAR(r->stationPoint.x, t->position[0] + std::sin(h) * row.distance, 1e-4f) << row.def;
        EXPECT_NEAR(r->stationPoint.y, t->position[1] - 1.0f, 1e-4f) << row.def;
        EXPECT_NEAR(r->stationPoint.z, t->position[2] + std::cos(h) * row.distance, 1e-4f) << row.def;
        EXPECT_FLOAT_EQ(r->stationFacing, t->yaw + row.turn + 180.0f) << row.def;
        EXPECT_EQ(r->stationMode, 0x200000u) << row.def;
        EXPECT_EQ(r->stationMessage, 578u) << row.def;
        EXPECT_EQ(chr->word2708, 0xFFBFFFFFu) << row.def << ": the user notices nothing but kind 0x400000";
    }
    termActivate(t, user);
    termArrive(1);
    ASSERT_EQ(termGetActive(), t);
    termExit(1);
    EXPECT_EQ(chr->word2708, 0u) << "leaving gives the user its events back";
}

// Leaving puts the follow camera back at its place from before the terminal framed it when the
// player's settings hold the ready stance (word 66 = 1); a saved room of 0 (none found) keeps
// the room; another setting, or no settings block at all, leaves the view where it is.
TEST_F(TerminalSample, LeavingPutsTheViewBackOnlyWhenTheSettingsAskForIt) {
    PropRecord* t = nullptr;
    TerminalState* s = nullptr;
    startAtTerminal(2, &t, &s);
    PlayerRecord* r = playerGet(0);
    CameraRecord* view = r->view.get();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(r->controlsBlock.get(), nullptr) << "the sample player has a profile";
    u32* const block = r->controlsBlock.get();
    const i32 user = static_cast<i32>(r->chrProp->handle);
    struct Row {
        bool settings;
        u32 word66;
        i32 savedRoom;
        bool restored;
    };
    const Row rows[] = {{true, 1, 7, true}, {true, 1, 0, true}, {true, 0, 7, false}, {false, 1, 7, false}};
    for (const Row& row : rows) {
        block[66] = row.word66;
        r->controlsBlock = row.settings ? block : nullptr;
        view->savedPosition = {1.0f, 2.0f, 3.0f};
        view->savedLook = {0.0f, 0.0f, 1.0f};
        view->savedRoom = row.savedRoom;
        view->position = {9.0f, 9.0f, 9.0f};
        view->lookDirection = {1.0f, 0.0f, 0.0f};
        view->room = 5;
        termActivate(t, user);
        termArrive(1);
        ASSERT_EQ(termGetActive(), t);
        termExit(0);
        const std::string what = ::testing::PrintToString(std::make_tuple(row.settings, row.word66, row.savedRoom));
        EXPECT_EQ(view->position.x, row.restored ? 1.0f : 9.0f) << what;
        EXPECT_EQ(view->position.z, row.restored ? 3.0f : 9.0f) << what;
        EXPECT_EQ(view->lookDirection.z, row.restored ? 1.0f : 0.0f) << what;
        EXPECT_EQ(view->room, row.restored && row.savedRoom ? row.savedRoom : 5) << what;
    }
    r->controlsBlock = block;
}

// The screen textures: n + 1 for a level's screen count, at most four; the nearest terminal
// paints into slot 0 and a third screen on two textures reuses slot 1.
TEST_F(TerminalSample, ScreenTexturesFollowTheCountAndTheNearestOwnsSlotZero) {
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    runFrames(2);
    struct Row {
        i32 count, textures;
    };
    for (const Row& row : {Row{0, 1}, Row{3, 4}, Row{9, 4}, Row{1, 2}}) {
        termSetScreenCount(row.count);
        termResetAfter();
        EXPECT_EQ(termScreenTextureCount(), row.textures) << row.count;
    }
    // Levels 77 and 80 ask for two and one screens at their starts.
    lv77Start();
    termResetAfter();
    EXPECT_EQ(termScreenTextureCount(), 3);
    lv80Start();
    termResetAfter();
    EXPECT_EQ(termScreenTextureCount(), 2);
    PropRecord* t = terminal();
    ASSERT_NE(t, nullptr);
    PropRecord b = *t, c = *t;
    termFrameBegin();  // no nearest yet: the slots are handed out in turn after slot 0
    EXPECT_EQ(termTakeScreenTexture(t), termScreenTexture(1));
    EXPECT_EQ(termTakeScreenTexture(&b), termScreenTexture(0));
    termFrameBegin();  // the player's view is by the level's terminal: it is the nearest now
    EXPECT_EQ(termTakeScreenTexture(&b), termScreenTexture(1));
    EXPECT_EQ(termTakeScreenTexture(t), termScreenTexture(0)) << "the nearest owns slot 0";
    EXPECT_EQ(termTakeScreenTexture(&c), termScreenTexture(1)) << "a third screen reuses slot 1";
}

}  // namespace

namespace {

// The texts the recorded frame's glyph draws into the texture `target` spell, in their order.
std::vector<std::string> textsInto(u32 target) {
    std::vector<std::string> texts;
    for (const NullDraw& d : nullDraws()) {
        if (d.target != target) continue;
        for (u32 row = 0; row < u32(FONT_TEXTURE_COUNT); ++row)
            for (const GlyphPass& pass : glyphDrawPasses(d, row)) texts.push_back(pass.text);
    }
    return texts;
}
bool holds(const std::vector<std::string>& texts, const char* text) {
    return std::find(texts.begin(), texts.end(), std::string(text)) != texts.end();
}

// The cameras icon on the yard office's desktop opens the camera monitor on its screen, the
// yard's working camera first: the remote view looks through that camera from its corner and
// draws the rooms into its own texture, which the screen shows (the picture and its wobbling
// copy) once the static has cleared, under the camera's name and "LIVE", with no corner picture
// on the player's own view. The next button shows the second room's dead camera ("CAMERA OFF",
// heavy noise); leaving the terminal stops the remote view.
TEST_F(TerminalSample, TheCamerasIconShowsTheYardCamerasPictureOnTheScreen) {
    PropRecord* t = nullptr;
    TerminalState* s = nullptr;
    ASSERT_NO_FATAL_FAILURE(startWithTextsAtTerminal(&t, &s));
    walkUp(t);
    useAndArrive(t);
    ASSERT_EQ(termGetActive(), t);
    PropRecord* yard = propWatcherFindById(mkdata::SAMPLE_YARD_CAMERA_ID);
    PropRecord* dead = propWatcherFindById(mkdata::SAMPLE_CAMERA_ID);
    ASSERT_NE(yard, nullptr);
    ASSERT_NE(dead, nullptr);

    s->cursorX = 112.0f, s->cursorY = 212.0f;
    click();
    ASSERT_EQ(termModeSelect(0), &g_termMonitorMode) << "the click on the cameras icon opens the monitor";
    TermMonitorState* m = termMonitorState();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cameraCount, 2);
    EXPECT_EQ(m->camera, 0);
    EXPECT_EQ(m->watcher.get(), propWatcherOf(yard)) << "the yard's camera by its level tag";
    EXPECT_EQ(termMonitorGetWatcher(), propWatcherOf(yard));

    // The static clears over about 48 ticks.
    pad(0, 30);
    EXPECT_GT(m->staticLevel, 0.0f);
    EXPECT_LT(m->staticLevel, 1.0f);
    pad(0, 30);
    EXPECT_EQ(m->staticLevel, 0.0f);
    const CameraRecord* remote = camRemoteViewGet();
    ASSERT_NE(remote, nullptr);
    EXPECT_NE(remote->flags & CAM_FLAG_ENABLED, 0u);
    EXPECT_EQ(remote->setup.get(), camSetupAddress(5)) << "looking through the camera";
    EXPECT_EQ(remote->followObject.get(), yard);
    // Out of the camera's lens, as its head holds it (within the tick the head turns at most).
    f32 lens[3];
    ASSERT_TRUE(propWatcherLookPoint(yard, lens));
    for (i32 k = 0; k < 3; ++k) EXPECT_NEAR((&remote->position.x)[k], lens[k], 1e-3f) << k;
    EXPECT_EQ(camRemoteViewTimer(), FLT_MAX) << "no time limit";
    EXPECT_FLOAT_EQ(remote->fov, 60.0f);

    nullOutputClearCalls();
    pad(0);
    const i32 pictureId = camRemoteViewGetTexture();
    ASSERT_GE(pictureId, 0);
    const GfxTexture* picture = emGetEntry(pictureId)->texture.get();
    const u32 pictureTarget = picture->backendId();
    ASSERT_GE(s->screenTexture, 0);
    const u32 screen = emGetEntry(s->screenTexture)->texture->backendId();
    size_t rooms = 0, shown = 0, corner = 0;
    for (const NullDraw& d : nullDraws()) {
        rooms += d.target == pictureTarget && !d.indices.empty();
        shown += d.target == screen && d.textures[0] == picture;
        corner += d.target == 0 && d.textures[0] == picture;
    }
    EXPECT_GT(rooms, 10u) << "the rooms drawn into the camera's picture";
    EXPECT_EQ(shown, 2u) << "the picture and its wobbling copy on the screen";
    EXPECT_EQ(corner, 0u) << "no corner picture on the player's view";
    const std::vector<std::string> live = textsInto(screen);
    EXPECT_TRUE(holds(live, "Yard camera")) << ::testing::PrintToString(live);
    EXPECT_TRUE(holds(live, "LIVE")) << ::testing::PrintToString(live);

    // The next button: the dead camera, switched off, under heavy noise.
    s->cursorX = 160.0f, s->cursorY = 226.0f;
    click();
    EXPECT_EQ(m->camera, 1);
    EXPECT_EQ(m->watcher.get(), propWatcherOf(dead));
    pad(0, 60);
    EXPECT_EQ(m->staticLevel, 0.0f);
    EXPECT_EQ(camRemoteViewGet()->followObject.get(), dead);
    EXPECT_EQ(m->noise, 80.0f) << "an off camera's noise";
    nullOutputClearCalls();
    pad(0);
    const std::vector<std::string> off = textsInto(screen);
    EXPECT_TRUE(holds(off, "Back room camera")) << ::testing::PrintToString(off);
    EXPECT_TRUE(holds(off, "CAMERA OFF")) << ::testing::PrintToString(off);

    termExit(1);
    pad(0, 2);
    EXPECT_EQ(termModeIsOpen(0), 0u);
    EXPECT_EQ(camRemoteViewGet()->flags & CAM_FLAG_ENABLED, 0u) << "leaving stops the remote view";
}

}  // namespace
