// The spawn generators: the tick's turns (respawn interval, unique tags, the level's first
// ticks, the cap), the counts kept on removal and refund, the activation tests the level data
// names, and the rows' checkpoint words.
#include "enemy/aitest.h"

#include "datakit/leveldata.h"
#include "enemy/aipopulation.h"
#include "enemy/spawngen.h"
#include "game/save.h"
#include "lv/lvplace.h"

#include <cstring>

namespace {

// The counts are looked up by tag, so two different tags keep two generators apart. Where two rows
// share a tag, the tests read them by row index instead.
constexpr u32 TAG_A = 0x41414141, TAG_B = 0x42424242;
// Records that 32-bit fields point to live in static storage (below 4 GiB), not in the fixture.
ChrSpawnDef defs_[4];
LvSpawnPair body_ = {0, 0};
LvSpawnTypeList types_{};
// Static, so it keeps its contents between tests; a test that uses it has to reset it first.
SpawnWave wave_{};

class SpawnGenTest : public AiTest {
protected:
    // The descriptor belongs to the level tables and outlives the test, so the fields below hold
    // what SetUp replaces in it until TearDown puts it back.
    LevelDescriptor* d_ = nullptr;
    Ptr32<ChrSpawnDef> savedDefs_;
    i32 savedCount_ = 0;
    Ptr32<LvSpawnTypeList> savedTypes_;
    u32 savedLevelTicks_ = 0;

