/*
 * Drives the game-flow state machine through level start, play, level end and the build of the
 * next game, and checks the tables and the hidden button sequence that go with it. A state case
 * runs in three steps: arrange writes the flow's globals directly, an event or tick runs, and the
 * test reads the resulting state, the pending setup and the level-change and restart requests.
 * What is asked for next collects in g_gameSetupPending, and gameRestart turns it into
 * g_gameSetupCurrent. Since arrange resets shared globals, it has to come before the values a case
 * sets by hand.
 */
#include "boss/flow_fixture.h"
#include "hud/ingamemenu.h"

#include "core/ctrl.h"
#include "core/preload.h"
#include "datakit/demo.h"
#include "game/gameticks.h"

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using GameFlow = FlowTest;

// One tick of the state machine after `seconds` of frame time.
void tick(f32 seconds = 1.0f / 60.0f, i32 ticks = 1) {
    frameStep = ticks;
    // Seconds and ticks are set apart: tick(0.1f) gives a frameStepF of 6, which moves the state
    // timer, while gameTicks stays at 1. tick(0.0f, 0) runs the state machine with no time
    // passing.
    frameStepF = seconds * 60.0f;
    gameTicks = ticks;
    gameTicksF = static_cast<f32>(ticks);
    gameStateUpdate();
}

void arrange(i32 state, i32 level, u32 result = 0, f32 timer = 0.0f) {
    ingamemenuReset();  // no level-end screen left open by the case before
    g_gameRunningLevel = level;
    g_gameRunningPlayers = 1;
    GameSetup s = FlowTest::setupFor(level);
    s.result = result;
    g_gameSetupCurrent = g_gameSetupPending = s;
    // Assigned without gameSetState, so a case begins in the state without the work of entering
    // it. g_gamePlayMode is not reset here; a test that depends on its starting value has to set
    // it after this call.
    g_gameState = state;
    g_gameStateTimer = timer;
    g_gameLevelChange = 0;
    g_gameRestart = 0;
    g_gameCountdown = 0;
    timePause = 0;
}

TEST_F(GameFlow, SetupDefaults) {
    GameSetup s;
    // Filling the struct with 0x5A first makes a field that gameSetupDefaults leaves alone show up
    // as garbage instead of passing as 0.
    std::memset(&s, 0x5A, sizeof s);
    gameSetupDefaults(&s);
    EXPECT_EQ(s.playerCount, 2);
    EXPECT_EQ(s.playerCount2, 1);
    EXPECT_EQ(s.level, 101);
    EXPECT_EQ(s.gameMode, 2);
    EXPECT_EQ(s.skill, 1);
    EXPECT_EQ(s.startPoint, -1);
    EXPECT_EQ(s.flowRow, -1);
    EXPECT_EQ(s.storyLevel, -1);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.result, 0u);
    EXPECT_EQ(s.timeLimit, 0);
    EXPECT_EQ(s.charType[0], 0);
}

