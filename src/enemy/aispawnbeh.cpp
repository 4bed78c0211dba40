// The first frame after spawning (behaviour 3): the character takes its definition and starts
// active or dormant as the definition says. The hand-over to the scripts, standing down and
// burning (behaviours 9, 15, 16) are not built yet: their updates do nothing.
#include "enemy/aiint.h"

#include "enemy/aipopulation.h"
#include "lv/lvdesc.h"
#include "player/player.h"
#include "props/prop.h"
#include "vm/vmconvstandin.h"
#include "world/pad.h"

namespace {
constexpr u32 DEFAULT_START_MARK = 0x800;
constexpr u32 FLAGS1_STARTS_PURSUING = 0x4000;
constexpr i32 DEF_FLAGS = 1, DEF_FLAGS_A = 60 / 4;
}  // namespace

void aiSpawnFirstFrame(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->pendingBehaviour[0] = chr->behaviour[0];
    chr->pendingBehaviour[1] = chr->behaviour[1];
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    if (def) {
        if (!chr->target) {
            PlayerRecord* p = playerGetPrimary();
            chr->target = aiChooseTarget(object, p ? p->chrProp.get() : nullptr, 0);
        }
        if (!lvEntryEnabled(def->w[DEF_FLAGS])) {
            aiActiveAdd(chr);
            chrRemove(object);
            return;
        }
    }
    chrApplyDef(chr);  // the default behaviour becomes current, step 0
    const bool pursues = chr->flags1 & FLAGS1_STARTS_PURSUING;
    if (pursues) {
        chr->flags1 = (chr->flags1 & ~0x40000000u) | 0x800;
        chr->behaviour[0] = static_cast<u32>(aiBit(AIB_PURSUE)) | DEFAULT_START_MARK;
        chr->behaviour[1] = 0;
    }
    const bool active = chr->behaviour[0] & DEFAULT_START_MARK;
    chr->behaviour[0] &= ~DEFAULT_START_MARK;
    bool dormant = false;
    if (!active && !(def && vmIsReservedTag(def->w[0]))) {
        // Dormant until something wakes it: the default waits as the saved behaviour.
        chr->savedBehaviour[0] = chr->behaviour[0];
        chr->savedBehaviour[1] = chr->behaviour[1];
        const AiBehaviourMask d = aiMask(AIB_DORMANT);
        chr->behaviour[0] = chr->pendingBehaviour[0] = d.lo;
        chr->behaviour[1] = chr->pendingBehaviour[1] = d.hi;
        chr->flags1 |= AI_FLAGS1_DORMANT;
        dormant = true;
    } else {
        chr->savedBehaviour[0] = chr->savedBehaviour[1] = 0;
        chr->pendingBehaviour[0] = chr->behaviour[0];
        chr->pendingBehaviour[1] = chr->behaviour[1];
        const AiBehaviourMask s = aiMask(AIB_SPAWNED);
        chr->behaviour[0] = s.lo;
        chr->behaviour[1] = s.hi;
    }
    chrSetMoveMode(object, CHR_MOVE_FORWARDS);
    object->health = object->maxHealth = chrBodyGetHealth(chr->body);
    if (const PadRecord* home = chr->spawnPad >= 0 ? padGetByNumber(chr->spawnPad) : nullptr) {
        object->position[0] = home->x, object->position[1] = home->y, object->position[2] = home->z;
        object->yaw = object->yaw2 = home->angle;
    }
    chrUpdateRoom(object, 1);
    chrProbeFloor(object);
    if (chr->floorHeight > -1.0e37f && chr->floorHeight < 1.0e37f) object->position[1] = chr->floorHeight;
    std::memcpy(chr->lastPos, object->position, sizeof chr->lastPos);
    if (def && (def->w[DEF_FLAGS_A] & 0x4000) && chr->target) chrTurnToTarget(object, 1);
    chr->prevBehaviour[0] = chr->prevBehaviour[1] = 0;
    if (chr->step) chr->stepTime = 0.0f;
    chr->step = chr->prevStep = chr->savedStep = 0;
    chrUpdateRoom(object, 1);
    chr->flags1 &= ~0x100u;
    if (!dormant) aiActiveAdd(chr);
    // The default's entry, with its parameters, starts the real behaviour on the next frame; a
    // character that starts pursuing keeps that.
    if (!dormant && !pursues) aiEnterDefaultBehaviour(object);
    aiSendMessage(object, AIMSG_SPAWNED, nullptr, 0);
}
void aiGoToScripts(PropRecord*) {}
void aiStandDownUpdate(PropRecord*) {}
void aiOnFireUpdate(PropRecord*) {}
