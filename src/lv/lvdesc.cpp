/*
 * Finds and fills the descriptor of a level, and serves the sky, cloud and tint rows that belong
 * to the running level. lvGetDescriptor runs the level's set-up or reads a descriptor image, then
 * caches the result. lvPreloadLevel merges the level data file into that descriptor and walks its
 * rows to preload props and sounds. Both kinds of file are patched in place: offsets become 32-bit
 * addresses, and callback indexes become entries of the callback tables. The loaded buffers must
 * therefore stay in memory as long as the descriptor is used, and table entries must be registered
 * before the level data loads.
 */
#include "lv/lvdesc.h"
#include "core/bytes.h"

#include "character/chr.h"
#include "enemy/spawngen.h"
#include "core/packfile.h"
#include "fx/cloud.h"
#include "fx/weather.h"
#include "game/game.h"
#include "hud/terminal.h"
#include "levels/levels.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "platform/win32_log.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/watcher.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstring>

namespace {

// Holds one level at a time: lvDescriptorSetup wipes it before filling it again, so a pointer kept
// from an earlier level then shows the new level's contents.
LevelDescriptor s_shared;

i32 s_cachedLevel = -1;
LevelDescriptor* s_cached;
// Kept apart from the pointer because a null result is cached too, which saves a level without a
// descriptor from a new set-up on every call.
bool s_cacheValid;
bool s_sharedFromImage;  // the shared descriptor came from a descriptor image
// The descriptor read from an image during this level, so that a second set-up of the same
// level takes it again instead of reading the file into level memory once more.
i32 s_imageLevel = -1;
LevelDescriptor s_imageDesc;

Fn32<LevelUpdateFn> s_defaultAiTicks[1] = {spawnGeneratorTick};

}  // namespace

// ---- Tables -----------------------------------------------------------------------------------

#define LVROW(text, lv, kind, sky, cloud, desc) {text, 0, lv, kind, sky, cloud, desc, 0, {}, {}}
// Columns are name text, level, kind, sky row, cloud row and descriptor. Level 68, for example,
// has text 298, sky row 3, cloud row 9 and the shared descriptor. A null descriptor still lets
// lvGetDescriptor return the shared one when an image was applied.
const LevelTableRow g_lvTable[LV_TABLE_ROWS] = {
    LVROW(289, 49, 0, 2, 0, nullptr),    LVROW(292, 51, 0, 2, 0, nullptr),   LVROW(294, 52, 0, 2, 6, &s_shared),
    LVROW(296, 53, 0, 2, 0, nullptr),    LVROW(296, 54, 0, 3, 0, nullptr),   LVROW(296, 57, 0, 2, 0, nullptr),
    LVROW(296, 58, 0, 2, 0, nullptr),    LVROW(296, 59, 0, 2, 0, nullptr),   LVROW(289, 60, 0, 8, 0, &s_shared),
    LVROW(290, 61, 0, 5, 1, &s_shared),  LVROW(291, 62, 0, 10, 0, &s_shared), LVROW(297, 63, 0, 4, 3, &s_shared),
    LVROW(298, 68, 0, 3, 9, &s_shared),  LVROW(299, 66, 0, 7, 0, &g_lv66Descriptor), LVROW(300, 67, 0, 12, 0, &g_lv67Descriptor),
    LVROW(296, 69, 0, 5, 0, &s_shared),  LVROW(301, 70, 0, 15, 0, &s_shared), LVROW(302, 71, 0, 3, 0, &g_lv71Descriptor),
    LVROW(303, 72, 0, 2, 11, &s_shared), LVROW(296, 73, 0, 3, 0, &s_shared),  LVROW(296, 74, 0, 3, 0, &s_shared),
    LVROW(296, 77, 0, 9, 2, &g_lv77Descriptor), LVROW(296, 75, 0, 2, 7, &s_shared),  LVROW(296, 79, 0, 3, 0, &s_shared),
    LVROW(296, 78, 0, 6, 5, &s_shared),  LVROW(296, 80, 0, 13, 8, &s_shared), LVROW(291, 76, 0, 11, 0, &s_shared),
    LVROW(296, 81, 0, 14, 0, &s_shared), LVROW(309, 101, 2, 0, 0, nullptr),   LVROW(310, 103, 0, 0, 0, nullptr),
    LVROW(311, 104, 3, 0, 0, nullptr),   LVROW(309, 10, 0, 0, 0, nullptr),
};
#undef LVROW

