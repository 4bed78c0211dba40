// Story chaining: the progression table and the game-flow table, and their queries.
#include "game/game.h"

#include "game/stats.h"

#include <cstring>

namespace {
u32 s_flowEnabled;
}  // namespace

const LevelProgressRow g_levelProgress[GAME_PROGRESS_ROWS + 1] = {
    {0, 60, -1, -1, 1},    {20, 67, 37, -1, 21}, {2, 66, -1, -1, 3},   {22, 63, 38, 42, 23},
    {4, 70, -1, -1, 5},    {6, 52, -1, -1, 7},   {8, 72, -1, -1, 9},   {24, 77, 39, -1, 25},
    {10, 75, -1, -1, 11},  {12, 68, -1, -1, 13}, {26, 78, 40, -1, 27}, {14, 71, -1, -1, 15},
    {16, 62, -1, -1, 17},  {28, 61, 41, -1, 29}, {32, 80, 43, -1, 33}, {18, 76, -1, -1, 19},
    {34, 81, 44, -1, 35},  {36, 104, -1, -1, -1},
    {-1, 103, -1, -1, -1},  // the sentinel of levels without a row
};

// The cutscenes of the story. Rows 0..19 open and close the levels of the first series
// ("a0".."a9", paks under "pak/csa"), rows 20..35 those of the second ("b1".."b8", under
// "pak/csb"), each as a start row followed by its end row; then the outro, the five trolley
// scenes of the levels with an alternative ending, and three more alternative rows that name
// no cutscene, folder or title. Rows 30 and 31 belong to no progression row, so the level they
// play on is not known here (-1). No row carries timed events or subtitle lines yet.
namespace {

const char* const FOLDER_A_START = "pak/csa/s";
const char* const FOLDER_A_END = "pak/csa/e";
const char* const FOLDER_B_START = "pak/csb/s";
const char* const FOLDER_B_END = "pak/csb/e";
const char* const FOLDER_OTHER = "pak/csc";

const char* const NAMES[] = {
    "a0start", "a0end", "a1start", "a1end", "a2start", "a2end", "a3start", "a3end", "a4start", "a4end",
    "a5start", "a5end", "a6start", "a6end", "a7start", "a7end", "a8start", "a8end", "a9start", "a9end",
    "b1start", "b1end", "b2start", "b2end", "b3start", "b3end", "b4start", "b4end", "b5start", "b5end",
    "b6start", "b6end", "b7start", "b7end", "b8start", "b8end", "outro",
    "trolla",  "trollb", "trollc",  "trolld", "trolle",
};
constexpr i32 NAMED_ROWS = sizeof NAMES / sizeof NAMES[0];
static_assert(NAMED_ROWS == 42);
constexpr i32 ROW_OUTRO = 36;

const i32 LEVELS[GAMEFLOW_ROWS] = {
    60, 60, 66, 66, 70, 70, 52, 52, 72, 72, 75, 75, 68, 68, 71, 71, 62, 62, 76, 76,
    67, 67, 63, 63, 77, 77, 78, 78, 61, 61, -1, -1, 80, 80, 81, 81,
    104, 67, 63, 77, 78, 61, 63, 80, 81,
};

GameFlowRow flowRow(i32 r) {
    GameFlowRow row = {};
    row.level = LEVELS[r];
    if (r >= NAMED_ROWS) {
        row.kind = GAMEFLOW_KIND_ALT;
        return row;
    }
    row.cutsceneName = NAMES[r];
    row.titleText = GAMEFLOW_TITLE_FIRST + r;
    if (r < ROW_OUTRO) {
        const bool start = (r & 1) == 0, seriesA = r < 20;
        row.pakFolder = seriesA ? (start ? FOLDER_A_START : FOLDER_A_END) : (start ? FOLDER_B_START : FOLDER_B_END);
        row.kind = start ? GAMEFLOW_KIND_START : GAMEFLOW_KIND_END;
    } else {
        row.pakFolder = FOLDER_OTHER;
        row.kind = r == ROW_OUTRO ? GAMEFLOW_KIND_OUTRO : GAMEFLOW_KIND_TROLLEY;
    }
    return row;
}

}  // namespace

