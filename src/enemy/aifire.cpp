// The firing control: a behaviour's fire request becomes a burst, the fire mode paces it in
// firing and pausing spells, and each shot of the burst goes out through the weapons module once
// the character's pose lets it shoot. Also what the guns ask of the AI about a character's shots.
#include "enemy/aigun.h"

#include "anim/anim.h"
#include "anim/gunpose.h"
#include "character/chranimids.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/aicombat.h"
#include "enemy/aiint.h"
#include "enemy/aichr.h"
#include "enemy/aisense.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"

#include <cstring>

namespace {

constexpr u32 FLAGS2_ENTERED_FIGHT = 0x1000000;  // the ranged fighter tests its own line of fire
constexpr u32 FLAGS2_SHOOT_ANY_POSE = 0x80000000u;
constexpr u8 FIRE_MODE_PACED = 0x1c;
constexpr u8 FIRE_MODE_PAUSE_FIRST = 0x10;
constexpr u8 FIRE_STATE_IDLE = 0, FIRE_STATE_FIRING = 1, FIRE_STATE_PAUSE = 2;
constexpr u32 ANIM_GUN_POSE = 0x100;

constexpr AiGunAimForTests NEUTRAL_AIM = {0, 0.0f, 1.0f, 0, 1};
AiGunAimForTests s_aim = NEUTRAL_AIM;
bool s_aimOverridden;

// The shots left of the current burst live in a spare word of the record.
i32& burstLeft(ChrRecord* chr) { return chr->tick2036; }

f32 asFloat(u32 w) {
    f32 f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

i32 volleyOf(const ChrRecord* chr) {
    const GunAiTuning* t = gunAiTuning(chr->handB.gun);
    return t && t->volleyShots > 0 ? t->volleyShots : 1;
}

// The character's pose lets it shoot: told to shoot whatever its pose; in a firing pose (its
// gun-pose layer raised, or standing in the ready or shooting stance with the gun held out); or a
// gun pose fading in that is a shooting pose.
bool poseAllowsShot(PropRecord* object, const ChrRecord* chr) {
    if (chr->flags2 & FLAGS2_SHOOT_ANY_POSE) return true;
    const ModelInstance* in = object->model.get();
    if (in && (in->gunPose.masterFlags & 0xfu) == GUNPOSE_ON) return true;
    const AnimTrack* track = animCurrentTrack(object);
    if (track && (track->animId == chranim::STND_READY || track->animId == chranim::SHOOTPOSE)) return true;
    return animGunPoseHasFlags(object, ANIM_GUN_POSE, 0) != 0;
}

// Cover fighters and characters waiting below their target test the line of fire only in the
// frame they do the costly work.
bool mayFireAtTarget(PropRecord* object, const ChrRecord* chr) {
    const bool costly = aiCurrentIn(chr, (1u << AIB_COVER_FIGHT) | (1u << AIB_WAIT_BELOW), 0);
    if (costly && chr->slot != aiRotatingSlot()) return true;
    return aiLineOfFireClear(object) != 0;
}

void setFireMode(ChrRecord* chr, i32 k, i32 mode, f32 value1, f32 value2) {
    const u8 m = static_cast<u8>(mode);
    const bool changed = chr->fire.pose[k] != m;
    chr->fire.pose[k] = m;
    std::memcpy(&chr->fire.poseValue[k][0], &value1, sizeof value1);
    std::memcpy(&chr->fire.poseValue[k][1], &value2, sizeof value2);
    if (changed && (k == 1 || chr->fire.pose[1] == 0)) aiSetFireState(&chr->fire, FIRE_STATE_IDLE);
}

}  // namespace

void aiSetFireModeA(PropRecord* object, i32 mode, f32 value1, f32 value2) {
    if (ChrRecord* chr = chrRecordOf(object)) setFireMode(chr, 0, mode, value1, value2);
}
void aiSetFireModeB(PropRecord* object, i32 mode, f32 value1, f32 value2) {
    if (ChrRecord* chr = chrRecordOf(object)) setFireMode(chr, 1, mode, value1, value2);
}

void aiFireControl(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || !chrIsLive(chr)) return;
    ChrFireOverrides* fire = &chr->fire;
    u8 mode = 1;
    u32 value1 = 0, value2 = 0;
    aiGetFireMode(object, &mode, &value1, &value2);
    gunChrHandUpdate(object, 0);
    gunChrHandUpdate(object, 1);
    i32& left = burstLeft(chr);
    if (chr->handB.gun < 0 || aiIsReloading(object)) {
        left = 0;
        aiSetFireState(fire, FIRE_STATE_IDLE);
        return;
    }

