/*
 * Keeps a table of open paks and answers requests for named files from it, turning to loose files
 * when no pak has the name. Opening a pak checks its header and directory, turns the stored name
 * offsets into pointers and then marks the slot as in use. Loads, size queries and stream opens go
 * through one lookup, which tries the pak of the last hit first and then the others in slot order.
 * That last-hit record points into a slot's directory, so opening and closing a slot both clear
 * it. Level set-up empties the table first, and the order in which it opens paks becomes their
 * search order.
 */
#include "core/packfile.h"
#include "core/bytes.h"

#include "core/bootprogress.h"
#include "core/file.h"
#include "core/gamesetup.h"
#include "host/win.h"
#include "platform/win32_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

PakSlot s_slots[PAK_MAX_SLOTS];
// One past the highest slot handed out, not the number of open paks. Closing a slot leaves a hole
// below the count, so the numbers of the other slots stay good.
i32 s_slotCount = 0;

// The entry points into the directory of its slot, so the record must not outlive that directory.
struct PakCache {
    PakEntry* entry;
    i32 slot;  // -1 when none
} s_cache = {nullptr, -1};

// packfileGetSize adds the slack of 256 to a compressed member: the largest size let through,
// 0x7FFFFEFF, then gives exactly 0x7FFFFFFF.
constexpr i32 PAK_MAX_MEMBER_SIZE = 0x7FFFFFFF - PAK_COMPRESSED_SLACK;  // sizes stay positive i32

// A pak whose file was closed by packfileCloseLevelFiles still passes: its directory is kept and
// its members are still found.
bool slotValid(i32 slot) { return slot >= 0 && slot < s_slotCount && s_slots[slot].period != PAK_PERIOD_FREE; }
// Judged by the image and not by the handle, so a file-backed pak keeps its kind after its file is
// closed.
u32 slotKind(const PakSlot& s) { return s.image ? PAK_FIND_MEMORY : PAK_FIND_FILE; }

// Closes no file and frees no memory; the caller deals with both before the pointers are lost
// here.
void slotClear(PakSlot* s) {
    *s = PakSlot{};
    // Zero would count as an open handle in slotCloseFile, so an empty slot needs -1.
    s->handle = -1;
    s->period = PAK_PERIOD_FREE;
}

// The first closed slot, else the next new one; -1 when all 25 are counted and in use.
i32 slotFree() {
    for (i32 i = 0; i < s_slotCount; ++i)
        if (s_slots[i].period == PAK_PERIOD_FREE) return i;
    return s_slotCount < PAK_MAX_SLOTS ? s_slotCount : -1;
}

// The slot still reads as free after this. It counts as in use once the opener sets its period,
// which happens after all checks have passed.
void slotClaim(i32 slot) {
    if (slot == s_slotCount) ++s_slotCount;
    slotClear(&s_slots[slot]);
}

// The header's sizes must describe a directory and a name table that fit in the file
// after the header.
bool pakHeaderFits(const PakHeader& h, u32 fileSize, bool checkMagic) {
    if (checkMagic && (h.magic[0] != 'P' || h.magic[1] != '4' || h.magic[2] != 'C' || h.magic[3] != 'K')) return false;
    // The limit of 0x80000 bytes is 32,768 entries of 16 bytes.
    if (h.directorySize > PAK_MAX_DIRECTORY || h.directorySize % sizeof(PakEntry) != 0) return false;
    // Summed in 64 bits: a directory of 16 bytes with a name table of 0xFFFFFFF0 would wrap to 16
    // in 32 bits and seem to fit. Passing here also means that directory plus name table cannot
    // wrap in the callers.
    return u64{sizeof(PakHeader)} + h.directorySize + h.nameTableSize <= fileSize;
}

// A pak held whole keeps its directory in place, where the entries are read and relocated
// as PakEntry records: the directory must start on a 4-byte boundary of the image.
bool pakDirectoryAligned(u32 length, u32 tableSize) { return (length - tableSize) % alignof(PakEntry) == 0; }
constexpr const char* PAK_MISALIGNED = "its directory does not start on a 4-byte boundary";

