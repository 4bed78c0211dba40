// Rigid-body motion: the body record of a moving prop, its pool of 190 with handles, the
// chains of all and of awake bodies, start and stop, mass properties, the built-in shapes
// and what other code reads of or pushes into a body. The step is motionUpdate.
#pragma once
#include "core/maths.h"

struct PropRecord;
struct MotionContact;
struct ModelShape;

constexpr i32 MOTION_MAX = 190;
constexpr i32 MOTION_SHAPE_ROWS = 93;
constexpr u32 MOTION_HANDLE_SERIAL = 0x10000;
constexpr u32 MOTION_HANDLE_INDEX_MASK = 0xFFFF;
constexpr u32 MOTION_EXPIRED_MARK = 0x80000000u;  // in a prop's `motion` while its body has expired
constexpr f32 MOTION_GRAVITY = 9.81f;

// flags bits.
constexpr u32 MOTION_NEVER_SLEEPS = 0x4;
constexpr u32 MOTION_CTX_BYTE1 = 0x8;
constexpr u32 MOTION_NO_PUSHOUT = 0x10;
constexpr u32 MOTION_HANDLER_B = 0x20;
constexpr u32 MOTION_ANGULAR_DRAG = 0x40;
constexpr u32 MOTION_ROLLING = 0x80;
constexpr u32 MOTION_CHR_PUSHES = 0x100;
constexpr u32 MOTION_NOISY = 0x200;
constexpr u32 MOTION_SELF_DAMAGE = 0x400;
constexpr u32 MOTION_DISTURBED = 0x800;
constexpr u32 MOTION_CTX_BYTE0 = 0x1000;
constexpr u32 MOTION_CHR_IGNORES = 0x2000;
constexpr u32 MOTION_POSITION_IS_COM = 0x8000;
constexpr u32 MOTION_NO_WRITEBACK = 0x10000;
constexpr u32 MOTION_GATHER_72 = 0x20000;
constexpr u32 MOTION_NO_GRAVITY = 0x40000;
constexpr u32 MOTION_GIVEN_COM = 0x100000;
constexpr u32 MOTION_THROWN = 0x400000;
constexpr u32 MOTION_FIXED_SELF_DAMAGE = 0x2000000;   // with MOTION_THROWN
constexpr u32 MOTION_RELATIVE_IMPACT = 0x800000;

typedef void (*MotionContactFn)(PropRecord* prop, MotionContact* contact, f32 normalSpeed);
typedef void (*MotionOwnerFn)();

// One moving body: 504 bytes, saved whole by the checkpoint.
struct MotionRecord {
    Matrix4 orientation;               // rotation only
    Matrix4 invInertiaWorld;           // transpose(orientation) x invInertiaBody x orientation
    Matrix4 invInertiaBody;
    Matrix4 inertiaBody;
    Quaternion rotationQ;
    Vector3 force;
    f32 invMass;                       // 0: immovable
    Vector3 torque;
    f32 friction;
    Vector3 savedForce;                // this frame's external force, gravity left out
    f32 angularDrag;
    Vector3 savedTorque;
    f32 restitution;
    Vector3 angularMomentum;
    i16 sleepCounter;                  // -1 asleep, 10..1 at rest, -2 expired
    u8 groupBits;                      // 1 << group
    u8 collideMask;
    Vector3 angularVelocity;           // derived from angularMomentum
    u32 pad364;
    Vector3 position;                  // centre of mass, world
    u32 flags;                         // MOTION_*
    Vector3 velocity;
    i32 expiryFrame;                   // level tick of expiry, 0 none
    Vector3 lastRoomPos;
    i32 lastImpactSoundFrame;
    Vector3 comOffset;                 // centre of mass in the model's frame
    i32 nextSplashFrame;
    Vector3 boxCentre;                 // model box centre + comOffset
    Fn32<MotionOwnerFn> ownerHandlerA;
    Vector3 boxHalf;                   // model box half extents grown by |comOffset|
    Ptr32<MotionRecord> prevAll;
    Vector3 lastCorner;
    u32 handle;
    Fn32<MotionOwnerFn> ownerHandlerB;
    Fn32<MotionContactFn> contactCallback;
    i32 noiseEvent;                    // -1 none
    Ptr32<MotionRecord> nextAll;
    Ptr32<MotionRecord> prevAwake;
    Ptr32<MotionRecord> nextAwake;
};
static_assert(sizeof(MotionRecord) == 504);
static_assert(offsetof(MotionRecord, rotationQ) == 256);
static_assert(offsetof(MotionRecord, invMass) == 284);
static_assert(offsetof(MotionRecord, angularMomentum) == 336);
static_assert(offsetof(MotionRecord, sleepCounter) == 348);
static_assert(offsetof(MotionRecord, position) == 368);
static_assert(offsetof(MotionRecord, flags) == 380);
static_assert(offsetof(MotionRecord, velocity) == 384);
static_assert(offsetof(MotionRecord, handle) == 476);
static_assert(offsetof(MotionRecord, nextAwake) == 500);

