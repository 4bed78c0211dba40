// The event service on the sample level, headless: with the listeners' kept answers it delivers
// the same events to the same characters in the same order, casts the same rays and leaves the
// level as the rules asked in full do, over frames of random events of every kind.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrrecord.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "enemy/eventint.h"
#include "props/prop.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// Each field is held as u32, signed values cast, so the defaulted equality compares two deliveries
// field by field as whole numbers.
struct Delivery {
    u32 frame, decision, seen, slot, handle, kind;
    bool operator==(const Delivery&) const = default;
};
// Points at the deliveries of the run in progress and is null between runs; the callback drops
// what it is given while it is null.
std::vector<Delivery>* s_trace;
u32 s_frame;

void noteDelivery(i32 decision, i32 seen, const EventRecord* e, const ChrRecord* chr) {
    if (s_trace)
        s_trace->push_back({s_frame, static_cast<u32>(decision), static_cast<u32>(seen), static_cast<u32>(chr->slot), e->handle, e->kind});
}

class EventKeptSampleLevel : public FlowTest {
protected:
    // A run that ends early leaves s_trace pointing at a vector that is gone and the event
    // switches set, so all three are put back before the level is torn down.
    void TearDown() override {
        s_trace = nullptr;
        eventSetDeliveryTrace(nullptr);
        eventSetPlainDecisions(false);
        FlowTest::TearDown();
    }

    struct Run {
        std::vector<Delivery> deliveries;
        std::vector<i32> rays;
        std::vector<f32> places;  // every character's place and facing at the end
        std::vector<u8> states;
    };

    // The level from its start, the characters made listeners now and then, random events
    // posted about the characters; the same run for the same seed.
    Run run(u32 seed, bool plain) {
        Run out;
        startLevel(setupFor(10));
        // The game's generator and the test's own both start from the seed, so the plain and the
        // kept run draw the same numbers as long as their levels agree.
        randSeed(seed);
        std::mt19937 rng(seed);
        eventSetPlainDecisions(plain);
        eventSetDeliveryTrace(noteDelivery);
        s_trace = &out.deliveries;
        eventRaysCastTake();
        ChrRecord* records = chrRecords();
        for (s_frame = 0; s_frame < 240; ++s_frame) {
            if (s_frame % 40 == 20)
                for (i32 slot = 1; slot < CHR_RECORDS; ++slot) {
                    ChrRecord* c = &records[slot];
                    // The draw is made only for a slot with an object, so runs that differ in who
                    // is present also differ in every later draw.
                    if (!c->obj || rng() % 2) continue;
                    const i32 behaviours[] = {AIB_RUN_SCRIPTS, 0, 9, 26, 28, 35, 42};
                    const AiBehaviourMask m = aiMask(behaviours[rng() % std::size(behaviours)]);
                    c->behaviour[0] = c->pendingBehaviour[0] = m.lo;
                    c->behaviour[1] = c->pendingBehaviour[1] = m.hi;
                }
            // None, one or two events a frame; a pick that lands on a slot without an object uses
            // up its turn and posts nothing.
            for (u32 n = rng() % 3; n > 0; --n) {
                const ChrRecord* near = &records[rng() % 4];
                if (!near->obj) continue;
                const f32* at = near->obj->position;
                // Each offset runs from -4.00 to 3.99: a draw of 650 gives 6.5 - 4 = 2.5. The
                // braces fix the order of the draws, x before z.
                const Vector3 p = {at[0] + static_cast<f32>(rng() % 800) * 0.01f - 4.0f, at[1] + 1.0f,
                                   at[2] + static_cast<f32>(rng() % 800) * 0.01f - 4.0f};
                const f32 lifetimes[] = {0.0f, -1.0f, 0.5f, 2.0f};
                // The kind is a single bit: a draw of 37 leaves 5 and gives 0x20.
                eventPost(EVENT_NONE, &p, -1, 1u << (rng() % 32), 4.0f + static_cast<f32>(rng() % 20), lifetimes[rng() % 4]);
            }
            runFrames(1);
            out.rays.push_back(eventRaysCastTake());
        }
        s_trace = nullptr;
        eventSetDeliveryTrace(nullptr);
        eventSetPlainDecisions(false);
        for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
            const EventChrState* st = eventChrState(slot);
            const u8* b = reinterpret_cast<const u8*>(st);
            out.states.insert(out.states.end(), b, b + sizeof *st);
            // A slot without an object adds no floats, so a character missing from one run changes
            // the length as well as the values.
            if (const PropRecord* o = records[slot].obj.get())
                out.places.insert(out.places.end(), {o->position[0], o->position[1], o->position[2], o->yaw});
        }
        return out;
    }
};

TEST_F(EventKeptSampleLevel, TheKeptAnswersDeliverAsTheFullRules) {
    writeWholeSampleDataSet(".", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    size_t delivered = 0;
    for (u32 seed = 1; seed <= 2; ++seed) {
        const Run plain = run(seed, true);
        const Run kept = run(seed, false);
        // The sizes must agree first, since the loop indexes both lists by the plain run's length.
        ASSERT_EQ(kept.deliveries.size(), plain.deliveries.size()) << "seed " << seed;
        for (size_t i = 0; i < plain.deliveries.size(); ++i)
            ASSERT_TRUE(kept.deliveries[i] == plain.deliveries[i]) << "seed " << seed << ", delivery " << i << " in frame "
                                                                  << plain.deliveries[i].frame;
        EXPECT_EQ(kept.rays, plain.rays) << "seed " << seed;
        EXPECT_EQ(kept.places, plain.places) << "seed " << seed;
        EXPECT_TRUE(kept.states == plain.states) << "seed " << seed;
        delivered += plain.deliveries.size();
    }
    // Two empty traces would compare equal, so the total over both seeds shows that the comparison
    // had something to compare.
    EXPECT_GT(delivered, 40u) << "the level's characters take events";
}

}  // namespace
