// The players on the sample level: the level started from the sample data set, the records
// spawned at the level's start point, their ticks run in order and their state read back.
#include "player/player_fixture.h"
#include "vm/script_cutscene.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "camera/camplayer.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "character/damage.h"
#include "datakit/profile.h"
#include "fx/screenfx.h"
#include "core/gamesetup.h"
#include "enemy/aicore.h"
#include "enemy/aisense.h"
#include "game/game.h"
#include "game/stats.h"
#include "host/null/null_output.h"
#include "hud/hud.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playergunhands.h"
#include "player/playerint.h"
#include "player/playersense.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/floor.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The recorded draws with a model-view matrix (the single one, or one of a skinned mesh's
// palette) that puts its origin within `reach` of the world point (x, z) and at most `above`
// over y: the view matrix is rigid, so the origin goes back to the world through its transpose.
size_t drawsAround(const Matrix4& view, f32 x, f32 y, f32 z, f32 reach, f32 above) {
    const f32* v = view.m;
    auto near = [&](const f32* mv) {
        f32 w[3];
        for (i32 r = 0; r < 3; ++r) {
            w[r] = 0.0f;
            for (i32 c = 0; c < 3; ++c) w[r] += (mv[12 + c] - v[12 + c]) * v[r * 4 + c];
        }
        return std::fabs(w[0] - x) < reach && std::fabs(w[2] - z) < reach && w[1] > y - 0.05f && w[1] < y + above;
    };
    size_t n = 0;
    for (const NullDraw& d : nullDraws()) {
        bool hit = false;
        if (const f32* mv = d.floats("modelview")) hit = near(mv);
        if (const GfxUniform* u = d.uniform("modelview_fillet"))
            for (u32 k = 0; k < u->count && !hit; ++k) hit = near(d.floats("modelview_fillet") + 16 * k);
        if (hit) ++n;
    }
    return n;
}

