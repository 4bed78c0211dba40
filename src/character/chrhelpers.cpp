// Small services of the character core shared by many callers.
#include "character/chrrecord.h"

#include "camera/camera.h"
#include "character/chrleadanim.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/rand.h"
#include "enemy/aichr.h"
#include "character/damage.h"
#include "game/game.h"
#include "hud/hud.h"
#include "hud/hudchr.h"
#include "lv/lvdesc.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "player/player.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/pad.h"
#include "anim/anim.h"

#include <cmath>

// Independent services over a character's record, with no state of their own. Entries that write
// to the record themselves first resolve the prop with chrRecordOf and do nothing when it has
// none. chrUpdateSteeringHold gathers its tests in steeringMayHold and stores the answer as one
// flag bit, while chrPlayerNearPost picks its target through aiChooseTarget. chrViewBoneMatrix
// finds a bone and leaves the matrix product to chrBoneWorldMatrix. The ribbon code draws from
// plain arrays and needs no character, and the closing entries mostly forward to the AI.
void chrSetMoveMode(PropRecord* object, u32 mode) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    u32& m = chr->moveMode;
    switch (mode) {
    // Forwards, standing and backwards exclude one another, so each clears the other two. Only
    // forwards also drops EXTRA, which therefore survives a change to standing or backwards.
    case CHR_MOVE_FORWARDS: m = (m & ~(CHR_MOVE_EXTRA | CHR_MOVE_STANDING | CHR_MOVE_BACKWARDS)) | CHR_MOVE_FORWARDS; break;
    case CHR_MOVE_EXTRA: m |= CHR_MOVE_EXTRA; break;
    case CHR_MOVE_STANDING: m = (m & ~(CHR_MOVE_FORWARDS | CHR_MOVE_BACKWARDS)) | CHR_MOVE_STANDING; break;
    // Dying replaces falling but leaves the direction bits as they are, and no mode here clears it
    // again.
    case CHR_MOVE_DYING: m = (m & ~CHR_MOVE_FALLING) | CHR_MOVE_DYING; break;
    case CHR_MOVE_BACKWARDS: m = (m & ~(CHR_MOVE_FORWARDS | CHR_MOVE_STANDING)) | CHR_MOVE_BACKWARDS; break;
    default: break;
    }
}

void chrClearBehaviourFlags(PropRecord* object, u32, u32, u32 oldLo, u32) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // Bit 7 of the old word picks one of two further clears: bit 7 of flags1 when it was set, bit
    // 22 of flags2 when it was not.
    const bool fromBit7 = oldLo & 0x80;
    chr->flags1 &= ~0x1101002u;
    if (fromBit7) chr->flags1 &= ~0x80u;
    // This mask lists what stays. Bits 0, 8, 9, 16, 19, 24 and 31 go; bit 2, which steeringMayHold
    // tests, is kept.
    chr->flags2 &= 0x7ef6fcfeu;
    if (!fromBit7) chr->flags2 &= ~0x400000u;
    // Bits 1, 2 and 9 go. Bit 0, the steering hold, is left for chrUpdateSteeringHold to decide.
    chr->flags3 &= ~0x206u;
}

void chrStopLoopSound(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    // Handle 0 counts as a playing sound; only negative values mean none. Storing -1 afterwards
    // makes a second call harmless.
    if (!chr || chr->loopSound < 0) return;
    soundStop(chr->loopSound);
    chr->loopSound = -1;
}

