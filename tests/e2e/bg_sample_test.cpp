// The sample level's background through the level start's own steps (preload of the level
// file, its textures, the reset, the block precache) and drawn from its camera zone: on the
// null backend the room objects' draws come in the walk's order through the rooms' device
// meshes, on the sdl backend the window shows the textured walls and floors.
#include "e2e/sample_bg_fixture.h"
#include "e2e/sample_surfaces.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"

#include "bg/bg.h"
#include "bg/bgstream.h"
#include "camera/camera.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "core/view.h"
#include "datakit/sample_files.h"
#include "game/game.h"
#include "host/null/null_output.h"
#include "host/win.h"

// The sample's description is the one mkdata writes; its one source file is built in here.
#include "mkdata/sample_bg.cpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- null backend ------------------------------------------------------------------------

class SampleBackgroundOnNull : public SampleBackground {
protected:
    void SetUp() override {
        null_.enter();
        startIn("orvane_sample_bg_null_");
    }
    void TearDown() override {
        finish();
        null_.leave();
    }
    NullTestBackend null_;
};

TEST_F(SampleBackgroundOnNull, RoomsDrawInTheWalksOrderWithTheirTextures) {
    ASSERT_EQ(bgRoomCount(), 6);
    for (i32 r = 1; r <= 4; ++r) EXPECT_EQ(bgRoomGet(r)->flags & ROOM_FLAG_NOT_RESIDENT, 0) << r;
    EXPECT_EQ(cam_->room, 1);
    const std::vector<i32> depths = {cam_->roomRects[1].depth, cam_->roomRects[2].depth, cam_->roomRects[3].depth,
                                     cam_->roomRects[4].depth};
    EXPECT_EQ(depths, (std::vector<i32>{0, 1, 2, 3}));

    // The strips each room's block model holds, in order: the draws must match them one by one.
    struct Strip {
        i32 room;
        f32 first[3];
        size_t count;
    };
    // The opaque pass of every room in the walk's order, then room by room from the farthest
    // the middle and the translucent passes.
    std::vector<Strip> expected;
    std::vector<datakit::BgBlockModel> models;
    for (int b = 0; b < 2; ++b)
        for (const datakit::BgBlockModel& m : mkdata::sampleBackgroundBlock(b)) models.push_back(m);
    auto add = [&](const datakit::BgBlockModel& m, int pass) {
        for (const datakit::ModelBatchDesc& batch : m.model.parts[0].passes[pass])
            for (const auto& s : batch.strips) expected.push_back({m.room, {s[0].pos[0], s[0].pos[1], s[0].pos[2]}, s.size()});
    };
    for (const datakit::BgBlockModel& m : models) add(m, 0);
    const size_t opaque = expected.size();
    for (auto m = models.rbegin(); m != models.rend(); ++m) {
        add(*m, 2);
        add(*m, 1);
    }

    nullOutputClearCalls();
    dlBeginScene();
    drawRooms();
    dlEndScene();
    const std::vector<NullDraw>& draws = nullDraws();
    ASSERT_EQ(draws.size(), expected.size());
    EXPECT_EQ(bgRoomsDrawnByCamera0(), 6);
    i32 lastRoom = 0;
    for (size_t i = 0; i < draws.size(); ++i) {
        const NullDraw& d = draws[i];
        const Strip& e = expected[i];
        ASSERT_EQ(d.vertexCount, e.count) << i;
        f32 p[3];
        std::memcpy(p, d.vertices.data(), sizeof p);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], e.first[k]) << "draw " << i << " of room " << e.room;
        if (i < opaque) {
            EXPECT_GE(e.room, lastRoom) << "rooms in walk order";
        }
        lastRoom = e.room;
        EXPECT_NE(d.textures[0], nullptr) << "draw " << i << " is textured";
        EXPECT_NE(d.effect.find("bead"), std::string::npos) << "draw " << i << " goes through the room's device mesh";
        EXPECT_NE(d.floats("modelview"), nullptr) << "draw " << i;
    }
}

TEST_F(SampleBackgroundOnNull, ADoorClosedHidesTheRoomBehindIt) {
    bgPortalClose(mkdata::SAMPLE_BG_DOOR_PORTAL);
    bgVisibilityUpdate();
    EXPECT_EQ(cam_->roomRects[4].depth, -1);
    nullOutputClearCalls();
    dlBeginScene();
    drawRooms();
    dlEndScene();
    EXPECT_EQ(bgRoomsDrawnByCamera0(), 3);
    for (const NullDraw& d : nullDraws()) {
        f32 p[3];
        std::memcpy(p, d.vertices.data(), sizeof p);
        EXPECT_LE(p[0], 30.0f) << "nothing of room 4";
    }
}

// ---- sdl backend -------------------------------------------------------------------------

// Texture families, as the rooms' lights shade them: the floors' boards, the first room's grey
// concrete and the second room's painted metal.
enum Family { BOARDS, CONCRETE, METAL, NOT_FLOOR };

bool inFamily(u32 c, Family f) {
    const int r = surfaceChannel(c, 16), g = surfaceChannel(c, 8), b = surfaceChannel(c, 0);
    switch (f) {
    case BOARDS: return isBoards(c);
    case METAL: return isPaintedMetal(c);
    case NOT_FLOOR: return !isBoards(c);
    case CONCRETE: {
        const int lo = std::min(r, std::min(g, b)), hi = std::max(r, std::max(g, b));
        return lo >= 0x30 && hi - lo <= 0x30;  // grey, tinted by the light
    }
    }
    return false;
}

struct Point {
    const char* what;
    i32 x, y;
    Family family;
};

class SampleBackgroundOnSdl : public SampleBackground {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        startIn("orvane_sample_bg_sdl_");
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        finish();
        sdl_.leave();
    }
    SdlTestBackend sdl_;
};

TEST_F(SampleBackgroundOnSdl, TheWindowShowsTheTexturedRooms) {
    if (HasFatalFailure()) return;
    const u32 CLEAR = 0x404040u;
    dlTestBeginScreen(0xFF000000u | CLEAR);
    dlClearDepthRect(0, 0, 640, 480);
    drawRooms();
    std::vector<u32> px = dlTestReadScreen();
    auto at = [&](i32 x, i32 y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFFu; };
    const Point points[] = {
        {"room 1's floor", 320, 455, BOARDS},
        {"room 1's floor, left", 60, 440, BOARDS},
        {"room 1's left wall", 40, 210, CONCRETE},
        {"room 1's back wall (plain, lit by its lamp), left", 130, 210, NOT_FLOOR},
        {"room 1's back wall, right", 470, 210, NOT_FLOOR},
        {"room 1's ceiling", 320, 20, NOT_FLOOR},
        {"room 2's far wall through the opening", 240, 215, METAL},
        {"room 2's floor through the opening", 320, 290, BOARDS},
    };
    for (const Point& p : points) {
        const u32 c = at(p.x, p.y);
        EXPECT_NE(c, CLEAR) << p.what;
        EXPECT_TRUE(inFamily(c, p.family)) << p.what << ": " << std::hex << c;
    }
}

}  // namespace
