// Demo playback: a recorded run plays back to the same buttons, time words and check
// words; a mismatching run, a player breaking in and the end of the file end playback;
// demo files that cannot be played are refused.
#include "core/ctrl_recorder.h"
#include "core/ctrltest.h"
#include "core/filetest.h"
#include "datakit/pak.h"
#include "game/game.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr u32 KEY_W = 0x11, KEY_SPACE_CODE = 0x39, KEY_TAB_CODE = 0x0F, KEY_I = 0x17;
constexpr i32 FRAMES = 24;

class CtrlDemoTest : public FileFixture {
protected:
    // The base fixture is set up first and torn down last. The game state is saved before it
    // becomes GAME_STATE_PLAYING, the state from which the tests watch playback quit to
    // GAME_STATE_BUILD.
    void SetUp() override {
        FileFixture::SetUp();
        ctrlTestStart(&saved);
        gameLevelTicks = 0;
        stepTotal = 0;
        savedState = g_gameState;
        gameSetState(GAME_STATE_PLAYING);
    }
    void TearDown() override {
        g_gameState = savedState;
        ctrlTestStop(saved);
        FileFixture::TearDown();
    }

    static void bindKeys() {
        ctrlBindKeyToButton(KEY_W, JOY_UP1);
        ctrlBindKeyToButton(KEY_SPACE_CODE, JOY_L1);
        ctrlBindKeyToButton(KEY_MOUSE_BUTTON0, JOY_R1);
        ctrlBindKeyToButton(KEY_I, JOY_UP2);  // one of the buttons that break into a demo
    }

    // What the player does in the recorded run: frame -> key events.
    static void playerActs(i32 frame) {
        // Keys change before the frame's ctrlUpdate, so an event shows in the record of its own
        // frame: W goes down on frame 2 and recorded[2].pressed is JOY_UP1. Frames 9, 12 and 14
        // release one button and press another together; after frame 12 JOY_START is the only
        // button left held.
        switch (frame) {
        case 2: inputKeyEvent(KEY_W, true); break;
        case 4: inputKeyEvent(KEY_SPACE_CODE, true); break;
        case 6: inputKeyEvent(KEY_W, false); break;
        case 9: inputKeyEvent(KEY_SPACE_CODE, false); inputMouseButton(0, true); break;
        case 12: inputMouseButton(0, false); inputKeyEvent(KEY_TAB_CODE, true); break;  // JOY_START
        case 14: inputKeyEvent(KEY_TAB_CODE, false); inputKeyEvent(KEY_W, true); break;
        case 20: inputKeyEvent(KEY_W, false); break;
        default: break;
        }
    }

    // A small game: its decisions draw random numbers from what the player does, so a
    // demo only stays in step while the same buttons arrive.
    static void gameLogic(i32 extraDrawAt, i32 frame) {
        u32 pressed = ctrlButtonsPressed(0), held = ctrlButtonsHeld(0);
        // bits & (bits - 1) clears the lowest set bit, so one number is drawn for each button
        // pressed: 0b1010 becomes 0b1000, then 0, which is two draws.
        for (u32 bits = pressed; bits; bits &= bits - 1) randNext();
        if (held & JOY_UP1) randRange(0, 9);
        if (frame == extraDrawAt) randNext();
        gameLevelTicks += static_cast<u32>(gameTicks);
    }

    static void clockTick(i32 frame) {
        // Steps run 1, 2, 3, 1 and so on. Frame 7 has a step of 1 + 7 % 3 = 2 but gameTicks of 0,
        // so a playback that derived one time word from the other would be caught.
        frameStep = 1 + frame % 3;
        frameStepF = static_cast<f32>(frameStep);
        gameTicks = frame == 7 ? 0 : frameStep;  // one paused frame
        gameTicksF = static_cast<f32>(gameTicks);
        stepTotal += static_cast<u32>(frameStep);
    }

    // Records FRAMES frames of the scripted player and returns the demo file.
    std::vector<uint8_t> recordRun(std::vector<CtrlRecord>* seen) {
        bindKeys();
        CtrlRecorder rec(1);
        // Playback has to repeat the order in this loop: input and clock, then ctrlUpdate, then
        // the recorder, and only then the game's draws. A frame is recorded before its own draws,
        // so what gameLogic does on frame f first shows in the check word of frame f + 1.
        for (i32 f = 0; f < FRAMES; ++f) {
            playerActs(f);
            clockTick(f);
            ctrlUpdate();
            rec.frame();
            seen->push_back(ctrlRecords[0]);
            gameLogic(-1, f);
        }
        inputReset();
        return rec.file(60);
    }

