// Attack and blast, and projection, on the sample level with the handlers called directly: the
// energy margins, the refund of a cancelled blast, the first-person release, the run-out; the
// spirit leaving the body and coming back, with the controllers swapped and back.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "character/damage.h"
#include "model/obinstance.h"
#include "core/ctrl.h"
#include "fx/psifx.h"
#include "fx/psistatus.h"
#include "game/stats.h"
#include "player/psi.h"
#include "player/psiproject.h"
#include "player/psitk.h"
#include "props/door.h"
#include "weapon/gundef.h"

#include <cstring>

namespace {
constexpr u32 FIRST_PERSON_FLAG = 0x2000000;  // the record's first-person view flag
}

namespace {

class PsiAttack : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        psi_ = &r_->psi;
        psiSelectPower(psi_, PSI_ATTACK);
        gameTicks = 1;
        gameTicksF = 1.0f;
        r_->aiming = 1;
    }
    void TearDown() override {
        fxPsiStatusEnd(st());
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    PsiFxStatus* st() const { return fxPsiStatusOfProp(p_); }
    u32 attack(i32 event) {
        currentPlayer = r_;
        return psiAttack(psi_, event, psiPowerDef(PSI_ATTACK));
    }
    PsiState* psi_ = nullptr;
};

TEST_F(PsiAttack, AnAttackNeedsMoreThanTheMarginAndCostsOneASecondUntilCharged) {
    struct Case {
        f32 energy;
        bool starts;
    } cases[] = {{0.48f, false}, {0.49f, true}};
    for (const Case& c : cases) {
        fxPsiStatusEnd(st());
        playerSetMovemode(r_, PLAYER_MOVE_NORMAL);
        psi_->alternate = 0;
        psi_->energy = c.energy;
        const u32 r = attack(1);
        EXPECT_EQ(r != 0, c.starts) << c.energy;
        EXPECT_EQ(fxPsiStatusCharging(st()), c.starts) << c.energy;
        if (!c.starts) continue;
        EXPECT_EQ(st()->kind, PSIFX_KIND_ATTACK);
        EXPECT_EQ(r_->moveMode, PLAYER_MOVE_CHANNEL);
        EXPECT_EQ(r_->moveModeTimer, 4) << "the charging stage";
        EXPECT_FLOAT_EQ(psi_->savedEnergy, c.energy);
        EXPECT_NEAR(psi_->energy, c.energy - 1.0f / 60.0f, 1e-5f);
        st()->stage = 2;  // charged
        const f32 e = psi_->energy;
        attack(2);
        EXPECT_EQ(psi_->energy, e) << "nothing once charged";
    }
}

// A charged attack let go: in first person only the power status moves on to its firing (no
// channel); otherwise the channel goes to its released stage, whose animation fires it later.
TEST_F(PsiAttack, AChargedAttackLetGoInFirstPersonOnlyReleasesTheStatus) {
    const struct {
        const char* name;
        bool firstPerson;
    } cases[] = {{"third person", false}, {"first person", true}};
    for (const auto& c : cases) {
        fxPsiStatusEnd(st());
        playerSetMovemode(r_, PLAYER_MOVE_NORMAL);
        r_->moveModeTimer = 0;
        r_->flags = c.firstPerson ? r_->flags | 0x2000000u : r_->flags & ~0x2000000u;
        psi_->alternate = 0;
        psi_->energy = 1.0f;
        ASSERT_EQ(attack(1), 1u) << c.name;
        EXPECT_EQ(r_->moveMode == PLAYER_MOVE_CHANNEL, !c.firstPerson) << c.name << ": the channel";
        st()->stage = 2;  // charged
        attack(0);
        EXPECT_EQ(st()->stage, c.firstPerson ? 5 : 2) << c.name << ": the status";
        EXPECT_EQ(r_->moveModeTimer == 5, !c.firstPerson) << c.name << ": the channel's released stage";
        EXPECT_EQ(r_->moveMode == PLAYER_MOVE_CHANNEL, !c.firstPerson) << c.name;
    }
    r_->flags &= ~0x2000000u;
}

