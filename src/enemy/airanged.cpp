// Fighting at range: the armed fighter keeps a band of distance to its target, holds and
// shoots, circles, walks or runs closer, backs off, advances along its route after a long
// sighting, strikes with its gun at close quarters, and reports to the alarm or gives up when it
// loses the target. The shots themselves are the firing control's: this step only allows them.
#include "enemy/aicombat.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/gunpose.h"
#include "character/chrwalk.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aisense.h"
#include "enemy/q7alarm.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playersense.h"
#include "props/prop.h"
#include "weapon/gundef.h"

#include <cmath>

namespace {

// These values live in chr->step. The helpers below change the step themselves and answer 1 when
// they did, so callers chain them and the first that acts wins.
enum : u32 {
    STEP_ENTER = 0, STEP_HOLD = 1, STEP_CHOOSE = 2, STEP_CIRCLE_LEFT = 3, STEP_CIRCLE_RIGHT = 4, STEP_WALK = 5,
    STEP_RUN = 6, STEP_ADVANCE = 7, STEP_BACK_OFF = 8, STEP_BLOCKED = 12, STEP_OBSTACLE = 13, STEP_LOST = 14,
};
constexpr u32 SENSE_OPTIONS = 0x87ff;
constexpr f32 PAIR_THRESHOLD = 0.75f;
// Below 2.3 the target is too close; from there up to the walking limit the fighter stands. The
// margin keeps a mover going 0.6 past the edge of the standing band, so that he does not flicker
// between steps at the limit.
constexpr f32 STAND_FROM = 2.3f, BAND_MARGIN = 0.6f;
constexpr f32 RUN_ABOVE = 13.0f, WALK_ABOVE = 10.0f, LONG_RUN_ABOVE = 20.0f, LONG_WALK_ABOVE = 16.0f;
constexpr u32 DEF_LONG_RANGE = 0x20;         // the definition's flag word at byte 60
constexpr i32 DEF_FLAGS_WORD = 60 / 4;
// Compared with timeInView, which counts game ticks at 60 a second: a little over six seconds of
// unbroken sight.
constexpr i32 LONG_SIGHT_TICKS = 361;
constexpr u32 FLAGS2_ADVANCING = 0x400, FLAGS2_HOLDING_BACK = 0x800, FLAGS2_ENTERED = 0x1000000;
constexpr u32 FLAGS3_HURT_BY_TARGET = 0x200;
constexpr u32 PLAYER_STATE_HUNTED = 0x2, PLAYER_STATE_HIDDEN = 0x8;
constexpr u32 PLAYER_MOVE_STRIKEABLE = 0x40002, PLAYER_FLAG_STRIKE_IMMUNE = 0x1;
constexpr u32 TARGET_KINDS_NOT_STRUCK = 0x74000008;
constexpr u32 GUN_FLAG_LONG = 0x2;
constexpr i32 ANIM_CIRCLE_LEFT = 442, ANIM_CIRCLE_RIGHT = 443;
constexpr i32 ANIM_WHIP_BLOCK = 458, ANIM_WHIP_RIFLE = 459;
constexpr i32 GROUP_WHIPS = 20;
constexpr u32 ANIM_GUN_POSE = 0x100;
constexpr u32 MARK_HIT_START = 0x200, MARK_HIT_END = 4;
constexpr i32 SLOTS = 64;

// What the record does not keep of the ranged fight: the rush after a long sighting and the
// close-strike clock.
struct RangedState {
    // Set when a long sighting starts an advance, and cleared at STEP_ENTER. While set, the
    // advance does not stop for the distance bands as long as the sense is 0 or AI_SENSE_NEW.
    u8 rush;
    f32 closeTime;
    i32 closeFrame;
};
RangedState s_state[SLOTS];

// Slots outside the table share a spare that is cleared on each call, so for them neither the rush
// nor the strike clock carries over to the next call.
RangedState* stateOf(const ChrRecord* chr) {
    static RangedState spare;
    if (chr->slot < 0 || chr->slot >= SLOTS) {
        spare = {};
        return &spare;
    }
    return &s_state[chr->slot];
}

f32 frameSeconds() { return static_cast<f32>(gameTicks) / 60.0f; }

f32& stepWait(ChrRecord* chr) { return aiCombatBlock(chr)->stepWait; }

void setStep(ChrRecord* chr, u32 step) { aiSetBehaviourStep(chr, step); }

bool longRange(const ChrRecord* chr) {
    const u32* def = static_cast<const u32*>(chr->def.get());
    return def && (def[DEF_FLAGS_WORD] & DEF_LONG_RANGE);
}

const PlayerRecord* playerOfTarget(const ChrRecord* chr) {
    const ChrRecord* tc = chrRecordOf(chr->target.get());
    return tc && chrIsPlayer(tc) ? playerGet(tc->slot) : nullptr;
}

u32 playerState(const PlayerRecord* p) {
    const PlayerSenseWords* w = p ? playerSenseWords(p) : nullptr;
    return w ? w->state : 0;
}

// The target is a player that the guards know to be up out of reach: hunted, unless he has
// stood on a marked floor for five seconds since.
bool targetRaised(ChrRecord* chr) {
    const PlayerRecord* p = playerOfTarget(chr);
    if (!p || !(playerState(p) & PLAYER_STATE_HUNTED)) return false;
    ChrRecord* tc = chrRecordOf(chr->target.get());
    const PlayerSenseWords* w = playerSenseWords(p);
    // Ticks since seenTick, in seconds. On a marked floor 300 ticks give 5.0 and the target no
    // longer counts as raised; without sense words the time stays 0 and he still does.
    const f32 since = w ? static_cast<f32>(aiLevelNow() - w->seenTick) / 60.0f : 0.0f;
    return !(tc && chrOnMarkedFloor(tc) && since >= 5.0f);
}

// Whether the route walk's target pad is not the current pad (an advance still under way).
bool advancingElsewhere(const ChrRecord* chr) { return chr->step == STEP_ADVANCE && chr->curPad != chr->destPad; }

// Target kind 1 means aiming at the remembered place; other kinds read the live position, so
// chr->target must not be null then. The fight returns early without a target for that reason.
void targetPoint(const ChrRecord* chr, f32 out[3]) {
    const f32* p = chr->targetKind == 1 ? chr->targetPos : chr->target->position;
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
}

// Answers -1 for a target that is not a character; the advance then falls back to the fighter's
// own pad.
i32 targetPadOf(const ChrRecord* chr) {
    if (chr->targetKind == 1) return chr->targetPad;
    const ChrRecord* tc = chrRecordOf(chr->target.get());
    return tc ? tc->curPad : -1;
}


}  // namespace

