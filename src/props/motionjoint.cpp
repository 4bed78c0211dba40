// Rigid-body motion: ball and hinge joints, each solved alone as a small dense system per
// sub-step, and the damage handler that turns a hit into a push.
#include "props/motionint.h"

#include "character/damage.h"
#include "core/rand.h"
#include "core/solver.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Holds a fixed table of joints that tie a body to another body or to the world, and turns each
// into forces. A joint is named by its row index; kind tells whether the row is in use, and
// s_count must stay in step with it. Anchors and axes are kept in body space, turned to world
// space each sub-step, made into constraint rows and solved, and the result is added to the
// bodies' force and torque for motionIntegrate to use. Separately, the damage functions push a hit
// body and take health from its prop.
MotionJoint s_joints[MOTION_JOINT_MAX];
i32 s_count;
u8 s_lastRows[MOTION_JOINT_MAX];

constexpr f32 FAR = 3.4028235e38f;
constexpr f32 PI = 3.14159265f;

MotionJoint* row(i32 r) {
    return r >= 0 && r < MOTION_JOINT_MAX && s_joints[r].kind != MOTION_JOINT_FREE ? &s_joints[r] : nullptr;
}

// One constraint row: linear and angular parts for each body, the target speed, bounds.
struct JointRow {
    // The linear and angular parts dotted with the bodies' velocities should sum to target; lo and
    // hi bound the force spent on that, not the speed.
    Vector3 linA, angA, linB, angB;
    f32 target, lo, hi;
};

// Expects a unit n and gives unit p and q = n x p. The branch keeps a at about 0.5 or more, so the
// root never nears zero. For n = (0, 0, 1), p is (0, -1, 0) and q is (1, 0, 0).
void perpBasis(const Vector3& n, Vector3* p, Vector3* q) {
    if (std::fabs(n.z) > 0.7071f) {
        const f32 a = n.y * n.y + n.z * n.z, k = 1.0f / std::sqrt(a);
        *p = mv(0, -n.z * k, n.y * k);
        *q = mv(a * k, -n.x * p->z, n.x * p->y);
    } else {
        const f32 a = n.x * n.x + n.y * n.y, k = 1.0f / std::sqrt(a);
        *p = mv(-n.y * k, n.x * k, 0);
        *q = mv(-n.z * p->y, n.z * p->x, a * k);
    }
}

// Finds the force along each row that brings the bodies to the target speeds after dt. Rows of one
// joint are solved together; other joints and contacts are seen only through the force and torque
// already on the bodies. At most 6 rows fit, and a null b is the world.
void solveRows(MotionRecord* a, MotionRecord* b, const JointRow* rows, i32 n, f32 dt, f32 cfm) {
    Vector3 mlA[6], maA[6], mlB[6], maB[6];
    for (i32 i = 0; i < n; ++i) {
        mlA[i] = rows[i].linA * a->invMass;
        maA[i] = rot(a->invInertiaWorld, rows[i].angA);
        mlB[i] = b ? rows[i].linB * b->invMass : mv(0, 0, 0);
        maB[i] = b ? rot(b->invInertiaWorld, rows[i].angB) : mv(0, 0, 0);
    }
    f32 A[SOLVER_ROW_STRIDE * 6] = {};
    f32 rhs[6], lo[6], hi[6], lambda[6] = {};
    for (i32 i = 0; i < n; ++i) {
        for (i32 j = 0; j < n; ++j) {
            f32 v = dot(rows[i].linA, mlA[j]) + dot(rows[i].angA, maA[j]);
            if (b) v += dot(rows[i].linB, mlB[j]) + dot(rows[i].angB, maB[j]);
            A[SOLVER_ROW_STRIDE * i + j] = v;
        }
        // A little give on the diagonal keeps nearly repeated rows solvable; 0.00001 at a step of
        // 1/480 adds 0.0048.
        A[SOLVER_ROW_STRIDE * i + i] += cfm / dt;
        f32 bi = dot(rows[i].linA, a->velocity * (1.0f / dt) + a->force * a->invMass) +
                 dot(rows[i].angA, a->angularVelocity * (1.0f / dt) + rot(a->invInertiaWorld, a->torque));
        if (b)
            bi += dot(rows[i].linB, b->velocity * (1.0f / dt) + b->force * b->invMass) +
                  dot(rows[i].angB, b->angularVelocity * (1.0f / dt) + rot(b->invInertiaWorld, b->torque));
        rhs[i] = bi - rows[i].target / dt;
        lo[i] = rows[i].lo;
        hi[i] = rows[i].hi;
    }
    solveBoundedJacobi(A, lambda, rhs, lo, hi, n, 4 * n, 1e-7f);
    for (i32 i = 0; i < n; ++i) {
        if (!std::isfinite(lambda[i])) continue;
        a->force += rows[i].linA * lambda[i];
        a->torque += rows[i].angA * lambda[i];
        if (b) {
            b->force += rows[i].linB * lambda[i];
            b->torque += rows[i].angB * lambda[i];
        }
    }
}

