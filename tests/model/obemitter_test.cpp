#include <gtest/gtest.h>

#include "core/time.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/obpreview.h"

namespace {

// Table rows point at their emitters and instances: both live in static memory, below 4 GiB.
ModelInstance a, b, c;
ModelEmitter e[4], sky;

ModelEmitter makeEmitter(f32 x, f32 radius) {
    ModelEmitter e{};
    e.kind = 1;
    e.points[0][0] = x;
    e.radius = radius;
    e.baseIntensity = 200;
    return e;
}

TEST(EmitterLightTable, AddFillsRowsAndSkyMakesNone) {
    obEmitterLightsNewLevel();
    e[0] = makeEmitter(1.0f, 3.0f);
    e[0].flags = 0x10;
    e[0].directional = 1;
    e[0].direction[1] = 1.0f;
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 2, 0x10), 0);
    const EmitterLightRow& r = obEmitterLightTable()->rows[0];
    EXPECT_FLOAT_EQ(r.radiusSq, 9.0f);
    EXPECT_EQ(r.flags, OB_EMROW_FILL | OB_EMROW_DIRECTIONAL | OB_EMROW_PART_MASKED);
    EXPECT_EQ(r.direction[1], 127);
    EXPECT_EQ(r.partIndex, 2);

    sky = makeEmitter(0, 0);
    sky.flags = 0x4;
    sky.direction[1] = -1.0f;
    sky.colour = 0x80400000u;
    EXPECT_EQ(obAddEmitterLight(&sky, &a, 0, 0), -1);
    EXPECT_EQ(obEmitterLightTable()->count, 1);
    EXPECT_FLOAT_EQ(obSkyLight()->direction[1], 1.0f);
    EXPECT_FLOAT_EQ(obSkyLight()->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(obSkyLight()->colour[1], 0.5f);
}

TEST(EmitterLightTable, FullTableDropsFurtherEmitters) {
    obEmitterLightsNewLevel();
    e[0] = makeEmitter(0, 1);
    for (i32 i = 0; i < OB_EMITTER_ROWS; ++i) ASSERT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), i);
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), -1);
    EXPECT_EQ(obEmitterLightTable()->count, OB_EMITTER_ROWS);
}

TEST(EmitterLightTable, RemovingDynamicRowsMovesTheLastIntoTheHoles) {
    obEmitterLightsNewLevel();
    for (i32 i = 0; i < 4; ++i) e[i] = makeEmitter(static_cast<f32>(i), 1);
    obAddEmitterLight(&e[0], &a, 0, 0);
    obAddEmitterLight(&e[1], &b, 0, 0);
    obAddEmitterLight(&e[2], &a, 0, 0);
    obAddEmitterLight(&e[3], &b, 0, 0);
    obRemoveEmitterLights(&a);
    const EmitterLightTable* t = obEmitterLightTable();
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->rows[0].instance.get(), &b);
    EXPECT_EQ(t->rows[1].instance.get(), &b);
}

TEST(EmitterLightTable, StaticRowsAreFreedInPlaceAndNotReused) {
    obEmitterLightsNewLevel();
    for (i32 i = 0; i < 3; ++i) e[i] = makeEmitter(static_cast<f32>(i), 1);
    obAddEmitterLight(&e[0], &a, 0, 0);
    obAddEmitterLight(&e[1], &b, 0, 0);
    obEmitterLightsMarkStatic();
    obAddEmitterLight(&e[2], &c, 0, 0);
    obRemoveEmitterLights(&a);
    const EmitterLightTable* t = obEmitterLightTable();
    EXPECT_EQ(t->count, 3) << "a static row is not filled from the end";
    EXPECT_EQ(t->rows[0].instance.get(), nullptr);
    EXPECT_NE(t->rows[0].partIndex, -1);
    EXPECT_EQ(t->rows[1].instance.get(), &b) << "static rows never move";
    EXPECT_EQ(obAddEmitterLight(&e[0], &a, 0, 0), 3) << "a freed static row is not handed out again";
    obEmitterLightsReset();
    EXPECT_EQ(t->firstDynamic, 2) << "a restart keeps the first dynamic index";
    EXPECT_EQ(t->count, 0);
}

TEST(ModelPreview, RigLightPositions) {
    sineTableInit();
    obPreviewReset(1);
    const f32 centre[3] = {1, 2, 3};
    f32 pos[3][3], dir[3][3];
    obPreviewLightPositions(1, centre, pos, dir);
    for (i32 i = 0; i < 3; ++i)
        for (i32 k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(pos[i][k], centre[k]) << "a reset rig sits at the centre";
            EXPECT_EQ(dir[i][k], 0.0f) << "and keeps direction 0";
        }
    obPreviewRig(1)->distance[0] = 10.0f;
    obPreviewLightPositions(1, centre, pos, dir);
    EXPECT_NEAR(pos[0][0], 11.0f, 1e-4f);
    EXPECT_NEAR(pos[0][1], 2.0f, 1e-4f);
    EXPECT_NEAR(dir[0][0], -1.0f, 1e-4f);
    EXPECT_EQ(obPreviewRig(OB_PREVIEW_RIGS), nullptr);
    EXPECT_EQ(obPreviewReset(-1), 0);
}

}  // namespace
