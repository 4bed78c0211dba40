// Fighting the target (behaviour 0). The behaviour has no update of its own: its handler does
// the frame's work on the pre-update message, choosing the fighting style and running its fight
// step, and answers the hits, blocks, flinches and attacks that reach a fighting character.
#include "enemy/aicombat.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "character/chrshotlink.h"
#include "character/damage.h"
#include "core/rand.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aisense.h"
#include "model/obinstance.h"
#include "game/game.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"

#include <cstring>

namespace {

constexpr i32 SKILL_REACTION = 14;          // the reaction factor among the skill factors
constexpr u32 PLAYER_FLAG_ALERT_REMARK = 0x80000;
constexpr i32 GROUP_BLOCKS = 19, GROUP_WHIPS = 20, GROUP_SHOVES = 21;
constexpr i32 HIT_KIND_HEAVY = 0x80;
constexpr i32 REACTION_BLOCK = 0, REACTION_HIT = 2;
constexpr f32 REACTION_BLEND = 0.25f;


bool isChrObject(const PropRecord* o) { return o && o->type == PROP_TYPE_CHR && chrRecordOf(o); }

// A cleared block holds animation 0, which the first test treats as no reaction.
bool reactionDominant(PropRecord* object, const AiCombatBlock* b) {
    return b->reactionAnim > 0 && animIsCurrent(object, b->reactionAnim);
}

bool dominantInGroup(PropRecord* object, i32 group) {
    const AnimTrack* t = animCurrentTrack(object);
    return t && animIsInGroup(t->animId, group);
}

// Message 2: whether the hit is blocked (-1) or lands (0).
i32 onDamage(PropRecord* object, ChrRecord* chr, DamageRecord* d) {
    if (!d) return 0;
    AiCombatBlock* b = aiCombatBlock(chr);
    const f32 factor = g_skillTuning.factor[SKILL_REACTION];
    // A larger factor shrinks the draw and so makes blocks likelier: a draw of 0.6 with factor 2
    // gives 0.3, which passes a limit of 0.4. A factor of 0 gives 2.0, above every limit below, so
    // no block comes from the draw.
    const f32 r = factor > 0.0f ? aiRandom01() / factor : 2.0f;
    const i32 cls = chrBodyGetBlockClass(chr->body);
    bool block;
    // While a reaction set up by onPlayerMelee is the current animation, it decides alone: a hit
    // reaction lets the blow land, any other kind blocks it whatever the draw.
    if (reactionDominant(object, b)) {
        if (b->reactionKind == REACTION_HIT) return 0;
        block = true;
    } else if (aiGetFightStyle(object) == AI_STYLE_HAND_TO_HAND) {
        // A strike past its middle is not broken off for a block.
        constexpr u32 STRIKE_HALF_PASSED = 0x1;
        if (d->hitZone != 0 || (aiMeleeFlags(chr) & STRIKE_HALF_PASSED)) return 0;
        // The block class sets the chance from a normal step. Inside the reaction step the chance
        // depends on whether a block animation is already playing: 0.2 if not, else 0.5 or 0.7, so
        // a fighter who is blocking tends to go on blocking.
        if (chr->step != AI_COMBAT_REACTION_STEP) {
            block = r <= (cls == 0 ? 0.3f : cls == 2 ? 0.7f : 0.4f);
        } else if (!animIsPlayingGroup(object, GROUP_BLOCKS)) {
            block = r <= 0.2f;
        } else {
            block = r <= (cls == 0 ? 0.5f : 0.7f);
        }
    } else {
        if (d->hitZone != 0) return 0;
        block = r <= (cls == 0 ? 0.4f : cls == 2 ? 0.8f : 0.6f);
    }
    if (!block) return 0;
    // Counts blocks in a run. More than 5 on timer 3, which each block sets to zero, starts again
    // at 1; otherwise the count goes up and wraps from 255 to 0.
    b->blockCounter = chr->timers[3] > 5.0f ? 1u : ((b->blockCounter + 1) & 0xffu);
    chr->timers[3] = 0.0f;
    *aiBehaviourTimer(chr) = 0.0f;
    // A blocked hit leaves with a nonzero zone, while a zone already set is kept.
    if (d->hitZone == 0) d->hitZone = 1;
    return -1;
}

// Message 4: a flinch is about to play.
i32 onFlinch(PropRecord* object, ChrRecord* chr, const i32* kind) {
    // The answer -1 ends the message chain, so the default handler never sees this flinch. Both 0
    // and AIMSG_GO_ON let the chain carry on to it.
    if (reactionDominant(object, aiCombatBlock(chr))) return -1;
    if (kind && (*kind & HIT_KIND_HEAVY) && (dominantInGroup(object, GROUP_WHIPS) || dominantInGroup(object, GROUP_SHOVES)))
        return -1;
    if (chr->step == AI_COMBAT_REACTION_STEP) return 0;
    aiSetBehaviourStep(chr, AI_COMBAT_REACTION_STEP);
    return AIMSG_GO_ON;
}

// Message 5: an object attacks or disturbs the fighter.
i32 onNoticed(PropRecord* object, ChrRecord* chr, PropRecord* other) {
    // Each path answers -1, so the default handling of this message is never reached for a
    // fighter. During a reaction, or steps 3 and 6 of a hand-to-hand fight, the target is left as
    // it is.
    const i32 style = aiGetFightStyle(object);
    if (chr->step == AI_COMBAT_REACTION_STEP || (style == AI_STYLE_HAND_TO_HAND && (chr->step == 3 || chr->step == 6)))
        return -1;
    if (isChrObject(other)) {
        // The chooser decides between the present target and the newcomer. If it stays with the
        // present one and the newcomer is someone else, the notice is dropped; if the newcomer
        // already is the target, only the memory below is refreshed.
        PropRecord* chosen = aiChooseTarget(object, other, 0);
        if (chosen && chosen != chr->target.get() && isChrObject(chosen)) {
            chr->target = chosen;
        } else if (other != chr->target.get()) {
            return -1;
        }
    }
    aiUpdateTargetMemory(object, 1);
    chr->targetKind = 1;
    return -1;
}

// Message 2017: the player's melee attack reaches the character.
i32 onPlayerMelee(PropRecord* object, ChrRecord* chr, const u32* request) {
    // The request is read as raw words: 7 is the row in g_aiMeleeReactions, 8 the reaction kind
    // and 9 the bits of a float with extra seconds.
    if (!request) return 0;
    const u32 row = request[7];
    const i32 kind = static_cast<i32>(request[8]);
    f32 extra;
    std::memcpy(&extra, &request[9], sizeof extra);
    i32 anim = 0;
    // The unsigned compare also rejects a negative row, which would show up as a huge number.
    if (row < static_cast<u32>(AI_MELEE_REACTION_ROWS)) {
        const i32* r = g_aiMeleeReactions[row];
        if (kind == REACTION_BLOCK) {
            anim = r[4];
        } else if (kind == REACTION_HIT && r[1] > 0) {
            // Column 1 is the number of hit reactions to choose from, starting at column 2. Row 5
            // has 2, so the remainder 0 or 1 picks 593 or 594. The count must not exceed 2, or the
            // pick would run into the block column.
            anim = r[2 + static_cast<i32>(randNext() % static_cast<u32>(r[1]))];
        }
    }
    AiCombatBlock* b = aiCombatBlock(chr);
    b->reactionRow = static_cast<i32>(row);
    b->reactionAnim = anim;
    b->reactionKind = kind;
    // No animation for this row and kind: the message is left to the rest of the chain. The stored
    // animation of 0 keeps reactionDominant false.
    if (!anim) return 0;
    const AnimData* data = animGetData(anim);
    const f32 seconds = (data ? data->duration : 0.0f) + extra;
    // Seconds become level ticks at 60 a second: an animation of 0.75 with 0.25 extra ends 60
    // ticks from now. Without animation data only the extra time counts.
    b->reactionEnd = aiLevelNow() + static_cast<i32>(seconds * 60.0f);
    animPlay(object, anim, REACTION_BLEND, 1.0f);
    // The step keeps onPreUpdate from clearing the reaction while its animation is current.
    aiSetBehaviourStep(chr, AI_COMBAT_REACTION_STEP);
    return -1;
}

// Message 12: the frame's fighting.
i32 onPreUpdate(PropRecord* object, ChrRecord* chr) {
    // Behaviour 0 has no services in the behaviour table, and the -1 answered here stops
    // aiBehaviourUpdateDispatch before it would run them. Movement and turning must therefore be
    // done here, ahead of every early return.
    aiMoveByAnimation(object);
    aiTurnService(object);
    // Finding a target takes up this update; the fight step runs at the earliest on the next one.
    if (!chr->target) {
        aiCombatRetarget(object);
        return -1;
    }
    if (chrIsCivilian(object) && chr->def) {
        aiReturnToDefaultBehaviour(chr);
        return -1;
    }
    PropRecord* target = chr->target.get();
    if (target->type != PROP_TYPE_CHR) return -1;
    const i32 style = aiGetFightStyle(object);
    chr->flags1 |= AI_FLAGS1_IN_COMBAT;
    // The target is a player who has a target too: with the alert flag set on that player, the
    // remark is about the player's target, not about the player.
    if (const ChrRecord* tc = chrRecordOf(target); tc && chrIsPlayer(tc) && tc->target) {
        const PlayerRecord* p = playerGet(tc->slot);
        if (p && (p->flags & PLAYER_FLAG_ALERT_REMARK)) aiAlertRemark(object, tc->target.get());
    }
    switch (style) {
    case AI_STYLE_HAND_TO_HAND: aiFightHandToHand(object); break;
    case AI_STYLE_EVASIVE: aiFightEvasive(object); break;
    default: aiFightRanged(object); break;
    }
    // The record is looked up again because the fight step may have left the object without one;
    // chr must not be used from here on.
    ChrRecord* now = chrRecordOf(object);
    if (!now) return -1;
    // The reaction data lives only as long as both the step and the animation hold. Once either
    // has moved on it is cleared, so that onDamage and onFlinch do not act on an old reaction.
    if (now->step == AI_COMBAT_REACTION_STEP && reactionDominant(object, aiCombatBlock(now))) return -1;
    aiCombatClearReaction(now);
    return -1;
}

}  // namespace