// Indexed by the sky row of g_lvTable, so rows must keep their order: level 70 takes row 15, the
// last one written here.
const LvSkyRow g_lvSkyTable[LV_SKY_ROWS] = {
    {0, -1, 1, 0, 0x00000180, 0, 0, 0.0f, 0.0f, 0, 0, 0.0f, 0, 0},
    {0, -1, 1, 0, 0x5A5F8080, 0, 0, 0.0f, 0.0f, 0, 0, 0.0f, 0, 0},
    {0, 116, 1, 0, 0x00000180, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 117, 1, 0, 0x00000180, 0x13192740, 0x51757F00, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 675, 1, 1, 0x13192740, 0x13192740, 0, 500.0f, 125.0f, 0, 0, 25.0f, 0, 0},
    {0, 121, 1, 0, 0x5050557F, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 122, 1, 0, 0x5050557F, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 118, 1, 0, 0x00000180, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 119, 1, 0, 0x00000180, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 120, 1, 0, 0x5050557F, 0x14141964, 0x1414190A, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 123, 1, 0, 0x5050557F, 0x50463C32, 0x28231E0A, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 124, 1, 0, 0x5050557F, 0x50463C32, 0x28231E0A, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 125, 1, 0, 0x5858557F, 0x58585546, 0x28231E0A, 500.0f, 125.0f, 0, 0, -30.0f, 0, 0},
    {0, -1, 1, 0, 0x00000180, 0, 0, 0.0f, 0.0f, 0, 0, 0.0f, 0, 0},
    {0, 822, 1, 4, 0x5050557F, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
    {0, 832, 1, 1, 0x00000180, 0, 0, 500.0f, 125.0f, 0, 0, 0.0f, 0, 0},
};

// Indexed by the cloud row of g_lvTable, so the order matters here as well: level 72 takes row 11.
// Row 0 stands for no layer.
const LvCloudRow g_lvCloudTable[LV_CLOUD_ROWS] = {
    {0, 0x00000000, 0x00000000, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0.15f, 1800.0f, -32767.0f, 0.0f},
    {0, 0x3E3E3E80, 0x00410004, 255, 0.0f, 591.0f, 0.0f, 0, 0, 0.15f, 1800.0f, -32767.0f, 1.939f},
    {0, 0x25273180, 0x00C80004, 255, 6.75f, 274.0f, 0.25f, 35, 0, 0.15f, 720.0f, -32767.0f, 0.8f},
    {0, 0x4A515580, 0x00320004, 255, 0.0f, 809.0f, 0.35f, 68, 0, 0.15f, 1820.0f, -32767.0f, 0.5f},
    {0, 0x0E0D0980, 0x00000000, 255, 93.0f, 255.0f, 1.0f, 55, 0, 0.15f, 1800.0f, -32767.0f, 0.5f},
    {0, 0x3A372B80, 0x005A0004, 247, 0.0f, 615.0f, 0.35f, 0, 0, 0.15f, 1800.0f, -32767.0f, 0.3f},
    {0, 0x1D2C2380, 0x00000004, 255, 11.5f, 255.0f, 0.125f, 0, 0, 0.15f, 1800.0f, -32767.0f, 0.3f},
    {0, 0x293B3480, 0x00000004, 255, 0.0f, 300.0f, 0.5f, 0, 0, 0.15f, 1800.0f, -32767.0f, 0.639f},
    {0, 0x2E292380, 0x00000004, 244, 0.0f, 390.0f, 0.5f, 0, 0, 0.15f, 1800.0f, -32767.0f, 1.0f},
    {0, 0x49513180, 0x00000004, 255, 9.0f, 550.0f, 0.125f, 27, 0, 0.15f, 1800.0f, -32767.0f, 0.36f},
    {0, 0x1D2C2380, 0x00000005, 235, 200.0f, 255.0f, 0.349f, 0, 0, 0.1f, 840.0f, -32767.0f, 0.7f},
    {0, 0x16302680, 0x00000004, 235, 15.0f, 255.0f, 0.35f, 37, 0, 0.15f, 1800.0f, -32767.0f, 0.7f},
};

// Searched by level number, so the order is free as long as a level appears once. Rows with a 0 in
// the second column are skipped.
const LvTintRow g_lvTintTable[LV_TINT_ROWS] = {
    {52, 1, {26, 19, 13, 0}}, {60, 0, {0, 0, 0, 0}},    {61, 0, {0, 0, 0, 0}},    {62, 0, {0, 0, 0, 0}},
    {63, 1, {25, 23, 13, 0}}, {66, 1, {72, 46, 46, 0}}, {67, 1, {54, 48, 31, 0}}, {68, 1, {26, 18, 13, 0}},
    {70, 1, {33, 55, 29, 0}}, {71, 1, {26, 18, 13, 0}}, {72, 1, {26, 19, 13, 0}}, {75, 0, {0, 0, 0, 0}},
    {76, 0, {0, 0, 0, 0}},    {77, 1, {27, 27, 27, 0}}, {78, 1, {18, 18, 18, 0}}, {80, 1, {36, 33, 20, 0}},
    {81, 1, {29, 29, 29, 0}},
};

// ---- Descriptor -------------------------------------------------------------------------------

namespace {

// A level without a module of its own takes the descriptor image the data set holds for it,
// when there is one.
bool lvSetupFromImage(i32 level) {
    // The saved copy already holds relocated addresses into the buffer loaded the first time, so
    // it can be taken over as it is.
    if (level == s_imageLevel) {
        s_shared = s_imageDesc;
        return true;
    }
    char name[64];
    lvDescriptorImageName(level, name, sizeof name);
    // An absent image is an ordinary case and is not logged.
    if (packfileGetSize(name) <= 0) return false;
    i32 size = 0;
    u8* data = static_cast<u8*>(packfileLoad(name, MEM_LEVEL, &size));
    if (!data || size <= 0) return false;
    if (!lvApplyDescriptorImage(&s_shared, data, static_cast<u32>(size), name)) return false;
    // Remembered only after the image was accepted, so a rejected one is read again at the next
    // set-up.
    s_imageLevel = level;
    s_imageDesc = s_shared;
    return true;
}

}  // namespace

LevelDescriptor* lvSharedDescriptor() { return &s_shared; }

// Must run before an image is applied, because lvApplyDescriptorImage keeps the AI tick list it
// finds in the descriptor.
void lvDescriptorDefaults(LevelDescriptor* d) {
    std::memset(d, 0, sizeof *d);
    d->header = 128;
    d->aiTickTable = s_defaultAiTicks;
    d->aiTickCount = 1;
    d->extraIndex = -1;
}

// The stored result tells lvGetDescriptor whether the shared descriptor may stand in for a null
// one in the level's table row.
bool lvDescriptorFromImage(i32 level) {
    s_sharedFromImage = lvSetupFromImage(level);
    return s_sharedFromImage;
}

// The level's own set-up function comes first; a static descriptor needs nothing more; only a
// level with neither tries an image. The reset at the top keeps rows of the previous level from
// showing through.
void lvDescriptorSetup(i32 level) {
    lvDescriptorDefaults(&s_shared);
    s_sharedFromImage = false;
    if (LevelSetupFn setup = levelSetupFor(level)) setup();
    else if (!levelStaticDescriptor(level)) lvDescriptorFromImage(level);
}

// Also forgets the saved image, whose addresses point into level memory. Once that memory is
// reused, taking the copy again would follow stale addresses.
void lvDescriptorInvalidate() {
    s_cacheValid = false;
    s_cached = nullptr;
    s_cachedLevel = -1;
    s_sharedFromImage = false;
    s_imageLevel = -1;
}

// Asking for a different level runs a new set-up, which wipes the shared descriptor together with
// any level data rows merged into it. Returns null for a level without a table row, or with a null
// descriptor and no image.
LevelDescriptor* lvGetDescriptor(i32 level) {
    if (s_cacheValid && level == s_cachedLevel) return s_cached;
    lvDescriptorSetup(level);
    s_cachedLevel = level;
    s_cacheValid = true;
    const LevelTableRow* row = lvGetLevelRow(level);
    s_cached = row ? row->descriptor.get() : nullptr;
    // Level 53 has a null descriptor in g_lvTable, so it gets the shared one only when its set-up
    // applied an image.
    if (!s_cached && row && s_sharedFromImage) s_cached = &s_shared;
    // Only an empty terminal set is filled, so one given by the set-up or the image wins.
    if (s_cached && !s_cached->terminalSet)
        if (void* terminals = levelTerminalSet(level)) s_cached->terminalSet = terminals;
    return s_cached;
}

// Goes by level number because name texts repeat: levels 101 and 10 both use 309. A row with text
// 0 ends the search.
const LevelTableRow* lvGetLevelRow(i32 level) {
    for (const LevelTableRow& r : g_lvTable) {
        if (r.nameText == 0) break;
        if (r.level == level) return &r;
    }
    return nullptr;
}

const LevelTableRow* lvGetCurrentLevelRow() { return lvGetLevelRow(g_gameRunningLevel); }

// The index is the row's position in g_lvTable, not the level number: level 52 gives 2. A level
// without a row gives -1.
i32 lvGetLevelIndex() {
    const LevelTableRow* r = lvGetCurrentLevelRow();
    return r ? static_cast<i32>(r - g_lvTable) : -1;
}

// Null when the running level has no table row or its sky row is out of range; the two getters
// below then use their fallback values.
const LvSkyRow* lvGetSkyInfo() {
    const LevelTableRow* r = lvGetCurrentLevelRow();
    return r && r->skyRow < LV_SKY_ROWS ? &g_lvSkyTable[r->skyRow] : nullptr;
}

i32 lvGetSkyModel() {
    const LvSkyRow* s = lvGetSkyInfo();
    return s ? s->model : -1;
}

u32 lvGetSkyClearColour() {
    if (const LvSkyRow* s = lvGetSkyInfo()) return s->clearColour;
    return g_gameRunningLevel == LEVEL_MENUS ? 0 : 0xFF000080u;
}

// A level without clouds gets row 0, not null; null means that the level has no usable table row.
const LvCloudRow* lvGetCloudInfo() {
    const LevelTableRow* r = lvGetCurrentLevelRow();
    return r && r->cloudRow < LV_CLOUD_ROWS ? &g_lvCloudTable[r->cloudRow] : nullptr;
}

// A row out of range leaves the current layer as it is. Row 0 passes 0 as the second argument, and
// the other rows pass 1.
void lvSetCloudLayer(i32 row) {
    if (row < 0 || row >= LV_CLOUD_ROWS) return;
    cloudSetLayer(row, row != 0 ? 1 : 0);
}

// Leaves the state untouched in a cutscene and for levels without an enabled row, so the caller
// must fill in its defaults first.
void lvGetScreenTint(ScreenTintState* state) {
    if (!state || (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE)) return;
    for (const LvTintRow& t : g_lvTintTable) {
        if (t.level != g_gameRunningLevel || !t.enabled) continue;
        // Three bytes are the tint and the fourth is the strength: level 77 gives 27, 27, 27 and
        // strength 0.
        std::memcpy(state->tint, t.colour, 3);
        state->strength = t.colour[3];
        return;
    }
}

// ---- Callback tables --------------------------------------------------------------------------

namespace {

// The flag separates code from plain data, so that lvTableIsFunction can refuse a data address.
struct LvTableEntry {
    u32 value;
    bool function;
};

// Fixed data records that rows of the level data point to; the per-level code owns their
// contents.
u32 s_placementData[5][10];
u32 s_switchData[6][16];

// Entry 0 of each array stays empty and means none, so an array of 58 has 57 usable entries.
LvTableEntry s_chrGenerator[40], s_chrState[4], s_chrCallback[58], s_chrCallback2[28], s_callbackRow[3],
    s_placementTable[6], s_switchDataTable[8], s_switchBehaviour[34], s_switchLevel[2], s_readable[7],
    s_type512Level[2], s_type512[4];

struct LvTable {
    LvTableEntry* entries;
    i32 size;
};
// The order must follow LvTableId, which indexes it. Each size repeats the length of its array,
// and a larger number would let lvTableSet write past the end.
const LvTable s_tables[LVTAB_COUNT] = {
    {s_chrGenerator, 40}, {s_chrState, 4},          {s_chrCallback, 58},      {s_chrCallback2, 28},
    {s_callbackRow, 3},   {s_placementTable, 6},    {s_switchDataTable, 8},   {s_switchBehaviour, 34},
    {s_switchLevel, 2},   {s_readable, 7},          {s_type512Level, 2},      {s_type512, 4},
};

// Keeps only the low 32 bits, so code and data must lie below 4 GB: 0x140001000 would become
// 0x40001000.
u32 lvAddress(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// What the program itself puts in the tables; the per-level code adds its own at start-up.
void lvTablesInit() {
    // Runs once, and lvTableSet calls it before storing, so the built-in entries cannot overwrite
    // what the per-level code registered.
    static bool done = false;
    if (done) return;
    done = true;
    // Writes the array directly, without the bounds check of lvTableSet, so SPAWN_TESTS must not
    // exceed its 40 entries.
    for (i32 i = 1; i < SPAWN_TESTS; ++i)
        s_chrGenerator[i] = {lvAddress(reinterpret_cast<void*>(spawnActivationTest(i))), true};
    // Shifted by one because index 0 means none: index 1 in a row selects record 0, and index 5
    // selects record 4.
    for (i32 i = 0; i < 5; ++i) s_placementTable[1 + i] = {lvAddress(s_placementData[i]), false};
    for (i32 i = 0; i < 6; ++i) s_switchDataTable[1 + i] = {lvAddress(s_switchData[i]), false};
    s_readable[1] = {lvAddress(reinterpret_cast<void*>(&lvLevelCompleteUnlessBusy)), true};
    // As with the spawn tests, SPAWN_WAVE_CALLBACKS must not exceed the 3 entries of
    // s_callbackRow.
    for (i32 i = 1; i < SPAWN_WAVE_CALLBACKS; ++i)
        s_callbackRow[i] = {lvAddress(reinterpret_cast<void*>(spawnWaveCallback(i))), true};
}

}  // namespace

// An unknown table has size 0, which makes the range checks that use it reject every index.
i32 lvTableSize(LvTableId table) { return table >= 0 && table < LVTAB_COUNT ? s_tables[table].size : 0; }

// Indexes outside the table, and 0, are ignored without a message; an entry already there is
// replaced. Rows receive the entry's value when the level data loads, so a later change does not
// reach rows already patched.
void lvTableSet(LvTableId table, i32 index, void* entry, bool function) {
    lvTablesInit();
    if (index <= 0 || index >= lvTableSize(table)) return;
    s_tables[table].entries[index] = {lvAddress(entry), function};
}

// An entry that was not filled also gives 0, so callers see it the same way as index 0.
u32 lvTableResolve(LvTableId table, u32 index) {
    lvTablesInit();
    if (index == 0 || table < 0 || table >= LVTAB_COUNT) return 0;
    if (index >= static_cast<u32>(s_tables[table].size)) return 0;
    return s_tables[table].entries[index].value;
}

// Searches by address because a patched row no longer holds its index. Data entries such as the
// placement records give false.
bool lvTableIsFunction(LvTableId table, u32 resolved) {
    lvTablesInit();
    if (resolved == 0 || table < 0 || table >= LVTAB_COUNT) return false;
    const LvTable& t = s_tables[table];
    for (i32 i = 1; i < t.size; ++i)
        if (t.entries[i].value == resolved && t.entries[i].function) return true;
    return false;
}

// ---- Level data file --------------------------------------------------------------------------

namespace {

// Bytes per row of each section. The two sections with size 0, 7 and 9, are neither checked nor
// read.
constexpr u32 SECTION_ROW[LV_DATA_SECTIONS] = {224, 88, 96, 124, 100, 28, 24, 0, 20, 0, 60, 72, 88, 92, 8};
// Sections 12 and 13 are the alarm wave and reinforcement rows of the spawn waves.

// One callback word of a row: its table and its byte in the row.
struct LvFix {
    u32 section;
    u32 byte;
    LvTableId table;
};
// A word's place is the section offset plus row times row size plus this byte: row 3 of section 2
// with byte 0x34 lies 3 * 96 + 52 = 340 bytes into the section.
const LvFix FIXES[] = {
    {0, 0x58, LVTAB_CHR_GENERATOR}, {0, 0x64, LVTAB_CHR_STATE},     {0, 0x68, LVTAB_CHR_CALLBACK},
    {0, 0x7C, LVTAB_CHR_CALLBACK2}, {12, 0x54, LVTAB_CALLBACK_ROW}, {1, 0x24, LVTAB_PLACEMENT_DATA},
    {2, 0x34, LVTAB_SWITCH_DATA},   {2, 0x24, LVTAB_SWITCH_BEHAVIOUR}, {2, 0x4C, LVTAB_SWITCH_LEVEL},
    {11, 0x38, LVTAB_READABLE},     {4, 0x48, LVTAB_TYPE512_LEVEL}, {4, 0x4C, LVTAB_TYPE512},
};

// The result is false in every case, so that a check can log and leave in one return statement.
bool lvFail(const char* name, const char* what, u32 a, u32 b) {
    logPrintf("lvLoadLevelData: \"%s\" %s (%u, %u): treated as missing\n", name, what, a, b);
    return false;
}

// An index past its table names no function: the word becomes none, never what lies behind.
void lvFixWord(u8* word, const LvFix& f, u32 row, const char* name) {
    const u32 index = bytesRead<u32>(word);
    if (index >= static_cast<u32>(lvTableSize(f.table)))
        logPrintf("lvLoadLevelData: \"%s\" section %u row %u: callback index %u beyond its table: none\n", name,
                  f.section, row, index);
    // Gives 0 for an index past the table as well, so the test above only adds the log line. The
    // word now holds an address, and a second pass over the same buffer would read it as an index.
    const u32 v = lvTableResolve(f.table, index);
    std::memcpy(word, &v, 4);
}

// The placement fix-up is skipped for rows whose definition keeps its word.
bool placementTakesData(const u8* row) {
    // Byte 8 is the row's word 2, the prop definition that lvPreloadLevel also preloads.
    return !(propDefGetByte26(static_cast<i32>(bytesRead<u32>(row + 8))) & PROPDEF_BYTE26_NO_DATA);
}

}  // namespace

// All checks come before the first write, so a false result leaves both the descriptor and the
// buffer unchanged. On success the descriptor points into the buffer.
bool lvApplyLevelData(LevelDescriptor* d, u8* file, u32 size, const char* name) {
    lvTablesInit();
    if (!d || !file || size < LV_DATA_HEADER_SIZE) return lvFail(name, "is shorter than its header", size, LV_DATA_HEADER_SIZE);
    u32 off[LV_DATA_SECTIONS], count[LV_DATA_SECTIONS];
    // Every section that is read must lie inside the file.
    for (u32 k = 0; k < LV_DATA_SECTIONS; ++k) {
        // Section entries are 12 bytes apart from 0x0C on, with the offset first and the row count
        // next: section 3 has them at 0x30 and 0x34.
        off[k] = bytesRead<u32>(file + 0x0C + 12 * k);
        count[k] = bytesRead<u32>(file + 0x0C + 12 * k + 4);
        const u32 rowSize = SECTION_ROW[k];
        if (rowSize == 0 || count[k] == 0) continue;
        // Keeps the section's byte size within a signed 32-bit value, so the row arithmetic below
        // cannot wrap: with rows of 224 bytes the limit is 9586980.
        if (count[k] > 0x7FFFFFFFu / rowSize) return lvFail(name, "has a bad row count in section", k, count[k]);
        // Summed in 64 bits, since an offset of 0xFFFFFFF0 plus 32 bytes would wrap to 0x10 in 32
        // bits and pass the size test.
        const u64 end = static_cast<u64>(off[k]) + static_cast<u64>(count[k]) * rowSize;
        if (off[k] < LV_DATA_HEADER_SIZE || end > size || (off[k] & 3))
            return lvFail(name, "has a section outside the file", k, off[k]);
    }
    // The pad-group block: n counts, then the lists.
    const u32 groups = count[8];
    u32 listBase = 0;
    if (groups) {
        const u32 block = bytesRead<u32>(file + 0x08);
        const u64 countsEnd = static_cast<u64>(block) + static_cast<u64>(groups) * 4;
        if ((block & 3) || block < LV_DATA_HEADER_SIZE || countsEnd > size)
            return lvFail(name, "has a pad-group block outside the file", block, groups);
        // The lists follow the counts directly. A block at 0x100 with counts 2, 0 and 4 has its
        // lists from 0x10C to 0x124, 4 bytes for each of the 6 entries.
        u64 total = 0;
        for (u32 i = 0; i < groups; ++i) total += bytesRead<u32>(file + block + 4 * i);
        if (countsEnd + total * 4 > size) return lvFail(name, "has pad-group lists beyond the file", block, static_cast<u32>(total));
        listBase = static_cast<u32>(countsEnd);
    }

    // The offset of an empty section was not checked, so it becomes null and not a pointer.
    auto at = [&](u32 k) -> u8* { return count[k] ? file + off[k] : nullptr; };
    auto n = [&](u32 k) { return static_cast<i32>(count[k]); };
    // These assignments also run for empty sections, replacing rows from the set-up with null and
    // 0.
    d->spawnDefs = reinterpret_cast<ChrSpawnDef*>(at(0));          d->spawnDefCount = n(0);
    d->placementRows = reinterpret_cast<LvPlacementRow*>(at(1));   d->placementCount = n(1);
    d->switchRows = reinterpret_cast<LvSwitchRow*>(at(2));         d->switchCount = n(2);
    d->doorRows = reinterpret_cast<LvDoorRow*>(at(3));             d->doorCount = n(3);
    d->type512Rows = reinterpret_cast<LvType512Row*>(at(4));       d->type512Count = n(4);
    d->pickupRows = reinterpret_cast<LvPickupRow*>(at(5));         d->pickupCount = n(5);
    d->spawnPadRows = reinterpret_cast<LvSpawnPadRow*>(at(6));     d->spawnPadCount = n(6);
    // Unlike the lists above, pad groups from the set-up survive when the file has none.
    if (count[8]) {
        d->padGroups = reinterpret_cast<LvPadGroupRow*>(at(8));
        d->padGroupCount = n(8);
    }
    d->cupboardRows = reinterpret_cast<LvCupboardRow*>(at(10));    d->cupboardCount = n(10);
    d->type1000000Rows = reinterpret_cast<LvType1000000Row*>(at(11)); d->type1000000Count = n(11);
    d->callbackRows = reinterpret_cast<LvCallbackRow*>(at(12));    d->callbackCount = n(12);
    d->rows30 = at(13);                                            d->rows30Count = n(13);
    // The pairs are stored in the spawn type list that the set-up supplied; without such a list
    // they are dropped.
    if (count[14] && d->spawnTypes) {
        d->spawnTypes->pairCount = n(14);
        d->spawnTypes->pairs = reinterpret_cast<LvSpawnPair*>(at(14));
    }

    for (const LvFix& f : FIXES) {
        if (f.section == 4) continue;  // the type-512 rows come after the pad groups
        for (u32 r = 0; r < count[f.section]; ++r) {
            u8* row = file + off[f.section] + r * SECTION_ROW[f.section];
            // A skipped row keeps the word exactly as the file has it, not an address from the
            // table.
            if (f.section == 1 && !placementTakesData(row)) continue;
            lvFixWord(row + f.byte, f, r, name);
        }
    }
    if (groups) {
        // Filled from the last group backwards.
        u32 s = 0;
        const u32 block = bytesRead<u32>(file + 0x08);
        for (u32 i = 0; i < groups; ++i) {
            const u32 c = bytesRead<u32>(file + block + 4 * i);
            // File order is reversed: with counts 2, 0 and 4, the first goes to group 2 with its
            // list at entry 0, the second to group 1 and the third to group 0, both at entry 2.
            LvPadGroupRow& g = d->padGroups[groups - 1 - i];
            g.w[3] = lvAddress(file + listBase + 4 * s);
            g.w[4] = c;
            s += c;
        }
    }
    for (const LvFix& f : FIXES) {
        if (f.section != 4) continue;
        for (u32 r = 0; r < count[4]; ++r) lvFixWord(file + off[4] + r * SECTION_ROW[4] + f.byte, f, r, name);
    }
    return true;
}

// Every call loads a fresh buffer, which matters because a patched one cannot be applied again.
// Without a file name nothing happens, and a missing file is only logged.
void lvLoadLevelData(LevelDescriptor* d) {
    if (!d || !d->dataFile) return;
    const char* name = d->dataFile;
    if (packfileGetSize(name) <= 0) {
        logPrintf("lvLoadLevelData: \"%s\" is missing\n", name);
        return;
    }
    i32 size = 0;
    u8* data = static_cast<u8*>(packfileLoad(name, MEM_LEVEL, &size));
    if (!data || size <= 0) return;
    // Every check runs before the first word is written: a file that fails leaves the
    // descriptor as the set-up filled it.
    lvApplyLevelData(d, data, static_cast<u32>(size), name);
}

// ---- Preload ------------------------------------------------------------------------------------

namespace {

void lvPreloadModelPair(const PickupDef* def) {
    propPreloadDef(def->propDef);
    propPreloadDef(def->propDef2);
}

}  // namespace

void lvPreloadLevel() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d) return;
    musicPreloadLevelTable(g_gameRunningLevel);
    // Must come before the loops, which read the rows and counts it fills in.
    lvLoadLevelData(const_cast<LevelDescriptor*>(d));
    for (i32 i = 0; i < d->placementCount; ++i) {
        const LvPlacementRow& r = d->placementRows[i];
        // The filter word is word 1 here but word 0 for pickups and preload rows. Doors, switches
        // and cupboards are taken without a filter.
        if (lvEntryModeOk(r.w[1])) propPreloadDef(r.i(2));
    }
    for (i32 i = 0; i < d->pickupCount; ++i) {
        const LvPickupRow& r = d->pickupRows[i];
        const i32 mapped = lvMapWeaponIndex(r.i(1), r.i(2));
        if (!lvEntryModeOk(r.w[0])) continue;
        if (const PickupDef* def = pickupFindDef(r.i(1), mapped, r.i(3))) lvPreloadModelPair(def);
    }
    for (i32 i = 0; i < d->doorCount; ++i) {
        const LvDoorRow& r = d->doorRows[i];
        propPreloadDef(r.i(2));
        // Word 3 decides how words 12 and 14 are read. With 100 and 103 there, kind 7 covers
        // sounds 100 to 103, kind 22 ignores them for its fixed pair, and other kinds take just
        // 100 and 103.
        if (r.i(3) == 22) {
            soundForgetId(2768);
            soundForgetId(2769);
        } else if (r.i(3) == 7) {
            // A range from the file: at most a few hundred sounds are meaningful.
            for (i32 s = r.i(12); s <= r.i(14) && s - r.i(12) < 4096; ++s) soundForgetId(s);
        } else {
            soundForgetId(r.i(12));
            soundForgetId(r.i(14));
        }
    }
    for (i32 i = 0; i < d->preloadCount; ++i) {
        const LvPreloadRow& r = d->preloadRows[i];
        if (lvEntryModeOk(r.w[0])) propPreloadDef(r.i(1));
    }
    for (i32 i = 0; i < d->type512Count; ++i) propWatcherPreload(&d->type512Rows[i]);
    for (i32 i = 0; i < d->switchCount; ++i) {
        propPreloadDef(d->switchRows[i].i(2));
        soundForgetId(d->switchRows[i].i(22));
    }
    if (d->preload) d->preload();
    // Asked for again because the hook may have dropped the cache; otherwise this returns the same
    // pointer.
    d = lvGetDescriptor(g_gameRunningLevel);
    if (!d) return;
    weatherPreloadLevel();
    terminalSetupLevel();
    for (i32 i = 0; i < d->cupboardCount; ++i) {
        const LvCupboardRow& r = d->cupboardRows[i];
        propPreloadDef(r.i(4));
        soundForgetId(r.i(11));
        soundForgetId(r.i(12));
    }
    for (i32 i = 0; i < d->flockCount; ++i) flockPreload(&d->flockRows[i]);
    for (i32 i = 0; i < d->type1000000Count; ++i) propType1000000Preload(&d->type1000000Rows[i]);
    if (d->spawnTypes) propPreloadDef(d->spawnTypes->propDef);
}

