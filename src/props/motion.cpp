// Rigid-body motion: the pool, start and stop, access, forces and the prop side.
#include "props/motionint.h"

#include "core/time.h"
#include "lv/lvplace.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/motioncontact.h"
#include "props/prop.h"
#include "props/propfragment.h"
#include "props/propmodel.h"
#include "sound/sound.h"

#include <cmath>
#include <cstring>

// All arrays in the pool share one body index: props, handles, records and impacts at i belong to
// the same body. A non-null props[i] is the sole mark that slot i is in use.
MotionPool g_motion;

namespace {

// An object hung on another's model part keeps the rotation its parent's update gives it. The
// flag word's 0x40000000 alone is no sign of that: an object whose rooms are settled has it too.
bool motionPropHangsOnParent(const PropRecord* p) { return p->parentModel && (p->flags & 0x40000000u); }

// A woken body starts with this count in sleepCounter. It has to be above zero, since
// motionIsAsleep takes anything below 1 for sleep.
constexpr i16 MOTION_REST_TICKS = 10;

// The index is compared unsigned, so every value from 190 up is refused before the array is read.
bool bound(u32 index) { return index < static_cast<u32>(MOTION_MAX) && g_motion.props[index]; }
}  // namespace

// Looks at the low 16 bits only: handle 0x100BD gives index 0xBD, slot 189. The serial in the
// upper bits takes no part in the lookup.
MotionRecord* motionResolve(u32 handle) {
    if (!handle) return nullptr;
    const u32 i = handle & MOTION_HANDLE_INDEX_MASK;
    return bound(i) ? &g_motion.records[i] : nullptr;
}

// The expired mark is stripped first, so a prop whose body has expired still finds its record. The
// flag is tested before the handle, so a leftover handle without the flag yields null.
MotionRecord* motionOfProp(const PropRecord* prop) {
    return prop && (prop->flags & PROP_FLAG_HAS_MOTION) ? motionResolve(prop->motion & ~MOTION_EXPIRED_MARK) : nullptr;
}

// Turns a body-frame tensor into world axes. With a diagonal of 1, 2, 3 and a quarter turn about
// z, the result has the diagonal 2, 1, 3. The product is built in a local matrix, so out may be
// the same object as o or m.
void motionConjugate(Matrix4* out, const Matrix4& o, const Matrix4& m) {
    // transpose(o) x m x o on the 3x3 parts.
    f32 t[9];
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 3; ++c) {
            f32 s = 0.0f;
            for (i32 k = 0; k < 3; ++k) s += o.m[4 * k + r] * m.m[4 * k + c];
            t[3 * r + c] = s;
        }
    Matrix4 res;
    mtxIdentity(&res);
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 3; ++c) {
            f32 s = 0.0f;
            for (i32 k = 0; k < 3; ++k) s += t[3 * r + k] * o.m[4 * k + c];
            res.m[4 * r + c] = s;
        }
    *out = res;
}

// Must follow each change of orientation or invInertiaBody, or torques and impulses would turn the
// body about its old axes.
void motionRebuildWorldInertia(MotionRecord* r) { motionConjugate(&r->invInertiaWorld, r->orientation, r->invInertiaBody); }

// Takes off the turned offset that motionCoreStart added, since the record stores the centre of
// mass and not the model's origin.
Vector3 motionModelOrigin(const MotionRecord* r) { return r->position - rot(r->orientation, r->comOffset); }

// ---- Pool ------------------------------------------------------------------------------------

void motionPoolClear() {
    for (i32 i = 0; i < MOTION_MAX; ++i) {
        g_motion.freeStack[i] = static_cast<u16>(i);
        // The serial starts at 1, so even slot 0 gets the handle 0x10000 and no fresh handle
        // equals 0, which means no body.
        g_motion.handles[i] = static_cast<u32>(i) | MOTION_HANDLE_SERIAL;
        g_motion.props[i] = nullptr;
        g_motion.records[i].sleepCounter = -1;
    }
    g_motion.freeCount = MOTION_MAX;
    g_motion.allHead = g_motion.awakeHead = nullptr;
    std::memset(g_motion.impacts, 0, sizeof g_motion.impacts);
    motionJointsClear();
    motionContactPoolClear();
}

