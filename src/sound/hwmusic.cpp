/*
 * Plays one music track at a time through a single OpenAL source, with the tracks held as buffers
 * in numbered slots. hwmusicLoadSlot fills a slot, hwmusicPlayIndex attaches its buffer and sets a
 * countdown, and hwmusicUpdate starts the sound when that runs out and then keeps the gain up to
 * date. They all share g_hwmusic. hwmusicEnd stops the source before it deletes the buffers.
 */
#include "sound/hwmusic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boss/boss.h"
#include "core/packfile.h"
#include "frontend/frontend_soundopts.h"
#include "game/game.h"
#include "openal/al.h"
#include "platform/win32_log.h"
#include "sound/music.h"
#include "sound/soundwin32.h"

HwMusicState g_hwmusic = {{}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                          {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                          -1, 0, 0, 0, AL_STOPPED, 1.0f, 0.0f};

namespace {

// The do-while wrapper makes the call and its error check one statement, so it can follow an if
// without braces.
#define MUSIC_AL(call, text) \
    do {                     \
        call;                \
        soundAlCheck(__FILE__, __LINE__, text); \
    } while (0)

bool musicSwitchOn() { return frontendSoundOptions()->musicOn != 0; }

void hwmusicForgetSlots() {
    for (i32 i = 0; i < MUSIC_BUFFERS; ++i) {
        // A share of -1 marks an empty slot, 0 one that loaded its own buffer and 1 one that
        // borrows another slot's.
        g_hwmusic.share[i] = -1;
        g_hwmusic.track[i] = -1;
    }
}

// The whole ".ogg" file of a track as an audio-layer buffer, or 0 when it is missing.
u32 hwmusicLoadTrack(i32 track) {
    if (track <= 0 || track >= MUSIC_TRACKS || !g_musicTrackNames[track]) return 0;
    char name[128];
    std::snprintf(name, sizeof name, "%s", g_musicTrackNames[track]);
    size_t n = std::strlen(name);
    // Both endings have four characters, so the swap fits in place: "tune.xbm" becomes "tune.ogg".
    // Names with another ending are used as they are.
    if (n >= 4 && std::strcmp(name + n - 4, ".xbm") == 0) std::memcpy(name + n - 4, ".ogg", 4);
    logPrintf("here %s:%d\n", soundSourceName(__FILE__), __LINE__);
    i32 size = packfileGetSize(name);
    if (size <= 0) return 0;
    void* data = std::malloc(static_cast<size_t>(size));
    if (!data) return 0;
    i32 read = packfileRead(name, data, static_cast<u32>(size));
    u32 bid = 0;
    if (read > 0) {
        MUSIC_AL(alGenBuffers(1, &bid), "alGenBuffers( 1, &bid )");
        // The file's bytes are handed over still compressed, as the format argument says.
        MUSIC_AL(alBufferData(bid, AL_FORMAT_VORBIS, data, static_cast<u32>(read), 0.0f),
                 "alBufferData( bid, format, ptr, fs, 0.f )");
    }
    std::free(data);
    logPrintf("here %s:%d\n", soundSourceName(__FILE__), __LINE__);
    return bid;
}

}  // namespace

void hwmusicInit() {
    hwmusicForgetSlots();
    g_hwmusic.currentIndex = -1;
}

void hwmusicReset() {
    hwmusicForgetSlots();
    // Only the handles are forgotten here; deleting the buffers is left to hwmusicEnd.
    for (u32& b : g_hwmusic.buffers) b = 0;
    g_hwmusic.currentIndex = -1;
}

void hwmusicRestart() {
    g_hwmusic.playing = 0;
    // Forgetting the index lets hwmusicPlayIndex accept the same slot again. The source itself
    // isn't touched.
    g_hwmusic.currentIndex = -1;
}

void hwmusicLoadSlot(i32 slot, i32 track) {
    if (slot < 0 || slot >= MUSIC_BUFFERS) return;
    if (bossFindArg("-nomusic") || !g_soundStarted) {
        g_hwmusic.buffers[slot] = 0;
        return;
    }
    for (i32 i = 0; i < MUSIC_BUFFERS; ++i) {
        // A track already in another slot is not loaded twice. If slot 0 holds track 5 and slot 3
        // asks for it, slot 3 gets the same buffer with share 1, and hwmusicEnd deletes it only
        // through slot 0.
        if (i == slot || g_hwmusic.share[i] == -1 || g_hwmusic.track[i] != track || track == 0) continue;
        g_hwmusic.track[slot] = track;
        g_hwmusic.share[slot] = 1;
        g_hwmusic.buffers[slot] = g_hwmusic.buffers[i];
        return;
    }
    g_hwmusic.track[slot] = track;
    g_hwmusic.share[slot] = 0;
    g_hwmusic.buffers[slot] = hwmusicLoadTrack(track);
}

u32 hwmusicSlotHasBuffer(i32 slot) { return slot >= 0 && slot < MUSIC_BUFFERS && g_hwmusic.buffers[slot] != 0; }

void hwmusicPlayIndex(i32 slot, u32 loop) {
    // Asking for the slot that is already current doesn't start the track over.
    if (s_MusicSource == 0 || slot == g_hwmusic.currentIndex) return;
    if (!hwmusicSlotHasBuffer(slot)) {
        hwmusicStop();
        return;
    }
    // With the music switch off the track still runs, at gain 0, so switching it on brings the
    // music in partway through.
    f32 gain = musicSwitchOn() ? 1.0f : 0.0f;
    g_hwmusic.volume = 1.0f;
    g_hwmusic.currentIndex = slot;
    // OpenAL refuses to change the buffer of a playing or paused source, so the stop has to come
    // first.
    MUSIC_AL(alSourceStop(s_MusicSource), "alSourceStop( s_MusicSource )");
    MUSIC_AL(alSourcei(s_MusicSource, AL_BUFFER, AL_NONE), "alSourcei( s_MusicSource, AL_BUFFER, AL_NONE )");
    MUSIC_AL(alSourceRewind(s_MusicSource), "alSourceRewind( s_MusicSource )");
    MUSIC_AL(alSourcef(s_MusicSource, AL_GAIN, gain), "alSourcef( s_MusicSource, AL_GAIN, vol )");
    MUSIC_AL(alSourcei(s_MusicSource, AL_BUFFER, static_cast<i32>(g_hwmusic.buffers[slot])),
             "alSourcei( s_MusicSource, AL_BUFFER, s_Music[index] )");
    MUSIC_AL(alSourcei(s_MusicSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE),
             "alSourcei( s_MusicSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE )");
    // The source isn't started here: hwmusicUpdate counts 3, 2, 1, 0 and plays it on the fourth
    // update that isn't paused. Until then hwmusicIsPlaying doesn't count it as playing.
    g_hwmusic.startCountdown = 4;
    g_hwmusic.sourceState = AL_PLAYING;
    g_hwmusic.paused = 0;
    g_hwmusic.lastGain = gain;
    logPrintf("playmusic idx %d\n", slot);
    g_hwmusic.playing = 1;
}

void hwmusicStop() {
    if (s_MusicSource != 0 && g_hwmusic.playing) {
        logPrintf("hwmusicStop\n");
        MUSIC_AL(alSourcePause(s_MusicSource), "alSourcePause( s_MusicSource )");
        MUSIC_AL(alSourceStop(s_MusicSource), "alSourceStop( s_MusicSource )");
        MUSIC_AL(alSourceRewind(s_MusicSource), "alSourceRewind( s_MusicSource )");
        MUSIC_AL(alSourcei(s_MusicSource, AL_LOOPING, AL_FALSE), "alSourcei( s_MusicSource, AL_LOOPING, AL_FALSE )");
        // A buffer still attached to a source can't be deleted, so it is detached here.
        MUSIC_AL(alSourcei(s_MusicSource, AL_BUFFER, AL_NONE), "alSourcei( s_MusicSource, AL_BUFFER, AL_NONE )");
        g_hwmusic.playing = 0;
        g_hwmusic.paused = 0;
        g_hwmusic.startCountdown = 0;
        g_hwmusic.sourceState = AL_STOPPED;
    }
    // Cleared even when nothing was playing, so the next hwmusicPlayIndex isn't turned away as a
    // repeat.
    g_hwmusic.currentIndex = -1;
}

// Without a source there is nothing to hold or release.
void hwmusicPause() {
    logPrintf("hwmusicPause\n");
    if (s_MusicSource != 0) MUSIC_AL(alSourcePause(s_MusicSource), "alSourcePause( s_MusicSource )");
    // The flag also holds the start countdown in hwmusicUpdate.
    g_hwmusic.paused = 1;
}

void hwmusicPlay() {
    logPrintf("hwmusicPlay\n");
    // During the countdown only the pause flag is lifted, and hwmusicUpdate makes the start.
    if (s_MusicSource != 0 && g_hwmusic.startCountdown == 0)
        MUSIC_AL(alSourcePlay(s_MusicSource), "alSourcePlay( s_MusicSource )");
    g_hwmusic.paused = 0;
}

void hwmusicEnd() {
    logPrintf("hwmusicEnd\n");
    hwmusicStop();
    // On a game restart the buffers and their slots stay loaded.
    if (g_gameRestart) return;
    logPrintf("hwmusicDelete\n");
    for (i32 i = 0; i < MUSIC_BUFFERS; ++i) {
        // Borrowed buffers are skipped, so a shared one is deleted once.
        if (g_hwmusic.share[i] == 0 && g_hwmusic.buffers[i] != 0)
            MUSIC_AL(alDeleteBuffers(1, &g_hwmusic.buffers[i]), "alDeleteBuffers( 1, &s_Music[i] )");
        g_hwmusic.buffers[i] = 0;
    }
    hwmusicForgetSlots();
}

void hwmusicSetVolume(f32 volume) { g_hwmusic.volume = volume; }

u32 hwmusicIsPlaying() {
    if (g_hwmusic.sourceState == AL_PLAYING && g_hwmusic.startCountdown == 0) return 1;
    // When sound was never started this reports 1.
    return g_soundStarted ? 0 : 1;
}

void hwmusicUpdate() {
    if (!g_hwmusic.playing || s_MusicSource == 0) return;
    if (g_hwmusic.startCountdown == 0) {
        MUSIC_AL(alGetSourcei(s_MusicSource, AL_SOURCE_STATE, &g_hwmusic.sourceState),
                 "alGetSourcei( s_MusicSource, AL_SOURCE_STATE, &s_MusicState )");
    } else if (g_hwmusic.currentIndex != -1 && !g_hwmusic.paused) {
        g_hwmusic.sourceState = AL_PLAYING;
        if (--g_hwmusic.startCountdown == 0) MUSIC_AL(alSourcePlay(s_MusicSource), "alSourcePlay( s_MusicSource )");
    }
    MUSIC_AL(alSourceTick(s_MusicSource), "alSourceTick( s_MusicSource )");
    if (g_hwmusic.sourceState != AL_PLAYING) return;
    f32 gain = musicSwitchOn() ? 100.0f * g_hwmusic.volume * 0.01f : 0.0f;
    // lastGain changes only when a gain is sent, so small steps of a fade add up: from 1.0, a gain
    // of 0.995 is held back and 0.985 is sent.
    if (std::fabs(gain - g_hwmusic.lastGain) > 0.01f) {
        MUSIC_AL(alSourcef(s_MusicSource, AL_GAIN, gain), "alSourcef( s_MusicSource, AL_GAIN, vol )");
        g_hwmusic.lastGain = gain;
    }
}
