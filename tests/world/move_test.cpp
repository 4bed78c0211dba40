// Characters moving against the walls and floors of kit-made rooms.
#include "world/movetest.h"

#include "world/floor.h"

#include <cfloat>
#include <cmath>

namespace {

using Move = MoveFixture;

constexpr f32 HEIGHT = 1.8f;
constexpr i32 PLAYER = 0, GUARD = 1;

TEST_F(Move, SlidesAlongAWallWithoutSinkingIntoIt) {
    loadLevel(bgTestRowLevel());
    Vector3 pos = {5, 0, 9.4f};
    PropRecord* body = bindChr(GUARD, pos, 1);
    for (i32 i = 0; i < 40; ++i) {
        Vector3 to = {pos.x + 0.1f, pos.y, pos.z + 0.1f};
        MoveContact c{};
        floorMoveChrAlt(GUARD, &pos, &to, HEIGHT, 0.5f, &c, 1, 0);
        ASSERT_LE(to.z, 9.5f + 1e-4f) << "step " << i;
        ASSERT_GE(to.z, 9.45f) << "step " << i;
        ASSERT_EQ(to.y, 0.0f) << "step " << i;
        pos = to;
        body->position[0] = pos.x, body->position[2] = pos.z;
    }
    EXPECT_NEAR(pos.x, 9.0f, 0.11f) << "the slide keeps the move along the wall";
    EXPECT_EQ(chrMoveState(GUARD)->blocked, 1u);
    EXPECT_EQ(chrMoveState(GUARD)->floorY, 0.0f);
    EXPECT_NE(chrGetFlags(GUARD) & CHR_FLAG_MOVED, 0u);
    f32 wx, wz;
    chrGetWantedMove(GUARD, &wx, &wz);
    EXPECT_NEAR(wx, 0.1f, 1e-5f);

    // The first family without a slide output stops at the contact.
    Vector3 from = {5, 0, 8}, to = {5, 0, 10.5f};
    MoveContext ctx;
    moveContextLoad(&ctx, -1);
    MoveContact c{};
    const i32 r = floorMoveCore(&ctx, &from, &to, HEIGHT, 0.5f, nullptr, &c, 1, 0, 0, 0);
    EXPECT_EQ(r & (MOVE_HIT | MOVE_CHANGED), MOVE_HIT | MOVE_CHANGED);
    EXPECT_NEAR(to.z, 9.5f, 1e-4f);
    EXPECT_EQ(to.x, 5.0f);
    EXPECT_NEAR(c.slideFraction, 0.6f, 1e-4f);
    EXPECT_FLOAT_EQ(c.slideNz, -1.0f) << "the normal faces into the room";
    EXPECT_EQ(ctx.blocked, 1u);
}

TEST_F(Move, PushOutIsLimitedToATenthPerTickOfTheFrame) {
    loadLevel(bgTestRowLevel());
    struct Case {
        f32 ticks, z;
    };
    for (const Case& k : {Case{1, 9.7f}, Case{2, 9.6f}, Case{5, 9.5f}}) {
        gameTicksF = k.ticks;
        bindChr(GUARD, {5, 0, 9.8f}, 1);
        const Vector3 from = {5, 0, 9.8f};
        Vector3 to = from;
        MoveContact c{};
        floorMoveChr(GUARD, &from, &to, HEIGHT, 0.5f, nullptr, &c, 1, 0);
        EXPECT_NEAR(to.z, k.z, 1e-4f) << k.ticks;
        EXPECT_EQ(to.y, 0.0f) << "a zero-length move is still placed on the floor";
        EXPECT_NEAR(c.pushDistance, 0.2f, 1e-4f);
        EXPECT_EQ(chrMoveState(GUARD)->blocked, 1u);
    }
    // Clear of the wall nothing pushes and the blocked word is cleared again.
    const Vector3 from = {5, 0, 5};
    Vector3 to = from;
    floorMoveChr(GUARD, &from, &to, HEIGHT, 0.5f, nullptr, nullptr, 1, 0);
    EXPECT_EQ(to.z, 5.0f);
    EXPECT_EQ(chrMoveState(GUARD)->blocked, 0u);
}

TEST_F(Move, FloorsUpTo068AboveTheFootAreClimbed) {
    struct Case {
        f32 step;
        i32 result;
        f32 y;
    };
    for (const Case& k : {Case{0.68f, MOVE_ON_FLOOR, 0.68f}, Case{0.69f, 0, 0.0f}}) {
        datakit::BgLevelDesc level;
        level.textureRows = {{1, 0}};
        level.materials = {{0, 0, 0}};
        level.rooms = {datakit::bgBoxRoom({0, 0, 0}, {10, 4, 10}, 0, 0),
                       datakit::bgBoxRoom({10, k.step, 0}, {20, 4, 10}, 0, 0)};
        loadLevel(level);
        MoveContext ctx;
        moveContextLoad(&ctx, -1);
        const Vector3 from = {9.9f, 0, 5};
        Vector3 to = {10.1f, 0, 5};
        EXPECT_EQ(floorPlace(&ctx, &from, &to, 0.3f, nullptr, 1), k.result) << k.step;
        EXPECT_FLOAT_EQ(to.y, k.y) << k.step;
    }
}

TEST_F(Move, ASillStopsTheMoveUpAndNothingStopsTheStepDown) {
    loadLevel(bgTestRowLevel());
    // Room 1's floor is at 0, room 2's at 1, with the opening between them over a 1-high sill.
    MoveContext ctx;
    moveContextLoad(&ctx, -1);
    ctx.room = 1;
    const Vector3 up = {9, 0, 5};
    Vector3 to = {11, 0, 5};
    const i32 r = floorMoveCore(&ctx, &up, &to, HEIGHT, 0.3f, nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_NE(r & MOVE_HIT, 0);
    EXPECT_NEAR(to.x, 9.7f, 1e-4f);

    ctx.room = 2;
    const Vector3 down = {11, 1, 5};
    to = {9, 1, 5};
    const i32 r2 = floorMoveCore(&ctx, &down, &to, HEIGHT, 0.3f, nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(r2, 0) << "free, and falling: the floor below is more than the probe's reach down";
    EXPECT_EQ(to.x, 9.0f);
    EXPECT_EQ(to.y, 1.0f);
    EXPECT_EQ(ctx.floorY, 0.0f);
}

TEST_F(Move, APlayerPressingIntoAWallIsHeldStillAndAGuardCreeps) {
    loadLevel(bgTestRowLevel());
    struct Case {
        i32 chr;
        bool held;
    };
    for (const Case& k : {Case{PLAYER, true}, Case{GUARD, false}}) {
        const Vector3 from = {5, 0, 9.5f};
        bindChr(k.chr, from, 1);
        Vector3 settle = from;
        floorMoveChrAlt(k.chr, &from, &settle, HEIGHT, 0.5f, nullptr, 1, 0);
        Vector3 to = {5.001f, 0, 10};
        floorMoveChrAlt(k.chr, &from, &to, HEIGHT, 0.5f, nullptr, 1, 0);
        if (k.held) {
            EXPECT_EQ(to.x, 5.0f);
            EXPECT_EQ(to.z, 9.5f);
        } else {
            EXPECT_GT(to.x, 5.0f);
        }
        EXPECT_EQ(to.y, 0.0f);
        EXPECT_EQ(chrGetFlags(k.chr) & CHR_FLAG_MOVED, k.chr == GUARD ? CHR_FLAG_MOVED : 0u);
    }
}

TEST_F(Move, TheSixtyFifthWallInTheBoxIsNotGathered) {
    for (const i32 before : {63, 64}) {
        datakit::BgLevelDesc level;
        level.textureRows = {{1, 0}};
        level.materials = {{0, 0, 0}};
        datakit::BgRoomDesc room = datakit::bgBoxRoom({0, 0, 0}, {10, 4, 10}, 0, 0);
        auto& walls = room.model.parts[0].walls;
        // Walls alongside the move that it never meets, then one across it.
        for (i32 i = 0; i < before; ++i) walls.push_back({{4.5f, 0, 5.5f}, {5.5f, 3, 5.5f}, 0});
        walls.push_back({{5.8f, 0, 6}, {5.8f, 3, 4}, 0});
        level.rooms = {room};
        loadLevel(level);
        MoveContext ctx;
        moveContextLoad(&ctx, -1);
        ctx.room = 1;
        const Vector3 from = {5, 0, 5};
        Vector3 to = {6, 0, 5};
        floorMoveCore(&ctx, &from, &to, HEIGHT, 0.3f, nullptr, nullptr, 0, 0, 0, 0);
        EXPECT_EQ(floorGatheredCount(), MOVE_MAX_WALLS) << before;
        EXPECT_NEAR(to.x, before == 63 ? 5.5f : 6.0f, 1e-4f) << before;
    }
}

TEST(WallEdge, NeighbourAnglesAndFollowing) {
    static WallEdge e[3];
    e[0] = WallEdge{0, 0, {0, 0, 0}, {10, 3, 0}, 0, 0, 10, 0, 0, nullptr, nullptr};
    e[1] = WallEdge{0, 0, {10, 0, 0}, {10, 3, 10}, 10, 0, 10, 10, 0, nullptr, nullptr};
    e[2] = WallEdge{0, 0, {10, 0, 0}, {20, 3, 0}, 10, 0, 20, 0, 0, nullptr, nullptr};
    f32 angle = -1;
    EXPECT_EQ(bgWallEdgeAngle(&e[0], 1, &angle), 0);
    struct Case {
        WallEdge* neighbour;
        i32 kind;
        f32 angle;
        f32 limit2;
        i32 followed;
    };
    const Case cases[] = {
        {&e[2], 1, 0.0f, 45.0f, 1},   // straight on
        {&e[1], 2, 90.0f, 45.0f, 0},  // a turn of 90 beyond the limit
        {&e[1], 2, 90.0f, 90.0f, 1},
    };
    for (const Case& k : cases) {
        e[0].nextB = k.neighbour;
        EXPECT_EQ(bgWallEdgeAngle(&e[0], 1, &angle), k.kind);
        EXPECT_NEAR(angle, k.angle, 1e-3f);
        const WallEdge* nb = &e[0];
        f32 length = 0;
        EXPECT_EQ(bgWallEdgeFollow(0, &e[0], 1, &nb, &length, 45.0f, k.limit2), k.followed);
        EXPECT_EQ(nb, k.followed ? k.neighbour : nullptr);
        if (k.followed) EXPECT_FLOAT_EQ(length, 10.0f);
    }
}

}  // namespace