// The three rows that keep the two anchors together.
void ballRows(const MotionJoint& j, const MotionRecord* a, const MotionRecord* b, JointRow* rows) {
    // Turns position error into closing speed: erp 0.2 gives 12 per second, so a gap of 0.1 asks
    // for a speed of 1.2.
    const f32 g = 60.0f * j.erp;
    const Vector3 ra = rot(a->orientation, j.anchorA), pa = a->position + ra;
    const Vector3 rb = b ? rot(b->orientation, j.anchorB) : mv(0, 0, 0);
    const Vector3 pb = b ? b->position + rb : j.anchorB;
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (i32 k = 0; k < 3; ++k) {
        const Vector3& e = axes[k];
        rows[k] = {e, cross(ra, e), -e, -cross(rb, e), g * dot(pb - pa, e), -FAR, FAR};
    }
}

// The hinge angle about axisA, relative to the rotation at creation, in -pi..pi.
f32 hingeAngle(const MotionJoint& j, const MotionRecord* a, const MotionRecord* b) {
    // Takes the turn of B as seen from A and removes the one stored at creation, so the angle is 0
    // while neither body has turned against the other.
    Quaternion qa, rel, tmp, ref;
    quatConjugate(&qa, &a->rotationQ);
    if (b) quatMul(&tmp, &qa, &b->rotationQ);
    else tmp = qa;
    quatConjugate(&ref, &j.refRotation);
    quatMul(&rel, &tmp, &ref);
    const Vector3 v = {rel.x, rel.y, rel.z};
    // The doubled half angle reaches up to 2 pi, hence the wrap. With v along the axis, length
    // 0.7071 and w -0.7071, it is 4.712, which wraps to -1.571.
    f32 angle = 2.0f * std::atan2(std::sqrt(dot(v, v)), rel.w);
    if (dot(v, j.axisA) < 0.0f) angle = -angle;
    while (angle > PI) angle -= 2.0f * PI;
    while (angle < -PI) angle += 2.0f * PI;
    // The sign is turned so that the angle grows as A spins forwards against B, the sense the
    // limit rows work in.
    return -angle;
}

i32 hingeRows(const MotionJoint& j, const MotionRecord* a, const MotionRecord* b, JointRow* rows) {
    ballRows(j, a, b, rows);
    const f32 g = 60.0f * j.erp;
    const Vector3 aa = rot(a->orientation, j.axisA);
    const Vector3 ab = b ? rot(b->orientation, j.axisB) : j.axisB;
    Vector3 p, q;
    perpBasis(aa, &p, &q);
    // Lies along the axis A must turn about to meet B's; its length is the sine of the angle
    // between them.
    const Vector3 err = cross(aa, ab);
    const Vector3 zero = {0, 0, 0};
    rows[3] = {zero, p, zero, -p, g * dot(p, err), -FAR, FAR};
    rows[4] = {zero, q, zero, -q, g * dot(q, err), -FAR, FAR};
    // Limits count only as a finite pair with low below high; one limit alone leaves the hinge
    // free.
    if (!(j.lowLimit > -FAR && j.highLimit < FAR && j.lowLimit < j.highLimit)) return 5;
    const f32 angle = hingeAngle(j, a, b);
    if (angle < j.lowLimit) {
        // The zero lower bound lets the stop push the angle up but never pull it down. Angle -0.6
        // with limit -0.5 and g 12 gives a target of 1.2.
        rows[5] = {zero, aa, zero, -aa, -g * (angle - j.lowLimit), 0.0f, FAR};
        return 6;
    }
    if (angle > j.highLimit) {
        rows[5] = {zero, aa, zero, -aa, -g * (angle - j.highLimit), -FAR, 0.0f};
        return 6;
    }
    return 5;
}

