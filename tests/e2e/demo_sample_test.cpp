// A demo of the player's guns on the sample level, recorded by the test's recorder from a run
// played on the mouse and the keys, written by the data kit's demo writer and played back
// headless by the game flow from its file: the demo's game arms the player from his start point,
// so at the first room's wall start the pistol is drawn with its part-spent clip (the level
// action leaves five rounds and adds the rifle) and fired until it clicks empty; the rifle is
// taken from the weapon list on the d-pad, the view goes into first person at the wall, the
// rifle is fired empty and reloads, and its scope zooms.
// The playback is checked along the way: the guns' states, their rounds, the first-person view
// and the scope's field. The zoom is the first stick's vertical axis, on W and S: a demo's
// records hold buttons only, so the playback reads the sticks from the devices as the recorded
// run did, and both runs press W and S at the same frames. The rifle comes from the d-pad, whose
// buttons a demo records, not from its hot key: the hot keys' buttons (JOY_GUN_n) lie above the
// sixteen a demo records.
#include "boss/flow_fixture.h"
#include "core/ctrl_recorder.h"
#include "e2e/sample_run.h"

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "datakit/demo.h"
#include "game/game.h"
#include "game/stats.h"
#include "hud/hudinventory.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "weapon/gun.h"
#include "weapon/gunhand.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr i32 SAMPLE_LEVEL = 10, WALL_START = 2, DEMO_NUMBER = 7;
constexpr i32 PISTOL = 5, RIFLE = 3, PISTOL_AMMO = 1, RIFLE_AMMO = 4;
constexpr u8 KEY_F = 0x21, KEY_W = 0x11, KEY_S = 0x1F, KEY_X = 0x2D;

// The rifle chosen: the d-pad opens the weapon list on the pistol in hand, steps down to the
// rifle once the list has faded in, and the trigger closes the list on it.
constexpr i32 RIFLE_FRAME = 270, RIFLE_STEP_FRAME = 285, RIFLE_TAKEN_FRAME = 300;
// What the player does, by frame: the aim on the second mouse button, the trigger on the first,
// the first-person toggle on F, the d-pad's down on X.
struct Act {
    i32 frame;
    FlowInput input;
};
FlowInput mouse(u32 button, bool down) {
    FlowInput in;
    (down ? in.buttonsDown : in.buttonsUp) = {button};
    return in;
}
std::vector<Act> acts() {
    std::vector<Act> a = {{30, mouse(1, true)}};   // the aim held from here on: the pistol drawn
    for (i32 k = 0; k < 6; ++k) {                   // five rounds and a dry click
        a.push_back({90 + 30 * k, mouse(0, true)});
        a.push_back({91 + 30 * k, mouse(0, false)});
    }
    for (const i32 f : {RIFLE_FRAME, RIFLE_STEP_FRAME}) {
        a.push_back({f, flowKeyDown(KEY_X)});
        a.push_back({f + 1, flowKeyUp(KEY_X)});
    }
    a.push_back({RIFLE_TAKEN_FRAME, mouse(0, true)});
    a.push_back({RIFLE_TAKEN_FRAME + 1, mouse(0, false)});
    a.push_back({340, flowKeyDown(KEY_F)});          // first person, the rifle in hand
    a.push_back({341, flowKeyUp(KEY_F)});
    for (i32 k = 0; k < 5; ++k) {                   // the rifle's clip of five
        a.push_back({400 + 60 * k, mouse(0, true)});
        a.push_back({401 + 60 * k, mouse(0, false)});
    }
    return a;
}
// The zoom axis pulled back as the view goes into first person, then pushed: fed to the devices
// in both runs.
constexpr i32 ZOOM_OUT_FRAME = 341, ZOOM_FRAME = 800;
std::vector<Act> sticks() {
    return {{ZOOM_OUT_FRAME, flowKeyDown(KEY_S)}, {ZOOM_OUT_FRAME + 1, flowKeyUp(KEY_S)}, {ZOOM_FRAME, flowKeyDown(KEY_W)}};
}
constexpr i32 FRAMES = 960;

// The demo's game: the sample level from its wall start, one player, the story, the player
// armed from his start point.
datakit::DemoSetup demoGame() {
    datakit::DemoSetup s = datakit::demoSetup(1, SAMPLE_LEVEL);
    s[1] = 1;          // the second player count, with the first
    s[18] = 2;         // the story
    s[20] = 1;         // normal skill
    s[22] = GAMESETUP_FLAG_START_WEAPON;  // the player takes his start point's weapon
    s[34] = WALL_START;
    s[35] = s[36] = static_cast<uint32_t>(-1);
    return s;
}

CtrlRecorder* s_recorder;
void (*s_inputFrame)();
// The game's per-frame input hook, then the recorder's frame: where the playback takes its
// records in. The first call ends the playback of the starting demo, so that from then on the
// devices' input is the game's.
void recordingInputFrame() {
    if (s_inputFrame) s_inputFrame();
    if (ctrlDemoMode() == CTRL_DEMO_PLAYBACK) ctrlDemoStart(CTRL_DEMO_NONE, 0, nullptr, 0);
    s_recorder->frame();
}

