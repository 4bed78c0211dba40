// The speech, subtitle, message, sound and music commands without a level: hearing radius
// codes, hint lines with control names, subtitles of the loudspeaker, the music override,
// sounds that fail to start, announced sounds, lines during a skip and the question.
#include "vmtest.h"

#include "boss/boss.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "enemy/q7alarm.h"
#include "hud/hud.h"
#include "sound/sounddefs.h"
#include "vm/vmcutscene.h"
#include "vm/vmspeechcmds.h"

#include <cfloat>
#include <string>
#include <vector>

namespace {

// The hint line without the line breaks of its wrapping.
std::string unwrapped(const char* text) {
    // Spaces are dropped as well, so the result does not depend on where the hint was broken; both
    // sides of a comparison have to go through here.
    std::string s;
    for (const char* c = text; *c; ++c)
        if (*c != '\n' && *c != ' ') s += *c;
    return s;
}

// The list sits behind a function because the error watch is a lambda without captures and can
// reach only global things. SetUp empties it.
std::vector<std::string>& errors() {
    static std::vector<std::string> e;
    return e;
}
i32 countErrors(const std::string& text) {
    i32 n = 0;
    for (const std::string& e : errors()) n += e == text;
    return n;
}

// Copies the bit pattern instead of converting the number, since soundParams keeps floats as plain
// words: 2.0f becomes 0x40000000, not 2.
u32 bits(f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Swaps the global string table for one of its own and collects the reported error texts. TearDown
// puts back what SetUp changed, also when an ASSERT ends a test early, and switches off the skip
// for the test that sets it.
class SpeechCommands : public VmFixture {
protected:
    static constexpr i32 TEXT_HINT = 900, TEXT_TWO = 901;
    Ptr32<const char>* savedStrings_ = nullptr;

    void SetUp() override {
        VmFixture::SetUp();
        errors().clear();
        vmSetErrorWatchForTests([](u32, const char* text) { errors().push_back(text); });
        // A string table of our own: two hint texts, the rest empty.
        static Ptr32<const char> strings[TEXT_STRING_COUNT];
        // The table is static because g_stringTable still points at it after SetUp returns. An id
        // without a text of its own gives g_textEmpty instead of a null pointer.
        for (auto& s : strings) s = g_textEmpty;
        strings[TEXT_HINT] = "Climb the ladder";
        strings[TEXT_TWO] = "Press %1 to jump and %2 to duck";
        savedStrings_ = g_stringTable.strings;
        g_stringTable.strings = strings;
        hudMessageReset();
        hudSubtitleReset();
    }
    void TearDown() override {
        g_stringTable.strings = savedStrings_;
        vmSetErrorWatchForTests(nullptr);
        bossSetFastForwardForTest(0);
    }
    // Runs a script made of `b` followed by the end.
    u32 run(ScriptBuilder b) {
        // vmRun is called once, so a command that waits leaves the script in its wait. Nothing is
        // freed here: the tests look up the returned id to inspect the stack.
        const u32 id = start(b.op(OP_END));
        vmRun(id);
        return id;
    }
};

TEST(SpeechRange, CodesWithinAHundredthAndPlainRadii) {
    struct Case {
        f32 code, range;
    } cases[] = {
        {-1.0f, 15.0f}, {-2.0f, 25.0f}, {-3.0f, FLT_MAX}, {-3.005f, FLT_MAX}, {-4.0f, 6.0f},
        {-5.0f, 50.0f}, {-1.009f, 15.0f}, {-2.9f, -2.9f},  {-1.02f, -1.02f},  {7.5f, 7.5f}, {0.0f, 0.0f},
    };
    // A code counts as its whole number when it lies within a hundredth of it: -1.009 still gives
    // 15, while -1.02 and -2.9 come back unchanged, like 0 and 7.5.
    for (const Case& c : cases) EXPECT_EQ(vmSpeechRange(c.code), c.range) << c.code;
}

TEST_F(SpeechCommands, HintLinesTakeOneTextOrATextWithControlNames) {
    run(ScriptBuilder().cmd(336, {1, TEXT_HINT}));
    EXPECT_EQ(unwrapped(hudMessageTarget()), "Climbtheladder");

    const std::string expect = std::string("Press ") + ctrlActionBindingText(3) + " to jump and " +
                               ctrlActionBindingText(7) + " to duck";
    // The first word counts the text id together with the actions, so 3 means TEXT_TWO and the
    // actions 3 and 7. The 55 below them shows that nothing more is taken.
    const u32 three = run(ScriptBuilder().push(55).cmd(336, {3, TEXT_TWO, 3, 7}));
    EXPECT_EQ(unwrapped(hudMessageTarget()), unwrapped(expect.c_str())) << "the first action fills the first slot";
    EXPECT_EQ(vmLookup(three)->sp, 1) << "only the word under the command stays";
    EXPECT_EQ(top(three), 55u);
}

TEST_F(SpeechCommands, CountsOutsideOneToSixShowAnEmptyLineAndKeepTheStackBalanced) {
    run(ScriptBuilder().cmd(336, {1, TEXT_HINT}));
    ASSERT_EQ(unwrapped(hudMessageTarget()), "Climbtheladder");
    // The count is above the limit of six, yet all the words it covers are still taken off;
    // otherwise 55 would not be on top afterwards.
    const u32 seven = run(ScriptBuilder().push(55).cmd(336, {7, TEXT_TWO, 1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(hudMessageTarget(), "");
    EXPECT_EQ(vmLookup(seven)->sp, 1);
    EXPECT_EQ(top(seven), 55u);

    const u32 zero = run(ScriptBuilder().push(55).push(66).cmd(336, {0, TEXT_TWO}));
    EXPECT_EQ(vmLookup(zero)->sp, 2) << "n = 0 takes only the text id";
    EXPECT_EQ(top(zero), 66u);

    // A huge count takes only what the frame holds.
    const u32 huge = run(ScriptBuilder().cmd(336, {0x7FFFFFFF, TEXT_TWO, 1, 2}));
    EXPECT_EQ(vmLookup(huge)->sp, 0);
    EXPECT_STREQ(hudMessageTarget(), "");
}

TEST_F(SpeechCommands, ASubtitleWithoutACharacterIsTheTannoys) {
    run(ScriptBuilder().cmd(111, {0, TEXT_HINT}));
    EXPECT_STREQ(hudSubtitleSpeaker(), "Tannoy");
    EXPECT_TRUE(hudIsSubtitleShowing(false));
}

TEST_F(SpeechCommands, TheLoudspeakersLineBecomesTheScriptsSpeech) {
    const u32 id = run(ScriptBuilder().cmd(101, {2}).cmd(112, {TEXT_HINT}));
    EXPECT_EQ(vmLookup(id)->messagePriority, 2);
    EXPECT_EQ(vmLookup(id)->speech.get(), alarmSpeakerSpeech());
    EXPECT_EQ(alarmSpeakerLine(), TEXT_HINT);
}

TEST_F(SpeechCommands, MusicPlayWithoutItsFourthWordLeavesTheCutsceneOverride) {
    // The override starts at 7 so that the outcomes differ: three words leave the 7 alone, and a
    // fourth word of 0 is written over it.
    vmCutsceneSetMusicOverride(7);
    run(ScriptBuilder().cmd(163, {3, 1, 0}));
    EXPECT_EQ(vmCutsceneState()->musicOverride, 7u);
    run(ScriptBuilder().cmd(163, {3, 1, 0, 0}));
    EXPECT_EQ(vmCutsceneState()->musicOverride, 0u);
}

TEST_F(SpeechCommands, ASoundThatFailsToStartIsNotWaitedFor) {
    // A failed start leaves a negative handle. The script does not wait on it but runs on, which
    // puts the 9 above the handle.
    const u32 id = start(ScriptBuilder().cmd(166, {40, 1}).push(9).op(OP_END));
    vmRun(id);
    const lvVm* vm = vmLookup(id);
    EXPECT_NE(state(id), VM_WAIT_SOUND);
    EXPECT_LT(vm->soundHandle, 0);
    EXPECT_EQ(vm->soundArg, 0u);
    EXPECT_EQ(vm->sp, 2) << "the handle, then the word after the command";

    const u32 at = run(ScriptBuilder().cmd(167, {40, 12.0f, 1.0f, 2.0f, 3.0f, 1}));
    EXPECT_NE(state(at), VM_WAIT_SOUND);
    EXPECT_EQ(vmLookup(at)->soundArg, 1u);
    EXPECT_EQ(vmLookup(at)->soundParams[1], bits(2.0f));
}

TEST_F(SpeechCommands, AnnouncingTakesStreamedSoundsAndNamesTheMissingOnes) {
    const u32 saved10 = g_soundDefs[10].flags, saved12 = g_soundDefs[12].flags;
    // The sounds are marked as speech so that the queue takes them. The definitions are shared by
    // all tests, hence the saved flags.
    g_soundDefs[10].flags |= SOUNDDEF_SPEECH;
    g_soundDefs[12].flags |= SOUNDDEF_SPEECH;
    // The leading 3 counts the ids. The middle one makes no entry, so 12 moves up to index 1 of
    // the queue.
    const u32 id = run(ScriptBuilder().cmdArgs(425, {3, 10, 0xFFFFFFFFu, 12}));
    const VmSpeechQueue* q = static_cast<const VmSpeechQueue*>(vmLookup(id)->speechQueue.get());
    ASSERT_NE(q, nullptr) << "the script is given a queue";
    ASSERT_EQ(q->count, 2);
    EXPECT_EQ(q->sounds[0], 10);
    EXPECT_EQ(q->sounds[1], 12);
    EXPECT_EQ(countErrors("SFX_NONE\n"), 1);
    EXPECT_EQ(countErrors("sfx \n"), 2);

    // A count far beyond the frame stops where the frame ends.
    errors().clear();
    const u32 huge = run(ScriptBuilder().cmdArgs(425, {0x7FFFFFFFu, 10, 12}));
    EXPECT_EQ(vmLookup(huge)->sp, 0);
    // The text comes once although the count is 0x7FFFFFFF: the walk ends with the frame instead
    // of reporting every absent id.
    EXPECT_EQ(countErrors("SFX_NONE\n"), 1);
    EXPECT_EQ(static_cast<const VmSpeechQueue*>(vmLookup(huge)->speechQueue.get())->count, 2);

    // The stop empties the queue and keeps it the script's.
    run(ScriptBuilder());
    const u32 stop = run(ScriptBuilder().cmdArgs(425, {1, 10}).cmd(427));
    const VmSpeechQueue* sq = static_cast<const VmSpeechQueue*>(vmLookup(stop)->speechQueue.get());
    if (sq) {
        EXPECT_EQ(sq->count, 0);
        EXPECT_EQ(sq->owner, stop);
    }
    g_soundDefs[10].flags = saved10;
    g_soundDefs[12].flags = saved12;
}

TEST_F(SpeechCommands, DuringASkipNoLineIsQueuedAndTheSpeechWordIsCleared) {
    bossSetFastForwardForTest(1);
    // Commands 112 and 105 leave no speech during the skip, yet 117 still enters its wait. The 9
    // behind it is not pushed before that wait has ended.
    const u32 id = start(ScriptBuilder().cmd(112, {TEXT_HINT}).cmd(105, {0, TEXT_HINT}).cmd(117).push(9).op(OP_END));
    vmRun(id);
    EXPECT_EQ(vmLookup(id)->speech.get(), nullptr);
    EXPECT_EQ(state(id), VM_WAIT_SPEECH);
    EXPECT_EQ(vmUpdateWait(id), 1) << "the wait ends at once";
}

TEST_F(SpeechCommands, AQuestionWithoutACharacterPushesThePlaceholderAndGoesOn) {
    const u32 id = start(ScriptBuilder().cmd(438, {0, TEXT_HINT, 5, 6, 7}).push(9).op(OP_END));
    vmRun(id);
    EXPECT_EQ(vmGetState(vmLookup(id)), VM_STATE_FINISHED);
    // The five words are taken off before the answer goes on, so -666 lands in slot 0 with the 9
    // above it.
    EXPECT_EQ(vmLookup(id)->stack[0], static_cast<u32>(-666));
    EXPECT_EQ(g_vmPromptState, 0u);
}

TEST_F(SpeechCommands, ASecondQuestionWaitsUntilTheFirstIsAnswered) {
    g_vmPromptState = 1;  // another script's question is being asked
    const u32 id = start(ScriptBuilder().cmd(438, {0, TEXT_HINT, 5, 6, 7}).push(9).op(OP_END));
    for (i32 frame = 0; frame < 3; ++frame) {
        // The script resumes at the command and not at the pushes in front of it; running those
        // again would bring sp to 10 in the second frame.
        vmRun(id);  // it gives up the frame in front of the command
        EXPECT_EQ(state(id), VM_STATE_RUNNING);
        EXPECT_EQ(vmLookup(id)->sp, 5) << "its words stay for the next try";
    }
    g_vmPromptState = 0;
    vmRun(id);
    EXPECT_EQ(vmGetState(vmLookup(id)), VM_STATE_FINISHED);
    EXPECT_EQ(vmLookup(id)->stack[0], static_cast<u32>(-666));
}

TEST(SpeechRows, NoRowOfTheSpeechSoundAlarmDoorAndAnimationCommandsIsAStandIn) {
    // Without a fixture the command table has to be set up here before it is read. Both ends of a
    // range are checked, so {37, 37} is one row.
    vmCommandsInit();
    const std::vector<std::pair<int, int>> ranges = {
        {28, 31}, {33, 35}, {37, 37}, {40, 44}, {80, 81}, {274, 274}, {101, 119}, {162, 170}, {257, 257}, {335, 336},
        {488, 488}, {293, 293}, {424, 428}, {438, 438}, {161, 161}, {177, 182}, {143, 145}, {369, 369}, {471, 472},
        {319, 320},
    };
    for (const auto& [from, to] : ranges)
        for (int i = from; i <= to; ++i) EXPECT_FALSE(vmCommandIsStandIn(i)) << "row " << i;
}

}  // namespace
