// The background level file: the kit's writer through the loader, derived room data,
// refused broken files; the portal walk, occluders, portal requests and room lists.
#include "bg/bgtest.h"
#include "bg/bgviewplanes.h"

#include "model/ob.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cfloat>
#include <cmath>

namespace {

using BgLevel = BgFixture;

TEST_F(BgLevel, LoadsRoomsPortalsAndTheirDerivedData) {
    datakit::BgLevelDesc level = bgTestRowLevel();
    // The description's list counts from 0 and the loaded rooms from 1, so `rooms[1]` becomes room
    // 2. Further down, room 2 must carry `ROOM_FLAG_SPECIAL_FLOOR` while room 1 must not.
    level.rooms[1].model.parts[0].floors[0].flags |= 0x80;
    level.occluders.push_back(bgTestScreen());
    level.tagged.push_back({77, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    load(level);
    ASSERT_EQ(bgRoomCount(), 4);
    EXPECT_EQ(bgPortalCount(), 3);
    EXPECT_EQ(bgOccluderCount(), 1);

    const RoomInfo* r1 = bgRoomGet(1);
    ASSERT_NE(r1, nullptr);
    EXPECT_FLOAT_EQ(r1->size[0], 10.0f);
    EXPECT_FLOAT_EQ(r1->size[1], 4.0f);
    EXPECT_FLOAT_EQ(r1->centre[1], 2.0f);
    // The box is 10 by 4 by 10, so its volume is 400. The radius is half the diagonal: sqrt(100 +
    // 16 + 100) / 2, about 7.35.
    EXPECT_FLOAT_EQ(r1->volume, 400.0f);
    EXPECT_FLOAT_EQ(r1->radius, std::sqrt(216.0f) / 2.0f);
    EXPECT_EQ(r1->floorFaceCount, 1);
    EXPECT_FLOAT_EQ(r1->floorArea, 100.0f);
    EXPECT_FLOAT_EQ(r1->coveredArea, 100.0f);
    f32 weight;
    // The face is raw bytes here, so the float at offset 0x10 is copied out instead of read
    // through a cast pointer. The room's single face covers the whole 100 units of floor and
    // weighs 1.
    std::memcpy(&weight, bgRoomFaceList(1, 0)[0].get() + 0x10, 4);
    EXPECT_FLOAT_EQ(weight, 1.0f);
    EXPECT_EQ(r1->flags & ROOM_FLAG_SPECIAL_FLOOR, 0);
    EXPECT_NE(bgRoomGet(2)->flags & ROOM_FLAG_SPECIAL_FLOOR, 0);
    EXPECT_EQ(bgRoomWallCount(1, 0), 7);  // three whole walls; beside, under and over the opening
    EXPECT_FLOAT_EQ(bgRoomTopY(2), 5.0f);
    // Four rooms are loaded and numbered from 1, so 5 is the first number past the end.
    EXPECT_EQ(bgRoomGet(5), nullptr);

    const PortalState* ps = bgPortalState(2);
    ASSERT_NE(ps, nullptr);
    // Minimum x, y, z, then maximum x, y, z. The portal lies flat in the plane x = 20 between
    // rooms 2 and 3, which is why both x values are equal.
    const f32 box[6] = {20, 1, 3, 20, 3, 7};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ps->box[k], box[k]) << k;
    i32 near[8];
    ASSERT_EQ(bgRoomNeighbours(2, near, 8), 2);
    EXPECT_EQ(near[0], 1);
    EXPECT_EQ(near[1], 3);
    // The order of the two rooms makes no difference to the search. Rooms 1 and 3 both touch room
    // 2 but share no portal, which gives -1.
    EXPECT_EQ(bgPortalFind(2, 3), 2);
    EXPECT_EQ(bgPortalFind(3, 2), 2);
    EXPECT_EQ(bgPortalFind(1, 3), -1);

    const u32* tag = static_cast<const u32*>(bgFindTaggedRecord(77));
    ASSERT_NE(tag, nullptr);
    // The pointer is to the start of the record, tag included: word 0 is 77 and word 10 is the
    // last of the ten values after it.
    EXPECT_EQ(tag[10], 10u);
    EXPECT_EQ(bgFindTaggedRecord(78), nullptr);

    // Every room is also an object of definition 974 + room, with the room's model.
    for (i32 r = 1; r <= 4; ++r) {
        ASSERT_NE(bgRoomGetProp(r), nullptr) << r;
        EXPECT_EQ(bgRoomGetProp(r)->def, BG_ROOM_PROP_BASE + r);
        // The same pointer is expected on both sides: the object's definition uses the room's own
        // model, not a second one.
        EXPECT_EQ(propDefGetModel(BG_ROOM_PROP_BASE + r), bgRoomGet(r)->model.get());
    }
}

TEST_F(BgLevel, FaceAreaHalvesTrianglesAndIgnoresShortFaces) {
    struct Case {
        std::vector<datakit::Vec3> verts;
        f32 area;
    };
    // A 3 by 4 right triangle gives 6, the full rectangle on the same sides gives 12, and two
    // vertices enclose nothing and give 0.
    const Case cases[] = {
        {{{0, 0, 0}, {0, 0, 3}, {4, 0, 3}}, 6.0f},
        {{{0, 0, 0}, {0, 0, 3}, {4, 0, 3}, {4, 0, 0}}, 12.0f},
        {{{0, 0, 0}, {4, 0, 0}}, 0.0f},
    };
    for (const Case& c : cases) {
        datakit::Image img;
        datakit::FloorFaceDesc f;
        f.verts = c.verts;
        datakit::ModelDesc m;
        m.parts.resize(1);
        m.parts[0].floors = {f};
        const Bytes bytes = datakit::writeModel(m);
        // The face goes through a written model file and the real loader, so the area is measured
        // on the loaded face layout and not on the description.
        put("face.raw", bytes);
        ModelHeader* h = obLoad("face.raw");
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(bgFaceArea(obPart(h, 0)->listA.get()[0]), c.area) << c.verts.size();
    }
}

TEST_F(BgLevel, MissingFileGivesAnEmptyLevel) {
    // A null image of length 0 stands for the missing file. Every call after it has to cope with
    // empty tables.
    bgLoadLevelImage(nullptr, 0);
    bgResetRooms();
    EXPECT_EQ(bgRoomCount(), 0);
    EXPECT_EQ(bgPortalCount(), 0);
    look({1, 2, 1}, {5, 2, 1});
    // Rooms are numbered from 1, so 0 means the camera is in no room.
    EXPECT_EQ(cam->room, 0);
    bgBuildRoomLists();
    bgDrawRooms();
    const Vector3 p = {1, 2, 1};
    // -FLT_MAX is the answer for no floor under the point, so a caller has to test for it before
    // using it as a height.
    EXPECT_EQ(floorGetHeight(&p, 0.05f, 0.1f, nullptr, nullptr, 1, 0), -FLT_MAX);
    const f32 box[6] = {-100, -100, -100, 100, 100, 100};
    i32 out[4];
    EXPECT_EQ(bgQueryRoomsInBox(0, box, out, 4), 0);
}

TEST_F(BgLevel, ATableWithoutRoomsGivesNoRoomsAndNoProps) {
    datakit::BgLevelDesc level = bgTestRowLevel();
    level.rooms.clear();
    level.portals.clear();
    // Each loaded room is also an object, so the count is taken before the load. Equal counts
    // afterwards show that a table without rooms registers none.
    const i32 before = propGetCount();
    load(level);
    EXPECT_EQ(bgRoomCount(), 0);
    EXPECT_EQ(propGetCount(), before);
    const f32 box[6] = {-100, -100, -100, 100, 100, 100};
    i32 out[4];
    EXPECT_EQ(bgQueryRoomsInBox(0, box, out, 4), 0);
}

TEST_F(BgLevel, TheResetOpensEveryPortalAgain) {
    load(bgTestRowLevel());
    bgPortalClose(1);
    bgPortalCloseForCamera(2, 3);
    // `closedMask` has one bit per camera: closing for camera 3 sets 1 << 3 = 8 and leaves the
    // portal open to the others.
    EXPECT_EQ(bgPortalGet(2)->closedMask, 8);
    bgRoomSetFlags(2, ROOM_FLAG_PLAYER);
    bgResetRooms();
    EXPECT_EQ(bgPortalGet(1)->closedMask, 0);
    EXPECT_EQ(bgPortalGet(2)->closedMask, 0);
    EXPECT_EQ(bgRoomGet(2)->flags & ROOM_FLAG_PLAYER, 0);
    EXPECT_EQ(bgVisibleBytes()[273], 1);
}

TEST_F(BgLevel, BrokenFilesLoadWithTheirBadEntriesSkipped) {
    // `room1Portals` is the first entry of room 1's portal list after the load: 1 when intact, 0
    // when the list is kept but that entry is gone, -1 when the whole list was refused. The room
    // count stays at 4 for every fault, since a bad entry costs only itself.
    struct Case {
        u32 fault;
        const char* logged;
        i32 rooms, room1Portals;
        bool room1Model, room1Boxes, portal1, streaming;
    };
    const Case cases[] = {
        {datakit::BG_FAULT_ROOM_MODEL_PAST_END, "room model", 4, 1, false, true, true, true},
        {datakit::BG_FAULT_PORTAL_VERTICES, "portal 1 refused", 4, 0, true, true, false, true},
        {datakit::BG_FAULT_PORTAL_ROOM, "portal 1 refused", 4, 0, true, true, false, true},
        {datakit::BG_FAULT_ROOM_PORTAL_ID, "names portal 99", 4, 0, true, true, true, true},
        {datakit::BG_FAULT_BLOCK_COUNT, "500 blocks", 4, 1, true, true, true, false},
        {datakit::BG_FAULT_ROOM_TABLE_UNENDED, "room record", 4, 1, true, true, true, true},
        {datakit::BG_FAULT_BOX_LIST_UNENDED, "room box list end", 4, 1, true, false, true, true},
        {datakit::BG_FAULT_PORTAL_LIST_COUNT, "portal count", 4, -1, true, true, true, true},
    };
    datakit::BgLevelDesc level = bgTestRowLevel();
    // A valid block table makes streaming start, so that the block count fault is the one case
    // where it must stay off.
    level.hasBlocks = true;
    level.blockTable.blocks = 1;
    level.blockTable.home = {0, 0, 0, 0, 0};
    level.blockTable.rows = {{0, -1, -1, -1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        load(level, c.fault);
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.logged;
        ASSERT_EQ(bgRoomCount(), c.rooms) << c.logged;
        const RoomInfo* r1 = bgRoomGet(1);
        EXPECT_EQ(r1->model.get() != nullptr, c.room1Model) << c.logged;
        EXPECT_EQ(r1->boxes.get() != nullptr, c.room1Boxes) << c.logged;
        EXPECT_EQ(r1->portals ? r1->portals[0] : -1, c.room1Portals) << c.logged;
        EXPECT_EQ(bgPortalGet(1) != nullptr, c.portal1) << c.logged;
        EXPECT_EQ(bgStreamIsOn() != 0, c.streaming) << c.logged;
        // Whatever was refused, the queries run over what was kept.
        look({2, 2.5f, 5}, {30, 2, 5});
        bgBuildRoomLists();
        const Vector3 p = {15, 3, 5};
        floorGetHeight(&p, 0.05f, 0.1f, nullptr, nullptr, 0, 1);
        // Ends this level before the next case loads its own damaged file.
        bgLevelEnd();
    }
}

// Reads a word at a byte offset from the start of the file. The copy avoids casting a byte
// pointer. Nothing checks the range, so `at + 4` must not exceed the size.
u32 bgWord(const Bytes& b, u32 at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void bgSetWord(Bytes& b, u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); }
// The file offset of room i's record (header word 0x04: the room table).
u32 bgRoomAt(const Bytes& b, i32 i) { return bgWord(b, 4) + static_cast<u32>(i) * sizeof(RoomInfo); }

// Records that overlap one the load rewrites or trusts, or that start off a word, are
// refused; a model two rooms share is relocated once.
TEST_F(BgLevel, OverlappingAndMisalignedRecordsAreRefused) {
    // Each patch redirects one offset in a well-formed file. In a room record the model offset is
    // at +0, the portal list at +4 and the box list at +12. The three flags tell which of the
    // touched pieces survive, and a null `logged` means that the patch is legal and no message is
    // looked for.
    struct Case {
        const char* what;
        void (*patch)(Bytes&);
        bool room1Portals, room1Boxes, room2Model;
        const char* logged;
    };
    // In the third case room 2's model is refused and room 1's list, which it overlaps, is kept.
    // In the fourth, adding 2 to a word-aligned offset leaves it between two words.
    const Case cases[] = {
        {"room 1's portal list over room 2's record",
         [](Bytes& b) { bgSetWord(b, bgRoomAt(b, 1) + 4, bgRoomAt(b, 2)); }, false, true, true, "portal"},
        {"room 1's box list over room 3's record",
         [](Bytes& b) { bgSetWord(b, bgRoomAt(b, 1) + 12, bgRoomAt(b, 3)); }, true, false, true, "room box list"},
        {"room 2's model over room 1's portal list",
         [](Bytes& b) { bgSetWord(b, bgRoomAt(b, 2), bgWord(b, bgRoomAt(b, 1) + 4)); }, true, true, false, "room model"},
        {"room 1's portal list off the word",
         [](Bytes& b) { bgSetWord(b, bgRoomAt(b, 1) + 4, bgWord(b, bgRoomAt(b, 1) + 4) + 2); }, false, true, true,
         "portal list"},
        {"room 2 shares room 1's model", [](Bytes& b) { bgSetWord(b, bgRoomAt(b, 2), bgWord(b, bgRoomAt(b, 1))); }, true,
         true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = datakit::writeBgLevel(bgTestRowLevel());
        c.patch(bytes);
        // The log keeps growing from case to case. Searching from this position on keeps a message
        // of an earlier case from satisfying this one.
        const size_t logAt = logText().size();
        // The load rewrites the image in place, so each case gets a fresh copy. The pointer is
        // kept for the range check on the faces below.
        u8* image = gameCopy(bytes);
        bgLoadLevelImage(image, static_cast<u32>(bytes.size()));
        bgResetRooms();
        if (c.logged) {
            EXPECT_NE(logText().find(c.logged, logAt), std::string::npos);
        }
        ASSERT_EQ(bgRoomCount(), 4);
        EXPECT_EQ(bgRoomGet(1)->portals.get() != nullptr, c.room1Portals);
        EXPECT_EQ(bgRoomGet(1)->boxes.get() != nullptr, c.room1Boxes);
        EXPECT_EQ(bgRoomGet(2)->model.get() != nullptr, c.room2Model);
        // Every room model's floor faces lie inside the image.
        for (i32 room = 1; room <= bgRoomCount(); ++room)
            for (i32 k = 0; k < bgRoomFaceCount(room, 0); ++k) {
                const u8* f = bgRoomFaceList(room, 0)[k];
                // A null face is accepted. Any other must lie in the half-open range of the image;
                // relocating a shared model twice would push its pointers out of it.
                EXPECT_TRUE(!f || (f >= image && f < image + bytes.size())) << room;
            }
        look({2, 2.5f, 5}, {30, 2, 5});
        bgBuildRoomLists();
        const Vector3 p = {15, 3, 5};
        floorGetHeight(&p, 0.05f, 0.1f, nullptr, nullptr, 0, 1);
        bgLevelEnd();
    }
}

// ---- Portal walk --------------------------------------------------------------------------

TEST_F(BgLevel, CameraSeesTheRoomsItsPortalsLeadTo) {
    // `depths` lists rooms 1 to 4 in order: the number of portals crossed from the camera's room,
    // or -1 for a room not reached.
    struct Case {
        const char* what;
        Vector3 eye, target;
        std::vector<i32> closed;
        std::vector<i32> depths;
    };
    // In the fifth case the eye is at x = 10, exactly in the plane of portal 1. The camera counts
    // as in room 2, and room 1 is still reached at depth 1 although portal 1 is closed. Portal 3
    // is closed too but away from the eye, so room 4 stays at -1.
    const Case cases[] = {
        {"along the row", {2, 2.5f, 5}, {30, 2, 5}, {}, {0, 1, 2, 3}},
        {"door closed", {2, 2.5f, 5}, {30, 2, 5}, {3}, {0, 1, 2, -1}},
        {"looking away", {8, 2.5f, 5}, {0, 2.5f, 5}, {}, {0, -1, -1, -1}},
        {"sideways past the opening", {2, 2.5f, 1}, {2, 2.5f, 0}, {}, {0, -1, -1, -1}},
        {"in a closed portal's plane", {10, 2, 5}, {20, 2, 5}, {1, 3}, {1, 0, 1, -1}},
        {"from the far end", {38, 3, 5}, {0, 2, 5}, {}, {3, 2, 1, 0}},
    };
    load(bgTestRowLevel());
    for (const Case& c : cases) {
        // The level is loaded once for all cases and closed portals stay closed, so each case
        // starts by opening all three.
        for (i32 id = 1; id <= 3; ++id) bgPortalOpen(id);
        for (i32 id : c.closed) bgPortalClose(id);
        look(c.eye, c.target);
        EXPECT_EQ(depths(), c.depths) << c.what;
    }
}

// Boxes all around the camera of several views: the box test from the centre and half size
// answers as its eight corners do, planes crossed included, and the yes/no forms agree (the
// one-box form and the planes taken once for the view).
TEST_F(BgLevel, TheBoxTestAnswersAsItsCorners) {
    load(bgTestRowLevel());
    const Vector3 eyes[][2] = {{{2, 2.5f, 5}, {30, 2, 5}}, {{8, 2.5f, 5}, {0, 2.5f, 5}}, {{5, 4, 2}, {6, 0, 9}}};
    u32 seed = 777u;
    // A fixed seed makes every run test the same boxes. The multiplication wraps at 32 bits; the
    // top 24 bits divided by 2^24 give a fraction from 0 to just under 1, which f32 holds exactly.
    // A fraction of 0.5 maps -30..30 to 0.
    auto uniform = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    i32 culled = 0, crossing = 0, inside = 0;
    for (const auto& eye : eyes) {
        look(eye[0], eye[1]);
        BgViewPlanes planes;  // taken once for the view's boxes
        // The planes belong to the view just set by `look`, so they have to be taken again after
        // each change of view.
        bgViewPlanesOf(&planes);
        for (i32 k = 0; k < 2000; ++k) {
            f32 mn[3], mx[3];
            for (i32 a = 0; a < 3; ++a) {
                // Centres fall within 30 units of the eye on each axis. Every fourth box may have
                // a half size of up to 10 instead of 1, which makes more of them cross a plane.
                const f32 c = (&eye[0].x)[a] + uniform(-30, 30), h = uniform(0.01f, k % 4 == 0 ? 10.0f : 1.0f);
                mn[a] = c - h;
                mx[a] = c + h;
            }
            Vector3 corners[8];
            // Bits 0, 1 and 2 of the index choose the maximum of x, y and z: corner 5 (binary 101)
            // is maximum x, minimum y, maximum z.
            for (i32 i = 0; i < 8; ++i) corners[i] = {i & 1 ? mx[0] : mn[0], i & 2 ? mx[1] : mn[1], i & 4 ? mx[2] : mn[2]};
            u32 byCorners = 0, byBox = 0;
            // Negative means outside the view, positive crossing at least one plane, 0 wholly
            // inside. The corner version is the reference; the box version must match both its
            // result and its mask.
            const i32 want = bgViewTest(corners, &byCorners);
            ASSERT_EQ(bgViewTestBox(mn, mx, &byBox), want) << k;
            ASSERT_EQ(byBox, byCorners) << k;
            const f32 centre[3] = {(mn[0] + mx[0]) * 0.5f, (mn[1] + mx[1]) * 0.5f, (mn[2] + mx[2]) * 0.5f};
            const f32 half[3] = {(mx[0] - mn[0]) * 0.5f, (mx[1] - mn[1]) * 0.5f, (mx[2] - mn[2]) * 0.5f};
            // The yes/no forms do not tell crossing from inside: both count as not culled.
            ASSERT_EQ(bgViewCullsBox(centre, half), want < 0) << k;
            ASSERT_EQ(bgViewPlanesCullBox(&planes, centre, half), want < 0) << k;
            (want < 0 ? culled : want > 0 ? crossing : inside) += 1;
        }
    }
    // Of the 6000 boxes, enough must land in each group; otherwise the comparisons could agree
    // while hardly testing one of the answers.
    EXPECT_GT(culled, 1000);
    EXPECT_GT(crossing, 200);
    EXPECT_GT(inside, 100);
}

TEST_F(BgLevel, RoomRectanglesNarrowThroughEachPortal) {
    load(bgTestRowLevel());
    look({2, 2.5f, 5}, {30, 2, 5});
    const CamRoomViewRect& r1 = cam->roomRects[1];
    const CamRoomViewRect& r2 = cam->roomRects[2];
    const CamRoomViewRect& r3 = cam->roomRects[3];
    // The rectangles are indexed by room number. Room 1 holds the camera and gets the full width,
    // with an inclusive right edge: 0 to 639 on a 640 wide screen.
    EXPECT_EQ(r1.x0, 0);
    EXPECT_EQ(r1.x1, 639);
    EXPECT_GT(r2.x0, r1.x0);
    EXPECT_LT(r2.x1, r1.x1);
    EXPECT_GE(r3.x0, r2.x0);
    EXPECT_LE(r3.x1, r2.x1);
    // Either edge alone may equal that of room 2, but the width must shrink, so at least one side
    // has become tighter.
    EXPECT_LT(r3.x1 - r3.x0, r2.x1 - r2.x0);
    // The portal straight ahead projects around the screen's centre.
    EXPECT_LT(r2.x0, 320);
    EXPECT_GT(r2.x1, 320);
    EXPECT_EQ(cam->maxDepth, 3);
}

TEST_F(BgLevel, OccludersHidePortalsAndBoxesBehindThem) {
    datakit::BgLevelDesc level = bgTestRowLevel();
    level.occluders.push_back(bgTestScreen());
    load(level);
    look({2, 2.5f, 5}, {30, 2, 5});
    // The screen hides portal 2 at x = 20. Room 3 is therefore not reached, and neither is room 4,
    // whose only way in leads through it.
    EXPECT_EQ(depths(), (std::vector<i32>{0, 1, -1, -1}));
    EXPECT_NE(bgOccluderGet(1)->flags & 1, 0);
    const f32 behind[2][3] = {{17, 2, 4}, {18, 3, 6}};
    const f32 before[2][3] = {{12, 2, 4}, {13, 3, 6}};
    // -1 means hidden by a chosen occluder, 1 means not hidden. The two boxes lie on opposite
    // sides of the screen, both inside room 2.
    EXPECT_EQ(bgOccludedBox(behind[0], behind[1]), -1);
    EXPECT_EQ(bgOccludedBox(before[0], before[1]), 1);
    // Looking back, the screen lies behind the eye and is not chosen.
    look({2, 2.5f, 5}, {0, 2.5f, 5});
    // Bit 0 marks an occluder chosen for the current view. Each `look` chooses afresh, so the mark
    // of the previous view must be gone.
    EXPECT_EQ(bgOccluderGet(1)->flags & 1, 0);
}

TEST_F(BgLevel, OccluderChoiceKeepsTheTenBestScores) {
    datakit::BgLevelDesc level = bgTestRowLevel(2);
    // Eleven small screens in room 2, farther and farther from the eye.
    for (int i = 0; i < 11; ++i) level.occluders.push_back(bgTestScreen(11.0f + 0.5f * static_cast<float>(i), 0.2f, 0.4f));
    load(level);
    look({2, 2.5f, 5}, {30, 2, 5});
    // Ids follow the order of adding: 1 stands at x = 11 and 10 at x = 15.5. Number 11, at x = 16,
    // is the farthest of equal-sized screens and the one left out.
    for (i32 id = 1; id <= 10; ++id) EXPECT_NE(bgOccluderGet(id)->flags & 1, 0) << id;
    EXPECT_EQ(bgOccluderGet(11)->flags & 1, 0);
}

TEST_F(BgLevel, PortalRequestsApplyAtTheNextPass) {
    struct Case {
        const char* what;
        std::vector<int> requests;  // 1 close, 0 open, for camera 0
        bool closed;
    };
    // An open and a close request in the same frame leave the portal open whichever came first; it
    // closes only when nothing but closes were asked for.
    const Case cases[] = {
        {"close then open", {1, 0}, false},
        {"open then close", {0, 1}, false},
        {"two closes", {1, 1}, true},
        {"close", {1}, true},
    };
    load(bgTestRowLevel());
    for (const Case& c : cases) {
        // Unlike a request, this takes effect at once, which the zero mask below relies on after a
        // case that closed the portal.
        bgPortalOpen(2);
        for (int r : c.requests) r ? bgPortalRequestClose(2, 0) : bgPortalRequestOpen(2, 0);
        EXPECT_EQ(bgPortalGet(2)->closedMask, 0) << "nothing changes before the pass: " << c.what;
        look({2, 2.5f, 5}, {30, 2, 5});
        // The pass run by `look` applies the requests. They were made for camera 0, so a closed
        // portal has a mask of 1 << 0 = 1, and room 3 behind it loses its depth.
        EXPECT_EQ(bgPortalGet(2)->closedMask == 1, c.closed) << c.what;
        EXPECT_EQ(cam->roomRects[3].depth < 0, c.closed) << c.what;
    }
}

TEST_F(BgLevel, RoomListsGoFromTheDeepestRoomAndAddTheNeighbours) {
    load(bgTestRowLevel());
    look({2, 2.5f, 5}, {30, 2, 5});
    bgBuildRoomLists();
    EXPECT_EQ(cam->roomListCount, 0) << "the first frame after the reset only starts the builder";
    bgBuildRoomLists();
    ASSERT_EQ(cam->roomListCount, 4);
    EXPECT_EQ(cam->roomListVisible, 4);
    // Depths 3, 2, 1, 0 belong to rooms 4, 3, 2, 1, so the list runs from the farthest room back
    // to the camera's own.
    EXPECT_EQ(std::vector<i16>(cam->roomList, cam->roomList + 4), (std::vector<i16>{4, 3, 2, 1}));
    look({8, 2.5f, 5}, {0, 2.5f, 5});
    bgBuildRoomLists();
    EXPECT_EQ(cam->roomListVisible, 1);
    // Looking away, only room 1 is visible. Its neighbour, room 2, is appended after the visible
    // part, so the first `roomListVisible` entries are the visible rooms and the rest are
    // neighbours.
    ASSERT_EQ(cam->roomListCount, 2);
    EXPECT_EQ(cam->roomList[1], 2);
    bgUpdateRoomVisibleFlags();
    EXPECT_EQ(bgVisibleBytes()[1], 1);
    // Being in the list as a neighbour is not enough: the visible flags are set from the visible
    // part, so room 2 stays at 0.
    EXPECT_EQ(bgVisibleBytes()[2], 0);
    EXPECT_EQ(cam->roomVisible[1], 1);
}

}  // namespace
