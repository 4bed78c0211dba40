// The level table, descriptors, the level data file and its checks, the entry filters, the
// level services and a population run on a level made with the data kit.
#include "boss/flow_fixture.h"

#include "core/mem.h"
#include "datakit/datakit.h"
#include "datakit/leveldata.h"
#include "datakit/pad.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using datakit::floatWord;
using LvDesc = FlowTest;

constexpr u32 ALL_SKILLS = 0x380;
constexpr u32 TAG_A = 'A' | 'A' << 8 | 'A' << 16 | 'A' << 24;

void setGame(i32 mode, i32 skill, i32 placement = 0, u32 flags = 0, i32 players = 1) {
    GameSetup& s = g_gameSetupCurrent;
    s.gameMode = mode;
    s.skill = skill;
    s.placement = placement;
    s.flags = flags;
    s.playerCount = players;
}

// The loader reads from game memory: a file written to the working folder and loaded there.
const char* putFile(const char* name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(datakit::writeFile(name, bytes.data(), bytes.size()));
    return name;
}

TEST_F(LvDesc, LevelTableRowsSkiesAndTints) {
    struct Case {
        i32 level;
        bool row, descriptor;
        u32 sky, cloud;
    };
    const Case cases[] = {
        {10, true, false, 0, 0},  {101, true, false, 0, 0}, {103, true, false, 0, 0}, {104, true, false, 0, 0},
        {49, true, false, 2, 0},  {52, true, true, 2, 6},   {66, true, true, 7, 0},   {77, true, true, 9, 2},
        {81, true, true, 14, 0},  {55, false, false, 0, 0}, {99, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        lvDescriptorInvalidate();
        const LevelTableRow* r = lvGetLevelRow(c.level);
        EXPECT_EQ(r != nullptr, c.row) << c.level;
        EXPECT_EQ(lvGetDescriptor(c.level) != nullptr, c.descriptor) << c.level;
        if (!r) continue;
        EXPECT_EQ(r->skyRow, c.sky) << c.level;
        EXPECT_EQ(r->cloudRow, c.cloud) << c.level;
    }
    EXPECT_EQ(lvGetLevelRow(101)->kind, 2u);
    EXPECT_EQ(lvGetLevelRow(104)->kind, 3u);

    g_gameRunningLevel = 63;
    EXPECT_EQ(lvGetLevelIndex(), 11);
    EXPECT_EQ(lvGetSkyModel(), 675);
    EXPECT_EQ(lvGetSkyClearColour(), 0x13192740u);
    EXPECT_EQ(lvGetCloudInfo()->colour, 0x4A515580u);
    ScreenTintState tint{{1, 2, 3}, 4};
    lvGetScreenTint(&tint);
    EXPECT_EQ(tint.tint[0], 25);
    EXPECT_EQ(tint.tint[2], 13);
    EXPECT_EQ(tint.strength, 0);
    g_gameRunningLevel = 60;  // its tint row is disabled: the state stays
    tint = {{1, 2, 3}, 4};
    lvGetScreenTint(&tint);
    EXPECT_EQ(tint.tint[0], 1);
    g_gameRunningLevel = 55;  // no row at all
    EXPECT_EQ(lvGetLevelIndex(), -1);
    EXPECT_EQ(lvGetSkyInfo(), nullptr);
    EXPECT_EQ(lvGetSkyModel(), -1);
    EXPECT_EQ(lvGetSkyClearColour(), 0xFF000080u);
    g_gameRunningLevel = LEVEL_MENUS;
    EXPECT_EQ(lvGetSkyClearColour(), 0x00000180u);  // the menus have a row: sky row 0
}

TEST_F(LvDesc, TheSameLevelRunsItsSetUpOnceUntilANewLevelStarts) {
    lvDescriptorInvalidate();
    LevelDescriptor* d = lvGetDescriptor(52);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->header, 128u);
    EXPECT_EQ(d->extraIndex, -1);
    EXPECT_EQ(d->aiTickCount, 1);
    d->chapter = 5;
    EXPECT_EQ(lvGetDescriptor(52)->chapter, 5);  // cached: no second set-up
    lvGetDescriptor(60);
    EXPECT_EQ(lvGetDescriptor(52)->chapter, 0);  // another level came between
    lvGetDescriptor(52)->chapter = 7;
    lvDescriptorInvalidate();                    // a new level start
    EXPECT_EQ(lvGetDescriptor(52)->chapter, 0);
}

