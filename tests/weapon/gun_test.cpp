// Guns on the row of rooms: ammunition and weapon choice, the trigger of a fixture hand with
// scripted presses, the other characters' readiness and accuracy, and the per-gun handlers.
#include "weapon/shottest.h"

#include "character/chrgunstate.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "enemy/aigun.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "sound/soundrecord.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

// One armed character whose hand the tests drive step by step: arm() loads a weapon, press() pulls
// the trigger if the gun allows it, and frame() lets time pass so that bursts and delayed shots go
// on. Results are read from the shot pool, the recorded sounds and the hand itself. The game setup
// is global, so it is saved before the tests change it and restored afterwards.
class Guns : public ShotFixture {
protected:
    void SetUp() override {
        ShotFixture::SetUp();
        savedSetup_ = g_gameSetupCurrent;
        // Flag 0x100 would make ammunition endless and mode 2 is the story, which reloads
        // differently. The tests start with neither and switch them on where they need them.
        g_gameSetupCurrent.flags = 0;
        g_gameSetupCurrent.gameMode = 1;
        aiGunSetAimForTests(nullptr);
        soundRecordClear();
        shooter_ = makeChr(&shooterRec_, &shooterProp_, 40, {5, 1, 5});
        gunPlayerHandReset(&playerHand_);
    }
    void TearDown() override {
        aiGunSetAimForTests(nullptr);
        g_gameSetupCurrent = savedSetup_;
        ShotFixture::TearDown();
    }
    // Builds a character and its prop from zeroed memory and links them both ways, through ext and
    // obj. With a half height and a centre offset of 0.9 each, the box starts at the position and
    // reaches 1.8 above it, so the position is at the feet.
    static ChrRecord* makeChr(ChrRecord* rec, PropRecord* prop, i32 slot, Vector3 at) {
        std::memset(rec, 0, sizeof *rec);
        std::memset(prop, 0, sizeof *prop);
        prop->type = PROP_TYPE_CHR;
        prop->ext = rec;
        prop->room = 1;
        prop->position[0] = at.x, prop->position[1] = at.y, prop->position[2] = at.z;
        prop->halfExtents[0] = prop->halfExtents[2] = 0.3f;
        prop->halfExtents[1] = 0.9f;
        prop->centreOffset[1] = 0.9f;
        rec->obj = prop;
        rec->slot = slot;
        // Zeroed memory is not a neutral hand: the reset sets gun to -1 and the tick counters to
        // 1000, so a first shot is not held back by the firing interval.
        gunChrHandReset(&rec->handA);
        gunChrHandReset(&rec->handB);
        rec->handB.owner = rec;
        return rec;
    }
    // Weapon `w` in hand 1 with `loaded` rounds in the magazine and `spare` in reserve; the
    // gun prop stands for a model that is not posed (the muzzle is the character's point).
    void arm(ChrRecord* c, i32 w, i32 loaded, i32 spare) {
        // Weapon numbers and gun numbers differ: weapon 5 holds gun 6, whose definition names
        // ammunition type 1. That type is the index into both the magazine and the reserve. The
        // tick counters of the hand are left as they are, so after re-arming the interval since
        // the last shot still counts.
        c->weapon = c->weapon2 = w;
        c->gunOwned[w] = 1;
        ChrGunHand& h = c->handB;
        h.gun = heldWeaponGun(w, 1);
        const GunDef* g = gunDef(h.gun);
        h.loaded[g->ammoType] = loaded;
        c->ammo[g->ammoType] = static_cast<u32>(spare);
        static PropRecord gunProps[2];
        // The shooter has the first slot and any other character the second. Clearing the slot
        // also drops a model that posedGun gave it, so a test that arms again shoots from the
        // character's point.
        PropRecord* gp = &gunProps[c == shooter_ ? 0 : 1];
        std::memset(gp, 0, sizeof *gp);
        h.gunProp = gp;
    }
    static i32 liveShots() {
        i32 n = 0;
        // A type of -1 marks a free slot of the pool.
        for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) n += shotPool[i].type != -1 ? 1 : 0;
        return n;
    }
    static std::vector<i32> sounds() {
        std::vector<i32> out;
        for (i32 i = 0; i < soundRecordCount(); ++i) out.push_back(soundRecordAt(i));
        return out;
    }
    static i32 count(const std::vector<i32>& v, i32 id) {
        i32 n = 0;
        for (i32 x : v) n += x == id ? 1 : 0;
        return n;
    }
    // One frame of `ticks` ticks for the hand: the counters advance, then the pull goes on.
    void frame(i32 ticks = 1) {
        // The ticks belong to one frame: frame(10) is a single frame of ten ticks, not ten frames.
        // Tests that look for the exact tick of a shot therefore call frame(1) repeatedly.
        setTicks(ticks);
        gunHandTick(&shooter_->handB);
        gunPlayerFireTick(&playerHand_, &shooter_->handB);
    }
    void press(i32 held = 0) {
        // A refused press changes nothing, so a test can press at any time and look at the result.
        // With held at 0 it is a fresh pull, with 1 the trigger is kept down. Later rounds of a
        // burst come from frame(), not from here.
        if (gunPlayerCanShoot(&shooter_->handB, 1, 0, held)) gunPlayerTrigger(&shooter_->handB, &playerHand_, 0, held, 1);
    }

    GameSetup savedSetup_;
    ChrRecord shooterRec_;
    PropRecord shooterProp_;
    ChrRecord* shooter_ = nullptr;
    PlayerGunHand playerHand_;
};

}  // namespace

