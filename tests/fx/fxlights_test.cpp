// Fireball lights for the model lighting, and the light of the floor under an object.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/fxlight.h"
#include "fx/fxobjint.h"
#include "fxtest.h"
#include "world/floor.h"

namespace {

constexpr u32 RED = 0xFF0000FFu, GREEN = 0x00FF00FFu, BLUE = 0x0000FFFFu, GREY = 0x808080FFu;

class FxLights : public FxFixture {
protected:
    // Room 1's floor carries a colour per corner: (0, 0) red, (10, 0) green, (10, 10) blue,
    // (0, 10) grey.
    datakit::BgLevelDesc level() override {
        datakit::BgLevelDesc l = bgTestRowLevel(4);
        l.rooms[0].model.parts[0].floors[0].colours = {RED, GREEN, BLUE, GREY};
        return l;
    }
    struct Lit {
        FxLightEntry* e[FX_NEAREST_LIGHTS_OUT];
    };
    static Lit query(const Vector3& p, i32 room = 1) {
        Lit l;
        const f32 at[3] = {p.x, p.y, p.z};
        fxObjNearestLights(0, 0, at, room, l.e);
        return l;
    }
};

const Vector3 P = {2, 2, 5};

TEST_F(FxLights, TheRangeFadesFromTwoToTenUnits) {
    struct Case {
        f32 dx, range;
    };
    const Case cases[] = {{12, 0}, {6, 0.5f}, {1.5f, 1}, {0, 1}};
    for (const Case& c : cases) {
        fxObjRestartAfter();
        const Vector3 at = {P.x + c.dx, P.y, P.z};
        FxObject* f = fxObjCreateType26(nullptr, 1, &at);
        f->age = 0.1f;
        const Lit l = query(P);
        if (c.range == 0) {
            EXPECT_EQ(l.e[0]->index, -1) << c.dx;
            continue;
        }
        ASSERT_GE(l.e[0]->index, 0) << c.dx;
        for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(l.e[0]->colour[k], 127.0f / 256.0f * c.range, 1e-5f) << c.dx;
        EXPECT_TRUE(std::isfinite(l.e[0]->direction[0])) << "a fireball at the lit point";
        EXPECT_GE(l.e[0]->distance, 1e-3f);
        if (c.dx > 0) {
            EXPECT_NEAR(l.e[0]->direction[0], 1.0f, 1e-5f);
        }
        EXPECT_EQ(l.e[1]->index, -1);
    }
}

TEST_F(FxLights, AFlipbookFireballIsFullToHalfItsLifeAndDarkAtTheEnd) {
    const Vector3 at = {P.x + 1, P.y, P.z};
    FxObject* f = fxObjCreateType26(nullptr, 1, &at);  // lifetime 0.85
    struct Case {
        f32 age, brightness;
    };
    for (const Case& c : {Case{0.2f, 1}, Case{0.425f, 1}, Case{0.6375f, 0.5f}, Case{0.85f, 0}}) {
        f->age = c.age;
        EXPECT_NEAR(query(P).e[0]->colour[1], 127.0f / 256.0f * c.brightness, 1e-4f) << c.age;
    }
}

TEST_F(FxLights, ACloudSumsItsPuffs) {
    const Vector3 at = {P.x + 1, P.y, P.z};
    FxObject* young = fxObjCreateType27(nullptr, 8, &at);
    young->age = 0.21f;  // every puff between 0 and 0.21 s old
    const f32 full = static_cast<f32>(fxBlastRows[8].colour & 0xFF) / 256.0f;
    EXPECT_NEAR(query(P).e[0]->colour[0], full, 1e-5f);
    // Fewer puffs at a lower detail: only those are summed.
    players(4, 1);
    FxObject* sparse = fxObjCreateType27(nullptr, 8, &at);
    ASSERT_EQ(sparse->count, 5);
    sparse->age = 0.21f;
    EXPECT_NEAR(query(P).e[0]->colour[0], full * 5.0f * 4.0f / 23.0f, 1e-4f);
}

TEST_F(FxLights, WithoutFireballsEveryEntryIsEmpty) {
    fxObjCreateType0(nullptr, &P, nullptr);
    const Lit l = query(P);
    for (const FxLightEntry* e : l.e) EXPECT_EQ(e->index, -1);
}

TEST_F(FxLights, TheLightListIsRebuiltOnlyAfterThePoolChanged) {
    fxObjBuildLightList();
    EXPECT_EQ(fxObjLightListDirty, 0);
    const Vector3 at = {P.x + 1, P.y, P.z};
    FxObject* f = fxObjCreateType26(nullptr, 1, &at);
    EXPECT_EQ(fxObjLightListDirty, 1);
    f->age = 0.1f;
    EXPECT_GE(query(P).e[0]->index, 0);
    EXPECT_EQ(fxObjLightListDirty, 0);
    fxObjDestroy(f);
    EXPECT_EQ(query(P).e[0]->index, -1);
}

// ---- Floor light --------------------------------------------------------------------------------

TEST_F(FxLights, AnObjectTakesTheLightOfItsFloorsCorners) {
    static PropRecord object;
    struct Case {
        f32 x, z;
        f32 want[4];
    };
    // The kit walks the face red, grey, blue, green: the fan's first triangle is red, grey, blue.
    const f32 g = 128.0f / 255.0f;
    const Case cases[] = {
        {0.0f, 0.0f, {1, 0, 0, 1}},   // on the red corner
        {0.0f, 10.0f, {g, g, g, 1}},  // on the grey corner
        {5.0f, 5.0f, {383.0f / 765.0f, 128.0f / 765.0f, 383.0f / 765.0f, 1}},  // as far from red, grey and blue
    };
    for (const Case& c : cases) {
        object = PropRecord{};
        object.position[0] = c.x;
        object.position[1] = 0.5f;
        object.position[2] = c.z;
        f32 out[4] = {-1, -1, -1, -1};
        ASSERT_EQ(fxObjectFloorLight(&object, out), 1u) << c.x;
        for (i32 k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.want[k], 2e-3f) << c.x << " channel " << k;
    }
}

TEST_F(FxLights, AboveNoFloorTheLightIsGreyAndOffItsFloorItIsKept) {
    static PropRecord object;
    object = PropRecord{};
    object.position[0] = -50.0f;
    object.position[1] = 0.5f;
    f32 out[4] = {};
    ASSERT_EQ(fxObjectFloorLight(&object, out), 1u);
    for (i32 k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[k], 80.0f / 255.0f);
    EXPECT_EQ(out[3], 1.0f);
    // Cached on room 1's floor, then moved into room 2: the caller keeps its colour.
    object = PropRecord{};
    object.position[0] = 5.0f;
    object.position[1] = 0.5f;
    object.position[2] = 5.0f;
    ASSERT_EQ(fxObjectFloorLight(&object, out), 1u);
    ASSERT_TRUE(object.floorFace);
    object.position[0] = 15.0f;
    f32 kept[4] = {7, 7, 7, 7};
    EXPECT_EQ(fxObjectFloorLight(&object, kept), 0u);
    EXPECT_EQ(kept[0], 7.0f);
    EXPECT_EQ(fxObjectLightSample(&object, kept), 0);
}

}  // namespace
