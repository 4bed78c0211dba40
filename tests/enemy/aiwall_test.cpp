// Finding the special wall between two pads (a ladder climbed up or down, a wall to climb, a
// fence to jump down from) and the route walk's hand-over to the crossing behaviour, on a few
// pads without level geometry.
#include "enemy/aitest.h"

#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aiwall.h"
#include "world/edges.h"
#include "world/move.h"

namespace {

class AiWallTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        // A ladder across z = 1 from its foot at height 0 to its top at 3, climbed from -z;
        // a wall 1 high to climb at x 3; a fence 2 high at x 6. Each has its pads on both sides.
        datakit::PadFileDesc f;
        auto pad = [&](int id, float x, float y, float z) {
            datakit::PadDesc p;
            p.id = id, p.x = x, p.y = y, p.z = z;
            p.flags = 1 | PAD_FLAG_INLIFT;
            f.main.push_back(p);
        };
        pad(1001, 0, 0, 0), pad(1002, 0, 3, 2);      // the ladder's foot and top
        pad(1003, 3, 0, 0), pad(1004, 3, 1, 2);      // below and on the wall to climb
        pad(1005, 6, 1, 0), pad(1006, 6, 0, 2);      // before the fence and below it
        pad(1007, -0.3f, 0, 0), pad(1008, -0.3f, 3, 2);  // up the ladder again, one way down only
        pad(1009, 0, 0, -2);                          // back from the foot, not across anything
        f.links = {{0x40, 1001, 1002}, {0x40, 1003, 1004}, {0x40, 1005, 1006}, {0x42, 1008, 1007}, {0, 1001, 1009}};
        const std::vector<uint8_t> image = datakit::writePadFile(f);
        ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
        padBuildLevel();
        edgeClear();
        const f32 la[3] = {0.5f, 0, 1}, lb[3] = {-0.5f, 3, 1};
        ladder_ = edgeAdd(EDGE_LIST_LADDERS, 0, SPECIAL_WALL_LADDER, la, lb);
        const f32 ca[3] = {3.5f, 0, 1}, cb[3] = {2.5f, 1, 1};
        climb_ = edgeAdd(EDGE_LIST_CLIMB, 0, SPECIAL_WALL_CLIMB, ca, cb);
        const f32 fa[3] = {6.5f, 0, 1}, fb[3] = {5.5f, 2, 1};
        fence_ = edgeAdd(EDGE_LIST_CLIMB, 0, SPECIAL_WALL_JUMP_DOWN, fa, fb);
    }
    void TearDown() override {
        edgeClear();
        AiTest::TearDown();
    }
    static i32 at(i32 id) { return padFindIndexById(id); }
    // The character on a pad with the route's next pad and its move target there.
    ChrRecord* walker(i32 slot, i32 from, i32 to) {
        const PadRecord* a = padGetByNumber(at(from));
        const PadRecord* b = padGetByNumber(at(to));
        ChrRecord* c = spawn(slot, a->x, a->z, AIB_RETURN);
        c->obj->position[1] = a->y;
        c->curPad = at(from), c->nextPad = at(to);
        c->lastPos[0] = b->x, c->lastPos[1] = b->y, c->lastPos[2] = b->z;
        return c;
    }
    const WallEdge *ladder_ = nullptr, *climb_ = nullptr, *fence_ = nullptr;
};

TEST_F(AiWallTest, TheWallBetweenTwoPadsIsTheLadderTheClimbOrTheFenceOnTheWay) {
    struct Case {
        i32 from, to;
        f32 standZ;         // where the character stands (x and height of the first pad)
        i32 want;           // 0 none, 1 the ladder, 2 the wall to climb, 3 the fence
        const char* what;
    };
    const Case cases[] = {
        {1001, 1002, 0.0f, 1, "up the ladder"},
        {1002, 1001, 2.0f, 1, "down the ladder"},
        {1001, 1002, 1.5f, 0, "already past the ladder: not taken"},
        {1003, 1004, 0.0f, 2, "up onto the wall"},
        {1004, 1003, 2.0f, 0, "a wall to climb is not climbed down"},
        {1005, 1006, 0.0f, 3, "over the fence and down"},
        {1001, 1009, 0.0f, 0, "nothing on the way"},
    };
    const WallEdge* walls[4] = {nullptr, ladder_, climb_, fence_};
    i32 slot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = walker(slot++, c.from, c.to);
        chr->obj->position[2] = c.standZ;
        const WallEdge* got = aiFindSpecialWall(chr->obj.get(), at(c.from), at(c.to));
        EXPECT_EQ(got, walls[c.want]);
    }
}

TEST_F(AiWallTest, TheRouteWalkHandsOverOnlyAcrossAPassageLinkWithTheWallBetween) {
    // A one-way link is crossed only from its first pad.
    ChrRecord* up = walker(1, 1007, 1008);
    EXPECT_EQ(aiCheckSpecialWall(up->obj.get(), 1), nullptr) << "against the one-way link";
    ChrRecord* down = walker(2, 1008, 1007);
    EXPECT_NE(aiCheckSpecialWall(down->obj.get(), 0), nullptr);
    // With the move target on the character's own side of the wall the way is not across it.
    down->lastPos[2] = 1.5f;
    EXPECT_EQ(aiCheckSpecialWall(down->obj.get(), 0), nullptr);

    ChrRecord* chr = walker(3, 1001, 1002);
    EXPECT_EQ(pendWord(chr), aiBit(AIB_RETURN));
    PadLink* link = aiCheckSpecialWall(chr->obj.get(), 0);
    ASSERT_EQ(link, padFindLink(at(1001), at(1002)));
    EXPECT_EQ(pendWord(chr), aiBit(AIB_RETURN)) << "asked without entering: nothing changes";
    EXPECT_EQ(aiCheckSpecialWall(chr->obj.get(), 1), link);
    EXPECT_EQ(pendWord(chr), aiBit(AIB_SPECIAL_WALL));
    EXPECT_EQ(chr->pendingParams[0], static_cast<u32>(reinterpret_cast<uptr>(ladder_)));
    EXPECT_EQ(aiWord(chr->savedBehaviour), aiBit(AIB_RETURN)) << "the walk goes on after the climb";
    // The switch hands the wall to the behaviour.
    aiApplyPendingBehaviour(chr->obj.get());
    EXPECT_EQ(aiWallOf(chr), ladder_);
    // Once on its rungs (past the first two steps), the rung services know it as its ladder.
    chr->step = AI_WALL_TRAVERSE;
    EXPECT_EQ(chrGetLadder(chr->obj.get()), ladder_);
    EXPECT_EQ(aiIsOnLadder(chr->obj.get()), 1);
    chr->step = AI_WALL_GO;
    EXPECT_EQ(aiIsOnLadder(chr->obj.get()), 0);
    // In the climbing list the ladder's bit is a soft landing: a wall climbed there is no ladder.
    const f32 sa[3] = {9.5f, 0, 1}, sb[3] = {8.5f, 1, 1};
    const WallEdge* soft = edgeAdd(EDGE_LIST_CLIMB, 0, SPECIAL_WALL_CLIMB | SPECIAL_WALL_LADDER, sa, sb);
    ASSERT_NE(soft, nullptr);
    chr->useBlock[0] = static_cast<u32>(reinterpret_cast<uptr>(soft));
    chr->step = AI_WALL_TRAVERSE;
    EXPECT_EQ(chrGetLadder(chr->obj.get()), nullptr);
    EXPECT_EQ(aiIsOnLadder(chr->obj.get()), 0);
}

}  // namespace