// Body A must resolve. A bodyB that does not is stored as 0 and the joint is pinned to the world,
// with anchorB as a world point.
i32 createCommon(u32 bodyA, u32 bodyB, const Vector3* point, u32 kind) {
    MotionRecord* a = motionResolve(bodyA);
    MotionRecord* b = motionResolve(bodyB);
    if (!a || !point) return -1;
    const i32 r = motionJointAlloc();
    if (r < 0) return -1;
    MotionJoint& j = s_joints[r];
    j.kind = kind;
    j.bodyA = bodyA;
    j.bodyB = b ? bodyB : 0;
    j.erp = 0.2f;
    j.cfm = 0.00001f;
    j.lowLimit = -FAR;
    j.highLimit = FAR;
    j.anchorA = invRot(a->orientation, *point - a->position);
    j.anchorB = b ? invRot(b->orientation, *point - b->position) : *point;
    return r;
}

}  // namespace

void motionJointsClear() {
    std::memset(s_joints, 0, sizeof s_joints);
    s_count = 0;
}

i32 motionJointCount() { return s_count; }
MotionJoint* motionJointGet(i32 r) { return r >= 0 && r < MOTION_JOINT_MAX ? &s_joints[r] : nullptr; }
i32 motionJointLastRows(i32 r) { return r >= 0 && r < MOTION_JOINT_MAX ? s_lastRows[r] : 0; }

// Takes the lowest free row, or returns -1 when the table is full. The row counts as used at once,
// but is not solved until its kind is ball or hinge.
i32 motionJointAlloc() {
    for (i32 r = 0; r < MOTION_JOINT_MAX; ++r) {
        if (s_joints[r].kind != MOTION_JOINT_FREE) continue;
        std::memset(&s_joints[r], 0, sizeof s_joints[r]);
        s_joints[r].kind = MOTION_JOINT_TAKEN;
        ++s_count;
        return r;
    }
    return -1;
}

i32 motionJointCreate(u32 bodyA, u32 bodyB, const Vector3* worldPoint) {
    return createCommon(bodyA, bodyB, worldPoint, MOTION_JOINT_BALL);
}

i32 motionJointCreateHinge(u32 bodyA, u32 bodyB, const Vector3* worldPoint, const Vector3* worldAxis) {
    const i32 r = createCommon(bodyA, bodyB, worldPoint, MOTION_JOINT_HINGE);
    if (r < 0 || !worldAxis) return r;
    MotionJoint& j = s_joints[r];
    const MotionRecord* a = motionResolve(bodyA);
    const MotionRecord* b = motionResolve(j.bodyB);
    j.axisA = invRot(a->orientation, *worldAxis);
    j.axisB = b ? invRot(b->orientation, *worldAxis) : *worldAxis;
    Quaternion qa;
    quatConjugate(&qa, &a->rotationQ);
    if (b) quatMul(&j.refRotation, &qa, &b->rotationQ);
    else j.refRotation = qa;
    return r;
}

void motionJointFree(i32 r) {
    MotionJoint* j = row(r);
    if (!j) return;
    j->kind = MOTION_JOINT_FREE;
    j->key = 0;
    j->jointFlags = 0;
    --s_count;
}

void motionJointFreeOfBody(u32 handle) {
    // Joints pinned to the world carry bodyB 0, so handle 0 would match and free them all.
    if (!handle) return;
    for (i32 r = 0; r < MOTION_JOINT_MAX; ++r)
        if (s_joints[r].kind != MOTION_JOINT_FREE && (s_joints[r].bodyA == handle || s_joints[r].bodyB == handle))
            motionJointFree(r);
}

