// The level module registry, the setup-only levels, the hooks by level number and the level
// services the modules lean on.
#include "core/rand.h"
#include "game/game.h"
#include "hud/terminals/term.h"
#include "levels/levels.h"
#include "levels/lvhooks.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

namespace {

// Checks how a level number becomes a descriptor, through a static one, a setup function or the
// bare presets, and how the hook and alarm services answer once that descriptor or a hook set is
// in place. The tests share global state: the running level number, the hook override and one
// shared descriptor that successive levels refill. SetUp saves the level number and invalidates
// the descriptor, so a test builds its own. TearDown puts the number back, removes the override
// and invalidates again. Tests that loop over levels also invalidate between rounds, since a round
// must not read what the last one built.
class LevelModules : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_gameRunningLevel;
        lvDescriptorInvalidate();
    }
    void TearDown() override {
        g_gameRunningLevel = saved_;
        // The hook test overrides with a local of its own body, so the override must not outlast
        // the test.
        levelHooksOverride(nullptr);
        lvDescriptorInvalidate();
    }
    i32 saved_ = 0;
};

// Every callback field of a descriptor.
bool noCallbacks(const LevelDescriptor* d) {
    // True when all eight are null. A callback field added to the descriptor has to be added here
    // too, or the tests below pass over it.
    return !d->checkpointHook && !d->propAnimEndHook && !d->paneBrokenHook && !d->alarmStateHook &&
           !d->firstTickHook && !d->preload && !d->start && !d->tick;
}

// The two lists are the expected answer in both directions: a listed level must have its module
// and an unlisted one must not. A new level module therefore needs its number added to one of
// them.
TEST_F(LevelModules, EveryLevelOfTheTableIsReachedThroughItsModuleOrItsImage) {
    const i32 setupLevels[] = {LEVEL_SAMPLE, 60, 69, 73, 74, 80};
    const i32 staticLevels[] = {66, 67, 71, 77};
    for (const LevelTableRow& row : g_lvTable) {
        // A row with name text 0 ends the table.
        if (row.nameText == 0) break;
        const bool isSetup = std::find(std::begin(setupLevels), std::end(setupLevels), row.level) != std::end(setupLevels);
        const bool isStatic = std::find(std::begin(staticLevels), std::end(staticLevels), row.level) != std::end(staticLevels);
        EXPECT_EQ(levelSetupFor(row.level) != nullptr, isSetup) << row.level;
        LevelDescriptor* fixed = levelStaticDescriptor(row.level);
        EXPECT_EQ(fixed != nullptr, isStatic) << row.level;
        // Three routes must give the same object: the table row's own pointer, the lookup by
        // number and lvGetDescriptor.
        if (isStatic) {
            EXPECT_EQ(row.descriptor.get(), fixed) << row.level;
            EXPECT_EQ(fixed->header, 128u);
            EXPECT_EQ(fixed->extraIndex, -1);
            EXPECT_EQ(lvGetDescriptor(row.level), fixed) << row.level;
        }
    }
    EXPECT_EQ(levelSetupFor(LEVEL_SAMPLE), levelSampleSetup);
}

// Levels 77 and 80 start by asking for their terminal screens; level 80's setup names its
// terminal set over whatever its image gave.
TEST_F(LevelModules, Levels77And80StartWithTheirTerminalScreens) {
    EXPECT_EQ(levelStaticDescriptor(77)->start.get(), lv77Start);
    // Level 80's fields are filled in by its setup, so it goes through lvGetDescriptor, while 77
    // can be read straight from its static descriptor.
    const LevelDescriptor* d = lvGetDescriptor(80);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->start.get(), lv80Start);
    EXPECT_EQ(d->terminalSet.get(), static_cast<void*>(&g_term80Def));
}

TEST_F(LevelModules, ALevelWithoutAModuleGetsOnlyThePresets) {
    for (i32 level : {55, 79, 52}) {
        lvDescriptorInvalidate();
        // A value the presets must wipe: 9 goes in and 0 has to come out, which shows that the
        // build clears the shared descriptor first.
        lvSharedDescriptor()->weaponSet = 9;  // what the last level left
        const LevelDescriptor* got = lvGetDescriptor(level);
        const LevelDescriptor* d = lvSharedDescriptor();
        EXPECT_EQ(d->header, 128u) << level;
        EXPECT_EQ(d->weaponSet, 0) << level;
        EXPECT_EQ(d->extraIndex, -1) << level;
        ASSERT_EQ(d->aiTickCount, 1) << level;
        EXPECT_NE(d->aiTickTable.get(), nullptr) << level;
        EXPECT_EQ(d->dataFile.get(), nullptr) << level;
        EXPECT_TRUE(noCallbacks(d)) << level;
        // For 55 the call returns null although the shared descriptor has been given its presets;
        // a caller has to test the returned pointer, not the shared one. 79 and 52 return the
        // shared one.
        EXPECT_EQ(got, level == 55 ? nullptr : d) << level;  // 55 has no row in the level table
    }
}

