/*
 * Checks the game's file calls end to end on the null host backend, from path forming through
 * blocking reads, writes and seeks to whole-file transfers and streaming. A test puts its input
 * into the fixture's temporary working folder, drives the calls, then compares the bytes
 * delivered, the list of disk reads the backend kept, or the text in the log. Streamed orders
 * advance only while fileStreamService is called, so those tests pump it, usually through
 * serviceUntilDone. An injected read fault stays in force until it is set back, which is why tests
 * restore normal reads before expecting good data.
 */
#include "core/time.h"
#include "filetest.h"

#include <cstring>

namespace {

using FileTest = FileFixture;
using FileDeathTest = FileFixture;
using FileStreamTest = FileFixture;

// The search resumes one character after each match, so overlapping matches count too: "aaa" holds
// "aa" twice.
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- Paths --------------------------------------------------------------------------------

TEST_F(FileTest, FormsPathsByDroppingTheDeviceAndTurningSlashes) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"host0:pad/soundpaddata/level3.s", "pad\\soundpaddata\\level3.s"},
        {"cdrom0:data/x.raw", "data\\x.raw"},
        {"a:b:c", "b:c"},  // only up to the first ':'
        {"plain\\name", "plain\\name"},
        {"", ""},
    };
    char out[FILE_PATH_SIZE];
    for (const Case& c : cases) {
        ASSERT_TRUE(fileFormPath(c.name, out, sizeof out)) << c.name;
        EXPECT_STREQ(out, c.path) << c.name;
    }
    // FILE_PATH_SIZE characters plus the terminating null need one byte more than `out` has.
    std::string longName(FILE_PATH_SIZE, 'a');
    EXPECT_FALSE(fileFormPath(longName.c_str(), out, sizeof out));  // refused, not cut
    EXPECT_STREQ(out, "");
    EXPECT_EQ(fileOpen(longName.c_str(), FILE_MODE_READ), -1);
}

// The file is created with mixed case and the names vary the case, the separators, the device
// prefix and a "./" step. Each spelling must lead to the same bytes, even on a host whose file
// system tells cases apart.
TEST_F(FileTest, DevicePrefixSlashesAndCaseReachTheSameFile) {
    putText("pad/SoundPadData/Level3.s", "sound pads");
    const char* names[] = {"host0:pad/soundpaddata/level3.s", "pad\\soundpaddata\\level3.s", "PAD/SOUNDPADDATA/LEVEL3.S",
                           "host0:pad\\SoundPadData/./Level3.s"};
    for (const char* name : names) {
        // fileRead adds no terminator. The zeroed array is longer than the ten bytes read, which
        // makes the result a valid C string for the comparison.
        char text[16] = {};
        i32 h = fileOpen(name, FILE_MODE_READ);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(fileRead(h, text, 10), 10) << name;
        EXPECT_STREQ(text, "sound pads") << name;
        fileClose(h);
    }
}

TEST_F(FileTest, PathsNeverLeaveTheDataFolder) {
    // The file exists, so the names below that resolve to it are refused because of their form and
    // not because nothing is there.
    putText("sub/inside.txt", "x");
    std::filesystem::create_directories("sub/deeper");
    // "sub/../sub/inside.txt" would end up inside the data folder and is refused all the same: a
    // ".." step is not resolved first and judged afterwards. A leading separator is refused too,
    // even where the rest names an existing file.
    const char* reads[] = {"../outside.txt", "sub/../sub/inside.txt", "/etc/hostname", "host0:/etc/hostname",
                           "C:\\Windows\\win.ini", "sub\\..\\..\\x", "\\sub\\inside.txt"};
    for (const char* name : reads) EXPECT_EQ(fileOpen(name, FILE_MODE_READ), -1) << name;
    EXPECT_EQ(fileOpen("../escaped.sav", FILE_MODE_CREATE | FILE_MODE_TRUNCATE | FILE_MODE_WRITE), -1);
    EXPECT_EQ(fileSaveLoose("sub/../../escaped.sav", "abc", 3), -1);
    // The return values alone would not show a file created before the refusal, so the disk is
    // checked as well.
    EXPECT_FALSE(std::filesystem::exists("../escaped.sav"));
    EXPECT_EQ(fileOpen("sub/deeper", FILE_MODE_READ), -1);  // a folder is not a file
}