    // Puts the demo where the game flow loads it from and loads it as the flow does.
    const u8* loadDemo(const std::vector<uint8_t>& file, i32* size) {
        datakit::PakWriter pak;
        // The checks are EXPECT because an ASSERT cannot be used in a function that returns a
        // value. The pak has to be written before it is opened.
        EXPECT_TRUE(pak.add(datakit::demoFileName(1), file));
        EXPECT_TRUE(pak.write("pak/demos.pak"));
        packfileOpenDemoPaks();
        char name[64];
        std::snprintf(name, sizeof name, CTRL_DEMO_FILE_FORMAT, 1);
        return static_cast<const u8*>(packfileLoad(name, MEM_LEVEL, size));
    }

    static u32 firstWord(const u8* data) {
        // The file opens with the player count, which ctrlDemoStart takes as a separate argument
        // and which has to agree with the file's own. Copying the bytes avoids reading a u32
        // through a pointer that may not be aligned for it.
        u32 w;
        std::memcpy(&w, data, 4);
        return w;
    }

    CtrlTestState saved;
    i32 savedState = 0;
};

TEST_F(CtrlDemoTest, ARecordedRunPlaysBackToTheSameButtonsAndCheckWords) {
    std::vector<CtrlRecord> recorded;
    std::vector<uint8_t> file = recordRun(&recorded);
    ASSERT_EQ(file.size(), CTRL_DEMO_HEADER_SIZE + FRAMES * CTRL_DEMO_RECORD_SIZE);

    ctrlInit();
    bindKeys();  // the player's bindings play no part: nobody touches the keyboard
    i32 size = 0;
    const u8* data = loadDemo(file, &size);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, static_cast<i32>(file.size()));
    ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, firstWord(data), data, static_cast<u32>(size)), 1u);
    EXPECT_EQ(ctrlDemoMode(), CTRL_DEMO_PLAYBACK);
    // The recording did not start from these counts, so the run also shows that leftovers from an
    // earlier level do not upset the check words.
    gameLevelTicks = 12345;
    stepTotal = 999;
    for (i32 f = 0; f < FRAMES; ++f) {
        frameStep = 5;  // the demo's own time words replace the frame's
        gameTicks = 5;
        ctrlUpdate();
        const CtrlRecord& r = ctrlRecords[0];
        EXPECT_EQ(r.held, recorded[f].held) << f;
        EXPECT_EQ(r.pressed, recorded[f].pressed) << f;
        EXPECT_EQ(r.released, recorded[f].released) << f;
        EXPECT_EQ(r.previousHeld, recorded[f].previousHeld) << f;
        EXPECT_EQ(ctrlButtonsHeld(0), recorded[f].held) << f;
        EXPECT_EQ(frameStep, 1 + f % 3) << f;
        EXPECT_EQ(gameTicks, f == 7 ? 0 : frameStep) << f;
        EXPECT_FLOAT_EQ(gameTicksF, static_cast<f32>(gameTicks)) << f;
        EXPECT_FALSE(ctrlDemoEnding()) << "check word mismatch at frame " << f;
        if (ctrlDemoEnding()) break;
        gameLogic(-1, f);
    }
    EXPECT_EQ(gameGetState(), GAME_STATE_PLAYING);
    // Guards against a recording in which nothing happened, which would play back equal to itself.
    EXPECT_EQ(recorded[2].pressed, JOY_UP1);
    EXPECT_EQ(recorded[12].held, JOY_START);  // a recorded start button is no break-in

    // The end of the file ends playback: records at rest, one step, no game ticks.
    ctrlUpdate();
    EXPECT_TRUE(ctrlDemoEnding());
    EXPECT_EQ(gameGetState(), GAME_STATE_BUILD);  // the level is quit
    EXPECT_EQ(ctrlRecords[0].held, 0u);
    EXPECT_EQ(ctrlRecords[0].active, 1u);
    EXPECT_EQ(frameStep, 1);
    EXPECT_EQ(gameTicks, 0);
    EXPECT_EQ(randStateLow(), 1u);  // reseeded with the wall clock, 0 here
    // Playback stays over: the keyboard is not heard until the level is left.
    inputKeyEvent(KEY_W, true);
    ctrlUpdate();
    EXPECT_EQ(ctrlRecords[0].held, 0u);
    EXPECT_EQ(gameTicks, 0);
}

