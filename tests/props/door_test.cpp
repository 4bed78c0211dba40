// Doors on a model fixture: the speed profile, the four states and what activation does to
// them, the lock rules by side and character, the model matrix by kind, the pool's limit,
// and cupboard panels.
#include "props/proplevel_fixture.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/time.h"
#include "model/ob.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/swing.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr i32 DEF_DOOR = 30;
constexpr i32 DEF_CHR = 40;
constexpr i32 DEF_CUPBOARD = 31;

// A door row with the words the tests set.
struct DoorRow {
    u32 w[31] = {};
    DoorRow() {
        w[3] = 8;
        w[5] = static_cast<u32>(-5);
        f(6, 1.0f);
        w[7] = static_cast<u32>(-1);
        f(10, 0.05f);  // 3 per second
        f(25, -1.0f);
        f(26, -1.0f);
    }
    DoorRow& f(i32 i, f32 v) {
        std::memcpy(&w[i], &v, 4);
        return *this;
    }
    DoorRow& i(i32 i, u32 v) {
        w[i] = v;
        return *this;
    }
};

class Doors : public PropLevelFixture {
protected:
    void SetUp() override {
        PropLevelFixture::SetUp();
        doorMake();
        cupboardMake();
        doorPoolAlloc();
        cupboardAlloc();
        model_ = makeModel(5, 0, 5);
        for (i32 k = 0; k < 5; ++k) obPart(model_, k)->bone = static_cast<i8>(k);
        obPart(model_, 1)->sibling = 2;
        static ModelPoint points[2];
        points[0] = ModelPoint{{-1.0f, 0.0f, 0.0f}, {}};
        points[1] = ModelPoint{{1.0f, 0.0f, 0.0f}, {}};
        obPart(model_, 0)->points = points;
        obPart(model_, 0)->pointCount = 2;
        propDefSetModel(DEF_DOOR, model_);
        propGetDef(DEF_DOOR)->type = 4;
        propGetDef(DEF_CUPBOARD)->type = PROP_TYPE_CUPBOARD;
        propDefSetModel(DEF_CUPBOARD, model_);
        gameTicks = 1;
        gameTicksF = 1.0f;
        gameLevelTicks = 1000;
    }
    PropRecord* door(const DoorRow& row, const f32* at = nullptr, f32 yaw = 0.0f) {
        const DoorCreateArg arg = {row.w, 0};
        const f32 origin[3] = {0, 0, 0}, rot[3] = {0, yaw, 0};
        PropRecord* p = propCreateOfType(4, DEF_DOOR, at ? at : origin, rot, &arg, 0, 0);
        EXPECT_NE(p, nullptr);
        return p;
    }
    PropRecord* chr(f32 x, f32 z) {
        const f32 at[3] = {x, 0, z};
        PropRecord* p = propCreateOfType(8, DEF_CHR, at, nullptr, nullptr, 0, 0);
        EXPECT_NE(p, nullptr);
        return p;
    }
    static void frame(PropRecord* p, i32 n = 1) {
        for (i32 k = 0; k < n; ++k) {
            ++gameLevelTicks;
            doorUpdate(p);
        }
    }
    // Frames until the door reaches a state, at most `limit`; the count, or -1.
    static i32 until(PropRecord* p, i32 state, i32 limit = 2000) {
        for (i32 k = 1; k <= limit; ++k) {
            frame(p);
            if (doorOf(p)->state == state) return k;
        }
        return -1;
    }
    ModelHeader* model_ = nullptr;
};

