// Playback: starting animations on an object's two tracks with the refusal rules, phase
// matching of gait cycles through markers, the root hand-over of root-driven animations,
// speeds and times, and the track queries.
#include "anim/anim.h"
#include "anim/animlayers.h"
#include "anim/animobj.h"
#include "model/obinstance.h"

#include <cmath>
#include <cstring>

// Where the playback state lies in the instance record.
static_assert(sizeof(AnimTrack) == 104);
static_assert(offsetof(ModelInstance, gunPose) == 136);
static_assert(offsetof(ModelInstance, trackA) == 196);
// The two tracks lie back to back: 196 + 104 = 300 and 300 + 104 = 404. A field added to AnimTrack
// moves everything after it.
static_assert(offsetof(ModelInstance, trackB) == 300);
static_assert(offsetof(ModelInstance, bodyOffset) == 404);
static_assert(offsetof(ModelInstance, overlay) == 408);
static_assert(offsetof(ModelInstance, blendValue) == 668);
static_assert(offsetof(ModelInstance, blendFraction) == 672);
static_assert(offsetof(ModelInstance, blendElapsed) == 676);
static_assert(offsetof(ModelInstance, animFlags) == 680);

namespace {

bool bit(u64 flags, i32 n) { return flags >> n & 1; }

// During a blend A is the outgoing animation and B the incoming one, and B counts as current from
// the first moment. Without a blend A plays alone.
AnimTrack* dominant(ModelInstance* in) { return in->blendValue > 0.0f ? &in->trackB : &in->trackA; }

bool isCharacter(const PropRecord* object) { return object && animObjType(object) == ANIM_OBJ_CHARACTER; }

// A character of the AI (not a player's) outside a script cutscene, playing a class-marked
// animation, runs at the skill's animation speed.
bool takesSpeedFactor(const PropRecord* object, i32 id) {
    return isCharacter(object) && animChr().playerIndex(object) < 0 && !animCutsceneRunning() &&
           (animGetClass(id) & 15) != 0;
}

// Leaves the root fields alone, as animStart still needs the old previousRoot of A for its height
// step. Flags outside ANIMTRACK_START_CLEARS survive a restart.
void trackStart(AnimTrack& t, i32 id, f32 speed) {
    t.animId = static_cast<u32>(id);
    t.speed = speed;
    t.time = 0;
    t.previousTime = 0;
    t.reserved = 0;
    std::memset(t.rootOffset, 0, sizeof t.rootOffset);
    t.yawOffset = 0;
    t.extraForwardSpeed = 0;
    t.endReached = 0;
    t.flags &= ~ANIMTRACK_START_CLEARS;
    t.partnerAnimId = 0;
    t.partnerWeight = 0;
}

void setRoot(AnimTrack& t, const f32 pos[3]) {
    std::memcpy(t.root, pos, sizeof t.root);
    std::memcpy(t.previousRoot, pos, sizeof t.previousRoot);
}

void rootKey(i32 id, i32 key, f32 scale, f32 out[3]) {
    AnimKey k{};
    animSampleKey(animGetData(id), 0, key, &k, scale);
    std::memcpy(out, k.pos, 3 * sizeof(f32));
}

// Passes the object's height and heading between an animation with flag bit 50 and one without it.
// y0 is in degrees. Runs after the tracks hold the new start.
void rootHandover(PropRecord* object, ModelInstance* in, u64 oldFlags, u64 newFlags, f32 y0) {
    AnimTrack& a = in->trackA;
    AnimTrack& b = in->trackB;
    const bool blending = in->blendValue > 0.0f;
    f32* pos = animObjPosition(object);
    if (bit(oldFlags, 50) && !bit(newFlags, 50)) {
        const f32 h = animFloorHeight(pos, 1.0f);
        if (h > ANIM_NO_FLOOR) {
            // The two height offsets cancel. With the object at height 10 and the floor at 9.5, B
            // gets -0.5 to bring the object down and A gets +0.5, so the outgoing pose stays where
            // it was.
            if (blending) {
                b.rootOffset[0] = 0, b.rootOffset[1] = h - pos[1], b.rootOffset[2] = 0;
                b.flags |= ANIMTRACK_MOVE_ONCE;
                a.rootOffset[0] = 0, a.rootOffset[1] = pos[1] - h, a.rootOffset[2] = 0;
                a.flags |= ANIMTRACK_ROOT_OFFSET;
            } else {
                a.rootOffset[0] = 0, a.rootOffset[1] = h - pos[1], a.rootOffset[2] = 0;
                a.flags |= ANIMTRACK_MOVE_ONCE;
            }
        }
        // A negative y0 means there was no old yaw. Otherwise the pair adds up to a full turn: 90
        // gives B 90 and A 270.
        if (y0 >= 0.0f) {
            if (blending) {
                a.yawOffset = 360.0f - y0;
                a.flags |= ANIMTRACK_ROOT_YAW;
                b.yawOffset = y0;
                b.flags |= ANIMTRACK_YAW_ONCE;
            } else {
                a.yawOffset = y0;
                a.flags |= ANIMTRACK_YAW_ONCE;
            }
        }
    } else if (!bit(oldFlags, 50) && bit(newFlags, 50) && blending) {
        // Needed in a blend alone, where an outgoing pose is still shown. A gets the distance from
        // B's root to the object: position 5 and root 1 give 4 on that axis.
        for (i32 i = 0; i < 3; ++i) a.rootOffset[i] = pos[i] - b.root[i];
        a.flags |= ANIMTRACK_ROOT_OFFSET | ANIMTRACK_ROOT_YAW;
        a.yawOffset = 360.0f - y0;
    }
}

}  // namespace