// ---- Blocking reads and the sector cache ---------------------------------------------------

TEST_F(FileTest, ReadsAcrossASectorThroughTheCache) {
    Bytes data = pattern(8192);
    put("sectors.bin", data);
    i32 h = fileOpen("sectors.bin", FILE_MODE_READ);
    ASSERT_GE(h, 0);
    u8 out[4096];
    // Whence 1 sets an absolute position. Ten bytes from 2040 take 8 from the sector at 0 and 2
    // from the sector at 2048, and leave the position at 2050.
    ASSERT_EQ(fileSeek(h, 2040, 1), 2040);
    // The backend counts reads over its whole run, so the checks below compare against this
    // starting value.
    u32 before = hostFileNullReadCount();
    EXPECT_EQ(fileRead(h, out, 10), 10);
    EXPECT_EQ(hostFileNullReadCount() - before, 2u);  // sectors 0 and 2048
    EXPECT_EQ(0, std::memcmp(out, data.data() + 2040, 10));
    EXPECT_EQ(fileSeek(h, 0, 2), 2050);                // other whence: no change
    EXPECT_EQ(fileRead(h, out, 10), 10);               // from the cached sector at 2048
    EXPECT_EQ(hostFileNullReadCount() - before, 2u);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 2050, 10));

    // Position and length are both whole sectors here, so one disk read serves all 4096 bytes. It
    // bypasses the cache, which is why the later read at 2060 still needs no disk access.
    ASSERT_EQ(fileSeek(h, 0, 1), 0);
    EXPECT_EQ(fileRead(h, out, 4096), 4096);  // straight into the destination
    EXPECT_EQ(hostFileNullReadCount() - before, 3u);
    EXPECT_EQ(0, std::memcmp(out, data.data(), 4096));
    ASSERT_EQ(fileSeek(h, 2060, 1), 2060);
    EXPECT_EQ(fileRead(h, out, 4), 4);  // the cache still holds the sector at 2048
    EXPECT_EQ(hostFileNullReadCount() - before, 3u);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 2060, 4));

    // Bytes 100 to 5099 lie in three sectors: 1948 bytes in the first, all 2048 of the second and
    // 1004 in the third.
    ASSERT_EQ(fileSeek(h, 100, 1), 100);
    Bytes big(5000);
    EXPECT_EQ(fileRead(h, big.data(), 5000), 5000);  // head, two middle sectors, tail
    EXPECT_EQ(0, std::memcmp(big.data(), data.data() + 100, 5000));
    fileClose(h);
}

TEST_F(FileTest, BlockingReadsIssueOnlyWholeSectorsAtSectorPositions) {
    // Files are opened unbuffered: whatever the caller asks, the disk sees sector-aligned
    // positions and sector-multiple lengths.
    Bytes data = pattern(20000);
    put("aligned.bin", data);
    struct Case {
        u32 position, size;
    };
    // The cases cover a single byte, both sides of a sector border, whole sectors only, and
    // mixtures. The last one ends exactly at byte 20000, inside a sector that the file fills only
    // in part; its disk read must still be a whole sector long.
    const Case cases[] = {{0, 1}, {1, 2047}, {2047, 2}, {100, 5000}, {2048, 4096}, {4000, 10000}, {0, 6144}, {19990, 10}};
    for (const Case& c : cases) {
        i32 h = fileOpen("aligned.bin", FILE_MODE_READ);  // a new handle: nothing cached for it
        ASSERT_GE(h, 0);
        ASSERT_EQ(fileSeek(h, static_cast<i32>(c.position), 1), static_cast<i32>(c.position));
        // Clearing the record after the open and the seek leaves only the reads of the fileRead
        // call below.
        hostFileNullReset();
        Bytes out(c.size);
        EXPECT_EQ(fileRead(h, out.data(), c.size), static_cast<i32>(c.size)) << c.position;
        EXPECT_EQ(0, std::memcmp(out.data(), data.data() + c.position, c.size)) << c.position;
        u32 reads = hostFileNullReadCount();
        EXPECT_GE(reads, 1u);
        u64 covered = 0;
        for (u32 i = 0; i < reads; ++i) {
            u64 offset = 0;
            u32 size = 0;
            ASSERT_TRUE(hostFileNullReadAt(i, &offset, &size));
            EXPECT_EQ(offset % FILE_SECTOR_SIZE, 0u) << c.position << "+" << c.size << " read " << i;
            EXPECT_EQ(size % FILE_SECTOR_SIZE, 0u) << c.position << "+" << c.size << " read " << i;
            covered += size;
        }
        // No sector is read twice within one call.
        u64 first = c.position / FILE_SECTOR_SIZE, last = (c.position + c.size - 1) / FILE_SECTOR_SIZE;
        // Equality rules out both gaps and repeats in the total. For position 100 and size 5000,
        // first is 0 and last is 5099 / 2048 = 2, so the reads must add up to 3 * 2048 = 6144
        // bytes.
        EXPECT_EQ(covered, (last - first + 1) * FILE_SECTOR_SIZE) << c.position << "+" << c.size;
        fileClose(h);
    }
}

