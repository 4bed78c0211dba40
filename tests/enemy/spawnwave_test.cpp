// Spawn waves: an alarm wave feeding its members into its zone while the alarm is up (limits,
// gap, pause, steps of the wave index, the episode's maximum, the zone's switches), the
// reinforcement wave's watch and burst, the alive list and its checkpoint words.
#include "enemy/aitest.h"

#include "character/chrspeech.h"
#include "enemy/aicore.h"
#include "enemy/q7alarm.h"
#include "core/rand.h"
#include "core/time.h"
#include "datakit/leveldata.h"
#include "enemy/aipopulation.h"
#include "enemy/alarmint.h"
#include "enemy/event.h"
#include "enemy/spawngen.h"
#include "enemy/aizonecount.h"
#include "game/save.h"
#include "lv/lvplace.h"
#include "player/player.h"

#include <cstring>
#include <vector>

namespace {

constexpr u32 TAG_W = 0x57575757, TAG_X = 0x58585858, TAG_FIRST = 0x46464646, TAG_SECOND = 0x53535353;
// Level data rows live in static storage: 32-bit fields point to them.
ChrSpawnDef defs_[4];
AlarmWaveDef alarmRows_[1];
ReinforcementDef reinfRows_[1];
LvSpawnPair body_ = {0, 0};
LvSpawnTypeList types_{};
std::vector<i32>& events() {
    static std::vector<i32> e;
    return e;
}
i32 recordEvent(SpawnWave*, i32 event, i32*, i32) {
    events().push_back(event);
    return 0;
}

class SpawnWaveTest : public AiTest {
protected:
    LevelDescriptor* d_ = nullptr;
    LevelDescriptor saved_{};
    PadGroup groups_[2]{};
    u32 savedLevelTicks_ = 0;

