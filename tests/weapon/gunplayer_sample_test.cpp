// The player's gun on the sample level, run frame by frame on the null device: the pistol is
// drawn (its first-person model in the player's own room, its third-person model on the
// character's hand), fires with a muzzle quad and a shot, reloads when empty, and the rifle
// replaces it with the scope's fields of view.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gui.h"
#include "core/view.h"
#include "fx/dynlight.h"
#include "host/null/null_output.h"
#include "hud/hud.h"
#include "mkdata/sample_props.h"
#include "model/obparts.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playergun.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "sound/soundrecord.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"
#include "weapon/gunfp.h"
#include "weapon/gunhand.h"
#include "weapon/shot.h"
#include "weapon/shotlight.h"

namespace {

constexpr i32 PISTOL = 5, RIFLE = 3, PISTOL_AMMO = 1, RIFLE_AMMO = 4;

class GunSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    void TearDown() override {
        playerSetFireForTests(0, 0);
        FlowTest::TearDown();
    }
    // The aim held as the player holds it: with the profile's first control scheme, the right
    // mouse button, bound to the aim as the sample configuration binds it, goes down and stays
    // down.
    void holdAim() {
        playerSetDefaultControls(1, &playerGet(0)->controlMap);  // the profile's first scheme
        ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
        FlowInput down;
        down.buttonsDown = {1};
        runFrames({down});
    }
    // Level 10 after its first frames, with player 0 and its character.
    void startSample() {
        startLevel(setupFor(10));
        runFrames(10);
        p_ = playerGet(0);
        chr_ = p_ ? chrRecordOf(p_->chrProp.get()) : nullptr;
        ASSERT_TRUE(chr_ && p_->view);
    }
    // The player's character given `weapon` with `rounds` of its ammunition in reserve, the gun
    // raised with the aim held, and the view moved into the player's eyes.
    void raiseInFirstPerson(i32 weapon, i32 ammo, u32 rounds) {
        gunGiveWeapon(chr_, weapon);
        chr_->ammo[ammo] = rounds;
        chr_->weapon = weapon;
        holdAim();
        ASSERT_GT(framesUntil(p_, GUN_STATE_READY, 200), 0);
        currentPlayer = p_;
        playerEnterFirstPerson(p_);
        runFrames(30);
        ASSERT_TRUE(playerIsFirstPerson(p_));
    }
    // Level 10 with the player 0.6 in front of the first room's west wall, facing it.
    void startAtTheWestWall() {
        startSample();
        if (HasFatalFailure()) return;
        p_->pos = {0.6f, 0.0f, 5.0f};
        p_->facing = 270.0f;
        playerPlaceAtRecord(p_);
        runFrames(5);
    }
    // Frames until hand 1 is in the state; -1 when it does not come within max.
    i32 framesUntil(PlayerRecord* p, i32 state, i32 max) {
        for (i32 f = 1; f <= max; ++f) {
            runFrames(1);
            if (p->gunHand[1].state == state) return f;
        }
        return -1;
    }

    PlayerRecord* p_ = nullptr;
    ChrRecord* chr_ = nullptr;
};

}  // namespace