// ---- Tables ---------------------------------------------------------------------------------------

TEST(GunHeldWeapons, RowsCarryTheShippedValues) {
    struct Case {
        i32 weapon, gun, rank, scoped, hands;
        u32 stance;
        const char* pack;
        f32 offsetA;
    };
    // The rows show that a weapon and its gun have different numbers, 5 with 6 and 22 with 21, and
    // that bare hands have gun -1. A lower rank is the better weapon, as gunBestWeapon shows
    // further down.
    const Case cases[] = {
        {0, -1, 49, 0, 0, 0, nullptr, -0.238f},
        {1, 0, 32, 0, 1, 0x2000000, "pak/anim/gun/saturday.pak", -0.238f},
        {2, 1, 49, 0, 1, 0x4000000, "pak/anim/gun/machine.pak", 0.0f},
        {3, 2, 6, 1, 2, 0x10000000, "pak/anim/gun/srifle.pak", -0.238f},
        {5, 6, 31, 0, 1, 0x2000000, "pak/anim/gun/pistol.pak", -0.238f},
        {9, 10, 10, 0, 2, 0x8000000, "pak/anim/gun/shotgun.pak", 0.0f},
        {11, 12, 5, 0, 1, 0x4000000, "pak/anim/gun/aksu.pak", -0.238f},
        {22, 21, 49, 0, 0, 0, nullptr, -0.238f},
    };
    for (const Case& c : cases) {
        const HeldWeapon* h = heldWeapon(c.weapon);
        // A missing row has to end the test here, because the lines below read through the
        // pointer.
        ASSERT_TRUE(h) << c.weapon;
        EXPECT_EQ(h->gun[0], -1) << "no row holds a hand-0 gun";
        EXPECT_EQ(h->gun[1], c.gun) << c.weapon;
        EXPECT_EQ(h->rank, c.rank) << c.weapon;
        EXPECT_EQ(h->scoped, c.scoped) << c.weapon;
        EXPECT_EQ(h->hands, c.hands) << c.weapon;
        EXPECT_EQ(h->stanceClass, c.stance) << c.weapon;
        // Two null pointers count as equal in this comparison, which covers the rows without a
        // pack.
        EXPECT_STREQ(h->pack.get(), c.pack) << c.weapon;
        EXPECT_FLOAT_EQ(h->animOffsetA, c.offsetA) << c.weapon;
        EXPECT_EQ(h->recoilAnim, 0u) << "word 8 is zero in every row";
    }
    // The knives name their pose; the others a pose function.
    EXPECT_EQ(heldWeapon(13)->poseMask, 8184u);
    // Where poseMask is not zero, the pose word holds a number and must be read raw. With a mask
    // of 0, as for weapon 5, it is a pointer to a function.
    EXPECT_EQ(heldWeapon(13)->pose.raw(), 545u);
    EXPECT_EQ(heldWeapon(5)->poseMask, 0u);
    EXPECT_TRUE(heldWeapon(5)->pose);
    EXPECT_EQ(heldWeapon(23), nullptr);
    EXPECT_EQ(heldWeapon(-1), nullptr);
}

TEST(GunHeldWeapons, AccessorsAreQuietOutsideTheTables) {
    // These accessors take weapon numbers, which run from 0 to 22, so 23 is the first one outside.
    // The second loop passes gun numbers, where 22 is already too high.
    for (i32 bad : {-1, 23, 1000}) {
        EXPECT_EQ(gunAmmoType(bad), 0) << bad;
        EXPECT_EQ(gunSecondAmmoType(bad), 0) << bad;
        EXPECT_EQ(gunPickupSound(bad), 0) << bad;
        EXPECT_EQ(heldWeaponScoped(bad), 0) << bad;
        EXPECT_EQ(heldWeaponGun(bad, 1), -1) << bad;
    }
    for (i32 bad : {-1, 22, 99}) {
        EXPECT_EQ(gunGetFlags(bad), 0u) << bad;
        // All pointers are null here, so the handler call has to refuse the number before it
        // touches any of them.
        EXPECT_EQ(gunCallHandler(GUN_MSG_LAG, bad, nullptr, nullptr, nullptr), 0u) << bad;
    }
    EXPECT_EQ(gunAmmoType(0), 0) << "bare hands hold no gun";
    EXPECT_EQ(gunAmmoType(5), 1);
    EXPECT_EQ(gunSecondAmmoType(11), 2);
    EXPECT_EQ(gunPickupSound(5), 2879);
    EXPECT_EQ(heldWeaponSameGun(5, 19), 0u);
    EXPECT_EQ(heldWeaponSameGun(3, 20), 0u);
    EXPECT_EQ(heldWeaponSameGun(13, 13), 1u);
    EXPECT_EQ(gunHasSpeedFactors(nullptr), 1u);
    // Lag factors by handler; a gun without a handler answers nothing.
    struct Lag { i32 gun; f32 lag; };
    for (const Lag& l : {Lag{0, 0.4f}, Lag{13, 0.3f}, Lag{15, 0.35f}, Lag{10, 0.4f}, Lag{14, 0.4f}}) {
        // The output starts at 1, a value that none of the listed guns gives, so a handler that
        // answers without writing would be noticed.
        f32 out = 1.0f;
        EXPECT_EQ(gunCallHandler(GUN_MSG_LAG, l.gun, nullptr, nullptr, &out), 1u) << l.gun;
        EXPECT_FLOAT_EQ(out, l.lag) << l.gun;
    }
    // Gun 1 returns 0 and must leave the output alone, so a caller that starts from 1 keeps that
    // factor.
    f32 out = 1.0f;
    EXPECT_EQ(gunCallHandler(GUN_MSG_LAG, 1, nullptr, nullptr, &out), 0u);
    EXPECT_FLOAT_EQ(out, 1.0f);
}

