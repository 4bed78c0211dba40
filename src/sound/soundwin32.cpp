// The voices on the audio layer.
#include "sound/soundwin32.h"

#include <cmath>

#include "camera/camera.h"
#include "frontend/frontend_soundopts.h"
#include "openal/al.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "sound/sounddefs.h"
#include "vm/vmskip.h"

SoundVoice g_soundVoices[SOUND_VOICE_COUNT];

const char* soundSourceName(const char* file) {
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    return file;
}

// Reading the error also clears it, so this has to follow each call directly, or a later call gets
// the blame.
void soundAlCheck(const char* file, i32 line, const char* call) {
    i32 e = alGetError();
    if (e != AL_NO_ERROR) logPrintf("%s:%d alerror %s:%d\n", soundSourceName(file), line, call, e);
}

u32 s_MusicSource;
u32 g_soundStarted;

namespace {

// Read as a SoundHandle this is -1, and soundFindVoice rejects anything below 1, so no handle
// finds a free voice.
constexpr u32 SOUND_FREE = 0xFFFFFFFFu;
// Far beyond a usable range, so the attenuation clamps to 0: without a camera positional sounds
// are silent.
constexpr f32 SOUND_NO_VIEW_DISTANCE = 8.5e37f;

#define SOUND_AL(call) \
    do {               \
        call;          \
        soundAlCheck(__FILE__, __LINE__, #call); \
    } while (0)

SoundVoice* soundFindVoice(SoundHandle handle) {
    if (handle < 1) return nullptr;
    for (SoundVoice& v : g_soundVoices)
        if (v.handle == static_cast<u32>(handle)) return &v;
    return nullptr;
}

bool soundEffectsOn() { return frontendSoundOptions()->effectsOn != 0; }

void soundFreeVoice(SoundVoice& v) {
    SOUND_AL(alSourcePause(v.sid));
    SOUND_AL(alSourceStop(v.sid));
    SOUND_AL(alSourceRewind(v.sid));
    SOUND_AL(alSourcei(v.sid, AL_BUFFER, AL_NONE));
    v.handle = SOUND_FREE;
}

// The view the sound is heard from: until characters exist, the current camera.
const CameraRecord* soundListenerCamera() { return currentCamera; }

// Distance from the listener and the vector to the sound in the listener's frame.
f32 soundListenerVector(const f32* position, f32* vector) {
    const CameraRecord* cam = soundListenerCamera();
    if (!cam) return SOUND_NO_VIEW_DISTANCE;
    Vector3 listener;
    Vector3 p = {position[0], position[1], position[2]};
    soundNearestListenerPos(&p, &listener);
    f32 dx = position[0] - cam->position.x, dy = position[1] - cam->position.y, dz = position[2] - cam->position.z;
    f32 d2 = dx * dx + dy * dy + dz * dz;
    // 0.1 is a squared distance. Closer than about 0.32 units the direction would be unsteady, so
    // a fixed vector and distance are used.
    if (d2 <= 0.1f) {
        vector[0] = 0.0f;
        vector[1] = 0.0f;
        vector[2] = 0.1f;
        return 0.01f;
    }
    Vector3 v = {position[0] - listener.x, position[1] - listener.y, position[2] - listener.z};
    if (cam->view) mtxRotateVector(cam->view, &v);
    vector[0] = v.x;
    vector[1] = v.y;
    vector[2] = v.z;
    return std::sqrt(d2);
}

// Also moves the source, through soundPositionalUpdate. v.direction is both the vector last sent
// and the place for the new one.
f32 soundVoiceGain(SoundVoice& v) {
    if (!soundEffectsOn()) return 0.0f;
    f32 a = soundPositionalUpdate(v.sid, v.positional, v.position, v.direction, v.direction, v.range);
    return a * soundClassVolume(v.soundId) * v.volumeFactor * v.volume;
}

}  // namespace

f32 soundClassVolume(i32 soundId) {
    const FrontendSoundOptions* o = frontendSoundOptions();
    if (!o->effectsOn) return 0.0f;
    bool speech = soundId >= 0 && soundId < SOUND_DEF_COUNT && (g_soundDefs[soundId].flags & SOUNDDEF_SPEECH);
    // A setting of 16 is full volume; 8 halves it.
    return vmSkipVolumeScale() * static_cast<f32>(speech ? o->speechVolume : o->effectsVolume) / 16.0f;
}

void soundNearestListenerPos(const Vector3* position, Vector3* out) {
    *out = *position;
    if (const CameraRecord* cam = soundListenerCamera()) *out = cam->position;
}

// Returns the attenuation and sends the sound's vector to the source. Range 20 at distance 5 gives
// (20 - 5) / 20 = 0.75. A vector within 0.1 of previous is not sent and out is left as it was, so
// slow movement adds up until it is worth sending. Null previous forces the send; a non-positional
// sound sits at the zero vector.
f32 soundPositionalUpdate(u32 sid, i32 positional, const f32* position, const f32* previous, f32* out, f32 range) {
    f32 dir[3] = {0.0f, 0.0f, 0.0f};
    f32 attenuation = 1.0f;
    if (positional) {
        f32 distance = soundListenerVector(position, dir);
        // A range of 0 (or less) is silent rather than 0 / 0.
        attenuation = range > 0.0f ? std::fmin(1.0f, std::fmax(0.0f, (range - distance) / range)) : 0.0f;
    }
    if (previous) {
        f32 a = dir[0] - previous[0], b = dir[1] - previous[1], c = dir[2] - previous[2];
        if (a * a + b * b + c * c <= 0.01f) return attenuation;
    }
    SOUND_AL(alSourcefv(sid, AL_POSITION, dir));
    out[0] = dir[0];
    out[1] = dir[1];
    out[2] = dir[2];
    return attenuation;
}

void soundVoicesInit() {
    if (alutInit()) {
        g_soundStarted = 1;
        SOUND_AL(alGenSources(1, &s_MusicSource));
        for (SoundVoice& v : g_soundVoices) {
            v = {};
            v.sid = 0;
            v.handle = SOUND_FREE;
            SOUND_AL(alGenSources(1, &v.sid));
        }
    } else {
        // With no audio every sid stays 0, so soundVoiceStart finds no voice and soundVoiceIsHeld
        // answers 1 for unknown handles.
        g_soundStarted = 0;
        s_MusicSource = 0;
        for (SoundVoice& v : g_soundVoices) {
            v = {};
            v.handle = SOUND_FREE;
        }
    }
    soundSamplesMarkEmpty();
}

// Starts or holds a voice under the handle the caller has chosen. Gives 0 on success, also when
// held, and -1 when the sample is not loaded, no voice is free or the source refuses the buffer.
i32 soundVoiceStart(const SoundRequest* r, SoundHandle handle) {
    u32 buffer = soundSampleLoaded(r->soundId);
    if (!buffer) return -1;
    SoundVoice* v = nullptr;
    for (SoundVoice& c : g_soundVoices) {
        if (c.sid != 0 && c.handle == SOUND_FREE) {
            v = &c;
            break;
        }
    }
    if (!v) return -1;
    f32 pitch = r->pitch;
    u32 hold = SOUND_HOLD_NONE;
    if (pitch > 1.0f) pitch = 1.0f;
    else if (pitch == 0.0f) hold = SOUND_HOLD_PITCH;
    v->hold = hold;
    v->handle = static_cast<u32>(handle);
    v->positional = r->positional;
    // The request's factor is folded in here: 80 percent with factor 0.5 gives 0.4.
    // v->volumeFactor starts at 1 and is left for soundSetPosVolume.
    v->volume = static_cast<f32>(soundDefVolume(r->soundId)) * r->volumeFactor * 0.01f;
    v->volumeFactor = 1.0f;
    v->soundId = r->soundId;
    if (r->positional) {
        v->position[0] = r->position[0];
        v->position[1] = r->position[1];
        v->position[2] = r->position[2];
    }
    f32 base = soundEffectsOn() ? soundClassVolume(r->soundId) * v->volume * v->volumeFactor : 0.0f;
    // Called without SOUND_AL, which would read and clear the error that the next line tests.
    alSourcei(v->sid, AL_BUFFER, static_cast<i32>(buffer));
    if (alGetError() != AL_NO_ERROR) {
        v->handle = SOUND_FREE;  // no voice of the buffer was free: not worth a log line
        return -1;
    }
    SOUND_AL(alSourcei(v->sid, AL_LOOPING, (static_cast<u32>(handle) & SOUNDHANDLE_LOOPED) ? 1 : 0));
    SOUND_AL(alSourcef(v->sid, AL_MIN_GAIN, r->minVolume));
    SOUND_AL(alSourcef(v->sid, AL_MAX_GAIN, 1.0f));
    v->range = r->range;
    // Null forces the position out, since v->direction still holds what the slot's last sound
    // sent.
    f32 gain = soundPositionalUpdate(v->sid, v->positional, v->position, nullptr, v->direction, v->range) * base;
    SOUND_AL(alSourcef(v->sid, AL_GAIN, gain));
    v->lastGain = gain;
    // Matters only for a held voice: once soundSetPitch releases it, soundVoiceUpdate counts down
    // from 4 and starts it on the fourth update. A voice started here gets 0 below.
    v->countdown = 4;
    if (hold) return 0;
    SOUND_AL(alSourcef(v->sid, AL_PITCH, pitch));
    SOUND_AL(alSourcePlay(v->sid));
    v->countdown = 0;
    return 0;
}

void soundVoiceUpdate() {
    for (SoundVoice& v : g_soundVoices) {
        if (v.handle == SOUND_FREE) continue;
        // Noted before the count drops, so the update that starts a voice does not also test it
        // for having stopped.
        bool waited = v.countdown > 0;
        if (waited) {
            if (v.hold == SOUND_HOLD_PITCH) {
                v.state = AL_PAUSED;
            } else {
                v.state = AL_PLAYING;
                if (--v.countdown == 0) SOUND_AL(alSourcePlay(v.sid));
            }
        } else {
            SOUND_AL(alGetSourcei(v.sid, AL_SOURCE_STATE, &v.state));
        }
        if (!waited && v.state == AL_STOPPED) {
            if (v.hold == SOUND_HOLD_NONE) soundFreeVoice(v);
            continue;
        }
        if (v.hold != SOUND_HOLD_NONE) continue;
        f32 gain = soundVoiceGain(v);
        // Compared with the gain last sent, not last computed, so slow fades add up: from 0.5,
        // 0.506 is withheld and 0.512 is sent.
        if (std::fabs(gain - v.lastGain) > 0.01f) {
            SOUND_AL(alSourcef(v.sid, AL_GAIN, gain));
            v.lastGain = gain;
        }
    }
}

void soundVoiceStop(SoundHandle handle) {
    SoundVoice* v = soundFindVoice(handle);
    if (!v) return;
    // A count left running would let soundVoiceUpdate start the voice again. The handle stays set,
    // so soundVoiceExists still finds the voice until soundFreeVoice clears it.
    v->countdown = 0;
    SOUND_AL(alSourcePause(v->sid));
    SOUND_AL(alSourceStop(v->sid));
    SOUND_AL(alSourceRewind(v->sid));
    SOUND_AL(alSourcei(v->sid, AL_BUFFER, AL_NONE));
    v->hold = SOUND_HOLD_NONE;
}

void soundSetPitch(SoundHandle handle, f32 pitch) {
    SoundVoice* v = soundFindVoice(handle);
    if (!v) return;
    if (pitch != 0.0f) {
        SOUND_AL(alSourcef(v->sid, AL_PITCH, std::fmin(pitch, 1.0f)));
        if (v->hold == SOUND_HOLD_PITCH) {
            // With a count still running soundVoiceUpdate does the starting. A voice held by a
            // pause takes the new pitch but stays held.
            if (v->countdown == 0) SOUND_AL(alSourcePlay(v->sid));
            v->hold = SOUND_HOLD_NONE;
        }
    } else if (v->hold == SOUND_HOLD_NONE) {
        SOUND_AL(alSourcePause(v->sid));
        v->hold = SOUND_HOLD_PITCH;
    }
}

// The larger of a and b counts, as a percentage: 30 and 70 give 0.7. This replaces the volume
// worked out at the start, request factor included.
SoundVoice* soundSetVolume(SoundHandle handle, i32 a, i32 b) {
    SoundVoice* v = soundFindVoice(handle);
    if (v) v->volume = static_cast<f32>(a > b ? a : b) * 0.01f;
    return v;
}

void soundSetPosVolume(SoundHandle handle, const Vector3* position, f32 factor) {
    SoundVoice* v = soundFindVoice(handle);
    if (!v) return;
    v->position[0] = position->x;
    v->position[1] = position->y;
    v->position[2] = position->z;
    v->volumeFactor = factor;
}

void soundVoiceSetPosition(SoundHandle handle, const Vector3* position) {
    if (SoundVoice* v = soundFindVoice(handle)) {
        v->position[0] = position->x;
        v->position[1] = position->y;
        v->position[2] = position->z;
    }
}

void soundVoiceSetRange(SoundHandle handle, f32 range) {
    if (SoundVoice* v = soundFindVoice(handle)) v->range = range;
}

void soundVoiceSetPositional(SoundHandle handle, i32 positional) {
    if (SoundVoice* v = soundFindVoice(handle)) v->positional = positional;
}

void soundVoiceSetMinVolume(SoundHandle handle, f32 value) {
    // Goes straight to the source, while the setters above wait for soundVoiceUpdate.
    if (SoundVoice* v = soundFindVoice(handle)) SOUND_AL(alSourcef(v->sid, AL_MIN_GAIN, value));
}

// Voices already held are passed over, so that soundVoiceResumeAll, which releases only
// SOUND_HOLD_PAUSE, does not start one that waits at pitch 0.
void soundVoicePauseAll() {
    for (SoundVoice& v : g_soundVoices) {
        if (v.handle == SOUND_FREE || v.hold != SOUND_HOLD_NONE) continue;
        if (v.soundId >= 0 && v.soundId < SOUND_DEF_COUNT && (g_soundDefs[v.soundId].flags & SOUNDDEF_INTERFACE)) continue;
        SOUND_AL(alSourcePause(v.sid));
        v.hold = SOUND_HOLD_PAUSE;
    }
}

void soundVoiceResumeAll() {
    for (SoundVoice& v : g_soundVoices) {
        if (v.handle == SOUND_FREE || v.hold != SOUND_HOLD_PAUSE) continue;
        if (v.countdown == 0) SOUND_AL(alSourcePlay(v.sid));
        v.hold = SOUND_HOLD_NONE;
    }
}

void soundVoiceStopAll() {
    for (SoundVoice& v : g_soundVoices)
        if (v.handle != SOUND_FREE) soundVoiceStop(static_cast<SoundHandle>(v.handle));
}

u32 soundVoiceExists(SoundHandle handle) { return soundFindVoice(handle) ? 1 : 0; }

u32 soundVoiceIsHeld(SoundHandle handle) {
    SoundVoice* v = soundFindVoice(handle);
    if (!v) return g_soundStarted ? 0 : 1;
    // v->state dates from the last soundVoiceUpdate, so a voice just started may not count yet.
    return v->state == AL_PLAYING || v->hold == SOUND_HOLD_PITCH ? 1 : 0;
}

i32 soundFreeVoiceCount() { return 6; }

// Gives a source id, not a voice index; -1 when no voice with a source is free.
i32 soundFreeSourceForMovie() {
    for (SoundVoice& v : g_soundVoices)
        if (v.sid != 0 && v.handle == SOUND_FREE) return static_cast<i32>(v.sid);
    return -1;
}

void soundVoiceLevelEnd(u32 sameLevelRestarts) {
    soundVoiceStopAll();
    // Stopping comes first because it detaches the buffers, and OpenAL refuses to delete a buffer
    // that a source still uses. A restart of the same level keeps its samples.
    if (!sameLevelRestarts) soundSamplesRelease();
}

void soundGetObjPos(const PropRecord* prop, Vector3* out) {
    // Until model instances exist an object is where its record says.
    *out = {prop->position[0], prop->position[1], prop->position[2]};
}
