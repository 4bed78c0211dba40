// Script cutscenes without a level: the begin command's participant list, the start and its
// deadline, the end, the queries, the script camera's commands and the speech queues.
#include "vmtest.h"

#include "camera/camera.h"
#include "camera/camzone.h"
#include "sound/sounddefs.h"

#include <cmath>
#include "vm/vmcutscene.h"
#include "vm/vmint.h"

namespace {

// Marker words inside a participant list, not participants themselves. Tags after TAKEN get their
// taken field set, and tags after REQUIRED are optional, so a list without that marker holds
// required participants only.
constexpr u32 TAKEN = 0x2E2E2E2E, REQUIRED = 0x3D3D3D3D;

// Shares the script builder and the view of the one cutscene state. begin() puts the word count in
// front of the words because command 71 pops the count first. With end set to false command 72 is
// left out, so the cutscene stays open until the script is freed.
class Cutscenes : public VmFixture {
protected:
    // A script that begins a cutscene with these words (in pop order) and then ends it.
    u32 begin(std::vector<u32> words, bool end = true) {
        std::vector<u32> args{static_cast<u32>(words.size())};
        args.insert(args.end(), words.begin(), words.end());
        ScriptBuilder b;
        b.cmdArgs(71, args);
        if (end) b.cmd(72);
        b.push(7).op(OP_END);
        return start(b);
    }
    static const VmCutsceneState& cs() { return *vmCutsceneState(); }
};

// The first script stops in its wait right after command 71, which keeps the cutscene open while
// the second script tries to begin its own.
TEST_F(Cutscenes, ASecondBeginFailsAndTheFirstKeepsRunning) {
    EXPECT_EQ(vmSinceLastCutscene(5.0f), 1u) << "the last end lies 1000 ticks back";
    const u32 first = begin({REQUIRED, 0x41414141});  // an optional participant that is absent
    vmRun(first);
    ASSERT_EQ(state(first), VM_WAIT_CUTSCENE_READY);
    EXPECT_EQ(cs().script, first);
    EXPECT_EQ(vmIsCutsceneRunning(), 1u);
    EXPECT_EQ(vmCutsceneStarting(), 1u);
    EXPECT_EQ(vmIsTagInCutscene(0x41414141), 1u);

    // No marker here: were this list accepted, both tags would be required and would show up in
    // the tag query below.
    const u32 second = begin({0x42424242, 0x43434343});
    vmRun(second);
    EXPECT_TRUE(vmHasFailed(second));
    EXPECT_EQ(vmLookup(second)->sp, 0) << "its two words are dropped";
    EXPECT_EQ(cs().script, first);
    EXPECT_EQ(vmIsTagInCutscene(0x42424242), 0u);

    // The absent optional participant does not hold the start: the first wait test ends it.
    EXPECT_EQ(vmUpdateWait(first), 1);
    // Ending the wait only finishes the starting phase; the cutscene itself runs on until the
    // script reaches command 72.
    EXPECT_EQ(vmCutsceneStarting(), 0u);
    gameLevelTicks = 100;
    vmRun(first);  // command 72 ends it
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_EQ(cs().lastEnd, 100);
    EXPECT_EQ(vmLookup(first)->messagePriority, 2);
    // The end was at tick 100 and 5 seconds are 300 ticks, so 399 is one tick short and 400 is the
    // first tick that counts as long enough ago.
    gameLevelTicks = 399;
    EXPECT_EQ(vmSinceLastCutscene(5.0f), 0u);
    gameLevelTicks = 400;
    EXPECT_EQ(vmSinceLastCutscene(5.0f), 1u);
}

// The words come out as tags 0, 1, 2, the marker, tag 3, tag 0 again, then 4 to 20. The marker and
// the duplicate use no row, so row 3 holds tag 3 and row 19 holds 0x50000013.
TEST_F(Cutscenes, TheListTakesTwentyTagsSkipsMarkersAndDuplicatesAndDropsTheRest) {
    std::vector<u32> words;
    for (u32 i = 0; i < 21; ++i) words.push_back(0x50000000u + i);
    words.insert(words.begin() + 3, TAKEN);
    words.insert(words.begin() + 5, 0x50000000u);  // a duplicate
    const u32 id = begin(words, false);
    vmRun(id);
    ASSERT_EQ(cs().count, 20);
    // Tag 0 comes a second time after the marker, yet its row keeps the value from its first
    // appearance.
    EXPECT_EQ(cs().rows[0].taken, 0u);
    EXPECT_EQ(cs().rows[2].taken, 0u);
    EXPECT_EQ(cs().rows[3].taken, 1u) << "the marker takes those after it";
    EXPECT_EQ(cs().rows[19].tag, 0x50000013u);
    EXPECT_EQ(vmLookup(id)->sp, 0) << "the 21st tag is dropped";
    // The script has no command 72, so vmFree alone has to close the cutscene.
    vmFree(id);
    EXPECT_EQ(vmIsCutsceneRunning(), 0u) << "freeing the script ends its cutscene";
}

// The frame holds a single tag under the count. The command must stop when the frame is empty
// instead of counting down from 2^31 - 1, and running short is not a failure.
TEST_F(Cutscenes, AHugeCountDropsOnlyWhatTheFrameHolds) {
    const u32 id = start(ScriptBuilder().push(0x41414141).push(0x7FFFFFFF).op(OP_CMD, {71}).push(9).op(OP_END));
    vmRun(id);
    EXPECT_EQ(cs().count, 1);
    EXPECT_FALSE(vmHasFailed(id));
}

// The tag has no marker before it, so it is required. The deadline tick itself still waits: at 200
// the test returns 0, and only 201 fails the script, which also closes the cutscene and empties
// its list.
TEST_F(Cutscenes, ARequiredAbsentParticipantFailsAtTheDeadline) {
    const u32 id = begin({0x41414141});
    vmRun(id);
    gameLevelTicks = 200;
    EXPECT_EQ(vmUpdateWait(id), 0);
    gameLevelTicks = 201;
    vmUpdateWait(id);
    EXPECT_TRUE(vmHasFailed(id));
    EXPECT_EQ(vmIsCutsceneRunning(), 0u);
    EXPECT_EQ(cs().count, 0);
}

// The first run stops in the wait of command 71, so commands 120 and 121 take effect only in the
// second run.
TEST_F(Cutscenes, FlagsOfTheCutsceneScriptOnly) {
    const u32 id = start(ScriptBuilder().cmd(71, {0}).cmd(120, {6}).cmd(121, {40}).op(OP_END));
    vmRun(id);
    vmUpdateWait(id);
    EXPECT_EQ(vmIsBlockingCutscene(), 0u);
    vmRun(id);
    // The argument 6 is masked to its two lowest bits: 6 & 3 = 2.
    EXPECT_EQ(cs().flags, 2u) << "only bits 1 and 2";
    EXPECT_EQ(vmIsBlockingCutscene(), 1u);
    EXPECT_EQ(cs().doubleStandAnim, 40u);
    // This script does not own the cutscene, so its argument 1 must not replace the stored 2.
    const u32 other = start(ScriptBuilder().cmd(120, {1}).op(OP_END));
    vmRun(other);
    EXPECT_EQ(cs().flags, 2u);
}

// The progress is read from the script that owns the cutscene, so the test writes that script's
// fields directly. With 3, 2 and 4 the result matches 3 * 2 / 4 = 1.5; a third value of zero must
// give 0 rather than a division by zero.
TEST_F(Cutscenes, ProgressIsZeroWithoutADivisor) {
    const u32 id = start(ScriptBuilder().cmd(71, {0}).op(OP_END));
    vmRun(id);
    lvVm* vm = vmLookup(id);
    vm->progress[0] = 3.0f;
    vm->progress[1] = 2.0f;
    vm->progress[2] = 0.0f;
    EXPECT_EQ(vmCutsceneProgress(), 0.0f);
    vm->progress[2] = INFINITY;
    EXPECT_EQ(vmCutsceneProgress(), 0.0f);
    vm->progress[2] = 4.0f;
    EXPECT_FLOAT_EQ(vmCutsceneProgress(), 1.5f);
}

TEST_F(Cutscenes, CameraPathsTakeFifteenPointsAndDropTheRest) {
    const u32 cut = start(ScriptBuilder().cmd(71, {0}).op(OP_END));
    vmRun(cut);
    vmUpdateWait(cut);
    struct Case {
        u32 n;
        // The count n goes down by 3 for each point while each point takes 7 words. So n = 9 makes
        // 3 points out of 21 words, and with 23 words on the frame 2 are left over.
        i32 words;     // on the frame after n
        i32 segKeys;   // points used
        i32 left;      // words left on the frame
    };
    // The stack holds 100 words: 15 points and the 5 dropped after them cannot all be there, and
    // an empty frame ends the dropping.
    const Case cases[] = {{9, 21, 3, 0}, {9, 23, 3, 2}, {50, 99, 15, 0}, {0, 2, 0, 2}, {2, 2, 0, 0},
                          {0xFFFFFFFFu, 5, 15, 0}};
    for (const Case& c : cases) {
        lvVm* vm = vmLookup(cut);
        vm->sp = 0;
        vm->base = 0;
        // Pushed in falling order so that 1.0 ends up on top of the floats and is the first one
        // popped after n.
        for (i32 i = 0; i < c.words; ++i) vmPushFloat(vm, static_cast<f32>(c.words - i));
        vmPush(vm, c.n);
        // Calling the row's function directly lets each case lay out its own frame on the same
        // script, which has to own the cutscene for the path to be built.
        g_vmCommands[95].fn.get()(vm);
        EXPECT_EQ(vm->sp, c.left) << "n " << c.n;
        EXPECT_EQ(vmGetState(vm), VM_WAIT_CAMERA_APPLIED);
        const CameraSetup* s = vmScriptCameraSetup(0);
        EXPECT_EQ(s->mode, 17u);
        EXPECT_EQ(s->flags, 0xC00u);
        const CamTrackSegment* seg = reinterpret_cast<const CamTrackSegment*>(s->table.get());
        ASSERT_NE(seg, nullptr);
        EXPECT_EQ(seg->keyCount, c.segKeys);
        if (c.segKeys) {
            EXPECT_EQ(s->point[0].x, 1.0f) << "the first popped float";
        }
        // The command has left the script waiting for the camera; resetting it makes the state
        // check of the next case prove something again.
        vmSetState(vm, VM_STATE_RUNNING);
    }
    // Another script only loses its words and goes on.
    const u32 other = start(ScriptBuilder().pushFloat(1).pushFloat(2).pushFloat(3).push(3).op(OP_CMD, {95}).push(5).op(OP_END));
    vmRun(other);
    EXPECT_EQ(state(other), VM_STATE_FINISHED);
}

// The published list has two zones, so index 2 is one past the end. Neither it nor -1 may disturb
// what index 1 copied or make the script wait.
TEST_F(Cutscenes, AZoneListCopiesAtMostFourPairsAndAnIndexOutsideDoesNothing) {
    static CameraSetup zones[2];
    std::memset(zones, 0, sizeof zones);
    zones[1].partCount = 9;  // more than a set-up holds
    for (i32 i = 0; i < 4; ++i) zones[1].parts[i][0] = static_cast<u8>(10 + i);
    camZonePublish(zones, 2, nullptr, 0);
    const u32 cut = start(ScriptBuilder().cmd(71, {0}).cmd(96, {1}).cmd(96, {2}).cmd(96, {-1}).op(OP_END));
    vmRun(cut);
    vmUpdateWait(cut);
    vmRun(cut);
    const CameraSetup* s = vmScriptCameraSetup(0);
    // The zone claims 9 parts; the copy is cut to the 4 a set-up has room for, the last of which
    // starts with 10 + 3 = 13.
    EXPECT_EQ(s->partCount, 4);
    EXPECT_EQ(s->parts[3][0], 13);
    EXPECT_EQ(state(cut), VM_STATE_FINISHED);
    // The zone list is global, so it is withdrawn before other tests run.
    camZonePublish(nullptr, 0, nullptr, 0);
}

// The six floats fill the point and then the look position in pop order, so 3.0 is the point's z
// and 4.0 the look's x.
TEST_F(Cutscenes, WithoutAPlayerTheSetUpWaitKeepsWaiting) {
    const u32 id = start(ScriptBuilder().cmd(71, {0}).cmd(93, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}).op(OP_END));
    vmRun(id);
    vmUpdateWait(id);
    vmRun(id);
    ASSERT_EQ(state(id), VM_WAIT_CAMERA_APPLIED);
    const CameraSetup* s = vmScriptCameraSetup(0);
    EXPECT_EQ(s->mode, 3u);
    EXPECT_EQ(s->point[0].z, 3.0f);
    EXPECT_EQ(s->look[0].x, 4.0f);
    for (i32 i = 0; i < 3; ++i) EXPECT_EQ(vmUpdateWait(id), 0);
}