TEST_F(LvDesc, EntryFilterByFlagsModeSkillAndVariant) {
    struct Case {
        u32 flags;
        i32 mode, skill, placement;
        u32 setupFlags;
        i32 players;
        i32 ok;
    };
    const Case cases[] = {
        {0x80, 2, 0, 0, 0, 1, 1},           {0x80, 1, 0, 0, 0, 1, 0},         {0x80, 2, 1, 0, 0, 1, 0},
        {0x100, 2, 1, 0, 0, 1, 1},          {0x200, 2, 2, 0, 0, 1, 1},        {0x380, 2, 3, 0, 0, 1, 0},
        {0x4, 1, 0, 0, 0, 1, 1},            {0x380, 0, 0, 0, 0, 1, 0},        {0x380 | 0x400, 2, 0, 0, 0, 1, 1},
        {0x380 | 0x400, 2, 0, 1, 0, 1, 0},  {0x380 | 0x800, 2, 1, 1, 0, 1, 1}, {0x380 | 0x1000, 2, 1, 2, 0, 1, 1},
        {0x380 | 0x80000, 2, 1, 0, 0, 1, 1}, {0x380 | 0x80000, 2, 1, 0, 0, 2, 0},
        {0x380 | 0x100000, 2, 1, 0, 0, 2, 1}, {0x380, 2, 1, 0, GAMESETUP_FLAG_IFACE_A, 1, 0},
        {0x380, 2, 1, 0, GAMESETUP_FLAG_IFACE_B, 1, 0},
    };
    for (const Case& c : cases) {
        setGame(c.mode, c.skill, c.placement, c.setupFlags, c.players);
        EXPECT_EQ(lvEntryModeOk(c.flags), c.ok) << std::hex << c.flags << " mode " << c.mode << " skill " << c.skill;
        EXPECT_EQ(lvEntryEnabled(c.flags), c.ok) << std::hex << c.flags;
    }
    // In cutscene mode only bits 30 and 31 count, against the game-flow row.
    setGame(2, 1, 0, GAMESETUP_FLAG_CUTSCENE);
    g_gameSetupCurrent.flowRow = 0;  // the start row of a progression row
    EXPECT_EQ(lvEntryEnabled(0x380), 0);
    EXPECT_EQ(lvEntryEnabled(1u << 30), 1);
    EXPECT_EQ(lvEntryEnabled(1u << 31), 0);
    EXPECT_EQ(lvEntryEnabled(3u << 30), 1);
    g_gameSetupCurrent.flowRow = 1;  // a closing row
    EXPECT_EQ(lvEntryEnabled(1u << 31), 1);
    EXPECT_EQ(lvEntryEnabled(1u << 30), 0);
}

// A descriptor with a data file of the kit's making; in static storage, below 4 GiB.
struct LoaderCase {
    LevelDescriptor d{};
    LvSpawnTypeList types{};
    void load(const char* file) {
        d.spawnTypes = &types;
        d.dataFile = file;
        lvLoadLevelData(&d);
    }
    static LoaderCase& fresh() {
        static LoaderCase c;
        c = LoaderCase{};
        return c;
    }
};

