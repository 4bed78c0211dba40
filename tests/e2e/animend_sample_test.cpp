// The placement at an animation's end on the sample level's guard: the axes the animation's
// flags let its root travel move, the root-is-target flag that takes the last root key itself,
// and the guard put on its floor and nearest pad with the root motion started again from there.
#include "boss/flow_fixture.h"
#include "e2e/placement_compare.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "anim/animends.h"
#include "bg/bg.h"
#include "character/chrrecord.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "vm/vmanimcmds.h"
#include "world/floor.h"
#include "world/flooredges.h"
#include "world/pad.h"
#include "world/route.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr i32 WALK = 78;  // the sample's short walk
constexpr u32 MOVES_X = 0x4, MOVES_Y = 0x80000000u;            // low flag word
constexpr u32 MOVES_Z = 0x800, ROOT_IS_TARGET = 0x40000;      // high flag word

class AnimEndSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
        runFrames(40);
        guard = chrRecords()[1].obj.get();
        ASSERT_NE(guard, nullptr);
        ASSERT_GE(animPlay(guard, WALK, 0.0f, 1.0f), 0);
        track = animCurrentTrack(guard);
        ASSERT_NE(track, nullptr);
        const AnimData* data = animGetData(WALK);
        ASSERT_NE(data, nullptr);
        const f32 scale = animGetScale(guard);
        animSampleKey(data, 0, 0, &first, scale);
        animSampleKey(data, 0, data->keyCount - 1, &last, scale);
        const u64 flags = animGetFlags(WALK);
        savedLow = static_cast<u32>(flags), savedHigh = static_cast<u32>(flags >> 32);
    }
    void TearDown() override {
        animSetFlags(WALK, savedLow, savedHigh);
        FlowTest::TearDown();
    }
    PropRecord* guard = nullptr;
    AnimTrack* track = nullptr;
    AnimKey first{}, last{};
    u32 savedLow = 0, savedHigh = 0;
};

TEST_F(AnimEndSample, TheFlagsChooseTheAxesOfTheRootsTravel) {
    const f32 travel[3] = {last.pos[0] - first.pos[0], last.pos[1] - first.pos[1], last.pos[2] - first.pos[2]};
    ASSERT_GT(std::fabs(travel[0]) + std::fabs(travel[2]), 0.1f) << "the walk goes somewhere";
    // An object that is not a character: the guard's record with another type.
    PropRecord thing;
    std::memcpy(static_cast<void*>(&thing), guard, sizeof thing);
    thing.type = 1;
    struct Case {
        u32 low, high;
        bool chr;
        bool x, y, z;
    };
    const Case cases[] = {
        {0, 0, false, false, false, false},
        {MOVES_X, 0, false, true, false, false},
        {MOVES_Y, 0, false, false, true, false},
        {0, MOVES_Z, false, false, false, true},
        {0, 0, true, false, true, false},  // a character follows the root's height always
        {MOVES_X, MOVES_Z, true, true, true, true},
    };
    for (const Case& c : cases) {
        animSetFlags(WALK, c.low, c.high);
        const PropRecord* p = c.chr ? guard : &thing;
        f32 out[3];
        vmAnimEndTarget(p, track, animGetScale(guard), out);
        const bool moves[3] = {c.x, c.y, c.z};
        for (i32 i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(out[i], p->position[i] + (moves[i] ? travel[i] : 0.0f))
                << "axis " << i << " low " << c.low << " high " << c.high << " chr " << c.chr;
    }
    animSetFlags(WALK, MOVES_X, ROOT_IS_TARGET | MOVES_Z);
    f32 out[3];
    vmAnimEndTarget(&thing, track, animGetScale(guard), out);
    for (i32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], last.pos[i]) << "the last root key itself, axis " << i;
}

TEST_F(AnimEndSample, TheGuardStandsOnItsNearestPadAndTheRootStartsAgainThere) {
    animSetFlags(WALK, MOVES_X, MOVES_Z);
    const f32 yaw = guard->yaw;
    f32 target[3];
    vmAnimEndTarget(guard, track, animGetScale(guard), target);
    const i32 nearest = padFindNearest(target, 0.0f);
    ASSERT_GE(nearest, 0);
    vmApplyAnimEnd(guard);
    EXPECT_EQ(chrRecordOf(guard)->curPad, nearest) << "on the pad nearest the walk's end";
    EXPECT_NEAR(guard->position[0], target[0], 0.01f);
    EXPECT_NEAR(guard->position[2], target[2], 0.01f);
    EXPECT_FLOAT_EQ(guard->yaw, yaw) << "the facing is kept";
    for (i32 i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(track->root[i], last.pos[i]) << "root motion starts from the end, axis " << i;
        EXPECT_FLOAT_EQ(track->previousRoot[i], last.pos[i]) << i;
        EXPECT_FLOAT_EQ(track->rootDelta[i], 0.0f) << i;
    }
}

