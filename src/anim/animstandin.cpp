// What the animation loader asks of modules that are not built yet.
#include "anim/anim.h"

namespace {

// The held weapons' animation packs, by held-weapon id (0..22).
const char* const HELD_WEAPON_PAKS[23] = {
    nullptr,                     "pak/anim/gun/saturday.pak", "pak/anim/gun/machine.pak",
    "pak/anim/gun/srifle.pak",   "pak/anim/gun/baton.pak",    "pak/anim/gun/pistol.pak",
    "pak/anim/gun/nsasmg.pak",   "pak/anim/gun/dartgun.pak",  "pak/anim/gun/m16.pak",
    "pak/anim/gun/shotgun.pak",  "pak/anim/gun/sawnoff.pak",  "pak/anim/gun/aksu.pak",
    "pak/anim/gun/nsa45.pak",    "pak/anim/gun/knife.pak",    "pak/anim/gun/knife.pak",
    "pak/anim/gun/wicedart.pak", "pak/anim/gun/nsa45.pak",    "pak/anim/gun/m16.pak",
    "pak/anim/gun/dartgun.pak",  "pak/anim/gun/pistol.pak",   "pak/anim/gun/srifle.pak",
    nullptr,                     nullptr,
};

i32 s_weapons[20];
i32 s_weaponCount = -1;  // no weapon set until the level's descriptor names one

}  // namespace

// Stand-in until level descriptors carry weapon sets: the set a test installs, else none.
i32 animLevelWeapons(i32* out, i32 max) {
    i32 n = 0;
    for (; n < s_weaponCount && n < max; ++n) out[n] = s_weapons[n];
    return n;
}

void animSetLevelWeaponsForTests(const i32* weapons, i32 count) {
    s_weaponCount = count < 0 ? -1 : (count > 20 ? 20 : count);
    for (i32 i = 0; i < s_weaponCount; ++i) s_weapons[i] = weapons[i];
}

// Stand-in of the weapons module's held-weapon table: its pack column.
const char* animHeldWeaponPak(i32 heldWeapon) {
    return heldWeapon >= 0 && heldWeapon < 23 ? HELD_WEAPON_PAKS[heldWeapon] : nullptr;
}

// Stand-in until model instances carry animation tracks: no object plays an animation.
void animListUnloadObjects(const AnimListRow*, i32) {}
