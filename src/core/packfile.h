// Pak archives: up to 25 open paks, held whole in memory or read from their file, looked up
// before loose files. Every file access of the game goes through here.
//
// Pak layout (little-endian): a 16-byte header, member data, the directory (one PakEntry
// per member) and the name table (NUL-terminated names) at the end of the file.
#pragma once
#include "core/mem.h"
#include "core/types.h"

constexpr u32 PAK_MAGIC = 0x4B433450;         // "P4CK" in file order
constexpr u32 PAK_MAX_DIRECTORY = 0x80000;    // bytes: at most 32,768 entries
constexpr i32 PAK_MAX_SLOTS = 25;
constexpr u32 PAK_NAME_COMPARE = 96;          // member names are compared over this many bytes
constexpr i32 PAK_COMPRESSED_SLACK = 256;     // added to the size of a compressed member
constexpr MemPeriod PAK_PERIOD_IMAGE = 4;     // a registered image that the pak layer does not own
constexpr i32 PAK_PERIOD_FREE = -1;

struct PakHeader {
    u8 magic[4];       // 'P', '4', 'C', 'K'
    u32 reserved;
    u32 directorySize; // a multiple of 16
    u32 nameTableSize;
};
static_assert(sizeof(PakHeader) == 16);

struct PakEntry {
    Ptr32<const char> name;  // in the file: offset from the directory start; a pointer once open
    u32 offset;              // data offset from the start of the pak
    u32 size;                // bytes of the member
    u32 storedSize;          // 0: stored plain; else the compressed size (unreadable here)
};
static_assert(sizeof(PakEntry) == 16);

struct PakSlot {
    i32 handle;         // file layer handle of a file-backed pak; -1 in memory or closed
    i32 entryCount;
    u8* image;          // the whole pak in memory; null for a file-backed pak
    PakEntry* directory;  // followed by the name table
    char* name;         // copy of the pak's name; null for a registered image
    i32 period;         // MemPeriod, PAK_PERIOD_IMAGE, or PAK_PERIOD_FREE
    u8* block;          // what this layer allocated last for the slot (image or directory)
};

// Kinds searched by a lookup.
constexpr u32 PAK_FIND_MEMORY = 1;
constexpr u32 PAK_FIND_FILE = 2;
constexpr u32 PAK_FIND_ANY = 3;

// ---- Opening ------------------------------------------------------------------------------
// The slot, or -1 when the pak is missing or malformed or no slot is free. A pak already
// open under this name gives its slot and reads nothing.
i32 packfileOpen(const char* name, i32 whole, MemPeriod period);
// Registers an image the caller keeps (its sizes are checked, its magic is not).
i32 packfileOpenImage(void* image, u32 length, MemPeriod period);
i32 packfileFindOpen(const char* name);

// ---- Members ------------------------------------------------------------------------------
// A new 64-byte aligned block holding the member, or null (logged) when no pak and no disk
// has it or its size is not positive; the size (or -1) through outSize when given. A member that cannot be read whole (a
// compressed one, one of a pak whose file is closed) gives null and -1, with a log line.
void* packfileLoad(const char* name, MemPeriod period, i32* outSize);
// Bytes read. A member of a pak is read from its image or its file (a compressed one reads
// as 0 bytes); anything else as a loose file, and a loose file that cannot be opened ends
// the process with a message naming it (exit status 1).
i32 packfileRead(const char* name, void* destination, u32 size);
// Bytes (+256 when compressed), or -1 when neither a pak nor the disk has the file.
i32 packfileGetSize(const char* name);
// The member in place inside a pak held in memory: null when none holds it, when it is
// compressed or when its offset is not a multiple of 16.
void* packfileGetMemoryPtr(const char* name);
i32 packfileStreamOpen(const char* name, u32 offset);
i32 packfileGetDiskPosition(const char* name);  // 0 on this platform
i32 packfileGetEntryCount(i32 slot);
void* packfileGetEntryData(i32 slot, i32 index);  // image + data offset; null outside memory paks
// The entry that a lookup finds (mask: PAK_FIND_*), recorded in the last-hit cache.
PakEntry* packfileFind(const char* name, u32 mask, i32* outSlot);

// ---- Closing ------------------------------------------------------------------------------
void packfileCloseSlot(i32 slot);
void packfileCloseAndFree(i32 slot);  // frees a local pak's memory (newest first), then closes
void packfileClosePeriod(MemPeriod period);
void packfileClearCache();
void packfileInit();

// ---- Level set-up -------------------------------------------------------------------------
void packfileOpenLevelPaks();
void packfileOpenDemoPaks();
void packfileCloseLevelFiles();

const PakSlot* packfileGetSlot(i32 slot);  // null outside 0 .. count - 1
i32 packfileGetSlotCount();
