// The gun and ammunition tables, built once from their rows before the game starts.
#include "weapon/gundef.h"

#include "anim/animgroup.h"
#include "character/chrrecord.h"

#include <cstring>

namespace {

// The columns of a gun row that differ between guns; the rest is filled the same for all.
struct GunRow {
    i32 fpModel, tpModel;
    u32 flags, triggerFlags;
    // Type 0 is no ammunition. A magazine of 0 or -1 gives the gun no reload sound and no rounds
    // with a pickup.
    i32 ammoType, magazine;
    i32 shotType, pellets;
    f32 pressSeconds, heldSeconds;
    // Feeds both spread and patternSpread of fire mode 0.
    f32 spread;
    i32 caseKind;
    f32 noiseRadius;
    i32 reloadAnim;
    i32 damageType;
};

// The position of a row is the gun id. The handlers, the gun column of the held weapons and the id
// tests in fillGun all use that number, so a row cannot be moved or inserted alone.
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

// The handler of each gun (word 166), by gun id.
const GunHandlerFn GUN_HANDLERS[GUN_DEF_COUNT] = {
    gunHandlerLag40,  nullptr,         gunHandlerScope,   nullptr,         nullptr,          nullptr,
    gunHandlerLag40,  gunHandlerLag40, gunHandlerLag40b,  gunHandlerLag40, gunHandlerShotgun, gunHandlerSawnOff,
    gunHandlerLag40b, gunHandlerLag30, gunHandlerHeavyTranq, gunHandlerLag35, nullptr,     gunHandlerLag40b,
    gunHandlerLag40b, gunHandlerScope, nullptr,          nullptr,
};

// Sounds of the shipped guns: the fire sound of gun g is FIRE_SOUND_BASE + g; a gun with a
// magazine plays the reload sound half a second into its reload.
constexpr i32 FIRE_SOUND_BASE = 2820;
constexpr i32 RELOAD_SOUND = 2846;
constexpr f32 RELOAD_SOUND_AT = 0.5f;
constexpr f32 FIRE_SOUND_RANGE = 40.0f;
constexpr f32 FIRE_PITCH_SPREAD = 0.1f;
// Model points of the shipped models: part 0's point 0 is the muzzle, points 1 and 2 the
// ejection port's start and end.
constexpr i32 POINT_MUZZLE = 0, POINT_EJECT_START = 1, POINT_EJECT_END = 2;

// Each cap is for loaded and reserve rounds together, since gunAddAmmo subtracts the loaded ones:
// type 4 allows 60, so 5 in the magazine leave room for 55.
constexpr i32 AMMO_MAX_HELD[AMMO_TYPES] = {0, 60, 200, 400, 60, 200, 40, 80, 256, 200, 200, 20, 20};
constexpr i32 AMMO_PICKUP_MODEL[AMMO_TYPES] = {0, 126, 127, 127, 129, 127, 128, 131, 127, 131, 134, 131, 166};
constexpr i32 PICKUP_SOUND = 2879;

bool inList(i32 gun, std::initializer_list<i32> list) {
    for (i32 g : list)
        if (g == gun) return true;
    return false;
}

// The columns of a held-weapon row.
struct HeldRow {
    i32 scoped;
    u32 stanceClass;
    // Lower is better. Bare hands have 49, so gunBestWeapon prefers only weapons with a smaller
    // number.
    i32 rank;
    // A gun id, not a weapon id; the two numberings differ, as weapon 4 holds gun 5 and weapon 13
    // holds gun 3. It goes to hand 1, and -1 means no gun.
    i32 gun;
    const char* pack;
    u32 poseMask;                   // with poseAnim, else the pose function
    u32 poseAnim;
    GunPoseFn pose;
    f32 recoilBlend;
    i32 anims[3];
    f32 offsetA;
    i32 hands;
};

// heldWeaponAnimOffsetA repeats this number as a literal for its fallback, so the two need to
// change together.
constexpr f32 OFF = -0.238f;
// The row's position is the weapon id that characters store and that the cycling order lists.
const HeldRow HELD_ROWS[HELD_WEAPONS] = {
    /* 0 */ {0, 0, 49, -1, nullptr, 0, 0, gunPoseBareHands, 0.06f, {0, 0, 0}, OFF, 0},
    /* 1 */ {0, 0x2000000, 32, 0, "pak/anim/gun/saturday.pak", 0, 0, gunPoseOneHand, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 2 */ {0, 0x4000000, 49, 1, "pak/anim/gun/machine.pak", 0, 0, gunPoseMachine, 0.04f, {1279, 1279, 1279}, 0, 1},
    /* 3 */ {1, 0x10000000, 6, 2, "pak/anim/gun/srifle.pak", 0, 0, gunPoseRifle, 0.07f, {1277, 1277, 1278}, OFF, 2},
    /* 4 */ {0, 0, 49, 5, "pak/anim/gun/baton.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 5 */ {0, 0x2000000, 31, 6, "pak/anim/gun/pistol.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 6 */ {0, 0x4000000, 1, 7, "pak/anim/gun/nsasmg.pak", 0, 0, gunPoseSubmachine, 0.04f, {1273, 1273, 1274}, OFF, 1},
    /* 7 */ {0, 0x1000000, 40, 8, "pak/anim/gun/dartgun.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 8 */ {0, 0x4000000, 4, 9, "pak/anim/gun/m16.pak", 0, 0, gunPoseAssault, 0.04f, {1271, 1271, 1272}, OFF, 2},
    /* 9 */ {0, 0x8000000, 10, 10, "pak/anim/gun/shotgun.pak", 0, 0, gunPoseShotgun, 0.1f, {1275, 1275, 1276}, 0, 2},
    /* 10 */ {0, 0x8000000, 11, 11, "pak/anim/gun/sawnoff.pak", 0, 0, gunPoseSawnOff, 0.06f, {1267, 1267, 1268}, OFF, 1},
    /* 11 */ {0, 0x4000000, 5, 12, "pak/anim/gun/aksu.pak", 0, 0, gunPoseSubmachine, 0.04f, {1266, 1273, 1274}, OFF, 1},
    /* 12 */ {0, 0x2000000, 30, 13, "pak/anim/gun/nsa45.pak", 0, 0, gunPoseOneHand, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 13 */ {0, 0, 30, 3, "pak/anim/gun/knife.pak", 8184, 545, nullptr, 0.06f, {1267, 1267, 1268}, OFF, 0},
    /* 14 */ {0, 0, 30, 4, "pak/anim/gun/knife.pak", 8184, 545, nullptr, 0.06f, {1267, 1267, 1268}, OFF, 0},
    /* 15 */ {0, 0x1000000, 40, 14, "pak/anim/gun/wicedart.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 16 */ {0, 0x2000000, 30, 15, "pak/anim/gun/nsa45.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 17 */ {0, 0x4000000, 4, 16, "pak/anim/gun/m16.pak", 0, 0, gunPoseAssault, 0.04f, {1271, 1271, 1272}, OFF, 2},
    /* 18 */ {0, 0x1000000, 40, 17, "pak/anim/gun/dartgun.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 19 */ {0, 0x2000000, 31, 18, "pak/anim/gun/pistol.pak", 0, 0, gunPosePistol, 0.06f, {1269, 1269, 1270}, OFF, 1},
    /* 20 */ {1, 0x10000000, 6, 19, "pak/anim/gun/srifle.pak", 0, 0, gunPoseRifle, 0.07f, {1277, 1277, 1278}, OFF, 2},
    /* 21 */ {0, 0, 49, 20, nullptr, 0, 0, gunPoseEmptyHand, 0.06f, {1267, 1267, 1268}, OFF, 0},
    /* 22 */ {0, 0, 49, 21, nullptr, 0, 0, gunPoseEmptyHand, 0.06f, {1267, 1267, 1268}, OFF, 0},
};

struct GunTables {
    GunDef defs[GUN_DEF_COUNT];
    AmmoType ammo[AMMO_TYPES];
    HeldWeapon held[HELD_WEAPONS];

    GunTables() {
        // Has to run before the fills, which rely on it: whatever they do not set stays zero. That
        // includes the whole of fire mode 1, whose zero rounds per shot make gunCanFireMode refuse
        // it.
        std::memset(this, 0, sizeof *this);
        for (i32 g = 0; g < GUN_DEF_COUNT; ++g) fillGun(g, GUN_ROWS[g], &defs[g]);
        // Starts at 1 so that row 0, the type for no ammunition, stays empty with a cap of 0.
        for (i32 t = 1; t < AMMO_TYPES; ++t) {
            ammo[t].maxHeld = AMMO_MAX_HELD[t];
            ammo[t].pickupModels[0] = AMMO_PICKUP_MODEL[t];
        }
        for (i32 w = 0; w < HELD_WEAPONS; ++w) fillHeld(HELD_ROWS[w], &held[w]);
    }

    static void fillHeld(const HeldRow& r, HeldWeapon* h) {
        h->scoped = r.scoped;
        h->stanceClass = r.stanceClass;
        h->rank = r.rank;
        // No weapon puts a gun in hand 0, so heldWeaponGun(w, 0) is -1 throughout and callers that
        // ask both hands get their answer from hand 1.
        h->gun[0] = -1;
        h->gun[1] = r.gun;
        h->pack = r.pack;
        h->poseMask = r.poseMask;
        // The pose field holds either a raw animation number or a function, and a nonzero poseMask
        // marks the first case. Weapons 13 and 14 are the ones that use the number.
        if (r.poseMask) h->pose.setRaw(r.poseAnim);
        else h->pose = r.pose;
        h->recoilBlend = r.recoilBlend;
        for (i32 k = 0; k < 3; ++k) h->anims[k] = r.anims[k];
        h->animOffsetA = r.offsetA;
        h->hands = r.hands;
    }

    static void fillGun(i32 g, const GunRow& r, GunDef* d) {
        d->fpModel = r.fpModel;
        d->tpModel = r.tpModel;
        d->flags = r.flags;
        d->triggerFlags = r.triggerFlags;
        d->ammoType = r.ammoType;
        d->magazine = r.magazine;
        // Since both types are the same here, code that handles a gun's two types has to compare
        // them or it would count the same rounds twice.
        if (g == 12) {  // the soviet rifle names its ammunition twice and waits before it reloads
            d->ammoType2 = 2;
            d->outOfAmmoTicks = 10;
        }
        d->pickupSound = PICKUP_SOUND;
        // Exactly 1.0 is what gunHasSpeedFactors takes as having no factor.
        d->speedFactor[0] = d->speedFactor[1] = 1.0f;
        d->playerValue = 1;
        const bool sniper = g == 2 || g == 19;
        // The first matching test in each entry wins. Guns 2 and 19 get 6, 30 and 4; gun 12 gets
        // 40, 60 and 30; guns 7, 9 and 16 get 30, 60 and 18; the rest get 60 three times.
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
        // Only mode 0 is filled from the row.
        GunFireMode& m = d->modes[0];
        m.shotType = r.shotType;
        m.pellets = r.pellets;
        m.delayTicks = g == 0 ? 2 : 0;
        m.pressSeconds = r.pressSeconds;
        m.heldSeconds = r.heldSeconds;
        // Guns 7 and 12 have their own scale, the listed six get zero, and the remaining guns
        // share 0.15.
        m.damageScale = g == 7 ? 0.2f : g == 12 ? 0.22f : inList(g, {3, 10, 11, 8, 14, 17}) ? 0.0f : 0.15f;
        const bool melee = (r.flags & GUN_FLAG_MELEE) != 0;
        // The id tests come before the melee flag, so a gun named by id keeps its own speed
        // whatever its flags say. The final 3.0 is for those that match nothing.
        m.speed = inList(g, {0, 1}) ? 4.0f
                  : sniper          ? 30.0f
                  : inList(g, {10, 11}) ? 2.0f
                  : g == 12             ? 2.9f
                  : g == 3              ? 0.14f
                  : melee               ? 0.2f
                                        : 3.0f;
        m.spread = r.spread;
        // One round per shot, pressed or held; gunCanFireMode compares this with the rounds
        // available.
        m.roundsPress = m.roundsHeld = 1;
        if (g == 1) {
            m.burstShots = 3;
            m.burstTicks = 4;
        }
        // The knives are excluded by id besides the flag test. The result decides the fire and
        // reload sounds, the rounds given, the model points and the muzzle kind below.
        const bool firearm = !melee && !inList(g, {3, 4});
        // Gun 6, for example, gets 2820 + 6 = 2826, so a new gun id also claims the next sound
        // number.
        m.fireSound = firearm ? FIRE_SOUND_BASE + g : -1;
        m.fireSound2 = m.sound3 = -1;
        m.soundRange = FIRE_SOUND_RANGE;
        m.pitchSpread = FIRE_PITCH_SPREAD;
        m.patternSpread = r.spread;
        m.caseKind = r.caseKind;
        m.damageType = r.damageType;
        for (auto& a : d->anims) a[0] = a[1] = 0;
        d->reloadSound2 = d->raiseSound = -1;
        d->reloadSound = firearm && r.magazine > 0 ? RELOAD_SOUND : -1;
        d->reloadSoundAt = RELOAD_SOUND_AT;
        // A pickup is worth one full magazine, 8 rounds for gun 6. Gun 1 is a firearm but has
        // magazine 0, so it gives none.
        d->giveRounds = firearm && r.magazine > 0 ? r.magazine : 0;
        // Half of 24 is 12, but gunAddAmmoPair skips the second count when both types are equal,
        // so gun 12 still gives 24 in all.
        if (g == 12) d->giveRounds2 = r.magazine / 2;
        d->reloadAnim = r.reloadAnim;
        d->hiddenPart = g == 0 ? 20 : inList(g, {8, 17}) ? 3 : g == 11 ? 15 : -1;
        // Zero is a valid point, the muzzle, so unused entries must be set to -1 before the
        // firearm's three are written.
        for (i32& p : d->fpPoints) p = -1;
        for (i32& p : d->tpPoints) p = -1;
        if (firearm) {
            d->fpPoints[0] = d->tpPoints[0] = POINT_MUZZLE;
            d->fpPoints[4] = d->tpPoints[4] = POINT_EJECT_START;
            d->fpPoints[5] = d->tpPoints[5] = POINT_EJECT_END;
        }
        // The first-person model rests low and to the right of the view, a little ahead of
        // it (the view looks down its -z axis); the rifles sit nearer the middle, where the
        // scope is raised to the eye.
        const bool rifle = inList(g, {2, 19});
        d->fpOffset[0] = rifle ? 0.05f : 0.08f;
        d->fpOffset[1] = rifle ? -0.06f : -0.08f;
        d->fpOffset[2] = rifle ? -0.45f : -0.42f;
        // Copies the offsets just chosen, so it has to follow them.
        for (i32 k = 0; k < 3; ++k) d->animOffset[k] = d->fpOffset[k];
        // Some guns have no handler; gunCallHandler answers 0 for those.
        d->handler = GUN_HANDLERS[g];
        d->caseDelay = inList(g, {13, 15}) ? 0.13f : 0.0f;
        d->muzzleKind = firearm ? 0 : -1;
        d->muzzleSize = inList(g, {4, 21}) ? 0.8f : inList(g, {9, 12, 16}) ? 0.9f : 0.4f;
        d->noiseRadius = r.noiseRadius;
    }
};

// Built during static initialization. Another source file's static constructor must not read the
// tables, because the order between files is not fixed.
GunTables s_tables;

}  // namespace

// The pointer refers to the static table, so it stays valid and is not to be freed. Loops that
// keep w below HELD_WEAPONS may use it without a null test.
const HeldWeapon* heldWeapon(i32 w) { return w >= 0 && w < HELD_WEAPONS ? &s_tables.held[w] : nullptr; }

// A bad weapon, a bad hand and an empty hand all give -1, which gunDef turns into null, so the
// calls can be nested unchecked.
i32 heldWeaponGun(i32 w, i32 hand) {
    const HeldWeapon* h = heldWeapon(w);
    return h && hand >= 0 && hand < 2 ? h->gun[hand] : -1;
}

const GunDef* gunDef(i32 gun) { return gun >= 0 && gun < GUN_DEF_COUNT ? &s_tables.defs[gun] : nullptr; }
// Gives write access to the same row the game reads, so a change stays in force for all later
// callers until it is put back.
GunDef* gunDefForTests(i32 gun) { return gun >= 0 && gun < GUN_DEF_COUNT ? &s_tables.defs[gun] : nullptr; }
// Type 0 is in range and returns its empty row; a non-null result does not mean the type is
// usable.
const AmmoType* gunAmmoRow(i32 t) { return t >= 0 && t < AMMO_TYPES ? &s_tables.ammo[t] : nullptr; }

i32 gunReloadAnim(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->reloadAnim : 0;
}

f32 gunReloadAnimSpeed(i32 gun) {
    const GunDef* d = gunDef(gun);
    // fillGun leaves the speed at zero, which the threshold turns into normal speed, 1.0, instead
    // of an animation that never advances.
    return d && d->reloadAnimSpeed >= 0.0001f ? d->reloadAnimSpeed : 1.0f;
}

u32 gunModeTestFlag(i32 gun, i32 mode) {
    const GunDef* d = gunDef(gun);
    // Tests bit 0 only, and answers 0 for a bad gun or mode.
    return d && mode >= 0 && mode < 2 ? d->modes[mode].flags & 1u : 0u;
}

i32 gunPropPointA(i32 gun) {
    const GunDef* d = gunDef(gun);
    // fillGun sets points 0, 4 and 5 only, so this entry and the next keep their -1 in the built
    // tables.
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

u32 gunGetFlags(i32 gun) {
    const GunDef* d = gunDef(gun);
    return d ? d->flags : 0u;
}

u32 gunCallHandler(i32 message, i32 gun, PlayerGunHand* playerHand, ChrGunHand* hand, void* out) {
    const GunDef* d = gunDef(gun);
    // A result of 0 can come from the handler or mean that there is none. The hands and out are
    // passed on unchecked, so a handler has to cope with null where callers send it.
    return d && d->handler ? d->handler(message, playerHand, hand, out) : 0u;
}

i32 gunAmmoType(i32 weapon) {
    // Asks hand 1, where the table puts the gun; without a gun the answer is 0, the type for no
    // ammunition.
    const GunDef* d = gunDef(heldWeaponGun(weapon, 1));
    return d ? d->ammoType : 0;
}

i32 gunSecondAmmoType(i32 weapon) {
    const GunDef* d = gunDef(heldWeaponGun(weapon, 1));
    return d ? d->ammoType2 : 0;
}

i32 gunPickupSound(i32 weapon) {
    const GunDef* d = gunDef(heldWeaponGun(weapon, 1));
    return d ? d->pickupSound : 0;
}

u32 gunHasSpeedFactors(const ChrRecord* chr) {
    const GunDef* d = chr ? gunDef(heldWeaponGun(chr->weapon, 1)) : nullptr;
    // A missing character or gun counts as yes. The exact comparison works because the table
    // stores the literal 1.0.
    return !d || d->speedFactor[0] != 1.0f || d->speedFactor[1] != 1.0f ? 1u : 0u;
}

i32 heldWeaponScoped(i32 weapon) {
    const HeldWeapon* h = heldWeapon(weapon);
    return h ? h->scoped : 0;
}

f32 heldWeaponAnimOffsetA(const ChrRecord* chr) {
    const HeldWeapon* h = chr ? heldWeapon(chr->weapon) : nullptr;
    // Bare hands and a missing weapon use the common offset.
    if (!h || chr->weapon == 0) return -0.238f;
    // While the character's object plays an animation of group 51, the common offset replaces the
    // weapon's own. This matters for weapons 2 and 9, whose offset is 0.
    if (PropRecord* o = chr->obj.get())
        if (animIsInGroupCurrent(o, 51)) return -0.238f;
    return h->animOffsetA;
}

f32 heldWeaponAnimOffsetB(const ChrRecord* chr) {
    const HeldWeapon* h = chr ? heldWeapon(chr->weapon) : nullptr;
    // fillHeld does not set this field, so the built rows give 0.
    return h ? h->animOffsetB : 0.0f;
}

u32 heldWeaponSameGun(i32 a, i32 b) {
    const HeldWeapon* x = heldWeapon(a);
    const HeldWeapon* y = heldWeapon(b);
    // Compares gun ids, not models: weapons 7 and 18 show the same model but hold guns 8 and 17,
    // so they differ. Each row has its own gun id, so in this table a weapon matches only itself.
    return x && y && x->gun[1] == y->gun[1] && x->gun[0] < 0 ? 1u : 0u;
}