TEST_F(Doors, CreatedFromItsRowWithDefaults) {
    DoorRow row;
    row.i(0, 0x31524F44).i(8, DOOR_LOCKED | DOOR_STARTOPEN).i(12, 7).i(14, 9).f(29, 0.01f);
    PropRecord* p = door(row);
    DoorRecord* d = doorOf(p);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(doorFindById(0x31524F44), d);
    EXPECT_EQ(doorGetPropById(0x31524F44), p);
    EXPECT_EQ(doorGetObject(d), p);
    EXPECT_FLOAT_EQ(d->maxSpeed, 3.0f);
    EXPECT_FLOAT_EQ(d->minSpeed, 0.6f);
    EXPECT_FLOAT_EQ(d->openTime, 4.0f);
    EXPECT_FLOAT_EQ(d->autoRange, 4.0f);
    EXPECT_FLOAT_EQ(d->value, 8.0f);
    EXPECT_EQ(d->state, DOOR_OPEN);               // STARTOPEN, then cleared
    EXPECT_FLOAT_EQ(d->fraction, 1.0f);
    EXPECT_FALSE(d->flags & DOOR_STARTOPEN);
    EXPECT_EQ(p->rotationMode, 2);
    EXPECT_EQ(p->flags & 0x4000u, 0x4000u);      // collides: no GEOMETRYCOLLISIONS
    EXPECT_NE(propGetCallback(p, PROP_CALLBACK_USE), nullptr);
    EXPECT_EQ(d->link, -1);
    EXPECT_STREQ(g_doorFlagNames[30], "JUSTUNLOCKED ");
    // An automatic door is not used by hand.
    PropRecord* a = door(DoorRow().i(8, DOOR_AUTOOPEN));
    EXPECT_EQ(propGetCallback(a, PROP_CALLBACK_USE), nullptr);
}

// The pool holds 45 doors: the 46th has no record and every call passes it by.
TEST_F(Doors, TheFortySixthDoorIsRefused) {
    for (i32 k = 0; k < DOOR_POOL_SIZE; ++k) ASSERT_NE(doorOf(door(DoorRow())), nullptr) << k;
    PropRecord* extra = door(DoorRow());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->ext.get(), nullptr);
    EXPECT_EQ(doorCount(), DOOR_POOL_SIZE);
    doorOpen(extra, 1);
    EXPECT_EQ(doorActivate(extra, nullptr), 0);
    frame(extra, 3);
    EXPECT_FALSE(doorIsOpen(extra));
    EXPECT_FALSE(doorIsClosed(extra));
}

TEST_F(Doors, SpeedProfile) {
    // No brake, no acceleration: at max speed all the way, stopping exactly on the target.
    PropRecord* plain = door(DoorRow());
    doorActivate(plain, nullptr);
    EXPECT_EQ(until(plain, DOOR_OPEN), 20);  // 20 frames of 0.05, the first on the activation's update
    EXPECT_FLOAT_EQ(doorOf(plain)->fraction, 1.0f);
    EXPECT_FLOAT_EQ(doorOf(plain)->speed, 0.0f);

    // Acceleration from the minimum: |max - min| / accelTime per second.
    PropRecord* ramp = door(DoorRow().f(29, 0.01f).f(27, 1.0f));
    DoorRecord* r = doorOf(ramp);
    doorOpen(ramp, 0);
    frame(ramp);
    EXPECT_FLOAT_EQ(r->speed, 0.6f);
    frame(ramp);
    EXPECT_NEAR(r->speed, 0.64f, 1e-5f);
    frame(ramp);
    EXPECT_NEAR(r->speed, 0.68f, 1e-5f);

    // A brake slows the door near its end, never below the minimum.
    PropRecord* braked = door(DoorRow().f(29, 0.01f).f(28, 0.3f));
    DoorRecord* b = doorOf(braked);
    doorOpen(braked, 0);
    f32 last = 0.0f;
    bool slowed = false;
    while (b->state == DOOR_OPENING) {
        frame(braked);
        if (b->state != DOOR_OPENING) break;
        if (b->fraction > 0.6f) {
            EXPECT_LE(b->speed, 3.0f);
            EXPECT_GE(b->speed, 0.6f - 1e-5f);
            if (b->speed < last) slowed = true;
        }
        last = b->speed;
    }
    EXPECT_TRUE(slowed);
    EXPECT_FLOAT_EQ(b->fraction, 1.0f);

    // A slamming door gains 0.12 per frame while it closes.
    PropRecord* slam = door(DoorRow().i(8, DOOR_SLAMSHUT | DOOR_STARTOPEN));
    DoorRecord* s = doorOf(slam);
    doorClose(slam);
    frame(slam);
    EXPECT_NEAR(s->speed, 0.12f, 1e-6f);
    frame(slam);
    EXPECT_NEAR(s->speed, 0.24f, 1e-6f);
    EXPECT_NEAR(s->fraction, 1.0f - (0.12f + 0.24f) / 60.0f, 1e-5f);
}

