// The alarm system on two alarm zones side by side: report timelines, ALARM and its spread,
// the exact end, Investigate, the checkpoint words, the line scores, claims and the siren.
#include "enemy/aitest.h"

#include "core/time.h"
#include "enemy/alarmint.h"
#include "enemy/event.h"
#include "enemy/eventai.h"
#include "game/save.h"
#include "lv/lvdesc.h"
#include "sound/musicmode.h"

#include <cmath>
#include <vector>

namespace {

// Fixes the level tick at 1000 and gives the first two pad groups an alarm zone each, so a test
// can work out the exact frame at which a state must change. Setters and reports act at the
// current tick; timeouts show only once frame() has run the service.
class AlarmTest : public AiTest {
protected:
    // Held by the fixture so that the table outlives the test body; TearDown detaches it before
    // the base fixture goes down.
    PadGroup groups_[3]{};

    void SetUp() override {
        AiTest::SetUp();
        // Pads 1001, 1002 in zone 0, 1003, 1004 in zone 1; each zone its own alarm zone, and a
        // third group that holds both (no alarm).
        loadPads(true);
        groups_[0] = {0, ALARM_GROUP_FLAG, 1, {0}};
        groups_[1] = {0, ALARM_GROUP_FLAG, 1, {1}};
        groups_[2] = {0, 0, 2, {0, 1}};
        padGroupsSet(groups_, 3);
        // Set ahead of the two resets below, so whatever they time starts from 1000 and not from
        // where an earlier test stopped.
        gameLevelTicks = 1000;
        eventLevelReset();
        alarmLevelInit();
        musicSetMode(0, 0.0f, 0.0f);
    }
    void TearDown() override {
        padGroupsSet(nullptr, 0);
        AiTest::TearDown();
    }
    void frame(i32 n = 1) {
        // The tick moves before the service runs: the n-th frame after SetUp is served at tick
        // 1000 + n.
        for (i32 i = 0; i < n; ++i) {
            ++gameLevelTicks;
            alarmTick();
        }
    }
    AlarmZone* zone(i32 i) { return alarmGetZone(i); }
    ChrRecord* reporter(i32 slot, f32 x) {
        ChrRecord* c = spawn(slot, x, 0.0f, AIB_RETURN);
        if (!c) return nullptr;
        // The pad has to match the place: a report from x 0 must name pad 0 as the contact, and
        // alarmChrRespond hands on the target's curPad.
        c->curPad = padFindNearest(c->obj->position, 0.0f);
        c->flags3 |= 1u << 24;  // every report counts
        return c;
    }
};

TEST_F(AlarmTest, ZonesComeFromTheFlaggedGroups) {
    // Three groups give two zones because the third lacks ALARM_GROUP_FLAG. Pads 0 and 3 are in
    // that group too, yet their lookups must land on the flagged one.
    ASSERT_EQ(alarmGetZoneCount(), 2);
    EXPECT_EQ(zone(0)->group, 0);
    EXPECT_EQ(zone(1)->group, 1);
    EXPECT_EQ(alarmGetZoneForPad(0, -1), zone(0));
    EXPECT_EQ(alarmGetZoneForPad(3, -1), zone(1));
    EXPECT_EQ(alarmGetGroupForPad(2, -1), 1);
    EXPECT_EQ(alarmGetZoneForPad(-1, -1), nullptr);
    // No pad gives group 0, which is also a real group's number; only the zone lookup's nullptr
    // tells the two apart.
    EXPECT_EQ(alarmGetGroupForPad(-1, -1), 0);
    EXPECT_EQ(alarmIsRaised(nullptr), 0);
    EXPECT_EQ(alarmGetState(nullptr), ALARM_NORMAL);
    // The longest name asked for below has 29 characters, 30 bytes with its closing zero.
    char name[31];
    EXPECT_STREQ(alarmStateName(3, name), "ALARM");
    EXPECT_STREQ(alarmStateName(2, name), "Awaiting confirmation (Reply)");
    EXPECT_STREQ(alarmStateName(9, name), "Unknown?");
}

TEST_F(AlarmTest, AContactThatGoesOnEscalatesAfterASecondAndOneThatStopsDropsBack) {
    ChrRecord* c = reporter(1, 0.0f);
    ASSERT_TRUE(c);
    EXPECT_EQ(alarmReport(c->obj.get(), zone(0)), 0);
    EXPECT_EQ(zone(0)->state, ALARM_CONTACTED);
    EXPECT_EQ(alarmGetContactPad(), 0);
    // Contact begins at tick 1000. The loop renews the report each frame up to tick 1060, where
    // the contact is exactly 60 ticks old and must not have escalated yet.
    for (i32 f = 0; f < 60; ++f) {
        frame();
        alarmReport(c->obj.get(), zone(0));
        ASSERT_EQ(zone(0)->state, ALARM_CONTACTED) << f;
    }
    frame();
    EXPECT_EQ(zone(0)->state, ALARM_AWAITING_REPLY) << "past 1 s with the reporter's speech idle";
    // Awaiting the reply: 4 s later without one the zone investigates.
    frame(241);
    // The wait began at tick 1061 and is now 241 ticks old, one more than the 240 of 4 s.
    EXPECT_EQ(zone(0)->state, ALARM_INVESTIGATE);

    alarmLevelInit();
    alarmReport(c->obj.get(), zone(0));
    frame(3);
    EXPECT_EQ(zone(0)->state, ALARM_NORMAL) << "a contact that stops in the first second";
}

TEST_F(AlarmTest, AlarmSpreadsToItsNeighbourAndEndsExactly600FramesLater) {
    alarmTriggerAtPad(0, nullptr, zone(0));
    EXPECT_EQ(zone(0)->state, ALARM_RAISED);
    EXPECT_EQ(zone(1)->state, ALARM_INVESTIGATE) << "the neighbour investigates";
    EXPECT_EQ(alarmGetEndFrame(), static_cast<i32>(gameLevelTicks) + 600);
    // The states change inside the trigger call, but the music mode follows only with the next
    // alarmTick.
    EXPECT_EQ(musicGetMode(), 0);
    frame();
    EXPECT_EQ(alarmMusicOn(), 1);
    EXPECT_EQ(musicGetMode(), MUSIC_MODE_ALARM);
    const i32 end = alarmGetEndFrame();
    // Stops one tick short of the end: triggered at 1000, the alarm holds through 1599 and must
    // drop in the frame served at 1600.
    while (static_cast<i32>(gameLevelTicks) + 1 < end) {
        frame();
        ASSERT_EQ(zone(0)->state, ALARM_RAISED) << gameLevelTicks;
    }
    frame();
    EXPECT_EQ(static_cast<i32>(gameLevelTicks), end);
    EXPECT_EQ(zone(0)->state, ALARM_NORMAL);
    EXPECT_EQ(zone(1)->state, ALARM_NORMAL) << "investigating for 10 s with no ALARM left";
    frame();
    EXPECT_EQ(alarmMusicOn(), 0);
    EXPECT_EQ(musicGetMode(), 0);
    EXPECT_EQ(alarmGetContactPad(), -1) << "every zone normal: the contact is forgotten";
}

TEST_F(AlarmTest, AnAlarmNeighbourKeepsItsStateAndInvestigateEndsAfterNineSeconds) {
    // The order matters: raising zone 0 second would push its neighbour to INVESTIGATE, as the
    // test above shows, were zone 1 not in ALARM already.
    alarmSetState(zone(1), ALARM_RAISED);
    alarmSetState(zone(0), ALARM_RAISED);
    EXPECT_EQ(zone(1)->state, ALARM_RAISED);
    alarmLevelInit();
    alarmSetState(zone(1), ALARM_INVESTIGATE);
    // 535 ticks is under the 540 of 9 s; the ten frames after it bring the age to 545.
    frame(535);
    EXPECT_EQ(zone(1)->state, ALARM_INVESTIGATE);
    frame(10);
    EXPECT_EQ(zone(1)->state, ALARM_NORMAL) << "past 9 s";
    // Never while some zone is in ALARM.
    zone(0)->flags |= ALARM_KEEP_ALIVE;
    alarmSetState(zone(0), ALARM_RAISED);
    alarmSetState(zone(1), ALARM_INVESTIGATE);
    // Longer than both the 600 ticks of an alarm and the 540 of an investigation, so neither zone
    // is merely waiting for its time to run out.
    frame(700);
    EXPECT_EQ(zone(0)->state, ALARM_RAISED) << "kept alive";
    EXPECT_EQ(zone(1)->state, ALARM_INVESTIGATE);
}

TEST_F(AlarmTest, OnlyTheAlarmsPlayerRaisesAndSwitchedOffZonesStayDown) {
    ChrRecord* c = reporter(1, 0.0f);
    ASSERT_TRUE(c);
    alarmRaiseByObject(zone(0), c->obj.get());
    EXPECT_EQ(zone(0)->state, ALARM_NORMAL);
    alarmZoneDisable(0);
    // Comparing with the whole mask demands all three bits; a test for non-zero would pass with
    // just one of them set.
    EXPECT_EQ(zone(0)->flags & 0x13u, 0x13u);
    EXPECT_EQ(alarmChrMayReport(c->obj.get(), zone(0)), 0);
    alarmZoneEnable(0);
    EXPECT_EQ(zone(0)->flags & 0x13u, 0u);
    EXPECT_EQ(alarmChrMayReport(c->obj.get(), zone(0)), 1);
    alarmZoneSilence(7, 0);  // no such group: nothing
    alarmZoneSilence(1, 0);
    // 0x52 is 0x40, 0x10 and 0x02: silencing shares two bits with disabling but leaves 0x01 clear.
    EXPECT_EQ(zone(1)->flags, 0x52u);
}

TEST_F(AlarmTest, ACheckpointKeepsOnlyTheFlagWords) {
    zone(0)->flags = ALARM_OFF | ALARM_NO_SIREN;
    zone(1)->flags = ALARM_SILENT;
    alarmSetState(zone(0), ALARM_RAISED);
    std::vector<u8> buf(64);
    SaveContext save{1, buf.data(), 0, 64};
    alarmSave(&save);
    EXPECT_EQ(save.cursor - buf.data(), 8) << "one word per zone, no header";
    // Wipes the live flags between save and restore, so the values found afterwards can only have
    // come from the buffer.
    alarmLevelInit();
    EXPECT_EQ(zone(0)->flags, 0u);
    SaveContext restore{0, buf.data(), 8, 8};  // the section: what the save wrote
    alarmSave(&restore);
    EXPECT_EQ(zone(0)->flags, ALARM_OFF | ALARM_NO_SIREN);
    EXPECT_EQ(zone(1)->flags, ALARM_SILENT);
    // The zone was in ALARM when it was saved; a restore brings back its flags and not its state.
    EXPECT_EQ(zone(0)->state, ALARM_NORMAL);
}

TEST_F(AlarmTest, LineScoresAsATable) {
    // Each row is a key, who speaks and the line. Key -1 stands for any zone but not for codes
    // such as -3, which fall to the -2 row.
    const AlarmResponse rows[] = {
        {-1, -1, 100},  // any zone, the speaker
        {0, -1, 200},   // zone group 0, the speaker
        {-2, -1, 300},  // any code
        {0, 5, 400},    // zone 0, character definition 5
        {-4, -1, 500},
    };
    struct Case { i32 key, who, want; };
    // Zone 1 with definition 5 gets -1: the wildcard row is for the speaker alone, and the row for
    // definition 5 is tied to zone 0.
    const Case cases[] = {
        {0, -1, 200}, {1, -1, 100}, {0, 5, 400}, {1, 5, -1}, {-3, -1, 300}, {-7, 7, -1},
    };
    // Scores contain a random part, so each case is asked 20 times and must give the same line
    // each time.
    for (const Case& k : cases)
        for (int rep = 0; rep < 20; ++rep) EXPECT_EQ(alarmPickLineFrom(rows, 5, k.key, k.who), k.want) << k.key << " " << k.who;
    // A wildcard row's 1 + trunc(10r) never beats a key row's 11.
    const AlarmResponse one[] = {{-1, -1, 1}};
    EXPECT_EQ(alarmPickLineFrom(one, 1, 3, -1), 1);
    EXPECT_EQ(alarmPickLineFrom(nullptr, 0, 3, -1), -1);
}

TEST_F(AlarmTest, ClaimsGoBackWhenTheClaimerLeavesItsBehaviour) {
    ChrRecord* c = spawn(1, 0.0f, 0.0f, AIB_WAIT_BELOW);
    ASSERT_TRUE(c);
    AlarmEntryCacheSlot* s = &alarmEntryCache()[0];
    // The cache slot is filled by hand with two unclaimed pads, so the weights below can be
    // followed exactly.
    s->inUse = 1;
    s->list.count = 2;
    s->list.pads[0] = 0, s->list.pads[1] = 1;
    s->list.claims[0] = s->list.claims[1] = -1;
    s->list.weights[0] = 0.5f, s->list.weights[1] = 0.2f;
    const i32 best = alarmListPickBest(&s->list, c->obj.get());
    ASSERT_EQ(best, 1) << "the lowest weight";
    alarmListClaim(&s->list, best, c->slot);
    // The claimed pad gains 1.0 (0.2 to 1.2) and its neighbour 0.4 (0.5 to 0.9), which steers the
    // next pick away from both.
    EXPECT_FLOAT_EQ(s->list.weights[1], 1.2f);
    EXPECT_FLOAT_EQ(s->list.weights[0], 0.9f) << "a listed neighbour +0.4";
    frame();
    EXPECT_EQ(s->list.claims[1], c->slot) << "still waiting below";
    // Both mask words are overwritten so that no trace of the waiting behaviour remains; the next
    // alarmTick then takes the claim back.
    c->behaviour[0] = aiMask(AIB_RETURN).lo, c->behaviour[1] = 0;
    frame();
    EXPECT_EQ(s->list.claims[1], -1);
    EXPECT_FLOAT_EQ(s->list.weights[1], 0.2f);
    EXPECT_FLOAT_EQ(s->list.weights[0], 0.5f);
    EXPECT_EQ(s->inUse, 0u) << "no live claim: the slot is freed";
}

TEST_F(AlarmTest, ForcedSirenFadesInAndOut) {
    alarmSetForcedSiren(1);
    frame();
    EXPECT_NEAR(alarmSirenLevel(0), 0.2f, 1e-6f);
    // At 0.2 a frame, eleven frames would come to 2.2 without the upper limit.
    frame(10);
    EXPECT_NEAR(alarmSirenLevel(0), 1.0f, 1e-6f) << "at most 1.0";
    alarmSetForcedSiren(0);
    frame();
    EXPECT_NEAR(alarmSirenLevel(0), 0.97f, 1e-5f);
    // Falling by 0.03 a frame, 0.97 is used up within 33 frames. The level must then be exactly 0,
    // with the voice given up.
    frame(40);
    EXPECT_EQ(alarmSirenLevel(0), 0.0f);
    EXPECT_EQ(alarmSirenVoice(0), 0xFFFFFFFFu);
}

TEST_F(AlarmTest, RespondWithoutAGroupPadUsesTheLastContact) {
    // A hunter that answers a zone whose group has no pad, and may not go to the contact pad.
    ChrRecord* c = reporter(1, 0.0f);
    ChrRecord* t = reporter(2, 4.0f);
    ASSERT_TRUE(c && t);
    c->target = t->obj.get();
    EXPECT_EQ(alarmChrRespond(c->obj.get()), 1) << "a character target: its pad and place";
    EXPECT_EQ(aiEventCallOf(c->slot)->kind, AIEV_POINT_OF_INTEREST);
    EXPECT_EQ(aiEventCallOf(c->slot)->pad, t->curPad);
    t->curPad = -1;
    // The call's kind and pad still hold the first answer, so only the count can show whether a
    // second one was set.
    const i32 before = aiEventCallOf(c->slot)->count;
    EXPECT_EQ(alarmChrRespond(c->obj.get()), 0);
    EXPECT_EQ(aiEventCallOf(c->slot)->count, before) << "no pad: nothing set";
}

TEST_F(AlarmTest, SearchWeightsOfCoincidentPadsAreZero) {
    // Pads 0 and 1 on one spot: the direction from one to the other is no direction.
    datakit::PadFileDesc f;
    for (int i = 0; i < 3; ++i) {
        datakit::PadDesc p;
        // Indexes 0 and 1 share x 0 and only index 2 stands at x 4; the links below make the
        // coincident pair the way from pad 0 to pad 2.
        p.id = 1001 + i, p.x = i == 2 ? 4.0f : 0.0f, p.flags = 1 | PAD_FLAG_INLIFT;
        f.main.push_back(p);
    }
    f.links = {{0, 1001, 1002}, {0, 1002, 1003}};
    const std::vector<uint8_t> image = datakit::writePadFile(f);
    ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
    padBuildLevel();
    alarmSearchListBuild(0);
    const AlarmPadList* l = alarmSearchList();
    ASSERT_GE(l->count, 1);
    // Normalising a zero-length direction divides 0 by 0, and the NaN would spoil any ordering by
    // weight, since comparisons with it are false.
    for (i32 i = 0; i < l->count; ++i) EXPECT_FALSE(std::isnan(l->weights[i])) << i;
    EXPECT_EQ(l->pads[0], 2);
    EXPECT_EQ(l->weights[0], 0.0f);
}

}  // namespace
