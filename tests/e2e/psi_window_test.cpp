// The power's hit shell on a guard in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none), the game run in this process from the test's frames: once the guard is
// hit the shell's additive blue lies over him, and nowhere else in the view. The picture is
// copied to the test's output folder and its path printed.
#include "e2e/camera_project.h"
#include "e2e/flow_window.h"

#include "character/chrrecord.h"
#include "enemy/aipopulation.h"
#include "fx/psifx.h"
#include "fx/psihitmarker.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/propmirror.h"

#include <cstdlib>

namespace {

constexpr i32 PISTOL = 5;

using PsiWindow = FlowWindowTest;

// How much bluer than redder a pixel became: the shell adds 0x40607f (scaled by its alpha), a
// change of the light over the view adds alike to every channel.
i32 bluer(u32 before, u32 now) {
    const i32 db = static_cast<i32>(now & 0xFF) - static_cast<i32>(before & 0xFF);
    const i32 dr = static_cast<i32>((now >> 16) & 0xFF) - static_cast<i32>((before >> 16) & 0xFF);
    return db - dr;
}

// The armed guard nearest the player: the corridor's, on his round ahead of him.
ChrRecord* nearestGuard(const PropRecord* player) {
    ChrRecord* best = nullptr;
    f32 bestD = 1e30f;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const PropRecord* o = aiActiveAt(i)->obj.get();
        if (!o || aiActiveAt(i)->weapon != PISTOL) continue;
        const f32 dx = o->position[0] - player->position[0], dz = o->position[2] - player->position[2];
        if (dx * dx + dz * dz < bestD) best = aiActiveAt(i), bestD = dx * dx + dz * dz;
    }
    return best;
}

// The player in the corridor looks down it at the guard on his round; the guard is hit (as a
// shot's hit tells the power visuals) and the next frames show the shell over his body: many
// pixels about his centre turn bluer, few elsewhere change.
TEST_F(PsiWindow, AHitGuardShowsTheShellOverHisBody) {
    startSampleAt(1);  // the corridor
    windowFrames(60);
    const PlayerRecord* player = playerGet(0);
    ASSERT_TRUE(player && player->chrProp);
    ChrRecord* guard = nearestGuard(player->chrProp.get());
    ASSERT_NE(guard, nullptr) << "the corridor's armed guard";
    PropRecord* g = guard->obj.get();
    ASSERT_NE(g, nullptr);

    std::vector<u32> before, now;
    ASSERT_TRUE(readFrame(&before));
    Vector3 centre;
    propGetCentre(&centre, g);
    const Vector3 hit = {centre.x + 0.3f, centre.y + 0.2f, centre.z};  // off the centre: the shell's size
    fxPsiSetHitPoint(g, &hit, nullptr);
    windowFrames(2);
    ASSERT_GT(fxPsiHitMarkerCount, 0) << "the shell is drawn";
    ASSERT_TRUE(readFrame(&now));
    PpmShot shot;
    ASSERT_TRUE(lastFrame(&shot));
    keepShot("psi_hit_shell.ppm", "the guard's hit shell");

    propGetCentre(&centre, g);
    i32 x = 0, y = 0, hx = 0, hy = 0;
    ASSERT_TRUE(cameraProject(currentCamera, centre, &x, &y)) << "the guard is before the camera";
    const Vector3 head = {centre.x, centre.y + 0.9f, centre.z};
    ASSERT_TRUE(cameraProject(currentCamera, head, &hx, &hy));
    const i32 half = std::abs(y - hy) + 4;  // about half his height on the screen
    ASSERT_GT(half, 8) << "near enough to see";
    ASSERT_TRUE(x > 0 && x < 640 && y > 0 && y < 480) << "the guard on the screen at " << x << ", " << y;
    i32 over = 0, elsewhere = 0;
    for (i32 py = 0; py < 480; ++py)
        for (i32 px = 0; px < 640; ++px) {
            const size_t k = static_cast<size_t>(py) * 640 + static_cast<size_t>(px);
            if (bluer(before[k], now[k]) <= 12) continue;
            const bool close = std::abs(px - x) <= half && std::abs(py - y) <= half * 3 / 2;
            over += close;
            elsewhere += !close;
        }
    EXPECT_GE(over, half * half / 4) << "the shell over the guard at " << x << ", " << y << " (half " << half << ")";
    EXPECT_LT(elsewhere, over / 4 + 50) << "the rest of the view as it was";
}

}  // namespace