// A row of the built-in shape table.
struct MotionShape {
    u16 count;
    u16 spare;
    Ptr32<ModelShape> primitives;
};
static_assert(sizeof(MotionShape) == 8);

struct MassProps {
    Matrix4 inertia;                   // 3x3 used, element 15 = 1
    f32 mass;
    Vector3 com;
};

// A level's motion descriptor row (13 words).
struct MotionDesc {
    u32 id;                            // four characters
    f32 invMass;
    f32 angularDrag;
    f32 friction;
    f32 restitution;
    i32 shapeRow;                      // -1 none
    u32 flags;
    Vector3 comOffset;                 // with MOTION_GIVEN_COM
    Fn32<MotionOwnerFn> ownerHandlerA;
    Fn32<MotionOwnerFn> ownerHandlerB;
    Fn32<MotionContactFn> contactCallback;
};
static_assert(sizeof(MotionDesc) == 52);

// ---- Level hooks -------------------------------------------------------------------------------
void motionLevelReset();               // motionReset
void motionLevelRestart();             // motionRestart
void motionReset();                    // joints and contacts from level memory, then motionRestart
void motionRestart();
void motionPoolClear();                // 189 is handed out first; stored handles index | 0x10000

// ---- Allocation and start ----------------------------------------------------------------------
u32 motionAlloc(PropRecord* prop);     // 0 when no record is free
bool motionHasFree();                  // more than one record free
void motionStart(u32 handle, PropRecord* prop, f32 invMass, f32 angularDrag, f32 friction, f32 restitution,
                 i32 shapeRow, u32 flags);
// The default motion of a loose object (the behaviour installer): a light body with angular drag
// that characters push, prop flag 16 and the motion damage handler. Nothing when no record is free.
void propSetupMotionDefault(PropRecord* prop);
// comOffset in/out: without MOTION_GIVEN_COM it receives the computed centre of mass.
void motionCoreStart(u32 handle, PropRecord* prop, f32 invMass, Vector3* comOffset, f32 angularDrag, f32 friction,
                     f32 restitution, i32 shapeRow, u32 flags);
u32 motionStartFromDesc(PropRecord* prop, u32 descId);  // 0 unknown row or no record free
const MotionDesc* lvFindMotionDesc(u32 id);
void propStopMotion(PropRecord* prop);
void motionFree(u32 handle);           // refused for a record that is not bound
// Rebuilds the derived words (world inertia, angular velocity, orientation from the
// quaternion) after a checkpoint restored the records.
void motionRefresh();

