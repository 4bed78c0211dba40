// Instance lighting: the key and fill lights chosen from the emitter lights, the sky mix, the
// smoothing between frames, the per-frame and cache bits, the ambient colour, and the sorted
// lists of the light collectors. The level is eight rooms in a row (portals every 10 along x).
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "bg/bgtest.h"
#include "bg/bglight.h"
#include "core/mem.h"
#include "camera/camera.h"
#include "core/time.h"
#include "fx/fxlight.h"
#include "game/game.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/oblightint.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/floor.h"

namespace {

// Set in a prop's flags to say it is not new this frame. Without it the stored lights and ambient
// colour are not reused.
constexpr u32 LIVE = 1u << 20;

// Records the table and the lighting point at: static memory lies below 4 GiB.
PropRecord s_lampProps[9];
// Indexed by room number, 0 to 8: a lamp is put in a room by registering its emitter with that
// room's instance, whose owner prop carries the room.
ModelInstance s_lamps[9];
// A plain pool with no bounds check in emitter(). The largest test takes 31 entries, and tests
// that loop over cases rewind the count together with the table.
ModelEmitter s_emitters[40];
i32 s_emitterCount;
PropRecord s_object;
ModelInstance s_instance;
FloorFace s_noFloor;

// A light as the tests describe it. The colour has red in its top byte, fill becomes emitter flag
// 0x10, and room picks the owning instance; x has to agree with it, as room r spans x from 10(r -
// 1) to 10r.
struct Lamp {
    f32 x, y, z;
    u8 intensity;
    u32 colour;
    bool fill = false;
    i32 room = 1;
};

class ObLight : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        load(bgTestRowLevel(8));
        memCaptureStdout([] { memdbReset(0); });
        obEmitterLightsNewLevel();
        s_emitterCount = 0;
        for (i32 r = 0; r < 9; ++r) {
            s_lampProps[r] = PropRecord{};
            s_lampProps[r].room = r;
            s_lamps[r] = ModelInstance{};
            s_lamps[r].owner = &s_lampProps[r];
        }
        s_object = PropRecord{};
        s_instance = ModelInstance{};
        s_object.model = &s_instance;
        s_instance.owner = &s_object;
        // A cached floor that no longer holds the object: the floor sample keeps its colour.
        s_object.floorFace = &s_noFloor;
        // A kind of -1 means that no lights were ever chosen, so nothing left in blendedLights can
        // be taken for a usable result.
        s_instance.lightKinds[0] = s_instance.lightKinds[1] = -1;
        s_object.word88 = -1;
        s_object.room = 1;
        s_object.position[0] = 5.0f;
        s_object.position[1] = 2.0f;
        s_object.position[2] = 5.0f;
        // Both globals belong to the running game, so they are kept here and put back in TearDown
        // for the tests that follow.
        savedLevel_ = g_gameRunningLevel;
        savedTicks_ = gameTicksF;
        g_gameRunningLevel = 1;
        gameTicksF = 1.0f;
    }
    void TearDown() override {
        g_gameRunningLevel = savedLevel_;
        gameTicksF = savedTicks_;
        BgFixture::TearDown();
    }

    // The default inner radius of 50 covers even the lamp 40 units away in room 5, so distance
    // does not dim the lights unless a test passes smaller radii.
    static ModelEmitter& emitter(const Lamp& l, f32 radius = 60.0f, f32 inner = 50.0f) {
        ModelEmitter& e = s_emitters[s_emitterCount++];
        e = ModelEmitter{};
        e.kind = 1;
        e.flags = l.fill ? 0x10 : 0;
        e.points[0][0] = l.x;
        e.points[0][1] = l.y;
        e.points[0][2] = l.z;
        e.colour = l.colour;
        e.radius = radius;
        e.innerRadius = inner;
        e.baseIntensity = e.intensity = l.intensity;
        return e;
    }
    // Registers a lamp as part 0 of its room's instance and returns the row index. A nonzero
    // partMask makes the row part-masked.
    static i32 add(const Lamp& l, u32 partMask = 0) {
        return obAddEmitterLight(&emitter(l), &s_lamps[l.room], 0, partMask);
    }
    static const f32* at() { return s_object.position; }

    i32 savedLevel_ = 0;
    f32 savedTicks_ = 0;
};

