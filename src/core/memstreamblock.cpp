// The stream-block pool: equal blocks for streamed data, where a user that needs a block
// may take one from an owner that agrees to give it up.
#include "core/mem.h"

#include <cstdio>
#include <cstring>

struct MemStreamBlockPool {
    u32 count;
    u32 blockSize;
    u8* blocks;                 // count x blockSize bytes, 64-byte aligned; slot i's block at i x blockSize
    StreamBlockSlot* slots;
};

static MemStreamBlockPool s_pool;

void memstreamblockReset() { s_pool = MemStreamBlockPool{}; }

void memstreamblockCreate(u32 count, u32 blockSize) {
    // Count and size come from level data: a pool whose size does not fit 32 bits is
    // refused outright rather than made from a wrapped size.
    u64 bytes = static_cast<u64>(count) * blockSize;
    u64 slotBytes = static_cast<u64>(count) * sizeof(StreamBlockSlot);
    if (bytes > 0xFFFFFFFFu || slotBytes > 0xFFFFFFFFu) {
        std::printf("memstreamblockCreate: Cannot make %u blocks of %u bytes\n", count, blockSize);
        memstreamblockReset();
        return;
    }
    s_pool.blocks = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(bytes), MEM_LEVEL));
    s_pool.slots = static_cast<StreamBlockSlot*>(memAlloc(static_cast<u32>(slotBytes), MEM_LEVEL));
    std::memset(s_pool.slots, 0, slotBytes);
    s_pool.count = count;
    s_pool.blockSize = blockSize;
    for (u32 i = 0; i < count; ++i) s_pool.slots[i].block = s_pool.blocks + static_cast<uptr>(i) * blockSize;
    memstreamblockRestart();
}

static i32 memstreamblockTake(i32 index, void** out, MemStreamBlockFn callback, u32 user) {
    StreamBlockSlot& slot = s_pool.slots[index];
    slot.inUse = 1;
    slot.callback = callback;
    slot.user = user;
    if (out) *out = slot.block.get();
    return index;
}

// An owner that answers non-zero has already let the block go: it gets no release call.
static i32 memstreamblockAsk(u32 code, void** out, MemStreamBlockFn callback, u32 user) {
    for (u32 i = 0; i < s_pool.count; ++i) {
        StreamBlockSlot& slot = s_pool.slots[i];
        if (slot.callback && slot.callback(slot.block.get(), static_cast<i32>(i), slot.user, code))
            return memstreamblockTake(static_cast<i32>(i), out, callback, user);
    }
    return -1;
}

i32 memstreamblockAlloc(void** out, MemStreamBlockFn callback, u32 user) {
    for (u32 i = 0; i < s_pool.count; ++i)
        if (!s_pool.slots[i].inUse) return memstreamblockTake(static_cast<i32>(i), out, callback, user);
    i32 index = memstreamblockAsk(MEMSTREAMBLOCK_ASK_TAKE, out, callback, user);
    if (index < 0) index = memstreamblockAsk(MEMSTREAMBLOCK_ASK_GIVE_UP, out, callback, user);
    if (index < 0 && out) *out = nullptr;
    return index;
}

i32 memstreamblockAllocRun(void** out, MemStreamBlockFn callback, u32 user, i32 n) {
    // A run of nothing or one longer than the pool has no place in it.
    if (n > 0 && static_cast<u32>(n) <= s_pool.count) {
        u32 last = s_pool.count - static_cast<u32>(n);
        for (u32 s = 0; s <= last; ++s) {
            u32 k = 0;
            while (k < static_cast<u32>(n) && !s_pool.slots[s + k].inUse) ++k;
            if (k < static_cast<u32>(n)) {
                s += k;  // no run can start at or before the slot in use
                continue;
            }
            for (k = 1; k < static_cast<u32>(n); ++k) memstreamblockTake(static_cast<i32>(s + k), nullptr, callback, user);
            return memstreamblockTake(static_cast<i32>(s), out, callback, user);
        }
    }
    if (out) *out = nullptr;
    return -1;
}

void memstreamblockFree(void* block) {
    for (u32 i = 0; i < s_pool.count; ++i) {
        StreamBlockSlot& slot = s_pool.slots[i];
        if (slot.block.get() != block) continue;
        if (slot.inUse) {
            if (slot.callback) slot.callback(block, static_cast<i32>(i), slot.user, MEMSTREAMBLOCK_RELEASE);
            slot.inUse = 0;
            slot.callback = nullptr;
        }
        return;
    }
}

void memstreamblockRestart() {
    for (u32 i = 0; i < s_pool.count; ++i) {
        StreamBlockSlot& slot = s_pool.slots[i];
        if (!slot.inUse) continue;
        if (slot.callback) slot.callback(slot.block.get(), static_cast<i32>(i), slot.user, MEMSTREAMBLOCK_RELEASE);
        slot.inUse = 0;
    }
}

u32 memstreamblockGetBlockSize() { return s_pool.blockSize; }
u32 memstreamblockGetCount() { return s_pool.count; }