// ---- Access (handle 0 and unbound records: nothing, getters null or 0) --------------------------
MotionRecord* motionGet(u32 handle);
MotionRecord* motionGetRecord(u32 handle);
PropRecord* motionGetProp(u32 handle);
Vector3* motionGetPosition(u32 handle);
Vector3* motionGetVelocity(u32 handle);
Vector3* motionGetAngularVelocity(u32 handle);
f32 motionGetMass(u32 handle);
f32 motionGetInvMass(u32 handle);
u32 motionGetFlags(u32 handle);
void motionSetFlags(u32 handle, u32 flags);
void motionAddFlags(u32 handle, u32 flags);
void motionMarkThrown(u32 handle);
void motionSetVelocity(u32 handle, const Vector3* v);
void motionSetAngularMomentum(u32 handle, const Vector3* l);
void motionSetAngularVelocity(u32 handle, const Vector3* w);
void motionGetInvInertia(u32 handle, Matrix4* out);
void motionSetInvInertia(u32 handle, const Matrix4* m);
void motionGetWorldInertia(u32 handle, Matrix4* out);
void motionSetShape(u32 handle, i32 row);   // rows outside the table are ignored
void motionSetCollisionGroup(u32 handle, i32 group, u32 mask);
void motionSetHandlers(u32 handle, MotionOwnerFn a, MotionOwnerFn b, MotionContactFn callback);
void motionSetExpiry(u32 handle, f32 seconds);
void motionScaleMass(u32 handle, f32 s);
void motionSetOrientation(u32 handle, const Matrix4* m, const Matrix4* bone);
void motionWake(u32 handle);
inline void motionWakeFlagged(u32 handle) {  // woken and marked disturbed
    motionWake(handle);
    motionAddFlags(handle, MOTION_DISTURBED);
}
void motionSleep(u32 handle);
bool motionIsAsleep(u32 handle);
void motionWakeInBox(const Vector3* min, const Vector3* max);
void propWakeNeighbours(PropRecord* prop);

// ---- Forces (each wakes the body) ----------------------------------------------------------------
void motionAddForce(u32 handle, const Vector3* f);
void motionAddTorque(u32 handle, const Vector3* t);
void motionApplyForceAt(u32 handle, const Vector3* point, const Vector3* f);
void motionAddTorqueAt(u32 handle, const Vector3* point, const Vector3* f);
void motionAddAcceleration(u32 handle, const Vector3* a);
void motionAddLocalForce(u32 handle, const Vector3* f);
void motionApplyLocalForceAt(u32 handle, const Vector3* localPoint, const Vector3* localF);
void motionWakeAndMark(u32 handle);
// Impulses change the velocities at once: v += invMass j, L += r x j.
void motionAddImpulse(u32 handle, const Vector3* j);
void motionApplyImpulseAt(u32 handle, const Vector3* point, const Vector3* j);

// ---- Mass properties ---------------------------------------------------------------------------
void massZero(MassProps* m);
void massSetBox(MassProps* m, f32 sizeX, f32 sizeY, f32 sizeZ, f32 density);
void massSetSphere(MassProps* m, f32 radius, f32 density);
void massSetCylinder(MassProps* m, f32 length, f32 radius, f32 density);
void massTranslate(MassProps* m, f32 x, f32 y, f32 z);
void massAdd(MassProps* a, const MassProps* b);
void massScale(MassProps* m, f32 s);
void massFromModel(MassProps* m, const PropRecord* prop, f32 x, f32 y, f32 z);
// Without primitives the model box stands in (half extents at least 0.1).
void massForBody(MassProps* m, const PropRecord* prop, f32 mass);
const MotionShape* motionShapeRow(i32 row);   // null outside the table

// ---- Prop side ---------------------------------------------------------------------------------
void motionSyncProp(u32 handle);
void motionSyncPropAngles(u32 handle);
void motionMatrixCallback(PropRecord* prop, i32 arg);
void motionPreloadModelSounds(i32 definition);

// ---- The step (motionstep.cpp) -------------------------------------------------------------------
void motionUpdate();                   // from propTick: one pass per elapsed tick
void motionExpire(u32 handle);
void motionUnexpire(u32 handle);
void motionIntegrate(MotionRecord* body, f32 dt);
f32 motionContactRelVel(const MotionContact* c, Vector3* outRelVel);
void motionContactSolve(MotionContact* c, f32 step, f32 normalSpeed, const Vector3* relVel);
void motionFrictionStatic(u32 handle, const MotionContact* c, f32 mu, f32 normalSpeed, const Vector3* relVel,
                          f32 normalImpulse);
void motionFrictionBodies(u32 handleA, u32 handleB, const MotionContact* c, f32 mu, f32 normalSpeed,
                          const Vector3* relVel, f32 normalImpulse);
void motionPointVelocity(u32 handle, const Vector3* point, Vector3* out);
void motionPointVelocityAngular(u32 handle, const Vector3* point, Vector3* out);
f32 motionImpulseForUnitDir(u32 handle, const Vector3* r, const Vector3* n, f32 num);
f32 motionImpulseForUnitDir2(u32 handleA, u32 handleB, const Vector3* rA, const Vector3* rB, const Vector3* n,
                             f32 num);
