// The software mixer: every playing buffer, resampled to the output rate by its
// frequency, at gain 10^(volume / 2000); a 3D buffer also gets a balance from its
// direction (+x right) and a distance gain min(1, min distance / distance), the distance
// clamped at the maximum. The sum is saturated to S16 stereo.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/common/sound_output.h"
#include "host/common/sound_state.h"

namespace {

struct MixGains {
    f32 left, right;
};

MixGains soundMixGains(const SoundBufferState& s) {
    f32 g = s.volume <= SOUND_VOLUME_MIN ? 0.0f : std::pow(10.0f, static_cast<f32>(s.volume) / 2000.0f);
    MixGains m = {g, g};
    if (!(s.flags & SOUNDBUF_CTRL3D)) return m;
    f32 x = s.pos3d[0], y = s.pos3d[1], z = s.pos3d[2];
    f32 d = std::sqrt(x * x + y * y + z * z);
    if (!(d > 0.0f)) return m;  // at the listener (or not a number): centred, full
    f32 dc = std::min(d, s.maxDistance);
    g *= std::min(1.0f, s.minDistance / dc);
    f32 pan = std::clamp(x / d, -1.0f, 1.0f);
    m.left = g * (pan > 0.0f ? 1.0f - pan : 1.0f);
    m.right = g * (pan < 0.0f ? 1.0f + pan : 1.0f);
    return m;
}

// Adds one buffer into the float sum; advances its cursor and stops it at its end.
void soundMixBuffer(SoundBufferState& s, f32* sum, u32 frames) {
    const u32 total = s.frames();
    if (total == 0) {
        s.playing = false;
        return;
    }
    const MixGains g = soundMixGains(s);
    const i16* pcm = reinterpret_cast<const i16*>(s.data->data());
    const u64 step = (static_cast<u64>(s.frequency) << 32) / SOUND_OUTPUT_RATE;
    const u64 end = static_cast<u64>(total) << 32;
    u64 pos = s.position;
    const bool silent = g.left == 0.0f && g.right == 0.0f;
    for (u32 i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!s.looping) {
                pos = end;
                s.playing = false;
                break;
            }
            pos %= end;
        }
        if (!silent) {
            u32 f0 = static_cast<u32>(pos >> 32);
            u32 f1 = f0 + 1 < total ? f0 + 1 : (s.looping ? 0 : f0);
            f32 t = static_cast<f32>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
            if (s.channels == 1) {
                f32 v = pcm[f0] + (pcm[f1] - pcm[f0]) * t;
                sum[2 * i] += v * g.left;
                sum[2 * i + 1] += v * g.right;
            } else {
                f32 l = pcm[2 * f0] + (pcm[2 * f1] - pcm[2 * f0]) * t;
                f32 r = pcm[2 * f0 + 1] + (pcm[2 * f1 + 1] - pcm[2 * f0 + 1]) * t;
                sum[2 * i] += l * g.left;
                sum[2 * i + 1] += r * g.right;
            }
        }
        pos += step;
    }
    if (s.playing && pos >= end && !s.looping) {
        pos = end;
        s.playing = false;
    }
    s.position = pos;
}

}  // namespace

void hostSoundMix(i16* out, u32 frames) {
    static std::vector<f32> sum;
    constexpr u32 CHUNK = 4096;
    while (frames > 0) {
        u32 n = std::min(frames, CHUNK);
        sum.assign(2 * static_cast<size_t>(n), 0.0f);
        for (SoundBufferState* s : soundLiveBuffers())
            if (s->playing) soundMixBuffer(*s, sum.data(), n);
        if (out) {
            for (u32 i = 0; i < 2 * n; ++i) {
                f32 v = std::nearbyint(sum[i]);
                out[i] = static_cast<i16>(std::clamp(v, -32768.0f, 32767.0f));
            }
            out += 2 * static_cast<size_t>(n);
        }
        frames -= n;
    }
}