TEST_F(CtrlDemoTest, AMismatchingRunEndsOnTheFrameItLeavesStep) {
    std::vector<CtrlRecord> recorded;
    std::vector<uint8_t> file = recordRun(&recorded);
    ctrlInit();
    i32 size = 0;
    const u8* data = loadDemo(file, &size);
    ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, data, static_cast<u32>(size)), 1u);
    i32 endedAt = -1;
    // Frames 0 to 10 agree with the recording. The extra draw comes after the update of frame 10,
    // so the check word of frame 11 is the first that differs and endedAt becomes 11.
    for (i32 f = 0; f < FRAMES && endedAt < 0; ++f) {
        ctrlUpdate();
        if (ctrlDemoEnding()) {
            endedAt = f;
            // The frame's record was read before its check word failed.
            EXPECT_EQ(ctrlRecords[0].held, recorded[f].held);
            break;
        }
        gameLogic(10, f);  // draws once more than the recorded game on frame 10
    }
    EXPECT_EQ(endedAt, 11);
    EXPECT_EQ(gameGetState(), GAME_STATE_BUILD);
    ctrlUpdate();
    EXPECT_EQ(ctrlRecords[0].held, 0u);
}

TEST_F(CtrlDemoTest, AMismatchOnTheFirstRecordEndsAtOnce) {
    datakit::DemoRecord r;
    r.held = r.pressed = JOY_UP1;
    r.check = 12345;  // after randSeed(1) the low word is 2
    // The second record keeps the end of the file out of play, so the check word alone can end
    // playback here.
    std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(1, 60), {r, r});
    i32 size = 0;
    const u8* data = loadDemo(file, &size);
    ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, data, static_cast<u32>(size)), 1u);
    ctrlUpdate();
    EXPECT_TRUE(ctrlDemoEnding());
    EXPECT_EQ(ctrlRecords[0].held, JOY_UP1);
}

TEST_F(CtrlDemoTest, HoldingABreakInButtonEndsPlayback) {
    const u32 breakIn[] = {JOY_UP2, JOY_DOWN2, JOY_BACK, JOY_START};
    for (u32 button : breakIn) {
        ctrlInit();
        ctrlBindKeyToButton(KEY_I, button);
        // Three updates run against six records, so the file is not used up when playback ends and
        // the live key must be the cause.
        std::vector<datakit::DemoRecord> records(6);
        // Seeding with 1 gives the state playback starts from. No draws follow, so the same low
        // word serves as the check word of each record.
        randSeed(1);
        for (datakit::DemoRecord& d : records) d.check = randStateLow();  // nothing draws
        std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(1, 60), records);
        std::vector<uint8_t> copy = file;  // the data stays the caller's
        ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, copy.data(), static_cast<u32>(copy.size())), 1u);
        ctrlUpdate();
        ctrlUpdate();
        EXPECT_FALSE(ctrlDemoEnding()) << button;
        inputKeyEvent(KEY_I, true);
        ctrlUpdate();
        EXPECT_TRUE(ctrlDemoEnding()) << button;
        inputKeyEvent(KEY_I, false);
        // Playback has to stop before the pass ends, because copy, the data it was given, is
        // destroyed at the closing brace.
        ctrlDemoStart(CTRL_DEMO_NONE, 0, nullptr, 0);
    }
    EXPECT_EQ(ctrlDemoMode(), CTRL_DEMO_NONE);
}

TEST_F(CtrlDemoTest, TwoControllersFollowThePadMap) {
    std::vector<datakit::DemoRecord> records;
    // Records are interleaved by player within a frame: player 0, player 1, then the next frame.
    // Player 0 holds a different button on each frame, JOY_LEFT1 shifted by 0, 1 and 2, so a
    // record taken out of turn would show.
    for (int f = 0; f < 3; ++f) {
        datakit::DemoRecord a, b;
        a.held = static_cast<uint16_t>(JOY_LEFT1 << f);
        b.held = static_cast<uint16_t>(JOY_PRESS2);
        a.check = b.check = 2;  // randSeed(1): state 2
        records.push_back(a);
        records.push_back(b);
    }
    std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(2, 60), records);
    // Player 0 maps to controller 0 and player 1 to controller 3, so the second record of a frame
    // lands in ctrlRecords[3].
    ctrlSetPadMap(0, 3, 1, 2);
    ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 2, file.data(), static_cast<u32>(file.size())), 1u);
    for (int f = 0; f < 3; ++f) {
        ctrlUpdate();
        ASSERT_FALSE(ctrlDemoEnding()) << f;
        EXPECT_EQ(ctrlButtonsHeld(0), JOY_LEFT1 << f) << f;
        EXPECT_EQ(ctrlButtonsHeld(1), JOY_PRESS2) << f;
        EXPECT_EQ(ctrlRecords[3].held, JOY_PRESS2) << f;
    }
}

