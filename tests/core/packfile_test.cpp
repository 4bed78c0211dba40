/*
 * Tests the pack-file reader against images made by PakWriter, intact or with a chosen fault. A
 * pak sits in a slot either whole in memory, where members have a pointer, or file-backed, where
 * members are read through the open file. Lookups by name try the cached slot, then the slots from
 * the lowest, and names in no pak go to the loose file on disk. A slot's memory period decides
 * when its file is closed. Many checks compare file handles, the local stack pointer or the read
 * count before and after, to catch anything left open or allocated.
 */
#include "datakit/pak.h"
#include "filetest.h"

#include <cstring>

namespace {

using PakTest = FileFixture;
using PakDeathTest = FileFixture;
using datakit::PakWriter;

void writePak(const std::string& path, const PakWriter& pak, uint32_t faults = datakit::PAK_FAULT_NONE) {
    FileFixture::put(path, pak.build(faults));
}

// Covers the member kinds later tests count on: index 2 asks for stream alignment, index 3 has a
// host0: prefix that gets stripped, and index 4 has backslashes. Order, sizes and pattern seeds
// are repeated as literals in other tests, so a change here must be made there too.
PakWriter samplePak() {
    PakWriter pak;
    EXPECT_TRUE(pak.add("data/q7level.raw", FileFixture::pattern(100, 1)));
    EXPECT_TRUE(pak.add("textures/misc/b.raw", FileFixture::pattern(3000, 2)));
    EXPECT_TRUE(pak.add("anim/stream.anm", FileFixture::pattern(5000, 3), true));
    EXPECT_TRUE(pak.add("host0:pad/soundpaddata/level3.s", FileFixture::pattern(77, 4)));
    EXPECT_TRUE(pak.add("win32\\fx\\basic.fx", FileFixture::pattern(20, 5)));
    return pak;
}

// Gives the names in slot order. Free slots are skipped, and so are registered images, whose name
// is null and could not go into a std::string.
std::vector<std::string> openNames() {
    std::vector<std::string> names;
    for (i32 i = 0; i < packfileGetSlotCount(); ++i) {
        const PakSlot* s = packfileGetSlot(i);
        if (s->period != PAK_PERIOD_FREE && s->name) names.push_back(s->name);
    }
    return names;
}

TEST_F(PakTest, WriterLaysOutMembersAsTheReaderNeeds) {
    PakWriter pak = samplePak();
    EXPECT_FALSE(pak.add("data/q7level.raw", {1}));           // already there
    // The compared part is 96 characters, so names that differ later could not be told apart. The
    // bare prefix after it is refused because nothing is left once it is stripped.
    EXPECT_FALSE(pak.add(std::string(97, 'n'), {1}));         // longer than the compared part
    EXPECT_FALSE(pak.add("host0:", {1}));
    EXPECT_EQ(pak.members()[3].name, "pad/soundpaddata/level3.s");
    Bytes image = pak.build();
    ASSERT_EQ(0, std::memcmp(image.data(), "P4CK", 4));
    u32 directorySize, nameSize;
    std::memcpy(&directorySize, image.data() + 8, 4);
    std::memcpy(&nameSize, image.data() + 12, 4);
    EXPECT_EQ(directorySize, 5u * 16);
    // The directory and then the names close the image, so the directory's start is found by
    // counting back from the end: with five members, the name size plus 80 bytes.
    const u8* dir = image.data() + image.size() - nameSize - directorySize;
    for (int i = 0; i < 5; ++i) {
        // An entry is four 32-bit words: name offset from the directory's start, data offset from
        // the image's start, size, and stored size. memcpy is used because a pointer into a byte
        // buffer promises no alignment for a u32.
        u32 nameOffset, offset, size, stored;
        std::memcpy(&nameOffset, dir + i * 16, 4);
        std::memcpy(&offset, dir + i * 16 + 4, 4);
        std::memcpy(&size, dir + i * 16 + 8, 4);
        std::memcpy(&stored, dir + i * 16 + 12, 4);
        // The stream member starts on a 2048-byte boundary, the others on 16.
        EXPECT_EQ(offset % (i == 2 ? 2048 : 16), 0u) << i;
        EXPECT_EQ(stored, 0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(dir + nameOffset), pak.members()[i].name.c_str());
        EXPECT_EQ(0, std::memcmp(image.data() + offset, pak.members()[i].data.data(), size));
    }
}

TEST_F(PakTest, RoundTripWholeAndFileBacked) {
    PakWriter pak = samplePak();
    writePak("pak/whole.pak", pak);
    writePak("pak/file.pak", pak);
    i32 whole = packfileOpen("pak/whole.pak", 1, MEM_LEVEL);
    ASSERT_EQ(whole, 0);
    EXPECT_EQ(packfileGetEntryCount(whole), 5);
    for (const datakit::PakMember& m : pak.members()) {
        const u8* p = static_cast<const u8*>(packfileGetMemoryPtr(m.name.c_str()));
        ASSERT_NE(p, nullptr) << m.name;
        EXPECT_EQ(0, std::memcmp(p, m.data.data(), m.data.size())) << m.name;
        EXPECT_EQ(packfileGetSize(m.name.c_str()), static_cast<i32>(m.data.size()));
    }
    EXPECT_EQ(packfileGetMemoryPtr("host0:pad/soundpaddata/level3.s"), packfileGetMemoryPtr("pad/soundpaddata/level3.s"));
    EXPECT_EQ(packfileGetEntryData(whole, 1), packfileGetMemoryPtr("textures/misc/b.raw"));
    EXPECT_EQ(packfileGetMemoryPtr("Data/Q7Level.raw"), nullptr);  // names compare case-sensitively

    packfileCloseSlot(whole);
    i32 file = packfileOpen("pak/file.pak", 0, MEM_LEVEL);
    ASSERT_EQ(file, 0);  // the closed slot is reused
    EXPECT_EQ(packfileGetMemoryPtr("data/q7level.raw"), nullptr);  // file-backed: no pointer
    for (const datakit::PakMember& m : pak.members()) {
        Bytes out(m.data.size());
        EXPECT_EQ(packfileRead(("host0:" + m.name).c_str(), out.data(), static_cast<u32>(out.size())),
                  static_cast<i32>(out.size()));
        EXPECT_EQ(out, m.data) << m.name;
    }
    i32 size = 0;
    u8* loaded = static_cast<u8*>(packfileLoad("textures/misc/b.raw", MEM_LEVEL, &size));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(reinterpret_cast<uptr>(loaded) % 64, 0u);
    EXPECT_EQ(size, 3000);
    EXPECT_EQ(0, std::memcmp(loaded, pattern(3000, 2).data(), 3000));

    u32 reads = hostFileNullReadCount();
    EXPECT_EQ(packfileOpen("pak/file.pak", 0, MEM_LEVEL), file);  // already open: nothing read
    EXPECT_EQ(hostFileNullReadCount(), reads);
    EXPECT_EQ(packfileFindOpen("pak/file.pak"), file);
    EXPECT_EQ(packfileFindOpen("pak/whole.pak"), -1);

    // Offset 1000 counts from the member's start; 4000 bytes from there end exactly at its 5000th
    // byte.
    i32 id = packfileStreamOpen("anim/stream.anm", 1000);
    ASSERT_GT(id, 0);
    Bytes streamed(4000);
    fileStreamRead(id, streamed.data(), 0, 4000);
    // The read completes through the service call, so that is repeated until done, at most ten
    // times, so that a stalled stream fails the comparison and does not hang the test.
    for (int i = 0; i < 10 && fileStreamIsDone(id) != 1; ++i) fileStreamService();
    EXPECT_EQ(0, std::memcmp(streamed.data(), pattern(5000, 3).data() + 1000, 4000));
    fileStreamClose(id);
}

TEST_F(PakTest, BrokenPaks) {
    PakWriter pak = samplePak();
    struct Case {
        const char* what;
        uint32_t faults;
        bool opens;
    };
    // The first four faults get the whole pak refused, held whole or file-backed. The last two let
    // it open, and the damage shows when the first member is looked up or read.
    const Case cases[] = {
        {"bad magic", datakit::PAK_FAULT_BAD_MAGIC, false},
        {"oversized directory", datakit::PAK_FAULT_OVERSIZED_DIRECTORY, false},
        {"offset past the end", datakit::PAK_FAULT_OFFSET_PAST_END, false},
        {"name outside the table", datakit::PAK_FAULT_NAME_OUTSIDE, false},
        {"stored size", datakit::PAK_FAULT_STORED_SIZE, true},
        {"misaligned member", datakit::PAK_FAULT_MISALIGNED_MEMBER, true},
    };
    for (const Case& c : cases) {
        for (i32 whole = 0; whole < 2; ++whole) {
            writePak("pak/broken.pak", pak, c.faults);
            // Local memory is a stack growing down, so an equal pointer later shows that whatever
            // the open took was returned.
            u8* localBefore = localSp();
            i32 slot = packfileOpen("pak/broken.pak", whole, MEM_LOCAL);
            EXPECT_EQ(slot >= 0, c.opens) << c.what << " whole " << whole;
            if (!c.opens) {
                EXPECT_EQ(packfileFindOpen("pak/broken.pak"), -1) << c.what;  // the slot was given back
                EXPECT_EQ(localSp(), localBefore) << c.what;                  // and its memory
                EXPECT_EQ(packfileGetSize("data/q7level.raw"), -1) << c.what; // falls through to the disk
                i32 h = fileOpen("pak/broken.pak", FILE_MODE_READ);
                EXPECT_EQ(h, 0) << c.what;  // the pak's file was closed
                fileClose(h);
                continue;
            }
            const char* first = "data/q7level.raw";
            // 356 is the 100 real bytes plus the 256 that the stored-size fault adds to the
            // reported size; the 0xEE fill makes any write visible.
            Bytes out(356, 0xEE);
            if (c.faults == datakit::PAK_FAULT_STORED_SIZE) {
                EXPECT_EQ(packfileGetSize(first), 100 + 256);
                EXPECT_EQ(packfileGetMemoryPtr(first), nullptr);
                if (!whole) {
                    EXPECT_EQ(packfileRead(first, out.data(), 356), 0);
                    EXPECT_EQ(out, Bytes(356, 0xEE));  // nothing written
                    i32 size = 0;
                    EXPECT_EQ(packfileLoad(first, MEM_LEVEL, &size), nullptr);  // no block of junk
                    EXPECT_EQ(size, -1);
                }
            } else {
                // A misaligned member gets no pointer even when the pak is held whole, while its
                // neighbour still does; the file-backed read copies the bytes, so alignment does
                // not matter there.
                EXPECT_EQ(packfileGetMemoryPtr(first), nullptr);
                EXPECT_EQ(packfileGetMemoryPtr("textures/misc/b.raw") != nullptr, whole == 1);
                if (!whole) {
                    EXPECT_EQ(packfileRead(first, out.data(), 100), 100);
                    EXPECT_EQ(0, std::memcmp(out.data(), pattern(100, 1).data(), 100));
                }
            }
            packfileCloseAndFree(slot);
            EXPECT_EQ(localSp(), localBefore) << c.what;
        }
    }
    const Bytes good = pak.build();
    struct Cut {
        const char* what;
        Bytes bytes;
    };
    // The cuts break different steps: ten bytes stop before the name size at offset 12, half a
    // file loses the directory at its end, and one missing byte shifts the place counted back from
    // the end.
    const Cut cuts[] = {
        {"empty", {}},
        {"header only in part", Bytes(good.begin(), good.begin() + 10)},
        {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"directory cut", Bytes(good.begin(), good.end() - 1)},
    };
    for (const Cut& c : cuts) {
        put("pak/cut.pak", c.bytes);
        EXPECT_EQ(packfileOpen("pak/cut.pak", 0, MEM_LEVEL), -1) << c.what;
        EXPECT_EQ(packfileOpen("pak/cut.pak", 1, MEM_LEVEL), -1) << c.what;
    }
    EXPECT_EQ(packfileOpen("pak/missing.pak", 0, MEM_LEVEL), -1);
}

TEST_F(PakTest, DirectoryOfExactlyTheLimitIsAccepted) {
    PakWriter pak;
    char name[16];
    // 32768 entries of 16 bytes make a directory of 524288 bytes. Each member holds the low byte
    // of its index, so m32767 holds 0xFF, and reading it shows that the last entry is reachable.
    for (int i = 0; i < 32768; ++i) {
        std::snprintf(name, sizeof name, "m%05d", i);
        pak.add(name, {static_cast<uint8_t>(i)});
    }
    writePak("pak/full.pak", pak);
    i32 slot = packfileOpen("pak/full.pak", 0, MEM_LEVEL);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(packfileGetEntryCount(slot), 32768);
    u8 b = 0;
    EXPECT_EQ(packfileRead("m32767", &b, 1), 1);
    EXPECT_EQ(b, static_cast<u8>(32767));
}

TEST_F(PakTest, ANameInTwoPaksGoesToTheCachedSlotElseTheLowerOne) {
    Bytes a, b;
    datakit::pakPairSharingName("data/shared.raw", {'A'}, {'B'}, &a, &b);
    put("pak/a.pak", a);
    PakWriter withMore;
    withMore.add("data/shared.raw", {'B'});
    withMore.add("data/only_b.raw", {'b'});
    writePak("pak/b.pak", withMore);
    ASSERT_EQ(packfileOpen("pak/a.pak", 0, MEM_LEVEL), 0);
    ASSERT_EQ(packfileOpen("pak/b.pak", 0, MEM_LEVEL), 1);
    u8 c = 0;
    EXPECT_EQ(packfileRead("data/shared.raw", &c, 1), 1);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(packfileRead("data/only_b.raw", &c, 1), 1);  // the cache now points at pak b
    EXPECT_EQ(packfileRead("data/shared.raw", &c, 1), 1);
    EXPECT_EQ(c, 'B');
    // With the cache cleared the search starts at slot 0 again, so pak a wins.
    packfileClearCache();
    EXPECT_EQ(packfileRead("data/shared.raw", &c, 1), 1);
    EXPECT_EQ(c, 'A');
    i32 slot = -1;
    packfileFind("data/only_b.raw", PAK_FIND_FILE, &slot);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(packfileFind("data/only_b.raw", PAK_FIND_MEMORY, &slot), nullptr);  // kind outside the mask
}

// A member of a pak held whole loads from its image, with no file read; a name in no pak
// and on no disk gives null and a log line, and the process goes on.
TEST_F(PakTest, MembersOfAPakHeldWholeLoadFromItsImage) {
    PakWriter pak = samplePak();
    writePak("pak/whole.pak", pak);
    ASSERT_GE(packfileOpen("pak/whole.pak", 1, MEM_LEVEL), 0);
    const u32 reads = hostFileNullReadCount();
    for (const datakit::PakMember& m : pak.members()) {
        i32 size = 0;
        const u8* loaded = static_cast<const u8*>(packfileLoad(m.name.c_str(), MEM_LEVEL, &size));
        ASSERT_NE(loaded, nullptr) << m.name;
        EXPECT_EQ(size, static_cast<i32>(m.data.size()));
        EXPECT_EQ(0, std::memcmp(loaded, m.data.data(), m.data.size())) << m.name;
        // Asks for half the member, 38 of 77 bytes for the fourth, to show that a short read gives
        // the leading bytes and returns the count asked for.
        Bytes part(m.data.size() / 2);
        EXPECT_EQ(packfileRead(m.name.c_str(), part.data(), static_cast<u32>(part.size())), static_cast<i32>(part.size()));
        EXPECT_TRUE(std::equal(part.begin(), part.end(), m.data.begin())) << m.name;
    }
    EXPECT_EQ(hostFileNullReadCount(), reads);
    i32 size = 0;
    EXPECT_EQ(packfileLoad("data/csinfo_none.txt", MEM_LEVEL, &size), nullptr);
    EXPECT_EQ(size, -1);
    EXPECT_NE(logText().find("packfileLoad: \"data/csinfo_none.txt\""), std::string::npos);
}

TEST_F(PakTest, LooseFilesBehindThePaks) {
    putText("data/loose.txt", "loose bytes");
    EXPECT_EQ(packfileGetSize("host0:data/loose.txt"), 11);
    EXPECT_EQ(packfileGetSize("data/none.txt"), -1);
    i32 size = 0;
    EXPECT_EQ(packfileLoad("data/none.txt", MEM_LEVEL, &size), nullptr);
    EXPECT_EQ(size, -1);
    char* text = static_cast<char*>(packfileLoad("data/loose.txt", MEM_LEVEL, &size));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, 11), "loose bytes");
    EXPECT_EQ(packfileGetMemoryPtr("data/loose.txt"), nullptr);
    EXPECT_EQ(packfileGetDiskPosition("data/loose.txt"), 0);

    // Streams of loose files open the file themselves, at the offset asked.
    i32 id = packfileStreamOpen("host0:data/loose.txt", 6);
    ASSERT_GT(id, 0);
    // Zero-filled, so the five bytes read from offset 6 on are followed by a terminator for the
    // string compare.
    char streamed[8] = {};
    fileStreamRead(id, streamed, 0, 5);
    for (int i = 0; i < 10 && fileStreamIsDone(id) != 1; ++i) fileStreamService();
    EXPECT_EQ(fileStreamHasFailed(id), 0);
    EXPECT_STREQ(streamed, "bytes");
    fileStreamClose(id);
    EXPECT_EQ(packfileStreamOpen("data/none.txt", 0), -1);
}

