// The procedural corrections of the pose, applied to the bone matrices after the tracks and
// layers are blended: the player's twist toward the aim, lean and powers tremble, the spine
// steadying of the upper-body layer, the jaw and the head shake, hidden parts, held models,
// the uniform scale of a character, and the head turned to look at a point. The layers
// themselves live in anim/gunpose.cpp and anim/overlay.cpp.
#include "anim/animlayers.h"

#include "anim/anim.h"
#include "anim/animbones.h"
#include "anim/animgroup.h"
#include "anim/animobj.h"
#include "anim/animtrig.h"
#include "anim/overlay.h"
#include "anim/lipsync.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/maths.h"
#include "core/time.h"
#include "model/obbindpose.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "player/player.h"
#include "player/playerposeinput.h"
#include "player/playertk.h"
#include "props/body.h"
#include "props/prop.h"
#include "weapon/gunfp.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

static_assert(sizeof ANIM_NAMED_COUNTER_OF_WORD == SKELETON_NAMED_BONES);

// The named words of each named count 0..23 (every counter is below 23).
struct NamedWordsTable {
    u32 below[24];
    constexpr NamedWordsTable() : below() {
        for (i32 n = 0; n < 24; ++n) below[n] = animNamedWordsBelow(n);
    }
};
constexpr NamedWordsTable NAMED_WORDS;

constexpr f32 DEG = 0.017453292f;
constexpr f32 TWIST_MAX = 1.3962635f;          // 80 degrees
constexpr f32 BEND_DOWN = 0.2617994f, BEND_UP = 0.17453294f;  // 15 and 10 degrees per unit
constexpr f32 TWIST_KEEP = 0.84f, TREMBLE_KEEP = 0.89f;
constexpr f32 HIDDEN_SCALE = 0.01f;
constexpr u32 PROP_TYPE_HELD_MODEL = 16;
constexpr i32 HELD_MODEL_DEFS = 94;            // held models below this definition follow the pitch
constexpr i32 HELD_ROOM_FIRST_PLAYER = 252;    // a held model's room word: 252 + the holding player
constexpr i32 GROUP_POWERS_POSES = 50;
constexpr i32 MAX_PLAYERS = 4;
constexpr i32 MAX_ELAPSED_TICKS = 600;         // beyond this a smoothing has long settled
constexpr u32 ANIM_HIGH_NO_JAW = 1u << (40 - 32);  // the dominant animation keeps the jaw

// Kept here until the player record has room for them.
AnimPlayerPose s_poses[MAX_PLAYERS];

AnimPlayerPose* poseOf(const PlayerRecord* p) { return animPlayerPose(p); }

i32 elapsedTicks() { return gameTicks < 0 ? 0 : (gameTicks > MAX_ELAPSED_TICKS ? MAX_ELAPSED_TICKS : gameTicks); }

// value = target + (value - target) x keep, once per elapsed tick.
f32 ease(f32 value, f32 target, f32 keep) {
    for (i32 i = elapsedTicks(); i > 0; --i) value = target + (value - target) * keep;
    return value;
}

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

void rotateAfter(Matrix4* m, const Matrix4& r) { mtxMul(m, m, &r); }

void rotationOnly(Matrix4* m) { m->m[12] = m->m[13] = m->m[14] = 0.0f; }

Matrix4* slotMatrix(ModelInstance* in, i32 slot) {
    if (!in->boneMatrices || slot < 0 || slot >= animSkelSlotCount(in)) return nullptr;
    return reinterpret_cast<Matrix4*>(in->boneMatrices.get()) + slot;
}

// skelType: animSkelType(in), which the caller may have at hand.
[[gnu::always_inline]] inline void namedBonesOf(AnimNamedBones* out, ModelInstance* in, i32 skelType) {
    const SkeletonRecord* s = in ? in->skeleton.get() : nullptr;
    const ModelHeader* h = s ? in->model.get() : nullptr;
    Matrix4* bones = s ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    out->slots = s ? s->namedBones : nullptr;
    out->namedWords = s ? NAMED_WORDS.below[std::min(obNamedCount(skelType), 23)] : 0;
    out->slotCount = bones && h && h->skin > 0 ? static_cast<u32>(h->skin) : 0;
    out->bones = bones;
}

