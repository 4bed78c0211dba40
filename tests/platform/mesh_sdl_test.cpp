// Device meshes on the sdl backend: a rigid part and a skinned model whose two visible
// bones lie in different palettes, drawn into a real back buffer and read back.
#include <gtest/gtest.h>

#include "datakit/model_mesh.h"
#include "platform/dl_screen_helper.h"
#include "platform/mesh_place.h"
#include "platform/sdl_dl_fixture.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"

namespace {

constexpr u32 W = 640;

class MeshSdl : public SdlDlDevice {
protected:
    void SetUp() override {
        SdlDlDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshLevelRelease();
        meshSetSkinnedDrawing(1);
    }
    void TearDown() override {
        if (sdl_.entered()) {
            resmanClean();
            meshLevelRelease();
        }
        SdlDlDevice::TearDown();
    }
};

// A square of half size h centred on the origin, facing the viewer, as one primitive.
datakit::ModelBatchDesc square(int material, int8_t kind, float h, uint32_t colour) {
    return datakit::stripPrimitive(material, kind, datakit::quadStrip({-h, -h, 0.5f}, {h, -h, 0.5f}, {h, h, 0.5f}, {-h, h, 0.5f}, colour));
}

TEST_F(MeshSdl, ARigidAndASkinnedMeshReachTheirPixels) {
    // Rigid: one red square (vertex colours in memory order R, G, B, A, console scale).
    datakit::ModelDesc rigid;
    rigid.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
    datakit::ModelPartDesc part;
    part.passes[0].push_back(square(0, 0, 0.2f, 0x7F00007Fu));
    rigid.parts = {part};
    ModelHeader* rh = meshTestPlace(rigid);
    ASSERT_NE(rh, nullptr);
    ModelInstance* ri = meshTestInstance(rh, 1);
    reinterpret_cast<Matrix4*>(ri->boneMatrices.get())[0].m[12] = -0.6f;

    // Skinned: 30 parts on 30 bones (more than one palette); only bones 0 and 29 are
    // placed on the screen, the others far outside it.
    datakit::ModelDesc skinned;
    skinned.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
    skinned.skin = 30;
    for (int b = 0; b < 30; ++b) {
        datakit::ModelPartDesc p;
        p.bone = static_cast<int8_t>(b);
        p.colours = false;
        p.passes[0].push_back(square(0, 4, 0.05f, 0));
        skinned.parts.push_back(p);
    }
    ModelHeader* sh = meshTestPlace(skinned);
    ASSERT_NE(sh, nullptr);
    ModelInstance* si = meshTestInstance(sh, 30);
    Matrix4* bones = reinterpret_cast<Matrix4*>(si->boneMatrices.get());
    for (int b = 0; b < 30; ++b) bones[b].m[12] = 10.0f;
    bones[0].m[12] = 0.3f;
    bones[29].m[12] = 0.7f;
    meshCreateForModel(sh, 1);
    SkinnedMeshRecord* s = meshSkinnedOfModel(sh, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->count, 2u);

    dlTestBeginScreen(0xFF000000u);
    dlSetDepthMode(0);
    dlSetCullMode(0);
    const Matrix4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    dlSetProjection(&identity);
    meshDrawPart(ri, 0, 0, 0, 0);
    meshDrawPart(si, 0, 0, 0, 0);
    const std::vector<u32> px = dlTestReadScreen();
    ASSERT_EQ(dlPresent(), 1);
    auto at = [&](u32 x, u32 y) { return px[y * W + x] & 0x00FFFFFFu; };
    // Clip x -0.6 is pixel 128, 0.3 is 416, 0.7 is 544; y 0 is row 240; 0.2 is 64 pixels
    // across and 48 down.
    EXPECT_PRED3(dlTestNearRgbBy, at(128, 240), 0xFF0000u, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(128 + 60, 240 + 44), 0xFF0000u, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(128 + 70, 240), 0x000000u, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(416, 240), 0xFFFFFFu, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(544, 240), 0xFFFFFFu, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(480, 240), 0x000000u, 8);
    EXPECT_PRED3(dlTestNearRgbBy, at(416, 240 + 20), 0x000000u, 8);
}

}  // namespace
