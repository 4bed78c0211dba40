// Sound definitions, their samples and the level sound lists: which sample a sound id
// plays, which samples a level loads, and which sound a speech line of a level plays.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"
#include "sound/sound.h"

constexpr i32 SOUND_DEF_COUNT = 5036;       // rows of the table
constexpr i32 SOUND_FILE_DEF_COUNT = 5035;  // records in "host0:sound/sounddata"
constexpr u32 SOUND_NAME_MAX = 95;          // characters of a sample name

constexpr u32 SOUNDDEF_WANTED_ONLY_A = 0x1;   // either bit: loaded only when marked wanted
constexpr u32 SOUNDDEF_WANTED_ONLY_B = 0x2;
constexpr u32 SOUNDDEF_LEVEL = 0x4;           // bits 24-31: the only level it loads in
constexpr u32 SOUNDDEF_LOOPED = 0x10;
constexpr u32 SOUNDDEF_NOT_STORY = 0x20;      // outside story games, or game setup flag 0x40
constexpr u32 SOUNDDEF_SCRIPT = 0x40;
constexpr u32 SOUNDDEF_STEREO = 0x200;
constexpr u32 SOUNDDEF_HANDLE_400 = 0x400;
constexpr u32 SOUNDDEF_POWER = 0x800;         // bits 24-31: the power it needs
constexpr u32 SOUNDDEF_INTERFACE = 0x2000;    // plays in interface-only mode and through pauses
constexpr u32 SOUNDDEF_SPEECH = 0x4000;

struct SoundDef {  // 32 bytes
    i32 sampleBytes;   // of the loaded 16-bit PCM, 0 when not loaded
    u32 flags;         // SOUNDDEF_*
    i32 loadMark;      // -1 wanted by the level sound list, 0 not loaded, 1 loaded
    u32 spare;
    u8 fileBytes[14];  // rate code at 10, volume percent at 12
    u16 last;
};
static_assert(sizeof(SoundDef) == 32);

struct SoundSampleRow {  // 12 bytes
    u32 bid;     // audio-layer buffer, 0 none
    i32 share;   // -1 empty, 0 owns its buffer, 1 copied from another row
    u32 bytes;
};
static_assert(sizeof(SoundSampleRow) == 12);

struct SoundSampleName {  // 108 bytes, local to the load
    char name[SOUND_NAME_MAX + 1];
    u32 loaded;
    u32 spare;
    u32 row;     // the definition row that loaded it
};
static_assert(sizeof(SoundSampleName) == 108);

struct SoundLevelLine {  // a row of the level sound list
    i16 level;     // + 0x100 when the line has lip sync
    i16 textId;
    i16 soundId;   // negative: a line without sound
};
static_assert(sizeof(SoundLevelLine) == 6);

struct SoundLevelEntry {  // 8 bytes
    i32 soundId;           // -1 none
    Ptr32<void> keys;      // the line's lip-sync keys, null none
};
static_assert(sizeof(SoundLevelEntry) == 8);

struct SoundLevelTable {  // 12 bytes, in level memory
    Ptr32<SoundLevelEntry> entries;
    i32 count;             // highest - lowest text id + 1
    i32 lowest;
};
static_assert(sizeof(SoundLevelTable) == 12);

extern SoundDef g_soundDefs[SOUND_DEF_COUNT];
extern SoundSampleRow g_soundInfos[SOUND_DEF_COUNT];
extern SoundLevelTable g_soundLevelTable;

// The definition file is read at each new level (skipped on the same level's restart).
void soundDefsLoad();
u32 soundSampleLoaded(i32 id);         // the sample's buffer id, 0 when not loaded
u32 soundDefRate(i32 id);              // Hz from the rate code (unsigned: large codes overflow i32)
u32 soundDefVolume(i32 id);            // percent
void soundSamplesMarkEmpty();          // start-up: every sample row unshared-empty
void soundSamplesReset();              // level reset: load marks, spare words and sample rows cleared
void soundSamplesRelease();            // level end: owners delete their buffers, rows forget theirs

// The level sound list: the build for a level (before the definitions load) and lookups.
void soundBuildLevelList(i32 level);  // from musicPreloadLevelTable
i32 soundLevelSample(i32 textId);      // the line's sound id in the current level, or -1
i32 soundLineLipSync(i32 textId, void** keys);
i32 soundLineLookup(i32 textId);       // first row of the whole list, any level; -1 none

// The list rows (our own: the sample levels' lines); tests may replace them.
void soundSetLevelLines(const SoundLevelLine* lines, i32 count);