TEST_F(GunSampleLevel, ThePistolIsDrawnFiresReloadsAndGivesWayToTheRifle) {
    startSample();
    if (HasFatalFailure()) return;
    PlayerRecord* const p = p_;
    ChrRecord* const chr = chr_;
    EXPECT_EQ(p->gunHand[1].state, GUN_STATE_NONE) << "the player starts unarmed";
    EXPECT_FALSE(p->gunHand[1].fpModel);

    gunGiveWeapon(chr, PISTOL);
    gunGiveWeapon(chr, RIFLE);
    chr->ammo[PISTOL_AMMO] = 11;   // a clip and three
    chr->ammo[4] = 10;
    chr->weapon = PISTOL;
    soundRecordClear();
    holdAim();
    EXPECT_EQ(p->aiming, 1u) << "the held aim button raises the stance";
    ASSERT_GT(framesUntil(p, GUN_STATE_READY, 120), 0);
    PropRecord* fp = p->gunHand[1].fpModel.get();
    ASSERT_TRUE(fp) << "the first-person pistol";
    EXPECT_EQ(fp->def, mkdata::SAMPLE_DEF_PISTOL_FP);
    EXPECT_TRUE(fp->model) << "with its model";
    EXPECT_EQ(fp->cameraSpace, 1);
    EXPECT_EQ(fp->rotationMode, 2);
    EXPECT_EQ(fp->room, p->playerNum >= 0 ? 252 + p->playerNum : 256) << "the player's own room";
    EXPECT_TRUE(fp->flags & 0x40000000u);
    PropRecord* tp = chr->handB.gunProp.get();
    ASSERT_TRUE(tp) << "the pistol in the character's hand";
    EXPECT_EQ(tp->def, mkdata::SAMPLE_DEF_PISTOL);
    EXPECT_FALSE(tp->flags & PROP_FLAG_HIDDEN);
    EXPECT_EQ(chr->handB.loaded[PISTOL_AMMO], 8);
    EXPECT_EQ(chr->ammo[PISTOL_AMMO], 3u);
    bool drawSound = false;
    for (i32 i = 0; i < soundRecordCount(); ++i) drawSound = drawSound || soundRecordAt(i) == 2881;
    EXPECT_TRUE(drawSound);

    // The first-person pass runs only outside screen modes 5, 7 and 11 and while the view's
    // field of view is at least 13.5 degrees; it leaves the viewport as it found it. Whether
    // it ran shows in the save slot: it holds the near-layer viewport the pass drew with.
    {
        CameraRecord* savedCamera = currentCamera;
        currentCamera = p->view.get();
        currentPlayer = p;
        HudPlayerState* hud = hudStateOf(p);
        ASSERT_TRUE(hud);
        const i32 savedKind = hud->reticleKind;
        const f32 savedFov = currentCamera->fov;
        struct Case {
            const char* name;
            f32 fov;
            i32 screenMode;
            bool ran;
        };
        const Case cases[] = {
            {"13.5 degrees", 13.5f, 0, true},
            {"13.4 degrees: the zoomed scope hides the gun", 13.4f, 0, false},
            {"screen mode 7", 60.0f, 7, false},
            {"screen mode 4", 60.0f, 4, true},
        };
        for (const Case& c : cases) {
            viewReset();
            const Viewport before = *g_viewCurrent;
            viewSave();
            currentCamera->fov = c.fov;
            hud->reticleKind = c.screenMode;
            gunDrawFirstPerson();
            EXPECT_EQ(g_viewCurrent->depthRange, before.depthRange) << c.name;
            EXPECT_EQ(g_viewCurrent->x1, before.x1) << c.name;
            viewSwapSaved();
            EXPECT_EQ(g_viewCurrent->depthRange == NEAR_LAYER_DEPTH_RANGE, c.ran) << c.name;
            viewSwapSaved();
        }
        hud->reticleKind = savedKind;
        currentCamera->fov = savedFov;
        currentCamera = savedCamera;
    }

    // The gun comes up: after the bob has climbed to rest it fires on each press.
    runFrames(25);
    ASSERT_EQ(p->gunHand[1].bob, 0.0f);
    i32 presses = 0;
    bool emptied = false;
    while (presses < 8 && !emptied) {
        const i32 loaded = chr->handB.loaded[PISTOL_AMMO];
        playerSetFireForTests(1, 1);
        runFrames(1);
        playerSetFireForTests(0, 0);
        ++presses;
        EXPECT_EQ(chr->handB.loaded[PISTOL_AMMO], loaded - 1) << "press " << presses;
        EXPECT_EQ(p->gunHand[1].fired, 1) << "the frame of the shot";
        runFrames(1);
        EXPECT_EQ(p->gunHand[1].fired, 0) << "the next frame clears the mark the weapon row reads";
        emptied = chr->handB.loaded[PISTOL_AMMO] == 0;
        if (!emptied) runFrames(40);
    }
    EXPECT_TRUE(emptied);
    EXPECT_EQ(presses, 8);
    // Released with an empty magazine and a reserve: the reload, then ready again.
    ASSERT_GT(framesUntil(p, GUN_STATE_RELOADING, 10), 0);
    ASSERT_GT(framesUntil(p, GUN_STATE_READY, 120), 0);
    EXPECT_EQ(chr->handB.loaded[PISTOL_AMMO], 3) << "the last three rounds";
    EXPECT_EQ(chr->ammo[PISTOL_AMMO], 0u);

    chr->weapon = RIFLE;
    ASSERT_GT(framesUntil(p, GUN_STATE_HOLSTERING, 5), 0);
    ASSERT_GT(framesUntil(p, GUN_STATE_READY, 200), 0);
    EXPECT_EQ(chr->ammo[PISTOL_AMMO], 3u) << "stowing gave the rounds back";
    ASSERT_TRUE(p->gunHand[1].fpModel);
    EXPECT_EQ(p->gunHand[1].fpModel->def, mkdata::SAMPLE_DEF_RIFLE_FP);
    EXPECT_FLOAT_EQ(p->view->zoomFovMax, 30.0f);
    EXPECT_FLOAT_EQ(p->view->zoomFovMin, 4.0f);
}

