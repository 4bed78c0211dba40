// The fixed members of the message chain: the pre-handler that sees every message first, the
// kind handler of two groups of character kinds, and the default reactions of every character.
#include "enemy/aiint.h"
#include "enemy/spawngen.h"

#include "character/damage.h"
#include "core/maths.h"
#include "fx/drip.h"
#include "fx/fxobj.h"
#include "fx/psifx.h"
#include "game/game.h"
#include "core/time.h"
#include "game/stats.h"
#include "lv/lvdesc.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "vm/vmconvstandin.h"
#include "weapon/shot.h"

namespace {

// One flag for the whole game, not one per character. aiProvocationHandler only ever sets it to 1,
// so it stays up until aiSetProvoked writes another value.
u32 s_provoked = 0;

constexpr u32 FLAGS2_IN_CONVERSATION = 0x1000;
constexpr u32 FLAGS2_DESK_SITTER = 0x8000;
constexpr u32 EVENT_KEEPS_CONVERSATION = 0x6e5fc180;
constexpr u32 KINDS_PROVOKED = 0x101040, KINDS_EFFECT = 0x4000000c;
constexpr u32 EVENT_PROVOKES = 0x8c3061;
constexpr u32 KINDS_IMMUNE = 0x6800004, KINDS_NO_FIGHT = 0x47b038ee;
constexpr u32 HEAL_LO = 0x8841003, HEAL_HI = 0x60a;
constexpr i32 STAT_SPAWNED = 68;
// Word index 15 in the spawn definition, from byte offset 60 at four bytes a word.
constexpr i32 DEF_FLAGS_A = 60 / 4;
constexpr i32 BODY_PSI = 22;
constexpr u32 SEATED_STEP_HIT = 0x10000000, SEATED_STEP_POWER = 0x80000000u;
constexpr i32 STAT_BLOOD = 28;
constexpr i32 FX_PRESET_IMPACT = 122;
constexpr u32 KINDS_NO_BLOOD = 0x74002008;
constexpr u32 KINDS_NOT_SEEN = 0x492fc8a8;
constexpr i32 SKILL_SIGHTING_TIME = 18;  // the sighting-time factor among the skill factors
constexpr i32 POWER_CHARM = 2;

// The record words of the power exposure, the sightings by the player and the ignored events.
u32& lastPowerKind(ChrRecord* c) { return c->msgStats[0]; }
// The msgStats words are plain u32 storage, and these accessors fix which word holds a float and
// which a tick. The first exposure pair is time then tick (words 1 and 2). The second is the other
// way round, tick in word 6 and time in word 7.
f32* exposureTime(ChrRecord* c) { return reinterpret_cast<f32*>(&c->msgStats[1]); }
i32* exposureTick(ChrRecord* c) { return reinterpret_cast<i32*>(&c->msgStats[2]); }
// Every state other than 1 lands in word 4, so the caller has to let only states 1 and 2 through.
i32* powerStateTick(ChrRecord* c, i32 state) { return reinterpret_cast<i32*>(&c->msgStats[state == 1 ? 3 : 4]); }
f32* exposure2Time(ChrRecord* c) { return reinterpret_cast<f32*>(&c->msgStats[7]); }
i32* exposure2Tick(ChrRecord* c) { return reinterpret_cast<i32*>(&c->msgStats[6]); }
i32* charmTick(ChrRecord* c) { return reinterpret_cast<i32*>(&c->msgStats[5]); }
u32& ignoredEvents(ChrRecord* c) { return c->word2708; }

i32 now() { return static_cast<i32>(gameLevelTicks); }

// Exposure grows while it lasts from frame to frame and starts again after a gap.
void expose(f32* time, i32* tick) {
    // With gameTicks at 2, a last call 2 ticks ago adds 2/60 s, while one 3 ticks ago resets the
    // time to 0. The first frame of a new exposure therefore counts nothing, and a second call
    // within one frame adds the frame's time again.
    if (now() - *tick <= gameTicks) *time += static_cast<f32>(gameTicks) * (1.0f / 60.0f);
    else *time = 0.0f;
    *tick = now();
}

PropRecord* primaryPlayerChr() {
    PlayerRecord* p = playerGetPrimary();
    return p ? p->chrProp.get() : nullptr;
}

bool isPlayerChr(const PropRecord* object) {
    const ChrRecord* c = chrRecordOf(object);
    return c && chrIsPlayer(c);
}

// The flags are the second word of the event; a null event counts as having none.
u32 eventFlags(const void* event) { return event ? static_cast<const u32*>(event)[1] : 0; }

// Ends the character's running conversation unless the script's own flags protect it: 0x20 against
// a hurt, 0x40 against death or removal, 0x80 against events. An event can also spare the
// conversation through its own flag bits.
void conversationStage(PropRecord* object, ChrRecord* chr, i32 code, const void* argPtr) {
    if (!(chr->flags2 & FLAGS2_IN_CONVERSATION)) return;
    const u32 vm = vmConversationGetVm(object);
    if (!vm) return;
    const u32 f = vmGetFlags(vm);
    bool keep = false;
    if (code == AIMSG_HURT) keep = f & 0x20;
    else if (code == AIMSG_DIED || code == AIMSG_REMOVED) keep = f & 0x40;
    else keep = (f & 0x80) || (eventFlags(argPtr) & EVENT_KEEPS_CONVERSATION);
    if (!keep) vmEndConversation(vm, 1);
}

}  // namespace