    if (chr->flags1 & AI_FLAGS1_MAY_FIRE) {
        chr->flags1 &= ~AI_FLAGS1_MAY_FIRE;
        const i32 volley = volleyOf(chr);
        left = left > 0 && left < volley ? left : volley;
    } else {
        left = 0;
    }
    if (left > 0 && !(chr->flags2 & FLAGS2_ENTERED_FIGHT) && !mayFireAtTarget(object, chr)) left = 0;

    // A paced mode fires for its first value in seconds, then pauses for its second.
    if (left > 0 && (mode & FIRE_MODE_PACED)) {
        const f32 since = static_cast<f32>(static_cast<i32>(gameLevelTicks) - fire->stateTick);
        switch (fire->state) {
        case FIRE_STATE_IDLE:
            if (mode & FIRE_MODE_PAUSE_FIRST) {
                aiSetFireState(fire, FIRE_STATE_PAUSE);
                left = 0;
            } else {
                aiSetFireState(fire, FIRE_STATE_FIRING);
            }
            break;
        case FIRE_STATE_FIRING:
            if (since >= asFloat(value1) * 60.0f) aiSetFireState(fire, FIRE_STATE_PAUSE);
            break;
        default:
            if (since < asFloat(value2) * 60.0f) left = 0;
            else aiSetFireState(fire, FIRE_STATE_FIRING);
            break;
        }
    } else {
        aiSetFireState(fire, left > 0 ? FIRE_STATE_FIRING : FIRE_STATE_IDLE);
    }
    if (left <= 0 || !poseAllowsShot(object, chr)) return;

    // A character with a weapon in each hand and a carried object shoots with its first hand.
    const i32 hand = chr->handA.gun >= 0 && chr->handA.gunProp ? 0 : 1;
    GunFireOptions options;
    gunEnemyFireOptions(hand == 1 ? 1 : 0, chr, &options);
    if (options.noHand[0]) {
        if (gunChrReload(chr, 1)) return;
        // Empty, with nothing to load: the burst is off, and the character may change weapons.
        left = 0;
        if (aiSendMessage(object, AIMSG_FIRE, nullptr, 0) == -1) return;
        gunEnsureUsable(chr);
        return;
    }
    if (!options.pressReady[0]) return;
    gunEnemyFire(object, options.pressHand[0], 0, 0);
    --left;
}

void aiWeaponUpdate(ChrRecord* chr) {
    if (chr) aiFireControl(chr->obj.get());
}

// ---- What the guns ask --------------------------------------------------------------------------

void aiGunSetAimForTests(const AiGunAimForTests* aim) {
    s_aimOverridden = aim != nullptr;
    s_aim = aim ? *aim : NEUTRAL_AIM;
}

// The shot pair of the fire block, with the burst request's kind and value as the aim model.
AiShotRecord* chrGetAimRecord(PropRecord* chrProp, u32* kind, f32* param) {
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return nullptr;
    u16 count = 0;
    f32 value = 0.0f;
    aiGetBurst(chrProp, &count, &value);
    if (s_aimOverridden) count = static_cast<u16>(s_aim.kind), value = s_aim.param;
    if (kind) *kind = count;
    if (param) *param = value;
    static_assert(sizeof(AiShotRecord) == sizeof chr->fire.lastPair);
    return reinterpret_cast<AiShotRecord*>(chr->fire.lastPair);
}

i32 aiGunCombatLevel(const ChrRecord*) { return s_aim.combatLevel; }
f32 aiGunAimQuality(const ChrRecord*) { return s_aim.aimQuality; }
i32 aiGunTargetWord(const ChrRecord*) { return s_aim.targetWord; }
i32 aiGunShotsQueued(const ChrRecord* chr) { return chr ? chr->tick2036 : 0; }
void aiGunSetAimDirection(ChrRecord*, const Vector3*) {}