TEST_F(PlayerSample, SpawnsOnTheStartPadWithTheViewAndTicks) {
    start(2);
    PlayerRecord* r = playerGet(0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(playerGetCount(), 2);
    EXPECT_EQ(r->playerNum, 0);
    EXPECT_EQ(r->controller, 0u);
    EXPECT_NE(r->view.get(), nullptr);
    EXPECT_EQ(playerGet(1)->view.get(), nullptr);
    EXPECT_EQ(playerGetActive(), r);
    // the first start point: pad 1001 in room 1
    EXPECT_FLOAT_EQ(r->pos.x, 3.0f);
    EXPECT_FLOAT_EQ(r->pos.y, 0.0f);
    EXPECT_FLOAT_EQ(r->pos.z, 5.0f);
    EXPECT_EQ(r->eyeRoom, 1);
    EXPECT_FLOAT_EQ(r->eyeHeight, 1.7f);
    EXPECT_FLOAT_EQ(r->eye.y, 1.7f);
    EXPECT_EQ(r->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r->prevMoveMode, 1u);
    EXPECT_EQ(r->actionRequestTime, -3600);
    EXPECT_EQ(r->padLinkTime, -600);
    EXPECT_EQ(r->cameraReset, 1u);
    EXPECT_EQ(r->psi.owner.get(), r);
    EXPECT_EQ(r->psi.power, PSI_TELEKINESIS) << "the chapter's lowest power";
    EXPECT_EQ(r->walkAnims[0], 79u);
    EXPECT_FLOAT_EQ(r->speedFactors[0], 0.85f);
    ASSERT_NE(r->controlsBlock.get(), nullptr);
    EXPECT_EQ(r->controlsBlock.get()[66], 1u);  // the reset sets the control style of player 0
    // The level has one start point, so both players stand on it; the second steps aside,
    // or the two bodies would push each other apart.
    PlayerRecord* second = playerGet(1);
    second->pos = {3.0f, 0.0f, 6.5f};
    playerPlaceAtRecord(second);
    runFrames({{}, {}, {}});
    EXPECT_EQ(r->ticks, 1);
    EXPECT_FLOAT_EQ(r->pos.x, 3.0f);  // nobody moves it: it stands on its pad
    // the view films the start pad (a stand-in point there while the record has no body)
    const CamPlayer* cp = camPlayerGet(r);
    ASSERT_NE(cp, nullptr);
    EXPECT_FLOAT_EQ(cp->position.x, 3.0f);
    EXPECT_FLOAT_EQ(cp->position.z, 5.0f);
    EXPECT_EQ(cp->room, 1);
    EXPECT_EQ(r->prevFrameMoveMode, r->moveMode);
}

TEST_F(PlayerSample, TheTickRunsItsStepsInOrder) {
    start(2);
    PlayerRecord* r = playerGet(0);
    const std::vector<i32> all = {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    struct Case {
        const char* what;
        u32 mode;
        i32 playerNum;
        bool cutscene;
        std::vector<i32> want;
    };
    const Case cases[] = {
        {"normal", PLAYER_MOVE_NORMAL, 0, false, all},
        {"cutscene", PLAYER_MOVE_NORMAL, 0, true, {1}},
        {"resting partner", PLAYER_MOVE_REMOTE, 0, false, {2}},
        {"not in play", PLAYER_MOVE_NORMAL, -1, false, {24, 25, 27}},
        {"no handler moves while dead", PLAYER_MOVE_DEAD, 0, false,
         {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27}},
    };
    ScriptCutscene cutscene;
    for (const Case& c : cases) {
        r->moveMode = c.mode;
        r->playerNum = c.playerNum;
        if (c.cutscene) ASSERT_TRUE(cutscene.begin(0.0f));
        else cutscene.end();
        EXPECT_EQ(tick(r, 1), c.want) << c.what;
    }
    cutscene.end();
}

TEST_F(PlayerSample, AFrameWithoutTicksKeepsThePreviousTickCount) {
    start(1);
    PlayerRecord* r = playerGet(0);
    tick(r, 2);
    EXPECT_EQ(r->ticks, 2);
    r->rumble = 0.5f;
    r->rumbleDecay = 0.5f;
    tick(r, 0);
    EXPECT_EQ(r->ticks, 0);
    EXPECT_EQ(r->prevTicks, 2);
    EXPECT_FLOAT_EQ(r->rumble, 0.5f);  // no decay without a tick
    tick(r, 2);
    EXPECT_EQ(r->prevTicks, 2);        // a 0-tick frame is not remembered
    EXPECT_FLOAT_EQ(r->rumble, 0.125f);
}

// The start point chosen by the setup, a start point past the level's list and a list whose
// pad is unknown: the first enabled entry, else (controller, 0, 0).
TEST_F(PlayerSample, SpawnPointChoice) {
    start(1, 9);  // past the level's start points: the first one
    EXPECT_FLOAT_EQ(playerGet(0)->pos.x, 3.0f);
    EXPECT_FLOAT_EQ(playerGet(0)->pos.z, 5.0f);
    LevelDescriptor* d = lvGetDescriptor(SAMPLE_LEVEL);
    ASSERT_NE(d, nullptr);
    ASSERT_GT(d->spawnPadCount, 0);
    std::vector<u32> savedPads;
    for (i32 i = 0; i < d->spawnPadCount; ++i) {
        savedPads.push_back(d->spawnPadRows[i].w[1]);
        d->spawnPadRows[i].w[1] = 4242;  // no such pad
    }
    PlayerRecord* r = playerGet(0);
    playerChooseSpawn(r);
    EXPECT_FLOAT_EQ(r->pos.x, 0.0f);
    EXPECT_FLOAT_EQ(r->pos.z, 0.0f);
    for (i32 i = 0; i < d->spawnPadCount; ++i) d->spawnPadRows[i].w[1] = savedPads[static_cast<size_t>(i)];
    const i32 savedCount = d->spawnPadCount;
    d->spawnPadCount = 0;
    r->controller = 1;
    playerChooseSpawn(r);
    EXPECT_FLOAT_EQ(r->pos.x, 1.0f);  // no start points: (controller, 0, 0)
    d->spawnPadCount = savedCount;
    r->controller = 0;
    playerChooseSpawn(r);
    EXPECT_FLOAT_EQ(r->pos.x, 3.0f);
}

// The start weapon: the setup modes take the setup's weapon and rounds, a setup asking for the
// start point's weapon takes the row's weapon when its count is at least 1; anything else (the
// sample mission's own start) leaves the player unarmed. A weapon is owned and chosen, and
// without the setup's rounds it carries its gun's plain load (a pistol's clip of 8).
TEST_F(PlayerSample, TheStartWeaponComesFromTheSetupOrTheStartPoint) {
    start(1);
    PlayerRecord* r = playerGet(0);
    ChrRecord* c = chrRecordOf(r->chrProp);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->weapon, 0) << "the sample mission starts unarmed";
    LevelDescriptor* d = lvGetDescriptor(SAMPLE_LEVEL);
    ASSERT_TRUE(d && d->spawnPadCount > 0);
    LvSpawnPadRow& row = d->spawnPadRows[0];
    const LvSpawnPadRow savedRow = row;
    const GameSetup savedSetup = g_gameSetupCurrent;
    constexpr i32 PISTOL = 5, PISTOL_AMMO = 1, RIFLE = 3;
    struct Case {
        const char* what;
        u32 flags;
        i32 setupWeapon, setupRounds;
        i32 rowCount, rowWeapon;
        i32 weapon;    // owned and chosen, 0 none
        u32 reserve;   // the pistol's rounds
    };
    const Case cases[] = {
        {"no start weapon asked for", 0, PISTOL, 5, 1, PISTOL, 0, 0},
        {"the start point's weapon", GAMESETUP_FLAG_START_WEAPON, 0, 0, 1, PISTOL, PISTOL, 8},
        {"a start point with no count", GAMESETUP_FLAG_START_WEAPON, 0, 0, 0, PISTOL, 0, 0},
        {"a start point with no weapon", GAMESETUP_FLAG_START_WEAPON, 0, 0, 1, 0, 0, 0},
        {"a start point's weapon past the table", GAMESETUP_FLAG_START_WEAPON, 0, 0, 1, 23, 0, 0},
        {"the setup mode's weapon and rounds", GAMESETUP_FLAG_IFACE_A, PISTOL, 5, 1, RIFLE, PISTOL, 5},
        {"the other setup mode, plain load", GAMESETUP_FLAG_IFACE_B, PISTOL, 0, 0, 0, PISTOL, 8},
        {"a setup mode without a weapon", GAMESETUP_FLAG_IFACE_A | GAMESETUP_FLAG_START_WEAPON, 0, 5, 1, RIFLE, 0, 0},
        {"a setup mode's negative weapon", GAMESETUP_FLAG_IFACE_B, -4, 5, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        g_gameSetupCurrent.flags = savedSetup.flags | k.flags;
        g_gameSetupCurrent.startWeapon = k.setupWeapon;
        g_gameSetupCurrent.startAmmo = k.setupRounds;
        row.w[4] = static_cast<u32>(k.rowCount);
        row.w[5] = static_cast<u32>(k.rowWeapon);
        c->weapon = 0;
        for (u32& owned : c->gunOwned) owned = 0;
        for (u32& rounds : c->ammo) rounds = 0;
        playerGiveStartWeapon(r);
        EXPECT_EQ(c->weapon, k.weapon) << k.what;
        for (i32 w = 1; w < 23; ++w) EXPECT_EQ(c->gunOwned[w] != 0, w == k.weapon) << k.what << ", weapon " << w;
        EXPECT_EQ(c->ammo[PISTOL_AMMO], k.reserve) << k.what;
    }
    // The respawn gives it as a step of the spawn.
    g_gameSetupCurrent.flags = savedSetup.flags | GAMESETUP_FLAG_START_WEAPON;
    row.w[4] = 1;
    row.w[5] = PISTOL;
    c->weapon = 0;
    playerRespawn(r);
    EXPECT_EQ(c->weapon, PISTOL) << "the respawn arms the player from its start point";
    row = savedRow;
    g_gameSetupCurrent = savedSetup;
}

TEST_F(PlayerSample, RespawnPutsTheBodyBackOnItsPadWithFreshState) {
    start(2);
    PlayerRecord* r = playerGet(0);
    PlayerRecord* partner = playerGet(1);
    PropRecord* body = giveBody(r);
    r->pos = {20.0f, 1.0f, 5.0f};
    r->moveMode = PLAYER_MOVE_DEAD;
    r->flags = PLAYER_FLAG_CROUCH | 0x2 | PLAYER_FLAG_CRAWL | PLAYER_FLAG_KILL_FLOOR | PLAYER_FLAG_COVER;
    r->kick = {1, 2, 3};
    r->gunStateWord = 5;
    partner->moveMode = PLAYER_MOVE_REMOTE;
    playerRespawn(r);
    playerRespawn(partner);
    EXPECT_EQ(r->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r->prevMoveMode, 1u);
    EXPECT_EQ(partner->moveMode, PLAYER_MOVE_REMOTE);  // the partner keeps its rest mode
    EXPECT_EQ(r->flags, PLAYER_FLAG_COVER);
    EXPECT_FLOAT_EQ(r->pos.x, 3.0f);
    EXPECT_FLOAT_EQ(body->position[0], 3.0f);
    EXPECT_EQ(body->flags & 0x161u, 0x161u);
    EXPECT_FLOAT_EQ(r->kick.x, 0.0f);
    EXPECT_EQ(r->gunStateWord, -1);
    EXPECT_FLOAT_EQ(r->radius, 0.5f);
    r->chrProp = nullptr;
}

TEST_F(PlayerSample, OneRecordIsNeverOutOfBody) {
    start(1);
    ASSERT_EQ(playerGetCount(), 1);
    EXPECT_EQ(playerIsOutOfBody(), 0);
    EXPECT_EQ(playerIsProjectingSpirit(), 0u);
    EXPECT_EQ(playerIsPossessingChr(), 0u);
    currentPlayer = playerGet(0);
    playerUpdateUpkeep();  // reads no record 1
    start(2);
    playerGet(1)->flags2 = PLAYER_FLAG2_SPIRIT;
    EXPECT_EQ(playerIsOutOfBody(), 1);
    EXPECT_EQ(playerIsProjectingSpirit(), 1u);
    ASSERT_NE(playerGet(1)->chrProp.get(), nullptr);
    EXPECT_EQ(playerProjectedBody(playerGet(0)), playerGet(1)->chrProp.get()) << "the spirit's body";
    EXPECT_EQ(playerProjectedBody(playerGet(1)), nullptr);
    EXPECT_EQ(chrResolveProjection(playerGet(1)->chrProp->handle), playerGetPrimary()->chrProp->handle)
        << "what the projected body does, the player does";
    playerGet(1)->flags2 = PLAYER_FLAG2_POSSESSED;
    EXPECT_EQ(playerIsPossessingChr(), 1u);
    EXPECT_EQ(playerIsProjectingSpirit(), 0u);
    EXPECT_EQ(playerProjectedBody(playerGet(0)), nullptr) << "no spirit out";
}

TEST_F(PlayerSample, ActiveRecordAndView) {
    start(2);
    PlayerRecord* a = playerGet(0);
    PlayerRecord* b = playerGet(1);
    CameraRecord* view = a->view;
    b->view = view;  // out of body: the view is record 1's
    a->view = nullptr;
    EXPECT_EQ(playerGetActive(), b);
    EXPECT_EQ(playerGetView(a), view);  // a record without a view answers the active one's
    b->view = nullptr;
    EXPECT_EQ(playerGetActive(), a);    // no view anywhere: record 0
    EXPECT_EQ(playerGetView(a), nullptr);
    a->view = view;
    EXPECT_EQ(playerGetPrimary(), a);  // record 0 has its character
    const Ptr32<PropRecord> body = a->chrProp;
    a->chrProp = nullptr;
    EXPECT_EQ(playerGetPrimary(), nullptr);  // and without one, none
    a->chrProp = body;
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_CUTSCENE;
    EXPECT_EQ(playerGetActive(), nullptr);
    EXPECT_EQ(playerGetView(nullptr), nullptr);
    g_gameSetupCurrent.flags &= ~GAMESETUP_FLAG_CUTSCENE;
}

// During "runtocrch" a drop of exactly 0.2 under the feet does not start a fall; a deeper
// one does.
TEST_F(PlayerSample, RunToCrouchFallStart) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = giveBody(r);
    for (const f32 drop : {0.2f, 0.21f}) {
        r->moveMode = PLAYER_MOVE_HELD_A;  // only the fall start test moves it
        r->flags = 0;
        r->pos = {3.0f, drop, 5.0f};
        for (i32 k = 0; k < 3; ++k) body->position[k] = (&r->pos.x)[k];
        body->model->trackA.animId = 229;
        tick(r, 1);
        const bool fell = drop > 0.205f;
        EXPECT_EQ(r->moveMode == PLAYER_MOVE_FALL, fell) << drop;
        EXPECT_EQ((r->flags & PLAYER_FLAG_FALLING) != 0, fell) << drop;
    }
    r->chrProp = nullptr;
}

// A floor face whose flag byte has 4 kills a character standing on it, once.
TEST_F(PlayerSample, KillFloor) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = giveBody(r);
    damageSetRecorderForTests([](const DamageRecord* rec, u32 died) {
        if (died) deaths().push_back(*rec);
    });
    static FloorFace killing{};
    killing.flags = 4;
    ChrRecord* c = chrRecordOf(body);
    c->floor = &killing;
    c->floorHeight = 0.0f;
    r->moveMode = PLAYER_MOVE_HELD_A;  // no handler moves it off the face
    tick(r, 1);
    tick(r, 1);
    ASSERT_EQ(deaths().size(), 1u);
    EXPECT_EQ(deaths()[0].victim.get(), body);
    EXPECT_EQ(deaths()[0].attacker.get(), body);
    EXPECT_TRUE(r->flags & PLAYER_FLAG_KILL_FLOOR);
    c->floor = nullptr;
    r->chrProp = nullptr;
}

}  // namespace

