// The sound device and its buffers. Every change of buffer state is made under the
// output's lock, so the mixer (on the sdl backend, SDL's audio thread) sees it whole.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/common/backend.h"
#include "host/common/sound_output.h"
#include "host/common/sound_state.h"

namespace {

// Keeps a set of sound buffers behind a reference-counted device and hands their state to the
// software mixer. soundCreate gets an output from the backend, the device then makes buffers, and
// a new buffer's state joins the live list that the mixer walks. Callers act through SoundBuffer
// and SoundBuffer3D, which check the arguments, change the shared state under the output's lock
// and report the call to the output. A cooperative level has to be set before the first buffer is
// made. Each buffer holds a reference on the device, so the output stays until the last buffer is
// gone.
SoundOutput* g_output = nullptr;
SoundDevice g_device;
// The caller's references plus one for each live buffer; above 0 it also bars a second
// soundCreate.
u32 g_deviceRefs = 0;
// Ids start at 1 because 0 in a record means that the call concerns no buffer. A new device does
// not restart the count, so ids are not reused from one device to the next.
u32 g_nextBufferId = 1;
// 0 until SetCooperativeLevel succeeds; CreateSoundBuffer refuses to work before that.
u32 g_coopLevel = 0;

// Scope guard that keeps the mixer out while buffer state changes. Without an output there is no
// lock to take, and it does nothing.
class OutputLock {
public:
    OutputLock() {
        if (g_output) g_output->lock();
    }
    ~OutputLock() {
        if (g_output) g_output->unlock();
    }
    // A copy would unlock a second time for a single lock.
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
};

// Returns the result it was given, so that a caller can record a call and return from it in one
// statement. What a, b, c and d mean depends on the kind of call.
HResult soundRecord(SoundCallKind kind, u32 buffer, HResult result, i32 a = 0, i32 b = 0, i32 c = 0,
                    i32 d = 0, f32 x = 0, f32 y = 0, f32 z = 0) {
    if (g_output) g_output->record(SoundCall{kind, buffer, a, b, c, d, x, y, z, result});
    return result;
}

// Lets the output make a chosen step fail. Callers ask after their own argument checks, so a bad
// argument still gets its own error.
bool soundFails(SoundFailPoint point) { return g_output && g_output->fails(point); }

// Callers run this before they take OutputLock and before they read or change a cursor, so that
// mixing already due happens with the old state.
void soundCatchUp() {
    if (g_output) g_output->catchUp();
}

// The preset range holds unless the output sets its own. GetCaps and SetFrequency both ask here,
// so the limits reported are the limits enforced.
void soundRateLimits(u32* minRate, u32* maxRate) {
    *minRate = 100;
    *maxRate = 200000;
    if (g_output) g_output->caps(minRate, maxRate);
}

// The one reference belongs to the caller. The state is not in the live list yet, so it can be
// filled in without the lock.
SoundBufferState* soundNewState() {
    SoundBufferState* s = new SoundBufferState();
    s->id = g_nextBufferId++;
    s->refs = 1;
    s->volume = SOUND_VOLUME_MAX;
    s->minDistance = 1.0f;
    s->maxDistance = 1.0e9f;
    return s;
}

}  // namespace

// The mixer iterates over this list, so adding and removing are done under OutputLock; a push_back
// may move the storage.
std::vector<SoundBufferState*>& soundLiveBuffers() {
    static std::vector<SoundBufferState*>& live = *new std::vector<SoundBufferState*>();  // outlives every buffer
    return live;
}

// ---- Enumeration and the device --------------------------------------------------

HResult soundEnumerate(SoundEnumCallback callback, void* context) {
    if (!callback) return HR_E_INVALIDARG;
    static const SoundGuid DEVICE_GUID = {0x4F52564Eu, 0x0001, 0x0001, {'o', 'r', 'v', 'a', 'n', 'e', 0, 1}};
    // A callback that returns false ends the enumeration, which still counts as a success. The
    // first entry has a null GUID.
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return HR_OK;
    std::string description = std::string("Orvane mixer (") + hostCurrentBackend()->name() + ")";
    callback(&DEVICE_GUID, description.c_str(), "orvane", context);
    return HR_OK;
}

