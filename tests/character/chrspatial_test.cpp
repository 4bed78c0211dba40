// Ladders and their rungs, impact knocks, the route helpers of the character core: pad
// recovery, the waiting-spot shift and the zone-door rows.
#include "character/chrfixture.h"

#include "anim/anim.h"
#include "character/chranimids.h"
#include "character/chrwalk.h"
#include "enemy/aimovehelp.h"
#include "props/motion.h"
#include "world/edges.h"

#include <cmath>

namespace {

// A ladder wall of the level's ladders list: flag 0x20 in word 1, bottom in word 3 (A.y), top in
// word 6 (B.y).
struct Ladder {
    const WallEdge* e;
    Ladder(f32 b, f32 t) {
        const f32 a[3] = {0.5f, b, 0.0f}, c[3] = {-0.5f, t, 0.0f};
        e = edgeAdd(EDGE_LIST_LADDERS, 0, SPECIAL_WALL_LADDER, a, c);
    }
};

class ChrLadderTest : public ChrSpawnTest {
protected:
    void SetUp() override {
        ChrSpawnTest::SetUp();
        edgeClear();
    }
    void TearDown() override {
        edgeClear();
        ChrSpawnTest::TearDown();
    }
    // An AI character on the ladder with its box centre at c.
    PropRecord* climber(i32 slot, const Ladder& l, f32 c) {
        PropRecord* o = chrSpawn(0, 0, slot, 0, 0, 0, 0, 1001, 0, 0, 0);
        ChrRecord* chr = rec(o);
        chr->behaviour[0] = 1u << 31;
        chr->step = 2;
        chr->useBlock[0] = static_cast<u32>(reinterpret_cast<uptr>(l.e));
        o->position[1] = c - o->centreOffset[1];
        aiActiveAdd(chr);
        return o;
    }
};

TEST_F(ChrLadderTest, RungsCountAndWindowsTruncateTowardZeroAndShiftIntoTheLadder) {
    const Ladder l(0.0f, 5.0f);
    EXPECT_EQ(chrLadderRungCount(l.e), 9) << "trunc(9.5)";
    struct Case {
        f32 centre;
        i32 low, high;
    };
    const Case cases[] = {
        {0.9f, 0, 5},   // window -1..4 shifted up by one
        {4.9f, 4, 9},   // 7..12 shifted down into the nine rungs
        {2.3f, 2, 7},   // trunc(4.1) - 2: inside, unshifted
        {0.1f, 0, 5},   // trunc(-0.3) is 0, not -1: -2..3 shifted up by two
    };
    i32 slot = 1;
    for (const Case& c : cases) {
        PropRecord* o = climber(slot++, l, c.centre);
        i32 high = 0, low = 0;
        ASSERT_EQ(chrLadderRungWindow(o, l.e, &high, &low), 1) << c.centre;
        EXPECT_EQ(low, c.low) << c.centre;
        EXPECT_EQ(high, c.high) << c.centre;
        chrActiveClear();
    }
    // Not on that ladder: -1 both, and answer 0.
    const Ladder other(0.0f, 3.0f);
    PropRecord* o = climber(slot, l, 2.0f);
    i32 high = 7, low = 7;
    EXPECT_EQ(chrLadderRungWindow(o, other.e, &high, &low), 0);
    EXPECT_EQ(high, -1);
    EXPECT_EQ(low, -1);
    rec(o)->step = 1;
    EXPECT_EQ(chrGetLadder(o), nullptr) << "steps 0 and 1 are not on the ladder yet";
}

TEST_F(ChrLadderTest, RungHeightsByKind) {
    const Ladder l(1.0f, 6.0f);
    EXPECT_FLOAT_EQ(chrLadderRungHeight(l.e, 0.0f, 2), 1.25f) << "the lowest rung";
    EXPECT_FLOAT_EQ(chrLadderRungHeight(l.e, 0.0f, 1), 1.25f + 0.5f * 6) << "trunc(9.5 - 3) = 6: three below the top";
    EXPECT_FLOAT_EQ(chrLadderRungHeight(l.e, 2.4f, 0), 2.25f) << "nearest: trunc(2.3 + 0.5) = 2";
    EXPECT_FLOAT_EQ(chrLadderRungHeight(l.e, 2.6f, 0), 2.75f);
}

TEST_F(ChrLadderTest, OthersOnTheRungsBlockThem) {
    const Ladder l(0.0f, 5.0f);
    PropRecord* me = climber(1, l, 0.9f);   // rungs 0..5
    PropRecord* other = climber(2, l, 4.9f);  // rungs 4..9
    struct Case {
        i32 lo, hi, free;
    };
    const Case cases[] = {
        {0, 3, 1},
        {0, 4, 0},
        {9, 9, 0},
        {7, 2, 1},    // lo above hi: only rung 2 (hi) is checked
        {7, 5, 0},    // only rung 5, held by the other (4..9)
        {-5, 99, 0},  // clamped to 0..9
    };
    for (const Case& c : cases) EXPECT_EQ(chrLadderRungsFree(me, l.e, c.lo, c.hi), c.free) << c.lo << ".." << c.hi;
    EXPECT_EQ(chrLadderNextRungTaken(me, l.e, 1), 1) << "rung 6 is the other's";
    EXPECT_EQ(chrLadderBelowFree(me, l.e), 1);
    EXPECT_EQ(chrLadderEndRungTaken(me, l.e, 1), 1) << "the top rung";
    EXPECT_EQ(chrLadderEndRungTaken(other, l.e, 0), 1) << "rung 0 is mine";
    rec(other)->behaviour[0] = 0;
    EXPECT_EQ(chrLadderRungsFree(me, l.e, 0, 9), 1) << "off the ladder, the other blocks nothing";
}

TEST_F(ChrLadderTest, RungAnimationsAlternateTheFeet) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    i32 sound = 0;
    EXPECT_EQ(chrLadderClimbAnim(o, 1, &sound), 306);
    EXPECT_EQ(sound, 128);
    EXPECT_EQ(chrLadderClimbAnim(o, 0, &sound), 308);
    EXPECT_EQ(sound, 128);
}

