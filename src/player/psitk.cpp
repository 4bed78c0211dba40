// Telekinesis (power 0): while the power button is held the power target is gripped and acted on
// by type; the grip's strength grows on the object, the player strains, the reserve drains, and
// on the frame the button is let go a loose object, a body or a character may be thrown.
#include "player/psitk.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/event.h"
#include "game/game.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playerint.h"
#include "player/psi.h"
#include "props/body.h"
#include "props/motion.h"
#include "props/prop.h"

#include <cmath>

namespace {
constexpr u32 TYPE_PLAIN = 1, TYPE_DOOR = 4, TYPE_PICKUP = 64, TYPE_OBJECT_80 = 0x80, TYPE_WATCHER = 512,
              TYPE_BODY = 0x1000, TYPE_SWITCH = 0x20000, TYPE_CUPBOARD = 0x200000;
constexpr u32 CHR_MOVE_HELD_BIT = 8;
constexpr i32 BEHAVIOUR_KNOCKED_DOWN = 40;
constexpr u32 KIND_LIFT_ONLY = 0x80;
constexpr u32 CHR_FLAG3_LIFTED = 0x200000;
constexpr u32 BUSY_LOW = 0x22000000, BUSY_HIGH = 0x6010;
// Energy per tick before the skill factor. At 60 ticks a second that is 0.15 a second for a
// character, about a third of that for a limp one, and 0.03 for an object.
constexpr f32 COST_CHR = 0.0025f, COST_CHR_LIMP = 0.000833f, COST_OBJECT = 0.0005f;
constexpr f32 THROW_AXIS = 0.5f, THROW_SPEED = 20.0f, THROW_RANGE = 10.0f, THROW_CONE = 0.707f;
constexpr f32 AIM_MIN_SPEED = 10.0f;
constexpr i32 THROW_AXIS_FIRST_PERSON = 2, THROW_AXIS_THIRD_PERSON = 4;

// The object gripped last frame: its held bit goes when the grip ends or moves to another object.
u32 s_held;

Vector3 centreOf(const PropRecord* o) {
    return {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1],
            o->position[2] + o->centreOffset[2]};
}

// Clears the held bit of the last gripped object unless it is the one to keep. With an object to
// keep, s_held stays as it is because the caller overwrites it; with null it is cleared too. An
// object that no longer resolves is passed over.
void dropHeldBit(const PropRecord* keep) {
    if (!s_held) return;
    if (PropRecord* o = propResolveHandle(&s_held); o && o != keep) o->frameFlags &= ~PROP_FRAME_POWER_HELD;
    if (!keep) s_held = 0;
}

bool knockedDown(const ChrRecord* c) {
    return (c->behaviour[BEHAVIOUR_KNOCKED_DOWN / 32] >> (BEHAVIOUR_KNOCKED_DOWN % 32)) & 1;
}

// The character step; true when the character reached the behaviour test.
bool gripCharacter(PsiState* psi, PropRecord* t, ChrRecord* c) {
    // A character already held is not gripped again unless it is knocked down.
    if ((c->moveMode & CHR_MOVE_HELD_BIT) && !knockedDown(c)) return false;
    if (c->kind & KIND_LIFT_ONLY) {
        c->flags3 |= CHR_FLAG3_LIFTED;
        return false;
    }
    // A busy character, or one whose behaviour is about to change, is left alone but still counts
    // as tested.
    if ((c->behaviour[0] & BUSY_LOW) || (c->behaviour[1] & BUSY_HIGH)) return true;
    if (c->behaviour[0] != c->pendingBehaviour[0] || c->behaviour[1] != c->pendingBehaviour[1]) return true;
    if (aiSendMessage(t, AIMSG_PSI, psi, static_cast<i32>(t->handle)) == -1) return true;
    // Held, with its telekinesis words: 1, and whether it was knocked out.
    const bool out = (aiWord(c->behaviour) >> AIB_KNOCKED_OUT) & 1;
    // The knocked-out state is read before this call, which puts the character into its held
    // behaviour.
    aiEnterHeld(t, 1, out ? 1u : 0u);
    return true;
}

