// The sample level's pads and sound pads on its background, as mkdata writes them.
#include "bg/bgtest.h"

#include "core/time.h"
#include "game/game.h"
#include "world/floor.h"
#include "world/flooredges.h"
#include "world/pad.h"
#include "world/movetest.h"
#include "world/route.h"
#include "world/soundpad.h"

#include "mkdata/sample_bg.cpp"
#include "mkdata/sample_pads.cpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class SamplePads : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        sineTableInit();
        load(mkdata::sampleBackground());
        std::string error;
        ASSERT_TRUE(mkdata::writeSamplePads(".", &error)) << error;
        g_gameRunningLevel = mkdata::SAMPLE_BG_LEVEL;
        padLevelReset();
        soundPadReset();
    }
    void TearDown() override {
        g_gameRestart = 0;
        padLevelEnd();
        soundPadLevelEnd();
        BgFixture::TearDown();
    }
    // The whole route from one pad to another as pad indices: zone links, then inner links.
    static std::vector<i32> route(i32 from, i32 to) {
        std::vector<i32> pads = {from};
        i16 zoneLinks[32];
        const i32 nz = g_pads.main[from].zone == g_pads.main[to].zone ? 0 : padSearchZones(from, to, zoneLinks, 32);
        i32 at = from;
        auto walkTo = [&](i32 goal) {
            i16 inner[32];
            const i32 n = at == goal ? 0 : padSearchInZone(at, goal, inner, 32);
            for (i32 i = n - 1; i >= 0; --i) {
                const PadLink& l = g_pads.links[inner[i]];
                at = l.padA == at ? l.padB : l.padA;
                pads.push_back(at);
            }
        };
        for (i32 i = nz - 1; i >= 0; --i) {
            i32 near, far;
            padLinkEnds(g_pads.links[zoneLinks[i]], g_pads.main[at].zone, &near, &far);
            walkTo(near);
            at = far;
            pads.push_back(far);
        }
        walkTo(to);
        return pads;
    }
};