TEST_F(ChrSpawnTest, ImpactKnocksAboveTheZonesThreshold) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    motionReset();
    const f32 at[3] = {0, 0, 0};
    PropRecord* crate = propCreate(1, at, nullptr, 0, 0);
    crate->motion = motionAlloc(crate);
    ASSERT_NE(crate->motion, 0u);
    motionGet(crate->motion)->invMass = 0.5f;
    o->viewMask = 0;  // undrawn: always the middle zone
    const Vector3 point = {0, 1, 0};
    struct Case {
        f32 speed;
        i32 knocked;
    };
    for (const Case& c : {Case{-120.0f, 0}, Case{-120.02f, 1}, Case{-200.0f, 1}, Case{-60.0f, 0}}) {
        i32 zone = -1;
        EXPECT_EQ(chrImpactKnock(o, crate, c.speed, &point, &zone), c.knocked) << c.speed;
        EXPECT_EQ(zone, 1);
    }
    // A hitter without motion has no mass: no knock however fast.
    PropRecord* stone = propCreate(1, at, nullptr, 0, 0);
    i32 zone = -1;
    EXPECT_EQ(chrImpactKnock(o, stone, -1.0e6f, &point, &zone), 0);
}

}  // namespace

namespace {

class ChrWalkTest : public ChrSpawnTest {
protected:
    void SetUp() override {
        ChrSpawnTest::SetUp();
        savedTicks_ = gameTicks, savedTicksF_ = gameTicksF, savedClock_ = gameLevelTicks;
        gameTicks = 1, gameTicksF = 1.0f;
    }
    void TearDown() override {
        gameTicks = savedTicks_, gameTicksF = savedTicksF_, gameLevelTicks = savedClock_;
        ChrSpawnTest::TearDown();
    }
    // An obstacle straight ahead, reported by all three probes this tick.
    static void blockAhead(ChrRecord* chr, f32 clearance) {
        for (ChrProbeResult& p : chr->probes) p = {0, 0.25f, clearance, 0, -1, 0, 0, -1, 0, 0};
        chr->probeFlags = 3;
        chr->probeTick = static_cast<i32>(gameLevelTicks);
    }
    i32 savedTicks_ = 0;
    u32 savedClock_ = 0;
    f32 savedTicksF_ = 0;
};

TEST_F(ChrWalkTest, ASlowedWalkerCreepsForATenthOfAMinuteThenStands) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chrSetMoveSpeed(o, 2.0f);
    EXPECT_EQ(chr->moveSpeed, 2.0f);
    chr->moveMode = CHR_MOVE_FORWARDS;
    chr->aiPos[0] = 0, chr->aiPos[2] = 10;
    chr->speedAccel = 100.0f;
    // One tick a frame on the level clock.
    const u32 start = gameLevelTicks = 1000;
    struct Step {
        i32 tick;
        f32 clearance;
        f32 speed;
    };
    const Step steps[] = {
        {0, 0.0f, 2.0f},    // clear ahead: the speed asked
        {1, 0.9f, 0.5f},    // the factor falls to 0.1: creep
        {18, 0.9f, 0.5f},   // 17 ticks: still within 0.3 s
        {19, 0.9f, 0.0f},   // 0.3 s: stand
        {40, 0.9f, 0.0f},
        {41, 0.0f, 2.0f},   // the way is clear again
        {42, 0.9f, 0.5f},   // a new slowdown creeps afresh
    };
    for (const Step& s : steps) {
        gameLevelTicks = start + static_cast<u32>(s.tick);
        blockAhead(chr, s.clearance);
        aiSpeedControl(o);
        EXPECT_FLOAT_EQ(chr->moveSpeed2, s.speed) << "tick " << s.tick;
        EXPECT_FLOAT_EQ(chr->speedNow, s.speed) << "tick " << s.tick;
    }
}

