// Flocking creatures: the pool's bound, neighbours, what alarms a creature, and the path from
// wandering through watching and fleeing back to wandering.
#include "props/proplevel_fixture.h"

#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/event.h"
#include "props/flock.h"
#include "props/flockint.h"

#include <cmath>

#include <cstring>
#include <limits>
#include <vector>

namespace {

class FlockTest : public PropLevelFixture {
protected:
    PropRecord* props_ = nullptr;
    i32 savedTicks_ = 0;

    void SetUp() override {
        PropLevelFixture::SetUp();
        savedTicks_ = gameTicks;
        gameTicks = 1;
        gameLevelTicks = 1;
        props_ = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord) * (FLOCK_POOL + 1), MEM_LEVEL));
        std::memset(props_, 0, sizeof(PropRecord) * (FLOCK_POOL + 1));
        flockPoolAlloc();
        eventReset();
    }
    void TearDown() override {
        eventReset();
        flockPoolReset();
        gameTicks = savedTicks_;
        PropLevelFixture::TearDown();
    }
    PropRecord* creature(i32 i, f32 x, f32 z, i32 species = 1) {
        PropRecord* p = &props_[i];
        p->handle = 100 + static_cast<u32>(i);
        p->position[0] = x, p->position[2] = z;
        u32 row[10] = {};
        row[9] = static_cast<u32>(species);
        return flockCreate(p, row) ? p : nullptr;
    }
};

