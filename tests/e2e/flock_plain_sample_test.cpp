// The quick flock update against the plain one on the sample level, headless: a crowd of
// creatures of every species and state by the rats' wall, with noises heard and seen coming
// and going, frames of zero, one and two ticks, some creatures fading out and freed; every
// creature's place, velocity, angles, room and agent words must come out bit for bit the same
// after every frame.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "core/rand.h"
#include "core/time.h"
#include "enemy/event.h"
#include "lv/lvdesc.h"
#include "props/flock.h"
#include "props/prop.h"

#include <cstring>
#include <vector>

namespace {

// Plays one seeded scenario twice, once with the quick update and once with the plain one, and
// compares the two recordings word by word. run() restarts the level, fills the flock pool, then
// steps noises, ticks and flockUpdate by hand, storing a snapshot() after each frame. The scenario
// draws from its own Lcg while the game's generator is seeded separately, so both runs see the
// same events as long as the updates agree. The plain switch, gameTicks and the flock pool are
// shared state, which run() sets up before and puts back after its frames.
class FlockPlainSampleLevel : public FlowTest {
protected:
    void TearDown() override {
        // run() can return early with the plain switch still on, so it is cleared here as well.
        flockSetPlainForTests(false);
        FlowTest::TearDown();
    }
};

struct Lcg {
    u32 s;
    u32 next() { return s = s * 1664525u + 1013904223u; }
    // The top 24 bits fit an f32 exactly, so the result stays below 1: 0x80000000 >> 8 is 8388608,
    // which gives 0.5.
    f32 unit() { return static_cast<f32>(next() >> 8) / 16777216.0f; }
    f32 range(f32 lo, f32 hi) { return lo + (hi - lo) * unit(); }
};

// Compares representations, not values: 0.0 and -0.0 count as different.
u32 bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Each agent's words (neighbours as pool positions) and its creature's moving state.
std::vector<u32> snapshot() {
    std::vector<u32> s;
    for (i32 i = 0; i < flockCount(); ++i) {
        const FlockAgent* a = flockAgentAt(i);
        FlockAgent copy = *a;
        u32 words[22];
        std::memcpy(words, &copy, sizeof words);
        for (i32 k = 0; k < 4; ++k) {
            const PropRecord* n = a->neighbours[k].get();
            // -1 means no neighbour, -2 a neighbour that no agent in the pool owns.
            i32 at = n ? -2 : -1;
            for (i32 j = 0; n && j < flockCount(); ++j)
                if (flockAgentAt(j)->prop.get() == n) at = j;
            words[18 + k] = static_cast<u32>(at);
        }
        words[0] = a->prop ? 1 : 0;
        s.insert(s.end(), words, words + 22);
        // A live creature adds 12 words to its agent's 22, a freed one none. While all are live,
        // word 60 of a failure message is agent 1, offset 26: velocity[1].
        if (const PropRecord* p = a->prop.get()) {
            for (const f32 v : {p->position[0], p->position[1], p->position[2], p->velocity[0], p->velocity[1],
                                p->velocity[2], p->yaw, p->yaw2, p->pitch, p->roll, p->floorHeight})
                s.push_back(bits(v));
            s.push_back(static_cast<u32>(p->room));
        }
    }
    // Shows a differing use of the game's random numbers even in a frame where no creature moved
    // differently.
    s.push_back(randStateLow());
    return s;
}

TEST_F(FlockPlainSampleLevel, TheQuickUpdateMovesEveryCreatureAsThePlainRules) {
    writeWholeSampleDataSet(".", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    constexpr i32 FRAMES = 360;
    auto run = [&](bool plain, u32 seed) {
        startLevel(setupFor(10));
        runFrames(2);
        flockSetPlainForTests(plain);
        std::vector<std::vector<u32>> frames;
        EXPECT_EQ(flockCount(), 2);
        const FlockAgent* rat = flockAgentAt(0);
        // ASSERT macros cannot be used in a lambda that returns a value, so failures return the
        // frames so far and the size checks below stop the test.
        if (!rat || !rat->prop) return frames;
        const PropRecord* r = rat->prop.get();
        const f32 home[3] = {r->spawnPosition[0], r->spawnPosition[1], r->spawnPosition[2]};
        Lcg g{seed};
        randSeed(seed);
        eventReset();
        // A crowd by the rats, the rats among them: some on one spot, some at rest, the flyers
        // above the floor.
        // A full pool, and pools that the search's groups of four do not divide.
        const i32 crowd = FLOCK_POOL - static_cast<i32>(seed % 3) * 3;
        for (i32 i = 0; i < crowd; ++i) {
            LvFlockRow row = {};
            const i32 species = i < 2 ? 0 : static_cast<i32>(g.next() % FLOCK_SPECIES);
            f32 at[3] = {home[0] + g.range(-2.0f, 2.0f), species ? g.range(0.2f, 1.8f) : home[1],
                         home[2] + g.range(-3.0f, 1.5f)};
            // Some share a spot; two fade out on one spot in the same tick.
            const bool pairFades = i % 13 == 7;
            if (i % 9 == 4 || pairFades) std::memcpy(at, flockAgentAt(i - 1)->prop->position, sizeof at);
            row.w[2] = static_cast<u32>(r->def);
            row.w[9] = static_cast<u32>(species);
            const f32 angles[3] = {0.0f, g.range(0.0f, 360.0f), 0.0f};
            PropRecord* p = i < 2 ? flockAgentAt(i)->prop.get()
                                  : propCreateOfType(propDefGetType(r->def), r->def, at, angles, &row, 0, 0);
            EXPECT_NE(p, nullptr) << i;
            if (!p) return frames;
            if (i >= 2) {
                EXPECT_TRUE(flockCreate(p, &row)) << i;
            }
            std::memcpy(p->position, at, sizeof at);
            p->room = r->room;
            p->yaw = p->yaw2 = angles[1];
            p->pitch = p->roll = 0.0f;
            p->velocity[0] = p->velocity[1] = p->velocity[2] = 0.0f;
            if (i % 5) {
                p->velocity[0] = g.range(-3.0f, 3.0f);
                p->velocity[1] = species ? g.range(-1.0f, 1.0f) : 0.0f;
                p->velocity[2] = g.range(-3.0f, 3.0f);
            }
            // Relies on agents lying in creation order, so that index i is the creature just made.
            FlockAgent* a = flockAgentAt(i);
            // The level's two rats have already run for two frames; clearing these fields removes
            // what that left behind.
            std::memset(a->wallNormal, 0, sizeof a->wallNormal);
            std::memcpy(a->probePoint, at, sizeof at);
            for (Ptr32<PropRecord>& n : a->neighbours) n = nullptr;
            const i32 state = static_cast<i32>(g.next() % FLOCK_STATES);
            // A randomly drawn fade becomes wandering, so just the chosen creatures fade.
            flockSetState(p, i % 13 == 6 || pairFades ? FLOCK_FADE : state == FLOCK_FADE ? FLOCK_WANDER : state);
            // Set after flockSetState, because the range depends on the state now held.
            a->stateTimer = a->state == FLOCK_FADE ? g.range(0.5f, 4.0f) : g.range(-0.5f, 2.0f);
            if (pairFades) a->stateTimer = flockAgentAt(i - 1)->stateTimer;
            a->idleTimer = g.range(-0.5f, 1.0f);
            a->target[0] = home[0] + g.range(-4.0f, 4.0f);
            a->target[2] = home[2] + g.range(-4.0f, 4.0f);
        }
        std::vector<u32> noises;
        const u32 kinds[] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x80000000u};
        for (i32 f = 0; f < FRAMES; ++f) {
            if (g.next() % 20 == 0) {
                const Vector3 p = {home[0] + g.range(-3.0f, 3.0f), home[1] + g.range(0.0f, 1.0f),
                                   home[2] + g.range(-4.0f, 2.0f)};
                const u32 h = eventPost(EVENT_NONE, &p, -1, kinds[g.next() % 6], g.range(0.5f, 8.0f), 1.0f);
                if (h != EVENT_NONE) noises.push_back(h);
            }
            // With no noise held, the second draw is skipped; if the runs held different noises,
            // their scenarios would part from here on.
            if (!noises.empty() && g.next() % 25 == 0) {
                const size_t k = g.next() % noises.size();
                eventRelease(noises[k]);
                noises.erase(noises.begin() + static_cast<long>(k));
            }
            const u32 t = g.next() % 16;
            // Of 16 draws, one gives no tick, one gives two and fourteen give one.
            gameTicks = t == 0 ? 0 : t == 1 ? 2 : 1;
            gameLevelTicks += static_cast<u32>(gameTicks);
            // An update may free its creature, so each link is tested just before use.
            for (i32 i = 0; i < flockCount(); ++i)
                if (PropRecord* p = flockAgentAt(i)->prop.get()) flockUpdate(p, 0);
            frames.push_back(snapshot());
        }
        gameTicks = 1;
        flockSetPlainForTests(false);
        return frames;
    };
    i32 fled = 0, faded = 0;
    for (u32 seed = 1; seed <= 3; ++seed) {
        const std::vector<std::vector<u32>> quick = run(false, seed);
        // Read before the plain run restarts the level and replaces the quick run's final states.
        for (i32 i = 0; i < flockCount(); ++i) {
            fled += flockAgentAt(i)->state == FLOCK_FLEE || flockAgentAt(i)->state == FLOCK_ALERT;
            faded += !flockAgentAt(i)->prop;
        }
        const std::vector<std::vector<u32>> plain = run(true, seed);
        // Two runs that both stopped early could otherwise match without comparing anything.
        ASSERT_EQ(quick.size(), static_cast<size_t>(FRAMES));
        ASSERT_EQ(plain.size(), quick.size());
        for (size_t f = 0; f < quick.size(); ++f) {
            // Sizes differ when a creature was freed in one run but not in the other.
            ASSERT_EQ(quick[f].size(), plain[f].size()) << "seed " << seed << ", frame " << f;
            for (size_t k = 0; k < quick[f].size(); ++k)
                ASSERT_EQ(quick[f][k], plain[f][k]) << "seed " << seed << ", frame " << f << ", word " << k;
        }
    }
    // Guards against a scenario too quiet to exercise these states; the counts add up the final
    // states of all three seeds.
    EXPECT_GT(fled, 0) << "some creatures watched or fled a noise";
    EXPECT_GT(faded, 0) << "some faded out";
}

}  // namespace
