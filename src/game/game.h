// The game module: the setup of the running game, the per-tick game state machine, the
// level change and restart words, story chaining through the progression and game-flow
// tables, retry and quit, skill tuning, demo start and the hidden button sequences.
#pragma once
#include "core/gamesetup.h"
#include "core/types.h"

constexpr i32 GAME_LEVEL_CHANGE = 666;  // what the program writes into the level-change flag
constexpr i32 GAME_COUNTDOWN_TICKS = 5;

// ---- Game states and play modes ------------------------------------------------------------

constexpr i32 GAME_STATE_FRONTEND = 1;  // front end, boot sequence, credits
constexpr i32 GAME_STATE_LOADING = 2;
constexpr i32 GAME_STATE_PLAYING = 5;
constexpr i32 GAME_STATE_ENDED = 6;
constexpr i32 GAME_STATE_FADING = 8;
constexpr i32 GAME_STATE_BUILD = 9;     // build the next game
constexpr i32 GAME_STATE_COUNTDOWN = 10;

constexpr i32 PLAYMODE_CUTSCENE = 0;
constexpr i32 PLAYMODE_RELOAD = 1;      // a restart that reloads like a new level
constexpr i32 PLAYMODE_NORMAL = 2;
constexpr i32 PLAYMODE_CLOSING = 3;     // the level's closing cutscene played in place

extern i32 g_gameRunningPlayers;
extern i32 g_gameState;
extern f32 g_gameStateTimer;   // seconds in the current state
extern i32 g_gamePlayMode;
extern i32 g_gameCountdown;    // ticks until the level change, when positive
extern i32 g_gameRetryFromCheckpoint;
extern i32 g_gamePendingEnd;   // 1: build the next game once the level has ended
extern i32 g_gameLevelWord;    // read and written by level code; -1 at each new level
extern f32 g_gamePlayTime;     // real seconds of play
extern i32 g_gamePlayTimeWhole;
extern i32 g_gameCutsceneSkips;  // skipping needs it at 0
extern u32 g_gameUnlockAll;    // the hidden unlock-all mode
extern i32 g_gameTimerHeld;    // the in-game timer of a timed mission is held

void gameSetupDefaults(GameSetup* setup);
// Fills in the hooks core and the platform declare (time, controller, preload, view, UI
// sound, guns, the frame driver's mesh release); runs before main.
void gameHooksInstall();

// ---- Level sequencing ------------------------------------------------------------------------
void gameDeferedReset(const GameSetup* setup);
void gameReset();        // new level
void gameRestart();      // both paths
void gameResetAfter();   // sets the first game state of the level
void gameLevelStart();   // from the reset-after and restart-after lists
void gameLevelEnd();     // the game module's part of the level end
void gameSetState(i32 state);
i32 gameGetState();
void gameStateUpdate();  // once per tick
void gamePlayTick();
void gameLevelTick();
void gameLevelEnded();
void gameRetryLevel(i32 fromCheckpoint);
void gameQuitLevel();
void gameEndCutscene();
void gameEndIntro();
void gameStartIntroCameras();
i32 gameIsPlayLevel();
i32 gameCharTypeFor(i32 slot, i32 level);
void gameStoreLevelResult();
void gameStoreProgress();
i32 gameQueueClosingCutscene();  // 1 when it applied
i32 gameQueueAltCutscene();      // 1 when it applied

// ---- Progression and game-flow tables ----------------------------------------------------------
constexpr i32 GAME_PROGRESS_ROWS = 18;
constexpr i32 GAMEFLOW_ROWS = 45;        // rows 0..44

struct LevelProgressRow {
    i32 startFlow;
    i32 level;
    i32 altA;
    i32 altB;
    i32 closingFlow;
};

// A timed event of a cutscene row: two words the cutscene player interprets.
struct GameFlowEvent {
    i32 a;
    i32 b;
};
static_assert(sizeof(GameFlowEvent) == 8);

// A subtitle line of a cutscene row.
struct GameFlowSubtitle {
    f32 start;       // seconds
    f32 duration;    // seconds
    u32 colour;
    u32 outline;
    u32 text;        // text id of the language string table
};
static_assert(sizeof(GameFlowSubtitle) == 20);

