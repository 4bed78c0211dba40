// Explosions on the sample level with the answers kept for rays through still rooms and without:
// each blast's wave is run from the same generator state with nothing kept (twice), kept, and
// once more answered from what was kept, between frames in which the guards walk about, and
// the hits, their amounts, points and pushes come in the same order every time.
#include "e2e/ai_kept_sample.h"

#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "props/prop.h"

#include <cstring>
#include <vector>

namespace {

// One hit as the damage code saw it, the values its record points at taken at once.
struct Hit {
    const PropRecord* victim;
    f32 amount, centreDistance;
    u32 flags;
    Vector3 pos, normal, push;
    bool operator==(const Hit& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
std::vector<Hit> s_hits;

class DamageAreaKeptSampleLevel : public AiKeptSampleLevel {
protected:
    void SetUp() override {
        AiKeptSampleLevel::SetUp();
        s_hits.clear();
        damageSetRecorderForTests([](const DamageRecord* r, u32 died) {
            if (died) return;
            Hit h;
            std::memset(&h, 0, sizeof h);
            h.victim = r->victim.get();
            h.amount = r->amount;
            h.centreDistance = r->centreDistance;
            h.flags = r->flags;
            if (r->hitPos) h.pos = *r->hitPos.get();
            if (r->hitNormal) h.normal = *r->hitNormal.get();
            if (r->push) h.push = *r->push.get();
            s_hits.push_back(h);
        });
    }
    void TearDown() override {
        damageSetRecorderForTests(nullptr);
        AiKeptSampleLevel::TearDown();
    }

    // The five steps of a blast's first wave at `centre`, the generator seeded at each.
    static std::vector<Hit> wave(Vector3* centre, f32 radius, u32 seed, bool kept) {
        obRayRoomMemoEnable(kept);
        DamageRecord ex;
        damageInit(&ex);
        ex.hitPos = centre;
        ex.distance = radius;
        ex.power = 1.0e-4f;  // a scratch: nobody falls, nothing breaks, the next run meets the same
        ex.projType = ex.originType = DAMAGE_PROJ_EXPLOSION;
        s_hits.clear();
        i32 step = 0;
        gameTicks = 1;
        for (i32 sub = 0; sub < 5; ++sub) {
            // Each step draws its power first: the cries and reactions of a run before draw
            // what they will after it.
            randSeed(seed * 8 + static_cast<u32>(sub));
            damageArea(&step, &ex, static_cast<f32>(sub * 6) / 60.0f);
        }
        obRayRoomMemoEnable(true);
        return s_hits;
    }
};

TEST_F(DamageAreaKeptSampleLevel, ManyBlastsHurtTheSameInTheSameOrderWithAnswersKept) {
    startLevel(setupFor(10));
    runFrames(30);
    // Blast centres about the guards and over the level's rooms.
    u32 seed = 99;
    auto next = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) * (1.0f / 16777216.0f);
    };
    i32 blasts = 0, hits = 0, characterHits = 0, shieldedCharacters = 0;
    for (i32 round = 0; round < 12; ++round) {
        std::vector<PropRecord*> people;
        for (i32 slot = 0; slot < chrRecordCount(); ++slot)
            if (PropRecord* o = chrRecords()[slot].obj.get(); o && o->room > 0) people.push_back(o);
        ASSERT_FALSE(people.empty());
        for (i32 k = 0; k < 6; ++k) {
            static Vector3 centre;
            const PropRecord* near = people[static_cast<size_t>(k) % people.size()];
            centre = {near->position[0] + next(-6.0f, 6.0f), near->position[1] + next(0.3f, 2.0f),
                      near->position[2] + next(-6.0f, 6.0f)};
            const f32 radius = next(4.0f, 12.0f);
            const u32 draw = static_cast<u32>(round * 100 + k);
            const std::vector<Hit> plain = wave(&centre, radius, draw, false);
            // Run twice keeping nothing, the blast meets the same: the runs may be compared.
            ASSERT_TRUE(wave(&centre, radius, draw, false) == plain) << "round " << round << " blast " << k;
            const std::vector<Hit> kept = wave(&centre, radius, draw, true);
            const std::vector<Hit> again = wave(&centre, radius, draw, true);
            ASSERT_EQ(kept.size(), plain.size()) << "round " << round << " blast " << k;
            ASSERT_TRUE(kept == plain) << "round " << round << " blast " << k;
            ASSERT_TRUE(again == plain) << "round " << round << " blast " << k;
            ++blasts;
            hits += static_cast<i32>(plain.size());
            // The people within a character's reach whom no hit names: walls shielded them.
            for (const PropRecord* p : people) {
                const f32 dx = p->position[0] - centre.x, dy = p->position[1] + 1.5f - centre.y,
                          dz = p->position[2] - centre.z;
                if (dx * dx + dy * dy + dz * dz >= radius * 0.66f * radius * 0.66f) continue;
                bool named = false;
                for (const Hit& h : plain) named |= h.victim == p;
                (named ? characterHits : shieldedCharacters) += 1;
            }
        }
        runFrames(9);  // the guards walk on: the next blasts' rays are new
    }
    EXPECT_EQ(blasts, 72);
    EXPECT_GT(hits, 50) << "props and people were hurt";
    EXPECT_GT(characterHits, 20);
    EXPECT_GT(shieldedCharacters, 20) << "walls stood between many blasts and people";
}

}  // namespace