// packfileRead ends the process with status 1 when the loose file cannot be opened, whereas
// packfileLoad returns null and packfileGetSize -1 for a missing name. A caller unsure of a file
// must therefore ask for its size first.
TEST_F(PakDeathTest, ReadingAMissingLooseFileEndsTheProcessNamingIt) {
    u8 b[4];
    EXPECT_EXIT(packfileRead("data/strovpxe.bs", b, 4), testing::ExitedWithCode(1),
                "packfileRead: cannot open \"data/strovpxe.bs\" for reading");
}

TEST_F(PakTest, ClosingKeepsOrDropsFilesByPeriodAndRestart) {
    PakWriter pak;
    pak.add("data/level.raw", pattern(64));
    writePak("pak/local.pak", pak);
    writePak("pak/level.pak", pak);
    PakWriter eternalPak;
    eternalPak.add("data/eternal.raw", pattern(64));
    writePak("pak/eternal.pak", eternalPak);

    i32 local = packfileOpen("pak/local.pak", 0, MEM_LOCAL);
    // 0 is a valid handle, so closing must not take it for "no file"; a slot whose file is closed
    // holds -1, as checked further down.
    ASSERT_EQ(packfileGetSlot(local)->handle, 0);  // file handle 0
    packfileClosePeriod(MEM_LOCAL);
    EXPECT_EQ(fileSeek(0, 0, 1), -1);  // handle 0 was closed too
    EXPECT_EQ(packfileGetSlot(local)->period, PAK_PERIOD_FREE);

    i32 level = packfileOpen("pak/level.pak", 0, MEM_LEVEL);
    i32 eternal = packfileOpen("pak/eternal.pak", 0, MEM_ETERNAL);
    u8 out[64];
    g_gameRestart = 1;
    // With g_gameRestart set, the level pak's file stays open. Without it the file is closed but
    // the slot and its directory remain, so the size is still known while reads give 0. The
    // eternal pak keeps its file either way.
    packfileCloseLevelFiles();
    EXPECT_EQ(packfileRead("data/level.raw", out, 64), 64);  // a restart keeps the files
    g_gameRestart = 0;
    packfileCloseLevelFiles();
    EXPECT_EQ(packfileGetSize("data/level.raw"), 64);        // still in the directory ...
    EXPECT_EQ(packfileRead("data/level.raw", out, 64), 0);   // ... but its file is closed
    u8* localTop = localSp();
    i32 size = 0;
    EXPECT_EQ(packfileLoad("data/level.raw", MEM_LOCAL, &size), nullptr);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(localSp(), localTop);  // the block was given back
    EXPECT_NE(logText().find("packfileLoad: \"data/level.raw\" gave 0 of 64 bytes\n"), std::string::npos);
    EXPECT_EQ(packfileGetSlot(level)->handle, -1);
    EXPECT_EQ(packfileRead("data/eternal.raw", out, 64), 64);
    EXPECT_GE(packfileGetSlot(eternal)->handle, 0);
}