// Columns: the attack's animation, the number of hit reactions, two places for them, the block
// reaction, and a last word that onPlayerMelee does not read. With a count of 1 the second place
// repeats the first and is never picked. Row 14, for example, answers attack 1281 with 1295 when
// hit and 1288 when blocking. Row 0 has no reaction at all.
const i32 g_aiMeleeReactions[AI_MELEE_REACTION_ROWS][6] = {
    {0, 0, 0, 0, 0, 0},
    {420, 1, 591, 591, 454, 0},  // punch_straight_left: punchheadf
    {421, 1, 591, 591, 454, 0},  // punch_straight_right: punchheadf
    {426, 1, 592, 592, 454, 0},  // kick_player: punchheadl
    {422, 1, 592, 592, 454, 0},  // punch_up_left: punchheadl
    {423, 2, 593, 594, 454, 0},  // punch_up_right: punchheadr, punchheadr2
    {424, 1, 592, 592, 454, 0},  // punch_left: punchheadl
    {425, 2, 593, 594, 454, 0},  // punch_right: punchheadr, punchheadr2
    {543, 1, 592, 592, 454, 0},  // pistolwhip: punchheadl
    {459, 1, 592, 592, 454, 0},  // pistolwhiprifle: punchheadl
    {428, 1, 592, 592, 454, 0},  // knifeattackprt1..4: punchheadl
    {429, 1, 592, 592, 454, 0},
    {430, 1, 592, 592, 454, 0},
    {431, 1, 592, 592, 454, 0},
    {1281, 1, 1295, 1295, 1288, 0},  // hit1..hit7: ugh1..ugh7, def1..def7
    {1282, 1, 1296, 1296, 1289, 0},
    {1283, 1, 1297, 1297, 1290, 0},
    {1284, 1, 1298, 1298, 1291, 0},
    {1285, 1, 1299, 1299, 1292, 0},
    {1286, 1, 1300, 1300, 1293, 0},
    {1287, 1, 1301, 1301, 1294, 0},
};

