// The gun-pose layer: master fade, pose crossfades and pulses, the weapon's pose choice, the
// per-bone weight and the aim-grid sample, and the aim resolution that turns the character's
// look point into the grid's yaw and pitch.
#include "anim/gunpose.h"
#include "anim/anim.h"
#include "anim/animchrext.h"
#include "anim/animgroup.h"
#include "anim/animlayers.h"
#include "anim/animobj.h"
#include "anim/overlay.h"
#include "character/chr.h"
#include "core/maths.h"
#include "enemy/event.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/gun.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 MIN_SECONDS = 1.0f / 60.0f;
// Duration changes this small count as no change, so repeating the same fade request leaves a
// running fade untouched.
constexpr f32 RESCALE_EPSILON = 1e-05f;
constexpr u64 LOW_BIT = 1;

bool bit(u64 flags, i32 n) { return flags >> n & 1; }
// The range test comes before the shift, so bone -1 or bone 32 and above counts as outside the
// mask instead of shifting out of range.
bool inMask(u32 mask, i32 bone) { return bone >= 0 && bone < 32 && (mask >> bone & 1); }
u32 master(const GunPoseLayer& g) { return g.masterFlags & 0xf; }
// The comparison is <= rather than ==, so a layer whose state is still zero counts as off too.
bool isOff(const GunPoseLayer& g) { return master(g) <= GUNPOSE_OFF; }

// Every fade, crossfade and pulse lasts at least one tick, so no weight divides by zero.
f32 atLeastATick(f32 seconds) { return seconds >= MIN_SECONDS ? seconds : MIN_SECONDS; }

// Replaces the low four bits and keeps the other flags. The state is not masked here, so it must
// itself fit in four bits.
void setMaster(GunPoseLayer& g, u32 state) { g.masterFlags = (g.masterFlags & ~0xfu) | state; }

// Leaves previousPoseAnim and previousMask as they are; with the state at NONE the update, weight
// and sample code ignores them.
void poseNone(GunPoseLayer& g) {
    g.poseState = GUNPOSE_POSE_NONE;
    g.poseWeight = g.poseDuration = g.poseElapsed = 0.0f;
}

// The mask and poseAnim stay behind, but animGunPoseChoose sees the layer as off and overwrites
// them directly instead of crossfading from them.
void switchOff(GunPoseLayer& g) {
    setMaster(g, GUNPOSE_OFF);
    g.fadeElapsed = g.fadeDuration = 0.0f;
    poseNone(g);
}

i32 skeletonType(const ModelInstance* in) {
    const BindPoseRow* row = in->skeletonRow.get();
    return row ? row->skeletonType : -1;
}
// These skeleton types get the full pose choice and aim reset; animBlendGunPose gives the others
// the master fade alone. An instance without a skeleton row has type -1 and so is not human.
bool human(const ModelInstance* in) {
    const i32 t = skeletonType(in);
    return t == 0 || t == 1 || t == 10 || t == 21;
}

PropRecord* ownerOf(const ModelInstance* in) { return in->owner.get(); }
bool isCharacter(const PropRecord* o) { return o && animObjType(o) == ANIM_OBJ_CHARACTER; }

i32 heldWeapon(const PropRecord* o) {
    return animObjIsPlayerControlled(o) ? animChrExt().weapon2(o) : animChrExt().weapon(o);
}

// Moves the master fade to `state` (fading in or out), continuing the weight of an opposite
// fade, or rescaling a running one of the same direction to the new duration.
bool fadeTo(GunPoseLayer& g, u32 state, u32 done, u32 opposite, f32 seconds) {
    const u32 m = master(g);
    if (m == state) {
        // Rescaling keeps the fraction done, so the weight does not jump: 0.2 s into a 0.4 s fade
        // becomes 0.3 s into a 0.6 s one, still half way.
        if (std::fabs(g.fadeDuration - seconds) > RESCALE_EPSILON) {
            g.fadeElapsed = g.fadeDuration > 0.0f ? g.fadeElapsed / g.fadeDuration * seconds : 0.0f;
            g.fadeDuration = seconds;
        }
        return false;
    }
    if (m == done) return false;
    // A reversed fade starts at the complement of its progress. A fade-in at 0.1 of 0.4 s has
    // weight 0.25; fading out over 0.6 s then starts at 0.45 s, and 1 - 0.45 / 0.6 is 0.25 again.
    const bool reversing = m == opposite && g.fadeDuration > 0.0f;
    g.fadeElapsed = reversing ? (1.0f - g.fadeElapsed / g.fadeDuration) * seconds : 0.0f;
    g.fadeDuration = seconds;
    setMaster(g, state);
    // True means a fade started from scratch. On that result animGunPoseBlend resets the aim
    // smoothing, while a reversed fade keeps the angles it already shows.
    return !reversing;
}

