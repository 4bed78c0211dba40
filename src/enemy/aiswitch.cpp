// Moving a character from one behaviour to the next: the switch that tells the old behaviour
// it ends and the new one that it starts or resumes, the return to a saved or the default
// behaviour, the reaction to an object that disturbed the character and to a shot.
#include "enemy/aiint.h"

#include "anim/anim.h"
#include "anim/animhitreact.h"
#include "character/chrshotlink.h"
#include "character/damage.h"
#include "enemy/aihelpers.h"
#include "enemy/aihitreaction.h"
#include "enemy/aisense.h"
#include "enemy/eventpost.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "weapon/shot.h"
#include "world/pad.h"

// At 1, aiOnShot lets a shot play its hit reaction even when the character's flinch value is
// negative. At 0, the flinch value and the projectile type decide.
i32 g_aiFlinchOption = 0;

namespace {

constexpr u32 ROUTE_KEPT_LO = 0xf1020060, ROUTE_KEPT_HI = 0x5;          // 5, 6, 17, 24, 28-31; 32, 34
constexpr u32 ROUTE_KEPT_KIND1_LO = 0x81c2103;                          // 0, 1, 8, 13, 18-20, 27
constexpr u32 ROUTE_KEPT_KIND3_LO = 0x4800000;                          // 23, 26
// Behaviours that keep the reserved pad when they become current. On a change to a behaviour
// outside this set, aiBehaviourSwitch gives the pad back.
constexpr u32 PAD_KEPT_LO = 0x801611e2, PAD_KEPT_HI = 0x2021;
constexpr u32 PAD_FLAG_RESERVED = 0x40000000;
constexpr u32 OBJECT_USE_LO = 0x80020000, OBJECT_USE_HI = 0x5;           // 17, 31, 32, 34
constexpr u32 RESUME_WITH_STEP_LO = 0x50902100, RESUME_WITH_STEP_HI = 0x408;  // 8, 13, 20, 23, 28, 30; 35, 42
// This mark lies inside the definition's behaviour word, at the place of bit 11. It must be masked
// off before the word is compared or entered, or it would pass for a behaviour.
constexpr u32 DEFAULT_START_MARK = 0x800;
// Defaults that aiReturnToDefaultBehaviour doesn't enter again but replaces with the scripts: 0,
// 1, 8, 20, 28; 41, 42, 46.
constexpr u32 DEFAULT_TO_SCRIPTS_LO = 0x10100103, DEFAULT_TO_SCRIPTS_HI = 0x4600;
constexpr u32 FLAGS3_GUARD_TO_SCRIPTS = 0x2000000;
// Behaviours that a shot doesn't interrupt: 2, 3, 5, 6, 7, 15, 16, 24, 29, 31; 40, 45, 46.
constexpr u32 SHOT_REACTS_NOT_LO = 0xa10180ec, SHOT_REACTS_NOT_HI = 0x6100;
constexpr u32 KINDS_NO_HURT = 0x4002080;
constexpr u32 PATROL_KINDS = 0xbfd7d741;
constexpr i32 ANIM_WALK = 78, ANIM_PATROL_WALK = 547;
// Byte offsets divided by 4, as the definition is read in words of four bytes: offset 96 is word
// 24.
constexpr i32 DEF_PAD = 8 / 4, DEF_BEHAVIOUR_LO = 24 / 4, DEF_BEHAVIOUR_HI = 28 / 4, DEF_PARAM = 96 / 4,
              DEF_POST_PAD = 188 / 4;
constexpr u32 INVESTIGATE_STEP = 0x50000000;
constexpr u32 EVENT_SHOT_NEAR = 0x40;
constexpr u32 PROP_TYPE_TURRET = 0x200;
constexpr u32 FX_FLAG_BURNING = 0x4;
constexpr u32 BODY_FIREPROOF = 0x2;
constexpr i32 DEF_FLAGS_A = 60 / 4;
constexpr u32 DEF_FIREPROOF = 0x1000000;
constexpr u32 SHOT_INCENDIARY = 0x200;
constexpr u32 FLAGS1_SET_ALIGHT = 0x2000000, FLAGS1_INCENDIARY = 0x40000, FLAGS1_CIVILIAN_SHOT = 0x200000;
constexpr u32 ANIM_TURNS = 0x1c00;

const ChrSpawnDef* defOf(const ChrRecord* chr) { return static_cast<const ChrSpawnDef*>(chr->def.get()); }

// Copies the first word of the effect block, which avoids reading the block through a pointer of
// another type.
u32 fxFlags(const ChrRecord* chr) {
    u32 f;
    std::memcpy(&f, chr->fxBlock, sizeof f);
    return f;
}

// The range is tested before the table is read, so a negative type or one past the end simply
// isn't incendiary.
bool incendiary(i32 projType) {
    return projType >= 0 && projType < SHOT_TYPES && (shotTypes[projType].flags & SHOT_INCENDIARY);
}

// True when the word shares at least one behaviour with the mask; it needn't lie wholly inside it.
bool wordIn(u64 w, u32 lo, u32 hi) { return (w & aiWord(lo, hi)) != 0; }

void resetRoute(ChrRecord* chr) { aiRouteResetState(chr); }

// Some behaviours always keep the route, others only for the kind of target place they go to.
// Behaviour 13 keeps it while targetKind is 1 and loses it when the kind is 3.
bool routeKept(const ChrRecord* chr) {
    const u64 w = aiCurrent(chr);
    if (wordIn(w, ROUTE_KEPT_LO, ROUTE_KEPT_HI)) return true;
    if (chr->targetKind == 1 && wordIn(w, ROUTE_KEPT_KIND1_LO, 0)) return true;
    return chr->targetKind == 3 && wordIn(w, ROUTE_KEPT_KIND3_LO, 0);
}

}  // namespace

