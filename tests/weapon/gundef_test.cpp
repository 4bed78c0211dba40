// The gun and ammunition tables: spot rows against the shipped values, and the accessors
// over ids outside the tables.
#include "weapon/gundef.h"

#include <gtest/gtest.h>

// Each row is looked up by gun id and compared field by field, then single values from other rows
// are spot-checked. Guns without a row, such as 4, 9 and 19, are covered only by those later
// checks.
TEST(GunTables, RowsCarryTheShippedValues) {
    struct Case {
        i32 gun;
        u32 flags;
        i32 ammo, magazine, shotType, pellets;
        f32 press, held, speed, damageScale;
        i32 caseKind, damageType, reloadAnim;
        f32 noise;
    };
    // Values are matched to the members of Case by position, so a member added or moved there has
    // to be moved in every row too. The columns from shotType to damageType, without reloadAnim,
    // belong to fire mode 0; the rest belong to the gun itself.
    const Case cases[] = {
        {0, 0x1, 1, 6, 4, 1, 0.33f, 0.66f, 4.0f, 0.15f, 0, 3, 586, 40},
        {1, 0xa00e, 3, 0, 4, 1, 0.2f, 0.066f, 4.0f, 0.15f, 0, 4, 578, 40},
        {2, 0x4706, 4, 5, 4, 1, 0.8f, 1.0f, 30.0f, 0.15f, -1, 5, 585, 40},
        {3, 0x121, 12, 1, 44, 1, 0.5f, 1.0f, 0.14f, 0.0f, -1, 6, 0, 0},
        {5, 0x12801, 0, -1, 45, 1, 0.66f, 0.66f, 0.2f, 0.15f, -1, 7, 0, 5},
        {6, 0x20001, 1, 8, 2, 1, 0.5f, 0.5f, 3.0f, 0.15f, 1, 8, 582, 40},
        {7, 0x1002, 8, 30, 2, 1, 0.16f, 0.12f, 3.0f, 0.2f, 1, 9, 579, 60},
        {10, 0x6, 6, 8, 5, 4, 1.0f, 1.0f, 2.0f, 0.0f, 4, 12, 584, 40},
        {12, 0x100a, 2, 24, 2, 1, 0.12f, 0.12f, 2.9f, 0.22f, 0, 14, 579, 40},
        {14, 0x8441, 11, 3, 50, 1, 1.5f, 1.5f, 3.0f, 0.0f, -1, 16, 582, 5},
        {21, 0x12801, 0, -1, 45, 1, 0.66f, 0.66f, 0.2f, 0.15f, -1, 22, 0, 5},
    };
    for (const Case& c : cases) {
        const GunDef* d = gunDef(c.gun);
        // A null row ends the whole test here, before the dereference below, so later rows then go
        // unchecked.
        ASSERT_TRUE(d) << c.gun;
        const GunFireMode& m = d->modes[0];
        EXPECT_EQ(d->flags, c.flags) << c.gun;
        EXPECT_EQ(d->ammoType, c.ammo) << c.gun;
        EXPECT_EQ(d->magazine, c.magazine) << c.gun;
        EXPECT_EQ(m.shotType, c.shotType) << c.gun;
        EXPECT_EQ(m.pellets, c.pellets) << c.gun;
        EXPECT_FLOAT_EQ(m.pressSeconds, c.press) << c.gun;
        EXPECT_FLOAT_EQ(m.heldSeconds, c.held) << c.gun;
        EXPECT_FLOAT_EQ(m.speed, c.speed) << c.gun;
        EXPECT_FLOAT_EQ(m.damageScale, c.damageScale) << c.gun;
        EXPECT_EQ(m.caseKind, c.caseKind) << c.gun;
        EXPECT_EQ(m.damageType, c.damageType) << c.gun;
        EXPECT_EQ(d->reloadAnim, c.reloadAnim) << c.gun;
        EXPECT_FLOAT_EQ(d->noiseRadius, c.noise) << c.gun;
        // The pickup sound and the one round per press are the same for all the rows, so they are
        // literals here and not columns.
        EXPECT_EQ(d->pickupSound, 2879) << c.gun;
        EXPECT_EQ(m.roundsPress, 1) << c.gun;
        EXPECT_EQ(d->modes[1].roundsPress, 0) << "fire mode 1 is never offered";
    }
    // The further telling values.
    EXPECT_EQ(gunDef(0)->modes[0].delayTicks, 2);
    EXPECT_EQ(gunDef(0)->hiddenPart, 20);
    EXPECT_EQ(gunDef(11)->hiddenPart, 15);
    EXPECT_EQ(gunDef(6)->hiddenPart, -1);
    EXPECT_EQ(gunDef(1)->modes[0].burstShots, 3);
    EXPECT_EQ(gunDef(1)->modes[0].burstTicks, 4);
    EXPECT_FLOAT_EQ(gunDef(13)->caseDelay, 0.13f);
    EXPECT_EQ(gunDef(12)->ammoType2, 2);
    EXPECT_EQ(gunDef(12)->outOfAmmoTicks, 10);
    EXPECT_FLOAT_EQ(gunDef(9)->muzzleSize, 0.9f);
    EXPECT_FLOAT_EQ(gunDef(4)->muzzleSize, 0.8f);
    EXPECT_FLOAT_EQ(gunDef(6)->muzzleSize, 0.4f);
    const f32 sniperFov[3] = {6, 30, 4}, smgFov[3] = {30, 60, 18};
    for (i32 k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(gunDef(19)->fov[k], sniperFov[k]);
        EXPECT_FLOAT_EQ(gunDef(7)->fov[k], smgFov[k]);
        EXPECT_FLOAT_EQ(gunDef(6)->fov[k], 60.0f);
    }
    // Any nonzero result passes. Guns 1 and 14 have flags 0xa00e and 0x8441 above, which share
    // only bit 0x8000, so a one-bit flag that holds for both must be that bit.
    for (i32 g : {1, 8, 14, 17}) EXPECT_TRUE(gunDef(g)->flags & GUN_FLAG_ENDLESS) << g;
}

