// The upper-body layer: starts, fades and crossfades, the per-tick advance and the per-bone
// blend of its rotation.
#include "anim/overlay.h"
#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/animobj.h"
#include "model/obinstance.h"

#include <cmath>
#include <cstring>

namespace {

// Fades at least this long are the only ones animSetOverlayBlend starts, so fadeDuration is not
// zero when its reverse step divides by it.
constexpr f32 FADE_NEAR_ZERO = 1e-05f;   // animSetOverlayBlend
// Below this a new animation cuts in on the first track instead of crossfading, which keeps
// crossfadeDuration away from zero for the division in animOverlayAdvance.
constexpr f32 BLEND_NEAR_ZERO = 0.0001f;  // animPlayOverlay

// Masks are 32 bits: bones from 32 on lie outside every mask.
bool inMask(u32 mask, i32 bone) { return bone >= 0 && bone < 32 && (mask >> bone & 1); }

bool loaded(const AnimTrack& t) { return t.animId != 0 && animGetData(static_cast<i32>(t.animId)); }

// The newest animation: during a crossfade the second track holds the incoming one, otherwise the
// first track holds the only one.
const AnimTrack& current(const OverlayLayer& o) { return o.second.animId ? o.second : o.first; }
AnimTrack& current(OverlayLayer& o) { return o.second.animId ? o.second : o.first; }

u64 flagsOf(u32 id) { return id ? animGetFlags(static_cast<i32>(id)) : 0; }
// The 64 flag bits are tested as two halves, and one matching bit in either is enough. An empty
// track (id 0) has no flags.
bool hasAny(u32 id, u32 low, u32 high) {
    const u64 f = flagsOf(id);
    return (static_cast<u32>(f) & low) || (static_cast<u32>(f >> 32) & high);
}

// Makes the incoming track the base, with its time and speed intact so the motion goes on without
// a restart. The old first track is lost, and the second slot is free for another crossfade.
void promote(OverlayLayer& o) {
    o.first = o.second;
    o.second.animId = 0;
    o.second.flags = 0;
    o.mask1 = o.mask2;
    o.mask2 = 0;
    o.crossfadeFraction = o.crossfadeElapsed = o.crossfadeDuration = 0.0f;
}

// Abandons a crossfade: the first track stays and gets its full share back at once, since the
// fraction returns to 0.
void clearSecond(OverlayLayer& o) {
    o.second.animId = 0;
    o.second.flags = 0;
    o.mask2 = 0;
    o.crossfadeFraction = o.crossfadeElapsed = o.crossfadeDuration = 0.0f;
}

// Clearing both ids matters as much as the state: animPlayOverlay looks at first.animId to decide
// whether there is something to crossfade from.
void switchOff(OverlayLayer& o) {
    o.weight = 0.0f;
    o.state = OVERLAY_OFF;
    o.fadeElapsed = o.fadeDuration = 0.0f;
    o.first.animId = 0;
    o.mask1 = o.mask2 = 0;
    o.second.animId = 0;
    o.crossfadeFraction = 0.0f;
}

// A bone's rotation on one overlay track; false when the track has nothing for the bone.
bool trackRotation(const AnimTrack& t, i32 bone, f32 out[4]) {
    const AnimData* d = animGetData(static_cast<i32>(t.animId));
    // Data with fewer channels than the skeleton has bones gives no rotation for the rest, and the
    // caller then leaves the bone as it was.
    if (!d || bone >= d->channelCount) return false;
    i32 lo, hi;
    animTrackKeyBracket(&t, &lo, &hi);
    AnimKey a{}, b{};
    a.rot[3] = b.rot[3] = 1.0f;
    animSampleKey(d, bone, lo, &a, 1.0f);
    if (lo == hi) {
        std::memcpy(out, a.rot, sizeof a.rot);
        return true;
    }
    animSampleKey(d, bone, hi, &b, 1.0f);
    const f32 ta = static_cast<f32>(d->keyFrames[lo]) * ANIM_FRAME_SECONDS;
    const f32 tb = static_cast<f32>(d->keyFrames[hi]) * ANIM_FRAME_SECONDS;
    // Position between the two keys by time: keys at 0.2 s and 0.3 s with the track at 0.225 s
    // give 0.25. Keys that do not advance in time give 0, the earlier key, rather than a division
    // by zero.
    const f32 f = tb > ta ? (t.time - ta) / (tb - ta) : 0.0f;
    quatSlerp(reinterpret_cast<const Quaternion*>(a.rot), reinterpret_cast<const Quaternion*>(b.rot), f,
              reinterpret_cast<Quaternion*>(out));
    return true;
}

// Resets all that a previous animation left in the slot. A caller that wants another start time
// must set it afterwards, as the body-blend case of animPlayOverlay does.
void startTrack(AnimTrack& t, i32 id, f32 speed) {
    t.animId = static_cast<u32>(id);
    t.speed = speed;
    animSetTrackTime(&t, 0.0f);
    std::memset(t.rootOffset, 0, sizeof t.rootOffset);
    t.yawOffset = 0.0f;
    t.endReached = 0;
    t.flags = 0;
    t.partnerAnimId = 0;
    t.partnerWeight = 0.0f;
}

struct MaskRange {
    i32 first, last;
    u32 mask;
};
// Ranges include both ends and bit n stands for bone n: 0x1fe0 covers bones 5 to 12, 0x1e0 bones 5
// to 8, 0x1e00 bones 9 to 12.
const MaskRange MASKS[] = {
    {288, 288, 0x1fe6},   {427, 427, 0x1ffe},   {651, 652, 0x1ffe},   {657, 658, 0x1ffe}, {966, 966, 0x1ffe},
    {468, 468, 0x1fe0},   {1266, 1266, 0x1fe0}, {1269, 1280, 0x1fe0}, {489, 494, 0x1ff8}, {577, 577, 0x1ffc},
    {579, 587, 0x1ffc},   {1267, 1268, 0x1e0},  {1304, 1304, 0x1e00},
};
constexpr i32 PLAYER_HIT_GROUP = 32;

}  // namespace

