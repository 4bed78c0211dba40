/*
 * Drives two frame-memory arenas, memdb with two halves that a flip swaps and memsb with one
 * buffer, through their modes, allocation and per-frame restart. memdb is set up before memsb,
 * because memdbReset drops local memory and memsb's block then goes below memdb's. Expected
 * positions follow from sizes rounded up to 16, or to 64 for the 64-aligned call. The death tests
 * ask for more than is left and check the rounded size in the message.
 */
#include "memtest.h"

namespace {

using MemArenaTest = MemFixture;
using MemArenaDeathTest = MemFixture;

void setArenas(u32 mode) {
    memCaptureStdout([mode] {
        memdbReset(mode);
        memsbReset(mode);
    });
}

TEST_F(MemArenaTest, ModesSizeAndPlaceBothArenas) {
    struct Case { u32 mode; i32 gameMode; u32 dbHalf; u32 sbSize; };
    const Case cases[] = {
        {0, 0, 10240, 10240},
        {MEMDB_FRONTEND, 0, 0x200000, 0x200000},
        {2, 2, 0x73000, 0x73000},
        {3, 0, 0x180000, 0x180000},
        {3, 1, 0x180000, 0x180000},
        {3, 2, 0xAA000, 0x25800},  // a story game
    };
    for (const Case& c : cases) {
        g_gameSetupCurrent.gameMode = c.gameMode;
        memAlloc(1000, MEM_LOCAL);  // memdbReset drops local memory before it takes its halves
        u32 withBlock = memGetSharedFree();
        u32 levelFree = static_cast<u32>(top - levelCursor());  // once local memory is dropped
        std::string out = memCaptureStdout([&] { memdbReset(c.mode); });
        EXPECT_NE(out.find("Period\tSize\tFree\n"), std::string::npos) << c.mode;
        out = memCaptureStdout([&] { memsbReset(c.mode); });
        EXPECT_EQ(out.find("clearing local mem"), std::string::npos) << "memsb keeps local memory";
        EXPECT_NE(out.find("Period\tSize\tFree\n"), std::string::npos) << c.mode;

        EXPECT_EQ(memdbGetHalfSize(), c.dbHalf) << c.mode << "/" << c.gameMode;
        EXPECT_EQ(memsbGetSize(), c.sbSize) << c.mode << "/" << c.gameMode;
        u8* db = memdbGetCurrentHalf();
        u8* sb = memsbGetBuffer();
        if (c.mode == 0) {
            EXPECT_TRUE(db < base || db >= top) << "static halves";
            EXPECT_EQ(memGetSharedFree(), withBlock) << "no local memory taken or dropped";
        } else {
            // Both halves in one local block just below the top, the memsb block below it.
            EXPECT_EQ(db, top - 2 * c.dbHalf) << c.mode;
            // Going down from the top come the two memdb halves, 16 extra bytes for their block,
            // then memsb; for mode 2 that puts sb 0x73010 bytes below db.
            EXPECT_EQ(sb, db - 16 - c.sbSize) << c.mode;
            EXPECT_EQ(memGetSharedFree(), levelFree - (2 * c.dbHalf + 16) - (c.sbSize + 16)) << c.mode;
        }
        EXPECT_EQ(memdbAlloc(16), db);
        EXPECT_EQ(memsbAlloc(16), sb);
    }
}

TEST_F(MemArenaTest, DoubleBufferKeepsAFrameThroughTheNext) {
    setArenas(2);
    u8* first = static_cast<u8*>(memdbAlloc(100));
    EXPECT_EQ(memdbAlloc(1), first + 112);
    memdbFlip();
    u8* second = static_cast<u8*>(memdbAlloc(100));
    EXPECT_EQ(second, first + 0x73000) << "the other half";
    memdbFlip();
    // 17 bytes round up to 32, and a request for 0 bytes returns the cursor without moving it, so
    // both calls below give first + 32.
    EXPECT_EQ(memdbAlloc(17), first) << "the first half again, from its start";
    EXPECT_EQ(memdbAlloc(0), first + 32);
    EXPECT_EQ(memdbAlloc(0), first + 32);
}

TEST_F(MemArenaTest, SingleBufferRestartsEachFrameAndAligns64) {
    setArenas(0);
    u8* sb = memsbGetBuffer();
    EXPECT_EQ(memTestAddr(sb) % 64, 0u);
    EXPECT_EQ(memsbAlloc(1), sb);
    // The 1-byte block ends at 16, so the cursor is raised to 64 and ends at 128; 17 bytes then
    // end at 160, which is raised to 192, and 65 bytes take 128, ending at 320.
    EXPECT_EQ(memsbAlloc64(1), sb + 64) << "the cursor is raised to 64, the size rounded to 64";
    EXPECT_EQ(memsbAlloc(17), sb + 128);
    EXPECT_EQ(memsbAlloc64(65), sb + 192);
    EXPECT_EQ(memsbAlloc(16), sb + 320);
    memsbFrameReset();
    EXPECT_EQ(memsbAlloc(16), sb);
}

// An allocation that reaches the end exactly fits; one byte more would have written into
// the neighbour and now cannot be met.
TEST_F(MemArenaDeathTest, AllocationPastTheEndExits) {
    setArenas(0);
    EXPECT_EQ(memdbAlloc(10240 - 16), memdbGetCurrentHalf());
    // The failing call runs in a child process, so this arena still has its 16 bytes for the next
    // line.
    MEM_EXPECT_EXIT(memdbAlloc(17), 1, "^memdbAlloc: Cannot allocate 32 bytes of frame memory - only 16 bytes free\n$");
    EXPECT_NE(memdbAlloc(16), nullptr);
    MEM_EXPECT_EXIT(memdbAlloc(1), 1, "only 0 bytes free");

    EXPECT_EQ(memsbAlloc(10240 - 64), memsbGetBuffer());
    MEM_EXPECT_EXIT(memsbAlloc64(65), 1, "^memsbAlloc64: Cannot allocate 128 bytes of frame memory - only 64 bytes free\n$");
    // Rounding 0xFFFFFFFF up to 16 gives 2^32, which 32 bits would wrap to 0 and let through, so
    // the size has to be computed wider.
    MEM_EXPECT_EXIT(memsbAlloc(0xFFFFFFFFu), 1, "^memsbAlloc: Cannot allocate 4294967296 bytes");
    EXPECT_NE(memsbAlloc64(1), nullptr);

    setArenas(3);
    memdbFlip();
    MEM_EXPECT_EXIT(memdbAlloc(0x180001), 1, "memdbAlloc: Cannot allocate 1572880 bytes");
    MEM_EXPECT_EXIT(memdbAlloc(0xFFFFFFF8u), 1, "memdbAlloc: Cannot allocate 4294967296 bytes");
}

TEST_F(MemArenaDeathTest, UnknownModeExitsWithStatus0) {
    MEM_EXPECT_EXIT(memdbReset(4), 0, "");
    MEM_EXPECT_EXIT(memsbReset(0xFFFFFFFFu), 0, "");
}

}  // namespace
