// Reporting by radio (behaviour 30): the guard turns towards what he found, talks to the alarm
// of his zone with the radio at his ear, and then goes back to what he was doing or pursues.
#include "enemy/aicombat.h"

#include "anim/anim.h"
#include "anim/gunpose.h"
#include "character/chrwalk.h"
#include "core/mathutil.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aisense.h"
#include "enemy/q7alarm.h"
#include "props/prop.h"

#include <cmath>

namespace {

constexpr i32 ANIM_RADIO_START = 469, ANIM_RADIO_END = 470, ANIM_RADIO_LOOP = 471;
constexpr u32 DEF_USES_INTERCOM = 0x10;      // the definition's flag byte at 60
constexpr i32 DEF_FLAGS_WORD = 60 / 4, DEF_SWITCH_WORD = 96 / 4;
constexpr u32 RADIO_RETURNS = 0x1;
constexpr i32 SLOTS = 64;
constexpr f32 TURN_FIRST_SQ = 16.0f;

// One entry per character slot, filled by the handler when the behaviour is entered and read by
// each later update. The facing is worked out in step 0 and used in step 1.
struct RadioState {
    i32 zone;      // index of the alarm zone reported to
    u32 flags;     // bit 0: back to the saved behaviour afterwards
    u32 kind;      // what is reported
    f32 facing;    // degrees, -1 nothing to face
};
RadioState s_radio[SLOTS];

// A slot outside 0 to 63 gets one shared spare that is reset on each call. What the handler stores
// there does not last until the update, which then sees zone -1 and no return flag, so such a
// report ends in pursuit.
RadioState* radioOf(const ChrRecord* chr) {
    static RadioState spare;
    if (chr->slot < 0 || chr->slot >= SLOTS) {
        spare = {-1, 0, 0, -1.0f};
        return &spare;
    }
    return &s_radio[chr->slot];
}

void end(PropRecord* object, ChrRecord* chr, const RadioState* r) {
    if (r->flags & RADIO_RETURNS) aiReturnToSavedBehaviour(object);
    else aiSetBehaviourBit(chr, AIB_PURSUE);
}

}  // namespace

i32 aiRadioHandler(PropRecord* object, i32 code, void*, i32) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    if (code == AIMSG_ENTERED) {
        RadioState* r = radioOf(chr);
        // The three pending parameters are zone, flags and kind, in that order, and only the low
        // byte of the flags is kept.
        r->zone = static_cast<i32>(chr->pendingParams[0]);
        r->flags = chr->pendingParams[1] & 0xff;
        r->kind = chr->pendingParams[2];
        r->facing = -1.0f;
        return AIMSG_GO_ON;
    }
    // Step 5 ends the behaviour on the next update, without further contact and without the
    // closing animation.
    if (code == AIMSG_POSSESSION_END) aiSetBehaviourStep(chr, 5);
    return 0;
}

void aiRadioUpdate(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    RadioState* r = radioOf(chr);
    const i32 sense = chr->target ? aiSenseTarget(object, chr->target.get(), 0, nullptr) : 0;
    // Cleared on every update, so a firing permission left over from the fight does not last
    // through the report.
    chr->flags1 &= ~AI_FLAGS1_MAY_FIRE;
    if (ModelInstance* in = object->model.get()) animBlendGunPose(in, GUNPOSE_OUT, 0.25f);
    aiSetMovePoint(object, object->position);
    aiUpdateTargetMemory(object, sense);
    aiPostAlertEvent(object, aiAlertRange(), static_cast<u32>(sense));
    AlarmZone* zone = alarmGetZone(r->zone);
    switch (chr->step) {
    case 0: {
        const u32* def = static_cast<const u32*>(chr->def.get());
        // An intercom user tries his switch first. If that is accepted, pursuit is saved as the
        // behaviour to come back to and the radio steps are skipped; if not, he falls through to
        // the radio.
        if (def && (def[DEF_FLAGS_WORD] & DEF_USES_INTERCOM) &&
            aiUseSwitchById(object, static_cast<i32>(def[DEF_SWITCH_WORD]), -1)) {
            chrSetMoveSpeed(object, chr->runSpeed);
            aiSetSavedBehaviour(object, aiMask(AIB_PURSUE).lo, aiMask(AIB_PURSUE).hi, 0);
            return;
        }
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        const f32 dx = chr->targetPos[0] - object->position[0], dz = chr->targetPos[2] - object->position[2];
        // He turns first only when the remembered place is more than 4 units away on the ground
        // (16 squared); nearer than that the direction means little.
        if ((chr->targetKind == 1 || chr->targetKind == 2) && dx * dx + dz * dz > TURN_FIRST_SQ) {
            // Degrees from +z towards +x, wrapped to 0 to 360: with dx = -5 and dz = 0 the arc
            // tangent gives -90, which becomes 270.
            f32 a = std::atan2(dx, dz) * (180.0f / 3.14159265f);
            if (a < 0.0f) a += 360.0f;
            r->facing = a;
            aiSetBehaviourStep(chr, 1);
        } else {
            r->facing = -1.0f;
            aiSetBehaviourStep(chr, 2);
        }
        break;
    }
    case 1:
        if (aiTurnToFacing(object, r->facing)) aiSetBehaviourStep(chr, 2);
        break;
    case 2:
        if (!alarmCanContact(object, zone)) {
            aiSetBehaviourStep(chr, 4);
            break;
        }
        // A level without the radio's start goes straight to the talk.
        if (animGetData(ANIM_RADIO_START) && !animIsPlaying(object, ANIM_RADIO_START)) {
            animPlay(object, ANIM_RADIO_START, 0.25f, 1.0f);
        } else if (!animGetData(ANIM_RADIO_START) || animHasFinished(object->model.get())) {
            // Reached once the start animation has finished, or at once if it has no data. The
            // first contact is made here and step 3 repeats it.
            animPlay(object, ANIM_RADIO_LOOP, 0.25f, 1.0f);
            alarmContact(object, zone);
            aiSetBehaviourStep(chr, 3);
        }
        break;
    case 3:
        // Contact is repeated on each update until it answers non-zero. If another animation
        // displaces the talking loop, the report is cut short through step 5.
        if (alarmContact(object, zone) != 0) aiSetBehaviourStep(chr, 4);
        else if (!animIsPlaying(object, ANIM_RADIO_LOOP)) aiSetBehaviourStep(chr, 5);
        break;
    case 4:
        // The closing animation follows only a running loop. When contact was refused before the
        // loop began, neither is playing and the second test moves on to step 5 in the same
        // update.
        if (animIsPlaying(object, ANIM_RADIO_LOOP)) animPlay(object, ANIM_RADIO_END, 0.0f, 3.0f);
        if (!animIsPlaying(object, ANIM_RADIO_END) || animHasFinished(object->model.get())) aiSetBehaviourStep(chr, 5);
        break;
    case 5: end(object, chr, r); break;
    default: break;
    }
}
