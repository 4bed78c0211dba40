/*
 * Runs scripted reactions on props that are being touched. A prop is given a block, then actions
 * are appended to it with their prerequisites and triggers. On each run propActionsRun copies the
 * power-touch record into the block, moves the touch level and walks the list in order, calling
 * the handlers. A handler keeps its parameters and progress in the action's state words, with
 * floats stored as raw bits. Blocks, touch records and actions come from fixed pools that fill
 * from the front until a restart empties them.
 */
#include "props/propaction.h"

#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/fxobj.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obparts.h"
#include "player/psitk.h"
#include "props/motion.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/shot.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// A block's index here also picks its record in s_touches, so the two arrays must stay the same
// length.
PropActionBlock s_blocks[PROP_ACTION_BLOCKS];
// The power-touch record of each block: the power code stamps a touch there
// (`psiPropTouch`), and the run copies it into the block each frame.
PropPowerTouch s_touches[PROP_ACTION_BLOCKS];
PropAction s_actions[PROP_ACTIONS];
i32 s_blockCount, s_actionCount;

// The -1 that stands for no sound or no model point, as it reads in an unsigned state word.
constexpr u32 NONE = 0xFFFFFFFFu;

// The bits are reinterpreted, not converted: 1.0f is held as 0x3F800000, so a float parameter must
// be written in the same way.
f32 word(const PropAction* a, i32 k) { return std::bit_cast<f32>(a->state[k]); }
void setWord(PropAction* a, i32 k, f32 v) { a->state[k] = std::bit_cast<u32>(v); }

// A stamp counts only while it equals the present clock, so an unbroken touch has to be stamped
// again as the clock moves on.
bool touchedNow(const PropActionBlock* b) { return b->touchFrame == static_cast<i32>(gameLevelTicks); }

// Both bits are needed: DONE stops the list from calling the handler again, and FINISHED releases
// the actions that wait for this one.
void endAction(PropAction* a) { a->actionFlags |= PROP_ACTION_DONE | PROP_ACTION_FINISHED; }

Vector3 boxCentre(const PropRecord* p) {
    return {p->position[0] + p->centreOffset[0], p->position[1] + p->centreOffset[1], p->position[2] + p->centreOffset[2]};
}
Vector3 positionOf(const PropRecord* p) { return {p->position[0], p->position[1], p->position[2]}; }

// The model's bone matrices and their count; 0 without a posed model.
i32 bonesOf(PropRecord* prop, Matrix4** out) {
    ModelInstance* in = prop->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    *out = in ? reinterpret_cast<Matrix4*>(in->boneMatrices.get()) : nullptr;
    // Missing matrices give a count of 0, so a loop up to this count does not read through a null
    // pointer.
    return *out && h ? std::max(h->skin, 0) : 0;
}

// A model point in the model's own frame; false when the model has no such point.
bool modelPoint(const PropRecord* prop, u32 handle, Vector3* out) {
    const ModelPoint* q = handle == NONE ? nullptr : obPartPoint(prop, handle);
    if (!q) return false;
    *out = {q->pos[0], q->pos[1], q->pos[2]};
    return true;
}

// The prop's body, started from the descriptor when it has none; 0 when none can be had.
u32 bodyFor(PropRecord* prop, u32 desc) {
    // A stored body is used only if it still belongs to this prop; otherwise a push could move
    // another prop.
    if (prop->motion && motionGetProp(prop->motion) == prop) return prop->motion;
    return desc ? motionStartFromDesc(prop, desc) : 0;
}

// Brings the angle under one turn before the conversion, however large the clock has grown: 400
// degrees is looked up as 40.
f32 sinDeg(f32 degrees) { return sineTableSin(std::fmod(degrees, 360.0f) * MATHS_DEG_TO_RAD); }
f32 clockTicks() { return static_cast<f32>(gameLevelTicks); }

}  // namespace

void propActionsReset() { propActionsRestart(); }

// The pointers that props hold into these pools are not cleared here, so a prop needs a new block
// before actions are added to it again.
void propActionsRestart() {
    std::memset(s_blocks, 0, sizeof s_blocks);
    std::memset(s_touches, 0, sizeof s_touches);
    std::memset(s_actions, 0, sizeof s_actions);
    s_blockCount = s_actionCount = 0;
}