// The four level hooks all end in motionPoolClear, so each of them drops every body, joint and
// contact.
void motionRestart() { motionPoolClear(); }
void motionReset() { motionRestart(); }
void motionLevelReset() { motionReset(); }
void motionLevelRestart() { motionRestart(); }

// Turns false while one record is still left, although motionAlloc would hand that one out too.
bool motionHasFree() { return g_motion.freeCount > 1; }

// Binds a slot and links it into the chain of all bodies, still asleep. Mass, pose and velocities
// keep whatever the slot's last user left, so a start call must follow, and the caller stores the
// handle in the prop.
u32 motionAlloc(PropRecord* prop) {
    if (!prop || g_motion.freeCount <= 0) return 0;
    const u32 i = g_motion.freeStack[--g_motion.freeCount];
    MotionRecord* r = &g_motion.records[i];
    g_motion.props[i] = prop;
    r->handle = g_motion.handles[i];
    r->sleepCounter = -1;
    r->expiryFrame = 0;
    r->prevAwake = r->nextAwake = nullptr;
    r->ownerHandlerA = nullptr;
    r->ownerHandlerB = nullptr;
    r->contactCallback = nullptr;
    r->prevAll = nullptr;
    r->nextAll = g_motion.allHead;
    if (g_motion.allHead) g_motion.allHead->prevAll = r;
    g_motion.allHead = r;
    return r->handle;
}

// Undoes motionAlloc for the pool only. The prop's handle and its motion flag stay as they are;
// propStopMotion clears those.
void motionFree(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    if (!r) return;  // an unbound index would go on the free stack twice
    const i32 i = motionIndex(r);
    // Has to run while the slot is still bound: motionSleep resolves the handle again, and once
    // props[i] is null it would return early and leave the record in the awake chain.
    motionSleep(handle);
    motionJointFreeOfBody(r->handle);
    if (r->prevAll) r->prevAll->nextAll = r->nextAll;
    else if (g_motion.allHead == r) g_motion.allHead = r->nextAll;
    if (r->nextAll) r->nextAll->prevAll = r->prevAll;
    r->prevAll = r->nextAll = nullptr;
    // The slot goes on top of the stack, so the one freed last is the next to be handed out.
    g_motion.freeStack[g_motion.freeCount++] = static_cast<u16>(i);
    g_motion.props[i] = nullptr;
    // Changes the serial and leaves the index alone: slot 189 goes from 0x100BD to 0x200BD, so its
    // next user gets a different handle.
    g_motion.handles[i] += MOTION_HANDLE_SERIAL;
}

// ---- Start -----------------------------------------------------------------------------------

void motionStart(u32 handle, PropRecord* prop, f32 invMass, f32 angularDrag, f32 friction, f32 restitution,
                 i32 shapeRow, u32 flags) {
    // The offset is a throwaway: motionCoreStart fills it with the computed centre of mass and
    // copies it into the record. It stays zero for an immovable body.
    Vector3 c = {0, 0, 0};
    motionCoreStart(handle, prop, invMass, &c, angularDrag, friction, restitution, shapeRow, flags);
}

// The loose object's body: light, with angular drag, pushed aside by characters; damage pushes it.
void propSetupMotionDefault(PropRecord* prop) {
    const u32 h = prop ? motionAlloc(prop) : 0;
    if (!h) return;
    // Stored before the start, because motionCoreStart may call motionMatrixCallback, which finds
    // the body through the prop's own handle.
    prop->motion = h;
    // An inverse mass of 0.05 is a mass of 20. Shape row -1 leaves the model's own shapes in
    // place.
    motionStart(h, prop, 0.05f, 0.005f, 0.3f, 0.02f, -1, MOTION_ANGULAR_DRAG | MOTION_CHR_PUSHES);
    prop->flags |= 0x10;  // physics-driven
    // Set here outright, because motionCoreStart installs this handler only for a prop that
    // already had one of the 0x18 flags and no handler.
    propSetDamageHandler(prop, motionPropOnDamage);
}

