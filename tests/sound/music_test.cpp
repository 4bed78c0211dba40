// Music on the null sound output: slots of the level's row, the 4-frame start, crossfades
// frame by frame, the master-volume re-send, the one-off piece fader, looping by level,
// the music switch, shared buffers, empty slots that never hang a waiter, and the save word.
#include "sound/sound_fixture.h"

#include <cmath>

#include "core/time.h"
#include "game/game.h"
#include "game/save.h"
#include "sound/hwmusic.h"

namespace {

class MusicTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        for (i32 track : {2, 46, 47, 48}) writeTrack(track);
        datakit::SoundDataWriter w;
        oneSound(&w, 30);
        writeDefs(w);
        soundPreload();
        savedLevel_ = g_gameRunningLevel;
        g_gameRunningLevel = 10;
        g_gameSetupCurrent.flags = 0;
        g_gameRestart = 0;
        frameStepF = 1.0f;
        gameTicks = 1;
        musicInit();
        musicReset();
    }
    void TearDown() override {
        g_gameRestart = 0;
        hwmusicEnd();
        g_gameRunningLevel = savedLevel_;
        *frontendSoundOptions() = {1, 1, 6, 8, 10};
        SoundFixture::TearDown();
    }
    static void writeTrack(i32 track, f64 seconds = 2.0) {
        datakit::VorbisTone t;
        t.rate = 44100;
        t.channels = 2;
        t.seconds = seconds;
        t.frequency = 330.0;
        t.amplitude = 0.5;
        std::string name = g_musicTrackNames[track];
        put(name.substr(0, name.size() - 4) + ".ogg", datakit::vorbisTone(t));
    }
    static void frame() {
        nullSoundAdvance(1.0 / 60.0);
        musicUpdate();
        hwmusicUpdate();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    static const AlSource* source() { return alGetSourceRecord(s_MusicSource); }
    static i32 count(const std::string& text, const std::string& what) {
        i32 n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    i32 savedLevel_ = 0;
};

TEST_F(MusicTest, LevelRowLoadsItsSlotsAndTheThemeStartsAfterFourFrames) {
    EXPECT_NE(g_hwmusic.buffers[0], 0u);
    EXPECT_EQ(g_hwmusic.track[0], 48);
    EXPECT_NE(g_hwmusic.buffers[2], 0u);
    EXPECT_NE(g_hwmusic.buffers[3], 0u);
    EXPECT_EQ(g_hwmusic.buffers[1], 0u);
    EXPECT_EQ(g_music.emptyMask, 0xFF2u);  // slots 1 and 4..11 have no track
    musicPlayNow(0);
    EXPECT_EQ(count(logText(), "playmusic idx 0\n"), 1);
    EXPECT_EQ(source()->looping, 1u);
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_EQ(musicIsPlaying(0), 0u) << i;
    }
    frame();
    EXPECT_EQ(musicIsPlaying(0), 1u);
    EXPECT_EQ(musicIsPlaying(2), 0u);  // not the current slot
    size_t from = nullSoundCapture().size() / 2;
    frames(20);
    const std::vector<i16>& cap = nullSoundCapture();
    f64 sum = 0.0;
    for (size_t i = 2 * from; i < cap.size(); ++i) sum += static_cast<f64>(cap[i]) * cap[i];
    EXPECT_GT(std::sqrt(sum / static_cast<f64>(cap.size() - 2 * from)), 500.0);
    EXPECT_EQ(count(logText(), "alerror"), 0);
}