// ---- Ammunition and weapon choice ------------------------------------------------------------------

TEST_F(Guns, TheReserveIsCappedAfterTheAddition) {
    ChrRecord* c = shooter_;
    arm(c, 5, 6, 0);  // pistol: ammunition 1, at most 60 with the 6 loaded
    EXPECT_EQ(gunLoadedAmmo(c, 1), 6u);
    // The cap covers magazine and reserve together: 60 less the 6 loaded leaves room for 54,
    // however many are added.
    EXPECT_EQ(gunAddAmmo(c, 1, 20000), 54);
    EXPECT_EQ(c->ammo[1], 54u);
    c->ammo[1] = 70;  // above the cap: any addition cuts it down
    // The return value is the change of the reserve and not the number accepted: 70 + 1 is cut to
    // 54, and 54 - 70 gives -16. Callers have to expect a negative result from a positive count.
    EXPECT_EQ(gunAddAmmo(c, 1, 1), -16);
    EXPECT_EQ(c->ammo[1], 54u);
    EXPECT_EQ(gunAddAmmo(c, 1, -4), -4) << "a negative count lowers the reserve";
    EXPECT_EQ(gunAddAmmo(c, 0, 10), 0) << "type 0 holds nothing";
    EXPECT_EQ(gunAddAmmo(c, 13, 10), 0);
}

TEST_F(Guns, ReloadsMoveRoundsAndUnloadingGivesThemBack) {
    ChrRecord* c = shooter_;
    arm(c, 5, 2, 4);
    // The pistol's magazine holds 8. Six rounds are missing, but the reserve has only 4, so 4 move
    // and the magazine ends at 6.
    EXPECT_EQ(gunReloadAmount(c, &c->handB), 4);
    EXPECT_EQ(gunReloadTransfer(&c->handB, c), 4) << "at most what the reserve holds";
    EXPECT_EQ(c->handB.loaded[1], 6);
    EXPECT_EQ(c->ammo[1], 0u);
    c->ammo[1] = 30;
    // With 30 in reserve only the free space limits the transfer: 8 - 6 = 2, which leaves 28.
    EXPECT_EQ(gunReloadTransfer(&c->handB, c), 2);
    // Taken after the transfer, so it is 28 + 8 = 36, and unloading has to bring the reserve back
    // to exactly that.
    const u32 total = c->ammo[1] + static_cast<u32>(c->handB.loaded[1]);
    gunUnload(c, &c->handB);
    EXPECT_EQ(c->handB.loaded[1], 0);
    EXPECT_EQ(c->ammo[1], total) << "a swap keeps the total";
    // Endless reserve (the tranquilliser gun): the magazine fills, the reserve stays.
    arm(c, 7, 0, 5);
    // This magazine holds one round. As loading takes nothing from the reserve of type 11,
    // unloading must not add the round to it, or swapping weapons back and forth would create
    // ammunition.
    EXPECT_EQ(gunReloadTransfer(&c->handB, c), 1);
    EXPECT_EQ(c->ammo[11], 5u);
    gunUnload(c, &c->handB);
    EXPECT_EQ(c->ammo[11], 5u);
}

TEST_F(Guns, SpendingCountsAndTheEndlessOptionSpendsNothing) {
    ChrRecord* c = shooter_;
    arm(c, 5, 3, 0);
    gunSpendShot(c, &c->handB, nullptr, 1, 1);
    EXPECT_EQ(c->handB.loaded[1], 2);
    EXPECT_EQ(c->handB.shotCount, 1);
    // Five rounds are asked for with 2 loaded. The magazine stops at 0 instead of going negative.
    gunSpendShot(c, &c->handB, nullptr, 1, 5);
    EXPECT_EQ(c->handB.loaded[1], 0) << "never below 0";
    c->handB.loaded[1] = 3;
    g_gameSetupCurrent.flags = 0x100;
    gunSpendShot(c, &c->handB, nullptr, 1, 1);
    EXPECT_EQ(c->handB.loaded[1], 3);
    EXPECT_EQ(c->handB.shotCount, 2);
    EXPECT_EQ(gunCanFireMode(c, &c->handB, 0, 0), 1u);
    // The reserve is 0 as well. The endless option keeps rounds from being spent but does not let
    // an empty gun fire.
    c->handB.loaded[1] = 0;
    EXPECT_EQ(gunCanFire(c, &c->handB, 0), 0u);
}