// In first person with the look into a wall closer than the gun reaches, the first-person
// pistol draws after the world's walls in the near depth layer: in front of every depth the
// world's view can write, inside the device's 0..1, so it shows whole instead of sinking into
// the wall.
// A start weapon whose setup names fewer rounds than a clip is drawn with that part-spent clip
// and nothing in reserve; the plain load of the start point's weapon fills the clip.
TEST_F(GunSampleLevel, TheStartPistolIsDrawnWithThePartSpentClipTheSetupGives) {
    startSample();
    if (HasFatalFailure()) return;
    const GameSetup saved = g_gameSetupCurrent;
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_IFACE_A;
    g_gameSetupCurrent.startWeapon = PISTOL;
    g_gameSetupCurrent.startAmmo = 5;
    playerGiveStartWeapon(p_);
    g_gameSetupCurrent = saved;
    EXPECT_EQ(chr_->weapon, PISTOL);
    EXPECT_EQ(chr_->ammo[PISTOL_AMMO], 5u);
    holdAim();
    ASSERT_GT(framesUntil(p_, GUN_STATE_READY, 200), 0);
    EXPECT_EQ(chr_->handB.loaded[PISTOL_AMMO], 5) << "five of the clip's eight";
    EXPECT_EQ(chr_->ammo[PISTOL_AMMO], 0u);
}

// A gun's preload queues its ammunition's display sprites, of both its types, each once a level.
TEST_F(GunSampleLevel, APreloadQueuesTheSpritesOfItsAmmunitionsDisplay) {
    startSample();
    if (HasFatalFailure()) return;
    std::vector<i32> rows;
    for (const i32 type : {PISTOL_AMMO, RIFLE_AMMO}) {
        const HudAmmoDisplay* d = hudAmmoDisplay(type);
        ASSERT_TRUE(d);
        for (const HudAmmoElement& e : d->element) {
            if (e.kind == HUD_AMMO_END) break;
            for (const i32 row : {e.sprite, e.sprite2})
                if (row >= 0 && row < GUI_SPRITE_COUNT) rows.push_back(row);
        }
    }
    ASSERT_FALSE(rows.empty()) << "the displays show sprites";
    for (const i32 row : rows) guiSprites[row].queued = nullptr;
    gunPreloadGun(heldWeaponGun(PISTOL, 1));
    gunPreloadGun(heldWeaponGun(RIFLE, 1));
    for (const i32 row : rows) EXPECT_TRUE(guiSprites[row].queued) << "sprite row " << row;
    for (const i32 row : rows) guiSprites[row].queued = nullptr;
    gunPreloadGun(-1);
    gunPreloadGun(GUN_DEF_COUNT);
    for (const i32 row : rows) EXPECT_FALSE(guiSprites[row].queued) << "no gun, no sprites: row " << row;
}

// A held weapon's preload queues its pickup item's sprite (the item row's word 22) where the row
// names one; the sample rows name none.
TEST_F(GunSampleLevel, AHeldWeaponsPreloadQueuesItsPickupItemsSprite) {
    startSample();
    if (HasFatalFailure()) return;
    PickupItemDef* item = const_cast<PickupItemDef*>(pickupGetItemDef(PICKUP_KIND_WEAPON, PISTOL));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->word22, 0u);
    constexpr i32 ROW = 230;
    const u32 saved = item->word22;
    guiSprites[ROW].queued = nullptr;
    heldWeaponPreload(PISTOL);
    EXPECT_FALSE(guiSprites[ROW].queued) << "no sprite named";
    item->word22 = ROW;
    heldWeaponPreload(PISTOL);
    item->word22 = saved;
    EXPECT_TRUE(guiSprites[ROW].queued);
}

TEST_F(GunSampleLevel, AtAWallTheFirstPersonPistolDrawsInFrontOfIt) {
    startSample();
    if (HasFatalFailure()) return;
    PlayerRecord* const p = p_;
    p->pos = {0.6f, 0.0f, 5.0f};   // the first room's west wall 0.6 ahead
    p->facing = 270.0f;
    playerPlaceAtRecord(p);
    runFrames(5);
    raiseInFirstPerson(PISTOL, PISTOL_AMMO, 11);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(p->view->flags & CAM_FLAG_SNAP) << "the view is the player's own eyes";
    {
        const Vector3 ahead = {p->lookDir.x, p->lookDir.y, p->lookDir.z};
        Vector3 wall, normal;
        ASSERT_TRUE(bgRayCastObjects(p->chrProp->room, &p->eye, &ahead, 0, &wall, &normal, nullptr, 8, 0, 0))
            << "a wall within a unit of the eye";
    }

    nullOutputRecord(NULL_RECORD_DRAWS);
    nullOutputClearCalls();
    runFrames(1);
    const f32 unit = 1.0f / VIEW_DEPTH_UNIT;
    const f32 worldNear = 1.0f - VIEW_FULL_DEPTH_BASE * unit;
    const std::vector<NullDraw>& draws = nullDraws();
    i32 firstWorld = -1, firstGun = -1, gunDraws = 0;
    f32 gunFar = 0.0f;
    for (size_t i = 0; i < draws.size(); ++i) {
        const GfxViewport& v = draws[i].viewport;
        if (v.minZ == worldNear && v.maxZ == 1.0f) {
            if (firstWorld < 0) firstWorld = static_cast<i32>(i);
        } else {
            if (firstGun < 0) firstGun = static_cast<i32>(i);
            ++gunDraws;
            EXPECT_GE(std::min(v.minZ, v.maxZ), 0.0f) << "draw " << i << ": inside the device's depths";
            gunFar = std::max(gunFar, std::max(v.minZ, v.maxZ));
        }
    }
    nullOutputRecord(0);
    EXPECT_GE(gunDraws, 1) << "the pistol's parts are drawn";
    EXPECT_GE(firstWorld, 0) << "the room's walls are drawn";
    EXPECT_LT(firstWorld, firstGun) << "the walls first, then the gun";
    EXPECT_LE(gunFar, worldNear) << "the gun's depths lie in front of the nearest the world can draw";
    EXPECT_GT(gunFar, 0.0f) << "and behind the menus' layer at the front";
}

