// Pursuit (behaviour 1): the character goes to where its target was last known and hands over
// to the fight once it senses the target again, or investigates the place when it arrives.
// Unsticking, holding without a route and dormancy (behaviours 5, 7, 12) are not built yet:
// their updates do nothing.
#include "enemy/aicombat.h"

#include "character/chrwalk.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aipopulation.h"
#include "enemy/aisense.h"
#include "props/prop.h"
#include "world/pad.h"

namespace {

constexpr u32 SENSE_OPTIONS = 0x87ff;
constexpr f32 SENSED_FOR = 0.2f;
constexpr u32 PAD_RESERVED = 0x40000000;
constexpr u32 FLAGS1_POSITIONING = 0x1000;
constexpr u32 FLAGS3_NEVER_GIVES_UP = 0x20;
constexpr f32 FACED = 2.0f;  // degrees

void releasePad(ChrRecord* chr) {
    if (PadRecord* p = static_cast<PadRecord*>(chr->useRecord.get())) p->flags &= ~PAD_RESERVED;
    chr->useRecord = nullptr;
}

}  // namespace

void aiPursueUpdate(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    if (chr->step == 0) {
        releasePad(chr);
        aiSetBehaviourStep(chr, 1);
    }
    i32 sense = chr->target ? aiSenseTarget(object, chr->target.get(), SENSE_OPTIONS, nullptr) : 0;
    f32& sensedFor = chr->timers[1];
    if (sense == 0) sensedFor = 0.0f;
    if (sensedFor < SENSED_FOR) sense = 0;
    if (!chr->target) {
        aiCombatRetarget(object);
        return;
    }
    if (aiUpdateTargetMemory(object, sense) && chr->targetKind != 0 && !aiTargetPadInSearchArea(object) &&
        aiPadAllowedHere(object)) {
        aiSetBehaviourBit(chr, AIB_BOUNDARY);
        return;
    }
    if (chr->targetKind != 1 && chr->targetKind != 2) {
        aiStartInvestigate(object, chr->curPad, object->position, 0x10000000, 3);
        return;
    }
    aiPostAlertEvent(object, aiAlertRange(), static_cast<u32>(sense));
    if (sense != 0) {
        chrSetMoveMode(object, CHR_MOVE_FORWARDS);
        aiSetBehaviourBit(chr, AIB_FIGHT);
        return;
    }
    if (aiDropDeadTarget(object)) return;
    chrSetMoveSpeed(object, chr->runSpeed);
    // No ambush spots are chosen yet: the pursuit goes straight to the remembered place.
    if (chr->step == 2) {
        releasePad(chr);
        aiSetBehaviourStep(chr, 1);
    }
    if (chr->step < 3) {
        chrSetMoveMode(object, CHR_MOVE_FORWARDS);
        if (aiRouteWalk(object, chr->targetPad, chr->targetPos, 0)) {
            aiSetBehaviourStep(chr, 3);
        } else if (chr->timers[0] > 0.3f && (chr->flags1 & AI_FLAGS1_STUCK)) {
            aiSetSavedBehaviour(object, aiMask(AIB_FIGHT).lo, aiMask(AIB_FIGHT).hi, 0);
            aiSetBehaviourBit(chr, AIB_UNSTICK);
        }
        return;
    }
    if (chr->flags3 & FLAGS3_NEVER_GIVES_UP) {
        aiSetBehaviourBit(chr, AIB_WAIT_BELOW);
        return;
    }
    chr->flags1 |= FLAGS1_POSITIONING;
    chrSetMoveMode(object, CHR_MOVE_STANDING);
    chrTurnToTarget(object, 0);
    if (chr->turnDiff > -FACED && chr->turnDiff < FACED) {
        const u32 stepWord = chr->targetKind == 1 ? 0x80000u : 0x88000u;
        const i32 kind = chr->targetKind;
        aiStartInvestigate(object, chr->targetPad, chr->targetPos, stepWord, 5);
        if (kind == 1) chr->targetKind = 1;
    }
}

void aiUnstickUpdate(PropRecord*) {}
void aiDormantUpdate(PropRecord*) {}
void aiNoRouteUpdate(PropRecord*) {}
