// The per-tick pose update: blend and track advance, the turn of turning animations, every
// posed bone sampled and blended into the instance's bone matrices, the hierarchy, the
// vertical body offset and the tick's root motion. Keys are decoded on the stack; nothing
// here allocates.
#include "anim/anim.h"
#include "anim/animlayers.h"
#include "anim/animobj.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"

#include <cmath>
#include <cstring>

namespace {

bool bit(u64 flags, i32 n) { return flags >> n & 1; }

// Flags that make an animation yield root motion at all. Which axes come through is decided
// separately in rootDelta by flags 1, 31 and 43.
constexpr u64 ROOT_PRODUCERS = ANIMFLAG(7) | ANIMFLAG(31) | ANIMFLAG(44);
// Two chains of three bones, 13 to 15 and 16 to 18, each ending in the bone that linkTarget reads.
constexpr i32 LINK_BONES_FIRST = 13, LINK_BONES_LAST = 18;
constexpr i32 WRAP_STEPS = 64;   // beyond this a wrap is taken in one step

// The comparison also turns a NaN or negative tick into 0, so time does not run backwards through
// a bad clock value.
f32 tickLength() { return gameTicksF > 0.0f ? gameTicksF : 0.0f; }

// What one track contributes this tick.
struct TrackPose {
    AnimTrack* track;
    const AnimData* data;
    u64 flags;
    f32 scale;
    i32 lo, hi;
    f32 f;
    const AnimData* synced;    // the synchronised partner in use, or null
    const AnimData* attached;  // the attached partner in use, or null
    f32 partnerRoot[3];        // the synchronised partner's root this tick
};

// Advances the track and fills in what the samplers need. On false there is no animation data, the
// track has not moved and the key indices mean nothing.
bool prepare(TrackPose& p, AnimTrack& t, PropRecord* object) {
    p.track = &t;
    p.data = animGetData(static_cast<i32>(t.animId));
    p.flags = animGetFlags(static_cast<i32>(t.animId));
    // With flag 41 the animation ignores the object's scale.
    p.scale = bit(p.flags, 41) ? 1.0f : animGetScale(object);
    p.synced = p.attached = nullptr;
    p.partnerRoot[0] = p.partnerRoot[1] = p.partnerRoot[2] = 0.0f;
    if (!p.data) return false;
    animTrackAdvance(&t, p.scale);
    animTrackKeyBracket(&t, &p.lo, &p.hi);
    p.f = 0.0f;
    // lo equals hi when the time sits on a key or past either end. f then stays 0, which avoids
    // dividing by a zero span.
    if (p.lo != p.hi) {
        const f32 a = static_cast<f32>(p.data->keyFrames[p.lo]) * ANIM_FRAME_SECONDS;
        const f32 b = static_cast<f32>(p.data->keyFrames[p.hi]) * ANIM_FRAME_SECONDS;
        p.f = (t.time - a) / (b - a);
    }
    if ((t.flags & ANIMTRACK_SYNCED) && t.partnerWeight > 0.0f)
        p.synced = animGetData(static_cast<i32>(t.partnerAnimId));
    if ((t.flags & ANIMTRACK_ATTACHED) && t.partnerWeight > 0.0f)
        p.attached = animGetData(static_cast<i32>(t.partnerAnimId));
    // partnerRootNow and lockRoot read channel 0 of a synchronised partner, so one without
    // channels is dropped here.
    if (p.synced && p.synced->channelCount < 1) p.synced = nullptr;
    return true;
}

// Null data sets no limit, so absent partners do not lower the count.
i32 minBones(i32 n, const AnimData* d) { return d && d->boneCount < n ? d->boneCount : n; }

i32 usedBones(i32 n, const TrackPose& p) { return minBones(minBones(minBones(n, p.data), p.synced), p.attached); }

void slerp(const f32* a, const f32* b, f32 t, f32* out) {
    quatSlerp(reinterpret_cast<const Quaternion*>(a), reinterpret_cast<const Quaternion*>(b), t,
              reinterpret_cast<Quaternion*>(out));
}

void lerp3(const f32* a, const f32* b, f32 t, f32* out) {
    for (i32 i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

// Rebases a bone's rotation on key 0 of the attached partner animation.
void linkRebase(const ModelInstance* in, const AnimData* partner, i32 bone, f32 weight, f32* rot) {
    AnimKey k{};
    animSampleKey(partner, bone, 0, &k, 1.0f);
    Quaternion q = {k.rot[0], k.rot[1], k.rot[2], k.rot[3]};
    if (const Matrix4* def = animSkelDefault(in, bone)) {
        Quaternion d, inv, rel;
        mtxToQuat(&d, def);
        quatConjugate(&inv, &d);
        quatMul(&rel, &inv, &q);
        const Quaternion cur = {rot[0], rot[1], rot[2], rot[3]};
        quatMul(&q, &rel, &cur);
    }
    if (weight >= 1.0f) std::memcpy(rot, &q, sizeof q);
    else slerp(rot, &q.x, weight, rot);
}

// One track's rotation and position of a bone.
void sampleBone(const ModelInstance* in, const TrackPose& p, i32 bone, f32* rot, f32* pos) {
    AnimKey lo{}, hi{};
    animSampleKey(p.data, bone, p.lo, &lo, p.scale);
    animSampleKey(p.data, bone, p.hi, &hi, p.scale);
    slerp(lo.rot, hi.rot, p.f, rot);
    lerp3(lo.pos, hi.pos, p.f, pos);
    if (p.synced) {
        AnimKey slo{}, shi{};
        // The partner is read at the main animation's key indices and fraction, not at a time of
        // its own. animSampleKey clamps an index past the partner's last key.
        animSampleKey(p.synced, bone, p.lo, &slo, p.scale);
        animSampleKey(p.synced, bone, p.hi, &shi, p.scale);
        f32 srot[4];
        slerp(slo.rot, shi.rot, p.f, srot);
        slerp(rot, srot, p.track->partnerWeight, rot);
    }
    if (p.attached) linkRebase(in, p.attached, bone, p.track->partnerWeight, rot);
    if ((p.track->flags & ANIMTRACK_ROOT_YAW) && bone == 0) {
        Vector3 up = {0, 1, 0};
        Quaternion yaw, cur = {rot[0], rot[1], rot[2], rot[3]}, out;
        quatFromAxisAngle(&yaw, &up, p.track->yawOffset * MATHS_DEG_TO_RAD);
        quatMul(&out, &yaw, &cur);
        std::memcpy(rot, &out, sizeof out);
    }
}

// Bone 0's position of one track after the root rules; the root fields take it first.
void rootPosition(const ModelInstance* in, PropRecord* object, TrackPose& p, f32* pos) {
    // The sampled position already carries p.scale, so the division takes that out and puts the
    // second scale in: with p.scale = 2 and a second scale of 3, the position is multiplied by
    // 1.5.
    if (bit(p.flags, 49) && p.scale != 0.0f) {
        const f32 s = animScale2(object) / p.scale;
        for (i32 i = 0; i < 3; ++i) pos[i] *= s;
    }
    (void)in;
}

// Takes travel out of the pose on the axes that the flags lock. The root offset is added after the
// zeroing so that it survives, and the partner's height is blended last.
void lockRoot(const ModelInstance* in, const TrackPose& p, f32* pos) {
    if (bit(p.flags, 7) || (in->animFlags & 1)) pos[0] = 0.0f;
    if (bit(p.flags, 32) || animCameraOverride() == 9) pos[1] = 0.0f;
    if (bit(p.flags, 44)) pos[2] = 0.0f;
    if (p.track->flags & ANIMTRACK_ROOT_OFFSET)
        for (i32 i = 0; i < 3; ++i) pos[i] += p.track->rootOffset[i];
    if (p.synced) {
        AnimKey lo{}, hi{};
        animSampleKey(p.synced, 0, p.lo, &lo, p.scale);
        animSampleKey(p.synced, 0, p.hi, &hi, p.scale);
        f32 r[3];
        lerp3(lo.pos, hi.pos, p.f, r);
        pos[1] += (r[1] - pos[1]) * p.track->partnerWeight;
    }
}

void partnerRootNow(TrackPose& p) {
    if (!p.synced) return;
    AnimKey lo{}, hi{};
    animSampleKey(p.synced, 0, p.lo, &lo, p.scale);
    animSampleKey(p.synced, 0, p.hi, &hi, p.scale);
    lerp3(lo.pos, hi.pos, p.f, p.partnerRoot);
}

// Bones are numbered by skeleton and matrices by slot, so a bone may have no matrix. Callers must
// check for null.
Matrix4* slotMatrix(ModelInstance* in, i32 bone) {
    if (!in->boneMatrices) return nullptr;
    const i32 slot = animSkelBoneSlot(in, bone);
    if (slot < 0 || slot >= animSkelSlotCount(in)) return nullptr;
    return reinterpret_cast<Matrix4*>(in->boneMatrices.get()) + slot;
}

// Bones from `first` on take the skeleton's default matrices, identity without them.
void defaultBones(ModelInstance* in, i32 first, bool identityWithout) {
    if (!in->boneMatrices) return;
    const i32 bones = animSkelBoneCount(in);
    for (i32 i = first; i < bones; ++i) {
        Matrix4* m = slotMatrix(in, i);
        if (!m) continue;
        if (const Matrix4* d = animSkelDefault(in, i)) *m = *d;
        else if (identityWithout) mtxIdentity(m);
    }
}

// The turn of a turning animation at its first mask-256 marker.
bool applyTurn(PropRecord* object, TrackPose& p) {
    AnimTrack& a = *p.track;
    const i32 m = animMarkerFrame(static_cast<i32>(a.animId), 256, 1);
    if (m < 0 || (a.flags & ANIMTRACK_TURNED) || p.data->keyFrames[p.hi] <= m) return false;
    // The marker lies between the two keys, and blending across it would mix poses from before and
    // after the turn. With keys at frames 8 and 12 and a marker at 10, f = 0.3 is held on key 8,
    // while f = 0.6 jumps to key 12 and turns.
    if (p.data->keyFrames[p.lo] <= m) {
        if (p.f < 0.5f) {
            p.f = 0.0f;
            return false;
        }
        p.f = 1.0f;
    }
    a.flags |= ANIMTRACK_TURNED;
    f32* yaw = animObjYaw(object);
    const f32 turn = bit(p.flags, 11) ? -90.0f : bit(p.flags, 10) ? 90.0f : 180.0f;
    f32 y = *yaw + turn;
    // Wraps into 0 to 360: a yaw of 30 turned by -90 gives -60, stored as 300.
    y -= std::floor(y / 360.0f) * 360.0f;
    *yaw = y;
    *animObjAnimYaw(object) = y;
    return true;
}

// Turns the change of root since the last tick into this tick's motion. It needs previousRoot and
// partnerRoot from the tick before, so animUpdate stores the new partner root after calling it.
void rootDelta(TrackPose& p, f32 dt, bool turned) {
    AnimTrack& t = *p.track;
    if (!(p.flags & ROOT_PRODUCERS)) {
        t.rootDelta[0] = t.rootDelta[1] = t.rootDelta[2] = 0.0f;
        return;
    }
    f32 d[3];
    for (i32 i = 0; i < 3; ++i) d[i] = t.root[i] - t.previousRoot[i];
    // The extra speed is in units per tick, as animFitStrideToDistance sets it, and acts on the
    // forward axis.
    if (t.flags & ANIMTRACK_EXTRA_SPEED) d[2] += dt * t.extraForwardSpeed;
    if (turned) {
        const f32 x = d[0], z = d[2];
        if (bit(p.flags, 11)) d[0] = z, d[2] = -x;
        else if (bit(p.flags, 10)) d[0] = z, d[2] = x;
        else d[0] = -x, d[2] = -z;
    }
    // Moves the step towards the partner's own step by weight: a step of 0.4 against a partner
    // step of 0.8 at weight 0.5 gives 0.6.
    if (p.synced)
        for (i32 i = 0; i < 3; ++i) d[i] += (p.partnerRoot[i] - t.partnerRoot[i] - d[i]) * t.partnerWeight;
    // An axis without its flag yields no motion, even though its difference was worked out above.
    t.rootDelta[0] = bit(p.flags, 1) ? d[0] : 0.0f;
    t.rootDelta[1] = bit(p.flags, 31) ? d[1] : 0.0f;
    t.rootDelta[2] = bit(p.flags, 43) ? d[2] : 0.0f;
}

// Hands one-shot offsets to the object itself. Clearing the flags at once keeps the next tick from
// adding them again.
void handOnce(PropRecord* object, AnimTrack& t) {
    if (t.flags & ANIMTRACK_YAW_ONCE) {
        *animObjAnimYaw(object) += t.yawOffset;
        t.flags &= ~ANIMTRACK_YAW_ONCE;
    }
    if (t.flags & ANIMTRACK_MOVE_ONCE) {
        f32* pos = animObjPosition(object);
        for (i32 i = 0; i < 3; ++i) pos[i] += t.rootOffset[i];
        t.flags &= ~ANIMTRACK_MOVE_ONCE;
    }
}

// The lowest foot against its chain: the body offset's target difference.
f32 linkTarget(ModelInstance* in, const Matrix4& c1, const Matrix4& c2) {
    const Matrix4* f1 = slotMatrix(in, LINK_BONES_LAST);
    const Matrix4* f2 = slotMatrix(in, LINK_BONES_FIRST + 2);
    if (!f1 || !f2) return 0.0f;
    const f32 y1 = f1->m[13] + in->bodyOffset, y2 = f2->m[13] + in->bodyOffset;
    return y1 <= y2 ? c1.m[13] - f1->m[13] : c2.m[13] - f2->m[13];
}

}  // namespace

f32 animTickLength() { return tickLength(); }

// Moves the time by speed and tick length, then loops or clamps it. endReached describes this
// advance alone, as it is cleared first. Without usable data or a positive duration the track is
// left as it was.
void animTrackAdvance(AnimTrack* t, f32 scale) {
    const AnimData* d = animGetData(static_cast<i32>(t->animId));
    if (!d || !(d->duration > 0.0f)) return;
    const f32 duration = d->duration;
    t->previousTime = t->time;
    t->endReached = 0;
    t->time += tickLength() * t->speed / 60.0f;
    const u64 flags = animGetFlags(static_cast<i32>(t->animId));
    i32 wrapped = 0;
    // Flag 0 marks a looping animation. A time exactly equal to the duration does not wrap yet.
    if (bit(flags, 0)) {
        for (i32 i = 0; t->time > duration; ++i) {
            if (i == WRAP_STEPS) t->time = std::fmod(t->time, duration);
            else t->time -= duration;
            t->endReached = 1;
            wrapped = 1;
        }
        for (i32 i = 0; t->time < 0.0f; ++i) {
            if (i == WRAP_STEPS) t->time = duration + std::fmod(t->time, duration);
            else t->time += duration;
            t->endReached = 1;
            wrapped = -1;
        }
    } else if (t->time > duration) {
        t->time = duration;
        t->endReached = 1;
    } else if (t->time < 0.0f) {
        t->time = 0.0f;
        t->endReached = 1;
    }
    if (!wrapped) return;
    t->flags |= ANIMTRACK_WRAPPED;
    AnimKey first{}, last{};
    animSampleKey(d, 0, 0, &first, scale);
    animSampleKey(d, 0, d->keyCount - 1, &last, scale);
    const f32 sign = static_cast<f32>(wrapped);
    // A wrap makes the root jump back by the clip's travel, so previousRoot is moved by the same
    // amount to keep the delta smooth. In a clip running from z = 0 to 3, a previous root of 2.8
    // becomes -0.2, and a new root of 0.1 gives a step of 0.3. Backward wraps use the opposite
    // sign.
    for (i32 i = 0; i < 3; ++i) t->previousRoot[i] += sign * (first.pos[i] - last.pos[i]);
    if (t->flags & ANIMTRACK_SYNCED) {
        const AnimData* p = animGetData(static_cast<i32>(t->partnerAnimId));
        if (p && p->channelCount >= 1) {
            animSampleKey(p, 0, 0, &first, scale);
            animSampleKey(p, 0, p->keyCount - 1, &last, scale);
            for (i32 i = 0; i < 3; ++i) t->partnerRoot[i] += sign * (first.pos[i] - last.pos[i]);
        }
    }
}

void animUpdateHook(PropRecord* object) { animUpdatePose(object, 1); }

// An object that may not animate is still posed, with the tick length forced to 0 so that its time
// stands still.
void animUpdatePose(PropRecord* object, i32 advance) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return;
    const u32 type = animObjType(object);
    if (type == ANIM_OBJ_CHARACTER && (animChr().flags2(object) & CHR_FLAGS2_AI_SUSPENDED)) advance = 0;
    if (type == ANIM_OBJ_BODY && !animBodyMayAnimate(object)) advance = 0;
    if (advance) {
        animUpdate(object);
        return;
    }
    // Posed for the current time: times, blend, end flags and layers are put back. The
    // one-shot offsets that the update handed to the object stay handed over.
    const AnimTrack a = in->trackA, b = in->trackB;
    const OverlayLayer overlay = in->overlay;
    const i32 ticks = gameTicks;
    const f32 ticksF = gameTicksF;
    gameTicks = 0;
    gameTicksF = 0.0f;
    animUpdate(object);
    gameTicks = ticks;
    gameTicksF = ticksF;
    // Picks out the one-shot flags that the update cleared. The restored tracks would bring them
    // back, and their offsets would then be added to the object a second time.
    const u32 onceA = a.flags & ~in->trackA.flags & (ANIMTRACK_MOVE_ONCE | ANIMTRACK_YAW_ONCE);
    const u32 onceB = b.flags & ~in->trackB.flags & (ANIMTRACK_MOVE_ONCE | ANIMTRACK_YAW_ONCE);
    in->trackA = a;
    in->trackB = b;
    in->trackA.flags &= ~onceA;
    in->trackB.flags &= ~onceB;
    in->overlay = overlay;
}

// Keeps a strict order: one-shot offsets and yaw, blend progress, root history, track advance,
// bones, hierarchy, body offset, root motion. Each stage reads what earlier ones left in the
// instance. Track A's rootDelta at the end is what animApplyRootMotion uses.
void animUpdate(PropRecord* object) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return;
    AnimTrack& A = in->trackA;
    AnimTrack& B = in->trackB;
    // Id 0 clears the root history so that no old motion is applied. Id 1 returns below with the
    // instance untouched.
    if (A.animId == 0) {
        for (AnimTrack* t : {&A, &B}) {
            std::memset(t->root, 0, sizeof t->root);
            std::memset(t->previousRoot, 0, sizeof t->previousRoot);
            std::memset(t->rootDelta, 0, sizeof t->rootDelta);
        }
        return;
    }
    if (A.animId == 1) return;
    const u32 type = animObjType(object);
    const bool chr = type == ANIM_OBJ_CHARACTER;
    u32* flags = animObjFlags(object);
    const i32 player = chr ? animChr().playerIndex(object) : -1;
    const bool isPlayer = player >= 0 && player < animPlayerCount();
    // An inactive character is skipped if its behaviour mask is empty or it is a player. Objects
    // of other types pass.
    if (chr && !(*flags & ANIM_OBJ_ACTIVE) && (animChr().behaviourMask(object) == 0 || isPlayer)) return;

