// What a projectile's hit leaves: broken glass, the hit statistics, and the impact effects
// chosen by what was hit (hit splashes, decals, dust, sparks, bursts by surface and type),
// with the rate limits that keep automatic fire from flooding the effect pools.
#include "weapon/shot.h"

#include <cmath>

#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/chrfx.h"
#include "fx/decal.h"
#include "fx/fxchrdamage.h"
#include "fx/fxobj.h"
#include "fx/glass.h"
#include "fx/water.h"
#include "game/stats.h"
#include "lv/lv.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/floor.h"

namespace {

constexpr u32 STAT_GLASS_HITS = 25;
constexpr u32 STAT_KIND_HITS = 20;
// A hit counts under STAT_KIND_HITS when the victim's kind shares at least one bit with this mask.
constexpr u32 KIND_COUNTED_HITS = 0x492fc8a8;
constexpr u32 PLACE_NO_DUST = 0x2000000;
constexpr u32 PLACE_BURNABLE = 0x2;
constexpr u32 TYPE_FLAG_NO_SPLASH = 0x2;
constexpr i32 EMITTER_IMPACT = 10;

// Level-tick stamps of the last dust, decal and emitter, shared by all shooters and all surfaces.
// One player's shot can therefore hold back another's effect.
u32 s_lastDust, s_lastDecal, s_lastEmitter;

constexpr i32 SOUND_LOG = 32;
i32 s_sounds[SOUND_LOG];
i32 s_soundCount;

// Accepts null, so callers may pass whatever was hit without a test of their own.
bool isChr(const PropRecord* p) { return p && p->type == PROP_TYPE_CHR; }

// The slot is the record's index in the character array, found by pointer subtraction, so `c` must
// point into that array. It is -1 when either is null, and it serves as the row in the statistics.
i32 chrSlot(const ChrRecord* c) {
    ChrRecord* all = chrRecords();
    return all && c ? static_cast<i32>(c - all) : -1;
}

u32 burstFlags() { return lvGetNumPlayers() != 1 ? FXF_ROOMS : 0; }

// The colour blend of the effect colours, per byte: f x a + (1 - f) x b.
u32 blendColour(u32 a, u32 b, f32 f) {
    // Works on the four bytes separately and cuts fractions off. With f = 0.6, a byte of 100
    // blended with 0 becomes 60.
    u32 out = 0;
    for (i32 k = 0; k < 32; k += 8) {
        const f32 x = f * static_cast<f32>((a >> k) & 0xff) + (1.0f - f) * static_cast<f32>((b >> k) & 0xff);
        out |= (static_cast<u32>(x) & 0xff) << k;
    }
    return out;
}

void impactDecal(i32 type, i32 variant, PropRecord* o, const Vector3* p, const Vector3* n) {
    if (!o || !shotHitTakesDecals()) return;
    // With one or two players decals are not limited. From three up, a new one needs more than 6
    // ticks since the last.
    if (lvGetNumPlayers() >= 3) {
        if (!(gameLevelTicks - s_lastDecal > 6)) return;
        s_lastDecal = gameLevelTicks;
    }
    fxDecalAddImpact(type, variant, o->room, o, p, n);
}

// At most one emitter every 4 level ticks, whatever the number of players.
void impactEmitter(const Vector3* p, const Vector3* n) {
    if (!(gameLevelTicks - s_lastEmitter > 3)) return;
    shotSpawnEmitter(EMITTER_IMPACT, p, n);
    s_lastEmitter = gameLevelTicks;  // set even when the spawn made nothing
}

// Reads the last model hit for its texture and instance, so it must run before another hit test
// replaces that record. Type 5 skips both the owner test and the rate limit, but still stamps the
// time for the others.
void dust(i32 type, const Vector3* p, const Vector3* n, PropRecord* owner) {
    ModelHitRecord h;
    obGetLastHit(&h);
    if (h.texture == -1 || (shotTypeFlags(type) & SHOT_FLAG_NO_DUST)) return;
    const ModelInstance* in = h.instance.get();
    const PropRecord* hitProp = in ? in->owner.get() : nullptr;
    if (hitProp && (hitProp->placeFlags & PLACE_NO_DUST)) return;
    if (type != 5) {
        // Apart from type 5, dust appears only for shots of a player's object, in a one-player
        // game, and more than 20 ticks after the last.
        if (!owner || !owner->ownerPlayer) return;
        if (!(gameLevelTicks - s_lastDust > 20) || lvGetNumPlayers() != 1) return;
    }
    // The sampled surface colour is darkened to 60 percent. The OR below then sets the low seven
    // alpha bits, so alpha is at least 0x7F.
    u32 colour = blendColour(shotSampleHitColour(), 0x7f000000u, 0.6f);
    colour |= 0x7fu << 24;
    // The floor is looked up one normal away from the hit, so that the search starts in front of
    // the surface and not on it.
    const Vector3 above = {p->x + n->x, p->y + n->y, p->z + n->z};
    void* face = nullptr;
    const f32 floor = floorGetHeight(&above, 0.01f, 0.5f, &face, nullptr, 0, 1);
    const Vector3 v = {4.0f * n->x, 4.0f * n->y, 4.0f * n->z};
    fxObjCreateType9(nullptr, 96, h.texture, face ? FXF_FLOOR : 0, 0, &v, p, 0.2f, floor, 8, 3.0f, colour);
    s_lastDust = gameLevelTicks;
}

}  // namespace

