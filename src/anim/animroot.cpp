// Root motion helpers: applying track A's root delta to the object, testing an animation's
// whole root travel before committing to it, fitting a gait's stride to a distance, and
// root-only poses.
#include "anim/anim.h"
#include "anim/animobj.h"
#include "model/obinstance.h"

#include <cmath>
#include <cstring>

namespace {

// Shift binds tighter than &, so this reads (flags >> n) & 1. n must lie in 0 to 63, since a wider
// shift of a 64-bit value is undefined.
bool bit(u64 flags, i32 n) { return flags >> n & 1; }

// A blend is running while blendValue is above zero, and then track B, the incoming one, supplies
// the animation id, flags, time and speed that callers look at.
AnimTrack* dominant(ModelInstance* in) { return in->blendValue > 0.0f ? &in->trackB : &in->trackA; }

// Samples into a zeroed key, so a channel type that decodes nothing gives 0, 0, 0 and not stack
// garbage.
void rootKey(const AnimData* d, i32 key, f32 scale, f32 out[3]) {
    AnimKey k{};
    animSampleKey(d, 0, key, &k, scale);
    out[0] = k.pos[0], out[1] = k.pos[1], out[2] = k.pos[2];
}

}  // namespace

// Returns 1 when the move was blocked, else 2 when the animation has finished, else 0, so a block
// hides the finish for that call. The flags come from the dominant track but the delta from track
// A, because animUpdate leaves the blended delta of both tracks in A.
i32 animApplyRootMotion(PropRecord* object, i32 collide) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return 0;
    f32* pos = animObjPosition(object);
    const u64 flags = animGetFlags(static_cast<i32>(dominant(in)->animId));
    bool blocked = false;
    // Without flag 50 the delta is relative to the object, and the object matrix turns it into a
    // world position. With the flag, track A's root already is the position and replaces the old
    // one with no collision test.
    if (!bit(flags, 50)) {
        Matrix4 m;
        animBuildObjectMatrix(&m, object);
        Vector3 p = {in->trackA.rootDelta[0], in->trackA.rootDelta[1], in->trackA.rootDelta[2]};
        mtxTransformPoint(&m, &p);
        f32 target[3] = {p.x, p.y, p.z};
        if (collide) {
            f32 reached[3] = {target[0], target[1], target[2]};
            const u32 r = animMoveChrAlt(object, pos, reached);
            // Result bits 1 to 3 count as a block and take the reached position. With bit 0 alone,
            // the full target is kept.
            if (r & 0xe) {
                blocked = true;
                std::memcpy(target, reached, sizeof target);
            }
        }
        std::memcpy(pos, target, sizeof target);
    } else {
        std::memcpy(pos, in->trackA.root, sizeof in->trackA.root);
    }
    if (blocked) return 1;
    return animHasFinished(in) ? 2 : 0;
}

// Tries the clip's first-to-last root travel as a single move. Result bit 2 means it stopped short
// of the wanted fraction, bit 1 that the end lies too far below the start. For an object that is
// not a character it returns 0 and leaves outEnd untouched.
u32 animPathClear(PropRecord* object, i32 id, f32 minimumFraction, Vector3* outEnd, i32* outVisible) {
    if (!object || animObjType(object) != ANIM_OBJ_CHARACTER) return 0;
    const AnimData* d = animGetData(id);
    f32* pos = animObjPosition(object);
    f32 travel[3] = {0, 0, 0};
    if (d && d->channelCount >= 1) {
        f32 a[3], b[3];
        const f32 scale = animGetScale(object);
        rootKey(d, 0, scale, a);
        rootKey(d, d->keyCount - 1, scale, b);
        travel[0] = b[0] - a[0];
        travel[2] = b[2] - a[2];
    }
    const f32 yaw = *animObjYaw(object) * MATHS_DEG_TO_RAD;
    const f32 s = std::sin(yaw), c = std::cos(yaw);
    // Turns the travel by the yaw about the vertical axis: at 90 degrees, a travel of (0, 0, 2)
    // becomes tx = 2, tz = 0.
    const f32 tx = travel[0] * c + travel[2] * s, tz = travel[2] * c - travel[0] * s;
    f32 reached[3] = {pos[0] + tx, pos[1], pos[2] + tz};
    const u32 r = animMoveChr(object, pos, reached);
    u32 result = 0;
    const f32 lengthSq = tx * tx + tz * tz;
    const f32 dx = reached[0] - pos[0], dy = reached[1] - pos[1], dz = reached[2] - pos[2];
    // Both lengths are squared, so minimumFraction is held against a squared ratio: covering half
    // the way gives 0.25. A clip with no travel gives 0 and avoids the division.
    const f32 ratio = lengthSq > 0.0f ? (dx * dx + dy * dy + dz * dz) / lengthSq : 0.0f;
    if (ratio < minimumFraction && (r & 2)) result |= 2;
    const f32 drop = animChr().playerIndex(object) >= 0 ? 0.3f : 0.85f;
    if (pos[1] - reached[1] > drop) result |= 1;
    // Who the character aims at comes with the character record; until then the visibility
    // output is left as the caller set it.
    (void)outVisible;
    if (outEnd) *outEnd = Vector3{reached[0], reached[1], reached[2]};
    return result;
}

