#include "boss/flow_fixture.h"

#include "core/ctrl.h"
#include "core/lang.h"
#include "core/mem.h"
#include "datakit/config.h"
#include "datakit/sample_files.h"
#include "host/common/host_internal.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "vm/script_cutscene.h"
#include "vm/vm.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

TEST(BossMakeAll, RunsTheThirtyTwoStepsInOrder) {
    flowWorld();
    const std::vector<std::string> expected = {
        "bossStartHook1", "bossStartHook2", "sineTableInit", "mtxIdentity", "memInit", "dlStubStartup",
        "gfxstateApplyAll", "packfileInit", "bossProfileHook", "viewInit", "ctrlInit", "soundInit",
        "musicInit", "timeInit", "emStartHook", "flareStartHook", "gameStartHook", "statsInit",
        "frontendMake", "propRegistryClear", "doorMake", "cupboardMake", "propType512Make", "nullmodMake",
        "debrisMake", "propvelMake", "switchMake", "chrMake", "bodyMake", "pickupMake",
        "bossMakeScript", "saveInit",
    };
    EXPECT_EQ(flowMakeAllTrace(), expected);
}

// Runs bossSetupFromCommandLine on a command line as the Win32 entry splits it (entry 0 unused).
GameSetup parse(std::vector<const char*> words) {
    std::vector<char*> argv = {const_cast<char*>("")};
    for (const char* w : words) argv.push_back(const_cast<char*>(w));
    bossSetArgs(static_cast<int>(argv.size()), argv.data());
    bossSetupFromCommandLine(static_cast<int>(argv.size()), argv.data());
    gameFlowDisable();
    return g_bossSetup;
}