TEST_F(PakTest, LocalPaksAreFreedNewestFirst) {
    PakWriter pak;
    pak.add("cs/anim.bin", pattern(5000));
    writePak("pak/cs.pak", pak);
    // Both ways of opening take local memory, for the image or for the directory, and both must
    // give all of it back.
    for (i32 whole = 0; whole < 2; ++whole) {
        u8* before = localSp();
        i32 slot = packfileOpen("pak/cs.pak", whole, MEM_LOCAL);
        ASSERT_GE(slot, 0);
        EXPECT_LT(localSp(), before);
        packfileCloseAndFree(slot);
        EXPECT_EQ(localSp(), before) << whole;
        EXPECT_EQ(packfileFindOpen("pak/cs.pak"), -1);
    }
}

TEST_F(PakTest, RegisteredImages) {
    PakWriter pak;
    pak.add("anim/pack.anr", pattern(48));
    u8* image = gameCopy(pak.build(datakit::PAK_FAULT_BAD_MAGIC));  // the magic is not checked
    u32 length = static_cast<u32>(pak.build().size());
    // The caller keeps the memory: member pointers lead into this very image, so it must outlive
    // the slot, and closing the slot leaves the local stack where it was.
    i32 slot = packfileOpenImage(image, length, PAK_PERIOD_IMAGE);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(packfileGetSlot(slot)->name, nullptr);
    const u8* member = static_cast<const u8*>(packfileGetMemoryPtr("anim/pack.anr"));
    ASSERT_NE(member, nullptr);
    EXPECT_GE(member, image);
    EXPECT_LT(member, image + length);
    u8* before = localSp();
    packfileCloseAndFree(slot);  // not ours to free
    EXPECT_EQ(localSp(), before);
    EXPECT_EQ(packfileGetMemoryPtr("anim/pack.anr"), nullptr);

    u8* bad = gameCopy(pak.build(datakit::PAK_FAULT_OFFSET_PAST_END));
    EXPECT_EQ(packfileOpenImage(bad, length, PAK_PERIOD_IMAGE), -1);
    // 8 bytes end before the size fields at 8 and 12. On the next line the length is one byte
    // short, so a directory counted back from the end would start a byte early, and the image is
    // refused.
    EXPECT_EQ(packfileOpenImage(image, 8, PAK_PERIOD_IMAGE), -1);
    EXPECT_EQ(packfileOpenImage(image, length - 1, PAK_PERIOD_IMAGE), -1);
}

