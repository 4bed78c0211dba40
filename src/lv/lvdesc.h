// The level table, the level descriptor and the level data file: what a level holds and
// which per-level callbacks it runs.
#pragma once
#include "core/types.h"

struct SaveContext;
struct PropRecord;
struct AlarmZone;

// ---- Rows of the level data file (32-bit words, read in place) -----------------------------

template <i32 N> struct LvWords {
    u32 w[N];
    i32 i(i32 k) const { return static_cast<i32>(w[k]); }
    f32 f(i32 k) const {
        f32 v;
        __builtin_memcpy(&v, &w[k], sizeof v);
        return v;
    }
    const f32* fp(i32 k) const { return reinterpret_cast<const f32*>(&w[k]); }
};
typedef LvWords<56> ChrSpawnDef;      // 0 type, 1 flags, 19 spawn count, 30 item mask, 41 second key
typedef LvWords<22> LvPlacementRow;   // 0 tag, 1 flags, 2 definition, 3-5 position, 6-8 rotation ...
typedef LvWords<24> LvSwitchRow;      // 1 flags, 2 definition, 13 hook, 22 sound
typedef LvWords<31> LvDoorRow;        // 1 flags, 2 definition, 3 kind, 5 pad id, 12-14 sounds, 18-21
typedef LvWords<25> LvType512Row;     // 1 flags, 4 argument, 5 pad id, 20 room, 21-24 position, yaw
typedef LvWords<7> LvPickupRow;       // 0 flags, 1 kind, 2 index, 3 ammo row, 4 argument, 5 pad id, 6 pad
typedef LvWords<6> LvSpawnPadRow;     // 0 flags, 1 pad id, 2 mask, 3 pad index
typedef LvWords<5> LvPadGroupRow;     // 3 list, 4 count
typedef LvWords<15> LvCupboardRow;    // 0 tag, 1 flags, 2 number, 4 definition, 5-10, 11-12 sounds, 14 room
typedef LvWords<18> LvType1000000Row; // 1 flags, 2 definition, 4-6 position, 7-9 rotation, 14 callback
typedef LvWords<22> LvCallbackRow;    // an alarm wave row: 0 zone, 1-10 pads, 21 callback
typedef LvWords<7> LvPadLinkRow;      // 1, 2 pad ids
typedef LvWords<9> LvFxGenRow;        // 0 kind, 1 flags, 2, 3 arguments, 4-6 position, 7, 8 arguments
typedef LvWords<6> LvPreloadRow;      // 0 flags, 1 definition
typedef LvWords<10> LvFlockRow;
typedef LvWords<13> LvMotionRow;      // 0 key
static_assert(sizeof(ChrSpawnDef) == 224);
static_assert(sizeof(LvPlacementRow) == 88);
static_assert(sizeof(LvSwitchRow) == 96);
static_assert(sizeof(LvDoorRow) == 124);
static_assert(sizeof(LvType512Row) == 100);
static_assert(sizeof(LvPickupRow) == 28);
static_assert(sizeof(LvSpawnPadRow) == 24);
static_assert(sizeof(LvPadGroupRow) == 20);
static_assert(sizeof(LvCupboardRow) == 60);
static_assert(sizeof(LvType1000000Row) == 72);
static_assert(sizeof(LvCallbackRow) == 88);
static_assert(sizeof(LvPadLinkRow) == 28);
static_assert(sizeof(LvFxGenRow) == 36);
static_assert(sizeof(LvPreloadRow) == 24);
static_assert(sizeof(LvFlockRow) == 40);
static_assert(sizeof(LvMotionRow) == 52);

struct LvSpawnPair {
    i32 chrType;
    u32 second;
};
static_assert(sizeof(LvSpawnPair) == 8);

struct LvSpawnTypeList {        // six words
    i32 defaultType;            // the type of index -1 and of an index past the pairs
    u32 word1;
    u32 fxWord;
    i32 propDef;                // preloaded with the level
    i32 pairCount;              // the level data may replace count and pairs
    Ptr32<LvSpawnPair> pairs;
};
static_assert(sizeof(LvSpawnTypeList) == 24);
typedef LvSpawnTypeList SpawnTypeList;

