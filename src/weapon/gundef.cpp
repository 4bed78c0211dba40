// The gun and ammunition tables, built once from their rows before the game starts.
#include "weapon/gundef.h"

#include <cstring>

namespace {

// The columns of a gun row that differ between guns; the rest is filled the same for all.
struct GunRow {
    i32 fpModel, tpModel;
    u32 flags, triggerFlags;
    i32 ammoType, magazine;
    i32 shotType, pellets;
    f32 pressSeconds, heldSeconds;
    f32 spread;
    i32 caseKind;
    f32 noiseRadius;
    i32 reloadAnim;
    i32 damageType;
};

constexpr GunRow GUN_ROWS[GUN_DEF_COUNT] = {
    /* 0 revolver */ {164, 165, 0x1, 7, 1, 6, 4, 1, 0.33f, 0.66f, 0, 0, 40, 586, 3},
    /* 1 machine gun */ {135, 135, 0xa00e, 4, 3, 0, 4, 1, 0.2f, 0.066f, 0.01f, 0, 40, 578, 4},
    /* 2 sniper rifle */ {163, 162, 0x4706, 8, 4, 5, 4, 1, 0.8f, 1, 0.001f, -1, 40, 585, 5},
    /* 3 knife A */ {167, 168, 0x121, 0, 12, 1, 44, 1, 0.5f, 1, 0.01f, -1, 0, 0, 6},
    /* 4 knife B */ {180, 180, 0x1, 0, 12, 1, 45, 1, 0.66f, 0.66f, 0.05f, -1, 5, 0, 22},
    /* 5 baton */ {136, 137, 0x12801, 0, 0, -1, 45, 1, 0.66f, 0.66f, 0.05f, -1, 5, 0, 7},
    /* 6 pistol */ {142, 143, 0x20001, 0, 1, 8, 2, 1, 0.5f, 0.5f, 0, 1, 40, 582, 8},
    /* 7 submachine gun */ {145, 144, 0x1002, 0, 8, 30, 2, 1, 0.16f, 0.12f, 0.028f, 1, 60, 579, 9},
    /* 8 tranquilliser gun */ {147, 146, 0x8441, 0, 11, 1, 50, 1, 1.5f, 1.5f, 0, -1, 5, 577, 10},
    /* 9 assault rifle */ {148, 149, 0x1002, 0, 8, 32, 4, 1, 0.16f, 0.1f, 0.025f, 0, 40, 581, 11},
    /* 10 shotgun */ {152, 153, 0x6, 0, 6, 8, 5, 4, 1, 1, 0.03f, 4, 40, 584, 12},
    /* 11 sawn-off shotgun */ {155, 154, 0x1, 0, 6, 2, 5, 4, 0.2f, 0.4f, 0.03f, 4, 40, 587, 13},
    /* 12 soviet rifle */ {156, 157, 0x100a, 8, 2, 24, 2, 1, 0.12f, 0.12f, 0.028f, 0, 40, 579, 14},
    /* 13 forty-five */ {158, 159, 0x20001, 1, 1, 7, 2, 1, 0.5f, 0.5f, 0, 5, 40, 580, 15},
    /* 14 heavy tranquilliser gun */ {169, 170, 0x8441, 0, 11, 3, 50, 1, 1.5f, 1.5f, 0, -1, 5, 582, 16},
    /* 15 forty-five B */ {160, 161, 0x20001, 1, 1, 7, 2, 1, 0.5f, 0.5f, 0, 5, 40, 580, 15},
    /* 16 assault rifle B */ {150, 151, 0x2, 0, 8, 32, 4, 1, 0.16f, 0.1f, 0.025f, 0, 40, 581, 22},
    /* 17 tranquilliser gun B */ {147, 146, 0x8441, 0, 11, 1, 3, 1, 1.5f, 1.5f, 0, -1, 5, 577, 18},
    /* 18 pistol B */ {142, 143, 0x41, 0, 1, 8, 2, 1, 0.5f, 0.5f, 0, 1, 5, 582, 18},
    /* 19 sniper rifle B */ {163, 162, 0x4746, 8, 4, 5, 4, 1, 0.8f, 1, 0.001f, -1, 5, 585, 5},
    /* 20 bare hands A */ {138, 139, 0x12801, 0, 0, -1, 45, 1, 0.66f, 0.66f, 0.05f, -1, 5, 0, 22},
    /* 21 bare hands B */ {140, 141, 0x12801, 0, 0, -1, 45, 1, 0.66f, 0.66f, 0.05f, -1, 5, 0, 22},
};

constexpr i32 AMMO_MAX_HELD[AMMO_TYPES] = {0, 60, 200, 400, 60, 200, 40, 80, 256, 200, 200, 20, 20};
constexpr i32 AMMO_PICKUP_MODEL[AMMO_TYPES] = {0, 126, 127, 127, 129, 127, 128, 131, 127, 131, 134, 131, 166};
constexpr i32 PICKUP_SOUND = 2879;

bool inList(i32 gun, std::initializer_list<i32> list) {
    for (i32 g : list)
        if (g == gun) return true;
    return false;
}

struct GunTables {
    GunDef defs[GUN_DEF_COUNT];
    AmmoType ammo[AMMO_TYPES];

