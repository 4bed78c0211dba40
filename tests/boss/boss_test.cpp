#include "boss/flow_fixture.h"

#include "core/ctrl.h"
#include "frontend/boot.h"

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

TEST(BossScratch, RunsOfContiguousBlocks) {
    u8* area = bossScratchArea();
    EXPECT_EQ(bossScratchAlloc(0), area);
    void* all = bossScratchAlloc(5);
    ASSERT_EQ(all, area);
    EXPECT_EQ(bossScratchAlloc(1), nullptr);
    bossScratchFree(all);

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
    startLevel(setupFor(BOOT_SAMPLE_LEVEL));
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
    startLevel(setupFor(BOOT_SAMPLE_LEVEL));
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
    GameSetup s = setupFor(BOOT_SAMPLE_LEVEL);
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

// The view moves in the frame in which exactly one of the two mode words says the player is
// out of its body; the player code ends that state by the next frame.
TEST_F(BossFrame, HandOverParksAndRestoresTheView) {
    startLevel(setupFor(BOOT_SAMPLE_LEVEL));
    PlayerRecord* p = playerGet(0);
    CameraRecord* view = p->view;
    static u8 spirit[728] alignas(16);
    p->possessedProp = reinterpret_cast<PropRecord*>(spirit);
    p->moveMode = PLAYER_MOVE_REMOTE;
    bossFrame();
    EXPECT_EQ(p->view.get(), nullptr);
    EXPECT_EQ(p->parkedView.get(), view);
    EXPECT_EQ(view->followObject.get(), reinterpret_cast<PropRecord*>(spirit));
    p->moveMode2 = PLAYER_MOVE_REMOTE;  // both: nothing moves
    bossFrame();
    EXPECT_EQ(p->view.get(), nullptr);
    p->moveMode = 0;                    // exactly one again: the parked view comes back
    bossFrame();
    EXPECT_EQ(p->view.get(), view);
    EXPECT_EQ(p->parkedView.get(), nullptr);
    EXPECT_EQ(view->followObject.get(), p->chrProp.get());
    p->moveMode = PLAYER_MOVE_DEAD;     // a dead player keeps its view
    bossFrame();
    EXPECT_EQ(p->view.get(), view);
}

}  // namespace