// Every name must start inside the name table and end there; every member must lie
// between the header and the directory.
bool pakDirectoryFits(const u8* directory, u32 directorySize, u32 nameTableSize, u32 fileSize) {
    const u32 tableEnd = directorySize + nameTableSize;
    // Cannot go below zero, because pakHeaderFits has already passed for the same sizes; call that
    // first.
    const u64 dataEnd = u64{fileSize} - tableEnd;
    for (u32 at = 0; at < directorySize; at += sizeof(PakEntry)) {
        const u8* e = directory + at;
        u32 nameOffset = bytesRead<u32>(e), offset = bytesRead<u32>(e + 4), size = bytesRead<u32>(e + 8), stored = bytesRead<u32>(e + 12);
        // Name offsets count from the directory start. With two entries (32 bytes) and a name
        // table of 20, the range is 32 to 51.
        if (nameOffset < directorySize || nameOffset >= tableEnd) return false;
        // The NUL must lie inside the table, so that later string compares on the name stop there.
        if (!std::memchr(directory + nameOffset, 0, tableEnd - nameOffset)) return false;
        if (size > static_cast<u32>(PAK_MAX_MEMBER_SIZE)) return false;
        // A compressed member takes up its stored size in the pak: at offset 16 with size 100 and
        // stored size 40 it covers bytes 16 to 55.
        u64 span = stored ? stored : size;
        if (offset < sizeof(PakHeader) || offset + span > dataEnd) return false;
    }
    return true;
}

// Overwrites each name offset with a pointer, inside the directory memory itself. It must run once
// per directory and after pakDirectoryFits: a second run would take the pointers for offsets.
void pakRelocate(PakSlot* s, u8* directory, u32 directorySize) {
    s->directory = reinterpret_cast<PakEntry*>(directory);
    s->entryCount = static_cast<i32>(directorySize / sizeof(PakEntry));
    for (i32 i = 0; i < s->entryCount; ++i) s->directory[i].name = reinterpret_cast<const char*>(directory + s->directory[i].name.raw());
}

// A linear search in directory order, so the first of two equal names wins. Names that agree over
// the first 96 characters count as equal.
PakEntry* slotSearch(i32 slot, const char* name) {
    PakSlot& s = s_slots[slot];
    for (i32 i = 0; i < s.entryCount; ++i)
        if (std::strncmp(s.directory[i].name, name, PAK_NAME_COMPARE) == 0) return &s.directory[i];
    return nullptr;
}

// Leaves the directory and image alone. The handle becomes -1, so a second call does nothing.
void slotCloseFile(PakSlot* s) {
    if (s->handle >= 0) fileClose(s->handle);
    s->handle = -1;
}

// Files are closed before the slots are cleared, since clearing loses the handles. Paks of all
// periods go, MEM_ETERNAL ones too, and their memory is not handed back here.
void tableClear() {
    for (i32 i = 0; i < s_slotCount; ++i) slotCloseFile(&s_slots[i]);
    for (PakSlot& s : s_slots) slotClear(&s);
    s_slotCount = 0;
    packfileClearCache();
}

// A failed open gives its slot back; local memory is handed back newest first so that
// the local stack stays balanced.
i32 pakOpenFailed(i32 slot, i32 handle, u8* block, MemPeriod period, const char* name, const char* why = nullptr) {
    // The handle comes in as an argument because the slot does not hold it until the open has
    // succeeded.
    if (handle >= 0) fileClose(handle);
    PakSlot* s = &s_slots[slot];
    if (period == MEM_LOCAL) {
        // The name was allocated before the block, so the block is freed first.
        if (block) memFree(block);
        if (s->name) memFree(s->name);
    }
    slotClear(s);
    if (why) logPrintf("packfileOpen: \"%s\" is not a valid pak (%s)\n", name, why);
    else logPrintf("packfileOpen: \"%s\" is not a valid pak\n", name);
    return -1;
}

}  // namespace

// ---- Opening ------------------------------------------------------------------------------