PropActionBlock* propActionBlockCreate(PropRecord* prop, f32 riseRate, f32 fallRate, f32 floorLevel, u32 blockFlags) {
    if (!prop || s_blockCount >= PROP_ACTION_BLOCKS) return nullptr;
    PropActionBlock* b = &s_blocks[s_blockCount++];
    *b = PropActionBlock{};
    // Keeps touchedNow false on a fresh block; a start value of 0 would read as a touch when the
    // clock is 0.
    b->touchFrame = b->touchStartFrame = -666;
    b->riseRate = riseRate;
    b->fallRate = fallRate;
    b->floorLevel = floorLevel;
    b->blockFlags = blockFlags & 0xFFu;
    PropPowerTouch* t = &s_touches[b - s_blocks];
    *t = PropPowerTouch{0, -666, -666, b->blockFlags};
    prop->actionBlock = b;
    prop->powerTouch = t;
    return b;
}

PropActionBlock* propActionBlockOf(const PropRecord* prop) {
    return prop ? static_cast<PropActionBlock*>(prop->actionBlock.get()) : nullptr;
}

PropAction* propActionAdd(PropRecord* prop, PropActionFn handler) {
    PropActionBlock* b = propActionBlockOf(prop);
    if (!b || s_actionCount >= PROP_ACTIONS) return nullptr;
    PropAction* a = &s_actions[s_actionCount++];
    *a = PropAction{};
    // The state words are still 0 at this point, so a handler that reads -1 as none needs those
    // words set by the caller.
    a->handler = handler;
    // Negative turns a trigger off. A trigger of 0 is live and fires on the first run in which
    // time passes.
    a->touchTrigger = a->fullTrigger = -1.0f;
    // Follows the links themselves, so an empty list needs no special case. The order of adding
    // becomes the order of running.
    Ptr32<PropAction>* link = &b->firstAction;
    while (*link) link = &(*link)->next;
    *link = a;
    return a;
}

void propActionAddPrerequisite(PropAction* action, PropAction* other) {
    // A fourth prerequisite is dropped without notice.
    if (!action || !other || action->prereqCount >= 3) return;
    action->prereqs[action->prereqCount++] = other;
}

void propActionSetTriggers(PropAction* action, f32 fullTrigger, f32 touchTrigger, u32 repeat) {
    if (!action) return;
    action->fullTrigger = fullTrigger;
    action->touchTrigger = touchTrigger;
    // With repeat at 0 the trigger marks the action finished but leaves it running; otherwise the
    // trigger also stops it. A later call with another repeat does not take the flag away.
    if (!repeat) action->actionFlags |= PROP_ACTION_KEEP;
}

PropAction* propActionFind(PropRecord* prop, PropActionFn handler) {
    const PropActionBlock* b = propActionBlockOf(prop);
    for (PropAction* a = b ? b->firstAction.get() : nullptr; a; a = a->next.get())
        if (a->handler.get() == handler) return a;
    return nullptr;
}

// Clears the whole flag word, KEEP and UNTOUCHED included. State words and elapsed time stay as
// they are.
void propActionResetAll(PropRecord* prop) {
    const PropActionBlock* b = propActionBlockOf(prop);
    for (PropAction* a = b ? b->firstAction.get() : nullptr; a; a = a->next.get()) a->actionFlags = 0;
}

void propActionSetHold(PropRecord* prop, f32 seconds, PropRecord* character) {
    PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    // Zero seconds or a null character releases the hold. FLT_MAX seconds holds without a
    // countdown.
    const bool hold = seconds > 0.0f && character;
    b->holdTime = hold ? seconds : 0.0f;
    b->holder = hold ? character->handle : 0;
    // Held as by a power, so the prop takes part in the next frame's pass and its list runs.
    if (hold) prop->frameFlags |= PROP_FRAME_POWER_HELD;
}

namespace {

PropPowerTouch* touchOf(const PropActionBlock* b) { return &s_touches[b - s_blocks]; }

void runTouchLevel(PropRecord* prop, PropActionBlock* b) {
    f32& level = prop->touchLevel;
    if (!touchedNow(b)) {
        level -= b->fallRate;
        // Falling under the floor goes straight to 0 and forgets the toucher, which until then
        // stays known after the touch has ended.
        if (level < b->floorLevel) level = 0.0f, b->toucher = 0;
    } else if (level < b->floorLevel) {
        level = b->floorLevel;
    } else {
        level = std::min(level + b->riseRate, PROP_TOUCH_FULL);
    }
}

bool prerequisitesFinished(const PropAction* a) {
    for (i32 k = 0; k < std::min(a->prereqCount, 3); ++k)
        if (const PropAction* p = a->prereqs[k].get(); p && !(p->actionFlags & PROP_ACTION_FINISHED)) return false;
    return true;
}

}  // namespace

