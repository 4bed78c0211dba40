// The reload on the use button while the pistol is raised on the sample level, run headless from
// fed input: the action offered on the use slot while aiming reloads the gun of the second hand
// when its clip has a gap the reserve can fill, and leaves the gun alone otherwise.
#include "player/player_fixture.h"

#include "e2e/aim_raise.h"
#include "player/playercontext.h"
#include "weapon/gundef.h"

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;
constexpr u8 KEY_E = 0x12;

class PlayerReloadSample : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        ctrlBindKeyToButton(KEY_E, JOY_DOWN2);  // the use slot's button of the profile's scheme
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
TEST_F(PlayerReloadSample, TheUseButtonWhileAimingReloadsOnlyAClipTheReserveCanFill) {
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

}  // namespace
