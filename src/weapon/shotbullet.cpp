// Bullet flight: bullets, pellets and the straight bolts fly at their velocity for at most two
// seconds, tracing each frame's step; a hit delivers the impact effects, sounds, alerts and
// damage, shielded characters lose shield energy instead of blood, and surfaces of kind 19
// are shot through.
#include "weapon/shot.h"

#include <cmath>
#include <cstring>

#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "fx/drip.h"
#include "fx/fxobj.h"
#include "fx/glass.h"
#include "fx/psifx.h"
#include "fx/psihitmarker.h"
#include "game/stats.h"
#include "lv/lvdesc.h"
#include "props/prop.h"
#include "props/watcherarmed.h"
#include "sound/sound.h"
#include "weapon/shotexplode.h"

namespace {

// Compared with r->age, which a shot through a kind 19 surface sets back to zero, so the limit
// starts afresh at each such surface.
constexpr f32 BULLET_LIFE = 2.0f;
constexpr i32 SOUND_BODY_HIT = 2971;
constexpr u32 PROP_TYPE_WATCHER = 512;
// Both in the third flag word: the shielded body, hit-tested as one sphere, and the shield
// that takes no damage.
constexpr u32 CHR_FLAG_SHIELDED = 0x1000;
constexpr u32 CHR_FLAG_SHIELD_IMMUNE = 0x200000;
// A character with either bit keeps CHR_FLAG_SHIELDED at zero shield, so later bullets still take
// the shield path and draw no blood.
constexpr u32 KIND_KEEPS_SHIELD = 0x10000000 | 0x20000000;
constexpr u32 KIND_NO_SPRAY = 0x7680200C;
constexpr u32 SPAWN_NO_SPRAY = 0x4000;
constexpr i32 AI_MSG_SHIELD_HIT = 2038;
constexpr i32 LEVEL_NO_SPRAYS = 67;
constexpr i32 SURFACE_SHOOT_THROUGH = 19;
constexpr i32 EMITTER_SPRAY_HEAD = 18;
constexpr i32 EMITTER_SPRAY = 17;
constexpr u32 STAT_SPRAY_DEALT = 28;
constexpr u32 STAT_SPRAY_TAKEN = 29;
constexpr i32 HIT_CLASS_HEAD_SPRAY = 4;

Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scale(const Vector3& a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool storyGame() { return g_gameSetupCurrent.gameMode == 2; }

// Shots of a player, or of a watcher that is armed, tell the characters they pass.
bool tellsNearMisses(const ProjectileRecord* r) {
    // A player's gun shot passes without a look at its owner; other sources need a live owner
    // object, because the watcher test reads it.
    if (r->fireSource == SHOT_SOURCE_PLAYER_GUN) return true;
    const PropRecord* o = r->ownerObj.get();
    return o && (o->type & PROP_TYPE_WATCHER) && watcherIsArmed(o);
}

// The slot is a pointer difference, so c has to be an element of the chrRecords array. A null c or
// a missing array gives -1.
i32 chrSlot(const ChrRecord* c) {
    ChrRecord* all = chrRecords();
    return all && c ? static_cast<i32>(c - all) : -1;
}

void moveTrails(ProjectileRecord* r, const Vector3& a, const Vector3& b) {
    if (r->fx[2]) fxObjMoveTo(r->fx[2].get(), &a);
    if (r->fx[3]) fxObjMoveTo(r->fx[3].get(), &b);
}

// Takes the place of damageApplyWithFalloff for a shielded character: the loss is worked out here,
// reported to the victim's AI, then taken from the shield.
void shieldHit(ProjectileRecord* r, PropRecord* victim, ChrRecord* c) {
    DamageRecord d;
    damageInit(&d);
    damageFromShot(&d, r);
    // Stays zero for an immune shield or a damage type outside the table, and the range test also
    // guards the row index. The message still goes out, and the shield then loses nothing.
    f32 amount = 0.0f;
    if (!(c->flags3 & CHR_FLAG_SHIELD_IMMUNE) && d.damageType >= 0 && d.damageType < DAMAGE_TYPES)
        amount = damageFalloff(d.damageType, d.projType, d.distance) * g_damageTable.row[d.damageType][5];
    d.amount = amount;
    // The message argument is an integer, so the float travels as its bit pattern: 1.0 is sent as
    // 0x3F800000 and has to be read back the same way, not converted.
    i32 bits;
    std::memcpy(&bits, &amount, sizeof bits);
    aiSendMessage(victim, AI_MSG_SHIELD_HIT, &d, bits);
    if (DamageChrState* s = damageChrState(victim)) {
        s->shield -= amount;
        // Exactly zero counts as broken. A shield of 15 hit for 20 goes to -5, is set to 0 and
        // loses its flag, so the next bullet wounds the body.
        if (s->shield <= 0.0f) {
            s->shield = 0.0f;
            if (!(c->kind & KIND_KEEPS_SHIELD)) c->flags3 &= ~CHR_FLAG_SHIELDED;
        }
    }
}

void woundSpray(const DamageRecord& d, ChrRecord* c, const Vector3& p, const Vector3& dir) {
    if (!c || (c->kind & KIND_NO_SPRAY) || g_gameSetupCurrent.level == LEVEL_NO_SPRAYS) return;
    if (const u32* def = static_cast<const u32*>(c->def.get()))
        if (def[1] & SPAWN_NO_SPRAY) return;
    f32 value;
    // A head spray has its own emitter and no drip, and counts 0.3; other hits add the drip and
    // count 0.8.
    if (d.hitClass == HIT_CLASS_HEAD_SPRAY) {
        shotSpawnEmitter(EMITTER_SPRAY_HEAD, &p, &dir);
        value = 0.3f;
    } else {
        fxDripAdd(&p, &dir, 8.0f, 9.81f);
        shotSpawnEmitter(EMITTER_SPRAY, &p, &dir);
        value = 0.8f;
    }
    // The return makes a player victim count as spray taken alone, so one player hitting another
    // adds nothing to the shooter's spray dealt.
    if (chrIsPlayer(c)) {
        statsAdd(STAT_SPRAY_TAKEN, static_cast<u32>(chrSlot(c)), value);
        return;
    }
    const ChrRecord* attacker = d.attacker ? chrRecordOf(d.attacker.get()) : nullptr;
    if (attacker && chrIsPlayer(attacker)) statsAdd(STAT_SPRAY_DEALT, static_cast<u32>(chrSlot(attacker)), value);
}

}  // namespace

void shotUpdateBullet(ProjectileRecord* r) {
    if (!r || gameTicks == 0) return;
    if (r->age >= BULLET_LIFE || (r->vel.x == 0.0f && r->vel.y == 0.0f && r->vel.z == 0.0f)) {
        shotFxFadeOut(r, 2);
        shotFxFadeOut(r, 3);
        shotFree(r);
        return;
    }
    const Vector3 start = r->pos;
    // The velocity is per unit of gameTicksF: a component of 2 with gameTicksF at 1.5 moves the
    // bullet by 3 this frame.
    const Vector3 step = scale(r->vel, gameTicksF);
    Vector3 P = {0, 0, 0}, N = {0, 0, 0};
    PropRecord* hit = shotTraceSegment(r, &step, &P, &N, 1);
    GlassHitList* glass = fxGlassHitList();
    if (glass && glass->count) shotBreakGlass(r, glass);
    if (!hit) {
        r->pos = add(r->pos, step);
        r->origin = add(r->origin, step);
        r->travelSq += dot(step, step);
    } else {
        obGetLastHit(&r->lastHit);
        const f32 v2 = dot(r->vel, r->vel);
        // The earlier zero test looks at the components, but a velocity of 1e-30 still squares to
        // zero in a float. The direction then stays zero instead of dividing by zero.
        const f32 speed = v2 > 0.0f ? std::sqrt(v2) : 0.0f;
        const Vector3 d = speed > 0.0f ? scale(r->vel, 1.0f / speed) : Vector3{0, 0, 0};
        // Reflection about the surface, which relies on N having unit length: d (0.6, -0.8, 0) on
        // N (0, 1, 0) has a dot product of -0.8 and gives (0.6, 0.8, 0).
        const Vector3 mirror = sub(d, scale(N, 2.0f * dot(d, N)));
        const Vector3 walk = sub(P, r->pos);
        r->travelSq += dot(walk, walk);
        const bool chrHit = hit->type == PROP_TYPE_CHR;
        ChrRecord* c = chrHit ? chrRecordOf(hit) : nullptr;
        // Read once before the damage, because shieldHit can clear the flag; the effects further
        // down must still treat this hit as a shield hit.
        const bool shielded = c && (c->flags3 & CHR_FLAG_SHIELDED);
        // A character gets -1, which cannot equal SURFACE_SHOOT_THROUGH.
        const i32 surface = chrHit ? -1 : shotHitSurface();
        const i32 soundClass = shotHitSoundClass();
        shotImpactEffects(r->type, hit, &P, &N, &mirror, r->ownerObj.get());
        if (chrHit) {
            if (!shielded) {
                shotCountHit(r, hit);
                shotNoteSound(SOUND_BODY_HIT);
                soundPlayAt(SOUND_BODY_HIT, &P);
            }
        } else {
            if (!(r->flags & SHOT_FLAG_SILENT_IMPACT) && soundClass >= 0) shotImpactSound(soundClass, r->flags, &P);
            if (storyGame() && tellsNearMisses(r)) shotNearMissCheck(&P, &start, r);
        }
        shotImpactAlert(r, hit->type, &P, 3.5f);
        static Vector3 s_point, s_normal, s_dir;  // the damage record's words point at these
        // These outlive the call, but the next bullet hit overwrites them, so the pointers in a
        // damage record describe the latest hit.
        s_point = P;
        s_normal = N;
        s_dir = d;
        DamageRecord dr;
        damageInit(&dr);
        if (shielded) {
            shieldHit(r, hit, c);
        } else {
            damageFromShot(&dr, r);
            dr.victim = hit;
            dr.push = &s_dir;
            dr.hitPos = &s_point;
            dr.hitNormal = &s_normal;
            damageApplyWithFalloff(&dr);
        }
        PropRecord* ownerChrObj = r->ownerChr ? r->ownerChr->obj.get() : nullptr;
        shotDetonateNearby(&P, 0.4f, ownerChrObj);
        shotFxDestroy(r, 0);
        shotFxDestroy(r, 1);
        // Both trail ends are pulled to the impact point before they fade, so the trail does not
        // stop short of the surface or run past it.
        moveTrails(r, P, P);
        shotFxFadeOut(r, 2);
        shotFxFadeOut(r, 3);
        if (chrHit) {
            if (shielded) {
                fxPsiSetHitPoint(hit, &P, &N);
                fxPsiHitPointHook(hit, &P, 0);
            } else {
                woundSpray(dr, c, P, d);
            }
            shotFree(r);
            return;
        }
        if (surface != SURFACE_SHOOT_THROUGH) {
            shotFree(r);
            return;
        }
        // Starts the bullet 0.05 behind the surface, so that the next trace does not meet the same
        // face again. With P.y at 2 and N pointing up, it resumes at 1.95.
        r->pos = sub(P, scale(N, 0.05f));
        r->origin = r->pos;
        shotModelLookAhead(r);
        r->age = 0.0f;
    }
    // Reached after a miss or a shot through a surface; the other hits have freed the record and
    // returned by now.
    moveTrails(r, r->pos, r->origin);
    if (storyGame() && tellsNearMisses(r)) shotNearMissCheck(&r->pos, &start, r);
}
