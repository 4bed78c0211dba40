// Light beams: the effect system's own record from its fixed block, and the object calls on
// objects and indices that have no beams.
#include <gtest/gtest.h>

#include "fx/lightbeam.h"
#include "props/prop.h"

namespace {

TEST(LightBeam, TheResetBuildsTheEffectSystemsRecordFromItsFixedBlock) {
    fxLightBeamReset();
    const FxLightBeam* b = fxLightBeamDefault();
    ASSERT_NE(b->desc.get(), nullptr);
    const FxLightBeamDesc& d = *b->desc;
    EXPECT_EQ(d.word0, 0u);
    EXPECT_EQ(d.word1, -1);
    EXPECT_FLOAT_EQ(d.length, 4.5f);
    EXPECT_FLOAT_EQ(d.width, 1.6f);
    EXPECT_EQ(d.colours[0], 0x7F736E7Fu);
    EXPECT_EQ(d.colours[1], 0x7F6E5A7Fu);
    // The record starts where its descriptor says, at scale 1.
    EXPECT_FLOAT_EQ(b->position.x, 19.26f);
    EXPECT_FLOAT_EQ(b->position.y, -22.58f);
    EXPECT_FLOAT_EQ(b->position.z, 6.43f);
    EXPECT_FLOAT_EQ(b->direction.x, 0.0f);
    EXPECT_FLOAT_EQ(b->direction.y, -1.0f);
    EXPECT_FLOAT_EQ(b->direction.z, 0.0f);
    EXPECT_FLOAT_EQ(b->scale, 1.0f);
}

TEST(LightBeam, ObjectsWithoutBeamsHaveNoRecords) {
    PropRecord p{};
    fxLightBeamPlace(nullptr, 1);
    fxLightBeamPlace(&p, 0);  // no model: nothing placed
    EXPECT_EQ(fxLightBeamOf(nullptr, 0), nullptr);
    EXPECT_EQ(fxLightBeamOf(&p, 0), nullptr);
    p.generatorCount = 2;  // counted, but no list
    EXPECT_EQ(fxLightBeamOf(&p, 1), nullptr);
    EXPECT_EQ(fxLightBeamOf(&p, -1), nullptr);
}

}  // namespace
