// The audio layer: numbered sources bound to buffers of 16-bit PCM (played on up to
// eleven device buffers each) or of Ogg Vorbis data (streamed through a ring). Its own
// numbering of properties, states, formats and errors.
#pragma once
#include "core/types.h"

constexpr i32 AL_NONE = 0;
constexpr i32 AL_FALSE = 0;
constexpr i32 AL_TRUE = 1;
constexpr i32 AL_LOOPING = 2;
constexpr i32 AL_SOURCE_STATE = 3;
constexpr i32 AL_BUFFER = 4;
constexpr i32 AL_GAIN = 5;
constexpr i32 AL_MAX_GAIN = 6;
constexpr i32 AL_MIN_GAIN = 7;
constexpr i32 AL_PITCH = 8;
constexpr i32 AL_POSITION = 9;
constexpr i32 AL_PAUSED = 10;
constexpr i32 AL_PLAYING = 11;
constexpr i32 AL_STOPPED = 12;
constexpr i32 AL_FORMAT_MONO16 = 14;
constexpr i32 AL_FORMAT_STEREO16 = 15;
constexpr i32 AL_FORMAT_VORBIS = 16;
constexpr i32 AL_NO_ERROR = 17;
constexpr i32 AL_ERROR = 18;

constexpr u32 AL_SOURCE_COUNT = 32;
constexpr u32 AL_PCM_VOICES = 11;  // the buffer made for the data and ten duplicates

struct AlSource {  // 44 bytes
    u32 inUse;
    u32 buffer;      // buffer id, 0 none
    i32 voice;       // voice index inside the bound buffer's object, -1 none
    f32 gain;
    f32 minGain;
    f32 maxGain;
    f32 pitch;
    f32 position[3];
    u32 looping;
};
static_assert(sizeof(AlSource) == 44);

i32 alutInit();  // 1 on success
i32 alGetError();  // the last error, then AL_NO_ERROR
void alGenSources(i32 n, u32* id);   // one source whatever n says
void alGenBuffers(i32 n, u32* id);   // one id whatever n says
void alDeleteBuffers(i32 n, const u32* id);  // the first id only
void alBufferData(u32 id, i32 format, const void* data, u32 size, f32 frequency);
void alSourcef(u32 id, i32 property, f32 value);
void alSourcefv(u32 id, i32 property, const f32* xyz);
void alSourcei(u32 id, i32 property, i32 value);
void alGetSourcei(u32 id, i32 property, i32* value);
void alSourcePlay(u32 id);
void alSourcePause(u32 id);
void alSourceStop(u32 id);
void alSourceRewind(u32 id);
void alSourceTick(u32 id);  // once per frame on a streaming source: refills its ring

// Decodes a whole Ogg Vorbis file in memory to 16-bit PCM (heap memory the caller frees
// with free()). A file that cannot be opened or holds no samples gives no buffer (pcm
// null, bytes 0) and a log line.
void oggDecompress(const void* data, u32 size, i32* format, void** pcm, u32* bytes, u32* rate);

// Gain (0..1) to device volume in hundredths of a decibel.
i32 alGainToVolume(f32 gain);

// Tests and benchmarks: drops every buffer and source and the device, so alutInit can
// run again.
void alutShutdown();
// The source record of an id (null for an id outside 1..32); for tests.
const AlSource* alGetSourceRecord(u32 id);