// Once 32 ids are held, later ones are dropped until shotSoundsForTests resets the log.
void shotNoteSound(i32 id) {
    if (s_soundCount < SOUND_LOG) s_sounds[s_soundCount++] = id;
}

// Returns the number logged, which can exceed the `max` copied. A null `out` only counts.
i32 shotSoundsForTests(i32* out, i32 max, i32 reset) {
    const i32 n = s_soundCount;
    for (i32 i = 0; out && i < n && i < max; ++i) out[i] = s_sounds[i];
    if (reset) s_soundCount = 0;
    return n;
}

// With the stamps at 0, a limited effect waits until the level clock itself passes its gap: 3
// ticks for emitters, 6 for limited decals, 20 for dust.
void shotImpactRestart() { s_lastDust = s_lastDecal = s_lastEmitter = 0; }

void shotBreakGlass(ProjectileRecord* r, GlassHitList* list) {
    if (!r || !list) return;
    f32 scale = 1.0f;
    // Types with a fixed scale use 1. The others take the weapon's damage at the distance
    // travelled, or 0 without a weapon. travelSq holds a square, hence the root.
    if (!(shotTypeFlags(r->type) & SHOT_FLAG_FIXED_SCALE))
        scale = r->weaponId == -1 ? 0.0f
                                  : damageGetAmountProp(r->weaponId, r->type, r->travelSq > 0 ? std::sqrt(r->travelSq) : 0);
    // Affects the record only. The glass still gets the local `scale` worked out above.
    if (list->stop) r->damageScale = 0.0f;
    if (ChrRecord* c = r->ownerChr.get())
        if (r->fireSource == SHOT_SOURCE_PLAYER_GUN && chrSlot(c) >= 0) statsAdd(STAT_GLASS_HITS, chrSlot(c), 1.0f);
    fxGlassApplyHits(list, r->type, scale, r->ownerObj.get());
}

void shotCountHit(ProjectileRecord* r, PropRecord* victim) {
    if (!r || r->type == -1 || (r->flags & SHOT_FLAG_NO_HIT_STAT)) return;
    const i32 slot = chrSlot(r->ownerChr.get());
    if (slot < 0) return;
    const u32 row = static_cast<u32>(slot);
    // Hits may never exceed shots. If one shot is recorded and reports five hits, only the first
    // is counted.
    if (!(statsGet(STAT_SHOTS_HIT, row) < statsGet(STAT_SHOTS, row))) return;
    statsAdd(STAT_SHOTS_HIT, row, 1.0f);
    const ChrRecord* v = isChr(victim) ? chrRecordOf(victim) : nullptr;
    if (v && (v->kind & KIND_COUNTED_HITS)) statsAdd(STAT_KIND_HITS, row, 1.0f);
}

// shotImpactSpecial is asked first, even when nothing was hit, and a nonzero answer ends the work.
// After that a character gets splash effects and any other object goes by its surface number. `n`
// points out of the surface.
void shotImpactEffects(i32 t, PropRecord* o, const Vector3* p, const Vector3* n, const Vector3* d, PropRecord* owner) {
    if (!p || !n) return;
    if (shotImpactSpecial(t, o, p, d) || !o) return;
    if (isChr(o)) {
        if (!(shotTypeFlags(t) & TYPE_FLAG_NO_SPLASH)) fxHitSplashAdd(o, p, n);
        // Only for characters that are not a player's.
        if (!o->ownerPlayer) fxObjCreateType25(nullptr, 44, 0, p, nullptr);
        return;
    }
    const i32 s = shotSurfaceOfHit(0, o);
    if (s < 0) return;
    switch (s) {
    case 1: case 2: case 19: {
        // The splash takes the normal turned round, pointing into the surface.
        const Vector3 back = {-n->x, -n->y, -n->z};
        fxWaterSplash(o, p, &back, 1.0f);
        break;
    }
    // These surfaces deliberately share an empty case; without it they would fall to the default
    // and get a decal and dust.
    case 3: case 7: case 10: case 13:
        break;
    case 4:
        impactDecal(t, 3, o, p, n);
        dust(t, p, n, owner);
        break;
    case 5:
        impactDecal(t, 1, o, p, n);
        fxObjCreateType0(nullptr, p, d);
        break;
    case 6:
        impactDecal(t, 2, o, p, n);
        break;
    case 9:
        impactDecal(t, 5, o, p, n);
        fxObjCreateType16(nullptr, 131, 0, p, n, p->y);
        break;
    case 11:
        impactEmitter(p, n);
        impactDecal(t, 0, o, p, n);
        dust(t, p, n, owner);
        break;
    case 12:
        impactEmitter(p, n);
        impactDecal(t, 5, o, p, n);
        dust(t, p, n, owner);
        break;
    case 14:
        impactDecal(t, 0, o, p, n);
        dust(t, p, n, owner);
        break;
    case 15:
        impactDecal(t, 0, o, p, n);
        fxObjCreateType0(nullptr, p, d);
        break;
    case 20:
        impactDecal(t, 5, o, p, n);
        dust(t, p, n, owner);
        break;
    case 21:
        impactDecal(t, 5, o, p, n);
        fxObjCreateType4(nullptr, 126, burstFlags(), p, nullptr, 0.0f);
        break;
    default: {
        fxObjCreateType2(nullptr, p);
        impactDecal(t, 0, o, p, n);
        dust(t, p, n, owner);
        // Types 29 to 33 and 42 each pick a burst preset, with 30 and 42 sharing one. Other types
        // leave it at -1 and get the plain type 0 effect instead.
        i32 preset = -1;
        switch (t) {
        case 29: preset = 45; break;
        case 30: case 42: preset = 47; break;
        case 31: preset = 48; break;
        case 32: preset = 46; break;
        case 33: preset = 49; break;
        default: break;
        }
        if (preset >= 0) fxObjCreateType4(nullptr, preset, burstFlags(), p, nullptr, 0.0f);
        else fxObjCreateType0(nullptr, p, d);
        break;
    }
    }
}

