// The sound device of the host: secondary buffers of 16-bit PCM with lock, play (once or
// looping), stop, play position, frequency, volume and a 3D position, mixed in software
// into the backend's sound output (sdl: an SDL audio device; null: a capture for tests).
//
// Positions of 3D buffers are relative to the listener in its frame: +x right, +y up,
// +z ahead. The listener itself is never moved.
#pragma once
#include "host/result.h"
#include "host/win.h"

constexpr HResult HR_E_NOINTERFACE          = static_cast<HResult>(0x80004002u);
constexpr HResult HR_SOUND_NODRIVER         = static_cast<HResult>(0x88780078u);
constexpr HResult HR_SOUND_INVALIDCALL      = static_cast<HResult>(0x88780032u);
constexpr HResult HR_SOUND_CONTROLUNAVAIL   = static_cast<HResult>(0x8878001Eu);
constexpr HResult HR_SOUND_BADFORMAT        = static_cast<HResult>(0x88780064u);
constexpr HResult HR_SOUND_PRIOLEVELNEEDED  = static_cast<HResult>(0x88780046u);

constexpr u32 SOUND_COOP_NORMAL   = 1;
constexpr u32 SOUND_COOP_PRIORITY = 2;

// Buffer description flags.
constexpr u32 SOUNDBUF_CTRL3D         = 0x10;      // mono buffers only
constexpr u32 SOUNDBUF_CTRLFREQUENCY  = 0x20;
constexpr u32 SOUNDBUF_CTRLVOLUME     = 0x80;
constexpr u32 SOUNDBUF_GLOBALFOCUS    = 0x8000;
constexpr u32 SOUNDBUF_LOCDEFER       = 0x40000;

constexpr u32 SOUNDLOCK_FROMWRITECURSOR = 0x1;
constexpr u32 SOUNDLOCK_ENTIREBUFFER    = 0x2;
constexpr u32 SOUNDPLAY_LOOPING         = 0x1;
constexpr u32 SOUNDSTATUS_PLAYING       = 0x1;
constexpr u32 SOUNDSTATUS_LOOPING       = 0x4;
constexpr u32 SOUND3D_IMMEDIATE         = 0;

constexpr i32 SOUND_VOLUME_MIN = -10000;  // hundredths of a decibel
constexpr i32 SOUND_VOLUME_MAX = 0;
constexpr u32 SOUND_FREQUENCY_ORIGINAL = 0;  // SetFrequency: back to the format's rate
constexpr u32 SOUND_WAVE_PCM = 1;

struct SoundGuid {
    u32 data1;
    u16 data2, data3;
    u8 data4[8];
};
static_assert(sizeof(SoundGuid) == 16);

struct SoundWaveFormat {
    u16 formatTag;        // SOUND_WAVE_PCM
    u16 channels;         // 1 or 2
    u32 samplesPerSec;
    u32 avgBytesPerSec;
    u16 blockAlign;       // channels x 2
    u16 bitsPerSample;    // 16
    u16 extraSize;
};

struct SoundBufferDesc {
    u32 size;             // any non-zero value
    u32 flags;            // SOUNDBUF_*
    u32 bufferBytes;
    u32 reserved;
    const SoundWaveFormat* format;
    SoundGuid algorithm3d;
};

struct SoundCaps {        // 96 bytes
    u32 size;             // must be 96
    u32 flags;
    u32 minSecondarySampleRate;
    u32 maxSecondarySampleRate;
    u32 primaryBuffers;
    u32 maxHwMixingAllBuffers;
    u32 words[18];
};
static_assert(sizeof(SoundCaps) == 96);

class SoundBuffer3D {
public:
    HResult SetPosition(f32 x, f32 y, f32 z, u32 apply);
    HResult SetMinDistance(f32 distance, u32 apply);
    HResult SetMaxDistance(f32 distance, u32 apply);
    HResult GetPosition(f32* xyz);
    u32 AddRef();
    u32 Release();
private:
    friend class SoundBuffer;
    explicit SoundBuffer3D(class SoundBuffer* owner) : owner_(owner) {}
    class SoundBuffer* owner_;
};

struct SoundBufferState;
class SoundDevice;

class SoundBuffer {
public:
    // A 3D buffer answers its 3D interface (one more reference on the buffer); others
    // HR_E_NOINTERFACE.
    HResult Query3D(SoundBuffer3D** out);
    // Two regions when the span wraps past the end; the second is null otherwise. The
    // memory is the caller's until Unlock, which copies it into the buffer.
    HResult Lock(u32 offset, u32 bytes, void** first, u32* firstBytes, void** second, u32* secondBytes,
                 u32 flags);
    HResult Unlock(void* first, u32 firstBytes, void* second, u32 secondBytes);
    HResult Play(u32 reserved, u32 priority, u32 flags);
    HResult Stop();
    HResult GetStatus(u32* status);
    HResult GetCurrentPosition(u32* play, u32* write);
    HResult SetCurrentPosition(u32 position);
    HResult SetVolume(i32 volume);      // SOUND_VOLUME_MIN..SOUND_VOLUME_MAX
    HResult GetVolume(i32* volume);
    HResult SetFrequency(u32 frequency);  // within the caps' secondary rates, or 0
    HResult GetFrequency(u32* frequency);
    u32 AddRef();
    u32 Release();

    u32 id() const;  // the device's number for this buffer, as the null record shows it
private:
    friend class SoundDevice;
    friend class SoundBuffer3D;
    explicit SoundBuffer(SoundBufferState* state) : state_(state), ref3d_(this) {}
    ~SoundBuffer();
    SoundBufferState* state_;
    SoundBuffer3D ref3d_;
};

class SoundDevice {
public:
    HResult SetCooperativeLevel(HostWindow* window, u32 level);
    HResult GetCaps(SoundCaps* caps);
    HResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** out);
    // Shares the samples; cursor, status, volume, frequency and 3D state are its own.
    HResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** out);
    u32 AddRef();
    u32 Release();
};

// Enumeration: the callback gets each output device (a null guid for the default);
// returning false stops it.
typedef bool (*SoundEnumCallback)(const SoundGuid* guid, const char* description, const char* module,
                                  void* context);
HResult soundEnumerate(SoundEnumCallback callback, void* context);
// One device at a time; a null guid is the default device. Fails with HR_SOUND_NODRIVER
// when the backend has no sound output.
HResult soundCreate(const SoundGuid* guid, SoundDevice** out);