TEST_F(GameFlow, StateMachineTable) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::function<void()> event;
        i32 state;
        i32 levelChange;
        i32 restart;
    };
    auto deferTo = [](i32 level) {
        GameSetup s = FlowTest::setupFor(level);
        gameDeferedReset(&s);
    };
    // The state timer is in seconds. Fading goes from 0.3 to 0.4 and waits, but from 0.45 to 0.55
    // it is done. A level end goes from 2.0 to 2.5 and waits, while 2.9 to 3.1 moves on unless the
    // level failed. Leaving the boot sequence requests the level change at once; from a level it
    // goes through the countdown, which makes the request when it runs down from 1. Quitting also
    // clears a restart that was already requested.
    const Case cases[] = {
        {"deferred reset out of the boot sequence", [] { arrange(GAME_STATE_FRONTEND, LEVEL_BOOT); },
         [&] { deferTo(SAMPLE_LEVEL); }, GAME_STATE_FRONTEND, GAME_LEVEL_CHANGE, 0},
        {"deferred reset from a level", [] { arrange(GAME_STATE_PLAYING, SAMPLE_LEVEL); },
         [&] { deferTo(LEVEL_MENUS); }, GAME_STATE_COUNTDOWN, 0, 0},
        {"countdown at 5", [] { arrange(GAME_STATE_COUNTDOWN, 10); g_gameCountdown = 5; }, [] { tick(); },
         GAME_STATE_COUNTDOWN, 0, 0},
        {"countdown at 1", [] { arrange(GAME_STATE_COUNTDOWN, 10); g_gameCountdown = 1; }, [] { tick(); },
         GAME_STATE_COUNTDOWN, GAME_LEVEL_CHANGE, 0},
        {"build the next game", [] { arrange(GAME_STATE_BUILD, 10); }, [] { tick(); }, GAME_STATE_COUNTDOWN, 0, 0},
        {"fading, not yet", [] { arrange(GAME_STATE_FADING, 10, 0, 0.3f); }, [] { tick(0.1f); }, GAME_STATE_FADING,
         0, 0},
        {"fading done", [] { arrange(GAME_STATE_FADING, 10, 0, 0.45f); }, [] { tick(0.1f); }, GAME_STATE_BUILD, 0, 0},
        {"loading", [] { arrange(GAME_STATE_LOADING, 10); }, [] { tick(); }, GAME_STATE_LOADING, 0, 0},
        {"level ended, waiting", [] { arrange(GAME_STATE_ENDED, 10, GAME_RESULT_FAILED, 2.0f); },
         [] { tick(0.5f); }, GAME_STATE_ENDED, 0, 0},
        {"level failed: the game-over screen holds the level end", [] { arrange(GAME_STATE_ENDED, 10, GAME_RESULT_FAILED, 2.9f); },
         [] { tick(0.2f); }, GAME_STATE_ENDED, 0, 0},
        {"level completed: on to the next game", [] { arrange(GAME_STATE_ENDED, 10, GAME_RESULT_COMPLETED, 2.9f); },
         [] { tick(0.2f); }, GAME_STATE_BUILD, 0, 0},
        {"left from the menu", [] { arrange(GAME_STATE_ENDED, 10, GAME_RESULT_NO_PROGRESS, 2.9f); },
         [] { tick(0.2f); }, GAME_STATE_BUILD, 0, 0},
        {"time runs out", [] { arrange(GAME_STATE_PLAYING, 10); g_gameSetupCurrent.timeLimit = 1; }, [] { tick(); },
         GAME_STATE_ENDED, 0, 0},
        {"paused: no play tick", [] { arrange(GAME_STATE_PLAYING, 10); g_gameSetupCurrent.timeLimit = 1; timePause = 1; },
         [] { tick(); }, GAME_STATE_PLAYING, 0, 0},
        {"credits left with a button", [] { arrange(GAME_STATE_FRONTEND, LEVEL_CREDITS); },
         [] { ctrlRecords[ctrlPadMap[0]].pressed = JOY_LEFT2; tick(); ctrlRecords[ctrlPadMap[0]].pressed = 0; },
         GAME_STATE_BUILD, 0, 0},
        {"credits, another button", [] { arrange(GAME_STATE_FRONTEND, LEVEL_CREDITS); },
         [] { ctrlRecords[ctrlPadMap[0]].pressed = JOY_LEFT1; tick(); ctrlRecords[ctrlPadMap[0]].pressed = 0; },
         GAME_STATE_FRONTEND, 0, 0},
        {"retry from the menu", [] { arrange(GAME_STATE_PLAYING, 10); }, [] { gameRetryLevel(0); }, GAME_STATE_BUILD,
         0, 1},
        {"quit from the menu", [] { arrange(GAME_STATE_PLAYING, 10); g_gameRestart = 1; }, [] { gameQuitLevel(); },
         GAME_STATE_BUILD, 0, 0},
    };
    for (const Case& c : cases) {
        c.setUp();
        c.event();
        EXPECT_EQ(g_gameState, c.state) << c.what;
        EXPECT_EQ(g_gameLevelChange, c.levelChange) << c.what;
        EXPECT_EQ(g_gameRestart, c.restart) << c.what;
    }
}

