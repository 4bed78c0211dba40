// The tables indexed by animation id, registration of animation files in place inside the
// paks held in memory, the marker text file and the cutscene animation blob.
#include "anim/anim.h"
#include "anim/animends.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "cutscene/csanim.h"
#include "platform/win32_log.h"

#include <cstdio>
#include <cstring>

// An entry points at a record inside its file's own memory, so setting it to null drops the
// reference and frees nothing.
AnimData* g_animData[ANIM_DATA_IDS];
// Two 32-bit words per id, low then high; animGetFlags joins them, so bit 46 is bit 14 of the
// second word.
u32 g_animFlags[ANIM_FLAG_IDS][2];

namespace {

u8 s_class[ANIM_FLAG_IDS];
// Null means the id has no markers: markersRead stores a list only when it read at least one
// marker into it.
AnimMarkerList* s_markers[ANIM_DATA_IDS];

u8* s_pool;                      // the level's marker pool, or null
// Bytes handed out from s_pool. Lists are not given back one by one, so this only grows until the
// pool is replaced or forgotten.
u32 s_poolUsed;

i32 s_cutsceneRegistration;
const void* s_cutsceneFiles[ANIM_CUTSCENE_FILES];
i32 s_cutsceneFileCount;
// Kept apart from the table above: clearing the file count leaves it set, and it needs its own
// forget call before another file can become the first.
const void* s_cutsceneFirstFile;

const u8* s_blob;
constexpr i32 ANIM_STREAM_ENTRIES = ANIM_CUTSCENE_LAST_ID - ANIM_CUTSCENE_FIRST_ID + 1;
const u8* s_streamEntries[ANIM_STREAM_ENTRIES];
i32 s_streamCount;

const char ANIM_TAG_FILE[] = "host0:data/animtagsQ7.txt";

// Type 0 has a data block of fixed size, so it is ruled out by hand; the types without data give
// size 0. Channels of either sort may carry a key count of 0.
bool typeHasKeys(u32 type) { return type != 0 && animBlockSize(type, 1, false, false) != 0; }

// Checks a record against the bytes that hold it and, unless it was relocated before,
// relocates it. False (logged) when anything lies outside the file or makes no sense.
bool recordRelocate(const char* name, AnimData* d, i64 room, bool notedCutsceneFile) {
    const u8* base = reinterpret_cast<const u8*>(d);
    if (room < static_cast<i64>(sizeof(AnimData))) {
        logPrintf("anim: \"%s\" is too short for its record\n", name);
        return false;
    }
    const i64 K = d->keyCount, C = d->channelCount;
    if (K <= 0 || C < 0 || d->boneCount < 0 || C < d->boneCount || d->frameCount <= 0) {
        logPrintf("anim: \"%s\" has %d keys, %d channels and %d bones: refused\n", name, d->keyCount,
                  d->channelCount, d->boneCount);
        return false;
    }
    const bool c = d->flags & ANIMDATA_COMPRESSED, f = d->flags & ANIMDATA_THREE_COMPONENT;
    // Offsets count from the record: 56 bytes of record, K key frames, C channels of 32 bytes,
    // then the optional yaw table and the channel blocks. With K = 3 and C = 2 the channels end at
    // 56 + 12 + 64 = 132, and a yaw table moves that to 144.
    i64 cursor = 56 + K * 4 + C * 32;
    if (d->flags & ANIMDATA_ROOT_YAW) cursor += K * 4;
    // A record with a single key has 8 more bytes before its channel data. The relocation below
    // skips the same 8, and the two walks must stay in step.
    if (K == 1) cursor += 8;
    if (cursor > room) {
        logPrintf("anim: \"%s\": its tables pass the end of the file\n", name);
        return false;
    }
    const i32* frames = reinterpret_cast<const i32*>(base + 56);
    for (i64 i = 1; i < K; ++i) {
        // Equal neighbours are refused as well, so two adjacent keys always span at least one
        // frame.
        if (frames[i] <= frames[i - 1]) {
            logPrintf("anim: \"%s\": key frames do not increase at key %d\n", name, static_cast<i32>(i));
            return false;
        }
    }
    const AnimChannel* channels = reinterpret_cast<const AnimChannel*>(base + 56 + K * 4);
    for (i64 i = 0; i < C; ++i) {
        const AnimChannel& ch = channels[i];
        if (ch.type > 13 || ch.keyCount < 0 || (typeHasKeys(ch.type) && ch.keyCount < 1)) {
            logPrintf("anim: \"%s\": channel %d has type %u with %d keys: refused\n", name, static_cast<i32>(i),
                      ch.type, ch.keyCount);
            return false;
        }
        // Blocks lie back to back without padding: a type 12 channel with 3 keys takes 4 * 3 + 6 =
        // 18 bytes and the next block starts right there.
        cursor += animBlockSize(ch.type, typeHasKeys(ch.type) ? ch.keyCount : 0, c, f);
        if (cursor > room) {
            logPrintf("anim: \"%s\": channel %d passes the end of the file\n", name, static_cast<i32>(i));
            return false;
        }
    }

    // Everything above only reads, so a refused file is left unchanged. A relocated record went
    // through the same size checks again and needs no further writes.
    if (d->flags & ANIMDATA_RELOCATED) {
        // Registered before: the tables must be where relocation put them.
        if (reinterpret_cast<const u8*>(d->keyFrames.get()) != base + 56 || d->channels.get() != reinterpret_cast<const AnimChannel*>(base + 56 + K * 4)) {
            logPrintf("anim: \"%s\" is marked relocated but its tables are elsewhere: refused\n", name);
            return false;
        }
        return true;
    }
    u8* b = reinterpret_cast<u8*>(d);
    // The first key is at time 0, so F frames span F - 1 steps: 61 frames last 60 * 0.01665 =
    // 0.999 seconds.
    d->duration = static_cast<f32>(d->frameCount - 1) * ANIM_FRAME_SECONDS;
    d->keyFrames = reinterpret_cast<i32*>(b + 56);
    d->channels = reinterpret_cast<AnimChannel*>(b + 56 + K * 4);
    u8* data = b + 56 + K * 4 + C * 32;
    if (d->flags & ANIMDATA_ROOT_YAW) {
        d->rootYaw = reinterpret_cast<f32*>(data);
        data += K * 4;
    } else {
        d->rootYaw = nullptr;
    }
    if (K == 1) {
        data += 8;
        // A one-key file is no cutscene file of its own: it leaves the table again.
        if (notedCutsceneFile && s_cutsceneFileCount >= 1 && s_cutsceneFileCount <= 49) --s_cutsceneFileCount;
    }
    for (i64 i = 0; i < C; ++i) {
        AnimChannel& ch = d->channels[static_cast<i32>(i)];
        ch.data = data;
        // Every channel shares the record's one key frame table.
        ch.keyFrames = d->keyFrames;
        data += animBlockSize(ch.type, typeHasKeys(ch.type) ? ch.keyCount : 0, c, f);
    }
    return true;
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Reads an unsigned decimal at p (leading blanks skipped); false at the text's end or
// without a digit.
bool readNumber(const char*& p, const char* end, i64* out) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    bool negative = false;
    // A minus sign is accepted, so a negative count parses and is then turned down by the caller's
    // count <= 0 test. Line ends are not skipped as blanks, which keeps a number from being taken
    // from the next line.
    if (p < end && *p == '-') negative = true, ++p;
    if (p >= end || *p < '0' || *p > '9') return false;
    i64 v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Once v has nine digits the rest are read past but dropped, so v cannot overflow and p
        // still ends behind the whole number: 12345678901 gives 123456789.
        if (v < 100000000) v = v * 10 + (*p - '0');
        ++p;
    }
    *out = negative ? -v : v;
    return true;
}