namespace {

TEST_F(PlayerSample, MoveModeChangesAndTheDeadPlayer) {
    start(1);
    PlayerRecord* r = playerGet(0);
    r->moveMode = PLAYER_MOVE_FALL;
    r->moveModeTimer = 5;
    EXPECT_EQ(playerSetMovemode(r, PLAYER_MOVE_FALL), r);
    EXPECT_EQ(r->prevMoveMode, PLAYER_MOVE_FALL);  // the same mode is still a change
    EXPECT_EQ(r->moveModeTimer, 0);
    r->moveMode = PLAYER_MOVE_DEAD;
    r->moveModeTimer = 7;
    playerSetMovemode(r, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r->moveMode, PLAYER_MOVE_DEAD);
    EXPECT_EQ(r->prevMoveMode, PLAYER_MOVE_FALL);
    EXPECT_EQ(r->moveModeTimer, 7);
}

TEST_F(PlayerSample, ShakeLeavesTheHeldAndReadingModesStill) {
    start(1);
    PlayerRecord* r = playerGet(0);
    struct Case {
        u32 mode;
        bool shakes;
    };
    for (const Case c : {Case{0x200000, false}, Case{0x400000, false}, Case{PLAYER_MOVE_CONSOLE, false},
                         Case{PLAYER_MOVE_HELD_A, false}, Case{PLAYER_MOVE_LADDER, true}, Case{PLAYER_MOVE_HANG, true}}) {
        r->view->shakeTime = 0.0f;
        r->moveMode = c.mode;
        playerShakeCamera(r, 1.0f, 0.5f, 0.1f);
        EXPECT_EQ(r->view->shakeTime > 0.0f, c.shakes) << std::hex << c.mode;
    }
}

// At 40% health a fresh hurt beats at full factor every 96 ticks, the factor falling by
// 0.8 a beat until it is 0.005 or less; at exactly half health nothing beats.
TEST_F(PlayerSample, Heartbeat) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = giveBody(r);
    currentPlayer = r;
    gameTicks = 1;
    body->health = 0.4f;
    r->heartbeatHealth = 1.0f;
    playerHeartbeat();
    EXPECT_FLOAT_EQ(r->heartbeatVolume, 1.0f);
    EXPECT_EQ(r->heartbeatTimer, 96);
    std::vector<f32> factors;
    for (i32 t = 0; t < 96 * 40; ++t) {
        const i32 before = r->heartbeatTimer;
        playerHeartbeat();
        if (r->heartbeatTimer > before) factors.push_back(r->heartbeatVolume);
    }
    ASSERT_GE(factors.size(), 2u);
    EXPECT_NEAR(factors[0], 0.8f, 1e-6f);
    EXPECT_NEAR(factors[1], 0.64f, 1e-6f);
    EXPECT_EQ(factors.size(), 23u);  // 0.8^23 > 0.005 >= 0.8^24
    body->health = 0.5f;
    r->heartbeatHealth = 1.0f;
    r->heartbeatTimer = 0;
    playerHeartbeat();
    EXPECT_EQ(r->heartbeatTimer, 0);
    r->chrProp = nullptr;
}