TEST_F(LevelModules, SetupOnlyLevelsFillTheirFieldsAndNoCallbacks) {
    struct Want {
        i32 level, weaponSet, powerRow;
        const char* dataFile;
        i32 startRows;
    };
    const Want wants[] = {{73, 6, 12, nullptr, 1}, {74, 7, 19, LV74_DATA_FILE, 0}, {69, 4, 19, LV69_DATA_FILE, 0}};
    for (const Want& w : wants) {
        lvDescriptorInvalidate();
        // Runs the setup step alone, so what is read next is what the setup left in the shared
        // descriptor. The table's powerRow is compared with the field named chapter.
        lvDescriptorSetup(w.level);
        const LevelDescriptor* d = lvSharedDescriptor();
        EXPECT_EQ(d->header, 128u) << w.level;
        EXPECT_EQ(d->weaponSet, w.weaponSet) << w.level;
        EXPECT_EQ(d->chapter, w.powerRow) << w.level;
        EXPECT_EQ(d->footstepSet, 0xFFFu) << w.level;
        EXPECT_EQ(d->extraIndex, -1) << w.level;
        EXPECT_EQ(d->aiTickCount, 1) << w.level;
        EXPECT_EQ(d->spawnTypes.get(), &g_lvSetupOnlySpawnTypes) << w.level;
        if (w.dataFile) EXPECT_STREQ(d->dataFile.get(), w.dataFile) << w.level;
        else EXPECT_EQ(d->dataFile.get(), nullptr) << w.level;
        EXPECT_EQ(d->spawnPadCount, w.startRows) << w.level;
        EXPECT_EQ(d->placementCount, 0) << w.level;
        EXPECT_EQ(d->spawnDefCount, 0) << w.level;
        EXPECT_EQ(d->objectives.get(), nullptr) << w.level;
        EXPECT_TRUE(noCallbacks(d)) << w.level;
    }
    // The loop ended on level 69, so 73 is set up again before its one start row is read.
    lvDescriptorSetup(73);
    const LvSpawnPadRow& start = lvSharedDescriptor()->spawnPadRows[0];
    EXPECT_EQ(start.w[0], 0x380u);
    EXPECT_EQ(start.i(1), 1001);
    EXPECT_EQ(start.w[2], 2u);
    EXPECT_EQ(start.w[4], 0u);
    EXPECT_EQ(start.w[5], 0u);
    // The shared spawn-type list: default 6, words 17, 6, 95 and nine pairs in order.
    const LvSpawnTypeList& t = g_lvSetupOnlySpawnTypes;
    EXPECT_EQ(t.defaultType, 6);
    EXPECT_EQ(t.word1, 17u);
    EXPECT_EQ(t.fxWord, 6u);
    EXPECT_EQ(t.propDef, 95);
    ASSERT_EQ(t.pairCount, 9);
    const i32 types[9] = {7, 2, 8, 3, 4, 5, 11, 0, 1};
    for (i32 i = 0; i < 9; ++i) {
        EXPECT_EQ(t.pairs[i].chrType, types[i]) << i;
        // The pair's second word holds the bits of a float; copying the four bytes reads them
        // without converting the number.
        f32 v;
        std::memcpy(&v, &t.pairs[i].second, 4);
        EXPECT_EQ(v, -1.0f) << i;
    }
}

TEST_F(LevelModules, HookDefaultsAndALevelThatChangesThem) {
    g_gameRunningLevel = 73;  // answers none
    EXPECT_EQ(levelHooks(), nullptr);
    struct Case {
        i32 reason, button;
        u32 notice;
    };
    // Reason 2 gives 570 whichever button is used. With reason 1 the button picks the text: 0
    // gives 566, 1 gives 567 and 2 gives 568.
    const Case locked[] = {{2, 0, 570}, {2, 1, 570}, {1, 1, 567}, {1, 2, 568}, {1, 0, 566}, {0, 0, 566}};
    for (const Case& c : locked) EXPECT_EQ(levelDoorLockedNotice(nullptr, c.reason, c.button), c.notice) << c.reason;
    EXPECT_EQ(levelDoorUnlockNotice(nullptr, 12), 573u);
    EXPECT_EQ(levelDoorUnlockNotice(nullptr, 396), 574u);
    EXPECT_EQ(levelSwitchUseSound(nullptr), 283);
    EXPECT_EQ(levelEvictCandidate(), nullptr);
    EXPECT_EQ(levelGeneratorActive(3), 1);
    EXPECT_EQ(levelTerminalPage(4), 4);
    levelChrRemove(nullptr);  // nothing to call

    // The hooks are plain function pointers, so their lambdas cannot capture; the counter has to
    // be static, and is reset because a static keeps its value if the test runs again.
    static i32 removed;
    removed = 0;
    // The braces null the hooks that are not assigned below, and a null hook means the default
    // answer stands.
    LevelHooks fixture{};
    fixture.level = 73;
    fixture.doorLockedNotice = [](PropRecord*, i32 reason, u32* notice) {
        if (reason == 1) *notice = 0;  // no notice at all
    };
    // The hook receives the default already filled in and changes it in place: 283 + 1 gives the
    // 284 expected below.
    fixture.switchUseSound = [](PropRecord*, i32* sound) { *sound += 1; };
    fixture.chrRemove = [](PropRecord*) { ++removed; };
    levelHooksOverride(&fixture);
    EXPECT_EQ(levelDoorLockedNotice(nullptr, 1, 1), 0u);
    EXPECT_EQ(levelDoorLockedNotice(nullptr, 2, 0), 570u);
    EXPECT_EQ(levelDoorUnlockNotice(nullptr, 12), 573u);  // not answered: the default
    EXPECT_EQ(levelSwitchUseSound(nullptr), 284);
    // Called through the game's own entry, to show that it ends up in the level's hook.
    gameChrRemoveHook(nullptr);
    EXPECT_EQ(removed, 1);
}

