// The AI population: slot allocation, freezing, the active cap, the search by tag, the kill
// and removal.
#include "enemy/aitest.h"

#include "character/damage.h"
#include "enemy/aichr.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "player/player.h"
#include "world/pad.h"

namespace {

class AiPopulationTest : public AiTest {
protected:
    void TearDown() override {
        aiSetEvictChooser(nullptr);
        if (playerGet(0)) playerGet(0)->chrProp = nullptr;
        playerLevelEnd();
        AiTest::TearDown();
    }
    void occupy(i32 slot) { chrRecords()[slot].behaviour[0] = 0x40; }
};

PropRecord* s_victim = nullptr;
PropRecord* evictVictim() { return s_victim; }

TEST_F(AiPopulationTest, TheLastFreeSlotIsTakenAndTheCountGrowsToFifty) {
    static ChrSpawnDef def{};
    aiSetSlotCount(6);
    for (i32 s : {1, 3, 4, 6}) occupy(s);
    EXPECT_EQ(aiAllocSlot(&def, -1, 0, 0, 0, 0, 0), 5) << "free slots 2 and 5: the last wins";
    EXPECT_EQ(chrRecords()[5].def.get(), &def);
    EXPECT_EQ(chrRecords()[5].side, 1u);
    // None free below 49 AI slots: the next slot joins.
    for (i32 s = 1; s <= 49; ++s) occupy(s);
    aiSetSlotCount(49);
    EXPECT_EQ(aiAllocSlot(&def, -1, 0, 0, 0, 0, 0), 50);
    EXPECT_EQ(aiSlotCount(), 50);
    occupy(50);
    EXPECT_EQ(aiAllocSlot(&def, -1, 0, 0, 0, 0, 0), -1) << "all 50 used on level 10";
    // Level 52 may evict a character and tries once more.
    g_gameSetupCurrent.level = 52;
    ChrRecord* victim = &chrRecords()[7];
    ASSERT_NE(chrSpawn(0, 0, 7, 0, 0, 0, 0, -1, 1, 0, 0), nullptr);
    victim->behaviour[0] = 0x40;
    s_victim = victim->obj.get();
    aiSetEvictChooser(evictVictim);
    EXPECT_EQ(aiAllocSlot(&def, -1, 0, 0, 0, 0, 0), 7);
    s_victim = nullptr;
    EXPECT_EQ(aiAllocSlot(&def, -1, 0, 0, 0, 0, 0), -1) << "the chooser names nobody";
}

TEST_F(AiPopulationTest, SuspendingADormantCharacterOnlySetsTheFrozenBit) {
    ChrRecord* d = spawn(1, 0.0f, 0.0f, AIB_DORMANT);
    ChrRecord* r = spawn(2, 4.0f, 0.0f, AIB_RETURN);
    EXPECT_EQ(aiSuspend(d->obj.get()), 0);
    EXPECT_TRUE(d->flags2 & 0x8);
    EXPECT_EQ(aiActiveCount(), 2);
    EXPECT_EQ(aiSuspend(d->obj.get()), 0) << "already frozen";
    EXPECT_EQ(aiSuspend(r->obj.get()), 1);
    EXPECT_EQ(aiActiveCount(), 1);
    EXPECT_EQ(aiResume(r->obj.get()), 1);
    EXPECT_EQ(aiActiveCount(), 2);
    EXPECT_FALSE(r->flags2 & 0x8);
}

TEST_F(AiPopulationTest, TheCapCullsTheHighestScoresFirstOfEquals) {
    ChrRecord* c[10];
    for (i32 i = 0; i < 10; ++i) c[i] = spawn(1 + i, 40.0f + 4.0f * static_cast<f32>(i), 40.0f, AIB_COWER);
    for (ChrRecord* k : c) k->flags1 |= 0x10000;  // all seen: equal scores of 200
    c[4]->flags1 &= ~0x10000u;                    // unseen: three times the score
    aiCullActive();
    EXPECT_EQ(aiActiveCount(), 8) << "the cap of level 10";
    EXPECT_EQ(pendWord(c[4]), aiBit(AIB_DORMANT)) << "the unseen one goes first";
    EXPECT_EQ(pendWord(c[0]), aiBit(AIB_DORMANT)) << "then the first of the equal ones";
    for (i32 i = 1; i < 10; ++i)
        if (i != 4) {
            EXPECT_EQ(pendWord(c[i]), aiBit(AIB_COWER)) << i;
        }
    EXPECT_FLOAT_EQ(aiCullScore(c[4]->obj.get()), 3.0f * aiCullScore(c[1]->obj.get()));
    // Exactly the cap: nothing more.
    aiCullActive();
    EXPECT_EQ(aiActiveCount(), 8);
}

// Among equal scores the first in the active list goes, and the list shrinks as it does (the
// last entry takes the freed place): the third of eleven to go is the one that moved first.
TEST_F(AiPopulationTest, TheCapFollowsTheActiveListAsItShrinks) {
    ChrRecord* c[11];
    for (i32 i = 0; i < 11; ++i) c[i] = spawn(1 + i, 40.0f + 4.0f * static_cast<f32>(i), 40.0f, AIB_COWER);
    for (ChrRecord* k : c) k->flags1 |= 0x10000;
    c[4]->flags1 &= ~0x10000u;
    aiCullActive();
    EXPECT_EQ(aiActiveCount(), 8);
    for (i32 i = 0; i < 11; ++i) {
        const bool gone = i == 4 || i == 0 || i == 9;  // c[10] took c[4]'s place, c[9] took c[0]'s
        EXPECT_EQ(pendWord(c[i]), aiBit(gone ? AIB_DORMANT : AIB_COWER)) << i;
    }
}

// The door crowding: a character near its pad counts 2 there, a route step counts 1 at the
// next pad once per pair of pads; the answer is 1 + 5/8 of the count, at most 6, and 1 for
// pads without a row. The table is rebuilt after its ticks run out. Pads 0..3 stand at x = 0,
// 4, 8 and 12.
TEST_F(AiPopulationTest, DoorCrowdingCountsStandersAndRouteStepsOnce) {
    ChrRecord* a = spawn(1, 0.0f, 0.0f, AIB_COWER);
    ChrRecord* b = spawn(2, 0.5f, 0.0f, AIB_COWER);
    ChrRecord* c = spawn(3, 4.0f, 0.0f, AIB_COWER);
    ChrRecord* far = spawn(4, 20.0f, 0.0f, AIB_COWER);
    for (ChrRecord* k : {a, b}) k->curPad = 0, k->nextPad = 1;
    c->curPad = 1, c->nextPad = 2;
    far->curPad = 3, far->nextPad = 2;
    gameLevelTicks = 100;
    aiDoorCrowdingReset();
    // Pad 0: the first stander raises its row to 0, the second to 2.
    EXPECT_FLOAT_EQ(aiDoorCrowding(0), 1.0f + 2.0f * 5.0f / 8.0f);
    // Pad 1: the step 0 -> 1 (counted once for both) makes its row, c standing there adds 2.
    EXPECT_FLOAT_EQ(aiDoorCrowding(1), 1.0f + 2.0f * 5.0f / 8.0f);
    // Pad 2: the steps 1 -> 2 and 3 -> 2: 0 then 1.
    EXPECT_FLOAT_EQ(aiDoorCrowding(2), 1.0f + 1.0f * 5.0f / 8.0f);
    EXPECT_FLOAT_EQ(aiDoorCrowding(3), 1.0f) << "too far from its pad to count";
    EXPECT_FLOAT_EQ(aiDoorCrowding(999), 1.0f) << "no row";
    // The AI's pad costs are these: a choice among pads takes the least crowded.
    const i32 crowded[] = {0, 2}, withFree[] = {1, 3, 2};
    EXPECT_EQ(padCheapestInList(crowded, 2, 0), 2);
    EXPECT_EQ(padCheapestInList(withFree, 3, 0), 3);
    // The same build lists the route steps, asked from the next pad back to the current one.
    EXPECT_EQ(aiPairListHas(1, 0), 1);
    EXPECT_EQ(aiPairListHas(2, 3), 1);
    EXPECT_EQ(aiPairListHas(0, 1), 0) << "the other way round";
    EXPECT_EQ(aiPairListHas(3, 2), 0);
    // Nine more standers at pad 0: 2 + 18 = 20, capped at 6; not before the table is rebuilt.
    for (i32 i = 0; i < 9; ++i) spawn(5 + i, 1.0f, 0.0f, AIB_COWER)->curPad = 0;
    EXPECT_FLOAT_EQ(aiDoorCrowding(0), 1.0f + 2.0f * 5.0f / 8.0f);
    gameLevelTicks = 100 + AI_DOOR_REBUILD_TICKS;
    EXPECT_FLOAT_EQ(aiDoorCrowding(0), 6.0f);
}

TEST_F(AiPopulationTest, FindByTagSkipsTheDeadUnlessAsked) {
    static ChrSpawnDef def{};
    def.w[0] = 77;
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    c->def = &def;
    EXPECT_EQ(chrFindByTag(77), c->obj.get());
    EXPECT_EQ(chrFindByTagEx(77, 0), c->obj.get());
    c->moveMode |= CHR_MOVE_DYING;
    EXPECT_EQ(chrFindByTag(77), nullptr);
    EXPECT_EQ(chrFindByTagEx(77, 0), nullptr);
    EXPECT_EQ(chrFindByTagEx(77, 0x2), c->obj.get());
    EXPECT_EQ(chrFindByTagEx(78, 0x3), nullptr);
}

TEST_F(AiPopulationTest, RemovalRetargetsTheChasersAndSwapsTheLastIntoItsPlace) {
    playerReset();
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    PropRecord* po = chrSpawn(0, 0, 0, 2.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
    p->chrProp = po;
    g_gameSetupCurrent.gameMode = 1;  // the target chooser keeps its fallback: the player
    ChrRecord* a = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    ChrRecord* b = spawn(2, 4.0f, 0.0f, AIB_FIGHT);
    ChrRecord* c = spawn(3, 8.0f, 0.0f, AIB_FIGHT);
    ChrRecord* d = spawn(4, 12.0f, 0.0f, AIB_RETURN);
    for (ChrRecord* k : {b, c}) {
        k->target = a->obj;
        k->flags2 |= 0x100000;
    }
    PropRecord* gone = a->obj.get();
    EXPECT_EQ(chrRemove(gone), 1u);
    EXPECT_EQ(countHeard(AIMSG_REMOVED), 1);
    for (ChrRecord* k : {b, c}) {
        EXPECT_EQ(k->target.get(), po);
        EXPECT_FALSE(k->flags2 & 0x100000);
    }
    EXPECT_EQ(curWord(a), 0u);
    EXPECT_EQ(a->obj.get(), nullptr);
    ASSERT_EQ(aiActiveCount(), 3);
    EXPECT_EQ(aiActiveAt(0), d) << "the last entry takes the freed place";
    EXPECT_EQ(aiActiveAt(1), b);
    EXPECT_EQ(aiActiveAt(2), c);
}

// A removed story character leaves the AI groups of its definition; other games keep no groups.
TEST_F(AiPopulationTest, RemovalLeavesTheDefinitionsGroupsInStoryGamesOnly) {
    static ChrSpawnDef def{};
    def.w[23] = 0x5;
    struct Case {
        i32 gameMode;
        u32 mask;
        i32 calls;
    };
    for (const Case c : {Case{2, 0x5, 1}, Case{2, 0, 0}, Case{1, 0x5, 0}}) {
        g_gameSetupCurrent.gameMode = c.gameMode;
        def.w[23] = c.mask;
        ChrRecord* chr = spawn(1, 0.0f, 0.0f, AIB_RETURN);
        ASSERT_NE(chr, nullptr);
        chr->def = &def;
        u32 mask = 0;
        const i32 before = aiGroupsRemoveCallsForTests(nullptr);
        EXPECT_EQ(chrRemove(chr->obj.get()), 1u);
        EXPECT_EQ(aiGroupsRemoveCallsForTests(&mask) - before, c.calls) << c.gameMode << " " << c.mask;
        if (c.calls) {
            EXPECT_EQ(mask, c.mask);
        }
    }
}

TEST_F(AiPopulationTest, AKillRefusedByTheDyingMessageOnlyStopsTheCharacter) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    answers() = {{AIMSG_DYING, -1}};
    DamageRecord d;
    damageInit(&d);
    d.victim = c->obj;
    EXPECT_EQ(aiKill(&d), 0);
    EXPECT_TRUE(c->moveMode & CHR_MOVE_DYING);
    EXPECT_EQ(pendWord(c), aiBit(AIB_RETURN));
    EXPECT_EQ(countHeard(AIMSG_DIED), 0);
    answers() = {{AIMSG_DIED, 5}};
    EXPECT_EQ(aiKill(&d), 5) << "message 7's answer";
    EXPECT_EQ(pendWord(c), aiBit(AIB_DEAD));
}

TEST_F(AiPopulationTest, TheActiveCapByLevel) {
    for (auto [level, cap] : {std::pair{63, 16}, {78, 12}, {10, 8}, {52, 8}}) {
        g_gameSetupCurrent.level = level;
        EXPECT_EQ(aiActiveCap(), cap) << level;
    }
    EXPECT_FLOAT_EQ(aiTuning().curveB[10], 0.9f);
    EXPECT_FLOAT_EQ(aiTuning().rows[1][3], 4.1f);
}

}  // namespace