    GunTables() {
        std::memset(this, 0, sizeof *this);
        for (i32 g = 0; g < GUN_DEF_COUNT; ++g) fillGun(g, GUN_ROWS[g], &defs[g]);
        for (i32 t = 1; t < AMMO_TYPES; ++t) {
            ammo[t].maxHeld = AMMO_MAX_HELD[t];
            ammo[t].pickupModels[0] = AMMO_PICKUP_MODEL[t];
        }
    }

    static void fillGun(i32 g, const GunRow& r, GunDef* d) {
        d->fpModel = r.fpModel;
        d->tpModel = r.tpModel;
        d->flags = r.flags;
        d->triggerFlags = r.triggerFlags;
        d->ammoType = r.ammoType;
        d->magazine = r.magazine;
        if (g == 12) {  // the soviet rifle names its ammunition twice and waits before it reloads
            d->ammoType2 = 2;
            d->outOfAmmoTicks = 10;
        }
        d->pickupSound = PICKUP_SOUND;
        d->speedFactor[0] = d->speedFactor[1] = 1.0f;
        d->playerValue = 1;
        const bool sniper = g == 2 || g == 19;
        const f32 fov[3] = {sniper               ? 6.0f
                            : g == 12            ? 40.0f
                            : inList(g, {7, 9, 16}) ? 30.0f
                                                 : 60.0f,
                            sniper ? 30.0f : 60.0f,
                            sniper               ? 4.0f
                            : g == 12            ? 30.0f
                            : inList(g, {7, 9, 16}) ? 18.0f
                                                 : 60.0f};
        for (i32 k = 0; k < 3; ++k) d->fov[k] = fov[k];
        GunFireMode& m = d->modes[0];
        m.shotType = r.shotType;
        m.pellets = r.pellets;
        m.delayTicks = g == 0 ? 2 : 0;
        m.pressSeconds = r.pressSeconds;
        m.heldSeconds = r.heldSeconds;
        m.damageScale = g == 7 ? 0.2f : g == 12 ? 0.22f : inList(g, {3, 10, 11, 8, 14, 17}) ? 0.0f : 0.15f;
        const bool melee = (r.flags & GUN_FLAG_MELEE) != 0;
        m.speed = inList(g, {0, 1}) ? 4.0f
                  : sniper          ? 30.0f
                  : inList(g, {10, 11}) ? 2.0f
                  : g == 12             ? 2.9f
                  : g == 3              ? 0.14f
                  : melee               ? 0.2f
                                        : 3.0f;
        m.spread = r.spread;
        m.roundsPress = m.roundsHeld = 1;
        if (g == 1) {
            m.burstShots = 3;
            m.burstTicks = 4;
        }
        m.fireSound = m.fireSound2 = m.sound3 = -1;
        m.caseKind = r.caseKind;
        m.damageType = r.damageType;
        for (auto& a : d->anims) a[0] = a[1] = 0;
        d->reloadSound = d->reloadSound2 = d->raiseSound = -1;
        d->reloadAnim = r.reloadAnim;
        d->hiddenPart = g == 0 ? 20 : inList(g, {8, 17}) ? 3 : g == 11 ? 15 : -1;
        for (i32& p : d->fpPoints) p = -1;
        for (i32& p : d->tpPoints) p = -1;
        d->caseDelay = inList(g, {13, 15}) ? 0.13f : 0.0f;
        d->muzzleKind = melee || inList(g, {3, 4}) ? -1 : 0;
        d->muzzleSize = inList(g, {4, 21}) ? 0.8f : inList(g, {9, 12, 16}) ? 0.9f : 0.4f;
        d->noiseRadius = r.noiseRadius;
    }
};

const GunTables s_tables;

}  // namespace

const GunDef* gunDef(i32 gun) { return gun >= 0 && gun < GUN_DEF_COUNT ? &s_tables.defs[gun] : nullptr; }
const AmmoType* gunAmmoRow(i32 t) { return t >= 0 && t < AMMO_TYPES ? &s_tables.ammo[t] : nullptr; }

i32 gunReloadAnim(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->reloadAnim : 0;
}

f32 gunReloadAnimSpeed(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d && d->reloadAnimSpeed >= 0.0001f ? d->reloadAnimSpeed : 1.0f;
}

u32 gunModeTestFlag(i32 gun, i32 mode) {
    const GunDef* d = gunDef(gun);
    return d && mode >= 0 && mode < 2 ? d->modes[mode].flags & 1u : 0u;
}

i32 gunPropPointA(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->tpPoints[2] : -1;
}

i32 gunPropPointB(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->tpPoints[3] : -1;
}

f32 gunSpeedFactorA(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->speedFactor[0] : 1.0f;
}

f32 gunSpeedFactorB(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->speedFactor[1] : 1.0f;
}
