// The sound output behind the sound device, one per backend: the device keeps every
// buffer and mixes them (hostSoundMix); the output takes the mixed frames away and
// excludes the mixer while the game changes buffer state.
// Internal to host/: the game never includes this.
#pragma once
#include "host/result.h"

constexpr u32 SOUND_OUTPUT_RATE = 48000;  // frames per second, S16 stereo

// One call on the device as the null backend records it.
enum SoundCallKind : u32 {
    SOUNDCALL_CREATE_DEVICE,    // a: 1 = a guid was given
    SOUNDCALL_RELEASE_DEVICE,
    SOUNDCALL_COOPERATIVE,      // a: level
    SOUNDCALL_GET_CAPS,
    SOUNDCALL_CREATE_BUFFER,    // buffer; a: flags; b: bytes; c: channels; d: rate
    SOUNDCALL_DUPLICATE,        // buffer: the new one; a: the original's id
    SOUNDCALL_RELEASE_BUFFER,   // buffer
    SOUNDCALL_QUERY_3D,         // buffer
    SOUNDCALL_LOCK,             // buffer; a: offset; b: bytes; c: flags
    SOUNDCALL_UNLOCK,           // buffer; a: first bytes; b: second bytes
    SOUNDCALL_PLAY,             // buffer; a: flags
    SOUNDCALL_STOP,             // buffer
    SOUNDCALL_SET_POSITION,     // buffer; a: position
    SOUNDCALL_SET_VOLUME,       // buffer; a: volume
    SOUNDCALL_SET_FREQUENCY,    // buffer; a: frequency
    SOUNDCALL_SET_3D_POSITION,  // buffer; x, y, z
    SOUNDCALL_SET_MIN_DISTANCE, // buffer; x
    SOUNDCALL_SET_MAX_DISTANCE, // buffer; x
    SOUNDCALL_GET_STATUS,       // buffer; a: the status answered
    SOUNDCALL_GET_POSITION,     // buffer; a: the play cursor answered
};

struct SoundCall {
    SoundCallKind kind;
    u32 buffer;  // buffer id, 0 for device calls
    i32 a, b, c, d;
    f32 x, y, z;
    HResult result;
};

// Where an injected failure can strike.
enum SoundFailPoint : u32 {
    SOUNDFAIL_BUFFER,
    SOUNDFAIL_DUPLICATE,
    SOUNDFAIL_LOCK,
    SOUNDFAIL_FREQUENCY,
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Excludes the mixer (sdl: the audio device lock); not recursive.
    virtual void lock() {}
    virtual void unlock() {}
    // Brings the buffers up to the output's clock before the game reads or changes them
    // (null: mixes the time passed since the last call while the clock is its own).
    virtual void catchUp() {}
    virtual void record(const SoundCall&) {}
    virtual bool fails(SoundFailPoint) { return false; }
    virtual void caps(u32* minRate, u32* maxRate) {
        *minRate = 100;
        *maxRate = 200000;
    }
};

// Mixes every playing buffer of the device into `frames` S16 stereo frames at
// SOUND_OUTPUT_RATE, advancing their cursors. The caller holds the output lock (or is
// the mixer's own thread inside it).
void hostSoundMix(i16* out, u32 frames);