TEST_F(Doors, AnOpenDoorClosesAfterItsOpenTimeUnlessKeptOpen) {
    struct Case {
        u32 flags;
        bool closes;
    };
    for (const Case c : {Case{0, true}, Case{DOOR_HASBUTTON, false}, Case{DOOR_STAYOPEN, false}, Case{DOOR_NOAUTO, false}}) {
        PropRecord* p = door(DoorRow().i(8, c.flags));
        doorActivate(p, nullptr);
        ASSERT_EQ(until(p, DOOR_OPEN), 20) << c.flags;
        // 4 seconds: the frame after the timer passes 240 ticks starts the close.
        frame(p, 240);
        EXPECT_EQ(doorOf(p)->state, DOOR_OPEN) << c.flags;
        frame(p);
        EXPECT_EQ(doorOf(p)->state, c.closes ? DOOR_CLOSING : DOOR_OPEN) << c.flags;
    }
}

TEST_F(Doors, ActivationTakesEffectOnTheNextUpdate) {
    // Activation reverses a move in progress.
    PropRecord* p = door(DoorRow());
    DoorRecord* d = doorOf(p);
    EXPECT_EQ(doorActivate(p, nullptr), 1);
    EXPECT_EQ(d->state, DOOR_CLOSED);
    frame(p, 5);
    EXPECT_EQ(d->state, DOOR_OPENING);
    const f32 at = d->fraction;
    doorActivate(p, nullptr);
    frame(p);
    EXPECT_EQ(d->state, DOOR_CLOSING);
    EXPECT_LT(d->fraction, at);
    doorActivate(p, nullptr);
    frame(p);
    EXPECT_EQ(d->state, DOOR_OPENING);

    // An automatic door activated again while open starts its four seconds again.
    PropRecord* a = door(DoorRow().i(8, DOOR_AUTOOPEN));
    doorActivate(a, nullptr);
    ASSERT_GT(until(a, DOOR_OPEN), 0);
    frame(a, 200);
    doorActivate(a, nullptr);
    frame(a);
    EXPECT_EQ(doorOf(a)->timer, 1);  // restarted, then this frame's tick
    frame(a, 200);
    EXPECT_EQ(doorOf(a)->state, DOOR_OPEN);

    // A door that locks when shut is locked again once it closes.
    PropRecord* l = door(DoorRow().i(8, DOOR_LOCKED | DOOR_LOCKWHENSHUT));
    DoorRecord* ld = doorOf(l);
    EXPECT_EQ(doorActivate(l, nullptr), 1);  // level code unlocks it
    EXPECT_FALSE(ld->flags & DOOR_LOCKED);
    EXPECT_TRUE(ld->flags & DOOR_JUSTUNLOCKED);
    ASSERT_GT(until(l, DOOR_OPEN), 0);
    doorClose(l);
    EXPECT_TRUE(ld->flags & DOOR_LOCKED);
    EXPECT_GT(until(l, DOOR_CLOSED), 0);
    EXPECT_FALSE(ld->flags & 0x4000000u & l->flags);
}

