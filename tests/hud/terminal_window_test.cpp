// The yard office's terminal in a window of the sdl backend (Xvfb; SDL's offscreen driver where
// there is none), the game run in this process from the test's frames: the player uses the
// terminal, the view frames its screen and the typed note shows on it, light green letters on
// the screen's dark page. The picture is copied to the test's output folder and its path printed.
#include "e2e/flow_window.h"

#include "hud/terminals/term.h"
#include "mkdata/sample_props.h"
#include "props/prop.h"

#include <algorithm>

namespace {

// Under the screen's glass sheen (a green-blue gradient, strongest at the top) the page's green
// letters carry more red than the bare page around them; below the sheen the page is dark.
// None of them is the colour of the yard's floor, walls or the desk.
bool pageText(int r, int g, int b) { return r >= 28 && g > 2 * r && g >= 80 && b < g; }
bool page(int r, int g, int b) { return r < 24 && g > b && g > 2 * r + 20; }
bool dark(int r, int g, int b) { return std::max({r, g, b}) < 40; }

class TerminalWindow : public FlowWindowTest {
protected:
    static PropRecord* terminal() {
        for (i32 i = 0; i < propCount(); ++i) {
            PropRecord* p = propGetByIndex(i);
            if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_TERMINAL) return p;
        }
        return nullptr;
    }
};

TEST_F(TerminalWindow, TheUsedTerminalsScreenShowsItsTypedPage) {
    startSample(150);  // past the opening, which holds the player's controls
    if (IsSkipped() || HasFatalFailure()) return;
    PropRecord* t = terminal();
    ASSERT_NE(t, nullptr);
    TerminalState* s = termStateOf(t);
    ASSERT_NE(s, nullptr);
    // A step in front of the screen, facing it; used as the player's use action does.
    const Vector3 at = {t->position[0] + 1.2f, p0->pos.y, t->position[2]};
    playerSetPosition(p0, &at, 1);
    windowFrames(2);
    propGetCallback(t, PROP_CALLBACK_USE)(t, static_cast<i32>(p0->chrProp->handle));
    for (i32 k = 0; k < 240 && termGetActive() != t; ++k) windowFrames(1);
    ASSERT_EQ(termGetActive(), t) << "the player never arrived at the terminal";
    // The note typed out, the cursor parked off the text, the view turned onto the screen.
    s->cursorX = s->cursorY = 250.0f;
    windowFrames(300);
    ASSERT_NE(s->typingDone, 0u) << "the note is still typing";
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot)) << "no presented frame";
    keepShot("terminal_page.ppm", "the terminal page's screenshot");

    // The screen's upper half: the note's three lines, each a band of rows holding letters,
    // with rows of the bare page between them; its lower half the dark page; the floor above
    // the desk and the monitor's casing below the screen show no letters.
    i32 lines = 0, textPixels = 0, pagePixels = 0;
    bool inLine = false;
    for (int y = 140; y < 190; ++y) {
        const int n = shot.countIn(190, y, 440, y + 1, pageText);
        textPixels += n;
        pagePixels += shot.countIn(190, y, 440, y + 1, page);
        if (n >= 15 && !inLine) ++lines;  // a row through a line's letters
        inLine = n >= 15;
    }
    EXPECT_EQ(lines, 3) << "the note's lines on the screen";
    EXPECT_GT(textPixels, 300);
    EXPECT_GT(pagePixels, 25 * 250 / 2) << "the letters stand on the page's ground";
    EXPECT_GT(shot.countIn(200, 200, 430, 280, dark), 230 * 80 * 9 / 10) << "the page below the note";
    EXPECT_LT(shot.countIn(0, 60, 640, 120, pageText), 5);
    EXPECT_LT(shot.countIn(100, 300, 540, 400, pageText), 5);
    termExit(1);
    windowFrames(2);
}

}  // namespace