i32 packfileOpen(const char* name, i32 whole, MemPeriod period) {
    if (!name) return -1;
    i32 open = packfileFindOpen(name);
    // An open pak is returned as it is: whole and period have no effect then, even if it was
    // opened with other values.
    if (open >= 0) return open;
    i32 handle = fileOpen(name, FILE_MODE_READ);
    if (handle < 0) return -1;
    i32 slot = slotFree();
    if (slot < 0) {
        fileClose(handle);
        return -1;
    }
    // Mode 0 of fileSeek measures back from the end of the file and mode 1 from its start, so this
    // gives the file's size.
    i32 end = fileSeek(handle, 0, 0);
    u32 fileSize = end > 0 ? static_cast<u32>(end) : 0;

    slotClaim(slot);
    PakSlot* s = &s_slots[slot];
    size_t nameLength = std::strlen(name);
    // The name is allocated before the block; pakOpenFailed and packfileCloseAndFree rely on that
    // order.
    s->name = static_cast<char*>(memAlloc(static_cast<u32>(nameLength + 1), period));
    std::memcpy(s->name, name, nameLength + 1);

    PakHeader header{};
    fileSeek(handle, 0, 1);
    if (fileRead(handle, &header, sizeof header) != static_cast<i32>(sizeof header) ||
        !pakHeaderFits(header, fileSize, true))
        return pakOpenFailed(slot, handle, nullptr, period, name);
    u32 tableSize = header.directorySize + header.nameTableSize;
    u8* block;
    u8* directory;
    // The image will start on a 64-byte boundary, so the directory's position in the file decides
    // its alignment: 1000 bytes with a table of 98 puts it at 902, which is refused. A directory
    // read by itself starts its own aligned block and needs no such check.
    if (whole && !pakDirectoryAligned(fileSize, tableSize))
        return pakOpenFailed(slot, handle, nullptr, period, name, PAK_MISALIGNED);
    if (whole) {
        block = static_cast<u8*>(memAllocAlign(64, fileSize, period));
        fileSeek(handle, 0, 1);
        if (fileRead(handle, block, fileSize) != static_cast<i32>(fileSize))
            return pakOpenFailed(slot, handle, block, period, name);
        directory = block + fileSize - tableSize;
    } else {
        block = static_cast<u8*>(memAllocAlign(64, tableSize, period));
        // Moves to tableSize bytes before the end: a table of 96 in a file of 1000 starts at 904.
        // The header lies before the table, so a position of 0 or less means failure.
        if (fileSeek(handle, static_cast<i32>(tableSize), 0) <= 0 ||
            fileRead(handle, block, tableSize) != static_cast<i32>(tableSize))
            return pakOpenFailed(slot, handle, block, period, name);
        directory = block;
    }
    // Must come before pakRelocate, which adds the name offsets to the directory address without
    // checking them.
    if (!pakDirectoryFits(directory, header.directorySize, header.nameTableSize, fileSize))
        return pakOpenFailed(slot, handle, block, period, name);

    // From here on slotValid accepts the slot.
    s->period = static_cast<i32>(period);
    s->block = block;
    pakRelocate(s, directory, header.directorySize);
    if (whole) {
        // Setting the image makes this a memory pak. All its bytes are loaded, so the file is no
        // longer needed.
        s->image = block;
        fileClose(handle);
        s->handle = -1;
    } else {
        s->handle = handle;
    }
    // Without a recorded hit the next lookup starts at slot 0, so a pak placed in a reused low
    // slot gets its turn.
    packfileClearCache();
    return slot;
}