TEST_F(Doors, TheSoundDelayHoldsTheMove) {
    PropRecord* p = door(DoorRow().f(25, 0.5f));  // 30 ticks
    DoorRecord* d = doorOf(p);
    doorOpen(p, 1);
    frame(p, 30);
    EXPECT_FLOAT_EQ(d->fraction, 0.0f);
    EXPECT_EQ(d->timer, 30);
    frame(p);  // the timer passes the delay: still no move in this frame
    EXPECT_FLOAT_EQ(d->fraction, 0.0f);
    frame(p);
    EXPECT_NEAR(d->fraction, 0.05f, 1e-6f);
}

// Who a locked door lets through: the side rules, the AI rules and keys.
TEST_F(Doors, LockTable) {
    const f32 at[3] = {0, 0, 0};
    struct Case {
        u32 flags;
        i32 front, behind;
    };
    const Case cases[] = {
        {DOOR_LOCKED, 1, 1},
        {DOOR_LOCKED | DOOR_NOBACKLOCK, 1, 0},
        {DOOR_LOCKED | DOOR_NOFRONTLOCK, 0, 1},
        {DOOR_LOCKED | DOOR_NOBACKLOCK | DOOR_NOFRONTLOCK, 0, 0},
        {0, 0, 0},
    };
    PropRecord* inFront = chr(0, 2);   // the door faces +z
    PropRecord* behind = chr(0, -2);
    for (const Case& c : cases) {
        PropRecord* p = door(DoorRow().i(8, c.flags), at);
        EXPECT_EQ(doorIsLockedFor(p, inFront), c.front) << std::hex << c.flags;
        EXPECT_EQ(doorIsLockedFor(p, behind), c.behind) << std::hex << c.flags;
    }
    // The AI rules: always open even when locked; never open while closed.
    PropRecord* always = door(DoorRow().i(8, DOOR_LOCKED | DOOR_AI_ALWAYSOPEN));
    EXPECT_EQ(doorIsLockedFor(always, inFront), 0);
    PropRecord* never = door(DoorRow().i(8, DOOR_AI_NEVEROPEN));
    EXPECT_EQ(doorIsLockedFor(never, inFront), 1);
    doorOf(never)->state = DOOR_OPEN;
    EXPECT_EQ(doorIsLockedFor(never, inFront), 0);
    // The dummy door is always locked.
    EXPECT_EQ(doorIsLockedFor(door(DoorRow().i(3, DOOR_KIND_DUMMY)), inFront), 1);
    // A key frees a closed door only.
    static ChrRecord keeper;
    std::memset(&keeper, 0, sizeof keeper);
    chrInventoryReset(&keeper.inventory);
    ChrInventoryEntry* key = chrInventoryAllocEntry(&keeper.inventory);
    ASSERT_NE(key, nullptr);
    key->id = 77;
    PropRecord* carrier = chr(0, 2);
    carrier->ext = &keeper;
    PropRecord* keyed = door(DoorRow().i(8, DOOR_LOCKED).i(22, 77));
    EXPECT_TRUE(doorHasKey(keyed, carrier));
    EXPECT_EQ(doorIsLockedFor(keyed, carrier), 0);
    EXPECT_EQ(doorIsLockedFor(keyed, inFront), 1);
    doorOf(keyed)->state = DOOR_CLOSING;
    EXPECT_EQ(doorIsLockedFor(keyed, carrier), 1);
    // A refused character leaves the door as it is.
    doorOf(keyed)->state = DOOR_CLOSED;
    EXPECT_EQ(doorActivate(keyed, inFront), 0);
    EXPECT_FALSE(doorOf(keyed)->flags & DOOR_ACTIVATEDTHISFRAME);
}

TEST_F(Doors, BidirectionalDoorsOpenAwayFromTheCharacter) {
    PropRecord* p = door(DoorRow().i(3, 11).i(8, DOOR_BIDIRECTIONAL));
    doorActivate(p, chr(0, -2));
    EXPECT_TRUE(doorOf(p)->flags & DOOR_OPENAWAY);
    PropRecord* q = door(DoorRow().i(3, 11).i(8, DOOR_BIDIRECTIONAL | DOOR_OPENAWAY));
    doorActivate(q, chr(0, 2));
    EXPECT_FALSE(doorOf(q)->flags & DOOR_OPENAWAY);
}

