// The play API: handles and their flags, refusals, the deferred queue counted by the
// frame's game ticks, stop and the setters by handle, level blocking and the length.
#include "sound/sound_fixture.h"

#include <cmath>

#include "core/time.h"
#include "game/game.h"

namespace {

class PlayTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        datakit::SoundDataWriter w;
        oneSound(&w, 1);
        oneSound(&w, 2, SOUNDDEF_LOOPED);
        oneSound(&w, 3, SOUNDDEF_INTERFACE);
        oneSound(&w, 4, SOUNDDEF_SPEECH | SOUNDDEF_HANDLE_400 | SOUNDDEF_SCRIPT | SOUNDDEF_LOOPED);
        oneSound(&w, 5, SOUNDDEF_SPEECH);
        writeDefs(w);
        soundPreload();
        ASSERT_NE(soundSampleLoaded(1), 0u);
        g_soundSerial = 1;
        gameTicks = 1;
    }
    void TearDown() override {
        gameTicks = 1;
        SoundFixture::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            nullSoundAdvance(1.0 / 60.0);
            soundTick();
        }
    }
    static const SoundDeferred* entryOf(SoundHandle h) {
        for (const SoundDeferred& e : g_soundDeferred)
            if (e.state != SOUND_DEFERRED_FREE && e.handle == static_cast<u32>(h)) return &e;
        return nullptr;
    }
    static const SoundVoice* voiceOf(SoundHandle h) {
        for (const SoundVoice& v : g_soundVoices)
            if (v.handle == static_cast<u32>(h)) return &v;
        return nullptr;
    }
    static f64 rms(size_t from, size_t to) {
        const std::vector<i16>& cap = nullSoundCapture();
        f64 sum = 0.0;
        for (size_t i = 2 * from; i < 2 * to && i < cap.size(); ++i) sum += static_cast<f64>(cap[i]) * cap[i];
        return to > from ? std::sqrt(sum / static_cast<f64>(2 * (to - from))) : 0.0;
    }
};

TEST_F(PlayTest, HandlesCarryTheSerialAndTheDefinitionsFlags) {
    struct Case {
        i32 id;
        i32 delay;
        u32 flags;
    } cases[] = {
        {1, 0, 0},
        {2, 0, SOUNDHANDLE_LOOPED},
        {3, 0, 0},
        {4, 0, SOUNDHANDLE_SPEECH | SOUNDHANDLE_400 | SOUNDHANDLE_SCRIPT | SOUNDHANDLE_LOOPED},
        {5, 0, SOUNDHANDLE_SPEECH},
        {1, 3, SOUNDHANDLE_DEFERRED},
        {2, 3, SOUNDHANDLE_DEFERRED | SOUNDHANDLE_LOOPED},
    };
    u32 serial = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SoundHandle h = c.delay ? soundPlayDelayed(c.id, c.delay) : soundPlay(c.id);
        ASSERT_GT(h, 0);
        EXPECT_EQ(static_cast<u32>(h), serial | c.flags);
        EXPECT_EQ(soundIsActive(h), 1u);
        ++serial;
    }
    // The serial after 0x1FFFFFF is 1.
    g_soundSerial = SOUNDHANDLE_SERIAL;
    EXPECT_EQ(static_cast<u32>(soundPlay(1)), SOUNDHANDLE_SERIAL);
    EXPECT_EQ(soundPlay(1), 1);
}