    void SetUp() override {
        AiTest::SetUp();
        g_gameSetupCurrent.level = g_gameRunningLevel = 66;
        d_ = lvGetDescriptor(66);
        ASSERT_NE(d_, nullptr);
        saved_ = *d_;
        types_.pairs = &body_;
        types_.pairCount = 1;
        d_->spawnTypes = &types_;
        loadPads(true);  // 1001, 1002 in zone 0; 1003, 1004 in zone 1
        groups_[0] = {0, ALARM_GROUP_FLAG, 1, {0}};
        groups_[1] = {0, 0, 1, {1}};
        padGroupsSet(groups_, 2);
        savedLevelTicks_ = gameLevelTicks;
        gameLevelTicks = 1000;
        g_gameState = GAME_STATE_PLAYING;
        eventLevelReset();
        alarmLevelInit();
        std::memset(defs_, 0, sizeof defs_);
        std::memset(alarmRows_, 0, sizeof alarmRows_);
        std::memset(reinfRows_, 0, sizeof reinfRows_);
        events().clear();
        randSeed(7);
    }
    void TearDown() override {
        *d_ = saved_;
        gameLevelTicks = savedLevelTicks_;
        spawnGeneratorsForget();
        padGroupsSet(nullptr, 0);
        AiTest::TearDown();
    }
    static ChrSpawnDef member(u32 tag, i32 waveKind, i32 waveId, i32 waveIndex, i32 padId = -1, u32 test = 0) {
        datakit::ChrSpawnDefDesc g;
        g.tag = tag;
        g.placementFlags = 0x80 | 0x100 | 0x200;
        g.padId = padId;
        g.behaviour[0] = 0;
        g.activation = 0;
        g.aliveMax = 10;
        g.totalCount = 10;
        g.waveKind = waveKind;
        g.waveId = waveId;
        g.waveIndex = waveIndex;
        ChrSpawnDef def{};
        const std::vector<uint32_t> w = datakit::chrSpawnDefWords(g);
        std::memcpy(def.w, w.data(), sizeof def.w);
        def.w[GEN_TEST] = lvTableResolve(LVTAB_CHR_GENERATOR, test);
        return def;
    }
    static void setRow(AlarmWaveDef* row, const datakit::AlarmWaveDesc& d) {
        const std::vector<uint32_t> w = datakit::alarmWaveWords(d);
        std::memcpy(row->w, w.data(), sizeof row->w);
        row->w[AW_CALLBACK] = lvTableResolve(LVTAB_CALLBACK_ROW, d.callback);
    }
    // Starts the level's generators and waves with n definitions, one alarm row and r
    // reinforcement rows.
    void use(i32 n, i32 alarms, i32 reinforcements = 0) {
        d_->spawnDefs = defs_;
        d_->spawnDefCount = n;
        d_->callbackRows = alarms ? alarmRows_ : nullptr;
        d_->callbackCount = alarms;
        d_->rows30 = reinforcements ? reinfRows_ : nullptr;
        d_->rows30Count = reinforcements;
        spawnGeneratorsLevelStart();
    }
    datakit::AlarmWaveDesc alarmDesc(i32 limit) {
        datakit::AlarmWaveDesc a;
        a.zone = 0;
        a.padIds[0] = 1002;
        a.padIds[1] = 999;  // no such pad: not taken
        a.limitAlarm = limit;
        a.limitInvestigate = 1;
        a.minGap = 1.0f;
        a.pause = 2.0f;
        return a;
    }
    void tick(i32 n = 1) {
        for (i32 i = 0; i < n; ++i) {
            ++gameLevelTicks;
            gameTicksF = 1.0f;
            spawnGeneratorTick();
        }
    }
    AlarmWave* alarmWave() { return spawnWaveAlarm(0); }
    void raise() { alarmSetState(alarmGetZone(0), ALARM_RAISED); }
    // Characters made from the definition with the tag (the AI frame, which would put them on
    // the active list, does not run here).
    static bool madeBy(const ChrRecord& c, u32 tag) {
        const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(c.def.get());
        return c.obj && def && def->w[GEN_TAG] == tag;
    }
    i32 countTag(u32 tag) {
        i32 n = 0;
        for (i32 i = 0; i < chrRecordCount(); ++i) n += madeBy(chrRecords()[i], tag) ? 1 : 0;
        return n;
    }
    PropRecord* findTag(u32 tag) {
        for (i32 i = 0; i < chrRecordCount(); ++i)
            if (madeBy(chrRecords()[i], tag)) return chrRecords()[i].obj.get();
        return nullptr;
    }
    // A reinforcement wave whose radio answer waits `radioWait` seconds, with its first character
    // made at pad 1001 and a reinforcement at pad 1002.
    struct RadioPair {
        ReinforcementWave* wave;
        ChrRecord* first;
        ChrRecord* reinforcement;
    };
    RadioPair radioPair(f32 radioWait) {
        defs_[0] = member(TAG_W, WAVE_REINFORCEMENT, 0, 0);
        defs_[1] = member(TAG_FIRST, 0, 0, 0);
        datakit::ReinforcementDesc r;
        r.area = 0;
        r.padIds[0] = 1001;
        r.firstTag = TAG_FIRST, r.secondTag = TAG_SECOND;
        r.radioWait = radioWait;
        const std::vector<uint32_t> words = datakit::reinforcementWords(r);
        std::memcpy(reinfRows_[0].w, words.data(), sizeof reinfRows_[0].w);
        use(2, 0, 1);
        ReinforcementWave* w = spawnWaveReinforcement(0);
        ChrRecord* first = spawnGeneratorSpawnAt(padFindIndexById(1001), &defs_[1], spawnGeneratorRow(1), -1, 0);
        ChrRecord* rf = spawnGeneratorSpawnAt(padFindIndexById(1002), &defs_[0], spawnGeneratorRow(0), -1, 0);
        return {w, first, rf};
    }
};

TEST_F(SpawnWaveTest, TheAlarmWaveFeedsItsZoneUpToTheLimitThenPausesAndCalmsDown) {
    defs_[0] = member(TAG_W, WAVE_ALARM, 0, 0);
    defs_[1] = member(TAG_X, WAVE_ALARM, 1, 0);  // another wave's
    setRow(&alarmRows_[0], alarmDesc(2));
    use(2, 1);
    AlarmWave* w = alarmWave();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->head.memberCount, 1);
    EXPECT_EQ(w->head.padCount, 1) << "the pad that exists";
    EXPECT_EQ(w->head.pads[0], padFindIndexById(1002));
    EXPECT_EQ(spawnGeneratorRow(0)->wave.get(), &w->head);
    EXPECT_EQ(spawnGeneratorRow(1)->wave.get(), nullptr);
    // The member without a behaviour of its own comes in investigating, with the wave's zone.
    EXPECT_EQ(defs_[0].w[GEN_BEHAVIOUR_LO], 0x10000800u);
    EXPECT_EQ(defs_[0].w[96 / 4], 0x50080000u);
    EXPECT_EQ(defs_[0].i(GEN_ALARM_ZONE), 0);
    EXPECT_EQ(defs_[0].i(GEN_AREA), 0);
    EXPECT_EQ(alarmGetZone(0)->wave.get(), w);
    EXPECT_EQ(alarmWaveFindByAlarm(alarmGetZone(0)), w);