TEST_F(FileTest, OpenModes) {
    // Mode bits: 1 read, 2 create (and the folders), 4 truncate or create, 8 write.
    struct Case {
        const char* what;
        const char* name;
        bool existing;
        u32 mode;
        bool opens;
        const char* after;  // the file's contents after the open, null: no file
    };
    const Case cases[] = {
        {"read a missing file", "m1.bin", false, FILE_MODE_READ, false, nullptr},
        {"read and write keep the contents", "m2.bin", true, FILE_MODE_READ | FILE_MODE_WRITE, true, "old"},
        {"truncate empties an existing file", "m3.bin", true, FILE_MODE_TRUNCATE | FILE_MODE_WRITE, true, ""},
        {"truncate makes a missing file", "m4.bin", false, FILE_MODE_TRUNCATE | FILE_MODE_WRITE, true, ""},
        {"create empties and makes folders", "d1/d2/m5.bin", false, FILE_MODE_CREATE | FILE_MODE_WRITE, true, ""},
        {"create replaces", "m6.bin", true, FILE_MODE_CREATE | FILE_MODE_WRITE, true, ""},
        {"write alone has no creation", "m7.bin", true, FILE_MODE_WRITE, false, "old"},
    };
    for (const Case& c : cases) {
        // Cases without an existing file rely on each row having its own name; a shared name would
        // let one case's file leak into the next.
        if (c.existing) putText(c.name, "old");
        i32 h = fileOpen(c.name, c.mode);
        EXPECT_EQ(h >= 0, c.opens) << c.what;
        if (h >= 0) fileClose(h);
        if (c.after) {
            EXPECT_EQ(get(c.name), Bytes(c.after, c.after + std::strlen(c.after))) << c.what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.name)) << c.what;
        }
    }
}

// The return value and the position follow different rules: the first is the number of bytes the
// file could supply, the second advances by the full request. A caller can therefore end up past
// the end of the file.
TEST_F(FileTest, ReadsCountWhatTheFileHeldAndMoveByTheSizeAsked) {
    Bytes data = pattern(3000);
    put("short.bin", data);
    i32 h = fileOpen("short.bin", FILE_MODE_READ);
    u8 out[4096];
    EXPECT_EQ(fileRead(h, out, 4096), 3000);
    EXPECT_EQ(0, std::memcmp(out, data.data(), 3000));
    // Whence 2 leaves the position alone and returns it, so it serves as a query. Here it gives
    // 4096 although the file has 3000 bytes.
    EXPECT_EQ(fileSeek(h, 0, 2), 4096);
    ASSERT_EQ(fileSeek(h, 2990, 1), 2990);
    // The fill plays the part of old buffer contents. Only 10 of the 100 bytes exist in the file,
    // and out[10] must still change from 0xAA to 0.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(fileRead(h, out, 100), 10);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 2990, 10));
    EXPECT_EQ(out[10], 0);  // nothing stale beyond the end
    EXPECT_EQ(fileSeek(h, 0, 2), 3090);
    fileClose(h);
}