// ---- Scales ---------------------------------------------------------------------------------

f32 animGetScale(const PropRecord* object) {
    if (!object) return 1.0f;
    const u32 type = animObjType(object);
    if (type == ANIM_OBJ_CHARACTER) return animChr().modelScale(object);
    if (type == ANIM_OBJ_BODY) {
        const f32* ext = static_cast<const f32*>(animObjExt(object));
        return ext ? ext[0] : 1.0f;
    }
    return 1.0f;
}

f32 animScale2(const PropRecord* object) {
    if (!object) return 1.0f;
    const u32 type = animObjType(object);
    if (type == ANIM_OBJ_CHARACTER) return animChr().carryScale(object);
    if (type == ANIM_OBJ_BODY) {
        const f32* ext = static_cast<const f32*>(animObjExt(object));
        return ext ? ext[1] : 1.0f;
    }
    return 1.0f;
}

f32 animGetHeightOffset() { return 0.0f; }
const char* animGetNameStub() { return ""; }

// ---- Starting -------------------------------------------------------------------------------

i32 animPlay(PropRecord* object, i32 id, f32 blend, f32 speed) { return animPlayEx(object, id, blend, speed, 0); }

// Returns 1 once the request has gone to animStart. Bit 0 of options skips the rules of
// animMayStart, but an id out of range or without data is refused all the same.
i32 animPlayEx(PropRecord* object, i32 id, f32 blend, f32 speed, u32 options) {
    if (!animObjInstance(object)) return 0;
    if (takesSpeedFactor(object, id)) speed *= animGlobalSpeedFactor();
    if (id < 2 || id > ANIM_LIST_LAST_ID || !animGetData(id)) return 0;
    if (!animMayStart(object, id) && !(options & 1)) return 0;
    animGunPoseForAnim(object, id, blend);
    animStart(object, id, blend, speed, animGetScale(object));
    return 1;
}

