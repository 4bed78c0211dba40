// The player's gun hands on a fixture player: the state machine through weapon changes,
// reloads and aiming, the bob and raise timings counted in f32 as the machine counts them,
// the rounds kept across swaps, the camera's fields of view and the placement of the model.
#include "weapon/shottest.h"

#include "camera/camera.h"
#include "character/chrgunstate.h"
#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/time.h"
#include "core/view.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "platform/win32_cfg.h"
#include "player/player.h"
#include "player/playergun.h"
#include "player/playergunhands.h"
#include "sound/soundrecord.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"
#include "weapon/gunhand.h"
#include "weapon/gunfp.h"
#include "weapon/gunplayer.h"

#include <cstring>
#include <vector>

namespace {

constexpr i32 PISTOL = 5, RIFLE = 3;   // held-weapon rows: guns 6 and 2
constexpr i32 PISTOL_AMMO = 1, RIFLE_AMMO = 4;

std::vector<i32>& trace() {
    static std::vector<i32> t;
    return t;
}

class GunMachine : public ShotFixture {
protected:
    void SetUp() override {
        ShotFixture::SetUp();
        savedSetup_ = g_gameSetupCurrent;
        g_gameSetupCurrent.flags = 0;
        g_gameSetupCurrent.gameMode = 1;
        savedPlayer_ = currentPlayer;
        std::memset(&chrRec_, 0, sizeof chrRec_);
        std::memset(&chrProp_, 0, sizeof chrProp_);
        std::memset(&player_, 0, sizeof player_);
        std::memset(&cam_, 0, sizeof cam_);
        chrProp_.type = PROP_TYPE_CHR;
        chrProp_.ext = &chrRec_;
        chrProp_.room = 1;
        chrRec_.obj = &chrProp_;
        chrRec_.slot = 0;
        gunChrHandReset(&chrRec_.handA);
        gunChrHandReset(&chrRec_.handB);
        player_.playerNum = -1;
        player_.chrProp = &chrProp_;
        player_.view = &cam_;
        cam_.fov = 60.0f;
        cam_.zoomFov = cam_.zoomFovMax = cam_.zoomFovMin = 60.0f;
        gunPlayerHandReset(&player_.gunHand[0]);
        gunPlayerHandReset(&player_.gunHand[1]);
        currentPlayer = &player_;
        soundRecordClear();
        playerSetFireForTests(0, 0);
        playerSetStepValuesForTests(nullptr, 0.0f, 0.0f);
        trace().clear();
        gunSetStateTraceForTests([](const PlayerGunHand*, i32 s) { trace().push_back(s); });
    }
    void TearDown() override {
        gunSetStateTraceForTests(nullptr);
        playerSetFireForTests(0, 0);
        playerSetStepValuesForTests(nullptr, 0.0f, 0.0f);
        currentPlayer = savedPlayer_;
        g_gameSetupCurrent = savedSetup_;
        ShotFixture::TearDown();
    }
    void own(i32 weapon, i32 loadedInReserve) {
        chrRec_.gunOwned[weapon] = 1;
        const GunDef* g = gunDef(heldWeaponGun(weapon, 1));
        chrRec_.ammo[g->ammoType] = static_cast<u32>(loadedInReserve);
    }
    PlayerGunHand& hand1() { return player_.gunHand[1]; }
    void tick(i32 n = 1) {
        for (i32 i = 0; i < n; ++i) gunPlayerTick();
    }
    // Frames until hand 1 reaches the state (its frame included), -1 within max.
    i32 until(i32 state, i32 max = 400) {
        for (i32 f = 1; f <= max; ++f) {
            tick();
            if (hand1().state == state) return f;
        }
        return -1;
    }
    static std::vector<i32> squeezed() {
        std::vector<i32> out;
        for (i32 s : trace())
            if (out.empty() || out.back() != s) out.push_back(s);
        return out;
    }
    static i32 countSound(i32 id) {
        i32 n = 0;
        for (i32 i = 0; i < soundRecordCount(); ++i) n += soundRecordAt(i) == id ? 1 : 0;
        return n;
    }

