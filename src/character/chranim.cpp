// The character core's animation choice.
#include "character/chranim.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "anim/gunpose.h"
#include "anim/overlay.h"
#include "character/chr.h"
#include "character/chranimids.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/maths.h"
#include "core/rand.h"
#include "enemy/aicore.h"
#include "enemy/aihitside.h"
#include "game/stats.h"
#include "model/obinstance.h"
#include "props/body.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"

using namespace chranim;

namespace {

// Chooses and starts the body animations of a character (stand, run, walk, fall, land, death,
// melee reaction) and keeps the weapon's upper-body overlay in step with them. The choosers test
// the record's kind bits in a fixed order and the first match wins; an id of 0 means start
// nothing. For standing and dying the character's AI is asked first and can take the decision over
// by answering -1. The movement players leave an animation that already runs alone, while landing
// and death start theirs regardless. The overlay is driven separately by chrUpdateGunPose, which
// remembers its last choice in gunPoseAnim between calls.
constexpr u32 KIND_SMALL = 0x4 | 0x8, KIND_LUN = 0x10 | 0x20, KIND_LYING = 0x80, KIND_GANG = 0x100;
constexpr u32 KIND_NSA = 0x200, KIND_MELEE = 0x400, KIND_SAD = 0x800, KIND_APE = 0x2000;
constexpr u32 KIND_COMPANION = 0x200000, KIND_BIT30 = 1u << 30;
constexpr u32 KIND_ALERT_MASK = 0x8040003;     // behaviour bits 0, 1, 18, 27
constexpr u32 KIND_NO_KIND_MASK = 0xbfd7d741;
constexpr u32 GUN_FLAG_UNARMED_POSE = 0x800;
constexpr u32 GUN_FLAG_TWO_HANDED = 0x2;
constexpr u32 FLAG2_SEATED = 1u << 15;
constexpr i32 GROUP_DEATH_BODY = 29, GROUP_DEATH_PUNCH = 30, GROUP_DEATH_46 = 28, GROUP_DEATH_GROIN = 31;
constexpr i32 GROUP_GANG_THREAT = 35;
constexpr i32 DEF_GANG_GIRL = 52, DEF_GANG_LATINO = 53;
constexpr i32 PART_HEADSHOT = 47, PART_PUNCH = 0, PART_46 = 46;
constexpr u32 STAT_GROIN_HITS = 26;

f32 randFraction() { return static_cast<f32>(randNext() * (1.0 / 4294967296.0)); }

// When the animation already plays, the new blend and speed are dropped too.
void playUnlessPlaying(PropRecord* object, i32 id, f32 blend, f32 speed) {
    if (!animIsPlaying(object, id)) animPlay(object, id, blend, speed);
}

// The two behaviour words count as one run of 64 bits: bit 44 is word 1, bit 12, the 0x1000 that
// chrRunAnimChoice tests.
bool behaviourBit(const ChrRecord* c, i32 bit) { return (c->behaviour[bit >> 5] >> (bit & 31)) & 1u; }

// The squad rule of the stand, run and walk: no character is in a squad that orders it yet.
bool squadDucks(const ChrRecord* c) { return c->squad && false; }

// Hand 0's gun comes first, then hand 1's; -1 means no weapon, or a weapon with no gun in either
// hand.
i32 heldGun(const ChrRecord* c) {
    if (c->weapon <= 0) return -1;
    const i32 first = heldWeaponGun(c->weapon, 0);
    return first >= 0 ? first : heldWeaponGun(c->weapon, 1);
}
bool holdsWeapon(const ChrRecord* c) { return c->weapon > 0; }
bool handBHasProp(const ChrRecord* c) { return c->handB.gunProp.get() != nullptr; }
bool heldGunHas(const ChrRecord* c, u32 bits) {
    const i32 g = heldGun(c);
    return g >= 0 && (gunGetFlags(g) & bits);
}

// Keeps the upper half of the 64-bit animation flags. The tests on f in chrGunPoseWanted are
// against this half, so 0x20 there is bit 37 of the whole word.
u32 highFlags(i32 id) { return static_cast<u32>(animGetFlags(id) >> 32); }
i32 dominantAnim(PropRecord* object) {
    const AnimTrack* t = animCurrentTrack(object);
    return t ? static_cast<i32>(t->animId) : 0;
}

// altType overrides the gun's own flag, and the flag overrides merely holding a weapon, so the
// order of the tests matters. chrPlayLandAnim picks its landing by the same order.
i32 alertStand(const ChrRecord* c) {
    if (c->altType != 0) return STND_READY;
    if (heldGunHas(c, GUN_FLAG_UNARMED_POSE)) return ALERT_WAIT_;
    if (holdsWeapon(c)) return STND_READY;
    return handBHasProp(c) ? STND_READY : ALERT_WAIT_;
}

i32 standChoice(PropRecord* object, const ChrRecord* c) {
    const u32 k = c->kind;
    if (squadDucks(c)) return DUCKSTILL;
    // Comes before the kind tests, so this behaviour bit overrides every kind.
    if (behaviourBit(c, 13)) return SHOOTPOSE;
    if (k & KIND_COMPANION) return COMPANION_STAND;
    if (k & KIND_SAD) return STANDSAD;
    if (k & KIND_LYING) return LUN_LAYIDLEC;
    if (k & KIND_LUN) return LUN_BREATHB;
    if ((k & KIND_SMALL) || (k & KIND_BIT30)) return KIDSTAND;
    if (k & KIND_NSA) return behaviourBit(c, 0) ? NSA_STAND_STILL : STAND_J;
    // Passing 0 keeps the occasional gesture out, so repeated calls agree unless a threat
    // animation starts or stops.
    if (k & KIND_GANG) return chrGangIdleAnim(object, 0);
    // The melee kind must be the only bit set here; combined with another it does not count, as in
    // meleeGait.
    if ((c->behaviour[0] & KIND_ALERT_MASK) || k == KIND_MELEE) return alertStand(c);
    // The ape stand needs a kind with no bit of the mask: 0x2000 gets APE_STANDCYCLE, but 0x2001
    // gets STAND_J because bit 0 is in the mask.
    if (!(k & KIND_NO_KIND_MASK)) return (k & KIND_APE) ? APE_STANDCYCLE : STAND_J;
    return STAND_J;
}

bool meleeGait(const ChrRecord* c) { return behaviourBit(c, 0) || c->kind == KIND_MELEE; }

i32 randomDeath(const DamageRecord* d, bool front) {
    const i32 part = d ? d->projType : -1;
    // Without a damage record part is -1, which leads to the plain deaths below.
    if (part == 4 || part == 5) {
        if (front) return SHOTGUNDEATH_FD;
        static const i32 FAST[4] = {FAST_DEATHFACEDOWN, FAST_DEATHFACEUP, FAST_DEATHSIDE, SHOTGUNDEATH_FU};
        return FAST[randNext() & 3];
    }
    static const i32 PLAIN[3] = {DEATHFACEDOWN1, DEATHFACEUP1, DEATHSIDE1};
    return PLAIN[randNext() % 3];
}

// Returns the squared distance, as no root is taken: offsets of 1, 2 and 2 give 9, not 3. Limits
// compared with it must be squared as well.
f32 distanceTo(const PropRecord* a, const PropRecord* b) {
    const f32 dx = a->position[0] - b->position[0], dy = a->position[1] - b->position[1];
    const f32 dz = a->position[2] - b->position[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// chrMeleeReactionAnim searches this by attack and draws among the first count reactions, so count
// must not exceed the reactions filled in. The first row has count 0 and is never matched. The
// HIT1 rows rely on consecutive ids, with HIT1 + 3 answered by UGH1 + 3.
const ChrMeleeReaction g_chrMeleeReactions[CHR_MELEE_REACTIONS] = {
    {0, 0, {0, 0}, 0, 0},
    {PUNCH_STRAIGHT_LEFT, 1, {PUNCHHEADF, 0}, E_BLOCK_01, 0},
    {PUNCH_STRAIGHT_RIGHT, 1, {PUNCHHEADF, 0}, E_BLOCK_01, 0},
    {KICK_PLAYER, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {PUNCH_UP_LEFT, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {PUNCH_LEFT, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {PISTOLWHIP, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {PISTOLWHIPRIFLE, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {KNIFEATTACKPRT1, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {KNIFEATTACKPRT1 + 1, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {KNIFEATTACKPRT1 + 2, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {KNIFEATTACKPRT1 + 3, 1, {PUNCHHEADL, 0}, E_BLOCK_01, 0},
    {PUNCH_UP_RIGHT, 2, {PUNCHHEADR, PUNCHHEADR2}, E_BLOCK_01, 0},
    {PUNCH_RIGHT, 2, {PUNCHHEADR, PUNCHHEADR2}, E_BLOCK_01, 0},
    {HIT1, 1, {UGH1, 0}, DEF1, 0},
    {HIT1 + 1, 1, {UGH1 + 1, 0}, DEF1 + 1, 0},
    {HIT1 + 2, 1, {UGH1 + 2, 0}, DEF1 + 2, 0},
    {HIT1 + 3, 1, {UGH1 + 3, 0}, DEF1 + 3, 0},
    {HIT1 + 4, 1, {UGH1 + 4, 0}, DEF1 + 4, 0},
    {HIT1 + 5, 1, {UGH1 + 5, 0}, DEF1 + 5, 0},
    {HIT1 + 6, 1, {UGH1 + 6, 0}, DEF1 + 6, 0},
};

i32 chrStandAnimChoice(PropRecord* object) {
    ChrRecord* c = chrRecordOf(object);
    if (!c) return 0;
    // Preset so that an AI answering -1 without writing a candidate still yields a usable stand.
    i32 candidate = STAND_J;
    const i32 answer = aiSendMessage(object, AIMSG_STAND_ANIM, &candidate, 0);
    return answer == -1 ? candidate : standChoice(object, c);
}

void chrPlayStandAnim(PropRecord* object, f32 blend, f32 speed) {
    const i32 id = chrStandAnimChoice(object);
    if (id) playUnlessPlaying(object, id, blend, speed);
}

i32 chrGangIdleAnim(PropRecord* object, i32 random) {
    if (!object) return STAND_J;
    // A random call draws 0..7 and only 7 picks the gesture, a chance of one in eight. Otherwise r
    // stays 0 and the gesture cannot come up.
    const i32 r = random ? static_cast<i32>(randNext() % 8) : 0;
    const bool threat = animIsPlayingGroup(object, GROUP_GANG_THREAT) != 0;
    switch (object->def) {
    case DEF_GANG_GIRL:
        return threat ? GIRLTHREATIDLE : r == 7 ? GIRLDANCE : GANGBREATHEIDLE;
    case DEF_GANG_LATINO:
        return threat ? LATINOTHREATIDLE : r == 7 ? LATINOSHRUG : STAND_J;
    default:
        return r == 7 ? GANGIDLEFLICK_ : STAND_J;
    }
}

// speed is both input and output and must not be null: one branch scales it, and chrPlayRunAnim
// passes its own parameter so the scaled value reaches the animation.
i32 chrRunAnimChoice(PropRecord* object, f32* speed) {
    ChrRecord* c = chrRecordOf(object);
    if (!c) return 0;
    const u32 k = c->kind;
    i32 id;
    if (squadDucks(c)) id = DUCH_RUN;
    else if (k & KIND_COMPANION) id = COMPANION_RUN;
    else if (k & KIND_SAD) id = RUNSAD;
    else if (k & KIND_LUN) {
        ModelInstance* in = object->model.get();
        const bool a = animIsPlaying(object, LUN_RUNA), b = animIsPlaying(object, LUN_RUNB);
        // 0 stands until a switch is due, so the current run carries on. Once B has finished, each
        // call has a 75% chance of going to A; once A has finished, a 30% chance of going to B.
        // While both play during a blend, the second test can overwrite the first.
        id = 0;
        if (!a && !b) id = LUN_RUNA;
        else if (b && in && animHasFinished(in) && randFraction() < 0.75f) id = LUN_RUNA;
        if (a && in && animHasFinished(in) && randFraction() < 0.3f) id = LUN_RUNB;
    } else if ((k & KIND_SMALL) || (k & KIND_BIT30)) id = KIDRUN;
    else if (k & KIND_NSA) {
        // Runs at four fifths of the requested speed, so 1.0 becomes 0.8. The later branch that
        // picks the same cycle leaves the speed as it is.
        id = NSA_RUNCYCLE;
        *speed *= 0.8f;
    } else if (c->behaviour[0] == 0 && c->behaviour[1] == 0x1000 && (c->fxBlock[0] & 0x10)) id = NSA_RUNCYCLE;
    else id = meleeGait(c) ? MELEE_RUN : RUN;
    return id;
}

void chrPlayRunAnim(PropRecord* object, f32 blend, f32 speed) {
    const i32 id = chrRunAnimChoice(object, &speed);
    if (id) playUnlessPlaying(object, id, blend, speed);
}

i32 chrWalkAnimChoice(PropRecord* object) {
    ChrRecord* c = chrRecordOf(object);
    if (!c) return 0;
    const u32 k = c->kind;
    i32 id;
    if (squadDucks(c)) id = DUCH_RUN;
    else if (k & KIND_COMPANION) id = COMPANION_WALK;
    else if (k & KIND_SAD) id = WALKSAD;
    else if (k & KIND_LUN) id = LUN_WALKD;
    else if ((k & KIND_SMALL) || (k & KIND_BIT30)) {
        const bool any = animIsPlaying(object, KID_WALK) || animIsPlaying(object, KID_WALK_SAD) ||
                         animIsPlaying(object, KID_WALK_SCARED);
        if (!any) id = KID_WALK;
        else {
            ModelInstance* in = object->model.get();
            // A running kid walk is kept until it has finished and a 40% roll succeeds. Then both
            // walks are equally likely, about 20% each per call, and drawing the one already
            // playing changes nothing.
            if (!(in && animHasFinished(in) && randFraction() < 0.4f)) return 0;
            id = randFraction() < 0.5f ? KID_WALK : KID_WALK_SAD;
        }
    } else if (k & KIND_NSA) id = NSA_WLKCYCLE;
    else id = meleeGait(c) ? MELEE_WALK : WALK;
    return id;
}

void chrPlayWalkAnim(PropRecord* object, f32 blend, f32 speed) {
    const i32 id = chrWalkAnimChoice(object);
    if (id) playUnlessPlaying(object, id, blend, speed);
}

void chrPlayWalkBackAnim(PropRecord* object, f32 blend, f32 speed) {
    ChrRecord* c = chrRecordOf(object);
    if (!c) return;
    // The sad bit is tested before the companion bit here, the reverse of the stand, run and walk
    // choices, so a record with both gets the sad walk.
    const i32 id = (c->kind & KIND_SAD) ? WALKSAD_BACK : (c->kind & KIND_COMPANION) ? COMPANION_BACK : SLOWBACK;
    playUnlessPlaying(object, id, blend, speed);
}

void chrPlayStrafeBackAnim(PropRecord* object, f32 blend, f32 speed) {
    if (chrRecordOf(object)) playUnlessPlaying(object, STRAFEBACK, blend, speed);
}

i32 chrCowerStandAnim(PropRecord* object) {
    const ChrRecord* c = chrRecordOf(object);
    return c && (c->kind & KIND_SAD) ? CRCHTOSTANDSAD : COWR_STND;
}

void chrPlayFallAnim(PropRecord* object, f32 blend, f32 speed) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // The falling bits are hidden while the animation starts, because the animation core can read
    // moveMode through the accessor table. Only bits that were set come back, so a character that
    // was not falling does not become so.
    const u32 kept = chr->moveMode & CHR_MOVE_FALLING;
    chr->moveMode &= ~CHR_MOVE_FALLING;
    playUnlessPlaying(object, FALLING_Q7, blend, speed);
    chr->moveMode |= kept;
}

i32 chrPlayLandAnim(PropRecord* object) {
    ChrRecord* c = chrRecordOf(object);
    if (!c) return 0;
    // A slide in progress counts as the landing: it is left running and success is reported.
    if (animIsPlaying(object, SLIDE)) return 1;
    i32 id;
    if (c->altType != 0) id = DROP_LAND;
    else if (heldGunHas(c, GUN_FLAG_UNARMED_POSE)) id = LAND_J;
    else if (holdsWeapon(c) || handBHasProp(c)) id = DROP_LAND;
    else id = LAND_J;
    Vector3 step = {0, 0, 0};
    animRootStepAt(id, 0.0f, c->modelScale, &step);
    // Scales the playback so that the landing's first vertical root step matches the fall. A
    // fallSpeed of -0.1 against a step of -3 gives -6 / -3, a speed of 2. A step of 0 would divide
    // by zero, so it plays at 1.
    const f32 speed = step.y != 0.0f ? c->fallSpeed * 60.0f / step.y : 1.0f;
    animPlay(object, id, 0.25f, speed);
    return 1;
}

ChrDeathChoice chrDeathAnimChoice(PropRecord* object, DamageRecord* damage) {
    // Id 0 with group -1 means nothing to play. chrPlayDeathAnim receives this for an object
    // without a record, for an animation with the flag tested below, and when the AI answers -1.
    ChrDeathChoice out = {0, -1, 0.1f, 0};
    ChrRecord* c = chrRecordOf(object);
    if (!c || animHasFlags(object, 0x20, 0)) return out;
    const i32 part = damage ? damage->projType : -1;
    const i32 cls = damage ? damage->hitClass : 0;
    const bool front = damage && damage->push && chrGetHitSide(object, damage->push.get()) == 1;
    if (aiSendMessage(object, AIMSG_DEATH_ANIM, damage, 0) == -1) return out;
    // This and the next helper fill either id or group and leave the other at its empty value,
    // which is how chrPlayDeathAnim tells them apart.
    auto anim = [&](i32 id, f32 blend = 0.1f) {
        out.id = id, out.blend = blend;
        return out;
    };
    auto group = [&](i32 g, f32 blend = 0.1f) {
        out.group = g, out.blend = blend;
        return out;
    };
    // From here the character's state (falling, seated, current animation kind) is weighed before
    // the damage itself, so a falling character gets LANDDIE whatever hit it.
    if (c->moveMode & CHR_MOVE_FALLING) return anim(LANDDIE);
    if (c->flags2 & FLAG2_SEATED) {
        // Carries the seat's handle along so that chrPlayDeathAnim can animate the chair together
        // with its sitter.
        out.seat = c->seat;
        return anim(SITDEATH1);
    }
    if (animCurrentKindIs(object, 0) && cls == 2 && part != PART_PUNCH) return group(GROUP_DEATH_BODY);
    if (animCurrentKindIs(object, 1)) return anim(front ? CRCHFACEDWN : CRCHFACEUP);
    if (animCurrentKindIs(object, 2)) return anim(LUN_LAYHIT);
    if (part == PART_HEADSHOT) return anim(HEADSHTDEATHFRNT);
    if (part == PART_PUNCH) return group(GROUP_DEATH_PUNCH);
    if (part == PART_46) return group(GROUP_DEATH_46);
    // Half of the class 4 hits are settled here; the rest reach case 4 of the switch. With nobody
    // engaged close by, PUNCHDEATHBK comes out at 0.5 + 0.5 * 0.3 = 65%.
    if (cls == 4 && (randNext() & 1)) return anim(PUNCHDEATHBK);
    switch (cls) {
    case 5:
        return anim(front ? LEFTLEGFORWARD : LEFTLEGDEATH);
    case 6:
        return anim(RIGHTLEGDEATH);
    case 7: {
        const ChrRecord* attacker = damage ? chrRecordOf(damage->attacker.get()) : nullptr;
        // Choosing has a side effect: each call that gets here adds to the attacker's statistic,
        // so ask once per death. An attacker without a record is not counted.
        if (attacker) statsAdd(STAT_GROIN_HITS, static_cast<u32>(attacker->slot), 1.0f);
        return chrBodyHasFlag(c->body, 1) ? anim(GROINDEATH) : group(GROUP_DEATH_GROIN, 0.0f);
    }
    case 4: {
        const PropRecord* engaged = propFindByHandle(c->engaged);
        // The limit is on the squared distance, so it is about 1.73 units.
        if (engaged && distanceTo(object, engaged) < 3.0f) return anim(PUNCHDEATHBK);
        return anim(randFraction() < 0.3f ? PUNCHDEATHBK : HEADSHTDEATHFRNT);
    }
    default:
        return anim(randomDeath(damage, front), 0.0f);
    }
}

// The death animations restart even when they already play. A lying character's death keeps
// the heading its lying animation left the body in: the new track turns by the heading delta
// between the two animations, the old one's root back by as much.
void chrPlayDeathAnim(PropRecord* object, DamageRecord* damage) {
    const ChrDeathChoice d = chrDeathAnimChoice(object, damage);
    // Must be read before the new animation starts, as that replaces the current track and the
    // lying animation's id would be lost.
    const AnimTrack* current = animCurrentTrack(object);
    const i32 lying = current ? static_cast<i32>(current->animId) : 0;
    // A group takes precedence over an id; with neither, the current animation goes on.
    if (d.group >= 0) animPlayFromGroupSimple(object, d.group, d.blend, 1.0f);
    else if (d.id) animPlay(object, d.id, d.blend, 1.0f);
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (d.id == LUN_LAYHIT && in) {
        const f32 heading = bodyAnimHeadingDelta(lying, LUN_LAYHIT);
        in->trackB.yawOffset = heading;
        in->trackB.flags |= ANIMTRACK_YAW_ONCE;
        in->trackA.yawOffset = -heading;
        in->trackA.flags |= ANIMTRACK_ROOT_YAW;
    }
    // The chair plays its matching half from the same moment. If the seat's handle no longer finds
    // a prop, only the character's animation plays.
    if (d.id == SITDEATH1)
        if (PropRecord* seat = propFindByHandle(d.seat)) animStart(seat, SITDEATH1CHAIR, 0.0f, 1.0f, 1.0f);
}

// The pose rule: whether the held weapon wants its upper-body pose under body animation flags F.
bool chrGunPoseWanted(const ChrRecord* c, u32 flags, u32 f) {
    // Bit 0 of flags asks for a pose at all. Without a prop in handB there is none, whatever the
    // weapon.
    if (!(flags & 1) || !handBHasProp(c)) return false;
    const i32 gun = heldGun(c);
    const u32 gf = gun >= 0 ? gunGetFlags(gun) : 0;
    if (c->altType == 0 && (gf & GUN_FLAG_UNARMED_POSE)) return false;
    if (gf & GUN_FLAG_TWO_HANDED) return (f & 0x20) != 0;
    // Bit 2 of flags decides whether 0x10 helps or forbids. With flags 1, f = 0x8 wants the pose
    // but 0x18 does not; with flags 5, 0x8, 0x10 and 0x18 all do.
    return (f & (0x8 | 0x10)) && !(!(flags & 4) && (f & 0x10));
}

namespace {

i32 posePick(const ChrRecord* c, u32 flags) {
    // Gives 0, no pose, without a weapon or its row. Bit 1 of flags beats bit 2, so flags 7 takes
    // anims[2].
    const HeldWeapon* w = c->weapon > 0 ? heldWeapon(c->weapon) : nullptr;
    if (!w) return 0;
    // The row's three pose animations for the character code.
    return (flags & 2) ? w->anims[2] : (flags & 4) ? w->anims[1] : w->anims[0];
}

}  // namespace

void chrUpdateGunPose(PropRecord* object, u32 flags) {
    ChrRecord* c = chrRecordOf(object);
    ModelInstance* in = object ? object->model.get() : nullptr;
    if (!c || !in) return;
    i32 p = posePick(c, flags);
    const i32 dom = dominantAnim(object);
    if (chrGunPoseWanted(c, flags, highFlags(dom)) && p != 0) {
        // A body or gun pose animation with this flag cancels the wanted pose, and control falls
        // through to the code that ends the overlay. An overlay with it is left untouched by the
        // next test.
        if (animHasFlags(object, 0, 0x40) || animGunPoseHasFlags(object, 0, 0x40)) p = 0;
        if (animOverlayCurrentHasFlags(object, 0, 0x40)) return;
        if (p != 0) {
            const bool playing = animOverlayIsPlaying(object, p) != 0;
            const bool leaving = animOverlayIsCurrent(in, p) != 0;
            if (playing && !leaving) return;
            // A pose already on its way out is brought back by changing its blend, not started
            // again from the beginning.
            if (leaving) {
                animSetOverlayBlend(in, 4, 0.2f);
            } else {
                const u32 options = (in->gunPose.masterFlags & 1) ? OVERLAY_FROM_BODY_BLEND : 0;
                animPlayOverlay(in, p, animOverlayBoneMask(p), 0.2f, 0.3f, 1.0f, options);
            }
            // Needed for a pose brought back as well: ending it had cleared the id to 0, and
            // without the id a later call could not blend it out.
            c->gunPoseAnim = static_cast<u32>(p);
            return;
        }
    }
    const i32 a = static_cast<i32>(c->gunPoseAnim);
    // Nothing to end: no pose is remembered, it has stopped playing, or it is already leaving.
    if (!a || !animOverlayIsPlaying(object, a) || animOverlayIsCurrent(in, a)) return;
    if (animIsBlending(in) && !(in->gunPose.masterFlags & (2 | 4))) {
        const u32 mask = animOverlayBoneMask(a);
        // With no bones of its own to hand over, the overlay is cut at once, unless the body is
        // playing that same animation.
        if (!mask) {
            if (animIsPlaying(object, a)) return;
            animSetOverlayBlend(in, 1, 0.0f);
            c->gunPoseAnim = 0;
            return;
        }
        // While the body is blending, the overlay's bones crossfade to the body's dominant
        // animation at the body's speed. That id goes into gunPoseAnim, so a later call ends this
        // overlay like any other. If a crossfade is already running, the plain blend-out below is
        // used.
        if (!animOverlayIsCrossfading(in)) {
            const AnimTrack* t = animCurrentTrack(object);
            animPlayOverlay(in, dom, mask, 0.2f, 0.0f, t ? t->speed : 1.0f, OVERLAY_FROM_BODY_BLEND);
            c->gunPoseAnim = static_cast<u32>(dom);
            return;
        }
    }
    animSetOverlayBlend(in, 1, 0.3f);
    c->gunPoseAnim = 0;
}

i32 chrAnimWantsGunPose(PropRecord* object, i32 id) {
    const ChrRecord* c = chrRecordOf(object);
    // Asks with flags 1 alone, so the answer is for the first pose of the row, and a one-handed
    // weapon is refused when the animation has 0x10. The id need not be playing.
    return c && chrGunPoseWanted(c, 1, highFlags(id)) && posePick(c, 1) != 0;
}

i32 chrMeleeReactionAnim(i32 attackAnim) {
    for (const ChrMeleeReaction& row : g_chrMeleeReactions)
        if (row.attack == attackAnim && row.count > 0) return row.reaction[randNext() % static_cast<u32>(row.count)];
    // An attack missing from the table still gets a reaction.
    return PUNCHHEADL;
}
