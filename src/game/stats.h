// Statistics and player profiles: the match statistics of the running level (one row per
// participant, 72 ids a row), the two player profiles with their name table, and the fold of
// a level's figures into the profiles at its end. Profile 0 is what the save file stores.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"
#include "player/player.h"

#include <cstddef>

struct ChrRecord;
struct SaveContext;

// ---- Match statistics ----------------------------------------------------------------------
constexpr u32 STATS_ROWS = 17;
constexpr u32 STATS_IDS = 72;
constexpr u32 STATS_STORY_PARTICIPANTS = 16;

// Ids with a fixed role here; the others are added to by the modules that own them.
constexpr u32 STAT_KILLS = 0;
constexpr u32 STAT_DEATHS = 1;
constexpr u32 STAT_SUICIDES = 2;
constexpr u32 STAT_KILLS2 = 3;
constexpr u32 STAT_DEATHS_OTHER = 4;
constexpr u32 STAT_SHOTS = 5;
constexpr u32 STAT_SHOTS_HIT = 6;
constexpr u32 STAT_HIT_FRACTION = 7;
constexpr u32 STAT_MISS_FRACTION = 8;
constexpr u32 STAT_HITS_HEAD = 10;        // hit parts 3, 4, 21, 22
constexpr u32 STAT_HITS_BODY = 12;        // parts 0..2
constexpr u32 STAT_HITS_ARMS = 13;        // parts 5..12
constexpr u32 STAT_HITS_LEGS = 14;        // parts 13..18
constexpr u32 STAT_HEAD_HITS_TAKEN = 22;
constexpr u32 STAT_TAKEDOWNS = 27;
constexpr u32 STAT_LEVEL_TIME = 30;
constexpr u32 STAT_KEPT_ON_RESTART = 31;
constexpr u32 STAT_RATING = 36;
constexpr u32 STAT_TAKEDOWN_PERCENT = 38;
constexpr u32 STAT_PLAYER_KILLS = 49;
constexpr u32 STAT_HEALTH_RATIO = 55;
constexpr u32 STAT_PARTNER_DEATHS = 63;
constexpr u32 STAT_PARTNER_KILLS = 64;
constexpr u32 STAT_PARTNER_SUICIDES = 65;
constexpr u32 STAT_SEEN_KILLS = 71;

constexpr u32 STATS_CHR_TAKEDOWN_FLAG = 0x20000;  // in the victim's third flag word
constexpr u32 STATS_SENSE_FLAGS = 2046;

typedef f32 MatchStats[STATS_ROWS][STATS_IDS];
extern MatchStats g_matchStats;

void statsInit();         // start-up: both profiles and the name table cleared
void statsAdd(u32 stat, u32 row, f32 value);
void statsSet(u32 stat, u32 row, f32 value);
f32 statsGet(u32 stat, u32 row);
bool statsRowValid(u32 row);
void statsClearAll();     // the level's statistics rows zeroed
void statsRestart();      // the restart hook: row 0 back to the checkpoint, id 31 kept
void statsRecordDeath(ChrRecord* killer, ChrRecord* victim);
void statsRecordKill(ChrRecord* killer, ChrRecord* victim);
void statsRecordHit(ChrRecord* attacker, ChrRecord* victim, u32 hitPart);
void statsComputeDerived();
// 0..100; each factor goes to its output when one is given (f only through its output).
f32 statsRating(u32 row, f32* a, f32* b, f32* c, f32* d, f32* e, f32* f);
void statsAccumulate(f32* levelRecord, u32 row);
void statsSyncCheckpoint(SaveContext* ctx);  // checkpoint slot 19: row 0

// ---- Player profiles ---------------------------------------------------------------------
constexpr u32 PROFILE_COUNT = 2;
constexpr u32 PROFILE_NAME_ENTRIES = 144;
constexpr u32 PROFILE_NAME_MAX = 30;        // characters of a name (the folder's name too)
constexpr u32 PROFILE_OPTION_WORDS = 415;
constexpr u32 PROFILE_LEVEL_WORDS = 36;
constexpr u32 PROFILE_LEVEL_RECORDS = 17;   // per skill group, by progression index
constexpr u32 PROFILE_PROGRESS_MASKS = 8;
constexpr u32 PROFILE_DEVICE_PAGE_WORDS = 8;

// Options block words (the front end's twelve options, then the binding lists).
constexpr u32 PROFILE_OPT_SUBTITLES = 7;
constexpr u32 PROFILE_OPT_VIBRATION = 8;
constexpr u32 PROFILE_OPT_SENSITIVITY = 9;
constexpr u32 PROFILE_OPT_LANGUAGE = 11;
constexpr u32 PROFILE_OPT_KEY_COUNT = 212;
constexpr u32 PROFILE_OPT_AXIS_COUNT = 413;
constexpr u32 PROFILE_OPT_DIFFICULTY = 414;  // remembered harder answer, one bit per progression index

// Progress masks of the statistics block.
constexpr u32 PROFILE_MASK_CUTSCENES_LOW = 0;   // game-flow rows 0..31 seen
constexpr u32 PROFILE_MASK_CUTSCENES_HIGH = 1;  // rows 32..63
constexpr u32 PROFILE_MASK_COMPLETED = 2;       // progression rows completed

// Save states of a name entry.
constexpr i32 PROFILE_SAVE_NEW = -1;
constexpr i32 PROFILE_SAVE_SAVED = 0;
constexpr i32 PROFILE_SAVE_REFUSED = 1;  // never saved

