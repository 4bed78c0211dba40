// The voices: requests on the 31 sources with the options' volumes, distance and
// direction, held and paused states; heard in the null output's capture.
#include "sound/sound_fixture.h"

#include <cmath>

namespace {

// Takes the root mean square of one channel of the interleaved stereo capture: `channel` 0 is
// left, 1 is right, and `from` and `to` count left/right pairs, not single samples. The cast comes
// before the product, so squares are formed in f64. An empty range gives 0.0 instead of dividing
// by zero.
f64 rms(const std::vector<i16>& cap, size_t from, size_t to, u32 channel) {
    f64 sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<f64>(cap[2 * i + channel]) * cap[2 * i + channel];
    return to > from ? std::sqrt(sum / static_cast<f64>(to - from)) : 0.0;
}

class VoicesTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        datakit::SoundDataWriter w;
        oneSound(&w, 1);
        oneSound(&w, 2);
        oneSound(&w, 3);
        oneSound(&w, 4, 0x2000);              // interface
        oneSound(&w, 5, 0x4000);              // speech
        oneSound(&w, 6, 0, 0.1);              // short
        writeDefs(w);
        soundPreload();
        // A sample that did not load would make every later start fail, so the set-up stops here.
        ASSERT_NE(soundSampleLoaded(1), 0u);
        std::memset(&camera_, 0, sizeof camera_);
        mtxIdentity(&view_);
        camera_.view = &view_;  // at the origin, looking down -z, +x to the right
        // The global points into this fixture object, so each test looks through its own camera.
        currentCamera = &camera_;
        handle_ = 1;
    }
    // Starts sound `id` and returns its handle, or -1 when no voice was given. Handles count up
    // from 1 and a refused start uses one up too, so a test can tell success by a value above 0.
    // With `at` null the sound is not positional and `range` plays no part in the expected levels.
    SoundHandle start(i32 id, f32 pitch = 1.0f, const f32* at = nullptr, f32 range = 15.0f) {
        SoundRequest r;
        soundRequestInit(&r);
        r.soundId = id;
        r.pitch = pitch;
        r.range = range;
        if (at) {
            r.positional = 1;
            std::memcpy(r.position, at, sizeof r.position);
        }
        SoundHandle h = handle_++;
        return soundVoiceStart(&r, h) == 0 ? h : -1;
    }
    // One frame is 1/60 s of output, 800 pairs in the capture, followed by one sound update. The
    // output advances first, so whatever an update starts or changes is heard from the next frame
    // on.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            nullSoundAdvance(1.0 / 60.0);
            soundTick();
        }
    }
    const f64 FULL = 0.5 * 32767.0 / std::sqrt(2.0);  // the tone's RMS at gain 1
    CameraRecord camera_;
    Matrix4 view_;
    SoundHandle handle_ = 1;
};

TEST_F(VoicesTest, ToneSoundsAtTheEffectsLevelAndToTheRight) {
    ASSERT_GT(start(1), 0);
    frames(6);
    const std::vector<i16>& cap = nullSoundCapture();
    // Six frames of 800 pairs, with two channels: 9600 values.
    ASSERT_EQ(cap.size(), 2u * 4800u);
    // Effects volume 8 of 16, definition volume 100 %: half.
    EXPECT_NEAR(rms(cap, 0, 4800, 0), 0.5 * FULL, 60.0);
    EXPECT_NEAR(rms(cap, 0, 4800, 1), 0.5 * FULL, 60.0);
    // Ending the level unloads the samples, so they are preloaded again before sound 2 can start.
    // The capture is cleared so that index 0 is the first pair of the new sound.
    soundLevelEnd();
    soundLevelReset();
    soundPreload();
    nullSoundClearCapture();
    // At the camera's right, 3 units along and 3 ahead: the right channel at the distance
    // gain, the left much weaker.
    const f32 at[3] = {3.0f, 0.0f, -3.0f};
    ASSERT_GT(start(2, 1.0f, at), 0);
    frames(6);
    // The distance is sqrt(9 + 9) = 4.243, so the gain is 0.5 * 10.757 / 15 = 0.359. The direction
    // lies 45 degrees to the right, which leaves the left channel 1 - 0.707 = 0.293 of that, about
    // 0.105 of FULL.
    const f64 gain = 0.5 * (15.0 - std::sqrt(18.0)) / 15.0;
    EXPECT_NEAR(rms(nullSoundCapture(), 0, 4800, 1), gain * FULL, 60.0);
    EXPECT_NEAR(rms(nullSoundCapture(), 0, 4800, 0), gain * FULL * (1.0 - 1.0 / std::sqrt(2.0)), 60.0);
}