// Gives end when no line break is left, so loops that step with it stop at the end of the text,
// which needs no terminating zero.
const char* nextLine(const char* p, const char* end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return nl ? static_cast<const char*>(nl) + 1 : end;
}

AnimMarkerList* markerListTake(i32 id, i32 count, i32 mode) {
    // A 16-byte head plus 4 bytes per marker: 3 markers take 28 bytes. Sizes are multiples of 4,
    // which keeps each list in the pool aligned.
    const u32 bytes = static_cast<u32>(count) * 4 + 16;
    if (mode != 0) {
        auto* list = static_cast<AnimMarkerList*>(memAlloc(bytes, MEM_LOCAL));
        if (list) list->capacity = static_cast<u32>(count);
        return list;
    }
    // A list this id had in this level's pool is reused when it has room (a file registered
    // again, a restart), so reloads do not use up the pool.
    AnimMarkerList* old = s_markers[id];
    // The range test tells a list in the current pool from one in local memory or elsewhere.
    // Capacity stays as first carved, so a list that shrinks can grow back later without new pool
    // space.
    if (old && s_pool && reinterpret_cast<u8*>(old) >= s_pool && reinterpret_cast<u8*>(old) < s_pool + s_poolUsed &&
        old->capacity >= static_cast<u32>(count))
        return old;
    // Null makes markersRead leave the id without markers; the animation itself still registers.
    if (!s_pool || s_poolUsed + bytes > ANIM_MARKER_POOL_SIZE) return nullptr;
    auto* list = reinterpret_cast<AnimMarkerList*>(s_pool + s_poolUsed);
    s_poolUsed += bytes;
    list->capacity = static_cast<u32>(count);
    return list;
}