TEST_F(Guns, CyclingFollowsTheFixedOrder) {
    ChrRecord* c = shooter_;
    struct Case { i32 selected; std::vector<i32> owned; i32 next, prev; };
    // Bare hands count as owned, so a search that finds nothing else stops at 0. From 0 with {3,
    // 20}, going forward meets 3 and going back wraps round to 20. From 11 with {12, 16}, going
    // back finds no owned weapon before it reaches 0.
    const Case cases[] = {
        {0, {}, 0, 0},                 // nothing owned: bare hands stay
        {0, {3, 20}, 3, 20},           // from bare hands both ways
        {11, {12, 16}, 16, 0},         // 12 is not in the order; 16 follows 11
        {16, {11, 13}, 13, 11},
        {22, {1}, 0, 1},               // the end wraps to bare hands
        {12, {5}, 0, 0},               // a weapon outside the order: the first step meets bare hands
    };
    for (const Case& k : cases) {
        // Ownership is cleared for every case, or weapons of an earlier row would be met on the
        // way.
        std::memset(c->gunOwned, 0, sizeof c->gunOwned);
        for (i32 w : k.owned) c->gunOwned[w] = 1;
        c->weapon = k.selected;
        EXPECT_EQ(gunNextWeapon(c), k.next) << k.selected;
        EXPECT_EQ(gunPrevWeapon(c), k.prev) << k.selected;
    }
    std::memset(c->gunOwned, 0, sizeof c->gunOwned);
    EXPECT_EQ(gunBestWeapon(c), 0) << "owning nothing: bare hands";
    // The lowest rank wins, and a weapon replaces the best so far only if its rank is strictly
    // lower. That is why 8 stays ahead of 17 once 6 is gone.
    c->gunOwned[8] = c->gunOwned[17] = c->gunOwned[6] = 1;
    EXPECT_EQ(gunBestWeapon(c), 6) << "rank 1";
    c->gunOwned[6] = 0;
    EXPECT_EQ(gunBestWeapon(c), 8) << "8 and 17 share rank 4: the first is kept";
}

TEST_F(Guns, StowRestoreAndGive) {
    ChrRecord* c = shooter_;
    // Stowing moves the number to savedWeapon and leaves bare hands; restoring moves it back and
    // clears the saved one, so no stale weapon is left to restore.
    c->weapon = 5;
    gunChrStowWeapon(c);
    EXPECT_EQ(c->weapon, 0);
    EXPECT_EQ(c->savedWeapon, 5);
    gunChrRestoreWeapon(c);
    EXPECT_EQ(c->weapon, 5);
    EXPECT_EQ(c->savedWeapon, 0);
    gunGiveWeapon(c, 9);
    EXPECT_EQ(c->gunOwned[9], 1u);
    EXPECT_TRUE(c->flags1 & 0x400u);
    EXPECT_EQ(c->weapon, 9) << "a character of the AI takes it up at once";
    // 23 lies just outside the weapon rows, so the call is ignored and the character keeps weapon
    // 9.
    gunGiveWeapon(c, 23);
    EXPECT_EQ(c->weapon, 9);
}

// ---- The trigger -----------------------------------------------------------------------------------

TEST_F(Guns, AnEmptyMagazineIsSilentOnAPressAndClicksWhileHeld) {
    arm(shooter_, 8, 0, 10);  // the assault rifle: 6 ticks between held shots
    // The reserve of 10 matters: with rounds to reload from, the gun still accepts the trigger,
    // and a held press can click. At the end of the test the reserve is emptied and the same press
    // is refused.
    press(0);
    EXPECT_EQ(liveShots(), 0);
    EXPECT_TRUE(sounds().empty()) << "the reload waits for the release";
    // Held: a click, then no more than one every 6 ticks.
    for (i32 t = 0; t < 13; ++t) {
        // The press comes before the frame, so the loop presses at ticks 0 to 12. With 6 ticks
        // between clicks, the thirteenth pass is the one that reaches the third click.
        press(1);
        frame(1);
    }
    EXPECT_EQ(liveShots(), 0);
    EXPECT_EQ(count(sounds(), 2909), 3) << "ticks 0, 6 and 12";
    EXPECT_EQ(shooter_->handB.burstLeft, 0);
    // Nothing loaded and nothing in reserve: the trigger does nothing.
    soundRecordClear();
    shooter_->ammo[8] = 0;
    EXPECT_EQ(gunPlayerCanShoot(&shooter_->handB, 1, 0, 0), 0u);
    EXPECT_EQ(gunPlayerCanShoot(&shooter_->handB, 1, 0, 1), 0u);
}

TEST_F(Guns, APistolShotSpendsARoundWithItsSoundAndFlash) {
    arm(shooter_, 5, 2, 10);
    press(0);
    EXPECT_EQ(liveShots(), 1);
    EXPECT_EQ(shooter_->handB.loaded[1], 1);
    EXPECT_EQ(playerHand_.fired, 1);
    EXPECT_EQ(playerHand_.shotTaken, 1);
    EXPECT_EQ(count(sounds(), 2826), 1) << "the pistol's fire sound";
    // Weapon 5 is gun 6 in the definitions, so the expected kick is read from there.
    EXPECT_FLOAT_EQ(playerHand_.kick.z, gunDef(6)->modes[0].recoilKick);
    // The interval: 0.5 s on presses.
    frame(10);
    // Half a second is 30 ticks. After 10 the gun refuses; 20 more make exactly 30, and that is
    // already enough.
    EXPECT_EQ(gunPlayerCanShoot(&shooter_->handB, 1, 0, 0), 0u);
    frame(20);
    EXPECT_EQ(gunPlayerCanShoot(&shooter_->handB, 1, 0, 0), 1u);
    // A frame of 0 ticks never starts a pull.
    setTicks(0);
    // The interval is over at this point, so it is the empty frame alone that stops the shot.
    press(0);
    EXPECT_EQ(liveShots(), 1);
    EXPECT_EQ(shooter_->handB.loaded[1], 1);
}