void motionBounceStatic(u32 handle, const MotionContact* c, f32 e, f32 normalSpeed);
void motionBounceBodies(u32 handleA, u32 handleB, const MotionContact* c, f32 e, f32 normalSpeed);
void motionPostNoise(PropRecord* prop, i32 pad, u32 kind, f32 radius, f32 seconds);
// The body's noticeable event kept: renewed while it has the kind, else posted again.
inline void motionKeepEvent(PropRecord* prop, i32 pad, u32 kind, f32 radius, f32 seconds) {
    motionPostNoise(prop, pad, kind, radius, seconds);
}
void motionNoiseBySpeed(PropRecord* prop);
// The awake bodies' count and the sub-steps of the last pass (for tests and benchmarks).
i32 motionAwakeCount();
i32 motionLastSubSteps();
i32 motionLastContactCount();

// ---- Joints, damage impulses and impact sounds (motionjoint.cpp) ---------------------------------
constexpr i32 MOTION_JOINT_MAX = 40;
constexpr u32 MOTION_JOINT_FREE = 0, MOTION_JOINT_TAKEN = 1, MOTION_JOINT_BALL = 2, MOTION_JOINT_HINGE = 3;
constexpr u32 MOTION_JOINT_TEMPORARY = 1;
constexpr f32 MOTION_NO_LIMIT = 3.4028235e38f;

struct MotionJoint {
    Vector3 anchorA; u32 spareA;       // body A's frame, from its centre of mass
    Vector3 anchorB; u32 spareB;       // body B's frame, or a world point without body B
    Vector3 axisA; u32 spareC;
    Vector3 axisB; u32 spareD;
    f32 lowLimit, highLimit;           // radians; +-MOTION_NO_LIMIT none
    Quaternion refRotation;
    u32 kind;                          // MOTION_JOINT_*
    f32 erp;
    f32 cfm;
    u32 bodyA, bodyB;                  // bodyB 0: the world
    u32 key;
    u32 jointFlags;
};
static_assert(sizeof(MotionJoint) == 116);
static_assert(offsetof(MotionJoint, kind) == 88);
static_assert(offsetof(MotionJoint, bodyA) == 100);
static_assert(offsetof(MotionJoint, jointFlags) == 112);

void motionJointsClear();
i32 motionJointCount();
MotionJoint* motionJointGet(i32 row);   // null outside the table
i32 motionJointAlloc();
i32 motionJointCreate(u32 bodyA, u32 bodyB, const Vector3* worldPoint);
i32 motionJointCreateHinge(u32 bodyA, u32 bodyB, const Vector3* worldPoint, const Vector3* worldAxis);
void motionJointFree(i32 row);
void motionJointFreeOfBody(u32 handle);
void motionJointSetAnchor(i32 row, i32 which, const Vector3* v);
void motionJointSetAxis(i32 row, i32 which, const Vector3* v);
void motionJointSetRefRotation(i32 row, const Quaternion* q);
void motionJointSetErp(i32 row, f32 v);
void motionJointSetCfm(i32 row, f32 v);
inline void motionJointSetValue(i32 row, f32 v) { motionJointSetErp(row, v); }  // the first value
void motionJointSetKey(i32 row, u32 key);
void motionJointSetFlags(i32 row, u32 flags);
void motionJointSetLimits(i32 row, f32 low, f32 high);
i32 motionJointFind(u32 key);
u32 motionJointGetBody(i32 row, i32 which);
void motionJointWorldAnchor(i32 row, i32 which, Vector3* out);
void motionJointsWake();
void motionJointsSolve(f32 step);
void motionJointsFreeTemporary();
i32 motionJointLastRows(i32 row);      // rows of the last solve of a joint (tests)

void motionPropOnDamage(void* damage);
f32 motionDamageImpulseScale(const void* damage);
void propPlayImpactSound(PropRecord* prop, f32 strength, f32 cap);
// The definition's impact sounds (first -1: silent); false when it has none.
bool propImpactSoundRange(i32 definition, i32* outFirst, i32* outLast, f32* outScale);