void throwTarget(PlayerRecord* p, PropRecord* t) {
    const PropRecord* body = p->chrProp.get();
    if (!body) return;
    const i32 axis = playerIsFirstPerson(p) ? THROW_AXIS_FIRST_PERSON : THROW_AXIS_THIRD_PERSON;
    // Letting go is a throw only when the stick is pushed past half way; otherwise the target is
    // simply released.
    if (!(ctrlAxis(static_cast<i32>(p->controller), axis) > THROW_AXIS)) return;
    const Vector3 from = centreOf(body);
    Vector3 dir = pvSub(centreOf(t), from);
    const f32 l2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    // A target at the player's own centre has no direction, so the division is skipped.
    if (l2 > 1e-7f) dir = pvScale(dir, 1.0f / std::sqrt(l2));
    Vector3 v = pvScale(dir, THROW_SPEED);
    // The search runs from the player's centre through the held target, about 45 degrees to each
    // side. The held target must be let go roughly towards a character for the throw to home in on
    // it.
    if (const PropRecord* aim = psiTkFindAimTarget(&from, &dir, THROW_RANGE, THROW_CONE)) {
        Vector3 to = pvSub(centreOf(aim), from);
        const f32 d = pvLength(to);
        if (d > 0.0f) to = pvScale(to, 1.0f / d);
        const f32 speed = 2.0f * d;
        v = speed > AIM_MIN_SPEED ? pvScale(to, speed) : to;
    }
    // Height is removed after scaling, so a target held high is thrown more slowly: direction
    // (0.6, 0.8, 0) at speed 20 gives (12, 16, 0) and then (12, 0, 0).
    v.y = 0.0f;
    if (t->type == PROP_TYPE_CHR) {
        t->velocity[0] = v.x, t->velocity[1] = v.y, t->velocity[2] = v.z;
        // Ragdolls are not built: a character has no parts to throw.
    } else if (t->motion) {
        motionSetVelocity(t->motion, &v);
        motionMarkThrown(t->motion);
    }
}

}  // namespace

void psiTkFreeJoint() {
    const i32 row = motionJointFind(PSI_TK_JOINT_KEY);
    if (row >= 0) motionJointFree(row);
}

// Tests a narrow band around 0.03, not a minimum: a strength of 0.05 answers 0.
u32 psiTkIsAtFullStrength(const PropRecord* object) {
    return object && std::fabs(object->tkStrength - PSI_TK_FULL) <= 0.0001f ? 1u : 0u;
}

// The direction must have length 1, since its dot product with the offset is divided only by the
// offset's length. bestD starts at the range and shrinks with each hit, so the nearest match wins
// and one exactly at the range is left out. Answers null when nobody fits.
PropRecord* psiTkFindAimTarget(const Vector3* from, const Vector3* dir, f32 range, f32 cosine) {
    ChrRecord* chrs = chrRecords();
    PropRecord* best = nullptr;
    f32 bestD = range;
    // Records below the player count are skipped, and so is any object that has an owning player.
    for (i32 i = playerGetCount(); chrs && i < chrRecordCount(); ++i) {
        PropRecord* o = chrs[i].obj.get();
        if (!o || o->ownerPlayer) continue;
        const Vector3 d = pvSub(centreOf(o), *from);
        const f32 len = pvLength(d);
        // A character at the very centre has no direction to compare.
        if (len < 1e-4f || !(len < bestD)) continue;
        if ((d.x * dir->x + d.y * dir->y + d.z * dir->z) / len > cosine) best = o, bestD = len;
    }
    return best;
}

// At strength 0.025 an active grip is loud and an inactive one quiet; at 0.01 both are quiet; at
// 0.003 or less there is no noise.
void psiTkPostNoise(PropRecord* object, u32 active) {
    if (!object) return;
    u32 kind = 0;
    if (active && object->tkStrength > PSI_TK_NOISE_STRONG) kind = PSI_TK_NOISE_LOUD;
    else if (object->tkStrength > PSI_TK_NOISE_WEAK) kind = PSI_TK_NOISE_QUIET;
    if (!kind) return;
    if (object->motion) {
        motionKeepEvent(object, -1, kind, PSI_TK_NOISE_RADIUS, PSI_TK_NOISE_SECONDS);
        return;
    }
    const u32 ev = eventFindBySource(object, 0xFFFFFFFFu);
    // An event of the same kind only has its lifetime renewed, so a held object does not post a
    // new noise each frame.
    if (ev != EVENT_NONE && eventGetKind(ev) == kind) {
        eventSetLifetime(ev, PSI_TK_NOISE_SECONDS);
        return;
    }
    eventPostFromObject(ev, object, -1, kind, PSI_TK_NOISE_RADIUS, PSI_TK_NOISE_SECONDS);
}

// Mode 1 marks the start of a touch and sets firstClock; other modes only prolong it. A weak touch
// is posted as inactive, which limits it to the quiet noise.
void psiPropTouchStamp(PropRecord* object, PropRecord* toucher, i32 mode) {
    PropPowerTouch* t = object ? object->powerTouch.get() : nullptr;
    if (!t) return;
    const i32 clock = static_cast<i32>(gameLevelTicks);
    t->lastClock = clock;
    t->toucher = toucher ? toucher->handle : 0;
    if (mode == 1) t->firstClock = clock;
    if (!(t->flags & PROP_TOUCH_SILENT)) psiTkPostNoise(object, (t->flags & PROP_TOUCH_WEAK) ? 0u : 1u);
}