TEST_F(ChrWalkTest, AWalkerThatKeepsStillForThreeQuartersOfASecondIsStuck) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chr->moveMode = CHR_MOVE_FORWARDS;
    chr->speedNow = 1.0f;
    std::memcpy(chr->stuckPos, o->position, sizeof chr->stuckPos);
    chr->timers[1] = 0.74f;
    aiStuckCheck(o);
    EXPECT_EQ(chr->flags1 & 1u, 0u) << "not yet time to check";
    chr->timers[1] = 0.75f;
    o->position[0] += 0.04f;
    aiStuckCheck(o);
    EXPECT_EQ(chr->flags1 & 1u, 1u) << "0.04 is within 0.05";
    EXPECT_EQ(chr->timers[1], 0.0f);
    aiStuckCheck(o);
    EXPECT_EQ(chr->flags1 & 1u, 0u) << "for that frame only";
    chr->timers[1] = 0.75f;
    o->position[0] += 0.06f;
    aiStuckCheck(o);
    EXPECT_EQ(chr->flags1 & 1u, 0u);
}

TEST_F(ChrWalkTest, TurnsOnTheSpotBySize) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    struct Case {
        f32 angle;
        i32 turned;
        f32 yaw;
    };
    // 30 degrees turns without an animation; 60 with "45cw"/"45acw", 120 with "turn90_r"/"turn90_l".
    const Case cases[] = {{30, 0, 0}, {60, 1, 315}, {-60, 1, 45}, {120, 1, 270}, {-120, 1, 90}};
    for (const Case& c : cases) {
        animPlay(o, 54, 0.0f, 1.0f);
        o->model->trackB.animId = 0;
        o->yaw2 = 0.0f;
        EXPECT_EQ(aiTurnOnSpot(o, c.angle), c.turned) << c.angle;
        if (c.turned) {
            EXPECT_FLOAT_EQ(o->yaw2, c.yaw) << c.angle;
        }
    }
}