// A first-person shot leaves from the muzzle of the gun in the player's view: the model stands in
// the camera's space, and its muzzle point, carried into the world, lies just before the eyes
// along the look.
TEST_F(GunSampleLevel, AFirstPersonShotLeavesFromTheMuzzleBeforeTheEyes) {
    startAtTheWestWall();
    if (HasFatalFailure()) return;
    raiseInFirstPerson(PISTOL, PISTOL_AMMO, 11);
    if (HasFatalFailure()) return;
    playerSetFireForTests(1, 1);
    runFrames(1);
    playerSetFireForTests(0, 0);
    ASSERT_EQ(chr_->handB.loaded[PISTOL_AMMO], 7) << "one round fired";
    const Vector3 m = p_->gunHand[1].fpMuzzle;
    const Vector3 d = {m.x - p_->eye.x, m.y - p_->eye.y, m.z - p_->eye.z};
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.8f) << "at the eyes: " << m.x << ", " << m.y << ", " << m.z;
    EXPECT_GT(d.x * p_->lookDir.x + d.y * p_->lookDir.y + d.z * p_->lookDir.z, 0.05f) << "before them";
}

// The first-person guns are turned half round into the view, which looks down its -z axis: each
// model's barrel points into the view, its muzzle ahead of the model's grip, not back at the eyes.
TEST_F(GunSampleLevel, TheFirstPersonGunsPointIntoTheView) {
    for (const auto& [weapon, ammo] : {std::pair{PISTOL, PISTOL_AMMO}, std::pair{RIFLE, RIFLE_AMMO}}) {
        SCOPED_TRACE(testing::Message() << "weapon " << weapon);
        startSample();
        if (HasFatalFailure()) return;
        raiseInFirstPerson(weapon, ammo, 10);
        if (HasFatalFailure()) return;
        const PropRecord* fp = p_->gunHand[1].fpModel.get();
        ASSERT_TRUE(fp && currentCamera && currentCamera->cameraToWorld);
        Vector3 grip = {fp->position[0], fp->position[1], fp->position[2]};
        mtxTransformPoint(currentCamera->cameraToWorld.get(), &grip);
        // The model's own muzzle point (the rifle's shots leave from the view instead).
        const GunDef* g = gunDef(chr_->handB.gun);
        ASSERT_TRUE(g && g->fpPoints[0] >= 0);
        Vector3 m;
        ASSERT_TRUE(obPartPointWorld(fp, static_cast<u32>(g->fpPoints[0]), &m));
        mtxTransformPoint(currentCamera->cameraToWorld.get(), &m);
        const Vector3 l = p_->lookDir;
        EXPECT_GT((m.x - grip.x) * l.x + (m.y - grip.y) * l.y + (m.z - grip.z) * l.z, 0.1f) << "the muzzle ahead of the grip";
    }
}

// The rifle in first person: the scope's remote view draws the world into its render texture
// each frame, and the rifle's lens part shows that texture in the player's view; the zoom
// takes the scope's field of view between its 18-degree and 2.5-degree ends.
TEST_F(GunSampleLevel, InFirstPersonTheRiflesLensShowsTheScopesPictureAndZooms) {
    startSample();
    if (HasFatalFailure()) return;
    PlayerRecord* const p = p_;
    raiseInFirstPerson(RIFLE, RIFLE_AMMO, 10);
    if (HasFatalFailure()) return;
    const CameraRecord* scope = camRemoteViewGet();
    ASSERT_TRUE(scope) << "the scope's view";
    const i32 texture = camRemoteViewGetTexture();
    ASSERT_GE(texture, 0);
    const GfxTexture* picture = g_texturePool->entries[texture].texture.get();

    nullOutputRecord(NULL_RECORD_DRAWS);
    nullOutputClearCalls();
    runFrames(1);
    i32 intoScope = 0, lens = 0, outsideDepths = 0;
    for (const NullDraw& d : nullDraws()) {
        intoScope += d.target != 0;
        outsideDepths += d.target != 0 && (d.viewport.minZ < 0.0f || d.viewport.maxZ > 1.0f);
        lens += d.target == 0 && d.textures[0] == picture;
    }
    nullOutputRecord(0);
    EXPECT_GT(intoScope, 100) << "the rooms drawn again into the scope's texture";
    EXPECT_EQ(outsideDepths, 0) << "with the world's depths, inside the device's 0..1";
    EXPECT_GE(lens, 1) << "the lens shows the scope's picture";

    p->flags &= ~0x4u;  // the zoom off
    runFrames(120);
    EXPECT_NEAR(scope->fov, 18.0f, 0.05f) << "the widest scope";
    p->flags |= 0x4u;  // the zoom on
    runFrames(120);
    EXPECT_NEAR(scope->fov, 2.5f, 0.05f) << "18 - 15.5 at full zoom";
    EXPECT_FLOAT_EQ(p->view->fov, 60.0f) << "the player's own view keeps its field";
}