// animPreRotateZ and animPreScale, for the passes that take them in line.
[[gnu::always_inline]] inline void preRotateZ(Matrix4* m, f32 s, f32 c) {
#if defined(__SSE2__)
    const __m128 x = _mm_loadu_ps(m->m), y = _mm_loadu_ps(m->m + 4), cv = _mm_set1_ps(c), sv = _mm_set1_ps(s);
    _mm_storeu_ps(m->m, _mm_add_ps(_mm_mul_ps(cv, x), _mm_mul_ps(sv, y)));
    _mm_storeu_ps(m->m + 4, _mm_sub_ps(_mm_mul_ps(cv, y), _mm_mul_ps(sv, x)));
#else
    for (i32 j = 0; j < 4; ++j) {
        const f32 x = m->m[j], y = m->m[4 + j];
        m->m[j] = c * x + s * y;
        m->m[4 + j] = c * y - s * x;
    }
#endif
}

[[gnu::always_inline]] inline void preScale(Matrix4* m, f32 s) {
#if defined(__SSE2__)
    const __m128 sv = _mm_set1_ps(s);
    for (i32 k = 0; k < 12; k += 4) _mm_storeu_ps(m->m + k, _mm_mul_ps(_mm_loadu_ps(m->m + k), sv));
#else
    for (i32 k = 0; k < 12; ++k) m->m[k] *= s;
#endif
}

inline u32 hiddenPartsOf(const PropRecord* object, const ChrRecord* c) {
    if (c) return c->hiddenParts;
    if (object->type == BODY_PROP_TYPE && object->ext) {
        // A body keeps the hidden parts of the character it was in its record's word 13.
        return static_cast<const BodyRecord*>(object->ext.get())->word13;
    }
    return 0;
}

[[gnu::always_inline]] inline void hideParts(const AnimNamedBones& named, u32 hidden) {
    // The parts named by the set bits, in order.
    for (u32 bits = (hidden / SKEL_HIDDEN_FIRST_BIT) & ((1u << SKEL_HIDEABLE_PARTS) - 1); bits; bits &= bits - 1)
        if (Matrix4* m = animNamedBoneOf(named, SKEL_WORD_PARTS[__builtin_ctz(bits)])) preScale(m, HIDDEN_SCALE);
}

void heldModel(PropRecord* object, ModelInstance* in) {
    if (object->def >= HELD_MODEL_DEFS) return;
    const i32 player = object->room - HELD_ROOM_FIRST_PLAYER;
    const PlayerRecord* p = player >= 0 && player < playerGetCount() ? playerGet(player) : nullptr;
    Matrix4* m = p ? slotMatrix(in, 2) : nullptr;
    if (!m) return;
    Matrix4 r;
    mtxRotationX(&r, -(p->aimPitch * 0.3f) * DEG);
    animPreRotate(m, &r);
}

// The upper-body layer keeps the spine where the skeleton's default root orientation would
// hold it, whatever the root turns.
void steadySpine(ModelInstance* in, const AnimNamedBones& named) {
    if (animOverlayIsOff(in)) return;
    const OverlayLayer& ov = in->overlay;
    const bool m1 = ov.mask1 & 2u, m2 = ov.mask2 & 2u;
    if (!m1 && !m2) return;
    const f32 w = m1 && m2 ? ov.weight : (m1 ? (1.0f - ov.crossfadeFraction) * ov.weight : ov.crossfadeFraction * ov.weight);
    Matrix4* bone = animNamedBoneOf(named, SKEL_WORD_AIM1);
    const Matrix4* root = slotMatrix(in, animSkelBoneSlot(in, 0));
    const Matrix4* def = animSkelDefault(in, 0);
    if (!bone || !root || !def || bone == root) return;
    Matrix4 undo, onto, s;
    mtxTranspose(&undo, root);
    rotationOnly(&undo);
    undo.m[3] = undo.m[7] = undo.m[11] = 0.0f;
    undo.m[15] = 1.0f;
    mtxCopy(&onto, def);
    rotationOnly(&onto);
    mtxMul(&s, bone, &undo);
    mtxMul(&s, &s, &onto);
    if (w >= 1.0f) {
        *bone = s;
        return;
    }
    Quaternion from, to, q;
    mtxToQuat(&from, bone);
    mtxToQuat(&to, &s);
    quatSlerp(&from, &to, w, &q);
    const f32 t[3] = {bone->m[12], bone->m[13], bone->m[14]};
    quatToMtx(bone, &q);
    mtxSetTranslation(bone, t[0], t[1], t[2]);
}

