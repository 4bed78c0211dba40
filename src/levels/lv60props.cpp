// Level 60's prop set-up: the monitors hanging on ropes, the loose office objects, the office
// chair that turns back to its desk, the ceiling fan and the surgery's animated machine.
#include "levels/lvprops.h"

#include "anim/anim.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/maths.h"
#include "core/time.h"
#include "fx/psistatus.h"
#include "levels/lv60int.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playerstation.h"
#include "props/motion.h"
#include "props/prop.h"
#include "props/propaction.h"
#include "props/propbreakable.h"
#include "sound/sound.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 LOOSE_OBJECT_FLAGS = 320;   // angular drag, characters push them
constexpr u32 PROP_FLAG_DAMAGEABLE = 0x10;
constexpr u32 PROP_FLAG_ACTIVE = 0x4000000;   // updated this frame
constexpr u32 PROP_FLAG_CHAIR_IDLE = 0x4; // the chair has not turned back yet
constexpr f32 ROPE_HEALTH = 4.0f;
constexpr f32 CHAIR_HOME_YAW = 130.0f, CHAIR_LOW_Y = 7.5f;
constexpr i32 ANIM_SIT = 513, ANIM_MACHINE = 705;
constexpr i32 SOUND_CHAIR_A = 431, SOUND_CHAIR_B = 433, SOUND_FAN_TICK = 432;
constexpr u32 SOUND_ROPE = 126;

Lv60State& st() {
    static Lv60State fallback;
    Lv60State* s = lv60State();
    return s ? *s : fallback;
}

void startLoose(PropRecord* prop, f32 invMass) {
    const u32 h = motionAlloc(prop);
    if (!h) return;
    prop->motion = h;
    motionStart(h, prop, invMass, 0.005f, 0.3f, 0.02f, -1, LOOSE_OBJECT_FLAGS);
    prop->flags |= PROP_FLAG_DAMAGEABLE;
    propSetDamageHandler(prop, motionPropOnDamage);
}

// The held value of an object a power let go falls back slowly.
void tkDecay(PropRecord* prop, i32) { prop->tkStrength *= 0.995f; }

PropRecord* playerChr() {
    PlayerRecord* p = playerGet(0);
    return p ? p->chrProp.get() : nullptr;
}

void chairSeatEnded(u32) {
    if (PropRecord* me = playerChr()) animPlay(me, ANIM_SIT, 0.0f, 1.0f);
    if (PropRecord* chair = propResolveHandle(&st().chair)) lv60ChairStopNow(chair, 0.85f);
}

// A hanging monitor's reactions to a power's touch: it wobbles on its rope; once it has
// wobbled it is knocked into motion by the "MONI" row and moves as a body; the rope swings
// with it and creaks.
void monitorActions(PropRecord* prop) {
    if (!propActionBlockCreate(prop, 0.0012f, 0.0003f, 0.00003f, 0)) return;
    PropAction* wobble = propActionAdd(prop, propActionWobble);
    if (!wobble) return;
    propActionSetTriggers(wobble, 0.5f, -1.0f, 1);  // half a second at the full touch, then the knock
    PropAction* knock = propActionAdd(prop, propActionKnock);
    if (knock) {
        const u32 words[9] = {0, LV60_MONITOR_MOTION, lv60FloatBits(10000.0f), 0, 0, 0, 0, static_cast<u32>(-1), static_cast<u32>(-1)};
        std::memcpy(knock->state, words, sizeof words);
        knock->state[9] = lv60FloatBits(0.5f);
        propActionAddPrerequisite(knock, wobble);
    }
    if (PropAction* move = propActionAdd(prop, propActionMoveTo)) propActionAddPrerequisite(move, knock);
    if (PropAction* swing = propActionAdd(prop, propActionSwing)) {
        for (i32 k = 0; k < 4; ++k) swing->state[k] = static_cast<u32>(-1);
        swing->state[5] = swing->state[6] = static_cast<u32>(-1);  // its creak is the sound action's
        propActionAddPrerequisite(swing, wobble);
    }
    if (PropAction* creak = propActionAdd(prop, propActionSoundBurst)) {
        const u32 words[8] = {static_cast<u32>(-1), static_cast<u32>(-1), SOUND_ROPE, 4, lv60FloatBits(0.2f), lv60FloatBits(0.5f),
                              lv60FloatBits(0.04f), lv60FloatBits(1.0f)};
        std::memcpy(creak->state, words, sizeof words);
    }
}

}  // namespace