namespace {
// The general inverse refuses a determinant below the float epsilon, which a small light
// body's inertia (0.004 on each axis for a ball of mass 1) falls under: such a body could
// not turn at all. The tensor is diagonal (products of inertia are zeroed), so its inverse
// is the inverse of each diagonal term.
void invertInertia(Matrix4* out, const Matrix4& m) {
    // A return of 0 means the inverse was refused. With 0.004 on each axis the determinant is
    // 6.4e-8, below the epsilon of about 1.2e-7, and the fallback gives 250 on each axis.
    if (mtxInverseAffine(out, &m) != 0.0f) return;
    std::memset(out, 0, sizeof *out);
    out->m[15] = 1.0f;
    // Elements 0, 5 and 10 are the diagonal. A term that is zero or negative keeps an inverse of
    // 0, so the body does not turn about that axis.
    for (i32 k = 0; k < 3; ++k)
        if (m.m[5 * k] > 0.0f) out->m[5 * k] = 1.0f / m.m[5 * k];
}
}  // namespace

// Fills the record in order of dependence: shapes, then inertia, then orientation, then position
// and box, and last the prop. The body is not woken here; it stays asleep until a force, an
// impulse or a wake call reaches it.
void motionCoreStart(u32 handle, PropRecord* prop, f32 invMass, Vector3* comOffset, f32 angularDrag, f32 friction,
                     f32 restitution, i32 shapeRow, u32 flags) {
    MotionRecord* r = motionResolve(handle);
    if (!r || !prop) return;
    prop->flags = (prop->flags & ~PROP_FLAG_STATIC_CONTACTS) | PROP_FLAG_HAS_MOTION;
    ModelInstance* in = prop->model.get();
    const Matrix4* bone = nullptr;
    Matrix4 boneCopy;
    // Copied ahead of obInitAnim and the callback below, so the starting turn comes from the pose
    // the prop had on entry.
    if ((prop->flags & PROP_FLAG_POSED) && in && in->boneMatrices) {
        std::memcpy(&boneCopy, in->boneMatrices.get(), sizeof boneCopy);
        bone = &boneCopy;
    }
    if (!(flags & MOTION_NO_WRITEBACK)) {
        propSetCallback(prop, PROP_CALLBACK_MATRIX, motionMatrixCallback);
        if (in) obInitAnim(in, 1, 0.0f);
        // A damage handler the prop already has is kept.
        if (!prop->damageHandler && (prop->flags & 0x18)) propSetDamageHandler(prop, motionPropOnDamage);
    }
    r->angularDrag = angularDrag;
    r->friction = friction;
    r->restitution = restitution;
    r->invMass = invMass;
    r->lastImpactSoundFrame = -3;
    r->nextSplashFrame = 0;
    r->flags = flags;
    r->ownerHandlerA = nullptr;
    r->ownerHandlerB = nullptr;
    r->noiseEvent = -1;
    motionSetCollisionGroup(handle, 0, 0xFF);
    // Comes before the mass properties, which are worked out from the model's primitives.
    if (shapeRow >= 0) motionSetShape(handle, shapeRow);
    r->force = r->torque = r->angularMomentum = r->angularVelocity = mv(0, 0, 0);
    r->savedForce = r->savedTorque = mv(0, 0, 0);
    f32 h[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    propGetModelBox(prop, h, b, 0);
    // An immovable body keeps this zero inverse, so no torque gives it any angular velocity. Its
    // inertiaBody stays the identity.
    std::memset(&r->invInertiaBody, 0, sizeof r->invInertiaBody);
    r->invInertiaBody.m[15] = 1.0f;
    mtxIdentity(&r->inertiaBody);
    if (invMass > 0.0f) {
        MassProps m;
        massForBody(&m, prop, 1.0f / invMass);
        r->inertiaBody = m.inertia;
        invertInertia(&r->invInertiaBody, m.inertia);
        // Written through the pointer, so the caller's variable receives the computed centre. With
        // MOTION_GIVEN_COM the caller's value stands.
        if (!(flags & MOTION_GIVEN_COM)) *comOffset = m.com;
    }
    Matrix4 turn;
    propBuildMatrix(&turn, prop, 0, 0);
    // Needs invInertiaBody filled in already, because it rebuilds the world inertia from it.
    motionSetOrientation(handle, &turn, bone);
    const Vector3 c = *comOffset;
    r->boxCentre = mv(b[0], b[1], b[2]) + c;
    r->comOffset = c;
    const Vector3 p = {prop->position[0], prop->position[1], prop->position[2]};
    if (flags & MOTION_POSITION_IS_COM) r->position = p;
    else {
        // The offset is in the model's frame, so it is turned before it is added to the prop's
        // position. With a bone pose, that bone's translation is then taken off.
        r->position = p + rot(r->orientation, c);
        if (bone) r->position -= mv(bone->m[12], bone->m[13], bone->m[14]);
    }
    r->lastRoomPos = r->position;
    const f32 cl = std::sqrt(dot(c, c));
    // Growing every side by the offset's length covers an offset in any direction: half extents of
    // 1 with an offset of (0.3, 0, 0.4) become 1.5.
    r->boxHalf = mv(h[0] + cl, h[1] + cl, h[2] + cl);
    r->velocity = mv(0, 0, 0);
    // The record's orientation now holds the turn. The prop's own angles and matrix are cleared
    // only after propBuildMatrix has used the prop to build it.
    prop->pitch = prop->yaw2 = prop->yaw = prop->roll = 0.0f;
    Matrix4 id;
    mtxIdentity(&id);
    std::memcpy(prop->rotation, id.m, sizeof prop->rotation);
    if (in && in->boneMatrices) motionMatrixCallback(prop, 0);
    // Goes last, since it reads the orientation, position, offset and box set above.
    motionSyncProp(handle);
}

// The row is reinterpreted in place, so the level data must match MotionDesc's 52-byte layout
// exactly.
const MotionDesc* lvFindMotionDesc(u32 id) { return reinterpret_cast<const MotionDesc*>(lvFindMotionRow(id)); }

u32 motionStartFromDesc(PropRecord* prop, u32 descId) {
    const MotionDesc* d = lvFindMotionDesc(descId);
    if (!d || !prop) return 0;
    prop->motion = 0;
    const u32 h = motionAlloc(prop);
    if (!h) return 0;
    prop->motion = h;
    if (d->flags & MOTION_GIVEN_COM) {
        // A copy, because motionCoreStart takes a pointer it may write through and the descriptor
        // row is const.
        Vector3 c = d->comOffset;
        motionCoreStart(h, prop, d->invMass, &c, d->angularDrag, d->friction, d->restitution, d->shapeRow, d->flags);
    } else {
        motionStart(h, prop, d->invMass, d->angularDrag, d->friction, d->restitution, d->shapeRow, d->flags);
    }
    // Must follow the start, which nulls both owner handlers and overwrites the flags, including
    // the MOTION_HANDLER_B bit this call may add.
    motionSetHandlers(h, d->ownerHandlerA, d->ownerHandlerB, d->contactCallback);
    return h;
}

// Hands the body's last pose back to the prop as angles, then frees the record. It also works for
// an expired body, since the mark is stripped from the handle.
void propStopMotion(PropRecord* prop) {
    if (!prop) return;
    const u32 h = prop->motion & ~MOTION_EXPIRED_MARK;
    MotionRecord* r = motionResolve(h);
    // If the slot is empty or bound to another prop, only this prop's fields are cleared and the
    // other prop's body is left alone.
    if (!r || g_motion.props[motionIndex(r)] != prop) {
        prop->motion = 0;
        prop->flags &= ~PROP_FLAG_HAS_MOTION;
        return;
    }
    const u32 flags = r->flags;
    // Runs before motionFree, because it finds both the record and the prop through the handle.
    motionSyncPropAngles(h);
    motionFree(h);
    prop->flags &= ~PROP_FLAG_HAS_MOTION;
    prop->motion = 0;
    // Ends the mode 3 that motionSyncProp sets. A prop hung on a parent is left out there, and so
    // it is here.
    if (prop->rotationMode == 3 && !motionPropHangsOnParent(prop)) prop->rotationMode = 2;
    if (!(flags & MOTION_NO_WRITEBACK)) propSetCallback(prop, PROP_CALLBACK_MATRIX, nullptr);
}

// Each step reads the result of the one before: quaternion, orientation, world inertia, angular
// velocity. Slots are found through props[], so the bindings must be in place first.
void motionRefresh() {
    for (i32 i = 0; i < MOTION_MAX; ++i) {
        if (!g_motion.props[i]) continue;
        MotionRecord* r = &g_motion.records[i];
        quatNormalize(&r->rotationQ);
        quatToMtx(&r->orientation, &r->rotationQ);
        motionRebuildWorldInertia(r);
        r->angularVelocity = rot(r->invInertiaWorld, r->angularMomentum);
    }
}

// ---- Access ----------------------------------------------------------------------------------

MotionRecord* motionGet(u32 handle) { return motionResolve(handle); }
MotionRecord* motionGetRecord(u32 handle) { return motionResolve(handle); }
PropRecord* motionGetProp(u32 handle) { return motionResolve(handle) ? g_motion.props[handle & MOTION_HANDLE_INDEX_MASK] : nullptr; }
// The pointer leads into the live record: a write through it does not wake the body, and after
// motionFree the slot may serve another prop.
Vector3* motionGetPosition(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return r ? &r->position : nullptr;
}
Vector3* motionGetVelocity(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return r ? &r->velocity : nullptr;
}
// Writes through this pointer do not last, since the value is derived again from angularMomentum.
// Use motionSetAngularVelocity to change the spin.
Vector3* motionGetAngularVelocity(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return r ? &r->angularVelocity : nullptr;
}
// Gives 0 both for an unbound handle and for an immovable body.
f32 motionGetMass(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return r && r->invMass != 0.0f ? 1.0f / r->invMass : 0.0f;
}
f32 motionGetInvMass(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return r ? r->invMass : 0.0f;
}
u32 motionGetFlags(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return r ? r->flags : 0;
}
// Replaces the whole word, including bits set at run time such as MOTION_HANDLER_B; motionAddFlags
// keeps them.
void motionSetFlags(u32 handle, u32 flags) {
    if (MotionRecord* r = motionResolve(handle)) r->flags = flags;
}
void motionAddFlags(u32 handle, u32 flags) {
    if (MotionRecord* r = motionResolve(handle)) r->flags |= flags;
}
void motionMarkThrown(u32 handle) { motionAddFlags(handle, MOTION_THROWN); }

void motionSetVelocity(u32 handle, const Vector3* v) {
    if (MotionRecord* r = motionResolve(handle)) {
        r->velocity = *v;
        motionWake(handle);
    }
}
// Stores the momentum only. angularVelocity keeps its old value until it is derived again, as
// motionRefresh and motionApplyImpulseAt do.
void motionSetAngularMomentum(u32 handle, const Vector3* l) {
    if (MotionRecord* r = motionResolve(handle)) {
        r->angularMomentum = *l;
        motionWake(handle);
    }
}
// Converts to momentum, the quantity the record really keeps: with an inertia of 0.4 about an
// axis, a spin of 5 about it is stored as 2.
void motionSetAngularVelocity(u32 handle, const Vector3* w) {
    MotionRecord* r = motionResolve(handle);
    if (!r) return;
    Matrix4 wi;
    motionConjugate(&wi, r->orientation, r->inertiaBody);
    r->angularMomentum = rot(wi, *w);
    motionWake(handle);
}
void motionGetInvInertia(u32 handle, Matrix4* out) {
    if (MotionRecord* r = motionResolve(handle)) *out = r->invInertiaBody;
}
// Keeps all three tensors in step: the inertia is inverted back from the given matrix and the
// world inverse is rebuilt.
void motionSetInvInertia(u32 handle, const Matrix4* m) {
    MotionRecord* r = motionResolve(handle);
    if (!r) return;
    r->invInertiaBody = *m;
    invertInertia(&r->inertiaBody, *m);
    motionRebuildWorldInertia(r);
}
void motionGetWorldInertia(u32 handle, Matrix4* out) {
    if (MotionRecord* r = motionResolve(handle)) motionConjugate(out, r->orientation, r->inertiaBody);
}

// Writes into part 0 of the model header the prop's instance points to, not into the motion
// record. A prop without a model, or a model without parts, is left unchanged.
void motionSetShape(u32 handle, i32 row) {
    const MotionShape* s = motionShapeRow(row);
    PropRecord* prop = motionGetProp(handle);
    ModelInstance* in = prop ? prop->model.get() : nullptr;
    ModelHeader* h = in ? in->model.get() : nullptr;
    if (!s || !h || h->partCount < 1) return;
    ModelPart* p = obPart(h, 0);
    p->shapeCount = static_cast<i16>(s->count);
    p->shapes = s->primitives;
}

void motionSetCollisionGroup(u32 handle, i32 group, u32 mask) {
    if (MotionRecord* r = motionResolve(handle)) {
        // The group wraps at 8, so group 9 sets the same bit as group 1, value 2. The mask keeps
        // its low 8 bits.
        r->groupBits = static_cast<u8>(1u << (group & 7));
        r->collideMask = static_cast<u8>(mask);
    }
}
void motionSetHandlers(u32 handle, MotionOwnerFn a, MotionOwnerFn b, MotionContactFn callback) {
    MotionRecord* r = motionResolve(handle);
    if (!r) return;
    r->ownerHandlerA = a;
    r->ownerHandlerB = b;
    r->contactCallback = callback;
    if (b) r->flags |= MOTION_HANDLER_B;
}
// Counts 60 level ticks to the second and drops the fraction: 2.5 seconds expire 150 ticks from
// now.
void motionSetExpiry(u32 handle, f32 seconds) {
    if (MotionRecord* r = motionResolve(handle))
        r->expiryFrame = static_cast<i32>(gameLevelTicks) + static_cast<i32>(seconds * 60.0f);
}
void motionScaleMass(u32 handle, f32 s) {
    MotionRecord* r = motionResolve(handle);
    if (!r || s == 0.0f) return;
    r->invMass /= s;
    for (i32 k = 0; k < 3; ++k) {
        r->invInertiaBody.m[5 * k] /= s;
        r->inertiaBody.m[5 * k] *= s;
    }
    motionRebuildWorldInertia(r);
}

// A null matrix counts as no turn. With a bone, its rotation is combined with the matrix after any
// scale has been removed.
void motionSetOrientation(u32 handle, const Matrix4* m, const Matrix4* bone) {
    MotionRecord* r = motionResolve(handle);
    if (!r) return;
    Matrix4 id;
    mtxIdentity(&id);
    if (!m) m = &id;
    if (bone) {
        Matrix4 b = *bone;
        for (i32 row = 0; row < 3; ++row) {
            f32* v = &b.m[4 * row];
            const f32 l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // Brings each row to length 1, so (0, 2, 0) becomes (0, 1, 0). A row of almost no
            // length is left as it is, which avoids a division by zero.
            if (l2 >= 1e-7f) {
                const f32 s = 1.0f / std::sqrt(l2);
                v[0] *= s, v[1] *= s, v[2] *= s;
            }
        }
        b.m[12] = b.m[13] = b.m[14] = 0.0f;
        mtxMul(&r->orientation, &b, m);
    } else {
        r->orientation = *m;
    }
    r->orientation.m[12] = r->orientation.m[13] = r->orientation.m[14] = 0.0f;
    // The quaternion must follow the matrix, because motionRefresh rebuilds the matrix from it.
    mtxToQuat(&r->rotationQ, &r->orientation);
    motionRebuildWorldInertia(r);
}

// ---- Sleep and wake --------------------------------------------------------------------------

void motionWake(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    if (!r || r->sleepCounter != -1) return;
    r->prevAwake = nullptr;
    r->nextAwake = g_motion.awakeHead;
    if (g_motion.awakeHead) g_motion.awakeHead->prevAwake = r;
    g_motion.awakeHead = r;
    r->sleepCounter = MOTION_REST_TICKS;
    MotionImpact& im = g_motion.impacts[motionIndex(r)];
    // Clears the impact strength and takes the corner from the present pose, so nothing from
    // before the sleep carries over.
    im.strength = 0.0f;
    r->lastCorner = r->position + rot(r->orientation, r->boxHalf);
}

// Does nothing to a body asleep or expired. The disturbed and thrown marks last for one waking
// period only; velocities are left as they are.
void motionSleep(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    if (!r || r->sleepCounter < 0) return;
    r->flags &= ~(MOTION_DISTURBED | MOTION_THROWN);
    r->sleepCounter = -1;
    if (r->prevAwake) r->prevAwake->nextAwake = r->nextAwake;
    else if (g_motion.awakeHead == r) g_motion.awakeHead = r->nextAwake;
    if (r->nextAwake) r->nextAwake->prevAwake = r->prevAwake;
    r->prevAwake = r->nextAwake = nullptr;
}

// An unbound handle and an expired body count as asleep too.
bool motionIsAsleep(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    return !r || r->sleepCounter < 1;
}

// Tests the props' world-aligned boxes, so it relies on what motionSyncProp last wrote. Bodies
// already awake pass through motionWake unchanged.
void motionWakeInBox(const Vector3* min, const Vector3* max) {
    for (i32 i = 0; i < MOTION_MAX; ++i) {
        const PropRecord* p = g_motion.props[i];
        if (!p) continue;
        bool overlap = true;
        for (i32 k = 0; k < 3 && overlap; ++k) {
            // The 0.2 margin also wakes bodies that are near but not touching: centre 5 with half
            // extent 1 reaches down to 3.8, so a box ending at 3.9 wakes it.
            const f32 c = p->position[k] + p->centreOffset[k], h = p->halfExtents[k] + 0.2f;
            const f32 lo = (&min->x)[k], hi = (&max->x)[k];
            overlap = c + h >= lo && c - h <= hi;
        }
        if (overlap) motionWake(g_motion.handles[i]);
    }
}

// The prop's own body, if it has one, is woken as well, since its box overlaps itself.
void propWakeNeighbours(PropRecord* prop) {
    if (!prop) return;
    Vector3 mn, mx;
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = prop->position[k] + prop->centreOffset[k];
        (&mn.x)[k] = c - prop->halfExtents[k];
        (&mx.x)[k] = c + prop->halfExtents[k];
    }
    motionWakeInBox(&mn, &mx);
}