// The GUID does not select anything: whether one was given is only noted in the record, and the
// same device comes back.
HResult soundCreate(const SoundGuid* guid, SoundDevice** out) {
    if (!out) return HR_E_INVALIDARG;
    *out = nullptr;
    if (g_deviceRefs > 0) return HR_SOUND_INVALIDCALL;  // one device at a time
    g_output = hostCurrentBackend()->createSoundOutput();
    // The count is still 0 here, so a later call may try again.
    if (!g_output) return HR_SOUND_NODRIVER;
    g_deviceRefs = 1;
    // A level set on an earlier device does not carry over.
    g_coopLevel = 0;
    soundRecord(SOUNDCALL_CREATE_DEVICE, 0, HR_OK, guid ? 1 : 0);
    *out = &g_device;
    return HR_OK;
}

HResult SoundDevice::SetCooperativeLevel(HostWindow*, u32 level) {
    // A refused level leaves the one set before in force.
    if (level < SOUND_COOP_NORMAL || level > 3) return soundRecord(SOUNDCALL_COOPERATIVE, 0, HR_E_INVALIDARG, static_cast<i32>(level));
    g_coopLevel = level;
    return soundRecord(SOUNDCALL_COOPERATIVE, 0, HR_OK, static_cast<i32>(level));
}

HResult SoundDevice::GetCaps(SoundCaps* caps) {
    if (!caps || caps->size != sizeof(SoundCaps)) return soundRecord(SOUNDCALL_GET_CAPS, 0, HR_E_INVALIDARG);
    // This wipes the size the caller filled in as well, hence the next line.
    std::memset(caps, 0, sizeof *caps);
    caps->size = sizeof(SoundCaps);
    soundRateLimits(&caps->minSecondarySampleRate, &caps->maxSecondarySampleRate);
    caps->primaryBuffers = 1;
    return soundRecord(SOUNDCALL_GET_CAPS, 0, HR_OK);
}

HResult SoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** out) {
    if (!out) return HR_E_INVALIDARG;
    *out = nullptr;
    if (!desc || desc->size == 0 || !desc->format) return soundRecord(SOUNDCALL_CREATE_BUFFER, 0, HR_E_INVALIDARG);
    const SoundWaveFormat& f = *desc->format;
    i32 flags = static_cast<i32>(desc->flags), bytes = static_cast<i32>(desc->bufferBytes);
    i32 channels = f.channels, rate = static_cast<i32>(f.samplesPerSec);
    if (f.formatTag != SOUND_WAVE_PCM || f.bitsPerSample != 16 || (f.channels != 1 && f.channels != 2) ||
        f.blockAlign != f.channels * 2 || f.samplesPerSec == 0)
        return soundRecord(SOUNDCALL_CREATE_BUFFER, 0, HR_SOUND_BADFORMAT, flags, bytes, channels, rate);
    // A 3D buffer must be mono, since the mixer makes its left and right balance from the
    // position.
    if (desc->bufferBytes < 4 || desc->bufferBytes > 0x0FFFFFFFu || (desc->flags & SOUNDBUF_CTRL3D && f.channels != 1))
        return soundRecord(SOUNDCALL_CREATE_BUFFER, 0, HR_E_INVALIDARG, flags, bytes, channels, rate);
    if (g_coopLevel == 0) return soundRecord(SOUNDCALL_CREATE_BUFFER, 0, HR_SOUND_PRIOLEVELNEEDED, flags, bytes, channels, rate);
    if (soundFails(SOUNDFAIL_BUFFER)) return soundRecord(SOUNDCALL_CREATE_BUFFER, 0, HR_E_OUTOFMEMORY, flags, bytes, channels, rate);
    SoundBufferState* s = soundNewState();
    s->flags = desc->flags;
    // Rounded down to whole frames and filled with silence: 1001 bytes of stereo at 4 bytes a
    // frame become 1000. The minimum of 4 bytes leaves at least one frame.
    s->data = std::make_shared<std::vector<u8>>(desc->bufferBytes / f.blockAlign * f.blockAlign, u8{0});
    s->channels = f.channels;
    s->rate = s->frequency = f.samplesPerSec;
    {
        OutputLock lock;
        soundLiveBuffers().push_back(s);
    }
    // The buffer's own hold on the device, given back at the end of SoundBuffer::Release.
    AddRef();
    *out = new SoundBuffer(s);
    return soundRecord(SOUNDCALL_CREATE_BUFFER, s->id, HR_OK, flags, bytes, channels, rate);
}

