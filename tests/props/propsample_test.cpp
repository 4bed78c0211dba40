// The sample level's placed props: created from the sample prop table at the level start,
// run through the frame's passes and drawn by the room walk, on the null device with the
// whole sample data set; then the program itself on the sdl backend, whose screenshot shows
// the crate and the table where the level's camera sees them.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"
#include "e2e/screen_point.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/view.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "core/maths.h"
#include "host/null/null_output.h"
#include "mkdata/sample_props.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propmirror.h"
#include "props/propmodel.h"
#include "host/gfx.h"
#include "world/move.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "core/time.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

PropRecord* liveOfDef(i32 def) {
    for (i32 i = 0; i < propGetCount(); ++i) {
        PropRecord* p = propGetByIndex(i);
        if (p && propIsLive(p) && p->def == def) return p;
    }
    return nullptr;
}

// The recorded draws whose model-view matrix places the model at `prop`'s position.
size_t drawsOf(const PropRecord* prop, const Matrix4& view) {
    Vector3 eye = {prop->position[0], prop->position[1], prop->position[2]};
    mtxTransformPoint(&view, &eye);
    size_t n = 0;
    for (const NullDraw& d : nullDraws()) {
        const f32* mv = d.floats("modelview");
        if (mv && std::fabs(mv[12] - eye.x) < 1e-3f && std::fabs(mv[13] - eye.y) < 1e-3f &&
            std::fabs(mv[14] - eye.z) < 1e-3f)
            ++n;
    }
    return n;
}

class PropSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    CameraRecord* view() {
        const PlayerRecord* p = playerGet(0);
        return p ? p->view.get() : nullptr;
    }
    // Screen position in a 640 x 480 picture of a world point seen by the player's view.
    bool screenPoint(const Vector3& v, i32* x, i32* y) { return viewScreenPoint(view(), v, x, y); }
};

TEST_F(PropSampleLevel, CrateAndTableComeFromThePropTableLiveAndDraw) {
    startLevel(setupFor(SAMPLE_LEVEL));
    ASSERT_TRUE(propDefTableLoaded());
    EXPECT_STREQ(propDefGetName(mkdata::SAMPLE_DEF_CRATE), "crate");
    EXPECT_STREQ(propDefGetModelId(mkdata::SAMPLE_DEF_TABLE), "mesh_table");
    runFrames(3);
    PropRecord* crate = liveOfDef(mkdata::SAMPLE_DEF_CRATE);
    PropRecord* table = liveOfDef(mkdata::SAMPLE_DEF_TABLE);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(liveOfDef(mkdata::SAMPLE_DEF_PILLAR), nullptr) << "the pillar is placed on hard only";
    for (PropRecord* p : {crate, table}) {
        SCOPED_TRACE(p->def);
        EXPECT_EQ(p->type, 1u);
        ASSERT_NE(p->model, nullptr);
        EXPECT_EQ(p->model->model.get(), propDefGetModel(p->def)) << "its instance draws the table's model";
        EXPECT_EQ(p->room, 1);
        EXPECT_GE(p->roomCount, 1);
        EXPECT_EQ(p->flags & (PROP_FLAG_VISIBLE | PROP_FLAG_FRAME_LIVE | PROP_FLAG_POSED | PROP_FLAG_NOT_DRAWN),
                  PROP_FLAG_VISIBLE | PROP_FLAG_FRAME_LIVE | PROP_FLAG_POSED);
        EXPECT_GT(p->halfExtents[1], 0.3f) << "bounds from its model";
    }
    // Both are active while seen (definition flag 0x40): the passes keep them on the list.
    bool crateActive = false, tableActive = false;
    for (PropRecord* p = propActiveListHead(); p; p = p->next.get()) {
        crateActive |= p == crate;
        tableActive |= p == table;
    }
    EXPECT_TRUE(crateActive);
    EXPECT_TRUE(tableActive);

    // A streamed definition (flag 0x800000) waits while its room's block is out.
    PropDef* def = propGetDef(mkdata::SAMPLE_DEF_CRATE);
    RoomInfo* room = bgRoomGet(1);
    ASSERT_NE(room, nullptr);
    const u32 defFlags = def->defFlags;
    const u16 roomFlags = room->flags;
    def->defFlags |= 0x800000;
    for (bool resident : {false, true}) {
        room->flags = resident ? roomFlags : static_cast<u16>(roomFlags | ROOM_FLAG_NOT_RESIDENT);
        crate->viewMask = 1;  // seen
        propBuildActiveList();
        bool active = false;
        for (PropRecord* p = propActiveListHead(); p; p = p->next.get()) active |= p == crate;
        EXPECT_EQ(active, resident);
    }
    def->defFlags = defFlags;
    room->flags = roomFlags;

    nullOutputClearCalls();
    runFrames(1);
    CameraRecord* cam = view();
    ASSERT_NE(cam, nullptr);
    for (PropRecord* p : {crate, table}) {
        SCOPED_TRACE(p->def);
        EXPECT_TRUE(p->viewMask & 1u) << "seen by view 0";
        EXPECT_TRUE(p->viewMask & PROP_VIEW_LISTED);
        EXPECT_GT(drawsOf(p, *cam->view), 0u);
    }
}