// The scope's quads: each corner in the strip's order (the texture's (0, 0), (1, 0), (0, 1),
// (1, 1)), so the square covers its box instead of folding into a bow-tie, turned about its
// centre, and in the colour that draws the texture as it is.
TEST_F(GunSampleLevel, TheScopesQuadsCoverTheirTurnedSquareCornerByCorner) {
    startSample();
    if (HasFatalFailure()) return;
    struct Case {
        f32 angle;
        f32 corners[4][2];
    };
    const Case cases[] = {
        {0.0f, {{0.7f, 0.6f}, {0.9f, 0.6f}, {0.7f, 0.8f}, {0.9f, 0.8f}}},
        {1.5707964f, {{0.9f, 0.6f}, {0.9f, 0.8f}, {0.7f, 0.6f}, {0.7f, 0.8f}}},  // a quarter turn
    };
    for (const Case& c : cases) {
        nullOutputRecord(NULL_RECORD_DRAWS);
        nullOutputClearCalls();
        dlBeginScene();
        gunDrawQuadRot(0.8f, 0.7f, 0.2f, 0.2f, c.angle, guiGetSpriteTexture(0));
        dlEndScene();
        nullOutputRecord(0);
        ASSERT_EQ(nullDraws().size(), 1u) << c.angle;
        const NullDraw& d = nullDraws()[0];
        ASSERT_EQ(d.vertexCount, 4u);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_NEAR(d.vertexFloat(d.firstVertex + i, 0), c.corners[i][0], 1e-5f) << c.angle << " corner " << i;
            EXPECT_NEAR(d.vertexFloat(d.firstVertex + i, 4), c.corners[i][1], 1e-5f) << c.angle << " corner " << i;
            u32 colour;
            std::memcpy(&colour, d.vertex(d.firstVertex + i) + 12, 4);
            EXPECT_EQ(colour, 0x7F7F7F7Fu) << "the texture at full strength";
        }
    }
}

