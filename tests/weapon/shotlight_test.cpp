// Projectile lights and muzzle effects: the muzzle-light list through firing, flicker and
// removal, explosion flashes, the shot lights the model lighting asks for, the muzzle quads,
// the flight axes, the hide mark of what sticks to a viewer, and the dynamic lights and line
// strikes they feed.
#include "weapon/shottest.h"

#include "fx/dynlight.h"
#include "fx/fxlight.h"
#include "model/obinstance.h"
#include "platform/win32_cfg.h"
#include "props/prop.h"
#include "weapon/shot.h"
#include "weapon/shotlight.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each test starts with no muzzle lights, flashes or frame lights and with zeroed model instances.
// The dynamic light switch is a global that some tests turn off, so it is forced to 1 for the test
// and its old value put back afterwards.
class ShotLights : public ShotFixture {
protected:
    void SetUp() override {
        ShotFixture::SetUp();
        shotEffectsRestart();
        fxLightReset();
        std::memset(instances_, 0, sizeof instances_);
        // The old value has to be read before the next line overwrites it.
        savedSwitch_ = g_fxDynlmap;
        g_fxDynlmap = 1;
    }
    void TearDown() override {
        g_fxDynlmap = savedSwitch_;
        ShotFixture::TearDown();
    }
    // An object with a model instance whose light byte is `lightByte`.
    PropRecord* object(i32 k, u8 lightByte = 0xFF) {
        // The number k picks both the place along x and the entry of instances_, so it must stay
        // below 20. Two objects made with the same k share one instance.
        const f32 at[3] = {2.0f + static_cast<f32>(k), 1.0f, 2.0f};
        PropRecord* p = propCreate(5, at, nullptr, 0, 0);
        if (!p) return nullptr;
        // This byte decides whether the object may be lit: the muzzle list takes 0xFF and refuses
        // 0xFE.
        instances_[k].ambient[3] = lightByte;
        p->model = &instances_[k];
        return p;
    }
    // One early tick of the lights; the frame's dynamic lights are read, then emptied.
    i32 lightsTick() {
        shotLightsTick();
        // The count is read before the reset. Nothing draws in these tests, so without the reset
        // the lights of successive ticks would pile up towards the limit of five.
        const i32 n = fxLightCount();
        fxLightReset();
        return n;
    }
    ModelInstance instances_[20];
    i32 savedSwitch_ = 1;
};

}  // namespace

TEST_F(ShotLights, AGunFiredEveryFrameFlickersAndItsLightGoesNineFramesAfterTheLastShot) {
    PropRecord* gun = object(0);
    ASSERT_TRUE(gun);
    for (i32 f = 0; f < 10; ++f) lightsTick();  // the frame count past the first frames
    std::vector<i32> lit;
    for (i32 f = 0; f < 12; ++f) {
        // The shot comes before the tick, as the light is expected in the very frame of firing.
        // The pattern repeats every five frames, two lit and three dark: lit at 0, 1, 5, 6, 10 and
        // 11.
        shotAddMuzzleLight(gun, 0x80204080u);
        lit.push_back(lightsTick());
    }
    // Lit at the first frame, then again only once more than two frames lie between the last
    // lighting and the last shot; each light lasts 0.0317 s (two frames).
    EXPECT_EQ(lit, (std::vector<i32>{1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1}));
    // The tick in the last firing frame counts as the first, so seven more make eight and the
    // entry is still listed; the next one is the ninth and removes it.
    for (i32 f = 0; f < 7; ++f) lightsTick();
    EXPECT_EQ(shotMuzzleLightCountForTests(), 1) << "eight frames after the last shot";
    lightsTick();
    EXPECT_EQ(shotMuzzleLightCountForTests(), 0) << "gone on the ninth";
}