// ---- Entry filters ------------------------------------------------------------------------------

i32 lvEntryModeOk(u32 f) {
    // The tests run from player count to game mode, then placement and skill in mode 2. Flags
    // 0x80100 pass in mode 2 for one player at skill 1, but fail for two players or at skill 2.
    const GameSetup& s = g_gameSetupCurrent;
    if (s.flags & (GAMESETUP_FLAG_IFACE_A | GAMESETUP_FLAG_IFACE_B)) return 0;  // the interface's mode mask is 0
    // With neither player bit set, the entry suits any number of players.
    if (f & 0x180000u) {
        const bool one = (f & 0x80000u) && s.playerCount == 1;
        const bool two = (f & 0x100000u) && s.playerCount == 2;
        if (!one && !two) return 0;
    }
    if (s.gameMode == 1) return (f & 4u) ? 1 : 0;
    if (s.gameMode != 2) return 0;
    if (f & 0x1C00u) {
        // The range test comes before the shift, which would be undefined for a negative
        // placement. Placements 0, 1 and 2 need bits 0x400, 0x800 and 0x1000.
        if (s.placement < 0 || s.placement > 2 || !(f & (0x400u << s.placement))) return 0;
    }
    // Skill bits have no such default: an entry without the bit of the current skill is refused.
    switch (s.skill) {
    case 0: return (f & 0x80u) ? 1 : 0;
    case 1: return (f & 0x100u) ? 1 : 0;
    case 2: return (f & 0x200u) ? 1 : 0;
    default: return 0;
    }
}