// Picks the step that suits the distance and answers 1 only if it set one. With the normal limits,
// 15 means run, 12 walk, 5 hold and 2 too close. A 0 means the present step may go on, and the
// caller then tries its next check.
i32 aiRangedChooseBand(ChrRecord* chr, f32 dist, i32 closeFlag) {
    // The close flag forces the too-close branch whatever the real distance.
    if (closeFlag) dist = 0.0f;
    const bool lr = longRange(chr);
    const f32 runAbove = lr ? LONG_RUN_ABOVE : RUN_ABOVE, walkAbove = lr ? LONG_WALK_ABOVE : WALK_ABOVE;
    const u32 s = chr->step;
    if (dist > runAbove) {
        if (s == STEP_RUN || advancingElsewhere(chr)) return 0;
        // A fighter stopped by an obstacle stays there until the probes are clear; otherwise he
        // would start forward and be stopped again on each update.
        if (s == STEP_OBSTACLE && !aiProbesClear(chr, 0.65f, 0.7f, 0.7f)) return 0;
        setStep(chr, STEP_RUN);
        return 1;
    }
    if (dist > walkAbove) {
        // A runner is not slowed to a walk inside the walking band: he keeps running until the
        // standing band stops him.
        if (s == STEP_WALK || s == STEP_RUN || advancingElsewhere(chr)) return 0;
        if (s == STEP_OBSTACLE && !aiProbesClear(chr, 0.65f, 0.7f, 0.7f)) return 0;
        setStep(chr, STEP_WALK);
        return 1;
    }
    if (dist >= STAND_FROM) {
        const bool moving = s == STEP_WALK || s == STEP_RUN || s == STEP_ADVANCE;
        // The margin at work: with a walking limit of 10, a walker at 9.6 goes on and at 9.3 he
        // stops. Backing off likewise continues at 2.7 and ends at 3.0.
        if (s == STEP_HOLD || (moving && walkAbove - dist < BAND_MARGIN) ||
            (s == STEP_BACK_OFF && dist - STAND_FROM < BAND_MARGIN))
            return 0;
        stepWait(chr) = 1.5f + 2.0f * aiRandom01();
        setStep(chr, STEP_HOLD);
        return 1;
    }
    if (s == STEP_BACK_OFF) return 0;
    if (s == STEP_BLOCKED && !aiProbesClear(chr, 0.65f, 0.7f, 0.7f)) return 0;
    // Only a player makes the fighter back away; facing any other target he holds his ground with
    // a fresh wait.
    const ChrRecord* tc = chrRecordOf(chr->target.get());
    if (tc && chrIsPlayer(tc)) {
        setStep(chr, STEP_BACK_OFF);
    } else {
        stepWait(chr) = 1.5f + 2.0f * aiRandom01();
        setStep(chr, STEP_HOLD);
    }
    return 1;
}

