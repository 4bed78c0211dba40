// Loading "host0:sound/sounddata": the definitions of every sound id, and once per level
// the samples that the level wants, each decoded from Ogg Vorbis into an audio buffer.
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/lipsync.h"
#include "boss/boss.h"
#include "core/bootprogress.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "game/game.h"
#include "openal/al.h"
#include "platform/win32_log.h"
#include "player/psi.h"

SoundDef g_soundDefs[SOUND_DEF_COUNT];
SoundSampleRow g_soundInfos[SOUND_DEF_COUNT];
SoundLevelTable g_soundLevelTable;

namespace {

// Our own lines for the sample levels: level 10's time-limit announcements and the guard's
// hail.
const SoundLevelLine SOUND_LEVEL_LINES[] = {
    {10, 9000, 2918},
    {10, 9001, 2919},
    {10, 9002, -2},
    {0x100 | 10, 9003, 2917},
    {0x100 | 10, 1209, -2},  // the guard's hail, a subtitle without sound
};

const SoundLevelLine* g_lines = SOUND_LEVEL_LINES;
i32 g_lineCount = static_cast<i32>(sizeof SOUND_LEVEL_LINES / sizeof SOUND_LEVEL_LINES[0]);


u16 soundFileU16(const SoundDef& d, u32 at) { return static_cast<u16>(d.fileBytes[at] | d.fileBytes[at + 1] << 8); }

// Picks the rows worth loading. Levels 101 and 102 take only level-bound rows whose top byte is
// 128. SOUNDDEF_NOT_STORY settles the answer before the power and level tests. Those two read the
// same top byte, as a power or as a level: flags 0x0A000004 load in level 10 alone. A row with
// either wanted-only bit also needs the -1 mark that soundForgetId sets.
bool soundWanted(i32 row) {
    const SoundDef& d = g_soundDefs[row];
    const u32 f = d.flags;
    const i32 level = g_gameSetupCurrent.level;
    const u32 byte = f >> 24;
    if (level == 101 || level == 102) return (f & SOUNDDEF_LEVEL) && byte == 128;
    if (f & SOUNDDEF_NOT_STORY) return g_gameSetupCurrent.gameMode != 2 || (g_gameSetupCurrent.flags & 0x40);
    if ((f & SOUNDDEF_POWER) && !psiChapterHasPower(static_cast<i32>(byte))) return false;
    if ((f & SOUNDDEF_LEVEL) && static_cast<i32>(byte) != level) return false;
    return !(f & (SOUNDDEF_WANTED_ONLY_A | SOUNDDEF_WANTED_ONLY_B)) || d.loadMark == -1;
}

// Decodes one sample into sample row `row`. False when it cannot be loaded.
bool soundLoadSample(const char* name, i32 row) {
    // Returning false makes soundDefsLoad mark the name as failed, so other rows naming this
    // sample are skipped too.
    if (bossFindArg("-nosound")) {
        g_soundInfos[row].bid = 0;
        g_soundInfos[row].share = -1;
        return false;
    }
    char file[SOUND_NAME_MAX + 1 + 4];
    std::snprintf(file, sizeof file, "%s", name);
    char* dot = std::strstr(file, ".vag");
    if (!dot) dot = std::strstr(file, ".MIB");
    // Both extensions are four characters like .ogg, so the name keeps its length; the fifth byte
    // copied is the terminator.
    if (dot) std::memcpy(dot, ".ogg", 5);
    i32 size = 0;
    void* data = packfileLoad(file, MEM_LOCAL, &size);
    if (!data) return false;
    if (size <= 0) {
        memFree(data);
        return false;
    }
    i32 format = 0;
    void* pcm = nullptr;
    u32 bytes = 0, rate = 0;
    oggDecompress(data, static_cast<u32>(size), &format, &pcm, &bytes, &rate);
    memFree(data);
    if (!pcm) {
        logPrintf("sound: sample %s of sound %d does not decode\n", file, row);
        return false;
    }
    u32 bid = 0;
    alGenBuffers(1, &bid);
    soundAlCheck(__FILE__, __LINE__, "alGenBuffers( 1, &bid )");
    alBufferData(bid, format, pcm, bytes, static_cast<f32>(rate));
    soundAlCheck(__FILE__, __LINE__, "alBufferData( bid, format, data, size, freq )");
    std::free(pcm);
    g_soundInfos[row] = {bid, 0, bytes};
    g_soundDefs[row].loadMark = 1;
    g_soundDefs[row].sampleBytes = static_cast<i32>(bytes);
    return true;
}

// A little-endian reader that stops at the end of the file.
struct SoundReader {
    const u8* p;
    u32 size;
    u32 at;
    // Only tests, never advances. The subtraction is unsigned, so at must not pass size; callers
    // test before they read to keep that.
    bool take(u32 n) { return size - at >= n; }
    u8 u8v() { return p[at++]; }
    u16 u16v() {
        u16 v = static_cast<u16>(p[at] | p[at + 1] << 8);
        at += 2;
        return v;
    }
};

}  // namespace

