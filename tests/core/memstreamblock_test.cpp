/*
 * Exercises a pool of equal-sized blocks whose slots are lent to owners through a callback. A
 * request takes a free slot if there is one; otherwise the owners are asked in two rounds, first
 * with code 1 and then with code 0, and the first yes hands over the block. The recording callback
 * logs each call and answers from two bit masks, so the tests can compare the order of the
 * questions as well as the slot returned. Runs of adjacent slots come from free slots alone, and a
 * pool whose size would overflow is refused.
 */
#include "memtest.h"

#include <vector>

namespace {

struct Call { i32 index; u32 user; u32 code; void* block; };
std::vector<Call> s_calls;
u32 s_agreeTake;     // bit per slot: answers yes to code 1
u32 s_agreeGiveUp;   // bit per slot: answers yes to code 0

// Logs the call before answering, so refusals are recorded too. The slot index picks the bit: with
// s_agreeTake at 0b010, slot 1 says yes to code 1 and the others say no. A release falls through
// to 1.
u32 owner(void* block, i32 index, u32 user, u32 code) {
    s_calls.push_back({index, user, code, block});
    if (code == MEMSTREAMBLOCK_ASK_TAKE) return (s_agreeTake >> index) & 1;
    if (code == MEMSTREAMBLOCK_ASK_GIVE_UP) return (s_agreeGiveUp >> index) & 1;
    return 1;
}

class MemStreamBlockTest : public MemFixture {
protected:
    void SetUp() override {
        MemFixture::SetUp();
        memstreamblockReset();
        // The log and the masks are globals that outlive a test, so they are cleared here; with
        // both masks 0 an owner refuses both questions until a test sets bits.
        s_calls.clear();
        s_agreeTake = s_agreeGiveUp = 0;
    }
    // Codes asked, as (index, code) pairs.
    std::vector<std::pair<i32, u32>> asked() {
        std::vector<std::pair<i32, u32>> out;
        for (const Call& c : s_calls) out.push_back({c.index, c.code});
        return out;
    }
};

TEST_F(MemStreamBlockTest, CreateLaysTheBlocksOutContiguouslyFromLevelMemory) {
    memAlloc(16, MEM_LEVEL);  // so that the blocks need aligning
    u32 freeBefore = memGetSharedFree();
    memstreamblockCreate(4, 2048);
    EXPECT_EQ(memstreamblockGetCount(), 4u);
    EXPECT_EQ(memstreamblockGetBlockSize(), 2048u);
    // The 16-byte block leaves the cursor 48 short of a 64-byte boundary; the blocks take 8192 and
    // each slot a further 16, so 48 + 8192 + 64 = 8304 bytes go.
    EXPECT_EQ(memGetSharedFree(), freeBefore - 48 - 4 * 2048 - 4 * 16) << "48: the alignment gap";
    void* blocks[4];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(memstreamblockAlloc(&blocks[i], owner, 10 + i), i);
    EXPECT_EQ(memTestAddr(blocks[0]) % 64, 0u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(static_cast<u8*>(blocks[i]), static_cast<u8*>(blocks[0]) + i * 2048);
    EXPECT_TRUE(s_calls.empty()) << "free slots are taken without asking";

    memstreamblockReset();
    EXPECT_EQ(memstreamblockGetCount(), 0u);
    EXPECT_EQ(memstreamblockGetBlockSize(), 0u);
    void* out = blocks[0];
    EXPECT_EQ(memstreamblockAlloc(&out, owner, 0), -1);
    EXPECT_EQ(out, nullptr);
}

// With every slot in use, each owner is asked with code 1, then each with code 0; the
// first that agrees loses its block without a release call.
TEST_F(MemStreamBlockTest, TakesABlockFromTheFirstOwnerThatAgrees) {
    struct Case { u32 take; u32 giveUp; i32 index; std::vector<std::pair<i32, u32>> asked; };
    // In the third case slot 0 would agree to code 0, yet slot 2 is taken, because the code 1
    // round goes through all the slots before code 0 is tried.
    const Case cases[] = {
        {0b000, 0b000, -1, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {0b010, 0b000, 1, {{0, 1}, {1, 1}}},
        {0b100, 0b001, 2, {{0, 1}, {1, 1}, {2, 1}}},
        {0b000, 0b110, 1, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}}},
        {0b000, 0b100, 2, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        memstreamblockReset();
        memstreamblockCreate(3, 4096);
        void* blocks[3];
        for (int i = 0; i < 3; ++i) memstreamblockAlloc(&blocks[i], owner, 100 + i);
        s_calls.clear();
        s_agreeTake = c.take;
        s_agreeGiveUp = c.giveUp;
        void* out = nullptr;
        EXPECT_EQ(memstreamblockAlloc(&out, owner, 77), c.index) << c.take << "/" << c.giveUp;
        EXPECT_EQ(asked(), c.asked) << c.take << "/" << c.giveUp;
        for (const Call& call : s_calls) {
            EXPECT_EQ(call.user, 100u + call.index) << "the old owner's word";
            EXPECT_EQ(call.block, blocks[call.index]);
        }
        EXPECT_EQ(out, c.index < 0 ? nullptr : blocks[c.index]);
        if (c.index >= 0) {
            // The new owner holds the slot now: its word comes with the release.
            s_calls.clear();
            memstreamblockFree(out);
            ASSERT_EQ(s_calls.size(), 1u);
            EXPECT_EQ(s_calls[0].user, 77u);
            EXPECT_EQ(s_calls[0].code, MEMSTREAMBLOCK_RELEASE);
        }
    }
}

TEST_F(MemStreamBlockTest, SlotsWithoutACallbackAreNeverAsked) {
    memstreamblockCreate(2, 1024);
    void* a;
    void* b;
    memstreamblockAlloc(&a, nullptr, 0);
    memstreamblockAlloc(&b, owner, 5);
    // Bit 0 is set as well, yet slot 0 has no callback to ask, so slot 1 is the one that gives up
    // its block.
    s_agreeGiveUp = 0b11;
    void* out = nullptr;
    EXPECT_EQ(memstreamblockAlloc(&out, owner, 6), 1);
    EXPECT_EQ(asked(), (std::vector<std::pair<i32, u32>>{{1, 1}, {1, 0}}));
}

TEST_F(MemStreamBlockTest, FreeAndRestartReleaseWithCode2) {
    memstreamblockCreate(3, 1024);
    void* blocks[3];
    for (int i = 0; i < 3; ++i) memstreamblockAlloc(&blocks[i], owner, 20 + i);

    memstreamblockFree(blocks[1]);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].index, 1);
    EXPECT_EQ(s_calls[0].user, 21u);
    EXPECT_EQ(s_calls[0].code, MEMSTREAMBLOCK_RELEASE);
    EXPECT_EQ(s_calls[0].block, blocks[1]);
    memstreamblockFree(blocks[1]);              // no longer in use
    memstreamblockFree(static_cast<u8*>(blocks[1]) + 16);  // not a block
    EXPECT_EQ(s_calls.size(), 1u);