void motionJointSetAnchor(i32 r, i32 which, const Vector3* v) {
    if (MotionJoint* j = row(r)) (which ? j->anchorB : j->anchorA) = *v;
}
void motionJointSetAxis(i32 r, i32 which, const Vector3* v) {
    if (MotionJoint* j = row(r)) (which ? j->axisB : j->axisA) = *v;
}
void motionJointSetRefRotation(i32 r, const Quaternion* q) {
    if (MotionJoint* j = row(r)) j->refRotation = *q;
}
void motionJointSetErp(i32 r, f32 v) {
    if (MotionJoint* j = row(r)) j->erp = v;
}
void motionJointSetCfm(i32 r, f32 v) {
    if (MotionJoint* j = row(r)) j->cfm = v;
}
void motionJointSetKey(i32 r, u32 key) {
    if (MotionJoint* j = row(r)) j->key = key;
}
void motionJointSetFlags(i32 r, u32 flags) {
    if (MotionJoint* j = row(r)) j->jointFlags = flags;
}
void motionJointSetLimits(i32 r, f32 low, f32 high) {
    if (MotionJoint* j = row(r)) {
        j->lowLimit = low;
        j->highLimit = high;
    }
}

// The lowest matching row wins. New joints start with key 0, so searching for 0 finds the first
// joint without a key.
i32 motionJointFind(u32 key) {
    for (i32 r = 0; r < MOTION_JOINT_MAX; ++r)
        if (s_joints[r].kind != MOTION_JOINT_FREE && s_joints[r].key == key) return r;
    return -1;
}

u32 motionJointGetBody(i32 r, i32 which) {
    const MotionJoint* j = row(r);
    return j ? (which ? j->bodyB : j->bodyA) : 0;
}

void motionJointWorldAnchor(i32 r, i32 which, Vector3* out) {
    const MotionJoint* j = row(r);
    if (!j || !out) return;
    const MotionRecord* b = motionResolve(which ? j->bodyB : j->bodyA);
    const Vector3& anchor = which ? j->anchorB : j->anchorA;
    *out = b ? rot(b->orientation, anchor) + b->position : anchor;
}

// The sub-steps integrate awake bodies only. As this runs every tick, a jointed body that restTest
// put to sleep is awake again before the next solve.
void motionJointsWake() {
    for (const MotionJoint& j : s_joints) {
        if (j.kind != MOTION_JOINT_BALL && j.kind != MOTION_JOINT_HINGE) continue;
        motionWake(j.bodyA);
        motionWake(j.bodyB);
    }
}

namespace {
// x mod d by multiplication (exact for every 32-bit x): the joint order's 39 remainders run
// eight times a pass, and a division each would cost more than the joints' own solve.
struct FastMod {
    u64 m[MOTION_JOINT_MAX];
    constexpr FastMod() : m() {
        // Rounds 2^64 / d up. For d = 1 the sum wraps to 0, which gives the right remainder, 0.
        for (i32 d = 1; d < MOTION_JOINT_MAX; ++d) m[d] = ~u64{0} / static_cast<u64>(d) + 1;
    }
};
constexpr FastMod FAST_MOD;
inline u32 modSmall(u32 x, u32 d) {
    // low is the fraction of x / d in 64 bits, and d times it is the remainder: 7 / 3 leaves a
    // third, times 3 is 1.
    const u64 low = FAST_MOD.m[d] * x;
    return static_cast<u32>((static_cast<unsigned __int128>(low) * d) >> 64);
}

// The state after the order's 39 draws, as one step: x -> x * M^39 + C39 (mod 2^64). With a
// single joint in use its order changes nothing, and only the generator must move on.
struct RandJump {
    u64 mul = 1, add = 0;
    constexpr RandJump() {
        for (i32 i = 1; i < MOTION_JOINT_MAX; ++i) {
            // Folds in one more generator step. Both constants must match randNext, or the later
            // draws would differ between one joint and several.
            mul *= 214013ull;
            add = add * 214013ull + 2531011ull;
        }
    }
};
constexpr RandJump RAND_JUMP;

void solveOne(i32 r, f32 step) {
    const MotionJoint& j = s_joints[r];
    if (j.kind != MOTION_JOINT_BALL && j.kind != MOTION_JOINT_HINGE) return;
    MotionRecord* a = motionResolve(j.bodyA);
    MotionRecord* b = motionResolve(j.bodyB);
    if (!a) return;
    JointRow rows[6];
    const i32 n = j.kind == MOTION_JOINT_BALL ? (ballRows(j, a, b, rows), 3) : hingeRows(j, a, b, rows);
    s_lastRows[r] = static_cast<u8>(n);
    solveRows(a, b, rows, n, step, j.cfm);
}
}  // namespace

