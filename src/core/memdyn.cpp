// The purgeable heap: permanent blocks at the front, then a ring of purgeable blocks. The
// rover always rests on a free block after an allocation; when room is needed, blocks are
// evicted in address order from the rover, around the ring, so the blocks that follow the
// newest allocation go first.
#include "core/mem.h"

#include "core/gamesetup.h"

#include <cstring>

constexpr int MEMDYNAMIC_SEARCH_STEPS = 20;

struct MemDynamicHeap {
    u8* base;                  // null while there is no heap
    u8* end;
    MemDynamicBlock* purgeStart;   // the first block after the permanent ones
    MemDynamicBlock* rover;        // where the next allocation looks first
    MemDynamicBlock* evictStart;   // during a search for room: where eviction starts
    u32 freeTotal;
    u32 capacity;              // the heap less its permanent blocks
};

static MemDynamicHeap s_heap;

static MemDynamicBlock* memDynamicAt(u8* p) { return reinterpret_cast<MemDynamicBlock*>(p); }
static u8* memDynamicBytes(MemDynamicBlock* b) { return reinterpret_cast<u8*>(b); }
static MemDynamicBlock* memDynamicNext(MemDynamicBlock* b) { return memDynamicAt(memDynamicBytes(b) + b->size); }

// The next block of the ring: from the heap's end back to the purgeable start.
static MemDynamicBlock* memDynamicRingNext(MemDynamicBlock* b) {
    MemDynamicBlock* n = memDynamicNext(b);
    return memDynamicBytes(n) >= s_heap.end ? s_heap.purgeStart : n;
}

static void memDynamicSetFree(MemDynamicBlock* b, u32 size, u32 prevSize) {
    b->type = MEMDYNAMIC_FREE;
    b->size = size;
    b->prevSize = prevSize;
    b->owner = nullptr;
    b->purge = nullptr;
}

// Frees a purgeable block and merges it with free neighbours. Pointers to a block that
// merges away (the rover, the eviction start) move to the block that absorbs it.
static void memDynamicFreeBlock(MemDynamicBlock* b) {
    if (b->type != MEMDYNAMIC_PURGEABLE) return;
    b->type = MEMDYNAMIC_FREE;
    b->owner = nullptr;
    b->purge = nullptr;
    s_heap.freeTotal += b->size;

    MemDynamicBlock* next = memDynamicNext(b);
    if (memDynamicBytes(next) < s_heap.end && next->type == MEMDYNAMIC_FREE) {
        if (s_heap.rover == next) s_heap.rover = b;
        if (s_heap.evictStart == next) s_heap.evictStart = b;
        b->size += next->size;
    }
    if (b->prevSize != 0) {
        MemDynamicBlock* prev = memDynamicAt(memDynamicBytes(b) - b->prevSize);
        if (prev->type == MEMDYNAMIC_FREE) {
            if (s_heap.rover == b) s_heap.rover = prev;
            if (s_heap.evictStart == b) s_heap.evictStart = prev;
            prev->size += b->size;
            b = prev;
        }
    }
    MemDynamicBlock* after = memDynamicNext(b);
    if (memDynamicBytes(after) < s_heap.end) after->prevSize = b->size;
}

// Tells the owner, then frees the block unless the owner's callback did so. The rover
// ends on the free block that holds the purged space.
static void memDynamicPurge(MemDynamicBlock* b) {
    s_heap.rover = b;
    if (b->type != MEMDYNAMIC_FREE) {
        if (b->purge) b->purge(b->owner.get());
        else if (b->owner) *static_cast<u32*>(b->owner.get()) = 0;
    }
    memDynamicFreeBlock(b);
}

static bool memDynamicFits(const MemDynamicBlock* b, u64 need) {
    return b->type == MEMDYNAMIC_FREE && b->size >= need;
}

// Leaves the rover on a free block of at least `need` bytes: first a bounded search for an
// existing hole, then eviction from where the rover stood, one block per round.
static bool memDynamicMakeRoom(u64 need) {
    s_heap.evictStart = s_heap.rover;
    int steps = 0;
    for (;;) {
        for (;;) {
            s_heap.rover = memDynamicRingNext(s_heap.rover);
            if (s_heap.rover != s_heap.evictStart && memDynamicFits(s_heap.rover, need)) {
                s_heap.evictStart = nullptr;
                return true;
            }
            ++steps;
            if (steps >= MEMDYNAMIC_SEARCH_STEPS || s_heap.freeTotal < need || s_heap.rover == s_heap.evictStart) break;
        }
        MemDynamicBlock* victim = s_heap.evictStart;
        while (victim->type == MEMDYNAMIC_FREE) {
            victim = memDynamicRingNext(victim);
            if (victim == s_heap.evictStart) {  // nothing left to evict
                s_heap.rover = victim;
                s_heap.evictStart = nullptr;
                return memDynamicFits(victim, need);
            }
        }
        memDynamicPurge(victim);
        if (memDynamicFits(s_heap.rover, need)) {
            s_heap.evictStart = nullptr;
            return true;
        }
    }
}