datakit::LevelDataWriter goodWriter() {
    datakit::LevelDataWriter w;
    std::vector<uint32_t> def(32, 0);
    def[0] = 21;
    def[22] = 0;  // no generator
    w.addRow(datakit::LD_SPAWN_DEFS, def);
    w.addRow(datakit::LD_PLACEMENTS, {1, ALL_SKILLS, 12, 0, 0, 0, 0, 0, 0, 2});  // data record 2
    w.addRow(datakit::LD_TYPE1000000, {0, ALL_SKILLS, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    w.addRow(datakit::LD_SWITCHES, {0, ALL_SKILLS, 20});
    w.addRow(datakit::LD_PAD_GROUPS, {});
    w.addRow(datakit::LD_PAD_GROUPS, {});
    w.setPadGroupLists({{10, 11}, {20, 21, 22}});
    w.addRow(datakit::LD_SPAWN_PAIRS, {37, 0});
    return w;
}

TEST_F(LvDesc, LevelDataFileFillsTheDescriptorAndResolvesItsCallbacks) {
    startLevel(setupFor(60));  // files load into the running level's memory
    LoaderCase& c = LoaderCase::fresh();
    c.load(putFile("data/q7good.raw", goodWriter().build()));
    const LevelDescriptor& d = c.d;
    ASSERT_EQ(d.spawnDefCount, 1);
    EXPECT_EQ(d.spawnDefs[0].i(0), 21);
    ASSERT_EQ(d.placementCount, 1);
    EXPECT_NE(d.placementRows[0].w[9], 0u);  // index 2 became a pointer to a fixed data record
    EXPECT_NE(d.placementRows[0].w[9], 2u);
    ASSERT_EQ(d.type1000000Count, 1);
    EXPECT_EQ(d.type1000000Rows[0].w[14], static_cast<u32>(reinterpret_cast<uintptr_t>(&lvLevelCompleteUnlessBusy)));
    EXPECT_TRUE(lvTableIsFunction(LVTAB_READABLE, d.type1000000Rows[0].w[14]));
    EXPECT_FALSE(lvTableIsFunction(LVTAB_PLACEMENT_DATA, d.placementRows[0].w[9]));
    EXPECT_EQ(d.switchCount, 1);
    EXPECT_EQ(d.pickupRows.get(), nullptr);
    // pad groups: the first two indices belong to group 0 as the kit wrote them
    ASSERT_EQ(d.padGroupCount, 2);
    const u32* g0 = reinterpret_cast<const u32*>(static_cast<uintptr_t>(d.padGroups[0].w[3]));
    const u32* g1 = reinterpret_cast<const u32*>(static_cast<uintptr_t>(d.padGroups[1].w[3]));
    ASSERT_EQ(d.padGroups[0].w[4], 2u);
    ASSERT_EQ(d.padGroups[1].w[4], 3u);
    EXPECT_EQ(g0[0], 10u);
    EXPECT_EQ(g0[1], 11u);
    EXPECT_EQ(g1[0], 20u);
    EXPECT_EQ(g1[2], 22u);
    ASSERT_EQ(c.types.pairCount, 1);
    EXPECT_EQ(c.types.pairs[0].chrType, 37);
}

TEST_F(LvDesc, PadGroupBlockIsReadFromTheLastGroupBackwards) {
    // counts 2, 3 in the file: group 1 takes the first two indices, group 0 the next three
    std::vector<uint8_t> f = goodWriter().build();
    static LevelDescriptor d;
    d = {};
    alignas(16) static u8 file[4096];
    ASSERT_LE(f.size(), sizeof file);
    std::memcpy(file, f.data(), f.size());
    u32 block;
    std::memcpy(&block, file + 8, 4);
    u32 first;
    std::memcpy(&first, file + block, 4);
    EXPECT_EQ(first, 3u);  // the kit wrote group 1's count first
    ASSERT_TRUE(lvApplyLevelData(&d, file, static_cast<u32>(f.size()), "memory"));
    EXPECT_EQ(d.padGroups[1].w[4], 3u);
    EXPECT_EQ(d.padGroups[1].w[3], static_cast<u32>(reinterpret_cast<uintptr_t>(file + block + 8)));
    EXPECT_EQ(d.padGroups[0].w[3], static_cast<u32>(reinterpret_cast<uintptr_t>(file + block + 8 + 12)));
}

TEST_F(LvDesc, ABrokenLevelDataFileIsLoggedAndTreatedAsMissing) {
    startLevel(setupFor(60));
    struct Case {
        const char* name;
        std::function<void(datakit::LevelDataWriter&)> breakIt;
        const char* logged;
    };
    const Case cases[] = {
        {"data/q7offset.raw", [](datakit::LevelDataWriter& w) { w.overrideSection(1, 0x7FFFFF00u, 1); },
         "outside the file"},
        {"data/q7count.raw", [](datakit::LevelDataWriter& w) { w.overrideSection(0, datakit::LEVELDATA_HEADER, 5000); },
         "outside the file"},
        {"data/q7huge.raw", [](datakit::LevelDataWriter& w) { w.overrideSection(5, datakit::LEVELDATA_HEADER, 0xFFFFFFF0u); },
         "bad row count"},
        {"data/q7groups.raw", [](datakit::LevelDataWriter& w) { w.setPadGroupLists({{1}, std::vector<uint32_t>(0)}); w.overrideSection(8, datakit::LEVELDATA_HEADER, 1000); },
         "outside the file"},
    };
    for (const Case& c : cases) {
        datakit::LevelDataWriter w = goodWriter();
        c.breakIt(w);
        LoaderCase& l = LoaderCase::fresh();
        l.load(putFile(c.name, w.build()));
        EXPECT_EQ(l.d.placementRows.get(), nullptr) << c.name;
        EXPECT_EQ(l.d.spawnDefCount, 0) << c.name;
        EXPECT_EQ(l.types.pairs.get(), nullptr) << c.name;
        logFlush();
        const std::string log = TempDir::read("orvane_pc.log");
        EXPECT_NE(log.find(std::string("\"") + c.name + "\""), std::string::npos) << c.name;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name;
    }
    // a missing file leaves the set-up's words
    LoaderCase& missing = LoaderCase::fresh();
    missing.d.placementCount = 3;
    missing.load("data/q7missing.raw");
    EXPECT_EQ(missing.d.placementCount, 3);
}

// An index past its table names nothing: that word becomes none, the rest of the file loads.
TEST_F(LvDesc, ACallbackIndexPastItsTableBecomesNone) {
    startLevel(setupFor(60));
    struct Case {
        const char* name;
        i32 section;
        std::vector<uint32_t> row;
        u32 byte;
    };
    std::vector<uint32_t> def(32, 0);
    def[26] = 58;  // the character callback table has 58 entries: 0..57
    const Case cases[] = {
        {"data/q7index.raw", datakit::LD_TYPE1000000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 0x38},
        {"data/q7index2.raw", datakit::LD_SPAWN_DEFS, def, 0x68},
        {"data/q7index3.raw", datakit::LD_TYPE1000000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu}, 0x38},
    };
    for (const Case& c : cases) {
        datakit::LevelDataWriter w = goodWriter();
        w.addRow(c.section, c.row);
        LoaderCase& l = LoaderCase::fresh();
        l.load(putFile(c.name, w.build()));
        EXPECT_NE(l.d.placementRows.get(), nullptr) << c.name;
        const u8* rows = c.section == datakit::LD_SPAWN_DEFS ? reinterpret_cast<const u8*>(l.d.spawnDefs.get())
                                                             : reinterpret_cast<const u8*>(l.d.type1000000Rows.get());
        ASSERT_NE(rows, nullptr) << c.name;
        const i32 count = c.section == datakit::LD_SPAWN_DEFS ? l.d.spawnDefCount : l.d.type1000000Count;
        const u32 rowBytes = c.section == datakit::LD_SPAWN_DEFS ? 224 : 72;
        u32 word = 1;
        std::memcpy(&word, rows + (count - 1) * rowBytes + c.byte, 4);
        EXPECT_EQ(word, 0u) << c.name;
        logFlush();
        const std::string log = TempDir::read("orvane_pc.log");
        EXPECT_NE(log.find(std::string("\"") + c.name + "\" section"), std::string::npos) << c.name;
    }
    EXPECT_EQ(lvTableResolve(LVTAB_READABLE, 0), 0u);
    EXPECT_EQ(lvTableResolve(LVTAB_READABLE, 7), 0u);
    EXPECT_NE(lvTableResolve(LVTAB_READABLE, 1), 0u);
}

TEST_F(LvDesc, TickListKeepsOrderThroughAddsAndRemoves) {
    static std::vector<int> calls;
    calls.clear();
    lvTickClear();
    static LvTickFn fns[LV_TICK_SLOTS + 1];
    // 26 distinct callbacks: lambdas without captures, one per slot number
#define F(n) +[] { calls.push_back(n); }
    LvTickFn all[] = {F(0),  F(1),  F(2),  F(3),  F(4),  F(5),  F(6),  F(7),  F(8),  F(9),  F(10), F(11), F(12),
                      F(13), F(14), F(15), F(16), F(17), F(18), F(19), F(20), F(21), F(22), F(23), F(24), F(25)};
#undef F
    std::memcpy(fns, all, sizeof all);
    EXPECT_EQ(lvTickAdd(fns[0]), 1);
    EXPECT_EQ(lvTickAdd(fns[0]), 0);  // once only
    EXPECT_EQ(lvTickAdd(fns[1]), 1);
    EXPECT_EQ(lvTickAdd(fns[2]), 1);
    EXPECT_EQ(lvTickRemove(fns[1]), 1);
    EXPECT_EQ(lvTickRemove(fns[1]), 0);
    lvTickRun();
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
    EXPECT_EQ(g_lvTicks.slots[1].get(), fns[2]);  // packed to the front
    lvTickClear();
    for (i32 i = 0; i < LV_TICK_SLOTS; ++i) EXPECT_EQ(lvTickAdd(fns[i]), 1) << i;
    // A full list stores nothing, yet answers 1 as callers expect; it is logged once.
    EXPECT_EQ(lvTickAdd(fns[LV_TICK_SLOTS]), 1);
    EXPECT_EQ(lvTickAdd(fns[LV_TICK_SLOTS]), 1);
    EXPECT_EQ(lvTickHas(fns[LV_TICK_SLOTS]), 0);
    logFlush();
    const std::string log = TempDir::read("orvane_pc.log");
    const size_t first = log.find("the level tick list is full");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("the level tick list is full", first + 1), std::string::npos);
    lvTickClear();
}