#define FLOW_ROWS5(n) flowRow(n), flowRow(n + 1), flowRow(n + 2), flowRow(n + 3), flowRow(n + 4)
const GameFlowRow g_gameFlow[GAMEFLOW_ROWS] = {
    FLOW_ROWS5(0),  FLOW_ROWS5(5),  FLOW_ROWS5(10), FLOW_ROWS5(15), FLOW_ROWS5(20),
    FLOW_ROWS5(25), FLOW_ROWS5(30), FLOW_ROWS5(35), FLOW_ROWS5(40),
};
#undef FLOW_ROWS5
static_assert(GAMEFLOW_ROWS == 45);

void gameFlowEnable() { s_flowEnabled = 1; }
void gameFlowDisable() { s_flowEnabled = 0; }
i32 gameFlowIsEnabled() { return s_flowEnabled ? 1 : 0; }

i32 gameFlowLevel(i32 row) { return row >= 0 && row < GAMEFLOW_ROWS ? g_gameFlow[row].level : -1; }
const GameFlowRow* gameFlowGetRow(i32 row) { return row >= 0 && row < GAMEFLOW_ROWS ? &g_gameFlow[row] : nullptr; }

i32 gameFlowFindCutscene(const char* name) {
    if (!name || !name[0]) return -1;
    for (i32 i = 0; i < GAMEFLOW_ROWS; ++i) {
        const char* n = g_gameFlow[i].cutsceneName;
        if (n && std::strncmp(n, name, std::strlen(n)) == 0) return i;
    }
    return -1;
}

i32 gameProgressRowIndex(i32 level) {
    for (i32 i = 0; i < GAME_PROGRESS_ROWS; ++i)
        if (g_levelProgress[i].level == level) return i;
    return GAME_PROGRESS_ROWS;
}

const LevelProgressRow* gameProgressRow(i32 level) { return &g_levelProgress[gameProgressRowIndex(level)]; }
i32 gameProgressFlowIndex(i32 level) { return gameProgressRow(level)->startFlow; }
i32 gameProgressAltA(i32 level) { return gameProgressRow(level)->altA; }
i32 gameProgressAltB(i32 level) { return gameProgressRow(level)->altB; }
i32 gameProgressEndFlow(i32 level) { return gameProgressRow(level)->closingFlow; }

i32 gameProgressNextLevel(i32 level) {
    if (level >= 82) return level;
    const i32 i = gameProgressRowIndex(level);
    return g_levelProgress[i < GAME_PROGRESS_ROWS ? i + 1 : GAME_PROGRESS_ROWS].level;
}

i32 gameProgressLevelAt(i32 index) {
    return index >= 0 && index < GAME_PROGRESS_ROWS ? g_levelProgress[index].level : -1;
}

i32 gameProgressIsEndFlow(i32 row) {
    if (row < 0) return 0;
    for (i32 i = 0; i < GAME_PROGRESS_ROWS; ++i)
        if (g_levelProgress[i].closingFlow == row) return 1;
    return 0;
}

i32 gameProgressIsStartFlow(i32 row) {
    if (row < 0) return 0;
    for (i32 i = 0; i < GAME_PROGRESS_ROWS; ++i)
        if (g_levelProgress[i].startFlow == row) return 1;
    return 0;
}

i32 gameProgressFirstLevel() { return g_levelProgress[0].level; }

i32 gameCutsceneSeen(i32 flowRow) { return statsCutsceneSeen(flowRow) ? 1 : 0; }
void gameMarkCutsceneSeen(i32 flowRow) {
    if (flowRow >= 0) statsMarkCutsceneSeen(flowRow);
}