TEST_F(ChrWalkTest, AFrightenedCharacterTurnsAwayOnlyFromATargetBehindIt) {
    // The scared starts as one-key stills.
    static i32 frames[1] = {0};
    static AnimData still[2];
    const i32 ids[2] = {chranim::SCRDTORUN, chranim::SCRDTURNRUN};
    for (i32 i = 0; i < 2; ++i) {
        still[i] = AnimData{};
        still[i].frameCount = 31;
        still[i].keyCount = 1;
        still[i].duration = 0.5f;
        still[i].keyFrames = frames;
        animSetData(ids[i], &still[i]);
        animSetFlags(ids[i], 0, 0);
    }
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    PropRecord* t = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chr->target = t;
    chr->targetKind = 0;
    struct Case {
        f32 x, z;       // the target's place; the character at the origin faces +z
        i32 anim;
        f32 yaw;
    };
    const Case cases[] = {
        {0, 5, chranim::SCRDTORUN, 10},      // ahead
        {5, 0.5f, chranim::SCRDTORUN, 10},   // beside, just ahead
        {5, -0.5f, chranim::SCRDTURNRUN, 190},
        {0, -5, chranim::SCRDTURNRUN, 190},  // behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        o->model->trackA.animId = o->model->trackB.animId = 0;
        o->position[0] = o->position[2] = 0.0f;
        o->yaw = 0.0f, o->yaw2 = 10.0f;
        t->position[0] = c.x, t->position[2] = c.z;
        aiTurnAwayFromTarget(o);
        EXPECT_EQ(static_cast<i32>(o->model->trackB.animId ? o->model->trackB.animId : o->model->trackA.animId), c.anim);
        EXPECT_FLOAT_EQ(o->yaw2, c.yaw);
    }
    chr->target = nullptr;
    aiTurnAwayFromTarget(o);   // no target: nothing
    EXPECT_FLOAT_EQ(o->yaw2, 190.0f);
    animSetData(chranim::SCRDTORUN, nullptr);
    animSetData(chranim::SCRDTURNRUN, nullptr);
}

TEST_F(ChrWalkTest, RecoveryNeedsAPadAndLeavesAReachablePad) {
    PropRecord* o = chrSpawn(0, 0, 1, 8, 0, 5, 0, 1002, 0, 0, 0);
    ChrRecord* chr = rec(o);
    chr->curPad = -1;
    chrPadRecover(1);
    EXPECT_EQ(chr->curPad, -1) << "nothing to recover from";
    chr->curPad = 3;              // 1004 at (3, 0, 9), nothing in the way without level geometry
    chr->behaviour[0] = 1u << 13;  // a behaviour that keeps its pad
    o->position[0] = 8, o->position[2] = 5;
    chrPadRecover(1);
    EXPECT_EQ(chr->curPad, 3);
}