// A damaged rope drops its monitor: one not yet moving starts from the "MONI" row; then the
// monitor takes the damage as a breakable prop.
void lv60RopeDamage(void* damage) {
    const DamageRecord* d = static_cast<const DamageRecord*>(damage);
    PropRecord* prop = d ? d->victim.get() : nullptr;
    if (!prop) return;
    if (motionGetProp(prop->motion) != prop) {
        motionStartFromDesc(prop, LV60_MONITOR_MOTION);
        if (PropAction* knock = propActionFind(prop, propActionKnock)) knock->actionFlags |= PROP_ACTION_DONE | PROP_ACTION_FINISHED;
    }
    propBreakableOnDamage(damage);
}

f32 lv60ChairTurnDelay(const PropRecord* chair) { return chair ? chair->typeTimer : 0.0f; }

void lv60ChairStopNow(PropRecord* chair, f32 delay) {
    if (!chair) return;
    chair->flags &= ~PROP_FLAG_DAMAGEABLE;
    chair->typeTimer = delay;
    chair->health = 0.0f;
    chair->flags |= PROP_FLAG_ACTIVE;
}

void lv60ChairStop(void* damage) {
    const DamageRecord* d = static_cast<const DamageRecord*>(damage);
    lv60ChairStopNow(d ? d->victim.get() : nullptr, 0.0f);
}

void lv60ChairUse(PropRecord* chair, i32) {
    if (!chair) return;
    st().chair = chair->handle;
    const f32 at[3] = {chair->position[0] + chair->centreOffset[0] + 0.65f, chair->position[1] + chair->centreOffset[1],
                       chair->position[2] + chair->centreOffset[2] + 0.4f};
    playerEnterStation(PLAYER_MOVE_NORMAL, 8, at, 270.0f, nullptr, 0.0f, FLT_MAX, chairSeatEnded);
}

void lv60ChairTick(PropRecord* chair, i32) {
    if (!chair) return;
    chair->flags |= PROP_FLAG_ACTIVE;
    if (chair->flags & PROP_FLAG_DAMAGEABLE) {
        if (chair->tkStrength > 0.05f) lv60ChairStopNow(chair, 0.0f);
        return;
    }
    if (chair->typeTimer > 0.0f) {
        PropRecord* me = playerChr();
        if (me && animIsCurrent(me, ANIM_SIT)) chair->typeTimer -= gameTicksF / 60.0f;
        return;
    }
    if (chair->flags & PROP_FLAG_CHAIR_IDLE) {
        chair->flags &= ~PROP_FLAG_CHAIR_IDLE;
        const Vector3 at = {chair->position[0], chair->position[1], chair->position[2]};
        soundPlayVolAt(SOUND_CHAIR_A, 0.4f, &at);
        soundPlayVolAt(SOUND_CHAIR_B, 0.4f, &at);
    }
    chair->yaw = chair->yaw * 0.95f + 6.5f;
    if (std::fabs(chair->yaw - CHAIR_HOME_YAW) < 1.0f) chair->flags &= ~PROP_FLAG_ACTIVE;
}

constexpr i32 FAN_LAST_BLADE = 10;

f32 lv60FanVolume(f32 rate) {
    const f32 v = std::fabs(0.04f * rate);
    return v > 1.0f ? 1.0f : v;
}

