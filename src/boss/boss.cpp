/*
 * Starts the program: runs the module start-up table in order, fills g_bossSetup from defaults and
 * the command line, and hands it to gameDeferedReset before the first tick begins. The argument
 * helpers share one remembered index, so bossFindArg has to succeed before bossArgHasValue and
 * bossNextArg mean anything, and bossSetArgs has to come before all of them. A second route into
 * the same setup is the option table, whose handlers each take a value as text; bossReadOptions
 * feeds it lines of a file, while the command line reaches just its time-limit row through
 * bossArgOption.
 */
#include "boss/boss.h"

#include "character/chr.h"
#include "core/bootprogress.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/view.h"
#include "frontend/frontend.h"
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "lv/lv.h"
#include "platform/win32_dl.h"
#include "platform/win32_gfxstate.h"
#include "platform/win32_main.h"
#include "props/body.h"
#include "props/cupboard.h"
#include "props/debris.h"
#include "props/door.h"
#include "props/nullmod.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/propvel.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "vm/vm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

GameSetup g_bossSetup;

i32 g_bossNetworkServer;
i32 g_bossClientCount;
i32 g_bossRecordDemo;
i32 g_bossInvisible;
i32 g_bossInvincible;
i32 g_bossPauseWithTri;
i32 g_bossMoveWhenPaused;
i32 g_bossCollisions = 1;

