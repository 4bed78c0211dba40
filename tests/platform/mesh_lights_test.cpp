// The light constants of an instance: what meshSetLights lays out in frame memory and what a
// lit part's draw hands to its effect from there.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "platform/mesh_fixture.h"

namespace {

using datakit::ModelDesc;
using datakit::ModelPartDesc;

// Frame memory is reset for each test because meshSetLights takes its block from there.
// currentCamera is a global that a test may set, so it is cleared before the base class tears
// down.
class MeshLights : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        resetFrameMemory(false);
    }
    void TearDown() override {
        currentCamera = nullptr;
        MeshDevice::TearDown();
    }
};

// Row 0 is the ambient colour; rows 1 to 3 belong to the three lights at POSITIONS.
const f32 COLOURS[4][4] = {{0.2f, 0.4f, 0.6f, 0.8f}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}};
const f32 DIRECTIONS[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const f32 POSITIONS[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

TEST_F(MeshLights, ColoursAreHalvedAndPositionsFollowFromFloatSixteen) {
    ModelInstance inst{};
    meshSetLights(&inst, 0, COLOURS, DIRECTIONS, POSITIONS);
    const f32* l = static_cast<const f32*>(inst.lightConstants.get());
    ASSERT_NE(l, nullptr);
    // The block holds 32 floats: four halved colours in 0 to 15, three packed positions in 16 to
    // 24, then zeros. DIRECTIONS has no place among them.
    for (i32 k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(l[k], COLOURS[k / 4][k % 4] * 0.5f) << k;
    for (i32 k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(l[16 + k], POSITIONS[k / 3][k % 3]) << k;
    for (i32 k = 25; k < 32; ++k) EXPECT_EQ(l[k], 0.0f) << k;
    // A second call in the same frame builds a fresh block: the first one's draws keep theirs.
    meshSetLights(&inst, 0, COLOURS, DIRECTIONS, POSITIONS);
    EXPECT_NE(inst.lightConstants.get(), l);
}

TEST_F(MeshLights, ALitPartDrawsWithTheConstantsInViewSpace) {
    createDevice();
    camMake();
    CameraRecord* cam = camAlloc(1);
    ASSERT_NE(cam, nullptr);
    Matrix4 view;
    mtxIdentity(&view);
    view.m[12] = 10.0f;  // the view moves every point by +10 in x
    *cam->view = view;
    currentCamera = cam;

    ModelDesc m;
    m.materials = {{-1, OB_MAT_TEXTURE_INDEX, 0}};
    ModelPartDesc p;
    p.normals = true;
    p.passes[0].push_back(datakit::stripPrimitive(0, 3, datakit::quadStrip({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0)));
    m.parts = {p};
    ModelHeader* h = place(m);
    ModelInstance* inst = instance(h, 1);
    meshSetLights(inst, 0, COLOURS, DIRECTIONS, POSITIONS);

    struct Case {
        u32 litWord;
        bool lit;
    };
    // The unlit case must run first: after a lit draw the constants could still hold its 11, and
    // the check that they were left alone would fail.
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        // With 1 in this field meshDrawPart hands the instance's light constants to the effect;
        // with 0 it does not.
        h->unused08 = c.litWord;
        const size_t from = nullDraws().size();
        meshDrawPart(inst, 0, 0, 0, 0);
        std::vector<const NullDraw*> d = drawsOf(from);
        ASSERT_EQ(d.size(), 1u);
        const f32* amb = d[0]->floats("lights_amb");
        const f32* clr = d[0]->floats("lights_clr");
        const f32* pos = d[0]->floats("lights_pos");
        ASSERT_TRUE(amb && clr && pos);
        if (!c.lit) {
            EXPECT_NE(pos[0], 11.0f) << "an unlit model leaves the constants alone";
            continue;
        }
        // Ambient green 0.4 arrives halved as 0.2, and the third light's blue of 2 as 1.
        EXPECT_FLOAT_EQ(amb[1], 0.2f);
        EXPECT_FLOAT_EQ(clr[0], 0.5f);
        EXPECT_FLOAT_EQ(clr[5], 0.5f);
        EXPECT_FLOAT_EQ(clr[10], 1.0f);
        // The draw moves the positions into view space and pads each to four floats with a 1: x
        // gains 10, so 1, 4 and 7 become 11, 14 and 17.
        const f32 want[12] = {11, 2, 3, 1, 14, 5, 6, 1, 17, 8, 9, 1};
        for (i32 k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(pos[k], want[k]) << k;
    }
}

}  // namespace