void leanAndTremble(PropRecord* object, ModelInstance* in, const AnimNamedBones& named) {
    const PlayerRecord* p = object->ownerPlayer.get();
    AnimPlayerPose* s = poseOf(p);
    if (!p) return;
    const f32 lean = p->bodyLean;
    if (lean != 0.0f) {
        Matrix4 r;
        if (Matrix4* m = animNamedBoneOf(named, SKEL_WORD_LEAN1)) mtxRotationZ(&r, -0.5f * lean * DEG), rotateAfter(m, r);
        if (Matrix4* m = animNamedBoneOf(named, SKEL_WORD_AIM2)) mtxRotationZ(&r, 0.8f * lean * DEG), rotateAfter(m, r);
    }
    if (!s) return;
    s->tremble = ease(s->tremble, clampf(playerGetTrembleTarget(p), 0.0f, 1.0f), TREMBLE_KEEP);
    if (!(s->tremble > 0.0f) || animGunPoseIsOff(in) ||
        !animIsInGroup(static_cast<i32>(animGunPoseAnim(in)), GROUP_POWERS_POSES))
        return;
    s->tremblePhase += gameTicksF * 75.0f;
    s->tremblePhase = std::fmod(s->tremblePhase, 360.0f);
    if (s->tremblePhase < 0.0f) s->tremblePhase += 360.0f;
    const f32 c = std::cos(s->tremblePhase * DEG);
    const f32 a = c * 5.0f * DEG * s->tremble;
    Matrix4* sway1 = animNamedBoneOf(named, SKEL_WORD_SWAY1);
    Matrix4* sway2 = animNamedBoneOf(named, SKEL_WORD_SWAY2);
    Matrix4 r;
    if (sway2) mtxRotationX(&r, -a), rotateAfter(sway2, r);
    if (sway1) mtxRotationX(&r, a), animPreRotate(sway1, &r);
    if (sway2) mtxRotationX(&r, c * 8.0f * DEG * s->tremble), animPreRotate(sway2, &r);
}

void setPlayerHeights(const ChrRecord* c, f32 scale) {
    PlayerRecord* p = c && chrIsPlayer(c) ? playerGet(c->slot) : nullptr;
    if (!p) return;
    p->standHeight = scale * 1.8f;
    p->headMargin = scale * 0.1f;
    f32 eye = p->standHeight - p->headMargin;
    if (eye < 1.05f) eye = 1.05f;
    p->eyeHeight = p->eyeHeightTarget = eye;
}

// The jaw's turn for the character's line now; 0 when its dominant animation (track B while
// blending) keeps the jaw.
[[gnu::always_inline]] inline f32 jawAngleOf(PropRecord* object, ChrRecord* chr) {
    if (const ModelInstance* in = object->model.get()) {
        const AnimTrack& dominant = in->blendValue > 0.0f ? in->trackB : in->trackA;
        if (animLoadedFlags(static_cast<i32>(dominant.animId)) >> 32 & ANIM_HIGH_NO_JAW) return 0.0f;
    }
    return chrSpeechMouth(&chr->speech) * chr->speech.mouthScale;
}

#if defined(__SSE2__)
// Lane k of v in every lane.
template <i32 K> [[gnu::always_inline]] inline __m128 lane(__m128 v) { return _mm_shuffle_ps(v, v, K * 0x55); }

