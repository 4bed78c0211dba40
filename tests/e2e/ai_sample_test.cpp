// The sample level's people run the AI frame: both start by going home to their guard pads,
// turning towards them and walking on their animations' root motion; both turn on the spot to
// face the way their pads face and stand there.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/mathutil.h"
#include "enemy/aicore.h"
#include "enemy/ai.h"
#include "enemy/aihelpers.h"
#include "enemy/aipopulation.h"
#include "enemy/spawngen.h"
#include "enemy/q7alarm.h"
#include "mkdata/sample_mission.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>

namespace {

class AiSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
};

f32 flatDistance(const PropRecord* o, const PadRecord* p) {
    return std::hypot(o->position[0] - p->x, o->position[2] - p->z);
}

TEST_F(AiSampleLevel, PeopleWalkHomeOnTheirAnimationsAndStandAtTheirPads) {
    startLevel(setupFor(10));
    ASSERT_EQ(aiSlotCount(), 7) << "the characters of the level's definitions";
    ChrRecord* guard = &chrRecords()[1];
    ChrRecord* porter = &chrRecords()[2];
    const PropRecord* g = guard->obj.get();
    const PropRecord* p = porter->obj.get();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(p, nullptr);
    const PadRecord* gPad = padFindById(1005);
    const PadRecord* pPad = padFindById(1006);
    ASSERT_NE(gPad, nullptr);
    ASSERT_NE(pPad, nullptr);
    const f32 gStart = flatDistance(g, gPad), pStart = flatDistance(p, pPad);
    const f32 towards =
        std::atan2(gPad->x - g->position[0], gPad->z - g->position[2]) * 57.295776f;

    bool walked = false;
    for (int f = 0; f < 600; ++f) {
        runFrames(1);
        // Set up at their run speed, which the return only raises to the walk speed: they
        // go home on the run (73) unless asked slower (patrol walk 547, walk 78).
        const u32 a = g->model->trackA.animId;
        walked |= a == 547 || a == 78 || a == 73;
        if (f == 60) {
            // Turned towards the pads and on the way.
            EXPECT_NEAR(std::fabs(mathAngleDiffDeg(g->yaw, towards)), 0.0f, 15.0f);
            EXPECT_LT(flatDistance(g, gPad), gStart - 0.5f);
            EXPECT_LT(flatDistance(p, pPad), pStart - 0.5f);
        }
    }
    EXPECT_TRUE(walked);

    for (const ChrRecord* c : {guard, porter}) {
        const PropRecord* o = c->obj.get();
        const PadRecord* pad = c == guard ? gPad : pPad;
        EXPECT_TRUE(aiBehaviourIs(c, AIB_RETURN));
        EXPECT_LT(flatDistance(o, pad), 0.45f) << c->slot;
        EXPECT_NEAR(o->position[1], pad->y, 0.01f) << c->slot;
        EXPECT_NEAR(std::fabs(mathAngleDiffDeg(o->yaw2, pad->angle)), 0.0f, 1.0f) << c->slot;
        EXPECT_TRUE(c->moveMode & CHR_MOVE_STANDING) << c->slot;
        EXPECT_EQ(o->model->trackA.animId, 54u) << "standing: " << c->slot;
        EXPECT_NEAR(c->speedNow, 0.0f, 1e-6f);
    }
}