// Compares as many components as the list names, so got must point at at least that many floats.
void expectNear3(const f32* got, std::initializer_list<f32> want, const char* what) {
    i32 k = 0;
    for (f32 w : want) {
        EXPECT_NEAR(got[k], w, 1e-3f) << what << " component " << k;
        ++k;
    }
}

// ---- Choosing the key and fill lights ---------------------------------------------------------------

TEST_F(ObLight, KeyAndFillLightsFromTheWeighedEmitterLights) {
    // Full red or green at intensity 255 gives 255 / 128 = 1.9922, and at intensity 200 it gives
    // 200 / 128 = 1.5625.
    constexpr u32 RED = 0xFF000000u, GREEN = 0x00FF0000u;
    // The expected values follow one scheme. A merged light stands at the object plus the unit
    // vector of the weighted offsets times the weighted mean distance, and its colour is the
    // weighted mean. With fewer than three plain lights the strongest is the key alone; from three
    // on, up to four merge, and each one's weight in the fill shrinks by its share of the key.
    struct Case {
        const char* what;
        std::vector<Lamp> lamps;
        std::initializer_list<f32> keyAt, keyColour, fillAt, fillColour;
    };
    // In the first case the fill weighs by one over distance: red 1/2, green 1, 1/2 and 1/4,
    // together 2.25. Red is 1.5625 * 0.5 / 2.25 = 0.3472 and the mean distance is 4 / 2.25 =
    // 1.7778. The offsets add up along (-1, 0, 1), so x is 5 - 1.7778 * 0.7071 = 3.7429. In the
    // second case the four lamps at distance 1 leave the offset (1, 1, 0), which puts the key at
    // 5.7071, 2.7071.
    const Case cases[] = {
        {"two lights and three fill lights: the stronger light is the key, the rest fill",
         {{6, 2, 5, 200, RED}, {5, 2, 7, 200, RED}, {4, 2, 5, 255, GREEN, true}, {5, 2, 3, 255, GREEN, true},
          {5, 2, 9, 255, GREEN, true}},
         {6, 2, 5}, {1.5625f, 0, 0}, {3.7429f, 2, 6.2571f}, {0.3472f, 1.5495f, 0}},
        {"six lights: the key merges the four strongest, the fill all six with those four reduced",
         {{5, 2, 8, 255, RED}, {2, 2, 5, 255, RED}, {6, 2, 5, 255, RED}, {5, 2, 6, 255, RED}, {5, 3, 5, 255, RED},
          {5, 2, 4, 255, RED}},
         {5.7071f, 2.7071f, 5}, {1.9922f, 0, 0}, {4.7326f, 2.8023f, 6.0697f}, {1.9922f, 0, 0}},
        {"three lights: the key merges just those three, the fill all three with them reduced",
         {{6, 2, 5, 255, RED}, {4, 2, 5, 255, RED}, {5, 2, 7, 255, RED}},
         {5, 2, 6.0588f}, {1.9922f, 0, 0}, {5, 2, 6.3077f}, {1.9922f, 0, 0}},
        {"fill lights only: the key is black at the object",
         {{6, 2, 5, 255, GREEN, true}},
         {5, 2, 5}, {0, 0, 0}, {6, 2, 5}, {0, 1.9922f, 0}},
        {"no light: both black at the object", {}, {5, 2, 5}, {0, 0, 0}, {5, 2, 5}, {0, 0, 0}},
        {"a light in a room reached through one portal", {{12, 2, 5, 255, RED, false, 2}},
         {12, 2, 5}, {1.9922f, 0, 0}, {5, 2, 5}, {0, 0, 0}},
        // The object's candidate rooms are 1 to 4: room 5 is reached only along the line.
        {"a light four rooms away along a line through every portal", {{45, 2, 5, 255, RED, false, 5}},
         {45, 2, 5}, {1.9922f, 0, 0}, {5, 2, 5}, {0, 0, 0}},
        {"a light whose line misses the third portal", {{45, 2, 9.5f, 255, RED, false, 5}},
         {5, 2, 5}, {0, 0, 0}, {5, 2, 5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case runs twice, as dynamic rows are walked apart from those in the light tree;
        // both ways must choose the same lights.
        for (bool tree : {false, true}) {
            obEmitterLightsNewLevel();
            bgBuildLightTree();  // none yet: every row is dynamic
            s_emitterCount = 0;
            for (const Lamp& l : c.lamps) add(l);
            // Building the tree after the lamps are added turns their rows static. The earlier
            // build on the empty table left none from the previous round.
            if (tree) bgBuildLightTree();
            LightSet set{};
            // The object lacks LIVE and has no stored kinds, so the lights must be worked out
            // afresh, which the return value of 1 reports.
            EXPECT_EQ(obGatherStaticLights(&set, at(), &s_object, &s_instance), 1) << c.what;
            const std::string what = std::string(c.what) + (tree ? " (static rows)" : " (dynamic rows)");
            expectNear3(set.lights[0].position, c.keyAt, what.c_str());
            expectNear3(set.lights[0].colour, c.keyColour, what.c_str());
            expectNear3(set.lights[1].position, c.fillAt, what.c_str());
            expectNear3(set.lights[1].colour, c.fillColour, what.c_str());
        }
    }
}

TEST_F(ObLight, RowsThatMayNotShineAreLeftOut) {
    struct Case {
        const char* what;
        // Runs after registration, so a case can change the finished row as well as the emitter
        // behind it.
        void (*prepare)(EmitterLightRow& row, ModelEmitter& e);
        bool lit;
    };
    // The lamp stands at x = 7, two units from the object. Its squared distance of 4 is therefore
    // beyond a radiusSq of 0.5.
    const Case cases[] = {
        {"a plain light", [](EmitterLightRow&, ModelEmitter&) {}, true},
        {"beyond its radius", [](EmitterLightRow& r, ModelEmitter&) { r.radiusSq = 0.5f; }, false},
        {"a cone toward the object",
         [](EmitterLightRow& r, ModelEmitter& e) {
             r.flags |= OB_EMROW_DIRECTIONAL;
             r.direction[0] = -127;  // the lamp stands at +x of the object
             e.coneCos = 0.5f;
         },
         true},
        {"a cone away from the object",
         [](EmitterLightRow& r, ModelEmitter& e) {
             r.flags |= OB_EMROW_DIRECTIONAL;
             r.direction[0] = 127;
             e.coneCos = 0.5f;
         },
         false},
        {"its part switched off",
         [](EmitterLightRow& r, ModelEmitter&) {
             r.flags |= OB_EMROW_PART_MASKED;
             r.partMask = 0x10;
         },
         false},
        {"its part switched on",
         [](EmitterLightRow& r, ModelEmitter&) {
             r.flags |= OB_EMROW_PART_MASKED;
             r.partMask = 0x10;
             // The instance's mask is compared bit by bit with the row's: 0x30 shares bit 0x10, so
             // the part counts as switched on.
             s_lamps[1].partMask = 0x30;
         },
         true},
        {"a freed row", [](EmitterLightRow& r, ModelEmitter&) { r.instance = nullptr; }, false},
    };
    for (const Case& c : cases) {
        obEmitterLightsNewLevel();
        s_emitterCount = 0;
        // The instance is static and one of the cases sets its mask, so it is cleared before each
        // case.
        s_lamps[1].partMask = 0;
        const i32 row = add({7, 2, 5, 255, 0xFF000000u});
        // Row 0 goes with s_emitters[0], because the table and the pool were both rewound; prepare
        // is handed that pair.
        ASSERT_EQ(row, 0);
        c.prepare(obEmitterLightTable()->rows[row], s_emitters[0]);
        LightSet set{};
        obGatherStaticLights(&set, at(), &s_object, &s_instance);
        // When no light is chosen the key is black, so its red channel tells whether the lamp got
        // through.
        EXPECT_EQ(set.lights[0].colour[0] > 0.0f, c.lit) << c.what;
    }
}

// The distance is zero here, where weighing by one over distance would divide by zero. One plain
// and one fill lamp take both choices through that case.
TEST_F(ObLight, ALightAtTheObjectsOwnPointGivesFiniteLights) {
    add({5, 2, 5, 255, 0xFF000000u});
    add({5, 2, 5, 255, 0x00FF0000u, true});
    LightSet set{};
    obGatherStaticLights(&set, at(), &s_object, &s_instance);
    for (const LightRecord& l : set.lights)
        for (i32 k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(l.position[k]));
            EXPECT_TRUE(std::isfinite(l.colour[k]));
        }
    expectNear3(set.lights[0].position, {5, 2, 5}, "key");
    EXPECT_NEAR(set.lights[0].colour[0], 1.9922f, 1e-3f);
}

// Three plain lights reach the merging step, but with no intensity their weights add up to zero.
// The key must fall back to the object's own point; merged by distance alone it would stand at (5,
// 2, 6).
TEST_F(ObLight, LightsOfIntensityZeroGiveBlackFiniteLights) {
    for (const Lamp& l : {Lamp{6, 2, 5, 0, 0xFF000000u}, Lamp{4, 2, 5, 0, 0xFF000000u}, Lamp{5, 2, 6, 0, 0xFF000000u}})
        add(l);
    LightSet set{};
    obGatherStaticLights(&set, at(), &s_object, &s_instance);
    expectNear3(set.lights[0].position, {5, 2, 5}, "key");
    for (const LightRecord& l : set.lights) {
        expectNear3(l.colour, {0, 0, 0}, "colour");
        for (f32 v : l.position) EXPECT_TRUE(std::isfinite(v));
    }
}

// The fill lamps use up all 30 places, so the plain lamp added last is never weighed, near as it
// is, and the key stays black. The fill keeps the point that the 30 share.
TEST_F(ObLight, ThirtyLightsAreWeighedAndTheRestIgnored) {
    for (i32 i = 0; i < 30; ++i) add({5, 2, 8, 255, 0x00FF0000u, true});
    add({6, 2, 5, 255, 0xFF000000u});  // the 31st: a key light that would be chosen
    LightSet set{};
    obGatherStaticLights(&set, at(), &s_object, &s_instance);
    expectNear3(set.lights[0].colour, {0, 0, 0}, "key");
    expectNear3(set.lights[1].position, {5, 2, 8}, "fill");
}

// ---- Sky, smoothing and the cache ------------------------------------------------------------------

TEST_F(ObLight, TheFillLightTurnsTowardTheSkyAsTheAmbientLevelFalls) {
    // The emitter points down, so the stored sky direction is (0, 1, 0), toward the sky.
    ModelEmitter sky{};
    sky.flags = 0x4;
    sky.direction[1] = -1.0f;
    sky.colour = 0x80808000u;  // white
    obSetSkyLight(&sky);
    struct Case {
        f32 level;
        bool fillLamp;
        u32 kind;
        std::initializer_list<f32> at, colour;
    };
    // The sky's share is twice what the level lacks of 1, capped at 1: none at 1.0, half at 0.75,
    // the whole from 0.5 down. At half share the direction to the lamp (1, 0, 0) and the sky's (0,
    // 1, 0) mix to (0.5, 0.5, 0), and green is 0.5 * 1.9922 + 0.5 = 1.4961. Once the sky takes
    // part the position field holds a direction.
    const Case cases[] = {
        {1.0f, true, OB_LIGHT_POINT, {7, 2, 5}, {0, 1.9922f, 0}},
        {0.75f, true, OB_LIGHT_DIRECTIONAL, {0.5f, 0.5f, 0}, {0.5f, 1.4961f, 0.5f}},
        {0.75f, false, OB_LIGHT_DIRECTIONAL, {0, 1, 0}, {0.5f, 0.5f, 0.5f}},
        {0.4f, true, OB_LIGHT_DIRECTIONAL, {0, 1, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        obEmitterLightsNewLevel();
        // Set after the new-level call, so the sky light is in place whatever that call clears.
        obSetSkyLight(&sky);
        s_emitterCount = 0;
        if (c.fillLamp) add({7, 2, 5, 255, 0x00FF0000u, true});
        LightSet set{};
        const AmbientColour ambient = {0.5f, 0.5f, 0.5f, c.level};
        obBlendLights(&s_instance, &s_object, at(), &set, &ambient);
        EXPECT_EQ(set.lights[1].kind, c.kind) << c.level;
        expectNear3(set.lights[1].position, c.at, "fill");
        expectNear3(set.lights[1].colour, c.colour, "fill");
        EXPECT_EQ(s_instance.lightKinds[1], static_cast<i16>(c.kind)) << "stored";
        // blendedLights holds the key position, the fill position, the key colour and the fill
        // colour, three floats each; index 3 is the fill's x.
        EXPECT_NEAR(s_instance.blendedLights[3], set.lights[1].position[0], 1e-6f) << "stored";
    }
}

TEST_F(ObLight, ChosenLightsMoveTowardTheNewOnesByAFifthPerTick) {
    add({7, 2, 5, 255, 0xFF000000u});
    struct Case {
        f32 ticks;
        f32 keyX;  // the key light moves from x = 8 to x = 7
    };
    // A slow frame stops at the new light instead of running past it.
    const Case cases[] = {{1.0f, 7.8f}, {2.5f, 7.5f}, {5.0f, 7.0f}, {10.0f, 7.0f}};
    // The step is ticks * 0.2, capped at 1: 2.5 ticks cover half the way from 8 to 7, while 5 and
    // 10 ticks both end at 7.
    for (const Case& c : cases) {
        s_object.flags = LIVE;
        s_object.viewMask = 0;
        // DONE makes last frame's lights a valid starting point, and MOVED keeps them from being
        // returned as they stand, so a new choice is made and approached.
        s_object.prevViewMask = OB_FRAME_LIGHTS_DONE | OB_FRAME_LIGHTS_MOVED;  // no cache
        s_instance.lightKinds[0] = s_instance.lightKinds[1] = OB_LIGHT_POINT;
        const f32 stored[12] = {8, 2, 5, 5, 2, 5, 1, 0, 0, 0, 0, 0};
        std::memcpy(s_instance.blendedLights, stored, sizeof stored);
        gameTicksF = c.ticks;
        LightSet set{};
        const AmbientColour ambient = {0.5f, 0.5f, 0.5f, 1.0f};
        obBlendLights(&s_instance, &s_object, at(), &set, &ambient);
        EXPECT_NEAR(set.lights[0].position[0], c.keyX, 1e-4f) << c.ticks;
        EXPECT_NEAR(s_instance.blendedLights[0], c.keyX, 1e-4f) << c.ticks;
        // The bit is set even when the step reaches the new light, so the next frame chooses again
        // before the stored lights can rest.
        EXPECT_TRUE(s_object.viewMask & OB_FRAME_LIGHTS_MOVED) << c.ticks;
    }
}

TEST_F(ObLight, StoredLightsStandWhileNothingNearChanged) {
    struct Case {
        const char* what;
        u32 flags, prevViewMask, type, frameFlags;
        u8 rowFlags;
        i16 storedKind;
        bool recomputed;
        u32 partMask = 0;
    };
    constexpr u32 DONE = OB_FRAME_LIGHTS_DONE;
    // The first case meets every condition for reuse. Each later one changes a single field, so a
    // failure names the condition that broke.
    const Case cases[] = {
        {"lit last frame, nothing moved", LIVE, DONE, 0, 0, 0, 0, false},
        {"new this frame", 0, DONE, 0, 0, 0, 0, true},
        {"not lit last frame", LIVE, 0, 0, 0, 0, 0, true},
        {"its lights moved last frame", LIVE, DONE | OB_FRAME_LIGHTS_MOVED, 0, 0, 0, 0, true},
        {"hidden from the cache", LIVE, DONE, 0, 0x100, 0, 0, true},
        {"a type lit every frame", LIVE, DONE, 16, 0, 0, 0, true},
        {"a light nearby moved", LIVE, DONE, 0, 0, OB_EMROW_MOVED, 0, true},
        {"a light nearby is part-masked", LIVE, DONE, 0, 0, 0, 0, true, 0x1},
        {"stored lights never chosen", LIVE, DONE, 0, 0, 0, -1, true},
    };
    for (const Case& c : cases) {
        obEmitterLightsNewLevel();
        s_emitterCount = 0;
        // With every mask bit set, the part-masked lamp still shines. That case thus tests the
        // cache rule and not the masking.
        s_lamps[1].partMask = 0xFFFFFFFFu;
        const i32 row = add({7, 2, 5, 255, 0xFF000000u}, c.partMask);
        obEmitterLightTable()->rows[row].flags |= c.rowFlags;
        s_object.flags = c.flags;
        s_object.prevViewMask = c.prevViewMask;
        s_object.type = c.type;
        s_object.frameFlags = c.frameFlags;
        s_instance.lightKinds[0] = s_instance.lightKinds[1] = c.storedKind;
        const f32 stored[12] = {1, 1, 1, 2, 2, 2, 0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f};
        std::memcpy(s_instance.blendedLights, stored, sizeof stored);
        LightSet set{};
        EXPECT_EQ(obGatherStaticLights(&set, at(), &s_object, &s_instance), c.recomputed ? 1 : 0) << c.what;
        // The stored key stands at x = 1 and the lamp at x = 7, so the position shows which of the
        // two was returned.
        EXPECT_FLOAT_EQ(set.lights[0].position[0], c.recomputed ? 7.0f : 1.0f) << c.what;
    }
}

TEST_F(ObLight, AnObjectIsLitOncePerFrame) {
    add({7, 2, 5, 255, 0xFF000000u});
    s_instance.ambient[3] = 255;
    obSetupLighting(&s_instance);
    const void* first = s_instance.lightConstants.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(s_object.viewMask & OB_FRAME_LIGHTS_DONE);
    EXPECT_TRUE(s_object.viewMask & OB_FRAME_AMBIENT_DONE);
    // The key light stands at the lamp, halved for the device.
    const f32* l = static_cast<const f32*>(first);
    // In the constants the ambient colour starts at 0, the key colour at 4, the fill colour at 8,
    // the key position at 16 and the fill position at 19.
    EXPECT_NEAR(l[4], 1.9922f * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(l[16], 7.0f);
    obSetupLighting(&s_instance);
    EXPECT_EQ(s_instance.lightConstants.get(), first) << "a second view reuses the frame's lights";
    // Starts a new frame by hand: this frame's bits become last frame's, and with the DONE bits
    // cleared the object has to be lit again.
    s_object.prevViewMask = s_object.viewMask;
    s_object.viewMask = 0;
    obSetupLighting(&s_instance);
    EXPECT_NE(s_instance.lightConstants.get(), first) << "the next frame lights again";
}

TEST_F(ObLight, ADirectionalLightStandsFarAlongItsDirection) {
    ModelEmitter sky{};
    sky.flags = 0x4;
    sky.direction[1] = -1.0f;
    sky.colour = 0x80808000u;
    obSetSkyLight(&sky);
    // 100 / 255 is about 0.39, and below 0.5 the sky takes the fill light over completely.
    s_instance.ambient[3] = 100;  // level below one half: the fill light is the sky
    obSetupLighting(&s_instance);
    const f32* l = static_cast<const f32*>(s_instance.lightConstants.get());
    ASSERT_NE(l, nullptr);
    // The direction (0, 1, 0) is scaled by 10000 and added to the object's position, so y becomes
    // 2 + 10000.
    expectNear3(l + 16 + 3, {5, 10002, 5}, "fill light position");
    EXPECT_NEAR(l[8], 0.5f, 1e-5f);
}

// ---- Ambient colour ----------------------------------------------------------------------------------

TEST_F(ObLight, TheAmbientColourKeepsItsBytesAndTakesTheTint) {
    struct Case {
        const char* what;
        u8 addRed, fadeAmount, fadeRed;
        u8 wantRed, wantGreen;
    };
    // Stored colour 0.2 grey; fade colours count 127 as full.
    const Case cases[] = {
        {"no tint", 0, 0, 0, 51, 51},
        {"an added tint", 51, 0, 0, 102, 51},
        {"an added tint saturates", 255, 0, 0, 255, 51},
        {"a full fade to full red", 0, 255, 127, 255, 0},
        {"a full fade to half red", 0, 255, 64, 129, 0},
        {"half a fade to black", 0, 128, 0, 25, 25},
    };
    for (const Case& c : cases) {
        // With the DONE bit cleared the colour is worked out again. The bytes must be restored
        // too, as obAmbientColour writes its tinted result over them.
        s_object.viewMask = 0;
        s_instance.ambient[0] = s_instance.ambient[1] = s_instance.ambient[2] = 51;
        s_instance.ambient[3] = 255;
        s_instance.addTint[0] = c.addRed;
        s_instance.fadeAmount = c.fadeAmount;
        s_instance.fadeColour[0] = c.fadeRed;
        AmbientColour out{};
        obAmbientColour(&s_instance, &s_object, &out);
        EXPECT_EQ(s_instance.ambient[0], c.wantRed) << c.what;
        EXPECT_EQ(s_instance.ambient[1], c.wantGreen) << c.what;
        EXPECT_EQ(s_instance.ambient[3], 255) << c.what << ": a full level does not wrap";
        EXPECT_TRUE(s_object.viewMask & OB_FRAME_AMBIENT_DONE);
    }
}

TEST_F(ObLight, HeldAndReusedObjectsTakeTheirAmbientWithoutTint) {
    static PropRecord parent;
    static ModelInstance parentInstance;
    parent = PropRecord{};
    parentInstance = ModelInstance{};
    parentInstance.owner = &parent;
    parent.floorFace = &s_noFloor;
    parentInstance.ambient[0] = 200;
    parentInstance.ambient[3] = 128;
    s_object.parentModel = &parentInstance;
    // Added to the parent's 200 this tint would saturate at 255, so a result of 200 shows that it
    // was left out.
    s_instance.addTint[0] = 100;
    AmbientColour out{};
    obGetObjectLighting(&s_instance, &out);
    EXPECT_NEAR(out.red, 200 / 255.0f, 1e-6f);
    EXPECT_EQ(s_instance.ambient[0], 200);
    // Lighting the held object also settles its parent's ambient colour for the frame, and the
    // parent is marked for it.
    EXPECT_TRUE(parent.viewMask & OB_FRAME_AMBIENT_DONE);

    // Reused: drawn last frame, its colour stands, tint and all.
    s_object.parentModel = nullptr;
    // The tint of 100 is still set: working the colour out again would change the 10, and reuse
    // leaves it alone.
    s_object.flags = LIVE;
    s_object.viewMask = 0;
    s_object.prevViewMask = OB_FRAME_AMBIENT_DONE;
    s_instance.ambient[0] = 10;
    obGetObjectLighting(&s_instance, &out);
    EXPECT_EQ(s_instance.ambient[0], 10);
}

TEST_F(ObLight, AHeldFirstPersonModelIsLitAtThePlayersEyeWithItsCharactersColour) {
    // The player count and current player are globals that this test changes, so both are put back
    // at its end.
    const i32 savedPlayers = g_gameRunningPlayers;
    PlayerRecord* const savedCurrent = currentPlayer;
    g_gameRunningPlayers = 1;
    playerReset();
    PlayerRecord* player = playerGet(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->view.get(), nullptr);
    player->eye = {12, 2, 5};
    player->eyeRoom = 2;
    static PropRecord body;
    static ModelInstance bodyInstance;
    body = PropRecord{};
    bodyInstance = ModelInstance{};
    body.model = &bodyInstance;
    bodyInstance.owner = &body;
    body.floorFace = &s_noFloor;
    bodyInstance.ambient[0] = 200;
    bodyInstance.ambient[3] = 255;
    player->chrProp = &body;
    // A short lamp beside the eye, far from the held model's own position.
    obAddEmitterLight(&emitter({13, 2, 5, 255, 0xFF000000u, false, 2}, 2.0f, 1.5f), &s_lamps[2], 0, 0);
    // The level has rooms 1 to 8, so 252 is no real room. The lookup has to start from the
    // player's eyeRoom instead.
    s_object.room = 252;
    s_instance.ambient[3] = 255;
    obSetupLighting(&s_instance);
    const f32* l = static_cast<const f32*>(s_instance.lightConstants.get());
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l[0], 200 / 255.0f * 0.5f, 1e-5f) << "the character's ambient colour";
    EXPECT_EQ(s_instance.ambient[0], 200);
    expectNear3(l + 16, {13, 2, 5}, "key light");
    EXPECT_NEAR(l[4], 1.9922f * 0.5f, 1e-3f);
    g_gameRunningPlayers = savedPlayers;
    currentPlayer = savedCurrent;
}

// ---- The collectors' sorted lists ------------------------------------------------------------------

struct LightList {
    FxLightEntry entries[6];
    FxLightEntry* list[5];
    FxLightEntry* scratch;
    LightList() {
        for (i32 i = 0; i < 5; ++i) {
            entries[i] = FxLightEntry{0, -1, {}, {}, {}, 0.0f};
            list[i] = &entries[i];
        }
        entries[5] = FxLightEntry{0, -1, {}, {}, {}, 0.0f};
        scratch = &entries[5];
    }
    // The new light is written into the spare entry. The insert takes the address of the scratch
    // pointer because it trades entries: the one pushed out, or the refused one, becomes the next
    // spare.
    void insert(i32 id, f32 key) {
        scratch->index = id;
        scratch->distance = key;
        obNearestLightsInsert(list, &scratch);
    }
    std::vector<i32> ids() const {
        std::vector<i32> out;
        for (const FxLightEntry* e : list) out.push_back(e->index);
        return out;
    }
};

TEST(ObNearestLights, InsertKeepsTheFiveNearestInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<i32, f32>> inserts;
        std::vector<i32> ids;
    };
    const Case cases[] = {
        {"sorted by key, empty entries last", {{3, 3}, {1, 1}, {2, 2}}, {1, 2, 3, -1, -1}},
        {"an equal key goes behind", {{1, 2}, {2, 2}, {3, 1}}, {3, 1, 2, -1, -1}},
        {"full: a farther light changes nothing", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, {1, 2, 3, 4, 5}},
        {"full: a key equal to the last changes nothing", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 5}},
         {1, 2, 3, 4, 5}},
        {"full: a nearer light pushes the last out", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 2.5f}},
         {1, 2, 6, 3, 4}},
    };
    for (const Case& c : cases) {
        LightList l;
        for (const auto& [id, key] : c.inserts) l.insert(id, key);
        EXPECT_EQ(l.ids(), c.ids) << c.what;
        // Every entry is held exactly once: by the list or as the scratch entry.
        std::set<const FxLightEntry*> held(l.list, l.list + 5);
        held.insert(l.scratch);
        EXPECT_EQ(held.size(), 6u) << c.what;
    }
}