void animFitStrideToDistance(PropRecord* object, f32 t0, f32 cycles, f32 scale, f32 distance, f32 maximum) {
    ModelInstance* in = animObjInstance(object);
    // The negated comparisons turn away NaN as well as zero and negative values.
    if (!in || !(distance > 0.0f) || !(cycles > 0.0f)) return;
    AnimTrack* t = dominant(in);
    const AnimData* d = animGetData(static_cast<i32>(t->animId));
    if (!d || d->channelCount < 1 || !bit(animGetFlags(static_cast<i32>(t->animId)), 0)) return;
    f32 a[3], b[3];
    rootKey(d, 0, scale, a);
    rootKey(d, d->keyCount - 1, scale, b);
    const f32 p = (b[2] - a[2]) / cycles;
    const f32 c = d->duration / cycles;
    if (!(p > 0.0f) || !(c > 0.0f)) return;
    f32 time = t->time - t0;
    time -= std::floor(time / c) * c;   // into [0, c]
    const f32 r = 1.0f - time / c;
    // r is the part of the current cycle still to play, and k the number of whole cycles after it,
    // rounded to the nearest. With p = 2, r = 0.5 and distance = 6, k is 2.5 and rounds to 3.
    f32 k = (distance - p * r) / p;
    if (k < 0.0f) k = 0.0f;
    k = std::floor(k + 0.5f);
    const f32 total = r + k;
    // Spreads the leftover distance over the ticks that remain, at 60 ticks a second. Continuing
    // with c = 1 and speed 1: total = 3.5 covers 7, so -1 is shared among 210 ticks, about -0.0048
    // a tick.
    f32 correction = total > 0.0f ? (distance - p * total) * t->speed / (total * c * 60.0f) : 0.0f;
    if (correction > maximum) correction = maximum;
    if (correction < -maximum) correction = -maximum;
    t->extraForwardSpeed = correction;
    t->flags |= ANIMTRACK_EXTRA_SPEED;
}

void animPoseRootOnly(ModelInstance* in) {
    if (!in) return;
    PropRecord* object = in->owner.get();
    if (object) *animObjYaw(object) = *animObjAnimYaw(object);
    AnimTrack& a = in->trackA;
    const AnimData* d = animGetData(static_cast<i32>(a.animId));
    if (!d || d->channelCount < 1) return;
    // Time must move before the bracket is taken, as f below is measured from the new time.
    animTrackAdvance(&a, 1.0f);
    i32 lo, hi;
    animTrackKeyBracket(&a, &lo, &hi);
    f32 f = 0.0f;
    if (lo != hi)
        f = (a.time - static_cast<f32>(d->keyFrames[lo]) * ANIM_FRAME_SECONDS) /
            (static_cast<f32>(d->keyFrames[hi] - d->keyFrames[lo]) * ANIM_FRAME_SECONDS);
    AnimKey k0{}, k1{};
    animSampleKey(d, 0, lo, &k0, 1.0f);
    animSampleKey(d, 0, hi, &k1, 1.0f);
    Quaternion q;
    quatSlerp(reinterpret_cast<const Quaternion*>(k0.rot), reinterpret_cast<const Quaternion*>(k1.rot), f, &q);
    if (object) {
        f32* pos = animObjPosition(object);
        for (i32 i = 0; i < 3; ++i) pos[i] = k0.pos[i] + (k1.pos[i] - k0.pos[i]) * f;
    }
    if (in->boneMatrices) {
        Matrix4* m = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
        quatToMtx(m, &q);
        // The root position has gone to the object, so leaving it in the matrix too would count it
        // twice.
        m->m[12] = m->m[13] = m->m[14] = 0.0f;
    }
    std::memset(a.rootOffset, 0, sizeof a.rootOffset);
}

