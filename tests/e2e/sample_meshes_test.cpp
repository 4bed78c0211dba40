// The data set's sample models: the model files load, become device meshes and draw
// through the model drawing with the effects their primitive kinds name.
#include "e2e/sample_folder.h"

#include "camera/camera.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/view.h"
#include "host/null/null_output.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"
#include "game/game.h"

// The description is the one mkdata writes; its source file is built in here.
#include "mkdata/sample_meshes.cpp"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

const char* const SAMPLE_MODEL_FILES[] = {
    "assets/q7/models/mesh_crate/win32/output/mesh_crate.raw",
    "assets/q7/models/mesh_pillar/win32/output/mesh_pillar.raw",
    "assets/q7/models/mesh_chain/win32/output/mesh_chain.raw",
};

class SampleMeshes : public SampleDataFolder {
protected:
    void TearDown() override {
        resmanClean();
        meshLevelRelease();
        currentCamera = nullptr;
        g_gameSetupCurrent.level = savedLevel_;
        leaveSampleFolder();
    }
    i32 savedLevel_ = g_gameSetupCurrent.level;
};

// An instance of its own (no object) with one identity matrix per bone.
ModelInstance* sampleInstance(ModelHeader* h) {
    const i32 bones = h->skin > h->partCount ? h->skin : h->partCount;
    auto* m = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * static_cast<u32>(bones), MEM_LEVEL));
    mtxIdentityArray(m, bones);
    auto* in = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance), MEM_LEVEL));
    std::memset(in, 0, sizeof *in);
    in->model = h;
    in->boneMatrices = reinterpret_cast<f32*>(m);
    in->partMask = 0xFFFFFFFFu;
    in->blendMode = in->depthMode = 255;
    meshCreateForModel(h, h->skin > 1 ? 1 : 0);
    return in;
}

TEST_F(SampleMeshes, TheSampleModelsDrawThroughTheModelDrawing) {
    enterSampleFolder("orvane_sample_meshes_");
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(mkdata::writeSampleMeshes(".", &error)) << error;
    g_gameSetupCurrent.level = 10;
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

    const size_t from = nullDraws().size();
    for (const char* file : SAMPLE_MODEL_FILES) {
        ASSERT_GT(packfileGetSize(file), 0) << file;
        ModelHeader* h = obLoad(file);
        ASSERT_NE(h, nullptr) << file;
        ModelInstance* in = sampleInstance(h);
        for (i32 pass = 0; pass < 3; ++pass) obDrawInstance(in, pass, 0, 0);
    }
    std::map<std::string, int> byEffect;
    for (size_t i = from; i < nullDraws().size(); ++i) ++byEffect[nullDraws()[i].effect];
    EXPECT_GE(byEffect["litbead"], 1);    // the crate's body
    EXPECT_GE(byEffect["bead"], 2);       // its lid and the pillar
    EXPECT_GE(byEffect["litfillet"], 2);  // the chain: more bones than one palette
}

}  // namespace
