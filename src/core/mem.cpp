#include "core/mem.h"

#include "core/gamesetup.h"
#include "core/lowmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Addresses are kept as 32-bit words: the buffer lies below 4 GiB.
struct MemState {
    u32 base;
    u32 size;
    u32 eternalCursor;
    u32 eternalEnd;
    u32 eternalFree;
    u32 levelCursor;
    u32 top;
    u32 localSp;        // lowest byte in use by local memory; the top when no block is live
    u32 sharedFree;     // localSp - levelCursor
};

static MemState s_mem;

// Under AddressSanitizer the buffer's free space is poisoned and every block is followed by
// a poisoned gap, so a read or write past a block (a loaded file, a table) is reported as
// it would be past a heap block; the bump allocator hides it otherwise.
#if defined(__SANITIZE_ADDRESS__)
#define MEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_ASAN 1
#endif
#endif
#ifdef MEM_ASAN
#include <sanitizer/asan_interface.h>
static constexpr u32 MEM_ASAN_GAP = 64;
static void memPoison(u32 from, u32 to) {
    if (to > from) ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(static_cast<uptr>(from)), to - from);
}
static void memUnpoison(u32 from, u64 bytes) {
    if (bytes) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(static_cast<uptr>(from)), bytes);
}
#else
static constexpr u32 MEM_ASAN_GAP = 0;
static void memPoison(u32, u32) {}
static void memUnpoison(u32, u64) {}
#endif

// The part of the game buffer that no level or local allocation has handed out since it
// was mapped: [s_untouchedLow, s_untouchedHigh) still reads zero, so a reset need not
// write it. Both stay 0 for any other buffer, which is zeroed whole.
static u32 s_untouchedLow;
static u32 s_untouchedHigh;

MemDisplayList g_memDisplayLists[MEM_DISPLAY_LIST_COUNT];

static u32 memAddr(const void* p) { return static_cast<u32>(reinterpret_cast<uptr>(p)); }
static u8* memPtr(u32 a) { return reinterpret_cast<u8*>(static_cast<uptr>(a)); }

// Sizes and cursors are rounded in 64 bits, so a size near the 32-bit limit cannot wrap
// into a small request or move a cursor backwards.
static u64 memRoundUp(u64 v, u64 align) { return (v + align - 1) & ~(align - 1); }

u8* memGameBuffer() {
    static u8* buffer;
    if (!buffer) {
        buffer = static_cast<u8*>(lowmemMap(MEM_BUFFER_SIZE, true));
        if (!buffer) {
            std::printf("mem: Cannot map %d bytes below 4 GiB\n", static_cast<int>(MEM_BUFFER_SIZE));
            std::exit(1);
        }
        s_untouchedLow = memAddr(buffer) + MEM_ETERNAL_SIZE;
        s_untouchedHigh = memAddr(buffer) + MEM_BUFFER_SIZE;
    }
    return buffer;
}

[[noreturn]] static void memAllocFail(MemPeriod period, u64 r, i64 freeBytes) {
    static const char* const names[] = {"local", "level", "eternal"};
    std::printf("memAlloc: Cannot allocate %lld bytes of %s memory - only %lld bytes free\n",
                static_cast<long long>(r), names[period], static_cast<long long>(freeBytes));
    if (period == MEM_LEVEL) memReport();
    std::exit(1);
}

// r: a multiple of 16.
static void* memAllocLocal(u64 r) {
    const u64 asked = r;
    r += MEM_ASAN_GAP;  // the gap lies above the block, below the block before it
    if (r + 16 > s_mem.sharedFree) memAllocFail(MEM_LOCAL, r, s_mem.sharedFree);
    s_mem.localSp -= static_cast<u32>(r + 16);
    s_mem.sharedFree -= static_cast<u32>(r + 16);
    if (s_mem.localSp < s_untouchedHigh) s_untouchedHigh = s_mem.localSp;
    memUnpoison(s_mem.localSp, 16 + asked);
    auto* header = reinterpret_cast<LocalMemHeader*>(memPtr(s_mem.localSp));
    header->tag0 = MEM_LOCAL_TAG0;
    header->tag1 = MEM_LOCAL_TAG1;
    header->size = static_cast<u32>(r);
    header->self = header;
    return memPtr(s_mem.localSp + 16);
}

namespace {
u32 s_memInits = 0;
}  // namespace
u32 memInitCount() { return s_memInits; }