struct LevelObjective {         // an entry of the descriptor's objective list
    u32 state;                  // 0 hidden, 1 shown, 2 completed, 3 failed
    Ptr32<const char> name;     // the objective's key
};
static_assert(sizeof(LevelObjective) == 8);
typedef LevelObjective ObjectiveRow;

// An answer of the alarm system's table: the best scoring row of a kind in a zone.
struct AlarmResponse {
    i32 zone;                   // -1 any zone
    i32 kind;
    i32 value;
};
static_assert(sizeof(AlarmResponse) == 12);

struct ZoneGroup {
    u32 word0, word1;
    i32 count;
    i32 entries[20];            // >= 0 a zone; ~g group g
};
static_assert(sizeof(ZoneGroup) == 92);

typedef void (*LevelCallbackFn)();
typedef void (*LevelFirstTickFn)(u32 restored);
typedef void (*LevelCheckpointFn)(SaveContext* context);
typedef void (*LevelUpdateFn)();
typedef u32 (*LevelPropAnimEndFn)(PropRecord* prop);     // non-zero: handled
typedef void (*LevelPaneBrokenFn)(PropRecord* prop);
typedef void (*LevelAlarmStateFn)(AlarmZone* zone, u32 newState);  // before the state is stored

// 68 words; words not named here are zero. Every callback may be null: callers skip it.
struct LevelDescriptor {
    u32 header;                         // 128
    i32 weaponSet;                      // -1 none
    Ptr32<LvSpawnTypeList> spawnTypes;
    Ptr32<LvPlacementRow> placementRows;  i32 placementCount;
    Ptr32<LvPickupRow> pickupRows;        i32 pickupCount;
    Ptr32<LvDoorRow> doorRows;            i32 doorCount;
    Ptr32<LvSpawnPadRow> spawnPadRows;    i32 spawnPadCount;
    Ptr32<ChrSpawnDef> chrRows2;          i32 chrRows2Count;
    Ptr32<LvPadGroupRow> padGroups;       i32 padGroupCount;
    i32 chapter;
    Ptr32<LvPadLinkRow> padLinkRows;      i32 padLinkCount;
    Ptr32<void> zoneDoorRows;             i32 zoneDoorCount;
    Ptr32<LvCupboardRow> cupboardRows;    i32 cupboardCount;
    Ptr32<LvFlockRow> flockRows;          i32 flockCount;
    Ptr32<AlarmResponse> alarmResponses;  i32 alarmResponseCount;
    Ptr32<LvType1000000Row> type1000000Rows; i32 type1000000Count;
    Ptr32<LvCallbackRow> callbackRows;    i32 callbackCount;
    Ptr32<void> rows30;                   i32 rows30Count;  // reinforcement rows (92 bytes)
    u32 footstepSet;
    i32 extraIndex;                     // -1 by default
    Fn32<LevelCheckpointFn> checkpointHook;
    u32 startTimeOfDay;
    u32 word36;
    Ptr32<void> terminalSet;
    Fn32<LevelPropAnimEndFn> propAnimEndHook;
    Fn32<LevelPaneBrokenFn> paneBrokenHook;
    Fn32<LevelAlarmStateFn> alarmStateHook;
    Fn32<LevelFirstTickFn> firstTickHook;
    Ptr32<void> zoneGroups;               i32 zoneGroupCount;
    Ptr32<Fn32<LevelUpdateFn>> aiTickTable; i32 aiTickCount;
    Ptr32<ChrSpawnDef> spawnDefs;         i32 spawnDefCount;
    Ptr32<LvPreloadRow> preloadRows;      i32 preloadCount;
    Ptr32<LvType512Row> type512Rows;      i32 type512Count;
    Ptr32<LvFxGenRow> fxGenRows;          i32 fxGenCount;
    Ptr32<void> weatherList;              i32 weatherCount;
    Ptr32<LvSwitchRow> switchRows;        i32 switchCount;
    Ptr32<void> introCameras;             i32 introCameraCount;
    Ptr32<LvMotionRow> motionRows;        i32 motionCount;
    Ptr32<LevelObjective> objectives;     i32 objectiveCount;
    Fn32<LevelCallbackFn> preload;      // once per new level, not on a restart
    Fn32<LevelCallbackFn> start;        // every start, new or restarted
    Fn32<LevelCallbackFn> tick;         // every frame of play with ticks
    Ptr32<const char> dataFile;         // null: the level has no data file
};
static_assert(sizeof(LevelDescriptor) == 272);
static_assert(offsetof(LevelDescriptor, cupboardRows) == 20 * 4);
static_assert(offsetof(LevelDescriptor, footstepSet) == 32 * 4);
static_assert(offsetof(LevelDescriptor, firstTickHook) == 41 * 4);
static_assert(offsetof(LevelDescriptor, alarmResponses) == 24 * 4);
static_assert(offsetof(LevelDescriptor, spawnDefs) == 46 * 4);
static_assert(offsetof(LevelDescriptor, introCameras) == 58 * 4);
static_assert(offsetof(LevelDescriptor, objectives) == 62 * 4);
static_assert(offsetof(LevelDescriptor, dataFile) == 67 * 4);

