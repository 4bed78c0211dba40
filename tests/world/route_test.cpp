// Route streams and dropping route points to the floor (the kit's row of rooms).
#include "bg/bgtest.h"

#include "world/route.h"

namespace {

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
    const Case cases[] = {
        {"a floor 1 below", 1.0f, 1, 0.0f},
        {"a floor 0.7 above", -0.7f, 1, 0.0f},
        {"a floor at the point", 0.0f, 1, 0.0f},
        {"a floor 1.9 above: beyond the probe, the point unchanged", -1.9f, 0, -1.9f},
    };
    for (const Case& c : cases) {
        f32 p[3] = {5, c.y, 5};
        EXPECT_EQ(routeDropToFloor(p), c.found) << c.what;
        EXPECT_EQ(p[1], c.height) << c.what;
    }
}

}  // namespace