u32 soundDefRate(i32 id) {
    if (id < 0 || id >= SOUND_DEF_COUNT) return 0;
    // Code 4096 gives 48000 Hz and 1024 gives 12000. The largest code, 65535, makes a product of
    // 3145680000, which fits u32 but not i32.
    return static_cast<u32>(soundFileU16(g_soundDefs[id], 10)) * 48000u / 4096u;
}

u32 soundDefVolume(i32 id) {
    if (id < 0 || id >= SOUND_DEF_COUNT) return 0;
    return soundFileU16(g_soundDefs[id], 12);
}

void soundForgetId(i32 id) {
    // Sets the wanted mark, which soundDefsLoad keeps and soundWanted reads, so the call must come
    // before the load. The range test also drops the negative ids of lines without sound.
    if (id >= 0 && id < SOUND_DEF_COUNT) g_soundDefs[id].loadMark = -1;
}

u32 soundSampleLoaded(i32 id) {
    if (id < 0 || id >= SOUND_DEF_COUNT) return 0;
    return g_soundInfos[id].bid;
}

void soundSamplesMarkEmpty() {
    for (SoundSampleRow& r : g_soundInfos) r.share = -1;
}

// Forgets buffer ids without deleting them, so soundSamplesRelease has to run first if rows still
// hold some. It also wipes the wanted marks, so the level list must be built after it.
void soundSamplesReset() {
    for (i32 i = 0; i < SOUND_DEF_COUNT; ++i) {
        g_soundDefs[i].loadMark = 0;
        g_soundDefs[i].spare = 0;
        g_soundInfos[i] = {0, -1, 0};
    }
}

void soundSamplesRelease() {
    for (SoundSampleRow& r : g_soundInfos) {
        // Copied rows hold the owner's buffer id; deleting through them as well would delete one
        // buffer several times.
        if (r.share == 0 && r.bid) {
            alDeleteBuffers(1, &r.bid);
            soundAlCheck(__FILE__, __LINE__, "alDeleteBuffers( 1, &soundinfos[i].bid )");
            r.share = -1;
        }
        r.bid = 0;
    }
}

void soundDefsLoad() {
    const i32 level = g_gameSetupCurrent.level;
    if (level == 103 || level == 104) return;
    bootProgressSetPhase(BOOT_PHASE_SOUND);
    bootProgressSet(0.0f);
    bootProgressEnable(level != 103);
    i32 size = 0;
    u8* file = static_cast<u8*>(packfileLoad("host0:sound/sounddata", MEM_LOCAL, &size));
    if (!file) {
        bootProgressEnable(0);
        return;
    }
    SoundReader r = {file, static_cast<u32>(size > 0 ? size : 0), 0};
    u32 count = r.take(2) ? r.u16v() : 0;
    SoundSampleName* names = static_cast<SoundSampleName*>(memAlloc(count ? count * sizeof(SoundSampleName) : 16, MEM_LOCAL));
    bool cut = false;
    for (u32 i = 0; i < count; ++i) {
        SoundSampleName& n = names[i];
        n = {};
        // The first test covers the length byte, the second that byte plus the name: length 5
        // needs 6 bytes left. A failure does not move the reader, so the later names and the first
        // definition fail too.
        if (!r.take(1) || !r.take(1u + file[r.at])) {
            // The names stop at the end of the file: the rest stay empty, loaded by nobody.
            if (!cut) logPrintf("sound: sounddata ends in sample name %u of %u\n", i, count);
            cut = true;
            n.loaded = 2;
            continue;
        }
        u32 len = r.u8v();
        if (len > SOUND_NAME_MAX) {
            logPrintf("sound: sample name %u is %u bytes long (at most %u)\n", i, len, SOUND_NAME_MAX);
            n.loaded = 2;  // never loaded: its sounds stay silent
        } else {
            std::memcpy(n.name, file + r.at, len);
        }
        r.at += len;
    }
    // The definitions: N-byte name, u16 sample index, 20 bytes. Records past the end of a
    // cut file keep their rows empty.
    i32 records = 0;
    u16 sampleIndex[SOUND_FILE_DEF_COUNT];
    for (i32 i = 0; i < SOUND_FILE_DEF_COUNT; ++i) {
        SoundDef& d = g_soundDefs[i];
        // 23 is the length byte, the two-byte sample index and the 20 fixed bytes; with an
        // 8-character name the record takes 31.
        if (!r.take(1) || !r.take(23u + file[r.at])) {
            if (!cut) logPrintf("sound: sounddata ends in definition %d of %d\n", i, SOUND_FILE_DEF_COUNT);
            cut = true;
            break;
        }
        r.at += 1 + file[r.at];
        sampleIndex[i] = r.u16v();
        // Names vary in length, so these fields may lie unaligned in the file and are copied
        // bytewise: 14 + 4 + 2 = 20.
        std::memcpy(d.fileBytes, file + r.at, 14);
        std::memcpy(&d.flags, file + r.at + 14, 4);
        std::memcpy(&d.last, file + r.at + 18, 2);
        r.at += 20;
        d.sampleBytes = 0;
        // A mark of -1 was set for this load and must survive it; only a 1 from an earlier load is
        // cleared.
        if (d.loadMark > 0) d.loadMark = 0;
        d.spare = 0;
        ++records;
    }
    for (i32 i = 0; i < records; ++i) {
        if (!soundWanted(i)) continue;
        u32 s = sampleIndex[i];
        if (s >= count) {
            logPrintf("sound: sound %d names sample %u of %u\n", i, s, count);
            continue;
        }
        SoundSampleName& n = names[s];
        if (n.loaded == 2) continue;
        // The first row to want a sample loads it and becomes its owner; later rows copy. If
        // sounds 12 and 40 name sample 7, row 12 gets the buffer with share 0 and row 40 the same
        // id with share 1.
        if (!n.loaded) {
            n.loaded = 1;
            n.row = static_cast<u32>(i);
            if (!soundLoadSample(n.name, i)) n.loaded = 2;  // a failed sample is tried once
            continue;
        }
        const SoundSampleRow& owner = g_soundInfos[n.row];
        g_soundInfos[i] = owner;
        g_soundInfos[i].share = 1;
        g_soundDefs[i].loadMark = 1;
        g_soundDefs[i].sampleBytes = g_soundDefs[n.row].sampleBytes;
    }
    memFree(names);
    memFree(file);
    bootProgressSet(1.0f);
    bootProgressEnable(0);
}

