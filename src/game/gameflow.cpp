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

// Each cutscene plays on the level of the progression row that names it; rows 30 and 31
// belong to no row, so their level is not known here.
namespace {
GameFlowRow flowRow(i32 level) {
    GameFlowRow row = {};
    row.level = level;
    return row;
}
}  // namespace

const GameFlowRow g_gameFlow[GAMEFLOW_ROWS] = {
    flowRow(60), flowRow(60), flowRow(66), flowRow(66), flowRow(70), flowRow(70),
    flowRow(52), flowRow(52), flowRow(72), flowRow(72), flowRow(75), flowRow(75),
    flowRow(68), flowRow(68), flowRow(71), flowRow(71), flowRow(62), flowRow(62),
    flowRow(76), flowRow(76), flowRow(67), flowRow(67), flowRow(63), flowRow(63),
    flowRow(77), flowRow(77), flowRow(78), flowRow(78), flowRow(61), flowRow(61),
    flowRow(-1), flowRow(-1), flowRow(80), flowRow(80), flowRow(81), flowRow(81),
    flowRow(104), flowRow(67), flowRow(63), flowRow(77), flowRow(78), flowRow(61),
    flowRow(63), flowRow(80), flowRow(81),
};

void gameFlowEnable() { s_flowEnabled = 1; }
void gameFlowDisable() { s_flowEnabled = 0; }
i32 gameFlowIsEnabled() { return s_flowEnabled ? 1 : 0; }

i32 gameFlowLevel(i32 row) { return row >= 0 && row < GAMEFLOW_ROWS ? g_gameFlow[row].level : -1; }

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
