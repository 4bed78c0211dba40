#include "memtest.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// Owners live in static storage: owner words are 32-bit addresses.
constexpr int MAX_OWNERS = 64;
int s_ownerIds[MAX_OWNERS];
void* s_ownerPtrs[MAX_OWNERS];
std::vector<int> s_purged;

void recordPurge(void* owner) { s_purged.push_back(*static_cast<int*>(owner)); }

// Frees its own block from inside the callback, as the effect emitters do.
void freeOwnPurge(void* owner) {
    int id = *static_cast<int*>(owner);
    s_purged.push_back(id);
    memDynamicFree(s_ownerPtrs[id]);
    s_ownerPtrs[id] = nullptr;
}

MemDynamicBlock* headerOf(void* p) { return reinterpret_cast<MemDynamicBlock*>(static_cast<u8*>(p) - 32); }

class MemDynamicTest : public MemFixture {
protected:
    void SetUp() override {
        MemFixture::SetUp();
        memDynamicReset();
        s_purged.clear();
        for (int i = 0; i < MAX_OWNERS; ++i) {
            s_ownerIds[i] = i;
            s_ownerPtrs[i] = nullptr;
        }
        heap = memDynamicGetBase();
    }

    // A purgeable block told through recordPurge with its id.
    u8* allocCb(int id, u32 size) {
        return static_cast<u8*>(memDynamicAlloc(size, MEMDYNAMIC_PURGEABLE, &s_ownerIds[id], recordPurge));
    }

    // Walks the heap: the blocks tile it exactly, sizes are multiples of 64, neighbours in
    // the purgeable region know each other's size, no two free blocks touch, and the free
    // total matches. Returns the blocks in address order.
    std::vector<MemDynamicBlock*> checkHeap() {
        std::vector<MemDynamicBlock*> blocks;
        u8* p = heap;
        u32 freeSum = 0;
        MemDynamicBlock* prev = nullptr;
        while (p < heap + MEMDYNAMIC_SIZE) {
            auto* b = reinterpret_cast<MemDynamicBlock*>(p);
            EXPECT_TRUE(b->size >= 64 && b->size % 64 == 0) << "size " << b->size << " at " << (p - heap);
            if (b->size == 0 || b->size % 64) break;
            if (b->type == MEMDYNAMIC_FREE) freeSum += b->size;
            if (prev && prev->type != MEMDYNAMIC_PERMANENT && b->type != MEMDYNAMIC_PERMANENT) {
                EXPECT_EQ(b->prevSize, prev->size) << "at " << (p - heap);
                EXPECT_FALSE(prev->type == MEMDYNAMIC_FREE && b->type == MEMDYNAMIC_FREE) << "unmerged at " << (p - heap);
            } else {
                EXPECT_EQ(b->prevSize, 0u) << "at " << (p - heap);
            }
            blocks.push_back(b);
            prev = b;
            p += b->size;
        }
        EXPECT_EQ(p, heap + MEMDYNAMIC_SIZE);
        EXPECT_EQ(freeSum, memDynamicGetFree());
        return blocks;
    }

    u8* heap = nullptr;
};

using MemDynamicDeathTest = MemDynamicTest;

TEST_F(MemDynamicTest, RequestsTakeMultiplesOf64WithTheHeader) {
    struct Case { u32 size; u32 taken; };
    const Case cases[] = {{1, 64}, {0, 64}, {32, 64}, {33, 128}, {96, 128}, {97, 192}, {1000, 1088}};
    u8* expected = heap + 32;
    for (const Case& c : cases) {
        u32 freeBefore = memDynamicGetFree();
        u8* p = allocCb(0, c.size);
        EXPECT_EQ(p, expected) << c.size;
        EXPECT_EQ(memTestAddr(p) % 32, 0u);
        EXPECT_EQ(headerOf(p)->size, c.taken) << c.size;
        EXPECT_EQ(headerOf(p)->type, MEMDYNAMIC_PURGEABLE);
        EXPECT_EQ(memDynamicGetFree(), freeBefore - c.taken) << c.size;
        expected += c.taken;
    }
    checkHeap();
    EXPECT_EQ(memTestAddr(heap) % 64, 0u);
    EXPECT_EQ(memDynamicAlloc(64, 3, nullptr, nullptr), nullptr) << "unknown type";
}