    const f32 dt = tickLength();
    // Done before the yaw is wrapped and copied, so a one-shot yaw shows in this tick's pose.
    handOnce(object, A);
    if (in->blendValue > 0.0f) handOnce(object, B);
    f32* animYaw = animObjAnimYaw(object);
    *animYaw -= std::floor(*animYaw / 360.0f) * 360.0f;
    *animObjYaw(object) = *animYaw;

    if (in->blendValue > 0.0f) {
        in->blendElapsed += dt / 60.0f;
        in->blendFraction = in->blendElapsed / in->blendValue;
        if (in->blendFraction >= 1.0f) {
            // The finished blend hands the whole track over, root history included, so motion
            // carries on without a jump. From here on, this tick poses from a single track.
            A = B;
            B.animId = 0;
            B.flags = 0;
            in->blendValue = in->blendFraction = in->blendElapsed = 0.0f;
        }
    }
    const bool blending = in->blendValue > 0.0f;
    const f32 fraction = in->blendFraction;

    animGunPoseAdvance(in, dt / 60.0f);
    const u32 gunMask = animGunPoseTickMask(in);
    const bool gunOff = animGunPoseIsOff(in);

    // Must come before prepare, because a wrap in animTrackAdvance corrects previousRoot and a
    // later copy would undo that.
    std::memcpy(A.previousRoot, A.root, sizeof A.root);
    std::memcpy(B.previousRoot, B.root, sizeof B.root);