i32 lvEntryEnabled(u32 f) {
    const GameSetup& s = g_gameSetupCurrent;
    // Outside cutscenes only the mode filter counts; in one, bits 30 and 31 decide alone.
    if (!(s.flags & GAMESETUP_FLAG_CUTSCENE)) return lvEntryModeOk(f);
    const bool b30 = (f & (1u << 30)) != 0, b31 = (f & (1u << 31)) != 0;
    // Both bits together accept any flow row, even one that is neither a start nor an end.
    if (b30 && b31) return 1;
    if (b30 && gameProgressIsStartFlow(s.flowRow)) return 1;
    if (b31 && gameProgressIsEndFlow(s.flowRow)) return 1;
    return 0;
}

// ---- Descriptor images --------------------------------------------------------------------------

void lvDescriptorImageName(i32 level, char* out, u32 size) {
    // Level 52 gives data/lvdesc52.raw; a buffer that is too short cuts the name off.
    std::snprintf(out, size, "data/lvdesc%d.raw", static_cast<int>(level));
}

namespace {

// Turns an offset word into an address inside the image: `bytes` must fit behind it.
bool relocate(u32* word, u8* file, u32 size, u64 bytes) {
    if (*word == 0) return true;
    // An offset into the descriptor itself is refused. In a file of 1000 bytes, offset 960 leaves
    // room for exactly 40. The sum is 64-bit, so a large list cannot wrap.
    if ((*word & 3) || *word < sizeof(LevelDescriptor) || *word + bytes > size) return false;
    *word = lvAddress(file + *word);
    return true;
}

bool relocateString(u32* word, u8* file, u32 size) {
    if (*word == 0) return true;
    if (*word < sizeof(LevelDescriptor) || *word >= size) return false;
    // The terminating zero must lie within the file, or readers of the string would run past the
    // buffer. Strings need no alignment, unlike lists.
    if (!std::memchr(file + *word, 0, size - *word)) return false;
    *word = lvAddress(file + *word);
    return true;
}

}  // namespace