u32 animOverlayBoneMask(i32 id) {
    for (const MaskRange& r : MASKS)
        if (id >= r.first && id <= r.last) return r.mask;
    // A mask of 0 makes animPlayOverlay refuse the animation, so animPlayOverlayMasked plays only
    // ids listed above or in this group.
    return animIsInGroup(id, PLAYER_HIT_GROUP) ? 0x1ffe : 0;
}

i32 animPlayOverlay(ModelInstance* in, i32 id, u32 mask, f32 blend, f32 lead, f32 speed, u32 options) {
    if (!in || mask == 0 || id == 0 || !animGetData(id)) return 0;
    OverlayLayer& o = in->overlay;
    const bool holding = o.state == OVERLAY_FADING_IN || o.state == OVERLAY_ON;
    // While the layer is fading in or on, an animation with flag bit 3 yields only to one with bit
    // 3 or bit 24. Once it fades out, any may replace it.
    if (holding && hasAny(current(o).animId, 1u << 3, 0) && !hasAny(static_cast<u32>(id), (1u << 3) | (1u << 24), 0))
        return 0;
    // The body is in the middle of a blend and the layer is off: the first track takes over the
    // body's track A at its present time and at full weight, and the new animation crossfades from
    // it over what remains of the body's blend. With blendValue 0.3 and 0.1 elapsed, that is 0.2
    // s.
    if ((options & OVERLAY_FROM_BODY_BLEND) && animOverlayIsOff(in) && in->blendValue > 0.0f) {
        o.mask1 = mask;
        o.crossfadeFraction = 0.0f;
        startTrack(o.first, static_cast<i32>(in->trackA.animId), in->trackA.speed);
        o.first.time = o.first.previousTime = in->trackA.time;
        o.state = OVERLAY_ON;
        o.weight = 1.0f;
        o.fadeElapsed = o.fadeDuration = 0.0f;
        blend = in->blendValue - in->blendElapsed;
        if (blend < 0.0f) blend = 0.0f;
    } else {
        animSetOverlayBlend(in, OVERLAY_ON, blend);
    }
    // endLead still belongs to the previous animation here, as it is replaced only at the end. A
    // stored -0.2 gives a crossfade of 0.2 s.
    if ((options & OVERLAY_BLEND_FROM_LEAD) && o.first.animId) blend = std::fabs(o.endLead);
    AnimTrack* target;
    if (o.first.animId == 0 || std::fabs(blend) < BLEND_NEAR_ZERO) {
        target = &o.first;
        o.mask1 = mask;
        o.second.animId = 0;
        o.second.flags = 0;
        o.mask2 = 0;
        o.crossfadeDuration = 0.0f;
    } else {
        // There are only two slots, so a play during a crossfade drops the outgoing animation and
        // blends from the incoming one.
        if (o.second.animId) promote(o);
        target = &o.second;
        o.mask2 = mask;
        o.crossfadeDuration = blend;
    }
    o.crossfadeFraction = o.crossfadeElapsed = 0.0f;
    startTrack(*target, id, speed);
    // The sign carries the choice: negative means the fade-out starts that long before the end,
    // otherwise it waits for the end. A lead of 0 gives -0.0, which is not below zero, so it also
    // waits and then switches off at once.
    o.endLead = (options & OVERLAY_LEAD_AFTER_END) ? lead : -lead;
    return 1;
}