TEST_F(MusicTest, RequestCrossfadesThroughSilenceFrameByFrame) {
    musicPlayNow(0);
    frames(5);
    musicRequest(2, 0);
    EXPECT_EQ(g_music.pending, 2);
    const MusicFader& f4 = g_musicFaders[MUSIC_FADER_CROSSFADE];
    frames(50);
    EXPECT_NEAR(f4.current, 0.5f, 1e-4f);
    EXPECT_EQ(g_music.current, 0);
    int n = 0;
    while (g_music.current != 2 && n < 60) {
        frame();
        ++n;
    }
    EXPECT_EQ(g_music.current, 2);
    EXPECT_EQ(f4.current, 0.0f);
    EXPECT_NEAR(50 + n, 100, 1);  // 0.01 a tick from 1.0
    EXPECT_EQ(count(logText(), "playmusic idx 2\n"), 1);  // in the same tick, then it fades in
    frame();
    EXPECT_EQ(source()->looping, 1u);  // slots 0..3 loop
    frames(10);
    EXPECT_NEAR(f4.current, 0.11f, 1e-4f);
    EXPECT_EQ(f4.rising, 1u);
}

TEST_F(MusicTest, CrossfadeBackBeforeSilenceOnlyFadesIn) {
    musicPlayNow(0);
    frames(5);
    musicRequest(2, 0);
    frames(30);
    musicRequestCrossfade(0, 0.01f, 0.02f);
    EXPECT_EQ(g_music.requested, 0);
    frames(20);
    EXPECT_EQ(g_musicFaders[MUSIC_FADER_CROSSFADE].current, 1.0f);
    EXPECT_EQ(g_music.current, 0);
    frames(100);
    EXPECT_EQ(g_music.current, 0);
    EXPECT_EQ(count(logText(), "playmusic idx"), 1);
    // An immediate request switches at once.
    musicRequest(3, 1);
    EXPECT_EQ(g_music.current, 3);
    EXPECT_EQ(count(logText(), "playmusic idx 3\n"), 1);
}

TEST_F(MusicTest, MasterVolumeIsSentFor25FramesAfterEachChange) {
    musicPlayNow(0);
    frames(25);
    EXPECT_NEAR(g_hwmusic.volume, 6.0f / 16.0f, 1e-5f);  // the settings fader
    g_hwmusic.volume = 0.123f;
    frame();
    EXPECT_EQ(g_hwmusic.volume, 0.123f);  // no longer sent
    EXPECT_EQ(musicFadeTo(MUSIC_FADER_SCRIPT, 0.5f, 1.0f), 0u);  // falling
    frame();
    EXPECT_NEAR(g_hwmusic.volume, 0.5f * 6.0f / 16.0f, 1e-5f);
    EXPECT_EQ(g_music.resend, 24);
    EXPECT_EQ(musicFadeTo(MUSIC_FADER_SCRIPT, 1.0f, 0.1f), 1u);  // rising
    // Faders move by real ticks, also while the game is paused.
    gameTicks = 0;
    frameStepF = 2.0f;
    frame();
    EXPECT_NEAR(g_musicFaders[MUSIC_FADER_SCRIPT].current, 0.7f, 1e-5f);
    EXPECT_EQ(g_music.resend, 24);
    // The gain follows the hardware volume; the music switch off sends 0.
    frames(3);
    EXPECT_NEAR(source()->gain, 6.0f / 16.0f, 0.011f);
    frontendSoundOptions()->musicOn = 0;
    frame();
    EXPECT_EQ(source()->gain, 0.0f);
    EXPECT_EQ(musicIsPlaying(0), 1u);  // the track keeps running
}

TEST_F(MusicTest, OneOffPieceFadesTheMusicOutPausesItAndStopsWhenMusicReturns) {
    musicPlayNow(0);
    frames(5);
    musicOneOffStart(30, -1);
    SoundHandle piece = g_music.oneOff;
    ASSERT_GT(piece, 0);
    frames(101);
    EXPECT_EQ(g_musicFaders[MUSIC_FADER_ONEOFF].current, 0.0f);
    EXPECT_EQ(g_music.paused, 1u);
    EXPECT_EQ(g_hwmusic.paused, 1u);
    EXPECT_NEAR(soundSetVolume(piece, 0, 0) ? 1.0f : 0.0f, 1.0f, 0.0f);
    musicOneOffEnd(0);
    EXPECT_EQ(g_music.paused, 0u);
    EXPECT_EQ(soundIsActive(piece), 1u);
    frames(101);
    EXPECT_EQ(g_musicFaders[MUSIC_FADER_ONEOFF].current, 1.0f);
    EXPECT_EQ(g_music.oneOff, -1);
    soundTick();
    EXPECT_EQ(soundIsActive(piece), 0u);
}