// The rotation of the pose animation at the grid cell, and the position of its first key.
bool sampleGrid(u32 anim, i32 bone, const GunPoseCell& c, f32 scale, AnimKey* out) {
    // On failure `out` is left untouched, so callers keep what they had for the bone.
    const AnimData* d = animGetData(static_cast<i32>(anim));
    if (!d || bone < 0 || bone >= d->channelCount) return false;
    AnimKey k00{}, k10{}, k01{}, k11{};
    // With w at 1 and the rest zero each key starts as the identity rotation, a valid input for
    // the slerps below.
    for (AnimKey* k : {&k00, &k10, &k01, &k11}) k->rot[3] = 1.0f;
    // The animation stores the grid as frames, ten columns to a row: column 4 of row 5 is frame
    // 54.
    animSampleKey(d, bone, c.column + 10 * c.row, &k00, scale);
    animSampleKey(d, bone, c.nextColumn + 10 * c.row, &k10, scale);
    animSampleKey(d, bone, c.column + 10 * c.nextRow, &k01, scale);
    animSampleKey(d, bone, c.nextColumn + 10 * c.nextRow, &k11, scale);
    Quaternion a, b;
    // Bilinear blend on rotations: first across the columns on both rows, then between the two
    // results by the row fraction.
    quatSlerp(reinterpret_cast<const Quaternion*>(k00.rot), reinterpret_cast<const Quaternion*>(k10.rot),
              c.columnFraction, &a);
    quatSlerp(reinterpret_cast<const Quaternion*>(k01.rot), reinterpret_cast<const Quaternion*>(k11.rot),
              c.columnFraction, &b);
    quatSlerp(&a, &b, c.rowFraction, reinterpret_cast<Quaternion*>(out->rot));
    std::memcpy(out->pos, k00.pos, sizeof out->pos);
    return true;
}

// The share of the remaining heading and height error that animAimResolve removes per call. At 1
// or more, smoothing is skipped and the aim jumps to its target.
f32 aimRate(PropRecord* o, f32 dt) {
    const bool fast = animObjIsPlayerControlled(o) && (animChrExt().heardKind(o) >> 20 & 1) &&
                      animChrExt().playerAimMode(o) == 8;
    return (fast ? 0.35f : 0.1f) * dt;
}

// Using floor brings negative angles into range as well: -30 becomes 330.
f32 wrap360(f32 a) { return a - std::floor(a / 360.0f) * 360.0f; }
// Gives the signed short way round, so 350 becomes -10.
f32 wrap180(f32 a) {
    a = wrap360(a);
    return a > 180.0f ? a - 360.0f : a;
}

// Moves by at most `step` and does not overshoot: from 5 towards 30 with step 10 it gives 15, 25,
// then 30.
f32 approach(f32 value, f32 target, f32 step) {
    const f32 d = target - value;
    return value + (d > step ? step : d < -step ? -step : d);
}

// The grid's smoothing step, at the first pose sample of a tick the update enabled it for.
const ModelInstance* s_gridPending = nullptr;