i32 animPlayOverlayMasked(ModelInstance* in, i32 id, f32 blend, f32 lead) {
    return animPlayOverlay(in, id, animOverlayBoneMask(id), blend, lead, 1.0f, 0);
}

// Moves the whole layer in or out; every direction but OVERLAY_ON means out. Asking for a fade
// already running that way, with a time that isn't near zero, changes nothing, so repeated calls
// do not restart it.
void animSetOverlayBlend(ModelInstance* in, u32 direction, f32 seconds) {
    if (!in) return;
    OverlayLayer& o = in->overlay;
    const bool near = std::fabs(seconds) < FADE_NEAR_ZERO;
    const auto reverse = [&](u32 into) {
        // Turns a fade round without a jump in weight. Fading in, 0.1 of 0.4 s gives weight 0.25;
        // reversed over 0.2 s, elapsed becomes 0.15 and the fade-out weight 1 - 0.75 is again
        // 0.25.
        o.fadeElapsed = (1.0f - o.fadeElapsed / o.fadeDuration) * seconds;
        o.fadeDuration = seconds;
        o.state = into;
    };
    if (direction != OVERLAY_ON) {
        if (near) {
            if (!animOverlayIsOff(in)) switchOff(o);
        } else if (o.state == OVERLAY_FADING_IN) {
            reverse(OVERLAY_FADING_OUT);
        } else if (o.state == OVERLAY_ON) {
            o.state = OVERLAY_FADING_OUT;
            o.fadeElapsed = 0.0f;
            o.fadeDuration = seconds;
        }
        return;
    }
    if (near) {
        if (o.state != OVERLAY_ON) {
            o.state = OVERLAY_ON;
            o.weight = 1.0f;
            o.fadeElapsed = o.fadeDuration = 0.0f;
        }
    } else if (o.state == OVERLAY_FADING_OUT) {
        reverse(OVERLAY_FADING_IN);
    } else if (animOverlayIsOff(in)) {
        o.state = OVERLAY_FADING_IN;
        o.fadeElapsed = 0.0f;
        o.fadeDuration = seconds;
    }
}