// ---- Forces ----------------------------------------------------------------------------------

void motionAddForce(u32 handle, const Vector3* f) {
    // The force is only summed up here; unlike motionAddImpulse, the call leaves the velocity
    // alone.
    if (MotionRecord* r = motionResolve(handle)) {
        r->force += *f;
        motionWake(handle);
    }
}
void motionAddTorque(u32 handle, const Vector3* t) {
    if (MotionRecord* r = motionResolve(handle)) {
        r->torque += *t;
        motionWake(handle);
    }
}
void motionApplyForceAt(u32 handle, const Vector3* point, const Vector3* f) {
    if (MotionRecord* r = motionResolve(handle)) {
        r->force += *f;
        // The lever arm runs from the centre of mass: a force of 3 along y applied 2 units out
        // along x adds a torque of 6 about z.
        r->torque += cross(*point - r->position, *f);
        motionWake(handle);
    }
}
// Adds only the turning part of a force at a point; the body gets no push along it.
void motionAddTorqueAt(u32 handle, const Vector3* point, const Vector3* f) {
    if (MotionRecord* r = motionResolve(handle)) {
        r->torque += cross(*point - r->position, *f);
        motionWake(handle);
    }
}
void motionAddAcceleration(u32 handle, const Vector3* a) {
    MotionRecord* r = motionResolve(handle);
    if (!r) return;
    // Multiplies by the mass, so bodies of different mass speed up alike: 9.81 on a mass of 20
    // adds a force of 196.2. An immovable body gets no force but is still woken.
    if (r->invMass > 0.0f) r->force += *a * (1.0f / r->invMass);
    motionWake(handle);
}
void motionAddLocalForce(u32 handle, const Vector3* f) {
    if (MotionRecord* r = motionResolve(handle)) {
        const Vector3 w = rot(r->orientation, *f);
        motionAddForce(handle, &w);
    }
}
void motionApplyLocalForceAt(u32 handle, const Vector3* localPoint, const Vector3* localF) {
    if (MotionRecord* r = motionResolve(handle)) {
        // The local point is measured from the centre of mass along the body's axes, not from the
        // model's origin.
        const Vector3 p = rot(r->orientation, *localPoint) + r->position, f = rot(r->orientation, *localF);
        motionApplyForceAt(handle, &p, &f);
    }
}
void motionWakeAndMark(u32 handle) {
    if (MotionRecord* r = motionResolve(handle)) {
        motionWake(handle);
        r->flags |= MOTION_DISTURBED;
    }
}
void motionAddImpulse(u32 handle, const Vector3* j) {
    if (MotionRecord* r = motionResolve(handle)) {
        // An immovable body has invMass 0, so its velocity stays as it was.
        r->velocity += *j * r->invMass;
        motionWake(handle);
    }
}
void motionApplyImpulseAt(u32 handle, const Vector3* point, const Vector3* j) {
    if (MotionRecord* r = motionResolve(handle)) {
        r->velocity += *j * r->invMass;
        r->angularMomentum += cross(*point - r->position, *j);
        // Derived again at once, so code reading the velocities before the next step already sees
        // the new spin.
        r->angularVelocity = rot(r->invInertiaWorld, r->angularMomentum);
        motionWake(handle);
    }
}

