// The sample rifle in first person in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none), the game run in this process from the test's frames: raised at the start,
// looking down the steps into the second room, and taken into the eyes, the rifle points into
// the view and its eyepiece, to the right of the view's middle and in front of its near plane,
// shows the scope's picture, which the zoom takes in close. The pictures are copied to the test's
// output folder.
#include "e2e/gun_window.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "player/player.h"
#include "player/playergun.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

namespace {

constexpr i32 RIFLE = 3, RIFLE_AMMO = 4;
constexpr u32 PLAYER_FLAG_ZOOM = 0x4;

// Inside the eyepiece as the rested rifle holds it in the 640 x 480 view, clear of its rim by
// more than the rifle's sway.
constexpr int LENS_X0 = 412, LENS_Y0 = 237, LENS_X1 = 462, LENS_Y1 = 264;

class RifleFpWindow : public FirstPersonWindowTest {};

TEST_F(RifleFpWindow, TheRiflesEyepieceShowsTheScopesPictureAndItsZoom) {
    startLevel(setupFor(10));
    windowFrames(10);
    PlayerRecord* p = playerGet(0);
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    ASSERT_TRUE(chr && p->view);
    ASSERT_TRUE(raiseWithAimHeld(p, chr, RIFLE, RIFLE_AMMO, 10, [&](const FlowInput& in) { windowFrames(1, in); }));
    currentPlayer = p;
    playerEnterFirstPerson(p);
    p->flags &= ~PLAYER_FLAG_ZOOM;
    windowFrames(120);  // into the eyes, the gun's bob at rest and the scope at its widest
    ASSERT_TRUE(playerIsFirstPerson(p));
    PpmShot wide, next, close;
    ASSERT_TRUE(lastFrame(&wide));
    keepShot("rifle_fp_wide.ppm", "the first-person rifle, its scope at its widest");
    windowFrames(1);
    ASSERT_TRUE(lastFrame(&next));
    p->flags |= PLAYER_FLAG_ZOOM;
    windowFrames(120);
    const CameraRecord* scope = camRemoteViewGet();
    ASSERT_TRUE(scope);
    EXPECT_NEAR(scope->fov, 2.5f, 0.05f) << "the scope zoomed in";
    ASSERT_TRUE(lastFrame(&close));
    keepShot("rifle_fp_close.ppm", "the first-person rifle, its scope zoomed in");

    // The eyepiece shows a picture, not the rifle's flat dark body turned towards the eye.
    EXPECT_GT(ppmBrightnessSpread(wide, LENS_X0, LENS_Y0, LENS_X1, LENS_Y1), 15.0) << "a picture in the eyepiece";
    // The zoom changes that picture far more than a frame of the world's own motion does. The
    // scope looks at the guard the aim took, whose jacket already fills the picture's middle
    // before the zoom, so an eighth of the eyepiece changing is the mark.
    const int area = (LENS_X1 - LENS_X0) * (LENS_Y1 - LENS_Y0);
    const int frameToFrame = ppmDiffering(wide, next, LENS_X0, LENS_Y0, LENS_X1, LENS_Y1, 24);
    const int zoomed = ppmDiffering(wide, close, LENS_X0, LENS_Y0, LENS_X1, LENS_Y1, 24);
    EXPECT_GT(zoomed, area / 8) << "the zoomed picture in the eyepiece";
    EXPECT_GT(zoomed, 3 * frameToFrame + 20);
}

}  // namespace