    GameSetup savedSetup_;
    PlayerRecord* savedPlayer_ = nullptr;
    ChrRecord chrRec_;
    PropRecord chrProp_;
    PlayerRecord player_;
    CameraRecord cam_;
};

}  // namespace

TEST_F(GunMachine, AWeaponChangeRunsHolsterStowBuildSettleDrawReady) {
    own(PISTOL, 30);
    own(RIFLE, 10);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_READY), 0);
    EXPECT_EQ(squeezed(), (std::vector<i32>{4, 11, 5, 10, 1})) << "the first draw from an empty hand";
    EXPECT_EQ(chrRec_.handB.gun, 6);
    EXPECT_EQ(chrRec_.weapon2, PISTOL) << "the weapon in hand follows the selection";
    EXPECT_EQ(chrRec_.handB.loaded[PISTOL_AMMO], 8) << "the magazine filled from the reserve";
    EXPECT_EQ(chrRec_.ammo[PISTOL_AMMO], 22u);
    EXPECT_EQ(countSound(2881), 1) << "the draw sound";

    trace().clear();
    chrRec_.weapon = RIFLE;
    ASSERT_GT(until(GUN_STATE_READY), 0);
    EXPECT_EQ(squeezed(), (std::vector<i32>{9, 3, 4, 11, 5, 10, 1}));
    EXPECT_EQ(chrRec_.handB.gun, 2);
    EXPECT_EQ(chrRec_.ammo[PISTOL_AMMO], 30u) << "stowing gave the pistol's rounds back";
    EXPECT_EQ(chrRec_.handB.loaded[PISTOL_AMMO], 0);
    EXPECT_EQ(chrRec_.handB.loaded[RIFLE_AMMO], 5);
    EXPECT_FLOAT_EQ(cam_.zoomFov, 6.0f) << "the rifle's three fields of view";
    EXPECT_FLOAT_EQ(cam_.zoomFovMax, 30.0f);
    EXPECT_FLOAT_EQ(cam_.zoomFovMin, 4.0f);
}

TEST_F(GunMachine, InstantDrawRaisesOverTwentyOneFrames) {
    own(PISTOL, 30);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_DRAWING), 0);
    // The instant-draw flag sends the draw through the raise.
    chrSetInstantDraw(&chrRec_, 1);
    tick();
    ASSERT_EQ(hand1().state, GUN_STATE_RAISE);
    f32 t = 0.0f;
    i32 expected = 0;
    do {
        t += (1.0f / 60.0f) * 2.857143f;
        ++expected;
    } while (t < 1.0f);
    EXPECT_EQ(expected, 21);
    EXPECT_EQ(until(GUN_STATE_READY), expected);
}

TEST_F(GunMachine, AChangeDuringAReloadWaitsForItsEnd) {
    own(PISTOL, 30);
    own(RIFLE, 10);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_READY), 0);
    chrRec_.handB.loaded[PISTOL_AMMO] = 0;
    hand1().shots = 1;
    tick();
    ASSERT_EQ(hand1().state, GUN_STATE_RELOADING) << "an empty magazine with a reserve reloads";
    chrRec_.weapon = RIFLE;
    // Each static half rises by the frame time x 1.8181818, counted in f32.
    f32 r = 0.0f;
    i32 half = 0;
    do {
        r += (1.0f / 60.0f) * 1.8181818f;
        ++half;
    } while (r < 1.0f);
    EXPECT_EQ(half, 34);
    i32 frames = 1;
    while (hand1().state == GUN_STATE_RELOADING && frames < 200) {
        tick();
        ++frames;
    }
    EXPECT_EQ(frames, 1 + 2 * half) << "the change waited for both halves";
    EXPECT_EQ(hand1().state, GUN_STATE_READY);
    EXPECT_EQ(chrRec_.handB.loaded[PISTOL_AMMO], 8);
    EXPECT_EQ(chrRec_.ammo[PISTOL_AMMO], 14u) << "the magazine filled from the 22 in reserve";
    tick();
    EXPECT_EQ(hand1().state, GUN_STATE_HOLSTERING) << "then the change goes on";
}