// Each shot restarts the character's seconds since its last shot and counts one more shot of
// it, a burst's every round; a level start clears both.
TEST_F(Guns, EveryShotCountsAndRestartsTheSecondsSinceTheLast) {
    *chrShotCount(shooter_) = 0;
    *chrSecondsSinceShot(shooter_) = 7.5f;
    arm(shooter_, 5, 2, 10);
    press(0);
    EXPECT_EQ(*chrShotCount(shooter_), 1);
    EXPECT_FLOAT_EQ(*chrSecondsSinceShot(shooter_), 0.0f);
    arm(shooter_, 2, 0, 100);
    // Arming the machine gun does not reset the hand's counters, so the pistol's half second has
    // to pass first or the next press would be refused.
    frame(30);
    press(0);
    // The burst fires at ticks 0, 4 and 8, so twelve frames cover it. With the pistol's shot that
    // makes 1 + 3 = 4.
    for (i32 t = 0; t < 12; ++t) frame(1);
    EXPECT_EQ(*chrShotCount(shooter_), 4) << "the pistol's shot and the burst's three";
    *chrSecondsSinceShot(shooter_) = 2.0f;
    gunReset();
    EXPECT_EQ(*chrShotCount(shooter_), 0);
    EXPECT_FLOAT_EQ(*chrSecondsSinceShot(shooter_), 0.0f);
}

TEST_F(Guns, TheMachineGunFiresABurstOfThreeFourTicksApart) {
    arm(shooter_, 2, 0, 100);  // no magazine: straight from the endless reserve
    // The first round leaves with the press itself, at tick 0. The single-tick frames after it pin
    // the other two to ticks 4 and 8; a longer frame could hide a round that came early.
    press(0);
    EXPECT_EQ(liveShots(), 1);
    for (i32 t = 1; t <= 3; ++t) frame(1);
    EXPECT_EQ(liveShots(), 1);
    frame(1);
    EXPECT_EQ(liveShots(), 2) << "tick 4";
    for (i32 t = 0; t < 4; ++t) frame(1);
    EXPECT_EQ(liveShots(), 3) << "tick 8";
    for (i32 t = 0; t < 10; ++t) frame(1);
    EXPECT_EQ(liveShots(), 3) << "the burst is over";
    // The burst fired three rounds, yet the reserve of type 3 still holds all 100.
    EXPECT_EQ(shooter_->ammo[3], 100u);
}

// A fire mode that streams keeps one continuous projectile, the character's, and refreshes it
// at every round of the burst instead of firing another; once that one is gone the next round
// fires a new one. The machine gun's mode is made a stream for the test (no shipped gun has one).
TEST_F(Guns, AStreamingModeRefreshesTheCharactersOneContinuousShot) {
    // Sets the flag in the shared gun table, so the old value must come back however the test
    // ends. The destructor does that even when an ASSERT returns early. The members are
    // initialised in order: mode is bound before saved reads from it.
    struct Streaming {
        GunFireMode& mode = const_cast<GunDef*>(gunDef(1))->modes[0];
        const u32 saved = mode.flags;
        Streaming() { mode.flags |= 0x4; }
        ~Streaming() { mode.flags = saved; }
    } streaming;
    arm(shooter_, 2, 0, 100);
    press(0);
    ASSERT_EQ(liveShots(), 1);
    ProjectileRecord* stream = chrGetContinuousShot(shooter_);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->flags & SHOT_FLAG_CONTINUOUS);
    for (i32 t = 0; t < 4; ++t) {
        // Cleared before each frame, so a keepAlive of 1 after the fourth one can only come from
        // the round fired at that tick.
        stream->keepAlive = 0;  // as the early tick leaves it
        frame(1);
    }
    EXPECT_EQ(liveShots(), 1) << "the burst's second round refreshes the stream";
    EXPECT_EQ(stream->keepAlive, 1u);
    EXPECT_EQ(chrGetContinuousShot(shooter_), stream);
    // Only the character's link is cut and the old projectile keeps its slot in the pool. The
    // round at tick 8 therefore raises the number of live shots to 2.
    chrSetContinuousShot(shooter_, nullptr);
    for (i32 t = 0; t < 4; ++t) frame(1);
    EXPECT_EQ(liveShots(), 2) << "without a stream the third round fires anew";
    EXPECT_NE(chrGetContinuousShot(shooter_), stream);
}

TEST_F(Guns, AShotgunShotFiresFourDistinctPelletsForOneRound) {
    arm(shooter_, 9, 3, 0);
    press(0);
    EXPECT_EQ(shooter_->handB.loaded[6], 2);
    // Equal velocities collapse to one entry of the set, so a size of 4 proves that the pellets
    // fly apart and not merely that four were fired.
    std::set<std::vector<f32>> dirs;
    for (i32 i = 0; i < SHOT_POOL_SIZE; ++i)
        if (shotPool[i].type == 5) dirs.insert({shotPool[i].vel.x, shotPool[i].vel.y, shotPool[i].vel.z});
    EXPECT_EQ(dirs.size(), 4u);
}

TEST_F(Guns, TheRevolverShootsTwoTicksAfterItsTrigger) {
    arm(shooter_, 1, 6, 0);
    // The press only starts the pull and the shot follows from frame(), at the second tick. The
    // frame after that checks that the pull does not fire twice.
    press(0);
    EXPECT_EQ(liveShots(), 0);
    frame(1);
    EXPECT_EQ(liveShots(), 0);
    frame(1);
    EXPECT_EQ(liveShots(), 1);
    frame(1);
    EXPECT_EQ(liveShots(), 1);
}