// The model matrix of each kind on a five-part model (part 1's linked part is part 2; the
// pivot points at x = -1 and x = +1).
TEST_F(Doors, MatricesByKind) {
    static Matrix4 bones[5];
    auto build = [&](i32 kind, f32 fraction, u32 flags, f32 slide = 0.0f) {
        PropRecord* p = door(DoorRow().i(3, static_cast<u32>(kind)).i(8, flags).f(6, 0.5f).f(21, slide));
        doorOf(p)->fraction = fraction;
        for (Matrix4& m : bones) {
            mtxIdentity(&m);
            m.m[12] = 99.0f;  // untouched slots show
        }
        p->model->boneMatrices = reinterpret_cast<f32*>(bones);
        p->flags &= ~PROP_FLAG_POSED;
        EXPECT_EQ(doorBuildMatrix(p, 0), 1u) << kind;
        EXPECT_TRUE(p->flags & PROP_FLAG_POSED) << kind;
    };
    auto moved = [&](i32 part, f32 x, f32 y, f32 z) {
        EXPECT_NEAR(bones[part].m[12], x, 1e-5f) << part;
        EXPECT_NEAR(bones[part].m[13], y, 1e-5f) << part;
        EXPECT_NEAR(bones[part].m[14], z, 1e-5f) << part;
    };
    // Kind 0: every part moves +e along x.
    build(0, 0.5f, 0);
    for (i32 k = 0; k < 5; ++k) moved(k, 0.25f, 0, 0);
    // Kind 6 at 90 degrees: along x too.
    build(6, 1.0f, 0, 90.0f);
    moved(3, 0.5f, 0, 0);
    // Kind 8: part A -e, part B +e, the first part at rest.
    build(8, 1.0f, 0);
    moved(0, 0, 0, 0);
    moved(1, -0.5f, 0, 0);
    moved(2, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(bones[3].m[12], 99.0f);
    // Kind 11 with OPENAWAY: parts 1 and 2 turn about their pivots by -e and +e degrees;
    // a point on a pivot stays put.
    build(11, 1.0f, DOOR_OPENAWAY);
    {
        Matrix4 expect;
        const Vector3 y = {0, 1, 0}, pivot = {-1, 0, 0};
        mtxRotationAxisAtPoint(&expect, -0.5f * MATHS_DEG_TO_RAD, &y, &pivot);
        for (i32 k = 0; k < 16; ++k) EXPECT_NEAR(bones[1].m[k], expect.m[k], 1e-6f) << k;
        const f32 px = -1.0f * bones[2].m[0] + bones[2].m[12];
        EXPECT_NEAR(px, -1.0f + 0.0f, 0.02f);  // the second part turns about x = +1, not -1
        EXPECT_NEAR(1.0f * bones[2].m[0] + bones[2].m[12], 1.0f, 1e-5f);
    }
    // Kind 20: every part turns by the fraction in radians about y.
    build(20, 0.7f, 0);
    {
        Matrix4 expect;
        mtxRotationY(&expect, 0.7f);
        for (i32 p = 0; p < 5; ++p)
            for (i32 k = 0; k < 16; ++k) EXPECT_NEAR(bones[p].m[k], expect.m[k], 1e-6f);
    }
    // Kind 21: a tilt by acos(1 - f^2) with the lift along y.
    build(21, 0.5f, 0);
    moved(4, 0.5f * 0.5f * 0.5f, 0.5f * 0.25f, 0);
    // Kind 22: part 1 flips about x around the first pivot; the rest at rest.
    build(22, 1.0f, 0);
    EXPECT_NEAR(bones[1].m[5], -1.0f, 1e-5f);
    moved(0, 0, 0, 0);
    // Kind 24: parts 1-4 move -e, -2e, +2e, +e.
    build(24, 1.0f, 0);
    moved(1, -0.5f, 0, 0);
    moved(2, -1.0f, 0, 0);
    moved(3, 1.0f, 0, 0);
    moved(4, 0.5f, 0, 0);
    // Kinds 18, 19 and 23 build nothing.
    PropRecord* dummy = door(DoorRow().i(3, DOOR_KIND_DUMMY));
    dummy->model->boneMatrices = reinterpret_cast<f32*>(bones);
    dummy->flags &= ~PROP_FLAG_POSED;
    EXPECT_EQ(doorBuildMatrix(dummy, 0), 0u);
    EXPECT_FALSE(dummy->flags & PROP_FLAG_POSED);
}

TEST_F(Doors, QueriesAndPeeking) {
    PropRecord* p = door(DoorRow());
    EXPECT_TRUE(doorIsClosed(p));
    EXPECT_TRUE(doorIsShut(p));
    EXPECT_FALSE(doorIsOpen(p));
    EXPECT_TRUE(doorCanPeek(p, 1));
    EXPECT_FALSE(doorCanPeek(p, 0));
    doorOf(p)->state = DOOR_OPEN;
    EXPECT_TRUE(doorIsOpen(p));
    EXPECT_TRUE(doorCanPeek(p, 0));
    EXPECT_FALSE(doorIsClosed(nullptr));
    EXPECT_FALSE(doorIsOpen(nullptr));
    doorSetFlags(nullptr, DOOR_LOCKED);
    doorSetFlags(p, DOOR_LOCKED | DOOR_NOAUTO);
    doorClearFlags(p, DOOR_NOAUTO);
    EXPECT_EQ(doorOf(p)->flags, DOOR_LOCKED);
    doorSetLockedText(p, 1234);
    EXPECT_EQ(doorOf(p)->lockedText, 1234);
}

// A held door let go swings back at 0.5 rad/s and closes, locking with LOCKWHENSHUT.
TEST_F(Doors, AReleasedHeldDoorReturnsAndCloses) {
    PropRecord* p = door(DoorRow().i(3, DOOR_KIND_HELD).i(8, DOOR_LOCKWHENSHUT));
    DoorRecord* d = doorOf(p);
    d->state = DOOR_CLOSING;
    d->fraction = 0.6f;
    frame(p);
    EXPECT_NEAR(d->fraction, 0.6f - 1.0f / 120.0f, 1e-5f);
    const i32 n = until(p, DOOR_CLOSED, 200);
    EXPECT_NEAR(n, 71, 1);  // 0.6 rad at 1/120 per tick
    EXPECT_FLOAT_EQ(d->fraction, 0.0f);
    EXPECT_TRUE(d->flags & DOOR_LOCKED);
}

// ---- Cupboards --------------------------------------------------------------------------

class Cupboards : public Doors {
protected:
    PropRecord* cupboard(i32 kind = 1) {
        const f32 at[3] = {0, 0, 0};
        PropRecord* p = propCreateOfType(PROP_TYPE_CUPBOARD, DEF_CUPBOARD, at, nullptr, nullptr, 0, 0);
        EXPECT_NE(p, nullptr);
        if (!cupboardAttach(p, kind, 3, 4)) return p;
        propSetCallback(p, PROP_CALLBACK_USE, cupboardOpen);
        propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, cupboardIdleTick);
        return p;
    }
};