    TrackPose pa{}, pb{};
    if (!prepare(pa, A, object) || (blending && !prepare(pb, B, object))) {
        // Nothing to pose from: a fresh frame block still gets whole matrices.
        defaultBones(in, 0, true);
        return;
    }
    const bool overlayOn = !animOverlayIsOff(in);
    if (overlayOn) animOverlayAdvance(in);

    // Bones to pose.
    i32 all = usedBones(animSkelBoneCount(in), pa);
    if (blending) all = usedBones(all, pb);
    const bool seen = animObjIsSeen(object);
    i32 n = all;
    u32* posed = animObjPosedFlags(object);
    if (type == ANIM_OBJ_BODY) {
        if (seen) {
            *posed |= ANIM_POSED_BIT;
            *flags |= ANIM_OBJ_POSED;
        } else {
            // An unseen body or character still poses bone 0, because the root fields and root
            // motion come from it.
            n = 1;
        }
    } else if (chr) {
        const bool full = isPlayer || seen;
        n = full ? all : 1;
        animGunPoseAimGrid(in, full ? 1 : 0);
        *posed |= ANIM_POSED_BIT;
        if (full) *flags |= ANIM_OBJ_POSED;
    } else {
        // Other objects pose every bone that both tracks, the partners and the model have.
        *posed |= ANIM_POSED_BIT;
        *flags |= ANIM_OBJ_POSED;
    }
    // Needed when all is 0, as the unseen cases above ask for one bone regardless.
    if (n > all) n = all;

