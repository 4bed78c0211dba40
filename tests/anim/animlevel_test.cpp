/*
 * Tests three stages of getting animations into memory: the built-in pack lists, the packs a level
 * opens, and the packs streamed into a block on request. The expected table of packs serves twice,
 * as the reference for the lists and as the set of files the level fixture writes to disk. Level
 * tests mostly go through startLevel, which closes the old packs before running the reset calls,
 * and then read back the open packs and registered ids. Stream tests share one block between a
 * small pack and one too large for it, and follow loads and unloads through counters that the
 * callbacks raise.
 */
#include "animtest.h"
#include "core/bootprogress.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using AnimListTest = AnimFixture;
using AnimLevelTest = AnimFixture;
using StreamAnimTest = AnimFixture;

// The position of an entry matters as much as its fields: the coverage test compares entry l with
// list l, so an entry must sit at the index its list has in animPackLists().
struct PackSize { const char* pak; i32 rows; };
// The packs in the order they are tested, with their list sizes.
const PackSize PACK_ORDER[] = {
    {"pak/anim/lv68/lv68_cs1.pak", 4}, {"pak/anim/lv63/crrc_cs.pak", 3}, {"pak/anim/lv68/lv68_cs2.pak", 6},
    {"pak/anim/lv68/lv68_cs3.pak", 3}, {"pak/anim/lv68/lv68_cs4.pak", 4}, {"pak/anim/gun/aksu.pak", 12},
    {"pak/anim/lv77/lv77_ccs.pak", 3}, {"pak/anim/lv77/lv77_pcs.pak", 4}, {"pak/anim/gun/sawnoff.pak", 21},
    {"pak/anim/lv68/lv68_go.pak", 5}, {"pak/anim/lv78/lv78_fre.pak", 13}, {"pak/anim/lv70/lv70.pak", 26},
    {"pak/anim/lv75/lv75.pak", 12}, {"pak/anim/mip.pak", 4}, {"pak/anim/gun/baton.pak", 3},
    {"pak/anim/lv67/lv67.pak", 1}, {"pak/anim/lv81/lift.pak", 4}, {"pak/anim/lv81/ntoz.pak", 2},
    {"pak/anim/lv78/lv78_vis.pak", 3}, {"pak/anim/lv77/lv77_kcs.pak", 4}, {"pak/anim/wennasad.pak", 11},
    {"pak/anim/lv80/pkcs.pak", 4}, {"pak/anim/lv81/atoz.pak", 2}, {"pak/anim/lv61/lv61.pak", 10},
    {"pak/anim/gun/nsasmg.pak", 12}, {"pak/anim/gun/nsa45.pak", 17}, {"pak/anim/lv66/lv66.pak", 29},
    {"pak/anim/lv81/ztoa.pak", 2}, {"pak/anim/lv63/seji_cs.pak", 4}, {"pak/anim/lv77/lv77_scs.pak", 3},
    {"pak/anim/gun/shotgun.pak", 18}, {"pak/anim/lv52/jvs2_cs.pak", 3}, {"pak/anim/lv60/revisit.pak", 1},
    {"pak/anim/lv68/lv68_csh.pak", 3}, {"pak/anim/gun/pistol.pak", 18}, {"pak/anim/nsa.pak", 16},
    {"pak/anim/wennasew.pak", 17}, {"pak/anim/gorillas.pak", 24}, {"pak/anim/lv63/jfbd_cs.pak", 4},
    {"pak/anim/lv81/ztom.pak", 6}, {"pak/anim/lv81/lv81.pak", 6}, {"pak/anim/lv81/zton.pak", 2},
    {"pak/anim/kid.pak", 17}, {"pak/anim/gun/saturday.pak", 13}, {"pak/anim/lv60/lv60.pak", 5},
    {"pak/anim/insect.pak", 3}, {"pak/anim/chair.pak", 15}, {"pak/anim/lv78/lv78.pak", 6},
    {"pak/anim/animq7.pak", 592}, {"pak/anim/lv52/lv52.pak", 3}, {"pak/anim/roda.pak", 26},
    {"pak/anim/lv80/nrcs.pak", 3}, {"pak/anim/lv63/se_cs.pak", 9}, {"pak/anim/lv66/lv66_csa.pak", 4},
    {"pak/anim/loon.pak", 13}, {"pak/anim/lv66/lv66_csc.pak", 4}, {"pak/anim/lv80/lv80.pak", 3},
    {"pak/anim/lv80/prcs.pak", 4}, {"pak/anim/lv81/mtoz.pak", 5}, {"pak/anim/gun/srifle.pak", 16},
    {"pak/anim/gun/misc.pak", 15}, {"pak/anim/lv80/arcs.pak", 5}, {"pak/anim/lv72/lv72.pak", 24},
    {"pak/anim/lv77/lv77.pak", 12}, {"pak/anim/lv81/jmhs.pak", 3}, {"pak/anim/lv52/tk2_cs.pak", 4},
    {"pak/anim/gun/wicedart.pak", 14}, {"pak/anim/gun/m16.pak", 15}, {"pak/anim/gun/machine.pak", 3},
    {"pak/anim/lv81/wbcs.pak", 1}, {"pak/anim/lv61/lv61heli.pak", 7}, {"pak/anim/gang.pak", 11},
    {"pak/anim/lv78/lv78_rad.pak", 3}, {"pak/anim/gun/dartgun.pak", 12}, {"pak/anim/lv52/jvs1_cs.pak", 3},
    {"pak/anim/lv78/lv78_rai.pak", 3}, {"pak/anim/lv68/lv68_roa.pak", 5}, {"pak/anim/lv76/lv76.pak", 7},
    {"pak/anim/lv63/lv63.pak", 18}, {"pak/anim/gun/knife.pak", 6}, {"pak/anim/lv77/prcs.pak", 5},
};