TEST_F(GunMachine, LeavingAimLowersAndComingBackKeepsTheGun) {
    own(PISTOL, 30);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_READY), 0);
    trace().clear();
    PropRecord* model = hand1().fpModel.get();
    player_.aiming = 0;
    tick();
    EXPECT_EQ(hand1().state, GUN_STATE_LOWERED);
    tick(5);
    EXPECT_EQ(hand1().state, GUN_STATE_LOWERED) << "it rests lowered";
    player_.aiming = 1;
    tick();
    if (model) {
        EXPECT_EQ(squeezed(), (std::vector<i32>{8, 1})) << "straight back to ready";
        EXPECT_EQ(hand1().fpModel.get(), model) << "the same model";
    } else {
        EXPECT_EQ(squeezed(), (std::vector<i32>{8, 4, 11})) << "without a first-person model it is built again";
    }
}

TEST_F(GunMachine, NoWeaponMeansNoModelAndSixtyDegrees) {
    cam_.zoomFov = 6.0f, cam_.zoomFovMax = 30.0f, cam_.zoomFovMin = 4.0f;
    tick(3);
    EXPECT_EQ(hand1().state, GUN_STATE_NONE);
    EXPECT_FALSE(hand1().fpModel);
    EXPECT_FLOAT_EQ(cam_.zoomFov, 60.0f);
    EXPECT_FLOAT_EQ(cam_.zoomFovMax, 60.0f);
    EXPECT_FLOAT_EQ(cam_.zoomFovMin, 60.0f);
}

TEST_F(GunMachine, TheFirstShotWaitsForTheBobToClimbToZero) {
    own(PISTOL, 30);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_DRAWING), 0);
    tick();
    ASSERT_EQ(hand1().state, GUN_STATE_READY);
    // The count the machine makes: -0.4 (it fell to its floor while the gun was out of
    // view) plus 0.02 a frame, held at 0.
    f32 b = -0.4f;
    i32 expected = 0;
    while (b != 0.0f) {
        b += 0.02f;
        if (b > 0.0f) b = 0.0f;
        ++expected;
    }
    EXPECT_EQ(hand1().bob, -0.4f + 0.02f) << "the frame that reached ready already rose once";
    i32 frames = 1;
    while (!gunReadyToShoot(&hand1(), 1) && frames < 100) {
        tick();
        ++frames;
    }
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(expected, 20);
}

TEST_F(GunMachine, TheWeaponRowsFiredMarkLastsOneFrame) {
    own(PISTOL, 30);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_READY), 0);
    hand1().fired = 1;
    hand1().words20[1] = 7;
    tick();
    EXPECT_EQ(hand1().fired, 0) << "the hand's frame clears the mark of the last shot";
    EXPECT_EQ(hand1().words20[1], 0);
}

