// Characters moving against the walls and floors of kit-made rooms.
#include "world/movetest.h"

#include "world/floor.h"
#include "core/geom.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using Move = MoveFixture;

constexpr f32 HEIGHT = 1.8f;
// The fixture runs the game with one human player, so slot 0 moves as a player and slot 1 as a
// computer-driven character; the pressing test below depends on that difference.
constexpr i32 PLAYER = 0, GUARD = 1;

TEST_F(Move, SlidesAlongAWallWithoutSinkingIntoIt) {
    loadLevel(bgTestRowLevel());
    Vector3 pos = {5, 0, 9.4f};
    PropRecord* body = bindChr(GUARD, pos, 1);
    // Each step asks for 0.1 along the wall and 0.1 into it. The wall is at z 10 and the radius
    // 0.5, so the centre must rest at 9.5; the first step already gets there from 9.4, which is
    // why 9.45 can serve as the lower bound from step 0.
    for (i32 i = 0; i < 40; ++i) {
        Vector3 to = {pos.x + 0.1f, pos.y, pos.z + 0.1f};
        MoveContact c{};
        floorMoveChrAlt(GUARD, &pos, &to, HEIGHT, 0.5f, &c, 1, 0);
        ASSERT_LE(to.z, 9.5f + 1e-4f) << "step " << i;
        ASSERT_GE(to.z, 9.45f) << "step " << i;
        ASSERT_EQ(to.y, 0.0f) << "step " << i;
        pos = to;
        // The bound object's x and z are carried along by hand, so each step starts with the
        // object where the character stands.
        body->position[0] = pos.x, body->position[2] = pos.z;
    }
    // Forty steps of 0.1 from x 5 make 9.0; the tolerance is just over one step.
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
    // Loaded with -1 instead of a character slot, so the outcome is read from the context itself
    // and not through chrMoveState.
    moveContextLoad(&ctx, -1);
    MoveContact c{};
    const i32 r = floorMoveCore(&ctx, &from, &to, HEIGHT, 0.5f, nullptr, &c, 1, 0, 0, 0);
    EXPECT_EQ(r & (MOVE_HIT | MOVE_CHANGED), MOVE_HIT | MOVE_CHANGED);
    EXPECT_NEAR(to.z, 9.5f, 1e-4f);
    EXPECT_EQ(to.x, 5.0f);
    // The move covers 2.5 in z, from 8 to 10.5, and touches at 9.5: 1.5 / 2.5 = 0.6 of the way.
    EXPECT_NEAR(c.slideFraction, 0.6f, 1e-4f);
    EXPECT_FLOAT_EQ(c.slideNz, -1.0f) << "the normal faces into the room";
    EXPECT_EQ(ctx.blocked, 1u);
}