TEST_F(ChrWalkTest, AFloorsEdgeCarriesThePointAlongAndAcrossAndTurnsTheYaw) {
    struct Case {
        f32 prev[2][3], cur[2][3];  // the edge's two placements, from and to
        f32 pos[3];
        f32 wantPos[3], wantTurn;
    };
    const Case cases[] = {
        // Moved 2 along +x and up 0.5: the point with it.
        {{{0, 0, 0}, {0, 0, 1}}, {{2, 0.5f, 0}, {2, 0.5f, 1}}, {1, 0, 3}, {3, 0.5f, 3}, 0.0f},
        // Turned a quarter round its start: the point 1 along and 1 to its right goes round too.
        {{{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 1}, {1, 0, -1}, 90.0f},
        // Turned and moved at once.
        {{{5, 1, 5}, {5, 1, 6}}, {{6, 1, 5}, {5, 1, 5}}, {5, 1, 7}, {4, 1, 5}, -90.0f},
        // An edge of no length moves nothing.
        {{{0, 0, 0}, {0, 0, 0}}, {{3, 0, 0}, {3, 0, 1}}, {1, 2, 3}, {1, 2, 3}, 0.0f},
    };
    for (const Case& c : cases) {
        f32 pos[3] = {c.pos[0], c.pos[1], c.pos[2]}, yaw = 10.0f;
        chrMoveWithFloorEdge(c.prev[0], c.prev[1], c.cur[0], c.cur[1], pos, &yaw);
        for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(pos[k], c.wantPos[k], 1e-4f) << k;
        EXPECT_NEAR(yaw, 10.0f + c.wantTurn, 1e-3f);
    }
}

TEST_F(ChrWalkTest, ACharacterMovesWithTheObjectItStandsOnFromItsSecondStep) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1001, 0, 0, 0);
    ChrRecord* chr = rec(o);
    static PropRecord lift;  // in the program's data: records point below 4 GiB
    lift = PropRecord{};
    lift.handle = 0x400001;
    lift.position[0] = 10, lift.position[1] = 2, lift.position[2] = 10;
    lift.yaw = 0.0f;
    chr->floorExtra = &lift;
    f32 pos[3] = {11, 2, 10}, yaw = 0.0f;
    chrFollowFloor(o, pos, &yaw);
    EXPECT_EQ(pos[0], 11.0f) << "the first step on it only notes where it is";
    lift.position[2] += 0.5f;
    lift.position[1] += 0.1f;
    chrFollowFloor(o, pos, &yaw);
    EXPECT_NEAR(pos[0], 11.0f, 1e-5f);
    EXPECT_NEAR(pos[1], 2.1f, 1e-5f);
    EXPECT_NEAR(pos[2], 10.5f, 1e-5f);
    lift.yaw = 90.0f;  // a quarter turn about its middle: the point 1 to its side goes round
    chrFollowFloor(o, pos, &yaw);
    EXPECT_NEAR(pos[0], 10.0f, 1e-4f);
    EXPECT_NEAR(pos[2], 9.5f, 1e-4f);
    EXPECT_NEAR(yaw, 90.0f, 1e-3f);
    gameTicks = 0;
    lift.position[0] += 3.0f;
    f32 r[3] = {5, 5, 5};
    chrFollowFloor(o, r, nullptr);
    EXPECT_EQ(r[0], 5.0f) << "a frame without ticks moves nothing";
    gameTicks = 1;
    // Another object, or the same slot stepping off and on again: noted afresh.
    lift.handle = 0x800002;
    f32 q[3] = {1, 1, 1};
    chrFollowFloor(o, q, nullptr);
    EXPECT_EQ(q[0], 1.0f);
    // The player code's carry is the same, on the character's record.
    Vector3 v = {1, 1, 1};
    f32 facing = 5.0f;
    lift.position[0] += 2.0f;  // from (13, 10.5) facing +x to (15, 10.5) facing -z
    lift.yaw += 90.0f;
    chrPlatformCarry(chr, &v, &facing);
    EXPECT_NEAR(v.x, 5.5f, 1e-3f) << "12 behind and 9.5 to the left of it, as before";
    EXPECT_NEAR(v.y, 1.0f, 1e-5f);
    EXPECT_NEAR(v.z, 22.5f, 1e-3f);
    EXPECT_NEAR(facing, 95.0f, 1e-3f);
    const Vector3 before = v;
    const f32 facingBefore = facing;
    chrPlatformCarry(chr, &v, &facing);  // the object stays where it is: so does the point, exactly
    EXPECT_EQ(v.x, before.x);
    EXPECT_EQ(v.z, before.z);
    EXPECT_EQ(facing, facingBefore);
    chrPlatformCarry(nullptr, &v, &facing);  // no record: nothing
    chr->floorExtra = nullptr;
}

}  // namespace

namespace {

TEST_F(ChrSpawnTest, ZoneDoorRowsByTheZoneGroupOfTheCurrentPad) {
    PropRecord* o = chrSpawn(0, 0, 1, 0, 0, 0, 0, 1003, 0, 0, 0);  // zone 1
    ChrRecord* chr = rec(o);
    EXPECT_EQ(chrZoneDoorRow(chr), nullptr) << "no rows";
    static PadGroup groups[2] = {};
    groups[0].entryCount = 1, groups[0].entries[0] = 0;
    groups[1].entryCount = 1, groups[1].entries[0] = 1;
    padGroupsSet(groups, 2);
    static ChrZoneDoorRow rows[] = {{0, 77}, {1, 88}, {1, 99}};
    LevelDescriptor* d = fixedLevel();
    ASSERT_NE(d, nullptr);
    const LevelDescriptor saved = *d;
    d->zoneDoorRows = rows;
    d->zoneDoorCount = 3;
    EXPECT_EQ(chrZoneDoorRow(chr), &rows[1]) << "the first row of a group holding zone 1";
    chr->curPad = 0;
    EXPECT_EQ(chrZoneDoorRow(chr), &rows[0]);
    const i32 sw = 5;
    EXPECT_EQ(chrZoneDoorHasSwitch(chr, &sw), 0) << "door 77 names no door";
    EXPECT_EQ(chrZoneDoorHasSwitch(chr, nullptr), 0);
    EXPECT_EQ(chrZoneDoorSwitchInUse(&rows[0]), 0);
    *d = saved;
    padGroupsSet(nullptr, 0);
}

}  // namespace