TEST_F(PlayerSample, GasHurtsAndFadesWhenDead) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = giveBody(r);
    static std::vector<DamageRecord> hits;
    hits.clear();
    body->flags |= 0x10;  // takes damage
    body->damageHandler = [](void* rec) { hits.push_back(*static_cast<const DamageRecord*>(rec)); };
    ChrPlayerWords* w = chrPlayerWords(chrRecordOf(body));
    ASSERT_NE(w, nullptr);
    currentPlayer = r;
    gameTicks = 2;
    w->gasRate = 0.00009f;
    playerUpdateUpkeep();
    EXPECT_TRUE(hits.empty());
    w->gasRate = 0.01f;
    playerUpdateUpkeep();
    ASSERT_EQ(hits.size(), 1u);
    // ticks x rate, scaled by the skill's factor for damage players take
    EXPECT_FLOAT_EQ(hits[0].amount, 0.02f * g_skillTuning.factor[DAMAGE_SKILL_TAKEN]);
    EXPECT_EQ(hits[0].originType, 49);
    EXPECT_EQ(hits[0].hitZone, 2);
    EXPECT_EQ(hits[0].victim.get(), body);
    gameTicks = 1;
    r->gasNoiseRamp = 0.0f;
    for (i32 i = 0; i < 29; ++i) playerUpdateUpkeep();
    EXPECT_LT(r->gasNoiseRamp, 1.0f);
    playerUpdateUpkeep();
    EXPECT_FLOAT_EQ(r->gasNoiseRamp, 1.0f);  // 30 ticks of exposure
    EXPECT_NEAR(playerGasNoise(0.3f, 0.0f), 0.25f, 1e-6f);
    EXPECT_NEAR(playerGasNoise(0.3f, 1.0f), 0.3f, 1e-6f);
    hits.clear();
    r->moveMode = PLAYER_MOVE_DEAD;
    playerUpdateUpkeep();
    EXPECT_TRUE(hits.empty());
    EXPECT_NEAR(w->gasRate, 0.0095f, 1e-7f);
    w->gasRate = 0.0f;
    r->chrProp = nullptr;
}

// The view's screen-effect words the player writes: the hit flash for half a second after a
// hit, the gas's blur, and the level end's fade (red and darkening only with the setup's option).
TEST_F(PlayerSample, TheHitTheGasAndTheLevelEndWriteTheViewsScreenEffects) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = giveBody(r);
    body->flags &= ~0x10u;  // takes no damage: only the screen is looked at
    currentPlayer = r;
    CameraRecord* savedCamera = currentCamera;
    currentCamera = r->view ? r->view.get() : camGetArray();
    ASSERT_NE(currentCamera, nullptr);
    ScreenFx* fx = fxScreenGetCurrent();
    gameTicks = 1;
    struct Case {
        const char* what;
        f32 hitAge;
        bool camera;
        i32 flash, red;
    };
    const Case cases[] = {{"0.2 s after a hit", 0.2f, true, 2 * 38, 76},
                          {"at half a second", 0.5f, true, 0, 0},
                          {"no active camera", 0.2f, false, 0, 0},
                          {"before the first hit", PLAYER_NO_HIT_AGE, true, 0, 0}};
    for (const Case& k : cases) {
        std::memset(fx, 0, sizeof *fx);
        currentCamera = k.camera ? (r->view ? r->view.get() : camGetArray()) : nullptr;
        r->hitAge = k.hitAge;
        playerUpdateUpkeep();
        r->hitAge = k.hitAge;
        playerUpdateUpkeep();  // the flash counts up, the red is set
        currentCamera = r->view ? r->view.get() : camGetArray();
        fx = fxScreenGetCurrent();
        EXPECT_EQ(fx->word[SCREENFX_FLASH_ALPHA], k.flash) << k.what;
        EXPECT_EQ(fx->word[SCREENFX_ADD_RED], k.red) << k.what;
    }
    ChrPlayerWords* w = chrPlayerWords(chrRecordOf(body));
    ASSERT_NE(w, nullptr);
    std::memset(fx, 0, sizeof *fx);
    r->hitAge = 1.0f;
    w->gasRate = 0.5f;
    r->gasNoiseRamp = 1.0f;
    playerUpdateUpkeep();
    EXPECT_EQ(fx->word[SCREENFX_BLUR_COUNT], 8) << "16 x the rate";
    EXPECT_EQ(static_cast<u32>(fx->word[SCREENFX_BLUR_COLOUR]), 0x7f7f7f20u);
    w->gasRate = 0.0f;
    // The level end: at half its length the tint is at 67; the option adds darkening and red.
    const i32 savedState = g_gameState;
    const f32 savedTimer = g_gameStateTimer;
    const u32 savedFlags = g_gameSetupCurrent.flags;
    g_gameState = GAME_STATE_ENDED;
    g_gameStateTimer = 1.5f;
    std::memset(fx, 0, sizeof *fx);
    g_gameSetupCurrent.flags &= ~SETUP_GAME_OVER_DARKENS;
    playerUpdateGameOverFade();
    EXPECT_EQ(fx->word[SCREENFX_TINT_ALPHA], 67);
    EXPECT_EQ(fx->word[SCREENFX_DARKEN_ALPHA], 0);
    EXPECT_EQ(fx->word[SCREENFX_ADD_RED], 0);
    g_gameSetupCurrent.flags |= SETUP_GAME_OVER_DARKENS;
    fx->word[SCREENFX_ADD_RED] = 230;
    playerUpdateGameOverFade();
    EXPECT_EQ(fx->word[SCREENFX_DARKEN_ALPHA], 127);
    EXPECT_EQ(fx->word[SCREENFX_ADD_RED], 255) << "230 + 50 held at 255";
    g_gameStateTimer = 6.0f;
    playerUpdateGameOverFade();
    EXPECT_EQ(fx->word[SCREENFX_TINT_ALPHA], 135) << "min(1, r) x 135";
    g_gameState = savedState;
    g_gameStateTimer = savedTimer;
    g_gameSetupCurrent.flags = savedFlags;
    currentCamera = savedCamera;
    r->chrProp = nullptr;
}