void aiRouteResetState(ChrRecord* chr) {
    if (chr) chrRouteReset(chr);
}

// Clears the reserved mark before the link is dropped, since the pad couldn't be found afterwards
// and would stay reserved. The cast is unchecked: useRecord must hold a pad or nothing, and chr
// must not be null.
void aiReleaseReservedPad(ChrRecord* chr) {
    if (PadRecord* pad = static_cast<PadRecord*>(chr->useRecord.get())) pad->flags &= ~PAD_FLAG_RESERVED;
    chr->useRecord = nullptr;
}

// Completes a change that was only requested: prevBehaviour must still hold the ending behaviour
// and behaviour the new one. The old handler is told first, then firing, step, route and pad are
// put in order, and the new handler is told last, so it finds everything ready.
void aiBehaviourSwitch(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // The ending behaviour's handler hears that it ends with its own word current.
    const u32 now[2] = {chr->behaviour[0], chr->behaviour[1]};
    chr->behaviour[0] = chr->prevBehaviour[0];
    chr->behaviour[1] = chr->prevBehaviour[1];
    aiSendMessage(object, AIMSG_LEAVING, nullptr, 0);
    // The new word was kept aside, so a behaviour that the ending handler sets while it is told is
    // overwritten here.
    chr->behaviour[0] = now[0];
    chr->behaviour[1] = now[1];
    // A new behaviour asks for its own firing: fire mode A and the gun-state request go.
    chr->fire.pose[0] = 0;
    chr->fire.count[0] = 0;
    chr->fire.countValue[0] = 0;
    // Step time restarts only when the step number changes. A new behaviour that begins at the
    // step the old one ended on keeps the running stepTime and the old prevStep.
    if (chr->initialStep != chr->step) {
        chr->prevStep = chr->step;
        chr->step = chr->initialStep;
        chr->stepTime = 0.0f;
    }
    // Used once: a behaviour that asks for no step of its own begins at 0.
    chr->initialStep = 0;
    // A character that has just stopped reeling picks its target again before the new behaviour
    // starts.
    if (aiWord(chr->prevBehaviour) == aiBit(AIB_REELING)) aiChooseTargetAnew(object);
    const bool resume = chr->flags3 & AI_FLAGS3_RESUME;
    // A resumed behaviour goes on along the route it had, so only a fresh start outside the
    // keeping behaviours clears it.
    if (!resume && !routeKept(chr)) resetRoute(chr);
    if (!aiCurrentIn(chr, PAD_KEPT_LO, PAD_KEPT_HI)) aiReleaseReservedPad(chr);
    // Cleared before the message goes out, so that a resume requested by the handler itself isn't
    // wiped.
    chr->flags3 &= ~AI_FLAGS3_RESUME;
    aiSendMessage(object, resume ? AIMSG_RESUMED : AIMSG_ENTERED, nullptr, 0);
}