TEST_F(FileTest, FailedReadsAreLoggedAndNeverTagTheCache) {
    Bytes data = pattern(8192);
    put("faulty.bin", data);
    i32 h = fileOpen("faulty.bin", FILE_MODE_READ);
    u8 out[16];
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_FAIL, HOST_ERROR_READ_FAULT);
    // The request straddles two sectors, and both failures are expected in the log on separate
    // lines, each with the injected error code in hex.
    ASSERT_EQ(fileSeek(h, 2040, 1), 2040);
    EXPECT_EQ(fileRead(h, out, 10), 0);
    std::string log = logText();
    EXPECT_NE(log.find("274 file err: 0000001e\n"), std::string::npos) << log;
    EXPECT_NE(log.find("388 file err: 0000001e\n"), std::string::npos) << log;

    hostFileNullSetReadFault(HOST_FILE_NULL_READ_NORMAL, 0);
    // Seeking again makes the retry independent of where the failed read left the position.
    ASSERT_EQ(fileSeek(h, 2040, 1), 2040);
    EXPECT_EQ(fileRead(h, out, 10), 10);  // read again, not taken from a cache of the failure
    EXPECT_EQ(0, std::memcmp(out, data.data() + 2040, 10));

    // An aligned request of two whole sectors goes straight to the destination, and its failure is
    // logged with a different leading number from the two above.
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_FAIL, HOST_ERROR_READ_FAULT);
    ASSERT_EQ(fileSeek(h, 0, 1), 0);
    u8 big[4096];
    EXPECT_EQ(fileRead(h, big, 4096), 0);
    EXPECT_NE(logText().find("340 file err: 0000001e\n"), std::string::npos);
    fileClose(h);
}

TEST_F(FileTest, WritesInvalidateTheCachedSector) {
    put("rw.bin", pattern(4096));
    i32 h = fileOpen("rw.bin", FILE_MODE_READ | FILE_MODE_WRITE);
    ASSERT_GE(h, 0);
    u8 out[4];
    ASSERT_EQ(fileSeek(h, 2050, 1), 2050);
    EXPECT_EQ(fileRead(h, out, 2), 2);  // the sector at 2048 is cached
    ASSERT_EQ(fileSeek(h, 2048, 1), 2048);
    // The write changes bytes in the sector that was just cached. With a stale cache the next read
    // would return 40 and 41 (2048 and 2049 mod 251) instead of 'X' and 'Y'.
    EXPECT_EQ(fileWrite(h, "XY", 2), 2);
    EXPECT_EQ(fileSeek(h, 0, 2), 2048);  // a write leaves the position
    EXPECT_EQ(fileRead(h, out, 2), 2);
    EXPECT_EQ(0, std::memcmp(out, "XY", 2));
    fileClose(h);
}

TEST_F(FileTest, HandlesSeeksAndBadHandles) {
    put("h.bin", pattern(5000));
    std::vector<i32> handles;
    for (int i = 0; i < FILE_MAX_HANDLES; ++i) {
        i32 h = fileOpen("h.bin", FILE_MODE_READ);
        // Handles are given out from 0 upwards in order, so callers must test for h >= 0, not for
        // a nonzero value.
        ASSERT_EQ(h, i);  // handle 0 is a handle like any other
        handles.push_back(h);
    }
    EXPECT_EQ(fileOpen("h.bin", FILE_MODE_READ), -1);
    // Whence 0 counts backwards from the end: in a file of 5000 bytes an offset of 1000 gives
    // 4000, and 6000 would fall before the start, so it fails.
    EXPECT_EQ(fileSeek(0, 0, 0), 5000);    // from the end
    EXPECT_EQ(fileSeek(0, 1000, 0), 4000);
    EXPECT_EQ(fileSeek(0, 6000, 0), -1);   // before the start
    EXPECT_EQ(fileSeek(0, 17, 1), 17);
    EXPECT_EQ(fileSeek(0, 99, 7), 17);     // no change
    for (i32 h : handles) EXPECT_EQ(fileClose(h), 1);
    u8 b[4];
    // Handle 0 has a valid number but was closed just above; -1 was never a handle. Reads, writes
    // and seeks report -1 for them, while fileClose returns 1, so its result does not tell whether
    // anything was open.
    const i32 bad[] = {-1, 0, 39, 40, 1000};
    for (i32 h : bad) {
        EXPECT_EQ(fileRead(h, b, 4), -1) << h;
        EXPECT_EQ(fileWrite(h, b, 4), -1) << h;
        EXPECT_EQ(fileSeek(h, 0, 1), -1) << h;
        EXPECT_EQ(fileClose(h), 1) << h;
    }
    EXPECT_EQ(fileOpen("missing.bin", FILE_MODE_READ), -1);
}

