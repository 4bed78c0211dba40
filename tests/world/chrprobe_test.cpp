// A character's floor, the floor ahead, its movement probes and characters stopping each
// other, in the kit's row of rooms (room 1 floor at 0, rooms 2 to 4 at 1, openings z 3..7).
#include "world/movetest.h"
#include "world/probe_kept.h"

#include "bg/bgrowlevel.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/test_lcg.h"
#include "enemy/aimovehelp.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

class ChrProbe : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        loadLevel(bgTestRowLevel());
    }
    // An AI character (slot 1 and up) standing at pos in room, facing yaw.
    ChrRecord* character(i32 slot, Vector3 pos, i32 room, f32 yaw = 0.0f) {
        PropRecord* p = bindChr(slot, pos, room);
        ChrRecord* chr = moveAttachRecord(p, slot);
        chrSetRoom(slot, room);
        p->yaw = yaw;
        p->halfExtents[0] = p->halfExtents[2] = chrBodyRow(0)->radius;
        p->halfExtents[1] = 0.9f;
        p->centreOffset[1] = 0.9f;
        // The early tick lists it in the rooms it stands in, where moves meet it.
        propAssignRooms(p);
        propRebuildRoomLists();
        return chr;
    }
    // o somewhere in rooms 2 to 4 on their floor at 1, facing anywhere, and other within 2 of
    // it; the early tick lists both in the rooms they stand in. The room.
    static i32 placeNear(TestLcg& rng, PropRecord* o, PropRecord* other) {
        const i32 room = 2 + static_cast<i32>(rng.next() % 3);
        o->position[0] = 10.0f * static_cast<f32>(room - 1) + rng.in(0.3f, 9.7f);
        o->position[1] = 1.0f;
        o->position[2] = rng.in(0.3f, 9.7f);
        o->yaw = rng.in(0, 360);
        o->room = room;
        other->position[0] = o->position[0] + rng.in(-2, 2);
        other->position[2] = o->position[2] + rng.in(-2, 2);
        propAssignRooms(o);
        propAssignRooms(other);
        propRebuildRoomLists();
        return room;
    }
    PropRecord* crate(Vector3 centre, Vector3 half) {
        PropRecord* p = propCreate(1, &centre.x, nullptr, 0, 0);
        for (i32 k = 0; k < 3; ++k) p->halfExtents[k] = (&half.x)[k];
        return p;
    }
    struct ProbeTally {
        i32 compared = 0, hits = 0, crateHits = 0, unmade = 0, doorHits = 0;
    };
    // Each of the character's three probe records, as the probes ahead (or behind, back 0)
    // left them, against the probe made alone past every object listed in its room. A side
    // probe cleared unmade (nothing near, the way ahead clear) is counted apart.
    static void compareProbesAhead(PropRecord* o, const ChrRecord* chr, i32 back, i32 k, ProbeTally* t,
                                   const PropRecord* door = nullptr) {
        const i32 room = o->room;
        i32 count = 0;
        PropRecord* const* all = propCollisionList(room, &count);
        PropRecord* list[32];
        i32 n = 0;
        for (i32 i = 0; all && i < count && n < 32; ++i)
            if (all[i] && all[i] != o && propIsLive(all[i])) list[n++] = all[i];
        ASSERT_LE(n, 15) << "more than the probes pick";
        // The probes' own shape: 2.0 ahead, the side ones 0.1 out and 5 degrees off.
        const struct {
            f32 side, angle;
        } shape[3] = {{0.0f, 0.0f}, {-0.1f, -5.0f}, {0.1f, 5.0f}};
        for (i32 i = 0; i < 3; ++i) {
            Vector3 s, e;
            chrProbePoints(o, 2.0f, shape[i].side, (back ? 0.0f : 180.0f) + shape[i].angle, &s, &e);
            ChrProbeResult alone{};
            chrProbeMove(o, room, &s, &e, 2.0f, 0, list, n, &alone);
            const ChrProbeResult& got = chr->probes[i];
            if (i > 0 && chr->probes[0].distSq < 0.0f && got.distSq < 0.0f && got.clearance == 0.0f && got.handle == 0 &&
                alone.distSq >= 0.0f) {
                ++t->unmade;
                continue;
            }
            ++t->compared;
            if (alone.distSq < 0.0f) {
                EXPECT_EQ(got.distSq, -1.0f) << k << " " << i;
                EXPECT_EQ(got.handle, 0u) << k << " " << i;
                continue;
            }
            ++t->hits;
            if (alone.handle != 0 && alone.face == 0) ++t->crateHits;
            if (door && alone.handle == door->handle) ++t->doorHits;
            EXPECT_EQ(std::memcmp(&got, &alone, sizeof alone), 0) << k << " " << i;
        }
        EXPECT_EQ(chr->probeFlags, chr->probes[0].distSq < 0.0f ? 2u : 3u) << k;
    }
};

TEST_F(ChrProbe, AnAiCharacterProbesItsFloorOncePerFrame) {
    ChrRecord* chr = character(1, {15, 1, 5}, 2);
    PropRecord* o = chr->obj.get();
    void* face = chrGetFloorInfo(o);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(chr->floorHeight, 1.0f);
    EXPECT_EQ(o->floorFace.get(), face);
    EXPECT_NE(chr->flags2 & CHR_FLAG2_FLOOR_PROBED, 0u);
    o->position[0] = 5;  // over room 1's floor at 0, but the frame's floor stays
    EXPECT_EQ(chrGetFloorInfo(o), face);
    chr->flags2 &= ~CHR_FLAG2_FLOOR_PROBED;  // the next AI frame
    o->room = 1;
    EXPECT_NE(chrGetFloorInfo(o), face);
    EXPECT_EQ(chr->floorHeight, 0.0f);
    // Outside every room: nothing found, the last floor kept.
    o->room = 0;
    chr->flags2 = 0;
    const void* kept = chr->floor.get();
    EXPECT_EQ(chrProbeFloor(o), kept);
    EXPECT_EQ(chr->floorHeight, 0.0f);
    EXPECT_EQ(chr->flags2 & CHR_FLAG2_FLOOR_PROBED, 0u);
}