// Shares the character's settled flag with animAimResolve. While it is 0 the grid angles are
// smoothed here and the look point is used raw; once it is 1 the look point is smoothed there and
// the angles follow their targets directly, so the two smoothings do not stack.
void aimGridStep(ModelInstance* in) {
    GunPoseLayer& g = in->gunPose;
    PropRecord* o = ownerOf(in);
    u32* settled = isCharacter(o) ? animChrExt().settled(o) : nullptr;
    const f32 limit = g.poseAnim == GUNPOSE_HEAD_ONLY ? 60.0f : 90.0f;
    for (f32* t : {&g.aimYawTarget, &g.aimPitchTarget}) {
        // NaN fails both limit comparisons, hence the separate test; it becomes 0. A clamped
        // target also clears settled, so the angles ramp to the limit rather than jump.
        if (*t > limit || *t < -limit || std::isnan(*t)) {
            *t = *t > limit ? limit : *t < -limit ? -limit : 0.0f;
            if (settled) *settled = 0;
        }
    }
    // After a fresh fade-in there is no earlier angle to move from, so smoothing starts on the
    // target. The yaw alone carries the marker for both angles.
    if (g.smoothedYaw == GUNPOSE_NO_ANGLE) g.smoothedYaw = g.aimYawTarget, g.smoothedPitch = g.aimPitchTarget;
    const f32 dt = animTickLength();
    const f32 rate = o && isCharacter(o) ? aimRate(o, dt) : 0.1f * dt;
    if (settled && *settled) {
        g.smoothedYaw = g.aimYawTarget, g.smoothedPitch = g.aimPitchTarget;
    } else if ((std::fabs(g.aimYawTarget - g.smoothedYaw) < 0.5f && std::fabs(g.aimPitchTarget - g.smoothedPitch) < 0.5f) ||
               rate > 1.0f) {
        // Both axes must be within half a degree before the aim counts as settled; the last bit is
        // then closed in one go.
        if (settled) *settled = 1;
        g.smoothedYaw = g.aimYawTarget, g.smoothedPitch = g.aimPitchTarget;
    } else {
        g.smoothedYaw = approach(g.smoothedYaw, g.aimYawTarget, 10.0f * dt);
        g.smoothedPitch = approach(g.smoothedPitch, g.aimPitchTarget, 10.0f * dt);
    }
}

void cellAxis(f32 angle, i32* first, i32* next, f32* fraction) {
    f32 a = angle + 90.0f;
    // Written as a negated test so that NaN also ends up at 0; converting NaN to an integer would
    // be undefined.
    if (!(a >= 0.0f)) a = 0.0f;
    if (a > 180.0f) a = 180.0f;
    i32 c = static_cast<i32>(a / 20.0f);
    if (c > 9) c = 9;
    *first = c;
    *next = c < 9 ? c + 1 : 9;
    *fraction = (a - 20.0f * static_cast<f32>(c)) / 20.0f;
}

}  // namespace

// Yaw picks the column and pitch the row. Looking straight ahead, both at 0, blends frames 44, 45,
// 54 and 55 equally.
GunPoseCell animGunPoseCell(const GunPoseLayer* g) {
    GunPoseCell c{};
    cellAxis(g->smoothedYaw, &c.column, &c.nextColumn, &c.columnFraction);
    cellAxis(g->smoothedPitch, &c.row, &c.nextRow, &c.rowFraction);
    return c;
}

// ---- Starting and stopping ------------------------------------------------------------------------

void animBlendGunPose(ModelInstance* in, i32 direction, f32 seconds) {
    if (!in) return;
    // Humans go through the pose choice with animation id 0. The rest keep the pose they have, and
    // a request for the direction already running or reached changes nothing.
    if (human(in)) {
        animGunPoseBlend(in, direction, seconds, 0);
        return;
    }
    GunPoseLayer& g = in->gunPose;
    seconds = atLeastATick(seconds);
    const u32 m = master(g);
    if (direction == GUNPOSE_IN) {
        if (m != GUNPOSE_FADING_IN && m != GUNPOSE_ON) setMaster(g, GUNPOSE_FADING_IN), g.fadeDuration = seconds, g.fadeElapsed = 0.0f;
    } else if (m != GUNPOSE_OFF && m != GUNPOSE_FADING_OUT && m != 0) {
        setMaster(g, GUNPOSE_FADING_OUT), g.fadeDuration = seconds, g.fadeElapsed = 0.0f;
    }
}

void animGunPoseBlend(ModelInstance* in, i32 direction, f32 seconds, i32 id) {
    if (!in) return;
    seconds = atLeastATick(seconds);
    GunPoseLayer& g = in->gunPose;
    PropRecord* o = ownerOf(in);
    if (direction == GUNPOSE_IN) {
        // The choice must come before the fade: it tests whether the layer is off to decide
        // between setting the pose at once and crossfading, and fadeTo changes that state.
        if (isCharacter(o)) animGunPoseChoose(in, id, seconds);
        if (fadeTo(g, GUNPOSE_FADING_IN, GUNPOSE_ON, GUNPOSE_FADING_OUT, seconds)) {
            g.smoothedYaw = g.smoothedPitch = GUNPOSE_NO_ANGLE;
            // With settled at 1 and no stored heading, the next animAimResolve takes heading and
            // height straight from the look point, then smooths from there.
            if (isCharacter(o)) {
                *animChrExt().aimHeading(o) = GUNPOSE_NO_ANGLE;
                *animChrExt().settled(o) = 1;
            }
        }
    } else if (master(g) != 0) {
        // State 0 is kept out by the test above because fadeTo only knows GUNPOSE_OFF as finished
        // and would start a fade-out from 0.
        fadeTo(g, GUNPOSE_FADING_OUT, GUNPOSE_OFF, GUNPOSE_FADING_IN, seconds);
    }
}