// ---- Prop side -------------------------------------------------------------------------------

void motionSyncProp(u32 handle) {
    // Carries the pose from the record to the prop: box, position and, where the model has no bone
    // matrices, rotation. It has to run again after the body moves, or motionWakeInBox tests an
    // old box.
    MotionRecord* r = motionResolve(handle);
    PropRecord* p = motionGetProp(handle);
    if (!r || !p) return;
    const Matrix4& o = r->orientation;
    // The box about the model origin, turned into a world-aligned box.
    const Vector3 centre = rot(o, r->boxCentre - r->comOffset);
    for (i32 i = 0; i < 3; ++i) {
        // Absolute values give the smallest world-aligned box around the turned one: half extents
        // (2, 1, 1) after a quarter turn about z become (1, 2, 1).
        p->halfExtents[i] = std::fabs(o.m[i]) * r->boxHalf.x + std::fabs(o.m[4 + i]) * r->boxHalf.y +
                            std::fabs(o.m[8 + i]) * r->boxHalf.z;
    }
    p->centreOffset[0] = centre.x, p->centreOffset[1] = centre.y, p->centreOffset[2] = centre.z;
    const Vector3 at = (r->flags & MOTION_POSITION_IS_COM) ? r->position : motionModelOrigin(r);
    p->position[0] = at.x, p->position[1] = at.y, p->position[2] = at.z;
    // A model without pose matrices draws from the prop's own rotation.
    const ModelInstance* in = p->model.get();
    if (!(r->flags & MOTION_NO_WRITEBACK) && !(in && in->boneMatrices) && !motionPropHangsOnParent(p)) {
        p->rotationMode = 3;
        std::memcpy(p->rotation, o.m, sizeof p->rotation);
        p->flags |= PROP_FLAG_ROTATION_CHANGED;
    }
}

