// The stage machines of the two charged powers: the attack charges, is held, fires its
// projectile and glows after; the blast charges for a second and sends out a ring that knocks
// down the first two characters it meets and staggers the rest.
#include "anim/anim.h"
#include "character/chrrecord.h"
#include "core/rand.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aihitside.h"
#include "enemy/chrscriptreact.h"
#include "model/obinstance.h"
#include "fx/psistatus.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cmath>

namespace {
constexpr f32 ATTACK_CHARGED = 0.45f, ATTACK_STEP = 0.5f, ATTACK_AFTERGLOW = 0.25f;
constexpr f32 BLAST_CHARGE = 1.0f, BLAST_SPEED = 10.0f, BLAST_REACH = 10.0f;
constexpr f32 BAND_HEIGHT = 3.0f, BAND_WIDTH_SQ = 9.0f;
constexpr f32 PUSH = 10.0f, LIFT = 4.0f;
constexpr i32 KNOCKDOWNS_MAX = 2;
// Behaviour bits are numbered across two words, so bits 40 and 46 become bits 8 and 14 of
// behaviour[1].
constexpr u32 BEH_DEAD_LO = 1u << 2, BEH_HI = 1u << (40 - 32) | 1u << (46 - 32);
constexpr u32 KIND_IGNORED = 0x2000000;
constexpr u64 ANIM_NO_REACTION = 0x10000;
constexpr u32 STAGGER_SIDE_1 = 24, STAGGER_OTHER = 8;

// The factor is 2 to the power -32, which maps a 32-bit random number to 0..1; rounding to f32 can
// give exactly 1.
f32 uniform() { return static_cast<f32>(randNext()) * 2.3283064e-10f; }

bool reacts(PropRecord* o) {
    const AnimTrack* t = animCurrentTrack(o);
    return !(t && (animGetFlags(static_cast<i32>(t->animId)) & ANIM_NO_REACTION));
}

// One character against the ring of radius r.
void ringHit(PsiFxStatus* s, ChrRecord* c, f32 r) {
    PropRecord* o = c->obj.get();
    if (!o) return;
    // The band first: most characters lie outside it.
    const Vector3 d = {o->position[0] - s->origin.x, o->position[1] - s->origin.y, o->position[2] - s->origin.z};
    if (!(std::fabs(d.y) < BAND_HEIGHT)) return;
    const f32 sq = d.x * d.x + d.y * d.y + d.z * d.z;
    // Squares are compared to save a root, so the band thins as the ring grows: at radius 5 it
    // spans distances of about 4 to 5.8, at radius 10 about 9.5 to 10.4.
    if (!(std::fabs(sq - r * r) < BAND_WIDTH_SQ)) return;
    if (c == s->owner.get() || (c->behaviour[0] & BEH_DEAD_LO) || (c->behaviour[1] & BEH_HI) || o->ownerPlayer ||
        c->kind == KIND_IGNORED)
        return;
    const f32 len = std::sqrt(sq);
    // Scales the offset to length 10: (3, 0, 4) has length 5 and becomes (6, 0, 8). A character
    // exactly at the origin gets no push instead of a division by zero.
    const f32 k = len > 0.0f ? PUSH / len : 0.0f;
    Vector3 p = {d.x * k, d.y * k, d.z * k};
    // Asked before the counter is touched, so a character that handles the message doesn't use up
    // a knockdown.
    if (aiSendMessage(o, AIMSG_BLAST, &p, 0) != 0) return;  // the character took the blast itself
    const f32 strength = 5.0f + 10.0f * uniform();
    if (s->knockdowns < KNOCKDOWNS_MAX) {
        ++s->knockdowns;
        aiKnockDown(o, static_cast<u32>(strength));
        o->velocity[0] = p.x, o->velocity[1] = p.y + LIFT, o->velocity[2] = p.z;
        return;
    }
    if (reacts(o)) chrStagger(o, chrGetHitSide(o, &p) == 1 ? STAGGER_SIDE_1 : STAGGER_OTHER, strength);
}
}  // namespace

// One stage change at most per call, because the stage is read once. Stage 4 has no branch: it
// waits for fxPsiStatusRelease, which adds 3. A full charge then runs 4, 7, 10, 13, 0.
void fxPsiAttackStages(PsiFxStatus* s, f32 seconds) {
    if (!s) return;
    s->level += seconds;
    const i32 st = s->stage;
    if (st == 1) {
        if (s->level > ATTACK_CHARGED) {
            s->stage = 4;
            if (vmIsCutsceneRunning()) fxPsiStatusRelease(s);
        }
    } else if (st == 2 || st == 3) {
        if (s->level > ATTACK_STEP) s->stage = st + 1;
    } else if (st >= 5 && st <= 7) {
        fxPsiAttackFire(s);
        s->stage = st + 3;
    } else if (st >= 8 && st <= 10) {
        // The timer restarts when the projectile is gone, so the afterglow's 0.25 seconds count
        // from its end and not from the shot.
        if (!s->projectile) s->level = 0.0f, s->stage = st + 3;
    } else if (st >= 11 && st <= 13) {
        if (s->level > ATTACK_AFTERGLOW) s->stage = 0;
    }
}

void fxPsiBlastStages(PsiFxStatus* s, f32 seconds) {
    if (!s) return;
    s->level += seconds;
    const i32 st = s->stage;
    if (st >= 1 && st <= 4) {
        // The stage isn't changed here; leaving the charge stages is up to fxPsiBlastFire, or it
        // would be called again on the next update.
        if (s->level >= BLAST_CHARGE) fxPsiBlastFire(s);
        return;
    }
    if (st < 8 || st > 10) return;
    // The level doubles as the ring's age: 0.5 seconds gives radius 5, and past radius 10 the
    // blast is over.
    const f32 r = BLAST_SPEED * s->level;
    if (r > BLAST_REACH) {
        s->stage = 0;
        return;
    }
    ChrRecord* list = chrRecords();
    // A null list gives a count of 0, so the loop starts at -1 and does nothing. Walking from the
    // last record down decides who gets the knockdowns when several are in the band.
    for (i32 i = (list ? chrRecordCount() : 0) - 1; i >= 0; --i) ringHit(s, &list[i], r);
}
