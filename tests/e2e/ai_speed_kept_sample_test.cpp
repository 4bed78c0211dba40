// The locomotion's kept track speeds on the sample level, headless: passing by the speed match
// while a track still holds the speed it set from the same animation, scale and demand, it leaves
// the same tracks and characters as the match run afresh every frame, while tracks are given
// other speeds, demands change and characters are scaled between frames.
#include "e2e/ai_kept_sample.h"

#include "character/chrrecord.h"
#include "core/rand.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

class AiSpeedKeptSampleLevel : public AiKeptSampleLevel {
protected:
    static u32 bits(f32 v) {
        u32 b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }

    struct Run {
        std::vector<u32> frames;  // every character's track speeds, place and facing after every frame
        i32 matched = 0;          // track speeds that differed from the one set before the frame
    };

    Run run(u32 seed, bool plain) {
        Run out;
        startLevel(setupFor(10));
        aiSpeedMatchSetPlain(plain);
        randSeed(seed);
        std::mt19937 rng(seed);
        ChrRecord* records = chrRecords();
        const i32 players = g_gameSetupCurrent.playerCount;
        for (i32 frame = 0; frame < 240; ++frame) {
            std::vector<u32> before;
            for (i32 slot = players; slot < chrRecordCount(); ++slot) {
                ChrRecord* c = &records[slot];
                PropRecord* o = c->obj.get();
                ModelInstance* in = o ? o->model.get() : nullptr;
                if (!in) continue;
                // Now and then a track is given another speed, the demand moves or the
                // character grows a little.
                const u32 r = rng() % 16;
                if (r == 0) in->trackA.speed = 0.37f;
                if (r == 1) in->trackB.speed = 2.5f;
                if (r == 2) c->speedNow *= 0.9f;
                if (r == 3 && frame % 60 == 30) c->modelScale *= 1.01f;
                before.insert(before.end(), {bits(in->trackA.speed), bits(in->trackB.speed)});
            }
            runFrames(1);
            size_t k = 0;
            for (i32 slot = players; slot < chrRecordCount(); ++slot) {
                const PropRecord* o = records[slot].obj.get();
                const ModelInstance* in = o ? o->model.get() : nullptr;
                if (!in) continue;
                const u32 a = bits(in->trackA.speed), b = bits(in->trackB.speed);
                if (k + 1 < before.size()) out.matched += (a != before[k]) + (b != before[k + 1]);
                k += 2;
                out.frames.insert(out.frames.end(), {a, b, bits(o->position[0]), bits(o->position[1]),
                                                     bits(o->position[2]), bits(o->yaw)});
            }
        }
        return out;
    }
};

TEST_F(AiSpeedKeptSampleLevel, TheTracksRunAtTheSpeedsTheMatchSetsAfresh) {
    for (u32 seed : {7u, 2718u}) {
        SCOPED_TRACE(seed);
        const Run plain = run(seed, true);
        const Run kept = run(seed, false);
        ASSERT_EQ(kept.frames.size(), plain.frames.size());
        EXPECT_TRUE(kept.frames == plain.frames);
        EXPECT_EQ(kept.matched, plain.matched);
        // The characters walked: their speeds were set again after the changes.
        EXPECT_GT(plain.matched, 50);
    }
}

}  // namespace
