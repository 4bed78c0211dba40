// PCM buffers: one device buffer for the data and up to ten duplicates sharing its
// samples, each a voice that one source at a time plays.
#include <algorithm>
#include <cstring>

#include "openal/al_sound.h"

namespace {

constexpr f32 AL_MIN_DISTANCE = 100.0f;
constexpr f32 AL_MAX_DISTANCE = 101.0f;

// The voice takes a reference of its own, which its destructor releases. The caller keeps its
// reference and must release it separately.
std::unique_ptr<AlVoice> alMakeVoice(SoundBuffer* buffer, f32 frequency) {
    auto v = std::make_unique<AlVoice>();
    buffer->AddRef();
    v->buffer = buffer;
    if (hrSucceeded(buffer->Query3D(&v->buffer3d))) {
        v->buffer3d->SetMinDistance(AL_MIN_DISTANCE, SOUND3D_IMMEDIATE);
        v->buffer3d->SetMaxDistance(AL_MAX_DISTANCE, SOUND3D_IMMEDIATE);
    }
    v->baseFrequency = frequency;
    return v;
}

}  // namespace

AlVoice::~AlVoice() {
    if (buffer3d) buffer3d->Release();
    if (buffer) {
        buffer->Stop();
        buffer->Release();
    }
}

// Any format other than AL_FORMAT_MONO16 counts as stereo, and only mono buffers ask for 3D
// control. Without a device buffer voices_ stays empty, so find returns null and the other methods
// return AL_ERROR.
AlPcmSound::AlPcmSound(i32 format, const void* data, u32 size, f32 frequency) {
    SoundDevice* device = alDevice();
    const u32 channels = format == AL_FORMAT_MONO16 ? 1 : 2;
    SoundBuffer* created =
        alCreateDeviceBuffer(channels, static_cast<u32>(frequency), size, AL_BUFFER_FLAGS | (channels == 1 ? SOUNDBUF_CTRL3D : 0));
    if (!created) {
        AL_SETERR();
        return;
    }
    voices_.push_back(alMakeVoice(created, frequency));
    for (u32 i = 1; i < AL_PCM_VOICES; ++i) {
        SoundBuffer* dup = nullptr;
        // A duplicate that the device refuses is skipped, which leaves the sound with fewer voices
        // but still usable.
        if (hrSucceeded(device->DuplicateSoundBuffer(created, &dup))) {
            voices_.push_back(alMakeVoice(dup, frequency));
            dup->Release();
        }
    }
    for (auto& v : voices_) {
        void* p = nullptr;
        u32 n = 0;
        if (hrFailed(v->buffer->Lock(0, 0, &p, &n, nullptr, nullptr, SOUNDLOCK_ENTIREBUFFER))) {
            AL_SETERR();
            continue;
        }
        // The smaller of the two sizes bounds the copy, so it neither reads past the data nor
        // writes past the lock.
        std::memcpy(p, data, std::min(n, size));
        v->buffer->Unlock(p, n, nullptr, 0);
    }
    created->Release();
}

// Every index from a source passes through here. The -1 that detach leaves behind gives null, so
// calls for a source without a voice end in AL_ERROR.
AlVoice* AlPcmSound::find(i32 voice) {
    if (voice < 0 || static_cast<size_t>(voice) >= voices_.size() || !voices_[static_cast<size_t>(voice)]) return nullptr;
    return voices_[static_cast<size_t>(voice)].get();
}

i32 AlPcmSound::getState(i32 voice, i32* state) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    u32 status = 0;
    v->buffer->GetStatus(&status);
    *state = (status & SOUNDSTATUS_PLAYING) ? AL_PLAYING : v->paused ? AL_PAUSED : AL_STOPPED;
    return AL_NO_ERROR;
}

i32 AlPcmSound::play(i32 voice) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    // The looping flag is handed to the device only here, so a change made during playback waits
    // for the next play.
    v->buffer->Play(0, 0, v->looping ? SOUNDPLAY_LOOPING : 0);
    v->paused = 0;
    return AL_NO_ERROR;
}