TEST_F(LvDesc, TickListChangesWhileItRuns) {
    static std::vector<int> calls;
    calls.clear();
    lvTickClear();
    static LvTickFn later = +[] { calls.push_back(9); };
    static LvTickFn second = +[] { calls.push_back(2); };
    lvTickAdd(+[] {
        calls.push_back(1);
        lvTickRemove(second);  // removed while the list runs: not called later in this run
        lvTickAdd(later);      // added while it runs: first called on the next run
    });
    lvTickAdd(second);
    lvTickRun();
    EXPECT_EQ(calls, (std::vector<int>{1}));
    calls.clear();
    lvTickRun();
    EXPECT_EQ(calls, (std::vector<int>{1, 9}));
    lvTickClear();
}

TEST_F(LvDesc, TagsFindCollectAndRemoveObjects) {
    startLevel(setupFor(60));
    lvTagClear();
    const f32 at[3] = {0, 0, 0};
    PropRecord* a = propCreate(1, at, nullptr, 0, 0);
    PropRecord* b = propCreate(2, at, nullptr, 0, 0);
    PropRecord* z = propCreate(3, at, nullptr, 0, 0);
    ASSERT_TRUE(a && b && z);
    lvTagObject(TAG_A, a);
    lvTagObject(TAG_A, b);
    lvTagObject(0, z);
    lvTagObject(-1, z);  // ignored
    lvTagObject(5, nullptr);
    EXPECT_EQ(lvTagNodesInUse(), 3);
    EXPECT_EQ(lvFindTagged(TAG_A), a);
    PropRecord* out[4] = {};
    EXPECT_EQ(lvCollectTagged(TAG_A, out, 4), 2);
    EXPECT_EQ(out[1], b);
    EXPECT_EQ(lvCollectTagged(TAG_A, out, 1), 1);
    lvTagRemoveObject(a->handle);
    EXPECT_EQ(lvFindTagged(TAG_A), b);
    lvTagRemoveObject(b->handle);  // the tag's only object: its slot is free again
    EXPECT_EQ(lvFindTagged(TAG_A), nullptr);
    EXPECT_EQ(lvFindTagged(0), z);
    lvTagRemoveObject(z->handle);  // tagged 0: found and removed as well
    EXPECT_EQ(lvFindTagged(0), nullptr);
    EXPECT_EQ(lvTagNodesInUse(), 0);
    // a stale handle reads as no object
    lvTagObject(TAG_A, a);
    a->handle ^= 1;
    EXPECT_EQ(lvFindTagged(TAG_A), nullptr);
    EXPECT_EQ(lvGetTaggedData(TAG_A), nullptr);
    // a full node pool leaves objects untagged
    lvTagClear();
    for (i32 i = 0; i < LV_TAG_NODES + 5; ++i) lvTagObject(7, b);
    EXPECT_EQ(lvTagNodesInUse(), LV_TAG_NODES);
    lvTagClear();
}

