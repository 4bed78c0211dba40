// The ribbon drawer, seen through the null device's recordings.
#include "platform/dl_fixture.h"

#include "camera/camera.h"
#include "character/chrrecord.h"

#include <cmath>

namespace {

class ChrRibbon : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        currentCamera = nullptr;  // looks along +z
    }
};

TEST_F(ChrRibbon, FadeModeThreeIsZeroAtTheStartAndFullInTheMiddle) {
    const f32 points[] = {0, 0, 0, 1, 0, 0};
    const size_t from = draws().size();
    chrDrawRibbon(0.5f, points, nullptr, 2, DL_TEX_KEEP, 0xC0102030u, 3);
    ASSERT_EQ(draws().size(), from + 1);
    const NullDraw& d = lastDraw();
    EXPECT_EQ(d.primitive, GFXPT_TRIANGLESTRIP);
    ASSERT_EQ(d.vertexCount, 4u);
    // t = 1.0 for the first point (alpha 0), 0.5 for the second (the full alpha).
    EXPECT_EQ(d.vertexWord(d.firstVertex, 12), 0x00102030u);
    EXPECT_EQ(d.vertexWord(d.firstVertex + 1, 12), 0x00102030u);
    EXPECT_EQ(d.vertexWord(d.firstVertex + 2, 12), 0xC0102030u);
    EXPECT_EQ(d.vertexWord(d.firstVertex + 3, 12), 0xC0102030u);
    // The strip stands across the line, half a unit each side, seen from the camera.
    EXPECT_FLOAT_EQ(std::fabs(d.vertexFloat(d.firstVertex, 4) - d.vertexFloat(d.firstVertex + 1, 4)), 1.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex, 8), 0.0f);
}

TEST_F(ChrRibbon, FewerThanTwoPointsDrawNothing) {
    const f32 points[] = {0, 0, 0};
    const size_t from = draws().size();
    chrDrawRibbon(0.5f, points, nullptr, 1, DL_TEX_KEEP, 0xff000000u, 1);
    chrDrawRibbon(0.5f, points, nullptr, 0, DL_TEX_KEEP, 0xff000000u, 1);
    EXPECT_EQ(draws().size(), from);
}

}  // namespace
