// The game setup and the few words of the game flow that core and the platform read (the
// memory periods, the pak loader, fonts, sprites, demo files, the frame driver). Core declares
// them; the game flow defines and writes them.
#pragma once
#include "core/types.h"

constexpr i32 GAMESETUP_MAX_SLOTS = 16;   // human players first, then bots
constexpr i32 GAMESETUP_MAX_TEAMS = 8;

struct GameSetup {              // 37 words, copied whole
    i32 playerCount;            // human players (the running player count of the level)
    i32 playerCount2;           // set together with playerCount; nothing reads it
    i32 botCount;
    i32 teamCount;              // entries of the list of teams (team[])
    u8 byte16;
    u8 charType[GAMESETUP_MAX_SLOTS];  // bytes 17..32: character type of each slot
    u8 team[GAMESETUP_MAX_SLOTS];      // bytes 33..48: team of each slot plus 1 (the list of teams)
    u8 bytes49[19];
    i32 level;                  // 101 menus, 103 boot sequence, 104 credits; story levels below 100
    i32 gameMode;               // 2 story, 1 deathmatch, 0 menus and credits
    i32 word19;
    i32 skill;                  // 0 easy, 1 normal, 2 hard
    i32 placement;              // placement variant 0..2
    u32 flags;                  // GAMESETUP_FLAG_*; other bits are passed through
    u32 result;                 // GAME_RESULT_*
    i32 timeLimit;              // ticks, counted down while playing; 0 none
    i32 killLimit;
    i32 startWeapon;            // the setup modes' start weapon (held weapon 1..22), 0 none
    i32 startAmmo;              // the setup modes' start rounds of that weapon, 0: the plain load
    i32 word28;
    i32 demoNumber;             // with GAMESETUP_FLAG_DEMO
    i32 word30;
    u8 teamPresence[GAMESETUP_MAX_TEAMS];  // bytes 124..131: 1 for each team in the list
    i32 word33;
    i32 startPoint;             // -1: the level's default
    i32 flowRow;                // game-flow row to play, -1 none
    i32 storyLevel;             // story level the game-flow row belongs to, -1 none
};
static_assert(sizeof(GameSetup) == 148);
static_assert(offsetof(GameSetup, charType) == 17);
static_assert(offsetof(GameSetup, team) == 33);
static_assert(offsetof(GameSetup, level) == 17 * 4);
static_assert(offsetof(GameSetup, startWeapon) == 26 * 4);
static_assert(offsetof(GameSetup, teamPresence) == 124);
static_assert(offsetof(GameSetup, storyLevel) == 36 * 4);

constexpr u32 GAMESETUP_FLAG_TEAMS = 1u << 0;
constexpr u32 GAMESETUP_FLAG_IFACE_A = 1u << 6;       // the two interface modes
constexpr u32 GAMESETUP_FLAG_START_WEAPON = 1u << 10; // the start point's weapon is the player's
constexpr u32 GAMESETUP_FLAG_DEMO = 1u << 23;         // demo playback
constexpr u32 GAMESETUP_FLAG_IFACE_B = 1u << 27;
constexpr u32 GAMESETUP_FLAG_TIMED = 1u << 28;        // a timed mission
constexpr u32 GAMESETUP_FLAG_CUTSCENE = 1u << 29;     // the level plays the game-flow row: no player
constexpr u32 GAMESETUP_FLAG_INTRO = 1u << 30;        // the level's intro cameras run

// Level result flags (GameSetup::result).
constexpr u32 GAME_RESULT_MINUTE_WARNED = 1u << 0;    // bits 1..10: the countdown beeps given
constexpr u32 GAME_RESULT_COMPLETED = 1u << 15;
constexpr u32 GAME_RESULT_FAILED = 1u << 16;
constexpr u32 GAME_RESULT_GRADES = 0xFu << 20;        // ending grade 1..4, highest bit wins
constexpr u32 GAME_RESULT_NO_PROGRESS = 1u << 24;     // ended without a progression step
constexpr u32 GAME_RESULT_ALT_A = 1u << 25;
constexpr u32 GAME_RESULT_ALT_B = 1u << 26;
constexpr u32 GAME_RESULT_DIED = 1u << 27;
constexpr u32 GAME_RESULT_CARRIED = 1u << 28;         // survives the next level start

// GameSetup::flowRow of the front-end menus: a row without a cutscene, after the game-flow table.
constexpr i32 GAMEFLOW_MENUS_ROW = 45;

constexpr i32 LEVEL_SPECIAL = 100;
constexpr i32 LEVEL_MENUS = 101;
constexpr i32 LEVEL_SPECIAL2 = 102;
constexpr i32 LEVEL_BOOT = 103;
constexpr i32 LEVEL_CREDITS = 104;

extern GameSetup g_gameSetupCurrent;
extern GameSetup g_gameSetupPending;  // written by gameDeferedReset, copied to current at the level start
extern i32 g_gameRestart;      // 1: the next level start restarts the running level
extern i32 g_gameRunningLevel;
extern i32 g_gameLevelChange;  // non-zero (666): the level ends at the end of the frame
