// The kit figure's layers on level 10 of the sample data set: it picks its idles from the
// standing-idle group, plays the pistol reload over its walk on the upper body while its legs
// keep walking, and aims its pistol at a point through the two-handed aim grid.
#include "anim/animchrext.h"
#include "anim/animgroup.h"
#include "anim/animobj.h"
#include "anim/animtest.h"
#include "anim/gunpose.h"
#include "anim/overlay.h"
#include "core/rand.h"
#include "core/time.h"
#include "datakit/figure.h"
#include "datakit/figurelayers.h"
#include "mkdata/sample_anim.h"
#include "mkdata/sample_figure.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cmath>

// The animation packs' and the figure's writers are built into this binary by the sample
// animation test; the layer step is small enough to build in here.
#include "mkdata/sample_layers.cpp"

namespace {

struct Figure {
    f32 look[3] = {0, 0, 0};
    f32 heading = -999.0f, height = 0.0f;
    u32 settled = 0;
};
Figure g_fig;

const AnimChrExtAccess FIGURE_FIELDS = {
    [](const PropRecord*) { return 0; },
    [](const PropRecord*, f32 out[3]) { out[0] = g_fig.look[0], out[1] = g_fig.look[1], out[2] = g_fig.look[2]; },
    [](PropRecord*) { return &g_fig.heading; },
    [](PropRecord*) { return &g_fig.height; },
    [](PropRecord*) { return &g_fig.settled; },
    [](const PropRecord*) { return 5; },   // the pistol
    [](const PropRecord*) { return 5; },
    [](const PropRecord*) { return -1; },  // no gun in hand slot B: the idles without one
    [](const PropRecord*) { return 0u; },
    [](PropRecord*) -> Matrix4* { return nullptr; },
    []() { return 0; },
    [](i32) -> PropRecord* { return nullptr; },
    [](const PropRecord*) { return 0; },
};

void nextRandomIs(u32 v) {
    u32 inverse = 214013u;
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    randState = static_cast<u64>((v - 2531011u) * inverse);
}

class SampleLayers : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        std::string error;
        ASSERT_TRUE(mkdata::writeSampleAnimPaks(".", &error)) << error;
        ASSERT_TRUE(mkdata::writeSampleFigureLayers(".", &error)) << error;
        ASSERT_TRUE(mkdata::writeSampleFigure(".", &error)) << error;
        g_gameSetupCurrent.level = 10;
        animLevelReset();
        animLevelReset2(0);
        g_fig = Figure{};
        animSetChrExtAccess(&FIGURE_FIELDS);
    }
    void TearDown() override {
        animSetChrExtAccess(nullptr);
        AnimFixture::TearDown();
    }

    // The figure as a character made through the object core, seen by camera 0.
    PropRecord* makeFigure(f32 x) {
        PropDef* def = propGetDef(40);
        if (!def->model) {
            ModelHeader* model = obLoad(datakit::figureModelFile().c_str());
            if (!model) return nullptr;
            def->type = 1;
            def->model = model;
            def->animation = datakit::FIGURE_SKELETON_TYPE;
            def->modelName = nullptr;
        }
        const f32 start[3] = {x, 0.0f, 0.0f};
        PropRecord* figure = propCreate(40, start, nullptr, 0, 0);
        if (!figure) return nullptr;
        figure->type = ANIM_OBJ_CHARACTER;
        figure->flags |= ANIM_OBJ_ACTIVE;
        figure->viewMask = 1;
        return figure;
    }
};

void run(PropRecord* const* figures, i32 count, i32 n) {
    for (i32 t = 0; t < n; ++t)
        for (i32 i = 0; i < count; ++i) {
            animUpdateHook(figures[i]);
            animApplyRootMotion(figures[i], 0);
        }
}

bool sameRotation(const Matrix4& a, const Matrix4& b) {
    for (i32 k = 0; k < 12; ++k)
        if (std::fabs(a.m[k] - b.m[k]) > 1e-5f) return false;
    return true;
}