void markersRead(i32 id, const char* fileName, i32 mode, const AnimData* d) {
    AnimMarkerList* old = s_markers[id];
    // Cleared first, so each early return below leaves the id without markers rather than with
    // those of its former file.
    s_markers[id] = nullptr;
    const char* text = static_cast<const char*>(packfileGetMemoryPtr(ANIM_TAG_FILE));
    if (!text) return;
    const i32 size = packfileGetSize(ANIM_TAG_FILE);
    if (size <= 0) return;
    const char* end = text + size;
    const char* base = baseName(fileName);
    const size_t baseLength = std::strlen(base);
    const char* line = text;
    // The base name has to stand at the start of a line; what follows it on that line is not
    // compared. The length test comes first so that memcmp stays inside the text.
    while (line < end && !(static_cast<size_t>(end - line) >= baseLength && std::memcmp(line, base, baseLength) == 0))
        line = nextLine(line, end);
    if (line >= end) return;
    // The count stands on the line after the name, then one "frame mask" pair per line. The lines
    // "walk.raw", "2", "10 1", "25 2" give two markers, at frames 10 and 25 with masks 1 and 2.
    const char* p = nextLine(line, end);
    i64 count = 0;
    if (!readNumber(p, end, &count) || count <= 0) return;
    // Each marker line takes at least four bytes ("0 0\n"): a count that the rest of the
    // text cannot hold is cut to what it can.
    const i64 most = (end - p) / 4 + 1;
    if (count > most) count = most;
    // Put back just for this call, because markerListTake looks in the table for a list it can
    // reuse.
    s_markers[id] = old;
    AnimMarkerList* list = markerListTake(id, static_cast<i32>(count), mode);
    s_markers[id] = nullptr;
    if (!list) return;
    list->reserved4 = 0;
    list->keyCount = static_cast<u32>(d->keyCount);
    i32 n = 0;
    p = nextLine(p, end);
    while (n < count && p < end) {
        i64 frame, mask;
        const char* q = p;
        // The first line that is not two numbers ends the list early, for instance the next
        // animation's name. The count stored below is what was read, not what the text announced.
        if (!readNumber(q, end, &frame) || !readNumber(q, end, &mask)) break;
        list->markers[n].frame = static_cast<u16>(frame);
        list->markers[n].mask = static_cast<u16>(mask);
        ++n;
        p = nextLine(q, end);
    }
    list->count = n;
    if (n > 0) s_markers[id] = list;
}

}  // namespace