void aiReturnToDefaultBehaviour(ChrRecord* chr) {
    if (!chr) return;
    const ChrSpawnDef* def = defOf(chr);
    // Without a definition this is 0, and the test against it further down then sends the
    // character to the plain switch.
    const u64 defMask = def ? aiWord(def->w[DEF_BEHAVIOUR_LO] & ~DEFAULT_START_MARK, def->w[DEF_BEHAVIOUR_HI]) : 0;
    u64 mask = def ? defMask : aiBit(AIB_RUN_SCRIPTS);
    if (aiBehaviourIs(chr, AIB_DEAD)) return;
    // A squad member goes to the squad behaviour whatever its definition says. Others fall to the
    // scripts when the default is empty, already current, in the list above, or a guard post given
    // up by flag. A default of behaviour 8 is in the list and so ends in the scripts.
    if (chr->squad) mask = aiBit(AIB_SQUAD_A);
    else if (!mask || mask == aiCurrent(chr) || wordIn(mask, DEFAULT_TO_SCRIPTS_LO, DEFAULT_TO_SCRIPTS_HI) ||
             ((mask & aiBit(AIB_GUARD_POST)) && (chr->flags3 & FLAGS3_GUARD_TO_SCRIPTS)))
        mask = aiBit(AIB_RUN_SCRIPTS);
    if (mask == aiCurrent(chr)) return;
    // The definition's own behaviour is entered with its parameters, such as its pad. A substitute
    // has none there and is set by its bare word.
    if (mask & defMask) aiEnterDefaultBehaviour(chr->obj.get());
    else aiSetBehaviour(chr, static_cast<u32>(mask), static_cast<u32>(mask >> 32));
}

void aiReturnToSavedBehaviour(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // A character leaving the use of an object may have slowed down for it; its requested speed is
    // brought up to at least walking.
    if (aiCurrentIn(chr, OBJECT_USE_LO, OBJECT_USE_HI) && aiRequestedSpeed(chr) < chr->walkSpeed)
        aiRequestedSpeed(chr) = chr->walkSpeed;
    const u64 saved = aiWord(chr->savedBehaviour);
    // With nothing saved, or only the hand-over to the scripts, the default takes over and the
    // saved words and step are cleared.
    if (!saved || saved == aiBit(AIB_TO_SCRIPTS)) {
        aiReturnToDefaultBehaviour(chr);
        chr->savedBehaviour[0] = chr->savedBehaviour[1] = 0;
        chr->savedStep = 0;
        return;
    }
    // The second test is true only for a single bit, because subtracting 1 flips the lowest set
    // bit and those below it. 0x2000 & 0x1fff is 0, so the step is kept; 0x2100 & 0x20ff is
    // 0x2000, so that pair starts without its step.
    bool withStep = wordIn(saved, RESUME_WITH_STEP_LO, RESUME_WITH_STEP_HI) && !(saved & (saved - 1));
    if (saved == aiBit(AIB_RUN_SCRIPTS)) {
        ModelInstance* in = object->model.get();
        // Must be tested before the speed is written below. The exact comparison works for a speed
        // set from the same constant, and it limits the patrol walk to characters already walking
        // at that pace.
        if (animIsPlaying(object, ANIM_WALK) && !animIsBlending(in) && aiRequestedSpeed(chr) == 1.4f &&
            (chr->kind & PATROL_KINDS))
            animPlay(object, ANIM_PATROL_WALK, 0.25f, 1.0f);
        aiRequestedSpeed(chr) = 1.4f;
        withStep = true;
    }
    aiSetBehaviour(chr, chr->savedBehaviour[0], chr->savedBehaviour[1]);
    // aiBehaviourSwitch turns initialStep into the current step when the change takes place.
    if (withStep) chr->initialStep = chr->savedStep;
    // Tells aiBehaviourSwitch to keep the route and to send AIMSG_RESUMED instead of
    // AIMSG_ENTERED.
    chr->flags3 |= AI_FLAGS3_RESUME;
}

