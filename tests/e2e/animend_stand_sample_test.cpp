// The last two floor queries of a placement asked as one (the room of the eyes, then the floor
// under the feet in that room) on the sample level, and the placement that takes them so against
// the plain queries one by one: on the pad path, for the character the rescue looks at, and for
// the others.
#include "boss/flow_fixture.h"
#include "e2e/placement_compare.h"
#include "e2e/sample_run.h"
#include "world/flooredges.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "enemy/aichr.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/pad.h"
#include "world/route.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class AnimEndStandSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
        runFrames(40);
    }
};

// Floor corners and edge middles a little above, pads, the objects with floors, random points
// in and around the level and a few far outside it.
std::vector<std::array<f32, 3>> standPoints() {
    std::vector<std::array<f32, 3>> points;
    forEachFloorEdge([&](const FloorVertex& a, const FloorVertex& b) {
        points.push_back({a.x, a.y, a.z});
        points.push_back({(a.x + b.x) * 0.5f, a.y + 0.3f, (a.z + b.z) * 0.5f});
    });
    for (i32 i = 0; i < padGetCount(); ++i) {
        const PadRecord& p = g_pads.main[i];
        points.push_back({p.x, p.y, p.z});
        points.push_back({p.x - 0.1f, p.y + 0.4f, p.z + 0.1f});
    }
    for (i32 i = 0; i < propCount(); ++i) {
        const PropRecord* p = propGetByIndex(i);
        if (!p || p->floorPolyCount <= 0) continue;
        for (f32 d : {0.0f, 0.2f, -0.4f})
            points.push_back({p->position[0] + d, p->position[1] + 0.3f, p->position[2] + d * 0.5f});
    }
    u32 seed = 70;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    for (i32 i = 0; i < 500; ++i) points.push_back({rnd(-3, 60), rnd(-2, 6), rnd(-3, 30)});
    // Far outside the level, and far below and above it, where no room lies within the rescue's
    // reach of the feet.
    points.push_back({500.0f, 0.0f, -400.0f});
    for (f32 x : {2.0f, 12.0f, 31.0f, 47.0f}) {
        points.push_back({x, -200.0f, 8.0f});
        points.push_back({x, 300.0f, 21.0f});
    }
    return points;
}

TEST_F(AnimEndStandSample, TheStandIsTheRoomOfTheEyesThenTheFloorInThatRoom) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    i32 stands = 0, floors = 0, onObjects = 0, rooms = 0;
    for (const auto& at : standPoints()) {
        for (f32 eyeAbove : {1.6f, 0.0f, 2.5f}) {
            for (f32 feetUp : {0.69f, 0.0f, -1.0f, inf}) {
                SCOPED_TRACE(::testing::Message() << at[0] << " " << at[1] << " " << at[2] << " eyes +" << eyeAbove
                                                  << " feet +" << feetUp);
                FloorSpot one, two;
                ASSERT_TRUE(floorSpotBegin(&one, at[0], at[2], 0.1f));
                ASSERT_TRUE(floorSpotBegin(&two, at[0], at[2], 0.1f));
                // A drop first in one of them, so that the stand meets gathered and fresh rooms.
                if (stands % 2) floorSpotGetHeight(&one, at[1], ROUTE_BODY_HEIGHT, nullptr, nullptr);
                const f32 eye = at[1] + eyeAbove, feet = at[1] + feetUp;
                f32 h = 0.0f;
                void* face = &one;
                PropRecord* owner = reinterpret_cast<PropRecord*>(&one);
                const i32 room = floorSpotStand(&one, eye, 0.1f, 0.1f, feet, &h, &face, &owner);
                const i32 best = floorLastRoom();
                const f32 found = floorLastFoundHeight();

                const i32 room2 = floorSpotFindRoom(&two, eye, 0.1f, 0.1f);
                void* face2 = &two;
                PropRecord* owner2 = reinterpret_cast<PropRecord*>(&two);
                const f32 h2 = floorSpotRoomHeightOwner(&two, room2, feet, &face2, &owner2);
                ASSERT_EQ(room, room2);
                ASSERT_EQ(std::memcmp(&h, &h2, 4), 0) << h << " " << h2;
                ASSERT_EQ(face, face2);
                ASSERT_EQ(owner, owner2);
                ASSERT_EQ(best, floorLastRoom());
                ASSERT_EQ(std::memcmp(&found, &(const f32&)floorLastFoundHeight(), 4), 0);

                // And the plain queries.
                const Vector3 eyeAt = {at[0], eye, at[2]}, feetAt = {at[0], feet, at[2]};
                ASSERT_EQ(room, floorFindRoom(&eyeAt, 0.1f, 0.1f));
                void* face3 = nullptr;
                PropRecord* owner3 = nullptr;
                const f32 h3 = floorRoomHeightOwner(room, &feetAt, 0.0f, &face3, &owner3, 0);
                ASSERT_EQ(std::memcmp(&h, &h3, 4), 0) << h << " " << h3;
                ASSERT_EQ(face, face3);
                ASSERT_EQ(owner, owner3);
                ASSERT_EQ(best, floorLastRoom());
                ++stands;
                rooms += room > 0;
                floors += face != nullptr;
                onObjects += owner != nullptr;
            }
        }
    }
    EXPECT_GT(stands, 5000);
    EXPECT_GT(rooms, stands / 3);
    EXPECT_GT(floors, stands / 4);
    EXPECT_GT(onObjects, 0) << "some feet stand on an object's floor";
}

// The placement keeps every byte of the records as the plain queries leave them on the pad path
// (the room of the eyes walked from the pad), for the character the rescue looks at this frame
// (put back on its pad when it is placed outside the level) and for the others.
TEST_F(AnimEndStandSample, ThePlacementOnThePadPathAndUnderTheRescueIsThePlainPlacement) {
    std::vector<PropRecord*> people;
    for (i32 i = 0; i < chrRecordCount(); ++i)
        if (PropRecord* o = chrRecords()[i].obj.get()) people.push_back(o);
    ASSERT_GE(people.size(), 2u);
    const std::vector<std::array<f32, 3>> points = standPoints();
    const i32 rotating = aiRotatingSlot();
    i32 placed = 0, onPadPath = 0, rescued = 0;
    for (size_t n = 0; n < points.size() * 3; ++n) {
        PropRecord* o = people[n % people.size()];
        ChrRecord* chr = chrRecordOf(o);
        ASSERT_NE(chr, nullptr);
        const auto& at = points[n % points.size()];
        const i32 mode = static_cast<i32>((n / points.size()) % 3);  // 0 plain, 1 pad path, 2 rescue's
        SCOPED_TRACE(::testing::Message() << "character " << chr->slot << " mode " << mode << " at " << at[0] << " "
                                          << at[1] << " " << at[2]);
        const u32 flags3 = chr->flags3;
        chr->flags3 = mode == 1 ? flags3 | 1 : flags3 & ~1u;
        aiSetRotatingSlot(mode == 2 ? chr->slot : -1);
        PlacementSeen seen;
        expectPlacementAsPlain(o, chr, at, &seen);
        ASSERT_FALSE(HasFatalFailure());
        ++placed;
        onPadPath += mode == 1 && seen.pad >= 0;
        rescued += seen.rescued;
        chr->flags3 = flags3;
    }
    aiSetRotatingSlot(rotating);
    EXPECT_GT(placed, 1500);
    EXPECT_GT(onPadPath, placed / 6);
    EXPECT_GT(rescued, 0) << "the point outside the level sends the rescue's character back to its pad";
}

}  // namespace