namespace {

class AiFirstFrameTest : public AiTest {};

TEST_F(AiFirstFrameTest, TheStartMarkAndThePursuitFlagDecideActiveOrDormant) {
    struct Case {
        u32 defaultLo;
        bool pursues;  // first flag word 0x4000
        u64 current, pending, saved;
        bool active;
    };
    const Case cases[] = {
        {0x40 | 0x800, false, aiBit(AIB_SPAWNED), aiBit(AIB_RETURN), 0, true},
        {0x40, false, aiBit(AIB_DORMANT), aiBit(AIB_DORMANT), aiBit(AIB_RETURN), false},
        {0x40, true, aiBit(AIB_SPAWNED), aiBit(AIB_PURSUE), 0, true},
    };
    i32 slot = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(slot);
        static ChrSpawnDef defs[3];
        ChrSpawnDef* def = &defs[slot - 1];
        *def = ChrSpawnDef{};
        def->w[1] = 0x80 | 0x100 | 0x200;  // every skill
        def->w[2] = static_cast<u32>(-1);
        def->w[4] = static_cast<u32>(-1);
        def->w[6] = k.defaultLo;
        def->w[14] = static_cast<u32>(-1);
        ChrRecord* c = spawn(slot++, 0.0f, 0.0f, AIB_SPAWNED);
        aiActiveRemove(c);
        c->def = def;
        if (k.pursues) c->flags1 |= 0x4000;
        aiSpawnFirstFrame(c->obj.get());
        EXPECT_EQ(curWord(c), k.current);
        EXPECT_EQ(pendWord(c), k.pending);
        EXPECT_EQ(aiWord(c->savedBehaviour), k.saved);
        EXPECT_EQ(chrActiveIndexOfSlot(c->slot) >= 0, k.active);
        EXPECT_EQ(countHeard(AIMSG_SPAWNED), 1);
        heard().clear();
    }
}

