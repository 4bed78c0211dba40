// The sound core: what other modules ask of it.
#pragma once
#include "core/types.h"

void soundPauseAll();   // sets the pause bit and pauses the voices that do not play through pauses
void soundResumeAll();  // clears the pause bit and resumes what soundPauseAll paused

typedef i32 SoundHandle;  // a serial with flag bits; negative: no voice

void soundInit();          // start-up
void soundLevelReset();
void soundLevelRestart();
void soundPreload();       // reads the definitions and loads the level's samples
void soundTick();
void soundLevelEnd();
SoundHandle soundPlay(i32 id);

// A request to play a sound: filled by soundRequestInit, then by the caller.
struct SoundRequest {  // 48 bytes
    i32 soundId;
    i32 delay;          // game ticks, 0 = now
    f32 minVolume;
    u32 word;
    u32 flags;          // 0x14 by default
    f32 pitch;          // 0 starts held; above 1 is limited to 1
    f32 volumeFactor;
    f32 position[3];
    i32 positional;     // 0 at the listener, 1 at the position
    f32 range;          // where a positional sound falls silent
};
static_assert(sizeof(SoundRequest) == 48);

void soundRequestInit(SoundRequest* request);

// SoundHandle bits carried from the definition and the request.
constexpr u32 SOUNDHANDLE_SERIAL = 0x1FFFFFF;
constexpr u32 SOUNDHANDLE_SPEECH = 0x2000000;
constexpr u32 SOUNDHANDLE_400 = 0x4000000;
constexpr u32 SOUNDHANDLE_SCRIPT = 0x10000000;
constexpr u32 SOUNDHANDLE_DEFERRED = 0x20000000;
constexpr u32 SOUNDHANDLE_LOOPED = 0x40000000;

void soundForgetId(i32 number);  // marks a sound of the definition table for loading