TEST_F(GunMachine, SwapsNeverLoseRounds) {
    struct Case {
        const char* name;
        i32 loaded, reserve;
        u32 flags;
        i32 reserveAfter, loadedAfterReturn;
    };
    // Loaded rounds go back on the stow (capped at the type's maximum of 60); an endless gun
    // gives nothing back.
    const Case cases[] = {
        {"part-spent clip", 3, 20, 0, 23, 8},
        {"full clip, no reserve", 8, 0, 0, 8, 8},
        {"cap", 8, 58, 0, 60, 8},
    };
    for (const Case& c : cases) {
        gunChrHandReset(&chrRec_.handB);
        gunPlayerHandReset(&hand1());
        chrRec_.weapon = chrRec_.weapon2 = 0;
        own(PISTOL, c.reserve + 8);
        own(RIFLE, 10);
        chrRec_.weapon = PISTOL;
        player_.aiming = 1;
        ASSERT_GT(until(GUN_STATE_READY), 0) << c.name;
        chrRec_.handB.loaded[PISTOL_AMMO] = c.loaded;
        chrRec_.ammo[PISTOL_AMMO] = static_cast<u32>(c.reserve);
        chrRec_.weapon = RIFLE;
        ASSERT_GT(until(GUN_STATE_READY), 0) << c.name;
        EXPECT_EQ(chrRec_.ammo[PISTOL_AMMO], static_cast<u32>(c.reserveAfter)) << c.name;
        chrRec_.weapon = PISTOL;
        ASSERT_GT(until(GUN_STATE_READY), 0) << c.name;
        EXPECT_EQ(chrRec_.handB.loaded[PISTOL_AMMO], c.loadedAfterReturn < c.reserveAfter ? c.loadedAfterReturn : c.reserveAfter)
            << c.name;
    }
}

TEST_F(GunMachine, TheModelIsPlacedWithSwayLagAndHand) {
    own(PISTOL, 30);
    chrRec_.weapon = PISTOL;
    player_.aiming = 1;
    ASSERT_GT(until(GUN_STATE_READY), 0);
    // A first-person model of the fixture's own: placement runs for any model in the hand.
    static PropRecord model;
    std::memset(&model, 0, sizeof model);
    model.def = 142;
    hand1().fpModel = &model;
    const PlayerStepValues standing{0.0f, 0.0f};
    playerSetStepValuesForTests(&standing, 2.0f, 1.0f);
    tick();
    const GunDef* g = gunDef(6);
    // Lag factor 0.4 from the pistol's handler; f = 60 / 60.
    EXPECT_NEAR(model.yaw2, g->fpAngles[1] + 180.0f - 0.4f * 2.0f * 30.0f, 1e-4f);
    EXPECT_NEAR(model.pitch, 0.4f * 1.0f * 30.0f + g->fpAngles[0] + hand1().recoilPitch, 1e-4f);
    EXPECT_NEAR(model.position[0], g->fpOffset[0], 1e-6f) << "standing still: no view bob";
    const Vector3 bob = gunPlayerViewBob(&player_);
    EXPECT_EQ(bob.x, 0.0f) << "a zero step period gives no bob (and no NaN)";
    EXPECT_EQ(bob.y, 0.0f);
    hand1().fpModel = nullptr;
}

// ---- The scope ----------------------------------------------------------------------------------

TEST_F(GunMachine, TheScopesLightLevelFollowsTheMeasuredBrightness) {
    struct Case {
        i32 brightness;
        f32 after;         // from 0.5 in one tick
    };
    // L = trunc(b x 0.2 + 0.5): 29, 30 and 31.
    const Case cases[] = {{145, 0.505f}, {150, 0.5f}, {155, 0.495f}};
    for (const Case& c : cases) {
        cfgSetInt("sniper_lum", c.brightness);
        gunScopeSetFramesForTests(3, 0.5f, static_cast<i32>(gameLevelTicks));
        gunScopeView(1, &player_);
        EXPECT_NEAR(gunScopeLight(), c.after, 1e-6f) << c.brightness;
    }
    // Shown again after more than ten seconds, the adaptation snaps before it steps.
    cfgSetInt("sniper_lum", 155);
    gunScopeSetFramesForTests(2, 0.2f, static_cast<i32>(gameLevelTicks) - 601);
    gunScopeView(1, &player_);
    EXPECT_NEAR(gunScopeLight(), 0.995f, 1e-6f);
    cfgSetInt("sniper_lum", 145);
    gunScopeSetFramesForTests(2, 0.8f, static_cast<i32>(gameLevelTicks) - 601);
    gunScopeView(1, &player_);
    EXPECT_NEAR(gunScopeLight(), 0.005f, 1e-6f);
    // The packed colour of full adaptation.
    gunScopeSetFramesForTests(3, 1.0f, static_cast<i32>(gameLevelTicks));
    cfgSetInt("sniper_lum", 150);
    gunScopeView(1, &player_);
    EXPECT_EQ(gunScopeDisplay()->value1, 255);
    EXPECT_EQ(gunScopeDisplay()->colour, (103u << 24) | (44u << 16) | (41u << 8));
    EXPECT_EQ(gunScopeViewFlags(), 0u) << "lens mode";
    gunScopeView(0, &player_);
    EXPECT_EQ(gunScopeViewFlags(), 0x200u) << "outside lens mode";
}

