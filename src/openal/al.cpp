// The audio layer's state and its source and buffer calls.
#include <cmath>
#include <cstdio>

#include "frontend/frontend_soundopts.h"
#include "openal/al_sound.h"
#include "host/app.h"
#include "platform/win32_log.h"

namespace {

// A null object marks an id that was generated but has no data yet, or whose last load failed. The
// holder owns the object, so erasing the map entry destroys it.
struct AlBufferHolder {
    std::unique_ptr<AlSound> object;
};

// A source id is its index in `sources` plus 1. Buffer ids count up from 1, since 0 in a source
// means no buffer, and do not start over before alutShutdown, so a stale id does not find a newer
// buffer.
struct AlLayer {
    SoundDevice* device = nullptr;
    SoundCaps caps = {};
    std::vector<AlSource> sources;
    std::map<u32, AlBufferHolder> buffers;
    u32 nextBuffer = 1;
    i32 lastError = AL_NO_ERROR;
};

// Lives for the run (there is no shutdown): never destroyed at exit, after the device.
AlLayer& g_al = *new AlLayer();

// Null also for an id in range that alGenSources has not handed out; alGetSourceRecord returns
// such records too.
AlSource* alFindSource(u32 id) {
    if (id < 1 || id > g_al.sources.size() || !g_al.sources[id - 1].inUse) return nullptr;
    return &g_al.sources[id - 1];
}

// The object bound to a source, or null (no buffer, a deleted id, an empty holder). The
// map is searched, never indexed: a lookup must not add a holder for a stale id.
AlSound* alBoundObject(const AlSource* s) {
    if (!s->buffer) return nullptr;
    auto it = g_al.buffers.find(s->buffer);
    return it == g_al.buffers.end() ? nullptr : it->second.object.get();
}

void alResult(i32 code, const char* file, i32 line) {
    if (code != AL_NO_ERROR) alseterr(code, file, line);
}
#define AL_CHECK(call) alResult((call), __FILE__, __LINE__)

}  // namespace

// Each error overwrites the one before, so alGetError reports just the latest. Logging through
// "%s" keeps a percent sign in the text from being taken as a format.
i32 alseterr(i32 code, const char* file, i32 line) {
    g_al.lastError = code;
    char text[320];
    std::snprintf(text, sizeof text, "alseterr %s:%d %08x\n", file, line, static_cast<u32>(code));
    logPrintf("%s", text);
    return code;
}

SoundDevice* alDevice() { return g_al.device; }
const SoundCaps& alCaps() { return g_al.caps; }
// The format is 16-bit PCM: stereo at 44100 Hz gives blocks of 4 bytes and 176400 bytes a second.
// Returns null without a device or when creation fails.
SoundBuffer* alCreateDeviceBuffer(u32 channels, u32 rate, u32 bytes, u32 flags) {
    if (!g_al.device) return nullptr;
    SoundWaveFormat wf = {};
    wf.formatTag = SOUND_WAVE_PCM;
    wf.channels = static_cast<u16>(channels);
    wf.samplesPerSec = rate;
    wf.blockAlign = static_cast<u16>(channels * 2);
    wf.avgBytesPerSec = wf.blockAlign * rate;
    wf.bitsPerSample = 16;
    SoundBufferDesc desc = {};
    desc.size = 36;
    desc.flags = flags;
    desc.bufferBytes = bytes;
    desc.format = &wf;
    SoundBuffer* buffer = nullptr;
    return hrSucceeded(g_al.device->CreateSoundBuffer(&desc, &buffer)) ? buffer : nullptr;
}

bool alEffectsOn() { return frontendSoundOptions()->effectsOn != 0; }

AlSound* alBufferObject(u32 id) {
    auto it = g_al.buffers.find(id);
    return it == g_al.buffers.end() ? nullptr : it->second.object.get();
}

const AlSource* alGetSourceRecord(u32 id) {
    return id >= 1 && id <= g_al.sources.size() ? &g_al.sources[id - 1] : nullptr;
}

// 2000 * log10(gain) is decibels times 100: 0.5 gives -602 and 0.1 gives -2000. The first test
// keeps zero away from the logarithm.
i32 alGainToVolume(f32 gain) {
    if (!(gain > 0.00001f)) return SOUND_VOLUME_MIN;  // also below 0 and not a number
    if (gain > 1.0f) return SOUND_VOLUME_MAX;
    return static_cast<i32>(2000.0f * std::log10(gain));
}

