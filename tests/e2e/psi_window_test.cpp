// The power visuals in a window of the sdl backend (Xvfb; SDL's offscreen driver where there is
// none), the game run in this process from the test's frames: once a guard is hit the shell's
// additive blue lies over him, and nowhere else in the view; while the player heals, the healing
// glow's warm light lies on him and on what is near him. The pictures are copied to the test's output folder and their
// paths printed.
#include "e2e/camera_project.h"
#include "e2e/flow_window.h"

#include "character/chrrecord.h"
#include "enemy/aipopulation.h"
#include "fx/psifx.h"
#include "fx/psihitmarker.h"
#include "fx/psistatus.h"
#include "core/ctrl.h"
#include "game/stats.h"
#include "player/playeraim.h"
#include "player/psi.h"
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

// The mean change of red, green and blue over a box of the view between two pictures.
struct Gain {
    f32 r, g, b;
};
Gain gainOver(const std::vector<u32>& before, const std::vector<u32>& now, i32 x0, i32 y0, i32 x1, i32 y1) {
    f64 sum[3] = {0, 0, 0};
    for (i32 y = y0; y < y1; ++y)
        for (i32 x = x0; x < x1; ++x) {
            const size_t k = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            for (i32 c = 0; c < 3; ++c)
                sum[c] += static_cast<f64>((now[k] >> (16 - 8 * c)) & 0xFF) - static_cast<f64>((before[k] >> (16 - 8 * c)) & 0xFF);
        }
    const f64 n = static_cast<f64>((x1 - x0) * (y1 - y0));
    return {static_cast<f32>(sum[0] / n), static_cast<f32>(sum[1] / n), static_cast<f32>(sum[2] / n)};
}

// The player in the first room, seen from behind by his camera, holds the healing power on: the
// glow's light (0x604000 at the status' intensity: red, half as much green, no blue) lies on him
// and on what stands near him, so those pixels turn warmer than the same view showed before the
// power: redder, less greener, hardly bluer (he himself also turns bluer under the strands of
// the healing spiral). (The second room through the door has its own flickering light and
// people and is not compared.)
TEST_F(PsiWindow, TheHealingGlowWarmsThePlayerAndWhatIsNearHim) {
    startSampleAt(0);
    windowFrames(150);  // past the level's fade-in
    PlayerRecord* player = playerGet(0);
    ASSERT_TRUE(player && player->chrProp);
    ASSERT_FALSE(playerIsFirstPerson(player)) << "the view shows the player";
    PropRecord* me = player->chrProp.get();
    constexpr u8 KEY_POWER = 0x13;  // R, the power button of the profile's controls
    statsGetProfileControls(0)->version = 1;
    playerLoadControlMap(player);
    ctrlBindKeyToButton(KEY_POWER, JOY_R);
    psiSelectPower(&player->psi, PSI_HEALING);
    me->health = 0.5f * me->maxHealth;
    windowFrames(2);
    std::vector<u32> before, now;
    ASSERT_TRUE(readFrame(&before));
    PpmShot plain;
    ASSERT_TRUE(lastFrame(&plain));
    keepShot("psi_heal_off.ppm", "the player before the healing");

    windowFrames(90, flowKeyDown(KEY_POWER));
    const PsiFxStatus* own = fxPsiStatusOfProp(me);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->state, 1) << "the power is in use";
    ASSERT_GT(own->intensity, 0.5f) << "the glow has risen";
    ASSERT_TRUE(readFrame(&now));
    PpmShot glowing;
    ASSERT_TRUE(lastFrame(&glowing));
    keepShot("psi_heal_on.ppm", "the player in the healing glow");
    windowFrames(1, flowKeyUp(KEY_POWER));

    // The player's head and shoulders at the bottom of the view, below his projected head.
    Vector3 centre;
    propGetCentre(&centre, me);
    const Vector3 head = {centre.x, centre.y + 0.9f, centre.z};
    i32 hx = 0, hy = 0;
    ASSERT_TRUE(cameraProject(currentCamera, head, &hx, &hy)) << "the player is before the camera";
    ASSERT_TRUE(hx > 40 && hx < 600 && hy > 300 && hy < 470) << "his head low in the view at " << hx << ", " << hy;
    const Gain him = gainOver(before, now, hx - 30, hy - 30, hx + 30, 480);
    // The crates by him on the left and the ceiling above him.
    const Gain crates = gainOver(before, now, 50, 300, 230, 480);
    const Gain ceiling = gainOver(before, now, 100, 60, 540, 150);
    std::printf("the glow: on him %+.1f %+.1f %+.1f, the crates %+.1f %+.1f %+.1f, the ceiling %+.1f %+.1f %+.1f\n",
                him.r, him.g, him.b, crates.r, crates.g, crates.b, ceiling.r, ceiling.g, ceiling.b);
    EXPECT_GT(him.r, 2.0f) << "the player turns redder";  // (the healing spiral's strands over him add blue)
    EXPECT_GT(crates.r, 8.0f) << "the crates by him are lit red";
    EXPECT_GT(crates.g, 0.4f * crates.r) << "and less green";
    EXPECT_LT(crates.g, 0.9f * crates.r);
    EXPECT_LT(crates.b, 0.3f * crates.r) << "and little blue";
    EXPECT_GT(ceiling.r, 3.0f) << "the ceiling above him too";
    EXPECT_LT(ceiling.b, 1.0f);
}

}  // namespace