TEST_F(ShotLights, TheListRefusesWhatItCannotLight) {
    struct Case {
        const char* name;
        u32 colour;
        u8 lightByte;
        bool withModel;
        i32 on;
        i32 listed;
    };
    // Each refused case differs from the first in a single property. The black one keeps 0x80 in
    // its top byte, which shows that only the lower three bytes count as light.
    const Case cases[] = {
        {"lit", 0x80FFFFFFu, 0xFF, true, 1, 1},
        {"black", 0x80000000u, 0xFF, true, 1, 0},
        {"light byte below 0xFF", 0x80FFFFFFu, 0xFE, true, 1, 0},
        {"no model instance", 0x80FFFFFFu, 0xFF, false, 1, 0},
        {"switched off", 0x80FFFFFFu, 0xFF, true, 0, 0},
    };
    i32 k = 0;
    for (const Case& c : cases) {
        shotEffectsRestart();
        PropRecord* p = object(k++, c.lightByte);
        ASSERT_TRUE(p);
        // The prop itself stays valid here; it just has no instance to light.
        if (!c.withModel) p->model = nullptr;
        shotEnableMuzzleLights(c.on);
        shotAddMuzzleLight(p, c.colour);
        EXPECT_EQ(shotMuzzleLightCountForTests(), c.listed) << c.name;
    }
    // The last case left the lights switched off, so they are switched on again before the limit
    // is tested.
    shotEnableMuzzleLights(1);
    shotEffectsRestart();
    // Numbers 0 to 4 were used by the cases above, but object() writes the light byte anew, so the
    // 0xFE left in instance 2 does not spoil the count.
    for (i32 i = 0; i < 17; ++i) shotAddMuzzleLight(object(i), 0x80FFFFFFu);
    EXPECT_EQ(shotMuzzleLightCountForTests(), 16) << "a 17th firing object gets no light";
}

TEST_F(ShotLights, AStaleHandleCastsNothing) {
    PropRecord* gun = object(0);
    shotAddMuzzleLight(gun, 0x80FFFFFFu);
    // The instance belongs to the fixture, so it is taken off the prop before the prop is freed.
    gun->model = nullptr;
    propFree(gun);
    // The entry outlives its object, so the tick has to notice that the handle no longer leads to
    // a prop and add no light, instead of reading freed data.
    EXPECT_EQ(lightsTick(), 0);
    EXPECT_EQ(shotMuzzleLightCountForTests(), 1) << "the entry waits out its nine frames";
}

TEST_F(ShotLights, FlashesFadeOverOneAndAThirdSecondsAndAThirdIsRefused) {
    const Vector3 at = {3, 1, 3};
    shotAddFlash(&at, 0x80FFFFFFu);
    shotAddFlash(&at, 0x80FFFFFFu);
    shotAddFlash(&at, 0x80FFFFFFu);
    EXPECT_EQ(shotFlashCountForTests(), 2);
    shotEffectsRestart();
    // A grey of 0x7F keeps the brightened value below 255. With 0xFF the product would be 255 x
    // 166 >> 7 = 330, too large for a byte, and the factor could not be read back.
    shotAddFlash(&at, 0x807F7F7Fu);
    // With 0 ticks the flash does not age, so the next tick shows the brightness at age 0.
    setTicks(0);
    shotLightsTick();
    ASSERT_EQ(fxLightCount(), 1);
    // k = trunc(1.3 x 128) = 166 at age 0: 127 x 166 >> 7 = 164.
    EXPECT_EQ(fxLightAt(0)->colour, 0x80A4A4A4u);
    EXPECT_FLOAT_EQ(fxLightAt(0)->radii[0], 8.0f);
    fxLightReset();
    // 78 ticks at 60 a second are exactly 1.3 s, the limit itself. One tick more, below, goes past
    // it and removes the flash.
    setTicks(78);  // 1.3 s
    shotLightsTick();
    ASSERT_EQ(fxLightCount(), 1) << "at exactly 1.3 s the flash still shines";
    EXPECT_EQ(fxLightAt(0)->colour & 0xFFFFFFu, 0u) << "with k = 0";
    fxLightReset();
    setTicks(1);
    shotLightsTick();
    EXPECT_EQ(fxLightCount(), 0);
    EXPECT_EQ(shotFlashCountForTests(), 0);
}

