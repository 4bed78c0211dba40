// Ogg Vorbis from memory: the whole-file decode of samples and the 4-second ring of
// eight half-second segments that streams play through.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "openal/al_sound.h"
#include "platform/win32_log.h"

namespace {

// Counts bytes and ignores the element size, which fits elements of one byte. A read near the end
// is cut short: with size 10 and position 8, a request for 4 copies 2, and the next one returns 0,
// the end of the stream. The subtraction relies on position never passing size.
size_t alMemRead(void* dst, size_t, size_t count, void* source) {
    AlMemorySource* m = static_cast<AlMemorySource*>(source);
    size_t n = std::min<size_t>(count, m->size - m->position);
    std::memcpy(dst, m->data + m->position, n);
    m->position += static_cast<u32>(n);
    return n;
}

// Clamping in 64 bits keeps position within 0 to size, as alMemRead needs: size 10, position 8 and
// SEEK_CUR by 5 give 13, stored as 10. Returning 0 tells vorbisfile that the source can seek,
// which ov_pcm_total and ov_time_seek depend on.
int alMemSeek(void* source, ogg_int64_t offset, int whence) {
    AlMemorySource* m = static_cast<AlMemorySource*>(source);
    i64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->size;
    i64 p = std::clamp<i64>(base + offset, 0, m->size);
    m->position = static_cast<u32>(p);
    return 0;
}

// The source does not own its bytes, so ov_clear leaves them to whoever holds them.
int alMemClose(void*) { return 0; }

long alMemTell(void* source) { return static_cast<long>(static_cast<AlMemorySource*>(source)->position); }

}  // namespace

const ov_callbacks AL_MEMORY_CALLBACKS = {alMemRead, alMemSeek, alMemClose, alMemTell};

// ---- Whole-file decode -----------------------------------------------------------

void oggDecompress(const void* data, u32 size, i32* format, void** pcm, u32* bytes, u32* rate) {
    *pcm = nullptr;
    *bytes = 0;
    *format = AL_FORMAT_MONO16;
    *rate = 0;
    AlMemorySource src = {static_cast<const u8*>(data), data ? size : 0, 0};
    OggVorbis_File vf;
    if (!data || ov_open_callbacks(&src, &vf, nullptr, 0, AL_MEMORY_CALLBACKS) != 0) {
        logPrintf("oggDecompress: not an Ogg Vorbis stream (%u bytes)\n", size);
        return;
    }
    vorbis_info* info = ov_info(&vf, -1);
    ogg_int64_t samples = ov_pcm_total(&vf, -1);
    // Two bytes for each 16-bit sample of each channel: one second of stereo at 44100 Hz is 44100
    // x 2 x 2 = 176400 bytes.
    i64 total = info ? samples * info->channels * 2 : 0;
    if (!info || info->channels < 1 || info->channels > 2 || samples <= 0 || total > 0x7FFFFFFF) {
        logPrintf("oggDecompress: the stream holds no mono or stereo samples (%lld)\n", static_cast<long long>(samples));
        ov_clear(&vf);
        return;
    }
    *format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    *rate = static_cast<u32>(info->rate);
    // The caller owns this block and releases it with free. If the allocation fails, format and
    // rate are already set, so only a null pcm tells of the failure.
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(total)));
    if (!out) {
        ov_clear(&vf);
        return;
    }
    i64 done = 0;
    long got = 1;
    int section = 0;
    // ov_read hands over a small piece at a time. Zero (the end) and a negative value (an error)
    // both leave the loop, and the cap on the request keeps it within an int.
    while (done < total && got >= 1) {
        got = ov_read(&vf, out + done, static_cast<int>(std::min<i64>(total - done, 0x40000000)), 0, 2, 1, &section);
        if (got > 0) done += got;
    }
    // A stream that ends early (cut or damaged) leaves silence, not heap garbage.
    if (done < total) std::memset(out + done, 0, static_cast<size_t>(total - done));
    ov_clear(&vf);
    *pcm = out;
    *bytes = static_cast<u32>(total);
}