// ---- Steering hold ------------------------------------------------------------------------------
namespace {
constexpr u32 FLAGS3_STEERING_HELD = 0x1;
constexpr u32 PAD_BYTE_NO_HOLD = 0x2;

bool padAllowsHold(i32 number) {
    // Having no pad, or a number without a record, does not forbid the hold; only a pad that
    // carries the flag does.
    if (number < 0) return true;
    const PadRecord* pad = padGetByNumber(number);
    return !pad || !(pad->flags & PAD_BYTE_NO_HOLD);
}

// Every test only reads: the record's own words go first, the pad and map-box look-ups after.
bool steeringMayHold(PropRecord* object, const ChrRecord* chr) {
    if (object->viewMask & 0xffff) return false;
    if (chr->behaviour[0] & ((1u << 3) | (1u << 8))) return false;
    if ((chr->flags1 & (1u << 20)) || (chr->flags2 & (1u << 2)) || (chr->moveMode & CHR_MOVE_DYING)) return false;
    if (hudPointNearPlayer(object->position)) return false;
    if (!padAllowsHold(chr->curPad) || !padAllowsHold(chr->nextPad)) return false;
    if (const PropRecord* under = static_cast<const PropRecord*>(chr->floorExtra.get()))
        if ((under->prevFrameFlags & 2) || (under->frameFlags & 2)) return false;
    // The shift binds before the mask, so this tests bit 50 of the 64-bit flag word. Without a
    // model or a loaded animation the word is 0 and the hold is allowed.
    return !(chrLeadingAnimFlags(object) >> 32 & 0x40000);
}
}  // namespace

void chrUpdateSteeringHold(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // The bit is set or cleared on each call, so it never outlasts its conditions by more than one
    // update. While it is set, the room code in chrlook.cpp walks to the eyes from the current pad
    // instead of from the last eye point.
    if (steeringMayHold(object, chr)) chr->flags3 |= FLAGS3_STEERING_HELD;
    else chr->flags3 &= ~FLAGS3_STEERING_HELD;
}

// ---- Damage accumulation, reaction delay, target choice -------------------------------------------
namespace {
constexpr i32 LEVEL_NO_DRUG_LEVEL = 63;
constexpr i32 TEXT_DRUGGED = 221;
constexpr i32 SKILL_AI_DELAY = 28;  // the AI delay factor among the skill factors
}  // namespace

void chrAccumulateDamage(DamageRecord* damage) {
    if (!damage) return;
    PropRecord* victim = damage->victim.get();
    ChrRecord* chr = chrRecordOf(victim);
    if (!chr) return;
    const bool player = chrIsPlayer(chr);
    // Must come before the level is written below: the notice depends on the player's level still
    // being about zero.
    if (player && std::fabs(chr->drugLevel) < 0.0001f) hudAddNotice(0, 2, textGet(TEXT_DRUGGED), 0.0f);
    if (PlayerRecord* record = player ? playerGet(chr->slot) : nullptr) record->drugHitWord = 0;
    // Other characters add up the amounts of successive hits. A player's level is set to a fixed
    // 0.0002 whatever the amount, just above the 0.0001 tested above, so the notice does not
    // repeat while that level stands. On level 63 it stays 0.
    if (!player) chr->drugLevel += damage->amount;
    else chr->drugLevel = g_gameSetupCurrent.level == LEVEL_NO_DRUG_LEVEL ? 0.0f : 0.0002f;
    chr->drugKind = static_cast<u32>(damage->originType);
    chr->drugSource = damage->attacker ? damage->attacker->handle : 0;
}

f32 chrRandomDelay(PropRecord*) {
    const f32 m = g_skillTuning.factor[SKILL_AI_DELAY];
    const u32 r = randNext();
    // Spreads the delay over the upper half of the factor: with m = 2, r = 0 gives 1.0 and r =
    // 2147483648 gives 1.5.
    const f32 delay = static_cast<f32>(m / 2.0 + m / 2.0 * (static_cast<f64>(r) / 4294967296.0));
    // The top values of r would round up to the whole factor: the delay stays below it.
    return delay < m ? delay : std::nextafter(m, 0.0f);
}

PropRecord* aiChooseTarget(PropRecord* object, PropRecord* fallback, i32) {
    const ChrRecord* chr = chrRecordOf(object);
    const ChrSpawnDef* def = chr ? static_cast<const ChrSpawnDef*>(chr->def.get()) : nullptr;
    // A chooser in the spawn definition overrides both the game mode and the fallback. Word 25
    // must hold the address of a function of exactly this type, as it is called unchecked.
    if (def && def->w[25]) {
        typedef PropRecord* (*ChooserFn)(PropRecord*);
        return reinterpret_cast<ChooserFn>(static_cast<uptr>(def->w[25]))(object);
    }
    if (g_gameSetupCurrent.gameMode != 2) return fallback;
    return aiChooseStoryTarget(object, fallback, 0);
}