// Points to place things at over the whole level: every floor face's corners and points along
// its edges at the face's height, above it and 1.8 below it, beside every room's sides, every
// pad, the floors of the objects that have them (their middles and a little beside), random
// points in and around the level, one far outside it, and points that are not numbers.
std::vector<std::array<f32, 3>> placementPoints() {
    std::vector<std::array<f32, 3>> points;
    forEachFloorEdge([&](const FloorVertex& a, const FloorVertex& b) {
        points.push_back({a.x, a.y, a.z});
        points.push_back({(a.x + b.x) * 0.5f, a.y + 0.3f, (a.z + b.z) * 0.5f});
        // The drop looks from 1.8 up: a floor exactly there is not below it.
        points.push_back({(a.x * 3 + b.x) * 0.25f, a.y - 1.8f, (a.z * 3 + b.z) * 0.25f});
    });
    // Just outside and inside each room's sides, where the room of the eyes may lie beside the
    // point and the rooms below the eyes' box come from more than one cell of the rooms' grid.
    for (i32 room = 1; room <= bgRoomCount(); ++room) {
        const f32* a = bgRoomGet(room)->boxA;
        for (f32 off : {-0.05f, 0.05f, -0.1f})
            for (f32 t : {0.2f, 0.5f, 0.8f}) {
                const f32 x = a[0] + (a[3] - a[0]) * t, z = a[2] + (a[5] - a[2]) * t, y = a[1] + 0.5f;
                points.push_back({a[0] + off, y, z});
                points.push_back({a[3] - off, y, z});
                points.push_back({x, y, a[2] + off});
                points.push_back({x, y, a[5] - off});
            }
    }
    for (i32 i = 0; i < padGetCount(); ++i) {
        const PadRecord& p = g_pads.main[i];
        points.push_back({p.x, p.y, p.z});
        points.push_back({p.x + 0.1f, p.y + 0.5f, p.z - 0.1f});
    }
    for (i32 i = 0; i < propCount(); ++i) {
        const PropRecord* p = propGetByIndex(i);
        if (!p || p->floorPolyCount <= 0) continue;
        for (f32 d : {0.0f, 0.15f, -0.3f, 0.6f})
            points.push_back({p->position[0] + d, p->position[1] + 0.2f, p->position[2] - d * 0.5f});
    }
    u32 seed = 2026;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    for (i32 i = 0; i < 600; ++i) points.push_back({rnd(-3, 60), rnd(-2, 6), rnd(-3, 30)});
    for (i32 room = 1; room <= bgRoomCount(); ++room)
        for (i32 i = 0; i < 8; ++i) points.push_back({rnd(-3, 60), rnd(-2, 6), rnd(-3, 30)});
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    points.push_back({500.0f, 0.0f, -400.0f});
    points.push_back({nan, 1.0f, 5.0f});
    points.push_back({12.0f, nan, 5.0f});
    points.push_back({12.0f, 1.0f, inf});
    return points;
}

// The floors of one spot answer as the plain queries at the same x, z, at any height: the drop
// to the floor with the objects' floors, the room of a point (with the room under it as a side
// result), and each room's floor with its owner, rooms outside the level included.
TEST_F(AnimEndSample, TheFloorsOfASpotAnswerAsThePlainQueriesAtAnyHeight) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    i32 spots = 0, floors = 0, onObjects = 0, rooms = 0;
    for (const auto& at : placementPoints()) {
        FloorSpot spot;
        if (!floorSpotBegin(&spot, at[0], at[2], 0.1f)) {
            EXPECT_FALSE(std::isfinite(at[0]) && std::isfinite(at[2])) << at[0] << " " << at[2];
            continue;
        }
        ++spots;
        for (f32 y : {at[1], at[1] + 1.0f, std::nextafter(at[1], -inf), at[1] - 3.0f, inf, nan}) {
            SCOPED_TRACE(::testing::Message() << at[0] << " " << y << " " << at[2]);
            const Vector3 p = {at[0], y, at[2]};
            void *plainFace = &spot, *spotFace = &spot;
            PropRecord *plainOwner = guard, *spotOwner = guard;
            const f32 plain = floorGetHeightOwner(&p, ROUTE_BODY_HEIGHT, 0.0f, &plainFace, &plainOwner, 0, 0);
            const i32 plainBest = floorLastRoom();
            const f32 fast = floorSpotGetHeight(&spot, y, ROUTE_BODY_HEIGHT, &spotFace, &spotOwner);
            ASSERT_EQ(std::memcmp(&plain, &fast, 4), 0) << plain << " " << fast;
            ASSERT_EQ(plainFace, spotFace);
            ASSERT_EQ(plainOwner, spotOwner);
            ASSERT_EQ(plainBest, floorLastRoom());
            floors += plainFace != nullptr;
            onObjects += plainOwner != nullptr;
            for (f32 radius : {0.1f, 0.05f, 0.0f, 0.2f}) {
                const i32 room = floorFindRoom(&p, 0.1f, radius);
                const i32 best = floorLastRoom();
                ASSERT_EQ(room, floorSpotFindRoom(&spot, y, 0.1f, radius)) << radius;
                ASSERT_EQ(best, floorLastRoom()) << radius;
                rooms += room > 0;
            }
            for (i32 room = -1; room <= bgRoomCount() + 1; ++room) {
                const f32 h = floorRoomHeightOwner(room, &p, 0.0f, &plainFace, &plainOwner, 0);
                const i32 best = floorLastRoom();
                const f32 g = floorSpotRoomHeightOwner(&spot, room, y, &spotFace, &spotOwner);
                ASSERT_EQ(std::memcmp(&h, &g, 4), 0) << room << ": " << h << " " << g;
                ASSERT_EQ(plainFace, spotFace) << room;
                ASSERT_EQ(plainOwner, spotOwner) << room;
                ASSERT_EQ(best, floorLastRoom()) << room;
            }
        }
    }
    EXPECT_GT(spots, 500);
    EXPECT_GT(floors, spots) << "most points have a floor below them";
    EXPECT_GT(onObjects, 0) << "some stand on an object's floor";
    EXPECT_GT(rooms, spots);
}