// Scans the lists in order and returns a pointer into the first list that holds the id, or null if
// none does. Several callers dereference the result directly, so they may pass listed ids only.
const AnimListRow* findRow(i32 id) {
    const AnimPackList* lists = animPackLists();
    for (i32 l = 0; l < ANIM_LIST_COUNT; ++l)
        for (i32 r = 0; r < lists[l].count; ++r)
            if (lists[l].rows[r].id == id) return &lists[l].rows[r];
    return nullptr;
}

TEST_F(AnimListTest, EightyOneListsCoverEveryIdOnceInPackOrder) {
    // The loop below indexes PACK_ORDER with the list number, so a table shorter than
    // ANIM_LIST_COUNT would be read past its end; this stops the build instead.
    static_assert(sizeof PACK_ORDER / sizeof PACK_ORDER[0] == ANIM_LIST_COUNT);
    const AnimPackList* lists = animPackLists();
    std::vector<i32> seen(ANIM_FLAG_IDS, 0);
    i32 rows = 0;
    for (i32 l = 0; l < ANIM_LIST_COUNT; ++l) {
        EXPECT_STREQ(lists[l].pak, PACK_ORDER[l].pak);
        EXPECT_EQ(lists[l].count, PACK_ORDER[l].rows) << lists[l].pak;
        for (i32 r = 0; r < lists[l].count; ++r) {
            const u16 id = lists[l].rows[r].id;
            // Both range checks are fatal, so an id out of range ends the test before it is used
            // as an index into seen.
            ASSERT_GE(id, ANIM_LIST_FIRST_ID);
            ASSERT_LE(id, ANIM_LIST_LAST_ID);
            ++seen[id];
        }
        rows += lists[l].count;
    }
    EXPECT_EQ(rows, ANIM_LIST_ROWS);
    // The row total alone could not show this: one missing id and one duplicate would cancel out.
    // Here a gap shows as 0 and a duplicate as 2, with the id in the message.
    for (i32 id = ANIM_LIST_FIRST_ID; id <= ANIM_LIST_LAST_ID; ++id) EXPECT_EQ(seen[id], 1) << id;
}