    // One attached track is enough to link, but a suspend flag on either track stops it.
    const bool link = chr && (pa.attached || (blending && pb.attached)) && !(A.flags & ANIMTRACK_LINK_SUSPENDED) &&
                      !(B.flags & ANIMTRACK_LINK_SUSPENDED);
    Matrix4 twist1, twist2;
    if (animObjIsPlayerControlled(object)) animPlayerTwist(object, &twist1, &twist2);
    else mtxIdentity(&twist1), mtxIdentity(&twist2);

    bool turned = false;
    if (!blending) {
        // With flag 51 and this camera flag set, the pose snaps to the nearer key and shows no
        // in-between.
        if (bit(pa.flags, 51) && (animActiveCameraFlags() & 0x80000)) pa.f = pa.f >= 0.5f ? 1.0f : 0.0f;
        if ((pa.flags & ANIMFLAG_TURNS) && !A.endReached) turned = applyTurn(object, pa);
    }
    // Follows applyTurn, which may have moved pa.f onto a key; the partner's root has to match
    // that fraction.
    partnerRootNow(pa);
    if (blending) partnerRootNow(pb);

    Matrix4 c1, c2;
    mtxIdentity(&c1);
    mtxIdentity(&c2);
    for (i32 i = 0; i < n; ++i) {
        Matrix4* m = slotMatrix(in, i);
        const f32 g = animGunPoseWeight(i, in);
        f32 rot[4] = {0, 0, 0, 1}, rotA[4] = {0, 0, 0, 1}, posA[3] = {0, 0, 0}, posB[3] = {0, 0, 0};
        // A gun pose weight of 1 or more replaces the tracks entirely, so they are not sampled for
        // that bone.
        if (g < 1.0f) {
            sampleBone(in, pa, i, rotA, posA);
            std::memcpy(rot, rotA, sizeof rot);
            if (blending) {
                f32 rotB[4];
                sampleBone(in, pb, i, rotB, posB);
                // Keeps track A's rotation with no blend for bone 0 if B has flag 34, and for the
                // linked bones. Their positions still blend further down.
                const bool keepA = (i == 0 && bit(pb.flags, 34)) ||
                                   (link && (i == 0 || (i >= LINK_BONES_FIRST && i <= LINK_BONES_LAST)));
                if (!keepA) slerp(rotA, rotB, fraction, rot);
            }
        }
        if (g > 0.0f) {
            AnimKey pose{};
            animGunPoseSample(object, &pose, i);
            // The gun pose takes over the position at any weight above 0, while the rotation is
            // mixed by weight. Both tracks get the same value so that the blend below leaves it
            // unchanged.
            std::memcpy(posA, pose.pos, sizeof posA);
            std::memcpy(posB, pose.pos, sizeof posB);
            if (g >= 1.0f) std::memcpy(rot, pose.rot, sizeof rot);
            else slerp(rot, pose.rot, g, rot);
        }
        if (overlayOn) animOverlayApply(in, reinterpret_cast<Quaternion*>(rot), i);
        Matrix4 bone;
        quatToMtx(&bone, reinterpret_cast<const Quaternion*>(rot));
        if (chr && i == 2 && !gunOff) animAimResolve(object);
        // The mask is offset by one bit: bone 1 tests bit 2 (value 4) and bone 2 tests bit 3
        // (value 8).
        if (chr && (i == 1 || i == 2) && !gunOff && (gunMask >> (i + 1) & 1) &&
            !bit(animGetFlags(static_cast<i32>(animGunPoseAnim(in))), 54)) {
            AnimKey pose{};
            animGunPoseSample(object, &pose, i);
            Matrix4 pm;
            quatToMtx(&pm, reinterpret_cast<const Quaternion*>(pose.rot));
            mtxMul(&bone, &pm, &bone);
        }

        f32 pos[3];
        if (i == 0) {
            rootPosition(in, object, pa, posA);
            if (blending) {
                rootPosition(in, object, pb, posB);
                if (bit(pb.flags, 17)) posA[1] = posB[1];
            }
            // Stored before lockRoot zeroes the locked axes; otherwise rootDelta would see no
            // travel on them.
            std::memcpy(A.root, posA, sizeof posA);
            if (blending) std::memcpy(B.root, posB, sizeof posB);
            lockRoot(in, pa, posA);
            if (blending) lockRoot(in, pb, posB);
        }
        if (blending) lerp3(posA, posB, fraction, pos);
        else std::memcpy(pos, posA, sizeof pos);
        // Written after the rotation products, which must not move the position. The twists below
        // stand where a parent would, so they do turn it.
        bone.m[12] = pos[0], bone.m[13] = pos[1], bone.m[14] = pos[2];
        if (i == 1) mtxMul(&bone, &bone, &twist1);
        if (i == 2) mtxMul(&bone, &bone, &twist2);
        if (link && (i == 0 || (i >= LINK_BONES_FIRST && i <= LINK_BONES_LAST))) {
            Matrix4 chain;
            quatToMtx(&chain, reinterpret_cast<const Quaternion*>(rotA));
            chain.m[12] = pos[0], chain.m[13] = pos[1], chain.m[14] = pos[2];
            // Builds each chain from track A's rotations and the blended positions. Bone 0 starts
            // both, and the rising bone order guarantees that a parent is multiplied in before its
            // child.
            if (i == 0 || i >= 16) mtxMul(&c1, &chain, &c1);
            if (i == 0 || i <= 15) mtxMul(&c2, &chain, &c2);
        }
        // A bone without a slot is still worked out, because the root fields or the chains may
        // need it.
        if (m) *m = bone;
    }
    // Bones that were not posed fall back to their defaults; those without a default keep the
    // matrix they had.
    defaultBones(in, n, false);

