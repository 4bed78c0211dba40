// The two per-frame arenas: memdb (two halves, what one frame allocates lives through the
// next) and memsb (emptied every frame).
#include "core/mem.h"

#include "core/gamesetup.h"

#include <cstdio>
#include <cstdlib>

struct MemArena {
    u8* start;      // memdb: the current half
    u8* other;      // memdb: the other half
    u8* cursor;
    u32 size;       // memdb: the size of one half
};

static MemArena s_db;
static MemArena s_sb;

alignas(64) static u8 s_dbStatic[2][MEM_ARENA_STATIC_SIZE];
alignas(64) static u8 s_sbStatic[MEM_ARENA_STATIC_SIZE];

static bool memIsStoryGame() { return g_gameSetupCurrent.gameMode == 2; }

static u64 memArenaRound(u64 v, u64 align) { return (v + align - 1) & ~(align - 1); }

// The arenas are sized for their users, yet a request past the end would write into
// whatever follows; it is treated like any other allocation that cannot be met.
static void* memArenaTake(MemArena* a, u64 r, const char* who) {
    u64 left = static_cast<u64>(a->start + a->size - a->cursor);
    if (a->cursor > a->start + a->size || r > left) {
        std::printf("%s: Cannot allocate %lld bytes of frame memory - only %lld bytes free\n", who,
                    static_cast<long long>(r),
                    static_cast<long long>(a->cursor > a->start + a->size ? 0 : left));
        std::exit(1);
    }
    u8* p = a->cursor;
    a->cursor += r;
    return p;
}

void memdbReset(u32 mode) {
    u32 half;
    switch (mode) {
    case 0:
        s_db.start = s_dbStatic[0];
        s_db.other = s_dbStatic[1];
        s_db.size = MEM_ARENA_STATIC_SIZE;
        break;
    case 1:
    case 2:
    case 3:
        half = mode == 1 ? 0x200000 : mode == 2 ? 0x73000 : memIsStoryGame() ? 0xAA000 : 0x180000;
        memClearLocal();
        s_db.start = static_cast<u8*>(memAlloc(2 * half, MEM_LOCAL));
        s_db.other = s_db.start + half;
        s_db.size = half;
        break;
    default:
        std::exit(0);
    }
    s_db.cursor = s_db.start;
    memReport();
}

void memdbFlip() {
    u8* half = s_db.start;
    s_db.start = s_db.other;
    s_db.other = half;
    s_db.cursor = s_db.start;
}

void* memdbAlloc(u32 size) { return memArenaTake(&s_db, memArenaRound(size, 16), "memdbAlloc"); }

// Local memory is not dropped here: memdbReset, which is always called first, did that.
void memsbReset(u32 mode) {
    switch (mode) {
    case 0:
        s_sb.start = s_sbStatic;
        s_sb.size = MEM_ARENA_STATIC_SIZE;
        break;
    case 1:
    case 2:
    case 3:
        s_sb.size = mode == 1 ? 0x200000 : mode == 2 ? 0x73000 : memIsStoryGame() ? 0x25800 : 0x180000;
        s_sb.start = static_cast<u8*>(memAlloc(s_sb.size, MEM_LOCAL));
        break;
    default:
        std::exit(0);
    }
    s_sb.other = nullptr;
    s_sb.cursor = s_sb.start;
    memReport();
}

void memsbFrameReset() { s_sb.cursor = s_sb.start; }

void* memsbAlloc(u32 size) { return memArenaTake(&s_sb, memArenaRound(size, 16), "memsbAlloc"); }

void* memsbAlloc64(u32 size) {
    s_sb.cursor = reinterpret_cast<u8*>(memArenaRound(reinterpret_cast<uptr>(s_sb.cursor), 64));
    return memArenaTake(&s_sb, memArenaRound(size, 64), "memsbAlloc64");
}

u32 memdbGetHalfSize() { return s_db.size; }
u8* memdbGetCurrentHalf() { return s_db.start; }
u32 memsbGetSize() { return s_sb.size; }
u8* memsbGetBuffer() { return s_sb.start; }