TEST_F(AiFirstFrameTest, TheSlotCountNeverReachesPastTheRecords) {
    aiSetSlotCount(60);
    EXPECT_EQ(aiSlotCount(), 50);
    g_gameSetupCurrent.playerCount = 6;
    aiSetSlotCount(60);
    EXPECT_EQ(aiSlotCount(), 48) << "54 records less the players";
    aiSetSlotCount(-3);
    EXPECT_EQ(aiSlotCount(), 0);
}

}  // namespace

// A character is at a main pad when that is its current pad, and at a second pad (8000 on)
// when it stands within the pad's size of it; the spawn-pad choice reads this to skip taken pads.
TEST_F(AiPopulationTest, ACharacterIsAtItsCurrentPadOrWithinASecondPad) {
    datakit::PadFileDesc f;
    for (int i = 0; i < 2; ++i) {
        datakit::PadDesc p;
        p.id = 1001 + i, p.x = 4.0f * static_cast<float>(i), p.flags = 1 | PAD_FLAG_INLIFT;
        f.main.push_back(p);
    }
    datakit::PadDesc s;
    s.id = 9001, s.zone = 1001, s.x = 20.0f, s.flags = 1 | PAD_FLAG_SECOND | PAD_FLAG_INLIFT;
    f.second.push_back(s);
    const std::vector<uint8_t> image = datakit::writePadFile(f);
    ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
    padBuildLevel();
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    ASSERT_TRUE(c);
    PropRecord* o = c->obj.get();
    c->curPad = 0;
    EXPECT_EQ(chrIsAtPad(o, 0), 1);
    EXPECT_EQ(chrIsAtPad(o, 1), 0) << "another main pad";
    EXPECT_EQ(chrIsAtPad(o, -1), 0) << "no pad";
    ASSERT_EQ(g_pads.secondCount, 1);
    g_pads.second[0].flags = PAD_FLAG_ACTIVE | PAD_FLAG_SECOND;  // no level geometry: kept in play
    const f32 size = padGetSizeByNumber(PAD_SECOND_BASE);
    ASSERT_GT(size, 0.0f);
    EXPECT_EQ(chrIsAtPad(o, PAD_SECOND_BASE), 0) << "far from the second pad";
    o->position[0] = 20.0f - 0.5f * size;
    EXPECT_EQ(chrIsAtPad(o, PAD_SECOND_BASE), 1) << "within its size";
    o->position[0] = 20.0f - 1.5f * size;
    EXPECT_EQ(chrIsAtPad(o, PAD_SECOND_BASE), 0) << "beyond its size";
}