f32 animFirstKeyYaw(i32 id) {
    const AnimData* d = animGetData(id);
    if (!d || d->channelCount < 1) return 0.0f;
    AnimKey k{};
    animSampleKey(d, 0, 0, &k, 1.0f);
    const Quaternion q = {k.rot[0], k.rot[1], k.rot[2], k.rot[3]};
    Vector3 axis;
    f32 angle;
    quatToAxisAngle(&q, &axis, &angle);
    f32 deg = angle * MATHS_RAD_TO_DEG;
    // The angle is measured about an axis that may point down. A turn of 90 about (0, -1, 0) is
    // the same as 270 about the up axis.
    if (axis.y < 0.0f) deg = 360.0f - deg;
    return deg;
}

void animCutsceneRootPose(f32 seconds, i32 cut, ModelInstance* in, f32 scale) {
    if (!in) return;
    AnimTrack& a = in->trackA;
    const AnimData* d = animGetData(static_cast<i32>(a.animId));
    if (!d || d->channelCount < 1) return;
    // Time is set and not advanced, so the caller's clock alone decides the pose.
    a.time = seconds;
    i32 lo, hi;
    animTrackKeyBracket(&a, &lo, &hi);
    f32 f = 0.0f;
    if (lo != hi)
        f = (a.time - static_cast<f32>(d->keyFrames[lo]) * ANIM_FRAME_SECONDS) /
            (static_cast<f32>(d->keyFrames[hi] - d->keyFrames[lo]) * ANIM_FRAME_SECONDS);
    // Snaps to the nearer key, so no pose between two keys shows across a cut: f = 0.3 becomes 0,
    // f = 0.5 becomes 1.
    if (cut) f = f >= 0.5f ? 1.0f : 0.0f;
    AnimKey k0{}, k1{};
    animSampleKey(d, 0, lo, &k0, scale);
    animSampleKey(d, 0, hi, &k1, scale);
    Quaternion q;
    quatSlerp(reinterpret_cast<const Quaternion*>(k0.rot), reinterpret_cast<const Quaternion*>(k1.rot), f, &q);
    for (i32 i = 0; i < 3; ++i) a.root[i] = k0.pos[i] + (k1.pos[i] - k0.pos[i]) * f;
    if (in->boneMatrices) {
        Matrix4* m = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
        quatToMtx(m, &q);
        m->m[12] = a.root[0], m->m[13] = a.root[1], m->m[14] = a.root[2];
        animBuildHierarchy(in, m, 0, nullptr);
    }
    const u64 flags = animGetFlags(static_cast<i32>(a.animId));
    if (flags & (ANIMFLAG(1) | ANIMFLAG(7) | ANIMFLAG(43) | ANIMFLAG(44))) {
        for (i32 i = 0; i < 3; ++i) a.rootDelta[i] = a.root[i] - a.previousRoot[i];
        // Moved up after the subtraction; otherwise the next delta would cover this step again.
        std::memcpy(a.previousRoot, a.root, sizeof a.root);
    } else {
        std::memset(a.rootDelta, 0, sizeof a.rootDelta);
    }
    if (in->owner) *animObjFrameFlags(in->owner.get()) |= 1;
}