    tick(5);
    EXPECT_EQ(countTag(TAG_W), 0) << "calm: nothing";
    raise();
    tick();
    EXPECT_EQ(w->state, 2);
    EXPECT_EQ(countTag(TAG_W), 0) << "the first tick of the alarm only starts spawning";
    EXPECT_TRUE(alarmWaveIsRunning(alarmGetZone(0)));
    tick();
    ASSERT_EQ(countTag(TAG_W), 1);
    EXPECT_EQ(w->head.aliveCount, 1);
    EXPECT_EQ(chrRecordOf(findTag(TAG_W))->curPad, padFindIndexById(1002));
    tick(60);
    EXPECT_EQ(countTag(TAG_W), 1) << "within the gap (a second to the tick)";
    tick();
    EXPECT_EQ(countTag(TAG_W), 2) << "more than a second after the first";
    EXPECT_EQ(w->spawnedCount, 2);
    tick();
    EXPECT_EQ(w->state, 3) << "the limit of full alarm";
    tick(10);
    EXPECT_EQ(w->state, 3) << "held while at the limit";
    // One leaves: the pause holds the wave.
    chrRemove(findTag(TAG_W));
    EXPECT_EQ(w->head.aliveCount, 1);
    tick();
    EXPECT_EQ(w->state, 4);
    EXPECT_EQ(w->deadline, static_cast<i32>(gameLevelTicks) + 120);
    tick(100);
    EXPECT_EQ(countTag(TAG_W), 1);
    tick(30);
    EXPECT_EQ(countTag(TAG_W), 2) << "after the pause";
    // Calm: a soft reset; the episode's count is kept while the maximum is not -1.
    alarmSetState(alarmGetZone(0), ALARM_NORMAL);
    tick();
    EXPECT_EQ(w->state, 0);
    EXPECT_EQ(w->spawnedCount, 0) << "maximum -1: the count starts again when the zone calms";
}

TEST_F(SpawnWaveTest, TheWaveIndexAdvancesByItsStepsAndTheEpisodeMaximumHolds) {
    defs_[0] = member(TAG_W, WAVE_ALARM, 0, 0);
    defs_[1] = member(TAG_X, WAVE_ALARM, 0, 1);
    datakit::AlarmWaveDesc a = alarmDesc(100);
    a.minGap = 0.0f;
    a.steps[0] = 2, a.steps[1] = 3;
    a.maxSpawns = 6;
    a.calmDelay = 1.0f;
    setRow(&alarmRows_[0], a);
    use(2, 1);
    AlarmWave* w = alarmWave();
    w->head.callback = &recordEvent;
    EXPECT_EQ(w->head.waveCount, 1);
    EXPECT_EQ(w->nextStep, 2);
    raise();
    tick();  // state 2
    tick(2);
    EXPECT_EQ(countTag(TAG_W), 2);
    EXPECT_EQ(w->head.waveIndex, 1) << "after 2 spawns";
    EXPECT_EQ(events(), std::vector<i32>{WAVE_EVENT_ADVANCED});
    EXPECT_EQ(w->nextStep, WAVE_NO_STEP) << "the index has reached the largest step";
    tick(3);
    EXPECT_EQ(countTag(TAG_X), 3) << "the members of index 1";
    tick();
    EXPECT_EQ(countTag(TAG_X), 4);
    EXPECT_EQ(w->spawnedCount, 6);
    tick(5);
    EXPECT_EQ(w->spawnedCount, 6) << "no seventh in one episode";
    EXPECT_EQ(w->state, 3);
    // Calm with all six gone: no patrol check once the maximum was spawned; the index stays.
    for (u32 tag : {TAG_W, TAG_X})
        while (PropRecord* p = findTag(tag)) chrRemove(p);
    alarmSetState(alarmGetZone(0), ALARM_NORMAL);
    tick(120);
    EXPECT_EQ(w->state, 0);
    EXPECT_EQ(w->spawnedCount, 6) << "a soft reset keeps the count of a capped episode";
    EXPECT_EQ(w->head.waveIndex, 1);
}