// Returns 1 when the object can be set alight, 0 otherwise. Characters have their effect raised
// and the hit counted; other objects need the burnable flag and go through the damage code.
i32 shotIgniteHit(ProjectileRecord* r, PropRecord* o, const Vector3* p, const Vector3* n) {
    if (!r || !o) return 0;
    if (isChr(o)) {
        if (ChrRecord* c = chrRecordOf(o)) fxChrEffectRaise(c->fxBlock, 1.0f, r->sourceObj.get());
        shotCountHit(r, o);
        return 1;
    }
    if (!(o->placeFlags & PLACE_BURNABLE)) return 0;
    static Vector3 s_point, s_normal, s_dir;  // the record's words point at these for the call
    s_point = p ? *p : r->pos;
    s_normal = n ? *n : Vector3{0, 1, 0};
    s_dir = r->vel;
    DamageRecord d;
    damageInit(&d);
    // damageFromShot fills the record from the projectile, so the victim, the vectors and the
    // fixed amount of 1 must be written after it to prevail.
    damageFromShot(&d, r);
    d.victim = o;
    d.hitPos = &s_point;
    d.hitNormal = &s_normal;
    d.push = &s_dir;
    d.amount = 1.0f;
    damageApply(&d);
    return 1;
}

// Gives -1 for nothing and for characters, which have no surface. shotHitSurface takes no object,
// so it answers for the hit already on record.
i32 shotSurfaceOfHit(i32, PropRecord* o) {
    if (!o || isChr(o)) return -1;
    return shotHitSurface();
}

void shotSafeNormalise(Vector3* v) {
    if (!v) return;
    auto len2 = [](const Vector3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; };
    // The limit applies to the squared length, so vectors shorter than about 0.003 are replaced by
    // a random direction. If that is too short as well, a constant one is used, so the root below
    // is never zero.
    if (len2(*v) < 1e-5f) {
        const f32 k = 1.0f / 4294967296.0f;
        *v = {static_cast<f32>(randNext()) * k, static_cast<f32>(randNext()) * k, static_cast<f32>(randNext()) * k};
        if (len2(*v) < 1e-5f) *v = {0.707f, 0.107f, 0.0f};
    }
    const f32 inv = 1.0f / std::sqrt(len2(*v));
    *v = {v->x * inv, v->y * inv, v->z * inv};
}

i32 shotRandomFrom(f32 x) {
    // For x = 0, k is 2 and the result is 2, 3 or 4. For x = 0.5, k is 3 and the result is 3 or 4.
    // From x = 1 up it is 5.
    i32 k = static_cast<i32>(3.0f * x + 2.0f);
    if (k > 5) k = 5;  // larger x would leave a negative modulus
    if (k == 5) return 5;
    return k + static_cast<i32>(randNext() % static_cast<u32>(5 - k));
}

// Answers 0, for nothing handled, whatever was hit.
i32 shotNoSpecialHit(ProjectileRecord*, PropRecord*) { return 0; }

// Both line effects are moved to the aim point and released before they fade. shotFree comes last
// because the steps before it still read the record; the caller must not use `r` afterwards.
void shotFinishTripwire(ProjectileRecord* r, f32 value) {
    if (!r) return;
    for (i32 slot = 2; slot <= 3; ++slot)
        if (FxObject* o = r->fx[slot].get()) {
            fxObjType34SetPosition(o, &r->aimPoint);
            fxObjType34Release(o, 1.0f, value);
        }
    shotFxFadeOut(r, 2);
    shotFxFadeOut(r, 3);
    shotFree(r);
}
