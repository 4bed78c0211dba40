/*
 * Starts levels through the fixture and reads the start sequence back from two records: the begin
 * and end lines in the log, and the hook names in the flow trace. The expected orders are kept as
 * lists, one for a fresh start, one for a restart and one for the steps both share; tests join
 * them and compare the whole, so an added, dropped or moved step fails. Both records grow
 * throughout a case, so a test that looks at a later start or end first clears the record it
 * reads.
 */
#include "boss/flow_fixture.h"

#include <cstdio>

#include "game/save.h"

namespace {

using Sched = FlowTest;

// Only this path has the preload steps and lvResetAfter(), inside which the lvQ7 lines are logged.
const std::vector<std::string> RESET_PATH = {
    "profileReset()", "memReset()", "memDynamicReset()", "memstreamblockReset()", "streamanimReset()",
    "gameReset()", "lvResetBefore()", "lvPreload()", "bootIconEnd()", "preloadExec()", "soundPreload()",
    "bgPreloadTextures()", "preloadPass2Exec()", "lvResetAfter()", "lvLevelSetupReset()",
    "lvRecalcSpecialWallsInLevel()", "gameResetAfter()",
};
// Used when g_gameRestart is 1. Despite its name, gameResetAfter() closes this path as well.
const std::vector<std::string> RESTART_PATH = {
    "profileRestart()", "memRestart()", "memDynamicRestart()", "memstreamblockRestart()", "streamanimRestart()",
    "gameRestart()", "lvRestartBefore()", "lvRestartAfter()", "lvLevelSetupRestart()",
    "lvRecalcSpecialWallsInLevel()", "gameResetAfter()",
};
const std::vector<std::string> BOTH_PATHS = {
    "bgStreamLoadLevelStart()", "propCreateProps()", "timeTickEnd()", "rtcInit()", "timeTickStart()",
    "netSpawnCharacters()", "bgStreamBlockPrecacheLevel()",
};
// Each level kind tested below logs these on a fresh start; LEVEL_BOOT logs five more after them.
const std::vector<std::string> RESET_AFTER_LOGGED = {
    "textReset()", "guiReset()", "debugMenuReset()", "ingamemenuReset()",
};

// `a` is taken by value, so appending leaves the shared lists unchanged.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every begin line is followed by its end line once the steps inside it have ended.
void expectNested(const std::vector<LogStep>& steps) {
    // A stack of the steps still open: begin A, begin B, end B, end A passes, while ending A first
    // gives two mismatches, because the pop goes ahead after a failed comparison.
    std::vector<const LogStep*> open;
    for (const LogStep& s : steps) {
        if (s.what == "begin") {
            open.push_back(&s);
            continue;
        }
        // back() needs a non-empty stack. The assertion leaves only this helper; the calling test
        // goes on.
        ASSERT_FALSE(open.empty()) << "end without begin: " << s.name;
        EXPECT_EQ(open.back()->name, s.name);
        EXPECT_EQ(open.back()->file, s.file);
        open.pop_back();
    }
    EXPECT_TRUE(open.empty());
}

TEST_F(Sched, NewLevelPathOfEachKind) {
    struct Case {
        i32 level;
        std::vector<std::string> lvLogged;
    };
    const Case cases[] = {
        {LEVEL_BOOT, concat(RESET_AFTER_LOGGED, {"memdbReset(MEMDB_FRONTEND)", "memsbReset(MEMSB_FRONTEND)",
                                                 "playerReset()", "musicReset()", "loadingReset()"})},
        {LEVEL_MENUS, RESET_AFTER_LOGGED},
        {LEVEL_CREDITS, RESET_AFTER_LOGGED},
        {SAMPLE_LEVEL, RESET_AFTER_LOGGED},
    };
    for (const Case& c : cases) {
        // logSteps() reads the whole file, so the lines of the case before must be gone.
        logClose();
        std::remove("orvane_pc.log");
        logOpen("orvane_pc.log", 32768);
        g_log.enabled = 1;
        // From the second case on, this first ends the level before with the new log already open,
        // so the exact match below also requires that ending to log no sched begin line.
        startLevel(setupFor(c.level));
        const std::vector<LogStep> steps = logSteps();
        EXPECT_EQ(begun(steps, "sched"), concat(RESET_PATH, BOTH_PATHS)) << c.level;
        EXPECT_EQ(begun(steps, "lvQ7"), c.lvLogged) << c.level;
        expectNested(steps);
        EXPECT_EQ(g_gameRunningLevel, c.level);
    }
}

TEST_F(Sched, LvQ7LinesSitInsideLvResetAfter) {
    startLevel(setupFor(LEVEL_BOOT));
    const std::vector<LogStep> steps = logSteps();
    size_t begin = 0, end = 0, first = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].name == "lvResetAfter()") (steps[i].what == "begin" ? begin : end) = i;
        // Zero stands for "not found yet", which works because index 0 belongs to the first sched
        // step. With no lvQ7 line at all, `first` stays 0 and the first comparison below fails.
        if (!first && steps[i].file == "lvQ7") first = i;
    }
    EXPECT_LT(begin, first);
    EXPECT_LT(first, end);
}

