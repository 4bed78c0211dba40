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

// Stand-ins until the gun definitions and the held-weapon table are built: no gun has flags,
// and only the pistol (held weapon 5) holds a pose, the two-handed low aim grid on bones 2..4.
namespace {
u32 s_gunFlags[GUN_DEFS];
const HeldWeaponPose PISTOL_POSE = {0x1c, 602, nullptr, 0.0f, -0.238f};
HeldWeaponPose s_poses[HELD_WEAPONS];
bool s_posesReady = false;

void posesReady() {
    if (s_posesReady) return;
    for (HeldWeaponPose& p : s_poses) p = {0, 0, nullptr, 0.0f, -0.238f};
    s_poses[5] = PISTOL_POSE;
    s_posesReady = true;
}
}  // namespace

// Stand-ins until the hands hold guns: nothing drawn, the left hand idle.
bool gunIsRightHandDrawn(const PlayerRecord*) { return false; }
i32 gunGetLeftHandState(const PlayerRecord*) { return 0; }

u32 gunGetFlags(i32 gun) { return gun >= 0 && gun < GUN_DEFS ? s_gunFlags[gun] : 0; }

const HeldWeaponPose* gunHeldWeaponPose(i32 held) {
    posesReady();
    return held >= 0 && held < HELD_WEAPONS ? &s_poses[held] : nullptr;
}

f32 gunAimOffsetUp(i32 held) {
    const HeldWeaponPose* p = held > 0 ? gunHeldWeaponPose(held) : nullptr;
    return p ? p->aimUp : -0.238f;
}

f32 gunAimOffsetSide(i32 held) {
    const HeldWeaponPose* p = held > 0 ? gunHeldWeaponPose(held) : nullptr;
    return p ? p->aimSide : 0.0f;
}

void gunSetFlagsForTests(i32 gun, u32 flags) {
    if (gun >= 0 && gun < GUN_DEFS) s_gunFlags[gun] = flags;
}

void gunSetHeldWeaponPoseForTests(i32 held, const HeldWeaponPose& row) {
    posesReady();
    if (held >= 0 && held < HELD_WEAPONS) s_poses[held] = row;
}

void gunResetTablesForTests() {
    for (u32& f : s_gunFlags) f = 0;
    s_posesReady = false;
}