// A directory off a 4-byte boundary cannot be read in place: a pak held whole and a
// registered image are refused, a pak read from its file (its directory read into a block of
// its own) opens and reads.
TEST_F(PakTest, MisalignedDirectory) {
    PakWriter pak = samplePak();
    const Bytes image = pak.build(datakit::PAK_FAULT_MISALIGNED_DIRECTORY);
    u32 directorySize, nameSize;
    std::memcpy(&directorySize, image.data() + 8, 4);
    std::memcpy(&nameSize, image.data() + 12, 4);
    // Makes sure the fault really moved the directory off a multiple of 4; otherwise the refusals
    // below would prove nothing.
    ASSERT_NE((image.size() - directorySize - nameSize) % 4, 0u);
    put("pak/skew.pak", image);
    u8* before = localSp();
    EXPECT_EQ(packfileOpen("pak/skew.pak", 1, MEM_LOCAL), -1);
    EXPECT_EQ(localSp(), before);
    EXPECT_EQ(packfileFindOpen("pak/skew.pak"), -1);
    i32 slot = packfileOpen("pak/skew.pak", 0, MEM_LOCAL);
    ASSERT_GE(slot, 0);
    Bytes out(3000);
    EXPECT_EQ(packfileRead("textures/misc/b.raw", out.data(), 3000), 3000);
    EXPECT_EQ(out, pattern(3000, 2));
    packfileCloseAndFree(slot);
    EXPECT_EQ(packfileOpenImage(gameCopy(image), static_cast<u32>(image.size()), PAK_PERIOD_IMAGE), -1);
}