void memInit(void* base, u32 size) {
    ++s_memInits;
    std::printf("mem: Initialising buffer at %08x, (%d bytes)\n", memAddr(base), static_cast<int>(size));
    s_mem.base = memAddr(base);
    s_mem.size = size;
    s_mem.eternalCursor = s_mem.base;
    s_mem.eternalEnd = s_mem.base + MEM_ETERNAL_SIZE;
    s_mem.eternalFree = MEM_ETERNAL_SIZE;
    s_mem.levelCursor = s_mem.base + MEM_ETERNAL_SIZE;
    s_mem.top = s_mem.base + size;
    s_mem.sharedFree = size - MEM_ETERNAL_SIZE;
    s_mem.localSp = s_mem.top;

    std::memset(g_memDisplayLists, 0, sizeof g_memDisplayLists);
    g_memDisplayLists[0].capacity = MEM_DISPLAY_LIST_SIZE0;
    g_memDisplayLists[1].capacity = MEM_DISPLAY_LIST_SIZE1;
    g_memDisplayLists[2].capacity = MEM_DISPLAY_LIST_SIZE2;
    memUnpoison(s_mem.base, size);
    memPoison(s_mem.base, s_mem.top);
    g_memDisplayLists[2].base = static_cast<u8*>(memAlloc(MEM_DISPLAY_LIST_SIZE2, MEM_ETERNAL));
    g_memDisplayLists[2].cursor = 0;
    std::printf("mem: Initialised\n");
}

void* memAlloc(u32 size, MemPeriod period) {
    u64 r = memRoundUp(size, 16);
    switch (period) {
    case MEM_LOCAL:
        return memAllocLocal(r);
    case MEM_LEVEL: {
        if (r > s_mem.sharedFree) memAllocFail(MEM_LEVEL, r, s_mem.sharedFree);  // an exact fit succeeds
        memUnpoison(s_mem.levelCursor, size);
        if (size && r + MEM_ASAN_GAP <= s_mem.sharedFree) r += MEM_ASAN_GAP;
        u8* p = memPtr(s_mem.levelCursor);
        s_mem.levelCursor += static_cast<u32>(r);
        s_mem.sharedFree -= static_cast<u32>(r);
        if (s_mem.levelCursor > s_untouchedLow) s_untouchedLow = s_mem.levelCursor;
        return p;
    }
    case MEM_ETERNAL: {
        if (r > s_mem.eternalFree) memAllocFail(MEM_ETERNAL, r, s_mem.eternalFree);
        memUnpoison(s_mem.eternalCursor, size);
        if (size && r + MEM_ASAN_GAP <= s_mem.eternalFree) r += MEM_ASAN_GAP;
        u8* p = memPtr(s_mem.eternalCursor);
        s_mem.eternalCursor += static_cast<u32>(r);
        s_mem.eternalFree -= static_cast<u32>(r);
        return p;
    }
    default:
        std::printf("memAlloc: Invalid period %d\n", static_cast<int>(period));
        return nullptr;
    }
}

// Raises a bump cursor to the alignment and takes the skipped bytes from its free count.
// A gap larger than what is free cannot be met; the message shows what would be left.
static void memAlignCursor(MemPeriod period, u32* cursor, u32* freeBytes, u32 align, u32 size) {
    u64 gap = memRoundUp(*cursor, align) - *cursor;
    if (gap > *freeBytes) memAllocFail(period, memRoundUp(size, 16), static_cast<i64>(*freeBytes) - static_cast<i64>(gap));
    *cursor += static_cast<u32>(gap);
    *freeBytes -= static_cast<u32>(gap);
}

void* memAllocAlign(u32 align, u32 size, MemPeriod period) {
    switch (period) {
    case MEM_ETERNAL:
        memAlignCursor(MEM_ETERNAL, &s_mem.eternalCursor, &s_mem.eternalFree, align, size);
        return memAlloc(size, MEM_ETERNAL);
    case MEM_LEVEL:
        memAlignCursor(MEM_LEVEL, &s_mem.levelCursor, &s_mem.sharedFree, align, size);
        return memAlloc(size, MEM_LEVEL);
    case MEM_LOCAL: {
        // Step down to the highest multiple of align strictly below the stack pointer (a
        // whole align when it is aligned already); the block ends there and starts on a
        // multiple of align. Its header counts the skipped bytes so memFree returns them.
        u64 g = memRoundUp(s_mem.localSp, align) - s_mem.localSp;
        u64 skip = align - g;
        u64 r = memRoundUp(size, align);
        if (skip + r + 16 > s_mem.sharedFree)
            memAllocFail(MEM_LOCAL, r, static_cast<i64>(s_mem.sharedFree) - static_cast<i64>(skip));
        s_mem.localSp -= static_cast<u32>(skip);
        s_mem.sharedFree -= static_cast<u32>(skip);
        void* p = memAllocLocal(r);
        reinterpret_cast<LocalMemHeader*>(memPtr(s_mem.localSp))->size += static_cast<u32>(skip);
        return p;
    }
    default:
        std::printf("memAllocAlign: Invalid period %d\n", static_cast<int>(period));
        return memAlloc(size, period);
    }
}