TEST_F(CtrlDemoTest, PlaybackStopsWhenLessThanOneRecordRemains) {
    datakit::DemoRecord r;
    r.held = JOY_UP1;
    r.check = 2;
    datakit::DemoRecord junk;
    junk.held = 0xFFFF;
    junk.check = 2;
    std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(1, 60), {r, junk});
    // The buffer still holds the whole second record; only the length passed says that it ends
    // early. Its held word of 0xFFFF and matching check word would show at once if it were played.
    u32 cut = CTRL_DEMO_HEADER_SIZE + CTRL_DEMO_RECORD_SIZE + 10;  // ten bytes of the second record
    ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, file.data(), cut), 1u);
    ctrlUpdate();
    EXPECT_FALSE(ctrlDemoEnding());
    EXPECT_EQ(ctrlRecords[0].held, JOY_UP1);
    ctrlUpdate();
    EXPECT_TRUE(ctrlDemoEnding());
    EXPECT_EQ(ctrlRecords[0].held, 0u);  // nothing read past the end of the file
}

TEST_F(CtrlDemoTest, DemosThatCannotBePlayedAreRefused) {
    std::vector<uint8_t> good = datakit::buildDemo(datakit::demoSetup(1, 60), {datakit::DemoRecord{}});
    auto withSetup = [](u32 players, i32 level) {
        return datakit::buildDemo(datakit::demoSetup(players, static_cast<uint32_t>(level)), {datakit::DemoRecord{}});
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        u32 count;
        u32 length;  // 0: the whole file
        u32 started;
        // Follows started unless a row says otherwise. The last row does: the file is good by
        // itself, but the caller's count of 2 disagrees with the 1 stored in it.
        bool playable = started;  // what ctrlDemoCheck says of the file alone
    };
    // Limits are tested from both sides: 4 players and 5, level 100 and 101, the header's length
    // and one byte less. A demo with a header and no records still starts.
    const Case cases[] = {
        {"a good demo", good, 1, 0, 1},
        {"four players", withSetup(4, 60), 4, 0, 1},
        {"level 100", withSetup(1, 100), 1, 0, 1},
        {"only the header", good, 1, CTRL_DEMO_HEADER_SIZE, 1},
        {"shorter than its header", good, 1, CTRL_DEMO_HEADER_SIZE - 1, 0},
        {"empty", good, 1, 4, 0},
        {"no players", withSetup(0, 60), 0, 0, 0},
        {"five players", withSetup(5, 60), 5, 0, 0},
        {"a huge player count", withSetup(0x80000001u, 60), 0x80000001u, 0, 0},
        {"the menus", withSetup(1, 101), 1, 0, 0},
        {"a negative level", withSetup(1, -1), 1, 0, 0},
        {"a count that is not the file's", good, 2, 0, 0, true},
    };
    for (const Case& c : cases) {
        // 0 stands for the whole file, so a length of zero cannot be given here; the row called
        // empty passes 4 bytes.
        u32 length = c.length ? c.length : static_cast<u32>(c.file.size());
        EXPECT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, c.count, c.file.data(), length), c.started) << c.what;
        // Playback is not stopped between rows, so a refusal must also drop the mode an accepted
        // demo left behind: the row with only the header plays, and the one after it has to read
        // CTRL_DEMO_NONE.
        EXPECT_EQ(ctrlDemoMode(), c.started ? CTRL_DEMO_PLAYBACK : CTRL_DEMO_NONE) << c.what;
        EXPECT_EQ(ctrlDemoCheck(c.file.data(), length), c.playable) << c.what;
    }
    EXPECT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, nullptr, 500), 0u);
    EXPECT_NE(logText().find("demo: player count 5 outside 1..4"), std::string::npos);
    EXPECT_NE(logText().find("shorter than its 160-byte header"), std::string::npos);

    // A refused start leaves the keyboard in charge.
    ctrlBindKeyToButton(KEY_W, JOY_UP1);
    inputKeyEvent(KEY_W, true);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1);
}