static void memDynamicSetUp() {
    const u32 size = static_cast<u32>(s_heap.end - s_heap.base);
    std::memset(s_heap.base, 0, size);
    s_heap.purgeStart = s_heap.rover = memDynamicAt(s_heap.base);
    s_heap.evictStart = nullptr;
    s_heap.freeTotal = s_heap.capacity = size;
    memDynamicSetFree(s_heap.rover, size, 0);
}

void memDynamicReset() { memDynamicResetSized(MEMDYNAMIC_SIZE); }

void memDynamicResetSized(u32 bytes) {
    // The previous level's heap went with its level memory.
    s_heap = MemDynamicHeap{};
    bytes &= ~63u;
    s_heap.base = static_cast<u8*>(memAllocAlign(64, bytes, MEM_LEVEL));
    s_heap.end = s_heap.base + bytes;
    memDynamicSetUp();
}

void memDynamicRestart() {
    if (!s_heap.base) return;
    // Owners of purgeable blocks are told before the heap is wiped, so none keeps a
    // pointer into it. Permanent blocks have no owner; their users take them again.
    MemDynamicBlock* b = s_heap.purgeStart;
    while (memDynamicBytes(b) < s_heap.end) {
        if (b->type == MEMDYNAMIC_PURGEABLE) {
            memDynamicPurge(b);
            b = s_heap.rover;
        }
        b = memDynamicNext(b);
    }
    memDynamicSetUp();
}

void memDynamicEnd() {
    if (!g_gameRestart) s_heap = MemDynamicHeap{};
}

void* memDynamicAlloc(u32 size, u32 type, void* owner, MemDynamicPurgeFn purge) {
    if (!s_heap.base) return nullptr;
    u64 need = (static_cast<u64>(size) + 32 + 63) & ~u64{63};
    MemDynamicBlock* b = s_heap.rover;

    if (type == MEMDYNAMIC_PERMANENT) {
        // Permanent blocks stack up at the front before any purgeable block exists.
        if (b != s_heap.purgeStart || b->type != MEMDYNAMIC_FREE || need + 32 > b->size) return nullptr;
        u32 rest = b->size - static_cast<u32>(need);
        b->type = MEMDYNAMIC_PERMANENT;
        b->size = static_cast<u32>(need);
        b->prevSize = 0;
        b->owner = nullptr;
        b->purge = nullptr;
        s_heap.purgeStart = s_heap.rover = memDynamicNext(b);
        s_heap.freeTotal -= static_cast<u32>(need);
        s_heap.capacity -= static_cast<u32>(need);
        memDynamicSetFree(s_heap.rover, rest, 0);
        MemDynamicBlock* after = memDynamicNext(s_heap.rover);
        if (memDynamicBytes(after) < s_heap.end) after->prevSize = rest;
        return memDynamicBytes(b) + 32;
    }
    if (type != MEMDYNAMIC_PURGEABLE) return nullptr;

    if (!memDynamicFits(b, need)) {
        if (need > s_heap.capacity) return nullptr;
        if (!memDynamicMakeRoom(need)) return nullptr;
        b = s_heap.rover;
    }
    u32 blockSize = b->size;
    bool whole = blockSize - need < 32;
    u32 taken = whole ? blockSize : static_cast<u32>(need);
    b->type = MEMDYNAMIC_PURGEABLE;
    b->size = taken;
    b->owner = owner;
    b->purge = purge;
    s_heap.freeTotal -= taken;

    MemDynamicBlock* next = memDynamicNext(b);
    if (memDynamicBytes(next) >= s_heap.end) {
        s_heap.rover = s_heap.purgeStart;
        // A block that fills the whole ring is not evicted to make room for nothing: the
        // rover stays on it, and the next request evicts it.
        if (s_heap.rover->type != MEMDYNAMIC_FREE && s_heap.rover != b) memDynamicMakeRoom(0);
    } else if (whole) {
        s_heap.rover = next;
        memDynamicMakeRoom(0);
    } else {
        s_heap.rover = next;
        memDynamicSetFree(next, blockSize - taken, taken);
        MemDynamicBlock* after = memDynamicNext(next);
        if (memDynamicBytes(after) < s_heap.end) after->prevSize = next->size;
    }
    return memDynamicBytes(b) + 32;
}

void memDynamicFree(void* p) {
    if (!p || !s_heap.base) return;
    u8* header = static_cast<u8*>(p) - 32;
    if (header < memDynamicBytes(s_heap.purgeStart) || header >= s_heap.end) return;
    memDynamicFreeBlock(memDynamicAt(header));
}

u32 memDynamicGetFree() { return s_heap.freeTotal; }
u32 memDynamicGetCapacity() { return s_heap.capacity; }
u8* memDynamicGetBase() { return s_heap.base; }
