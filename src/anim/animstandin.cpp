// What the animation loader asks of modules that are not built yet.
#include "anim/anim.h"
#include "weapon/gundef.h"

namespace {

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

// The pack column of the held-weapon table.
const char* animHeldWeaponPak(i32 weapon) {
    const HeldWeapon* row = heldWeapon(weapon);
    return row ? row->pack.get() : nullptr;
}

// Stand-in until model instances carry animation tracks: no object plays an animation.
void animListUnloadObjects(const AnimListRow*, i32) {}
