// The sample data set's sounds, written by the writer mkdata runs: level 10 loads its
// time-limit sounds from "pak/soundsq7.pak", and time up sounds through the game pause.
#include "sound/sound_fixture.h"

// mkdata's own sources are not in a library; the sample sounds' writer is small enough to
// build into this test.
#include "mkdata/sample_sound.cpp"

namespace {

class SampleSounds : public SoundFixture {};

TEST_F(SampleSounds, LevelTenLoadsItsTimeLimitSounds) {
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleSounds(".", &error)) << error;
    ASSERT_GE(packfileOpen("pak/soundsq7.pak", 0, MEM_LEVEL), 0);
    std::filesystem::remove_all("sound/q7");  // nothing loose: the samples come from the pak
    soundPreload();
    for (i32 id : {2917, 2918, 2919}) EXPECT_NE(soundSampleLoaded(id), 0u) << id;
    EXPECT_EQ(soundSampleLoaded(2916), 0u);
    EXPECT_EQ(g_soundDefs[2917].flags, 0x2000u);

    // Time up starts the game pause: its sound plays on, the others wait.
    SoundRequest r;
    soundRequestInit(&r);
    r.soundId = 2918;
    ASSERT_EQ(soundVoiceStart(&r, 1), 0);
    r.soundId = 2917;
    ASSERT_EQ(soundVoiceStart(&r, 2), 0);
    soundPauseAll();
    nullSoundClearCapture();
    nullSoundAdvance(0.1);
    soundTick();
    EXPECT_TRUE(soundVoiceIsHeld(2));
    EXPECT_EQ(g_soundVoices[0].hold, SOUND_HOLD_PAUSE);
    // Only the 330 Hz time-up tone is heard: 66 zero crossings in 0.1 s.
    const std::vector<i16>& cap = nullSoundCapture();
    int crossings = 0;
    for (size_t i = 1; i < cap.size() / 2; ++i) crossings += (cap[2 * i - 2] < 0) != (cap[2 * i] < 0);
    EXPECT_NEAR(crossings, 66, 3);
}

}  // namespace
