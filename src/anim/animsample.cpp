// Key sampling: the keys around a time, and the decoding of every channel type and key
// encoding straight from the pak's memory. Nothing here allocates or copies animation data.
#include "anim/anim.h"
#include "anim/animends.h"
#include "core/bytes.h"
#include "cutscene/csanim.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 U16_SCALE = 3.0518044e-05f;        // 1 / 32767.5
constexpr f32 PACKED_POS_SCALE = 0.00012207218f;  // 8 / 65535
constexpr f32 PACKED_ROT_SCALE = 0.0013880742f;   // 1.42 / 1023
constexpr f32 PACKED_ROT_BIAS = 0.71f;
constexpr f32 RADIANS_TO_DEGREES = 57.295776f;


f32 keyTime(const AnimData* d, i32 i) { return static_cast<f32>(d->keyFrames[i]) * ANIM_FRAME_SECONDS; }

void readFloats(const u8* p, f32* out, i32 n) {
    for (i32 i = 0; i < n; ++i) out[i] = bytesRead<f32>(p + 4 * i);
}

void readU16Components(const u8* p, f32* out, i32 n) {
    for (i32 i = 0; i < n; ++i) out[i] = static_cast<f32>(bytesRead<u16>(p + 2 * i)) * U16_SCALE - 1.0f;
}

void readPackedPosition(const u8* p, f32* out) {
    for (i32 i = 0; i < 3; ++i) out[i] = static_cast<f32>(bytesRead<u16>(p + 2 * i)) * PACKED_POS_SCALE - 4.0f;
}

// Smallest three: the largest component is left out and rebuilt.
void readPackedRotation(const u8* p, f32* q) {
    const u32 v = bytesRead<u32>(p);  // may be only 2-byte aligned
    const u32 dropped = v & 3;
    const f32 a = static_cast<f32>((v >> 2) & 1023) * PACKED_ROT_SCALE - PACKED_ROT_BIAS;
    const f32 b = static_cast<f32>((v >> 12) & 1023) * PACKED_ROT_SCALE - PACKED_ROT_BIAS;
    const f32 c = static_cast<f32>((v >> 22) & 1023) * PACKED_ROT_SCALE - PACKED_ROT_BIAS;
    const f32 parts[3] = {a, b, c};
    for (u32 i = 0, j = 0; i < 4; ++i)
        if (i != dropped) q[i] = parts[j++];
    const f32 rest = 1.0f - (a * a + b * b + c * c);
    q[dropped] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
}

// A rotation of 4 (or 3) floats or u16 components.
void readRotation(const u8* p, f32* q, bool c, bool f) {
    const i32 n = f ? 3 : 4;
    if (c) readU16Components(p, q, n);
    else readFloats(p, q, n);
}

// A key of position floats then a rotation, as in types 0 and 8.
void readFullKey(const u8* p, AnimKey* out, bool c, bool f) {
    readFloats(p, out->pos, 3);
    readRotation(p + 12, out->rot, c, f);
}

void rebuildW(f32* q) {
    const f32 rest = 1.0f - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    q[3] = rest > 1e-05f ? std::sqrt(rest) : 0.0f;
}

// Key k of a cutscene animation: key 0 from the resident frame-0 key in the blob, later keys
// from the stream while their frame is there.
void sampleStreamed(const AnimData* d, i32 channel, i32 k, AnimKey* out) {
    const u8* blob = animCutsceneBlob();
    const u8* record = d->stream.get();
    if (!blob || !record) return;
    u32 entryIndex, offset;
    std::memcpy(&entryIndex, record, 4);
    std::memcpy(&offset, record + 4, 4);
    const u8* entry = animCutsceneStreamEntry(static_cast<i32>(entryIndex));
    if (!entry) return;
    u32 entryWord6;
    std::memcpy(&entryWord6, entry + 24, 4);
    const bool c = d->flags & ANIMDATA_COMPRESSED;
    const u8* resident = blob + offset + 24 * entryWord6 + channel * (c ? 20 : 28);
    AnimKey key0;
    readFullKey(resident, &key0, c, false);
    *out = key0;
    if (k == 0) return;
    const AnimChannel& ch = d->channels[channel];
    const u8* frame = csanimFrameData(d->keyFrames[k]);
    if (!frame) return;
    const u8* p = frame + ch.data.raw();
    switch (ch.type) {
    case 2: readRotation(p, out->rot, c, false); break;
    case 4: readFloats(p, out->pos, 3); break;
    case 8: readFullKey(p, out, c, false); break;
    default: break;
    }
}

}  // namespace