TEST_F(MusicTest, FrontEndSlotsLoopAndLevelPiecesPlayOnceAtTheEffectsVolume) {
    hwmusicLoadSlot(4, 47);
    g_music.emptyMask &= ~(1u << 4);
    EXPECT_EQ(g_hwmusic.share[4], 1);  // slot 2 holds the same track
    EXPECT_EQ(g_hwmusic.buffers[4], g_hwmusic.buffers[2]);
    musicPlayNow(4);
    EXPECT_EQ(source()->looping, 0u);
    frame();
    EXPECT_NEAR(g_hwmusic.volume, 8.0f / 16.0f, 1e-5f);  // the effects volume, not the music's
    g_gameRunningLevel = LEVEL_MENUS;
    musicPlayNow(-1);
    musicPlayNow(4);
    EXPECT_EQ(source()->looping, 1u);
    // The shared buffer is deleted once, and only when the level does not restart.
    u32 shared = g_hwmusic.buffers[2];
    g_gameRestart = 1;
    hwmusicEnd();
    EXPECT_NE(alBufferObject(shared), nullptr);
    g_gameRestart = 0;
    hwmusicEnd();
    EXPECT_EQ(alBufferObject(shared), nullptr);
    EXPECT_EQ(count(logText(), "hwmusicDelete\n"), 1);
    EXPECT_EQ(count(logText(), "alerror"), 0);
}

TEST_F(MusicTest, SlotsWithoutMusicAnswerPlayingSoWaitersGoOn) {
    // An empty slot, a slot outside the table, and every slot under "-nomusic".
    musicPlayNow(1);
    EXPECT_EQ(musicIsPlaying(1), 1u);
    musicPlayNow(12);
    EXPECT_EQ(musicIsPlaying(12), 1u);
    EXPECT_EQ(count(logText(), "music slot 12 out of range\n"), 1);
    musicPlayNow(-5);
    EXPECT_EQ(musicIsPlaying(-5), 1u);
    hwmusicEnd();
    char arg0[] = "orvane", arg1[] = "-nomusic";
    char* argv[] = {arg0, arg1};
    bossSetArgs(2, argv);
    musicReset();
    bossSetArgs(0, nullptr);
    EXPECT_EQ(g_hwmusic.buffers[0], 0u);
    musicPlayNow(0);
    frames(5);
    EXPECT_EQ(musicIsPlaying(0), 1u);
    EXPECT_EQ(count(logText(), "playmusic idx"), 0);
}

TEST_F(MusicTest, SaveWordIsTheRequestedSlotAndRestorePlaysIt) {
    musicPlayNow(0);
    musicRequest(3, 0);
    u8 word[4] = {};
    SaveContext save = {1, word, 0, 4};
    musicSyncCheckpoint(&save);
    EXPECT_EQ(save.bytes, 4u);
    musicPlayNow(-1);
    SaveContext restore = {0, word, 4, 4};
    musicSyncCheckpoint(&restore);
    EXPECT_EQ(g_music.current, 3);
    EXPECT_EQ(count(logText(), "playmusic idx 3\n"), 1);
    // Under the game-flow flag the slot is taken but not played.
    g_gameSetupCurrent.flags = GAMESETUP_FLAG_CUTSCENE;
    musicPlayNow(2);
    EXPECT_EQ(g_music.current, 2);
    EXPECT_EQ(count(logText(), "playmusic idx 2\n"), 0);
    g_gameSetupCurrent.flags = 0;
}

}  // namespace