// Makes a second buffer with its own cursor and settings over the same samples. Volume, distances
// and frequency start from their defaults, not from what the original is set to now.
HResult SoundDevice::DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** out) {
    if (!out) return HR_E_INVALIDARG;
    *out = nullptr;
    if (!original) return soundRecord(SOUNDCALL_DUPLICATE, 0, HR_E_INVALIDARG);
    const SoundBufferState& o = *original->state_;
    if (soundFails(SOUNDFAIL_DUPLICATE)) return soundRecord(SOUNDCALL_DUPLICATE, 0, HR_E_OUTOFMEMORY, static_cast<i32>(o.id));
    SoundBufferState* s = soundNewState();
    s->flags = o.flags;
    // Shares the samples rather than copying them, so an Unlock on either buffer changes what both
    // play.
    s->data = o.data;
    s->channels = o.channels;
    s->rate = s->frequency = o.rate;
    {
        OutputLock lock;
        soundLiveBuffers().push_back(s);
    }
    AddRef();
    *out = new SoundBuffer(s);
    return soundRecord(SOUNDCALL_DUPLICATE, s->id, HR_OK, static_cast<i32>(o.id));
}

u32 SoundDevice::AddRef() { return ++g_deviceRefs; }

u32 SoundDevice::Release() {
    // A release too many is ignored, so the count cannot wrap below 0.
    if (g_deviceRefs == 0) return 0;
    if (--g_deviceRefs > 0) return g_deviceRefs;
    // Recorded while there is still an output to record to.
    soundRecord(SOUNDCALL_RELEASE_DEVICE, 0, HR_OK);
    SoundOutput* output = g_output;
    {
        OutputLock lock;
        g_output = nullptr;
    }
    delete output;
    return 0;
}

// ---- Buffers ---------------------------------------------------------------------

SoundBuffer::~SoundBuffer() {
    {
        // The state leaves the list under the lock before it is freed, so the mixer cannot be
        // holding it when it goes.
        OutputLock lock;
        std::vector<SoundBufferState*>& live = soundLiveBuffers();
        live.erase(std::remove(live.begin(), live.end(), state_), live.end());
    }
    delete state_;
}

u32 SoundBuffer::id() const { return state_->id; }

u32 SoundBuffer::AddRef() { return ++state_->refs; }

u32 SoundBuffer::Release() {
    if (--state_->refs > 0) return state_->refs;
    // Must come before the delete, which frees the state that holds the id.
    soundRecord(SOUNDCALL_RELEASE_BUFFER, state_->id, HR_OK);
    delete this;
    // Last, because the destructor still needs the output's lock and this call may delete the
    // output. The buffer is already gone, so only the global device may be used here.
    g_device.Release();
    return 0;
}

// The 3D interface is part of the buffer and shares its count: a buffer with one reference has two
// after this, and needs a Release for each through either interface.
HResult SoundBuffer::Query3D(SoundBuffer3D** out) {
    if (!out) return HR_E_INVALIDARG;
    *out = nullptr;
    if (!(state_->flags & SOUNDBUF_CTRL3D)) return soundRecord(SOUNDCALL_QUERY_3D, state_->id, HR_E_NOINTERFACE);
    AddRef();
    *out = &ref3d_;
    return soundRecord(SOUNDCALL_QUERY_3D, state_->id, HR_OK);
}