TEST_F(LvDesc, LevelVariablesByTypeAndBounds) {
    static u32 values[4];
    static u8 types[3] = {0, 1, 0};
    values[0] = 99;
    lvVarsInit(values, 3, types);
    EXPECT_EQ(values[0], 0u);
    lvVarSetInt(0, 5);
    lvVarSetFloat(1, 2.5f);
    lvVarSetFloat(0, 9.0f);  // wrong type: ignored
    lvVarSetInt(3, 1);       // out of range
    EXPECT_EQ(lvVarGetInt(0), 5);
    EXPECT_FLOAT_EQ(lvVarGetFloat(1), 2.5f);
    EXPECT_EQ(lvVarGetInt(1), 0);
    EXPECT_FLOAT_EQ(lvVarGetFloat(0), 0.0f);
    EXPECT_EQ(lvVarGetInt(-1), 0);
    EXPECT_EQ(lvVarGetInt(3), 0);
    lvVarsReset();
    EXPECT_EQ(lvVarGetInt(0), 0);
}

TEST_F(LvDesc, StaleChoiceWithNothingAgedEnoughPicksNone) {
    struct {
        LvStaleTable t;
        LvStaleRow more[2];
    } s{};
    s.t.count = 3;
    s.t.threshold = 2;
    u32 a = 7, b = 7;
    EXPECT_EQ(lvPickStale(&s.t, &a, &b), -1);
    EXPECT_EQ(a, 7u);
    lvStaleReset(&s.t);
    s.t.rows[0].a = 40;
    s.more[0].a = 41;
    const i32 k = lvPickStale(&s.t, &a, nullptr);
    ASSERT_GE(k, 0);
    EXPECT_EQ(a, 40u + static_cast<u32>(k));
    EXPECT_EQ(k == 0 ? s.t.rows[0].age : s.more[k - 1].age, 0u);
}

TEST_F(LvDesc, ObjectivesAndTheLevelEnd) {
    startLevel(setupFor(60));
    LevelDescriptor* d = lvGetDescriptor(60);
    ASSERT_NE(d, nullptr);
    static LevelObjective list[2] = {{1, "first"}, {0, "second"}};
    d->objectives = list;
    d->objectiveCount = 2;
    EXPECT_EQ(objFind("second"), 1);
    EXPECT_EQ(objFind("third"), -1);
    objComplete(0);
    objFail(0);
    EXPECT_EQ(objGetState(0), 2u);  // a completed objective stays completed
    objFail(1);
    EXPECT_EQ(objGetState(1), 3u);

    g_gameSetupCurrent.result = 0;
    lvLevelFailed();
    EXPECT_TRUE(g_gameSetupCurrent.result & GAME_RESULT_FAILED);
    EXPECT_EQ(lvLevelRunning(), 0);
    lvLevelComplete();
    EXPECT_FALSE(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED);
    g_gameSetupCurrent.result = 0;
    lvLevelCompleteUnlessBusy();
    EXPECT_TRUE(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED);
    lvLevelFailed();
    EXPECT_FALSE(g_gameSetupCurrent.result & GAME_RESULT_FAILED);
    d->objectives = nullptr;
    d->objectiveCount = 0;
}