namespace {

int s_argc;
char** s_argv;
// Index of the argument the last search found, or 0 for none; 0 is free for that because the
// search starts at entry 1.
i32 s_argFound;

// ---- The start-up order -------------------------------------------------------------------

struct BossStep {
    const char* name;
    void (*fn)();
};

// The empty hooks still hold a place in MAKE_ALL, so their names go through lvTrace like any other
// step.
void bossStartHook1() {}
void bossStartHook2() {}
void bossProfileHook() {}
void emStartHook() {}
void flareStartHook() {}
void gameStartHook() {}
// MAKE_ALL takes functions without parameters, so this and memoryBuffer wrap calls that need
// arguments.
void identityMatrix() { mtxIdentity(&mtxIdentityGlobal); }
void memoryBuffer() { memInit(memGameBuffer(), MEM_BUFFER_SIZE); }

// The two prop module hooks are registered right after vmMake, as part of the same step.
void bossMakeScript() {
    vmMake();
    propSetModuleHook(0, propModulesRestart);
    propSetModuleHook(1, propModulesReset);
}

// Makes the traced name from the function's own name, so the two cannot drift apart. The wrapped
// steps are written out by hand to trace the call inside the wrapper.
#define BOSS_STEP(fn) {#fn, fn}
// Row order is call order: memInit runs fifth, ahead of packfileInit and the module make
// functions. A new step belongs after the steps it depends on, and the count asserted below has to
// change with it.
const BossStep MAKE_ALL[] = {
    BOSS_STEP(bossStartHook1), BOSS_STEP(bossStartHook2), BOSS_STEP(sineTableInit),
    {"mtxIdentity", identityMatrix}, {"memInit", memoryBuffer}, BOSS_STEP(dlStubStartup),
    BOSS_STEP(gfxstateApplyAll), BOSS_STEP(packfileInit), BOSS_STEP(bossProfileHook),
    BOSS_STEP(viewInit), BOSS_STEP(ctrlInit), BOSS_STEP(soundInit),
    BOSS_STEP(musicInit), BOSS_STEP(timeInit), BOSS_STEP(emStartHook),
    BOSS_STEP(flareStartHook), BOSS_STEP(gameStartHook), BOSS_STEP(statsInit),
    BOSS_STEP(frontendMake), BOSS_STEP(propRegistryClear), BOSS_STEP(doorMake),
    BOSS_STEP(cupboardMake), BOSS_STEP(propType512Make), BOSS_STEP(nullmodMake),
    BOSS_STEP(debrisMake), BOSS_STEP(propvelMake), BOSS_STEP(switchMake),
    BOSS_STEP(chrMake), BOSS_STEP(bodyMake), BOSS_STEP(pickupMake),
    BOSS_STEP(bossMakeScript), BOSS_STEP(saveInit),
};
static_assert(sizeof MAKE_ALL / sizeof MAKE_ALL[0] == 32);

// ---- Developer options ----------------------------------------------------------------------

i32 optInt(const char* v) { return static_cast<i32>(std::strtol(v, nullptr, 10)); }

// Blank-separated integers into the character bytes of slots first .. first + count - 1;
// -1 ends the list.
void optChrList(const char* v, i32 first, i32 count) {
    const char* cursor = v;
    for (i32 i = 0; i < count; ++i) {
        i32 slot = first + i;
        if (slot < 0 || slot >= GAMESETUP_MAX_SLOTS) break;
        char* end = nullptr;
        long n = std::strtol(cursor, &end, 10);
        // Stops when strtol consumed nothing, which covers both the end of the text and a word
        // that is no number. Slots not reached keep their earlier bytes.
        if (end == cursor || n == -1) break;
        g_bossSetup.charType[slot] = static_cast<u8>(n);
        cursor = end;
    }
}

void optLevel(const char* v) { g_bossSetup.level = optInt(v); }
// Both counts are kept equal. The character lists and sign-on names read playerCount when they
// run, so this option has to come earlier in the file than they do.
void optPlayers(const char* v) { g_bossSetup.playerCount = g_bossSetup.playerCount2 = optInt(v); }
void optBots(const char* v) { g_bossSetup.botCount = optInt(v); }
// Compares only the leading letters, ignoring case; a word that matches nothing leaves the mode
// unchanged.
void optGameMode(const char* v) {
    if (!strncasecmp(v, "story", 5)) g_bossSetup.gameMode = 2;
    else if (!strncasecmp(v, "deathmatch", 10) || !strncasecmp(v, "dm", 2)) g_bossSetup.gameMode = 1;
}
void optSkill(const char* v) {
    if (!strncasecmp(v, "easy", 4)) g_bossSetup.skill = 0;
    else if (!strncasecmp(v, "normal", 6)) g_bossSetup.skill = 1;
    else if (!strncasecmp(v, "hard", 4)) g_bossSetup.skill = 2;
}
void optPlayerChrs(const char* v) { optChrList(v, 0, g_bossSetup.playerCount); }
// Bots take the slots after the players: with 2 players and 3 bots, "4 9 -1" writes slots 2 and 3
// and leaves slot 4 alone.
void optBotChrs(const char* v) { optChrList(v, g_bossSetup.playerCount, g_bossSetup.botCount); }
void optChrTeams(const char* v) {
    const char* cursor = v;
    i32 n = 0;
    for (; n < GAMESETUP_MAX_SLOTS; ++n) {
        char* end = nullptr;
        long team = std::strtol(cursor, &end, 10);
        if (end == cursor) break;
        // Teams are stored one higher than written: "0 0 1" puts 1, 1, 2 into the first three
        // slots.
        g_bossSetup.team[n] = static_cast<u8>(team + 1);
        cursor = end;
    }
    g_bossSetup.flags |= GAMESETUP_FLAG_TEAMS;
    g_bossSetup.teamCount = n;
}
void optRecord(const char* v) {
    g_bossRecordDemo = optInt(v);
    // Text that is not a number converts to 0, so it ends the program just as a number below 1
    // does.
    if (g_bossRecordDemo < 1) std::exit(0);
}
void optPlayback(const char* v) {
    g_bossSetup.flags |= GAMESETUP_FLAG_DEMO;
    g_bossSetup.demoNumber = optInt(v);
    // Overrides a skill set by an earlier line; a gameskill line further down still replaces it.
    g_bossSetup.skill = 1;
}
void optSignOn(const char* v) {
    const char* cursor = v;
    for (i32 i = 0; i < g_bossSetup.playerCount && i < 2; ++i) {
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        if (!*cursor) break;
        char name[32];
        u32 n = 0;
        // Leaves room for the terminator, so at most 31 characters of a name are kept. The loop
        // after the copy skips the rest of a longer one, which would otherwise be taken as the
        // second player's name.
        while (cursor[n] && cursor[n] != ' ' && cursor[n] != '\t' && n + 1 < sizeof name) {
            name[n] = cursor[n];
            ++n;
        }
        name[n] = 0;
        cursor += n;
        while (*cursor && *cursor != ' ' && *cursor != '\t') ++cursor;  // a cut name's tail
        statsBindProfile(static_cast<u32>(i), name, nullptr);
    }
}
void optTimeLimit(const char* v) { g_bossSetup.timeLimit = optInt(v) * 60; }
void optKillLimit(const char* v) { g_bossSetup.killLimit = optInt(v); }
// An unknown cutscene name leaves the setup as it was: flag 29 without a row would start a
// cutscene level that has nothing to play.
void optCutscene(const char* v) {
    i32 row = gameFlowFindCutscene(v);
    if (row < 0) return;
    g_bossSetup.flags |= GAMESETUP_FLAG_CUTSCENE;
    g_bossSetup.flowRow = row;
}
void optNetwork(const char* v) { g_bossNetworkServer = !strncasecmp(v, "server", 6) ? 1 : 0; }
void optClients(const char* v) { g_bossClientCount = optInt(v); }
// This handler and the four after it ignore their value: the option being present is what sets the
// flag.
void optInvisible(const char*) { g_bossInvisible = 1; }
void optInvincible(const char*) { g_bossInvincible = 1; }
void optPauseWithTri(const char*) { g_bossPauseWithTri = 1; }
void optMoveWhenPaused(const char*) { g_bossMoveWhenPaused = 1; }
void optCollisions(const char*) { g_bossCollisions = 0; }

struct BossOption {
    u32 index;
    char name[52];
    void (*handler)(const char* value);
};
// Code elsewhere addresses rows by position: 11 for the time limit, 8 and 9 for record and
// playback. Inserting a row ahead of these means changing those numbers too. No name here begins
// with another one, so the prefix match in bossReadOptions does not depend on row order.
const BossOption OPTIONS[] = {
    {0, "levelnum", optLevel},        {1, "numplayers", optPlayers},     {2, "numbots", optBots},
    {3, "gamemode", optGameMode},     {4, "gameskill", optSkill},        {5, "playerchrs", optPlayerChrs},
    {6, "botchrs", optBotChrs},       {7, "chrteams", optChrTeams},      {8, "record", optRecord},
    {9, "playback", optPlayback},     {10, "signon", optSignOn},         {11, "timelimit", optTimeLimit},
    {12, "killlimit", optKillLimit},  {13, "cutscene", optCutscene},     {14, "networkgame", optNetwork},
    {15, "numclients", optClients},   {16, "invisible", optInvisible},   {17, "invincible", optInvincible},
    {18, "pausewithtri", optPauseWithTri}, {19, "movewhenpaused", optMoveWhenPaused},
    {20, "collisions", optCollisions},
};
constexpr i32 OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];
static_assert(OPTION_COUNT == 21);
u8 s_optionSeen[OPTION_COUNT];
constexpr i32 OPTION_TIMELIMIT = 11;

