// Hit reactions. The character's message handlers may veto a reaction or change its side and
// kind; a reaction that is not heavy waits 120 ticks after the one before.
#include "anim/animhitreact.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/animobj.h"
#include "character/chranim.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aihitside.h"
#include "enemy/aireactquery.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <bit>

namespace {

// Decides whether a hit character reacts and starts the animation. animHitKind turns the damage
// record into kind bits; animPlayHitReaction checks the victim's current animation and the time
// since its last reaction, then lets the message handlers rewrite side and kind through two static
// words. What comes back is tried in a fixed order: heavy, crouched, struck by the engaged player,
// melee, and last the plain side. The hit counters in the character record are read and reset here
// but not raised.
constexpr u32 ANIM_LOW_NO_HIT_REACTION = 1u << 16;
constexpr i32 GROUP_PISTOL_WHIPS = 20;
constexpr i32 ANIM_PUNCH_TO_FLOOR = 363;
constexpr i32 ANIM_BLOCK = 454, ANIM_BLOCK_SHOVE = 457, ANIM_BLOCK_WHIP = 458;
constexpr i32 ANIM_LEFT_SHOULDER = 589, ANIM_CROUCHED_HIT = 590, ANIM_MIDRIFT_SHORT = 595, ANIM_LEG_RIGHT = 596,
              ANIM_LEG_LEFT = 597, ANIM_GROIN = 598, ANIM_RIGHT_SHOULDER = 599, ANIM_MIDRIFT = 600, ANIM_BACK_HIP = 601;
constexpr f32 STAGGER_BLEND = 0.25f;
constexpr f32 CLOSE_RANGE_SQ = 49.0f;

// The words the flinch message points its handlers at: the message's second argument is a
// 32-bit word, so they live in static storage below 4 GiB.
i32 s_flinchSide, s_flinchKind;

f32 randomFraction() { return static_cast<f32>(static_cast<f64>(randNext()) * (1.0 / 4294967296.0)); }

void play(PropRecord* victim, i32 id) { animPlay(victim, id, 0.0f, 1.0f); }

// The character named by the victim's engaged handle; a stale handle is cleared.
PropRecord* engagedOf(ChrRecord* c) {
    if (!c->engaged) return nullptr;
    PropRecord* l = propFindByHandle(c->engaged);
    if (!l || l->type != PROP_TYPE_CHR) {
        // The handle is cleared in the record itself, which happens even when the reaction is then
        // suppressed, because the lookup comes before those tests.
        c->engaged = 0;
        return nullptr;
    }
    return l;
}

// Limits by body block class: 0, 2, any other.
i32 limitFor(i32 blockClass, i32 class0, i32 class2, i32 other) {
    return blockClass == 0 ? class0 : (blockClass == 2 ? class2 : other);
}

void heavy(PropRecord* victim, ChrRecord* c, i32 blockClass) {
    const i32 style = aiGetFightStyle(victim);
    // A hand-to-hand fighter of block class 2 shoves at the second counted hit, one of class 0
    // only at the fifth. The shove is the only branch that resets the counter.
    const i32 limit = limitFor(blockClass, 5, 2, 3);
    const i32 hits = c->heavyHits;
    if (style == AI_STYLE_HAND_TO_HAND && hits >= limit) {
        c->heavyHits = 0;
        play(victim, ANIM_BLOCK_SHOVE);
    } else if ((style == AI_STYLE_RANGED && hits > 2) || (style == AI_STYLE_EVASIVE && hits >= 0)) {
        play(victim, ANIM_BLOCK_WHIP);
    } else {
        play(victim, ANIM_BLOCK);
    }
}

// True when the stagger took over (the reaction is over).
bool melee(PropRecord* victim, ChrRecord* c, PropRecord* attacker, const DamageRecord* d, i32 blockClass) {
    // The limits for classes 0 and 2 are the reverse of those in heavy: 2 and 5.
    const i32 limit = limitFor(blockClass, 2, 5, 3);
    bool stagger = false;
    if (c->meleeHits < limit) {
        // False sends the caller on to the reaction by side.
        if (!attacker) return false;
        const AnimTrack* t = animCurrentTrack(attacker);
        // The victim's animation is matched to the one the attacker is playing, with 0 standing
        // for no current track.
        play(victim, chrMeleeReactionAnim(t ? static_cast<i32>(t->animId) : 0));
        stagger = d && d->damageType == 0 && animIsInGroupCurrent(attacker, GROUP_PISTOL_WHIPS);
    } else {
        // The counter starts over even if aiCanReact then refuses the stagger.
        c->meleeHits = 0;
        stagger = true;
    }
    if (!stagger || !aiCanReact(c)) return false;
    animPlay(victim, ANIM_PUNCH_TO_FLOOR, STAGGER_BLEND, 1.0f);
    // The argument is a raw 32-bit word, so the bit pattern of -1.0 is passed, not a converted
    // number.
    aiEnterStagger(victim, std::bit_cast<u32>(-1.0f));
    return true;
}

void bySide(PropRecord* victim, i32 side) {
    switch (side) {
    case 1: {
        const f32 r = randomFraction();
        // A victim already in a midriff reaction gets a shoulder one, so repeated front hits do
        // not show the same movement. A draw of 0.7 gives the right shoulder or the long midriff,
        // 0.3 the left shoulder or the short one.
        if (animTrackAIs(victim, ANIM_MIDRIFT) || animTrackAIs(victim, ANIM_MIDRIFT_SHORT))
            play(victim, r > 0.5f ? ANIM_RIGHT_SHOULDER : ANIM_LEFT_SHOULDER);
        else
            play(victim, r <= 0.5f ? ANIM_MIDRIFT_SHORT : ANIM_MIDRIFT);
        break;
    }
    case 2: play(victim, ANIM_LEFT_SHOULDER); break;
    case 3: play(victim, ANIM_RIGHT_SHOULDER); break;
    case 4: play(victim, ANIM_MIDRIFT); break;
    case 5: play(victim, ANIM_LEG_LEFT); break;
    case 6: play(victim, ANIM_LEG_RIGHT); break;
    case 7: play(victim, ANIM_GROIN); break;
    default: break;
    }
}

}  // namespace

