// Ogg Vorbis: a whole sample decoded as the sound definitions decode theirs, and the same
// file streamed as music: bound to a source, played and ticked through its ring.
#include "fuzz/fuzz.h"

#include "openal/al.h"

#include <cstdlib>

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzSoundDevice();
    i32 format = 0;
    void* pcm = nullptr;
    u32 bytes = 0, rate = 0;
    oggDecompress(data, static_cast<u32>(size), &format, &pcm, &bytes, &rate);
    std::free(pcm);
    u32 bid = 0, sid = 0;
    alGenBuffers(1, &bid);
    alBufferData(bid, AL_FORMAT_VORBIS, data, static_cast<u32>(size), 0.0f);
    alGenSources(1, &sid);
    alSourcei(sid, AL_BUFFER, static_cast<i32>(bid));
    alSourcei(sid, AL_LOOPING, AL_TRUE);
    alSourcePlay(sid);
    for (int i = 0; i < 8; ++i) alSourceTick(sid);
    alSourceStop(sid);
    alSourcei(sid, AL_BUFFER, AL_NONE);
    alDeleteBuffers(1, &bid);
    alGetError();
}