// Hands out a staging copy rather than the samples, so the mixer plays the old contents until
// Unlock. A range past the end wraps: with 1000 bytes, offset 900 and 300 bytes, the first part is
// 100 bytes and the second is 200 from the start.
HResult SoundBuffer::Lock(u32 offset, u32 bytes, void** first, u32* firstBytes, void** second, u32* secondBytes,
                          u32 flags) {
    SoundBufferState& s = *state_;
    u32 size = static_cast<u32>(s.data->size());
    // Takes precedence over the write cursor flag, and ignores the offset and size passed in.
    if (flags & SOUNDLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    } else if (flags & SOUNDLOCK_FROMWRITECURSOR) {
        soundCatchUp();
        // Also records a position call of its own, ahead of the lock's record.
        GetCurrentPosition(nullptr, &offset);
    }
    // Captures by reference, so the record shows the offset and size after the flags have been
    // applied.
    auto rec = [&](HResult hr) {
        return soundRecord(SOUNDCALL_LOCK, s.id, hr, static_cast<i32>(offset), static_cast<i32>(bytes), static_cast<i32>(flags));
    };
    // There is one staging area, so a second lock is refused until the first is undone. The limit
    // on bytes keeps the wrapped part from running into the first.
    if (!first || !firstBytes || s.locked || offset >= size || bytes == 0 || bytes > size) return rec(HR_E_INVALIDARG);
    if (soundFails(SOUNDFAIL_LOCK)) return rec(HR_E_FAIL);
    // The staging copy starts with the buffer's bytes, so a partly written lock keeps the rest.
    s.staging.resize(bytes);
    u32 n1 = std::min(bytes, size - offset);
    std::memcpy(s.staging.data(), s.data->data() + offset, n1);
    std::memcpy(s.staging.data() + n1, s.data->data(), bytes - n1);
    s.locked = true;
    s.lockOffset = offset;
    s.lockBytes = bytes;
    *first = s.staging.data();
    *firstBytes = n1;
    if (second) *second = n1 < bytes ? s.staging.data() + n1 : nullptr;
    if (secondBytes) *secondBytes = bytes - n1;
    if (!second && n1 < bytes) s.lockBytes = n1;  // the caller cannot take the wrapped part
    return rec(HR_OK);
}

// Copies the staging bytes back, at most as many as were locked. For 300 bytes locked at 900 of
// 1000, n is 300 and n1 is 100, so 100 bytes go to the end and 200 to the start. A call with the
// wrong pointer leaves the buffer locked.
HResult SoundBuffer::Unlock(void* first, u32 firstBytes, void*, u32 secondBytes) {
    SoundBufferState& s = *state_;
    if (!s.locked || first != s.staging.data())
        return soundRecord(SOUNDCALL_UNLOCK, s.id, HR_E_INVALIDARG, static_cast<i32>(firstBytes), static_cast<i32>(secondBytes));
    u32 size = static_cast<u32>(s.data->size());
    u32 n = std::min(s.lockBytes, firstBytes + secondBytes);
    u32 n1 = std::min(n, size - s.lockOffset);
    {
        OutputLock lock;
        std::memcpy(s.data->data() + s.lockOffset, s.staging.data(), n1);
        std::memcpy(s.data->data(), s.staging.data() + n1, n - n1);
    }
    s.locked = false;
    return soundRecord(SOUNDCALL_UNLOCK, s.id, HR_OK, static_cast<i32>(firstBytes), static_cast<i32>(secondBytes));
}

// Goes on from the current position, which holds the frame in its upper 32 bits and the fraction
// in the lower. HR_OK comes back even when the buffer is at its end and does not start.
HResult SoundBuffer::Play(u32, u32, u32 flags) {
    soundCatchUp();
    {
        OutputLock lock;
        state_->looping = (flags & SOUNDPLAY_LOOPING) != 0;
        // A buffer that ended once stays at its end until it is rewound.
        state_->playing = state_->looping || (state_->position >> 32) < state_->frames();
        // A looping buffer does start again from its end: 1000 frames with the cursor at frame
        // 1000 go back to 0.
        if (state_->looping && (state_->position >> 32) >= state_->frames()) state_->position = 0;
    }
    return soundRecord(SOUNDCALL_PLAY, state_->id, HR_OK, static_cast<i32>(flags));
}