TEST_F(LevelModules, MessageHookChainAndHostility) {
    struct Case {
        i32 hookAnswer;
        bool ends;
    };
    static i32 answer;
    const LvChrMessageHookFn hook = [](PropRecord*, i32, u32, u32*) { return answer; };
    // Answers 0 and -2 let the message go on and leave the output at its 99; -1 and 5 end it and
    // are written out.
    const Case cases[] = {{0, false}, {-2, false}, {-1, true}, {5, true}};
    for (const Case& c : cases) {
        answer = c.hookAnswer;
        i32 got = 99;
        EXPECT_EQ(lvChrMessageHookAnswers(hook, nullptr, 3, 0, nullptr, &got), c.ends) << c.hookAnswer;
        EXPECT_EQ(got, c.ends ? c.hookAnswer : 99) << c.hookAnswer;
    }
    EXPECT_FALSE(lvChrMessageHookAnswers(nullptr, nullptr, 3, 0, nullptr, nullptr));

    // The default hostility: 2 only towards the primary player's character.
    static PropRecord* const SOME = reinterpret_cast<PropRecord*>(0x1000);
    // Neither address points at an object. The test holds only while the hostility check compares
    // the pointers and does not read through them.
    static PropRecord* const OTHER = reinterpret_cast<PropRecord*>(0x2000);
    EXPECT_EQ(lvChrHostility(nullptr, nullptr, nullptr), 0u);
    PlayerRecord* p = playerGet(0);
    if (p) {
        // The player record is real and shared, so its character is put back once the comparisons
        // are done.
        PropRecord* keep = p->chrProp;
        p->chrProp = SOME;
        EXPECT_EQ(lvChrHostility(nullptr, nullptr, SOME), 2u);
        EXPECT_EQ(lvChrHostility(nullptr, nullptr, OTHER), 0u);
        p->chrProp = keep;
    }
    EXPECT_EQ(lvChrHostility([](PropRecord*, PropRecord*) { return 7u; }, nullptr, SOME), 7u);
}

TEST_F(LevelModules, AlarmResponsesScoreExactOverWildcardAndFallBackOnce) {
    static AlarmResponse rows[] = {{-1, 1, 100}, {3, 1, 200}, {-4, 2, 400}, {-1, 3, 500}};
    LevelDescriptor* d = lvSharedDescriptor();
    g_gameRunningLevel = 73;
    // Level 73 is built first and the rows are attached after it, because building resets the
    // shared descriptor's fields.
    lvGetDescriptor(73);
    d->alarmResponses = rows;
    d->alarmResponseCount = 4;
    struct Case {
        i32 zone, kind, value, found;
    };
    const Case cases[] = {
        {3, 1, 200, 1},   // exact (11..20) always beats the wildcard (1..10)
        {5, 1, 100, 1},   // only the wildcard
        {-5, 2, 400, 1},  // nothing for -5: asked again as -4
        {-6, 2, 400, 1},
        {-3, 2, 0, 0},    // -3 does not fall back
        {-5, 9, 0, 0},    // nothing for -4 either: no further retry
        {-3, 3, 0, 0},    // below -1 the wildcard is -2: no row scores
    };
    for (const Case& c : cases) {
        // A row's score is drawn at random within its band, so several seeds are tried. For zone 3
        // kind 1 the exact row scores at least 11 and the wildcard at most 10, so 200 must win
        // with each of them.
        for (u32 seed : {1u, 77u, 12345u}) {
            randSeed(seed);
            i32 found = -1;
            EXPECT_EQ(lvAlarmResponse(c.zone, c.kind, &found), c.value) << c.zone << " " << c.kind;
            EXPECT_EQ(found, c.found) << c.zone << " " << c.kind;
        }
    }
    // The rows are still attached, so it is the count that must stop the search. The output starts
    // at -1 to show that a failed search writes 0.
    d->alarmResponseCount = 0;
    i32 found = -1;
    EXPECT_EQ(lvAlarmResponse(-5, 2, &found), 0);  // no rows at all
    EXPECT_EQ(found, 0);
    d->alarmResponses = nullptr;
}

}  // namespace