TEST(BossCommandLine, FillsTheSetup) {
    struct Case {
        std::vector<const char*> args;
        i32 level, gameMode, startPoint, flowRow, storyLevel;
        bool cutscene;
    };
    const Case cases[] = {
        {{}, 103, 1, -1, -1, -1, false},
        {{"66"}, 66, 2, -1, -1, -1, false},
        {{"101"}, 101, 1, -1, -1, -1, false},
        {{"-pstart"}, 103, 1, -1, -1, -1, false},           // no value: the level stays the boot sequence
        {{"-pstart", "7"}, 103, 1, 7, -1, -1, false},
        {{"-pstart", "-log"}, 103, 1, -1, -1, -1, false},   // a switch is no value
        {{"66", "-pstart", "3"}, 66, 2, 3, -1, -1, false},
        {{"-log", "66"}, 103, 1, -1, -1, -1, false},        // only the first argument is a level
        {{"-gameflow"}, 60, 2, -1, 0, 60, true},            // the first progression level's opening cutscene
        {{"-gameflow", "66"}, 60, 2, -1, 0, 60, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        const GameSetup s = parse(c.args);
        EXPECT_EQ(s.level, c.level) << line;
        EXPECT_EQ(s.gameMode, c.gameMode) << line;
        EXPECT_EQ(s.startPoint, c.startPoint) << line;
        EXPECT_EQ(s.flowRow, c.flowRow) << line;
        EXPECT_EQ(s.storyLevel, c.storyLevel) << line;
        EXPECT_EQ((s.flags & GAMESETUP_FLAG_CUTSCENE) != 0, c.cutscene) << line;
        EXPECT_EQ(s.playerCount, 2) << line;
        EXPECT_EQ(s.skill, 1) << line;
    }
}

// A developer's timed run: the option table's time limit, in seconds, from the command line.
TEST(BossCommandLine, TimeLimitSwitchTakesSeconds) {
    struct Case {
        std::vector<const char*> args;
        i32 level, timeLimit;
    };
    const Case cases[] = {
        {{"10", "-timelimit", "12"}, 10, 12 * 60},
        {{"10", "-timelimit"}, 10, 0},          // no value: no limit
        {{"10", "-timelimit", "-log"}, 10, 0},  // a switch is no value
        {{"10", "-TimeLimit", "5"}, 10, 0},     // switches match exactly
        {{"-timelimit", "12"}, 103, 12 * 60},   // a switch first: no level, the limit still counts
        {{"10"}, 10, 0},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        const GameSetup s = parse(c.args);
        EXPECT_EQ(s.level, c.level) << line;
        EXPECT_EQ(s.timeLimit, c.timeLimit) << line;
    }
}

TEST(BossCommandLine, FindArgMatchesWholeArgumentsOnly) {
    std::vector<char*> argv = {const_cast<char*>(""), const_cast<char*>("-Log"), const_cast<char*>("-log"),
                               const_cast<char*>("5"), const_cast<char*>("-nosound")};
    bossSetArgs(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(bossFindArg("-log"), 2);
    EXPECT_EQ(bossArgHasValue(), 1);
    EXPECT_STREQ(bossNextArg(), "5");
    EXPECT_EQ(bossArgHasValue(), 0);  // "-nosound" follows "5"
    EXPECT_EQ(bossNextArg(), nullptr);
    EXPECT_EQ(bossFindArg("-nosound"), 4);
    EXPECT_EQ(bossArgHasValue(), 0);  // nothing follows
    EXPECT_EQ(bossFindArg("-lo"), 0);
    EXPECT_EQ(bossFindArg(""), 0);
    EXPECT_EQ(bossArgHasValue(), 0);
    EXPECT_EQ(bossFindArg(nullptr), 0);
    bossSetArgs(0, nullptr);
    EXPECT_EQ(bossFindArg("-log"), 0);
}

// The developer option file: each line's start names an option (any case), its value follows
// the first blank or tab; comments and unknown names are skipped.
TEST(BossOptions, ReadsTheOptionFileIntoTheMainSetup) {
    flowWorld();
    memReset();  // the main reads the file before any level: memory open, not ended by one
    TempDir dir;
    TempDir::write("game.ini",
                   "# players and level\n"
                   "LevelNum 66\n"
                   "numplayers\t2\n"
                   "numbots 1\n"
                   "gamemode dm\n"
                   "gameskill hard\n"
                   "playerchrs 3 4 9\n"
                   "botchrs 7\n"
                   "chrteams 0 1 1\n"
                   "timelimit 2\n"
                   "killlimit 5\n"
                   "cutscene b2start\n"
                   "nosuchoption 1\n"
                   "invincible\n"
                   "collisions off\n");
    gameSetupDefaults(&g_bossSetup);
    bossReadOptions(nullptr);
    const GameSetup& s = g_bossSetup;
    EXPECT_EQ(s.level, 66);
    EXPECT_EQ(s.playerCount, 2);
    EXPECT_EQ(s.playerCount2, 2);
    EXPECT_EQ(s.botCount, 1);
    EXPECT_EQ(s.gameMode, 1);
    EXPECT_EQ(s.skill, 2);
    EXPECT_EQ(s.charType[0], 3);  // one byte per human slot: the third number finds no slot
    EXPECT_EQ(s.charType[1], 4);
    EXPECT_EQ(s.charType[2], 7);  // the bot after them
    EXPECT_EQ(s.teamCount, 3);
    EXPECT_EQ(s.team[0], 1);
    EXPECT_EQ(s.team[2], 2);
    EXPECT_TRUE(s.flags & GAMESETUP_FLAG_TEAMS);
    EXPECT_EQ(s.timeLimit, 120);
    EXPECT_EQ(s.killLimit, 5);
    EXPECT_EQ(s.flowRow, 22);
    EXPECT_TRUE(s.flags & GAMESETUP_FLAG_CUTSCENE);
    EXPECT_EQ(g_bossInvincible, 1);
    EXPECT_EQ(g_bossCollisions, 0);

    // a cutscene no row plays leaves the setup as it was; without a file nothing changes
    ASSERT_TRUE(datakit::writeOptionFile("other.ini", {{"cutscene", "nosuchscene"}, {"levelnum", "12"}}));
    gameSetupDefaults(&g_bossSetup);
    bossReadOptions("other.ini");
    EXPECT_EQ(g_bossSetup.flowRow, -1);
    EXPECT_EQ(g_bossSetup.level, 12);  // the rest of the file still counts
    EXPECT_FALSE(g_bossSetup.flags & GAMESETUP_FLAG_CUTSCENE);
    EXPECT_EQ(g_bossSetup.playerCount, 1);  // the reader starts from one player and no bots
    bossReadOptions("missing.ini");
    EXPECT_EQ(g_bossSetup.level, 12);
    g_bossInvincible = 0;
    g_bossCollisions = 1;
}

TEST(BossScratch, RunsOfContiguousBlocks) {
    u8* area = bossScratchArea();
    void* all = bossScratchAlloc(5);
    ASSERT_EQ(all, area);
    EXPECT_EQ(bossScratchAlloc(0), nullptr);  // asks for nothing, and keeps the run of block 0
    EXPECT_EQ(bossScratchAlloc(1), nullptr);
    bossScratchFree(all);
    EXPECT_EQ(bossScratchAlloc(5), area);     // all five came back
    bossScratchFree(area);

    void* a = bossScratchAlloc(2);  // blocks 0, 1
    void* b = bossScratchAlloc(1);  // block 2
    EXPECT_EQ(a, area);
    EXPECT_EQ(b, area + 2 * BOSS_SCRATCH_BLOCK_SIZE);
    EXPECT_EQ(bossScratchAlloc(5), nullptr);
    bossScratchFree(a);
    EXPECT_EQ(bossScratchAlloc(3), nullptr);  // 0, 1 and 3, 4 are free, but not three in a row
    void* c = bossScratchAlloc(2);
    EXPECT_EQ(c, area);
    void* d = bossScratchAlloc(2);
    EXPECT_EQ(d, area + 3 * BOSS_SCRATCH_BLOCK_SIZE);
    EXPECT_EQ(bossScratchAlloc(6), nullptr);
    EXPECT_EQ(bossScratchAlloc(-1), nullptr);
    bossScratchFree(nullptr);
    bossScratchFree(b);
    bossScratchFree(c);
    bossScratchFree(d);
    EXPECT_EQ(bossScratchAlloc(5), area);
    bossScratchFree(area);
}

using BossFrame = FlowTest;

TEST_F(BossFrame, OneTickAndOneDrawPerFrameWithoutASkip) {
    startLevel(setupFor(SAMPLE_LEVEL));
    flowTrace().clear();
    const u32 ticks = g_bossTickCount;
    bossFrame();
    EXPECT_EQ(g_bossTickCount, ticks + 1);
    EXPECT_EQ(bossIsExtraTick(), 0u);
    EXPECT_EQ(count("gameStateUpdate"), 1);
    EXPECT_EQ(count("propPrepareDraw"), 1);  // the one player view's draw-all pass
    EXPECT_EQ(count("lvPauseButton"), 1);
}

TEST_F(BossFrame, PlayerViewIsCurrentForThePlayerPasses) {
    startLevel(setupFor(SAMPLE_LEVEL));
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->view.get(), nullptr);
    EXPECT_EQ(p->view->flags, 0x80004013u);
    EXPECT_EQ(p->chrProp.get(), nullptr);  // no character until characters spawn
    bossFrame();
    EXPECT_EQ(currentPlayer, p);            // the first player after the draw
    EXPECT_EQ(currentCamera, p->view.get());
    EXPECT_TRUE(p->view->flags & CAM_FLAG_UPDATED);
}

TEST_F(BossFrame, CutsceneModeRunsNoPlayerPassesAndUpdatesEveryCamera) {
    GameSetup s = setupFor(SAMPLE_LEVEL);
    s.flags |= GAMESETUP_FLAG_CUTSCENE;
    s.flowRow = GAMEFLOW_MENUS_ROW;
    startLevel(s);
    ASSERT_EQ(camGetCount(), 1);
    EXPECT_EQ(camGetArray()[0].mode, CAM_MODE_FULLSCREEN);
    flowTrace().clear();
    bossFrame();
    EXPECT_EQ(count("lvPauseButton"), 0);
    EXPECT_EQ(count("playerUpdate"), 0);
    EXPECT_EQ(count("camUpdate"), 1);
    EXPECT_EQ(count("bgDrawRooms"), 1);  // the cutscene camera draws as a screen camera
    EXPECT_EQ(currentPlayer, nullptr);
}

// The view moves to the partner record in the frame it wakes from its rest mode and back in
// the frame it returns to it; a dead partner keeps things as they are.
TEST_F(BossFrame, HandOverMovesTheViewWithThePartnerRecord) {
    GameSetup s = setupFor(SAMPLE_LEVEL);
    s.playerCount = s.playerCount2 = 2;
    startLevel(s);
    PlayerRecord* body = playerGet(0);
    PlayerRecord* partner = playerGet(1);
    ASSERT_NE(partner, nullptr);
    CameraRecord* view = body->view;
    ASSERT_NE(view, nullptr);
    alignas(16) static u8 spirit[728];
    partner->chrProp = reinterpret_cast<PropRecord*>(spirit);
    partner->moveMode = partner->prevFrameMoveMode = PLAYER_MOVE_REMOTE;
    bossFrame();
    EXPECT_EQ(body->view.get(), view);  // resting: nothing moves
    partner->moveMode = PLAYER_MOVE_NORMAL;
    partner->chrProp = nullptr;         // the partner ticks without a body of its own here
    bossFrame();
    EXPECT_EQ(body->view.get(), nullptr);
    EXPECT_EQ(partner->view.get(), view);
    EXPECT_EQ(partner->prevFrameMoveMode, PLAYER_MOVE_NORMAL);
    partner->moveMode = PLAYER_MOVE_REMOTE;
    bossFrame();
    EXPECT_EQ(body->view.get(), view);
    EXPECT_EQ(partner->view.get(), nullptr);
    EXPECT_EQ(view->followObject.get(), body->chrProp.get());
    partner->moveMode = PLAYER_MOVE_DEAD;  // leaving the rest mode dead moves nothing
    bossFrame();
    EXPECT_EQ(body->view.get(), view);
}

// The frame rectangles the draw half puts around each player view: (x0, y0, x1, y1) of every
// rectangle drawn in the frame colour.
std::vector<std::array<f32, 4>> frameRects() {
    const u32 frameArgb = 0x7F000000u;  // RGBA 0x0000007F
    std::vector<std::array<f32, 4>> rects;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitiveCount != 2 || d.vertexCount < 4 || d.vertexWord(d.firstVertex, 16) != frameArgb) continue;
        const u32 last = d.firstVertex + 3;
        rects.push_back({d.vertexFloat(d.firstVertex, 0), d.vertexFloat(d.firstVertex, 4), d.vertexFloat(last, 0),
                         d.vertexFloat(last, 4)});
    }
    return rects;
}

