// The voices: 31 audio-layer sources that play sound requests, with gain from distance
// and the options, direction relative to the listener, held and game-paused states;
// and the source that music plays on.
#pragma once
#include "core/maths.h"
#include "sound/sound.h"

constexpr i32 SOUND_VOICE_COUNT = 31;

constexpr u32 SOUND_HOLD_NONE = 0;
constexpr u32 SOUND_HOLD_PITCH = 1;   // held by pitch 0
constexpr u32 SOUND_HOLD_PAUSE = 2;   // paused by the game pause

struct SoundVoice {  // 68 bytes
    i32 soundId;
    i32 countdown;     // frames until it starts (only while it waits to start)
    u32 sid;           // audio-layer source, 0 when the layer did not start
    u32 handle;        // SoundHandle; 0xFFFFFFFF free
    i32 state;         // last known source state
    i32 positional;
    f32 range;
    f32 lastGain;
    f32 position[3];   // world
    f32 direction[3];  // last sent, listener frame
    f32 volume;        // 0..1
    f32 volumeFactor;
    u32 hold;          // SOUND_HOLD_*
};
static_assert(sizeof(SoundVoice) == 68);

extern SoundVoice g_soundVoices[SOUND_VOICE_COUNT];
extern u32 s_MusicSource;
extern u32 g_soundStarted;  // the audio layer came up

// A source file's base name, as the sound module's log lines give it.
const char* soundSourceName(const char* file);
// Logs the audio layer's last error, if any, against the call text and its place.
void soundAlCheck(const char* file, i32 line, const char* call);

void soundVoicesInit();     // start-up: the layer, the music source and the voices
// Starts a request on a free voice: 0, or -1 when the sample is not loaded, no voice is
// free or the source cannot take the buffer.
i32 soundVoiceStart(const SoundRequest* request, SoundHandle handle);
void soundVoiceUpdate();    // once per frame
void soundVoiceStop(SoundHandle handle);
void soundSetPitch(SoundHandle handle, f32 pitch);
SoundVoice* soundSetVolume(SoundHandle handle, i32 a, i32 b);  // null when no voice has it
void soundSetPosVolume(SoundHandle handle, const Vector3* position, f32 factor);
void soundVoiceSetPosition(SoundHandle handle, const Vector3* position);
void soundVoiceSetRange(SoundHandle handle, f32 range);
void soundVoiceSetPositional(SoundHandle handle, i32 positional);
void soundVoiceSetMinVolume(SoundHandle handle, f32 value);
void soundVoicePauseAll();
void soundVoiceResumeAll();
void soundVoiceStopAll();
u32 soundVoiceExists(SoundHandle handle);
u32 soundVoiceIsHeld(SoundHandle handle);  // playing or held at pitch 0
i32 soundFreeVoiceCount();
i32 soundFreeSourceForMovie();             // a free voice's source, or -1
void soundVoiceLevelEnd(u32 sameLevelRestarts);

// Class volume of a definition: options, skip fade and speech or effects level.
f32 soundClassVolume(i32 soundId);
// The listener point for a sound at `position`.
void soundNearestListenerPos(const Vector3* position, Vector3* out);
// Attenuation of a sound at `position` for `range`, and its direction in the listener's
// frame (sent to the source unless it moved less than 0.1 from `previous`).
f32 soundPositionalUpdate(u32 sid, i32 positional, const f32* position, const f32* previous, f32* out, f32 range);

struct PropRecord;
void soundGetObjPos(const PropRecord* prop, Vector3* out);
