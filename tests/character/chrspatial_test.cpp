// Ladders and their rungs, impact knocks, the route helpers of the character core: pad
// recovery, the waiting-spot shift and the zone-door rows.
#include "character/chrfixture.h"

#include "props/motion.h"

#include <cmath>

namespace {

// A ladder wall: bottom in word 3, flag 0x20 in word 4, top in word 6.
struct Ladder {
    u32 words[8] = {};
    Ladder(f32 b, f32 t) {
        std::memcpy(&words[3], &b, 4);
        words[4] = 0x20;
        std::memcpy(&words[6], &t, 4);
    }
};

class ChrLadderTest : public ChrSpawnTest {
protected:
    // An AI character on the ladder with its box centre at c.
    PropRecord* climber(i32 slot, const Ladder& l, f32 c) {
        PropRecord* o = chrSpawn(0, 0, slot, 0, 0, 0, 0, 1001, 0, 0, 0);
        ChrRecord* chr = rec(o);
        chr->behaviour[0] = 1u << 31;
        chr->step = 2;
        chr->useBlock[0] = static_cast<u32>(reinterpret_cast<uptr>(&l));
        o->position[1] = c - o->centreOffset[1];
        aiActiveAdd(chr);
        return o;
    }
};

TEST_F(ChrLadderTest, RungsCountAndWindowsTruncateTowardZeroAndShiftIntoTheLadder) {
    static const Ladder l(0.0f, 5.0f);
    EXPECT_EQ(chrLadderRungCount(&l), 9) << "trunc(9.5)";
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
        ASSERT_EQ(chrLadderRungWindow(o, &l, &high, &low), 1) << c.centre;
        EXPECT_EQ(low, c.low) << c.centre;
        EXPECT_EQ(high, c.high) << c.centre;
        chrActiveClear();
    }
    // Not on that ladder: -1 both, and answer 0.
    static const Ladder other(0.0f, 3.0f);
    PropRecord* o = climber(slot, l, 2.0f);
    i32 high = 7, low = 7;
    EXPECT_EQ(chrLadderRungWindow(o, &other, &high, &low), 0);
    EXPECT_EQ(high, -1);
    EXPECT_EQ(low, -1);
    rec(o)->step = 1;
    EXPECT_EQ(chrGetLadder(o), nullptr) << "steps 0 and 1 are not on the ladder yet";
}

TEST_F(ChrLadderTest, RungHeightsByKind) {
    static const Ladder l(1.0f, 6.0f);
    EXPECT_FLOAT_EQ(chrLadderRungHeight(&l, 0.0f, 2), 1.25f) << "the lowest rung";
    EXPECT_FLOAT_EQ(chrLadderRungHeight(&l, 0.0f, 1), 1.25f + 0.5f * 6) << "trunc(9.5 - 3) = 6: three below the top";
    EXPECT_FLOAT_EQ(chrLadderRungHeight(&l, 2.4f, 0), 2.25f) << "nearest: trunc(2.3 + 0.5) = 2";
    EXPECT_FLOAT_EQ(chrLadderRungHeight(&l, 2.6f, 0), 2.75f);
}

TEST_F(ChrLadderTest, OthersOnTheRungsBlockThem) {
    static const Ladder l(0.0f, 5.0f);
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
    for (const Case& c : cases) EXPECT_EQ(chrLadderRungsFree(me, &l, c.lo, c.hi), c.free) << c.lo << ".." << c.hi;
    EXPECT_EQ(chrLadderNextRungTaken(me, &l, 1), 1) << "rung 6 is the other's";
    EXPECT_EQ(chrLadderBelowFree(me, &l), 1);
    EXPECT_EQ(chrLadderEndRungTaken(me, &l, 1), 1) << "the top rung";
    EXPECT_EQ(chrLadderEndRungTaken(other, &l, 0), 1) << "rung 0 is mine";
    rec(other)->behaviour[0] = 0;
    EXPECT_EQ(chrLadderRungsFree(me, &l, 0, 9), 1) << "off the ladder, the other blocks nothing";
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