// Leaves the position alone, so a later Play resumes there.
HResult SoundBuffer::Stop() {
    soundCatchUp();
    {
        OutputLock lock;
        state_->playing = false;
    }
    return soundRecord(SOUNDCALL_STOP, state_->id, HR_OK);
}

HResult SoundBuffer::GetStatus(u32* status) {
    if (!status) return HR_E_INVALIDARG;
    // A buffer without looping is stopped by the mixer, so the flag may be out of date until the
    // mixing has caught up.
    soundCatchUp();
    {
        OutputLock lock;
        *status = (state_->playing ? SOUNDSTATUS_PLAYING : 0) | (state_->playing && state_->looping ? SOUNDSTATUS_LOOPING : 0);
    }
    return soundRecord(SOUNDCALL_GET_STATUS, state_->id, HR_OK, static_cast<i32>(*status));
}

// Turns the frame cursor into bytes. At frame 500 of a mono buffer at 22050 Hz, play is 1000 and
// write is 220 frames, or 440 bytes, further on at 1440, wrapped at the buffer's size.
HResult SoundBuffer::GetCurrentPosition(u32* play, u32* write) {
    soundCatchUp();
    u32 frame;
    {
        OutputLock lock;
        frame = static_cast<u32>(state_->position >> 32);
    }
    u32 block = state_->channels * 2;
    u32 size = static_cast<u32>(state_->data->size());
    // At the end of the buffer this equals the size, one past the last byte.
    u32 p = std::min(frame * block, size);
    if (play) *play = p;
    // Writing is safe a few milliseconds past the cursor: what the mixer has not taken yet.
    if (write) *write = (p + (state_->frequency / 100) * block) % size;
    return soundRecord(SOUNDCALL_GET_POSITION, state_->id, HR_OK, static_cast<i32>(p));
}

HResult SoundBuffer::SetCurrentPosition(u32 position) {
    u32 size = static_cast<u32>(state_->data->size());
    // A position equal to the size is allowed and puts the cursor at the end.
    if (position > size) return soundRecord(SOUNDCALL_SET_POSITION, state_->id, HR_E_INVALIDARG, static_cast<i32>(position));
    soundCatchUp();
    {
        OutputLock lock;
        // Rounds down to a whole frame and clears the fraction: byte 10 of a stereo buffer becomes
        // frame 2, which is byte 8.
        state_->position = static_cast<u64>(position / (state_->channels * 2)) << 32;
    }
    return soundRecord(SOUNDCALL_SET_POSITION, state_->id, HR_OK, static_cast<i32>(position));
}

// Works only on a buffer created with volume control. The mixer's gain is 10^(volume / 2000), so
// -2000 gives a tenth of the amplitude, and the minimum gives silence.
HResult SoundBuffer::SetVolume(i32 volume) {
    if (!(state_->flags & SOUNDBUF_CTRLVOLUME)) return soundRecord(SOUNDCALL_SET_VOLUME, state_->id, HR_SOUND_CONTROLUNAVAIL, volume);
    if (volume < SOUND_VOLUME_MIN || volume > SOUND_VOLUME_MAX)
        return soundRecord(SOUNDCALL_SET_VOLUME, state_->id, HR_E_INVALIDARG, volume);
    {
        OutputLock lock;
        state_->volume = volume;
    }
    return soundRecord(SOUNDCALL_SET_VOLUME, state_->id, HR_OK, volume);
}

// Needs no lock, as the mixer reads the volume but does not change it.
HResult SoundBuffer::GetVolume(i32* volume) {
    if (!volume) return HR_E_INVALIDARG;
    *volume = state_->volume;
    return HR_OK;
}