void memFree(void* p) {
    const u8* bytes = static_cast<const u8*>(p) - 16;
    const auto* header = reinterpret_cast<const LocalMemHeader*>(bytes);
    if (header->tag0 != MEM_LOCAL_TAG0 || header->tag1 != MEM_LOCAL_TAG1) {
        std::printf("memFree(0x%x) FAILED : not a local memory buffer\n", memAddr(p));
        std::printf("       Local mem header follows:\n");
        std::printf("%02x %02x %02x %02x  %02x %02x %02x %02x  (should be 'LOCALMEM')\n"
                    "%02x %02x %02x %02x  %02x %02x %02x %02x  (should be length, check)\n",
                    bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                    bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
        std::exit(1);
    }
    if (header->self.raw() != s_mem.localSp) {
        std::printf("memFree(0x%x) FAILED : local buffer not freed in reverse order %d\n", memAddr(p),
                    static_cast<int>(header->size));
        std::exit(1);
    }
    const u32 from = s_mem.localSp;
    s_mem.localSp += header->size + 16;
    s_mem.sharedFree += header->size + 16;
    memPoison(from, s_mem.localSp);
}

void memClearLocal() {
    std::printf("clearing local mem\n");
    s_mem.sharedFree += s_mem.top - s_mem.localSp;
    memPoison(s_mem.localSp, s_mem.top);
    s_mem.localSp = s_mem.top;
}

// Zeroes level and local memory, except what the buffer holds untouched since it was mapped.
static void memZeroLevelAndLocal() {
    const u32 from = s_mem.levelCursor, to = s_mem.top;
    const bool gameBuffer = s_untouchedHigh != 0 && from == memAddr(memGameBuffer()) + MEM_ETERNAL_SIZE &&
                            to == memAddr(memGameBuffer()) + MEM_BUFFER_SIZE;
    if (!gameBuffer || s_untouchedLow >= s_untouchedHigh) {
        std::memset(memPtr(from), 0, to - from);
        return;
    }
    std::memset(memPtr(from), 0, s_untouchedLow - from);
    std::memset(memPtr(s_untouchedHigh), 0, to - s_untouchedHigh);
}

void memReset() {
    s_mem.top = s_mem.base + s_mem.size;
    s_mem.levelCursor = s_mem.base + MEM_ETERNAL_SIZE;
    s_mem.sharedFree = s_mem.top - s_mem.levelCursor;
    memUnpoison(s_mem.levelCursor, s_mem.top - s_mem.levelCursor);
    memZeroLevelAndLocal();
    memPoison(s_mem.levelCursor, s_mem.top);
    std::printf("CLEARING LEVEL MEM\n");
    s_mem.localSp = s_mem.top;

    g_memDisplayLists[1].base = static_cast<u8*>(memAlloc(MEM_DISPLAY_LIST_SIZE1, MEM_LEVEL));
    g_memDisplayLists[1].cursor = 0;
    g_memDisplayLists[0].base = static_cast<u8*>(memAlloc(MEM_DISPLAY_LIST_SIZE0, MEM_LEVEL));
    g_memDisplayLists[0].cursor = 0;
}

void memRestart() {}

void memEnd() {
    std::printf("### memEnd()\n");
    if (!g_gameRestart) {
        std::printf("\t!restart\n");
        // No level or local allocation until the next memReset.
        s_mem.levelCursor = 0;
        s_mem.top = 0;
        s_mem.sharedFree = 0;
        s_mem.localSp = 0;
    }
}

void memReport() {
    std::printf("Period\tSize\tFree\n");
    std::printf("------------------------\n");
    std::printf("Level\t%dk\t%dk\n", static_cast<int>((s_mem.size - MEM_ETERNAL_SIZE) / 1024),
                static_cast<int>(s_mem.sharedFree / 1024));
    std::printf("Eternal\t%dk\t%dk\n", static_cast<int>(MEM_ETERNAL_SIZE / 1024),
                static_cast<int>(s_mem.eternalFree / 1024));
    std::printf("------------------------\n");
}

u32 memGetSharedFree() { return s_mem.sharedFree; }
u32 memGetEternalFree() { return s_mem.eternalFree; }
