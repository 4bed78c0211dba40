// Fireball lights for the model lighting, and the light of the floor under an object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/fxlight.h"
#include "fx/fxobjint.h"
#include "fxtest.h"
#include "model/oblight.h"
#include "world/floor.h"

namespace {

// The tests put fireballs (types 26 and 27) near a point and read back the entries that
// fxObjNearestLights fills in. They set a fireball's age by hand instead of running updates, so
// each brightness follows from age and distance alone. A random test then compares the query with
// a brute-force walk over the whole pool. The last two tests ask fxObjectFloorLight for the colour
// under a prop, using the corner colours the fixture gives to room 1's floor.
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
    // Holds pointers, not copies. The entries belong to the light code, so a result is read before
    // the next query is made.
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
    // The factor falls in a line from 1 at 2 units to 0 at 10. At 6 units it is (10 - 6) / 8 =
    // 0.5, at 1.5 it is held at 1, and at 12 the fireball gets no entry at all.
    const Case cases[] = {{12, 0}, {6, 0.5f}, {1.5f, 1}, {0, 1}};
    for (const Case& c : cases) {
        // Each case needs an empty pool, or the previous fireball would take an entry and e[1]
        // would not be -1.
        fxObjRestartAfter();
        const Vector3 at = {P.x + c.dx, P.y, P.z};
        FxObject* f = fxObjCreateType26(nullptr, 1, &at);
        // Well inside the first half of the 0.85 s life, so the age does not dim the light and
        // only the range factor shows.
        f->age = 0.1f;
        const Lit l = query(P);
        if (c.range == 0) {
            EXPECT_EQ(l.e[0]->index, -1) << c.dx;
            continue;
        }
        ASSERT_GE(l.e[0]->index, 0) << c.dx;
        for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(l.e[0]->colour[k], 127.0f / 256.0f * c.range, 1e-5f) << c.dx;
        EXPECT_TRUE(std::isfinite(l.e[0]->direction[0])) << "a fireball at the lit point";
        // With dx 0 the offset has no length. The distance is held to at least 0.001, so dividing
        // by it gives a zero direction and not a NaN.
        EXPECT_GE(l.e[0]->distance, 1e-3f);
        if (c.dx > 0) {
            // The direction runs from the lit point to the fireball, here along +x.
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
    // The brightness is 2 (1 - age / 0.85), held to at most 1. Age 0.425 is exactly half the life
    // and still gives 1; age 0.6375 is three quarters of it and gives 0.5. The fireball is 1 unit
    // away, so the range factor stays 1.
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
    // Each puff adds 4/23 of the row's colour, so five give 20/23, about 0.87 of it. The full
    // cloud above has more than enough puffs and is held at the whole colour.
    EXPECT_NEAR(query(P).e[0]->colour[0], full * 5.0f * 4.0f / 23.0f, 1e-4f);
}

TEST_F(FxLights, WithoutFireballsEveryEntryIsEmpty) {
    // The sparks sit on the lit point itself, so their type, not their distance, keeps them out.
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
    // No rebuild is asked for here. The destroy has to mark the list as well, or the query would
    // still offer the freed record.
    EXPECT_EQ(query(P).e[0]->index, -1);
}

// The Part's reading worked one light at a time: every fireball in pool order offered to the
// collectors' sorted insert, the rooms looked up, the list culled.
struct PlainNearest {
    // One entry more than the list holds. The insert gets the address of the scratch pointer and
    // can exchange it for the entry it pushes out, so there is always a spare one to fill. The
    // list points into this same object, so a copy would point at the original's entries.
    FxLightEntry entries[FX_NEAREST_LIGHTS + 1];
    FxLightEntry* list[FX_NEAREST_LIGHTS];
    PlainNearest(const f32 p[3], i32 room) {
        for (i32 i = 0; i < FX_NEAREST_LIGHTS + 1; ++i) entries[i] = FxLightEntry{0, -1, {}, {}, {}, 0.0f};
        for (i32 i = 0; i < FX_NEAREST_LIGHTS; ++i) list[i] = &entries[i];
        FxLightEntry* scratch = &entries[FX_NEAREST_LIGHTS];
        FxObject* pool = fxObjPool();
        bool any = false;
        for (i32 i = 0; i < FX_POOL_SIZE; ++i) {
            const FxObject& o = pool[i];
            if (o.type != 26 && o.type != 27) continue;
            const f32 d[3] = {o.position.x - p[0], o.position.y - p[1], o.position.z - p[2]};
            const f32 d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // Squared distances, so 100 is the 10-unit reach; a fireball at exactly 10 units is
            // left out. The entry keeps the square, and the test takes the root later.
            if (!(d2 < 100.0f)) continue;
            *scratch = FxLightEntry{0, i, {}, {d[0], d[1], d[2]}, {o.position.x, o.position.y, o.position.z}, d2};
            obNearestLightsInsert(list, &scratch);
            any = true;
        }
        for (FxLightEntry* e : list)
            if (e->index >= 0) {
                const FxObject& o = pool[e->index];
                // An object in exactly one room uses that one. With several rooms or none, the
                // floor under its position decides.
                e->room = o.roomCount == 1 ? o.rooms[0] : floorFindRoom(&o.position, 0.1f, 0.1f);
            }
        if (any) obNearestLightsCull(list, p, room, FX_NEAREST_LIGHTS_OUT, 0);
    }
};

// Thirteen fireballs at random along the rooms (two pairs as far from the first query point as
// each other) and points among them: the same lights in the same order as the plain reading,
// also after a fireball is moved.
TEST_F(FxLights, TheNearestLightsAreThoseOfTheSortedInsertOneLightAtATime) {
    // A fixed seed makes every run use the same points. The shift leaves 24 bits, which an f32
    // holds exactly, so the result is at least 0 and below 1.
    u32 seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (i32 round = 0; round < 20; ++round) {
        fxObjRestartAfter();
        const Vector3 p0 = {5, 2, 5};
        std::vector<FxObject*> fires;
        for (const f32 dx : {3.0f, -3.0f, 1.5f, -1.5f}) {
            const Vector3 at = {p0.x + dx, p0.y, p0.z};
            fires.push_back(fxObjCreateType26(nullptr, 1, &at));
        }
        for (i32 i = 0; i < 9; ++i) {
            const Vector3 at = {rnd() * 40.0f, 1.2f + rnd() * 2.6f, rnd() * 10.0f};
            // Every third one is a cloud: three clouds and six single fireballs, with the four
            // above making thirteen.
            fires.push_back(i % 3 ? fxObjCreateType26(nullptr, 1, &at) : fxObjCreateType27(nullptr, 8, &at));
        }
        for (FxObject* f : fires) {
            ASSERT_NE(f, nullptr);
            f->age = 0.1f + 0.02f * rnd();
        }
        for (i32 q = 0; q < 40; ++q) {
            if (q == 20 && round % 2) {  // the list is built by now
                const Vector3 to = {rnd() * 40.0f, 2.0f, rnd() * 10.0f};
                // Odd rounds move one of the nine random fireballs (index 4 to 12), never one of
                // the equal-distance pairs. A list that kept the old position would give a wrong
                // order in the last 20 queries.
                fxObjMoveTo(fires[static_cast<size_t>(4 + round % 9)], &to);
            }
            const f32 at[3] = {q == 0 ? p0.x : rnd() * 40.0f, q == 0 ? p0.y : 1.2f + rnd() * 2.6f,
                               q == 0 ? p0.z : rnd() * 10.0f};
            // Rooms are 10 units wide along x: 12.3 lies in room 2, and x stays below 40, so room
            // 4 is the highest.
            const i32 room = static_cast<i32>(at[0] / 10.0f) + 1;
            const PlainNearest want(at, room);
            const Lit got = query({at[0], at[1], at[2]}, room);
            for (i32 i = 0; i < FX_NEAREST_LIGHTS_OUT; ++i) {
                const FxLightEntry* w = want.list[i];
                ASSERT_EQ(got.e[i]->index, w->index) << "round " << round << " point " << q << " entry " << i;
                if (w->index < 0) continue;
                EXPECT_EQ(got.e[i]->room, w->room);
                for (i32 k = 0; k < 3; ++k) EXPECT_EQ(got.e[i]->position[k], w->position[k]);
                const f32 d = std::sqrt(w->distance);
                EXPECT_FLOAT_EQ(got.e[i]->distance, d < 1e-3f ? 1e-3f : d);
                EXPECT_NEAR(got.e[i]->direction[0], w->direction[0] / got.e[i]->distance, 1e-5f);
            }
        }
    }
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
        // A fresh record also drops the floor face cached by the previous case.
        object = PropRecord{};
        object.position[0] = c.x;
        object.position[1] = 0.5f;
        object.position[2] = c.z;
        // Values no light can have, so a channel left unwritten fails the check.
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
    // With no floor below, the call still returns 1 and writes a fixed grey.
    for (i32 k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[k], 80.0f / 255.0f);
    EXPECT_EQ(out[3], 1.0f);
    // Cached on room 1's floor, then moved into room 2: the caller keeps its colour.
    object = PropRecord{};
    object.position[0] = 5.0f;
    object.position[1] = 0.5f;
    object.position[2] = 5.0f;
    ASSERT_EQ(fxObjectFloorLight(&object, out), 1u);
    ASSERT_TRUE(object.floorFace);
    // The record is not reset, so it still holds room 1's face when it is asked at x 15.
    object.position[0] = 15.0f;
    f32 kept[4] = {7, 7, 7, 7};
    EXPECT_EQ(fxObjectFloorLight(&object, kept), 0u);
    EXPECT_EQ(kept[0], 7.0f);
    EXPECT_EQ(fxObjectLightSample(&object, kept), 0);
}

}  // namespace
