// The room queries of a placement at one point: a segment straight up or down through the
// rooms, which leaves a room only through a portal that leans (a hatch in a floor or ceiling),
// and the rooms the column grid lists under a box, which hold every room below it.
#include "bg/bgtest.h"

#include <cmath>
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

}  // namespace