// The option of a table row given on the command line as "-<name> <value>": its handler runs
// with the value; without a value nothing changes.
void bossArgOption(i32 row) {
    // One byte more than the name field, for the dash; the field's size already counts the
    // terminator.
    char sw[sizeof OPTIONS[0].name + 1];
    std::snprintf(sw, sizeof sw, "-%s", OPTIONS[row].name);
    // Unlike the file reader, this needs the whole switch to match, in the same case.
    if (bossFindArg(sw) && bossArgHasValue()) OPTIONS[row].handler(bossNextArg());
}

}  // namespace

// ---- Start-up ---------------------------------------------------------------------------------

void bossSetArgs(int argc, char** argv) {
    // Keeps the pointer and copies nothing, so argv has to outlive every later search.
    s_argc = argc;
    s_argv = argv;
    s_argFound = 0;
}

int bossMain(int argc, char** argv) {
    bossSetArgs(argc, argv);
    // Must precede the setup below, which uses the stats module that statsInit starts.
    bossMakeAll();
    randSeed(1);
    std::memset(&g_bossSetup, 0, sizeof g_bossSetup);
    bossSetupFromCommandLine(argc, argv);
    gameDeferedReset(&g_bossSetup);
    // The text is loaded here only when the setup names a level other than LEVEL_BOOT.
    if (g_bossSetup.level != LEVEL_BOOT) {
        winLanguage = 0;
        textLoadLanguage();
    }
    std::printf("cpu thread started\n");
    bootProgressBeginSequence(0);
    timeTickStart();
    return 0;
}

void bossMakeAll() {
    for (const BossStep& s : MAKE_ALL) {
        lvTrace(s.name);
        s.fn();
    }
}