TEST_F(BossFrame, SplitScreenFramesAroundEveryPlayerView) {
    struct Box {
        i32 x0, y0, x1, y1;
    };
    const std::vector<std::vector<Box>> cases = {
        {{40, 30, 600, 450}},
        {{0, 0, 319, 479}, {320, 0, 639, 479}},
    };
    for (const std::vector<Box>& views : cases) {
        GameSetup s = setupFor(SAMPLE_LEVEL);
        s.playerCount = s.playerCount2 = static_cast<i32>(views.size());
        startLevel(s);
        std::vector<std::array<f32, 4>> expected;
        for (size_t i = 0; i < views.size(); ++i) {
            PlayerRecord* p = playerGet(static_cast<i32>(i));
            ASSERT_NE(p, nullptr);
            if (!p->view) p->view = camAlloc(1);
            ASSERT_NE(p->view.get(), nullptr);
            const Box& b = views[i];
            p->view->viewport.x0 = b.x0;
            p->view->viewport.y0 = b.y0;
            p->view->viewport.x1 = b.x1;
            p->view->viewport.y1 = b.y1;
            auto rect = [](i32 x0, i32 y0, i32 x1, i32 y1) {
                return std::array<f32, 4>{f32(x0), f32(y0), f32(x1), f32(y1)};
            };
            expected.push_back(rect(b.x0 - 2, b.y0 - 1, b.x1 + 1, b.y0));          // top
            expected.push_back(rect(b.x0 - 2, b.y1 - 1, b.x1 + 1, b.y1 + 1));      // bottom
            expected.push_back(rect(b.x0 - 3, b.y0 - 1, b.x0 + 1, b.y1 + 1));      // left
            expected.push_back(rect(b.x1 - 2, b.y0 - 1, b.x1 + 3, b.y1 + 1));      // right
        }
        nullOutputClearCalls();
        ASSERT_EQ(dlBeginScene(), 1);  // as the frame driver runs it
        bossFrame();
        dlEndScene();
        EXPECT_EQ(frameRects(), expected) << views.size() << " players";
        nullOutputClearCalls();
    }
}