// The slot gets neither a name nor a block: packfileFindOpen cannot find the image, and
// packfileCloseAndFree does not free it. The image must be writable, since its name offsets are
// relocated in place, and must stay alive while the slot is open.
i32 packfileOpenImage(void* image, u32 length, MemPeriod period) {
    i32 slot = slotFree();
    if (slot < 0 || !image) return -1;
    PakHeader header;
    if (length < sizeof header) return -1;
    std::memcpy(&header, image, sizeof header);
    u8* bytes = static_cast<u8*>(image);
    // For a bad header this sum may wrap; it is used only after pakHeaderFits has passed.
    u32 tableSize = header.directorySize + header.nameTableSize;
    if (!pakHeaderFits(header, length, false) ||
        !pakDirectoryFits(bytes + length - tableSize, header.directorySize, header.nameTableSize, length)) {
        logPrintf("packfileOpenImage: the image at %p is not a valid pak\n", image);
        return -1;
    }
    // The caller's image may start at any address, so the address itself is tested and not just
    // the offset in the pak.
    if ((reinterpret_cast<uptr>(bytes) + length - tableSize) % alignof(PakEntry) != 0) {
        logPrintf("packfileOpenImage: the image at %p is not a valid pak (%s)\n", image, PAK_MISALIGNED);
        return -1;
    }
    slotClaim(slot);
    PakSlot* s = &s_slots[slot];
    s->image = bytes;
    s->period = static_cast<i32>(period);
    pakRelocate(s, bytes + length - tableSize, header.directorySize);
    packfileClearCache();
    return slot;
}

// Compares the whole name exactly, so two spellings of one path count as two paks.
i32 packfileFindOpen(const char* name) {
    if (!name) return -1;
    for (i32 i = 0; i < s_slotCount; ++i)
        if (s_slots[i].name && std::strcmp(s_slots[i].name, name) == 0) return i;
    return -1;
}

// ---- Lookup -------------------------------------------------------------------------------

PakEntry* packfileFind(const char* name, u32 mask, i32* outSlot) {
    if (outSlot) *outSlot = -1;
    if (!name) return nullptr;
    // Drops everything up to and including the device prefix: "host0:data/a.raw" is searched as
    // "data/a.raw". Callers that fall back to a loose file still use the full name.
    if (const char* device = std::strstr(name, "host0:")) name = device + 6;
    PakEntry* found = nullptr;
    i32 foundSlot = -1;
    i32 skip = -1;
    // A last hit of the wrong kind is forgotten, and all slots of the wanted kind are searched.
    if (slotValid(s_cache.slot) && !(slotKind(s_slots[s_cache.slot]) & mask)) {
        packfileClearCache();
    } else if (slotValid(s_cache.slot)) {
        // The pak of the last hit is tried before the slot order applies. A member held by two
        // paks can therefore come from the higher slot if that one was hit last.
        if (s_cache.entry && std::strcmp(s_cache.entry->name, name) == 0) {
            found = s_cache.entry;
        } else {
            found = slotSearch(s_cache.slot, name);
        }
        if (found) foundSlot = s_cache.slot;
        // Already searched above, so the loop passes over it.
        skip = s_cache.slot;
    }
    for (i32 i = 0; !found && i < s_slotCount; ++i) {
        if (i == skip || !slotValid(i) || !(slotKind(s_slots[i]) & mask)) continue;
        if ((found = slotSearch(i, name))) foundSlot = i;
    }
    // A miss leaves the last hit in place, as its pak may well hold the next name.
    if (found) {
        s_cache.entry = found;
        s_cache.slot = foundSlot;
        if (outSlot) *outSlot = foundSlot;
    }
    return found;
}

void packfileClearCache() { s_cache = PakCache{nullptr, -1}; }

// ---- Members ------------------------------------------------------------------------------

void* packfileGetMemoryPtr(const char* name) {
    if (s_slotCount == 0) return nullptr;
    i32 slot;
    PakEntry* e = packfileFind(name, PAK_FIND_MEMORY, &slot);
    // The test is on the offset in the pak. The pointer is 16-byte aligned too if the image is, as
    // it is for paks loaded by packfileOpen.
    if (!e || e->storedSize != 0 || e->offset % 16 != 0) return nullptr;
    return s_slots[slot].image + e->offset;
}

i32 packfileGetSize(const char* name) {
    // A compressed member of 1000 bytes is reported as 1256.
    if (PakEntry* e = packfileFind(name, PAK_FIND_ANY, nullptr))
        return static_cast<i32>(e->size) + (e->storedSize ? PAK_COMPRESSED_SLACK : 0);
    i32 handle = fileOpen(name, FILE_MODE_READ);
    if (handle < 0) return -1;
    i32 size = fileSeek(handle, 0, 0);
    fileClose(handle);
    return size;
}