void bossSetupFromCommandLine(int argc, char** argv) {
    GameSetup& s = g_bossSetup;
    // Defaults go in first, so that everything read from the arguments afterwards overrides them.
    gameSetupDefaults(&s);
    s.level = LEVEL_BOOT;
    if (bossFindArg("-pstart") && bossArgHasValue()) s.startPoint = optInt(bossNextArg());
    if (bossFindArg("-gameflow")) gameFlowEnable();
    if (gameFlowIsEnabled()) {
        const i32 first = gameProgressFirstLevel();
        s.level = first;
        const i32 row = gameProgressFlowIndex(first);
        // Without a flow row the level stays the first progress level and no cutscene flag is set.
        // With one, the row's level is started and the progress level is kept in storyLevel.
        if (row >= 0) {
            s.flowRow = row;
            s.level = gameFlowLevel(row);
            s.storyLevel = first;
            s.flags |= GAMESETUP_FLAG_CUTSCENE;
        }
    } else {
        // A bare first argument is the level number: "7" selects level 7, while "-pstart 3" begins
        // with a dash and leaves LEVEL_BOOT. With game flow enabled this argument is not read as a
        // level.
        if (argc >= 2 && argv && argv[1] && argv[1][0] != '-') s.level = optInt(argv[1]);
        if (s.level == LEVEL_BOOT || s.level == LEVEL_MENUS) s.gameMode = 1;
    }
    // A developer's timed run: "-timelimit <seconds>" goes through the option table's row.
    bossArgOption(OPTION_TIMELIMIT);
    char name[16];
    for (i32 i = 0; i < s.playerCount && i < 2; ++i) {
        // A profile already bound keeps its name; only free ones among the first two players get
        // "Player 1" or "Player 2".
        if (statsProfileInUse(static_cast<u32>(i))) continue;
        std::snprintf(name, sizeof name, "Player %d", static_cast<int>(i + 1));
        statsBindProfile(static_cast<u32>(i), name, nullptr);
    }
    statsBindStatsForPlayers(s.playerCount);
}

i32 bossFindArg(const char* text) {
    // Cleared before the search, so a failed one also forgets the previous find and bossNextArg
    // then returns null.
    s_argFound = 0;
    if (!text || !text[0] || !s_argv) return 0;
    for (int i = 1; i < s_argc; ++i) {
        if (s_argv[i] && std::strcmp(s_argv[i], text) == 0) {
            s_argFound = i;
            return i;
        }
    }
    return 0;
}

i32 bossArgHasValue() {
    if (s_argFound <= 0 || s_argFound + 1 >= s_argc) return 0;
    const char* next = s_argv[s_argFound + 1];
    // A negative number counts as a switch, not a value: after "-pstart -1" this gives 0.
    return next && next[0] != '-' ? 1 : 0;
}

const char* bossNextArg() {
    if (!bossArgHasValue()) return nullptr;
    // Moving the index lets repeated calls walk a list: after "-x a b" is found, they return a,
    // then b, then null.
    ++s_argFound;
    return s_argv[s_argFound];
}

void bossNullHook(i32) {}

// ---- Developer options ---------------------------------------------------------------------------

void bossReadOptions(const char* fileName) {
    std::memset(s_optionSeen, 0, sizeof s_optionSeen);
    // Set before the file is opened, so one player and no bots remain even when there is no file
    // to read.
    g_bossSetup.playerCount = g_bossSetup.playerCount2 = 1;
    g_bossSetup.botCount = 0;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "", fileName ? fileName : "game.ini");
    i32 size = 0;
    void* data = packfileGetSize(path) > 0 ? packfileLoad(path, MEM_LOCAL, &size) : nullptr;
    if (!data) return;
    // Copied by length, since nothing here relies on a terminator in the loaded block; the block
    // can then be freed at once.
    const std::string text(static_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0u);
    memFree(data);
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(at, eol - at);
        // Steps past the newline. On a last line without one, this lands beyond the text and ends
        // the loop.
        at = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t gap = line.find_first_of(" \t");
        // The value starts after the first blank, so "numplayers 2" passes "2"; a line without a
        // blank passes an empty string, never null.
        const char* value = gap == std::string::npos ? "" : line.c_str() + gap + 1;
        for (i32 i = 0; i < OPTION_COUNT; ++i) {
            const size_t n = std::strlen(OPTIONS[i].name);
            // Case is ignored and only the start of the line has to match. The first matching row
            // takes the line, and lines matching none are skipped.
            if (line.size() >= n && strncasecmp(line.c_str(), OPTIONS[i].name, n) == 0) {
                s_optionSeen[i] = 1;
                OPTIONS[i].handler(value);
                break;
            }
        }
    }
    // Recording and playback exclude each other; a file naming both ends the program.
    if (s_optionSeen[8] && s_optionSeen[9]) std::exit(0);
}
