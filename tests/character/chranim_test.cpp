// The animation choice of characters: standing, locomotion, death, the gun pose rule and the
// melee reactions, read through the choices behind the play calls.
#include "character/chranim.h"

#include "anim/anim.h"
#include "character/chrfixture.h"
#include "character/chranimids.h"
#include "core/rand.h"
#include "model/obinstance.h"

namespace {

using namespace chranim;

// Spawns one character per test and keeps its object and its record. The tests ask the choice
// functions directly for an animation number, mostly from tables of rows. reset() returns the
// record to a neutral state between rows, so that a kind, behaviour bit or hand prop of one row
// cannot decide the next.
class ChrAnimChoice : public ChrSpawnTest {
protected:
    PropRecord* obj_ = nullptr;
    ChrRecord* c_ = nullptr;
    void SetUp() override {
        ChrSpawnTest::SetUp();
        obj_ = chrSpawn(0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0);
        // A fatal failure in SetUp keeps gtest from running the test body, which would use the
        // null object.
        ASSERT_NE(obj_, nullptr);
        c_ = rec(obj_);
        reset();
    }
    // Covers only fields of the character record. Values set on the object itself, such as its
    // definition, stay until the test ends.
    void reset() {
        c_->kind = 0x1;  // inside the no-kind mask: the plain rules
        c_->behaviour[0] = c_->behaviour[1] = 0;
        c_->altType = 0;
        c_->weapon = 0;
        c_->handB.gunProp = nullptr;
        c_->moveMode = CHR_MOVE_STANDING;
        c_->flags2 = 0;
    }
};

// Kind and behaviour are read together. Behaviour bit 1 puts the plain kind on alert, and a prop
// in the hand then changes the alert wait into the ready stance, as does bit 18 with another alt
// type. Kind 0x200 has a stand of its own only while behaviour bit 0 is set.
TEST_F(ChrAnimChoice, StandingByKindAndBehaviour) {
    struct Row {
        const char* name;
        u32 kind, behaviour, altType;
        bool handProp;
        i32 want;
    };
    const Row rows[] = {
        {"behaviour 13", 0x1, 1u << 13, 0, false, SHOOTPOSE},
        {"companion", 0x200000, 0, 0, false, COMPANION_STAND},
        {"sad", 0x800, 0, 0, false, STANDSAD},
        {"lying", 0x80, 0, 0, false, LUN_LAYIDLEC},
        {"lun", 0x10, 0, 0, false, LUN_BREATHB},
        {"small", 0x8, 0, 0, false, KIDSTAND},
        {"bit 30", 1u << 30, 0, 0, false, KIDSTAND},
        {"nsa in behaviour 0", 0x200, 1, 0, false, NSA_STAND_STILL},
        {"nsa", 0x200, 0, 0, false, STAND_J},
        {"gang", 0x100, 0, 0, false, STAND_J},
        {"alert unarmed", 0x1, 0x2, 0, false, ALERT_WAIT_},
        {"alert with a hand prop", 0x1, 0x2, 0, true, STND_READY},
        {"alert alt type", 0x1, 1u << 18, 1, false, STND_READY},
        {"melee kind", 0x400, 0, 0, false, ALERT_WAIT_},
        {"ape", 0x2000, 0, 0, false, APE_STANDCYCLE},
        {"no kind", 0x0, 0, 0, false, STAND_J},
        {"default", 0x40000, 0, 0, false, STAND_J},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reset();
        c_->kind = r.kind;
        c_->behaviour[0] = r.behaviour;
        c_->altType = r.altType;
        if (r.handProp) c_->handB.gunProp = obj_;
        EXPECT_EQ(chrStandAnimChoice(obj_), r.want);
    }
    // A null object is accepted and gives animation 0.
    EXPECT_EQ(chrStandAnimChoice(nullptr), 0);
}

TEST_F(ChrAnimChoice, GangIdlesByDefinition) {
    obj_->def = 52;
    EXPECT_EQ(chrGangIdleAnim(obj_, 0), GANGBREATHEIDLE);
    obj_->def = 53;
    EXPECT_EQ(chrGangIdleAnim(obj_, 0), STAND_J);
    obj_->def = 7;
    bool flick = false;
    // The flick is drawn at random, so a single call proves nothing; it has to turn up at least
    // once in 64 draws.
    for (int i = 0; i < 64; ++i) flick |= chrGangIdleAnim(obj_, 1) == GANGIDLEFLICK_;
    EXPECT_TRUE(flick);
}

// Behaviour bit 0 gives the plain kind the same melee run and walk that kind 0x400 has by itself.
// The run choice can also change the playback speed, which it does here for kind 0x200 only.
TEST_F(ChrAnimChoice, RunAndWalkByKind) {
    struct Row {
        u32 kind, behaviour;
        i32 run, walk;
        f32 speed;
    };
    const Row rows[] = {
        {0x1, 0, RUN, WALK, 1.0f},          {0x1, 1, MELEE_RUN, MELEE_WALK, 1.0f},
        {0x400, 0, MELEE_RUN, MELEE_WALK, 1.0f}, {0x200, 0, NSA_RUNCYCLE, NSA_WLKCYCLE, 0.8f},
        {0x800, 0, RUNSAD, WALKSAD, 1.0f},  {0x200000, 0, COMPANION_RUN, COMPANION_WALK, 1.0f},
        {0x4, 0, KIDRUN, KID_WALK, 1.0f},   {0x20, 0, LUN_RUNA, LUN_WALKD, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        reset();
        c_->kind = r.kind;
        c_->behaviour[0] = r.behaviour;
        f32 speed = 1.0f;
        EXPECT_EQ(chrRunAnimChoice(obj_, &speed), r.run);
        EXPECT_FLOAT_EQ(speed, r.speed);
        EXPECT_EQ(chrWalkAnimChoice(obj_), r.walk);
    }
}

// Falling comes first, then sitting, and only then what hit the character and where. The answer is
// either one animation, with group -1, or a group to draw from, with id 0. For the left leg the
// direction of the push chooses between two animations.
TEST_F(ChrAnimChoice, DeathByFallSeatAndHit) {
    DamageRecord d;
    damageInit(&d);
    d.victim = obj_;
    struct Row {
        const char* name;
        i32 projType, cls;
        bool front, falling, seated;
        i32 id, group;
    };
    const Row rows[] = {
        {"falling", 3, 1, false, true, false, LANDDIE, -1},
        {"seated", 3, 1, false, false, true, SITDEATH1, -1},
        {"headshot", 47, 4, false, false, false, HEADSHTDEATHFRNT, -1},
        {"body shot", 3, 2, false, false, false, 0, 29},
        {"punch", 0, 1, false, false, false, 0, 30},
        {"part 46", 46, 1, false, false, false, 0, 28},
        {"left leg from behind", 3, 5, false, false, false, LEFTLEGDEATH, -1},
        {"left leg in front", 3, 5, true, false, false, LEFTLEGFORWARD, -1},
        {"right leg", 3, 6, false, false, false, RIGHTLEGDEATH, -1},
    };
    static Vector3 push;  // records hold 32-bit pointers: low memory
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Needed in every row: the falling and seated bits are added with or, and both would
        // otherwise override the rows after them.
        reset();
        if (r.falling) c_->moveMode |= CHR_MOVE_FALLING;
        if (r.seated) c_->flags2 |= 1u << 15;
        d.projType = r.projType;
        d.hitClass = r.cls;
        push = r.front ? Vector3{0, 0, 1} : Vector3{0, 0, -1};
        d.push = &push;
        const ChrDeathChoice got = chrDeathAnimChoice(obj_, &d);
        EXPECT_EQ(got.id, r.id);
        EXPECT_EQ(got.group, r.group);
    }
    // Without a record: one of the plain deaths, at once (blend 0).
    reset();
    const ChrDeathChoice plain = chrDeathAnimChoice(obj_, nullptr);
    EXPECT_TRUE(plain.id == DEATHFACEDOWN1 || plain.id == DEATHFACEUP1 || plain.id == DEATHSIDE1) << plain.id;
    EXPECT_EQ(plain.blend, 0.0f);
}

// The lying idle leaves the body at 90 degrees and the hit animation starts at 30, so the new
// track is turned by 90 - 30 = 60 to keep the body from jumping. The old track gets the same angle
// with the opposite sign.
TEST_F(ChrAnimChoice, ALyingDeathKeepsTheHeadingItsLyingAnimationLeft) {
    // One-key stills: the lying idle's root ends turned 90 degrees, "lun_layhit" starts at 30.
    static i32 frames[1] = {0};
    static f32 idleYaw[1] = {1.5707964f}, hitYaw[1] = {0.5235988f};
    static AnimData idle, hit;
    const i32 IDLE = 129;
    for (AnimData* a : {&idle, &hit}) {
        *a = AnimData{};
        a->frameCount = 31;
        a->keyCount = 1;
        a->duration = 0.5f;
        a->keyFrames = frames;
    }
    idle.rootYaw = idleYaw;
    hit.rootYaw = hitYaw;
    animSetData(IDLE, &idle);
    animSetData(LUN_LAYHIT, &hit);
    animSetFlags(IDLE, 0, 0);
    animSetFlags(LUN_LAYHIT, 0, 0);
    // The class marks the current animation as lying, which is what leads the death choice to the
    // lying hit.
    animSetClass(IDLE, 2, 0);   // kind 2: lying
    ModelInstance* in = obj_->model.get();
    ASSERT_NE(in, nullptr);
    in->trackA = AnimTrack{};
    in->trackB = AnimTrack{};
    // The idle plays on track A and track B is empty, so the death animation is expected on B.
    in->trackA.animId = IDLE;
    DamageRecord d;
    damageInit(&d);
    d.victim = obj_;
    d.projType = 3;
    chrPlayDeathAnim(obj_, &d);
    EXPECT_EQ(in->trackB.animId, static_cast<u32>(LUN_LAYHIT));
    EXPECT_NEAR(in->trackB.yawOffset, 60.0f, 1e-3f);
    EXPECT_TRUE(in->trackB.flags & ANIMTRACK_YAW_ONCE);
    EXPECT_NEAR(in->trackA.yawOffset, -60.0f, 1e-3f);
    EXPECT_TRUE(in->trackA.flags & ANIMTRACK_ROOT_YAW);
    // The animation table is global. The entries are removed so that later tests do not find these
    // one-key stills or the lying class.
    animSetData(IDLE, nullptr);
    animSetData(LUN_LAYHIT, nullptr);
    animSetClass(IDLE, 0, 0);
}

// The pose needs bit 0 of the flags, a prop in the hand and a fitting bit in the last argument.
// There 0x8 is enough by itself, while 0x10 counts only if bit 2 of the flags is set too, which is
// why flags 5 pass and flags 1 do not.
TEST_F(ChrAnimChoice, GunPoseRule) {
    struct Row {
        u32 flags, f;
        bool handProp;
        bool want;
    };
    const Row rows[] = {
        {1, 0x8, true, true},  {0, 0x8, true, false}, {1, 0x8, false, false}, {1, 0x10, true, false},
        {5, 0x10, true, true}, {1, 0x0, true, false}, {1, 0x20, true, false},
    };
    for (const Row& r : rows) {
        // Packs both inputs into one number for the failure message: flags 5 with 0x10 reads 5016.
        SCOPED_TRACE(r.flags * 1000 + r.f);
        c_->handB.gunProp = r.handProp ? obj_ : nullptr;
        EXPECT_EQ(chrGunPoseWanted(c_, r.flags, r.f), r.want);
    }
}

// Hits from HIT1 on map to the reaction at the same offset from UGH1. A number without a reaction
// of its own, such as 0 or 9999, falls back to PUNCHHEADL.
TEST_F(ChrAnimChoice, MeleeReactions) {
    EXPECT_EQ(chrMeleeReactionAnim(PUNCH_STRAIGHT_LEFT), PUNCHHEADF);
    EXPECT_EQ(chrMeleeReactionAnim(HIT1 + 2), UGH1 + 2);
    EXPECT_EQ(chrMeleeReactionAnim(0), PUNCHHEADL);
    EXPECT_EQ(chrMeleeReactionAnim(9999), PUNCHHEADL);
    // This punch has two reactions drawn at random. Each of the 64 draws must be one of the two,
    // and both have to appear.
    bool a = false, b = false;
    for (int i = 0; i < 64; ++i) {
        const i32 r = chrMeleeReactionAnim(PUNCH_UP_RIGHT);
        ASSERT_TRUE(r == PUNCHHEADR || r == PUNCHHEADR2);
        (r == PUNCHHEADR ? a : b) = true;
    }
    EXPECT_TRUE(a && b);
}

}  // namespace
