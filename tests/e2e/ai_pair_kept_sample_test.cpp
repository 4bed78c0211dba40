// The pair table's refresh on the sample level, headless, filled with more characters: passing
// by the pairs of unprovoked characters that cannot be relevant, it tests the same pairs, casts
// the same rays and leaves the same table and characters as the refresh asking every pair's
// relevance in full, while provokers (run-out or not, the player among them) come and go.
#include "e2e/ai_kept_sample.h"

#include "character/chrrecord.h"
#include "core/rand.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "enemy/aisense.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

class AiPairKeptSampleLevel : public AiKeptSampleLevel {
protected:
    struct Run {
        std::vector<u8> tables;     // the pair table after every frame
        std::vector<i32> rays;      // the pair rays of every frame
        std::vector<f32> places;    // every character's place and facing at the end
        i32 aiPairsTested = 0;     // pairs of two AI characters tested (made relevant by provokers)
    };

    Run run(u32 seed, bool plain) {
        Run out;
        startLevel(setupFor(10));
        aiPairRefreshSetPlain(plain);
        randSeed(seed);
        std::mt19937 rng(seed);
        // More people at the level's pads, going home to others.
        const i32 players = g_gameSetupCurrent.playerCount, pads = padGetCount();
        i32 added = 0;
        for (i32 slot = players; slot < chrRecordCount() && pads > 0 && added < 16; ++slot) {
            if (chrRecords()[slot].obj) continue;
            const i32 pad = static_cast<i32>(rng() % static_cast<u32>(pads));
            ChrRecord* chr = chrRecordOf(chrSpawn(0, 0, slot, 0, 0, 0, 0, padGetIdByNumber(pad), 1, 0, 0));
            if (!chr) continue;
            chrSetAiSide(chr);
            chr->behaviour[0] = chr->pendingBehaviour[0] = 0x40;  // return
            chr->homePad = (pad + 3) % pads;
            aiActiveAdd(chr);
            ++added;
        }
        aiSetSlotCount(chrRecordCount() - players);
        aiPairRaysTake();
        ChrRecord* records = chrRecords();
        for (i32 frame = 0; frame < 240; ++frame) {
            if (frame % 12 == 6) {
                std::vector<u32> handles = {0};
                for (i32 slot = 0; slot < chrRecordCount(); ++slot)
                    if (records[slot].obj) handles.push_back(records[slot].obj->handle);
                std::vector<ChrRecord*> people;
                for (i32 slot = 0; slot < chrRecordCount(); ++slot) {
                    ChrRecord* c = &records[slot];
                    if (!c->obj) continue;
                    people.push_back(c);
                    if (rng() % 3) continue;
                    for (auto& p : c->provokers) {
                        // Mostly nobody, now and then anybody (the player too), run out or not.
                        p.handle = rng() % 3 ? 0 : handles[rng() % handles.size()];
                        p.tolerance = rng() % 2 ? 0 : 100;
                    }
                }
                // A few characters provoked by each other: their pairs are relevant.
                for (i32 k = 0; k < 3 && people.size() > 2; ++k) {
                    ChrRecord* a = people[1 + rng() % (people.size() - 1)];
                    ChrRecord* b = people[1 + rng() % (people.size() - 1)];
                    a->provokers[rng() % 4] = {b->obj->handle, 0};
                    b->provokers[rng() % 4] = {a->obj->handle, 0};
                }
            }
            runFrames(1);
            const u8* table = reinterpret_cast<const u8*>(g_aiPairTable);
            const i32 n = aiPairSlotCount();
            out.tables.insert(out.tables.end(), table, table + sizeof(AiPairRecord) * static_cast<size_t>(n * (n - 1) / 2));
            out.rays.push_back(aiPairRaysTake());
        }
        for (i32 slot = 0; slot < chrRecordCount(); ++slot)
            if (const PropRecord* o = records[slot].obj.get()) out.places.insert(out.places.end(), {o->position[0], o->position[1], o->position[2], o->yaw});
        for (i32 a = players; a < aiPairSlotCount(); ++a)
            for (i32 b = players; b < a; ++b)
                if (const AiPairRecord* r = aiPairRecord(a, b); r && r->testTick != 0) ++out.aiPairsTested;
        return out;
    }
};

TEST_F(AiPairKeptSampleLevel, TheRefreshTestsThePairsTheFullRelevanceTests) {
    for (u32 seed : {11u, 4242u}) {
        SCOPED_TRACE(seed);
        const Run plain = run(seed, true);
        const Run quick = run(seed, false);
        ASSERT_EQ(quick.rays, plain.rays);
        ASSERT_EQ(quick.tables.size(), plain.tables.size());
        EXPECT_TRUE(quick.tables == plain.tables);
        EXPECT_EQ(quick.places, plain.places);
        // The refresh cast rays, and tested pairs of two AI characters made relevant by provokers
        // as well as the player's.
        i32 rays = 0;
        for (i32 r : plain.rays) rays += r;
        EXPECT_GT(rays, 100);
        EXPECT_GT(plain.aiPairsTested, 8);
    }
}

}  // namespace