// ---- Whole files ----------------------------------------------------------------------------

TEST_F(FileTest, SaveAndLoadRoundTripMakingTheFolders) {
    Bytes data = pattern(7116);
    EXPECT_EQ(fileSaveLoose("profiles/Player One/orvane.sav", data.data(), 7116), 7116);
    EXPECT_EQ(get("profiles/Player One/orvane.sav"), data);
    Bytes back(7116);
    // Loading through another case, other separators and a device prefix shows that whole-file
    // calls use the same path rules as fileOpen.
    EXPECT_EQ(fileLoadLoose("host0:profiles\\player one\\ORVANE.SAV", back.data(), 7116), 7116);
    EXPECT_EQ(back, data);
    // Five bytes go over a file of 7116. Had the old file been overwritten in place, its tail
    // would still be there.
    EXPECT_EQ(fileSaveLoose("profiles/Player One/orvane.sav", "short", 5), 5);  // replaced whole
    EXPECT_EQ(get("profiles/Player One/orvane.sav"), Bytes({'s', 'h', 'o', 'r', 't'}));
}

TEST_F(FileTest, AFailedSaveIsReportedNotFatal) {
    // A plain file occupies the name of the folder the save needs, so the folder cannot be made
    // and the open must fail. The caller gets -1 and carries on, unlike with a missing file in
    // fileLoadLoose.
    putText("blocker", "a file where a folder should be");
    EXPECT_EQ(fileSaveLoose("blocker/orvane.sav", "abc", 3), -1);
    EXPECT_NE(logText().find("fileSaveLoose: cannot open \"blocker/orvane.sav\" for writing\n"), std::string::npos);
}

TEST_F(FileDeathTest, AMissingLooseFileEndsTheProcessNamingIt) {
    u8 b[4];
    // The load runs in a child process, so its exit does not end the test run. The message is
    // matched as a regular expression against the child's stderr.
    EXPECT_EXIT(fileLoadLoose("host0:data/missing.raw", b, 4), testing::ExitedWithCode(1),
                "fileLoadLoose: cannot open \"host0:data/missing.raw\" for reading");
}

// ---- Streaming ------------------------------------------------------------------------------

// Runs the service, one frame per call, until the stream is done or `limit` calls passed.
int serviceUntilDone(i32 id, int limit) {
    for (int i = 1; i <= limit; ++i) {
        // The frame counter moves before the service call, so each pass counts as a frame of its
        // own.
        ++stepTotal;
        fileStreamService();
        // Compared with 1 because fileStreamIsDone also returns -1 for an id that is no longer
        // valid, which must not pass for completion.
        if (fileStreamIsDone(id) == 1) return i;
    }
    return -1;
}

TEST_F(FileStreamTest, ReadsInChunksOneStepAtATime) {
    Bytes data = pattern(600000);
    put("stream.bin", data);
    i32 id = fileStreamOpenFile("host0:stream.bin", 2048);
    ASSERT_GT(id, 0);
    Bytes out(512000);
    EXPECT_EQ(fileStreamRead(id, out.data(), 0, 512000), 1);
    EXPECT_EQ(fileStreamIsDone(id), 0);
    // Choose, issue, complete (and choose), issue, complete: two chunks of 256,000 bytes.
    EXPECT_EQ(serviceUntilDone(id, 20), 5);
    EXPECT_EQ(fileStreamHasFailed(id), 0);
    // The offset given at the open is the base of the stream: position 0 of the order is byte 2048
    // of the file, and the second chunk follows 256,000 bytes later.
    const u64 offsets[] = {2048, 2048 + 256000};
    ASSERT_EQ(hostFileNullReadCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        u64 offset = 0;
        u32 size = 0;
        ASSERT_TRUE(hostFileNullReadAt(i, &offset, &size));
        EXPECT_EQ(offset, offsets[i]);
        EXPECT_EQ(size, FILE_STREAM_CHUNK);
    }
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 2048, 512000));
    EXPECT_EQ(fileStreamClose(id), 1);
}