// Weighs the flags of the new animation (n) against those of the current one. Bit 5 is the
// strongest: it passes each test here, except that a character already playing a bit 5 animation
// takes no other.
i32 animMayStart(PropRecord* object, i32 id) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return 0;
    const u64 n = animGetFlags(id);
    const AnimTrack* d = dominant(in);
    const u64 current = animGetFlags(static_cast<i32>(d->animId));
    if (isCharacter(object)) {
        // The mask is bits 3, 5 and 24; a new animation needs at least one of them here.
        if ((animChr().flags1(object) & CHR_FLAGS1_NO_START) && !(n & 0x1000028)) return 0;
        if ((animChr().moveMode(object) & ANIM_CHR_MOVE_FALLING) && !bit(n, 5)) return 0;
        if (bit(current, 5)) return 0;
    }
    const AnimTrack& a = in->trackA;
    // Asks track A, not the current track: a turning animation that is fading out still blocks
    // until it has ended or its turn is done.
    if (a.animId && (animGetFlags(static_cast<i32>(a.animId)) & ANIMFLAG_TURNS) && !bit(n, 5)) {
        if (!bit(n, 24) && !a.endReached && !(a.flags & ANIMTRACK_TURNED)) return 0;
    }
    if (bit(n, 5)) return 1;
    // An idle object, a new animation with bit 3, or a current one without it lets the start
    // through. A plain animation asking while a bit 3 one plays waits for the end of track A, or
    // needs bit 24.
    if (d->animId == 0 || bit(n, 3) || !bit(current, 3)) return 1;
    return a.endReached || bit(n, 24) ? 1 : 0;
}

// Applies none of the rules of animMayStart. With blend 0 the animation replaces track A at once;
// otherwise it goes on B and blends over A. Old state is read first, then the tracks are filled,
// then the roots are settled.
void animStart(PropRecord* object, i32 id, f32 blend, f32 speed, f32 scale) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return;
    const u64 flags = animGetFlags(id);
    if (bit(flags, 41)) scale = 1.0f;
    AnimTrack& a = in->trackA;
    AnimTrack& b = in->trackB;
    const AnimTrack* d = dominant(in);
    // Flags and yaw of the old animation have to be read before the tracks are overwritten. A yaw
    // of -1 stands for no old data.
    const u64 oldFlags = animGetFlags(static_cast<i32>(d->animId));
    const AnimData* oldData = d->animId ? animGetData(static_cast<i32>(d->animId)) : nullptr;
    const f32 oldYaw = oldData ? animRootYawAt(oldData, d->time) : -1.0f;

    f32 key[3];
    if (blend == 0.0f) {
        in->blendValue = 0;
        in->blendElapsed = 0;
        trackStart(a, id, speed);
        rootKey(id, 0, scale, key);
        // Must come before setRoot, which overwrites previousRoot. The delta is taken off the
        // object's height below, so object plus root stays level: an old root at 1.0 and a new one
        // at 0.4 give -0.6, and the object rises by 0.6.
        if (bit(flags, 17)) a.rootDelta[1] = key[1] - a.previousRoot[1];
        setRoot(a, key);
        b.animId = 0;
    } else {
        // A third animation arrives during a blend: the incoming one moves to A and the old A is
        // dropped. With bits 0 and 9 both set the start is given up, tracks untouched. The id
        // already on B restarts B and keeps A.
        if (b.animId != 0 && b.animId != static_cast<u32>(id)) {
            if (bit(flags, 0) && bit(flags, 9)) return;
            a = b;
        }
        in->blendValue = blend;
        in->blendElapsed = 0;
        in->blendFraction = 0;
        trackStart(b, id, speed);
        rootKey(id, 0, scale, key);
        setRoot(b, key);
        if (bit(flags, 17)) {
            a.rootDelta[1] = key[1] - a.previousRoot[1];
            a.root[1] = key[1];
        }
        // Above 0, B joins its cycle partway in. The time has to be set before the bracket is
        // looked up, and the root is taken again because the one from key 0 no longer fits.
        const f32 start = animPhaseStart(&a, &b, blend);
        if (start > 0.0f) {
            animSetTrackTime(&b, start);
            i32 lo, hi;
            animTrackKeyBracket(&b, &lo, &hi);
            rootKey(id, lo, scale, key);
            setRoot(b, key);
        }
    }
    f32* pos = animObjPosition(object);
    // Takes the height delta off the object. The deltas are then cleared and previousRoot is
    // levelled with root, so the same movement isn't counted again.
    pos[1] -= a.rootDelta[1];
    std::memcpy(a.previousRoot, a.root, sizeof a.root);
    std::memcpy(b.previousRoot, b.root, sizeof b.root);
    std::memset(a.rootDelta, 0, sizeof a.rootDelta);
    std::memset(b.rootDelta, 0, sizeof b.rootDelta);

    f32 y0 = oldYaw;
    if (bit(flags, 52)) {
        // Makes the yaw relative to the object's heading and brings it back above 0: an old yaw of
        // 30 with the object at 90 gives -60, so 300. A missing old yaw counts as 0.
        y0 = (oldYaw < 0.0f ? 0.0f : oldYaw) - *animObjYaw(object);
        if (y0 < 0.0f) y0 += 360.0f;
        *animObjAnimYaw(object) = 0.0f;
    }
    rootHandover(object, in, oldFlags, flags, y0);
}