TEST_F(PsiAttack, ABlastNeedsLevelTwoAndGivesTheEnergyBackWhenLetGo) {
    psi_->alternate = 1;
    psi_->energy = 1.0f;
    EXPECT_EQ(attack(1), 0u) << "level 1: no blast";
    EXPECT_EQ(st()->stage, 0);
    psi_->level[PSI_ATTACK] = 2;
    psi_->energy = 0.54f;
    EXPECT_EQ(attack(1), 0u) << "0.5 x 1.08 is the least";
    psi_->energy = 0.55f;
    EXPECT_EQ(attack(1), 1u);
    EXPECT_EQ(st()->kind, PSIFX_KIND_BLAST);
    EXPECT_EQ(r_->moveModeTimer, 6);
    for (i32 i = 0; i < 30; ++i) attack(2);
    EXPECT_NEAR(psi_->energy, 0.55f - 31.0f * 0.5f / 60.0f, 1e-4f) << "0.5 a second";
    attack(0);
    EXPECT_FLOAT_EQ(psi_->energy, 0.55f) << "the saved energy comes back";
    EXPECT_FALSE(fxPsiStatusCharging(st()));
}

TEST_F(PsiAttack, AChargeThatRunsTheEnergyOutEnds) {
    psi_->energy = 0.5f;
    ASSERT_EQ(attack(1), 1u);
    psi_->energy = 0.001f;
    EXPECT_EQ(attack(2), 0u);
    EXPECT_FALSE(fxPsiStatusCharging(st()));
}

TEST_F(PsiAttack, OutsideTheStanceAChargeIsCancelledAndRefunded) {
    psi_->energy = 0.8f;
    ASSERT_EQ(attack(1), 1u);
    attack(2);
    r_->aiming = 0;
    EXPECT_EQ(attack(2), 0u);
    EXPECT_FLOAT_EQ(psi_->energy, 0.8f);
    EXPECT_EQ(st()->stage, 0);
}

// ---- Projection ---------------------------------------------------------------------------------

class PsiProjection : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        start(2);
        r0_ = playerGet(0);
        r1_ = playerGet(1);
        ASSERT_NE(r0_, nullptr);
        ASSERT_NE(r1_, nullptr);
        psi_ = &r0_->psi;
        psi_->level[PSI_PROJECTION] = 1;
        psiSelectPower(psi_, PSI_PROJECTION);
        gameTicks = 1;
        gameTicksF = 1.0f;
    }
    void TearDown() override {
        ctrlMapPad(0, 0);
        ctrlMapPad(1, 4);
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    u32 step(i32 event) {
        currentPlayer = r0_;
        return psiProjection(psi_, event, psiPowerDef(PSI_PROJECTION));
    }
    static ChrRecord* firstLiveGuard() {
        for (i32 i = playerGetCount(); i < chrRecordCount(); ++i)
            if (chrRecords()[i].obj && chrRecords()[i].obj->health > 0.0f) return &chrRecords()[i];
        return nullptr;
    }
    // The copy's return begun and run to its end.
    void returnFromCopy() {
        psiPossessBeginReturn(r0_, r1_);
        for (i32 i = 0; i < 300 && psi_->state != 0; ++i) {
            fxPsiUpdate();
            step(0);
        }
    }
    PlayerRecord* r0_ = nullptr;
    PlayerRecord* r1_ = nullptr;
    PsiState* psi_ = nullptr;
};