TEST_F(VoicesTest, ThirtySecondSoundIsRefused) {
    // The requests rotate over three samples because one sample carries at most 11 voices. The 31
    // starts split into 11, 10 and 10, so sound 3 still has room and the refusal below comes from
    // the full pool.
    for (int i = 0; i < SOUND_VOICE_COUNT; ++i) ASSERT_GT(start(1 + i % 3), 0) << i;
    EXPECT_EQ(start(3), -1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Not loaded, or outside the table: no voice.
    soundLevelEnd();
    soundLevelReset();
    EXPECT_EQ(start(1), -1);
    // -1 and SOUND_DEF_COUNT are the nearest ids on either side of the table.
    EXPECT_EQ(start(-1), -1);
    EXPECT_EQ(start(SOUND_DEF_COUNT), -1);
}

TEST_F(VoicesTest, TwelfthRequestOfOneSampleFreesItsVoice) {
    for (int i = 0; i < 11; ++i) ASSERT_GT(start(1), 0);
    EXPECT_EQ(start(1), -1);  // the buffer has no voice left, which is not logged
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(logText().find("alseterr"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("alerror"), std::string::npos) << logText();
    EXPECT_GT(start(2), 0);   // and the pool still has voices
    // Eleven voices of sound 1 and one of sound 2. A thirteenth would mean that the refused
    // request had kept its voice; 0xFFFFFFFF marks a free one.
    i32 used = 0;
    for (const SoundVoice& v : g_soundVoices) used += v.handle != 0xFFFFFFFFu;
    EXPECT_EQ(used, 12);
}

TEST_F(VoicesTest, PitchZeroHoldsThenStartsFourFramesLater) {
    // Pitch 0 still takes a voice, but the voice is held: it exists and stays silent until a pitch
    // is set.
    SoundHandle h = start(1, 0.0f);
    ASSERT_GT(h, 0);
    frames(10);
    EXPECT_EQ(rms(nullSoundCapture(), 0, nullSoundCapture().size() / 2, 0), 0.0);
    EXPECT_EQ(soundVoiceIsHeld(h), 1u);
    EXPECT_EQ(soundVoiceExists(h), 1u);
    soundSetPitch(h, 1.0f);
    nullSoundClearCapture();
    // Three updates count down without starting the source, so all 3 * 800 pairs are silent.
    frames(3);
    EXPECT_EQ(rms(nullSoundCapture(), 0, 2400, 0), 0.0);
    frames(1);  // the fourth update starts it
    // The fourth frame's output was made before its update started the source. It is dropped, so
    // the next 800 pairs hold only the running tone, expected near 0.5 of FULL.
    nullSoundClearCapture();
    frames(1);
    EXPECT_GT(rms(nullSoundCapture(), 0, 800, 0), 0.4 * FULL);
}

TEST_F(VoicesTest, DistanceAndDirection) {
    struct Case { f32 x, y, z; f32 range; f32 attenuation; f32 dir[3]; };
    // The attenuation is (range - distance) / range, not below 0: 6 units of a range of 12 give
    // 0.5. In the second case the true distance of 0.283 is under the near limit, so a fixed 0.01
    // and a fixed direction replace it.
    const Case cases[] = {
        {0.0f, 0.0f, -20.0f, 15.0f, 0.0f, {0.0f, 0.0f, -20.0f}},  // too far: silent, keeps its voice
        {0.2f, 0.0f, -0.2f, 15.0f, (15.0f - 0.01f) / 15.0f, {0.0f, 0.0f, 0.1f}},  // inside 0.316: ahead
        {0.0f, 0.0f, -5.0f, 0.0f, 0.0f, {0.0f, 0.0f, -5.0f}},     // range 0: silent, not 0 / 0
        {6.0f, 0.0f, 0.0f, 12.0f, 0.5f, {6.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const f32 at[3] = {c.x, c.y, c.z};
        // Filled with 9, which no case expects, so a component left unwritten shows up.
        f32 dir[3] = {9, 9, 9};
        f32 a = soundPositionalUpdate(g_soundVoices[0].sid, 1, at, nullptr, dir, c.range);
        EXPECT_NEAR(a, c.attenuation, 1e-5f) << c.x << "," << c.z;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(dir[k], c.dir[k], 1e-5f) << c.x << "," << c.z;
    }
    const f32 far[3] = {0.0f, 0.0f, -20.0f};
    SoundHandle h = start(1, 1.0f, far);
    ASSERT_GT(h, 0);
    frames(30);
    // Half a second out of range leaves the voice allocated at gain 0.
    EXPECT_EQ(soundVoiceExists(h), 1u);
    EXPECT_EQ(g_soundVoices[0].lastGain, 0.0f);
    // Without a view a positional sound is silent.
    currentCamera = nullptr;
    f32 dir[3];
    EXPECT_EQ(soundPositionalUpdate(g_soundVoices[0].sid, 1, far, nullptr, dir, 15.0f), 0.0f);
}

TEST_F(VoicesTest, GamePauseSparesInterfaceSounds) {
    // The interface sound must start first: the checks below read voice 0 as the interface sound
    // and voice 1 as the effect.
    SoundHandle ui = start(4), fx = start(1);
    ASSERT_GT(ui, 0);
    ASSERT_GT(fx, 0);
    soundPauseAll();
    frames(2);
    i32 s = 0;
    alGetSourcei(g_soundVoices[0].sid, AL_SOURCE_STATE, &s);
    EXPECT_EQ(s, AL_PLAYING);
    alGetSourcei(g_soundVoices[1].sid, AL_SOURCE_STATE, &s);
    EXPECT_EQ(s, AL_PAUSED);
    EXPECT_EQ(g_soundVoices[1].hold, SOUND_HOLD_PAUSE);
    // The source plays again at once, with no update in between.
    soundResumeAll();
    alGetSourcei(g_soundVoices[1].sid, AL_SOURCE_STATE, &s);
    EXPECT_EQ(s, AL_PLAYING);
}

TEST_F(VoicesTest, EndedSoundPausedByTheGameDoesNotReplay) {
    SoundHandle h = start(6);
    ASSERT_GT(h, 0);
    // The sound lasts 0.1 s, so 0.2 s of output ends it while its voice is still taken. Pausing
    // and resuming in that state must not play the finished source from its beginning.
    nullSoundAdvance(0.2);  // it ends before the next update sees it
    soundPauseAll();
    soundResumeAll();
    nullSoundClearCapture();
    frames(3);
    EXPECT_EQ(rms(nullSoundCapture(), 0, 2400, 0), 0.0);
    EXPECT_EQ(soundVoiceExists(h), 0u);  // freed once it reports stopped
}

TEST_F(VoicesTest, FinishedVoicesAreFreedAndStopReleasesThem) {
    SoundHandle h = start(6);
    // Twelve frames are 0.2 s, twice the length of the sound.
    frames(12);
    EXPECT_EQ(soundVoiceExists(h), 0u);
    EXPECT_EQ(soundVoiceIsHeld(h), 0u);
    h = start(1);
    soundVoiceStop(h);
    // Stopping does not free the voice at once; the next update does.
    EXPECT_EQ(soundVoiceExists(h), 1u);
    frames(1);
    EXPECT_EQ(soundVoiceExists(h), 0u);
    EXPECT_EQ(soundFreeSourceForMovie(), static_cast<i32>(g_soundVoices[0].sid));
    EXPECT_EQ(soundFreeVoiceCount(), 6);
}

TEST_F(VoicesTest, FailingCallsAreLoggedWithTheirPlace) {
    alSourcePlay(99);
    EXPECT_EQ(alGetError(), AL_ERROR);
    EXPECT_NE(logText().find("alseterr "), std::string::npos) << logText();
    // A voice call that fails is logged with the call's text.
    g_soundVoices[0].handle = 5;
    g_soundVoices[0].sid = 40;  // not a source
    soundVoiceStop(5);
    EXPECT_NE(logText().find("alerror alSourcePause(v->sid)"), std::string::npos) << logText();
    g_soundVoices[0].handle = 0xFFFFFFFFu;
    g_soundVoices[0].sid = 0;
}

TEST_F(VoicesTest, ClassVolumesFollowTheOptions) {
    EXPECT_FLOAT_EQ(soundClassVolume(1), 0.5f);
    EXPECT_FLOAT_EQ(soundClassVolume(5), 0.625f);
    // Switching the effects off silences speech as well. A start still succeeds and takes a voice,
    // which plays at gain 0.
    frontendSoundOptions()->effectsOn = 0;
    EXPECT_EQ(soundClassVolume(1), 0.0f);
    EXPECT_EQ(soundClassVolume(5), 0.0f);
    SoundHandle h = start(1);
    ASSERT_GT(h, 0);
    frames(3);
    EXPECT_EQ(rms(nullSoundCapture(), 0, 2400, 0), 0.0);
}

TEST(VoicesWithoutAudio, EveryStartFailsAndHandlesAnswerHeld) {
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    alutShutdown();
    nullSoundReset();
    nullSoundFailDevice(2);
    soundInit();
    EXPECT_EQ(g_soundStarted, 0u);
    EXPECT_EQ(s_MusicSource, 0u);
    // A buffer id makes sound 1 look loaded, so the refusal can only come from the missing audio.
    // It is cleared at the end because the table is global and outlives the test.
    g_soundInfos[1].bid = 5;  // as if loaded
    SoundRequest r;
    soundRequestInit(&r);
    r.soundId = 1;
    EXPECT_EQ(soundVoiceStart(&r, 7), -1);
    // Without audio even a handle that never started answers held, whereas with audio a freed
    // handle answers 0.
    EXPECT_EQ(soundVoiceIsHeld(7), 1u);
    EXPECT_EQ(soundFreeSourceForMovie(), -1);
    soundTick();
    g_soundInfos[1].bid = 0;
    nullSoundReset();
}

TEST(SoundRequestInit, Defaults) {
    SoundRequest r;
    // The pattern fills the request beforehand, so a field that the initialiser skips cannot pass
    // by happening to be zero.
    std::memset(&r, 0x5A, sizeof r);
    soundRequestInit(&r);
    EXPECT_EQ(r.soundId, 0);
    EXPECT_EQ(r.delay, 0);
    EXPECT_EQ(r.flags, 0x14u);
    EXPECT_EQ(r.pitch, 1.0f);
    EXPECT_EQ(r.volumeFactor, 1.0f);
    EXPECT_EQ(r.range, 15.0f);
    EXPECT_EQ(r.positional, 0);
    EXPECT_EQ(r.minVolume, 0.0f);
}

}  // namespace
