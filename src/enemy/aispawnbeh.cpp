// The first frame after spawning (behaviour 3): the character takes its definition and starts
// active or dormant as the definition says; the hand-over to the scripts (9), standing down
// at half speed (15) and running about on fire (16).
#include "enemy/aiint.h"

#include "anim/anim.h"
#include "character/chrwalk.h"
#include "core/rand.h"
#include "enemy/aihelpers.h"
#include "game/game.h"
#include "model/obinstance.h"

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
constexpr i32 ANIM_STAND = 54, ANIM_ON_FIRE = 588;
constexpr u32 FX_FLAG_BURNING = 0x4;
constexpr u32 FLAGS1_SET_ALIGHT = 0x2000000, FLAGS1_INCENDIARY = 0x40000;
constexpr u32 STEP_FIRE_START = 0, STEP_FIRE_CHOOSE = 1, STEP_FIRE_RUN = 2;
constexpr f32 FIRE_HIT_SECONDS = 10.0f;
constexpr i32 FIRE_SMART_ACCURACY = 6;

u32 fxFlags(const ChrRecord* chr) {
    u32 f;
    std::memcpy(&f, chr->fxBlock, sizeof f);
    return f;
}

f32 distSqTo(const PropRecord* o, const PadRecord* p) {
    const f32 dx = o->position[0] - p->x, dy = o->position[1] - p->y, dz = o->position[2] - p->z;
    return dx * dx + dy * dy + dz * dz;
}

// Where a burning character runs: its own pad; outside story games a clever body runs to its
// target or to an escape pad; a character that would stay takes a random pad of the level.
i32 fireDestination(PropRecord* object, ChrRecord* chr) {
    const i32 own = chr->curPad;
    i32 dest = own;
    if (g_gameSetupCurrent.gameMode != 2 && chr->accuracyClass < FIRE_SMART_ACCURACY) {
        const ChrRecord* tc = chrRecordOf(chr->target.get());
        if (aiEscapePadCount() == 0) {
            if (tc) dest = tc->curPad;
        } else {
            const i32 escape = aiEscapePad(0);
            const PadRecord* ep = padGetByNumber(escape);
            const bool targetBurns = tc && aiBehaviourIs(tc, AIB_ON_FIRE);
            if (!tc || targetBurns || (ep && distSqTo(object, ep) < chr->targetDistSq))
                dest = escape;
            else
                dest = tc->curPad;
        }
    }
    if (dest == own) {
        // A level without pads keeps the character where it is.
        const i32 n = padGetCount();
        if (n > 0) dest = static_cast<i32>(randNext() % static_cast<u32>(n));
    }
    return dest < 0 ? own : dest;
}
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
    // A character placed over a drop starts its fall from the pad.
    if (!aiSpawnOnLedge(object)) {
        chrProbeFloor(object);
        if (chr->floorHeight > -1.0e37f && chr->floorHeight < 1.0e37f) object->position[1] = chr->floorHeight;
    }
    std::memcpy(chr->lastPos, object->position, sizeof chr->lastPos);
    if (def && (def->w[DEF_FLAGS_A] & 0x4000) && chr->target) chrTurnToTarget(object, 1);
    chr->prevBehaviour[0] = chr->prevBehaviour[1] = 0;
    if (chr->step) chr->stepTime = 0.0f;
    chr->step = chr->prevStep = chr->savedStep = 0;
    chrUpdateRoom(object, 1);
    chr->flags1 &= ~0x100u;
    if (!dormant) aiActiveAdd(chr);
    aiPostSpawnSetup(object);
    // The default's entry, with its parameters, starts the real behaviour on the next frame; a
    // character that starts pursuing keeps that.
    if (!dormant && !pursues) aiEnterDefaultBehaviour(object);
    aiSendMessage(object, AIMSG_SPAWNED, nullptr, 0);
}
void aiGoToScripts(PropRecord* object) {
    if (ChrRecord* chr = chrRecordOf(object)) aiSetBehaviourBit(chr, AIB_RUN_SCRIPTS);
}

// Standing down: the half-speed standing service of the movement helpers.
void aiStandDownUpdate(PropRecord* object) { aiHalfSpeedAnim(object); }

void aiOnFireUpdate(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    if (!(fxFlags(chr) & FX_FLAG_BURNING) && !(chr->flags1 & FLAGS1_INCENDIARY)) {
        chrSetMoveMode(object, CHR_MOVE_FORWARDS);
        chr->flags1 &= ~FLAGS1_SET_ALIGHT;
        aiSetBehaviourBit(chr, AIB_PURSUE);
        return;
    }
    if (!animIsPlaying(object, ANIM_ON_FIRE)) animPlay(object, ANIM_ON_FIRE, 0.3f, 0.8f);
    switch (chr->step) {
    case STEP_FIRE_START: aiSetBehaviourStep(chr, STEP_FIRE_CHOOSE); break;
    case STEP_FIRE_CHOOSE:
        chr->destPad = fireDestination(object, chr);
        chrRouteReset(chr);
        aiSetBehaviourStep(chr, STEP_FIRE_RUN);
        break;
    case STEP_FIRE_RUN:
        chrSetMoveMode(object, CHR_MOVE_FORWARDS);
        aiRequestedSpeed(chr) = chr->runSpeed;
        if (aiRouteWalk(object, chr->destPad, nullptr, 0)) {
            chr->target = nullptr;
            aiSetBehaviourStep(chr, STEP_FIRE_CHOOSE);
        }
        aiLocomotionAnim(object);
        chrUpdateNearestPad(object, nullptr);
        break;
    default: chrSetMoveMode(object, CHR_MOVE_STANDING); break;
    }
    if ((chr->flags1 & FLAGS1_INCENDIARY) && chr->timers[0] > FIRE_HIT_SECONDS) aiSetBehaviourBit(chr, AIB_PURSUE);
}