u32 aiGetProvoked() { return s_provoked; }
void aiSetProvoked(u32 value) { s_provoked = value; }

// The answer is 0 on every path: this stage only records and ends conversations, and leaves the
// answering to the later handlers.
i32 aiMessagePreHandler(PropRecord* object, i32 code, void* argPtr, i32 arg) {
    ChrRecord* chr = chrRecordOf(object);
    return chr ? aiMessagePreFor(chr, object, code, argPtr, arg) : 0;
}

// Acts on the codes that aiMessagePreActs lists; every other code passes untouched.
i32 aiMessagePreFor(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr, i32 arg) {
    switch (code) {
    case AIMSG_SPAWNED: statsAdd(STAT_SPAWNED, 0, 1.0f); break;
    case AIMSG_HURT:
    case AIMSG_DIED:
    case AIMSG_REMOVED:
    case AIMSG_EVENT: conversationStage(object, chr, code, argPtr); break;
    case AIMSG_PSI: {
        if (!argPtr) break;
        const u32* power = static_cast<const u32*>(argPtr);
        lastPowerKind(chr) = power[0];
        expose(exposureTime(chr), exposureTick(chr));
        // Limiting word 11 to 1 or 2 here is what keeps powerStateTick on the right word.
        if (power[0] == 0 && (power[11] == 1 || power[11] == 2)) *powerStateTick(chr, static_cast<i32>(power[11])) = now();
        const PsiState* psi = static_cast<const PsiState*>(argPtr);
        if (power[0] == POWER_CHARM && psiCharmTargetIsChr(psi)) {
            *charmTick(chr) = now();
            // The argument carries an object's address in 32 bits. Going through u32 before
            // widening stops an address with its top bit set, such as 0x80001000, from being
            // sign-extended and failing the comparison.
            if (reinterpret_cast<PropRecord*>(static_cast<uptr>(static_cast<u32>(arg))) == object)
                expose(exposure2Time(chr), exposure2Tick(chr));
        }
        break;
    }
    case AIMSG_PLAYER_SEES:
        // Keeps the last two sightings, so the older must be moved down before the new one is
        // written. The default handler measures from entry 0, the previous sighting; entry 1 would
        // always give it a gap of zero.
        chr->ticks2768[0] = chr->ticks2768[1];
        chr->ticks2768[1] = now();
        break;
    default: break;
    }
    return 0;
}