TEST_F(ChrProbe, FloorAheadRefusesAStepDownOnlyWhenAsked) {
    struct Case {
        const char* what;
        f32 yaw;
        i32 needNotLower, answer;
        f32 height;
    };
    const Case cases[] = {
        {"down into room 1", 270, 0, 1, 0.0f},
        {"down into room 1, not lower asked", 270, 1, 0, 0.0f},
        {"along room 2 at the same height", 90, 1, 1, 1.0f},
    };
    for (const Case& c : cases) {
        ChrRecord* chr = character(1, {11, 1, 5}, 2, c.yaw);
        void* face = nullptr;
        f32 h = -1;
        EXPECT_EQ(chrFloorAhead(chr->obj.get(), 1.0f, 2.0f, c.needNotLower, &face, &h, 0), c.answer) << c.what;
        EXPECT_NE(face, nullptr) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
    }
    // Facing the wall at z = 10 from 9.5: the way there is blocked when checked.
    ChrRecord* chr = character(1, {15, 1, 9.0f}, 2, 0);
    void* face = nullptr;
    EXPECT_EQ(chrFloorAhead(chr->obj.get(), 1.0f, 0.9f, 0, &face, nullptr, 1), 0);
    EXPECT_EQ(face, nullptr);
}

TEST_F(ChrProbe, ProbesReportTheNearestStopAndATieGoesToTheRoom) {
    ChrRecord* chr = character(1, {15, 1, 5}, 2);
    PropRecord* o = chr->obj.get();
    const f32 r = chrBodyRow(0)->radius;
    const Vector3 start = {15, 1, 5}, end = {15, 1, 12};
    // The crate's near face lies at the wall (z = 10): same fraction.
    PropRecord* atWall = crate({15, 1.5f, 10.5f}, {0.5f, 0.5f, 0.5f});
    PropRecord* nearer = crate({15, 1.5f, 8.5f}, {0.5f, 0.5f, 0.5f});
    ChrProbeResult out{};
    PropRecord* list[] = {atWall};
    chrProbeMove(o, 2, &start, &end, 7.0f, 0, list, 1, &out);
    EXPECT_NE(out.face, 0u) << "the wall";
    EXPECT_NEAR(out.stopZ, 10.0f - r, 1e-3f);
    EXPECT_NEAR(out.distSq, (5.0f - r) * (5.0f - r), 1e-2f);
    EXPECT_NEAR(out.clearance, 1.0f - out.distSq / 49.0f, 1e-5f);
    EXPECT_NEAR(out.facing, -1.0f, 1e-4f) << "head-on";
    EXPECT_NEAR(out.lateral, 0.0f, 1e-4f);

    PropRecord* both[] = {atWall, nearer};
    chrProbeMove(o, 2, &start, &end, 7.0f, 0, both, 2, &out);
    EXPECT_EQ(out.face, 0u) << "the nearer crate";
    EXPECT_EQ(out.handle, nearer->handle);
    EXPECT_NEAR(out.stopZ, 8.0f - r, 1e-4f);
    EXPECT_EQ(chrProbeHitMovable(&out), 0) << "no motion record";

    // Nothing in the way: the stop fields keep their values.
    const Vector3 shortEnd = {15, 1, 6};
    chrProbeMove(o, 2, &start, &shortEnd, 1.0f, 0, nullptr, 0, &out);
    EXPECT_EQ(out.distSq, -1.0f);
    EXPECT_EQ(out.clearance, 0.0f);
    EXPECT_EQ(out.facing, 1.0f);
    EXPECT_EQ(out.lateral, 1.0f);
    EXPECT_EQ(out.handle, 0u);
    EXPECT_NEAR(out.stopZ, 8.0f - r, 1e-4f);

    // A probe whose object has gone forgets it.
    out = ChrProbeResult{};
    out.clearance = 0.5f;
    out.handle = nearer->handle;
    propFree(nearer);
    EXPECT_EQ(chrProbeHitMovable(&out), 0);
    EXPECT_EQ(out.handle, 0u);
}

// A fan of probes gathers the walls once for all of them and reports what each probe alone
// would; a clear first probe with nothing near ends the fan.
TEST_F(ChrProbe, AFanOfProbesReportsWhatEachProbeAloneWould) {
    ChrRecord* chr = character(1, {15, 1, 5}, 2);
    PropRecord* o = chr->obj.get();
    PropRecord* beside = crate({13.5f, 1.5f, 8.0f}, {0.4f, 0.5f, 0.4f});
    PropRecord* behind = crate({15, 1.5f, 3.0f}, {0.4f, 0.5f, 0.4f});
    PropRecord* list[] = {beside, behind};
    // Ahead to the wall at z = 10, and two slanting left into the crate and right past it.
    const Vector3 starts[3] = {{15, 1, 5}, {14.9f, 1, 5}, {15.1f, 1, 5}};
    const Vector3 ends[3] = {{15, 1, 12}, {12.5f, 1, 11}, {17.5f, 1, 11}};
    ChrProbeResult fan[3], alone[3];
    ASSERT_EQ(chrProbeMoveFan(o, 2, starts, ends, 3, 7.0f, list, 2, fan), 3);
    for (i32 i = 0; i < 3; ++i) {
        alone[i] = ChrProbeResult{};
        chrProbeMove(o, 2, &starts[i], &ends[i], 7.0f, 0, list, 2, &alone[i]);
        EXPECT_EQ(fan[i].distSq, alone[i].distSq) << i;
        EXPECT_EQ(fan[i].stopX, alone[i].stopX) << i;
        EXPECT_EQ(fan[i].stopZ, alone[i].stopZ) << i;
        EXPECT_EQ(fan[i].face, alone[i].face) << i;
        EXPECT_EQ(fan[i].handle, alone[i].handle) << i;
        EXPECT_EQ(fan[i].facing, alone[i].facing) << i;
    }
    EXPECT_NE(fan[0].face, 0u) << "the wall ahead";
    EXPECT_EQ(fan[1].handle, beside->handle) << "the crate on the left";
    // Nothing near and a clear way ahead: only the first probe is made.
    const Vector3 shortEnds[3] = {{15, 1, 6}, {14.8f, 1, 6}, {15.2f, 1, 6}};
    EXPECT_EQ(chrProbeMoveFan(o, 2, starts, shortEnds, 3, 1.0f, nullptr, 0, fan), 1);
    EXPECT_EQ(fan[0].distSq, -1.0f);
    EXPECT_EQ(chrProbeMoveFan(o, 2, starts, shortEnds, 3, 1.0f, list, 2, fan), 3) << "props near: all three";
}