TEST_F(MemDynamicTest, PermanentBlocksStackAtTheFrontAndShrinkTheCapacity) {
    u8* a = static_cast<u8*>(memDynamicAlloc(1000, MEMDYNAMIC_PERMANENT, nullptr, nullptr));
    u8* b = static_cast<u8*>(memDynamicAlloc(64, MEMDYNAMIC_PERMANENT, nullptr, nullptr));
    EXPECT_EQ(a, heap + 32);
    EXPECT_EQ(b, heap + 1088 + 32);
    u32 capacity = MEMDYNAMIC_SIZE - 1088 - 128;
    EXPECT_EQ(memDynamicGetCapacity(), capacity);
    EXPECT_EQ(memDynamicGetFree(), capacity);
    checkHeap();

    // The rover block must keep at least 32 bytes beside a permanent block.
    EXPECT_EQ(memDynamicAlloc(capacity - 32, MEMDYNAMIC_PERMANENT, nullptr, nullptr), nullptr);
    EXPECT_EQ(memDynamicGetCapacity(), capacity);

    // A purgeable request above the capacity fails without evicting anything.
    u8* p = allocCb(1, 100);
    EXPECT_EQ(p, heap + 1216 + 32);
    EXPECT_EQ(allocCb(2, capacity - 31), nullptr);
    EXPECT_TRUE(s_purged.empty());
    EXPECT_EQ(headerOf(p)->type, MEMDYNAMIC_PURGEABLE);

    // Once purgeable blocks exist, no permanent block can be slipped in among them.
    EXPECT_EQ(memDynamicAlloc(64, MEMDYNAMIC_PERMANENT, nullptr, nullptr), nullptr);
    checkHeap();
}

TEST_F(MemDynamicTest, ABlockFillingTheRingStaysUntilTheNextRequest) {
    u8* whole = allocCb(7, MEMDYNAMIC_SIZE - 32);
    ASSERT_EQ(whole, heap + 32);
    EXPECT_TRUE(s_purged.empty()) << "the new block must not be evicted by its own allocation";
    EXPECT_EQ(memDynamicGetFree(), 0u);
    checkHeap();
    u8* next = allocCb(8, 1);
    EXPECT_EQ(s_purged, std::vector<int>{7});
    EXPECT_EQ(next, heap + 32);
    checkHeap();
}

// Sizes are multiples of 64, so "at most 31 bytes larger" means an exact fit: no empty
// remainder block is left behind, while 64 spare bytes still make a block of their own.
TEST_F(MemDynamicTest, ABlockAtMost31BytesLargerIsTakenWhole) {
    struct Case { u32 spare; size_t blocks; };
    const Case cases[] = {{0, 3}, {64, 4}, {128, 4}};
    for (const Case& c : cases) {
        memDynamicRestart();
        u8* a = allocCb(0, 1000);              // 1088
        u8* b = allocCb(1, 1000);
        allocCb(2, 1000);
        memDynamicFree(b);
        memDynamicFree(a);                     // 2176 free at the front
        std::vector<MemDynamicBlock*> blocks = checkHeap();
        ASSERT_EQ(blocks.size(), 3u);
        u32 tailSize = blocks[2]->size;        // the rover's block
        u8* tail = allocCb(3, tailSize - c.spare - 32);
        EXPECT_EQ(headerOf(tail)->size, tailSize - c.spare) << c.spare;
        EXPECT_EQ(checkHeap().size(), c.blocks) << c.spare;
        if (c.spare == 0) {
            // The rover wrapped onto the free front block: nothing was evicted.
            EXPECT_TRUE(s_purged.empty());
            u8* front = allocCb(4, 2176 - 32);
            EXPECT_EQ(front, heap + 32);
            EXPECT_EQ(headerOf(front)->size, 2176u);
        }
        s_purged.clear();
    }
}