// Works on a local copy of the words, so a rejected image leaves the descriptor unchanged. The
// buffer may be partly relocated by then, so it must not be applied a second time.
bool lvApplyDescriptorImage(LevelDescriptor* d, u8* file, u32 size, const char* name) {
    if (size < sizeof(LevelDescriptor)) {
        logPrintf("lvSetupDescriptor: \"%s\" is shorter than a descriptor\n", name);
        return false;
    }
    u32 w[68];
    std::memcpy(w, file, sizeof w);
    // Words that hold code, and the level data's own words, are never taken from an image.
    static const u32 CODE_OR_FILE[] = {3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 20, 21, 26, 27, 28, 29, 30, 31, 34, 37, 38,
                                      39, 40, 41, 44, 45, 46, 47, 50, 51, 56, 57, 64, 65, 66};
    // One non-zero word from this list rejects the whole image, since an address stored in a file
    // means nothing in the running program.
    for (u32 k : CODE_OR_FILE) {
        if (w[k] != 0) {
            logPrintf("lvSetupDescriptor: \"%s\" word %u must be 0\n", name, k);
            return false;
        }
    }
    bool ok = true;
    // Takes the word numbers of a list's offset and count and its row size. After the first
    // failure no further offset is relocated.
    auto list = [&](u32 ptr, u32 cnt, u32 rowSize) {
        if (static_cast<i32>(w[cnt]) < 0) ok = false;
        else ok = ok && relocate(&w[ptr], file, size, static_cast<u64>(w[cnt]) * rowSize);
    };
    // With a count of 3, this list must have 672 bytes behind its offset.
    list(11, 12, 224);
    list(16, 17, 28);
    list(18, 19, 8);
    list(22, 23, 40);
    list(42, 43, 92);
    list(48, 49, 24);
    list(52, 53, 36);
    list(60, 61, 52);
    list(62, 63, 8);
    list(24, 25, 12);
    ok = ok && w[54] == 0 && w[55] == 0 && w[58] == 0 && w[59] == 0;  // weather and intro cameras: code-side lists
    ok = ok && relocateString(&w[67], file, size);
    if (ok && w[2]) {
        // Saved first, because relocate replaces the word with an address while the lines below
        // need the file offset.
        const u32 at = w[2];
        ok = relocate(&w[2], file, size, sizeof(LvSpawnTypeList));
        if (ok) {
            u32* types = reinterpret_cast<u32*>(file + at);
            // The list has an offset of its own in word 5, with its count in word 4 and 8 bytes
            // per entry; this one is patched in the buffer.
            ok = static_cast<i32>(types[4]) >= 0 && relocate(&types[5], file, size, static_cast<u64>(types[4]) * 8);
        }
    }
    if (ok && w[62]) {
        // Word 62 is already an address here, so this must come after the list calls above.
        LevelObjective* o = reinterpret_cast<LevelObjective*>(static_cast<uintptr_t>(w[62]));
        for (u32 i = 0; ok && i < w[63]; ++i) {
            // Read and written raw because the field holds a file offset until relocateString has
            // turned it into an address.
            u32 nameWord = o[i].name.raw();
            ok = relocateString(&nameWord, file, size);
            o[i].name.setRaw(nameWord);
        }
    }
    if (!ok) {
        logPrintf("lvSetupDescriptor: \"%s\" has a list outside the file\n", name);
        return false;
    }
    // The tick list is code and cannot come from an image, so it is saved before the copy below
    // overwrites it and put back afterwards.
    const u32 keepAiTicks = d->aiTickTable.raw();
    const i32 keepCount = d->aiTickCount;
    std::memcpy(d, w, sizeof w);
    d->header = 128;
    d->aiTickTable.setRaw(keepAiTicks);
    d->aiTickCount = keepCount;
    return true;
}