TEST_F(Cutscenes, SpeechQueuesBelongToTheirScript) {
    const u32 a = start(ScriptBuilder().op(OP_END)), b = start(ScriptBuilder().op(OP_END));
    const u32 c = start(ScriptBuilder().op(OP_END));
    VmSpeechQueue* qa = vmSpeechQueueAlloc(a);
    ASSERT_NE(qa, nullptr);
    // One record is still free at this moment, so the refusal comes from the script already having
    // one and not from a lack of records.
    EXPECT_EQ(vmSpeechQueueAlloc(a), nullptr) << "one per script";
    ASSERT_NE(vmSpeechQueueAlloc(b), nullptr);
    EXPECT_EQ(vmSpeechQueueAlloc(c), nullptr) << "two records";
    const u32 saved = g_soundDefs[100].flags;
    g_soundDefs[100].flags |= SOUNDDEF_SPEECH;
    EXPECT_EQ(vmSpeechQueueAdd(a, qa, 100), 1);
    EXPECT_EQ(vmSpeechQueueAdd(b, qa, 100), 0) << "not its record";
    g_soundDefs[101].flags &= ~SOUNDDEF_SPEECH;
    EXPECT_EQ(vmSpeechQueueAdd(a, qa, 101), 0) << "not a speech sound";
    // SOUND_DEF_COUNT is one past the last sound and must be refused before it is used as an
    // index.
    EXPECT_EQ(vmSpeechQueueAdd(a, qa, SOUND_DEF_COUNT), 0);
    // One sound is already queued, so these 24 make 25 attempts in all; those beyond 20 are
    // dropped.
    for (i32 i = 1; i < 25; ++i) vmSpeechQueueAdd(a, qa, 100);
    EXPECT_EQ(qa->count, 20);
    EXPECT_EQ(vmSpeechQueueDone(qa), 0u);
    // The queue is attached to its script by hand before the script is freed. An owner of 0 marks
    // the record as free, which is why script c can get one afterwards.
    vmLookup(a)->speechQueue = qa;
    vmFree(a);
    EXPECT_EQ(qa->owner, 0u) << "freed with its script";
    ASSERT_NE(vmSpeechQueueAlloc(c), nullptr);
    g_soundDefs[100].flags = saved;
}

}  // namespace

namespace {

// The rows are looked up after vmCommandsInit, and no script has to run for this, so the test
// needs no fixture.
TEST(CutsceneRows, NoRowOfTheCutsceneCameraAndScreenCommandsIsAStandIn) {
    vmCommandsInit();
    for (int row : {71, 72, 75, 76, 120, 121, 122, 93, 94, 95, 96, 100, 150, 151, 152, 153, 276, 277, 73, 74, 275})
        EXPECT_FALSE(vmCommandIsStandIn(row)) << "row " << row;
}

}  // namespace