TEST_F(PakTest, TwentyFiveSlotsAndNoMore) {
    PakWriter pak;
    pak.add("x", {1});
    char name[32];
    // Runs one past the limit on purpose: 26 files, p00 to p25, for 25 slots.
    for (int i = 0; i <= PAK_MAX_SLOTS; ++i) {
        std::snprintf(name, sizeof name, "pak/p%02d.pak", i);
        writePak(name, pak);
    }
    for (int i = 0; i < PAK_MAX_SLOTS; ++i) {
        std::snprintf(name, sizeof name, "pak/p%02d.pak", i);
        ASSERT_EQ(packfileOpen(name, 1, MEM_LEVEL), i);
    }
    EXPECT_EQ(packfileOpen("pak/p25.pak", 1, MEM_LEVEL), -1);
    EXPECT_EQ(packfileOpenImage(gameCopy(pak.build()), 32, PAK_PERIOD_IMAGE), -1);
    EXPECT_EQ(packfileGetSlotCount(), PAK_MAX_SLOTS);
    // Paks held whole keep no file open, which is why handle 0 is free here with 25 slots taken.
    i32 h = fileOpen("pak/p25.pak", FILE_MODE_READ);
    EXPECT_EQ(h, 0);  // the refused pak's file was closed
    fileClose(h);
}