i32 animSecondsToFrame(f32 seconds) { return static_cast<i32>(seconds * ANIM_FRAMES_PER_SECOND); }

void animKeyBracket(const AnimData* d, f32 t, i32* lo, i32* hi) {
    *lo = *hi = 0;
    if (!d || d->keyCount <= 1 || !(t > 0.0f)) return;
    const i32 last = d->keyCount - 1;
    if (t >= d->duration || t >= keyTime(d, last)) {
        *lo = *hi = last;
        return;
    }
    if (t <= keyTime(d, 0)) return;
    // Binary search; the key times increase (checked at registration) and t lies strictly
    // between the first and the last, so it ends, and the bound only guards that.
    i32 low = 0, high = last, mid = last / 2;
    for (i32 step = 0; step <= 2 * 32; ++step) {
        const f32 a = keyTime(d, mid), b = keyTime(d, mid + 1);
        if (t == a) {
            *lo = *hi = mid;
            return;
        }
        if (t == b) {
            *lo = *hi = mid + 1;
            return;
        }
        if (t > a && t < b) {
            *lo = mid;
            *hi = mid + 1;
            return;
        }
        if (t < a) {
            high = mid;
            mid = low + (mid - low) / 2;
        } else {
            low = mid;
            mid = mid + (high - mid) / 2;
        }
    }
    *lo = *hi = 0;
}

namespace {

// Key k of a channel; without `rotation` only the position is sure to be read (the same
// position as the whole key's).
// False when the key leaves `out` as it was (nothing decoded, nothing scaled).
template <bool rotation>
[[gnu::always_inline]] inline bool sampleKey(const AnimData* d, i32 channel, i32 k, AnimKey* out, f32 scale) {
    if (!d || channel < 0 || channel >= d->channelCount) return false;
    const AnimChannel& ch = d->channels[channel];
    if (k > d->keyCount - 1) k = d->keyCount - 1;
    if (k > ch.keyCount - 1) k = ch.keyCount - 1;
    if (k < 0) k = 0;
    if (d->flags & ANIMDATA_STREAMED) {
        sampleStreamed(d, channel, k, out);
    } else {
        const bool c = d->flags & ANIMDATA_COMPRESSED, f = d->flags & ANIMDATA_THREE_COMPONENT;
        const i32 fi = f ? 1 : 0;
        const u8* block = ch.data.get();
        bool rebuild = f;
        switch (ch.type) {
        case 0:
            readFloats(block, out->pos, 3);
            if (rotation) readRotation(block + 12, out->rot, c, f);
            break;
        case 2:
            readFloats(block, out->pos, 3);
            if (rotation) readRotation(block + 12 + k * (4 - fi) * (c ? 2 : 4), out->rot, c, f);
            break;
        case 4:
            if (k == 0) {
                readFloats(block, out->pos, 3);
                if (rotation) readRotation(block + 12, out->rot, c, f);
            } else {
                if (rotation) readRotation(block + 12, out->rot, c, f);
                readFloats(block + (c ? 8 + (6 * k - fi) * 2 : 16 + (3 * k - fi) * 4), out->pos, 3);
            }
            break;
        case 8: {
            const u8* key = block + k * (c ? (10 - fi) * 2 : (7 - fi) * 4);
            readFloats(key, out->pos, 3);
            if (rotation) readRotation(key + 12, out->rot, c, f);
            break;
        }
        case 11:
            readPackedPosition(block + k * 10, out->pos);
            if (rotation) readPackedRotation(block + k * 10 + 6, out->rot);
            rebuild = false;
            break;
        case 12:
            readPackedPosition(block, out->pos);
            if (rotation) readPackedRotation(block + 6 + k * 4, out->rot);
            rebuild = false;
            break;
        case 13:
            if (rotation) readPackedRotation(block, out->rot);
            readPackedPosition(block + 4 + k * 6, out->pos);
            rebuild = false;
            break;
        default: return false;  // 1, 3, 5, 6, 7, 9, 10: nothing to decode
        }
        if (rotation && rebuild) rebuildW(out->rot);
    }
    out->pos[0] *= scale;
    out->pos[1] *= scale;
    out->pos[2] *= scale;
    return true;
}

}  // namespace