void animGunPoseChoose(ModelInstance* in, i32 id, f32 seconds) {
    PropRecord* o = ownerOf(in);
    if (!isCharacter(o)) return;
    // Id -1 asks whether any track now playing on the character has the flag; any other id is
    // judged by its own flags.
    const auto has = [&](i32 b) {
        return id == -1 ? animAnyTrackHasFlags(o, 1u << b, 0) != 0 : bit(animGetFlags(id), b);
    };
    u32 mask = 0, anim = 0;
    bool chosen = false;
    // In this case the animation flags decide the pose, not the weapon. Mask 24 covers bones 3 and
    // 4, mask 28 adds bone 2. If neither flag applies, the weapon's row decides below.
    if (animChrExt().targetKind(o) == 3 && !(animChrExt().heardKind(o) >> 30 & 1)) {
        if (has(26) || animObjIsPlayerControlled(o)) mask = 24, anim = GUNPOSE_HEAD_ONLY, chosen = true;
        else if (has(27)) mask = 28, anim = GUNPOSE_TWO_HANDED_LOW, chosen = true;
    }
    if (!chosen) {
        const HeldWeapon* row = ::heldWeapon(heldWeapon(o));
        if (!row) return;
        mask = row->poseMask;
        // The row's pose field has two readings: with a nonzero mask it holds the animation number
        // itself, with a zero mask it is a function that fills in both mask and animation.
        if (mask != 0) anim = row->pose.raw();
        else if (row->pose) row->pose(o, &mask, &anim, 0);
    }
    if (mask == 0 || anim == 0) return;
    GunPoseLayer& g = in->gunPose;
    // Choosing the pose already in use must not start a crossfade, or repeated calls would keep
    // blending it with itself.
    if (isOff(g) || (g.mask == mask && g.poseAnim == anim)) animGunPoseSet(&g, mask, anim);
    else animGunPoseCrossfade(&g, anim, mask, seconds);
}

void animGunPoseSet(GunPoseLayer* g, u32 mask, u32 anim) {
    g->mask = mask;
    g->poseAnim = anim;
}

void animGunPoseCrossfade(GunPoseLayer* g, u32 anim, u32 mask, f32 seconds) {
    if (isOff(*g)) return;
    seconds = atLeastATick(seconds);
    // The old pair must be saved before animGunPoseSet overwrites it at the end.
    g->previousMask = g->mask;
    g->previousPoseAnim = g->poseAnim;
    g->poseState = GUNPOSE_CROSSFADE;
    // Crossfades count down, since poseWeight is the share of the previous pose. With 0.4 s, after
    // 0.1 s the elapsed value is 0.3 and the old pose still has weight 0.75.
    g->poseDuration = g->poseElapsed = seconds;
    g->poseWeight = 1.0f;
    animGunPoseSet(g, mask, anim);
}

void animGunPosePulse(GunPoseLayer* g, u32 anim, f32 seconds) {
    if (isOff(*g)) return;
    // The pulse borrows the previous-pose slot: its weight climbs from 0 to 1 and back while
    // poseAnim stays the base pose. The mask is unchanged, so a pulse adds no bones.
    g->previousPoseAnim = anim;
    g->previousMask = g->mask;
    g->poseState = GUNPOSE_PULSE_RISING;
    g->poseDuration = atLeastATick(seconds);
    g->poseElapsed = 0.0f;
    g->poseWeight = 0.0f;
}

i32 animGunPoseHasFlags(PropRecord* object, u32 low, u32 high) {
    const ModelInstance* in = object ? animObjInstance(object) : nullptr;
    if (!in) return 0;
    // A layer fading out already counts as not having the flags. `low` tests bits 0 to 31 and
    // `high` bits 32 to 63; one match in either is enough.
    const u32 m = master(in->gunPose);
    if (m != GUNPOSE_FADING_IN && m != GUNPOSE_ON) return 0;
    const u64 f = animGetFlags(static_cast<i32>(in->gunPose.poseAnim));
    return (static_cast<u32>(f) & low) || (static_cast<u32>(f >> 32) & high);
}