TEST_F(SpawnWaveTest, ALimitOfZeroNeverSpawnsAndASwitchedOffZoneStopsItsWave) {
    defs_[0] = member(TAG_W, WAVE_ALARM, 0, 0);
    datakit::AlarmWaveDesc a = alarmDesc(0);
    a.limitInvestigate = 0;
    setRow(&alarmRows_[0], a);
    use(1, 1);
    raise();
    tick(120);
    EXPECT_EQ(countTag(TAG_W), 0);
    EXPECT_EQ(alarmWave()->state, 3);

    alarmRows_[0].w[AW_LIMIT_ALARM] = 3;
    use(1, 1);
    raise();
    tick();
    EXPECT_EQ(alarmWave()->state, 2);
    alarmZoneDisable(0);
    EXPECT_EQ(alarmWave()->flags, ALARM_WAVE_NO_PATROL_CHECK | ALARM_WAVE_OFF);
    alarmSetState(alarmGetZone(0), ALARM_RAISED);
    tick(120);
    EXPECT_EQ(countTag(TAG_W), 0);
    EXPECT_EQ(alarmWave()->state, 0) << "switched off: a soft reset";
    alarmZoneEnable(0);
    EXPECT_EQ(alarmWave()->flags, 0u);
    tick(3);
    EXPECT_EQ(countTag(TAG_W), 1);
    // The zone's removal takes the wave's characters out and resets it.
    alarmZoneRemoveWave(alarmGetZone(0));
    EXPECT_EQ(countTag(TAG_W), 0);
    EXPECT_EQ(alarmWave()->head.aliveCount, 0);
}

TEST_F(SpawnWaveTest, WithoutAFreePadOnlyTheCallbackOrAnOwnPadGivesAPlace) {
    // No wave pads: the members without their own pad have nowhere to go; the one with its own
    // pad goes there when the draw is above one half.
    defs_[0] = member(TAG_W, WAVE_ALARM, 0, 0);
    defs_[1] = member(TAG_X, WAVE_ALARM, 0, 0, 1004);
    datakit::AlarmWaveDesc a = alarmDesc(50);
    a.padIds[0] = -1;
    a.minGap = 0.0f;
    a.callback = 1;  // answers 0 to everything
    setRow(&alarmRows_[0], a);
    use(2, 1);
    EXPECT_TRUE(alarmWave()->head.callback);
    raise();
    tick(40);
    EXPECT_EQ(spawnGeneratorRow(0)->spawned, 0);
    EXPECT_GT(spawnGeneratorRow(1)->spawned, 5) << "about one draw in two";
    EXPECT_LT(spawnGeneratorRow(1)->spawned, 35);
    ASSERT_GT(alarmWave()->head.aliveCount, 0);
    EXPECT_EQ(chrRecordOf(alarmWave()->head.alive[0].get())->curPad, padFindIndexById(1004));
    // The second callback names pad 1056, which this level does not have.
    SpawnWave* head = &alarmWave()->head;
    i32 pad = 0;
    EXPECT_EQ(spawnWaveCallback(2)(head, WAVE_EVENT_NO_PAD, &pad, 0), -1);
    EXPECT_EQ(pad, 1056);
    EXPECT_EQ(spawnWaveCallback(2)(head, WAVE_EVENT_ADVANCED, &pad, 0), 0);
}