// Attaches the partner even when animPlay refuses, as long as id is the current animation, so a
// repeated call updates partner and weight. The result tells of the start alone.
i32 animPlaySynced(PropRecord* object, i32 id, i32 partner, f32 weight, f32 blend, f32 speed) {
    const i32 r = animPlay(object, id, blend, speed);
    ModelInstance* in = animObjInstance(object);
    if (in && dominant(in)->animId == static_cast<u32>(id)) animAttachSync(object, dominant(in), partner, weight);
    return r;
}

// Partner 0 clears the fields of a synced track alone, because an attached link keeps its data in
// the same two. If either animation has no data, the link is set but partnerRoot keeps its old
// value.
void animAttachSync(PropRecord* object, AnimTrack* t, i32 partner, f32 weight) {
    if (!t) return;
    if (partner == 0) {
        if (t->flags & ANIMTRACK_SYNCED) {
            t->flags &= ~ANIMTRACK_SYNCED;
            t->partnerAnimId = 0;
            t->partnerWeight = 0;
        }
        return;
    }
    t->flags |= ANIMTRACK_SYNCED;
    t->partnerAnimId = static_cast<u32>(partner);
    t->partnerWeight = weight;
    const AnimData* own = animGetData(static_cast<i32>(t->animId));
    const AnimData* p = animGetData(partner);
    if (!own || !p || p->channelCount < 1) return;
    i32 lo, hi;
    animKeyBracket(own, t->time, &lo, &hi);
    const i32 last = p->keyCount - 1;
    // The key indices come from the track's own animation, so they are held to the partner's last
    // key. Own keys 12 and 13 against a partner of 10 keys both become 9, and f stays 0.
    lo = lo > last ? last : lo;
    hi = hi > last ? last : hi;
    const f32 scale = animGetScale(object);
    AnimKey k0{}, k1{};
    animSampleKey(p, 0, lo, &k0, scale);
    animSampleKey(p, 0, hi, &k1, scale);
    f32 f = 0.0f;
    if (lo != hi) {
        const f32 t0 = static_cast<f32>(p->keyFrames[lo]) * ANIM_FRAME_SECONDS;
        const f32 t1 = static_cast<f32>(p->keyFrames[hi]) * ANIM_FRAME_SECONDS;
        if (t1 > t0) f = (t->time - t0) / (t1 - t0);
    }
    for (i32 i = 0; i < 3; ++i) t->partnerRoot[i] = k0.pos[i] + (k1.pos[i] - k0.pos[i]) * f;
}

void animSyncTrackParam(PropRecord* object, f32 value) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return;
    AnimTrack* t = dominant(in);
    if (t->flags & ANIMTRACK_SYNCED) t->partnerWeight = value;
}

f32 animGetSyncParam(PropRecord* object) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return 0.0f;
    const AnimTrack* t = dominant(in);
    return t->flags & ANIMTRACK_SYNCED ? t->partnerWeight : 0.0f;
}