TEST_F(AnimListTest, TellingRowsAndTheDefaultsOfTheOthers) {
    struct Case { i32 id; const char* name; u8 kind, cls; u32 low, high; };
    const Case cases[] = {
        {54, "stand_j", 0, 0, 0x4000183, 0x1830},       {78, "walk", 0, 1, 0x4200387, 0x1828},
        {77, "strafeback", 0, 4, 0x4200383, 0x1828},    {480, "turn90_l", 0, 7, 0x4000082, 0x1836},
        {386, "knockout_still_fd", 2, 0, 0x10000083, 0x1800},
        {403, "jumpfence", 0, 0, 0x400c008a, 0x201806}, {1210, "nsa_streetchat_cam", 0, 0, 0, 0},
        {1305, "ragdoll_23_bindpose", 0, 0, 0x41800001, 0x100}, {1302, "rat_01start", 0, 0, 1, 0},
        // Rows outside the table: the kinds and classes named by id, the common flag word, and
        // none for camera rows and gun model rows.
        {90, "Crouch_NU_Stand_", 1, 0, 0x82, 0x1800},   {740, "typing", 3, 0, 0x82, 0x1800},
        {568, nullptr, 0, 6, 0x82, 0x1800},             {89, "slowback", 0, 3, 0x82, 0x1800},
        {1146, "ak47_raise", 0, 0, 0, 0},               {1041, "johnjohn_cam", 0, 0, 0, 0},
        {1212, "nsa_streetchat_nsa2", 0, 0, 0x82, 0x1800},
        // A fighter's walk and run are gait cycles as the plain ones are: they loop (bit 0), or
        // a guard who set off in a fight would stop after one stride and stay stuck.
        {448, "melee_walk", 0, 1, 0x4200387, 0x1828},   {449, "melee_run", 0, 2, 0x4200387, 0x1828},
    };
    for (const Case& c : cases) {
        const AnimListRow* row = findRow(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        // A null name leaves the name unchecked, as for id 568, where only the kind, class and
        // flags are compared.
        if (c.name) {
            EXPECT_STREQ(row->name.get(), c.name);
        }
        EXPECT_EQ(row->kind, c.kind) << c.id;
        EXPECT_EQ(row->cls, c.cls) << c.id;
        EXPECT_EQ(row->flagsLow, c.low) << c.id;
        EXPECT_EQ(row->flagsHigh, c.high) << c.id;
    }
    i32 cameras = 0;
    for (i32 id = ANIM_LIST_FIRST_ID; id <= ANIM_LIST_LAST_ID; ++id) {
        // Relies on the ids from first to last having no gap, which the coverage test checks; a
        // missing id would give a null row here.
        const std::string name = findRow(id)->name.get();
        // The length test keeps size() - 4 from wrapping below zero and also asks for some text
        // ahead of the suffix. "nsa_streetchat_cam" counts, a bare "_cam" would not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "_cam") == 0) ++cameras;
    }
    EXPECT_EQ(cameras, 63);
}

// Each pair of ids carries one name, so the pack needs a single member per pair, added under the
// first id's name. Both ids must then return the same data pointer, while the flags stay separate
// per id: bit 0 is set for 54 and clear for 191.
TEST_F(AnimListTest, FiveSharedNamesShareOneRecordWithTheirOwnFlags) {
    const std::pair<i32, i32> shared[] = {{54, 191}, {459, 544}, {468, 1269}, {974, 978}, {1279, 1280}};
    datakit::PakWriter pak;
    for (const auto& s : shared) pak.add(datakit::animMemberName(findRow(s.first)->name.get()),
                                         datakit::writeAnim(datakit::animSimple(2, 3)));
    ASSERT_GE(openPak("pak/anim/animq7.pak", pak), 0);
    // Registers from packs that are already open, so it has to follow openPak.
    animListsLoadOpen();
    for (const auto& s : shared) {
        EXPECT_STREQ(findRow(s.first)->name.get(), findRow(s.second)->name.get());
        ASSERT_NE(animGetData(s.first), nullptr) << s.first;
        EXPECT_EQ(animGetData(s.first), animGetData(s.second));
    }
    EXPECT_EQ(animGetFlags(54) & 1, 1u);   // 54 loops and asks for the gun pose
    EXPECT_EQ(animGetFlags(191) & 1, 0u);
    EXPECT_EQ(animGetData(55), nullptr);   // in the list, not in the pack
}

// ---- Level loading ----------------------------------------------------------------------

class AnimLevelPaks : public AnimFixture {
protected:
    // Since a pack holds just the animation named by row 0 of its list, later tests can expect
    // data only for ids using such a name, for example 54 and 1055. Other listed ids stay without
    // data even when their pack is open.
    void SetUp() override {
        AnimFixture::SetUp();
        // Every pack exists on disk; each holds one animation of its list.
        for (const PackSize& p : PACK_ORDER) {
            datakit::PakWriter pak;
            const AnimPackList* list = animFindPackList(p.pak);
            pak.add(datakit::animMemberName(list->rows[0].name.get()), datakit::writeAnim(datakit::animSimple(2, 3)));
            put(p.pak, pak.build());
        }
        // The skeleton pack carries the bind poses and a marker text for one of them. That text is
        // where the markers expected on id 35 come from.
        datakit::PakWriter skel;
        for (const auto& m : datakit::animSkelMembers()) skel.add(m.first, m.second);
        skel.addText(datakit::ANIM_MARKER_MEMBER, datakit::animMarkerText({{"human_23_bindpose.raw", {{0, 1}}}}));
        put("pak/anim/skelq7.pak", skel.build());
    }
    // Runs a level start in the order the tests depend on: close the old slots, set the level
    // number, then reset and load. Level memory is not dropped here; a test that needs that calls
    // memReset and packfileInit itself first.
    void startLevel(i32 level) {
        // Without this, packs of the previous level would still be open and openAnimPaks would
        // report them as belonging to the new one.
        for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
        g_gameRestart = 0;
        g_gameSetupCurrent.level = level;
        animLevelStateReset();
        animLevelReset();
        animLevelReset2(0);
    }
    // Returns names in slot order, which the callers compare with the expected opening order. The
    // skeleton pack is left out because it belongs to no level's own set, so a level without packs
    // gives an empty vector.
    static std::vector<std::string> openAnimPaks() {
        std::vector<std::string> names;
        for (i32 i = 0; i < packfileGetSlotCount(); ++i) {
            const PakSlot* s = packfileGetSlot(i);
            if (s->period != PAK_PERIOD_FREE && s->name && std::strcmp(s->name, "pak/anim/skelq7.pak") != 0)
                names.push_back(s->name);
        }
        return names;
    }
};

TEST_F(AnimLevelPaks, EachLevelOpensItsPacksInOrder) {
    typedef std::vector<std::string> Names;
    struct Case { i32 level; Names paks; };
    const Case cases[] = {
        {81, {"pak/anim/animq7.pak", "pak/anim/gun/misc.pak", "pak/anim/nsa.pak", "pak/anim/mip.pak",
              "pak/anim/loon.pak", "pak/anim/kid.pak", "pak/anim/lv60/revisit.pak", "pak/anim/lv81/lv81.pak"}},
        {68, {"pak/anim/animq7.pak", "pak/anim/gun/misc.pak", "pak/anim/roda.pak", "pak/anim/insect.pak",
              "pak/anim/gang.pak"}},
        {10, {"pak/anim/animq7.pak", "pak/anim/gun/misc.pak"}},
        {101, {}},
    };
    for (const Case& c : cases) {
        startLevel(c.level);
        EXPECT_EQ(openAnimPaks(), c.paks) << c.level;
        EXPECT_NE(animGetData(35), nullptr) << c.level;                    // bind poses everywhere
        // Level 101 runs right after level 10, which had 54 loaded, so the null expected here also
        // shows that the older registration is gone.
        EXPECT_EQ(animGetData(54) != nullptr, !c.paks.empty()) << c.level;  // "stand_j" of the main pack
    }
}

// Five weapon entries lead to just two gun packs, each opened once, and they sit between the main
// pack and misc.pak. The weapon set is given before startLevel because the packs are opened during
// that call.
TEST_F(AnimLevelPaks, WeaponsOfTheSetOpenTheirPackOnce) {
    const i32 weapons[] = {12, 0, 16, 5, 19};
    animSetLevelWeaponsForTests(weapons, 5);
    startLevel(10);
    EXPECT_EQ(openAnimPaks(), (std::vector<std::string>{"pak/anim/animq7.pak", "pak/anim/gun/nsa45.pak",
                                                        "pak/anim/gun/pistol.pak", "pak/anim/gun/misc.pak"}));
    EXPECT_NE(animGetData(1055), nullptr);  // "coonan_raise", first of the forty-five's pack
}

TEST_F(AnimLevelPaks, BindPosesAreRegisteredOnceAndTheirBuffersLiveForTheRun) {
    startLevel(10);
    // The row is copied, not referenced, so the pointer comparison after two more level starts is
    // against the values from the first load.
    const BindPoseRow first = *animBindPose(21);
    // Read after the first level has made its allocations; the two later levels must leave this
    // figure unchanged, which shows that the buffers are reused and not allocated again.
    const u32 eternal = memGetEternalFree();
    EXPECT_EQ(first.loaded, 1u);
    EXPECT_EQ(first.animId, 35);
    // The keys start directly behind the matrices: 23 bones at 64 bytes for a 4x4 float matrix put
    // them 1472 bytes in.
    EXPECT_EQ(reinterpret_cast<u8*>(first.keys.get()) - reinterpret_cast<u8*>(first.matrices.get()), 23 * 64);
    ASSERT_NE(animGetMarkers(35), nullptr);
    startLevel(101);
    startLevel(81);
    EXPECT_EQ(memGetEternalFree(), eternal);
    EXPECT_EQ(animBindPose(21)->matrices.get(), first.matrices.get());
    EXPECT_EQ(animGetData(35)->boneCount, 23);
    EXPECT_EQ(animSkeletonBoneCount(4), 34);
    // The two failure answers differ: -1 and 51 give 0, while 3 gives -1, so a test for zero alone
    // does not catch both.
    EXPECT_EQ(animSkeletonBoneCount(-1), 0);
    EXPECT_EQ(animSkeletonBoneCount(3), -1);
    EXPECT_EQ(animSkeletonBoneCount(51), 0);
}

TEST_F(AnimLevelPaks, ALevelWithoutPacksForgetsTheLastLevelsRegistrations) {
    startLevel(10);
    // Confirms that the animation was there to begin with; otherwise the null checks at the end
    // would prove nothing.
    ASSERT_NE(animGetData(54), nullptr);
    memReset();  // the new level drops level memory, and with it the packs
    // startLevel begins by walking the pack slots, so they are initialised again before it runs.
    packfileInit();
    startLevel(101);
    EXPECT_EQ(animGetData(54), nullptr);
    EXPECT_EQ(animGetMarkers(54), nullptr);
    EXPECT_EQ(animGetMarkers(35), nullptr);  // no marker pool outside story levels
}

TEST_F(AnimLevelPaks, ARestartForgetsTheLevelSpecificAnimations) {
    startLevel(81);
    const i32 lv81 = animFindPackList("pak/anim/lv81/lv81.pak")->rows[0].id;
    ASSERT_NE(animGetData(lv81), nullptr);
    // Flag numbers run over both words, and the high word begins at 32, hence the subtraction. The
    // test marks this one id itself; 54 and 35 are left alone and must survive the restart.
    animSetFlags(lv81, 0, 1u << (ANIMFLAG_LEVEL_SPECIFIC - 32));
    // The restart drops registrations but must not change how much of the marker pool is in use,
    // so the figure is compared again afterwards.
    const u32 pool = animMarkerPoolUsed();
    g_gameRestart = 1;
    animRestartAfter();
    EXPECT_EQ(animGetData(lv81), nullptr);
    EXPECT_NE(animGetData(54), nullptr);
    EXPECT_NE(animGetData(35), nullptr);
    EXPECT_EQ(animMarkerPoolUsed(), pool);
    g_gameRestart = 0;
}

// Calls the reset functions directly because startLevel passes 0 to animLevelReset2, and the first
// half needs 1. The bar ends at 1.0 while the stored mark moves to 0.8, so the two are separate
// values.
TEST_F(AnimLevelPaks, ProgressRunsOnlyForACutsceneLoadWithTheFlagAndNotOnARestart) {
    bootProgressResetForTests();
    bootProgressSetMark(0.0f);
    g_gamePlayMode = PLAYMODE_CUTSCENE;
    g_gameSetupCurrent.flowRow = 3;
    g_gameSetupCurrent.level = 10;
    animLevelReset();
    animLevelReset2(1);
    EXPECT_EQ(g_bootProgress.phase, BOOT_PHASE_ANIMATIONS);
    EXPECT_FLOAT_EQ(g_bootProgress.lastSet, 1.0f);
    EXPECT_FLOAT_EQ(bootProgressGetMark(), 0.8f);
    EXPECT_EQ(g_bootProgress.enabled, 0);

    // Play mode, flow row and level stay as they were, so it is the 0 argument that keeps lastSet
    // at its reset value.
    bootProgressResetForTests();
    animLevelReset();
    animLevelReset2(0);
    EXPECT_FLOAT_EQ(g_bootProgress.lastSet, 0.0f);
}

// ---- Streamed animation packs -------------------------------------------------------------

i32 s_loadedCalls, s_unloadCalls;
// The callbacks take no arguments and so report through globals, which SetUp zeroes before each
// test.
void countLoaded() { ++s_loadedCalls; }
void countUnload() {
    ++s_unloadCalls;
    // The pak over the block is still open while the unload callback runs.
    EXPECT_NE(packfileGetMemoryPtr(datakit::animMemberName("rat_01anim").c_str()), nullptr);
}
// Owner callback for a block the test takes for itself. It answers 0, and the test expects the
// block to stay taken until it is freed explicitly.
u32 refuse(void*, i32, u32, u32) { return 0; }

class StreamAnimPaks : public AnimFixture {
protected:
    // The files and the block pool must exist before streamanimSetTable, which writes the file
    // sizes into the rows and compares them with the block size. With a single block of 65536
    // bytes, the 70000 byte pack cannot fit and the two rows can never both be loaded.
    void SetUp() override {
        AnimFixture::SetUp();
        s_loadedCalls = s_unloadCalls = 0;
        datakit::PakWriter pak;
        pak.add(datakit::animMemberName("rat_01anim"), datakit::writeAnim(datakit::animSimple(4, 6)));
        put("pak/anim/lv75/rat.pak", pak.build());
        put("pak/anim/big.pak", Bytes(70000, 1));
        memstreamblockReset();
        memstreamblockCreate(1, 65536);
        rows[0] = StreamAnimRow{7, "pak/anim/lv75/rat.pak", countLoaded, countUnload, 0, 0};
        rows[1] = StreamAnimRow{8, "pak/anim/big.pak", countLoaded, countUnload, 0, 0};
        streamanimSetTable(rows, 2);
    }
    void TearDown() override {
        // Comes before the pool is reset, so that the streamer is done with its block while the
        // block still exists.
        streamAnimFlush();
        memstreamblockReset();
        AnimFixture::TearDown();
    }
    // Drives a background load, with both the streamer and the file service stepped in each round.
    // The limit of 50 rounds turns a stuck load into a failed status check in the caller instead
    // of an endless loop.
    void serviceUntilReady(u32 id) {
        for (int i = 0; i < 50 && streamanimStatus(id) != STREAMANIM_OK; ++i) {
            streamanimUpdate();
            fileStreamService();
        }
    }
    StreamAnimRow rows[2];
};

TEST_F(StreamAnimPaks, AnImmediateRequestLoadsAtOnceAndAReleaseUnloadsBeforeClosing) {
    EXPECT_EQ(rows[0].fileSize, FileFixture::get("pak/anim/lv75/rat.pak").size());
    EXPECT_EQ(streamanimRequest(7, 1), STREAMANIM_OK);
    EXPECT_EQ(streamanimStatus(7), STREAMANIM_OK);
    EXPECT_EQ(s_loadedCalls, 1);
    // Kept from before the release, because the slot is looked up again afterwards to see that it
    // became free.
    const i32 slot = streamanimGetPakSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(streamanimStatus(9), STREAMANIM_NO_ROW);
    // An id that is already loaded answers BUSY, not OK; it has to be released before it can be
    // requested again.
    EXPECT_EQ(streamanimRequest(7, 1), STREAMANIM_BUSY);
    EXPECT_EQ(streamanimRelease(7), STREAMANIM_OK);
    EXPECT_EQ(s_unloadCalls, 1);
    EXPECT_EQ(packfileGetSlot(slot)->period, PAK_PERIOD_FREE);
    // NO_ROW covers more than unknown ids: 7 is still in the table, but once released it answers
    // the same as 9, which never was.
    EXPECT_EQ(streamanimStatus(7), STREAMANIM_NO_ROW);
    EXPECT_EQ(streamanimRelease(7), STREAMANIM_NO_ROW);
}

TEST_F(StreamAnimPaks, ABackgroundRequestLoadsOverFramesAndRefusesARelease) {
    // OK means that the request was accepted, not that the data is there; the status stays LOADING
    // until the update and service steps have run. During that time both a second request and a
    // release are turned away.
    EXPECT_EQ(streamanimRequest(7, 0), STREAMANIM_OK);
    EXPECT_EQ(streamanimStatus(7), STREAMANIM_LOADING);
    EXPECT_EQ(streamanimRequest(7, 0), STREAMANIM_BUSY);
    EXPECT_EQ(streamanimRelease(7), STREAMANIM_STILL_LOADING);
    serviceUntilReady(7);
    EXPECT_EQ(streamanimStatus(7), STREAMANIM_OK);
    EXPECT_EQ(s_loadedCalls, 1);
    EXPECT_NE(packfileGetMemoryPtr(datakit::animMemberName("rat_01anim").c_str()), nullptr);
}

TEST_F(StreamAnimPaks, TakingTheBlockBackUnloadsFirstAndClosesOnce) {
    ASSERT_EQ(streamanimRequest(7, 1), STREAMANIM_OK);
    const i32 slot = streamanimGetPakSlot();
    memstreamblockRestart();  // the level restarts: every block is released with code 2
    EXPECT_EQ(s_unloadCalls, 1);
    EXPECT_EQ(packfileGetSlot(slot)->period, PAK_PERIOD_FREE);
    EXPECT_EQ(streamanimGetState(), STREAMANIM_IDLE);
    // With the pak already closed by the restart, a flush must find nothing to do, so the unload
    // count stays at 1.
    streamAnimFlush();
    EXPECT_EQ(s_unloadCalls, 1);
}

TEST_F(StreamAnimPaks, RefusedRowsEmptyTablesAndAnImmediateLoadWaitingForABlock) {
    // A row that is too large keeps size 0, and a request for it then answers NO_ROW, just like
    // the unlisted id 99.
    EXPECT_EQ(rows[1].fileSize, 0u);  // larger than a block
    EXPECT_NE(logText().find("does not fit a stream block"), std::string::npos);
    EXPECT_EQ(streamanimRequest(8, 1), STREAMANIM_NO_ROW);
    EXPECT_EQ(streamanimRequest(99, 1), STREAMANIM_NO_ROW);

    void* other = nullptr;
    // Takes the only block, so even an immediate request has to wait: it returns OK, but the
    // status is LOADING and no callback has run.
    ASSERT_GE(memstreamblockAlloc(&other, refuse, 0), 0);
    EXPECT_EQ(streamanimRequest(7, 1), STREAMANIM_OK);
    EXPECT_EQ(streamanimStatus(7), STREAMANIM_LOADING);
    EXPECT_EQ(s_loadedCalls, 0);
    memstreamblockFree(other);
    // Once the block is free, one update completes the load. No fileStreamService call is needed,
    // unlike for a background request.
    streamanimUpdate();
    EXPECT_EQ(streamanimStatus(7), STREAMANIM_OK);
    EXPECT_EQ(s_loadedCalls, 1);

    streamAnimFlush();
    // The same rows with a count of 0 make an empty table, so id 7, which loaded a moment ago, is
    // no longer found.
    streamanimSetTable(rows, 0);
    EXPECT_EQ(streamanimRequest(7, 1), STREAMANIM_NO_ROW);
}

}  // namespace