// Bit 0 of the probe flags picks the kind of stop. STEP_OBSTACLE gives way to a routed advance
// after five seconds, STEP_BLOCKED to circling once stepWait has run out.
i32 aiRangedHoldIfBlocked(ChrRecord* chr) {
    if (!aiProbesBlocked(chr, 0.85f, 0.9f, 0.9f)) return 0;
    setStep(chr, (chr->probeFlags & 1) ? STEP_OBSTACLE : STEP_BLOCKED);
    return 1;
}

i32 aiRangedLostTarget(ChrRecord* chr, i32 senseResult) {
    if (senseResult != 0 || (chr->flags1 & AI_FLAGS1_MAY_FIRE)) return 0;
    stepWait(chr) = 0.75f + aiRandom01();
    setStep(chr, STEP_LOST);
    return 1;
}

// While the target is sensed, being stuck is first answered inside the fight: a blocked retreat
// stops, anything else takes the route. If he is already advancing, or senses nothing, the fight
// is saved and the unsticking behaviour takes over.
i32 aiRangedStuck(ChrRecord* chr, i32 senseResult) {
    if (!(chr->flags1 & AI_FLAGS1_STUCK)) return 0;
    if (senseResult != 0 && chr->step != STEP_ADVANCE) {
        setStep(chr, chr->step == STEP_BACK_OFF ? STEP_BLOCKED : STEP_ADVANCE);
        return 1;
    }
    aiSaveBehaviour(chr->obj.get());
    aiSetBehaviourBit(chr, AIB_UNSTICK);
    return 1;
}

i32 aiRangedHurtCheck(ChrRecord* chr) {
    PropRecord* attacker = chr->engaged ? propResolveHandle(&chr->engaged) : nullptr;
    // A handle that no longer resolves is dropped, so that a prop which has gone is not taken for
    // the attacker later.
    if (!attacker) chr->engaged = 0;
    // The chance is rolled only while timers[3] is within the active count times the frame time:
    // with 8 active and one tick a frame, about 0.13 seconds. Once set, the flag makes further
    // rolls needless.
    if (!(chr->flags3 & FLAGS3_HURT_BY_TARGET) && attacker && attacker == chr->target.get() &&
        chr->timers[3] <= static_cast<f32>(aiActiveCount()) * frameSeconds()) {
        const PropRecord* o = chr->obj.get();
        const f32 full = o && o->maxHealth > 0.0f ? o->maxHealth : 1.0f;
        // The chance grows as health falls: nothing at 70% or more, one half at 45%, certain at
        // 20% or less. Without an object or a maximum health above zero, the divisor falls back to
        // 1.
        const f32 p = 1.0f - 2.0f * ((o ? o->health : full) / full - 0.2f);
        if (aiRandom01() <= p) chr->flags3 |= FLAGS3_HURT_BY_TARGET;
    }
    return (chr->flags3 & FLAGS3_HURT_BY_TARGET) ? 1 : 0;
}

