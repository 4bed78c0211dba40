// The sample data set's animation packs: level 10 opens them, registers the main list, the
// gun poses, the markers and the bind poses, and the animations decode as mkdata wrote them;
// the kit figure from level 10's memory pak stands, walks, runs, turns and walks on.
#include "anim/animobj.h"
#include "anim/animtest.h"
#include "core/time.h"
#include "datakit/figure.h"
#include "model/obinstance.h"
#include "props/prop.h"

#include <cmath>

// mkdata's own sources are not in a library; the animation packs' and the figure's writers
// are small enough to build into this test.
#include "mkdata/sample_anim.cpp"
#include "mkdata/sample_figure.cpp"

namespace {

class SampleAnim : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        std::string error;
        ASSERT_TRUE(mkdata::writeSampleAnimPaks(".", &error)) << error;
        g_gameSetupCurrent.level = 10;
        animLevelReset();
        animLevelReset2(0);
    }
};

TEST_F(SampleAnim, LevelTenOpensItsPacksAndRegistersListsMarkersAndBindPoses) {
    for (const char* pak : {"pak/anim/animq7.pak", "pak/anim/gun/misc.pak", "pak/anim/skelq7.pak"})
        EXPECT_GE(packfileFindOpen(pak), 0) << pak;
    i32 open = 0;
    for (i32 i = 0; i < packfileGetSlotCount(); ++i) open += packfileGetSlot(i)->period != PAK_PERIOD_FREE;
    EXPECT_LE(open, 5);

    for (i32 id : {54, 73, 78, 480, 481, 482, 483, 602, 603}) EXPECT_NE(animGetData(id), nullptr) << id;
    EXPECT_EQ(animGetData(55), nullptr);  // listed, but not in the sample pack
    EXPECT_EQ(animGetFlags(54), 0x1830ull << 32 | 0x4000183);
    EXPECT_EQ(animGetClass(78), 0x01);

    const i32 bones[] = {23, 21, 34, 5, 5, 14, 19, 6, 6, 4, 7, 16, 21, 5, 8, 7, 9, 5, 7};
    for (i32 id = 35; id <= 53; ++id) {
        ASSERT_NE(animGetData(id), nullptr) << id;
        EXPECT_EQ(animGetData(id)->boneCount, bones[id - 35]) << id;
    }
    const AnimMarkerList* walk = animGetMarkers(78);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->count, 2);
    EXPECT_EQ(walk->markers[1].frame, 40);
    ASSERT_NE(animGetMarkers(480), nullptr);
    EXPECT_EQ(animGetMarkers(480)->markers[0].mask, 256);
}

TEST_F(SampleAnim, TheSampleAnimationsDecodeAsWritten) {
    AnimKey k{};
    animSampleKey(animGetData(78), 0, 3, &k, 1.0f);  // walk: float keys
    EXPECT_FLOAT_EQ(k.pos[2], 0.2f);  // frame 12 of a 60-frame cycle of 1.0
    EXPECT_FLOAT_EQ(k.pos[1], 1.0f);
    animSampleKey(animGetData(73), 0, 4, &k, 1.0f);  // run: packed keys
    EXPECT_NEAR(k.pos[2], 0.4f, 1.3e-4f);
    EXPECT_NEAR(k.rot[3], 1.0f, 1.5e-3f);
    const AnimData* turn = animGetData(480);
    EXPECT_NEAR(animRootYawAt(turn, turn->duration), 90.0f, 1e-3f);
    EXPECT_NEAR(animRootYawAt(animGetData(481), turn->duration * 0.5f + 0.001f), 315.0f, 0.5f);
}