void aiEnterDefaultBehaviour(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    const ChrSpawnDef* def = chr ? defOf(chr) : nullptr;
    if (!def) return;
    // The word is compared whole below, so a default that combines two behaviours goes to the
    // plain switch at the end, without parameters.
    const u64 mask = aiWord(def->w[DEF_BEHAVIOUR_LO] & ~DEFAULT_START_MARK, def->w[DEF_BEHAVIOUR_HI]);
    if (mask == aiBit(AIB_TAKE_COVER)) {
        aiTakeCover(object, padFindIndexById(def->i(DEF_PARAM)));
    } else if (mask == aiBit(AIB_COVER_FIGHT)) {
        aiEnterCover(object, padFindIndexById(def->i(DEF_PAD)));
    } else if (mask == aiBit(AIB_GUARD_POST)) {
        // A post pad of -1 means that none is given, and the definition's general pad serves
        // instead.
        const i32 post = def->i(DEF_POST_PAD) != -1 ? def->i(DEF_POST_PAD) : def->i(DEF_PAD);
        aiGuardPost(object, padFindIndexById(post));
    } else if (mask == aiBit(AIB_INVESTIGATE)) {
        // Kind 0 has no remembered place, so the character investigates where it stands.
        if (chr->targetKind == 0) {
            chr->targetPad = chr->curPad;
            std::memcpy(chr->targetPos, object->position, sizeof chr->targetPos);
        }
        aiStartInvestigate(object, chr->targetPad, chr->targetPos, def->w[DEF_PARAM], chr->targetKind == 1 ? 5 : 3);
    } else {
        aiSetBehaviour(chr, static_cast<u32>(mask), static_cast<u32>(mask >> 32));
    }
}

void aiReactToObject(PropRecord* object, PropRecord* other) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !other) return;
    aiNoticeObject(object, other);
    // Any answer but 0 means that the handler has dealt with the object itself, and the target
    // stays as it is.
    if (aiSendMessage(object, AIMSG_TARGET_NOTICED, other, 0) != 0) return;
    if (!chrRecordOf(other)) return;
    PropRecord* chosen = aiChooseTarget(object, other, 3);
    // If the choice brings no new target, the character reacts only when the disturber is its
    // present target. With target A, a disturbance by B is dropped when A is chosen again; when B
    // is chosen, B becomes the target. Either way the target is not null below.
    if (!chosen || chosen == chr->target.get()) {
        if (other != chr->target.get()) return;
    } else {
        chr->target = chosen;
    }
    PropRecord* target = chr->target.get();
    const ChrRecord* tc = chrRecordOf(target);
    // The character's own pad stands in when the target has no valid one.
    i32 pad = chr->curPad;
    if (tc && tc->curPad >= 0) pad = tc->curPad;
    chr->destPad = pad;
    aiRouteResetState(chr);
    aiStartInvestigate(object, pad, target->position, INVESTIGATE_STEP, 5);
    // Marks the stored place as one to go by, so aiUpdateTargetMemory lets it stand while the
    // target isn't sensed.
    chr->targetKind = 1;
}