// ---- Tables -------------------------------------------------------------------------------

AnimData* animGetData(i32 id) { return id >= 0 && id < ANIM_DATA_IDS ? g_animData[id] : nullptr; }

void animSetData(i32 id, AnimData* data) {
    if (id < 0 || id >= ANIM_DATA_IDS) return;
    g_animData[id] = data;
    // animRootEnds compares its kept record pointer with the data it is given, so the ends are
    // renewed together with the entry.
    animKeepRootEnds(id, data);
}

u64 animGetFlags(i32 id) {
    if (id < 0 || id >= ANIM_FLAG_IDS) return 0;
    return static_cast<u64>(g_animFlags[id][1]) << 32 | g_animFlags[id][0];
}

void animSetFlags(i32 id, u32 low, u32 high) {
    if (id < 0 || id >= ANIM_FLAG_IDS) return;
    g_animFlags[id][0] = low;
    g_animFlags[id][1] = high;
}

// Ids 0 and 1 are excluded because they name no animation of their own.
AnimMarkerList* animGetMarkers(i32 id) { return id >= 2 && id < ANIM_DATA_IDS ? s_markers[id] : nullptr; }

void animSetClass(i32 id, u32 kind, u32 cls) {
    // Both values share one byte: kind 3 and class 5 give 0x35. Higher bits of either are cut off.
    if (id >= 0 && id < ANIM_FLAG_IDS) s_class[id] = static_cast<u8>((kind << 4) | (cls & 15));
}

u8 animGetClass(i32 id) { return id >= 0 && id < ANIM_FLAG_IDS ? s_class[id] : 0; }

void animClearDataTable() {
    std::memset(g_animData, 0, sizeof g_animData);
    // Cleared along with the data: otherwise a later record at the same address would match the
    // kept pointer and be given the old file's root ends.
    std::memset(g_animRootEnds, 0, sizeof g_animRootEnds);
}
void animClearMarkerTable() { std::memset(s_markers, 0, sizeof s_markers); }

void animMarkerPoolAlloc() {
    // The marker table is not touched here; animClearMarkerTable empties it. If the allocation
    // gives null, mode 0 registrations go without markers.
    s_pool = static_cast<u8*>(memAlloc(ANIM_MARKER_POOL_SIZE, MEM_LEVEL));
    s_poolUsed = 0;
}

void animMarkerPoolForget() {
    s_pool = nullptr;
    s_poolUsed = 0;
}

u32 animMarkerPoolUsed() { return s_poolUsed; }

// ---- Cutscene files -----------------------------------------------------------------------

void animSetCutsceneRegistration(i32 on) { s_cutsceneRegistration = on; }
i32 animCutsceneFileCount() { return s_cutsceneFileCount; }
const void* animCutsceneFile(i32 index) {
    return index >= 0 && index < s_cutsceneFileCount ? s_cutsceneFiles[index] : nullptr;
}
const void* animCutsceneFirstFile() { return s_cutsceneFirstFile; }
// Only the count is reset; animCutsceneFile checks the index against it, so the old pointers can
// no longer be fetched.
void animCutsceneFilesClear() { s_cutsceneFileCount = 0; }
void animCutsceneFirstFileForget() { s_cutsceneFirstFile = nullptr; }

const u8* animCutsceneBlob() { return s_blob; }
i32 animCutsceneStreamCount() { return s_streamCount; }
const u8* animCutsceneStreamEntry(i32 index) {
    return index >= 0 && index < s_streamCount ? s_streamEntries[index] : nullptr;
}

// ---- Registration -------------------------------------------------------------------------