TEST_F(SampleLayers, TheFigureIdlesReloadsOverItsWalkAndAims) {
    for (i32 id = datakit::FIGURE_IDLE_FIRST; id < datakit::FIGURE_IDLE_FIRST + datakit::FIGURE_IDLES; ++id)
        EXPECT_NE(animGetData(id), nullptr) << id;
    ASSERT_NE(animGetData(datakit::FIGURE_RELOAD_ID), nullptr);
    for (i32 id : {602, 605, 624}) {
        ASSERT_NE(animGetData(id), nullptr) << id;
        EXPECT_EQ(animGetData(id)->keyCount, datakit::FIGURE_GRID_KEYS) << id;
    }
    EXPECT_EQ(animGroupCount(12), 12);

    g_gameSetupCurrent.gameMode = 2;
    packfileOpenLevelPaks();
    memCaptureStdout([] {
        memdbReset(0);
        memsbReset(0);
    });
    obLevelReset2();
    propDefsClear();
    propReset();
    PropRecord* figure = makeFigure(0.0f);
    PropRecord* plain = makeFigure(3.0f);  // walks alongside without layers
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(plain, nullptr);
    ModelInstance* in = figure->model.get();
    PropRecord* both[2] = {figure, plain};
    gameTicks = 1;
    gameTicksF = 1.0f;

    // Idles: without a gun in hand slot B the figure never plays 560 or 561.
    const struct { f64 fraction; i32 id; } picks[] = {{0.1, 550}, {0.5, 551}, {0.62, 553}, {0.995, 553}};
    for (const auto& p : picks) {
        nextRandomIs(static_cast<u32>(p.fraction * 4294967296.0));
        EXPECT_EQ(animPlayFromGroupSimple(figure, 12, 0.2f, 1.0f), p.id) << p.fraction;
        EXPECT_EQ(animIsPlayingGroup(figure, 12), 1);
        run(&figure, 1, 40);
        EXPECT_EQ(animIsInGroupCurrent(figure, 12), 1);
    }

    // Walk, both figures in step; then the reload over the walk, with its own mask.
    for (PropRecord* f : both) ASSERT_EQ(animPlay(f, 78, 0.0f, 1.0f), 1);
    run(both, 2, 30);
    const f32 z0 = figure->position[2];
    ASSERT_EQ(animPlayOverlayMasked(in, datakit::FIGURE_RELOAD_ID, 0.2f, 0.3f), 1);
    EXPECT_EQ(in->overlay.mask1, datakit::FIGURE_RELOAD_MASK);
    EXPECT_EQ(in->overlay.state, OVERLAY_FADING_IN);
    run(both, 2, 60);
    EXPECT_EQ(in->overlay.state, OVERLAY_ON);
    const Matrix4* mine = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    const Matrix4* theirs = reinterpret_cast<const Matrix4*>(plain->model.get()->boneMatrices.get());
    // The posed hierarchy: legs as the walk has them, the arms lifted by the reload.
    for (i32 leg : {13, 14, 15, 16, 17, 18}) EXPECT_TRUE(sameRotation(mine[leg], theirs[leg])) << leg;
    for (i32 arm : {5, 6, 9, 10}) EXPECT_FALSE(sameRotation(mine[arm], theirs[arm])) << arm;
    EXPECT_NEAR(figure->position[2] - z0, plain->position[2] - z0, 1e-5f);  // the legs keep walking
    i32 off = -1;
    for (i32 t = 1; t <= 120 && off < 0; ++t) {
        run(both, 2, 1);
        if (in->overlay.state == OVERLAY_OFF) off = t;
    }
    // 120 frames with an end lead of 0.3: the fade starts 0.3 s before the end, off at the end.
    EXPECT_NEAR(60 + off, static_cast<i32>(animGetData(datakit::FIGURE_RELOAD_ID)->duration * 60.0f), 2);
    run(both, 2, 1);
    for (i32 arm : {5, 6, 9, 10}) EXPECT_TRUE(sameRotation(mine[arm], theirs[arm])) << arm;

    // Aim at a point ahead and to the figure's right and up: the pistol's two-handed pose on
    // the chest, neck, head and both arms.
    g_fig.look[0] = figure->position[0] - 4.0f;
    g_fig.look[1] = 1.5f;
    g_fig.look[2] = figure->position[2] + 8.0f;
    animBlendGunPose(in, GUNPOSE_IN, 0.3f);
    EXPECT_EQ(in->gunPose.mask, datakit::FIGURE_PISTOL_POSE_MASK);
    EXPECT_EQ(in->gunPose.poseAnim, 605u);
    run(both, 2, 30);
    EXPECT_EQ(in->gunPose.masterFlags & 0xf, GUNPOSE_ON);
    EXPECT_TRUE(in->gunPose.masterFlags & GUNPOSE_AIM_RESOLVED);
    EXPECT_GT(in->gunPose.aimYawTarget, 0.0f);
    EXPECT_LT(in->gunPose.aimYawTarget, 90.0f);
    EXPECT_GT(in->gunPose.aimPitchTarget, 0.0f);
    EXPECT_EQ(g_fig.settled, 1u);
    EXPECT_NEAR(in->gunPose.smoothedYaw, in->gunPose.aimYawTarget, 2.0f);
    for (i32 bone : {3, 4, 6}) EXPECT_FALSE(sameRotation(mine[bone], theirs[bone])) << bone;
    for (i32 leg : {13, 14, 16, 17}) EXPECT_TRUE(sameRotation(mine[leg], theirs[leg])) << leg;
}

}  // namespace