// ---- Start-up ------------------------------------------------------------------

namespace {

struct AlEnumState {
    SoundGuid guid;
    bool seen;
};

bool alEnumCallback(const SoundGuid* guid, const char* description, const char*, void* context) {
    char text[300];
    std::snprintf(text, sizeof text, "sound card %s\n", description ? description : "");
    logPrintf("%s", text);
    AlEnumState* st = static_cast<AlEnumState*>(context);
    if (guid) {
        st->guid = *guid;  // the last device with a guid wins
        st->seen = true;
    }
    return true;
}

}  // namespace

// The buffers go first, while the device their sound objects were made on still exists.
void alutShutdown() {
    g_al.buffers.clear();
    g_al.sources.clear();
    if (g_al.device) g_al.device->Release();
    g_al.device = nullptr;
    g_al.nextBuffer = 1;
    g_al.lastError = AL_NO_ERROR;
}

i32 alutInit() {
    AlEnumState en = {};
    soundEnumerate(alEnumCallback, &en);
    SoundDevice* device = nullptr;
    // The first attempt names no device; if it fails, the last one enumerated with a guid is
    // tried. Without such a device hr keeps the first failure and start-up gives up.
    HResult hr = soundCreate(nullptr, &device);
    if (hrFailed(hr)) {
        logPrintf("failed %08x\n", static_cast<u32>(hr));
        if (en.seen) hr = soundCreate(&en.guid, &device);
        if (hrFailed(hr)) {
            logPrintf("failed %08x\n", static_cast<u32>(hr));
            return 0;
        }
    }
    g_al.device = device;
    // Later failures must release the device and clear the pointer, or alDevice() would hand out a
    // released one.
    if (hrFailed(device->SetCooperativeLevel(appGetWindow(), SOUND_COOP_PRIORITY))) {
        device->Release();
        g_al.device = nullptr;
        return 0;
    }
    g_al.caps = {};
    g_al.caps.size = sizeof(SoundCaps);
    device->GetCaps(&g_al.caps);
    g_al.sources.assign(AL_SOURCE_COUNT, AlSource{0, 0, -1, 1.0f, 0.0f, 1.0f, 1.0f, {0, 0, 0}, 0});
    for (AlSource& s : g_al.sources) s.inUse = 0;
    if (g_al.sources.size() < 4) {
        device->Release();
        g_al.device = nullptr;
        return 0;
    }
    return 1;
}

// ---- Errors, sources and buffers -------------------------------------------------

i32 alGetError() {
    i32 e = g_al.lastError;
    g_al.lastError = AL_NO_ERROR;
    return e;
}

// Takes the lowest free slot, so the first call gives id 1. A slot stays taken until the table is
// cleared or rebuilt. With all taken, *id is left unwritten and an error is set.
void alGenSources(i32, u32* id) {
    for (size_t i = 0; i < g_al.sources.size(); ++i) {
        if (g_al.sources[i].inUse == 0) {
            g_al.sources[i].inUse = 1;
            if (id) *id = static_cast<u32>(i + 1);
            return;
        }
    }
    AL_SETERR();
}

void alGenBuffers(i32, u32* id) {
    u32 n = g_al.nextBuffer++;
    // Indexing adds the empty holder that makes the id valid for alBufferData.
    g_al.buffers[n];
    if (id) *id = n;
}

// Sources bound to the id are not told: their later calls find no object and do nothing, and their
// state reads AL_STOPPED. Unbind them first if the voice must be detached.
void alDeleteBuffers(i32, const u32* id) {
    if (!id) return;
    auto it = g_al.buffers.find(*id);
    if (it != g_al.buffers.end()) g_al.buffers.erase(it);
}

void alBufferData(u32 id, i32 format, const void* data, u32 size, f32 frequency) {
    auto it = g_al.buffers.find(id);
    if (it == g_al.buffers.end()) {
        AL_SETERR();
        return;
    }
    // The old object goes before the new data is checked, so a failed load leaves an empty holder:
    // the id stays valid, but binding it fails.
    it->second.object.reset();
    if (!g_al.device || !data || size == 0) {
        AL_SETERR();
        return;
    }
    if (format == AL_FORMAT_VORBIS) {
        it->second.object.reset(AlOggSound::create(data, size));
        if (!it->second.object) AL_SETERR();
    } else {
        it->second.object = std::make_unique<AlPcmSound>(format, data, size, frequency);
    }
}