TEST_F(Cupboards, TheTwentyFirstIsRefused) {
    for (i32 k = 0; k < CUPBOARD_POOL_SIZE; ++k) ASSERT_NE(cupboardOf(cupboard()), nullptr) << k;
    PropRecord* extra = cupboard();
    EXPECT_EQ(cupboardOf(extra), nullptr);
    EXPECT_FALSE(cupboardCanUse(extra));
    cupboardOpen(extra, static_cast<i32>(chr(0, 1)->handle));
    cupboardUpdate(extra, 0);
    EXPECT_EQ(cupboardGetOccupant(extra), nullptr);
}

// A user that goes away leaves the cupboard released; the panel swings shut by itself and
// the cupboard is idle again.
TEST_F(Cupboards, ALostUserClosesIt) {
    PropRecord* p = cupboard();
    CupboardRecord* r = cupboardOf(p);
    PropRecord* c = chr(3, 3);
    EXPECT_TRUE(cupboardCanUse(p));
    cupboardOpen(p, static_cast<i32>(c->handle));
    EXPECT_EQ(r->state, CUPBOARD_OPENING);
    EXPECT_EQ(propGetCallback(p, PROP_CALLBACK_EARLY_UPDATE), cupboardUpdate);
    propFree(c);
    r->angle = -1.0f;
    r->speed = 0.02f;
    cupboardUpdate(p, 0);
    EXPECT_TRUE(r->flags & CUPBOARD_RELEASED);
    EXPECT_EQ(r->state, CUPBOARD_CLOSING);
    EXPECT_FALSE(cupboardCanUse(p));
    for (i32 k = 0; k < 100 && propGetCallback(p, PROP_CALLBACK_EARLY_UPDATE) == cupboardUpdate; ++k) cupboardUpdate(p, 0);
    EXPECT_EQ(propGetCallback(p, PROP_CALLBACK_EARLY_UPDATE), cupboardIdleTick);
    EXPECT_EQ(r->state, CUPBOARD_IDLE);
    EXPECT_FLOAT_EQ(r->angle, 0.0f);
    EXPECT_FALSE(r->flags & CUPBOARD_RELEASED);
    EXPECT_TRUE(cupboardCanUse(p));
}