void psiPropTouch(PropRecord* object, PropRecord* toucher) {
    const PropPowerTouch* t = object ? object->powerTouch.get() : nullptr;
    const i32 clock = static_cast<i32>(gameLevelTicks);
    if (!t || t->lastClock == clock) return;
    // A gap longer than this frame's ticks means a frame was missed, so the touch starts anew.
    // With 2 ticks a frame and a last touch at 100, clock 102 continues it and clock 105 begins
    // another. A second call in the same frame is ignored above.
    psiPropTouchStamp(object, toucher, clock - t->lastClock > gameTicks ? 1 : 2);
}

u32 psiTelekinesis(PsiState* psi, i32 event, const PsiPowerDef* row) {
    PlayerRecord* p = psi->owner.get() ? psi->owner.get() : currentPlayer;
    // Last frame's value must be saved before it is overwritten, because the release below is
    // found by comparing the two.
    const u32 wasUsing = psi->inUse;
    psi->inUse = event != 0 ? 1u : 0u;
    PropRecord* t = playerGetActivePowerTarget();
    // Losing the target counts as letting go: the joint and the held bit are released, but with no
    // target left nothing is thrown.
    if (!t || !playerHasPowerTarget()) {
        psi->inUse = 0;
        t = nullptr;
    }
    if (psi->inUse && t && p) {
        dropHeldBit(t);
        t->frameFlags |= PROP_FRAME_POWER_HELD;
        s_held = t->handle;
        const f32 ticks = static_cast<f32>(gameTicks);
        ChrRecord* c = t->type == PROP_TYPE_CHR ? chrRecordOf(t) : nullptr;
        bool strain = true, chrTested = false;
        // Objects with a touch record are only stamped, with the event as the mode; they gain no
        // strength and get no grip by type.
        if (t->powerTouch) {
            psiPropTouchStamp(t, p->chrProp.get(), event);
        } else {
            // Strength grows before the grip runs, so the grip works with this frame's value. The
            // gain alone would take 20 ticks to reach 0.03.
            t->tkStrength += ticks * PSI_TK_GAIN;
            switch (t->type) {
            case TYPE_PLAIN: case TYPE_OBJECT_80: case TYPE_CUPBOARD:
                if (t->motion) psiTkGrabBody(t);
                else psiTkGrabProp(t);
                break;
            case TYPE_DOOR: psiTkGrabDoor(t, p); break;
            case PROP_TYPE_CHR:
                if (c) chrTested = gripCharacter(psi, t, c);
                break;
            case TYPE_PICKUP: psiTkGrabPickup(t); break;
            case TYPE_WATCHER: psiTkGrabWatcher(t); break;
            case TYPE_BODY:
                // Only a body that is lying is turned into a ragdoll, so holding on does not start
                // it again.
                if (const BodyDropRecord* d = bodyGetDropRecord(t); d && d->state == BODY_LYING) bodyStartRagdoll(t);
                strain = false;
                break;
            case TYPE_SWITCH: psiTkGrabSwitch(t); break;
            default: break;
            }
        }
        if (c) {
            constexpr i32 ANIM_CLASS_RUNNING = 2;
            const bool limp = c->ragdoll != nullptr || animCurrentClassIs(t, ANIM_CLASS_RUNNING);
            psi->energy -= ticks * (limp ? COST_CHR_LIMP : COST_CHR) *
                           skillPowerFactors[limp ? SKILL_POWER_TK_RAGDOLL : SKILL_POWER_TK_CHR];
        } else {
            psi->energy -= ticks * COST_OBJECT * skillPowerFactors[SKILL_POWER_TK_OBJECT];
        }
        // Objects with a motion body, dropped bodies and ragdolls cause no strain. chrTested is
        // set only when c exists, which makes the access to c->ragdoll valid.
        if (strain && !t->motion && t->type != TYPE_BODY && !(chrTested && c->ragdoll)) {
            const f32 m = std::sqrt(p->aimOffsetX * p->aimOffsetX + p->aimOffsetY * p->aimOffsetY);
            p->powerStrain = 0.5f + 0.5f * m;
            // The extra strain starts from 0 at energy 0.4, so there is no jump: at 0.2 it adds
            // 0.5, and at 0 it adds 1.
            if (psi->energy < 0.4f) p->powerStrain += 1.0f - psi->energy * 2.5f;
        }
    }
    // Runs once, on the frame use ends. The joint is freed first so that it no longer holds the
    // object when the throw sets its velocity.
    if (wasUsing && !psi->inUse) {
        psiTkFreeJoint();
        dropHeldBit(nullptr);
        if (t && p && (t->motion || t->type == PROP_TYPE_CHR || t->type == TYPE_BODY)) throwTarget(p, t);
    }
    (void)row;
    return static_cast<u32>(event);
}