void animSampleKey(const AnimData* d, i32 channel, i32 k, AnimKey* out, f32 scale) {
    sampleKey<true>(d, channel, k, out, scale);
}

void animSampleKeyPosition(const AnimData* d, i32 channel, i32 k, f32 pos[3], f32 scale) {
    AnimKey key{};
    std::memcpy(key.pos, pos, sizeof key.pos);
    sampleKey<false>(d, channel, k, &key, scale);
    std::memcpy(pos, key.pos, sizeof key.pos);
}

AnimRootEnds g_animRootEnds[ANIM_DATA_IDS];

void animKeepRootEnds(i32 id, const AnimData* d) {
    if (static_cast<u32>(id) >= static_cast<u32>(ANIM_DATA_IDS)) return;
    AnimRootEnds& e = g_animRootEnds[id];
    e = AnimRootEnds{};
    if (!d || (d->flags & ANIMDATA_STREAMED) || !d->channels || d->keyCount < 1) return;
    // Unscaled: a position times 1 is itself, so the scale applied at the read gives the
    // run-time sampling's floats.
    AnimKey first{}, last{};
    const bool a = sampleKey<false>(d, 0, 0, &first, 1.0f), b = sampleKey<false>(d, 0, d->keyCount - 1, &last, 1.0f);
    // Both keys of channel 0 decode or neither does (the same channel type and count).
    if (a != b) return;
    e.decoded = a ? 1 : 0;
    std::memcpy(e.first, first.pos, sizeof e.first);
    std::memcpy(e.last, last.pos, sizeof e.last);
    e.data = d;
}

void animSampleRecord(const AnimData* d, i32 channel, i32 k, u32 out[8]) {
    if (!d || channel < 0 || channel >= d->channelCount) return;
    const AnimChannel& ch = d->channels[channel];
    if (ch.type != 10 || (d->flags & ANIMDATA_STREAMED)) return;
    if (k > d->keyCount - 1) k = d->keyCount - 1;
    if (k > ch.keyCount - 1) k = ch.keyCount - 1;
    if (k < 0) k = 0;
    std::memcpy(out, ch.data.get() + k * 32, 32);
}

f32 animRootYawAt(const AnimData* d, f32 t) {
    if (!d || !d->rootYaw) return -1.0f;
    i32 lo, hi;
    animKeyBracket(d, t, &lo, &hi);
    f32 yaw = d->rootYaw[lo];
    if (lo != hi) {
        const f32 a = keyTime(d, lo), b = keyTime(d, hi);
        yaw += (d->rootYaw[hi] - yaw) * ((t - a) / (b - a));
    }
    const f32 y = yaw * RADIANS_TO_DEGREES;
    return y - std::floor(y / 360.0f) * 360.0f;
}

void animRootStepAt(i32 id, f32 t, f32 scale, Vector3* out) {
    *out = Vector3{0, 0, 0};
    const AnimData* d = animGetData(id);
    if (!d || d->channelCount < 1) return;
    i32 lo, hi;
    animKeyBracket(d, t, &lo, &hi);
    if (lo == hi) {
        if (lo >= d->keyCount - 1) return;
        hi = lo + 1;
    }
    AnimKey a{}, b{};
    animSampleKey(d, 0, lo, &a, scale);
    animSampleKey(d, 0, hi, &b, scale);
    const f32 seconds = static_cast<f32>(d->keyFrames[hi] - d->keyFrames[lo]) * ANIM_FRAME_SECONDS;
    out->x = (b.pos[0] - a.pos[0]) / seconds;
    out->y = (b.pos[1] - a.pos[1]) / seconds;
    out->z = (b.pos[2] - a.pos[2]) / seconds;
}