i32 packfileRead(const char* name, void* destination, u32 size) {
    i32 slot;
    if (PakEntry* e = packfileFind(name, PAK_FIND_ANY, &slot)) {
        if (e->storedSize != 0) {
            // No decompressor exists here: the stored bytes are not read at all.
            logPrintf("packfileRead: \"%s\" is compressed and cannot be read\n", name);
            return 0;
        }
        // A member of a pak held whole is copied from its image.
        if (const u8* image = s_slots[slot].image) {
            // Asking for 500 bytes of a 300-byte member copies 300 and returns 300.
            const u32 n = size < e->size ? size : e->size;
            std::memcpy(destination, image + e->offset, n);
            return static_cast<i32>(n);
        }
        i32 handle = s_slots[slot].handle;
        if (fileSeek(handle, static_cast<i32>(e->offset), 1) < 0) return 0;
        i32 n = fileRead(handle, destination, size);
        return n < 0 ? 0 : n;
    }
    i32 handle = fileOpen(name, FILE_MODE_READ);
    // packfileLoad asks for the size first and so returns null for a missing file instead of
    // ending up here.
    if (handle < 0) {
        char text[FILE_PATH_SIZE + 64];
        std::snprintf(text, sizeof text, "packfileRead: cannot open \"%s\" for reading\n", name ? name : "");
        hostDebugOutput(text);
        logPrintf("%s", text);
        std::exit(1);
    }
    i32 n = fileRead(handle, destination, size);
    fileClose(handle);
    return n;
}

void* packfileLoad(const char* name, MemPeriod period, i32* outSize) {
    // An empty file gives 0 here: it takes the logging branch below, and the caller gets null with
    // a size of 0, not -1.
    i32 size = packfileGetSize(name);
    void* block = nullptr;
    if (size > 0) {
        block = memAllocAlign(64, static_cast<u32>(size), period);
        i32 got = packfileRead(name, block, static_cast<u32>(size));
        if (got != size) {
            // A compressed member, a pak whose file is closed or a failed read: the block
            // does not hold the file, so it is not handed out as if it did.
            logPrintf("packfileLoad: \"%s\" gave %d of %d bytes\n", name, static_cast<int>(got), static_cast<int>(size));
            // A block of another period cannot be given back and stays taken.
            if (period == MEM_LOCAL) memFree(block);
            block = nullptr;
            size = -1;
        }
    } else {
        logPrintf("packfileLoad: \"%s\" is in no open pak and on no disk\n", name ? name : "");
    }
    if (outSize) *outSize = size;
    return block;
}

i32 packfileStreamOpen(const char* name, u32 offset) {
    i32 slot;
    // Only file-backed paks are searched, because a stream needs a handle. A member held just in a
    // memory pak is therefore opened as a loose file.
    if (PakEntry* e = packfileFind(name, PAK_FIND_FILE, &slot))
        return fileStreamOpenHandle(s_slots[slot].handle, e->offset + offset);
    return fileStreamOpenFile(name, offset);
}

i32 packfileGetDiskPosition(const char* name) {
    // The result is dropped, but a hit still moves the last-hit record.
    packfileFind(name, PAK_FIND_ANY, nullptr);
    return 0;
}

i32 packfileGetEntryCount(i32 slot) { return slotValid(slot) ? s_slots[slot].entryCount : 0; }

void* packfileGetEntryData(i32 slot, i32 index) {
    // A compressed member is not refused here: the pointer then leads to its stored bytes.
    if (!slotValid(slot) || !s_slots[slot].image || index < 0 || index >= s_slots[slot].entryCount) return nullptr;
    return s_slots[slot].image + s_slots[slot].directory[index].offset;
}

// Unlike slotValid this also gives closed slots, so the caller has to look at the period.
const PakSlot* packfileGetSlot(i32 slot) { return slot >= 0 && slot < s_slotCount ? &s_slots[slot] : nullptr; }
i32 packfileGetSlotCount() { return s_slotCount; }

// ---- Closing ------------------------------------------------------------------------------