TEST_F(LvDesc, WeaponSetsAmmunitionAndSpawnTypes) {
    startLevel(setupFor(60));
    LevelDescriptor* d = lvGetDescriptor(60);
    g_lvWeaponSets[3] = {0, 3, {0, 7, 11}};
    d->weaponSet = 3;
    setGame(2, 2);
    EXPECT_EQ(lvMapWeaponIndex(2, 1), 7);
    EXPECT_EQ(lvMapWeaponIndex(2, 0), -1);  // entry 0 is no weapon
    EXPECT_EQ(lvMapWeaponIndex(2, 3), -1);  // beyond the count
    EXPECT_EQ(lvMapWeaponIndex(5, 9), 9);   // other kinds pass through
    EXPECT_EQ(lvLevelHasWeapon(11), 1);
    EXPECT_EQ(lvLevelHasWeapon(12), 0);
    g_lvWeaponSets[3].weapons[0] = 4;
    EXPECT_EQ(lvMapWeaponIndex(2, 0), 4);
    g_gameSetupCurrent.flags |= 1u << 10;
    EXPECT_EQ(lvMapWeaponIndex(2, 0), -1);
    EXPECT_EQ(lvMapWeaponIndex(64, 0), 4);
    g_gameSetupCurrent.flags = 0;
    d->weaponSet = -1;
    EXPECT_EQ(lvGetWeaponSet(), nullptr);
    EXPECT_EQ(lvMapWeaponIndex(2, 1), -1);
    g_lvWeaponSets[3] = {};

    EXPECT_EQ(lvGetAmmoInfo(0, 11)->amount, 5);  // skill 2
    setGame(2, 0);
    EXPECT_EQ(lvGetAmmoInfo(0, 11)->amount, 15);
    EXPECT_EQ(lvGetAmmoInfo(0, 44)->amount, 300);
    EXPECT_EQ(lvGetAmmoInfo(0, 51), nullptr);
    EXPECT_EQ(lvGetAmmoInfo(0, -2), nullptr);

    // no spawn-type list: the level's default type, in both outputs
    d->spawnTypes = nullptr;
    i32 a = 0, b = 0;
    lvGetSpawnCharType(3, &a, &b);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(lvGetSpawnPairs(), nullptr);
    EXPECT_EQ(lvGetSpawnPairCount(), 0);
    static LvSpawnPair pairs[2] = {{40, 0}, {41, 0}};
    static LvSpawnTypeList types = {21, 0, 0, -1, 2, pairs};
    d->spawnTypes = &types;
    lvGetSpawnCharType(1, &a, &b);
    EXPECT_EQ(a, 41);
    lvGetSpawnCharType(5, &a, &b);  // beyond the count: the list's default type
    EXPECT_EQ(b, 21);
    lvGetSpawnCharType(-7, &a, &b);
    EXPECT_EQ(a, 21);
    lvGetSpawnCharType(-1, &a, &b);
    EXPECT_EQ(a, 21);
    d->spawnTypes = nullptr;
}

TEST_F(LvDesc, SpawnPadChoiceWithoutPadsIsNone) {
    startLevel(setupFor(60));
    g_pads = {};
    EXPECT_EQ(lvPickSpawnPad(nullptr, 2), -1);
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (20u << 8)), 0);
    g_gameRunningLevel = LEVEL_SPECIAL;
    EXPECT_EQ(lvPickSpawnPad(nullptr, 2), -1);
    g_gameRunningLevel = 60;
}

// The pads of the population run: two main pads.
PadRecord s_padArray[2] = {{1001, PAD_FLAG_ACTIVE, 0, 1, 1.0f, 0.0f, 1.0f, 0.0f, 3},
                           {1002, PAD_FLAG_ACTIVE, 0, 1, 5.0f, 0.0f, 5.0f, 90.0f, 3}};

TEST_F(LvDesc, APopulationRunPlacesWhatTheKitMadeLevelHolds) {
    // the sample level's own descriptor image and data file, as mkdata writes them
    datakit::LevelDataWriter w;
    const uint32_t none = static_cast<uint32_t>(-1);
    w.addRow(datakit::LD_PLACEMENTS, {TAG_A, ALL_SKILLS, 12, floatWord(2.0f), floatWord(0.0f), floatWord(3.0f), 0, 0, 0,
                                      0, 0, 0, 0, none});
    w.addRow(datakit::LD_PLACEMENTS, {none, 0x200, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, none});  // hard only
    w.addRow(datakit::LD_PICKUPS, {ALL_SKILLS, 2, 1, 11, 0, 1002, none});
    w.addRow(datakit::LD_PICKUPS, {ALL_SKILLS, 2, 1, 11, 0, 1500, none});  // no such pad
    w.addRow(datakit::LD_SWITCHES, {0, ALL_SKILLS, 20});
    w.addRow(datakit::LD_SPAWN_PADS, {ALL_SKILLS, 1001, 2, none});
    putFile("data/q7kit.raw", w.build());
    datakit::DescriptorImage img;
    img.weaponSet = 2;
    img.spawnTypes = true;
    img.defaultType = 6;
    img.objectives = {{1, "reach_the_yard"}, {0, "find_the_key"}};
    img.dataFile = "data/q7kit.raw";
    putFile(datakit::descriptorImageName(SAMPLE_LEVEL).c_str(), datakit::buildDescriptorImage(img));
    g_lvWeaponSets[2] = {0, 2, {0, 3}};
    // the level's pads, placed without rooms (this level has no background)
    datakit::PadFileDesc pads;
    for (const PadRecord& r : s_padArray)
        pads.main.push_back({r.id, r.flags | PAD_FLAG_INLIFT, r.zone, r.x, r.y, r.z, r.angle, r.sizeClass});
    putFile(datakit::padFileName(SAMPLE_LEVEL).c_str(), datakit::writePadFile(pads));

    startLevel(setupFor(SAMPLE_LEVEL));  // skill 1
    const LevelDescriptor* d = lvGetDescriptor(SAMPLE_LEVEL);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->placementCount, 2);
    EXPECT_EQ(objFind("find_the_key"), 1);
    EXPECT_EQ(g_lvObjectives[0], 1u);
    EXPECT_EQ(g_lvObjectives[1], 0u);
    // the placed objects: the crate (tagged), the switch; not the hard-only row
    std::vector<i32> defs;
    for (i32 i = 0; i < propGetCount(); ++i) defs.push_back(propGetArray()[i].def);
    EXPECT_NE(std::find(defs.begin(), defs.end(), 12), defs.end());
    EXPECT_NE(std::find(defs.begin(), defs.end(), 20), defs.end());
    EXPECT_EQ(std::find(defs.begin(), defs.end(), 15), defs.end());
    PropRecord* crate = lvFindTagged(TAG_A);
    ASSERT_NE(crate, nullptr);
    EXPECT_FLOAT_EQ(crate->position[2], 3.0f);
    ASSERT_EQ(pickupMadeCount(), 1);
    const PickupMade* p = pickupMade(0);
    EXPECT_EQ(p->item, 3);
    EXPECT_EQ(p->pad, 1002);
    EXPECT_EQ(p->amount1, 10);  // ammo row 11 on skill 1: a one-gun weapon takes it once
    EXPECT_EQ(d->spawnPadRows[0].i(3), 0);  // its pad index was filled
    EXPECT_EQ(d->pickupRows[1].i(6), -1);
    EXPECT_EQ(lvPickSpawnPadDefault(nullptr), 0);

    g_lvWeaponSets[2] = {};
    g_pads = {};
}

}  // namespace