// ---- Streams ---------------------------------------------------------------------

AlOggSound* AlOggSound::create(const void* data, u32 size) {
    AlOggSound* s = new AlOggSound();
    // The decoder reads from this private copy for as long as the stream lives, so copy_ must not
    // be resized after source_ has taken its address.
    s->copy_.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    s->source_ = {s->copy_.data(), size, 0};
    if (ov_open_callbacks(&s->source_, &s->file_, nullptr, 0, AL_MEMORY_CALLBACKS) != 0) {
        delete s;
        return nullptr;
    }
    // Set only after a successful open, so the destructor run by the delete above skips ov_clear.
    s->open_ = true;
    vorbis_info* info = ov_info(&s->file_, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        delete s;
        return nullptr;
    }
    s->info_ = *info;
    const u32 channels = static_cast<u32>(info->channels), rate = static_cast<u32>(info->rate);
    // Four seconds of 16-bit samples take channels x rate x 8 bytes. Stereo at 44100 Hz gives a
    // ring of 705600 bytes and segments of 88200, half a second each.
    s->segmentSize_ = channels * rate * 8 / AL_OGG_SEGMENTS;  // a ring of 4 seconds
    s->buffer_ = alCreateDeviceBuffer(channels, rate, channels * rate * 8, AL_BUFFER_FLAGS);
    // A refused buffer does not make create fail: the stream is returned without one, and play,
    // tick and attach then return errors.
    if (s->buffer_) s->buffer_->SetCurrentPosition(0);
    return s;
}

AlOggSound::~AlOggSound() {
    if (buffer_) {
        buffer_->Stop();
        buffer_->Release();
    }
    if (open_) ov_clear(&file_);
}

// Fills `length` bytes from the stream. A looping stream starts again at its end; one
// that ends (or fails to read) leaves silence for the rest.
void AlOggSound::fill(u8* dst, u32 length) {
    u32 done = 0;
    bool justSought = false;
    int section = 0;
    while (done < length) {
        long got = ov_read(&file_, reinterpret_cast<char*>(dst + done), static_cast<int>(length - done), 0, 2, 1, &section);
        if (got > 0) {
            done += static_cast<u32>(got);
            justSought = false;
            continue;
        }
        // A looping stream without samples would seek for ever: an empty read right
        // after a seek to the start ends the fill.
        if (got == 0 && looping_ && !justSought && ov_time_seek(&file_, 0.0) == 0) {
            justSought = true;
            continue;
        }
        break;
    }
    if (done < length) std::memset(dst + done, 0, length - done);
}

// The device may hand the locked range back in two parts, which are filled in order so the audio
// stays continuous. If the lock fails, the segment stays free and a later tick tries it again.
void AlOggSound::fillSegment(u32 index) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    u32 n1 = 0, n2 = 0;
    if (hrFailed(buffer_->Lock(index * segmentSize_, segmentSize_, &p1, &n1, &p2, &n2, 0))) return;
    fill(static_cast<u8*>(p1), n1);
    if (p2) fill(static_cast<u8*>(p2), n2);
    buffer_->Unlock(p1, n1, p2, n2);
    segments_[index] = 2;
}

i32 AlOggSound::getState(i32, i32* state) {
    if (!buffer_) return AL_SETERR();
    u32 status = 0;
    if (hrFailed(buffer_->GetStatus(&status))) return AL_SETERR();
    *state = (status & SOUNDSTATUS_PLAYING) ? AL_PLAYING : paused_ ? AL_PAUSED : AL_STOPPED;
    return AL_NO_ERROR;
}

i32 AlOggSound::play(i32) {
    // The device buffer loops for every stream because it is a ring. Whether the audio itself
    // repeats is decided in fill from looping_.
    if (!buffer_ || hrFailed(buffer_->Play(0, 0, SOUNDPLAY_LOOPING))) return AL_SETERR();
    paused_ = 0;
    return AL_NO_ERROR;
}

