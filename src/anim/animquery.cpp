// Track queries: key brackets and frames of a track, progress, and root travel questions
// asked of whole animations.
#include "anim/anim.h"
#include "anim/animobj.h"
#include "model/obinstance.h"

#include <cmath>

namespace {

f32 keyTime(const AnimData* d, i32 i) { return static_cast<f32>(d->keyFrames[i]) * ANIM_FRAME_SECONDS; }

const AnimData* trackData(const AnimTrack& t) { return animGetData(static_cast<i32>(t.animId)); }

// Unlike animGetScale, this gives a body 1.0 and not the scale in its ext block.
f32 characterScale(const PropRecord* object) {
    return object && animObjType(object) == ANIM_OBJ_CHARACTER ? animChr().modelScale(object) : 1.0f;
}

void rootKey(const AnimData* d, i32 key, f32 scale, f32 out[3]) {
    AnimKey k{};
    animSampleKey(d, 0, key, &k, scale);
    out[0] = k.pos[0], out[1] = k.pos[1], out[2] = k.pos[2];
}

}  // namespace

// Interpolates the root between the two keys around t: with keys at frames 10 and 20 and t at
// frame 15, f is 0.5. When both keys are the same one it returns early, as the division would be
// by zero. Without data the result is the origin.
void animRootAt(const AnimData* d, f32 t, f32 scale, f32 out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!d || d->channelCount < 1) return;
    i32 lo, hi;
    animKeyBracket(d, t, &lo, &hi);
    f32 a[3], b[3];
    rootKey(d, lo, scale, a);
    if (lo == hi) {
        out[0] = a[0], out[1] = a[1], out[2] = a[2];
        return;
    }
    rootKey(d, hi, scale, b);
    const f32 f = (t - keyTime(d, lo)) / (keyTime(d, hi) - keyTime(d, lo));
    for (i32 i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
}

void animTrackKeyBracket(const AnimTrack* t, i32* lo, i32* hi) {
    animKeyBracket(trackData(*t), t->time, lo, hi);
}

void animTrackFrames(const AnimTrack* t, i32* current, i32* previous) {
    if (current) *current = animSecondsToFrame(t->time);
    if (previous) *previous = animSecondsToFrame(t->previousTime);
}

i32 animKeyIndexA(const ModelInstance* in) {
    i32 lo, hi;
    animTrackKeyBracket(&in->trackA, &lo, &hi);
    return lo;
}

// Track A wins when both hold the id. An id of 0 would match an empty track, so it gives -1 like
// an id that isn't playing.
i32 animKeyIndexOf(const ModelInstance* in, i32 id) {
    const AnimTrack* t = in->trackA.animId == static_cast<u32>(id)   ? &in->trackA
                         : in->trackB.animId == static_cast<u32>(id) ? &in->trackB
                                                                     : nullptr;
    if (!t || id == 0) return -1;
    i32 lo, hi;
    animTrackKeyBracket(t, &lo, &hi);
    return lo;
}

// A missing animation or one of no length reads as progress 0.
f32 animProgressA(const ModelInstance* in) {
    const AnimData* d = in ? trackData(in->trackA) : nullptr;
    return d && d->duration > 0.0f ? in->trackA.time / d->duration : 0.0f;
}

f32 animProgress(PropRecord* object) {
    const AnimTrack* t = animCurrentTrack(object);
    const AnimData* d = t ? trackData(*t) : nullptr;
    return d && d->duration > 0.0f ? t->time / d->duration : 0.0f;
}

// Averages the yaw of the two keys around track A's time, whatever the exact time between them,
// and turns radians into degrees from 0 up to 360: -30 becomes 330. Without yaw data the object's
// own yaw is returned.
f32 animRootYawHalfway(PropRecord* object) {
    const ModelInstance* in = animObjInstance(object);
    const AnimData* d = in ? trackData(in->trackA) : nullptr;
    if (!d || !d->rootYaw) return *animObjYaw(object);
    i32 lo, hi;
    animKeyBracket(d, in->trackA.time, &lo, &hi);
    const f32 y = (d->rootYaw[lo] + d->rootYaw[hi]) * 0.5f * MATHS_RAD_TO_DEG;
    return y - std::floor(y / 360.0f) * 360.0f;
}

// Last root key minus first, so a path that comes back to its start gives zero however far it
// went.
void animRootTravel(const PropRecord* object, i32 id, Vector3* out) {
    *out = Vector3{0, 0, 0};
    const AnimData* d = animGetData(id);
    if (!d || d->channelCount < 1) return;
    const f32 scale = characterScale(object);
    f32 a[3], b[3];
    rootKey(d, 0, scale, a);
    rootKey(d, d->keyCount - 1, scale, b);
    *out = Vector3{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
}

// Root step between the last two keys. Each output pointer may be null, and without data the step
// is zero.
void animLastStepTravel(const PropRecord* object, i32 id, f32* dx, f32* dy, f32* dz) {
    const AnimData* d = animGetData(id);
    f32 r[3] = {0, 0, 0};
    if (d && d->channelCount >= 1) {
        f32 scale = characterScale(object);
        if (object) {
            const u32 type = animObjType(object);
            // For a body or a knocked-out character the drop scale replaces the character scale;
            // it isn't multiplied with it.
            if (type == ANIM_OBJ_BODY ||
                (type == ANIM_OBJ_CHARACTER && (animChr().behaviourMask(object) & CHR_BEHAVIOUR_KNOCKED_OUT)))
                scale = animBodyDropScale(const_cast<PropRecord*>(object));
        }
        f32 a[3], b[3];
        rootKey(d, d->keyCount - 2, scale, a);
        rootKey(d, d->keyCount - 1, scale, b);
        for (i32 i = 0; i < 3; ++i) r[i] = b[i] - a[i];
    }
    if (dx) *dx = r[0];
    if (dy) *dy = r[1];
    if (dz) *dz = r[2];
}

// Reads track A even during a blend. Without data no output is written; with an axis outside 0 to
// 2 frames is still filled, while start and end keep what the caller put there.
void animRootRange(PropRecord* object, i32 axis, f32* start, f32* end, f32* frames) {
    const ModelInstance* in = animObjInstance(object);
    const AnimData* d = in ? trackData(in->trackA) : nullptr;
    if (!d || d->channelCount < 1) return;
    if (frames) *frames = static_cast<f32>(d->frameCount);
    if (axis < 0 || axis > 2) return;
    const f32 scale = characterScale(object);
    f32 a[3], b[3];
    rootKey(d, 0, scale, a);
    rootKey(d, d->keyCount - 1, scale, b);
    if (start) *start = a[axis];
    if (end) *end = b[axis];
}