// ---- The other characters ----------------------------------------------------------------------------

namespace {
// Adds a target straight ahead of the shooter and gives the gun a posed model, so that
// gunEnemyFire can compare the gun's direction with the line to the target. aim() fixes how the
// shot is aimed and fire() shoots once. With the view masks set the shots become projectiles; a
// test that clears them gets the box test instead.
class EnemyGuns : public Guns {
protected:
    void SetUp() override {
        Guns::SetUp();
        target_ = makeChr(&targetRec_, &targetProp_, 41, {5, 1, 15});
        targetProp_.halfExtents[0] = targetProp_.halfExtents[2] = 0.5f;
        targetProp_.centreOffset[1] = 0.0f;  // the aim point at the feet, where the AI remembers it
        targetProp_.health = targetProp_.maxHealth = 100.0f;
        arm(shooter_, 5, 8, 20);
        // Must follow arm(), which clears the gun prop and with it the model.
        posedGun({0, 0, 1});
        shooter_->target = &targetProp_;
        shooter_->targetKind = 1;
        aimAt(10.0f);
        std::memcpy(targetProp_.prevPosition, targetProp_.position, sizeof targetProp_.position);
        shooterProp_.prevViewMask = targetProp_.prevViewMask = 1;
    }
    // The hand's model posed with its forward axis along `forward`, its muzzle 0.9 up.
    void posedGun(Vector3 forward) {
        // The single part record lies directly in front of the model header, so the header starts
        // MODEL_PART_SIZE into the block. Block, instance and matrix are static because the gun
        // prop goes on pointing at them after the return.
        static u8 block[MODEL_PART_SIZE + sizeof(ModelHeader)];
        static ModelInstance in;
        static f32 bones[16];
        std::memset(block, 0, sizeof block);
        std::memset(&in, 0, sizeof in);
        auto* h = reinterpret_cast<ModelHeader*>(block + MODEL_PART_SIZE);
        h->partCount = 1;
        in.model = h;
        in.boneMatrices = bones;
        // Elements 8 to 10 are the matrix row of the forward axis. The direction should have
        // length 1, because its z component serves as the cosine of the angle to the target.
        bones[8] = forward.x, bones[9] = forward.y, bones[10] = forward.z;
        bones[15] = 1.0f;  // the pose's origin at the gun
        PropRecord* gp = shooter_->handB.gunProp.get();
        gp->model = &in;
        gp->viewMask = 1;
        gp->position[0] = 5, gp->position[1] = 1.0f, gp->position[2] = 5;
    }
    // The target `d` units ahead of the muzzle, remembered where it stands.
    void aimAt(f32 d) {
        // Real, remembered and previous position are kept the same, so the target stands still and
        // is where the shooter believes it to be. For d = 10 its z is 15.
        targetProp_.position[2] = 5.0f + d;
        shooter_->targetPos[0] = 5, shooter_->targetPos[1] = 1.0f, shooter_->targetPos[2] = 5.0f + d;
        std::memcpy(targetProp_.prevPosition, targetProp_.position, sizeof targetProp_.position);
    }
    void aim(u32 kind, f32 param, f32 quality) {
        // The last value is the combat level, 1 here; the readiness test passes 40 in its place.
        const AiGunAimForTests a = {kind, param, quality, 0, 1};
        aiGunSetAimForTests(&a);
    }
    void fire() {
        // Far beyond any interval used here, so that several calls in a row all shoot.
        shooter_->handB.ticksSinceShot = 1000;
        gunEnemyFire(&shooterProp_, 1, 0, 0);
    }
    ChrRecord targetRec_;
    PropRecord targetProp_;
    ChrRecord* target_ = nullptr;
};
}  // namespace

TEST_F(EnemyGuns, ReadinessFollowsTheIntervalAndTheRounds) {
    GunFireOptions o;
    shooter_->handB.ticksSinceShot = 0;
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.pressReady[0], 0);
    EXPECT_EQ(o.always1, 1);
    // Outside story mode at level 1: 30 ticks x (1 x 0.0667 x 0.7 + 2) = 61.4.
    shooter_->handB.ticksSinceShot = 60;
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.pressReady[0], 0);
    // The limit of 61.4 works as 61 whole ticks: 60 is too early and 61 is ready.
    shooter_->handB.ticksSinceShot = 61;
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.pressReady[0], 1);
    EXPECT_EQ(o.pressHand[0], 1);
    shooter_->handB.loaded[1] = 0;
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.noHand[0], 1);
    EXPECT_EQ(o.outOfAmmo, 0) << "the reserve still holds rounds";
    shooter_->ammo[1] = 0;
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.outOfAmmo, 1);
    // Story mode: combat levels above 15 stay in the last band (the sniper rifle's 4).
    g_gameSetupCurrent.gameMode = 2;
    arm(shooter_, 3, 5, 0);
    // Level 40 lies far above the last band and must still give its factor of 4. The wait is then
    // 48 x 4 = 192 ticks, so 191 is refused and 192 accepted.
    const AiGunAimForTests high = {1, 0.0f, 1.0f, 0, 40};
    aiGunSetAimForTests(&high);
    shooter_->handB.ticksSinceShot = 191;
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.pressReady[0], 0);
    shooter_->handB.ticksSinceShot = 192;  // 48 ticks x 4
    gunEnemyFireOptions(1, shooter_, &o);
    EXPECT_EQ(o.pressReady[0], 1);
}