// The states seen at one frame.
struct Seen {
    i32 state = 0, weapon = 0, loaded = 0;
    u32 reserve = 0;
    bool firstPerson = false, listOpen = false;
    f32 scopeFov = 0.0f;
    bool operator==(const Seen&) const = default;
};

class SampleDemo : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        std::filesystem::create_directories("game/demos");
        statsInit();
    }
    void TearDown() override {
        if (s_inputFrame) ctrlHooks.inputFrame = s_inputFrame;
        s_inputFrame = nullptr;
        s_recorder = nullptr;
        ctrlDemoStart(CTRL_DEMO_NONE, 0, nullptr, 0);
        FlowTest::TearDown();
    }
    static GameSetup demoStart() {
        GameSetup s = setupFor(SAMPLE_LEVEL);
        s.flags |= GAMESETUP_FLAG_DEMO;
        s.demoNumber = DEMO_NUMBER;
        return s;
    }
    static PlayerRecord* player() { return playerGet(0); }
    static ChrRecord* mine() { return player() ? chrRecordOf(player()->chrProp.get()) : nullptr; }
    static Seen seen() {
        Seen s;
        const PlayerRecord* p = player();
        const ChrRecord* c = mine();
        if (!p || !c) return s;
        s.state = p->gunHand[1].state;
        s.weapon = c->weapon2;
        const i32 ammo = c->weapon2 == RIFLE ? RIFLE_AMMO : PISTOL_AMMO;
        s.loaded = c->handB.loaded[ammo];
        s.reserve = c->ammo[ammo];
        s.firstPerson = playerIsFirstPerson(p) != 0;
        s.listOpen = ingamemenuIsInventoryOpen();
        const CameraRecord* scope = camRemoteViewGet();
        s.scopeFov = scope && s.firstPerson && c->weapon2 == RIFLE ? scope->fov : 0.0f;
        return s;
    }
    // The player's controls: the profile's scheme 1, the aim (entry 0, JOY_L) on the second mouse
    // button, the trigger (44, JOY_R) on the first, the first-person toggle (46, JOY_PRESS1) on
    // F, the d-pad's down (JOY_DOWN1) on X, the first stick's vertical axis on W and S.
    static void controls() {
        ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L);
        ctrlBindKeyToButton(KEY_MOUSE_BUTTON0, JOY_R);
        ctrlBindKeyToButton(KEY_F, JOY_PRESS1);
        ctrlBindKeyToButton(KEY_X, JOY_DOWN1);
        ctrlBindKeyToAxis(KEY_W, 2);
        ctrlBindKeyToAxis(KEY_S, -2);
        statsGetProfileControls(0)->version = 1;
        if (player()) playerLoadControlMap(player());
    }
    // One run of the demo's frames: with `input` the player's acts are fed to the devices;
    // either way the sticks are. The states seen at each frame.
    std::vector<Seen> play(bool input) {
        controls();
        std::map<i32, FlowInput> byFrame, stickFrames;
        for (const Act& a : acts()) byFrame[a.frame] = a.input;
        for (const Act& a : sticks()) stickFrames[a.frame] = a.input;
        std::vector<Seen> out;
        for (i32 f = 0; f < FRAMES; ++f) {
            FlowInput in;
            if (const auto it = byFrame.find(f); input && it != byFrame.end()) in = it->second;
            if (const auto it = stickFrames.find(f); it != stickFrames.end()) {
                in.down.insert(in.down.end(), it->second.down.begin(), it->second.down.end());
                in.up.insert(in.up.end(), it->second.up.begin(), it->second.up.end());
            }
            runFrames({in});
            out.push_back(seen());
        }
        return out;
    }
};

// The frames at which a state first holds, from `from` on; -1 when it never does.
template <class Pred> i32 firstFrame(const std::vector<Seen>& run, i32 from, Pred pred) {
    for (i32 f = from; f < static_cast<i32>(run.size()); ++f)
        if (pred(run[static_cast<size_t>(f)])) return f;
    return -1;
}

