// Aiming in first person in a window of the sdl backend (Xvfb; SDL's offscreen driver where there
// is none), the game run in this process from the test's frames: the player faces the corridor's
// guard with the pistol raised and enters first person; the first-person scan takes the guard and
// the picture shows him at the centre of the view. The pictures are copied to the test's output
// folder and their paths printed.
#include "e2e/gun_window.h"
#include "player/player_fixture.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gui.h"
#include "fx/psifxmarks.h"
#include "mkdata/sample_mission.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <cmath>
#include <cstdlib>

namespace {

class PlayerWindow : public FirstPersonWindowTest {};


}  // namespace

TEST_F(PlayerWindow, InFirstPersonTheScanTakesTheGuardAtTheCentreOfTheView) {
    startLevel(setupFor(10));
    windowFrames(10);
    PlayerRecord* p = playerGet(0);
    ChrRecord* chr = p ? chrRecordOf(p->chrProp.get()) : nullptr;
    ASSERT_TRUE(chr && p->view);
    PropRecord* guard = chrFindByTag(mkdata::SAMPLE_TAG_PATROL);
    ASSERT_NE(guard, nullptr) << "the corridor's guard";
    // Four in front of him along x, facing him, the pistol raised with the aim held.
    playerStandAt(p, {guard->position[0] - 4.0f, guard->position[1], guard->position[2]});
    p->chrProp->yaw = p->chrProp->yaw2 = p->facing = p->turnAngle = 90.0f;
    windowFrames(3);
    raisePistolIntoFirstPerson(p, chr);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(playerIsFirstPerson(p));
    // The view keeps to the guard as a player would while the scan runs its steps.
    for (i32 f = 0; f < 40; ++f) {
        const f32 dx = guard->position[0] - p->pos.x, dz = guard->position[2] - p->pos.z;
        p->chrProp->yaw = p->chrProp->yaw2 = p->facing = p->turnAngle = p->viewHeading = std::atan2(dx, dz) * 57.29578f;
        p->aimPitch = 0.0f;
        windowFrames(1);
    }
    EXPECT_EQ(p->powerTarget, guard->handle) << "the first-person scan takes the guard";
    PpmShot seen;
    ASSERT_TRUE(lastFrame(&seen)) << "no presented frame";
    keepShot("player_fp_guard.ppm", "the guard at the centre of the first-person view");

    // The view looks straight at him: his focus is on the screen, and his body's middle at its
    // height projects at the centre of the view (the first-person view looks along the facing
    // given above, at his position; his focus may lean to a side of it).
    Vector3 focus;
    fxPsiGetPropFocus(guard, &focus);
    i32 sx = 0, sy = 0;
    ASSERT_EQ(guiWorldToScreen(&focus, &sx, &sy), 0) << "the guard's focus on the screen";
    Vector3 middle = {guard->position[0], focus.y, guard->position[2]};
    ASSERT_EQ(guiWorldToScreen(&middle, &sx, &sy), 0);
    EXPECT_NEAR(sx, 320, 24);
    EXPECT_NEAR(sy, 240, 80);
    // The same view with the guard hidden (the view itself may ease a little once the target
    // goes): the pixels about the centre were his.
    guard->flags &= ~PROP_FLAG_VISIBLE;
    guard->flags |= PROP_FLAG_HIDDEN;
    windowFrames(1);
    PpmShot without;
    ASSERT_TRUE(lastFrame(&without));
    keepShot("player_fp_no_guard.ppm", "the same view without the guard");
    EXPECT_GT(ppmDiffering(seen, without, 310, 220, 330, 340, 24), 20 * 120 * 2 / 3) << "the guard covers the centre of the view";
}