// m = r x m for mtxRotationEuler's rotation, given the sines and cosines of its three angles
// (x, y, z) in lanes 0-2. That rotation is the turn about z after the turn about x after the
// turn about y, each of which mixes two rows of m: the three are applied in turn.
[[gnu::always_inline]] inline void preRotateEuler(Matrix4* m, __m128 sn, __m128 cs) {
    __m128 r0 = _mm_loadu_ps(m->m), r1 = _mm_loadu_ps(m->m + 4), r2 = _mm_loadu_ps(m->m + 8);
    const __m128 vsy = lane<1>(sn), vcy = lane<1>(cs);
    const __m128 y0 = _mm_sub_ps(_mm_mul_ps(vcy, r0), _mm_mul_ps(vsy, r2));
    r2 = _mm_add_ps(_mm_mul_ps(vsy, r0), _mm_mul_ps(vcy, r2));
    const __m128 vsx = lane<0>(sn), vcx = lane<0>(cs);
    const __m128 x1 = _mm_add_ps(_mm_mul_ps(vcx, r1), _mm_mul_ps(vsx, r2));
    r2 = _mm_sub_ps(_mm_mul_ps(vcx, r2), _mm_mul_ps(vsx, r1));
    const __m128 vsz = lane<2>(sn), vcz = lane<2>(cs);
    r0 = _mm_add_ps(_mm_mul_ps(vcz, y0), _mm_mul_ps(vsz, x1));
    r1 = _mm_sub_ps(_mm_mul_ps(vcz, x1), _mm_mul_ps(vsz, y0));
    _mm_storeu_ps(m->m, r0), _mm_storeu_ps(m->m + 4, r1), _mm_storeu_ps(m->m + 8, r2);
}

// The jaw turned about z by its angle (when not 0), then the head by the shake of `shaker`
// (when it is above the threshold; null: no shake): the sines and cosines of the four angles
// are taken together, the head's three in lanes 0-2, the jaw's in lane 3.
[[gnu::always_inline]] inline void turnJawAndHead(Matrix4* jaw, f32 jawAngle, const ChrRecord* shaker, Matrix4* head) {
    const bool jawTurns = jaw && jawAngle != 0.0f;
    const bool shakes = head && shaker && shaker->shake[0] > 0.0001f;
    if (!jawTurns && !shakes) return;
    __m128 angles = _mm_set_ps(jawTurns ? jawAngle : 0.0f, 0.0f, 0.0f, 0.0f);
    if (shakes) {
        const f32 a = shaker->shake[0];
        const __m128 phases = _mm_set_ps(0.0f, shaker->shake[4], shaker->shake[3], shaker->shake[2]);
        // Lane 3 comes out +0 (the sine of 0 times 0) and takes the jaw's angle.
        angles = _mm_or_ps(angles, _mm_mul_ps(animtrig::sin4(phases), _mm_set_ps(0.0f, a * 0.5f, a * 0.25f, a)));
    }
    __m128 sn, cs;
    animtrig::sinCos4(angles, &sn, &cs);
    if (jawTurns) {
        const __m128 s = lane<3>(sn), c = lane<3>(cs);
        const __m128 x = _mm_loadu_ps(jaw->m), y = _mm_loadu_ps(jaw->m + 4);
        _mm_storeu_ps(jaw->m, _mm_add_ps(_mm_mul_ps(c, x), _mm_mul_ps(s, y)));
        _mm_storeu_ps(jaw->m + 4, _mm_sub_ps(_mm_mul_ps(c, y), _mm_mul_ps(s, x)));
    }
    if (shakes) preRotateEuler(head, sn, cs);
}
#else
void preRotateEuler(Matrix4* m, f32 sx, f32 cx, f32 sy, f32 cy, f32 sz, f32 cz) {
    for (i32 j = 0; j < 4; ++j) {
        const f32 a = m->m[j], b = m->m[4 + j], c = m->m[8 + j];
        const f32 y0 = cy * a - sy * c, y2 = sy * a + cy * c;
        const f32 x1 = cx * b + sx * y2, x2 = cx * y2 - sx * b;
        m->m[j] = cz * y0 + sz * x1;
        m->m[4 + j] = cz * x1 - sz * y0;
        m->m[8 + j] = x2;
    }
}

void turnJawAndHead(Matrix4* jaw, f32 jawAngle, const ChrRecord* shaker, Matrix4* head) {
    const bool jawTurns = jaw && jawAngle != 0.0f;
    const bool shakes = head && shaker && shaker->shake[0] > 0.0001f;
    if (!jawTurns && !shakes) return;
    f32 angles[4] = {0.0f, 0.0f, 0.0f, jawTurns ? jawAngle : 0.0f};
    if (shakes) {
        const f32 a = shaker->shake[0];
        const f32 phases[4] = {shaker->shake[2], shaker->shake[3], shaker->shake[4], 0.0f};
        f32 s[4];
        animtrig::sin4(phases, s);
        angles[0] = s[0] * a, angles[1] = s[1] * a * 0.25f, angles[2] = s[2] * a * 0.5f;
    }
    f32 sn[4], cs[4];
    animtrig::sinCos4(angles, sn, cs);
    if (jawTurns) preRotateZ(jaw, sn[3], cs[3]);
    if (shakes) preRotateEuler(head, sn[0], cs[0], sn[1], cs[1], sn[2], cs[2]);
}
#endif