void motionJointsSolve(f32 step) {
    if (s_count <= 0) return;
    if (s_count == 1) {
        randState = randState * RAND_JUMP.mul + RAND_JUMP.add;
        for (i32 r = 0; r < MOTION_JOINT_MAX; ++r)
            if (s_joints[r].kind != MOTION_JOINT_FREE) {
                solveOne(r, step);
                break;
            }
        return;
    }
    // Shuffles while filling: i takes a random place below it and the old holder moves to the end,
    // as in {0}, {1, 0}, {2, 0, 1}. Later joints see the forces of earlier ones, so a new order
    // each sub-step shares out that advantage.
    i32 order[MOTION_JOINT_MAX];
    order[0] = 0;
    for (i32 i = 1; i < MOTION_JOINT_MAX; ++i) {
        const i32 j = static_cast<i32>(modSmall(randNext(), static_cast<u32>(i)));
        order[i] = order[j];
        order[j] = i;
    }
    for (i32 k = 0; k < MOTION_JOINT_MAX; ++k) solveOne(order[k], step);
}

// Called after the last tick of an update, so a temporary joint serves all ticks of one update.
void motionJointsFreeTemporary() {
    if (s_count <= 0) return;
    for (i32 r = 0; r < MOTION_JOINT_MAX; ++r)
        if (s_joints[r].kind != MOTION_JOINT_FREE && (s_joints[r].jointFlags & MOTION_JOINT_TEMPORARY))
            motionJointFree(r);
}

// ---- Damage ----------------------------------------------------------------------------------

f32 motionDamageImpulseScale(const void* damage) {
    // A blast grows with the body's size and the square root of its mass, so heavy bodies are
    // pushed harder yet gain less speed. Half extents of 0.5 and inverse mass 0.25 give 0.5 * 100
    // / 0.5 = 100 per point of damage.
    const DamageRecord* d = static_cast<const DamageRecord*>(damage);
    if (!d) return 0.0f;
    if (d->projType != DAMAGE_PROJ_EXPLOSION) return 100.0f * d->amount;
    const MotionRecord* r = motionOfProp(d->victim);
    if (!r || !(r->invMass > 0.0f)) return 0.0f;
    const Vector3& h = r->boxHalf;
    const f32 radius = std::sqrt((h.x * h.y + h.y * h.z + h.x * h.z) / 3.0f);
    return radius * 100.0f / std::sqrt(r->invMass) * d->amount;
}

void motionPropOnDamage(void* damage) {
    DamageRecord* d = static_cast<DamageRecord*>(damage);
    PropRecord* prop = d ? d->victim.get() : nullptr;
    if (!prop) return;
    if (d->projType == DAMAGE_PROJ_EXPLOSION && d->source.get() == prop) return;
    const Vector3 at = {prop->position[0], prop->position[1], prop->position[2]};
    const Vector3 point = d->hitPos ? *d->hitPos : at;
    Vector3 dir = d->push ? -*d->push : d->hitNormal ? *d->hitNormal : at - point;
    // reportImpact raises this type after the contact solve has already changed the body's speed,
    // so it gets no second push.
    if (d->damageType != DAMAGE_TYPE_IMPACT) {
        if (MotionRecord* r = motionOfProp(prop)) {
            const Vector3 f = dir * motionDamageImpulseScale(d);
            motionWake(r->handle);
            motionApplyForceAt(r->handle, &point, &f);
        }
    }
    if ((prop->flags & 0x10) && prop->maxHealth > 0.0f) {
        prop->health -= d->amount;
        if (prop->health <= 0.0f) {
            prop->health = 0.0f;
            // Taken off first, so damage caused while the prop is being freed cannot come back
            // through its handler.
            propSetDamageHandler(prop, nullptr);
            if (!propCallHandler(prop, PROP_SLOT_FREE, 0)) propCallSlot(prop, 1, 0);
            propFree(prop);
        }
    }
}