// Lights are taken in list order, and each must lie in the room it claims and be reachable from
// the object through the portals. Those that pass move to the front and the remaining places
// become empty.
TEST_F(ObLight, CullKeepsReachableLightsAtTheFrontUpToTheCount) {
    auto entry = [](FxLightEntry* e, i32 id, i32 room, f32 x, f32 z) {
        *e = FxLightEntry{room, id, {}, {}, {x, 2, z}, 1.0f};
    };
    LightList l;
    entry(l.list[0], 10, 2, 6, 5);   // claims room 2 but lies in room 1
    entry(l.list[1], 11, 1, 6, 5);
    entry(l.list[2], 12, 2, 12, 5);
    entry(l.list[3], 13, 1, 7, 5);
    // From (5, 5) the line to this light crosses x = 10 at z = 6.25 and x = 20 at z = 8.75, where
    // it misses the opening.
    entry(l.list[4], 14, 3, 21, 9);  // its line misses the second portal
    LightList copy = l;
    // Copying the struct copies pointers into l's entries. They are turned to the copy's own, so
    // that culling one list leaves the other alone.
    for (i32 i = 0; i < 5; ++i) copy.list[i] = &copy.entries[i];
    obNearestLightsCull(l.list, at(), 1, 2, 0);
    EXPECT_EQ(l.ids(), (std::vector<i32>{11, 12, -1, -1, -1})) << "the light after the stop is dropped too";

    // With room for five, light 13 is kept as well, while 10 and 14 still fail their own checks.
    obNearestLightsCull(copy.list, at(), 1, 5, 0);
    EXPECT_EQ(copy.ids(), (std::vector<i32>{11, 12, 13, -1, -1}));

    // Rooms 0 and 252 do not exist in this level, and room 5 does not hold the object's point.
    // From such a start no light is reachable and the list comes back empty.
    for (i32 room : {0, 5, 252}) {
        LightList outside;
        entry(outside.list[0], 1, 1, 6, 5);
        obNearestLightsCull(outside.list, at(), room, 3, 0);
        EXPECT_EQ(outside.ids(), (std::vector<i32>{-1, -1, -1, -1, -1})) << room;
    }
}

}  // namespace
