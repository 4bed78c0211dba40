// Script commands on the level's weapon set: give a character the set's gun at an index, ask
// whether he owns it, and set his rounds of it (the clip of the gun in hand first).
#include "vm/vmweaponcmds.h"

#include "character/chrrecord.h"
#include "lv/lvplace.h"
#include "vm/vm.h"
#include "vm/vmint.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"

namespace {

constexpr i32 CMD_GIVE_SET_GUN = 363, CMD_HAS_SET_GUN = 366, CMD_SET_SET_GUN_AMMO = 370;
constexpr i32 GIVE_ROUNDS_DEFAULT = 10;

// The weapon at `index` of the level's weapon set, or -1.
i32 setWeapon(i32 index) {
    const WeaponSet* set = lvGetWeaponSet();
    if (!set || index < 0 || index >= set->count || index >= LV_WEAPON_SET_MAX) return -1;
    return set->weapons[index];
}

}  // namespace

void vmChrGiveSetGun(lvVm* vm) {
    ChrRecord* chr = vmPopChr(vm);
    const i32 index = static_cast<i32>(vmPopOr(vm, 0));
    const i32 rounds = static_cast<i32>(vmPopOr(vm, GIVE_ROUNDS_DEFAULT));
    const i32 weapon = setWeapon(index);
    if (chr && weapon >= 0) chrGiveGun(chr, weapon, rounds, 0);
}

void vmChrHasSetGun(lvVm* vm) {
    const ChrRecord* chr = vmPopChr(vm);
    const i32 weapon = setWeapon(static_cast<i32>(vmPop(vm)));
    vmPush(vm, chr && weapon >= 0 && weapon < HELD_WEAPONS && chr->gunOwned[weapon] ? 1u : 0u);
}

void vmChrSetSetGunAmmo(lvVm* vm) {
    ChrRecord* chr = vmPopChr(vm);
    const i32 index = static_cast<i32>(vmPop(vm));
    i32 count = static_cast<i32>(vmPop(vm));
    const i32 weapon = setWeapon(index);
    const i32 gun = weapon >= 0 ? heldWeaponGun(weapon, 1) : -1;
    const GunDef* g = gunDef(gun);
    if (!chr || !g || g->ammoType <= 0 || g->ammoType >= AMMO_TYPES) return;
    const i32 type = g->ammoType;
    // The gun in hand is the held weapon's hand-1 gun.
    if (heldWeaponGun(chr->weapon2, 1) == gun && g->magazine > 0) {
        const i32 loaded = count < g->magazine ? (count > 0 ? count : 0) : g->magazine;
        chr->handB.loaded[type] = loaded;
        count -= loaded;
    }
    chr->ammo[type] = 0;
    gunAddAmmo(chr, type, count);
}

void vmWeaponCommandsInstall() {
    vmCommandInstall(CMD_GIVE_SET_GUN, vmChrGiveSetGun);
    vmCommandInstall(CMD_HAS_SET_GUN, vmChrHasSetGun);
    vmCommandInstall(CMD_SET_SET_GUN_AMMO, vmChrSetSetGunAmmo);
}