// The placement at an animation's end (drop to the floor, nearest pad, teleport, the room of
// the eyes and the floor under the feet through one spot) leaves every character's records as
// the plain queries one by one do, on the level's floors, pads and objects and outside it.
TEST_F(AnimEndSample, ThePlacementThroughOneSpotIsThePlainPlacement) {
    std::vector<PropRecord*> people;
    for (i32 i = 0; i < chrRecordCount(); ++i)
        if (PropRecord* o = chrRecords()[i].obj.get()) people.push_back(o);
    ASSERT_GE(people.size(), 2u);
    const std::vector<std::array<f32, 3>> points = placementPoints();
    i32 placed = 0, onPads = 0, onObjects = 0;
    for (size_t n = 0; n < points.size() * 2; ++n) {
        PropRecord* o = people[n % people.size()];
        ChrRecord* chr = chrRecordOf(o);
        ASSERT_NE(chr, nullptr);
        const auto& at = points[n % points.size()];
        SCOPED_TRACE(::testing::Message() << "character " << chr->slot << " at " << at[0] << " " << at[1] << " " << at[2]);
        const f32 yaw = o->yaw;
        // Turned a little each time, so that the yaw kept is not always the same.
        o->yaw = static_cast<f32>(n % 360);
        PlacementSeen seen;
        expectPlacementAsPlain(o, chr, at, &seen);
        ASSERT_FALSE(HasFatalFailure());
        ++placed;
        onPads += seen.pad >= 0;
        onObjects += seen.onObject;
        o->yaw = yaw;
    }
    EXPECT_GT(placed, 1000);
    EXPECT_GT(onPads, placed / 2);
    EXPECT_GT(onObjects, 0) << "some were put on an object's floor";
}

}  // namespace