// A synced track takes no attached link, and partner 0 removes an attached link alone. Both kinds
// share partnerAnimId and partnerWeight.
void animLinkPartner(AnimTrack* t, i32 partner, f32 weight) {
    if (!t) return;
    if (partner != 0 && !(t->flags & ANIMTRACK_SYNCED)) {
        t->flags |= ANIMTRACK_ATTACHED;
        t->partnerAnimId = static_cast<u32>(partner);
        t->partnerWeight = weight;
    } else if (partner == 0 && (t->flags & ANIMTRACK_ATTACHED)) {
        t->flags &= ~ANIMTRACK_ATTACHED;
        t->partnerAnimId = 0;
        t->partnerWeight = 0;
    }
}

f32 animLinkWeight(const AnimTrack* t) { return t && (t->flags & ANIMTRACK_ATTACHED) ? t->partnerWeight : 0.0f; }

void animSetLinkWeight(AnimTrack* t, f32 weight) {
    if (t && (t->flags & ANIMTRACK_ATTACHED)) t->partnerWeight = weight;
}

// The old id is read first because animPlay replaces it. The offsets written afterwards take the
// place of those rootHandover may have left.
i32 animPlayAligned(PropRecord* object, i32 id, f32 blend, f32 speed, f32 heightRange) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return 0;
    const i32 old = static_cast<i32>(dominant(in)->animId);
    if (!animPlay(object, id, blend, speed)) return 0;
    const f32 heading = animBodyHeadingDelta(old, id);
    f32* pos = animObjPosition(object);
    f32 root[3] = {pos[0], pos[1], pos[2]};
    if (in->boneMatrices) {
        Matrix4 m;
        animBuildObjectMatrix(&m, object);
        // Elements 12 to 14 are the translation of the first bone matrix. Taken into the world,
        // they put the floor search under that bone.
        Vector3 p = {in->boneMatrices.get()[12], in->boneMatrices.get()[13], in->boneMatrices.get()[14]};
        mtxTransformPoint(&m, &p);
        root[0] = p.x, root[1] = p.y, root[2] = p.z;
    }
    const f32 floor = animFloorHeight(root, heightRange);
    AnimTrack& a = in->trackA;
    AnimTrack& b = in->trackB;
    if (floor > ANIM_NO_FLOOR) {
        // Opposite offsets, as in rootHandover: B moves the object and A holds the outgoing pose.
        // The yaws below cancel the same way.
        b.rootOffset[0] = 0, b.rootOffset[1] = floor - pos[1], b.rootOffset[2] = 0;
        b.flags |= ANIMTRACK_MOVE_ONCE;
        a.rootOffset[0] = 0, a.rootOffset[1] = pos[1] - floor, a.rootOffset[2] = 0;
        a.flags |= ANIMTRACK_ROOT_OFFSET;
    }
    b.yawOffset = heading;
    b.flags |= ANIMTRACK_YAW_ONCE;
    a.yawOffset = -heading;
    a.flags |= ANIMTRACK_ROOT_YAW;
    return 1;
}

// ---- Phase matching -------------------------------------------------------------------------

i32 animGaitClass(i32 id) {
    switch (id) {
    case 78: return 0;
    case 81: return 4;
    case 82: return 6;
    case 83: return 2;
    case 85: return 5;
    case 86: return 3;
    case 87: return 7;
    case 88: return 1;
    default: {
        const i32 cls = animGetClass(id) & 15;
        return cls == 3 || cls == 4 ? 4 : 0;
    }
    }
}

// Classes 0 and 1 are opposite to 4 and 5, and 2 and 3 to 6 and 7. Ids 78 (0) and 81 (4) are
// opposite; 78 and 88 (1) are not.
i32 animGaitOpposite(i32 o, i32 n) {
    auto in = [](i32 v, i32 a, i32 b) { return v == a || v == b; };
    return (in(o, 0, 1) && in(n, 4, 5)) || (in(o, 4, 5) && in(n, 0, 1)) || (in(o, 6, 7) && in(n, 2, 3)) ||
           (in(o, 2, 3) && in(n, 6, 7));
}

