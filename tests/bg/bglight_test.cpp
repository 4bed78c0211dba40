// The light tree over the level's emitter lights: built from every row at a new level, it
// answers a point with the rows whose light box holds it, and the rows become static.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bg/bglight.h"
#include "bg/bgtest.h"
#include "core/kdtree.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "props/prop.h"

namespace {

ModelInstance s_owner;
ModelEmitter s_emitters[64];

class BgLightTree : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        load(bgTestRowLevel());
        obEmitterLightsNewLevel();
    }
    static i32 add(i32 i, f32 x, f32 z, f32 radius) {
        ModelEmitter& e = s_emitters[i];
        e = ModelEmitter{};
        e.kind = 1;
        e.points[0][0] = x;
        e.points[0][1] = 2.0f;
        e.points[0][2] = z;
        e.radius = radius;
        return obAddEmitterLight(&e, &s_owner, 0, 0);
    }
    static std::vector<i32> at(f32 x, f32 z) {
        const Vector3 p = {x, 2.0f, z};
        const u16* ids = nullptr;
        const i32 n = kdtreeFindLeaf(bgLightKdTree(), &p, &ids);
        return std::vector<i32>(ids, ids + n);
    }
};

TEST_F(BgLightTree, APointListsTheRowsWhoseLightReachesIt) {
    // A row of 40 lamps 1 apart along x, each reaching 0.75 around it.
    for (i32 i = 0; i < 40; ++i) ASSERT_EQ(add(i, 0.5f + static_cast<f32>(i), 5.0f, 0.75f), i);
    bgBuildLightTree();
    EXPECT_EQ(obEmitterLightTable()->firstDynamic, 40) << "the rows so far are static";
    struct Case {
        f32 x, z;
        std::vector<i32> rows;  // that must be listed
    };
    const Case cases[] = {{10.5f, 5.0f, {10}}, {11.0f, 5.0f, {10, 11}}, {39.4f, 5.2f, {39}}, {0.0f, 5.0f, {0}}};
    for (const Case& c : cases) {
        const std::vector<i32> got = at(c.x, c.z);
        for (i32 r : c.rows) EXPECT_NE(std::find(got.begin(), got.end(), r), got.end()) << c.x << " row " << r;
        EXPECT_LE(got.size(), 8u) << c.x << ": a leaf lists the lights near the point, not all of them";
    }
    EXPECT_TRUE(at(60.0f, 5.0f).empty()) << "outside every light";
    EXPECT_TRUE(at(10.5f, 20.0f).empty());

    // Rows added later are dynamic: the tree does not list them.
    ASSERT_EQ(add(40, 10.5f, 5.0f, 0.75f), 40);
    const std::vector<i32> later = at(10.5f, 5.0f);
    EXPECT_EQ(std::find(later.begin(), later.end(), 40), later.end());
}

TEST_F(BgLightTree, ALevelWithoutLightsHasAnEmptyTree) {
    bgBuildLightTree();
    EXPECT_EQ(obEmitterLightTable()->firstDynamic, 0);
    EXPECT_TRUE(at(5.0f, 5.0f).empty());
    // A new level's image drops the tree of the level before.
    add(0, 5.0f, 5.0f, 1.0f);
    bgBuildLightTree();
    ASSERT_FALSE(at(5.0f, 5.0f).empty());
    load(bgTestRowLevel());
    EXPECT_TRUE(at(5.0f, 5.0f).empty());
}

TEST_F(BgLightTree, PlacingTheLightsMovesStaticRowsToo) {
    static PropRecord holder;
    holder = PropRecord{};
    holder.rotationMode = 1;  // yaw only: a model matrix
    holder.position[0] = 10.0f;
    s_owner.owner = &holder;
    add(0, 1.0f, 3.0f, 1.0f);
    bgBuildLightTree();
    const EmitterLightRow& row = obEmitterLightTable()->rows[0];
    obUpdateAttachments();
    EXPECT_FLOAT_EQ(row.position[0], 1.0f) << "the frame's update moves dynamic rows only";
    bgPlaceLights();
    EXPECT_FLOAT_EQ(row.position[0], 11.0f);
    EXPECT_FLOAT_EQ(row.position[2], 3.0f);
    EXPECT_EQ(obEmitterLightTable()->firstDynamic, 1);
    s_owner.owner = nullptr;
}

TEST_F(BgLightTree, TheRoomTreeListsTheRoomsOfAPoint) {
    const Vector3 p = {15.0f, 2.0f, 5.0f};
    const u16* ids = nullptr;
    const i32 n = kdtreeFindLeaf(bgRoomKdTree(), &p, &ids);
    EXPECT_NE(std::find(ids, ids + n, 2), ids + n);
}

}  // namespace
