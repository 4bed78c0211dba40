// The pistol in the player's hands on the sample level, run headless from fed input: the reload
// offered on the use button while aiming, and the storeroom's monitor taken by the third-person
// aim and shot to pieces (no target set by the test: the aim raised on its button, the target
// taken with a flick of the mouse towards the monitor's marker, the trigger pulled).
#include "player/player_fixture.h"

#include "e2e/aim_raise.h"
#include "fx/fxcalllog.h"
#include "lv/lvservices.h"
#include "player/playeraim.h"
#include "player/playercontext.h"
#include "weapon/gundef.h"

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;
constexpr i32 TAG_MONITOR = 'M' | 'O' << 8 | 'N' << 16 | '1' << 24;
constexpr u8 KEY_E = 0x12;

class PlayerGunSample : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        // The sample configuration's keys: the mouse on the look stick, E on the use slot's
        // button of the profile's scheme.
        ASSERT_TRUE(loadSampleConfig("gun_sample.cfg"));
        runFrames(2);
    }
    void TearDown() override {
        playerSetFireForTests(0, 0);
        PlayerSample::TearDown();
    }
    void frames(i32 n) {
        for (i32 i = 0; i < n; ++i) runFrames(1);
    }
};

// One raised pistol, three presses of the use button in turn: with the clip full nothing
// happens; after two shots the hand reloads (state 7) and comes back ready with the clip full
// and the reserve two rounds down; after a shot with the reserve empty nothing happens again.
TEST_F(PlayerGunSample, TheUseButtonWhileAimingReloadsOnlyAClipTheReserveCanFill) {
    ASSERT_TRUE(raiseWithAimHeld(r_, c_, PISTOL, PISTOL_AMMO, 20, [&](const FlowInput& in) { runFrames({in}); }));
    currentPlayer = r_;
    frames(5);
    const i32 full = c_->handB.loaded[PISTOL_AMMO];
    ASSERT_GT(full, 2) << "a clip loaded at the raise";
    ASSERT_EQ(r_->actionSlots[PLAYER_SLOT_USE], static_cast<u32>(PLAYER_ACT_RELOAD)) << "offered while aiming";

    struct Step {
        const char* what;
        i32 shots;
        bool emptyReserve;
        bool reloads;
    };
    const Step steps[] = {
        {"a full clip", 0, false, false},
        {"two rounds spent", 2, false, true},
        {"a round spent, no reserve", 1, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (i32 k = 0; k < s.shots; ++k)
            ASSERT_TRUE(pullUntilARoundLeaves(c_, PISTOL_AMMO, [&](i32 n) { frames(n); }));
        frames(30);  // the shot's recoil settled, the hand ready again
        ASSERT_EQ(r_->gunHand[1].state, GUN_STATE_READY);
        if (s.emptyReserve) c_->ammo[PISTOL_AMMO] = 0;
        const i32 loaded = c_->handB.loaded[PISTOL_AMMO];
        const u32 reserve = c_->ammo[PISTOL_AMMO];
        runFrames({flowKeyDown(KEY_E)});
        runFrames({flowKeyUp(KEY_E)});
        EXPECT_EQ(r_->gunHand[1].state == GUN_STATE_RELOADING, s.reloads);
        frames(150);
        EXPECT_EQ(r_->gunHand[1].state, GUN_STATE_READY);
        if (s.reloads) {
            EXPECT_EQ(c_->handB.loaded[PISTOL_AMMO], full);
            EXPECT_EQ(c_->ammo[PISTOL_AMMO], reserve - static_cast<u32>(full - loaded));
        } else {
            EXPECT_EQ(c_->handB.loaded[PISTOL_AMMO], loaded);
            EXPECT_EQ(c_->ammo[PISTOL_AMMO], reserve);
        }
    }
}

// A step in front of the table, his back to it, where the monitor has a marker of its own (from
// most places the table under it lies in the same screen direction and takes that direction's
// one marker). Raising the aim takes no plain object by itself; the flick takes the monitor, and
// the bullets break it: its screen shatters once.
TEST_F(PlayerGunSample, AFlickTowardsItsMarkerTakesTheMonitorAndTheBulletsBreakIt) {
    PropRecord* monitor = lvFindTagged(TAG_MONITOR);
    ASSERT_NE(monitor, nullptr);
    gunGiveWeapon(c_, PISTOL);
    c_->ammo[PISTOL_AMMO] = 11;
    c_->weapon = PISTOL;
    playerSetDefaultControls(1, &r_->controlMap);
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
    frames(60);
    standAt(r_, {6.2f, 0.0f, 5.4f});
    r_->facing = p_->yaw = p_->yaw2 = r_->turnAngle = 180.0f;
    r_->lookDir = {0.0f, 0.0f, -1.0f};
    frames(15);
    FlowInput aim;
    aim.buttonsDown = {1};
    runFrames({aim});
    frames(40);  // the scan's rounds with the aim up
    ASSERT_NE(playerGetPowerTarget(r_), monitor) << "the raise alone takes no plain object";
    bool marked = false;
    for (i32 i = 0; i < playerTargetMarkerCount(); ++i) marked = marked || playerTargetMarkers()[i].handle == monitor->handle;
    ASSERT_TRUE(marked) << "the monitor has a marker of its own";

    FlowInput flick;
    flick.dx = 120;
    flick.dy = -120;
    runFrames({flick});
    frames(10);
    ASSERT_EQ(playerGetPowerTarget(r_), monitor) << "the flick takes it";

    fxCallLogClear();
    for (i32 pull = 0; pull < 6 && monitor->health > 0.0f; ++pull) {
        ASSERT_TRUE(pullUntilARoundLeaves(c_, PISTOL_AMMO, [&](i32 n) { frames(n); }));
        frames(20);
    }
    EXPECT_LE(monitor->health, 0.0f) << "shot to pieces";
    EXPECT_EQ(fxCallLogCount("fxGlassShatterRandom"), 1) << "its screen breaks once";
}

}  // namespace