// The order matters: a hold stamps its touch first, then the record is copied into the block, then
// the level moves, and the handlers run last so that they see this run's touch and level.
void propActionsRun(PropRecord* prop) {
    PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    // While time stands still the handlers are still called, but the hold, level, timers and
    // triggers do not advance.
    const bool timeRuns = gameTicks != 0 && !timeIsPaused();
    const f32 dt = static_cast<f32>(gameTicks) / 60.0f;
    PropPowerTouch* t = touchOf(b);
    if (timeRuns) {
        if (b->holdTime > 0.0f) {
            const bool named = b->holder != 0;
            PropRecord* holder = named ? propResolveHandle(&b->holder) : nullptr;
            // A holder whose handle no longer resolves ends the hold at once, before another touch
            // is stamped.
            if (named && !holder) {
                b->holdTime = 0.0f;
            } else {
                psiPropTouch(prop, holder);
                prop->frameFlags |= PROP_FRAME_POWER_HELD;
                if (b->holdTime != FLT_MAX) {
                    b->holdTime -= dt;
                    if (b->holdTime <= 0.0f) b->holdTime = 0.0f, b->holder = 0;
                }
            }
        }
    }
    b->toucher = t->toucher;
    b->touchFrame = t->lastClock;
    b->touchStartFrame = t->firstClock;
    if (timeRuns) runTouchLevel(prop, b);
    // The level's fall may have dropped the toucher: the record follows.
    t->toucher = b->toucher;
    for (PropAction* a = b->firstAction.get(); a; a = a->next.get()) {
        // The flags are read as the walk goes on, so an action can start in the same run as a
        // prerequisite placed before it, but waits for the next run if the prerequisite stands
        // after it.
        if ((a->actionFlags & PROP_ACTION_DONE) || !prerequisitesFinished(a)) continue;
        if (timeRuns) {
            a->elapsed += dt;
            b->touchTime = touchedNow(b) ? b->touchTime + dt : 0.0f;
            b->fullTime = prop->touchLevel >= PROP_TOUCH_FULL ? b->fullTime + dt : 0.0f;
        }
        if (PropActionFn fn = a->handler.get()) fn(prop, a);
        // Tested after the handler, so an action gets at least one call before a trigger can stop
        // it.
        if (timeRuns && ((a->touchTrigger >= 0.0f && a->touchTrigger <= b->touchTime) ||
                         (a->fullTrigger >= 0.0f && a->fullTrigger <= b->fullTime))) {
            a->actionFlags |= PROP_ACTION_FINISHED;
            if (!(a->actionFlags & PROP_ACTION_KEEP)) a->actionFlags |= PROP_ACTION_DONE;
        }
    }
}

// Rocks the whole model on the edge of its box while touched.
void propActionWobble(PropRecord* prop, PropAction* action) {
    const PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    if (prop->touchLevel < 0.0f) prop->touchLevel = 0.0f;
    if (!touchedNow(b) && prop->touchLevel <= 0.0f) return;
    const f32 level = prop->touchLevel, clock = clockTicks();
    // The two axes swing at different rates, about 31 and 19 ticks a cycle, so the rocking does
    // not look regular. Dividing by the width tilts wide props less, and the minimum of 1 avoids a
    // division by zero.
    const f32 tiltX = sineTableSin(0.2f * clock) * level / std::max(2.0f * prop->halfExtents[0], 1.0f);
    const f32 tiltZ = sineTableSin(0.33f * clock) * level / std::max(2.0f * prop->halfExtents[2], 1.0f);
    Matrix4 r;
    mtxRotationEuler(&r, tiltX, 0.0f, tiltZ);
    Vector3 corner = {prop->halfExtents[0], 0.0f, prop->halfExtents[2]};
    mtxRotateVector(&r, &corner);
    // The height by which the tilted corner leaves the level; the model is raised by the same
    // amount to make up for the tilt.
    const f32 lift = std::fabs(corner.y);
    r.m[13] += lift;
    Matrix4* bones;
    for (i32 k = 0, n = bonesOf(prop, &bones); k < n; ++k) mtxPreMul(&bones[k], &r);
    const f32 previous = word(action, 0), beforePrevious = word(action, 1);
    // The last lift was a low point if it was below both its neighbours, which is when the prop
    // strikes. Lifts of 0.02, 0.005 and 0.015 give a strength of 0.01 * 70 = 0.7.
    if (previous < beforePrevious && previous < lift) propPlayImpactSound(prop, (lift - previous) * 70.0f, 0.65f);
    // The older word must be written first, or both would hold the new lift.
    setWord(action, 1, previous);
    setWord(action, 0, lift);
}