TEST_F(EnemyGuns, TheConeDecidesWhetherBulletsLeave) {
    struct Case { f32 cosine, distance; u32 flags1; i32 shots; };
    // The cosines 0.966 and 0.964 lie on either side of the cone's limit, at angles of about 15.0
    // and 15.4 degrees. The distances 2.6 and 2.4 do the same for the range within which the angle
    // no longer matters.
    const Case cases[] = {
        {0.966f, 10.0f, 0, 1},     // inside the cone: turned at the target
        {0.964f, 10.0f, 0, 0},     // outside, far: cancelled
        {0.964f, 10.0f, 0x10, 1},  // outside but flagged: along the gun
        {0.964f, 2.6f, 0, 0},
        {0.964f, 2.4f, 0, 1},      // near: turned at the target
    };
    aim(0x40, 0.0f, 1.0f);
    for (const Case& c : cases) {
        // Empties the shot pool, so that the count below belongs to this case alone.
        shotLevelReset();
        // The target lies along z, so a unit vector with z = c has exactly the cosine c to it. For
        // 0.964 the x component is about 0.266.
        posedGun({std::sqrt(1.0f - c.cosine * c.cosine), 0.0f, c.cosine});
        aimAt(c.distance);
        shooter_->flags1 = c.flags1;
        fire();
        EXPECT_EQ(liveShots(), c.shots) << c.cosine << " " << c.distance << " " << c.flags1;
    }
}

namespace {
// Kept outside the test because the recorder is a lambda without captures. The test clears both
// before it starts.
i32 s_boxHits;
std::vector<DamageRecord> s_boxRecords;
}  // namespace

TEST_F(EnemyGuns, OutOfEveryViewPelletsMeetTheBoxAndMissesDoNothing) {
    // With both masks at 0 neither character is in a view. gunEnemyFire then makes no projectile
    // and tests the target's box at once.
    shooterProp_.prevViewMask = targetProp_.prevViewMask = 0;
    s_boxHits = 0;
    s_boxRecords.clear();
    damageSetRecorderForTests([](const DamageRecord* r, u32) {
        ++s_boxHits;
        // The record is copied so that its fields can be checked after the shot.
        s_boxRecords.push_back(*r);
    });
    targetProp_.flags |= 0x10;  // takes damage
    aim(0x40, 0.0f, 1.0f);  // exactly at the target
    fire();
    EXPECT_EQ(liveShots(), 0) << "no projectiles out of every view";
    ASSERT_EQ(s_boxHits, 1) << "the box test hurt the target";
    EXPECT_EQ(s_boxRecords[0].victim.get(), &targetProp_);
    EXPECT_EQ(s_boxRecords[0].attacker.get(), &shooterProp_);
    EXPECT_EQ(s_boxRecords[0].damageType, gunDef(6)->modes[0].damageType);
    EXPECT_EQ(s_boxRecords[0].projType, 2);
    // An aim quality below 0.25 never hits: the misses are harmless.
    aim(1, 0.0f, 0.24f);
    for (i32 i = 0; i < 5; ++i) fire();
    EXPECT_EQ(s_boxHits, 1);
    // Kind 0x800 with V = 3: the first three pellets miss, the fourth hits.
    aim(0x800, 3.0f, 1.0f);
    u32 kind;
    f32 param;
    // The record belongs to the shooter's aim, so aim() is called before it is fetched. It is then
    // set to a known start with no shots counted.
    AiShotRecord* rec = chrGetAimRecord(&shooterProp_, &kind, &param);
    ASSERT_TRUE(rec);
    *rec = {-1, 0};
    // The count of shots decides: at 0, 1 and 2 it is below V = 3 and the pellet misses. The
    // fourth call finds 3 and hits.
    for (i32 i = 0; i < 3; ++i) fire();
    EXPECT_EQ(s_boxHits, 1);
    EXPECT_EQ(rec->shots, 3);
    fire();
    EXPECT_EQ(s_boxHits, 2);
    damageSetRecorderForTests(nullptr);
}

TEST_F(EnemyGuns, AShotgunFiresTwoPellets) {
    arm(shooter_, 9, 8, 0);
    aim(0x40, 0.0f, 1.0f);
    // Two pellets leave here, where the same gun in the player's hand fires four; the cost is one
    // round in both cases.
    fire();
    EXPECT_EQ(liveShots(), 2);
    EXPECT_EQ(shooter_->handB.loaded[6], 7) << "one round";
}

TEST_F(EnemyGuns, StoryReloadsTopUpTheReserve) {
    g_gameSetupCurrent.gameMode = 2;
    shooter_->handB.loaded[1] = 0;
    shooter_->ammo[1] = 0;
    // Repeated because one success could come from rounds left over. Every pass empties the
    // magazine again and still gets a full 8.
    for (i32 i = 0; i < 5; ++i) {
        EXPECT_EQ(gunChrReload(shooter_, 0), 1u) << i;
        EXPECT_EQ(shooter_->handB.loaded[1], 8);
        shooter_->handB.loaded[1] = 0;
    }
    g_gameSetupCurrent.gameMode = 1;
    // The story reloads may have left rounds in the reserve; they would let this reload succeed.
    shooter_->ammo[1] = 0;
    EXPECT_EQ(gunChrReload(shooter_, 0), 0u) << "outside the story the reserve runs dry";
}