// While the intro cameras run, play does not tick; a skip press ends the intro in the
// current and the pending setup.
TEST_F(GameFlow, IntroCamerasHoldPlayUntilASkipPress) {
    arrange(GAME_STATE_PLAYING, SAMPLE_LEVEL);
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_INTRO;
    g_gameSetupPending.flags |= GAMESETUP_FLAG_INTRO;
    // timeLimit serves as the probe for a play tick: it stays at 600 while play is held, even on
    // the tick that takes the skip press, and drops to 599 on the first tick that reaches play.
    g_gameSetupCurrent.timeLimit = 600;
    tick();
    EXPECT_TRUE(g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO);
    EXPECT_EQ(g_gameSetupCurrent.timeLimit, 600);
    ctrlRecords[ctrlPadMap[0]].pressed = 0x200;
    tick();
    ctrlRecords[ctrlPadMap[0]].pressed = 0;
    EXPECT_FALSE(g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO);
    EXPECT_FALSE(g_gameSetupPending.flags & GAMESETUP_FLAG_INTRO);
    EXPECT_EQ(g_gameSetupCurrent.timeLimit, 600);
    tick();  // the intro is over: play ticks again
    EXPECT_EQ(g_gameSetupCurrent.timeLimit, 599);
}

TEST_F(GameFlow, DeferredResetTakesFiveTicksOutsideTheBootSequence) {
    arrange(GAME_STATE_PLAYING, SAMPLE_LEVEL);
    GameSetup s = setupFor(LEVEL_MENUS);
    gameDeferedReset(&s);
    EXPECT_EQ(g_gameSetupPending.level, LEVEL_MENUS);
    // The setup is pending at once, but the level change waits: four ticks pass without a request
    // and the fifth makes it.
    for (int i = 0; i < 4; ++i) {
        tick();
        EXPECT_EQ(g_gameLevelChange, 0) << i;
    }
    tick();
    EXPECT_EQ(g_gameLevelChange, GAME_LEVEL_CHANGE);
}

TEST_F(GameFlow, ACompletedLevelOutsideTheStoryChainLeadsToTheMenus) {
    // Starting in GAME_STATE_BUILD skips the wait at the level end, so one tick builds the next
    // setup. storyLevel keeps the level just finished while level names the menus.
    for (i32 level : {SAMPLE_LEVEL, LEVEL_CREDITS}) {
        arrange(GAME_STATE_BUILD, level, GAME_RESULT_COMPLETED);
        tick();
        EXPECT_EQ(g_gameSetupPending.level, LEVEL_MENUS) << level;
        EXPECT_EQ(g_gameSetupPending.gameMode, 0) << level;
        EXPECT_EQ(g_gameSetupPending.storyLevel, level) << level;
        EXPECT_EQ(g_gameSetupPending.charType[0], 6) << level;  // the menus have no descriptor
    }
    // completing the credits returns to the menus even in the story chain
    gameFlowEnable();
    arrange(GAME_STATE_BUILD, LEVEL_CREDITS, GAME_RESULT_COMPLETED);
    tick();
    EXPECT_EQ(g_gameSetupPending.level, LEVEL_MENUS);
    gameFlowDisable();
}

TEST_F(GameFlow, StoryChainClosingCutsceneThenTheNextLevelsOpening) {
    gameFlowEnable();
    arrange(GAME_STATE_ENDED, 60, GAME_RESULT_COMPLETED, 3.0f);
    preloadReset();
    preloadAddMemoryModel("cs/level60.raw");
    tick(0.0f, 0);
    EXPECT_EQ(g_gameState, GAME_STATE_COUNTDOWN);
    EXPECT_EQ(preloadFindMemoryModel("cs/level60.raw"), nullptr);  // the level's preload work stops
    const GameSetup& p = g_gameSetupPending;
    EXPECT_TRUE(p.flags & GAMESETUP_FLAG_CUTSCENE);
    // Level 60 opens with row 0 and closes with row 1. The cutscene still plays on level 60, while
    // storyLevel already names 67, the level to go to afterwards, and the carried bit keeps the
    // completed result alive across the cutscene.
    EXPECT_EQ(p.flowRow, 1);
    EXPECT_EQ(p.level, 60);
    EXPECT_EQ(p.storyLevel, 67);
    EXPECT_EQ(p.result, GAME_RESULT_COMPLETED | GAME_RESULT_CARRIED);
    EXPECT_EQ(g_gameRestart, 0);

    // the closing cutscene plays and ends: the carried result comes back to the level end
    g_gameSetupCurrent = g_gameSetupPending;
    g_gameRunningLevel = 60;
    g_gameState = GAME_STATE_PLAYING;
    gameEndCutscene();
    EXPECT_EQ(g_gameState, GAME_STATE_ENDED);
    g_gameStateTimer = 3.0f;
    tick(0.0f, 0);  // cutscene mode: the carried bit is cleared, the completed menu goes on
    EXPECT_EQ(g_gameState, GAME_STATE_BUILD);
    // The tick before left the level end, and this one builds the next game: row 20 is the opening
    // cutscene of level 67.
    tick(0.0f, 0);
    EXPECT_EQ(g_gameSetupPending.level, 67);
    EXPECT_EQ(g_gameSetupPending.flowRow, 20);
    EXPECT_EQ(g_gameSetupPending.storyLevel, 67);
    EXPECT_TRUE(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE);
    gameFlowDisable();
}

