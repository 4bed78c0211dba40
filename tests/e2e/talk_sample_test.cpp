// The talk of the sample level's second room (data/sample/scripts/talk2.vms), run headless on
// level 10 from its start: the guard's walk and where it leaves him, his lines and the
// loudspeaker's with their subtitles, the question and its answer on the script's stack, the
// yard door opened, shut and locked, the lever pulled, the alarm raised and called off.
#include "player/player_fixture.h"

#include "character/chrspeech.h"
#include "enemy/ai.h"
#include "enemy/q7alarm.h"
#include "hud/hud.h"
#include "host/input.h"
#include "host/null/null_output.h"
#include "hud/ingamemenu.h"
#include "props/door.h"
#include "props/switch.h"
#include "world/pad.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr u32 YARD_DOOR = 'Y' | 'D' << 8 | 'R' << 16 | '1' << 24;
constexpr i32 LEVER = 7;
constexpr u32 GUARD_TAG = 21;
constexpr i32 TALK_ROW = 7;
constexpr u8 ENTER = 0x1C;

std::vector<u32>& subtitles() {
    static std::vector<u32> s;
    return s;
}

class SampleTalk : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        // Thousands of frames run here: the null output keeps none of their draws.
        recording_ = nullOutputRecording();
        nullOutputRecord(0);
    }
    void TearDown() override {
        nullOutputRecord(recording_);
        chrSpeechSetSubtitleWatchForTests(nullptr);
        PlayerSample::TearDown();
    }
    // The talk's script: the machine running row 7's image.
    static lvVm* talk() {
        for (lvVm& vm : g_vmSlots)
            if (vm.id && vm.code.get() == g_vmScripts[TALK_ROW].code.get() && vm.code) return &vm;
        return nullptr;
    }
    // Runs frames until the test holds, at most `limit`; false when it never did.
    template <typename Test> bool runUntil(Test test, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (test()) return true;
            // The question pauses the clock; it is answered below.
            if (g_vmPromptState == 2) answer();
            runFrames(1);
        }
        return test();
    }
    // The player takes the first answer.
    void answer() {
        if (answered_ || !gamePromptIsOpen()) return;
        // The first answer is selected: the controller's A button takes it.
        InputPadState pad{};
        pad.connected = 1;
        pad.buttons = INPUT_PAD_A;
        inputPadSet(&pad);
        runFrames(1);
        inputPadSet(nullptr);
        answered_ = true;
    }
    static std::string listing() {
        std::string s;
        for (u32 t : subtitles()) s += " " + std::to_string(t);
        return s;
    }
    bool answered_ = false;
    u32 recording_ = 0;
};

TEST_F(SampleTalk, TheGuardTalksAsksAndTheDoorLeverAndAlarmFollow) {
    startOnePlayer();
    subtitles().clear();
    chrSpeechSetSubtitleWatchForTests([](u32 text, u32, i32) { subtitles().push_back(text); });
    runFrames(10);
    PropRecord* guard = chrFindByTag(GUARD_TAG);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(doorGetPropById(YARD_DOOR), nullptr);
    ASSERT_NE(switchGetById(LEVER), nullptr);
    EXPECT_EQ(talk(), nullptr) << "the talk waits for its story flag";

    aiGlobalFlagSet(9);
    ASSERT_TRUE(runUntil([] { return talk() != nullptr; }, 5));
    ASSERT_NE(g_vmScripts[TALK_ROW].code.get(), nullptr) << "the shared pak holds the talk";

    // The walk ends and the guard stands where it took him, on his nearest pad.
    ASSERT_TRUE(runUntil([&] { return talk() && talk()->pc > 20 && vmGetState(talk()) != VM_WAIT_TIME; }, 400));
    const ChrRecord* c = chrRecordOf(guard);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->curPad, padFindNearest(guard->position, 0.0f));

    // His lines go to his speech; the loudspeaker's line shows its subtitle under "Tannoy".
    ASSERT_TRUE(runUntil([] { return std::string(hudSubtitleSpeaker()) == "Tannoy"; }, 1200));
    EXPECT_EQ(alarmSpeakerLine(), 6092);

    // The question: the answer replaces the placeholder.
    ASSERT_TRUE(runUntil([] { return g_vmPromptState == 1; }, 1200));
    ASSERT_TRUE(runUntil([&] { return answered_ && g_vmPromptState == 0; }, 1200));

    // The yard door opens, and is shut and locked at once.
    PropRecord* door = doorGetPropById(YARD_DOOR);
    ASSERT_TRUE(runUntil([&] { return doorIsOpen(door); }, 200));
    const i32 leverBefore = switchGetById(LEVER)->on;
    ASSERT_TRUE(runUntil([&] { return doorIsClosed(door); }, 200));
    // The lever is pulled, and the alarm goes up in zone 0.
    AlarmZone* zone = alarmZoneOfGroup(0);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(runUntil([&] { return zone->state == ALARM_RAISED; }, 200));
    EXPECT_NE(switchGetById(LEVER)->on, leverBefore);
    // Called off two seconds later.
    ASSERT_TRUE(runUntil([&] { return zone->state != ALARM_RAISED; }, 400));

    // The talk waits with the answer on its stack until its last flag.
    ASSERT_NE(talk(), nullptr);
    EXPECT_EQ(vmGetState(talk()), VM_WAIT_FLAG_SET);
    EXPECT_EQ(talk()->stack[talk()->sp - 1], 1u);
    aiGlobalFlagSet(10);
    ASSERT_TRUE(runUntil([] { return talk() == nullptr; }, 5));
}

}  // namespace