void animGunPoseRefreshAll() {
    PropRecord* array = propGetArray();
    if (!array) return;
    for (i32 i = 0; i < PROP_MAX; ++i) {
        PropRecord* o = &array[i];
        ModelInstance* in = animObjInstance(o);
        if (!in) continue;
        const PropCallbackFn hook = propGetCallback(o, PROP_CALLBACK_MATRIX);
        // The hooks are cast to one common function type because their signatures may differ and
        // only the addresses are compared.
        const bool animated = reinterpret_cast<void (*)()>(hook) == reinterpret_cast<void (*)()>(&animUpdate) ||
                              reinterpret_cast<void (*)()>(hook) == reinterpret_cast<void (*)()>(&animUpdateHook);
        // The inverse of the division in animGunPoseAdvance: elapsed time is rebuilt from the
        // weight, so the next update continues from the weight now held.
        if (isCharacter(o) || animated) in->gunPose.poseElapsed = in->gunPose.poseDuration * in->gunPose.poseWeight;
    }
}

void animGunPoseForAnim(PropRecord* object, i32 id, f32 blend) {
    ModelInstance* in = object ? animObjInstance(object) : nullptr;
    if (!in) return;
    const u64 n = animGetFlags(id);
    // Done before the character test, so the overlay fades out on any object with an instance.
    if ((bit(n, 5) || bit(n, 30)) && !animOverlayIsOff(in)) animSetOverlayBlend(in, OVERLAY_FADING_OUT, blend);
    if (!isCharacter(object)) return;
    GunPoseLayer& g = in->gunPose;
    const AnimTrack* dom = animCurrentTrack(object);
    // With no current track the flags are 0, which compares as having no pose bits.
    const u64 d = dom ? animGetFlags(static_cast<i32>(dom->animId)) : 0;
    const u64 poseBits = ANIMFLAG(26) | ANIMFLAG(27);
    const i32 player = animChr().playerIndex(object);
    // Players leave here: a change in pose bits 26 and 27 only drops them out of aim mode 8, and
    // their layer is not faded by the code below.
    if (player >= 0 && player < animPlayerCount()) {
        if (animChrExt().playerAimMode(object) == 8 && !isOff(g) && (d & poseBits) != (n & poseBits))
            playerSetAimMode(object, 0, 0.2f);
        return;
    }
    if (!human(in)) {
        // The zero duration is raised to one tick, so the layer is fully on almost at once.
        animBlendGunPose(in, GUNPOSE_IN, 0.0f);
        return;
    }
    const u32 kind = animChrExt().heardKind(object);
    if (chrAnimWantsGunPose(object, id)) {
        animBlendGunPose(in, GUNPOSE_IN, 0.4f);
    } else if (eventKindWantsGunPose(id, kind) && animChrExt().targetKind(object) == 3) {
        const u64 bits = (kind >> 30 & 1) ? ANIMFLAG(8) : poseBits;
        // A switch between two different flagged poses fades the layer out, for example from bit
        // 26 to bit 27. If the current animation has none of the compared bits, or the same ones,
        // the layer fades in.
        if (!isOff(g) && (d & bits) && (d & bits) != (n & bits)) animGunPoseBlend(in, GUNPOSE_OUT, 0.6f, id);
        else animGunPoseBlend(in, GUNPOSE_IN, 0.6f, id);
    } else if (bit(n, 5)) {
        animBlendGunPose(in, GUNPOSE_OUT, 0.0f);
    } else if (!(animChr().behaviourMask(object) >> 18 & 1)) {
        // Behaviour bit 18 keeps the layer as it is; otherwise it leaves over the new animation's
        // own blend time.
        animBlendGunPose(in, GUNPOSE_OUT, blend);
    }
}

// ---- The update's calls ---------------------------------------------------------------------------