namespace {

// The structures a placement reads that are kept for each level (the nearest-pad grid, the
// rooms' floor grids, which rooms have only upright portals, the spots' rooms) answer as the walks they stand
// for on the sample level, after the other sample levels have been loaded in turn, and on the
// sample level again; and a placement with all of them on leaves every byte of the records as
// one with all of them off.
TEST_F(AnimEndSample, TheKeptGridsAnswerAsTheWalksAcrossLoadsOfOtherLevels) {
    i32 levels = 0, padsCompared = 0, columns = 0, placed = 0, rootEndsKept = 0;
    for (i32 level : {10, 73, 74, 69, 10}) {
        if (level != 10 || levels > 0) {
            startLevel(setupFor(level));
            runFrames(2);
        }
        ++levels;
        SCOPED_TRACE(::testing::Message() << "level " << level);
        // The root keys kept with each loaded animation are the keys sampled now.
        for (i32 id = 0; id < ANIM_DATA_IDS; ++id) {
            const AnimData* d = animGetData(id);
            if (!d || d->keyCount < 1) continue;
            for (f32 scale : {1.0f, 0.9f, 1.0625f}) {
                f32 first[3] = {0, 0, 0}, last[3] = {0, 0, 0}, sampledFirst[3] = {0, 0, 0}, sampledLast[3] = {0, 0, 0};
                animRootEnds(id, d, scale, first, last);
                animSampleKeyPosition(d, 0, 0, sampledFirst, scale);
                animSampleKeyPosition(d, 0, d->keyCount - 1, sampledLast, scale);
                ASSERT_EQ(std::memcmp(first, sampledFirst, sizeof first), 0) << "animation " << id;
                ASSERT_EQ(std::memcmp(last, sampledLast, sizeof last), 0) << "animation " << id;
            }
            rootEndsKept += g_animRootEnds[id].data == d;
        }
        const std::vector<std::array<f32, 3>> points = placementPoints();
        floorFaceGridEnable(true, 1);  // every room with a face gets a grid
        for (const auto& at : points) {
            for (f32 minDist : {0.0f, 1.5f}) {
                ASSERT_EQ(padFindNearest(at.data(), minDist), padFindNearestPlain(at.data(), minDist))
                    << at[0] << " " << at[1] << " " << at[2];
                ++padsCompared;
            }
            for (i32 room = 1; room <= bgRoomCount(); ++room) {
                Ptr32<u8>* faces = nullptr;
                const i32 count = bgRoomFloorFaces(room, &faces);
                FloorFaceColumn walked, gridded;
                walked.n = 0;
                floorFaceListColumn(count, faces, 0xFFFFFFFFu, at[0], at[2], nullptr, &walked);
                floorRoomFaceColumn(room, at[0], at[2], &gridded);
                ASSERT_EQ(walked.n, gridded.n) << room << ": " << at[0] << " " << at[2];
                for (i32 i = 0; i < walked.n; ++i) {
                    ASSERT_EQ(walked.face[i], gridded.face[i]);
                    ASSERT_EQ(std::memcmp(&walked.h[i], &gridded.h[i], 4), 0);
                }
                columns += walked.n > 0;
                for (f32 dy : {2.0f, -2.0f, 0.0f}) {
                    const Vector3 from = {at[0], at[1], at[2]}, delta = {0.0f, dy, 0.0f};
                    const i32 kept = bgFindRoomAlongSegment(&from, room, &delta, 0);
                    bgUprightRoomsKeptEnable(false);
                    const i32 walkedRoom = bgFindRoomAlongSegment(&from, room, &delta, 0);
                    bgUprightRoomsKeptEnable(true);
                    ASSERT_EQ(kept, walkedRoom) << room << " by " << dy;
                }
            }
        }
        floorFaceGridEnable(true);
        // The placement of each character with everything kept against everything walked.
        for (i32 c = 0; c < chrRecordCount(); ++c) {
            PropRecord* o = chrRecords()[c].obj.get();
            ChrRecord* chr = o ? chrRecordOf(o) : nullptr;
            if (!chr) continue;
            for (size_t n = static_cast<size_t>(c); n < points.size(); n += 7) {
                std::vector<u8> propBefore(sizeof(PropRecord)), chrBefore(sizeof(ChrRecord));
                std::memcpy(propBefore.data(), static_cast<const void*>(o), sizeof(PropRecord));
                std::memcpy(chrBefore.data(), static_cast<const void*>(chr), sizeof(ChrRecord));
                std::vector<u8> propAfter[2], chrAfter[2];
                for (i32 pass = 0; pass < 2; ++pass) {
                    const bool kept = pass == 0;
                    floorColumnsEnable(kept);
                    floorFaceGridEnable(kept, kept ? 1 : 8);
                    bgUprightRoomsKeptEnable(kept);
                    bgSpotGridEnable(kept);
                    std::memcpy(static_cast<void*>(o), propBefore.data(), sizeof(PropRecord));
                    std::memcpy(static_cast<void*>(chr), chrBefore.data(), sizeof(ChrRecord));
                    f32 at[3] = {points[n][0], points[n][1], points[n][2]};
                    chrDropToNearestPad(o, at);
                    propAfter[pass].assign(reinterpret_cast<const u8*>(o), reinterpret_cast<const u8*>(o) + sizeof(PropRecord));
                    chrAfter[pass].assign(reinterpret_cast<const u8*>(chr), reinterpret_cast<const u8*>(chr) + sizeof(ChrRecord));
                }
                floorColumnsEnable(true);
                floorFaceGridEnable(true);
                bgUprightRoomsKeptEnable(true);
                bgSpotGridEnable(true);
                ASSERT_EQ(propAfter[0], propAfter[1]) << "character " << c << " at point " << n;
                ASSERT_EQ(chrAfter[0], chrAfter[1]) << "character " << c << " at point " << n;
                std::memcpy(static_cast<void*>(o), propBefore.data(), sizeof(PropRecord));
                std::memcpy(static_cast<void*>(chr), chrBefore.data(), sizeof(ChrRecord));
                ++placed;
            }
        }
    }
    EXPECT_EQ(levels, 5);
    EXPECT_GT(padsCompared, 2000);
    EXPECT_GT(columns, 1000);
    EXPECT_GT(placed, 200);
    EXPECT_GT(rootEndsKept, 100);
}

}  // namespace