TEST_F(FileStreamTest, AReadHeldPendingCompletesWhenReleased) {
    put("held.bin", pattern(10000));
    i32 id = fileStreamOpenFile("held.bin", 0);
    Bytes out(8192);
    fileStreamRead(id, out.data(), 0, 8192);
    // The order is queued but not yet issued, as nothing has been serviced, so the hold is in
    // place before the disk read starts.
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_HOLD, 0);
    EXPECT_EQ(serviceUntilDone(id, 50), -1);
    EXPECT_EQ(fileStreamIsDone(id), 0);
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_NORMAL, 0);
    // The read was issued during the held calls; after the release a single service call is enough
    // to complete it.
    EXPECT_EQ(serviceUntilDone(id, 1), 1);
    EXPECT_EQ(fileStreamHasFailed(id), 0);
    EXPECT_EQ(0, std::memcmp(out.data(), pattern(8192).data(), 8192));
    EXPECT_EQ(logText().find("file err"), std::string::npos);
    fileStreamClose(id);
}

TEST_F(FileStreamTest, AShortOrFailedReadFinishesWithAnErrorOnce) {
    struct Case {
        HostFileNullReadFault fault;
        u32 value;
        const char* line;
    };
    const Case cases[] = {
        {HOST_FILE_NULL_READ_SHORT, 1000, "903 file err: 00000026\n"},
        {HOST_FILE_NULL_READ_FAIL, HOST_ERROR_READ_FAULT, "903 file err: 0000001e\n"},
    };
    put("bad.bin", pattern(100000));
    for (const Case& c : cases) {
        // Each case starts with an empty log, since the counts below would otherwise include lines
        // from the case before.
        logClose();
        std::filesystem::remove("test.log");
        logOpen("test.log", 32768);
        g_log.enabled = 1;
        i32 id = fileStreamOpenFile("bad.bin", 0);
        Bytes out(65536);
        fileStreamRead(id, out.data(), 0, 65536);
        // The value means different things: for the failing read it is the error that appears in
        // the log line, while the short read is logged with 00000026, not with its own value.
        hostFileNullSetReadFault(c.fault, c.value);
        // A failed order still becomes done. Callers that wait for completion must then ask
        // fileStreamHasFailed before using the data.
        EXPECT_GT(serviceUntilDone(id, 10), 0) << c.line;
        EXPECT_EQ(fileStreamHasFailed(id), 1) << c.line;
        for (int i = 0; i < 20; ++i) fileStreamService();  // not retried
        std::string log = logText();
        // The first count excludes any further error line, the second shows that the one line
        // present is the expected one.
        EXPECT_EQ(countOf(log, "file err"), 1u) << log;
        EXPECT_EQ(countOf(log, c.line), 1u) << log;
        hostFileNullSetReadFault(HOST_FILE_NULL_READ_NORMAL, 0);
        // A new order on the same stream starts clean.
        fileStreamRead(id, out.data(), 0, 4096);
        // The old failure is cleared as soon as the order is placed, before any service call.
        EXPECT_EQ(fileStreamHasFailed(id), 0);
        EXPECT_GT(serviceUntilDone(id, 10), 0);
        EXPECT_EQ(fileStreamHasFailed(id), 0);
        fileStreamClose(id);
    }
}

TEST_F(FileStreamTest, AReadThatReachesTheEndOfTheFileCountsInFull) {
    Bytes data = pattern(3000);
    put("end.bin", data);
    i32 id = fileStreamOpenFile("end.bin", 0);
    Bytes out(4096, 0xEE);
    // The file supplies 3000 of the 4096 bytes. Unlike the short read in the test above, this one
    // stops at the end of the file and is no error.
    fileStreamRead(id, out.data(), 0, 4096);  // the size rounded up to a sector
    EXPECT_GT(serviceUntilDone(id, 10), 0);
    EXPECT_EQ(fileStreamHasFailed(id), 0);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data(), 3000));
    fileStreamClose(id);
}

