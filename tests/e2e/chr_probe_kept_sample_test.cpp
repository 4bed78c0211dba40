// The probes ahead kept from one frame to the next on the sample level, headless: every
// character's three probes (ahead and behind), with a standing character's last answers
// allowed, leave its probe records and the latest slide normal as the probes made afresh,
// frame after frame, while the guards walk their routes and now and then an object listed in a
// character's room (a crate, a door, the level's furniture) is pushed a little.
#include "e2e/ai_kept_sample.h"

#include "character/chrrecord.h"
#include "props/prop.h"
#include "world/probe_kept.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

class ChrProbeKeptSampleLevel : public AiKeptSampleLevel {
protected:
    void TearDown() override {
        chrProbeAheadSetPlain(false);
        AiKeptSampleLevel::TearDown();
    }
};

TEST_F(ChrProbeKeptSampleLevel, TheProbesAheadAnswerAsProbesMadeAfresh) {
    startLevel(setupFor(10));
    ChrRecord* records = chrRecords();
    const u32 taken0 = chrProbeAheadKeptForTests();
    i32 sets = 0, hits = 0, pushed = 0;
    std::mt19937 rng(44u);
    for (i32 frame = 0; frame < 300; ++frame) {
        runFrames(1);
        // An object of some character's room pushed along x or z, most frames.
        std::vector<const PropRecord*> live;
        for (i32 slot = 0; slot < chrRecordCount(); ++slot)
            if (const PropRecord* o = records[slot].obj.get(); o && propIsLive(o)) live.push_back(o);
        const PropRecord* who = live.empty() || rng() % 3 == 0 ? nullptr : live[rng() % live.size()];
        i32 count = 0;
        PropRecord* const* list = who ? propCollisionList(who->room, &count) : nullptr;
        PropRecord* pushee = count > 0 ? list[rng() % static_cast<u32>(count)] : nullptr;
        if (pushee && !chrRecordOf(pushee)) {
            pushee->position[rng() % 2 * 2] += static_cast<f32>(static_cast<i32>(rng() % 11) - 5) * 0.02f;
            ++pushed;
        }
        for (i32 slot = 0; slot < chrRecordCount(); ++slot) {
            ChrRecord* c = &records[slot];
            PropRecord* o = c->obj.get();
            if (!o || !propIsLive(o)) continue;
            // Ahead for a while, then behind.
            const i32 back = frame / 50 % 2;
            const ProbeKeptPair r = probeKeptAndFresh(c, o, back);
            ASSERT_TRUE(r.same()) << frame << " " << slot << " " << back;
            for (const ChrProbeResult& p : r.kept) hits += p.distSq >= 0.0f;
            ++sets;
        }
    }
    const u32 taken = chrProbeAheadKeptForTests() - taken0;
    EXPECT_GT(sets, 300);
    EXPECT_GT(pushed, 50);
    EXPECT_GT(hits, sets / 4) << "the probes meet walls and objects";
    EXPECT_GT(taken, static_cast<u32>(sets) / 4) << "standing characters take their kept answers";
    EXPECT_LT(taken, static_cast<u32>(sets)) << "and probe afresh once something changed";
}

}  // namespace