TEST(GunTables, AmmunitionRowsHoldTheirMaxima) {
    // Indexed by ammunition type, 0 to 12. Type 0 is a real row with a maximum of 0, and guns 5
    // and 21 use it. If AMMO_TYPES grows, this array must grow with it, or the loop reads past its
    // end.
    const i32 maxima[13] = {0, 60, 200, 400, 60, 200, 40, 80, 256, 200, 200, 20, 20};
    for (i32 t = 0; t < AMMO_TYPES; ++t) EXPECT_EQ(gunAmmoRow(t)->maxHeld, maxima[t]) << t;
    EXPECT_EQ(gunAmmoRow(12)->pickupModels[0], 166);
    EXPECT_EQ(gunAmmoRow(-1), nullptr);
    EXPECT_EQ(gunAmmoRow(13), nullptr);
}

TEST(GunTables, AccessorsAreNeutralOutsideTheTable) {
    // One id below the table, the first id past its last row, 21, and one far beyond.
    for (i32 gun : {-1, 22, 1000}) {
        EXPECT_EQ(gunDef(gun), nullptr) << gun;
        EXPECT_EQ(gunReloadAnim(gun), 0) << gun;
        EXPECT_FLOAT_EQ(gunReloadAnimSpeed(gun), 1.0f) << gun;
        EXPECT_EQ(gunModeTestFlag(gun, 0), 0u) << gun;
        EXPECT_EQ(gunPropPointA(gun), -1) << gun;
        EXPECT_EQ(gunPropPointB(gun), -1) << gun;
        EXPECT_FLOAT_EQ(gunSpeedFactorA(gun), 1.0f) << gun;
        EXPECT_FLOAT_EQ(gunSpeedFactorB(gun), 1.0f) << gun;
    }
    // Gun 6 is inside the table, so this 1.0 comes from the row's own speed and not from the
    // out-of-range answer.
    EXPECT_FLOAT_EQ(gunReloadAnimSpeed(6), 1.0f) << "a speed below 0.0001 means 1.0";
    EXPECT_EQ(gunModeTestFlag(6, 2), 0u);
    EXPECT_EQ(gunReloadAnim(6), 582);
}