// Brings a phase into 0 to 1, both ends included: 2.25 gives 0.25, -0.25 gives 0.75, and exactly 1
// stays 1.
f32 animPhaseWrap(f32 p) {
    if (p > 1.0f) p -= std::trunc(p);
    if (p < 0.0f) p -= std::trunc(p - 1.0f);
    return p;
}

// Finds the time at which B is as far through its cycle as A. With A's markers at frames 10 and 30
// and A at frame 15 the phase is 0.25; B's markers at 4 and 44 then give 4 + 0.25 * 40, frame 14.
// A missing first marker gives 0.
f32 animPhaseFromMarkers(const AnimTrack* a, const AnimTrack* b) {
    const i32 ida = static_cast<i32>(a->animId), idb = static_cast<i32>(b->animId);
    const AnimData* da = animGetData(ida);
    const AnimData* db = animGetData(idb);
    if (!da || !db) return 0.0f;
    const u32 m = animGaitOpposite(animGaitClass(ida), animGaitClass(idb)) ? 1 : 2;
    const i32 a1 = animMarkerFrame(ida, 2, 1), a2 = animMarkerFrame(ida, 2, 2);
    const i32 b1 = animMarkerFrame(idb, m, 1), b2 = animMarkerFrame(idb, m, 2);
    if (a1 < 0 || b1 < 0) return 0.0f;
    // Without a second marker the whole duration counts as one cycle.
    const f32 oldCycle = a2 >= 0 ? static_cast<f32>(a2 - a1) * ANIM_FRAME_SECONDS : da->duration;
    const f32 newCycle = b2 >= 0 ? static_cast<f32>(b2 - b1) * ANIM_FRAME_SECONDS : db->duration;
    // A cycle of no length (equal markers, a one-frame animation) has no phase.
    const f32 p = oldCycle > 0.0f ? animPhaseWrap((a->time - static_cast<f32>(a1) * ANIM_FRAME_SECONDS) / oldCycle) : 0.0f;
    f32 start = static_cast<f32>(b1) * ANIM_FRAME_SECONDS + p * newCycle;
    // With a duration of 0 the loop would never bring start down.
    if (db->duration > 0.0f)
        while (start > db->duration) start -= db->duration;
    return start;
}

f32 animPhaseFromGait(i32 id, f32 blend) {
    const AnimData* d = animGetData(id);
    const i32 cls = animGaitClass(id);
    if (!d || (cls != 2 && cls != 6)) return 0.0f;
    const i32 frame = animMarkerFrame(id, cls == 6 ? 1 : 2, 1);
    if (frame < 0) return 0.0f;
    // Starts early enough that, at speed 1, the marker frame falls at the end of the blend. A
    // marker at 0.3 s and a blend of 0.5 s give -0.2, which a duration of 1.0 s wraps to 0.8.
    f32 t = static_cast<f32>(frame) * ANIM_FRAME_SECONDS - blend;
    if (t < 0.0f && !(d->duration > 0.0f)) return 0.0f;
    while (t < 0.0f) t += d->duration;
    return t;
}

f32 animPhaseStart(const AnimTrack* a, const AnimTrack* b, f32 blend) {
    const i32 ida = static_cast<i32>(a->animId), idb = static_cast<i32>(b->animId);
    if (animGetData(ida) && animGetData(idb) && bit(animGetFlags(ida), 2) && bit(animGetFlags(idb), 2))
        return animPhaseFromMarkers(a, b);
    if (animGetData(idb)) return animPhaseFromGait(idb, blend);
    return 0.0f;
}

// ---- Speeds and times -----------------------------------------------------------------------

void animSetSpeed(ModelInstance* in, f32 speed) {
    if (!in) return;
    if (speed < 0.0f && in->owner && animObjType(in->owner.get()) == ANIM_OBJ_CHARACTER) speed = 0.0f;
    in->trackA.speed = speed;
    in->trackB.speed = speed;
}