// The shot arrives as its damage record: the attacker is the shooter, the hit part the
// projectile type.
i32 aiOnShot(PropRecord* object, i32, void* shot) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !shot) return 0;
    DamageRecord* d = static_cast<DamageRecord*>(shot);
    PropRecord* shooter = d->attacker.get();
    const i32 projType = d->projType;
    // Taken when the shooter is unknown, isn't a character or is already the target: the shot is
    // then made known as an event at the character.
    if (!shooter || !chrRecordOf(shooter) || chr->target.get() == shooter) {
        aiPostEvent(object, EVENT_SHOT_NEAR, aiEventRadius());
        if (chr->presenceEvent >= 0)
            eventSetSource(static_cast<u32>(chr->presenceEvent), projType, shooter ? shooter->handle : 0);
        // A gun turret that hits a fighter becomes its target.
        const u32* ext = shooter && (shooter->type & PROP_TYPE_TURRET) ? static_cast<const u32*>(shooter->ext.get()) : nullptr;
        if (ext && (ext[0] & 1) && !chrIsCivilian(object)) {
            chr->target = shooter;
            aiSetBehaviourBit(chr, AIB_FIGHT);
        }
    }
    // Stands before the exits for fire and hurt, so the attack is reported whatever the shot does
    // to the victim.
    aiReportAttackByPlayer(d);
    const ChrSpawnDef* def = defOf(chr);
    const bool fireproofDef = def && (def->w[DEF_FLAGS_A] & DEF_FIREPROOF);
    // True only for a body that burns without yet being in the fire behaviour. A fireproof body
    // blocks this way of catching fire but not an incendiary shot; the definition's fireproof flag
    // blocks both.
    const bool alight = !aiBehaviourIs(chr, AIB_ON_FIRE) && !chrBodyHasFlag(chr->body, BODY_FIREPROOF) &&
                        (fxFlags(chr) & FX_FLAG_BURNING);
    if (!fireproofDef && (alight || incendiary(projType))) {
        if (shooter) chr->target = shooter;
        // The flag decides how aiOnFireUpdate ends: with SET_ALIGHT alone when the burning effect
        // is gone, with INCENDIARY once timers[0] passes 10 seconds.
        chr->flags1 |= alight ? FLAGS1_SET_ALIGHT : FLAGS1_INCENDIARY;
        aiSetBehaviourBit(chr, AIB_ON_FIRE);
        return 0;
    }
    // The same bit that aiScareRemark sets on a scared civilian.
    if (chrIsCivilian(object)) chr->flags1 |= FLAGS1_CIVILIAN_SHOT;
    if (chr->kind & KINDS_NO_HURT) return 0;
    // An answer of -1 from the handler cancels both the flinch and the turn to the shooter.
    if (aiSendMessage(object, AIMSG_HURT, shot, 0) == -1) return 0;
    // A negative flinch value normally forbids the reaction, but projectile types 1, 48 and 50 get
    // through: at -1, type 3 shows nothing and type 48 does.
    const bool flinchAllowed = *aiFlinchValue(chr) >= 0.0f || projType == 1 || projType == 48 || projType == 50 ||
                               g_aiFlinchOption == 1;
    // A turn animation in progress is left to finish and isn't replaced by the hit reaction.
    if (!animHasFlags(object, ANIM_TURNS, 0) && flinchAllowed) animPlayHitReaction(object, aiHitSideOf(object, d), d);
    // The pending behaviour is tested too, so a character about to enter one of these isn't pulled
    // away to investigate.
    const bool busy = aiCurrentIn(chr, SHOT_REACTS_NOT_LO, SHOT_REACTS_NOT_HI) ||
                      (chr->pendingBehaviour[0] & SHOT_REACTS_NOT_LO) || (chr->pendingBehaviour[1] & SHOT_REACTS_NOT_HI);
    if (!busy && shooter) aiReactToObject(object, shooter);
    return 0;
}

// The top six bits of step are kept and the rest becomes 6: 0x50000002 turns into 0x50000006. A
// plain assignment of 6 would lose whatever those upper bits hold.
void aiApproachSeat(PropRecord* object, PropRecord*) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // No sit-down is chosen yet: the seated behaviour goes on with its sub-step 6.
    chr->step = (chr->step & 0xfc000000u) | 6;
    aiWorkWords(chr)[0] = 1;
    aiWorkWords(chr)[1] = 0;
}