// The first room's polished floor and its mirror wall at z = 10: the crate takes a floor
// reflection in slot 1 and the wall's in slot 2, and the room draw draws both, mirrored, with
// the cull mode turned over and the crate's scissor, before the crate itself.
TEST_F(PropSampleLevel, TheCrateDrawsItsReflectionsBeforeItself) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(3);
    PropRecord* crate = nullptr;
    for (i32 i = 0; i < propGetCount() && !crate; ++i) {
        PropRecord* p = propGetByIndex(i);
        if (p && propIsLive(p) && p->def == mkdata::SAMPLE_DEF_CRATE && p->position[0] == 7.0f && p->position[2] == 3.0f)
            crate = p;
    }
    ASSERT_NE(crate, nullptr);
    const RoomInfo* room = bgRoomGet(1);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->flags & (ROOM_FLAG_SPECIAL_FLOOR | ROOM_FLAG_SPECIAL_WALL), ROOM_FLAG_SPECIAL_FLOOR | ROOM_FLAG_SPECIAL_WALL);
    EXPECT_EQ(bgRoomGet(2)->flags & (ROOM_FLAG_SPECIAL_FLOOR | ROOM_FLAG_SPECIAL_WALL), 0);
    ASSERT_TRUE(propVisibleInSlot(crate, 1));
    ASSERT_TRUE(propVisibleInSlot(crate, 2));
    EXPECT_FALSE(propVisibleInSlot(crate, 3));
    EXPECT_EQ((crate->mirrorModes >> 2) & 3u, PROP_MIRROR_FLOOR);
    EXPECT_FLOAT_EQ(crate->mirrorPlanes[1], 0.0f);
    EXPECT_EQ((crate->mirrorModes >> 4) & 3u, PROP_MIRROR_Z);
    EXPECT_FLOAT_EQ(crate->mirrorPlanes[2], 10.0f);
    Vector3 m;
    propMirrorPoint(&m, crate, 2, 0);
    EXPECT_FLOAT_EQ(m.z, 17.0f);
    EXPECT_FLOAT_EQ(m.x, 7.0f);

    nullOutputClearCalls();
    runFrames(1);
    CameraRecord* cam = view();
    ASSERT_NE(cam, nullptr);
    // The crate's draws by slot: the model-view of each slot's matrix.
    Matrix4 slot[3];
    for (i32 s = 0; s < 3; ++s) {
        Matrix4 model;
        propBuildMatrix(&model, crate, 1, s);
        mtxMul(&slot[s], &model, cam->view.get());
    }
    auto slotOf = [&](const NullDraw& d) {
        const f32* mv = d.floats("modelview");
        for (i32 s = 0; mv && s < 3; ++s) {
            bool same = true;
            for (i32 k = 0; k < 16 && same; ++k) same = std::fabs(mv[k] - slot[s].m[k]) < 1e-3f;
            if (same) return s;
        }
        return -1;
    };
    i32 seen[3] = {0, 0, 0};
    i32 firstMirrored = -1, firstDirect = -1;
    for (size_t i = 0; i < nullDraws().size(); ++i) {
        const NullDraw& d = nullDraws()[i];
        const i32 s = slotOf(d);
        if (s < 0) continue;
        ++seen[s];
        if (s > 0) {
            if (firstMirrored < 0) firstMirrored = static_cast<i32>(i);
            EXPECT_EQ(d.renderStates[GFXRS_CULLMODE], static_cast<u32>(GFXCULL_CCW)) << "mirrored: cull turned over";
            // The clip rectangle widened by 2 pixels, within the 640 x 480 target (right exclusive).
            EXPECT_EQ(d.scissor.left, std::max(static_cast<i32>(crate->clipRect[0] - 2.0f), 0));
            EXPECT_EQ(d.scissor.right, std::min(static_cast<i32>(crate->clipRect[2] + 2.0f) + 1, 640));
        } else {
            if (firstDirect < 0) firstDirect = static_cast<i32>(i);
            EXPECT_NE(d.renderStates[GFXRS_CULLMODE], static_cast<u32>(GFXCULL_CCW));
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0) << "the floor reflection";
    EXPECT_GT(seen[2], 0) << "the mirror wall's reflection";
    EXPECT_LT(firstMirrored, firstDirect) << "the reflections draw before the crate";
}