// which is 1 for track A and 2 for B; other values do nothing. The factor applies to the speed
// given, so feeding a stored speed back in could scale it twice.
void animSetTrackSpeed(ModelInstance* in, f32 speed, i32 which) {
    if (!in || (which != 1 && which != 2)) return;
    AnimTrack& t = which == 1 ? in->trackA : in->trackB;
    const PropRecord* owner = in->owner.get();
    if (isCharacter(owner)) {
        if (speed < 0.0f) speed = 0.0f;
        // A factor of 1 leaves every speed as it is: the AI sets many speeds a frame.
        const f32 factor = animGlobalSpeedFactor();
        if (factor != 1.0f && takesSpeedFactor(owner, static_cast<i32>(t.animId))) speed *= factor;
    }
    t.speed = speed;
}

// previousTime moves along, so a jump doesn't look like the passing of the frames between.
void animSetTrackTime(AnimTrack* t, f32 seconds) {
    if (!t) return;
    const AnimData* d = animGetData(static_cast<i32>(t->animId));
    if (seconds < 0.0f) seconds = 0.0f;
    if (d && seconds > d->duration) seconds = d->duration;
    t->time = seconds;
    t->previousTime = seconds;
}

f32 animGetTime(const AnimTrack* t) { return t ? t->time : 0.0f; }

f32 animCurrentTime(PropRecord* object) {
    ModelInstance* in = animObjInstance(object);
    return in ? dominant(in)->time : 0.0f;
}

void animSetCurrentTime(PropRecord* object, f32 seconds) {
    ModelInstance* in = animObjInstance(object);
    if (in) animSetTrackTime(dominant(in), seconds);
}

void animJumpToKey(ModelInstance* in, i32 n) {
    if (!in) return;
    AnimTrack& a = in->trackA;
    const AnimData* d = animGetData(static_cast<i32>(a.animId));
    if (!d) return;
    const i32 k = d->keyCount;
    // Inner keys go to the time of their frame, the last key or beyond to the full duration. With
    // a single key, 0 is also the last one and gives the duration.
    if (n >= 1 && n < k - 1 && d->frameCount >= 2) a.time = static_cast<f32>(d->keyFrames[n]) * ANIM_FRAME_SECONDS;
    else if (n >= k - 1) a.time = d->duration;
    else a.time = 0.0f;
}

void animRewind(ModelInstance* in) {
    if (!in) return;
    in->trackA.speed = 0.0f;
    in->trackA.time = 0.0f;
}

// B becomes A with its time and offsets, and clearing blendValue makes dominant pick A. Returns 0
// when there was no blend to finish.
i32 animFinishBlend(ModelInstance* in) {
    if (!in || in->blendValue == 0.0f) return 0;
    in->trackA = in->trackB;
    in->trackB.animId = 0;
    in->trackB.flags = 0;
    in->blendValue = 0;
    in->blendFraction = 0;
    in->blendElapsed = 0;
    return 1;
}

void animFinishBlendToEnd(ModelInstance* in) {
    if (!animFinishBlend(in)) return;
    const AnimData* d = animGetData(static_cast<i32>(in->trackA.animId));
    if (d) in->trackA.time = d->duration;
}

i32 animTrackAIsStopped(const ModelInstance* in) { return in && in->trackA.speed == 0.0f; }
void animTrackAStop(ModelInstance* in) {
    if (in) in->trackA.speed = 0.0f;
}
void animTrackASetSpeed(ModelInstance* in, f32 speed) {
    if (in) in->trackA.speed = speed;
}
i32 animTrackFrame(const AnimTrack* t) { return t ? animSecondsToFrame(t->time) : 0; }

// The root is taken at the clamped t->time, not at the seconds given, so the two agree.
void animTrackReset(AnimTrack* t, f32 seconds, f32 scale) {
    if (!t) return;
    animSetTrackTime(t, seconds);
    f32 root[3] = {0, 0, 0};
    const AnimData* d = animGetData(static_cast<i32>(t->animId));
    if (d) animRootAt(d, t->time, scale, root);
    setRoot(*t, root);
    std::memset(t->rootDelta, 0, sizeof t->rootDelta);
}