TEST_F(ShotLights, AShotLightsModelsNearItsFirersGun) {
    ShotChrs chrs;
    static PropRecord chrProps[1];
    ASSERT_TRUE(chrs.enter(chrProps, 1));
    chrProps[0].position[0] = 5.0f, chrProps[0].position[1] = 1.0f, chrProps[0].position[2] = 5.0f;
    chrProps[0].room = 1;
    ProjectileRecord* r = shotAlloc(26);
    ASSERT_TRUE(r);
    r->pos = {5, 1, 5};
    r->ownerObj = &chrProps[0];
    r->room = 1;
    f32 light[3];
    shotTypeLightColour(26, light);
    struct Case {
        f32 distance, intensity;
    };
    // The light holds 0.75 up to distance 1 and then falls in a straight line to nothing at 3: at
    // 2.9 the share left is (3 - 2.9) / (3 - 1) = 0.05. An intensity of -1 marks the case that
    // must find no light.
    const Case cases[] = {{0.0f, 0.75f}, {0.5f, 0.75f}, {1.0f, 0.75f}, {2.9f, 0.75f * 0.05f}, {3.0f, -1.0f}};
    for (const Case& c : cases) {
        const f32 at[3] = {5.0f + c.distance, 1.0f, 5.0f};
        FxLightEntry* out[3];
        shotNearestLights(0, 0, at, 1, out);
        if (c.intensity < 0.0f) {
            // An index of -1 is how an entry says that it holds no light; its colour and direction
            // are not to be used then, hence the continue.
            EXPECT_EQ(out[0]->index, -1) << "no light at " << c.distance;
            continue;
        }
        ASSERT_GE(out[0]->index, 0) << c.distance;
        EXPECT_NEAR(out[0]->colour[2], c.intensity * light[2], 1e-5f) << c.distance;
        EXPECT_TRUE(std::isfinite(out[0]->direction[0])) << "d = 0 is held at 1e-3";
    }
    // The point tested next is 0.2 away, well inside full strength, so the missing firer is the
    // one reason left for the light to fail.
    r->ownerObj = nullptr;
    const f32 near[3] = {5.2f, 1.0f, 5.0f};
    FxLightEntry* out[3];
    shotNearestLights(0, 0, near, 1, out);
    EXPECT_EQ(out[0]->index, -1) << "a shot without a firer casts no light";
    chrs.leave();
}

TEST_F(ShotLights, MuzzleQuadsWrapAfterFiveAndFade) {
    const Vector3 p = {1, 1, 1}, d = {0, 0, 1};
    // There are five quads: the first five calls fill slots 0 to 4, and the sixth writes slot 0
    // again and leaves the cursor at 1.
    for (i32 i = 0; i < 6; ++i) shotGunSmoke(1u, &p, &d, 1.0f, 7, 1);
    EXPECT_EQ(shotMuzzleQuadCursorForTests(), 1) << "the sixth quad overwrote the first";
    EXPECT_EQ(shotMuzzleQuadAlphaForTests(0), 100) << "a smoke kind beyond the templates still gives the quad";
    setTicks(2);
    shotLightsTick();
    // A frame of two ticks takes 60 off the alpha, 100 to 40. The same again would give -20, which
    // is held at 0.
    EXPECT_EQ(shotMuzzleQuadAlphaForTests(0), 40);
    shotLightsTick();
    EXPECT_EQ(shotMuzzleQuadAlphaForTests(0), 0) << "not below 0";
    shotEffectsRestart();
    shotGunSmoke(1u, &p, &d, 0.0f, 0, 1);
    shotGunSmoke(1u, &p, &d, 1.0f, -1, 1);
    EXPECT_EQ(shotMuzzleQuadAlphaForTests(0), 0) << "no strength or kind -1: nothing";
}