i32 AlOggSound::pause(i32) {
    if (!buffer_ || hrFailed(buffer_->Stop())) return AL_SETERR();
    paused_ = 1;
    return AL_NO_ERROR;
}

// Differs from pause only in clearing paused_, by which getState tells the two apart. The play
// cursor and the decoder stay where they are until attach resets them.
i32 AlOggSound::stop(i32) {
    if (!buffer_ || hrFailed(buffer_->Stop())) return AL_SETERR();
    paused_ = 0;
    return AL_NO_ERROR;
}

i32 AlOggSound::rewind(i32) { return AL_NO_ERROR; }

// Must be called often enough to keep the ring ahead of the play cursor. If the cursor went from
// segment 6 to segment 1, then 6, 7 and 0 become free and 1 is marked as playing.
i32 AlOggSound::tick(i32) {
    if (!buffer_) return AL_ERROR;
    u32 cursor = 0;
    buffer_->GetCurrentPosition(&cursor, nullptr);
    u32 current = (cursor / segmentSize_) % AL_OGG_SEGMENTS;
    // Every segment passed since the last call is free again, not only the last one:
    // after a stall several have been played and must not play their old audio again.
    for (u32 i = (lastCursor_ / segmentSize_) % AL_OGG_SEGMENTS; i != current; i = (i + 1) % AL_OGG_SEGMENTS)
        segments_[i] = 0;
    segments_[current] = 1;
    lastCursor_ = cursor;
    // The search starts just after the playing segment, so the free one that will be heard soonest
    // is filled first. Stopping after one limits a call to decoding half a second of audio.
    for (u32 k = 1; k <= AL_OGG_SEGMENTS; ++k) {
        u32 i = (current + k) % AL_OGG_SEGMENTS;
        if (segments_[i] == 0) {
            fillSegment(i);
            break;
        }
    }
    return AL_NO_ERROR;
}

i32 AlOggSound::updateGain(i32, const AlSource* source) {
    if (!buffer_) return AL_SETERR();
    f32 g = source->gain;
    if (g > source->maxGain) g = source->maxGain;
    if (g < source->minGain) g = source->minGain;
    if (hrFailed(buffer_->SetVolume(alGainToVolume(g)))) return AL_SETERR();
    return AL_NO_ERROR;
}

i32 AlOggSound::updatePosition(i32, const AlSource*) { return AL_ERROR; }  // streams are not positioned

i32 AlOggSound::updateLooping(i32, const AlSource* source) {
    // Stored before the state is checked, so a call that returns AL_ERROR still changes what the
    // next fill does at the end of the stream.
    looping_ = source->looping != 0;
    i32 state = AL_STOPPED;
    if (getState(0, &state) == AL_NO_ERROR && state == AL_PLAYING) return AL_ERROR;
    return AL_NO_ERROR;
}

// Leaves the voice index alone, as a stream has just one voice. The looping flag must be set
// before the fills below, which read it, and the cursor, segment states and decoder go back to the
// start together so that they agree.
i32 AlOggSound::attach(i32*, const AlSource* source) {
    if (!buffer_) return AL_ERROR;
    stop(0);
    paused_ = 0;
    updateLooping(0, source);
    lastCursor_ = 0;
    buffer_->SetCurrentPosition(0);
    std::fill(std::begin(segments_), std::end(segments_), 0u);
    ov_time_seek(&file_, 0.0);
    void* p1 = nullptr;
    void* p2 = nullptr;
    u32 n1 = 0, n2 = 0;
    // The first second is decoded here so that play has audio at once; tick fills the other six
    // segments one by one.
    if (hrSucceeded(buffer_->Lock(0, 2 * segmentSize_, &p1, &n1, &p2, &n2, 0))) {
        fill(static_cast<u8*>(p1), n1);
        if (p2) fill(static_cast<u8*>(p2), n2);
        buffer_->Unlock(p1, n1, p2, n2);
        segments_[0] = segments_[1] = 2;
    }
    return updateGain(0, source);
}

i32 AlOggSound::detach(i32*, const AlSource*) { return stop(0); }