i32 animFileRegister(const char* name, i32 id, i32 mode) {
    if (id < 0 || id >= ANIM_DATA_IDS) {
        logPrintf("anim: \"%s\" given id %d outside 0..%d\n", name, id, ANIM_DATA_IDS - 1);
        return 0;
    }
    u8* file = static_cast<u8*>(packfileGetMemoryPtr(name));
    if (!file) return 0;
    const i64 size = packfileGetSize(name);
    u8* record = file;
    bool noted = false;
    // With either magic the word at byte 4 holds the record's offset. Without one the file is
    // taken as the bare record, and it is not noted as a cutscene file.
    if (size >= 4 && (bytesRead<u32>(file) == ANIM_MAGIC_ANR1 || bytesRead<u32>(file) == ANIM_MAGIC_ANRS)) {
        if (s_cutsceneRegistration) {
            if (!s_cutsceneFirstFile) s_cutsceneFirstFile = file;
            if (s_cutsceneFileCount < ANIM_CUTSCENE_FILES) {
                s_cutsceneFiles[s_cutsceneFileCount++] = file;
                noted = true;
            }
        }
        if (size < 8) {
            logPrintf("anim: \"%s\" is too short for its header\n", name);
            return 0;
        }
        const u32 offset = bytesRead<u32>(file + 4);
        if (offset == 0) return 0;
        // The record is used in place, so it must lie on a 4-byte boundary. An offset equal to the
        // size passes here and is refused by recordRelocate, which then has 0 bytes of room.
        if (offset % 4 != 0 || offset > size) {
            logPrintf("anim: \"%s\": record offset %u is outside the file\n", name, offset);
            return 0;
        }
        record = file + offset;
    }
    AnimData* d = reinterpret_cast<AnimData*>(record);
    if (!recordRelocate(name, d, size - (record - file), noted)) return 0;
    // Up to here the id's entries are untouched, so a failed registration keeps its previous data,
    // flags and markers. Callers that want flags must set them after this call, which zeroes them.
    animSetFlags(id, 0, 0);
    g_animData[id] = d;
    // Makes a later registration of the same file take the checking path in recordRelocate instead
    // of relocating again.
    d->flags |= ANIMDATA_RELOCATED;
    animKeepRootEnds(id, d);
    markersRead(id, name, mode, d);
    return 1;
}

void animListLoad(const char* directory, const AnimListRow* rows, i32 count) {
    char name[ANIM_NAME_SIZE];
    for (i32 i = 0; i < count; ++i) {
        const AnimListRow& row = rows[i];
        const i32 n = std::snprintf(name, sizeof name, "%s%s.raw", directory, row.name.get());
        // snprintf returns the length it needed, so 128 or more means the name was cut; a cut name
        // could find a different file.
        if (n < 0 || n >= static_cast<i32>(sizeof name)) {
            logPrintf("anim: the name of animation %u does not fit %d bytes\n", row.id, ANIM_NAME_SIZE);
        } else {
            animFileRegister(name, row.id, 0);
        }
        // Set even when the file was missing; animLoadedFlags checks the data entry and so still
        // answers 0 for it.
        animSetFlags(row.id, row.flagsLow, row.flagsHigh);
        animSetClass(row.id, row.kind, row.cls);
    }
}

// Objects that still play one of the list's animations end it first; the model instances'
// tracks are walked by the playback code once it owns them.
void animListUnloadObjects(const AnimListRow* rows, i32 count);

void animListUnload(const AnimListRow* rows, i32 count) {
    // Runs before the loop, while the records can still be looked up. Flags, classes and marker
    // lists stay in their tables after the unload.
    animListUnloadObjects(rows, count);
    for (i32 i = 0; i < count; ++i) animSetData(rows[i].id, nullptr);
}