// Standing idle grows the fidget time; any button held, even one without a meaning here,
// holds it at 0.
TEST_F(PlayerSample, FidgetTimeAndTheButtons) {
    start(1);
    PlayerRecord* r = playerGet(0);
    giveBody(r);
    currentPlayer = r;
    gameTicks = 6;
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    const u32 savedHeld = pad.held, savedConsumed = pad.consumed;
    pad.held = pad.consumed = 0;
    playerUpdatePostMove();
    EXPECT_FLOAT_EQ(r->fidgetTimer, 0.1f);
    pad.held = 0x8000;
    playerUpdatePostMove();
    EXPECT_FLOAT_EQ(r->fidgetTimer, 0.0f);
    pad.held = savedHeld;
    pad.consumed = savedConsumed;
    r->chrProp = nullptr;
}

TEST_F(PlayerSample, EyeHeightFollowsThePosture) {
    start(1);
    PlayerRecord* r = playerGet(0);
    r->flags = PLAYER_FLAG_CROUCH;
    tick(r, 1);
    // 40% of at most 4/15 a tick towards 1.0 - 0.1
    EXPECT_NEAR(r->eyeHeight, 1.7f - 0.4f * (4.0f / 15.0f), 1e-5f);
    EXPECT_FLOAT_EQ(r->eyeHeightTarget, 0.9f);
    r->flags = 0;
    r->moveMode = PLAYER_MOVE_HANG;
    tick(r, 1);
    EXPECT_FLOAT_EQ(r->eyeHeight, -0.3f);  // hanging: at once
    EXPECT_FLOAT_EQ(r->eyeHeightTarget, -0.3f);
}

// An action animation whose frame count is unknown takes the whole correction and turn at
// once; with the way checked (flag 0x20) the reached point goes back onto the start-end line.
TEST_F(PlayerSample, RootMotionCorrection) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = giveBody(r);
    currentPlayer = r;
    r->ticks = 1;
    r->lastActionAnim = 1300;  // no data: no frame count
    body->model->trackA.animId = 1300;
    const u64 saved1300 = animGetFlags(1300);
    animSetFlags(1300, static_cast<u32>(saved1300) | 0x40000u, static_cast<u32>(saved1300 >> 32));  // a set piece
    r->actionCorrection = r->actionCorrectionLeft = {1.0f, 0.0f, 0.0f};
    r->actionTurn = r->actionTurnLeft = 30.0f;
    r->actionCorrectionEnd = 0.0f;
    playerRootMotion();
    EXPECT_FLOAT_EQ(body->position[0], 4.0f);
    EXPECT_FLOAT_EQ(r->pos.x, 4.0f);
    EXPECT_FLOAT_EQ(r->actionCorrectionLeft.x, 0.0f);
    EXPECT_FLOAT_EQ(r->actionCorrectionEnd, 1.0f);
    EXPECT_FLOAT_EQ(body->yaw, 30.0f);
    EXPECT_FLOAT_EQ(r->facing, 30.0f);
    EXPECT_FLOAT_EQ(r->actionTurnLeft, 0.0f);

    body->yaw = 0.0f;
    r->pos = {3.0f, 0.0f, 5.0f};
    for (i32 k = 0; k < 3; ++k) body->position[k] = (&r->pos.x)[k];
    r->actionFlags = 0x20;
    r->actionStart = {3.0f, 0.0f, 5.0f};
    r->actionEnd = {5.0f, 0.0f, 5.0f};
    r->actionCorrection = r->actionCorrectionLeft = {1.0f, 0.0f, 0.5f};
    playerRootMotion();
    EXPECT_FLOAT_EQ(body->position[2], 5.0f);  // back on the line
    EXPECT_NEAR(body->position[0], 4.0f, 1e-4f);
    r->chrProp = nullptr;
    animSetFlags(1300, static_cast<u32>(saved1300), static_cast<u32>(saved1300 >> 32));
}

// The characters are real: record 0's body stands on the start pad, visible, with its HUD bar,
// its profile's name and the player's spawn definition; the partner's body starts hidden in
// its rest mode.
TEST_F(PlayerSample, BodiesSpawnTheirCharactersAndThePartnerRestsHidden) {
    ASSERT_NE(statsBindProfile(0, "Ash", nullptr), nullptr);
    start(2);
    PlayerRecord* r = playerGet(0);
    PlayerRecord* partner = playerGet(1);
    PropRecord* body = r->chrProp;
    ASSERT_NE(body, nullptr);
    ChrRecord* c = chrRecordOf(body);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(body->position[0], 3.0f);
    EXPECT_FLOAT_EQ(body->position[2], 5.0f);
    EXPECT_EQ(body->room, 1);
    EXPECT_TRUE(body->flags & PROP_FLAG_VISIBLE);
    EXPECT_EQ(body->ownerPlayer.get(), r);
    EXPECT_NE(body->hudMarker.get(), nullptr);
    ASSERT_NE(c->nameText.get(), nullptr);
    EXPECT_STREQ(c->nameText.get(), "Ash");
    const auto* def = static_cast<const ChrSpawnDef*>(c->def.get());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->w[0], ('p' << 24) | ('l' << 16) | ('y' << 8) | '0');
    EXPECT_EQ(static_cast<i32>(def->w[2]), -1);
    EXPECT_EQ(r->spawnShorts[0], 0x2000);
    EXPECT_EQ(r->spawnShorts[2], 1);
    EXPECT_EQ(r->spawnShorts[3], 1);
    EXPECT_EQ(partner->spawnShorts[0], 0x2000) << "every record that makes a character";

    ASSERT_NE(partner->chrProp.get(), nullptr);
    EXPECT_NE(partner->chrProp.get(), body);
    EXPECT_EQ(partner->moveMode, PLAYER_MOVE_REMOTE);
    EXPECT_EQ(partner->prevMoveMode, 1u);
    EXPECT_EQ(chrRecordOf(partner->chrProp)->nameText.get(), nullptr) << "no second profile";
    // The level start's respawn shows every body (0x161); the partner's first tick, before
    // anything is drawn, hides it again, and it stays hidden at rest.
    for (i32 frame = 0; frame < 3; ++frame) {
        runFrames(1);
        EXPECT_FALSE(partner->chrProp->flags & (PROP_FLAG_VISIBLE | 0x20u | 0x40u)) << frame;
        EXPECT_EQ(partner->moveMode, PLAYER_MOVE_REMOTE) << frame;
        EXPECT_TRUE(body->flags & PROP_FLAG_VISIBLE) << frame;
    }
    profileRelease(0);
}