TEST_F(GameFlow, OpeningCutsceneEndRestartsTheLevelWithItsIntro) {
    arrange(GAME_STATE_PLAYING, 60);
    g_gameSetupPending.flags |= GAMESETUP_FLAG_CUTSCENE;
    g_gameSetupPending.flowRow = 0;
    // storyLevel equals the running level, so the end of this cutscene leads to a restart of the
    // level in place, now with its intro flag set.
    g_gameSetupPending.storyLevel = 60;
    g_gameSetupCurrent = g_gameSetupPending;
    g_gamePlayMode = PLAYMODE_CUTSCENE;
    gameEndCutscene();
    EXPECT_FALSE(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE);
    EXPECT_TRUE(g_gameSetupPending.flags & GAMESETUP_FLAG_INTRO);
    EXPECT_EQ(g_gameRestart, 1);
    EXPECT_EQ(g_gamePlayMode, PLAYMODE_RELOAD);
    EXPECT_EQ(g_gameState, GAME_STATE_BUILD);

    // a cutscene played on another level starts its story level instead
    arrange(GAME_STATE_PLAYING, 61);
    // Now storyLevel 67 differs from the running level 61, so a level change has to be counted
    // down and no restart is asked for.
    g_gameSetupPending.storyLevel = 67;
    gameEndCutscene();
    EXPECT_EQ(g_gameSetupPending.level, 67);
    EXPECT_EQ(g_gameState, GAME_STATE_COUNTDOWN);
    EXPECT_EQ(g_gameRestart, 0);
}

TEST_F(GameFlow, AlternativeCutsceneOfAFailedLevelPlaysInPlace) {
    arrange(GAME_STATE_ENDED, 63, GAME_RESULT_FAILED | GAME_RESULT_ALT_B, 3.0f);
    g_gamePlayMode = PLAYMODE_NORMAL;
    preloadReset();
    preloadAddMemoryModel("cs/level63.raw");
    tick(0.0f, 0);
    EXPECT_EQ(g_gamePlayMode, PLAYMODE_CLOSING);
    EXPECT_EQ(preloadFindMemoryModel("cs/level63.raw"), nullptr);
    EXPECT_EQ(g_gameRestart, 1);  // a restart: the level is not loaded again
    // Row 42 is gameProgressAltB(63). Row 38, the level's row A, would mean that the B flag had
    // been ignored.
    EXPECT_EQ(g_gameSetupPending.flowRow, 42);
    EXPECT_EQ(g_gameSetupPending.level, 63);
    EXPECT_TRUE(g_gameSetupPending.result & GAME_RESULT_CARRIED);
    // row A when the level has no row B
    arrange(GAME_STATE_ENDED, 67, GAME_RESULT_FAILED | GAME_RESULT_ALT_B, 3.0f);
    g_gamePlayMode = PLAYMODE_NORMAL;
    tick(0.0f, 0);
    EXPECT_EQ(g_gameSetupPending.flowRow, 37);
}

