// What the sound device keeps of each buffer, shared by the device calls and the mixer.
// Internal to host/common.
#pragma once
#include <memory>
#include <vector>

#include "host/sound.h"

struct SoundBufferState {
    u32 id;
    u32 refs;
    u32 flags;                               // SOUNDBUF_*
    std::shared_ptr<std::vector<u8>> data;   // shared with the duplicates
    u32 channels;
    u32 rate;                                // the format's rate
    u32 frequency;                           // the rate it plays at
    i32 volume;
    bool playing, looping;
    u64 position;                            // frames << 32: the cursor with its fraction
    f32 pos3d[3];
    f32 minDistance, maxDistance;
    std::vector<u8> staging;                 // handed out by Lock, copied in by Unlock
    u32 lockOffset, lockBytes;
    bool locked;

    u32 frames() const { return static_cast<u32>(data->size() / (channels * 2u)); }
};

// Every live buffer, in creation order (the mixer walks it under the output lock).
std::vector<SoundBufferState*>& soundLiveBuffers();
