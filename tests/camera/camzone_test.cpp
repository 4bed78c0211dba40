// Zone placement (fixed, rail, quadrilateral, Bezier net), the smooth move and turn, the
// zone links and search, the per-zone object lists, the room parts and the zone block's
// checks.
#include "camera/camtest.h"

#include "bg/bg.h"
#include "camera/camint.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/move.h"

#include <cmath>
#include <cstring>

namespace {

using datakit::cameraZoneOutline;
using datakit::Vec3;
using ZonePlacement = CamFixture;
using ZoneSearch = CamFixture;

// Builds a mode 15 setup whose result can be read off one number. The eye and the look at corner k
// both have x = k + 1, so a blended x tells which corners took part: 2.25 is a quarter of the way
// from corner 1 to corner 2. The heights keep the two outputs apart, 5 for the eyes and 0 for the
// looks.
CameraSetup quad() {
    CameraSetup s{};
    s.mode = 15;
    // Outline (0,0) (0,10) (10,10) (10,0); eyes 1..4 in x at the corners, looks below them.
    const f32 xs[4] = {0, 0, 10, 10}, zs[4] = {0, 10, 10, 0};
    for (i32 k = 0; k < 4; ++k) {
        s.zone[k] = {xs[k], 0, zs[k]};
        s.point[k] = {static_cast<f32>(k + 1), 5, 0};
        s.look[k] = {static_cast<f32>(k + 1), 0, 0};
    }
    return s;
}

// A target outside is carried to the edge it lies beyond, and the eyes of that edge's two corners
// are mixed: x = 2.5 on edge 1, which runs from x 0 to 10, gives t = 0.25 and 2 + 0.25 = 2.25.
// Inside, all four corners count, so the centre gives (1 + 2 + 3 + 4) / 4 = 2.5. On a corner or an
// edge both readings give the same value, so the view does not jump when the target crosses the
// outline.
TEST_F(ZonePlacement, QuadrilateralInsideBlendsAndOutsideFollowsTheEdge) {
    const CameraSetup s = quad();
    struct Case {
        const char* what;
        Vector3 target;
        f32 eyeX;
    };
    const Case cases[] = {
        {"beyond edge 1 (z > 10), a quarter along it", {2.5f, 0, 12}, 2.25f},
        {"beyond edge 0 (x < 0) wins over edge 1", {-1, 0, 12}, 2.0f},
        {"the centre", {5, 0, 5}, 2.5f},
        {"at corner 0", {0, 0, 0}, 1.0f},
        {"at corner 2", {10, 0, 10}, 3.0f},
        {"on edge 1 half way", {5, 0, 10}, 2.5f},
    };
    for (const Case& c : cases) {
        Vector3 eye, look;
        camZonePlace(&s, &c.target, &eye, &look);
        EXPECT_NEAR(eye.x, c.eyeX, 1e-4f) << c.what;
        EXPECT_NEAR(look.x, c.eyeX, 1e-4f) << c.what;
        // All four eyes are at height 5, so weights that add up to 1 must give 5 wherever the
        // target is.
        EXPECT_NEAR(eye.y, 5.0f, 1e-4f) << c.what;
    }
}

// A position along an edge of no length is 0 / 0 if it is worked out plainly. Corners 0 and 1 now
// share a place but keep different eyes (x = 1 and 2), so the test asks only for finite numbers
// and not for a certain blend.
TEST_F(ZonePlacement, AQuadrilateralEdgeOfNoLengthGivesNoNaN) {
    CameraSetup s = quad();
    s.zone[1] = s.zone[0];  // edge 0 of no length: a triangle
    // One point on the collapsed corner, one inside the remaining triangle, one beyond the
    // collapsed corner and one beyond the far side at x = 10.
    for (const Vector3& p : {Vector3{0, 0, 0}, Vector3{3, 0, 2}, Vector3{-2, 0, -2}, Vector3{12, 0, 5}}) {
        Vector3 eye, look;
        camZonePlace(&s, &p, &eye, &look);
        EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << p.x << " " << p.z;
        EXPECT_TRUE(std::isfinite(look.x) && std::isfinite(look.y) && std::isfinite(look.z)) << p.x << " " << p.z;
    }
}

// In mode 14 the first two points are the ends A and B of the rail, the next two the eyes that
// belong to them. The target's place t between A and B is clamped to 0..1. It is measured along
// the ground on a flat rail and by height on a steep one, so for A at height 4, B at 0 and a
// target at 1 it is (1 - 4) / (0 - 4) = 0.75.
TEST_F(ZonePlacement, RailsFollowTheRunOrTheRise) {
    struct Case {
        const char* what;
        Vector3 a, b, target;
        f32 t;
    };
    const Case cases[] = {
        {"flat rail, a quarter along", {0, 0, 0}, {8, 0, 0}, {2, 5, 3}, 0.25f},
        {"flat rail, past its end", {0, 0, 0}, {8, 0, 0}, {12, 0, 0}, 1.0f},
        {"steep rail, by height", {0, 0, 0}, {1, 4, 0}, {0, 1, 0}, 0.25f},
        {"steep rail with B lower runs backwards", {1, 4, 0}, {0, 0, 0}, {0, 1, 0}, 0.75f},
        {"a rail of no length keeps its first point", {3, 1, 3}, {3, 1, 3}, {9, 9, 9}, 0.0f},
    };
    for (const Case& c : cases) {
        CameraSetup s{};
        s.mode = 14;
        s.point[0] = c.a;
        s.point[1] = c.b;
        // The eye runs from 0 to 100 in x and the look from 0 to 100 in z, so each result is 100 *
        // t and a mix-up of the two outputs would show.
        s.point[2] = {0, 10, 0};
        s.point[3] = {100, 10, 0};
        s.look[0] = {0, 0, 0};
        s.look[1] = {0, 0, 100};
        Vector3 eye, look;
        camZonePlace(&s, &c.target, &eye, &look);
        EXPECT_NEAR(eye.x, 100.0f * c.t, 1e-3f) << c.what;
        EXPECT_NEAR(look.z, 100.0f * c.t, 1e-3f) << c.what;
    }
}

TEST_F(ZonePlacement, BezierNetIsClampedToItsBorderAndOnlyFourByFourIsRead) {
    const auto outline = cameraZoneOutline(0, 0, 10, 10, 0);
    const datakit::CameraZoneRecordDesc desc = datakit::cameraBezierZone(
        outline, {Vec3{0, 3, 0}, Vec3{0, 3, 10}, Vec3{10, 3, 10}, Vec3{10, 3, 0}},
        {Vec3{5, 0, 5}, Vec3{5, 0, 5}, Vec3{5, 0, 5}, Vec3{5, 0, 5}}, 2.0f);
    // The second argument holds one list of zone numbers per room, counted from room 0: here room
    // 0 has none and room 1 has zone 0.
    loadZones({desc}, {{}, {0}});
    CameraSetup* s = camZoneGet(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->table.get(), nullptr);
    Vector3 eye, look;
    // The point beyond is outside on two axes at once. Clamping x from 14 to 10 and z from -6 to 0
    // brings it to corner 3, so it must give the same eye as the corner itself.
    const Vector3 corner3 = {10, 0, 0}, beyond = {14, 0, -6}, middle = {5, 0, 5};
    camZonePlace(s, &corner3, &eye, &look);
    EXPECT_VEC_NEAR(eye, (Vector3{10, 3, 0}), 1e-4f);
    camZonePlace(s, &beyond, &eye, &look);
    EXPECT_VEC_NEAR(eye, (Vector3{10, 3, 0}), 1e-4f) << "outside the zone: clamped to its border";
    camZonePlace(s, &middle, &eye, &look);
    // At the middle both curve parameters are 0.5, where the cubic weights are 1/8, 3/8, 3/8 and
    // 1/8. The two inner rows weigh 0.75 in each direction, so a lift of 2 on the inner points
    // adds 2 * 0.75 * 0.75 = 1.125 to the border height of 3.
    EXPECT_VEC_NEAR(eye, (Vector3{5, 3.0f + 2.0f * 0.75f * 0.75f, 5}), 1e-4f) << "the inner points lift the middle";
    EXPECT_VEC_NEAR(look, (Vector3{5, 0, 5}), 1e-4f);
    // A net of another size is not read: the fixed first point and look.
    u32 rows = 3;
    // Overwrites the second word of the loaded table in place. The net is unusable from here on,
    // so the placements that need it have to come before this.
    std::memcpy(s->table.get() + 4, &rows, 4);
    camZonePlace(s, &middle, &eye, &look);
    EXPECT_VEC_NEAR(eye, s->point[0], 0.0f);
    EXPECT_VEC_NEAR(look, s->look[0], 0.0f);
}

// The step is 0.25 per tick, or 0.5 while either aim flag is set. The return value is the number
// of ticks for the whole distance from where the camera stood before the step: 3 / 0.25 = 12 and 3
// / 0.5 = 6. With no ticks the camera stays and the result is 0.
TEST_F(ZonePlacement, MoveTowardsAndTurnTowards) {
    load(bgTestRowLevel());
    struct Case {
        u32 flags;
        i32 ticks;
        f32 moved;
        i32 left;
    };
    const Case cases[] = {{0, 2, 0.5f, 12}, {CAM_FLAG_INTO_AIM, 2, 1.0f, 6}, {CAM_FLAG_FROM_AIM, 1, 0.5f, 6}, {0, 0, 0.0f, 0}};
    for (const Case& c : cases) {
        const Vector3 start = {2, 2, 5}, goal = {5, 2, 5};
        camPlaceAt(cam, &start, 0);
        // Both aim flags are cleared first, as the camera is shared by the cases and a flag from
        // the previous one would keep the faster step.
        cam->flags = (cam->flags & ~(CAM_FLAG_INTO_AIM | CAM_FLAG_FROM_AIM)) | c.flags;
        ticks(c.ticks);
        EXPECT_EQ(camMoveTowards(cam, &goal), c.left) << c.flags << " " << c.ticks;
        EXPECT_NEAR(cam->position.x - 2.0f, c.moved, 1e-5f) << c.flags << " " << c.ticks;
    }
    // The last case left the tick count at 0, so it is set to 1 again before the turns.
    ticks(1);
    cam->lookDirection = {0, 0, 1};
    const Vector3 wanted = {1, 0, 0};
    // A last argument of 1 makes the turn arrive in a single call.
    camTurnTowards(cam, &wanted, 1);
    EXPECT_VEC_NEAR(cam->lookDirection, wanted, 1e-6f);
    // A quarter of the yaw difference along the shorter arc: from 170 degrees towards -170.
    const f32 from = 170.0f * MATHS_DEG_TO_RAD, to = -170.0f * MATHS_DEG_TO_RAD;
    cam->lookDirection = {std::sin(from), 0, std::cos(from)};
    const Vector3 w2 = {std::sin(to), 0, std::cos(to)};
    camTurnTowards(cam, &w2, 4);
    // Going through 180 degrees the gap is 20 degrees, and a quarter of it is 5, hence 175.
    // Subtracting the angles plainly would give -340 and turn the camera back to 85.
    EXPECT_NEAR(std::atan2(cam->lookDirection.x, cam->lookDirection.z) * MATHS_RAD_TO_DEG, 175.0f, 1e-3f);
}

// The lines are crossed in x and z only. Their heights may differ, and the result then lies half
// way between them: line a is at 1 where they cross and line b at 4, so y is 2.5. The outputs s
// and u are the places along each line.
TEST_F(ZonePlacement, LineIntersectionRefusesNearParallelLines) {
    Vector3 p;
    f32 s, u;
    const Vector3 a0 = {0, 0, 0}, a1 = {10, 2, 0}, b0 = {5, 4, -5}, b1 = {5, 4, 5};
    ASSERT_EQ(camLineIntersect2d(&a0, &a1, &b0, &b1, &p, &s, &u), 1u);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(u, 0.5f, 1e-6f);
    EXPECT_VEC_NEAR(p, (Vector3{5, 2.5f, 0}), 1e-5f) << "y is the mean of both lines' heights";
    // Over a length of 10 this line drifts only 0.0005 towards the first, so the crossing would be
    // some 20000 units away. The call returns 0 instead of such a point.
    const Vector3 c0 = {0, 0, 1}, c1 = {10, 0, 1.0005f};
    EXPECT_EQ(camLineIntersect2d(&a0, &a1, &c0, &c1, &p, &s, &u), 0u);
}

// ---- Links and search ----

datakit::CameraZoneRecordDesc rail(Vec3 a, Vec3 b, Vec3 e0, Vec3 e1, float x0, float x1) {
    // Each rail gets its own outline from x0 to x1 with z from 0 to 10 at height 1. Both looks
    // stay at the origin, as the link test reads only rail ends, camera segments and outlines.
    return datakit::cameraRailZone(cameraZoneOutline(x0, 0, x1, 10, 1), a, b, e0, e1, {0, 0, 0}, {0, 0, 0}, false);
}

// Links come in pairs: link[i] is the neighbour across slot i and linkEdge[i] is the neighbour's
// slot that leads back. On a rail, end B uses slot 1 and end A slot 3. Rail 0's B at (20, 1, 5)
// and rail 1's A at (20.3, 1.2, 5.3) are about 0.47 apart, which is near enough to join them.
TEST_F(ZoneSearch, RailsAndQuadrilateralsLinkWhereTheyMeet) {
    std::vector<datakit::CameraZoneRecordDesc> z = {
        rail({10, 1, 5}, {20, 1, 5}, {11, 4, 9}, {19, 4, 9}, 10, 20),
        rail({20.3f, 1.2f, 5.3f}, {30, 1, 5}, {21, 4, 9}, {29, 4, 9}, 20, 30),  // A within 0.9 of the first's B
        datakit::cameraQuadZone(cameraZoneOutline(30, 0, 40, 10, 1),
                                {Vec3{29, 4, 9}, Vec3{21, 4, 9}, Vec3{31, 4, 9}, Vec3{39, 4, 9}},
                                {Vec3{}, Vec3{}, Vec3{}, Vec3{}}),
    };
    // The three zones are listed in rooms 2, 3 and 4, so the links expected below all cross from
    // one room to another.
    loadZones(z, {{}, {}, {0}, {1}, {2}});
    const ZoneLink* l0 = camZoneLinks(0);
    const ZoneLink* l1 = camZoneLinks(1);
    const ZoneLink* l2 = camZoneLinks(2);
    ASSERT_TRUE(l0 && l1 && l2);
    EXPECT_EQ(l0->link[1].get(), l1) << "rail 0's end B meets rail 1's end A";
    EXPECT_EQ(l0->linkEdge[1], 3);
    EXPECT_EQ(l1->link[3].get(), l0) << "and the other way";
    EXPECT_EQ(l1->linkEdge[3], 1);
    // Rail 1's camera segment is the quadrilateral's camera edge 0, reversed; the rail's
    // outline side 0-1 (at x = 20) does not touch the quadrilateral: slot 2, edge 2.
    EXPECT_EQ(l1->link[2].get(), l2);
    EXPECT_EQ(l1->linkEdge[2], 0);
    EXPECT_EQ(l2->link[0].get(), l1);
    EXPECT_EQ(l2->linkEdge[0], 2);
    // End A of rail 0 at x = 10 has no other zone near it, so its slot stays null.
    EXPECT_EQ(l0->link[3].get(), nullptr);
}

// A zone is a candidate when the point is inside its outline or on the edge and strictly above its
// height. The highest candidate wins and lower ones are dropped, so a second zone is returned only
// for a tie in height.
TEST_F(ZoneSearch, StackedZonesEdgesAndTheTieRule) {
    // A fixed zone at height y with z from 0 to 10. The default outline spans x from 0 to 10, so
    // the first three zones lie exactly above one another.
    auto flat = [](float y, float x0 = 0, float x1 = 10) {
        return datakit::cameraFixedZone(cameraZoneOutline(x0, 0, x1, 10, y), {1, y + 2, 5}, {9, y, 5});
    };
    loadZones({flat(0), flat(3), flat(5), flat(3, 0, 5), flat(3, 5, 10)}, {{}, {0, 1, 2}, {3, 4}});
    CameraSetup* z = camZoneGet(0);
    struct Case {
        const char* what;
        Vector3 p;
        i32 room;
        i32 primary, secondary;
    };
    const Case cases[] = {
        {"above 0 and 3, below 5: 3 wins and 0 is dropped", {5, 4, 5}, 1, 1, -1},
        {"on the height of zone 5: not a candidate", {5, 5, 5}, 1, 1, -1},
        {"on an outline edge counts as inside", {0, 1, 5}, 1, 0, -1},
        {"outside every outline", {-1, 4, 5}, 1, -1, -1},
        {"a room without zones", {5, 4, 5}, 3, -1, -1},
    };
    for (const Case& c : cases) {
        CameraSetup *a, *b;
        // The outputs are compared as indices into the zone array, with -1 for null. No current
        // zone is passed, so the outcome rests on point and room alone.
        camFindZone(&c.p, c.room, &a, &b, nullptr, nullptr);
        EXPECT_EQ(a ? a - z : -1, c.primary) << c.what;
        EXPECT_EQ(b ? b - z : -1, c.secondary) << c.what;
    }
    // Two zones of one height meeting at x = 5: the current zone keeps the view.
    const Vector3 seam = {5, 4, 5};
    CameraSetup *a, *b;
    // x = 5 is the shared edge of zones 3 and 4. An edge counts as inside and both have height 3,
    // so neither drops the other and both outputs are filled.
    camFindZone(&seam, 2, &a, &b, nullptr, nullptr);
    EXPECT_EQ(a - z, 4) << "no current zone: the second found comes first";
    EXPECT_EQ(b - z, 3);
    camFindZone(&seam, 2, &a, &b, camZoneGet(3), nullptr);
    EXPECT_EQ(a - z, 4) << "settled in zone 3, which is found first: the other one leads";
    camFindZone(&seam, 2, &a, &b, camZoneGet(4), nullptr);
    EXPECT_EQ(a - z, 3) << "settled in the other: order kept";
}

// The first zone has its floor at 0 in room 1, the second at 1 in room 2. A null target makes the
// update follow the view's own player, and the zone it finds is stored in the camera and in the
// player.
TEST_F(ZoneSearch, ThePlayersViewFollowsItsZoneAndLevelsWithoutZonesFallBack) {
    loadZones({datakit::cameraFixedZone(cameraZoneOutline(0, 0, 10, 10, 0), {1, 2.5f, 5}, {30, 2, 5}),
               datakit::cameraFixedZone(cameraZoneOutline(10, 0, 20, 10, 1), {19, 3, 1}, {10, 1, 5})},
              {{}, {0}, {1}});
    // The feet are exactly at the zone's height, which the search itself would refuse. The zone is
    // still found, so the player is searched from a point above the feet.
    standAt({5, 0, 5});
    EXPECT_EQ(cam->setup.get(), camZoneGet(0));
    EXPECT_VEC_NEAR(cam->position, (Vector3{1, 2.5f, 5}), 1e-5f);
    EXPECT_EQ(cam->room, 1);
    standAt({15, 1, 5});
    EXPECT_EQ(cam->setup.get(), camZoneGet(1));
    EXPECT_EQ(cam->zoneSetup.get(), camZoneGet(1));
    EXPECT_EQ(camPlayerOfView(cam)->zoneSetup, camZoneGet(1)) << "the player keeps a copy";
    // In a room whose list is empty the view falls back to the eye camera.
    CamPlayer* p = camPlayerOfView(cam);
    // The level gives lists for rooms 0 to 2 only, so room 4 has no zone to offer.
    p->room = 4;
    camUpdateZoneForTarget(cam, nullptr);
    EXPECT_EQ(cam->setup.get(), camSetupAddress(0));
}

// The search point is 0.2 above the object's position, and the zone of room 2 has its height at 1.
// A crate at 0.9 is searched from 1.1 and finds it, while one at 0.7 is searched from 0.9 and does
// not.
TEST_F(ZoneSearch, AnObjectTargetIsSearchedFromItsCentreInItsRoom) {
    loadZones({datakit::cameraFixedZone(cameraZoneOutline(0, 0, 10, 10, 0), {1, 2.5f, 5}, {30, 2, 5}),
               datakit::cameraFixedZone(cameraZoneOutline(10, 0, 20, 10, 1), {19, 3, 1}, {10, 1, 5})},
              {{}, {0}, {1}});
    const f32 at[3] = {15, 0.9f, 5};
    PropRecord* crate = propCreate(1, at, nullptr, 0, 0);
    crate->room = 2;
    CameraRecord* scripted = camAlloc(0);
    camUpdateZoneForTarget(scripted, crate);
    EXPECT_EQ(scripted->zoneSetup.get(), camZoneGet(1)) << "0.2 above the object: above the zone's floor at 1";
    crate->position[1] = 0.7f;
    // A search without a result leaves the stored zone alone, so the zone found above would still
    // be there. Clearing it first makes a null afterwards mean that nothing was found.
    scripted->zoneSetup = nullptr;
    camUpdateZoneForTarget(scripted, crate);
    EXPECT_EQ(scripted->zoneSetup.get(), nullptr) << "below every zone of its room: the zones are kept";
}

// The wall edge keeps its setup as a 32-bit word. It is used only if it is the exact start of a
// record in the zone array; otherwise the normal search by position decides.
TEST_F(ZoneSearch, AWallEdgeSetupCountsOnlyWhenItIsAZone) {
    loadZones({datakit::cameraFixedZone(cameraZoneOutline(0, 0, 10, 10, 0), {1, 2.5f, 5}, {30, 2, 5}),
               datakit::cameraFixedZone(cameraZoneOutline(10, 0, 20, 10, 1), {19, 3, 1}, {10, 1, 5})},
              {{}, {0}, {1}});
    CamPlayer* p = camPlayerOfView(cam);
    // This place is inside zone 0. A result of zone 1 can therefore come only from the wall edge,
    // and zone 0 shows that the word was refused.
    const Vector3 feet = {5, 0, 5};
    camPlayerPlace(p, &feet, 1);
    WallEdge edge{};
    p->wallEdge = &edge;
    CameraSetup stray{};
    struct Case {
        const char* what;
        u32 word;
        const CameraSetup* expected;
    };
    const Case cases[] = {
        {"a zone of the level", static_cast<u32>(reinterpret_cast<uintptr_t>(camZoneGet(1))), camZoneGet(1)},
        {"no setup", 0, camZoneGet(0)},
        {"a word inside a zone record", static_cast<u32>(reinterpret_cast<uintptr_t>(camZoneGet(1))) + 4, camZoneGet(0)},
        {"a setup outside the zone array", static_cast<u32>(reinterpret_cast<uintptr_t>(&stray)), camZoneGet(0)},
    };
    for (const Case& c : cases) {
        // Both the zone and the pending one are cleared, so that a zone taken in one case cannot
        // pass for the answer of the next.
        cam->zoneSetup = cam->zoneSetupNext = nullptr;
        edge.cameraSetup = c.word;
        camUpdateZoneForTarget(cam, nullptr);
        EXPECT_EQ(cam->zoneSetup.get(), c.expected) << c.what;
    }
}

// ---- Object lists, room parts and the block's checks ----

TEST_F(ZoneSearch, ObjectListsMarkLivePropsAndForgetStaleHandles) {
    loadZones({datakit::cameraFixedZone(cameraZoneOutline(0, 0, 10, 10, 0), {1, 2.5f, 5}, {30, 2, 5})}, {{}, {0}});
    const f32 at[3] = {5, 0, 5};
    PropRecord* prop = propCreate(1, at, nullptr, 0, 0);
    ASSERT_NE(prop, nullptr);
    // Keeps the upper ten bits of the live handle and moves the low 22 bits on by one, with
    // wrap-around. The result resembles the prop's handle but does not match it.
    const u32 stale = (prop->handle & ~0x3FFFFFu) | ((prop->handle + 1) & 0x3FFFFFu);
    camZonePropAdd(0, prop->handle);
    camZonePropAdd(0, stale);
    // Zone 0 already has the first list. Zones 1 to 4 take the remaining four, and the requests
    // for 5 and 6 are dropped without harm to the existing lists.
    for (i32 z = 1; z <= 6; ++z) camZonePropAdd(z, prop->handle);  // a sixth list is not made
    i32 lists = 0;
    camZonePropLists(&lists);
    EXPECT_EQ(lists, CAMZONE_PROP_LISTS);
    // Marking works on the setup of the current camera, so the setup has to be applied and the
    // camera made current before the call.
    camApplySetup(cam, camZoneGet(0), nullptr);
    currentCamera = cam;
    camZonePropsMark();
    EXPECT_NE(prop->flags & CAMZONE_PROP_MARK, 0u);
    const ZonePropList* l = camZonePropLists(nullptr);
    EXPECT_EQ(l[0].handles[0], prop->handle);
    EXPECT_EQ(l[0].handles[1], 0u) << "the freed prop's handle is cleared";
    camZonePropsUnmark();
    EXPECT_EQ(prop->flags & CAMZONE_PROP_MARK, 0u);
}

// The zone's draw bits go to the room objects' instances as their part masks; a listed part
// takes bit 0 while its room's mask loses it. Pairs outside the rooms or the room's model,
// and pairs past the record's four, change nothing.
TEST_F(ZoneSearch, RoomPartsOfTheCurrentSetupTakeTheirRoomsPartMasks) {
    datakit::CameraZoneRecordDesc z = datakit::cameraFixedZone(cameraZoneOutline(0, 0, 10, 10, 0), {1, 2.5f, 5}, {30, 2, 5});
    // Pairs of room and part. Only the first is usable: there is no room 9, room 3's model has no
    // part 40, and 0 is not a room with an object to change.
    z.parts = {{2, 0}, {9, 0}, {3, 40}, {0, 0}};
    loadZones({z}, {{}, {0}});
    auto instance = [](i32 room) { return bgRoomGetProp(room)->model.get(); };
    auto part0 = [&](i32 room) { return obPart(instance(room)->model, 0); };
    for (i32 r = 1; r <= 4; ++r) {
        ASSERT_NE(bgRoomGetProp(r), nullptr) << r;
        ASSERT_NE(instance(r), nullptr) << r;
        part0(r)->partMask = 0x11;  // bit 0 goes, bit 4 stays
    }
    camApplySetup(cam, camZoneGet(0), nullptr);
    currentCamera = cam;
    camZoneShowParts();
    // The expected mask is the zone's draw word with bit 13 forced on, cut to its low 16 bits.
    const u32 draw = (camGetZoneDrawWord() | 0x2000) & 0xFFFF;
    EXPECT_EQ(part0(2)->partMask, 0x11u);
    // Room 2 has its part 0 listed, so bit 0 moves from the room's mask to the part: the part
    // keeps 0x11 and the instance loses bit 0. In the other rooms it is the reverse, and the part
    // drops to 0x10.
    EXPECT_EQ(instance(2)->partMask, draw & ~1u);
    for (i32 r : {1, 3, 4}) {
        EXPECT_EQ(instance(r)->partMask, draw) << r;
        EXPECT_EQ(part0(r)->partMask, 0x10u) << r;
    }
    EXPECT_EQ(instance(2)->drawFlags, 0u) << "the draw flags are not the draw word";
    // A record claiming 200 pairs reads at most its four.
    camZoneGet(0)->partCount = 200;
    // Running it again on parts that are already set must give the same masks, so the pass can be
    // repeated on its own result.
    camZoneShowParts();
    EXPECT_EQ(part0(2)->partMask, 0x11u);
    EXPECT_EQ(part0(3)->partMask, 0x10u);
    camZoneResetRoomDraw();
    for (i32 r = 1; r <= 4; ++r) EXPECT_EQ(instance(r)->partMask, CAMZONE_ROOM_DRAW_RESET) << r;
}

// Each fault spoils one table in the level data. Loading checks the tables one by one: the bad one
// is dropped with a log line, the other is kept, and both zone records remain.
TEST_F(ZoneSearch, TablesThatDoNotFitTheFileAreDropped) {
    datakit::CameraTrackSegmentDesc seg;
    seg.keys = {{{1, 2, 3}, {1, 0, 0}, 0.05f}, {{4, 2, 3}, {1, 0, 0}, 0.05f}};
    const datakit::CameraZoneRecordDesc track = datakit::cameraTrack({seg}, false);
    const datakit::CameraZoneRecordDesc net = datakit::cameraBezierZone(
        cameraZoneOutline(0, 0, 10, 10, 0), {Vec3{}, Vec3{}, Vec3{}, Vec3{}}, {Vec3{}, Vec3{}, Vec3{}, Vec3{}}, 0);
    struct Case {
        u32 fault;
        bool trackKept, netKept;
    };
    const Case cases[] = {
        {datakit::CAMZONE_FAULT_NONE, true, true},
        {datakit::CAMZONE_FAULT_SEGMENT_COUNT, false, true},
        {datakit::CAMZONE_FAULT_KEYS_PAST_END, false, true},
        {datakit::CAMZONE_FAULT_NET_PAST_END, true, false},
    };
    for (const Case& c : cases) {
        loadZones({track, net}, {{}, {1}}, c.fault);
        // The count stays at 2 even when a table is dropped, so zone numbers in the room lists
        // keep their meaning.
        ASSERT_EQ(camZoneCount(), 2);
        EXPECT_EQ(camZoneGet(0)->table.get() != nullptr, c.trackKept) << c.fault;
        EXPECT_EQ(camZoneGet(1)->table.get() != nullptr, c.netKept) << c.fault;
        if (c.fault) {
            EXPECT_NE(logText().find("does not fit the level file"), std::string::npos) << c.fault;
        }
        if (c.trackKept) {
            // The kept table can be read directly as an array of segments. The second key is
            // checked because it is reached only when the key pointer and the count are both
            // right.
            const CamTrackSegment* s = reinterpret_cast<const CamTrackSegment*>(camZoneGet(0)->table.get());
            EXPECT_EQ(s[0].keyCount, 2);
            EXPECT_VEC_NEAR(s[0].keys[1].position, (Vector3{4, 2, 3}), 0.0f);
        }
        // A dropped table leaves a setup that plays nothing and places at its first point.
        currentCamera = cam;
        camApplySetup(cam, camZoneGet(0), nullptr);
        // Runs a frame with the track setup active, which must also get through when its table is
        // null.
        update();
        // Ends the level in every round, so that the next load does not start on top of this one's
        // zones.
        bgLevelEnd();
    }
}

}  // namespace
