// The corridor's armed guard shooting at the player in a window of the sdl backend (Xvfb; SDL's
// offscreen driver where there is none), the game run in this process from the test's frames:
// the frame of his shot lights up about his gun's muzzle where the frame before was dim. The
// picture of the shot is copied to the test's output folder and its path printed.
#include "e2e/camera_project.h"
#include "e2e/flow_window.h"

#include "character/chrrecord.h"
#include "enemy/aipopulation.h"
#include "player/player.h"
#include "props/prop.h"

#include <cstdlib>

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;

using FireWindow = FlowWindowTest;

i32 brightness(u32 c) { return static_cast<i32>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

ChrRecord* armedGuard() {
    for (i32 i = 0; i < aiActiveCount(); ++i)
        if (aiActiveAt(i)->weapon == PISTOL) return aiActiveAt(i);
    return nullptr;
}

// The player starts in the corridor, looking down it at the guard on his round; the guard
// notices him, turns on him and shoots from the gun held out in his hand. About its muzzle the
// shot's frame is brighter than the frame before (the bullet's tracer leaving it in the flash's
// light); the rest of the view is as it was.
TEST_F(FireWindow, TheGuardsShotFlashesAtHisMuzzle) {
    startSampleAt(1);  // the corridor
    windowFrames(150);
    ChrRecord* guard = armedGuard();
    ASSERT_NE(guard, nullptr) << "the corridor's armed guard";
    PlayerRecord* p = playerGet(0);
    ASSERT_TRUE(p && p->chrProp);

    std::vector<u32> before, now;
    bool fired = false;
    for (i32 f = 0; f < 1800 && !fired; ++f) {
        ASSERT_TRUE(readFrame(&before));
        const i32 rounds = guard->handB.loaded[PISTOL_AMMO];
        windowFrames(1);
        fired = guard->handB.loaded[PISTOL_AMMO] < rounds;
    }
    ASSERT_TRUE(fired) << "the guard shot";
    ASSERT_TRUE(readFrame(&now));
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("mission_guard_shot.ppm", "the guard's shot");

    const Vector3 muzzle = {guard->handB.muzzle[0], guard->handB.muzzle[1], guard->handB.muzzle[2]};
    // The muzzle of the gun in his hand, held out before him at his chest: not his feet.
    const PropRecord* gunman = guard->obj.get();
    ASSERT_TRUE(guard->handB.gunProp) << "the pistol in his hand";
    EXPECT_FALSE(guard->handB.gunProp->flags & PROP_FLAG_NOT_DRAWN) << "posed with him";
    const f32 height = gunman->halfExtents[1] * 2.0f;
    const f32 dx = muzzle.x - gunman->position[0], dz = muzzle.z - gunman->position[2];
    EXPECT_GT(muzzle.y - gunman->position[1], 0.5f * height) << "at his hand's height";
    EXPECT_GT(dx * dx + dz * dz, 0.3f * 0.3f) << "held out before him";
    EXPECT_LT(dx * dx + dz * dz, 1.0f);
    i32 x = 0, y = 0;
    ASSERT_TRUE(cameraProject(currentCamera, muzzle, &x, &y)) << "the muzzle is before the camera";
    ASSERT_TRUE(x > 24 && x < 616 && y > 24 && y < 456) << "the muzzle on the screen at " << x << ", " << y;
    // Pixels 2 apart within 24 of the muzzle that brightened, and all that brightened elsewhere.
    i32 near = 0, elsewhere = 0;
    for (i32 py = 0; py < 480; ++py)
        for (i32 px = 0; px < 640; ++px) {
            const size_t k = static_cast<size_t>(py) * 640 + static_cast<size_t>(px);
            if (brightness(now[k]) <= brightness(before[k]) + 30) continue;
            const bool close = std::abs(px - x) <= 24 && std::abs(py - y) <= 24;
            near += close && (px - x) % 2 == 0 && (py - y) % 2 == 0;
            elsewhere += !close;
        }
    EXPECT_GE(near, 8) << "the shot's light about the muzzle at " << x << ", " << y;
    EXPECT_LT(elsewhere, 200) << "the rest of the view as it was";
}

}  // namespace
