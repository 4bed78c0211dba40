// Game memory: the one buffer and its three periods (eternal, level, local), the two
// per-frame arenas, the purgeable heap and the stream-block pool.
//
// Every message and the memory report go to standard output. An allocation that cannot be
// met ends the process with status 1; an unknown arena mode ends it with status 0.
#pragma once
#include "core/types.h"

// ---- The game buffer and its periods ---------------------------------------------------

constexpr u32 MEM_BUFFER_SIZE = 61440000;
constexpr u32 MEM_ETERNAL_SIZE = 0xA5000;     // the first 675,840 bytes (660 k)
constexpr u32 MEM_LOCAL_TAG0 = 0x41434F4C;    // "LOCA" in memory order
constexpr u32 MEM_LOCAL_TAG1 = 0x4D454D4C;    // "LMEM"

// 0 local (a stack from the top, freed in reverse order), 1 level (dropped at each new
// level), 2 eternal (lives for the run). Any other value is invalid.
typedef u32 MemPeriod;
constexpr MemPeriod MEM_LOCAL = 0;
constexpr MemPeriod MEM_LEVEL = 1;
constexpr MemPeriod MEM_ETERNAL = 2;

// Sits immediately below every local block; the block starts right after it.
struct LocalMemHeader {
    u32 tag0;               // MEM_LOCAL_TAG0
    u32 tag1;               // MEM_LOCAL_TAG1
    u32 size;               // rounded size, plus the alignment gap of an aligned block
    Ptr32<LocalMemHeader> self;
};
static_assert(sizeof(LocalMemHeader) == 16);

// The drawing layer's three recording buffers: 0 and 1 are taken from level memory at
// every level reset, 2 from eternal memory once at start-up.
constexpr int MEM_DISPLAY_LIST_COUNT = 3;
constexpr u32 MEM_DISPLAY_LIST_SIZE0 = 1048576;
constexpr u32 MEM_DISPLAY_LIST_SIZE1 = 204800;
constexpr u32 MEM_DISPLAY_LIST_SIZE2 = 102400;
struct MemDisplayList {
    u8* base;
    u32 capacity;           // bytes
    u32 cursor;             // the drawing layer's write cursor
};
extern MemDisplayList g_memDisplayLists[MEM_DISPLAY_LIST_COUNT];

// The program's one buffer of MEM_BUFFER_SIZE bytes, mapped below 4 GiB on first use.
u8* memGameBuffer();

void memInit(void* base, u32 size);   // start-up only
// How many times memInit has run: eternal blocks taken before the latest start are gone
// (a start-up runs it once; the tests start the game many times in one process).
u32 memInitCount();
void* memAlloc(u32 size, MemPeriod period);                  // 16-byte aligned, size rounded up to 16
void* memAllocAlign(u32 align, u32 size, MemPeriod period);  // align: a power of two, at least 16
void memFree(void* p);                // the most recent live local block only
void memClearLocal();                 // drops every live local block
void memReset();                      // new level: empties and zeroes level and local memory
void memRestart();                    // restart of the same level: level memory is kept
void memEnd();                        // level end
void memReport();

// Free bytes: level and local memory share one count.
u32 memGetSharedFree();
u32 memGetEternalFree();

// ---- Per-frame arenas ------------------------------------------------------------------
// memdb keeps what one frame allocates through the next frame (two halves); memsb is
// emptied every frame. Modes, always set as a pair with memdb first:
//   0 static buffers of 10,240 bytes, 1 front end (2 MiB each), 2 (471,040),
//   3 (1,572,864; in a story game memdb 696,320 and memsb 153,600), all from local memory.

constexpr u32 MEMDB_FRONTEND = 1;
constexpr u32 MEMSB_FRONTEND = 1;
constexpr u32 MEM_ARENA_STATIC_SIZE = 10240;

void memdbReset(u32 mode);            // drops all local memory first (modes 1 to 3)
void memdbFlip();                     // start of frame: the other half becomes current, empty
void* memdbAlloc(u32 size);           // size rounded up to 16
void memsbReset(u32 mode);
void memsbFrameReset();               // start of frame
void* memsbAlloc(u32 size);           // size rounded up to 16
void* memsbAlloc64(u32 size);         // 64-byte aligned, size rounded up to 64

