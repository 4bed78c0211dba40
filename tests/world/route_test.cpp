// Route streams, the pad route stream, the smoothing follower and dropping route points to
// the floor (the kit's row of rooms).
#include "world/movetest.h"

#include "datakit/pad.h"
#include "world/pad.h"
#include "world/route.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The context is an i32 count of the points left. x and pad both take the count before it is
// lowered, so a start of 2 yields pads 2 and 1; at 0 the output is left untouched.
i32 countingNext(void* context, RoutePoint* out) {
    i32& left = *static_cast<i32*>(context);
    if (left <= 0) return 0;
    *out = RoutePoint{static_cast<f32>(left), 0, 0, left, 0.5f};
    --left;
    return 1;
}

TEST(RouteStream, PeekThenNextYieldsTheSamePointOnce) {
    i32 left = 2;
    RouteStream s;
    routeStreamInit(&s, countingNext, &left);
    RoutePoint a, b;
    ASSERT_EQ(routeStreamPeek(&s, &a), 1);
    ASSERT_EQ(routeStreamPeek(&s, &b), 1);
    EXPECT_EQ(a.pad, 2);
    EXPECT_EQ(b.pad, 2) << "a second peek fetches nothing new";
    ASSERT_EQ(routeStreamNext(&s, &b), 1);
    EXPECT_EQ(b.pad, 2);
    ASSERT_EQ(routeStreamNext(&s, &b), 1);
    EXPECT_EQ(b.pad, 1);
    EXPECT_EQ(routeStreamNext(&s, &b), 0);
    EXPECT_EQ(routeStreamPeek(&s, &b), 0);
    RouteStream none;
    routeStreamInit(&none, nullptr, nullptr);
    EXPECT_EQ(routeStreamNext(&none, &b), 0);
}

using RouteFloor = BgFixture;

TEST_F(RouteFloor, DropFindsFloorsBelowAndUpTo18Above) {
    load(bgTestRowLevel());
    struct Case {
        const char* what;
        f32 y;
        i32 found;
        f32 height;
    };
    // The floor here is at 0 and y is the height of the point itself, so -0.7 puts the floor 0.7
    // above it. Where nothing is found the expected height is y again, as a miss must not write to
    // the point.
    const Case cases[] = {
        {"a floor 1 below", 1.0f, 1, 0.0f},
        {"a floor 0.7 above", -0.7f, 1, 0.0f},
        {"a floor at the point", 0.0f, 1, 0.0f},
        {"a floor exactly 1.8 above: not below the probe", -1.8f, 0, -1.8f},
        {"a floor 1.9 above: beyond the probe, the point unchanged", -1.9f, 0, -1.9f},
    };
    for (const Case& c : cases) {
        f32 p[3] = {5, c.y, 5};
        EXPECT_EQ(routeDropToFloor(p), c.found) << c.what;
        EXPECT_EQ(p[1], c.height) << c.what;
    }
}

// A stream over a fixed list of points; at its end it writes pad -1 and answers 0, as the pad
// route stream does at the end of a route, unless told to write nothing.
struct ListStream {
    std::vector<RoutePoint> points;
    bool writeEnd = true;
    size_t at = 0;
    // Counts the call that answers the end as well, so 0 means the stream was not asked at all.
    i32 fetched = 0;
    static i32 next(void* context, RoutePoint* out) {
        ListStream& s = *static_cast<ListStream*>(context);
        ++s.fetched;
        if (s.at >= s.points.size()) {
            if (s.writeEnd) out->pad = -1;
            return 0;
        }
        *out = s.points[s.at++];
        return 1;
    }
};

datakit::PadDesc padAt(int id, float x, float z) {
    datakit::PadDesc p;
    p.id = id;
    p.x = x;
    p.y = 1;
    p.z = z;
    return p;  // size 1.0
}