// Knocks the prop into motion on the first touch, then ends after its done time.
void propActionKnock(PropRecord* prop, PropAction* action) {
    const PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    if (action->state[0] == 0) {
        if (!touchedNow(b) && !(action->actionFlags & PROP_ACTION_UNTOUCHED)) return;
        const u32 body = bodyFor(prop, action->state[1]);
        // The stage stays 0 when no body can be had, so the knock is tried again on the next run.
        if (!body) return;
        motionWakeAndMark(body);
        Vector3 at = positionOf(prop);
        if (action->state[8] != NONE) soundPlayAt(static_cast<i32>(action->state[8]), &at);
        const f32 strength = word(action, 2);
        if (strength > 1e-6f) {
            const u32 pointHandle = action->state[7];
            Vector3 point = boxCentre(prop);
            const bool atPoint = pointHandle != NONE && obPartPointWorld(prop, pointHandle, &point);
            Vector3 dir = {word(action, 3), word(action, 4), word(action, 5)};
            // No set direction means away from the toucher, from its box centre to the point being
            // pushed.
            if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)
                if (const PropRecord* toucher = propFindByHandle(b->toucher)) {
                    const Vector3 c = boxCentre(toucher);
                    dir = {point.x - c.x, point.y - c.y, point.z - c.z};
                }
            // One random number from minus to plus the spread is added to the three axes alike.
            const f32 r = (static_cast<f32>(randNext() % 65536u) / 65535.0f * 2.0f - 1.0f) * word(action, 6);
            dir = {dir.x + r, dir.y + r, dir.z + r};
            const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            if (len > 0.0f) {
                // Scaling after the spread keeps the force at the set strength: direction (3, 0,
                // 4) with strength 10 has length 5 and gives (6, 0, 8).
                const f32 s = strength / len;
                const Vector3 force = {dir.x * s, dir.y * s, dir.z * s};
                if (atPoint) motionApplyForceAt(body, &point, &force);
                else motionAddForce(body, &force);
            }
        }
        action->state[0] = 1;
        // The done time counts from the knock, not from when the action began to wait. A done time
        // of 0 leaves the action running until a trigger stops it.
        action->elapsed = 0.0f;
        return;
    }
    const f32 doneTime = word(action, 9);
    if (doneTime > 0.0f && action->elapsed >= doneTime) endAction(action);
}

// Carries the prop under motion towards a point while touched: a player's touch takes it into
// the telekinesis hold, any other touch pushes it to its position plus the offset.
void propActionMoveTo(PropRecord* prop, PropAction* action) {
    PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    if (!touchedNow(b)) {
        f32& level = prop->touchLevel;
        // The loss is 5% of the level per tick but at least 0.001, as a share alone would never
        // bring the level below 0 and let go of the joint. At one tick the minimum takes over
        // under a level of 0.02.
        level -= std::max(static_cast<f32>(gameTicks) * level * 0.05f, 0.001f);
        if (level < 0.0f) {
            // Only the joint that holds this prop: another object the power holds keeps its own.
            const i32 row = motionJointFind(PSI_TK_JOINT_KEY);
            if (row >= 0 && prop->motion && motionJointGetBody(row, 0) == prop->motion) motionJointFree(row);
            level = 0.0f;
        }
        return;
    }
    const u32 body = bodyFor(prop, action->state[0]);
    if (!body) return;
    const PropRecord* toucher = propFindByHandle(b->toucher);
    if (toucher && toucher->ownerPlayer) {
        psiTkHoldProp(prop);
        return;
    }
    Vector3 target = {word(action, 4), word(action, 5), word(action, 6)};
    const Vector3 at = positionOf(prop);
    // The target is chosen only as a touch begins. If the prop is nearer to the old target than
    // the stored distance, that target is kept, so repeated touches do not push it ever further.
    // With an offset of length 2, a prop 1.5 away keeps its target and one back at the start gets
    // a new one.
    if (b->touchStartFrame == b->touchFrame) {
        const Vector3 d = {target.x - at.x, target.y - at.y, target.z - at.z};
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > word(action, 7) - 0.01f) {
            target = {at.x + word(action, 1), at.y + word(action, 2), at.z + word(action, 3)};
            setWord(action, 4, target.x);
            setWord(action, 5, target.y);
            setWord(action, 6, target.z);
            const f32 ox = word(action, 1), oy = word(action, 2), oz = word(action, 3);
            setWord(action, 7, std::sqrt(ox * ox + oy * oy + oz * oz));
        }
    }
    psiTkMovePropTo(prop, &target, 0, 0.3f);
}

