// The sample data set's animation packs: level 10 opens them, registers the main list, the
// gun poses, the markers and the bind poses, and the animations decode as mkdata wrote them.
#include "anim/animtest.h"

// mkdata's own sources are not in a library; the animation packs' writer is small enough
// to build into this test.
#include "mkdata/sample_anim.cpp"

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

}  // namespace