i32 aiProvocationHandler(i32 code, void* argPtr, i32 arg) {
    bool provoked = code == AIMSG_ALERT_SEEN;
    if ((code == AIMSG_DAMAGE || code == AIMSG_HURT) && argPtr) {
        const PropRecord* cause = static_cast<const DamageRecord*>(argPtr)->source.get();
        // The null test matters: without it, damage that has no source would match a missing
        // player and count as a provocation.
        provoked = cause && cause == primaryPlayerChr();
    }
    if (code == AIMSG_EVENT) provoked = eventFlags(argPtr) & EVENT_PROVOKES;
    if (code == AIMSG_AIMED_AT) {
        PlayerRecord* p = playerGetPrimary();
        const ChrRecord* pc = p ? chrRecordOf(p->chrProp.get()) : nullptr;
        // Being aimed at provokes only when the aimer is the primary player and that player's
        // character holds a weapon.
        provoked = p && static_cast<u32>(arg) == static_cast<u32>(reinterpret_cast<uptr>(p)) && pc && pc->weapon != 0;
    }
    if (!provoked) return 0;
    s_provoked = 1;
    return AIMSG_GO_ON;
}

i32 aiEffectKindHandler(i32 code, PropRecord* object, void*, i32) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    switch (code) {
    case AIMSG_LEAVING: return AIMSG_GO_ON;    // the visual record has nothing to reset yet
    case AIMSG_POST_UPDATE: return AIMSG_GO_ON;  // nor a power-status visual to start or stop
    case AIMSG_PROJECTILE: chr->flags1 |= 0x200000; return AIMSG_GO_ON;
    default: return 0;
    }
}

i32 aiKindMessageHandler(PropRecord* object, i32 code, void* argPtr, i32 arg) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr ? aiKindMessageFor(chr, object, code, argPtr, arg) : 0;
}

i32 aiKindMessageFor(const ChrRecord* chr, PropRecord* object, i32 code, void* argPtr, i32 arg) {
    // Breaks the build if a kind is added to one of the two masks but not to the shared one, or
    // the reverse.
    static_assert((KINDS_PROVOKED | KINDS_EFFECT) == AI_KINDS_WITH_HANDLER);
    // This mask is tested first, so a character with kinds from both groups would get only the
    // provocation handler.
    if (chr->kind & KINDS_PROVOKED) return aiProvocationHandler(code, argPtr, arg);
    if (chr->kind & KINDS_EFFECT) return aiEffectKindHandler(code, object, argPtr, arg);
    return 0;
}

i32 aiDefaultMessageHandler(PropRecord* object, i32 code, void* argPtr, i32) {
    ChrRecord* chr = chrRecordOf(object);
    return chr ? aiDefaultMessageFor(chr, object, code, argPtr) : 0;
}

