// Sounds kept across frames: the fade-out list, place and object loops, script volume
// ramps and the swirl-field sample.
#include "sound/sound_fixture.h"

#include <cstring>

#include "core/maths.h"
#include "core/time.h"
#include "props/prop.h"

namespace {

class LoopsTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        datakit::SoundDataWriter w;
        for (i32 id = 1; id <= 12; ++id) oneSound(&w, id, 0, 3.0);
        oneSound(&w, 20, SOUNDDEF_LOOPED);
        writeDefs(w);
        soundPreload();
        ASSERT_NE(soundSampleLoaded(20), 0u);
        std::memset(&camera_, 0, sizeof camera_);
        mtxIdentity(&view_);
        camera_.view = &view_;  // the listener at the origin
        currentCamera = &camera_;
        soundFadeOutClear();
        gameTicks = 1;
    }
    void TearDown() override {
        gameTicks = 1;
        soundFadeOutClear();
        SoundFixture::TearDown();
    }
    static const SoundVoice* voiceOf(SoundHandle h) {
        for (const SoundVoice& v : g_soundVoices)
            if (h > 0 && v.handle == static_cast<u32>(h)) return &v;
        return nullptr;
    }
    static i32 fadeEntries() {
        i32 n = 0;
        for (const SoundFadeOut& e : g_soundFadeOuts) n += e.handle != -1;
        return n;
    }
    CameraRecord camera_;
    Matrix4 view_;
};

TEST_F(LoopsTest, FadeOutTakesTheSoundOverAndEndsItOnTheTwentiethTick) {
    SoundHandle h = soundPlay(1);
    ASSERT_GT(h, 0);
    SoundHandle mine = h, copy = h;
    soundFadeOut(&mine, 1.0f, 0.02f, nullptr);
    EXPECT_EQ(mine, -1);
    EXPECT_EQ(g_soundFadeOuts[SOUND_FADEOUT_COUNT - 1].handle, h);  // the highest free entry
    // The same sound again only changes the fall, and that caller keeps its handle.
    soundFadeOut(&copy, 1.0f, 0.05f, nullptr);
    EXPECT_EQ(copy, h);
    EXPECT_EQ(fadeEntries(), 1);
    EXPECT_FLOAT_EQ(g_soundFadeOuts[SOUND_FADEOUT_COUNT - 1].fall, 0.05f);

    const SoundFadeOut& e = g_soundFadeOuts[SOUND_FADEOUT_COUNT - 1];
    for (int tick = 1; tick <= 19; ++tick) {
        gameTicks = tick == 7 ? 0 : 1;  // a paused frame counts as one tick
        soundFadeOutTick();
    }
    ASSERT_EQ(e.handle, h);
    EXPECT_NEAR(e.volume, 0.0499998f, 1e-7f);
    EXPECT_LT(e.volume, 0.05f);  // f32 steps of 0.05 from 1.0
    EXPECT_NEAR(voiceOf(h)->volume, 0.04f, 1e-6f);  // whole percent: 4
    soundFadeOutTick();
    EXPECT_EQ(e.handle, -1);
    soundTick();  // the voice layer lets a stopped voice go at its update
    EXPECT_EQ(soundIsActive(h), 0u);
}

TEST_F(LoopsTest, FadeOutAtAPlaceSetsThePositionAndAFullListStopsAtOnce) {
    Vector3 at = {1.0f, 2.0f, 3.0f};
    SoundHandle handles[SOUND_FADEOUT_COUNT + 1];
    for (i32 i = 0; i <= SOUND_FADEOUT_COUNT; ++i) {
        handles[i] = soundPlay(1 + i);
        ASSERT_GT(handles[i], 0) << i;
    }
    SoundHandle first = handles[0];
    for (i32 i = 0; i <= SOUND_FADEOUT_COUNT; ++i) soundFadeOut(&handles[i], 0.5f, 0.1f, i == 0 ? &at : nullptr);
    EXPECT_EQ(fadeEntries(), SOUND_FADEOUT_COUNT);
    EXPECT_EQ(handles[SOUND_FADEOUT_COUNT], -1);
    soundTick();
    EXPECT_EQ(soundIsActive(handles[SOUND_FADEOUT_COUNT]), 0u);  // the eleventh stopped
    soundFadeOutTick();
    const SoundVoice* v = voiceOf(first);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->volumeFactor, 0.4f);
    EXPECT_EQ(v->position[2], 3.0f);
    // A sound that ended by itself frees its entry; a negative handle is not taken.
    soundStop(first);
    soundTick();
    soundFadeOutTick();
    EXPECT_EQ(fadeEntries(), SOUND_FADEOUT_COUNT - 1);
    SoundHandle none = -1;
    soundFadeOut(&none, 1.0f, 0.1f, nullptr);
    EXPECT_EQ(fadeEntries(), SOUND_FADEOUT_COUNT - 1);
    soundFadeOutClear();
    EXPECT_EQ(fadeEntries(), 0);
}

