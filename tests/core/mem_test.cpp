/*
 * Pins down an allocator that serves three periods from one fixed buffer. Eternal memory fills the
 * bottom part upwards; above it lie the two level display lists, then level memory growing up
 * towards local blocks, which are stacked down from the top. Level and local requests draw on the
 * same gap, so memGetSharedFree falls with both. The tests compare returned pointers with the
 * cursors read beforehand, and printed messages with their exact text. Requests that do not fit
 * and bad frees are expected to end the process with status 1.
 */
#include "memtest.h"

#include <cstring>

namespace {

// Shared space left once a reset has placed both level display lists: 61440000 - 675840 - 204800 -
// 1048576 = 59510784 bytes. The death tests below spell this number out in their messages.
constexpr u32 LEVEL_START_FREE = MEM_BUFFER_SIZE - MEM_ETERNAL_SIZE - MEM_DISPLAY_LIST_SIZE1 - MEM_DISPLAY_LIST_SIZE0;

std::string hex8(const void* p) {
    char text[16];
    // No zero padding here, because the text must match the address as memFree prints it; the
    // memInit message pads to eight digits instead.
    std::snprintf(text, sizeof text, "%x", memTestAddr(p));
    return text;
}

using MemInitTest = MemFixture;
using MemAllocTest = MemFixture;
using MemAllocDeathTest = MemFixture;
using MemAlignTest = MemFixture;
using MemFreeTest = MemFixture;
using MemFreeDeathTest = MemFixture;
using MemLevelTest = MemFixture;
using MemLevelDeathTest = MemFixture;

TEST_F(MemInitTest, PrintsAndPlacesTheEternalDisplayList) {
    // A stale cursor is planted so that the check for 0 below proves memInit resets it.
    g_memDisplayLists[2].cursor = 99;
    std::string out = memCaptureStdout([&] { memInit(base, MEM_BUFFER_SIZE); });
    char expected[128];
    std::snprintf(expected, sizeof expected, "mem: Initialising buffer at %08x, (61440000 bytes)\nmem: Initialised\n",
                  memTestAddr(base));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(g_memDisplayLists[2].base, base);
    EXPECT_EQ(g_memDisplayLists[2].capacity, 102400u);
    EXPECT_EQ(g_memDisplayLists[2].cursor, 0u);
    EXPECT_EQ(g_memDisplayLists[0].capacity, 1048576u);
    EXPECT_EQ(g_memDisplayLists[1].capacity, 204800u);
    EXPECT_EQ(memGetEternalFree(), MEM_ETERNAL_SIZE - 102400);
    // memInit sets the capacities of lists 0 and 1 but does not charge for them yet: the whole
    // region above eternal memory is still free. memReset takes their space.
    EXPECT_EQ(memGetSharedFree(), MEM_BUFFER_SIZE - MEM_ETERNAL_SIZE);
    EXPECT_EQ(eternalCursor(), base + 102400);
    EXPECT_EQ(levelCursor(), base + MEM_ETERNAL_SIZE);
    EXPECT_EQ(localSp(), top);
}

TEST_F(MemInitTest, ResetZeroesLevelAndLocalMemoryAndPlacesTheLevelDisplayLists) {
    u8* level = static_cast<u8*>(memAlloc(64, MEM_LEVEL));
    u8* local = static_cast<u8*>(memAlloc(64, MEM_LOCAL));
    std::memset(level, 0xAB, 64);
    std::memset(local, 0xCD, 64);
    // The last byte of the buffer belongs to the first local block, so this also checks that
    // clearing reaches the very end.
    top[-1] = 0xEF;
    base[MEM_ETERNAL_SIZE - 1] = 0x5A;  // eternal memory is kept
    g_memDisplayLists[0].cursor = g_memDisplayLists[1].cursor = 7;

    std::string out = memCaptureStdout([] { memReset(); });
    EXPECT_EQ(out, "CLEARING LEVEL MEM\n");
    // Sampling every 4093 bytes keeps the scan short, and the odd stride lands on changing offsets
    // within a page. It starts above the display lists, whose contents are not checked. ASSERT
    // stops at the first bad byte instead of reporting thousands.
    for (u8* p = base + MEM_ETERNAL_SIZE + MEM_DISPLAY_LIST_SIZE1 + MEM_DISPLAY_LIST_SIZE0; p < top; p += 4093)
        ASSERT_EQ(*p, 0) << "offset " << (p - base);
    EXPECT_EQ(level[0], 0);
    EXPECT_EQ(local[63], 0);
    EXPECT_EQ(top[-1], 0);
    EXPECT_EQ(base[MEM_ETERNAL_SIZE - 1], 0x5A);
    // Put back by hand, since the reset has just been shown to leave eternal memory alone.
    base[MEM_ETERNAL_SIZE - 1] = 0;

    // List 1 comes first and list 0 directly after it; level memory starts where list 0 ends.
    EXPECT_EQ(g_memDisplayLists[1].base, base + MEM_ETERNAL_SIZE);
    EXPECT_EQ(g_memDisplayLists[0].base, base + MEM_ETERNAL_SIZE + MEM_DISPLAY_LIST_SIZE1);
    EXPECT_EQ(g_memDisplayLists[0].cursor, 0u);
    EXPECT_EQ(g_memDisplayLists[1].cursor, 0u);
    EXPECT_EQ(memGetSharedFree(), LEVEL_START_FREE);
    EXPECT_EQ(localSp(), top);
}

// A reset leaves alone only what no allocation ever handed out (it is still zero): memory
// reached for the first time by a level or a local block is zeroed by the next reset.
TEST_F(MemInitTest, ResetZeroesAllThatWasEverHandedOut) {
    const u32 localSize = 32768;
    // The size leaves exactly the local block and its 16-byte header, so the two allocations meet
    // and no shared byte stays unused. The amount is already a multiple of 16, so rounding adds
    // nothing.
    u8* level = static_cast<u8*>(memAlloc(memGetSharedFree() - localSize - 16, MEM_LEVEL));
    u8* local = static_cast<u8*>(memAlloc(localSize, MEM_LOCAL));
    // The local header begins where the level block ends, so this is one past the last level byte.
    const u8* levelEnd = local - 16;
    level[0] = level[1000000] = 0x11;
    const_cast<u8*>(levelEnd)[-1] = 0x22;
    local[0] = local[localSize - 1] = 0x33;
    memCaptureStdout([] { memReset(); });
    EXPECT_EQ(level[1000000], 0);
    EXPECT_EQ(levelEnd[-1], 0);
    EXPECT_EQ(local[0], 0);
    EXPECT_EQ(local[localSize - 1], 0);
    for (const u8* p = base + MEM_ETERNAL_SIZE + MEM_DISPLAY_LIST_SIZE1 + MEM_DISPLAY_LIST_SIZE0; p < top; p += 65521)
        ASSERT_EQ(*p, 0) << "offset " << (p - base);
}

// A restart, unlike a reset, prints nothing and leaves the level contents, the cursor and the free
// count as they were.
TEST_F(MemInitTest, RestartKeepsLevelMemory) {
    u8* level = static_cast<u8*>(memAlloc(32, MEM_LEVEL));
    std::memset(level, 0x77, 32);
    u32 freeBefore = memGetSharedFree();
    std::string out = memCaptureStdout([] { memRestart(); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(level[31], 0x77);
    EXPECT_EQ(memGetSharedFree(), freeBefore);
    EXPECT_EQ(levelCursor(), level + 32);
}

TEST_F(MemAllocTest, RoundsSizesUpTo16InEveryPeriod) {
    struct Case { u32 size; u32 taken; };
    // Sizes become (size + 15) & ~15, so 17 takes 32. A zero-size request succeeds and returns the
    // cursor without moving it, so for level and eternal memory the next block gets the same
    // address.
    const Case cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {100, 112}, {4096, 4096}};
    for (const Case& c : cases) {
        u8* cursor = levelCursor();
        u32 freeBefore = memGetSharedFree();
        EXPECT_EQ(memAlloc(c.size, MEM_LEVEL), cursor) << c.size;
        EXPECT_EQ(levelCursor(), cursor + c.taken) << c.size;
        EXPECT_EQ(memGetSharedFree(), freeBefore - c.taken) << c.size;

        cursor = eternalCursor();
        u32 eternalBefore = memGetEternalFree();
        EXPECT_EQ(memAlloc(c.size, MEM_ETERNAL), cursor) << c.size;
        EXPECT_EQ(eternalCursor(), cursor + c.taken) << c.size;
        EXPECT_EQ(memGetEternalFree(), eternalBefore - c.taken) << c.size;

        // A local block carries a 16-byte header below it.
        u8* sp = localSp();
        freeBefore = memGetSharedFree();
        u8* p = static_cast<u8*>(memAlloc(c.size, MEM_LOCAL));
        // Local memory grows down: the block ends at the old stack pointer, and the header goes
        // below the block. Even a zero-size local block therefore costs 16 bytes.
        EXPECT_EQ(p, sp - c.taken) << c.size;
        EXPECT_EQ(memGetSharedFree(), freeBefore - c.taken - 16) << c.size;
        EXPECT_EQ(std::memcmp(p - 16, "LOCALMEM", 8), 0) << c.size;
        const auto* header = reinterpret_cast<const LocalMemHeader*>(p - 16);
        EXPECT_EQ(header->size, c.taken);
        // The header stores its own address next to the tag and the size, and it must match where
        // the header really lies.
        EXPECT_EQ(header->self.get(), header);
        EXPECT_EQ(memTestAddr(p) % 16, 0u);
    }
}

TEST_F(MemAllocTest, ExactFitSucceedsInEveryPeriod) {
    u32 level = memGetSharedFree();
    // Local memory needs its header on top of the block.
    u8* p = static_cast<u8*>(memAlloc(level - 16, MEM_LOCAL));
    // The header sits exactly on the level cursor, so the block starts 16 bytes above it.
    EXPECT_EQ(p, levelCursor() + 16);
    EXPECT_EQ(memGetSharedFree(), 0u);
    memFree(p);
    EXPECT_EQ(memGetSharedFree(), level);

    u8* cursor = levelCursor();
    EXPECT_EQ(memAlloc(level, MEM_LEVEL), cursor);
    EXPECT_EQ(memGetSharedFree(), 0u);
    EXPECT_EQ(levelCursor(), top);

    u32 eternal = memGetEternalFree();
    cursor = eternalCursor();
    EXPECT_EQ(memAlloc(eternal, MEM_ETERNAL), cursor);
    EXPECT_EQ(memGetEternalFree(), 0u);
    EXPECT_EQ(eternalCursor(), base + MEM_ETERNAL_SIZE);
}

TEST_F(MemAllocTest, InvalidPeriodPrintsAndReturnsNull) {
    u32 freeBefore = memGetSharedFree();
    void* p = nullptr;
    EXPECT_EQ(memCaptureStdout([&] { p = memAlloc(64, 3); }), "memAlloc: Invalid period 3\n");
    EXPECT_EQ(p, nullptr);
    // memAllocAlign reports the bad period and still goes on to memAlloc, which reports it again
    // and returns null. Nothing is charged.
    EXPECT_EQ(memCaptureStdout([&] { p = memAllocAlign(64, 64, 7); }),
              "memAllocAlign: Invalid period 7\nmemAlloc: Invalid period 7\n");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(memGetSharedFree(), freeBefore);
}

TEST_F(MemAllocDeathTest, ExhaustedPeriodPrintsAndExitsWithStatus1) {
    u32 level = memGetSharedFree();
    // The message gives the rounded size: one byte too many becomes 16 too many, 59510800. Only
    // the level failure is followed by the memory report; the patterns for the other two end right
    // after their own line.
    MEM_EXPECT_EXIT(memAlloc(level + 1, MEM_LEVEL), 1,
                    "memAlloc: Cannot allocate 59510800 bytes of level memory - only 59510784 bytes free\n"
                    "Period\tSize\tFree\n------------------------\nLevel\t59340k\t58116k\nEternal\t660k\t560k\n"
                    "------------------------\n");
    // Local needs 16 bytes more than its rounded size.
    MEM_EXPECT_EXIT(memAlloc(level - 15, MEM_LOCAL), 1,
                    "^memAlloc: Cannot allocate 59510784 bytes of local memory - only 59510784 bytes free\n$");
    MEM_EXPECT_EXIT(memAlloc(memGetEternalFree() + 1, MEM_ETERNAL), 1,
                    "^memAlloc: Cannot allocate 573456 bytes of eternal memory - only 573440 bytes free\n$");
}

// Sizes near the 32-bit limit used to wrap to tiny requests (or compare as negative
// numbers) and move the cursor backwards; they cannot be met.
TEST_F(MemAllocDeathTest, SizesNearTheLimitDoNotWrap) {
    struct Case { u32 size; const char* bytes; };
    // The rounded size needs more than 32 bits: 0xFFFFFFF1 becomes 4294967296, where 32-bit
    // arithmetic would give 0. 0xFFFFFFF0 is already a multiple of 16 and stays as it is.
    const Case cases[] = {
        {0xFFFFFFFFu, "4294967296"}, {0xFFFFFFF1u, "4294967296"}, {0xFFFFFFF0u, "4294967280"},
        {0x80000000u, "2147483648"}, {0x7FFFFFF9u, "2147483648"},
    };
    // Indexed by the period value, so the order must follow the numbering of MemPeriod.
    const char* const names[] = {"local", "level", "eternal"};
    for (const Case& c : cases) {
        for (MemPeriod period : {MEM_LOCAL, MEM_LEVEL, MEM_ETERNAL}) {
            std::string message = std::string("memAlloc: Cannot allocate ") + c.bytes + " bytes of " + names[period];
            MEM_EXPECT_EXIT(memAlloc(c.size, period), 1, message) << c.size << " period " << period;
        }
    }
    // An aligned local request rounds its size up to the alignment, here 64, and so reaches
    // 4294967296. Level memory rounds only to 16, which leaves 4294967280.
    MEM_EXPECT_EXIT(memAllocAlign(64, 0xFFFFFFF0u, MEM_LOCAL), 1, "Cannot allocate 4294967296 bytes of local");
    MEM_EXPECT_EXIT(memAllocAlign(64, 0xFFFFFFF0u, MEM_LEVEL), 1, "Cannot allocate 4294967280 bytes of level");
    MEM_EXPECT_EXIT(memAllocAlign(4096, 0xFFFFFFFFu, MEM_ETERNAL), 1, "Cannot allocate 4294967296 bytes of eternal");
}

TEST_F(MemAlignTest, BumpPeriodsSkipToTheAlignmentAndChargeTheGap) {
    struct Case { u32 align; u32 size; };
    const Case cases[] = {{16, 16}, {64, 100}, {256, 1}, {4096, 5000}, {64, 64}};
    for (MemPeriod period : {MEM_LEVEL, MEM_ETERNAL}) {
        for (const Case& c : cases) {
            memAlloc(16, period);  // leaves the cursor 16 past an aligned address for the larger alignments
            u8* cursor = period == MEM_LEVEL ? levelCursor() : eternalCursor();
            u32 freeBefore = period == MEM_LEVEL ? memGetSharedFree() : memGetEternalFree();
            u8* p = static_cast<u8*>(memAllocAlign(c.align, c.size, period));
            // The gap is lost: it is charged with the block and nothing hands it out later. In the
            // second case the cursor is 48 past a multiple of 64, so the gap is 16 and 100 bytes
            // cost 16 + 112 = 128.
            u32 gap = static_cast<u32>(p - cursor);
            u32 rounded = (c.size + 15) & ~15u;
            EXPECT_EQ(memTestAddr(p) % c.align, 0u) << c.align;
            EXPECT_LT(gap, c.align) << c.align;
            EXPECT_EQ(memTestAddr(cursor + gap) % c.align, 0u);
            EXPECT_EQ(period == MEM_LEVEL ? memGetSharedFree() : memGetEternalFree(), freeBefore - gap - rounded)
                << c.align << " period " << period;
        }
    }
}

TEST_F(MemAlignTest, LocalBlockEndsOnTheAlignmentBelowTheStackPointer) {
    struct Case { u32 before; u32 align; u32 size; u32 skipped; };
    // The stack pointer starts aligned to 4096 (top of buffer); `before` moves it down by
    // before + 16. When it is aligned already, a whole alignment is skipped.
    const Case cases[] = {
        {0, 64, 100, 64},       // the edge case: at least 128 bytes, a whole 64 skipped
        {0, 16, 16, 16},
        {16, 64, 100, 32},      // sp = top - 32: the next lower multiple of 64 is 32 below
        {32, 64, 64, 16},       // sp = top - 48
        {48, 64, 1, 64},        // sp = top - 64, aligned
        {0, 4096, 10, 4096},
        {4064, 4096, 4096, 16},   // sp = top - 4080
    };
    for (const Case& c : cases) {
        // Brings the stack pointer back to the top so that each case starts from the same
        // alignment.
        memCaptureStdout([] { memClearLocal(); });
        // Zero must skip the call, since even an empty local block would move the stack pointer by
        // its header.
        if (c.before) memAlloc(c.before, MEM_LOCAL);
        u8* sp = localSp();
        u32 freeBefore = memGetSharedFree();
        u8* p = static_cast<u8*>(memAllocAlign(c.align, c.size, MEM_LOCAL));
        // The mask works only for alignments that are powers of two. Rounding the size as well as
        // the end is what makes the start aligned.
        u32 rounded = (c.size + c.align - 1) & ~(c.align - 1);
        u8* aligned = sp - (memTestAddr(sp) % c.align == 0 ? c.align : memTestAddr(sp) % c.align);
        u32 skipped = static_cast<u32>(sp - aligned);
        EXPECT_EQ(skipped, c.skipped) << c.before << "/" << c.align;
        EXPECT_EQ(memTestAddr(p) % c.align, 0u) << c.before << "/" << c.align;
        EXPECT_EQ(p + rounded, aligned) << c.before << "/" << c.align;
        EXPECT_GE(rounded, c.size);
        const auto* header = reinterpret_cast<const LocalMemHeader*>(p - 16);
        // The skipped bytes are counted in the header size, so memFree can return to the old stack
        // pointer without knowing the alignment. In the {16, 64, 100, 32} case that is 128 + 32 =
        // 160, plus 16 for the header.
        EXPECT_EQ(header->size, rounded + skipped);
        EXPECT_EQ(memGetSharedFree(), freeBefore - rounded - 16 - skipped);
        memFree(p);
        EXPECT_EQ(localSp(), sp) << c.before << "/" << c.align;
        EXPECT_EQ(memGetSharedFree(), freeBefore);
    }
}

TEST_F(MemFreeTest, ReverseOrderFreesRestoreTheStack) {
    u32 freeBefore = memGetSharedFree();
    void* a = memAlloc(100, MEM_LOCAL);
    // An aligned block in the middle checks that its skipped bytes are given back too.
    void* b = memAllocAlign(256, 300, MEM_LOCAL);
    void* c = memAlloc(1, MEM_LOCAL);
    memFree(c);
    memFree(b);
    memFree(a);
    EXPECT_EQ(memGetSharedFree(), freeBefore);
    EXPECT_EQ(localSp(), top);
}

TEST_F(MemFreeTest, ClearLocalDropsEveryBlock) {
    memAlloc(100, MEM_LOCAL);
    memAlloc(5000, MEM_LOCAL);
    u32 levelFree = memGetSharedFree();
    EXPECT_EQ(memCaptureStdout([] { memClearLocal(); }), "clearing local mem\n");
    // 100 rounds to 112 and 5000 to 5008, and each block also returns its 16-byte header.
    EXPECT_EQ(memGetSharedFree(), levelFree + 112 + 16 + 5008 + 16);
    EXPECT_EQ(localSp(), top);
}

TEST_F(MemFreeDeathTest, FreeingOutOfOrderExits) {
    void* first = memAlloc(16, MEM_LOCAL);
    memAlloc(32, MEM_LOCAL);
    // The second block lies below the first, so first is not at the stack pointer. The number
    // ending the message is the size from the header, and the brackets are escaped because the
    // text is a regular expression.
    MEM_EXPECT_EXIT(memFree(first), 1,
                    "^memFree\\(0x" + hex8(first) + "\\) FAILED : local buffer not freed in reverse order 16\n$");
    // A block dropped by memClearLocal is no longer the most recent one either.
    void* p = memAlloc(48, MEM_LOCAL);
    memCaptureStdout([] { memClearLocal(); });
    // Clearing moves the stack pointer but leaves the old header readable, so the order check
    // rejects this block, still reporting its size of 48.
    MEM_EXPECT_EXIT(memFree(p), 1, "memFree\\(0x" + hex8(p) + "\\) FAILED : local buffer not freed in reverse order 48");
}

TEST_F(MemFreeDeathTest, FreeingWhatIsNotLocalDumpsTheHeader) {
    u8* q = static_cast<u8*>(memAlloc(32, MEM_LEVEL));
    // Known bytes are written where memFree looks for a header, the 16 bytes below the pointer.
    // The 0xAB at the end checks that a byte above 0x7f prints as two digits.
    for (int i = 0; i < 16; ++i) q[i] = static_cast<u8>(i + 1);
    q[15] = 0xAB;
    u8* p = q + 16;
    MEM_EXPECT_EXIT(memFree(p), 1,
                    "^memFree\\(0x" + hex8(p) + "\\) FAILED : not a local memory buffer\n"
                    "       Local mem header follows:\n"
                    "01 02 03 04  05 06 07 08  \\(should be 'LOCALMEM'\\)\n"
                    "09 0a 0b 0c  0d 0e 0f ab  \\(should be length, check\\)\n$");
}

TEST_F(MemLevelTest, ReportShowsKilobytesRoundedDown) {
    memAlloc(2000, MEM_LEVEL);  // 58114.05k free
    memAlloc(2040, MEM_ETERNAL);  // 573440 - 2048 = 558k exactly
    // Size covers the whole region, display lists included: 60764160 / 1024 = 59340. Free is what
    // can still be allocated, so the two differ even before the first level allocation.
    EXPECT_EQ(memCaptureStdout([] { memReport(); }),
              "Period\tSize\tFree\n"
              "------------------------\n"
              "Level\t59340k\t58114k\n"
              "Eternal\t660k\t558k\n"
              "------------------------\n");
}

TEST_F(MemLevelTest, EndWithoutRestartEmptiesUntilTheNextReset) {
    // With no restart pending, memEnd drops the level: the cursor becomes null and the free count
    // 0, and only memReset makes level memory usable again here.
    EXPECT_EQ(memCaptureStdout([] { memEnd(); }), "### memEnd()\n\t!restart\n");
    EXPECT_EQ(memGetSharedFree(), 0u);
    EXPECT_EQ(levelCursor(), nullptr);
    memCaptureStdout([] { memReset(); });
    EXPECT_EQ(memGetSharedFree(), LEVEL_START_FREE);
    EXPECT_NE(memAlloc(16, MEM_LEVEL), nullptr);
}

TEST_F(MemLevelTest, EndOfARestartingLevelKeepsEverything) {
    u8* level = static_cast<u8*>(memAlloc(64, MEM_LEVEL));
    level[0] = 9;
    u32 freeBefore = memGetSharedFree();
    // This flag makes memEnd keep the level, so its data and cursor carry over into the restarted
    // run.
    g_gameRestart = 1;
    EXPECT_EQ(memCaptureStdout([] { memEnd(); }), "### memEnd()\n");
    EXPECT_EQ(memGetSharedFree(), freeBefore);
    EXPECT_EQ(levelCursor(), level + 64);
    EXPECT_EQ(level[0], 9);
}

TEST_F(MemLevelDeathTest, NoLevelOrLocalMemoryAfterTheEnd) {
    memCaptureStdout([] { memEnd(); });
    MEM_EXPECT_EXIT(memAlloc(16, MEM_LEVEL), 1, "^memAlloc: Cannot allocate 16 bytes of level memory - only 0 bytes free\n");
    // Zero bytes of local memory still need a 16-byte header, so even this request fails when
    // nothing is free.
    MEM_EXPECT_EXIT(memAlloc(0, MEM_LOCAL), 1, "^memAlloc: Cannot allocate 0 bytes of local memory - only 0 bytes free\n$");
    MEM_EXPECT_EXIT(memAllocAlign(64, 64, MEM_LOCAL), 1, "Cannot allocate 64 bytes of local memory");
}

}  // namespace