// Pads in rooms 2 and 3 (floors at 1): 1001 (12, 2), 1002 (18, 2), 1003 (18, 8), joined in that
// order, and 1004 (24, 2) beyond 1002.
class Follow : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        g_gameRunningLevel = 0;
        loadLevel(bgTestRowLevel());
    }
    void TearDown() override {
        padLoadImage(nullptr, 0, 0);
        MoveFixture::TearDown();
    }
    // word12 goes only into the link between 1001 and 1002; the other two links hold 0. The
    // function returns void because ASSERT_EQ leaves the function it stands in by a plain return.
    void loadPads(u32 word12 = 0) {
        datakit::PadFileDesc f;
        f.main = {padAt(1001, 12, 2), padAt(1002, 18, 2), padAt(1003, 18, 8), padAt(1004, 24, 2)};
        f.links = {{word12, 1001, 1002}, {0, 1002, 1003}, {0, 1002, 1004}};
        const std::vector<uint8_t> b = datakit::writePadFile(f);
        ASSERT_EQ(padLoadImage(b.data(), static_cast<i32>(b.size()), 0), 1);
        padBuildLevel();
    }
    // The point's pad is the number found for the id, not the id itself, so tests compare it with
    // padFindIndexById. The id must be one that loadPads wrote, as the record is read without a
    // check.
    static RoutePoint padPoint(i32 id) {
        const PadRecord* p = padFindById(id);
        return RoutePoint{p->x, p->y, p->z, padFindIndexById(id), padGetSize(p)};
    }
    // A follower of radius 0.3 over a list of route points.
    RouteFollow* start(std::vector<RoutePoint> points, Vector3 from, i32 currentPad, Vector3 to, i32 number,
                       bool writeEnd = true) {
        // The stream is given the address of pads_ and the follower that of source_, so all three
        // are members and outlive this call. Assigning a new ListStream also puts at and fetched
        // back to 0.
        pads_ = ListStream{std::move(points), writeEnd};
        routeStreamInit(&source_, ListStream::next, &pads_);
        routeFollowInit(&follow_, 0.3f, &from, currentPad, &to, number, &source_);
        return &follow_;
    }
    // Collects points until the follower answers 0; what that last call wrote is not kept. The
    // limit keeps a follower that never ends from hanging the test.
    static std::vector<RoutePoint> drain(RouteFollow* f, i32 max = 10) {
        std::vector<RoutePoint> out;
        RoutePoint p;
        while (static_cast<i32>(out.size()) < max && routeFollowNext(f, &p)) out.push_back(p);
        return out;
    }
    ListStream pads_;
    RouteStream source_;
    RouteFollow follow_;
};

TEST_F(Follow, CloseTargetsInTheOpenAreReachedDirectly) {
    loadPads();
    struct Case {
        const char* what;
        Vector3 from, to;
        bool direct;
    };
    // The first two rows bracket the distance limit between 1.4 and 1.6. The third is nearer than
    // the first, so only the wall can be what refuses it.
    const Case cases[] = {
        {"1.4 away in the open", {12, 1, 5}, {13.4f, 1, 5}, true},
        {"1.6 away", {12, 1, 5}, {13.6f, 1, 5}, false},
        {"1.2 away behind a wall", {9.4f, 0, 1}, {10.6f, 0, 1}, false},
    };
    for (const Case& k : cases) {
        const std::vector<RoutePoint> out = drain(start({padPoint(1002)}, k.from, -1, k.to, 77));
        EXPECT_EQ(pads_.fetched > 0, !k.direct) << k.what;
        ASSERT_FALSE(out.empty()) << k.what;
        if (k.direct) {
            ASSERT_EQ(out.size(), 1u) << k.what;
            EXPECT_EQ(out[0].pad, 77) << k.what;
            EXPECT_EQ(out[0].x, k.to.x) << k.what;
            EXPECT_EQ(out[0].size, ROUTE_POINT_SIZE) << k.what;
        } else {
            EXPECT_EQ(out.back().x, k.to.x) << k.what;
        }
    }
}

