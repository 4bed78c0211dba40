// A prop's bounds and the world copies of its model's walls: the box turns with the prop and
// grows to its walls, a hidden part's walls leave the list, and neighbour links point at the
// prop's own copies.
#include "props/proplevel_fixture.h"

#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/move.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

class PropBounds : public PropLevelFixture {
protected:
    // A wall of part `part` from (x0, 0, z0) to (x1, top, z1), linked to the one before it.
    WallEdge* wall(ModelHeader* h, i32 part, f32 x0, f32 z0, f32 x1, f32 z1, f32 top) {
        ModelPart* p = obPart(h, part);
        auto* list = static_cast<Ptr32<u8>*>(memAlloc(8 * sizeof(Ptr32<u8>), MEM_LEVEL));
        if (p->listB) std::memcpy(list, p->listB.get(), static_cast<size_t>(p->countB) * sizeof(Ptr32<u8>));
        auto* e = static_cast<WallEdge*>(memAlloc(sizeof(WallEdge), MEM_LEVEL));
        std::memset(e, 0, sizeof *e);
        e->a[0] = x0, e->a[2] = z0;
        e->b[0] = x1, e->b[1] = top, e->b[2] = z1;
        if (p->countB > 0) e->nextA = reinterpret_cast<WallEdge*>(list[p->countB - 1].get());
        list[p->countB++] = reinterpret_cast<u8*>(e);
        p->listB = list;
        return e;
    }
    PropRecord* make(ModelHeader* h, const f32* at, const f32* angles) {
        propDefSetModel(60, h);
        return propCreate(60, at, angles, 0, 0);
    }
    const WallEdge* face(const PropRecord* p, i32 i) {
        return reinterpret_cast<const WallEdge*>(static_cast<Ptr32<u8>*>(p->faces.get())[i].get());
    }
};

TEST_F(PropBounds, TheBoxTurnsWithThePropAndGrowsToItsWalls) {
    ModelHeader* h = makeModel(1);
    ModelPart* part = obPart(h, 0);
    part->centre[0] = 1.0f, part->centre[1] = 0.5f;
    part->halfExtents[0] = 1.0f, part->halfExtents[1] = 0.5f, part->halfExtents[2] = 0.25f;
    const f32 at[3] = {5, 0, 0}, yaw90[3] = {0, 90, 0};
    PropRecord* bare = make(h, at, yaw90);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->faceCount, 0) << "no walls: the model's box";
    EXPECT_NEAR(bare->halfExtents[0], 0.25f, 1e-5f);
    EXPECT_NEAR(bare->halfExtents[2], 1.0f, 1e-5f);
    EXPECT_NEAR(bare->centreOffset[1], 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(bare->centreOffset[2]), 1.0f, 1e-5f) << "the centre turned with the prop";

    // A wall standing 3 high past the box's end: the box reaches it.
    wall(h, 0, 0, 0, 3, 0, 3.0f);
    const f32 still[3] = {0, 0, 0};
    PropRecord* walled = make(h, at, still);
    ASSERT_EQ(walled->faceCount, 1);
    const WallEdge* w = face(walled, 0);
    EXPECT_FLOAT_EQ(w->a[0], 5.0f);
    EXPECT_FLOAT_EQ(w->b[0], 8.0f);
    EXPECT_FLOAT_EQ(w->xMin, 5.0f);
    EXPECT_FLOAT_EQ(w->xMax, 8.0f);
    EXPECT_NEAR(walled->centreOffset[1] + walled->halfExtents[1], 3.0f, 1e-5f);
    EXPECT_NEAR(walled->centreOffset[0] - walled->halfExtents[0], 0.0f, 1e-5f);
    EXPECT_NEAR(walled->halfExtents[1], 1.5f, 1e-5f);
}

TEST_F(PropBounds, AHiddenPartsWallsLeaveTheListAndLinksStayOwn) {
    ModelHeader* h = makeModel(2);
    WallEdge* first = wall(h, 0, 0, 0, 1, 0, 1);
    wall(h, 0, 1, 0, 1, 1, 1);
    wall(h, 1, 2, 0, 2, 1, 1);
    obPart(h, 1)->partMask = 2;
    const f32 at[3] = {0, 0, 0};
    PropRecord* p = make(h, at, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->faceCount, 2) << "part 1 is hidden by the instance's part mask";
    EXPECT_EQ(face(p, 1)->nextA.get(), face(p, 0)) << "the neighbour is the prop's own copy";
    EXPECT_NE(face(p, 1)->nextA.get(), first);
    p->model->partMask = 2;
    propBuildWorldFaces(p, 0);
    EXPECT_EQ(p->faceCount, 3);
    EXPECT_FLOAT_EQ(face(p, 2)->a[0], 2.0f);
    p->model->partMask = 0;
    propBuildWorldFaces(p, 0);
    EXPECT_EQ(p->faceCount, 2);
}

// A prop moved in the tick rebuilds its walls where it now stands.
TEST_F(PropBounds, AMoveRebuildsTheWalls) {
    ModelHeader* h = makeModel(1);
    wall(h, 0, 0, 0, 1, 0, 1);
    const f32 at[3] = {0, 0, 0};
    PropRecord* p = make(h, at, nullptr);
    ASSERT_EQ(p->faceCount, 1);
    p->position[2] = 4.0f;
    propRefreshMoved(p);
    EXPECT_FLOAT_EQ(face(p, 0)->a[2], 4.0f);
    EXPECT_FLOAT_EQ(face(p, 0)->zMin, 4.0f);
}

TEST_F(PropBounds, FlagWordsBySelectorAndSmallTests) {
    PropRecord* p = make(makeModel(1), nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    const struct {
        i32 selector;
        u32* word;
    } cases[] = {{0, &p->flags}, {1, &p->flags}, {2, &p->marks}, {3, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        p->flags = 0x10;
        p->marks = 0;
        EXPECT_EQ(propFlagWord(c.selector, p), c.word) << c.selector;
        propFlagsSet(p, c.selector, 0x6);
        EXPECT_EQ(propFlagsAll(p, c.selector, 0x6), c.word != nullptr) << c.selector;
        EXPECT_EQ(propFlagsAny(p, c.selector, 0x2), c.word ? 0x2u : 0u) << c.selector;
        propFlagsClear(p, c.selector, 0x4);
        if (!c.word) EXPECT_EQ(p->flags, 0x10u) << "an unknown selector changes nothing";
        else EXPECT_EQ(*c.word & 0x6, 0x2u);
    }
    // Strictly inside: a point on the box's face is out.
    std::memset(p->position, 0, sizeof p->position);
    std::memset(p->centreOffset, 0, sizeof p->centreOffset);
    p->halfExtents[0] = p->halfExtents[1] = p->halfExtents[2] = 1.0f;
    const f32 in[3] = {0.99f, 0, 0}, edge[3] = {1.0f, 0, 0};
    EXPECT_TRUE(propBoxContains(p, in));
    EXPECT_FALSE(propBoxContains(p, edge));
    // Resting: placed 0.04 above its floor it rests, 0.06 above it does not.
    p->floorHeight = 1.0f;
    for (const auto& [y, rests] : {std::pair{1.04f, true}, std::pair{1.06f, false}, std::pair{1.0f, true},
                                   std::pair{0.99f, false}}) {
        p->spawnPosition[1] = y;
        EXPECT_EQ(propRestsOnFloor(p), rests) << y;
    }
}

}  // namespace