// The first-person view does not draw the player's own character in slot 0, but its
// reflection in the polished floor still draws; the third-person view draws both. Only the
// player's character (and what it holds) is listed, so every draw of the room is its own.
TEST_F(PropSampleLevel, TheFirstPersonViewHidesItsOwnCharacterButNotItsReflection) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(3);
    PlayerRecord* player = playerGet(0);
    ASSERT_NE(player, nullptr);
    PropRecord* own = player->chrProp.get();
    CameraRecord* cam = view();
    ASSERT_TRUE(own && cam);
    const i32 room = own->room;
    const RoomInfo* info = bgRoomGet(room);
    ASSERT_TRUE(info && (info->flags & ROOM_FLAG_SPECIAL_FLOOR)) << "the player starts on the polished floor";
    ASSERT_TRUE(propVisibleInSlot(own, 1)) << "his floor reflection";
    auto isOwn = [own](const PropRecord* p) {
        for (; p; p = p->parentModel ? p->parentModel->owner.get() : nullptr) {
            if (p == own) return true;
            if (p->parentModel && p->parentModel->owner.get() == p) break;
        }
        return false;
    };
    std::vector<PropRecord*> hidden;
    for (i32 i = 0; i < propGetCount(); ++i) {
        PropRecord* p = propGetByIndex(i);
        if (p && propIsLive(p) && !isOwn(p) && !(p->flags & 0x80000u)) {
            p->flags |= 0x80000u;
            hidden.push_back(p);
        }
    }
    Viewport viewport{};
    viewSetRect(&viewport, 0, 0, 639, 479);
    Viewport* savedView = g_viewCurrent;
    PlayerRecord* savedPlayer = currentPlayer;
    CameraRecord* savedCamera = currentCamera;
    const u32 savedFlags = cam->flags;
    struct Counts {
        i32 direct = 0, mirrored = 0;
    };
    auto drawRoom = [&](bool firstPerson) {
        cam->flags = firstPerson ? (savedFlags | CAM_FLAG_SNAP) : (savedFlags & ~CAM_FLAG_SNAP);
        currentCamera = cam;
        currentPlayer = player;
        viewSetCurrent(&viewport);
        for (i32 i = 0; i < propGetCount(); ++i)
            if (PropRecord* p = propGetByIndex(i); p && isOwn(p)) p->viewMatrixMask = 0;
        propPickDrawRooms();
        propBuildRoomLists();
        propCullRoom(room);
        dlSetCullMode(1);
        nullOutputClearCalls();
        propDrawRoom(room, 0);
        Counts n;
        for (const NullDraw& d : nullDraws())
            (d.renderStates[GFXRS_CULLMODE] == static_cast<u32>(GFXCULL_CCW) ? n.mirrored : n.direct) += 1;
        return n;
    };
    const Counts third = drawRoom(false);
    const Counts first = drawRoom(true);
    const Counts againThird = drawRoom(false);
    cam->flags = savedFlags;
    currentCamera = savedCamera;
    currentPlayer = savedPlayer;
    viewSetCurrent(savedView);
    for (PropRecord* p : hidden) p->flags &= ~0x80000u;
    EXPECT_GT(third.direct, 0) << "the third-person view draws him";
    EXPECT_GT(third.mirrored, 0) << "and his reflection";
    EXPECT_EQ(first.direct, 0) << "the first-person view does not draw him";
    EXPECT_EQ(first.mirrored, third.mirrored) << "but still draws his reflection";
    EXPECT_EQ(againThird.direct, third.direct);
}