// Running out of a kind of ammunition, the player's character takes, of the guns it owns for
// that kind, the best ranked (the lowest rank), the later of two at an equal rank; not while a
// hand still holds rounds of that kind, not when the profile turns the automatic choice off,
// and not for a quiet pickup.
TEST_F(GunSampleLevel, TheAutomaticChoiceTakesTheBestRankAndTheLaterOfATie) {
    startSample();
    if (HasFatalFailure()) return;
    ChrRecord* const chr = chr_;
    constexpr i32 SECOND_PISTOL = 19;   // the pistol's rank (31) and ammunition (1)
    ASSERT_EQ(gunAmmoType(SECOND_PISTOL), PISTOL_AMMO);
    u32* settings = p_->controlsBlock.get();
    ASSERT_TRUE(settings) << "the profile's settings block";
    const u32 autoWord = settings[63];
    struct Case {
        const char* name;
        i32 current, loaded, quiet;
        u32 autoSwitch;
        i32 chosen;
    };
    const Case cases[] = {
        {"bare hands (49): the later of the two pistols (31)", 0, 0, 0, 0, SECOND_PISTOL},
        {"the rifle (6) ranks better: it stays", RIFLE, 0, 0, 0, RIFLE},
        {"rounds of the kind still in hand", 0, 3, 0, 0, 0},
        {"the profile's setting 2 lets it choose", 0, 0, 0, 2, SECOND_PISTOL},
        {"setting 1 keeps the weapon", 0, 0, 0, 1, 0},
        {"a quiet pickup", 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        for (u32& owned : chr->gunOwned) owned = 0;
        chr->gunOwned[PISTOL] = chr->gunOwned[SECOND_PISTOL] = chr->gunOwned[RIFLE] = 1;
        chr->weapon = c.current;
        for (i32& l : chr->handA.loaded) l = 0;
        for (i32& l : chr->handB.loaded) l = 0;
        chr->handB.loaded[PISTOL_AMMO] = c.loaded;
        settings[63] = c.autoSwitch;
        gunAutoSelect(chr, PISTOL_AMMO, c.quiet);
        EXPECT_EQ(chr->weapon, c.chosen) << c.name;
    }
    settings[63] = autoWord;
}

namespace {

// The row vector (x, y, z, 1) times a matrix as the draws carry it.
Vector3 rowTimes(const Vector3& v, const f32* m) {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
}

}  // namespace

// A shot at the first room's west wall: in the frame after it the muzzle light redraws the
// room's own batches inside its box, multiplied into what the room drew (colour writes only),
// each lit draw the same vertices and indices as a batch of the room's draw in that frame;
// the box and both falloff projections are centred on the light in the view's space.
TEST_F(GunSampleLevel, AShotsMuzzleLightRedrawsTheWallsBatchesInItsBox) {
    startAtTheWestWall();
    if (HasFatalFailure()) return;
    raiseInFirstPerson(PISTOL, PISTOL_AMMO, 11);
    if (HasFatalFailure()) return;
    // The muzzle light's draws, not those of the yard lamp's light (alpha 0x7F) while the lamp is seen.
    auto litDraws = [] {
        std::vector<const NullDraw*> lit;
        for (const NullDraw& d : nullDraws()) {
            const f32* colour = d.effect == "boxlight_bead" ? d.floats("const_col_f") : nullptr;
            if (colour && colour[3] != 1.0f) lit.push_back(&d);
        }
        return lit;
    };
    nullOutputClearCalls();
    runFrames(1);
    EXPECT_TRUE(litDraws().empty()) << "no light before the shot";

    playerSetFireForTests(1, 1);
    runFrames(1);
    playerSetFireForTests(0, 0);
    ASSERT_EQ(chr_->handB.loaded[PISTOL_AMMO], 7) << "one round fired";
    nullOutputClearCalls();
    runFrames(1);
    const std::vector<const NullDraw*> lit = litDraws();
    ASSERT_FALSE(lit.empty()) << "the muzzle light lays itself on the wall";
    const PropRecord* shooter = p_->chrProp.get();
    const Vector3 light = {shooter->position[0] + shooter->centreOffset[0], shooter->position[1] + shooter->centreOffset[1],
                           shooter->position[2] + shooter->centreOffset[2]};
    const Vector3 inView = rowTimes(light, p_->view->view->m);
    for (const NullDraw* d : lit) {
        EXPECT_EQ(d->renderStates[GFXRS_ALPHABLENDENABLE], 1u);
        EXPECT_EQ(d->renderStates[GFXRS_SRCBLEND], static_cast<u32>(GFXBLEND_DESTCOLOR)) << "multiplied into the wall";
        EXPECT_EQ(d->renderStates[GFXRS_DESTBLEND], static_cast<u32>(GFXBLEND_ONE)) << "and added to it";
        EXPECT_EQ(d->renderStates[GFXRS_COLORWRITEENABLE] & 0xFu, 0x7u) << "colour writes only";
        EXPECT_TRUE(d->textures[0] && d->textures[1]) << "the falloff in both stages";
        const f32* colour = d->floats("const_col_f");
        ASSERT_TRUE(colour);
        EXPECT_NEAR(colour[3], 128.0f / 127.0f, 1e-5f) << "the muzzle light's alpha 0x80";
        EXPECT_GT(colour[0] + colour[1] + colour[2], 0.0f) << "and its colour";
        const f32 *box = d->floats("bbmtx"), *t0 = d->floats("texmtx0"), *t1 = d->floats("texmtx1");
        ASSERT_TRUE(box && t0 && t1);
        const Vector3 b = rowTimes(inView, box), u0 = rowTimes(inView, t0), u1 = rowTimes(inView, t1);
        EXPECT_NEAR(b.x, 0.5f, 1e-3f);
        EXPECT_NEAR(b.y, 0.5f, 1e-3f);
        EXPECT_NEAR(b.z, 0.5f, 1e-3f) << "the box is centred on the light";
        EXPECT_NEAR(u0.x, 0.5f, 1e-3f);
        EXPECT_NEAR(u0.y, 0.5f, 1e-3f) << "stage 0 across the light's height";
        EXPECT_NEAR(u1.x, 0.5f, 1e-3f);
        EXPECT_NEAR(u1.y, 0.5f, 1e-3f) << "stage 1 across its x and z";
        // One unit east of the light is 1/9 of its box and 1/4.5 of stage 1's u.
        const Vector3 east = rowTimes({light.x + 1.0f, light.y, light.z}, p_->view->view->m);
        EXPECT_NEAR(rowTimes(east, box).x, 0.5f + 1.0f / 9.0f, 1e-3f);
        EXPECT_NEAR(rowTimes(east, t1).x, 0.5f + 1.0f / 4.5f, 1e-3f);
        bool roomBatch = false;
        for (const NullDraw& r : nullDraws())
            roomBatch = roomBatch || (&r != d && r.effect != d->effect && r.firstVertex == d->firstVertex && r.vertexCount == d->vertexCount &&
                                      r.indices == d->indices && r.baseVertex == d->baseVertex);
        EXPECT_TRUE(roomBatch) << "the lit draw is a batch the room drew";
    }
}

// Facing the west wall, the yard's rooms are out of view: a column light there lays nothing over
// the picture, while one beside the wall does. The light pass hands the stages back as it found
// them: textures of stages 0 to 2 and both texture matrices.
TEST_F(GunSampleLevel, ALightInRoomsTheViewDoesNotSeeDrawsNothingAndTheStagesAreKept) {
    startAtTheWestWall();
    if (HasFatalFailure()) return;
    const Vector3 yard = {34.0f, 1.0f, 6.0f};
    const f32 box[6] = {yard.x - 2.0f, yard.y - 2.0f, yard.z - 2.0f, yard.x + 2.0f, yard.y + 2.0f, yard.z + 2.0f};
    i32 rooms[50];
    const i32 n = bgFindRoomsInBox(box, rooms, 50);
    ASSERT_GT(n, 0) << "no room around the yard point";
    runFrames(1);
    for (i32 k = 0; k < n; ++k) ASSERT_EQ(bgVisibleBytes()[rooms[k]], 0) << "room " << rooms[k] << " is in view";
    auto columnDraws = [] {
        i32 count = 0;
        for (const NullDraw& d : nullDraws()) count += d.effect == "boxlight1_bead";
        return count;
    };
    nullOutputClearCalls();
    fxLightAddColumn(&yard, 2.0f, 0x80402010u, nullptr, 0);
    runFrames(1);
    EXPECT_EQ(columnDraws(), 0) << "a light in unseen rooms is drawn over the view";

    // Straight after a frame the view and its room objects are still the frame's.
    const Vector3 wall = {0.5f, 1.0f, 5.0f};
    const i32 textures[3] = {guiGetSpriteTexture(163), guiGetSpriteTexture(164), guiGetSpriteTexture(165)};
    i32 before[3];
    for (i32 k = 0; k < 3; ++k) dlSetStageTexture(k, textures[k]), before[k] = dlGetStageTexture(k);
    ASSERT_GE(before[0], 0) << "no texture to set";
    Matrix4 set[2];
    for (i32 k = 0; k < 2; ++k) {
        mtxIdentity(&set[k]);
        set[k].m[12] = 0.25f + static_cast<f32>(k);
        set[k].m[5] = 3.0f;
        dlSetVavMatrix(k, &set[k]);
    }
    nullOutputClearCalls();
    fxLightAddColumn(&wall, 2.0f, 0x80402010u, nullptr, 0);
    fxLightAddSphere(&wall, 1.5f, 0x80402010u);
    fxLightDrawAll();
    EXPECT_GT(columnDraws(), 0) << "the light beside the wall is drawn";
    for (i32 k = 0; k < 3; ++k) EXPECT_EQ(dlGetStageTexture(k), before[k]) << "stage " << k;
    for (i32 k = 0; k < 2; ++k) {
        Matrix4 now;
        dlGetVavMatrix(k, &now);
        EXPECT_EQ(std::memcmp(now.m, set[k].m, sizeof now.m), 0) << "texture matrix " << k;
    }
}

// A column light of radius 2 beside the west wall: the room's batches in its box are drawn once
// more through the one-stage light, added to the target; its falloff follows x and z alone, so
// the wall is lit evenly along its height, and its box reaches 2 each way from the centre.
TEST_F(GunSampleLevel, AColumnLightAddsItsFalloffByXAndZAloneInsideItsBox) {
    startAtTheWestWall();
    if (HasFatalFailure()) return;
    const Vector3 at = {0.5f, 1.0f, 5.0f};
    nullOutputClearCalls();
    fxLightAddColumn(&at, 2.0f, 0x80402010u, nullptr, 0);
    runFrames(1);
    std::vector<const NullDraw*> lit;
    for (const NullDraw& d : nullDraws())
        if (d.effect == "boxlight1_bead") lit.push_back(&d);
    ASSERT_FALSE(lit.empty()) << "the column light lays itself on the wall";
    const f32* view = p_->view->view->m;
    for (const NullDraw* d : lit) {
        EXPECT_EQ(d->renderStates[GFXRS_SRCBLEND], static_cast<u32>(GFXBLEND_SRCALPHA));
        EXPECT_EQ(d->renderStates[GFXRS_DESTBLEND], static_cast<u32>(GFXBLEND_ONE)) << "added";
        EXPECT_TRUE(d->textures[0]);
        const f32 *box = d->floats("bbmtx"), *t0 = d->floats("texmtx0");
        ASSERT_TRUE(box && t0);
        const Vector3 low = rowTimes(rowTimes({at.x, at.y - 1.5f, at.z}, view), t0),
                      high = rowTimes(rowTimes({at.x, at.y + 1.5f, at.z}, view), t0);
        EXPECT_NEAR(low.x, 0.5f, 1e-3f);
        EXPECT_NEAR(low.y, 0.5f, 1e-3f);
        EXPECT_NEAR(high.x, low.x, 1e-3f);
        EXPECT_NEAR(high.y, low.y, 1e-3f) << "the same falloff up the wall";
        const Vector3 side = rowTimes(rowTimes({at.x, at.y, at.z + 1.0f}, view), t0);
        EXPECT_NEAR(side.y, 0.5f + 1.0f / 2.0f, 1e-3f) << "z moves v by 1 / radius";
        const Vector3 corner = rowTimes(rowTimes({at.x + 2.0f, at.y - 2.0f, at.z + 2.0f}, view), box);
        EXPECT_NEAR(corner.x, 1.0f, 1e-3f);
        EXPECT_NEAR(corner.y, 0.0f, 1e-3f);
        EXPECT_NEAR(corner.z, 1.0f, 1e-3f) << "the box reaches 2 each way";
    }
}

// The rifle raised in third person: the scope's sprites came with the level's weapon set, and
// the HUD's pass draws its screen overlay over the view with the scope's picture in it, seen
// along the barrel of the rifle posed in his hand, from a unit behind its muzzle.
TEST_F(GunSampleLevel, InThirdPersonTheScopesOverlayShowsItsPictureAlongTheRiflesBarrel) {
    startSample();
    if (HasFatalFailure()) return;
    for (const i32 row : {484, 485, 486, 350}) EXPECT_GE(guiGetSpriteTexture(row), 0) << "sprite " << row;
    gunGiveWeapon(chr_, RIFLE);
    chr_->ammo[RIFLE_AMMO] = 10;
    chr_->weapon = RIFLE;
    holdAim();
    ASSERT_GT(framesUntil(p_, GUN_STATE_READY, 200), 0);
    runFrames(20);  // the rifle's aiming pose blended in
    ASSERT_FALSE(playerIsFirstPerson(p_));
    ASSERT_EQ(gunScopeFrames(), 3) << "the scope's picture drawn three times";
    const CameraRecord* scope = camRemoteViewGet();
    ASSERT_TRUE(scope && scope->setup);
    const PropRecord* rifle = chr_->handB.gunProp.get();
    ASSERT_TRUE(rifle && (rifle->flags & PROP_FLAG_POSED)) << "the rifle posed in his hand";
    Vector3 d = {0, 0, 0};
    gunMuzzleAim(&chr_->handB, &d);
    const Vector3 m = {chr_->handB.muzzle[0], chr_->handB.muzzle[1], chr_->handB.muzzle[2]};
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-3f);
    EXPECT_GT(d.x * p_->lookDir.x + d.y * p_->lookDir.y + d.z * p_->lookDir.z, 0.9f) << "the barrel points ahead";
    const Vector3 c = scope->setup->point[0];
    EXPECT_NEAR(c.x, m.x - d.x, 0.01f);
    EXPECT_NEAR(c.y, m.y - d.y, 0.01f);
    EXPECT_NEAR(c.z, m.z - d.z, 0.01f) << "the scope's eye a unit behind the muzzle";
    const PropRecord* body = chr_->obj.get();
    const f32 ahead = std::sqrt((m.x - body->position[0]) * (m.x - body->position[0]) +
                                (m.z - body->position[2]) * (m.z - body->position[2]));
    EXPECT_GT(ahead, 1.2f) << "the muzzle at the end of the barrel, ahead of him";
    EXPECT_LT(ahead, 2.0f);

    const GfxTexture* picture = g_texturePool->entries[camRemoteViewGetTexture()].texture.get();
    const GfxTexture* ring = g_texturePool->entries[guiGetSpriteTexture(485)].texture.get();
    nullOutputRecord(NULL_RECORD_DRAWS);
    nullOutputClearCalls();
    runFrames(1);
    i32 onScreen = 0, rings = 0;
    for (const NullDraw& d : nullDraws()) {
        onScreen += d.target == 0 && d.textures[0] == picture;
        rings += d.target == 0 && d.textures[0] == ring;
    }
    nullOutputRecord(0);
    EXPECT_EQ(onScreen, 1) << "the picture in the overlay's square";
    EXPECT_EQ(rings, 1) << "with its ring";
}

// A game that does not arm the player from his start point: the pistol's pickup by the start
// brings the rifle and its reserve with it; a pistol given otherwise brings nothing.
TEST_F(GunSampleLevel, ThePistolsPickupByTheStartBringsTheRifle) {
    struct Case {
        const char* name;
        bool walkOver;
        bool rifle;
    };
    for (const Case& k : {Case{"taken from its pickup", true, true}, Case{"given by hand", false, false}}) {
        SCOPED_TRACE(k.name);
        startSample();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(chr_->gunOwned[PISTOL] || chr_->gunOwned[RIFLE]) << "an unarmed start";
        if (k.walkOver) {
            p_->pos = {8.0f, 0.0f, 5.0f};  // the pickup's pad
            playerPlaceAtRecord(p_);
        } else {
            gunGiveWeapon(chr_, PISTOL);
        }
        runFrames(10);
        EXPECT_TRUE(chr_->gunOwned[PISTOL]);
        EXPECT_EQ(chr_->gunOwned[RIFLE] != 0, k.rifle);
        EXPECT_EQ(chr_->ammo[RIFLE_AMMO], k.rifle ? 10 : 0);
        EXPECT_EQ(chr_->weapon, 0) << "the hands stay as they were";
    }
}