// Cutscene kinds: the music slot the cutscene switches to once its title has shown.
constexpr i32 GAMEFLOW_KIND_START = 4;
constexpr i32 GAMEFLOW_KIND_END = 5;
constexpr i32 GAMEFLOW_KIND_OUTRO = 6;
constexpr i32 GAMEFLOW_KIND_TROLLEY = 8;
constexpr i32 GAMEFLOW_KIND_ALT = 9;
constexpr i32 GAMEFLOW_TITLE_FIRST = 756;  // title text id of row 0; row r has 756 + r up to row 41

// Only the level is read by the game flow; the cutscene player owns the other columns.
struct GameFlowRow {
    i32 level;                  // the level on which the cutscene is played
    Ptr32<const char> pakFolder;
    i32 levelNameText;          // 0: none
    i32 titleText;              // 0: none
    Ptr32<const char> cutsceneName;
    i32 kind;                   // GAMEFLOW_KIND_*
    Ptr32<const GameFlowEvent> events;
    i32 eventCount;
    Ptr32<const GameFlowSubtitle> subtitles;
    i32 subtitleCount;
};
static_assert(sizeof(GameFlowRow) == 40);

extern const LevelProgressRow g_levelProgress[GAME_PROGRESS_ROWS + 1];  // and the sentinel
extern const GameFlowRow g_gameFlow[GAMEFLOW_ROWS];

void gameFlowEnable();
void gameFlowDisable();
i32 gameFlowIsEnabled();
i32 gameFlowLevel(i32 row);              // -1 outside the table
const GameFlowRow* gameFlowGetRow(i32 row);  // null outside the table (the menus' row included)
i32 gameFlowFindCutscene(const char* name);  // -1 when no row plays it
const LevelProgressRow* gameProgressRow(i32 level);  // the sentinel when the level has none
i32 gameProgressRowIndex(i32 level);     // 0..17, 18 for none
i32 gameProgressFlowIndex(i32 level);    // the start flow row or -1
i32 gameProgressAltA(i32 level);
i32 gameProgressAltB(i32 level);
i32 gameProgressEndFlow(i32 level);
i32 gameProgressNextLevel(i32 level);
i32 gameProgressLevelAt(i32 index);      // -1 outside 0..17
i32 gameProgressIsEndFlow(i32 row);
i32 gameProgressIsStartFlow(i32 row);
i32 gameProgressFirstLevel();
i32 gameCutsceneSeen(i32 flowRow);
void gameMarkCutsceneSeen(i32 flowRow);

// ---- Skill -----------------------------------------------------------------------------------------
constexpr i32 SKILL_FACTORS = 40;
struct SkillTuning {
    f32 factor[SKILL_FACTORS];
    i32 preset;
};
extern SkillTuning g_skillTuning;
extern const f32 g_skillPresets[2][SKILL_FACTORS];
// The factors the psychic powers multiply their costs and gains with: 1.0 at every skill.
enum SkillPowerFactor : i32 {
    SKILL_POWER_RECOVERY, SKILL_POWER_CHARM, SKILL_POWER_HEAL_COST, SKILL_POWER_HEAL_GAIN, SKILL_POWER_TK_CHR,
    SKILL_POWER_TK_RAGDOLL, SKILL_POWER_TK_OBJECT, SKILL_POWER_ATTACK, SKILL_POWER_BLAST, SKILL_POWER_PROJECTION,
    SKILL_POWER_POSSESSION, SKILL_POWER_ROW1, SKILL_POWER_ROW5, SKILL_POWER_FACTORS
};
extern const f32 skillPowerFactors[SKILL_POWER_FACTORS];
// The game-progress flag word (bit 0 limits the power targets on level 60).
u32 gameProgressFlags();
void gameSetProgressFlags(u32 flags);
void gameApplySkill();

// ---- Hidden button sequences ---------------------------------------------------------------------
constexpr i32 GAME_BUTTON_RING = 20;
constexpr u32 GAME_BUTTON_RING_MASK = 0xCCFF;
// The controller module hands every active record's pressed and held words to the first and
// runs the second once per update.
void gameButtonHistory(u32 pressed, u32 held);
void gameInputTick();
void gameButtonRingClear();