i32 chrPlayerNearPost(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    // This definition bit answers yes without looking at any player, and leaves the target alone.
    if (def && (def->w[15] & (1u << 22))) return 1;
    for (i32 i = 0; i < g_gameSetupCurrent.playerCount; ++i) {
        // Players occupy the first playerCount character records, so the index serves for both.
        const ChrRecord* p = &chrRecords()[i];
        PropRecord* po = p->obj.get();
        if (!po) continue;
        // Sharing the home pad also sets the target; mere closeness below does not. The -1 test
        // stops two unset pads from matching.
        if (chr->homePad != -1 && p->curPad == chr->homePad) {
            chr->target = aiChooseTarget(object, po, 4);
            return 1;
        }
        const f32 dx = po->position[0] - object->position[0], dy = po->position[1] - object->position[1],
                  dz = po->position[2] - object->position[2];
        // Within 4 units, compared squared: offsets of 2, 2 and 2 give 12 and count, 4 along one
        // axis gives 16 and does not.
        if (dx * dx + dy * dy + dz * dz < 16.0f) return 1;
    }
    return 0;
}

// ---- View bone ----
namespace {
constexpr i32 SKELETON_NAMED_FIRST_WORD = 3;  // named bones fill record words 3..25
constexpr i32 SKELETON_VIEW_BONE_WORD = 21;
}  // namespace
//----------------------------------------------------------------------------------
void chrBoneWorldMatrix(const f32* pos, f32 yaw, const Matrix4* bone, i32 skeletonType, Matrix4* out) {
    // Yaw is in radians. The order is fixed, since matrix products do not commute: placement, then
    // the quarter turn about X for skeleton type 10, then the bone.
    mtxTranslationRotY(out, pos[0], pos[1], pos[2], yaw);
    if (skeletonType == 10) {
        Matrix4 x;
        mtxRotationX(&x, -1.5707964f);
        mtxPreMul(out, &x);
    }
    mtxPreMul(out, bone);
}

void chrViewBoneMatrix(PropRecord* object, const f32* pos, Matrix4* out) {
    // On this and the next early return the output matrix is left untouched, so the caller must
    // not rely on it being filled.
    if (!object || !(object->viewMask & 0xffff)) return;
    const ModelInstance* in = object->model.get();
    const SkeletonRecord* sk = in ? in->skeleton.get() : nullptr;
    if (!sk || !in->boneMatrices) return;
    // Word 21 less the first named word 3 gives entry 18, which holds an index into the bone
    // matrices.
    const u32 slot = sk->namedBones[SKELETON_VIEW_BONE_WORD - SKELETON_NAMED_FIRST_WORD];
    const Matrix4* bone = reinterpret_cast<const Matrix4*>(in->boneMatrices.get()) + slot;
    const i32 type = in->skeletonRow ? in->skeletonRow->skeletonType : 0;
    chrBoneWorldMatrix(pos ? pos : object->position, object->yaw * 0.017453292f, bone, type, out);
}