TEST_F(Move, PushOutIsLimitedToATenthPerTickOfTheFrame) {
    loadLevel(bgTestRowLevel());
    struct Case {
        f32 ticks, z;
    };
    // Standing at 9.8 the body is 0.3 too close to the wall. One tick allows a push of 0.1 and two
    // allow 0.2; five would allow 0.5, but only the missing 0.3 is used, so it ends at 9.5 and not
    // beyond.
    for (const Case& k : {Case{1, 9.7f}, Case{2, 9.6f}, Case{5, 9.5f}}) {
        gameTicksF = k.ticks;
        bindChr(GUARD, {5, 0, 9.8f}, 1);
        const Vector3 from = {5, 0, 9.8f};
        Vector3 to = from;
        MoveContact c{};
        floorMoveChr(GUARD, &from, &to, HEIGHT, 0.5f, nullptr, &c, 1, 0);
        EXPECT_NEAR(to.z, k.z, 1e-4f) << k.ticks;
        EXPECT_EQ(to.y, 0.0f) << "a zero-length move is still placed on the floor";
        // This is the distance from the centre to the wall, 10 - 9.8, and not the length of the
        // push, so it is the same in all three cases.
        EXPECT_NEAR(c.pushDistance, 0.2f, 1e-4f);
        EXPECT_EQ(chrMoveState(GUARD)->blocked, 1u);
    }
    // Clear of the wall nothing pushes and the blocked word is cleared again.
    const Vector3 from = {5, 0, 5};
    // The slot is deliberately not bound again: it still carries the blocked word of the last
    // case, so a zero afterwards shows that this move wrote it.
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
    // At x 10.1 only the second room's floor lies below the target. At 0.68 the foot is lifted
    // onto it; at 0.69 it is out of reach, so the result is 0 and y keeps its old height.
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
    // The opening's plane is at x 10, and the body stops its radius of 0.3 short of it.
    EXPECT_NEAR(to.x, 9.7f, 1e-4f);

    ctx.room = 2;
    const Vector3 down = {11, 1, 5};
    // The first move wrote its stopping point into the target, so it must be set again before the
    // context is reused from the other side.
    to = {9, 1, 5};
    const i32 r2 = floorMoveCore(&ctx, &down, &to, HEIGHT, 0.3f, nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(r2, 0) << "free, and falling: the floor below is more than the probe's reach down";
    EXPECT_EQ(to.x, 9.0f);
    // The move itself does not drop the body: y stays at 1, while floorY reports the floor at 0
    // for whoever handles the fall.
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
        // A zero-length move at the contact point comes first, so the slot already holds the state
        // of a move made against the wall. Its result goes into a separate vector and the measured
        // move starts from the same place.
        Vector3 settle = from;
        floorMoveChrAlt(k.chr, &from, &settle, HEIGHT, 0.5f, nullptr, 1, 0);
        // Nearly all of this move goes into the wall, with only 0.001 along it: the guard keeps
        // that sliver, the player loses it and does not count as moved.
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

// A box room 10 x 4 x 10 with the given walls besides its own, as a one-room level.
datakit::BgLevelDesc boxRoomWith(const std::vector<datakit::WallEdgeDesc>& extra) {
    datakit::BgLevelDesc level;
    level.textureRows = {{1, 0}};
    level.materials = {{0, 0, 0}};
    datakit::BgRoomDesc room = datakit::bgBoxRoom({0, 0, 0}, {10, 4, 10}, 0, 0);
    auto& walls = room.model.parts[0].walls;
    // The extra walls go after the room's own, in the order given; the gathering limit test relies
    // on its crossing wall being the last.
    walls.insert(walls.end(), extra.begin(), extra.end());
    level.rooms = {room};
    return level;
}

// Where a body of radius 0.3 moving from (5, 0, 5) to (6, 0, 5) in room 1 ends, in x.
f32 moveAcrossRoomOne() {
    MoveContext ctx;
    moveContextLoad(&ctx, -1);
    ctx.room = 1;
    const Vector3 from = {5, 0, 5};
    Vector3 to = {6, 0, 5};
    floorMoveCore(&ctx, &from, &to, HEIGHT, 0.3f, nullptr, nullptr, 0, 0, 0, 0);
    return to.x;
}

TEST_F(Move, TheSixtyFifthWallInTheBoxIsNotGathered) {
    for (const i32 before : {63, 64}) {
        // Walls alongside the move that it never meets, then one across it.
        std::vector<datakit::WallEdgeDesc> walls(static_cast<size_t>(before), {{4.5f, 0, 5.5f}, {5.5f, 3, 5.5f}, 0});
        // With 63 walls before it this is the 64th and still fits, so the body stops at 5.8 - 0.3
        // = 5.5; with 64 it is dropped and the move runs free to 6. The walls alongside are 0.5
        // away from a radius of 0.3, so they never decide the result.
        walls.push_back({{5.8f, 0, 6}, {5.8f, 3, 4}, 0});
        loadLevel(boxRoomWith(walls));
        const f32 x = moveAcrossRoomOne();
        EXPECT_EQ(floorGatheredCount(), MOVE_MAX_WALLS) << before;
        EXPECT_NEAR(x, before == 63 ? 5.5f : 6.0f, 1e-4f) << before;
    }
}

// A level loaded in place of another with as many walls, the same room's wall list at the same
// address: the move meets the new level's walls, not the ones gathered from the old.
TEST_F(Move, AReloadedLevelsWallsReplaceTheOldOnes) {
    // The order matters: the wall at 8 is out of reach and loaded first, so if its gathered copy
    // were still used, the second move would pass through the wall at 5.8 and end at 6 instead of
    // 5.5.
    for (const f32 wallX : {8.0f, 5.8f}) {
        // Each a new level in emptied level memory, where the last one lay.
        memReset();
        obInstancesInit();
        propReset();
        loadLevel(boxRoomWith({{{wallX, 0, 6}, {wallX, 3, 4}, 0}}));
        EXPECT_NEAR(moveAcrossRoomOne(), wallX < 6.0f ? 5.5f : 6.0f, 1e-4f) << "the wall at x " << wallX;
    }
}

// The wall queries pass over walls far from the move without measuring them: over thousands
// of random sweeps and points among a field of walls at every angle, a tenth of them points,
// they answer what measuring every gathered wall answers.
TEST_F(Move, TheWallQueriesAnswerAsMeasuringEveryGatheredWall) {
    datakit::BgLevelDesc level;
    level.textureRows = {{1, 0}};
    level.materials = {{0, 0, 0}};
    datakit::BgRoomDesc room = datakit::bgBoxRoom({0, 0, 0}, {10, 4, 10}, 0, 0);
    auto& walls = room.model.parts[0].walls;
    u32 seed = 12345;
    // A fixed seed makes every run the same. The top 24 bits fit a float exactly, so the fraction
    // stays below 1.
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (i32 i = 0; i < 50; ++i) {
        const f32 x = rnd(3, 7), z = rnd(3, 7), a = rnd(0, 6.2832f), l = i % 10 == 0 ? 0.0f : rnd(0.05f, 1.5f);
        walls.push_back({{x, 0, z}, {x + l * std::cos(a), 3, z + l * std::sin(a)}, 0});
    }
    level.rooms = {room};
    loadLevel(level);
    MoveContext ctx;
    moveContextLoad(&ctx, -1);
    ctx.room = 1;
    // The queries answer from the gathered list, so this must come before them. Sweeps may leave
    // the box, but the reference loops read the same list, so a wall left out is missing on both
    // sides.
    f32 box[6] = {2, 0, 2, 8, HEIGHT, 8};
    floorGatherAround(&ctx, box, 0, 0, 0, 0, 0);
    const i32 n = floorGatheredCount();
    // With few walls gathered, the comparisons below would agree while proving little.
    ASSERT_GT(n, 40);
    i32 hits = 0, pushes = 0;
    for (i32 k = 0; k < 20000; ++k) {
        const Vector3 from = {rnd(2.5f, 7.5f), 0, rnd(2.5f, 7.5f)};
        const f32 r = rnd(0.1f, 0.6f);
        f32 delta[2] = {rnd(-1.5f, 1.5f), rnd(-1.5f, 1.5f)};
        if (k % 7 == 0) delta[0] = 0.0f;
        MoveContact c{};
        const f32 f = floorFirstWallHit(&from, r, delta, &c);
        // 1 stands for the whole move made freely. The strict comparison lets the earliest
        // gathered wall win a tie, and the query must name that same wall.
        f32 best = 1.0f;
        const WallEdge* first = nullptr;
        for (i32 i = 0; i < n; ++i) {
            const WallEdge* w = floorGatheredWall(i);
            f32 nrm[2];
            const f32 t = geomCircleSweepSegment2d(from.x, from.z, r, delta[0], delta[1], w->a[0], w->a[2], w->b[0],
                                                   w->b[2], nrm);
            if (t < best) best = t, first = w;
        }
        // Compared exactly, without a tolerance: passing over far walls may not change even the
        // last bit.
        ASSERT_EQ(f, best) << k;
        ASSERT_EQ(c.slideContact.get(), first) << k;
        hits += first ? 1 : 0;

        // The nearest wall in front within the radius.
        MoveContact p{};
        const WallEdge* nearest = floorNearestWall(&from, r, &p);
        // Squared radius plus a tiny margin, so a wall just at the radius still counts. Here the
        // comparison is "less or equal", so on a tie the later wall wins, the reverse of the sweep
        // above.
        f32 near2 = r * r + 1.1920929e-07f;
        const WallEdge* expect = nullptr;
        for (i32 i = 0; i < n; ++i) {
            const WallEdge* w = floorGatheredWall(i);
            const f32 ex = w->b[0] - w->a[0], ez = w->b[2] - w->a[2], px = from.x - w->a[0], pz = from.z - w->a[2];
            // The sign tells which side of the wall the point is on, and walls seen from behind
            // are skipped. A wall of zero length gives 0 and is kept, then measured as a point
            // with t at 0 to avoid dividing by zero.
            if (ez * px - ex * pz < 0.0f) continue;
            const f32 e2 = ex * ex + ez * ez;
            f32 t = e2 > 0.0f ? (px * ex + pz * ez) / e2 : 0.0f;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            const f32 dx = px - ex * t, dz = pz - ez * t, d2 = dx * dx + dz * dz;
            if (d2 <= near2) near2 = d2, expect = w;
        }
        ASSERT_EQ(nearest, expect) << k;
        pushes += expect ? 1 : 0;
    }
    EXPECT_GT(hits, 2000) << "the field is met often";
    EXPECT_GT(pushes, 500);
}

TEST(WallEdge, NeighbourAnglesAndFollowing) {
    static WallEdge e[3];
    e[0] = WallEdge{0, 0, {0, 0, 0}, {10, 3, 0}, 0, 0, 10, 0, 0, nullptr, nullptr};
    e[1] = WallEdge{0, 0, {10, 0, 0}, {10, 3, 10}, 10, 0, 10, 10, 0, nullptr, nullptr};
    e[2] = WallEdge{0, 0, {10, 0, 0}, {20, 3, 0}, 10, 0, 20, 0, 0, nullptr, nullptr};
    f32 angle = -1;
    // No neighbour is linked yet, so the kind is 0. The argument 1 asks about the b end, whose
    // neighbour is nextB.
    EXPECT_EQ(bgWallEdgeAngle(&e[0], 1, &angle), 0);
    struct Case {
        WallEdge* neighbour;
        i32 kind;
        f32 angle;
        f32 limit2;
        i32 followed;
    };
    // The last two cases differ only in the second limit: a turn of 90 is refused at 45 and
    // followed at 90, so a turn equal to the limit still passes.
    const Case cases[] = {
        {&e[2], 1, 0.0f, 45.0f, 1},   // straight on
        {&e[1], 2, 90.0f, 45.0f, 0},  // a turn of 90 beyond the limit
        {&e[1], 2, 90.0f, 90.0f, 1},
    };
    for (const Case& k : cases) {
        e[0].nextB = k.neighbour;
        EXPECT_EQ(bgWallEdgeAngle(&e[0], 1, &angle), k.kind);
        EXPECT_NEAR(angle, k.angle, 1e-3f);
        // Starts out non-null, so the null expected after a refusal must have been written by the
        // call.
        const WallEdge* nb = &e[0];
        f32 length = 0;
        EXPECT_EQ(bgWallEdgeFollow(0, &e[0], 1, &nb, &length, 45.0f, k.limit2), k.followed);
        EXPECT_EQ(nb, k.followed ? k.neighbour : nullptr);
        if (k.followed) {
            EXPECT_FLOAT_EQ(length, 10.0f);
        }
    }
}

}  // namespace
