// The short scene on the sample level's steps in a window of the sdl backend (Xvfb; SDL's
// offscreen driver where there is none), the game run in this process from the test's frames:
// the letterbox's black bars above and below the look-at camera's lit view. The picture is
// copied to the test's output folder and its path printed.
#include "boss/flow_fixture.h"
#include "e2e/window_frames.h"

#include "character/chrmove.h"
#include "hud/hud.h"
#include "vm/vm.h"
#include "vm/vmcutscene.h"
#include "world/pad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using SceneWindow = WindowFlowTest;

bool black(int r, int g, int b) { return std::max({r, g, b}) < 12; }
bool lit(int r, int g, int b) { return std::max({r, g, b}) > 60; }

// The player set on the steps, as the headless tests do: the level action takes its checkpoint,
// and two seconds on its scene holds the guard with the letterbox up while the camera looks at
// him from above the steps. A second into the scene the bars are full (60 rows each).
TEST_F(SceneWindow, TheSceneOnTheStepsShowsTheLetterboxedCameraView) {
    startLevel(setupFor(SAMPLE_LEVEL));
    windowFrames(150);
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    chrSetCurrentPad(playerGet(0)->chrProp, padGetNumber(steps));
    for (i32 i = 0; i < 200 && (!vmIsCutsceneRunning() || vmCutsceneStarting()); ++i) windowFrames(1);
    ASSERT_EQ(vmIsCutsceneRunning(), 1u) << "the scene on the steps";
    for (i32 i = 0; i < 90 && hudGetLetterbox() < 1.0f; ++i) windowFrames(1);
    ASSERT_EQ(hudGetLetterbox(), 1.0f);
    windowFrames(2);
    ASSERT_EQ(vmIsCutsceneRunning(), 1u) << "still playing";

    PpmShot shot;
    ASSERT_TRUE(windowLastFrame(&shot)) << "no presented frame";
    keepShot("scene_letterbox.ppm", "the scene's screenshot");
    const int row = 640;
    // The bars: black from edge to edge, 60 rows at the top and at the bottom.
    EXPECT_EQ(shot.countIn(0, 0, 640, 58, black), 58 * row) << "the top bar";
    EXPECT_EQ(shot.countIn(0, 422, 640, 480, black), 58 * row) << "the bottom bar";
    // Between them the lit scene, up to the bars' edges.
    EXPECT_GT(shot.countIn(0, 64, 640, 416, lit), 352 * row / 3) << "a lit view between the bars";
    EXPECT_GT(shot.countIn(0, 64, 640, 72, lit), row / 4) << "the view below the top bar";
    EXPECT_GT(shot.countIn(0, 408, 640, 416, lit), row / 4) << "the view above the bottom bar";
}

}  // namespace