// The skip key of a script cutscene, as the keyboard sends it.
void skipKey(bool down) {
    flowInputApply(down ? flowKeyDown(ScriptCutscene::SKIP_KEY) : flowKeyUp(ScriptCutscene::SKIP_KEY));
}

// The sample level with a script cutscene of the player begun.
class BossSkip : public FlowTest {
protected:
    // The frames' real clock is fed: a microsecond a reading, so a frame's wait for its tick
    // takes the same readings however loaded the machine is, and the skip's run of real ticks
    // ends on the same frame every time.
    static u64 fedClock(HostClockRead, void*) {
        static u64 ns = 1000000000ull;
        return ns += 1000;
    }
    void SetUp() override {
        FlowTest::SetUp();
        hostSetTestClock(fedClock, nullptr);
        startLevel(setupFor(SAMPLE_LEVEL));
        ASSERT_TRUE(cutscene_.begin(0.15f));  // the skip handler waits 9 ticks, then ends it
    }
    void TearDown() override {
        cutscene_.end();
        g_gameLevelChange = 0;
        FlowTest::TearDown();
        hostSetTestClock(nullptr, nullptr);
    }
    // Skips the cutscene and runs the frame whose fade out ends with the level-change flag set:
    // the cutscene is left being skipped; the ticks that frame ran in `lastFrameTicks_`.
    void endTheFadeOnALevelChange() {
        ASSERT_TRUE(cutscene_.fadeOut(skipKey, [&] { runFrames(1); }));
        const u32 ticks = g_bossTickCount;
        g_gameLevelChange = GAME_LEVEL_CHANGE;
        bossFrame();
        g_gameLevelChange = 0;
        lastFrameTicks_ = g_bossTickCount - ticks;
        ASSERT_EQ(vmCutsceneState()->skipState, 3);
    }
    ScriptCutscene cutscene_;
    u32 lastFrameTicks_ = 0;
};

