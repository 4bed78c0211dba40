// The effect-object pool: recycling by type and by pool, owner slots, purges, the update's
// delay, ramp, end of life and camera bits, and what the constructors make.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/fxobjint.h"
#include "fxtest.h"

namespace {

// The tests make effect objects through their constructors, step them with the fixture's update
// and read back the pool's records, live counts and extra blocks. An update of n ticks advances 60
// ticks a second, and a step sets the camera bits that visibility is read from. A constructor may
// be given the address of an owner slot, through which the pool writes null when the object goes,
// and it returns null when it can make nothing. Details such as counts and room limits depend on
// the number of players, which players() sets before the objects are made.
const Vector3 AT = {5, 1, 5};

class FxPool : public FxFixture {};

TEST_F(FxPool, AFullTypeRecyclesItsOldestAndNullsItsOwner) {
    // The pool writes null through a slot's address when its object goes, so a slot has to outlive
    // its object.
    static Ptr32<FxObject> slots[16];
    Ptr32<FxObject> puff = fxObjCreateType2(nullptr, &AT);
    for (i32 i = 0; i < 15; ++i) slots[i] = fxObjCreateType0(&slots[i], &AT, nullptr);
    EXPECT_EQ(fxObjLiveCount(0), 15);
    FxObject* oldest = slots[0];
    EXPECT_EQ(fxObjOldestOfType(0), oldest);
    slots[15] = fxObjCreateType0(&slots[15], &AT, nullptr);
    EXPECT_EQ(slots[0].get(), nullptr) << "the recycled object's owner sees null";
    for (i32 i = 1; i < 16; ++i) EXPECT_NE(slots[i].get(), nullptr) << i;
    EXPECT_EQ(slots[15].get(), oldest) << "the record is reused";
    EXPECT_EQ(fxObjLiveCount(0), 15);
    EXPECT_EQ(puff->type, 2) << "other types are untouched";
    EXPECT_EQ(fxObjLiveCount(2), 1);
}

TEST_F(FxPool, AFullPoolRecyclesTheOldestOfTheLowestTypeInUse) {
    // These five are the oldest objects in the pool, so choosing by age alone would recycle one of
    // them. Row 18 files them under type 17. With 10 sparks and 85 of type 1 they make 100, the
    // whole pool, and the sparks stay under their own limit of 15.
    for (i32 i = 0; i < 5; ++i) fxObjCreateType16(nullptr, 18, 0, &AT, nullptr, 0.0f);
    FxObject* firstSpark = fxObjCreateType0(nullptr, &AT, nullptr);
    for (i32 i = 1; i < 10; ++i) fxObjCreateType0(nullptr, &AT, nullptr);
    for (i32 i = 0; i < 85; ++i) ASSERT_NE(fxObjCreateType1(nullptr, 0, &AT, nullptr), nullptr);
    i32 live = 0;
    for (i32 t = 0; t < FX_TYPE_COUNT; ++t) live += fxObjLiveCount(t);
    ASSERT_EQ(live, FX_POOL_SIZE);
    FxObject* o = fxObjCreateType28(nullptr, 0, &AT, nullptr, 0xFFFF);
    EXPECT_EQ(o, firstSpark) << "the oldest type-0 object goes before any type-16 one";
    EXPECT_EQ(fxObjLiveCount(0), 9);
    EXPECT_EQ(fxObjLiveCount(17), 5) << "row 18 is additive";
    EXPECT_EQ(fxObjLiveCount(28), 1);
}

TEST_F(FxPool, ADestroyInsideAStepKeepsTheWalk) {
    FxObject* timers[3];
    for (FxObject*& t : timers) {
        t = fxObjCreateType34(nullptr, 0, &AT, nullptr, 0xFFFF);
        // A countdown of 0 ends on the first tick, since a timer goes once its countdown is below
        // 0. All three are therefore destroyed from inside their own step, and the walk has to
        // reach the next object even though the current one is gone.
        fxObjType34Release(t, 0.0f, 1.0f);
    }
    FxObject* waiting = fxObjCreateType34(nullptr, 0, &AT, nullptr, 0xFFFF);
    update();
    EXPECT_EQ(fxObjLiveCount(34), 1) << "each released timer destroyed itself in the same walk";
    EXPECT_EQ(fxObjNewestOfType(34), waiting);
}

// The extra record lies in a purgeable block. When the heap takes that block back, the object
// cannot go on without it, so it is destroyed and its slot is nulled like any other owner's.
TEST_F(FxPool, APurgeOfTheExtraRecordDestroysTheObject) {
    static Ptr32<FxObject> slot;
    slot = fxObjCreateType26(&slot, 1, &AT);
    ASSERT_NE(slot.get(), nullptr);
    memDynamicRestart();  // every purgeable block goes, its owner told
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_FALSE(fxObjTypeHasLive(26));
}

TEST_F(FxPool, WithoutAnExtraRecordAConstructorMakesNothing) {
    // Permanent blocks fill the heap before any purgeable one exists.
    while (memDynamicAlloc(4096, 2, nullptr, nullptr)) {
    }
    // The large blocks leave gaps smaller than 4096 bytes; the small ones fill these until no
    // extra record fits.
    while (memDynamicAlloc(64, 2, nullptr, nullptr)) {
    }
    static Ptr32<FxObject> slot;
    EXPECT_EQ(fxObjCreateType0(&slot, &AT, nullptr), nullptr);
    EXPECT_EQ(fxObjCreateType27(&slot, 8, &AT), nullptr);
    EXPECT_EQ(slot.get(), nullptr);
    // A constructor that fails for want of memory has to give back the pool record it took, or the
    // type would count an object that nobody can reach.
    for (i32 t = 0; t < FX_TYPE_COUNT; ++t) EXPECT_EQ(fxObjLiveCount(t), 0) << t;
}

TEST_F(FxPool, RowsKindsAndRowNumbersOutsideTheirTablesMakeNothing) {
    const Vector3 v = {0, 0, 1};
    EXPECT_EQ(fxObjCreateType16(nullptr, -1, 0, &AT, nullptr, 0), nullptr);
    EXPECT_EQ(fxObjCreateType16(nullptr, FX_PRESET_ROWS, 0, &AT, nullptr, 0), nullptr);
    // Row 136 is the last one, so 137 is the first number past the table.
    EXPECT_EQ(fxObjCreateType3(nullptr, 137, 0, &AT, &v, 0xFFFF), nullptr);
    EXPECT_EQ(fxObjCreateType26(nullptr, 19, &AT), nullptr);
    EXPECT_EQ(fxObjCreateType27(nullptr, -1, &AT), nullptr);
    EXPECT_EQ(fxObjCreateType1(nullptr, 3, &AT, nullptr), nullptr);
    EXPECT_EQ(fxObjCreateType28(nullptr, 3, &AT, &v, 0xFFFF), nullptr);
    EXPECT_EQ(fxObjCreateType12(nullptr, 4, &AT, &v, 0xFFFF), nullptr);
    EXPECT_EQ(fxObjCreateType13(nullptr, 0, 4, &AT, &v, 0xFFFF), nullptr);
    for (i32 t = 0; t < FX_TYPE_COUNT; ++t) EXPECT_EQ(fxObjLiveCount(t), 0) << t;
    EXPECT_NE(fxObjCreateType16(nullptr, 136, 0, &AT, nullptr, 0), nullptr) << "the last row is a row";
}

// ---- Update -------------------------------------------------------------------------------------

TEST_F(FxPool, AStartDelayHidesTheObjectAndThenRestartsItsAge) {
    FxObject* o = fxObjCreateType2(nullptr, &AT);
    fxObjSetStartDelay(o, 0.5f);
    update(15);  // 0.25 s
    EXPECT_FALSE(fxObjIsVisible(o, 1));
    // While the delay runs, the age counts the wait. When it reaches the delay of 0.5 s, both are
    // set to 0 and the object's own life begins.
    EXPECT_FLOAT_EQ(o->age, 0.25f);
    update(15);
    EXPECT_EQ(o->startDelay, 0.0f);
    EXPECT_EQ(o->age, 0.0f) << "the object starts now";
    EXPECT_TRUE(fxObjIsVisible(o, 1));
}

TEST_F(FxPool, TheRampReachesZeroAtTheEndOfTheLifetime) {
    FxObject* o = fxObjCreateType2(nullptr, &AT);  // 2 s, destroyed at the end
    o->flags |= FXF_RAMP;
    fxObjSetRate(o, 100.0f);
    for (i32 i = 0; i < 60; ++i) update();
    EXPECT_NEAR(o->rate, 50.0f, 0.5f) << "linear: half way at half the life";
    // One tick of 1/60 s brings the age to 1.995 s. The line alone would still give 100 * 0.005 /
    // 2 = 0.25 there, so an exact 0 shows the cut-off before the end.
    o->age = 2.0f - 0.005f - 1.0f / 60.0f;
    update();
    EXPECT_EQ(o->rate, 0.0f) << "within the last 0.01 s";
    // A rate is held between 0 and FX_RATE_MAX: -5 becomes 0 and 500 becomes the maximum.
    for (f32 r : {-5.0f, 500.0f}) {
        fxObjSetRate(o, r);
        EXPECT_EQ(o->rate, r < 0 ? 0.0f : FX_RATE_MAX);
    }
}

TEST_F(FxPool, AnObjectMadeAfterTheUpdateWaitsForTheNextOne) {
    update();
    FxObject* o = fxObjCreateType0(nullptr, &AT, nullptr);
    // The camera bits are set by the update, so a new object has none until the next one runs.
    EXPECT_FALSE(fxObjIsVisible(o, 1));
    update();
    EXPECT_TRUE(fxObjIsVisible(o, 1));
}

TEST_F(FxPool, CameraBitsComeFromTheRoomsOfRoomLimitedObjects) {
    // With a single player this constructor would not limit the object to its rooms, and there
    // would be no room test to see.
    players(2);
    FxObject* o = fxObjCreateType26(nullptr, 1, &AT);
    ASSERT_TRUE(o->flags & FXF_ROOMS);
    ASSERT_GE(o->roomCount, 1);
    EXPECT_EQ(o->rooms[0], 1);
    cam->flags |= CAM_FLAG_IN_USE | CAM_FLAG_ENABLED;
    const u32 bit = 1u << cam->index;
    std::memset(cam->roomVisible, 0, sizeof cam->roomVisible);
    update();
    EXPECT_EQ(o->flags & FXF_CAMERA_BITS, 0u);
    EXPECT_FALSE(fxObjIsVisible(o, bit));
    cam->roomVisible[1] = 1;
    update();
    EXPECT_EQ(o->flags & FXF_CAMERA_BITS, bit);
    EXPECT_TRUE(fxObjIsVisible(o, bit));
    FxObject* free = fxObjCreateType13(nullptr, 0, 0, &AT, nullptr, 0xFFFF);
    update();
    // All the bits are set, also those of cameras that are not in use.
    EXPECT_EQ(free->flags & FXF_CAMERA_BITS, FXF_CAMERA_BITS) << "not room-limited: every camera";
}

// ---- Constructors -------------------------------------------------------------------------------

TEST_F(FxPool, CountsFollowTheDetailFactor) {
    // The row is looked up by its count, so the test does not depend on where it stands in the
    // table.
    i32 row17 = -1;
    for (i32 r = 0; r < FX_PRESET_ROWS && row17 < 0; ++r)
        if (fxPresets[r].count == 17) row17 = r;
    ASSERT_GE(row17, 0);
    struct Case {
        i32 players, mode;
        f32 detail;
        i32 sparks, burst, puffs;
    };
    // Each count is the full one times the detail, cut down to a whole number: 46 * 0.8 = 36.8
    // gives 36, and 17 * 0.25 = 4.25 gives 4. A detail of 0 still makes an object, with a count of
    // 0.
    const Case cases[] = {
        {1, 2, 1.0f, 46, 17, 5}, {2, 2, 0.8f, 36, 13, 4}, {3, 2, 0.0f, 0, 0, 0},
        {2, 1, 0.5f, 23, 8, 2},  {4, 1, 0.25f, 11, 4, 1},
    };
    for (const Case& c : cases) {
        players(c.players, c.mode);
        EXPECT_FLOAT_EQ(fxDetailFactor, c.detail) << c.players;
        EXPECT_EQ(fxObjCreateType0(nullptr, &AT, nullptr)->count, c.sparks) << c.players;
        EXPECT_EQ(fxObjCreateType16(nullptr, row17, 0, &AT, nullptr, 0)->count, c.burst) << c.players;
        EXPECT_EQ(fxObjCreateType2(nullptr, &AT)->count, c.puffs) << c.players;
    }
    // This relies on the last case above having left the factor at 0.25.
    players(5, 1);
    EXPECT_FLOAT_EQ(fxDetailFactor, 0.25f) << "other counts keep the factor";
}

TEST_F(FxPool, ObjectsWithoutParticlesStillAgeOut) {
    // Three players in mode 2 give a detail of 0, so the object has no particles. Its end has to
    // come from its age, or it would hold its pool record for good.
    players(3, 2);
    FxObject* o = fxObjCreateType2(nullptr, &AT);
    EXPECT_EQ(o->count, 0);
    update(60);
    EXPECT_TRUE(fxObjTypeHasLive(2));
    update(60);
    EXPECT_FALSE(fxObjTypeHasLive(2)) << "gone at 2 s";
}

TEST_F(FxPool, ThePresetsBlendPicksThePairsType) {
    ASSERT_EQ(fxPresets[124].blend, 2);
    ASSERT_EQ(fxPresets[28].blend, 1);
    // The row's blend decides the type, not the constructor's number. The first constructor gives
    // 16 for blend 1 and 17 for blend 2; the second gives 6 and 7 for the same blends, and 8 for
    // blend 0.
    EXPECT_EQ(fxObjCreateType16(nullptr, 124, 0, &AT, nullptr, 0)->type, 17);
    EXPECT_EQ(fxObjCreateType16(nullptr, 28, 0, &AT, nullptr, 0)->type, 16);
    EXPECT_EQ(fxObjCreateType7(nullptr, 28, 0, &AT, nullptr, 0)->type, 6);
    EXPECT_EQ(fxObjCreateType7(nullptr, 124, 0, &AT, nullptr, 0)->type, 7);
    EXPECT_EQ(fxObjCreateType7(nullptr, 136, 0, &AT, nullptr, 0)->type, 8) << "blend 0";
}

TEST_F(FxPool, RoomsOnlyWithMoreThanOnePlayer) {
    for (i32 n : {1, 2}) {
        players(n);
        const std::vector<FxObject*> made = {
            fxObjCreateType0(nullptr, &AT, nullptr), fxObjCreateType1(nullptr, 1, &AT, nullptr),
            fxObjCreateType2(nullptr, &AT), fxObjCreateType26(nullptr, 1, &AT), fxObjCreateType27(nullptr, 8, &AT)};
        for (FxObject* o : made) {
            // The limit follows the number of players at the time of creation, and the room list
            // is filled only when the flag is set.
            EXPECT_EQ((o->flags & FXF_ROOMS) != 0, n > 1) << "type " << o->type << ", players " << n;
            EXPECT_EQ(o->roomCount > 0, n > 1) << o->type;
        }
    }
}

TEST_F(FxPool, ACallersBiasReplacesThePresets) {
    FxObject* own = fxObjCreateType16(nullptr, 28, 0, &AT, nullptr, 0);
    EXPECT_EQ(own->spreadBias.x, fxPresets[28].spreadBias[0]);
    EXPECT_EQ(own->spreadBias.z, fxPresets[28].spreadBias[2]);
    const Vector3 up = {0, 1, 0};
    FxObject* rising = fxObjCreateType16(nullptr, 28, 0, &AT, &up, 0);
    // Each axis gets base + spread * (r - 0.5 + bias), with r random from 0 to 1. A bias of 1 on y
    // makes the factor run from 0.5 to 1.5, so every particle rises; a bias of 0 on x leaves it
    // between -0.5 and 0.5.
    for (i32 i = 0; i < 200; ++i) {
        const Vector3 v = fxObjDrawVelocity(rising);
        ASSERT_GE(v.y, fxPresets[28].velocity[1] + 0.5f * fxPresets[28].velocitySpread[1] - 1e-5f);
        ASSERT_LE(std::fabs(v.x), 0.5f * fxPresets[28].velocitySpread[0] + 1e-5f);
    }
}

TEST_F(FxPool, BoundsCoverTheReachAndKeepTheOrigin) {
    players(2);
    FxObject* f = fxObjCreateType26(nullptr, 1, &AT);
    const f32 want26[6] = {AT.x - 1.7f, AT.y - 1.7f, AT.z - 1.7f, AT.x + 1.7f, AT.y + 1.7f, AT.z + 1.7f};
    for (i32 k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(f->bounds[k], want26[k]) << k;
    // Row 18: 0.7 s, base (0, 3, 0), spread (7, 6, 7), bias (0, 1, 0), gravity -17.
    FxObject* b = fxObjCreateType16(nullptr, 18, FXF_ROOMS, &AT, nullptr, 0);
    // Sideways, half the spread of 7 over 0.7 s is 2.45, plus a margin of 0.5 gives 2.95. Upwards,
    // the fastest particle has 3 + 1.5 * 6 = 12, so 8.4 + 0.5 = 8.9. Downwards, the fall is
    // counted as 17 * 0.7 * 0.7 = 8.33 plus the margin, with nothing taken off for the upward
    // speed.
    const f32 want16[6] = {AT.x - 2.95f, AT.y - 0.49f * 17 - 0.5f, AT.z - 2.95f, AT.x + 2.95f, AT.y + 8.9f, AT.z + 2.95f};
    for (i32 k = 0; k < 6; ++k) EXPECT_NEAR(b->bounds[k], want16[k], 1e-4f) << k;
    FxObject* floored = fxObjCreateType16(nullptr, 18, FXF_ROOMS | FXF_FLOOR, &AT, nullptr, 0.25f);
    // With FXF_FLOOR the bottom no longer comes from the fall but from the 0.25 passed in.
    EXPECT_FLOAT_EQ(floored->bounds[1], -0.25f);
    // Sparks that can only rise still keep their origin inside.
    const Vector3 up = {0.5f, 2.0f, 0.5f};
    FxObject* s = fxObjCreateType0(nullptr, &AT, &up);
    // Bounds hold the three minima and then the three maxima, so 1 and 4 are the y limits.
    EXPECT_LE(s->bounds[1], AT.y);
    EXPECT_GE(s->bounds[4], AT.y);
}

TEST_F(FxPool, CountsAreHeldToTheirRecords) {
    const Vector3 end = {15, 2, 5};
    // Fifty strands are asked for, but the arc has a fixed array of slots inside the extra block.
    // A larger count would make later steps run past its end.
    FxObject* beam = fxObjCreateType33(nullptr, 0, &AT, &end, 0x7F7F7F7F, 0x7F7F7F7F, 50, 0xFFFF);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(reinterpret_cast<FxBeamRecord*>(beam->extra.get())->arc.slots, static_cast<u32>(FXDRAW_ARC_SLOTS));
    EXPECT_LE(sizeof(FxBeamRecord), fxObjTypes[33].extraBytes);
    EXPECT_EQ(fxObjCreateType27(nullptr, 8, &AT)->count, FX_CLOUD_PUFFS);
    EXPECT_EQ(fxObjCreateType28(nullptr, 0, &AT, nullptr, 0xFFFF)->count, FXDRAW_SMOKE_MAX);
    EXPECT_EQ(sizeof(FxSparkRecord), fxObjTypes[0].extraBytes) << "a full burst fits its block";
}

TEST_F(FxPool, AZeroVelocityGivesNoJumpAndZeroAxes) {
    const Vector3 zero = {0, 0, 0};
    // A zero vector cannot be brought to unit length, so all three axes stay zero instead of
    // becoming NaN.
    FxObject* bolt = fxObjCreateType13(nullptr, 0, 1, &AT, &zero, 0xFFFF);
    const FxFlashRecord* r = reinterpret_cast<FxFlashRecord*>(bolt->extra.get());
    for (const Vector3* v : {&r->direction, &r->sideA, &r->sideB}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
    const Vector3 down = {0, -0.2f, 0};
    fxObjSetType13Direction(bolt, &down);
    EXPECT_FLOAT_EQ(r->direction.y, -1.0f);
    // Straight down crossed with the x axis lies along z, so the side axis has length 1 and no y
    // part.
    EXPECT_FLOAT_EQ(r->sideA.x * r->sideA.x + r->sideA.y * r->sideA.y + r->sideA.z * r->sideA.z, 1.0f);
    EXPECT_FLOAT_EQ(r->sideA.y, 0.0f) << "|y| above 0.707 crosses with the x axis";
    FxObject* tracer = fxObjCreateType12(nullptr, 0, &AT, &zero, 0xFFFF);
    update();
    EXPECT_EQ(tracer->position.x, AT.x);
    EXPECT_EQ(tracer->position.y, AT.y);
    EXPECT_FALSE(std::isnan(reinterpret_cast<FxTracerRecord*>(tracer->extra.get())->distance));
}

TEST_F(FxPool, ATracerJumpsAheadOnceThenMovesByItsVelocity) {
    const Vector3 v = {0.1f, 0, 0};
    FxObject* t = fxObjCreateType12(nullptr, 0, &AT, &v, 0xFFFF);
    update();
    const f32 jump = t->position.x - AT.x;
    // The first update moves the tracer only by a jump of at most 0.5 along its direction. After
    // that the velocity counts per tick: two ticks at 0.1 add 0.2.
    EXPECT_GE(jump, 0.0f);
    EXPECT_LE(jump, 0.5f);
    update(2);
    EXPECT_NEAR(t->position.x - AT.x, jump + 0.2f, 1e-5f);
    EXPECT_NEAR(reinterpret_cast<FxTracerRecord*>(t->extra.get())->distance, jump + 0.2f, 1e-5f);
}

TEST_F(FxPool, ATimerEndsAfterItsCountdown) {
    FxObject* t = fxObjCreateType34(nullptr, 0, &AT, nullptr, 0xFFFF);
    update(120);
    EXPECT_TRUE(fxObjTypeHasLive(34)) << "a timer that is not released stays";
    fxObjType34Release(t, 0.5f, 1.0f);
    // If this release counted, the timer would still be running when the test ends.
    fxObjType34Release(t, 9.0f, 1.0f);  // a second release is ignored
    update(15);
    update(15);  // exactly 0.5 s: the countdown is at 0, not below
    EXPECT_TRUE(fxObjTypeHasLive(34));
    // The value shrinks by 0.98 per update call, not per tick: two calls of 15 ticks give 0.98
    // squared.
    EXPECT_NEAR(reinterpret_cast<FxTimerRecord*>(t->extra.get())->value, 0.98f * 0.98f, 1e-6f);
    update();
    EXPECT_FALSE(fxObjTypeHasLive(34));
}

TEST_F(FxPool, StrandsBowOutOverSevenTenthsOfASecond) {
    const Vector3 end = {15, 1, 5};
    FxObject* beam = fxObjCreateType33(nullptr, 0, &AT, &end, 0x7F7F7F7F, 0x407F7F7F, 4, 0xFFFF);
    const FxBeamRecord* r = reinterpret_cast<FxBeamRecord*>(beam->extra.get());
    EXPECT_EQ(r->arc.slot[0].count, 3u);
    EXPECT_EQ(r->arc.slot[1].count, static_cast<u32>(FX_STRAND_POINTS));
    // 42 ticks are 0.7 s.
    for (i32 i = 0; i < 42; ++i) update();
    const FxArcSlot& s = r->arc.slot[1];
    f32 furthest = 0.0f;
    // The beam runs along x at a constant y and z, so the offsets in y and z measure how far a
    // point has left its line.
    for (u32 i = 0; i < s.count; ++i) furthest = std::fmax(furthest, std::fabs(s.points[i].position.y - AT.y) +
                                                                        std::fabs(s.points[i].position.z - AT.z));
    EXPECT_GT(furthest, 0.05f) << "the strand left the beam line";
    EXPECT_EQ(s.points[0].alpha, 0u);
    // The alpha rises from 0 at the strand's tip to the 0x40 in the top byte of the second colour,
    // with half of it at the point between.
    EXPECT_EQ(s.points[1].alpha, 0x20u);
    EXPECT_EQ(s.points[2].alpha, 0x40u);
}

TEST_F(FxPool, ChunksAreHeldToTheCallersMaximum) {
    const Vector3 v = {0, 1, 0};
    ASSERT_EQ(fxPresets[93].count, 32);
    FxObject* o = fxObjCreateType9(nullptr, 93, 158, 0, 0, &v, &AT, 0.5f, 0.0f, 3, 0.0f, 0x7F7F7F7Fu);
    ASSERT_NE(o, nullptr);
    // The preset asks for 32 chunks, but the caller's limit of 3 is lower and wins.
    EXPECT_EQ(o->count, 3);
    EXPECT_TRUE(o->flags & FXF_ROOMS) << "chunks always keep their rooms";
    EXPECT_FLOAT_EQ(o->bounds[0], AT.x - 0.5f);
    EXPECT_FLOAT_EQ(o->bounds[5], AT.z + 0.5f);
}

TEST_F(FxPool, MovingABurstMovesItsParticlesBoundsAndRooms) {
    FxObject* o = fxObjCreateType16(nullptr, 28, FXF_ROOMS, &AT, nullptr, 0.0f);
    // Only two particles are set by hand, each four floats long with x first, so the count is cut
    // to match them.
    o->count = 2;
    f32* p = reinterpret_cast<f32*>(o->extra.get());
    p[0] = AT.x;
    p[4] = AT.x + 1;
    const f32 minX = o->bounds[0];
    // x becomes 25, which lies in room 3.
    const Vector3 to = {AT.x + 20, AT.y + 1, AT.z};
    fxObjMoveTo(o, &to);
    // Particles are kept in world coordinates, so a move has to shift every one by the same offset
    // as the object.
    EXPECT_FLOAT_EQ(p[0], AT.x + 20);
    EXPECT_FLOAT_EQ(p[4], AT.x + 21);
    EXPECT_FLOAT_EQ(o->bounds[0], minX + 20);
    EXPECT_EQ(o->position.x, to.x);
    bool room3 = false;
    for (i32 i = 0; i < o->roomCount; ++i) room3 |= o->rooms[i] == 3;
    EXPECT_TRUE(room3) << "the rooms follow";
    EXPECT_EQ(fxObjAllEmitted(o), 1) << "not a trail";
}

TEST_F(FxPool, InstancesTakeTheirOwnCameraBits) {
    static FxObjInstance inst[2];
    inst[0] = FxObjInstance{};
    inst[1] = FxObjInstance{};
    // The chain is linked through the instances themselves. The first is free of rooms and the
    // second is limited to room 2, so the two can differ under the same camera.
    inst[0].next = &inst[1];
    inst[1].flags = FXF_ROOMS;
    inst[1].roomCount = 1;
    inst[1].rooms[0] = 2;
    FxObject* o = fxObjCreateType16(nullptr, 28, 0, &AT, nullptr, 0.0f);
    fxObjSetInstances(o, &inst[0]);
    cam->flags |= CAM_FLAG_IN_USE | CAM_FLAG_ENABLED;
    std::memset(cam->roomVisible, 0, sizeof cam->roomVisible);
    const u32 bit = 1u << cam->index;
    EXPECT_FALSE(fxObjInstanceIsVisible(o, &inst[0], bit)) << "not updated yet";
    update();
    EXPECT_TRUE(fxObjInstanceIsVisible(o, &inst[0], bit));
    EXPECT_FALSE(fxObjInstanceIsVisible(o, &inst[1], bit)) << "its room is not seen";
    cam->roomVisible[2] = 1;
    update();
    EXPECT_TRUE(fxObjInstanceIsVisible(o, &inst[1], bit));
    // The delay takes effect at once, without an update, although the instance still has its
    // camera bit.
    fxObjSetStartDelay(o, 1.0f);
    EXPECT_FALSE(fxObjInstanceIsVisible(o, &inst[0], bit)) << "a waiting object hides its instances";
}

}  // namespace