TEST_F(PakTest, LevelSetUpOpensTheLevelPakSet) {
    struct Case {
        i32 level;
        i32 gameMode;
        i32 pendingDemoLevel;  // 0: no demo
        std::vector<std::string> paks;
    };
    // Level 5 in mode 2 comes from the story directories and level 7 in mode 1 from arcade, while
    // 100 to 103 use arcade names in the modes tried, and 102 has no "m" pak. In the last row the
    // pending demo level 9 replaces the current level 7.
    const Case cases[] = {
        {5, 2, 0, {"pak/musicq7.pak", "pak/storymem/l_5_stm.pak", "pak/story/l_5_st.pak", "pak/soundsq7.pak"}},
        {7, 1, 0, {"pak/musicq7.pak", "pak/arcade/l_7_arm.pak", "pak/arcade/l_7_ar.pak", "pak/soundsq7.pak"}},
        {100, 2, 0, {"pak/musicq7.pak", "pak/arcade/l_100m.pak", "pak/arcade/l_100.pak", "pak/soundsq7.pak"}},
        {101, 0, 0, {"pak/musicq7.pak", "pak/arcade/l_101m.pak", "pak/arcade/l_101.pak", "pak/soundsq7.pak"}},
        {102, 0, 0, {"pak/musicq7.pak", "pak/arcade/l_102.pak", "pak/soundsq7.pak"}},
        {103, 0, 0, {"pak/musicq7.pak", "pak/arcade/l_103m.pak", "pak/arcade/l_103.pak", "pak/soundsq7.pak"}},
        {7, 1, 9, {"pak/musicq7.pak", "pak/arcade/l_9_arm.pak", "pak/arcade/l_9_ar.pak", "pak/soundsq7.pak"}},
    };
    PakWriter empty;
    for (const Case& c : cases)
        for (const std::string& p : c.paks) writePak(p, empty);
    writePak("pak/demos.pak", empty);
    for (const Case& c : cases) {
        g_gameSetupCurrent.level = c.level;
        g_gameSetupCurrent.gameMode = c.gameMode;
        g_gameSetupPending.level = c.pendingDemoLevel;
        // Bit 23 marks the pending set-up as a demo; with it set, the pending level picks the
        // paks.
        g_gameSetupPending.flags = c.pendingDemoLevel ? 1u << 23 : 0;
        // Opening the demo pak also closes the level set of the previous round, since openNames
        // then gives demos.pak alone.
        packfileOpenDemoPaks();
        EXPECT_EQ(openNames(), std::vector<std::string>{"pak/demos.pak"});
        packfileOpenLevelPaks();
        EXPECT_EQ(openNames(), c.paks) << c.level;
    }
    // The set-up closed the files of the sets before it.
    i32 h = fileOpen("pak/demos.pak", FILE_MODE_READ);
    // The last set has four paks but three handles: the l_9_arm pak is held whole, so its file is
    // closed again.
    EXPECT_EQ(h, 3);  // music, the file pak and sounds hold 0..2
    fileClose(h);
}

}  // namespace