void alSourcef(u32 id, i32 property, f32 value) {
    AlSource* s = alFindSource(id);
    if (!s) {
        AL_SETERR();
        return;
    }
    // The value is recorded even with no buffer bound, and attach receives the record later. Pitch
    // reaches a bound object through updateGain as well.
    switch (property) {
    case AL_GAIN: s->gain = value; break;
    case AL_MAX_GAIN: s->maxGain = value; break;
    case AL_MIN_GAIN: s->minGain = value; break;
    case AL_PITCH: s->pitch = value; break;
    default: AL_SETERR(); return;
    }
    if (AlSound* o = alBoundObject(s)) AL_CHECK(o->updateGain(s->voice, s));
}

void alSourcefv(u32 id, i32 property, const f32* xyz) {
    AlSource* s = alFindSource(id);
    if (!s || property != AL_POSITION || !xyz) {
        AL_SETERR();
        return;
    }
    s->position[0] = xyz[0];
    s->position[1] = xyz[1];
    s->position[2] = xyz[2];
    if (AlSound* o = alBoundObject(s)) AL_CHECK(o->updatePosition(s->voice, s));
}

void alSourcei(u32 id, i32 property, i32 value) {
    AlSource* s = alFindSource(id);
    if (!s) {
        AL_SETERR();
        return;
    }
    if (property == AL_LOOPING) {
        s->looping = static_cast<u32>(value);
        if (AlSound* o = alBoundObject(s)) AL_CHECK(o->updateLooping(s->voice, s));
        return;
    }
    if (property == AL_BUFFER) {
        // Detaching needs the current voice number, so it comes before the fields are cleared.
        if (AlSound* old = alBoundObject(s)) old->detach(&s->voice, s);
        s->buffer = 0;
        s->voice = -1;
        if (value == AL_NONE) return;
        AlSound* o = alBufferObject(static_cast<u32>(value));
        // The buffer id is stored only after attach succeeds; until then the source counts as
        // unbound, and lookups for it find no object.
        if (o && o->attach(&s->voice, s) == AL_NO_ERROR) {
            s->buffer = static_cast<u32>(value);
        } else {
            // No voice free (or no such buffer): the caller frees its voice on this error,
            // which is expected often enough not to be logged.
            s->voice = -1;
            g_al.lastError = AL_ERROR;
        }
        return;
    }
    AL_SETERR();
    if (AlSound* o = alBoundObject(s)) o->updateLooping(s->voice, s);
}

void alGetSourcei(u32 id, i32 property, i32* value) {
    AlSource* s = alFindSource(id);
    if (!s || property != AL_SOURCE_STATE || !value) {
        AL_SETERR();
        return;
    }
    AlSound* o = alBoundObject(s);
    // No bound object reads as stopped rather than as an error, so a loop waiting for a sound to
    // end finishes.
    if (!o) {
        *value = AL_STOPPED;
        return;
    }
    AL_CHECK(o->getState(s->voice, value));
}

namespace {

// An id not handed out is an error, while a source with no object is passed over silently.
template <class Op> void alSourceOp(u32 id, Op op) {
    AlSource* s = alFindSource(id);
    if (!s) {
        AL_SETERR();
        return;
    }
    if (AlSound* o = alBoundObject(s)) AL_CHECK(op(o, s->voice));
}

}  // namespace

// An error from any of these five is logged with the line inside alSourceOp, so the log entry does
// not tell which was called.
void alSourcePlay(u32 id) { alSourceOp(id, [](AlSound* o, i32 v) { return o->play(v); }); }
void alSourcePause(u32 id) { alSourceOp(id, [](AlSound* o, i32 v) { return o->pause(v); }); }
void alSourceStop(u32 id) { alSourceOp(id, [](AlSound* o, i32 v) { return o->stop(v); }); }
void alSourceRewind(u32 id) { alSourceOp(id, [](AlSound* o, i32 v) { return o->rewind(v); }); }
void alSourceTick(u32 id) { alSourceOp(id, [](AlSound* o, i32 v) { return o->tick(v); }); }