// mkdata's sources are not in a library; the sample level's writer is built into this test.
#include "mkdata/sample_leveldata.cpp"

namespace {

TEST_F(LvDesc, TheSampleLevelStartsFromItsOwnDescriptorAndDataFile) {
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleLevelData(".", &error)) << error;
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    const LevelDescriptor* d = lvGetDescriptor(mkdata::SAMPLE_LEVEL);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->dataFile, mkdata::SAMPLE_LEVEL_DATA_FILE);
    // The guard and the porter, the corridor's two guards, the lookout, the gallery's guard and
    // the hall's relief, the gallery's watchman and the far end's alarm wave guard; the wave.
    EXPECT_EQ(d->spawnDefCount, 9);
    EXPECT_EQ(d->callbackCount, 1);
    EXPECT_EQ(d->rows30Count, 0);
    EXPECT_EQ(d->zoneDoorCount, 1);
    EXPECT_EQ(lvCountSpawnsOfType(21), 2);
    EXPECT_EQ(lvCountSpawnsOfKey(7), 2);
    EXPECT_EQ(d->placementCount, 15);  // with the storeroom's monitor
    EXPECT_EQ(objFind("reach_the_yard"), 0);
    EXPECT_EQ(g_lvObjectives[0], 1u);
    EXPECT_EQ(lvGetSpawnPairCount(), 2);
    const u32 CRT1 = 'C' | 'R' << 8 | 'T' << 16 | '1' << 24;
    PropRecord* crate = lvFindTagged(static_cast<i32>(CRT1));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->def, 12);
    // asked for another level and back: set up again from the image already read
    std::filesystem::remove(datakit::descriptorImageName(mkdata::SAMPLE_LEVEL));
    lvGetDescriptor(60);
    ASSERT_NE(lvGetDescriptor(mkdata::SAMPLE_LEVEL), nullptr);
    EXPECT_EQ(objFind("find_the_key"), 1);
}

}  // namespace

namespace {

void* s_hookObject;
void switchHook(PropRecord* p) { s_hookObject = p; }

// A level of our own rows on level 60's shared descriptor.
struct RowsLevel {
    LvSwitchRow switches[2];
    LvPlacementRow placed[1];
    LvFxGenRow fx[1];
};
RowsLevel s_rows;

TEST_F(LvDesc, SwitchHooksRunOnlyFromCodeAndACheckpointRestoreCreatesNoObjects) {
    // A level without code of its own (level 60's code makes its own objects).
    startLevel(setupFor(61));
    LevelDescriptor* d = lvGetDescriptor(61);
    s_rows = {};
    lvTableSet(LVTAB_SWITCH_DATA, 7, reinterpret_cast<void*>(&switchHook), true);
    // index 7 resolved to the hook; index 1 to a fixed data record
    datakit::LevelDataWriter w;
    w.addRow(datakit::LD_SWITCHES, {0, ALL_SKILLS | 0x2000, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    w.addRow(datakit::LD_SWITCHES, {0, ALL_SKILLS | 0x2000, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
    w.addRow(datakit::LD_PLACEMENTS, {static_cast<uint32_t>(-1), ALL_SKILLS, 12});
    putFile("data/q7hooks.raw", w.build());
    d->dataFile = "data/q7hooks.raw";
    lvLoadLevelData(d);
    ASSERT_EQ(d->switchCount, 2);
    s_hookObject = nullptr;
    const i32 before = propGetCount();
    lvPlaceLevel(0);  // a checkpoint restore re-creates the objects itself
    EXPECT_EQ(propGetCount(), before);
    EXPECT_EQ(s_hookObject, nullptr);
    lvPlaceLevel(1);
    EXPECT_EQ(propGetCount(), before + 3);
    ASSERT_NE(s_hookObject, nullptr);
    EXPECT_EQ(static_cast<PropRecord*>(s_hookObject)->def, 21);  // the data record was not called
    lvTableSet(LVTAB_SWITCH_DATA, 7, nullptr, false);
    d->dataFile = nullptr;
}

TEST_F(LvDesc, PadNearThePlayerWalksOutFromItsPad) {
    startLevel(setupFor(60));
    static PadRecord pads[6];
    for (i32 i = 0; i < 6; ++i) pads[i] = {1001 + i, PAD_FLAG_ACTIVE, 0, 1, 100.0f, 0.0f, 0.0f, 0.0f, 3};
    pads[5].x = 15.0f;  // within 20 of the player at the origin
    pads[1].x = 18.0f;
    g_pads = {pads, 6, nullptr, 0, nullptr, 0};
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    const f32 origin[3] = {0, 0, 0};
    PropRecord* body = propCreate(1, origin, nullptr, 0, 0);
    PropRecord* saved = p->chrProp;
    p->chrProp = body;
    // pad 0 first, then 1, 5 (0 - 1 wrapped), ...: pad 1 comes before pad 5
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (20u << 8)), 1002);
    // within 16 only pad 5 qualifies, but half the pad count is 3 steps: pads 0, 1 and 4
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (16u << 8)), 0);
    pads[4].x = 15.5f;
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (16u << 8)), 1005);
    // a minimum distance of 16 leaves pad 1 at 18
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (20u << 8) | (1u << 30) | 16u), 1002);
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (17u << 8) | (1u << 30) | 16u), 0);
    // looking along +z, both pads lie to the side: the cosine test of bit 27 refuses them
    EXPECT_EQ(lvPickPadNearPlayer((1u << 29) | (20u << 8) | (1u << 27)), 0);
    EXPECT_EQ(lvResolveSpawnPad(3), 3);
    p->chrProp = saved;
    g_pads = {};
}