    void SetUp() override {
        AiTest::SetUp();
        g_gameSetupCurrent.level = g_gameRunningLevel = 66;
        d_ = lvGetDescriptor(66);
        ASSERT_NE(d_, nullptr);
        savedDefs_ = d_->spawnDefs;
        savedCount_ = d_->spawnDefCount;
        savedTypes_ = d_->spawnTypes;
        types_.pairs = &body_;
        types_.pairCount = 1;
        d_->spawnTypes = &types_;
        savedLevelTicks_ = gameLevelTicks;
        g_gameState = GAME_STATE_PLAYING;
        // The definitions are static and still hold the previous test's rows, so they are cleared
        // before each test fills in its own.
        std::memset(defs_, 0, sizeof defs_);
    }
    // The level data gets its own pointers back before the generators are forgotten, so nothing
    // stays pointed at this test's definitions. The base class goes last because its SetUp ran
    // first.
    void TearDown() override {
        d_->spawnDefs = savedDefs_;
        d_->spawnDefCount = savedCount_;
        d_->spawnTypes = savedTypes_;
        gameLevelTicks = savedLevelTicks_;
        spawnGeneratorsForget();
        AiTest::TearDown();
    }
    // A generator as the level data holds it once loaded: its test index replaced by the test.
    ChrSpawnDef make(u32 tag, i32 padId, i32 test, i32 maxAlive, i32 maxSpawns, f32 respawn = 0.0f) {
        // The definition is packed by the same word layout code the data tools use, so the tests
        // depend on the GEN_ word indices and not on a hand-written layout.
        datakit::ChrSpawnDefDesc g;
        g.tag = tag;
        g.placementFlags = 0x80 | 0x100 | 0x200;
        g.padId = padId;
        g.aliveMax = maxAlive;
        g.totalCount = maxSpawns;
        g.respawn = respawn;
        g.behaviour[0] = 0x40 | 0x800;
        g.activation = 0;
        ChrSpawnDef def{};
        const std::vector<uint32_t> w = datakit::chrSpawnDefWords(g);
        std::memcpy(def.w, w.data(), sizeof def.w);
        // The packed word is overwritten with what the loader would leave there: the table entry
        // for the index, not the index itself.
        def.w[GEN_TEST] = lvTableResolve(LVTAB_CHR_GENERATOR, static_cast<u32>(test));
        return def;
    }
    // Points the level at the first n entries of defs_ and restarts the rows, so spawn counts
    // begin at zero again. Call it after the definitions are filled in and before a row is read or
    // changed.
    void use(i32 n) {
        d_->spawnDefs = defs_;
        d_->spawnDefCount = n;
        spawnGeneratorsLevelStart();
    }
    // One tick of the generators with `seconds` of frame time.
    void tick(f32 seconds = 1.0f / 60.0f) {
        // Frame time is counted in sixtieths of a second: the default gives 1 and tick(1.0f) gives
        // 60. The level clock does not move with it, so each test sets gameLevelTicks by hand.
        gameTicksF = seconds * 60.0f;
        spawnGeneratorTick();
    }
    i32 alive(u32 tag) {
        i32 a = 0, s = 0;
        spawnGeneratorGetCounts(tag, &a, &s, nullptr, nullptr);
        return a;
    }
    i32 spawned(u32 tag) {
        i32 a = 0, s = 0;
        spawnGeneratorGetCounts(tag, &a, &s, nullptr, nullptr);
        return s;
    }
};

TEST_F(SpawnGenTest, OneAtATimeAndTheNextOnlyAnIntervalAfterTheLastHasGone) {
    // Test 1, one alive at most, three in total, five seconds between spawns.
    defs_[0] = make(TAG_A, 1001, 1, 1, 3, 5.0f);
    use(1);
    gameLevelTicks = 100;
    tick();
    ASSERT_EQ(spawned(TAG_A), 1);
    PropRecord* made = chrFindByTag(TAG_A);
    ASSERT_NE(made, nullptr);
    const ChrRecord* c = chrRecordOf(made);
    EXPECT_EQ(c->def.get(), &defs_[0]);
    EXPECT_EQ(c->genRow.get(), spawnGeneratorRow(0));
    EXPECT_EQ(c->curPad, padFindIndexById(1001));
    // Ten seconds is twice the interval, so only the limit of one alive can be holding the second
    // spawn back.
    for (int i = 0; i < 10; ++i) tick(1.0f);
    EXPECT_EQ(spawned(TAG_A), 1) << "its character is alive";
    chrRemove(made);
    EXPECT_EQ(alive(TAG_A), 0);
    EXPECT_EQ(spawnGeneratorRow(0)->removed, 1);
    // Five seconds of its own turns after the removal: the interval was set at the spawn and only
    // runs while the generator may spawn.
    for (int i = 0; i < 4; ++i) tick(1.0f);
    EXPECT_EQ(spawned(TAG_A), 1);
    // Four turns of one second have used 4 of the 5 seconds; this fifth one ends the interval and
    // spawns in the same tick.
    tick(1.0f);
    EXPECT_EQ(spawned(TAG_A), 2);
    EXPECT_EQ(alive(TAG_A), 1);
    EXPECT_EQ(spawnGeneratorNotStarted(TAG_A), 0);
    // No generator in this level carries TAG_B, and that answers 3, which differs from the 0 of a
    // generator that has started.
    EXPECT_EQ(spawnGeneratorNotStarted(TAG_B), 3);
}

TEST_F(SpawnGenTest, AfterTheFirstTenTicksOnlyTheFirstDueGeneratorSpawnsInATick) {
    defs_[0] = make(TAG_A, 1001, 1, 1, 1);
    defs_[1] = make(TAG_B, 1002, 1, 1, 1);
    use(2);
    // The first tick count past the opening window; the second half of the test uses 10, the last
    // one inside it.
    gameLevelTicks = 11;
    tick();
    EXPECT_EQ(spawned(TAG_A), 1);
    EXPECT_EQ(spawned(TAG_B), 0);
    tick();
    EXPECT_EQ(spawned(TAG_B), 1);
    // In the level's first ticks every due generator spawns at once.
    for (ChrRecord* c = chrRecords(); c < chrRecords() + chrRecordCount(); ++c)
        if (c->obj && !chrIsPlayer(c)) chrRemove(c->obj.get());
    // Both generators have spent their single spawn, so the rows must restart. The old characters
    // go first, because a removal is counted in the row the character came from.
    use(2);
    gameLevelTicks = 10;
    tick();
    EXPECT_EQ(spawned(TAG_A), 1);
    EXPECT_EQ(spawned(TAG_B), 1);
}

TEST_F(SpawnGenTest, AUniqueGeneratorWaitsWhileItsTagIsAlive) {
    // Room for two alive and five in total with no interval, so neither limit explains a missing
    // second spawn; the unique flag alone does.
    defs_[0] = make(TAG_A, 1001, 1, 2, 5);
    defs_[0].w[GEN_FLAGS_B] |= GEN_B_UNIQUE;
    use(1);
    gameLevelTicks = 100;
    tick();
    tick();
    EXPECT_EQ(spawned(TAG_A), 1) << "room for two, but the first still lives";
    chrRemove(chrFindByTag(TAG_A));
    tick();
    EXPECT_EQ(spawned(TAG_A), 2);
}

TEST_F(SpawnGenTest, NoTestNoFlagOrNoGameMeansNoSpawn) {
    struct Case {
        const char* what;
        i32 test;
        i32 flag;           // the level flag the generator waits for, -1 none
        bool flagSet;
        i32 gameState;
        i32 want;
    };
    const Case cases[] = {
        {"always", 1, -1, false, GAME_STATE_PLAYING, 1},
        {"no test: never active", 0, -1, false, GAME_STATE_PLAYING, 0},
        {"waits for flag 20", 1, 20, false, GAME_STATE_PLAYING, 0},
        {"flag 20 set", 1, 20, true, GAME_STATE_PLAYING, 1},
        {"not in play", 1, -1, false, GAME_STATE_LOADING, 0},
    };
    for (const Case& c : cases) {
        // The last case's character is removed before defs_[0] is rebuilt, since a spawned
        // character keeps a pointer to its definition and would also count as alive.
        for (ChrRecord* r = chrRecords(); r < chrRecords() + chrRecordCount(); ++r)
            if (r->obj && !chrIsPlayer(r)) chrRemove(r->obj.get());
        defs_[0] = make(TAG_A, 1001, c.test, 1, 1);
        // For "no flag", -1 is stored as a word with all bits set.
        defs_[0].w[GEN_GLOBAL_FLAG] = static_cast<u32>(c.flag);
        aiGlobalFlagsSet(c.flagSet ? 1ull << 20 : 0);
        g_gameState = c.gameState;
        use(1);
        gameLevelTicks = 100;
        tick();
        EXPECT_EQ(spawned(TAG_A), c.want) << c.what;
    }
    aiGlobalFlagsSet(0);
}

// A raw index that the loader never replaced names no function: it is never called.
TEST_F(SpawnGenTest, OnlyTheTablesOwnFunctionsAreActivationTests) {
    ChrSpawnDef def = make(TAG_A, 1001, 1, 1, 1);
    EXPECT_EQ(spawnActivationIndex(def.w[GEN_TEST]), 1);
    EXPECT_NE(spawnTestOfDef(&def), nullptr);
    def.w[GEN_TEST] = 1;  // the index as the file holds it
    EXPECT_EQ(spawnTestOfDef(&def), nullptr);
    def.w[GEN_TEST] = lvTableResolve(LVTAB_CHR_GENERATOR, 5);
    // Looking up the index from the resolved value finds the first entry that matches, so 5 comes
    // back as 3. The index is therefore not always the one the definition was made with.
    EXPECT_EQ(spawnActivationIndex(def.w[GEN_TEST]), 3) << "indices 3 and 5 name one test";
    EXPECT_EQ(lvTableResolve(LVTAB_CHR_GENERATOR, 40), 0u) << "past the table";
}

TEST_F(SpawnGenTest, ActivationTestsWriteTheRowState) {
    defs_[0] = make(TAG_A, 1001, 17, 5, 9);  // fewer than A of the tag
    defs_[1] = make(TAG_B, 1002, 38, 1, 1);  // generator A cleared
    defs_[2] = make(TAG_B, 1003, 28, 1, 1);  // the generator's flag, latched
    // The same parameter word is a number for test 17 and a tag for test 38.
    defs_[0].w[GEN_PARAM_A] = 2;
    defs_[1].w[GEN_PARAM_A] = TAG_A;
    defs_[2].w[GEN_GLOBAL_FLAG] = 7;
    use(3);
    SpawnGeneratorState* r0 = spawnGeneratorRow(0);
    SpawnGeneratorState* r1 = spawnGeneratorRow(1);
    SpawnGeneratorState* r2 = spawnGeneratorRow(2);
    // An activation test takes the row index and leaves its answer in that row's state, so the
    // index must match the definition it came from.
    spawnTestOfDef(&defs_[0])(0);
    EXPECT_EQ(r0->state, GEN_ACTIVE) << "none of two";
    ChrRecord* one = spawn(1, 0.0f, 0.0f, AIB_RETURN);
    // The character comes from the fixture's spawn and not from a generator, so its definition is
    // set by hand for test 17 to count it under the tag.
    one->def = &defs_[0];
    spawnTestOfDef(&defs_[0])(0);
    EXPECT_EQ(r0->state, GEN_ACTIVE) << "one of two";
    ChrRecord* two = spawn(2, 4.0f, 0.0f, AIB_RETURN);
    two->def = &defs_[0];
    spawnTestOfDef(&defs_[0])(0);
    EXPECT_EQ(r0->state, GEN_INACTIVE) << "two of two";
    // Test 38: the other generator never started, then all it made removed.
    spawnTestOfDef(&defs_[1])(1);
    EXPECT_EQ(r1->state, GEN_INACTIVE);
    // Equal counts are not enough on their own: 0 spawned and 0 removed left the row inactive
    // above. With 2 and 1 one is still out, and only 2 and 2 counts as cleared.
    r0->spawned = 2, r0->removed = 1;
    spawnTestOfDef(&defs_[1])(1);
    EXPECT_EQ(r1->state, GEN_INACTIVE) << "one still in play";
    r0->removed = 2;
    spawnTestOfDef(&defs_[1])(1);
    EXPECT_EQ(r1->state, GEN_ACTIVE);
    // Test 28 latches: the tick asks no more, and the flag itself still gates the spawning.
    aiGlobalFlagsSet(0);
    spawnTestOfDef(&defs_[2])(2);
    EXPECT_EQ(r2->state, GEN_INACTIVE);
    aiGlobalFlagsSet(1ull << 7);
    spawnTestOfDef(&defs_[2])(2);
    EXPECT_EQ(r2->state, GEN_LATCHED);
    aiGlobalFlagsSet(0);
    // Inside the first ten ticks an earlier generator cannot use up the tick's one spawn, so the
    // zero for row 2 can only come from its flag.
    gameLevelTicks = 5;
    tick();
    EXPECT_EQ(spawnGeneratorRow(2)->spawned, 0) << "the flag is clear again";
    aiGlobalFlagsSet(1ull << 7);
    tick();
    EXPECT_EQ(spawnGeneratorRow(2)->spawned, 1);
    aiGlobalFlagsSet(0);
}

// The removal counts the character out of its row and its wave; a refund gives its spawn back.
TEST_F(SpawnGenTest, RemovalAndRefundKeepTheRowAndWaveCounts) {
    defs_[0] = make(TAG_A, 1001, 1, 3, 3);
    use(1);
    SpawnWave& wave = wave_;
    wave = SpawnWave{};
    wave.budget = 3;
    spawnGeneratorRow(0)->wave = &wave;
    // Spawning directly skips the tick's turns and its activation test. The pad passed in wins
    // over the definition's own, which is why the second character stands on 1002 while the
    // definition names 1001.
    ChrRecord* a = spawnGeneratorSpawnAt(padFindIndexById(1001), &defs_[0], spawnGeneratorRow(0), -1, 0);
    ChrRecord* b = spawnGeneratorSpawnAt(padFindIndexById(1002), &defs_[0], spawnGeneratorRow(0), -1, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->curPad, padFindIndexById(1002));
    EXPECT_EQ(wave.aliveCount, 2);
    // Two spawns take the budget of 3 down to 1.
    EXPECT_EQ(wave.budget, 1) << "members with an activation test spend the budget";
    EXPECT_EQ(spawned(TAG_A), 2);
    EXPECT_EQ(alive(TAG_A), 2);
    // The prop pointers are taken while both characters exist, because the wave's list holds props
    // and is compared with bo after the first removal.
    PropRecord* ao = a->obj.get();
    PropRecord* bo = b->obj.get();
    chrRemove(ao);
    EXPECT_EQ(a->genRow.get(), nullptr);
    EXPECT_EQ(alive(TAG_A), 1);
    EXPECT_EQ(spawnGeneratorRow(0)->removed, 1);
    EXPECT_EQ(wave.aliveCount, 1);
    // The list closes up when a member leaves: b was second and now holds the first slot.
    EXPECT_EQ(wave.alive[0].get(), bo);
    // A refund still counts as a removal. Spawned goes from 2 to 1, removed from 1 to 2 and the
    // budget from 1 to 2, so spawned minus removed no longer gives the number alive.
    chrDespawnRefund(bo);
    EXPECT_EQ(spawned(TAG_A), 1) << "the refund gives the spawn back";
    EXPECT_EQ(alive(TAG_A), 0);
    EXPECT_EQ(spawnGeneratorRow(0)->removed, 2);
    EXPECT_EQ(wave.budget, 2);
    EXPECT_EQ(wave.aliveCount, 0);
    spawnGeneratorRow(0)->wave = nullptr;
}

TEST_F(SpawnGenTest, TheCapCullsOnlyAfterTheFirstSecond) {
    // With no generators the tick can only cull, so any change in the count comes from the cap.
    use(0);
    ChrRecord* c[9];
    for (i32 i = 0; i < 9; ++i) c[i] = spawn(1 + i, 40.0f + 4.0f * static_cast<f32>(i), 40.0f, AIB_COWER);
    gameLevelTicks = 60;
    tick();
    EXPECT_EQ(aiActiveCount(), 9);
    gameLevelTicks = 61;
    tick();
    EXPECT_EQ(aiActiveCount(), 8) << "the cap of this level";
}

TEST_F(SpawnGenTest, TheRowsCheckpointWordsComeBackAndAShortSectionReadsZeros) {
    defs_[0] = make(TAG_A, 1001, 1, 1, 1);
    defs_[1] = make(TAG_B, 1002, 1, 1, 1);
    use(2);
    *spawnGeneratorRow(0) = {3, 2, 1, 0.5f, GEN_LATCHED, nullptr};
    *spawnGeneratorRow(1) = {7, 0, 7, 2.0f, GEN_ACTIVE, nullptr};
    u8 buffer[64] = {};
    SaveContext save{1, buffer, 0, sizeof buffer};
    spawnGeneratorsSync(&save);
    ASSERT_EQ(save.bytes, 32u) << "four words a row, no wave words";
    // The restart wipes the rows, so the values checked below can only have come from the buffer.
    use(2);
    SaveContext restore{0, buffer, 32, 32};
    spawnGeneratorsSync(&restore);
    const SpawnGeneratorState* r0 = spawnGeneratorRow(0);
    EXPECT_EQ(r0->spawned, 3);
    EXPECT_EQ(r0->alive, 2);
    EXPECT_EQ(r0->removed, 1);
    EXPECT_EQ(r0->state, GEN_LATCHED);
    EXPECT_EQ(r0->timer, 0.0f) << "the timer is not saved";
    EXPECT_EQ(spawnGeneratorRow(1)->spawned, 7);
    // Twenty bytes hold the 16 of row 0 and the first word of row 1, its spawn count. Reads beyond
    // that give zero and mark the section as exhausted.
    SaveContext shortOne{0, buffer, 20, 20};
    spawnGeneratorsSync(&shortOne);
    EXPECT_EQ(spawnGeneratorRow(0)->spawned, 3);
    EXPECT_EQ(spawnGeneratorRow(1)->spawned, 7) << "its first word is in the section";
    EXPECT_EQ(spawnGeneratorRow(1)->alive, 0);
    EXPECT_TRUE(saveExhausted(&shortOne));
}

}  // namespace