TEST_F(Cupboards, ThePanelNeverOpensPastAQuarterTurn) {
    PropRecord* p = cupboard();
    CupboardRecord* r = cupboardOf(p);
    cupboardOpen(p, static_cast<i32>(chr(3, 3)->handle));
    cupboardForceOpen(p);
    r->angle = -1.56f;
    r->speed = -0.05f;  // the fastest the collision lets it turn
    cupboardUpdate(p, 0);
    EXPECT_FLOAT_EQ(r->angle, -1.5707964f);
    EXPECT_FLOAT_EQ(r->speed, 0.0f);
    // The matrix turns part 1 about the hinge by the angle (about y for kind 1).
    static Matrix4 bones[5];
    p->model->boneMatrices = reinterpret_cast<f32*>(bones);
    cupboardBuildMatrix(p, 0);
    Matrix4 expect;
    const Vector3 y = {0, 1, 0}, pivot = {-1, 0, 0};
    mtxRotationAxisAtPoint(&expect, r->angle, &y, &pivot);
    for (i32 k = 0; k < 16; ++k) EXPECT_NEAR(bones[1].m[k], expect.m[k], 1e-6f);
    for (i32 k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(bones[0].m[k], k % 5 == 0 ? 1.0f : 0.0f);
}

TEST_F(Cupboards, OccupantAndEnemyAnimations) {
    PropRecord* p = cupboard();
    PropRecord* c = chr(0, 0);
    cupboardSetOccupant(p, c);
    EXPECT_EQ(cupboardGetOccupant(p), c);
    EXPECT_EQ(cupboardOf(p)->occupancy, 1);
    cupboardOpen(p, static_cast<i32>(chr(1, 1)->handle));
    cupboardPullOut(p);
    EXPECT_TRUE(cupboardOf(p)->flags & CUPBOARD_PULLED_OUT);
    EXPECT_EQ(cupboardOf(p)->occupancy, 2);
    cupboardRelease(p);
    EXPECT_FALSE(cupboardOf(p)->flags & CUPBOARD_OCCUPIED);
    i32 grab = 0, pulled = 0, close = 0;
    cupboardEnemyAnims(p, &grab, &pulled, &close);
    EXPECT_EQ(grab, 528);
    EXPECT_EQ(pulled, 529);
    EXPECT_EQ(close, 527);
}

}  // namespace