void animOverlayStop(ModelInstance* in, i32 id, f32 seconds) {
    if (!in || id == 0) return;
    const OverlayLayer& o = in->overlay;
    const u32 u = static_cast<u32>(id);
    // Fades the layer only if the animation is playing and not already leaving; one that a
    // crossfade is replacing must not take its successor down with it.
    if ((o.first.animId == u || o.second.animId == u) && !animOverlayIsCurrent(in, id))
        animSetOverlayBlend(in, OVERLAY_FADING_OUT, seconds);
}

// Removes an animation at once, without a fade. If the other track holds an animation, that one
// carries on alone; otherwise the layer goes off.
void animOverlayDrop(ModelInstance* in, i32 id) {
    if (!in || id == 0) return;
    OverlayLayer& o = in->overlay;
    const u32 u = static_cast<u32>(id);
    if (o.second.animId == u) {
        clearSecond(o);
    } else if (o.first.animId == u) {
        if (o.second.animId) promote(o);
        else switchOff(o);
    }
}

// ---- Queries ----------------------------------------------------------------------------------

i32 animOverlayIsPlaying(PropRecord* object, i32 id) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    const u32 u = static_cast<u32>(id);
    return in && id && (in->overlay.first.animId == u || in->overlay.second.animId == u);
}

i32 animOverlayCurrentIs(PropRecord* object, i32 id) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    return in && id && current(in->overlay).animId == static_cast<u32>(id);
}

// Non-zero when the animation is on its way out: it is on a track while the layer fades out, or it
// is on the first track with a second one replacing it.
i32 animOverlayIsCurrent(const ModelInstance* in, i32 id) {
    if (!in || id == 0) return 0;
    const OverlayLayer& o = in->overlay;
    const u32 u = static_cast<u32>(id);
    if (o.first.animId != u && o.second.animId != u) return 0;
    return o.state == OVERLAY_FADING_OUT || (o.first.animId == u && o.second.animId != 0);
}

i32 animOverlayHasFlags(PropRecord* object, u32 low, u32 high) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    return in && (hasAny(in->overlay.first.animId, low, high) || hasAny(in->overlay.second.animId, low, high));
}

// Unlike animOverlayHasFlags, this ignores the outgoing track and a layer that is fading out.
i32 animOverlayCurrentHasFlags(PropRecord* object, u32 low, u32 high) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    if (!in) return 0;
    const OverlayLayer& o = in->overlay;
    return (o.state == OVERLAY_FADING_IN || o.state == OVERLAY_ON) && hasAny(current(o).animId, low, high);
}

void animOverlaySetSpeed(ModelInstance* in, f32 speed) {
    if (in) current(in->overlay).speed = speed;
}

f32 animOverlayGetSpeed(const ModelInstance* in) { return in ? current(in->overlay).speed : 0.0f; }

// The bones the layer covers at full weight. In a crossfade a bone in just one mask is only partly
// covered, hence the intersection: 0x1ffe and 0x1fe0 give 0x1fe0.
u32 animOverlayActiveMask(const ModelInstance* in) {
    if (!in || in->overlay.state != OVERLAY_ON) return 0;
    return in->overlay.second.animId ? in->overlay.mask1 & in->overlay.mask2 : in->overlay.mask1;
}

i32 animOverlayIsPlayingGroup(PropRecord* object, i32 group) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    if (!in) return 0;
    const OverlayLayer& o = in->overlay;
    return (o.first.animId && animIsInGroup(static_cast<i32>(o.first.animId), group)) ||
           (o.second.animId && animIsInGroup(static_cast<i32>(o.second.animId), group));
}

i32 animOverlayIsCrossfading(const ModelInstance* in) { return in && in->overlay.second.animId != 0; }

// ---- The update's calls -------------------------------------------------------------------------

i32 animOverlayIsOff(const ModelInstance* in) { return !in || in->overlay.state <= OVERLAY_OFF; }

