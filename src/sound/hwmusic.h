// Music output: the level's track buffers and the music source.
#pragma once
#include "core/types.h"

constexpr i32 MUSIC_BUFFERS = 20;

struct HwMusicState {
    u32 buffers[MUSIC_BUFFERS];  // audio-layer buffer ids, 0 none
    i32 track[MUSIC_BUFFERS];    // per slot, -1 empty
    i32 share[MUSIC_BUFFERS];    // -1 empty, 0 own buffer, 1 another slot's
    i32 currentIndex;            // the slot on the source, -1 none
    i32 startCountdown;          // frames
    u32 playing;
    u32 paused;
    i32 sourceState;             // last read
    f32 volume;                  // 0..1
    f32 lastGain;
};
extern HwMusicState g_hwmusic;

void hwmusicInit();
void hwmusicReset();
void hwmusicLoadSlot(i32 slot, i32 track);
void hwmusicPlayIndex(i32 slot, u32 loop);
void hwmusicStop();
void hwmusicPause();
void hwmusicPlay();
void hwmusicEnd();
void hwmusicUpdate();            // the late tick: start countdown, stream refill, gain
void hwmusicSetVolume(f32 volume);
u32 hwmusicIsPlaying();
u32 hwmusicSlotHasBuffer(i32 slot);
void hwmusicRestart();