TEST_F(FileStreamTest, TwoQueuedStreamsTakeTurns) {
    Bytes data = pattern(1100000);
    put("two.bin", data);
    i32 handle = fileOpen("two.bin", FILE_MODE_READ);
    // Stream a borrows the caller's handle, while stream b opens the file itself. Both read the
    // same file, a from byte 0 and b from byte 512000, so their data can be told apart.
    i32 a = fileStreamOpenHandle(handle, 0);
    i32 b = fileStreamOpenFile("two.bin", 512000);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    Bytes outA(512000), outB(512000);
    fileStreamRead(a, outA.data(), 0, 512000);
    fileStreamRead(b, outB.data(), 0, 512000);  // queued last: nearest the head
    // A chunk counts once all its 256,000 bytes match the file. The buffers start as zeros, so a
    // chunk not yet delivered does not match.
    auto chunks = [&](const Bytes& out, size_t base) {
        int n = 0;
        for (size_t k = 0; k < 2; ++k)
            if (std::memcmp(out.data() + k * 256000, data.data() + base + k * 256000, 256000) == 0) ++n;
        return n;
    };
    std::string order;
    int a0 = 0, b0 = 0;
    // Delivery order is observed from outside: whenever a buffer gains a chunk its letter is
    // added. Four letters mean all chunks have arrived, and 20 calls bound the wait if a stream
    // stalls.
    for (int i = 0; i < 20 && order.size() < 4; ++i) {
        ++stepTotal;
        fileStreamService();
        int na = chunks(outA, 0), nb = chunks(outB, 512000);
        if (na > a0) order += 'A';
        if (nb > b0) order += 'B';
        a0 = na;
        b0 = nb;
    }
    EXPECT_EQ(order, "BABA");
    fileStreamClose(a);
    fileStreamClose(b);
    // The handle stays with its owner; the stream that opened its own file closed it.
    u8 head[4];
    EXPECT_EQ(fileRead(handle, head, 4), 4);
    fileClose(handle);
}

TEST_F(FileStreamTest, AllRequestsInUseAndStaleIds) {
    put("many.bin", pattern(4096));
    EXPECT_EQ(fileStreamOpenFile("missing.bin", 0), -1);  // takes no request: all 150 follow
    EXPECT_EQ(fileStreamOpenFile("../many.bin", 0), -1);
    std::vector<i32> ids;
    for (int i = 0; i < FILE_STREAM_MAX_REQUESTS; ++i) {
        i32 id = fileStreamOpenFile("many.bin", 0);
        // The low 16 bits of an id select the request and the serial sits above them, so a nonzero
        // serial puts the id over 0xFFFF.
        ASSERT_GT(id, 0xFFFF) << i;  // the serial is never 0
        ids.push_back(id);
    }
    EXPECT_EQ(fileStreamOpenFile("many.bin", 0), -1);
    i32 handle = fileOpen("many.bin", FILE_MODE_READ);
    EXPECT_EQ(fileStreamOpenHandle(handle, 0), -1);
    EXPECT_EQ(fileStreamOpenHandle(-1, 0), -1);
    for (i32 id : ids) fileStreamClose(id);

    i32 first = fileStreamOpenHandle(handle, 0);
    fileStreamClose(first);
    i32 second = fileStreamOpenHandle(handle, 0);
    EXPECT_EQ(first & 0xFFFF, second & 0xFFFF);  // the same request ...
    EXPECT_NE(first, second);                    // ... under a new id
    u8 b[16];
    // The request is in use again, so its number alone would match. The serial in the old id no
    // longer does, and the order is refused instead of landing in the new owner's stream.
    EXPECT_EQ(fileStreamRead(first, b, 0, 16), -1);
    EXPECT_EQ(fileStreamIsDone(first), -1);
    EXPECT_EQ(fileStreamClose(first), 1);         // a stale close leaves the new owner alone
    // A stream that has had no order yet reports done. The 1 also proves that the stale close did
    // not free it, as a freed id would give -1.
    EXPECT_EQ(fileStreamIsDone(second), 1);
    EXPECT_EQ(fileStreamRead(second, b, 0, 16), 1);
    EXPECT_GT(serviceUntilDone(second, 10), 0);
    fileStreamClose(second);
    fileClose(handle);
}

}  // namespace
