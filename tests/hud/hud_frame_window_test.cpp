// The HUD over the sample level in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none), the game run in this process from the test's frames: the checkpoint's
// pickup line boxed at the bottom left, the action prompts at the bottom right and the open
// weapon list at the left. Each picture is copied to the test's output folder and its path
// printed.
#include "e2e/flow_window.h"

#include "hud/hud.h"
#include "hud/hudinventory.h"
#include "hud/hudprompts.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"
#include "world/pad.h"

#include <algorithm>

namespace {

// The notices' and prompts' light grey text, the pickup panel's dark blue-grey, the weapon
// list's light blue entry: none of them the colour of the yard's floor boards, crates or walls.
bool grey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 16 && std::min({r, g, b}) > 90; }
bool panel(int r, int g, int b) { return std::max({r, g, b}) < 64 && b >= r && std::max({r, g, b}) - std::min({r, g, b}) < 16; }
bool lightBlue(int r, int, int b) { return b > r + 40 && b > 180; }


class HudFrameWindow : public FlowWindowTest {
protected:
    void TearDown() override {
        hudSetPromptSourceForTests(nullptr);
        FlowWindowTest::TearDown();
    }
    static const HudNotice* shownPickup() {
        for (const HudNotice& n : g_hudPlayers[0].notices)
            if ((n.flags & HUD_NOTICE_SHOWN) && n.kind == HUD_NOTICE_PICKUP) return &n;
        return nullptr;
    }
    PpmShot shot(const char* name, const char* what) {
        PpmShot s;
        EXPECT_TRUE(lastFrame(&s)) << "no presented frame";
        keepShot(name, what);
        return s;
    }
};

TEST_F(HudFrameWindow, TheCheckpointsPickupLineShowsBoxedAtTheBottomLeft) {
    startSample(0);
    if (IsSkipped() || HasFatalFailure()) return;
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    const Vector3 top = {steps->x, steps->y, steps->z};
    for (int i = 0; i < 1800 && !shownPickup(); ++i) {
        if (i % 30 == 0) playerSetPosition(p0, &top, 1);
        windowFrames(1);
    }
    ASSERT_NE(shownPickup(), nullptr) << "the script never took the checkpoint on the steps";
    windowFrames(20);
    const HudNotice* n = shownPickup();
    ASSERT_NE(n, nullptr);
    PpmShot s = shot("hud_pickup_line.ppm", "the pickup line's screenshot");
    // The line "Checkpoint reached" centred on the notice's place, over its panel; the floor just
    // above it shows neither.
    const int x0 = n->x - 44, x1 = n->x + 44;
    EXPECT_GT(s.countIn(x0, n->y - 4, x1, n->y + 5, grey), 60) << "no pickup text at " << n->x << "," << n->y;
    EXPECT_GT(s.countIn(x0, n->y - 4, x1, n->y + 5, panel), 150) << "no panel under the pickup text";
    EXPECT_LT(s.countIn(x0, n->y - 18, x1, n->y - 8, grey), 10);
    EXPECT_LT(s.countIn(x0, n->y - 18, x1, n->y - 8, panel), 40);
}

void twoPrompts(u32 out[HUD_PROMPTS]) {
    out[0] = 658;  // "Read"
    out[5] = 652;  // "Leave the terminal"
}

TEST_F(HudFrameWindow, PromptsAndTheOpenWeaponListShowOverTheView) {
    startSample(150);
    if (IsSkipped() || HasFatalFailure()) return;
    hudSetPromptSourceForTests(twoPrompts);
    setWeapons({3, 7});
    chrGiveGun(chr, 3, 10, 0);
    chrGiveGun(chr, 7, 10, 0);
    windowFrames(60);  // a query and the 20-tick fade in
    PpmShot a = shot("hud_prompts.ppm", "the prompts' screenshot");
    // As the player's d-pad up sends it (the window's own controller, none here, stands in for
    // the pad a headless test feeds).
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    windowFrames(12);
    ASSERT_TRUE(ingamemenuIsInventoryOpen());
    PpmShot b = shot("hud_weapon_list.ppm", "the open weapon list's screenshot");
    // The same view twice: "Leave the terminal" and "Read" stacked at the bottom right, gone
    // while the list is open; the list's selected entry, light blue, and its name "No weapon" at
    // the left over the crates.
    EXPECT_GT(a.countIn(480, 424, 624, 460, grey), 250) << "no prompts at the bottom right";
    EXPECT_LT(b.countIn(480, 424, 624, 460, grey), 10) << "the open list hides the prompts";
    EXPECT_GT(b.countIn(20, 292, 82, 352, lightBlue), 1500) << "no selected entry";
    EXPECT_LT(a.countIn(20, 292, 82, 352, lightBlue), 20);
    EXPECT_GT(b.countIn(18, 274, 76, 288, grey), 60) << "no entry name";
    EXPECT_LT(a.countIn(18, 274, 76, 288, grey), 10);
}

// The pistol in the player's hand with five of its eight rounds in the clip and 23 carried:
// its ammunition row shows at the bottom left over the view, the carried count in white and the
// clip's brass cartridges beside it, where the same view without a gun shows neither.
TEST_F(HudFrameWindow, ThePistolsAmmunitionRowShowsAtTheBottomLeft) {
    startSample(130);
    if (IsSkipped() || HasFatalFailure()) return;
    windowFrames(30);
    PpmShot unarmed = shot("hud_ammo_none.ppm", "the unarmed view's screenshot");
    gunGiveWeapon(chr, 5);
    chr->weapon = 5;
    gunAddAmmo(chr, 1, 31);
    chr->handB.loaded[1] = 5;
    windowFrames(30);
    PpmShot s = shot("hud_ammo_row.ppm", "the ammunition row's screenshot");
    const auto white = [](int r, int g, int b) { return std::min({r, g, b}) > 200; };
    const auto cartridge = [](int r, int g, int b) { return r > 190 && g > 140 && b > 40 && b < 120 && r > b + 90; };
    EXPECT_GT(s.countIn(20, 436, 54, 456, white), unarmed.countIn(20, 436, 54, 456, white) + 30) << "no carried count";
    EXPECT_GT(s.countIn(60, 436, 100, 452, cartridge), unarmed.countIn(60, 436, 100, 452, cartridge) + 15)
        << "no cartridges";
}

}  // namespace