TEST_F(Sched, MarkersHaveNothingBetweenTheirLines) {
    startLevel(setupFor(SAMPLE_LEVEL));
    const std::vector<LogStep> steps = logSteps();
    for (const char* marker : {"bootIconEnd()", "netSpawnCharacters()"}) {
        size_t i = 0;
        while (i < steps.size() && steps[i].name != marker) ++i;
        // Testing i + 1 keeps steps[i + 1] in range and also catches a marker that was not logged.
        ASSERT_LT(i + 1, steps.size()) << marker;
        EXPECT_EQ(steps[i].what, "begin");
        EXPECT_EQ(steps[i + 1], (LogStep{"sched", "end", marker}));
    }
}

TEST_F(Sched, RestartPathRunsTheRestartHooksWithoutThePreload) {
    startLevel(setupFor(SAMPLE_LEVEL));
    logClose();
    std::remove("orvane_pc.log");
    logOpen("orvane_pc.log", 32768);
    g_log.enabled = 1;
    gameRetryLevel(0);
    // Checked here because restartLevel() sets the flag itself.
    EXPECT_EQ(g_gameRestart, 1);
    flowTrace().clear();
    restartLevel();
    const std::vector<LogStep> steps = logSteps();
    EXPECT_EQ(begun(steps, "sched"), concat(RESTART_PATH, BOTH_PATHS));
    EXPECT_TRUE(begun(steps, "lvQ7").empty());  // the reset-after list does not run
    expectNested(steps);
    EXPECT_EQ(count("lvPreload"), 0);
    EXPECT_EQ(count("playerInitAll"), 1);  // play mode 2: the restart hooks
    EXPECT_EQ(count("playerReset"), 0);
    ASSERT_NE(playerGet(0), nullptr);
    EXPECT_NE(playerGet(0)->view.get(), nullptr);  // the view came back from the emptied pool
}

TEST_F(Sched, LevelChangeAskedForWhileLoadingIsDropped) {
    // Set after SetUp(), which clears it, so the request is pending when the start begins.
    g_gameLevelChange = GAME_LEVEL_CHANGE;
    startLevel(setupFor(SAMPLE_LEVEL));
    EXPECT_EQ(g_gameLevelChange, 0);
    EXPECT_EQ(g_gameState, GAME_STATE_PLAYING);
}

TEST_F(Sched, FirstLevelTakesTheResetPath) {
    // the start-up leaves the restart flag clear, whatever the level
    EXPECT_EQ(g_gameRestart, 0);
    startLevel(setupFor(LEVEL_BOOT));
    EXPECT_EQ(begun(logSteps(), "sched").front(), "profileReset()");
}

TEST_F(Sched, LevelEndRunsTheDispatcherAndMovesOnWhenAsked) {
    startLevel(setupFor(SAMPLE_LEVEL));
    // Drops the hooks of the start, so that front() and back() below are the first and last hooks
    // of the level's end.
    flowTrace().clear();
    g_gamePendingEnd = 1;
    endLevel(false);
    EXPECT_EQ(g_gameState, GAME_STATE_BUILD);
    EXPECT_EQ(g_gamePendingEnd, 0);
    EXPECT_EQ(traced().front(), "memstreamblockRestart");
    EXPECT_EQ(traced().back(), "memEnd");
    // a level with no descriptor and no files starts again cleanly
    startLevel(setupFor(SAMPLE_LEVEL));
    EXPECT_EQ(g_gameState, GAME_STATE_PLAYING);
    EXPECT_EQ(g_gameSetupCurrent.level, SAMPLE_LEVEL);
}

}  // namespace