TEST_F(Follow, CornersAreCutInsideThePadsSize) {
    loadPads();
    const std::vector<RoutePoint> out =
        drain(start({padPoint(1002), padPoint(1003)}, {12, 1, 2}, padFindIndexById(1001), {18, 1, 8.5f}, 5));
    ASSERT_EQ(out.size(), 3u);
    // 1002 moves 0.7 (its size less the radius) towards the line from the start to 1003.
    EXPECT_NEAR(out[0].x, 18.0f - 0.7f / std::sqrt(2.0f), 1e-4f);
    // The line from (12, 2) to (18, 8) runs at 45 degrees and passes 4.24 from 1002, so the point
    // uses its whole 0.7. That is 0.495 on each axis, giving about (17.505, 2.495).
    EXPECT_NEAR(out[0].z, 2.0f + 0.7f / std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(out[0].y, 1.0f);
    EXPECT_EQ(out[0].pad, padFindIndexById(1002));
    EXPECT_EQ(out[1].pad, padFindIndexById(1003));
    // The line from there to the target passes close by 1003: a short move, within the cut.
    const f32 moved = std::hypot(out[1].x - 18.0f, out[1].z - 8.0f);
    // From (17.505, 2.495) to the target (18, 8.5) the line is at x 17.96 when z is 8, so 1003 has
    // only about 0.04 to move.
    EXPECT_GT(moved, 0.0f);
    EXPECT_LT(moved, 0.7f);
    // ListStream writes pad -1 when it runs out, and that replaces the 5 handed to start.
    EXPECT_EQ(out[2].pad, -1) << "the target takes the number of the fetch that ended the route";
    EXPECT_EQ(out[2].z, 8.5f);
}

// With a plain link the first point keeps 1001's number but lies at 1002 (x 18), so the leg goes
// straight there. With the slow link it stays near 1001, moved along the link by the size less the
// radius: 12 + 1.0 - 0.3 = 12.7.
TEST_F(Follow, InsideALinkCorridorTheLegRunsStraightUnlessTheLinkIsSlow) {
    struct Case {
        u32 word;
        f32 x;
    };
    for (const Case& k : {Case{0, 18.0f}, Case{PAD_LINK_SLOW, 12.7f}}) {
        loadPads(k.word);
        // Standing between 1001 and 1002 with 1001 still the route's first pad.
        RouteFollow* f = start({padPoint(1001), padPoint(1002)}, {13, 1, 2.3f}, -1, {18, 1, 2}, 9);
        RoutePoint p;
        ASSERT_EQ(routeFollowNext(f, &p), 1);
        EXPECT_NEAR(p.x, k.x, 1e-4f) << k.word;
        EXPECT_NEAR(p.z, 2.0f, 1e-4f) << k.word;
        EXPECT_EQ(p.pad, padFindIndexById(1001));
        EXPECT_EQ(f->door, k.word ? 1u : 0u);
    }
}

TEST_F(Follow, APlainTargetPointEndsTheFollower) {
    loadPads();
    // The stream is told to write nothing at its end, so the number checked after the follower
    // stops comes from the target point and not from an end marker.
    RouteFollow* f = start({padPoint(1002), RoutePoint{18, 1, 8, ROUTE_POINT_TARGET, 0.5f}}, {12, 1, 2}, -1,
                           {18, 1, 8}, 5, false);
    RoutePoint p;
    EXPECT_EQ(routeFollowNext(f, &p), 1);
    EXPECT_EQ(p.pad, padFindIndexById(1002));
    EXPECT_EQ(routeFollowNext(f, &p), 0);
    EXPECT_EQ(p.pad, ROUTE_POINT_TARGET);
    EXPECT_EQ(routeFollowNext(f, &p), 0);
}

TEST_F(Follow, ThePadRouteStreamWalksThePlannedRoute) {
    loadPads();
    const i32 route[] = {padFindIndexById(1001), padFindIndexById(1002), padFindIndexById(1003)};
    // The route is planned on demand from the record's destination; the cursor lowers the
    // steps left of the zone's part as it hands out each pad.
    struct Case {
        const char* what;
        Vector3 at;
        std::vector<i32> ids;
    };
    // 1001 lies at (12, 2). The first case stands 0.5 from it, inside its size of 1.0; the second
    // stands 0.5 off the line to 1002; the third is 3 off that line, so the route starts by
    // returning to 1001.
    const Case cases[] = {
        {"on its pad", {12.5f, 1, 2}, {1002, 1003}},
        {"in the corridor to the next pad", {15, 1, 2.5f}, {1002, 1003}},
        {"away from both: back to the pad first", {15, 1, 5}, {1001, 1002, 1003}},
    };
    for (const Case& k : cases) {
        PropRecord* body = bindChr(1, k.at, 2);
        ChrRecord* chr = moveAttachRecord(body, 1);
        chr->curPad = route[0];
        chr->destPad = route[2];
        PadRouteCursor cursor;
        routeCursorInit(&cursor, body);
        RoutePoint p;
        std::vector<i32> ids;
        while (ids.size() < 10 && padRouteNext(&cursor, &p)) {
            ids.push_back(padGetIdByNumber(p.pad));
            EXPECT_EQ(p.size, 1.0f);
        }
        EXPECT_EQ(ids, k.ids) << k.what;
        EXPECT_EQ(chrGetCurrentPad(body), route[0]) << "the character's own pad word is left as it was";
        EXPECT_EQ(*chrRouteCounter(body), 0) << k.what;
        EXPECT_EQ(chr->crossStepsLeft, 0) << k.what;
    }
}

}  // namespace
