// Pickups that characters let go of: the gun in a hand becomes a dropped weapon pickup with
// rounds, a carried item is tossed from where the character holds it; and the projectile a
// dropped pickup carries is let go with it.
#include "props/pickup.h"

#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/rand.h"
#include "lv/lvdesc.h"
#include "lv/lvdroprounds.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "weapon/shot.h"

namespace {

constexpr i32 PRESET_DROPPED_GUN = 11;
constexpr u32 GUN_FLAG_NO_DROP = 1u << 16;
constexpr i32 AMMO_PROJECTILE = 12;
constexpr i32 NO_VARIANT = -1;

f32 rnd() { return static_cast<f32>(randNext()) * 2.3283064e-10f; }

bool ammoType(i32 t) { return t >= 1 && t <= 12; }

i32 spawnVariant(const ChrRecord* chr) {
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    return def ? static_cast<i8>((def->w[28] >> 16) & 0xFFu) : NO_VARIANT;
}

// Where the character holds what it lets go: its hand or item bone's world point, else its
// position raised to the hands.
void dropPoint(const PropRecord* gun, ChrRecord* chr, f32 out[3]) {
    const PropRecord* c = chr->obj.get();
    if (gun && gun->parentModel) {
        out[0] = gun->position[0], out[1] = gun->position[1], out[2] = gun->position[2];
        return;
    }
    out[0] = c ? c->position[0] : 0.0f;
    out[1] = c ? c->position[1] + 1.0f : 0.0f;
    out[2] = c ? c->position[2] : 0.0f;
}

}  // namespace

void pickupDropFromHand(PropRecord* gunProp, ChrRecord* chr, ChrGunHand* slot) {
    if (!chr) return;
    PropRecord* drop = gunProp;
    f32 at[3];
    dropPoint(gunProp, chr, at);
    if (slot) {
        const i32 held = chr->weapon;
        if (held < 1 || held > 22 || slot->gun == -1 || (gunGetFlags(slot->gun) & GUN_FLAG_NO_DROP)) return;
        const i32* pair = lvDropRounds(held, spawnVariant(chr));
        if (!pair) return;
        const i32 typeA = gunAmmoType(held), typeB = gunSecondAmmoType(held);
        const i32 roundsA = ammoType(typeA) ? static_cast<i32>((0.2f * rnd() + 0.8f) * static_cast<f32>(pair[0])) : 0;
        const i32 roundsB = ammoType(typeB) ? static_cast<i32>((0.2f * rnd() + 0.8f) * static_cast<f32>(pair[1])) : 0;
        if (roundsA == 0 && roundsB == 0) return;
        const Vector3 from = {at[0], at[1], at[2]};
        drop = pickupCreate(PICKUP_DROPPED, PICKUP_KIND_WEAPON, held, &from, PRESET_DROPPED_GUN, typeA, roundsA, typeB,
                            roundsB, 0);
        if (!drop) return;
    }
    if (!drop) return;
    if (!slot) {
        if (drop->parentModel) propDetach(drop);
        drop->position[0] = at[0], drop->position[1] = at[1], drop->position[2] = at[2];
    }
    const PropRecord* c = chr->obj.get();
    pickupToss(drop, 0.0f, chr->slot, c ? c->room : 0, -1);
}

void pickupReleaseProjectile(PickupRecord* r) {
    if (!r || !(r->flags & PICKUP_DROPPED) || r->ammoTypeA != AMMO_PROJECTILE || !r->projectile) return;
    shotFree(static_cast<ProjectileRecord*>(r->projectile.get()));
    r->projectile = nullptr;
}