// Headless on the sample level, the player's body is drawn where it stands; hidden, it is not.
TEST_F(PlayerSample, TheBodyIsDrawnOnItsPad) {
    start(1);
    runFrames(3);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = r->chrProp;
    ASSERT_NE(body, nullptr);
    ASSERT_NE(r->view.get(), nullptr);
    nullOutputClearCalls();
    runFrames(1);
    EXPECT_FLOAT_EQ(body->position[0], 3.0f);
    EXPECT_FLOAT_EQ(body->position[2], 5.0f);
    EXPECT_GT(drawsAround(*r->view->view, 3.0f, 0.0f, 5.0f, 0.3f, 2.0f), 0u);
    body->flags &= ~PROP_FLAG_VISIBLE;
    nullOutputClearCalls();
    runFrames(1);
    EXPECT_EQ(drawsAround(*r->view->view, 3.0f, 0.0f, 5.0f, 0.3f, 2.0f), 0u);
}

// A respawn empties the player's notices and refreshes its health bar.
TEST_F(PlayerSample, RespawnClearsTheNoticesAndTheHealthBar) {
    start(1);
    PlayerRecord* r = playerGet(0);
    ASSERT_NE(hudAddNotice(0, 2, "Door locked", 0.0f), nullptr);
    HudBar* bar = static_cast<HudBar*>(r->chrProp->hudMarker.get());
    ASSERT_NE(bar, nullptr);
    bar->displayTimer = 2.0f;
    playerRespawn(r);
    for (const HudNotice& n : g_hudPlayers[0].notices) EXPECT_EQ(n.flags, 0u);
    EXPECT_EQ(g_hudPlayers[0].noticeHead.get(), nullptr);
    EXPECT_FLOAT_EQ(bar->displayTimer, 0.0f);
}

// The fall start height follows the floor while the player stands, and stays put once a fall
// has begun.
TEST_F(PlayerSample, FallStartHeightFollowsTheFloorUntilAFall) {
    start(1);
    PlayerRecord* r = playerGet(0);
    ChrRecord* c = chrRecordOf(r->chrProp);
    ASSERT_NE(c, nullptr);
    currentPlayer = r;
    const f32 still[2] = {0.0f, 0.0f};
    struct Case {
        u32 mode, flags;
        bool follows;
    };
    const Case cases[] = {{PLAYER_MOVE_NORMAL, 0, true},
                          {PLAYER_MOVE_FALL, 0, false},
                          {PLAYER_MOVE_NORMAL, PLAYER_FLAG_FALLING, false}};
    for (const Case& k : cases) {
        r->moveMode = k.mode;
        r->flags = k.flags;
        c->fallStartHeight = 7.0f;
        c->floorHeight = 0.25f;
        playerUpdateMoveInput(still);
        EXPECT_FLOAT_EQ(c->fallStartHeight, k.follows ? 0.25f : 7.0f) << k.mode << " " << k.flags;
    }
}

// With the frame count of a loaded animation, the correction is spread over its frames: each
// tick takes ticks x speed / frames of it, and the tick that would overshoot takes the rest.
TEST_F(PlayerSample, RootMotionSpreadsTheCorrectionOverTheFrames) {
    start(1);
    PlayerRecord* r = playerGet(0);
    PropRecord* body = r->chrProp;
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->model.get(), nullptr);
    constexpr i32 TURN = 480;  // "turn90_l"
    const u64 savedFlags = animGetFlags(TURN);
    animSetFlags(TURN, static_cast<u32>(savedFlags) | 0x40000u, static_cast<u32>(savedFlags >> 32));  // a set piece
    animPlay(body, TURN, 0.0f, 1.0f);
    const AnimData* data = animGetData(TURN);
    ASSERT_NE(data, nullptr) << "the sample level loads the turns";
    const f32 frames = static_cast<f32>(data->frameCount);
    ASSERT_GT(frames, 2.0f);
    ModelInstance* m = body->model;
    m->trackA.animId = TURN;
    m->trackA.speed = 1.0f;
    m->blendValue = 0.0f;
    for (f32& d : m->trackA.rootDelta) d = 0.0f;
    currentPlayer = r;
    r->lastActionAnim = TURN;
    r->actionFlags = 0;
    r->ticks = 1;
    body->yaw = r->facing = 0.0f;
    const Vector3 from = r->pos;
    r->actionCorrection = r->actionCorrectionLeft = {frames * 0.1f, 0.0f, frames * 0.05f};
    r->actionTurn = r->actionTurnLeft = frames * 2.0f;
    r->actionCorrectionEnd = 1.0f;
    for (i32 k = 1; k <= 3; ++k) {
        playerRootMotion();
        EXPECT_NEAR(body->position[0], from.x + 0.1f * k, 1e-4f) << k;
        EXPECT_NEAR(body->position[2], from.z + 0.05f * k, 1e-4f) << k;
        EXPECT_NEAR(r->pos.x, body->position[0], 1e-5f);
        EXPECT_NEAR(r->facing, 2.0f * k, 1e-3f) << k;
        EXPECT_NEAR(r->actionCorrectionLeft.x, (frames - k) * 0.1f, 1e-4f) << k;
    }
    // A frame that would go past what is left takes exactly the rest and ends the correction.
    r->ticks = static_cast<i32>(frames);
    playerRootMotion();
    EXPECT_NEAR(body->position[0], from.x + frames * 0.1f, 1e-4f);
    EXPECT_NEAR(body->position[2], from.z + frames * 0.05f, 1e-4f);
    EXPECT_NEAR(r->facing, frames * 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r->actionCorrectionLeft.x, 0.0f);
    EXPECT_FLOAT_EQ(r->actionTurnLeft, 0.0f);
    EXPECT_FLOAT_EQ(r->actionCorrectionEnd, 1.0f);
    // A correction end of one half takes the shares twice as fast.
    r->ticks = 1;
    r->actionCorrection = r->actionCorrectionLeft = {frames * 0.1f, 0.0f, 0.0f};
    r->actionTurn = r->actionTurnLeft = 0.0f;
    r->actionCorrectionEnd = 0.5f;
    const f32 x0 = body->position[0];
    playerRootMotion();
    EXPECT_NEAR(body->position[0], x0 + 0.2f, 1e-4f);
    animSetFlags(TURN, static_cast<u32>(savedFlags), static_cast<u32>(savedFlags >> 32));
}

}  // namespace