TEST_F(GameFlow, TimeLimitWarnsOnceAMinuteAndTenTimesInTheLastTenSeconds) {
    arrange(GAME_STATE_PLAYING, SAMPLE_LEVEL);
    g_gameSetupCurrent.gameMode = 1;
    // 65 seconds at 60 ticks each, or 3900 ticks, so the run starts above the one-minute warning
    // and passes through the whole countdown.
    g_gameSetupCurrent.timeLimit = 65 * 60;
    gameTicks = 1;
    std::vector<std::pair<i32, u32>> changes;  // (ticks left when a bit appeared, the new bits)
    u32 before = 0;
    while (g_gameState == GAME_STATE_PLAYING) {
        // Read before the tick, so the value kept is what the tick began with: the minute warning
        // comes on the tick that began with 3599, not on the one that began with 3600.
        const i32 left = g_gameSetupCurrent.timeLimit;
        gamePlayTick();
        const u32 now = g_gameSetupCurrent.result;
        if (now != before) changes.push_back({left, now & ~before});
        before = now;
    }
    // One minute warning and ten for the last seconds. The loop also compares the bits after its
    // final tick, so running out of time adds no further result bit in this mode.
    ASSERT_EQ(changes.size(), 11u);
    EXPECT_EQ(changes[0], (std::pair<i32, u32>{3599, GAME_RESULT_MINUTE_WARNED}));
    // n is the number of whole seconds left: n = 9 is entry 1, at 599 ticks with bit 10, and n = 0
    // is entry 10, at 59 ticks with bit 1.
    for (int n = 9; n >= 0; --n) EXPECT_EQ(changes[10 - n], (std::pair<i32, u32>{(n + 1) * 60 - 1, 1u << (n + 1)}));
    EXPECT_EQ(g_gameState, GAME_STATE_ENDED);
    EXPECT_LE(g_gameSetupCurrent.timeLimit, 0);
}

TEST_F(GameFlow, TimedMissionFailsWhenThePendingTimerRunsOut) {
    arrange(GAME_STATE_PLAYING, SAMPLE_LEVEL);
    g_gameSetupCurrent.flags |= GAMESETUP_FLAG_TIMED;
    // A timed mission counts down in the pending setup, not in the current one as in the test
    // before. At one tick a call, the first call leaves 1 of the 2 ticks and the second uses it
    // up, which fails the level.
    g_gameSetupPending.timeLimit = 2;
    gameTicks = 1;
    gamePlayTick();
    EXPECT_EQ(g_gameState, GAME_STATE_PLAYING);
    gamePlayTick();
    EXPECT_EQ(g_gameState, GAME_STATE_ENDED);
    EXPECT_TRUE(g_gameSetupCurrent.result & GAME_RESULT_FAILED);
}

TEST_F(GameFlow, SkillPresets) {
    struct Case {
        i32 skill, preset;
        f32 word0, word29;
    };
    // Skill 0 has a preset of its own, while 1, 2 and even 7, which a demo's setup could not hold,
    // take preset 1. word0 and word29 tell the two presets apart; factor 2 is 1.0 in both.
    const Case cases[] = {{0, 0, 0.9f, 1.0f}, {1, 1, 1.5f, 0.25f}, {2, 1, 1.5f, 0.25f}, {7, 1, 1.5f, 0.25f}};
    for (const Case& c : cases) {
        g_gameSetupCurrent.skill = c.skill;
        gameApplySkill();
        EXPECT_EQ(g_skillTuning.preset, c.preset) << c.skill;
        EXPECT_EQ(g_skillTuning.factor[0], c.word0) << c.skill;
        EXPECT_EQ(g_skillTuning.factor[29], c.word29) << c.skill;
        EXPECT_EQ(g_skillTuning.factor[2], 1.0f) << c.skill;
    }
}

TEST_F(GameFlow, HiddenSequenceTogglesUnlockAll) {
    const u32 seq1[] = {0x0400, 0x0040, 0x0800, 0x0010, 0x8000, 0x0020, 0x4000, 0x0080,
                        0x0400, 0x0800, 0x0040, 0x0010, 0x0020, 0x8000, 0x0080, 0x4000};
    gameButtonRingClear();
    g_gameUnlockAll = 0;
    auto enter = [&](u32 extra) {
        for (u32 b : seq1) {
            gameButtonHistory(b | extra, b);
            gameButtonHistory(0, b);  // frames without a new press are not recorded
            gameInputTick();
        }
    };
    enter(0);
    EXPECT_EQ(g_gameUnlockAll, 1u);
    enter(0x20000 | 0x0200);  // buttons outside 0xCCFF do not count
    EXPECT_EQ(g_gameUnlockAll, 0u);
    // a wrong press in the middle spoils it
    for (int i = 0; i < 8; ++i) gameButtonHistory(seq1[i], 0);
    // 0x0001 lies inside 0xCCFF, so it is recorded as a press. The sixteen right buttons still
    // arrive in order, but no longer one directly after another.
    gameButtonHistory(0x0001, 0);
    for (int i = 8; i < 16; ++i) gameButtonHistory(seq1[i], 0);
    gameInputTick();
    EXPECT_EQ(g_gameUnlockAll, 0u);
    // the short sequence does not touch the mode
    for (u32 b : {0x0800u, 0x0400u, 0x0040u}) gameButtonHistory(b, 0);
    gameInputTick();
    EXPECT_EQ(g_gameUnlockAll, 0u);
}