    s_calls.clear();
    memstreamblockRestart();
    EXPECT_EQ(asked(), (std::vector<std::pair<i32, u32>>{{0, 2}, {2, 2}}));
    s_calls.clear();
    void* out;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(memstreamblockAlloc(&out, owner, 0), i);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(MemStreamBlockTest, RunTakesTheLowestFreeStretch) {
    struct Case { std::vector<int> used; i32 n; i32 first; };
    // With slots 0, 2 and 4 used, two are free but not adjacent, so a run of 2 fails. The n of the
    // last case would overflow an i32 if it were added to a slot index above 0.
    const Case cases[] = {
        {{}, 5, 0},               // n equal to the count: every slot free
        {{2}, 5, -1},             // ... and only then
        {{0}, 4, 1},
        {{1}, 2, 2},
        {{0, 3}, 2, 1},
        {{0, 2, 4}, 2, -1},
        {{}, 6, -1},              // longer than the pool
        {{}, 0, -1},              // nothing to take
        {{}, -3, -1},
        {{}, 0x7FFFFFFF, -1},
    };
    for (const Case& c : cases) {
        memstreamblockReset();
        memstreamblockCreate(5, 512);
        void* blocks[5];
        bool inUse[5] = {};
        // All five slots are taken first to learn their addresses, then the ones meant to be free
        // are released; those releases reach the log, hence the clear that follows.
        for (int i = 0; i < 5; ++i) memstreamblockAlloc(&blocks[i], owner, 0);
        for (int u : c.used) inUse[u] = true;
        for (int i = 0; i < 5; ++i)
            if (!inUse[i]) memstreamblockFree(blocks[i]);
        s_calls.clear();

        void* out = blocks[0];
        EXPECT_EQ(memstreamblockAllocRun(&out, owner, 9, c.n), c.first) << c.n;
        EXPECT_TRUE(s_calls.empty()) << "a run never takes blocks from their owners";
        if (c.first < 0) {
            EXPECT_EQ(out, nullptr) << c.n;
            continue;
        }
        EXPECT_EQ(out, blocks[c.first]);
        for (i32 k = 0; k < c.n; ++k) inUse[c.first + k] = true;
        // What is left free is exactly the slots outside the run and the used ones.
        void* other;
        i32 next;
        // Both masks are 0, so once the free slots run out the owners refuse and the loop ends
        // with -1.
        while ((next = memstreamblockAlloc(&other, owner, 0)) >= 0 && s_calls.empty()) {
            EXPECT_FALSE(inUse[next]) << "slot " << next << " of a run of " << c.n;
            inUse[next] = true;
        }
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(inUse[i]) << i;
    }
}

TEST_F(MemStreamBlockTest, PoolsThatOverflowAreRefused) {
    struct Case { u32 count; u32 size; };
    // In 32 bits, 0x10000 * 0x10000 wraps to 0 and 0xFFFFFFFF * 2 to 0xFFFFFFFE. The third product
    // fits, but 16 bytes for each of 0x20000000 slots come to 2^33.
    const Case cases[] = {{0x10000, 0x10000}, {0xFFFFFFFFu, 2}, {0x20000000, 1}, {3, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        // A working pool goes first, so that the count of 0 below shows the refused call has
        // dropped it.
        memstreamblockCreate(2, 64);
        u32 freeBefore = memGetSharedFree();
        std::string out = memCaptureStdout([&] { memstreamblockCreate(c.count, c.size); });
        EXPECT_NE(out.find("memstreamblockCreate: Cannot make"), std::string::npos) << c.count << " x " << c.size;
        EXPECT_EQ(memstreamblockGetCount(), 0u);
        EXPECT_EQ(memGetSharedFree(), freeBefore);
        void* block;
        EXPECT_EQ(memstreamblockAlloc(&block, owner, 0), -1);
        EXPECT_EQ(memstreamblockAllocRun(&block, owner, 0, 1), -1);
    }
}

}  // namespace