namespace {

// A profile whose controls block has scheme 0 gives its own 60 map words; a scheme number
// gives that scheme's map. The block comes from the data kit's profile writer.
TEST_F(PlayerSample, ControlMapFromTheProfile) {
    start(1);
    PlayerRecord* r = playerGet(0);
    ASSERT_EQ(r->controlsBlock.get(), reinterpret_cast<u32*>(statsGetProfileControls(0)));
    ProfileControls saved = *statsGetProfileControls(0);
    datakit::ProfileDesc d;
    d.controlScheme = 0;
    d.controlMap.assign(60, 0);
    d.controlMap[0] = 0x10;
    d.controlMap[59] = 3;
    d.controlWords[66] = 1;
    const std::vector<u8> image = datakit::profileImage(d);
    std::memcpy(statsGetProfileControls(0), image.data() + 4, sizeof(ProfileControls));
    playerLoadControlMap(r);
    EXPECT_EQ(r->controlMap.action[0], 0x10u);
    EXPECT_EQ(r->controlMap.action[59], 3u);
    EXPECT_EQ(r->controlsBlock.get()[0] >> 16, 252u);  // the option bits: rumble and auto-aim
    EXPECT_EQ(r->controlsBlock.get()[66], 1u);
    statsGetProfileControls(0)->version = 1;            // a scheme: its map
    playerLoadControlMap(r);
    EXPECT_EQ(r->controlMap.action[0], JOY_L);
    *statsGetProfileControls(0) = saved;
}

}  // namespace

namespace {

// The other characters' level of detail by their squared distance from the player's view
// against the body's thresholds 36 and 256 (only the second for a model with one lower
// level), into the 4-bit field of the drawing camera; cameras from 8 on have no field in the
// word and are left alone.
TEST_F(PlayerSample, LevelOfDetailByDistanceAndCamera) {
    start(1);
    PlayerRecord* r = playerGet(0);
    static PropRecord other;
    static ModelInstance instance;
    alignas(16) static u8 header[256];
    other = PropRecord{};
    instance = ModelInstance{};
    other.type = PROP_TYPE_CHR;
    other.model = &instance;
    instance.model = reinterpret_cast<ModelHeader*>(header);
    ChrRecord* c = &chrRecords()[5];
    c->obj = &other;
    c->slot = 5;
    other.ext = c;
    CameraRecord* view = r->view;
    view->position = {0.0f, 0.0f, 0.0f};
    currentPlayer = r;
    gameTicks = 1;
    struct Case {
        bool twoLevels;
        f32 x;
        i32 camera;
        u32 want;
    };
    const i32 own = view->index;
    const u32 shift = static_cast<u32>(4 * own);
    static ModelInstance lower;
    const Case cases[] = {
        {true, 5.0f, own, 0u},           {true, 7.0f, own, 1u << shift}, {true, 20.0f, own, 2u << shift},
        {false, 7.0f, own, 0u},          {false, 20.0f, own, 2u << shift},
        {true, 20.0f, 8, 0u},            // the word has no field for camera 8
    };
    for (const Case& k : cases) {
        instance.lowerDetail2 = k.twoLevels ? &lower : nullptr;
        other.position[0] = k.x;
        other.lodClass = 0;
        currentCamera = &camGetArray()[k.camera];
        playerUpdateLod();
        EXPECT_EQ(other.lodClass, k.want) << k.twoLevels << " " << k.x << " camera " << k.camera;
    }
    *c = ChrRecord{};
}

// With the record current, the first of the level's characters hostile to its character and
// with no line of sight to it.
ChrRecord* hostileGuardOutOfSight(PlayerRecord* r) {
    currentPlayer = r;
    const ChrRecord* me = chrRecordOf(r->chrProp);
    for (i32 i = playerGameCount(); i < chrRecordCount(); ++i) {
        ChrRecord* c = &chrRecords()[i];
        if (c->obj && !aiPairCanSee(c, me) && chrRelationTo(c, me) != 0) return c;
    }
    return nullptr;
}

// The guards are hostile to the player: one that a camera sees counts once a tick (statistic
// 37), and its pending hit mark once (33); out of every camera, out of the player's room and
// out of his sight it is not counted and keeps its mark. The counts are taken against the same
// tick with the guard unseen, so the others' sight does not enter.
TEST_F(PlayerSample, AHostileCharacterInSightCountsEachTickAndItsMarkOnce) {
    start(1);
    PlayerRecord* r = playerGet(0);
    gameTicks = 1;
    ChrRecord* g = hostileGuardOutOfSight(r);
    ASSERT_NE(g, nullptr);
    for (i32 i = 0; i < chrRecordCount(); ++i) chrRecords()[i].flags3 &= ~0x20000000u;
    const u32 row = r->controller;
    const u32 mask = g->obj->viewMask;
    const i32 room = g->obj->room;
    g->obj->room = r->eyeRoom + 1;
    auto tick = [&](bool seen, bool marked) {
        g->obj->viewMask = seen ? 1u : 0u;
        g->flags3 = marked ? (g->flags3 | 0x20000000u) : (g->flags3 & ~0x20000000u);
        const f32 counted = statsGet(37, row), hits = statsGet(33, row);
        playerUpdateStats();
        return std::pair<f32, f32>{statsGet(37, row) - counted, statsGet(33, row) - hits};
    };
    const auto unseen = tick(false, true);
    EXPECT_NE(g->flags3 & 0x20000000u, 0u) << "an unseen guard keeps its mark";
    const auto seen = tick(true, true);
    EXPECT_FLOAT_EQ(seen.first - unseen.first, 1.0f);
    EXPECT_FLOAT_EQ(seen.second - unseen.second, 1.0f);
    EXPECT_EQ(g->flags3 & 0x20000000u, 0u);
    const auto again = tick(true, false);
    EXPECT_FLOAT_EQ(again.first - unseen.first, 1.0f);
    EXPECT_FLOAT_EQ(again.second - unseen.second, 0.0f);
    g->obj->viewMask = mask;
    g->obj->room = room;
}

// A hostile guard in sight engages the tick (statistics 35 and 34 take the tick's seconds) only
// while he is roused, here by a fight; statistic 34 is left out on a tick whose record has
// flag2 0x20000, and an unseen fighting guard engages nothing.
TEST_F(PlayerSample, AnEngagedTickIsCountedWhileAHostileCharacterInSightIsRoused) {
    start(1);
    PlayerRecord* r = playerGet(0);
    gameTicks = 3;
    ChrRecord* g = hostileGuardOutOfSight(r);
    ASSERT_NE(g, nullptr);
    // Only the chosen guard may be in sight: the others leave every camera and the player's room.
    struct Kept { u32 mask; i32 room; u32 lo, hi; };
    std::vector<Kept> kept;
    for (i32 i = playerGameCount(); i < chrRecordCount(); ++i) {
        ChrRecord* c = &chrRecords()[i];
        kept.push_back({c->obj ? c->obj->viewMask : 0u, c->obj ? c->obj->room : 0, c->behaviour[0], c->behaviour[1]});
        if (c->obj && c != g) c->obj->viewMask = 0, c->obj->room = r->eyeRoom + 1;
    }
    const bool othersUnseen = [&] {
        for (i32 i = playerGameCount(); i < chrRecordCount(); ++i)
            if (&chrRecords()[i] != g && chrRecords()[i].obj && aiPairCanSee(&chrRecords()[i], chrRecordOf(r->chrProp))) return false;
        return true;
    }();
    ASSERT_TRUE(othersUnseen) << "the level's other characters have no line of sight to the player";
    g->obj->room = r->eyeRoom + 1;
    const u32 row = r->controller;
    const f32 dt = 3.0f / 60.0f;
    struct Case {
        bool seen, fighting, statsFlag;
        f32 engaged, notFlagged;
        const char* what;
    };
    const Case cases[] = {
        {true, false, false, 0.0f, 0.0f, "a calm guard in sight"},
        {true, true, false, dt, dt, "a fighting guard in sight"},
        {true, true, true, dt, 0.0f, "the same with flag2 0x20000"},
        {false, true, false, 0.0f, 0.0f, "a fighting guard out of sight"},
    };
    const AiBehaviourMask fight = aiMask(AIB_FIGHT);
    for (const Case& k : cases) {
        g->obj->viewMask = k.seen ? 1u : 0u;
        g->behaviour[0] = k.fighting ? fight.lo : 0u;
        g->behaviour[1] = k.fighting ? fight.hi : 0u;
        if (k.statsFlag) r->flags2 |= PLAYER_FLAG2_STATS;
        const f32 engaged = statsGet(35, row), notFlagged = statsGet(34, row);
        playerUpdateStats();
        EXPECT_FLOAT_EQ(statsGet(35, row) - engaged, k.engaged) << k.what;
        EXPECT_FLOAT_EQ(statsGet(34, row) - notFlagged, k.notFlagged) << k.what;
        EXPECT_EQ(r->flags2 & PLAYER_FLAG2_STATS, 0u) << k.what << ": the flag lasts one tick";
    }
    for (i32 i = playerGameCount(), j = 0; i < chrRecordCount(); ++i, ++j) {
        ChrRecord* c = &chrRecords()[i];
        if (c->obj) c->obj->viewMask = kept[j].mask, c->obj->room = kept[j].room;
        c->behaviour[0] = kept[j].lo, c->behaviour[1] = kept[j].hi;
    }
    gameTicks = 1;
}

}  // namespace

