// The telekinesis hold: a point joint keyed "tk_j" pulls the held body to the hold point in front
// of the player, rebuilt every held frame; and the push of a body towards a point by impulses.
#include "player/psitk.h"

#include "core/time.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playerint.h"
#include "props/motion.h"
#include "props/prop.h"

#include <algorithm>
#include <cmath>

namespace {
// Brings a gripped object towards a point in two ways. psiTkHoldProp ties its body by a joint to a
// point along the player's aim, while psiTkMovePropTo pushes it with one impulse that pulls and
// one that damps; the first hands over to the second for definitions that hang at the eye. Both
// need the object to have a motion body.
constexpr u32 DEF_FLAG_HOLD_AT_EYE = 0x8000000;
constexpr i32 POINT_QUERY_TK_GRIP = 1;
constexpr f32 PULL_CAP = 360.0f, PULL_CAP_LIGHT = 30.0f, LIGHT_VERTICAL = 0.17f, DAMP_CAP = 360.0f;
constexpr f32 GRAVITY = 9.8f;

f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 normalised(const Vector3& v) {
    const f32 l2 = dot(v, v);
    // A vector too short to have a direction comes back unchanged, so a body already at its target
    // yields no NaNs.
    return l2 > 1e-7f ? pvScale(v, 1.0f / std::sqrt(l2)) : v;
}

Vector3 capped(const Vector3& v, f32 cap) {
    const f32 l = pvLength(v);
    return l > cap && l > 0.0f ? pvScale(v, cap / l) : v;
}
}  // namespace

void psiTkHoldProp(PropRecord* o) {
    PlayerRecord* p = playerGetPrimary();
    if (!o || !p || playerHoldsGun(p)) return;
    if (propDefGetFlags(o->def) & DEF_FLAG_HOLD_AT_EYE) {
        const Vector3 at = pvAdd(p->eye, pvScale(p->lookDir, 0.8f));
        psiTkMovePropTo(o, &at, 1, 0.6f);
        return;
    }
    if (!o->motion) return;
    const Vector3 dir = normalised(playerIsFirstPerson(p) ? p->lookDir : p->powerAim);
    Vector3 hold = pvAdd(p->eye, pvScale(dir, p->holdDistance));
    Vector3 grip = {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
                    o->position[2] + o->centreOffset[2]};
    // The object's own point function may move both ends; its numbers count only when it returns
    // true.
    if (auto fn = o->pointFn.get()) {
        f32 points[6] = {grip.x, grip.y, grip.z, hold.x, hold.y, hold.z};
        if (fn(o, POINT_QUERY_TK_GRIP, 0, points)) {
            grip = {points[0], points[1], points[2]};
            hold = {points[3], points[4], points[5]};
        }
    }
    psiTkFreeJoint();
    const i32 row = motionJointCreate(o->motion, 0, &grip);
    if (row < 0) return;  // no joint row free: nothing this frame
    motionJointSetKey(row, PSI_TK_JOINT_KEY);
    motionJointSetAnchor(row, 1, &hold);
    // c is 1 up to a distance of 2 and 0 from 10 on, so the value falls from 0.05 to 0.02: at 6, c
    // is 0.5 and the value 0.035.
    const f32 c = std::clamp((10.0f - p->holdDistance) * 0.125f, 0.0f, 1.0f);
    motionJointSetValue(row, 0.02f * (1.0f - c) + 0.05f * c);
    motionWakeFlagged(o->motion);
}

void psiTkMovePropTo(PropRecord* o, const Vector3* point, u32 flags, f32 speed) {
    if (!o || !point || !o->motion) return;  // a stopped body has nothing to push
    const u32 h = o->motion;
    const f32 q = motionGetInvMass(h);
    const f32 k = q * static_cast<f32>(gameTicks) * speed * 60.0f;
    const Vector3 diff = {point->x - o->position[0], point->y - o->position[1], point->z - o->position[2]};
    Vector3 pull = pvScale(diff, k);
    const Vector3 dir = normalised(diff);
    const Vector3* vp = motionGetVelocity(h);
    const Vector3 v = vp ? *vp : Vector3{};
    const f32 a = dot(v, dir);
    const Vector3 along = pvScale(dir, a);
    // Speed along the path is braked by its cube, speed across it in proportion: 2 along and 1
    // across give 8 and 1 before scaling.
    const Vector3 damp0 = pvSub(pvScale(dir, -(a * a * a)), pvSub(v, along));
    Vector3 damp = pvScale(damp0, k * 0.15f);
    if (motionGetFlags(h) & MOTION_CHR_IGNORES) {
        pull = capped(pull, q * PULL_CAP_LIGHT);
        pull.y *= LIGHT_VERTICAL;
    } else {
        pull = capped(pull, q * PULL_CAP);
    }
    damp = capped(damp, q * DAMP_CAP);
    // Added after the cap, so that the lift against gravity is there even when the pull is at its
    // limit.
    pull.y += q * GRAVITY;
    motionAddImpulse(h, &pull);
    motionAddImpulse(h, &damp);
    if (flags & 0x01) motionWakeFlagged(h);
    else motionWake(h);
}