// ---- The level, sky, cloud and tint tables ----------------------------------------------------

constexpr i32 LV_TABLE_ROWS = 32;
constexpr i32 LV_SKY_ROWS = 16;
constexpr i32 LV_CLOUD_ROWS = 12;
constexpr i32 LV_TINT_ROWS = 17;

struct LevelTableRow {          // 27 words
    u16 nameText;
    u16 zero;
    i32 level;
    u32 kind;                   // 2 for level 101, 3 for level 104
    u32 skyRow;
    u32 cloudRow;               // 0 none
    Ptr32<LevelDescriptor> descriptor;
    u32 colourOverride;
    u32 fxRows[4];
    u32 rest[16];
};
static_assert(sizeof(LevelTableRow) == 108);

struct LvSkyRow {               // 14 words
    u32 name;
    i32 model;                  // -1 none
    u32 word2;
    u32 modelValue;
    u32 clearColour;
    u32 colour5, colour6;
    f32 word7, word8;
    u32 word9, word10;
    f32 word11;
    u32 word12, word13;
};
static_assert(sizeof(LvSkyRow) == 56);

struct LvCloudRow {             // 13 words
    u32 name;
    u32 colour;
    u32 packed;
    u32 alpha;                  // 0..255
    f32 word4, word5, word6;
    i32 word7;
    u32 word8;
    f32 word9, word10, word11, word12;
};
static_assert(sizeof(LvCloudRow) == 52);

struct LvTintRow {
    i32 level;
    u32 enabled;
    u8 colour[4];               // three tint colours and the strength
};
static_assert(sizeof(LvTintRow) == 12);

// What the screen effects hand to lvGetScreenTint.
struct ScreenTintState {
    u8 tint[3];
    u8 strength;
};

extern const LevelTableRow g_lvTable[LV_TABLE_ROWS];
extern const LvSkyRow g_lvSkyTable[LV_SKY_ROWS];
extern const LvCloudRow g_lvCloudTable[LV_CLOUD_ROWS];
extern const LvTintRow g_lvTintTable[LV_TINT_ROWS];

// ---- The descriptor ---------------------------------------------------------------------------

// The running level's descriptor, or null when the level has none. Cached on the level: the
// same level again runs no set-up.
LevelDescriptor* lvGetDescriptor(i32 level);
// Clears the shared descriptor, sets its presets (header 128, the one-entry AI tick table,
// extraIndex -1) and runs the level module's setup function; a level without one takes the
// descriptor image the data set holds for it, when there is one.
void lvDescriptorSetup(i32 level);
inline void lvSetupDescriptor(i32 level) { lvDescriptorSetup(level); }
// The descriptor image of the level read into the shared descriptor (a level module whose
// content comes from its image calls it from its setup function); false when there is none.
bool lvDescriptorFromImage(i32 level);
void lvDescriptorInvalidate();  // every new level: nothing may point into freed level memory
LevelDescriptor* lvSharedDescriptor();
// Clears a descriptor and sets the presets every level starts from.
void lvDescriptorDefaults(LevelDescriptor* d);