// ---- Level sound lists -------------------------------------------------------------

void soundSetLevelLines(const SoundLevelLine* lines, i32 count) {
    // The rows are not copied, so a caller's array must outlive its use here. Null restores the
    // built-in rows and ignores count.
    g_lines = lines ? lines : SOUND_LEVEL_LINES;
    g_lineCount = lines ? count : static_cast<i32>(sizeof SOUND_LEVEL_LINES / sizeof SOUND_LEVEL_LINES[0]);
}

// Builds a table indexed by text id minus the lowest id, so lookups need no search. The built-in
// rows for level 10 run from 1209 to 9003, giving 7795 entries, and the gaps stay at -1. Lip-sync
// text is walked twice: first without a block, passing keys along for animLipSyncAlloc, then with
// the block that it returned.
void soundBuildLevelList(i32 level) {
    g_soundLevelTable = {};
    i32 lowest = 0, highest = -1;
    bool any = false;
    for (i32 i = 0; i < g_lineCount; ++i) {
        const SoundLevelLine& l = g_lines[i];
        if ((l.level & ~0x100) != level) continue;
        if (!any || l.textId < lowest) lowest = l.textId;
        if (!any || l.textId > highest) highest = l.textId;
        any = true;
    }
    if (!any) return;
    i32 count = highest - lowest + 1;
    SoundLevelEntry* entries = static_cast<SoundLevelEntry*>(memAlloc(static_cast<u32>(count) * sizeof(SoundLevelEntry), MEM_LEVEL));
    for (i32 i = 0; i < count; ++i) entries[i] = {-1, nullptr};
    i32 keys = 0;
    for (i32 i = 0; i < g_lineCount; ++i) {
        const SoundLevelLine& l = g_lines[i];
        if ((l.level & ~0x100) != level) continue;
        SoundLevelEntry& e = entries[l.textId - lowest];
        e.soundId = l.soundId;
        soundForgetId(l.soundId);
        if (l.level & 0x100) {
            animLipSyncFromText(textGet(l.textId), &keys, nullptr);
            e.keys = reinterpret_cast<void*>(static_cast<uintptr_t>(1));  // marked: keys follow
        }
    }
    void* block = animLipSyncAlloc(&keys);
    for (i32 i = 0; i < g_lineCount; ++i) {
        const SoundLevelLine& l = g_lines[i];
        if ((l.level & ~0x100) != level || !(l.level & 0x100)) continue;
        SoundLevelEntry& e = entries[l.textId - lowest];
        if (!block) {
            // The mark 1 is no real pointer and must not stay, or soundLineLipSync would hand it
            // out as keys.
            e.keys = nullptr;
            continue;
        }
        e.keys = animLipSyncFromText(textGet(l.textId), &keys, block);
    }
    g_soundLevelTable = {entries, count, lowest};
}

// Answers -1 for text 0, an id outside the table or a gap in it, and passes on a line's own
// negative id, such as -2 for text 9002. keys may be null; otherwise it is cleared first, so a
// miss leaves null.
i32 soundLineLipSync(i32 textId, void** keys) {
    if (keys) *keys = nullptr;
    const SoundLevelTable& t = g_soundLevelTable;
    i32 i = textId - t.lowest;
    if (textId == 0 || !t.entries || i < 0 || i >= t.count) return -1;
    if (keys) *keys = t.entries.get()[i].keys;
    return t.entries.get()[i].soundId;
}

i32 soundLevelSample(i32 textId) { return soundLineLipSync(textId, nullptr); }

// Searches the list itself, so it works before a level is built. With repeated text ids the first
// row wins here, while in the level table the last one does.
i32 soundLineLookup(i32 textId) {
    if (textId == 0) return -1;
    for (i32 i = 0; i < g_lineCount; ++i)
        if (g_lines[i].textId == textId) return g_lines[i].soundId;
    return -1;
}