    animPostPose(in, chr ? object : nullptr);

    // Unseen characters skip the hierarchy, so their matrices stay relative to the parent bone.
    if (!chr || seen || isPlayer) {
        const bool force = chr && (animChr().flags1(object) & CHR_FLAGS1_UNIFORM_SCALE);
        animBlendHelperParts(in, force ? 1 : 0);
        if (in->boneMatrices) animBuildHierarchy(in, reinterpret_cast<Matrix4*>(in->boneMatrices.get()), 0, nullptr);
        animHierarchyHook(in);
        if (chr) animUniformScale(object, animGetScale(object));
        // The body offset moves by at most 1/1200 a tick. Without a link it eases back to zero:
        // 0.01 takes 12 ticks. A tick length of 0 leaves it still.
        const f32 step = dt * 0.00083333335f;
        f32 target = link ? linkTarget(in, c1, c2) : -in->bodyOffset;
        if (target > step) target = step;
        if (target < -step) target = -step;
        in->bodyOffset += target;
        if (std::fabs(in->bodyOffset) > 0.0001f && in->boneMatrices) {
            Matrix4* ms = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
            // After the hierarchy the matrices share one space, so the same shift lifts or lowers
            // the body as a whole.
            for (i32 s = 0; s < animSkelSlotCount(in); ++s) ms[s].m[13] += in->bodyOffset;
        }
    }