// human: the instance has the 23-bone human skeleton (the only one with a jaw to turn).
[[gnu::always_inline]] inline void animPostPoseCharacter(ModelInstance* in, PropRecord* character, ChrRecord* chr, const AnimNamedBones& named,
                                                         bool human) {
    if (in->overlay.state > OVERLAY_OFF) steadySpine(in, named);
    if (character->model.get() != in) {
        // The jaw and the shake turn the character's own instance.
        if (human) animJawApply(character);
        animShakeApply(character);
        return;
    }
    Matrix4* jaw = human ? animNamedBoneOf(named, SKEL_WORD_JAW) : nullptr;
    turnJawAndHead(jaw, jaw ? jawAngleOf(character, chr) : 0.0f, chr, animNamedBoneOf(named, SKEL_WORD_HEAD));
}

}  // namespace

void animJawApplyToBone(PropRecord* object, ChrRecord* chr, Matrix4* jaw) {
    if (jaw) turnJawAndHead(jaw, jawAngleOf(object, chr), nullptr, nullptr);
}

void animJawAndShakeApplyToBones(PropRecord* object, ChrRecord* chr, Matrix4* jaw, Matrix4* head) {
    turnJawAndHead(jaw, jaw ? jawAngleOf(object, chr) : 0.0f, chr, head);
}

void animShakeApplyToBone(const ChrRecord* chr, Matrix4* head) { turnJawAndHead(nullptr, 0.0f, chr, head); }


// The rows as four lanes, each lane summed in the order of the one-element form.
void animPreRotate(Matrix4* m, const Matrix4* r) {
#if defined(__SSE2__)
    const __m128 a0 = _mm_loadu_ps(m->m), a1 = _mm_loadu_ps(m->m + 4), a2 = _mm_loadu_ps(m->m + 8);
    for (i32 i = 0; i < 3; ++i) {
        const f32* e = r->m + i * 4;
        const __m128 row = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(e[0]), a0), _mm_mul_ps(_mm_set1_ps(e[1]), a1)),
                                      _mm_mul_ps(_mm_set1_ps(e[2]), a2));
        _mm_storeu_ps(m->m + i * 4, row);
    }
#else
    f32 a[12], e[12];
    for (i32 k = 0; k < 12; ++k) a[k] = m->m[k], e[k] = r->m[k];
    for (i32 i = 0; i < 3; ++i) {
        const f32 r0 = e[i * 4], r1 = e[i * 4 + 1], r2 = e[i * 4 + 2];
        for (i32 j = 0; j < 4; ++j) m->m[i * 4 + j] = r0 * a[j] + r1 * a[4 + j] + r2 * a[8 + j];
    }
#endif
}

void animPreRotateZ(Matrix4* m, f32 angle) { animPreRotateZ(m, std::sin(angle), std::cos(angle)); }

void animPreRotateZ(Matrix4* m, f32 s, f32 c) { preRotateZ(m, s, c); }

void animPreScale(Matrix4* m, f32 s) { preScale(m, s); }

AnimPlayerPose* animPlayerPose(const PlayerRecord* p) {
    if (!p || p->controller >= static_cast<u32>(MAX_PLAYERS)) return nullptr;
    AnimPlayerPose& s = s_poses[p->controller];
    if (s.owner != p) s = {p, 0.0f, 0.0f, 0.0f, 0.0f};
    return &s;
}

i32 animSkelType(const ModelInstance* in) {
    const BindPoseRow* row = in ? in->skeletonRow.get() : nullptr;
    return row ? row->skeletonType : -1;
}

void animNamedBonesOf(AnimNamedBones* out, ModelInstance* in) { namedBonesOf(out, in, animSkelType(in)); }

Matrix4* animNamedBone(ModelInstance* in, i32 word) {
    AnimNamedBones b;
    animNamedBonesOf(&b, in);
    return animNamedBoneOf(b, word);
}