TEST_F(EnemyGuns, TheHandTakesUpTheSelectedGunsModel) {
    // Takes the hand back to holding nothing, while the character still has weapon 5 selected and
    // 20 rounds in reserve. The update finds gun 6 for it and moves 8 rounds over, leaving 12.
    shooter_->handB.gun = -1;
    shooter_->handB.gunProp = nullptr;
    shooter_->handB.loaded[1] = 0;
    gunChrHandUpdate(&shooterProp_, 1);
    EXPECT_EQ(shooter_->handB.gun, 6);
    EXPECT_EQ(shooter_->handB.loaded[1], 8) << "filled from the reserve";
    EXPECT_EQ(shooter_->ammo[1], 12u);
}

TEST(GunLob, ElevationForLobbedTypes) {
    static PropRecord a, b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    // The target is 10 units away, so the result of 0 comes from the projectile type and not from
    // a distance of 0.
    b.position[2] = 10.0f;
    EXPECT_FLOAT_EQ(gunLobElevation(&a, &b, 3), 0.0f) << "a bullet is not lobbed";
}

// ---- Handlers and hooks --------------------------------------------------------------------------------

TEST_F(Guns, TheShotgunPumpsOnlyWithRoundsLeft) {
    arm(shooter_, 9, 1, 0);
    playerHand_.animState = 1;
    // The handler is called with the gun number, 10 for weapon 9. A return of 1 means it dealt
    // with the message itself, here by moving animState from 1 to 2.
    EXPECT_EQ(gunCallHandler(GUN_MSG_SHOT_ANIM_END, 10, &playerHand_, &shooter_->handB, nullptr), 1u);
    EXPECT_EQ(playerHand_.animState, 2);
    i32 pair[2] = {};
    // The handler writes two animation numbers into the pair and returns 1. On 0 the pair is not
    // the handler's, and the default one plays.
    EXPECT_EQ(gunCallHandler(GUN_MSG_ANIM_RELOAD, 10, &playerHand_, &shooter_->handB, pair), 1u);
    EXPECT_EQ(pair[0], 1168);
    EXPECT_EQ(pair[1], 1169);
    EXPECT_EQ(count(sounds(), 2844), 1);
    playerHand_.state = GUN_STATE_RELOADING;
    EXPECT_EQ(gunCallHandler(GUN_MSG_ANIM_RELOAD, 10, &playerHand_, &shooter_->handB, pair), 0u)
        << "a real reload plays the default pair";
    // With an empty magazine there is nothing to pump: the handler declines and animState keeps
    // its 1.
    shooter_->handB.loaded[6] = 0;
    playerHand_.animState = 1;
    EXPECT_EQ(gunCallHandler(GUN_MSG_SHOT_ANIM_END, 10, &playerHand_, &shooter_->handB, nullptr), 0u);
    EXPECT_EQ(playerHand_.animState, 1);
    // The sawn-off shotgun's single-round pairs.
    arm(shooter_, 10, 1, 0);
    // Weapon 10 is gun 11. Its own pair applies with one round loaded; with two the handler
    // returns 0.
    EXPECT_EQ(gunCallHandler(GUN_MSG_ANIM_SINGLE, 11, &playerHand_, &shooter_->handB, pair), 1u);
    EXPECT_EQ(pair[0], 1097);
    shooter_->handB.loaded[6] = 2;
    EXPECT_EQ(gunCallHandler(GUN_MSG_ANIM_SINGLE, 11, &playerHand_, &shooter_->handB, pair), 0u);
}

TEST(GunHooks, PreloadingIgnoresBareHandsAndRepeats) {
    // Nothing can be observed from here, so the test passes if the calls return: for bare hands,
    // for numbers on both sides of the table and for a weapon asked for twice.
    heldWeaponPreload(0);
    heldWeaponPreload(-3);
    heldWeaponPreload(23);
    heldWeaponPreload(5);
    heldWeaponPreload(5);
    SUCCEED();
}

TEST(GunHands, ResetsGiveTheNeutralWords) {
    ChrGunHand h;
    // A pattern other than 0 or -1 is filled in first, so a field that the reset leaves out fails
    // its check instead of passing by chance.
    std::memset(&h, 0x5a, sizeof h);
    gunChrHandReset(&h);
    EXPECT_EQ(h.gun, -1);
    EXPECT_EQ(h.ticksSinceShot, 1000);
    EXPECT_EQ(h.ticksSinceShotMode1, 1000);
    EXPECT_EQ(h.fireSound, -1);
    EXPECT_EQ(h.loaded[1], 0);
    EXPECT_FALSE(h.gunProp);
    PlayerGunHand p;
    std::memset(&p, 0x5a, sizeof p);
    gunPlayerHandReset(&p);
    EXPECT_EQ(p.linkHandle, -1);
    EXPECT_FLOAT_EQ(p.bob, -0.4f);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.reloadSound2, 0);
    // The new state is returned. Being busy depends on which state it is: 4 counts as busy and 7
    // does not, although neither is 0.
    EXPECT_EQ(gunSetState(&p, 4), 4);
    EXPECT_EQ(gunPlayerHandBusy(&p), 1u);
    gunSetState(&p, 7);
    EXPECT_EQ(gunPlayerHandBusy(&p), 0u);
}