void packfileCloseSlot(i32 slot) {
    // Frees no memory and does not lower the slot count.
    if (slot < 0 || slot >= s_slotCount) return;
    slotCloseFile(&s_slots[slot]);
    slotClear(&s_slots[slot]);
    packfileClearCache();
}

void packfileCloseAndFree(i32 slot) {
    if (!slotValid(slot)) return;
    PakSlot* s = &s_slots[slot];
    // Only local memory can be given back; the newest block (image or directory) goes first.
    if (s->period == static_cast<i32>(MEM_LOCAL)) {
        if (s->block) memFree(s->block);
        if (s->name) memFree(s->name);
    }
    // Comes last, because it clears the period and pointers used above.
    packfileCloseSlot(slot);
}

// Closing never moves a slot, so the loop can close as it goes. Memory is not freed, not even for
// MEM_LOCAL.
void packfileClosePeriod(MemPeriod period) {
    for (i32 i = 0; i < s_slotCount; ++i)
        if (s_slots[i].period == static_cast<i32>(period)) packfileCloseSlot(i);
}

// Closes no handles, unlike tableClear, so it suits a table that holds no open files.
void packfileInit() {
    for (PakSlot& s : s_slots) slotClear(&s);
    s_slotCount = 0;
    packfileClearCache();
}

// ---- Level set-up -------------------------------------------------------------------------

void packfileCloseLevelFiles() {
    packfileClearCache();
    // On a restart the level's files stay open. Otherwise only the handles go: the directories
    // remain, so names are still found but cannot be read from the closed files.
    if (g_gameRestart) return;
    for (i32 i = 0; i < s_slotCount; ++i)
        if (s_slots[i].period != static_cast<i32>(MEM_ETERNAL)) slotCloseFile(&s_slots[i]);
}

void packfileOpenLevelPaks() {
    bootProgressSetPhase(0);
    bootProgressSet(0.0f);
    bootProgressEnable(1);
    tableClear();

    const i32 current = g_gameSetupCurrent.level;
    // In a demo the pending level picks the file names, while the current level still decides on
    // story mode and on the memory pak.
    const i32 level = (g_gameSetupPending.flags & GAMESETUP_FLAG_DEMO) ? g_gameSetupPending.level : current;
    packfileOpen("pak/musicq7.pak", 0, MEM_LEVEL);
    bootProgressSet(0.2f);

    const bool story = g_gameSetupCurrent.gameMode == 2 && current != 100;
    // Level 7 in story mode opens pak/storymem/l_7_stm.pak and pak/story/l_7_st.pak, otherwise
    // pak/arcade/l_7_arm.pak and pak/arcade/l_7_ar.pak. From level 100 on there is no mode suffix:
    // l_100m.pak and l_100.pak.
    const char* suffix = level < 100 ? (story ? "_st" : "_ar") : "";
    char memSuffix[8];
    std::snprintf(memSuffix, sizeof memSuffix, "%sm", suffix);
    char name[64];
    // Level 102 and levels above 104 have no memory pak.
    if (current <= 101 || current == 103 || current == 104) {
        std::snprintf(name, sizeof name, story ? "pak/storymem/l_%d%s.pak" : "pak/arcade/l_%d%s.pak",
                      static_cast<int>(level), memSuffix);
        // Opened before the file pak of the level, so it comes first in slot order. A pak that
        // fails to open is passed over, as the result is not used.
        packfileOpen(name, 1, MEM_LEVEL);
    }
    bootProgressSet(0.4f);
    std::snprintf(name, sizeof name, story ? "pak/story/l_%d%s.pak" : "pak/arcade/l_%d%s.pak", static_cast<int>(level),
                  suffix);
    packfileOpen(name, 0, MEM_LEVEL);
    bootProgressSet(0.6f);
    packfileOpen("pak/soundsq7.pak", 0, MEM_LEVEL);
    bootProgressSet(0.8f);
    bootProgressSet(1.0f);
}

void packfileOpenDemoPaks() {
    tableClear();
    packfileOpen("pak/demos.pak", 0, MEM_LEVEL);
}
