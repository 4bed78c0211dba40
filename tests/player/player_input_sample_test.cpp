// The sample configuration's weapon buttons on the sample level, run headless from fed keys
// and mouse buttons: the number keys choose a weapon of the level's weapon set by its class
// (2 the pistols, 5 the sniper rifles), the d-pad lists them and steps through them, the second
// mouse button raises the weapon and the first fires it.
#include "player/player_fixture.h"

#include "game/stats.h"
#include "hud/hudinventory.h"
#include "lv/lvplace.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <string>
#include <vector>

namespace {

constexpr i32 PISTOL = 5, RIFLE = 3;   // positions 0 and 1 of the sample level's weapon set
constexpr u8 KEY_1 = 0x02, KEY_2 = 0x03, KEY_5 = 0x06, KEY_X = 0x2D;
constexpr u32 MOUSE_FIRE = 0, MOUSE_AIM = 1;

class PlayerInputSample : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        ASSERT_TRUE(loadSampleConfig("orvane-input.cfg"));
        bindMoveKeys(r_);   // the profile's scheme 1
        runFrames(90);      // past the first second, when the hot keys start to count
    }
    void press(u8 key) {
        runFrames({flowKeyDown(key)});
        runFrames({flowKeyUp(key)});
    }
    void mouse(u32 button, bool down) {
        FlowInput in;
        (down ? in.buttonsDown : in.buttonsUp) = {button};
        runFrames({in});
    }
    u32 rounds() const {
        u32 n = 0;
        for (u32 a : c_->ammo) n += a;
        for (i32 t = 0; t < 13; ++t) n += gunLoadedAmmo(c_, t);
        return n;
    }
    // Frames until the condition holds (at most n); false when it never did.
    template <typename F> bool until(i32 n, F done) {
        for (i32 i = 0; i < n; ++i) {
            if (done()) return true;
            runFrames(1);
        }
        return done();
    }
};

TEST_F(PlayerInputSample, NumberKeysChooseTheWeaponsOfTheLevelSet) {
    const WeaponSet* set = lvGetWeaponSet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 2);
    ASSERT_EQ(set->weapons[0], PISTOL);
    ASSERT_EQ(set->weapons[1], RIFLE);
    ASSERT_EQ(c_->weapon, 0) << "the player starts unarmed";
    // A weapon the player does not own: its key does nothing.
    press(KEY_2);
    runFrames(2);
    EXPECT_EQ(c_->weapon, 0);
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    chrGiveGun(c_, PISTOL, 12, 0);
    chrGiveGun(c_, RIFLE, 30, 0);
    // The key of a class the player owns nothing of (1, the tranquilliser guns): nothing.
    press(KEY_1);
    runFrames(2);
    EXPECT_EQ(c_->weapon, 0) << "1: no tranquilliser gun";
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    press(KEY_5);
    EXPECT_EQ(c_->weapon, RIFLE) << "5: the sniper rifle";
    EXPECT_TRUE(ingamemenuIsInventoryOpen()) << "the weapon list shows the choice";
    ASSERT_TRUE(until(400, [] { return !ingamemenuIsInventoryOpen(); }));
    press(KEY_2);
    EXPECT_EQ(c_->weapon, PISTOL) << "2: the pistol";
    ASSERT_TRUE(until(400, [] { return !ingamemenuIsInventoryOpen(); }));
    // The key of the weapon in hand: nothing, not even the list.
    press(KEY_2);
    EXPECT_EQ(c_->weapon, PISTOL);
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
}

// The d-pad's down (on X here) opens the weapon list: "no gun", then the pistol and the rifle of
// the level's set, which the player owns; each further press steps down the list, and the
// highlighted weapon is taken into the hand as the list closes by itself.
TEST_F(PlayerInputSample, TheDpadListsTheLevelSetsWeaponsAndSwitchesThem) {
    ctrlBindKeyToButton(KEY_X, JOY_DOWN1);
    chrGiveGun(c_, PISTOL, 12, 0);
    chrGiveGun(c_, RIFLE, 10, 0);
    ASSERT_EQ(c_->weapon, 0);
    press(KEY_X);
    ASSERT_TRUE(ingamemenuIsInventoryOpen());
    const InventoryList* list = inventoryList(0);
    ASSERT_NE(list, nullptr);
    std::vector<i32> items;
    for (i32 i = 0; i < list->count; ++i) items.push_back(list->entries[i].item);
    EXPECT_EQ(items, (std::vector<i32>{0, PISTOL, RIFLE})) << "no gun, then the level set's weapons";
    EXPECT_EQ(list->selectedId, 0) << "on the bare hands in hand";
    for (const i32 expected : {PISTOL, RIFLE}) {
        if (!ingamemenuIsInventoryOpen()) press(KEY_X);
        runFrames(15);   // the list faded in
        press(KEY_X);
        ASSERT_TRUE(until(400, [] { return !ingamemenuIsInventoryOpen(); }));
        EXPECT_EQ(c_->weapon, expected);
    }
}

TEST_F(PlayerInputSample, TheMouseButtonsRaiseAndFireThePistol) {
    chrGiveGun(c_, PISTOL, 12, 0);
    press(KEY_2);
    ASSERT_EQ(c_->weapon, PISTOL);
    ASSERT_TRUE(until(400, [] { return !ingamemenuIsInventoryOpen(); }));
    ASSERT_TRUE(until(120, [&] { return r_->gunHand[1].state == GUN_STATE_LOWERED; })) << r_->gunHand[1].state;
    const f32 shotsBefore = statsGet(STAT_SHOTS, 0);
    const u32 roundsBefore = rounds();
    // Fire without aiming: the trigger waits for the raised weapon.
    mouse(MOUSE_FIRE, true);
    mouse(MOUSE_FIRE, false);
    runFrames(10);
    EXPECT_EQ(statsGet(STAT_SHOTS, 0), shotsBefore) << "no shot from the hip";
    // The second button raises the pistol; the first fires it, once a click.
    mouse(MOUSE_AIM, true);
    ASSERT_TRUE(until(60, [&] { return r_->aiming != 0; }));
    runFrames(30);
    for (i32 shot = 1; shot <= 2; ++shot) {
        mouse(MOUSE_FIRE, true);
        mouse(MOUSE_FIRE, false);
        runFrames(40);   // past the pistol's refire time
        EXPECT_EQ(statsGet(STAT_SHOTS, 0), shotsBefore + static_cast<f32>(shot)) << "click " << shot;
    }
    EXPECT_EQ(rounds(), roundsBefore - 2) << "a round a shot";
    mouse(MOUSE_AIM, false);
}

}  // namespace