const LevelTableRow* lvGetLevelRow(i32 level);
const LevelTableRow* lvGetCurrentLevelRow();
i32 lvGetLevelIndex();
const LvSkyRow* lvGetSkyInfo();
i32 lvGetSkyModel();
u32 lvGetSkyClearColour();
const LvCloudRow* lvGetCloudInfo();
void lvSetCloudLayer(i32 row);
void lvGetScreenTint(ScreenTintState* state);

// ---- The level data file ----------------------------------------------------------------------

constexpr i32 LV_DATA_SECTIONS = 15;
constexpr u32 LV_DATA_HEADER_SIZE = 0x0C + 12 * LV_DATA_SECTIONS;

// Callback tables of the level data file: an index in a row becomes the table's entry. The
// per-level code and the modules named fill the entries at start-up; index 0 is always none.
enum LvTableId : i32 {
    LVTAB_CHR_GENERATOR,   // spawn definitions 0x58
    LVTAB_CHR_STATE,       // spawn definitions 0x64
    LVTAB_CHR_CALLBACK,    // spawn definitions 0x68
    LVTAB_CHR_CALLBACK2,   // spawn definitions 0x7C
    LVTAB_CALLBACK_ROW,    // callback rows 0x54
    LVTAB_PLACEMENT_DATA,  // placement rows 0x24
    LVTAB_SWITCH_DATA,     // switch rows 0x34
    LVTAB_SWITCH_BEHAVIOUR,// switch rows 0x24
    LVTAB_SWITCH_LEVEL,    // switch rows 0x4C
    LVTAB_READABLE,        // type-0x1000000 rows 0x38
    LVTAB_TYPE512_LEVEL,   // type-512 rows 0x48
    LVTAB_TYPE512,         // type-512 rows 0x4C
    LVTAB_COUNT,
    // The entries the level modules fill.
    LVTAB_CHR_MESSAGE_HOOK = LVTAB_CHR_CALLBACK,     // fn(PropRecord* chr, i32 message, u32 arg, u32* out) -> i32
    LVTAB_CHR_HOSTILITY = LVTAB_CHR_CALLBACK2,       // fn(PropRecord* chr, PropRecord* other) -> u32
    LVTAB_SWITCH_HANDLER = LVTAB_SWITCH_BEHAVIOUR,   // fn(SwitchRecord* sw, PropRecord* user)
    LVTAB_SWITCH_HOOK2 = LVTAB_SWITCH_LEVEL,         // fn(PropRecord* user, u32* switchData)
    LVTAB_ANIM_PROP_HOOK = LVTAB_TYPE512_LEVEL,      // fn(PropRecord* prop)
    LVTAB_GROUP_HOOK = LVTAB_CALLBACK_ROW,           // fn(u32, u32 kind, u32* out) -> i32
};
i32 lvTableSize(LvTableId table);
// Sets an entry (1 .. size-1); `function` marks it as code that may be called.
void lvTableSet(LvTableId table, i32 index, void* entry, bool function);
// Whether a resolved word is an entry of the table that is code.
bool lvTableIsFunction(LvTableId table, u32 resolved);

// The entry behind an index of a row; 0 (none) for index 0 and for an index past the table.
u32 lvTableResolve(LvTableId table, u32 index);

// Loads and fixes up the descriptor's data file. A file that fails a check is logged and
// treated as missing: the descriptor keeps what the set-up filled.
void lvLoadLevelData(LevelDescriptor* d);
// The same on an image already in memory (level memory, below 4 GiB); false when it fails.
bool lvApplyLevelData(LevelDescriptor* d, u8* file, u32 size, const char* name);

void lvPreloadLevel();  // the level's part of lvPreload

// ---- Entry filters ----------------------------------------------------------------------------
i32 lvEntryModeOk(u32 flags);
i32 lvEntryEnabled(u32 flags);

// ---- The descriptor image of a level without set-up code of its own -------------------------
// "data/lvdesc%d.raw": a LevelDescriptor followed by what it points to, pointer words as
// offsets from the start of the file (0 none). Only lists and names: code words must be 0.
void lvDescriptorImageName(i32 level, char* out, u32 size);
bool lvApplyDescriptorImage(LevelDescriptor* d, u8* file, u32 size, const char* name);