// Turns the orientation into degrees on the prop, with yaw2 kept equal to yaw. propStopMotion uses
// it so that the prop keeps its last pose without a body.
void motionSyncPropAngles(u32 handle) {
    MotionRecord* r = motionResolve(handle);
    PropRecord* p = motionGetProp(handle);
    if (!r || !p) return;
    f32 ax, ay, az;
    mtxToEuler(&r->orientation, &ax, &ay, &az);
    p->pitch = ax * MATHS_RAD_TO_DEG;
    p->yaw = ay * MATHS_RAD_TO_DEG;
    p->yaw2 = p->yaw;
    p->roll = az * MATHS_RAD_TO_DEG;
    p->flags |= PROP_FLAG_ROTATION_CHANGED;
    ModelInstance* in = p->model.get();
    // The bones carried the body's orientation; the turn now lies in the angles, so the bones go
    // back to identity.
    if ((p->flags & PROP_FLAG_POSED) && in && in->boneMatrices && in->model)
        mtxIdentityArray(reinterpret_cast<Matrix4*>(in->boneMatrices.get()), in->model->skin);
}

// Gives every bone the same orientation, since the model moves as one rigid piece, and clears the
// angles that the matrices replace. The posed flag is set even when the prop has no body.
void motionMatrixCallback(PropRecord* prop, i32) {
    if (!prop) return;
    ModelInstance* in = prop->model.get();
    MotionRecord* r = motionOfProp(prop);
    if (r && in && in->boneMatrices && in->model) {
        Matrix4* bones = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
        // A model whose skin count is 0 still gets its one matrix written.
        const i32 n = in->model->skin > 0 ? in->model->skin : 1;
        for (i32 k = 0; k < n; ++k) bones[k] = r->orientation;
        prop->pitch = prop->yaw = prop->roll = 0.0f;
    }
    prop->flags |= PROP_FLAG_POSED;
}

void motionPreloadModelSounds(i32 definition) {
    i32 first = 0, last = 0;
    f32 scale = 0.0f;
    // Forgets the ids from first to last, both included, before the definition's sounds are
    // preloaded.
    if (propImpactSoundRange(definition, &first, &last, &scale))
        for (i32 id = first; id <= last; ++id) soundForgetId(id);
    propPreloadDefSounds(definition);
}