void animGunPoseAdvance(ModelInstance* in, f32 seconds) {
    GunPoseLayer& g = in->gunPose;
    // The flag lasts for one update and is cleared even when the layer is off; animAimResolve has
    // to set it again.
    g.masterFlags &= ~GUNPOSE_AIM_RESOLVED;
    if (isOff(g)) return;
    // A pose whose animation is no longer loaded counts as empty: the layer switches off.
    if (!animGetData(static_cast<i32>(g.poseAnim))) {
        switchOff(g);
        return;
    }
    // Losing only the previous animation ends the crossfade or pulse and leaves the current pose
    // running.
    if (g.poseState != GUNPOSE_POSE_NONE && !animGetData(static_cast<i32>(g.previousPoseAnim))) poseNone(g);
    // A pulse rises at double speed and falls at two thirds speed: with a duration of 0.3 s it
    // takes 0.15 s up and 0.45 s down.
    if (g.poseState == GUNPOSE_PULSE_RISING) g.poseElapsed += 2.0f * seconds;
    else if (g.poseState == GUNPOSE_PULSE_FALLING) g.poseElapsed -= seconds * 0.6666667f;
    else if (g.poseState == GUNPOSE_CROSSFADE) g.poseElapsed -= seconds;
    if (g.poseState != GUNPOSE_POSE_NONE) {
        g.poseWeight = g.poseDuration > 0.0f ? g.poseElapsed / g.poseDuration : 0.0f;
        if (g.poseWeight >= 1.0f) {
            g.poseWeight = 1.0f;
            if (g.poseState == GUNPOSE_PULSE_RISING) g.poseState = GUNPOSE_PULSE_FALLING;
        } else if (g.poseWeight <= 0.0f) {
            poseNone(g);
        }
    }
    const u32 m = master(g);
    if (m == GUNPOSE_FADING_IN || m == GUNPOSE_FADING_OUT) {
        // Elapsed time counts up in both directions; animGunPoseWeight turns it round for a
        // fade-out.
        g.fadeElapsed += seconds;
        if (g.fadeElapsed >= g.fadeDuration) {
            g.fadeElapsed = 0.0f;
            if (m == GUNPOSE_FADING_IN) setMaster(g, GUNPOSE_ON);
            else switchOff(g);
        }
    }
}

// During a crossfade the old pose's bones are included, as those missing from the new mask still
// have to fade out.
u32 animGunPoseTickMask(const ModelInstance* in) {
    const GunPoseLayer& g = in->gunPose;
    return g.mask | (g.poseState == GUNPOSE_CROSSFADE ? g.previousMask : 0);
}

f32 animGunPoseWeight(i32 bone, const ModelInstance* in) {
    const GunPoseLayer& g = in->gunPose;
    if (isOff(g)) return 0.0f;
    const bool cross = g.poseState == GUNPOSE_CROSSFADE;
    const bool now = inMask(g.mask, bone), before = cross && inMask(g.previousMask, bone);
    if (!now && !before) return 0.0f;
    const u32 s = master(g);
    f32 m = 1.0f;
    if (s == GUNPOSE_FADING_IN || s == GUNPOSE_FADING_OUT) {
        const f32 f = g.fadeDuration > 0.0f ? g.fadeElapsed / g.fadeDuration : 1.0f;
        m = s == GUNPOSE_FADING_IN ? f : 1.0f - f;
    }
    // A bone in both masks keeps the full master weight because animGunPoseSample already blends
    // its two poses. A bone in one mask fades alone: at poseWeight 0.75 a new bone gets 0.25 of
    // the master weight and an old one 0.75.
    if (!cross || (now && before)) return m;
    return now ? m * (1.0f - g.poseWeight) : m * g.poseWeight;
}

// One instance can be pending at a time: enabling another replaces it, and switching off clears it
// whichever instance is passed.
void animGunPoseAimGrid(ModelInstance* in, i32 on) { s_gridPending = on ? in : nullptr; }

void animGunPoseSample(PropRecord* object, AnimKey* out, i32 bone) {
    ModelInstance* in = animObjInstance(object);
    if (!in) return;
    if (s_gridPending == in) {
        // Cleared before the step, so the first bone sampled advances the smoothing and the
        // following bones read the same angles.
        s_gridPending = nullptr;
        aimGridStep(in);
    }
    GunPoseLayer& g = in->gunPose;
    const GunPoseCell c = animGunPoseCell(&g);
    const f32 scale = animGetScale(object);
    if (!sampleGrid(g.poseAnim, bone, c, scale, out)) return;
    if (g.poseState == GUNPOSE_POSE_NONE) return;
    AnimKey prev{};
    // If the previous pose has no data for this bone, the current pose's sample stands unblended.
    // Otherwise only the rotation is blended; the position stays that of the current pose.
    if (!sampleGrid(g.previousPoseAnim, bone, c, scale, &prev)) return;
    quatSlerp(reinterpret_cast<const Quaternion*>(out->rot), reinterpret_cast<const Quaternion*>(prev.rot),
              g.poseWeight, reinterpret_cast<Quaternion*>(out->rot));
}

