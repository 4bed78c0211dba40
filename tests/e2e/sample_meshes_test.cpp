// The sample level's models, flare and effect objects: the data set's model files load,
// become device meshes and draw with the effects their primitive kinds name; the flare
// answers from an earlier frame and adds its sprite.
#include "e2e/sample_folder.h"

#include "camera/camera.h"
#include "core/view.h"
#include "host/null/null_output.h"
#include "platform/win32_flare.h"
#include "platform/win32_mesh.h"
#include "platform/win32_mesh_sample.h"
#include "platform/win32_resman.h"
#include "game/game.h"

// The description is the one mkdata writes; its source file is built in here.
#include "mkdata/sample_meshes.cpp"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

class SampleMeshes : public SampleDataFolder {
protected:
    void TearDown() override {
        resmanClean();
        meshLevelRelease();
        flareLevelEnd();
        currentCamera = nullptr;
        g_gameSetupCurrent.level = savedLevel_;
        leaveSampleFolder();
    }
    i32 savedLevel_ = g_gameSetupCurrent.level;
};

TEST_F(SampleMeshes, TheSampleModelsDrawAsMeshesWithAFlareAndEffects) {
    enterSampleFolder("orvane_sample_meshes_");
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleMeshes(".", &error)) << error;
    g_gameSetupCurrent.level = 10;
    flarePreload();
    flareLevelReset();
    // The camera of the sample level's first room, looking down the rooms.
    camMake();
    CameraRecord* cam = camAlloc(1);
    ASSERT_NE(cam, nullptr);
    viewInit();
    viewReset();
    cam->viewport = g_viewFull;
    currentCamera = cam;
    camSetMode(cam, CAM_MODE_FULLSCREEN);
    const Vector3 eye = {1.0f, 2.5f, 5.0f};
    camPlaceAt(cam, &eye, 0);
    cam->lookDirection = {1.0f, 0.0f, 0.0f};
    camUpdate();
    viewSetCurrent(&cam->viewport);
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);

    meshSampleResetAfter();
    for (const char* file : MESH_SAMPLE_FILES) EXPECT_GT(packfileGetSize(file), 0) << file;
    flareFrameBegin();
    size_t from = nullDraws().size();
    meshSampleDraw();
    std::map<std::string, int> byEffect;
    for (size_t i = from; i < nullDraws().size(); ++i) ++byEffect[nullDraws()[i].effect];
    EXPECT_GE(byEffect["litbead"], 1);    // the crate's body
    EXPECT_GE(byEffect["bead"], 2);       // its lid and the pillar
    EXPECT_GE(byEffect["litfillet"], 2);  // the chain: more bones than one palette
    EXPECT_GE(byEffect["_default"], 2);   // sparks and the flash
    // No depth is known on the null backend: the next frame sees the flare whole.
    EXPECT_EQ(flareSpriteCount(), 0);
    flareFrameBegin();
    meshSampleDraw();
    EXPECT_EQ(flareSpriteCount(), 1);
}

}  // namespace
