// The sound core: what other modules ask of it.
#pragma once
#include "core/maths.h"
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

void soundForgetId(i32 number);

// Playing a request: a handle, -1 not started, -2 refused (interface-only mode or the
// deferred queue full). Requests with a delay wait in the deferred queue.
SoundHandle soundRequestPlay(SoundRequest* request);
void soundStop(SoundHandle handle);
u32 soundIsActive(SoundHandle handle);
u32 soundIsHeld(SoundHandle handle);       // playing or held at pitch 0 (0 while deferred)
SoundHandle soundPrepare(i32 id);          // a held voice, released by soundUnpause
void soundUnpause(SoundHandle handle);
void soundStartHeld(SoundHandle handle, const Vector3* position, f32 volumeFactor, f32 range, f32 minVolume);
void soundSetUiOnly();                     // until the next reset or restart
const char* soundGetName(i32 id);
f32 soundGetLength(i32 id);                // seconds, 0 when the rate is 0

void soundSetPosition(SoundHandle handle, const Vector3* position);
void soundSetRange(SoundHandle handle, f32 range);
void soundSetMinVolume(SoundHandle handle, f32 value);
void soundSetPositional(SoundHandle handle, i32 positional);
void soundStopAll();

SoundHandle soundPlayAt(i32 id, const Vector3* position);
SoundHandle soundPlayDelayed(i32 id, i32 delay);
SoundHandle soundPlayVol(i32 id, f32 volume);
SoundHandle soundPlayVolAt(i32 id, f32 volume, const Vector3* position);
SoundHandle soundPlayDelayedAt(i32 id, i32 delay, const Vector3* position);
SoundHandle soundPlayDelayedRangeAt(i32 id, i32 delay, f32 range, const Vector3* position);
SoundHandle soundPlayDelayedRangePitchAt(i32 id, i32 delay, f32 range, f32 pitch, const Vector3* position);
SoundHandle soundPlayRangeAt(i32 id, f32 range, const Vector3* position);
SoundHandle soundPlayRangePitchAt(i32 id, f32 range, f32 pitch, const Vector3* position);
SoundHandle soundPlayVolRangeAt(i32 id, f32 range, f32 volume, const Vector3* position);
SoundHandle soundPlayPitchAt(i32 id, f32 pitch, const Vector3* position);
SoundHandle soundPlayPitchVol(i32 id, f32 pitch, f32 volume);

// The deferred queue: requests waiting for their start.
constexpr i32 SOUND_DEFERRED_COUNT = 25;
constexpr u32 SOUND_DEFERRED_FREE = 0;
constexpr u32 SOUND_DEFERRED_DONE = 1;     // freed at the next tick
constexpr u32 SOUND_DEFERRED_WAITING = 2;
constexpr u32 SOUND_DEFERRED_DUE = 3;      // starts at the next tick
constexpr u32 SOUND_DEFERRED_LOOPING = 4;  // started as a looped sound

struct SoundDeferred {  // 64 bytes
    SoundRequest request;  // its delay cleared
    u32 handle;            // given to the caller
    u32 voiceHandle;       // of the voice started for it
    i32 countdown;         // game ticks
    u32 state;             // SOUND_DEFERRED_*
};
static_assert(sizeof(SoundDeferred) == 64);

constexpr u32 SOUND_MODE_PAUSED = 0x1;
constexpr u32 SOUND_MODE_UI_ONLY = 0x2;

extern SoundDeferred g_soundDeferred[SOUND_DEFERRED_COUNT];
extern u32 g_soundSerial;   // the next handle's serial
extern u32 g_soundBlocked;  // every play refused: from start-up and level end to the next reset
extern u32 g_soundMode;     // SOUND_MODE_*  // marks a sound of the definition table for loading