TEST_F(GunMachine, TheRangeReadoutShowsTwoDecimalsOnlyWithAHit) {
    EXPECT_STREQ(gunScopeFormatRange(12.345f), "12.35m\n");
    EXPECT_STREQ(gunScopeFormatRange(123456789.0f), "123456792.00m\n") << "long readouts stay in the buffer";
    EXPECT_STREQ(gunScopeFormatRange(-1.0f), "");
    EXPECT_STREQ(gunScopeFormatRange(0.0f), "") << "no hit";
}

TEST_F(GunMachine, TheFirstPersonAspectIsHeightOverWidth) {
    Viewport vp{};
    vp.width = 640, vp.height = 480;
    EXPECT_FLOAT_EQ(gunFpAspect(&vp), 0.75f);
    vp.height = 240;
    EXPECT_FLOAT_EQ(gunFpAspect(&vp), 0.375f) << "a half-height viewport";
}


// ---- The animated path: a first-person arms prop and a model that plays hand animations ----------

namespace {

std::vector<GunAnimPlay>& plays() {
    static std::vector<GunAnimPlay> p;
    return p;
}

// The pistol's hand animations as pairs (gun model, arms) 1000 + 2 row, 1001 + 2 row; the
// fixture's own model with an instance whose end flag and time the test sets.
class GunAnimated : public GunMachine {
protected:
    void SetUp() override {
        GunMachine::SetUp();
        GunDef* g = gunDefForTests(6);
        saved_ = *g;
        for (i32 row = 0; row < 10; ++row) g->anims[row][0] = 1000 + 2 * row, g->anims[row][1] = 1001 + 2 * row;
        g->reloadSound2 = 2847;
        g->reloadSound2At = 0.8f;
        std::memset(&model_, 0, sizeof model_);
        std::memset(&instance_, 0, sizeof instance_);
        std::memset(&arms_, 0, sizeof arms_);
        model_.def = 142;
        model_.model = &instance_;
        plays().clear();
        gunSetAnimTraceForTests([](const GunAnimPlay* p) { plays().push_back(*p); });
        player_.flags |= FIRST_PERSON;
        own(PISTOL, 30);
        chrRec_.weapon = PISTOL;
        player_.aiming = 1;
    }
    void TearDown() override {
        hand1().fpModel = nullptr;
        gunSetAnimTraceForTests(nullptr);
        playerSetFpArmsForTests(nullptr, 0.0f);
        *gunDefForTests(6) = saved_;
        GunMachine::TearDown();
    }
    // The pistol drawn on the static path, then the animated model and the arms put in.
    void readyAnimated(f32 reloadBlend = 0.2f) {
        ASSERT_GT(until(GUN_STATE_READY), 0);
        hand1().fpModel = &model_;
        hand1().animState = GUN_ANIM_IDLE;
        playerSetFpArmsForTests(&arms_, reloadBlend);
        ASSERT_TRUE(gunFpAnimated(&model_));
        plays().clear();
    }
    void finished(bool on) { instance_.trackA.endReached = on ? 1u : 0u; }
    static std::vector<i32> states() {
        std::vector<i32> out;
        for (const GunAnimPlay& p : plays()) out.push_back(p.animState);
        return out;
    }