// Swings the listed bones about an axis of the model while touched, creaking at either end.
void propActionSwing(PropRecord* prop, PropAction* action) {
    const PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    const bool touched = touchedNow(b);
    if (action->state[0] != 1) {
        if (touched) action->state[0] = 1;
        return;
    }
    if (!touched) {
        action->state[0] = 0;
        return;
    }
    const f32 k = propActionTouchFactor(prop->touchLevel);
    // 40 degrees a tick makes a full swing in 9 ticks.
    const f32 s = sinDeg(40.0f * clockTicks());
    Vector3 a, bp;
    Matrix4* bones;
    const i32 boneCount = bonesOf(prop, &bones);
    if (modelPoint(prop, action->state[3], &a) && modelPoint(prop, action->state[4], &bp)) {
        Vector3 axis = {bp.x - a.x, bp.y - a.y, bp.z - a.z};
        const f32 len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        if (len > 0.0f) {
            axis = {axis.x / len, axis.y / len, axis.z / len};
            Matrix4 r;
            // The angle peaks at 4 degrees at the full touch level and shrinks with the level.
            mtxRotationAxisAtPoint(&r, k * 4.0f * s * MATHS_DEG_TO_RAD, &axis, &a);
            const i32 listed = std::clamp(static_cast<i32>(action->state[2]), 0, 4);
            for (i32 n = 0; n < listed; ++n) {
                // Bone numbers are packed a byte each, lowest first: 0x0503 with a count of 2
                // turns bones 3 and 5.
                const i32 bone = static_cast<i32>((action->state[1] >> (8 * n)) & 0xFFu);
                if (bone < boneCount) mtxPreMul(&bones[bone], &r);
            }
        }
    }
    // The sine is sampled once per tick and may miss 1 exactly: its peak at 80 degrees is 0.985,
    // which the margin of 0.02 lets through. The elapsed time keeps sounds at least an eighth of a
    // second apart.
    if (std::fabs(std::fabs(s) - 1.0f) <= 0.02f && action->elapsed >= 0.125f) {
        const u32 sound = action->state[s > 0.0f ? 5 : 6];
        if (sound != NONE) {
            const Vector3 at = positionOf(prop);
            soundPlayVolAt(static_cast<i32>(sound), k, &at);
        }
        action->elapsed = 0.0f;
    }
}

// One sound of a range at the prop's centre, with the explosion kind's two flashes when asked.
void propActionSoundBurst(PropRecord* prop, PropAction* action) {
    const Vector3 at = boxCentre(prop);
    const i32 first = static_cast<i32>(action->state[2]), count = static_cast<i32>(action->state[3]);
    // First 10 and count 3 pick a sound from 10 to 12. The test on the count also avoids a
    // remainder by zero.
    if (count > 0) soundPlayAt(first + static_cast<i32>(randNext() % static_cast<u32>(count)), &at);
    const u32 bits = action->state[0];
    const i32 row = static_cast<i32>(action->state[1]);
    if (row >= 0 && row < EXPLOSION_KINDS) {
        const ExplosionKind& kind = explosionKinds[row];
        if ((bits & 1u) && kind.fireballA >= 0) fxObjCreateType26(nullptr, kind.fireballA, &at);
        if ((bits & 2u) && kind.fireballB >= 0) fxObjCreateType26(nullptr, kind.fireballB, &at);
    }
    // Ends in its first call and asks for no touch, so its moment is set by its prerequisites.
    endAction(action);
}