TEST_F(PlayTest, RefusalsAnswerMinusOneOrMinusTwo) {
    // Range and sample: 5035 passes the range test but has no sample; 5036 is outside.
    EXPECT_EQ(soundPlay(-1), -1);
    EXPECT_EQ(soundPlay(5035), -1);
    EXPECT_EQ(soundPlay(5036), -1);
    EXPECT_EQ(soundPlay(6), -1);  // no sample
    EXPECT_EQ(g_soundSerial, 1u);  // refusals before the handle use no serial
    // Interface-only mode: only interface sounds, and no deferred request.
    soundSetUiOnly();
    EXPECT_EQ(soundPlay(1), -2);
    EXPECT_GT(soundPlay(3), 0);
    u32 before = g_soundSerial;
    EXPECT_EQ(soundPlayDelayed(3, 4), -2);
    EXPECT_EQ(g_soundSerial, before + 1);  // the serial is used even so
    soundLevelRestart();
    EXPECT_GT(soundPlay(1), 0);
    // Blocked from the level's end to the next reset or restart (the same level's restart
    // keeps its samples).
    g_gameRestart = 1;
    soundLevelEnd();
    g_gameRestart = 0;
    EXPECT_EQ(soundPlay(3), -1);
    soundLevelRestart();
    EXPECT_GT(soundPlay(3), 0);
}

TEST_F(PlayTest, ADelayedRequestWaitsForTheFramesTicksAndStartsUnderItsHandle) {
    gameTicks = 2;
    SoundHandle h = soundPlayDelayed(1, 5);
    ASSERT_GT(h, 0);
    // 5 -> 3 -> 1 -> -1: due after the third tick, started at the fourth.
    const u32 states[] = {SOUND_DEFERRED_WAITING, SOUND_DEFERRED_WAITING, SOUND_DEFERRED_DUE, SOUND_DEFERRED_DONE};
    for (u32 want : states) {
        EXPECT_EQ(soundIsActive(h), 1u);
        EXPECT_EQ(voiceOf(h), nullptr);
        frames(1);
        ASSERT_NE(entryOf(h), nullptr);
        EXPECT_EQ(entryOf(h)->state, want);
    }
    EXPECT_EQ(soundIsHeld(h), 1u);
    ASSERT_NE(voiceOf(h), nullptr);
    frames(1);
    EXPECT_EQ(entryOf(h), nullptr);  // done entries are freed at the next tick
    EXPECT_EQ(soundIsActive(h), 1u);  // the voice carries the caller's handle
    // The setters reach it: pitch 0 holds it, stop ends it.
    soundSetPitch(h, 0.0f);
    EXPECT_EQ(voiceOf(h)->hold, SOUND_HOLD_PITCH);
    soundStop(h);
    frames(1);
    EXPECT_EQ(soundIsActive(h), 0u);
}

TEST_F(PlayTest, AWaitingRequestAnswersNotHeldAndStoppedNeverPlays) {
    SoundHandle h = soundPlayDelayed(1, 3);
    ASSERT_GT(h, 0);
    EXPECT_EQ(soundIsHeld(h), 0u);
    frames(1);
    soundStop(h);
    EXPECT_EQ(entryOf(h)->state, SOUND_DEFERRED_DONE);
    nullSoundClearCapture();
    frames(8);
    EXPECT_EQ(voiceOf(h), nullptr);
    EXPECT_EQ(soundIsActive(h), 0u);
    EXPECT_LT(rms(0, 8 * 800), 1.0);
}

TEST_F(PlayTest, TheTwentySixthPendingRequestIsRefused) {
    for (i32 i = 0; i < SOUND_DEFERRED_COUNT; ++i) ASSERT_GT(soundPlayDelayed(1, 10), 0) << i;
    EXPECT_EQ(soundPlayDelayed(1, 10), -2);
    // A freed entry is found again past the cursor.
    SoundHandle h = static_cast<SoundHandle>(g_soundDeferred[7].handle);
    soundStop(h);
    frames(1);
    EXPECT_GT(soundPlayDelayed(1, 10), 0);
    EXPECT_EQ(soundPlayDelayed(1, 10), -2);
    // The level's end empties the queue.
    soundLevelEnd();
    for (const SoundDeferred& e : g_soundDeferred) EXPECT_EQ(e.state, SOUND_DEFERRED_FREE);
}