namespace {

class AiOnFireTest : public AiTest {};

// A burning character runs to a random pad of the level; on a level without pads it keeps its
// own pad (no pick from an empty table). It burns for 10 s after an incendiary hit, then pursues.
TEST_F(AiOnFireTest, ABurningCharacterRunsToARandomPadOrKeepsItsOwnWithoutPads) {
    for (const bool pads : {false, true}) {
        if (pads) loadPads();
        else padLoadImage(nullptr, 0, 0);
        ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_ON_FIRE);
        ASSERT_NE(c, nullptr);
        g_gameSetupCurrent.gameMode = 2;  // a story game: no clever escape
        c->flags1 |= 0x40000;          // set alight by an incendiary hit
        c->step = 0;
        const i32 own = c->curPad;
        aiOnFireUpdate(c->obj.get());
        EXPECT_EQ(c->step, 1u) << pads;
        aiOnFireUpdate(c->obj.get());
        EXPECT_EQ(c->step, 2u) << pads;
        if (pads) {
            EXPECT_GE(c->destPad, 0);
            EXPECT_LT(c->destPad, padGetCount());
        } else {
            EXPECT_EQ(c->destPad, own) << "no pads: its own";
        }
        c->timers[0] = 10.5f;
        aiOnFireUpdate(c->obj.get());
        EXPECT_EQ(pendWord(c), aiBit(AIB_PURSUE)) << "burnt out: pursues";
        chrRemove(c->obj.get());
    }
}

}  // namespace