// Counts how long a strikeable target has stayed within reach and starts a gun whip once
// holdSeconds is exceeded. It has to be called on each update to build up time; a negative
// distance asks it to measure for itself.
i32 aiCloseStrike(PropRecord* object, f32 dist, f32 reach, f32 holdSeconds) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    RangedState* st = stateOf(chr);
    const i32 now = aiLevelNow();
    // A gap of more than one frame restarts the clock. With 2 ticks a frame and now = 100, a last
    // call at 98 keeps the time and one at 97 clears it.
    if (st->closeFrame < now - gameTicks) st->closeTime = 0.0f;
    st->closeFrame = now;
    PropRecord* target = chr->target.get();
    const ChrRecord* tc = chrRecordOf(target);
    // A player must be in one of the strikeable move modes and not immune; another character must
    // be in animation kind 0. A target with no character record stays strikeable.
    bool strikeable = target != nullptr;
    if (strikeable && tc && chrIsPlayer(tc)) {
        const PlayerRecord* p = playerGet(tc->slot);
        strikeable = p && (p->moveMode & PLAYER_MOVE_STRIKEABLE) && !(p->flags & PLAYER_FLAG_STRIKE_IMMUNE);
    } else if (strikeable && tc) {
        strikeable = animCurrentKindIs(target, 0) != 0;
    }
    if (!strikeable) {
        st->closeTime = 0.0f;
        return 0;
    }
    if (dist < 0.0f) {
        f32 at[3];
        targetPoint(chr, at);
        const f32 dx = at[0] - object->position[0], dy = at[1] - object->position[1], dz = at[2] - object->position[2];
        dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    if (dist < reach && !(tc && (tc->kind & TARGET_KINDS_NOT_STRUCK))) {
        st->closeTime += frameSeconds();
        if (st->closeTime > holdSeconds) {
            const i32 gun = chr->weapon > 0 ? heldWeaponGun(chr->weapon, 1) : -1;
            animPlay(object, gun >= 0 && (gunGetFlags(gun) & GUN_FLAG_LONG) ? ANIM_WHIP_RIFLE : ANIM_WHIP_BLOCK, 0.25f, 1.0f);
            // The fight's main switch reads chr->step after this call, so the reaction step
            // already runs in the same update.
            setStep(chr, AI_COMBAT_REACTION_STEP);
            return 1;
        }
        return 0;
    }
    st->closeTime = 0.0f;
    return 0;
}

