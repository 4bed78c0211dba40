// The buffer objects of the audio layer and the layer state they share.
// Internal to the audio layer.
#pragma once
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "host/sound.h"
#include "openal/al.h"

// Stores the code as the last error and logs it with the place; returns the code.
i32 alseterr(i32 code, const char* file, i32 line);
#define AL_SETERR() alseterr(AL_ERROR, __FILE__, __LINE__)

// The device and its caps (null device: the layer did not start).
SoundDevice* alDevice();
const SoundCaps& alCaps();
// Flags of every buffer: control-frequency, control-volume, global focus, deferred (0x480A0).
constexpr u32 AL_BUFFER_FLAGS = SOUNDBUF_CTRLFREQUENCY | SOUNDBUF_CTRLVOLUME | SOUNDBUF_GLOBALFOCUS | SOUNDBUF_LOCDEFER;
// A device buffer of 16-bit PCM; null when there is no device or it refuses.
SoundBuffer* alCreateDeviceBuffer(u32 channels, u32 rate, u32 bytes, u32 flags);
// The options' sound-effects switch (0 silences every effect voice).
bool alEffectsOn();

class AlSound {
public:
    virtual ~AlSound() = default;
    virtual i32 getState(i32 voice, i32* state) = 0;
    virtual i32 play(i32 voice) = 0;
    virtual i32 pause(i32 voice) = 0;
    virtual i32 stop(i32 voice) = 0;
    virtual i32 rewind(i32 voice) = 0;
    virtual i32 tick(i32 voice) = 0;
    virtual i32 updateGain(i32 voice, const AlSource* source) = 0;
    virtual i32 updatePosition(i32 voice, const AlSource* source) = 0;
    virtual i32 updateLooping(i32 voice, const AlSource* source) = 0;
    virtual i32 attach(i32* voice, const AlSource* source) = 0;
    virtual i32 detach(i32* voice, const AlSource* source) = 0;
};

struct AlVoice {
    SoundBuffer* buffer = nullptr;
    SoundBuffer3D* buffer3d = nullptr;  // null for a stereo buffer
    u8 paused = 0;
    u8 looping = 0;
    u8 owned = 0;                      // taken by a source from attach to detach
    f32 baseFrequency = 0.0f;
    ~AlVoice();
};

class AlPcmSound final : public AlSound {
public:
    AlPcmSound(i32 format, const void* data, u32 size, f32 frequency);
    i32 getState(i32 voice, i32* state) override;
    i32 play(i32 voice) override;
    i32 pause(i32 voice) override;
    i32 stop(i32 voice) override;
    i32 rewind(i32 voice) override;
    i32 tick(i32 voice) override;
    i32 updateGain(i32 voice, const AlSource* source) override;
    i32 updatePosition(i32 voice, const AlSource* source) override;
    i32 updateLooping(i32 voice, const AlSource* source) override;
    i32 attach(i32* voice, const AlSource* source) override;
    i32 detach(i32* voice, const AlSource* source) override;
    u32 voiceCount() const { return static_cast<u32>(voices_.size()); }

private:
    AlVoice* find(i32 voice);
    std::vector<std::unique_ptr<AlVoice>> voices_;
};

// The memory a decoder reads from.
struct AlMemorySource {
    const u8* data;
    u32 size;
    u32 position;
};
extern const ov_callbacks AL_MEMORY_CALLBACKS;

constexpr u32 AL_OGG_SEGMENTS = 8;

class AlOggSound final : public AlSound {
public:
    // Null when the data is not an Ogg Vorbis stream.
    static AlOggSound* create(const void* data, u32 size);
    ~AlOggSound() override;
    i32 getState(i32 voice, i32* state) override;
    i32 play(i32 voice) override;
    i32 pause(i32 voice) override;
    i32 stop(i32 voice) override;
    i32 rewind(i32 voice) override;
    i32 tick(i32 voice) override;
    i32 updateGain(i32 voice, const AlSource* source) override;
    i32 updatePosition(i32 voice, const AlSource* source) override;
    i32 updateLooping(i32 voice, const AlSource* source) override;
    i32 attach(i32* voice, const AlSource* source) override;
    i32 detach(i32* voice, const AlSource* source) override;

    u32 segmentSize() const { return segmentSize_; }
    u32 bufferBytes() const { return segmentSize_ * AL_OGG_SEGMENTS; }
    u32 segmentState(u32 i) const { return segments_[i]; }
    // Benchmarks: every segment free, so the next tick fills one.
    void releaseSegments() { std::fill(std::begin(segments_), std::end(segments_), 0u); }

private:
    AlOggSound() = default;
    void fill(u8* dst, u32 length);
    void fillSegment(u32 index);

    std::vector<u8> copy_;
    AlMemorySource source_ = {};
    OggVorbis_File file_ = {};
    bool open_ = false;
    vorbis_info info_ = {};
    u8 looping_ = 0;
    u8 paused_ = 0;
    SoundBuffer* buffer_ = nullptr;
    u32 lastCursor_ = 0;
    u32 segmentSize_ = 0;
    u32 segments_[AL_OGG_SEGMENTS] = {};  // 0 free, 1 being played, 2 filled
};

// The object bound to a buffer id (null: no such id or an empty holder); for tests.
AlSound* alBufferObject(u32 id);