TEST_F(GameFlow, ProgressionQueries) {
    EXPECT_EQ(gameProgressFirstLevel(), 60);
    EXPECT_EQ(gameProgressRowIndex(66), 2);
    // SAMPLE_LEVEL is not in the progression table. Its row index is that of the sentinel, 18, so
    // gameProgressRow still returns a row that can be read, while the flow index answers -1.
    EXPECT_EQ(gameProgressRowIndex(SAMPLE_LEVEL), 18);
    EXPECT_EQ(gameProgressRow(SAMPLE_LEVEL)->level, 103);  // the sentinel
    EXPECT_EQ(gameProgressFlowIndex(SAMPLE_LEVEL), -1);
    EXPECT_EQ(gameProgressFlowIndex(63), 22);
    EXPECT_EQ(gameProgressAltA(63), 38);
    EXPECT_EQ(gameProgressAltB(63), 42);
    EXPECT_EQ(gameProgressEndFlow(104), -1);
    EXPECT_EQ(gameProgressNextLevel(60), 67);
    EXPECT_EQ(gameProgressNextLevel(81), 104);
    // Level 104 ends the chain and leads to itself. It is also the last entry, index 17; index 18
    // is the sentinel and gives -1, like an index below 0.
    EXPECT_EQ(gameProgressNextLevel(104), 104);
    EXPECT_EQ(gameProgressLevelAt(17), 104);
    EXPECT_EQ(gameProgressLevelAt(18), -1);
    EXPECT_EQ(gameProgressLevelAt(-1), -1);
    EXPECT_EQ(gameProgressIsEndFlow(35), 1);
    EXPECT_EQ(gameProgressIsEndFlow(34), 0);
    EXPECT_EQ(gameProgressIsStartFlow(34), 1);
    EXPECT_EQ(gameProgressIsStartFlow(-1), 0);
    EXPECT_EQ(gameFlowLevel(0), 60);
    EXPECT_EQ(gameFlowLevel(44), 81);
    EXPECT_EQ(gameFlowLevel(GAMEFLOW_MENUS_ROW), -1);
    // every row a progression row names plays on a level of the story
    for (i32 i = 0; i < GAME_PROGRESS_ROWS; ++i) {
        const LevelProgressRow& r = g_levelProgress[i];
        // A negative row number means that the level has no cutscene of that kind, as
        // gameProgressEndFlow(104) shows.
        for (i32 row : {r.startFlow, r.closingFlow, r.altA, r.altB})
            if (row >= 0) {
                EXPECT_EQ(gameFlowLevel(row), r.level) << row;
            }
    }
}