// A body's floor reflection sinks by 0.002 a tick down to 0.1 below the floor; a move along
// the floor asks for the slots again, a move up or down keeps them.
TEST_F(PropSampleLevel, ABodysReflectionSinksIntoThePolishedFloor) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(2);
    PropRecord* crate = liveOfDef(mkdata::SAMPLE_DEF_CRATE);
    ASSERT_NE(crate, nullptr);
    const u32 type = crate->type;
    const f32 ticks = gameTicksF;
    crate->type = 4096;  // a body
    crate->mirrorPlanes[3] = 0.0f;
    gameTicksF = 10.0f;
    const f32 expected[] = {0.02f, 0.04f, 0.06f, 0.08f, 0.1f, 0.1f};
    for (f32 e : expected) {
        crate->mirrorModes |= PROP_MIRROR_RECOMPUTE;
        propComputeReflections(crate);
        EXPECT_NEAR(crate->mirrorPlanes[3], e, 1e-5f);
        EXPECT_NEAR(crate->mirrorPlanes[1], -e, 1e-5f) << "the plane sinks with it";
        EXPECT_EQ(crate->mirrorModes & PROP_MIRROR_RECOMPUTE, 0u);
    }
    crate->type = type;
    gameTicksF = ticks;
}

// A posed character's box is its figure's: the parts of a skinned model keep their boxes in
// their bones' frames, so the box goes through the pose (a bone-frame box is a speck at the
// feet that the view cull throws away).
TEST_F(PropSampleLevel, APosedCharactersBoxSpansItsFigure) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(3);
    PropRecord* body = playerGet(0) ? playerGet(0)->chrProp.get() : nullptr;
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->flags & PROP_FLAG_POSED);
    propComputeBounds(body);
    const f32 bottom = body->centreOffset[1] - body->halfExtents[1];
    const f32 top = body->centreOffset[1] + body->halfExtents[1];
    EXPECT_LT(bottom, 0.3f);
    EXPECT_GT(top, 1.5f) << "the head is inside the box";
    EXPECT_GT(body->halfExtents[0], 0.1f);
    EXPECT_GT(body->halfExtents[2], 0.1f);
}

// A prop whose box lies wholly inside a room marked exclusive leaves the unmarked rooms it
// touches; one lying across the boundary keeps them all.
TEST_F(PropSampleLevel, AnExclusiveRoomDropsTheOthersOnlyForABoxWhollyInside) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(1);
    PropRecord* crate = liveOfDef(mkdata::SAMPLE_DEF_CRATE);
    ASSERT_NE(crate, nullptr);
    RoomInfo* room2 = bgRoomGet(2);
    ASSERT_NE(room2, nullptr);
    const u16 flags = room2->flags;
    auto roomsAt = [&](f32 minX) {
        crate->position[0] = minX + 0.25f;
        crate->position[1] = 2.0f;
        crate->position[2] = 5.0f;
        crate->centreOffset[0] = crate->centreOffset[1] = crate->centreOffset[2] = 0.0f;
        crate->halfExtents[0] = 0.25f, crate->halfExtents[1] = 0.5f, crate->halfExtents[2] = 0.5f;
        crate->room = 1;
        propAssignRooms(crate);
        std::vector<i32> r(crate->rooms, crate->rooms + crate->roomCount);
        std::sort(r.begin(), r.end());
        return r;
    };
    EXPECT_EQ(roomsAt(10.0f), (std::vector<i32>{1, 2})) << "touching both, none marked";
    room2->flags = static_cast<u16>(flags | 0x20);
    EXPECT_EQ(roomsAt(10.0f), (std::vector<i32>{2})) << "wholly inside the marked room, bounds inclusive";
    EXPECT_EQ(crate->room, 2) << "the primary room left with the list";
    EXPECT_EQ(roomsAt(9.75f), (std::vector<i32>{1, 2})) << "across the boundary";
    room2->flags = flags;
}

