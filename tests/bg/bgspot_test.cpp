// The room queries of a placement at one point: a segment straight up or down through the
// rooms, which leaves a room only through a portal that leans (a hatch in a floor or ceiling),
// and the rooms the column grid lists under a box, which hold every room below it.
#include "bg/bgtest.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using BgSpot = BgFixture;

// The portal steps taken one by one, as the walk is defined.
i32 stepwise(Vector3 p, i32 room, Vector3 d) {
    i32 prev = 0;
    for (i32 step = 0; step < 100; ++step) {
        Vector3 point, remain;
        const i32 next = bgPortalStep(&p, &d, room, prev, 0, &point, &remain);
        if (next == room) return room;
        p = point, d = remain, prev = room, room = next;
    }
    return room;
}

TEST_F(BgSpot, AnUprightSegmentLeavesARoomOnlyThroughALeaningPortal) {
    // The row of three rooms, with a hatch in room 1's ceiling (y = 3.5) into room 3 and a
    // slanted opening from room 2 into room 3.
    datakit::BgLevelDesc level = bgTestRowLevel(3);
    datakit::BgPortalDesc hatch;
    hatch.roomA = 1, hatch.roomB = 3;
    hatch.normal = {0, 1, 0};
    hatch.verts = {{2, 3.5f, 2}, {8, 3.5f, 2}, {8, 3.5f, 8}, {2, 3.5f, 8}};
    datakit::BgPortalDesc slant;
    slant.roomA = 2, slant.roomB = 3;
    slant.normal = {0.6f, 0.8f, 0};
    slant.verts = {{12, 5.25f, 2}, {18, 0.75f, 2}, {18, 0.75f, 8}, {12, 5.25f, 8}};  // y = 3 at x = 15
    level.portals.push_back(hatch);
    level.portals.push_back(slant);
    level.rooms[0].portals.push_back(3);
    level.rooms[2].portals.push_back(3);
    level.rooms[1].portals.push_back(4);
    level.rooms[2].portals.push_back(4);
    load(level);
    struct Case {
        const char* what;
        Vector3 from, delta;
        i32 room, end;
    };
    const Case cases[] = {
        {"up through the hatch", {5, 1, 5}, {0, 3, 0}, 1, 3},
        {"up, short of the hatch", {5, 1, 5}, {0, 2, 0}, 1, 1},
        {"down, away from the hatch", {5, 3, 5}, {0, -2, 0}, 1, 1},
        {"up beside the hatch", {9, 1, 5}, {0, 3, 0}, 1, 1},
        {"up through the slanted opening", {15, 1.5f, 5}, {0, 3, 0}, 2, 3},
        {"up through the slant, the x and z of the delta -0", {15, 1.5f, 5}, {-0.0f, 3, -0.0f}, 2, 3},
        {"up in room 3, whose portals all face along x or away", {25, 1.5f, 5}, {0, 2, 0}, 3, 3},
        {"a delta that is not upright", {5, 2, 5}, {10, 0.5f, 0}, 1, 2},
        {"no room", {5, 1, 5}, {0, 3, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bgFindRoomAlongSegment(&c.from, c.room, &c.delta, 0), c.end) << c.what;
        if (c.room) EXPECT_EQ(stepwise(c.from, c.room, c.delta), c.end) << c.what;
    }
    // Upright segments from anywhere in and around the rooms, either way, every room to start.
    u32 seed = 5;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    const f32 inf = std::numeric_limits<f32>::infinity();
    i32 left = 0;
    for (i32 i = 0; i < 3000; ++i) {
        const Vector3 from = {rnd(-2, 32), rnd(-1, 5), rnd(-2, 12)};
        const Vector3 delta = {0, i % 97 == 0 ? inf : rnd(-5, 5), 0};
        const i32 room = 1 + i % 3;
        const i32 end = bgFindRoomAlongSegment(&from, room, &delta, 0);
        ASSERT_EQ(end, stepwise(from, room, delta)) << from.x << " " << from.y << " " << from.z << " by " << delta.y;
        left += end != room;
    }
    EXPECT_GT(left, 50) << "some leave through the hatch or the slant";
}

// The rooms below any box are those of the rooms listed under its extent that lie below it, in
// the same order: boxes within one cell and over several, on the rooms' sides (the row's walls
// fall on the grid's cell edges), touching them, outside the level and not boxes at all.
TEST_F(BgSpot, TheRoomsListedUnderABoxHoldTheRoomsBelowItInOrder) {
    datakit::BgLevelDesc level = bgTestRowLevel(4);
    // A fifth room over the second and third, higher up, so that columns hold rooms above others.
    level.rooms.push_back(datakit::bgBoxRoom({14, 6, 2}, {26, 9, 8}, 0, 0, {}));
    load(level);
    u32 seed = 77;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    i32 several = 0, compared = 0;
    for (i32 i = 0; i < 4000; ++i) {
        const f32 x = i % 5 == 0 ? 10.0f * static_cast<f32>(1 + i % 3) + rnd(-0.2f, 0.2f) : rnd(-5, 45);
        const f32 z = rnd(-3, 13), y = rnd(-2, 10), r = i % 7 == 0 ? 0.0f : rnd(0, i % 11 == 0 ? 12.0f : 0.3f);
        f32 box[6] = {x - r, y, z - r, x + r, y + rnd(0, 2), z + r};
        if (i == 1) box[0] = nan;
        if (i == 2) box[3] = box[0] - 1.0f;
        i32 plain[30];
        const i32 n = bgFindRoomsBelowBox(0, box, plain, 30);
        const u8* ids = nullptr;
        u8 own[16];
        const i32 listed = bgRoomsOfColumnCells(box, &ids, own, 16);
        if (listed < 0) {
            EXPECT_EQ(ids, nullptr);
            EXPECT_TRUE(i <= 2 || r > 1.0f) << "only boxes that are not boxes, or wide ones, are refused: " << i;
            continue;
        }
        several += ids == own;
        std::vector<i32> kept;
        for (i32 k = 0; k < listed; ++k) {
            if (k > 0) ASSERT_LT(ids[k - 1], ids[k]) << "ascending, each room once";
            if (bgRoomLiesBelowBox(ids[k], box)) kept.push_back(ids[k]);
        }
        ASSERT_EQ(kept, std::vector<i32>(plain, plain + n)) << i << ": " << x << " " << z << " r " << r;
        // The same rooms picked from the list in one call, by their places in it.
        i32 at[16];
        const i32 picked = bgRoomsLyingBelowBox(ids, listed, box, at, 16);
        ASSERT_EQ(picked, n) << i;
        for (i32 k = 0; k < picked; ++k) ASSERT_EQ(ids[at[k]], kept[static_cast<size_t>(k)]) << i << " entry " << k;
        ++compared;
    }
    EXPECT_GT(several, 300);
    EXPECT_GT(compared, 3500);
}

// A spot's rooms and their least tops read from the finer grid made at load are those the column
// query works out, at points all over the level, on and a float step beside each room's sides
// and a reach from them, and outside the level; and each least top answers as the test of a
// room below a box: kept exactly when the box's top reaches it.
TEST_F(BgSpot, ASpotsRoomsAndTopsAreTheColumnQuerysAtEveryPoint) {
    for (i32 variant = 0; variant < 2; ++variant) {
        datakit::BgLevelDesc level = bgTestRowLevel(4);
        level.rooms.push_back(datakit::bgBoxRoom({14, 6, 2}, {26, 9, 8}, 0, 0, {}));
        if (variant == 1) level.rooms.push_back(datakit::bgBoxRoom({3.3f, -2, 1.7f}, {31.1f, 12, 4.9f}, 0, 0, {}));
        load(level);  // a level loaded after another: the grid is made afresh
        std::vector<std::array<f32, 2>> points;
        u32 seed = 31 + static_cast<u32>(variant);
        auto rnd = [&seed](f32 lo, f32 hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
        };
        for (i32 i = 0; i < 6000; ++i) points.push_back({rnd(-5, 45), rnd(-3, 13)});
        const f32 inf = std::numeric_limits<f32>::infinity();
        // Along each side of each room's boxes (and a reach out and in), on it and a float step
        // to either side.
        for (i32 room = 1; room <= bgRoomCount(); ++room)
            for (const f32* b : {bgRoomGet(room)->boxA, bgRoomGet(room)->boxC})
                for (i32 axis = 0; axis < 2; ++axis)
                    for (f32 side : {b[axis * 2], b[3 + axis * 2]})
                        for (f32 off : {0.0f, BG_SPOT_REACH, -BG_SPOT_REACH})
                            for (f32 v : {side + off, std::nextafter(side + off, inf), std::nextafter(side + off, -inf)})
                                for (i32 k = 0; k < 12; ++k) {
                                    const f32 lo = b[2 - axis * 2], hi = b[5 - axis * 2];
                                    const f32 along = lo + (hi - lo) * (static_cast<f32>(k) + 0.5f) / 12.0f;
                                    points.push_back(axis == 0 ? std::array<f32, 2>{v, along} : std::array<f32, 2>{along, v});
                                }
        points.push_back({-1e30f, 5.0f});
        i32 fromGrid = 0;
        for (const auto& p : points) {
            const u8 *fast = nullptr, *plain = nullptr;
            u8 ownFast[16], ownPlain[16];
            f32 topFast[16], reachFast[16], topPlain[16], reachPlain[16];
            const i32 n = bgColumnSpotRooms(p[0], p[1], BG_SPOT_REACH, &fast, ownFast, 16, topFast, reachFast);
            bgSpotGridEnable(false);
            const i32 m = bgColumnSpotRooms(p[0], p[1], BG_SPOT_REACH, &plain, ownPlain, 16, topPlain, reachPlain);
            bgSpotGridEnable(true);
            SCOPED_TRACE(::testing::Message() << p[0] << " " << p[1]);
            ASSERT_EQ(n, m);
            if (n < 0 || n > 16) continue;
            fromGrid += fast != plain && fast != ownFast;
            for (i32 i = 0; i < n; ++i) {
                ASSERT_EQ(fast[i], plain[i]) << i;
                ASSERT_EQ(std::memcmp(&topFast[i], &topPlain[i], 4), 0) << i << ": " << topFast[i] << " " << topPlain[i];
                ASSERT_EQ(std::memcmp(&reachFast[i], &reachPlain[i], 4), 0) << i << ": " << reachFast[i] << " " << reachPlain[i];
                for (f32 top : {-3.0f, 0.0f, 1.0f, 5.9f, 6.0f, 7.5f, 20.0f}) {
                    const f32 r = BG_SPOT_REACH;
                    const f32 at[6] = {p[0], top - 1.0f, p[1], p[0], top, p[1]};
                    const f32 wide[6] = {p[0] - r, top - 1.0f, p[1] - r, p[0] + r, top, p[1] + r};
                    ASSERT_EQ(topFast[i] <= top, bgRoomLiesBelowBox(fast[i], at)) << i << " top " << top;
                    ASSERT_EQ(reachFast[i] <= top, bgRoomLiesBelowBox(fast[i], wide)) << i << " top " << top;
                }
            }
        }
        EXPECT_GT(fromGrid, 1500) << "many points read the grid";
    }
}

}  // namespace