    // Root motion.
    const bool produces = (pa.flags & ROOT_PRODUCERS) || (blending && (pb.flags & ROOT_PRODUCERS));
    if ((in->animFlags & 1) || !produces) {
        std::memset(A.rootDelta, 0, sizeof A.rootDelta);
        std::memset(B.rootDelta, 0, sizeof B.rootDelta);
        return;
    }
    rootDelta(pa, dt, turned);
    if (blending) rootDelta(pb, dt, false);
    if (pa.synced) std::memcpy(A.partnerRoot, pa.partnerRoot, sizeof A.partnerRoot);
    if (blending && pb.synced) std::memcpy(B.partnerRoot, pb.partnerRoot, sizeof B.partnerRoot);
    if (blending) {
        // With flag 33, B's motion is used outright from the start of the blend. Otherwise the two
        // are weighted: at fraction 0.25, steps of 0.4 and 0.8 give 0.3 + 0.2 = 0.5.
        if (bit(pb.flags, 33)) std::memcpy(A.rootDelta, B.rootDelta, sizeof A.rootDelta);
        else
            for (i32 i = 0; i < 3; ++i) A.rootDelta[i] = (1.0f - fraction) * A.rootDelta[i] + fraction * B.rootDelta[i];
    }
}

// Helper parts keep their default matrix, or follow their parent whole when forced; their
// own blend weight has no field yet.
void animBlendHelperParts(ModelInstance* in, i32 force) {
    const ModelHeader* h = in->model.get();
    if (!h || !in->boneMatrices) return;
    Matrix4* ms = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
    const i32 slots = animSkelSlotCount(in);
    for (i32 p = 0; p < h->partCount; ++p) {
        const ModelPart* part = obPart(h, p);
        if (part->kind != 2 || part->bone < 0 || part->bone >= slots) continue;
        const f32 w = force ? 1.0f : 0.0f;
        const SkeletonRecord* s = in->skeleton.get();
        // The skeleton's part map, if there is one, names the bone whose default is used;
        // otherwise the part's own bone index serves.
        const Matrix4* def = animSkelDefault(in, s && s->partMap ? static_cast<i32>(s->partMap.get()[p]) : part->bone);
        const i32 parentPart = part->parent;
        const ModelPart* parent = parentPart >= 0 && parentPart < h->partCount ? obPart(h, parentPart) : nullptr;
        if (!def || !parent || parent->bone < 0 || parent->bone >= slots) continue;
        mtxBlend(def, &ms[parent->bone], &ms[part->bone], w);
    }
}