i32 AlPcmSound::pause(i32 voice) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    // Stopping keeps the position, so a later play goes on from there; rewind is what returns to
    // the start.
    v->buffer->Stop();
    v->paused = 1;
    return AL_NO_ERROR;
}

i32 AlPcmSound::stop(i32 voice) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    v->buffer->Stop();
    v->paused = 0;
    return AL_NO_ERROR;
}

i32 AlPcmSound::rewind(i32 voice) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    v->buffer->SetCurrentPosition(0);
    return AL_NO_ERROR;
}

i32 AlPcmSound::tick(i32 voice) { return find(voice) ? AL_NO_ERROR : AL_ERROR; }

i32 AlPcmSound::updateLooping(i32 voice, const AlSource* source) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    v->looping = source->looping != 0;
    u32 status = 0;
    v->buffer->GetStatus(&status);
    return (status & SOUNDSTATUS_PLAYING) ? AL_ERROR : AL_NO_ERROR;  // taken for the next play
}

i32 AlPcmSound::updatePosition(i32 voice, const AlSource* source) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    if (v->buffer3d)
        v->buffer3d->SetPosition(source->position[0], source->position[1], source->position[2], SOUND3D_IMMEDIATE);
    return AL_NO_ERROR;
}

i32 AlPcmSound::updateGain(i32 voice, const AlSource* source) {
    AlVoice* v = find(voice);
    if (!v) return AL_ERROR;
    f32 g = source->gain;
    if (g > source->maxGain) g = source->maxGain;
    if (g < source->minGain) g = source->minGain;  // the minimum wins when the bounds cross
    // Comes after the clamp, so a minimum gain above 0 cannot keep a voice audible while effects
    // are off.
    if (!alEffectsOn()) g = 0.0f;
    v->buffer->SetVolume(alGainToVolume(g));
    // Pitch scales the sample rate: 22050 Hz at pitch 2 asks for 44100 Hz. The result is held
    // within the device's range, so pitch 0 plays at the lowest rate, and the negated test sends
    // NaN there too.
    f32 f = source->pitch * v->baseFrequency;
    f32 lo = static_cast<f32>(alCaps().minSecondarySampleRate), hi = static_cast<f32>(alCaps().maxSecondarySampleRate);
    if (!(f >= lo)) f = lo;
    if (f > hi) f = hi;
    return hrFailed(v->buffer->SetFrequency(static_cast<u32>(f))) ? AL_ERROR : AL_NO_ERROR;
}

i32 AlPcmSound::attach(i32* voice, const AlSource* source) {
    // A voice is the source's from attach to detach: a stopped voice that another source
    // still holds (ended, or held at pitch 0) is not free.
    i32 chosen = -1;
    for (size_t i = 0; i < voices_.size(); ++i) {
        i32 state = AL_PLAYING;
        if (!voices_[i]->owned && getState(static_cast<i32>(i), &state) == AL_NO_ERROR && state == AL_STOPPED) {
            chosen = static_cast<i32>(i);
            break;
        }
    }
    // With no free voice the caller's index is left as it was.
    if (chosen < 0) return AL_ERROR;
    *voice = chosen;
    AlVoice* v = voices_[static_cast<size_t>(chosen)].get();
    v->owned = 1;
    v->paused = 0;
    updateLooping(chosen, source);
    updateGain(chosen, source);
    updatePosition(chosen, source);
    // A voice stopped midway keeps its old position, so without this the new source would start in
    // the middle of the sound.
    rewind(chosen);
    return AL_NO_ERROR;
}

// The index is saved before it is cleared, so a second detach finds no voice and returns AL_ERROR.
// The final stop also clears paused, without which attach would not see the voice as AL_STOPPED
// and could not reuse it.
i32 AlPcmSound::detach(i32* voice, const AlSource*) {
    i32 index = *voice;
    *voice = -1;
    AlVoice* v = find(index);
    if (!v) return AL_ERROR;
    v->owned = 0;
    return stop(index);
}