TEST_F(CtrlDemoTest, NoPlaybackOutsideTheStoryLevels) {
    datakit::DemoRecord r;
    r.held = JOY_UP1;
    r.check = 2;
    std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(1, 60), {r});
    ASSERT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, file.data(), static_cast<u32>(file.size())), 1u);
    // The level changes after the start, so the demo is accepted but held back. The file has one
    // record, and its JOY_UP1 appearing after the return to level 60 shows that the update in
    // between did not use it up.
    g_gameRunningLevel = 101;
    ctrlUpdate();
    EXPECT_EQ(ctrlRecords[0].held, 0u);
    g_gameRunningLevel = 60;
    ctrlUpdate();
    EXPECT_EQ(ctrlRecords[0].held, JOY_UP1);
}

// Every setup field the running game reads is checked before the setup becomes its own.
TEST_F(CtrlDemoTest, SetupFieldsOutOfRangeAreRefused) {
    struct Case { const char* what; u32 offset; u32 value; u32 size; bool playable; };
    // Several limits are tried from both sides, such as skill 2 and 3. Bots and players share one
    // total: 15 bots and one player make 16, while 16 bots make 17. Character byte 5 may hold 200
    // because this setup has just one player.
    const Case cases[] = {
        {"story mode", offsetof(GameSetup, gameMode), 2, 4, true},
        {"game mode 3", offsetof(GameSetup, gameMode), 3, 4, false},
        {"game mode -1", offsetof(GameSetup, gameMode), 0xFFFFFFFFu, 4, false},
        {"hard", offsetof(GameSetup, skill), 2, 4, true},
        {"skill 3", offsetof(GameSetup, skill), 3, 4, false},
        {"default start point", offsetof(GameSetup, startPoint), 0xFFFFFFFFu, 4, true},
        {"start point -2", offsetof(GameSetup, startPoint), 0xFFFFFFFEu, 4, false},
        {"15 bots", offsetof(GameSetup, botCount), 15, 4, true},
        {"16 bots and a player", offsetof(GameSetup, botCount), 16, 4, false},
        {"team count 17", offsetof(GameSetup, teamCount), 17, 4, false},
        {"team 8", offsetof(GameSetup, team) + 3, 8, 1, true},
        {"team 9", offsetof(GameSetup, team) + 3, 9, 1, false},
        {"character type 80", offsetof(GameSetup, charType), 80, 1, true},
        {"character type 81", offsetof(GameSetup, charType), 81, 1, false},
        {"unplayed slot's character byte", offsetof(GameSetup, charType) + 5, 200, 1, true},
        {"teams and timed flags", offsetof(GameSetup, flags), GAMESETUP_FLAG_TEAMS | GAMESETUP_FLAG_TIMED, 4, true},
        {"unknown flag bit 3", offsetof(GameSetup, flags), 1u << 3, 4, false},
        {"game-flow row 46", offsetof(GameSetup, flowRow), 46, 4, false},
        {"story level 101", offsetof(GameSetup, storyLevel), 101, 4, false},
        {"negative time limit", offsetof(GameSetup, timeLimit), 0xFFFFFFF0u, 4, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(1, 60), {datakit::DemoRecord{}});
        std::memcpy(file.data() + c.offset, &c.value, c.size);
        EXPECT_EQ(ctrlDemoCheck(file.data(), static_cast<u32>(file.size())), c.playable) << c.what;
    }
    EXPECT_NE(logText().find("demo: setup refused (game mode outside 0..2)"), std::string::npos);
}

TEST_F(CtrlDemoTest, ARecordWithAFrameStepOfZeroIsRefused) {
    datakit::DemoRecord r, stuck;
    stuck.frameStep = 0;
    // The stuck record comes last, so the refusal shows that the records are looked through before
    // playback begins, not as they are reached.
    std::vector<uint8_t> file = datakit::buildDemo(datakit::demoSetup(1, 60), {r, r, stuck});
    EXPECT_FALSE(ctrlDemoCheck(file.data(), static_cast<u32>(file.size())));
    EXPECT_EQ(ctrlDemoStart(CTRL_DEMO_PLAYBACK, 1, file.data(), static_cast<u32>(file.size())), 0u);
    EXPECT_NE(logText().find("has a frame step of 0"), std::string::npos);
    // Cut before the stuck record, the demo plays.
    EXPECT_TRUE(ctrlDemoCheck(file.data(), CTRL_DEMO_HEADER_SIZE + 2 * CTRL_DEMO_RECORD_SIZE));
}

}  // namespace