// On their first frame the level's people start active or dormant as their definitions say:
// the lookout without a start mark waits dormant with his return kept, the guard on the ledge's
// gallery's lip drops to the storehall's floor below and stands there; the tags find each, and
// a removal moves the last of the active list into the gap.
TEST_F(AiSampleLevel, PeopleStartActiveOrDormantAndTheLedgeGuardDropsToTheFloor) {
    startLevel(setupFor(10));
    runFrames(2);
    PropRecord* guard = chrFindByTag(21);
    PropRecord* lookout = chrFindByTag(mkdata::SAMPLE_TAG_LOOKOUT);
    PropRecord* ledge = chrFindByTag(mkdata::SAMPLE_TAG_LEDGE);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(lookout, nullptr);
    ASSERT_NE(ledge, nullptr);
    const auto listed = [](const PropRecord* o) {
        for (i32 i = 0; i < aiActiveCount(); ++i)
            if (aiActiveAt(i)->obj.get() == o) return i;
        return -1;
    };
    EXPECT_GE(listed(guard), 0) << "the start mark: active";
    EXPECT_GE(listed(ledge), 0);
    EXPECT_EQ(listed(lookout), -1) << "no mark: dormant";
    const ChrRecord* lc = chrRecordOf(lookout);
    EXPECT_TRUE(aiBehaviourIs(lc, AIB_DORMANT));
    EXPECT_EQ(aiWord(lc->savedBehaviour), aiBit(AIB_RETURN)) << "the default waits as the saved behaviour";

    // The ledge guard fell from its pad's height (the pad keeps it: no snapping to the floor).
    const PadRecord* lip = padFindById(mkdata::SAMPLE_PAD_LEDGE_LIP);
    ASSERT_NE(lip, nullptr);
    ChrRecord* jc = chrRecordOf(ledge);
    EXPECT_GT(ledge->position[1], lip->y - 0.5f) << "still falling on its second frame";
    bool fell = (jc->moveMode & CHR_MOVE_FALLING) != 0;
    for (int f = 0; f < 120 && (jc->moveMode & CHR_MOVE_FALLING); ++f) runFrames(1);
    EXPECT_TRUE(fell);
    EXPECT_FALSE(jc->moveMode & CHR_MOVE_FALLING) << "landed";
    EXPECT_NEAR(ledge->position[1], mkdata::SAMPLE_CORRIDOR_MIN[1], 0.05f) << "on the storehall's floor";
    EXPECT_LT(std::hypot(ledge->position[0] - lip->x, ledge->position[2] - lip->z), 0.5f) << "below its pad";
    EXPECT_EQ(jc->curPad, padFindIndexById(mkdata::SAMPLE_PAD_LEDGE_FOOT)) << "at its guard pad below";

    // A removal moves the last of the active list into the removed one's place.
    const i32 n = aiActiveCount();
    const i32 at = listed(guard);
    const ChrRecord* last = aiActiveAt(n - 1);
    ASSERT_NE(last->obj.get(), guard);
    chrRemove(guard);
    EXPECT_EQ(aiActiveCount(), n - 1);
    EXPECT_EQ(aiActiveAt(at), last);
    EXPECT_EQ(chrFindByTag(21), nullptr);
    EXPECT_EQ(chrFindByTag(mkdata::SAMPLE_TAG_LEDGE), ledge);
}

// The level's definitions are its generators: each places its first character at the level's
// start and counts it; the yard's guard may make two in all, so a second comes at once when the
// first has gone, and no third; the hall's relief waits for the level's flag 20.
TEST_F(AiSampleLevel, TheGeneratorsPlaceTheLevelsPeopleAndMakeAgainWhatTheirCountsAllow) {
    startLevel(setupFor(10));
    ASSERT_EQ(spawnGeneratorCount(), 9);
    for (i32 i = 0; i < 6; ++i) {
        const SpawnGeneratorState* r = spawnGeneratorRow(i);
        EXPECT_EQ(r->spawned, 1) << i;
        EXPECT_EQ(r->alive, 1) << i;
        EXPECT_EQ(r->state, GEN_ACTIVE) << i;
        const ChrRecord* c = &chrRecords()[1 + i];
        EXPECT_EQ(c->genRow.get(), r) << i;
        EXPECT_EQ(spawnGeneratorIndexOfDef(static_cast<const ChrSpawnDef*>(c->def.get())), i);
    }
    EXPECT_EQ(spawnGeneratorNotStarted(mkdata::SAMPLE_TAG_RELIEF), 1);
    // The gallery's watchman, the definition after the relief, takes the next free slot.
    EXPECT_EQ(spawnGeneratorRow(7)->spawned, 1);
    EXPECT_EQ(chrRecords()[7].genRow.get(), spawnGeneratorRow(7));
    runFrames(30);
    EXPECT_EQ(chrFindByTag(mkdata::SAMPLE_TAG_RELIEF), nullptr) << "the flag is not set";

    PropRecord* guard = chrFindByTag(21);
    ASSERT_NE(guard, nullptr);
    const u32 firstHandle = guard->handle;
    chrRemove(guard);
    EXPECT_EQ(spawnGeneratorRow(0)->alive, 0);
    EXPECT_EQ(spawnGeneratorRow(0)->removed, 1);
    runFrames(1);
    PropRecord* second = chrFindByTag(21);
    ASSERT_NE(second, nullptr) << "the second of two";
    EXPECT_NE(second->handle, firstHandle);
    EXPECT_EQ(chrRecordOf(second)->curPad, padFindIndexById(1003)) << "at the generator's pad";
    EXPECT_EQ(spawnGeneratorRow(0)->spawned, 2);
    chrRemove(second);
    runFrames(10);
    EXPECT_EQ(chrFindByTag(21), nullptr) << "two in all";
    EXPECT_EQ(spawnGeneratorNotStarted(21), 0);

    // The relief: one at a time, the second five seconds of play after the first has gone.
    aiGlobalFlagSet(mkdata::SAMPLE_RELIEF_FLAG);
    runFrames(1);
    PropRecord* relief = chrFindByTag(mkdata::SAMPLE_TAG_RELIEF);
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(chrRecordOf(relief)->curPad, padFindIndexById(mkdata::SAMPLE_PAD_RELIEF));
    runFrames(2);
    EXPECT_TRUE(aiBehaviourIs(chrRecordOf(relief), AIB_RETURN)) << "its first frame took its definition";
    chrRemove(relief);
    runFrames(290);
    EXPECT_EQ(chrFindByTag(mkdata::SAMPLE_TAG_RELIEF), nullptr) << "within five seconds";
    runFrames(20);
    ASSERT_NE(chrFindByTag(mkdata::SAMPLE_TAG_RELIEF), nullptr) << "after five seconds";
    i32 alive = 0, spawned = 0, maxAlive = 0, maxSpawns = 0;
    genGetStats(mkdata::SAMPLE_TAG_RELIEF, &alive, &spawned, &maxAlive, &maxSpawns);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(spawned, 2);
    EXPECT_EQ(maxAlive, 1);
    EXPECT_EQ(maxSpawns, mkdata::SAMPLE_RELIEF_COUNT);
    aiGlobalFlagClear(mkdata::SAMPLE_RELIEF_FLAG);
}