// A box that meets no room (carried out past the walls) keeps its primary room and lists none;
// back inside, the next assignment lists and takes the room it meets.
// The first room's mirror wall (a wall of constant z) mirrors an object standing where its
// face's x range ends, on the edge itself, and not one a step past it.
TEST_F(PropSampleLevel, TheMirrorWallsRangeEndsOnItsEdgeInclusive) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(1);
    PropRecord* crate = liveOfDef(mkdata::SAMPLE_DEF_CRATE);
    ASSERT_NE(crate, nullptr);
    const RoomInfo* room = bgRoomGet(1);
    ASSERT_TRUE(room && room->model && (room->flags & ROOM_FLAG_SPECIAL_WALL));
    // The mirror faces of constant z, and the right end of the rightmost.
    std::vector<const WallEdge*> mirrors;
    const ModelHeader* h = room->model.get();
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        for (i32 k = 0; part->listB && k < part->countB; ++k) {
            const WallEdge* w = reinterpret_cast<const WallEdge*>(part->listB.get()[k].get());
            if (w && (w->flags & WALL_EDGE_SPECIAL) && w->zMax - w->zMin <= w->xMax - w->xMin) mirrors.push_back(w);
        }
    }
    ASSERT_FALSE(mirrors.empty()) << "no mirror wall in the first room";
    f32 end = mirrors[0]->xMax;
    for (const WallEdge* w : mirrors) end = std::max(end, w->xMax);
    const f32 home[3] = {crate->position[0], crate->position[1], crate->position[2]};
    const i32 homeRoom = crate->room;
    crate->room = 1;
    auto mirroredInZ = [&](f32 x) {
        crate->position[0] = x;
        crate->mirrorModes |= PROP_MIRROR_RECOMPUTE;
        propComputeReflections(crate);
        for (i32 slot = 1; slot <= 3; ++slot)
            if (((crate->mirrorModes >> (2 * slot)) & 3u) == PROP_MIRROR_Z) return true;
        return false;
    };
    EXPECT_TRUE(mirroredInZ(end)) << "on the edge at x " << end;
    EXPECT_FALSE(mirroredInZ(std::nextafter(end, end + 1.0f))) << "just past it";
    EXPECT_TRUE(mirroredInZ(end - 0.5f));
    for (i32 k = 0; k < 3; ++k) crate->position[k] = home[k];
    crate->room = homeRoom;
    crate->mirrorModes |= PROP_MIRROR_RECOMPUTE;
    propComputeReflections(crate);
}

TEST_F(PropSampleLevel, ABoxMeetingNoRoomKeepsItsPrimary) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(1);
    PropRecord* crate = liveOfDef(mkdata::SAMPLE_DEF_CRATE);
    ASSERT_NE(crate, nullptr);
    const i32 primary = crate->room;
    ASSERT_GT(primary, 0);
    const f32 home[3] = {crate->position[0], crate->position[1], crate->position[2]};
    crate->position[0] = -500.0f, crate->position[1] = -500.0f, crate->position[2] = -500.0f;
    propAssignRooms(crate);
    EXPECT_EQ(crate->roomCount, 0);
    EXPECT_EQ(crate->room, primary);
    // Into the second room's middle: it meets that room alone.
    crate->position[0] = 15.0f, crate->position[1] = 1.5f, crate->position[2] = 5.0f;
    propAssignRooms(crate);
    ASSERT_EQ(crate->roomCount, 1);
    EXPECT_EQ(crate->rooms[0], 2);
    EXPECT_EQ(crate->room, 2);
    for (i32 k = 0; k < 3; ++k) crate->position[k] = home[k];
    propAssignRooms(crate);
}