    static constexpr u32 FIRST_PERSON = 0x2000000;
    GunDef saved_;
    PropRecord model_, arms_;
    ModelInstance instance_;
};

}  // namespace

// Aiming raises (5) and, once that ends, aims (1); leaving the aim lowers (4) to idle (0);
// the arms prop takes the model's place in the player's room.
TEST_F(GunAnimated, TheHandAnimationsFollowTheAimAndTheirEnds) {
    readyAnimated();
    finished(false);
    tick();
    EXPECT_EQ(states(), (std::vector<i32>{GUN_ANIM_RAISE}));
    EXPECT_EQ(plays().back().gunAnim, 1012) << "the raise with rounds: row 6";
    EXPECT_EQ(plays().back().armsAnim, 1013);
    EXPECT_EQ(arms_.cameraSpace, 1);
    EXPECT_EQ(arms_.rotationMode, 2);
    EXPECT_FLOAT_EQ(arms_.position[2], model_.position[2]) << "the arms follow the model";
    tick(3);
    EXPECT_EQ(plays().size(), 1u) << "the raise plays until it ends";
    EXPECT_FALSE(gunReadyToShoot(&hand1(), 1)) << "not while raising";
    finished(true);
    tick();
    EXPECT_EQ(states(), (std::vector<i32>{GUN_ANIM_RAISE, GUN_ANIM_AIMED}));
    EXPECT_EQ(plays().back().gunAnim, 1002) << "aimed with rounds: row 1";
    EXPECT_TRUE(gunReadyToShoot(&hand1(), 1));
    finished(false);
    player_.aiming = 0;
    tick();
    EXPECT_EQ(hand1().state, GUN_STATE_LOWERED);
    EXPECT_EQ(states().back(), GUN_ANIM_LOWER);
    EXPECT_EQ(plays().back().gunAnim, 1014) << "the lower with rounds: row 7";
    finished(true);
    tick();
    EXPECT_EQ(states().back(), GUN_ANIM_IDLE);
    EXPECT_EQ(plays().back().gunAnim, 1000);
}

// The pair of each state by the rounds loaded: the shot needs two, the others one.
TEST_F(GunAnimated, PairsFollowTheRoundsLoaded) {
    readyAnimated();
    struct Case {
        i32 animState, loaded, gunAnim;
    };
    const Case cases[] = {
        {GUN_ANIM_SHOT, 2, 1006},  {GUN_ANIM_SHOT, 1, 1008},  {GUN_ANIM_SHOT, 0, 1008},
        {GUN_ANIM_AIMED, 1, 1002}, {GUN_ANIM_AIMED, 0, 1004}, {GUN_ANIM_LOWER, 1, 1014},
        {GUN_ANIM_LOWER, 0, 1018}, {GUN_ANIM_RAISE, 1, 1012}, {GUN_ANIM_RAISE, 0, 1016},
        {GUN_ANIM_RELOAD, 0, 1010}, {GUN_ANIM_IDLE, 0, 1000},
    };
    for (const Case& c : cases) {
        chrRec_.handB.loaded[PISTOL_AMMO] = c.loaded;
        plays().clear();
        gunPlayAnimState(&hand1(), 1, c.animState, 6);
        ASSERT_EQ(plays().size(), 1u);
        EXPECT_EQ(plays()[0].gunAnim, c.gunAnim) << c.animState << " with " << c.loaded;
        EXPECT_EQ(plays()[0].armsAnim, c.gunAnim + 1) << c.animState << " with " << c.loaded;
        EXPECT_EQ(hand1().animState, c.animState);
    }
}