// Level 10 from the sample data set: its memory pak holds the figure's model, its packs the
// animations. The figure is made through the object core and driven for 300 ticks of the
// game clock, its root motion applied as the object code does.
TEST_F(SampleAnim, TheFigureWalksRunsBlendsAndTurnsOnLevelTen) {
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleFigure(".", &error)) << error;
    g_gameSetupCurrent.gameMode = 2;
    packfileOpenLevelPaks();
    ASSERT_GE(packfileFindOpen("pak/storymem/l_10_stm.pak"), 0);
    memCaptureStdout([] {
        memdbReset(0);
        memsbReset(0);
    });
    obLevelReset2();
    propDefsClear();
    propReset();
    ModelHeader* model = obLoad(datakit::figureModelFile().c_str());
    ASSERT_NE(model, nullptr);
    PropDef* def = propGetDef(40);
    def->type = 1;
    def->model = model;
    def->animation = datakit::FIGURE_SKELETON_TYPE;
    def->modelName = nullptr;
    const f32 start[3] = {2.0f, 0.0f, -3.0f};
    PropRecord* figure = propCreate(40, start, nullptr, 0, 0);
    ASSERT_NE(figure, nullptr);
    ModelInstance* in = figure->model.get();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->skeletonRow.get(), animBindPose(datakit::FIGURE_SKELETON_TYPE));
    EXPECT_TRUE(model->flags & OB_FLAG_BIND_POSE_DONE);
    figure->flags |= ANIM_OBJ_ACTIVE;

    gameTicks = 1;
    gameTicksF = 1.0f;
    i32 ticks = 0;
    auto run = [&](i32 n) {
        for (i32 i = 0; i < n; ++i, ++ticks) {
            animUpdateHook(figure);
            animApplyRootMotion(figure, 0);
        }
    };
    ASSERT_EQ(animPlay(figure, 54, 0.0f, 1.0f), 1);
    run(30);
    EXPECT_FLOAT_EQ(figure->position[2], -3.0f);  // standing still
    const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    EXPECT_NEAR(bones[4].m[13], datakit::figureBindPosition(4)[1], 1e-5f);  // the head, posed

    ASSERT_EQ(animPlay(figure, 78, 0.3f, 1.0f), 1);  // walk, blended in
    run(120);
    EXPECT_EQ(in->blendValue, 0.0f);
    const f32 walkPerTick = datakit::FIGURE_CYCLE_TRAVEL / animGetData(78)->duration / 60.0f;
    const f32 walked = figure->position[2] + 3.0f;
    EXPECT_GT(walked, walkPerTick * 110);
    EXPECT_LT(walked, walkPerTick * 120);
    EXPECT_NEAR(figure->position[0], 2.0f, 1e-5f);
    EXPECT_EQ(bones[0].m[14], 0.0f);  // the hips stay over the object

    ASSERT_EQ(animPlay(figure, 73, 0.2f, 1.0f), 1);  // run
    const f32 before = figure->position[2];
    run(90);
    const f32 runPerTick = datakit::FIGURE_CYCLE_TRAVEL / animGetData(73)->duration / 60.0f;
    EXPECT_GT(figure->position[2] - before, runPerTick * 80);
    EXPECT_LT(figure->position[2] - before, runPerTick * 90);

    ASSERT_EQ(animPlay(figure, 572, 0.2f, 1.0f), 1);  // the quarter turn
    const f32 turnStart = figure->position[2];
    run(30);
    EXPECT_FLOAT_EQ(figure->yaw, 90.0f);
    EXPECT_TRUE(in->trackA.flags & ANIMTRACK_TURNED);
    EXPECT_NEAR(figure->position[2], turnStart + runPerTick * 12 * 0.5f, runPerTick * 12);  // run fading out

    ASSERT_EQ(animPlay(figure, 78, 0.0f, 1.0f), 1);  // walking on along the new heading
    const f32 x = figure->position[0], z = figure->position[2];
    run(30);
    EXPECT_NEAR(figure->position[0] - x, walkPerTick * 30, 2e-3f);
    EXPECT_NEAR(figure->position[2], z, 1e-4f);
    EXPECT_EQ(ticks, 300);
}

}  // namespace