// The first two rooms' alarm wave: while their alarm is up its guards come in at the first
// room's middle pad, the second two seconds after the first, no third while two are in play;
// when one goes, the next comes once the wave's pause is over.
TEST_F(AiSampleLevel, TheFirstRoomsAlarmBringsTheWavesGuardsInAtItsPad) {
    startLevel(setupFor(10));
    runFrames(2);
    AlarmWave* wave = spawnWaveAlarm(0);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->head.memberCount, 1);
    ASSERT_EQ(wave->head.padCount, 1);
    const i32 pad = padFindIndexById(mkdata::SAMPLE_WAVE_PAD);
    EXPECT_EQ(wave->head.pads[0], pad);
    AlarmZone* zone = alarmZoneOfGroup(mkdata::SAMPLE_WAVE_ZONE);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(alarmWaveFindByAlarm(zone), wave);
    runFrames(120);
    EXPECT_EQ(aiCountByDefTag(mkdata::SAMPLE_TAG_WAVE_GUARD), 0) << "no guard while the rooms are calm";

    alarmSetState(zone, ALARM_RAISED);
    i32 first = -1, second = -1;
    for (i32 f = 0; f < 300 && second < 0; ++f) {
        runFrames(1);
        const i32 n = aiCountByDefTag(mkdata::SAMPLE_TAG_WAVE_GUARD);
        if (n >= 1 && first < 0) {
            first = f;
            const ChrRecord* c = chrRecordOf(aiFindByTag(mkdata::SAMPLE_TAG_WAVE_GUARD));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->curPad, pad) << "at the wave's pad";
            EXPECT_EQ(c->genRow.get(), spawnGeneratorRowOfDef(spawnGeneratorFindDef(mkdata::SAMPLE_TAG_WAVE_GUARD)));
        }
        if (n >= 2) second = f;
    }
    ASSERT_GE(first, 0) << "the raised alarm brings the first";
    EXPECT_LT(first, 10);
    ASSERT_GE(second, 0) << "and the second";
    EXPECT_GE(second - first, static_cast<i32>(mkdata::SAMPLE_WAVE_GAP * 60.0f)) << "two seconds apart";
    EXPECT_EQ(wave->head.aliveCount, 2);
    runFrames(120);
    EXPECT_EQ(aiCountByDefTag(mkdata::SAMPLE_TAG_WAVE_GUARD), 2) << "the limit at full alarm";
    EXPECT_EQ(wave->state, 3);

    chrRemove(aiFindByTag(mkdata::SAMPLE_TAG_WAVE_GUARD));
    EXPECT_EQ(wave->head.aliveCount, 1);
    i32 third = -1;
    for (i32 f = 0; f < 400 && third < 0; ++f) {
        runFrames(1);
        if (aiCountByDefTag(mkdata::SAMPLE_TAG_WAVE_GUARD) == 2) third = f;
    }
    ASSERT_GE(third, 0) << "one more after the pause";
    EXPECT_GE(third, static_cast<i32>(mkdata::SAMPLE_WAVE_PAUSE * 60.0f) - 2);
    EXPECT_EQ(wave->spawnedCount, 3);
}

}  // namespace