// ---- Ribbon ------------------------------------------------------------------------------------------
namespace {
constexpr i32 RIBBON_PRIMITIVE = 2;
constexpr i32 RIBBON_FORMAT = 0x92;

Vector3 sub(const f32* a, const f32* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
f32 len2(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
}  // namespace

// Emits two vertices per point, pushed apart at right angles to both the path and the view. Points
// holds 3 * count floats; factors holds count floats or is null.
void chrDrawRibbon(f32 halfWidth, const f32* points, const f32* factors, i32 count, i32 texture, u32 colour,
                   i32 fadeMode) {
    // A strip needs two points: fewer would read outside the list.
    if (!points || count < 2) return;
    const Vector3 view = currentCamera ? currentCamera->lookDirection : Vector3{0.0f, 0.0f, 1.0f};
    dlBegin(RIBBON_PRIMITIVE, RIBBON_FORMAT, 0, 2 * count, texture);
    f32 t = 1.0f;
    // Dividing by count means t stops short of 0: four points get 1, 0.75, 0.5 and 0.25. Mode 2
    // then yields 0 to 0.75, mode 3 yields 0, 0.5, 1, 0.5.
    const f32 step = 1.0f / static_cast<f32>(count);
    for (i32 i = 0; i < count; ++i, t -= step) {
        f32 a = static_cast<f32>(colour >> 24);
        if (factors) a *= factors[i];
        f32 alpha;
        switch (fadeMode) {
        case 1: alpha = a; break;
        case 2: alpha = (1.0f - t) * a; break;
        case 3: alpha = (1.0f - std::fabs(2.0f * t - 1.0f)) * a; break;
        case 4: alpha = std::fabs(2.0f * t - 1.0f) * a; break;
        default: alpha = t * a; break;
        }
        // The mask wraps instead of clamping, so factors must stay within 0 to 1: 255 * 1.5 = 382
        // would come out as 126.
        const u32 vertexColour = (static_cast<u32>(static_cast<i32>(alpha)) & 0xff) << 24 | (colour & 0xffffff);
        const f32* p = points + 3 * i;
        // The end points have one neighbour, so their single segment serves as both incoming and
        // outgoing direction.
        const Vector3 d0 = i == 0 ? sub(points + 3, points) : sub(p, p - 3);
        const Vector3 d1 = i == count - 1 ? sub(p, p - 3) : sub(p + 3, p);
        Vector3 tan = d0;
        const f32 l0 = len2(d0);
        if (l0 >= 1e-6f) {
            // r is the length ratio of the two segments, which makes the shorter one weigh more.
            // With d0 = (1, 0, 0) and d1 = (0, 0, 4), r is 4 and the tangent (4, 0, 1).
            const f32 r = std::sqrt(len2(d1) / l0);
            if (r > 0.0f) tan = {r * d0.x + d1.x / r, r * d0.y + d1.y / r, r * d0.z + d1.z / r};
            else tan = d1;
        }
        if (len2(tan) > 1e-7f) {
            const f32 k = 1.0f / std::sqrt(len2(tan));
            tan = {tan.x * k, tan.y * k, tan.z * k};
        }
        Vector3 side = {tan.y * view.z - tan.z * view.y, tan.z * view.x - tan.x * view.z, tan.x * view.y - tan.y * view.x};
        // When the path runs along the view the cross product nearly vanishes; it is then left
        // unscaled, avoiding a division by almost zero.
        if (len2(side) > 1e-6f) {
            const f32 k = halfWidth / std::sqrt(len2(side));
            side = {side.x * k, side.y * k, side.z * k};
        }
        const f32 left[3] = {p[0] + side.x, p[1] + side.y, p[2] + side.z};
        const f32 right[3] = {p[0] - side.x, p[1] - side.y, p[2] - side.z};
        dlVertexPos3fv(left);
        dlVertexColour(vertexColour);
        dlVertexUv(0.0f, 0.0f);
        dlVertexPos3fv(right);
        dlVertexColour(vertexColour);
        dlVertexUv(0.0f, 1.0f);
    }
    dlEnd();
}

f32 vavScaleU(i32 texture, f32 x) {
    const i32 w = dlGetTextureWidth(texture);
    // A width of 0 yields 0 instead of a division by zero; otherwise 64 on a 256 wide texture
    // gives 0.25.
    return w ? x / static_cast<f32>(w) : 0.0f;
}
f32 vavScaleV(i32 texture, f32 y) {
    const i32 h = dlGetTextureHeight(texture);
    return h ? y / static_cast<f32>(h) : 0.0f;
}

// ---- Forwarding entries ---------------------------------------------------------------------------
i32 chrSenseTarget(PropRecord* object, u32 flags) { return aiSenseCurrentTarget(object, flags); }
i32 chrOnShot(PropRecord* object, i32 hand, void* shot) { return aiOnShot(object, hand, shot); }
void chrLocomotionAnim(PropRecord* object) { aiLocomotionAnim(object); }
void chrEarlyLevelTick() { aiGlobalTick(); }
void chrChooseDeathAnim(PropRecord* object, DamageRecord* damage) { chrPlayDeathAnim(object, damage); }
void chrDeadHook(PropRecord*) {}
void chrLevelStartHook() {}
