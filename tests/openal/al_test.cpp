// Sources, buffers and PCM voices of the audio layer.
#include <cmath>
#include <limits>

#include "openal/al_fixture.h"

namespace {

// Drives the audio layer through its al calls and checks three things after each step: the error
// flag, the layer's own source record and the calls that reached the null sound output. Most cases
// follow one path: fill a buffer, which creates a set of voices, bind it to a source, which takes
// one of them, then set properties or play. Reading the error also clears it, so a check covers
// everything since the previous read.
TEST_F(AlTest, NamesAreMadeOneAtATime) {
    u32 ids[2] = {0, 0};
    alGenSources(2, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 0u);
    alGenBuffers(2, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 0u);
    for (u32 i = 2; i <= AL_SOURCE_COUNT; ++i) EXPECT_EQ(source(), i);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // All sources are taken by now. The odd start value shows that a failed call does not write to
    // the id.
    u32 none = 777;
    alGenSources(1, &none);
    EXPECT_EQ(none, 777u);
    EXPECT_EQ(alGetError(), AL_ERROR);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Calls on an id that is not a source in use fail.
    alSourcePlay(0);
    EXPECT_EQ(alGetError(), AL_ERROR);
    alSourcef(33, AL_GAIN, 1.0f);
    EXPECT_EQ(alGetError(), AL_ERROR);
}

TEST_F(AlTest, StateOfSourcesWithoutABufferObject) {
    u32 sid = source();
    EXPECT_EQ(state(sid), AL_STOPPED);
    u32 bid = pcm(1, 100, 22050.0f);
    alSourcei(sid, AL_BUFFER, static_cast<i32>(bid));
    alSourcePlay(sid);
    EXPECT_EQ(state(sid), AL_PLAYING);
    // A deleted id left on the source answers stopped, and the lookup adds no holder: the
    // id cannot be bound again.
    alDeleteBuffers(1, &bid);
    EXPECT_EQ(state(sid), AL_STOPPED);
    // Playing a source whose buffer was deleted does nothing and is no error, unlike binding or
    // filling the deleted id.
    alSourcePlay(sid);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    u32 other = source();
    alSourcei(other, AL_BUFFER, static_cast<i32>(bid));
    EXPECT_EQ(alGetError(), AL_ERROR);
    EXPECT_EQ(alGetSourceRecord(other)->buffer, 0u);
    alBufferData(bid, AL_FORMAT_MONO16, "\0\0\0\0", 4, 22050.0f);
    EXPECT_EQ(alGetError(), AL_ERROR);
    // Only the state property can be read.
    i32 v = 5;
    alGetSourcei(sid, AL_GAIN, &v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(alGetError(), AL_ERROR);
}

TEST_F(AlTest, MonoBufferIsOneBufferAndTenDuplicates) {
    // 2205 samples of two bytes make the 4410 bytes expected below.
    std::vector<i16> samples(2205, 100);
    u32 bid = buffer(AL_FORMAT_MONO16, samples.data(), 4410, 22050.0f);
    ASSERT_NE(bid, 0u);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    ASSERT_EQ(nullSoundCount(SOUNDCALL_CREATE_BUFFER), 1u);
    const SoundCall* created = last(SOUNDCALL_CREATE_BUFFER);
    EXPECT_EQ(created->a, 0x480B0);
    EXPECT_EQ(created->b, 4410);
    EXPECT_EQ(created->c, 1);
    EXPECT_EQ(created->d, 22050);
    EXPECT_EQ(nullSoundCount(SOUNDCALL_DUPLICATE), 10u);
    u32 wholeLocks = 0, minDist = 0, maxDist = 0;
    // The created buffer and its ten duplicates make eleven voices. Each count has to reach 11, so
    // the duplicates get the whole-buffer lock and the distances as well as the original.
    for (const SoundCall& c : nullSoundCalls()) {
        if (c.kind == SOUNDCALL_LOCK && (c.c & SOUNDLOCK_ENTIREBUFFER) && c.b == 4410 && c.result == HR_OK) ++wholeLocks;
        if (c.kind == SOUNDCALL_SET_MIN_DISTANCE && c.x == 100.0f) ++minDist;
        if (c.kind == SOUNDCALL_SET_MAX_DISTANCE && c.x == 101.0f) ++maxDist;
    }
    EXPECT_EQ(wholeLocks, 11u);
    EXPECT_EQ(minDist, 11u);
    EXPECT_EQ(maxDist, 11u);
    // A stereo buffer: no 3D control, no distances.
    nullSoundClearCalls();
    pcm(2, 100, 44100.0f);
    // Differs from the mono flags 0x480B0 only in the bit 0x10, the 3D control.
    EXPECT_EQ(last(SOUNDCALL_CREATE_BUFFER)->a, 0x480A0);
    EXPECT_EQ(nullSoundCount(SOUNDCALL_SET_MIN_DISTANCE), 0u);
}

TEST_F(AlTest, FailedDuplicatesAndLocksLeaveFewerVoices) {
    nullSoundFailDuplicate(4);
    u32 bid = pcm(1, 100, 22050.0f);
    // The failed duplicate does not end the loop: all ten are still tried. Nine succeed, which
    // with the original makes ten voices, so ten of the twelve sources below can be bound.
    EXPECT_EQ(nullSoundCount(SOUNDCALL_DUPLICATE), 10u);
    u32 bound = 0;
    for (int i = 0; i < 12; ++i) {
        u32 sid = source();
        alSourcei(sid, AL_BUFFER, static_cast<i32>(bid));
        // Reading the error clears it, so each round judges only its own binding.
        if (alGetError() == AL_NO_ERROR) ++bound;
    }
    EXPECT_EQ(bound, 10u);
    nullSoundFailLock();
    pcm(1, 100, 22050.0f);
    EXPECT_EQ(alGetError(), AL_ERROR);
}

TEST_F(AlTest, TwelfthSourceOnOneBufferGetsNoVoice) {
    u32 bid = pcm(1, 22050, 22050.0f);
    u32 sids[12];
    for (u32& s : sids) s = source();
    for (int i = 0; i < 11; ++i) {
        alSourcei(sids[i], AL_BUFFER, static_cast<i32>(bid));
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << i;
        // Voices are handed out from the lowest free index up, so source i gets voice i.
        EXPECT_EQ(alGetSourceRecord(sids[i])->voice, i);
    }
    // Every voice is stopped (none was played, one is held at pitch 0), yet each is taken.
    alSourcef(sids[3], AL_PITCH, 0.0f);
    alSourcei(sids[11], AL_BUFFER, static_cast<i32>(bid));
    EXPECT_EQ(alGetError(), AL_ERROR);
    EXPECT_EQ(alGetSourceRecord(sids[11])->buffer, 0u);
    EXPECT_EQ(alGetSourceRecord(sids[11])->voice, -1);
    // A detached voice is free again.
    alSourcei(sids[5], AL_BUFFER, AL_NONE);
    alSourcei(sids[11], AL_BUFFER, static_cast<i32>(bid));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Only voice 5 was given back, so the new source must land on exactly that index.
    EXPECT_EQ(alGetSourceRecord(sids[11])->voice, 5);
}

TEST_F(AlTest, GainToVolume) {
    struct Case { f32 gain; i32 volume; };
    const Case cases[] = {
        {1.5f, 0}, {1.0f, 0}, {0.5f, -602}, {0.00001f, -10000}, {-1.0f, -10000},
        {std::numeric_limits<f32>::quiet_NaN(), -10000}, {0.1f, -2000},
    };
    for (const Case& c : cases) EXPECT_EQ(alGainToVolume(c.gain), c.volume) << c.gain;
    // Through a source: clamped by the bounds, the minimum winning when they cross.
    u32 sid = source();
    alSourcei(sid, AL_BUFFER, static_cast<i32>(pcm(1, 100, 22050.0f)));
    struct Bounds { f32 gain, minGain, maxGain; i32 volume; };
    const Bounds bounds[] = {{0.5f, 0.0f, 1.0f, -602}, {0.9f, 0.0f, 0.5f, -602}, {0.1f, 0.5f, 1.0f, -602},
                             {0.1f, 0.5f, 0.25f, -602}};
    // In the last row the bounds cross: 0.1 is below the maximum 0.25 and passes it, then the
    // minimum lifts it to 0.5, which is -602. The gain is set after both bounds, so the last
    // recorded volume has taken in all three values.
    for (const Bounds& b : bounds) {
        alSourcef(sid, AL_MIN_GAIN, b.minGain);
        alSourcef(sid, AL_MAX_GAIN, b.maxGain);
        alSourcef(sid, AL_GAIN, b.gain);
        EXPECT_EQ(last(SOUNDCALL_SET_VOLUME)->a, b.volume) << b.gain << " " << b.minGain << " " << b.maxGain;
    }
}

TEST_F(AlTest, EffectsSwitchSilencesPcmVoices) {
    u32 sid = source();
    alSourcei(sid, AL_BUFFER, static_cast<i32>(pcm(1, 100, 22050.0f)));
    // The option is a plain field the layer is not told about. Setting the gain again makes it
    // work out the volume with the new value.
    frontendSoundOptions()->effectsOn = 0;
    alSourcef(sid, AL_GAIN, 1.0f);
    EXPECT_EQ(last(SOUNDCALL_SET_VOLUME)->a, -10000);
    frontendSoundOptions()->effectsOn = 1;
    alSourcef(sid, AL_GAIN, 1.0f);
    EXPECT_EQ(last(SOUNDCALL_SET_VOLUME)->a, 0);
}

TEST_F(AlTest, PitchSetsTheFrequencyWithinTheCaps) {
    u32 sid = source();
    alSourcei(sid, AL_BUFFER, static_cast<i32>(pcm(1, 100, 22050.0f)));
    alSourcef(sid, AL_PITCH, 2.0f);
    // The frequency is the buffer's rate times the pitch: 22050 x 2 = 44100.
    EXPECT_EQ(last(SOUNDCALL_SET_FREQUENCY)->a, 44100);
    alSourcef(sid, AL_PITCH, 0.5f);
    EXPECT_EQ(last(SOUNDCALL_SET_FREQUENCY)->a, 11025);
    // The caps are read at start-up: a device whose maximum is 40000 Hz.
    alutShutdown();
    // The rates have to be set between shutdown and start, and the restart needs a new source and
    // buffer. 44100 is then cut to 40000 without an error.
    nullSoundSetRates(100, 40000);
    ASSERT_EQ(alutInit(), 1);
    sid = source();
    alSourcei(sid, AL_BUFFER, static_cast<i32>(pcm(1, 100, 22050.0f)));
    alSourcef(sid, AL_PITCH, 2.0f);
    EXPECT_EQ(last(SOUNDCALL_SET_FREQUENCY)->a, 40000);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    nullSoundFailFrequency();
    alSourcef(sid, AL_PITCH, 1.0f);
    EXPECT_EQ(alGetError(), AL_ERROR);
}

TEST_F(AlTest, MonoPositionsStereoIgnores) {
    const f32 at[3] = {1.0f, 2.0f, 3.0f};
    u32 mono = source(), stereo = source();
    alSourcei(mono, AL_BUFFER, static_cast<i32>(pcm(1, 100, 22050.0f)));
    alSourcei(stereo, AL_BUFFER, static_cast<i32>(pcm(2, 100, 22050.0f)));
    // Binding may leave calls of its own in the record, so it is emptied before positions are
    // counted.
    nullSoundClearCalls();
    alSourcefv(stereo, AL_POSITION, at);
    EXPECT_EQ(nullSoundCount(SOUNDCALL_SET_3D_POSITION), 0u);
    alSourcefv(mono, AL_POSITION, at);
    ASSERT_EQ(nullSoundCount(SOUNDCALL_SET_3D_POSITION), 1u);
    EXPECT_EQ(last(SOUNDCALL_SET_3D_POSITION)->z, 3.0f);
    // Covers both sources: a position on a stereo source is dropped silently, not refused.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // The gain is a single value and is refused by the vector call.
    alSourcefv(mono, AL_GAIN, at);
    EXPECT_EQ(alGetError(), AL_ERROR);
}

TEST_F(AlTest, LoopingChangeWhilePlayingIsTakenForTheNextPlay) {
    u32 sid = source();
    alSourcei(sid, AL_BUFFER, static_cast<i32>(pcm(1, 4800, 48000.0f)));
    alSourcePlay(sid);
    // The call reports an error but still keeps the flag. The running voice is not changed; the
    // play after the stop is the one that passes the looping flag on.
    alSourcei(sid, AL_LOOPING, 1);
    EXPECT_EQ(alGetError(), AL_ERROR);
    alSourceStop(sid);
    alSourcePlay(sid);
    EXPECT_EQ(last(SOUNDCALL_PLAY)->a, static_cast<i32>(SOUNDPLAY_LOOPING));
    // Pause keeps the place; the state says paused.
    alSourcePause(sid);
    EXPECT_EQ(state(sid), AL_PAUSED);
    alSourceStop(sid);
    EXPECT_EQ(state(sid), AL_STOPPED);
}

TEST_F(AlTest, BufferDataOnABoundBufferReplacesItsObject) {
    u32 sid = source();
    u32 bid = pcm(1, 4800, 48000.0f);
    // Takes voice 0, so that the tested source sits on voice 1. Keeping that index through the
    // refill then cannot be mistaken for a fresh search that returns the first voice.
    u32 blocker = source();
    alSourcei(blocker, AL_BUFFER, static_cast<i32>(bid));
    alSourcei(sid, AL_BUFFER, static_cast<i32>(bid));
    alSourcePlay(sid);
    ASSERT_EQ(alGetSourceRecord(sid)->voice, 1);
    std::vector<i16> other(2000, -5);
    // New data of another size and rate needs a new set of voices. The source is put back on the
    // same index of the new set but not restarted, so it reads as stopped until it is played
    // again.
    alBufferData(bid, AL_FORMAT_MONO16, other.data(), 4000, 22050.0f);
    EXPECT_EQ(alGetSourceRecord(sid)->buffer, bid);
    EXPECT_EQ(alGetSourceRecord(sid)->voice, 1);
    EXPECT_EQ(state(sid), AL_STOPPED);
    alSourcePlay(sid);
    EXPECT_EQ(state(sid), AL_PLAYING);
}

// Does without the fixture, whose SetUp insists on a successful start. The layer tries two devices
// in turn: one failure is survived, two make alutInit return 0. After that, making a source or
// filling a buffer only sets the error and leaves ids untouched.
TEST(AlStartup, FailingDeviceLeavesTheLayerWithout) {
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    alutShutdown();
    nullSoundReset();
    nullSoundFailDevice(1);
    EXPECT_EQ(alutInit(), 1);  // the second try, on the enumerated device, succeeds
    alutShutdown();
    nullSoundFailDevice(2);
    EXPECT_EQ(alutInit(), 0);
    u32 sid = 0;
    alGenSources(1, &sid);
    EXPECT_EQ(sid, 0u);
    EXPECT_EQ(alGetError(), AL_ERROR);
    u32 bid = 0;
    alGenBuffers(1, &bid);
    alBufferData(bid, AL_FORMAT_MONO16, "\0\0\0\0", 4, 22050.0f);
    EXPECT_EQ(alGetError(), AL_ERROR);
    alutShutdown();
    // Takes back the forced device failures, so that tests running later in the same process can
    // start the layer.
    nullSoundReset();
}

}  // namespace