// Each progression row opens with a start row and closes with the end row of the same
// cutscene pair; the series and the start or end decide the pak folder and the kind.
TEST_F(GameFlow, FlowTableRows) {
    // Both lambdas read through gameFlowGetRow and build a string from the result, so they may be
    // called only for rows that exist and have that text.
    auto folder = [](i32 row) { return std::string(gameFlowGetRow(row)->pakFolder.get()); };
    auto name = [](i32 row) { return std::string(gameFlowGetRow(row)->cutsceneName.get()); };
    // The last row is left out. A level without a closing row, such as 104, would fail the pairing
    // and send -1 to the lambdas, where gameFlowGetRow gives null.
    for (i32 i = 0; i < GAME_PROGRESS_ROWS - 1; ++i) {
        const LevelProgressRow& r = g_levelProgress[i];
        // Rows below 20 belong to series a. For row 0 the names are a0start and a0end, so the
        // first two letters of the closing name plus start must give the opening name, and the
        // folders are pak/csa/s and pak/csa/e.
        const std::string series = r.startFlow < 20 ? "a" : "b";
        EXPECT_EQ(r.closingFlow, r.startFlow + 1) << r.level;
        EXPECT_EQ(name(r.startFlow), name(r.closingFlow).substr(0, 2) + "start") << r.level;
        EXPECT_EQ(name(r.closingFlow).substr(2), "end") << r.level;
        EXPECT_EQ(name(r.startFlow).substr(0, 1), series) << r.level;
        EXPECT_EQ(folder(r.startFlow), "pak/cs" + series + "/s") << r.level;
        EXPECT_EQ(folder(r.closingFlow), "pak/cs" + series + "/e") << r.level;
        EXPECT_EQ(gameFlowGetRow(r.startFlow)->kind, GAMEFLOW_KIND_START) << r.level;
        EXPECT_EQ(gameFlowGetRow(r.closingFlow)->kind, GAMEFLOW_KIND_END) << r.level;
    }
    struct Named {
        const char* name;
        i32 row, level, kind;
    };
    const Named named[] = {
        {"a0start", 0, 60, GAMEFLOW_KIND_START}, {"a9end", 19, 76, GAMEFLOW_KIND_END},
        {"b1start", 20, 67, GAMEFLOW_KIND_START}, {"b8end", 35, 81, GAMEFLOW_KIND_END},
        {"outro", 36, LEVEL_CREDITS, GAMEFLOW_KIND_OUTRO}, {"trolla", 37, 67, GAMEFLOW_KIND_TROLLEY},
        {"trollb", 38, 63, GAMEFLOW_KIND_TROLLEY}, {"trolle", 41, 61, GAMEFLOW_KIND_TROLLEY},
    };
    for (const Named& n : named) {
        EXPECT_EQ(gameFlowFindCutscene(n.name), n.row) << n.name;
        EXPECT_EQ(gameFlowLevel(n.row), n.level) << n.name;
        EXPECT_EQ(gameFlowGetRow(n.row)->kind, n.kind) << n.name;
    }
    EXPECT_EQ(folder(36), "pak/csc");
    EXPECT_EQ(folder(41), "pak/csc");
    // every named row has its own title; the last three alternative rows name nothing
    for (i32 row = 0; row < GAMEFLOW_ROWS; ++row) {
        const GameFlowRow* r = gameFlowGetRow(row);
        ASSERT_NE(r, nullptr);
        // Titles are numbered in step with the rows: row 41 has GAMEFLOW_TITLE_FIRST + 41, and row
        // 42, the first without a name, has 0.
        EXPECT_EQ(r->titleText, row < 42 ? GAMEFLOW_TITLE_FIRST + row : 0) << row;
        EXPECT_EQ(r->cutsceneName.get() != nullptr, row < 42) << row;
        EXPECT_EQ(r->events.get(), nullptr);
        EXPECT_EQ(r->subtitles.get(), nullptr);
    }
    EXPECT_EQ(gameFlowGetRow(GAMEFLOW_MENUS_ROW), nullptr);
    EXPECT_EQ(gameFlowGetRow(-1), nullptr);
    EXPECT_EQ(gameFlowFindCutscene("nosuchscene"), -1);
    EXPECT_EQ(gameFlowFindCutscene(""), -1);
    EXPECT_EQ(gameFlowFindCutscene(nullptr), -1);
}