// Fans of probes from many spots and headings along the row of rooms, among crates, a second
// character and the walls, beside the portals too (where the fan's box reaches a room a probe
// alone does not): each probe the fan makes reports what that probe alone reports, to the bit.
TEST_F(ChrProbe, FansEverywhereReportWhatEachProbeAloneWould) {
    TestLcg rng{44u};
    ChrRecord* chr = character(1, {15, 1, 5}, 2);
    PropRecord* o = chr->obj.get();
    ChrRecord* other = character(2, {16, 1, 6}, 2);
    PropRecord* crates[8];
    for (PropRecord*& c : crates)
        c = crate({rng.in(11, 29), rng.in(1.2f, 2.5f), rng.in(2, 9)}, {rng.in(0.1f, 0.6f), 0.5f, rng.in(0.1f, 0.6f)});
    i32 probes = 0, hits = 0;
    for (i32 k = 0; k < 600; ++k) {
        const i32 room = placeNear(rng, o, other->obj.get());
        Vector3 starts[3], ends[3];
        const f32 length = rng.in(0.5f, 4.0f);
        chrProbePoints(o, length, 0.0f, 0.0f, &starts[0], &ends[0]);
        chrProbePoints(o, length, -0.3f, -25.0f, &starts[1], &ends[1]);
        chrProbePoints(o, length, 0.3f, 25.0f, &starts[2], &ends[2]);
        PropRecord* list[9];
        i32 n = 0;
        for (PropRecord* c : crates)
            if (rng.next() % 3) list[n++] = c;
        if (rng.next() % 2) list[n++] = other->obj.get();
        if (k % 5 == 0) n = 0;
        ChrProbeResult fan[3], alone;
        // The latest slide normal, as the probes alone in their order leave it.
        f32 latest[2][2];
        floorSetLatestSlideNormal(7.0f, -7.0f);
        const i32 made = chrProbeMoveFan(o, room, starts, ends, 3, length, list, n, fan);
        ASSERT_GE(made, 1);
        floorLatestSlideNormal(&latest[0][0], &latest[0][1]);
        floorSetLatestSlideNormal(7.0f, -7.0f);
        for (i32 i = 0; i < made; ++i) {
            alone = ChrProbeResult{};
            chrProbeMove(o, room, &starts[i], &ends[i], length, 0, list, n, &alone);
            if (alone.distSq < 0.0f) {
                // Nothing met: the stop fields are left as they were.
                EXPECT_EQ(fan[i].distSq, alone.distSq) << k << " " << i;
                EXPECT_EQ(fan[i].handle, 0u);
                continue;
            }
            ++hits;
            EXPECT_EQ(std::memcmp(&fan[i], &alone, sizeof alone), 0) << k << " " << i;
        }
        floorLatestSlideNormal(&latest[1][0], &latest[1][1]);
        EXPECT_EQ(std::memcmp(latest[0], latest[1], sizeof latest[0]), 0) << k;
        probes += made;
    }
    EXPECT_GT(probes, 1200);
    EXPECT_GT(hits, probes / 5);
}

