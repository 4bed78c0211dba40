// Noticeable events, the alarm and the rats on the sample level, headless: a noise reaches
// the guard, a trigger raises the first rooms' alarm zone with its siren and music, the alarm
// ends 600 frames after the contact, and the rats watch a noise, flee it and wander again.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "enemy/eventai.h"
#include "enemy/q7alarm.h"
#include "props/flock.h"
#include "props/prop.h"
#include "sound/musicmode.h"
#include "world/pad.h"

#include <cmath>
#include <set>

namespace {

class EventSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
};

TEST_F(EventSampleLevel, ANoiseReachesTheGuardAndTheAlarmRaisesAndEnds) {
    startLevel(setupFor(10));
    ChrRecord* guard = &chrRecords()[1];
    ASSERT_NE(guard->obj.get(), nullptr);
    runFrames(300);  // home at its pad
    // A guard that listens: handed to its (empty) script.
    const AiBehaviourMask m = aiMask(AIB_RUN_SCRIPTS);
    guard->behaviour[0] = guard->pendingBehaviour[0] = m.lo;
    guard->behaviour[1] = guard->pendingBehaviour[1] = m.hi;
    const PropRecord* g = guard->obj.get();

    const Vector3 noise = {12.0f, 1.0f, 5.0f};  // in the second room, 5 from the guard
    const i32 before = eventDeliveryNote(guard->slot)->count;
    eventPost(EVENT_NONE, &noise, -1, 0x2, 10.0f, 1.0f);
    runFrames(1);
    EXPECT_EQ(eventDeliveryNote(guard->slot)->count, before + 1) << "message 2005 sent";
    EXPECT_EQ(eventDeliveryNote(guard->slot)->kind, 0x2u);
    runFrames(1);
    EXPECT_EQ(eventDeliveryNote(guard->slot)->count, before + 1) << "once";
    EXPECT_GT(std::hypot(g->position[0] - noise.x, g->position[2] - noise.z), 1.0f);

    // The alarm zone over the first two rooms, raised at pad 1002 as an alarm switch will.
    ASSERT_EQ(alarmGetZoneCount(), 2);  // and the far end's
    const i32 pad = padFindIndexById(1002);
    AlarmZone* zone = alarmGetZoneForPad(pad, -1);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(alarmGetZoneForPad(padFindIndexById(1007), -1), nullptr) << "the hall is no alarm zone";
    alarmTriggerAtPad(pad, nullptr, zone);
    const i32 raised = static_cast<i32>(gameLevelTicks);
    EXPECT_EQ(alarmGetState(zone), ALARM_RAISED);
    EXPECT_EQ(alarmGetContactPad(), pad);
    runFrames(5);
    EXPECT_GT(alarmSirenLevel(0), 0.0f) << "the ALARM siren in the player's zone";
    EXPECT_EQ(alarmMusicOn(), 1);
    EXPECT_EQ(musicGetMode(), MUSIC_MODE_ALARM);
    // The people of the level go back to their posts: done with the alarm, the zone falls quiet.
    const AiBehaviourMask post = aiMask(AIB_GUARD_POST);
    for (i32 s = 1; s < chrRecordCount(); ++s) {
        ChrRecord* c = &chrRecords()[s];
        if (!c->obj || !(c->behaviour[0] | c->behaviour[1])) continue;
        c->behaviour[0] = c->pendingBehaviour[0] = post.lo;
        c->behaviour[1] = c->pendingBehaviour[1] = post.hi;
    }
    i32 ended = -1, lastEnd = alarmGetEndFrame();
    for (i32 f = 0; f < 900 && ended < 0; ++f) {
        runFrames(1);
        if (alarmGetState(zone) == ALARM_NORMAL) ended = static_cast<i32>(gameLevelTicks);
        else lastEnd = alarmGetEndFrame();
    }
    EXPECT_GE(lastEnd - raised, ALARM_END_FRAMES);
    EXPECT_EQ(ended, lastEnd) << "600 frames after the last contact";
    runFrames(40);
    EXPECT_EQ(alarmMusicOn(), 0);
    EXPECT_EQ(musicGetMode(), 0);
    EXPECT_EQ(alarmSirenLevel(0), 0.0f) << "faded out";
}

TEST_F(EventSampleLevel, TheRatsWatchANoiseFleeItAndWanderAgain) {
    startLevel(setupFor(10));
    ASSERT_EQ(flockCount(), 2) << "one creature per flock row";
    runFrames(30);
    for (i32 i = 0; i < 2; ++i) EXPECT_EQ(flockAgentAt(i)->state, FLOCK_WANDER) << i;
    PropRecord* rat = flockAgentAt(0)->prop.get();
    ASSERT_NE(rat, nullptr);
    const Vector3 noise = {rat->position[0] + 1.0f, rat->position[1], rat->position[2] - 1.0f};
    eventPost(EVENT_NONE, &noise, -1, 0x2, 10.0f, 6.0f);
    std::set<i32> seen;
    f32 fled = 0.0f;
    for (i32 f = 0; f < 600; ++f) {
        runFrames(1);
        const i32 s = flockAgentAt(0)->state;
        seen.insert(s);
        if (s == FLOCK_FLEE)
            fled = std::fmax(fled, std::hypot(rat->position[0] - noise.x, rat->position[2] - noise.z));
    }
    EXPECT_TRUE(seen.count(FLOCK_ALERT)) << "watched it";
    EXPECT_TRUE(seen.count(FLOCK_FLEE)) << "fled it";
    EXPECT_GT(fled, std::sqrt(2.0f)) << "away from the noise";
    EXPECT_EQ(flockAgentAt(0)->state, FLOCK_WANDER) << "the noise gone, wandering again";
}

// A noise between the rat and the room's middle drives it towards the back wall (z = 10):
// the wall stops it, whatever the steering makes of it.
TEST_F(EventSampleLevel, AFleeingRatStopsAtTheWall) {
    startLevel(setupFor(10));
    runFrames(30);
    PropRecord* rat = flockAgentAt(0)->prop.get();
    ASSERT_NE(rat, nullptr);
    const Vector3 noise = {rat->position[0], rat->position[1], rat->position[2] - 0.8f};
    eventPost(EVENT_NONE, &noise, -1, 0x2, 10.0f, 6.0f);
    f32 deepest = 0.0f;
    for (i32 f = 0; f < 400; ++f) {
        runFrames(1);
        deepest = std::fmax(deepest, rat->position[2]);
    }
    EXPECT_LT(deepest, 10.0f) << "through the back wall";
}

}  // namespace