// ---- Queries --------------------------------------------------------------------------------

AnimTrack* animCurrentTrack(PropRecord* object) {
    ModelInstance* in = animObjInstance(object);
    return in ? dominant(in) : nullptr;
}

i32 animIsPlaying(PropRecord* object, i32 id) {
    ModelInstance* in = animObjInstance(object);
    return in && (in->trackA.animId == static_cast<u32>(id) || in->trackB.animId == static_cast<u32>(id));
}

i32 animIsCurrent(PropRecord* object, i32 id) {
    ModelInstance* in = animObjInstance(object);
    return in && dominant(in)->animId == static_cast<u32>(id);
}

i32 animTrackAIs(PropRecord* object, i32 id) {
    ModelInstance* in = animObjInstance(object);
    return in && in->trackA.animId == static_cast<u32>(id);
}

i32 animTrackBIs(PropRecord* object, i32 id) {
    ModelInstance* in = animObjInstance(object);
    return in && in->trackB.animId == static_cast<u32>(id);
}

// An animation on B decides alone, so the end of the outgoing one doesn't count.
i32 animHasFinished(const ModelInstance* in) {
    if (!in) return 0;
    return static_cast<i32>(in->trackB.animId ? in->trackB.endReached : in->trackA.endReached);
}

i32 animEndCountA(PropRecord* object, i32 id) {
    ModelInstance* in = animObjInstance(object);
    return in && in->trackA.animId == static_cast<u32>(id) ? static_cast<i32>(in->trackA.endReached) : 0;
}

i32 animIsBlending(const ModelInstance* in) { return in && in->blendValue != 0.0f; }

i32 animIsNearEnd(const ModelInstance* in, f32 seconds) {
    if (!in || in->blendValue != 0.0f) return 0;
    const AnimData* d = animGetData(static_cast<i32>(in->trackA.animId));
    return d && in->trackA.time > d->duration - seconds;
}

namespace {
// One shared bit is enough. The words join into a 64-bit mask, so flag bit 50 is asked for as high
// = 0x40000.
i32 trackHasFlags(const AnimTrack& t, u32 low, u32 high) {
    return (animLoadedFlags(static_cast<i32>(t.animId)) & (static_cast<u64>(high) << 32 | low)) != 0;
}
}  // namespace

i32 animHasFlags(PropRecord* object, u32 low, u32 high) {
    ModelInstance* in = animObjInstance(object);
    return in ? trackHasFlags(*dominant(in), low, high) : 0;
}

i32 animTrackAHasFlags(PropRecord* object, u32 low, u32 high) {
    ModelInstance* in = animObjInstance(object);
    return in ? trackHasFlags(in->trackA, low, high) : 0;
}

i32 animTrackBHasFlags(PropRecord* object, u32 low, u32 high) {
    ModelInstance* in = animObjInstance(object);
    return in ? trackHasFlags(in->trackB, low, high) : 0;
}

i32 animAnyTrackHasFlags(PropRecord* object, u32 low, u32 high) {
    return animTrackAHasFlags(object, low, high) || animTrackBHasFlags(object, low, high);
}

// The class value holds two things: 0x23 has class 3 in its low four bits and kind 2 above them.
i32 animCurrentClassIs(PropRecord* object, i32 cls) {
    ModelInstance* in = animObjInstance(object);
    return in && (animGetClass(static_cast<i32>(dominant(in)->animId)) & 15) == cls;
}

i32 animCurrentKindIs(PropRecord* object, i32 kind) {
    ModelInstance* in = animObjInstance(object);
    return in && (animGetClass(static_cast<i32>(dominant(in)->animId)) >> 4) == kind;
}

// A goes first, so an id on both tracks gives the outgoing one.
AnimTrack* animFindTrack(ModelInstance* in, i32 id) {
    if (!in) return nullptr;
    if (in->trackA.animId == static_cast<u32>(id)) return &in->trackA;
    if (in->trackB.animId == static_cast<u32>(id) && in->blendValue != 0.0f) return &in->trackB;
    return nullptr;
}