void animPlayerTwist(PropRecord* object, Matrix4* first, Matrix4* second) {
    mtxIdentity(first);
    mtxIdentity(second);
    const PlayerRecord* p = object ? object->ownerPlayer.get() : nullptr;
    AnimPlayerPose* s = poseOf(p);
    if (!s) return;
    f32 twist = 0.0f, bend = 0.0f;
    if (playerIsTelekinesisActive(p)) {
        f32 aim[2];
        playerGetAimValues(p, aim);
        twist = clampf(aim[0] - 0.7f * aim[1], -1.0f, 1.0f) * TWIST_MAX;
        bend = aim[1] * (aim[1] <= 0.0f ? BEND_DOWN : BEND_UP);
    }
    s->twist = ease(s->twist, twist, TWIST_KEEP);
    s->bend = ease(s->bend, bend, TWIST_KEEP);
    mtxRotationEuler(first, 0.3f * s->twist, s->bend, 0.0f);
    mtxRotationEuler(second, 0.7f * s->twist, 0.0f, 0.0f);
}

// Where the processor has AVX the same code runs in its three-operand encoding (the same
// operations and answers).
[[gnu::target_clones("avx", "default")]] void animPostPose(ModelInstance* in, PropRecord* character) {
    PropRecord* object = in ? in->owner.get() : nullptr;
    if (!object || !in->boneMatrices) return;
    // Every step below turns bones of this instance, whose named bones it looks up once.
    const i32 skelType = animSkelType(in);
    AnimNamedBones named;
    namedBonesOf(&named, in, skelType);
    ChrRecord* own = chrRecordOf(object);
    hideParts(named, hiddenPartsOf(object, own));
    if (object->type == PROP_TYPE_HELD_MODEL) heldModel(object, in);
    if (ChrRecord* chr = character == object ? own : chrRecordOf(character);
        chr && ((character->viewMask | character->prevViewMask) & PROP_VIEW_BITS))
        animPostPoseCharacter(in, character, chr, named, skelType == ANIM_SKEL_HUMAN_23);
    if (object->ownerPlayer) leanAndTremble(object, in, named);
    if (object->type == PROP_TYPE_HELD_MODEL) gunHidePart(object);
}

void animUniformScale(PropRecord* character, f32 scale) {
    const ChrRecord* c = chrRecordOf(character);
    ModelInstance* in = character ? character->model.get() : nullptr;
    // A model without a scale of its own leaves modelScale2 at 0: nothing to scale against.
    if (!c || !in || !in->boneMatrices || !(c->flags1 & CHR_FLAGS1_UNIFORM_SCALE) || !(c->modelScale2 > 0.0f)) return;
    const f32 s = scale / c->modelScale2;
    Matrix4* ms = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
    for (i32 i = 0; i < animSkelSlotCount(in); ++i) animPreScale(&ms[i], s);
}

void chrSetAnimScale(PropRecord* character, f32 scale) {
    ChrRecord* c = chrRecordOf(character);
    if (!c) return;
    c->flags1 |= CHR_FLAGS1_UNIFORM_SCALE;
    c->modelScale = scale;
    setPlayerHeights(c, scale);
}

void chrResetAnimScale(PropRecord* character) {
    ChrRecord* c = chrRecordOf(character);
    if (!c) return;
    c->flags1 &= ~CHR_FLAGS1_UNIFORM_SCALE;
    c->modelScale = c->modelScale2;
    setPlayerHeights(c, c->modelScale2);
}

void animBoneLookAt(PropRecord* object, const Vector3* point) {
    ModelInstance* in = object && point ? object->model.get() : nullptr;
    Matrix4* head = in ? animNamedBone(in, SKEL_WORD_HEAD) : nullptr;
    if (!head) return;
    const f32 dx = point->x - object->position[0], dy = point->y - object->position[1],
              dz = point->z - object->position[2];
    const f32 flat = std::sqrt(dx * dx + dz * dz);
    const f32 yaw = std::atan2(dx, dz) - (object->yaw + 90.0f) * DEG;
    const f32 pitch = std::atan2(dy, flat);
    Matrix4 r;
    mtxRotationEuler(&r, -pitch, yaw, 0.0f);
    const f32 t[3] = {head->m[12], head->m[13], head->m[14]};
    *head = r;
    mtxSetTranslation(head, t[0], t[1], t[2]);
}