void animCutsceneBlobRegister(const char* name) {
    u8* blob = static_cast<u8*>(packfileGetMemoryPtr(name));
    // Set before the null test, so a missing blob also clears the previous one and its stream
    // entries.
    s_blob = blob;
    s_streamCount = 0;
    if (!blob) return;
    const i64 size = packfileGetSize(name);
    if (size < 40) {
        logPrintf("anim: cutscene blob \"%s\" is too short for its header\n", name);
        s_blob = nullptr;
        return;
    }
    i64 entries = static_cast<i32>(bytesRead<u32>(blob + 12));
    if (entries < 0) entries = 0;
    if (entries > ANIM_STREAM_ENTRIES)
        logPrintf("anim: cutscene blob \"%s\" has %d animations; ids 5..%d take the first %d\n", name,
                  static_cast<i32>(entries), ANIM_CUTSCENE_LAST_ID, ANIM_STREAM_ENTRIES);
    // Every entry is walked to find the records; the first 30 are kept.
    i64 cursor = 40;
    // The animation records start where the last stream entry ends, so entries past the kept ones
    // must be stepped over too.
    for (i64 k = 0; k < entries; ++k) {
        if (cursor + 72 > size) {
            logPrintf("anim: cutscene blob \"%s\": stream entry %d passes the end of the file\n", name,
                      static_cast<i32>(k));
            entries = k;
            break;
        }
        if (k < ANIM_STREAM_ENTRIES) s_streamEntries[s_streamCount++] = blob + cursor;
        // An entry is 72 bytes plus 8 for each unit of the count at its byte 20: a count of 5
        // gives 112. The 64-bit sum keeps a huge count from wrapping, and the next size check
        // catches it.
        cursor += 72 + 8 * static_cast<i64>(bytesRead<u32>(blob + cursor + 20));
    }
    for (i32 k = 0; k < s_streamCount; ++k) {
        // Each record starts on a multiple of 8 from the blob's start: a cursor of 132 moves to
        // 136.
        cursor = (cursor + 7) & ~static_cast<i64>(7);
        if (cursor + 56 > size) break;
        AnimData* d = reinterpret_cast<AnimData*>(blob + cursor);
        const i32 id = ANIM_CUTSCENE_FIRST_ID + k;
        d->duration = static_cast<f32>(d->frameCount - 1) * ANIM_FRAME_SECONDS;
        animSetFlags(id, 0x82, 0x1800);
        // The file holds the stream record as an offset from the blob's start. Adding the blob's
        // address must happen once only, which the relocated flag ensures when the blob is
        // registered again. An offset out of range drops the stream but not the animation.
        if ((d->flags & ANIMDATA_RELOCATED) == 0 && d->stream.raw() != 0) {
            if (static_cast<i64>(d->stream.raw()) + 8 > size) {
                logPrintf("anim: cutscene blob \"%s\": animation %d has its stream record outside the file\n", name, k);
                d->stream = nullptr;
            } else {
                d->stream.setRaw(d->stream.raw() + static_cast<u32>(reinterpret_cast<uptr>(blob)));
            }
        }
        cursor += 56;
        // Only records after the first are followed by tables, channels first and then key frames,
        // the reverse of a plain animation file. The first keeps its table pointers as they are in
        // the file.
        if (k >= 1) {
            const i64 tables = static_cast<i64>(d->channelCount) * 32 + static_cast<i64>(d->keyCount) * 4;
            if (d->channelCount < 0 || d->keyCount <= 0 || cursor + tables > size) {
                logPrintf("anim: cutscene blob \"%s\": animation %d passes the end of the file\n", name, k);
                // The next record's place follows from this one's tables, so the walk cannot go
                // on; the animations before it stay registered.
                break;
            }
            d->channels = reinterpret_cast<AnimChannel*>(blob + cursor);
            d->keyFrames = reinterpret_cast<i32*>(blob + cursor + d->channelCount * 32);
            for (i32 c = 0; c < d->channelCount; ++c) d->channels[c].keyFrames = d->keyFrames;
            cursor += tables;
        }
        d->flags |= ANIMDATA_RELOCATED;
        g_animData[id] = d;
        // A blob's records are the cutscene's: their keys are sampled as they play.
        animKeepRootEnds(id, nullptr);
    }
    // Also reached when a walk above stopped early, so the setup runs with whatever was
    // registered.
    csanimStreamSetup();
}

const char* animTagFileName() { return ANIM_TAG_FILE; }
