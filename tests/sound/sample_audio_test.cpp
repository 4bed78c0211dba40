// The sample data set's sound and music as mkdata writes them: the time-limit sound 2918
// heard through the play API, and a music pak holding every track the table names for the
// front end, the credits and the sample level.
#include "sound/sound_fixture.h"

#include <cmath>

#include "core/time.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "sound/hwmusic.h"

// mkdata's own sources are not in a library; the two writers are built into this test.
#include "mkdata/sample_audio.cpp"
#include "mkdata/sample_sound.cpp"

namespace {

class SampleAudio : public SoundFixture {};

TEST_F(SampleAudio, MinuteLeftSoundIsHeardThroughThePlayApi) {
    std::filesystem::create_directories("pak");
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleSounds(".", &error)) << error;
    ASSERT_GE(packfileOpen("pak/soundsq7.pak", 0, MEM_LEVEL), 0);
    soundPreload();
    nullSoundClearCapture();
    ASSERT_GT(soundPlay(2918), 0);
    for (int i = 0; i < 12; ++i) {
        nullSoundAdvance(1.0 / 60.0);
        soundTick();
    }
    // 0.2 s of the 660 Hz tone: about 264 zero crossings on the left.
    const std::vector<i16>& cap = nullSoundCapture();
    int crossings = 0;
    f64 sum = 0.0;
    for (size_t i = 1; i < cap.size() / 2; ++i) {
        crossings += (cap[2 * i - 2] < 0) != (cap[2 * i] < 0);
        sum += static_cast<f64>(cap[2 * i]) * cap[2 * i];
    }
    EXPECT_GT(std::sqrt(sum / static_cast<f64>(cap.size() / 2)), 1000.0);
    EXPECT_NEAR(crossings, 264, 12);
}

TEST_F(SampleAudio, MusicPakHoldsTheTracksOfTheFrontEndCreditsAndSampleLevel) {
    std::filesystem::create_directories("pak");  // folders of the data set's layout
    std::filesystem::create_directories("trailers");
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleAudio(".", &error)) << error;
    ASSERT_GE(packfileOpen(MUSIC_PAK, 0, MEM_LEVEL), 0);
    for (i32 level : {LEVEL_MENUS, LEVEL_CREDITS, 10}) {
        i32 saved = g_gameRunningLevel;
        g_gameRunningLevel = level;
        i32 row = lvGetLevelIndex();
        g_gameRunningLevel = saved;
        ASSERT_GE(row, 0) << level;
        for (i32 s = 0; s < MUSIC_SLOTS; ++s) {
            i32 track = g_musicTable[row][s];
            if (track < 2) continue;
            std::string name = g_musicTrackNames[track];
            name.replace(name.size() - 4, 4, ".ogg");
            EXPECT_GT(packfileGetSize(name.c_str()), 0) << level << " slot " << s << " " << name;
        }
    }
    EXPECT_GT(packfileGetSize("trailers/stngf.raw"), 16);
    EXPECT_GT(packfileGetSize("trailers/stngc.ogg"), 0);
    // The sample level's theme plays from the pak when the level starts.
    g_gameRunningLevel = 10;
    musicInit();
    musicReset();
    musicPlayNow(0);
    EXPECT_NE(logText().find("playmusic idx 0\n"), std::string::npos);
    hwmusicEnd();
}

}  // namespace