void animOverlayAdvance(ModelInstance* in) {
    if (animOverlayIsOff(in)) return;
    OverlayLayer& o = in->overlay;
    // A track whose animation is no longer loaded (its list was unloaded, or a restart dropped
    // it) counts as empty.
    if (o.second.animId && !loaded(o.second)) clearSecond(o);
    // The second track has been checked by now, so what is promoted here is loaded.
    if (o.first.animId && !loaded(o.first)) {
        if (o.second.animId) promote(o);
    }
    if (!loaded(o.first)) {
        switchOff(o);
        return;
    }
    const f32 seconds = animTickLength() / 60.0f;
    animTrackAdvance(&o.first, 1.0f);
    if (o.second.animId) {
        o.crossfadeElapsed += seconds;
        o.crossfadeFraction = o.crossfadeElapsed / o.crossfadeDuration;
        if (o.crossfadeFraction < 1.0f) animTrackAdvance(&o.second, 1.0f);
        else promote(o);
    }
    if (o.state == OVERLAY_FADING_IN || o.state == OVERLAY_ON) {
        const AnimTrack& c = current(o);
        // Taken after a possible promotion, so the end is judged on the newest animation. One with
        // flag bit 0 set starts no fade-out of its own here.
        if (!(flagsOf(c.animId) & 1)) {
            if (o.endLead < 0.0f) {
                const AnimData* d = animGetData(static_cast<i32>(c.animId));
                // With a duration of 2 s and endLead -0.25, the fade-out starts at 1.75 s and
                // lasts 0.25 s, ending with the animation.
                if (d && c.time >= d->duration + o.endLead) animSetOverlayBlend(in, OVERLAY_FADING_OUT, -o.endLead);
            } else if (c.endReached) {
                animSetOverlayBlend(in, OVERLAY_FADING_OUT, o.endLead);
            }
        }
    }
    // The state is read afresh because the end check may have changed it: a fade-out begun above
    // already counts this tick, and a layer just switched off is left alone.
    if (o.state == OVERLAY_FADING_IN || o.state == OVERLAY_FADING_OUT) {
        o.fadeElapsed += seconds;
        if (o.fadeElapsed < o.fadeDuration) {
            const f32 f = o.fadeElapsed / o.fadeDuration;
            o.weight = o.state == OVERLAY_FADING_IN ? f : 1.0f - f;
        } else if (o.state == OVERLAY_FADING_IN) {
            o.fadeElapsed = o.fadeDuration = 0.0f;
            o.state = OVERLAY_ON;
            o.weight = 1.0f;
        } else {
            switchOff(o);
        }
    } else if (o.state == OVERLAY_ON) {
        o.weight = 1.0f;
    }
}

void animOverlayApply(ModelInstance* in, Quaternion* rotation, i32 bone) {
    if (animOverlayIsOff(in)) return;
    const OverlayLayer& o = in->overlay;
    // A bone may lie in one mask only, when the two animations cover different bones; it then
    // blends against the body's pose instead of the other track.
    const bool one = inMask(o.mask1, bone), two = o.second.animId && inMask(o.mask2, bone);
    if (!one && !two) return;
    f32 q[4], q2[4], w = o.weight;
    if (one && two) {
        if (!trackRotation(o.first, bone, q) || !trackRotation(o.second, bone, q2)) return;
        // The result is written over its own first input, and the last call does the same with
        // rotation, so quatSlerp must allow that.
        quatSlerp(reinterpret_cast<const Quaternion*>(q), reinterpret_cast<const Quaternion*>(q2),
                  o.crossfadeFraction, reinterpret_cast<Quaternion*>(q));
    } else if (one) {
        if (!trackRotation(o.first, bone, q)) return;
        // The bone returns to the body's pose as the crossfade goes on: at fraction 0.25 a full
        // layer keeps 0.75 here, while a bone only in the second mask gets 0.25.
        w *= 1.0f - (o.second.animId ? o.crossfadeFraction : 0.0f);
    } else {
        if (!trackRotation(o.second, bone, q)) return;
        w *= o.crossfadeFraction;
    }
    if (w <= 0.0f) return;
    quatSlerp(rotation, reinterpret_cast<const Quaternion*>(q), w, rotation);
}