// The reload: the magazine fills as the reload animation starts, each reload sound plays once
// when the model's animation reaches its time, and the end aims again in state 1. The speed
// makes the gun's animation end with the character's (lengths of 1 s unknown here): 1 / (1 + 0.2).
TEST_F(GunAnimated, TheReloadPlaysItsSoundsOnceAndEndsAimed) {
    readyAnimated();
    finished(true);
    tick(2);
    ASSERT_EQ(hand1().animState, GUN_ANIM_AIMED);
    chrRec_.handB.loaded[PISTOL_AMMO] = 0;
    gunStartReload(0, &hand1(), &chrRec_.handB, 0);
    finished(false);
    plays().clear();
    soundRecordClear();
    tick();
    ASSERT_EQ(states(), (std::vector<i32>{GUN_ANIM_RELOAD}));
    EXPECT_NEAR(plays()[0].speed, 1.0f / 1.2f, 1e-6f);
    EXPECT_EQ(chrRec_.handB.loaded[PISTOL_AMMO], 8) << "filled as the animation starts";
    for (f32 t : {0.2f, 0.5f, 0.6f, 0.8f, 0.9f}) {
        instance_.trackA.time = t;
        tick();
    }
    EXPECT_EQ(countSound(gunDef(6)->reloadSound), 1) << "the first reload sound once, at 0.5 s";
    EXPECT_EQ(countSound(2847), 1) << "the second once, at 0.8 s";
    EXPECT_EQ(hand1().state, GUN_STATE_RELOADING);
    finished(true);
    tick();
    EXPECT_EQ(hand1().state, GUN_STATE_READY);
    EXPECT_EQ(hand1().animState, GUN_ANIM_AIMED);
    EXPECT_EQ(hand1().reloadSound, 0);
}

// A reload blend that cancels the character's animation length leaves a zero denominator:
// the speed is 1.0, not a division by zero.
TEST_F(GunAnimated, AZeroReloadDenominatorPlaysAtSpeedOne) {
    readyAnimated(-1.0f);
    plays().clear();
    gunPlayAnimState(&hand1(), 1, GUN_ANIM_RELOAD, 6);
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_EQ(plays()[0].speed, 1.0f);
}

// The rifles' fire sounds: the player's shot sounds on both sides (2820 and 2821) in place of
// the gun's own; a sniper of the level (spawn tag "SNPR") fires 2821 from its muzzle and keeps
// it as the hand's fire sound; other characters and the second rifle keep the gun's own.
TEST_F(GunMachine, TheRiflesShotSoundsOnBothSidesForThePlayerAndFarForALevelSniper) {
    g_gameSetupCurrent.playerCount = 1;
    static ChrSpawnDef sniperDef, guardDef;
    sniperDef = ChrSpawnDef{};
    guardDef = ChrSpawnDef{};
    sniperDef.w[0] = 0x534E5052u;  // "SNPR"
    guardDef.w[0] = 51;
    static ChrRecord other;  // records the 32-bit pointers reach live in static memory
    std::memset(&other, 0, sizeof other);
    other.slot = 5;
    struct Case {
        const char* name;
        ChrRecord* owner;
        const ChrSpawnDef* def;
        i32 gun;
        std::vector<i32> sounds;
    };
    const Case cases[] = {
        {"the player's rifle", &chrRec_, nullptr, 2, {2820, 2821}},
        {"a level sniper", &other, &sniperDef, 2, {2821}},
        {"a guard with a rifle", &other, &guardDef, 2, {2822}},
        {"the second rifle", &chrRec_, nullptr, 19, {2839}},
    };
    const Vector3 at = {1.0f, 1.5f, 2.0f};
    for (const Case& c : cases) {
        static ChrGunHand hand;
        gunChrHandReset(&hand);
        hand.gun = c.gun;
        hand.owner = c.owner;
        hand.fireSound = 0;
        other.def = c.def;
        soundRecordClear();
        gunPlayFireSound(&hand, 0, &at, 0);
        std::vector<i32> got;
        for (i32 i = 0; i < soundRecordCount(); ++i) got.push_back(soundRecordAt(i));
        EXPECT_EQ(got, c.sounds) << c.name;
    }
}