// A sweep past many listed objects takes the earliest entry, and of equal entries the first
// listed: the boxes made once for several sweeps and the list swept whole answer as each
// object swept alone, the earliest (first of equals) kept. Lists longer than the boxes hold,
// gaps in the list, objects on one spot and sweeps that start inside a box.
TEST_F(ChrProbe, SweepsPastListedObjectsTakeTheFirstOfTheEarliestEntries) {
    TestLcg rng{7u};
    PropRecord* pool[40];
    for (i32 i = 0; i < 40; ++i) {
        // every fifth object on the spot of the one before it: equal entries
        const Vector3 c = i % 5 == 4 ? Vector3{pool[i - 1]->position[0], pool[i - 1]->position[1], pool[i - 1]->position[2]}
                                     : Vector3{rng.in(12, 18), rng.in(0.5f, 2.5f), rng.in(2, 8)};
        pool[i] = crate(c, {i % 5 == 4 ? pool[i - 1]->halfExtents[0] : rng.in(0.1f, 0.8f), 0.5f, rng.in(0.1f, 0.8f)});
        if (i % 5 == 4) pool[i]->halfExtents[2] = pool[i - 1]->halfExtents[2];
    }
    i32 hits = 0, ties = 0, made = 0;
    for (i32 k = 0; k < 3000; ++k) {
        PropRecord* list[40];
        const i32 n = k % 7 == 0 ? 40 : 1 + static_cast<i32>(rng.next() % 12);
        for (i32 i = 0; i < n; ++i) list[i] = rng.next() % 9 == 0 ? nullptr : pool[rng.next() % 40];
        const Vector3 from = {rng.in(11, 19), 1.0f, rng.in(1, 9)};
        const Vector3 to = {from.x + rng.in(-4, 4), 1.0f, k % 11 == 0 ? from.z : from.z + rng.in(-4, 4)};
        const f32 radius = rng.in(0.1f, 0.5f);
        // Each alone, the earliest kept (a later one only when strictly earlier).
        MoveSweepHit want{nullptr, 0, 0, 1.0f};
        Vector3 wantTo = to;
        i32 equal = 0;
        for (i32 i = 0; i < n; ++i) {
            Vector3 t = to;
            MoveSweepHit h{};
            if (!floorSweepProps(&from, &t, 1.8f, radius, &list[i], 1, &h)) continue;
            equal += want.object && h.fraction == want.fraction && h.object != want.object;
            if (!want.object || h.fraction < want.fraction) want = h, wantTo = t;
        }
        ties += equal > 0;
        Vector3 gotTo = to;
        MoveSweepHit got{};
        const i32 r = floorSweepProps(&from, &gotTo, 1.8f, radius, list, n, &got);
        ASSERT_EQ(r != 0, want.object != nullptr) << k;
        MoveSweepBoxes boxes;
        const bool fits = floorSweepBoxesMake(&boxes, list, n);
        i32 nonNull = 0;
        for (i32 i = 0; i < n; ++i) nonNull += list[i] != nullptr;
        ASSERT_EQ(fits, nonNull <= MOVE_SWEEP_BOXES) << k;
        Vector3 boxTo = to;
        MoveSweepHit boxHit{};
        const i32 rb = fits ? floorSweepBoxes(&from, &boxTo, 1.8f, radius, boxes, &boxHit) : r;
        made += fits;
        if (!want.object) {
            EXPECT_EQ(gotTo.x, to.x);
            EXPECT_EQ(rb, 0);
            continue;
        }
        ++hits;
        EXPECT_EQ(got.object, want.object) << k;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << k;
        EXPECT_EQ(std::memcmp(&gotTo, &wantTo, sizeof gotTo), 0) << k;
        if (fits) {
            EXPECT_EQ(std::memcmp(&boxHit, &want, sizeof boxHit), 0) << k;
            EXPECT_EQ(std::memcmp(&boxTo, &wantTo, sizeof boxTo), 0) << k;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(ties, 20);
    EXPECT_GT(made, 2000);
}

TEST_F(ChrProbe, ProbePointsTurnWithTheCharacter) {
    ChrRecord* chr = character(1, {15, 1, 5}, 2, 350);
    Vector3 s, e;
    chrProbePoints(chr->obj.get(), 2.0f, 0.5f, 100.0f, &s, &e);  // 450 wraps to 90: along +x
    EXPECT_NEAR(s.x, 15.0f, 1e-4f);
    EXPECT_NEAR(s.z, 5.0f - 0.5f, 1e-4f);
    EXPECT_NEAR(e.x, 17.0f, 1e-4f);
    EXPECT_NEAR(e.y, 0.6f, 1e-4f);
}

// The probe points are the turn-and-move matrix's product written out: bit for bit what the
// matrix gives, for any yaw and offset (the wraps at 0 and 360, zero positions and sides with
// their signed zeros, large coordinates).
TEST_F(ChrProbe, ProbePointsAreTheTurnAndMoveMatrixsProductBitForBit) {
    ChrRecord* chr = character(1, {15, 1, 5}, 2, 0);
    PropRecord* o = chr->obj.get();
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    auto same = [](f32 a, f32 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    i32 checked = 0;
    for (i32 i = 0; i < 20000; ++i) {
        const bool edge = i < 64;
        o->position[0] = edge ? (i & 1 ? 0.0f : -0.0f) : (next() - 0.5f) * 4000.0f;
        o->position[1] = edge ? 0.0f : (next() - 0.5f) * 50.0f;
        o->position[2] = edge ? (i & 2 ? 0.0f : -0.0f) : (next() - 0.5f) * 4000.0f;
        o->yaw = edge ? static_cast<f32>((i >> 2) % 8) * 90.0f - 180.0f : next() * 720.0f - 180.0f;
        const f32 forward = edge ? 2.0f : next() * 5.0f;
        const f32 side = edge ? ((i >> 5) & 1 ? 0.0f : -0.0f) : (next() - 0.5f) * 2.0f;
        const f32 angle = edge ? 0.0f : (next() - 0.5f) * 120.0f;
        Vector3 s, e;
        chrProbePoints(o, forward, side, angle, &s, &e);
        f32 a = o->yaw + angle;
        if (a >= 360.0f) a -= 360.0f;
        else if (a < 0.0f) a += 360.0f;
        Matrix4 m;
        mtxTranslationRotY(&m, o->position[0], o->position[1], o->position[2], a * 0.017453292f);
        Vector3 ps = {side, 0.0f, 0.0f}, pe = {side, -0.4f, forward};
        mtxTransformPoint(&m, &ps);
        mtxTransformPoint(&m, &pe);
        ASSERT_TRUE(same(s.x, ps.x) && same(s.y, ps.y) && same(s.z, ps.z)) << i;
        ASSERT_TRUE(same(e.x, pe.x) && same(e.y, pe.y) && same(e.z, pe.z)) << i;
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
}

// Characters do not walk through each other: the mover stops at the other's circle, and the
// character contact is recorded.
TEST_F(ChrProbe, CharactersStopAtEachOther) {
    ChrRecord* walker = character(1, {13, 1, 5}, 2);
    ChrRecord* stander = character(2, {15, 1, 5}, 2);
    const f32 r = chrBodyRow(0)->radius;
    Vector3 from = {13, 1, 5};
    Vector3 to = {16, 1, 5};
    floorMoveChr(1, &from, &to, 1.8f, r, nullptr, nullptr, 1, 0);
    // Characters meet at 0.55 of their radii.
    EXPECT_NEAR(to.x, 15.0f - 2 * 0.55f * r, 1e-3f);
    EXPECT_EQ(chrMoveState(1)->charContact, 1u);
    EXPECT_EQ(chrMoveState(1)->charHit, 2);
    // Moving away from a character already touching is not held.
    walker->obj->position[0] = to.x;
    Vector3 back = {to.x - 1.0f, 1, 5};
    const Vector3 at = to;
    floorMoveChr(1, &at, &back, 1.8f, r, nullptr, nullptr, 1, 0);
    EXPECT_NEAR(back.x, at.x - 1.0f, 1e-4f);
    EXPECT_EQ(chrMoveState(1)->charContact, 0u);
    (void)stander;
}

}  // namespace

namespace {

// The AI's three probes ahead (or behind), taken with the props it picks near the fan and the
// fan's box made once, report what each probe alone reports past every object listed in the
// character's room, to the bit: among crates that collide, beside the portals, facing walls
// head-on and slanting, from within a crate's reach. When nothing is near and the way ahead is
// clear, the side probes are cleared unmade.
TEST_F(ChrProbe, TheProbesAheadReportWhatEachProbeAloneWouldPastTheRoomsObjects) {
    TestLcg rng{4401u};
    ChrRecord* chr = character(1, {15, 1, 5}, 2);
    PropRecord* o = chr->obj.get();
    ChrRecord* other = character(2, {16, 1, 6}, 2);
    PropDef* def = propGetDef(1);
    ASSERT_NE(def, nullptr);
    const u32 savedFlags = def->defFlags;
    def->defFlags |= 1;  // the crates collide, so the rooms list them
    for (i32 i = 0; i < 10; ++i) {
        PropRecord* c = crate({rng.in(11, 29), rng.in(1.2f, 2.5f), rng.in(1, 9)}, {rng.in(0.1f, 0.6f), 0.5f, rng.in(0.1f, 0.6f)});
        propAssignRooms(c);
    }
    ProbeTally t;
    for (i32 k = 0; k < 800; ++k) {
        placeNear(rng, o, other->obj.get());
        if (k % 7 == 0) o->yaw = 90.0f * static_cast<f32>(rng.next() % 4);  // square to the walls
        const i32 back = static_cast<i32>(rng.next() % 2);
        aiProbeAhead(back, o);
        compareProbesAhead(o, chr, back, k, &t);
    }
    def->defFlags = savedFlags;
    EXPECT_GT(t.compared, 1800);
    EXPECT_GT(t.hits, t.compared / 5);
    EXPECT_GT(t.crateHits, 20);
    EXPECT_LT(t.unmade, t.compared / 4);
}

}  // namespace

namespace {

// Probes taken frame after frame from a character walking through the row of rooms (through
// the portals too), among crates that are pushed about, a second character and a door whose
// panel slides open and shut: each probe ahead reports what that probe alone reports with a
// gather of its own, to the bit, while most fans take the room walls kept from earlier fans.
class ChrProbeFrames : public ChrProbe {
protected:
    // A door panel across z at x, from z0 to z1, standing on the floor at 1: a face each way.
    void placeDoor(f32 x, f32 z0, f32 z1) {
        const f32 ends[2][2] = {{z0, z1}, {z1, z0}};
        for (i32 i = 0; i < 2; ++i) {
            WallEdge* w = doorWalls_[i];
            *w = WallEdge{};
            w->a[0] = x, w->a[1] = 1.0f, w->a[2] = ends[i][0];
            w->b[0] = x, w->b[1] = 3.0f, w->b[2] = ends[i][1];
            w->xMin = w->xMax = x;
            w->zMin = std::fmin(z0, z1), w->zMax = std::fmax(z0, z1);
        }
        door_->position[0] = x, door_->position[1] = 2.0f, door_->position[2] = 0.5f * (z0 + z1);
        door_->halfExtents[0] = 0.05f, door_->halfExtents[1] = 1.0f, door_->halfExtents[2] = 0.5f * std::fabs(z1 - z0);
    }
    void makeDoor() {
        const f32 at[3] = {25, 2, 5};
        door_ = propCreate(1, at, nullptr, 0, 0);
        auto* list = static_cast<Ptr32<u8>*>(memAlloc(sizeof(Ptr32<u8>) * 2, MEM_LEVEL));
        for (i32 i = 0; i < 2; ++i) {
            doorWalls_[i] = static_cast<WallEdge*>(memAlloc(sizeof(WallEdge), MEM_LEVEL));
            list[i] = reinterpret_cast<u8*>(doorWalls_[i]);
        }
        door_->faces = list;
        door_->faceCount = 2;
        door_->flags |= PROP_FLAG_MOVE_WALLS;
    }
    // The walker and a second character in room 2, the crates (anywhere within x 11..x1, half
    // extents up to half) and the door; the crates' and door's definition collides, its walls
    // always counting, until the test ends.
    void setUpScene(TestLcg& rng, PropRecord** crates, i32 n, f32 x1, f32 half) {
        chr_ = character(1, {15, 1, 5}, 2);
        other_ = character(2, {16, 1, 6}, 2);
        def_ = propGetDef(1);
        ASSERT_NE(def_, nullptr);
        savedFlags_ = def_->defFlags;
        def_->defFlags |= 3;
        for (i32 i = 0; i < n; ++i)
            crates[i] = crate({rng.in(11, x1), rng.in(1.2f, 2.5f), rng.in(1, 9)}, {rng.in(0.1f, half), 0.5f, rng.in(0.1f, half)});
        makeDoor();
    }
    void TearDown() override {
        if (def_) def_->defFlags = savedFlags_;
        ChrProbe::TearDown();
    }
    // A step along the heading after a turn of up to turn degrees, kept within x0..x1 and z
    // 0.3..9.7; the second character somewhere within 2 of the walker.
    void walk(TestLcg& rng, f32 turn, f32 step, f32 x0, f32 x1) {
        PropRecord* o = chr_->obj.get();
        o->yaw += rng.in(-turn, turn);
        if (o->yaw >= 360.0f) o->yaw -= 360.0f;
        if (o->yaw < 0.0f) o->yaw += 360.0f;
        const f32 a = o->yaw * 0.017453292f;
        o->position[0] = std::fmin(std::fmax(o->position[0] + step * std::sin(a), x0), x1);
        o->position[2] = std::fmin(std::fmax(o->position[2] + step * std::cos(a), 0.3f), 9.7f);
        o->room = 1 + static_cast<i32>(o->position[0] / 10.0f);
        PropRecord* p = other_->obj.get();
        p->position[0] = o->position[0] + rng.in(-2, 2), p->position[2] = o->position[2] + rng.in(-2, 2);
    }
    // The early tick lists every object in the rooms it stands in.
    void listInRooms(PropRecord* const* crates, i32 n) {
        propAssignRooms(chr_->obj.get());
        propAssignRooms(other_->obj.get());
        propAssignRooms(door_);
        for (i32 i = 0; i < n; ++i) propAssignRooms(crates[i]);
        propRebuildRoomLists();
    }
    PropRecord* door_ = nullptr;
    WallEdge* doorWalls_[2] = {};
    ProbeTally t_;
    ChrRecord* chr_ = nullptr;
    ChrRecord* other_ = nullptr;
    PropDef* def_ = nullptr;
    u32 savedFlags_ = 0;
};

TEST_F(ChrProbeFrames, KeptWallsAnswerAsAFreshGatherWhileDoorsAndObjectsMove) {
    TestLcg rng{4402u};
    PropRecord* crates[8];
    setUpScene(rng, crates, 8, 29, 0.6f);
    ChrRecord* chr = chr_;
    PropRecord* o = chr->obj.get();
    ChrRecord* other = other_;
    f32 doorZ = 4.0f;
    placeDoor(25.0f, doorZ, doorZ + 1.5f);
    u32 taken0, started0;
    floorKeptGatherCountsForTests(&taken0, &started0);
    const i32 frames = 1500;
    for (i32 f = 0; f < frames; ++f) {
        if (f % 60 == 0) {
            placeNear(rng, o, other->obj.get());  // somewhere else
        } else {
            // A step along the heading, turning a little, kept inside the rooms, on their floors
            // (0 in room 1, 1 in the others) or now and then on a ledge high above the floor,
            // where a room's walls end below the body.
            walk(rng, 8, f % 13 == 0 ? 0.0f : rng.in(0.01f, 0.2f), 0.3f, 39.7f);
            o->position[1] = (o->room == 1 ? 0.0f : 1.0f) + (f % 17 < 3 ? 4.5f : 0.0f);
        }
        if (f % 5 == 0) {
            PropRecord* c = crates[rng.next() % 8];
            c->position[0] += rng.in(-0.3f, 0.3f), c->position[2] += rng.in(-0.3f, 0.3f);
        }
        if (f % 7 == 0) {
            doorZ = std::fmin(std::fmax(doorZ + rng.in(-0.4f, 0.4f), 0.5f), 8.0f);
            placeDoor(25.0f, doorZ, doorZ + 1.5f);
        }
        listInRooms(crates, 8);
        const i32 back = static_cast<i32>(rng.next() % 2);
        aiProbeAhead(back, o);
        compareProbesAhead(o, chr, back, f, &t_, door_);
        if (HasFailure()) break;
    }
    u32 taken, started;
    floorKeptGatherCountsForTests(&taken, &started);
    EXPECT_GT(t_.compared, frames * 2);
    EXPECT_GT(t_.hits, t_.compared / 5);
    EXPECT_GT(t_.crateHits, 20);
    EXPECT_GT(t_.doorHits, 20) << "the door stops probes";
    EXPECT_GT(taken - taken0, static_cast<u32>(frames) / 2) << "most fans take kept walls";
    EXPECT_GT(started - started0, static_cast<u32>(frames) / 20) << "kept boxes are made again as the character walks";
}

// Walls kept from one level are not taken in the next: the same spot of a wider row of rooms
// probes its own walls.
TEST_F(ChrProbeFrames, KeptWallsOfAnEarlierLevelAreNotTaken) {
    ChrRecord* chr = character(1, {19.2f, 1, 1.5f}, 2, 90);  // beside the portal at x = 20
    PropRecord* o = chr->obj.get();
    makeDoor();
    placeDoor(5.0f, 1.0f, 2.0f);  // far off, in room 1
    aiProbeAhead(1, o);
    EXPECT_NEAR(chr->probes[0].stopX, 20.0f - chrBodyRow(0)->radius, 1e-3f) << "the wall at x = 20";
    aiProbeAhead(1, o);
    const ChrProbeResult first = chr->probes[0];
    loadLevel(bgTestRowLevel(4, 10.5f));  // room 2 now reaches x = 21
    o->room = 2;
    propAssignRooms(o);
    propRebuildRoomLists();
    aiProbeAhead(1, o);
    compareProbesAhead(o, chr, 1, 0, &t_, door_);
    EXPECT_EQ(t_.hits, 3) << "all three meet the wall";
    EXPECT_NE(std::memcmp(&chr->probes[0], &first, sizeof first), 0);
    EXPECT_NEAR(chr->probes[0].stopX, 21.0f - chrBodyRow(0)->radius, 1e-3f) << "the wall at x = 21";
}

// The box round a fan's points takes each coordinate as the compares `p < lo ? p : lo` and
// `p > hi ? p : hi` written out would, in the order start, end of each probe: NaNs and signed
// zeros included.
TEST(ChrProbeFanSpan, KeepsTheWrittenComparesAnswers) {
    const f32 nan = std::nanf(""), inf = INFINITY;
    const f32 values[] = {0.0f, -0.0f, 1.5f, -2.25f, nan, inf, -inf, 1e-40f, -1e-40f};
    TestLcg rng{91u};
    auto same = [](f32 a, f32 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (i32 k = 0; k < 4000; ++k) {
        const i32 count = 1 + static_cast<i32>(rng.next() % 3);
        Vector3 s[3], e[3];
        auto pick = [&] { return rng.next() % 3 ? values[rng.next() % 9] : rng.in(-5, 5); };
        for (i32 i = 0; i < count; ++i) s[i] = {pick(), 1.0f, pick()}, e[i] = {pick(), 0.6f, pick()};
        f32 want[4] = {s[0].x, s[0].z, s[0].x, s[0].z};
        for (i32 i = 0; i < count; ++i)
            for (const Vector3* p : {&s[i], &e[i]}) {
                want[0] = p->x < want[0] ? p->x : want[0], want[1] = p->z < want[1] ? p->z : want[1];
                want[2] = p->x > want[2] ? p->x : want[2], want[3] = p->z > want[3] ? p->z : want[3];
            }
        f32 got[4];
        chrProbeFanSpan(s, e, count, got);
        for (i32 j = 0; j < 4; ++j) ASSERT_TRUE(same(got[j], want[j])) << k << " " << j;
    }
}

}  // namespace

namespace {

// Short free-standing walls at a slant in the row of rooms: a sweep that starts over such a
// wall meets its line, so a wall just outside a probe's own box can still stop the probe when
// it is handed to it.
datakit::BgLevelDesc slantedRowLevel(const std::vector<std::array<f32, 4>>& walls) {
    datakit::BgLevelDesc level = bgTestRowLevel();
    for (const auto& w : walls) {
        const i32 room = static_cast<i32>(std::min(std::max(0.5f * (w[0] + w[2]), 0.0f), 39.9f) / 10.0f);
        auto& part = level.rooms[static_cast<size_t>(room)].model.parts[0];
        const f32 y0 = room == 0 ? 0.0f : 1.0f;
        // A face each way.
        for (i32 side = 0; side < 2; ++side) {
            datakit::WallEdgeDesc e;
            e.a = {w[side ? 2 : 0], y0, w[side ? 3 : 1]};
            e.b = {w[side ? 0 : 2], y0 + 2.0f, w[side ? 1 : 3]};
            part.walls.push_back(e);
        }
    }
    return level;
}

class ChrProbeSlant : public ChrProbeFrames {};

// Three probes along +z and out to either side; a short wall at 45 degrees lies beside the
// first probe's own box, on its line's way but not where the wall is: the probe alone passes,
// and so must the probe in the fan, whose other probes' boxes take the wall in.
TEST_F(ChrProbeSlant, AShortSlantedWallBesideAProbesOwnBoxDoesNotStopItInAFan) {
    loadLevel(slantedRowLevel({{12.85f, 6.85f, 13.15f, 7.15f}}));
    ChrRecord* chr = character(1, {15, 1, 5}, 2);
    PropRecord* o = chr->obj.get();
    const Vector3 starts[3] = {{15, 1, 5}, {14.9f, 1, 5}, {15.1f, 1, 5}};
    const Vector3 ends[3] = {{15, 1, 9}, {12.5f, 1, 8}, {17.5f, 1, 8}};
    ChrProbeResult fan[3], alone[3];
    for (i32 round = 0; round < 2; ++round) {  // the second round takes the walls kept from the first
        const i32 made = chrProbeMoveFan(o, 2, starts, ends, 3, 4.0f, nullptr, 0, fan);
        EXPECT_EQ(made, 1) << "nothing near and the way ahead clear";
        for (i32 i = 0; i < made; ++i) {
            alone[i] = fan[i];
            chrProbeMove(o, 2, &starts[i], &ends[i], 4.0f, 0, nullptr, 0, &alone[i]);
            EXPECT_EQ(std::memcmp(&fan[i], &alone[i], sizeof alone[i]), 0) << round << " " << i;
        }
        EXPECT_EQ(alone[0].distSq, -1.0f) << "the probe ahead alone passes the wall";
    }
    // An object's walls reach past its box: a panel across the way ahead whose box lies within
    // the left probe's box alone. The probe ahead alone does not list the object and so takes
    // none of its walls.
    def_ = propGetDef(1);
    ASSERT_NE(def_, nullptr);
    savedFlags_ = def_->defFlags;
    def_->defFlags |= 2;
    makeDoor();
    placeDoor(25.0f, 1.0f, 2.0f);
    for (WallEdge* w : doorWalls_) {
        const f32 x0 = w->a[2] < w->b[2] ? 13.0f : 15.5f;
        w->a[0] = x0, w->a[2] = 7.5f, w->b[0] = 28.5f - x0, w->b[2] = 7.5f;
        w->xMin = 13.0f, w->xMax = 15.5f, w->zMin = w->zMax = 7.5f;
    }
    door_->position[0] = 13.2f, door_->position[2] = 7.5f;
    door_->halfExtents[0] = door_->halfExtents[2] = 0.2f;
    door_->room = 2;
    propAssignRooms(door_);
    propRebuildRoomLists();
    const i32 made = chrProbeMoveFan(o, 2, starts, ends, 3, 4.0f, nullptr, 0, fan);
    EXPECT_EQ(made, 1) << "nothing near and the way ahead clear";
    alone[0] = fan[0];
    chrProbeMove(o, 2, &starts[0], &ends[0], 4.0f, 0, nullptr, 0, &alone[0]);
    EXPECT_EQ(alone[0].distSq, -1.0f);
    EXPECT_EQ(std::memcmp(&fan[0], &alone[0], sizeof alone[0]), 0);
    ChrProbeResult left = fan[1];
    chrProbeMove(o, 2, &starts[1], &ends[1], 4.0f, 0, nullptr, 0, &left);
    EXPECT_EQ(left.handle, door_->handle) << "the left probe meets the panel";
}

// Short walls at every slant about the rooms, a door panel that turns as it slides, crates
// pushed about and a second character: the probes ahead and wider fans of probes report what
// each probe alone reports with a gather of its own, to the bit, frame after frame.
class ChrProbeSlantFrames : public ChrProbeFrames {
protected:
    // The panel's two faces from (x, z) along the heading a (degrees), length l; its box round
    // the share of the panel about its middle (an object's walls may reach past its box).
    void turnDoor(f32 x, f32 z, f32 a, f32 l, f32 share) {
        const f32 r = a * 0.017453292f, ex = l * std::sin(r), ez = l * std::cos(r);
        const f32 ends[2][4] = {{x, z, x + ex, z + ez}, {x + ex, z + ez, x, z}};
        for (i32 i = 0; i < 2; ++i) {
            WallEdge* w = doorWalls_[i];
            *w = WallEdge{};
            w->a[0] = ends[i][0], w->a[1] = 1.0f, w->a[2] = ends[i][1];
            w->b[0] = ends[i][2], w->b[1] = 3.0f, w->b[2] = ends[i][3];
            w->xMin = std::fmin(w->a[0], w->b[0]), w->xMax = std::fmax(w->a[0], w->b[0]);
            w->zMin = std::fmin(w->a[2], w->b[2]), w->zMax = std::fmax(w->a[2], w->b[2]);
        }
        door_->position[0] = x + 0.5f * ex, door_->position[1] = 2.0f, door_->position[2] = z + 0.5f * ez;
        door_->halfExtents[0] = 0.5f * share * std::fabs(ex), door_->halfExtents[1] = 1.0f;
        door_->halfExtents[2] = 0.5f * share * std::fabs(ez);
    }
};

TEST_F(ChrProbeSlantFrames, ProbesAmongSlantedWallsAnswerAsEachProbeAlone) {
    TestLcg rng{4403u};
    // Short walls, 0.15 to 1.2 long, anywhere in rooms 2 to 4 away from the outer walls.
    std::vector<std::array<f32, 4>> walls;
    for (i32 i = 0; i < 60; ++i) {
        const f32 x = rng.in(10.8f, 39.2f), z = rng.in(0.8f, 9.2f), a = rng.in(0, 6.2831f), l = rng.in(0.15f, 1.2f);
        const f32 x1 = std::fmin(std::fmax(x + l * std::sin(a), 10.5f), 39.5f);
        walls.push_back({x, z, x1, std::fmin(std::fmax(z + l * std::cos(a), 0.5f), 9.5f)});
    }
    loadLevel(slantedRowLevel(walls));
    PropRecord* crates[6];
    setUpScene(rng, crates, 6, 39, 0.5f);
    ChrRecord* chr = chr_;
    PropRecord* o = chr->obj.get();
    f32 doorX = 25.0f, doorZ = 4.0f, doorA = 30.0f;
    turnDoor(doorX, doorZ, doorA, 1.2f, 1.0f);
    i32 fanProbes = 0, fanHits = 0;
    const i32 frames = 2000;
    for (i32 f = 0; f < frames; ++f) {
        if (f % 50 == 0) {
            placeNear(rng, o, other_->obj.get());
        } else {
            walk(rng, 10, rng.in(0.01f, 0.25f), 10.3f, 39.7f);
            o->position[1] = 1.0f;
        }
        if (f % 5 == 0) {
            PropRecord* c = crates[rng.next() % 6];
            c->position[0] += rng.in(-0.3f, 0.3f), c->position[2] += rng.in(-0.3f, 0.3f);
        }
        if (f % 3 == 0) {
            // The panel slides and turns near the character now and then.
            if (f % 30 == 0) doorX = o->position[0] + rng.in(-2, 2), doorZ = o->position[2] + rng.in(-2, 2);
            doorA += rng.in(-20, 20);
            turnDoor(doorX, doorZ, doorA, 1.2f, 1.0f);
        }
        listInRooms(crates, 6);
        const i32 back = static_cast<i32>(rng.next() % 2);
        aiProbeAhead(back, o);
        compareProbesAhead(o, chr, back, f, &t_, door_);
        // A wider fan, its probes of one length, past every object of the room.
        i32 count = 0;
        PropRecord* const* all = propCollisionList(o->room, &count);
        PropRecord* list[16];
        i32 n = 0;
        for (i32 i = 0; all && i < count && n < 16; ++i)
            if (all[i] && all[i] != o && propIsLive(all[i])) list[n++] = all[i];
        if (f % 4 == 0) n = 0;
        Vector3 starts[3], ends[3];
        const f32 length = rng.in(0.5f, 3.0f), spread = rng.in(5, 40);
        chrProbePoints(o, length, 0.0f, 0.0f, &starts[0], &ends[0]);
        chrProbePoints(o, length, -0.2f, -spread, &starts[1], &ends[1]);
        chrProbePoints(o, length, 0.2f, spread, &starts[2], &ends[2]);
        ChrProbeResult fan[3];
        const i32 made = chrProbeMoveFan(o, o->room, starts, ends, 3, length, list, n, fan);
        for (i32 i = 0; i < made; ++i) {
            ChrProbeResult alone = fan[i];
            chrProbeMove(o, o->room, &starts[i], &ends[i], length, 0, list, n, &alone);
            EXPECT_EQ(std::memcmp(&fan[i], &alone, sizeof alone), 0) << f << " fan " << i;
            fanHits += alone.distSq >= 0.0f;
        }
        fanProbes += made;
        if (HasFailure()) break;
    }
    EXPECT_GT(t_.compared, frames * 2);
    EXPECT_GT(t_.hits, t_.compared / 4);
    EXPECT_GT(t_.doorHits, 20) << "the turning door stops probes";
    EXPECT_GT(fanProbes, frames * 2);
    EXPECT_GT(fanHits, fanProbes / 4);
}

}  // namespace

namespace {

// A character that stands still takes its last probe set's answers while nothing the set read
// has changed. Frame after frame the world about a character standing near the door panel and
// the crates changes in one way or another, or not at all: crates pushed a little, raised,
// widened, freed and taken back, the panel moved, its walls moved within its box, its
// definition's flags changed, its walls' push flag changed, the second character stepping
// about, the target left out of the slides or not, the character turning or moving on. Each
// set, with the kept answers allowed, leaves the probe records (whatever they held before)
// and the latest slide normal as a set probed afresh leaves them, to the bit, and as each
// probe alone reports.
TEST_F(ChrProbeFrames, KeptSetsAnswerAsFreshProbesWhileTheWorldAboutAStandingCharacterChanges) {
    TestLcg rng{4404u};
    PropRecord* crates[8];
    setUpScene(rng, crates, 8, 29, 0.5f);
    for (PropRecord* c : crates) c->position[0] = rng.in(21, 29);
    PropRecord* o = chr_->obj.get();
    PropRecord* other = other_->obj.get();
    f32 doorZ = 4.0f;
    placeDoor(25.0f, doorZ, doorZ + 1.5f);
    auto standSomewhere = [&] {
        o->position[0] = rng.in(21, 29), o->position[1] = 1.0f, o->position[2] = rng.in(1, 9);
        o->room = 3;
        // Mostly facing the panel.
        o->yaw = rng.next() % 3 ? (o->position[0] < 25.0f ? 90.0f : 270.0f) + rng.in(-30, 30) : rng.in(0, 359);
        other->position[0] = o->position[0] + rng.in(-2, 2), other->position[2] = o->position[2] + rng.in(-2, 2);
    };
    standSomewhere();
    const u32 kept0 = chrProbeAheadKeptForTests();
    i32 back = 1, unchanged = 0, hits = 0;
    const i32 frames = 3000;
    for (i32 f = 0; f < frames; ++f) {
        PropRecord* c = crates[rng.next() % 8];
        switch (rng.next() % 18) {
        case 0: c->position[0] += rng.in(-0.05f, 0.05f); break;
        case 12: c->position[2] += rng.in(-0.05f, 0.05f); break;
        case 1: c->position[1] += rng.in(-0.3f, 0.3f); break;
        case 2: c->halfExtents[rng.next() % 3] = rng.in(0.1f, 0.6f); break;
        case 3: c->flags ^= PROP_FLAG_FREE; break;
        case 4: doorZ = std::fmin(std::fmax(doorZ + rng.in(-0.4f, 0.4f), 0.5f), 8.0f), placeDoor(25.0f, doorZ, doorZ + 1.5f); break;
        case 5:
            // The panel's walls move within its box.
            for (WallEdge* w : doorWalls_) w->a[0] = w->b[0] = w->xMin = w->xMax = 25.0f + rng.in(-0.05f, 0.05f);
            break;
        case 6: def_->defFlags ^= 2; break;
        case 7: door_->flags ^= PROP_FLAG_MOVE_WALLS, c->flags ^= PROP_FLAG_MOVE_WALLS; break;
        case 8: other->position[0] += rng.in(-0.5f, 0.5f), other->position[2] += rng.in(-0.5f, 0.5f); break;
        case 9:
            chr_->target = rng.next() % 2 ? door_ : other;
            chr_->flags2 ^= 0x10000;
            break;
        case 10:
            if (rng.next() % 3 == 0) standSomewhere();
            else o->yaw = std::fmod(o->yaw + rng.in(1, 20), 360.0f);
            break;
        case 11: back ^= 1; break;
        default: ++unchanged; break;
        }
        listInRooms(crates, 8);
        // Whatever the records and the normal held before.
        if (f % 4 == 0)
            for (ChrProbeResult& p : chr_->probes) {
                p.face = rng.next(), p.normalX = rng.in(-1, 1), p.normalZ = rng.in(-1, 1);
                p.stopX = rng.in(0, 40), p.stopZ = rng.in(0, 10);
            }
        if (f % 3 == 0) floorSetLatestSlideNormal(rng.in(-1, 1), rng.in(-1, 1));
        const ProbeKeptPair r = probeKeptAndFresh(chr_, o, back);
        ASSERT_TRUE(r.same()) << f;
        for (const ChrProbeResult& p : r.kept) hits += p.distSq >= 0.0f;
        compareProbesAhead(o, chr_, back, f, &t_, door_);
        if (HasFailure()) break;
    }
    const u32 taken = chrProbeAheadKeptForTests() - kept0;
    EXPECT_GT(taken, static_cast<u32>(unchanged) / 2) << "most sets after nothing changed take the kept answers";
    EXPECT_LT(taken, static_cast<u32>(frames) * 3 / 4);
    EXPECT_GT(hits, frames) << "the probes meet the panel and the crates";
    EXPECT_GT(t_.doorHits, 100);
    EXPECT_GT(t_.crateHits, 100);
}

}  // namespace