// The program on the sdl backend (Xvfb, else SDL's offscreen driver), past the level's opening
// fade: the crate's orange side and the table's top where the camera projects them.
TEST_F(PropSampleLevel, ScreenshotShowsTheCrateAndTheTable) {
    startLevel(setupFor(SAMPLE_LEVEL));
    runFrames(2);
    PropRecord* crate = liveOfDef(mkdata::SAMPLE_DEF_CRATE);
    PropRecord* table = liveOfDef(mkdata::SAMPLE_DEF_TABLE);
    ASSERT_TRUE(crate && table);
    i32 cx, cy, tx, ty;
    ASSERT_TRUE(screenPoint({crate->position[0] - 0.5f, 0.5f, crate->position[2]}, &cx, &cy));  // its near side
    // its top, beside the monitor that stands on it
    ASSERT_TRUE(screenPoint({table->position[0], 0.75f, table->position[2] + 0.3f}, &tx, &ty));
    endLevel(false);

    TempDir::write("orvane.cfg", "scr_width=640\nscr_height=480\n");
    const std::string env = "ORVANE_HOST=sdl SDL_AUDIODRIVER=dummy ORVANE_QUIT_AFTER_FRAMES=200 ORVANE_SCREENSHOT=shot.ppm";
    const std::string game = std::string(" " ORVANE_BINARY " 10 >game.out 2>&1");
    int rc = -1;
    if (std::system("command -v xvfb-run >/dev/null 2>&1") == 0)
        rc = sampleRun(env + " xvfb-run -a -s \"-screen 0 1024x768x24\"" + game);
    if (rc != 0 && !std::filesystem::exists("shot.ppm")) rc = sampleRun(env + " SDL_VIDEODRIVER=offscreen" + game);
    const std::string out = TempDir::read("game.out");
    if (rc != 0 && out.find("cannot") != std::string::npos && !std::filesystem::exists("shot.ppm"))
        GTEST_SKIP() << "no video driver here: " << out;
    ASSERT_EQ(rc, 0) << out;
    const std::string ppm = TempDir::read("shot.ppm");
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
    ASSERT_EQ(ppm.size(), header.size() + 640u * 480u * 3u);
    auto rgb = [&](i32 x, i32 y, int k) {
        return static_cast<int>(static_cast<unsigned char>(ppm[header.size() + (static_cast<size_t>(y) * 640 + x) * 3 + k]));
    };
    // The crate's vertex colour is orange (red strongest, green about half, little blue),
    // the table's a darker brown.
    ASSERT_TRUE(cx >= 0 && cx < 640 && cy >= 0 && cy < 480) << cx << "," << cy;
    ASSERT_TRUE(tx >= 0 && tx < 640 && ty >= 0 && ty < 480) << tx << "," << ty;
    const int cr = rgb(cx, cy, 0), cg = rgb(cx, cy, 1), cb = rgb(cx, cy, 2);
    EXPECT_TRUE(cr > 0xA0 && cg > cr / 4 && cg < cr * 3 / 4 && cb < 0x50) << "crate at " << cx << "," << cy << ": " << cr
                                                                           << " " << cg << " " << cb;
    const int tr = rgb(tx, ty, 0), tg = rgb(tx, ty, 1), tb = rgb(tx, ty, 2);
    EXPECT_TRUE(tr > 0x50 && tr < 0xE0 && tg > tr / 4 && tg < tr * 3 / 4 && tb < 0x50)
        << "table at " << tx << "," << ty << ": " << tr << " " << tg << " " << tb;
}

}  // namespace