TEST_F(SampleDemo, TheRecordedGunDemoPlaysBackThroughItsStates) {
    // The run that is recorded starts as the playback of a demo of the same game that the first
    // frame ends, so that the level starts as the playback's will.
    ASSERT_TRUE(datakit::writeDemo(datakit::demoFileName(DEMO_NUMBER), demoGame(), {datakit::DemoRecord{}}));
    CtrlRecorder recorder(1);
    s_recorder = &recorder;
    s_inputFrame = ctrlHooks.inputFrame;
    ctrlHooks.inputFrame = recordingInputFrame;
    startLevel(demoStart());
    ASSERT_EQ(g_gameRunningLevel, SAMPLE_LEVEL);
    const std::vector<Seen> recorded = play(true);
    ctrlHooks.inputFrame = s_inputFrame;
    s_inputFrame = nullptr;
    s_recorder = nullptr;
    inputReset();
    ASSERT_GE(recorder.records.size(), static_cast<size_t>(FRAMES)) << "a record for every frame";
    ASSERT_TRUE(datakit::writeDemo(datakit::demoFileName(DEMO_NUMBER), demoGame(), recorder.records));

    // The playback: the same states frame by frame, from the controller records alone.
    startLevel(demoStart());
    ASSERT_EQ(ctrlDemoMode(), CTRL_DEMO_PLAYBACK) << "the demo file plays";
    EXPECT_EQ(g_gameSetupCurrent.startPoint, WALL_START);
    const std::vector<Seen> run = play(false);
    EXPECT_FALSE(ctrlDemoEnding()) << "the check words agreed to the last record";
    ASSERT_EQ(run.size(), recorded.size());
    i32 firstDiffering = -1;
    for (size_t f = 0; f < run.size() && firstDiffering < 0; ++f)
        if (!(run[f] == recorded[f])) firstDiffering = static_cast<i32>(f);
    EXPECT_EQ(firstDiffering, -1) << "the playback's states are the recorded run's";

    // Along the way. At the wall start the pistol comes into the hand with the level, five rounds
    // in its clip and none spare; lowered until the aim raises it.
    const i32 drawn = firstFrame(run, 0, [](const Seen& s) { return s.state == GUN_STATE_READY && s.weapon == PISTOL; });
    ASSERT_GE(drawn, 0) << "the pistol drawn";
    EXPECT_LT(drawn, 30) << "as the level starts";
    EXPECT_EQ(run[static_cast<size_t>(drawn)].loaded, 5) << "its part-spent clip";
    EXPECT_EQ(run[static_cast<size_t>(drawn)].reserve, 0u);
    EXPECT_EQ(run[29].state, GUN_STATE_LOWERED) << "lowered without the aim";
    EXPECT_EQ(run[30].state, GUN_STATE_READY) << "raised on the aim";
    EXPECT_FALSE(run[30].firstPerson);
    // Five presses spend the clip; the sixth clicks on an empty gun.
    for (i32 k = 0; k < 5; ++k) EXPECT_EQ(run[static_cast<size_t>(89 + 30 * k + 25)].loaded, 4 - k) << "after shot " << k + 1;
    EXPECT_EQ(run[265].loaded, 0) << "empty";
    EXPECT_EQ(run[265].weapon, PISTOL);
    // The rifle: the d-pad's list, the pistol put away, the rifle drawn from its reserve.
    EXPECT_FALSE(run[RIFLE_FRAME - 1].listOpen);
    EXPECT_TRUE(run[RIFLE_FRAME].listOpen) << "the d-pad opened the weapon list";
    EXPECT_TRUE(run[RIFLE_TAKEN_FRAME - 1].listOpen);
    EXPECT_FALSE(run[RIFLE_TAKEN_FRAME].listOpen) << "the trigger closed it";
    const i32 rifle = firstFrame(run, RIFLE_FRAME, [](const Seen& s) { return s.state == GUN_STATE_READY && s.weapon == RIFLE; });
    ASSERT_GT(rifle, RIFLE_FRAME) << "the rifle drawn";
    EXPECT_LT(rifle, 340);
    EXPECT_EQ(run[static_cast<size_t>(rifle)].loaded, 5) << "a clip from its ten";
    EXPECT_EQ(run[static_cast<size_t>(rifle)].reserve, 5u);
    // First person at the wall.
    EXPECT_FALSE(run[339].firstPerson);
    EXPECT_TRUE(run[360].firstPerson) << "the toggle took the view into the eyes";
    EXPECT_GT(run[399].scopeFov, 17.5f) << "the scope drawn back towards its widest, 18 degrees";
    EXPECT_LE(run[399].scopeFov, 18.0f);
    // The clip fired empty, then the reload from the reserve.
    const i32 empty = firstFrame(run, 400, [](const Seen& s) { return s.weapon == RIFLE && s.loaded == 0; });
    ASSERT_GT(empty, 400) << "the rifle fired empty";
    const i32 reloading = firstFrame(run, empty, [](const Seen& s) { return s.state == GUN_STATE_RELOADING; });
    ASSERT_GT(reloading, 0) << "it reloads";
    const i32 reloaded = firstFrame(run, reloading, [](const Seen& s) { return s.state == GUN_STATE_READY; });
    ASSERT_GT(reloaded, reloading) << "and is ready again";
    EXPECT_LT(reloaded, ZOOM_FRAME);
    EXPECT_EQ(run[static_cast<size_t>(reloaded)].loaded, 5) << "the last five";
    EXPECT_EQ(run[static_cast<size_t>(reloaded)].reserve, 0u);
    // The zoom.
    EXPECT_NEAR(run[ZOOM_FRAME - 1].scopeFov, 18.0f, 0.05f);
    EXPECT_NEAR(run.back().scopeFov, 2.5f, 0.05f) << "full zoom";
    EXPECT_TRUE(run.back().firstPerson);
}

}  // namespace