i32 animHitKind(const DamageRecord* d, PropRecord* victim) {
    if (!d) return 0;
    const PropRecord* attacker = d->attacker.get();
    i32 kind;
    switch (d->damageType) {
    case 0: kind = ANIMHIT_MELEE; break;
    // Both bits are set, but heavy is tested first, so the melee path runs only if a handler takes
    // the heavy bit away.
    case 1: kind = ANIMHIT_HEAVY | ANIMHIT_MELEE; break;
    case 5: {
        kind = ANIMHIT_LIGHT;
        if (attacker && victim) {
            const f32 dx = attacker->position[0] - victim->position[0], dy = attacker->position[1] - victim->position[1],
                      dz = attacker->position[2] - victim->position[2];
            // Compares squares to avoid a root: the limit is 7 units. An offset of (6, 3, 1) gives
            // 46 and is close; (6, 3, 2) gives exactly 49 and stays light.
            if (dx * dx + dy * dy + dz * dz < CLOSE_RANGE_SQ) kind = ANIMHIT_CLOSE;
        }
        break;
    }
    case 46: kind = ANIMHIT_FORCE_FRONT; break;
    default: kind = ANIMHIT_LIGHT; break;
    }
    if (d->hitNormal && victim && chrGetHitSide(victim, d->hitNormal.get(), 0) == 1) kind |= ANIMHIT_FRONT;
    if (victim && animCurrentKindIs(victim, 1)) kind |= ANIMHIT_CROUCHED;
    if (attacker && animObjIsPlayerControlled(attacker)) kind |= ANIMHIT_BY_PLAYER;
    return kind;
}

void animPlayHitReaction(PropRecord* victim, i32 side, DamageRecord* d) {
    ChrRecord* c = chrRecordOf(victim);
    ModelInstance* in = victim ? victim->model.get() : nullptr;
    if (!c || !in) return;
    i32 kind = animHitKind(d, victim);
    PropRecord* engaged = engagedOf(c);
    const bool byPlayer = engaged && animObjIsPlayerControlled(engaged);
    const i32 now = static_cast<i32>(gameLevelTicks);

    if (animHasFlags(victim, ANIM_LOW_NO_HIT_REACTION, 0)) return;
    // After a reaction at tick 1000 a hit at 1119 is dropped and one at 1120 goes through. The
    // kind tested is the one before the handlers change it.
    if (!(kind & ANIMHIT_HEAVY) && now - c->lastReactionTick < ANIMHIT_GAP_TICKS) return;

    // Remembered so that a veto can be told apart from a handler that started its own animation.
    const u32 trackA = in->trackA.animId, trackB = in->trackB.animId;
    // A handler may cause another hit reaction while the message is being sent; saving and
    // restoring the words keeps that inner call from changing the outer one's answer.
    const i32 savedSide = s_flinchSide, savedKind = s_flinchKind;
    s_flinchSide = side, s_flinchKind = kind;
    const i32 answer = aiSendMessage(victim, AIMSG_FLINCH, &s_flinchSide,
                                     static_cast<i32>(reinterpret_cast<uintptr_t>(&s_flinchKind)));
    side = s_flinchSide, kind = s_flinchKind;
    s_flinchSide = savedSide, s_flinchKind = savedKind;
    if (answer == -1) {
        // A handler that chose its own animation still counts as a reaction.
        if (in->trackA.animId != trackA || in->trackB.animId != trackB) c->lastReactionTick = now;
        return;
    }
    // Stamped before an animation is chosen, so a heavy reaction, or a side that plays nothing,
    // also starts the wait.
    c->lastReactionTick = now;

    const i32 blockClass = chrBodyGetBlockClass(c->body);
    if (kind & ANIMHIT_HEAVY) {
        heavy(victim, c, blockClass);
        return;
    }
    if (kind & ANIMHIT_CROUCHED) {
        play(victim, ANIM_CROUCHED_HIT);
        return;
    }
    if ((kind & ANIMHIT_FRONT) && engaged && c->target.get() == engaged && byPlayer) {
        play(victim, ANIM_BACK_HIP);
        return;
    }
    // The engaged character is passed as the attacker, not the one in the damage record.
    if ((kind & ANIMHIT_MELEE) && melee(victim, c, engaged, d, blockClass)) return;
    // Applied after the melee attempt, which does not look at the side.
    if (kind & ANIMHIT_FORCE_FRONT) side = 1;
    bySide(victim, side);
}