struct PlayerProfile;

struct ProfileNameEntry {          // 60 bytes, static table of 144
    u32 inUse;
    char name[32];                 // 30 characters, the terminator, a pad byte
    i32 saveState;                 // PROFILE_SAVE_*
    u32 secondState;
    u32 allocated;                 // set to 1 on allocation
    u32 owned;                     // freed when its profile lets it go
    u32 needsSave;
    Ptr32<PlayerProfile> profile;
};
static_assert(sizeof(ProfileNameEntry) == 60);

struct ProfileControls {           // 268 bytes
    u16 version;                   // 1
    u16 size;                      // 252
    ControlMap map;
    u32 settings[6];
};
static_assert(sizeof(ProfileControls) == 268);

struct ProfileLevelRecord {        // 144 bytes
    f32 v[PROFILE_LEVEL_WORDS];
};
static_assert(sizeof(ProfileLevelRecord) == 144);

struct ProfileSkillGroup {         // 2,476 bytes
    u8 reserved[28];
    ProfileLevelRecord level[PROFILE_LEVEL_RECORDS];
};
static_assert(sizeof(ProfileSkillGroup) == 2476);

struct ProfileStatsBlock {         // 5,064 bytes
    u32 reserved;
    ProfileSkillGroup group[2];    // skill presets 0 and 1
    u32 counters[4];
    u32 pagesRead;                 // information-device pages read
    u32 progress[PROFILE_PROGRESS_MASKS];
    u32 devicePages[PROFILE_DEVICE_PAGE_WORDS];  // the information device's 256 page bits
    u8 reserved2[24];
};
static_assert(sizeof(ProfileStatsBlock) == 5064);

struct PlayerProfile {             // 7,116 bytes: also the save file, byte for byte
    Ptr32<ProfileNameEntry> nameEntry;  // 0: not in use; means something only in memory
    ProfileControls controls;
    u32 options[PROFILE_OPTION_WORDS];
    ProfileStatsBlock stats;
    u8 reserved[120];
};
static_assert(sizeof(PlayerProfile) == 7116);
static_assert(offsetof(PlayerProfile, controls) == 4);
static_assert(offsetof(PlayerProfile, controls.map) == 8);
static_assert(offsetof(PlayerProfile, controls.settings) == 248);
static_assert(offsetof(PlayerProfile, options) == 272);
static_assert(offsetof(PlayerProfile, stats) == 1932);
static_assert(offsetof(PlayerProfile, stats.group[0]) == 1936);
static_assert(offsetof(PlayerProfile, stats.group[0].level) == 1964);
static_assert(offsetof(PlayerProfile, stats.group[1]) == 4412);
static_assert(offsetof(PlayerProfile, stats.group[1].level) == 4440);
static_assert(offsetof(PlayerProfile, stats.counters) == 6888);
static_assert(offsetof(PlayerProfile, stats.pagesRead) == 6904);
static_assert(offsetof(PlayerProfile, stats.progress) == 6908);
static_assert(offsetof(PlayerProfile, stats.devicePages) == 6940);
static_assert(offsetof(PlayerProfile, reserved) == 6996);

extern PlayerProfile g_profiles[PROFILE_COUNT];
extern ProfileNameEntry g_profileNames[PROFILE_NAME_ENTRIES];
extern ProfileStatsBlock g_profileDefaultStats;  // demo mode and profiles not in use

u32 statsProfileInUse(u32 i);
PlayerProfile* statsGetProfile(i32 i);
ProfileControls* statsGetProfileControls(u32 i);
u32* statsGetProfileSettings();                   // profile 0's options block
// The subtitles switch of the options (profile 0's), 0 or 1.
u32 gameSubtitlesEnabled();
ProfileStatsBlock* statsGetProfileStats(u32 i);
ProfileStatsBlock* statsGetMainProfileStats();
ProfileSkillGroup* statsGetGroup(u32 i, u32 group);
ProfileSkillGroup* statsGetCurrentGroup(u32 i);
// Binds a name to profile i (0 or 1); the profile, or null when it cannot be bound.
PlayerProfile* statsBindProfile(u32 i, const char* name, ProfileNameEntry* entry);
void statsBindStatsForPlayers(i32 players);
// The summary block (the default block) rebuilt from the first `count` profiles in use:
// their unlock and completion masks ORed.
void statsRecomputeTotals(i32 count);
i32 profileGetSaveState(i32 i);
void profileSetSaveState(i32 i, u32 state, u32 second);
void profileRelease(u32 i);
// A level record's start values (best values at -9999 or 9999, sums at 0).
void statsInitLevelRecord(ProfileLevelRecord* record);
// Brings a profile image read from a save file into the ranges the game works in: options
// 0..11, the binding counts, and level records that are not finite numbers. Each value
// mended is logged; the name link (word 0) is left alone.
void statsCheckLoadedProfile(PlayerProfile* image);

// ---- What the game flow asks ---------------------------------------------------------------
// The seen-cutscene bits of profile 0 (one per game-flow row).
u32 statsCutsceneSeen(i32 flowRow);
void statsMarkCutsceneSeen(i32 flowRow);
// The level's outcome for every human player: the fold into their profiles' level records.
void statsStoreLevelResult(i32 level, u32 result);
void statsMarkProgress(u32 player, i32 progressRow);
