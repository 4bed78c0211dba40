// The definition file, which samples each level loads, and the level sound lists.
#include "sound/sound_fixture.h"

#include "anim/lipsync.h"

namespace {

// The level number sits in the top byte of the flags word, so level 10 becomes 0x0A000000. The
// argument is unsigned because level 128 reaches bit 31.
constexpr u32 LEVEL_BYTE(u32 level) { return level << 24; }

// Tests write a definition file first, with writeTable or a writer of their own, and then call
// soundPreload, which reads it. The results are checked row by row through soundSampleLoaded.
class SoundDefsTest : public SoundFixture {
protected:
    // Ten definitions over four samples; row 9 shares row 0's sample.
    void writeTable() {
        datakit::SoundDataWriter w;
        datakit::VorbisTone t;
        t.rate = 22050;
        t.seconds = 0.1;
        // Sample a serves rows 0 and 9, and b serves row 10 alone. Rows 1 to 8 each get their own
        // file, so a load of one cannot pass for a load of another.
        const u16 a = w.addSample(sample("a", t)), b = w.addSample(sample("b", t));
        const u32 flags[] = {0,    0x1,  0x1, 0x4 | LEVEL_BYTE(10), 0x4 | LEVEL_BYTE(60), 0x20, 0x800 | LEVEL_BYTE(3),
                             0x21, 0x4 | LEVEL_BYTE(128)};
        for (i32 i = 0; i < 9; ++i) {
            datakit::SoundDataDef d;
            d.sample = i == 0 ? a : w.addSample(sample("s" + std::to_string(i), t));
            d.flags = flags[i];
            w.set(i, d);
        }
        datakit::SoundDataDef shared;
        shared.sample = a;
        shared.flags = 0;
        w.set(9, shared);
        datakit::SoundDataDef other;
        other.sample = b;
        other.flags = 0x1;
        w.set(10, other);
        writeDefs(w);
    }
    // One character per row, 0 to 10, with '1' for a loaded sample. The bound has to match the
    // rows of writeTable, or the strings no longer line up with the expected ones.
    static std::string loaded() {
        std::string s;
        for (i32 i = 0; i < 11; ++i) s += soundSampleLoaded(i) ? '1' : '.';
        return s;
    }
};

TEST_F(SoundDefsTest, WhichSamplesALevelLoads) {
    writeTable();
    struct Case { i32 level, mode; u32 setupFlags; std::string want; };
    // Row 7 carries 0x1 and is on no list, yet it loads together with row 5 in mode 1, or in mode
    // 2 with setup flag 0x40. Level byte 128 matches levels 101 and 102, but not 103 or 104.
    const Case cases[] = {
        // 0 plain, 1 wanted by the list, 2 not wanted, 3 level 10, 4 level 60, 5 not story,
        // 6 power, 7 not story with 0x1, 8 menus' level sound, 9 shares 0's sample, 10 unused.
        {10, 2, 0, "11.1.....1."},
        {10, 1, 0, "11.1.1.1.1."},
        {10, 2, 0x40, "11.1.1.1.1."},
        {60, 2, 0, "11..1....1."},
        {101, 0, 0, "........1.."},
        {102, 0, 0, "........1.."},
        {103, 0, 0, "..........."},
        {104, 0, 0, "..........."},
    };
    for (const Case& c : cases) {
        // The previous case's level has to end before the setup changes, so that its samples do
        // not count in this case.
        soundLevelEnd();
        g_gameSetupCurrent.level = c.level;
        g_gameSetupCurrent.gameMode = c.mode;
        // SoundFixture::SetUp sets the level and mode again but not these flags. The last case
        // leaves them at 0 for the tests that follow.
        g_gameSetupCurrent.flags = c.setupFlags;
        soundLevelReset();
        // Rows 1 and 2 both have flag 0x1, but only row 1 is expected in levels 10 and 60. This
        // call, made before the preload, is what tells them apart.
        soundForgetId(1);
        soundPreload();
        EXPECT_EQ(loaded(), c.want) << "level " << c.level << " mode " << c.mode;
    }
}

TEST_F(SoundDefsTest, SharedSampleHasOneOwner) {
    writeTable();
    soundPreload();
    ASSERT_NE(soundSampleLoaded(0), 0u);
    EXPECT_EQ(soundSampleLoaded(9), soundSampleLoaded(0));
    // A share of 0 marks the row that owns the buffer, 1 a row that borrows it, and -1 a row with
    // nothing loaded.
    EXPECT_EQ(g_soundInfos[0].share, 0);
    EXPECT_EQ(g_soundInfos[9].share, 1);
    EXPECT_EQ(g_soundDefs[9].loadMark, 1);
    EXPECT_EQ(g_soundDefs[9].sampleBytes, g_soundDefs[0].sampleBytes);
    // 0.1 s at 22050 Hz is 2205 mono samples of 2 bytes each, so 4410 bytes.
    EXPECT_EQ(g_soundDefs[0].sampleBytes, 2205 * 2);
    // The buffer id is kept here because the level's end clears it from both rows.
    const u32 bid = soundSampleLoaded(0);
    // Restarting the same level keeps every sample; a new level deletes each buffer once.
    g_gameRestart = 1;
    soundLevelEnd();
    g_gameRestart = 0;
    EXPECT_NE(alBufferObject(bid), nullptr);
    soundLevelEnd();
    EXPECT_EQ(alBufferObject(bid), nullptr);
    EXPECT_EQ(soundSampleLoaded(0), 0u);
    EXPECT_EQ(soundSampleLoaded(9), 0u);
    EXPECT_EQ(g_soundInfos[0].share, -1);
    // Deleting the shared buffer a second time, through row 9, would leave AL_INVALID_NAME here.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundDefsTest, NoSoundLoadsDefinitionsButNoSample) {
    writeTable();
    char prog[] = "orvane", flag[] = "-nosound";
    char* argv[] = {prog, flag};
    bossSetArgs(2, argv);
    soundPreload();
    // The switch is needed only while soundPreload runs. It is cleared before the local argv goes
    // out of scope.
    bossSetArgs(0, nullptr);
    EXPECT_EQ(loaded(), "...........");
    EXPECT_EQ(g_soundDefs[3].flags, 0x4u | LEVEL_BYTE(10));
    EXPECT_EQ(g_soundInfos[0].share, -1);
}

TEST_F(SoundDefsTest, RatesAndVolumesFromTheFileBytes) {
    datakit::SoundDataWriter w;
    datakit::VorbisTone t;
    t.seconds = 0.05;
    const u16 s = w.addSample(sample("r", t));
    struct Case { u16 code; u32 hz; };
    // The rate is code * 48000 / 4096, rounded down: 1882 gives 22054.69, so 22054. For 65535 the
    // product is 3145680000, which fits in 32 bits only when unsigned.
    const Case cases[] = {{4096, 48000}, {1882, 22054}, {65535, 767988}, {0, 0}};
    for (i32 i = 0; i < 4; ++i) {
        datakit::SoundDataDef d;
        d.sample = s;
        d.rateCode = cases[i].code;
        // Each row gets its own volume, 50 to 53, so a value read from the wrong row shows up.
        d.volume = static_cast<u16>(50 + i);
        w.set(i, d);
    }
    writeDefs(w);
    soundPreload();
    for (i32 i = 0; i < 4; ++i) {
        EXPECT_EQ(soundDefRate(i), cases[i].hz) << cases[i].code;
        EXPECT_EQ(soundDefVolume(i), 50u + static_cast<u32>(i));
    }
}

TEST_F(SoundDefsTest, BrokenFilesLeaveRowsUnloaded) {
    struct Case { const char* what; u32 fault; std::string want; };
    // The first two faults cost only row 0 its sample, and row 1 after it must still load. A zero
    // rate code does not stop either row from loading.
    const Case cases[] = {
        {"long sample name", datakit::SOUNDDATA_FAULT_LONG_NAME, ".1"},
        {"index past the names", datakit::SOUNDDATA_FAULT_INDEX_PAST, ".1"},
        {"rate code 0", datakit::SOUNDDATA_FAULT_RATE_ZERO, "11"},
    };
    for (const Case& c : cases) {
        soundLevelEnd();
        soundLevelReset();
        datakit::SoundDataWriter w;
        datakit::VorbisTone t;
        t.seconds = 0.05;
        datakit::SoundDataDef d;
        d.flags = 0;
        d.sample = w.addSample(sample("first", t));
        w.set(0, d);
        d.sample = w.addSample(sample("second", t));
        w.set(1, d);
        writeDefs(w, c.fault);
        soundPreload();
        std::string got;
        for (i32 i = 0; i < 2; ++i) got += soundSampleLoaded(i) ? '1' : '.';
        EXPECT_EQ(got, c.want) << c.what;
    }
    // A file cut inside definition 100: the rows before it load, none after, no read past.
    soundLevelEnd();
    soundLevelReset();
    datakit::SoundDataWriter w;
    // Sounds 5 and 200 lie on either side of the cut.
    oneSound(&w, 5);
    oneSound(&w, 200);
    writeDefs(w, datakit::SOUNDDATA_FAULT_CUT);
    soundPreload();
    EXPECT_NE(soundSampleLoaded(5), 0u);
    EXPECT_EQ(soundSampleLoaded(200), 0u);
    // A sample that does not decode, and one that is missing.
    soundLevelEnd();
    soundLevelReset();
    datakit::SoundDataWriter bad;
    datakit::SoundDataDef d;
    d.flags = 0;
    d.sample = bad.addSample("sound/garbage.vag");
    bad.set(0, d);
    d.sample = bad.addSample("sound/missing.MIB");
    bad.set(1, d);
    // The .vag name is read as .ogg, so this is the file row 0 finds. The temporary stream closes
    // at the end of the statement, which puts the text on disk before the preload. The sound
    // folder exists from the earlier samples.
    std::ofstream("sound/garbage.ogg") << "not a vorbis file at all";
    writeDefs(bad);
    soundPreload();
    EXPECT_EQ(soundSampleLoaded(0), 0u);
    EXPECT_EQ(soundSampleLoaded(1), 0u);
    // No definition file at all.
    std::filesystem::remove("sound/sounddata");
    soundLevelEnd();
    soundLevelReset();
    soundPreload();
    EXPECT_EQ(soundSampleLoaded(0), 0u);
}

TEST_F(SoundDefsTest, LevelSoundLists) {
    const SoundLevelLine lines[] = {
        {10, 500, 7}, {10, 503, -2}, {0x100 | 10, 505, 8}, {11, 400, 9}, {11, 500, 10},
    };
    soundSetLevelLines(lines, 5);
    musicPreloadLevelTable(10);
    // The table spans text ids 500 to 505, hence 505 - 500 + 1 = 6 entries, gaps included. The
    // level 11 rows do not count, or the lowest id would be 400.
    EXPECT_EQ(g_soundLevelTable.count, 6);
    EXPECT_EQ(g_soundLevelTable.lowest, 500);
    struct Case { i32 textId, sound; };
    // Gaps and ids outside the span give -1, while the -2 stored for 503 comes back unchanged.
    const Case cases[] = {{499, -1}, {500, 7}, {501, -1}, {503, -2}, {505, 8}, {506, -1}, {0, -1}, {400, -1}};
    for (const Case& c : cases) EXPECT_EQ(soundLevelSample(c.textId), c.sound) << c.textId;
    // Only the lip-sync row has keys: without a string table its text is empty, which gives
    // the curve's two closing keys.
    void* keys = reinterpret_cast<void*>(1);
    EXPECT_EQ(soundLineLipSync(505, &keys), 8);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(static_cast<const LipSyncKey*>(keys)[0].t, 1.0f);
    EXPECT_EQ(static_cast<const LipSyncKey*>(keys)[1].t, 0.0f);
    // A non-null start value proves that the call itself writes the null for a row without
    // lip-sync.
    keys = reinterpret_cast<void*>(1);
    EXPECT_EQ(soundLineLipSync(500, &keys), 7);
    EXPECT_EQ(keys, nullptr);
    // The lines mark their sounds wanted, before the definitions load.
    EXPECT_EQ(g_soundDefs[7].loadMark, -1);
    EXPECT_EQ(g_soundDefs[8].loadMark, -1);
    // Sound 9 belongs to a level 11 line, so preparing level 10 leaves it unmarked.
    EXPECT_EQ(g_soundDefs[9].loadMark, 0);
    // The whole list, any level: the first row with the text id.
    EXPECT_EQ(soundLineLookup(500), 7);
    // Text 400 is found here although the level 10 table answers -1 for it, since this search does
    // not go through that table.
    EXPECT_EQ(soundLineLookup(400), 9);
    EXPECT_EQ(soundLineLookup(0), -1);
    EXPECT_EQ(soundLineLookup(12345), -1);
    // A level without lines has no table.
    musicPreloadLevelTable(12);
    // The level 10 entries must be gone, so text 500 no longer finds sound 7.
    EXPECT_EQ(g_soundLevelTable.count, 0);
    EXPECT_EQ(soundLevelSample(500), -1);
}

}  // namespace