// A typed view of the record's own combat area, not a copy: writes change the character, and the
// pointer is good only as long as the record.
AiCombatBlock* aiCombatBlock(ChrRecord* chr) { return reinterpret_cast<AiCombatBlock*>(chr->combat); }

void aiCombatClearReaction(ChrRecord* chr) {
    AiCombatBlock* b = aiCombatBlock(chr);
    b->reactionAnim = b->reactionRow = b->reactionKind = b->reactionEnd = 0;
}

// The weapon matters only in behaviour 0, where a melee weapon or empty hands mean hand-to-hand.
// In any other behaviour, or with a gun, the kind bit 0x200 chooses between evasive and ranged.
i32 aiGetFightStyle(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return AI_STYLE_RANGED;
    if (aiBehaviourIs(chr, AIB_FIGHT)) {
        const i32 gun = chr->weapon > 0 ? heldWeaponGun(chr->weapon, 1) : -1;
        const bool melee = gun >= 0 && (gunGetFlags(gun) & GUN_FLAG_MELEE);
        // The second hand counts too: a character with nothing in the first but a gun in handB is
        // not unarmed.
        const bool unarmed = chr->weapon <= 0 && !chr->handB.gunProp;
        if (melee || unarmed) return AI_STYLE_HAND_TO_HAND;
    }
    return (chr->kind & 0x200) ? AI_STYLE_EVASIVE : AI_STYLE_RANGED;
}