i32 animGunPoseIsOff(const ModelInstance* in) { return isOff(in->gunPose); }
u32 animGunPoseAnim(const ModelInstance* in) { return in->gunPose.poseAnim; }

void animAimResolve(PropRecord* object) {
    if (!isCharacter(object)) return;
    ModelInstance* in = animObjInstance(object);
    if (!in || isOff(in->gunPose)) return;
    GunPoseLayer& g = in->gunPose;
    const AnimChrExtAccess& c = animChrExt();
    const f32* at = animObjPosition(object);
    f32 look[3];
    c.lookPos(object, look);
    f32 aim[3] = {look[0], look[1], look[2]};
    f32* heading = c.aimHeading(object);
    f32* height = c.aimHeight(object);
    if (*c.settled(object) == 0) {
        *heading = GUNPOSE_NO_ANGLE;
    } else {
        const f32 rate = aimRate(object, animTickLength());
        // Heading is measured from +z towards +x, so a target along +x is at 90 degrees. The
        // horizontal distance d is kept unsmoothed for rebuilding the point below.
        const f32 dx = look[0] - at[0], dz = look[2] - at[2];
        const f32 d = std::sqrt(dx * dx + dz * dz);
        const f32 angle = wrap360(std::atan2(dx, dz) * MATHS_RAD_TO_DEG);
        // The heading turns the short way across north: from 350 towards 10 at rate 0.1 the
        // difference is 20, giving 352.
        if (*heading == GUNPOSE_NO_ANGLE || rate >= 1.0f) {
            *heading = angle;
            *height = look[1];
        } else {
            *heading = wrap360(*heading + wrap180(angle - *heading) * rate);
            *height += (look[1] - *height) * rate;
        }
        aim[0] = at[0] + std::sin(*heading * MATHS_DEG_TO_RAD) * d;
        aim[1] = *height;
        aim[2] = at[2] + std::cos(*heading * MATHS_DEG_TO_RAD) * d;
    }
    // Into aim space: x up, y sideways, z forward.
    f32 x, y, z;
    // The offset from the matrix origin is rotated back into its local axes. Without an aim matrix
    // the object's own matrix serves, and its rows 1, 0 and 2 supply up, sideways and forward.
    if (const Matrix4* m = c.aimMatrix(object)) {
        Vector3 v = {aim[0] - m->m[12], aim[1] - m->m[13], aim[2] - m->m[14]};
        mtxInvRotateVector(m, &v);
        x = v.x, y = v.y, z = v.z;
    } else {
        Matrix4 om;
        animBuildObjectMatrix(&om, object);
        const f32 p[3] = {aim[0] - om.m[12], aim[1] - om.m[13], aim[2] - om.m[14]};
        const auto dot = [&](i32 row) { return p[0] * om.m[row * 4] + p[1] * om.m[row * 4 + 1] + p[2] * om.m[row * 4 + 2]; };
        x = dot(1), y = dot(0), z = dot(2);
    }
    const i32 w = heldWeapon(object);
    // Unarmed characters, and poses in the group, use a fixed height offset and no sideways one;
    // otherwise the weapon's row supplies both.
    const bool plain = w <= 0 || animIsInGroup(static_cast<i32>(g.poseAnim), GUNPOSE_GROUP);
    const HeldWeapon* row = ::heldWeapon(w);
    x += plain || !row ? -0.238f : row->animOffsetA;
    y += plain || !row ? 0.0f : row->animOffsetB;
    // Positive sideways gives negative yaw: y and z both 1 give -45. The result can reach 180
    // either way; aimGridStep clamps it to the grid's range.
    g.aimYawTarget = -std::atan2(y, z) * MATHS_RAD_TO_DEG;
    g.aimPitchTarget = std::atan2(x, std::sqrt(y * y + z * z)) * MATHS_RAD_TO_DEG;
    g.masterFlags |= GUNPOSE_AIM_RESOLVED;
}
