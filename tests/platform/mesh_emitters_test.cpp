// The device drawer hands a part's emitters the part's matrices to clip space and to the
// world, built from the part's slot matrix (part to camera) and the camera's matrices.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "core/mem.h"
#include "platform/flare_fixture.h"
#include "platform/mesh_fixture.h"
#include "props/prop.h"

namespace {

Matrix4 translation(f32 x, f32 y, f32 z) { return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

class MeshEmitters : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        resetFrameMemory(false);
        createDevice();
        level_.enter();
    }
    void TearDown() override {
        level_.leave();
        currentCamera = nullptr;
        MeshDevice::TearDown();
    }
    FlareTestLevel level_;
};

// A flare on an object ten units ahead of a camera that stands at x = 10: its centre
// projects to the middle of the screen, and it faces the camera.
TEST_F(MeshEmitters, AMovedObjectsFlareIsSampledWhereItIsSeen) {
    camMake();
    CameraRecord* cam = camAlloc(1);
    ASSERT_NE(cam, nullptr);
    cam->flags |= MESH_VIEW_FLARES;
    cam->fov = 60.0f;
    cam->viewport.centreX = 320;
    cam->viewport.halfWidth = 320;
    cam->viewport.centreY = 240;
    cam->viewport.halfHeight = 240;
    Matrix4 projection{};
    projection.m[0] = projection.m[5] = 1.0f;
    projection.m[10] = -0.5f;
    projection.m[11] = -1.0f;
    *cam->projection = projection;
    *cam->view = translation(-10, 0, 0);
    *cam->cameraToWorld = translation(10, 0, 0);
    mtxMul(cam->viewProjection.get(), cam->view.get(), cam->projection.get());
    currentCamera = cam;

    datakit::ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
    datakit::ModelPartDesc p;
    p.passes[0].push_back(
        datakit::stripPrimitive(0, 3, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0)));
    datakit::EmitterDesc flare = datakit::spriteEmitter(0, {0, 0, 0}, {0, 0, 1}, 1.0f, 0xFF800000u, -1, 2, 1270.0f);
    flare.intensity = 200;
    p.emitters = {flare};
    m.parts = {p};
    ModelHeader* h = place(m);
    ModelInstance* inst = instance(h, 1);
    auto* owner = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
    std::memset(owner, 0, sizeof *owner);
    owner->model = inst;
    owner->rotationMode = 1;  // placed by its model matrix: at (10, 0, -10)
    inst->owner = owner;
    // The slot matrix: model x view.
    reinterpret_cast<Matrix4*>(inst->boneMatrices.get())[0] = translation(0, 0, -10);

    flareFrameBegin();
    meshDrawPart(inst, 0, 0, 0, 0);
    const FlareRingSlot* slot = flareRingSlot(flareCurrentSlot());
    ASSERT_EQ(slot->count, 1u);
    const FlareSource& s = slot->sources[0];
    ASSERT_EQ(s.sampleCount, 9u) << "all nine samples are in view";
    EXPECT_NEAR(slot->samples[0].x, 320.0f, 0.5f);
    EXPECT_NEAR(slot->samples[0].y, 240.0f, 0.5f);

    // The frame after: the flare faces the camera, so it shows at the seen intensity.
    flareFrameBegin();
    const i32 before = flareSpriteCount();
    meshDrawPart(inst, 0, 0, 0, 0);
    EXPECT_EQ(flareSpriteCount(), before + 1);
}

}  // namespace