TEST_F(SamplePads, EveryPadStandsInARoomAndTheZonesLinkUp) {
    // Nine pads through the first four rooms, eight more through the corridor and the storehall,
    // then the hall's lookout corner, the gallery's lip and the floor below it, and the top of
    // the gallery's ladder, the first room's wall and terminal starts, and the hall's console
    // and wardrobe starts.
    ASSERT_EQ(padGetCount(), 25);
    EXPECT_EQ(g_padCounts.zoneCount, 3);
    EXPECT_EQ(g_padCounts.crossLinks, 3);  // the portal at x = 20 twice, the yard into the corridor
    // With the way up the gallery's ladder, closed at the start, and the passage over it by its top.
    EXPECT_EQ(g_padCounts.innerLinks, 25);
    const i16 rooms[25] = {1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 5, 6, 6, 6, 6, 6, 3, 6, 6, 6, 1, 1, 3, 3};
    for (i32 i = 0; i < 25; ++i) EXPECT_EQ(g_pads.main[i].room, rooms[i]) << i;
    EXPECT_EQ(route(0, 8), (std::vector<i32>{0, 1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(route(8, 0), (std::vector<i32>{8, 7, 6, 5, 3, 2, 1, 0}));
    // the door link is marked slow: route following treats it as a door
    EXPECT_NE(padFindLinkMasked(6, 7, PAD_LINK_ENABLED | PAD_LINK_SLOW, PAD_LINK_EXCLUDED), nullptr);
}

TEST_F(SamplePads, WalkingTheRouteKeepsEveryStepOnTheFloor) {
    const std::vector<i32> pads = route(0, 8);
    for (size_t i = 0; i + 1 < pads.size(); ++i) {
        const PadRecord &a = g_pads.main[pads[i]], &b = g_pads.main[pads[i + 1]];
        for (i32 s = 0; s <= 20; ++s) {
            const f32 t = static_cast<f32>(s) / 20.0f;
            const Vector3 p = {a.x + (b.x - a.x) * t, std::fmax(a.y, b.y), a.z + (b.z - a.z) * t};
            EXPECT_GT(floorGetHeight(&p, 1.25f, 0.0f, nullptr, nullptr, 0, 0), -FLT_MAX)
                << "between pads " << a.id << " and " << b.id << " at " << t;
        }
    }
}

// A guard walks its route from pad to pad with the smoothing follower over the pad route
// stream, each step a move against the level, and arrives without leaving the floor.
TEST_F(SamplePads, ACharacterFollowsARouteAcrossTheLevel) {
    moveMarkRoomWalls();
    const f32 savedTicks = gameTicksF;
    const i32 savedPlayers = g_gameRunningPlayers;
    gameTicksF = 1.0f;
    g_gameRunningPlayers = 1;
    chrSlotsClear();
    constexpr i32 GUARD = 1, START = 2, GOAL = 8;  // from 1003 in room 2 to 1009 in room 4
    constexpr f32 RADIUS = 0.35f, SPEED = 0.1f;    // per tick
    const std::vector<i32> pads = route(START, GOAL);
    const PadRecord &start = g_pads.main[START], &goal = g_pads.main[GOAL];
    Vector3 pos = {start.x, start.y, start.z};
    PropRecord* body = propCreate(1, &pos.x, nullptr, 0, 0);
    chrBindSlot(GUARD, body);
    ChrRecord* chr = moveAttachRecord(body, GUARD);
    i32 room = start.room;
    chrSetRoom(GUARD, room);
    chr->curPad = START;
    chr->destPad = GOAL;

    PadRouteCursor cursor;
    routeCursorInit(&cursor, body);
    RouteStream padStream;
    routeStreamInit(&padStream, padRouteNext, &cursor);
    RouteFollow follow;
    const Vector3 target = {goal.x, goal.y, goal.z};
    routeFollowInit(&follow, RADIUS, &pos, START, &target, GOAL, &padStream);

    std::vector<i32> roomsSeen = {room}, padsReached;
    RoutePoint aim;
    ASSERT_EQ(routeFollowNext(&follow, &aim), 1);
    i32 steps = 0;
    for (; steps < 2000; ++steps) {
        const f32 dx = aim.x - pos.x, dz = aim.z - pos.z, d = std::hypot(dx, dz);
        if (d <= aim.size) {
            if (aim.pad >= 0) {
                chrSetCurrentPad(body, aim.pad);
                padsReached.push_back(aim.pad);
            }
            if (!routeFollowNext(&follow, &aim)) break;
            continue;
        }
        const f32 step = std::fmin(d, SPEED);
        Vector3 to = {pos.x + dx / d * step, pos.y, pos.z + dz / d * step};
        floorMoveChrAlt(GUARD, &pos, &to, ROUTE_BODY_HEIGHT, RADIUS, nullptr, 1, 0);
        ASSERT_EQ(to.y, 1.0f) << "step " << steps << " at " << to.x << ", " << to.z;
        ASSERT_EQ(chrMoveState(GUARD)->floorY, 1.0f) << "step " << steps;
        ASSERT_GT(std::hypot(to.x - pos.x, to.z - pos.z), SPEED / 2) << "held at " << pos.x << ", " << pos.z;
        const Vector3 delta = {to.x - pos.x, to.y - pos.y, to.z - pos.z};
        room = bgFindRoomAlongSegment(&pos, room, &delta, 0);
        chrSetRoom(GUARD, room);
        if (room != roomsSeen.back()) roomsSeen.push_back(room);
        pos = to;
        std::memcpy(body->position, &pos, sizeof pos);
    }
    EXPECT_LT(steps, 2000);
    EXPECT_LE(std::hypot(pos.x - goal.x, pos.z - goal.z), ROUTE_POINT_SIZE);
    EXPECT_EQ(roomsSeen, (std::vector<i32>{2, 3, 4}));
    EXPECT_EQ(padsReached, std::vector<i32>(pads.begin() + 1, pads.end())) << "every pad after the start";
    EXPECT_EQ(chrGetFlags(GUARD) & CHR_FLAG_MOVED, CHR_FLAG_MOVED);
    chrSlotsClear();
    gameTicksF = savedTicks;
    g_gameRunningPlayers = savedPlayers;
}

TEST_F(SamplePads, SoundPadsReportTheirVolumes) {
    ASSERT_EQ(soundPadCount(), 3);
    auto volume = [](i32 pad, f32 x, f32 y, f32 z) {
        const f32 p[3] = {x, y, z};
        soundPadUpdateAt(p, 0);
        return (soundPadGet(pad)->flags & SOUNDPAD_PLAYING) ? soundPadGet(pad)->volume : -1.0f;
    };
    EXPECT_NEAR(volume(0, 8.5f, 0, 5), 0.5f, 1e-4f) << "the hum in room 1: half way through its fall-off";
    EXPECT_NEAR(volume(1, 25, 1, 7), 1.0f, 1e-4f) << "the hall's rectangle, turned a quarter";
    EXPECT_EQ(volume(2, 35, 1, 5), -1.0f) << "the yard waits for its switch";
    EXPECT_NEAR(volume(2, 30.5f, 1, 5), 0.5f, 1e-4f) << "through the door: the switch turns it on (4.5 from its centre)";
    EXPECT_EQ(volume(2, 29.5f, 1, 5), -1.0f) << "and back off";
}

// The face walk in its plain order (layer, flatness, box, edges, plane), as a reference for
// the room floor queries, which ask the face's box first.
f32 plainFaceListHeight(i32 count, Ptr32<u8>* faces, const Vector3& pos, f32 radius, const void** outFace) {
    f32 best = -FLT_MAX;
    *outFace = nullptr;
    for (i32 i = 0; faces && i < count; ++i) {
        const auto* f = reinterpret_cast<const FloorFace*>(faces[i].get());
        if (!f || f->vertexCount < 3) continue;
        const auto* v = reinterpret_cast<const FloorVertex*>(f + 1);
        const bool flat = (f->flags & FLOOR_FACE_FLAT) != 0;
        if (flat && !(v[0].y < pos.y)) continue;
        if (pos.x + radius < f->xMin || pos.x - radius > f->xMax || pos.z + radius < f->zMin || pos.z - radius > f->zMax)
            continue;
        bool inside = true;
        for (u32 k = 0; k < f->vertexCount; ++k)
            if ((pos.x - v[k].x) * v[k].ez - (pos.z - v[k].z) * v[k].ex < -radius) inside = false;
        if (!inside) continue;
        f32 h = v[0].y;
        if (!flat) {
            const FloorVertex &a = v[1], &b = v[2], &c = v[0];
            const f32 e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            const f32 n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            if (n[1] == 0.0f) continue;
            h = a.y - (n[0] * (pos.x - a.x) + n[2] * (pos.z - a.z)) / n[1];
        }
        if (h > best && h < pos.y) best = h, *outFace = f;
    }
    return best;
}

// Every room's floor under a grid of points over the level (inside, beside and between the
// rooms, above and below their floors, with and without a radius): the same height and face
// as the plain walk, and the room's list read at once as its two readers give it.
TEST_F(SamplePads, TheRoomFloorQueriesAnswerAsThePlainFaceWalk) {
    i32 found = 0, points = 0;
    for (i32 room = 1; room <= bgRoomCount(); ++room) {
        Ptr32<u8>* faces = nullptr;
        const i32 count = bgRoomFloorFaces(room, &faces);
        EXPECT_EQ(count, bgRoomFaceCount(room, 1));
        EXPECT_EQ(faces, bgRoomFaceList(room, 1));
        f32 lo[3], hi[3];
        bgRoomGetBounds(room, lo, hi);
        for (f32 fx = -0.1f; fx <= 1.1f; fx += 0.05f)
            for (f32 fz = -0.1f; fz <= 1.1f; fz += 0.05f)
                for (f32 y : {lo[1] - 0.5f, lo[1] + 0.05f, lo[1] + 1.0f, hi[1] + 0.5f})
                    for (f32 radius : {0.0f, 0.4f}) {
                        const Vector3 p = {lo[0] + fx * (hi[0] - lo[0]), y, lo[2] + fz * (hi[2] - lo[2])};
                        const void* want = nullptr;
                        const f32 h = plainFaceListHeight(count, faces, p, radius, &want);
                        void* got = nullptr;
                        EXPECT_EQ(floorRoomHeight(room, &p, radius, &got, nullptr, 1), h) << room << " " << p.x << " " << p.z;
                        EXPECT_EQ(got, want);
                        ++points;
                        found += want != nullptr;
                    }
    }
    EXPECT_GT(points, 10000);
    EXPECT_GT(found, points / 10);
}

}  // namespace

// The kept floor columns answer as the walk in any order of asking: points on the faces'
// corners and edges and between them, heights exactly at a face (the face itself is not below
// its own height, the next one down answers), infinite and not-a-number heights, and more
// points in turn than columns are kept. The placement's three queries (the drop, the room of
// the eyes, the floor with its objects) answer alike with the columns on and off.
TEST_F(SamplePads, KeptFloorColumnsAnswerAsTheWalkInAnyOrder) {
    std::vector<Vector3> points;
    forEachFloorEdge([&](const FloorVertex& a, const FloorVertex& b) {
        points.push_back({a.x, a.y, a.z});
        points.push_back({(a.x + b.x) * 0.5f, a.y, (a.z + b.z) * 0.5f});
    });
    u32 seed = 99;
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    for (i32 i = 0; i < 300; ++i) points.push_back({rnd(-2, 42), rnd(-1, 4), rnd(-2, 22)});
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Answer {
        f32 h;
        const void* face;
    };
    auto ask = [&]() {
        std::vector<Answer> out;
        u32 order = 7;
        for (size_t n = 0; n < points.size() * 3; ++n) {
            // Mostly the same point a few times running, now and then one further back.
            order = order * 1103515245u + 12345u;
            const Vector3& base = points[(n / 3 + ((order >> 16) % 7 == 0 ? (order >> 8) % 40 : 0)) % points.size()];
            for (i32 room = 1; room <= bgRoomCount(); ++room) {
                Ptr32<u8>* faces = nullptr;
                const i32 count = bgRoomFloorFaces(room, &faces);
                const void* ignored = nullptr;
                const f32 at = plainFaceListHeight(count, faces, {base.x, 1e30f, base.z}, 0.0f, &ignored);
                for (f32 y : {base.y, base.y + 0.01f, at, std::nextafter(at, inf), base.y - 1.0f, inf, nan}) {
                    const Vector3 p = {base.x, y, base.z};
                    void* face = nullptr;
                    out.push_back({floorRoomHeight(room, &p, 0.0f, &face, nullptr, 1), face});
                }
            }
            const Vector3 p = {base.x, base.y + 0.5f, base.z};
            void* face = nullptr;
            out.push_back({floorGetHeight(&p, 1.25f, 0.0f, &face, nullptr, 0, 0), face});
            out.push_back({static_cast<f32>(floorFindRoom(&p, 0.1f, 0.1f)), nullptr});
            out.push_back({floorRoomHeight(floorLastRoom(), &p, 0.0f, &face, nullptr, 0), face});
        }
        return out;
    };
    const std::vector<Answer> kept = ask();
    floorColumnsEnable(false);
    const std::vector<Answer> walked = ask();
    floorColumnsEnable(true);
    ASSERT_EQ(kept.size(), walked.size());
    i32 found = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_TRUE(std::memcmp(&kept[i].h, &walked[i].h, 4) == 0) << i << ": " << kept[i].h << " " << walked[i].h;
        ASSERT_EQ(kept[i].face, walked[i].face) << i;
        found += walked[i].face != nullptr;
    }
    EXPECT_GT(found, static_cast<i32>(kept.size()) / 20);
}