// One update of the fight. Sense, target and distance are settled first, then the firing
// permission, then the handover to melee; only after that does the step run. Many of these checks
// may change the behaviour and must return at once, since the rest assumes the fight is still on.
void aiFightRanged(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->flags2 |= AI_FLAGS2_FIGHTING_STANCE;
    if (aiCombatVetoed(object)) return;
    PropRecord* target = chr->target.get();
    AiCombatBlock* cb = aiCombatBlock(chr);
    i32 sense = 0;
    if (target) {
        AiSenseParams params;
        aiSenseParams(object, target, SENSE_OPTIONS, &params);
        params.pairThreshold = PAIR_THRESHOLD;
        sense = aiSenseTarget(object, target, SENSE_OPTIONS, &params);
        // A fresh sighting of a raised player who is also hidden counts as no sighting, so it
        // neither feeds the time in view nor permits a shot.
        if (sense == AI_SENSE_NEW && targetRaised(chr) && (playerState(playerOfTarget(chr)) & PLAYER_STATE_HIDDEN))
            sense = 0;
    }
    // Only an unbroken run of AI_SENSE_NEW counts; any other answer starts the long sighting again
    // from zero.
    cb->timeInView = sense == AI_SENSE_NEW ? cb->timeInView + gameTicks : 0;
    const ChrRecord* tc = chrRecordOf(target);
    // Past this point the target is not null, which targetPoint and the distance below rely on.
    if (!target || (tc && (tc->moveMode & CHR_MOVE_DYING))) {
        aiCombatRetarget(object);
        return;
    }
    aiUpdateTargetMemory(object, sense);
    aiDoorAreaService(object);
    if (!aiTargetPadInSearchArea(object) && aiPadAllowedHere(object)) {
        aiSetBehaviourBit(chr, AIB_BOUNDARY);
        return;
    }
    aiPostAlertEvent(object, aiAlertRange(), static_cast<u32>(sense));
    f32 at[3];
    targetPoint(chr, at);
    aiSetMovePoint(object, at);
    f32 dist;
    // For a remembered place the distance is measured to that place; the stored squared distance
    // is used for the other kinds.
    if (chr->targetKind == 1) {
        const f32 dx = at[0] - object->position[0], dy = at[1] - object->position[1], dz = at[2] - object->position[2];
        dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    } else {
        dist = std::sqrt(chr->targetDistSq);
    }
    const i32 targetPad = targetPadOf(chr);
    if (ModelInstance* in = object->model.get())
        if ((in->gunPose.masterFlags & GUNPOSE_OFF) && animHasFlags(object, ANIM_GUN_POSE, 0))
            animBlendGunPose(in, GUNPOSE_IN, 0.4f);
    // The permission is withdrawn and earned again on each update, so it lapses as soon as one
    // condition fails: message answered 0, random delay passed, line of fire clear, and target
    // known or newly seen.
    chr->flags1 &= ~AI_FLAGS1_MAY_FIRE;
    if (aiSendMessage(object, AIMSG_MAY_FIRE, nullptr, 0) == 0 && chrRandomDelay(object) < chr->behaviourTime &&
        aiLineOfFireClear(object) && (sense == AI_SENSE_KNOWN || sense == AI_SENSE_NEW))
        chr->flags1 |= AI_FLAGS1_MAY_FIRE;
    // Answer 1 means the melee has taken over. Answer 2 keeps the ranged fight but makes the band
    // choice treat the target as too close.
    const i32 handOver = aiMeleeHandOver(object);
    if (handOver == 1) return;
    const i32 close = handOver == 2 ? 1 : 0;
    aiRangedHurtCheck(chr);
    // Close strikes are tried only from the standing, circling and retreating steps; walking,
    // running and advancing do not build up the strike clock.
    switch (chr->step) {
    case STEP_HOLD:
    case STEP_CHOOSE:
    case STEP_CIRCLE_LEFT:
    case STEP_CIRCLE_RIGHT:
    case STEP_BACK_OFF:
    case STEP_BLOCKED: aiCloseStrike(object, dist, 1.2f, 1.0f); break;
    default: break;
    }

    RangedState* st = stateOf(chr);
    // Cleared by the steps that must not have a locomotion animation chosen at the end of this
    // update: the entry and the circling, which plays its own.
    bool moving = true;
    switch (chr->step) {
    case STEP_ENTER:
        chr->flags2 |= FLAGS2_ENTERED;
        if (animCurrentClassIs(object, 0)) {
            aiDemandedSpeed(chr) = 0.0f;
            chrSetMoveSpeed(object, 0.0f);
            chrSetMoveMode(object, CHR_MOVE_STANDING);
        }
        st->rush = 0;
        moving = false;
        aiRangedChooseBand(chr, dist, close);
        break;
    case STEP_HOLD:
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        if (chr->stepTime < stepWait(chr)) {
            // Tested before the loss and band checks, since at a comfortable distance the band
            // choice would leave him holding. This is what brings a patient shooter forward.
            if (cb->timeInView >= LONG_SIGHT_TICKS) {
                setStep(chr, STEP_ADVANCE);
                st->rush = 1;
            } else if (!aiRangedLostTarget(chr, sense) && !aiRangedHoldIfBlocked(chr)) {
                aiRangedChooseBand(chr, dist, close);
            }
        } else {
            setStep(chr, STEP_CHOOSE);
        }
        break;
    case STEP_CHOOSE:
        stepWait(chr) = 1.5f + 1.5f * aiRandom01();
        setStep(chr, aiRandom01() <= 0.5f ? STEP_CIRCLE_LEFT : STEP_CIRCLE_RIGHT);
        break;
    case STEP_CIRCLE_LEFT:
    case STEP_CIRCLE_RIGHT: {
        moving = false;
        if (aiRangedLostTarget(chr, sense)) break;
        const i32 anim = chr->step == STEP_CIRCLE_LEFT ? ANIM_CIRCLE_LEFT : ANIM_CIRCLE_RIGHT;
        if (!animIsPlaying(object, anim)) {
            // Without animation data or a clear path for the sidestep he returns to holding, with
            // a new wait of 1.5 to 3.5 seconds.
            if (animGetData(anim) && animPathClear(object, anim, 0.6f, nullptr, nullptr)) {
                animPlay(object, anim, 0.25f, 1.0f);
            } else {
                stepWait(chr) = 1.5f + 2.0f * aiRandom01();
                setStep(chr, STEP_HOLD);
            }
        } else {
            chrTurnToTarget(object, 0);
            // The sidestep runs for its full wait before the distance counts again. In the
            // standing band the choice then leads back to STEP_HOLD, which closes the cycle of
            // hold, choose and circle.
            if (chr->stepTime >= stepWait(chr)) aiRangedChooseBand(chr, dist, close);
        }
        break;
    }
    case STEP_WALK:
    case STEP_RUN:
    case STEP_BACK_OFF:
        if (chr->step == STEP_BACK_OFF) {
            f32 away[3];
            // The target's position mirrored through his own: standing at x = 4 with the target at
            // 3, he makes for 5.
            for (i32 a = 0; a < 3; ++a) away[a] = object->position[a] + (object->position[a] - at[a]);
            aiSetMovePoint(object, away);
            chrSetMoveSpeed(object, chr->walkSpeed);
            chrSetMoveMode(object, CHR_MOVE_BACKWARDS);
        } else {
            chrSetMoveSpeed(object, chr->step == STEP_WALK ? chr->walkSpeed : chr->runSpeed);
            chrSetMoveMode(object, CHR_MOVE_FORWARDS);
        }
        chr->flags2 &= ~AI_FLAGS2_FIGHTING_STANCE;
        // The order matters: losing the target comes before obstacles, obstacles before distance,
        // and being stuck is looked at only if no other check changed the step.
        if (!aiRangedLostTarget(chr, sense) && !aiRangedHoldIfBlocked(chr) && !aiRangedChooseBand(chr, dist, close))
            aiRangedStuck(chr, sense);
        break;
    case STEP_ADVANCE: {
        chrSetMoveSpeed(object, chr->runSpeed);
        chrSetMoveMode(object, CHR_MOVE_FORWARDS);
        chr->flags2 &= ~AI_FLAGS2_FIGHTING_STANCE;
        const i32 pad = targetPad < 0 ? chr->curPad : targetPad;
        // The route state belongs to the old destination, so it is reset when the target moves to
        // another pad. Setting destPad first also lets the band choice see that the advance is
        // still under way.
        if (chr->destPad != pad) {
            chr->destPad = pad;
            aiRouteResetState(chr);
        }
        f32 goal[3];
        aiGetMoveTargetPos(object, goal);
        const bool arrived = aiRouteWalk(object, chr->destPad, goal, 0) != 0;
        if (arrived && (aiRangedLostTarget(chr, sense) || aiRangedChooseBand(chr, dist, close))) break;
        // A rush goes on past the distance bands unless the sense is something other than 0 or
        // AI_SENSE_NEW. An ordinary advance may change to another step here before arriving.
        if (!st->rush || (sense != 0 && sense != AI_SENSE_NEW)) {
            if (!aiRangedChooseBand(chr, dist, close)) aiRangedStuck(chr, sense);
        } else {
            aiRangedStuck(chr, sense);
        }
        break;
    }
    case STEP_BLOCKED:
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        if (!aiRangedLostTarget(chr, sense) && !aiRangedChooseBand(chr, dist, close) && chr->stepTime >= stepWait(chr))
            setStep(chr, STEP_CHOOSE);
        break;
    case STEP_OBSTACLE:
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        if (!aiRangedLostTarget(chr, sense) && !aiRangedChooseBand(chr, dist, close) && chr->stepTime >= 5.0f)
            setStep(chr, STEP_ADVANCE);
        break;
    case STEP_LOST: {
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        // AI_SENSE_CLOSE counts as unseen here, so it does not bring him back into the fight
        // through the band choice.
        const bool unseen = sense == 0 || sense == AI_SENSE_CLOSE;
        if ((unseen || !aiRangedChooseBand(chr, dist, close)) && chr->stepTime >= stepWait(chr)) {
            AlarmZone* zone = alarmZoneOfCharacter(object);
            const f32 sinceSeen = static_cast<f32>(aiLevelNow() - *aiTargetSeenTick(chr)) / 60.0f;
            const i32 index = aiAlarmZoneIndex(zone);
            // The alarm is worth calling only for a target seen within the last two seconds, and
            // needs a zone that can be contacted; otherwise he pursues.
            if (sinceSeen < 2.0f && index >= 0 && alarmCanContact(object, zone)) {
                aiEnterRadio(object, index, static_cast<u32>(-3), 0);
            } else {
                aiSetBehaviourBit(chr, AIB_PURSUE);
            }
        }
        // Returns rather than breaks, so a waiting fighter skips the advance flags, the locomotion
        // animation and the pad upkeep below.
        return;
    }
    case AI_COMBAT_REACTION_STEP: {
        if (cb->reactionAnim > 0 && !animIsPlaying(object, cb->reactionAnim)) animPlay(object, cb->reactionAnim, 0.25f, 1.0f);
        chrTurnToTarget(object, 0);
        const AnimTrack* t = animCurrentTrack(object);
        const bool reactionOn = cb->reactionAnim > 0 && animIsCurrent(object, cb->reactionAnim);
        const bool whipOn = t && animIsInGroup(t->animId, GROUP_WHIPS);
        const bool over = aiLevelNow() >= cb->reactionEnd && animHasFinished(object->model.get());
        // Hit reactions and gun whips share this step. It ends when neither animation is current,
        // or when the reaction time is up and the animation has finished; he then holds unless the
        // distance calls for something else.
        if ((!reactionOn && !whipOn) || over) {
            setStep(chr, STEP_HOLD);
            aiRangedChooseBand(chr, dist, close);
        } else if (animMarkerWindow(object, MARK_HIT_START, MARK_HIT_END, nullptr)) {
            aiMeleePunchHitTest(object, 1);
            // The target is checked again after the hit test, because the code below the switch
            // and the next steps expect one.
            if (!chr->target) {
                aiCombatRetarget(object);
                return;
            }
        }
        break;
    }
    default: break;
    }
    // A step may have switched to pursuit, radio or unsticking; the flags and animation below
    // belong to the fight alone.
    if (!aiBehaviourIs(chr, AIB_FIGHT)) return;
    // Read again after the switch, so the flags and checks follow the step just chosen, not the
    // one that ran.
    const u32 s = chr->step;
    if (s == STEP_WALK || s == STEP_RUN || s == STEP_OBSTACLE) chr->flags2 |= FLAGS2_ADVANCING;
    if (s == STEP_BACK_OFF || s == STEP_BLOCKED) chr->flags2 |= FLAGS2_HOLDING_BACK;
    if (moving) aiLocomotionAnim(object);
    if (s != STEP_ADVANCE) {
        chrUpdateNearestPad(object, at);
        if (chr->slot == aiRotatingSlot()) chrPadRecover(chr->slot);
        // Direct movement gives way to the routed advance when the way ahead is blocked.
        if ((s == STEP_WALK || s == STEP_RUN || s == STEP_BACK_OFF) && aiRouteBlockedAhead(object, nullptr))
            setStep(chr, STEP_ADVANCE);
    }
}