namespace {

// The level's spawn-type list names the object each record makes for its first-person view (the
// arms the gun code poses): made hidden in the player's own room with its flags; a list naming
// none (the sample level's) or a definition past the table makes none.
TEST_F(PlayerSample, TheViewModelPropComesFromTheLevelsSpawnTypeList) {
    start(2);
    EXPECT_EQ(playerGet(0)->viewModelProp.get(), nullptr) << "the sample level names none";
    LevelDescriptor* d = lvGetDescriptor(SAMPLE_LEVEL);
    ASSERT_TRUE(d && d->spawnTypes);
    LvSpawnTypeList* list = d->spawnTypes.get();
    const i32 saved = list->propDef;
    constexpr i32 CRATE = 12;
    struct Case {
        i32 def;
        bool made;
        const char* what;
    };
    for (const Case& k : {Case{CRATE, true, "a crate"}, Case{-1, false, "none named"}, Case{100000, false, "past the table"}}) {
        list->propDef = k.def;
        playerInitAll();
        for (i32 i = 0; i < 2; ++i) {
            PlayerRecord* r = playerGet(i);
            PropRecord* m = r->viewModelProp;
            EXPECT_EQ(m != nullptr, k.made) << k.what << ", record " << i;
            EXPECT_EQ(playerGetFpArms(r), m) << "the gun code's arms";
            if (!m) continue;
            EXPECT_EQ(m->def, CRATE);
            EXPECT_FALSE(m->flags & PROP_FLAG_VISIBLE) << "hidden";
            EXPECT_EQ(m->flags & 0x40020000u, 0x40020000u);
            EXPECT_EQ(m->levelId, 252 + i);
            EXPECT_EQ(m->room, 252 + i);
            EXPECT_NE(m, r->chrProp.get());
        }
    }
    list->propDef = saved;
}

TEST_F(PlayerSample, PlacementAndSmallQueries) {
    start(2);
    PlayerRecord* a = playerGet(0);
    PlayerRecord* b = playerGet(1);
    PropRecord* body = giveBody(a);
    const Vector3 at = {8.0f, 0.0f, 5.0f};
    playerSetPosition(a, &at, 1);
    EXPECT_FLOAT_EQ(body->position[0], 8.0f);
    EXPECT_FLOAT_EQ(a->pos.x, 8.0f);
    EXPECT_FLOAT_EQ(body->worldPosition[1], a->eyeHeight);  // the root-motion point: eye height up
    EXPECT_EQ(a->eyeRoom, body->room);
    EXPECT_EQ(a->lastRoom, a->eyeRoom);
    EXPECT_FLOAT_EQ(chrRecordOf(body)->headPos[1], 1.8f);
    body->yaw = 45.0f;
    playerCopyPlacement(b, a);
    EXPECT_FLOAT_EQ(b->pos.x, 8.0f);
    EXPECT_EQ(b->eyeRoom, a->eyeRoom);

    EXPECT_FALSE(playerIsSpiritOrIdle(a));
    b->moveMode = PLAYER_MOVE_REMOTE;
    EXPECT_TRUE(playerIsSpiritOrIdle(b));
    b->moveMode = PLAYER_MOVE_NORMAL;
    b->flags2 = PLAYER_FLAG2_SPIRIT;
    EXPECT_TRUE(playerIsSpiritOrIdle(b));
    b->flags2 = 0;
    a->flags = PLAYER_FLAG_PEEK_VIEW | PLAYER_FLAG_CROUCH;
    EXPECT_EQ(playerGetFlagBit31(a), 0x80000000u);
    a->flags = 0;
    EXPECT_EQ(playerGetThreatProp(a, 3), nullptr);
    a->rawMoveStick[0] = 1.0f;
    a->stickMagnitude = 0.7f;
    playerClearMoveInput(a);
    EXPECT_FLOAT_EQ(a->rawMoveStick[0], 0.0f);
    EXPECT_FLOAT_EQ(a->stickMagnitude, 0.0f);
    EXPECT_EQ(playerGetPrimary(), a);
    a->chrProp = nullptr;
}

}  // namespace