TEST_F(SpawnWaveTest, AFullAliveListTakesNoMoreAndTheCheckpointKeepsTheWavesWords) {
    defs_[0] = member(TAG_W, WAVE_ALARM, 0, 0, -1, 1);  // with an activation test
    defs_[0].w[GEN_MAX_SPAWNS] = 40;
    datakit::AlarmWaveDesc a = alarmDesc(2);
    a.maxSpawns = 10;  // a soft reset keeps the episode's words
    setRow(&alarmRows_[0], a);
    use(1, 1);
    AlarmWave* w = alarmWave();
    EXPECT_EQ(w->head.budget, 40) << "owed by the member with a test";
    std::vector<ChrRecord*> made;
    for (i32 i = 0; i < 31; ++i)
        made.push_back(spawnGeneratorSpawnAt(padFindIndexById(1001), &defs_[0], spawnGeneratorRow(0), -1, 0));
    ASSERT_NE(made.back(), nullptr);
    EXPECT_EQ(w->head.aliveCount, 30);
    EXPECT_EQ(w->head.budget, 10) << "the 31st is neither listed nor counted";
    for (i32 i = 0; i < 27; ++i) chrRemove(made[static_cast<size_t>(i)]->obj.get());
    ASSERT_EQ(w->head.aliveCount, 3);  // the 31st was never listed
    w->head.waveIndex = 1, w->flags = ALARM_WAVE_OFF, w->spawnedCount = 5, w->nextStep = 9, w->state = 4;
    std::vector<PropRecord*> alive;
    for (i32 i = 0; i < w->head.aliveCount; ++i) alive.push_back(w->head.alive[i].get());
    u8 buffer[1024] = {};
    SaveContext save{1, buffer, 0, sizeof buffer};
    spawnWavesSync(&save);
    EXPECT_EQ(save.bytes, 4u * (2 + 30 + 1 + 3));
    w->head.budget = 0, w->head.aliveCount = 0, w->head.waveIndex = 0, w->flags = 0, w->spawnedCount = 0;
    SaveContext restore{0, buffer, save.bytes, save.bytes};
    spawnWavesSync(&restore);
    EXPECT_EQ(w->head.budget, 10);
    ASSERT_EQ(w->head.aliveCount, 3);
    for (i32 i = 0; i < 3; ++i) EXPECT_EQ(w->head.alive[i].get(), alive[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(w->head.waveIndex, 1);
    EXPECT_EQ(w->flags, ALARM_WAVE_OFF);
    EXPECT_EQ(w->spawnedCount, 5);
    EXPECT_EQ(w->nextStep, 9);
    EXPECT_EQ(w->state, 0) << "a soft reset after the restore";
    // A character gone since the save is not listed again.
    chrRemove(alive[0]);
    SaveContext again{0, buffer, save.bytes, save.bytes};
    spawnWavesSync(&again);
    EXPECT_EQ(w->head.aliveCount, 2);
}

TEST_F(SpawnWaveTest, AReinforcementBurstComesWhileTheSecondIsAwayFromHisPost) {
    defs_[0] = member(TAG_W, WAVE_REINFORCEMENT, 0, 0);
    datakit::ReinforcementDesc r;
    r.area = 0;  // zone 0
    r.padIds[0] = 1001;
    r.firstTag = TAG_FIRST, r.secondTag = TAG_SECOND;
    r.postGroups[0] = 1;  // his post is zone 1
    r.awaySeconds = 0.5f;
    r.burst = 2;
    r.linkId = 77;
    const std::vector<uint32_t> words = datakit::reinforcementWords(r);
    std::memcpy(reinfRows_[0].w, words.data(), sizeof reinfRows_[0].w);
    use(1, 0, 1);
    ReinforcementWave* w = spawnWaveReinforcement(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(defs_[0].w[GEN_FLAGS_A] & GEN_A_REINFORCEMENT, GEN_A_REINFORCEMENT);
    EXPECT_EQ(defs_[0].i(GEN_LINK), 77);
    EXPECT_EQ(spawnGeneratorNotStartedByLink(77), 1);
    tick();
    EXPECT_EQ(w->state, 0) << "nobody with the tags yet";
    defs_[1] = member(TAG_FIRST, 0, 0, 0);
    defs_[2] = member(TAG_SECOND, 0, 0, 0);
    defs_[1].w[GEN_BEHAVIOUR_LO] = defs_[2].w[GEN_BEHAVIOUR_LO] = 0x40 | 0x800;
    ChrRecord* first = spawnGeneratorSpawnAt(padFindIndexById(1001), &defs_[1], nullptr, -1, 0);
    ChrRecord* second = spawnGeneratorSpawnAt(padFindIndexById(1004), &defs_[2], nullptr, -1, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    aiActiveAdd(first), aiActiveAdd(second);
    tick();
    EXPECT_EQ(w->state, 1);
    tick(30);
    EXPECT_EQ(w->state, 1) << "at his post";
    EXPECT_FLOAT_EQ(w->awayTime, 0.0f);
    second->curPad = padFindIndexById(1002);
    second->curPadRec = padFindById(1002);
    tick(29);
    EXPECT_EQ(w->state, 1);
    for (i32 i = 0; i < 3 && w->state == 1; ++i) tick();
    EXPECT_EQ(w->state, 2) << "away for more than half a second";
    EXPECT_EQ(w->burstLeft, 2);
    EXPECT_EQ(countTag(TAG_W), 0);
    tick();
    EXPECT_EQ(countTag(TAG_W), 1);
    tick(180);
    EXPECT_EQ(countTag(TAG_W), 1) << "three seconds apart";
    tick();
    EXPECT_EQ(countTag(TAG_W), 2);
    EXPECT_EQ(w->state, 3);
    EXPECT_EQ(spawnGeneratorNotStartedByLink(77), 0);
    while (PropRecord* p = findTag(TAG_W)) chrRemove(p);
    tick();
    EXPECT_EQ(w->state, 1) << "the burst is gone";
    EXPECT_EQ(reinforcementWaveTrigger(0), 1);
    EXPECT_EQ(w->state, 2);
    EXPECT_EQ(reinforcementWaveTrigger(0), 0) << "only from watching";
    // The second leaves: back to looking for both.
    chrRemove(second->obj.get());
    tick();
    EXPECT_EQ(w->state, 0);
    EXPECT_EQ(w->second, 0u);
}

// Message 17 to a reinforcement that has the wave's first character as its target holds its fire
// while the radio exchange runs: the speaker's call, then on the first's sight or after the
// answer wait the four lines in turn, each 900 ticks after the one before it ended; a target
// other than the first ends the exchange, and the character may fire again. The lines are level
// 72's and 75's (elsewhere sound 0).
TEST_F(SpawnWaveTest, AReinforcementHoldsItsFireThroughTheRadioExchangeWithTheFirst) {
    const RadioPair pair = radioPair(1.0f);
    ReinforcementWave* w = pair.wave;
    ChrRecord* first = pair.first;
    ChrRecord* rf = pair.reinforcement;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(rf, nullptr);
    PropRecord* fo = first->obj.get();
    PropRecord* ro = rf->obj.get();
    ChrSpeechBlock* fb = chrSpeechBlockOf(fo);
    ChrSpeechBlock* rb = chrSpeechBlockOf(ro);
    fo->viewMask = 0;
    auto mayFire = [&] { return aiDefaultMessageHandler(ro, AIMSG_MAY_FIRE, nullptr, 0); };
    EXPECT_EQ(mayFire(), 0) << "no target";
    rf->target = fo;
    EXPECT_EQ(mayFire(), 0) << "the wave does not know its first character yet";
    w->first = fo->handle;
    EXPECT_EQ(aiSendMessage(ro, AIMSG_MAY_FIRE, nullptr, 0), -1) << "through the chain";
    EXPECT_EQ(alarmSpeakerLine(), 0) << "the call, sound 0 on this level";
    EXPECT_EQ(w->radioState, 1);
    tick(30);
    EXPECT_EQ(mayFire(), -1);
    EXPECT_EQ(w->radioState, 1) << "within the answer wait";
    EXPECT_FALSE(chrSpeechIsBusy(rb));
    tick(31);
    EXPECT_EQ(mayFire(), -1);
    EXPECT_EQ(w->radioState, 2);
    EXPECT_TRUE(chrSpeechIsBusy(rb)) << "line 1 by the reinforcement";
    EXPECT_EQ(w->speech.get(), rb);
    ChrSpeechBlock* const speakers[] = {fb, rb, fb};  // lines 2, 3 and 4
    for (ChrSpeechBlock* b : speakers) {
        EXPECT_EQ(mayFire(), -1);
        tick(10);
        EXPECT_EQ(mayFire(), -1) << "the line before still plays";
        chrSpeechStop(w->speech.get());
        EXPECT_EQ(mayFire(), -1);
        tick(899);
        EXPECT_EQ(mayFire(), -1);
        EXPECT_FALSE(chrSpeechIsBusy(b));
        tick();
        EXPECT_EQ(mayFire(), -1);
        EXPECT_TRUE(chrSpeechIsBusy(b)) << w->radioState;
        EXPECT_EQ(w->speech.get(), b);
    }
    EXPECT_EQ(w->radioState, 5);
    chrSpeechStop(w->speech.get());
    mayFire();
    tick(900);
    EXPECT_EQ(mayFire(), -1);
    EXPECT_EQ(w->radioState, 6) << "over after line 4";
    EXPECT_EQ(mayFire(), 0);
    // Re-armed, the first seen at once: line 1 without waiting; another target ends it.
    w->radioState = 0;
    EXPECT_EQ(mayFire(), -1);
    fo->viewMask = 1;
    tick();
    chrSpeechStop(rb);
    EXPECT_EQ(mayFire(), -1);
    EXPECT_EQ(w->radioState, 2);
    EXPECT_TRUE(chrSpeechIsBusy(rb));
    rf->target = ro;
    EXPECT_EQ(mayFire(), 0);
    EXPECT_EQ(w->radioState, 6);
    // Seen while the call goes out, and the row does not ask for the call then: no exchange.
    // On level 72 the call is its line.
    rf->target = fo;
    w->radioState = 0;
    g_gameSetupCurrent.level = 72;
    EXPECT_EQ(reinforcementRadioUpdate(w, ro), 0) << "the call itself holds the fire";
    g_gameSetupCurrent.level = 66;
    EXPECT_EQ(alarmSpeakerLine(), 4121);
    EXPECT_EQ(w->radioState, 6);
    EXPECT_EQ(mayFire(), 0);
    // The first gone: nothing holds the fire.
    w->radioState = 0;
    chrRemove(fo);
    EXPECT_EQ(mayFire(), 0);
}

// The call is a line queued on the loudspeaker in the first character's subtitle colour; the
// player answers once it has ended (or was cut off), 2.5 s later, with the level's reply line.
TEST_F(SpawnWaveTest, TheRadioCallIsQueuedOnTheSpeakerAndThePlayerRepliesWhenItEnds) {
    PropRecord* po = chrSpawn(0, 0, 0, 2.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
    ASSERT_NE(po, nullptr);
    playerReset();
    PlayerRecord* const savedPlayer = currentPlayer;
    currentPlayer = playerGet(0);
    currentPlayer->chrProp = po;
    const RadioPair pair = radioPair(80.0f);
    ReinforcementWave* w = pair.wave;
    ChrRecord* first = pair.first;
    ChrRecord* rf = pair.reinforcement;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(rf, nullptr);
    first->obj->viewMask = 0;
    rf->target = first->obj.get();
    w->first = first->obj->handle;
    ChrSpeechBlock* speaker = alarmSpeakerSpeech();
    ChrSpeechBlock* player = chrSpeechBlockOf(po);
    g_gameSetupCurrent.level = 72;
    for (i32 pass = 0; pass < 2; ++pass) {
        w->radioState = 0;
        EXPECT_EQ(reinforcementRadioUpdate(w, rf->obj.get()), 0) << "the call holds the fire";
        const ChrSpeechLine* call = chrSpeechFindQueued(speaker, 4121);
        ASSERT_NE(call, nullptr) << "queued, not played at once";
        EXPECT_EQ(call->priority, 10u);
        EXPECT_EQ(call->colour, chrBodyGetSubtitleColour(first->body));
        EXPECT_NE(call->callback.get(), nullptr) << "the reply";
        setTicks(1);
        alarmTick();
        EXPECT_EQ(chrSpeechFindQueued(speaker, 4121), nullptr) << "the call has begun";
        EXPECT_TRUE(chrSpeechIsBusy(speaker));
        EXPECT_FALSE(chrSpeechHasText(player, 4132)) << "no answer while it goes out";
        if (pass == 0) {
            for (i32 i = 0; i < 200 && chrSpeechIsBusy(speaker); ++i) alarmTick();  // it ends
        } else {
            alarmStopSpeech();  // it is cut off
        }
        EXPECT_FALSE(chrSpeechIsBusy(speaker)) << pass;
        const ChrSpeechLine* reply = chrSpeechFindQueued(player, 4132);
        ASSERT_NE(reply, nullptr) << pass;
        EXPECT_FLOAT_EQ(reply->delay, 2.5f);
        chrSpeechStop(player);
    }
    g_gameSetupCurrent.level = 66;
    currentPlayer = savedPlayer;
}

TEST_F(SpawnWaveTest, ZoneCountsTakeTheGroupAndTheAlertedBehaviours) {
    // Zone group 0 is zone 0 (pads 1001, 1002), group 1 zone 1.
    ChrRecord* a = spawn(1, 0.0f, 0.0f, AIB_PURSUE);
    ChrRecord* b = spawn(2, 12.0f, 0.0f, AIB_RETURN);
    ChrRecord* c = spawn(3, 4.0f, 0.0f, AIB_RETURN);
    a->curPadRec = padFindById(1001);
    b->curPadRec = padFindById(1004);
    c->curPadRec = padFindById(1002);
    EXPECT_EQ(aiCountInZoneGroup(0), 2);
    EXPECT_EQ(aiCountInZoneGroup(1), 1);
    EXPECT_EQ(aiCountActiveInZone(0), 1) << "pursuing: bit 1 of 0x6a1c0103";
    EXPECT_EQ(aiCountActiveInZone(1), 0);
    EXPECT_EQ(aiCountActiveInZone(-1), 1) << "no group: every zone";
    c->pendingBehaviour[0] = 1u << AIB_RADIO;  // a radio report pending
    EXPECT_EQ(aiCountActiveInZone(0), 2);
    c->pendingBehaviour[0] = 1u << AIB_INVESTIGATE;  // investigating is not counted
    EXPECT_EQ(aiCountActiveInZone(0), 1);
}


TEST_F(SpawnWaveTest, TheRetreatPadIsTheFarthestReachableOneFromThePlayer) {
    defs_[0] = member(TAG_W, WAVE_ALARM, 0, 0);
    datakit::AlarmWaveDesc a = alarmDesc(2);
    a.padIds[0] = 1002, a.padIds[1] = 1004, a.padIds[2] = 1003;
    setRow(&alarmRows_[0], a);
    use(1, 1);
    SpawnWave* w = &alarmWave()->head;
    ASSERT_EQ(w->padCount, 3);
    i32 pad = -7;
    f32 at[3] = {-1, -1, -1}, angle = -1.0f;
    spawnWaveChooseRetreatPad(w, -1, &pad, at, &angle);
    const PadRecord* far = padFindById(1004);
    EXPECT_EQ(pad, padFindIndexById(1004)) << "the pads lie along x from the origin";
    EXPECT_FLOAT_EQ(at[0], far->x);
    EXPECT_FLOAT_EQ(angle, far->angle);
    pad = -7;
    spawnWaveChooseRetreatPad(w, padFindIndexById(1001), &pad, nullptr, nullptr);
    EXPECT_EQ(pad, padFindIndexById(1004)) << "reachable from 1001 along the links";
    spawnWaveChooseRetreatPad(nullptr, -1, &pad, nullptr, nullptr);
    EXPECT_EQ(pad, padFindIndexById(1004)) << "no wave: nothing written";
}


// chrRemove's generator steps: the count of generator characters (once more for a first flag
// word with 0x4000) and the record linked to the character losing its linked mark.
TEST_F(SpawnWaveTest, RemovalCountsTheGeneratorsCharactersAndUnlinksTheLinkedRecord) {
    defs_[0] = member(TAG_W, 0, 0, 0);
    use(1, 0);
    EXPECT_EQ(spawnGeneratorCharacterCount(), 0);
    ChrRecord* a = spawnGeneratorSpawnAt(padFindIndexById(1001), &defs_[0], spawnGeneratorRow(0), -1, 0);
    ChrRecord* b = spawnGeneratorSpawnAt(padFindIndexById(1002), &defs_[0], spawnGeneratorRow(0), -1, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(spawnGeneratorCharacterCount(), 2);
    static u32 linked[4] = {0, 0x40000001u, 0, 0};
    a->genLink = linked;
    chrRemove(a->obj.get());
    EXPECT_EQ(spawnGeneratorCharacterCount(), 1);
    EXPECT_EQ(linked[1], 1u) << "only the linked mark goes";
    EXPECT_EQ(a->genLink.get(), nullptr);
    b->flags1 |= 0x4000;
    chrRemove(b->obj.get());
    EXPECT_EQ(spawnGeneratorCharacterCount(), -1) << "counted off twice";
    use(1, 0);
    EXPECT_EQ(spawnGeneratorCharacterCount(), 0) << "a level start counts afresh";
}


// A character that level code placed in the slot past the AI slots keeps it when the slot count
// grows for a generator's character.
TEST_F(SpawnWaveTest, GrowingTheSlotsPassesACharacterTheLevelPlacedThere) {
    defs_[0] = member(TAG_W, 0, 0, 0);
    defs_[0].w[GEN_BEHAVIOUR_LO] = 0x40 | 0x800;
    use(1, 0);
    const i32 first = g_gameSetupCurrent.playerCount + aiSlotCount();
    PropRecord* own = chrSpawn(0, 0, first, 1.0f, 0.0f, 1.0f, 0.0f, -1, 1, 0, 0);
    ASSERT_NE(own, nullptr);
    chrRecordOf(own)->behaviour[0] = 1u << AIB_RETURN;
    ChrRecord* made = spawnGeneratorSpawnAt(padFindIndexById(1001), &defs_[0], spawnGeneratorRow(0), -1, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->slot, first + 1);
    EXPECT_EQ(chrRecords()[first].obj.get(), own) << "the level's own character is still there";
}

}  // namespace