TEST_F(PlayTest, StoppingADeferredLoopAfterItsStartStopsItsVoice) {
    SoundHandle h = soundPlayDelayed(2, 1);
    ASSERT_GT(h, 0);
    frames(2);
    ASSERT_NE(entryOf(h), nullptr);
    EXPECT_EQ(entryOf(h)->state, SOUND_DEFERRED_LOOPING);
    EXPECT_EQ(entryOf(h)->request.flags & 0x20u, 0x20u);
    ASSERT_NE(voiceOf(h), nullptr);
    frames(150);  // past the 2 s sample: it loops
    EXPECT_NE(voiceOf(h), nullptr);
    EXPECT_EQ(soundIsActive(h), 1u);
    soundStop(h);
    frames(1);
    EXPECT_EQ(voiceOf(h), nullptr);
    EXPECT_EQ(soundIsActive(h), 0u);
}

TEST_F(PlayTest, PlayedSoundsAreHeardAndPreparedOnesWaitForUnpause) {
    nullSoundClearCapture();
    SoundHandle h = soundPlay(1);
    ASSERT_GT(h, 0);
    frames(6);
    EXPECT_GT(rms(0, 4800), 1000.0);
    soundStop(h);
    frames(1);
    nullSoundClearCapture();
    SoundHandle p = soundPrepare(1);
    ASSERT_GT(p, 0);
    EXPECT_EQ(soundIsHeld(p), 1u);
    frames(6);
    EXPECT_LT(rms(0, 4800), 1.0);
    soundUnpause(p);
    nullSoundClearCapture();
    frames(6);
    EXPECT_GT(rms(0, 4800), 1000.0);
    // Negative and zero are never handles.
    EXPECT_EQ(soundIsActive(0), 0u);
    EXPECT_EQ(soundIsHeld(-1), 0u);
}

TEST_F(PlayTest, TheLengthFollowsTheRateAndChannelsAndRateZeroGivesZero) {
    struct Case {
        u16 rateCode;
        u32 flags;
        i32 bytes;
        f32 seconds;
    } cases[] = {
        {4096, 0, 96000, 1.0f},
        {4096, SOUNDDEF_STEREO, 96000, 0.5f},
        {2048, 0, 96000, 2.0f},
        {0, 0, 96000, 0.0f},
    };
    for (const Case& c : cases) {
        SoundDef& d = g_soundDefs[100];
        d.sampleBytes = c.bytes;
        d.flags = c.flags;
        std::memcpy(&d.fileBytes[10], &c.rateCode, 2);
        EXPECT_FLOAT_EQ(soundGetLength(100), c.seconds) << c.rateCode;
    }
    EXPECT_EQ(soundGetLength(-1), 0.0f);
    EXPECT_STREQ(soundGetName(1), "");
}

}  // namespace

namespace {

// Catch-up ticks of a skipped cutscene: only looped sounds start; held speech stops.
TEST_F(PlayTest, CatchUpTicksRefuseAllButLoopedSounds) {
    SoundHandle held = soundPrepare(5);
    ASSERT_GT(held, 0);
    SoundHandle delayed = soundPlayDelayed(1, 1);
    ASSERT_GT(delayed, 0);
    bossSetFastForwardForTest(1);
    u32 serial = g_soundSerial;
    EXPECT_EQ(soundPlay(1), -1);
    EXPECT_EQ(g_soundSerial, serial + 1);  // the handle was made before the refusal
    SoundHandle loop = soundPlay(2);
    EXPECT_GT(loop, 0);
    EXPECT_EQ(soundIsActive(loop), 1u);
    soundUnpause(held);
    frames(2);  // the delayed one falls due and is dropped
    bossSetFastForwardForTest(0);
    EXPECT_EQ(soundIsActive(held), 0u);
    EXPECT_EQ(voiceOf(delayed), nullptr);
    EXPECT_EQ(soundIsActive(loop), 1u);
    // Speech started from a held voice stops in the same way.
    SoundHandle speech = soundPrepare(5);
    Vector3 at = {0.0f, 0.0f, 0.0f};
    bossSetFastForwardForTest(1);
    soundStartHeld(speech, &at, 1.0f, 10.0f, 0.0f);
    bossSetFastForwardForTest(0);
    frames(1);
    EXPECT_EQ(soundIsActive(speech), 0u);
}

}  // namespace