// The fan's spin rate and angle (degrees) live in the prop's type vector; its push is the
// held value a power gives it.
void lv60FanSpin(PropRecord* fan, i32) {
    if (!fan) return;
    f32& rate = fan->typeVector[0];
    f32& angle = fan->typeVector[1];
    f32 push = fan->tkStrength;
    if (std::fabs(push) < 0.0001f && std::fabs(angle) < 0.0001f) {
        rate = angle = 0.0f;
        return;
    }
    const f32 before = angle;
    for (i32 t = 0; t < gameTicks; ++t) {
        rate *= 0.9f;
        if (angle > -10.0f) rate += 280.0f * push;
        rate -= 0.025f * angle;
        push *= 0.9f;
        angle += rate;
    }
    fan->tkStrength = push;
    if (angle >= 180.0f) {
        angle -= 360.0f;
    } else if ((before < 0.0f) != (angle < 0.0f)) {
        const Vector3 at = {fan->position[0], fan->position[1], fan->position[2]};
        soundPlayVolAt(SOUND_FAN_TICK, lv60FanVolume(rate), &at);
    }
    // The blades are the third to the tenth matrices: a model of fewer bones turns nothing.
    ModelInstance* in = fan->model.get();
    f32* bones = in && in->model && in->model->skin >= FAN_LAST_BLADE ? in->boneMatrices.get() : nullptr;
    if (bones) {
        Matrix4 turn;
        const Vector3 axis = {0.0f, 0.0f, 1.0f};
        const Vector3 pivot = {bones[12], bones[13], bones[14]};
        mtxRotationAxisAtPoint(&turn, angle * 0.017453292f, &axis, &pivot);
        for (i32 k = 2; k < FAN_LAST_BLADE; ++k) {
            Matrix4* m = reinterpret_cast<Matrix4*>(bones + 16 * k);
            mtxMul(m, m, &turn);
        }
    }
    fan->flags |= PROP_FLAG_ACTIVE;
}

void lv60PropSetup(PropRecord* prop, i32) {
    if (!prop) return;
    switch (prop->def) {
    case 558:
        propSetCallback(prop, PROP_CALLBACK_EARLY_UPDATE, propAnimFlagTick);
        animPlay(prop, ANIM_MACHINE, 0.0f, 1.0f);
        if (g_gameRunningLevel == LEVEL_MEDICAL) st().obj558 = prop->handle;
        break;
    case 564:
    case 565:
        prop->flags |= PROP_FLAG_DAMAGEABLE;
        propSetBreakPieces(prop, 0);
        propSetDamageHandler(prop, lv60RopeDamage);
        prop->health = prop->maxHealth = ROPE_HEALTH;
        monitorActions(prop);
        break;
    case 567:
        prop->flags |= PROP_FLAG_DAMAGEABLE;
        propSetDamageHandler(prop, propBreakableOnDamage);
        prop->health = prop->maxHealth = 3.0f;
        break;
    case 569:
        propSetCallback(prop, PROP_CALLBACK_AFTER_UPDATE2, tkDecay);
        prop->maxHealth = 1.0f;
        if (prop->position[1] <= CHAIR_LOW_Y) {
            prop->flags |= 0x14;
            propSetDamageHandler(prop, lv60ChairStop);
            propSetCallback(prop, PROP_CALLBACK_USE, lv60ChairUse);
            propSetCallback(prop, PROP_CALLBACK_EARLY_UPDATE, lv60ChairTick);
            prop->health = prop->maxHealth;
        } else {
            prop->yaw = CHAIR_HOME_YAW;
            prop->health = 0.0f;
        }
        break;
    case 570: propSetCallback(prop, PROP_CALLBACK_AFTER_UPDATE2, lv60FanSpin); break;
    case 575:
    case 583: startLoose(prop, 0.05f); break;
    case 584: startLoose(prop, 0.025f); break;
    case 580: propSetupMotionDefault(prop); break;
    case 582:
    case 585:
    case 586:
        if (ModelInstance* in = prop->model.get()) in->partMask = 1;
        break;
    case 587:
    case 588:
    case 589:
    case 590:
    case 591:
        prop->flags &= ~1u;
        startLoose(prop, 0.2f);
        break;
    default: break;
    }
}