TEST_F(PsiProjection, ThePlayerLeavesItsBodyAndComesBack) {
    ASSERT_EQ(r1_->moveMode, PLAYER_MOVE_REMOTE);
    EXPECT_EQ(step(1), 1u);
    EXPECT_TRUE(r1_->flags2 & PLAYER_FLAG2_SPIRIT);
    EXPECT_EQ(r0_->moveMode, PLAYER_MOVE_BODY_LEFT);
    EXPECT_EQ(r1_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(ctrlPadMap[0], 4u) << "the human's controller moved to record 1";
    EXPECT_EQ(ctrlPadMap[1], 0u);
    EXPECT_TRUE(animIsCurrent(r0_->chrProp, 973));
    EXPECT_EQ(r1_->psi.heldClock, static_cast<i32>(gameLevelTicks)) << "a held button gives no new press";
    const f32 e = psi_->energy;
    // While the leaving animation plays the pad shakes by the rise of the body's power status.
    PsiFxStatus* own = fxPsiStatusOfProp(r0_->chrProp);
    ASSERT_NE(own, nullptr);
    const f32 rise = own->intensity;
    own->intensity = 0.5f;
    ASSERT_NE(playerGetActive(), nullptr);
    const i32 pad = static_cast<i32>(playerGetActive()->controller);
    const u32 vibration = g_profiles[0].options[PROFILE_OPT_VIBRATION];
    g_profiles[0].options[PROFILE_OPT_VIBRATION] = 1;
    ctrlSetRumble(pad, 0);
    step(2);
    EXPECT_EQ(ctrlGetRumble(pad), 64) << "64 x sin(pi x 0.5)";
    g_profiles[0].options[PROFILE_OPT_VIBRATION] = vibration;
    own->intensity = rise;
    EXPECT_LE(psi_->energy, e) << "the reserve drains out of body";
    // A new press starts the return; once it completes the records and the controllers are as
    // before.
    step(1);
    for (i32 i = 0; i < 300 && r1_->moveMode != PLAYER_MOVE_REMOTE; ++i) {
        fxPsiUpdate();  // the return effect's ramp
        step(0);
    }
    EXPECT_EQ(r1_->moveMode, PLAYER_MOVE_REMOTE);
    EXPECT_FALSE(r1_->flags2 & PLAYER_FLAG2_SPIRIT);
    EXPECT_EQ(r0_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(ctrlPadMap[0], 0u);
    EXPECT_EQ(ctrlPadMap[1], 4u);
    EXPECT_EQ(psi_->state, 0);
}

// A spirit that cannot be made refuses the press: record 1 keeps its character, the controllers
// and the power's state stay as they were.
TEST_F(PsiProjection, ASpiritThatCannotBeMadeRefusesThePress) {
    ChrRecord* c0 = chrRecordOf(r0_->chrProp);
    ASSERT_NE(c0, nullptr);
    PropRecord* partner = r1_->chrProp.get();
    const u32 pad0 = ctrlPadMap[0], pad1 = ctrlPadMap[1];
    const i32 body = c0->body;
    c0->body = -1;  // no body to make the spirit from
    step(1);
    c0->body = body;
    EXPECT_EQ(psi_->state, 0);
    EXPECT_EQ(r1_->chrProp.get(), partner) << "record 1's character was not freed";
    EXPECT_EQ(r1_->moveMode, PLAYER_MOVE_REMOTE);
    EXPECT_EQ(r0_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(ctrlPadMap[0], pad0);
    EXPECT_EQ(ctrlPadMap[1], pad1);
    EXPECT_FALSE(r1_->flags2 & PLAYER_FLAG2_SPIRIT);
}

TEST_F(PsiProjection, ACrouchedPlayerLeavesWithTheCrouchedAnimations) {
    r0_->flags |= PLAYER_FLAG_CROUCH;
    step(1);
    EXPECT_TRUE(animIsCurrent(r0_->chrProp, 977));
    EXPECT_TRUE(animIsCurrent(r1_->chrProp, 980));
    EXPECT_TRUE(r0_->flags & PLAYER_FLAG_CROUCH);
}

// A script cutscene's double takes over the projection look the player shows only while the
// spirit is the active player: shown while the power waits, held (by the script) while the body
// is left or a copy taken; the double's end takes the look away again.
TEST_F(PsiProjection, ACutscenesDoubleTakesTheProjectionLookOnlyWhileTheSpiritIsActive) {
    ChrRecord* guard = firstLiveGuard();
    ASSERT_NE(guard, nullptr);
    PropRecord* d = guard->obj.get();  // stands in for the double: any character record
    PsiFxStatus* s = fxPsiStatusOfProp(d);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(playerGetActive(), r0_);
    fxPsiProjectionToDouble(d);
    EXPECT_EQ(s->kind, PSIFX_KIND_NONE) << "the body is the active player: nothing to hand on";
    step(1);
    playerFrameHandOver();  // as the frame does: the spirit, awake, takes the view
    ASSERT_EQ(playerGetActive(), r1_) << "the spirit took the view";
    const i32 state = psi_->state;
    const i32 power = psi_->power;
    const struct {
        const char* name;
        i32 power, state;
        i32 kind;
        bool script;
    } cases[] = {
        // Waiting first: the script's hold stays on the record once set (the release after the
        // stop finds no projection).
        {"waiting", PSI_PROJECTION, 0, PSIFX_KIND_PROJECTION, false},
        {"a copy being taken", PSI_PROJECTION, 1, PSIFX_KIND_PROJECTION, true},
        {"out of the body", PSI_PROJECTION, 2, PSIFX_KIND_PROJECTION, true},
        {"another power chosen", PSI_ATTACK, 2, PSIFX_KIND_NONE, false},
    };
    for (const auto& c : cases) {
        fxPsiProjectionFromDouble(d);
        ASSERT_EQ(s->kind, PSIFX_KIND_NONE) << c.name;
        psi_->power = c.power, psi_->state = c.state;
        fxPsiProjectionToDouble(d);
        psi_->power = power, psi_->state = state;
        EXPECT_EQ(s->kind, c.kind) << c.name;
        if (c.kind == PSIFX_KIND_PROJECTION) {
            EXPECT_EQ((s->flags & PSIFX_SCRIPT) != 0, c.script) << c.name;
            EXPECT_EQ(s->stage, 1) << c.name;
            EXPECT_EQ(s->level, 1.0f) << c.name;
            EXPECT_EQ(s->intensity, 1.0f) << c.name;
        }
    }
    // The double's end: the look is gone.
    psi_->state = 2;
    fxPsiProjectionToDouble(d);
    psi_->state = state;
    fxPsiProjectionFromDouble(d);
    EXPECT_EQ(s->kind, PSIFX_KIND_NONE);
    EXPECT_EQ(s->stage, 0);
    EXPECT_EQ(s->intensity, 0.0f);
    EXPECT_EQ(s->level, 0.0f);
    r0_->view = r1_->view;  // the view back with the body, as the return would give it
    r0_->view->followObject = r0_->chrProp;
    r1_->view = nullptr;
}

TEST_F(PsiProjection, PossessionNeedsACharacterTarget) {
    step(1);
    ASSERT_TRUE(r1_->flags2 & PLAYER_FLAG2_SPIRIT);
    currentPlayer = r0_;
    PropRecord* notChr = nullptr;
    PropRecord* a = propGetArray();
    for (i32 i = 0; i < PROP_MAX && !notChr; ++i)
        if (propIsLive(&a[i]) && a[i].type == 1) notChr = &a[i];
    ASSERT_NE(notChr, nullptr);
    playerSetPowerTarget(notChr);
    EXPECT_FALSE(psiPossessStart(r0_, r1_));
    EXPECT_EQ(psi_->state, 0);
}

// Possession from the spirit: the copy stands in for guard A with its body, skin, health and
// inventory, the guard hidden; when the copy comes back the guard stands where the copy stood with
// the copy's health, and a copy that died kills the guard.
TEST_F(PsiProjection, APossessedGuardIsGivenBackWhereItsCopyStoodOrKilledWithIt) {
    const struct {
        const char* name;
        f32 copyHealth;
        bool killed;
    } cases[] = {{"the copy lives", 0.7f, false}, {"the copy died", 0.0f, true}};
    for (const auto& c : cases) {
        ChrRecord* guard = firstLiveGuard();
        ASSERT_NE(guard, nullptr) << c.name;
        PropRecord* g = guard->obj.get();
        psi_->state = 0;
        step(1);
        ASSERT_TRUE(r1_->flags2 & PLAYER_FLAG2_SPIRIT) << c.name;
        currentPlayer = r0_;
        playerSetPowerTarget(g);
        ASSERT_NE(g->model.get(), nullptr) << c.name;
        g->model->gunPose.aimYawTarget = 12.5f;  // the guard's aim, part-way round
        guard->skillValue = 3.5f, guard->fallStartHeight = 2.25f, guard->overlayAnim = 611;
        guard->footprints[0] = 4, guard->footprints[1] = 9;
        EXPECT_EQ(chrRecordOf(r1_->chrProp.get())->skillValue, damagePlayerSkillValue()) << c.name << ": the spirit's";
        ASSERT_TRUE(psiPossessStart(r0_, r1_)) << c.name;
        EXPECT_EQ(psi_->state, 1) << c.name;
        EXPECT_EQ(psi_->possessedHandle, g->handle) << c.name;
        EXPECT_TRUE(psiIsTargetChr(g)) << c.name;
        PropRecord* copy = r1_->chrProp.get();
        ChrRecord* cc = chrRecordOf(copy);
        ASSERT_NE(cc, nullptr) << c.name;
        EXPECT_EQ(cc->body, guard->body) << c.name;
        EXPECT_EQ(cc->variant, guard->variant) << c.name << ": the guard's skin";
        EXPECT_EQ(copy->health, g->health) << c.name;
        EXPECT_FALSE(g->flags & PROP_FLAG_VISIBLE) << c.name << ": the guard is hidden";
        EXPECT_EQ(ctrlPadMap[0], 4u) << c.name << ": the human drives the copy";
        const ModelInstance* gm = g->model.get();
        const ModelInstance* cm = copy->model.get();
        ASSERT_TRUE(gm && cm) << c.name;
        EXPECT_EQ(std::memcmp(&cm->overlay, &gm->overlay, sizeof cm->overlay), 0) << c.name << ": the upper-body layer";
        EXPECT_EQ(cm->gunPose.aimYawTarget, 12.5f) << c.name << ": the aiming pose goes on";
        EXPECT_TRUE(cm->gunPose.masterFlags & (0x2 | 0x4)) << c.name << ": and blends in";
        EXPECT_EQ(cc->weapon, guard->weapon) << c.name;
        EXPECT_EQ(cc->skillValue, 3.5f) << c.name << ": the guard's words as they are";
        EXPECT_EQ(cc->fallStartHeight, 2.25f) << c.name;
        EXPECT_EQ(cc->overlayAnim, 611) << c.name;
        EXPECT_EQ(cc->footprints[0], 4) << c.name;
        EXPECT_EQ(cc->footprints[1], 9) << c.name;
        EXPECT_EQ(cc->showGunRequest, 1u) << c.name << ": the held gun shown at once";
        // The copy walks a little, takes its wounds, and the return runs to its end.
        copy->position[0] += 0.5f;
        copy->health = c.copyHealth;
        cc->footprints[0] = 6, cc->footprints[1] = 2;  // its steps counted on
        const f32 x = copy->position[0];
        returnFromCopy();
        EXPECT_EQ(psi_->state, 0) << c.name;
        EXPECT_EQ(psi_->possessedHandle, 0u) << c.name;
        EXPECT_EQ(ctrlPadMap[0], 0u) << c.name << ": the human drives the body again";
        EXPECT_NEAR(g->position[0], x, 1e-3f) << c.name << ": where the copy stood";
        EXPECT_EQ(g->health, c.copyHealth) << c.name;
        EXPECT_EQ((guard->flags1 & 0x100000u) != 0, c.killed) << c.name;
        EXPECT_EQ(guard->footprints[0], 6) << c.name << ": the footsteps go on from the copy's";
        EXPECT_EQ(guard->footprints[1], 2) << c.name;
        if (!c.killed) {
            EXPECT_TRUE(g->flags & PROP_FLAG_VISIBLE) << c.name;
        }
    }
}

// A guard whose gun is of a kind let go on possession drops it before the copy is made: neither
// the guard nor its copy holds it then.
TEST_F(PsiProjection, APossessedGuardLetsGoOfAGunOfTheDroppedKind) {
    const struct {
        const char* name;
        bool dropped;
    } cases[] = {{"a gun of the kind", true}, {"another gun", false}};
    for (const auto& c : cases) {
        ChrRecord* guard = firstLiveGuard();
        ASSERT_NE(guard, nullptr) << c.name;
        constexpr i32 GUN = 1;  // held in hand A as weapon row 1
        GunDef* def = gunDefForTests(GUN);
        ASSERT_NE(def, nullptr);
        const u32 flags = def->flags;
        if (c.dropped) def->flags |= 0x10000u;
        else def->flags &= ~0x10000u;
        guard->handA.gun = GUN;
        guard->weapon = 1;
        guard->gunOwned[1] = 1;
        psi_->state = 0;
        step(1);
        ASSERT_TRUE(r1_->flags2 & PLAYER_FLAG2_SPIRIT) << c.name;
        currentPlayer = r0_;
        playerSetPowerTarget(guard->obj.get());
        const bool taken = psiPossessStart(r0_, r1_);
        def->flags = flags;
        ASSERT_TRUE(taken) << c.name;
        EXPECT_EQ(guard->handA.gun == GUN, !c.dropped) << c.name;
        EXPECT_EQ(guard->weapon == 1, !c.dropped) << c.name;
        const ChrRecord* cc = chrRecordOf(r1_->chrProp.get());
        ASSERT_NE(cc, nullptr) << c.name;
        EXPECT_EQ(cc->weapon == 1, !c.dropped) << c.name << ": the copy holds what the guard kept";
        returnFromCopy();
        ASSERT_EQ(psi_->state, 0) << c.name;
    }
}

// The door of the store room, the one the power may swing.
PropRecord* propStoreDoor() {
    constexpr u32 STORE_DOOR_TAG = 'S' | 'T' << 8 | 'R' << 16 | '1' << 24;
    PropRecord* a = propGetArray();
    for (i32 i = 0; i < PROP_MAX; ++i)
        if (propIsLive(&a[i]) && doorOf(&a[i]) && doorOf(&a[i])->linkId == STORE_DOOR_TAG) return &a[i];
    return nullptr;
}

// Every word the copy takes from the guard, set on the guard to values no spawn gives, for a guard
// standing and one caught part-way down a fall. The fall's start then reaches the copy's landing:
// the drop it reports is measured from where the guard's fall began.
TEST_F(PsiProjection, TheCopyStartsWithTheGuardsCharacterWordsAndLandsFromItsFall) {
    const ChrRecord* c0 = chrRecordOf(r0_->chrProp.get());
    ASSERT_NE(c0, nullptr);
    const struct {
        const char* name;
        f32 verticalSpeed;
        f32 fallFrom;  // above the floor height given
    } cases[] = {{"standing", 0.0f, 0.0f}, {"falling", -0.15f, 4.0f}};
    for (const auto& k : cases) {
        ChrRecord* guard = firstLiveGuard();
        ASSERT_NE(guard, nullptr) << k.name;
        PropRecord* g = guard->obj.get();
        psi_->state = 0;
        step(1);  // the spirit leaves
        ASSERT_TRUE(r1_->flags2 & PLAYER_FLAG2_SPIRIT) << k.name;
        currentPlayer = r0_;
        playerSetPowerTarget(g);
        // The player's own floor face is one the guard's record never held.
        chrProbeFloor(r0_->chrProp.get());
        void* otherFloor = c0->floor.get();
        ASSERT_NE(otherFloor, nullptr) << k.name;
        ASSERT_NE(otherFloor, guard->floor.get()) << k.name;
        guard->skillValue = 2.75f;
        guard->fallSpeed = k.verticalSpeed;
        guard->floor = otherFloor;
        guard->floorHeight = 0.625f;
        guard->fallStartHeight = 0.625f + k.fallFrom;
        guard->footprints[0] = 7, guard->footprints[1] = 3;
        guard->overlayAnim = 517;
        guard->showGunRequest = 0;
        ASSERT_TRUE(psiPossessStart(r0_, r1_)) << k.name;
        PropRecord* copy = r1_->chrProp.get();
        ASSERT_NE(copy, nullptr) << k.name;
        ASSERT_NE(copy, g) << k.name;
        const ChrRecord* cc = chrRecordOf(copy);
        ASSERT_NE(cc, nullptr) << k.name;
        EXPECT_EQ(cc->skillValue, 2.75f) << k.name;
        EXPECT_EQ(cc->fallSpeed, k.verticalSpeed) << k.name;
        EXPECT_EQ(cc->floor.get(), otherFloor) << k.name;
        EXPECT_EQ(cc->floorHeight, 0.625f) << k.name;
        EXPECT_EQ(cc->fallStartHeight, 0.625f + k.fallFrom) << k.name;
        EXPECT_EQ(cc->footprints[0], 7) << k.name;
        EXPECT_EQ(cc->footprints[1], 3) << k.name;
        EXPECT_EQ(cc->overlayAnim, 517) << k.name;
        EXPECT_EQ(cc->showGunRequest, 1u) << k.name << ": the gun shown at once";
        EXPECT_EQ(cc->curPad, guard->curPad) << k.name;
        // The copy's landing reads the fall that began on the guard.
        currentPlayer = r1_;
        const f32 health = copy->health;
        EXPECT_FLOAT_EQ(playerLand(), k.fallFrom) << k.name;
        EXPECT_EQ(copy->health, health) << k.name << ": no harm below six units";
        returnFromCopy();  // back to the body for the next case
        ASSERT_EQ(psi_->state, 0) << k.name;
        g->health = g->maxHealth;
    }
}

// The door follows the owner's input: the stick's axis 3 of the owner's pad in third person, its
// look offset in first person. The primary record's input, the other way, never reaches it.
TEST_F(PsiProjection, AGrippedDoorIsPushedByItsOwnersInputNotThePrimaryPlayers) {
    PropRecord* door = propStoreDoor();
    ASSERT_NE(door, nullptr);
    DoorRecord* d = doorOf(door);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(playerGetPrimary(), r0_);
    CtrlRecord* primaryPad = &ctrlRecords[ctrlPadMap[r0_->controller]];
    CtrlRecord* ownerPad = &ctrlRecords[ctrlPadMap[r1_->controller]];
    ASSERT_NE(primaryPad, ownerPad);
    const struct {
        const char* name;
        bool firstPerson;
        f32 owner;    // the owner's stick axis or look offset
        f32 primary;  // the primary's, the other way
    } cases[] = {{"third person, stick", false, 1.0f, -1.0f},
                 {"third person, the other way", false, -1.0f, 1.0f},
                 {"first person, look", true, 0.5f, -1.0f}};
    for (const auto& k : cases) {
        d->fraction = 0.0f;
        d->flags &= ~DOOR_LOCKED;
        door->tkStrength = 0.02f;
        const u32 saved0 = r0_->flags, saved1 = r1_->flags;
        if (k.firstPerson) {
            r1_->flags |= FIRST_PERSON_FLAG;
            r0_->flags |= FIRST_PERSON_FLAG;
        }
        r1_->lookOffset[0] = k.firstPerson ? k.owner : 0.0f;
        r0_->lookOffset[0] = k.firstPerson ? k.primary : 0.0f;
        ownerPad->axis[3] = k.firstPerson ? 0.0f : k.owner;
        primaryPad->axis[3] = k.firstPerson ? 0.0f : k.primary;
        psiTkGrabDoor(door, r1_);
        EXPECT_FLOAT_EQ(d->fraction, k.owner * 0.02f) << k.name;
        EXPECT_EQ(d->state, DOOR_CLOSING) << k.name;
        r0_->flags = saved0, r1_->flags = saved1;
        r0_->lookOffset[0] = r1_->lookOffset[0] = 0.0f;
        ownerPad->axis[3] = primaryPad->axis[3] = 0.0f;
    }
    d->fraction = 0.0f;
}

}  // namespace

// ---- Faults ---------------------------------------------------------------------------------------

namespace {

TEST_F(PsiAttack, WithOnePlayerRecordProjectionDoesNothing) {
    psi_->level[PSI_PROJECTION] = 1;
    psiSelectPower(psi_, PSI_PROJECTION);
    const u32 pad0 = ctrlPadMap[0], pad1 = ctrlPadMap[1];
    currentPlayer = r_;
    EXPECT_EQ(psiProjection(psi_, 1, psiPowerDef(PSI_PROJECTION)), 0u);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(ctrlPadMap[0], pad0);
    EXPECT_EQ(ctrlPadMap[1], pad1);
}

TEST_F(PsiAttack, TheThrowsAimSkipsACharacterAtItsOwnCentreAndTheBodilessHoldDoesNothing) {
    ChrRecord* g = &chrRecords()[1];
    ASSERT_NE(g->obj.get(), nullptr);
    const PropRecord* o = g->obj.get();
    const Vector3 at = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
                        o->position[2] + o->centreOffset[2]};
    const Vector3 dir = {1.0f, 0.0f, 0.0f};
    EXPECT_NE(psiTkFindAimTarget(&at, &dir, 10.0f, 0.707f), o) << "no direction to it from its own centre";
    static PropRecord loose;
    loose = PropRecord{};
    loose.tkStrength = 0.02f;
    const Vector3 to = {1.0f, 2.0f, 3.0f};
    psiTkMovePropTo(&loose, &to, 1, 0.6f);
    psiTkDecayBody(&loose, 0);
    EXPECT_EQ(loose.position[1], 0.0f) << "without a body nothing is pushed";
    EXPECT_LT(loose.tkStrength, 0.02f);
}

}  // namespace