// A skipped script cutscene runs its catch-up ticks in one frame: only the frame's first
// tick draws, and the frame ends when the cutscene does.
TEST_F(BossSkip, SkippedCutsceneRunsItsTicksInOneFrameAndDrawsOnce) {
    ASSERT_TRUE(cutscene_.fadeOut(skipKey, [&] { runFrames(1); }));
    flowTrace().clear();
    const u32 ticks = g_bossTickCount;
    bossFrame();
    const u32 ran = g_bossTickCount - ticks;
    EXPECT_GE(ran, 6u) << "the handler's wait caught up";
    EXPECT_LE(ran, 11u);
    EXPECT_EQ(count("gameStateUpdate"), static_cast<i32>(ran));
    EXPECT_EQ(count("propPrepareDraw"), 1);
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_EQ(bossIsFastForwarding(), 0u);  // the cutscene is over
    flowTrace().clear();
    bossFrame();
    EXPECT_EQ(g_bossTickCount, ticks + ran + 1);
    EXPECT_EQ(count("propPrepareDraw"), 1);
}

// The level-change flag ends the catch-up ticks at once: the frame whose fade out ends runs
// its one tick and leaves the cutscene being skipped.
TEST_F(BossSkip, LevelChangeEndsTheExtraTicks) {
    endTheFadeOnALevelChange();
    EXPECT_EQ(lastFrameTicks_, 1u);
    EXPECT_EQ(bossIsExtraTick(), 1u);
    EXPECT_EQ(vmCutsceneSkipping(), 1u);
}

// The skip fast-forwards for 30 real ticks from the last step of its icon (a step ahead of
// the clock ends it too), and only while a cutscene is being skipped.
TEST_F(BossSkip, SkipFastForwardsForThirtyRealTicksFromItsStart) {
    endTheFadeOnALevelChange();
    const i32 clock = realTicks;
    struct Case {
        i32 age;  // real ticks since the icon's last step (negative: ahead of the clock)
        u32 on;
    };
    const Case cases[] = {{0, 1}, {30, 1}, {31, 0}, {-1, 0}};
    for (const Case& c : cases) {
        realTicks = vmCutsceneState()->iconStep + c.age;
        bossCheckSkip();
        EXPECT_EQ(bossIsFastForwarding(), c.on) << c.age;
        EXPECT_EQ(bossIsExtraTick(), c.on) << c.age;
    }
    realTicks = vmCutsceneState()->iconStep;
    bossCheckSkip();
    ASSERT_EQ(bossIsFastForwarding(), 1u);
    bossClearSkip();  // the script command that ends the skip
    EXPECT_EQ(bossIsFastForwarding(), 0u);
    EXPECT_EQ(bossIsExtraTick(), 0u);
    cutscene_.end();
    bossCheckSkip();
    EXPECT_EQ(bossIsFastForwarding(), 0u) << "no cutscene runs";
    realTicks = clock;
}

}  // namespace

namespace {

// No language is chosen before the game's main runs; the main chooses language 0 and loads
// its table for every first level but the boot sequence, which chooses its own. Each start
// runs in a child process of its own, so the module start-up it repeats leaves this one alone.
using BossLanguage = FlowTest;

// Exits with the language chosen + 10, plus 100 when a string table was loaded.
[[noreturn]] void bossLanguageChild(const char* first) {
    char program[] = "orvane";
    std::vector<char> level(first, first + std::strlen(first) + 1);
    char* argv[] = {program, level.data(), nullptr};
    bossMain(2, argv);
    const bool loaded = textGet(0) != g_textEmpty;
    std::exit(winLanguage + 10 + (loaded ? 100 : 0));
}

TEST_F(BossLanguage, TheMainChoosesUnlessTheBootSequenceWill) {
    EXPECT_EQ(winLanguage, -1);
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    struct Case { const char* level; int language; };
    const Case cases[] = {{"10", 0}, {"103", -1}};
    for (const Case& c : cases) {
        EXPECT_EXIT(bossLanguageChild(c.level), testing::ExitedWithCode(c.language + 10 + (c.language >= 0 ? 100 : 0)),
                    "")
            << c.level;
    }
}

}  // namespace