TEST_F(GameFlow, LevelStartTakesTheSetup) {
    GameSetup s = setupFor(LEVEL_MENUS);
    // The start has to override these two for the menus, which run with one player and game mode
    // 0.
    s.playerCount = 2;
    s.gameMode = 2;
    s.result = GAME_RESULT_COMPLETED;
    s.teamCount = 4;
    s.team[0] = 1;
    s.team[1] = 3;
    s.team[2] = 9;   // no such team
    s.team[3] = 0;
    g_gameSetupPending = s;
    // Makes the pending setup current and leaves the state at loading. gameResetAfter, called
    // further down, is the step that moves on from there.
    gameRestart();
    const GameSetup& c = g_gameSetupCurrent;
    EXPECT_TRUE(c.flags & GAMESETUP_FLAG_CUTSCENE);
    EXPECT_EQ(g_gamePlayMode, PLAYMODE_CUTSCENE);
    EXPECT_EQ(c.flowRow, GAMEFLOW_MENUS_ROW);
    EXPECT_EQ(c.playerCount, 1);
    EXPECT_EQ(c.gameMode, 0);
    EXPECT_EQ(c.result, 0u);  // not carried
    EXPECT_EQ(g_gameRunningPlayers, 1);
    EXPECT_EQ(g_gameState, GAME_STATE_LOADING);
    // Team numbers count from 1, so teams 1 and 3 mark entries 0 and 2. The 0 in the last slot
    // marks nothing, and 9 would fall past the eight entries.
    const u8 presence[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(c.teamPresence, presence, 8), 0);
    // The placement is drawn at random from 0 to 2, so only its range can be checked.
    EXPECT_GE(c.placement, 0);
    EXPECT_LT(c.placement, 3);
    EXPECT_EQ(gameLevelTicks, 0u);

    s = setupFor(SAMPLE_LEVEL);
    s.result = GAME_RESULT_COMPLETED | GAME_RESULT_CARRIED;
    g_gameSetupPending = s;
    gameRestart();
    EXPECT_EQ(g_gameSetupCurrent.result, GAME_RESULT_COMPLETED | GAME_RESULT_CARRIED);
    gameResetAfter();
    EXPECT_EQ(g_gameState, GAME_STATE_ENDED);  // a carried result goes straight to the level end
}

TEST_F(GameFlow, DemoThatCannotBePlayedStartsAnOrdinaryGame) {
    GameSetup s = setupFor(SAMPLE_LEVEL);
    s.flags |= GAMESETUP_FLAG_DEMO;
    s.demoNumber = 3;
    for (const char* file : {"", "short"}) {  // missing, and shorter than its header
        // Removing the directory first keeps a demo written by an earlier pass or test from being
        // found.
        std::filesystem::remove_all("game");
        if (file[0]) {
            std::filesystem::create_directories("game/demos");
            TempDir::write(datakit::demoFileName(3), file);
        }
        startLevel(s);
        EXPECT_FALSE(g_gameSetupCurrent.flags & GAMESETUP_FLAG_DEMO) << file;
        EXPECT_EQ(ctrlDemoMode(), CTRL_DEMO_NONE) << file;
        EXPECT_EQ(g_gameState, GAME_STATE_PLAYING) << file;
    }
}

// A demo plays the game of its file: the file's setup replaces the one asked for, with the
// demo flag kept and the cutscene and intro flags cleared.
TEST_F(GameFlow, DemoPlaybackTakesTheSetupOfItsFile) {
    datakit::DemoSetup recorded = datakit::demoSetup(1, SAMPLE_LEVEL);
    // The file says skill 2 and the request below says 0, so the value in play tells which of the
    // two setups was used.
    recorded[20] = 2;  // skill
    recorded[22] = GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO;
    recorded[34] = 5;  // start point
    std::filesystem::create_directories("game/demos");
    ASSERT_TRUE(datakit::writeDemo(datakit::demoFileName(4), recorded, {datakit::DemoRecord{}, datakit::DemoRecord{}}));
    GameSetup s = setupFor(SAMPLE_LEVEL);
    s.flags |= GAMESETUP_FLAG_DEMO;
    s.demoNumber = 4;
    s.skill = 0;
    startLevel(s);
    EXPECT_EQ(ctrlDemoMode(), CTRL_DEMO_PLAYBACK);
    EXPECT_EQ(g_gameSetupCurrent.skill, 2);
    EXPECT_EQ(g_gameSetupCurrent.startPoint, 5);
    EXPECT_EQ(g_gameSetupCurrent.flags, GAMESETUP_FLAG_DEMO);
    EXPECT_EQ(g_gameSetupCurrent.placement, 0);  // no random placement while a demo plays
    // Skill 2 gives preset 1 and skill 0 would give preset 0, so the tuning was applied after the
    // file's setup had replaced the request.
    EXPECT_EQ(g_skillTuning.preset, 1);
    EXPECT_EQ(g_gameState, GAME_STATE_PLAYING);
    // Playback is global state and would otherwise still be on when the next test starts.
    ctrlDemoStart(CTRL_DEMO_NONE, 0, nullptr, 0);
}

}  // namespace