TEST_F(LoopsTest, PlaceLoopFollowsTheListenersRange) {
    SoundHandle h = -1;
    Vector3 near = {3.0f, 0.0f, 0.0f}, far = {30.0f, 0.0f, 0.0f};
    gameTicks = 0;  // paused: nothing happens
    soundLoopAtPos(&h, &near, 20, 0.5f, 10.0f, 1);
    EXPECT_EQ(h, -1);
    gameTicks = 1;
    soundLoopAtPos(&h, &far, 20, 0.5f, 10.0f, 1);
    EXPECT_EQ(h, -1);
    soundLoopAtPos(&h, &near, 20, 0.5f, 10.0f, 1);
    ASSERT_GT(h, 0);
    SoundHandle started = h;
    Vector3 moved = {4.0f, 0.0f, 1.0f};
    soundLoopAtPos(&h, &moved, 20, 0.25f, 12.0f, 1);
    EXPECT_EQ(h, started);
    const SoundVoice* v = voiceOf(h);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->position[0], 4.0f);
    EXPECT_EQ(v->volumeFactor, 0.25f);
    EXPECT_EQ(v->range, 12.0f);
    gameTicks = 0;
    soundLoopAtPos(&h, &far, 20, 0.25f, 12.0f, 1);
    EXPECT_EQ(h, started);
    gameTicks = 1;
    soundLoopAtPos(&h, &far, 20, 0.25f, 12.0f, 1);
    EXPECT_EQ(h, -1);
    soundTick();
    EXPECT_EQ(soundIsActive(started), 0u);
}

TEST_F(LoopsTest, ObjectLoopKeepsItsHandleOnTheObjectAndSetsFlag64) {
    PropRecord prop;
    std::memset(&prop, 0, sizeof prop);
    prop.handle = (7u << PROP_HANDLE_SHIFT) | 5u;
    prop.position[0] = 2.0f;
    EXPECT_EQ(soundPropLoopUpdate(&prop, 20, 1.0f, 10.0f), 1u);
    EXPECT_EQ(prop.flags & PROP_FLAG_LOOP_SOUND, PROP_FLAG_LOOP_SOUND);
    SoundHandle h = *soundPropLoopHandle(&prop);
    ASSERT_GT(h, 0);
    EXPECT_EQ(soundPropLoopUpdateOnce(&prop, 20, 1.0f, 10.0f), 1u);
    EXPECT_EQ(*soundPropLoopHandle(&prop), h);  // the same sound goes on
    // Out of range the loop stops; the object's flag is left to its owner.
    prop.position[0] = 50.0f;
    EXPECT_EQ(soundPropLoopUpdate(&prop, 20, 1.0f, 10.0f), 0u);
    soundTick();
    EXPECT_EQ(soundIsActive(h), 0u);
    EXPECT_EQ(*soundPropLoopHandle(&prop), -1);
    // Another object made later in the same slot starts with no sound.
    PropRecord other = prop;
    other.handle = (7u << PROP_HANDLE_SHIFT) | 6u;
    EXPECT_EQ(*soundPropLoopHandle(&other), 0);
}

TEST_F(LoopsTest, VolumeRampRisesFallsStartsAndStops) {
    struct Step {
        f32 target;
        f32 current;  // after the step
        bool plays;
    } steps[] = {
        {0.5f, 0.1f, true}, {0.5f, 0.2f, true}, {0.5f, 0.3f, true}, {0.5f, 0.4f, true}, {0.5f, 0.5f, true},
        {0.5f, 0.5f, true},  // stays
        {0.0f, 0.3f, true},  {0.0f, 0.1f, true}, {0.0f, 0.0f, false},
    };
    SoundHandle h = -1;
    f32 current = 0.0f;
    SoundHandle first = -1;
    for (const Step& s : steps) {
        soundLoopFade(&h, 20, s.target, 0.1f, 0.2f, &current);
        EXPECT_NEAR(current, s.current, 1e-6f) << s.target;
        EXPECT_EQ(h > 0, s.plays) << s.current;
        if (first < 0) first = h;
        if (h > 0) {
            EXPECT_EQ(h, first);
            EXPECT_NEAR(voiceOf(h)->volume * voiceOf(h)->volumeFactor, s.current, 0.011f);
        }
    }
    soundTick();
    EXPECT_EQ(soundIsActive(first), 0u);
    // A target above 1 is 1; without a current value the sound goes to its target at once.
    soundLoopFade(&h, 20, 3.0f, 0.1f, 0.1f, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(voiceOf(h)->volumeFactor, 1.0f);
    soundLoopFade(&h, 20, 0.0f, 0.1f, 0.1f, nullptr);
    EXPECT_EQ(h, -1);
    // Paused frames do not move it.
    gameTicks = 0;
    current = 0.3f;
    soundLoopFade(&h, 20, 1.0f, 0.1f, 0.1f, &current);
    EXPECT_EQ(current, 0.3f);
}

TEST_F(LoopsTest, SwirlSampleOfTheEmptyListIsZero) {
    Vector3 p = {1.0f, 2.0f, 3.0f}, out = {9.0f, 9.0f, 9.0f};
    ASSERT_EQ(g_soundSwirlHead.get(), nullptr);
    soundSwirlSample(&p, &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
}

}  // namespace