// The present target goes in as the one to fall back on or replace. The change check comes last,
// so it sees the final choice, including none.
void aiCombatRetarget(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->target = aiChooseTarget(object, chr->target.get(), 0);
    if (!chr->target) aiReturnToDefaultBehaviour(chr);
    aiCheckTargetChange(object);
}

// Only an answer of -1 is a veto; 0 and any other answer let the fight go on.
i32 aiCombatVetoed(PropRecord* object) { return aiSendMessage(object, AIMSG_BUSY_QUERY, nullptr, 0) == -1 ? 1 : 0; }

// Sends the fight back to its first step, but only in the two behaviours named here; in others the
// step number belongs to a different sequence and is left alone.
void aiCombatRestart(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || chr->step == 0) return;
    if (aiBehaviourIs(chr, AIB_FIGHT) || aiBehaviourIs(chr, AIB_WAIT_BELOW)) aiSetBehaviourStep(chr, 0);
}

// Codes not listed answer 0, which passes them on to the default handler.
i32 aiCombatHandler(PropRecord* object, i32 code, void* argPtr, i32 arg) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    switch (code) {
    case AIMSG_PRE_UPDATE: return onPreUpdate(object, chr);
    case AIMSG_DAMAGE: return onDamage(object, chr, static_cast<DamageRecord*>(argPtr));
    case AIMSG_FLINCH:
        // The kind word lies in static storage, which a 32-bit argument word can point to.
        return onFlinch(object, chr, reinterpret_cast<const i32*>(static_cast<uptr>(static_cast<u32>(arg))));
    case AIMSG_TARGET_NOTICED: return onNoticed(object, chr, static_cast<PropRecord*>(argPtr));
    case AIMSG_PLAYER_MELEE: return onPlayerMelee(object, chr, static_cast<const u32*>(argPtr));
    // A reaction must not outlive the fight it began in, so it is cleared on the way in and on the
    // way out. The 0 lets later stages see the message as well.
    case AIMSG_ENTERED:
    case AIMSG_RESUMED:
    case AIMSG_LEAVING: aiCombatClearReaction(chr); return 0;
    default: return 0;
    }
}
