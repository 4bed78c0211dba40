// The yard office's terminal on the sample level, run headless from fed input: the player walks
// up, uses it, arrives at the screen, the mouse moves the cursor, a click opens the gate log's
// window, the action button leaves. The screen's draws go into its 256 x 256 target with scan
// lines and a border; a checkpoint brings the screen back as it was.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "core/ctrl.h"
#include "core/lang.h"
#include "game/game.h"
#include "game/save.h"
#include "host/input.h"
#include "host/null/null_output.h"
#include "hud/terminals/term.h"
#include "mkdata/sample_leveldata.h"
#include "mkdata/sample_props.h"
#include "platform/win32_main.h"
#include "player/player.h"
#include "props/prop.h"

#include <cstring>
#include <string>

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
    static PropRecord* terminal() {
        for (i32 i = 0; i < propCount(); ++i) {
            PropRecord* p = propGetByIndex(i);
            if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_TERMINAL) return p;
        }
        return nullptr;
    }
    // Frames with these pad buttons held and the left stick's forward push.
    void pad(u32 buttons, i32 frames = 1, f32 forward = 0.0f) {
        InputPadState s = {};
        s.connected = 1;
        s.buttons = buttons;
        s.axis[INPUT_PAD_LEFT_Y] = forward;
        inputPadSet(&s);
        runFrames(frames);
    }
    static void place(f32 x, f32 z, f32 facing) {
        PlayerRecord* r = playerGet(0);
        PropRecord* c = r->chrProp.get();
        r->pos = {x, c->position[1], z};
        c->position[0] = x, c->position[2] = z;
        c->yaw = c->yaw2 = r->facing = r->turnAngle = facing;
    }
    // Draws into a texture target (not the back buffer).
    static size_t screenDraws() {
        size_t n = 0;
        for (const NullDraw& d : nullDraws()) n += d.target != 0;
        return n;
    }
    // The border's top line: a two-point line into the target from (0, 0) to (255, 0).
    static bool borderDrawn() {
        for (const NullDraw& d : nullDraws()) {
            if (!d.target || d.primitive != GFXPT_LINELIST || d.vertexCount != 2) continue;
            const f32 x0 = d.vertexFloat(d.firstVertex, 0), y0 = d.vertexFloat(d.firstVertex, 4);
            const f32 x1 = d.vertexFloat(d.firstVertex + 1, 0), y1 = d.vertexFloat(d.firstVertex + 1, 4);
            if (x0 < 1.0f && y0 < 1.0f && x1 > 254.0f && y1 < 1.0f) return true;
        }
        return false;
    }
    // A blended strip the full screen wide: the scan lines, gradient and fills.
    static size_t fullWidthStrips() {
        size_t n = 0;
        for (const NullDraw& d : nullDraws()) {
            if (!d.target || d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4) continue;
            const f32 x0 = d.vertexFloat(d.firstVertex, 0), x1 = d.vertexFloat(d.firstVertex + 3, 0);
            if (x0 < 1.0f && x1 > 255.0f) ++n;
        }
        return n;
    }
};

TEST_F(TerminalSample, WalkUpUseClickTheWindowOpenAndLeave) {
    winLanguage = 0;
    textLoadLanguage();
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

    // Walk up: from 2.4 units away, facing the screen, a step a frame until it is in reach.
    PlayerRecord* r = playerGet(0);
    i32 walked = 0;
    for (f32 x = 2.8f; r->useCandidate.get() != t && walked < 120; x -= 0.03f, ++walked) {
        place(x, 4.0f, 270.0f);
        pad(0);
    }
    ASSERT_EQ(r->useCandidate.get(), t) << "after " << walked << " frames the terminal is offered, player at "
                                         << r->pos.x << "," << r->pos.z;
    EXPECT_GT(walked, 1) << "the player walked";
    EXPECT_EQ(r->actionSlots[0], 38u) << "the use action is offered";
    // Used as the player's use action does (the level's player takes no pad input here).
    propGetCallback(t, PROP_CALLBACK_USE)(t, static_cast<i32>(r->chrProp->handle));
    pad(0);
    for (i32 k = 0; k < 240 && termGetActive() != t; ++k) pad(0);
    ASSERT_EQ(termGetActive(), t) << "arrived: the terminal is active";
    EXPECT_EQ(r->moveMode, 0x200000u);
    EXPECT_EQ(r->stationMessage, 578u);
    EXPECT_FALSE(termIsActive(nullptr));
    i32 sprite = 0, kind = 0;
    EXPECT_EQ(termGetHint(&sprite, &kind), 652);
    EXPECT_EQ(kind, 49);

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
    FlowInput press, release;
    press.buttonsDown = {0};
    release.buttonsUp = {0};
    runFrames({FlowInput{}, press, FlowInput{}, release, FlowInput{}});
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
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    runFrames(2);
    PropRecord* t = terminal();
    ASSERT_NE(t, nullptr);
    TerminalState* s = termStateOf(t);
    ASSERT_NE(s, nullptr);
    runFrames(300);  // the note is typed out
    TerminalDef* def = termGetDefinition();
    ASSERT_NE(def, nullptr);
    TerminalPage* desk = s->page.get();
    desk->mask = 3;
    def->icons.get()[0].label = 6482;
    s->cursorX = 77.0f, s->cursorY = 99.0f;
    s->hovered = &def->icons.get()[0];
    char text[200];
    std::memcpy(text, s->pageText, sizeof text);
    const f32 box[4] = {s->box[0], s->box[1], s->box[2], s->box[3]};
    const u32 typed = s->typingDone;
    ASSERT_EQ(saveTakeCheckpoint(), 1u);

    // Later: the window shut, the cursor elsewhere, the icon renamed back.
    desk->mask = 1;
    def->icons.get()[0].label = 6483;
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
    EXPECT_EQ(def->icons.get()[0].label, 6482) << "the icon's run-time label";
}

}  // namespace