// Arena state, for the report and for tests.
u32 memdbGetHalfSize();
u8* memdbGetCurrentHalf();
u32 memsbGetSize();
u8* memsbGetBuffer();

// ---- Purgeable heap --------------------------------------------------------------------
// 0x80000 bytes of level memory: permanent blocks at the front (level set-up only), then a
// ring of purgeable blocks evicted in address order from the rover when room is needed.

constexpr u32 MEMDYNAMIC_SIZE = 0x80000;
constexpr u32 MEMDYNAMIC_FREE = 0;
constexpr u32 MEMDYNAMIC_PURGEABLE = 1;
constexpr u32 MEMDYNAMIC_PERMANENT = 2;

// Told that its purgeable block is being evicted; it may free the block itself.
typedef void (*MemDynamicPurgeFn)(void* owner);

struct MemDynamicBlock {                // in front of every block; the user's memory follows
    u32 type;                           // MEMDYNAMIC_FREE, _PURGEABLE or _PERMANENT
    u32 size;                           // header included, a multiple of 64
    u32 prevSize;                       // 0 for the first block of the purgeable region
    Ptr32<void> owner;                  // callback argument, or the address of the owner's pointer
    Fn32<MemDynamicPurgeFn> purge;
    u32 pad[3];
};
static_assert(sizeof(MemDynamicBlock) == 32);

void memDynamicReset();                 // new level: takes the heap from level memory
void memDynamicResetSized(u32 bytes);   // the same with a heap of another size (benchmarks)
void memDynamicRestart();               // restart: every block goes; owners of purgeable blocks are told
void memDynamicEnd();                   // level end: forgets the heap unless the level restarts
// type 1 purgeable, 2 permanent. On eviction, purge(owner) is called when given; otherwise a
// non-null owner is the address of the owner's pointer, and 4 zero bytes are written there
// (enough for a Ptr32 field, and for a native pointer since heap addresses lie below 4 GiB).
// Null when the request cannot be met.
void* memDynamicAlloc(u32 size, u32 type, void* owner, MemDynamicPurgeFn purge);
void memDynamicFree(void* p);           // purgeable blocks only; null and free blocks are ignored

u32 memDynamicGetFree();                // free bytes in total
u32 memDynamicGetCapacity();            // the heap less its permanent blocks
u8* memDynamicGetBase();

// ---- Stream-block pool -----------------------------------------------------------------
// Equal blocks for streamed data. The slot callback answers code 1 (may the block be taken
// from you?) and code 0 (give it up if you can at all) with non-zero to agree; code 2 tells
// the owner that the block is being released.

constexpr u32 MEMSTREAMBLOCK_ASK_TAKE = 1;
constexpr u32 MEMSTREAMBLOCK_ASK_GIVE_UP = 0;
constexpr u32 MEMSTREAMBLOCK_RELEASE = 2;

typedef u32 (*MemStreamBlockFn)(void* block, i32 index, u32 user, u32 code);

struct StreamBlockSlot {
    Ptr32<u8> block;
    u32 user;
    u32 inUse;
    Fn32<MemStreamBlockFn> callback;
};
static_assert(sizeof(StreamBlockSlot) == 16);

void memstreamblockReset();                           // new level: no pool
void memstreamblockCreate(u32 count, u32 blockSize);  // from level memory; every slot released
// The slot index, or -1 with *out null when every owner refuses.
i32 memstreamblockAlloc(void** out, MemStreamBlockFn callback, u32 user);
// n contiguous slots (their blocks follow each other): the first index, or -1 with *out null.
i32 memstreamblockAllocRun(void** out, MemStreamBlockFn callback, u32 user, i32 n);
void memstreamblockFree(void* block);
void memstreamblockRestart();                         // releases every slot in use (code 2)
u32 memstreamblockGetBlockSize();
u32 memstreamblockGetCount();