namespace {
// Walks siblings in a loop and children by recursion, multiplying each matrix by its parent in
// place. A kind 0 part with a matrix becomes the parent of its children. Below a kind 2 part the
// outer parent carries on, and kind 3 parts are not descended into.
void hierarchyWalk(const ModelHeader* h, Matrix4* ms, i32 slots, i32 part, const Matrix4* parent, i32* budget) {
    while (part >= 0 && part < h->partCount && (*budget)-- > 0) {
        const ModelPart* p = obPart(h, part);
        const Matrix4* childParent = parent;
        Matrix4* m = p->bone >= 0 && p->bone < slots ? &ms[p->bone] : nullptr;
        if (p->kind == 0 && m) {
            if (parent) mtxMul(m, m, parent);
            childParent = m;
        } else if (p->kind == 2 && m && parent) {
            mtxMul(m, m, parent);
        }
        if (p->kind != 3) hierarchyWalk(h, ms, slots, p->child, childParent, budget);
        part = p->sibling;
    }
}
}  // namespace

// Expects matrices relative to their parents. Running it twice on the same pose would multiply the
// parents in twice. With a null parent, top-level matrices stay as they are.
void animBuildHierarchy(ModelInstance* in, Matrix4* matrices, i32 part, const Matrix4* parent) {
    const ModelHeader* h = in->model.get();
    if (!h || !matrices) return;
    i32 budget = h->partCount;  // a part tree that loops visits each part at most once in total
    hierarchyWalk(h, matrices, animSkelSlotCount(in), part, parent, &budget);
}

void animHierarchyHook(ModelInstance*) {}