TEST_F(LvDesc, DescriptorImagesHoldNoCode) {
    startLevel(setupFor(60));
    datakit::DescriptorImage img;
    img.objectives = {{1, "a"}};
    std::vector<uint8_t> bytes = datakit::buildDescriptorImage(img);
    static LevelDescriptor d;
    alignas(16) static u8 file[1024];
    std::memcpy(file, bytes.data(), bytes.size());
    EXPECT_TRUE(lvApplyDescriptorImage(&d, file, static_cast<u32>(bytes.size()), "good"));
    EXPECT_STREQ(d.objectives[0].name, "a");
    const u32 code = 0x401000;
    for (u32 word : {41u, 65u, 66u, 3u}) {
        std::memcpy(file, bytes.data(), bytes.size());
        std::memcpy(file + word * 4, &code, 4);
        EXPECT_FALSE(lvApplyDescriptorImage(&d, file, static_cast<u32>(bytes.size()), "code")) << word;
    }
    std::memcpy(file, bytes.data(), bytes.size());
    const u32 past = 4000;
    std::memcpy(file + 62 * 4, &past, 4);
    EXPECT_FALSE(lvApplyDescriptorImage(&d, file, static_cast<u32>(bytes.size()), "outside"));
    // The zone-door rows are a list of the image: relocated, and refused past its end.
    img.zoneDoors = {{1, 77}, {0, 78}};
    bytes = datakit::buildDescriptorImage(img);
    std::memcpy(file, bytes.data(), bytes.size());
    ASSERT_TRUE(lvApplyDescriptorImage(&d, file, static_cast<u32>(bytes.size()), "zone doors"));
    ASSERT_EQ(d.zoneDoorCount, 2);
    const i32* rows = static_cast<const i32*>(d.zoneDoorRows.get());
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], 77);
    EXPECT_EQ(rows[3], 78);
    std::memcpy(file, bytes.data(), bytes.size());
    const u32 many = 1000;
    std::memcpy(file + 19 * 4, &many, 4);
    EXPECT_FALSE(lvApplyDescriptorImage(&d, file, static_cast<u32>(bytes.size()), "too many zone doors"));
    EXPECT_FALSE(lvApplyDescriptorImage(&d, file, 100, "short"));
}

}  // namespace

namespace {

TEST_F(LvDesc, ANewStartOfTheSameLevelForgetsTheDescriptorOfTheLastOne) {
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleLevelData(".", &error)) << error;
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    ASSERT_NE(lvGetDescriptor(mkdata::SAMPLE_LEVEL), nullptr);
    EXPECT_EQ(lvGetDescriptor(mkdata::SAMPLE_LEVEL)->placementCount, 15);
    // a restart keeps the descriptor and the rows of the data file
    restartLevel();
    ASSERT_NE(lvGetDescriptor(mkdata::SAMPLE_LEVEL), nullptr);
    EXPECT_EQ(lvGetDescriptor(mkdata::SAMPLE_LEVEL)->placementCount, 15);
    // a new start of the same level frees the level memory the old rows lay in: the
    // descriptor is set up again, here without its image
    std::filesystem::remove(datakit::descriptorImageName(mkdata::SAMPLE_LEVEL));
    startLevel(setupFor(mkdata::SAMPLE_LEVEL));
    EXPECT_EQ(lvGetDescriptor(mkdata::SAMPLE_LEVEL), nullptr);
}

}  // namespace