TEST_F(FlockTest, ThePoolRefusesThe41stCreature) {
    for (i32 i = 0; i < FLOCK_POOL; ++i) ASSERT_NE(creature(i, 10.0f * static_cast<f32>(i), 0.0f), nullptr) << i;
    EXPECT_EQ(creature(FLOCK_POOL, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(flockCount(), FLOCK_POOL);
    EXPECT_EQ(flockAgentOf(&props_[FLOCK_POOL]), nullptr);
    flockUpdate(&props_[FLOCK_POOL], 0);  // a prop without an agent is left alone
    EXPECT_EQ(props_[FLOCK_POOL].position[0], 0.0f);
}

// The force functions are open to any caller: a missing prop, or a prop that is no creature
// (no agent, or another prop's agent), adds no force and touches nothing.
TEST_F(FlockTest, AForceOnAPropWithoutAnAgentIsZero) {
    PropRecord* a = creature(0, 0.0f, 0.0f);
    creature(1, 1.0f, 0.0f);
    flockFindNeighbours(a);
    PropRecord* stray = &props_[5];
    stray->position[0] = 3.0f;
    stray->velocity[0] = 2.0f;
    stray->ext = a->ext;  // points at an agent that belongs to a
    typedef void (*Force)(PropRecord*, i32, f32*);
    const Force forces[FLOCK_BEHAVIOURS] = {flockSeparation, flockCohesion, flockAlignment,
                                            flockAvoidWalls, flockSeek,     flockFlee};
    for (i32 row = 0; row < FLOCK_BEHAVIOURS; ++row)
        for (PropRecord* p : {static_cast<PropRecord*>(nullptr), &props_[FLOCK_POOL - 1], stray}) {
            f32 sum[3] = {0.5f, -0.5f, 0.25f};
            forces[row](p, row, sum);
            EXPECT_EQ(sum[0], 0.5f) << row;
            EXPECT_EQ(sum[1], -0.5f) << row;
            EXPECT_EQ(sum[2], 0.25f) << row;
        }
    EXPECT_EQ(stray->velocity[0], 2.0f);
    // The species and state functions, as their rows name them, leave such a prop alone too
    // (they read the creature's agent first).
    for (const FlockPropFn fn : {flockSpeciesWatch, flockStateFade, flockStateWander, flockStateAlert, flockStateFlee})
        for (PropRecord* p : {&props_[FLOCK_POOL - 1], stray}) {
            fn(p);
            EXPECT_EQ(p->flags & PROP_FLAG_FREE, 0u);
        }
    EXPECT_EQ(stray->position[0], 3.0f);
    EXPECT_EQ(flockAgentOf(a)->state, FLOCK_START) << "the agent the stray points at is not changed";
}

TEST_F(FlockTest, AloneItIsItsOwnNeighbourAndFirstFitSlotsAreNotSorted) {
    PropRecord* a = creature(0, 0.0f, 0.0f);
    flockFindNeighbours(a);
    FlockAgent* ag = flockAgentOf(a);
    EXPECT_EQ(ag->neighbours[0].get(), a);
    EXPECT_EQ(ag->neighbours[1].get(), nullptr);
    f32 sum[3] = {};
    flockSeparation(a, 0, sum);
    EXPECT_EQ(sum[0], 0.0f) << "distance 0 is not above the inner distance";
    PropRecord* b = creature(1, 1.5f, 0.0f);
    PropRecord* c = creature(2, 0.5f, 0.0f);
    flockFindNeighbours(b);
    FlockAgent* bg = flockAgentOf(b);
    // In pool order: a (1.5 away) takes slot 0, b itself (0) beats it there, c (1.0) only
    // beats the empty slot 1; a is gone.
    EXPECT_EQ(bg->neighbours[0].get(), b);
    EXPECT_EQ(bg->neighbours[1].get(), c);
    EXPECT_EQ(bg->neighbours[2].get(), nullptr);
}

// The neighbour search against the rule read one creature and one slot at a time: each
// creature in pool order takes the first slot whose kept distance it beats. A crowd of 40 in
// random places (some on one spot, some beyond reach) over many searches.
TEST_F(FlockTest, NeighboursAreTheFirstFitSlotsOfThePoolInOrder) {
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (i32 i = 0; i < FLOCK_POOL; ++i) ASSERT_NE(creature(i, 0.0f, 0.0f), nullptr);
    for (i32 round = 0; round < 60; ++round) {
        for (i32 i = 0; i < FLOCK_POOL; ++i) {
            PropRecord& p = props_[i];
            const f32 spread = round % 3 == 0 ? 1.0f : 6.0f;
            p.position[0] = (next() - 0.5f) * spread;
            p.position[1] = i % 7 == 0 ? 0.0f : (next() - 0.5f) * spread * 0.2f;
            p.position[2] = (next() - 0.5f) * spread;
            if (i % 11 == 3) std::memcpy(p.position, props_[i - 1].position, sizeof p.position);  // one spot
        }
        for (i32 self = 0; self < FLOCK_POOL; ++self) {
            PropRecord* prop = &props_[self];
            flockFindNeighbours(prop);
            f32 best[4] = {4.0f, 4.0f, 4.0f, 4.0f};
            PropRecord* want[4] = {};
            for (i32 i = 0; i < flockCount(); ++i) {
                PropRecord* other = flockAgentAt(i)->prop.get();
                f32 d2 = 0.0f;
                for (i32 k = 0; k < 3; ++k) {
                    const f32 d = other->position[k] - prop->position[k];
                    d2 = k == 0 ? d * d : d2 + d * d;
                }
                for (i32 k = 0; k < 4; ++k)
                    if (d2 < best[k]) {
                        best[k] = d2;
                        want[k] = other;
                        break;
                    }
            }
            const FlockAgent* ag = flockAgentOf(prop);
            for (i32 k = 0; k < 4; ++k)
                ASSERT_EQ(ag->neighbours[k].get(), want[k]) << "round " << round << ", creature " << self << ", slot " << k;
        }
    }
}

TEST_F(FlockTest, HeardBeyondItsRadiusIgnoredSeenAtAnyDistance) {
    PropRecord* a = creature(0, 0.0f, 0.0f);
    const Vector3 near = {2.0f, 0.0f, 0.0f};
    eventPost(EVENT_NONE, &near, 0, 0x2, 1.0f, 5.0f);  // heard only, radius 1
    EXPECT_EQ(flockFindThreat(a), EVENT_NONE);
    const u32 seen = eventPost(EVENT_NONE, &near, 0, 0x4, 1.0f, 5.0f);
    EXPECT_EQ(flockFindThreat(a), seen);
    const Vector3 farPoint = {4.0f, 0.0f, 0.0f};
    eventReset();
    eventPost(EVENT_NONE, &farPoint, 0, 0x4, 1.0f, 5.0f);
    EXPECT_EQ(flockFindThreat(a), EVENT_NONE) << "weighted distance 9 or more";
}

TEST_F(FlockTest, WatchFleeAndBackToWandering) {
    PropRecord* a = creature(0, 0.0f, 0.0f, 0);
    FlockAgent* ag = flockAgentOf(a);
    ag->idleTimer = 0.0f;
    gameLevelTicks = 2;  // (index + 2) ^ tick has low bits 0: the threat test runs
    flockUpdate(a, 0);
    EXPECT_EQ(ag->state, FLOCK_WANDER);
    const Vector3 p = {1.0f, 0.0f, 0.0f};
    const u32 h = eventPost(EVENT_NONE, &p, 0, 0x4, 1.0f, 1.0f);
    gameLevelTicks = 10;  // (0 + 2) ^ 10 = 8: low bits 0
    flockUpdate(a, 0);
    EXPECT_EQ(ag->state, FLOCK_ALERT);
    EXPECT_EQ(ag->watched, h);
    // Watching 2-3 s, then fleeing while the event lasts.
    for (i32 f = 0; f < 200 && ag->state == FLOCK_ALERT; ++f) {
        ++gameLevelTicks;
        flockUpdate(a, 0);
    }
    EXPECT_EQ(ag->state, FLOCK_FLEE);
    eventRelease(h);
    ++gameLevelTicks;
    flockUpdate(a, 0);
    EXPECT_EQ(ag->state, FLOCK_THREAT_LOST) << "the event is gone";
    ag->idleTimer = 0.0f;
    ++gameLevelTicks;
    flockUpdate(a, 0);
    EXPECT_EQ(ag->state, FLOCK_WANDER);
}

TEST_F(FlockTest, ZeroTicksMovesNothing) {
    PropRecord* a = creature(0, 0.0f, 0.0f);
    a->velocity[0] = 1.0f;
    gameTicks = 0;
    flockUpdate(a, 0);
    EXPECT_EQ(a->position[0], 0.0f);
    gameTicks = 1;
    flockUpdate(a, 0);
    EXPECT_NEAR(a->position[0], 1.0f / 60.0f, 1e-4f);
}

// The update hands each force its creature's agent itself; outside callers go through the
// behaviour rows' functions. Forty creatures of every species in every steering state, some
// on one spot, some near a noise they watch and flee, run for four seconds both ways from the
// same start: every place, velocity, angle and agent word comes out the same.
TEST_F(FlockTest, TheUpdatesOwnForcesMatchTheTableFunctionsFrameForFrame) {
    struct Snapshot {
        std::vector<f32> props;
        std::vector<u32> agents;
    };
    auto run = [&](bool table, u32 seed) -> Snapshot {
        flockPoolReset();
        eventReset();
        std::memset(props_, 0, sizeof(PropRecord) * FLOCK_POOL);
        randSeed(seed);
        const i32 states[] = {FLOCK_WANDER, FLOCK_FLOCK, FLOCK_WALLS, FLOCK_SEEK, FLOCK_FLEE, FLOCK_START};
        for (i32 i = 0; i < FLOCK_POOL; ++i) {
            // A few share a spot: their separation and cohesion see zero distances.
            const f32 x = i % 7 == 0 ? 1.0f : static_cast<f32>(randNext() % 400) / 100.0f;
            const f32 z = i % 7 == 0 ? 1.0f : static_cast<f32>(randNext() % 300) / 100.0f;
            PropRecord* p = creature(i, x, z, i % FLOCK_SPECIES);
            EXPECT_NE(p, nullptr);
            if (!p) return {};
            p->velocity[0] = static_cast<f32>(static_cast<i32>(randNext() % 200) - 100) / 50.0f;
            p->velocity[2] = static_cast<f32>(static_cast<i32>(randNext() % 200) - 100) / 50.0f;
            flockSetState(p, states[randNext() % 6]);
            FlockAgent* a = flockAgentOf(p);
            a->target[0] = static_cast<f32>(randNext() % 500) / 100.0f;
            a->target[2] = static_cast<f32>(randNext() % 500) / 100.0f;
            if (i % 3 == 0) a->wallNormal[0] = 1.0f;  // a wall met before
        }
        const Vector3 noise = {2.0f, 0.0f, 1.5f};
        eventPost(EVENT_NONE, &noise, -1, 0x2, 2.0f, 1.5f);
        flockSetTableForces(table);
        for (i32 f = 0; f < 240; ++f) {
            ++gameLevelTicks;
            for (i32 i = 0; i < FLOCK_POOL; ++i) flockUpdate(&props_[i], 0);
        }
        flockSetTableForces(false);
        Snapshot s;
        for (i32 i = 0; i < FLOCK_POOL; ++i) {
            const PropRecord& p = props_[i];
            for (const f32 v : {p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1],
                                p.velocity[2], p.yaw, p.pitch, p.roll})
                s.props.push_back(v);
            const FlockAgent* a = flockAgentAt(i);
            const u32* w = reinterpret_cast<const u32*>(a);
            s.agents.insert(s.agents.end(), w, w + sizeof(FlockAgent) / 4);
        }
        return s;
    };
    i32 fled = 0;
    for (u32 seed = 1; seed <= 6; ++seed) {
        const u32 ticks = gameLevelTicks;
        const Snapshot own = run(false, seed);
        gameLevelTicks = ticks;
        const Snapshot table = run(true, seed);
        ASSERT_EQ(own.props.size(), table.props.size());
        for (size_t i = 0; i < own.props.size(); ++i)
            ASSERT_EQ(std::memcmp(&own.props[i], &table.props[i], 4), 0) << "seed " << seed << ", value " << i;
        EXPECT_EQ(own.agents, table.agents) << "seed " << seed;
        for (i32 i = 0; i < FLOCK_POOL; ++i) fled += flockAgentAt(i)->state == FLOCK_FLEE || flockAgentAt(i)->state == FLOCK_THREAT_LOST;
    }
    EXPECT_GT(fled, 0) << "some creatures met the noise";
}

// The forces compare squared distances with squares worked out once from each row's bounds:
// "inner < |d| < outer" must hold for exactly the squares it held for with the root, at the
// bounds of the rows, at others, and for squares next to each bound, far from it, 0 and NaN.
TEST(FlockRootSquares, ASquareIsWithinTheBoundsExactlyWhenItsRootIs) {
    std::vector<f32> bounds = {0.0f, 1e-30f, 0.01f, 0.2f, 0.3f, 0.4f, 0.8f, 1.0f, 3.0f, 10.0f, 123.456f, 3e18f};
    for (const FlockBehaviourRow& b : g_flockBehaviours) bounds.insert(bounds.end(), {b.inner, b.outer});
    u32 seed = 99;
    for (const f32 bound : bounds) {
        const f32 reaches = flockRootReachesSq(bound), within = flockRootWithinSq(bound);
        std::vector<f32> squares = {0.0f, std::numeric_limits<f32>::denorm_min(), 1e-20f, 4.0f,
                                    std::numeric_limits<f32>::max(), std::numeric_limits<f32>::infinity(),
                                    std::numeric_limits<f32>::quiet_NaN()};
        for (const f32 around : {bound * bound, reaches, within}) {
            if (!(around >= 0.0f) || !std::isfinite(around)) continue;
            f32 lo = around, hi = around;
            for (i32 k = 0; k < 300; ++k) {
                squares.insert(squares.end(), {lo, hi});
                lo = std::nextafter(lo, 0.0f);
                hi = std::nextafter(hi, std::numeric_limits<f32>::infinity());
            }
        }
        for (i32 k = 0; k < 2000; ++k) {
            seed = seed * 1664525u + 1013904223u;
            squares.push_back(static_cast<f32>(seed >> 8) / 16777216.0f * 4.0f * bound * bound);
        }
        for (const f32 d2 : squares) {
            const f32 l = std::sqrt(d2);
            EXPECT_EQ(l < bound, d2 < reaches) << "root of " << d2 << " below " << bound;
            EXPECT_EQ(l > bound, d2 > within) << "root of " << d2 << " above " << bound;
        }
    }
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    EXPECT_FALSE(4.0f < flockRootReachesSq(nan));
    EXPECT_FALSE(4.0f > flockRootWithinSq(nan));
    EXPECT_TRUE(0.0f > flockRootWithinSq(-1.0f)) << "every root is above a negative bound";
}

}  // namespace