// The side is the cross product of the flight direction F with up, or with x when F is too steep
// for up to give a usable side. It is not normalised: at the limit its length is 0.707, not 1.
TEST_F(ShotLights, FlightAxesCrossWithXForSteepFlight) {
    struct Case {
        Vector3 f;
        Vector3 side;
    };
    const f32 s = 0.70710677f;
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}},    // F x (0, 1, 0)
        {{0, 1, 0}, {0, 0, -1}},   // vertical: F x (1, 0, 0)
        {{0, s, s}, {-s, 0, 0}},   // exactly at the limit: still with up
        {{0, -1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Vector3 side, up;
        shotFlightAxes(&c.f, &side, &up);
        EXPECT_NEAR(side.x, c.side.x, 1e-6f);
        EXPECT_NEAR(side.y, c.side.y, 1e-6f);
        EXPECT_NEAR(side.z, c.side.z, 1e-6f);
        // The second axis is F x side, checked here by its x component. For vertical flight that
        // is 1 x -1 - 0 x 0 = -1.
        EXPECT_NEAR(up.x, c.f.y * side.z - c.f.z * side.y, 1e-6f);
    }
}

TEST_F(ShotLights, TheFrameHoldsFiveLightsAndTheSwitchKeepsThem) {
    const Vector3 at = {3, 1, 3};
    for (i32 i = 0; i < 6; ++i) fxLightAddSphere(&at, 1.0f, 0x80FFFFFFu);
    EXPECT_EQ(fxLightCount(), 5) << "a sixth light is dropped";
    g_fxDynlmap = 0;
    // Only a draw with the switch on empties the list; this one leaves the five lights for the
    // draw that follows at line's end of the test.
    fxLightDrawAll();
    EXPECT_EQ(fxLightCount(), 5) << "switched off, the list is kept";
    fxLightAddColumn(&at, 2.0f, 0x80FFFFFFu, nullptr, 0);
    EXPECT_EQ(fxLightCount(), 5);
    g_fxDynlmap = 1;
    fxLightDrawAll();
    EXPECT_EQ(fxLightCount(), 0) << "drawn once, then emptied";
    fxLightAddColumn(&at, 2.0f, 0x80FFFFFFu, nullptr, 64);
    ASSERT_EQ(fxLightCount(), 1);
    EXPECT_EQ(fxLightAt(0)->kind, 1);
    EXPECT_FLOAT_EQ(fxLightAt(0)->radii[2], 2.0f);
}

TEST_F(ShotLights, StrikesOfOneFrameGoAndKeptOnesStay) {
    // Puts the cursor at the first slot, so the kept strike lands in slot 0 and the one-frame
    // strike in slot 1.
    fxStrikeReset();
    const Vector3 a = {0, 1, 0}, b = {1, 1, 0};
    fxStrikeAddKeep(&a, &b);
    fxStrikeAddOnce(&a, &b);
    EXPECT_EQ(fxStrikeCursor(), 2);
    fxStrikeTick();
    // Kind 0 marks an empty slot and kind 2 a strike that outlives the frame.
    EXPECT_EQ(fxStrikeAt(0)->kind, 2);
    EXPECT_EQ(fxStrikeAt(1)->kind, 0);
    EXPECT_EQ(fxStrikeCursor(), 0) << "each frame's strikes start at the first slot";
    for (i32 i = 0; i < 21; ++i) fxStrikeAddOnce(&a, &b);
    EXPECT_EQ(fxStrikeCursor(), 1) << "the ring wraps after 20";
    EXPECT_LT(fxStrikeAt(0)->shape, 32);
}

TEST_F(ShotLights, WhatSticksToTheViewerIsMarkedHidden) {
    ProjectileRecord* r = shotAlloc(16);
    ASSERT_TRUE(r);
    // Hiding concerns projectiles that stick to things, which are class 1; the test would prove
    // nothing if type 16 were in another class.
    ASSERT_EQ(shotTypeClass(16), 1);
    PropRecord* viewer = object(1);
    PropRecord* stuck = object(2);
    r->stuckTo = viewer;
    r->attachedProp = stuck;
    shotHideStuckInView(viewer);
    EXPECT_TRUE(stuck->mirrorModes & 0x40000000u);
    // A null viewer matches no record, so the mark is taken off again. Without that, the prop
    // would stay hidden in later views.
    shotHideStuckInView(nullptr);
    EXPECT_FALSE(stuck->mirrorModes & 0x40000000u);
    r->attachedProp = nullptr;
}