// Answers the codes that aiDefaultActs lists; 0 to every other.
i32 aiDefaultMessageFor(ChrRecord* chr, PropRecord* object, i32 code, void* argPtr) {
    auto defOf = [chr] { return static_cast<const ChrSpawnDef*>(chr->def.get()); };
    switch (code) {
    case AIMSG_MAY_FIRE: return reinforcementRadioFor(object);
    case AIMSG_DAMAGE_IMMUNE: {
        const ChrSpawnDef* def = defOf();
        // The conditional covers the whole chain of ors: any one of the three reasons answers -1.
        // The definition may be null and is tested before its tag is read.
        return (chr->flags2 & 0x4) || (chr->kind & KINDS_IMMUNE) || (def && vmIsReservedTag(def->w[0])) ? -1 : 0;
    }
    case AIMSG_DAMAGE: {
        if (!argPtr) return 0;
        DamageRecord* d = static_cast<DamageRecord*>(argPtr);
        i32 answer = 0;
        // These two types are rewritten in the sender's record as type 1 with no damage, and that
        // change stays even when the attacker test below answers -1.
        if ((chr->flags3 & 0x400000) && (d->projType == 47 || d->projType == 0)) {
            d->projType = 1;
            d->amount = 0.0f;
            answer = AIMSG_GO_ON;
        }
        if (const PropRecord* attacker = d->attacker.get()) {
            const bool player = isPlayerChr(attacker);
            // Bit 0x8000 refuses attackers other than the player and bit 0x20000000 refuses the
            // player.
            if (((chr->flags1 & 0x8000) && !player) || ((chr->flags1 & 0x20000000) && player)) return -1;
            return answer;
        }
        // Damage without an attacker is refused only if both bits are set, as either bit alone
        // still admits somebody.
        return (chr->flags1 & 0x8000) && (chr->flags1 & 0x20000000) ? -1 : answer;
    }
    case AIMSG_HURT:
        if (!(chr->flags2 & FLAGS2_DESK_SITTER)) return 0;
        aiSitDown(object, SEATED_STEP_HIT);
        return -1;
    case AIMSG_TARGET_NOTICED: return chr->kind & KINDS_NO_FIGHT ? -1 : 0;
    case AIMSG_DYING:
        // Refuses the death only while the knock-down is pending but not yet current; once it has
        // become current the answer is 0.
        return aiPending(chr) == aiBit(AIB_KNOCKED_DOWN) && aiCurrent(chr) != aiBit(AIB_KNOCKED_DOWN) ? -1 : 0;
    case AIMSG_TURN: return aiDefaultTurnAnswer(chr, object, argPtr);
    case AIMSG_SPAWNED: {
        i32 answer = 0;
        if (chr->kind & 0x4) {
            if (object) object->flags &= ~0x60u;
            answer = AIMSG_GO_ON;
        } else if (chr->kind & 0x40000008) {
            chr->flags3 |= 0x200000;
            answer = AIMSG_GO_ON;
        }
        // Tested apart from the branches above, so a character can collect both sets of flags. Bit
        // 0x400000 is the one the damage case checks before it zeroes a hit.
        if (chr->kind & 0xc0fc400) {
            chr->flags3 |= 0x400000;
            answer = AIMSG_GO_ON;
        }
        // The ignored-event words set from here on leave the answer as it is.
        if (const ChrSpawnDef* def = defOf(); def && (def->w[DEF_FLAGS_A] & 0x4)) ignoredEvents(chr) |= 0x4;
        if (chr->body == BODY_PSI) {
            chr->flags3 |= 0x1000;
            ignoredEvents(chr) |= 0x40fc000;
        }
        if (chr->kind & 0x8) ignoredEvents(chr) |= 0xef7fdf86;
        return answer;
    }
    case AIMSG_BLAST:
        // The flag changes come before the answer, so they hold even when the blast is refused
        // with -1.
        if (chr->flags2 & FLAGS2_DESK_SITTER) chr->flags2 &= ~FLAGS2_DESK_SITTER;
        if (chr->body == BODY_PSI) chr->flags3 &= ~0x1000u;
        if (chr->kind & 0x80) {
            chr->flags1 |= 0x200000;
            return -1;
        }
        return chr->kind & 0x74800008 ? -1 : 0;
    case AIMSG_PSI: {
        if (!(chr->flags2 & FLAGS2_DESK_SITTER) || !argPtr) return 0;
        const u32 kind = static_cast<const u32*>(argPtr)[0];
        if (kind != 0 && kind != 5) return 0;
        // A character already in the seated behaviour is not sat down again, but the power is
        // still refused.
        if (!aiBehaviourIs(chr, AIB_SEATED)) aiSitDown(object, SEATED_STEP_POWER);
        return -1;
    }
    case AIMSG_HIT_REACTION:
        if (chr->body == BODY_PSI) chr->flags3 &= ~0x1000u;
        return 0;
    case AIMSG_IMPACT: {
        if (!argPtr) return 0;
        DamageRecord* d = static_cast<DamageRecord*>(argPtr);
        // While bit 0x1000 is up, impacts do no damage here. One with an unscaled amount above 1
        // takes the bit down, so only the next impact can hurt.
        if (chr->body == BODY_PSI && (chr->flags3 & 0x1000)) {
            if (d->amount > 1.0f) chr->flags3 &= ~0x1000u;
            return 0;
        }
        if (aiBehaviourIs(chr, AIB_KNOCKED_DOWN) && d->hitNormal) {
            const f32 down = -d->hitNormal.get()->y;
            // A normal pointing straight down gives 2.5 times the amount: 2 becomes 5, then 0.5
            // after the scaling below.
            if (down > 0.0f) d->amount *= 1.5f * down + 1.0f;
        }
        d->amount *= 0.1f;
        // Without the boost, a raw amount of 0.5 or less ends here with no damage or effects. The
        // sender's record keeps the scaled amount.
        if (d->amount <= 0.05f) return 0;
        damageApply(d);
        if (const Vector3* at = d->hitPos.get()) {
            fxObjCreateType25(nullptr, FX_PRESET_IMPACT, 0, at, nullptr);
            if (const Vector3* dir = d->hitNormal.get(); dir && !(chr->kind & KINDS_NO_BLOOD)) {
                // The drops start a little back along the blow.
                const Vector3 back = {at->x - 0.2f * dir->x, at->y - 0.2f * dir->y, at->z - 0.2f * dir->z};
                fxDripAdd(&back, dir, 30.0f, 0);
                fxDripAdd(&back, dir, 2.0f, 0);
                shotSpawnEmitter(SHOT_EMITTER_IMPACT, &back, dir);
                statsAdd(STAT_BLOOD, 0, 0.2f);
            }
        }
        return 0;
    }
    case AIMSG_PLAYER_SEES: {
        if (chr->kind & KINDS_NOT_SEEN) return 0;
        const f32 t = static_cast<f32>(now() - chr->ticks2768[0]);
        // Passes gaps from 20 ticks up to three seconds times the skill factor. At factor 1 that
        // is 20 to 180 ticks, so a player who keeps looking, with a gap of a tick or two, gets 0.
        if (t <= 19.98f || t / 60.0f > 3.0f * g_skillTuning.factor[SKILL_SIGHTING_TIME]) return 0;
        PlayerRecord* p = playerGetPrimary();
        if (p) psiCharmCheckUnflagged(&p->psi);
        return -1;
    }
    case AIMSG_PSI_HEAL:
        // Needs a settled behaviour from the allowed set. Behaviour and step are saved before the
        // switch to the healed behaviour, while they still describe what was interrupted.
        if (aiPending(chr) != aiCurrent(chr) || !aiCurrentIn(chr, HEAL_LO, HEAL_HI)) return 0;
        chr->savedBehaviour[0] = chr->behaviour[0];
        chr->savedBehaviour[1] = chr->behaviour[1];
        chr->savedStep = chr->step;
        aiSetBehaviourBit(chr, AIB_HEALED);
        return -1;
    case AIMSG_EXPLOSION_HIT: {
        f32* charge = aiPsiCharge(chr);
        // The body test comes first, so the charge is read only for this body.
        if (chr->body != BODY_PSI || *charge <= 0.0f) return 0;
        if (DamageRecord* d = static_cast<DamageRecord*>(argPtr)) {
            if (d->hitPos) fxPsiSetHitPoint(object, d->hitPos.get(), d->hitNormal.get());
            // Any charge above zero absorbs one whole explosion, whatever its amount, and is then
            // spent, even when no damage record came along.
            d->amount = 0.0f;
        }
        *charge = 0.0f;
        chr->flags3 &= ~0x1000u;
        return AIMSG_GO_ON;
    }
    default: return 0;
    }
}