// Eight blocks fill the ring; from then on every allocation evicts, in address order, the
// block that follows it, and a larger request evicts as many as it needs.
TEST_F(MemDynamicTest, EvictsInAddressOrderFromTheRover) {
    const u32 slice = MEMDYNAMIC_SIZE / 8;
    u8* blocks[8];
    for (int i = 0; i < 8; ++i) blocks[i] = allocCb(i, slice - 32);
    EXPECT_EQ(s_purged, std::vector<int>{0}) << "the full heap leaves the rover on a free block";
    EXPECT_EQ(blocks[7], heap + 7 * slice + 32);

    EXPECT_EQ(allocCb(8, slice - 32), blocks[0]);
    EXPECT_EQ(s_purged, (std::vector<int>{0, 1}));

    // Two slices: the rover's hole (block 1) and block 2 merge.
    EXPECT_EQ(allocCb(9, 2 * slice - 32), blocks[1]);
    EXPECT_EQ(s_purged, (std::vector<int>{0, 1, 2, 3}));

    // Three slices from the hole at block 3: blocks 4 and 5 go, then block 6 is next.
    EXPECT_EQ(allocCb(10, 3 * slice - 32), blocks[3]);
    EXPECT_EQ(s_purged, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // Around the ring: the hole at block 6 and block 7, then the front.
    EXPECT_EQ(allocCb(11, 2 * slice - 32), blocks[6]);
    EXPECT_EQ(s_purged, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    checkHeap();
}

// The search for an existing hole looks at most 20 blocks ahead before evicting.
TEST_F(MemDynamicTest, SearchForAHoleIsBoundedTo20Blocks) {
    struct Case { int hole; int at; std::vector<int> purged; };
    const Case cases[] = {
        {10, 10, {}},
        {20, 20, {}},
        {21, 0, {1}},      // out of reach: block 1 is evicted beside the rover's hole
        {28, 0, {1, 2}},   // and the rover's next search cannot reach it either
    };
    for (const Case& c : cases) {
        memDynamicRestart();
        s_purged.clear();
        // 30 blocks of 128 bytes and a filler for the rest: the heap is full, so the
        // filler's allocation evicts block 0 and leaves the rover on its 128-byte hole.
        u8* small[30];
        for (int i = 0; i < 30; ++i) small[i] = allocCb(i, 96);
        allocCb(40, MEMDYNAMIC_SIZE - 30 * 128 - 32);
        ASSERT_EQ(s_purged, std::vector<int>{0});
        memDynamicFree(small[c.hole]);
        memDynamicFree(small[c.hole + 1]);   // a 256-byte hole
        s_purged.clear();

        EXPECT_EQ(allocCb(50, 256 - 32), small[c.at]) << c.hole;
        EXPECT_EQ(s_purged, c.purged) << c.hole;
        checkHeap();
    }
}

TEST_F(MemDynamicTest, EvictionWithoutCallbackClearsTheOwnersPointer) {
    static Ptr32<void> field;
    static void* native;
    field = heap;  // anything non-null
    native = heap;
    struct Case { void* owner; };
    const Case cases[] = {{&field}, {&native}};
    for (const Case& c : cases) {
        memDynamicRestart();
        void* p = memDynamicAlloc(MEMDYNAMIC_SIZE - 32, MEMDYNAMIC_PURGEABLE, c.owner, nullptr);
        ASSERT_NE(p, nullptr);
        if (c.owner == &field) field = p; else native = p;
        allocCb(1, 1);  // evicts it
    }
    EXPECT_FALSE(field);
    EXPECT_EQ(native, nullptr);
}

TEST_F(MemDynamicTest, CallbackMayFreeItsOwnBlock) {
    const u32 slice = MEMDYNAMIC_SIZE / 4;
    for (int i = 0; i < 4; ++i)
        s_ownerPtrs[i] = memDynamicAlloc(slice - 32, MEMDYNAMIC_PURGEABLE, &s_ownerIds[i], freeOwnPurge);
    EXPECT_EQ(s_purged, std::vector<int>{0});
    EXPECT_EQ(s_ownerPtrs[0], nullptr);
    u8* big = allocCb(9, 2 * slice - 32);
    EXPECT_EQ(big, heap + 32);
    EXPECT_EQ(s_purged, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(memDynamicGetFree(), slice);
    checkHeap();
}

TEST_F(MemDynamicTest, FreeMergesWithBothNeighbours) {
    u8* a = allocCb(0, 1000);
    u8* b = allocCb(1, 1000);
    u8* c = allocCb(2, 1000);
    memDynamicFree(b);
    EXPECT_EQ(checkHeap().size(), 4u);
    memDynamicFree(a);
    EXPECT_EQ(headerOf(a)->size, 2176u);
    EXPECT_EQ(checkHeap().size(), 3u);
    memDynamicFree(c);
    std::vector<MemDynamicBlock*> blocks = checkHeap();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->size, MEMDYNAMIC_SIZE);
    // The rover followed the merges to the front.
    u8* d = allocCb(3, 1);
    EXPECT_EQ(d, heap + 32);

    u32 freeBefore = memDynamicGetFree();
    memDynamicFree(nullptr);
    memDynamicFree(d);
    memDynamicFree(d);                  // twice: ignored
    memDynamicFree(base + 64);          // outside the heap: ignored
    EXPECT_EQ(memDynamicGetFree(), freeBefore + 64);
    EXPECT_TRUE(s_purged.empty());
    checkHeap();
}

// Restarting the heap drops every block; owners of purgeable blocks are told first, in
// address order, so none is left with a dangling pointer.
TEST_F(MemDynamicTest, RestartTellsTheOwnersOfDroppedBlocks) {
    static void* held;
    memDynamicAlloc(500, MEMDYNAMIC_PERMANENT, nullptr, nullptr);
    allocCb(3, 100);
    held = memDynamicAlloc(2000, MEMDYNAMIC_PURGEABLE, &held, nullptr);
    s_ownerPtrs[5] = memDynamicAlloc(300, MEMDYNAMIC_PURGEABLE, &s_ownerIds[5], freeOwnPurge);
    allocCb(1, 50);
    ASSERT_NE(held, nullptr);

    memDynamicRestart();
    EXPECT_EQ(s_purged, (std::vector<int>{3, 5, 1}));
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(memDynamicGetFree(), MEMDYNAMIC_SIZE);
    EXPECT_EQ(memDynamicGetCapacity(), MEMDYNAMIC_SIZE);
    EXPECT_EQ(checkHeap().size(), 1u);
    EXPECT_EQ(memDynamicAlloc(10, MEMDYNAMIC_PERMANENT, nullptr, nullptr), heap + 32);
}

TEST_F(MemDynamicTest, LevelEndForgetsTheHeapUnlessRestarting) {
    u8* p = allocCb(0, 100);
    p[0] = 42;
    g_gameRestart = 1;
    memDynamicEnd();
    EXPECT_EQ(memDynamicGetBase(), heap);
    EXPECT_EQ(p[0], 42);
    EXPECT_EQ(headerOf(p)->type, MEMDYNAMIC_PURGEABLE);

    g_gameRestart = 0;
    memDynamicEnd();
    EXPECT_EQ(memDynamicGetBase(), nullptr);
    EXPECT_EQ(allocCb(1, 100), nullptr);
    memDynamicFree(p);  // harmless without a heap
    memDynamicRestart();
    EXPECT_EQ(memDynamicGetBase(), nullptr);
    EXPECT_TRUE(s_purged.empty());
}

// Random traffic: every live block keeps its contents and its owner's pointer until the
// owner is told, and the heap stays well formed.
TEST_F(MemDynamicTest, RandomTrafficKeepsBlocksIntact) {
    static u32 sizes[MAX_OWNERS];
    std::mt19937 rng(1234);
    for (int step = 0; step < 4000; ++step) {
        int id = static_cast<int>(rng() % MAX_OWNERS);
        if (s_ownerPtrs[id] && rng() % 3 == 0) {
            memDynamicFree(s_ownerPtrs[id]);
            s_ownerPtrs[id] = nullptr;
        } else if (!s_ownerPtrs[id]) {
            u32 size = 1 + rng() % (rng() % 8 == 0 ? 120000 : 6000);
            bool callback = rng() % 2;
            void* p = memDynamicAlloc(size, MEMDYNAMIC_PURGEABLE, callback ? static_cast<void*>(&s_ownerIds[id])
                                                                           : static_cast<void*>(&s_ownerPtrs[id]),
                                      callback ? freeOwnPurge : nullptr);
            ASSERT_NE(p, nullptr) << step;
            s_ownerPtrs[id] = p;
            sizes[id] = size;
            std::memset(p, id + 1, size);
        }
        for (int i = 0; i < MAX_OWNERS; ++i) {
            if (!s_ownerPtrs[i]) continue;
            const u8* p = static_cast<const u8*>(s_ownerPtrs[i]);
            ASSERT_EQ(headerOf(s_ownerPtrs[i])->type, MEMDYNAMIC_PURGEABLE) << "step " << step << " owner " << i;
            ASSERT_EQ(p[0], i + 1) << "step " << step << " owner " << i;
            ASSERT_EQ(p[sizes[i] - 1], i + 1) << "step " << step << " owner " << i;
            ASSERT_EQ(p[sizes[i] / 2], i + 1) << "step " << step << " owner " << i;
        }
        if (step % 50 == 0) {
            checkHeap();
            if (HasFailure()) return;
        }
    }
}

}  // namespace
