#include "weapon/gun.h"

// No gun definitions exist yet, so no definition has a handler.
u32 gunCallHandler(i32, i32, PlayerGunHand*, ChrGunHand*, void*) { return 0; }

// No gun is held yet.
void gunPreload() {}
void gunResetAfter() {}
void gunResetAfter2() {}
void gunRestartAfter() {}
void gunRestartAfter2() {}
void gunUpdate() {}
void gunPlayerUpdate() {}
void gunTick() {}
void gunDraw() {}
void gunLevelEnd() {}

// Stand-ins until the weapon tables are built: every weapon holds one gun of its own number in
// one hand, with ammunition of that number and no second kind.
HeldWeapon g_heldWeapons[HELD_WEAPONS] = {
    {0, -1, {}},  {1, -1, {}},  {2, -1, {}},  {3, -1, {}},  {4, -1, {}},  {5, -1, {}},  {6, -1, {}},  {7, -1, {}},
    {8, -1, {}},  {9, -1, {}},  {10, -1, {}}, {11, -1, {}}, {12, -1, {}}, {13, -1, {}}, {14, -1, {}}, {15, -1, {}},
    {16, -1, {}}, {17, -1, {}}, {18, -1, {}}, {19, -1, {}}, {20, -1, {}}, {21, -1, {}}, {-1, -1, {}},
};
const i32* gunDefGetAmmo(i32) { return nullptr; }
i32 gunAmmoType(i32 held) { return held; }
i32 gunSecondAmmoType(i32) { return -1; }
void gunLevelStart() {}