// Changes speed and pitch together: a 22050 Hz buffer set to 44100 plays in half the time.
HResult SoundBuffer::SetFrequency(u32 frequency) {
    i32 f = static_cast<i32>(frequency);
    if (!(state_->flags & SOUNDBUF_CTRLFREQUENCY)) return soundRecord(SOUNDCALL_SET_FREQUENCY, state_->id, HR_SOUND_CONTROLUNAVAIL, f);
    u32 minRate, maxRate;
    soundRateLimits(&minRate, &maxRate);
    // The value for the original rate is exempt from the limits, since it is a request and not a
    // rate.
    if (frequency != SOUND_FREQUENCY_ORIGINAL && (frequency < minRate || frequency > maxRate))
        return soundRecord(SOUNDCALL_SET_FREQUENCY, state_->id, HR_E_INVALIDARG, f);
    if (soundFails(SOUNDFAIL_FREQUENCY)) return soundRecord(SOUNDCALL_SET_FREQUENCY, state_->id, HR_E_FAIL, f);
    soundCatchUp();
    {
        OutputLock lock;
        state_->frequency = frequency == SOUND_FREQUENCY_ORIGINAL ? state_->rate : frequency;
    }
    return soundRecord(SOUNDCALL_SET_FREQUENCY, state_->id, HR_OK, f);
}

HResult SoundBuffer::GetFrequency(u32* frequency) {
    if (!frequency) return HR_E_INVALIDARG;
    *frequency = state_->frequency;
    return HR_OK;
}

// ---- The 3D interface ------------------------------------------------------------

u32 SoundBuffer3D::AddRef() { return owner_->AddRef(); }
// The last release deletes the buffer, and this object with it.
u32 SoundBuffer3D::Release() { return owner_->Release(); }

// All three coordinates change under one lock, so the mixer does not work out a balance from half
// of a move. They are relative to a listener at the origin.
HResult SoundBuffer3D::SetPosition(f32 x, f32 y, f32 z, u32) {
    {
        OutputLock lock;
        owner_->state_->pos3d[0] = x;
        owner_->state_->pos3d[1] = y;
        owner_->state_->pos3d[2] = z;
    }
    return soundRecord(SOUNDCALL_SET_3D_POSITION, owner_->state_->id, HR_OK, 0, 0, 0, 0, x, y, z);
}

// The caller's array must have room for the whole of pos3d.
HResult SoundBuffer3D::GetPosition(f32* xyz) {
    if (!xyz) return HR_E_INVALIDARG;
    std::memcpy(xyz, owner_->state_->pos3d, sizeof owner_->state_->pos3d);
    return HR_OK;
}

// Up to this distance the gain stays full, then falls as min / distance: with 10, a sound at 40
// plays at a quarter.
HResult SoundBuffer3D::SetMinDistance(f32 distance, u32) {
    // Written as a negation so that a NaN is refused too.
    if (!(distance > 0.0f)) return soundRecord(SOUNDCALL_SET_MIN_DISTANCE, owner_->state_->id, HR_E_INVALIDARG, 0, 0, 0, 0, distance);
    {
        OutputLock lock;
        owner_->state_->minDistance = distance;
    }
    return soundRecord(SOUNDCALL_SET_MIN_DISTANCE, owner_->state_->id, HR_OK, 0, 0, 0, 0, distance);
}

// Beyond this distance the sound gets no quieter, but it does not stop: with a minimum of 10 and a
// maximum of 20, a sound at 40 still plays at a half.
HResult SoundBuffer3D::SetMaxDistance(f32 distance, u32) {
    if (!(distance > 0.0f)) return soundRecord(SOUNDCALL_SET_MAX_DISTANCE, owner_->state_->id, HR_E_INVALIDARG, 0, 0, 0, 0, distance);
    {
        OutputLock lock;
        owner_->state_->maxDistance = distance;
    }
    return soundRecord(SOUNDCALL_SET_MAX_DISTANCE, owner_->state_->id, HR_OK, 0, 0, 0, 0, distance);
}
