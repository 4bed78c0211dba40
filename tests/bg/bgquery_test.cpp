// Room tracking through portals, the ray walker and the box queries, on the kit's row of
// four rooms.
#include "bg/bgtest.h"

#include "model/obhit.h"
#include "props/prop.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <limits>

namespace {

using BgQuery = BgFixture;

// A step yields either the neighbouring room or the room it began in. Travel sense decides which
// portals count: room 1 is on the A side of portal 1 and leaves along +x, while room 2, on its B
// side, leaves through it along -x.
TEST_F(BgQuery, PortalStepCrossesOnlyInItsOwnDirection) {
    struct Case {
        const char* what;
        Vector3 from, delta;
        // A prev of 0 bars no room; prev 1 shuts the way back into room 1. With unbounded set,
        // delta gives only a direction, so its length no longer limits the crossing.
        i32 room, prev, unbounded;
        i32 result;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // The limits are inclusive. From x = 5 a delta of 5 ends at 10, on portal 1's plane, and
    // crosses, while 4.9 ends at 9.9 and does not. The opening spans z 3..7 and y 1..3, so z = 3
    // and the corner y = 1, z = 3 still pass, but z = 1 misses.
    const Case cases[] = {
        {"through portal 1", {5, 2, 5}, {10, 0, 0}, 1, 0, 0, 2},
        {"ends exactly on the plane", {5, 2, 5}, {5, 0, 0}, 1, 0, 0, 2},
        {"stops short", {5, 2, 5}, {4.9f, 0, 0}, 1, 0, 0, 1},
        {"stops short, unbounded", {5, 2, 5}, {4.9f, 0, 0}, 1, 0, 1, 2},
        {"backwards out of A", {5, 2, 5}, {-10, 0, 0}, 1, 0, 0, 1},
        {"from B against the normal", {15, 2, 5}, {-10, 0, 0}, 2, 0, 0, 1},
        {"from B along the normal", {15, 2, 5}, {10, 0, 0}, 2, 0, 0, 3},
        {"the previous room is never entered", {15, 2, 5}, {-10, 0, 0}, 2, 1, 0, 2},
        {"beside the opening", {5, 2, 1}, {10, 0, 0}, 1, 0, 0, 1},
        {"on the opening's edge", {5, 2, 3}, {10, 0, 0}, 1, 0, 0, 2},
        {"on the opening's corner", {5, 1, 3}, {10, 0, 0}, 1, 0, 0, 2},
        {"zero delta", {5, 2, 5}, {0, 0, 0}, 1, 0, 0, 1},
        {"NaN delta", {5, 2, 5}, {nan, 0, 0}, 1, 0, 0, 1},
        {"room outside the graph", {5, 2, 5}, {10, 0, 0}, 251, 0, 0, 251},
    };
    load(bgTestRowLevel());
    for (const Case& c : cases) {
        // The -1 values are sentinels: no crossing in the table lies at x = -1, so a point that
        // still holds it was not written.
        Vector3 point = {-1, -1, -1}, remain = {-1, -1, -1};
        EXPECT_EQ(bgPortalStep(&c.from, &c.delta, c.room, c.prev, c.unbounded, &point, &remain), c.result) << c.what;
        // An unchanged room number means that no portal was crossed. This covers room 251 too,
        // which the graph does not hold and which comes back as it went in.
        if (c.result == c.room) {
            EXPECT_EQ(point.x, -1.0f) << "nothing written: " << c.what;
        } else if (!c.unbounded) {
            // The expected plane is the next multiple of 10 in the direction of travel: from 5
            // going up it is 10, from 15 going up 20, from 15 going down 10.
            EXPECT_FLOAT_EQ(point.x, c.delta.x > 0 ? std::ceil(c.from.x / 10) * 10 : std::floor(c.from.x / 10) * 10)
                << c.what;
            // Point and remainder must add up to the segment's end, since a walker goes on from
            // the point with the remainder as its next delta. From 5 by 10 the point is 10 and 5
            // remains.
            EXPECT_FLOAT_EQ(point.x + remain.x, c.from.x + c.delta.x) << c.what;
        }
    }
}

TEST_F(BgQuery, TwoPortalsAtOneDistanceTheLaterWins) {
    datakit::BgLevelDesc level = bgTestRowLevel(3);
    // A second portal from room 1, in the same plane as portal 1 and overlapping it, into room 3.
    datakit::BgPortalDesc p = level.portals[0];
    // The copy keeps roomA = 1, so room 1 now has two ways out at x = 10, one into room 2 and one
    // into room 3.
    p.roomB = 3;
    level.portals.push_back(p);
    // Room portal lists hold numbers counted from 1. Three rooms in a row have portals 1 and 2, so
    // the one just appended is 3, and both rooms it joins must list it.
    level.rooms[0].portals.push_back(3);
    level.rooms[2].portals.push_back(3);
    load(level);
    const Vector3 from = {5, 2, 5}, delta = {10, 0, 0};
    // Room 1 lists portals 1 and 3, both met at x = 10. An equal distance replaces the earlier
    // find, hence room 3. The call also shows that both output pointers may be null.
    EXPECT_EQ(bgPortalStep(&from, &delta, 1, 0, 0, nullptr, nullptr), 3);
}

// Three walkers are held to one another: the end room, the question whether room 3 is touched on
// the way, and the readiness check, which also reports the last room it reached.
TEST_F(BgQuery, TrackersFollowTheSegmentThroughTheRooms) {
    load(bgTestRowLevel());
    const Vector3 from = {5, 2, 5};
    struct Case {
        Vector3 delta;
        i32 end;
        i32 onRoom3;
    };
    // The last case drifts in z. At x = 10 a third of the way is done and z is 6.67, inside the
    // opening's 3..7; at x = 20 half is done and z is 7.5, outside it, so the walk stops in room
    // 2.
    const Case cases[] = {
        {{30, 0, 0}, 4, 1},
        {{12, 0, 0}, 2, 0},
        {{22, 0.5f, 0}, 3, 1},
        {{25, 0.5f, 0}, 4, 1},  // ends on portal 3's plane: enters room 4
        {{30, 0, 5}, 2, 0},     // passes beside portal 2's opening: stays in room 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bgFindRoomAlongSegment(&from, 1, &c.delta, 0), c.end) << c.delta.x;
        EXPECT_EQ(bgIsRoomOnSegment(&from, 1, &c.delta, 0, 3), c.onRoom3) << c.delta.x;
        i32 last = 0;
        EXPECT_EQ(bgSegmentRoomsReady(&from, 1, &c.delta, 0, &last), 1);
        EXPECT_EQ(last, c.end);
    }
    const Vector3 d = {30, 0, 0};
    // Room 0 means no room: the walk has no portals to start from and returns 0.
    EXPECT_EQ(bgFindRoomAlongSegment(&from, 0, &d, 0), 0);
}

// Three rooms whose portals lie in one plane and lead round in a circle: every step crosses
// at distance 0, so only the walkers' step limits end the walk.
TEST_F(BgQuery, CyclicPortalDataEndsTheWalkers) {
    datakit::BgLevelDesc level = bgTestRowLevel(3);
    // The row's own portals must go, from the level and from the rooms' lists, or the numbers
    // pushed below would not match the new portals.
    level.portals.clear();
    for (auto& r : level.rooms) r.portals.clear();
    for (int i = 0; i < 3; ++i) {
        datakit::BgPortalDesc p;
        p.roomA = i + 1;
        // The portals lead 1 to 2, 2 to 3 and 3 to 1. All face +x at x = 10, so after the first
        // crossing the next portal is always met at once, with 5 units of the delta still left.
        p.roomB = (i + 1) % 3 + 1;
        p.normal = {1, 0, 0};
        p.verts = {{10, 1, 3}, {10, 1, 7}, {10, 3, 7}, {10, 3, 3}};
        level.portals.push_back(p);
        level.rooms[static_cast<size_t>(i)].portals.push_back(i + 1);
        level.rooms[static_cast<size_t>((i + 1) % 3)].portals.push_back(i + 1);
    }
    load(level);
    const Vector3 from = {5, 2, 5}, delta = {10, 0, 0};
    const i32 room = bgFindRoomAlongSegment(&from, 1, &delta, 0);
    // Where the walk stops depends on how many steps the limit allows, so only a valid room number
    // is asked for, not a certain one.
    EXPECT_GE(room, 1);
    EXPECT_LE(room, 3);
    i32 end = -1;
    Vector3 point, normal;
    bgRayCastWorld(1, &from, &delta, 1, &point, &normal, &end, nullptr, 0);
    EXPECT_GE(end, 1);
    EXPECT_LE(end, 3);
}

// The rooms' own collision polygons stop rays: walls, floors and ceilings, not the openings.
TEST_F(BgQuery, RayWalkerHitsTheFirstWallAndEndsInItsRoom) {
    load(bgTestRowLevel());
    const Vector3 from = {5, 2, 5};
    struct Case {
        const char* what;
        i32 room;
        Vector3 delta;
        i32 unbounded;
        bool hit;
        Vector3 point, normal;
        i32 end;
    };
    // In the case beside the opening, x = 10 is reached at a quarter of the delta with z = 6.25,
    // which passes. At x = 20 three quarters are done and z is 8.75, beyond the opening's 7, so
    // room 2's wall stops the ray there. A hit at the full length of the delta does not count,
    // which is why a delta of 5 to the wall at z = 10 reports none.
    const Case cases[] = {
        {"through every opening, short of the far wall", 1, {30, 0, 0}, 0, false, {}, {}, 4},
        {"into room 2", 1, {8, 0, 0}, 0, false, {}, {}, 2},
        {"unbounded: room 4's far wall", 1, {1, 0, 0}, 1, true, {40, 2, 5}, {-1, 0, 0}, 4},
        {"ends exactly on the side wall: not below the limit", 1, {0, 0, 5}, 0, false, {}, {}, 1},
        {"through the side wall", 1, {0, 0, 6}, 0, true, {5, 2, 10}, {0, 0, -1}, 1},
        {"down to the floor", 1, {0, -5, 0}, 0, true, {5, 0, 5}, {0, 1, 0}, 1},
        {"beside room 2's far opening", 1, {20, 0, 5}, 0, true, {20, 2, 8.75f}, {-1, 0, 0}, 2},
        {"no room", 0, {30, 0, 0}, 0, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        i32 end = -1;
        Vector3 point = {-1, -1, -1}, normal = {-1, -1, -1};
        void* face = reinterpret_cast<void*>(1);
        PropRecord* got = bgRayCastWorld(c.room, &from, &c.delta, c.unbounded, &point, &normal, &end, &face, 0);
        // The end room is written whether or not something was hit, and is 0 when the walk starts
        // in no room.
        EXPECT_EQ(end, c.end) << c.what;
        ASSERT_EQ(got != nullptr, c.hit) << c.what;
        if (!c.hit) {
            EXPECT_EQ(point.x, -1.0f) << "nothing written without a hit: " << c.what;
            continue;
        }
        // A wall hit is reported as the prop of the room that owns the wall, here the room in
        // which the walk ended.
        EXPECT_EQ(got, bgRoomGetProp(c.end)) << c.what;
        EXPECT_NEAR(point.x, c.point.x, 1e-3f) << c.what;
        EXPECT_NEAR(point.y, c.point.y, 1e-3f) << c.what;
        EXPECT_NEAR(point.z, c.point.z, 1e-3f) << c.what;
        // Only magnitudes are compared, so this fixes the axis of the normal and not which way it
        // points.
        EXPECT_NEAR(std::fabs(normal.x), std::fabs(c.normal.x), 1e-3f) << c.what;
        EXPECT_NEAR(std::fabs(normal.y), std::fabs(c.normal.y), 1e-3f) << c.what;
        EXPECT_NEAR(std::fabs(normal.z), std::fabs(c.normal.z), 1e-3f) << c.what;
    }
    // The object walker finds no characters or objects in the rooms.
    i32 end = -1;
    const Vector3 far = {30, 0, 0};
    EXPECT_EQ(bgRayCastObjects(1, &from, &far, 0, nullptr, nullptr, &end, 0, 0, 0), nullptr);
    EXPECT_EQ(end, 4);
    // A delta of zero length writes nothing at all.
    end = -7;
    // Unlike a miss, which still reports its end room, a zero delta returns before the end room is
    // written, so the -7 must survive.
    const Vector3 zero = {0, 0, 0};
    EXPECT_EQ(bgRayCastWorld(1, &from, &zero, 0, nullptr, nullptr, &end, nullptr, 0), nullptr);
    EXPECT_EQ(end, -7);
}

// Each room's test commits its own nearest hit: the records the walk leaves must be those of
// the hit it returns, also when a room tested later meets something farther. Room 1's model
// carries a block (material type 7) beyond the portal, inside room 2's space; room 2's far wall
// lies behind it.
TEST_F(BgQuery, RayWalkersLeaveTheRecordsOfTheHitTheyReturn) {
    datakit::BgLevelDesc level = bgTestRowLevel(2);
    // The row level has one material, index 0 with type 0. The added one is index 1, and its type
    // 7 tells a hit on the block from a hit on a wall.
    level.materials.push_back({0, 0, 7});
    datakit::BgRoomDesc block = datakit::bgBoxRoom({12, 1.5f, 4}, {13, 2.5f, 6}, 1, 1);
    block.model.parts[0].floors.clear();
    block.model.parts[0].walls.clear();
    // Appended to room 1's model, the block becomes part 1 and belongs to room 1's prop, although
    // it stands at x 12..13, past the portal at x = 10.
    level.rooms[0].model.parts.push_back(block.model.parts[0]);
    load(level);
    const PropRecord* room1 = bgRoomGetProp(1);
    const PropRecord* room2 = bgRoomGetProp(2);
    ASSERT_NE(room1, nullptr);
    ASSERT_NE(room2, nullptr);
    struct Case {
        const char* what;
        Vector3 from, delta;
        i32 unbounded;
        const PropRecord* winner;
        f32 x;
        i32 part;
        u32 materialType;
    };
    // The expected x on the block is 13, its far side, not 12, where the ray enters it. At z = 3.5
    // the ray still fits the opening, which starts at 3, but passes the block, which starts at 4,
    // and so reaches room 2's wall at x = 20.
    const Case cases[] = {
        {"room 1's block beyond the portal, room 2's wall behind it", {5, 2, 5}, {30, 0, 0}, 0, room1, 13, 1, 7},
        {"the same, unbounded", {5, 2, 5}, {1, 0, 0}, 1, room1, 13, 1, 7},
        {"beside the block: room 2's wall", {5, 2, 3.5f}, {30, 0, 0}, 0, room2, 20, 0, 0},
    };
    for (const Case& c : cases) {
        // Mode 0 runs the world walker and mode 1 the object walker; both must leave the same
        // records.
        for (i32 mode = 0; mode < 2; ++mode) {
            ModelHitRecord blank;
            std::memset(&blank, 0, sizeof blank);
            // The last hit outlives a call, so it is blanked before each cast. Otherwise a record
            // left by the case before could satisfy the checks below.
            obSaveLastHit(&blank);
            Vector3 point = {0, 0, 0};
            const PropRecord* got =
                mode == 0 ? bgRayCastWorld(1, &c.from, &c.delta, c.unbounded, &point, nullptr, nullptr, nullptr, 0)
                          : bgRayCastObjects(1, &c.from, &c.delta, c.unbounded, &point, nullptr, nullptr, 0, 0, 0);
            ASSERT_EQ(got, c.winner) << c.what << ", mode " << mode;
            EXPECT_NEAR(point.x, c.x, 1e-3f) << c.what << ", mode " << mode;
            ModelHitRecord last;
            obGetLastHit(&last);
            EXPECT_EQ(last.instance.get(), c.winner->model.get()) << c.what << ", mode " << mode;
            EXPECT_EQ(last.part, c.part) << c.what << ", mode " << mode;
            EXPECT_EQ(last.materialType, c.materialType) << c.what << ", mode " << mode;
        }
    }
}

TEST_F(BgQuery, BoxQueriesCountTouchingAndClearTheirMarks) {
    load(bgTestRowLevel());
    struct Case {
        f32 box[6];
        i32 max;
        std::vector<i32> rooms;
    };
    // Boxes are min x, y, z and then max x, y, z. The first is flat at x = 10, the wall shared by
    // rooms 1 and 2, and touching counts for both. With a max of 1 the list is cut short.
    const Case cases[] = {
        {{10, 1, 4, 10, 2, 5}, 8, {1, 2}},
        {{10, 1, 4, 10, 2, 5}, 1, {1}},
        {{40, 2, 5, 41, 3, 6}, 8, {4}},
        {{41, 2, 5, 42, 3, 6}, 8, {}},
        {{-100, -100, -100, 100, 100, 100}, 8, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        i32 out[8] = {};
        const i32 n = bgQueryRoomsInBox(0, c.box, out, c.max);
        EXPECT_EQ(std::vector<i32>(out, out + n), c.rooms) << c.box[0];
        // The visit mark is a flag on the shared room records, so a query must take it off again,
        // also when max cuts its list short.
        for (i32 r = 1; r <= 4; ++r) EXPECT_EQ(bgRoomGet(r)->flags & ROOM_FLAG_VISIT, 0) << r;
    }
    const f32 all[6] = {-100, -100, -100, 100, 100, 100};
    EXPECT_EQ(bgCountRoomsInBox(0, all), 4);
    // One byte for each room with no entry for room 0: index 0 stands for room 1, so a box at x
    // 31..32 sets index 3.
    u8 flags[4];
    const f32 one[6] = {31, 2, 5, 32, 3, 6};
    bgRoomsOverlapBox(flags, one);
    EXPECT_EQ(std::vector<u8>(flags, flags + 4), (std::vector<u8>{0, 0, 0, 1}));
    // High above room 2: its box reaches down to it.
    i32 out[8];
    const f32 above[6] = {14, 50, 4, 15, 51, 5};
    ASSERT_EQ(bgFindRoomsBelowBox(0, above, out, 8), 1);
    EXPECT_EQ(out[0], 2);
    const Vector3 p = {15, 3, 5};
    EXPECT_EQ(bgFindRoomsAtPoint(&p, out, 8), 1);
    // The point is in room 1, but with a radius of 1 it reaches x = 10.5, past the wall at 10, so
    // room 2 is found as well.
    const Vector3 edge = {9.5f, 3, 5};
    EXPECT_EQ(bgFindRoomsNearPoint(&edge, 1.0f, out, 8), 2);
}

// The column look-up answers what the room tree answers (rooms whose box A meets the box run
// down without limit and whose box C reaches up to its top), in ascending order, for boxes inside
// one cell, across cell edges, over the whole level and outside it.
TEST_F(BgQuery, RoomsBelowABoxMatchTheRoomTree) {
    load(bgTestRowLevel());
    const auto reference = [](const f32 box[6], i32 max) {
        f32 down[6];
        std::memcpy(down, box, sizeof down);
        down[1] = -FLT_MAX;
        i32 rooms[BG_MAX_ROOMS];
        // The search is given space for every room, because cutting the list here would drop rooms
        // in tree order, before the filter and the sort.
        const i32 n = bgFindRoomsInBox(down, rooms, BG_MAX_ROOMS);
        std::vector<i32> kept;
        for (i32 i = 0; i < n; ++i) {
            const f32* c = bgRoomGet(rooms[i])->boxC;
            // Box C must overlap in x and z, and its floor must be no higher than the box's top,
            // c[1] <= box[4]. Equality passes, in line with touching boxes.
            if (c[0] <= box[3] && c[3] >= box[0] && c[2] <= box[5] && c[5] >= box[2] && c[1] <= box[4])
                kept.push_back(rooms[i]);
        }
        std::sort(kept.begin(), kept.end());
        // The cut comes after the sort, so a small max keeps the lowest room numbers, as the
        // column look-up does.
        if (static_cast<i32>(kept.size()) > max) kept.resize(max);
        return kept;
    };
    i32 checked = 0;
    // A step of 0.625 is exact in binary, so from -5 the samples land precisely on the walls at 0,
    // 10, 20, 30 and 40. The three heights give a box under all floors, one within the rooms and
    // one above them.
    for (f32 x = -5.0f; x <= 45.0f; x += 0.625f)
        for (f32 w : {0.0f, 0.2f, 3.0f, 12.0f})
            for (f32 y : {-50.0f, 2.0f, 50.0f}) {
                const f32 box[6] = {x, y, 5.0f - w, x + w, y + 1.0f, 5.0f + w};
                for (i32 max : {1, 8}) {
                    i32 out[8] = {};
                    const i32 n = bgFindRoomsBelowBox(0, box, out, max);
                    ASSERT_EQ(std::vector<i32>(out, out + n), reference(box, max)) << x << " " << w << " " << y;
                    ++checked;
                }
            }
    EXPECT_GT(checked, 0);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // NaN bounds must give no rooms.
    const f32 bad[6] = {nan, 2, 5, nan, 3, 6};
    i32 out[8];
    EXPECT_EQ(bgFindRoomsBelowBox(0, bad, out, 8), 0);
    // The widest finite extent must still list all four rooms, in order.
    const f32 wide[6] = {-FLT_MAX, 0, -FLT_MAX, FLT_MAX, 100, FLT_MAX};
    EXPECT_EQ(std::vector<i32>(out, out + bgFindRoomsBelowBox(0, wide, out, 8)), (std::vector<i32>{1, 2, 3, 4}));
}

TEST_F(BgQuery, FloodThroughPortalsThatOverlapTheBox) {
    load(bgTestRowLevel());
    struct Case {
        i32 room;
        f32 box[6];
        std::vector<i32> rooms;
    };
    // The start room comes first and its neighbours follow in the order the flood meets them, so
    // from room 2 the answer is 2, 1, 3 and not a sorted list. A box at x 5..6 touches no portal
    // and stays in room 1. With start room 0 the rooms come from the box itself.
    const Case cases[] = {
        {1, {9, 1, 4, 11, 2, 5}, {1, 2}},
        {1, {5, 1, 4, 6, 2, 5}, {1}},
        {2, {9, 1, 4, 21, 2, 5}, {2, 1, 3}},
        {0, {9, 1, 4, 11, 2, 5}, {1, 2}},
    };
    for (const Case& c : cases) {
        i32 out[8];
        i32 n = bgFindRoomsInBoxC(c.room, c.box, out, 8);
        EXPECT_EQ(std::vector<i32>(out, out + n), c.rooms) << c.room;
        // The second variant must agree with the first in both rooms and order for these boxes.
        n = bgFindRoomsInBoxD(c.room, c.box, out, 8);
        EXPECT_EQ(std::vector<i32>(out, out + n), c.rooms) << c.room;
    }
}

TEST_F(BgQuery, SweepFindsNothingWithoutObjectGeometry) {
    load(bgTestRowLevel());
    // The sphere's path runs from x = 5 to 25 through the middle of two openings. With radius 0.5
    // it covers y 1.5..2.5 and z 4.5..5.5, clear of their edges.
    const Vector3 from = {5, 2, 5}, delta = {20, 0, 0};
    u32 hit[8] = {};
    EXPECT_EQ(bgSweepSphere(0, &from, &delta, 0.5f, 0, hit, 0, 0, 0), 0);
    EXPECT_EQ(bgRoomZone(2), 0);
}

}  // namespace
